/*
 * Compares, once per interval, the sound that reaches a call with the voices that should be heard.
 * The room's statistics go into one VoiceFlow kept for the whole loop, and each step names the
 * silent members and whether to rejoin. The outcome reaches the rest of the call through the
 * shared silent set and a quality event.
 */
#include "core/voice/voice_flow_watch.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/log/log.h"
#include "core/voice/voice_flow.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {
constexpr std::string_view kLogTarget = "brelk_core::voice";
}  // namespace

rt::Task<void> run_voice_flow_watch(VoiceFlowWatch watch) {
  VoiceFlow flow;
  for (;;) {
    co_await watch.clock.sleep_for(kVoiceFlowInterval);
    const auto report = co_await mediaroom::stats_task(watch.room);
    // Without statistics the round is skipped whole: the flow takes no step and the silent set
    // stays as it was.
    if (!report) {
      continue;
    }
    const auto expected = expected_voices(watch.room->remote_participants(), watch.deafened->load());
    const VoiceFlowStep step = flow.step(expected, *report, watch.active_speakers->get(), watch.clock.now());
    if (step.rejoin) {
      LOG_WARN("voice: no sound has come for {} s from a member who speaks, joining the call's room again",
               kVoiceSilenceLimit.count());
      watch.room->rejoin();
    }
    const auto before = watch.silent_members->get();
    if (step.silent == before) {
      continue;
    }
    if (!step.silent.empty()) {
      LOG_WARN("voice: no sound comes from {}, shown as lost", fmt::join(step.silent, ", "));
    }
    // Only a change between nobody and somebody silent is told: going from one silent member to
    // two updates the set but sends no event.
    if (before.empty() != step.silent.empty()) {
      watch.voice_events->send(
          {.kind = VoiceEvent::Kind::quality, .text = step.silent.empty() ? "good" : "lost"});
    }
    watch.silent_members->set(step.silent);
  }
}

}  // namespace brelk::voice
