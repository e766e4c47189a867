// The server's side of the conversation, without sockets: whole sessions are fed to a connection handler in
// pieces and what it writes back is checked against the captured traffic and the protocol's replies.

#include <gtest/gtest.h>

#include <random>

#include "capture_fixtures.h"
#include "datasnap/server/builtin_classes.h"
#include "datasnap/wire/handshake.h"
#include "datasnap/wire/json_writer.h"
#include "datasnap/wire/replies.h"
#include "datasnap/wire/row_codec.h"
#include "server_test_support.h"
#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::connectAs;
using testing::errorOf;
using testing::executeHandle;
using testing::InMemoryServer;
using testing::join;
using testing::prepareMethod;
using testing::repliesAfterHandshake;
using testing::request;
using testing::text;

// The filter-layer query that most sessions here start with; a client may also leave it out.
const Bytes kQuery(kFilterQuery.begin(), kFilterQuery.end());

// The credentials that every InMemoryServer in these tests accepts.
Bytes goodConnect() { return connectAs(u"user", u"secret"); }

// Spells a row out byte by byte, so each test shows exactly what it sends.
Bytes row(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

// A client's answer to a pull: the next piece of an input value (length <= 0: the last).
Bytes pullAnswer(std::int64_t length, std::string_view bytes) {
  // Only the sign of length matters, because it sets the last-piece flag while the bytes come from
  // the string view: pullAnswer(3, "def") sends three bytes with more to follow, and
  // pullAnswer(-2, "gh") sends the last two.
  return blobChunkAnswer(BlobChunk{std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                   length <= 0});
}

// A stream input sent whole in a big field, and a NULL return value.
Bytes inlineStreamRow(const Bytes& value) {
  // The leading byte, the two length bytes and the trailing NULL add four to the value, so 3000
  // bytes give a 3004-byte row whose length bytes are 0x0B, 0xB8, high byte first.
  Bytes out(value.size() + 4);
  out[0] = 0x10;
  out[1] = static_cast<std::uint8_t>(value.size() >> 8);
  out[2] = static_cast<std::uint8_t>(value.size() & 0xFF);
  std::copy(value.begin(), value.end(), out.begin() + 3);
  out.back() = 0xC0;
  return out;
}

// A string input and a NULL return value.
Bytes stringRow(std::u16string_view value) {
  RowWriter writer;
  writer.writeString(value);
  writer.writeNull();
  // The string is followed by the NULL return field, the same layout the hand-written rows use.
  return writer.takeBytes();
}

// The fields of a prepare reply's parameters, as a readable list.
std::vector<ParameterInfo> parametersOf(const JsonValue& reply) {
  // On a parse failure the test is marked failed with the reply's text and an empty list is
  // returned, so the caller keeps going and fails at its own comparison.
  Expected<PrepareResult> result = parsePrepareResult(reply);
  EXPECT_TRUE(result.ok()) << text(encodeMessage(reply));
  return result ? result->parameters : std::vector<ParameterInfo>{};
}

std::int64_t handleOf(const JsonValue& reply) {
  Expected<PrepareResult> result = parsePrepareResult(reply);
  EXPECT_TRUE(result.ok()) << text(encodeMessage(reply));
  // -1 on failure can never match an expected handle, since handles start at 0.
  return result ? result->commandHandle : -1;
}

Bytes executeRow(const JsonValue& reply) {
  Expected<ExecuteResult> result = parseExecuteResult(reply);
  EXPECT_TRUE(result.ok()) << text(encodeMessage(reply));
  // Empty when parsing fails or when the reply carries no row.
  return result && result->row ? *result->row : Bytes{};
}

// ---- Captured sessions --------------------------------------------------------------------------------------

TEST(ServerProtocol, CapturedClientsGetTheCapturedHandshakeConnectAndGetDatabaseReplies) {
  const auto captures = testing::loadWireCaptures();
  ASSERT_EQ(captures.size(), 7u);
  for (const testing::Capture& capture : captures) {
    SCOPED_TRACE(capture.name);
    std::vector<Bytes> clientReads;
    std::vector<const testing::CapturedRead*> serverReads;
    // Client reads become the scripted input, in order; server reads are kept so the replies can
    // be compared.
    for (const auto& read : capture.reads) {
      if (read.clientToServer) {
        clientReads.push_back(read.bytes);
      } else {
        serverReads.push_back(&read);
      }
    }
    // The first three server replies are compared below, so every capture must contain them.
    ASSERT_GE(serverReads.size(), 3u);
    std::size_t total = 0;
    for (const Bytes& piece : clientReads) total += piece.size();

    InMemoryServer server(true);  // the captured clients carry PAServer's blank-password hash
    testing::ScriptedChannel channel(clientReads);
    {
      server::Session session(u"tcp/ip", "127.0.0.1", 1);
      server::ConnectionHandler(server.environment, session, channel).serve();
    }
    const Bytes& out = channel.written();
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
      const testing::CapturedRead& captured = *serverReads[static_cast<std::size_t>(i)];
      // Each reply is located by its declared length, but only the bytes the capture kept are
      // compared, so a truncated log still advances by the full length.
      ASSERT_GE(out.size(), at + captured.declaredLength);
      const Bytes ours(out.begin() + static_cast<std::ptrdiff_t>(at),
                       out.begin() + static_cast<std::ptrdiff_t>(at + captured.declaredLength));
      // The logs keep only the first 512 bytes of the 810-byte GetDatabase reply.
      EXPECT_TRUE(std::equal(captured.bytes.begin(), captured.bytes.end(), ours.begin()))
          << "reply " << i << ": " << text(ours);
      at += captured.declaredLength;
    }
    // Starting 32 bytes in, the output holds the whole 810-byte GetDatabase reply, which also
    // checks the part the logs cut off.
    EXPECT_EQ(Bytes(out.begin() + 32, out.begin() + 32 + 810), server::getDatabaseReply());
    // Every request after those, PAServer's own methods included, was answered in step to the end.
    EXPECT_EQ(channel.consumed(), total);
  }
}

