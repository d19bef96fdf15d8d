#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Offers and answers read as the double needs them: their lines and media sections, and the header
// extensions they map.
namespace brelk::mediaserver {

// The lines of an SDP text, without their line ends.
inline std::vector<std::string_view> sdp_lines(std::string_view sdp) {
  std::vector<std::string_view> lines;
  while (!sdp.empty()) {
    const auto end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    sdp.remove_prefix(end + 1);
  }
  return lines;
}

// The lines of an SDP text grouped by media section, the session's lines first.
inline std::vector<std::vector<std::string_view>> sdp_sections(std::string_view sdp) {
  std::vector<std::vector<std::string_view>> sections(1);
  for (auto line : sdp_lines(sdp)) {
    if (line.starts_with("m="))
      sections.emplace_back();
    sections.back().push_back(line);
  }
  return sections;
}

// The mid a media section names; empty when it names none.
inline std::string mid_of(const std::vector<std::string_view>& section) {
  for (auto line : section) {
    if (line.starts_with("a=mid:"))
      return std::string(line.substr(6));
  }
  return {};
}

struct Extmap {
  int id = 0;
  std::string_view uri;
};

// "a=extmap:<id>[/<direction>] <uri> [<attributes>]"; nothing for any other line.
inline std::optional<Extmap> extmap_of(std::string_view line) {
  if (!line.starts_with("a=extmap:"))
    return std::nullopt;
  const auto space = line.find(' ');
  if (space == std::string_view::npos)
    return std::nullopt;
  return Extmap{std::atoi(std::string(line.substr(9, space - 9)).c_str()),
                line.substr(space + 1, line.find(' ', space + 1) - space - 1)};
}

}  // namespace brelk::mediaserver
