/*
 * Ties the commands of voice rooms, screen shares and audio devices to their constants, arguments
 * and answer types. Shares are named by a text `sid`: ScreenStartArgs answers with a new one, and
 * the commands that stop a share or change its sound, quality or volume take it. Several audio
 * commands answer with the same AudioStatusAnswer, so a caller can treat their replies alike.
 * Mode::task keeps slow work off the window thread, and the sync rows have no such cover.
 * VoiceCommandList gathers the records.
 */
#pragma once

// The commands of voice rooms, screen shares in them, and the audio devices.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "app/commands/answers/voice_answers.h"
#include "app/commands/command_record.h"
#include "base/records/audio_status.h"
#include "base/records/settings_args.h"

namespace brelk::commands {

// The answer is the `sid` that ScreenStopArgs, ShareAudioArgs and ShareQualityArgs take, so a
// caller has to keep it to steer this one share later.
struct ScreenStartArgs {
  static constexpr CommandRow row{"brelk_screen_start", 12, Mode::task, kApp | kState};
  using answer = std::string;   // the new share's stream id
  std::uint64_t source_id = 0;  // a monitor, or a window when `window`
  // Has to match the kind of `source_id`: the same number can stand for a monitor or for a window,
  // and this flag decides which is meant.
  bool window = false;
  std::uint32_t fps = 0;
  std::string title;
  // Optional here but a plain number in ShareQualityArgs, so a share can start without a height
  // limit being named, while a later change of quality always carries a value.
  std::optional<std::uint32_t> max_height;
  std::optional<bool> text;
  std::optional<bool> audio;
  static constexpr auto fields() {
    return std::tuple{field("sourceId", &ScreenStartArgs::source_id),
                      field("window", &ScreenStartArgs::window),
                      field("fps", &ScreenStartArgs::fps),
                      field("title", &ScreenStartArgs::title),
                      field("maxHeight", &ScreenStartArgs::max_height),
                      field("text", &ScreenStartArgs::text),
                      field("audio", &ScreenStartArgs::audio)};
  }
};

struct ScreenStopArgs {
  static constexpr CommandRow row{"brelk_screen_stop", 12, Mode::task, kApp | kState};
  using answer = void;
  // Leaving it out widens the request: a caller that has lost the id of one share and sends none
  // stops its other shares too.
  std::optional<std::string> sid;  // none: every own share
  static constexpr auto fields() { return std::tuple{field("sid", &ScreenStopArgs::sid)}; }
};

// Sets the sound of a running share to the given state; it does not flip it, so a repeated request
// asks for the same state.
struct ShareAudioArgs {
  static constexpr CommandRow row{"brelk_share_audio", 12, Mode::task, kApp | kState};
  using answer = void;
  std::string sid;
  bool on = false;
  static constexpr auto fields() {
    return std::tuple{field("sid", &ShareAudioArgs::sid), field("on", &ShareAudioArgs::on)};
  }
};

// Height and frame rate travel together as plain numbers. To change one of them, a caller has to
// send the current value of the other as well, because the record cannot say "leave as it is".
struct ShareQualityArgs {
  static constexpr CommandRow row{"brelk_share_quality", 12, Mode::task, kApp | kState};
  using answer = void;
  std::string sid;
  std::uint32_t max_height = 0;
  std::uint32_t fps = 0;
  static constexpr auto fields() {
    return std::tuple{field("sid", &ShareQualityArgs::sid), field("maxHeight", &ShareQualityArgs::max_height),
                      field("fps", &ShareQualityArgs::fps)};
  }
};

struct StreamVolumeArgs {
  static constexpr CommandRow row{"brelk_stream_volume", 12, Mode::task, kApp | kState};
  using answer = void;
  std::string sid;
  // Starts at full volume, so 50 is half. The type is unsigned but has no upper bound of its own
  // below 4294967295, so a limit has to be applied where the value is used.
  std::uint32_t volume = 100;  // percent
  // Kept apart from `volume`, so a stream can be muted without losing its level: 70 with `muted`
  // true still carries the 70.
  bool muted = false;
  static constexpr auto fields() {
    return std::tuple{field("sid", &StreamVolumeArgs::sid), field("volume", &StreamVolumeArgs::volume),
                      field("muted", &StreamVolumeArgs::muted)};
  }
};

struct VoiceDeafenArgs {
  static constexpr CommandRow row{"brelk_voice_deafen", 12, Mode::task, kApp | kState};
  using answer = void;
  // The wanted state, sent in full, so the page and the command cannot drift apart by a lost or
  // doubled request as they could with a toggle.
  bool deaf = false;
  static constexpr auto fields() { return std::tuple{field("deaf", &VoiceDeafenArgs::deaf)}; }
};

struct VoiceJoinArgs {
  static constexpr CommandRow row{"brelk_voice_join", 12, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  // Both device choices are optional, so a join can name a microphone, a speaker, both or neither.
  std::optional<std::string> mic;
  std::optional<std::string> speaker;
  // Optional, so a join that says nothing about muting can be told from one that asks to start
  // unmuted.
  std::optional<bool> start_muted;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &VoiceJoinArgs::room_id), field("mic", &VoiceJoinArgs::mic),
                      field("speaker", &VoiceJoinArgs::speaker),
                      field("startMuted", &VoiceJoinArgs::start_muted)};
  }
};

