/*
 * Builds the JSON view of the current voice call, or null when there is none. Members are made
 * first, then streams, and a second pass joins the two by user id, since a member's camera flag
 * and stream ids are read from the finished stream list. On the way, remote users met in the call
 * get stubs in the caller's user table, and frame counters become rates through samples kept in
 * the state between builds. So a build can change both the state and the table.
 */
#include "core/snapshot/voice_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/records/record.h"
#include "base/text/json_read.h"
#include "core/snapshot/page_voice.h"
#include "core/snapshot/user_stub.h"
#include "core/state/call_stats.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// The network part of the call's figures, from the statistics the voice watcher stored last.
json network_link(const state::CallStats& stats) {
  return records::to_value(
      page::VoiceLink{.now = stats.rtt_now_ms,
                      .jitter = state::one_decimal(stats.jitter_ms),
                      .route = stats.route,
                      .relay_proto = stats.relay_proto,
                      .relay_host = stats.relay_host,
                      .network = stats.network,
                      .history = std::vector<std::uint64_t>(stats.history.begin(), stats.history.end())});
}

// Own shares come first, then the own camera, then remote streams; only the own ones carry `mine`,
// the remote ones leave the key out. Own frame rates are measured here from running frame counts,
// with the stream id as the key in state.rates, while remote ones arrive as ready figures.
json stream_entries(state::AppState& state, const VoiceInputs& in, const rt::Clock& clock, UserTable& users) {
  json streams = json::array();
  for (const ShareFacts& share : in.call->shares) {
    auto viewers = in.call->viewers.find(share.id);
    streams.push_back({{"id", share.id},
                       {"owner", in.own_user_id},
                       {"title", share.title},
                       {"source", "screen"},
                       {"audio", share.audio_running},
                       {"audioScope", share.audio_scope},
                       {"audioError", share.audio_error ? json(*share.audio_error) : json(nullptr)},
                       {"maxHeight", share.max_height},
                       {"fpsCap", share.fps_cap},
                       {"res", std::to_string(share.height) + "p"},
                       {"fps", counter_rate_per_second(state.rates, share.id, share.frames, clock)},
                       {"viewers", viewers == in.call->viewers.end() ? 0 : viewers->second},
                       {"mine", true},
                       {"width", share.width},
                       {"height", share.height}});
  }
  if (const auto& camera = in.call->camera) {
    streams.push_back({{"id", camera->id},
                       {"owner", in.own_user_id},
                       {"title", camera->title},
                       {"source", "camera"},
                       {"audio", false},
                       {"res", std::to_string(camera->height) + "p"},
                       {"fps", counter_rate_per_second(state.rates, camera->id, camera->frames, clock)},
                       {"viewers", 0},
                       {"mine", true},
                       {"width", camera->width},
                       {"height", camera->height}});
  }
  for (const RemoteStreamFacts& remote : in.call->remote_streams) {
    const std::string owner = participant_user_id(state.participant_user_ids, remote.identity);
    add_user_stub(users, owner);
    auto reported = in.call->viewers.find(remote.id);
    const std::uint64_t count = reported == in.call->viewers.end() ? 0 : reported->second;
    // The viewer count is at least 1 while there are local watchers, even if none was reported: 0
    // reported and 2 local give 1, 5 reported stay 5. A height of 0 gives an empty res rather than
    // "0p".
    streams.push_back({{"id", remote.id},
                       {"owner", owner},
                       {"title", remote.title},
                       {"source", remote.source},
                       {"audio", remote.audio},
                       {"audioVolume", remote.audio_volume},
                       {"audioMuted", remote.audio_muted},
                       {"res", remote.height == 0 ? "" : std::to_string(remote.height) + "p"},
                       {"fps", remote.fps},
                       {"viewers", std::max<std::uint64_t>(count, remote.local_watchers != 0 ? 1 : 0)},
                       {"width", remote.width},
                       {"height", remote.height}});
  }
  return streams;
}

bool is_speaker(const CallFacts& call, const std::string& identity) {
  return std::ranges::find(call.stats.speakers, identity) != call.stats.speakers.end();
}

// The own entry comes first, then one for each remote identity, not each user: two identities that
// map to one user give two members with the same userId.
json member_entries(const state::AppState& state, const VoiceInputs& in, UserTable& users) {
  const CallFacts& call = *in.call;
  bool self_speaking = false;
  if (!state.mic_muted) {
    // With the mic unmuted either sign is enough: the call's speaker list, or speech in the local
    // audio within the last 400 ms.
    self_speaking =
        is_speaker(call, call.local_identity) || (call.local_audio && in.audio->spoke_within_400ms);
  }
  json members = json::array();
  members.push_back({{"userId", in.own_user_id},
                     {"muted", state.mic_muted || state.deafened},
                     {"deafened", state.deafened},
                     {"speaking", self_speaking},
                     {"quality", call.local_quality}});
  for (const std::string& identity : call.remote_participants) {
    const std::string user = participant_user_id(state.participant_user_ids, identity);
    add_user_stub(users, user);
    // Voice state is looked up by identity but volume by user id, so identities of one user share
    // a volume. Where nothing is found, the default values are shown.
    ParticipantVoiceState voice;
    if (auto found = call.participant_states.find(identity); found != call.participant_states.end()) {
      voice = found->second;
    }
    state::UserVolume volume;
    if (auto found = state.user_volumes.find(user); found != state.user_volumes.end()) {
      volume = found->second;
    }
    members.push_back({{"userId", user},
                       {"speaking", is_speaker(call, identity)},
                       {"muted", voice.muted},
                       {"deafened", voice.deafened},
                       {"quality", voice.quality},
                       {"volume", volume.volume},
                       {"localMuted", volume.muted},
                       {"band", voice.band}});
  }
  return members;
}

