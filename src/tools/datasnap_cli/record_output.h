#pragma once
// How datasnap-cli shows the rows of data packets: an aligned table (kept until the last packet, to size
// its columns), CSV or JSON (both written as the packets arrive). Text columns arrive in the server's ANSI
// code page and are shown as UTF-8.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "datapacket/packet.h"

namespace brevant::tools {

enum class OutputFormat { Table, Csv, Json };

// A cell as text: NULL as nothing; dates "2024-03-05", times "14:30:15.250", timestamps
// "2024-03-05 14:30:15", decimals exactly, memos as text, binary values as hexadecimal.
std::optional<std::string> cellText(const datapacket::Cell& cell, const datapacket::FieldDescriptor& field);

class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  // Once, with the columns of the first packet.
  virtual void begin(const datapacket::Metadata& metadata) = 0;
  virtual void rows(const std::vector<datapacket::Row>& rows) = 0;
  virtual void end() = 0;
};

std::unique_ptr<RecordWriter> makeRecordWriter(OutputFormat format, std::ostream& out);

// A small table of text, aligned (for parameter lists and the like).
void writeTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);

}  // namespace brevant::tools
