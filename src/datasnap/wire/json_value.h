#pragma once
// The values that DataSnap messages are made of: JSON-like objects (members kept in their order), arrays,
// strings, numbers, true/false/null, plus the raw byte blocks that "data", "metadata" and "callback" arrays
// carry ([N,<N raw bytes>]).
//
// Strings hold UTF-16 code units, as the peers' strings do; an escape such as \uD800 may leave a lone
// surrogate and that is kept as sent. Numbers keep the text they were written with, so nothing is lost
// before a reader decides how to take them.
//
// This is not a general JSON library on purpose: the peers' text is Latin-1 rather than UTF-8, carries raw
// binary blocks inside data arrays and leaves the error object unclosed, and a standard JSON parser (such
// as nlohmann::json) reads and writes none of that. Where ordinary JSON does travel (the text of JsonValue
// row fields, callback arguments), it is handed over as text for such a library to take.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevant::datasnap {

class JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

struct JsonNumber {
  std::string text;  // as written: digits with an optional sign, possibly '.', 'e', 'E', '+'

  std::optional<std::int64_t> toInt64() const;  // only for plain integers: [-+]?[0-9]+ within range
  friend bool operator==(const JsonNumber&, const JsonNumber&) = default;
};

// The array of a "data" (or "metadata", "callback") member: a length, then that many raw bytes.
//  - `length` is the number as written; its sign means something to the reader (last block or not).
//  - `hasBytes`: a comma followed the length ([N,<bytes>]); without it the array was just [N].
//  - `padded`: spaces stood between the length and the comma (the chunk form, left-justified to 9 characters).
struct RawBlock {
  std::int64_t length = 0;
  std::vector<std::uint8_t> bytes;
  bool hasBytes = true;
  bool padded = false;

  friend bool operator==(const RawBlock&, const RawBlock&) = default;
};

class JsonValue {
 public:
  using Storage = std::variant<std::nullptr_t, bool, JsonNumber, std::u16string, JsonArray, JsonObject, RawBlock>;

  // Defined below JsonMember: the storage needs both element types complete.
  JsonValue();
  JsonValue(std::nullptr_t);
  JsonValue(bool b);
  JsonValue(JsonNumber n);
  JsonValue(std::u16string s);
  JsonValue(JsonArray a);
  JsonValue(JsonObject o);
  JsonValue(RawBlock b);
  static JsonValue integer(std::int64_t n);

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(storage_); }
  const bool* boolean() const { return std::get_if<bool>(&storage_); }
  const JsonNumber* number() const { return std::get_if<JsonNumber>(&storage_); }
  const std::u16string* string() const { return std::get_if<std::u16string>(&storage_); }
  const JsonArray* array() const { return std::get_if<JsonArray>(&storage_); }
  const JsonObject* object() const { return std::get_if<JsonObject>(&storage_); }
  const RawBlock* block() const { return std::get_if<RawBlock>(&storage_); }
  JsonArray* array() { return std::get_if<JsonArray>(&storage_); }
  JsonObject* object() { return std::get_if<JsonObject>(&storage_); }

  std::optional<std::int64_t> toInt64() const;

  // The first member of an object with exactly this (ASCII) key; null when absent or not an object.
  const JsonValue* find(std::string_view key) const;
  // The key of an object's first member; null when not an object or empty.
  const std::u16string* firstKey() const;

  const Storage& storage() const { return storage_; }

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  Storage storage_;
};

struct JsonMember {
  std::u16string key;
  JsonValue value;

  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

inline JsonValue::JsonValue() : storage_(nullptr) {}
inline JsonValue::JsonValue(std::nullptr_t) : storage_(nullptr) {}
inline JsonValue::JsonValue(bool b) : storage_(b) {}
inline JsonValue::JsonValue(JsonNumber n) : storage_(std::move(n)) {}
inline JsonValue::JsonValue(std::u16string s) : storage_(std::move(s)) {}
inline JsonValue::JsonValue(JsonArray a) : storage_(std::move(a)) {}
inline JsonValue::JsonValue(JsonObject o) : storage_(std::move(o)) {}
inline JsonValue::JsonValue(RawBlock b) : storage_(std::move(b)) {}

// Text helpers for keys and other ASCII names.
std::u16string asciiToUtf16(std::string_view ascii);
bool equalsAscii(std::u16string_view text, std::string_view ascii);
// Letter case ignored for A-Z only, as the peers compare property and class names.
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

}  // namespace brevant::datasnap
