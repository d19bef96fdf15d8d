#include "platform/mediaroom/peer/sdp_ssrc.h"

#include <charconv>
#include <vector>

namespace brelk::mediaroom {

std::map<std::uint32_t, std::string> mids_by_ssrc(std::string_view sdp) {
  std::map<std::uint32_t, std::string> out;
  std::string mid;
  std::vector<std::uint32_t> section_ssrcs;
  auto close_section = [&] {
    for (auto ssrc : section_ssrcs)
      out[ssrc] = mid;
    section_ssrcs.clear();
    mid.clear();
  };
  while (!sdp.empty()) {
    const auto end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    sdp = end == std::string_view::npos ? std::string_view() : sdp.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.starts_with("m=")) {
      close_section();
    } else if (line.starts_with("a=mid:")) {
      mid = std::string(line.substr(6));
    } else if (line.starts_with("a=ssrc:")) {
      std::uint32_t ssrc = 0;
      const auto digits = line.substr(7);
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ssrc);
      if (ec == std::errc() && ptr != digits.data())
        section_ssrcs.push_back(ssrc);
    }
  }
  close_section();
  return out;
}

}  // namespace brelk::mediaroom
