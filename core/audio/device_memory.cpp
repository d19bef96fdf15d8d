/*
 * Remembers one word per device in a map behind one mutex and mirrors that map to a JSON file. The
 * constructor and load() merge a file's words into the map. Storing a changed word puts the text
 * of the whole file into a single pending slot and wakes the saver thread, which takes the text
 * out and writes it with the lock released. Storing a word therefore does not wait for the disk,
 * and the destructor lets the thread write what is still pending.
 */
#include "core/audio/device_memory.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"
#include "base/log/log.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::audio";

}  // namespace

// The saver thread already runs while this body executes, so the folder and the words are set
// under the lock; the file itself is read before taking it.
DeviceMemory::DeviceMemory(Kind kind)
    : kind_(std::move(kind)), saver_(kind_.saver_thread, [this](std::stop_token stop) { save_loop(stop); }) {
  if (auto dir = env::get("BRELK_AUDIO_STATE_DIR")) {
    auto read_words = read(*dir);
    std::lock_guard lock(mutex_);
    folder_ = *dir;
    words_ = std::move(read_words);
  }
}

DeviceMemory::~DeviceMemory() {
  saver_.request_stop();
  wake_.notify_all();
}

// The first 64 members by key holding one of the words; anything unreadable reads as nothing.
std::map<std::string, std::string> DeviceMemory::read(const std::filesystem::path& folder) const {
  std::map<std::string, std::string> words;
  auto text = fs::read_file(folder / kind_.file_name);
  if (!text) {
    return words;
  }
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return words;
  }
  // Counts the members looked at, not those kept: with 70 members of which the first two hold
  // other values, 62 words come back.
  std::size_t looked = 0;
  for (const auto& [device, word] : value.items()) {  // keys in ascending byte order
    if (looked++ == kMaxDevices) {
      break;
    }
    if (word.is_string() && std::ranges::find(kind_.words, word.get<std::string>()) != kind_.words.end()) {
      words[device] = word.get<std::string>();
    }
  }
  return words;
}

// Queues no save: the merged words reach the new folder's file with the next changed word.
void DeviceMemory::load(const std::filesystem::path& folder) {
  auto read_words = read(folder);
  std::lock_guard lock(mutex_);
  for (auto& [device, word] : read_words) {
    words_[device] = word;
  }
  folder_ = folder;
}

std::optional<std::string> DeviceMemory::remembered(const std::string& device) const {
  if (device.empty()) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  auto it = words_.find(device);
  return it == words_.end() ? std::nullopt : std::optional(it->second);
}

void DeviceMemory::remember(const std::string& device, const std::string& word) {
  if (device.empty()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    store_locked(device, word);
  }
  wake_.notify_all();
}

void DeviceMemory::remember_if_unknown(const std::string& device, const std::string& word) {
  if (device.empty()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (words_.contains(device)) {
      return;
    }
    store_locked(device, word);
  }
  wake_.notify_all();
}

// The caller holds the mutex. An unchanged word returns before any text is queued, so it costs no
// write.
void DeviceMemory::store_locked(const std::string& device, const std::string& word) {
  auto it = words_.find(device);
  if (it != words_.end() && it->second == word) {
    return;
  }
  // Only a new name can clear a full map; a known device changes its word in place.
  if (it == words_.end() && words_.size() >= kMaxDevices) {
    words_.clear();
  }
  words_[device] = word;
  kind_.log_change(device, word);
  if (!folder_) {
    return;
  }
  nlohmann::json file = nlohmann::json::object();
  for (const auto& [d, w] : words_) {
    file[d] = w;
  }
  // Replaces a text not yet taken, so quick changes collapse into one write of the newest map.
  pending_ = file.dump(2);
}

void DeviceMemory::save_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    // The condition also counts when a stop is requested, so pending text is still written before
    // the loop returns.
    wake_.wait(lock, stop, [&] { return pending_.has_value(); });
    if (!pending_) {
      return;  // stopped with nothing left to write
    }
    std::string text = std::move(*pending_);
    pending_.reset();
    // Copied under the lock because load() may name another folder during the write. Text is
    // queued only when a folder is set, so the optional holds a value here.
    std::filesystem::path folder = *folder_;
    lock.unlock();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (auto written = fs::write_file_atomic(folder / kind_.file_name, text); !written) {
      LOG_WARN("audio: save {}: {}", kind_.file_name, written.error().chain_text());
    }
    lock.lock();
  }
}

}  // namespace brelk::audio_engine
