// Two peer connections in one process, wired to each other directly.
#include "platform/mediaroom/peer/peer_connection.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/mediaroom/peer/audio_level.h"
#include "platform/mediaroom/test_support/picture.h"
#include "platform/mediaroom/test_support/tone.h"

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::int16_t> audio;
  std::vector<std::string> messages;
  std::vector<std::string> opened;
  std::vector<std::uint32_t> remote_ssrcs;
  std::vector<std::string> remote_mids;
  std::vector<std::string> remote_encodings;
  std::map<std::string, std::vector<VideoFrame>> video;     // by mid
  std::vector<std::uint32_t> rtp_timestamps;                // of RTP packets received as such
  std::vector<std::string> rtp_mids;                        // the section each of them came in
  std::vector<std::optional<PacketAudioLevel>> rtp_levels;  // the audio level each of them carries
  std::vector<std::chrono::steady_clock::time_point> audio_arrivals;
  std::vector<bool> key_frames;  // of the encoded frames the receiving transform saw, in order

  template <class Pred>
  bool wait(Pred pred, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, timeout, [&] { return pred(); });
  }
};

PeerCallbacks callbacks_for(Inbox& inbox, std::function<PeerConnection*()> other) {
  PeerCallbacks cb;
  cb.on_ice_candidate = [other](unsigned mline, std::string candidate) {
    if (auto* peer = other())
      peer->add_ice_candidate(mline, candidate);
  };
  cb.on_data_open = [&inbox](const std::string& label) {
    std::lock_guard lock(inbox.m);
    inbox.opened.push_back(label);
    inbox.cv.notify_all();
  };
  cb.on_data = [&inbox](const std::string& label, std::string bytes) {
    std::lock_guard lock(inbox.m);
    inbox.messages.push_back(label + ":" + bytes);
    inbox.cv.notify_all();
  };
  cb.on_remote_track = [&inbox](const std::string& mid, const std::string&, std::uint32_t ssrc,
                                const std::string& encoding) {
    std::lock_guard lock(inbox.m);
    inbox.remote_encodings.push_back(encoding);
    inbox.remote_ssrcs.push_back(ssrc);
    inbox.remote_mids.push_back(mid);
    inbox.cv.notify_all();
  };
  cb.on_audio_frame = [&inbox](const std::string&, AudioFrame frame) {
    std::lock_guard lock(inbox.m);
    EXPECT_EQ(frame.samples.size(), static_cast<std::size_t>(kSamplesPer10ms));
    inbox.audio.insert(inbox.audio.end(), frame.samples.begin(), frame.samples.end());
    inbox.audio_arrivals.push_back(std::chrono::steady_clock::now());
    inbox.cv.notify_all();
  };
  cb.on_video_frame = [&inbox](const std::string& mid, VideoFrame frame) {
    std::lock_guard lock(inbox.m);
    inbox.video[mid].push_back(std::move(frame));
    inbox.cv.notify_all();
  };
  cb.on_rtp_packet = [&inbox](const std::string& mid, std::span<const std::uint8_t> packet) {
    if (packet.size() < 12)
      return;
    std::lock_guard lock(inbox.m);
    inbox.rtp_mids.push_back(mid);
    inbox.rtp_timestamps.push_back(static_cast<std::uint32_t>(packet[4]) << 24 | packet[5] << 16 |
                                   packet[6] << 8 | packet[7]);
    inbox.rtp_levels.push_back(read_audio_level(packet, kAudioLevelExtensionId));
    inbox.cv.notify_all();
  };
  return cb;
}

class PeerPair : public testing::Test {
 protected:
  void SetUp() override {
    auto a = PeerConnection::create({.name = "a", .loopback_only = true},
                                    callbacks_for(a_in_, [this] { return peer(b_); }));
    ASSERT_TRUE(a.has_value()) << a.error().chain_text();
    auto b_callbacks = callbacks_for(b_in_, [this] { return peer(a_); });
    if (b_sees_encoded_frames_) {
      // VP8: the first bit of a frame is 0 in a key frame.
      b_callbacks.transform_received = [this](const std::string&, const std::string&,
                                              std::span<const std::uint8_t> frame) {
        std::lock_guard lock(b_in_.m);
        b_in_.key_frames.push_back(!frame.empty() && (frame[0] & 1) == 0);
        b_in_.cv.notify_all();
        return std::optional(std::vector<std::uint8_t>(frame.begin(), frame.end()));
      };
    }
    auto b = PeerConnection::create({.name = "b",
                                     .loopback_only = true,
                                     .jitter_latency_ms = b_jitter_latency_ms_,
                                     .audio_jitter_floor_ms = b_audio_jitter_floor_ms_,
                                     .sink_sync = b_sink_sync_,
                                     .audio_sink_sync = b_audio_sink_sync_,
                                     .receive = b_receive_},
                                    std::move(b_callbacks));
    ASSERT_TRUE(b.has_value()) << b.error().chain_text();
    std::lock_guard lock(wiring_);
    a_ = std::move(*a);
    b_ = std::move(*b);
  }
  void TearDown() override {
    if (a_)
      a_->close();
    if (b_)
      b_->close();
  }

