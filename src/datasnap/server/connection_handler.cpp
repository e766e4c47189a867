/*
 * Serves one client connection: a handshake, then a loop that reads JSON messages, parses each
 * into a request and dispatches it. Every request failure is answered with an error reply, and the
 * loop reads on. Prepared and unprepared executes share a map of commands keyed by handle. A run
 * decodes the input row, pulls inputs that did not arrive whole from the client with more_blob,
 * invokes the method on the session's class instance, and keeps the outputs that did not fit
 * inline for later more_blob requests. The connection stops when the channel ends, a write fails
 * or a disconnect arrives.
 */
#include "datasnap/server/connection_handler.h"

#include <algorithm>

#include "datasnap/server/call_result.h"
#include "datasnap/server/remote_error.h"
#include "datasnap/wire/handshake.h"
#include "datasnap/wire/replies.h"
#include "settings/text_encoding.h"

namespace brevant::datasnap::server {
namespace {

using settings::utf16ToUtf8;

// The channel ended in the middle of a request: nothing can be answered any more.
struct ConnectionEnded {};

// The code defaults to InvalidArgument; failures in parameter decoding pass InvalidParameter
// instead.
RemoteFailure wireFailure(const WireError& error, std::int32_t code = dbx_error::InvalidArgument) {
  return dbxError(code, "Invalid request (" + std::string(toString(error.kind)) + "): " + error.detail);
}

RemoteFailure invalidHandle(std::int64_t handle) {
  // The platform's own text, with its two blanks.
  return dbxError(dbx_error::InvalidArgument, "Invalid command handle:  " + std::to_string(handle));
}

// InOut counts as input: its field is decoded and handed to the method, while Out and return
// fields are skipped on the way in.
bool isInput(const ParameterInfo& parameter) {
  return parameter.direction == ParameterDirection::In || parameter.direction == ParameterDirection::InOut;
}

}  // namespace

// One prepared or executed method per handle. tablesReturned bounds the row handles that next
// accepts for it.
struct ConnectionHandler::Command {
  const PublishedMethod* method = nullptr;
  std::vector<HeldBackValue> heldBack;  // the outputs of its last execute that did not fit inline
  std::size_t tablesReturned = 0;
};

// The buffer is at least one byte long, because both read loops treat a readSome result of 0 as
// the channel's end.
ConnectionHandler::ConnectionHandler(const ServerEnvironment& environment, Session& session, ByteChannel& channel)
    : environment_(environment),
      session_(session),
      channel_(channel),
      reader_(environment.limits.reader),
      buffer_(std::max<std::size_t>(environment.limits.bufferBytes, 1)) {}

ConnectionHandler::~ConnectionHandler() = default;

// A spoiled message, meaning a wire error the reader can recover from, gets an error reply and the
// loop reads on. Errors that demand closing come back from readMessage like a channel end and stop
// the loop.
void ConnectionHandler::serve() {
  try {
    if (!handshake()) return;
    for (;;) {
      ReadOutcome outcome = readMessage();
      if (outcome.kind == ReadKind::Ended) return;
      if (outcome.kind == ReadKind::Spoiled) {
        send(errorReplyFor(wireFailure(*outcome.error)));
        continue;
      }
      if (handle(outcome.message) == Flow::End) return;
    }
  } catch (const ConnectionEnded&) {
  }
}

Bytes ConnectionHandler::errorReplyFor(const RemoteFailure& failure) {
  return errorReply(std::string_view(failure.className()), failure.code(), std::string_view(failure.what()));
}

// One read may carry the end of the handshake together with the start of the first message. feed
// reports how many bytes it consumed, and the leftover bytes go to the reader after any
// streamBytes, so both reach it in order. If the channel ends before the handshake completes, this
// returns false and nothing is sent.
bool ConnectionHandler::handshake() {
  ServerHandshake handshake;
  while (!handshake.complete()) {
    const std::size_t n = channel_.readSome(buffer_);
    if (n == 0) return false;
    const std::span<const std::uint8_t> received(buffer_.data(), n);
    const std::size_t taken = handshake.feed(received);
    if (handshake.complete()) {
      if (handshake.wasFilterQuery()) {
        send(Bytes(handshake.reply().begin(), handshake.reply().end()));
      } else {
        reader_.feed(handshake.streamBytes());  // a client without filters: these begin its first message
      }
      reader_.feed(received.subspan(taken));
    }
  }
  return true;
}

// The channel is read only when the reader holds neither a whole message nor an error, so messages
// already buffered are served before blocking on more input.
ConnectionHandler::ReadOutcome ConnectionHandler::readMessage() {
  for (;;) {
    ReadResult result = reader_.next();
    if (auto* message = std::get_if<JsonValue>(&result)) return {ReadKind::Message, std::move(*message), std::nullopt};
    if (auto* error = std::get_if<WireError>(&result)) {
      if (error->recovery == Recovery::CloseConnection) return {};
      return {ReadKind::Spoiled, {}, *error};
    }
    const std::size_t n = channel_.readSome(buffer_);
    if (n == 0) return {};
    reader_.feed(std::span<const std::uint8_t>(buffer_.data(), n));
  }
}

// A failed write throws ConnectionEnded. handle rethrows it and serve swallows it, so the
// connection ends without another reply.
void ConnectionHandler::send(const Bytes& bytes) {
  if (!channel_.writeAll(bytes)) throw ConnectionEnded{};
}

void ConnectionHandler::sendFailure(std::exception_ptr failure) {
  const ErrorDescription error = describeFailure(failure);
  send(errorReply(std::string_view(error.className), error.code, std::string_view(error.message)));
}

// Parse failures and any exception from dispatch other than ConnectionEnded become error replies,
// and the flow continues, so one bad request never ends the connection.
ConnectionHandler::Flow ConnectionHandler::handle(const JsonValue& message) {
  Expected<Request> request = parseRequest(message);
  if (!request) {
    send(errorReplyFor(wireFailure(request.error())));
    return Flow::Continue;
  }
  try {
    return dispatch(*request);
  } catch (const ConnectionEnded&) {
    throw;
  } catch (...) {
    sendFailure(std::current_exception());
    return Flow::Continue;
  }
}

// Disconnect, invocation metadata, reader close, command close and connect are handled before the
// authentication check. All other requests need an authenticated session.
ConnectionHandler::Flow ConnectionHandler::dispatch(Request& request) {
  // Requests that take no reply, served or ignored whatever the session's state.
  if (std::holds_alternative<DisconnectRequest>(request)) return Flow::End;
  if (std::holds_alternative<InvocationMetadata>(request) || std::holds_alternative<ReaderCloseRequest>(request)) {
    return Flow::Continue;
  }
  if (const auto* close = std::get_if<CommandCloseRequest>(&request)) {
    // Erasing a handle that is not open does nothing, so closing an unknown command is not an
    // error. Closing a command also drops its held-back outputs.
    commands_.erase(close->commandHandle);
    return Flow::Continue;
  }
  if (const auto* connectRequest = std::get_if<ConnectRequest>(&request)) {
    connect(*connectRequest);
    return Flow::Continue;
  }

  // The thrown failure is turned into an error reply by handle, and the connection stays open.
  if (!session_.authenticated()) throw dbxError(dbx_error::AuthorizationFailed, kNotAuthenticatedMessage);

  if (const auto* r = std::get_if<PrepareRequest>(&request)) {
    prepare(*r);
  } else if (auto* e = std::get_if<ExecutePreparedRequest>(&request)) {
    executePrepared(*e);
  } else if (auto* u = std::get_if<ExecuteUnpreparedRequest>(&request)) {
    executeUnprepared(*u);
  } else if (const auto* m = std::get_if<MoreBlobRequest>(&request)) {
    moreBlob(*m);
  } else if (const auto* n = std::get_if<NextRequest>(&request)) {
    next(*n);
  } else if (std::holds_alternative<NextResultRequest>(request)) {
    send(nextResultReply());
  } else if (std::holds_alternative<TxBeginRequest>(request)) {
    // Transactions get fixed replies: begin always reports 0 and nothing is tracked between begin
    // and end.
    send(txBeginReply(0));
  } else if (std::holds_alternative<TxEndRequest>(request)) {
    send(txEndReply());
  } else if (std::holds_alternative<VendorPropertyRequest>(request)) {
    send(vendorPropertyReply(u""));
  }
  return Flow::Continue;
}

// With no authentication handler configured, every connect is accepted. If the handler throws, the
// attempt is recorded as failed before the exception becomes an error reply. Credentials that are
// merely rejected get a TDBXError reply with code None instead of an exception.
void ConnectionHandler::connect(const ConnectRequest& request) {
  const std::u16string user = request.property(u"DSAuthenticationUser");
  const std::u16string password = request.property(u"DSAuthenticationPassword");
  const std::u16string protocol = request.property(u"CommunicationProtocol");
  bool accepted = true;
  if (environment_.authentication) {
    try {
      accepted = environment_.authentication->authenticate(protocol, u"", user, password, session_.userRoles());
    } catch (...) {
      session_.recordConnect(false, user);
      throw;
    }
  }
  session_.recordConnect(accepted, user);
  send(accepted ? connectReply() : errorReply("TDBXError", dbx_error::None, kRejectedCredentialsMessage));
}

// Only the DataSnap.ServerMethod command type can be prepared, compared ignoring ASCII case.
// Preparing on an existing handle replaces that command and drops its kept outputs.
void ConnectionHandler::prepare(const PrepareRequest& request) {
  if (!equalsIgnoringAsciiCase(request.commandType, u"DataSnap.ServerMethod")) {
    throw dbxError(dbx_error::InvalidOperation, utf16ToUtf8(request.commandType) + " is an unrecognized command type");
  }
  const PublishedMethod* method = environment_.methods->find(request.commandText);
  if (!method) {
    throw dbxError(dbx_error::MethodNotFound,
                   utf16ToUtf8(request.commandText) + " method not found in the server method list");
  }
  // A negative handle asks for a new one. A non-negative handle must already be open.
  const std::int64_t handle = allocateHandle(request.commandHandle);
  commands_[handle] = Command{method, {}, 0};
  send(prepareReply(PrepareResult{handle, method->description.parameters}));
}

void ConnectionHandler::executePrepared(ExecutePreparedRequest& request) {
  run(request.commandHandle, commandAt(request.commandHandle), request.inputs);
}

void ConnectionHandler::executeUnprepared(ExecuteUnpreparedRequest& request) {
  const PublishedMethod* method = nullptr;
  // Under Dbx.MetaData, only GetDatabase is accepted, and it runs the built-in
  // DSMetadata.GetDatabase method. Any other command type leaves method null and is rejected
  // below.
  if (equalsIgnoringAsciiCase(request.commandType, u"Dbx.MetaData")) {
    if (!equalsIgnoringAsciiCase(request.commandText, u"GetDatabase")) {
      throw dbxError(dbx_error::InvalidOperation,
                     utf16ToUtf8(request.commandText) + " is not a metadata command of this server");
    }
    method = environment_.methods->find(u"DSMetadata.GetDatabase");
  } else if (equalsIgnoringAsciiCase(request.commandType, u"DataSnap.ServerMethod")) {
    method = environment_.methods->find(request.commandText);
    if (!method) {
      throw dbxError(dbx_error::MethodNotFound,
                     utf16ToUtf8(request.commandText) + " method not found in the server method list");
    }
  }
  if (!method) {
    throw dbxError(dbx_error::InvalidOperation, utf16ToUtf8(request.commandType) + " is an unrecognized command type");
  }
  const std::int64_t handle = allocateHandle(request.commandHandle);
  // The entry is created before the run, so it stays open even when the run throws, and the client
  // can close or reuse it.
  Command& command = commands_[handle];
  command = Command{method, {}, 0};
  run(handle, command, request.inputs);
}

// The maxCommands limit applies only to new handles, since reusing an open one adds no entry. The
// scan walks the ordered keys and stops at the first gap. For example, {0,1,3} gives 2, {1,2}
// gives 0 and an empty map gives 0.
std::int64_t ConnectionHandler::allocateHandle(std::int64_t requested) {
  if (requested >= 0) {
    if (commands_.find(requested) == commands_.end()) throw invalidHandle(requested);
    return requested;  // prepared again in its own slot
  }
  if (commands_.size() >= environment_.limits.maxCommands) {
    throw dbxError(dbx_error::InvalidOperation, "Too many open commands on this connection (at most " +
                                                    std::to_string(environment_.limits.maxCommands) + ")");
  }
  std::int64_t handle = 0;
  for (const auto& entry : commands_) {  // ordered: the first gap is the lowest free handle
    if (entry.first > handle) break;
    if (entry.first == handle) ++handle;
  }
  return handle;
}

ConnectionHandler::Command& ConnectionHandler::commandAt(std::int64_t handle) {
  const auto it = commands_.find(handle);
  if (it == commands_.end()) throw invalidHandle(handle);
  return it->second;
}

// Outputs kept from the previous execute are cleared first, so a failed run leaves nothing to
// fetch. The order is then: decode inputs (which may pull blob rests from the client), authorize,
// invoke, encode, check the held-back total, store, send.
void ConnectionHandler::run(std::int64_t handle, Command& command, ExecuteInputs& inputs) {
  // The previous execute's kept values go now, whatever becomes of this one.
  command.heldBack.clear();
  command.tablesReturned = 0;
  const PublishedMethod& method = *command.method;
  const std::vector<ParameterInfo>& parameters = method.description.parameters;

  MethodCall call;
  call.values = decodeInputs(handle, parameters, inputs);
  call.userName = session_.userName();

  ServerClassInstance& instance = session_.instanceOf(*method.serverClass);
  if (method.description.requiresAuthorization && environment_.authentication) {
    DSAuthorizeEventObject event{method.alias, session_.userName(), session_.userRoles(), {}, {}};
    if (!environment_.authentication->authorize(event)) {
      throw dbxError(dbx_error::AuthorizationFailed,
                     utf16ToUtf8(session_.userName()) + " is not authorized to perform the requested action.");
    }
  }
  instance.invoke(method.index, call);

  // The table count is taken here because the call is moved into the encoder on the next line.
  const std::size_t tablesReturned = call.tables.size();
  EncodedCall encoded = encodeCallResult(handle, parameters, std::move(call), environment_.limits.rowBudget);
  std::size_t kept = 0;
  for (const HeldBackValue& value : encoded.heldBack) kept += value.rest.remaining();
  // The limit covers all commands on the connection; this command's old outputs were already
  // cleared. For example, with a limit of 1000 and 700 bytes held by other commands, new outputs
  // of 400 bytes fail the check. The method has already run at that point.
  if (kept > 0 && heldBackBytes() + kept > environment_.limits.maxHeldBackBytes) {
    throw RemoteFailure("Exception", kServiceErrorCode,
                        "The results kept for this connection's commands would exceed " +
                            std::to_string(environment_.limits.maxHeldBackBytes) + " bytes; close commands first");
  }
  // Outputs are stored only after the limit check passes, and the reply is sent last.
  command.heldBack = std::move(encoded.heldBack);
  command.tablesReturned = tablesReturned;
  send(encoded.reply);
}

// Without a row, the call is valid only if no parameter is In or InOut. The error names the first
// such parameter by its 1-based column.
std::vector<FieldValue> ConnectionHandler::decodeInputs(std::int64_t handle,
                                                        const std::vector<ParameterInfo>& parameters,
                                                        const ExecuteInputs& inputs) {
  std::vector<FieldValue> values(parameters.size(), FieldValue(NullValue{}));
  if (!inputs.row) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (isInput(parameters[i])) {
        throw dbxError(dbx_error::InvalidParameter, "Parameter not set for column number " + std::to_string(i + 1));
      }
    }
    return values;
  }
  RowReader reader(*inputs.row);
  std::size_t budget = environment_.limits.maxIncomingPerCall;
  // The row must hold one field for every parameter, out fields included, in declaration order. A
  // short row fails in reader.next, and extra fields fail the atEnd check.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    Expected<RawField> raw = reader.next();
    if (!raw) throw wireFailure(raw.error(), dbx_error::InvalidParameter);
    if (!isInput(parameters[i])) continue;  // out and return fields carry nothing the call reads
    Expected<DecodedField> field = decodeField(*raw, parameters[i].dataType);
    if (!field) {
      WireError error = field.error();
      error.detail = "parameter " + utf16ToUtf8(parameters[i].name) + ": " + error.detail;
      throw wireFailure(error, dbx_error::InvalidParameter);
    }
    // An incomplete field carries only the first part of its value; the rest is pulled from the
    // client before the method runs.
    values[i] = field->incomplete ? fetchRest(handle, i, parameters[i].dataType, *field, budget)
                                  : std::move(field->value);
  }
  if (!reader.atEnd()) {
    throw dbxError(dbx_error::InvalidParameter, "The parameter row has more fields than the method's " +
                                                    std::to_string(parameters.size()) + " parameters");
  }
  return values;
}

