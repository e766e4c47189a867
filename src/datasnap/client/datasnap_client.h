#pragma once
// A DataSnap TCP/IP client on the same wire code as the server: what a Delphi TSQLConnection with the
// DataSnap driver, its generated proxies and TDSProviderConnection send, for the tests and the tools.
//
//   auto client = DataSnapClient::open("127.0.0.1", 211);      // TCP, then the filter handshake
//   client->connect({u"demo", u"secret"});                      // raises RemoteException when refused
//   client->getDatabase();                                      // as TSQLConnection does right after
//   std::u16string echo = client->echoString(u"abc");
//   client->disconnect();                                       // command_close for each command, disconnect
//
// Server methods are prepared once per connection and text, then executed with one value per parameter
// (inputs set, outputs NullValue). Inputs too large for the row go out in pieces when the server asks for
// them; outputs that did not fit are fetched with more_blob before execute returns, so every value handed
// back is whole. The conversation is strictly one request at a time; an object is used by one thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datasnap/net/byte_channel.h"
#include "datasnap/wire/message_reader.h"
#include "datasnap/wire/ole_variant.h"
#include "datasnap/wire/replies.h"
#include "datasnap/wire/requests.h"
#include "datasnap/wire/row_codec.h"

namespace brevant::datasnap::client {

// The server answered with an error reply.
class RemoteException : public std::runtime_error {
 public:
  explicit RemoteException(RemoteError error);
  const RemoteError& error() const { return error_; }

 private:
  RemoteError error_;
};

// The connection ended, or the server sent something the protocol does not allow at that point.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ConnectOptions {
  ConnectOptions() = default;
  ConnectOptions(std::u16string userName, std::u16string userPassword)
      : user(std::move(userName)), password(std::move(userPassword)) {}

  std::u16string user;
  std::u16string password;
  std::u16string hostName = u"localhost";
  std::u16string port = u"211";
  // Sent after the standard properties, in this order.
  std::vector<std::pair<std::u16string, std::u16string>> extraProperties;
};

struct PreparedCommand {
  std::int64_t handle = 0;
  std::u16string text;
  std::vector<ParameterInfo> parameters;
};

struct ReturnedRows {
  TableHeader header;
  Bytes rows;  // every block, joined
};

struct CallResult {
  std::vector<FieldValue> values;  // one per parameter: whole outputs; inputs as the server echoed them (NULL)
  std::vector<ReturnedRows> tables;
};

class DataSnapClient {
 public:
  explicit DataSnapClient(std::unique_ptr<ByteChannel> channel, ReaderLimits limits = {});
  ~DataSnapClient();
  DataSnapClient(const DataSnapClient&) = delete;
  DataSnapClient& operator=(const DataSnapClient&) = delete;

  // Connects over TCP and does the handshake. Raises std::system_error or ProtocolError.
  static std::unique_ptr<DataSnapClient> open(const std::string& host, std::uint16_t port);

  // Sends the filter query and expects the no-filters answer.
  void handshake();
  ConnectResult connect(const ConnectOptions& options);
  // The unprepared GetDatabase command, and the reader_close that follows it.
  CallResult getDatabase();

  const PreparedCommand& prepare(std::u16string_view methodText);
  CallResult execute(const PreparedCommand& command, std::vector<FieldValue> values);
  CallResult call(std::u16string_view methodText, std::vector<FieldValue> values);
  void closeCommand(std::int64_t handle);
  // command_close for every prepared command, then disconnect; the channel stays open for the caller to drop.
  void disconnect();

  // TServerMethods1 and DSAdmin.
  std::u16string echoString(std::u16string_view value, std::u16string_view className = u"TServerMethods1");
  std::u16string reverseString(std::u16string_view value, std::u16string_view className = u"TServerMethods1");
  std::u16string getPlatformName();

  // The provider operations, as TDSProviderConnection calls them.
  std::u16string getProviderNames(std::u16string_view className = u"TServerMethods1");
  struct Records {
    Variant packet;
    std::int32_t recsOut = 0;
    Variant params;
    Variant ownerData;
  };
  Records getRecords(std::u16string_view provider, std::int32_t count, std::int32_t options,
                     std::u16string_view commandText, const Variant& params, const Variant& ownerData);
  struct Applied {
    Variant errors;
    std::int32_t errorCount = 0;
    Variant ownerData;
  };
  Applied applyUpdates(std::u16string_view provider, const Variant& delta, std::int32_t maxErrors,
                       const Variant& ownerData);
  Variant dataRequest(std::u16string_view provider, const Variant& data);
  std::pair<Variant, Variant> getParams(std::u16string_view provider, const Variant& ownerData);  // params, owner
  std::pair<Variant, Variant> rowRequest(std::u16string_view provider, const Variant& row, std::int32_t requestType,
                                         const Variant& ownerData);  // result, owner data
  std::pair<Variant, Variant> executeProvider(std::u16string_view provider, std::u16string_view commandText,
                                              const Variant& params, const Variant& ownerData);  // params, owner

  // Raw access, for tests that speak the protocol themselves.
  void sendRaw(std::span<const std::uint8_t> bytes);
  void send(const Request& request);
  // The next whole message; nullopt when the connection has ended.
  std::optional<JsonValue> readMessage();
  JsonValue expectMessage();  // raises ProtocolError when the connection has ended
  ByteChannel& channel() { return *channel_; }

  std::u16string serverClassName = u"TServerMethods1";

 private:
  CallResult finishExecute(std::int64_t handle, const std::vector<ParameterInfo>& parameters, RowWriter& sent);
  FieldValue fetchOutput(std::int64_t handle, std::size_t ordinal, DbxType type, const DecodedField& field);
  std::u16string provider(std::u16string_view operation) const;

  std::unique_ptr<ByteChannel> channel_;
  MessageReader reader_;
  std::vector<std::uint8_t> buffer_;
  std::map<std::u16string, PreparedCommand> prepared_;  // by text
  std::int64_t blobHandles_ = 0;
};

// OleVariant values of stream fields: NULL is Null, an empty stream Unassigned. A byte array keeps the
// field's buffer.
Variant variantOfField(FieldValue&& value);
FieldValue fieldOfVariant(const Variant& value);

}  // namespace brevant::datasnap::client
