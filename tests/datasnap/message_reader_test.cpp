/*
 * Tests MessageReader, which cuts a byte stream into JSON messages, together with encodeMessage
 * and JsonWriter, which write them back. Most tests pass text through the shared readMessages or
 * readAll helpers with a chunking (whole stream, one byte at a time, or seeded random chunks).
 * They then compare the decoded messages with each other or the re-encoded text with the input.
 * Areas covered are Latin-1 strings and escapes, raw blocks under array-valued keys, error objects
 * that end early, hostile input under tightened ReaderLimits with the recovery each error demands,
 * streams cut off mid-message, and the reader staying failed after a fatal error.
 */
#include "datasnap/wire/message_reader.h"

#include <gtest/gtest.h>

#include "datasnap/wire/json_writer.h"
#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using testing::bytesOf;
using testing::readAll;
using testing::readMessages;

// Expects exactly one message. If there is none, it returns a default JsonValue so the caller's
// own assertions fail instead of reading an empty vector.
JsonValue parseOne(std::string_view text) {
  const auto messages = readMessages(bytesOf(text), testing::wholeStream());
  EXPECT_EQ(messages.size(), 1u) << text;
  return messages.empty() ? JsonValue() : messages.front();
}

// Each byte becomes one char, so bytes above 0x7f show up as single chars and match the `\x..`
// escapes in the expected literals.
std::string encodedText(const JsonValue& message) {
  const Bytes bytes = encodeMessage(message);
  return std::string(bytes.begin(), bytes.end());
}

TEST(MessageReader, StringsAreLatin1WithEscapes) {
  // Raw bytes are characters of that code; \u takes either case; a pair of escapes makes a non-BMP character.
  const JsonValue m = parseOne("{\"s\":\"a\xe7\\u00e7\\u00E7\\uD83D\\ude00\\\"\\\\\\/\\b\\f\\n\\r\\t\x01\"}");
  ASSERT_NE(m.find("s"), nullptr);
  // The raw control byte `\x01` is kept as U+0001, not rejected.
  EXPECT_EQ(*m.find("s")->string(), u"a\u00e7\u00e7\u00e7\U0001F600\"\\/\b\f\n\r\t\u0001");
}

TEST(MessageReader, WriterEscapesAsThePeersDo) {
  JsonObject o;
  o.push_back({u"s", JsonValue(std::u16string(u"a\u00e7\u00ff\u0100\u20ac\U0001F600\"\\/\b\f\n\r\t\u0001\u007f"))});
  EXPECT_EQ(encodedText(JsonValue(o)),
            "{\"s\":\"a\xe7\xff\\u0100\\u20AC\\uD83D\\uDE00\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\x7f\"}");
}

// Whitespace inside and between messages is dropped. Re-encoding gives the compact form, and
// trailing spaces after the last message do not produce a third message.
TEST(MessageReader, WhitespaceBetweenTokensAndMessages) {
  const auto messages = readMessages(bytesOf(" \r\n{ \"a\" : [ 1 , true\t,null ] }\n\n{\"b\":\"x\"}  "),
                                     testing::wholeStream());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(encodedText(messages[0]), "{\"a\":[1,true,null]}");
  EXPECT_EQ(encodedText(messages[1]), "{\"b\":\"x\"}");
}

