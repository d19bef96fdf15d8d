#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/commands/args/video_args.h"
#include "app/commands/args/voice_args.h"
#include "app/commands/dispatcher.h"
#include "app/commands/frame_mailbox.h"
#include "app/screen/stream_watch_list.h"
#include "app/shell/window_streams.h"
#include "base/runtime/blocking.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/screen/encoder_priority.h"
#include "core/screen/share_sound.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"
#include "core/voice/stream_stats.h"
#include "core/voice/voice_session.h"
#include "platform/capture/capture_platform.h"

namespace brelk::app {

struct ShareCommandDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  state::ShellOutlet& shell;
  capture::CapturePlatform& capture;
  screen::ShareSoundSource& sound;
  rt::BlockingPool& blocking;
  rt::Clock& clock;
  screen::ThreadPriorities& threads;
  rt::Executor executor;
  commands::FrameMailboxes& mailboxes;
  // A UI tone of the audio engine (4 share started, 5 share stopped).
  std::function<void(std::uint8_t)> tone;
  // One "brelk: ..." line on standard error.
  std::function<void(std::string_view)> diagnostic_line;
  // Whether the window with that label is still open.
  std::function<rt::Task<bool>(const commands::CallContext&, std::string)> window_open;
};

// The user's own screen shares and the watching of the call's video streams: `brelk_screen_start`,
// `brelk_screen_stop`, `brelk_share_audio`, `brelk_share_quality`, `brelk_stream_volume`,
// `brelk_stream_ducking`, `brelk_stream_stats`, `brelk_watch`,
// `brelk_set_watch`, `brelk_unwatch`. No command holds the state lock and a share's lock together.
class ShareCommands final : public WindowStreams {
 public:
  explicit ShareCommands(ShareCommandDeps deps) : deps_(std::move(deps)) {}
  ~ShareCommands() { tasks_.abort_all(); }

  Result<void> bind(commands::CommandTable& table);

  // Stops the stream views a destroyed window watched; answers how many.
  std::size_t stop_window_streams(const std::string& label) override;
  // Starts a share in the current call as `brelk_screen_start` does; answers its stream id.
  rt::Task<Result<std::string>> start_share(screen::ShareOptions options);

 private:
  rt::Task<Result<void>> screen_stop(std::optional<std::string> sid);
  rt::Task<Result<void>> share_quality(commands::ShareQualityArgs args);
  rt::Task<Result<void>> share_audio(commands::ShareAudioArgs args);
  rt::Task<Result<commands::FrameFeed>> watch(commands::CallContext context, commands::WatchArgs args);
  rt::Task<Result<records::ShareStats>> stream_stats(std::string sid);
  // A share whose capture ended by itself leaves the call.
  rt::Task<void> end_share(std::weak_ptr<voice::VoiceSession> session, std::string sid);
  // The tray's share count from the call's list, unless the call is no longer the state's.
  rt::Task<void> count_shares(const std::shared_ptr<voice::VoiceSession>& session);

  ShareCommandDeps deps_;
  StreamWatchList<voice::VoiceSession> watches_;
  voice::StreamStatsSamples samples_;
  rt::TaskSet tasks_;
};

}  // namespace brelk::app