  // The engine's threads reach the other peer through this while the test sets them up.
  PeerConnection* peer(const std::unique_ptr<PeerConnection>& which) {
    std::lock_guard lock(wiring_);
    return which.get();
  }

  // `as_b_reads_it` makes of A's offer what B is given.
  void negotiate(const std::function<std::string(const std::string&)>& as_b_reads_it = {}) {
    auto offer = a_->create_offer();
    ASSERT_TRUE(offer.has_value()) << offer.error().chain_text();
    ASSERT_TRUE(a_->set_local_description(SdpType::offer, *offer).has_value());
    offer_ = *offer;
    auto remote = b_->set_remote_description(SdpType::offer, as_b_reads_it ? as_b_reads_it(*offer) : *offer);
    ASSERT_TRUE(remote.has_value()) << remote.error().chain_text();
    auto answer = b_->create_answer();
    ASSERT_TRUE(answer.has_value()) << answer.error().chain_text();
    ASSERT_TRUE(b_->set_local_description(SdpType::answer, *answer).has_value());
    ASSERT_TRUE(a_->set_remote_description(SdpType::answer, *answer).has_value());
  }

  // Until the connection is up, what is pushed goes nowhere: pushes a frame at a time until b has some.
  bool push_until_flowing(const std::function<void()>& push, const std::function<bool()>& arrived) {
    for (int i = 0; i < 500; ++i) {
      push();
      if (b_in_.wait(arrived, 10ms))
        return true;
    }
    return false;
  }

  PeerSettings::Receive b_receive_ = PeerSettings::Receive::decoded_audio;
  bool b_sees_encoded_frames_ = false;
  unsigned b_jitter_latency_ms_ = 20;
  std::optional<unsigned> b_audio_jitter_floor_ms_{};
  bool b_sink_sync_ = false;
  bool b_audio_sink_sync_ = false;
  std::mutex wiring_;
  std::string offer_;  // the last one negotiate() made
  Inbox a_in_, b_in_;
  std::unique_ptr<PeerConnection> a_, b_;
};

TEST_F(PeerPair, ToneAndDataCross) {
  ASSERT_TRUE(a_->create_data_channel("_reliable", true, std::nullopt).has_value());
  auto feed = a_->add_audio_track({.stream_id = "TR_tone"});
  ASSERT_TRUE(feed.has_value()) << feed.error().chain_text();
  test_support::ToneSource tone(1000.0, 0.5);
  negotiate();
  (*feed)->release();

  ASSERT_TRUE(a_in_.wait([&] { return !a_in_.opened.empty(); })) << "data channel never opened";
  const std::string hello = "hello";
  EXPECT_TRUE(a_->send_data("_reliable",
                            std::span(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size())));
  ASSERT_TRUE(b_in_.wait([&] { return !b_in_.messages.empty(); }));
  EXPECT_EQ(b_in_.messages.front(), "_reliable:hello");

  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < 150; ++i) {
    (*feed)->push(tone.next());
    next += 10ms;
    std::this_thread::sleep_until(next);
  }
  ASSERT_TRUE(b_in_.wait([&] { return b_in_.audio.size() >= 50u * kSamplesPer10ms; }));
  std::vector<std::int16_t> tail;
  {
    std::lock_guard lock(b_in_.m);
    tail.assign(b_in_.audio.end() - 50 * kSamplesPer10ms, b_in_.audio.end());
    // Tracks are told apart by their media section on both sides.
    ASSERT_EQ(b_in_.remote_mids.size(), 1u);
    EXPECT_FALSE((*feed)->mid().empty());
    EXPECT_EQ(b_in_.remote_mids.front(), (*feed)->mid());
    EXPECT_EQ(b_in_.remote_ssrcs.front(), (*feed)->ssrc());
  }
  EXPECT_GT(test_support::rms(tail), 0.2);
  EXPECT_NEAR(test_support::dominant_frequency(tail), 1000.0, 30.0);

  auto sent = a_->stats();
  ASSERT_TRUE(sent.has_value());
  bool outbound = false;
  for (const auto& s : *sent) {
    if (s.kind == RtpStreamStats::Kind::outbound && s.ssrc == (*feed)->ssrc())
      outbound = s.packets > 0;
  }
  EXPECT_TRUE(outbound);
  auto received = b_->stats();
  ASSERT_TRUE(received.has_value());
  bool inbound = false;
  for (const auto& s : *received) {
    if (s.kind == RtpStreamStats::Kind::inbound && s.ssrc == (*feed)->ssrc())
      inbound = s.packets > 100;
  }
  EXPECT_TRUE(inbound);

  // Each end's transport names the pair in use, and the pair our host candidate on loopback.
  for (auto* peer : {a_.get(), b_.get()}) {
    auto route = peer->transport_stats();
    ASSERT_TRUE(route.has_value()) << route.error().chain_text();
    ASSERT_EQ(route->transports.size(), 1u);
    ASSERT_EQ(route->candidate_pairs.size(), 1u);
    EXPECT_EQ(route->transports[0].selected_candidate_pair_id, route->candidate_pairs[0].id);
    ASSERT_EQ(route->local_candidates.size(), 1u);
    const auto& local = route->local_candidates[0];
    EXPECT_EQ(local.id, route->candidate_pairs[0].local_candidate_id);
    EXPECT_EQ(local.candidate_type, "host");
    EXPECT_EQ(local.protocol, "udp");
    EXPECT_EQ(local.network_type, "loopback");
    EXPECT_EQ(local.relay_protocol, std::nullopt);
  }
}

