/*
 * Converts OleVariant values to and from the byte payloads of stream fields, and implements
 * Variant's accessors, equality and array helpers. Writing picks the 03 form for a one-dimensional
 * byte array from 0 and otherwise emits 02 followed by appendVariant's recursive encoding. Reading
 * dispatches on the first byte: a 03 body is checked against its announced size, and a 02 body
 * goes to VariantParser, which pulls little-endian fields through StreamReader and must use up
 * every byte. Every size the stream claims is compared with the bytes still left before anything
 * is allocated, and parse failures come back as skip-message errors in Expected, while accessors
 * throw logic_error on a kind mismatch.
 */
#include "datasnap/wire/ole_variant.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

namespace brevant::datasnap {
namespace {

// The first byte of a payload selects its form; 01 is recognised only so variantFromStream can
// reject it with its own message.
constexpr std::uint8_t kByteArrayStream = 0x03;
constexpr std::uint8_t kVariantStream = 0x02;
constexpr std::uint8_t kEmptyStream = 0x01;
// Keeps the low 12 bits of a type word, so an array's element type is read without the 0x2000
// array flag or any other high bits.
constexpr std::uint32_t kTypeMask = 0x0FFF;
// Checked before the bounds vector is resized, so a huge dimension count allocates nothing.
constexpr std::int32_t kMaxDimensions = 64;

// Each decoding failure is built here as a skip-message error, so a bad variant spoils only the
// message carrying it.
WireError variantError(WireErrorKind kind, std::string detail) { return skipMessageError(kind, std::move(detail)); }

// Writes the low width bytes of value, least significant first, and drops the rest: 0x1234 with
// width 4 gives 34 12 00 00.
void appendLittleEndian(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A cursor over a borrowed span. take leaves the position unchanged when fewer than width bytes
// remain; takeSpan does no check of its own, so callers compare with left() first.
class StreamReader {
 public:
  explicit StreamReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t left() const { return bytes_.size() - position_; }
  bool take(std::size_t width, std::uint64_t& value) {
    if (width > left()) return false;
    value = 0;
    // Walks from the last byte down so the first byte ends up least significant: bytes 34 12 give
    // 0x1234.
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes_[position_ + i];
    position_ += width;
    return true;
  }
  std::span<const std::uint8_t> takeSpan(std::size_t count) {
    auto s = bytes_.subspan(position_, count);
    position_ += count;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Byte width of each fixed-size scalar on the wire; 0 for Empty, Null, OleStr and Variant, which
// have no fixed payload.
std::size_t scalarSize(VarType type) {
  switch (type) {
    case VarType::ShortInt:
    case VarType::Byte: return 1;
    case VarType::SmallInt:
    case VarType::Boolean:
    case VarType::Word: return 2;
    case VarType::Integer:
    case VarType::Single:
    case VarType::Error:
    case VarType::LongWord: return 4;
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Int64: return 8;
    default: return 0;
  }
}

// The VType numbers accepted as a single value: 0 to 8, 10, 11 and 16 to 20; 9, 12 and 13 to 15
// fail.
bool isKnownScalar(std::uint32_t type) {
  switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11:
    case 16: case 17: case 18: case 19: case 20: return true;
    default: return false;
  }
}

// Flips the sign bit and subtracts it again: width 2, raw 0xFFFE gives 0x7FFE minus 0x8000, so -2.
// Eight-byte values are reinterpreted as they are.
std::int64_t signExtend(std::uint64_t raw, std::size_t width) {
  if (width >= 8) return static_cast<std::int64_t>(raw);
  const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
  return static_cast<std::int64_t>((raw ^ sign)) - static_cast<std::int64_t>(sign);
}

// The packed little-endian bytes of a scalar variant.
void appendScalar(Bytes& out, const Variant& v) {
  const std::size_t width = scalarSize(v.type());
  switch (v.type()) {
    // Single is held as a double, so it is narrowed back to float before its 32 bits are taken.
    case VarType::Single: appendLittleEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(v.asDouble())), 4); return;
    case VarType::Double:
    case VarType::Date: appendLittleEndian(out, std::bit_cast<std::uint64_t>(v.asDouble()), 8); return;
    // Any nonzero boolean is written as FFFF.
    case VarType::Boolean: appendLittleEndian(out, v.asInteger() ? 0xFFFF : 0, 2); return;
    // Integral kinds, currency and error codes are truncated to the type's width; currency goes
    // out as its Int64 scaled by 10000.
    default: appendLittleEndian(out, static_cast<std::uint64_t>(v.asInteger()), width); return;
  }
}

void appendVariant(Bytes& out, const Variant& v) {
  if (v.isArray()) {
    const VariantArray& a = v.asArray();
    // The header order (flagged element type, dimension count, all low bounds, then all high
    // bounds) is the order readArray reads it in.
    appendLittleEndian(out, static_cast<std::uint32_t>(a.elementType) | kVarArrayFlag, 4);
    appendLittleEndian(out, static_cast<std::uint32_t>(a.bounds.size()), 4);
    for (const ArrayBound& b : a.bounds) appendLittleEndian(out, static_cast<std::uint32_t>(b.low), 4);
    for (const ArrayBound& b : a.bounds) appendLittleEndian(out, static_cast<std::uint32_t>(b.high), 4);
    // Packed arrays write their held bytes behind a byte count; other arrays write each element as
    // a full variant with its own type word.
    if (packedElementSize(a.elementType) != 0) {
      appendLittleEndian(out, static_cast<std::uint32_t>(a.packed.size()), 4);
      out.insert(out.end(), a.packed.begin(), a.packed.end());
    } else {
      for (const Variant& e : a.elements) appendVariant(out, e);
    }
    return;
  }
  appendLittleEndian(out, static_cast<std::uint32_t>(v.type()), 4);
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return;
    case VarType::OleStr: {
      const std::u16string& s = v.asString();
      // The count is in UTF-16 units, each written as two bytes.
      appendLittleEndian(out, static_cast<std::uint32_t>(s.size()), 4);
      for (const char16_t c : s) appendLittleEndian(out, c, 2);
      return;
    }
    default: appendScalar(out, v); return;
  }
}

// Reverses appendScalar; a boolean reads true for any nonzero bits, not only FFFF, and the default
// branch serves Int64.
Variant scalarFromBits(VarType type, std::uint64_t raw) {
  const std::size_t width = scalarSize(type);
  switch (type) {
    case VarType::Single: return Variant::single(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
    case VarType::Double: return Variant::real(std::bit_cast<double>(raw));
    case VarType::Date: return Variant::date(std::bit_cast<double>(raw));
    case VarType::Currency: return Variant::currency(static_cast<std::int64_t>(raw));
    case VarType::Boolean: return Variant::boolean(raw != 0);
    case VarType::SmallInt: return Variant::smallInt(static_cast<std::int16_t>(signExtend(raw, width)));
    case VarType::Integer: return Variant::integer(static_cast<std::int32_t>(signExtend(raw, width)));
    case VarType::Error: return Variant::error(static_cast<std::int32_t>(signExtend(raw, width)));
    case VarType::ShortInt: return Variant::shortInt(static_cast<std::int8_t>(signExtend(raw, width)));
    case VarType::Byte: return Variant::byte(static_cast<std::uint8_t>(raw));
    case VarType::Word: return Variant::word(static_cast<std::uint16_t>(raw));
    case VarType::LongWord: return Variant::longWord(static_cast<std::uint32_t>(raw));
    default: return Variant::int64(static_cast<std::int64_t>(raw));
  }
}

class VariantParser {
 public:
  VariantParser(std::span<const std::uint8_t> bytes, VariantLimits limits) : in_(bytes), limits_(limits) {}

  // depth grows with each by-reference wrapper and each array-of-variants level. A type of exactly
  // 0x4000 means a whole variant follows; otherwise the flag is cleared, so 0x4003 reads as
  // integer.
  Expected<Variant> read(std::size_t depth) {
    if (depth > limits_.maxDepth) return variantError(WireErrorKind::MalformedVariant, "variants nested too deep");
    std::uint64_t type = 0;
    if (!in_.take(4, type)) return cut("a variant type");
    if (type == kVarByRefFlag) return read(depth + 1);
    type &= ~std::uint64_t{kVarByRefFlag};
    // The array flag is tested before scalar validity, so an array of an unknown type gets the
    // array message.
    if (type & kVarArrayFlag) return readArray(static_cast<std::uint32_t>(type & kTypeMask), depth);
    if (!isKnownScalar(static_cast<std::uint32_t>(type))) {
      return variantError(WireErrorKind::UnsupportedVariantType, "variant type " + std::to_string(type));
    }
    const auto vt = static_cast<VarType>(type);
    switch (vt) {
      case VarType::Empty: return Variant::empty();
      case VarType::Null: return Variant::null();
      case VarType::OleStr: {
        std::uint64_t count = 0;
        if (!in_.take(4, count)) return cut("a string length");
        // A count above half the bytes left fails before the string is allocated, so the takes in
        // the loop below always succeed.
        if (count > in_.left() / 2) return cut("a string of " + std::to_string(count) + " characters");
        std::u16string s(static_cast<std::size_t>(count), u'\0');
        for (char16_t& c : s) {
          std::uint64_t unit = 0;
          in_.take(2, unit);
          c = static_cast<char16_t>(unit);
        }
        return Variant::oleStr(std::move(s));
      }
      default: {
        std::uint64_t raw = 0;
        // scalarSize is nonzero here, since Empty, Null and OleStr returned above.
        if (!in_.take(scalarSize(vt), raw)) return cut("a value of type " + std::to_string(type));
        return scalarFromBits(vt, raw);
      }
    }
  }

  std::size_t left() const { return in_.left(); }

 private:
  WireError cut(const std::string& what) {
    return variantError(WireErrorKind::MalformedVariant, "the stream ends inside " + what);
  }

  Expected<Variant> readArray(std::uint32_t elementType, std::size_t depth) {
    // Accepts arrays of variants and of any known scalar except Empty and Null; OleStr, error and
    // Int64 arrays have packed size 0, so their elements travel as whole variants.
    const bool known = elementType == static_cast<std::uint32_t>(VarType::Variant) ||
                       (isKnownScalar(elementType) && elementType > 1);
    if (!known) {
      return variantError(WireErrorKind::UnsupportedVariantType, "array of variant type " + std::to_string(elementType));
    }
    VariantArray a;
    a.elementType = static_cast<VarType>(elementType);
    std::uint64_t dimensions = 0;
    if (!in_.take(4, dimensions)) return cut("an array's dimension count");
    if (dimensions < 1 || dimensions > kMaxDimensions) {
      return variantError(WireErrorKind::MalformedVariant, "an array of " + std::to_string(dimensions) + " dimensions");
    }
    a.bounds.resize(static_cast<std::size_t>(dimensions));
    for (ArrayBound& b : a.bounds) {
      std::uint64_t raw = 0;
      if (!in_.take(4, raw)) return cut("an array's bounds");
      // Bounds are signed 32-bit values.
      b.low = static_cast<std::int32_t>(signExtend(raw, 4));
    }
    // Packed elements are only bytes, bounded by what the stream holds; variants each become an object, so
    // their number is limited.
    const std::size_t width = packedElementSize(a.elementType);
    std::uint64_t count = 1;
    for (ArrayBound& b : a.bounds) {
      std::uint64_t raw = 0;
      if (!in_.take(4, raw)) return cut("an array's bounds");
      b.high = static_cast<std::int32_t>(signExtend(raw, 4));
      // The extent is computed in 64 bits, so low INT32_MIN and high INT32_MAX give 2^32 without
      // overflow; high = low - 1 gives 0 elements. Bounds [0..2] and [1..4] give 3 * 4 = 12.
      const std::int64_t extent = std::int64_t{b.high} - b.low + 1;
      if (extent < 0) return variantError(WireErrorKind::MalformedVariant, "an array whose high bound is below its low");
      count *= static_cast<std::uint64_t>(extent);
      // The running product is checked after every dimension, so an oversized array stops at the
      // first dimension that pushes it past the limit.
      if (width != 0 && count > in_.left() / width) return cut("an array's elements");
      if (width == 0 && count > limits_.maxElements) {
        return variantError(WireErrorKind::ValueTooLarge, "an array of more than " +
                                                              std::to_string(limits_.maxElements) + " elements");
      }
    }
    if (width != 0) {
      std::uint64_t byteCount = 0;
      if (!in_.take(4, byteCount)) return cut("an array's byte count");
      // The byte count must match exactly: 12 integer elements need 48 bytes.
      if (byteCount != count * width) {
        return variantError(WireErrorKind::MalformedVariant, "an array of " + std::to_string(count) + " elements with " +
                                                                 std::to_string(byteCount) + " bytes");
      }
      if (byteCount > in_.left()) return cut("an array's elements");
      const auto block = in_.takeSpan(static_cast<std::size_t>(byteCount));
      a.packed.assign(block.begin(), block.end());
      return Variant::array(std::move(a));
    }
    // Every element takes at least its 4-byte type.
    if (count > in_.left() / 4) return cut("an array's elements");
    a.elements.reserve(static_cast<std::size_t>(count));
    // Elements are read in stream order; the first failing element's error is returned and the
    // partial array is discarded.
    for (std::uint64_t i = 0; i < count; ++i) {
      auto element = read(depth + 1);
      if (!element) return element;
      a.elements.push_back(std::move(*element));
    }
    return Variant::array(std::move(a));
  }

  StreamReader in_;
  VariantLimits limits_;
};

}  // namespace

// Int64 and error are left out although scalarSize gives them widths, so arrays of them are
// written and read element by element.
std::size_t packedElementSize(VarType elementType) {
  switch (elementType) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Boolean:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord: return scalarSize(elementType);
    default: return 0;
  }
}

