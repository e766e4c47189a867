/*
 * Implements the Property readers and factories, name lookups over columns and properties, the
 * recursive column count, and equality for cells, rows and nested rows. The as* readers check the
 * type word before decoding the data and return nullopt on any mismatch instead of throwing. The
 * static factories build each property in the byte shape that those readers accept. Name lookups
 * ignore ASCII case and return the first match.
 */
#include "datapacket/packet.h"

#include "datapacket/byte_order.h"
#include "settings/ascii_case.h"

namespace brevant::datapacket {
namespace {

// Decodes 1, 2, 4 or 8 bytes through the byte_order helpers. INT sign-extends and any other code
// zero-extends. Eight bytes are taken as int64 bits for both, so a UINT 8 above INT64_MAX comes
// back negative. Any other length gives nullopt.
std::optional<std::int64_t> readInteger(TypeCode code, std::span<const std::uint8_t> bytes) {
  const bool isSigned = code == TypeCode::Int;
  switch (bytes.size()) {
    case 1:
      return isSigned ? std::int64_t{static_cast<std::int8_t>(bytes[0])} : std::int64_t{bytes[0]};
    case 2:
      return isSigned ? std::int64_t{static_cast<std::int16_t>(loadU16(bytes))} : std::int64_t{loadU16(bytes)};
    case 4:
      return isSigned ? std::int64_t{static_cast<std::int32_t>(loadU32(bytes))} : std::int64_t{loadU32(bytes)};
    case 8:
      return static_cast<std::int64_t>(loadU64(bytes));
    default:
      return std::nullopt;
  }
}

bool isIntegerCode(TypeCode code) { return code == TypeCode::Int || code == TypeCode::UInt || code == TypeCode::Bool; }

}  // namespace

std::optional<std::int64_t> Property::asInteger() const {
  const TypeWord t = typeWord();
  // Only fixed INT, UINT or BOOL values whose data length equals the type word's size are read;
  // varying or array words give nullopt.
  if (!isIntegerCode(t.code()) || t.varying() || t.array() || data.size() != t.size()) return std::nullopt;
  auto value = readInteger(t.code() == TypeCode::Bool ? TypeCode::UInt : t.code(), data);
  // BOOL is read as unsigned and folded to 0 or 1, so any nonzero data counts as true.
  if (value && t.code() == TypeCode::Bool) value = *value != 0 ? 1 : 0;
  return value;
}

std::optional<std::string> Property::asText() const {
  const TypeWord t = typeWord();
  // No conversion is done: UNICODE text is returned as its raw bytes.
  if (t.code() != TypeCode::ZString && t.code() != TypeCode::Unicode) return std::nullopt;
  std::string text(data.begin(), data.end());
  if (t.code() == TypeCode::ZString) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
  } else {
    // UNICODE drops only trailing pairs of zero bytes. For example, the data 'A',0,0,0 becomes
    // 'A',0, which is one UTF-16 code unit.
    while (text.size() >= 2 && text[text.size() - 1] == '\0' && text[text.size() - 2] == '\0')
      text.resize(text.size() - 2);
  }
  return text;
}