class RtpPeerPair : public PeerPair {
 protected:
  RtpPeerPair() { b_receive_ = PeerSettings::Receive::rtp; }
};

// Frames pushed unevenly (here in bursts, as fast as they come) still step the RTP clock by their samples.
TEST_F(RtpPeerPair, AudioTimestampsCountSamples) {
  auto feed = a_->add_audio_track({.stream_id = "TR_count"});
  ASSERT_TRUE(feed.has_value());
  test_support::ToneSource tone(440.0, 0.5);
  negotiate();
  (*feed)->release();
  ASSERT_TRUE(
      push_until_flowing([&] { (*feed)->push(tone.next()); }, [&] { return !b_in_.rtp_timestamps.empty(); }));
  {
    std::lock_guard lock(b_in_.m);
    b_in_.rtp_timestamps.clear();
  }
  for (int burst = 0; burst < 3; ++burst) {
    std::size_t before = 0;
    {
      std::lock_guard lock(b_in_.m);
      before = b_in_.rtp_timestamps.size();
    }
    for (int i = 0; i < 6; ++i)
      (*feed)->push(tone.next());
    ASSERT_TRUE(b_in_.wait([&] { return b_in_.rtp_timestamps.size() >= before + 5; }));
  }
  std::lock_guard lock(b_in_.m);
  std::size_t exact = 0;
  for (std::size_t i = 1; i < b_in_.rtp_timestamps.size(); ++i) {
    const std::uint32_t step = b_in_.rtp_timestamps[i] - b_in_.rtp_timestamps[i - 1];
    EXPECT_EQ(step % 480, 0u) << "packet " << i;
    exact += step == 480 ? 1 : 0;
  }
  EXPECT_GE(exact, 12u);
}

// Every packet tells how loud its audio is, in the extension the offer names, silence as silence.
TEST_F(RtpPeerPair, AudioPacketsCarryTheLevelOfTheirSound) {
  auto feed = a_->add_audio_track({.stream_id = "TR_level"});
  ASSERT_TRUE(feed.has_value());
  negotiate();
  EXPECT_NE(
      offer_.find("a=extmap:" + std::to_string(kAudioLevelExtensionId) + " " + std::string(kAudioLevelUri)),
      std::string::npos)
      << offer_;
  (*feed)->release();
  test_support::ToneSource silence(440.0, 0.0);
  test_support::ToneSource tone(440.0, 0.5);
  ASSERT_TRUE(
      push_until_flowing([&] { (*feed)->push(silence.next()); }, [&] { return !b_in_.rtp_levels.empty(); }));
  // The levels of the packets of `frames` frames of `source`, pushed a few at a time as the live source
  // takes them. The first ones may still carry frames pushed before (those on their way, and the
  // encoder's look-ahead): they are left out.
  auto levels_of = [&](test_support::ToneSource& source, std::size_t frames) {
    std::size_t before = 0;
    {
      std::lock_guard lock(b_in_.m);
      before = b_in_.rtp_levels.size();
    }
    for (std::size_t pushed = 0; pushed < frames;) {
      for (int i = 0; i < 5; ++i, ++pushed)
        (*feed)->push(source.next());
      EXPECT_TRUE(b_in_.wait([&] { return b_in_.rtp_levels.size() + 1 >= before + pushed; }));
    }
    std::lock_guard lock(b_in_.m);
    EXPECT_GE(b_in_.rtp_levels.size(), before + 25);
    const std::size_t from = std::min(before + 10, b_in_.rtp_levels.size());
    return std::vector(b_in_.rtp_levels.begin() + std::ptrdiff_t(from), b_in_.rtp_levels.end());
  };
  for (const auto& level : levels_of(silence, 30))
    EXPECT_EQ(level, (PacketAudioLevel{.level = kSilentAudioLevel, .voice = false}));
  for (const auto& level : levels_of(tone, 30)) {
    ASSERT_TRUE(level.has_value());
    EXPECT_NEAR(level->level, 9, 1) << "a half-scale tone is -9 dBov";
    EXPECT_TRUE(level->voice);
  }
  for (const auto& level : levels_of(silence, 30))
    EXPECT_EQ(level, (PacketAudioLevel{.level = kSilentAudioLevel, .voice = false}));
}

