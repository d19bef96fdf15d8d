/*
 * Runs the simulcast SDP functions on literal offers and answers and compares the resulting text
 * whole, so a lost line, an extra line or a changed order fails. The shared offer and engine
 * answer belong together: sections are paired by mid, so a mid changed in one must change in the
 * other. The answer function is also fed its own output, to show that a second pass adds nothing.
 * The last tests leave SDP: they build RTP packets byte by byte, read the rid back from the header
 * extension and turn layer names into numbers.
 */
#include "testing/mediaserver/simulcast_sdp.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelk::mediaserver {
namespace {

// As current clients offer a camera in two layers, a microphone and data.
constexpr std::string_view kLayeredOffer =
    "v=0\r\n"
    "a=group:BUNDLE 0 1 2\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=mid:0\r\n"
    "a=extmap:4 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
    "a=extmap:5 http://www.webrtc.org/experiments/rtp-hdrext/playout-delay\r\n"
    "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id\r\n"
    "a=extmap:11 urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id\r\n"
    "a=sendonly\r\n"
    "a=rid:h send\r\n"
    "a=rid:q send\r\n"
    "a=simulcast:send h;q\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "a=mid:1\r\n"
    "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=sendonly\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
    "a=mid:2\r\n";

// What the engine answers to it: one stream each, no header extensions.
constexpr std::string_view kEngineAnswer =
    "v=0\r\n"
    "a=group:BUNDLE 0 1 2\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=mid:0\r\n"
    "a=recvonly\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "a=mid:1\r\n"
    "a=recvonly\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
    "a=mid:2\r\n";

// Only section 0 changes. The audio section offers the mid extension too, but it has no simulcast
// line and its payload type 111 is not the layered section's 96, so it is copied untouched.
TEST(SimulcastAnswer, ALayeredSectionIsAnsweredWithItsLayers) {
  // The added lines follow the section's own, in the offer's order: extensions, rids, then the
  // simulcast list with "send" turned into "recv". Extension 5 (playout delay) is missing because
  // it is not among kLayerExtensions.
  EXPECT_EQ(answer_with_simulcast(kLayeredOffer, kEngineAnswer),
            "v=0\r\n"
            "a=group:BUNDLE 0 1 2\r\n"
            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
            "a=mid:0\r\n"
            "a=recvonly\r\n"
            "a=extmap:4 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
            "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
            "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id\r\n"
            "a=extmap:11 urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id\r\n"
            "a=rid:h recv\r\n"
            "a=rid:q recv\r\n"
            "a=simulcast:recv h;q\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
            "a=mid:1\r\n"
            "a=recvonly\r\n"
            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
            "a=mid:2\r\n");
}

// As the SDK's current release offers: sections to receive on before its camera, naming the camera's
// payload type. The engine reads the type by the first of them.
TEST(SimulcastAnswer, SectionsSharingTheLayersPayloadTypeGetTheirExtensions) {
  // Mid 13 is the layered section. Mid 10 comes before it and lists 96 as well, while mid 7 has
  // only 111 and so must gain nothing.
  const std::string offer =
      "v=0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:7\r\n"
      "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=recvonly\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\n"
      "a=mid:10\r\n"
      "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
      "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=recvonly\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
      "a=mid:13\r\n"
      "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
      "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id\r\n"
      "a=sendonly\r\n"
      "a=rid:f send\r\n"
      "a=rid:q send\r\n"
      "a=simulcast:send f;q\r\n";
  // Payload types are compared as the answer lists them, not the offer: mid 10 matches through the
  // 96 kept here, and 97 is gone.
  const std::string engine_answer =
      "v=0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:7\r\na=inactive\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:10\r\na=inactive\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:13\r\na=recvonly\r\n";
  // All three lines come from mid 13's part of the offer. Mid 10 gets extension 10 as well,
  // although its own offered section does not map it.
  const std::string extensions =
      "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
      "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id\r\n";
  const std::string answered = answer_with_simulcast(offer, engine_answer);
  EXPECT_EQ(answered,
            "v=0\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:7\r\na=inactive\r\n"
            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:10\r\na=inactive\r\n" +
                extensions + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:13\r\na=recvonly\r\n" + extensions +
                "a=rid:f recv\r\n"
                "a=rid:q recv\r\n"
                "a=simulcast:recv f;q\r\n");
  // A second pass is stopped in two ways: mid 13 is skipped because it now has an "a=simulcast:"
  // line, and mid 10 finds each extension line already present.
  EXPECT_EQ(answer_with_simulcast(offer, answered), answered);
}

TEST(SimulcastAnswer, AnswersWithoutLayersToAnswerStayAsTheyAre) {
  // An offer in one stream per section, as our own client sends; and an answer that has its layers.
  const std::string one_stream = "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=sendonly\r\n";
  // Without an "a=simulcast:send" line the offer yields no layers, so the answer's lines are
  // copied with their line ends and nothing is added.
  EXPECT_EQ(answer_with_simulcast(one_stream, kEngineAnswer), kEngineAnswer);
  const std::string answered = answer_with_simulcast(kLayeredOffer, kEngineAnswer);
  EXPECT_EQ(answer_with_simulcast(kLayeredOffer, answered), answered);
}

TEST(SimulcastAnswer, TheLayeredSectionsNameTheirLayersExtension) {
  // The 10 is the id in section 0's rtp-stream-id extmap line. Sections 1 and 2 are left out, as
  // they send no simulcast.
  EXPECT_EQ(layer_id_extensions(kLayeredOffer), (std::map<std::string, int>{{"0", 10}}));
  EXPECT_TRUE(layer_id_extensions(kEngineAnswer).empty());
}

// An RTP header (version 2, with an extension block) and the extension block `extension`.
std::vector<std::uint8_t> packet_with(std::vector<std::uint8_t> extension) {
  // 0x90 is version 2 with the extension bit set and no CSRC entries, so the extension block
  // starts right after these 12 bytes. Then come payload type 96, sequence number 1, timestamp 2
  // and the SSRC.
  std::vector<std::uint8_t> p{0x90, 96, 0, 1, 0, 0, 0, 2, 0x12, 0x34, 0x56, 0x78};
  p.insert(p.end(), extension.begin(), extension.end());
  p.push_back(0xAA);  // payload
  return p;
}

TEST(RtpStreamId, TheLayerIsReadFromEitherHeaderForm) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> packet;
    std::optional<std::string> rid;
  };
  // A block starts with a two-byte form marker and a two-byte length in 32-bit words, so "0, 2"
  // announces 8 bytes. In the one-byte form 0xA0 is id 10 with length field 0, which means one
  // byte of data. The 9 words of the overlong block would be 36 bytes, far more than the packet
  // holds.
  const std::vector<Case> cases{
      // One-byte form: id 9 "0" (mid), id 10 "h", padding.
      {"one-byte", packet_with({0xBE, 0xDE, 0, 2, 0x90, '0', 0xA0, 'h', 0, 0, 0, 0}), "h"},
      // Two-byte form: id 10, length 1, "f".
      {"two-byte", packet_with({0x10, 0x00, 0, 1, 10, 1, 'f', 0}), "f"},
      {"other ids only", packet_with({0xBE, 0xDE, 0, 1, 0x90, '0', 0, 0}), std::nullopt},
      {"block longer than the packet", packet_with({0xBE, 0xDE, 0, 9, 0xA0, 'h'}), std::nullopt},
      {"no extension", {0x80, 96, 0, 1, 0, 0, 0, 2, 0x12, 0x34, 0x56, 0x78, 0xAA}, std::nullopt},
      {"too short", {0x90, 96, 0}, std::nullopt},
  };
  // Each packet is read for id 10, so an element with id 9 must not be taken for the layer.
  for (const auto& c : cases)
    EXPECT_EQ(rtp_stream_id(c.packet, 10), c.rid) << c.name;
}

TEST(RtpStreamId, TheProtocolsLayerNames) {
  EXPECT_EQ(quality_of_rid("q"), 0);
  EXPECT_EQ(quality_of_rid("h"), 1);
  EXPECT_EQ(quality_of_rid("f"), 2);
  EXPECT_EQ(quality_of_rid("x"), std::nullopt);
}

}  // namespace
}  // namespace brelk::mediaserver
