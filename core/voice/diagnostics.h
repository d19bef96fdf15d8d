#pragma once

#include <atomic>
#include <cstdint>

namespace brelk::voice {

// The call's counters, shared by the session's tasks and read by the diagnostics; all atomic.
struct CallCounters {
  std::atomic<std::uint64_t> frames_rx{0};
  std::atomic<std::uint64_t> samples_rx{0};
  std::atomic<std::uint64_t> rms{0};  // RMS of the last second of received voice, x1000
  std::atomic<std::int64_t> freq_rx{0};
  std::atomic<std::uint64_t> frames_tx{0};
  std::atomic<std::uint64_t> decrypt_errors{0};
  std::atomic<std::uint64_t> missing_key{0};
  std::atomic<std::uint64_t> e2ee_ok_events{0};
  std::atomic<std::uint64_t> remote_participants{0};
  std::atomic<std::uint64_t> stream_frames_rx{0};
  std::atomic<std::uint64_t> stream_rms{0};
  std::atomic<std::int64_t> stream_freq_rx{0};
  std::atomic<std::uint64_t> ptt_presses{0};
  // Received video, as the probe samples it: frames, and the size and mean luma (x10) of the last
  // measured one.
  std::atomic<std::uint64_t> video_frames_rx{0};
  std::atomic<std::uint32_t> video_width{0};
  std::atomic<std::uint32_t> video_height{0};
  std::atomic<std::uint64_t> video_luma{0};
  std::atomic<bool> connected{false};
  std::atomic<bool> mic_error{false};
};

}  // namespace brelk::voice
