/*
 * Scans SQL text token by token to answer what the provider needs from a query: the first table
 * after a top-level FROM, whether more tables follow it, the ORDER BY items, and where to put a
 * parameter WHERE clause. Scanner skips whitespace and comments, upper-cases words, strips quotes
 * from quoted identifiers and treats string literals as one token, recording each token's
 * parenthesis depth and end offset. findFirstTable drives a Scanner and leaves it just after the
 * table name, where the other functions continue; each answer comes from a short token pattern
 * rather than a full parse.
 */
#include "providers/sql_text.h"

#include <array>
#include <cstdlib>

namespace brevant::providers {
namespace {

struct Token {
  // end is the byte offset just past the token; depth is taken before the token's own parenthesis
  // counts, so a top-level "(" has depth 0 and its matching ")" has depth 1.
  enum class Kind { Word, Quoted, Number, Punct, End } kind = Kind::End;
  std::string text;  // a word upper-cased (ASCII), a quoted identifier without its quotes
  std::size_t end = 0;
  int depth = 0;     // parentheses around the token
};

// Bytes from 0x80 count as word bytes, so a UTF-8 encoded name stays one word.
bool isWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

class Scanner {
 public:
  explicit Scanner(std::string_view sql) : sql_(sql) {}

  Token next() {
    skipSpaceAndComments();
    Token token;
    token.depth = depth_;
    if (at_ >= sql_.size()) {
      token.end = at_;
      return token;
    }
    const auto c = static_cast<unsigned char>(sql_[at_]);
    if (c == '"') {
      token.kind = Token::Kind::Quoted;
      token.text = quoted('"');
    } else if (c == '\'') {
      quoted('\'');  // a string literal: skipped as one punctuation token
      token.kind = Token::Kind::Punct;
      token.text.assign(1, '\'');
    } else if (isWordByte(c)) {
      const std::size_t start = at_;
      while (at_ < sql_.size() && isWordByte(static_cast<unsigned char>(sql_[at_]))) ++at_;
      // A token is a Number when its first byte is a digit, so "1ABC" is one Number token.
      token.kind = c >= '0' && c <= '9' ? Token::Kind::Number : Token::Kind::Word;
      token.text = upperAscii(sql_.substr(start, at_ - start));
    } else {
      token.kind = Token::Kind::Punct;
      token.text = std::string(1, static_cast<char>(c));
      ++at_;
      if (c == '(') ++depth_;
      // Depth never goes below zero: a stray ")" is ignored.
      if (c == ')' && depth_ > 0) --depth_;
    }
    token.end = at_;
    return token;
  }

 private:
  void skipSpaceAndComments() {
    while (at_ < sql_.size()) {
      const auto c = static_cast<unsigned char>(sql_[at_]);
      if (c <= ' ') {
        ++at_;
      } else if (sql_.substr(at_, 2) == "--") {
        while (at_ < sql_.size() && sql_[at_] != '\r' && sql_[at_] != '\n') ++at_;
      } else if (sql_.substr(at_, 2) == "/*") {
        const std::size_t close = sql_.find("*/", at_ + 2);
        // An unclosed block comment swallows the rest of the text.
        at_ = close == std::string_view::npos ? sql_.size() : close + 2;
      } else {
        return;
      }
    }
  }

  // Reads up to the closing quote; a doubled quote stands for one.
  std::string quoted(char quote) {
    std::string text;
    ++at_;
    while (at_ < sql_.size()) {
      if (sql_[at_] == quote) {
        if (at_ + 1 < sql_.size() && sql_[at_ + 1] == quote) {
          text += quote;
          at_ += 2;
          continue;
        }
        ++at_;
        return text;
      }
      text += sql_[at_++];
    }
    return text;
  }

