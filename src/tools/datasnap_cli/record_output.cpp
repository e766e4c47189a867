/*
 * Turns decoded data packet cells into text and writes rows in one of three formats behind the
 * RecordWriter interface. cellText dispatches on the cell's variant through Visitor, which needs
 * the field descriptor only to choose how a byte value is shown. makeRecordWriter picks the
 * writer; each writer keeps the metadata from begin, so begin must come before rows, and end
 * closes the output. TableWriter holds every row until end so writeTable can size the columns,
 * while CsvWriter and JsonWriter write each batch as it arrives. Every writer stops at the shorter
 * of a row's cells and the metadata's fields.
 */
#include "tools/datasnap_cli/record_output.h"

#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "datapacket/column_kind.h"
#include "providers/ansi_text.h"
#include "settings/text_encoding.h"

namespace brevant::tools {
namespace {

namespace dp = datapacket;

// The value is reduced modulo 100 and zero-padded, so the result always has two digits: 7 gives
// "07".
std::string twoDigits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value % 100);
  return text;
}

// Converts the packet's day count to a civil date and pads the year to four digits and the month
// and day to two.
std::string dateText(dp::Date date) {
  const dp::CivilDate civil = dp::civilFromDate(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", civil.year, civil.month, civil.day);
  return text;
}

// Works from milliseconds since midnight: 52,215,250 gives 14 hours, 870 minutes mod 60 = 30,
// 52,215 seconds mod 60 = 15, and a 250 ms remainder, so "14:30:15.250"; the fraction is added
// only when the remainder is non-zero, so 52,215,000 gives "14:30:15".
std::string timeText(std::int64_t milliseconds) {
  const auto total = static_cast<unsigned>(milliseconds);
  std::string text = twoDigits(total / 3'600'000) + ":" + twoDigits(total / 60'000 % 60) + ":" + twoDigits(total / 1000 % 60);
  if (total % 1000 != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03u", total % 1000);
    text += fraction;
  }
  return text;
}

// std::to_chars with no precision writes the shortest text that reads back as the same double, so
// 0.1 gives "0.1"; NaN and infinities come out as "nan" and "inf", which JsonWriter later falls
// back on.
std::string realText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Two lowercase digits per byte, high nibble first: bytes 0x1F, 0xA0 give "1fa0"; an empty value
// gives an empty string.
std::string hexText(const dp::Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// std::visit needs an overload for every alternative of the cell's variant, so a new alternative
// there needs one here; the field reference is only read during the visit.
struct Visitor {
  const dp::FieldDescriptor& field;
  std::string operator()(std::int64_t v) const { return std::to_string(v); }
  std::string operator()(std::uint64_t v) const { return std::to_string(v); }
  std::string operator()(bool v) const { return v ? "true" : "false"; }
  std::string operator()(double v) const { return realText(v); }
  std::string operator()(float v) const { return realText(static_cast<double>(v)); }
  std::string operator()(const dp::Bcd& v) const { return v.toString(); }
  std::string operator()(const dp::Date& v) const { return dateText(v); }
  std::string operator()(const dp::Time& v) const { return timeText(v.milliseconds); }
  std::string operator()(const dp::DateTime& v) const {
    const dp::DateAndTime parts = dp::splitDateTime(v);
    return dateText(parts.date) + " " + timeText(parts.time.milliseconds);
  }
  std::string operator()(const dp::SqlTimeStamp& v) const {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u ", v.year, v.month, v.day);
    // Rebuilds milliseconds since midnight and adds fraction as milliseconds: 14:30:15 with
    // fraction 250 gives ((14*60+30)*60+15)*1000+250 = 52,215,250, shown as "14:30:15.250".
    return std::string(text).append(timeText(((std::int64_t{v.hour} * 60 + v.minute) * 60 + v.second) * 1000 + v.fraction));
  }
  // The offset is dropped; only the local timestamp is shown.
  std::string operator()(const dp::SqlTimeStampOffset& v) const { return (*this)(v.timeStamp); }
  std::string operator()(const std::string& v) const { return providers::ansiToUtf8(v); }
  std::string operator()(const std::u16string& v) const { return settings::utf16ToUtf8(v); }
  std::string operator()(const dp::Bytes& v) const {
    // Subtypes "Text" and "Formatted" are read as ANSI text, "WideText" as UTF-16LE, and any other
    // subtype falls through to hexadecimal.
    const auto subtype = field.subtype();
    if (subtype == "Text" || subtype == "Formatted") return providers::ansiToUtf8(std::string(v.begin(), v.end()));
    if (subtype == "WideText") return settings::utf16leBytesToUtf8(v);
    return hexText(v);
  }
  std::string operator()(const dp::BlobNotFetched&) const { return "(not fetched)"; }
  // Nested datasets show only their row count, e.g. "(3 rows)".
  std::string operator()(const dp::NestedRows& v) const {
    std::string text(1, '(');
    text.append(std::to_string(v.rows.size())).append(" rows)");
    return text;
  }
  std::string operator()(const dp::RawValue& v) const { return hexText(v.bytes); }
};

// JsonWriter uses this to decide which cells become JSON numbers, and it still excludes both BCD
// codes from the list.
bool isNumber(const dp::FieldDescriptor& field) {
  switch (field.typeWord().code()) {
    case dp::TypeCode::Int:
    case dp::TypeCode::UInt:
    case dp::TypeCode::Float:
    case dp::TypeCode::Single:
    case dp::TypeCode::Bcd:
    case dp::TypeCode::FmtBcd: return true;
    default: return false;
  }
}

std::vector<std::string> names(const dp::Metadata& metadata) {
  std::vector<std::string> out;
  for (const auto& field : metadata.fields) out.push_back(field.fullName());
  return out;
}

// UTF-8 code points, for column widths.
std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  // A byte counts unless it is a continuation byte (bit pattern 10xxxxxx), so "São", four bytes,
  // has width 3.
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// Buffers every row as text, with NULL shown as "NULL", then prints the aligned table and a count
// line, "(1 row)" or "(N rows)".
class TableWriter final : public RecordWriter {
 public:
  explicit TableWriter(std::ostream& out) : out_(out) {}
  void begin(const dp::Metadata& metadata) override {
    metadata_ = metadata;
    header_ = names(metadata);
  }
  void rows(const std::vector<dp::Row>& rows) override {
    for (const dp::Row& row : rows) {
      std::vector<std::string> cells;
      // Cells beyond the metadata's fields are dropped; a shorter row yields fewer cells, and
      // writeTable pads the missing ones with blanks.
      for (std::size_t i = 0; i < row.cells.size() && i < metadata_.fields.size(); ++i) {
        cells.push_back(cellText(row.cells[i], metadata_.fields[i]).value_or("NULL"));
      }
      rows_.push_back(std::move(cells));
    }
  }
  void end() override {
    writeTable(out_, header_, rows_);
    out_ << "(" << rows_.size() << (rows_.size() == 1 ? " row)\n" : " rows)\n");
  }

 private:
  std::ostream& out_;
  dp::Metadata metadata_;
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// Writes the header in begin and each row as it arrives, with CRLF line ends; a NULL cell leaves
// its field empty, which is also what an empty string produces.
class CsvWriter final : public RecordWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(out) {}
  void begin(const dp::Metadata& metadata) override {
    metadata_ = metadata;
    const auto header = names(metadata);
    for (std::size_t i = 0; i < header.size(); ++i) out_ << (i ? "," : "") << quoted(header[i]);
    out_ << "\r\n";
  }
  void rows(const std::vector<dp::Row>& rows) override {
    for (const dp::Row& row : rows) {
      for (std::size_t i = 0; i < row.cells.size() && i < metadata_.fields.size(); ++i) {
        if (i) out_ << ',';
        if (const auto text = cellText(row.cells[i], metadata_.fields[i])) out_ << quoted(*text);
      }
      out_ << "\r\n";
    }
  }
  // Nothing is buffered here, so ending only flushes the stream.
  void end() override { out_.flush(); }

 private:
  // Quotes only text containing a comma, a double quote, CR or LF, and doubles each quote inside:
  // a"b becomes "a""b".
  static std::string quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
      out += c;
      if (c == '"') out += '"';
    }
    return out + "\"";
  }
  std::ostream& out_;
  dp::Metadata metadata_;
};

// Writes a JSON array with one compact object per row, keyed by the field's full name;
// ordered_json keeps the columns in metadata order.
class JsonWriter final : public RecordWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  void begin(const dp::Metadata& metadata) override {
    metadata_ = metadata;
    out_ << "[";
  }
  void rows(const std::vector<dp::Row>& rows) override {
    for (const dp::Row& row : rows) {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (std::size_t i = 0; i < row.cells.size() && i < metadata_.fields.size(); ++i) {
        const dp::FieldDescriptor& field = metadata_.fields[i];
        const auto text = cellText(row.cells[i], field);
        // NULL becomes JSON null, a boolean cell true or false, an integer or floating column a
        // parsed JSON number, and everything else, BCD included, the cell's text.
        if (!text) {
          object[field.fullName()] = nullptr;
        } else if (const auto* flag = std::get_if<bool>(&row.cells[i].value)) {
          object[field.fullName()] = *flag;
        } else if (isNumber(field) && field.typeWord().code() != dp::TypeCode::FmtBcd &&
                   field.typeWord().code() != dp::TypeCode::Bcd) {
          // Parsing with no callback and exceptions off returns a discarded value instead of
          // throwing when the text is not valid JSON.
          auto number = nlohmann::ordered_json::parse(*text, nullptr, false);
          if (number.is_discarded()) {
            object[field.fullName()] = *text;  // NaN and infinities have no JSON number
          } else {
            object[field.fullName()] = std::move(number);
          }
        } else {
          object[field.fullName()] = *text;  // exact decimals as text, so no digit is lost
        }
      }
      // The first row opens with a newline, later ones with a comma first; the replace handler
      // puts U+FFFD for invalid UTF-8 instead of letting dump throw.
      out_ << (first_ ? "\n  " : ",\n  ") << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      first_ = false;
    }
  }
  // With no rows the output is "[]", otherwise the closing bracket goes on its own line.
  void end() override { out_ << (first_ ? "]\n" : "\n]\n"); }

 private:
  std::ostream& out_;
  dp::Metadata metadata_;
  bool first_ = true;
};

}  // namespace

