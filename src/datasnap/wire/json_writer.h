#pragma once
// Writes DataSnap messages the way the peers' own writer does, into a buffer that holds a whole message
// (or several) before anything is sent:
//  - string characters U+0020..U+00FF (but " and \) as one raw Latin-1 byte each, \b \f \n \r \t, \" and \\,
//    every other character as \uXXXX with upper-case hex (one escape per UTF-16 unit); never UTF-8;
//  - no whitespace, except the space padding of the length in blob-chunk data arrays;
//  - commas placed by the writer itself.
// Messages whose first member is "error" are written without their outer closing brace (writeMessage),
// as the peers expect.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datasnap/wire/json_value.h"

namespace brevant::datasnap {

using Bytes = std::vector<std::uint8_t>;

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();

  JsonWriter& key(std::string_view utf8);
  JsonWriter& key(std::u16string_view text);

  JsonWriter& string(std::string_view utf8);
  JsonWriter& string(std::u16string_view text);
  JsonWriter& integer(std::int64_t n);
  JsonWriter& boolean(bool b);
  JsonWriter& null();
  JsonWriter& number(std::string_view text);  // written as given

  // [N,<bytes>] with N = length (its sign chosen by the caller), [N] when hasBytes is false, and the
  // length left-justified in 9 characters when padded ([-123     ,<bytes>], at least one space).
  JsonWriter& block(const RawBlock& block);
  JsonWriter& block(std::int64_t length, std::span<const std::uint8_t> bytes, bool padded = false);

  JsonWriter& value(const JsonValue& v);

  // Everything written so far; open containers stay open.
  const Bytes& bytes() const { return out_; }
  Bytes take();

 private:
  void beforeValue();
  void appendEscaped(std::u16string_view text);

  Bytes out_;
  std::vector<bool> needsComma_;  // one entry per open container
  bool afterKey_ = false;
};

// One whole message: the object as it is, except that an object whose first member is "error" is written
// with that member only and without its closing brace (kept when the member's value is a number, true,
// false or null, which would otherwise never end).
Bytes encodeMessage(const JsonValue& message);

// The text of a raw block's length: "-123" or, padded, "-123     " (a length of 9 or more characters
// gets one space).
std::string blockLengthText(std::int64_t length, bool padded);

}  // namespace brevant::datasnap
