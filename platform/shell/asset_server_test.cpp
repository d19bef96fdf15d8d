/*
 * Tests the asset table and the server built on it, mostly against a small generated table, then
 * the policy rewriting on its own. Lookups are checked for exact bytes and for undecodable data;
 * the server tests send request paths through the fallbacks and compare the key that answered, the
 * body and the policy. A result names only the final key, so the fallback steps are counted in
 * captured log lines. Nonces come from a counter where their value does not matter and from the
 * random source where two servings must differ.
 */
#include "platform/shell/asset_server.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/log/subscriber.h"

namespace brelk::generated {
const shell::AssetTable& test_assets();
}

namespace brelk::shell {
namespace {

// Holds a style-src but no script-src, nonce or hash, so a served policy equal to it was left
// untouched.
constexpr std::string_view kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' "
    "data: "
    "blob:; font-src 'self' data:; connect-src 'self' ipc: ipc://localhost";

// Collects the log lines of this test program.
std::ostringstream& log_lines() {
  // Built once, on the first call, and never deleted: the global subscriber's sink keeps a
  // reference to the stream and may write to it until the process ends.
  static std::ostringstream* lines = [] {
    auto* stream = new std::ostringstream;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream);
    (void)log::install_global(
        std::make_unique<log::Subscriber>(log::Filter::parse("brelk_shell=debug", {}), sink));
    return stream;
  }();
  return *lines;
}

// Predictable nonces: 100, 101, 102 and so on. The count runs on across the tests that use it, so
// none of them should rely on a particular value.
std::uint64_t counter() {
  static std::uint64_t next = 100;
  return next++;
}

// The key must be in the table, since the search result is dereferenced directly.
const AssetEntry& entry_of(const AssetTable& table, std::string_view key) {
  return *std::ranges::find(table.entries, key, &AssetEntry::key);
}

TEST(AssetTable, EmbeddedFilesComeBackByteForByte) {
  const auto& table = generated::test_assets();
  // The five are the keys these tests reach: index.html, splash.html, main.js, noise.bin and "my
  // file.txt".
  EXPECT_EQ(table.entries.size(), 5u);
  auto script = table.lookup("/assets/main.js");
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->starts_with("// Smoke-test page script"));
  // This entry goes through the decoder, while the noise below takes the plain copy, so both
  // branches of lookup are covered.
  EXPECT_FALSE(entry_of(table, "/assets/main.js").stored);
  // Random bytes do not compress: they are kept as they are and served as they were.
  std::ifstream file(std::string(BRELK_TEST_ASSETS_DIR) + "/assets/noise.bin", std::ios::binary);
  const std::string noise((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(noise.size(), 4096u);
  EXPECT_TRUE(entry_of(table, "/assets/noise.bin").stored);
  EXPECT_EQ(table.lookup("/assets/noise.bin"), noise);
  EXPECT_FALSE(table.lookup("/assets/none.js"));
  EXPECT_FALSE(table.lookup("assets/main.js"));  // keys begin with "/"
}

TEST(AssetTable, OnlyACompressionThatSavesAnEighthIsKept) {
  struct Case {
    std::size_t original;
    std::size_t compressed;
    bool kept;
  };
  // The limit is original - original / 8 and must be undercut: for 800 it is 700, so 699 is kept
  // and 700 is not. A size of 0 gives a limit of 0, which nothing undercuts. In the last case the
  // limit is 9'608'249, and 9'820'669 is above it.
  for (const Case& c : {Case{800, 699, true}, Case{800, 700, false}, Case{800, 820, false},
                        Case{0, 1, false}, Case{10'980'856, 9'820'669, false}}) {
    EXPECT_EQ(worth_compressing(c.original, c.compressed), c.kept) << c.original << " -> " << c.compressed;
  }
}

TEST(AssetTable, BadCompressedBytesCountAsMissing) {
  static const std::uint8_t garbage[] = {1, 2, 3, 4};
  // `stored` keeps its default of false, which sends the bytes to the decoder. The arrays are
  // static and outlive the table, which holds only spans over them.
  static const AssetEntry entries[] = {{"/index.html", garbage}};
  AssetTable table{entries, {}, {}};
  EXPECT_FALSE(table.lookup("/index.html"));
}

TEST(AssetServer, PathsAndFallbacks) {
  AssetServer server(generated::test_assets(), std::string(kPolicy), counter);
  struct Case {
    std::string path;
    std::string key;
    int fallbacks;
  };
  // "/splash" misses once and is answered with ".html" added. "/settings/profile" misses as it
  // stands, with ".html" and with "/index.html", then gets the root page: 3 fallbacks. "%20" is
  // decoded before the lookup, so that path needs none.
  for (const auto& c : std::vector<Case>{{"/", "/index.html", 0},
                                         {"", "/index.html", 0},
                                         {"/index.html", "/index.html", 0},
                                         {"/splash", "/splash.html", 1},
                                         {"/splash/", "/splash.html", 1},
                                         {"/settings/profile", "/index.html", 3},
                                         {"/assets/main.js", "/assets/main.js", 0},
                                         {"/docs/my%20file.txt", "/docs/my file.txt", 0}}) {
    // Reset for each request, so that the count below covers one serve call.
    log_lines().str("");
    auto served = server.serve(c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
    std::string lines = log_lines().str();
    int count = 0;
    for (std::size_t at = 0; (at = lines.find(" not found; fallback to ", at)) != std::string::npos; ++at) {
      ++count;
    }
    EXPECT_EQ(count, c.fallbacks) << c.path << "\n" << lines;
  }
  log_lines().str("");
  ASSERT_TRUE(server.serve("/settings/profile"));
  std::string lines = log_lines().str();
  // The log writes keys without the leading slash that they have in the table.
  EXPECT_NE(lines.find("Asset `settings/profile` not found; fallback to settings/profile.html"),
            std::string::npos);
  EXPECT_NE(lines.find("Asset `settings/profile` not found; fallback to settings/profile/index.html"),
            std::string::npos);
  EXPECT_NE(lines.find("Asset `settings/profile` not found; fallback to index.html"), std::string::npos);
}

TEST(AssetServer, NothingAtAllIsAnError) {
  // With no entries even the last fallback, index.html, misses.
  AssetTable empty{};
  AssetServer server(empty, std::string(kPolicy), counter);
  EXPECT_FALSE(server.serve("/index.html"));
}

TEST(AssetServer, ScriptsAreServedUnchangedWithoutPolicy) {
  AssetServer server(generated::test_assets(), std::string(kPolicy), counter);
  auto served = server.serve("/assets/main.js");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, *generated::test_assets().lookup("/assets/main.js"));
  EXPECT_EQ(served->content_type, "text/javascript");
  EXPECT_FALSE(served->content_security_policy);
}

TEST(AssetServer, PagesGetTheConfiguredPolicyAndFreshStyleNonces) {
  // The real random source, because the two servings of the splash page below must get different
  // nonces.
  AssetServer server(generated::test_assets(), std::string(kPolicy), random_nonce);
  auto main = server.serve("/index.html");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->content_security_policy, std::string(kPolicy));  // no hashes, no placeholders
  EXPECT_EQ(main->content_type, "text/html");

  auto first = server.serve("/splash.html");
  auto second = server.serve("/splash.html");
  ASSERT_TRUE(first && second);
  auto nonce_of = [](const ServedAsset& served) {
    // 7 is the length of `nonce="`; the value runs from there to the next quote.
    auto at = served.body.find("nonce=\"") + 7;
    return served.body.substr(at, served.body.find('"', at) - at);
  };
  EXPECT_NE(nonce_of(*first), nonce_of(*second));
  for (const auto* served : {&*first, &*second}) {
    EXPECT_EQ(served->body.find("__BRELK_STYLE_NONCE__"), std::string::npos);
    // Matching up to "; img-src" shows that the nonce became the last source of style-src and that
    // the next directive kept its place.
    EXPECT_NE(served->content_security_policy->find("style-src 'self' 'unsafe-inline' 'nonce-" +
                                                    nonce_of(*served) + "'; img-src"),
              std::string::npos)
        << *served->content_security_policy;
  }
}

TEST(ApplyPolicy, ScriptDirectiveIsCreatedWithSelfNoncesAndHashes) {
  // The two placeholders draw 7 and 8 in page order, and the nonces stand before the hashes in the
  // policy.
  std::uint64_t next = 7;
  AssetServer::NonceSource nonces = [&] { return next++; };
  std::string page =
      "<script nonce=\"__BRELK_SCRIPT_NONCE__\"></script><script nonce=\"__BRELK_SCRIPT_NONCE__\">";
  auto policy =
      apply_policy(page, "default-src 'self'; style-src 'self'", {"'sha256-AA='", "'sha256-BB='"}, nonces);
  EXPECT_EQ(policy,
            "default-src 'self'; style-src 'self'; script-src 'self' 'nonce-7' 'nonce-8' 'sha256-AA=' "
            "'sha256-BB='");
  EXPECT_EQ(page, "<script nonce=\"7\"></script><script nonce=\"8\">");
  std::string plain = "<p>";
  // With no nonce and no hash to add, no script-src is created.
  EXPECT_EQ(apply_policy(plain, "default-src 'self'", {}, nonces), "default-src 'self'");
  std::string with_self = "";
  // An existing script-src is extended at its end and gets no second 'self'.
  EXPECT_EQ(apply_policy(with_self, "script-src 'self' x", {"'sha256-C='"}, nonces),
            "script-src 'self' x 'sha256-C='");
}

}  // namespace
}  // namespace brelk::shell
