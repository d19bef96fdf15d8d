// Files travel through the homeserver double: the outbox item, the upload (encrypted in encrypted
// rooms), the message, and the bytes a reader gets back.
#include "core/chat/file_send.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "base/text/base64.h"
#include "core/account/session/encrypted_devices.h"
#include "core/chat/attachment_display.h"
#include "core/chat/file_commands.h"
#include "core/chat/test_support.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"
#include "platform/picture/fit.h"
#include "platform/picture/test_pictures.h"

namespace brelk::chat {
namespace {

using nlohmann::json;
namespace asio = boost::asio;

// Shared ownership of a const buffer, the form FileMessage and FileUpload take, so the bytes can
// be held for as long as an upload runs without a second copy.
std::shared_ptr<const std::vector<std::uint8_t>> bytes_of(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The reverse of bytes_of, so that bytes read back can be compared with the string that was sent.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Sends go through env_ or alice_, the results are read back with bob_ or from the server's own
// records, and room_ is the chat shared by the tests.
class FileSendTest : public testing::ChatWorld {
 protected:
  // The mime is taken as given, the empty string included. Tests that need extras or a reply set
  // them on the returned value before handing it to send_file.
  FileUpload upload(std::string name, std::string mime, std::string_view content) {
    return FileUpload{.room = room_,
                      .name = std::move(name),
                      .mime = std::move(mime),
                      .extra = std::nullopt,
                      .reply = std::nullopt,
                      .bytes = bytes_of(content)};
  }

  // The newest m.room.message of the room on the server.
  json newest_message() {
    // Direction "b" pages backwards from the newest event, so the first message found is the
    // latest one. Only 20 events are looked at: a test that adds more than that after its message
    // would not find it.
    auto page = run(bob_->messages(room_, std::nullopt, "b", 20));
    // EXPECT rather than ASSERT, because ASSERT returns void and cannot stand in a function that
    // returns a value.
    EXPECT_TRUE(page);
    for (const auto& event : (*page)["chunk"]) {
      if (event["type"] == "m.room.message") {
        return event;
      }
    }
    // Null stands for "no message found"; a caller should check is_object() before relying on the
    // fields.
    return nullptr;
  }

  // send_file answers with the item's id while the item may still be queued, so tests poll this
  // through eventually() before they look at the server. An item leaves the outbox when its
  // sending is done.
  bool outbox_empty() {
    return with_state([](state::AppState& state) { return state.outbox.empty(); });
  }

  // Exact comparison with the log line, method and path together, so a request logged with
  // anything more on its line is not counted.
  int requests_to(std::string_view line) {
    int count = 0;
    for (const auto& entry : server_.request_log()) {
      // The comparison is a bool, adding 1 for a match and 0 otherwise.
      count += entry == line;
    }
    return count;
  }

  // nullopt makes the server name no limit at all, which is a different case from a limit of some
  // number of bytes.
  void set_upload_limit(std::optional<std::uint64_t> bytes) {
    server_.with_world([&](homeserver::World& world) {
      world.set_upload_limit(bytes);
      // with_world hands back whatever the function returns; there is nothing to report here, so
      // the value is a filler.
      return 0;
    });
  }
};

// The whole path with no extras and no reply, so the message must have the standard shape, without
// a "filename". The Cyrillic name and text also show that nothing on the way depends on ASCII.
TEST_F(FileSendTest, AFileReachesTheRoomAndReadsBackTheSame) {
  const std::string content = "первая строка\nsecond line\n";
  auto id = run(send_file(env_, upload("заметки.txt", "text/plain", content)));
  ASSERT_TRUE(id) << id.error().chain_text();
  ASSERT_TRUE(testing::eventually([&] { return outbox_empty(); }));

  const json event = newest_message();
  ASSERT_TRUE(event.is_object());
  const json& body = event["content"];
  EXPECT_EQ(body["msgtype"], "m.file");
  EXPECT_EQ(body["body"], "заметки.txt");
  // The size counts UTF-8 bytes, not characters: the 26 characters of the content take 38 bytes,
  // as each of the 12 Cyrillic letters takes two.
  EXPECT_EQ(body["info"], (json{{"mimetype", "text/plain"}, {"size", content.size()}}));
  EXPECT_TRUE(body["url"].is_string());
  // "url" and "file" exclude each other: this room is not encrypted, so the upload gives a plain
  // address.
  EXPECT_FALSE(body.contains("file"));

  auto preview = run(file_preview_bytes(make_env(brelk_), room_, event["event_id"]));
  ASSERT_TRUE(preview) << preview.error().chain_text();
  EXPECT_EQ(text_of(*preview), content);
  // The progress bar saw the start and the end.
  auto progress = app_.events("brelk://progress");
  ASSERT_GE(progress.size(), 1U);
  // Only the last event is compared, since the number of events before it depends on how the
  // upload was cut up. It carries the outbox id that send_file returned, which ties the progress
  // to its item.
  EXPECT_EQ(progress.back().second, (json{{"id", *id}, {"sent", content.size()}, {"total", content.size()}}));
}

TEST_F(FileSendTest, ARepliedFileCarriesItsNameAndTheReply) {
  auto sent = run(alice_->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "hi"}}));
  ASSERT_TRUE(sent);
  // The hex escape ends after 89 because P is not a hex digit. The content need not be a real
  // picture, as the message type follows from the mime alone.
  auto file = upload("photo.png", "image/png", "\x89PNG....");
  file.reply = *sent;
  ASSERT_TRUE(run(send_file(env_, std::move(file))));
  ASSERT_TRUE(testing::eventually([&] { return outbox_empty(); }));
  const json content = newest_message()["content"];
  EXPECT_EQ(content["msgtype"], "m.image");
  // The reply alone is enough to bring in "filename"; the same file without it would only have its
  // name in "body".
  EXPECT_EQ(content["filename"], "photo.png");
  EXPECT_EQ(content["m.relates_to"], (json{{"m.in_reply_to", {{"event_id", *sent}}}}));
}

