// brevant-datasnap against clients that misbehave and a Firebird server that dies under it. The program runs
// as in production (port 211, settings from its store, the database through a Firebird server on loopback);
// the test plays the clients over loopback sockets whose every wait is bounded, reads the program's threads
// and memory from /proc, and counts its attachments in MON$ATTACHMENTS through a connection of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <future>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "datasnap/client/datasnap_client.h"
#include "datasnap/wire/handshake.h"
#include "firebird/connection.h"
#include "firebird/dataset.h"
#include "private_firebird_server.h"
#include "settings/text_encoding.h"
#include "support/temp_dir.h"
#include "test_database.h"
#include "timed_channel.h"

#if defined(__SANITIZE_ADDRESS__)
#define BREVANT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BREVANT_ADDRESS_SANITIZER 1
#endif
#endif

namespace brevant::testing {
namespace {

using datasnap::Bytes;
using datasnap::JsonValue;
using datasnap::Variant;
using datasnap::client::DataSnapClient;
using datasnap::client::ProtocolError;
using datasnap::client::RemoteException;
using settings::utf16ToUtf8;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kPort = 211;
constexpr char16_t kUser[] = u"fault";
constexpr char16_t kPassword[] = u"s3cret-for-the-fault-test";
constexpr std::size_t kIdleConnections = 1000;

// A provider that takes the client's own statement and has none of its own.
constexpr char16_t kStatementProvider[] = u"Prov_SQLD_VendAno";
// About 2 MB of rows, made by the server without any table.
constexpr char16_t kManyRows[] =
    u"execute block returns (n integer, filler varchar(100)) as begin n = 0; "
    u"while (n < 20000) do begin n = n + 1; filler = rpad('row', 100, '.'); suspend; end end";
// A statement that runs for minutes unless something ends it.
constexpr char16_t kEndlessStatement[] =
    u"execute block returns (n bigint) as begin n = 0; while (n < 50000000000) do n = n + 1; suspend; end";

std::uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A "Name:   value kB" line of a /proc file of the process; -1 when it is missing.
long procField(pid_t pid, const std::string& file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  }
  return -1;
}
long threadsOf(pid_t pid) { return procField(pid, "status", "Threads:"); }
// Anonymous memory (heap, stacks, arenas): what a leak grows. Shared libraries and file pages are left out.
[[maybe_unused]] long anonymousKbOf(pid_t pid) { return procField(pid, "smaps_rollup", "Anonymous:"); }

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string runWithInput(const std::string& command, const std::string& input) {
  FILE* pipe = ::popen((command + " >/dev/null 2>&1").c_str(), "w");
  if (!pipe) return "could not run " + command;
  std::fputs(input.c_str(), pipe);
  const int status = ::pclose(pipe);
  return status == 0 ? "" : command + " failed with status " + std::to_string(status);
}

class HostileClients : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = PrivateFirebirdServer::missingPrerequisite(); !missing.empty()) {
      if (serverRequired()) FAIL() << missing << " (BREVANT_REQUIRE_FIREBIRD_SERVER=1)";
      GTEST_SKIP() << missing;
    }
    // A thousand connections held at once, in this process and in the program, which inherits the limit.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max = std::max<rlim_t>(files.rlim_max, 8192);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0) << "could not raise the limit of open files";

    firebird_ = std::make_unique<PrivateFirebirdServer>(BREVANT_FIREBIRD_SCRIPT, freeLoopbackPort());
    ASSERT_EQ(firebird_->start(), "");
    place_ = std::make_unique<DatabasePlace>(
        Mode::Server, ServerSettings{firebird_->host(), PrivateFirebirdServer::user(), PrivateFirebirdServer::password(),
                                     firebird_->dataDir().string()});
    database_ = std::make_unique<TestDatabase>(*place_);

    const std::string file = database_->location().substr(firebird_->host().size() + 1);
    const std::string config = "XDG_CONFIG_HOME='" + home_.path().string() + "' HOME='" + home_.path().string() +
                               "' '" + BREVANT_CONFIG + "' ";
    ASSERT_EQ(runWithInput(config + "set-database-location --remote '" + firebird_->host() + "' '" + file + "'", ""), "");
    ASSERT_EQ(runWithInput(config + "set-database-account " + PrivateFirebirdServer::user(),
                           PrivateFirebirdServer::password() + "\n"),
              "");
    ASSERT_EQ(runWithInput(config + "set-server-account " + utf16ToUtf8(kUser), utf16ToUtf8(kPassword) + "\n"), "");

    program_ = std::make_unique<ChildProcess>(
        BREVANT_PROGRAM, std::vector<std::string>{},
        std::map<std::string, std::string>{
            {"XDG_CONFIG_HOME", home_.path().string()}, {"HOME", home_.path().string()}, {"LC_ALL", "C"}},
        ChildProcess::Input::Nothing);
    ASSERT_TRUE(program_->waitForOutput("Porta:          211\n")) << program_->err();
    ASSERT_GE(procField(program_->pid(), "limits", "Max open files"), static_cast<long>(kIdleConnections + 100))
        << "the program cannot hold the connections of this test";
  }

  void TearDown() override {
    if (program_ && program_->running()) {
      program_->signal(SIGTERM);
      program_->waitForExit();
    }
    program_.reset();
    database_.reset();
    place_.reset();
    firebird_.reset();
  }

  pid_t pid() const { return program_->pid(); }

  std::unique_ptr<DataSnapClient> client(TimedChannel::Options options = {}) {
    auto c = std::make_unique<DataSnapClient>(std::make_unique<TimedChannel>(kPort, options));
    c->handshake();
    return c;
  }
  std::unique_ptr<DataSnapClient> signedIn(TimedChannel::Options options = {}) {
    auto c = client(options);
    c->connect({kUser, kPassword});
    return c;
  }
  static TimedChannel& channelOf(DataSnapClient& c) { return static_cast<TimedChannel&>(c.channel()); }

  // A new client that signs in, calls, reads rows through a provider and leaves.
  void expectANewClientIsServed(const std::string& when) {
    SCOPED_TRACE("a new client " + when);
    auto c = signedIn();
    c->getDatabase();
    EXPECT_EQ(c->echoString(u"still here"), u"still here");
    const auto records = c->getRecords(kStatementProvider, -1, 1, u"select count(*) as n from rdb$relations",
                                       Variant::null(), Variant());
    EXPECT_EQ(records.recsOut, 1);
    c->disconnect();
  }

  std::unique_ptr<firebird::Connection> observer() {
    auto connection = std::make_unique<firebird::Connection>(database_->params());
    connection->open();
    return connection;
  }
  static std::int64_t count(firebird::Connection& connection, const std::string& sql, std::int32_t pid) {
    firebird::Dataset dataset(connection);
    dataset.setCommandText(sql);
    const std::vector<firebird::Value> params{firebird::Value(pid)};
    dataset.open(params);
    const std::vector<firebird::Row> rows = dataset.fetchAll();
    dataset.close();
    return std::get<std::int64_t>(rows.at(0).at(0));
  }
  // The program's attachments, as the database server sees them.
  std::int64_t attachments(firebird::Connection& connection) {
    return count(connection, "select count(*) from mon$attachments where mon$remote_pid = ?", pid());
  }
  bool attachmentsBecome(std::int64_t expected, std::int64_t& seen) {
    auto connection = observer();
    return eventually([&] { return (seen = attachments(*connection)) == expected; });
  }

  // Every kind of misbehaviour once; each must leave the server answering.
  void hostileRound();
  void dropsInTheMiddle();
  void malformedStreams();
  void tooManyCommands();
  void idleConnections();

  TempDir home_;
  std::unique_ptr<PrivateFirebirdServer> firebird_;
  std::unique_ptr<DatabasePlace> place_;
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<ChildProcess> program_;
};

