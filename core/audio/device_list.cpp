#include "core/audio/device_list.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/env/env.h"
#include "base/text/text.h"

namespace brelk::audio_engine {
namespace {

using audio::ConfigRange;
using audio::DeviceInfo;
using audio::Direction;
using audio::SampleFormat;

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::vector<records::AudioDeviceEntry> entries(const std::vector<DeviceInfo>& devices,
                                               const std::optional<std::string>& default_id, bool inputs) {
  std::vector<records::AudioDeviceEntry> out;
  for (const auto& d : devices) {
    if (d.id.empty() || (inputs && (d.monitor || ends_with(d.id, ".monitor")))) {
      continue;
    }
    if (std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.id == d.id; })) {
      continue;
    }
    out.push_back({d.id, d.name.empty() ? d.id : d.name, default_id && *default_id == d.id,
                   d.kind.empty() ? "unknown" : d.kind});
  }
  return out;
}

bool covers_48k(const ConfigRange& r) {
  return r.min_rate <= 48000 && 48000 <= r.max_rate;
}

// A decimal unsigned number with an optional leading "+"; nothing for anything else.
std::optional<std::uint64_t> env_number(std::string_view name) {
  auto value = env::get(name);
  if (!value) {
    return std::nullopt;
  }
  std::string_view text = *value;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return n;
}

}  // namespace

records::AudioDeviceList device_list(const audio::DeviceSnapshot& snapshot) {
  return {entries(snapshot.inputs, snapshot.default_input, true),
          entries(snapshot.outputs, snapshot.default_output, false), std::string(kHostName)};
}

FoundDevice find_audio_device(const Result<audio::DeviceSnapshot>& snapshot, std::string_view name,
                              Direction direction) {
  if (!snapshot) {
    return {std::nullopt, true, true};
  }
  const auto& devices = direction == Direction::input ? snapshot->inputs : snapshot->outputs;
  const auto& default_id = direction == Direction::input ? snapshot->default_input : snapshot->default_output;
  std::optional<DeviceInfo> fallback;
  if (default_id) {
    auto it =
        std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == *default_id; });
    if (it != devices.end()) {
      fallback = *it;
    }
  }
  if (text::trim_white_space(name).empty()) {
    return {fallback, false, true};
  }
  std::string lower = text::to_lower(name);
  auto pick = [&](auto&& matches) -> std::optional<DeviceInfo> {
    auto it = std::find_if(devices.begin(), devices.end(), matches);
    return it == devices.end() ? std::nullopt : std::optional<DeviceInfo>(*it);
  };
  std::optional<DeviceInfo> found = pick([&](const DeviceInfo& d) { return d.id == name; });
  if (!found)
    found = pick([&](const DeviceInfo& d) { return text::to_lower(d.name) == lower; });
  if (!found)
    found =
        pick([&](const DeviceInfo& d) { return text::to_lower(d.name).find(lower) != std::string::npos; });
  if (!found)
    found = pick([&](const DeviceInfo& d) { return text::to_lower(d.id).find(lower) != std::string::npos; });
  if (found) {
    return {found, false, false};
  }
  return {fallback, true, true};
}

audio::StreamConfig choose_stream_config(const DeviceInfo& device, Direction direction) {
  audio::StreamConfig c = device.default_config;
  if (!audio::is_stream_format(c.format)) {
    constexpr std::array kPreference{SampleFormat::f32, SampleFormat::i16, SampleFormat::i32,
                                     SampleFormat::u16, SampleFormat::f64, SampleFormat::u8};
    for (SampleFormat format : kPreference) {
      const ConfigRange* range = nullptr;
      for (const auto& r : device.ranges) {
        if (r.format == format && r.channels == c.channels) {
          range = &r;
          break;
        }
      }
      for (const auto& r : device.ranges) {
        if (range == nullptr && r.format == format) {
          range = &r;
        }
      }
      if (range != nullptr) {
        c = {covers_48k(*range) ? 48000U : range->max_rate, range->channels, format};
        break;
      }
    }
  }
  if (std::any_of(device.ranges.begin(), device.ranges.end(), [&](const ConfigRange& r) {
        return r.channels == c.channels && r.format == c.format && covers_48k(r);
      })) {
    c.rate = 48000;
  }
  if (direction == Direction::output) {
    if (auto rate = env_number("BRELK_PLAYBACK_QA_RATE");
        rate && (*rate == 44100 || *rate == 48000 || *rate == 96000)) {
      c.rate = static_cast<std::uint32_t>(*rate);
    }
    if (auto ch = env_number("BRELK_PLAYBACK_QA_CHANNELS");
        ch && (*ch == 1 || *ch == 2 || *ch == 6 || *ch == 8)) {
      c.channels = static_cast<std::uint16_t>(*ch);
    }
  }
  return c;
}

bool looks_like_headphones(std::string_view name, std::string_view kind) {
  std::string k = text::to_lower(kind);
  if (k.find("headphone") != std::string::npos || k.find("headset") != std::string::npos) {
    return true;
  }
  constexpr std::array<std::string_view, 10> kWords{"headphone", "headset",  "наушник", "гарнитур",
                                                    "g733",      "g935",     "g533",    "arctis",
                                                    "cloud ii",  "cloud iii"};
  std::string n = text::to_lower(name);
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](std::string_view w) { return n.find(w) != std::string::npos; });
}

}  // namespace brelk::audio_engine
