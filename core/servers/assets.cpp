/*
 * Adds and removes a server's custom emoji, stickers and sounds, which live as one list per kind
 * in the space's state. Both operations read the stored list from the homeserver, edit that copy
 * and write it back whole, so elements the code cannot interpret travel along untouched. rules_of
 * supplies what differs between kinds: event type, key field, limits and error texts. Adding also
 * uploads the file, after the checks that could refuse it and before the list is written, because
 * the new entry needs the address the upload returns.
 */
#include "core/servers/assets.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/server_state.h"
#include "core/snapshot/space_lists.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

constexpr std::size_t kShortestEmojiName = 2;
constexpr std::size_t kLongestName = 32;
constexpr std::size_t kLongestSoundEmoji = 4;
constexpr std::uint64_t kSmallestSide = 16;
constexpr std::uint64_t kLargestSide = 1024;

// `key` names the field of a list element that identifies it for removal and, for emoji, for
// replacement. `most` bounds the number of entries and `largest_file` the upload in bytes.
struct KindRules {
  std::string type;
  std::string key;
  std::size_t most;
  std::size_t largest_file;
  std::string too_large_code;
  std::string too_large;
  std::string full_code;
  std::string full;
  std::string fallback_mime;
  std::string upload_context;
};

// The rules are function-local statics, so the returned reference stays valid while a coroutine is
// suspended. The messages spell out the limits (262'144 bytes is 256 KB), so a changed limit needs
// its text changed as well.
const KindRules& rules_of(AssetKind kind) {
  static const KindRules emoji{"org.zorv.brelk.emoji",
                               "name",
                               snapshot::kMaxEmoji,
                               262'144,
                               "emoji_too_large",
                               "Картинка больше 256 КБ",
                               "emoji_full",
                               "На сервере уже 50 эмодзи — удалите какой-нибудь",
                               "image/png",
                               "upload emoji"};
  static const KindRules sticker{"org.zorv.brelk.stickers",
                                 "mxc",
                                 snapshot::kMaxStickers,
                                 524'288,
                                 "sticker_too_large",
                                 "Стикер больше 512 КБ",
                                 "stickers_full",
                                 "На сервере уже 60 стикеров — удалите какой-нибудь",
                                 "image/png",
                                 "upload sticker"};
  static const KindRules sound{"org.zorv.brelk.sounds",
                               "id",
                               snapshot::kMaxSounds,
                               1'048'576,
                               "sound_too_large",
                               "Звук больше 1 МБ",
                               "sounds_full",
                               "На сервере уже 24 звука — удалите какой-нибудь",
                               "application/octet-stream",
                               "upload sound"};
  switch (kind) {
    case AssetKind::emoji:
      return emoji;
    case AssetKind::sticker:
      return sticker;
    case AssetKind::sound:
      return sound;
  }
  return emoji;
}

// Counts what the snapshot collectors accept, not the raw array size. The limits passed here are
// the same constants that rules_of stores in `most`, and the two places have to stay in step.
std::size_t valid_entries(AssetKind kind, const json& list) {
  switch (kind) {
    case AssetKind::emoji:
      return snapshot::collect_space_emoji(list, snapshot::kMaxEmoji).size();
    case AssetKind::sticker:
      return snapshot::collect_space_stickers(list, snapshot::kMaxStickers).size();
    case AssetKind::sound:
      return snapshot::collect_space_sounds(list, snapshot::kMaxSounds).size();
  }
  return 0;
}

// The list as the homeserver holds it; a missing event is an empty list, one whose list is no array
// cannot be read.
rt::Task<Result<json>> stored_list(const ServerEnv& env, const std::string& space_id,
                                   const KindRules& rules) {
  auto fetched = co_await rooms::fetch_state_json(*env.client, space_id, rules.type, kNoKey);
  if (!fetched) {
    co_return fail(fetched.error().context("read " + rules.type));
  }
  if (!*fetched) {
    co_return json::array();
  }
  const json content = rooms::content_of_answer(**fetched);
  const json& list = json_read::at(content, "list");
  if (list.is_array()) {
    co_return list;
  }
  // An event with empty content counts as an empty list, like a missing event. Other content
  // without an array is refused below, because writing a new list would overwrite data that could
  // not be read.
  if (content.is_object() && content.empty()) {
    co_return json::array();
  }
  co_return fail("read " + rules.type + ": the stored list is not a list");
}

bool key_equals(const json& element, const std::string& key_name, const std::string& key) {
  // An element without a string under the key gives an empty optional, which equals no string, not
  // even an empty key. Such elements therefore survive both replacement and removal.
  return json_read::string_at(element, key_name) == key;
}