// Calls send_file_message directly, without the outbox, to see every step that the callback
// receives.
TEST_F(FileSendTest, ALargeUploadReportsItsProgressWhileTheBytesTravel) {
  const std::uint64_t size = 20 * 1024 * 1024;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{7});
  // The callback may run on another thread than the test, so each access to steps takes the lock,
  // the reading below included.
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
  UploadProgress progress = [&](std::uint64_t sent, std::uint64_t total) {
    std::lock_guard lock(mutex);
    steps.emplace_back(sent, total);
  };
  auto sent = run(send_file_message(alice_, rooms_,
                                    FileMessage{.room_id = room_,
                                                .name = "big.bin",
                                                .mime = "application/octet-stream",
                                                .content = bytes,
                                                .kind = nullptr,
                                                .reply_to = {}},
                                    progress, "brelk-big"));
  ASSERT_TRUE(sent) << sent.error().chain_text();
  std::lock_guard lock(mutex);
  ASSERT_FALSE(steps.empty());
  // The report of zero comes before the upload, so a bar can appear at once with its full length
  // known.
  EXPECT_EQ(steps.front(), std::pair(std::uint64_t{0}, size));
  EXPECT_EQ(steps.back(), std::pair(size, size));
  // A set, so that the same count reported twice is one step. The bounds 0 and size are left out,
  // since they are reported around the upload even if nothing is heard while it runs.
  std::set<std::uint64_t> between;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].second, size);
    if (i > 0) {
      // Equal neighbours are allowed: the closing (total, total) may repeat what the transfer
      // itself last reported.
      EXPECT_GE(steps[i].first, steps[i - 1].first);
    }
    if (steps[i].first > 0 && steps[i].first < size) {
      between.insert(steps[i].first);
    }
  }
  // A lower bound only, as the size of the pieces is the transport's matter. With 20 MiB, ten
  // distinct steps mean that no more than about 2 MiB on average passes between reports.
  EXPECT_GE(between.size(), 10u);
}

