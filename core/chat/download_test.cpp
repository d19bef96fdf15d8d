/*
 * Runs download_attachment against a test homeserver and looks at the files it leaves on disk.
 * DownloadTest sends events as bob and covers plain media: naming, repeated downloads, difficult
 * names and refusals. EncryptedDownloadTest builds its own environment around alice's encrypted
 * device and compares the saved file with the clear bytes bob started from.
 */
#include "core/chat/download.h"

#include <fstream>
#include <sstream>

#include "core/account/session/encrypted_devices.h"
#include "core/chat/test_support.h"
#include "platform/matrix/crypto/attachment.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

std::string read_all(const std::filesystem::path& path) {
  // Binary mode keeps each byte as stored. A file that cannot be opened reads as an empty string,
  // so compare the result with non-empty content.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DownloadTest : public testing::ChatWorld {
 protected:
  // The upload comes first because the server assigns the `url` that the event content has to
  // carry.
  std::string send_file(json content, const std::string& bytes) {
    auto url = run(bob_->upload(bytes, "application/pdf", std::nullopt));
    EXPECT_TRUE(url);
    content["url"] = *url;
    return sent(std::move(content));
  }
  std::string sent(json content, std::string type = "m.room.message") {
    auto id = run(bob_->send_event(room_, std::move(type), std::move(content)));
    // The error text is evaluated only when the check fails, so error() is not called on a
    // success.
    EXPECT_TRUE(id) << id.error().chain_text();
    return id.value_or("");
  }
  Result<std::string> download(const std::string& event) {
    return run(download_attachment(
        env_, [this] { return downloads_folder(); }, room_, event));
  }
};

TEST_F(DownloadTest, SavesUnderTheOfferedNameAndNumbersRepeats) {
  // The explicit length keeps the zero byte: 4 bytes of "%PDF", the zero and 6 of "binary" make
  // 11. Without it the string would end after 4.
  const std::string bytes("%PDF\0binary", 11);
  const std::string report =
      send_file({{"msgtype", "m.file"}, {"body", "the caption"}, {"filename", "report.pdf"}}, bytes);
  const auto folder = *downloads_folder();
  // The same event is saved three times; each call must leave the earlier files alone and take the
  // next number.
  EXPECT_EQ(download(report), (folder / "report.pdf").string());
  EXPECT_EQ(download(report), (folder / "report (1).pdf").string());
  EXPECT_EQ(download(report), (folder / "report (2).pdf").string());
  EXPECT_EQ(read_all(folder / "report (2).pdf"), bytes);

  const std::string voice = send_file({{"msgtype", "m.audio"}, {"body", "voice.ogg"}}, "opus");
  EXPECT_EQ(download(voice), (folder / "voice.ogg").string());
}

TEST_F(DownloadTest, AHostileNameStaysInTheFolder) {
  const auto folder = *downloads_folder();
  // The names try a relative climb, an absolute path, characters unfit for file names, and a
  // length of 304 against the 255 checked below.
  for (const std::string& name : {std::string("../../escape.sh"), std::string("/etc/cron.d/x"),
                                  std::string("a\nb:c?.txt"), std::string(300, 'z') + ".png"}) {
    auto path = download(send_file({{"msgtype", "m.image"}, {"body", name}}, "bytes"));
    ASSERT_TRUE(path) << path.error().chain_text();
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), folder) << name;
    EXPECT_LE(std::filesystem::path(*path).filename().string().size(), 255u);
  }
  // Each slash became an underscore and the name gained a "brelk-" prefix, so it no longer starts
  // with dots. In the next name the newline, the colon and the question mark were replaced one for
  // one.
  EXPECT_TRUE(std::filesystem::exists(folder / "brelk-.._.._escape.sh"));
  EXPECT_TRUE(std::filesystem::exists(folder / "a_b_c_.txt"));
}

