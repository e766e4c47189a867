#pragma once
// OleVariant values as they travel inside rows: as the byte stream of a stream field (type 35, and the
// TDBXStreamValue parameters that carry an OleVariant). A Null variant is no stream at all but a NULL field.
//
// Stream layout (all little-endian):
//   03 <Int64 count> <count bytes> ...... a one-dimensional byte array from 0 (data packets, deltas, error
//                                          packets)
//   02 <variant> ......................... everything else, Unassigned included (02 00 00 00 00)
// where <variant> is an Int32 VType and its value:
//   0 Empty, 1 Null: nothing           2 smallint 2     3 integer 4    4 single 4     5 double 8
//   6 currency: Int64 x 10000          7 date: OLE date as a double    8 oleStr: Int32 count, UTF-16LE
//   10 error 4    11 boolean: 2 bytes (FFFF true, 0 false)    16 shortint 1   17 byte 1   18 word 2
//   19 longword 4   20 int64 8     0x4000 alone: a nested variant follows;  x|0x4000: read as x
//   x|0x2000 (array): Int32 dimensions D, D low bounds, D high bounds, then for the fixed-size element types
//     (smallint, integer, single, double, currency, date, boolean, shortint, byte, word, longword) an Int32
//     byte count and the packed elements, for every other element type each element as a whole variant
//     (row-major, last index fastest).
// Dispatch and unknown-interface variants cannot travel.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

using Bytes = std::vector<std::uint8_t>;

enum class VarType : std::uint16_t {
  Empty = 0,
  Null = 1,
  SmallInt = 2,
  Integer = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  OleStr = 8,
  Error = 10,
  Boolean = 11,
  Variant = 12,  // only as the element type of an array of variants
  ShortInt = 16,
  Byte = 17,
  Word = 18,
  LongWord = 19,
  Int64 = 20,
};

inline constexpr std::uint32_t kVarArrayFlag = 0x2000;
inline constexpr std::uint32_t kVarByRefFlag = 0x4000;

class Variant;

struct ArrayBound {
  std::int32_t low = 0;
  std::int32_t high = -1;
  friend bool operator==(const ArrayBound&, const ArrayBound&) = default;
};

// A variant array. Elements of a fixed-size type are kept packed (little-endian, as they travel);
// elements of any other type are kept as variants.
struct VariantArray {
  VarType elementType = VarType::Variant;
  std::vector<ArrayBound> bounds;  // one per dimension
  Bytes packed;
  std::vector<Variant> elements;

  std::size_t elementCount() const;
  friend bool operator==(const VariantArray&, const VariantArray&);
};

class Variant {
 public:
  Variant() = default;  // Unassigned
  static Variant empty() { return {}; }
  static Variant null() { return Variant(VarType::Null, std::monostate{}); }
  static Variant smallInt(std::int16_t v) { return Variant(VarType::SmallInt, std::int64_t{v}); }
  static Variant integer(std::int32_t v) { return Variant(VarType::Integer, std::int64_t{v}); }
  static Variant single(float v) { return Variant(VarType::Single, static_cast<double>(v)); }
  static Variant real(double v) { return Variant(VarType::Double, v); }
  static Variant currency(std::int64_t scaledBy10000) { return Variant(VarType::Currency, scaledBy10000); }
  static Variant date(double oleDate) { return Variant(VarType::Date, oleDate); }
  static Variant oleStr(std::u16string v) { return Variant(VarType::OleStr, std::move(v)); }
  static Variant error(std::int32_t code) { return Variant(VarType::Error, std::int64_t{code}); }
  static Variant boolean(bool v) { return Variant(VarType::Boolean, std::int64_t{v ? 1 : 0}); }
  static Variant shortInt(std::int8_t v) { return Variant(VarType::ShortInt, std::int64_t{v}); }
  static Variant byte(std::uint8_t v) { return Variant(VarType::Byte, std::int64_t{v}); }
  static Variant word(std::uint16_t v) { return Variant(VarType::Word, std::int64_t{v}); }
  static Variant longWord(std::uint32_t v) { return Variant(VarType::LongWord, std::int64_t{v}); }
  static Variant int64(std::int64_t v) { return Variant(VarType::Int64, v); }
  static Variant array(VariantArray a);
  // A one-dimensional byte array with low bound 0: a data packet.
  static Variant byteArray(Bytes bytes);

  VarType type() const { return type_; }  // for an array, its element type
  bool isArray() const { return std::holds_alternative<VariantArray>(value_); }
  bool isNull() const { return type_ == VarType::Null && !isArray(); }
  bool isEmpty() const { return type_ == VarType::Empty && !isArray(); }
  bool isByteArray() const;

  // Integral kinds, booleans (0/1), currency (x 10000) and error codes.
  std::int64_t asInteger() const;
  // Single, double and date.
  double asDouble() const;
  const std::u16string& asString() const;
  const VariantArray& asArray() const;
  // An array's packed bytes, moved out; the variant is left Unassigned. Throws when it is not an array.
  Bytes takeBytes();

  friend bool operator==(const Variant&, const Variant&);

 private:
  using Value = std::variant<std::monostate, std::int64_t, double, std::u16string, VariantArray>;
  Variant(VarType type, Value value) : type_(type), value_(std::move(value)) {}

  VarType type_ = VarType::Empty;
  Value value_;
};

struct VariantLimits {
  std::size_t maxDepth = 16;           // arrays of variants in arrays of variants, by-reference nesting
  std::size_t maxElements = 1u << 20;  // elements of one array of variants (packed arrays: the stream's size)
};

// The field payload for a variant; nullopt for Null, which travels as a NULL field (C0).
std::optional<Bytes> variantToStream(const Variant& value);
// The same for a variant that is no longer needed: a byte array's bytes become the payload in place.
std::optional<Bytes> variantToStream(Variant&& value);
// The variant of a field payload. A NULL field is Variant::null() and never reaches here.
Expected<Variant> variantFromStream(std::span<const std::uint8_t> stream, VariantLimits limits = {});
// The same for a stream that is no longer needed: a byte array keeps the stream's own buffer, so a data
// packet of tens of megabytes is not copied.
Expected<Variant> variantFromStream(Bytes&& stream, VariantLimits limits = {});

// Size of one packed element, 0 for element types that travel as whole variants.
std::size_t packedElementSize(VarType elementType);

}  // namespace brevant::datasnap
