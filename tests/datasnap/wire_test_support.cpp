/*
 * Turns text and hex into byte buffers and back, and drives a MessageReader over a byte stream cut
 * into chunks. readAll feeds each chunk and then drains the reader with next until it asks for
 * more bytes. It stops at once on an error whose recovery is to close the connection, and
 * otherwise asks endOfStream for a final error. readMessages builds on readAll and reports each
 * error as a test failure. The chunk-size functions choose how the stream is split, so the same
 * bytes can be read whole, one byte at a time, or in seeded random pieces.
 */
#include "wire_test_support.h"

#include <gtest/gtest.h>

#include <random>

#include "datasnap/server/builtin_classes.h"

namespace brevant::datasnap::testing {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Pairs hex digits into bytes and skips any other character, so "7b 22" and "7b22" both give 0x7b
// 0x22; a lone final digit produces no byte because pending is never flushed.
Bytes fromHex(std::string_view hex) {
  Bytes out;
  int pending = -1;
  for (const char c : hex) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) continue;
    if (pending < 0) {
      pending = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
      pending = -1;
    }
  }
  return out;
}

// Writes lowercase pairs separated by single spaces, with no space at either end; {0x7b, 0x0a}
// gives "7b 0a", and an empty span gives an empty string.
std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

std::vector<ReadResult> readAll(std::span<const std::uint8_t> stream, const std::function<std::size_t()>& chunkSize,
                                ReaderLimits limits) {
  MessageReader reader(limits);
  std::vector<ReadResult> results;
  std::size_t offset = 0;
  while (offset < stream.size()) {
    // A chunk size of 0 is raised to 1 so the loop always advances, and the size is capped at what
    // is left, so wholeStream's maximum becomes the whole remainder.
    const std::size_t size = std::min(std::max<std::size_t>(chunkSize(), 1), stream.size() - offset);
    reader.feed(stream.subspan(offset, size));
    offset += size;
    for (;;) {
      ReadResult result = reader.next();
      // NeedMoreBytes only ends draining for this chunk and is never recorded.
      if (std::holds_alternative<NeedMoreBytes>(result)) break;
      const bool fatal = std::holds_alternative<WireError>(result) &&
                         std::get<WireError>(result).recovery == Recovery::CloseConnection;
      results.push_back(std::move(result));
      // After a CloseConnection error nothing more is fed, and endOfStream is not consulted.
      if (fatal) return results;
    }
  }
  // Reached only once every byte was fed; the reader's end-of-input error, if it has one, is
  // appended last.
  if (auto error = reader.endOfStream()) results.emplace_back(*error);
  return results;
}

std::vector<JsonValue> readMessages(std::span<const std::uint8_t> stream,
                                    const std::function<std::size_t()>& chunkSize) {
  std::vector<JsonValue> messages;
  for (ReadResult& result : readAll(stream, chunkSize)) {
    if (auto* error = std::get_if<WireError>(&result)) {
      // Errors do not stop collection, so a bad message fails the test while later messages are
      // still returned.
      ADD_FAILURE() << "read error: " << toString(error->kind) << ": " << error->detail;
      continue;
    }
    // Every result that is not an error is taken to hold a JsonValue; std::get throws if it does
    // not.
    messages.push_back(std::move(std::get<JsonValue>(result)));
  }
  return messages;
}

std::function<std::size_t()> wholeStream() {
  return [] { return std::numeric_limits<std::size_t>::max(); };
}

std::function<std::size_t()> oneByteAtATime() {
  return [] { return std::size_t{1}; };
}

std::function<std::size_t()> randomChunks(unsigned seed, std::size_t maxChunk) {
  // The engine is shared so that successive calls of the returned function continue one seeded
  // sequence, and the same seed reproduces the same split.
  auto engine = std::make_shared<std::mt19937>(seed);
  // Sizes fall in 1..maxChunk; with maxChunk 3 each chunk is 1, 2 or 3 bytes. maxChunk must be
  // positive.
  return [engine, maxChunk] { return static_cast<std::size_t>((*engine)() % maxChunk) + 1; };
}

Bytes getDatabaseReply() { return server::getDatabaseReply(); }

}  // namespace brevant::datasnap::testing
