#pragma once

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/runtime/thread_name.h"

namespace brelk::audio_engine {

enum class MicMode { Raw, Plain };

// Per microphone, whether it opens past the system's processing (raw) or as the system gives it;
// kept in `audio-mic.json` of the audio state folder. At most 64 microphones: the 65th forgets the others.
// Saves run on a thread of their own, in order, each written to a temporary file and renamed; the last
// one is finished before the memory goes.
class MicModeMemory {
 public:
  // `BRELK_AUDIO_STATE_DIR`, when set, is the folder until `load` names another.
  MicModeMemory();
  ~MicModeMemory();
  MicModeMemory(const MicModeMemory&) = delete;
  MicModeMemory& operator=(const MicModeMemory&) = delete;

  // Reads the folder's file (entries read replace remembered ones) and saves there from now on.
  void load(const std::filesystem::path& folder);
  std::optional<MicMode> remembered(const std::string& name) const;
  void remember(const std::string& name, MicMode mode);

  static constexpr std::size_t kMaxMicrophones = 64;
  static constexpr std::string_view kFileName = "audio-mic.json";

 private:
  void save_loop(std::stop_token stop);

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> folder_;
  std::map<std::string, MicMode> modes_;
  std::optional<std::string> pending_;  // the newest file text not yet written
  std::condition_variable_any wake_;
  rt::NamedThread saver_;  // last: joined before the state it reads goes
};

}  // namespace brelk::audio_engine
