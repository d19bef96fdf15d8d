/*
 * Binds the commands that upload, delete and send a server's emoji, stickers and sounds. Uploads
 * bring a raw body with its details in headers and meet in add, while deletions meet in remove;
 * both publish only after the core step succeeded. A sent sound takes neither path and goes
 * straight to the current voice session, without a publish.
 */
#include "app/servers/bind_asset_commands.h"

#include <fmt/format.h>

#include <charconv>
#include <random>

#include "app/commands/args/server_args.h"
#include "app/commands/upload_headers.h"
#include "app/servers/server_command_support.h"
#include "core/servers/assets.h"
#include "core/servers/sticker_send.h"

namespace brelk::app {

namespace cmd = commands;

namespace {

using server_commands::bind_one;
using server_commands::chained;
using server_commands::Deps;
using server_commands::Done;
using server_commands::room_arg;
using server_commands::server_env;
using server_commands::with_room;

constexpr std::uint64_t kDefaultSide = 256;
constexpr int kSoundIdBytes = 6;

std::string new_sound_id() {
  std::random_device source;
  // The distribution is over int because the standard allows no character-sized type here. The
  // range keeps each draw to one byte, so it prints as exactly two digits: 5 becomes "05", and six
  // draws make a 12-character id.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string id;
  for (int n = 0; n < kSoundIdBytes; ++n) {
    id += fmt::format("{:02x}", byte(source));
  }
  return id;
}

// Both references point into the calling handler's coroutine frame, so a handler must await this
// and not spawn it. The environment is checked before the space header, so when both are bad the
// caller sees the environment's error.
Done add(const Deps& deps, const cmd::RawRequest& raw, servers::AssetKind kind, servers::NewAsset asset) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto space = room_arg(cmd::read_form_header(raw, "x-space"));
  if (!space) {
    co_return fail(space.error());
  }
  std::string bytes(raw.body.begin(), raw.body.end());
  auto added = co_await servers::add_asset(std::move(*env), std::move(*space), kind, std::move(bytes),
                                           std::move(asset));
  if (added) {
    co_await deps->publisher.publish();
  }
  co_return chained(std::move(added));
}

Done emoji_add(Deps deps, cmd::EmojiAddArgs args) {
  servers::NewAsset asset{.name = cmd::read_form_header(args.raw, "x-name"),
                          .mime = cmd::read_form_header(args.raw, "x-mime")};
  co_return co_await add(deps, args.raw, servers::AssetKind::emoji, std::move(asset));
}

Done sticker_add(Deps deps, cmd::StickerAddArgs args) {
  // A malformed side does not fail the upload, because header_dimension replaces it with 256.
  servers::NewAsset asset{.name = cmd::read_form_header(args.raw, "x-name"),
                          .mime = cmd::read_form_header(args.raw, "x-mime"),
                          .width = header_dimension(cmd::read_form_header(args.raw, "x-w")),
                          .height = header_dimension(cmd::read_form_header(args.raw, "x-h"))};
  co_return co_await add(deps, args.raw, servers::AssetKind::sticker, std::move(asset));
}

Done sound_add(Deps deps, cmd::SoundAddArgs args) {
  servers::NewAsset asset{.name = cmd::read_form_header(args.raw, "x-name"),
                          .mime = cmd::read_form_header(args.raw, "x-mime"),
                          .emoji = cmd::read_form_header(args.raw, "x-emoji"),
                          .sound_id = new_sound_id()};
  co_return co_await add(deps, args.raw, servers::AssetKind::sound, std::move(asset));
}

// The meaning of key follows the kind: the name for an emoji, the mxc for a sticker, the generated
// id for a sound.
Done remove(const Deps& deps, std::string space_text, servers::AssetKind kind, std::string key) {
  // The captures live in this closure and not in the coroutine it starts, so the closure has to
  // stay a named local until with_room has finished.
  auto body = [&deps, kind, &key](servers::ServerEnv env, std::string space) -> Done {
    auto removed = co_await servers::remove_asset(std::move(env), std::move(space), kind, key);
    if (removed) {
      co_await deps->publisher.publish();
    }
    co_return chained(std::move(removed));
  };
  co_return co_await with_room(deps, std::move(space_text), body);
}

Done emoji_delete(Deps deps, cmd::EmojiDeleteArgs args) {
  co_return co_await remove(deps, args.space_id, servers::AssetKind::emoji, args.name);
}

Done sticker_delete(Deps deps, cmd::StickerDeleteArgs args) {
  co_return co_await remove(deps, args.space_id, servers::AssetKind::sticker, args.mxc);
}

Done sound_delete(Deps deps, cmd::SoundDeleteArgs args) {
  co_return co_await remove(deps, args.space_id, servers::AssetKind::sound, args.id);
}

Done sticker_send(Deps deps, cmd::StickerSendArgs args) {
  auto body = [&deps, &args](servers::ServerEnv env, std::string room) -> Done {
    servers::Sticker sticker{args.name, args.mxc, args.width, args.height, args.mime};
    auto sent = co_await servers::send_sticker(std::move(env), std::move(room), std::move(sticker));
    if (sent) {
      co_await deps->publisher.publish();
    }
    co_return chained(std::move(sent));
  };
  co_return co_await with_room(deps, args.room_id, body);
}

Done sound_send(Deps deps, cmd::SoundSendArgs args) {
  // The lock is held only long enough to copy the pointer. The copy keeps the session alive
  // through send_sound even if the call ends in between.
  std::shared_ptr<state::VoiceSessionHandle> voice;
  {
    auto state = co_await deps->brelk->lock();
    voice = state->voice;
  }
  if (!voice) {
    co_return fail("not in voice");
  }
  voice->send_sound(nlohmann::json{{"id", std::move(args.id)}}.dump());
  co_return Result<void>();
}

}  // namespace

std::uint64_t header_dimension(std::string_view decoded) {
  // Only one plus is dropped, since from_chars accepts none: "+300" gives 300, but "++3" still
  // starts with a plus and falls back to 256.
  if (decoded.starts_with('+')) {
    decoded.remove_prefix(1);
  }
  std::uint64_t value = 0;
  const auto* end = decoded.data() + decoded.size();
  const auto [stop, error] = std::from_chars(decoded.data(), end, value);
  // The check on stop catches leftover text: "12px" parses as 12 but ends at the "p", so it counts
  // as malformed. Overflow arrives as an error code. A plain "0" passes and stays 0.
  if (decoded.empty() || error != std::errc() || stop != end) {
    return kDefaultSide;
  }
  return value;
}

Result<void> bind_asset_commands(cmd::CommandTable& table, ServerCommandDeps deps) {
  auto shared = std::make_shared<const ServerCommandDeps>(std::move(deps));
  return cmd::all_bound({
      bind_one(table, shared, emoji_add),
      bind_one(table, shared, sticker_add),
      bind_one(table, shared, sound_add),
      bind_one(table, shared, emoji_delete),
      bind_one(table, shared, sticker_delete),
      bind_one(table, shared, sound_delete),
      bind_one(table, shared, sticker_send),
      bind_one(table, shared, sound_send),
  });
}

}  // namespace brelk::app