TEST(ServerProtocol, RejectedConnectIsTheCapturedReplyAndTheSameConnectionMayConnectAgain) {
  InMemoryServer server;
  // A refused connect, a refused prepare, an accepted connect and a served prepare, all on one
  // connection.
  const Bytes out = server.serve({kQuery, connectAs(u"user", u"wrong"), prepareMethod(u"TTestMethods.Echo"),
                                  goodConnect(), prepareMethod(u"TTestMethods.Echo")});
  const std::vector<Bytes> captured = testing::probeConnectReplies();
  ASSERT_EQ(captured.size(), 6u);
  ASSERT_GT(out.size(), 5 + captured[0].size());
  // After its first five bytes, the output begins with the first captured probe reply.
  EXPECT_EQ(Bytes(out.begin() + 5, out.begin() + 5 + static_cast<std::ptrdiff_t>(captured[0].size())), captured[0]);

  const auto replies = repliesAfterHandshake(out);
  // Past the handshake: the rejected connect, the prepare's refusal, the accepted connect and the
  // prepare's reply.
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(errorOf(replies[1]),
            (RemoteError{u"TDBXError", 113,
                         u"Remote error: Not authenticated: no connect request of this connection has been accepted"}));
  EXPECT_EQ(encodeMessage(replies[2]), bytesOf(R"({"result":[0,"DataSnap",2]})"));
  EXPECT_EQ(handleOf(replies[3]), 0);
  // A prepare alone, even a successful one, does not create the instance.
  EXPECT_EQ(server.state->created, 0) << "prepare creates no instance";
}

TEST(ServerProtocol, ConnectPropertiesAreFoundInAnyLetterCase) {
  InMemoryServer server;
  ConnectRequest lower;
  // Both keys differ from the usual spelling only in letter case, and the connect is still
  // accepted.
  lower.properties = {{u"dsauthenticationuser", u"user"}, {u"DSAUTHENTICATIONPASSWORD", u"secret"}};
  const auto replies = repliesAfterHandshake(server.serve({kQuery, request(lower)}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(encodeMessage(replies[0]), bytesOf(R"({"result":[0,"DataSnap",2]})"));
}

TEST(ServerProtocol, RequestsBeforeAnAcceptedConnectAreRefusedAndTheStreamStaysInStep) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> refused = {
      {"prepare", prepareMethod(u"TTestMethods.Echo")},
      {"execute", executeHandle(0, row({0x20, 0xC0}))},
      {"GetDatabase", request(ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}})},
      {"more_blob", request(MoreBlobRequest{0, 1, 0, 1, true, 0})},
      {"next", request(NextRequest{1, 0, 0})},
      {"next_result", request(NextResultRequest{0})},
      {"txbegin", request(TxBeginRequest{0})},
      {"vendor_property", request(VendorPropertyRequest{u"ProductName"})},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // A new server per case, so each refused request is the first real request after the query.
    InMemoryServer server;
    // Requests that take no reply are ignored before and after.
    const Bytes out = server.serve({kQuery, request(CommandCloseRequest{0}), c.bytes, request(ReaderCloseRequest{1, 0}),
                                    goodConnect(), prepareMethod(u"TTestMethods.Echo")});
    const auto replies = repliesAfterHandshake(out);
    ASSERT_EQ(replies.size(), 3u);
    const RemoteError error = errorOf(replies[0]);
    EXPECT_EQ(error.className, u"TDBXError");
    EXPECT_EQ(error.code, 113);
    // The refused request took no handle, so the later prepare still gets 0.
    EXPECT_EQ(handleOf(replies[2]), 0);
  }
}