// 10 ms Opus packets of a tone, in RTP, one after another; of silence while told to be silent.
class OpusPackets {
 public:
  OpusPackets()
      : encoder_(opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error_), &opus_encoder_destroy) {}
  bool ok() const { return error_ == OPUS_OK; }
  void set_silent(bool silent) { silent_ = silent; }

  std::vector<std::uint8_t> next() {
    auto pcm = tone_.next();
    if (silent_)
      std::ranges::fill(pcm.samples, std::int16_t{0});
    std::vector<std::uint8_t> packet(12 + 1500);
    const auto size =
        opus_encode(encoder_.get(), pcm.samples.data(), kSamplesPer10ms, packet.data() + 12, 1500);
    packet.resize(12 + static_cast<std::size_t>(std::max(0, size)));
    const std::uint32_t timestamp = sequence_ * kSamplesPer10ms;
    const std::uint8_t header[12] = {0x80,
                                     111,
                                     static_cast<std::uint8_t>(sequence_ >> 8),
                                     static_cast<std::uint8_t>(sequence_),
                                     static_cast<std::uint8_t>(timestamp >> 24),
                                     static_cast<std::uint8_t>(timestamp >> 16),
                                     static_cast<std::uint8_t>(timestamp >> 8),
                                     static_cast<std::uint8_t>(timestamp),
                                     0x12,
                                     0x34,
                                     0x56,
                                     0x78};
    std::copy(std::begin(header), std::end(header), packet.begin());
    ++sequence_;
    return packet;
  }
  std::uint16_t made() const { return sequence_; }

 private:
  int error_ = OPUS_OK;
  std::unique_ptr<OpusEncoder, decltype(&opus_encoder_destroy)> encoder_;
  test_support::ToneSource tone_{440.0, 0.5};
  std::uint16_t sequence_ = 0;
  bool silent_ = false;
};

// `sdp` with the section of `mid` listing no SSRC and mapping the mid header extension to `id`, as a
// sender of simulcast layers offers it.
std::string without_ssrcs_naming_mids(const std::string& sdp, const std::string& mid, int id) {
  // The session part, then each media section from its "m=" line.
  std::vector<std::vector<std::string>> sections(1);
  for (std::size_t at = 0; at < sdp.size();) {
    const auto end = sdp.find('\n', at);
    const auto next = end == std::string::npos ? sdp.size() : end + 1;
    std::string line = sdp.substr(at, next - at);
    at = next;
    if (line.starts_with("m="))
      sections.emplace_back();
    sections.back().push_back(std::move(line));
  }
  std::string out;
  for (const auto& section : sections) {
    const bool named = std::ranges::any_of(section, [&](const std::string& line) {
      return line == "a=mid:" + mid + "\r\n" || line == "a=mid:" + mid + "\n";
    });
    for (const auto& line : section) {
      if (!(named && line.starts_with("a=ssrc")))
        out += line;
    }
    if (named)
      out += "a=extmap:" + std::to_string(id) + " urn:ietf:params:rtp-hdrext:sdes:mid\r\n";
  }
  return out;
}

// `packet` (a 12-byte header and its payload) carrying header extension element `id` with `mid`.
std::vector<std::uint8_t> naming_mid(std::vector<std::uint8_t> packet, int id, const std::string& mid) {
  std::vector<std::uint8_t> block{0xBE, 0xDE, 0, 0, static_cast<std::uint8_t>(id << 4 | (mid.size() - 1))};
  block.insert(block.end(), mid.begin(), mid.end());
  while (block.size() % 4 != 0)
    block.push_back(0);
  block[3] = static_cast<std::uint8_t>((block.size() - 4) / 4);
  packet[0] |= 0x10;
  packet.insert(packet.begin() + 12, block.begin(), block.end());
  return packet;
}

// A stream whose SSRC the offer does not list (as a sender's simulcast layers) comes in the section its
// packets name, not in the first one of the bundle, where the engine puts it.
TEST_F(RtpPeerPair, AStreamTheOfferListsNoSsrcOfComesInTheSectionItsPacketsName) {
  auto first = a_->add_rtp_track("TR_first");
  auto named = a_->add_rtp_track("TR_named");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(named.has_value());
  constexpr int kMidId = 9;
  std::string mid;
  negotiate([&](const std::string& offer) {
    mid = (*named)->mid();
    return without_ssrcs_naming_mids(offer, mid, kMidId);
  });
  ASSERT_FALSE(mid.empty());
  ASSERT_NE(mid, (*first)->mid());
  (*named)->release();
  OpusPackets opus;
  ASSERT_TRUE(opus.ok());
  ASSERT_TRUE(push_until_flowing([&] { (*named)->push(naming_mid(opus.next(), kMidId, mid)); },
                                 [&] { return b_in_.rtp_mids.size() >= 5; }));
  std::lock_guard lock(b_in_.m);
  for (const auto& received : b_in_.rtp_mids)
    EXPECT_EQ(received, mid);
}

