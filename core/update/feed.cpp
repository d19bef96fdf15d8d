/*
 * Reads the update feed's JSON into a release and decides whether that release is an update for
 * this system. Parsing checks the whole document first, so the decision step works on a valid
 * version and on complete platform entries. The decision compares versions before it looks at
 * platforms, then takes the first key that has an entry. Bad documents and missing platforms come
 * back as failure values, not exceptions.
 */
#include "core/update/feed.h"

#include <fmt/format.h>

#include <charconv>
#include <vector>

namespace brelk::update {
namespace {

// Reads exactly `len` decimal digits at `pos`. The digit loop also refuses a sign, which
// from_chars would accept as a minus. On false `out` stays unset, so callers must not read it.
// With the two or four digits asked for here the value cannot overflow an int.
bool read_int(std::string_view s, std::size_t pos, std::size_t len, int& out) {
  if (pos + len > s.size())
    return false;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
  }
  std::from_chars(s.data() + pos, s.data() + pos + len, out);
  return true;
}

bool is_leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must already be 1 to 12, as it indexes the table. February 2024 gives 29, February 2026
// gives 28.
int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

}  // namespace

std::optional<std::string> format_pub_date(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  int year, month, day, hour, minute, second;
  // The length check must come before the direct indexing: 19 characters of date and time plus at
  // least one for the offset make 20. The variables start uninitialized and are read only once
  // each read_int has succeeded.
  if (!read_int(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !read_int(s, 5, 2, month) || s[7] != '-' ||
      !read_int(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !read_int(s, 11, 2, hour) || s[13] != ':' || !read_int(s, 14, 2, minute) || s[16] != ':' ||
      !read_int(s, 17, 2, second)) {
    return std::nullopt;
  }
  // The month range is tested before days_in_month uses it. Second 60 passes, since RFC 3339
  // allows leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  std::string frac;
  if (s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      frac += s[pos++];
    }
    if (frac.empty() || frac.size() > 9)
      return std::nullopt;
  }
  // Padding turns an absent fraction into zeros, and trimming then keeps at least one digit: none
  // becomes "0", "250" becomes "25". The nine-digit limit above means resize never cuts digits
  // off.
  frac.resize(9, '0');
  while (frac.size() > 1 && frac.back() == '0') {
    frac.pop_back();
  }
  std::string offset;
  // Both offset forms must end the text exactly, so "Z" followed by anything is refused. This also
  // covers a text that ends right after its fraction.
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
    offset = "+00:00:00";
  } else if (pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') && s[pos + 3] == ':') {
    int oh, om;
    if (!read_int(s, pos + 1, 2, oh) || !read_int(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = fmt::format("{}{:02}:{:02}:00", s[pos], oh, om);
  } else {
    return std::nullopt;
  }
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}", year, month, day, hour, minute, second, frac,
                     offset);
}

Outcome<Release> parse_release(std::string_view body) {
  // The last argument turns parse exceptions off; bad input, an empty body included, yields a
  // discarded value instead.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) {
    return failure(FailureKind::other, "the update feed is not valid JSON");
  }
  if (!doc.is_object()) {
    return failure(FailureKind::other, "the update feed is not a JSON object");
  }
  Release release;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) {
    return failure(FailureKind::other, "the update feed has no version text");
  }
  release.version_text = version->get<std::string>();
  auto parsed = parse_version(release.version_text);
  if (!parsed) {
    return failure(FailureKind::other, fmt::format("the update feed's version \"{}\" is invalid: {}",
                                                   release.version_text, parsed.error().message()));
  }
  release.version = std::move(*parsed);
  // A null counts as absent for notes and pub_date, but a value of a wrong type fails the whole
  // feed.
  if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
    if (!notes->is_string()) {
      return failure(FailureKind::other, "the update feed's notes are not text");
    }
    release.notes = notes->get<std::string>();
  }
  if (auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
    std::optional<std::string> shown;
    if (date->is_string()) {
      shown = format_pub_date(date->get_ref<const std::string&>());
    }
    if (!shown) {
      return failure(FailureKind::other, "the update feed's pub_date is not an RFC 3339 time");
    }
    release.date = std::move(shown);
  }
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    return failure(FailureKind::other, "the update feed has no platforms object");
  }
  // Entries for other systems are checked too, so one incomplete entry fails the feed for
  // everyone. The contains tests come first, so that a missing key is not looked up.
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() ||
        !entry.contains("signature") || !entry["signature"].is_string()) {
      return failure(FailureKind::other,
                     fmt::format("the update feed's platform \"{}\" needs a url and a signature", key));
    }
    release.platforms[key] =
        PlatformEntry{entry["url"].get<std::string>(), entry["signature"].get<std::string>()};
  }
  // The document is moved last because the iterators used above point into it.
  release.raw = std::move(doc);
  return release;
}

Outcome<std::optional<Update>> offered_update(const Release& release, const Version& current,
                                              std::span<const std::string> platform_keys) {
  if (release.version <= current) {
    return std::optional<Update>{};
  }
  for (const auto& key : platform_keys) {
    auto entry = release.platforms.find(key);
    if (entry == release.platforms.end()) {
      continue;
    }
    return std::optional<Update>(Update{release.version_text, release.notes, release.date, release.raw,
                                        entry->second.url, entry->second.signature});
  }
  std::string wanted;
  // Joins the keys for the message, for example "linux-x86_64, linux".
  for (const auto& key : platform_keys) {
    wanted += wanted.empty() ? key : ", " + key;
  }
  return failure(FailureKind::no_platform,
                 fmt::format("the update feed has no entry for this system ({})", wanted));
}

// The lists are static because the returned span only points at them and must outlive the call.
std::span<const std::string> this_platform_keys() {
#if defined(__x86_64__)
  static const std::vector<std::string> keys{"linux-x86_64", "linux"};
#elif defined(__aarch64__)
  static const std::vector<std::string> keys{"linux-aarch64", "linux"};
#else
  static const std::vector<std::string> keys{"linux"};
#endif
  return keys;
}

}  // namespace brelk::update
