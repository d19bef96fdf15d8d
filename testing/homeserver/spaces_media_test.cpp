/*
 * Checks room hierarchies, knocking, reserved media uploads and link previews by handing calls
 * straight to the `World`, with no HTTP in between. Room requests go through logged-in clients;
 * media and preview requests are built as raw `Call` objects, because they need exact bytes, full
 * paths and a chosen token. All of them run without permission to wait, or through the client
 * helper, so each test is a plain sequence in which earlier requests set up the state for later
 * ones.
 */
#include <gtest/gtest.h>

#include "testing/homeserver/world_test_support.h"

namespace brelk::homeserver {
namespace {

using world_testing::Answer;
using world_testing::Client;

class SpacesAndMedia : public world_testing::WorldTest {
 protected:
  // Runs the base set-up while the members are being constructed, because `alice_` and `bob_`
  // below log in from their initialisers and need the world ready. This member must therefore stay
  // declared before them.
  bool registered_ = [this] {
    WorldTest::SetUp();
    world_.set_base_url("http://double.test");
    return true;
  }();
  // Empty so that googletest does not run the base set-up a second time.
  void SetUp() override {}

  Answer hierarchy(Client& who, const std::string& space, std::map<std::string, std::string> query = {}) {
    return who.call("GET", {"rooms", space, "hierarchy"}, json::object(), query, "v1");
  }

  // Keeps the order of the rooms; one without a name appears as an empty string, so it still shows
  // up in a comparison.
  static std::vector<std::string> names(const json& rooms) {
    std::vector<std::string> result;
    for (const auto& room : rooms)
      result.push_back(room.value("name", ""));
    return result;
  }

  // A raw request to the media API with the bytes as they are.
  Answer media(const std::string& token, const std::string& method, std::vector<std::string> path,
               std::string bytes = {}, std::string content_type = {}) {
    Call request;
    request.method = method;
    request.path = std::move(path);
    request.raw_body = std::move(bytes);
    request.content_type = std::move(content_type);
    request.access_token = token;
    // With waiting forbidden a reply is expected at once, so it is used without a check. Raw bytes
    // are wrapped as a JSON string, which lets a test compare a download with "bytes" and an error
    // with its `errcode` through the same field.
    auto reply = world_.handle(request, false);
    return {reply->status, reply->raw ? json(*reply->raw) : reply->body};
  }

  // Logs in through a client without a token and returns the new one for use in raw calls. The
  // password follows the pattern "pw-" plus the name, so alice has "pw-alice".
  std::string token_of(const std::string& name) {
    Client anonymous(world_, "");
    return anonymous
        .call("POST", {"login"},
              {{"type", "m.login.password"},
               {"identifier", {{"type", "m.id.user"}, {"user", name}}},
               {"password", "pw-" + name}})
        .body["access_token"];
  }

