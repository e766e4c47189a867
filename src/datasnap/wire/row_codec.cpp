/*
 * Encodes and decodes the fields of one binary row, giving each field its meaning from a DBX type.
 * Reading takes two steps: RowReader::next splits the row into RawFields by their header byte
 * alone, then decodeField interprets each one for its type. decodeRow runs both steps over a whole
 * row and requires exactly one field per type. RowWriter appends each field to its buffer and
 * counts it. A string or stream longer than a limit computed from the row budget and the current
 * row size is cut, and its remainder is kept in heldBack with the field's ordinal; the reader sees
 * such a field as an incomplete DecodedField, and decodeWholeValue turns its finished bytes into a
 * value.
 */
#include "datasnap/wire/row_codec.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

namespace brevant::datasnap {
namespace {

constexpr std::uint8_t kNull = 0xC0;
constexpr std::uint8_t kTiny = 0x20;
constexpr std::uint8_t kFlag = 0x40;
constexpr std::uint8_t kBig = 0x10;
// Same value as kFlag. next() treats a header as JSON only when the whole byte equals 0x40 and the
// tiny and big tests have already failed, so a flagged tiny header (0x60) or flagged big header
// (0x50) never reaches that test.
constexpr std::uint8_t kJson = 0x40;
constexpr std::uint8_t kCallback = 0x02;
constexpr std::uint8_t kUtf16Marker = 0xFF;
constexpr std::size_t kMaxTinyLength = 0x1F;
// The earliest time stamp whose whole seconds still fit the integer field (the writer rounds down to them).
constexpr std::int64_t kEarliestTimeStamp = std::numeric_limits<std::int64_t>::min() / 1000 * 1000;

// Groups DBX types by how their values travel. decodeField and RowWriter::write both switch on it,
// so a type that kindOf sends to Unsupported is refused by both the reader and the writer.
enum class Kind { Integer, Boolean, Float64, Float32, String, Decimal, Stream, Date, Time, TimeStamp, Json, Callback,
                  Unsupported };

Kind kindOf(DbxType type) {
  switch (type) {
    case DbxType::Int8:
    case DbxType::Int16:
    case DbxType::Int32:
    case DbxType::Int64:
    case DbxType::UInt8:
    case DbxType::UInt16:
    case DbxType::UInt32:
    case DbxType::UInt64:
    case DbxType::Table: return Kind::Integer;
    case DbxType::Boolean: return Kind::Boolean;
    case DbxType::Double: return Kind::Float64;
    case DbxType::Single: return Kind::Float32;
    case DbxType::AnsiString:
    case DbxType::WideString:
    case DbxType::CharArray: return Kind::String;
    case DbxType::Bcd:
    case DbxType::Currency: return Kind::Decimal;
    case DbxType::Blob:
    case DbxType::FixedBytes:
    case DbxType::VarBytes:
    case DbxType::BinaryBlob:
    case DbxType::Variant: return Kind::Stream;
    case DbxType::Date: return Kind::Date;
    case DbxType::Time: return Kind::Time;
    case DbxType::TimeStamp:
    case DbxType::DateTime: return Kind::TimeStamp;
    case DbxType::JsonValue: return Kind::Json;
    case DbxType::Callback: return Kind::Callback;
    default: return Kind::Unsupported;
  }
}

std::string typeText(DbxType type) { return "DBX type " + std::to_string(static_cast<int>(type)); }

// Turns the high and low nibbles into two upper-case hex digits, e.g. 0x3A gives "header 0x3A".
std::string headerText(std::uint8_t h) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("header 0x") + kHex[h >> 4] + kHex[h & 0xF];
}

WireError rowError(WireErrorKind kind, std::string detail) { return skipMessageError(kind, std::move(detail)); }

// Writes the low `width` bytes of value, most significant first: 0x1234 with width 2 gives 12 34,
// and width 0 writes nothing.
void appendBigEndian(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Shifts that give 0 for a count of 64 bits or more (a plain shift would be undefined there).
std::uint64_t shiftLeft(std::uint64_t value, std::size_t bits) { return bits >= 64 ? 0 : value << bits; }
std::uint64_t shiftRight(std::uint64_t value, std::size_t bits) { return bits >= 64 ? 0 : value >> bits; }

// Folds the bytes into a number, first byte highest; an empty span gives 0. Any bytes beyond the
// eighth would push the first ones out, so every caller here passes at most 8.
std::uint64_t readBigEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

// The header is 0x60|n for zero and up and 0x20|n below zero, followed by the magnitude in its n
// significant bytes. For example, -300 gives 22 01 2C and 0 gives the single byte 60. Taking the
// magnitude in unsigned arithmetic turns INT64_MIN into 0x8000000000000000 (header 28) instead of
// overflowing.
void appendIntegerField(Bytes& out, std::int64_t value) {
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::size_t length = 0;
  for (std::uint64_t m = magnitude; m != 0; m >>= 8) ++length;
  out.push_back(static_cast<std::uint8_t>((negative ? kTiny : kTiny | kFlag) | length));
  appendBigEndian(out, magnitude, length);
}

// The flag bit means the value is not negative, and the payload is the magnitude. An empty payload
// gives 0 with or without the flag, so both 20 and 60 read as zero.
Expected<std::int64_t> integerOf(const RawField& field) {
  if (field.form != FieldForm::Tiny) return rowError(WireErrorKind::TypeMismatch, "an integer in a non-numeric field");
  if (field.payload.size() > 8) return rowError(WireErrorKind::ValueOutOfRange, "an integer of more than 8 bytes");
  const std::uint64_t magnitude = readBigEndian(field.payload);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (field.flag) {
    if (magnitude > kMax) return rowError(WireErrorKind::ValueOutOfRange, "an integer above the 64-bit range");
    return static_cast<std::int64_t>(magnitude);
  }
  // A negative magnitude may reach 2^63, one more than the positive limit, so that INT64_MIN can
  // be read.
  if (magnitude > kMax + 1) return rowError(WireErrorKind::ValueOutOfRange, "an integer below the 64-bit range");
  // 2^63 cannot be negated as an int64, so it maps straight to INT64_MIN.
  return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

// Narrows the accepted range by type. Int64 keeps the full int64 range, and UInt64 only raises the
// lower bound to 0. For example, 300 fails for UInt8 but passes for Int16.
Expected<std::int64_t> integerInRange(const RawField& field, DbxType type) {
  auto value = integerOf(field);
  if (!value) return value;
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
  switch (type) {
    case DbxType::Int8: low = -128, high = 127; break;
    case DbxType::Int16: low = -32768, high = 32767; break;
    case DbxType::Int32:
    case DbxType::Table: low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max(); break;
    case DbxType::UInt8: low = 0, high = 255; break;
    case DbxType::UInt16: low = 0, high = 65535; break;
    case DbxType::UInt32: low = 0, high = std::numeric_limits<std::uint32_t>::max(); break;
    case DbxType::UInt64: low = 0; break;
    default: break;
  }
  if (*value < low || *value > high) {
    return rowError(WireErrorKind::ValueOutOfRange, std::to_string(*value) + " does not fit " + typeText(type));
  }
  return value;
}

// Rebuilds the IEEE bits from the leading bytes the writer kept. A double 1.0 travels as 62 3F F0,
// and 0x3FF0 shifted left by 48 bits gives 0x3FF0000000000000. The sign is part of those bits, so
// the header's flag is not consulted.
Expected<double> floatOf(const RawField& field, std::size_t width) {
  if (field.form != FieldForm::Tiny) return rowError(WireErrorKind::TypeMismatch, "a number in a non-numeric field");
  if (field.payload.size() > width) {
    return rowError(WireErrorKind::ValueOutOfRange, "a floating-point value of more than " + std::to_string(width) +
                                                        " bytes");
  }
  // The trailing zero bytes were left out.
  const std::uint64_t bits = shiftLeft(readBigEndian(field.payload), 8 * (width - field.payload.size()));
  // A Single is rebuilt from its own 32 bits before being widened, so its value comes through
  // exactly.
  if (width == 4) return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  return std::bit_cast<double>(bits);
}

// Drops zero bytes from the low end, then writes what remains, high byte first. For
// 0x3FF0000000000000 the loop stops at length 2 and writes 3F F0. All-zero bits (+0.0) leave
// length 0 and produce just the header 60; the resulting 64-bit shift goes through shiftRight.
void appendFloatField(Bytes& out, std::uint64_t bits, std::size_t width) {
  std::size_t length = width;
  while (length > 0 && ((bits >> (8 * (width - length))) & 0xFF) == 0) --length;
  // The top bit of the pattern (bit 63 for a double, bit 31 for a single) selects the 20 header,
  // so -0.0 travels as 21 80.
  const bool negative = (bits >> (8 * width - 1)) & 1;
  out.push_back(static_cast<std::uint8_t>((negative ? kTiny : kTiny | kFlag) | length));
  appendBigEndian(out, shiftRight(bits, 8 * (width - length)), length);
}

// The tiny payload is itself a row fragment: an integer field, read with a second RowReader,
// followed by either nothing or exactly 4 bytes of nanoseconds. For example, 27 62 03 E8 1D CD 65
// 00 gives 1000 ms plus 500,000,000 ns, which is 1500 ms.
Expected<DbxTimeStamp> timeStampOf(const RawField& field) {
  if (field.form != FieldForm::Tiny) return rowError(WireErrorKind::TypeMismatch, "a time stamp in a non-tiny field");
  RowReader inner(field.payload);
  auto seconds = inner.next();
  if (!seconds) return seconds.error();
  auto milliseconds = integerOf(*seconds);
  if (!milliseconds) return milliseconds.error();
  const auto rest = field.payload.subspan(inner.offset());
  std::int64_t fraction = 0;  // milliseconds
  if (!rest.empty()) {
    if (rest.size() != 4) {
      return rowError(WireErrorKind::MalformedRow, "a time stamp with a fraction of other than 4 bytes");
    }
    // Nanoseconds are cut down to whole milliseconds, so anything below a millisecond is dropped.
    fraction = static_cast<std::int64_t>(readBigEndian(rest)) / 1'000'000;
  }
  // The lower bound matches the earliest stamp the writer accepts; the upper bound keeps the sum
  // from overflowing int64.
  if (*milliseconds < kEarliestTimeStamp || *milliseconds > std::numeric_limits<std::int64_t>::max() - fraction) {
    return rowError(WireErrorKind::ValueOutOfRange, "a time stamp beyond the range a row can carry");
  }
  return DbxTimeStamp{*milliseconds + fraction};
}

// Rounds toward negative infinity: floorDiv(-1, 1000) is -1 where plain division gives 0, so the
// remainder a caller derives from it is never negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

DecodedField completeField(FieldValue value) {
  DecodedField field;
  field.value = std::move(value);
  return field;
}

// A plain tiny, big or NUL-terminated field is decoded at once. A flagged field, or a blob header,
// yields an incomplete DecodedField for the caller to finish. Any other form (JSON, callback, blob
// reference) is a type mismatch.
Expected<DecodedField> textOrStream(const RawField& field, DbxType type) {
  DecodedField out;
  switch (field.form) {
    case FieldForm::Tiny:
    case FieldForm::Big:
    case FieldForm::LegacyString:
      // The flag means more follows, so firstPart keeps a copy of the bytes received so far.
      // next() never sets the flag on a NUL-terminated string, so that form is always whole.
      if (field.flag) {
        out.incomplete = true;
        out.firstPart.assign(field.payload.begin(), field.payload.end());
        return out;
      }
      break;
    // A blob header carries only the total length and no inline bytes, so firstPart stays empty.
    case FieldForm::BlobLength:
      out.incomplete = true;
      out.announcedLength = field.announcedLength;
      return out;
    default:
      return rowError(WireErrorKind::TypeMismatch, "a field of " + headerText(field.header) + " for " + typeText(type));
  }
  auto whole = decodeWholeValue(type, field.payload);
  if (!whole) return whole.error();
  out.value = std::move(*whole);
  return out;
}

}  // namespace

// ---- Reading -----------------------------------------------------------------------------------------------

Expected<RawField> RowReader::next() {
  // position_ is advanced only just before a successful return, so on any failure the reader stays
  // where it was.
  if (atEnd()) return rowError(WireErrorKind::MalformedRow, "the row ended before all its fields");
  const std::size_t left = row_.size() - position_;
  const std::uint8_t h = row_[position_];
  RawField field;
  field.header = h;
  std::size_t headerSize = 1;
  std::size_t payloadSize = 0;
  // left counts from the header byte itself, so need(headerSize) asks whether the whole header is
  // present.
  auto need = [&](std::size_t count) { return count <= left; };
  // The tests run in a fixed order and a byte takes the first one it passes. So C0 is NULL despite
  // its 0x40 bit, and headers 0x30-0x3F are tiny even though they also carry 0x10.
  if (h & 0x80) {
    field.form = FieldForm::Null;
  } else if (h & kTiny) {
    field.form = FieldForm::Tiny;
    field.flag = (h & kFlag) != 0;
    // The flag bit lies outside the 0x1F mask, so a tiny payload is 0 to 31 bytes long.
    payloadSize = h & kMaxTinyLength;
  } else if (h == kCallback) {
    field.form = FieldForm::Callback;
  } else if (h & kBig) {
    field.form = FieldForm::Big;
    field.flag = (h & kFlag) != 0;
    headerSize = 3;
    if (!need(headerSize)) return rowError(WireErrorKind::MalformedRow, "a big field cut short in its header");
    // Example: 10 00 03 41 42 43 is a big field with 3 payload bytes, and the reader moves 6 bytes
    // on.
    payloadSize = static_cast<std::size_t>(readBigEndian(row_.subspan(position_ + 1, 2)));
  } else if (h == kJson) {
    field.form = FieldForm::Json;
    headerSize = 5;
    if (!need(headerSize)) return rowError(WireErrorKind::MalformedRow, "a JSON field cut short in its header");
    payloadSize = static_cast<std::size_t>(readBigEndian(row_.subspan(position_ + 1, 4)));
  } else if (h & 0x08) {
    headerSize = 5;
    if (!need(headerSize)) return rowError(WireErrorKind::MalformedRow, "a blob header cut short");
    field.announcedLength = static_cast<std::uint32_t>(readBigEndian(row_.subspan(position_ + 1, 4)));
    if (h & 0x04) {
      field.form = FieldForm::BlobReference;
      headerSize = 6;
      if (!need(headerSize)) return rowError(WireErrorKind::MalformedRow, "a blob reference cut short");
      // A reference's sixth header byte gives its payload length, masked to 0-31.
      payloadSize = row_[position_ + 5] & kMaxTinyLength;
    } else {
      field.form = FieldForm::BlobLength;
    }
  } else if (h == 0x00) {
    // The length comes from scanning to the next zero byte. So this branch sets position_ itself,
    // past the terminator, and returns early; the terminator is not part of the payload.
    field.form = FieldForm::LegacyString;
    std::size_t end = position_ + 1;
    while (end < row_.size() && row_[end] != 0x00) ++end;
    if (end == row_.size()) return rowError(WireErrorKind::MalformedRow, "a NUL-terminated string without its NUL");
    payloadSize = end - position_ - 1;
    field.payload = row_.subspan(position_ + 1, payloadSize);
    position_ = end + 1;
    return field;
  } else {
    return rowError(WireErrorKind::MalformedRow, "unknown field " + headerText(h));
  }
  // headerSize is at most left at this point (checked by need, or 1 for the one-byte headers), so
  // the subtraction cannot wrap.
  if (payloadSize > left - headerSize) {
    return rowError(WireErrorKind::MalformedRow, "a field of " + std::to_string(payloadSize) + " bytes in a row with " +
                                                     std::to_string(left - headerSize) + " left");
  }
  field.payload = row_.subspan(position_ + headerSize, payloadSize);
  position_ += headerSize + payloadSize;
  return field;
}

// Characters below U+00FF go out as one byte each. From the first character at or above U+00FF, a
// marker FF is written, then every remaining character as UTF-16BE, low ones included. For
// example, a, é, € give 61 E9 FF 20 AC.
Bytes encodeRowString(std::u16string_view text) {
  Bytes out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (; i < text.size() && text[i] < kUtf16Marker; ++i) out.push_back(static_cast<std::uint8_t>(text[i]));
  if (i < text.size()) {
    out.push_back(kUtf16Marker);
    for (; i < text.size(); ++i) appendBigEndian(out, text[i], 2);
  }
  return out;
}

// Reverses encodeRowString: bytes up to the first FF widen one to one, and the bytes after it pair
// up, high byte first. With no FF, the whole span is single-byte characters.
Expected<std::u16string> decodeRowString(std::span<const std::uint8_t> encoded) {
  std::u16string text;
  std::size_t i = 0;
  for (; i < encoded.size() && encoded[i] != kUtf16Marker; ++i) text.push_back(encoded[i]);
  if (i < encoded.size()) {
    const auto wide = encoded.subspan(i + 1);
    // An odd count after the marker would leave half a UTF-16 unit, so it is refused.
    if (wide.size() % 2 != 0) return rowError(WireErrorKind::MalformedRow, "a UTF-16 string part of odd length");
    for (std::size_t k = 0; k < wide.size(); k += 2) {
      text.push_back(static_cast<char16_t>((wide[k] << 8) | wide[k + 1]));
    }
  }
  return text;
}

// Accepts only the kinds that can be split across pieces. Strings and decimals decode to text;
// streams are copied as they are.
Expected<FieldValue> decodeWholeValue(DbxType type, std::span<const std::uint8_t> encoded) {
  switch (kindOf(type)) {
    case Kind::String:
    case Kind::Decimal: {
      auto text = decodeRowString(encoded);
      if (!text) return text.error();
      return FieldValue(std::move(*text));
    }
    case Kind::Stream: return FieldValue(Bytes(encoded.begin(), encoded.end()));
    default: return rowError(WireErrorKind::TypeMismatch, typeText(type) + " does not travel in pieces");
  }
}

// A stream takes over the buffer instead of copying it. For any other type the bytes are only
// read, and `encoded` keeps its contents.
Expected<FieldValue> decodeWholeValue(DbxType type, Bytes&& encoded) {
  if (kindOf(type) == Kind::Stream) return FieldValue(std::move(encoded));
  return decodeWholeValue(type, std::span<const std::uint8_t>(encoded));
}

Expected<DecodedField> decodeField(const RawField& field, DbxType type) {
  // A NULL header gives NULL for any type; a default DecodedField holds NullValue, the variant's
  // first alternative.
  if (field.form == FieldForm::Null) return DecodedField{};
  const Kind kind = kindOf(type);
  auto wrap = [](auto expected) -> Expected<DecodedField> {
    if (!expected) return expected.error();
    return completeField(FieldValue(std::move(*expected)));
  };
  switch (kind) {
    case Kind::Integer: return wrap(integerInRange(field, type));
    case Kind::Boolean:
      // A Boolean is a tiny field with no payload, and its flag is the value.
      if (field.form != FieldForm::Tiny || !field.payload.empty()) {
        return rowError(WireErrorKind::TypeMismatch, "a Boolean field that is not 60 or 20");
      }
      return completeField(FieldValue(field.flag));
    case Kind::Float64: return wrap(floatOf(field, 8));
    case Kind::Float32: return wrap(floatOf(field, 4));
    case Kind::String:
    case Kind::Decimal:
    case Kind::Stream: return textOrStream(field, type);
    case Kind::Date: {
      auto packed = integerOf(field);
      if (!packed) return packed.error();
      // Undoes the writer's packing with shifts. For 1036399: year is 1036399 >> 9 = 2024, month
      // is (1036399 >> 5) & 0xF = 3, and day is 1036399 & 0x1F = 15.
      return completeField(FieldValue(DbxDate{static_cast<std::int32_t>(*packed >> 9),
                                             static_cast<std::uint32_t>((*packed >> 5) & 0xF),
                                             static_cast<std::uint32_t>(*packed & 0x1F)}));
    }
    case Kind::Time: {
      auto milliseconds = integerOf(field);
      if (!milliseconds) return milliseconds.error();
      return completeField(FieldValue(TimeOfDay{*milliseconds}));
    }
    case Kind::TimeStamp: return wrap(timeStampOf(field));
    case Kind::Json:
      if (field.form != FieldForm::Json) return rowError(WireErrorKind::TypeMismatch, "a JsonValue field without 40");
      return completeField(FieldValue(JsonText{std::string(field.payload.begin(), field.payload.end())}));
    case Kind::Callback:
      if (field.form != FieldForm::Callback) return rowError(WireErrorKind::TypeMismatch, "a Callback field without 02");
      return completeField(FieldValue(CallbackPlaceholder{}));
    case Kind::Unsupported: break;
  }
  return rowError(WireErrorKind::TypeMismatch, typeText(type) + " cannot be read from a row");
}

// Reads exactly types.size() fields in order. A row that is too short fails in next(), and one
// with bytes left after the last field fails below; each error names the zero-based field index.
Expected<std::vector<DecodedField>> decodeRow(std::span<const std::uint8_t> row, std::span<const DbxType> types) {
  RowReader reader(row);
  std::vector<DecodedField> fields;
  fields.reserve(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    auto raw = reader.next();
    if (!raw) {
      return rowError(raw.error().kind, "field " + std::to_string(i) + ": " + raw.error().detail);
    }
    auto field = decodeField(*raw, types[i]);
    if (!field) return rowError(field.error().kind, "field " + std::to_string(i) + ": " + field.error().detail);
    fields.push_back(std::move(*field));
  }
  if (!reader.atEnd()) {
    return rowError(WireErrorKind::MalformedRow, std::to_string(row.size() - reader.offset()) +
                                                     " bytes after the last of " + std::to_string(types.size()) +
                                                     " fields");
  }
  return fields;
}

// ---- Writing -----------------------------------------------------------------------------------------------

void RowWriter::writeNull() {
  // Each write method counts one field, and fields_ is the ordinal that a held-back value records.
  row_.push_back(kNull);
  ++fields_;
}

void RowWriter::writeIntegerField(std::int64_t value) {
  appendIntegerField(row_, value);
  ++fields_;
}

void RowWriter::writeInteger(std::int64_t value) { writeIntegerField(value); }

void RowWriter::writeBoolean(bool value) {
  row_.push_back(value ? kTiny | kFlag : kTiny);
  ++fields_;
}

void RowWriter::writeDouble(double value) {
  appendFloatField(row_, std::bit_cast<std::uint64_t>(value), 8);
  ++fields_;
}

void RowWriter::writeSingle(float value) {
  appendFloatField(row_, std::bit_cast<std::uint32_t>(value), 4);
  ++fields_;
}

// Picks the smallest form that fits: tiny (when allowed) up to 31 bytes, then a big field up to
// the limit. Otherwise it writes a flagged big field holding the first `limit` bytes and keeps the
// whole encoding in heldBack_.
void RowWriter::writeSplittable(Bytes encoded, bool tinyWhenShort) {
  // The limit is computed from the row's size before this field's header is appended.
  const std::size_t limit = inlineLimit(rowBudget_, row_.size());
  if (tinyWhenShort && encoded.size() <= kMaxTinyLength) {
    row_.push_back(static_cast<std::uint8_t>(kTiny | encoded.size()));
    row_.insert(row_.end(), encoded.begin(), encoded.end());
  } else if (encoded.size() <= limit) {
    row_.push_back(kBig);
    appendBigEndian(row_, encoded.size(), 2);
    row_.insert(row_.end(), encoded.begin(), encoded.end());
  } else {
    row_.push_back(kBig | kFlag);
    appendBigEndian(row_, limit, 2);
    row_.insert(row_.end(), encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(limit));
    // fields_ has not been incremented yet, so the ordinal is this field's zero-based position in
    // the row.
    heldBack_.push_back(HeldBackValue{fields_, OutgoingBlob(std::move(encoded), limit)});
  }
  ++fields_;
}

void RowWriter::writeString(std::u16string_view text) { writeSplittable(encodeRowString(text), true); }

void RowWriter::writeDecimal(std::u16string_view text) { writeString(text); }

void RowWriter::writeBytes(std::span<const std::uint8_t> bytes) { writeBytes(Bytes(bytes.begin(), bytes.end())); }

void RowWriter::writeBytes(Bytes&& bytes) {
  // Streams use the tiny form only when empty (20). Any other stream takes the big form, even a
  // short one.
  if (bytes.empty()) {
    row_.push_back(kTiny);
    ++fields_;
    return;
  }
  writeSplittable(std::move(bytes), false);
}

// Packs the date as year*512 + month*32 + day, so 2024-03-15 gives 1036399. decodeField splits
// this back with shifts, so the round trip holds only for months up to 15 and days up to 31.
void RowWriter::writeDate(DbxDate date) {
  writeIntegerField(static_cast<std::int64_t>(date.year) * 512 + static_cast<std::int64_t>(date.month) * 32 +
                    static_cast<std::int64_t>(date.day));
}

void RowWriter::writeTime(TimeOfDay time) { writeIntegerField(time.milliseconds); }

// Splits the stamp into whole seconds, rounded down, plus a 0-999 ms remainder; for example, -1 ms
// gives -1000 and 999. The check comes first because below the earliest stamp, floorDiv(...) *
// 1000 would overflow int64.
void RowWriter::writeTimeStamp(DbxTimeStamp stamp) {
  if (stamp.milliseconds < kEarliestTimeStamp) {
    throw std::invalid_argument("RowWriter: a time stamp before the earliest a row can carry");
  }
  const std::int64_t wholeSeconds = floorDiv(stamp.milliseconds, 1000) * 1000;
  const std::int64_t fraction = stamp.milliseconds - wholeSeconds;
  Bytes inner;
  appendIntegerField(inner, wholeSeconds);
  // The fraction goes out as nanoseconds, at most 999,000,000, which fits in 4 bytes. With no
  // fraction, the inner part is just the integer field.
  if (fraction != 0) appendBigEndian(inner, static_cast<std::uint64_t>(fraction) * 1'000'000, 4);
  // The inner bytes number at most 9 + 4 = 13, well within a tiny length.
  row_.push_back(static_cast<std::uint8_t>(kTiny | inner.size()));
  row_.insert(row_.end(), inner.begin(), inner.end());
  ++fields_;
}

void RowWriter::writeJson(std::string_view jsonText) {
  row_.push_back(kJson);
  appendBigEndian(row_, jsonText.size(), 4);
  row_.insert(row_.end(), jsonText.begin(), jsonText.end());
  ++fields_;
}

void RowWriter::writeCallback() {
  row_.push_back(kCallback);
  ++fields_;
}

// NULL is written for any type before the kind is checked. Otherwise, the variant must hold the
// alternative that the kind expects.
void RowWriter::write(DbxType type, const FieldValue& value) {
  if (std::holds_alternative<NullValue>(value)) {
    writeNull();
    return;
  }
  // Throws when get_if finds a different alternative, e.g. a std::int64_t given for a Double.
  auto require = [&](auto* p) {
    if (!p) throw std::invalid_argument("RowWriter: the value does not suit " + typeText(type));
    return p;
  };
  switch (kindOf(type)) {
    case Kind::Integer: writeInteger(*require(std::get_if<std::int64_t>(&value))); return;
    case Kind::Boolean: writeBoolean(*require(std::get_if<bool>(&value))); return;
    case Kind::Float64: writeDouble(*require(std::get_if<double>(&value))); return;
    // Single values are held as double and narrowed to float here.
    case Kind::Float32: writeSingle(static_cast<float>(*require(std::get_if<double>(&value)))); return;
    case Kind::String: writeString(*require(std::get_if<std::u16string>(&value))); return;
    case Kind::Decimal: writeDecimal(*require(std::get_if<std::u16string>(&value))); return;
    case Kind::Stream: writeBytes(*require(std::get_if<Bytes>(&value))); return;
    case Kind::Date: writeDate(*require(std::get_if<DbxDate>(&value))); return;
    case Kind::Time: writeTime(*require(std::get_if<TimeOfDay>(&value))); return;
    case Kind::TimeStamp: writeTimeStamp(*require(std::get_if<DbxTimeStamp>(&value))); return;
    case Kind::Json: writeJson(require(std::get_if<JsonText>(&value))->text); return;
    case Kind::Callback: require(std::get_if<CallbackPlaceholder>(&value)); writeCallback(); return;
    case Kind::Unsupported: break;
  }
  throw std::invalid_argument("RowWriter: " + typeText(type) + " cannot be written to a row");
}

// Only a stream holding Bytes is moved. Everything else, including NULL or a mismatched value,
// goes through the copying overload and its checks.
void RowWriter::write(DbxType type, FieldValue&& value) {
  if (kindOf(type) == Kind::Stream) {
    if (auto* bytes = std::get_if<Bytes>(&value)) {
      writeBytes(std::move(*bytes));
      return;
    }
  }
  write(type, std::as_const(value));
}

}  // namespace brevant::datasnap
