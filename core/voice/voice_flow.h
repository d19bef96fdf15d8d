#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "platform/mediaroom/media_room.h"

// Noticing a member whose voice stopped arriving while the member still speaks into the call: after a
// stall of the machine or the network the media path can stay dead although signalling and the
// participant list look fine, and only a new session brings the packets back.
namespace brelk::voice {

// How long a publishing member may send nothing before the call acts, and how often it rejoins the
// room for it before it only says so.
inline constexpr std::chrono::seconds kVoiceSilenceLimit{5};
inline constexpr int kRejoinsForSilence = 2;

// A voice the call should be receiving: a remote member's unmuted microphone.
struct ExpectedVoice {
  std::string identity;
  std::string track_sid;
  bool operator==(const ExpectedVoice&) const = default;
};

std::vector<ExpectedVoice> expected_voices(const std::vector<mediaroom::Participant>& remote);

// The packets received of a voice track in a statistics report; none when the report has no inbound
// entry for it (not subscribed, or no packet came yet).
std::optional<std::uint64_t> voice_packets(const std::vector<mediaroom::TrackStats>& report,
                                           const std::string& track_sid);

// What the watch decides from one statistics report.
struct VoiceFlowStep {
  bool rejoin = false;
  // Members still silent after the rejoins, shown as lost until their voice comes.
  std::set<std::string> silent;
  bool operator==(const VoiceFlowStep&) const = default;
};

class VoiceFlow {
 public:
  VoiceFlowStep step(const std::vector<ExpectedVoice>& expected,
                     const std::vector<mediaroom::TrackStats>& report, rt::Clock::TimePoint now);

 private:
  struct Seen {
    std::string identity;
    std::uint64_t packets = 0;
    rt::Clock::TimePoint advanced{};
    bool flowed = false;  // packets came since it was first seen
  };
  std::map<std::string, Seen> tracks_;  // by track sid
  int rejoins_ = 0;                     // in a row, without every voice coming back
};

}  // namespace brelk::voice
