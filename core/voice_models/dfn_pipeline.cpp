/*
 * Implements the streaming form of DeepFilterNet: signal processing around three networks, plus
 * the band layout and the configuration reader. DfnPipelineModel holds what streams share and
 * creates DfnStream objects, each with its own run states and signal memory. For each hop, process
 * takes a spectrum, derives normalized features, runs the encoder, lets the estimated SNR decide
 * which decoders run, filters an earlier frame and overlap-adds the result. Order matters
 * throughout, because each call builds on the spectra, running means and network states left by
 * the one before.
 */
#include "core/voice_models/dfn_pipeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

namespace brelk::voice_models {
namespace {

using Complex = std::complex<float>;

float freq2erb(float f) {
  return 9.265F * std::log1p(f / (24.7F * 9.265F));
}
// Inverse of freq2erb; erb_band_widths relies on the pair to space the band edges evenly on the
// ERB scale.
float erb2freq(float e) {
  return 24.7F * 9.265F * (std::exp(e / 9.265F) - 1.0F);
}

// Dropping "\r" lets files with CRLF line ends parse; a blank line becomes an empty string.
std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

class DfnStream final : public DfnInstance {
 public:
  DfnStream(std::shared_ptr<const DfnPipelineModel> model, std::unique_ptr<RunState> enc,
            std::unique_ptr<RunState> erb_dec, std::unique_ptr<RunState> df_dec)
      : model_(std::move(model)),
        c_(model_->config),
        enc_(std::move(enc)),
        erb_dec_(std::move(erb_dec)),
        df_dec_(std::move(df_dec)),
        fft_(c_.fft_size),
        window_(c_.fft_size),
        analysis_mem_(c_.fft_size - c_.hop_size, 0.0F),
        synthesis_mem_(c_.fft_size - c_.hop_size, 0.0F),
        erb_norm_(c_.nb_erb),
        unit_norm_(c_.nb_df),
        enc_state_(model_->enc.state_size, 0.0F),
        erb_state_(model_->erb_dec.state_size, 0.0F),
        df_state_(model_->df_dec.state_size, 0.0F) {
    // The window is applied before the transform and again after the inverse. Its squares at n and
    // n + fft_size / 2 add up to 1, so the overlapping halves restore the level.
    for (std::size_t n = 0; n < c_.fft_size; ++n) {
      double s =
          std::sin(std::numbers::pi * (static_cast<double>(n) + 0.5) / static_cast<double>(c_.fft_size));
      window_[n] = static_cast<float>(std::sin(std::numbers::pi / 2 * s * s));
    }
    // With an fft_size of 960 and a hop of 480: 960 * 960 / 960, so the factor is 1/960.
    wnorm_ = 1.0F / (static_cast<float>(c_.fft_size * c_.fft_size) / static_cast<float>(2 * c_.hop_size));
    // Share of the old mean kept per hop. At 48000 Hz, a hop of 480 and a norm_tau of 1 this is
    // exp(-0.01), about 0.99.
    alpha_ = std::exp(-static_cast<float>(c_.hop_size) / static_cast<float>(c_.sr) / c_.norm_tau);
    for (std::size_t b = 0; b < c_.nb_erb; ++b) {
      // Starting values fall evenly from -60 dB in the first band to -90 dB in the last; the max
      // avoids a division by zero with a single band.
      erb_norm_[b] = -60.0F - 30.0F * static_cast<float>(b) /
                                  static_cast<float>(std::max<std::size_t>(c_.nb_erb - 1, 1));
    }
    for (std::size_t f = 0; f < c_.nb_df; ++f) {
      // Positive from the start, so a silent first frame does not divide by zero in process.
      unit_norm_[f] = 0.001F - 0.0009F * static_cast<float>(f) /
                                   static_cast<float>(std::max<std::size_t>(c_.nb_df - 1, 1));
    }
    std::size_t bins = c_.fft_size / 2 + 1;
    // Enough frames for the deep filter's taps and for reaching back conv_lookahead frames to the
    // target.
    std::size_t history = std::max(c_.df_order, c_.conv_lookahead + 1);
    spectra_.assign(history, std::vector<Complex>(bins));
    floor_ramp_.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) {
      float f = static_cast<float>(k) * static_cast<float>(c_.sr) / static_cast<float>(c_.fft_size);
      // Rises smoothly from 0 at 2.5 kHz to 1 at 3 kHz; 2750 Hz gives 0.5.
      floor_ramp_[k] = f < 2500.0F ? 0.0F
                       : f <= 3000.0F
                           ? 0.5F - 0.5F * std::cos(std::numbers::pi_v<float> * (f - 2500.0F) / 500.0F)
                           : 1.0F;
    }
  }