TEST(ServerProtocol, UnknownMethodIsErrorCode105AndTheSessionGoesOn) {
  InMemoryServer server;
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.Foo"),
                                  prepareMethod(u"TTestMethods.Echo")});
  const auto replies = repliesAfterHandshake(out);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(encodeMessage(replies[1]),
            bytesOf(R"({"error":{"name":"TDBXError","code":105,"message":"Remote error: TTestMethods.Foo method not )"
                    R"(found in the server method list"})"));
  EXPECT_EQ(handleOf(replies[2]), 0) << "a failed prepare takes no handle";
}

TEST(ServerProtocol, MethodNamesMatchInAnyLetterCaseAndThroughTheirLeadingTokens) {
  struct Case {
    std::u16string text;
    bool found;
  };
  // Accepted here are spaces, quotes, other letter case, a leading call and a trailing colon;
  // refused are a lone class, an empty method name, a bare method and a leading colon.
  const std::vector<Case> cases = {
      {u"TTestMethods.Echo", true},
      {u"ttestmethods.ECHO", true},
      {u"TTestMethods.Echo:", true},  // TDSProviderConnection's AS_GetProviderNames text
      {u"  TTestMethods . Echo ", true},
      {u"\"TTestMethods\".\"Echo\"", true},
      {u"call TTestMethods.Echo", true},
      {u"dsadmin.getplatformname", true},
      {u"TTestMethods", false},
      {u"TTestMethods..Echo", false},
      {u"Echo", false},
      {u":TTestMethods.Echo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    InMemoryServer server;
    // Two replies: the connect and the prepare.
    const auto replies = repliesAfterHandshake(server.serve({kQuery, goodConnect(), prepareMethod(c.text)}));
    ASSERT_EQ(replies.size(), 2u);
    if (c.found) {
      // A found method answers with its parameter list, so a non-empty list means the prepare
      // succeeded.
      EXPECT_FALSE(parametersOf(replies[1]).empty());
    } else {
      EXPECT_EQ(errorOf(replies[1]).code, 105);
    }
  }
}

TEST(ServerProtocol, CommandHandlesAreTheLowestFreeStartingWithGetDatabase) {
  InMemoryServer server;
  const Bytes out = server.serve({kQuery, goodConnect(),
                                  request(ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}}),
                                  request(ReaderCloseRequest{1, 0}), prepareMethod(u"TTestMethods.Echo"),
                                  prepareMethod(u"TTestMethods.Count"), request(CommandCloseRequest{1}),
                                  prepareMethod(u"TTestMethods.Fail")});
  const auto replies = repliesAfterHandshake(out);
  // Replies in order: the connect, the GetDatabase result, its rows and the three prepares.
  ASSERT_EQ(replies.size(), 6u);  // connect, GetDatabase result and its rows, three prepares
  Expected<ExecuteResult> getDatabase = parseExecuteResult(replies[1]);
  ASSERT_TRUE(getDatabase.ok());
  ASSERT_EQ(getDatabase->tables.size(), 1u);
  EXPECT_EQ(getDatabase->tables[0].commandHandle, 0);
  // The reader close leaves handle 0 taken, so Echo gets 1 and Count 2; the CommandClose frees 1,
  // and Fail takes it again as the lowest free handle.
  EXPECT_EQ(handleOf(replies[3]), 1);
  EXPECT_EQ(handleOf(replies[4]), 2);
  EXPECT_EQ(handleOf(replies[5]), 1);
}

