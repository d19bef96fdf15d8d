/*
 * Drives the asset commands through the command table: a payload is decoded against the command's
 * spec, then its task runs against a test server with the owner as client. The checks look at what
 * ended up in room state, in the room's messages or at the voice session, and at how often a
 * publish was asked for. The parsing of sticker sides is tested on its own.
 */
#include "app/servers/bind_asset_commands.h"

#include "core/servers/test_server_world.h"
#include "core/state/test_session_host.h"
#include "core/state/test_views.h"

namespace brelk::app {
namespace {

using commands::Args;
using commands::RawRequest;
using nlohmann::json;

// The last value is above the 64-bit maximum of 18446744073709551615 and so covers overflow, while
// "12px" covers leftover text. "0" shows that a zero is kept and not replaced by the default.
TEST(HeaderDimension, ADecimalNumberWithAnOptionalPlusElse256) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {{"300", 300},
                                                                    {"+300", 300},
                                                                    {"0", 0},
                                                                    {"", 256},
                                                                    {"-3", 256},
                                                                    {"12px", 256},
                                                                    {"99999999999999999999", 256}};
  for (const auto& [text, side] : cases) {
    EXPECT_EQ(header_dimension(text), side) << text;
  }
}

class AssetCommands : public servers::testing::ServerWorld {
 protected:
  // The same neighbours_ object fills two dependency slots, so one counter sees the publishes of
  // all commands under test.
  void SetUp() override {
    run(set_client());
    ASSERT_TRUE(bind_asset_commands(
        table_, ServerCommandDeps{brelk_, neighbours_, neighbours_, deletions_, clock_, std::nullopt}));
  }
  rt::Task<int> set_client() {
    auto state = co_await brelk_->lock();
    state->client = owner_;
    co_return 0;
  }
  // A payload that does not fit the spec comes back as the decode error and the task never runs,
  // so tests tell the two kinds of failure apart by their text. The name has to be one that SetUp
  // bound.
  Result<commands::Answer> call(std::string_view name, commands::Payload payload) {
    const auto* entry = table_.find(name);
    auto args = Args::decode(entry->spec, std::move(payload));
    if (!args) {
      return fail(args.error());
    }
    return run(entry->task(commands::CallContext{}, *args));
  }

