#include "core/audio/mic_mode_memory.h"

#include <nlohmann/json.hpp>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"
#include "base/log/log.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::mic_band";

// The first 64 members by key with "raw" or "plain"; anything unreadable reads as nothing.
std::map<std::string, MicMode> read_modes(const std::filesystem::path& folder) {
  std::map<std::string, MicMode> modes;
  auto text = fs::read_file(folder / MicModeMemory::kFileName);
  if (!text) {
    return modes;
  }
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return modes;
  }
  std::size_t looked = 0;
  for (const auto& [name, mode] : value.items()) {  // keys in ascending byte order
    if (looked++ == MicModeMemory::kMaxMicrophones) {
      break;
    }
    if (mode == "raw") {
      modes[name] = MicMode::Raw;
    } else if (mode == "plain") {
      modes[name] = MicMode::Plain;
    }
  }
  return modes;
}

}  // namespace

MicModeMemory::MicModeMemory()
    : saver_("brelk-mic-memory", [this](std::stop_token stop) { save_loop(stop); }) {
  if (auto dir = env::get("BRELK_AUDIO_STATE_DIR")) {
    std::lock_guard lock(mutex_);
    folder_ = *dir;
    modes_ = read_modes(*folder_);
  }
}

MicModeMemory::~MicModeMemory() {
  saver_.request_stop();
  wake_.notify_all();
}

void MicModeMemory::load(const std::filesystem::path& folder) {
  auto read = read_modes(folder);
  std::lock_guard lock(mutex_);
  for (auto& [name, mode] : read) {
    modes_[name] = mode;
  }
  folder_ = folder;
}

std::optional<MicMode> MicModeMemory::remembered(const std::string& name) const {
  if (name.empty()) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  auto it = modes_.find(name);
  return it == modes_.end() ? std::nullopt : std::optional(it->second);
}

void MicModeMemory::remember(const std::string& name, MicMode mode) {
  if (name.empty()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    auto it = modes_.find(name);
    if (it != modes_.end() && it->second == mode) {
      return;
    }
    if (it == modes_.end() && modes_.size() >= kMaxMicrophones) {
      modes_.clear();
    }
    modes_[name] = mode;
    LOG_INFO("audio: microphone «{}»: {}", name,
             mode == MicMode::Raw
                 ? "full band only past the system's processing - it will be opened in the raw mode"
                 : "the raw mode does not help here - it will be opened as the system gives it");
    if (!folder_) {
      return;
    }
    nlohmann::json file = nlohmann::json::object();
    for (const auto& [n, m] : modes_) {
      file[n] = m == MicMode::Raw ? "raw" : "plain";
    }
    pending_ = file.dump(2);
  }
  wake_.notify_all();
}

void MicModeMemory::save_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, stop, [&] { return pending_.has_value(); });
    if (!pending_) {
      return;  // stopped with nothing left to write
    }
    std::string text = std::move(*pending_);
    pending_.reset();
    std::filesystem::path folder = *folder_;
    lock.unlock();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (auto written = fs::write_file_atomic(folder / kFileName, text); !written) {
      LOG_WARN("audio: save {}: {}", std::string(kFileName), written.error().chain_text());
    }
    lock.lock();
  }
}

}  // namespace brelk::audio_engine
