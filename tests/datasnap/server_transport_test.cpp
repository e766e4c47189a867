// The server over real TCP connections on loopback, with the client library: concurrency, worker threads,
// clients that vanish, shutdown, and the bind failure.

#include <gtest/gtest.h>

#include <asio.hpp>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

#include "datasnap/client/datasnap_client.h"
#include "datasnap/net/socket_channel.h"
#include "datasnap/server/ds_server.h"
#include "datasnap/server/tcp_transport.h"
#include "server_test_support.h"

namespace brevant::datasnap {
namespace {

using client::DataSnapClient;
using testing::TestClassState;

// Waits for a condition the server reaches on its own threads; fails the test when it never does.
bool eventually(const std::function<bool()>& condition) {
  // Polls every 5 ms for up to 60 seconds. It returns false instead of failing, so the caller's
  // EXPECT attaches its own message.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The second value is a null placeholder for the return slot. The server copies value 0 into slot
// 1, which is read back here.
std::u16string echo(DataSnapClient& client, std::u16string value) {
  const auto result = client.call(u"TTestMethods.Echo", {std::move(value), NullValue{}});
  return std::get<std::u16string>(result.values.at(1));
}

class TestServer {
 public:
  // Port 0 lets the system choose, and boundPort() reports the choice. The authentication handler
  // and the OnGetClass handler are attached before start(). OnGetClass counts its calls and hands
  // out a TTestMethods over this server's shared state.
  explicit TestServer(std::uint16_t port = 0) {
    transport.Port = port;
    transport.AuthenticationManager = &authentication;
    transport.setServer(server);
    testing::acceptOnlyTestAccount(authentication);
    serverClass.OnGetClass = [this](server::DSServerClass&, server::PersistentClass& persistentClass) {
      ++getClassCalls;
      persistentClass = testing::makeTestClass(state);
    };
    serverClass.setServer(server);
    server.start();
  }
  ~TestServer() { server.stop(); }

  // Connects with the one account that acceptOnlyTestAccount lets in.
  std::unique_ptr<DataSnapClient> client(const std::string& host = "127.0.0.1") {
    auto c = DataSnapClient::open(host, transport.boundPort());
    c->connect({u"user", u"secret"});
    return c;
  }

  std::shared_ptr<TestClassState> state = std::make_shared<TestClassState>();
  std::atomic<int> getClassCalls{0};
  server::DSServer server;
  server::DSTCPServerTransport transport;
  server::DSAuthenticationManager authentication;
  server::DSServerClass serverClass;
};

TEST(ServerTransport, TwelveClientsAtOnceAreAllServedAndAtMostTenIdleWorkersRemain) {
  TestServer s;
  EXPECT_TRUE(eventually([&] { return s.transport.idleWorkers() == 10; })) << "ten workers wait from the start";
  EXPECT_EQ(s.transport.workerThreads(), 10u);

  std::vector<std::unique_ptr<DataSnapClient>> clients;
  // Each client echoes a distinct letter, client A to client L, so a reply routed to the wrong
  // connection would not match.
  for (int i = 0; i < 12; ++i) {
    clients.push_back(s.client());
    EXPECT_EQ(echo(*clients.back(), u"client " + std::u16string(1, static_cast<char16_t>(u'A' + i))),
              u"client " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  }
  EXPECT_EQ(s.transport.openConnections(), 12u);
  EXPECT_GE(s.transport.workerThreads(), 12u) << "one worker per connection, beyond the ten of the pool";
  // Calling in reverse order checks that the earliest connections are still served after the later
  // ones opened.
  for (int i = 11; i >= 0; --i) EXPECT_EQ(echo(*clients[static_cast<std::size_t>(i)], u"again"), u"again");
  // One TTestMethods instance per session, and only one class lookup for all twelve.
  EXPECT_EQ(s.state->created, 12);
  EXPECT_EQ(s.getClassCalls, 1) << "the class is asked for once, at start";

  for (auto& c : clients) c->disconnect();
  clients.clear();
  // Disconnecting must end every connection and free all twelve instances. After that, the extra
  // workers must exit until only the idle ten remain.
  EXPECT_TRUE(eventually([&] { return s.transport.openConnections() == 0 && s.state->destroyed == 12; }));
  EXPECT_TRUE(eventually([&] { return s.transport.workerThreads() == 10 && s.transport.idleWorkers() == 10; }))
      << s.transport.workerThreads() << " threads, " << s.transport.idleWorkers() << " idle";
}

TEST(ServerTransport, AClientThatVanishesLosesItsSessionAndTheServerGoesOn) {
  TestServer s;
  {
    auto gone = s.client();
    EXPECT_EQ(echo(*gone, u"x"), u"x");
    // Half a request, then a reset instead of an orderly close.
    const Bytes half = testing::prepareMethod(u"TTestMethods.Echo");
    // Half of a prepare request is sent, then abort() resets the socket, so the server sees a
    // reset mid-message.
    gone->sendRaw(std::span(half).first(half.size() / 2));
    static_cast<SocketChannel&>(gone->channel()).abort();
  }
  EXPECT_TRUE(eventually([&] { return s.state->destroyed == 1 && s.transport.openConnections() == 0; }));

  {
    // Gone while the server waits for the rest of a large input.
    auto gone = s.client();
    const auto& command = gone->prepare(u"TTestMethods.Echo");
    RowWriter row;
    row.writeString(std::u16string(100000, u'z'));
    row.writeNull();
    // A 100000-character value makes the row writer hold part of it back, so the server must pull
    // the rest. The client aborts right after the server's first pull reply.
    ASSERT_FALSE(row.heldBack().empty());
    ExecuteInputs inputs;
    inputs.row = row.bytes();
    gone->send(ExecutePreparedRequest{command.handle, inputs});
    const JsonValue pull = gone->expectMessage();
    ASSERT_TRUE(parseMoreBlobPull(pull).has_value());
    static_cast<SocketChannel&>(gone->channel()).abort();
  }
  EXPECT_TRUE(eventually([&] { return s.transport.openConnections() == 0; }));
  // The execute never completed, so no second instance was created.
  EXPECT_EQ(s.state->created, 1) << "the second client never reached its call";

  auto next = s.client();
  EXPECT_EQ(echo(*next, u"still here"), u"still here");
}

#ifndef _WIN32
TEST(ServerTransport, AcceptingGoesOnAfterTheProcessRanOutOfFileDescriptors) {
  TestServer s;
  auto first = s.client();
  EXPECT_EQ(echo(*first, u"before"), u"before");

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // The limit is lowered to at most 512 so that filling every descriptor stays quick.
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Every descriptor taken but the one for a client socket: its connection completes in the backlog, and the
  // server's accept fails for want of a descriptor.
  std::vector<int> fillers;
  // Descriptors are opened until open() fails, then one is closed, leaving exactly one free for
  // the client socket.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
  ::close(fillers.back());
  fillers.pop_back();
  const int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(waiting, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(s.transport.boundPort());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The connect completes in the listen backlog even though the server cannot accept it yet.
  EXPECT_EQ(::connect(waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // accept fails here, more than once
  // Only the first client's connection counts while accepts fail.
  EXPECT_EQ(s.transport.openConnections(), 1u);
  for (const int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  // Once descriptors are returned and the limit restored, the retried accept takes the waiting
  // connection.
  EXPECT_TRUE(eventually([&] { return s.transport.openConnections() == 2; })) << "the waiting connection is taken";
  auto next = s.client();
  EXPECT_EQ(echo(*next, u"after"), u"after");
  ::close(waiting);
}
#endif

TEST(ServerTransport, StoppingDisconnectsClientsAndWaitsForTheRunningCall) {
  auto s = std::make_unique<TestServer>();
  auto busy = s->client();
  auto idle = s->client();
  EXPECT_EQ(echo(*idle, u"before"), u"before");

  std::string busyOutcome;
  // The caller thread records whether the held Block call ended with a reply or with the
  // connection closing.
  std::thread caller([&] {
    try {
      busy->call(u"TTestMethods.Block", {});
      busyOutcome = "reply";
    } catch (const client::ProtocolError&) {
      busyOutcome = "connection ended";
    }
  });
  // Waits until the server thread is inside Block, so the stop below overlaps a running call.
  s->state->waitUntilBlocked();
  EXPECT_EQ(echo(*idle, u"meanwhile"), u"meanwhile") << "a slow call of one client does not hold up another";

  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    s->server.stop();
    stopped = true;
  });
  // No message means the server closed the idle connection during the stop.
  EXPECT_FALSE(idle->readMessage().has_value()) << "the idle client is disconnected";
  EXPECT_TRUE(eventually([&] { return s->state->destroyed == 1; })) << "its session's instance is freed";
  EXPECT_FALSE(stopped) << "the stop waits for the running call";
  // The listener is already closed while stop() still waits, so a new connection fails.
  EXPECT_THROW(DataSnapClient::open("127.0.0.1", s->transport.boundPort()), std::exception) << "no longer listening";

  // Releasing the held call lets it finish, after which stop() can return and the threads are
  // joined.
  s->state->release();
  stopper.join();
  caller.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(s->state->destroyed, 2) << "every instance was freed before the stop returned";
  EXPECT_EQ(busyOutcome, "connection ended");
  // After the stop, no worker threads remain at all, not even the idle pool.
  EXPECT_EQ(s->transport.workerThreads(), 0u);
}

TEST(ServerTransport, ATakenPortFailsTheStartWithThePlatformMessage) {
  asio::io_context io;
  // The acceptor is bound to a free port with address reuse off, so the server's bind to that same
  // port fails.
  asio::ip::tcp::acceptor holder(io, asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0), false);
  const std::uint16_t port = holder.local_endpoint().port();
  try {
    TestServer s(port);
    FAIL() << "the server started on a taken port";
  } catch (const server::EIdCouldNotBindSocket& error) {
    EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
  }
  holder.close();
  // The same port binds once the holder closes it.
  TestServer s(port);  // nothing of the failed start holds the port
  EXPECT_EQ(s.transport.boundPort(), port);
  EXPECT_EQ(echo(*s.client(), u"ok"), u"ok");
}

TEST(ServerTransport, ListensOnIPv4AndOnIPv6WhereTheMachineHasIt) {
  TestServer s;
  EXPECT_EQ(echo(*s.client("127.0.0.1"), u"v4"), u"v4");
  // IPv6 is tried only where the transport reports listening on it. An unreachable ::1 skips the
  // test instead of failing it.
  if (s.transport.listensOnIPv6()) {
    std::unique_ptr<DataSnapClient> v6;
    try {
      v6 = s.client("::1");
    } catch (const std::system_error&) {
      GTEST_SKIP() << "IPv6 is bound but the loopback ::1 is not reachable here";
    }
    EXPECT_EQ(echo(*v6, u"v6"), u"v6");
  }
}

TEST(ServerTransport, LargeValuesTravelInPiecesBothWays) {
  TestServer s;
  auto c = s.client();
  std::u16string big;
  // 50000 characters of two alternating non-ASCII code units push the value well past one piece in
  // each direction.
  for (int i = 0; i < 50000; ++i) big += static_cast<char16_t>(i % 2 ? u'\u00E7' : u'\u20AC');
  EXPECT_EQ(echo(*c, big), big);
  Bytes stream(300000);
  // The byte pattern repeats every 251 bytes. Bytes shifted by any power-of-two chunk size
  // therefore differ from the expected stream.
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i % 251);
  const auto result = c->call(u"TTestMethods.EchoStream", {stream, NullValue{}});
  EXPECT_EQ(std::get<Bytes>(result.values.at(1)), stream);
}

}  // namespace
}  // namespace brevant::datasnap
