#include "testing/mediaserver/simulcast_sdp.h"

#include <vector>

#include "platform/mediaroom/peer/rtp_packet.h"
#include "testing/mediaserver/sdp_lines.h"

namespace brelk::mediaserver {
namespace {

// The header extensions a receiver of layers needs: the section, the layer, the layer a repair packet
// repairs, and the sequence numbers the receiver's congestion feedback names (without which the sender
// never finds the bandwidth for its upper layers).
constexpr std::string_view kLayerExtensions[] = {
    "urn:ietf:params:rtp-hdrext:sdes:mid", kRtpStreamIdUri,
    "urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id",
    "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01"};

// What an offer's media section sends in layers.
struct Layers {
  int stream_id_extension = 0;
  std::vector<std::string> rids;
  std::string simulcast;                // the list after "a=simulcast:send "
  std::vector<std::string> extensions;  // its extmap lines among kLayerExtensions
};

bool is_layer_extension(std::string_view line) {
  const auto extmap = extmap_of(line);
  if (!extmap)
    return false;
  for (auto wanted : kLayerExtensions) {
    if (extmap->uri == wanted)
      return true;
  }
  return false;
}

std::map<std::string, Layers> layers_by_mid(std::string_view offer) {
  std::map<std::string, Layers> out;
  std::string mid;
  Layers current;
  auto flush = [&] {
    if (!mid.empty() && !current.simulcast.empty())
      out[mid] = std::move(current);
    mid.clear();
    current = {};
  };
  for (auto line : sdp_lines(offer)) {
    if (line.starts_with("m=")) {
      flush();
    } else if (line.starts_with("a=mid:")) {
      mid = std::string(line.substr(6));
    } else if (line.starts_with("a=rid:")) {
      const auto rest = line.substr(6);
      const auto space = rest.find(' ');
      if (space != std::string_view::npos && rest.substr(space + 1).starts_with("send"))
        current.rids.emplace_back(rest.substr(0, space));
    } else if (line.starts_with("a=simulcast:send ")) {
      current.simulcast = std::string(line.substr(17));
    } else if (is_layer_extension(line)) {
      current.extensions.emplace_back(line);
      if (const auto extmap = extmap_of(line); extmap->uri == kRtpStreamIdUri)
        current.stream_id_extension = extmap->id;
    }
  }
  flush();
  return out;
}

}  // namespace

std::string answer_with_simulcast(std::string_view offer, std::string_view answer) {
  const auto layered = layers_by_mid(offer);
  const auto lines = sdp_lines(answer);
  std::string out;
  // Each media section is copied, and the layers' lines added at its end.
  std::vector<std::string_view> section;
  auto flush = [&] {
    std::string mid;
    bool answered_in_layers = false;
    for (auto line : section) {
      if (line.starts_with("a=mid:"))
        mid = std::string(line.substr(6));
      if (line.starts_with("a=simulcast:"))
        answered_in_layers = true;
      out.append(line).append("\r\n");
    }
    const auto it = layered.find(mid);
    if (!mid.empty() && it != layered.end() && !answered_in_layers) {
      for (const auto& extension : it->second.extensions) {
        bool present = false;
        for (auto line : section)
          present = present || line == extension;
        if (!present)
          out.append(extension).append("\r\n");
      }
      for (const auto& rid : it->second.rids)
        out.append("a=rid:").append(rid).append(" recv\r\n");
      out.append("a=simulcast:recv ").append(it->second.simulcast).append("\r\n");
    }
    section.clear();
  };
  for (auto line : lines) {
    if (line.starts_with("m="))
      flush();
    section.push_back(line);
  }
  flush();
  return out;
}

std::map<std::string, int> layer_id_extensions(std::string_view offer) {
  std::map<std::string, int> out;
  for (const auto& [mid, layers] : layers_by_mid(offer)) {
    if (layers.stream_id_extension > 0)
      out[mid] = layers.stream_id_extension;
  }
  return out;
}

std::optional<std::string> rtp_stream_id(std::span<const std::uint8_t> packet, int id) {
  const auto element = mediaroom::rtp_header_extension(packet, id);
  if (!element)
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(element->data()), element->size());
}

std::optional<int> quality_of_rid(std::string_view rid) {
  if (rid == "q")
    return 0;
  if (rid == "h")
    return 1;
  if (rid == "f")
    return 2;
  return std::nullopt;
}

}  // namespace brelk::mediaserver
