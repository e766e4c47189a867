/*
 * Reads a method name from the front of a UTF-16 command text. It skips blanks and an optional
 * CALL keyword, then alternates identifier and period tokens, joining them into one name until a
 * token breaks the pattern.
 */
#include "datasnap/server/command_text.h"

namespace brevant::datasnap::server {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool startsIdentifier(char16_t c) {
  // Every code unit from 0x80 up counts as a letter, so names with non-ASCII characters are taken
  // whole.
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
}

bool continuesIdentifier(char16_t c) { return startsIdentifier(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

bool startsWithCall(std::u16string_view text) {
  // CALL counts only when a blank follows it. So "CALLX" and a bare "CALL" are both left in place
  // and read as identifiers.
  if (text.size() < 5) return false;
  static constexpr char16_t kCall[] = u"CALL";
  for (std::size_t i = 0; i < 4; ++i) {
    char16_t c = text[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != kCall[i]) return false;
  }
  return isBlank(text[4]);
}

}  // namespace

std::u16string nameFromCommandText(std::u16string_view text) {
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && isBlank(text[i])) ++i;
  };
  skipBlanks();
  if (startsWithCall(text.substr(i))) i += 5;

  std::u16string name;
  // Worked example: A."b c": first reads A, then the period, then the quoted part, giving A.b c,
  // and stops at the colon. An unclosed quote ends the scan with what was read so far, and a
  // trailing period stays in the name.
  bool expectIdentifier = true;
  for (;;) {
    skipBlanks();
    if (i >= text.size()) break;
    const char16_t c = text[i];
    if (expectIdentifier && startsIdentifier(c)) {
      const std::size_t start = i;
      while (i < text.size() && continuesIdentifier(text[i])) ++i;
      name.append(text.substr(start, i - start));
      expectIdentifier = false;
    } else if (expectIdentifier && c == u'"') {
      const std::size_t close = text.find(u'"', i + 1);
      if (close == std::u16string_view::npos) break;
      name.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
      expectIdentifier = false;
    } else if (!expectIdentifier && c == u'.') {
      name.push_back(u'.');
      ++i;
      expectIdentifier = true;
    } else {
      break;
    }
  }
  return name;
}

}  // namespace brevant::datasnap::server
