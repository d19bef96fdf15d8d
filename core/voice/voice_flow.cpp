#include "core/voice/voice_flow.h"

#include <algorithm>

namespace brelk::voice {

std::vector<ExpectedVoice> expected_voices(const std::vector<mediaroom::Participant>& remote, bool deafened) {
  std::vector<ExpectedVoice> out;
  if (deafened) {
    return out;
  }
  for (const auto& participant : remote) {
    for (const auto& track : participant.tracks) {
      if (track.source == mediaroom::TrackSource::microphone && track.kind == mediaroom::TrackKind::audio &&
          !track.muted) {
        out.push_back({.identity = participant.identity, .track_sid = track.sid});
      }
    }
  }
  return out;
}

std::optional<std::uint64_t> voice_packets(const std::vector<mediaroom::TrackStats>& report,
                                           const std::string& track_sid) {
  std::optional<std::uint64_t> packets;
  for (const auto& entry : report) {
    if (!entry.outbound && entry.kind == mediaroom::TrackKind::audio && entry.track_sid == track_sid) {
      packets = packets.value_or(0) + entry.packets;
    }
  }
  return packets;
}

std::optional<VoiceReceipt> voice_receipt(const std::vector<mediaroom::TrackStats>& report,
                                          const std::string& track_sid) {
  std::optional<VoiceReceipt> receipt;
  for (const auto& entry : report) {
    if (!entry.outbound && entry.kind == mediaroom::TrackKind::audio && entry.track_sid == track_sid) {
      auto& sum = receipt.emplace(receipt.value_or(VoiceReceipt{}));
      sum.packets += entry.packets;
      sum.samples += entry.samples_received;
      sum.concealed += entry.concealed_samples;
      sum.removed += entry.removed_samples;
    }
  }
  return receipt;
}

bool voice_flowed(const VoiceReceipt& before, const VoiceReceipt& after) {
  if (after.packets <= before.packets) {
    return false;
  }
  if (after.samples == 0) {
    return true;  // a receiver that counts no samples: the packets are all there is to go by
  }
  const auto grown = [](std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; };
  const std::uint64_t unheard =
      grown(before.concealed, after.concealed) + grown(before.removed, after.removed);
  const std::uint64_t decoded = grown(before.samples, after.samples);
  return decoded > 2 * unheard;
}

VoiceFlowStep VoiceFlow::step(const std::vector<ExpectedVoice>& expected,
                              const std::vector<mediaroom::TrackStats>& report,
                              const std::vector<std::string>& speakers, rt::Clock::TimePoint now) {
  std::map<std::string, Seen> kept;
  for (const auto& voice : expected) {
    auto found = tracks_.find(voice.track_sid);
    // A track gets its entry with its first packet; before that it may be still being set up. The engine
    // drops the entry of a source that stopped sending a few seconds ago, and after a rejoin for silence
    // no entry is the silence going on: both are nothing new.
    auto receipt = voice_receipt(report, voice.track_sid);
    if (!receipt && found != tracks_.end()) {
      receipt = found->second.last;
    } else if (!receipt && rejoins_ > 0) {
      receipt = VoiceReceipt{};
    }
    if (!receipt) {
      continue;
    }
    if (found == tracks_.end() || receipt->packets < found->second.last.packets) {
      // New, unmuted again, or counted afresh by a new session: it gets the whole limit.
      kept[voice.track_sid] = {.identity = voice.identity, .last = *receipt, .advanced = now};
      continue;
    }
    Seen seen = found->second;
    if (voice_flowed(seen.last, *receipt)) {
      seen.advanced = now;
      seen.flowed = true;
    }
    seen.identity = voice.identity;
    seen.last = *receipt;
    kept[voice.track_sid] = seen;
  }
  tracks_ = std::move(kept);

  std::set<std::string> stalled;
  std::size_t stalled_tracks = 0;
  for (const auto& [sid, seen] : tracks_) {
    if (now - seen.advanced >= kVoiceSilenceLimit) {
      stalled.insert(seen.identity);
      ++stalled_tracks;
    }
  }
  if (stalled.empty()) {
    // Only voices heard again end the run of rejoins; a report without them says nothing yet.
    if (!tracks_.empty() &&
        std::ranges::all_of(tracks_, [](const auto& entry) { return entry.second.flowed; })) {
      rejoins_ = 0;
    }
    return {};
  }
  // A new session helps when our path is what failed: the server hears a stalled member speak, or no
  // voice comes at all. While other voices come, one the server does not hear either is its sender's
  // own silence, which no rejoin of ours brings back.
  const bool heard_by_server = std::ranges::any_of(stalled, [&](const std::string& identity) {
    return std::ranges::find(speakers, identity) != speakers.end();
  });
  const bool path_in_doubt = heard_by_server || stalled_tracks == tracks_.size();
  if (path_in_doubt && rejoins_ < kRejoinsForSilence) {
    ++rejoins_;
    tracks_.clear();  // the new session's packets are counted from its start
    return {.rejoin = true, .silent = {}};
  }
  return {.silent = std::move(stalled)};
}

}  // namespace brelk::voice
