#pragma once
// Helpers of the server's tests: a scripted byte channel for conversations without sockets, a server class
// of its own (TTestMethods) whose instances the tests can count and hold, and request builders.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datasnap/net/byte_channel.h"
#include "datasnap/server/authentication.h"
#include "datasnap/server/connection_handler.h"
#include "datasnap/server/method_table.h"
#include "datasnap/wire/json_value.h"
#include "datasnap/wire/requests.h"

namespace brevant::datasnap::testing {

using Bytes = std::vector<std::uint8_t>;

// Hands out its input in the given pieces (each read returns at most one piece) and keeps what is written.
class ScriptedChannel final : public ByteChannel {
 public:
  explicit ScriptedChannel(std::vector<Bytes> pieces) : pieces_(std::move(pieces)) {}
  std::size_t readSome(std::span<std::uint8_t> buffer) override;
  bool writeAll(std::span<const std::uint8_t> bytes) override;
  const Bytes& written() const { return written_; }
  // How many bytes of the input the server has taken.
  std::size_t consumed() const { return consumed_; }

 private:
  std::vector<Bytes> pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0;
  std::size_t consumed_ = 0;
  Bytes written_;
};

// What the instances of TTestMethods share with the test.
struct TestClassState {
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> calls{0};

  // Block(): the call waits until release().
  void release();
  void waitUntilBlocked();
  void block();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool blocked_ = false;
  bool released_ = false;
};

// TTestMethods:
//   Echo(Value: string): string          EchoStream(Value: TStream): TStream      Fail()  (raises)
//   Block()                              Count(out N: Integer)    (calls so far on this instance)
std::shared_ptr<const server::ServerClass> makeTestClass(std::shared_ptr<TestClassState> state);

// Accepts user "user" with password "secret", and nothing else.
void acceptOnlyTestAccount(server::DSAuthenticationManager& manager);

// DSAdmin, DSMetadata and TTestMethods with the test account (or accepting anyone), for conversations over
// a ScriptedChannel.
class InMemoryServer {
 public:
  explicit InMemoryServer(bool acceptAnyone = false);
  // Serves one connection over `pieces` and returns everything the server wrote.
  Bytes serve(std::vector<Bytes> pieces);
  std::shared_ptr<TestClassState> state = std::make_shared<TestClassState>();
  server::ServerEnvironment environment;

 private:
  server::PublishedMethods methods_;

 public:
  server::DSAuthenticationManager authentication;
};

Bytes request(const Request& r);
Bytes connectAs(std::u16string_view user, std::u16string_view password);
Bytes prepareMethod(std::u16string_view text);
Bytes executeHandle(std::int64_t handle, std::optional<Bytes> row);
Bytes join(const std::vector<Bytes>& parts);

// The messages of a server's output after its five handshake bytes.
std::vector<JsonValue> repliesAfterHandshake(const Bytes& output);
// A reply's error, or a failure naming what the reply was.
RemoteError errorOf(const JsonValue& reply);
std::string text(const Bytes& bytes);

}  // namespace brevant::datasnap::testing