TEST_F(FileSendTest, TheUploadLimitIsAskedOnceAndHoldsExactly) {
  // Set before the first question, because the answer is remembered and a later change on the
  // server would go unseen.
  set_upload_limit(10);
  // Two askers at once: one request.
  auto first = asio::co_spawn(pool_, upload_limit(env_), asio::use_future);
  // co_spawn with use_future starts the coroutine without waiting for it, so both questions are
  // under way before the first get() blocks. Calling run() twice would only test the remembered
  // answer.
  auto second = asio::co_spawn(pool_, upload_limit(env_), asio::use_future);
  EXPECT_EQ(first.get().value(), 10U);
  EXPECT_EQ(second.get().value(), 10U);
  EXPECT_EQ(requests_to("GET /_matrix/client/v1/media/config"), 1);

  // Ten bytes against a limit of ten: the limit itself is still allowed, and only the eleventh
  // byte is refused.
  EXPECT_TRUE(run(send_file(env_, upload("ten", "", "0123456789"))));
  auto over = run(send_file(env_, upload("eleven", "", "0123456789A")));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "file too large: 11 > 10 bytes");
  ASSERT_TRUE(testing::eventually([&] { return outbox_empty(); }));
  // Checked after the outbox has drained, so the upload of the first file is surely in the log. A
  // count of one shows that the refused file was not sent.
  EXPECT_EQ(requests_to("POST /_matrix/media/v3/upload"), 1);
}

TEST_F(FileSendTest, AnUnknownLimitIsZeroAndAskedAgainLater) {
  set_upload_limit(std::nullopt);
  // Zero means "unknown" and not "nothing may be sent". It is not remembered, or the 4096 set next
  // would not be seen.
  EXPECT_EQ(run(upload_limit(env_)).value(), 0U);
  set_upload_limit(4096);
  EXPECT_EQ(run(upload_limit(env_)).value(), 4096U);
  // Dropping the client from the state is how these tests sign out; from here on the command must
  // fail rather than answer with the remembered 4096.
  with_state([](state::AppState& state) { state.client.reset(); });
  auto signed_out = run(upload_limit(env_));
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().message(), "not logged in");
}

TEST_F(FileSendTest, OfflineTheFileWaitsAndItsDescriptionIsKept) {
  // The status is set before the send, since the item would otherwise leave at once and the outbox
  // could not be examined.
  with_state([](state::AppState& state) { state.sync_status = records::SyncStatus{.state = "offline"}; });
  auto file = upload("Голосовое сообщение.ogg", "audio/ogg", "OggS");
  file.extra = json{{"voice", {{"duration", 1500}, {"waveform", {1, 2000}}}}};
  auto id = run(send_file(env_, std::move(file)));
  ASSERT_TRUE(id);
  // The lambda returns a copy, so the item can be examined after the state is let go.
  auto item = with_state([](state::AppState& state) { return state.outbox.at(0); });
  EXPECT_EQ(item.status, state::OutboxStatus::queued);
  EXPECT_EQ(item.file->meta.kind, "audio");
  EXPECT_EQ(item.file->meta.size, 4U);
  // The nested description is flattened: {voice: {...}} becomes voice = true with its fields
  // beside it. Waveform samples are capped at 1024, so 2000 becomes 1024 while 1 stays.
  EXPECT_EQ(item.file->meta.extra, (json{{"voice", true}, {"duration", 1500}, {"waveform", {1, 1024}}}));
  EXPECT_EQ(requests_to("POST /_matrix/media/v3/upload"), 0);
}

TEST_F(FileSendTest, CommandChecksComeInOrder) {
  auto bad_room = upload("a", "", "x");
  bad_room.room = "not-a-room";
  // Fails although a client is signed in, so the reason is the room id and not the session.
  EXPECT_FALSE(run(send_file(env_, std::move(bad_room))));
  with_state([](state::AppState& state) { state.client.reset(); });
  auto signed_out = run(send_file(env_, upload("a", "", "x")));
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().message(), "not logged in");
  // Neither refused file may leave an item behind, which would otherwise be tried later.
  EXPECT_TRUE(outbox_empty());
}

