#pragma once
// Helpers shared by the wire codec's tests.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datasnap/wire/json_value.h"
#include "datasnap/wire/message_reader.h"

namespace brevant::datasnap::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts);
// "7b 22 ..." or "7b22..."; spaces and line breaks are ignored.
Bytes fromHex(std::string_view hex);
std::string toHex(std::span<const std::uint8_t> bytes);

// Feeds `stream` to a reader in pieces whose sizes `chunkSize` gives, and collects every result other
// than NeedMoreBytes, in order, until the stream is used up.
std::vector<ReadResult> readAll(std::span<const std::uint8_t> stream, const std::function<std::size_t()>& chunkSize,
                                ReaderLimits limits = {});
// The same, for streams that must hold only complete, well-formed messages.
std::vector<JsonValue> readMessages(std::span<const std::uint8_t> stream, const std::function<std::size_t()>& chunkSize);
std::function<std::size_t()> wholeStream();
std::function<std::size_t()> oneByteAtATime();
std::function<std::size_t()> randomChunks(unsigned seed, std::size_t maxChunk);

// The reply to TSQLConnection's GetDatabase command as the server's DSMetadata sends it (810 bytes).
Bytes getDatabaseReply();

}  // namespace brevant::datasnap::testing