class JitterPeerPair : public PeerPair {
 protected:
  JitterPeerPair() {
    b_jitter_latency_ms_ = 100;
    b_sink_sync_ = true;
    b_audio_sink_sync_ = true;
  }

  // A track of Opus packets from A that B already plays out; null (with the failure noted) otherwise.
  std::shared_ptr<LocalRtpFeed> flowing_opus_track(std::string stream_id) {
    auto feed = a_->add_rtp_track(std::move(stream_id));
    if (!feed.has_value() || !opus_.ok()) {
      ADD_FAILURE() << "no track to send";
      return nullptr;
    }
    negotiate();
    (*feed)->release();
    if (!push_until_flowing([&] { (*feed)->push(opus_.next()); },
                            [&] { return !b_in_.audio_arrivals.empty(); })) {
      ADD_FAILURE() << "no audio reached B";
      return nullptr;
    }
    return *feed;
  }

  // B's figures of the stream `feed` sends.
  AudioFigures figures_of(const LocalRtpFeed& feed) {
    auto stats = b_->stats();
    EXPECT_TRUE(stats.has_value());
    for (const auto& s : stats ? *stats : std::vector<RtpStreamStats>{}) {
      if (s.kind == RtpStreamStats::Kind::inbound && s.ssrc == feed.ssrc() && s.audio)
        return *s.audio;
    }
    ADD_FAILURE() << "no audio figures of the stream";
    return AudioFigures{};
  }

  // Sends `count` packets at the live pace, leaving out every tenth when `lossy`, and waits out what is
  // still in the jitter buffer.
  void send_paced(LocalRtpFeed& feed, int count, bool lossy) {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      const auto packet = opus_.next();
      if (!lossy || i % 10 != 5)
        feed.push(packet);
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(300ms);
  }

  // Pushes `bursts` bursts of four packets, one burst every 40 ms as a network delivering them bunched
  // would. A busy machine only adds jitter of its own to that, which the jitter buffer absorbs as well.
  void push_in_bursts(LocalRtpFeed& feed, int bursts) {
    auto next = std::chrono::steady_clock::now();
    for (int burst = 0; burst < bursts; ++burst) {
      for (int i = 0; i < kBurst; ++i)
        feed.push(opus_.next());
      next += kBurst * 10ms;
      std::this_thread::sleep_until(next);
    }
  }

  // How unevenly B's last `frames` frames were handed over: for every run of a burst's length, how far
  // the hand-overs stray from one every 10 ms, in ms; the median of those. Frames handed over in the
  // bursts they came in stray by 30 ms in every run. A frame that a busy machine hands over late moves
  // only the few runs it is in, so they do not move the median.
  double median_burst_spread_ms(std::size_t frames) {
    std::lock_guard lock(b_in_.m);
    const auto& at = b_in_.audio_arrivals;
    EXPECT_GE(at.size(), frames + kBurst);
    const std::size_t from = at.size() - std::min(at.size(), frames);
    // Each frame's hand-over less its place on a 10 ms timeline.
    std::vector<double> offsets;
    for (std::size_t i = from; i < at.size(); ++i)
      offsets.push_back(std::chrono::duration<double, std::milli>(at[i] - at[from]).count() -
                        10.0 * static_cast<double>(i - from));
    std::vector<double> spreads;
    for (std::size_t i = 0; i + kBurst <= offsets.size(); ++i) {
      const auto [low, high] = std::minmax_element(offsets.begin() + std::ptrdiff_t(i),
                                                   offsets.begin() + std::ptrdiff_t(i + kBurst));
      spreads.push_back(*high - *low);
    }
    if (spreads.empty())
      return 0;
    std::ranges::nth_element(spreads, spreads.begin() + std::ptrdiff_t(spreads.size() / 2));
    return spreads[spreads.size() / 2];
  }

  // Pushes `packets` packets of a tone at the live source's pace after the silence B already plays out,
  // and returns how long each of them took from its push to its frame's hand-over at B, in ms. The first
  // frame with sound in it is the first packet's: so each frame is matched to its packet without a
  // wait for the stream to fall quiet.
  std::vector<double> waits_of_steady_tone(LocalRtpFeed& feed, int packets) {
    constexpr double kSoundRms = 0.01;
    std::vector<std::chrono::steady_clock::time_point> pushed;
    opus_.set_silent(false);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < packets; ++i) {
      feed.push(opus_.next());
      pushed.push_back(std::chrono::steady_clock::now());
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
    auto first_with_sound = [&]() -> std::optional<std::size_t> {
      for (std::size_t i = 0; i < b_in_.audio_arrivals.size(); ++i) {
        const std::span frame(b_in_.audio.data() + i * kSamplesPer10ms, kSamplesPer10ms);
        if (test_support::rms(frame) > kSoundRms)
          return i;
      }
      return std::nullopt;
    };
    auto handed_over = [&] {
      const auto first = first_with_sound();
      return first ? b_in_.audio_arrivals.size() - *first : 0;
    };
    // A packet the jitter buffer gave up on may leave no frame: the few frames short of all are not waited
    // for.
    EXPECT_TRUE(b_in_.wait([&] { return handed_over() + 5 >= pushed.size(); }))
        << "frames of the tone handed over";
    std::lock_guard lock(b_in_.m);
    const auto first = first_with_sound().value_or(b_in_.audio_arrivals.size());
    std::vector<double> waits;
    for (std::size_t i = 0; i < pushed.size() && first + i < b_in_.audio_arrivals.size(); ++i)
      waits.push_back(
          std::chrono::duration<double, std::milli>(b_in_.audio_arrivals[first + i] - pushed[i]).count());
    return waits;
  }