TEST(ServerProtocol, TheSameSessionGivesTheSameBytesHoweverItsRequestsArrive) {
  const Bytes session = join({kQuery, goodConnect(),
                              request(ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}}),
                              request(ReaderCloseRequest{1, 0}), prepareMethod(u"TTestMethods.Echo"),
                              executeHandle(1, row({0x24, 0x61, 0xE7, 0xE3, 0x6F, 0xC0})),
                              request(NextResultRequest{1}), request(CommandCloseRequest{1}),
                              request(DisconnectRequest{0})});
  InMemoryServer whole;
  const Bytes expected = whole.serve({session});
  // A floor that keeps the comparisons meaningful, since the expected output includes the 810-byte
  // GetDatabase reply.
  ASSERT_GT(expected.size(), 900u);

  std::vector<Bytes> oneByteEach;
  for (const std::uint8_t b : session) oneByteEach.push_back({b});
  InMemoryServer byteByByte;
  // Every byte arrives in its own read, yet the output must match the single-piece run exactly.
  EXPECT_EQ(byteByByte.serve(oneByteEach), expected);

  std::mt19937 random(7);
  std::vector<Bytes> pieces;
  for (std::size_t at = 0; at < session.size();) {
    // Pieces are 1 to 97 bytes long, with the last one cut to what remains; the fixed seed gives
    // the same split on every run.
    const std::size_t n = std::min<std::size_t>(random() % 97 + 1, session.size() - at);
    pieces.emplace_back(session.begin() + static_cast<std::ptrdiff_t>(at),
                        session.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  InMemoryServer randomly;
  EXPECT_EQ(randomly.serve(pieces), expected);
}

TEST(ServerProtocol, EchoRoundTripsItsValueInTheRowEncoding) {
  InMemoryServer server;
  // "ação", then the same with a character above U+00FE, which switches to UTF-16.
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.Echo"),
                                  executeHandle(0, row({0x24, 0x61, 0xE7, 0xE3, 0x6F, 0xC0})),
                                  executeHandle(0, row({0x24, 0x61, 0xFF, 0x20, 0xAC, 0xC0}))});
  const auto replies = repliesAfterHandshake(out);
  ASSERT_EQ(replies.size(), 4u);
  // The data array announces 6, the row's byte count; the reply row holds the request's two fields
  // in swapped order.
  EXPECT_EQ(encodeMessage(replies[2]), join({bytesOf(R"({"result":[{"rows":[0]},{"data":[6,)"),
                                             row({0xC0, 0x24, 0x61, 0xE7, 0xE3, 0x6F}), bytesOf("]}]}")}));
  // The second value takes the UTF-16 form and comes back unchanged in the same swapped layout.
  EXPECT_EQ(executeRow(replies[3]), row({0xC0, 0x24, 0x61, 0xFF, 0x20, 0xAC}));
}

TEST(ServerProtocol, ServerAnswersThePlainRequestsAsADataSnapServerWithoutDatabase) {
  InMemoryServer server;
  const Bytes out = server.serve({kQuery, goodConnect(), request(NextResultRequest{0}), request(TxBeginRequest{2}),
                                  request(TxEndRequest{true, 0}), request(VendorPropertyRequest{u"ProductName"}),
                                  request(InvocationMetadata{RawBlock{2, {'{', '}'}, true, false}}),
                                  request(DisconnectRequest{0}), prepareMethod(u"TTestMethods.Echo")});
  // The first part answers the filter query; each later part answers one request, in order, from
  // the connect to the vendor property.
  const Bytes expected = join({Bytes(kNoFiltersReply.begin(), kNoFiltersReply.end()),
                               bytesOf(R"({"result":[0,"DataSnap",2]})"), bytesOf(R"({"result":[false,0,false,-1]})"),
                               bytesOf(R"({"result":[0]})"), bytesOf(R"({"result":[]})"), bytesOf(R"({"result":[""]})")});
  // Compared as text so that a mismatch prints readably.
  EXPECT_EQ(text(out), text(expected)) << "metadata gets no reply; nothing after disconnect is served";
}

TEST(ServerProtocol, AClientWithoutTheFilterLayerStartsWithItsFirstMessage) {
  InMemoryServer server;
  const Bytes out = server.serve({goodConnect(), prepareMethod(u"TTestMethods.Echo")});
  // Without the query there is no handshake to skip, so messages are read from the first byte.
  const auto replies = testing::readMessages(out, testing::wholeStream());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(encodeMessage(replies[0]), bytesOf(R"({"result":[0,"DataSnap",2]})"));
}

