/*
 * Answers the page's camera commands by joining the voice session's camera slot, the camera
 * devices and the mailboxes that carry preview pictures. A preview either taps the camera already
 * on in the call or opens a device of its own, and stop_preview ends it according to which of the
 * two it holds. Turning the call camera on first ends the previews that hold devices, then starts
 * a watcher that takes the camera down if its capture dies. Opening, closing and listing devices
 * for previews goes to the blocking pool, and a change of the call camera ends with a publish.
 */
#include "app/camera/camera_commands.h"

#include "app/commands/args/video_args.h"
#include "app/commands/mailbox_sink.h"
#include "base/error/codes.h"
#include "base/records/notice.h"
#include "base/runtime/channel.h"
#include "core/camera/call_camera.h"
#include "core/voice/voice_session.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

using commands::CallContext;

namespace {

constexpr std::uint32_t kPreviewRate = 24;
constexpr std::uint8_t kWatchQuality = 94;
constexpr std::uint32_t kWatchWidthLimit = 1280;
// A dead capture is noticed at the next check, so up to about half a second after it ended.
constexpr auto kLostCameraCheck = std::chrono::milliseconds(500);

// The state lock goes when this coroutine ends, so callers work on without it and rely on the
// shared pointer to keep the session alive. The result is null when there is no voice or it is not
// a VoiceSession.
rt::Task<std::shared_ptr<voice::VoiceSession>> voice_session(state::Brelk brelk) {
  auto state = co_await brelk->lock();
  co_return std::dynamic_pointer_cast<voice::VoiceSession>(state->voice);
}

// A device named by the page; the empty text, like none, means the default.
std::optional<std::string> named_device(std::optional<std::string> device) {
  return device && !device->empty() ? std::move(device) : std::nullopt;
}

// The pictures of one preview into its mailbox; the mailbox closes when the last holder lets go.
camera::JpegConsumer into_mailbox(std::shared_ptr<commands::MailboxSink> sink) {
  return [sink = std::move(sink)](std::vector<std::uint8_t> jpeg, std::uint32_t width, std::uint32_t height) {
    (*sink)(std::move(jpeg), width, height);
  };
}

}  // namespace

std::uint32_t preview_width(std::optional<double> max_width) {
  if (!max_width) {
    return 640;
  }
  // Clamping comes before the cast because converting a negative double to an unsigned type is
  // undefined: -3 becomes 160 first. The fraction is cut, not rounded, so 319.9 gives 319.
  return static_cast<std::uint32_t>(std::clamp(*max_width, 160.0, 1920.0));
}

rt::Task<bool> shell_window_open(const CallContext& context, std::string label) {
  shell::AppHandle* app = context.app;
  if (app == nullptr) {
    co_return true;
  }
  auto [sender, receiver] = rt::oneshot<bool>();
  // The closure owns a copy of the label and holds the sender through a shared pointer, which
  // keeps that part copyable. The coroutine waits on the receiver without blocking its thread.
  app->post([app, label, answer = std::make_shared<rt::OneshotSender<bool>>(std::move(sender))] {
    answer->send(app->has_window(label));
  });
  auto open = co_await receiver.receive();
  // An empty answer counts as a closed window.
  co_return open&&* open;
}

rt::Task<void> CameraCommands::stop_preview(CameraPreview preview) {
  if (auto* handle = std::get_if<camera::CameraHandle>(&preview.source)) {
    // The handle moves out of the preview into the closure, so the pool thread owns what it
    // closes. The closure is a named local that lives in the coroutine until the wait is over; its
    // result is not used.
    auto close = [&cameras = deps_.cameras, handle = std::move(*handle)]() mutable {
      cameras.close(handle);
      return true;
    };
    (void)co_await rt::run_blocking(deps_.blocking, close);
    co_return;
  }
  // A tap of a camera since replaced went with that camera.
  const auto& tap = std::get<CallCameraTap>(preview.source);
  if (auto taps = tap.taps.lock()) {
    taps->remove(tap.id);
  }
}

// The label is taken by value because the coroutine may resume after the caller's string is gone.
rt::Task<void> CameraCommands::stop_window_previews(std::string label) {
  for (auto& preview : deps_.previews.take_window(label)) {
    co_await stop_preview(std::move(preview));
  }
}

