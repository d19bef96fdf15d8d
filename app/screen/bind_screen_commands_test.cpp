/*
 * Runs the screen commands through a real command table over a fake capture platform with two
 * windows, 77 and 78. The fixture's call method decodes JSON arguments and runs the bound handler,
 * so refused arguments and handler failures both come back as an error. A call is simulated by
 * putting a voice handle that shares window 78 into the state.
 */
#include "app/screen/bind_screen_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/screen/fake_capture_platform.h"
#include "core/state/app_state.h"

namespace brelk::app {
namespace {

// A call in which the user shares window 78.
class SharingVoice final : public state::VoiceSessionHandle {
 public:
  std::vector<std::uint64_t> live_source_ids(bool window) const override {
    return window ? std::vector<std::uint64_t>{78} : std::vector<std::uint64_t>{};
  }
};

class ScreenCommandsTest : public ::testing::Test {
 protected:
  ScreenCommandsTest() {
    platform_.window_list = {{.id = 77, .title = "Editor", .width = 80, .height = 60, .pid = std::nullopt},
                             {.id = 78, .title = "Player", .width = 64, .height = 48, .pid = std::nullopt}};
    // Window 77 alone gets a picture, so the thumbnail checks use that one.
    platform_.window_pictures.emplace(77, screen::testing::grey_picture(80, 60, 120));
    EXPECT_TRUE(bind_screen_commands(
        table_, {.brelk = brelk_, .sources = sources_, .blocking = blocking_, .app_audio = support_}));
  }

  // Takes the route the entry was bound with: a sync handler is called directly, a task is spawned
  // on an io_context made for this one call. An unknown name fails the expectation.
  Result<nlohmann::json> call(const char* name, nlohmann::json arguments) {
    const auto* entry = table_.find(name);
    EXPECT_TRUE(entry && entry->bound());
    auto args = commands::Args::decode(entry->spec, arguments);
    if (!args) {
      return fail(args.error());
    }
    if (entry->sync) {
      auto answer = entry->sync(commands::CallContext{}, *args);
      if (!answer) {
        return fail(answer.error());
      }
      return std::get<nlohmann::json>(answer->value);
    }
    boost::asio::io_context io;
    auto answer =
        boost::asio::co_spawn(io, entry->task(commands::CallContext{}, *args), boost::asio::use_future);
    // Returns once the coroutine has finished, so the future is ready when it is read.
    io.run();
    auto result = answer.get();
    if (!result) {
      return fail(result.error());
    }
    return std::get<nlohmann::json>(result->value);
  }

  // Replaces the voice handle under the state lock, as live_source_ids reads it; no join takes
  // place.
  void join_call() {
    boost::asio::io_context io;
    auto joined = boost::asio::co_spawn(
        io,
        [&]() -> rt::Task<void> {
          auto locked = co_await brelk_->lock();
          locked->voice = std::make_shared<SharingVoice>();
        },
        boost::asio::use_future);
    io.run();
    joined.get();
  }

  rt::VirtualClock clock_;
  screen::testing::FakeCapturePlatform platform_;
  screen::ScreenSources sources_{platform_, clock_};
  rt::BlockingPool blocking_{2};
  // This probe succeeds, which is what makes the support command answer available.
  screen::AppAudioSupport support_{[]() -> Result<void> { return {}; }};
  commands::CommandTable table_;
  state::Brelk brelk_ = state::make_brelk();
};

// The same listing is taken before and after the call starts. Entry 1 is window 78, so its live
// mark changes from false to true while entry 0, window 77, stays false.
TEST_F(ScreenCommandsTest, SourcesCarryThumbnailsAndMarkTheSharedWindowLive) {
  auto outside = call("brelk_screen_sources", {{"window", true}});
  ASSERT_TRUE(outside) << outside.error().chain_text();
  ASSERT_EQ(outside->size(), 2u);
  EXPECT_FALSE((*outside)[1]["live"].get<bool>());
  EXPECT_TRUE((*outside)[0]["thumb"].get<std::string>().starts_with("data:image/jpeg;base64,"));

  join_call();
  auto inside = call("brelk_screen_sources", {{"window", true}, {"thumbs", false}});
  ASSERT_TRUE(inside);
  EXPECT_FALSE((*inside)[0]["live"].get<bool>());
  EXPECT_TRUE((*inside)[1]["live"].get<bool>());
  EXPECT_EQ((*inside)[1]["title"], "Player");
  // The sharing voice answers for windows only and the fake lists no screens, so the other kind
  // comes back empty.
  EXPECT_TRUE(call("brelk_screen_sources", {{"window", false}, {"thumbs", false}})->empty());
}

// The order matters: window 77 has no thumbnail until the windows have been listed. Listing them
// does not make id 77 known as a screen.
TEST_F(ScreenCommandsTest, ThumbsComeForListedSourcesOnly) {
  EXPECT_TRUE(call("brelk_screen_thumb", {{"window", true}, {"id", 77}})->is_null());
  // Called for its effect on the sources, not its answer. With thumbs off, the picture has to come
  // from the thumb command itself.
  call("brelk_screen_sources", {{"window", true}, {"thumbs", false}});
  EXPECT_TRUE(call("brelk_screen_thumb", {{"window", true}, {"id", 77}})->is_string());
  EXPECT_TRUE(call("brelk_screen_thumb", {{"window", false}, {"id", 77}})->is_null());
  EXPECT_FALSE(call("brelk_screen_thumb", {{"window", "yes"}, {"id", 77}}));
  // The window flag is required, whereas thumbs may be left out.
  EXPECT_FALSE(call("brelk_screen_sources", nlohmann::json::object()));
}

TEST_F(ScreenCommandsTest, AppAudioSupportAnswersTheProbe) {
  auto answer = call("brelk_app_audio_support", nlohmann::json::object());
  ASSERT_TRUE(answer);
  EXPECT_TRUE((*answer)["available"].get<bool>());
}

}  // namespace
}  // namespace brelk::app
