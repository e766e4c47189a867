/*
 * Reads and writes registry export text in the version 5.00 format, holding it as an ordered list
 * of keys, each with ordered named values. parseRegFile decodes the bytes, splits them into
 * numbered lines and walks them with LineParser, turning quoted strings, dword: and hex values
 * into raw registry data. formatRegFile writes the same forms back, quoting a String only when it
 * round-trips and otherwise falling back to hex. Key paths and value names compare
 * ASCII-case-insensitively, so repeated keys merge and a repeated value name replaces the earlier
 * value.
 */
#include "settings/reg_file_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "settings/ascii_case.h"
#include "settings/text_encoding.h"

namespace brevant::settings {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::size_t kHexLineWidth = 76;

// A UTF-16LE byte-order mark makes the rest be converted to UTF-8, and a UTF-8 mark is dropped;
// anything else is taken as UTF-8 bytes as they are.
std::string decodeText(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16leBytesToUtf8(bytes.subspan(2));
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
  return std::string(bytes.begin(), bytes.end());
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits the text into lines, each with its 1-based number.
std::vector<std::pair<std::size_t, std::string_view>> splitLines(std::string_view text) {
  std::vector<std::pair<std::size_t, std::string_view>> lines;
  std::size_t number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(number++, line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

class LineParser {
 public:
  LineParser(std::size_t line, std::string_view text) : line_(line), text_(text) {}

  [[noreturn]] void fail(const std::string& what) const { throw RegFileSyntaxError(line_, what); }

  bool atEnd() const { return text_.empty(); }
  bool consume(std::string_view prefix) {
    if (text_.substr(0, prefix.size()) != prefix) return false;
    text_.remove_prefix(prefix.size());
    return true;
  }
  void expect(std::string_view prefix, const char* what) {
    if (!consume(prefix)) fail(std::string("expected ") + what);
  }

  // A double-quoted text with \\ and \" escapes.
  std::string quoted() {
    expect("\"", "'\"'");
    std::string out;
    while (!text_.empty()) {
      const char c = text_.front();
      text_.remove_prefix(1);
      if (c == '"') return out;
      if (c == '\\') {
        if (text_.empty()) break;
        out.push_back(text_.front());
        text_.remove_prefix(1);
      } else {
        out.push_back(c);
      }
    }
    fail("unterminated quoted text");
  }

  std::uint32_t hexNumber(std::size_t maxDigits, const char* what) {
    std::uint32_t value = 0;
    std::size_t used = 0;
    while (used < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[used]))) ++used;
    // Digits are counted before converting, so "dword:123456789" (nine digits) fails rather than
    // being cut to eight.
    if (used == 0 || used > maxDigits) fail(std::string("expected ") + what);
    std::from_chars(text_.data(), text_.data() + used, value, 16);
    text_.remove_prefix(used);
    return value;
  }

  // Comma-separated byte pairs; blanks around them are allowed.
  std::vector<std::uint8_t> hexBytes() {
    std::vector<std::uint8_t> bytes;
    text_ = trim(text_);
    // An empty list, as in "hex:", gives an empty value rather than an error.
    if (text_.empty()) return bytes;
    for (;;) {
      text_ = trimLeft(text_);
      bytes.push_back(static_cast<std::uint8_t>(hexNumber(2, "a hexadecimal byte")));
      text_ = trimLeft(text_);
      if (text_.empty()) return bytes;
      expect(",", "',' between bytes");
    }
  }

  std::string_view rest() const { return text_; }

 private:
  std::size_t line_;
  std::string_view text_;
};

// Only a String whose UTF-16 data ends in one NUL unit, holds no other NUL, CR or LF, and survives
// a UTF-8 round trip is written as quoted text; "ab", for example, is stored as 61 00 62 00 00 00.
bool isQuotableString(const RegistryValue& value) {
  if (value.kind() != RegistryType::String || value.data.size() < 2 || value.data.size() % 2 != 0) return false;
  const std::u16string text = utf16leBytesToString(value.data);
  if (text.back() != u'\0') return false;
  const std::u16string_view body(text.data(), text.size() - 1);
  if (std::any_of(body.begin(), body.end(), [](char16_t c) { return c == u'\0' || c == u'\r' || c == u'\n'; }))
    return false;
  return utf8ToUtf16(utf16ToUtf8(body)) == body;  // no unpaired surrogates
}

// Escapes only '"' and '\', which is exactly what LineParser::quoted undoes.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

void appendHexBytes(std::string& out, std::size_t lineStart, const std::vector<std::uint8_t>& bytes) {
  char pair[4];
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[k]);
    out += pair;
    if (k + 1 == bytes.size()) break;
    out += ',';
    // Breaks after a comma once the current line reaches 76 characters; the continuation's
    // two-space indent counts toward the next line, so lineStart is set two characters back.
    if (out.size() - lineStart >= kHexLineWidth) {
      out += "\\\n  ";
      lineStart = out.size() - 2;
    }
  }
}

std::string formatValue(const std::string& name, const RegistryValue& value) {
  std::string out = name.empty() ? "@=" : quote(name) + "=";
  if (isQuotableString(value)) {
    out += quote(utf16leBytesToUtf8(std::span(value.data).first(value.data.size() - 2)));
  } else if (value.kind() == RegistryType::DWord && value.data.size() == 4) {
    char digits[16];
    // The four bytes are little-endian: 78 56 34 12 becomes dword:12345678.
    const std::uint32_t bits = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                               (std::uint32_t{value.data[3]} << 24);
    std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(bits));
    out += digits;
  } else {
    if (value.kind() == RegistryType::Binary) {
      out += "hex:";
    } else {
      char prefix[24];
      // Any other type is written with its number in hex; type 7, for example, is written as
      // hex(7):.
      std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
      out += prefix;
    }
    appendHexBytes(out, 0, value.data);
  }
  return out;
}

}  // namespace

