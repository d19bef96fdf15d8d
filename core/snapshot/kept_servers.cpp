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
  pass_.emplace(kept_->parts_);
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

// Parts of servers this walk did not pass are not kept (as its pass ends); the rooms the kept ones point
// into are now this walk's.
KeptServers::Walk::~Walk() {
  if (kept_ == nullptr) {
    return;
  }
  pass_.reset();
  kept_->rooms_ = rooms_;
}

KeptServers::Kept& KeptServers::Walk::slot(const JoinedRoom& server) {
  if (kept_ == nullptr) {
    return alone_[server.id];
  }
  // Among the last walk's rooms a room is its own: one kept for it is the server's.
  return pass_->at(server.id, [&](const Kept& kept) { return resolved_ && kept.server == &server; });
}

}  // namespace brelk::snapshot