// The kind is decided by a case-sensitive prefix that includes the slash: "image/" is enough with
// nothing after it, while "image" and "IMAGE/PNG" fall back to "file".
TEST(FileKind, ByTheTypeAsSent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"image/", "image"}, {"image", "file"},      {"IMAGE/PNG", "file"}, {"text/plain", "file"},
      {"", "file"},        {"video/mp4", "video"}, {"audio/ogg", "audio"}};
  for (const auto& [mime, kind] : cases) {
    EXPECT_EQ(file_kind(mime), kind) << mime;
  }
}

TEST(FileMessageContent, ExtrasAndPaths) {
  json waveform = json::array();
  for (int i = 0; i < 300; ++i) {
    // The first three samples are one above the range, one below it and one that is not an
    // integer; the rest are plain. Each branch is wrapped in json so that the conditional has a
    // single type.
    waveform.push_back(i == 0 ? json(1500) : i == 1 ? json(-3) : i == 2 ? json(0.5) : json(7));
  }
  const json upload = {{"url", "mxc://localhost/m1"}};
  struct Case {
    std::string name;
    FileMessage message;
    json expected;
  };
  // Content stays unset in these messages: the function works from the size passed beside the
  // message, 3 in each case. An expected object also proves absence, since a field too many fails
  // the comparison.
  const std::vector<Case> cases = {
      {"plain",
       FileMessage{.room_id = "!r:localhost", .name = "a.bin", .mime = "text/plain; charset=utf-8"},
       {{"msgtype", "m.file"},
        {"body", "a.bin"},
        {"info", {{"mimetype", "text/plain; charset=utf-8"}, {"size", 3}}},
        {"url", "mxc://localhost/m1"}}},
      {"plain with a broken type",
       FileMessage{.room_id = "!r:localhost", .name = "a.bin", .mime = "image/png\"x"},
       {{"msgtype", "m.file"},
        {"body", "a.bin"},
        {"info", {{"mimetype", "application/octet-stream"}, {"size", 3}}},
        {"url", "mxc://localhost/m1"}}},
      {"voice in capitals",
       FileMessage{.room_id = "!r:localhost",
                   .name = "v.ogg",
                   .mime = "AUDIO/OGG",
                   .kind = {{"voice", {{"duration", 1.5}, {"waveform", waveform}}}}},
       {{"msgtype", "m.file"},
        {"body", "v.ogg"},
        {"filename", "v.ogg"},
        {"info", {{"mimetype", "AUDIO/OGG"}, {"size", 3}, {"duration", 0}}},
        {"org.matrix.msc1767.audio", {{"duration", 0}, {"waveform", nullptr}}},
        {"org.matrix.msc3245.voice", json::object()},
        {"url", "mxc://localhost/m1"}}},
      {"video note without size",
       FileMessage{.room_id = "!r:localhost",
                   .name = "n.mp4",
                   .mime = "video/mp4",
                   .kind = {{"note", {{"duration", 900}, {"w", -1}}}}},
       {{"msgtype", "m.video"},
        {"body", "n.mp4"},
        {"filename", "n.mp4"},
        {"info", {{"mimetype", "video/mp4"}, {"size", 3}, {"duration", 900}}},
        {"org.zorv.brelk.video_note", json::object()},
        {"url", "mxc://localhost/m1"}}},
      {"album id that is a number",
       FileMessage{.room_id = "!r:localhost", .name = "p.jpg", .mime = "image/jpeg", .kind = {{"album", 7}}},
       {{"msgtype", "m.image"},
        {"body", "p.jpg"},
        {"filename", "p.jpg"},
        {"info", {{"mimetype", "image/jpeg"}, {"size", 3}}},
        {"url", "mxc://localhost/m1"}}},
  };
  for (const auto& c : cases) {
    // The upload result is merged into the content as it is, so the same "url" appears in each
    // expected object.
    json content = file_message_content(c.message, upload, 3);
    json expected = c.expected;
    // The table holds null in place of this waveform, and the long expected array is built here.
    // Of the 300 samples the first 200 are kept: 1500 is lowered to 1024, -3 and 0.5 become 0, and
    // 197 sevens follow.
    if (c.name == "voice in capitals") {
      auto& kept = expected["org.matrix.msc1767.audio"]["waveform"];
      kept = json::array({1024, 0, 0});
      for (int i = 3; i < 200; ++i) {
        kept.push_back(7);
      }
    }
    EXPECT_EQ(content, expected) << c.name;
  }
}