  std::string_view sql_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

bool isWord(const Token& token, std::string_view word) {
  return token.kind == Token::Kind::Word && token.text == word;
}

bool isName(const Token& token) { return token.kind == Token::Kind::Word || token.kind == Token::Kind::Quoted; }

template <std::size_t N>
bool isOneOf(const Token& token, const std::array<std::string_view, N>& words) {
  if (token.kind != Token::Kind::Word) return false;
  for (const std::string_view word : words) {
    if (token.text == word) return true;
  }
  return false;
}

// Words that, right after the first table or its alias, show that another table follows
// (kJoinWords) or that the FROM list or an ORDER BY list has ended (kClauseWords).
constexpr std::array<std::string_view, 8> kJoinWords = {"JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "FULL", "CROSS",
                                                       "NATURAL"};
constexpr std::array<std::string_view, 11> kClauseWords = {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "PLAN",
                                                          "ROWS", "FOR", "WITH", "FETCH", "OFFSET"};

// The first table after a FROM outside parentheses: the scanner stands after its name.
struct TableAt {
  std::string name;
  std::size_t end = 0;
};

std::optional<TableAt> findFirstTable(Scanner& scanner) {
  for (Token token = scanner.next(); token.kind != Token::Kind::End; token = scanner.next()) {
    if (token.depth != 0 || !isWord(token, "FROM")) continue;
    Token name = scanner.next();
    // A FROM followed by anything but a name, such as a derived table in parentheses, ends the
    // search without a result.
    if (!isName(name)) return std::nullopt;
    TableAt table{name.text, name.end};
    // sch.tab: every part kept, joined by dots.
    Scanner look = scanner;
    while (true) {
      Token dot = look.next();
      if (dot.kind != Token::Kind::Punct || dot.text != ".") break;
      Token part = look.next();
      if (!isName(part)) break;
      table.name += "." + part.text;
      table.end = part.end;
      scanner = look;
    }
    return table;
  }
  return std::nullopt;
}

// A substring search on the upper-cased text, not a token match.
bool containsSelect(std::string_view sql) { return upperAscii(sql).find("SELECT") != std::string::npos; }

bool isPlainIdentifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    if (!isWordByte(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::u16string trimCommandText(std::u16string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return std::u16string(text.substr(first, last - first));
}

std::string firstTableName(std::string_view sql) {
  Scanner scanner(sql);
  const auto table = findFirstTable(scanner);
  return table ? table->name : std::string();
}

bool isMultiTableQuery(std::string_view sql) {
  Scanner scanner(sql);
  if (!findFirstTable(scanner)) return false;
  Token token = scanner.next();
  if (token.kind == Token::Kind::Punct && token.text == "(") {  // a procedure's arguments
    // Skips a procedure's argument list, as in "FROM P(1, (2))", up to the ")" at depth 1 that
    // closes it.
    while (token.kind != Token::Kind::End && !(token.kind == Token::Kind::Punct && token.text == ")" && token.depth == 1)) {
      token = scanner.next();
    }
    token = scanner.next();
  }
  const auto separates = [](const Token& t) {
    return (t.kind == Token::Kind::Punct && t.text == ",") || isOneOf(t, kJoinWords);
  };
  // Examples: "FROM A, B" and "FROM A JOIN B" are multi-table at once; "FROM A WHERE ..." is not;
  // "FROM A AS X LEFT JOIN B" reaches the check after the alias.
  if (separates(token)) return true;
  if (!isName(token) || isOneOf(token, kClauseWords)) return false;
  if (isWord(token, "AS")) token = scanner.next();
  token = scanner.next();  // after the alias
  if (separates(token)) return true;
  // A further name after the alias, other than a clause word, also counts as another table.
  return isName(token) && !isOneOf(token, kClauseWords);
}

std::vector<OrderItem> orderByItems(std::string_view sql) {
  Scanner scanner(sql);
  Token token = scanner.next();
  while (token.kind != Token::Kind::End) {
    // ORDER not followed by BY resumes the search from the token after ORDER.
    if (token.depth == 0 && isWord(token, "ORDER")) {
      token = scanner.next();
      if (isWord(token, "BY")) break;
      continue;
    }
    token = scanner.next();
  }
  if (token.kind == Token::Kind::End) return {};
  std::vector<OrderItem> items;
  while (true) {
    OrderItem item;
    token = scanner.next();
    if (token.kind == Token::Kind::Number) {
      item.position = std::atoi(token.text.c_str());
      // Positions are 1-based; 0 makes the whole list unusable.
      if (item.position <= 0) return {};
    } else if (isName(token) && !isOneOf(token, kClauseWords)) {
      item.name = token.text;
    } else {
      return {};
    }
    token = scanner.next();
    if (isWord(token, "ASC") || isWord(token, "ASCENDING")) {
      token = scanner.next();
    } else if (isWord(token, "DESC") || isWord(token, "DESCENDING")) {
      item.descending = true;
      token = scanner.next();
    }
    if (isWord(token, "NULLS")) {
      token = scanner.next();
      if (!isWord(token, "FIRST") && !isWord(token, "LAST")) return {};
      token = scanner.next();
    }
    items.push_back(std::move(item));
    // Example: "ORDER BY 2 DESC, NAME NULLS LAST" gives {position 2, descending} and {name
    // "NAME"}; quoted names keep their case, bare ones are upper-cased.
    if (token.kind == Token::Kind::Punct && token.text == ",") continue;
    if (token.kind == Token::Kind::End || (token.kind == Token::Kind::Punct && token.text == ";") ||
        isOneOf(token, kClauseWords)) {
      return items;
    }
    return {};  // anything else makes the item an expression
  }
}

std::string withParamWhereClause(std::string_view sql, const std::vector<std::string>& names, std::string_view quote) {
  if (names.empty() || !containsSelect(sql)) return std::string(sql);
  Scanner scanner(sql);
  const auto table = findFirstTable(scanner);
  if (!table) return std::string(sql);
  std::string clause = "where ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) clause += " and ";
    const std::string& name = names[i];
    // Plain names are upper-cased before quoting, so id becomes "ID", while others are quoted as
    // given; an empty quote falls back to the double quote.
    clause += quoteIdentifier(isPlainIdentifier(name) ? upperAscii(name) : name, quote.empty() ? "\"" : quote);
    clause += " = ?";
  }
  std::string_view rest = sql.substr(table->end);
  std::string out(sql.substr(0, table->end));
  if (rest.empty()) return out + "  " + clause;
  std::size_t blanks = 0;
  while (blanks < rest.size() && static_cast<unsigned char>(rest[blanks]) <= ' ') ++blanks;
  // Example: "select * from T order by A" with names {"ID"} becomes "select * from T   where "ID"
  // = ? order by A"; with nothing after T, two spaces precede the clause instead.
  return out + "   " + clause + " " + std::string(rest.substr(blanks));
}

std::string quoteIdentifier(std::string_view name, std::string_view quote) {
  // Without a quote character, a plain identifier comes back as it is and any other name as an
  // empty string.
  if (quote.empty()) return isPlainIdentifier(name) ? std::string(name) : std::string();
  std::string out(quote);
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Each occurrence of the quote inside the name is doubled: a"b with " becomes "a""b".
    if (name.substr(i, quote.size()) == quote) out += quote;
    out += name[i];
  }
  return out + std::string(quote);
}

}  // namespace brevant::providers