  void set_atten_limit(float db) override { atten_db_ = db; }
  void set_hf_floor(float floor) override { hf_floor_ = floor; }

  // On an error the output may be partly written, and the stream's memory has already moved on;
  // the denoiser therefore drops the instance instead of calling it again.
  std::expected<DfnFrameResult, std::string> process(std::span<const float, kFrame> in,
                                                     std::span<float, kFrame> out) override {
    std::size_t bins = c_.fft_size / 2 + 1;
    std::size_t hop = c_.hop_size;
    // Analysis: the previous hop and this one, windowed.
    std::vector<float> buf(c_.fft_size);
    std::copy(analysis_mem_.begin(), analysis_mem_.end(), buf.begin());
    std::copy(in.begin(), in.end(), buf.begin() + static_cast<std::ptrdiff_t>(analysis_mem_.size()));
    // Has to come before the windowing below: the next call needs these samples unwindowed.
    std::copy(buf.end() - static_cast<std::ptrdiff_t>(analysis_mem_.size()), buf.end(),
              analysis_mem_.begin());
    for (std::size_t n = 0; n < c_.fft_size; ++n) {
      buf[n] *= window_[n];
    }
    std::vector<Complex> spec(bins);
    fft_.forward(buf, spec);
    for (Complex& x : spec) {
      x *= wnorm_;
    }
    // One out, one in: the history keeps its length, so the newest frame is always last.
    spectra_.erase(spectra_.begin());
    spectra_.push_back(spec);

    // Features of the newest frame.
    Tensor feat_erb{{1, 1, 1, static_cast<int>(c_.nb_erb)}, std::vector<float>(c_.nb_erb)};
    std::size_t bin = 0;
    for (std::size_t b = 0; b < c_.nb_erb; ++b) {
      std::size_t width = model_->erb_widths[b];
      float energy = 0;
      for (std::size_t k = 0; k < width; ++k) {
        energy += std::norm(spec[bin + k]);
      }
      bin += width;
      float db = 10.0F * std::log10(energy / static_cast<float>(width) + 1e-10F);
      // The mean takes in the current frame before it is subtracted. For silence db is -100; with
      // alpha_ at 0.99 the first band moves from -60 to -60.4, and the feature is about -0.99.
      erb_norm_[b] = db * (1.0F - alpha_) + erb_norm_[b] * alpha_;
      feat_erb.values[b] = (db - erb_norm_[b]) / 40.0F;
    }
    Tensor feat_spec{{1, 2, 1, static_cast<int>(c_.nb_df)}, std::vector<float>(2 * c_.nb_df)};
    for (std::size_t f = 0; f < c_.nb_df; ++f) {
      unit_norm_[f] = std::abs(spec[f]) * (1.0F - alpha_) + unit_norm_[f] * alpha_;
      Complex x = spec[f] / std::sqrt(unit_norm_[f]);
      // All real parts come first, then all imaginary parts, as the shape {1, 2, 1, nb_df}
      // requires.
      feat_spec.values[f] = x.real();
      feat_spec.values[c_.nb_df + f] = x.imag();
    }

    // The networks.
    std::vector<Tensor> enc_in{std::move(feat_erb), std::move(feat_spec), state_tensor(enc_state_)};
    auto enc_out = enc_->run(enc_in);
    if (!enc_out) {
      return std::unexpected(enc_out.error());
    }
    if (enc_out->size() != 8 || (*enc_out)[6].values.empty()) {
      return std::unexpected(std::string("unexpected encoder outputs"));
    }
    std::vector<Tensor>& e = *enc_out;  // e0 e1 e2 e3 emb c0 lsnr state
    // The state is taken over at once, so the next frame's encoder run continues from it whichever
    // decoders run now.
    if (!take_state(e[7], enc_state_)) {
      return std::unexpected(std::string("encoder state has the wrong size"));
    }
    float lsnr = e[6].values[0];
    bool apply_erb = true;
    bool zero_mask = false;
    bool apply_df = true;
    const DfnThresholds& t = model_->thresholds;
    // The louder threshold has to be tested first. With limits of -10, 30 (ERB) and 20 (deep
    // filter), for example, -15 dB mutes the frame, 35 leaves it as it is, 25 gets band gains only
    // and 10 gets both stages. A decoder that is skipped keeps its old state.
    if (lsnr < t.min_db) {
      apply_erb = false;
      zero_mask = true;
      apply_df = false;
    } else if (lsnr > t.max_db_erb) {
      apply_erb = false;
      apply_df = false;
    } else if (lsnr > t.max_db_df) {
      apply_df = false;
    }

    // The frame the networks' outputs belong to, and the deep filter's frames around it.
    std::size_t target_at = spectra_.size() - 1 - c_.conv_lookahead;
    const std::vector<Complex>& noisy = spectra_[target_at];
    std::vector<Complex> enhanced = noisy;
    if (apply_erb || zero_mask) {
      std::vector<float> gains(c_.nb_erb, 0.0F);
      if (apply_erb) {
        // The encoder outputs are copied, not moved: the deep filter needs e[4] as well.
        std::vector<Tensor> erb_in{e[4], e[3], e[2], e[1], e[0], state_tensor(erb_state_)};
        auto m = erb_dec_->run(erb_in);
        if (!m) {
          return std::unexpected(m.error());
        }
        if (m->size() != 2 || (*m)[0].values.size() < c_.nb_erb || !take_state((*m)[1], erb_state_)) {
          return std::unexpected(std::string("unexpected ERB decoder outputs"));
        }
        std::copy_n((*m)[0].values.begin(), c_.nb_erb, gains.begin());
      }
      std::size_t k = 0;
      for (std::size_t b = 0; b < c_.nb_erb; ++b) {
        // k runs on across the bands, so the widths alone decide which bins share a gain.
        for (std::size_t w = 0; w < model_->erb_widths[b]; ++w, ++k) {
          enhanced[k] *= gains[b];
        }
      }
    }
    if (apply_df) {
      std::vector<Tensor> df_in{e[4], e[5], state_tensor(df_state_)};
      auto coefs = df_dec_->run(df_in);
      if (!coefs) {
        return std::unexpected(coefs.error());
      }
      std::size_t order = c_.df_order;
      if (coefs->size() != 2 || (*coefs)[0].values.size() < c_.nb_df * order * 2 ||
          !take_state((*coefs)[1], df_state_)) {
        return std::unexpected(std::string("unexpected deep-filter decoder outputs"));
      }
      const std::vector<float>& co = (*coefs)[0].values;  // [1, 1, nb_df, order * 2]
      // Frames target - (order - 1 - lookahead) .. target + lookahead.
      std::size_t first = target_at + c_.df_lookahead + 1 - order;
      for (std::size_t f = 0; f < c_.nb_df; ++f) {
        Complex y{};
        for (std::size_t i = 0; i < order; ++i) {
          Complex w{co[(f * order + i) * 2], co[(f * order + i) * 2 + 1]};
          y += spectra_[first + i][f] * w;
        }
        // Replaces the band gain's result in the lowest nb_df bins; the sum is built from the
        // unprocessed spectra.
        enhanced[f] = y;
      }
    }
    // Attenuation limit, then the high-frequency floor, against the unprocessed frame.
    float limit = atten_db_ >= 100.0F ? 0.0F : atten_db_ < 0.01F ? 1.0F : std::pow(10.0F, -atten_db_ / 20.0F);
    // Chosen so that limit and floor together leave exactly hf_floor_ of the unprocessed signal
    // above 3 kHz. With 0.708 and 0.063, s is about 0.688, and 0.063 + 0.937 * 0.688 is 0.708
    // again. A floor below the limit adds nothing.
    float s = std::clamp((hf_floor_ - limit) / std::max(1.0F - limit, 0.000001F), 0.0F, 1.0F);
    for (std::size_t k = 0; k < bins; ++k) {
      Complex limited = noisy[k] * limit + enhanced[k] * (1.0F - limit);
      float r = s * floor_ramp_[k];
      enhanced[k] = limited * (1.0F - r) + noisy[k] * r;
    }

    // Synthesis.
    std::vector<float> time(c_.fft_size);
    fft_.inverse(enhanced, time);
    for (std::size_t n = 0; n < c_.fft_size; ++n) {
      time[n] *= window_[n];
    }
    for (std::size_t n = 0; n < hop; ++n) {
      // The first half completes the tail saved by the previous call; the second half waits in
      // synthesis_mem_ for the next.
      out[n] = time[n] + synthesis_mem_[n];
    }
    for (std::size_t n = 0; n < synthesis_mem_.size(); ++n) {
      synthesis_mem_[n] = time[hop + n];
    }
    for (float v : out) {
      if (!std::isfinite(v)) {
        return std::unexpected(std::string("non-finite output"));
      }
    }
    return DfnFrameResult{lsnr};
  }