// The product of the extents, with a reversed bound counting 0: [0..2] and [5..4] give 3 * 0 = 0;
// no bounds gives 0.
std::size_t VariantArray::elementCount() const {
  if (bounds.empty()) return 0;
  std::size_t count = 1;
  for (const ArrayBound& b : bounds) {
    const std::int64_t extent = std::int64_t{b.high} - b.low + 1;
    count *= extent > 0 ? static_cast<std::size_t>(extent) : 0;
  }
  return count;
}

bool operator==(const VariantArray& a, const VariantArray& b) {
  return a.elementType == b.elementType && a.bounds == b.bounds && a.packed == b.packed && a.elements == b.elements;
}

// The array's element type becomes the variant's type_, which is why isNull and isEmpty also test
// isArray.
Variant Variant::array(VariantArray a) {
  const VarType element = a.elementType;
  return Variant(element, std::move(a));
}

Variant Variant::byteArray(Bytes bytes) {
  VariantArray a;
  a.elementType = VarType::Byte;
  // An empty buffer gets bounds 0..-1, an extent of 0.
  a.bounds = {ArrayBound{0, static_cast<std::int32_t>(bytes.size()) - 1}};
  a.packed = std::move(bytes);
  return array(std::move(a));
}

bool Variant::isByteArray() const {
  // Any low bound qualifies here; only takesByteArrayForm also requires 0.
  return isArray() && type_ == VarType::Byte && asArray().bounds.size() == 1;
}

