/*
 * Compares two decoded packets and lists each difference as metadata or a row number, with both
 * values as text. Field lists, properties and nested levels are compared first. Rows are compared
 * only when no field count or type difference was found. Each cell is turned into text through the
 * XML writer, and nested rows recurse under their top row's number. countValues counts cells
 * holding a value, descending into nested rows.
 */
#include "packet_compare.h"

#include "datapacket/column_kind.h"
#include "datapacket/xml_text.h"
#include "datapacket/xml_writer.h"

namespace brevant::datapacket::testing {
namespace {

// Tries an integer array, then one integer, then text, and falls back to base64 of the raw bytes.
// Array values each end with a space.
std::string propertyText(const Property& p) {
  if (auto values = p.asIntegers()) {
    std::string s;
    for (auto v : *values) s += std::to_string(v) + " ";
    return s;
  }
  if (auto v = p.asInteger()) return std::to_string(*v);
  if (auto t = p.asText()) return *t;
  return xml::base64Encode(p.data);
}

void compareProperties(const std::vector<Property>& a, const std::vector<Property>& b, const std::string& where,
                       std::vector<Difference>& out) {
  // A count mismatch is reported once, and the properties are then not compared one by one.
  if (a.size() != b.size()) {
    out.push_back(
        {Difference::kMetadata, where + " property count", std::to_string(a.size()), std::to_string(b.size())});
    return;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string x = a[i].name + "=" + propertyText(a[i]);
    const std::string y = b[i].name + "=" + propertyText(b[i]);
    if (x != y) out.push_back({Difference::kMetadata, where + " property", x, y});
  }
}

void compareFields(const std::vector<FieldDescriptor>& a, const std::vector<FieldDescriptor>& b,
                   std::vector<Difference>& out) {
  if (a.size() != b.size()) {
    out.push_back({Difference::kMetadata, "field count", std::to_string(a.size()), std::to_string(b.size())});
    return;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const FieldDescriptor& x = a[i];
    const FieldDescriptor& y = b[i];
    // Names are compared by fullName, so two columns cut to the same 31 bytes still differ if
    // their FIELDNAME differs.
    if (x.fullName() != y.fullName())
      out.push_back({Difference::kMetadata, x.name + " name", x.fullName(), y.fullName()});
    // Types are compared by their XML type name, so type words that map to the same name count as
    // equal.
    if (xmlFieldType(x.typeWord()) != xmlFieldType(y.typeWord())) {
      out.push_back({Difference::kMetadata, x.name + " type", xmlFieldType(x.typeWord()), xmlFieldType(y.typeWord())});
    }
    // Only these four attribute bits are compared; any other bits are ignored.
    constexpr std::uint16_t kKnown =
        field_attributes::kHidden | field_attributes::kReadOnly | field_attributes::kRequired | field_attributes::kLink;
    if ((x.attributes & kKnown) != (y.attributes & kKnown)) {
      out.push_back(
          {Difference::kMetadata, x.name + " attributes", std::to_string(x.attributes), std::to_string(y.attributes)});
    }
    compareProperties(x.properties, y.properties, x.name, out);
    compareFields(x.children, y.children, out);
    compareProperties(x.childProperties, y.childProperties, x.name + " nested level", out);
  }
}

// Renders a cell by writing a one-column, one-row packet as XML and keeping the text from "<ROW "
// on. It returns an empty string if no row element is found. NULL and other value-less states get
// a marker instead.
std::string cellText(const FieldDescriptor& f, const Cell& cell) {
  if (!cell.hasValue())
    return cell.isNull() ? "<null>" : "<state " + std::to_string(static_cast<int>(cell.state)) + ">";
  // Nested rows are compared row by row by the caller.
  if (std::holds_alternative<NestedRows>(cell.value)) return "<nested>";
  Row row;
  row.cells.push_back(cell);
  DataPacket one{Metadata{{f}, {}}, false, {row}};
  const std::string xmlText = writeXmlPacket(one);
  const std::size_t start = xmlText.find("<ROW ");
  return start == std::string::npos ? "" : xmlText.substr(start);
}

void compareRows(const std::vector<FieldDescriptor>& fields, const std::vector<Row>& a, const std::vector<Row>& b,
                 std::size_t topRow, std::vector<Difference>& out) {
  if (a.size() != b.size()) {
    out.push_back({topRow, "row count", std::to_string(a.size()), std::to_string(b.size())});
    return;
  }
  for (std::size_t r = 0; r < a.size(); ++r) {
    // Difference::kMetadata marks the top level. Below it, nested differences keep the top row's
    // index.
    const std::size_t rowId = topRow == Difference::kMetadata ? r : topRow;
    if (a[r].status != b[r].status)
      out.push_back({rowId, "RowState", std::to_string(a[r].status), std::to_string(b[r].status)});
    // Stops at the shortest of the field list and the two cell lists, so extra cells are not
    // compared.
    for (std::size_t i = 0; i < fields.size() && i < a[r].cells.size() && i < b[r].cells.size(); ++i) {
      const Cell& x = a[r].cells[i];
      const Cell& y = b[r].cells[i];
      // Both cells must hold nested rows to recurse. A nested cell against any other cell is
      // compared as text and shows up as "<nested>".
      const auto* nx = x.hasValue() ? std::get_if<NestedRows>(&x.value) : nullptr;
      const auto* ny = y.hasValue() ? std::get_if<NestedRows>(&y.value) : nullptr;
      if (nx && ny) {
        compareRows(fields[i].children, nx->rows, ny->rows, rowId, out);
        continue;
      }
      const std::string tx = cellText(fields[i], x);
      const std::string ty = cellText(fields[i], y);
      if (tx != ty) out.push_back({rowId, fields[i].name, tx, ty});
    }
  }
}

// Cells without a value, such as NULL or "not changed", are skipped. A nested cell adds its
// children's values, not itself.
std::size_t countIn(const std::vector<Row>& rows) {
  std::size_t n = 0;
  for (const Row& row : rows) {
    for (const Cell& cell : row.cells) {
      if (!cell.hasValue()) continue;
      if (const auto* nested = std::get_if<NestedRows>(&cell.value)) {
        n += countIn(nested->rows);
      } else {
        ++n;
      }
    }
  }
  return n;
}

}  // namespace

std::vector<Difference> compareValues(const DataPacket& first, const DataPacket& second) {
  std::vector<Difference> out;
  compareFields(first.metadata.fields, second.metadata.fields, out);
  compareProperties(first.metadata.properties, second.metadata.properties, "dataset", out);
  // Rows can be compared as long as the columns line up with the same types.
  bool columnsLineUp = true;
  for (const Difference& d : out) {
    // Any type difference or field count difference stops the row comparison, since the cells
    // would be read against the wrong columns.
    columnsLineUp = columnsLineUp && d.field.find(" type") == std::string::npos && d.field != "field count";
  }
  if (columnsLineUp) compareRows(first.metadata.fields, first.rows, second.rows, Difference::kMetadata, out);
  return out;
}

std::string describe(const std::vector<Difference>& differences) {
  std::string text;
  for (const Difference& d : differences) {
    // Rows are shown numbered from 1, and each value is cut to 200 characters.
    text += (d.row == Difference::kMetadata ? std::string("metadata") : "row " + std::to_string(d.row + 1)) + " " +
            d.field + ": [" + d.first.substr(0, 200) + "] vs [" + d.second.substr(0, 200) + "]\n";
  }
  return text;
}

// The count includes values in nested rows at every depth.
std::size_t countValues(const DataPacket& packet) { return countIn(packet.rows); }

}  // namespace brevant::datapacket::testing
