/*
 * Parses a binary data packet in one forward pass over the bytes. Cursor holds the read position
 * and refuses any read longer than what remains, so every field access is bounds-checked.
 * PacketReader walks the header, the column descriptors (recursing into nested levels), the
 * dataset properties and then the rows, throwing DataPacketError on anything that does not add up.
 * Rows either accumulate in the returned packet or go one at a time to a handler. Each public call
 * builds a fresh reader, since the cursor position and the running cell count are never reset.
 */
#include "datapacket/binary_reader.h"

#include <string>

#include "datapacket/byte_order.h"
#include "datapacket/column_kind.h"
#include "datapacket/data_packet_error.h"

namespace brevant::datapacket {
namespace {

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }

  // The size is compared with what remains before any arithmetic on the position, so a huge n
  // cannot wrap. Each caller names the item, giving messages such as "column name needs 12 bytes,
  // 3 left" at the offset reached.
  std::span<const std::uint8_t> take(std::size_t n, const char* what) {
    if (n > remaining()) {
      throw DataPacketError(std::string("packet truncated at offset ") + std::to_string(pos_) + ": " + what +
                            " needs " + std::to_string(n) + " bytes, " + std::to_string(remaining()) + " left");
    }
    const auto out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  std::uint8_t u8(const char* what) { return take(1, what)[0]; }
  std::uint16_t u16(const char* what) { return loadU16(take(2, what)); }
  std::uint32_t u32(const char* what) { return loadU32(take(4, what)); }
  std::uint64_t u64(const char* what) { return loadU64(take(8, what)); }
  // The prefix size comes from a type's size field: 1 and 2 read that many bytes, and any other
  // value reads four.
  std::uint32_t length(std::size_t prefixSize, const char* what) {
    switch (prefixSize) {
      case 1:
        return u8(what);
      case 2:
        return u16(what);
      default:
        return u32(what);
    }
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

class PacketReader {
 public:
  PacketReader(std::span<const std::uint8_t> bytes, const ReadLimits& limits) : in_(bytes), limits_(limits) {}

  // Rows go to onRow as they are read when it is set, into the packet's rows otherwise.
  DataPacket read(const Metadata* earlier, const RowHandler* onRow = nullptr) {
    // Both the current and the older signature are accepted; anything else is refused before
    // further fields are read.
    const std::uint32_t magic = in_.u32("signature");
    if (magic != kPacketMagic && magic != kOldPacketMagic) throw DataPacketError("not a binary data packet");
    const std::uint16_t major = in_.u16("version");
    const std::uint16_t minor = in_.u16("version");
    if (major > 3 || minor > 3) {
      throw DataPacketError("unsupported packet version " + std::to_string(major) + "." + std::to_string(minor));
    }
    // Header layout after the two version words: header size, column count, row count, property
    // bits and a 16-bit data offset, 24 bytes in all.
    const std::uint32_t headerSize = in_.u32("header size");
    const std::uint16_t columnCount = in_.u16("column count");
    const std::uint32_t rowCount = in_.u32("row count");
    const std::uint32_t properties = in_.u32("packet properties");
    const std::uint16_t dataOffset = in_.u16("data offset");
    if (headerSize < kHeaderSize) throw DataPacketError("header size " + std::to_string(headerSize) + " is below 24");
    // Bytes between the 24 fixed header bytes and the stated header size are skipped unread. The
    // check just above keeps this subtraction from wrapping.
    in_.take(headerSize - kHeaderSize, "header");
    if ((properties & 0x8000u) != 0) throw DataPacketError("packets with an XML body are not supported");

    DataPacket packet;
    // Property bit 1 says column descriptors follow the header.
    packet.includesMetadata = (properties & 1u) != 0;
    if (packet.includesMetadata) {
      std::size_t consumed = 0;
      // columnCount counts the columns of every level together; readLevel consumes them
      // recursively against that one total.
      packet.metadata.fields = readLevel(columnCount, 0, consumed);
      packet.metadata.properties = readProperties("dataset property");
    } else {
      if (earlier == nullptr) throw DataPacketError("packet carries no metadata and none is known from before");
      // A column count of 0 means the packet states none; any other count must equal the total of
      // the earlier metadata.
      if (columnCount != 0 && columnCount != earlier->totalColumnCount()) {
        throw DataPacketError("packet has " + std::to_string(columnCount) + " columns, the known metadata " +
                              std::to_string(earlier->totalColumnCount()));
      }
      packet.metadata = *earlier;
      // The copied metadata is checked again, so a column type this reader cannot decode fails
      // here rather than in the middle of a row.
      for (const FieldDescriptor& f : packet.metadata.fields) checkColumnTypes(f);
    }
    // Property bit 2 marks the data offset as valid, and it must then equal the position where
    // metadata ended. Example: a 24-byte header with no metadata requires an offset of 24.
    if ((properties & 2u) != 0 && dataOffset != in_.position()) {
      throw DataPacketError("data offset " + std::to_string(dataOffset) + " does not match the end of metadata at " +
                            std::to_string(in_.position()));
    }

    // A forged count of about four billion fails here at once rather than after reading rows into
    // memory.
    requireRowsBacked(rowCount, "row count");
    for (std::uint32_t i = 0; i < rowCount; ++i) {
      if (onRow != nullptr) {
        (*onRow)(readRow(packet.metadata.fields, 0));
      } else {
        packet.rows.push_back(readRow(packet.metadata.fields, 0));
      }
    }
    // Trailing bytes are refused, so a packet must be consumed exactly.
    if (in_.remaining() != 0) {
      throw DataPacketError(std::to_string(in_.remaining()) + " bytes after the last row");
    }
    return packet;
  }

 private:
  // Recurses through nested children so that every level's column types are decodable.
  static void checkColumnTypes(const FieldDescriptor& f) {
    valueKindOf(f.typeWord(), f.name);
    for (const FieldDescriptor& child : f.children) checkColumnTypes(child);
  }

  // A row takes at least one byte, so a count above the remaining bytes is a lie.
  void requireRowsBacked(std::uint64_t count, const char* what) const {
    if (count > in_.remaining()) {
      throw DataPacketError(std::string(what) + " " + std::to_string(count) + " exceeds the " +
                            std::to_string(in_.remaining()) + " bytes left");
    }
  }

  // Reads the columns of one level; `total` counts them together with the columns of their nested levels.
  std::vector<FieldDescriptor> readLevel(std::size_t total, std::size_t depth, std::size_t& consumed) {
    // Example: total 3 with a nested column A of size 2 holding B and C. A raises consumed to 1; 1
    // + 2 is not above 3, so B and C are read; consumed becomes 3 and the loop ends.
    std::vector<FieldDescriptor> fields;
    while (consumed < total) {
      FieldDescriptor f;
      const std::uint8_t nameLength = in_.u8("column name length");
      const auto name = in_.take(nameLength, "column name");
      f.name.assign(name.begin(), name.end());
      f.type = in_.u32("column type");
      f.attributes = in_.u16("column attributes");
      f.properties = readProperties("column property");
      const TypeWord type = f.typeWord();
      valueKindOf(type, f.name);
      ++consumed;
      if (type.nestedTable()) {
        // Depth counts nested levels below the top, so with the default limit of 8 a ninth level
        // down is refused.
        if (depth + 1 > limits_.maxNestingDepth) throw DataPacketError("nested datasets deeper than allowed");
        const std::size_t childTotal = type.size();
        // A nested column with no columns, or with more columns than the header has left, is
        // refused. This also means each recursion consumes at least one column, so the loop ends.
        if (childTotal == 0 || consumed + childTotal > total) {
          throw DataPacketError("nested column '" + f.name + "' claims " + std::to_string(childTotal) +
                                " columns, more than the header has");
        }
        std::size_t childConsumed = 0;
        f.children = readLevel(childTotal, depth + 1, childConsumed);
        // The nested level's dataset properties follow its column descriptors.
        f.childProperties = readProperties("dataset property");
        consumed += childTotal;
      }
      fields.push_back(std::move(f));
    }
    return fields;
  }

  std::vector<Property> readProperties(const char* what) {
    const std::uint16_t count = in_.u16(what);
    std::vector<Property> properties;
    for (std::uint16_t i = 0; i < count; ++i) {
      Property p;
      const std::uint8_t nameLength = in_.u8(what);
      const auto name = in_.take(nameLength, what);
      p.name.assign(name.begin(), name.end());
      p.type = in_.u32(what);
      const TypeWord t = p.typeWord();
      std::size_t length = 0;
      // An array stores an element count, then count times element size bytes. The count is
      // compared with remaining divided by size, so the product can neither overflow nor claim
      // bytes that are not present.
      if (t.array()) {
        if (t.varying() || t.size() == 0) throw DataPacketError("property '" + p.name + "' has an invalid array type");
        const std::uint64_t elements = in_.u32(what);
        if (elements > in_.remaining() / t.size()) {
          throw DataPacketError("property '" + p.name + "' claims more elements than the packet holds");
        }
        length = static_cast<std::size_t>(elements * t.size());
      } else if (t.varying()) {
        // A varying property carries a length prefix whose width is the type's size.
        if (t.size() != 1 && t.size() != 2 && t.size() != 4) {
          throw DataPacketError("property '" + p.name + "' has a length prefix that is not 1, 2 or 4 bytes");
        }
        length = in_.length(t.size(), what);
      } else {
        // A fixed property occupies exactly its type's size.
        length = t.size();
      }
      const auto data = in_.take(length, what);
      p.data.assign(data.begin(), data.end());
      properties.push_back(std::move(p));
    }
    return properties;
  }

  Row readRow(const std::vector<FieldDescriptor>& fields, std::size_t depth) {
    // Each row costs its column count plus one, counted across all levels. For example, a 3-column
    // row adds 4, and a row of a level with no columns still adds 1, so empty rows cannot be
    // repeated without limit.
    cells_ += fields.size() + 1;  // an empty level still costs a row
    if (cells_ > limits_.maxCells) throw DataPacketError("packet holds more cells than allowed");
    Row row;
    row.status = in_.u8("record status");
    // The flags take two bits per column and four columns per byte, lowest bits first. Five
    // columns take (5 + 3) / 4 = 2 bytes, and column 4 sits in bits 0 to 1 of the second byte.
    const auto flags = in_.take((fields.size() + 3) / 4, "field flags");
    row.cells.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto state = static_cast<CellState>((flags[i / 4] >> (2 * (i % 4))) & 3u);
      Cell cell{state, {}};
      // Only present cells have bytes in the stream; every other state is carried by its flag
      // alone.
      if (state == CellState::Present) cell.value = readValue(fields[i], depth);
      row.cells.push_back(std::move(cell));
    }
    return row;
  }

  Value readValue(const FieldDescriptor& field, std::size_t depth) {
    const TypeWord t = field.typeWord();
    const ValueKind kind = valueKindOf(t, field.name);
    switch (kind) {
      case ValueKind::Nested: {
        const std::uint32_t count = in_.u32("nested row count");
        NestedRows nested;
        // A count with the delayed bit set means the nested rows were not fetched, and no rows
        // follow.
        if ((count & kDelayedBit) != 0) {
          nested.fetched = false;
          return nested;
        }
        requireRowsBacked(count, "nested row count");
        for (std::uint32_t i = 0; i < count; ++i) nested.rows.push_back(readRow(field.children, depth + 1));
        return nested;
      }
      case ValueKind::AnsiString:
      case ValueKind::WideString:
      case ValueKind::Binary:
      case ValueKind::Raw:
        // Variable-length strings, binaries and raw values branch off here; fixed-size values of
        // these kinds fall through to the fixed read below.
        if (t.varying()) return readVarying(t, kind);
        break;
      default:
        break;
    }
    const auto b = in_.take(fixedValueSize(t, kind), "field value");
    switch (kind) {
      case ValueKind::Int:
        // Signed values are sign-extended from their stored width; for example, a 2-byte 0xFFFE
        // reads as -2.
        switch (b.size()) {
          case 1:
            return std::int64_t{static_cast<std::int8_t>(b[0])};
          case 2:
            return std::int64_t{static_cast<std::int16_t>(loadU16(b))};
          case 4:
            return std::int64_t{static_cast<std::int32_t>(loadU32(b))};
          default:
            return static_cast<std::int64_t>(loadU64(b));
        }
      case ValueKind::UInt:
        switch (b.size()) {
          case 1:
            return std::uint64_t{b[0]};
          case 2:
            return std::uint64_t{loadU16(b)};
          case 4:
            return std::uint64_t{loadU32(b)};
          default:
            return loadU64(b);
        }
      case ValueKind::Bool: {
        bool value = false;
        // Any non-zero byte of the stored width makes the value true.
        for (const std::uint8_t byte : b) value = value || byte != 0;
        return value;
      }
      case ValueKind::Double:
        return bitsToDouble(loadU64(b));
      case ValueKind::Single:
        return bitsToFloat(loadU32(b));
      case ValueKind::Bcd: {
        // The bytes go into a zero-filled array of Bcd::kSize.
        std::array<std::uint8_t, Bcd::kSize> bytes{};
        std::copy(b.begin(), b.end(), bytes.begin());
        return Bcd(bytes);
      }
      case ValueKind::Date:
        return Date{static_cast<std::int32_t>(loadU32(b))};
      case ValueKind::Time:
        return Time{static_cast<std::int32_t>(loadU32(b))};
      case ValueKind::DateTime:
        return DateTime{bitsToDouble(loadU64(b))};
      case ValueKind::SqlTimeStamp:
        return readSqlTimeStamp(b);
      case ValueKind::SqlTimeStampOffset:
        // The 16 timestamp bytes are followed by two signed 16-bit zone parts, at offsets 16 and
        // 18.
        return SqlTimeStampOffset{readSqlTimeStamp(b), static_cast<std::int16_t>(loadU16(b.subspan(16))),
                                  static_cast<std::int16_t>(loadU16(b.subspan(18)))};
      case ValueKind::Binary:
        return Bytes(b.begin(), b.end());
      default:
        return RawValue{Bytes(b.begin(), b.end())};
    }
  }

  static SqlTimeStamp readSqlTimeStamp(std::span<const std::uint8_t> b) {
    // Year is signed; month through second are 16-bit words at offsets 2 to 10, and the 32-bit
    // fraction sits at offset 12.
    return SqlTimeStamp{static_cast<std::int16_t>(loadU16(b)),
                        loadU16(b.subspan(2)),
                        loadU16(b.subspan(4)),
                        loadU16(b.subspan(6)),
                        loadU16(b.subspan(8)),
                        loadU16(b.subspan(10)),
                        loadU32(b.subspan(12))};
  }

  Value readVarying(TypeWord t, ValueKind kind) {
    const std::uint32_t length = in_.length(t.size(), "value length");
    // A binary with a 4-byte prefix whose length word carries the delayed bit is a blob left
    // unfetched. The word is kept as it is, and no bytes follow.
    if (kind == ValueKind::Binary && t.size() == 4 && (length & kDelayedBit) != 0) return BlobNotFetched{length};
    const auto b = in_.take(length, "field value");
    switch (kind) {
      case ValueKind::AnsiString:
        return std::string(b.begin(), b.end());
      case ValueKind::WideString: {
        // Wide strings are 16-bit code units read two bytes apart, so an odd byte count cannot be
        // a whole string.
        if (b.size() % 2 != 0) throw DataPacketError("wide string with an odd byte count");
        std::u16string text(b.size() / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(loadU16(b.subspan(2 * i)));
        return text;
      }
      case ValueKind::Binary:
        return Bytes(b.begin(), b.end());
      default:
        return RawValue{Bytes(b.begin(), b.end())};
    }
  }

  Cursor in_;
  ReadLimits limits_;
  std::uint64_t cells_ = 0;
};

}  // namespace

bool hasBinaryPacketSignature(std::span<const std::uint8_t> bytes) {
  // Fewer than four bytes cannot hold a signature.
  if (bytes.size() < 4) return false;
  const std::uint32_t magic = loadU32(bytes);
  return magic == kPacketMagic || magic == kOldPacketMagic;
}

DataPacket readDataPacket(std::span<const std::uint8_t> bytes, const Metadata* earlierMetadata,
                          const ReadLimits& limits) {
  return PacketReader(bytes, limits).read(earlierMetadata);
}

DataPacket readDataPacketRows(std::span<const std::uint8_t> bytes, const Metadata* earlierMetadata,
                              const RowHandler& onRow, const ReadLimits& limits) {
  return PacketReader(bytes, limits).read(earlierMetadata, &onRow);
}

}  // namespace brevant::datapacket
