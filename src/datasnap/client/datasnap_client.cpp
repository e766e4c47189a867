/*
 * Runs a synchronous client over a byte channel, exchanging framed JSON messages. open connects a
 * socket and performs the handshake. Requests are encoded and sent, and each reply comes from
 * readMessage, which fills a fixed buffer from the channel and feeds the reader until a whole
 * message is ready. Server methods are prepared once and cached by text in prepared_. execute
 * writes the input row, then finishExecute answers the server's pulls for held-back input,
 * collects returned tables block by block, and decodes the output row, fetching any incomplete
 * values. Errors the server reports become RemoteException, and wire or decoding failures become
 * ProtocolError.
 */
#include "datasnap/client/datasnap_client.h"

#include "datasnap/net/socket_channel.h"
#include "datasnap/wire/handshake.h"
#include "settings/text_encoding.h"

namespace brevant::datasnap::client {
namespace {

using settings::utf16ToUtf8;

// The exception text is the server's UTF-16 message converted to UTF-8.
std::string describe(const RemoteError& error) { return utf16ToUtf8(error.message); }

[[noreturn]] void failWith(const WireError& error, const char* while_) {
  // The message names the step being performed, the error kind and its detail.
  throw ProtocolError(std::string(while_) + ": " + toString(error.kind) + ": " + error.detail);
}

bool isInput(const ParameterInfo& p) {
  // InOut parameters count as inputs, so their values are sent.
  return p.direction == ParameterDirection::In || p.direction == ParameterDirection::InOut;
}

std::int32_t int32Of(const FieldValue& value) {
  // Only the int64_t alternative is read, cut to 32 bits; any other alternative gives 0.
  if (const auto* n = std::get_if<std::int64_t>(&value)) return static_cast<std::int32_t>(*n);
  return 0;
}

std::u16string stringOf(const FieldValue& value) {
  // A value that is not a string, including a null, gives an empty string.
  if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
  return {};
}

}  // namespace

RemoteException::RemoteException(RemoteError error) : std::runtime_error(describe(error)), error_(std::move(error)) {}

Variant variantOfField(FieldValue&& value) {
  // A value that does not hold bytes gives a null Variant, while an empty byte value gives a
  // default-constructed Variant. Non-empty bytes that fail to decode throw ProtocolError.
  auto* bytes = std::get_if<Bytes>(&value);
  if (!bytes) return Variant::null();
  if (bytes->empty()) return Variant();
  Expected<Variant> variant = variantFromStream(std::move(*bytes));
  if (!variant) failWith(variant.error(), "reading an OleVariant");
  return std::move(*variant);
}

FieldValue fieldOfVariant(const Variant& value) {
  // A Variant with no stream form is sent as NullValue.
  std::optional<Bytes> stream = variantToStream(value);
  if (!stream) return NullValue{};
  return std::move(*stream);
}

DataSnapClient::DataSnapClient(std::unique_ptr<ByteChannel> channel, ReaderLimits limits)
    : channel_(std::move(channel)), reader_(limits), buffer_(32 * 1024) {}

DataSnapClient::~DataSnapClient() = default;

std::unique_ptr<DataSnapClient> DataSnapClient::open(const std::string& host, std::uint16_t port) {
  // The handshake runs before the client is returned, so every client from open has passed it.
  auto client = std::make_unique<DataSnapClient>(SocketChannel::connect(host, port));
  client->handshake();
  return client;
}

void DataSnapClient::handshake() {
  // The query is sent first, and then exactly kHandshakeSize bytes are collected across partial
  // reads; a read of zero means the peer closed.
  sendRaw(kFilterQuery);
  std::array<std::uint8_t, kHandshakeSize> answer{};
  std::size_t received = 0;
  while (received < answer.size()) {
    const std::size_t n = channel_->readSome(std::span(answer).subspan(received));
    if (n == 0) throw ProtocolError("the connection ended during the handshake");
    received += n;
  }
  // Only a reply classified as NoFilters is accepted; any other reply ends the connection attempt.
  if (classifyFilterReply(answer) != FilterReply::NoFilters) {
    throw ProtocolError("the server asks for transport filters");
  }
}

void DataSnapClient::sendRaw(std::span<const std::uint8_t> bytes) {
  if (!channel_->writeAll(bytes)) throw ProtocolError("the connection ended while sending");
}

void DataSnapClient::send(const Request& request) { sendRaw(encodeRequest(request)); }

std::optional<JsonValue> DataSnapClient::readMessage() {
  for (;;) {
    // Messages already buffered are returned before the channel is read again, so several replies
    // that arrive in one read come out one per call.
    ReadResult result = reader_.next();
    if (auto* message = std::get_if<JsonValue>(&result)) return std::move(*message);
    if (auto* error = std::get_if<WireError>(&result)) failWith(*error, "reading the server's reply");
    const std::size_t n = channel_->readSome(buffer_);
    // End of stream gives nullopt only when no complete message is pending.
    if (n == 0) return std::nullopt;
    reader_.feed(std::span<const std::uint8_t>(buffer_.data(), n));
  }
}

JsonValue DataSnapClient::expectMessage() {
  std::optional<JsonValue> message = readMessage();
  if (!message) throw ProtocolError("the connection ended before the reply");
  return std::move(*message);
}

ConnectResult DataSnapClient::connect(const ConnectOptions& options) {
  ConnectRequest request;
  // The fixed properties come first and options.extraProperties are appended after them.
  request.properties = {{u"DriverName", u"DataSnap"},
                        {u"HostName", options.hostName},
                        {u"Port", options.port},
                        {u"DSAuthenticationUser", options.user},
                        {u"DSAuthenticationPassword", options.password},
                        {u"BufferKBSize", u"32"},
                        {u"DriverUnit", u"Data.DBXDataSnap"},
                        {u"CommunicationProtocol", u"tcp/ip"},
                        {u"DatasnapContext", u"datasnap/"}};
  for (const auto& property : options.extraProperties) request.properties.push_back(property);
  send(request);
  const JsonValue reply = expectMessage();
  // The reply is checked for a server error before it is parsed as a connect result.
  if (auto error = remoteErrorOf(reply)) throw RemoteException(std::move(*error));
  Expected<ConnectResult> result = parseConnectResult(reply);
  if (!result) failWith(result.error(), "reading the connect result");
  return std::move(*result);
}

CallResult DataSnapClient::getDatabase() {
  // Handle -1 marks an unprepared execute. The single Table return parameter lets finishExecute
  // read one output field, and the empty RowWriter means no held-back inputs.
  send(ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}});
  RowWriter none;
  const ParameterInfo result{DbxType::Table, 0, ParameterDirection::Return, 0, 0, u"ReturnParameter", 0, 0, 0, {}};
  CallResult call = finishExecute(-1, {result}, none);
  for (const ReturnedRows& table : call.tables) {
    // Each returned table's reader is closed afterwards, with the row handle defaulting to 1 when
    // the header has none.
    send(ReaderCloseRequest{table.header.rowHandle.value_or(1), table.header.commandHandle});
  }
  return call;
}

