// Replies whose bytes the captures or the protocol notes fix, built with the writer and compared byte for
// byte.

#include "datasnap/wire/replies.h"

#include <gtest/gtest.h>

#include "capture_fixtures.h"
#include "datasnap/wire/handshake.h"
#include "datasnap/wire/requests.h"
#include "datasnap/wire/row_codec.h"
#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using testing::bytesOf;
using testing::fromHex;

// Finds the first client-to-server read whose bytes start with requestStart and returns the next
// server-to-client read after it; if that request has no later server read, the scan goes on to
// later matches. The outer bound stops one short of the end because a request in the last read can
// have no reply after it. With no match it records a non-fatal failure and returns a static empty
// Bytes, so the returned reference stays valid and the caller's comparison fails instead of
// crashing.
const Bytes& firstServerReadAfter(const testing::Capture& capture, std::string_view requestStart) {
  for (std::size_t i = 0; i + 1 < capture.reads.size(); ++i) {
    const Bytes& b = capture.reads[i].bytes;
    if (capture.reads[i].clientToServer && std::string_view(reinterpret_cast<const char*>(b.data()), b.size())
                                                   .starts_with(requestStart)) {
      for (std::size_t k = i + 1; k < capture.reads.size(); ++k) {
        if (!capture.reads[k].clientToServer) return capture.reads[k].bytes;
      }
    }
  }
  static const Bytes none;
  ADD_FAILURE() << "no reply after " << requestStart << " in " << capture.name;
  return none;
}

TEST(Replies, HandshakeAndConnectReplyMatchEveryCapture) {
  // reads[1] is indexed directly, so every capture must hold at least two reads, with the
  // no-filters answer second.
  for (const auto& capture : testing::loadWireCaptures()) {
    SCOPED_TRACE(capture.name);
    EXPECT_EQ(capture.reads[1].bytes, Bytes(kNoFiltersReply.begin(), kNoFiltersReply.end()));
    EXPECT_EQ(firstServerReadAfter(capture, R"({"method":"connect")"), connectReply());
  }
  // Pins connectReply to literal JSON as well, so this check runs even when no capture is loaded.
  EXPECT_EQ(connectReply(), bytesOf(R"({"result":[0,"DataSnap",2]})"));
}

TEST(Replies, RejectedConnectMatchesTheProbedServers) {
  // All six probed servers sent the same bytes for a refused login; the reply built here with code
  // 0 must equal each one byte for byte, so the message text must stay exactly as written.
  const Bytes reply = errorReply(u"TDBXError", 0,
                                 u"Authentication manager rejected user credentials. This may due to invalid "
                                 u"combination of DS user name and password");
  const auto captured = testing::probeConnectReplies();
  ASSERT_EQ(captured.size(), 6u);
  for (const Bytes& c : captured) EXPECT_EQ(reply, c);
  // One closing brace: the reply ends with the inner object.
  EXPECT_EQ(std::string(reply.end() - 10, reply.end()), "password\"}");
  // Reading the reply back must give one message that remoteErrorOf turns into the same class name
  // and code, with the message now led by kRemoteErrorPrefix, which errorReply puts in front of
  // the given text.
  const auto messages = testing::readMessages(reply, testing::wholeStream());
  ASSERT_EQ(messages.size(), 1u);
  const auto error = remoteErrorOf(messages[0]);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->className, u"TDBXError");
  EXPECT_EQ(error->code, 0);
  EXPECT_TRUE(error->message.starts_with(kRemoteErrorPrefix));
}

TEST(Replies, GetDatabaseReplyIsTheCaptured810Bytes) {
  const Bytes reply = testing::getDatabaseReply();
  EXPECT_EQ(reply.size(), 810u);
  // getDatabaseReply is 810 bytes but each capture's logged read of it is 512 bytes, so only that
  // prefix is compared; std::equal walks reply for logged.size() bytes, which the 810 size check
  // keeps inside the reply.
  for (const auto& capture : testing::loadWireCaptures()) {
    const Bytes& logged = firstServerReadAfter(capture, R"({"method":"execute","params":[{"fields")");
    ASSERT_EQ(logged.size(), 512u) << capture.name;
    EXPECT_TRUE(std::equal(logged.begin(), logged.end(), reply.begin())) << capture.name;
  }
  // These check the parts beyond the logged prefix: the text opens with the result message's rows,
  // data and table blocks and ends with a separate data message holding the row, so one reply
  // buffer carries two messages.
  const std::string text(reply.begin(), reply.end());
  EXPECT_TRUE(text.starts_with(R"({"result":[{"rows":[0]},{"data":[1,`]},{"table":[{"fields":[0,false,1,0,true]},)"
                               R"({"columns":[17,["QuoteChar",26,0,0,0,16,0,0],)"));
  EXPECT_TRUE(text.ends_with(R"(["SupportsCatalogFunctions",4,0,0,0,0,0,0]]}]}]}{"data":[-37,)" +
                             std::string("\x21\x22\x21\x22\x64\x7f\xff\xff\xff\x20\x20\x20\x24", 13) + "2008" +
                             "\x28" + "DataSnap" + "\x21\x22\x21\x22" + std::string(7, '\x20') + "]}"));
}

