#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "core/fft/fft.h"
#include "core/voice_models/dfn_model.h"
#include "core/voice_models/inference_engine.h"

// DeepFilterNet 3's streaming processing around its three networks: a Vorbis-windowed STFT (960, hop
// 480), normalised ERB and complex features, the encoder, the ERB-gain decoder and the deep-filter
// decoder run once per frame, the deep filter over the last five frames, the local-SNR stages, the
// attenuation limit and the high-frequency floor, and overlap-add synthesis.
//
// The networks run one frame at a time. Each takes its published inputs for that frame followed by one
// flat state tensor, and returns its published outputs followed by the new state; their convolution
// look-ahead is inside that state, so their outputs belong to the frame `conv_lookahead` frames back.
namespace brelk::voice_models {

struct DfnConfig {
  int sr = 48000;
  std::size_t fft_size = 960;
  std::size_t hop_size = 480;
  std::size_t nb_erb = 32;
  std::size_t nb_df = 96;
  float norm_tau = 1;
  float lsnr_max = 35;
  float lsnr_min = -15;
  std::size_t min_nb_erb_freqs = 2;
  std::size_t df_order = 5;
  std::size_t df_lookahead = 2;
  std::size_t conv_lookahead = 2;
};

// The `[df]` and `[deepfilternet]` sections of config.ini.
std::expected<DfnConfig, std::string> parse_dfn_config(std::string_view ini);

struct DfnThresholds {
  float min_db = -15;     // below: noise only, zero mask
  float max_db_erb = 35;  // above: clean speech, nothing applied
  float max_db_df = 35;   // above: ERB gains only
};

struct DfnNetwork {
  std::shared_ptr<const Plan> plan;
  std::size_t state_size = 0;
};

// ERB band widths in bins (the published filterbank).
std::vector<std::size_t> erb_band_widths(const DfnConfig& config);

class DfnPipelineModel final : public DfnModel, public std::enable_shared_from_this<DfnPipelineModel> {
 public:
  DfnPipelineModel(DfnConfig config, DfnThresholds thresholds, DfnNetwork enc, DfnNetwork erb_dec,
                   DfnNetwork df_dec);
  std::expected<std::unique_ptr<DfnInstance>, std::string> instance() const override;

  const DfnConfig config;
  const DfnThresholds thresholds;
  const DfnNetwork enc;
  const DfnNetwork erb_dec;
  const DfnNetwork df_dec;
  const std::vector<std::size_t> erb_widths;
};

}  // namespace brelk::voice_models