TEST(MessageReader, RawBlocksInDataArrays) {
  struct Case {
    const char* what;
    std::string text;
    RawBlock expected;
  };
  // A key such as data, metadata or callback whose value is an array holds a length and then that
  // many raw bytes, taken by count even when they look like JSON, NUL or spaces. In the cases, the
  // third RawBlock field is false only where no bytes follow the length, and the fourth is true
  // only where the length is padded with spaces. The padding must survive the round trip.
  const Case cases[] = {
      {"bytes that look like JSON", std::string("{\"data\":[6,\"]}{[,]}"), RawBlock{6, bytesOf("\"]}{[,"), true, false}},
      {"NUL and high bytes", std::string("{\"data\":[3,\0\xc0\xff]}", 16), RawBlock{3, {0, 0xc0, 0xff}, true, false}},
      {"spaces in the row", "{\"data\":[3,  \xc0]}", RawBlock{3, {0x20, 0x20, 0xc0}, true, false}},
      {"padded chunk length", "{\"data\":[-3       ,abc]}", RawBlock{-3, bytesOf("abc"), true, true}},
      {"empty chunk", "{\"data\":[0        ,]}", RawBlock{0, {}, true, true}},
      {"padded length that fills the field", "{\"data\":[922337368755784 ]}", RawBlock{922337368755784, {}, false, true}},
      {"empty table", "{\"data\":[0]}", RawBlock{0, {}, false, false}},
      {"metadata", "{\"metadata\":[2,{}]}", RawBlock{2, bytesOf("{}"), true, false}},
      {"callback", "{\"callback\":[7,[1,1,2]]}", RawBlock{7, bytesOf("[1,1,2]"), true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const JsonValue m = parseOne(c.text);
    ASSERT_TRUE(m.object() && !m.object()->empty());
    const RawBlock* block = m.object()->front().value.block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block, c.expected);
    EXPECT_EQ(encodedText(m), c.text);  // written back exactly
  }
}

TEST(MessageReader, DataKeysOnlyMakeBlocksWhenTheirValueIsAnArray) {
  // The lowercase "data" key with a string value stays an ordinary string, so only an array value
  // turns into a block.
  const JsonValue m = parseOne("{\"method\":\"connect\",\"params\":[{\"data\":\"x\",\"Data\":[1,2]}]}");
  const JsonObject& properties = *m.find("params")->array()->front().object();
  EXPECT_EQ(*properties[0].value.string(), u"x");
  EXPECT_NE(properties[1].value.array(), nullptr);  // key names are matched exactly
}

TEST(MessageReader, ErrorObjectsEndAfterTheirFirstMember) {
  // The outer object is never closed: the reader ends an error message after its first member. A
  // single following '}', with or without spaces, is swallowed as the missing brace.
  const std::string error = R"({"error":{"name":"TDBXError","code":0,"message":"Remote error: x"})";
  for (const std::string& stream : {error + R"({"result":[]})", error + R"(}{"result":[]})", error + R"( } {"result":[]})"}) {
    SCOPED_TRACE(stream);
    const auto messages = readMessages(bytesOf(stream), testing::oneByteAtATime());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(encodedText(messages[0]), error);
    EXPECT_EQ(encodedText(messages[1]), R"({"result":[]})");
  }
  // Only one stray brace, and only after an error object.
  auto results = readAll(bytesOf(error + "}}"), testing::wholeStream());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(std::get<WireError>(results[1]).recovery, Recovery::CloseConnection);
  results = readAll(bytesOf(R"({"result":[]}})"), testing::wholeStream());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(std::get<WireError>(results[1]).recovery, Recovery::CloseConnection);
}

// Unlike an object-valued error above, a scalar error value is written back with its closing
// brace, and the result reads back as the same message.
TEST(MessageReader, AnErrorWhoseValueEndsOnlyAtTheNextByteKeepsItsBrace) {
  // Written without the brace, a number or a word at the end of the stream would never end.
  for (const std::string text : {R"({"error":-5})", R"({"error":true})", R"({"error":null})"}) {
    SCOPED_TRACE(text);
    const JsonValue message = parseOne(text);
    EXPECT_EQ(encodedText(message), text);
    EXPECT_EQ(parseOne(encodedText(message)), message);
  }
}

// Builds 20 execute messages, each holding a five-byte block, alternating with 20 error messages,
// so 40 in all. Every chunking must yield exactly the list the whole stream gives.
TEST(MessageReader, MessagesSplitAnywhereOrPackedTogether) {
  std::string stream;
  for (int i = 0; i < 20; ++i) {
    stream += R"({"method":"execute","params":[{"handle":[)" + std::to_string(i) + R"(]},{"data":[5,)";
    stream += std::string("\x23\x61\x22\x7d\xc0", 5);
    stream += R"(]}]})";
    stream += R"({"error":{"name":"E","code":5,"message":"\u00e7\""})";
  }
  const auto reference = readMessages(bytesOf(stream), testing::wholeStream());
  ASSERT_EQ(reference.size(), 40u);
  EXPECT_EQ(readMessages(bytesOf(stream), testing::oneByteAtATime()), reference);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(readMessages(bytesOf(stream), testing::randomChunks(seed, 64)), reference);
  }
}

