// The attachment commands as the page calls them: raw uploads with their x- headers, and JSON calls.
#include "app/attach/bind_attachment_commands.h"

#include "core/chat/file_commands.h"
#include "core/chat/test_support.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using nlohmann::json;

// Calls the commands through their table entries, without a dispatcher, so argument decoding and
// the handler are both tested on the environment of `ChatWorld`.
class BoundAttachmentCommands : public chat::testing::ChatWorld {
 protected:
  void SetUp() override {
    ChatWorld::SetUp();
    // The dependencies are filled by position, in the order of the struct's fields.
    ASSERT_TRUE(bind_attachment_commands(
        table_, AttachmentCommandDeps{brelk_, env_->host, env_->rooms, env_->neighbours, clock_, http_,
                                      attachments::GifHosts{}, server_.base_url() + "/_zorv/stickers/",
                                      attachments::public_sites_only()}));
  }

  // A decoding failure comes back in the same form as a failure of the command itself. The name
  // must be in the table, because the entry is used without a check.
  Result<Answer> call(std::string_view name, commands::Payload payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return run(entry->task(commands::CallContext{&app_}, *args));
  }

  commands::RawRequest upload(std::string body, std::vector<commands::Header> headers) {
    return commands::RawRequest{commands::Bytes(body.begin(), body.end()), std::move(headers)};
  }

  // `at` throws when the outbox is empty, so a file that was never queued fails the test.
  state::OutboxItem first_item() {
    return with_state([](state::AppState& state) { return state.outbox.at(0); });
  }

  commands::CommandTable table_;
};

TEST_F(BoundAttachmentCommands, EveryAttachmentCommandIsBound) {
  for (auto name :
       {"brelk_send_file", "brelk_upload_limit", "brelk_image", "brelk_file_bytes", "brelk_media_upload",
        "brelk_gif_search", "brelk_gif_fetch", "brelk_sticker_api", "brelk_link_preview"}) {
    ASSERT_NE(table_.find(name), nullptr) << name;
    EXPECT_TRUE(table_.find(name)->bound()) << name;
  }
}

TEST_F(BoundAttachmentCommands, AFileIsDescribedFromItsHeaders) {
  // While sync is offline the file stays queued in the outbox, where the test can inspect it.
  with_state([](state::AppState& state) { state.sync_status = records::SyncStatus{.state = "offline"}; });
  // Header values are percent-encoded: "%24event" becomes "$event". "%7B" is a lone opening brace
  // and so no complete JSON, and the extra data ends up null without failing the upload.
  auto answer = call("brelk_send_file", upload("abc", {{"x-room", room_},
                                                       {"x-name", "%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf"},
                                                       {"x-mime", "application/pdf"},
                                                       {"x-extra", "%7B"},
                                                       {"x-reply", "%24event"}}));
  ASSERT_TRUE(answer) << answer.error().chain_text();
  const state::OutboxItem item = first_item();
  EXPECT_EQ(std::get<json>(answer->value), item.id);
  EXPECT_EQ(item.file->meta, (records::FileMeta{"отчёт.pdf", 3, "application/pdf", "file", nullptr}));
  EXPECT_EQ(item.reply_to, "$event");
  EXPECT_EQ(item.status, state::OutboxStatus::queued);
}

TEST_F(BoundAttachmentCommands, UnreadableHeadersCountAsAbsent) {
  with_state([](state::AppState& state) { state.sync_status = records::SyncStatus{.state = "offline"}; });
  // Each header falls back on its own: the name holds raw bytes that aren't ASCII and becomes
  // "file", the missing type becomes the generic binary one, and the reply "e", which lacks the
  // "$" of an event id, is dropped.
  ASSERT_TRUE(
      call("brelk_send_file", upload("", {{"x-room", room_}, {"x-name", "\xD0\xBE.txt"}, {"x-reply", "e"}})));
  const state::OutboxItem item = first_item();
  EXPECT_EQ(item.file->meta, (records::FileMeta{"file", 0, "application/octet-stream", "file", nullptr}));
  EXPECT_FALSE(item.reply_to);

  // The room has no fallback, so leaving it out fails the whole call.
  auto no_room = call("brelk_send_file", upload("x", {}));
  EXPECT_FALSE(no_room);
  auto json_body = call("brelk_send_file", json::object());
  ASSERT_FALSE(json_body);
  EXPECT_EQ(json_body.error().message(), "expected raw body");
}

TEST_F(BoundAttachmentCommands, MediaUploadsAreCappedAndTyped) {
  // The encoded slash is decoded before the type reaches the server, which stores "image/png".
  auto url = call("brelk_media_upload", upload("png", {{"x-mime", "image%2Fpng"}}));
  ASSERT_TRUE(url) << url.error().chain_text();
  const std::string mxc = std::get<json>(url->value);
  auto stored = server_.with_world([&](homeserver::World& world) { return *world.media(mxc); });
  EXPECT_EQ(stored.content_type, "image/png");
  // An unusable type doesn't fail the upload; the generic binary type is stored instead.
  auto broken = call("brelk_media_upload", upload("x", {{"x-mime", "not a type"}}));
  ASSERT_TRUE(broken);
  EXPECT_EQ(server_.with_world([&](homeserver::World& world) {
    return world.media(std::get<json>(broken->value))->content_type;
  }),
            "application/octet-stream");
  // One byte over the cap is refused, while a body of exactly the cap passes below, so the limit
  // is inclusive.
  auto big = call("brelk_media_upload", upload(std::string(chat::kMediaUploadCap + 1, 'x'), {}));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), "code:file_too_large: Файл больше 12 МБ");
  EXPECT_TRUE(call("brelk_media_upload", upload(std::string(chat::kMediaUploadCap, 'x'), {})));
}

TEST_F(BoundAttachmentCommands, ArgumentsMustBeTexts) {
  // A number or an array where a text is expected fails at decoding, before the handler runs.
  EXPECT_FALSE(call("brelk_image", json{{"roomId", 1}, {"eventId", "$e"}}));
  EXPECT_FALSE(call("brelk_link_preview", json{{"url", json::array()}}));
  // This argument is a proper text, so the refusal comes from the handler: a local address isn't a
  // public site.
  auto local = call("brelk_link_preview", json{{"url", "http://localhost/"}});
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error().message(), "this link can't be previewed");
}

}  // namespace
}  // namespace brelk::app
