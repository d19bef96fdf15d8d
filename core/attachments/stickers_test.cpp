// The sticker-pack bridge against the service of the homeserver double.
#include "core/attachments/stickers.h"

#include <gtest/gtest.h>

#include "core/attachments/test_world.h"

namespace brelk::attachments {
namespace {

using nlohmann::json;

// Calls sticker_api as alice against the double, which records each request together with the user
// its token belongs to.
class StickerTest : public testing::WebWorld {
 protected:
  Result<json> call(std::string path, std::optional<json> body = std::nullopt) {
    return run(sticker_api(*http_, base_, alice_, std::move(path), std::move(body)));
  }
  std::vector<std::string> requests() {
    return server_.with_world([](homeserver::World& world) { return world.sticker_requests(); });
  }

  // Set after the WebWorld part is built, so server_ already has its address. It is not const
  // because a test points it at another host name.
  std::string base_ = server_.base_url() + "/_zorv/stickers/";
};

// Needs no server. The refused forms sit just beside allowed ones: an id of nine characters, one
// with a capital letter, a slash with nothing after it, a fourth part.
TEST(StickerPaths, OnlyTheServicesForms) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"my", true},
      {"pack", true},
      {"pack/ab01cd23ef", true},
      {"pack/0123456789/item", true},
      {"pack/abcdefghij/add", true},
      {"pack/abcdefghij/remove", true},
      {"pack/abcdefghij/delete", true},
      {"pack/abcdefghij/report", true},
      {"pack/Abcdefghij", false},
      {"pack/abcdefghi", false},
      {"pack/abcdefghij/", false},
      {"pack/abcdefghij/item/x", false},
      {"/pack", false},
      {"packs/abcdefghij", false},
      {"pack/abcdefghij/share", false},
      {"", false},
      {"my/", false},
  };
  for (const auto& [path, allowed] : cases) {
    EXPECT_EQ(is_sticker_path(path), allowed) << path;
  }
}

// The order of calls matters, because the checks at the end read the double's list by position:
// make, read, add, empty name, unknown pack and report are six requests.
TEST_F(StickerTest, PacksAreMadeReadAndRefusedWithCodes) {
  auto made = call("pack", json{{"name", "Коты"}});
  ASSERT_TRUE(made) << made.error().chain_text();
  const std::string id = (*made)["id"];
  ASSERT_TRUE(is_sticker_pack_id(id)) << id;

  auto read = call("pack/" + id);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["name"], "Коты");
  auto added =
      call("pack/" + id + "/item", json{{"m", "mxc://localhost/s"}, {"w", 384}, {"h", 384}, {"anim", false}});
  ASSERT_TRUE(added);
  EXPECT_EQ((*added)["items"].size(), 1U);

  EXPECT_EQ(call("pack", json{{"name", ""}}).error().message(), "code:pack_name: Введите название набора");
  EXPECT_EQ(call("pack/zzzzzzzzzz").error().message(),
            "code:pack_unknown: Такого набора нет — возможно, автор его удалил");
  // This refusal matches neither a known errcode nor 404 or 429, so it gets the general code.
  EXPECT_EQ(call("pack/" + id + "/report", json::object()).error().message(),
            "code:stickers_failed: Не получилось — попробуйте ещё раз");
  EXPECT_EQ(call("pack/../admin").error().message(), "bad path");

  const auto sent = requests();
  EXPECT_EQ(sent.front(), "POST pack @alice:localhost");
  EXPECT_EQ(sent.back(), "POST pack/" + id + "/report @alice:localhost");  // {} is a POST
  EXPECT_EQ(sent[1], "GET pack/" + id + " @alice:localhost");              // no body: a GET
  EXPECT_EQ(sent.size(), 6U);                                              // the bad path sent nothing
}

TEST_F(StickerTest, TheTokenGoesOnlyToTheAccountsOwnHost) {
  // The same server and port under a host name other than the one alice's client uses. Hosts are
  // compared as text, so the token stays behind although both names reach the same double.
  base_ = "http://localhost:" + std::to_string(server_.port()) + "/_zorv/stickers/";
  auto reply = call("my");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "code:stickers_failed: Не получилось — попробуйте ещё раз");
  EXPECT_EQ(requests().back(), "GET my (no token)");
  // Without a client the call fails before any request is built.
  EXPECT_EQ(run(sticker_api(*http_, base_, nullptr, "my", std::nullopt)).error().message(), "not logged in");
}

}  // namespace
}  // namespace brelk::attachments
