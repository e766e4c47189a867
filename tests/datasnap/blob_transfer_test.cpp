// Values larger than a row, in both directions: the writer splits them, the chunks travel as the messages
// the peers exchange, and the receiving side puts them together again.

#include "datasnap/wire/blob_transfer.h"

#include <gtest/gtest.h>

#include "datasnap/wire/replies.h"
#include "datasnap/wire/requests.h"
#include "datasnap/wire/row_codec.h"
#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

// About 100 KB of text with every kind of character: ASCII, accents, beyond Latin-1, non-BMP.
std::u16string largeText() {
  const std::u16string pieces[] = {u"Jo\u00e3o e Ma\u00e7\u00e3 ", u"\u20ac 12,50 ", u"\U0001F600", u"plain ascii "};
  std::u16string text;
  for (std::size_t i = 0; text.size() < 100 * 1024; ++i) text += pieces[i % 4];
  return text;
}

// Everything the reader makes of `bytes`, which must be exactly one message.
JsonValue readOne(const Bytes& bytes) {
  const auto messages = testing::readMessages(bytes, testing::randomChunks(static_cast<unsigned>(bytes.size()), 4096));
  EXPECT_EQ(messages.size(), 1u);
  return messages.empty() ? JsonValue() : messages[0];
}

const DbxType kEchoTypes[] = {DbxType::WideString, DbxType::WideString};

TEST(BlobTransfer, LargeOutputGoesOutInChunksAndComesBackWhole) {
  const std::u16string text = largeText();
  RowWriter output;
  output.writeNull();
  output.writeString(text);
  ASSERT_EQ(output.heldBack().size(), 1u);
  EXPECT_EQ(output.heldBack()[0].ordinal, 1u);
  EXPECT_EQ(output.bytes().size(), kDefaultRowBudget);

  // The client reads the result, sees the "more" bit and pulls the rest chunk by chunk.
  const auto result = parseExecuteResult(readOne(executeReply(ExecuteReply{0, output.takeBytes(), {}})));
  ASSERT_TRUE(result.ok() && result->row);
  const auto fields = decodeRow(*result->row, kEchoTypes);
  ASSERT_TRUE(fields.ok()) << fields.error().detail;
  ASSERT_TRUE((*fields)[1].incomplete);
  IncomingBlob incoming((*fields)[1].firstPart);

  OutgoingBlob& rest = output.heldBack()[0].rest;
  std::vector<std::size_t> chunkSizes;
  while (!incoming.complete()) {
    ASSERT_FALSE(rest.finished());
    const Bytes reply = blobChunkReply(rest.nextChunk());
    const auto chunk = parseBlobChunkReply(readOne(reply));
    ASSERT_TRUE(chunk.ok());
    chunkSizes.push_back(chunk->bytes.size());
    ASSERT_TRUE(incoming.add(*chunk).ok());
  }
  EXPECT_TRUE(rest.finished());
  ASSERT_GE(chunkSizes.size(), 2u);
  for (std::size_t i = 0; i + 1 < chunkSizes.size(); ++i) EXPECT_EQ(chunkSizes[i], kBlobChunkSize);
  const auto whole = decodeWholeValue(DbxType::WideString, incoming.bytes());
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(std::get<std::u16string>(*whole), text);
}

TEST(BlobTransfer, LargeInputIsPulledFromTheClient) {
  const std::u16string text = largeText();
  RowWriter input;
  input.writeString(text);
  input.writeNull();
  ASSERT_EQ(input.heldBack().size(), 1u);
  OutgoingBlob& clientRest = input.heldBack()[0].rest;
  const Bytes request = encodeRequest(ExecutePreparedRequest{1, {std::nullopt, input.takeBytes(), {}}});

  // The server reads the execute, finds the first field incomplete and asks for the rest.
  const auto parsed = parseRequest(readOne(request));
  ASSERT_TRUE(parsed.ok());
  const auto& execute = std::get<ExecutePreparedRequest>(*parsed);
  const auto fields = decodeRow(*execute.inputs.row, kEchoTypes);
  ASSERT_TRUE(fields.ok()) << fields.error().detail;
  ASSERT_TRUE((*fields)[0].incomplete);
  IncomingBlob incoming((*fields)[0].firstPart);
  std::size_t pulls = 0;
  while (!incoming.complete()) {
    const auto pull = parseMoreBlobPull(readOne(moreBlobPull(MoreBlobPull{1, 1, 0, 0, 0})));
    ASSERT_TRUE(pull.has_value());
    EXPECT_EQ(pull->ordinal, 0);
    const auto answer = parseDataMessage(readOne(blobChunkAnswer(clientRest.nextChunk())));
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->padded);
    ASSERT_TRUE(incoming.add(*answer).ok());
    ++pulls;
  }
  EXPECT_EQ(pulls, (encodeRowString(text).size() - 30717 + kBlobChunkSize - 1) / kBlobChunkSize);
  const auto whole = decodeWholeValue(DbxType::WideString, incoming.bytes());
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(std::get<std::u16string>(*whole), text);
}

TEST(BlobTransfer, RestThatFitsOneChunkExactly) {
  Bytes encoded(100 + kBlobChunkSize, 0x41);
  OutgoingBlob rest(encoded, 100);
  const BlobChunk chunk = rest.nextChunk();
  EXPECT_EQ(chunk.bytes.size(), kBlobChunkSize);
  EXPECT_TRUE(chunk.last);
  EXPECT_EQ(chunk.wireLength(), -static_cast<std::int64_t>(kBlobChunkSize));
  EXPECT_TRUE(rest.finished());
}

TEST(BlobTransfer, IncomingValuesAreBounded) {
  IncomingBlob limited(Bytes(10, 1), 20);
  EXPECT_TRUE(limited.add(RawBlock{5, Bytes(5, 2), true, true}).ok());
  const auto tooMuch = limited.add(RawBlock{6, Bytes(6, 3), true, true});
  ASSERT_FALSE(tooMuch.ok());
  EXPECT_EQ(tooMuch.error().kind, WireErrorKind::ValueTooLarge);

  IncomingBlob announced(Bytes{}, kDefaultMaxIncomingValue, 4);
  EXPECT_FALSE(announced.add(RawBlock{-5, Bytes(5, 1), true, true}).ok());
  IncomingBlob shortOfAnnounced(Bytes{}, kDefaultMaxIncomingValue, 4);
  EXPECT_FALSE(shortOfAnnounced.add(RawBlock{-3, Bytes(3, 1), true, true}).ok());

  // A chunk without the bytes it announces, and anything after the last chunk, fail.
  IncomingBlob blob(Bytes{1});
  EXPECT_FALSE(blob.add(RawBlock{5, {}, false, false}).ok());
  EXPECT_TRUE(blob.add(RawBlock{0, {}, true, true}).ok());
  EXPECT_TRUE(blob.complete());
  EXPECT_FALSE(blob.add(RawBlock{-1, {1}, true, true}).ok());
}

}  // namespace
}  // namespace brevant::datasnap