TEST(ServerProtocol, InstanceIsCreatedAtTheFirstExecuteAndServesTheWholeSession) {
  InMemoryServer server;
  // Count is handle 0 and Echo handle 1; the instance is created at the first execute, not at
  // either prepare.
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.Count"),
                                  prepareMethod(u"TTestMethods.Echo"), executeHandle(0, row({0xC0})),
                                  executeHandle(1, row({0x20, 0xC0})), executeHandle(0, row({0xC0}))});
  const auto replies = repliesAfterHandshake(out);
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(executeRow(replies[3]), row({0x61, 0x01}));
  EXPECT_EQ(executeRow(replies[5]), row({0x61, 0x03})) << "the third call of the same instance";
  EXPECT_EQ(server.state->created, 1);
  // The instance is destroyed exactly once, at the end of the connection.
  EXPECT_EQ(server.state->destroyed, 1) << "freed when the connection ended";
}

TEST(ServerProtocol, MethodFailuresReachTheClientWithTheirClassAndCode) {
  InMemoryServer server;
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.Fail"),
                                  executeHandle(0, std::nullopt), executeHandle(0, std::nullopt)});
  const auto replies = repliesAfterHandshake(out);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(encodeMessage(replies[2]),
            bytesOf(R"({"error":{"name":"EDatabaseError","code":5,"message":"Remote error: SQLDataSet1: Field 'SENHA' )"
                    R"(not found"})"));
  EXPECT_EQ(errorOf(replies[3]).className, u"EDatabaseError") << "the session goes on after a failed call";
}

TEST(ServerProtocol, AuthorizationIsAskedForEveryCallButGetDatabaseAndGetPlatformName) {
  InMemoryServer server;
  std::vector<std::u16string> asked;
  // The handler refuses every call it is asked about; a call that is never asked about is served.
  server.authentication.OnUserAuthorize = [&](auto&, const server::DSAuthorizeEventObject& event, bool& valid) {
    asked.push_back(event.methodAlias + u"/" + event.userName);
    valid = false;
  };
  const Bytes out = server.serve({kQuery, goodConnect(),
                                  request(ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}}),
                                  prepareMethod(u"DSAdmin.GetPlatformName"), executeHandle(1, row({0xC0})),
                                  prepareMethod(u"ttestmethods.echo"), executeHandle(2, row({0x20, 0xC0}))});
  const auto replies = repliesAfterHandshake(out);
  ASSERT_EQ(replies.size(), 7u);
  // GetPlatformName ran even though every authorization is refused, because it was never asked
  // about.
  EXPECT_EQ(executeRow(replies[4]), row({0x25, 'w', 'i', 'n', '3', '2'}));
  EXPECT_EQ(errorOf(replies[6]),
            (RemoteError{u"TDBXError", 113, u"Remote error: user is not authorized to perform the requested action."}));
  // Only the Echo call asked, carrying the alias in its published spelling, although it was
  // prepared in lower case, and the connected user's name.
  EXPECT_EQ(asked, std::vector<std::u16string>{u"TTestMethods.Echo/user"});
}

// ---- Hostile and malformed input ------------------------------------------------------------------------------

