/*
 * Parses the text of an XML data packet into a DataPacket by pulling tags one at a time from a
 * Scanner and checking that they come in the order DATAPACKET, then METADATA (FIELDS followed by
 * PARAMS), then ROWDATA. When METADATA is absent, the reader reuses metadata the caller already
 * holds. While fields are read, a Level tree records each column's attribute name at its nesting
 * level. buildIndex then turns those names into lookups, so each ROW attribute or nested element
 * finds its cell. Raw values are decoded with the encoding the scanner detected and then parsed
 * according to the column's type word, while a running cell count and depth checks enforce
 * ReadLimits.
 */
#include "datapacket/xml_reader.h"

#include <charconv>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "datapacket/column_kind.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/xml_scanner.h"
#include "datapacket/xml_text.h"
#include "settings/ascii_case.h"

namespace brevant::datapacket {
namespace {

using xml::DocumentEncoding;
using xml::Scanner;
using xml::Tag;

// Attribute names of the columns of one level, and the same for nested levels (empty where not nested).
struct Level {
  std::vector<std::string> attrNames;
  std::vector<Level> nested;
  std::unordered_map<std::string, std::size_t> index;  // attrName -> column, built before rows are read

  void buildIndex() {
    // Walking backwards lets the lower position overwrite a later duplicate, e.g. names {a, b, a}
    // give a -> 0 and b -> 1.
    for (std::size_t i = attrNames.size(); i > 0; --i) index[attrNames[i - 1]] = i - 1;  // the first one wins
    for (Level& child : nested) child.buildIndex();
  }
};

// Rebuilds the attribute names from metadata known from an earlier packet, with one nested entry
// per field, even an empty one, so nested[i] always belongs to fields[i]; attributeName gets the
// 1-based column position.
Level levelFor(const std::vector<FieldDescriptor>& fields) {
  Level level;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    level.attrNames.push_back(xml::attributeName(fields[i].name, i + 1));
    level.nested.push_back(levelFor(fields[i].children));
  }
  return level;
}

// Only the first character counts: "True", "t1" and "1" are true, while "", "yes" and "0" are
// false.
bool isTrue(std::string_view text) { return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == '1'); }

