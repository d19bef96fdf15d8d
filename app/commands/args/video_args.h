/*
 * Ties the camera, stream and screen-source commands to their constants, arguments and answer
 * types. WatchArgs and CameraPreviewArgs both answer with a FrameFeed, while the commands that
 * fetch a frame, close it, change a watch or end one take a number `id`. Frames come back as
 * bytes, the other answers as typed values or nothing. VideoCommandList gathers the records.
 */
#pragma once

// The commands of cameras, watched streams and their frames, screen sources.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/commands/answers/video_answers.h"
#include "app/commands/command_record.h"
#include "base/records/screen_share.h"
#include "core/camera/camera_list.h"

namespace brelk::commands {

struct CameraOffArgs {
  static constexpr CommandRow row{"brelk_camera_off", 16, Mode::task, kApp | kState};
  using answer = void;
};

// Answers with a CameraStarted, while CameraOffArgs takes no arguments and so cannot say which
// camera to turn off.
struct CameraOnArgs {
  static constexpr CommandRow row{"brelk_camera_on", 16, Mode::task, kApp | kState};
  using answer = CameraStarted;
  std::optional<std::string> device;  // none or empty: the default camera
  static constexpr auto fields() { return std::tuple{field("device", &CameraOnArgs::device)}; }
};

struct CameraPreviewArgs {
  static constexpr CommandRow row{"brelk_camera_preview", 16, Mode::task, kState};
  using answer = FrameFeed;
  // A double, so a fractional width is accepted. With the bounds given here, 100 becomes 160, 2560
  // becomes 1920 and 640 stays; the start value 0 lies below the range and becomes 160.
  double max_width = 0;               // held between 160 and 1920
  std::optional<std::string> device;  // none or empty: the default camera
  static constexpr auto fields() {
    return std::tuple{field("maxWidth", &CameraPreviewArgs::max_width),
                      field("device", &CameraPreviewArgs::device)};
  }
};

// The preview is stopped by a number and not by its device, so the device name sent with
// CameraPreviewArgs is of no use here.
struct CameraPreviewStopArgs {
  static constexpr CommandRow row{"brelk_camera_preview_stop", 16, Mode::task, kState};
  using answer = void;
  std::uint64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &CameraPreviewStopArgs::id)}; }
};

struct CamerasArgs {
  static constexpr CommandRow row{"brelk_cameras", 16, Mode::task, kNone};
  using answer = std::vector<camera::CameraEntry>;
};

struct FrameArgs {
  // The answer kind is bytes, so there is no `answer` alias. Body::json is written out because the
  // answer kind can only be given after it.
  static constexpr CommandRow row{"brelk_frame", 16, Mode::task, kNone, Body::json, AnswerKind::bytes};
  std::uint64_t id;
  std::uint64_t after;
  static constexpr auto fields() {
    return std::tuple{field("id", &FrameArgs::id), field("after", &FrameArgs::after)};
  }
};

// Needs the `id` alone; the `after` value of FrameArgs has no part in closing.
struct FrameCloseArgs {
  static constexpr CommandRow row{"brelk_frame_close", 16, Mode::task, kNone};
  using answer = void;
  std::uint64_t id;
  static constexpr auto fields() { return std::tuple{field("id", &FrameCloseArgs::id)}; }
};

struct PopoutArgs {
  static constexpr CommandRow row{"brelk_popout", 16, Mode::task, kApp};
  using answer = void;
  std::string sid;
  std::string title;
  static constexpr auto fields() {
    return std::tuple{field("sid", &PopoutArgs::sid), field("title", &PopoutArgs::title)};
  }
};

// Carries the same three picture settings as WatchArgs but names its target by a number `id`,
// where WatchArgs takes the text `sid`. All three settings are plain values, so a request has no
// way to mark one of them as unchanged.
struct SetWatchArgs {
  static constexpr CommandRow row{"brelk_set_watch", 16, Mode::task, kState};
  using answer = void;
  std::uint64_t id = 0;
  // Never refused for its content: `medium` gives medium, while an empty text or `hd` gives high.
  // A misspelt `low` therefore asks for more data, not less.
  std::string quality;          // "low", "medium", anything else is high
  std::uint32_t max_width = 0;  // 0: no down-scaling
  std::uint32_t fps = 0;
  static constexpr auto fields() {
    return std::tuple{field("id", &SetWatchArgs::id), field("quality", &SetWatchArgs::quality),
                      field("maxWidth", &SetWatchArgs::max_width), field("fps", &SetWatchArgs::fps)};
  }
};

// Asks by the text `sid`, like WatchArgs, and not by the number that UnwatchArgs takes.
struct StreamStatsArgs {
  static constexpr CommandRow row{"brelk_stream_stats", 16, Mode::task, kState};
  using answer = records::ShareStats;
  std::string sid;
  static constexpr auto fields() { return std::tuple{field("sid", &StreamStatsArgs::sid)}; }
};

struct UnwatchArgs {
  static constexpr CommandRow row{"brelk_unwatch", 16, Mode::task, kState};
  using answer = void;
  std::uint64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &UnwatchArgs::id)}; }
};

// Has kApp besides kState, whereas SetWatchArgs and UnwatchArgs have kState alone.
struct WatchArgs {
  static constexpr CommandRow row{"brelk_watch", 16, Mode::task, kApp | kState};
  using answer = FrameFeed;
  std::string sid;
  std::string quality;          // "low", "medium", anything else is high
  std::uint32_t max_width = 0;  // 0: no down-scaling
  std::uint32_t fps = 0;
  static constexpr auto fields() {
    return std::tuple{field("sid", &WatchArgs::sid), field("quality", &WatchArgs::quality),
                      field("maxWidth", &WatchArgs::max_width), field("fps", &WatchArgs::fps)};
  }
};

// Takes nothing and is sync, unlike the two screen-source commands below, which are tasks.
struct AppAudioSupportArgs {
  static constexpr CommandRow row{"brelk_app_audio_support", 17, Mode::sync, kNone};
  using answer = records::AppAudioAvailability;
};

struct ScreenSourcesArgs {
  static constexpr CommandRow row{"brelk_screen_sources", 17, Mode::task, kState};
  using answer = std::vector<records::PickerSource>;
  bool window = false;
  // Optional, so leaving the choice of thumbnails open differs from sending false. ScreenThumbArgs
  // can ask for the picture of a single source.
  std::optional<bool> thumbs;
  static constexpr auto fields() {
    return std::tuple{field("window", &ScreenSourcesArgs::window),
                      field("thumbs", &ScreenSourcesArgs::thumbs)};
  }
};

struct ScreenThumbArgs {
  static constexpr CommandRow row{"brelk_screen_thumb", 17, Mode::task, kNone};
  using answer = std::optional<std::string>;  // none when the source has no picture or is not listed
  // Goes together with `id`: the flag says whether the number means a window or a monitor, so the
  // number alone does not identify a source.
  bool window = false;
  std::uint64_t id = 0;
  static constexpr auto fields() {
    return std::tuple{field("window", &ScreenThumbArgs::window), field("id", &ScreenThumbArgs::id)};
  }
};

using VideoCommandList =
    CommandList<CameraOffArgs, CameraOnArgs, CameraPreviewArgs, CameraPreviewStopArgs, CamerasArgs, FrameArgs,
                FrameCloseArgs, PopoutArgs, SetWatchArgs, StreamStatsArgs, UnwatchArgs, WatchArgs,
                AppAudioSupportArgs, ScreenSourcesArgs, ScreenThumbArgs>;

}  // namespace brelk::commands