// Each accessor requires the exact held alternative: booleans, currency and error codes answer
// asInteger, and Single answers asDouble because it is held as a double.
std::int64_t Variant::asInteger() const {
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return *i;
  throw std::logic_error("Variant: not an integral value");
}

double Variant::asDouble() const {
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  throw std::logic_error("Variant: not a floating-point value");
}

const std::u16string& Variant::asString() const {
  if (const auto* s = std::get_if<std::u16string>(&value_)) return *s;
  throw std::logic_error("Variant: not a string");
}

Bytes Variant::takeBytes() {
  auto* a = std::get_if<VariantArray>(&value_);
  if (!a) throw std::logic_error("Variant: not an array");
  // The bytes are moved out and the variant is reset to Unassigned, so no array is left whose
  // bounds disagree with its empty packed bytes.
  Bytes bytes = std::move(a->packed);
  *this = Variant();
  return bytes;
}

const VariantArray& Variant::asArray() const {
  if (const auto* a = std::get_if<VariantArray>(&value_)) return *a;
  throw std::logic_error("Variant: not an array");
}

bool operator==(const Variant& a, const Variant& b) {
  // Type and held alternative must both match before the values are compared.
  if (a.type_ != b.type_ || a.value_.index() != b.value_.index()) return false;
  // Floating-point values compare by their bits, so that NaN payloads and -0 survive a round trip.
  if (const auto* d = std::get_if<double>(&a.value_)) {
    return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b.value_));
  }
  // Arrays compare through VariantArray's equality, so nested variant elements recurse into this
  // operator.
  return a.value_ == b.value_;
}