void HostileClients::dropsInTheMiddle() {
  const std::u16string big(1u << 20, u'x');  // 1 MiB of text: it travels in pieces both ways
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  struct Drop {
    const char* what;
    std::size_t afterWritten;  // counted from the call's first byte
    std::size_t afterRead;
    TimedChannel::Drop how;
    std::function<void(DataSnapClient&)> call;
  };
  const auto echoBig = [&](DataSnapClient& c) { c.echoString(big); };
  const auto manyRows = [&](DataSnapClient& c) {
    c.getRecords(kStatementProvider, -1, 1, kManyRows, Variant::null(), Variant());
  };
  const Drop drops[] = {
      {"reset inside the prepare message", 40, kNever, TimedChannel::Drop::Reset, echoBig},
      {"close while the server pulls a large input", 200000, kNever, TimedChannel::Drop::Close, echoBig},
      {"reset while the server pulls a large input", 500000, kNever, TimedChannel::Drop::Reset, echoBig},
      {"reset in the middle of a large reply", kNever, 300000, TimedChannel::Drop::Reset, echoBig},
      {"close in the middle of a large reply", kNever, 100000, TimedChannel::Drop::Close, manyRows},
      {"reset in the middle of a large packet", kNever, 40000, TimedChannel::Drop::Reset, manyRows},
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.what);
    auto c = signedIn();
    channelOf(*c).dropAfter(drop.afterWritten, drop.afterRead, drop.how);
    EXPECT_THROW(drop.call(*c), ProtocolError);
    EXPECT_TRUE(channelOf(*c).dropped()) << "the call ended before the client dropped the connection";
    EXPECT_FALSE(channelOf(*c).timedOut());
  }

  // The whole conversation one byte per segment: connect, prepare, a call with a value that needs pieces.
  auto slow = signedIn({.byteAtATime = true});
  slow->getDatabase();
  const std::u16string text(3000, u'\u00E7');
  EXPECT_EQ(slow->echoString(text), text);
  slow->disconnect();
}

