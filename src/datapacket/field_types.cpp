/*
 * Turns a FieldDef into the FieldDescriptor that a data packet column carries. describeField sets
 * the attribute bits, picks a type word by field type, then appends the optional properties in a
 * fixed order. String-like and BCD types are sized inline, blob types are picked out by isBlob and
 * fixed-size types by fixedColumn, and any other type throws DataPacketError. subtypeFor supplies
 * the SUBTYPE text from the type and, for String and WideString, from the fixedChar flag.
 */
#include "datapacket/field_types.h"

#include "datapacket/data_packet_error.h"

namespace brevant::datapacket {
namespace {

// A name of this length or longer is cut to kDescriptorNameLimit - 1 bytes in the descriptor, and
// its full text is added as a FIELDNAME property.
constexpr std::size_t kDescriptorNameLimit = 32;  // the descriptor keeps 31 bytes and a terminator

// Every type listed here becomes a varying BYTES column with a 4-byte length, which is the shape
// TypeWord::blob() recognises.
bool isBlob(FieldType t) {
  switch (t) {
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::FmtMemo:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
    case FieldType::OraBlob:
    case FieldType::OraClob:
    case FieldType::WideMemo:
      return true;
    default:
      return false;
  }
}

// Returns the SUBTYPE text, or nullptr when the column gets no SUBTYPE property. String and
// WideString get FixedChar only when def.fixedChar is set, not from their type alone.
const char* subtypeFor(const FieldDef& def) {
  switch (def.type) {
    case FieldType::Currency:
      return "Money";
    case FieldType::AutoInc:
      return "Autoinc";
    case FieldType::VarBytes:
    case FieldType::Blob:
      return "Binary";
    case FieldType::Memo:
      return "Text";
    case FieldType::WideMemo:
      return "WideText";
    case FieldType::FmtMemo:
      return "Formatted";
    case FieldType::ParadoxOle:
      return "Ole";
    case FieldType::Graphic:
      return "Graphics";
    case FieldType::DBaseOle:
      return "dBASEOle";
    case FieldType::TypedBinary:
      return "TypedBinary";
    case FieldType::String:
    case FieldType::WideString:
      return def.fixedChar ? "FixedChar" : nullptr;
    case FieldType::Guid:
      return "Guid";
    case FieldType::OraClob:
      return "HMemo";
    case FieldType::OraBlob:
      return "HBinary";
    default:
      return nullptr;
  }
}

// Fixed-size columns: type code and the field's data size.
bool fixedColumn(const FieldDef& def, TypeCode& code, std::uint32_t& size) {
  // Sets code and size and returns true for types with a fixed data size, and returns false for
  // the rest so that describeField can throw. Word maps to signed INT 2 and Boolean to BOOL 2.
  // Currency shares the 8-byte Float code with Float and is told apart only by SUBTYPE Money.
  switch (def.type) {
    case FieldType::Smallint:
    case FieldType::Word:
      code = TypeCode::Int, size = 2;
      return true;
    case FieldType::Integer:
    case FieldType::AutoInc:
      code = TypeCode::Int, size = 4;
      return true;
    case FieldType::Largeint:
      code = TypeCode::Int, size = 8;
      return true;
    case FieldType::Shortint:
      code = TypeCode::Int, size = 1;
      return true;
    case FieldType::LongWord:
      code = TypeCode::UInt, size = 4;
      return true;
    case FieldType::Byte:
      code = TypeCode::UInt, size = 1;
      return true;
    case FieldType::Boolean:
      code = TypeCode::Bool, size = 2;
      return true;
    case FieldType::Float:
    case FieldType::Currency:
      code = TypeCode::Float, size = 8;
      return true;
    case FieldType::Single:
      code = TypeCode::Single, size = 4;
      return true;
    case FieldType::Date:
      code = TypeCode::Date, size = 4;
      return true;
    case FieldType::Time:
      code = TypeCode::Time, size = 4;
      return true;
    case FieldType::DateTime:
      code = TypeCode::Timestamp, size = 8;
      return true;
    case FieldType::TimeStamp:
      code = TypeCode::SqlTimestamp, size = 16;
      return true;
    case FieldType::FixedBytes:
      // The size must fit the 16-bit size field of the type word (kSizeMask), so only 1..0xFFFF
      // bytes are allowed; zero, negative or larger sizes throw.
      if (def.size <= 0 || def.size > 0xFFFF)
        throw DataPacketError("field '" + def.name + "': bad size for fixed bytes");
      code = TypeCode::Bytes, size = static_cast<std::uint32_t>(def.size);
      return true;
    default:
      return false;
  }
}

}  // namespace

FieldDescriptor describeField(const FieldDef& def) {
  FieldDescriptor f;
  // For example, a 40-byte name keeps only its first 31 bytes here.
  f.name = def.name.size() >= kDescriptorNameLimit ? def.name.substr(0, kDescriptorNameLimit - 1) : def.name;
  if (def.readOnly) f.attributes |= field_attributes::kReadOnly;
  // Required is never set on AutoInc columns, even when def.required is true.
  if (def.required && def.type != FieldType::AutoInc) f.attributes |= field_attributes::kRequired;
  if ((def.providerFlags & provider_flags::kHidden) != 0) {
    // A hidden provider flag also makes the column read-only.
    f.attributes |= field_attributes::kHidden | field_attributes::kReadOnly;
  }

  std::int32_t width = 0;
  TypeCode code = TypeCode::Unknown;
  std::uint32_t size = 0;
  switch (def.type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Guid:
    case FieldType::VarBytes:
    case FieldType::WideString:
    case FieldType::FixedWideChar: {
      // Wide types count two bytes per character. The product is taken in 64 bits so that a large
      // def.size cannot overflow before the range check.
      const bool wide = def.type == FieldType::WideString || def.type == FieldType::FixedWideChar;
      const std::int64_t bytes = std::int64_t{def.size} * (wide ? 2 : 1);
      if (bytes <= 0 || bytes > 0xFFFF) throw DataPacketError("field '" + def.name + "': bad size for a string");
      code = wide ? TypeCode::Unicode : def.type == FieldType::VarBytes ? TypeCode::Bytes : TypeCode::ZString;
      // For these varying types, the type word's size is the width of the length prefix: 1 byte
      // below 255 bytes, else 2. For example, a WideString of 100 characters is 200 bytes with a
      // 1-byte prefix, while 200 characters is 400 bytes with a 2-byte prefix.
      f.type = makeTypeWord(code, bytes < 255 ? 1 : 2, type_bits::kVarying);
      width = static_cast<std::int32_t>(bytes);
      break;
    }
    case FieldType::Bcd:
    case FieldType::FmtBcd: {
      if (def.precision < 0 || def.precision > 32 || def.scale < 0 || def.scale > 32) {
        throw DataPacketError("field '" + def.name + "': bad precision or scale");
      }
      // Precision 0 means 32 digits. The type size is half the digits rounded up to an even
      // number, plus 2: precision 10 gives half 5, rounded to 6, size 8; precision 32 gives 16 and
      // size 18.
      width = def.precision == 0 ? 32 : def.precision;
      std::int32_t half = width / 2;
      half += half & 1;
      f.type = makeTypeWord(def.type == FieldType::Bcd ? TypeCode::Bcd : TypeCode::FmtBcd,
                            static_cast<std::uint32_t>(half + 2));
      break;
    }
    default:
      if (isBlob(def.type)) {
        // Blobs keep def.size as WIDTH; a size of 0 writes no WIDTH property.
        f.type = makeTypeWord(TypeCode::Bytes, 4, type_bits::kVarying);
        width = def.size;
      } else if (fixedColumn(def, code, size)) {
        f.type = makeTypeWord(code, size);
      } else {
        throw DataPacketError("field '" + def.name + "': field type " + std::to_string(static_cast<int>(def.type)) +
                              " cannot be sent in a data packet");
      }
      break;
  }

  // Properties are appended in the order FIELDNAME, PROVFLAGS, ORIGIN, WIDTH, DECIMALS, SUBTYPE.
  // The first three carry the round-trip bit.
  if (def.name.size() >= kDescriptorNameLimit) f.properties.push_back(Property::text("FIELDNAME", def.name, true));
  // PROVFLAGS is written only when the flags differ from kInUpdate | kInWhere. All the defined
  // flag bits fit in the signed byte.
  if (def.providerFlags != provider_flags::kDefault) {
    f.properties.push_back(Property::int8("PROVFLAGS", static_cast<std::int8_t>(def.providerFlags), true));
  }
  if (!def.origin.empty()) f.properties.push_back(Property::text("ORIGIN", def.origin, true));
  // Fixed-size columns that are not blobs leave width at 0, so they get no WIDTH property.
  if (width > 0) f.properties.push_back(Property::int32("WIDTH", width));
  // DECIMALS appears only for a BCD column with a nonzero scale.
  if ((def.type == FieldType::Bcd || def.type == FieldType::FmtBcd) && def.scale != 0) {
    f.properties.push_back(Property::int32("DECIMALS", def.scale));
  }
  if (const char* subtype = subtypeFor(def)) f.properties.push_back(Property::text("SUBTYPE", subtype));
  return f;
}

}  // namespace brevant::datapacket
