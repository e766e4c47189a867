// Replays both sides of every captured Delphi session through the codec: the reader must cut them into the
// same messages however the bytes arrive, every message must be written back byte for byte, and the typed
// layer must read the requests, the replies and the rows inside them.

#include <gtest/gtest.h>

#include <map>

#include "capture_fixtures.h"
#include "datasnap/wire/handshake.h"
#include "datasnap/wire/json_writer.h"
#include "datasnap/wire/replies.h"
#include "datasnap/wire/requests.h"
#include "datasnap/wire/row_codec.h"
#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using testing::Capture;

std::vector<Capture> captures() {
  static const std::vector<Capture> all = testing::loadWireCaptures();
  return all;
}

// The server's side of a capture, with the GetDatabase reply (logged only up to 512 bytes) made whole
// again from our own writer once its logged start has been checked against it.
Bytes serverStream(const Capture& capture) {
  Bytes out;
  const Bytes getDatabase = testing::getDatabaseReply();
  for (const auto& read : capture.reads) {
    if (read.clientToServer) continue;
    if (read.truncated) {
      EXPECT_EQ(read.declaredLength, getDatabase.size());
      EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), getDatabase.begin()))
          << "logged: " << testing::toHex(read.bytes);
      out.insert(out.end(), getDatabase.begin(), getDatabase.end());
    } else {
      out.insert(out.end(), read.bytes.begin(), read.bytes.end());
    }
  }
  return out;
}