void HostileClients::malformedStreams() {
  enum class Outcome { ErrorReplyAndGoesOn, Closed };
  struct Case {
    const char* what;
    bool signIn;
    std::string bytes;
    Outcome outcome;
    std::string replyText;  // a part of the error reply's message
  };
  const std::string deep = R"({"method":"prepare","params":)" + std::string(40, '[');
  // 10 MiB of real bytes in one block, then a second block that takes the message past 16 MiB.
  std::string oversized = R"({"method":"execute","params":[{"handle":[0]},{"data":[10485760,)";
  oversized.append(10u << 20, 'a');
  oversized += R"(]},{"data":[10485760,)" + std::string(4096, 'b');
  const auto request = [](const datasnap::Request& r) {
    const Bytes bytes = datasnap::encodeRequest(r);
    return std::string(bytes.begin(), bytes.end());
  };
  const Case cases[] = {
      {"a prepare before any connect", false,
       request(datasnap::PrepareRequest{-1, false, u"DataSnap.ServerMethod", u"TServerMethods1.EchoString", {}}),
       Outcome::ErrorReplyAndGoesOn, "Not authenticated: no connect request of this connection has been accepted"},
      {"a bare word in a message", true, R"({"method":"prepare","params":[nonsense]})", Outcome::ErrorReplyAndGoesOn,
       "Invalid request (bad literal)"},
      {"an unknown verb", true, R"({"method":"format_disk","params":[]})", Outcome::ErrorReplyAndGoesOn,
       "Invalid request (unknown method)"},
      {"a string of 70000 characters", true,
       R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod",")" + std::string(70000, 'A') + "\"]}",
       Outcome::ErrorReplyAndGoesOn, "Invalid request (string too long): a string longer than 65536"},
      {"a method nobody publishes", true,
       request(datasnap::PrepareRequest{-1, false, u"DataSnap.ServerMethod", u"TServerMethods1.FormatDisk", {}}),
       Outcome::ErrorReplyAndGoesOn, "TServerMethods1.FormatDisk method not found in the server method list"},
      {"execute of a handle never given", true, request(datasnap::ExecutePreparedRequest{999, {}}),
       Outcome::ErrorReplyAndGoesOn, "Invalid command handle:  999"},
      {"prepare into a handle never given", true,
       request(datasnap::PrepareRequest{77, false, u"DataSnap.ServerMethod", u"TServerMethods1.EchoString", {}}),
       Outcome::ErrorReplyAndGoesOn, "Invalid command handle:  77"},
      {"more_blob of a handle never given", true, request(datasnap::MoreBlobRequest{12345, 1, 0, 0, {}, {}}),
       Outcome::ErrorReplyAndGoesOn, "Invalid command handle:  12345"},
      {"next of a reader never given", true, request(datasnap::NextRequest{7, 0, 999}), Outcome::ErrorReplyAndGoesOn,
       "Invalid reader handle: 7"},
      {"garbage instead of a message", true, std::string("\x00\x01\xFE\xFFGET / HTTP/1.1\r\n\r\n", 22),
       Outcome::Closed, ""},
      {"a data array announcing 2^31 bytes", true,
       R"({"method":"execute","params":[{"handle":[0]},{"data":[2147483648,)" + std::string(64, 'z'), Outcome::Closed,
       ""},
      {"a data array announcing -2^31 bytes", true,
       R"({"method":"execute","params":[{"handle":[0]},{"data":[-2147483648,)" + std::string(64, 'z'), Outcome::Closed,
       ""},
      {"a data array length of 30 digits", true,
       R"({"method":"execute","params":[{"handle":[0]},{"data":[)" + std::string(30, '9'), Outcome::Closed, ""},
      {"nesting 40 levels deep", true, deep, Outcome::Closed, ""},
      {"a message over 16 MiB", true, oversized, Outcome::Closed, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    auto c = test.signIn ? signedIn() : client();
    try {
      c->sendRaw(bytesOf(test.bytes));
    } catch (const ProtocolError&) {
      // The server may close while the rest of an endless message is still on its way.
      ASSERT_EQ(test.outcome, Outcome::Closed) << "the server closed a connection it should have kept";
    }
    const std::optional<JsonValue> reply = c->readMessage();
    EXPECT_FALSE(channelOf(*c).timedOut()) << "the server neither answered nor closed";
    if (test.outcome == Outcome::Closed) {
      EXPECT_FALSE(reply.has_value()) << "a stream out of step ends the connection";
      continue;
    }
    ASSERT_TRUE(reply.has_value()) << "the connection ended instead of an error reply";
    const auto error = datasnap::remoteErrorOf(*reply);
    ASSERT_TRUE(error.has_value()) << "not an error reply";
    EXPECT_NE(utf16ToUtf8(error->message).find(test.replyText), std::string::npos) << utf16ToUtf8(error->message);
    // The connection goes on.
    if (!test.signIn) c->connect({kUser, kPassword});
    EXPECT_EQ(c->echoString(u"after"), u"after");
    c->disconnect();
  }
}

