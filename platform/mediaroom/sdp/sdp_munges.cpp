/*
 * Rewrites session descriptions as text, line by line, and works out the start bitrate that one of
 * the rewrites puts in. Each rewrite splits the text into lines, edits or adds some, and joins
 * them again with the separator it found. The codec rewrites first collect the payload types whose
 * rtpmap line names a wanted codec, then look for the fmtp lines of those types. Text without such
 * a codec comes back exactly as it was.
 */
#include "platform/mediaroom/sdp/sdp_munges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "base/log/log.h"

namespace brelk::mediaroom {

namespace {

constexpr std::string_view kLogTarget = "brelk_mediaroom::sdp";

// A description cut into lines, with the separator kept so that join can restore the same line
// endings.
struct Lines {
  std::vector<std::string> lines;
  std::string separator;
};

Lines split(std::string_view sdp) {
  Lines out;
  // One CRLF anywhere makes CRLF the separator for the whole text; a lone LF then stays inside its
  // line.
  out.separator = sdp.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::size_t start = 0;
  for (;;) {
    const auto end = sdp.find(out.separator, start);
    if (end == std::string_view::npos) {
      // The rest after the last separator is kept even when empty: "a\n" gives "a" and "", which
      // join turns back into "a\n".
      out.lines.emplace_back(sdp.substr(start));
      break;
    }
    out.lines.emplace_back(sdp.substr(start, end - start));
    start = end + out.separator.size();
  }
  return out;
}

std::string join(const Lines& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    if (i > 0) {
      text += lines.separator;
    }
    text += lines.lines[i];
  }
  // The result ends with a separator even if the input had none; the check avoids doubling one
  // that is there.
  if (!text.ends_with(lines.separator)) {
    text += lines.separator;
  }
  return text;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && is_space(line.front())) {
    line.remove_prefix(1);
  }
  while (!line.empty() && is_space(line.back())) {
    line.remove_suffix(1);
  }
  return line;
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_space(text[at])) {
      ++at;
    }
    const auto start = at;
    while (at < text.size() && !is_space(text[at])) {
      ++at;
    }
    if (at > start) {
      out.push_back(text.substr(start, at - start));
    }
  }
  return out;
}

// (payload type, encoding) of an "a=rtpmap:" line.
std::optional<std::pair<std::string, std::string>> rtpmap(std::string_view line) {
  const auto t = trimmed(line);
  if (!t.starts_with("a=rtpmap:")) {
    return std::nullopt;
  }
  auto parts = tokens(t.substr(9));
  // An rtpmap line without an encoding is treated as no mapping at all.
  if (parts.size() < 2) {
    return std::nullopt;
  }
  return std::pair{std::string(parts[0]), std::string(parts[1])};
}

// Lists, in line order, the payload types whose encoding passes the test, for example "111" for
// "a=rtpmap:111 opus/48000/2".
template <class Test>
std::vector<std::string> payload_types(const Lines& lines, Test test) {
  std::vector<std::string> out;
  for (const auto& line : lines.lines) {
    if (auto map = rtpmap(line); map && test(map->second)) {
      out.push_back(map->first);
    }
  }
  return out;
}

// The payload type of the collected list whose fmtp line this is, if any.
const std::string* fmtp_of(const std::string& line, const std::vector<std::string>& types) {
  for (const auto& type : types) {
    // The space after the type keeps payload type 9 from matching "a=fmtp:96 ...".
    if (line.starts_with("a=fmtp:" + type + " ")) {
      return &type;
    }
  }
  return nullptr;
}

}  // namespace

std::string munge_recvonly(std::string_view sdp) {
  Lines lines = split(sdp);
  // False until the first m= line, so a session-level a=inactive is left alone. Each m= line sets
  // it anew for its own section.
  bool rtp = false;
  for (auto& line : lines.lines) {
    const auto t = trimmed(line);
    if (t.starts_with("m=")) {
      rtp = line.find("RTP/") != std::string::npos;
    } else if (rtp && t == "a=inactive") {
      line = "a=recvonly";
    }
  }
  return join(lines);
}