TEST(ServerProtocol, MalformedRequestsFailAloneOrEndTheConnectionWhenTheStreamIsLost) {
  struct Case {
    const char* name;
    std::vector<Bytes> before;  // requests that succeed first, one reply each
    Bytes hostile;
    std::optional<std::int64_t> errorCode;  // nullopt: the connection ends there
  };
  const Bytes prepareEcho = prepareMethod(u"TTestMethods.Echo");
  const Bytes echoOnce = executeHandle(0, row({0x20, 0xC0}));
  const std::string longName(70000, 'a');
  // For example, "a row with too few fields" has one earlier request, so the expected replies are
  // the connect, the prepare, the error at index 2 and the probe's reply: four in all.
  const std::vector<Case> cases = {
      {"unknown verb", {}, bytesOf(R"({"method":"explode","params":[]})"), 29},
      {"prepare without its text", {}, bytesOf(R"({"method":"prepare","params":[-1,false]})"), 29},
      {"execute of a handle never prepared", {}, executeHandle(99, row({0x20, 0xC0})), 29},
      {"unknown command type", {}, request(PrepareRequest{-1, false, u"Dbx.SQL", u"select 1", std::nullopt}), 30},
      {"a JSON field where a string belongs", {prepareEcho}, executeHandle(0, row({0x40, 0, 0, 0, 2, '{', '}', 0xC0})), 9},
      {"a row with too few fields", {prepareEcho}, executeHandle(0, row({0x20})), 9},
      {"a row with a field too many", {prepareEcho}, executeHandle(0, row({0x20, 0xC0, 0x20})), 9},
      {"a field longer than its row", {prepareEcho}, executeHandle(0, row({0x10, 0xFF, 0xFF, 0x61})), 9},
      {"an input that is missing", {prepareEcho}, executeHandle(0, std::nullopt), 9},
      {"more_blob with nothing to fetch", {prepareEcho, echoOnce}, request(MoreBlobRequest{0, 1, 0, 1, true, 0}), 29},
      {"a name of 70000 characters", {}, bytesOf(R"({"method":")" + longName + R"(","params":[]})"), 29},
      {"a number of 40 digits", {}, bytesOf(R"({"method":"next","params":[1234567890123456789012345678901234567890]})"), 29},
      {"a bare word", {}, bytesOf(R"({"method":nope,"params":[]})"), 29},
      {"a data answer nobody asked for", {}, bytesOf(R"({"data":[3,abc]})"), 29},
      {"an error object", {}, bytesOf(R"({"error":{"name":"X","code":1,"message":"m"}})"), 29},
      {"bytes that start no object", {}, bytesOf("xyz"), std::nullopt},
      {"nesting 40 deep", {}, bytesOf(R"({"method":"x","params":)" + std::string(40, '[')), std::nullopt},
      {"a data array announcing 1 GiB", {prepareEcho}, bytesOf(R"({"method":"execute","params":[{"handle":[0]},{"data":[1073741824,)"),
       std::nullopt},
      {"a data length that is no number", {}, bytesOf(R"({"data":[x1,)"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryServer server;
    std::vector<Bytes> pieces = {kQuery, goodConnect()};
    pieces.insert(pieces.end(), c.before.begin(), c.before.end());
    pieces.push_back(c.hostile);
    pieces.push_back(prepareMethod(u"DSAdmin.GetPlatformName"));  // answered only when the stream is in step
    const Bytes out = server.serve(pieces);
    const auto replies = repliesAfterHandshake(out);
    // The connect's reply plus one reply for each earlier request.
    const std::size_t answeredBefore = 1 + c.before.size();
    if (c.errorCode) {
      // Two more: the error for the hostile request and the reply to the probe prepare.
      ASSERT_EQ(replies.size(), answeredBefore + 2);
      const RemoteError error = errorOf(replies[answeredBefore]);
      EXPECT_EQ(error.className, u"TDBXError");
      EXPECT_EQ(error.code, *c.errorCode) << std::string(error.message.begin(), error.message.end());
      // The probe's prepare succeeded, so the stream was still in step after the error.
      EXPECT_FALSE(parametersOf(replies.back()).empty());
    } else {
      // When the stream is lost, even the probe goes unanswered.
      EXPECT_EQ(replies.size(), answeredBefore) << "nothing is answered once the stream is lost";
    }
  }
}

TEST(ServerProtocol, DamagedSessionsNeverCrashTheServerAndGetOnlyWellFormedReplies) {
  const Bytes valid = join({kQuery, goodConnect(),
                            request(ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}}),
                            prepareMethod(u"TTestMethods.EchoStream"),
                            executeHandle(1, inlineStreamRow(Bytes(3000, 0x5A))),
                            executeHandle(1, row({0x50, 0x00, 0x02, 'a', 'b', 0xC0})), pullAnswer(-1, "c"),
                            request(MoreBlobRequest{1, 1, 0, 1, true, 0}), request(NextRequest{1, 0, 0}),
                            request(CommandCloseRequest{1}), request(DisconnectRequest{0})});
  // A fixed seed makes the damage reproducible: each of 400 rounds applies 1 to 8 edits, each one
  // overwriting, deleting or inserting a single byte at a random place.
  std::mt19937 random(2024);
  for (int round = 0; round < 400; ++round) {
    Bytes damaged = valid;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0: damaged[at] = static_cast<std::uint8_t>(random()); break;
        case 1: damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at)); break;
        default: damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
      }
    }
    InMemoryServer server;
    const Bytes out = server.serve({damaged});
    // Whatever went wrong, every instance that was created was also freed.
    EXPECT_EQ(server.state->created, server.state->destroyed);
    // When the damage left nothing after the handshake, there are no messages to check.
    if (out.size() <= kHandshakeSize) continue;
    // Whatever the server wrote after the handshake is a sequence of whole, well-formed messages.
    for (const ReadResult& result : testing::readAll(std::span(out).subspan(kHandshakeSize), testing::wholeStream())) {
      ASSERT_FALSE(std::holds_alternative<WireError>(result)) << "round " << round << ": " << text(out);
    }
  }
}

