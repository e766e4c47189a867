/*
 * Builds the input message that a statement's parameters travel in, and decodes output rows from
 * the buffers Firebird fills. InputMessage asks wireFor for a description of each value and
 * applies it to a copy of the statement's input metadata through a builder. It then writes each
 * null flag and value at the offsets the resulting metadata gives, and text bound to a BLOB
 * parameter is created as a BLOB during that write. describeOutputs records each output column's
 * description and offsets once, and decodeRow uses them to turn one fetched buffer into a Row.
 */
#include "firebird/detail/messages.h"

#include <cstring>
#include <string>

#include "firebird/column_mapping.h"
#include "firebird/detail/blobs.h"
#include "firebird/errors.h"

namespace brevant::firebird::detail {
namespace {

constexpr unsigned kCharSetNone = 0;
constexpr std::size_t kMaxVaryingLength = 32765;

bool isTextType(unsigned type) { return type == sql_type::kText || type == sql_type::kVarying; }

// The description a value travels in.
struct Wire {
  unsigned type;
  unsigned length;
  int scale = 0;
  int subType = 0;
  unsigned charSet = kCharSetNone;
};

struct Described {
  unsigned type;
  int subType;
  unsigned charSet;
};

Wire textWire(std::size_t length, const Described& described) {
  if (length > kMaxVaryingLength) throw DatasetError("Parameter value too long: " + std::to_string(length) + " bytes");
  // The length is never described as zero: an empty text is described with length 1 and written
  // with a zero length prefix.
  Wire wire{sql_type::kVarying, static_cast<unsigned>(length == 0 ? 1 : length)};
  // The described character set is kept only when the parameter is itself text; otherwise
  // kCharSetNone stays.
  if (isTextType(described.type)) wire.charSet = described.charSet;
  return wire;
}

Wire blobWire(const Described& described) {
  Wire wire{sql_type::kBlob, sizeof(ISC_QUAD)};
  wire.subType = described.subType;
  wire.charSet = described.charSet;
  return wire;
}

Wire wireFor(const Value& value, const Described& described) {
  struct Visitor {
    const Described& described;
    // A NULL keeps the statement's type; the constructor never applies this wire to the builder,
    // and its length is never used.
    Wire operator()(const Null&) const { return {described.type, 0}; }
    Wire operator()(bool) const { return {sql_type::kBoolean, 1}; }
    Wire operator()(std::int16_t) const { return {sql_type::kShort, 2}; }
    Wire operator()(std::int32_t) const { return {sql_type::kLong, 4}; }
    Wire operator()(std::int64_t) const { return {sql_type::kInt64, 8}; }
    Wire operator()(float) const { return {sql_type::kFloat, 4}; }
    Wire operator()(double) const { return {sql_type::kDouble, 8}; }
    Wire operator()(const Bcd& bcd) const {
      Wire wire{sql_type::kVarying, static_cast<unsigned>(bcd.toString().size())};
      return wire;
    }
    Wire operator()(const Date&) const { return {sql_type::kDate, 4}; }
    Wire operator()(const Time&) const { return {sql_type::kTime, 4}; }
    Wire operator()(const TimeStamp&) const { return {sql_type::kTimeStamp, 8}; }
    Wire operator()(const std::string& text) const {
      // Text bound to a BLOB parameter becomes a BLOB id; otherwise it goes as varying text,
      // whatever the described type.
      return described.type == sql_type::kBlob ? blobWire(described) : textWire(text.size(), described);
    }
    Wire operator()(const Blob& blob) const {
      return described.type == sql_type::kBlob ? blobWire(described) : textWire(blob.bytes.size(), described);
    }
  };
  return std::visit(Visitor{described}, value);
}

template <typename T>
void put(unsigned char* at, const T& value) {
  std::memcpy(at, &value, sizeof value);
}

// Varying layout is a 16-bit length followed by the bytes, so a 3-byte text occupies 5 bytes.
void putVarying(unsigned char* at, std::string_view bytes) {
  const auto length = static_cast<std::uint16_t>(bytes.size());
  put(at, length);
  std::memcpy(at + sizeof length, bytes.data(), bytes.size());
}

// Writes one value at its offset in the message buffer; type is the wire type, which decides
// between a BLOB id and inline varying text.
struct ValueWriter {
  Status& status;
  Firebird::IAttachment* attachment;
  Firebird::ITransaction* transaction;
  unsigned type;
  unsigned char* at;

