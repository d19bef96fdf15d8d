#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/runtime/async_mutex.h"
#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "core/people/people_state.h"
#include "core/snapshot/build.h"
#include "core/snapshot/unchanged_records.h"
#include "core/state/session_hooks.h"

// Publishing the snapshot as `brelk://update`: at once (`push_update`) or coalesced by the update pump.
namespace brelk::snapshot {

inline constexpr std::string_view kUpdateEvent = "brelk://update";

// What publishing needs of the application shell.
class UpdateSink {
 public:
  virtual ~UpdateSink() = default;
  // Emits `brelk://update` with the record (its JSON text, shared with the publisher, which compares the
  // next record with it) to every window; failures are the sink's to drop.
  virtual void emit_update(std::shared_ptr<const std::string> record) = 0;
  // Whether the window labelled "main" exists.
  virtual rt::Task<bool> has_main_window() = 0;
};

struct UpdateTickMessage {};
using TickSender = rt::UnboundedSender<UpdateTickMessage>;
using TickReceiver = rt::UnboundedReceiver<UpdateTickMessage>;

// The narrow entry background work uses to ask for a publish: set once with the queue's sender; a
// request before that, or after the pump ended, is dropped. Never waits; callable from any thread.
class UpdateTick {
 public:
  // False (and the sender is dropped) when already set.
  bool set(TickSender sender);
  void request();

 private:
  std::mutex mutex_;
  std::optional<TickSender> sender_;
};

inline constexpr std::chrono::milliseconds kUpdateCoalesce{150};

// Waits for a tick, sleeps 150 ms on `clock`, drains what came meanwhile and publishes once when the
// main window exists; ends when every sender is gone.
rt::Task<void> run_update_pump(TickReceiver ticks, rt::Clock& clock,
                               std::function<rt::Task<bool>()> main_window_exists,
                               std::function<rt::Task<void>()> publish);

// The audio engine's part of the voice view (device names, errors, speech activity).
class AudioView {
 public:
  virtual ~AudioView() = default;
  virtual AudioFacts audio_facts() = 0;
};

// Writes the outbox file of the signed-in account (state lock held); nothing when nobody is signed in.
using SaveOutbox = std::function<void(state::AppState&)>;

// The one publisher of the program: every path that changes what the page shows ends here, at once
// (`publish`) or coalesced by the update pump (`request`).
class SnapshotPublisher final : public state::Publisher {
 public:
  SnapshotPublisher(state::Brelk brelk, UpdateSink& sink, AudioView& audio,
                    const people::PeopleShared& people, SaveOutbox save_outbox, rt::Executor executor,
                    rt::Clock& clock);

  // Builds the record and emits it, then saves the outbox under the state lock. A failed build ("not logged
  // in"), or one whose account is no longer the signed-in one, emits nothing; nor does a record that
  // repeats the newest the page was given (see UnchangedRecords). One build runs at a time;
  // calls that come meanwhile share the next one, which starts after all of them and so shows what each
  // changed: a burst of calls costs two builds, not one per call.
  rt::Task<void> publish() override;
  // The text of a record built for the page's own call (`brelk_snapshot`), noted as the page's newest, or
  // the build's error.
  Result<std::string> answer(Result<Snapshot> built);
  // Dropped until the pump runs.
  void request() override;
  // Creates the tick queue and spawns the update pump on the executor; once.
  void start_pump();
  // Avatar fetches on the runtime, each finished fetch asking for one more publish.
  BuildOptions build_options() const;

 private:
  state::Brelk brelk_;
  UpdateSink& sink_;
  AudioView& audio_;
  const people::PeopleShared& people_;
  SaveOutbox save_outbox_;
  rt::Executor executor_;
  rt::Clock& clock_;
  std::shared_ptr<UpdateTick> tick_ = std::make_shared<UpdateTick>();
  std::shared_ptr<PictureBackoff> pictures_ = std::make_shared<PictureBackoff>();
  std::shared_ptr<KeptReads> reads_ = std::make_shared<KeptReads>();
  std::shared_ptr<KeptMessages> messages_ = std::make_shared<KeptMessages>();
  std::shared_ptr<KeptServers> servers_ = std::make_shared<KeptServers>();
  std::shared_ptr<KeptRecordTexts> texts_ = std::make_shared<KeptRecordTexts>();
  std::shared_ptr<KeptCalls> calls_ = std::make_shared<KeptCalls>();
  std::shared_ptr<KeptDms> dms_ = std::make_shared<KeptDms>();
  std::shared_ptr<KeptUsers> users_ = std::make_shared<KeptUsers>();
  // Calls to publish so far, and (under the lock builds hold) how many of them the last build covered.
  std::atomic<std::uint64_t> publish_calls_ = 0;
  rt::AsyncMutex<std::uint64_t> covered_calls_{0};
  UnchangedRecords unchanged_;
};

}  // namespace brelk::snapshot
