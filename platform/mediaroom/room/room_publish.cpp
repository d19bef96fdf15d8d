/*
 * Publishes, mutes and withdraws local tracks, keeping the peer connection, the server and the
 * room's own records in step. Publishing first adds a feed to the publisher, then asks the server
 * for a sid and blocks the caller until it answers, then records the track and posts a negotiation
 * to the signalling thread. Until the sid is known a track goes by its cid, which the peer
 * connection keeps using afterwards. Public calls are serialized by session_mutex_, and
 * state_mutex_ is taken inside it for short stretches. The calls that wait must not be made on the
 * signalling thread, which has to run for the answer to arrive.
 */
#include "base/log/log.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/room/room_state.h"
#include "platform/mediaroom/room/wire_mapping.h"

namespace brelk::mediaroom {

namespace {

// Turns a codec without an RTP mapping into an error that names it.
Result<RtpCodec> sendable_codec(VideoCodec codec) {
  if (auto rtp = rtp_video_codec(codec))
    return *rtp;
  return fail("mediaroom: " + std::string(codec_mime(codec)) + " video cannot be sent here");
}

}  // namespace

Result<std::shared_ptr<LocalAudioTrack>> Room::publish_audio(PublishAudioOptions options) {
  std::lock_guard session(session_mutex_);
  // The counter moves under session_mutex_, so each publish gets its own cid. It serves as the
  // stream id, the key of the pending request and the name for removing the feed.
  const std::string cid = "TR_local_" + std::to_string(++cid_counter_);
  auto feed = audio_feed(cid, options);
  if (!feed)
    return std::unexpected(feed.error());
  // Copied because `options` is moved into the track before the flag is last used.
  const bool muted = options.muted;
  (*feed)->set_muted(muted);
  auto info = request_track(cid, audio_request(options, muted));
  if (!info)
    return std::unexpected(info.error());
  auto track = std::make_shared<AudioTrack>(info->sid(), *feed, std::move(options));
  track_published(*info, {.cid = cid, .audio = track, .video = nullptr, .muted = muted});
  return track;
}

Result<std::shared_ptr<LocalVideoTrack>> Room::publish_video(PublishVideoOptions options) {
  const auto codec = sendable_codec(options.codec);
  if (!codec)
    return std::unexpected(codec.error());
  // Written as !(x > 0) so that a NaN frame rate is refused too.
  if (options.width < 2 || options.height < 2 || options.max_bitrate <= 0 || !(options.max_framerate > 0))
    return fail("mediaroom: a video track needs a size, a bitrate and a frame rate");
  std::lock_guard session(session_mutex_);
  const std::string cid = "TR_local_" + std::to_string(++cid_counter_);
  auto feed = video_feed(cid, options);
  if (!feed)
    return std::unexpected(feed.error());
  // The feed has to exist first, since the request lists the SSRCs and rids of its encodings.
  auto info = request_track(cid, video_request(options, cid, **feed, false));
  if (!info)
    return std::unexpected(info.error());
  auto track = std::make_shared<VideoTrack>(info->sid(), *feed, std::move(options));
  track_published(*info, {cid, nullptr, track});
  return track;
}

// The sending side of an audio track on the current publisher.
Result<std::shared_ptr<LocalAudioFeed>> Room::audio_feed(const std::string& cid,
                                                         const PublishAudioOptions& options) {
  auto peer = publisher();
  if (!peer)
    return fail("mediaroom: not connected");
  return peer->add_audio_track({.stream_id = cid,
                                .bitrate = options.bitrate,
                                .dtx = options.dtx,
                                .transform_sent = sender_encryption()});
}

wire::AddTrackRequest Room::audio_request(const PublishAudioOptions& options, bool muted) {
  wire::AddTrackRequest add;
  add.set_name(options.name);
  add.set_type(wire::AUDIO);
  add.set_source(source_to_wire(options.source));
  // The wire field is the negative of our option: dtx on means disable_dtx false.
  add.set_disable_dtx(!options.dtx);
  add.set_muted(muted);
  return add;
}

// The sending side of a video track on the current publisher: one encoding per simulcast layer.
Result<std::shared_ptr<LocalVideoFeed>> Room::video_feed(const std::string& cid,
                                                         const PublishVideoOptions& options) {
  const auto codec = sendable_codec(options.codec);
  if (!codec)
    return std::unexpected(codec.error());
  std::vector<VideoEncoding> encodings;
  if (options.simulcast) {
    for (const auto& layer : options.simulcast_layers) {
      encodings.push_back({.width = layer.width,
                           .height = layer.height,
                           .max_bitrate = layer.max_bitrate,
                           .max_framerate = layer.max_framerate});
    }
  }
  // The full-size encoding goes last, after the lower layers, because rid_of_layer names each one
  // by its position and the total.
  encodings.push_back({.width = options.width,
                       .height = options.height,
                       .max_bitrate = options.max_bitrate,
                       .max_framerate = options.max_framerate});
  // Two lower layers and the full size make three encodings; a third lower layer would make four
  // and is refused before any rid is looked up.
  if (encodings.size() > kLayerRids.size())
    return fail("mediaroom: at most two lower simulcast layers");
  for (std::size_t i = 0; i < encodings.size(); ++i)
    encodings[i].rid = rid_of_layer(i, encodings.size());
  // A factory rather than one transform, so that transforms can be made separately. It captures
  // the room, which must outlive it. Without a key provider it stays empty.
  std::function<FrameTransform()> encryption;
  if (options_.key_provider)
    encryption = [this, encoding = std::string(codec->encoding_name)] { return sender_encryption(encoding); };
  auto peer = publisher();
  if (!peer)
    return fail("mediaroom: not connected");
  {
    std::lock_guard lock(state_mutex_);
    // The sum over all layers becomes the start bitrate target that send_offer reads. Layers of
    // 150,000, 500,000 and 1,700,000 give 2,350,000; a negative bitrate counts as 0, and a sum of
    // 0 clears the target.
    std::uint64_t target = 0;
    for (const auto& e : encodings)
      target += static_cast<std::uint64_t>(std::max(e.max_bitrate, 0));
    start_bitrate_.target_bps = target > 0 ? std::optional(target) : std::nullopt;
    start_bitrate_.target_is_screen_share = options.source == TrackSource::screen_share;
  }
  return peer->add_video_track({.stream_id = cid,
                                .codec = options.codec,
                                .width = options.width,
                                .height = options.height,
                                .encodings = encodings,
                                .make_transform_sent = std::move(encryption)});
}

wire::AddTrackRequest Room::video_request(const PublishVideoOptions& options, const std::string& cid,
                                          const LocalVideoFeed& feed, bool muted) {
  wire::AddTrackRequest add;
  add.set_name(options.name);
  add.set_type(wire::VIDEO);
  add.set_source(source_to_wire(options.source));
  add.set_width(static_cast<std::uint32_t>(options.width));
  add.set_height(static_cast<std::uint32_t>(options.height));
  add.set_stream(options.stream);
  add.set_muted(muted);
  auto* simulcast = add.add_simulcast_codecs();
  // Dereferenced without a check: publish_video has already refused codecs that have no mapping.
  simulcast->set_codec(std::string(rtp_video_codec(options.codec)->encoding_name));
  simulcast->set_cid(cid);
  // Taken from the feed and not from the options, because only the feed knows the SSRCs.
  for (const auto& e : feed.encodings()) {
    auto* layer = add.add_layers();
    layer->set_quality(static_cast<wire::VideoQuality>(quality_of_rid(e.rid)));
    layer->set_width(static_cast<std::uint32_t>(e.width));
    layer->set_height(static_cast<std::uint32_t>(e.height));
    layer->set_bitrate(static_cast<std::uint32_t>(e.max_bitrate));
    layer->set_ssrc(e.ssrc);
    layer->set_rid(e.rid);
  }
  return add;
}

// Asks the server to publish a track whose feed is in place; removes the feed when it will not.
Result<wire::TrackInfo> Room::request_track(const std::string& cid, wire::AddTrackRequest add) {
  add.set_cid(cid);
  add.set_encryption(options_.key_provider ? wire::Encryption::GCM : wire::Encryption::NONE);
  // Shared so that it can move through the posted handler into pending_publish_. When the last
  // reference goes without a value, the future becomes ready with a broken-promise error.
  auto published = std::make_shared<std::promise<wire::TrackInfo>>();
  auto result = published->get_future();
  // Only the signalling thread holds the promise: close() drops it, which ends the wait at once.
  asio::post(io_, [this, cid, add = std::move(add), published = std::move(published)] {
    if (closed_)
      return;
    // Registered before the request is sent, so the answer finds it waiting.
    pending_publish_[cid] = published;
    wire::SignalRequest request;
    *request.mutable_add_track() = add;
    send(request);
  });
  const bool answered = result.wait_for(options_.connect_timeout) == std::future_status::ready;
  try {
    // A dropped promise also counts as ready, and then get() throws and control falls through to
    // the cleanup.
    if (answered)
      return result.get();
  } catch (const std::future_error&) {
    // The session ended before the server answered.
  }
  // After a timeout the entry must go, or a late answer would be matched to a publish that has
  // already failed. Erasing a missing key does nothing.
  asio::post(io_, [this, cid] { pending_publish_.erase(cid); });
  if (auto peer = publisher())
    peer->remove_track(cid);
  return fail("mediaroom: the server did not confirm the track");
}

void Room::track_published(const wire::TrackInfo& info, LocalTrackEntry entry) {
  {
    std::lock_guard lock(state_mutex_);
    // Recorded before the negotiation is posted, because send_offer builds its mid-to-track map
    // from local_tracks_.
    local_tracks_[info.sid()] = std::move(entry);
    local_.tracks.push_back(publication_from_wire(info));
  }
  // Posted because publish runs on the caller's thread and negotiation state belongs to the
  // signalling thread.
  asio::post(io_, [this] { publisher_negotiation_needed(); });
}

Result<void> Room::unpublish(const std::string& track_sid) {
  std::lock_guard session(session_mutex_);
  std::string cid;
  {
    std::lock_guard lock(state_mutex_);
    auto it = local_tracks_.find(track_sid);
    if (it == local_tracks_.end())
      return fail("mediaroom: no such local track");
    // The caller knows the sid but the peer connection knows the cid, so it is copied out before
    // the entry is erased.
    cid = it->second.cid;
    local_tracks_.erase(it);
    std::erase_if(local_.tracks, [&](const auto& t) { return t.sid == track_sid; });
  }
  if (auto peer = publisher())
    peer->remove_track(cid);
  asio::post(io_, [this] { publisher_negotiation_needed(); });
  return {};
}

// Muting needs no new offer: the local track changes first, then the server is told. An unknown
// sid fails before anything is sent.
Result<void> Room::set_muted(const std::string& track_sid, bool muted) {
  std::lock_guard session(session_mutex_);
  {
    std::lock_guard lock(state_mutex_);
    auto it = local_tracks_.find(track_sid);
    if (it == local_tracks_.end())
      return fail("mediaroom: no such local track");
    it->second.set_muted(muted);
    it->second.muted = muted;
    // The published description keeps its own copy of the flag, which must follow the entry's.
    for (auto& t : local_.tracks) {
      if (t.sid == track_sid)
        t.muted = muted;
    }
  }
  wire::SignalRequest request;
  request.mutable_mute()->set_sid(track_sid);
  request.mutable_mute()->set_muted(muted);
  send(request);
  return {};
}

// The server says which layers of one of our simulcast tracks anybody receives.
void Room::subscribed_qualities(const wire::SubscribedQualityUpdate& update) {
  if (!options_.dynacast)
    return;
  std::shared_ptr<VideoTrack> track;
  {
    std::lock_guard lock(state_mutex_);
    auto it = local_tracks_.find(update.track_sid());
    // Audio tracks have no layers to switch, so they are passed over along with unknown sids.
    if (it == local_tracks_.end() || !it->second.video)
      return;
    // The shared pointer keeps the track alive after the lock is released, even if it is
    // unpublished meanwhile.
    track = it->second.video;
  }
  // A copy is edited and handed back whole. Layers the update does not mention keep their active
  // flag: if it names only one quality as disabled, just the encoding with that rid is switched
  // off.
  auto encodings = track->encodings();
  for (const auto& q : update.subscribed_qualities()) {
    const auto rid = rid_of_quality(static_cast<int>(q.quality()));
    for (auto& e : encodings) {
      if (e.rid == rid)
        e.active = q.enabled();
    }
  }
  if (auto ok = track->set_encodings(encodings); !ok)
    LOG_WARN("mediaroom: could not follow the server's layers: {}", ok.error().chain_text());
}

// The server took one of our tracks away: stop sending it, as if we had unpublished it.
void Room::local_track_removed(const std::string& track_sid) {
  // session_mutex_ is not taken here: a publish holds it while waiting for the signalling thread,
  // so waiting for it on that thread would stall both until the timeout.
  std::string cid;
  std::string identity;
  {
    std::lock_guard lock(state_mutex_);
    auto it = local_tracks_.find(track_sid);
    // A track we have already unpublished ourselves is no longer listed, so it causes no second
    // removal and no event.
    if (it == local_tracks_.end())
      return;
    cid = it->second.cid;
    local_tracks_.erase(it);
    std::erase_if(local_.tracks, [&](const auto& t) { return t.sid == track_sid; });
    // Copied under the lock because the event is emitted after it is released.
    identity = local_.identity;
  }
  LOG_INFO("mediaroom: the server unpublished our track {}", track_sid);
  if (auto peer = publisher())
    peer->remove_track(cid);
  // Called directly, unlike in unpublish, as this already runs on the signalling thread.
  publisher_negotiation_needed();
  emit(event::TrackUnpublished{identity, track_sid});
}

}  // namespace brelk::mediaroom
