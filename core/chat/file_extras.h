#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::chat {

using json = nlohmann::json;

// Amplitude samples of a voice note: at most `max` values, each capped at 1024; anything but a
// non-negative integer counts as 0.
std::vector<std::uint32_t> waveform_from_json(const json& values, std::size_t max);

// The part of the page's attachment options kept with the file: an album id, a voice note or a video
// note; null for anything else.
json file_message_extras(const json& options);

// The kind marker the file send takes, from the kept extras.
json file_send_kind(const json& extras);

}  // namespace brelk::chat
