#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime/thread_name.h"

namespace brelk::audio_engine {

// One word remembered per device name, kept in a JSON file of the audio state folder (pretty, keys in
// byte order). At most 64 devices: the 65th forgets the others. Saves run in order on a thread of their
// own, each written to a temporary file and renamed, so a file is always whole; the last one is finished
// before the memory goes. A file that does not read whole reads as nothing.
class DeviceMemory {
 public:
  struct Kind {
    std::string file_name;
    std::vector<std::string> words;  // the values a device may have
    std::string saver_thread;
    // Logs a change; called under the memory's lock.
    std::function<void(const std::string& device, const std::string& word)> log_change;
  };

  // `BRELK_AUDIO_STATE_DIR`, when set, is the folder until `load` names another.
  explicit DeviceMemory(Kind kind);
  ~DeviceMemory();
  DeviceMemory(const DeviceMemory&) = delete;
  DeviceMemory& operator=(const DeviceMemory&) = delete;

  // Reads the folder's file (entries read replace remembered ones) and saves there from now on.
  void load(const std::filesystem::path& folder);
  std::optional<std::string> remembered(const std::string& device) const;
  // Stores `word` for the device (nothing for an empty name or an unchanged word).
  void remember(const std::string& device, const std::string& word);
  // Stores `word` only when nothing is remembered for the device.
  void remember_if_unknown(const std::string& device, const std::string& word);

  static constexpr std::size_t kMaxDevices = 64;

 private:
  std::map<std::string, std::string> read(const std::filesystem::path& folder) const;
  void store_locked(const std::string& device, const std::string& word);
  void save_loop(std::stop_token stop);

  Kind kind_;
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> folder_;
  std::map<std::string, std::string> words_;
  std::optional<std::string> pending_;  // the newest file text not yet written
  std::condition_variable_any wake_;
  rt::NamedThread saver_;  // last: joined before the state it reads goes
};

}  // namespace brelk::audio_engine
