/*
 * Translates between echo results and the two words that a DeviceMemory keeps per output. Storing
 * goes straight to that memory, while asking for a hint lets an environment variable answer first.
 */
#include "core/audio/echo_memory.h"

#include "base/env/env.h"
#include "base/log/log.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::echo_memory";

// Runs under the memory's lock, so it must not call back into the memory.
void log_change(const std::string& output, const std::string& word) {
  LOG_INFO("audio: output «{}»: {}", output,
           word == "echo" ? "echo found, the canceller will start in loudspeaker mode"
                          : "no echo, the canceller will start in headphone mode");
}

const char* word_of(EchoResult result) {
  return result == EchoResult::Echo ? "echo" : "noecho";
}

}  // namespace

EchoMemory::EchoMemory()
    : memory_({std::string(kFileName), {"echo", "noecho"}, "brelk-echo-memory", log_change}) {}

std::optional<EchoResult> EchoMemory::echo_start_hint(const std::string& output) const {
  // Looked up on every call and before the name, so it answers even for an empty output name. Any
  // other spelling falls through to the memory.
  if (auto hint = env::get("BRELK_AEC_HINT")) {
    if (*hint == "echo") {
      return EchoResult::Echo;
    }
    if (*hint == "noecho") {
      return EchoResult::NoEcho;
    }
  }
  auto word = memory_.remembered(output);
  if (!word) {
    return std::nullopt;
  }
  // The memory accepts only the two words from a file and is given only those by word_of(), so
  // whatever is not "echo" is "noecho".
  return *word == "echo" ? EchoResult::Echo : EchoResult::NoEcho;
}

void EchoMemory::remember_echo_result(const std::string& output, EchoResult result) {
  memory_.remember(output, word_of(result));
}

void EchoMemory::remember_no_echo_if_unknown(const std::string& output) {
  memory_.remember_if_unknown(output, word_of(EchoResult::NoEcho));
}

}  // namespace brelk::audio_engine
