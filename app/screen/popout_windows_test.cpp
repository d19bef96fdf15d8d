/*
 * Checks the pop-out command from JSON arguments down to the window configuration the shell
 * receives. The fixture binds a PopoutWindows to a table and runs the command against a fake shell
 * that records requests and can be told to refuse them. The encoding is tested apart from the
 * windows, on plain strings.
 */
#include "app/screen/popout_windows.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "app/shell/fake_app_handle.h"

namespace brelk::app {
namespace {

// Keeps the configuration of every window asked for; `refuse` makes the shell fail.
class WindowShell final : public FakeAppHandle {
 public:
  // Recorded before the refusal, so made also holds the requests that failed.
  Result<void> create_window(const shell::WindowConfig& config) override {
    made.push_back(config);
    if (refuse) {
      return fail("no display");
    }
    return FakeAppHandle::create_window(config);
  }
  std::vector<shell::WindowConfig> made;
  bool refuse = false;
};

class PopoutTest : public ::testing::Test {
 protected:
  PopoutTest() { EXPECT_TRUE(popouts_.bind(table_)); }

  // Arguments that do not decode return here as an error, before the handler runs and so before a
  // number is taken.
  Result<nlohmann::json> popout(nlohmann::json arguments) {
    const auto* entry = table_.find("brelk_popout");
    EXPECT_TRUE(entry && entry->bound());
    auto args = commands::Args::decode(entry->spec, arguments);
    if (!args) {
      return fail(args.error());
    }
    boost::asio::io_context io;
    auto answer =
        boost::asio::co_spawn(io, entry->task(commands::CallContext{.app = &shell_, .window = "main"}, *args),
                              boost::asio::use_future);
    io.run();
    auto result = answer.get();
    if (!result) {
      return fail(result.error());
    }
    return std::get<nlohmann::json>(result->value);
  }

  WindowShell shell_;
  // The bound command points at this object, so it is declared before table_ and destroyed after
  // it.
  PopoutWindows popouts_;
  commands::CommandTable table_;
};

TEST(PopoutEncoding, KeepsUnreservedCharactersAndEscapesEveryOtherByte) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // The five Cyrillic letters take two bytes each and give ten escapes. A percent sign is escaped
  // as well, or it would read as the start of an escape.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"TR_a b/c", "TR_a%20b%2Fc"},
      {"Экран", "%D0%AD%D0%BA%D1%80%D0%B0%D0%BD"},
      {"a&b=c?d#e%", "a%26b%3Dc%3Fd%23e%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode_unreserved(c.text), c.encoded) << c.text;
  }
}

TEST_F(PopoutTest, OpensAFramelessTransparentWindowOfItsOwnWithTheStreamInItsQuery) {
  auto answer = popout({{"sid", "TR a/b"}, {"title", "Ваня"}});
  ASSERT_TRUE(answer) << answer.error().message();
  // A command without a result answers JSON null.
  EXPECT_TRUE(answer->is_null());
  ASSERT_EQ(shell_.made.size(), 1u);
  const auto& window = shell_.made[0];
  EXPECT_EQ(window.label, "stream-0");
  // The four letters become eight escapes in the query, while the window title below keeps the
  // plain text.
  EXPECT_EQ(window.url, "/index.html?popout=TR%20a%2Fb&title=%D0%92%D0%B0%D0%BD%D1%8F");
  EXPECT_EQ(window.title, "Ваня");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 760);
  EXPECT_TRUE(window.transparent);
  EXPECT_FALSE(window.decorations);
  EXPECT_FALSE(window.center);
  // popout_window_config leaves this and the next two fields alone, so these are the defaults of
  // WindowConfig.
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.focus);
  EXPECT_TRUE(shell_.has_window("stream-0"));
}

// The fixture is new for each test, so numbering starts from 0 again. The second request does not
// reuse the first window, though stream and title are equal.
TEST_F(PopoutTest, TheSameStreamTwiceOpensTwoWindowsAndAnEmptyTitleReadsBrelk) {
  ASSERT_TRUE(popout({{"sid", "TR_1"}, {"title", ""}}));
  ASSERT_TRUE(popout({{"sid", "TR_1"}, {"title", ""}}));
  ASSERT_EQ(shell_.made.size(), 2u);
  EXPECT_EQ(shell_.made[0].label, "stream-0");
  EXPECT_EQ(shell_.made[1].label, "stream-1");
  // The page gets the empty title as it was given.
  EXPECT_EQ(shell_.made[1].url, "/index.html?popout=TR_1&title=");
  EXPECT_EQ(shell_.made[1].title, "Brelk");
}

TEST_F(PopoutTest, AShellFailureIsAnsweredAndItsNumberIsUsedUp) {
  shell_.refuse = true;
  auto refused = popout({{"sid", "TR_1"}, {"title", "x"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "no display");
  shell_.refuse = false;
  ASSERT_TRUE(popout({{"sid", "TR_1"}, {"title", "x"}}));
  // The refused window took number 0, so the next one gets 1.
  EXPECT_EQ(shell_.made.back().label, "stream-1");
}

// A null title is refused, unlike the empty string, which counts as a text.
TEST_F(PopoutTest, ATextIsRequiredForTheStreamAndTheTitle) {
  EXPECT_FALSE(popout({{"sid", 5}, {"title", "x"}}));
  EXPECT_FALSE(popout({{"sid", "TR_1"}, {"title", nullptr}}));
  // Both requests fail while decoding, so the shell is not asked.
  EXPECT_TRUE(shell_.made.empty());
}

}  // namespace
}  // namespace brelk::app
