/*
 * Moves a user's extra profile fields between the Matrix profile, where each has its own org.zorv
 * key, and plain records. Reading fetches the whole profile with one GET and turns a field that
 * breaks its rule into an empty string. Writing runs every given value through its rule first,
 * collects the results, then sends one PUT or DELETE per field, one after the other. Both
 * directions share the same limits and form checks.
 */
#include "core/settings/profile_extra.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>
#include <vector>

#include "base/text/json_read.h"
#include "base/text/text.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

// Both limits go to text::first_scalars, which cuts a longer text instead of refusing it.
constexpr std::size_t kMaxAbout = 1500;
constexpr std::size_t kMaxStatus = 60;
// Set on each request by itself, so a change of several fields may take longer than this in all.
constexpr std::chrono::seconds kProfileTimeout{10};

// Takes '#' and exactly six hex digits of either case: "#ABCDEF" passes, "#abc" is too short,
// "abcdef1" has the length but not the '#'. The size test comes first, so text[0] is not read from
// an empty view.
bool is_hex_color(std::string_view text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// A missing key and a malformed URI end alike, as an empty string.
std::string media_uri_at(const json& profile, std::string_view key) {
  auto value = json_read::string_at(profile, key);
  return value && is_media_uri(*value) ? *value : std::string();
}

enum class Rule { about, status, media_uri, color, name_style };

// The value to store (empty removes the field), or nothing when it breaks its rule.
std::optional<std::string> checked(Rule rule, const std::string& value) {
  // Has to come before the switch: the form checks refuse an empty string, so a color or banner
  // could otherwise not be removed.
  if (value.empty()) {
    return value;
  }
  switch (rule) {
    case Rule::about:
      return std::string(text::first_scalars(value, kMaxAbout));
    case Rule::status:
      return std::string(text::first_scalars(value, kMaxStatus));
    case Rule::media_uri:
      return is_media_uri(value) ? std::optional(value) : std::nullopt;
    case Rule::color:
      return is_hex_color(value) ? std::optional(value) : std::nullopt;
    case Rule::name_style:
      return parse_name_gradient(value).empty() ? std::nullopt : std::optional(value);
  }
  return std::nullopt;
}

// Holds client and field by reference across the co_await, so both must outlive the task.
// write_profile_extra awaits it in place while its own list keeps the field names alive.
rt::Task<Result<void>> write_field(matrix::Client& client, const std::string& field, std::string value) {
  auto session = client.session();
  if (!session || session->access_token.empty()) {
    co_return fail("no token");
  }
  // A text of nothing but white space passes the rules as non-empty, and turns into a removal only
  // here.
  const std::string trimmed(text::trim_white_space(value));
  auto request = trimmed.empty() ? matrix::client_request("DELETE", {"profile", session->user_id, field})
                                 : matrix::client_request("PUT", {"profile", session->user_id, field},
                                                          json{{field, trimmed}});
  request.timeout = kProfileTimeout;
  auto answer = co_await client.send(std::move(request));
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  // With 404 taken as success, removing a field the server does not hold ends like a removal that
  // worked.
  if ((answer->status >= 200 && answer->status < 300) || answer->status == 404) {
    co_return Result<void>{};
  }
  co_return fail("profile field: HTTP " + std::to_string(answer->status));
}

}  // namespace

bool is_media_uri(std::string_view text) {
  return text.size() >= 6 && text.size() < 300 && text.starts_with("mxc://");
}

std::string read_hex_color(const json& value, std::string_view key) {
  auto text = json_read::string_at(value, key);
  return text && is_hex_color(*text) ? *text : std::string();
}

// Answers the whole text unchanged when it has the form word:color:color with a known word, else
// an empty string. The parts are views into text and serve only the check.
std::string parse_name_gradient(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto colon = text.find(':', start);
    parts.push_back(
        text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) {
      break;
    }
    // At most text.size(), which substr still accepts: a trailing colon gives one more, empty
    // part, so "grad:#fff000:#000fff:" has four and is refused.
    start = colon + 1;
  }
  if (parts.size() == 3 && (parts[0] == "grad" || parts[0] == "shine") && is_hex_color(parts[1]) &&
      is_hex_color(parts[2])) {
    return std::string(text);
  }
  return {};
}

ProfileExtra profile_extra_from(const json& profile) {
  return ProfileExtra{
      .about = std::string(text::first_scalars(json_read::text_at(profile, "org.zorv.about"), kMaxAbout)),
      .status = std::string(text::first_scalars(json_read::text_at(profile, "org.zorv.status"), kMaxStatus)),
      .banner = media_uri_at(profile, "org.zorv.banner"),
      .accent = read_hex_color(profile, "org.zorv.accent"),
      .name_color = read_hex_color(profile, "org.zorv.name_color"),
      .join_sound = media_uri_at(profile, "org.zorv.join_sound"),
      .name_style = parse_name_gradient(json_read::text_at(profile, "org.zorv.name_style")),
  };
}

rt::Task<Result<ProfileExtra>> read_profile_extra(matrix::Client& client, std::string user_id) {
  auto request = matrix::client_request("GET", {"profile", std::move(user_id)});
  request.timeout = kProfileTimeout;
  auto answer = co_await client.send(std::move(request));
  // Only a request without an answer is an error here. The parse below is told not to throw, so a
  // body that is no JSON becomes a discarded value.
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  // Whatever the status, the body is read as it is: an error body simply holds none of the fields.
  co_return profile_extra_from(json::parse(answer->body, nullptr, false));
}

rt::Task<Result<void>> write_profile_extra(matrix::Client& client, ProfileExtraChange change) {
  // The third element refers into change, which lives in the coroutine's frame and so stays valid
  // over every co_await below. The order of the rows is the order of the writes.
  const std::tuple<const char*, Rule, std::optional<std::string>&> fields[] = {
      {"org.zorv.name_style", Rule::name_style, change.name_style},
      {"org.zorv.about", Rule::about, change.about},
      {"org.zorv.banner", Rule::media_uri, change.banner},
      {"org.zorv.join_sound", Rule::media_uri, change.join_sound},
      {"org.zorv.accent", Rule::color, change.accent},
      {"org.zorv.name_color", Rule::color, change.name_color},
      {"org.zorv.status", Rule::status, change.status},
  };
  // Every value is checked before the first write: a refused change leaves the profile as it was.
  std::vector<std::pair<std::string, std::string>> writes;
  for (const auto& [field, rule, value] : fields) {
    if (!value) {
      continue;
    }
    auto stored = checked(rule, *value);
    if (!stored) {
      co_return fail("bad value");
    }
    writes.emplace_back(field, std::move(*stored));
  }
  // The writes are separate requests with no rollback: when the third one fails, the first two
  // stay stored.
  for (auto& [field, value] : writes) {
    if (auto written = co_await write_field(client, field, std::move(value)); !written) {
      co_return fail(std::move(written.error()));
    }
  }
  co_return Result<void>{};
}

}  // namespace brelk::settings
