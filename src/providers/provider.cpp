/*
 * Serves one catalogue entry's operations through an EntryDataset it owns, keeping the statement,
 * the parameters and the open cursor from one call to the next. getRecords and execute first take
 * the command text and parameter list the client sent, which may replace the statement or close
 * the dataset. writeRecords then fetches rows in batches into a binary or XML packet. described_
 * records whether field descriptions were sent since the statement changed, so later packets can
 * leave them out. Row requests and change sets are parsed from the client's binary packet and
 * passed to refreshRow and applyDelta.
 */
#include "providers/provider.h"

#include <algorithm>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/xml_writer.h"
#include "providers/packet_values.h"
#include "providers/provider_errors.h"
#include "providers/sql_resolver.h"

namespace brevant::providers {
namespace {

namespace dp = datapacket;
using namespace records_options;

// The number of rows asked of the dataset per fetch. With a count of -1, fetching goes on in
// batches of this size until one comes back short.
constexpr std::size_t kFetchBatch = 256;

Variant packetVariant(std::vector<std::uint8_t> bytes) { return Variant::byteArray(std::move(bytes)); }

Variant outputParams(const std::vector<ClientParam>& params) {
  std::vector<ClientParam> outputs;
  std::copy_if(params.begin(), params.end(), std::back_inserter(outputs), isOutputParam);
  return datasnap::packClientParams(outputs);
}

// A packet a client sent (delta, row): bytes of a binary packet.
dp::DataPacket clientPacket(const Variant& value) {
  try {
    if (!value.isByteArray()) throw dp::DataPacketError("not a byte array");
    return dp::readDataPacket(value.asArray().packed);
  } catch (const dp::DataPacketError&) {
    throw ProviderError("EDBClient", kServiceErrorCode, "Mismatch in datapacket");
  }
}

}  // namespace

Provider::Provider(const CatalogueEntry& entry, firebird::Connection& connection) : dataset_(entry, connection) {}

void Provider::takeCommandText(std::u16string_view commandText) {
  if (commandText.empty()) return;
  if (!entry().allowsCommandText()) raiseDatabaseError(error_text::kCommandTextNotAllowed);
  // Only a change of statement, as setCommandText reports it, makes the next packet carry field
  // descriptions again.
  if (dataset_.setCommandText(commandText)) described_ = false;
}

void Provider::takeParams(const Variant& params) {
  // An Unassigned list leaves the dataset's parameters and open cursor as they are.
  if (params.isEmpty()) return;
  auto unpacked = datasnap::unpackClientParams(params);
  if (!unpacked) raiseDatabaseError("Invalid parameter list: " + unpacked.error().detail);
  std::vector<ClientParam> given = typedParams(std::move(unpacked.value()));
  // An identical list keeps the dataset open, so the next packet continues from the row where the
  // last one stopped.
  if (sameParams(given, dataset_.params())) return;
  // An empty list closes the dataset but keeps the values it had.
  if (!given.empty()) dataset_.replaceParams(std::move(given));
  dataset_.close();
}

void Provider::reset() { dataset_.close(); }

dp::Row Provider::packetRow(const firebird::Row& row) const {
  dp::Row out;
  out.cells.reserve(dataset_.fields().size());
  for (const BoundField& field : dataset_.fields()) out.cells.push_back(packetCell(row.at(field.column), field.def));
  return out;
}

Variant Provider::writeRecords(std::int32_t count, std::int32_t options, std::int32_t& recsOut) {
  dataset_.open();
  const bool withMetadata = (options & kMetadata) != 0 || count == 0 || !described_;
  const bool xml = (options & (kXml | kXmlUtf8)) != 0;
  std::optional<dp::PacketWriter> writer;
  dp::DataPacket xmlPacket{dataset_.metadata(), withMetadata, {}};
  // Binary rows are streamed into the writer as they arrive. XML rows are collected in xmlPacket
  // and the whole packet is written after the loop.
  if (!xml) writer.emplace(dataset_.metadata(), withMetadata);

  std::int64_t written = 0;
  // With a count of 300 the batches ask for 256 and then 44. If the second batch returns only 10
  // rows, written is 266 and the loop ends.
  while (count < 0 || written < count) {
    const std::size_t wanted =
        count < 0 ? kFetchBatch : std::min<std::size_t>(kFetchBatch, static_cast<std::size_t>(count - written));
    const std::vector<firebird::Row> rows = dataset_.fetch(wanted);
    for (const firebird::Row& row : rows) {
      if (writer) {
        writer->appendRow(packetRow(row));
      } else {
        xmlPacket.rows.push_back(packetRow(row));
      }
    }
    written += static_cast<std::int64_t>(rows.size());
    if (rows.size() < wanted) break;
  }
  recsOut = static_cast<std::int32_t>(written);
  if (withMetadata) described_ = true;
  // With a count of -1 this always closes, because written is never -1. A count of 0 writes
  // nothing and leaves the dataset as it was.
  if (recsOut != count) reset();  // the rows ran out
  if (!xml) return packetVariant(writer->finish());
  const std::string text = dp::writeXmlPacket(xmlPacket, {(options & kXmlUtf8) != 0});
  return packetVariant(std::vector<std::uint8_t>(text.begin(), text.end()));
}

ProviderOperations::RecordsReply Provider::getRecords(std::int32_t count, std::int32_t options,
                                                      std::u16string_view commandText, const Variant& params) {
  ProviderOperations::RecordsReply reply;
  // A reset with a count of 0 only closes: the command text and parameters are not taken, and the
  // packet stays null.
  const bool resetOnly = (options & kReset) != 0 && count == 0;
  if (!resetOnly) {
    takeCommandText(commandText);
    takeParams(params);
  }
  reply.packet = Variant::null();
  try {
    // A reset with a nonzero count closes first, so the packet starts again from the first row.
    if ((options & kReset) != 0) reset();
    if (!resetOnly) reply.packet = writeRecords(count, options, reply.recsOut);
  } catch (...) {
    reset();
    throw;
  }
  // Params that are not an array are echoed as sent. With an array list, a positive count returns
  // every parameter, and otherwise only the output ones go back.
  if (!params.isArray()) {
    reply.params = params;
  } else if (count > 0) {
    reply.params = datasnap::packClientParams(dataset_.params());
  } else {
    reply.params = outputParams(dataset_.params());
  }
  return reply;
}

ProviderOperations::ExecuteReply Provider::execute(std::u16string_view commandText, const Variant& params) {
  takeCommandText(commandText);
  takeParams(params);
  const firebird::Dataset::ExecResult result = dataset_.execute();
  dataset_.takeOutputs(result.outputs);
  ProviderOperations::ExecuteReply reply;
  reply.params = outputParams(dataset_.params());
  return reply;
}

Variant Provider::getParams() const { return datasnap::packClientParams(dataset_.params()); }

Variant Provider::rowRequest(const Variant& row, std::int32_t requestType) {
  if (!entry().hasConnection) raiseDatabaseError(error_text::kConnectionRequired);
  dp::DataPacket packet = refreshRow(dataset_, clientPacket(row), requestType);
  return packetVariant(dp::writeDataPacket(packet));
}

ProviderOperations::ApplyReply Provider::applyUpdates(const Variant& delta, std::int32_t maxErrors) {
  if (!entry().hasConnection) raiseDatabaseError(error_text::kConnectionRequired);
  const dp::DataPacket packet = clientPacket(delta);
  ApplyResult result;
  // Packet errors raised while the delta is applied give the same mismatch error as an unreadable
  // delta.
  try {
    result = applyDelta(dataset_, packet, maxErrors);
  } catch (const dp::DataPacketError&) {
    throw ProviderError("EDBClient", kServiceErrorCode, "Mismatch in datapacket");
  }
  ProviderOperations::ApplyReply reply;
  reply.errorCount = result.errorCount;
  // A null errors variant tells the client that no error packet was produced.
  reply.errors = result.errors ? packetVariant(dp::writeDataPacket(*result.errors)) : Variant::null();
  return reply;
}

}  // namespace brevant::providers