TEST(ServerProtocol, UnknownCommandHandlesUseThePlatformText) {
  InMemoryServer server;
  const auto replies = repliesAfterHandshake(server.serve({kQuery, goodConnect(), executeHandle(7, row({0x20}))}));
  ASSERT_EQ(replies.size(), 2u);
  // The expected text has two spaces before the handle number.
  EXPECT_EQ(errorOf(replies[1]).message, u"Remote error: Invalid command handle:  7");
}

// ---- Large values -------------------------------------------------------------------------------------------

TEST(ServerProtocol, AnInputMarkedIncompleteIsPulledFromTheClientPieceByPiece) {
  InMemoryServer server;
  // The input arrives marked incomplete with "abc"; the server asks for more, gets "def", asks
  // again and gets "gh", which is marked last.
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.Echo"),
                                  executeHandle(0, row({0x50, 0x00, 0x03, 'a', 'b', 'c', 0xC0})),
                                  pullAnswer(3, "def"), pullAnswer(-2, "gh")});
  const auto replies = repliesAfterHandshake(out);
  // The connect, the prepare, two pull requests and the result of the execute.
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(encodeMessage(replies[2]), bytesOf(R"({"more_blob":[0,1,0,0,0]})"));
  EXPECT_EQ(encodeMessage(replies[3]), bytesOf(R"({"more_blob":[0,1,0,0,0]})"));
  // The returned value holds all eight bytes: "abc", then "def", then "gh".
  EXPECT_EQ(executeRow(replies[4]), row({0xC0, 0x28, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
}

TEST(ServerProtocol, APulledInputThatFailsFailsOnlyItsCall) {
  struct Case {
    const char* name;
    Bytes answer;
    std::size_t limit;
    std::int64_t code;
  };
  const std::vector<Case> cases = {
      {"the client refuses", errorReply("TDBXError", 4, "gone"), 1024, 4},
      {"the value grows over the limit", pullAnswer(10, "0123456789"), 8, 29},
      {"the answer is no data array", request(NextResultRequest{0}), 1024, 29},
      {"a chunk that announces bytes it does not carry", bytesOf(R"({"data":[3]})"), 1024, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryServer server;
    server.environment.limits.maxIncomingValue = c.limit;
    const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.Echo"),
                                    executeHandle(0, row({0x50, 0x00, 0x03, 'a', 'b', 'c', 0xC0})), c.answer,
                                    prepareMethod(u"DSAdmin.GetPlatformName")});
    const auto replies = repliesAfterHandshake(out);
    // The connect, the prepare, the pull, the failed call's error and the probe prepare.
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(errorOf(replies[3]).code, c.code);
    // Echo still holds handle 0 after its failed call, so the probe gets 1.
    EXPECT_EQ(handleOf(replies[4]), 1);
  }
}

TEST(ServerProtocol, LargeOutputsGoInlineFirstThenIn32736ByteChunksUntilTheCommandMovesOn) {
  InMemoryServer server;
  Bytes value(65000);
  // i * 7, cut to a byte, varies the contents, so a chunk in the wrong place or order would change
  // the result.
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes input = inlineStreamRow(value);  // a client may send up to 65535 bytes inline
  const Bytes more = request(MoreBlobRequest{0, 1, 0, 1, true, 0});
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.EchoStream"),
                                  executeHandle(0, input), more, more, more,
                                  executeHandle(0, row({0x20, 0xC0})), more, more});
  const auto replies = repliesAfterHandshake(out);
  // The connect, the prepare, the first execute, three more_blob replies, the second execute and
  // two more_blob errors.
  ASSERT_EQ(replies.size(), 9u);

  const Bytes first = executeRow(replies[2]);
  ASSERT_EQ(first.size(), 30720u) << "the row fills the 32 KiB buffer less 2048 bytes";
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), row({0xC0, 0x50, 0x77, 0xFC}));  // 30716 bytes, more follows
  // The first four bytes are the NULL field and the stream field's header; the rest is the first
  // part of the value.
  Bytes whole(first.begin() + 4, first.end());

  Expected<RawBlock> chunk = parseBlobChunkReply(replies[3]);
  ASSERT_TRUE(chunk.ok());
  EXPECT_EQ(chunk->length, 32736);
  EXPECT_TRUE(chunk->padded);
  whole.insert(whole.end(), chunk->bytes.begin(), chunk->bytes.end());
  chunk = parseBlobChunkReply(replies[4]);
  ASSERT_TRUE(chunk.ok());
  EXPECT_EQ(chunk->length, -1548) << "the last chunk";
  whole.insert(whole.end(), chunk->bytes.begin(), chunk->bytes.end());
  // 30716 inline bytes, one full chunk of 32736 and a last chunk of 1548 make 65000.
  EXPECT_EQ(whole, value);

  // Asked again after the last chunk: an empty last chunk. After the next execute the value is gone.
  chunk = parseBlobChunkReply(replies[5]);
  ASSERT_TRUE(chunk.ok());
  EXPECT_EQ(chunk->length, 0);
  EXPECT_EQ(executeRow(replies[6]), row({0xC0, 0x20}));
  // After the second execute the kept value is gone, so both more_blob requests fail with code 29.
  EXPECT_EQ(errorOf(replies[7]).code, 29);
  EXPECT_EQ(errorOf(replies[8]).code, 29);
}

