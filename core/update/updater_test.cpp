/*
 * Runs the updater and the check, build and choice functions around it against an in-memory
 * transport, without a network. A test fills `vars_` (environment) and `answers_` (replies by
 * URL), then runs a task to its end with run(). Requests collect in `log_`, which the transports
 * of one test share, so a second attempt through a newly built updater is counted too. The
 * process-wide `timeline` mixes requests with log lines for the test that checks their order.
 */
#include "core/update/updater.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <map>
#include <mutex>

#include "base/env/env.h"
#include "base/log/subscriber.h"
#include "base/text/base64.h"
#include "core/update/check.h"
#include "testing/updates/signing.h"

namespace brelk::update {
namespace {

using testing_updates::TestSigner;

// One ordered record of log lines and transport requests, so a test can see what came before what.
std::mutex timeline_mutex;
// Guarded by timeline_mutex. It outlives single tests and other tests add to it, so a test that
// reads it must call capture_logs() first.
std::vector<std::string> timeline;

void note(std::string entry) {
  std::lock_guard lock(timeline_mutex);
  timeline.push_back(std::move(entry));
}

// Stores the bare message with its level name in front, as in "warning ...". spdlog calls sink_it_
// with the sink's own mutex held and note() then takes timeline_mutex, so code that holds
// timeline_mutex must not log through this sink.
class TimelineSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    note(fmt::format("{} {}", spdlog::level::to_string_view(msg.level),
                     std::string_view(msg.payload.data(), msg.payload.size())));
  }
  void flush_() override {}
};

void capture_logs() {
  // The global subscriber is installed once per process by the local static; later calls reuse the
  // remembered result and just clear the timeline.
  static const bool installed = [] {
    // A looser filter could let more lines into the timeline and upset the exact entry count that
    // the proxy test expects.
    auto filter = log::Filter::parse("warn", [](const std::string&) {});
    return log::install_global(std::make_unique<log::Subscriber>(filter, std::make_shared<TimelineSink>()))
        .has_value();
  }();
  ASSERT_TRUE(installed);
  std::lock_guard lock(timeline_mutex);
  timeline.clear();
}

// Gives each task its own io_context. io.run() returns when the coroutine has finished, so get()
// does not wait; it hands over the result or rethrows an exception that left the coroutine.
template <class T>
T run(Task<T> task) {
  boost::asio::io_context io;
  auto future = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.run();
  return future.get();
}

// Pads to a multiple of four characters: 4 bytes encode to 6 characters and get two '='.
std::string b64(std::string_view text) {
  auto out = base64::encode_unpadded(base64::as_bytes(text));
  while (out.size() % 4)
    out += '=';
  return out;
}

// Answers from a table; records each request and whether it went without proxies.
class FakeTransport : public Transport {
 public:
  // Kept apart from the transport because a transport goes away with its updater, while the test
  // still wants to count the requests afterwards.
  struct Log {
    std::vector<std::pair<std::string, bool>> requests;
  };
  // `answers` is taken by value, so a change to the fixture's table does not reach a transport
  // that already exists.
  FakeTransport(std::map<std::string, Result<FetchAnswer>> answers, std::shared_ptr<Log> log,
                bool proxies_off)
      : answers_(std::move(answers)), log_(std::move(log)), proxies_off_(proxies_off) {}

  // The body starts when the task is awaited, not when get() is called, so the request is recorded
  // at the time it would really be sent. `url` is a value because the coroutine keeps its own
  // copy.
  Task<Result<FetchAnswer>> get(std::string url, ChunkFn on_chunk) override {
    log_->requests.emplace_back(url, proxies_off_);
    note(fmt::format("request {}", proxies_off_ ? "direct" : "through proxies"));
    auto it = answers_.find(url);
    if (it == answers_.end()) {
      // A URL without an entry acts as an unreachable host, so a test gets a transport failure by
      // adding no answer.
      co_return fail("error sending request: connection refused");
    }
    // check() passes an empty callback, and calling an empty std::function would throw.
    if (it->second && on_chunk) {
      const auto& body = it->second->body;
      // Delivers the body in pieces of 4 bytes with a shorter last one: 1000 bytes make 250 calls,
      // 1003 bytes would make 251, the last with a length of 3.
      for (std::size_t pos = 0; pos < body.size(); pos += 4) {
        on_chunk(std::min<std::size_t>(4, body.size() - pos), it->second->content_length);
      }
    }
    co_return it->second;
  }