// A cell for which hasValue is false returns nothing before the visit, so Visitor only ever sees
// present values.
std::optional<std::string> cellText(const dp::Cell& cell, const dp::FieldDescriptor& field) {
  if (!cell.hasValue()) return std::nullopt;
  return std::visit(Visitor{field}, cell.value);
}

// Any format other than Csv or Json, Table included, gets the table writer.
std::unique_ptr<RecordWriter> makeRecordWriter(OutputFormat format, std::ostream& out) {
  switch (format) {
    case OutputFormat::Csv: return std::make_unique<CsvWriter>(out);
    case OutputFormat::Json: return std::make_unique<JsonWriter>(out);
    default: return std::make_unique<TableWriter>(out);
  }
}

// Each column's width is the widest of its header and cells, cells beyond the header are ignored,
// and columns are separated by two spaces with no padding after the last. Header ID, Name and row
// 7, Ana give widths 2 and 4: "ID  Name", "--  ----", "7   Ana".
void writeTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const std::string& name : header) widths.push_back(displayWidth(name));
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < cells.size() ? cells[i] : "";
      text += cell;
      if (i + 1 < widths.size()) text += std::string(widths[i] - displayWidth(cell) + 2, ' ');
    }
    out << text << '\n';
  };
  line(header);
  std::vector<std::string> rule;
  for (const std::size_t w : widths) rule.push_back(std::string(w, '-'));
  line(rule);
  for (const auto& row : rows) line(row);
}

}  // namespace brevant::tools