// Sends the events directly, not through send_file, so that the info a sender declares can
// disagree with the bytes that were uploaded.
class DisplayBytesTest : public FileSendTest {
 protected:
  // A message of alice's as given, its media uploaded beforehand.
  std::string message_with_media(json content, const std::string& bytes, const std::string& type) {
    // Uploaded in the clear and without a file name; the address the server gives then replaces
    // any "url" in the content.
    auto url = run(alice_->upload(bytes, type, std::nullopt));
    EXPECT_TRUE(url);
    content["url"] = *url;
    auto sent = run(alice_->send_event(room_, "m.room.message", content));
    EXPECT_TRUE(sent);
    // An empty id after a failed send lets the test go on to its own checks instead of reading a
    // missing value.
    return sent.value_or("");
  }
  // GoogleTest builds a new fixture for each test, so every test starts with an empty cache.
  ImageCache cache_;
};

// The bytes "abc" are no picture, yet they come back unchanged under the uploaded type: "abc" is
// YWJj in base64.
TEST_F(DisplayBytesTest, ImagesBecomeDataUrlsAndSmallOnesAreKept) {
  const std::string id = message_with_media(
      {{"msgtype", "m.image"}, {"body", "p.png"}, {"info", {{"size", 3}}}}, "abc", "image/png");
  auto url = run(image_data_url(env_, cache_, room_, id));
  ASSERT_TRUE(url) << url.error().chain_text();
  EXPECT_EQ(*url, "data:image/png;base64,YWJj");
  EXPECT_EQ(cache_.size(), 1U);
  // The cache answers whatever room comes with the id, with no request.
  const auto before = server_.request_log().size();
  EXPECT_EQ(run(image_data_url(env_, cache_, "!elsewhere:localhost", id)).value(), *url);
  // Comparing the length of the whole log covers any kind of request, for the event as well as for
  // the media.
  EXPECT_EQ(server_.request_log().size(), before);
}

// The type ends up inside a URL that a page will load, so anything beyond a plain type/subtype
// must not pass. A well-formed "image/gif" is believed even though the bytes are PNG.
TEST_F(DisplayBytesTest, ASendersTypeEntersTheUrlOnlyAsABareType) {
  const std::vector<std::pair<json, std::string>> cases = {
      {"image/gif", "data:image/gif;base64,"},
      {"image/png\";onload=x", "data:image/png;base64,"},  // sniffed from the bytes
      {"text/html,<script>", "data:image/png;base64,"},
  };
  for (const auto& [type, prefix] : cases) {
    const std::string id =
        message_with_media({{"msgtype", "m.image"}, {"body", "p"}, {"info", {{"mimetype", type}}}},
                           picture::testing::saved(2, 2, "png"), "image/png");
    auto url = run(image_data_url(env_, cache_, room_, id));
    ASSERT_TRUE(url) << url.error().chain_text();
    EXPECT_TRUE(url->starts_with(prefix)) << type << " -> " << url->substr(0, 40);
  }
}

