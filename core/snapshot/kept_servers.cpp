#include "core/snapshot/kept_servers.h"

namespace brelk::snapshot {

void KeptServers::forget() {
  std::lock_guard lock(mutex_);
  parts_.clear();
  rooms_.reset();
  last_ = {};
  calls_seen_ = {};
  spaces_.clear();
  others_ = {};
  pictures_.forget();
  records_.forget();
  marks_.forget();
}

KeptServers::Walk::Walk(KeptServers& kept, std::shared_ptr<const ListedRooms> rooms,
                        const ChannelContext& context, std::optional<AccountSource::BuildWrites> writes)
    : turn_(kept.mutex_, std::try_to_lock),
      kept_(turn_.owns_lock() ? &kept : nullptr),
      rooms_(std::move(rooms)) {
  if (kept_ == nullptr) {
    walk_ = 1;
    calls_ = 1;
    return;
  }
  walk_ = ++kept_->walks_;
  if (writes && writes->follows(kept_->last_)) {
    writes_ = writes;
  }
  kept_->last_ = writes ? writes->stamp : AccountSource::BuildStamp{};
  resolved_ = kept_->rooms_ == rooms_;
  CallsSeen seen{context.calls, context.own_user_id, context.current_voice_room, context.call_participants,
                 context.left_out};
  if (kept_->calls_ == 0 || !(seen == kept_->calls_seen_)) {
    kept_->calls_seen_ = std::move(seen);
    ++kept_->calls_;
  }
  calls_ = kept_->calls_;
}

// Parts of servers this walk did not pass are not kept; the rooms the kept ones point into are now this
// walk's.
KeptServers::Walk::~Walk() {
  if (kept_ == nullptr) {
    return;
  }
  std::erase_if(kept_->parts_, [&](const auto& entry) { return entry.second.walk != walk_; });
  kept_->rooms_ = rooms_;
}

KeptServers::Kept& KeptServers::Walk::slot(const std::string& server_id) {
  if (kept_ == nullptr) {
    return alone_[server_id];
  }
  return kept_->parts_.try_emplace(server_id).first->second;
}

}  // namespace brelk::snapshot