  void operator()(const Null&) const {}
  void operator()(bool value) const { put(at, static_cast<FB_BOOLEAN>(value ? FB_TRUE : FB_FALSE)); }
  void operator()(std::int16_t value) const { put(at, value); }
  void operator()(std::int32_t value) const { put(at, value); }
  void operator()(std::int64_t value) const { put(at, value); }
  void operator()(float value) const { put(at, value); }
  void operator()(double value) const { put(at, value); }
  void operator()(const Bcd& value) const { putVarying(at, value.toString()); }
  void operator()(const Date& value) const { put(at, static_cast<ISC_DATE>(value.days)); }
  void operator()(const Time& value) const { put(at, static_cast<ISC_TIME>(value.fractions)); }
  void operator()(const TimeStamp& value) const {
    ISC_TIMESTAMP stamp{static_cast<ISC_DATE>(value.date.days), static_cast<ISC_TIME>(value.time.fractions)};
    put(at, stamp);
  }
  void operator()(const std::string& value) const { writeBytes(value); }
  void operator()(const Blob& value) const { writeBytes(value.bytes); }

  void writeBytes(std::string_view bytes) const {
    if (type == sql_type::kBlob) {
      // Creates the BLOB now, in the given transaction, and stores only its 8-byte id in the
      // message.
      put(at, writeBlob(status, attachment, transaction, bytes));
    } else {
      putVarying(at, bytes);
    }
  }
};

template <typename T>
T get(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
Value integerValue(const Column& column, const unsigned char* at) {
  const T raw = get<T>(at);
  // Scaled integer columns become Bcd with -sqlScale decimal places, so scale -2 passes 2 to
  // fromScaledInteger; other integers stay plain.
  if (isExactDecimal(column.sqlType, column.sqlSubType, column.sqlScale)) {
    return Bcd::fromScaledInteger(raw, static_cast<unsigned>(-column.sqlScale));
  }
  return raw;
}

Value decodeValue(const Column& column, const unsigned char* at, RowContext& context) {
  switch (column.sqlType) {
    case sql_type::kText: {
      // CHAR values fill the whole declared length, padded with spaces.
      std::string text(reinterpret_cast<const char*>(at), column.sqlLength);
      // With trimChar, trailing spaces are removed; an all-space value has no non-space character,
      // so npos + 1 wraps to 0 and the text becomes empty.
      if (context.trimChar) text.erase(text.find_last_not_of(' ') + 1);
      return text;
    }
    case sql_type::kVarying: {
      const auto length = get<std::uint16_t>(at);
      return std::string(reinterpret_cast<const char*>(at + sizeof length), length);
    }
    case sql_type::kShort: return integerValue<std::int16_t>(column, at);
    case sql_type::kLong: return integerValue<std::int32_t>(column, at);
    case sql_type::kInt64: return integerValue<std::int64_t>(column, at);
    case sql_type::kFloat: return get<float>(at);
    case sql_type::kDouble:
    case sql_type::kDFloat: return get<double>(at);
    case sql_type::kDate: return Date{get<ISC_DATE>(at)};
    case sql_type::kTime: return Time{get<ISC_TIME>(at)};
    case sql_type::kTimeStamp: {
      const auto stamp = get<ISC_TIMESTAMP>(at);
      return TimeStamp{Date{stamp.timestamp_date}, Time{stamp.timestamp_time}};
    }
    case sql_type::kBoolean: return get<FB_BOOLEAN>(at) != FB_FALSE;
    case sql_type::kBlob:
      return Blob{readBlob(context.status, context.attachment, context.transaction, get<ISC_QUAD>(at))};
    default: return Null{};  // arrays and untyped NULLs carry no value the layer can read
  }
}

}  // namespace

InputMessage::InputMessage(Status& status, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                           Firebird::IMessageMetadata* described, std::span<const Value> values) {
  // A statement without parameters may have no metadata, and it then takes zero values.
  const unsigned count = described ? described->getCount(&status) : 0;
  if (values.size() != count) {
    throw DatasetError("The statement has " + std::to_string(count) + " parameter(s) but " +
                       std::to_string(values.size()) + " value(s) were given");
  }
  // With no parameters, metadata_ stays null and the buffer stays empty, so metadata() and
  // buffer() both return null.
  if (count == 0) return;

  std::vector<Wire> wires;
  Firebird::IMetadataBuilder* builder = described->getBuilder(&status);
  try {
    for (unsigned i = 0; i < count; ++i) {
      // The statement's own description of parameter i, which wireFor reads for NULLs, BLOB
      // targets and character sets.
      const Described was{described->getType(&status, i), described->getSubType(&status, i),
                          described->getCharSet(&status, i)};
      const Wire wire = wireFor(values[i], was);
      wires.push_back(wire);
      // NULL parameters keep the builder's copy of the statement's description.
      if (isNull(values[i])) continue;
      builder->setType(&status, i, wire.type);
      builder->setLength(&status, i, wire.length);
      builder->setScale(&status, i, wire.scale);
      builder->setSubType(&status, i, wire.subType);
      builder->setCharSet(&status, i, wire.charSet);
    }
    metadata_ = builder->getMetadata(&status);
  } catch (...) {
    builder->release();
    throw;
  }
  // The builder is released on both paths, and metadata_ is the only thing kept from it.
  builder->release();

  // Zero-filled, so every value and flag starts from a known state before the writes below.
  buffer_.assign(metadata_->getMessageLength(&status), 0);
  for (unsigned i = 0; i < count; ++i) {
    unsigned char* nullFlag = buffer_.data() + metadata_->getNullOffset(&status, i);
    // A flag of -1 marks NULL and 0 marks a value; decodeRow treats any nonzero flag as NULL.
    const std::int16_t isNullFlag = isNull(values[i]) ? -1 : 0;
    put(nullFlag, isNullFlag);
    // The value goes at the offset from the rebuilt metadata, not the statement's, because types
    // and lengths may differ.
    std::visit(ValueWriter{status, attachment, transaction, wires[i].type, buffer_.data() + metadata_->getOffset(&status, i)},
               values[i]);
  }
}

InputMessage::~InputMessage() {
  if (metadata_) metadata_->release();
}

OutputLayout describeOutputs(Status& status, Firebird::IMessageMetadata* metadata) {
  OutputLayout layout;
  const unsigned count = metadata->getCount(&status);
  for (unsigned i = 0; i < count; ++i) {
    Column column;
    column.name = metadata->getAlias(&status, i);
    column.relation = metadata->getRelation(&status, i);
    column.field = metadata->getField(&status, i);
    column.sqlType = metadata->getType(&status, i);
    column.sqlSubType = metadata->getSubType(&status, i);
    column.sqlLength = metadata->getLength(&status, i);
    column.sqlScale = metadata->getScale(&status, i);
    column.charSet = metadata->getCharSet(&status, i);
    column.required = !metadata->isNullable(&status, i);
    layout.columns.push_back(std::move(column));
    // Offsets are saved per column so decodeRow can read a fetched buffer without the metadata.
    layout.offsets.push_back(metadata->getOffset(&status, i));
    layout.nullOffsets.push_back(metadata->getNullOffset(&status, i));
  }
  // length sizes the row buffer that Statement allocates for fetches.
  layout.length = metadata->getMessageLength(&status);
  return layout;
}

Row decodeRow(const OutputLayout& layout, const unsigned char* buffer, RowContext& context) {
  Row row;
  row.reserve(layout.columns.size());
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    // A nonzero null flag yields Null without reading the value bytes.
    if (get<std::int16_t>(buffer + layout.nullOffsets[i]) != 0) {
      row.emplace_back(Null{});
    } else {
      row.push_back(decodeValue(layout.columns[i], buffer + layout.offsets[i], context));
    }
  }
  return row;
}

}  // namespace brevant::firebird::detail