// The side lengths are read from the header before decoding, since a small file can declare a
// picture that would take a gigabyte in memory: 16384 × 16384 pixels at four bytes each.
TEST_F(DisplayBytesTest, PicturesAreCheckedByTheirHeaderAndScaledToTheViewer) {
  for (const auto& [name, bytes] :
       {std::pair{"huge.gif", picture::testing::gif_of(16384, 16384)},
        std::pair{"huge.bmp", picture::testing::bmp_claiming(16384, 16384)},
        std::pair{"huge.avif", picture::testing::heif_declaring("avif", 16384, 16384)},
        std::pair{"huge.heic", picture::testing::heif_declaring("heic", 16384, 16384)}}) {
    // The content type says PNG for each of them, so the refusal has to come from the bytes and
    // not from the declared type.
    const std::string huge = message_with_media({{"msgtype", "m.image"}, {"body", name}}, bytes, "image/png");
    auto refused = run(image_data_url(env_, cache_, room_, huge));
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().message(), "the picture is too large: 16384×16384 pixels") << name;
  }

  const std::string wide = message_with_media({{"msgtype", "m.image"}, {"body", "wide.jpg"}},
                                              picture::testing::saved(3000, 1000, "jpeg"), "image/jpeg");
  auto url = run(image_data_url(env_, cache_, room_, wide));
  ASSERT_TRUE(url) << url.error().chain_text();
  const std::string prefix = "data:image/jpeg;base64,";
  ASSERT_TRUE(url->starts_with(prefix)) << url->substr(0, 40);
  // The picture is taken back out of the URL and measured, as the URL itself tells nothing about
  // its sides.
  auto bytes = base64::decode(url->substr(prefix.size()));
  ASSERT_TRUE(bytes);
  auto shown = picture::fit_picture(std::string(bytes->begin(), bytes->end()), 10'000);
  ASSERT_TRUE(shown) << shown.error().chain_text();
  // The longer side is brought down to kImageShownSide and the other follows in proportion: 3000 ×
  // 1000 keeps its 3:1 shape, giving a height of 853.
  EXPECT_EQ((std::pair{shown->width, shown->height}), (std::pair{kImageShownSide, 853}));
}

TEST_F(DisplayBytesTest, LimitsOnDeclaredAndDownloadedSizes) {
  // One byte over the limit, with `exact` below right on it, so the pair pins down that the limit
  // itself is allowed.
  const std::string big(kFilePreviewLimit + 1, 'x');
  // The declared size is far above the five bytes really stored, so the refusal rests on the
  // sender's number alone.
  const std::string declared = message_with_media(
      {{"msgtype", "m.file"}, {"body", "a.txt"}, {"info", {{"size", 2'000'000}}}}, "small", "text/plain");
  const std::string undeclared =
      message_with_media({{"msgtype", "m.file"}, {"body", "b.txt"}}, big, "text/plain");
  const std::string exact = message_with_media({{"msgtype", "m.file"}, {"body", "c.txt"}},
                                               std::string(kFilePreviewLimit, 'y'), "text/plain");
  auto text = run(alice_->send_event(room_, "m.room.message", json{{"msgtype", "m.text"}, {"body", "hi"}}));
  ASSERT_TRUE(text);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {declared, "image too large for preview"},
      {undeclared, "file too large for preview"},
      {*text, "not an attachment"},
      {"not-an-event-id", ""},
  };
  for (const auto& [id, error] : cases) {
    auto bytes = run(file_preview_bytes(env_, room_, id));
    ASSERT_FALSE(bytes) << id;
    if (!error.empty()) {
      EXPECT_EQ(bytes.error().message(), error);
    }
  }
  auto answered = run(file_preview_bytes(env_, room_, exact));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->size(), kFilePreviewLimit);
}

TEST_F(DisplayBytesTest, AFileWithoutADeclaredSizeIsNotTakenBeyondTheUploadLimit) {
  const std::string id =
      message_with_media({{"msgtype", "m.image"}, {"body", "p.png"}}, std::string(5000, 'z'), "image/png");
  // Lowered only after the 5000 bytes are stored, as the upload above would otherwise exceed it.
  // The message declares no size, which leaves the server's limit as the bound for the download.
  set_upload_limit(1000);  // the server's limit now: no upload can be larger
  // A client signed in after the change, so it holds nothing learnt under the earlier limit.
  auto fresh = signed_in("alice");
  with_state([&](state::AppState& state) { state.client = fresh; });
  auto url = run(image_data_url(env_, cache_, room_, id));
  ASSERT_FALSE(url);
  // The prefix shows that the download itself was cut off, not that a check on a declared size
  // refused it.
  EXPECT_TRUE(url.error().message().starts_with("download: ")) << url.error().message();
}