// One malformed stream with the error kind and recovery it must produce first.
struct HostileCase {
  const char* what;
  std::string stream;
  WireErrorKind kind;
  Recovery recovery;
};

// The limits are made tiny so each one is crossed in a few bytes. For example, a 17-character
// string or key passes maxStringUnits 16, a 10-digit number passes maxNumberChars 8, and a
// declared block of 17 passes maxBlockBytes 16. In these cases, errors inside one value's content
// expect SkipMessage, while broken structure and unusable block lengths expect CloseConnection.
// The 300-character unterminated string expects MessageTooLarge against the 256-byte message
// limit.
TEST(MessageReader, HostileInput) {
  ReaderLimits limits;
  limits.maxMessageBytes = 256;
  limits.maxBlockBytes = 16;
  limits.maxStringUnits = 16;
  limits.maxNumberChars = 8;
  limits.maxValues = 20;
  limits.maxDepth = 8;
  // A valid message appended after each case shows whether the reader is still usable.
  const std::string next = R"({"method":"disconnect","params":[0]})";
  const HostileCase cases[] = {
      {"unknown word", R"({"a":tru})", WireErrorKind::BadLiteral, Recovery::SkipMessage},
      {"word glued to a number", R"({"a":[1,nulls]})", WireErrorKind::BadLiteral, Recovery::SkipMessage},
      {"unknown escape", R"({"a":"x\q"})", WireErrorKind::BadEscape, Recovery::SkipMessage},
      {"bad unicode escape ending the string", R"({"a":"\u12"})", WireErrorKind::BadEscape, Recovery::SkipMessage},
      {"string over its limit", R"({"a":"12345678901234567"})", WireErrorKind::StringTooLong, Recovery::SkipMessage},
      {"key over its limit", R"({"12345678901234567":1})", WireErrorKind::StringTooLong, Recovery::SkipMessage},
      {"number over its limit", R"({"a":1234567890})", WireErrorKind::NumberTooLong, Recovery::SkipMessage},
      {"too many values", R"({"a":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]})", WireErrorKind::TooManyValues,
       Recovery::SkipMessage},
      {"block over its limit", R"({"data":[17,12345678901234567]})", WireErrorKind::BlockTooLarge, Recovery::SkipMessage},
      {"absurd block length", R"({"data":[2000000000,)", WireErrorKind::MessageTooLarge, Recovery::CloseConnection},
      {"absurd negative block length", R"({"data":[-9223372036854775808,)", WireErrorKind::MessageTooLarge,
       Recovery::CloseConnection},
      {"block length beyond 64 bits", R"({"data":[99999999999999999999,)", WireErrorKind::BadNumber,
       Recovery::CloseConnection},
      {"block length not an integer", R"({"data":[1.5,x]})", WireErrorKind::BadNumber, Recovery::CloseConnection},
      {"block without length", R"({"data":["x"]})", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"block not closed after its bytes", R"({"data":[1,xy]})", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"unterminated string", "{\"a\":\"" + std::string(300, 'x'), WireErrorKind::MessageTooLarge,
       Recovery::CloseConnection},
      {"deep nesting", "{\"a\":" + std::string(100, '['), WireErrorKind::NestingTooDeep, Recovery::CloseConnection},
      {"missing colon", R"({"a" 1})", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"trailing comma", R"({"a":[1,]})", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"unquoted key", R"({a:1})", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"mismatched bracket", R"({"a":[1}})", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"top-level array", R"([1])", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"garbage between messages", "x", WireErrorKind::UnexpectedByte, Recovery::CloseConnection},
      {"filtered block header", std::string("\x0d\x00\x00\x00\x05", 5), WireErrorKind::UnexpectedByte,
       Recovery::CloseConnection},
  };
  for (const HostileCase& c : cases) {
    for (const auto& chunking : {testing::wholeStream(), testing::oneByteAtATime()}) {
      SCOPED_TRACE(c.what);
      // Each case is run whole and one byte at a time, and must give the same first error either
      // way.
      const auto results = readAll(bytesOf(c.stream + next), chunking, limits);
      ASSERT_GE(results.size(), 1u);
      const auto* error = std::get_if<WireError>(&results[0]);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->kind, c.kind) << toString(error->kind) << ": " << error->detail;
      EXPECT_EQ(error->recovery, c.recovery);
      if (c.recovery == Recovery::SkipMessage) {
        // The stream is still in step: the next message comes out whole.
        ASSERT_EQ(results.size(), 2u);
        const auto* message = std::get_if<JsonValue>(&results[1]);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(encodedText(*message), next);
      } else {
        // After a CloseConnection error the reader yields nothing more, not even the valid message
        // that follows.
        EXPECT_EQ(results.size(), 1u);
      }
    }
  }
}

