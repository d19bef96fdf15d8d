/*
 * Checks that a homeserver double survives restarts through its world file, that each save stays
 * small, and that unusable files are refused. Some tests run a real Server and talk to it over
 * loopback HTTP; others drive a World directly and pair it with a WorldFile. A restart is played
 * by letting one Server go out of scope, or by opening a fresh WorldFile, on the same path. The
 * fixture owns that path and the client, and keeps the status and access token of the latest
 * exchange for the test body to read.
 */
#include "testing/homeserver/world_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <fstream>

#include "base/env/env.h"
#include "base/log/test_temp_dir.h"
#include "base/text/base64.h"
#include "platform/http/client.h"
#include "testing/homeserver/server.h"
#include "testing/homeserver/world_file.h"
#include "testing/homeserver/world_test_support.h"

namespace brelk::homeserver {
namespace {

namespace asio = boost::asio;

// The members depend on their order of declaration: the path is built from the temporary folder,
// and the client from the pool's executor, so the client is also destroyed before the pool.
class WorldFileTest : public ::testing::Test {
 protected:
  // Servers built from these options in one test share the same file, which is what makes the
  // second one a restart of the first.
  ServerOptions options() const { return ServerOptions{.world_file = file_}; }

  // Sends one request and blocks until the answer is there, leaving its HTTP status in status_. A
  // transport failure fails the test, sets status_ to 0 and gives a null json; a body that is not
  // JSON gives a discarded value instead of an exception. A null body is sent as empty text.
  json call(Server& server, std::string method, std::string path, const json& body = nullptr,
            const std::string& token = {}) {
    http::Request request{.method = std::move(method),
                          .url = server.base_url() + "/_matrix/client/v3" + path,
                          .body = body.is_null() ? "" : body.dump()};
    request.headers.emplace_back("Content-Type", "application/json");
    if (!token.empty())
      request.headers.emplace_back("Authorization", "Bearer " + token);
    // The coroutine runs on the pool's threads, so the test thread can wait on the future without
    // holding up the work it waits for.
    auto result = asio::co_spawn(pool_, client_.send(std::move(request)), asio::use_future).get();
    EXPECT_TRUE(result) << result.error().chain_text();
    status_ = result ? result->status : 0;
    return result ? json::parse(result->body, nullptr, false) : json();
  }

  // Bytes this process has handed to write(2) so far, to files and sockets alike.
  static std::uint64_t bytes_written_so_far() {
    // Each line is a name with its colon, then a number, so the loop reads pairs and compares with
    // the colon included. The counter covers the whole process, so tests that use it run no Server
    // whose socket traffic would be counted too.
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
      if (name == "wchar:")
        return value;
    ADD_FAILURE() << "no wchar in /proc/self/io";
    return 0;
  }

  // A world with dora signed in, and her client.
  world_testing::Client dora(World& world) {
    // The token is also left in token_, for requests that are built without the returned client,
    // such as upload().
    world.register_user("dora", "pw");
    world_testing::Client anonymous(world, "");
    auto answer = anonymous.call("POST", {"login"},
                                 {{"type", "m.login.password"},
                                  {"identifier", {{"type", "m.id.user"}, {"user", "dora"}}},
                                  {"password", "pw"}});
    token_ = answer.body.value("access_token", "");
    return world_testing::Client(world, token_);
  }

  // Lets a test pass a temporary WorldFile. Inside the body the named parameter is an lvalue, so
  // this calls the other overload and not itself.
  static bool restores(WorldFile&& file, World& world) { return restores(file, world); }
  // False means there was no file, or that loading failed; only the second also fails the test,
  // with the error's text.
  static bool restores(WorldFile& file, World& world) {
    auto loaded = file.load(world);
    EXPECT_TRUE(loaded) << loaded.error().chain_text();
    return loaded && *loaded;
  }

  // Hands the bytes straight to the World without HTTP and returns the media's content URI, or an
  // empty string if the answer has none.
  static std::string upload(World& world, const std::string& token, std::string bytes) {
    Call request;
    request.method = "POST";
    request.path = {"_matrix", "media", "v3", "upload"};
    request.raw_body = std::move(bytes);
    request.content_type = "application/octet-stream";
    request.access_token = token;
    auto reply = world.handle(request, false);
    EXPECT_EQ(reply->status, 200) << reply->body.dump();
    return reply->body.value("content_uri", "");
  }