  static constexpr int kBurst = 4;
  OpusPackets opus_;
};

// Packets that arrive in bursts (40 ms of audio at once, every 40 ms) play out one every 10 ms.
TEST_F(JitterPeerPair, BurstyArrivalsPlayOutEvenly) {
  const auto feed = flowing_opus_track("TR_bursty");
  ASSERT_TRUE(feed);
  push_in_bursts(*feed, 25);
  EXPECT_LT(median_burst_spread_ms(60), 15.0) << "frames handed over as they came, a burst at once";
}

// Pictures paced on the pipeline clock, received audio handed over for the player to pace.
class PlayerPacedPeerPair : public JitterPeerPair {
 protected:
  PlayerPacedPeerPair() {
    b_jitter_latency_ms_ = 200;
    b_audio_sink_sync_ = false;
  }
};

// Packets in order leave the jitter buffer at once and their audio is handed over without waiting out
// the buffer's depth, which only missing packets are waited for.
TEST_F(PlayerPacedPeerPair, SteadyVoiceIsHandedOverWithoutWaitingOutTheDepth) {
  opus_.set_silent(true);
  const auto feed = flowing_opus_track("TR_paced");
  ASSERT_TRUE(feed);
  const auto waits = waits_of_steady_tone(*feed, 100);
  ASSERT_FALSE(waits.empty());
  // The shortest: a busy machine only ever adds to a packet's way, and a held frame waits the depth.
  EXPECT_LT(std::ranges::min(waits), 100.0) << "from a packet pushed to its frame handed over, 200 ms deep";
}

class AdaptiveJitterPeerPair : public JitterPeerPair {
 protected:
  AdaptiveJitterPeerPair() { b_audio_jitter_floor_ms_ = 5; }
};

// Steady packets leave the jitter buffer near its floor, not at the 100 ms its streams were made with.
TEST_F(AdaptiveJitterPeerPair, SteadyVoiceWaitsLittleInTheJitterBuffer) {
  opus_.set_silent(true);
  const auto feed = flowing_opus_track("TR_steady");
  ASSERT_TRUE(feed);
  const auto waits = waits_of_steady_tone(*feed, 300);
  ASSERT_FALSE(waits.empty());
  // At the made-with depth every frame waits at least its 100 ms. The shortest wait is the depth in force
  // plus the way itself: a busy machine's late wake-ups lengthen single waits, and the depth only grows
  // for the lateness they really gave the packets.
  EXPECT_LT(std::ranges::min(waits), 85.0) << "from a packet pushed to its frame played out";
}

// Packets in bursts grow the depth until they play out evenly again.
TEST_F(AdaptiveJitterPeerPair, BurstyArrivalsStillPlayOutEvenly) {
  const auto feed = flowing_opus_track("TR_bursty");
  ASSERT_TRUE(feed);
  push_in_bursts(*feed, 50);
  EXPECT_LT(median_burst_spread_ms(100), 15.0) << "frames handed over as they came, a burst at once";
}

