/*
 * Synthesises each sound sample by sample and keeps no state between calls. UI tones, chimes and
 * the answered and ended sounds are rows of sine notes built by append_note, while the ringback,
 * ringtone and busy sounds have loops of their own. Call sounds stay floats, with 1.0 as full
 * scale, until synth_ring_tone applies the volume and converts them; UI tones and chimes become
 * 16-bit at once at a fixed amplitude.
 */
#include "core/audio/tones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

namespace brelk::audio_engine {
namespace {

constexpr float kRateF = 48000.0F;

struct Note {
  float hz;
  float seconds;
};

float angular(float hz) {
  return static_cast<float>(2.0 * std::numbers::pi * hz);
}

// The clamp comes before the cast because converting an out-of-range float to an integer is
// undefined; the cast then drops the fraction.
std::int16_t to_i16(float x) {
  return static_cast<std::int16_t>(std::clamp(x * 32767.0F, -32768.0F, 32767.0F));
}

// A sine note with a 5 ms fade-in and a fade-out over its last 60 %.
void append_note(std::vector<std::int16_t>& out, float hz, std::size_t n, float amplitude) {
  float w = angular(hz);
  // With n = 1680 the fade-out spans 1008 samples and begins at sample 672. Each note restarts its
  // sine at phase 0, which joins smoothly because the envelope is 0 at i = 0 and close to 0 at the
  // end of the note before.
  float fade_out_len = 0.6F * static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRateF;
    float env = std::min(static_cast<float>(i) / 240.0F, 1.0F) *
                std::min(static_cast<float>(n - i) / fade_out_len, 1.0F);
    out.push_back(to_i16(std::sin(t * w) * amplitude * env));
  }
}

std::size_t samples_of(float seconds) {
  return static_cast<std::size_t>(seconds * kRateF);
}

using Tone = std::span<const Note>;
constexpr std::array<Note, 2> kT0{{{523, 0.06F}, {392, 0.09F}}};
constexpr std::array<Note, 2> kT1{{{392, 0.06F}, {523, 0.09F}}};
constexpr std::array<Note, 3> kT2{{{440, 0.06F}, {330, 0.06F}, {262, 0.10F}}};
constexpr std::array<Note, 3> kT3{{{262, 0.06F}, {330, 0.06F}, {440, 0.10F}}};
constexpr std::array<Note, 3> kT4{{{587, 0.07F}, {740, 0.07F}, {988, 0.12F}}};
constexpr std::array<Note, 3> kT5{{{988, 0.07F}, {740, 0.07F}, {587, 0.12F}}};
constexpr std::array<Note, 1> kT6{{{880, 0.035F}}};
constexpr std::array<Note, 1> kT7{{{660, 0.035F}}};
constexpr std::array<Note, 2> kT8{{{740, 0.06F}, {988, 0.10F}}};
constexpr std::array<Note, 2> kT9{{{659, 0.06F}, {880, 0.10F}}};
constexpr std::array<Note, 2> kT10{{{880, 0.06F}, {659, 0.10F}}};
// The index is the tone number. The spans only view the arrays above, so those must outlive the
// table; a row left out would still compile and give an empty tone.
constexpr std::array<Tone, kUiToneCount> kUiTones{kT0, kT1, kT2, kT3, kT4, kT5, kT6, kT7, kT8, kT9, kT10};

// Takes append_note's 16-bit samples back to floats with the same 32767, so that these notes go
// through the volume scaling like the other call sounds.
std::vector<float> notes_as_floats(std::span<const std::pair<float, std::size_t>> notes) {
  std::vector<std::int16_t> pcm;
  for (auto [hz, n] : notes) {
    append_note(pcm, hz, n, 0.12F);
  }
  std::vector<float> out;
  out.reserve(pcm.size());
  for (auto s : pcm) {
    out.push_back(static_cast<float>(s) / 32767.0F);
  }
  return out;
}

std::vector<float> ringback() {
  std::vector<float> out(48000);
  float w1 = angular(425), w2 = angular(850);
  for (std::size_t i = 0; i < out.size(); ++i) {
    float t = static_cast<float>(i) / kRateF;
    out[i] = (std::sin(t * w1) + 0.15F * std::sin(t * w2)) * 0.09F * std::min(t / 0.04F, 1.0F) *
             std::clamp((1.0F - t) / 0.06F, 0.0F, 1.0F);
  }
  return out;
}

std::vector<float> ringtone() {
  std::vector<float> out(76800, 0.0F);
  // Each pair is a pitch and a start sample. Plucks last 28800 samples (0.6 s) and overlap, so
  // they are added into the buffer; the one from 47040 ends at 75840, which leaves 960 silent
  // samples.
  constexpr std::array<std::pair<float, std::size_t>, 5> kPlucks{
      {{659.3F, 0}, {784.0F, 8640}, {987.8F, 17280}, {784.0F, 38400}, {987.8F, 47040}}};
  for (auto [hz, start] : kPlucks) {
    float w = angular(hz), w2 = angular(2 * hz);
    for (std::size_t i = 0; i < 28800 && start + i < out.size(); ++i) {
      float t = static_cast<float>(i) / kRateF;
      out[start + i] += std::exp(-7.0F * t) * std::min(t / 0.008F, 1.0F) *
                        (std::sin(t * w) + 0.25F * std::exp(-14.0F * t) * std::sin(t * w2)) * 0.13F;
    }
  }
  return out;
}

std::vector<float> busy() {
  std::vector<float> out;
  float w = angular(425);
  // One round is 15360 samples of tone (0.32 s) and 13440 of silence (0.28 s), so three rounds
  // make 86400.
  for (int burst = 0; burst < 3; ++burst) {
    for (std::size_t i = 0; i < 15360; ++i) {
      float t = static_cast<float>(i) / kRateF;
      out.push_back(std::sin(t * w) * 0.09F * std::min(t / 0.02F, 1.0F) *
                    std::clamp((0.32F - t) / 0.03F, 0.0F, 1.0F));
    }
    out.insert(out.end(), 13440, 0.0F);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::int16_t>> synth_ui_tone(std::uint8_t tone) {
  if (tone >= kUiToneCount) {
    return std::nullopt;
  }
  std::vector<std::int16_t> out;
  for (const Note& note : kUiTones[tone]) {
    append_note(out, note.hz, samples_of(note.seconds), 0.14F);
  }
  return out;
}

std::vector<std::int16_t> synth_join_leave_chime(bool join) {
  std::vector<std::int16_t> out;
  append_note(out, join ? 660.0F : 880.0F, 4320, 0.18F);
  append_note(out, join ? 880.0F : 587.0F, 6240, 0.18F);
  return out;
}

std::vector<std::int16_t> synth_ring_tone(RingKind kind, std::uint32_t ring_volume) {
  std::vector<float> wave;
  switch (kind) {
    case RingKind::Ringback:
      wave = ringback();
      break;
    case RingKind::Ringtone:
      wave = ringtone();
      break;
    case RingKind::Answered: {
      constexpr std::array<std::pair<float, std::size_t>, 2> kNotes{{{523.3F, 3840}, {784.0F, 6720}}};
      wave = notes_as_floats(kNotes);
      break;
    }
    case RingKind::Ended: {
      constexpr std::array<std::pair<float, std::size_t>, 3> kNotes{
          {{784.0F, 4320}, {587.3F, 4320}, {440.0F, 7680}}};
      wave = notes_as_floats(kNotes);
      break;
    }
    case RingKind::Declined:
    case RingKind::NoAnswer:
      wave = busy();
      break;
  }
  // Volumes above 100 count as 100, and 80 gives a factor of about 26213.6. Volume 0 yields zeros
  // at the sound's full length, not an empty vector.
  float scale = static_cast<float>(std::min<std::uint32_t>(ring_volume, 100)) / 100.0F * 32767.0F;
  std::vector<std::int16_t> out;
  out.reserve(wave.size());
  for (float v : wave) {
    out.push_back(static_cast<std::int16_t>(std::clamp(v * scale, -32767.0F, 32767.0F)));
  }
  return out;
}

}  // namespace brelk::audio_engine