void HostileClients::tooManyCommands() {
  // Commands prepared and never closed: the connection's limit, then its error, then the connection goes on.
  auto c = signedIn();
  const datasnap::PrepareRequest prepare{-1, false, u"DataSnap.ServerMethod", u"TServerMethods1.ReverseString", {}};
  constexpr std::size_t kLimit = 4096;
  for (std::size_t done = 0; done < kLimit;) {
    const std::size_t batch = std::min<std::size_t>(64, kLimit - done);
    for (std::size_t i = 0; i < batch; ++i) c->send(prepare);
    for (std::size_t i = 0; i < batch; ++i) {
      const JsonValue reply = c->expectMessage();
      ASSERT_FALSE(datasnap::remoteErrorOf(reply).has_value()) << "prepare " << done + i << " failed";
    }
    done += batch;
  }
  c->send(prepare);
  const auto error = datasnap::remoteErrorOf(c->expectMessage());
  ASSERT_TRUE(error.has_value()) << "command " << kLimit + 1 << " was prepared";
  EXPECT_EQ(utf16ToUtf8(error->message), "Remote error: Too many open commands on this connection (at most 4096)");
  c->send(datasnap::CommandCloseRequest{17});
  EXPECT_EQ(c->reverseString(u"abc"), u"cba") << "a closed command makes room again";
}

