/*
 * Handles a received audio track frame by frame: run_remote_audio_reader pulls frames from the
 * stream, and take() passes each to the dump, the counters, the playback and then the
 * measurements. The gain applies to playback alone, so the analysers and the meter work on the
 * sound as received. The reader's own fields have no lock, so take() must not run on two threads
 * at once; results leave through shared counters, the band cell and the statistics starter.
 */
#include "core/voice/remote_audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/env/env.h"
#include "base/log/log.h"
#include "base/text/utf8.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
constexpr std::uint64_t kSamplesPerSecond = 48'000;
constexpr auto kWait = std::chrono::milliseconds(100);
constexpr auto kMuffledWarningGap = std::chrono::seconds(5);
constexpr auto kStatsInterval = std::chrono::seconds(30);
constexpr std::uint32_t kWideBandHz = 20'000;
constexpr std::uint32_t kNarrowBandHz = 8'000;
// 10 s of undecided frames after a decision: the sender may have changed its band, measure afresh.
constexpr std::uint32_t kUndecidedLimit = 1'000;

// Where a share's received sound is written, when the environment names a file.
std::ofstream open_dump() {
  auto path = env::get("BRELK_STREAM_RX_DUMP");
  // A path that valid_utf8 would alter is refused. The stream returned is then not open, which is
  // what turns the dump off in take().
  if (!path || path->empty() || text::valid_utf8(*path) != *path) {
    return {};
  }
  return std::ofstream(*path, std::ios::binary | std::ios::trunc);
}

