/*
 * Folds the participant lists the server sends into remotes_ and local_, and emits events for what
 * changed. Updates and room moves both end in apply_participants, which matches people by sid, and
 * in drop_absent, which matches by identity and removes whoever a full list leaves out. Both hand
 * departures to participant_left, so tracks end before their owner does. The two entry points hold
 * state_mutex_ from start to finish, so events are emitted in the order of the changes they
 * report.
 */
#include "base/log/log.h"
#include "platform/mediaroom/room/room_state.h"
#include "platform/mediaroom/room/wire_mapping.h"

namespace brelk::mediaroom {

void Room::participant_update(const wire::ParticipantUpdate& update) {
  std::lock_guard lock(state_mutex_);
  if (pending_reconcile_) {
    for (const auto& info : update.participants())
      pending_reconcile_->insert(info.identity());
  }
  apply_participants(update.participants());
  // The first update after a resume names everyone still in the room.
  if (pending_reconcile_) {
    auto seen = std::move(*pending_reconcile_);
    // Cleared so that a later update naming only one changed participant is not taken for a full
    // list, which would drop everyone else.
    pending_reconcile_.reset();
    drop_absent(seen);
  }
}

// Under state_mutex_.
template <class Infos>
void Room::apply_participants(const Infos& infos) {
  for (const auto& info : infos) {
    if (info.sid() == local_.sid)
      continue;
    auto incoming = participant_from_wire(info);
    auto it = remotes_.find(info.sid());
    // A departure is removed with its reason here; one for a sid we never recorded is ignored
    // without an event.
    if (info.state() == wire::ParticipantInfo::DISCONNECTED) {
      if (it != remotes_.end())
        participant_left(it, reason_from_wire(info.disconnect_reason()));
      continue;
    }
    if (it == remotes_.end()) {
      // The arrival is announced before its tracks, and both before `incoming` is moved into the
      // map.
      emit(event::ParticipantConnected{incoming});
      for (const auto& t : incoming.tracks)
        emit(event::TrackPublished{incoming.identity, t});
      remotes_[info.sid()] = std::move(incoming);
      continue;
    }
    auto& known = it->second;
    // Compared now because `known` is overwritten below.
    const bool described_anew = known.name != incoming.name || known.metadata != incoming.metadata ||
                                known.attributes != incoming.attributes;
    for (const auto& t : incoming.tracks) {
      auto old = std::find_if(known.tracks.begin(), known.tracks.end(),
                              [&](const auto& k) { return k.sid == t.sid; });
      // A new track carries its muted flag in TrackPublished, so TrackMuted is kept for tracks
      // already known. With TR_1 and TR_2 known and TR_2 and TR_3 incoming, TR_3 is published here
      // and TR_1 goes in the next loop.
      if (old == known.tracks.end()) {
        emit(event::TrackPublished{incoming.identity, t});
      } else if (old->muted != t.muted) {
        emit(event::TrackMuted{incoming.identity, t.sid, t.muted});
      }
    }
    for (const auto& k : known.tracks) {
      if (std::none_of(incoming.tracks.begin(), incoming.tracks.end(),
                       [&](const auto& t) { return t.sid == k.sid; })) {
        remote_track_gone(incoming.identity, k.sid);
      }
    }
    known = std::move(incoming);
    if (described_anew)
      emit(event::ParticipantUpdated{known});
  }
}

// Under state_mutex_: a remote participant left; its tracks go first.
void Room::participant_left(std::map<std::string, Participant>::iterator it, DisconnectReason reason) {
  // Moved out first, since erasing the entry destroys it and the events still need its identity
  // and tracks.
  Participant gone = std::move(it->second);
  remotes_.erase(it);
  active_speakers_.erase(gone.sid);
  for (const auto& t : gone.tracks)
    remote_track_gone(gone.identity, t.sid);
  emit(event::ParticipantDisconnected{std::move(gone), reason});
}

// Under state_mutex_: every remote participant whose identity is not in `present` left while we
// could not hear of it.
void Room::drop_absent(const std::set<std::string>& present) {
  for (auto it = remotes_.begin(); it != remotes_.end();) {
    // Taken before participant_left erases `it`; erasing from a std::map leaves other iterators
    // valid.
    auto next = std::next(it);
    if (!present.contains(it->second.identity)) {
      LOG_INFO("synthesizing disconnect for absent participant: {}", it->second.identity);
      participant_left(it, DisconnectReason::unknown);
    }
    it = next;
  }
}

// The server moved us into another room: take its token and its participant list as the truth.
void Room::room_moved(const wire::RoomMovedResponse& moved) {
  std::lock_guard lock(state_mutex_);
  if (!moved.token().empty())
    token_ = moved.token();
  if (moved.has_participant()) {
    // A description without tracks does not mean ours are gone, so the known list is put back.
    auto tracks = std::move(local_.tracks);
    local_ = participant_from_wire(moved.participant());
    if (local_.tracks.empty())
      local_.tracks = std::move(tracks);
  }
  std::set<std::string> present;
  for (const auto& other : moved.other_participants())
    present.insert(other.identity());
  // People left behind are dropped first, so their departures precede the arrivals of the new
  // room.
  drop_absent(present);
  apply_participants(moved.other_participants());
  if (moved.has_room())
    room_name_ = moved.room().name();
  emit(event::RoomMoved{room_name_});
}

// An unknown sid gives an empty string.
std::string Room::identity_of(const std::string& sid) {
  if (sid == local_.sid)
    return local_.identity;
  auto it = remotes_.find(sid);
  return it == remotes_.end() ? std::string() : it->second.identity;
}

// Every list of participants the server sends has this type.
template void Room::apply_participants(const google::protobuf::RepeatedPtrField<wire::ParticipantInfo>&);

}  // namespace brelk::mediaroom
