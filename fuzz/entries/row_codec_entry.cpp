// The binary rows of "data" arrays: each field of the input read as every DBX type, and the whole input as
// a row of one type throughout.
#include <bit>
#include <cstring>

#include "datasnap/wire/row_codec.h"
#include "fuzz_entries.h"

namespace brevant::fuzz {
namespace {

using namespace brevant::datasnap;

constexpr DbxType kTypes[] = {
    DbxType::AnsiString, DbxType::WideString, DbxType::CharArray, DbxType::Bcd,       DbxType::Currency,
    DbxType::Int8,       DbxType::Int16,      DbxType::Int32,     DbxType::Int64,     DbxType::UInt8,
    DbxType::UInt16,     DbxType::UInt32,     DbxType::UInt64,    DbxType::Table,     DbxType::Boolean,
    DbxType::Double,     DbxType::Single,     DbxType::BinaryBlob, DbxType::Variant,  DbxType::Blob,
    DbxType::Date,       DbxType::Time,       DbxType::TimeStamp, DbxType::DateTime,  DbxType::JsonValue,
    DbxType::Callback,   DbxType::Unknown,    DbxType::Cursor,    DbxType::TimeStampOffset,
};

// Floating-point values compare by their bits, so that NaN reads back as itself.
bool sameValue(const FieldValue& a, const FieldValue& b) {
  const auto* x = std::get_if<double>(&a);
  const auto* y = std::get_if<double>(&b);
  if (x && y) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*y);
  return a == b;
}

// A value read whole, written again as the same type, reads back as itself.
void roundTrip(DbxType type, const FieldValue& value) {
  RowWriter writer;
  writer.write(type, value);
  if (!writer.heldBack().empty()) return;  // a value over the row's budget travels in pieces
  RowReader reader(writer.bytes());
  auto raw = reader.next();
  require(raw.ok() && reader.atEnd(), "a written field does not read as one field");
  auto back = decodeField(*raw, type);
  require(back.ok() && !back->incomplete && sameValue(back->value, value),
          "a field read whole does not read back the same once written");
}

}  // namespace

void rowCodec(Input input) {
  for (const DbxType type : kTypes) {
    RowReader reader(input);
    std::size_t fields = 0;
    bool wellFormed = true;
    while (!reader.atEnd()) {
      const std::size_t before = reader.offset();
      auto raw = reader.next();
      if (!raw) {
        require(raw.error().recovery == Recovery::SkipMessage, "a bad row closes the stream");
        wellFormed = false;
        break;
      }
      require(reader.offset() > before && reader.offset() <= input.size(), "a field that does not move forward");
      ++fields;
      auto field = decodeField(*raw, type);
      if (!field) continue;
      if (field->incomplete) {
        require(std::holds_alternative<NullValue>(field->value), "an incomplete field with a value");
        continue;
      }
      roundTrip(type, field->value);
    }
    // The same bytes as a whole row of `fields` fields of this type.
    if (wellFormed && fields > 0 && fields <= 64) {
      const std::vector<DbxType> types(fields, type);
      (void)decodeRow(input, types);
      const std::vector<DbxType> oneShort(fields - 1, type);
      require(!decodeRow(input, oneShort).ok(), "a row with a field too many reads");
    }
  }
  // The whole input as the payload of a string field.
  if (auto text = decodeRowString(input)) {
    auto back = decodeRowString(encodeRowString(*text));
    require(back.ok() && *back == *text, "a row string does not read back the same once written");
  }
}

}  // namespace brevant::fuzz