// EchoString("abc") on handle 1, byte for byte as the protocol notes assemble it.
TEST(Replies, EchoStringExchange) {
  // Without parameters the prepare request stops after the method name; a fifth element appears
  // only when parameters are given.
  const PrepareRequest prepare{-1, false, u"DataSnap.ServerMethod", u"TServerMethods1.EchoString", std::nullopt};
  EXPECT_EQ(encodeRequest(prepare),
            bytesOf(R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TServerMethods1.EchoString"]})"));

  // The reply writes WideString as 26, In as 1 and Return as 4, and each parameter as nine
  // elements.
  const std::vector<ParameterInfo> parameters = {
      {DbxType::WideString, 0, ParameterDirection::In, 0, 0, u"Value", 0, 0, 0, std::nullopt},
      {DbxType::WideString, 0, ParameterDirection::Return, 0, 0, u"ReturnParameter", 0, 0, 0, std::nullopt},
  };
  EXPECT_EQ(prepareReply(PrepareResult{1, parameters}),
            bytesOf(R"({"result":[{"handle":[1]},{"fields":[0,false]},{"parameters":[2,[26,0,1,0,0,"Value",0,0,0],)"
                    R"([26,0,4,0,0,"ReturnParameter",0,0,0]]}]})"));

  // The request row has one field per parameter in order: the string for Value and a null in the
  // ReturnParameter slot; the reply row mirrors it with the input slot null and the result in the
  // return slot.
  RowWriter input;
  input.writeString(u"abc");
  input.writeNull();
  ExecutePreparedRequest execute{1, {std::nullopt, input.takeBytes(), {}}};
  RowWriter output;
  output.writeNull();
  output.writeString(u"abc");
  // Request and reply are joined so one hex dump fixes the whole exchange, including the raw row
  // bytes that follow each data length unquoted.
  const Bytes exchange = testing::concat({encodeRequest(execute), executeReply(ExecuteReply{0, output.takeBytes(), {}})});
  EXPECT_EQ(exchange, fromHex(R"(
      7b 22 6d 65 74 68 6f 64 22 3a 22 65 78 65 63 75 74 65 22 2c 22 70 61 72 61 6d 73 22 3a 5b 7b 22
      68 61 6e 64 6c 65 22 3a 5b 31 5d 7d 2c 7b 22 64 61 74 61 22 3a 5b 35 2c 23 61 62 63 c0 5d 7d 5d 7d
      7b 22 72 65 73 75 6c 74 22 3a 5b 7b 22 72 6f 77 73 22 3a 5b 30 5d 7d 2c 7b 22 64 61 74 61 22 3a
      5b 35 2c c0 23 61 62 63 5d 7d 5d 7d)"));
}

TEST(Replies, AsGetRecordsPrepareReply) {
  // Builds a parameter with every field zero except type, direction, name and flags; flags is
  // written as the ninth element.
  auto p = [](DbxType type, ParameterDirection direction, const char16_t* name, std::int32_t flags = 0) {
    return ParameterInfo{type, 0, direction, 0, 0, name, 0, 0, flags, std::nullopt};
  };
  using D = ParameterDirection;
  const PrepareResult result{
      2,
      {p(DbxType::WideString, D::In, u"ProviderName"), p(DbxType::Int32, D::In, u"Count"),
       p(DbxType::Int32, D::Out, u"RecsOut"), p(DbxType::Int32, D::In, u"Options"),
       p(DbxType::WideString, D::In, u"CommandText"), p(DbxType::BinaryBlob, D::InOut, u"ParamReader", 256),
       p(DbxType::BinaryBlob, D::InOut, u"OwnerDataStream", 256), p(DbxType::Variant, D::Return, u"ReturnParameter")}};
  // BinaryBlob is written as 33 and Variant as 35, InOut as 3 and Out as 2, and the 256 flags land
  // in the ninth element of the two blob parameters.
  const Bytes reply = prepareReply(result);
  EXPECT_EQ(reply, bytesOf(R"({"result":[{"handle":[2]},{"fields":[0,false]},{"parameters":[8,)"
                           R"([26,0,1,0,0,"ProviderName",0,0,0],[6,0,1,0,0,"Count",0,0,0],[6,0,2,0,0,"RecsOut",0,0,0],)"
                           R"([6,0,1,0,0,"Options",0,0,0],[26,0,1,0,0,"CommandText",0,0,0],)"
                           R"([33,0,3,0,0,"ParamReader",0,0,256],[33,0,3,0,0,"OwnerDataStream",0,0,256],)"
                           R"([35,0,4,0,0,"ReturnParameter",0,0,0]]}]})"));
  // Parsing the written reply must give back an equal PrepareResult, so writer and reader agree on
  // every field.
  const auto parsed = parsePrepareResult(testing::readMessages(reply, testing::wholeStream()).at(0));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed, result);
}

