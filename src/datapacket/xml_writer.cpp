/*
 * Serializes a DataPacket into XML text in a single pass, appending to one string buffer.
 * writeXmlPacket creates a short-lived XmlWriter. Its write() emits the prolog, then METADATA when
 * the packet includes it (FIELDS, recursing into nested-table children, then PARAMS), then
 * ROWDATA, recursing into nested rows. Properties whose names are in a fixed list become XML
 * attributes and the rest become PARAM child elements. Value text comes from the xml_text helpers,
 * and ANSI text is converted to UTF-8 only under the UTF-8 option. A mismatched row, an unmapped
 * field type or a value without an XML form throws DataPacketError.
 */
#include "datapacket/xml_writer.h"

#include <array>

#include "datapacket/column_kind.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/xml_text.h"
#include "settings/ascii_case.h"

namespace brevant::datapacket {
namespace {

// Properties that travel as attributes of FIELD or PARAMS; the others become PARAM elements.
constexpr std::array<std::string_view, 21> kAttributeProperties = {
    "UNIQUE_KEY",   "DEFAULT_ORDER", "CHANGE_LOG", "SERVER_COL",   "DATASET_DELTA", "READONLY", "SUBTYPE",
    "DECIMALS",     "WIDTH",         "LCID",       "AUTOINCVALUE", "TABLENAME",     "TYPENAME", "UPDATEMODE",
    "MD_SEMANTICS", "CALCULATED",    "DELTA",      "PRIMARY_KEY",  "MINVALUE",      "MAXVALUE", "DEFVALUE"};

// The comparison ignores ASCII case and runs linearly over the 21 names.
bool isAttributeProperty(std::string_view name) {
  for (const std::string_view known : kAttributeProperties) {
    if (settings::equalsIgnoringAsciiCase(known, name)) return true;
  }
  return false;
}

// Integer arrays are named by their element code, and strings get an empty name, which leaves out
// the Type attribute. For any other type the round-trip bit is cleared before the lookup, because
// that flag goes out separately as Roundtrip="True".
std::string propertyTypeName(TypeWord t) {
  if (t.array()) return t.code() == TypeCode::Int ? "IntArray" : "UIntArray";
  if (t.code() == TypeCode::ZString) return "";
  return xmlFieldType(TypeWord{t.raw & ~type_bits::kRoundTrip});
}

class XmlWriter {
 public:
  explicit XmlWriter(const XmlWriteOptions& options) : options_(options) {}

  // out_ is reset at the start and moved out at the end. Rows are written even when metadata is
  // left out, and their attribute names still come from packet.metadata.fields.
  std::string write(const DataPacket& packet) {
    out_ = options_.utf8 ? R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  )"
                         : R"(<?xml version="1.0" standalone="yes"?>  )";
    out_ += R"(<DATAPACKET Version="2.0">)";
    if (packet.includesMetadata) {
      out_ += "<METADATA>";
      writeFields(packet.metadata.fields);
      writeParams(packet.metadata.properties);
      out_ += "</METADATA>";
    }
    out_ += "<ROWDATA>";
    for (const Row& row : packet.rows) writeRow(packet.metadata.fields, row, "ROW");
    out_ += "</ROWDATA></DATAPACKET>";
    return std::move(out_);
  }

 private:
  // In UTF-8 mode the Windows-1252 bytes are converted before escaping; otherwise they are escaped
  // and copied as bytes.
  void ansiText(std::string_view text) {
    if (options_.utf8) {
      xml::appendEscaped(out_, xml::windows1252ToUtf8(text));
    } else {
      xml::appendEscaped(out_, text);
    }
  }

  // The value is written without escaping, so callers pass only generated text such as numbers,
  // type names or propertyValue results that are already escaped.
  void attribute(std::string_view name, std::string_view rawValue) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += rawValue;
    out_ += '"';
  }

  // Both the name and the value go through ansiText, so both are escaped and converted.
  void textAttribute(std::string_view name, std::string_view ansiValue) {
    out_ += ' ';
    ansiText(name);
    out_ += "=\"";
    ansiText(ansiValue);
    out_ += '"';
  }

  // Returns text that is already escaped. Arrays become space-separated integers, and an array
  // with no integer form throws. A Bool without an integer reads as FALSE. Int and UInt without an
  // integer, and every other type, fall through to base64 of the raw bytes.
  std::string propertyValue(const Property& p) {
    const TypeWord t = p.typeWord();
    if (t.array()) {
      const auto values = p.asIntegers();
      if (!values) throw DataPacketError("property '" + p.name + "' has no XML form");
      std::string text;
      for (const std::int64_t v : *values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(v);
      }
      return text;
    }
    switch (t.code()) {
      case TypeCode::Bool:
        return p.asInteger().value_or(0) != 0 ? "TRUE" : "FALSE";
      case TypeCode::Int:
      case TypeCode::UInt:
        if (const auto v = p.asInteger()) return std::to_string(*v);
        break;
      case TypeCode::ZString: {
        std::string escaped;
        const std::string text = p.asText().value_or("");
        xml::appendEscaped(escaped, options_.utf8 ? xml::windows1252ToUtf8(text) : text);
        return escaped;
      }
      default:
        break;
    }
    return xml::base64Encode(p.data);
  }