const PreparedCommand& DataSnapClient::prepare(std::u16string_view methodText) {
  const std::u16string text(methodText);
  // The cache is keyed by method text, and the reference returned stays valid until closeCommand
  // or disconnect erases the entry.
  if (const auto it = prepared_.find(text); it != prepared_.end()) return it->second;
  send(PrepareRequest{-1, false, u"DataSnap.ServerMethod", text, std::nullopt});
  const JsonValue reply = expectMessage();
  if (auto error = remoteErrorOf(reply)) throw RemoteException(std::move(*error));
  Expected<PrepareResult> result = parsePrepareResult(reply);
  if (!result) failWith(result.error(), "reading the prepare result");
  return prepared_[text] = PreparedCommand{result->commandHandle, text, std::move(result->parameters)};
}

CallResult DataSnapClient::execute(const PreparedCommand& command, std::vector<FieldValue> values) {
  // Missing values are filled with NullValue, and values beyond the parameter count are dropped.
  values.resize(command.parameters.size(), NullValue{});
  RowWriter row;
  for (std::size_t i = 0; i < command.parameters.size(); ++i) {
    const ParameterInfo& p = command.parameters[i];
    if (isInput(p)) {
      row.write(p.dataType, values[i]);
    } else {
      // Out and Return parameters are written as nulls, so the row holds one field per parameter.
      row.writeNull();
    }
  }
  ExecuteInputs inputs;
  // The row is sent only when the command has parameters.
  if (!command.parameters.empty()) inputs.row = row.bytes();
  send(ExecutePreparedRequest{command.handle, std::move(inputs)});
  // The row is passed along so finishExecute can send the held-back parts of large inputs when the
  // server asks for them.
  return finishExecute(command.handle, command.parameters, row);
}

CallResult DataSnapClient::call(std::u16string_view methodText, std::vector<FieldValue> values) {
  const PreparedCommand& command = prepare(methodText);
  return execute(command, std::move(values));
}