 private:
  static Tensor state_tensor(const std::vector<float>& state) {
    return Tensor{{static_cast<int>(state.size())}, state};
  }
  // On a wrong size the old state stays as it was; otherwise the tensor's values are moved out.
  static bool take_state(Tensor& t, std::vector<float>& state) {
    if (t.values.size() != state.size()) {
      return false;
    }
    state = std::move(t.values);
    return true;
  }

  std::shared_ptr<const DfnPipelineModel> model_;
  const DfnConfig& c_;
  std::unique_ptr<RunState> enc_;
  std::unique_ptr<RunState> erb_dec_;
  std::unique_ptr<RunState> df_dec_;
  fft::RealFft fft_;
  std::vector<float> window_;
  std::vector<float> analysis_mem_;
  std::vector<float> synthesis_mem_;
  std::vector<float> erb_norm_;
  std::vector<float> unit_norm_;
  std::vector<float> enc_state_;
  std::vector<float> erb_state_;
  std::vector<float> df_state_;
  std::vector<std::vector<Complex>> spectra_;
  std::vector<float> floor_ramp_;
  float wnorm_ = 1;
  float alpha_ = 0;
  float atten_db_ = 100;
  float hf_floor_ = 0;
};

}  // namespace

// Gives each band its number of FFT bins, at least min_nb_erb_freqs before the final trim. Needs
// nb_erb above 0, which parse_dfn_config ensures.
std::vector<std::size_t> erb_band_widths(const DfnConfig& c) {
  float freq_width = static_cast<float>(c.sr) / static_cast<float>(c.fft_size);
  float erb_low = freq2erb(0);
  float erb_high = freq2erb(static_cast<float>(c.sr) / 2);
  float step = (erb_high - erb_low) / static_cast<float>(c.nb_erb);
  std::vector<std::size_t> widths(c.nb_erb);
  std::size_t prev = 0;
  std::size_t over = 0;
  for (std::size_t i = 1; i <= c.nb_erb; ++i) {
    auto fb =
        static_cast<std::size_t>(std::round(erb2freq(erb_low + static_cast<float>(i) * step) / freq_width));
    // A band widened to the minimum borrows bins that the next one gives back. With a minimum of 2
    // and edges at 1, 3 and 6 the widths are 2, 2 and 2. The comparison keeps the unsigned
    // subtraction from wrapping.
    std::size_t n = fb >= prev + over ? fb - prev - over : 0;
    if (n < c.min_nb_erb_freqs) {
      over = c.min_nb_erb_freqs - n;
      n = c.min_nb_erb_freqs;
    } else {
      over = 0;
    }
    widths[i - 1] = n;
    prev = fb;
  }
  // The edges end at fft_size / 2, but the spectrum has one bin more, at half the sample rate.
  widths.back() += 1;
  std::size_t total = 0;
  for (std::size_t w : widths) {
    total += w;
  }
  std::size_t bins = c.fft_size / 2 + 1;
  if (total > bins) {
    // Takes any surplus from the last band, down to zero at most.
    widths.back() -= std::min(widths.back(), total - bins);
  }
  return widths;
}