const RegistryValue* RegFileKey::find(std::string_view name) const {
  for (const auto& [valueName, value] : values)
    if (registryNamesEqual(valueName, name)) return &value;
  return nullptr;
}

// A matching name keeps its stored spelling and only the value is replaced; a new name is
// appended, so values stay in the order they first appeared.
void RegFileKey::set(std::string_view name, RegistryValue value) {
  for (auto& [valueName, stored] : values) {
    if (registryNamesEqual(valueName, name)) {
      stored = std::move(value);
      return;
    }
  }
  values.emplace_back(std::string(name), std::move(value));
}

void RegFileKey::erase(std::string_view name) {
  // Removes every value whose name matches, not just the first.
  std::erase_if(values, [name](const auto& entry) { return registryNamesEqual(entry.first, name); });
}

RegFileKey* RegFile::find(std::string_view path) {
  for (auto& key : keys)
    if (registryNamesEqual(key.path, path)) return &key;
  return nullptr;
}

const RegFileKey* RegFile::find(std::string_view path) const { return const_cast<RegFile*>(this)->find(path); }

RegFileKey& RegFile::findOrAdd(std::string_view path) {
  if (RegFileKey* key = find(path)) return *key;
  keys.push_back(RegFileKey{std::string(path), {}});
  return keys.back();
}

bool registryNamesEqual(std::string_view a, std::string_view b) { return equalsIgnoringAsciiCase(a, b); }

RegFile parseRegFile(std::span<const std::uint8_t> bytes) {
  const std::string text = decodeText(bytes);
  const auto lines = splitLines(text);
  RegFile file;
  RegFileKey* current = nullptr;
  bool sawHeader = false;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [number, raw] = lines[i];
    const std::string_view line = trim(raw);
    // Blank lines and lines starting with ';' are skipped everywhere, even before the header.
    if (line.empty() || line.front() == ';') continue;
    LineParser p(number, line);
    if (!sawHeader) {
      // The first line that counts must equal the header exactly, after trimming.
      if (line != kHeader) p.fail("the file must begin with \"" + std::string(kHeader) + "\"");
      sawHeader = true;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') p.fail("a key line must end with ']'");
      // Blanks inside the brackets are trimmed; a path already seen reuses its key, so its values
      // merge.
      const std::string_view path = trim(line.substr(1, line.size() - 2));
      if (path.empty()) p.fail("empty key name");
      if (path.front() == '-') p.fail("key deletions ('[-...]') cannot be stored");
      current = &file.findOrAdd(path);
      continue;
    }
    if (!current) p.fail("a value must follow a key line ('[HKEY_CURRENT_USER\\...]')");

    std::string name;
    if (p.consume("@")) {
      name.clear();
    } else {
      name = p.quoted();
    }
    p.expect("=", "'=' after the value name");
    // Blanks after '=' are allowed before the value.
    const std::string_view rest = trimLeft(p.rest());
    LineParser v(number, rest);

    RegistryValue value;
    if (rest.substr(0, 1) == "\"") {
      const std::string stringText = v.quoted();
      if (!trim(v.rest()).empty()) v.fail("unexpected text after the closing quote");
      value = {static_cast<std::uint32_t>(RegistryType::String), {}};
      // String data is stored as UTF-16LE with a two-byte terminator, the form isQuotableString
      // expects when writing.
      const std::u16string units = utf8ToUtf16(stringText);
      for (char16_t unit : units) {
        value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
      }
      value.data.insert(value.data.end(), {0, 0});
    } else if (v.consume("dword:")) {
      const std::uint32_t bits = v.hexNumber(8, "up to eight hexadecimal digits after 'dword:'");
      if (!trim(v.rest()).empty()) v.fail("unexpected text after the dword value");
      value = {static_cast<std::uint32_t>(RegistryType::DWord),
               {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}};
    } else if (v.consume("hex")) {
      std::uint32_t type = static_cast<std::uint32_t>(RegistryType::Binary);
      if (v.consume("(")) {
        type = v.hexNumber(8, "a hexadecimal type number in 'hex(...)'");
        v.expect(")", "')' after the type number");
      }
      v.expect(":", "':' after 'hex'");
      // Long byte lists continue on the next lines, each ending with a backslash.
      std::string joined(v.rest());
      // A line whose trimmed end is a backslash drops it and appends the next line, trimmed,
      // advancing i so the outer loop skips that line; errors still report the value's first line
      // number.
      while (!joined.empty() && trim(joined).back() == '\\') {
        joined = std::string(trim(joined));
        joined.pop_back();
        if (i + 1 >= lines.size()) p.fail("the byte list continues past the end of the file");
        joined += trim(lines[++i].second);
      }
      LineParser h(number, joined);
      value = {type, h.hexBytes()};
    } else if (rest == "-") {
      v.fail("value deletions ('=-') cannot be stored");
    } else {
      v.fail("expected a quoted string, 'dword:' or 'hex' value");
    }
    current->set(name, std::move(value));
  }
  if (!sawHeader) throw RegFileSyntaxError(1, "the file must begin with \"" + std::string(kHeader) + "\"");
  return file;
}

std::string formatRegFile(const RegFile& file) {
  std::string out(kHeader);
  out += '\n';
  for (const RegFileKey& key : file.keys) {
    // Each key is preceded by a blank line, and keys and values come out in their stored order.
    out += "\n[" + key.path + "]\n";
    for (const auto& [name, value] : key.values) out += formatValue(name, value) + '\n';
  }
  return out;
}

}  // namespace brevant::settings
