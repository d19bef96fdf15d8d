/*
 * Reduces facts about a call to plain values its watchers can compare or act on: a text for the
 * voice screen, a yes or no for leaving, and notices for audio devices that disappeared. The
 * results depend on the arguments alone, so a watcher keeps the previous value itself and compares
 * it with the next. The screen text is collected as a list of parts and joined once at the end.
 * Devices take two steps: a list is first reduced to names and defaults, then two such reductions
 * are compared.
 */
#include "core/voice/voice_watch_rules.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace brelk::voice {

namespace {

constexpr std::chrono::seconds kMinute{60};

std::string yes_no(bool value) {
  return value ? "true" : "false";
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    // Compares addresses, not text, so equal neighbours still get a separator: {"a", "a"} gives
    // "a+a".
    if (&part != &parts.front()) {
      out += separator;
    }
    out += part;
  }
  return out;
}

std::string default_name(const std::vector<records::AudioDeviceEntry>& entries) {
  for (const auto& entry : entries) {
    if (entry.is_default) {
      return entry.name;
    }
  }
  // front() on an empty vector is undefined, so emptiness is tested first.
  return entries.empty() ? std::string() : entries.front().name;
}

std::vector<std::string> names_of(const std::vector<records::AudioDeviceEntry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& entry : entries) {
    names.push_back(entry.name);
  }
  return names;
}

// A name listed twice in `before` and missing from `now` gives two notices. `now_default` is ""
// when that direction has no device left.
template <records::NoticeCode Code>
void add_gone(std::vector<records::Notice>& out, const std::vector<std::string>& before,
              const std::vector<std::string>& now, const std::string& now_default) {
  for (const auto& name : before) {
    if (std::find(now.begin(), now.end(), name) == now.end()) {
      out.push_back(records::notice<Code>({.name = name, .now = now_default}));
    }
  }
}

}  // namespace

std::chrono::seconds alone_unit(const std::optional<std::string>& test_secs) {
  if (!test_secs) {
    return kMinute;
  }
  std::string_view text = *test_secs;
  // from_chars takes no plus sign, so one is removed here; "++3" leaves "+3", which fails and
  // gives the minute.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // `stop != end` refuses trailing text: "3s" parses as 3 but stops at the "s". The upper limit
  // keeps the cast below from turning a large unsigned value into a negative duration.
  if (text.empty() || error != std::errc() || stop != end ||
      value > static_cast<std::uint64_t>(std::numeric_limits<std::chrono::seconds::rep>::max())) {
    return kMinute;
  }
  return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(value));
}

bool must_leave_alone(std::chrono::seconds alone_for, std::uint32_t leave_after_units,
                      std::chrono::seconds unit) {
  // Must come before the division below, which would otherwise divide by zero.
  if (leave_after_units == 0) {
    return false;
  }
  // By division: the unit times the minutes may not fit (floor(a / m) >= u exactly when a >= u * m).
  return alone_for.count() >= 0 && alone_for.count() / leave_after_units >= unit.count();
}

std::uint32_t ping_bucket(std::uint32_t ping_ms) {
  // The added 1 keeps 1 to 9 ms apart from 0. Small jitter leaves the signature alone: 42 and 47
  // both give 5.
  return ping_ms == 0 ? 0 : ping_ms / 10 + 1;
}

std::string voice_signature(const snapshot::CallFacts& call, const snapshot::AudioFacts& audio,
                            const SignatureFacts& facts) {
  // Participants keep the order they come in, so a new order changes the text. Speakers are sorted
  // in a copy, so theirs does not.
  std::vector<std::string> parts = call.remote_participants;
  auto speakers = call.stats.speakers;
  std::sort(speakers.begin(), speakers.end());
  parts.push_back("spk" + joined(speakers, "+"));
  if (call.local_audio) {
    parts.push_back("me" + yes_no(audio.spoke_within_400ms));
  }
  parts.push_back("ping" + std::to_string(ping_bucket(facts.ping_ms)));
  parts.push_back("route" + facts.route);
  if (call.local_audio) {
    // Deafened wins over muted: a user who is both gets the same mark as one who is not muted.
    const bool speaking_muted = facts.muted && !facts.deafened && audio.spoke_within_1500ms;
    parts.push_back("mic" + audio.mic_permission + yes_no(speaking_muted));
  }
  for (const auto& stream : call.remote_streams) {
    parts.push_back(stream.id + ":" + std::to_string(stream.width) + "x" + std::to_string(stream.height));
  }
  // A share's figures on the sharer's panel change with nothing else the screen shows, and so does its
  // sound going by itself.
  for (const std::string& id : facts.share_ids) {
    // Looked up with find, so a share without a rate or viewers reads "0fps 0w" instead of
    // failing.
    const auto rate = facts.share_rates.find(id);
    const auto viewers = call.viewers.find(id);
    const bool sound = std::ranges::any_of(call.shares, [&](const snapshot::ShareFacts& share) {
      return share.id == id && share.audio_running;
    });
    parts.push_back(id + " " + std::to_string(rate == facts.share_rates.end() ? 0 : rate->second) + "fps " +
                    std::to_string(viewers == call.viewers.end() ? 0 : viewers->second) + "w" +
                    (sound ? " sound" : ""));
  }
  std::vector<std::string> figures;
  for (const auto& [identity, figure] : call.participant_states) {
    figures.push_back(identity + yes_no(figure.muted) + yes_no(figure.deafened) + figure.quality);
  }
  // Sorted in a list of their own, so the order of the states does not matter and the parts
  // already collected stay in place.
  std::sort(figures.begin(), figures.end());
  parts.insert(parts.end(), figures.begin(), figures.end());
  parts.push_back("q" + call.local_quality);
  parts.push_back("alone" + yes_no(facts.alone));
  parts.push_back("cam" + (call.camera ? call.camera->id : std::string()));
  return joined(parts, ",");
}

std::string server_label(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    if (auto again = url.find("://"); again != std::string_view::npos) {
      url = url.substr(0, again);
    }
  }
  return std::string(url.substr(0, url.find_first_of(":/")));
}

// List order is kept, so two DeviceNames with the same devices in another order compare unequal.
DeviceNames device_names(const records::AudioDeviceList& list) {
  return DeviceNames{.inputs = names_of(list.inputs),
                     .outputs = names_of(list.outputs),
                     .default_input = default_name(list.inputs),
                     .default_output = default_name(list.outputs)};
}

std::vector<records::Notice> gone_device_notices(const DeviceNames& before, const DeviceNames& now) {
  std::vector<records::Notice> out;
  add_gone<records::NoticeCode::out_gone>(out, before.outputs, now.outputs, now.default_output);
  add_gone<records::NoticeCode::mic_gone>(out, before.inputs, now.inputs, now.default_input);
  return out;
}

}  // namespace brelk::voice
