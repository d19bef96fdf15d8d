#include "core/chat/file_extras.h"

#include <algorithm>

namespace brelk::chat {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8_sequence(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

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

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (std::size_t length = utf8_sequence(bytes, i); length > 0) {
      out.append(bytes, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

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

json& with_reply_to(json& message, const std::optional<std::string>& reply_to) {
  if (reply_to) {
    message["replyTo"] = *reply_to;
  }
  return message;
}

}  // namespace brelk::chat
