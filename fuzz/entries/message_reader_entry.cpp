// The filter handshake and the message reader fed the same connection bytes three ways.
#include <cstddef>
#include <vector>

#include "datasnap/wire/handshake.h"
#include "datasnap/wire/json_writer.h"
#include "datasnap/wire/message_reader.h"
#include "fuzz_entries.h"

namespace brevant::fuzz {
namespace {

using namespace brevant::datasnap;

// Small limits, so that short inputs reach them.
ReaderLimits smallLimits() {
  ReaderLimits limits;
  limits.maxMessageBytes = 1u << 15;
  limits.maxBlockBytes = 1u << 12;
  limits.maxStringUnits = 1024;
  limits.maxNumberChars = 32;
  limits.maxValues = 512;
  limits.maxDepth = 16;
  return limits;
}

// What a connection's bytes read as: the handshake, then each result of the reader until it needs more
// bytes than there are, up to the first error that closes the stream.
struct Reading {
  std::size_t handshakeTaken = 0;
  bool handshakeComplete = false;
  std::vector<ReadResult> results;
  std::optional<WireError> atEnd;
  bool closed = false;
};

void drain(MessageReader& reader, Reading& out) {
  while (!out.closed) {
    ReadResult result = reader.next();
    if (std::holds_alternative<NeedMoreBytes>(result)) return;
    if (const auto* error = std::get_if<WireError>(&result)) out.closed = error->recovery == Recovery::CloseConnection;
    out.results.push_back(std::move(result));
  }
}

// Feeds `stream` in pieces that end at `cuts` (ascending offsets).
Reading readInPieces(Input stream, const std::vector<std::size_t>& cuts) {
  Reading out;
  ServerHandshake handshake;
  MessageReader reader(smallLimits());
  std::size_t from = 0;
  auto feed = [&](Input piece) {
    if (!handshake.complete()) {
      const std::size_t taken = handshake.feed(piece);
      out.handshakeTaken += taken;
      piece = piece.subspan(taken);
      if (!handshake.complete()) return;
      out.handshakeComplete = true;
      reader.feed(handshake.streamBytes());
    }
    reader.feed(piece);
    drain(reader, out);
  };
  for (const std::size_t cut : cuts) {
    if (cut <= from || cut > stream.size()) continue;
    feed(stream.subspan(from, cut - from));
    from = cut;
  }
  feed(stream.subspan(from));
  if (out.handshakeComplete) out.atEnd = reader.endOfStream();
  return out;
}

bool sameReading(const Reading& a, const Reading& b) {
  return a.handshakeTaken == b.handshakeTaken && a.handshakeComplete == b.handshakeComplete &&
         a.results == b.results && a.atEnd == b.atEnd;
}

}  // namespace

void messageReader(Input input) {
  if (input.empty()) return;
  // The first byte places a cut in the stream, as a fraction of its length.
  const Input stream = input.subspan(1);
  const std::size_t cut = stream.size() * input[0] / 256;

  const Reading whole = readInPieces(stream, {});
  const Reading split = readInPieces(stream, {cut});
  require(sameReading(whole, split), "reading in two pieces differs from reading at once");
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
  const Reading trickle = readInPieces(stream, everyByte);
  require(sameReading(whole, trickle), "reading one byte at a time differs from reading at once");

  for (const ReadResult& result : whole.results) {
    const auto* message = std::get_if<JsonValue>(&result);
    if (!message) continue;
    MessageReader again;
    again.feed(encodeMessage(*message));
    const ReadResult back = again.next();
    const auto* same = std::get_if<JsonValue>(&back);
    require(same && *same == *message, "a message read does not read back the same once written");
    require(std::holds_alternative<NeedMoreBytes>(again.next()) && again.atMessageBoundary(),
            "a written message reads as more than one message");
  }
}

}  // namespace brevant::fuzz
