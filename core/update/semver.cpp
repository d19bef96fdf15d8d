/*
 * Parses version text into numbers and identifier lists, writes it back and puts versions in
 * order. parse_version cuts off the build metadata, then the pre-release part, and hands the
 * pieces to parse_number and parse_identifiers; the first problem ends the parse with its message.
 * Because one version has one accepted spelling, to_string gives back the text that was parsed.
 * compare goes from the numbers to the pre-release list to the build list and returns at the first
 * difference.
 */
#include "core/update/semver.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace brelk::update {
namespace {

// The empty test is needed because all_of is true for an empty range.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) {
    return fail(fmt::format("empty {} version number", what));
  }
  if (!is_digits(part)) {
    return fail(fmt::format("invalid character in {} version number: \"{}\"", what, part));
  }
  // "0" alone is a valid number; "01" is not.
  if (part.size() > 1 && part.front() == '0') {
    return fail(fmt::format("invalid leading zero in {} version number", what));
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The part holds digits only by now, so a failure here means overflow: 18446744073709551615 is
  // accepted, one more is not.
  if (ec != std::errc{} || end != part.data() + part.size()) {
    return fail(fmt::format("value of {} version number exceeds u64::MAX", what));
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view part, bool pre) {
  std::string_view what = pre ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = part.find('.', start);
    std::string_view id = part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
    // Catches an empty part, a doubled dot and a trailing dot. For "a." the second round starts at
    // the end of the text, where substr is still allowed and yields nothing.
    if (id.empty()) {
      return fail(fmt::format("empty identifier segment in {}", what));
    }
    if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
      return fail(fmt::format("unexpected character in {} identifier: \"{}\"", what, id));
    }
    // Concerns purely numeric pre-release identifiers: "01" is refused, while "0a1" passes, and so
    // does "001" in build metadata.
    if (pre && id.size() > 1 && id.front() == '0' && is_digits(id)) {
      return fail(fmt::format("invalid leading zero in pre-release identifier \"{}\"", id));
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) {
      return out;
    }
    start = dot + 1;
  }
}

// Identifier lists as SemVer orders pre-release parts: numeric identifiers numerically and below
// alphanumeric ones, alphanumeric ones as text, and a shorter list first when all shared ones are equal.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    bool a_num = is_digits(a[i]);
    bool b_num = is_digits(b[i]);
    if (a_num && b_num) {
      // Without leading zeros a longer number is larger; equal lengths compare as text. Build metadata
      // may carry leading zeros, so strip them first.
      std::string_view x = a[i], y = b[i];
      // Comparing lengths instead of converted numbers means identifiers of any length work: "2"
      // is below "11" because it is shorter. For "0" the search finds nothing, min() strips the
      // whole text, and the empty rest sorts below other numbers.
      x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
      if (auto c = x.size() <=> y.size(); c != 0)
        return c;
      if (auto c = x.compare(y) <=> 0; c != 0)
        return c;
      // Equal values with different zeros must not compare equal: "007" and "7" both strip to "7",
      // and the longer original counts as greater.
      if (auto c = a[i].size() <=> b[i].size(); c != 0)
        return c;
    } else if (a_num != b_num) {
      return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
      return c;
    }
  }
  return a.size() <=> b.size();
}

}  // namespace

std::string Version::to_string() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  // The lead character goes before the first identifier only, and an empty list writes nothing, so
  // no stray '-' or '+' appears.
  auto join = [&](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  join('-', pre);
  join('+', build);
  return out;
}

Result<Version> parse_version(std::string_view text) {
  if (text.empty()) {
    return fail("empty string, expected a semver version");
  }
  std::string_view core = text;
  std::string_view build, pre;
  // The flags tell "1.2.3-" from "1.2.3". Both leave `pre` empty, but the first must reach
  // parse_identifiers to be refused.
  bool has_build = false, has_pre = false;
  // The '+' has to be cut first because build metadata may contain '-': "1.0.0+a-b" has no
  // pre-release part. Cutting at the dash first would leave "1.0.0+a" as the core.
  if (auto plus = core.find('+'); plus != core.npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != core.npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  Version v;
  std::string_view names[3] = {"major", "minor", "patch"};
  std::uint64_t* fields[3] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.', start);
    bool last = i == 2;
    if (!last && dot == core.npos) {
      // Names the part that is absent, not the one just read: for "1.2" the second round finds no
      // dot and reports patch.
      return fail(fmt::format("unexpected end of input while parsing {} version number", names[i + 1]));
    }
    if (last && dot != core.npos) {
      return fail("unexpected character '.' after patch version number");
    }
    auto number = parse_number(core.substr(start, last ? core.npos : dot - start), names[i]);
    if (!number) {
      return fail(number.error());
    }
    *fields[i] = *number;
    // In the last round `dot` is npos and the sum wraps to 0, but the loop ends before `start` is
    // used again.
    start = dot + 1;
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre, true);
    if (!ids)
      return fail(ids.error());
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build, false);
    if (!ids)
      return fail(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0)
    return c;
  if (auto c = a.minor <=> b.minor; c != 0)
    return c;
  if (auto c = a.patch <=> b.patch; c != 0)
    return c;
  if (a.pre.empty() != b.pre.empty()) {
    // A release is above its own pre-releases.
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_identifiers(a.pre, b.pre); c != 0)
    return c;
  // A missing build list needs no special case, unlike the pre-release part: it is the shorter
  // list, so 1.0.0 sorts below 1.0.0+build.
  return compare_identifiers(a.build, b.build);
}

}  // namespace brelk::update