// from_chars rejects a leading '+', so one is stripped first; the whole text must be consumed, so
// "12x", "", "+" and out-of-range values give nullopt, and an unsigned T rejects "-1".
template <class T>
std::optional<T> parseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T v{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

class XmlPacketReader {
 public:
  XmlPacketReader(std::string_view text, const ReadLimits& limits) : in_(text), limits_(limits) {}

  // The Level tree must be complete before buildIndex and readRows run: it is filled either by
  // readFields while METADATA is parsed or by levelFor from the earlier metadata.
  DataPacket read(const Metadata* earlier) {
    auto tag = expectTag();
    if (tag.name != "DATAPACKET" || tag.kind != Tag::Kind::Start) in_.fail("DATAPACKET expected");
    DataPacket packet;
    tag = expectTag();
    Level level;
    if (tag.name == "METADATA" && tag.kind == Tag::Kind::Start) {
      // readFields fills level with this packet's attribute names as a side effect.
      packet.metadata.fields = readFields(0, level);
      packet.metadata.properties = readParams();
      expectEnd("METADATA");
      tag = expectTag();
    } else {
      if (earlier == nullptr) in_.fail("packet carries no metadata and none is known from before");
      packet.includesMetadata = false;
      packet.metadata = *earlier;
      level = levelFor(earlier->fields);
    }
    if (tag.name != "ROWDATA") in_.fail("ROWDATA expected");
    // readRows looks up every attribute through index, so the index is built only once all levels
    // are known.
    level.buildIndex();
    // Only a start tag has rows to read; <ROWDATA/> leaves the packet with none.
    if (tag.kind == Tag::Kind::Start) packet.rows = readRows("ROWDATA", packet.metadata.fields, level, 0);
    expectEnd("DATAPACKET");
    // Trailing blanks and comments are skipped by the scanner, so only a further tag counts as
    // content here.
    if (in_.next()) in_.fail("content after DATAPACKET");
    return packet;
  }

 private:
  // Turns the end of input into a DataPacketError; fail never returns, so the dereference below
  // always has a tag.
  Tag expectTag() {
    auto tag = in_.next();
    if (!tag) in_.fail("unexpected end of the document");
    return std::move(*tag);
  }

  void expectEnd(std::string_view name) {
    const Tag tag = expectTag();
    if (tag.kind != Tag::Kind::End || tag.name != name) in_.fail("</" + std::string(name) + "> expected");
  }

  // Uses the encoding the scanner has seen so far (a byte order mark or an XML declaration naming
  // UTF-8), so it applies only after that point in the document.
  std::string ansi(std::string_view raw) const { return xml::decodeAnsi(raw, in_.encoding()); }

  // <FIELDS> ... </FIELDS> or <FIELDS/>.
  std::vector<FieldDescriptor> readFields(std::size_t depth, Level& level) {
    return readFieldsAfter(expectTag(), depth, level);
  }

  // Appends this field's attribute name to level and the names of its child fields, if any, to
  // nested; the caller keeps nested aligned with the returned field.
  FieldDescriptor readField(const Tag& tag, std::size_t depth, Level& level, Level& nested) {
    FieldDescriptor f;
    const std::string_view* attrName = tag.find("attrname");
    const std::string_view* fieldName = tag.find("fieldname");
    const std::string_view* fieldType = tag.find("fieldtype");
    // A FIELD with tagname but no attrname marks the element-per-field style, which gets its own
    // message.
    if (attrName == nullptr)
      in_.fail(tag.find("tagname") ? "element-style packets are not supported" : "FIELD without attrname");
    if (fieldType == nullptr) in_.fail("FIELD without fieldtype");
    level.attrNames.push_back(ansi(*attrName));
    f.name = ansi(fieldName ? *fieldName : *attrName);
    for (const auto& [name, raw] : tag.attributes) {
      if (name == "attrname" || name == "fieldname" || name == "fieldtype") continue;
      if (name == "readonly" || name == "hidden" || name == "required" || name == "linkfield") {
        // Any value other than a case-insensitive "true" leaves the flag clear; these four
        // attributes never become properties.
        if (settings::equalsIgnoringAsciiCase(ansi(raw), "true")) {
          f.attributes |= name == "readonly"   ? field_attributes::kReadOnly
                          : name == "hidden"   ? field_attributes::kHidden
                          : name == "required" ? field_attributes::kRequired
                                               : field_attributes::kLink;
        }
        continue;
      }
      f.properties.push_back(attributeProperty(std::string(name), raw));
    }
    if (tag.kind == Tag::Kind::Start) {
      for (;;) {
        const Tag inner = expectTag();
        if (inner.kind == Tag::Kind::End && inner.name == "FIELD") break;
        if (inner.name == "PARAM" && inner.kind == Tag::Kind::Empty) {
          f.properties.push_back(paramElement(inner));
        } else if (inner.name == "FIELDS" && inner.kind != Tag::Kind::End) {
          f.children = readFieldsAfter(inner, depth + 1, nested);
          f.childProperties = readParams();
        } else {
          in_.fail("unexpected element in FIELD");
        }
      }
    }
    // Runs only after the loop, because fieldTypeWord looks at the children and properties
    // gathered above.
    f.type = fieldTypeWord(f, ansi(*fieldType));
    if (f.typeWord().code() == TypeCode::Bytes && !f.typeWord().varying()) {
      // The writer adds WIDTH to fixed bytes for the size; the column itself has none.
      std::erase_if(f.properties, [](const Property& p) { return settings::equalsIgnoringAsciiCase(p.name, "WIDTH"); });
    }
    return f;
  }

  // The fields after an already consumed <FIELDS> tag.
  std::vector<FieldDescriptor> readFieldsAfter(const Tag& open, std::size_t depth, Level& level) {
    if (depth > limits_.maxNestingDepth) in_.fail("nested datasets deeper than allowed");
    if (open.name != "FIELDS" || open.kind == Tag::Kind::End) in_.fail("FIELDS expected");
    std::vector<FieldDescriptor> fields;
    if (open.kind == Tag::Kind::Empty) return fields;
    for (;;) {
      const Tag tag = expectTag();
      if (tag.kind == Tag::Kind::End && tag.name == "FIELDS") return fields;
      if (tag.name != "FIELD" || tag.kind == Tag::Kind::End) in_.fail("FIELD expected");
      if (fields.size() >= 0xFFFF) in_.fail("too many fields");
      Level nested;
      // Each field gets its own Level, pushed right after the field, so level.nested stays
      // index-aligned with the fields.
      fields.push_back(readField(tag, depth, level, nested));
      level.nested.push_back(std::move(nested));
    }
  }

  // Builds the type word for a fieldtype text, using the WIDTH property where size depends on it.
  std::uint32_t fieldTypeWord(const FieldDescriptor& f, const std::string& type) {
    const std::int64_t width = f.width().value_or(-1);
    // Missing WIDTH selects the default prefix; WIDTH 20 gives a 1-byte length prefix and WIDTH
    // 300 a 2-byte one.
    const auto prefixFor = [](std::int64_t w, std::uint32_t unknown) -> std::uint32_t {
      return w < 0 ? unknown : w < 255 ? 1 : 2;
    };
    // Precision comes from WIDTH, or 32 when it is missing or outside 1..32; half the digits are
    // rounded up to even and 2 header bytes are added: WIDTH 10 gives 5 -> 6 -> 8, WIDTH 7 gives 3
    // -> 4 -> 6, and no WIDTH gives 16 -> 18.
    const auto bcdSize = [width] {
      const std::int64_t precision = (width <= 0 || width > 32) ? 32 : width;
      std::int64_t half = precision / 2;
      half += half & 1;
      return static_cast<std::uint32_t>(half + 2);
    };
    if (type == "i1") return makeTypeWord(TypeCode::Int, 1);
    if (type == "i2") return makeTypeWord(TypeCode::Int, 2);
    if (type == "i4" || type == "int") return makeTypeWord(TypeCode::Int, 4);
    if (type == "i8") return makeTypeWord(TypeCode::Int, 8);
    if (type == "ui1") return makeTypeWord(TypeCode::UInt, 1);
    if (type == "ui2") return makeTypeWord(TypeCode::UInt, 2);
    if (type == "ui4") return makeTypeWord(TypeCode::UInt, 4);
    if (type == "ui8") return makeTypeWord(TypeCode::UInt, 8);
    if (type == "boolean") return makeTypeWord(TypeCode::Bool, 2);
    if (type == "r8") return makeTypeWord(TypeCode::Float, 8);
    if (type == "r4") return makeTypeWord(TypeCode::Single, 4);
    if (type == "fixed") return makeTypeWord(TypeCode::Bcd, bcdSize());
    if (type == "fixedFMT") return makeTypeWord(TypeCode::FmtBcd, bcdSize());
    if (type == "date") return makeTypeWord(TypeCode::Date, 4);
    if (type == "time") return makeTypeWord(TypeCode::Time, 4);
    if (type == "dateTime") return makeTypeWord(TypeCode::Timestamp, 8);
    if (type == "SQLdateTime") return makeTypeWord(TypeCode::SqlTimestamp, 16);
    if (type == "SQLdateTimeOffset") return makeTypeWord(TypeCode::SqlTimestampOffset, 20);
    if (type == "string") return makeTypeWord(TypeCode::ZString, prefixFor(width, 1), type_bits::kVarying);
    if (type == "string.uni") return makeTypeWord(TypeCode::Unicode, prefixFor(width, 2), type_bits::kVarying);
    // Fixed-size bytes only when there is no SUBTYPE and a positive WIDTH; otherwise a varying
    // value.
    if (type == "bin.hex") {
      if (!f.subtype() && width > 0) {
        if (width > 0xFFFF) in_.fail("field '" + f.name + "': fixed size too large");
        return makeTypeWord(TypeCode::Bytes, static_cast<std::uint32_t>(width));
      }
      return makeTypeWord(TypeCode::Bytes, 4, type_bits::kVarying);
    }
    if (type == "nested") {
      // The size of a nested column is the number of columns below it, counted by totalColumnCount
      // over the children.
      const std::size_t below = Metadata{f.children, {}}.totalColumnCount();
      if (below == 0 || below > 0xFFFF) in_.fail("nested field '" + f.name + "' without columns");
      return makeTypeWord(TypeCode::EmbeddedTable, static_cast<std::uint32_t>(below),
                          type_bits::kPseudo | type_bits::kEmbedded);
    }
    in_.fail("field '" + f.name + "': unsupported fieldtype '" + type + "'");
  }

  // A property given as an attribute of FIELD or PARAMS, typed the way the provider writes it.
  Property attributeProperty(std::string name, std::string_view raw) {
    const std::string text = ansi(raw);
    auto is = [&name](std::string_view n) { return settings::equalsIgnoringAsciiCase(name, n); };
    if (is("DEFAULT_ORDER") || is("PRIMARY_KEY") || is("UNIQUE_KEY") || is("CHANGE_LOG") || is("MD_SEMANTICS") ||
        is("MD_FIELDLINKS")) {
      return integerArray(std::move(name), text, TypeCode::UInt, 0);
    }
    if (is("DATASET_DELTA")) return Property::uint32(std::move(name), isTrue(text) ? 1 : 0);
    if (is("READONLY") || is("CALCULATED") || is("DELTA") || is("DISABLE_EDITS") || is("DISABLE_INSERTS") ||
        is("DISABLE_DELETES") || is("NO_RESET_CALL")) {
      return Property::boolean(std::move(name), isTrue(text));
    }
    if (is("WIDTH") || is("DECIMALS") || is("LCID") || is("AUTOINCVALUE") || is("UPDATEMODE")) {
      const auto v = parseInteger<std::int32_t>(text);
      if (!v) in_.fail("property " + name + " is not a number");
      return Property::int32(std::move(name), *v);
    }
    return Property::text(std::move(name), text);
  }

  // Items are separated by spaces, and repeated spaces are skipped as empty items; each number is
  // stored as 4 little-endian bytes, so "1 -1" gives 01 00 00 00 FF FF FF FF. The accepted range
  // covers both int32 and uint32.
  Property integerArray(std::string name, const std::string& text, TypeCode code, std::uint32_t flags) {
    Property p{std::move(name), makeTypeWord(code, 4, type_bits::kArray | flags), {}};
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string_view item = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
      if (item.empty()) continue;
      const auto v = parseInteger<std::int64_t>(item);
      if (!v || *v < -0x80000000LL || *v > 0xFFFFFFFFLL) in_.fail("property " + p.name + ": bad number list");
      for (int i = 0; i < 4; ++i)
        p.data.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(*v) >> (8 * i)));
    }
    return p;
  }

  // <PARAM Name= Value= Type= Roundtrip=/>
  Property paramElement(const Tag& tag) {
    const std::string_view* name = tag.find("Name");
    const std::string_view* value = tag.find("Value");
    if (name == nullptr || value == nullptr) in_.fail("PARAM without Name or Value");
    const std::string_view* typeRaw = tag.find("Type");
    const std::string type = typeRaw ? ansi(*typeRaw) : "string";
    const std::uint32_t roundTrip = tag.find("Roundtrip") ? type_bits::kRoundTrip : 0;
    const std::string text = ansi(*value);
    Property p{ansi(*name), 0, {}};
    if (type == "IntArray" || type == "UIntArray") {
      return integerArray(std::move(p.name), text, type == "IntArray" ? TypeCode::Int : TypeCode::UInt, roundTrip);
    }
    if (type == "string") {
      Property t = Property::text(std::move(p.name), text);
      t.type |= roundTrip;
      return t;
    }
    // Other types: the same text forms as field values, stored in the type's own layout.
    FieldDescriptor shape;
    shape.name = p.name;
    shape.type = fieldTypeWord(shape, type);
    if (shape.typeWord().nestedTable()) in_.fail("PARAM of nested type");
    // parseValue decodes the raw value itself, so the undecoded text is passed.
    const Value v = parseValue(shape, *value);
    p.type = shape.type | roundTrip;
    p.data = valueBytes(shape, v);
    return p;
  }

  // The bytes a fixed or varying property holds for a value (no length prefix).
  static Bytes valueBytes(const FieldDescriptor& shape, const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return Bytes(s->begin(), s->end());
    if (const auto* b = std::get_if<Bytes>(&v)) return *b;
    if (const auto* w = std::get_if<std::u16string>(&v)) {
      Bytes out;
      for (const char16_t c : *w) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
      }
      return out;
    }
    Bytes out;
    // Fixed kinds must fill exactly the size of their type word: an i2 value of 300 becomes 2C 01.
    const std::size_t size = fixedValueSize(shape.typeWord(), valueKindOf(shape.typeWord(), shape.name));
    std::visit(
        [&out, size](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
            for (std::size_t i = 0; i < size; ++i)
              out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(x) >> (8 * i)));
          } else if constexpr (std::is_same_v<T, bool>) {
            out.assign(size, 0);
            out[0] = x ? 1 : 0;
          } else if constexpr (std::is_same_v<T, double>) {
            std::uint64_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            for (std::size_t i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
          }
        },
        v);
    // Kinds the visitor does not write leave out empty, so they fail here together with any size
    // mismatch.
    if (out.size() != size) throw DataPacketError("PARAM '" + shape.name + "' of a type properties cannot hold");
    return out;
  }

  // <PARAMS .../> or <PARAMS ...> <PARAM/>* </PARAMS>
  std::vector<Property> readParams() {
    const Tag tag = expectTag();
    if (tag.name != "PARAMS" || tag.kind == Tag::Kind::End) in_.fail("PARAMS expected");
    std::vector<Property> properties;
    for (const auto& [name, raw] : tag.attributes) properties.push_back(attributeProperty(std::string(name), raw));
    if (tag.kind == Tag::Kind::Start) {
      for (;;) {
        const Tag inner = expectTag();
        if (inner.kind == Tag::Kind::End && inner.name == "PARAMS") break;
        if (inner.name != "PARAM" || inner.kind != Tag::Kind::Empty) in_.fail("PARAM expected");
        if (properties.size() >= 0xFFFF) in_.fail("too many properties");
        properties.push_back(paramElement(inner));
      }
    }
    return properties;
  }

  // Rows up to the end tag `container`.
  std::vector<Row> readRows(std::string_view container, const std::vector<FieldDescriptor>& fields, const Level& level,
                            std::size_t depth) {
    std::vector<Row> rows;
    for (;;) {
      const Tag tag = expectTag();
      if (tag.kind == Tag::Kind::End) {
        if (tag.name != container) in_.fail("</" + std::string(container) + "> expected");
        return rows;
      }
      if (tag.name.substr(0, 3) != "ROW") in_.fail("ROW expected");
      rows.push_back(readRow(tag, fields, level, depth));
    }
  }

  Row readRow(const Tag& tag, const std::vector<FieldDescriptor>& fields, const Level& level, std::size_t depth) {
    // Counts every row at every nesting level against one packet-wide limit; the +1 keeps rows of
    // zero-field tables from being free.
    cells_ += fields.size() + 1;
    if (cells_ > limits_.maxCells) in_.fail("packet holds more cells than allowed");
    Row row;
    if (const std::string_view* state = tag.find("RowState")) {
      const auto v = parseInteger<std::uint8_t>(ansi(*state));
      if (!v) in_.fail("bad RowState");
      row.status = *v;
    }
    // Clearing the details-modified bit first means status 8 matches with or without that bit set.
    const bool newValuesRow =
        (row.status & static_cast<std::uint8_t>(~record_status::kDetailsModified)) == record_status::kModified;
    const Cell absent = newValuesRow ? Cell::notChanged() : Cell::null();
    // Fields not given as attributes keep this default; a repeated attribute overwrites the
    // earlier one.
    row.cells.assign(fields.size(), absent);
    for (const auto& [name, raw] : tag.attributes) {
      if (name == "RowState") continue;
      const std::size_t i = indexOf(level, ansi(name));
      if (fields[i].typeWord().nestedTable()) in_.fail("nested field given as an attribute");
      row.cells[i] = Cell::of(parseValue(fields[i], raw));
    }
    if (tag.kind == Tag::Kind::Start) {
      for (;;) {
        const Tag inner = expectTag();
        if (inner.kind == Tag::Kind::End) {
          if (inner.name != tag.name) in_.fail("</" + std::string(tag.name) + "> expected");
          break;
        }
        // Child elements are named after nested fields, and each holds that field's rows up to its
        // own end tag.
        const std::size_t i = indexOf(level, ansi(inner.name));
        if (!fields[i].typeWord().nestedTable()) in_.fail("element for a field that is not nested");
        if (depth + 1 > limits_.maxNestingDepth) in_.fail("nested datasets deeper than allowed");
        // <Field/> marks the nested table as NULL, while an element with content, even no rows,
        // gives a NestedRows value.
        if (inner.kind == Tag::Kind::Empty) {
          row.cells[i] = Cell::null();
        } else {
          NestedRows nested;
          nested.rows = readRows(inner.name, fields[i].children, level.nested[i], depth + 1);
          row.cells[i] = Cell::of(std::move(nested));
        }
      }
    }
    return row;
  }

  // Throws for a name no column of this level has; fail never returns.
  std::size_t indexOf(const Level& level, const std::string& attrName) {
    if (const auto it = level.index.find(attrName); it != level.index.end()) return it->second;
    in_.fail("value for unknown field '" + attrName + "'");
  }

  Value parseValue(const FieldDescriptor& f, std::string_view raw) {
    const TypeWord t = f.typeWord();
    const ValueKind kind = valueKindOf(t, f.name);
    // The message shows at most the first 40 characters of the decoded value.
    auto bad = [&]() -> DataPacketError {
      return DataPacketError("XML packet: field '" + f.name + "': bad value '" + ansi(raw).substr(0, 40) + "'");
    };
    switch (kind) {
      case ValueKind::Int: {
        const auto v = parseInteger<std::int64_t>(ansi(raw));
        if (!v) throw bad();
        return *v;
      }
      case ValueKind::UInt: {
        const auto v = parseInteger<std::uint64_t>(ansi(raw));
        if (!v) throw bad();
        return *v;
      }
      // Booleans never fail: any text not starting with T, t or 1 is false.
      case ValueKind::Bool:
        return isTrue(ansi(raw));
      case ValueKind::Double: {
        const auto v = xml::parseDouble(ansi(raw));
        if (!v) throw bad();
        return *v;
      }
      case ValueKind::Single: {
        const auto v = xml::parseDouble(ansi(raw));
        if (!v) throw bad();
        return static_cast<float>(*v);
      }
      case ValueKind::Bcd:
        return Bcd::parse(ansi(raw));
      case ValueKind::Date: {
        const auto v = xml::parseDate(ansi(raw));
        if (!v) throw bad();
        return *v;
      }
      case ValueKind::Time: {
        const auto v = xml::parseTime(ansi(raw));
        if (!v) throw bad();
        return *v;
      }
      case ValueKind::DateTime: {
        const auto v = xml::parseDateTime(ansi(raw));
        if (!v) throw bad();
        return *v;
      }
      case ValueKind::SqlTimeStamp: {
        const auto v = xml::parseSqlTimeStamp(ansi(raw));
        if (!v) throw bad();
        return *v;
      }
      case ValueKind::AnsiString:
        return ansi(raw);
      case ValueKind::WideString:
        return xml::decodeWide(raw, in_.encoding());
      // SUBTYPE Text is stored as ANSI bytes and WideText as UTF-16 little-endian; any other
      // binary is base64, and fixed-size columns must decode to exactly their size.
      case ValueKind::Binary: {
        const std::string subtype = f.subtype().value_or("");
        if (subtype == "Text") {
          const std::string text = ansi(raw);
          return Bytes(text.begin(), text.end());
        }
        if (subtype == "WideText") {
          Bytes out;
          for (const char16_t c : xml::decodeWide(raw, in_.encoding())) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
          }
          return out;
        }
        auto bytes = xml::base64Decode(ansi(raw));
        if (!bytes) throw bad();
        if (!t.varying() && bytes->size() != t.size()) throw bad();
        return std::move(*bytes);
      }
      default:
        throw DataPacketError("XML packet: field '" + f.name + "': values of this type are not supported");
    }
  }

  Scanner in_;
  ReadLimits limits_;
  // Cells counted so far across all levels of this packet.
  std::uint64_t cells_ = 0;
};

}  // namespace

// A fresh reader per call, so the cell count and scanner position start from zero each time.
DataPacket readXmlPacket(std::string_view text, const Metadata* earlierMetadata, const ReadLimits& limits) {
  return XmlPacketReader(text, limits).read(earlierMetadata);
}

// The binary signature decides; everything else is read as XML text.
DataPacket readAnyDataPacket(std::span<const std::uint8_t> bytes, const Metadata* earlierMetadata,
                             const ReadLimits& limits) {
  if (hasBinaryPacketSignature(bytes)) return readDataPacket(bytes, earlierMetadata, limits);
  return readXmlPacket(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), earlierMetadata,
                       limits);
}

}  // namespace brevant::datapacket
