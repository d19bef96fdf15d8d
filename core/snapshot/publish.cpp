/*
 * Builds the record and passes its text to the sink when there is something new to show. `publish`
 * does so directly; `request` only queues a tick, which the pump turns into a `publish` after a
 * short wait. Builds run one after another under the lock on `covered_calls_`, and `unchanged_`
 * carries what was last shown from one to the next.
 */
#include "core/snapshot/publish.h"

#include "base/log/log.h"
#include "base/runtime/task.h"
#include "core/snapshot/account_source.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {

namespace {
constexpr std::string_view kLogTarget = "brelk_core::snapshot";
}  // namespace

SnapshotPublisher::SnapshotPublisher(state::Brelk brelk, UpdateSink& sink, AudioView& audio,
                                     const people::PeopleShared& people, SaveOutbox save_outbox,
                                     rt::Executor executor, rt::Clock& clock)
    : brelk_(std::move(brelk)),
      sink_(sink),
      audio_(audio),
      people_(people),
      save_outbox_(std::move(save_outbox)),
      executor_(std::move(executor)),
      clock_(clock) {}

// Every build gets the same kept objects, so what one build learned serves the next.
// `request_update` holds the tick itself rather than the publisher, since a picture fetch may
// finish long after its build.
BuildOptions SnapshotPublisher::build_options() const {
  BuildOptions options;
  options.clock = &clock_;
  options.audio = [&audio = audio_] { return audio.audio_facts(); };
  options.people = [&people = people_] { return PeopleFacts{people.copy(), people.presence()->snapshot()}; };
  options.fetch_executor = executor_;
  options.request_update = [tick = tick_] { tick->request(); };
  options.pictures = pictures_;
  options.reads = reads_;
  options.messages = messages_;
  options.servers = servers_;
  options.texts = texts_;
  options.calls = calls_;
  options.users = users_;
  options.dms = dms_;
  return options;
}

rt::Task<void> SnapshotPublisher::publish() {
  // The number is taken before waiting for the lock, and `covered` is set before the build starts.
  // If calls 2 to 5 arrive during build 1, call 2 then covers up to 5 and builds, and 3 to 5
  // return at once. Reading the count after the build would swallow calls whose changes it missed.
  const std::uint64_t call = ++publish_calls_;
  auto covered = co_await covered_calls_.lock();
  if (*covered >= call) {
    co_return;  // a build that started after this call has emitted
  }
  *covered = publish_calls_.load();
  BuildOptions options = build_options();  // named: see build_snapshot
  LOG_DEBUG("publish: building");
  auto record = co_await build_snapshot(brelk_, std::move(options));
  if (!record) {
    LOG_DEBUG("publish: nothing to show");
    unchanged_.forget();
  } else if (auto text = unchanged_.text_to_push(*record)) {
    LOG_DEBUG("publish: pushing {} bytes", text->size());
    sink_.emit_update(std::move(text));
  } else {
    LOG_DEBUG("publish: unchanged");
  }
  // Reached after a failed or unchanged build too; only a call covered by another's build skips
  // it.
  auto state = co_await brelk_->lock();
  save_outbox_(*state);
}

Result<std::string> SnapshotPublisher::answer(Result<Snapshot> built) {
  if (!built) {
    unchanged_.forget();
    return fail(std::move(built.error()));
  }
  return unchanged_.text_to_answer(*built);
}

void SnapshotPublisher::request() {
  tick_->request();
}

void SnapshotPublisher::start_pump() {
  auto [sender, receiver] = rt::unbounded<UpdateTickMessage>();
  // On a second call the new queue is dropped and the first pump stays the only one.
  if (!tick_->set(std::move(sender))) {
    return;
  }
  rt::spawn(executor_,
            run_update_pump(
                std::move(receiver), clock_, [this] { return sink_.has_main_window(); },
                [this] { return publish(); }),
            "update pump");
}

bool UpdateTick::set(TickSender sender) {
  std::lock_guard lock(mutex_);
  if (sender_) {
    return false;
  }
  sender_.emplace(std::move(sender));
  return true;
}

void UpdateTick::request() {
  std::lock_guard lock(mutex_);
  if (sender_) {
    sender_->send(UpdateTickMessage{});
  }
}

rt::Task<void> run_update_pump(TickReceiver ticks, rt::Clock& clock,
                               std::function<rt::Task<bool>()> main_window_exists,
                               std::function<rt::Task<void>()> publish) {
  for (;;) {
    auto tick = co_await ticks.receive();
    if (!tick) {
      co_return;
    }
    co_await clock.sleep_for(kUpdateCoalesce);
    // Draining before the publish, not after, leaves ticks that arrive during it queued for
    // another round. The wait is not extended by later ticks: with ticks at 0, 10 and 90 ms, the
    // publish comes at 150 ms.
    while (ticks.try_receive()) {
    }
    const bool exists = co_await main_window_exists();
    if (exists) {
      co_await publish();
    }
  }
}

}  // namespace brelk::snapshot