std::string munge_stereo(std::string_view sdp) {
  Lines lines = split(sdp);
  // A prefix test, so that "opus/48000/2" with its channel count matches too.
  const auto opus = payload_types(lines, [](const std::string& e) { return e.starts_with("opus/48000"); });
  if (opus.empty()) {
    return std::string(sdp);
  }
  for (auto& line : lines.lines) {
    if (fmtp_of(line, opus) && line.find("stereo=") == std::string::npos) {
      line += ";stereo=1";
    }
  }
  return join(lines);
}

bool is_start_bitrate_codec(std::string_view encoding) {
  static constexpr std::array<std::string_view, 5> kVideo = {"VP8/90000", "VP9/90000", "AV1/90000",
                                                             "H264/90000", "H265/90000"};
  return std::any_of(kVideo.begin(), kVideo.end(), [&](auto name) { return encoding.starts_with(name); });
}

// Works in two passes: the first sets the bitrate on existing fmtp lines, the second adds a line
// for each video type that has none. A type that got its value in the first pass is found in
// with_fmtp and skipped in the second.
std::string munge_start_bitrate(std::string_view sdp, std::uint32_t kbps) {
  Lines lines = split(sdp);
  const auto video = payload_types(lines, [](const std::string& e) { return is_start_bitrate_codec(e); });
  if (video.empty()) {
    return std::string(sdp);
  }
  const std::string key = "x-google-start-bitrate=";
  const std::string value = key + std::to_string(kbps);
  for (auto& line : lines.lines) {
    if (!fmtp_of(line, video)) {
      continue;
    }
    if (const auto at = line.find(key); at != std::string::npos) {
      const auto end = line.find(';', at);
      // Replaces only this parameter, up to the next semicolon or the line's end: with 1000 kbps,
      // "x-google-start-bitrate=500;max-fr=30" becomes "x-google-start-bitrate=1000;max-fr=30".
      line.replace(at, end == std::string::npos ? std::string::npos : end - at, value);
    } else {
      line += ";" + value;
    }
  }
  std::set<std::string> with_fmtp;
  for (const auto& line : lines.lines) {
    const auto t = trimmed(line);
    if (t.starts_with("a=fmtp:")) {
      if (auto parts = tokens(t.substr(7)); !parts.empty()) {
        with_fmtp.emplace(parts[0]);
      }
    }
  }
  // Built as a new list, because inserting into the one being walked would invalidate the loop's
  // iterators. The added line comes right after its rtpmap line.
  Lines out{.lines = {}, .separator = lines.separator};
  for (const auto& line : lines.lines) {
    out.lines.push_back(line);
    if (auto map = rtpmap(line);
        map && is_start_bitrate_codec(map->second) && !with_fmtp.contains(map->first)) {
      out.lines.push_back("a=fmtp:" + map->first + " " + value);
      LOG_DEBUG("Creating fmtp line for {} (pt={}): {}", map->second, map->first, out.lines.back());
    }
  }
  return join(out);
}

std::optional<std::uint32_t> start_bitrate_kbps(std::optional<std::uint64_t> target_bps, bool screen_share,
                                                std::optional<std::chrono::nanoseconds> connection_setup) {
  if (!target_bps) {
    return std::nullopt;
  }
  // Whole kbit/s, limited before the cast so that a huge target cannot wrap to a small one. The
  // division rounds down: 299'999 bit/s gives 299 and no start bitrate.
  const auto target = static_cast<std::uint32_t>(std::min<std::uint64_t>(*target_bps / 1000, UINT32_MAX));
  if (target < 300) {
    return std::nullopt;
  }
  double cap = 1000;
  if (connection_setup) {
    const double seconds = std::chrono::duration<double>(*connection_setup).count();
    // Goes from 0 at 1.5 s to 1 at 3.5 s. A set-up of 2.5 s gives 0.5, and so a cap of 1000 - 350
    // = 650.
    const double ramp = std::clamp((seconds - 1.5) * 0.5, 0.0, 1.0);
    cap = std::round(1000.0 - 700.0 * ramp);
  }
  const auto candidate =
      std::min<std::uint32_t>(static_cast<std::uint32_t>(std::round(0.9 * target)), target);
  // A 2'500'000 bit/s target gives a candidate of 2250: a screen share keeps it, a camera with a
  // 2.5 s set-up gets 650. With no set-up time the cap stays at 1000.
  return screen_share ? candidate : std::min<std::uint32_t>(candidate, static_cast<std::uint32_t>(cap));
}

}  // namespace brelk::mediaroom
