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

// None while the user is deafened: every remote audio track is then switched off at the server on purpose.
std::vector<ExpectedVoice> expected_voices(const std::vector<mediaroom::Participant>& remote, bool deafened);

// The packets received of a voice track in a statistics report; none when the report has no inbound
// entry for it (not subscribed, or no packet came yet).
std::optional<std::uint64_t> voice_packets(const std::vector<mediaroom::TrackStats>& report,
                                           const std::string& track_sid);

// What a voice's inbound audio entries in a statistics report have brought so far.
struct VoiceReceipt {
  std::uint64_t packets = 0;
  std::uint64_t samples = 0;    // decoded and handed over, covered losses included
  std::uint64_t concealed = 0;  // made up by the decoder for lost audio
  std::uint64_t removed = 0;    // let go unplayed because the reader fell behind
};

// None when the report has no inbound entry for the track.
std::optional<VoiceReceipt> voice_receipt(const std::vector<mediaroom::TrackStats>& report,
                                          const std::string& track_sid);

// Whether what came between two reports is the voice flowing: new packets and, when the receiver counts
// samples, more sound decoded from them than made up for losses or let go unplayed. Packets that keep
// coming while most of the sound is covered up are a stall too.
bool voice_flowed(const VoiceReceipt& before, const VoiceReceipt& after);

// What the watch decides from one statistics report.
struct VoiceFlowStep {
  bool rejoin = false;
  // Members still silent after the rejoins, shown as lost until their voice comes.
  std::set<std::string> silent;
  bool operator==(const VoiceFlowStep&) const = default;
};

class VoiceFlow {
 public:
  // `speakers`: the members the server currently hears speaking.
  VoiceFlowStep step(const std::vector<ExpectedVoice>& expected,
                     const std::vector<mediaroom::TrackStats>& report,
                     const std::vector<std::string>& speakers, rt::Clock::TimePoint now);

 private:
  struct Seen {
    std::string identity;
    VoiceReceipt last{};  // the latest report's figures
    rt::Clock::TimePoint advanced{};
    bool flowed = false;  // the voice came since it was first seen
  };
  std::map<std::string, Seen> tracks_;  // by track sid
  int rejoins_ = 0;                     // in a row, without every voice coming back
};

}  // namespace brelk::voice
