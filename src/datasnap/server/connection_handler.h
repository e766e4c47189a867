#pragma once
// Serves one client connection from its first byte to its end: the filter handshake, then the requests one
// after another, in the order they arrive, each answered before the next is read (requests that take no
// reply - command_close, reader_close, disconnect, metadata - get none).
//
//   connect          authenticates through the authentication manager; the rejection leaves the connection
//                    open for another connect request
//   prepare          "DataSnap.ServerMethod" + "Class.Method": the lowest free command handle and the method's
//                    parameter list
//   execute          decodes the parameter row (asking the client with more_blob for the rest of inputs that
//                    did not fit), creates the session's instance of the class at its first call, consults the
//                    authorization handler, runs the method and answers with its outputs; values too large
//                    for the row are kept, until the command's next execute or its close, for the client's
//                    more_blob requests. Unprepared: "Dbx.MetaData" + "GetDatabase" runs
//                    DSMetadata.GetDatabase; "DataSnap.ServerMethod" prepares and runs in one go.
//   more_blob, next, next_result, txbegin, txend, vendor_property   as a DataSnap server without a
//                    database connection answers them
// Until a connect request of the connection has been accepted, every request but connect is refused with
//   TDBXError 113 "Not authenticated: no connect request of this connection has been accepted"
// (requests that take no reply are ignored).
//
// Failures: a request whose message was read whole but is malformed, names an unknown verb, handle or method,
// or whose call fails, gets an error reply and the connection goes on; a stream that is out of step, or a
// channel that ends, ends the connection. Nothing a client sends makes the server crash or hang.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "datasnap/net/byte_channel.h"
#include "datasnap/server/authentication.h"
#include "datasnap/server/method_table.h"
#include "datasnap/server/remote_error.h"
#include "datasnap/server/server_limits.h"
#include "datasnap/server/session.h"
#include "datasnap/wire/message_reader.h"
#include "datasnap/wire/requests.h"

namespace brevant::datasnap::server {

// What every connection of a server shares; only read while connections are served.
struct ServerEnvironment {
  const PublishedMethods* methods = nullptr;
  DSAuthenticationManager* authentication = nullptr;  // none: every connect request is accepted
  ServerLimits limits;
};

inline constexpr char kNotAuthenticatedMessage[] =
    "Not authenticated: no connect request of this connection has been accepted";
inline constexpr char kRejectedCredentialsMessage[] =
    "Authentication manager rejected user credentials. This may due to invalid combination of DS user name and "
    "password";

class ConnectionHandler {
 public:
  ConnectionHandler(const ServerEnvironment& environment, Session& session, ByteChannel& channel);
  ~ConnectionHandler();

  // Returns when the connection has ended: the client closed it or sent disconnect, the stream fell out of
  // step, or the channel failed (as when the server shuts it down).
  void serve();

 private:
  struct Command;
  enum class Flow { Continue, End };
  enum class ReadKind { Message, Spoiled, Ended };
  struct ReadOutcome {
    ReadKind kind = ReadKind::Ended;
    JsonValue message;
    std::optional<WireError> error;
  };

  bool handshake();
  ReadOutcome readMessage();
  void send(const Bytes& bytes);
  void sendFailure(std::exception_ptr failure);
  static Bytes errorReplyFor(const RemoteFailure& failure);

  Flow handle(const JsonValue& message);
  Flow dispatch(Request& request);
  void connect(const ConnectRequest& request);
  void prepare(const PrepareRequest& request);
  void executePrepared(ExecutePreparedRequest& request);
  void executeUnprepared(ExecuteUnpreparedRequest& request);
  void moreBlob(const MoreBlobRequest& request);
  void next(const NextRequest& request);

  std::int64_t allocateHandle(std::int64_t requested);
  Command& commandAt(std::int64_t handle);
  void run(std::int64_t handle, Command& command, ExecuteInputs& inputs);
  std::vector<FieldValue> decodeInputs(std::int64_t handle, const std::vector<ParameterInfo>& parameters,
                                       const ExecuteInputs& inputs);
  FieldValue fetchRest(std::int64_t handle, std::size_t ordinal, DbxType type, const DecodedField& field,
                       std::size_t& budget);
  std::size_t heldBackBytes() const;

  const ServerEnvironment& environment_;
  Session& session_;
  ByteChannel& channel_;
  MessageReader reader_;
  std::vector<std::uint8_t> buffer_;
  std::map<std::int64_t, Command> commands_;
  std::int64_t pulls_ = 0;
};

}  // namespace brevant::datasnap::server