// Every tenth packet of a tone lost on the way: the decoder is told to cover the lost audio, none of it
// in silence, and the packets that came wait out the jitter buffer's depth.
TEST_F(JitterPeerPair, LossesAndWaitsAreCountedPerStream) {
  const auto feed = flowing_opus_track("TR_lossy");
  ASSERT_TRUE(feed);
  const AudioFigures before = figures_of(*feed);
  EXPECT_EQ(before.silent_concealed_samples, 0u);
  // Packets of the start-up that were sent but not yet played out still come after `before`; how many
  // depends on how long the start took, not on the stream.
  auto still_coming = [made = std::uint64_t{opus_.made()}](std::uint64_t packets_through) {
    return made - std::min(made, packets_through);
  };
  const std::uint64_t still_to_emit = still_coming(before.jitter_buffer_emitted);
  const std::uint64_t still_to_decode = still_coming(before.samples_received / kSamplesPer10ms);
  send_paced(*feed, 200, true);
  const AudioFigures after = figures_of(*feed);
  const auto decoded = after.samples_received - before.samples_received;
  const auto concealed = after.concealed_samples - before.concealed_samples;
  const auto emitted = after.jitter_buffer_emitted - before.jitter_buffer_emitted;
  const double delay_ms = (after.jitter_buffer_delay_seconds - before.jitter_buffer_delay_seconds) * 1000 /
                          static_cast<double>(std::max<std::uint64_t>(emitted, 1));
  // Of 200 packets sent 20 were lost; those of the start-up still in the jitter buffer came too.
  EXPECT_GE(decoded, 180u * kSamplesPer10ms);
  EXPECT_LE(decoded, (180u + still_to_decode) * kSamplesPer10ms);
  EXPECT_NEAR(static_cast<double>(concealed), 20.0 * kSamplesPer10ms, 2.0 * kSamplesPer10ms);
  EXPECT_EQ(after.silent_concealed_samples, 0u) << "the tone never fell silent";
  EXPECT_GE(emitted, 180u);
  EXPECT_LE(emitted, 180u + still_to_emit);
  EXPECT_GE(delay_ms, 70.0) << "the jitter buffer's depth";
  EXPECT_LT(delay_ms, 150.0);
}

// A sender that fell silent and then loses packets: what the decoder covers is concealed in silence.
TEST_F(JitterPeerPair, LossesWhileTheSenderIsSilentAreConcealedInSilence) {
  const auto feed = flowing_opus_track("TR_silent");
  ASSERT_TRUE(feed);
  opus_.set_silent(true);
  send_paced(*feed, 50, false);
  const AudioFigures before = figures_of(*feed);
  send_paced(*feed, 200, true);
  const AudioFigures after = figures_of(*feed);
  const auto concealed = after.concealed_samples - before.concealed_samples;
  const auto silent = after.silent_concealed_samples - before.silent_concealed_samples;
  // 20 packets lost; how much the decoder is told to cover of silence varies with its packets' sizes.
  EXPECT_GE(concealed, 10u * kSamplesPer10ms);
  EXPECT_EQ(silent, concealed);
}