TEST(Replies, SmallFixedReplies) {
  struct Case {
    Bytes actual;
    const char* expected;
  };
  const Case cases[] = {
      {executeReply(ExecuteReply{}), R"({"result":[{"rows":[0]}]})"},
      {prepareReply(PrepareResult{7, {}}), R"({"result":[{"handle":[7]},{"fields":[0,false]}]})"},
      {nextResultReply(), R"({"result":[false,0,false,-1]})"},
      {txBeginReply(0), R"({"result":[0]})"},
      {txEndReply(), R"({"result":[]})"},
      {vendorPropertyReply(u""), R"({"result":[""]})"},
      {rowsMessage(TableRows{{}, true}), R"({"data":[0]})"},
      {rowsMessage(TableRows{bytesOf("ab"), false}), R"({"data":[2,ab]})"},
      {rowsMessage(TableRows{bytesOf("ab"), true}), R"({"data":[-2,ab]})"},
      {errorReply("TDBXError", 105, "TServerMethods1.Foo method not found in the server method list"),
       R"({"error":{"name":"TDBXError","code":105,"message":"Remote error: TServerMethods1.Foo method not found in the server method list"})"},
      {errorReply("Exception", 5, "Provider not exported: Nope"),
       R"({"error":{"name":"Exception","code":5,"message":"Remote error: Provider not exported: Nope"})"},
      {errorReply("Exception", 5, "Cliente \"Jos\xc3\xa9\" n\xc3\xa3o existe \xe2\x82\xac"),
       "{\"error\":{\"name\":\"Exception\",\"code\":5,\"message\":\"Remote error: Cliente \\\"Jos\xe9\\\" n\xe3o existe "
       "\\u20AC\"}"},
      {blobChunkReply(BlobChunk{bytesOf("abc"), false}), R"({"result":[{"data":[3        ,abc]}]})"},
      {blobChunkReply(BlobChunk{bytesOf("abc"), true}), R"({"result":[{"data":[-3       ,abc]}]})"},
      {blobChunkReply(BlobChunk{{}, true}), R"({"result":[{"data":[0        ,]}]})"},
      {blobChunkAnswer(BlobChunk{bytesOf("xy"), true}), R"({"data":[-2       ,xy]})"},
      {moreBlobPull(MoreBlobPull{3, 1, 0, 4, 0}), R"({"more_blob":[3,1,0,4,0]})"},
  };
  // Compared as strings so a mismatch prints readable text.
  for (const Case& c : cases) EXPECT_EQ(std::string(c.actual.begin(), c.actual.end()), c.expected);
}

