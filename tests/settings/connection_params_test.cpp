/*
 * Tests ConnectionParams, an ordered list of Name=value lines. setValue rewrites the first match
 * found without regard to case and writes the name as the caller spelled it, appends when the name
 * is absent, and deletes the first match when the value is empty. value and indexOfName also look
 * names up without regard to case. Each table case copies its own starting list, so the cases
 * don't affect one another.
 */
#include "settings/connection_params.h"

#include <gtest/gtest.h>

namespace brevant::settings {
namespace {

struct SetCase {
  const char* what;
  ConnectionParams before;
  const char* name;
  const char* value;
  std::vector<std::string> after;
};

TEST(ConnectionParams, SetValueRewritesAppendsOrDeletes) {
  const SetCase cases[] = {
      {"rewrites in place under the caller's spelling", {"A=1", "Database=database.fdb", "B=2"}, "DataBase", "x.fdb",
       {"A=1", "DataBase=x.fdb", "B=2"}},
      {"only the first match", {"X=1", "x=2"}, "X", "3", {"X=3", "x=2"}},
      {"appends when absent", {"A=1"}, "Password", "pw", {"A=1", "Password=pw"}},
      {"empty value deletes the first match", {"A=1", "Database=d", "database=e"}, "DATABASE", "",
       {"A=1", "database=e"}},
      {"empty value on a missing name changes nothing", {"A=1"}, "Database", "", {"A=1"}},
      {"values may hold '='", {"A=1"}, "A", "x=y", {"A=x=y"}},
      {"lines without '=' never match", {"Database", "B=2"}, "Database", "d", {"Database", "B=2", "Database=d"}},
      {"an empty value line still matches", {"ServerCharSet=", "B=2"}, "servercharset", "UTF8",
       {"servercharset=UTF8", "B=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectionParams params = c.before;
    params.setValue(c.name, c.value);
    EXPECT_EQ(params.lines(), c.after);
  }
}

TEST(ConnectionParams, ValueLooksUpWithoutRegardToCase) {
  const ConnectionParams params{"ErrorResourceFile=", "Database=x.fdb", "Trim Char=False", "database=second"};
  // The later database=second line is shadowed, because lookups stop at the first matching name.
  EXPECT_EQ(params.value("DATABASE"), "x.fdb");
  EXPECT_EQ(params.value("trim char"), "False");
  // A present line with an empty value and a missing name both give "", so indexOfName is the way
  // to tell them apart.
  EXPECT_EQ(params.value("ErrorResourceFile"), "");
  EXPECT_EQ(params.value("Missing"), "");
  EXPECT_EQ(params.indexOfName("errorresourcefile"), 0u);
  EXPECT_EQ(params.indexOfName("Missing"), std::nullopt);
}

}  // namespace
}  // namespace brevant::settings
