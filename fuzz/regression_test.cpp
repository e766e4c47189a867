// Every input kept under fuzz/regressions/<target>/ once made its fuzz target fail; each must now go through
// the same entry function cleanly. A folder that names no target is a mistake too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <typeinfo>
#include <vector>

#include "entries/fuzz_entries.h"

namespace brevant::fuzz {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Test names and failure messages show a target by its name.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

namespace {

fs::path regressionsDir() { return fs::path(BREVANT_FUZZ_REGRESSIONS_DIR); }

std::vector<std::uint8_t> readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzRegressions : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, EveryKeptInputGoesThroughCleanly) {
  const fs::path dir = regressionsDir() / std::string(GetParam().name);
  if (!fs::is_directory(dir)) return;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<std::uint8_t> input = readFile(file);
    try {
      GetParam().entry(input);
    } catch (const std::exception& error) {
      ADD_FAILURE() << typeid(error).name() << ": " << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(targets().begin(), targets().end()),
                         [](const ::testing::TestParamInfo<Target>& target) { return std::string(target.param.name); });

TEST(FuzzRegressionFolders, EachNamesATarget) {
  ASSERT_TRUE(fs::is_directory(regressionsDir())) << regressionsDir();
  for (const auto& entry : fs::directory_iterator(regressionsDir())) {
    if (entry.is_directory()) {
      EXPECT_NE(findTarget(entry.path().filename().string()), nullptr) << entry.path();
    }
  }
}

}  // namespace
}  // namespace brevant::fuzz