  state::Brelk brelk_ = state::make_brelk();
  state::testing::CountingNeighbours neighbours_;
  std::shared_ptr<servers::ReportedDeletions> deletions_ = std::make_shared<servers::ReportedDeletions>();
  commands::CommandTable table_;
};

TEST_F(AssetCommands, UploadsReadTheirHeadersAndRemovalsTheirKeys) {
  const std::string space = make_space();
  // The "%3A" decodes to a colon, so the header names the space as "voice:" plus its id. The state
  // is read back below under the bare id, which shows that uploads drop the prefix.
  const std::string header_space = "voice%3A" + space;
  // In form encoding a plus is a space, so the name arrives as " Pepe_OK" and is expected to be
  // stored trimmed and in lower case.
  auto emoji =
      call("brelk_emoji_add", RawRequest{{1, 2}, {{"x-space", header_space}, {"x-name", "+Pepe_OK"}}});
  ASSERT_TRUE(emoji) << emoji.error().chain_text();
  // The width decodes from "%2B300" to "+300" and is stored as 300. The height "-1" is no unsigned
  // number, so it is stored as 256.
  auto sticker = call("brelk_sticker_add", RawRequest{{1, 2},
                                                      {{"x-space", header_space},
                                                       {"x-name", "wave%20hi"},
                                                       {"x-mime", "image%2Fgif"},
                                                       {"x-w", "%2B300"},
                                                       {"x-h", "-1"}}});
  ASSERT_TRUE(sticker) << sticker.error().chain_text();
  auto sound =
      call("brelk_sound_add", RawRequest{{1}, {{"x-space", header_space}, {"x-emoji", "%F0%9F%94%94"}}});
  ASSERT_TRUE(sound) << sound.error().chain_text();

  EXPECT_EQ(state(space, "org.zorv.brelk.emoji")["list"][0]["name"], "pepe_ok");
  const json stored_sticker = state(space, "org.zorv.brelk.stickers")["list"][0];
  EXPECT_EQ(stored_sticker["name"], "wave hi");
  EXPECT_EQ(stored_sticker["mime"], "image/gif");
  EXPECT_EQ(stored_sticker["w"], 300);
  EXPECT_EQ(stored_sticker["h"], 256);
  const json stored_sound = state(space, "org.zorv.brelk.sounds")["list"][0];
  EXPECT_EQ(stored_sound["emoji"], "🔔");
  // Six random bytes at two hex digits each.
  EXPECT_EQ(stored_sound["id"].get<std::string>().size(), 12u);
  EXPECT_EQ(neighbours_.publishes, 3);

  sync(owner_);
  ASSERT_TRUE(call("brelk_emoji_delete", json{{"spaceId", space}, {"name", "pepe_ok"}}));
  ASSERT_TRUE(call("brelk_sticker_delete", json{{"spaceId", space}, {"mxc", stored_sticker["mxc"]}}));
  ASSERT_TRUE(call("brelk_sound_delete", json{{"spaceId", space}, {"id", stored_sound["id"]}}));
  // A removal leaves the state event in place with an empty list.
  for (const auto* type : {"org.zorv.brelk.emoji", "org.zorv.brelk.stickers", "org.zorv.brelk.sounds"}) {
    EXPECT_EQ(state(space, type)["list"], json::array()) << type;
  }
  auto room = run(owner_->create_room(json{{"name", "chat"}}));
  ASSERT_TRUE(room);
  sync(owner_);
  // The blank name makes the message body fall back to "стикер". The width of 5000 arrives
  // unchanged: sending applies neither a limit nor the 256 default of the upload headers.
  ASSERT_TRUE(call("brelk_sticker_send", json{{"roomId", "voice:" + *room},
                                              {"name", "  "},
                                              {"mxc", "mxc://x/s"},
                                              {"w", 5000},
                                              {"h", 20},
                                              {"mime", "image/webp"}}));
  auto page = run(owner_->messages(*room, std::nullopt, "b", 1));
  ASSERT_TRUE(page);
  const json sent = (*page)["chunk"][0];
  EXPECT_EQ(sent["content"], (json{{"msgtype", "m.image"},
                                   {"body", "стикер"},
                                   {"url", "mxc://x/s"},
                                   {"info", {{"w", 5000}, {"h", 20}, {"mimetype", "image/webp"}}},
                                   {"org.zorv.brelk.sticker", true},
                                   {"m.mentions", json::object()}}));
  auto unknown = call(
      "brelk_sticker_send",
      json{{"roomId", "!nowhere:localhost"}, {"name", ""}, {"mxc", ""}, {"w", 1}, {"h", 1}, {"mime", ""}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !nowhere:localhost");

  // An upload command takes a raw body only, so a JSON payload is refused even though it names a
  // space.
  auto json_body = call("brelk_emoji_add", json{{"spaceId", space}});
  ASSERT_FALSE(json_body);
  EXPECT_EQ(json_body.error().chain_text(), "expected raw body");
}

// Takes the place of a voice session and keeps each payload as text, so the test can compare the
// exact JSON that was sent.
class SoundRecordingCall final : public state::VoiceSessionHandle {
 public:
  void send_sound(const std::string& payload) override { sent.push_back(payload); }
  std::vector<std::string> sent;
};

TEST_F(AssetCommands, ASoundGoesOutAsItsIdAloneAndOnlyFromACall) {
  auto none = call("brelk_sound_send", json{{"id", "a1b2"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().chain_text(), "not in voice");

  auto voice = std::make_shared<SoundRecordingCall>();
  {
    // The test body is no coroutine and cannot await the lock, so it tries it once. The inner
    // scope must end before the next call, because the command waits for this same lock.
    auto state = brelk_->try_lock();
    ASSERT_TRUE(state);
    (*state)->voice = voice;
  }
  auto sent = call("brelk_sound_send", json{{"id", "a1b2c3d4e5f6"}});
  ASSERT_TRUE(sent) << sent.error().chain_text();
  // The integer id is refused while the arguments are decoded, so the recorded list below still
  // holds just the one earlier sound.
  auto number = call("brelk_sound_send", json{{"id", 42}});
  ASSERT_FALSE(number);
  EXPECT_EQ(
      number.error().chain_text(),
      "invalid args `id` for command `brelk_sound_send`: invalid type: integer `42`, expected a string");
  EXPECT_EQ(voice->sent, (std::vector<std::string>{R"({"id":"a1b2c3d4e5f6"})"}));
  EXPECT_EQ(neighbours_.publishes, 0) << "no update";
}

}  // namespace
}  // namespace brelk::app