  // The name is escaped here, while the value arrives already escaped from propertyValue.
  void writeParamElement(const Property& p) {
    out_ += "<PARAM";
    textAttribute("Name", p.name);
    attribute("Value", propertyValue(p));
    if (const std::string type = propertyTypeName(p.typeWord()); !type.empty()) attribute("Type", type);
    if (p.roundTrip()) attribute("Roundtrip", "True");
    out_ += "/>";
  }

  void writeFields(const std::vector<FieldDescriptor>& fields) {
    out_ += "<FIELDS>";
    // Positions are 1-based within each level, the same numbering writeRow passes to
    // attributeName, so an "xF" name matches between FIELD and ROW.
    for (std::size_t i = 0; i < fields.size(); ++i) writeField(fields[i], i + 1);
    out_ += "</FIELDS>";
  }

  void writeField(const FieldDescriptor& f, std::size_t position) {
    const TypeWord t = f.typeWord();
    const std::string fieldType = xmlFieldType(t);
    if (fieldType.empty()) throw DataPacketError("field '" + f.name + "' has no XML field type");
    const std::string attrName = xml::attributeName(f.name, position);
    out_ += "<FIELD";
    // fieldname is written only when the attribute name differs: "Qty #" gets fieldname "Qty #"
    // and attrname "Qty__".
    if (attrName != f.name) textAttribute("fieldname", f.name);
    textAttribute("attrname", attrName);
    attribute("fieldtype", fieldType);
    if ((f.attributes & field_attributes::kReadOnly) != 0) attribute("readonly", "true");
    if ((f.attributes & field_attributes::kHidden) != 0) attribute("hidden", "true");
    if ((f.attributes & field_attributes::kRequired) != 0) attribute("required", "true");
    if ((f.attributes & field_attributes::kLink) != 0) attribute("linkfield", "true");
    std::vector<const Property*> elements;
    bool hasWidth = false;
    // Attribute properties go out inline in property order, while the others are collected because
    // PARAM children can only follow the closing '>'.
    for (const Property& p : f.properties) {
      if (isAttributeProperty(p.name)) {
        attribute(p.name, propertyValue(p));
        hasWidth = hasWidth || settings::equalsIgnoringAsciiCase(p.name, "WIDTH");
      } else {
        elements.push_back(&p);
      }
    }
    // A fixed-length Bytes column with no WIDTH property of its own gets a WIDTH taken from its
    // type's size.
    if (t.code() == TypeCode::Bytes && !t.varying() && !hasWidth) attribute("WIDTH", std::to_string(t.size()));
    // The element is self-closing only when it has no PARAM children and no nested table.
    if (elements.empty() && !t.nestedTable()) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    for (const Property* p : elements) writeParamElement(*p);
    // A nested table's FIELDS and PARAMS go inside its own FIELD, in the same order as at the top
    // level.
    if (t.nestedTable()) {
      writeFields(f.children);
      writeParams(f.childProperties);
    }
    out_ += "</FIELD>";
  }

  // PARAMS is always emitted, as "<PARAMS/>" when no properties need elements.
  void writeParams(const std::vector<Property>& properties) {
    out_ += "<PARAMS";
    std::vector<const Property*> elements;
    for (const Property& p : properties) {
      if (isAttributeProperty(p.name)) {
        attribute(p.name, propertyValue(p));
      } else {
        elements.push_back(&p);
      }
    }
    if (elements.empty()) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    for (const Property* p : elements) writeParamElement(*p);
    out_ += "</PARAMS>";
  }

