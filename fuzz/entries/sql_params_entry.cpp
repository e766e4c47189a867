// ":name" parameter markers in SQL text.
#include <algorithm>
#include <string_view>

#include "firebird/sql_params.h"
#include "fuzz_entries.h"

namespace brevant::fuzz {

void sqlParams(Input input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const firebird::ParsedSql parsed = firebird::parseSqlParams(text);
  // Each marker turns into one "?" and takes at least its colon and one character of name or quote.
  require(parsed.sql.size() + parsed.names.size() <= text.size(), "the SQL grew while markers were taken out");
  const auto questionMarks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
  std::ptrdiff_t inNames = 0;
  for (const std::string& name : parsed.names) inNames += questionMarks(name);
  require(questionMarks(parsed.sql) == questionMarks(text) - inNames + static_cast<std::ptrdiff_t>(parsed.names.size()),
          "markers and question marks do not add up");
  // Only markers and "::" change anything.
  if (parsed.names.empty() && text.find("::") == std::string_view::npos) {
    require(parsed.sql == text, "text without markers changed");
  }
}

}  // namespace brevant::fuzz