TEST(Replies, ClientReadsWhatTheServerWrites) {
  // Returns the single message in a buffer; at(0) throws if the reader found none.
  const auto one = [](const Bytes& bytes) { return testing::readMessages(bytes, testing::wholeStream()).at(0); };
  // connectReply decodes to a default ConnectResult, and a reply without the third element still
  // parses but leaves protocolVersion empty.
  EXPECT_EQ(*parseConnectResult(one(connectReply())), ConnectResult{});
  const auto older = parseConnectResult(one(bytesOf(R"({"result":[0,"DataSnap"]})")));
  ASSERT_TRUE(older.ok());
  EXPECT_FALSE(older->protocolVersion.has_value());

  // The final-chunk flag comes back as a negative length, -3 for three bytes.
  const auto chunk = parseBlobChunkReply(one(blobChunkReply(BlobChunk{bytesOf("abc"), true})));
  ASSERT_TRUE(chunk.ok());
  EXPECT_EQ(chunk->length, -3);
  EXPECT_EQ(chunk->bytes, bytesOf("abc"));

  EXPECT_EQ(parseMoreBlobPull(one(moreBlobPull(MoreBlobPull{3, 1, 0, 4, 0}))), (MoreBlobPull{3, 1, 0, 4, 0}));
  // parseMoreBlobPull gives an empty optional, not an error, for a message that is not a pull.
  EXPECT_FALSE(parseMoreBlobPull(one(connectReply())).has_value());

  const auto rows = parseRowsMessage(one(rowsMessage(TableRows{bytesOf("ab"), false})));
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(*rows, (TableRows{bytesOf("ab"), false}));

  // The GetDatabase reply: the result, then the table's rows.
  const auto messages = testing::readMessages(testing::getDatabaseReply(), testing::wholeStream());
  ASSERT_EQ(messages.size(), 2u);
  // The first message describes one table whose rows come under row handle 1; its 17 column types
  // drive decodeRow over the second message, and the value at index 7 is the string DataSnap.
  const auto result = parseExecuteResult(messages[0]);
  ASSERT_TRUE(result.ok()) << result.error().detail;
  ASSERT_EQ(result->tables.size(), 1u);
  EXPECT_EQ(result->tables[0].columns.size(), 17u);
  EXPECT_EQ(result->tables[0].rowHandle, 1);
  const auto tableRows = parseRowsMessage(messages[1]);
  ASSERT_TRUE(tableRows.ok());
  EXPECT_TRUE(tableRows->last);
  std::vector<DbxType> types;
  for (const ColumnInfo& c : result->tables[0].columns) types.push_back(c.dataType);
  const auto row = decodeRow(tableRows->rows, types);
  ASSERT_TRUE(row.ok()) << row.error().detail;
  EXPECT_EQ((*row)[7].value, FieldValue(std::u16string(u"DataSnap")));

  // An error reply where a connect result is expected fails with kind UnexpectedReply.
  const auto error = parseConnectResult(one(errorReply("TDBXError", 0, "no")));
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error().kind, WireErrorKind::UnexpectedReply);
}

}  // namespace
}  // namespace brevant::datasnap

namespace brevant::datasnap {
namespace {

// A client that skips the filter query starts sending JSON at once. The handshake takes three
// bytes, then only two of the rest, so it decides after five bytes and writes no reply; the five
// bytes it held must reach the MessageReader before the remainder from offset 5, or the request
// would lose its first bytes.
TEST(Handshake, ClientWithoutFilterLayerStartsTheStreamAtOnce) {
  const Bytes stream = testing::bytesOf(R"({"method":"disconnect","params":[0]})");
  ServerHandshake handshake;
  EXPECT_EQ(handshake.feed(std::span(stream).first(3)), 3u);
  EXPECT_FALSE(handshake.complete());
  EXPECT_EQ(handshake.feed(std::span(stream).subspan(3)), 2u);  // only what it still needs
  ASSERT_TRUE(handshake.complete());
  EXPECT_FALSE(handshake.wasFilterQuery());
  EXPECT_TRUE(handshake.reply().empty());
  MessageReader reader;
  reader.feed(handshake.streamBytes());
  reader.feed(std::span(stream).subspan(5));
  const auto request = parseRequest(std::get<JsonValue>(reader.next()));
  ASSERT_TRUE(request.ok());
  EXPECT_TRUE(std::holds_alternative<DisconnectRequest>(*request));
}

TEST(Handshake, WhatTheClientMakesOfTheAnswer) {
  // Three five-byte answers: kNoFiltersReply, a filter offer, and the opening of a JSON object,
  // which is not a filter reply at all.
  const std::uint8_t offered[] = {0x06, 0x00, 0x00, 0x00, 0x20};
  const std::uint8_t json[] = {'{', '"', 'r', 'e', 's'};
  EXPECT_EQ(classifyFilterReply(kNoFiltersReply), FilterReply::NoFilters);
  EXPECT_EQ(classifyFilterReply(offered), FilterReply::FiltersOffered);
  EXPECT_EQ(classifyFilterReply(json), FilterReply::NotAReply);
}

}  // namespace
}  // namespace brevant::datasnap