 private:
  std::map<std::string, Result<FetchAnswer>> answers_;
  std::shared_ptr<Log> log_;
  bool proxies_off_;
};

const TestSigner& signer() {
  static const TestSigner s;
  return s;
}

constexpr const char* kFeed = "http://127.0.0.1:9/brelk-updates/latest.json";
constexpr const char* kPackage = "http://127.0.0.1:9/brelk-0.5.15.tar.gz";

class UpdaterTest : public testing::Test {
 protected:
  // The lookup reads `vars_` on each call, so a test can change a variable between two checks. The
  // defaults set here are a valid key and a feed override, which tests erase or replace as needed.
  UpdaterTest()
      : env_([this](std::string_view name) -> std::optional<std::string> {
          auto it = vars_.find(std::string(name));
          return it == vars_.end() ? std::nullopt : std::optional<std::string>(it->second);
        }) {
    vars_["BRELK_UPDATE_PUBKEY"] = signer().public_key_setting();
    vars_["BRELK_UPDATE_URL"] = kFeed;
  }

  // The announced length equals the body size, which the download test compares with the total it
  // is given.
  FetchAnswer ok(std::string body) { return FetchAnswer{200, "OK", body.size(), body}; }

  // The doubled braces are fmt's escape for literal ones. The same package is listed under a
  // specific and a general platform key.
  std::string feed_for(std::string_view version, std::string_view signature) {
    return fmt::format(R"({{"version":"{}","platforms":{{"linux-x86_64":{{"url":"{}","signature":"{}"}},)"
                       R"("linux":{{"url":"{}","signature":"{}"}}}}}})",
                       version, kPackage, signature, kPackage, signature);
  }

  // Nothing is built until the returned function is called, and each call makes a new updater with
  // its own proxy choice; that lets check_for_update build a second one for a direct attempt. It
  // captures the fixture, so it must not outlive the test.
  UpdaterBuilder builder() {
    return [this](bool proxies_off) {
      TransportFactory transports = [this](bool off) -> std::shared_ptr<Transport> {
        // Copies `answers_` at this moment, so replies must be added before the updater is built.
        return std::make_shared<FakeTransport>(answers_, log_, off);
      };
      // 0.5.14 is the running version, which makes the 0.5.15 offered in the tests newer. The null
      // installer is enough because these tests do not install.
      return build_updater(UpdaterSettings{}, "0.5.14", transports, nullptr, proxies_off);
    };
  }

  std::shared_ptr<Updater> updater() {
    auto built = builder()(false);
    EXPECT_TRUE(built) << built.error().message();
    return *built;
  }

  std::map<std::string, std::string> vars_;
  // Must stay below `vars_`: members are destroyed in reverse order, so the lookup is gone before
  // the map it reads.
  env::ScopedSource env_;
  std::map<std::string, Result<FetchAnswer>> answers_;
  std::shared_ptr<FakeTransport::Log> log_ = std::make_shared<FakeTransport::Log>();
};

TEST_F(UpdaterTest, NoContentMeansNoUpdate) {
  answers_.emplace(kFeed, FetchAnswer{204, "No Content", 0, ""});
  // The temporary shared_ptr lives to the end of the full expression, so the updater exists while
  // run() drives the coroutine. Storing the task and running it in a later statement would leave
  // it with a dead object.
  auto found = run(updater()->check());
  ASSERT_TRUE(found);
  // The outer result is a success; the optional inside it is what is empty.
  EXPECT_FALSE(*found);
}

