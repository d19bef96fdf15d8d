#include "core/voice_models/voice_models.h"

#include <gtest/gtest.h>

#include <variant>

#include "core/voice_models/model_test_support.h"

namespace brelk::voice_models {
namespace {

TEST(VoiceModels, TheDeepFilterNetLoadUsesTheThresholdsGiven) {
  EmbeddedModels models;
  models.dfn_archive = test_models::bytes("dfn_pass.tar.gz");
  VoiceModels voice(opencv_engine(), std::move(models), {.min_db = -10, .max_db_erb = 30, .max_db_df = 20});
  voice.dfn_slot().load();
  auto state = voice.dfn_slot().read();
  ASSERT_TRUE(std::holds_alternative<DfnModelSlot::Loaded>(state));
  const auto* model = dynamic_cast<const DfnPipelineModel*>(std::get<DfnModelSlot::Loaded>(state).get());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->thresholds.min_db, -10);
  EXPECT_EQ(model->thresholds.max_db_erb, 30);
  EXPECT_EQ(model->thresholds.max_db_df, 20);
}

}  // namespace
}  // namespace brelk::voice_models
