#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/audio_status.h"
#include "base/records/notice.h"
#include "core/snapshot/call_facts.h"

// The rules the call's watchers follow, free of the state and the clock: what the voice screen shows as
// one comparable text, when being alone ends a call, and which audio devices went away.
namespace brelk::voice {

// The length of one "minute" of the alone-leave preference: `BRELK_ALONE_TEST_SECS` when it is an
// unsigned decimal (an optional "+") that fits 64 bits, otherwise 60 s.
std::chrono::seconds alone_unit(const std::optional<std::string>& test_secs);

// Whether a user alone since `alone_for` must leave: never with a preference of 0 minutes.
bool must_leave_alone(std::chrono::seconds alone_for, std::uint32_t leave_after_units,
                      std::chrono::seconds unit);

// The round trip in 10 ms steps: 0 stays 0, otherwise ms / 10 + 1.
std::uint32_t ping_bucket(std::uint32_t ping_ms);

// What the watcher compares, besides the session's own facts.
struct SignatureFacts {
  std::uint32_t ping_ms = 0;
  std::string route{};
  std::vector<std::string> share_ids{};
  // The own shares' frame rates as the snapshot shows them (the snapshot's rate sampler), by share id.
  std::map<std::string, std::uint32_t> share_rates{};
  bool muted = false;
  bool deafened = false;
  bool alone = false;
};

// Everything the voice screen shows, as one text: equal texts mean nothing visible changed.
std::string voice_signature(const snapshot::CallFacts& call, const snapshot::AudioFacts& audio,
                            const SignatureFacts& facts);

// The host part of a media server's address ("wss://media-host:443/rtc" and "media-host:7880" both give
// "media-host").
std::string server_label(std::string_view url);

// The audio devices by name, as the user knows them; a direction's default is the marked device, else its
// first, else "".
struct DeviceNames {
  std::vector<std::string> inputs{};
  std::vector<std::string> outputs{};
  std::string default_input{};
  std::string default_output{};
  bool operator==(const DeviceNames&) const = default;
};

DeviceNames device_names(const records::AudioDeviceList& list);

// The outputs and then the inputs that `before` listed and `now` does not (a renamed device counts as
// gone under its old name), each with the default sound now goes to or comes from.
std::vector<records::Notice> gone_device_notices(const DeviceNames& before, const DeviceNames& now);

}  // namespace brelk::voice
