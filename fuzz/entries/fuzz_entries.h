#pragma once
// The fuzz targets as plain functions. Each takes arbitrary bytes, runs them through one parser of what a
// client (or, for the registry file, an administrator) sends, and checks what must hold for every input:
// re-encoding what was read reads back the same, reading in pieces reads the same as reading at once.
//
// A parser refusing input the way it is meant to (an error result, DataPacketError, RegFileSyntaxError) is
// fine. A crash, a sanitizer report, an exception of any other kind, or a broken check (InvariantBroken)
// is a finding. libFuzzer calls these through libfuzzer_main.cpp; the ordinary tests feed them every input
// kept under fuzz/regressions/<target>/.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brevant::fuzz {

using Input = std::span<const std::uint8_t>;
using Entry = void (*)(Input);

// A check that must hold for every input did not.
class InvariantBroken : public std::logic_error {
 public:
  explicit InvariantBroken(const std::string& what) : std::logic_error(what) {}
};

inline void require(bool holds, const char* what) {
  if (!holds) throw InvariantBroken(what);
}

// The filter handshake and the message reader: the same bytes give the same messages and errors whether
// they arrive at once, one byte at a time, or cut where the first input byte says; every message read
// writes back to bytes that read as the same message.
void messageReader(Input input);
// Requests: every message that parses as a request encodes to bytes that read and parse as the same request.
void requestParser(Input input);
// Rows: every field of the input as every DBX type; values read whole write back to fields that read the same.
void rowCodec(Input input);
// OleVariant streams: a variant read writes back to a stream that reads as the same variant.
void variantStream(Input input);
// TClientDataSet parameter lists inside a variant stream: unpacked lists pack and unpack to the same list.
void clientParams(Input input);
// Binary data packets: a packet read writes to bytes that read and write again to the same bytes.
void binaryPacket(Input input);
// XML data packets: the same as for the binary form, in text.
void xmlPacket(Input input);
// Deltas, binary or XML: the changes read, and every field's value after the change.
void deltaReader(Input input);
// ":name" parameter markers in SQL text.
void sqlParams(Input input);
// regedit export files: a file read formats to text that reads as the same keys and values.
void regFile(Input input);
// One whole connection through the server's connection handler, the input being what the client sends.
void dispatcher(Input input);

struct Target {
  std::string_view name;
  Entry entry;
};

// Every target, by the name its fuzzer, its corpus and its regression folder carry.
std::span<const Target> targets();
const Target* findTarget(std::string_view name);

}  // namespace brevant::fuzz
