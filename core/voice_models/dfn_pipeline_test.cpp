/*
 * Feeds a voiced signal through models loaded from test archives and compares the result with a
 * scaled copy of the input three frames earlier. instance_of turns an archive into a running
 * instance and run drives it frame by frame; each audio test picks an archive, thresholds,
 * attenuation limit and floor for which the expected scale is known beforehand. The other tests
 * check the ERB band widths, the config parser, and how the loader and the model slot report bad
 * or absent data.
 */
#include "core/voice_models/dfn_pipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "core/voice_models/dfn_loader.h"
#include "core/voice_models/model_test_support.h"
#include "core/voice_models/test_signals.h"

namespace brelk::voice_models {
namespace {

std::unique_ptr<DfnInstance> instance_of(const char* archive) {
  auto model = load_dfn_model(*opencv_engine(), test_models::bytes(archive), DfnThresholds{});
  EXPECT_TRUE(model.has_value()) << (model ? "" : model.error());
  // EXPECT_TRUE records a failure but does not stop, and ASSERT cannot be used in a function that
  // returns a value, so a null return carries the failure to the caller's ASSERT_NE.
  if (!model) {
    return nullptr;
  }
  auto made = (*model)->instance();
  EXPECT_TRUE(made.has_value());
  return made ? std::move(*made) : nullptr;
}

// The signal through an instance, and the largest difference from `scale` times the input three frames
// earlier (after the first ten frames).
struct Outcome {
  float worst = 0;
  float lsnr = 0;
  double out_db = 0;
};

Outcome run(DfnInstance& dfn, float scale) {
  std::vector<float> signal = test_signals::voiced(1.0, 0.3);
  for (float& s : signal) {
    s /= 32768.0F;
  }
  std::vector<float> out(signal.size());
  Outcome r;
  // The comparison below runs to signal.size(), so the signal has to be a whole number of frames:
  // samples of a partial last frame would stay zero in out.
  for (std::size_t f = 0; f < signal.size() / kFrame; ++f) {
    auto result = dfn.process(std::span<const float, kFrame>(signal.data() + f * kFrame, kFrame),
                              std::span<float, kFrame>(out.data() + f * kFrame, kFrame));
    EXPECT_TRUE(result.has_value());
    // Overwritten on each frame, so the tests see the local SNR of the last one.
    r.lsnr = result ? result->lsnr_db : 0;
  }
  for (std::size_t i = 10 * kFrame; i < signal.size(); ++i) {
    r.worst = std::max(r.worst, std::abs(out[i] - scale * signal[i - 3 * kFrame]));
  }
  return r;
}

TEST(DfnPipelineTest, UnitGainsAndACentredFilterGiveTheInputThreeFramesLater) {
  auto dfn = instance_of("dfn_pass.tar.gz");
  ASSERT_NE(dfn, nullptr);
  dfn->set_atten_limit(100);
  dfn->set_hf_floor(0);
  Outcome r = run(*dfn, 1.0F);
  EXPECT_LT(r.worst, 1e-5F);
  EXPECT_FLOAT_EQ(r.lsnr, 10.0F);
}

TEST(DfnPipelineTest, NoiseOnlyFramesAreLimitedByTheAttenuationLimit) {
  // The expected scale is 10^(-limit/20): 24 dB gives about 0.063 and 12 dB about 0.251, which is
  // why a floor of 0.1 does not show. 100 dB gives 0.00001, far inside the 2e-3 tolerance, so 0
  // stands for it.
  struct Case {
    float limit_db;
    float floor;
    float scale;
  };
  // A floor below the limit changes nothing.
  for (Case c : {Case{24, 0, std::pow(10.0F, -24.0F / 20)}, Case{100, 0, 0}, Case{0, 0, 1},
                 Case{12, 0.1F, std::pow(10.0F, -12.0F / 20)}}) {
    auto dfn = instance_of("dfn_noise.tar.gz");
    ASSERT_NE(dfn, nullptr);
    dfn->set_atten_limit(c.limit_db);
    dfn->set_hf_floor(c.floor);
    Outcome r = run(*dfn, c.scale);
    EXPECT_LT(r.worst, 2e-3F) << c.limit_db << " dB";
    // -20 dB lies below the default min_db of -15, which puts the frames in the noise-only range.
    EXPECT_FLOAT_EQ(r.lsnr, -20.0F);
  }
}

// Only max_db_df is lowered, from 35 to 20, so a local SNR above 20 and up to 35 skips the deep
// filter but still takes the ERB gains, here a factor of 0.5.
TEST(DfnPipelineTest, AboveTheDeepFilterThresholdOnlyTheErbGainsApply) {
  auto model =
      load_dfn_model(*opencv_engine(), test_models::bytes("dfn_erb_only.tar.gz"), DfnThresholds{-15, 35, 20});
  ASSERT_TRUE(model.has_value()) << model.error();
  auto dfn = (*model)->instance();
  ASSERT_TRUE(dfn.has_value());
  (*dfn)->set_atten_limit(100);
  (*dfn)->set_hf_floor(0);
  Outcome r = run(**dfn, 0.5F);
  EXPECT_LT(r.worst, 1e-5F);
}

TEST(DfnPipelineTest, TheErbBandsCoverEveryBinOnce) {
  std::vector<std::size_t> widths = erb_band_widths(DfnConfig{});
  ASSERT_EQ(widths.size(), 32U);
  std::size_t total = 0;
  for (std::size_t w : widths) {
    EXPECT_GE(w, 2U);
    total += w;
  }
  // A 960-point real transform has 960 / 2 + 1 = 481 bins.
  EXPECT_EQ(total, 481U);
}

TEST(DfnLoaderTest, ACorruptOrIncompleteArchiveIsAnError) {
  std::vector<std::uint8_t> corrupt = test_models::bytes("dfn_pass.tar.gz");
  // Half of the file keeps a valid start, so the error has to come from the cut-off data.
  corrupt.resize(corrupt.size() / 2);
  EXPECT_FALSE(load_dfn_model(*opencv_engine(), corrupt, {}).has_value());
  EXPECT_FALSE(load_dfn_model(*opencv_engine(), test_models::bytes("vad.onnx"), {}).has_value());
}

TEST(DfnLoaderTest, ConfigNeedsTheSignalParameters) {
  auto ok = parse_dfn_config(
      "[df]\nsr = 48000\nfft_size=960\nhop_size=480\nnb_erb=32\nnb_df=96\nnorm_tau=1\n"
      "lsnr_max=35\nlsnr_min=-15\nmin_nb_erb_freqs=2\ndf_order=5\ndf_lookahead=2\n"
      "[deepfilternet]\nconv_lookahead = 2\n");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(ok->df_order, 5U);
  EXPECT_FALSE(parse_dfn_config("[df]\nsr = 48000\n").has_value());
}

TEST(DfnLoaderTest, ASlotWithoutAnArchiveFailsOnceAndStaysFailed) {
  auto slot = dfn_model_slot(opencv_engine(), std::nullopt);
  slot->load();
  ASSERT_TRUE(std::holds_alternative<std::string>(slot->read()));
  slot->preload();  // the latch is set, the failure is kept
  EXPECT_TRUE(std::holds_alternative<std::string>(slot->read()));
}

}  // namespace
}  // namespace brelk::voice_models