// Second pass: each member's camera flag and the ids of their other streams.
void add_member_streams(json& members, const json& streams) {
  for (json& member : members) {
    const std::string user = json_read::text_at(member, "userId");
    json own_streams = json::array();
    for (const json& stream : streams) {
      if (json_read::string_at(stream, "owner") != user) {
        continue;
      }
      if (json_read::string_at(stream, "source") == "camera") {
        member["camera"] = true;
      } else {
        own_streams.push_back(json_read::at(stream, "id"));
      }
    }
    // A member without such streams gets no `streams` key, just as `camera` is only ever set to
    // true and otherwise left out.
    if (!own_streams.empty()) {
      member["streams"] = std::move(own_streams);
    }
  }
}

}  // namespace

// Turns a running count into a rate over spans of at least 900 ms. Calls in between return the
// last rate and leave the sample alone, so frequent builds don't shorten the span. The first call
// for a key only stores the count and gives 0. A count going from 100 to 145 in 1.5 s gives 45 /
// 1.5 = 30.
std::uint32_t counter_rate_per_second(std::map<std::string, state::RateSample>& samples,
                                      const std::string& key, std::uint64_t count, const rt::Clock& clock) {
  auto [entry, inserted] = samples.try_emplace(key, state::RateSample{clock.now(), count, 0});
  state::RateSample& sample = entry->second;
  const auto now = clock.now();
  const auto elapsed = now > sample.at ? now - sample.at : rt::Clock::Duration::zero();
  if (elapsed >= std::chrono::milliseconds(900)) {
    // A count that fell gives 0 instead of wrapping round as an unsigned difference, and becomes
    // the new base.
    const std::uint64_t difference = count > sample.count ? count - sample.count : 0;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = std::round(static_cast<double>(difference) / seconds);
    // Clamped before the cast, as converting a double outside the target's range is undefined.
    sample.rate = static_cast<std::uint32_t>(std::clamp(rate, 0.0, static_cast<double>(UINT32_MAX)));
    sample.count = count;
    sample.at = clock.now();
  }
  return sample.rate;
}

json build_voice_view(state::AppState& state, const VoiceInputs& in, const rt::Clock& clock,
                      UserTable& users) {
  // in.call and in.audio are read only past this check, so they must be set whenever both of these
  // are.
  if (!state.voice_room || !state.voice) {
    return nullptr;
  }
  const CallFacts& call = *in.call;
  const AudioFacts& audio = *in.audio;
  json members = member_entries(state, in, users);
  json mic = nullptr;
  json output = nullptr;
  bool speaking_muted = false;
  if (call.local_audio) {
    // "missing" needs a mic error without an input error; otherwise the permission's state is
    // shown. Without local audio, mic and output both stay null.
    mic = {{"state", call.stats.mic_error && !audio.status.input_error ? "missing" : audio.mic_permission},
           {"name", audio.status.input_name}};
    output = {{"state", audio.status.output_error ? "missing" : "ok"}, {"name", audio.status.output_name}};
    speaking_muted = state.mic_muted && !state.deafened && audio.spoke_within_1500ms;
  }
  json streams = stream_entries(state, in, clock, users);
  // Must run after both lists are complete and before they are moved into the result.
  add_member_streams(members, streams);
  json alone = nullptr;
  // Whole seconds, rounded down: 90.9 s gives 90. A clock at or before the start gives 0, while
  // null means that no start is set.
  if (state.alone_since) {
    const auto now = clock.now();
    alone = now > *state.alone_since
                ? std::chrono::duration_cast<std::chrono::seconds>(now - *state.alone_since).count()
                : 0;
  }
  // The stored statistics are used for the link only if they belong to the call now in
  // state.voice; otherwise it is built from default figures, so another call's numbers don't show.
  // An expired call_stats_of locks to null, which can't equal the voice checked above. A loss that
  // isn't finite goes as null, since JSON has no such number.
  return {{"serverId", in.voice_server_id},
          {"channelId", "voice:" + *state.voice_room},
          {"members", std::move(members)},
          {"streams", std::move(streams)},
          {"selfMuted", state.mic_muted},
          {"selfDeafened", state.deafened},
          {"selfCamera", call.camera.has_value()},
          {"noise", records::noise_mode_to_json(audio.noise)},
          {"ping", state.voice_ping},
          {"loss", std::isfinite(state.voice_loss) ? records::to_value(state.voice_loss) : json(nullptr)},
          {"link",
           network_link(state.call_stats_of.lock() == state.voice ? state.call_stats : state::CallStats{})},
          {"stats", records::to_value(call.stats)},
          {"mic", std::move(mic)},
          {"speakingMuted", speaking_muted},
          {"output", std::move(output)},
          {"monitoring", audio.monitoring},
          {"aloneSecs", std::move(alone)},
          {"aloneLeaveMin", state.ui_prefs.alone_leave_min}};
}

}  // namespace brelk::snapshot