json entry_of(AssetKind kind, const NewAsset& asset, const std::string& mxc, const std::string& mime) {
  // Trimming comes before the cut, so leading blanks do not use up the 32 characters. Emoji do not
  // use this value: add_asset has already normalised their name.
  const std::string name = std::string(text::first_scalars(text::trim_white_space(asset.name), kLongestName));
  switch (kind) {
    case AssetKind::emoji:
      return {{"name", asset.name}, {"mxc", mxc}};
    case AssetKind::sticker:
      return {{"name", name},
              {"mxc", mxc},
              {"mime", mime},
              {"w", std::clamp(asset.width, kSmallestSide, kLargestSide)},
              {"h", std::clamp(asset.height, kSmallestSide, kLargestSide)}};
    case AssetKind::sound:
      return {{"id", asset.sound_id},
              {"name", name},
              {"emoji", std::string(text::first_scalars(asset.emoji, kLongestSoundEmoji))},
              {"mxc", mxc}};
  }
  return json();
}

bool token_char(char c) {
  // The cast is needed because passing a negative char to std::isalnum is undefined, and bytes of
  // non-ASCII text can be negative.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> emoji_name(std::string_view typed) {
  std::string name(text::trim_white_space(typed));
  std::ranges::transform(name, name.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  const bool allowed = std::ranges::all_of(
      name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
  // Once the character check has passed, each character is one byte, so size() is the length in
  // characters. An empty name passes that check trivially and is refused here by the minimum of 2.
  if (!allowed || name.size() < kShortestEmojiName || name.size() > kLongestName) {
    return std::nullopt;
  }
  return name;
}

std::string media_type_or(std::string_view text, std::string_view fallback) {
  const std::string_view trimmed = text::trim_white_space(text);
  // Parameters are cut off for the check but kept in the result: "audio/ogg; codecs=opus" is
  // tested as "audio/ogg" and returned in full. A second slash fails, since "/" is not a token
  // character.
  const std::string_view main = trimmed.substr(0, trimmed.find(';'));
  const auto slash = main.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == main.size() ||
      !std::ranges::all_of(main.substr(0, slash), token_char) ||
      !std::ranges::all_of(main.substr(slash + 1), token_char)) {
    return std::string(fallback);
  }
  return std::string(trimmed);
}

// The arguments are taken by value because the coroutine uses them after suspending, when
// references to a caller's temporaries could dangle.
rt::Task<Result<void>> add_asset(ServerEnv env, std::string space_id, AssetKind kind, std::string bytes,
                                 NewAsset asset) {
  const KindRules& rules = rules_of(kind);
  if (kind == AssetKind::emoji) {
    auto name = emoji_name(asset.name);
    if (!name) {
      co_return fail(Error::coded("emoji_name", "Имя эмодзи — латиница, цифры и _, от 2 до 32 знаков"));
    }
    asset.name = std::move(*name);
  }
  if (bytes.size() > rules.largest_file) {
    co_return fail(Error::coded(rules.too_large_code, rules.too_large));
  }
  if (!room_known(*env.client, space_id)) {
    co_return fail("unknown room " + space_id);
  }
  auto list = co_await stored_list(env, space_id, rules);
  if (!list) {
    co_return fail(list.error());
  }
  if (kind == AssetKind::emoji) {
    // Dropping the old entry before the count lets an emoji be replaced in a full list: 50 becomes
    // 49 and passes. This changes the local copy alone, so a failed upload leaves the stored emoji
    // in place.
    list->erase(
        std::remove_if(list->begin(), list->end(),
                       [&](const json& element) { return key_equals(element, rules.key, asset.name); }),
        list->end());
  }
  // Checked before the upload, so a full list does not leave an unused file in the media
  // repository.
  if (valid_entries(kind, *list) >= rules.most) {
    co_return fail(Error::coded(rules.full_code, rules.full));
  }
  const std::string mime = media_type_or(asset.mime, rules.fallback_mime);
  std::optional<std::string> no_file_name;
  auto mxc = co_await env.client->upload(std::move(bytes), mime, std::move(no_file_name));
  if (!mxc) {
    co_return fail(mxc.error().context(rules.upload_context));
  }
  list->push_back(entry_of(kind, asset, *mxc, mime));
  json content = {{"list", std::move(*list)}};
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, space_id, rules.type, kNoKey,
                                               std::move(content));
}

rt::Task<Result<void>> remove_asset(ServerEnv env, std::string space_id, AssetKind kind, std::string key) {
  const KindRules& rules = rules_of(kind);
  if (!room_known(*env.client, space_id)) {
    co_return fail("unknown room " + space_id);
  }
  auto list = co_await stored_list(env, space_id, rules);
  if (!list) {
    co_return fail(list.error());
  }
  // Every matching element goes, duplicates included. A key that matches nothing is no error: the
  // list is written back with the same elements.
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const json& element) { return key_equals(element, rules.key, key); }),
              list->end());
  json content = {{"list", std::move(*list)}};
  co_return co_await rooms::put_state_retrying(*env.client, env.clock, space_id, rules.type, kNoKey,
                                               std::move(content));
}

}  // namespace brelk::servers