namespace {

// The 03 form carries no bounds: only a byte array from 0, as data packets are, takes it.
bool takesByteArrayForm(const Variant& value) {
  return value.isByteArray() && value.asArray().bounds.front().low == 0;
}

Bytes byteArrayStreamHead(std::size_t size) {
  // The head is 03 and an 8-byte little-endian size: 5 bytes give 03 05 00 00 00 00 00 00 00.
  Bytes head{kByteArrayStream};
  appendLittleEndian(head, size, 8);
  return head;
}

// The size a byte-array stream's body announces, checked against the bytes that follow it.
Expected<std::uint64_t> byteArrayStreamSize(std::span<const std::uint8_t> body) {
  if (body.size() < 8) return variantError(WireErrorKind::MalformedVariant, "a byte array without its size");
  std::uint64_t size = 0;
  for (std::size_t i = 8; i-- > 0;) size = (size << 8) | body[i];
  // The size must equal the rest of the body exactly, so trailing bytes fail too; a 13-byte body
  // passes only with size 5.
  if (size != body.size() - 8) {
    return variantError(WireErrorKind::MalformedVariant, "a byte array of " + std::to_string(size) +
                                                             " bytes in a stream of " + std::to_string(body.size() - 8));
  }
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return variantError(WireErrorKind::ValueTooLarge, "a byte array over 2 GiB");
  }
  return size;
}

}  // namespace