// The cap is the smaller of the per-value limit and what remains of the per-call budget. Each pull
// takes a fresh blob handle from pulls_, starting at 1. The budget shrinks by each value's size
// and never goes below zero. For example, with maxIncomingPerCall at 1000, a 600-byte first value
// leaves 400 bytes for all later ones.
FieldValue ConnectionHandler::fetchRest(std::int64_t handle, std::size_t ordinal, DbxType type,
                                        const DecodedField& field, std::size_t& budget) {
  const std::size_t cap = std::min(environment_.limits.maxIncomingValue, budget);
  if (field.firstPart.size() > cap) {
    throw wireFailure(skipMessageError(WireErrorKind::ValueTooLarge, "an input value over " + std::to_string(cap) +
                                                                         " bytes"));
  }
  IncomingBlob blob(field.firstPart, cap, field.announcedLength);
  const std::int64_t blobHandle = ++pulls_;
  while (!blob.complete()) {
    // Each round sends one pull naming the command handle and the parameter's 0-based ordinal,
    // then expects one message back: either an error, which aborts, or a data block.
    send(moreBlobPull(MoreBlobPull{handle, blobHandle, 0, static_cast<std::int64_t>(ordinal), 0}));
    ReadOutcome answer = readMessage();
    if (answer.kind == ReadKind::Ended) throw ConnectionEnded{};
    if (answer.kind == ReadKind::Spoiled) throw wireFailure(*answer.error);
    if (const auto refused = remoteErrorOf(answer.message)) {
      throw RemoteFailure(utf16ToUtf8(refused->className), refused->code,
                          "The client did not send the rest of parameter " + std::to_string(ordinal) + ": " +
                              utf16ToUtf8(refused->message));
    }
    Expected<RawBlock> chunk = parseDataMessage(answer.message);
    if (!chunk) throw wireFailure(chunk.error());
    if (Expected<Done> added = blob.add(*chunk); !added) throw wireFailure(added.error());
  }
  budget -= std::min(budget, blob.bytes().size());
  Expected<FieldValue> value = decodeWholeValue(type, blob.take());
  if (!value) throw wireFailure(value.error(), dbx_error::InvalidParameter);
  return std::move(*value);
}