rt::Task<Result<commands::CameraStarted>> CameraCommands::camera_on(std::optional<std::string> device) {
  auto session = co_await voice_session(deps_.brelk);
  if (!session) {
    co_return fail("not in voice");
  }
  // A preview may hold the very device the call is about to open, so previews with a device of
  // their own end first. Those that tap the call's camera stay listed and can still be stopped by
  // id.
  for (auto& preview : deps_.previews.take_own_cameras()) {
    co_await stop_preview(std::move(preview));
  }
  // Named, not temporaries inside the co_await (g++ 12 destroys those twice).
  auto call = session->camera_call();
  camera::CameraDeps camera_deps{
      .cameras = deps_.cameras, .blocking = deps_.blocking, .time = deps_.camera_time};
  camera::CameraRequest request{.device = std::move(device), .height = 720, .fps = 30};
  auto started = co_await camera::start_call_camera(std::move(call), camera_deps, std::move(request));
  if (!started) {
    // A camera taken down for the new one is off now: the page hears so.
    co_await deps_.publisher.publish();
    co_return fail(std::move(started.error()));
  }
  // Swapping one camera for another is silent; the tone marks only a change from off to on in a
  // session with local audio.
  if (!started->replaced && session->local_audio()) {
    deps_.tone(9);
  }
  const auto& current = started->camera;
  // The watcher gets the slot and this camera's sid. It holds the slot weakly, so it does not keep
  // an ended call's slot alive, and the sid keeps it from acting on a later camera.
  watchers_.spawn(deps_.executor, watch_for_lost_camera(session->camera_slot(), current.sid), "camera watch");
  co_await deps_.publisher.publish();
  // The size is read from the running capture, not from the request: a 640x480 webcam answers 640
  // and 480 although 720 lines were asked for.
  co_return commands::CameraStarted{.name = current.name,
                                    .device = current.device,
                                    .width = current.stats->width.load(),
                                    .height = current.stats->height.load()};
}

rt::Task<Result<void>> CameraCommands::camera_off() {
  auto session = co_await voice_session(deps_.brelk);
  if (!session) {
    co_return fail("not in voice");
  }
  auto call = session->camera_call();
  // A camera that is already off still gives success, without a tone.
  if (co_await camera::turn_call_camera_off(std::move(call)) && session->local_audio()) {
    deps_.tone(10);
  }
  co_await deps_.publisher.publish();
  co_return Result<void>();
}

// Turns off a call camera whose capture ended by itself (unplugged, taken by another program) and tells
// the user; ends when that camera is no longer the call's.
rt::Task<void> CameraCommands::watch_for_lost_camera(std::weak_ptr<camera::CallCameraSlot> slot,
                                                     std::string sid) {
  for (;;) {
    co_await deps_.clock.sleep_for(kLostCameraCheck);
    // The slot is locked afresh after each sleep and released before the next, so an ended call
    // also ends the watch.
    auto held = slot.lock();
    auto current = held ? held->current() : std::nullopt;
    if (!current || current->sid != sid) {
      co_return;
    }
    if (current->alive->load()) {
      continue;
    }
    auto session = co_await voice_session(deps_.brelk);
    // While the session was being fetched the user may have moved to another call; a different
    // slot means this watch belongs to the old one.
    if (!session || session->camera_slot() != held) {
      co_return;
    }
    // Another change may have come first; only this camera is taken down.
    auto now = held->current();
    if (!now || now->sid != sid) {
      co_return;
    }
    auto call = session->camera_call();
    (void)co_await camera::turn_call_camera_off(std::move(call));
    if (session->local_audio()) {
      deps_.tone(10);
    }
    // The name comes from the copy read before the camera was taken down.
    records::emit_notice<records::NoticeCode::camera_lost>(deps_.shell, {.name = current->name});
    co_await deps_.publisher.publish();
    co_return;
  }
}