std::optional<Bytes> variantToStream(const Variant& value) {
  // Null yields no payload; the field travels as NULL instead.
  if (value.isNull()) return std::nullopt;
  if (takesByteArrayForm(value)) {
    const Bytes& bytes = value.asArray().packed;
    Bytes out = byteArrayStreamHead(bytes.size());
    out.reserve(out.size() + bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  }
  Bytes out{kVariantStream};
  appendVariant(out, value);
  return out;
}

std::optional<Bytes> variantToStream(Variant&& value) {
  // Only a byte array from 0 gives up its buffer, with the 9-byte head inserted in front; any
  // other value goes the copying path and is left untouched.
  if (!takesByteArrayForm(value)) return variantToStream(std::as_const(value));
  Bytes bytes = value.takeBytes();
  const Bytes head = byteArrayStreamHead(bytes.size());
  bytes.insert(bytes.begin(), head.begin(), head.end());
  return bytes;
}

Expected<Variant> variantFromStream(std::span<const std::uint8_t> stream, VariantLimits limits) {
  // An empty payload fails here rather than reading stream[0].
  if (stream.empty()) return variantError(WireErrorKind::MalformedVariant, "an empty variant stream");
  const std::uint8_t kind = stream[0];
  const auto body = stream.subspan(1);
  if (kind == kByteArrayStream) {
    const auto size = byteArrayStreamSize(body);
    if (!size) return size.error();
    // The span form copies the bytes after the 8-byte size.
    return Variant::byteArray(Bytes(body.begin() + 8, body.end()));
  }
  if (kind == kVariantStream) {
    VariantParser parser(body, limits);
    auto v = parser.read(0);
    if (!v) return v;
    // A complete variant followed by more bytes still fails.
    if (parser.left() != 0) {
      return variantError(WireErrorKind::MalformedVariant, std::to_string(parser.left()) + " bytes after the variant");
    }
    return v;
  }
  if (kind == kEmptyStream) return variantError(WireErrorKind::MalformedVariant, "an 'empty' variant stream (01)");
  return variantError(WireErrorKind::MalformedVariant, "a variant stream starting with " + std::to_string(kind));
}

Expected<Variant> variantFromStream(Bytes&& stream, VariantLimits limits) {
  // Only a 03 stream is kept in place; anything else is parsed from a span over stream, which
  // lives until that call returns.
  if (stream.empty() || stream[0] != kByteArrayStream) {
    return variantFromStream(std::span<const std::uint8_t>(stream), limits);
  }
  const auto size = byteArrayStreamSize(std::span<const std::uint8_t>(stream).subspan(1));
  if (!size) return size.error();
  // Drops the kind byte and the 8-byte size, leaving exactly the array's bytes in the same vector.
  stream.erase(stream.begin(), stream.begin() + 9);
  return Variant::byteArray(std::move(stream));
}

}  // namespace brevant::datasnap