void write_little_endian(std::ofstream& out, std::span<const std::int16_t> samples) {
  std::vector<char> bytes;
  bytes.reserve(samples.size() * 2);
  for (std::int16_t sample : samples) {
    // Going through the unsigned type makes the mask and the shift work on the plain bits: -2 is
    // 0xFFFE and is written as FE FF, whatever the machine's byte order.
    const auto value = static_cast<std::uint16_t>(sample);
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::optional<ReceiveMeter::Second> ReceiveMeter::add(std::span<const std::int16_t> samples) {
  for (std::int16_t sample : samples) {
    const double normalised = sample / 32767.0;
    sum_ += normalised * normalised;
    // Negative against not negative: a constant signal never changes sign, whatever came before.
    sign_changes_ += (sample < 0) != (last_ < 0) ? 1 : 0;
    last_ = sample;
  }
  count_ += samples.size();
  // A second ends only with a whole frame, so the count may run past 48000. The figures below
  // therefore divide by the real count instead of assuming an exact second.
  if (count_ < kSamplesPerSecond) {
    return std::nullopt;
  }
  // Level in thousandths of full scale: a constant 16384 gives 500.
  const double rms = std::sqrt(sum_ / static_cast<double>(count_)) * 1000.0;
  // A wave changes sign twice per cycle, hence the half: 2000 changes in 48000 samples are 1000
  // Hz.
  Second second{.rms = rms >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
                           ? std::numeric_limits<std::uint64_t>::max()
                           : static_cast<std::uint64_t>(std::max(rms, 0.0)),
                .freq = std::llround(static_cast<double>(sign_changes_) * 0.5 *
                                     static_cast<double>(kSamplesPerSecond) / static_cast<double>(count_))};
  // `last_` is kept, so a sign change between the last sample of this second and the first of the
  // next still counts.
  sum_ = 0;
  count_ = 0;
  sign_changes_ = 0;
  return second;
}

// The hand-off time starts at construction, so the first statistics are due 30 s later and not
// with the first frame.
RemoteAudioReader::RemoteAudioReader(RemoteAudioInputs inputs, rt::Clock& clock)
    : in_(std::move(inputs)), clock_(clock), last_hand_off_(clock.now()) {
  if (!in_.voice) {
    dump_ = open_dump();
  }
}

void RemoteAudioReader::take(std::span<const std::int16_t> samples) {
  if (dump_.is_open()) {
    write_little_endian(dump_, samples);
    dump_.clear();  // a failed write skips this frame only
  }
  CallCounters& counters = *in_.counters;
  if (in_.voice) {
    counters.frames_rx.fetch_add(1);
    counters.samples_rx.fetch_add(samples.size());
  } else {
    counters.stream_frames_rx.fetch_add(1);
  }
  if (in_.playback) {
    // The gain is in thousandths and read anew for each frame, so a change of volume takes effect
    // with the next one. At 1000 the samples go out without a copy.
    const std::uint64_t gain = in_.gain ? in_.gain->load() : 1000;
    if (gain == 1000) {
      in_.playback->push(samples);
    } else {
      // Scales a copy, because the meter and the analysers below still need the received samples.
      std::vector<std::int16_t> scaled(samples.begin(), samples.end());
      apply_gain(scaled, gain);
      in_.playback->push(scaled);
    }
  }
  // The analysers take frames of one fixed size; a frame of another length skips them but still
  // reaches the meter.
  if (samples.size() == audio_engine::kFrameSamples) {
    audio_engine::Frame frame{};
    std::copy(samples.begin(), samples.end(), frame.begin());
    if (in_.sender) {
      // Measured before the hand-off, so that speech completed by this frame is part of the
      // figures handed over.
      check_muffled(voice_processing::measure_received_band(received_band_, frame));
      hand_off_stats();
    }
    if (in_.band) {
      detect_band(frame);
    }
  }
  if (auto second = meter_.add(samples)) {
    (in_.voice ? counters.rms : counters.stream_rms).store(second->rms);
    (in_.voice ? counters.freq_rx : counters.stream_freq_rx).store(second->freq);
  }
}

void RemoteAudioReader::check_muffled(const voice_processing::BandDrop& drop) {
  if (!drop.dropped) {
    return;
  }
  const auto now = clock_.now();
  // A drop exactly 5 s after the last warning is still held back. Only the log is limited: the
  // analyser's own count of drops, used for the statistics, isn't touched here.
  if (last_muffled_warning_ && now - *last_muffled_warning_ <= kMuffledWarningGap) {
    return;
  }
  last_muffled_warning_ = now;
  const std::string& identity = in_.sender->identity;
  // The sender doesn't count as another speaker: for ann, a list of ann alone gives false, and ann
  // with bob gives true.
  const bool others_speaking = in_.active_speakers->with([&](const std::vector<std::string>& speakers) {
    return std::any_of(speakers.begin(), speakers.end(),
                       [&](const std::string& speaker) { return speaker != identity; });
  });
  LOG_WARN("voice: {} sounds muffled for a second (top -{:.1f} dB), others speaking: {}", identity,
           drop.drop_db, others_speaking);
}

void RemoteAudioReader::hand_off_stats() {
  const auto now = clock_.now();
  // Checked only when a frame arrives, so 30 s is the shortest gap, and a track that delivers
  // nothing starts no sample.
  if (now - last_hand_off_ < kStatsInterval) {
    return;
  }
  last_hand_off_ = now;
  const std::uint32_t speech = received_band_.blocks();
  const std::uint32_t muffled = received_band_.drops();
  // The analyser's counts are running totals, so what was handed over before is subtracted: 45
  // handed and 70 now gives 25.
  in_.sender->stats->start(in_.sender->identity, speech - handed_speech_, muffled - handed_muffled_);
  handed_speech_ = speech;
  handed_muffled_ = muffled;
}

void RemoteAudioReader::detect_band(const audio_engine::Frame& frame) {
  const std::uint8_t verdict = voice_processing::measure_mic_band(*band_detector_, frame, true);
  if (verdict != voice_processing::MicBandAnalyzer::kUndecided) {
    in_.band->store(verdict == voice_processing::MicBandAnalyzer::kFull ? kWideBandHz : kNarrowBandHz);
    // Starts at 1 because 0 means that no decision has been made yet. The 1000th undecided frame
    // in a row then brings the count to 1001, past the limit.
    undecided_frames_ = 1;
    return;
  }
  // Before a first decision there is nothing to go stale, so the detector may take as long as it
  // needs.
  if (undecided_frames_ == 0) {
    return;
  }
  if (++undecided_frames_ > kUndecidedLimit) {
    // A new detector forgets the old measurements, while the band cell keeps its last value until
    // the new one decides.
    band_detector_ = std::make_unique<voice_processing::MicBandAnalyzer>();
    undecided_frames_ = 0;
  }
}

void run_remote_audio_reader(mediaroom::RemoteAudioStream& stream, RemoteAudioReader& reader,
                             std::stop_token stop) {
  while (!stop.stop_requested()) {
    // The wait is bounded so that a stop request is noticed even when no frames come. The end of
    // the stream is asked about only when no frame was returned, so frames still delivered after
    // it are played first.
    if (auto frame = stream.next(kWait)) {
      reader.take(frame->samples);
    } else if (stream.ended()) {
      return;
    }
  }
}

}  // namespace brelk::voice