// A stream that stops mid-string, mid-block or mid-array gives NeedMoreBytes from next() and is
// not at a boundary. Only endOfStream turns that into TruncatedStream with CloseConnection.
TEST(MessageReader, StreamEndingInsideAMessage) {
  for (const std::string stream : {R"({"method":"conn)", R"({"data":[5,ab)", R"({"a":[1,2)"}) {
    SCOPED_TRACE(stream);
    MessageReader reader;
    reader.feed(stream);
    EXPECT_TRUE(std::holds_alternative<NeedMoreBytes>(reader.next()));
    EXPECT_FALSE(reader.atMessageBoundary());
    const auto error = reader.endOfStream();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, WireErrorKind::TruncatedStream);
    EXPECT_EQ(error->recovery, Recovery::CloseConnection);
  }
  MessageReader reader;
  // A complete message followed only by whitespace counts as at a boundary, so ending there is not
  // an error.
  reader.feed(std::string_view(R"({"a":1}  )"));
  EXPECT_TRUE(std::holds_alternative<JsonValue>(reader.next()));
  EXPECT_TRUE(reader.atMessageBoundary());
  EXPECT_FALSE(reader.endOfStream().has_value());
}

// After a fatal error the buffer is emptied, later bytes are not parsed, and every next() keeps
// returning a CloseConnection error.
TEST(MessageReader, StaysFailedAfterAFatalError) {
  MessageReader reader;
  reader.feed(std::string_view("]"));
  ASSERT_TRUE(std::holds_alternative<WireError>(reader.next()));
  reader.feed(std::string_view(R"({"a":1})"));
  const ReadResult again = reader.next();
  ASSERT_TRUE(std::holds_alternative<WireError>(again));
  EXPECT_EQ(std::get<WireError>(again).recovery, Recovery::CloseConnection);
  EXPECT_EQ(reader.bufferedBytes(), 0u);
}

// The declared length is rejected as soon as the comma after it arrives, so none of the announced
// bytes are waited for or buffered.
TEST(MessageReader, AbsurdBlockLengthFailsBeforeAnyBytesArrive) {
  MessageReader reader;
  reader.feed(std::string_view(R"({"data":[1099511627776,)"));
  const ReadResult result = reader.next();
  ASSERT_TRUE(std::holds_alternative<WireError>(result));
  EXPECT_EQ(std::get<WireError>(result).kind, WireErrorKind::MessageTooLarge);
}

TEST(MessageReader, LargeBlockOneByteAtATime) {
  Bytes payload(100000);
  // Multiplying by 7 and cutting to 8 bits spreads the payload over all byte values, not just
  // text.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  JsonWriter w;
  w.beginObject().key("data").block(static_cast<std::int64_t>(payload.size()), payload).endObject();
  const Bytes stream = w.take();
  // One byte per feed makes the reader gather the block across 100000 separate calls.
  const auto messages = readMessages(stream, testing::oneByteAtATime());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].find("data")->block()->bytes, payload);
}

}  // namespace
}  // namespace brevant::datasnap
