#pragma once

#include <pulse/pulseaudio.h>

#include "platform/audio/audio.h"

namespace brelk::audio::pulse {

SampleFormat format_of(pa_sample_format_t format);
pa_sample_format_t pulse_format(SampleFormat wire);

// The lower-case device type from what the server tells of the device: the type of its active port
// (from jack detection), else its form factor, else "virtual" for devices with no hardware behind them.
std::string device_kind(Direction direction, const pa_proplist* props, const char* active_port_type_or_null,
                        bool monitor);

DeviceInfo device_from_sink(const pa_sink_info& sink);
DeviceInfo device_from_source(const pa_source_info& source);

}  // namespace brelk::audio::pulse
