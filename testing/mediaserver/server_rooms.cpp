/*
 * Keeps track of who is in which room and tells clients of each change. A participant is owned by
 * participants_ under its sid, and its room lists that sid in order; join(), move() and remove()
 * keep the two in step, so a listed sid can be looked up. A room exists from its first participant
 * until its last one goes. The maps and the counter are used without locks, so all this belongs on
 * the thread running io_. A participant has to be joined and given a session before send_join().
 */
#include <boost/asio/steady_timer.hpp>

#include "base/log/log.h"
#include "testing/mediaserver/server_state.h"

namespace brelk::mediaserver {
namespace {

std::int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Null for an unknown sid. The participant is held by pointer, so the result stays good while
// others come and go, until this one is removed.
Participant* Server::find(const std::string& sid) {
  auto it = participants_.find(sid);
  return it == participants_.end() ? nullptr : it->second.get();
}

// The room of that name, made when new.
Server::RoomState& Server::open_room(const std::string& name) {
  // [] adds an entry for a new name, and the empty sid marks it as new. A room that emptied and
  // was erased gets a fresh sid when opened again.
  auto& room = rooms_[name];
  if (room.sid.empty()) {
    room.sid = random_id("RM_", ++counter_);
    room.created = unix_seconds();
  }
  return room;
}

// The state comes from the caller, and the version is copied as it stands; broadcast_update()
// raises it beforehand. Whether someone is a publisher follows from having at least one track.
wire::ParticipantInfo Server::info_of(const Participant& p, wire::ParticipantInfo::State state) const {
  wire::ParticipantInfo info;
  info.set_sid(p.sid);
  info.set_identity(p.identity);
  info.set_name(p.name);
  info.set_metadata(p.metadata);
  info.mutable_attributes()->insert(p.attributes.begin(), p.attributes.end());
  info.set_state(state);
  info.set_joined_at(p.joined_at);
  info.set_version(p.version);
  info.set_is_publisher(!p.tracks.empty());
  for (const auto& t : p.tracks) {
    *info.add_tracks() = t;
  }
  auto* perm = info.mutable_permission();
  perm->set_can_publish(p.grant.can_publish);
  perm->set_can_subscribe(p.grant.can_subscribe);
  perm->set_can_publish_data(p.grant.can_publish_data);
  perm->set_can_update_metadata(p.grant.can_update_own_metadata);
  return info;
}

// As the real server: only a grant that allows it, a refusal answered to the sender with its request id;
// empty texts leave the name and metadata as they were, an attribute with an empty value goes; the new
// description reaches everyone, the sender too.
void Server::update_metadata(Participant& p, const wire::UpdateParticipantMetadata& update) {
  if (!p.grant.can_update_own_metadata) {
    LOG_INFO("mediaserver: {} may not update its own metadata", p.identity);
    // With no session there is no one to answer, and the refusal is only logged.
    if (p.session) {
      wire::SignalResponse refused;
      auto* answer = refused.mutable_request_response();
      answer->set_request_id(update.request_id());
      answer->set_reason(wire::RequestResponse::NOT_ALLOWED);
      answer->set_message("does not have permission to update own metadata");
      *answer->mutable_update_metadata() = update;
      p.session->send(refused);
    }
    return;
  }
  if (!update.name().empty())
    p.name = update.name();
  if (!update.metadata().empty())
    p.metadata = update.metadata();
  // Keys the update does not name are kept: {a: 1, b: 2} updated with {a: "", c: 3} becomes {b: 2,
  // c: 3}. Removing a key that is not there does nothing.
  for (const auto& [key, value] : update.attributes()) {
    if (value.empty())
      p.attributes.erase(key);
    else
      p.attributes[key] = value;
  }
  // Comes before the sender's own copy because it raises the version; both then carry the same
  // number.
  broadcast_update(p, wire::ParticipantInfo::ACTIVE);
  if (p.session) {
    wire::SignalResponse own;
    *own.mutable_update()->add_participants() = info_of(p, wire::ParticipantInfo::ACTIVE);
    p.session->send(own);
  }
}

wire::Room Server::room_info(const std::string& name) {
  // Expects the room to be open already: [] would otherwise add one without a sid.
  auto& r = rooms_[name];
  wire::Room room;
  room.set_sid(r.sid);
  room.set_name(name);
  room.set_creation_time(r.created);
  room.set_num_participants(static_cast<std::uint32_t>(r.order.size()));
  return room;
}

void Server::broadcast_update(Participant& p, wire::ParticipantInfo::State state) {
  // Raised before the description is built, so a participant at version 3 is announced as 4 and
  // clients can tell newer from older.
  ++p.version;
  wire::SignalResponse response;
  *response.mutable_update()->add_participants() = info_of(p, state);
  for (const auto& sid : rooms_[p.room].order) {
    if (sid != p.sid) {
      send_to(sid, response);
    }
  }
}

// Returns a pointer the server goes on owning. Neither the join answer nor the news to the others
// is sent for the newcomer here; that is left to the caller.
Participant* Server::join(const AccessGrant& grant, bool auto_subscribe) {
  // A second join with the same identity replaces the first.
  if (auto existing = rooms_.find(grant.room); existing != rooms_.end()) {
    // Goes through a copy, as remove() takes the sid out of the order and may erase the whole
    // room.
    for (const auto& sid : std::vector<std::string>(existing->second.order)) {
      if (auto* other = find(sid); other && other->identity == grant.identity) {
        remove(*other, wire::DUPLICATE_IDENTITY, true);
      }
    }
  }
  // Opened only after the replacement: if the old participant was alone, its room has just been
  // erased, and a reference taken earlier would dangle.
  auto& room = open_room(grant.room);
  auto p = std::make_unique<Participant>();
  p->sid = random_id("PA_", ++counter_);
  p->identity = grant.identity;
  p->name = grant.name;
  p->metadata = grant.metadata;
  p->attributes = grant.attributes;
  p->grant = grant;
  p->room = grant.room;
  p->auto_subscribe = auto_subscribe;
  p->joined_at = unix_seconds();
  auto media = make_participant_media(io_.get_executor(), *this, p->sid,
                                      {.loopback_ice = settings_.loopback_ice,
                                       .jitter_latency_ms = settings_.jitter_latency_ms,
                                       .audio_loss_every = settings_.audio_loss_every,
                                       .audio_jitter = settings_.audio_jitter});
  // A failure here does not stop the join: the participant is there for signalling only, which is
  // why p.media is checked before use elsewhere. Moving the value out leaves media itself true, so
  // the warning below appears on failure alone.
  if (media) {
    p->media = std::move(*media);
  }
  if (!media) {
    LOG_WARN("mediaserver: no media for {}: {}", p->sid, media.error().chain_text());
  }
  LOG_INFO("mediaserver: {} joined {} as {}", p->identity, p->room, p->sid);
  auto* raw = p.get();
  // p is emptied inside the assignment, after its sid has served as the key; from here on raw is
  // used.
  participants_[p->sid] = std::move(p);
  room.order.push_back(raw->sid);
  // Done last, when the newcomer can be found by its identity. Stalls name identities, not sids,
  // so they also hold for someone who rejoins under a new sid.
  for (const auto& [publisher, subscriber] : lasting_stalls_) {
    if (publisher == raw->identity || subscriber == raw->identity)
      apply_stalls(publisher, subscriber);
  }
  return raw;
}

// Needs an open session and the participant already in its room's order, so that the room's head
// count includes it.
void Server::send_join(Participant& p) {
  wire::SignalResponse response;
  auto* join = response.mutable_join();
  *join->mutable_room() = room_info(p.room);
  *join->mutable_participant() = info_of(p, wire::ParticipantInfo::JOINED);
  for (const auto& sid : rooms_[p.room].order) {
    if (sid != p.sid) {
      *join->add_other_participants() = info_of(*find(sid), wire::ParticipantInfo::ACTIVE);
    }
  }
  join->set_server_version("brelk-mediaserver");
  join->set_subscriber_primary(true);
  join->set_fast_publish(settings_.fast_publish);
  join->set_ping_interval(5);
  join->set_ping_timeout(15);
  join->mutable_server_info()->set_version("brelk-mediaserver");
  join->mutable_server_info()->set_protocol(15);
  join->mutable_client_configuration()->set_resume_connection(wire::ENABLED);
  auto* opus = join->add_enabled_publish_codecs();
  opus->set_mime("audio/opus");
  p.session->send(response);
  // Speaker updates carry changes only: a newcomer hears at once who is speaking already.
  wire::SignalResponse speaking;
  for (const auto& sid : rooms_[p.room].order) {
    if (auto* other = find(sid); other && sid != p.sid && other->speaking) {
      auto* s = speaking.mutable_speakers_changed()->add_speakers();
      s->set_sid(sid);
      // speaker_loop() stores only whether someone speaks, not how loud, so a fixed level is sent.
      s->set_level(0.5f);
      s->set_active(true);
    }
  }
  // The field comes into being with the first speaker added; in a silent room nothing is sent.
  if (speaking.has_speakers_changed()) {
    p.session->send(speaking);
  }
}

// The quality is fixed, not measured. With three in the room, one message with three entries goes
// to all three, p included.
void Server::send_quality(Participant& p) {
  wire::SignalResponse response;
  for (const auto& sid : rooms_[p.room].order) {
    auto* q = response.mutable_connection_quality()->add_updates();
    q->set_participant_sid(sid);
    q->set_quality(wire::EXCELLENT);
    q->set_score(4.5f);
  }
  for (const auto& sid : rooms_[p.room].order) {
    send_to(sid, response);
  }
}

// Takes the participant out of its room into another, keeping its connection and media.
void Server::move(Participant& p, const std::string& room_name) {
  // Without this, a participant alone in the room would have it erased and opened again under a
  // new sid.
  if (p.room == room_name) {
    return;
  }
  // Ends one direction only, as a forward belongs to the publisher's media; the loop below calls
  // it both ways for each pair.
  auto unlink = [](Participant& publisher, Participant& subscriber) {
    if (!publisher.media || !subscriber.media)
      return;
    for (const auto& t : publisher.tracks)
      publisher.media->stop_forward(t.sid(), *subscriber.media);
  };
  // A copy, since p.room is overwritten before the old name is last used.
  const std::string old_room = p.room;
  for (const auto& sid : rooms_[old_room].order) {
    if (auto* other = find(sid); other != &p) {
      unlink(*other, p);
      unlink(p, *other);
    }
  }
  wire::SignalResponse gone;
  auto* info = gone.mutable_update()->add_participants();
  *info = info_of(p, wire::ParticipantInfo::DISCONNECTED);
  info->set_disconnect_reason(wire::MIGRATION);
  // Taken out before the news is sent, so the one who moves is not told of its own departure; it
  // gets the room_moved message instead.
  std::erase(rooms_[old_room].order, p.sid);
  for (const auto& sid : rooms_[old_room].order) {
    send_to(sid, gone);
  }
  if (rooms_[old_room].order.empty()) {
    rooms_.erase(old_room);
  }

  p.room = room_name;
  // The grant has to follow, because the token sent below is minted from it and would otherwise
  // name the old room.
  p.grant.room = room_name;
  auto& room = open_room(room_name);
  room.order.push_back(p.sid);
  LOG_INFO("mediaserver: {} moved from {} to {}", p.identity, old_room, room_name);

  wire::SignalResponse moved;
  auto* m = moved.mutable_room_moved();
  *m->mutable_room() = room_info(room_name);
  m->set_token(mint_for(p.grant));
  *m->mutable_participant() = info_of(p, wire::ParticipantInfo::ACTIVE);
  for (const auto& sid : room.order) {
    if (sid != p.sid) {
      *m->add_other_participants() = info_of(*find(sid), wire::ParticipantInfo::ACTIVE);
    }
  }
  // Sent before any track is forwarded, so the client knows the new room and its people before
  // their media is set up.
  send_to(p.sid, moved);
  broadcast_update(p, wire::ParticipantInfo::JOINED);
  for (const auto& sid : room.order) {
    auto* other = find(sid);
    if (other == &p || !other->media || !p.media) {
      continue;
    }
    // Both directions are linked, each by the subscriber's own choice and rights: first the
    // others' tracks to p, then p's tracks to them.
    for (const auto& t : other->tracks) {
      if (p.auto_subscribe && may_subscribe(p, *other, t.sid()))
        other->media->forward_track(t.sid(), *p.media);
    }
    for (const auto& t : p.tracks) {
      if (other->auto_subscribe && may_subscribe(*other, p, t.sid()))
        p.media->forward_track(t.sid(), *other->media);
    }
  }
}

void Server::remove(Participant& p, wire::DisconnectReason reason, bool tell_client) {
  const std::string sid = p.sid;
  LOG_INFO("mediaserver: {} left {} (reason {})", p.identity, p.room, static_cast<int>(reason));
  auto& room = rooms_[p.room];
  // The leave is queued before the others are told, while the session is still there;
  // close_when_sent() below lets it go out first.
  if (tell_client && p.session) {
    wire::SignalResponse response;
    response.mutable_leave()->set_reason(reason);
    response.mutable_leave()->set_action(wire::LeaveRequest::DISCONNECT);
    p.session->send(response);
  }
  for (const auto& other_sid : room.order) {
    // Cut in both directions while both media objects still exist, so neither is left forwarding
    // to a peer that is gone.
    if (auto* other = find(other_sid); other != &p && other->media && p.media) {
      p.media->drop_peer(*other->media);
      other->media->drop_peer(*p.media);
    }
  }
  wire::SignalResponse response;
  auto* info = response.mutable_update()->add_participants();
  *info = info_of(p, wire::ParticipantInfo::DISCONNECTED);
  info->set_disconnect_reason(reason);
  std::erase(room.order, sid);
  for (const auto& other_sid : room.order) {
    send_to(other_sid, response);
  }
  // Held here until the function returns, because the session and the room name are still needed
  // after the entry is erased. p refers to this object and is not to be used by the caller
  // afterwards.
  auto owned = std::move(participants_[sid]);
  participants_.erase(sid);
  if (owned->session && !tell_client) {
    owned->session->close();
  }
  if (owned->session && tell_client) {
    owned->session->close_when_sent();
  }
  // Last, as it ends the life of the room reference used above.
  if (room.order.empty()) {
    rooms_.erase(owned->room);
  }
}

asio::awaitable<void> Server::speaker_loop() {
  asio::steady_timer timer(io_);
  for (;;) {
    timer.expires_after(settings_.speaker_interval);
    auto [ec] = co_await timer.async_wait(kTuple);
    // stopping_ is looked at only after a wait, so a stop that does not cancel the timer is
    // noticed within one interval.
    if (ec || stopping_) {
      co_return;
    }
    // Nothing is awaited inside this loop, so no other handler on this thread can change the rooms
    // while they are gone through.
    for (auto& [name, room] : rooms_) {
      wire::SignalResponse response;
      for (const auto& sid : room.order) {
        auto* p = find(sid);
        // Someone without media counts as silent.
        const float level = p->media ? p->media->take_audio_level() : 0.0f;
        const bool speaking = level > 0.0f;
        // Only a change is reported: levels of 0, 0.3, 0.4 and 0 in turn give two messages, a
        // start with level 0.3 and a stop with level 0. The step from 0.3 to 0.4 is not sent.
        if (speaking != p->speaking) {
          p->speaking = speaking;
          auto* s = response.mutable_speakers_changed()->add_speakers();
          s->set_sid(p->sid);
          s->set_level(level);
          s->set_active(speaking);
        }
      }
      if (response.has_speakers_changed()) {
        for (const auto& sid : room.order) {
          send_to(sid, response);
        }
      }
    }
  }
}

}  // namespace brelk::mediaserver