void HostileClients::idleConnections() {
  // Connections that never sign in: half stop after the filter handshake, half send nothing at all.
  // They come in groups smaller than the listen backlog, each once the server has taken the one before, so
  // that no connection attempt waits for a TCP retry.
  const long threadsAtFirst = threadsOf(pid());
  std::vector<int> sockets;
  sockets.reserve(kIdleConnections);
  for (std::size_t i = 0; i < kIdleConnections; ++i) {
    const int fd = TimedChannel::connectLoopback(kPort);
    sockets.push_back(fd);
    if (i % 2 == 0) {
      ASSERT_EQ(::send(fd, datasnap::kFilterQuery.data(), datasnap::kFilterQuery.size(), MSG_NOSIGNAL), 5);
    }
    if (i % 8 == 7) {
      // Ten workers wait from the start; each further connection adds one.
      const long expected = threadsAtFirst + static_cast<long>(i + 1) - 10;
      ASSERT_TRUE(eventually([&] { return threadsOf(pid()) >= expected; }))
          << "each connection gets its worker: " << threadsOf(pid()) << " threads for " << i + 1 << " connections";
    }
  }
  expectANewClientIsServed("while a thousand others wait");
  for (const int fd : sockets) ::close(fd);
}

void HostileClients::hostileRound() {
  {
    SCOPED_TRACE("drops");
    dropsInTheMiddle();
  }
  {
    SCOPED_TRACE("malformed streams");
    malformedStreams();
  }
  {
    SCOPED_TRACE("too many commands");
    tooManyCommands();
  }
  {
    SCOPED_TRACE("idle connections");
    idleConnections();
  }
  expectANewClientIsServed("after the round");
}

TEST_F(HostileClients, LeaveTheServerAnsweringWithItsThreadsMemoryAndAttachmentsAsBefore) {
  std::int64_t seen = -1;
  ASSERT_TRUE(attachmentsBecome(1, seen)) << "only the status connection is attached at the start, seen " << seen;

  // Two rounds warm the process up: the allocator's arenas (a thousand threads allocate at once), the stack
  // cache and the Firebird client's buffers reach the sizes this kind of traffic needs. Under
  // AddressSanitizer memory is not compared, and one round is what catches the faults.
#ifdef BREVANT_ADDRESS_SANITIZER
  constexpr int kWarmUpRounds = 0;
#else
  constexpr int kWarmUpRounds = 2;
#endif
  for (int warmUp = 0; warmUp < kWarmUpRounds; ++warmUp) {
    hostileRound();
    if (HasFatalFailure()) return;
  }
  // Finished worker threads are joined when the next connection arrives; one more client settles them.
  expectANewClientIsServed("after the warm-up");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long threadsBefore = threadsOf(pid());
#ifndef BREVANT_ADDRESS_SANITIZER
  const long memoryBefore = anonymousKbOf(pid());
#endif

  hostileRound();
  if (HasFatalFailure()) return;
  expectANewClientIsServed("after the second round");
  EXPECT_TRUE(eventually([&] { return threadsOf(pid()) == threadsBefore; }))
      << threadsOf(pid()) << " threads, " << threadsBefore << " before the round";
  EXPECT_TRUE(program_->running()) << program_->err();

#ifndef BREVANT_ADDRESS_SANITIZER
  // Back to where it was, give or take 16 MiB: what the ten waiting workers' heap arenas and caches happen
  // to hold moves between rounds (measured: 10 to 20 MiB after each of several rounds, without growth).
  // Large blocks go back to the system when freed; kept at the top of an arena instead, as the heap's
  // default thresholds did, they grew the program by 11 to 21 MiB a round.
  long memoryAfter = -1;
  const long allowed = 16 * 1024;
  EXPECT_TRUE(eventually([&] { return (memoryAfter = anonymousKbOf(pid())) <= memoryBefore + allowed; }))
      << "anonymous memory " << memoryAfter << " kB, " << memoryBefore << " kB before the round";
#endif

  // MON$ATTACHMENTS: the status connection, plus one for each session that still holds its module.
  auto held = signedIn();
  EXPECT_EQ(held->echoString(u"module"), u"module");
  EXPECT_TRUE(attachmentsBecome(2, seen)) << seen;
  held->disconnect();
  held.reset();
  EXPECT_TRUE(attachmentsBecome(1, seen)) << "every module of the rounds detached, seen " << seen;

  program_->signal(SIGTERM);
  EXPECT_EQ(program_->waitForExit(), 0) << program_->err();
}