// Takes no room id, although VoiceJoinArgs does, so the request cannot name the room to leave.
struct VoiceLeaveArgs {
  static constexpr CommandRow row{"brelk_voice_leave", 12, Mode::task, kApp | kState};
  using answer = void;
};

struct VoiceLimitArgs {
  static constexpr CommandRow row{"brelk_voice_limit", 12, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  // Plain and unsigned: a request always carries some number, and a negative one cannot be held.
  std::uint32_t limit = 0;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &VoiceLimitArgs::room_id), field("limit", &VoiceLimitArgs::limit)};
  }
};

struct VoiceModArgs {
  static constexpr CommandRow row{"brelk_voice_mod", 12, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  std::string user_id;
  // Kept as text and not as an enum, so an unknown word gets through the reading of the arguments
  // and is turned down only when the command looks at it.
  std::string action;  // mute, unmute, disconnect, move; any other text is refused by the command
  // Optional because one record serves all four actions, and muting or disconnecting a user has no
  // destination to name.
  std::optional<std::string> to;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &VoiceModArgs::room_id), field("userId", &VoiceModArgs::user_id),
                      field("action", &VoiceModArgs::action), field("to", &VoiceModArgs::to)};
  }
};

// Takes no room and no user, unlike the `mute` action of VoiceModArgs, which names both.
struct VoiceMuteArgs {
  static constexpr CommandRow row{"brelk_voice_mute", 12, Mode::task, kApp | kState};
  using answer = void;
  bool muted = false;
  static constexpr auto fields() { return std::tuple{field("muted", &VoiceMuteArgs::muted)}; }
};

struct VoiceStatusArgs {
  static constexpr CommandRow row{"brelk_voice_status", 12, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  // Not optional, so an empty text is the only way for this record to carry no status.
  std::string status;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &VoiceStatusArgs::room_id), field("status", &VoiceStatusArgs::status)};
  }
};

struct AudioDevicesArgs {
  static constexpr CommandRow row{"brelk_audio_devices", 13, Mode::task, kNone};
  using answer = records::AudioDeviceList;
};

struct AudioSettingsArgs {
  static constexpr CommandRow row{"brelk_audio_settings", 13, Mode::task, kNone};
  using answer = records::AudioStatusAnswer;
  // The settings sit under one key `settings` as a nested value, not as separate top-level
  // arguments, so a new setting is added to records::AudioSettings and not here.
  records::AudioSettings settings;
  static constexpr auto fields() { return std::tuple{field("settings", &AudioSettingsArgs::settings)}; }
};

// Answers with the same type as AudioSettingsArgs but takes no arguments, so the state can be read
// without sending settings.
struct AudioStatusArgs {
  static constexpr CommandRow row{"brelk_audio_status", 13, Mode::sync, kNone};
  using answer = records::AudioStatusAnswer;
};

struct DevicesArgs {
  static constexpr CommandRow row{"brelk_devices", 13, Mode::task, kNone};
  using answer = CaptureDevices;
};

// `on` is plain while `live` and `seq` may be missing, so a bare request to turn the monitor on or
// off is complete.
struct MicMonitorArgs {
  static constexpr CommandRow row{"brelk_mic_monitor", 13, Mode::task, kApp};
  using answer = records::AudioStatusAnswer;
  bool on = false;
  std::optional<bool> live;
  std::optional<std::uint64_t> seq;
  static constexpr auto fields() {
    return std::tuple{field("on", &MicMonitorArgs::on), field("live", &MicMonitorArgs::live),
                      field("seq", &MicMonitorArgs::seq)};
  }
};

