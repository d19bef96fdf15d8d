#include "core/voice/engine_call_audio.h"

#include <gtest/gtest.h>

#include "base/runtime/block_on.h"
#include "base/runtime/runtime.h"
#include "core/audio/test_support.h"

namespace brelk::voice {
namespace {

// Taking and giving back the devices leaves the engine's owners as they were: the work handed to the
// blocking pool once released the engine a second time on every release.
TEST(EngineCallAudio, TakingAndReleasingTheDevicesKeepsTheEnginesOwners) {
  audio_engine::testing::FakeHost host;
  rt::Runtime runtime(2);  // outlives the blocking pool, whose threads hand results back to it
  audio_engine::BlockingPool blocking;
  EngineCallAudio audio(host.engine, blocking);
  const auto owners = host.engine.use_count();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(rt::block_on(runtime.executor(), audio.acquire_output(), "output"));
    ASSERT_TRUE(rt::block_on(runtime.executor(), audio.acquire_microphone(), "microphone"));
    rt::block_on(runtime.executor(), audio.release_microphone(), "microphone");
    rt::block_on(runtime.executor(), audio.release_output(), "output");
  }
  EXPECT_EQ(host.engine.use_count(), owners);
  EXPECT_EQ(host.engine->output_users(), 0u);
  EXPECT_EQ(host.engine->microphone_users(), 0u);
}

}  // namespace
}  // namespace brelk::voice
