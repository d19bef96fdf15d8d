/*
 * Converts attachment options in two steps: file_message_extras flattens the page's nested options
 * into the form kept with the file, and file_send_kind later rebuilds a nested marker from it.
 * Each yields one kind at most, with null for no match.
 */
#include "core/chat/file_extras.h"

#include <algorithm>

#include "base/text/json_read.h"

namespace brelk::chat {
namespace {

using json_read::at;

}  // namespace

std::vector<std::uint32_t> waveform_from_json(const json& values, std::size_t max) {
  std::vector<std::uint32_t> samples;
  if (!values.is_array()) {
    return samples;
  }
  for (const auto& value : values) {
    if (samples.size() == max) {
      break;
    }
    // The cap is applied before narrowing to 32 bits, so 4294967301 becomes 1024 instead of
    // wrapping to 5.
    auto number = json_read::as_u64(value);
    samples.push_back(number ? static_cast<std::uint32_t>(std::min<std::uint64_t>(*number, 1024)) : 0);
  }
  return samples;
}

json file_message_extras(const json& options) {
  // A usable album id wins over a voice or video note. An empty id or one above 32 bytes is passed
  // over, and the other kinds are still tried.
  if (auto album = json_read::string_at(options, "album"); album && !album->empty() && album->size() <= 32) {
    return {{"album", *album}};
  }
  if (const json& voice = at(options, "voice"); voice.is_object()) {
    return {{"voice", true},
            {"duration", json_read::u64_at(voice, "duration").value_or(0)},
            {"waveform", waveform_from_json(at(voice, "waveform"), 200)}};
  }
  if (const json& note = at(options, "note"); note.is_object()) {
    json extras = {{"note", true}, {"duration", json_read::u64_at(note, "duration").value_or(0)}};
    for (const char* key : {"w", "h"}) {
      // An unusable width or height is left out, while an unusable duration becomes 0.
      if (auto size = json_read::u64_at(note, key)) {
        extras[key] = *size;
      }
    }
    return extras;
  }
  return nullptr;
}

json file_send_kind(const json& extras) {
  if (!extras.is_object()) {
    return nullptr;
  }
  if (json_read::is_true(extras, "voice")) {
    return {{"voice", {{"duration", at(extras, "duration")}, {"waveform", at(extras, "waveform")}}}};
  }
  if (json_read::is_true(extras, "note")) {
    return {{"note", {{"duration", at(extras, "duration")}, {"w", at(extras, "w")}, {"h", at(extras, "h")}}}};
  }
  if (auto album = json_read::string_at(extras, "album")) {
    return {{"album", *album}};
  }
  return nullptr;
}

}  // namespace brelk::chat
