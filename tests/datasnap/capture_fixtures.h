#pragma once
// The captured DataSnap traffic under shared/fixtures/wire-captures, read in place: one entry per socket
// read that the logging proxy saw, in order.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brevant::datasnap::testing {

using Bytes = std::vector<std::uint8_t>;

struct CapturedRead {
  bool clientToServer = false;
  Bytes bytes;
  bool truncated = false;  // the log kept only the start of this read
  std::size_t declaredLength = 0;
};

struct Capture {
  std::string name;
  std::vector<CapturedRead> reads;

  // Everything one side sent, reads joined.
  Bytes stream(bool clientToServer) const;
};

std::filesystem::path wireCapturesDir();
std::vector<Capture> loadWireCaptures();

// From the version probe's output: the raw connect replies, and the execute replies given in hex.
std::vector<Bytes> probeConnectReplies();
std::vector<Bytes> probeExecuteReplies();

}  // namespace brevant::datasnap::testing
