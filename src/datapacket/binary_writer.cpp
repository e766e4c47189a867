/*
 * Serialises the packet model into the binary layout the reader parses. PacketWriter writes the
 * 24-byte header and the column descriptors in its constructor, appends each row as it comes, and
 * patches the row count into the header in finish. writeDataPacket drives it for a whole packet.
 * Column definitions are checked as they are written, and every value is checked against its
 * column's type, size, length prefix and WIDTH. The first mismatch raises DataPacketError.
 */
#include "datapacket/binary_writer.h"

#include <limits>
#include <string>

#include "datapacket/binary_reader.h"
#include "datapacket/byte_order.h"
#include "datapacket/column_kind.h"
#include "datapacket/data_packet_error.h"

namespace brevant::datapacket {
namespace {

// A descriptor name has a one-byte length, and longer names are refused outright.
constexpr std::size_t kMaxDescriptorName = 31;

[[noreturn]] void fail(const std::string& column, const std::string& what) {
  throw DataPacketError("field '" + column + "': " + what);
}

void writeLength(std::vector<std::uint8_t>& out, std::size_t prefixSize, std::size_t length,
                 const std::string& column) {
  // The longest lengths are 255 for a 1-byte prefix, 65535 for a 2-byte prefix and 0x7FFFFFFF for
  // a 4-byte prefix, which keeps the top bit of the length word clear.
  const std::uint64_t limit = prefixSize == 1 ? 0xFFu : prefixSize == 2 ? 0xFFFFu : 0x7FFFFFFFu;
  if (length > limit) fail(column, "value of " + std::to_string(length) + " bytes does not fit its length prefix");
  switch (prefixSize) {
    case 1:
      out.push_back(static_cast<std::uint8_t>(length));
      break;
    case 2:
      storeU16(out, static_cast<std::uint16_t>(length));
      break;
    default:
      storeU32(out, static_cast<std::uint32_t>(length));
      break;
  }
}

void writeProperty(std::vector<std::uint8_t>& out, const Property& p) {
  if (p.name.size() > 255) throw DataPacketError("property name longer than 255 bytes: " + p.name.substr(0, 40));
  out.push_back(static_cast<std::uint8_t>(p.name.size()));
  out.insert(out.end(), p.name.begin(), p.name.end());
  storeU32(out, p.type);
  const TypeWord t = p.typeWord();
  // An array property stores its element count, so its data must be a whole number of elements.
  if (t.array()) {
    if (t.varying() || t.size() == 0 || p.data.size() % t.size() != 0) {
      throw DataPacketError("property '" + p.name + "': data does not match its array type");
    }
    storeU32(out, static_cast<std::uint32_t>(p.data.size() / t.size()));
  } else if (t.varying()) {
    if (t.size() != 1 && t.size() != 2 && t.size() != 4) {
      throw DataPacketError("property '" + p.name + "': length prefix is not 1, 2 or 4 bytes");
    }
    writeLength(out, t.size(), p.data.size(), "property " + p.name);
  } else if (p.data.size() != t.size()) {
    throw DataPacketError("property '" + p.name + "': " + std::to_string(p.data.size()) + " bytes for a size of " +
                          std::to_string(t.size()));
  }
  out.insert(out.end(), p.data.begin(), p.data.end());
}

void writeProperties(std::vector<std::uint8_t>& out, const std::vector<Property>& properties) {
  // The count goes into a 16-bit field.
  if (properties.size() > 0xFFFF) throw DataPacketError("more than 65535 properties");
  storeU16(out, static_cast<std::uint16_t>(properties.size()));
  for (const Property& p : properties) writeProperty(out, p);
}

void writeLevel(std::vector<std::uint8_t>& out, const std::vector<FieldDescriptor>& fields) {
  for (const FieldDescriptor& f : fields) {
    if (f.name.size() > kMaxDescriptorName) {
      fail(f.name, "names longer than 31 bytes go into the FIELDNAME property, not the descriptor");
    }
    valueKindOf(f.typeWord(), f.name);
    out.push_back(static_cast<std::uint8_t>(f.name.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
    // The reader reads exactly the nested type's size in columns below a nested column, so the
    // children's total, nested levels included, must match it.
    if (f.typeWord().nestedTable() && Metadata{f.children, {}}.totalColumnCount() != f.typeWord().size()) {
      fail(f.name, "nested column count does not match its columns");
    }
    storeU32(out, f.type);
    storeU16(out, f.attributes);
    writeProperties(out, f.properties);
    // The children's descriptors and dataset properties follow the nested column's own properties,
    // in the order readLevel expects.
    if (f.typeWord().nestedTable()) {
      writeLevel(out, f.children);
      writeProperties(out, f.childProperties);
    }
  }
}

bool needsVersion2(const std::vector<FieldDescriptor>& fields) {
  for (const FieldDescriptor& f : fields) {
    // A type code above 11 at any depth raises the major version from 1 to 2.
    if (static_cast<unsigned>(f.typeWord().code()) > 11 || needsVersion2(f.children)) return true;
  }
  return false;
}

template <class T>
const T& expect(const Value& v, const FieldDescriptor& f) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  // fail never returns, so no value is needed after it.
  fail(f.name, "the value's kind does not match the column type");
}

void writeSqlTimeStamp(std::vector<std::uint8_t>& out, const SqlTimeStamp& ts) {
  storeU16(out, static_cast<std::uint16_t>(ts.year));
  storeU16(out, ts.month);
  storeU16(out, ts.day);
  storeU16(out, ts.hour);
  storeU16(out, ts.minute);
  storeU16(out, ts.second);
  storeU32(out, ts.fraction);
}

void writeRow(std::vector<std::uint8_t>& out, const std::vector<FieldDescriptor>& fields, const Row& row);

// Checks a string/bytes length against the column's WIDTH, so a client never gets more than its field holds.
void checkWidth(const FieldDescriptor& f, std::size_t byteLength) {
  const TypeWord t = f.typeWord();
  // Only values with a 1- or 2-byte prefix are checked; fixed types, 4-byte prefixes and a missing
  // or negative WIDTH pass. Example: with WIDTH 10, an 11-byte string is refused.
  if (!t.varying() || t.size() == 4) return;
  if (const auto width = f.width(); width && *width >= 0 && byteLength > static_cast<std::uint64_t>(*width)) {
    fail(f.name, "value of " + std::to_string(byteLength) + " bytes is wider than its WIDTH " + std::to_string(*width));
  }
}

void writeValue(std::vector<std::uint8_t>& out, const FieldDescriptor& f, const Value& v) {
  const TypeWord t = f.typeWord();
  const ValueKind kind = valueKindOf(t, f.name);
  switch (kind) {
    case ValueKind::Int: {
      const std::int64_t x = expect<std::int64_t>(v, f);
      // Example: a 2-byte column gives bits 16 and a range of -32768 to 32767, so 40000 is
      // refused. Bytes are then written least significant first.
      const unsigned bits = 8u * t.size();
      if (bits < 64) {
        const std::int64_t lo = -(std::int64_t{1} << (bits - 1));
        const std::int64_t hi = (std::int64_t{1} << (bits - 1)) - 1;
        if (x < lo || x > hi) fail(f.name, std::to_string(x) + " does not fit " + std::to_string(t.size()) + " bytes");
      }
      for (unsigned i = 0; i < t.size(); ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(x) >> (8 * i)));
      return;
    }
    case ValueKind::UInt: {
      const std::uint64_t x = expect<std::uint64_t>(v, f);
      // Any bit above the column's width refuses the value; for example, 256 does not fit one
      // byte.
      if (t.size() < 8 && x >> (8u * t.size()) != 0) {
        fail(f.name, std::to_string(x) + " does not fit " + std::to_string(t.size()) + " bytes");
      }
      for (unsigned i = 0; i < t.size(); ++i) out.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
      return;
    }
    case ValueKind::Bool: {
      const bool x = expect<bool>(v, f);
      out.push_back(x ? 1 : 0);
      // The first byte holds 1 or 0, and the rest of the column's size is zero-filled.
      for (unsigned i = 1; i < t.size(); ++i) out.push_back(0);
      return;
    }
    case ValueKind::Double:
      storeU64(out, doubleToBits(expect<double>(v, f)));
      return;
    case ValueKind::Single:
      storeU32(out, floatToBits(expect<float>(v, f)));
      return;
    case ValueKind::Bcd: {
      const auto& bytes = expect<Bcd>(v, f).bytes();
      out.insert(out.end(), bytes.begin(), bytes.end());
      return;
    }
    case ValueKind::Date:
      storeU32(out, static_cast<std::uint32_t>(expect<Date>(v, f).day));
      return;
    case ValueKind::Time:
      storeU32(out, static_cast<std::uint32_t>(expect<Time>(v, f).milliseconds));
      return;
    case ValueKind::DateTime:
      storeU64(out, doubleToBits(expect<DateTime>(v, f).milliseconds));
      return;
    case ValueKind::SqlTimeStamp:
      writeSqlTimeStamp(out, expect<SqlTimeStamp>(v, f));
      return;
    case ValueKind::SqlTimeStampOffset: {
      const auto& x = expect<SqlTimeStampOffset>(v, f);
      writeSqlTimeStamp(out, x.timeStamp);
      storeU16(out, static_cast<std::uint16_t>(x.timeZoneHour));
      storeU16(out, static_cast<std::uint16_t>(x.timeZoneMinute));
      return;
    }
    case ValueKind::AnsiString: {
      const auto& x = expect<std::string>(v, f);
      checkWidth(f, x.size());
      writeLength(out, t.size(), x.size(), f.name);
      out.insert(out.end(), x.begin(), x.end());
      return;
    }
    case ValueKind::WideString: {
      const auto& x = expect<std::u16string>(v, f);
      // The width check and the length prefix count bytes, two per code unit.
      checkWidth(f, 2 * x.size());
      writeLength(out, t.size(), 2 * x.size(), f.name);
      for (const char16_t c : x) storeU16(out, static_cast<std::uint16_t>(c));
      return;
    }
    case ValueKind::Binary: {
      if (const auto* delayed = std::get_if<BlobNotFetched>(&v)) {
        // Only blob columns may stay unfetched, and only with the delayed bit set in their length
        // word. The word is written as it is, with no data after it.
        if (!t.blob() || (delayed->lengthWord & kDelayedBit) == 0) fail(f.name, "only blobs can be left unfetched");
        storeU32(out, delayed->lengthWord);
        return;
      }
      const auto& x = expect<Bytes>(v, f);
      if (t.varying()) {
        checkWidth(f, x.size());
        writeLength(out, t.size(), x.size(), f.name);
      } else if (x.size() != t.size()) {
        fail(f.name, std::to_string(x.size()) + " bytes for a fixed size of " + std::to_string(t.size()));
      }
      out.insert(out.end(), x.begin(), x.end());
      return;
    }
    case ValueKind::Nested: {
      const auto& x = expect<NestedRows>(v, f);
      if (!x.fetched) {
        // An unfetched nested value is written as the delayed bit alone, with no rows after it.
        storeU32(out, kDelayedBit);
        return;
      }
      // The count must stay below the delayed bit, or the reader would take it as an unfetched
      // mark.
      if (x.rows.size() >= kDelayedBit) fail(f.name, "too many nested rows");
      storeU32(out, static_cast<std::uint32_t>(x.rows.size()));
      for (const Row& child : x.rows) writeRow(out, f.children, child);
      return;
    }
    case ValueKind::Raw: {
      const auto& x = expect<RawValue>(v, f).bytes;
      if (t.varying()) {
        writeLength(out, t.size(), x.size(), f.name);
      } else if (x.size() != t.size()) {
        fail(f.name, std::to_string(x.size()) + " bytes for a fixed size of " + std::to_string(t.size()));
      }
      out.insert(out.end(), x.begin(), x.end());
      return;
    }
  }
}

void writeRow(std::vector<std::uint8_t>& out, const std::vector<FieldDescriptor>& fields, const Row& row) {
  if (row.cells.size() != fields.size()) {
    throw DataPacketError("row has " + std::to_string(row.cells.size()) + " cells for " +
                          std::to_string(fields.size()) + " columns");
  }
  out.push_back(row.status);
  // The flag bytes are reserved zero-filled and filled in as cells are written, since the values
  // follow the flags in the stream.
  const std::size_t flagsAt = out.size();
  out.resize(out.size() + (fields.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Cell& cell = row.cells[i];
    // Example: cell 5 lands in byte flagsAt + 1, bits 2 to 3.
    out[flagsAt + i / 4] |= static_cast<std::uint8_t>(static_cast<unsigned>(cell.state) << (2 * (i % 4)));
    if (cell.state == CellState::Present) writeValue(out, fields[i], cell.value);
  }
}

}  // namespace

PacketWriter::PacketWriter(Metadata metadata, bool includeMetadata) : metadata_(std::move(metadata)) {
  const std::size_t columns = metadata_.totalColumnCount();
  if (columns > 0xFFFF) throw DataPacketError("more than 65535 columns");
  storeU32(out_, kPacketMagic);
  // The header is written in this order: signature at 0, major and minor version at 4 and 6,
  // header size at 8, columns at 12, row count at 14, properties at 18 and data offset at 22.
  storeU16(out_, needsVersion2(metadata_.fields) ? 2 : 1);
  storeU16(out_, 0);
  storeU32(out_, kHeaderSize);
  storeU16(out_, static_cast<std::uint16_t>(columns));
  storeU32(out_, 0);  // row count, set by finish()
  // Value 3 is the metadata bit plus the valid-offset bit; without metadata, only the offset bit
  // is set.
  storeU32(out_, includeMetadata ? 3u : 2u);
  storeU16(out_, 0);  // data offset
  if (includeMetadata) {
    writeLevel(out_, metadata_.fields);
    writeProperties(out_, metadata_.properties);
  } else {
    std::vector<std::uint8_t> unused;  // the columns are still checked, as rows will be written for them
    writeLevel(unused, metadata_.fields);
  }
  // The data offset is a 16-bit field. When the metadata runs past 65535 bytes, the property word
  // is rewritten without the valid-offset bit, so readers skip the offset check.
  if (out_.size() <= 0xFFFF) {
    patchU16(out_, 22, static_cast<std::uint16_t>(out_.size()));
  } else {
    patchU32(out_, 18, includeMetadata ? 1u : 0u);  // offset does not fit: the flag saying it is valid goes
  }
}

void PacketWriter::appendRow(const Row& row) {
  // The row count is a 32-bit header field.
  if (rows_ == std::numeric_limits<std::uint32_t>::max()) throw DataPacketError("too many rows");
  const std::size_t before = out_.size();
  try {
    writeRow(out_, metadata_.fields, row);
  } catch (...) {
    out_.resize(before);  // a refused row leaves the packet as it was
    throw;
  }
  ++rows_;
}

std::vector<std::uint8_t> PacketWriter::finish() {
  // The row count goes into its header slot at offset 14.
  patchU32(out_, 14, rows_);
  // The buffer is moved out, so rows appended after finish do not reach the returned bytes.
  return std::move(out_);
}

std::vector<std::uint8_t> writeDataPacket(const DataPacket& packet) {
  PacketWriter writer(packet.metadata, packet.includesMetadata);
  for (const Row& row : packet.rows) writer.appendRow(row);
  return writer.finish();
}

}  // namespace brevant::datapacket