  Client alice_ = login("alice");
  Client bob_ = login("bob");
};

TEST_F(SpacesAndMedia, TheHierarchyComesAPageAtATimeAndHidesWhatANonMemberCannotSee) {
  const std::string space = create_room(
      alice_, {{"name", "Space"}, {"preset", "public_chat"}, {"creation_content", {{"type", "m.space"}}}});
  std::vector<std::string> children;
  for (const char* name : {"one", "two", "three"}) {
    children.push_back(create_room(alice_, {{"name", name}, {"preset", "public_chat"}}));
    alice_.call("PUT", {"rooms", space, "state", "m.space.child", children.back()},
                {{"via", {"test.local"}}});
  }
  const std::string secret = create_room(alice_, {{"name", "secret"}, {"preset", "private_chat"}});
  alice_.call("PUT", {"rooms", space, "state", "m.space.child", secret}, {{"via", {"test.local"}}});

  // The member sees everything, two at a time.
  std::vector<std::string> seen;
  std::map<std::string, std::string> query{{"limit", "2"}};
  // Five rooms at two a page take three pages of 2, 2 and 1. The bound of five ends the test even
  // if `next_batch` never disappears.
  for (int page = 0; page < 5; ++page) {
    auto answer = hierarchy(alice_, space, query);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_LE(answer.body["rooms"].size(), 2u);
    for (const auto& name : names(answer.body["rooms"]))
      seen.push_back(name);
    if (!answer.body.contains("next_batch"))
      break;
    query["from"] = answer.body["next_batch"];
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Space", "one", "two", "three", "secret"}));
  // A non-member of the invite-only child does not see it; the public ones stay.
  EXPECT_EQ(names(hierarchy(bob_, space).body["rooms"]),
            (std::vector<std::string>{"Space", "one", "two", "three"}));

  // Each entry breaks one parameter: a limit of zero, a limit that is no number, a negative depth
  // and a token the server did not issue.
  const struct {
    std::map<std::string, std::string> query;
  } bad[] = {{{{"limit", "0"}}}, {{{"limit", "x"}}}, {{{"max_depth", "-1"}}}, {{{"from", "nonsense"}}}};
  for (const auto& c : bad) {
    auto answer = hierarchy(alice_, space, c.query);
    EXPECT_EQ(answer.status, 400) << answer.body.dump();
    EXPECT_EQ(answer.body["errcode"], "M_INVALID_PARAM");
  }
  // A page token belongs to its walk: another max_depth is refused.
  const std::string token = hierarchy(alice_, space, {{"limit", "1"}}).body["next_batch"];
  // The limit matches the one the token was issued with, so `max_depth` is the one thing that
  // differs.
  EXPECT_EQ(hierarchy(alice_, space, {{"limit", "1"}, {"from", token}, {"max_depth", "1"}}).body["errcode"],
            "M_INVALID_PARAM");
}

TEST_F(SpacesAndMedia, AKnockOnARoomVersionWithoutKnockingIsRefused) {
  // Knocking came with room version 7, so 6 is the last version that must refuse it. The join rule
  // is set the same way in each room, leaving the version to decide.
  for (const auto& [version, status] :
       std::vector<std::pair<std::string, int>>{{"6", 403}, {"7", 200}, {"10", 200}}) {
    SCOPED_TRACE(version);
    const std::string room = create_room(alice_, {{"room_version", version}});
    alice_.call("PUT", {"rooms", room, "state", "m.room.join_rules"}, {{"join_rule", "knock"}});
    auto answer = bob_.call("POST", {"knock", room}, {{"reason", "let me in"}});
    EXPECT_EQ(answer.status, status) << answer.body.dump();
    if (status != 200) {
      EXPECT_EQ(answer.body["errcode"], "M_FORBIDDEN");
    }
  }
}

TEST_F(SpacesAndMedia, AReservedMxcTakesItsBytesOnceFromItsCreatorAlone) {
  const std::string alice = token_of("alice");
  const std::string bob = token_of("bob");
  auto created = media(alice, "POST", {"_matrix", "media", "v1", "create"});
  ASSERT_EQ(created.status, 200) << created.body.dump();
  const std::string uri = created.body["content_uri"];
  ASSERT_TRUE(uri.starts_with("mxc://test.local/"));
  EXPECT_TRUE(created.body["unused_expires_at"].is_number_integer());
  const std::string id = uri.substr(std::string("mxc://test.local/").size());

  // A reserved id without bytes answers 504 and not 404, so a reader can tell "not yet" from "does
  // not exist".
  auto early = media(alice, "GET", {"_matrix", "client", "v1", "media", "download", "test.local", id});
  EXPECT_EQ(early.status, 504);
  EXPECT_EQ(early.body["errcode"], "M_NOT_YET_UPLOADED");

  const std::vector<std::string> upload = {"_matrix", "media", "v3", "upload", "test.local", id};
  // Tried before the owner's upload, so the refusal is about who is asking and not about existing
  // content. The owner's success afterwards shows that the refused attempt did not use up the
  // reservation.
  auto stranger = media(bob, "PUT", upload, "bytes", "text/plain");
  EXPECT_EQ(stranger.status, 403);
  EXPECT_EQ(stranger.body["errcode"], "M_FORBIDDEN");
  auto put = media(alice, "PUT", upload, "bytes", "text/plain");
  EXPECT_EQ(put.status, 200) << put.body.dump();
  auto again = media(alice, "PUT", upload, "other", "text/plain");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["errcode"], "M_CANNOT_OVERWRITE_MEDIA");
  auto unknown =
      media(alice, "PUT", {"_matrix", "media", "v3", "upload", "test.local", "never"}, "x", "text/plain");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body["errcode"], "M_NOT_FOUND");