TEST_F(UpdaterTest, AServerErrorIsNotAValidReleaseAndIsNotRetried) {
  answers_.emplace(kFeed, FetchAnswer{503, "Service Unavailable", 0, "down"});
  auto outcome = run(check_for_update(builder()));
  auto* failure = std::get_if<Failure>(&outcome);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::other);
  EXPECT_NE(failure->message.find("503"), std::string::npos);
  // An answer with a bad status still shows that the server was reached, so no second request
  // follows.
  EXPECT_EQ(log_->requests.size(), 1u);
}

// `answers_` stays empty, so the request fails as unreachable. The fixture's feed override is set,
// and with it no direct attempt is made.
TEST_F(UpdaterTest, UnreachableWithTheOverrideFailsAtOnce) {
  auto outcome = run(check_for_update(builder()));
  auto* failure = std::get_if<Failure>(&outcome);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::transport);
  EXPECT_EQ(log_->requests.size(), 1u);
}

TEST_F(UpdaterTest, UnreachableThroughTheProxyIsAskedOnceMoreDirectly) {
  capture_logs();
  // Without the override the feed URL of the settings is used, and in that case a transport
  // failure leads to a second attempt.
  vars_.erase("BRELK_UPDATE_URL");
  UpdaterSettings settings;
  auto outcome = run(check_for_update(builder()));
  ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
  ASSERT_EQ(log_->requests.size(), 2u);
  EXPECT_EQ(log_->requests[0], std::make_pair(settings.feed_url, false));
  EXPECT_EQ(log_->requests[1], std::make_pair(settings.feed_url, true));
  std::lock_guard lock(timeline_mutex);
  ASSERT_EQ(timeline.size(), 3u);
  EXPECT_EQ(timeline[0], "request through proxies");
  // Position 0 makes this a prefix match, which leaves the rest of the line, such as error
  // details, open.
  EXPECT_EQ(
      timeline[1].find("warning brelk_core::update: updater: no answer, trying without the local proxy"), 0u)
      << timeline[1];
  EXPECT_EQ(timeline[2], "request direct");
}

TEST_F(UpdaterTest, TheDirectRetryAnswerIsFinal) {
  vars_.erase("BRELK_UPDATE_URL");
  UpdaterSettings settings;
  // The fake answers the same way with or without proxies, so use a transport that only works direct.
  UpdaterBuilder build = [&](bool proxies_off) {
    TransportFactory transports = [&](bool off) -> std::shared_ptr<Transport> {
      std::map<std::string, Result<FetchAnswer>> answers;
      // The attempt through proxies gets an empty table and fails as unreachable; the direct one
      // finds a 204. The outcome must come from the second attempt and not from the first failure.
      if (off)
        answers.emplace(settings.feed_url, FetchAnswer{204, "", 0, ""});
      return std::make_shared<FakeTransport>(answers, log_, off);
    };
    return build_updater(settings, "0.5.14", transports, nullptr, proxies_off);
  };
  auto outcome = run(check_for_update(build));
  EXPECT_TRUE(std::holds_alternative<NoUpdate>(outcome));
  EXPECT_EQ(log_->requests.size(), 2u);
}

TEST_F(UpdaterTest, FindsANewerRelease) {
  // check() does not call verify_package, so the signature text need not belong to a package.
  answers_.emplace(kFeed, ok(feed_for("0.5.15", "c2ln")));
  auto outcome = run(check_for_update(builder()));
  auto* update = std::get_if<Update>(&outcome);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.5.15");
  EXPECT_EQ(update->url, kPackage);
}

