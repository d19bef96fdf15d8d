#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brelk::mediaserver {

// The RTP header extension that names a simulcast layer (its rid) on every packet until it is known.
inline constexpr std::string_view kRtpStreamIdUri = "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id";

// `answer` (made by the engine, which leaves simulcast out) taking every layer `offer` sends: each media
// section the offer sends in layers ("a=rid:X send", "a=simulcast:send X;Y") gets their receiving side
// and the header extensions that tell the layers' packets apart, which every other section naming one of
// its payload types gets too. Pure text; an answer to an offer without layers stays as it is, and so does
// one that answers them already.
std::string answer_with_simulcast(std::string_view offer, std::string_view answer);

// The media sections `offer` sends in layers (by mid), with the id of the header extension that names
// their layers.
std::map<std::string, int> layer_id_extensions(std::string_view offer);

// The layer (rid) an RTP packet names in its header extension `id`; nullopt when it names none, as
// packets do once the receiver has acknowledged their stream.
std::optional<std::string> rtp_stream_id(std::span<const std::uint8_t> packet, int id);

// The protocol's names of the layers: "q" low, "h" medium, "f" high; nullopt for others.
std::optional<int> quality_of_rid(std::string_view rid);

}  // namespace brelk::mediaserver