rt::Task<Result<commands::FrameFeed>> CameraCommands::preview(CallContext context,
                                                              std::optional<std::string> device,
                                                              std::uint32_t max_width) {
  auto sink = std::make_shared<commands::MailboxSink>(commands::open_frame_slot(deps_.mailboxes));
  const std::uint64_t mailbox = sink->id();
  // The id is drawn before the device is opened, so a preview that fails still uses one up: after
  // 1 and a refusal, the next is 3.
  const std::uint64_t id = deps_.previews.next_id();

  auto session = co_await voice_session(deps_.brelk);
  auto current = session ? session->camera_slot()->current() : std::nullopt;
  if (current) {
    // No device named means whatever the call uses. A named one must equal the call camera's id or
    // its name, otherwise the preview is refused instead of opening a second camera.
    if (device && *device != current->device && *device != current->name) {
      co_return fail(codes::camera_in_call.make());
    }
    // A tap stops at 1280 even where preview_width allows 1920, while 640 stays 640.
    const std::uint32_t width = max_width >= kWatchWidthLimit ? kWatchWidthLimit : max_width;
    auto tap = std::make_unique<camera::PreviewFrameSink>(kPreviewRate, width, into_mailbox(std::move(sink)),
                                                          deps_.camera_time, kWatchQuality);
    const std::uint64_t tap_id = current->taps->add(std::move(tap));
    // The entry holds the taps weakly, so a preview left open does not keep them alive after their
    // camera has been replaced.
    deps_.previews.insert(id, {context.window, CallCameraTap{current->taps, tap_id}});
  } else {
    auto frames = std::make_shared<camera::PreviewFrameSink>(
        kPreviewRate, max_width, into_mailbox(std::move(sink)), deps_.camera_time);
    auto open = [&cameras = deps_.cameras, device = std::move(device), frames = std::move(frames)]() mutable {
      return cameras.start(
          camera::CameraRequest{.device = std::move(device), .height = 720, .fps = 30},
          [frames = std::move(frames)](const capture::I420Buffer& picture) { frames->deliver(picture); });
    };
    auto handle = co_await rt::run_blocking(deps_.blocking, open);
    if (!handle) {
      co_return fail(std::move(handle.error()));
    }
    deps_.previews.insert(id, {context.window, std::move(*handle)});
  }
  // The window may have closed while the camera started: its previews go, this one included.
  if (!co_await deps_.window_open(context, context.window)) {
    // The entry is inserted before the window is asked about. A window closing earlier is caught
    // here, and one closing later finds the entry through its own cleanup; asking first would
    // leave a gap between the two.
    co_await stop_window_previews(context.window);
  }
  co_return commands::FrameFeed{.id = id, .mailbox = mailbox};
}

// The handlers capture this object, so it must outlive their use by the table.
Result<void> CameraCommands::bind(commands::CommandTable& table) {
  return commands::all_bound({
      table.bind<commands::CamerasArgs>(
          [this](CallContext, commands::CamerasArgs) -> rt::Task<Result<std::vector<camera::CameraEntry>>> {
            auto list = [&cameras = deps_.cameras] { return cameras.list(); };
            co_return co_await rt::run_blocking(deps_.blocking, list);
          }),
      table.bind<commands::CameraOnArgs>(
          [this](CallContext, commands::CameraOnArgs args) -> rt::Task<Result<commands::CameraStarted>> {
            auto device = named_device(std::move(args.device));  // named: see camera_on
            co_return co_await camera_on(std::move(device));
          }),
      table.bind<commands::CameraOffArgs>([this](CallContext, commands::CameraOffArgs)
                                              -> rt::Task<Result<void>> { co_return co_await camera_off(); }),
      table.bind<commands::CameraPreviewArgs>([this](CallContext context, commands::CameraPreviewArgs args)
                                                  -> rt::Task<Result<commands::FrameFeed>> {
        auto device = named_device(std::move(args.device));  // named: see camera_on
        co_return co_await preview(std::move(context), std::move(device), preview_width(args.max_width));
      }),
      table.bind<commands::CameraPreviewStopArgs>(
          [this](CallContext, commands::CameraPreviewStopArgs args) -> rt::Task<Result<void>> {
            // An unknown or already stopped id is answered with success, so the page may stop a
            // preview twice.
            if (auto preview = deps_.previews.take(args.id)) {
              co_await stop_preview(std::move(*preview));
            }
            co_return Result<void>();
          }),
  });
}

}  // namespace brelk::app
