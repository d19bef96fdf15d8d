/*
 * Picks whose sound a share carries, starts the capture and returns it with its scope. Sound runs
 * from the device's callback through a ShareAudioSink to `send`, while the end of a capture goes
 * to `on_end`. The sink is ready before the capture starts, but its gate is closed and opens last,
 * after the second target check.
 */
#include "core/screen/share_audio_capture.h"

#include <iostream>

namespace brelk::screen {

Result<ShareAudioCapture> start_share_audio_capture(audio::AudioDevices& devices,
                                                    const AppAudioRequest& request, const ProcessFacts& facts,
                                                    const ShareAudioSwitches& switches,
                                                    ShareAudioSink::Send send,
                                                    std::function<void(const std::string&)> on_end) {
  auto pid = resolve_app_audio_target(request, facts);
  if (!pid) {
    return fail(std::move(pid.error()));
  }
  audio::AppAudioTarget target;
  if (*pid) {
    target = {.mode = audio::AppAudioTarget::Mode::process_tree, .pid = **pid};
  } else {
    // A successful result without a pid means system sound: the program's own tree is left out, so
    // its output stays out of the share.
    target = {.mode = audio::AppAudioTarget::Mode::all_but_process_tree, .pid = facts.own_pid};
  }
  auto gate = std::make_shared<std::atomic<bool>>(false);
  auto sink = std::make_shared<ShareAudioSink>(switches, gate, std::move(send), std::cerr);
  audio::AppAudioCallbacks callbacks;
  // The sink owns a `unique_ptr` and cannot be copied; holding it by shared pointer keeps the
  // callback copyable.
  callbacks.on_block = [sink](std::span<const std::int16_t> block) { (*sink)(block); };
  callbacks.on_end = [on_end = std::move(on_end)](const std::string& why) {
    if (on_end) {
      on_end("звук приложения: " + why);
    }
  };
  auto capture = devices.start_app_capture(target, std::move(callbacks));
  if (!capture) {
    return fail("звук приложения: " + capture.error().chain_text());
  }
  if (*pid) {
    // The process may have changed hands while the capture started.
    if (auto refusal = check_app_audio_target(**pid, facts)) {
      (*capture)->stop();
      return fail(std::move(*refusal));
    }
  }
  gate->store(true);
  return ShareAudioCapture{.capture = std::move(*capture), .scope = *pid ? "app" : "all"};
}

}  // namespace brelk::screen