  // The cell count must equal the column count. RowState appears only for a modified row, and a
  // cell without a value produces no attribute at all.
  void writeRow(const std::vector<FieldDescriptor>& fields, const Row& row, std::string_view element) {
    if (row.cells.size() != fields.size()) throw DataPacketError("row does not match its columns");
    out_ += '<';
    out_ += element;
    if (row.status != record_status::kUnmodified) attribute("RowState", std::to_string(row.status));
    bool hasNested = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Cell& cell = row.cells[i];
      if (!cell.hasValue()) continue;
      // A nested-table cell only sets the flag here, because its rows become child elements after
      // the '>'.
      if (fields[i].typeWord().nestedTable()) {
        hasNested = true;
        continue;
      }
      out_ += ' ';
      ansiText(xml::attributeName(fields[i].name, i + 1));
      out_ += "=\"";
      writeValue(fields[i], cell.value);
      out_ += '"';
    }
    if (!hasNested) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!row.cells[i].hasValue() || !fields[i].typeWord().nestedTable()) continue;
      const auto* nested = std::get_if<NestedRows>(&row.cells[i].value);
      // A nested cell must hold NestedRows that were fetched; anything else throws.
      if (nested == nullptr || !nested->fetched)
        throw DataPacketError("field '" + fields[i].name + "' has no rows to write");
      const std::string name = xml::attributeName(fields[i].name, i + 1);
      out_ += '<';
      out_ += name;
      out_ += '>';
      // Child rows are named "ROW" plus the attribute name, so field "Items" gives
      // <Items><ROWItems .../></Items>, each written against the field's child columns.
      const std::string rowElement = std::string("ROW").append(name);
      for (const Row& child : nested->rows) writeRow(fields[i].children, child, rowElement);
      out_ += "</";
      out_ += name;
      out_ += '>';
    }
    out_ += "</";
    out_ += element;
    out_ += '>';
  }

  template <class T>
  const T& get(const FieldDescriptor& f, const Value& v) {
    // Throws when the Value holds an alternative other than the one the column type requires.
    if (const T* p = std::get_if<T>(&v)) return *p;
    throw DataPacketError("field '" + f.name + "': the value's kind does not match the column type");
  }

  void writeValue(const FieldDescriptor& f, const Value& v) {
    // The column's type word and name choose the kind, and the value must then hold the matching
    // alternative.
    switch (valueKindOf(f.typeWord(), f.name)) {
      case ValueKind::Int:
        out_ += std::to_string(get<std::int64_t>(f, v));
        return;
      case ValueKind::UInt:
        out_ += std::to_string(get<std::uint64_t>(f, v));
        return;
      case ValueKind::Bool:
        out_ += get<bool>(f, v) ? "TRUE" : "FALSE";
        return;
      case ValueKind::Double:
        // Doubles keep 16 significant digits; a Single is widened to double and keeps 8.
        out_ += xml::formatDouble(get<double>(f, v), 16);
        return;
      case ValueKind::Single:
        out_ += xml::formatDouble(get<float>(f, v), 8);
        return;
      case ValueKind::Bcd:
        out_ += get<Bcd>(f, v).toString();
        return;
      case ValueKind::Date:
        out_ += xml::formatDate(get<Date>(f, v));
        return;
      case ValueKind::Time:
        out_ += xml::formatTime(get<Time>(f, v));
        return;
      case ValueKind::DateTime:
        out_ += xml::formatDateTime(get<DateTime>(f, v));
        return;
      case ValueKind::SqlTimeStamp:
        out_ += xml::formatSqlTimeStamp(get<SqlTimeStamp>(f, v));
        return;
      case ValueKind::AnsiString:
        ansiText(get<std::string>(f, v));
        return;
      case ValueKind::WideString:
        xml::appendEscapedWide(out_, get<std::u16string>(f, v));
        return;
      case ValueKind::Binary: {
        const Bytes& bytes = get<Bytes>(f, v);
        const std::string subtype = f.subtype().value_or("");
        // The "Text" subtype writes the bytes as ANSI text and "WideText" as UTF-16 references;
        // every other subtype gets base64.
        if (subtype == "Text") {
          ansiText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } else if (subtype == "WideText") {
          std::u16string text;
          for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Byte pairs are read little-endian, so 41 00 gives U+0041; an odd trailing byte is
            // dropped.
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
          }
          xml::appendEscapedWide(out_, text);
        } else {
          out_ += xml::base64Encode(bytes);
        }
        return;
      }
      default:
        throw DataPacketError("field '" + f.name + "': value has no XML form");
    }
  }

  XmlWriteOptions options_;
  std::string out_;
};

}  // namespace

// Integer sizes other than 1, 2 and 8 map to i4 or ui4, and a Float of size 10 maps to r10 while
// any other size maps to r8. Any code not listed gives an empty string, which writeField turns
// into an error.
std::string xmlFieldType(TypeWord t) {
  const unsigned size = t.size();
  switch (t.code()) {
    case TypeCode::Int:
      return size == 1 ? "i1" : size == 2 ? "i2" : size == 8 ? "i8" : "i4";
    case TypeCode::UInt:
      return size == 1 ? "ui1" : size == 2 ? "ui2" : size == 8 ? "ui8" : "ui4";
    case TypeCode::Bool:
      return "boolean";
    case TypeCode::Float:
      return size == 10 ? "r10" : "r8";
    case TypeCode::Single:
      return "r4";
    case TypeCode::Bcd:
      return "fixed";
    case TypeCode::FmtBcd:
      return "fixedFMT";
    case TypeCode::Date:
      return "date";
    case TypeCode::Time:
      return "time";
    case TypeCode::Timestamp:
      return "dateTime";
    case TypeCode::SqlTimestamp:
      return "SQLdateTime";
    case TypeCode::SqlTimestampOffset:
      return "SQLdateTimeOffset";
    case TypeCode::ZString:
      return "string";
    case TypeCode::Unicode:
      return "string.uni";
    case TypeCode::Bytes:
      return "bin.hex";
    case TypeCode::EmbeddedTable:
      return "nested";
    default:
      return "";
  }
}

std::string writeXmlPacket(const DataPacket& packet, const XmlWriteOptions& options) {
  // A fresh writer is created for each call, so nothing carries over between packets.
  return XmlWriter(options).write(packet);
}

}  // namespace brevant::datapacket
