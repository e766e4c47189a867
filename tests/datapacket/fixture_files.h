#pragma once
// The Delphi-written packets under the shared fixtures folder, read in place.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brevant::datapacket::testing {

std::filesystem::path datapacketFixtures();  // .../fixtures/datapackets
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
// Every file with this extension below the data packet fixtures, sorted.
std::vector<std::filesystem::path> fixturesWithExtension(const std::string& extension);
// A readable name for test output: the path below the fixtures folder.
std::string fixtureName(const std::filesystem::path& path);

}  // namespace brevant::datapacket::testing
