/*
 * Keeps the list of published tracks and decides which participants receive each one. A track is
 * announced to the room when it is added, but its packets are forwarded only through the
 * publisher's media object, once the media reports it ready or a subscription or permission asks
 * for it. Each of these paths that starts a forward goes through the same permission check. Data
 * packets take a simpler way, from the sender to the others in its room.
 */
#include <algorithm>

#include "base/log/log.h"
#include "testing/mediaserver/layer_choice.h"
#include "testing/mediaserver/server_state.h"

namespace brelk::mediaserver {

// A message for a participant who has left, or whose socket is down, is dropped and not queued.
void Server::send_to(const std::string& participant_sid, wire::SignalResponse response) {
  if (auto* p = find(participant_sid); p && p->session) {
    p->session->send(response);
  }
}

// Packets from a sender without the grant to publish data are dropped without an answer.
void Server::data_from(const std::string& participant_sid, wire::DataPacket packet) {
  auto* from = find(participant_sid);
  if (!from || !from->grant.can_publish_data) {
    return;
  }
  // The server, not the sender, says who sent a packet.
  packet.set_participant_identity(from->identity);
  // Overwrites whatever the client put there, both in the packet and in the older fields inside
  // the user part, so receivers reading either see the same sender.
  packet.set_participant_sid(from->sid);
  if (packet.has_user()) {
    packet.mutable_user()->set_participant_identity(from->identity);
    packet.mutable_user()->set_participant_sid(from->sid);
  }
  std::vector<std::string> destinations(packet.destination_identities().begin(),
                                        packet.destination_identities().end());
  // The packet's own list comes first; the one inside the user part counts only when that is
  // empty. With both empty the packet goes to everyone else in the room.
  if (destinations.empty() && packet.has_user()) {
    destinations.assign(packet.user().destination_identities().begin(),
                        packet.user().destination_identities().end());
  }
  for (const auto& sid : rooms_[from->room].order) {
    auto* to = find(sid);
    if (to == from || !to->media) {
      continue;
    }
    if (!destinations.empty() &&
        std::find(destinations.begin(), destinations.end(), to->identity) == destinations.end()) {
      continue;
    }
    to->media->send_data(packet);
  }
}

// Called once a track's media can be forwarded. It serves those who subscribe automatically and
// those who asked for this track before it was flowing.
void Server::track_ready(const std::string& participant_sid, const std::string& track_sid) {
  auto* from = find(participant_sid);
  if (!from) {
    return;
  }
  for (const auto& sid : rooms_[from->room].order) {
    auto* to = find(sid);
    const bool wanted = to->auto_subscribe || to->wanted_tracks.contains(track_sid);
    if (to != from && wanted && may_subscribe(*to, *from, track_sid)) {
      from->media->forward_track(track_sid, *to->media);
    }
  }
}

// The first entry that names the subscriber, by identity or sid, decides alone. If it lists only
// TR_a, TR_b is refused even when a later entry for the same subscriber allows all tracks. With
// `allow_all` off, a subscriber without an entry is refused.
bool Server::may_subscribe(const Participant& subscriber, const Participant& publisher,
                           const std::string& track_sid) {
  // Callers rely on this test when they dereference the subscriber's media after a true result.
  if (!subscriber.grant.can_subscribe || !subscriber.media) {
    return false;
  }
  if (publisher.allow_all) {
    return true;
  }
  for (const auto& perm : publisher.permissions) {
    if (perm.participant_identity() == subscriber.identity || perm.participant_sid() == subscriber.sid) {
      return perm.all_tracks() || std::find(perm.track_sids().begin(), perm.track_sids().end(), track_sid) !=
                                      perm.track_sids().end();
    }
  }
  return false;
}

// A newcomer who subscribes automatically gets what the others already publish.
void Server::forward_existing_tracks(Participant& p) {
  if (!p.auto_subscribe) {
    return;
  }
  for (const auto& sid : rooms_[p.room].order) {
    auto* other = find(sid);
    if (other == &p || !other->media) {
      continue;
    }
    for (const auto& t : other->tracks) {
      if (may_subscribe(p, *other, t.sid()))
        other->media->forward_track(t.sid(), *p.media);
    }
  }
}

// A participant without the grant to publish gets no answer, and neither does one whose request is
// ignored on a test's demand; only the latter is counted.
void Server::add_track(Participant& p, const wire::AddTrackRequest& add) {
  if (!p.grant.can_publish) {
    return;
  }
  if (ignore_track_requests_) {
    ++ignored_track_requests_;
    return;
  }
  wire::TrackInfo track;
  track.set_sid(random_id("TR_", ++counter_));
  track.set_type(add.type());
  track.set_name(add.name());
  track.set_muted(add.muted());
  track.set_source(add.source());
  track.set_width(add.width());
  track.set_height(add.height());
  track.set_disable_dtx(add.disable_dtx());
  track.set_stereo(add.stereo());
  track.set_encryption(add.encryption());
  track.set_stream(add.stream());
  if (add.type() == wire::AUDIO) {
    track.set_mime_type("audio/opus");
  } else {
    // The first codec listed is used, in upper case: "vp9" gives "video/VP9". Without one the
    // track is taken as VP8.
    std::string codec = "VP8";
    if (add.simulcast_codecs_size() > 0 && !add.simulcast_codecs(0).codec().empty()) {
      codec = add.simulcast_codecs(0).codec();
      // toupper() is undefined for negative values, which a plain char can hold, hence the
      // unsigned char.
      std::transform(codec.begin(), codec.end(), codec.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    track.set_mime_type("video/" + codec);
  }
  for (const auto& layer : add.layers())
    *track.add_layers() = layer;
  // One declared layer is not simulcast; two or more are.
  track.set_simulcast(add.layers_size() > 1);
  p.tracks.push_back(track);
  p.track_cids[track.sid()] = add.cid();
  // The media side learns which sid belongs to the client's track id before the client is told
  // that the track is published.
  if (p.media) {
    p.media->expect_track(add.cid(), track.sid(), add.type() == wire::VIDEO, declared_layers(add));
  }
  wire::SignalResponse response;
  response.mutable_track_published()->set_cid(add.cid());
  *response.mutable_track_published()->mutable_track() = track;
  // Uses the session without a test: serve() hands a request on only while its session is the
  // participant's current one.
  p.session->send(response);
  broadcast_update(p, wire::ParticipantInfo::ACTIVE);
}

// A track the client's offers carried and this one does not was unpublished by the client.
void Server::unpublish_dropped(Participant& p, const wire::SessionDescription& offer) {
  // If one offer carries a and b and the next only a, b is removed. A track that was added but not
  // yet offered is not in `offered_cids`, so it stays.
  std::set<std::string> now;
  for (const auto& [mid, cid] : offer.mid_to_track_id())
    now.insert(cid);
  // Collected first, because remove_track() erases from `track_cids`, which would invalidate the
  // loop's iterator.
  std::vector<std::string> gone;
  for (const auto& [track_sid, cid] : p.track_cids) {
    if (p.offered_cids.contains(cid) && !now.contains(cid))
      gone.push_back(track_sid);
  }
  p.offered_cids.insert(now.begin(), now.end());
  // The client dropped the track itself, so it isn't sent a notice about it.
  for (const auto& track_sid : gone)
    remove_track(p, track_sid, false);
}

// Takes a published track away: nobody receives it any more and the room sees it go.
void Server::remove_track(Participant& p, const std::string& track_sid, bool tell_owner) {
  const auto it =
      std::find_if(p.tracks.begin(), p.tracks.end(), [&](const auto& t) { return t.sid() == track_sid; });
  // An unknown sid changes nothing and sends no update, so removing a track twice does no harm.
  if (it == p.tracks.end()) {
    return;
  }
  // `track_sid` is still read after the erasures here and below, so callers must not pass a
  // reference into `tracks` or `track_cids`.
  p.tracks.erase(it);
  if (auto cid = p.track_cids.find(track_sid); cid != p.track_cids.end()) {
    // Forgetting the client's id lets a later track use it again without counting as already
    // offered. It has to be read before its map entry goes.
    p.offered_cids.erase(cid->second);
    p.track_cids.erase(cid);
  }
  for (const auto& sid : rooms_[p.room].order) {
    if (auto* other = find(sid); other != &p && other->media && p.media) {
      p.media->stop_forward(track_sid, *other->media);
    }
  }
  LOG_INFO("mediaserver: track {} of {} unpublished", track_sid, p.identity);
  if (tell_owner) {
    wire::SignalResponse response;
    response.mutable_track_unpublished()->set_track_sid(track_sid);
    send_to(p.sid, response);
  }
  broadcast_update(p, wire::ParticipantInfo::ACTIVE);
}

// Searches every participant in every room, so callers that care about the room compare it
// themselves. Returns null for an unknown track.
Participant* Server::owner_of(const std::string& track_sid) {
  for (auto& [sid, p] : participants_) {
    for (const auto& t : p->tracks) {
      if (t.sid() == track_sid) {
        return p.get();
      }
    }
  }
  return nullptr;
}

// The subscriber must have its media. A request for an unknown track, the subscriber's own, or one
// in another room is ignored and not remembered.
void Server::subscribe(Participant& subscriber, const std::string& track_sid, bool on) {
  auto* publisher = owner_of(track_sid);
  if (!publisher || publisher == &subscriber || publisher->room != subscriber.room || !publisher->media) {
    return;
  }
  if (!on) {
    subscriber.wanted_tracks.erase(track_sid);
    publisher->media->stop_forward(track_sid, *subscriber.media);
    return;
  }
  // Kept, so a track that is not flowing yet is sent once it is.
  subscriber.wanted_tracks.insert(track_sid);
  // A refusal here still leaves the track in `wanted_tracks`, so track_ready() can consider it
  // again.
  if (may_subscribe(subscriber, *publisher, track_sid)) {
    publisher->media->forward_track(track_sid, *subscriber.media);
  }
}

// Replaces the earlier permissions as a whole, then applies them to the tracks already published.
// They must be stored before the loop, since may_subscribe() reads them from `p`.
void Server::set_permissions(Participant& p, const wire::SubscriptionPermission& perm) {
  p.allow_all = perm.all_participants();
  p.permissions.assign(perm.track_permissions().begin(), perm.track_permissions().end());
  for (const auto& sid : rooms_[p.room].order) {
    auto* other = find(sid);
    if (other == &p) {
      continue;
    }
    for (const auto& t : p.tracks) {
      const bool allowed = may_subscribe(*other, p, t.sid());
      if (p.media && other->media) {
        if (allowed) {
          p.media->forward_track(t.sid(), *other->media);
        } else {
          p.media->stop_forward(t.sid(), *other->media);
        }
      }
      // One message per track and participant: two tracks and three others in the room make six.
      // It is sent whether or not the answer changed, and also when no media was there to start or
      // stop.
      wire::SignalResponse response;
      auto* update = response.mutable_subscription_permission_update();
      update->set_participant_sid(p.sid);
      update->set_track_sid(t.sid());
      update->set_allowed(allowed);
      send_to(other->sid, response);
    }
  }
}

}  // namespace brelk::mediaserver
