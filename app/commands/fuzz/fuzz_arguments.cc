// libFuzzer target over the dispatcher's reading of a page's arguments: whatever the body, every
// command's reading ends in its record or in a refusal naming the command, never in a crash, however
// deep or large the value.
#include <cstddef>
#include <cstdint>

#include "app/commands/fuzz/read_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!brelk::commands::fuzz::read_arguments(data, size).empty()) {
    __builtin_trap();
  }
  return 0;
}