TEST_F(UpdaterTest, BuildFailures) {
  vars_["BRELK_UPDATE_URL"] = "not a url";
  auto outcome = run(check_for_update(builder()));
  auto* build_failure = std::get_if<BuildFailure>(&outcome);
  ASSERT_TRUE(build_failure);
  EXPECT_FALSE(build_failure->text.empty());
  // The bad URL is refused while building, before a request goes out. The log is still empty here,
  // so entry 0 below belongs to the next check.
  EXPECT_TRUE(log_->requests.empty());

  // A value that is not text is ignored: the configured feed is asked.
  vars_["BRELK_UPDATE_URL"] = "http://\xff\xfe/";
  outcome = run(check_for_update(builder()));
  EXPECT_FALSE(std::holds_alternative<BuildFailure>(outcome));
  ASSERT_FALSE(log_->requests.empty());
  EXPECT_EQ(log_->requests[0].first, UpdaterSettings{}.feed_url);

  // Restores a good URL so that the key is the only thing left to fail.
  vars_["BRELK_UPDATE_URL"] = kFeed;
  vars_["BRELK_UPDATE_PUBKEY"] = "garbage";
  outcome = run(check_for_update(builder()));
  EXPECT_TRUE(std::holds_alternative<BuildFailure>(outcome));
}

TEST_F(UpdaterTest, OnlyBuildsForTestsTakeTheSigningKeyFromTheEnvironment) {
  vars_["BRELK_UPDATE_PUBKEY"] = "garbage";
  UpdaterSettings shipped;
  shipped.key_override = false;
  // Building sends no request, so a factory that returns null is enough here. The same bad key in
  // the environment is ignored with key_override off and makes the build fail with the default
  // settings.
  EXPECT_TRUE(build_updater(
      shipped, "0.5.14", [](bool) { return nullptr; }, nullptr, false));
  EXPECT_FALSE(build_updater(
      UpdaterSettings{}, "0.5.14", [](bool) { return nullptr; }, nullptr, false));
}

TEST_F(UpdaterTest, TheBuiltInKeyParses) {
  EXPECT_TRUE(parse_public_key(UpdaterSettings{}.public_key));
}

// The signature is a function so that signing happens inside the running test, not while the table
// is set up. An empty `failure` means the download must succeed, and `message` is then not looked
// at.
struct DownloadCase {
  const char* name;
  std::function<std::string(const std::string& package)> signature;  // base64 of a .minisig text
  std::string served;                                                // the body the host sends
  std::optional<FailureKind> failure;
  const char* message;
};

class Download : public UpdaterTest, public testing::WithParamInterface<DownloadCase> {};

const std::string kPackageBytes(1000, 'p');

TEST_P(Download, VerifiesBeforeReturningBytes) {
  const auto& c = GetParam();
  answers_.emplace(kPackage, ok(c.served));
  // The signature is made for kPackageBytes whatever the host serves, so a row can send other
  // bytes than the signed ones.
  Update update{"0.5.15", std::nullopt, std::nullopt, {}, kPackage, c.signature(kPackageBytes)};
  std::uint64_t done = 0;
  auto bytes = run(updater()->download(update, [&](std::size_t n, std::optional<std::uint64_t> total) {
    done += n;
    EXPECT_EQ(total, c.served.size());
  }));
  // Holds for the refused rows too, since the chunks are reported before the package is verified.
  EXPECT_EQ(done, c.served.size());
  if (!c.failure) {
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, kPackageBytes);
    return;
  }
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind, *c.failure);
  EXPECT_NE(bytes.error().message.find(c.message), std::string::npos) << bytes.error().message;
}

// Changes one byte and keeps the length, so the content is the only difference.
std::string tampered() {
  auto t = kPackageBytes;
  t[500] = 'q';
  return t;
}