TEST_F(DownloadTest, OnlyAttachmentsOfMessagesAreSaved) {
  EXPECT_EQ(download(sent({{"msgtype", "m.text"}, {"body", "hi"}})).error().message(), "no attachment");
  EXPECT_EQ(download(sent({{"msgtype", "m.location"}, {"body", "here"}})).error().message(), "no attachment");
  // Has a `url` but the wrong event type, so the refusal comes from the type and not from missing
  // media.
  auto sticker = download(sent({{"body", "sticker"}, {"url", "mxc://localhost/x"}}, "m.sticker"));
  EXPECT_TRUE(sticker.error().message().starts_with("not a message: ")) << sticker.error().message();
  EXPECT_TRUE(download("$absent").error().message().starts_with("event: "));
  // The event is a valid file message whose media the server does not hold, so the failure carries
  // the "download: " prefix rather than "event: ".
  EXPECT_TRUE(download(sent({{"msgtype", "m.file"}, {"body", "gone.bin"}, {"url", "mxc://localhost/none"}}))
                  .error()
                  .message()
                  .starts_with("download: "));
  EXPECT_EQ(run(download_attachment(
                    env_, [this] { return downloads_folder(); }, "!unknown:localhost", "$e"))
                .error()
                .message(),
            "unknown room !unknown:localhost");
  // None of the refusals above may leave a file behind, not even an empty one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*downloads_folder()), {}), 0);
}

// Bob's encrypted attachment, downloaded by alice's encrypted device through the command.
class EncryptedDownloadTest : public account::testing::AliceAndBobTest {
 protected:
  account::testing::EncryptedDevice& alice_ = devices_.sign_in("alice", "alice-pw");
  account::testing::EncryptedDevice& bob_ = devices_.sign_in("bob", "bob-pw");
};

TEST_F(EncryptedDownloadTest, TheSavedBytesAreTheClearFile) {
  const std::string room = joined_encrypted_room(alice_, bob_);
  const std::string bytes = "a secret photo's bytes";
  // Encryption comes before the upload, since the server is given just the ciphertext. The `url`
  // is filled in afterwards and the whole `file` block then travels inside the encrypted event.
  auto sealed = matrix::crypto::encrypt_attachment(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(sealed);
  auto url = run(bob_.client->upload(std::string(sealed->ciphertext.begin(), sealed->ciphertext.end()),
                                     "application/octet-stream", std::nullopt));
  ASSERT_TRUE(url);
  sealed->file.url = *url;
  json content = {{"msgtype", "m.image"}, {"body", "photo.jpg"}, {"file", sealed->file.to_json()}};
  auto sent = run(matrix::send_room_event(bob_.client, room, "m.room.message", content));
  ASSERT_TRUE(sent);
  // Alice's device learns of the event and receives the room key through sync, so this has to
  // precede the download.
  devices_.sync(alice_);

  testing::RecordingApp app;
  auto rooms = std::make_shared<testing::FakeRooms>();
  rooms->known.insert(room);
  auto host = std::make_shared<testing::TestHost>(app, std::make_shared<testing::UpdateCounter>());
  auto brelk = state::make_brelk();
  // Env keeps a pointer to the clock, so the clock is declared before env and outlives it.
  rt::VirtualClock clock;
  boost::asio::thread_pool pool{2};
  auto env = std::make_shared<Env>(brelk, pool.get_executor(), clock, state::testing::shared_host(host),
                                   std::make_shared<testing::FakeRoomSource>(rooms),
                                   std::make_shared<testing::FakeNeighbours>());
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("brelk-encrypted-download-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The lambda captures nothing and takes its values as parameters, so the coroutine frame owns
  // them across each suspension.
  auto path =
      run([](EnvPtr e, state::Brelk b, std::shared_ptr<matrix::Client> client, std::filesystem::path to,
             std::string r, std::string id) -> rt::Task<Result<std::string>> {
        {
          // The client must be in the state before the download looks for a session. The inner
          // block releases the lock first, so the download can take it itself.
          auto state = co_await b->lock();
          state->client = client;
        }
        DownloadsFolder into = [to] { return Result<std::filesystem::path>(to); };
        auto saved = co_await download_attachment(e, std::move(into), r, id);
        co_return saved;
      }(env, brelk, alice_.client, folder, room, *sent));
  ASSERT_TRUE(path) << path.error().chain_text();
  EXPECT_EQ(read_all(*path), bytes);
  std::filesystem::remove_all(folder);
  pool.join();
}

}  // namespace
}  // namespace brelk::chat