TEST_F(HostileClients, AFirebirdServerKilledUnderARunningCallFailsTheCallAndTheServerGoesOnAfterItsRestart) {
  auto idle = signedIn();
  EXPECT_EQ(idle->echoString(u"module"), u"module");
  std::int64_t seen = -1;
  ASSERT_TRUE(attachmentsBecome(2, seen)) << "the status connection and one module, seen " << seen;

  auto busy = signedIn({.wait = std::chrono::seconds(60)});
  auto running = std::async(std::launch::async, [&]() -> std::string {
    try {
      busy->getRecords(kStatementProvider, -1, 1, kEndlessStatement, Variant::null(), Variant());
      return "rows";
    } catch (const RemoteException& error) {
      return "error reply: " + utf16ToUtf8(error.error().message);
    } catch (const std::exception& error) {
      return std::string("no reply: ") + error.what();
    }
  });
  {
    auto connection = observer();
    ASSERT_TRUE(eventually([&] {
      return count(*connection,
                   "select count(*) from mon$statements s join mon$attachments a "
                   "on a.mon$attachment_id = s.mon$attachment_id where a.mon$remote_pid = ? and s.mon$state = 1",
                   pid()) > 0;
    })) << "the statement never started";
  }

  ASSERT_TRUE(firebird_->kill()) << "the private Firebird server could not be killed";
  ASSERT_EQ(running.wait_for(std::chrono::seconds(90)), std::future_status::ready) << "the call hangs";
  const std::string outcome = running.get();
  EXPECT_EQ(outcome.rfind("error reply: ", 0), 0u) << outcome;
  EXPECT_NE(outcome.find("connection"), std::string::npos) << "the client's text names the lost connection: " << outcome;
  EXPECT_TRUE(program_->running()) << program_->err();
  EXPECT_EQ(busy->echoString(u"after the failure"), u"after the failure") << "the session goes on";
  EXPECT_EQ(idle->echoString(u"meanwhile"), u"meanwhile");

  ASSERT_EQ(firebird_->start(), "");
  expectANewClientIsServed("after the restart");
  // The old modules lost their attachments with the old server; only new sessions attach again.
  auto fresh = signedIn();
  EXPECT_EQ(fresh->reverseString(u"ab"), u"ba");
  EXPECT_TRUE(attachmentsBecome(1, seen)) << "the new session's module only, seen " << seen;
  idle->disconnect();
  busy->disconnect();
  fresh->disconnect();
  idle.reset();
  busy.reset();
  fresh.reset();
  EXPECT_TRUE(attachmentsBecome(0, seen)) << seen;
  expectANewClientIsServed("at the end");

  program_->signal(SIGTERM);
  EXPECT_EQ(program_->waitForExit(), 0) << program_->err();
}

}  // namespace
}  // namespace brevant::testing
