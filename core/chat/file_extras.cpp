#include "core/chat/file_extras.h"

#include <algorithm>

namespace brelk::chat {
namespace {

std::optional<std::uint64_t> non_negative_integer(const json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

json value_or_null(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? json(nullptr) : *found;
}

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
    auto number = non_negative_integer(value);
    samples.push_back(number ? static_cast<std::uint32_t>(std::min<std::uint64_t>(*number, 1024)) : 0);
  }
  return samples;
}

json file_message_extras(const json& options) {
  if (!options.is_object()) {
    return nullptr;
  }
  if (auto album = options.find("album"); album != options.end() && album->is_string() &&
                                          !album->get_ref<const std::string&>().empty() &&
                                          album->get_ref<const std::string&>().size() <= 32) {
    return {{"album", *album}};
  }
  if (auto voice = options.find("voice"); voice != options.end() && voice->is_object()) {
    auto duration = non_negative_integer(value_or_null(*voice, "duration"));
    return {{"voice", true},
            {"duration", duration.value_or(0)},
            {"waveform", waveform_from_json(value_or_null(*voice, "waveform"), 200)}};
  }
  if (auto note = options.find("note"); note != options.end() && note->is_object()) {
    auto duration = non_negative_integer(value_or_null(*note, "duration"));
    json extras = {{"note", true}, {"duration", duration.value_or(0)}};
    for (const char* key : {"w", "h"}) {
      if (auto size = non_negative_integer(value_or_null(*note, key))) {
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
  if (value_or_null(extras, "voice") == json(true)) {
    return {
        {"voice",
         {{"duration", value_or_null(extras, "duration")}, {"waveform", value_or_null(extras, "waveform")}}}};
  }
  if (value_or_null(extras, "note") == json(true)) {
    return {{"note",
             {{"duration", value_or_null(extras, "duration")},
              {"w", value_or_null(extras, "w")},
              {"h", value_or_null(extras, "h")}}}};
  }
  if (auto album = extras.find("album"); album != extras.end() && album->is_string()) {
    return {{"album", *album}};
  }
  return nullptr;
}

}  // namespace brelk::chat
