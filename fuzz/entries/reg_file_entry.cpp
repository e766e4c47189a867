// regedit export files, the registry store where there is no Windows registry.
#include <string>

#include "fuzz_entries.h"
#include "settings/reg_file_format.h"

namespace brevant::fuzz {
namespace {

using namespace brevant::settings;

// Two parsed files match when they hold the same keys in the same order, each with an equal path
// and equal values, since keys are compared index by index.
bool sameFile(const RegFile& a, const RegFile& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    if (a.keys[i].path != b.keys[i].path || a.keys[i].values != b.keys[i].values) return false;
  }
  return true;
}

}  // namespace

void regFile(Input input) {
  RegFile file;
  try {
    file = parseRegFile(input);
  } catch (const RegFileSyntaxError& error) {
    // A refusal must carry a line counted from one; returning treats it as an expected refusal,
    // not a finding.
    require(error.line() >= 1, "a syntax error without a line");
    return;
  }
  const std::string text = formatRegFile(file);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  RegFile back;
  try {
    back = parseRegFile({bytes, text.size()});
  } catch (const RegFileSyntaxError&) {
    // The input has already parsed, so a refusal of its own formatted text becomes
    // InvariantBroken, a finding.
    throw InvariantBroken("a formatted registry file does not read");
  }
  require(sameFile(file, back), "a registry file does not read back the same once formatted");
}

}  // namespace brevant::fuzz