std::expected<DfnConfig, std::string> parse_dfn_config(std::string_view ini) {
  std::map<std::string, std::string> values;
  std::string section;
  std::istringstream lines{std::string(ini)};
  for (std::string line; std::getline(lines, line);) {
    std::string l = trim(line);
    if (l.empty() || l[0] == '#' || l[0] == ';') {
      continue;
    }
    if (l.front() == '[' && l.back() == ']') {
      section = trim(std::string_view(l).substr(1, l.size() - 2));
      continue;
    }
    std::size_t eq = l.find('=');
    if (eq != std::string::npos) {
      // Keys are stored as "section.key"; a repeated key keeps its last value.
      values[section + "." + trim(std::string_view(l).substr(0, eq))] =
          trim(std::string_view(l).substr(eq + 1));
    }
  }
  DfnConfig c;
  auto read = [&](const char* key, auto& out) -> bool {
    auto it = values.find(key);
    if (it == values.end()) {
      return false;
    }
    const std::string& v = it->second;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // The number has to fill the whole value, so a comment after it on the same line makes the
    // setting invalid.
    return ec == std::errc() && end == v.data() + v.size();
  };
  bool ok = read("df.sr", c.sr) && read("df.fft_size", c.fft_size) && read("df.hop_size", c.hop_size) &&
            read("df.nb_erb", c.nb_erb) && read("df.nb_df", c.nb_df) && read("df.norm_tau", c.norm_tau) &&
            read("df.lsnr_max", c.lsnr_max) && read("df.lsnr_min", c.lsnr_min) &&
            read("df.min_nb_erb_freqs", c.min_nb_erb_freqs) && read("df.df_order", c.df_order) &&
            read("df.df_lookahead", c.df_lookahead);
  if (!ok) {
    return std::unexpected(std::string("config.ini lacks a [df] setting"));
  }
  // Optional, so the result is ignored: without the key the default in DfnConfig stays.
  read("deepfilternet.conv_lookahead", c.conv_lookahead);
  // process relies on these: half-overlapping windows, a hop equal to the frame it is given,
  // deep-filter bins within the spectrum and a target among the filter's taps. sr and norm_tau are
  // divisors in the smoothing factor.
  if (c.fft_size != 2 * c.hop_size || c.hop_size != kFrame || c.nb_df > c.fft_size / 2 + 1 ||
      c.df_order == 0 || c.df_lookahead >= c.df_order || c.nb_erb == 0 || c.sr <= 0 || c.norm_tau <= 0) {
    return std::unexpected(std::string("config.ini: unsupported signal parameters"));
  }
  return c;
}

DfnPipelineModel::DfnPipelineModel(DfnConfig cfg, DfnThresholds th, DfnNetwork e, DfnNetwork erb,
                                   DfnNetwork df)
    : config(cfg),
      thresholds(th),
      enc(std::move(e)),
      erb_dec(std::move(erb)),
      df_dec(std::move(df)),
      erb_widths(erb_band_widths(cfg)) {}

// The plans are shared, the run states are new for each stream. Works only on a model owned by a
// shared_ptr, since the stream keeps the model alive through shared_from_this().
std::expected<std::unique_ptr<DfnInstance>, std::string> DfnPipelineModel::instance() const {
  auto e = enc.plan->new_run_state();
  auto m = erb_dec.plan->new_run_state();
  auto d = df_dec.plan->new_run_state();
  if (!e || !m || !d) {
    // If several states fail, the encoder's error is reported first, then the ERB decoder's.
    return std::unexpected(!e ? e.error() : !m ? m.error() : d.error());
  }
  return std::make_unique<DfnStream>(shared_from_this(), std::move(*e), std::move(*m), std::move(*d));
}

}  // namespace brelk::voice_models