TEST(ServerProtocol, CommandCloseDropsTheValuesKeptForMoreBlob) {
  InMemoryServer server;
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"TTestMethods.EchoStream"),
                                  executeHandle(0, inlineStreamRow(Bytes(40000, 0x41))), request(CommandCloseRequest{0}),
                                  request(MoreBlobRequest{0, 1, 0, 1, true, 0})});
  // The connect, the prepare and the execute; the close gets no reply, so the fourth reply is the
  // more_blob error.
  const auto replies = repliesAfterHandshake(out);
  ASSERT_EQ(replies.size(), 4u);
  // Closing handle 0 freed it along with its kept value, so more_blob now names an unknown handle.
  EXPECT_EQ(errorOf(replies[3]).message, u"Remote error: Invalid command handle:  0");
}

// ---- DSAdmin ----------------------------------------------------------------------------------------------------

TEST(ServerProtocol, DSAdminListsAndDescribesWhatIsPublished) {
  InMemoryServer server;
  const Bytes out = server.serve({kQuery, goodConnect(), prepareMethod(u"DSAdmin.ListClasses"),
                                  executeHandle(0, row({0xC0})), prepareMethod(u"DSAdmin.DescribeMethod"),
                                  executeHandle(1, stringRow(u"TTestMethods.Count")),
                                  prepareMethod(u"DSAdmin.GetServerMethods"), executeHandle(2, row({0xC0}))});
  const auto replies = repliesAfterHandshake(out);
  ASSERT_EQ(replies.size(), 8u);
  // Reads the first field of a row and returns its payload as text.
  const auto jsonOf = [](const Bytes& r) {
    RowReader reader(r);
    Expected<RawField> field = reader.next();
    EXPECT_TRUE(field.ok());
    return field ? std::string(field->payload.begin(), field->payload.end()) : std::string();
  };
  EXPECT_EQ(jsonOf(executeRow(replies[2])), R"(["DSAdmin","DSMetadata","TTestMethods"])");
  const Bytes described = executeRow(replies[4]);
  ASSERT_FALSE(described.empty());
  // The described row is read from its second byte; its first byte is skipped before the field
  // that holds the JSON.
  EXPECT_EQ(jsonOf(Bytes(described.begin() + 1, described.end())),
            R"({"ClassName":"TTestMethods","MethodAlias":"TTestMethods.Count","MethodName":"Count","Parameters":)"
            R"([{"DBXParameterDirection":2,"DBXSubType":0,"DBXType":6,"Name":"N","ParameterTypeName":"Integer",)"
            R"("ParameterTypeUnit":"System"}]})");
  // GetServerMethods answers with a one-table result, and its rows follow as a separate message.
  Expected<ExecuteResult> methods = parseExecuteResult(replies[6]);
  ASSERT_TRUE(methods.ok());
  ASSERT_EQ(methods->tables.size(), 1u);
  EXPECT_EQ(methods->tables[0].columns.size(), 4u);
  Expected<TableRows> rows = parseRowsMessage(replies[7]);
  ASSERT_TRUE(rows.ok());
  const std::string listed(rows->rows.begin(), rows->rows.end());
  // The list includes both the test class's methods and the built-in DSMetadata ones.
  EXPECT_NE(listed.find("TTestMethods.EchoStream"), std::string::npos);
  EXPECT_NE(listed.find("DSMetadata.GetDatabase"), std::string::npos);
}

}  // namespace
}  // namespace brevant::datasnap