CallResult DataSnapClient::finishExecute(std::int64_t handle, const std::vector<ParameterInfo>& parameters,
                                         RowWriter& sent) {
  // The server may first ask for the rest of inputs that did not fit in the row.
  JsonValue reply;
  // Pull requests are answered until a reply that is not a pull arrives, and that reply is the
  // execute result.
  for (;;) {
    reply = expectMessage();
    const std::optional<MoreBlobPull> pull = parseMoreBlobPull(reply);
    if (!pull) break;
    bool answered = false;
    for (HeldBackValue& value : sent.heldBack()) {
      // A pull is matched to a held-back input by its ordinal, and the next chunk of that input is
      // sent.
      if (static_cast<std::int64_t>(value.ordinal) == pull->ordinal) {
        sendRaw(blobChunkAnswer(value.rest.nextChunk()));
        answered = true;
        break;
      }
    }
    // A pull for an ordinal with nothing held back is answered with an empty chunk marked as last.
    if (!answered) sendRaw(blobChunkAnswer(BlobChunk{{}, true}));
  }
  if (auto error = remoteErrorOf(reply)) throw RemoteException(std::move(*error));
  Expected<ExecuteResult> result = parseExecuteResult(reply);
  if (!result) failWith(result.error(), "reading the execute result");

  CallResult call;
  // Tables are read in header order, and each one arrives in blocks; after every block not marked
  // last, a NextRequest asks for the next, with the row handle defaulting to 1.
  for (const TableHeader& header : result->tables) {
    ReturnedRows table{header, {}};
    for (;;) {
      const JsonValue block = expectMessage();
      Expected<TableRows> rows = parseRowsMessage(block);
      if (!rows) failWith(rows.error(), "reading a table's rows");
      table.rows.insert(table.rows.end(), rows->rows.begin(), rows->rows.end());
      if (rows->last) break;
      send(NextRequest{header.rowHandle.value_or(1), 0, header.commandHandle});
    }
    call.tables.push_back(std::move(table));
  }

  // Without an output row, every parameter reads as null, so the value count still equals the
  // parameter count.
  if (!result->row) {
    call.values.assign(parameters.size(), NullValue{});
    return call;
  }
  // Incomplete outputs are fetched under the prepared handle, or for an unprepared call (handle
  // -1) under the first table's command handle, or 0 when there are no tables.
  const std::int64_t commandHandle = handle >= 0 ? handle : (result->tables.empty() ? 0 : result->tables[0].commandHandle);
  RowReader reader(*result->row);
  // One field is read per parameter, inputs included, so values[i] always belongs to
  // parameters[i]; the wrappers below rely on this for their index positions.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    Expected<RawField> raw = reader.next();
    if (!raw) failWith(raw.error(), "reading the output row");
    Expected<DecodedField> field = decodeField(*raw, parameters[i].dataType);
    if (!field) failWith(field.error(), "reading an output value");
    call.values.push_back(field->incomplete ? fetchOutput(commandHandle, i, parameters[i].dataType, *field)
                                            : std::move(field->value));
  }
  return call;
}

FieldValue DataSnapClient::fetchOutput(std::int64_t handle, std::size_t ordinal, DbxType type,
                                       const DecodedField& field) {
  // The blob starts from the part already received and the length the server announced, and it is
  // capped at kDefaultMaxIncomingValue.
  IncomingBlob blob(field.firstPart, kDefaultMaxIncomingValue, field.announcedLength);
  // Each fetch takes a new handle from the per-client counter.
  const std::int64_t blobHandle = ++blobHandles_;
  while (!blob.complete()) {
    // Chunks are requested one at a time until the blob is complete, and then the assembled bytes
    // are decoded as a whole.
    send(MoreBlobRequest{handle, blobHandle, 0, static_cast<std::int64_t>(ordinal), true, 0});
    const JsonValue reply = expectMessage();
    if (auto error = remoteErrorOf(reply)) throw RemoteException(std::move(*error));
    Expected<RawBlock> chunk = parseBlobChunkReply(reply);
    if (!chunk) failWith(chunk.error(), "reading a more_blob chunk");
    if (Expected<Done> added = blob.add(*chunk); !added) failWith(added.error(), "putting a value together");
  }
  Expected<FieldValue> value = decodeWholeValue(type, blob.take());
  if (!value) failWith(value.error(), "decoding a fetched value");
  return std::move(*value);
}

void DataSnapClient::closeCommand(std::int64_t handle) {
  send(CommandCloseRequest{handle});
  for (auto it = prepared_.begin(); it != prepared_.end();) {
    // Every cached entry that uses this handle is removed, so the next call with that text
    // prepares the method again.
    it = it->second.handle == handle ? prepared_.erase(it) : std::next(it);
  }
}

void DataSnapClient::disconnect() {
  // A close is sent for each cached command before the disconnect, and the cache is cleared; no
  // replies are read.
  for (const auto& entry : prepared_) send(CommandCloseRequest{entry.second.handle});
  prepared_.clear();
  send(DisconnectRequest{0});
}