Bytes encodeAll(const std::vector<JsonValue>& messages) {
  Bytes out;
  for (const JsonValue& m : messages) {
    const Bytes bytes = encodeMessage(m);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::span<const std::uint8_t> afterHandshake(const Bytes& stream) {
  return std::span<const std::uint8_t>(stream).subspan(kHandshakeSize);
}

TEST(CaptureReplay, AllCapturesAreThere) {
  const auto all = captures();
  EXPECT_EQ(all.size(), 7u);
  for (const Capture& c : all) EXPECT_GT(c.reads.size(), 20u) << c.name;
}

TEST(CaptureReplay, HandshakeIsAnsweredWithNoFilters) {
  for (const Capture& capture : captures()) {
    SCOPED_TRACE(capture.name);
    const Bytes client = capture.stream(true);
    const Bytes server = capture.stream(false);
    ServerHandshake handshake;
    // One byte at a time, as a slow client might send it.
    for (std::size_t i = 0; i < kHandshakeSize; ++i) {
      EXPECT_FALSE(handshake.complete());
      EXPECT_EQ(handshake.feed(std::span(client).subspan(i, 1)), 1u);
    }
    ASSERT_TRUE(handshake.complete());
    EXPECT_TRUE(handshake.wasFilterQuery());
    EXPECT_TRUE(handshake.streamBytes().empty());
    EXPECT_EQ(Bytes(handshake.reply().begin(), handshake.reply().end()), Bytes(server.begin(), server.begin() + 5));
    EXPECT_EQ(classifyFilterReply(std::span<const std::uint8_t, kHandshakeSize>(server.data(), kHandshakeSize)),
              FilterReply::NoFilters);
  }
}

TEST(CaptureReplay, BothSidesParseAndWriteBackExactlyHoweverSplit) {
  for (const Capture& capture : captures()) {
    for (const bool clientSide : {true, false}) {
      SCOPED_TRACE(capture.name + (clientSide ? " client" : " server"));
      const Bytes stream = clientSide ? capture.stream(true) : serverStream(capture);
      const auto body = afterHandshake(stream);
      const auto reference = testing::readMessages(body, testing::wholeStream());
      ASSERT_GT(reference.size(), 8u);
      EXPECT_EQ(encodeAll(reference), Bytes(body.begin(), body.end()));
      EXPECT_EQ(testing::readMessages(body, testing::oneByteAtATime()), reference);
      for (unsigned seed = 1; seed <= 10; ++seed) {
        EXPECT_EQ(testing::readMessages(body, testing::randomChunks(seed, 97)), reference) << "seed " << seed;
      }
      if (!clientSide) continue;
      // And in the reads the proxy saw (the first one is the handshake).
      MessageReader reader;
      std::vector<JsonValue> asRead;
      for (std::size_t i = 1; i < capture.reads.size(); ++i) {
        if (!capture.reads[i].clientToServer) continue;
        reader.feed(capture.reads[i].bytes);
        for (auto r = reader.next(); std::holds_alternative<JsonValue>(r); r = reader.next()) {
          asRead.push_back(std::get<JsonValue>(r));
        }
      }
      EXPECT_EQ(asRead, reference);
    }
  }
}

TEST(CaptureReplay, ClientRequestsReadAsTypedRequestsAndWriteBackExactly) {
  for (const Capture& capture : captures()) {
    SCOPED_TRACE(capture.name);
    const Bytes stream = capture.stream(true);
    std::map<std::string, int> verbs;
    for (const JsonValue& message : testing::readMessages(afterHandshake(stream), testing::wholeStream())) {
      if (parseDataMessage(message)) {
        ++verbs["data answer"];  // the client's answers to the server's callbacks
        continue;
      }
      auto request = parseRequest(message);
      ASSERT_TRUE(request.ok()) << request.error().detail;
      ++verbs[verbOf(*request)];
      EXPECT_EQ(encodeRequest(*request), encodeMessage(message)) << verbOf(*request);
      if (const auto* connect = std::get_if<ConnectRequest>(&*request)) {
        EXPECT_EQ(connect->property(u"drivername"), u"DataSnap");
        EXPECT_EQ(connect->property(u"COMMUNICATIONPROTOCOL"), u"tcp/ip");
        EXPECT_EQ(connect->property(u"DSAuthenticationUser"), u"");
        EXPECT_EQ(connect->property(u"NoSuchProperty"), u"");
        EXPECT_EQ(connect->properties.size(), 11u);
      }
    }
    EXPECT_EQ(verbs["connect"], 1);
    EXPECT_EQ(verbs["reader_close"], 1);
    EXPECT_GE(verbs["prepare"], 3);
    EXPECT_GE(verbs["execute"], 4);
    EXPECT_EQ(verbs["data answer"], 2);
  }
}

// Every execute row, request and reply, read with the types of the prepare reply for its handle, and
// written back from the values read.
TEST(CaptureReplay, RowsDecodeWithTheirPreparedTypesAndEncodeBackExactly) {
  std::size_t rowsChecked = 0;
  for (const Capture& capture : captures()) {
    SCOPED_TRACE(capture.name);
    const auto requests = testing::readMessages(afterHandshake(capture.stream(true)), testing::wholeStream());
    auto replies = testing::readMessages(afterHandshake(serverStream(capture)), testing::wholeStream());
    // Replies other than results (callbacks, table rows) do not answer a request of their own.
    std::erase_if(replies, [](const JsonValue& m) { return !resultOf(m).ok(); });

    std::map<std::int64_t, std::vector<DbxType>> typesByHandle;
    std::size_t replyIndex = 0;
    auto check = [&](const Bytes& row, const std::vector<DbxType>& types) {
      auto fields = decodeRow(row, types);
      ASSERT_TRUE(fields.ok()) << fields.error().detail << " in " << testing::toHex(row);
      RowWriter writer;
      for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_FALSE((*fields)[i].incomplete);
        writer.write(types[i], (*fields)[i].value);
      }
      EXPECT_EQ(writer.bytes(), row);
      ++rowsChecked;
    };
    for (const JsonValue& message : requests) {
      auto request = parseRequest(message);
      if (!request) continue;  // callback answers
      if (std::holds_alternative<PrepareRequest>(*request)) {
        ASSERT_LT(replyIndex, replies.size());
        auto prepared = parsePrepareResult(replies[replyIndex++]);
        ASSERT_TRUE(prepared.ok()) << prepared.error().detail;
        std::vector<DbxType> types;
        for (const ParameterInfo& p : prepared->parameters) types.push_back(p.dataType);
        typesByHandle[prepared->commandHandle] = types;
        EXPECT_EQ(prepareReply(*prepared), encodeMessage(replies[replyIndex - 1]));
      } else if (const auto* execute = std::get_if<ExecutePreparedRequest>(&*request)) {
        ASSERT_LT(replyIndex, replies.size());
        auto result = parseExecuteResult(replies[replyIndex++]);
        ASSERT_TRUE(result.ok()) << result.error().detail;
        const auto& types = typesByHandle.at(execute->commandHandle);
        ASSERT_TRUE(execute->inputs.row.has_value());
        check(*execute->inputs.row, types);
        if (result->row) check(*result->row, types);
        ExecuteReply reply{result->rowsAffected, result->row, {}};
        EXPECT_EQ(executeReply(reply), encodeMessage(replies[replyIndex - 1]));
      } else if (std::holds_alternative<ConnectRequest>(*request)) {
        ASSERT_LT(replyIndex, replies.size());
        auto connected = parseConnectResult(replies[replyIndex++]);
        ASSERT_TRUE(connected.ok());
        EXPECT_EQ(*connected, ConnectResult{});
        EXPECT_EQ(connectReply(*connected), encodeMessage(replies[replyIndex - 1]));
      } else if (std::holds_alternative<ExecuteUnpreparedRequest>(*request)) {
        ++replyIndex;  // GetDatabase: checked byte for byte elsewhere
      }
    }
    EXPECT_EQ(replyIndex, replies.size());
  }
  EXPECT_GE(rowsChecked, 40u);
}

// The version probe's VerifyPlatform replies from six server builds: a string input, string and integer
// outputs, a Boolean result.
TEST(CaptureReplay, ProbeReplyRowsDecode) {
  const std::vector<DbxType> types = {DbxType::WideString, DbxType::WideString, DbxType::Int32,
                                      DbxType::Int32,      DbxType::WideString, DbxType::Boolean};
  const auto replies = testing::probeExecuteReplies();
  ASSERT_EQ(replies.size(), 6u);
  for (const Bytes& bytes : replies) {
    const auto messages = testing::readMessages(bytes, testing::oneByteAtATime());
    ASSERT_EQ(messages.size(), 1u);
    auto result = parseExecuteResult(messages[0]);
    ASSERT_TRUE(result.ok() && result->row);
    auto fields = decodeRow(*result->row, types);
    ASSERT_TRUE(fields.ok()) << fields.error().detail;
    EXPECT_EQ((*fields)[0].value, FieldValue(NullValue{}));
    EXPECT_EQ((*fields)[1].value, FieldValue(std::u16string(u"Linux64")));
    EXPECT_GT(std::get<std::int64_t>((*fields)[2].value), 90);
    EXPECT_TRUE(std::get<bool>((*fields)[5].value));
  }
  // PAServer 37.0: 371 and 106, as the capture notes say.
  auto last = decodeRow(*parseExecuteResult(testing::readMessages(replies[5], testing::wholeStream())[0])->row, types);
  EXPECT_EQ((*last)[2].value, FieldValue(std::int64_t{371}));
  EXPECT_EQ((*last)[3].value, FieldValue(std::int64_t{106}));
}

}  // namespace
}  // namespace brevant::datasnap
