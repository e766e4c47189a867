/*
 * Translates between Firebird values and data-packet cells. packetCell reads a database value
 * according to the field's declared type and accepts several value alternatives per type through
 * the integerOf, realOf, momentOf and bytesOf helpers; when none fits it throws logic_error.
 * statementValue goes the other way, choosing a Firebird value from the packet column's value
 * kind. cellForColumn builds a FieldDef from a packet column descriptor so packetCell can serve it
 * too. Dates in the two forms differ only in their day zero, which dayOffset bridges.
 */
#include "providers/packet_values.h"

#include <stdexcept>

#include "datapacket/column_kind.h"
#include "settings/text_encoding.h"

namespace brevant::providers {
namespace {

using datapacket::Cell;
using datapacket::FieldType;
namespace dp = datapacket;

std::int32_t dayOffset() {
  // Computed once. packetDate adds it and databaseDate subtracts it, so Firebird day 0 becomes
  // packet day `offset` and converting back returns day 0.
  static const std::int32_t offset = dp::dateFromCivil({1858, 11, 17}).day;  // Firebird's day 0
  return offset;
}

[[noreturn]] void mismatch(const dp::FieldDef& field) {
  throw std::logic_error("field '" + field.name + "' cannot take the column's value");
}

std::optional<std::int64_t> integerOf(const firebird::Value& value) {
  if (const auto* v = std::get_if<std::int16_t>(&value)) return *v;
  if (const auto* v = std::get_if<std::int32_t>(&value)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&value)) return *v;
  // A boolean counts as 1 or 0, so a boolean column can fill a numeric field.
  if (const auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  return std::nullopt;
}

std::optional<double> realOf(const firebird::Value& value) {
  if (const auto* v = std::get_if<double>(&value)) return *v;
  if (const auto* v = std::get_if<float>(&value)) return static_cast<double>(*v);
  // Any integer width is accepted and widened to double.
  if (const auto n = integerOf(value)) return static_cast<double>(*n);
  return std::nullopt;
}

// The moment a date, time or timestamp value stands for; a time alone falls on 30 December 1899.
std::optional<firebird::TimeStamp> momentOf(const firebird::Value& value) {
  if (const auto* v = std::get_if<firebird::TimeStamp>(&value)) return *v;
  if (const auto* v = std::get_if<firebird::Date>(&value)) return firebird::TimeStamp{*v, {}};
  // Same rule as parsed text: a time alone falls on Delphi day 0.
  if (const auto* v = std::get_if<firebird::Time>(&value)) return firebird::TimeStamp{firebird::Date::fromDelphiDays(0), *v};
  return std::nullopt;
}

// The pointer points into `value` and is valid only while that value lives.
const std::string* bytesOf(const firebird::Value& value) {
  if (const auto* v = std::get_if<std::string>(&value)) return v;
  if (const auto* v = std::get_if<firebird::Blob>(&value)) return &v->bytes;
  return nullptr;
}

// Ten-thousandths divided by ten, truncated: 12,345 becomes 1,234 ms.
std::int32_t milliseconds(firebird::Time time) { return static_cast<std::int32_t>(time.fractions / 10); }

dp::SqlTimeStamp sqlTimeStamp(const firebird::TimeStamp& stamp) {
  const firebird::CivilDate civil = stamp.date.civil();
  return dp::SqlTimeStamp{static_cast<std::int16_t>(civil.year),
                          static_cast<std::uint16_t>(civil.month),
                          static_cast<std::uint16_t>(civil.day),
                          static_cast<std::uint16_t>(stamp.time.hours()),
                          static_cast<std::uint16_t>(stamp.time.minutes()),
                          static_cast<std::uint16_t>(stamp.time.seconds()),
                          stamp.time.subSecond() / 10};
}

std::u16string utf16Cut(const std::string& utf8, std::int32_t size) {
  std::u16string text = settings::utf8ToUtf16(utf8);
  if (size > 0 && text.size() > static_cast<std::size_t>(size)) text.resize(static_cast<std::size_t>(size));
  return text;
}

dp::Bytes blobBytes(const std::string& bytes) { return dp::Bytes(bytes.begin(), bytes.end()); }

dp::Bytes utf16leBytes(const std::string& utf8) {
  dp::Bytes out;
  for (const char16_t unit : settings::utf8ToUtf16(utf8)) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    // Low byte first: 'A' becomes 0x41, 0x00.
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

}  // namespace

dp::Date packetDate(firebird::Date date) { return dp::Date{date.days + dayOffset()}; }
firebird::Date databaseDate(dp::Date date) { return firebird::Date{date.day - dayOffset()}; }

Cell packetCell(const firebird::Value& value, const dp::FieldDef& field) {
  // A NULL value gives a null cell whatever the field type.
  if (firebird::isNull(value)) return Cell::null();
  switch (field.type) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::Largeint:
    case FieldType::Shortint:
      if (const auto n = integerOf(value)) return Cell::of(*n);
      // mismatch never returns, so no case falls through into the next one.
      mismatch(field);
    case FieldType::LongWord:
    case FieldType::Byte:
      if (const auto n = integerOf(value)) return Cell::of(static_cast<std::uint64_t>(*n));
      mismatch(field);
    case FieldType::Boolean:
      if (const auto* b = std::get_if<bool>(&value)) return Cell::of(*b);
      // Any non-zero integer reads as true.
      if (const auto n = integerOf(value)) return Cell::of(*n != 0);
      mismatch(field);
    case FieldType::Float:
    case FieldType::Currency:
      if (const auto x = realOf(value)) return Cell::of(*x);
      mismatch(field);
    case FieldType::Single:
      if (const auto x = realOf(value)) return Cell::of(static_cast<float>(*x));
      mismatch(field);
    case FieldType::Bcd:
    case FieldType::FmtBcd:
      // A decimal crosses over as its text, so its digits and scale are carried exactly.
      if (const auto* bcd = std::get_if<firebird::Bcd>(&value)) return Cell::of(dp::Bcd::parse(bcd->toString()));
      // An integer becomes a decimal with scale 0.
      if (const auto n = integerOf(value)) return Cell::of(dp::Bcd::fromScaled(*n, 0));
      mismatch(field);
    case FieldType::Date:
      // A Date field keeps only the day of a timestamp; the time of day is dropped.
      if (const auto moment = momentOf(value)) return Cell::of(packetDate(moment->date));
      mismatch(field);
    case FieldType::Time:
      if (const auto moment = momentOf(value)) return Cell::of(dp::Time{milliseconds(moment->time)});
      mismatch(field);
    case FieldType::DateTime:
      if (const auto moment = momentOf(value)) {
        return Cell::of(dp::makeDateTime(packetDate(moment->date), dp::Time{milliseconds(moment->time)}));
      }
      mismatch(field);
    case FieldType::TimeStamp:
      if (const auto moment = momentOf(value)) return Cell::of(sqlTimeStamp(*moment));
      mismatch(field);
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Guid:
      if (const std::string* bytes = bytesOf(value)) {
        // Cut to the field's size in bytes, so a 5-byte field receives "abcde" from "abcdefg"; a
        // size of 0 or less means no cut.
        if (field.size > 0 && bytes->size() > static_cast<std::size_t>(field.size)) {
          return Cell::of(bytes->substr(0, static_cast<std::size_t>(field.size)));
        }
        return Cell::of(*bytes);
      }
      mismatch(field);
    case FieldType::WideString:
    case FieldType::FixedWideChar:
      if (const std::string* bytes = bytesOf(value)) return Cell::of(utf16Cut(*bytes, field.size));
      mismatch(field);
    case FieldType::WideMemo:
      if (const std::string* bytes = bytesOf(value)) {
        // Empty text gives a null cell rather than an empty memo; the blob types below do the
        // same.
        return bytes->empty() ? Cell::null() : Cell::of(utf16leBytes(*bytes));
      }
      mismatch(field);
    default:
      // Blob, Memo and every other type not named above are taken as raw bytes.
      if (const std::string* bytes = bytesOf(value)) {
        return bytes->empty() ? Cell::null() : Cell::of(blobBytes(*bytes));
      }
      mismatch(field);
  }
}

firebird::Value statementValue(const Cell& cell, const dp::FieldDescriptor& column) {
  // A cell without a value writes NULL.
  if (!cell.hasValue()) return firebird::Null{};
  const dp::TypeWord type = column.typeWord();
  const dp::ValueKind kind = dp::valueKindOf(type, column.name);
  const dp::Value& v = cell.value;
  switch (kind) {
    case dp::ValueKind::Int: {
      const std::int64_t n = std::get<std::int64_t>(v);
      // The type word's byte size picks the width: up to 2 bytes gives int16, up to 4 gives int32,
      // and anything larger gives int64.
      if (type.size() <= 2) return static_cast<std::int16_t>(n);
      if (type.size() <= 4) return static_cast<std::int32_t>(n);
      return n;
    }
    case dp::ValueKind::UInt: return static_cast<std::int64_t>(std::get<std::uint64_t>(v));
    case dp::ValueKind::Bool: return std::get<bool>(v);
    case dp::ValueKind::Double: return std::get<double>(v);
    case dp::ValueKind::Single: return std::get<float>(v);
    case dp::ValueKind::Bcd: {
      const auto bcd = firebird::Bcd::parse(std::get<dp::Bcd>(v).toString());
      if (!bcd) throw std::invalid_argument("field '" + column.name + "': not a decimal value");
      return *bcd;
    }
    case dp::ValueKind::Date: return databaseDate(std::get<dp::Date>(v));
    case dp::ValueKind::Time:
      // Packet milliseconds times ten give Firebird's ten-thousandths.
      return firebird::Time{static_cast<std::uint32_t>(std::get<dp::Time>(v).milliseconds) * 10};
    case dp::ValueKind::DateTime: {
      const dp::DateAndTime parts = dp::splitDateTime(std::get<dp::DateTime>(v));
      return firebird::TimeStamp{databaseDate(parts.date),
                                 firebird::Time{static_cast<std::uint32_t>(parts.time.milliseconds) * 10}};
    }
    case dp::ValueKind::SqlTimeStamp:
    case dp::ValueKind::SqlTimeStampOffset: {
      const dp::SqlTimeStamp& ts = kind == dp::ValueKind::SqlTimeStamp
                                       ? std::get<dp::SqlTimeStamp>(v)
                                       : std::get<dp::SqlTimeStampOffset>(v).timeStamp;
      const auto date = firebird::Date::fromCivil(ts.year, ts.month, ts.day);
      const auto time = firebird::Time::fromParts(ts.hour, ts.minute, ts.second, ts.fraction * 10);
      // Both parts are validated, and an impossible day or time raises invalid_argument.
      if (!date || !time) throw std::invalid_argument("field '" + column.name + "': not a valid timestamp");
      return firebird::TimeStamp{*date, *time};
    }
    case dp::ValueKind::AnsiString: return std::get<std::string>(v);
    case dp::ValueKind::WideString: return settings::utf16ToUtf8(std::get<std::u16string>(v));
    case dp::ValueKind::Binary: {
      const auto* bytes = std::get_if<dp::Bytes>(&v);
      if (!bytes) return firebird::Null{};  // a BLOB the client never fetched
      // A WideText BLOB arrives as UTF-16LE and is stored as UTF-8 text.
      if (column.subtype() == "WideText") return firebird::Blob{settings::utf16leBytesToUtf8(*bytes)};
      return firebird::Blob{std::string(bytes->begin(), bytes->end())};
    }
    default: throw std::invalid_argument("field '" + column.name + "': its values cannot be written");
  }
}


datapacket::Cell cellForColumn(const firebird::Value& value, const datapacket::FieldDescriptor& column) {
  namespace dp = datapacket;
  const dp::TypeWord type = column.typeWord();
  dp::FieldDef def;
  def.name = column.name;
  switch (dp::valueKindOf(type, column.name)) {
    // Every integer kind is read as Largeint, so packetCell accepts any integer width for it.
    case dp::ValueKind::Int: def.type = FieldType::Largeint; break;
    case dp::ValueKind::UInt: def.type = FieldType::LongWord; break;
    case dp::ValueKind::Bool: def.type = FieldType::Boolean; break;
    case dp::ValueKind::Double: def.type = FieldType::Float; break;
    case dp::ValueKind::Single: def.type = FieldType::Single; break;
    case dp::ValueKind::Bcd: def.type = FieldType::FmtBcd; break;
    case dp::ValueKind::Date: def.type = FieldType::Date; break;
    case dp::ValueKind::Time: def.type = FieldType::Time; break;
    case dp::ValueKind::DateTime: def.type = FieldType::DateTime; break;
    case dp::ValueKind::SqlTimeStamp: def.type = FieldType::TimeStamp; break;
    case dp::ValueKind::AnsiString:
      def.type = FieldType::String;
      def.size = static_cast<std::int32_t>(column.width().value_or(0));
      break;
    case dp::ValueKind::WideString:
      def.type = FieldType::WideString;
      // The width is in bytes and UTF-16 uses two per character, so a width of 40 gives size 20.
      def.size = static_cast<std::int32_t>(column.width().value_or(0) / 2);
      break;
    case dp::ValueKind::Binary:
      def.type = column.subtype() == "WideText" ? FieldType::WideMemo : FieldType::Blob;
      // A binary column that is not a BLOB bypasses packetCell: only a string value is copied as
      // raw bytes, and anything else gives a null cell.
      if (!type.blob()) {
        const std::string* bytes = std::get_if<std::string>(&value);
        if (!bytes) return Cell::null();
        return Cell::of(dp::Bytes(bytes->begin(), bytes->end()));
      }
      break;
    // Kinds that have no field type here give a cell marked as not changed.
    default: return Cell::notChanged();
  }
  return packetCell(value, def);
}

}  // namespace brevant::providers
