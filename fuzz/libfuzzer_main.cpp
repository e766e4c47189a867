// libFuzzer's entry point for one target; BREVANT_FUZZ_ENTRY names the function (see entries/fuzz_entries.h).
#include <cstddef>
#include <cstdint>

#include "entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brevant::fuzz::BREVANT_FUZZ_ENTRY(brevant::fuzz::Input(data, size));
  return 0;
}
