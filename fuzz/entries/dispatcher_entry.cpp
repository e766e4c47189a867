// One whole connection through the server's connection handler, without a socket: the input is what the
// client sends, handed over in pieces of the size its first byte gives. The server publishes DSAdmin,
// DSMetadata and TFuzzMethods, whose methods take and return every kind of value a row carries.
#include <algorithm>
#include <memory>
#include <vector>

#include "datasnap/server/builtin_classes.h"
#include "datasnap/server/connection_handler.h"
#include "datasnap/server/remote_error.h"
#include "datasnap/server/session.h"
#include "datasnap/wire/handshake.h"
#include "datasnap/wire/message_reader.h"
#include "datasnap/wire/replies.h"
#include "fuzz_entries.h"

namespace brevant::fuzz {
namespace {

using namespace brevant::datasnap;
using namespace brevant::datasnap::server;

class FuzzInstance final : public ServerClassInstance {
 public:
  void invoke(std::size_t methodIndex, MethodCall& call) override {
    switch (methodIndex) {
      case 0:  // the echoes: the input comes back as the return value
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: call.values.at(1) = call.values.at(0); break;
      case 6: throw RemoteFailure("EDatabaseError", 5, "a failing method");
      case 7: {  // a table of two columns and two rows
        ResultTable table;
        ColumnInfo id;
        id.name = u"ID";
        id.dataType = DbxType::Int32;
        ColumnInfo name;
        name.name = u"NAME";
        name.dataType = DbxType::WideString;
        table.columns = {id, name};
        RowWriter rows;
        rows.writeInteger(1);
        rows.writeString(u"one");
        rows.writeInteger(2);
        rows.writeNull();
        table.rows = rows.takeBytes();
        call.tables.push_back(std::move(table));
        call.values.at(0) = std::int64_t{0};
        break;
      }
      default: break;
    }
  }
};

class FuzzClass final : public ServerClass {
 public:
  std::u16string name() const override { return u"TFuzzMethods"; }
  std::vector<MethodDescription> methods() const override {
    auto echo = [](const char16_t* name, DbxType type) {
      return MethodDescription{name, {inputParameter(u"Value", type), returnParameter(type)}};
    };
    return {
        echo(u"EchoString", DbxType::WideString),  echo(u"EchoStream", DbxType::BinaryBlob),
        echo(u"EchoVariant", DbxType::Variant),    echo(u"EchoInt64", DbxType::Int64),
        echo(u"EchoTimeStamp", DbxType::TimeStamp), echo(u"EchoDouble", DbxType::Double),
        {u"Fail", {}},
        {u"Table", {returnParameter(DbxType::Table)}},
    };
  }
  std::unique_ptr<ServerClassInstance> createInstance() const override { return std::make_unique<FuzzInstance>(); }
};

// Built once: the environment is only read while connections are served.
struct FuzzServer {
  PublishedMethods methods;
  DSAuthenticationManager authentication;
  ServerEnvironment environment;

  FuzzServer() {
    methods.publish(makeDSAdmin(methods));
    methods.publish(makeDSMetadata());
    methods.publish(std::make_shared<FuzzClass>());
    // User "denied" is refused at connect; user "limited" may connect but not call.
    authentication.OnUserAuthenticate = [](auto&, const auto&, const auto&, const std::u16string& user, const auto&,
                                           bool& valid, auto&) { valid = user != u"denied"; };
    authentication.OnUserAuthorize = [](auto&, const DSAuthorizeEventObject& event, bool& valid) {
      valid = event.userName != u"limited";
    };
    environment.methods = &methods;
    environment.authentication = &authentication;
    // Small bounds, so that short inputs reach them.
    environment.limits.reader.maxMessageBytes = 1u << 16;
    environment.limits.reader.maxBlockBytes = 1u << 14;
    environment.limits.maxIncomingValue = 1u << 16;
    environment.limits.maxIncomingPerCall = 1u << 17;
    environment.limits.maxCommands = 32;
    environment.limits.maxHeldBackBytes = 1u << 18;
    environment.limits.rowBudget = 2048;
  }
};

// Hands out the input in pieces of a fixed size and keeps what the server writes.
class PieceChannel final : public ByteChannel {
 public:
  PieceChannel(Input input, std::size_t pieceSize) : input_(input), pieceSize_(pieceSize) {}

  std::size_t readSome(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), pieceSize_, input_.size() - offset_});
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(offset_), n, buffer.begin());
    offset_ += n;
    return n;
  }
  bool writeAll(std::span<const std::uint8_t> bytes) override {
    written_.insert(written_.end(), bytes.begin(), bytes.end());
    return true;
  }
  const Bytes& written() const { return written_; }

 private:
  Input input_;
  std::size_t offset_ = 0;
  std::size_t pieceSize_;
  Bytes written_;
};

}  // namespace

void dispatcher(Input input) {
  static const FuzzServer server;
  if (input.empty()) return;
  const std::size_t pieceSize = input[0] == 0 ? input.size() : input[0];
  PieceChannel channel(input.subspan(1), pieceSize);
  {
    Session session(u"tcp/ip", "127.0.0.1", 1);
    ConnectionHandler handler(server.environment, session, channel);
    handler.serve();
  }
  // Whatever the client sent, the server writes the handshake reply and then only whole, well-formed messages.
  std::span<const std::uint8_t> output(channel.written());
  if (output.size() >= kHandshakeSize && std::equal(kNoFiltersReply.begin(), kNoFiltersReply.end(), output.begin())) {
    output = output.subspan(kHandshakeSize);
  }
  MessageReader replies;
  replies.feed(output);
  for (;;) {
    ReadResult reply = replies.next();
    if (std::holds_alternative<NeedMoreBytes>(reply)) break;
    require(std::holds_alternative<JsonValue>(reply), "the server wrote something that is not a message");
    if (const auto error = remoteErrorOf(std::get<JsonValue>(reply))) {
      require(!error->className.empty(), "an error reply without a class");
    }
  }
  require(replies.atMessageBoundary(), "the server's last message is cut short");
}

}  // namespace brevant::fuzz
