/*
 * Implements the test helpers declared alongside: a channel fed from scripted input pieces that
 * records all output, a TTestMethods server class whose instances report into a shared
 * TestClassState, an InMemoryServer that runs one ConnectionHandler over such a channel, and
 * builders and readers of wire messages. A test builds request bytes with connectAs, prepareMethod
 * and executeHandle. It passes them as pieces to InMemoryServer::serve, then splits the returned
 * bytes with repliesAfterHandshake and checks error replies with errorOf. The block/release pair
 * of TestClassState lets a test hold one call on a server thread until it chooses to let it go.
 */
#include "server_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "datasnap/server/builtin_classes.h"
#include "datasnap/server/remote_error.h"
#include "datasnap/server/session.h"
#include "datasnap/wire/handshake.h"
#include "datasnap/wire/replies.h"
#include "wire_test_support.h"

namespace brevant::datasnap::testing {

// Fully read pieces, empty ones included, are skipped first, so 0 comes back only when every piece
// is used up or the buffer is empty. A read never spans two pieces: with pieces of 3 and 4 bytes
// and an 8-byte buffer, reads return 3, then 4, then 0.
std::size_t ScriptedChannel::readSome(std::span<std::uint8_t> buffer) {
  while (piece_ < pieces_.size() && offset_ >= pieces_[piece_].size()) {
    ++piece_;
    offset_ = 0;
  }
  if (piece_ >= pieces_.size() || buffer.empty()) return 0;
  const Bytes& piece = pieces_[piece_];
  const std::size_t n = std::min(buffer.size(), piece.size() - offset_);
  std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(offset_), n, buffer.begin());
  offset_ += n;
  // consumed_ keeps counting across pieces, so consumed() is the total the server has taken from
  // all pieces.
  consumed_ += n;
  return n;
}

// Writes always succeed and are appended in order, so written() holds the server's whole output.
bool ScriptedChannel::writeAll(std::span<const std::uint8_t> bytes) {
  written_.insert(written_.end(), bytes.begin(), bytes.end());
  return true;
}

void TestClassState::release() {
  const std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

// Returns at once if block() has already run, because the predicate is checked before waiting.
void TestClassState::waitUntilBlocked() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return blocked_; });
}

// blocked_ is set and announced before the wait, so a test thread in waitUntilBlocked wakes while
// this thread stays held. released_ is never cleared, so any block() after release() returns at
// once.
void TestClassState::block() {
  std::unique_lock lock(mutex_);
  blocked_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return released_; });
}

namespace {

class TestInstance final : public server::ServerClassInstance {
 public:
  // The shared created and destroyed counters let a test check that each session gets its own
  // instance and frees it.
  explicit TestInstance(std::shared_ptr<TestClassState> state) : state_(std::move(state)) { ++state_->created; }
  ~TestInstance() override { ++state_->destroyed; }

  // Indices follow the order of methods(). Echo (0) and EchoStream (1) copy value 0 into slot 1,
  // so the call must carry two values. Fail (2) throws, Block (3) waits for release(), and Count
  // (4) writes this instance's calls_. calls_ includes the current call, so the first Count on a
  // fresh instance gives 1.
  void invoke(std::size_t methodIndex, server::MethodCall& call) override {
    ++state_->calls;
    ++calls_;
    switch (methodIndex) {
      case 0:
      case 1: call.values.at(1) = call.values.at(0); break;
      case 2: throw server::RemoteFailure("EDatabaseError", 5, "SQLDataSet1: Field 'SENHA' not found");
      case 3: state_->block(); break;
      case 4: call.values.at(0) = std::int64_t{calls_}; break;
      default: break;
    }
  }

