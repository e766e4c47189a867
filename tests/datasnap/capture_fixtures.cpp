/*
 * Loads the captured wire traffic under the fixtures directory for the codec tests. Each `.jsonl`
 * file becomes one Capture, named after the file's stem. Each non-empty line of that file is a
 * JSON object that becomes one read, holding a direction, hex bytes, a truncation flag and a
 * declared length. Two probe helpers read the version probe's text output by line prefix instead.
 * Capture::stream joins one side's reads in the order they were logged.
 */
#include "capture_fixtures.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace brevant::datasnap::testing {
namespace {

// Takes two characters at a time, so an odd last character is dropped; for example "a1b" gives the
// single byte 0xa1. A pair that std::stoi cannot read as hex makes it throw.
Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Opens in binary so no newline translation happens, then strips a trailing '\r' itself, so CRLF
// and LF files give the same lines; throws if the file cannot be opened.
std::vector<std::string> lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace

// Keeps only the reads in the asked direction and appends their bytes in capture order, so a
// message split across reads comes out whole.
Bytes Capture::stream(bool clientToServer) const {
  Bytes out;
  for (const CapturedRead& read : reads) {
    if (read.clientToServer == clientToServer) out.insert(out.end(), read.bytes.begin(), read.bytes.end());
  }
  return out;
}

std::filesystem::path wireCapturesDir() { return std::filesystem::path(BREVANT_FIXTURES_DIR) / "wire-captures"; }

std::vector<Capture> loadWireCaptures() {
  std::vector<std::filesystem::path> files;
  // directory_iterator gives no fixed order, so the paths are sorted to give the captures a stable
  // order.
  for (const auto& entry : std::filesystem::directory_iterator(wireCapturesDir())) {
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Capture> captures;
  for (const auto& file : files) {
    Capture capture;
    capture.name = file.stem().string();
    for (const std::string& line : lines(file)) {
      if (line.empty()) continue;
      // A malformed line makes parse throw, and a missing key makes at() throw, so one bad fixture
      // fails the whole load.
      const auto entry = nlohmann::json::parse(line);
      CapturedRead read;
      // Any direction text other than "c2s" counts as server to client.
      read.clientToServer = entry.at("dir").get<std::string>() == "c2s";
      read.bytes = fromHex(entry.at("hex").get<std::string>());
      read.truncated = entry.at("truncated").get<bool>();
      read.declaredLength = entry.at("declared_len").get<std::size_t>();
      capture.reads.push_back(std::move(read));
    }
    captures.push_back(std::move(capture));
  }
  return captures;
}

std::vector<Bytes> probeConnectReplies() {
  // Lines look like: connect result: b'{"error":...}'  (a Python bytes literal without escapes)
  std::vector<Bytes> out;
  const std::string prefix = "connect result: b'";
  for (const std::string& line : lines(wireCapturesDir() / "paserver-version-probe-results.txt")) {
    // rfind(prefix, 0) tests whether the line starts with the prefix. A matching line is never
    // empty, so back() is defined. The bytes between the prefix and the closing quote are taken as
    // they are, with no escape handling.
    if (line.rfind(prefix, 0) != 0 || line.back() != '\'') continue;
    const std::string text = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    out.emplace_back(text.begin(), text.end());
  }
  return out;
}

std::vector<Bytes> probeExecuteReplies() {
  std::vector<Bytes> out;
  const std::string prefix = "  hex: ";
  for (const std::string& line : lines(wireCapturesDir() / "paserver-version-probe-results.txt")) {
    // Only lines with this exact indented prefix are taken, each decoded as one reply.
    if (line.rfind(prefix, 0) == 0) out.push_back(fromHex(line.substr(prefix.size())));
  }
  return out;
}

}  // namespace brevant::datasnap::testing
