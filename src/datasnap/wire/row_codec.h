#pragma once
// The binary rows inside "data" arrays: one field per parameter (or per column), one after another, with
// big-endian integers throughout.
//
// Field headers, tested in this order (string headers 0x30-0x3F carry both the 0x20 and the 0x10 bit):
//   h & 0x80  NULL (C0)                      h & 0x10  big: 2-byte length, payload; 0x40 = more follows
//   h & 0x20  tiny: length h & 0x1F, payload  h == 0x40 JSON text with a 4-byte length
//             (0x40 = sign / more follows)    h & 0x08  blob header: 4-byte total, no inline data (0x08),
//   h == 0x02 callback placeholder                      or a blob reference (0x0C)
//                                             h == 0x00 old NUL-terminated string
// How a DBX type uses them:
//   integers (all widths), table handles: 0x60|n for >= 0, 0x20|n for < 0, then the magnitude in n bytes;
//   Boolean: 60 true, 20 false;  Double/Single: the IEEE bytes without trailing zero bytes, 0x20|n when
//   the sign bit is set;  strings, BCD, currency: one byte per character up to U+00FE, then at the first
//   character from U+00FF on a marker FF and the rest as UTF-16BE;  streams and variants: 20 when empty,
//   else always the big form;  Date: (year << 9) | (month << 5) | day as an integer;  Time: milliseconds
//   since midnight as an integer;  TimeStamp/DateTime: a tiny field holding an integer field of
//   milliseconds since 1970-01-01 local time (whole seconds) and, when there is a fraction, its nanoseconds
//   in 4 bytes;  JsonValue: 40 + length + text;  Callback: 02.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datasnap/wire/blob_transfer.h"
#include "datasnap/wire/dbx_types.h"
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

using Bytes = std::vector<std::uint8_t>;

// ---- Values ------------------------------------------------------------------------------------------------

struct NullValue {
  friend bool operator==(NullValue, NullValue) = default;
};
struct CallbackPlaceholder {
  friend bool operator==(CallbackPlaceholder, CallbackPlaceholder) = default;
};
struct DbxDate {
  std::int32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  friend bool operator==(const DbxDate&, const DbxDate&) = default;
};
struct TimeOfDay {
  std::int64_t milliseconds = 0;  // since midnight
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};
struct DbxTimeStamp {
  std::int64_t milliseconds = 0;  // since 1970-01-01 00:00, local time
  friend bool operator==(const DbxTimeStamp&, const DbxTimeStamp&) = default;
};
struct JsonText {
  std::string text;  // JSON, ASCII with \u escapes as the peers write it (read as UTF-8)
  friend bool operator==(const JsonText&, const JsonText&) = default;
};

// A field's value, given its DBX type:
//   NullValue ............ any type
//   bool ................. Boolean
//   std::int64_t ......... Int8..Int64, UInt8..UInt64 (up to INT64_MAX), Table (the reader handle)
//   double ............... Double, Single
//   std::u16string ....... AnsiString, WideString, CharArray; Bcd and Currency as decimal text ("12.50")
//   Bytes ................ BinaryBlob, Variant (an OleVariant stream, see ole_variant.h), Blob, FixedBytes, VarBytes
//   DbxDate, TimeOfDay, DbxTimeStamp ... Date, Time, TimeStamp and DateTime
//   JsonText ............. JsonValue
//   CallbackPlaceholder .. Callback
using FieldValue = std::variant<NullValue, bool, std::int64_t, double, std::u16string, Bytes, DbxDate, TimeOfDay,
                                DbxTimeStamp, JsonText, CallbackPlaceholder>;

// ---- Reading -----------------------------------------------------------------------------------------------

enum class FieldForm { Null, Tiny, Callback, Big, Json, BlobLength, BlobReference, LegacyString };

// A field as it sits in the row, before its type gives it a meaning.
struct RawField {
  FieldForm form = FieldForm::Null;
  std::uint8_t header = 0;
  bool flag = false;  // bit 0x40 of tiny and big headers
  std::span<const std::uint8_t> payload;
  std::uint32_t announcedLength = 0;  // BlobLength: the size of the whole value
};

class RowReader {
 public:
  explicit RowReader(std::span<const std::uint8_t> row) : row_(row) {}
  bool atEnd() const { return position_ >= row_.size(); }
  std::size_t offset() const { return position_; }
  Expected<RawField> next();

 private:
  std::span<const std::uint8_t> row_;
  std::size_t position_ = 0;
};

// A field read with its type. A string or stream whose header has the "more" bit is not whole yet:
// `incomplete` is set and `firstPart` holds its encoded bytes so far; once the rest has been fetched
// (IncomingBlob), decodeWholeValue gives the value.
struct DecodedField {
  FieldValue value;
  bool incomplete = false;
  Bytes firstPart;
  std::optional<std::uint32_t> announcedLength;

  friend bool operator==(const DecodedField&, const DecodedField&) = default;
};

Expected<DecodedField> decodeField(const RawField& field, DbxType type);
// The value of a string, decimal or stream field from its whole encoded payload.
Expected<FieldValue> decodeWholeValue(DbxType type, std::span<const std::uint8_t> encoded);
// The same for bytes no longer needed: a stream value keeps their buffer.
Expected<FieldValue> decodeWholeValue(DbxType type, Bytes&& encoded);
// A whole row, one field per type; a row with fewer or more fields fails.
Expected<std::vector<DecodedField>> decodeRow(std::span<const std::uint8_t> row, std::span<const DbxType> types);

// The string encoding on its own (used inside rows and for more_blob pieces).
Bytes encodeRowString(std::u16string_view text);
Expected<std::u16string> decodeRowString(std::span<const std::uint8_t> encoded);

// ---- Writing -----------------------------------------------------------------------------------------------

// The rest of a value that did not fit inline, with the ordinal of its field in the row.
struct HeldBackValue {
  std::size_t ordinal = 0;
  OutgoingBlob rest;
};

class RowWriter {
 public:
  // rowBudget: how much of the row values may fill inline before they are split (kDefaultRowBudget for
  // the 32 KiB buffers of both peers).
  explicit RowWriter(std::size_t rowBudget = kDefaultRowBudget) : rowBudget_(rowBudget) {}

  void writeNull();
  void writeInteger(std::int64_t value);
  void writeBoolean(bool value);
  void writeDouble(double value);
  void writeSingle(float value);
  void writeString(std::u16string_view text);
  void writeDecimal(std::u16string_view text);
  void writeBytes(std::span<const std::uint8_t> bytes);
  void writeBytes(Bytes&& bytes);  // keeps the bytes' buffer for a part held back, instead of a copy
  void writeDate(DbxDate date);
  void writeTime(TimeOfDay time);
  void writeTimeStamp(DbxTimeStamp stamp);
  void writeJson(std::string_view jsonText);
  void writeCallback();

  // Writes a value in the form its type asks for. Throws std::invalid_argument when the value does not
  // suit the type (a program error, not a wire one).
  void write(DbxType type, const FieldValue& value);
  void write(DbxType type, FieldValue&& value);  // moves a stream's bytes instead of copying them

  std::size_t fieldCount() const { return fields_; }
  const Bytes& bytes() const { return row_; }
  Bytes takeBytes() { return std::move(row_); }
  std::vector<HeldBackValue>& heldBack() { return heldBack_; }

 private:
  void writeSplittable(Bytes encoded, bool tinyWhenShort);
  void writeIntegerField(std::int64_t value);

  std::size_t rowBudget_;
  Bytes row_;
  std::size_t fields_ = 0;
  std::vector<HeldBackValue> heldBack_;
};

}  // namespace brevant::datasnap
