/*
 * Scans the SQL text once from left to right. Quoted runs and comments are copied untouched, and
 * each :name or quoted-name marker is replaced with "?" while its name is collected. Each helper
 * returns the position just past a run, so the loop can copy the run in one piece and resume after
 * it.
 */
#include "firebird/sql_params.h"

namespace brevant::firebird {
namespace {

bool isQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

bool isNameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as name characters, so a multibyte name is never cut inside a
  // character.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         byte >= 0x80;
}

// The position just past the end of the quoted run that starts at `open` (the closing quote included), or
// the end of the text when it is not closed.
std::size_t endOfQuoted(std::string_view text, std::size_t open) {
  // The same quote character closes the run; with a doubled quote, the run closes at the first one
  // and the next pass opens a new run at the second.
  const std::size_t close = text.find(text[open], open + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

std::size_t endOfLineComment(std::string_view text, std::size_t start) {
  // The CR or LF is not part of the comment, so the main loop copies it as ordinary text.
  const std::size_t lineEnd = text.find_first_of("\r\n", start);
  return lineEnd == std::string_view::npos ? text.size() : lineEnd;
}

std::size_t endOfBlockComment(std::string_view text, std::size_t start) {
  const std::size_t close = text.find("*/", start + 2);
  return close == std::string_view::npos ? text.size() : close + 2;
}

}  // namespace

ParsedSql parseSqlParams(std::string_view text) {
  ParsedSql result;
  result.sql.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // '\0' stands for "past the end" and matches none of the two-character openers.
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    std::size_t end = at + 1;  // the end of the piece copied unchanged
    if (isQuote(c)) {
      end = endOfQuoted(text, at);
    } else if (c == '-' && next == '-') {
      end = endOfLineComment(text, at);
    } else if (c == '/' && next == '*') {
      end = endOfBlockComment(text, at);
    } else if (c == ':' && next == ':') {
      result.sql += ':';
      at += 2;
      continue;
    } else if (c == ':' && isQuote(next)) {
      // For :"a b" the name is a b, taken from between the quotes; with no closing quote, the rest
      // of the text becomes the name.
      const std::size_t close = text.find(next, at + 2);
      const std::size_t nameEnd = close == std::string_view::npos ? text.size() : close;
      result.names.emplace_back(text.substr(at + 2, nameEnd - (at + 2)));
      result.sql += '?';
      at = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    } else if (c == ':' && isNameChar(next)) {
      // Example: in "id = :cust_id)" the run starts after the colon and stops at ")", giving
      // cust_id.
      std::size_t nameEnd = at + 1;
      while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
      result.names.emplace_back(text.substr(at + 1, nameEnd - at - 1));
      result.sql += '?';
      at = nameEnd;
      continue;
    }
    result.sql.append(text.substr(at, end - at));
    at = end;
  }
  return result;
}

}  // namespace brevant::firebird
