#pragma once

#include <filesystem>
#include <memory>

#include "platform/matrix/store/event_cache.h"
#include "platform/matrix/store/media_cache.h"
#include "platform/matrix/store/state_store.h"
#include "platform/matrix/sync.h"

namespace brelk::matrix::store {

// The stores of one account, in that account's own folder, all under one passphrase.
class AccountStores final : public SyncSink {
 public:
  // Creates the folder (owner-only) when missing. A wrong passphrase fails before anything is written.
  static Result<std::unique_ptr<AccountStores>> open(const std::filesystem::path& folder,
                                                     std::string_view passphrase);

  StateStore& state() { return *state_; }
  EventCache& events() { return *events_; }
  MediaCache& media() { return *media_; }
  const std::filesystem::path& folder() const { return folder_; }

  Result<std::optional<std::string>> since_token() override { return state_->since_token(); }
  // Timelines and state are written at once, the state with the token committed after the timelines: a
  // crash in between replays the response harmlessly.
  Result<void> apply_sync(const json& response) override;
  // Returns once no checkpoint of their files is being made or asked for (their checkpointers' connections
  // are open by then).
  void wait_until_idle();

 private:
  AccountStores() = default;
  std::unique_ptr<StateStore> state_;
  std::unique_ptr<EventCache> events_;
  std::unique_ptr<MediaCache> media_;
  std::filesystem::path folder_;
};

}  // namespace brelk::matrix::store