  // Only the upload is tied to the creator; another user may download the result, and gets the
  // first bytes, not those of the refused overwrite.
  auto downloaded = media(bob, "GET", {"_matrix", "client", "v1", "media", "download", "test.local", id});
  EXPECT_EQ(downloaded.status, 200);
  EXPECT_EQ(downloaded.body, "bytes");
}

TEST_F(SpacesAndMedia, APreviewReadsThePagesOpenGraphAndStoresItsImage) {
  // The page tests several things at once: `og:title` must win over the title element, `&amp;`
  // must be decoded, and the description has its attributes in the opposite order.
  world_.add_site_page("article", SitePage{.body = R"(<html><head><title>Fallback</title>
      <meta property="og:title" content="The &amp; Title">
      <meta content="A description" property="og:description">
      <meta property="og:image" content="http://double.test/site/picture.png">
      </head><body>text</body></html>)"});
  world_.add_site_page("picture.png", SitePage{.content_type = "image/png", .body = "PNGDATA"});
  world_.add_site_page("plain", SitePage{.body = "<title>Only a title</title>"});
  world_.add_site_page("moved", SitePage{.status = 301, .location = "/site/plain"});
  world_.add_site_page("broken", SitePage{.status = 500});
  const std::string alice = token_of("alice");
  auto preview = [&](const std::string& url) {
    Call request;
    request.method = "GET";
    request.path = {"_matrix", "client", "v1", "media", "preview_url"};
    // An empty string stands for leaving the parameter out, which is how the missing-parameter
    // case below is made.
    if (!url.empty())
      request.query["url"] = url;
    request.access_token = alice;
    auto reply = world_.handle(request, false);
    return Answer{reply->status, reply->body};
  };
  auto article = preview("http://double.test/site/article");
  ASSERT_EQ(article.status, 200) << article.body.dump();
  EXPECT_EQ(article.body["og:title"], "The & Title");
  EXPECT_EQ(article.body["og:description"], "A description");
  // "PNGDATA" is 7 bytes long.
  EXPECT_EQ(article.body["matrix:image:size"], 7);
  // The preview's image value is not the page's URL but one the world can look up as stored media.
  const Media* image = world_.media(article.body["og:image"]);
  ASSERT_NE(image, nullptr) << article.body.dump();
  EXPECT_EQ(image->bytes, "PNGDATA");
  // Compares the whole body, so besides following the relative redirect and falling back to the
  // title element, the preview must contain no description or image fields.
  EXPECT_EQ(preview("http://double.test/site/moved").body, (json{{"og:title", "Only a title"}}));

  // Bad input from the client gives 400, while a page that fails or cannot be fetched gives 502.
  const struct {
    std::string url;
    int status;
    const char* errcode;
  } refused[] = {{"", 400, "M_MISSING_PARAM"},
                 {"ftp://double.test/site/plain", 400, "M_INVALID_PARAM"},
                 {"http://double.test/site/broken", 502, "M_UNKNOWN"},
                 {"https://elsewhere.example/", 502, "M_UNKNOWN"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.url);
    auto answer = preview(c.url);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body["errcode"], c.errcode);
  }
}

}  // namespace
}  // namespace brelk::homeserver