 private:
  std::shared_ptr<TestClassState> state_;
  int calls_ = 0;
};

class TestClass final : public server::ServerClass {
 public:
  explicit TestClass(std::shared_ptr<TestClassState> state) : state_(std::move(state)) {}
  std::u16string name() const override { return u"TTestMethods"; }
  std::vector<server::MethodDescription> methods() const override {
    using namespace server;
    return {
        {u"Echo", {inputParameter(u"Value", DbxType::WideString), returnParameter(DbxType::WideString)}},
        {u"EchoStream", {inputParameter(u"Value", DbxType::BinaryBlob), returnParameter(DbxType::BinaryBlob)}},
        {u"Fail", {}},
        {u"Block", {}},
        {u"Count", {outputParameter(u"N", DbxType::Int32)}},
    };
  }
  // Each call makes a new instance over the same shared state.
  std::unique_ptr<server::ServerClassInstance> createInstance() const override {
    return std::make_unique<TestInstance>(state_);
  }

 private:
  std::shared_ptr<TestClassState> state_;
};

}  // namespace

std::shared_ptr<const server::ServerClass> makeTestClass(std::shared_ptr<TestClassState> state) {
  return std::make_shared<TestClass>(std::move(state));
}

void acceptOnlyTestAccount(server::DSAuthenticationManager& manager) {
  manager.OnUserAuthenticate = [](auto&, const auto&, const auto&, const std::u16string& user,
                                  const std::u16string& password, bool& valid, auto&) {
    valid = user == u"user" && password == u"secret";
  };
}

// environment points at this object's own members, so it is usable only while this InMemoryServer
// lives.
InMemoryServer::InMemoryServer(bool acceptAnyone) {
  methods_.publish(server::makeDSAdmin(methods_));
  methods_.publish(server::makeDSMetadata());
  methods_.publish(makeTestClass(state));
  // When acceptAnyone is true, no OnUserAuthenticate handler is installed here.
  if (!acceptAnyone) acceptOnlyTestAccount(authentication);
  environment.methods = &methods_;
  environment.authentication = &authentication;
}

// The session and handler are scoped so they, and any instances they hold, are destroyed before
// the written bytes are returned.
Bytes InMemoryServer::serve(std::vector<Bytes> pieces) {
  ScriptedChannel channel(std::move(pieces));
  {
    server::Session session(u"tcp/ip", "127.0.0.1", 1);
    server::ConnectionHandler handler(environment, session, channel);
    handler.serve();
  }
  return channel.written();
}

Bytes request(const Request& r) { return encodeRequest(r); }

Bytes connectAs(std::u16string_view user, std::u16string_view password) {
  ConnectRequest r;
  r.properties = {{u"DriverName", u"DataSnap"},
                  {u"DSAuthenticationUser", std::u16string(user)},
                  {u"DSAuthenticationPassword", std::u16string(password)},
                  {u"CommunicationProtocol", u"tcp/ip"}};
  return encodeRequest(r);
}

Bytes prepareMethod(std::u16string_view text) {
  return encodeRequest(PrepareRequest{-1, false, u"DataSnap.ServerMethod", std::u16string(text), std::nullopt});
}

Bytes executeHandle(std::int64_t handle, std::optional<Bytes> row) {
  ExecuteInputs inputs;
  inputs.row = std::move(row);
  return encodeRequest(ExecutePreparedRequest{handle, std::move(inputs)});
}

Bytes join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The first kHandshakeSize bytes are the handshake reply, and everything after is read as
// messages. Output that is too short records a non-fatal failure and yields no messages, so the
// test goes on to its own checks.
std::vector<JsonValue> repliesAfterHandshake(const Bytes& output) {
  if (output.size() < kHandshakeSize) {
    ADD_FAILURE() << "no handshake reply";
    return {};
  }
  return readMessages(std::span(output).subspan(kHandshakeSize), wholeStream());
}

// On a non-error reply this returns a default RemoteError after recording the failure, so callers
// can still compare fields without crashing.
RemoteError errorOf(const JsonValue& reply) {
  std::optional<RemoteError> error = remoteErrorOf(reply);
  if (!error) {
    ADD_FAILURE() << "not an error reply: " << text(encodeMessage(reply));
    return {};
  }
  return *error;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace brevant::datasnap::testing
