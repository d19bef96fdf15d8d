/*
 * Translates the PulseAudio server's descriptions of sinks and sources into the program's own
 * device records, and sample formats in both directions. Sinks and sources have separate types
 * with the same field names, so each entry point works out its port type and monitor flag and a
 * shared template fills in the rest. The functions keep no state and copy the strings they need,
 * so the results outlive the server's callback data.
 */
#include "platform/audio/pulse/device_info.h"

#include <algorithm>
#include <string_view>

namespace brelk::audio::pulse {

namespace {

// Port types without a word here give an empty string, which makes device_kind go on to the form
// factor.
std::string port_kind(pa_device_port_type_t type) {
  switch (type) {
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
      return "headphones";
    case PA_DEVICE_PORT_TYPE_HEADSET:
    case PA_DEVICE_PORT_TYPE_HANDSFREE:
      return "headset";
    case PA_DEVICE_PORT_TYPE_HANDSET:
      return "handset";
    case PA_DEVICE_PORT_TYPE_EARPIECE:
      return "earpiece";
    case PA_DEVICE_PORT_TYPE_SPEAKER:
      return "speaker";
    case PA_DEVICE_PORT_TYPE_MIC:
      return "microphone";
    default:
      return {};
  }
}

std::string form_factor_kind(Direction direction, std::string_view form) {
  if (form == "headphone") {
    return "headphones";
  }
  if (form == "headset" || form == "hands-free") {
    return "headset";
  }
  if (form == "handset") {
    return "handset";
  }
  if (form == "speaker") {
    return "speaker";
  }
  if (form == "microphone" || form == "webcam") {
    return "microphone";
  }
  // Built-in hardware does not say what it is, so the direction decides: "internal" is a speaker
  // for output and a microphone for input.
  if (form == "internal") {
    return direction == Direction::output ? "speaker" : "microphone";
  }
  return {};
}

std::string prop(const pa_proplist* props, const char* key) {
  const char* value = props != nullptr ? pa_proplist_gets(props, key) : nullptr;
  return value != nullptr ? std::string(value) : std::string();
}

// The device's own channel count comes first, then mono and stereo, without zeros or repeats: 6
// gives 6, 1, 2; 2 gives 2, 1; 0 gives 1, 2. A list is used instead of a sorted set to keep that
// order. With six formats, a 6-channel device gets 18 ranges.
std::vector<ConfigRange> stream_ranges(std::uint16_t device_channels) {
  std::vector<std::uint16_t> channel_counts{device_channels, 1, 2};
  channel_counts.erase(std::remove(channel_counts.begin(), channel_counts.end(), 0), channel_counts.end());
  std::vector<std::uint16_t> unique;
  for (auto c : channel_counts) {
    if (std::find(unique.begin(), unique.end(), c) == unique.end()) {
      unique.push_back(c);
    }
  }
  // The server converts rate, channels and format for every stream, so each stream format is offered.
  std::vector<ConfigRange> ranges;
  for (SampleFormat f : {SampleFormat::f32, SampleFormat::i16, SampleFormat::i32, SampleFormat::u16,
                         SampleFormat::f64, SampleFormat::u8}) {
    for (auto c : unique) {
      ranges.push_back({c, 8000, PA_RATE_MAX, f});
    }
  }
  return ranges;
}

template <typename Info>
DeviceInfo common(const Info& info, Direction direction, bool monitor, const char* port_type) {
  DeviceInfo device;
  device.id = info.name != nullptr ? info.name : "";
  // A missing or empty description falls back to the id, so the name is empty only when the id is.
  device.name = info.description != nullptr && *info.description != '\0' ? info.description : device.id;
  device.direction = direction;
  device.monitor = monitor;
  device.kind = device_kind(direction, info.proplist, port_type, monitor);
  // Set only for a device that names a master, such as a filter laid over another device;
  // otherwise the field keeps its default.
  if (std::string master = prop(info.proplist, PA_PROP_DEVICE_MASTER_DEVICE); !master.empty()) {
    device.over = master;
  }
  device.default_config.rate = info.sample_spec.rate;
  device.default_config.channels = info.sample_spec.channels;
  device.default_config.format = format_of(info.sample_spec.format);
  device.ranges = stream_ranges(info.sample_spec.channels);
  return device;
}

}  // namespace

// Byte order is dropped, and 24-bit samples count as i24 whether packed in three bytes or held in
// four. The exact server format can therefore not be recovered from the result.
SampleFormat format_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8:
      return SampleFormat::u8;
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
      return SampleFormat::i16;
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE:
      return SampleFormat::i32;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE:
      return SampleFormat::f32;
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
      return SampleFormat::i24;
    default:
      return SampleFormat::unknown;
  }
}

// Not a full inverse of format_of: it picks the machine's byte order, so S16BE read as i16 comes
// back as S16NE. Formats without a case, i24 among them, give PA_SAMPLE_INVALID, which callers
// have to check for.
pa_sample_format_t pulse_format(SampleFormat wire) {
  switch (wire) {
    case SampleFormat::u8:
      return PA_SAMPLE_U8;
    case SampleFormat::i16:
      return PA_SAMPLE_S16NE;
    case SampleFormat::i32:
      return PA_SAMPLE_S32NE;
    case SampleFormat::f32:
      return PA_SAMPLE_FLOAT32NE;
    default:
      return PA_SAMPLE_INVALID;
  }
}

std::string device_kind(Direction direction, const pa_proplist* props, const char* active_port_type_or_null,
                        bool monitor) {
  // Comes before the port and form factor, since a monitor source may carry properties that
  // describe the hardware of its sink.
  if (monitor) {
    return "virtual";
  }
  if (active_port_type_or_null != nullptr && *active_port_type_or_null != '\0') {
    return active_port_type_or_null;
  }
  if (std::string kind = form_factor_kind(direction, prop(props, PA_PROP_DEVICE_FORM_FACTOR));
      !kind.empty()) {
    return kind;
  }
  // Asked only after the form factor, so an abstract device that states one is named by it.
  if (prop(props, PA_PROP_DEVICE_CLASS) == "abstract" || prop(props, PA_PROP_DEVICE_CLASS) == "filter") {
    return "virtual";
  }
  return "unknown";
}

DeviceInfo device_from_sink(const pa_sink_info& sink) {
  // The string lives until the function returns, which keeps the pointer passed to common() valid.
  // A device without an active port passes an empty string, treated like null.
  std::string port = sink.active_port != nullptr
                         ? port_kind(static_cast<pa_device_port_type_t>(sink.active_port->type))
                         : "";
  return common(sink, Direction::output, false, port.c_str());
}

DeviceInfo device_from_source(const pa_source_info& source) {
  std::string port = source.active_port != nullptr
                         ? port_kind(static_cast<pa_device_port_type_t>(source.active_port->type))
                         : "";
  // A source that monitors no sink has PA_INVALID_INDEX here; any other value marks it as a
  // monitor.
  return common(source, Direction::input, source.monitor_of_sink != PA_INVALID_INDEX, port.c_str());
}

}  // namespace brelk::audio::pulse