// Uses real device encryption for both accounts. The devices are references into devices_, which
// the base fixture builds first, so their order after it matters.
class EncryptedFileTest : public account::testing::AliceAndBobTest {
 protected:
  account::testing::EncryptedDevice& alice_ = devices_.sign_in("alice", "alice-pw");
  account::testing::EncryptedDevice& bob_ = devices_.sign_in("bob", "bob-pw");
  std::shared_ptr<testing::FakeRooms> rooms_ = std::make_shared<testing::FakeRooms>();
};

TEST_F(EncryptedFileTest, TheServerHoldsOnlyCiphertextAndBobReadsTheFile) {
  const std::string room = joined_encrypted_room(alice_, bob_);
  // send_file_message refuses a room that the directory does not know, so the fake has to be told
  // of it.
  rooms_->known.insert(room);
  const std::string secret = "the launch code is 0000";
  // Null takes the standard message and the album takes the one with extras; both ways of building
  // the content must place the encrypted record under "file".
  for (json kind : {json(nullptr), json{{"album", "k3j2"}}}) {
    auto sent = run(send_file_message(alice_.client, rooms_,
                                      FileMessage{.room_id = room,
                                                  .name = "plan.txt",
                                                  .mime = "text/plain",
                                                  .content = bytes_of(secret),
                                                  .kind = kind,
                                                  .reply_to = {}},
                                      nullptr, alice_.client->new_transaction_id()));
    ASSERT_TRUE(sent) << sent.error().chain_text();
    auto stored = server_.with_world([&](homeserver::World& world) { return *world.event(*sent); });
    EXPECT_EQ(stored["type"], "m.room.encrypted");

    // Bob's device receives the room key through its sync; without this step the decryption below
    // has nothing to work with.
    devices_.sync(bob_);
    auto clear = run(bob_.encryption->decrypt(room, stored));
    ASSERT_TRUE(clear);
    const json& content = (*clear)["content"];
    EXPECT_FALSE(content.contains("url"));
    const std::string mxc = content["file"]["url"];
    auto media = server_.with_world([&](homeserver::World& world) { return *world.media(mxc); });
    EXPECT_EQ(media.content_type, "application/octet-stream");
    // The name and the real type would tell the server about the file, so they travel only inside
    // the encrypted event.
    EXPECT_TRUE(media.file_name.empty());
    // Matrix encrypts attachments with AES in counter mode, which keeps the length: equal sizes
    // are expected and only the bytes differ.
    EXPECT_EQ(media.bytes.size(), secret.size());
    EXPECT_NE(media.bytes, secret);

    auto loaded = run(load_attachment_bytes(bob_.client, rooms_, room, *sent, kImageDeclaredLimit));
    ASSERT_TRUE(loaded) << loaded.error().chain_text();
    EXPECT_EQ(loaded->bytes, secret);
    // The server knows only "application/octet-stream", so this type can only come from the
    // decrypted message.
    EXPECT_EQ(loaded->mime, "text/plain");
  }
}

TEST_F(EncryptedFileTest, ARoomWhoseEncryptionCannotBeLearntGetsNothingInTheClear) {
  // Created without asking for encryption and before the fault is set. A send would be allowed if
  // the state could be read, so the refusal comes purely from not knowing.
  auto room = run(alice_.client->create_room(json::object()));
  ASSERT_TRUE(room);
  rooms_->known.insert(*room);
  server_.add_fault(homeserver::Fault{.kind = homeserver::Fault::Kind::status,
                                      .path_contains = "m.room.encryption",
                                      .status = 500,
                                      .times = -1});
  auto sent = run(send_file_message(
      alice_.client, rooms_,
      FileMessage{.room_id = *room, .name = "a", .mime = "text/plain", .content = bytes_of("secret")},
      nullptr, "t1"));
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().chain_text().starts_with("upload: room encryption unknown"))
      << sent.error().chain_text();
  // An error alone would not prove the rule, since the bytes could have left before it; the log
  // shows that no upload was attempted.
  for (const auto& line : server_.request_log()) {
    EXPECT_NE(line, "POST /_matrix/media/v3/upload");
  }
}

}  // namespace
}  // namespace brelk::chat