struct MicRecordArgs {
  static constexpr CommandRow row{"brelk_mic_record", 13, Mode::task, kApp};
  using answer = void;
  // A length in seconds and not an end time, so a minute is sent as 60. MicRecordStopArgs is the
  // separate command for stopping and needs no value.
  std::uint32_t secs = 0;
  static constexpr auto fields() { return std::tuple{field("secs", &MicRecordArgs::secs)}; }
};

struct MicRecordStopArgs {
  static constexpr CommandRow row{"brelk_mic_record_stop", 13, Mode::sync, kNone};
  using answer = void;
};

struct MicTestArgs {
  static constexpr CommandRow row{"brelk_mic_test", 13, Mode::task, kApp};
  using answer = records::AudioStatusAnswer;
  bool on = false;
  // Same type and key as in MicMonitorArgs, and optional in both, so a caller that sends no number
  // is still served.
  std::optional<std::uint64_t> seq;
  static constexpr auto fields() {
    return std::tuple{field("on", &MicTestArgs::on), field("seq", &MicTestArgs::seq)};
  }
};

struct PlayPcmArgs {
  // The samples come as a raw body, so there is no fields() here. The row is sync, unlike the raw
  // commands of the server list, which are tasks.
  static constexpr CommandRow row{"brelk_play_pcm", 13, Mode::sync, kNone, Body::raw, AnswerKind::json};
  using answer = void;
  RawRequest raw;
};

struct StreamDuckingArgs {
  static constexpr CommandRow row{"brelk_stream_ducking", 13, Mode::task, kState};
  using answer = void;
  // Starts as true, unlike the other plain flags in these voice records, which start as false.
  bool on = true;
  std::uint32_t strength = 50;  // percent
  static constexpr auto fields() {
    return std::tuple{field("on", &StreamDuckingArgs::on), field("strength", &StreamDuckingArgs::strength)};
  }
};

struct TestSoundArgs {
  static constexpr CommandRow row{"brelk_test_sound", 13, Mode::task, kNone};
  using answer = void;
};

struct UserVolumeArgs {
  static constexpr CommandRow row{"brelk_user_volume", 13, Mode::task, kApp | kState};
  using answer = void;
  std::string user_id;
  // The same start value as in StreamVolumeArgs, with `muted` again held apart, but the target is
  // a user and not a stream.
  std::uint32_t volume = 100;
  bool muted = false;
  static constexpr auto fields() {
    return std::tuple{field("userId", &UserVolumeArgs::user_id), field("volume", &UserVolumeArgs::volume),
                      field("muted", &UserVolumeArgs::muted)};
  }
};

// Takes nothing and so cannot say which recording or playback it means.
struct VoiceTestCancelArgs {
  static constexpr CommandRow row{"brelk_voice_test_cancel", 13, Mode::sync, kNone};
  using answer = void;
};

struct VoiceTestPlayArgs {
  static constexpr CommandRow row{"brelk_voice_test_play", 13, Mode::task, kNone};
  using answer = void;
  // Plain text with no list of valid words in this record, so the type does not stop an unknown
  // kind.
  std::string kind;
  static constexpr auto fields() { return std::tuple{field("kind", &VoiceTestPlayArgs::kind)}; }
};

struct VoiceTestRecordArgs {
  static constexpr CommandRow row{"brelk_voice_test_record", 13, Mode::task, kApp};
  using answer = void;
  // Seconds, as in MicRecordArgs; the two recordings have separate commands even though their
  // arguments look the same.
  std::uint32_t secs = 0;
  static constexpr auto fields() { return std::tuple{field("secs", &VoiceTestRecordArgs::secs)}; }
};

struct VoiceTestSaveArgs {
  // A task: the files are written on a blocking worker, never on the window thread.
  static constexpr CommandRow row{"brelk_voice_test_save", 13, Mode::task, kNone};
  using answer = std::string;  // the folder the files went to
};

using VoiceCommandList =
    CommandList<ScreenStartArgs, ScreenStopArgs, ShareAudioArgs, ShareQualityArgs, StreamVolumeArgs,
                VoiceDeafenArgs, VoiceJoinArgs, VoiceLeaveArgs, VoiceLimitArgs, VoiceModArgs, VoiceMuteArgs,
                VoiceStatusArgs, AudioDevicesArgs, AudioSettingsArgs, AudioStatusArgs, DevicesArgs,
                MicMonitorArgs, MicRecordArgs, MicRecordStopArgs, MicTestArgs, PlayPcmArgs, StreamDuckingArgs,
                TestSoundArgs, UserVolumeArgs, VoiceTestCancelArgs, VoiceTestPlayArgs, VoiceTestRecordArgs,
                VoiceTestSaveArgs>;

}  // namespace brelk::commands
