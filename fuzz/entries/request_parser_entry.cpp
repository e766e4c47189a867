// Requests as the server reads them: every message of the input that parses as a request.
#include "datasnap/wire/message_reader.h"
#include "datasnap/wire/requests.h"
#include "fuzz_entries.h"

namespace brevant::fuzz {

using namespace brevant::datasnap;

void requestParser(Input input) {
  // Only the message size bound is set here; the reader's other limits keep their defaults.
  ReaderLimits limits;
  limits.maxMessageBytes = 1u << 16;
  MessageReader reader(limits);
  reader.feed(input);
  for (;;) {
    ReadResult result = reader.next();
    if (std::holds_alternative<NeedMoreBytes>(result)) break;
    if (const auto* error = std::get_if<WireError>(&result)) {
      // An error that closes the stream ends reading, as the server would stop; any other wire
      // error skips just that message.
      if (error->recovery == Recovery::CloseConnection) break;
      continue;
    }
    const auto request = parseRequest(std::get<JsonValue>(result));
    if (!request) {
      // A message that is not a valid request may only skip itself, never end the stream.
      require(request.error().recovery == Recovery::SkipMessage, "a request that fails to parse closes the stream");
      continue;
    }
    require(verbOf(*request) != nullptr, "a request without a verb");
    MessageReader again;
    // A fresh reader must read the encoded request as a message that parses back to an equal
    // request.
    again.feed(encodeRequest(*request));
    ReadResult back = again.next();
    const auto* message = std::get_if<JsonValue>(&back);
    require(message != nullptr, "an encoded request does not read as a message");
    const auto reparsed = parseRequest(*message);
    require(reparsed && *reparsed == *request, "an encoded request does not parse as the same request");
  }
}

}  // namespace brevant::fuzz
