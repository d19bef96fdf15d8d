/*
 * Turns the JSON lists of a server's roles, emoji, sounds, stickers and categories into typed
 * records. Each kind has a parser that returns nothing for an entry it cannot use, and the
 * template `collect` runs that parser over the list up to a limit. Parsers differ in what they
 * demand: a missing required field drops the entry, while an optional one gets a default.
 * one_role_per_level is a separate step for callers that need distinct levels.
 */
#include "core/snapshot/space_lists.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "base/text/json_read.h"
#include "base/text/text.h"
#include "base/text/text.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

using json_read::string_at;

std::string cut(const std::string& text, std::size_t count) {
  return std::string(text::first_scalars(text, count));
}

std::optional<std::string> mxc_field(const json& entry) {
  auto mxc = string_at(entry, "mxc");
  // The callers drop the whole entry when this gives nothing.
  if (!mxc || mxc->size() < 6 || !mxc->starts_with("mxc://")) {
    return std::nullopt;
  }
  return mxc;
}

bool is_hex_colour(const std::string& text) {
  // "#ff8800" passes, "#f80" and "ff8800" do not. The cast is needed because isxdigit is undefined
  // for negative char values, which bytes beyond ASCII can be.
  return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c));
         });
}

bool is_emoji_name(const std::string& name) {
  // "ok_1" passes; "a" is too short and "Party" has a capital.
  return name.size() >= 2 && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
         });
}

std::uint64_t side(const json& value) {
  auto v = json_read::as_u64(value);
  // 8 becomes 16, 5000 becomes 1024, and a value that as_u64 cannot read becomes 256.
  return v ? std::clamp<std::uint64_t>(*v, 16, 1024) : 256;
}

std::optional<records::SpaceRole> parse_role(const json& entry) {
  auto level = json_read::i64_at(entry, "level");
  if (!level) {
    return std::nullopt;
  }
  const std::int64_t value = *level;
  // Levels 1 to 49 and 51 to 99 remain; 0, 50 and 100 drop the role.
  if (value < 1 || value > 99 || value == 50) {
    return std::nullopt;
  }
  records::SpaceRole role;
  role.level = value;
  auto colour = string_at(entry, "color");
  // A bad colour only empties the field; the role itself is kept.
  role.color = colour && is_hex_colour(*colour) ? *colour : "";
  auto id = string_at(entry, "id");
  auto name = string_at(entry, "name");
  if (!id || !name) {
    return std::nullopt;
  }
  role.id = cut(*id, 16);
  // Trimmed before it is cut, so leading blanks do not use up the 32 characters.
  role.name = std::string(text::first_scalars(text::trim_white_space(*name), 32));
  return role;
}

std::optional<records::EmojiEntry> parse_emoji(const json& entry) {
  auto name = string_at(entry, "name");
  // A name that does not match drops the emoji and is never cut to fit.
  if (!name || !is_emoji_name(*name)) {
    return std::nullopt;
  }
  auto mxc = mxc_field(entry);
  if (!mxc) {
    return std::nullopt;
  }
  return records::EmojiEntry{*name, *mxc};
}

std::optional<records::SoundEntry> parse_sound(const json& entry) {
  auto id = string_at(entry, "id");
  if (!id) {
    return std::nullopt;
  }
  auto name = string_at(entry, "name");
  if (!name) {
    return std::nullopt;
  }
  auto emoji = string_at(entry, "emoji");
  auto mxc = mxc_field(entry);
  if (!mxc) {
    return std::nullopt;
  }
  // Id, name and mxc are required; only the emoji has a stand-by.
  return records::SoundEntry{cut(*id, 16), cut(*name, 32), emoji ? cut(*emoji, 4) : "🔊", *mxc};
}

std::optional<records::StickerEntry> parse_sticker(const json& entry) {
  auto mxc = mxc_field(entry);
  if (!mxc) {
    return std::nullopt;
  }
  auto name = string_at(entry, "name");
  auto mime = string_at(entry, "mime");
  // The mxc address alone is required. "image/gif" is kept as the type, while "video/mp4" or no
  // type at all becomes "image/png".
  return records::StickerEntry{
      name ? cut(*name, 32) : "", *mxc, side(json_read::at(entry, "w")), side(json_read::at(entry, "h")),
      mime && mime->size() >= 6 && mime->starts_with("image/") ? *mime : "image/png"};
}

std::optional<SpaceCategory> parse_category(const json& entry) {
  auto id = string_at(entry, "id");
  auto name = string_at(entry, "name");
  if (!id || !name) {
    return std::nullopt;
  }
  // The id is kept whole, unlike those of roles and sounds; only the name is cut.
  return SpaceCategory{*id, cut(*name, 40)};
}

template <class Parse>
auto collect(const json& list, std::size_t limit, Parse parse) {
  // The element type is what the parser's optional holds, so a new kind of list needs only a
  // parser.
  std::vector<typename std::invoke_result_t<Parse, const json&>::value_type> out;
  if (!list.is_array()) {
    return out;
  }
  for (const auto& entry : list) {
    // The limit counts entries kept, not entries read: with limit 2, a list of one bad and three
    // good entries gives the first two good ones.
    if (out.size() >= limit) {
      break;
    }
    if (auto parsed = parse(entry)) {
      out.push_back(std::move(*parsed));
    }
  }
  return out;
}

}  // namespace

std::vector<records::SpaceRole> collect_space_roles(const json& list, std::size_t limit) {
  return collect(list, limit, parse_role);
}
std::vector<records::EmojiEntry> collect_space_emoji(const json& list, std::size_t limit) {
  return collect(list, limit, parse_emoji);
}
std::vector<records::SoundEntry> collect_space_sounds(const json& list, std::size_t limit) {
  return collect(list, limit, parse_sound);
}
std::vector<records::StickerEntry> collect_space_stickers(const json& list, std::size_t limit) {
  return collect(list, limit, parse_sticker);
}
std::vector<SpaceCategory> collect_space_categories(const json& list, std::size_t limit) {
  return collect(list, limit, parse_category);
}

std::vector<records::SpaceRole> one_role_per_level(std::vector<records::SpaceRole> roles) {
  // The sort must be stable, for the first role of a level in list order is the one that survives.
  // Roles A at 10, B at 60 and C at 10 become B, A, C, and then C goes because 10 was seen.
  std::stable_sort(roles.begin(), roles.end(),
                   [](const auto& a, const auto& b) { return a.level > b.level; });
  std::set<std::int64_t> seen;
  std::erase_if(roles, [&](const records::SpaceRole& role) { return !seen.insert(role.level).second; });
  return roles;
}

}  // namespace brelk::snapshot
