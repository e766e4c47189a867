// What a connection reads from its parameter list.

#include <gtest/gtest.h>

#include "connection_templates.h"
#include "firebird/connection_options.h"
#include "firebird/errors.h"

namespace brevant::firebird {
namespace {

using settings::ConnectionParams;

// The two templates spell entries differently (RoleName and Role, Trim Char and TrimChar), and the
// module template carries many driver-loading entries, yet both must give the same options without
// error.
TEST(ConnectionOptionsTest, ReadsBothTemplates) {
  for (const ConnectionParams& params : {testing::statusConnectionTemplate(), testing::moduleConnectionTemplate()}) {
    const ConnectionOptions options = readConnectionOptions(params);
    EXPECT_EQ(options.database, "database.fdb");
    EXPECT_EQ(options.userName, "sysdba");
    EXPECT_EQ(options.password, "quiltbark");
    EXPECT_EQ(options.role, "RoleName");
    // ServerCharSet is present but empty, which gives an empty charSet and a connection that is
    // not unicode.
    EXPECT_EQ(options.charSet, "");
    EXPECT_FALSE(options.unicodeCharSet());
    EXPECT_EQ(options.dialect, 3);
    EXPECT_EQ(options.isolation, IsolationLevel::ReadCommitted);
    EXPECT_TRUE(options.waitOnLocks);
    EXPECT_FALSE(options.commitRetain);
    EXPECT_FALSE(options.trimChar);
    EXPECT_EQ(options.quoteChar(), "\"");
  }
}

TEST(ConnectionOptionsTest, ReadsEachEntry) {
  struct Case {
    const char* what;
    ConnectionParams params;
    void (*check)(const ConnectionOptions&);
  };
  // Each case pairs a parameter list with a check on the options read from it. Entries a list
  // leaves out keep their defaults. When both spellings are given, RoleName wins over Role and
  // Trim Char over TrimChar. DirtyRead maps to ReadCommitted. Booleans are the words true or false
  // in any letter case, and anything else, such as 0, leaves the default.
  const Case cases[] = {
      {"names in any letter case", {"DATABASE=srv:/db.fdb", "user_name=u", "PASSWORD=p"},
       [](const ConnectionOptions& o) {
         EXPECT_EQ(o.database, "srv:/db.fdb");
         EXPECT_EQ(o.userName, "u");
         EXPECT_EQ(o.password, "p");
       }},
      {"RoleName before Role", {"Role=second", "RoleName=first"},
       [](const ConnectionOptions& o) { EXPECT_EQ(o.role, "first"); }},
      {"Role alone", {"Role=only"}, [](const ConnectionOptions& o) { EXPECT_EQ(o.role, "only"); }},
      {"UTF8 character set", {"ServerCharSet=utf8"}, [](const ConnectionOptions& o) { EXPECT_TRUE(o.unicodeCharSet()); }},
      {"WIN1252 character set", {"ServerCharSet=WIN1252"},
       [](const ConnectionOptions& o) { EXPECT_FALSE(o.unicodeCharSet()); }},
      {"dialect 1 has no quote character", {"SQLDialect=1"}, [](const ConnectionOptions& o) {
         // Dialect 1 drops identifier quoting, so quoteChar is empty.
         EXPECT_EQ(o.dialect, 1);
         EXPECT_EQ(o.quoteChar(), "");
       }},
      {"empty dialect keeps 3", {"SQLDialect="}, [](const ConnectionOptions& o) { EXPECT_EQ(o.dialect, 3); }},
      {"repeatable read", {"IsolationLevel=RepeatableRead"},
       [](const ConnectionOptions& o) { EXPECT_EQ(o.isolation, IsolationLevel::RepeatableRead); }},
      {"dirty read reads committed", {"IsolationLevel=DirtyRead"},
       [](const ConnectionOptions& o) { EXPECT_EQ(o.isolation, IsolationLevel::ReadCommitted); }},
      {"booleans in any letter case", {"WaitOnLocks=false", "CommitRetain=TRUE"}, [](const ConnectionOptions& o) {
         EXPECT_FALSE(o.waitOnLocks);
         EXPECT_TRUE(o.commitRetain);
       }},
      {"an unreadable boolean keeps the default", {"WaitOnLocks=0"},
       [](const ConnectionOptions& o) { EXPECT_TRUE(o.waitOnLocks); }},
      {"Trim Char before TrimChar", {"TrimChar=False", "Trim Char=True"},
       [](const ConnectionOptions& o) { EXPECT_TRUE(o.trimChar); }},
      {"TrimChar alone", {"TrimChar=True"}, [](const ConnectionOptions& o) { EXPECT_TRUE(o.trimChar); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Options are read afresh for each case, so nothing carries over between cases.
    c.check(readConnectionOptions(c.params));
  }
}

TEST(ConnectionOptionsTest, RefusesValuesItCannotUse) {
  // Dialect values are not trimmed or loosely parsed: "3 " with a trailing space and "three" both
  // throw, as does 4. An unknown isolation name throws too, unlike an unreadable boolean.
  for (const char* line : {"SQLDialect=4", "SQLDialect=three", "SQLDialect=3 ", "IsolationLevel=Chaos"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(readConnectionOptions(ConnectionParams{line}), ConfigurationError);
  }
}

}  // namespace
}  // namespace brevant::firebird