std::optional<std::vector<std::int64_t>> Property::asIntegers() const {
  const TypeWord t = typeWord();
  // The element size comes from the type word. A zero size, or a data length that is not a
  // multiple of it, gives nullopt. An element size other than 1, 2, 4 or 8 also ends in nullopt
  // through readInteger.
  if ((t.code() != TypeCode::Int && t.code() != TypeCode::UInt) || !t.array() || t.size() == 0 ||
      data.size() % t.size() != 0) {
    return std::nullopt;
  }
  std::vector<std::int64_t> values;
  for (std::size_t i = 0; i < data.size(); i += t.size()) {
    const auto v = readInteger(t.code(), std::span(data).subspan(i, t.size()));
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

Property Property::int32(std::string name, std::int32_t value, bool roundTrip) {
  // The signed value is stored as its 32-bit two's-complement bits, so -1 is stored as all ones,
  // which asInteger sign-extends back to -1.
  Property p{std::move(name), makeTypeWord(TypeCode::Int, 4, roundTrip ? type_bits::kRoundTrip : 0), {}};
  storeU32(p.data, static_cast<std::uint32_t>(value));
  return p;
}

Property Property::int8(std::string name, std::int8_t value, bool roundTrip) {
  return Property{std::move(name),
                  makeTypeWord(TypeCode::Int, 1, roundTrip ? type_bits::kRoundTrip : 0),
                  {static_cast<std::uint8_t>(value)}};
}

Property Property::uint32(std::string name, std::uint32_t value, bool roundTrip) {
  Property p{std::move(name), makeTypeWord(TypeCode::UInt, 4, roundTrip ? type_bits::kRoundTrip : 0), {}};
  storeU32(p.data, value);
  return p;
}

Property Property::boolean(std::string name, bool value, bool roundTrip) {
  Property p{std::move(name), makeTypeWord(TypeCode::Bool, 2, roundTrip ? type_bits::kRoundTrip : 0), {}};
  storeU16(p.data, value ? 1 : 0);
  return p;
}

Property Property::text(std::string name, std::string_view value, bool roundTrip) {
  // The type word's size of 2 is the width of the length prefix. The data gets a terminating NUL,
  // so "Money" becomes 6 bytes, and asText strips the NUL again.
  Property p{std::move(name),
             makeTypeWord(TypeCode::ZString, 2, type_bits::kVarying | (roundTrip ? type_bits::kRoundTrip : 0)),
             {}};
  p.data.assign(value.begin(), value.end());
  p.data.push_back(0);
  return p;
}

Property Property::unsignedArray(std::string name, std::span<const std::uint32_t> values, unsigned elementSize,
                                 bool roundTrip) {
  Property p{std::move(name),
             makeTypeWord(TypeCode::UInt, elementSize, type_bits::kArray | (roundTrip ? type_bits::kRoundTrip : 0)),
             {}};
  for (const std::uint32_t v : values) {
    // An element size of 2 keeps only the low 16 bits of each value; any other size writes 4 bytes
    // per value.
    if (elementSize == 2) {
      storeU16(p.data, static_cast<std::uint16_t>(v));
    } else {
      storeU32(p.data, v);
    }
  }
  return p;
}

// Linear scan; when names repeat, the first one wins.
const Property* findProperty(const std::vector<Property>& properties, std::string_view name) {
  for (const Property& p : properties) {
    if (settings::equalsIgnoringAsciiCase(p.name, name)) return &p;
  }
  return nullptr;
}

std::string FieldDescriptor::fullName() const {
  // A FIELDNAME that is present but not text falls back to name.
  if (const Property* p = property("FIELDNAME")) {
    if (auto text = p->asText()) return *text;
  }
  return name;
}

std::optional<std::string> FieldDescriptor::subtype() const {
  const Property* p = property("SUBTYPE");
  return p ? p->asText() : std::nullopt;
}

std::optional<std::int64_t> FieldDescriptor::width() const {
  const Property* p = property("WIDTH");
  return p ? p->asInteger() : std::nullopt;
}

std::optional<std::size_t> Metadata::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Matches either the full name or the possibly truncated descriptor name. Only top-level
    // columns are searched, and the first match wins.
    if (settings::equalsIgnoringAsciiCase(fields[i].fullName(), name) ||
        settings::equalsIgnoringAsciiCase(fields[i].name, name)) {
      return i;
    }
  }
  return std::nullopt;
}

namespace {
std::size_t countColumns(const std::vector<FieldDescriptor>& fields) {
  std::size_t n = 0;
  // Each column counts itself plus every column below it: columns A and B, with B holding C and D,
  // give 4.
  for (const FieldDescriptor& f : fields) n += 1 + countColumns(f.children);
  return n;
}
}  // namespace

std::size_t Metadata::totalColumnCount() const { return countColumns(fields); }

bool operator==(const NestedRows& a, const NestedRows& b) { return a.fetched == b.fetched && a.rows == b.rows; }

bool operator==(const Cell& a, const Cell& b) {
  if (a.state != b.state) return false;
  // Cells in any state other than Present compare equal once their states match, whatever values
  // they hold.
  return a.state != CellState::Present || a.value == b.value;
}

bool operator==(const Row& a, const Row& b) { return a.status == b.status && a.cells == b.cells; }

}  // namespace brevant::datapacket
