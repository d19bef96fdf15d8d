#include "testing/mediaserver/simulcast_sdp.h"

#include <algorithm>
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
  std::string simulcast;                   // the list after "a=simulcast:send "
  std::vector<std::string> extensions;     // its extmap lines among kLayerExtensions
  std::vector<std::string> payload_types;  // those its "m=" line lists
};

// The payload types an "m=" line lists: "m=<media> <port> <protocol> <type>...".
std::vector<std::string> payload_types_of(std::string_view m_line) {
  std::vector<std::string> types;
  for (int field = 0; !m_line.empty(); ++field) {
    const auto space = m_line.find(' ');
    if (field >= 3)
      types.emplace_back(m_line.substr(0, space));
    m_line = space == std::string_view::npos ? std::string_view() : m_line.substr(space + 1);
  }
  return types;
}

bool shares_a_payload_type(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (const auto& type : a) {
    if (std::find(b.begin(), b.end(), type) != b.end())
      return true;
  }
  return false;
}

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
      current.payload_types = payload_types_of(line);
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
    std::vector<std::string> payload_types;
    for (auto line : section) {
      if (line.starts_with("m="))
        payload_types = payload_types_of(line);
      if (line.starts_with("a=mid:"))
        mid = std::string(line.substr(6));
      if (line.starts_with("a=simulcast:"))
        answered_in_layers = true;
      out.append(line).append("\r\n");
    }
    auto add_extensions = [&](const Layers& layers) {
      for (const auto& extension : layers.extensions) {
        bool present = false;
        for (auto line : section)
          present = present || line == extension;
        if (!present)
          out.append(extension).append("\r\n");
      }
    };
    const auto it = layered.find(mid);
    if (it == layered.end()) {
      // The engine reads the packets of a payload type by the first section of the bundle that names
      // it: one before the layered section, answered without its extensions, would leave the layers'
      // packets unread (no congestion feedback, so no bandwidth for the upper layers).
      for (const auto& [layered_mid, layers] : layered) {
        if (shares_a_payload_type(payload_types, layers.payload_types))
          add_extensions(layers);
      }
    } else if (!mid.empty() && !answered_in_layers) {
      add_extensions(it->second);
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
