#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/records/audio_call.h"
#include "base/records/connection.h"
#include "base/records/record.h"
#include "base/records/settings_args.h"
#include "core/snapshot/page_common.h"

// The page's snapshot: the call the user is in (`voice`).
namespace brelk::snapshot::page {

enum class StreamSource { screen, camera };

}  // namespace brelk::snapshot::page

namespace brelk::records {

template <>
struct EnumNames<snapshot::page::StreamSource> {
  static constexpr std::string_view type_name = "StreamSource";
  static constexpr std::array<std::string_view, 2> names{"screen", "camera"};
};

}  // namespace brelk::records

namespace brelk::snapshot::page {

using records::defaulted;
using records::omit_when_default;
using records::optional;
using records::required;

// A member of the call; the own user first, who has no volume, band or local mute.
struct VoiceMemberView {
  std::string user_id{};
  bool muted = false;
  bool deafened = false;
  bool speaking = false;
  std::string quality{};   // excellent, good, poor, lost, unknown
  std::uint32_t band = 0;  // Hz
  bool camera = false;
  bool local_muted = false;            // this program does not play them
  bool server_muted = false;           // a moderator muted them
  std::vector<std::string> streams{};  // their streams but the camera
  std::uint32_t volume = 0;            // how loud this program plays them, percent

  static constexpr std::string_view record_name = "VoiceMemberView";
  static constexpr auto fields() {
    using V = VoiceMemberView;
    return std::tuple{required("userId", &V::user_id),
                      required("muted", &V::muted),
                      required("deafened", &V::deafened),
                      required("speaking", &V::speaking),
                      required("quality", &V::quality),
                      omit_when_default(defaulted("band", &V::band)),
                      omit_when_default(defaulted("camera", &V::camera)),
                      omit_when_default(defaulted("localMuted", &V::local_muted)),
                      omit_when_default(defaulted("serverMuted", &V::server_muted)),
                      omit_when_default(defaulted("streams", &V::streams)),
                      omit_when_default(defaulted("volume", &V::volume))};
  }
};

// A stream of the call: an own screen share (with its sound and limits), the own camera, or someone
// else's stream (with how this program plays its sound).
struct StreamView {
  std::string id{};
  std::string owner{};
  std::string title{};
  StreamSource source = StreamSource::screen;
  bool audio = false;
  std::optional<Nullable<std::string>> audio_error{};
  bool audio_muted = false;
  std::string audio_scope{};
  std::uint32_t audio_volume = 0;
  std::uint32_t fps = 0;
  std::uint32_t fps_cap = 0;
  std::uint64_t height = 0;
  std::uint32_t max_height = 0;
  bool mine = false;
  std::string res{};  // "1080p"; empty while a remote stream's height is not known
  std::uint64_t viewers = 0;
  std::uint64_t width = 0;

  static constexpr std::string_view record_name = "StreamView";
  static constexpr auto fields() {
    using S = StreamView;
    return std::tuple{required("id", &S::id),
                      required("owner", &S::owner),
                      required("title", &S::title),
                      required("source", &S::source),
                      required("audio", &S::audio),
                      omit_when_default(optional("audioError", &S::audio_error)),
                      omit_when_default(defaulted("audioMuted", &S::audio_muted)),
                      omit_when_default(defaulted("audioScope", &S::audio_scope)),
                      omit_when_default(defaulted("audioVolume", &S::audio_volume)),
                      required("fps", &S::fps),
                      omit_when_default(defaulted("fpsCap", &S::fps_cap)),
                      required("height", &S::height),
                      omit_when_default(defaulted("maxHeight", &S::max_height)),
                      omit_when_default(defaulted("mine", &S::mine)),
                      required("res", &S::res),
                      required("viewers", &S::viewers),
                      required("width", &S::width)};
  }
};

// The microphone or the speakers of a call whose sound runs through this program.
struct VoiceDevice {
  std::string state{};  // ok, missing, denied, silent
  std::string name{};

  static constexpr std::string_view record_name = "VoiceDevice";
  static constexpr auto fields() {
    return std::tuple{required("state", &VoiceDevice::state), required("name", &VoiceDevice::name)};
  }
};

// The call's network status.
struct VoiceLink {
  std::uint64_t now = 0;  // the round trip now, ms
  std::optional<double> jitter{};
  std::string route{};  // udp, tcp or relay; empty while not known
  std::optional<std::string> relay_proto{};
  std::optional<std::string> relay_host{};
  std::optional<std::string> network{};
  std::vector<std::uint64_t> history{};  // round trips, ms

  static constexpr std::string_view record_name = "VoiceLink";
  static constexpr auto fields() {
    using L = VoiceLink;
    return std::tuple{required("now", &L::now),
                      optional("jitter", &L::jitter),
                      required("route", &L::route),
                      optional("relayProto", &L::relay_proto),
                      optional("relayHost", &L::relay_host),
                      optional("network", &L::network),
                      required("history", &L::history)};
  }
};

struct VoiceView {
  std::uint32_t alone_leave_min = 0;
  std::optional<std::int64_t> alone_secs{};  // how long the user has been alone in the call
  std::string channel_id{};                  // "voice:" and the room id
  std::string dm{};                          // a direct call's partner
  std::string group{};                       // a group call's room
  VoiceLink link{};
  std::optional<double> loss{};
  std::vector<VoiceMemberView> members{};
  std::optional<VoiceDevice> mic{};
  bool monitoring = false;
  std::optional<records::VoiceConnState> net{};
  records::NoiseMode noise = records::NoiseMode::standard;
  std::optional<VoiceDevice> output{};
  std::uint32_t ping = 0;
  bool self_camera = false;
  bool self_deafened = false;
  bool self_muted = false;
  std::string server_id{};  // the server listing the room, "other", or "dm" for a direct or group call
  bool server_muted = false;
  bool speaking_muted = false;  // speaking while muted
  records::VoiceDiagnostics stats{};
  std::vector<StreamView> streams{};

  static constexpr std::string_view record_name = "VoiceView";
  static constexpr auto fields() {
    using V = VoiceView;
    return std::tuple{required("aloneLeaveMin", &V::alone_leave_min),
                      optional("aloneSecs", &V::alone_secs),
                      required("channelId", &V::channel_id),
                      omit_when_default(defaulted("dm", &V::dm)),
                      omit_when_default(defaulted("group", &V::group)),
                      required("link", &V::link),
                      optional("loss", &V::loss),
                      required("members", &V::members),
                      optional("mic", &V::mic),
                      required("monitoring", &V::monitoring),
                      omit_when_default(optional("net", &V::net)),
                      required("noise", &V::noise),
                      optional("output", &V::output),
                      required("ping", &V::ping),
                      required("selfCamera", &V::self_camera),
                      required("selfDeafened", &V::self_deafened),
                      required("selfMuted", &V::self_muted),
                      required("serverId", &V::server_id),
                      omit_when_default(defaulted("serverMuted", &V::server_muted)),
                      required("speakingMuted", &V::speaking_muted),
                      required("stats", &V::stats),
                      required("streams", &V::streams)};
  }
};

}  // namespace brelk::snapshot::page
