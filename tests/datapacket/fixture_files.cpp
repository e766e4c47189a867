/*
 * Finds the data packet fixtures under the folder named by the BREVANT_FIXTURES_DIR macro. It
 * loads them as raw bytes and lists them in a fixed order with short names for test output.
 */
#include "fixture_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brevant::datapacket::testing {

std::filesystem::path datapacketFixtures() { return std::filesystem::path(BREVANT_FIXTURES_DIR) / "datapackets"; }

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  // Reads the whole file in binary mode and throws std::runtime_error, not DataPacketError, when
  // it cannot be opened.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> fixturesWithExtension(const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(datapacketFixtures())) {
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  }
  // Sorting gives the same test order on every run, whatever order the directory walk returns.
  std::sort(files.begin(), files.end());
  return files;
}

std::string fixtureName(const std::filesystem::path& path) {
  // generic_string uses forward slashes, so names look the same on every platform.
  return std::filesystem::relative(path, datapacketFixtures()).generic_string();
}

}  // namespace brevant::datapacket::testing