std::u16string DataSnapClient::echoString(std::u16string_view value, std::u16string_view className) {
  // Index 1 is the NullValue placeholder sent for the return value, and the returned string is
  // read from there.
  return stringOf(call(std::u16string(className) + u".EchoString", {std::u16string(value), NullValue{}}).values.at(1));
}

std::u16string DataSnapClient::reverseString(std::u16string_view value, std::u16string_view className) {
  return stringOf(
      call(std::u16string(className) + u".ReverseString", {std::u16string(value), NullValue{}}).values.at(1));
}

std::u16string DataSnapClient::getPlatformName() {
  // The method's only parameter is its return value, at index 0.
  return stringOf(call(u"DSAdmin.GetPlatformName", {NullValue{}}).values.at(0));
}

std::u16string DataSnapClient::provider(std::u16string_view operation) const {
  // Joins serverClassName and the operation with a '.'.
  return serverClassName + u"." + std::u16string(operation);
}

std::u16string DataSnapClient::getProviderNames(std::u16string_view className) {
  // TDSProviderConnection's own text, with its trailing colon.
  return stringOf(call(std::u16string(className) + u".AS_GetProviderNames:", {NullValue{}}).values.at(0));
}

DataSnapClient::Records DataSnapClient::getRecords(std::u16string_view providerName, std::int32_t count,
                                                   std::int32_t options, std::u16string_view commandText,
                                                   const Variant& params, const Variant& ownerData) {
  // The eight arguments go in the order shown; the result is read from index 7, the record count
  // from 2, and the params and owner data from 5 and 6.
  CallResult r = call(provider(u"AS_GetRecords"),
                      {std::u16string(providerName), std::int64_t{count}, std::int64_t{0}, std::int64_t{options},
                       std::u16string(commandText), fieldOfVariant(params), fieldOfVariant(ownerData), NullValue{}});
  return Records{variantOfField(std::move(r.values.at(7))), int32Of(r.values.at(2)),
                 variantOfField(std::move(r.values.at(5))), variantOfField(std::move(r.values.at(6)))};
}

DataSnapClient::Applied DataSnapClient::applyUpdates(std::u16string_view providerName, const Variant& delta,
                                                     std::int32_t maxErrors, const Variant& ownerData) {
  // The result is read from index 5, the error count from 3 and the owner data from 4.
  CallResult r = call(provider(u"AS_ApplyUpdates"),
                      {std::u16string(providerName), fieldOfVariant(delta), std::int64_t{maxErrors}, std::int64_t{0},
                       fieldOfVariant(ownerData), NullValue{}});
  return Applied{variantOfField(std::move(r.values.at(5))), int32Of(r.values.at(3)),
                 variantOfField(std::move(r.values.at(4)))};
}

Variant DataSnapClient::dataRequest(std::u16string_view providerName, const Variant& data) {
  // The result is read from index 2, the trailing NullValue slot.
  CallResult r = call(provider(u"AS_DataRequest"), {std::u16string(providerName), fieldOfVariant(data), NullValue{}});
  return variantOfField(std::move(r.values.at(2)));
}

std::pair<Variant, Variant> DataSnapClient::getParams(std::u16string_view providerName, const Variant& ownerData) {
  CallResult r =
      call(provider(u"AS_GetParams"), {std::u16string(providerName), fieldOfVariant(ownerData), NullValue{}});
  // Returns the value at index 2 (the trailing NullValue slot) first, then the owner data from
  // index 1.
  return {variantOfField(std::move(r.values.at(2))), variantOfField(std::move(r.values.at(1)))};
}

std::pair<Variant, Variant> DataSnapClient::rowRequest(std::u16string_view providerName, const Variant& row,
                                                       std::int32_t requestType, const Variant& ownerData) {
  CallResult r = call(provider(u"AS_RowRequest"), {std::u16string(providerName), fieldOfVariant(row),
                                                   std::int64_t{requestType}, fieldOfVariant(ownerData), NullValue{}});
  // Returns the value at index 4 (the trailing NullValue slot) first, then the owner data from
  // index 3.
  return {variantOfField(std::move(r.values.at(4))), variantOfField(std::move(r.values.at(3)))};
}

std::pair<Variant, Variant> DataSnapClient::executeProvider(std::u16string_view providerName,
                                                            std::u16string_view commandText, const Variant& params,
                                                            const Variant& ownerData) {
  // No trailing NullValue is sent; the pair is read back from the params slot (2) and the
  // owner-data slot (3).
  CallResult r = call(provider(u"AS_Execute"), {std::u16string(providerName), std::u16string(commandText),
                                                fieldOfVariant(params), fieldOfVariant(ownerData)});
  return {variantOfField(std::move(r.values.at(2))), variantOfField(std::move(r.values.at(3)))};
}

}  // namespace brevant::datasnap::client