// Only row handle 0, which is also what a missing row handle means, refers to held-back parameter
// values. They are matched by ordinal, and each request returns that value's next chunk. Any
// nonzero row handle ends in the error below.
void ConnectionHandler::moreBlob(const MoreBlobRequest& request) {
  Command& command = commandAt(request.commandHandle);
  const std::int64_t rowHandle = request.rowHandle.value_or(0);
  for (HeldBackValue& value : command.heldBack) {
    if (rowHandle == 0 && static_cast<std::int64_t>(value.ordinal) == request.ordinal) {
      send(blobChunkReply(value.rest.nextChunk()));
      return;
    }
  }
  throw dbxError(dbx_error::InvalidArgument, "No value of ordinal " + std::to_string(request.ordinal) +
                                                 " of command " + std::to_string(request.commandHandle) +
                                                 " is waiting to be fetched");
}

// Only row handles 1 through tablesReturned of an open command are valid. They get an empty, final
// block. Anything else, including a request without a command handle, is an invalid reader handle.
void ConnectionHandler::next(const NextRequest& request) {
  if (request.commandHandle) {
    const auto it = commands_.find(*request.commandHandle);
    if (it != commands_.end() && request.rowHandle >= 1 &&
        request.rowHandle <= static_cast<std::int64_t>(it->second.tablesReturned)) {
      send(rowsMessage(TableRows{{}, true}));  // every table went out whole with its execute
      return;
    }
  }
  throw dbxError(dbx_error::InvalidHandle, "Invalid reader handle: " + std::to_string(request.rowHandle));
}

// The total counts what each kept value still has left to send, summed over every open command.
std::size_t ConnectionHandler::heldBackBytes() const {
  std::size_t total = 0;
  for (const auto& entry : commands_) {
    for (const HeldBackValue& value : entry.second.heldBack) total += value.rest.remaining();
  }
  return total;
}

}  // namespace brevant::datasnap::server