  // Replaces the whole file. An ofstream creates no folders, so a test that writes before any save
  // has to create the parent folder first.
  void write(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
  std::string read() const { return log::testing_support::read_file(file_); }

  // Answers lookups with nothing, so proxy settings of the machine running the tests do not
  // redirect the loopback requests. It comes before client_ so that it is in place when the client
  // is built.
  env::ScopedSource no_proxy_{[](std::string_view) { return std::nullopt; }};
  log::testing_support::TempDir dir_;
  // The "data" folder is not created here: a save has to create it, and its absence later proves
  // that nothing was saved.
  std::filesystem::path file_ = dir_.path() / "data" / "world.json";
  asio::thread_pool pool_{2};
  http::Client client_{pool_.get_executor()};
  int status_ = 0;
  std::string token_;
};

TEST_F(WorldFileTest, ASecondStartOnTheFileFindsTheAccountTheRoomAndTheMessageWithTheTokenStillValid) {
  std::string token;
  std::string room;
  {
    // The inner scope ends this server before the file is examined and before the second server
    // opens it.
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
  // The mask keeps the permission bits alone: the owner may read and write, group and others get
  // nothing, since the file holds working access tokens.
  EXPECT_EQ(info.st_mode & 0777, 0600);

  Server again(options());
  EXPECT_TRUE(again.restored_world());
  EXPECT_EQ(call(again, "GET", "/account/whoami", nullptr, token)["user_id"], "@dora:localhost");
  // Without a since token the sync describes the room from scratch, so the message must come from
  // the restored world.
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
  // Repeating t1 with the same token must return the stored event id; a restart that forgot
  // transactions would send the message twice.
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

// Each case must stop the constructor with a runtime_error that names both the path and the cause,
// and must leave the file byte for byte as it was, so a damaged world is never replaced by an
// empty one.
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
  // The nested braces build an object with one room. Its fields are filled in, but the timeline
  // refers to event 7 while this world, with one account and no rooms, has no such event.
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

TEST_F(WorldFileTest, AChangeAfterManyUploadsWritesWhatItChangedAndEachUploadIsWrittenOnce) {
  World world("localhost");
  auto client = dora(world);
  const std::string token = token_;
  WorldFile file(file_);
  // The first save writes the starting world, so the measurements below cover only later changes.
  ASSERT_TRUE(file.save(world));
  constexpr std::size_t kUpload = 256 * 1024;
  for (int i = 0; i < 12; ++i) {
    const auto before = bytes_written_so_far();
    upload(world, token, std::string(kUpload, static_cast<char>('a' + i)));
    ASSERT_TRUE(file.save(world));
    // The limit is 262144 + 16384 = 278528 bytes. The same upload as base64 would take about
    // 349500, and writing an earlier upload again would add another 262144, so either one breaks
    // the limit.
    EXPECT_LT(bytes_written_so_far() - before, kUpload + 16 * 1024) << "upload " << i;
  }
  const auto before = bytes_written_so_far();
  EXPECT_EQ(
      client.call("PUT", {"profile", "@dora:localhost", "displayname"}, {{"displayname", "Dora"}}).status,
      200);
  ASSERT_TRUE(file.save(world));
  EXPECT_LT(bytes_written_so_far() - before, 16 * 1024);
  // Nothing changed: nothing written.
  const auto idle = bytes_written_so_far();
  // Reading the counter does not raise it, so exact equality can be demanded here.
  ASSERT_TRUE(file.save(world));
  EXPECT_EQ(bytes_written_so_far(), idle);

  World again("localhost");
  ASSERT_TRUE(restores(WorldFile(file_), again));
  EXPECT_EQ(again.snapshot(), world.snapshot());
}

TEST_F(WorldFileTest, ALastLineCutShortByACrashIsDroppedAndEverythingBeforeItKept) {
  World world("localhost");
  auto client = dora(world);
  const std::string room = client.call("POST", {"createRoom"}, {{"name", "Kept"}}).body["room_id"];
  WorldFile file(file_);
  ASSERT_TRUE(file.save(world));
  client.send_text(room, "before the crash");
  ASSERT_TRUE(file.save(world));
  const std::string kept = read();
  // Appends half a line without a newline, the state a crash in the middle of an append leaves
  // behind.
  std::ofstream(file_, std::ios::binary | std::ios::app)
      << R"({"s":"users","k":"@mallory:localhost","v":{"id)";

  World restored("localhost");
  WorldFile reopened(file_);
  ASSERT_TRUE(restores(reopened, restored));
  EXPECT_EQ(restored.snapshot(), world.snapshot());
  // Loading must also cut the torn text from the file; otherwise the next append would be glued to
  // it and form one unreadable line.
  EXPECT_EQ(read(), kept);
  // The journal goes on from the last whole line.
  const std::size_t events_before = restored.room(room)->timeline.size();
  world_testing::Client(restored, token_)
      .call("PUT", {"rooms", room, "send", "m.room.message", "after"},
            {{"msgtype", "m.text"}, {"body", "after the restart"}});
  ASSERT_EQ(restored.room(room)->timeline.size(), events_before + 1);
  // Saves through the same WorldFile that repaired the journal, so its memory of what is written
  // has to match the shortened file.
  ASSERT_TRUE(reopened.save(restored));
  World third("localhost");
  ASSERT_TRUE(restores(WorldFile(file_), third));
  EXPECT_EQ(third.snapshot(), restored.snapshot());
  EXPECT_EQ(third.room(room)->timeline.size(), events_before + 1);
}

TEST_F(WorldFileTest, AFileOfTheOlderFormatIsTakenOverWithItsMedia) {
  World old("localhost");
  auto client = dora(old);
  const std::string room = client.call("POST", {"createRoom"}, {{"name", "Old"}}).body["room_id"];
  client.send_text(room, "from the old file");
  // The explicit length of 10 is needed because the literal contains a zero byte, which would
  // otherwise end the string. The zero and the 0xff, which is not valid UTF-8, show that media is
  // kept as bytes and not as text.
  const std::string bytes = std::string("\x89PNG\r\n\x1a\n\0\xff", 10) + std::string(1000, '\x7f');
  const std::string mxc = upload(old, token_, bytes);
  std::filesystem::create_directories(file_.parent_path());
  // A plain dump of the snapshot is the older format, with the media inside the JSON.
  write(old.snapshot().dump());

  {
    Server server(options());
    EXPECT_TRUE(server.restored_world());
    EXPECT_EQ(server.with_world([&](World& world) { return world.snapshot(); }), old.snapshot());
  }
  const std::string journal = read();
  EXPECT_TRUE(journal.starts_with(R"({"journal":1,)")) << journal.substr(0, 80);
  // The unpadded form is also the beginning of the padded one, so this search finds inline media
  // in either spelling.
  EXPECT_EQ(journal.find(base64::encode_unpadded(base64::as_bytes(bytes))), std::string::npos);
  Server again(options());
  EXPECT_TRUE(again.restored_world());
  // Missing media turns into an empty string, so the comparison fails instead of dereferencing
  // null.
  EXPECT_EQ(again.with_world([&](World& world) { return world.media(mxc) ? world.media(mxc)->bytes : ""; }),
            bytes);
  EXPECT_EQ(again.with_world([&](World& world) { return world.snapshot(); }), old.snapshot());
}

TEST_F(WorldFileTest, TheServerAnswersASyncWhileALargeUploadIsStillArriving) {
  Server server(options());
  const std::string token =
      call(server, "POST", "/register",
           {{"username", "dora"}, {"password", "pw"}, {"auth", {{"type", "m.login.dummy"}}}})["access_token"];
  constexpr std::size_t kSize = 30 * 1024 * 1024;
  const std::string body(kSize, 'z');
  asio::io_context io;
  // A raw socket is used so that the test can stop partway through a body, which the ordinary
  // client call cannot do.
  asio::ip::tcp::socket upload(io);
  upload.connect({asio::ip::make_address("127.0.0.1"), server.port()});
  const std::string head =
      "POST /_matrix/media/v3/upload HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token +
      "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n";
  asio::write(upload, asio::buffer(head));
  // The header announces 30 MiB but only 1 MiB follows, so the server is left waiting for the
  // other 29 during the sync.
  asio::write(upload, asio::buffer(body.data(), 1024 * 1024));

  // Most of the upload is still to come, and the server answers all the same.
  call(server, "GET", "/sync?timeout=0", nullptr, token);
  EXPECT_EQ(status_, 200);

  asio::write(upload, asio::buffer(body.data() + 1024 * 1024, kSize - 1024 * 1024));
  asio::streambuf answer;
  asio::read_until(upload, answer, "\r\n");
  // read_until may fetch more than the first line, so only the beginning of the buffer is
  // compared.
  std::string status_line(asio::buffers_begin(answer.data()), asio::buffers_end(answer.data()));
  EXPECT_TRUE(status_line.starts_with("HTTP/1.1 200")) << status_line;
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