TEST_F(PeerPair, MutedFeedSendsNothing) {
  auto feed = a_->add_audio_track({.stream_id = "TR_m"});
  ASSERT_TRUE(feed.has_value());
  test_support::ToneSource tone(440.0, 0.5);
  negotiate();
  (*feed)->release();
  auto pace = [&, next = std::chrono::steady_clock::now()](int frames) mutable {
    for (int i = 0; i < frames; ++i) {
      (*feed)->push(tone.next());
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  };
  pace(60);
  ASSERT_TRUE(b_in_.wait([&] { return b_in_.audio.size() >= 10u * kSamplesPer10ms; }));
  (*feed)->set_muted(true);
  std::this_thread::sleep_for(300ms);  // what was already on its way
  std::size_t at_mute = 0;
  {
    std::lock_guard lock(b_in_.m);
    at_mute = b_in_.audio.size();
  }
  pace(60);
  std::lock_guard lock(b_in_.m);
  EXPECT_LT(b_in_.audio.size() - at_mute, 5u * kSamplesPer10ms);
}

TEST_F(PeerPair, SimulcastVideoArrivesInEveryLayer) {
  struct Case {
    VideoCodec codec;
    const char* encoding;
  };
  // Every codec the engine sends: libvpx (VP8, VP9), and OpenH264 with the libav decoder.
  for (const auto& c :
       {Case{VideoCodec::vp8, "VP8"}, Case{VideoCodec::vp9, "VP9"}, Case{VideoCodec::h264, "H264"}}) {
    SCOPED_TRACE(c.encoding);
    TearDown();
    {
      std::lock_guard lock(b_in_.m);
      b_in_.video.clear();
      b_in_.remote_encodings.clear();
    }
    SetUp();
    auto feed = a_->add_video_track(
        {.stream_id = "TR_cam",
         .codec = c.codec,
         .width = 320,
         .height = 240,
         .encodings = {
             {.rid = "q", .width = 160, .height = 120, .max_bitrate = 150'000, .max_framerate = 15},
             {.rid = "f", .width = 320, .height = 240, .max_bitrate = 500'000, .max_framerate = 30}}});
    ASSERT_TRUE(feed.has_value()) << feed.error().chain_text();
    negotiate();
    (*feed)->release();
    const auto mids = (*feed)->mids();
    ASSERT_EQ(mids.size(), 2u);
    EXPECT_NE(mids[0], mids[1]);
    const auto picture = test_support::solid_picture(320, 240, 150, 90, 200);
    auto both_layers = [&] { return b_in_.video[mids[0]].size() >= 3 && b_in_.video[mids[1]].size() >= 3; };
    // Paced by what arrives: a frame, then a wait of at most one frame time for the far side.
    for (int i = 0; i < 300; ++i) {
      (*feed)->push(picture);
      if (b_in_.wait(both_layers, 33ms))
        break;
    }
    std::lock_guard lock(b_in_.m);
    ASSERT_TRUE(both_layers()) << "low " << b_in_.video[mids[0]].size() << ", top "
                               << b_in_.video[mids[1]].size();
    EXPECT_EQ(b_in_.remote_encodings, (std::vector<std::string>{c.encoding, c.encoding}));
    const auto& low = b_in_.video[mids[0]].back();
    const auto& top = b_in_.video[mids[1]].back();
    EXPECT_EQ(low.width, 160);
    EXPECT_EQ(low.height, 120);
    EXPECT_EQ(top.width, 320);
    EXPECT_EQ(top.height, 240);
    const auto colour = test_support::mean_colour(top);
    EXPECT_NEAR(colour.y, 150, 8);
    EXPECT_NEAR(colour.u, 90, 8);
    EXPECT_NEAR(colour.v, 200, 8);
  }
}

TEST_F(PeerPair, AReceiversKeyFrameRequestIsAnsweredAtOnceWhenFramesAreTransformed) {
  TearDown();
  b_sees_encoded_frames_ = true;
  SetUp();
  // 30 frames a second: a key frame of its own every 90 frames.
  auto feed = a_->add_video_track(
      {.stream_id = "TR_share",
       .codec = VideoCodec::vp8,
       .width = 160,
       .height = 120,
       .encodings = {{.rid = "f", .width = 160, .height = 120, .max_bitrate = 200'000, .max_framerate = 30}},
       .make_transform_sent = [] {
         return FrameTransform([](std::span<const std::uint8_t> frame) {
           return std::optional(std::vector<std::uint8_t>(frame.begin(), frame.end()));
         });
       }});
  ASSERT_TRUE(feed.has_value()) << feed.error().chain_text();
  negotiate();
  (*feed)->release();
  const auto picture = test_support::solid_picture(160, 120, 120, 128, 128);
  auto frames_since_key = [&] {
    const auto& keys = b_in_.key_frames;
    const auto last = std::find(keys.rbegin(), keys.rend(), true);
    return last == keys.rend() ? -1 : static_cast<int>(last - keys.rbegin());
  };
  // One frame more each time: the next push waits until the far side has the previous one.
  auto push_next = [&] {
    std::size_t seen = 0;
    {
      std::lock_guard lock(b_in_.m);
      seen = b_in_.key_frames.size();
    }
    (*feed)->push(picture);
    return b_in_.wait([&] { return b_in_.key_frames.size() > seen; }, 100ms);
  };
  for (int i = 0; i < 600 &&
                  [&] {
                    std::lock_guard lock(b_in_.m);
                    return frames_since_key() < 8;
                  }();
       ++i) {
    push_next();
  }
  std::size_t asked_at = 0;
  {
    std::lock_guard lock(b_in_.m);
    ASSERT_GE(frames_since_key(), 8) << b_in_.key_frames.size() << " frames";
    ASSERT_LT(frames_since_key(), 20) << "well inside the encoder's own key-frame interval";
    asked_at = b_in_.key_frames.size();
    ASSERT_FALSE(b_in_.remote_mids.empty());
  }
  b_->request_key_frame(b_in_.remote_mids.front());
  for (int i = 0; i < 15; ++i) {
    push_next();
  }
  std::lock_guard lock(b_in_.m);
  const auto& keys = b_in_.key_frames;
  ASSERT_GT(keys.size(), asked_at);
  EXPECT_TRUE(std::find(keys.begin() + static_cast<std::ptrdiff_t>(asked_at), keys.end(), true) != keys.end())
      << "a key frame within " << keys.size() - asked_at << " frames of the request";
}

TEST_F(PeerPair, VideoEncodingsCanBeTurnedOffAndRetuned) {
  auto feed = a_->add_video_track(
      {.stream_id = "TR_v",
       .width = 160,
       .height = 120,
       .encodings = {
           {.rid = "f", .width = 160, .height = 120, .max_bitrate = 200'000, .max_framerate = 30}}});
  ASSERT_TRUE(feed.has_value()) << feed.error().chain_text();
  auto off = (*feed)->encodings().at(0);
  EXPECT_NE(off.ssrc, 0u);
  off.active = false;
  off.max_bitrate = 100'000;
  ASSERT_TRUE((*feed)->set_encoding(off).has_value());
  EXPECT_FALSE((*feed)->encodings().at(0).active);
  EXPECT_EQ((*feed)->encodings().at(0).max_bitrate, 100'000);
  EXPECT_FALSE((*feed)->set_encoding({.rid = "x", .max_bitrate = 1, .max_framerate = 1}).has_value());
  EXPECT_FALSE(
      a_->add_video_track(
            {.stream_id = "TR_av1",
             .codec = VideoCodec::av1,
             .width = 160,
             .height = 120,
             .encodings = {{.rid = "f", .width = 160, .height = 120, .max_bitrate = 1, .max_framerate = 1}}})
          .has_value());
}

}  // namespace
}  // namespace brelk::mediaroom
