#pragma once
// What the provider reads from a dataset's SQL text without asking the database: the table a change set is
// written to, whether the query reads one table, the plain columns of its ORDER BY, and the WHERE clause a
// query without markers gets for the parameters it is given. The text is scanned as Firebird reads it:
// string literals, quoted identifiers, "--" and "/* */" comments are skipped, blanks, tabs and line breaks
// all separate words, and only what stands outside parentheses counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevant::providers {

// The text without its leading and trailing blanks and control characters (code units up to U+0020).
std::u16string trimCommandText(std::u16string_view text);

// The first table named after FROM, as the database stores its name: an unquoted name in upper case
// (ASCII letters only, as Firebird folds them), a quoted one as written. Empty when there is none (no FROM,
// a derived table).
std::string firstTableName(std::string_view sql);

// True when more than one table (a join or a list) follows the first FROM.
bool isMultiTableQuery(std::string_view sql);

// One item of ORDER BY: a plain column name (stored form, as for tables) or a 1-based position.
struct OrderItem {
  std::string name;
  std::int32_t position = 0;
  bool descending = false;
};
// The items of the query's own ORDER BY; empty when it has none, or when any item is more than a plain
// name or a position (an expression, a qualified name, a collation), so no partial order is ever reported.
std::vector<OrderItem> orderByItems(std::string_view sql);

// A query without parameter markers that is given parameters: "where NAME1 = ? and NAME2 = ?" goes right
// after its first table name (names quoted with `quote`). The text unchanged when it has no SELECT or no
// table after FROM.
std::string withParamWhereClause(std::string_view sql, const std::vector<std::string>& names, std::string_view quote);

// `name` between quote characters, an embedded quote character doubled. A name that is a plain identifier
// and no quote character: the name as it is; anything else without a quote character: empty (unusable).
std::string quoteIdentifier(std::string_view name, std::string_view quote);

}  // namespace brevant::providers
