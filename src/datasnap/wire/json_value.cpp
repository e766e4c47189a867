/*
 * Implements the value helpers. These cover strict conversion of number text to int64, member
 * lookup by ASCII key, whole-value equality, and ASCII-only text comparison on UTF-16 strings.
 */
#include "datasnap/wire/json_value.h"

#include <algorithm>
#include <limits>

namespace brevant::datasnap {

std::optional<std::int64_t> JsonNumber::toInt64() const {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // More than 19 digits cannot fit in an int64, and leading zeros count toward the 19. Nineteen
  // nines still fit the uint64 accumulator, so the loop cannot wrap and the range checks below are
  // exact.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The negative range is one larger. For -9223372036854775808 the magnitude is kMax+1, which
    // cannot be negated as an int64, so min() is returned directly.
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

JsonValue JsonValue::integer(std::int64_t n) { return JsonValue(JsonNumber{std::to_string(n)}); }

std::optional<std::int64_t> JsonValue::toInt64() const {
  const JsonNumber* n = number();
  return n ? n->toInt64() : std::nullopt;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject* members = object();
  if (!members) return nullptr;
  for (const JsonMember& m : *members) {
    if (equalsAscii(m.key, key)) return &m.value;
  }
  return nullptr;
}

const std::u16string* JsonValue::firstKey() const {
  const JsonObject* members = object();
  if (!members || members->empty()) return nullptr;
  return &members->front().key;
}

// Variant equality needs the same alternative and equal contents, and numbers compare by their
// text, so 1 and 1.0 differ.
bool operator==(const JsonValue& a, const JsonValue& b) { return a.storage_ == b.storage_; }

std::u16string asciiToUtf16(std::string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  for (const char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

bool equalsAscii(std::u16string_view text, std::string_view ascii) {
  return std::equal(text.begin(), text.end(), ascii.begin(), ascii.end(),
                    [](char16_t t, char a) { return t == static_cast<char16_t>(static_cast<unsigned char>(a)); });
}

namespace {
// Only A-Z move to a-z (+32); every other unit, Latin-1 letters included, must match exactly.
constexpr char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return foldAscii(x) == foldAscii(y); });
}

}  // namespace brevant::datasnap