// The refused rows stop at different stages of verify_package: base64, UTF-8, key id, package
// signature, and the version in the trusted comment. The last two version rows carry valid
// signatures, so the comment alone decides them. The UTF-8 row is valid base64 and has too few
// lines as well; its message shows that the encoding is checked before the layout.
INSTANTIATE_TEST_SUITE_P(
    Updater, Download,
    testing::Values(
        DownloadCase{
            "good", [](const std::string& p) { return b64(signer().sign(p, "timestamp:1\tversion:0.5.15")); },
            kPackageBytes, std::nullopt, ""},
        DownloadCase{"legacy",
                     [](const std::string& p) { return b64(signer().sign(p, "version:0.5.15", true)); },
                     kPackageBytes, std::nullopt, ""},
        DownloadCase{"tampered_body",
                     [](const std::string& p) { return b64(signer().sign(p, "version:0.5.15")); }, tampered(),
                     FailureKind::signature, "does not match its signature"},
        DownloadCase{"wrong_key",
                     [](const std::string& p) {
                       // A signer of its own, so that its key id differs from the one the updater
                       // was built with.
                       static const TestSigner other;
                       return b64(other.sign(p, "version:0.5.15"));
                     },
                     kPackageBytes, FailureKind::signature, "not with the trusted key"},
        DownloadCase{"signed_for_another_version",
                     [](const std::string& p) { return b64(signer().sign(p, "version:0.5.13")); },
                     kPackageBytes, FailureKind::signature, "signed for version 0.5.13, not for 0.5.15"},
        DownloadCase{"version_not_stated",
                     [](const std::string& p) { return b64(signer().sign(p, "timestamp:1\tfile:x")); },
                     kPackageBytes, FailureKind::signature, "does not state the version"},
        DownloadCase{"signature_not_base64", [](const std::string&) { return std::string("***"); },
                     kPackageBytes, FailureKind::signature, "not valid base64"},
        DownloadCase{"signature_not_utf8",
                     [](const std::string&) { return b64("untrusted comment: \xff\xfe\n"); }, kPackageBytes,
                     FailureKind::signature, "not valid UTF-8"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(UpdaterTest, APackageHostErrorIsAStatusFailure) {
  answers_.emplace(kPackage, FetchAnswer{404, "Not Found", 9, "not found"});
  // The status is tested before the signature, so the placeholder "x" is not looked at.
  Update update{"0.5.15", std::nullopt, std::nullopt, {}, kPackage, "x"};
  auto bytes = run(updater()->download(update, {}));
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind, FailureKind::download_status);
  EXPECT_EQ(bytes.error().message, "Download request failed with status: 404 Not Found");
}

// The table below compares versions and error texts, so the URL and signature are fillers.
Update named(const char* version) {
  return Update{version, std::nullopt, std::nullopt, {}, "u", "s"};
}

TEST(ChooseUpdate, Table) {
  struct Case {
    std::optional<Update> stored;
    CheckOutcome fresh;
    const char* chosen;  // version, or the error text
  };
  // A stored update survives an older offer, an unparsable one, "no update" and a failed check,
  // but a BuildFailure is reported even when one is stored. The row with equal versions does not
  // show which of the two was taken, as both read the same.
  const std::vector<Case> cases = {
      {std::nullopt, named("0.5.16"), "0.5.16"},
      {named("0.5.16"), named("0.5.15"), "0.5.16"},  // the stored one is newer
      {named("0.5.16"), named("0.5.16"), "0.5.16"},
      {named("0.5.15"), named("0.5.16"), "0.5.16"},
      {named("0.5.15"), named("junk"), "0.5.15"},  // unparsable: the stored one
      {named("0.5.16"), NoUpdate{}, "0.5.16"},
      {named("0.5.16"), Failure{FailureKind::transport, "down"}, "0.5.16"},
      {std::nullopt, NoUpdate{}, "code:update_none: обновлений нет"},
      {std::nullopt, Failure{FailureKind::transport, "down"}, "code:update_none: обновлений нет"},
      {named("0.5.16"), BuildFailure{"bad url"}, "bad url"},
  };
  for (const auto& c : cases) {
    auto chosen = choose_update(c.stored, c.fresh);
    EXPECT_EQ(chosen ? chosen->version : chosen.error().message(), c.chosen);
  }
}

}  // namespace
}  // namespace brelk::update
