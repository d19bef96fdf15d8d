#include "testing/homeserver/world_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <fstream>

#include "base/env/env.h"
#include "base/log/test_temp_dir.h"
#include "platform/http/client.h"
#include "testing/homeserver/server.h"

namespace brelk::homeserver {
namespace {

namespace asio = boost::asio;

class WorldFileTest : public ::testing::Test {
 protected:
  ServerOptions options() const { return ServerOptions{.world_file = file_}; }

  json call(Server& server, std::string method, std::string path, const json& body = nullptr,
            const std::string& token = {}) {
    http::Request request{.method = std::move(method),
                          .url = server.base_url() + "/_matrix/client/v3" + path,
                          .body = body.is_null() ? "" : body.dump()};
    request.headers.emplace_back("Content-Type", "application/json");
    if (!token.empty())
      request.headers.emplace_back("Authorization", "Bearer " + token);
    auto result = asio::co_spawn(pool_, client_.send(std::move(request)), asio::use_future).get();
    EXPECT_TRUE(result) << result.error().chain_text();
    status_ = result ? result->status : 0;
    return result ? json::parse(result->body, nullptr, false) : json();
  }

  void write(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
  std::string read() const { return log::testing_support::read_file(file_); }

  env::ScopedSource no_proxy_{[](std::string_view) { return std::nullopt; }};
  log::testing_support::TempDir dir_;
  std::filesystem::path file_ = dir_.path() / "data" / "world.json";
  asio::thread_pool pool_{2};
  http::Client client_{pool_.get_executor()};
  int status_ = 0;
};

TEST_F(WorldFileTest, ASecondStartOnTheFileFindsTheAccountTheRoomAndTheMessageWithTheTokenStillValid) {
  std::string token;
  std::string room;
  {
    Server server(options());
    EXPECT_FALSE(server.restored_world());
    auto registered =
        call(server, "POST", "/register",
             {{"username", "dora"}, {"password", "secret"}, {"auth", {{"type", "m.login.dummy"}}}});
    token = registered["access_token"];
    room = call(server, "POST", "/createRoom", {{"name", "Kept"}}, token)["room_id"];
    call(server, "PUT", "/rooms/" + room + "/send/m.room.message/t1",
         {{"msgtype", "m.text"}, {"body", "still here"}}, token);
  }
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  Server again(options());
  EXPECT_TRUE(again.restored_world());
  EXPECT_EQ(call(again, "GET", "/account/whoami", nullptr, token)["user_id"], "@dora:localhost");
  const json sync = call(again, "GET", "/sync", nullptr, token);
  const json& events = sync["rooms"]["join"][room]["timeline"]["events"];
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["content"]["body"], "still here");
  EXPECT_EQ(sync["rooms"]["join"][room]["state"]["events"].size() +
                    sync["rooms"]["join"][room]["timeline"]["events"].size() >
                1,
            true);
  // The password still signs in, and the transaction id still names the message sent before.
  call(again, "POST", "/login",
       {{"type", "m.login.password"},
        {"identifier", {{"type", "m.id.user"}, {"user", "dora"}}},
        {"password", "secret"}});
  EXPECT_EQ(status_, 200);
  const auto first = call(again, "PUT", "/rooms/" + room + "/send/m.room.message/t1",
                          {{"msgtype", "m.text"}, {"body", "still here"}}, token)["event_id"];
  EXPECT_EQ(first, events.back()["event_id"]);
  // New ids do not repeat the saved ones.
  const auto second = call(again, "PUT", "/rooms/" + room + "/send/m.room.message/t2",
                           {{"msgtype", "m.text"}, {"body", "new"}}, token)["event_id"];
  EXPECT_NE(second, first);
}

TEST_F(WorldFileTest, TheFileHoldsNoPassword) {
  {
    Server server(options());
    call(server, "POST", "/register",
         {{"username", "dora"}, {"password", "pa55-word"}, {"auth", {{"type", "m.login.dummy"}}}});
  }
  EXPECT_EQ(read().find("pa55-word"), std::string::npos);
}

TEST_F(WorldFileTest, AnUnusableFileIsAnErrorNamingItAndIsLeftAsItWas) {
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"not JSON", "{\"format\": 1, \"serv", "is not JSON"},
      {"another kind of file", "[1, 2, 3]", "not a saved world"},
      {"another server name", R"({"format": 1, "server_name": "elsewhere"})", "elsewhere"},
      {"a missing part", R"({"format": 1, "server_name": "localhost"})", "malformed"},
  };
  std::filesystem::create_directories(file_.parent_path());
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.name);
    write(bad.text);
    try {
      Server server(options());
      ADD_FAILURE() << "started on an unusable world file";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(file_.string()), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(bad.says), std::string::npos) << error.what();
    }
    EXPECT_EQ(read(), bad.text);
  }
}

TEST_F(WorldFileTest, AWorldWhoseEventIndexesPointOutsideItIsRefused) {
  World world("localhost");
  world.register_user("dora", "pw");
  json saved = world.snapshot();
  saved["rooms"] = {{"!r:localhost",
                     {{"id", "!r:localhost"},
                      {"version", "10"},
                      {"timeline", {7}},
                      {"state", json::array()},
                      {"receipts", json::object()},
                      {"receipts_position", 0},
                      {"typing", json::object()},
                      {"typing_position", 0},
                      {"aliases", json::array()},
                      {"published", false}}}};
  World other("localhost");
  auto restored = other.restore(saved);
  ASSERT_FALSE(restored);
  EXPECT_NE(restored.error().chain_text().find("!r:localhost"), std::string::npos);
}

TEST_F(WorldFileTest, WithoutAFileTheWorldStaysInMemory) {
  {
    Server server;
    EXPECT_FALSE(server.restored_world());
    call(server, "POST", "/register",
         {{"username", "dora"}, {"password", "pw"}, {"auth", {{"type", "m.login.dummy"}}}});
  }
  EXPECT_FALSE(std::filesystem::exists(file_.parent_path()));
}

}  // namespace
}  // namespace brelk::homeserver
