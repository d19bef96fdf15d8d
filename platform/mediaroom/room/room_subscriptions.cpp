/*
 * Sends the room's subscription, permission and track-setting requests, and keeps the map from a
 * received media section (mid) to its track. Each of these requests is stored under state_mutex_
 * before it is sent. On the receiving side, an offer brings mid_to_track_ up to date and is then
 * answered, and track_subscribed() uses that map to find the track behind a mid and announce it.
 * Streams end when an offer drops or reassigns their mid, or when their track is unpublished.
 */
#include "base/log/log.h"
#include "platform/mediaroom/room/remote_track_id.h"
#include "platform/mediaroom/room/room_state.h"

namespace brelk::mediaroom {

// Success means only that the request was stored and passed to send(); it says nothing of the
// server's answer.
Result<void> Room::set_subscribed(const std::string& track_sid, bool subscribed) {
  wire::SignalRequest request;
  request.mutable_subscription()->add_track_sids(track_sid);
  request.mutable_subscription()->set_subscribe(subscribed);
  remember(track_sid, "subscription", request);
  send(request);
  return {};
}

Result<void> Room::set_subscription_permissions(bool all_participants,
                                                std::vector<TrackPermission> permissions) {
  wire::SignalRequest request;
  auto* perm = request.mutable_subscription_permission();
  perm->set_all_participants(all_participants);
  for (const auto& p : permissions) {
    auto* tp = perm->add_track_permissions();
    tp->set_participant_identity(p.participant_identity);
    tp->set_all_tracks(p.all_tracks);
    for (const auto& sid : p.track_sids)
      tp->add_track_sids(sid);
  }
  {
    std::lock_guard lock(state_mutex_);
    // One request holds the whole permission set, so each call replaces the previous set instead
    // of adding to it.
    permission_request_ = request;
  }
  send(request);
  return {};
}

std::shared_ptr<RemoteAudioStream> Room::remote_audio(const std::string& track_sid) {
  std::lock_guard lock(media_mutex_);
  return stream_of(streams_, track_sid);
}

std::shared_ptr<RemoteVideoStream> Room::remote_video(const std::string& track_sid) {
  std::shared_ptr<VideoStreams> streams;
  {
    // Covers only the lookup: add_reader() takes the track's own mutex after this one is released.
    // Each call adds a reader with its own one-frame queue, so two callers do not take pictures
    // from each other.
    std::lock_guard lock(media_mutex_);
    streams = stream_of(video_streams_, track_sid);
  }
  return streams ? streams->add_reader() : nullptr;
}

Result<void> Room::set_video_quality(const std::string& track_sid, VideoQuality quality) {
  wire::SignalRequest request;
  request.mutable_track_setting()->add_track_sids(track_sid);
  // The cast needs VideoQuality and wire::VideoQuality to keep the same numbers. Off goes out both
  // as the quality and as the disabled flag.
  request.mutable_track_setting()->set_quality(static_cast<wire::VideoQuality>(quality));
  request.mutable_track_setting()->set_disabled(quality == VideoQuality::off);
  remember(track_sid, "setting", request);
  send(request);
  return {};
}

// last_quality() must run before remember(), which overwrites the very entry it reads. After a
// choice of low, pausing and resuming both send low; after off, enabling sends high.
Result<void> Room::set_track_enabled(const std::string& track_sid, bool enabled) {
  wire::SignalRequest request;
  request.mutable_track_setting()->add_track_sids(track_sid);
  request.mutable_track_setting()->set_disabled(!enabled);
  // Pausing and resuming keep the layer last asked for: the server would otherwise go back to the top one.
  request.mutable_track_setting()->set_quality(last_quality(track_sid));
  remember(track_sid, "setting", request);
  send(request);
  return {};
}

void Room::subscriber_offer(const wire::SessionDescription& offer) {
  // Done before the peer sees the offer, since track_subscribed() reads the map this updates.
  forget_unoffered_tracks(offer);
  const auto peer = subscriber();
  // Any step that fails ends the exchange without an answer, but the mid map already follows the
  // new offer.
  if (!peer || !peer->set_remote_description(SdpType::offer, offer.sdp()))
    return;
  auto answer = peer->create_answer();
  if (!answer || !peer->set_local_description(SdpType::answer, *answer))
    return;
  wire::SignalRequest request;
  request.mutable_answer()->set_type("answer");
  request.mutable_answer()->set_sdp(*answer);
  // Repeats the offer's id, so the answer can be matched to the offer it belongs to.
  request.mutable_answer()->set_id(offer.id());
  send(request);
}

// Each offer names every track we receive: a mid it no longer has is a track we stopped receiving. Its
// stream ends and goes, so a later subscription to the same track is found on its new mid.
void Room::forget_unoffered_tracks(const wire::SessionDescription& offer) {
  std::lock_guard lock(media_mutex_);
  const auto& offered = offer.mid_to_track_id();
  std::erase_if(mid_to_track_, [&](const auto& entry) {
    const auto& [mid, track_sid] = entry;
    // The same mid with another track counts as gone too. With 1 to A and 2 to B stored, an offer
    // of 1 to A and 2 to C keeps A's stream, ends B's, and the loop below then maps 2 to C.
    if (const auto kept = offered.find(mid); kept != offered.end() && kept->second == track_sid)
      return false;
    // The mid does not tell the kind of media, so both stream maps are tried.
    end_stream(streams_, mid);
    end_stream(video_streams_, mid);
    return true;
  });
  for (const auto& [mid, track_sid] : offered)
    mid_to_track_[mid] = track_sid;
}

void Room::track_subscribed(const std::string& mid, const std::string& stream_id) {
  std::string offered_sid;
  {
    std::lock_guard lock(media_mutex_);
    if (auto it = mid_to_track_.find(mid); it != mid_to_track_.end())
      offered_sid = it->second;
  }
  const auto resolved = resolve_remote_track(stream_id, offered_sid);
  if (!resolved)
    return;
  {
    std::lock_guard lock(media_mutex_);
    // Stores the sid that was resolved, which may differ from the offered one or fill a gap, so
    // stats() names the stream by it. This happens even if the participant turns out to be unknown
    // below.
    mid_to_track_[mid] = resolved->track_sid;
  }
  // Taken after media_mutex_ is released, and held through emit() so that the owner's entry cannot
  // change while the event is built from it.
  std::lock_guard lock(state_mutex_);
  const auto owner = remotes_.find(resolved->participant_sid);
  if (owner == remotes_.end()) {
    LOG_ERROR("received track from an unknown participant: ParticipantSid(\"{}\")",
              resolved->participant_sid);
    return;
  }
  // A track its owner does not list brings no event and no log line.
  for (const auto& t : owner->second.tracks) {
    if (t.sid == resolved->track_sid) {
      emit(event::TrackSubscribed{owner->second.identity, t});
      return;
    }
  }
}

// A remote track is no longer published: its stream ends, so readers see the end.
void Room::remote_track_gone(const std::string& identity, const std::string& track_sid) {
  {
    std::lock_guard lock(media_mutex_);
    for (auto it = mid_to_track_.begin(); it != mid_to_track_.end(); ++it) {
      if (it->second != track_sid)
        continue;
      end_stream(streams_, it->first);
      end_stream(video_streams_, it->first);
      // Erasing invalidates the iterator, so the loop has to stop here.
      mid_to_track_.erase(it);
      break;
    }
  }
  // Sent after the lock is released, and also when no mid carried the track.
  emit(event::TrackUnpublished{identity, track_sid});
}

// With no stored setting, or a stored OFF, the answer is HIGH: resuming with OFF would ask for a
// track that is enabled yet has no layer.
wire::VideoQuality Room::last_quality(const std::string& track_sid) {
  std::lock_guard lock(state_mutex_);
  const auto found = track_requests_.find({track_sid, "setting"});
  return found == track_requests_.end() || found->second.track_setting().quality() == wire::OFF
             ? wire::HIGH
             : found->second.track_setting().quality();
}

// One request is kept per track and kind, the latest. A new "setting" therefore leaves the track's
// "subscription" in place.
void Room::remember(const std::string& track_sid, std::string kind, const wire::SignalRequest& request) {
  std::lock_guard lock(state_mutex_);
  track_requests_[{track_sid, std::move(kind)}] = request;
}

}  // namespace brelk::mediaroom
