/*
 * These tests check the link rules, the choice between opening and revealing, and the shell
 * commands as the dispatcher runs them. A recording launcher stands in for the desktop, so each
 * test can compare what was launched with what was answered. The first two tests call the
 * functions directly; the last goes through argument decoding and the reply callback as well.
 */
#include "app/commands/shell_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <fstream>

namespace brelk::commands {
namespace {

// Records what it is asked to launch and starts nothing. Setting `failure` makes open_url fail
// with that text, while reveal succeeds regardless.
class FakeLauncher final : public os::Launcher {
 public:
  Result<void> open_url(const std::string& url) override {
    // The URL is recorded before the failure is considered, so a failed launch still shows up in
    // `urls`.
    urls.push_back(url);
    return failure ? fail(*failure) : Result<void>{};
  }
  Result<void> reveal(const std::filesystem::path& path) override {
    revealed.push_back(path);
    return {};
  }
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> revealed;
  std::optional<std::string> failure;
};

TEST(SupportedLink, Table) {
  struct Case {
    std::string url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a?b=c", true},
      {"http://", true},
      {"HTTPS://example.org", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"https://exa mple.org", false},
      {"https://example.org/\n", false},
      {"https://example.org/\t", false},
      {"https://example.org/\xc2\xa0", false},      // no-break space
      {"https://example.org/\xe3\x80\x80", false},  // ideographic space
      {"https://example.org/\xc2\x85", false},      // next line (C1 and white space)
      {"https://example.org/\xc2\x9f", false},      // C1 control
      {"https://example.org/\x7f", false},
      {"https://example.org/\xff", false},
      {"https://example.org/\xd0\xbf\xd1\x80", true},
      {"https://example.org/\xe2\x80\x8b", true},  // zero-width space is not White_Space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_supported_link(c.url), c.ok) << c.url;
  }
  // The limit counts the prefix: 8 bytes plus 4,087 letters make 4,095 and pass, and one letter
  // more is refused.
  std::string prefix = "https://";
  EXPECT_TRUE(is_supported_link(prefix + std::string(4095 - prefix.size(), 'a')));
  EXPECT_FALSE(is_supported_link(prefix + std::string(4096 - prefix.size(), 'a')));
}

TEST(OpenOrReveal, Rules) {
  FakeLauncher launcher;
  // The process id keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("brelk-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "brelk.log";
  std::ofstream(file) << "x";

  EXPECT_TRUE(open_or_reveal("https://a.example", file.string(), launcher));
  EXPECT_EQ(launcher.urls, std::vector<std::string>{"https://a.example"});
  EXPECT_TRUE(launcher.revealed.empty());  // url wins

  auto bad = open_or_reveal("ftp://a", std::nullopt, launcher);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "unsupported link");
  // The file exists, so only the presence of the empty `url` can explain the refusal: an empty
  // text is not treated as absent.
  auto bad_empty = open_or_reveal("", file.string(), launcher);
  ASSERT_FALSE(bad_empty);
  EXPECT_EQ(bad_empty.error().message(), "unsupported link");

  EXPECT_TRUE(open_or_reveal(std::nullopt, file.string(), launcher));
  EXPECT_EQ(launcher.revealed, std::vector<std::filesystem::path>{file});
  // The same path succeeded just above, so removing the file is the one change behind the failure
  // that follows.
  std::filesystem::remove(file);
  auto gone = open_or_reveal(std::nullopt, file.string(), launcher);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "no such file");

  auto nothing = open_or_reveal(std::nullopt, std::nullopt, launcher);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message(), "nothing to open");

  // Set last, because every open_url after this point fails. The launcher's own message must come
  // through unchanged.
  launcher.failure = "Failed to execute child process";
  auto spawn = open_or_reveal("https://b.example", std::nullopt, launcher);
  ASSERT_FALSE(spawn);
  EXPECT_EQ(spawn.error().message(), "Failed to execute child process");
  std::filesystem::remove_all(dir);
}

TEST(ShellCommands, ThroughTheDispatcher) {
  auto launcher = std::make_shared<FakeLauncher>();
  auto flags = std::make_shared<app::StartupFlags>();
  CommandTable table;
  // `finish_splash` is left empty and the dispatcher's context has no app, so `brelk_ui_ready` can
  // only set its flag here.
  ASSERT_TRUE(bind_shell_commands(
      table, ShellCommandDeps{[] { return std::filesystem::path("/logs/brelk.log"); }, launcher, flags, {}}));
  boost::asio::io_context io;
  Dispatcher dispatcher(table, io.get_executor(), CallContext{});
  std::vector<Outcome> outcomes;
  Reply reply = [&](Outcome outcome) { outcomes.push_back(std::move(outcome)); };

  dispatcher.dispatch({"brelk_log_path", nlohmann::json::object(), reply, "main"});
  dispatcher.dispatch({"brelk_ui_ready", nlohmann::json::object(), reply, "main"});
  dispatcher.dispatch({"brelk_open", nlohmann::json{{"url", nullptr}, {"reveal", nullptr}}, reply, "main"});
  dispatcher.dispatch({"brelk_open", nlohmann::json{{"url", 5}}, reply, "main"});
  dispatcher.dispatch({"brelk_open", nlohmann::json{{"url", "https://x.example"}}, reply, "main"});
  // `io` is never run, so all five replies must have arrived inside the dispatch calls. The count
  // is asserted first because the lines below index into `outcomes`.
  ASSERT_EQ(outcomes.size(), 5u);
  EXPECT_EQ(std::get<nlohmann::json>(outcomes[0]->value), "/logs/brelk.log");
  EXPECT_TRUE(std::get<nlohmann::json>(outcomes[1]->value).is_null());
  EXPECT_TRUE(flags->splash_ui_ready);
  // Explicit nulls decode as absent arguments, so the call reaches the handler and fails there.
  // The number 5 is refused while decoding, before any handler runs.
  EXPECT_EQ(outcomes[2].error(), "nothing to open");
  EXPECT_EQ(outcomes[3].error(),
            "invalid args `url` for command `brelk_open`: invalid type: integer `5`, expected a string");
  EXPECT_TRUE(outcomes[4]);
  // A single entry shows that neither refused call reached the launcher.
  EXPECT_EQ(launcher->urls, std::vector<std::string>{"https://x.example"});
}

}  // namespace
}  // namespace brelk::commands
