// Video tracks between clients through the server double: codecs, simulcast layers, encryption.
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/test_support/picture.h"
#include "testing/mediaserver/room_test_fixture.h"
#include "testing/mediaserver/signal_only_client.h"

namespace brelk::mediaserver {
namespace {

using RoomVideoTest = RoomTest;

// Feeds `picture` until `done` (which itself waits a frame time at most) holds; false after ~20 s.
template <class Done>
bool feed_until(LocalVideoTrack& track, const VideoFrame& picture, Done done) {
  // 600 rounds of about 33 ms make the roughly 20 s; a condition that returns at once would use
  // them up far sooner.
  for (int i = 0; i < 600; ++i) {
    // A picture goes in before every check, because what is waited for may depend on the track
    // still sending.
    track.push(picture);
    if (done())
      return true;
  }
  return false;
}

// The next picture of `stream` that `wanted` accepts, feeding the track meanwhile.
template <class Wanted>
std::optional<VideoFrame> next_picture(LocalVideoTrack& track, const VideoFrame& picture,
                                       RemoteVideoStream& stream, Wanted wanted) {
  std::optional<VideoFrame> found;
  // The result can be ignored: found stays empty when the rounds run out.
  feed_until(track, picture, [&] {
    auto got = stream.next(33ms);
    // Pictures that are not wanted are dropped here, so a caller can skip what was queued before a
    // change of layer.
    if (got && wanted(*got))
      found = std::move(got);
    return found.has_value();
  });
  return found;
}

// Follows one subscriber from the top layer to the low one and through a pause, then checks that
// the sender reports both layers.
TEST_F(RoomVideoTest, SimulcastCameraArrivesInTheLayerAskedFor) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto track = a->publish_video(
      {.name = "camera",
       .width = 320,
       .height = 240,
       .max_bitrate = 600'000,
       .simulcast = true,
       .simulcast_layers = {{.width = 160, .height = 120, .max_bitrate = 150'000, .max_framerate = 20}}});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  const auto encodings = (*track)->encodings();
  // The extra 160x120 layer and the full 320x240 picture make two encodings, the smaller first.
  // Its scale is 320 / 160 = 2.
  ASSERT_EQ(encodings.size(), 2u);
  EXPECT_EQ(encodings[0].rid, "q");
  EXPECT_EQ(encodings[1].rid, "h");
  EXPECT_DOUBLE_EQ(encodings[0].scale_resolution_down_by, 2.0);

  auto published = wait_for<event::TrackPublished>(*b);
  ASSERT_TRUE(published.has_value());
  EXPECT_EQ(published->publication.kind, TrackKind::video);
  EXPECT_EQ(published->publication.source, TrackSource::camera);
  EXPECT_EQ(published->publication.mime_type, "video/VP8");
  EXPECT_TRUE(published->publication.simulcast);

  const auto picture = test_support::solid_picture(320, 240, 150, 90, 200);
  // The wait for the subscription is also what paces the feed, so pictures keep flowing while the
  // event is on its way.
  ASSERT_TRUE(
      feed_until(**track, picture, [&] { return wait_for<event::TrackSubscribed>(*b, 33ms).has_value(); }));
  auto stream = b->remote_video((*track)->sid());
  ASSERT_NE(stream, nullptr);
  // Filters by width, as pictures of the lower layer may arrive before the top one.
  auto top = next_picture(**track, picture, *stream, [](const VideoFrame& f) { return f.width == 320; });
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->height, 240);
  const auto colour = test_support::mean_colour(*top);
  // The codec is lossy, so the mean colour is compared within 8 steps and not exactly.
  EXPECT_NEAR(colour.y, 150, 8);
  EXPECT_NEAR(colour.u, 90, 8);
  EXPECT_NEAR(colour.v, 200, 8);

  ASSERT_TRUE(b->set_video_quality((*track)->sid(), VideoQuality::low).has_value());
  // The same stream object carries on across the switch; 320-wide pictures still under way are
  // passed over.
  auto low = next_picture(**track, picture, *stream, [](const VideoFrame& f) { return f.width == 160; });
  ASSERT_TRUE(low.has_value());
  EXPECT_EQ(low->height, 120);

  // Pausing and resuming the track keeps the layer asked for.
  ASSERT_TRUE(b->set_track_enabled((*track)->sid(), false).has_value());
  ASSERT_TRUE(b->set_track_enabled((*track)->sid(), true).has_value());
  // Accepts either a 320-wide picture, which fails the width check below, or the 60th picture
  // without one. That is about two seconds at 30 pictures a second, time enough for a wrong switch
  // to show.
  int after_resume = 0;
  auto settled = next_picture(**track, picture, *stream,
                              [&](const VideoFrame& f) { return f.width == 320 || ++after_resume == 60; });
  ASSERT_TRUE(settled.has_value());
  EXPECT_EQ(settled->width, 160) << "the top layer came back after " << after_resume << " pictures";

  auto sent = a->stats();
  ASSERT_TRUE(sent.has_value());
  std::vector<std::string> rids;
  for (const auto& s : *sent) {
    if (s.outbound && s.kind == TrackKind::video && s.track_sid == (*track)->sid())
      rids.push_back(s.rid);
  }
  // Sorted so that the check does not depend on the order in which stats lists the layers.
  std::sort(rids.begin(), rids.end());
  EXPECT_EQ(rids, (std::vector<std::string>{"h", "q"}));
}

// The layers of `track` in `stats`, by rid (outbound) or the one inbound stream under "".
std::map<std::string, TrackStats> video_streams_of(const std::vector<TrackStats>& stats,
                                                   const std::string& sid) {
  // Two entries with the same rid would fall together, the later one winning, so the size of the
  // map is the number of distinct rids.
  std::map<std::string, TrackStats> out;
  for (const auto& s : stats) {
    if (s.kind == TrackKind::video && s.track_sid == sid)
      out[s.rid] = s;
  }
  return out;
}

// Compares the figures on the sending side, layer by layer, with those of the single stream that
// arrives, after a steady run long enough for rates to mean something.
TEST_F(RoomVideoTest, VideoStatsCarryFrameSizeRateAndCoderBothWays) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto track = a->publish_video(
      {.width = 320,
       .height = 240,
       .max_bitrate = 600'000,
       .simulcast = true,
       .simulcast_layers = {{.width = 160, .height = 120, .max_bitrate = 150'000, .max_framerate = 15}}});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  const auto picture = test_support::solid_picture(320, 240, 90, 128, 128);
  ASSERT_TRUE(
      feed_until(**track, picture, [&] { return wait_for<event::TrackSubscribed>(*b, 33ms).has_value(); }));
  auto stream = b->remote_video((*track)->sid());
  ASSERT_NE(stream, nullptr);
  // The measured run starts once the top layer has come through, so the time spent connecting is
  // not part of it.
  ASSERT_TRUE(next_picture(**track, picture, *stream, [](const VideoFrame& f) { return f.width == 320; }));
  // Two seconds at 30 pictures a second, as a camera gives them.
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < 60; ++i) {
    (*track)->push(picture);
    // Empties the receiving side as it goes, so that decoded pictures do not pile up unread.
    while (stream->try_next()) {
    }
    // Each time is reckoned from the previous target and not from now, so a late round is made up
    // for and the average rate holds.
    next += 33ms;
    std::this_thread::sleep_until(next);
  }

  auto sent = a->stats();
  ASSERT_TRUE(sent.has_value()) << sent.error().chain_text();
  const auto layers = video_streams_of(*sent, (*track)->sid());
  ASSERT_EQ(layers.size(), 2u);
  struct Expected {
    std::string rid;
    int width, height;
    double max_fps;
  };
  // The lower bound is a third of each layer's limit: 15 / 3 = 5 pictures a second for q and 30 /
  // 3 = 10 for h.
  for (const auto& want : {Expected{"q", 160, 120, 15}, Expected{"h", 320, 240, 30}}) {
    SCOPED_TRACE(want.rid);
    // Must stop here when the layer is missing, as at() would throw.
    ASSERT_TRUE(layers.contains(want.rid));
    const auto& layer = layers.at(want.rid);
    EXPECT_TRUE(layer.outbound);
    EXPECT_EQ(layer.mime_type, "video/VP8");
    EXPECT_EQ(layer.frame_width, want.width);
    EXPECT_EQ(layer.frame_height, want.height);
    // Plausible, not exact: on a loaded machine pictures come in bursts and layers are not held to their
    // limit to the frame.
    EXPECT_GE(layer.frames_per_second, want.max_fps / 3);
    EXPECT_LE(layer.frames_per_second, 35.0);
    EXPECT_GE(layer.frames, 20u);
    EXPECT_EQ(layer.implementation, "vp8enc");
    EXPECT_FALSE(layer.power_efficient);
    EXPECT_GT(layer.target_bitrate, 0u);
    EXPECT_GT(layer.total_encode_seconds, 0.0);
    EXPECT_EQ(layer.quality_limitation, QualityLimitation::none);
  }
  // The low layer's target is exactly the max_bitrate it was published with.
  EXPECT_EQ(layers.at("q").target_bitrate, 150'000u);

  auto received = b->stats();
  ASSERT_TRUE(received.has_value()) << received.error().chain_text();
  const auto inbound = video_streams_of(*received, (*track)->sid());
  // The server forwards one layer at a time, so the receiver has one inbound stream although two
  // layers are sent.
  ASSERT_EQ(inbound.size(), 1u);
  const auto& in = inbound.begin()->second;
  EXPECT_FALSE(in.outbound);
  EXPECT_EQ(in.mime_type, "video/VP8");
  EXPECT_EQ(in.frame_width, 320);
  EXPECT_EQ(in.frame_height, 240);
  EXPECT_GE(in.frames_per_second, 10.0);
  EXPECT_LE(in.frames_per_second, 35.0);
  EXPECT_GE(in.frames, 20u);
  EXPECT_EQ(in.implementation, "vp8dec");
  // Quality limitation belongs to the encoder, so an inbound stream leaves it empty instead of
  // reporting none.
  EXPECT_FALSE(in.quality_limitation.has_value());
}

// Covers a single-layer track with another codec and screen-share settings, then checks that the
// receiver's stream falls silent once the track is unpublished.
TEST_F(RoomVideoTest, H264ScreenShareArrivesAndEndsWithItsUnpublish) {
  auto a = join("@alice:x");
  auto b = join("@bob:x");
  ASSERT_TRUE(a && b);
  auto track = a->publish_video({.name = "screen",
                                 .source = TrackSource::screen_share,
                                 .codec = VideoCodec::h264,
                                 .width = 256,
                                 .height = 144,
                                 .max_bitrate = 500'000,
                                 .content_hint = ContentHint::detailed,
                                 .degradation = DegradationPreference::maintain_resolution});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  EXPECT_EQ((*track)->content_hint(), ContentHint::detailed);
  const auto picture = test_support::solid_picture(256, 144, 60, 160, 100);
  ASSERT_TRUE(
      feed_until(**track, picture, [&] { return wait_for<event::TrackSubscribed>(*b, 33ms).has_value(); }));
  auto stream = b->remote_video((*track)->sid());
  ASSERT_NE(stream, nullptr);
  auto got = next_picture(**track, picture, *stream, [](const VideoFrame&) { return true; });
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->width, 256);
  EXPECT_EQ(got->height, 144);
  EXPECT_NEAR(test_support::mean_colour(*got).y, 60, 8);
  auto sent = a->stats();
  ASSERT_TRUE(sent.has_value());
  auto received = b->stats();
  ASSERT_TRUE(received.has_value());
  const auto out = video_streams_of(*sent, (*track)->sid());
  const auto in = video_streams_of(*received, (*track)->sid());
  // Without simulcast there is one outbound entry, so begin() is the whole result.
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(out.begin()->second.implementation, "openh264enc");
  EXPECT_EQ(out.begin()->second.mime_type, "video/H264");
  EXPECT_EQ(in.begin()->second.implementation, "avdec_h264");
  EXPECT_EQ(in.begin()->second.frame_width, 256);

  ASSERT_TRUE(a->unpublish((*track)->sid()).has_value());
  ASSERT_TRUE(wait_for<event::TrackUnpublished>(*b).has_value());
  // Pictures decoded before the unpublish may still be queued; they are taken out so that the next
  // call can return only something new.
  while (stream->try_next()) {
  }
  EXPECT_FALSE(stream->next(5s).has_value());
}

// Encrypted video of every codec we send: the clear part each keeps must be enough to carry, put
// together and decode the pictures.
class EncryptedVideoTest : public RoomVideoTest, public ::testing::WithParamInterface<VideoCodec> {
 protected:
  // Keys that know Alice's key 0 as 32 bytes of `fill`.
  static std::shared_ptr<KeyProvider> knowing_alice(std::uint8_t fill) {
    // Alice's key alone is set, which is enough here because she is the only one who publishes.
    auto keys = std::make_shared<KeyProvider>();
    EXPECT_TRUE(keys->set_key("@alice:x", 0, std::vector<std::uint8_t>(32, fill)).has_value());
    return keys;
  }
};

// Bob has Alice's key and sees her picture; Carol has another key under the same index, gets the
// stream but no picture, and is told that decryption failed.
TEST_P(EncryptedVideoTest, NeedsTheSendersKey) {
  auto a = join("@alice:x", knowing_alice(0x31));
  auto b = join("@bob:x", knowing_alice(0x31));
  auto c = join("@carol:x", knowing_alice(0x32));  // a wrong key
  ASSERT_TRUE(a && b && c);

  auto track = a->publish_video({.codec = GetParam(), .width = 160, .height = 120, .max_bitrate = 300'000});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  auto published = wait_for<event::TrackPublished>(*b);
  ASSERT_TRUE(published.has_value());
  EXPECT_EQ(published->publication.mime_type, codec_mime(GetParam()));
  // Fine detail: its key frames take several packets.
  const auto picture = test_support::noisy_picture(160, 120, 180, 128, 128);
  // Waits for both streams, since Bob and Carol are subscribed independently and either may come
  // first.
  ASSERT_TRUE(feed_until(**track, picture, [&] {
    // The result is dropped on purpose: the stream check below decides, and the wait keeps the
    // loop from spinning.
    wait_for<event::TrackSubscribed>(*b, 33ms);  // paces the feed
    return b->remote_video((*track)->sid()) && c->remote_video((*track)->sid());
  }));
  auto at_b = b->remote_video((*track)->sid());
  auto at_c = c->remote_video((*track)->sid());
  ASSERT_TRUE(at_b && at_c);
  // Any picture will do, since without the right key none could be decoded; its size and
  // brightness are checked after.
  auto seen = next_picture(**track, picture, *at_b, [](const VideoFrame&) { return true; });
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->width, 160);
  EXPECT_EQ(seen->height, 120);
  EXPECT_NEAR(test_support::mean_colour(*seen).y, 180, 8);
  // Decrypted frames go to a decoder of our own making: its figures are there too.
  auto received = b->stats();
  ASSERT_TRUE(received.has_value());
  const auto inbound = video_streams_of(*received, (*track)->sid());
  ASSERT_EQ(inbound.size(), 1u);
  EXPECT_EQ(inbound.begin()->second.frame_width, 160);
  EXPECT_GE(inbound.begin()->second.frames, 1u);
  // Taken from the codec table, so the expected decoder follows the test parameter.
  EXPECT_EQ(inbound.begin()->second.implementation, rtp_video_codec(GetParam())->decoder);
  EXPECT_TRUE(wait_for<event::EncryptionStateChanged>(*c, [](const auto& e) {
    return e.participant_identity == "@alice:x" && e.state == EncryptionState::decryption_failed;
  }));
  // By now Bob has shown a picture of the same track, so Carol's empty queue is not for want of
  // anything sent.
  EXPECT_FALSE(at_c->try_next().has_value());
}

// Checks with encrypted frames that a receiver can go down a layer and up again on one stream, for
// every codec in the list.
TEST_P(EncryptedVideoTest, SimulcastLayersSwitchWithoutLosingThePicture) {
  auto a = join("@alice:x", knowing_alice(0x41));
  auto b = join("@bob:x", knowing_alice(0x41));
  ASSERT_TRUE(a && b);
  auto track = a->publish_video(
      {.codec = GetParam(),
       .width = 320,
       .height = 240,
       .max_bitrate = 600'000,
       .simulcast = true,
       .simulcast_layers = {{.width = 160, .height = 120, .max_bitrate = 200'000, .max_framerate = 20}}});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  const auto picture = test_support::noisy_picture(320, 240, 100, 128, 128);
  ASSERT_TRUE(
      feed_until(**track, picture, [&] { return wait_for<event::TrackSubscribed>(*b, 33ms).has_value(); }));
  auto stream = b->remote_video((*track)->sid());
  ASSERT_NE(stream, nullptr);
  // Begins at the top, goes down and returns, so both directions of the switch are covered.
  for (int width : {320, 160, 320}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(b->set_video_quality((*track)->sid(), width == 320 ? VideoQuality::high : VideoQuality::low)
                    .has_value());
    // Pictures of the previous width are skipped until the new layer arrives; if it never does,
    // the feed runs out and the result is empty.
    auto seen =
        next_picture(**track, picture, *stream, [&](const VideoFrame& f) { return f.width == width; });
    ASSERT_TRUE(seen.has_value());
    // The source picture never changes, so the mean brightness must be the same in both layers; a
    // damaged picture after a switch would shift it.
    EXPECT_NEAR(test_support::mean_colour(*seen).y, 100, 8);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, EncryptedVideoTest,
                         ::testing::Values(VideoCodec::vp8, VideoCodec::h264, VideoCodec::vp9),
                         [](const auto& codec) { return std::string(codec_mime(codec.param).substr(6)); });

// The set of active encodings must shrink and move with what Bob receives, down to none once he
// has left.
TEST_F(RoomVideoTest, WithDynacastOnlyTheLayersReceivedAreEncoded) {
  // The fixture's join does not offer dynacast, so Alice connects directly, with a token for the
  // same room and signed with the secret the fixture's server was started with.
  const auto token = [&](const std::string& identity) {
    return mint_access_token("brelk-dev", "e2e-secret", {.identity = identity, .room = "!voice:x"},
                             std::chrono::system_clock::now(), std::chrono::seconds(600));
  };
  auto a = connect_room(server_->url(), token("@alice:x"), {.dynacast = true, .loopback_only = true});
  ASSERT_TRUE(a.has_value()) << a.error().chain_text();
  auto b = join("@bob:x");
  ASSERT_TRUE(b);
  auto track = (*a)->publish_video(
      {.width = 320,
       .height = 240,
       .max_bitrate = 500'000,
       .simulcast = true,
       .simulcast_layers = {{.width = 160, .height = 120, .max_bitrate = 150'000, .max_framerate = 15}}});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  const auto picture = test_support::solid_picture(320, 240, 120, 128, 128);
  // Reads the encodings afresh on each call, because they change while the track is being fed.
  auto active = [&] {
    std::vector<std::string> rids;
    for (const auto& e : (*track)->encodings()) {
      if (e.active)
        rids.push_back(e.rid);
    }
    return rids;
  };
  ASSERT_TRUE(
      feed_until(**track, picture, [&] { return wait_for<event::TrackSubscribed>(*b, 33ms).has_value(); }));
  auto stream = b->remote_video((*track)->sid());
  ASSERT_NE(stream, nullptr);
  // Bob receives the top layer: only it is encoded.
  EXPECT_TRUE(next_picture(**track, picture, *stream, [&](const VideoFrame& f) {
    // Width and active layers have to agree in the same check: the picture alone could arrive
    // while the other layer is still being encoded.
    return f.width == 320 && active() == std::vector<std::string>{"h"};
  }));
  ASSERT_TRUE(b->set_video_quality((*track)->sid(), VideoQuality::low).has_value());
  EXPECT_TRUE(next_picture(**track, picture, *stream, [&](const VideoFrame& f) {
    // After the switch the roles are reversed: q is encoded and h has been turned off.
    return f.width == 160 && active() == std::vector<std::string>{"q"};
  }));
  b->close();
  // Feeding goes on after Bob has left, and the layers must switch off while pictures are still
  // offered.
  EXPECT_TRUE(feed_until(**track, picture, [&] {
    wait_for<event::ParticipantDisconnected>(**a, 33ms);
    return active().empty();
  }));
}

// Current clients subscribe by the size they show a track at, not by a quality.
TEST_F(RoomVideoTest, ASizeAskedForGetsTheLayerThatFitsIt) {
  const auto token = [&](const std::string& identity) {
    return mint_access_token("brelk-dev", "e2e-secret", {.identity = identity, .room = "!voice:x"},
                             std::chrono::system_clock::now(), std::chrono::seconds(600));
  };
  auto a = connect_room(server_->url(), token("@alice:x"), {.dynacast = true, .loopback_only = true});
  ASSERT_TRUE(a.has_value()) << a.error().chain_text();
  // Bob is played by a client that sends signal requests directly, so the test can ask for a size
  // in the wire format itself.
  SignalOnlyClient signalling;
  auto bob = signalling.connect(server_->url(), {.token = token("@bob:x")});
  ASSERT_TRUE(bob.has_value()) << bob.error().chain_text();
  auto track = (*a)->publish_video(
      {.width = 320,
       .height = 240,
       .max_bitrate = 500'000,
       .simulcast = true,
       .simulcast_layers = {{.width = 160, .height = 120, .max_bitrate = 150'000, .max_framerate = 15}}});
  ASSERT_TRUE(track.has_value()) << track.error().chain_text();
  const auto picture = test_support::solid_picture(320, 240, 120, 128, 128);
  // What the publisher encodes follows the layer the server forwards to Bob.
  auto encoded_becomes = [&](std::vector<std::string> wanted) {
    return feed_until(**track, picture, [&] {
      // No such event is expected; the wait gives the loop its pace and reads Alice's events
      // meanwhile.
      wait_for<event::ParticipantDisconnected>(**a, 33ms);
      std::vector<std::string> rids;
      for (const auto& e : (*track)->encodings()) {
        if (e.active)
          rids.push_back(e.rid);
      }
      // An exact match: a second layer still being encoded beside the wanted one does not pass.
      return rids == wanted;
    });
  };
  // Before any size is asked for, the top layer is the one in use. This is also the starting point
  // that makes the first case below a real change.
  ASSERT_TRUE(encoded_becomes({"h"}));
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::string layer;
  };
  // The expected layer alternates, so each case has to cause a switch and cannot pass on the state
  // left by the one before. 170x130 is slightly larger than the low layer and still gets it, while
  // 200x150, a quarter wider than 160, gets the top one.
  for (const Case& c :
       std::vector<Case>{{160, 120, "q"}, {320, 240, "h"}, {170, 130, "q"}, {200, 150, "h"}}) {
    mediaroom::wire::SignalRequest setting;
    // The setting names the track by sid, the one the server gave on publishing.
    setting.mutable_track_setting()->add_track_sids((*track)->sid());
    setting.mutable_track_setting()->set_width(c.width);
    setting.mutable_track_setting()->set_height(c.height);
    bob->client->send(setting);
    EXPECT_TRUE(encoded_becomes({c.layer})) << c.width << "x" << c.height;
  }
}

// An unsupported codec must come back as an error from publish_video, with the room still there,
// and not as a track that never sends.
TEST_F(RoomVideoTest, AV1IsRefusedWhereTheEngineCannotSendIt) {
  auto a = join("@alice:x");
  ASSERT_TRUE(a);
  auto track = a->publish_video({.codec = VideoCodec::av1, .width = 160, .height = 120});
  ASSERT_FALSE(track.has_value());
  // The error text has to name the codec's MIME type, so that the reader can tell what was
  // refused.
  EXPECT_NE(track.error().chain_text().find("video/AV1"), std::string::npos);
}

}  // namespace
}  // namespace brelk::mediaserver
