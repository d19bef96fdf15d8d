/*
 * Runs both conversions of attachment options through tables of input and expected JSON. Failing
 * rows print their input, so a broken case can be told from its neighbours.
 */
#include "core/chat/file_extras.h"

#include <gtest/gtest.h>

namespace brelk::chat {
namespace {

TEST(FileMessageExtras, Cases) {
  // One byte above the longest accepted album id, so the row using it must fall through to the
  // voice note.
  const std::string long_album(33, 'a');
  std::vector<int> many(300, 7);
  // The rows cover the limits of each field: 1024 stays and 1025 is capped, fractions, strings,
  // null and negatives become 0 in a waveform, and bad sizes of a video note vanish.
  const std::vector<std::pair<json, json>> cases = {
      {json{{"album", "k3j"}}, json{{"album", "k3j"}}},
      {json{{"album", ""}}, nullptr},
      {json{{"album", long_album}, {"voice", {{"duration", 10}, {"waveform", {1, 2}}}}},
       json{{"voice", true}, {"duration", 10}, {"waveform", {1, 2}}}},
      {json{{"voice", {{"duration", 1500.5}}}},
       json{{"voice", true}, {"duration", 0}, {"waveform", json::array()}}},
      {json{{"voice", {{"waveform", {5000, "x", -1, 3}}}}},
       json{{"voice", true}, {"duration", 0}, {"waveform", {1024, 0, 0, 3}}}},
      {json{{"voice", {{"waveform", {5, 1024, 1025, 99999, 2.5, nullptr, 18446744073709551615ULL}}}}},
       json{{"voice", true}, {"duration", 0}, {"waveform", {5, 1024, 1024, 1024, 0, 0, 1024}}}},
      {json{{"note", {{"duration", 2000}, {"w", 320}}}},
       json{{"note", true}, {"duration", 2000}, {"w", 320}}},
      {json{{"note", {{"duration", 1}, {"w", -3}, {"h", 2.5}}}}, json{{"note", true}, {"duration", 1}}},
      {json::array({1}), nullptr},
      {json("album"), nullptr},
      {json{{"other", 1}}, nullptr},
  };
  for (const auto& [options, extras] : cases) {
    EXPECT_EQ(file_message_extras(options), extras) << options;
  }
  // Of 300 samples the first 200 are kept.
  auto voice = file_message_extras(json{{"voice", {{"waveform", many}}}});
  EXPECT_EQ(voice["waveform"].size(), 200u);
}

TEST(FileSendKind, Cases) {
  // Fields absent from the extras appear as null in the marker instead of being left out. The flag
  // must be the boolean true, so the string "true" selects nothing.
  const std::vector<std::pair<json, json>> cases = {
      {json{{"voice", true}}, json{{"voice", {{"duration", nullptr}, {"waveform", nullptr}}}}},
      {json{{"voice", true}, {"duration", 5}, {"waveform", {1}}},
       json{{"voice", {{"duration", 5}, {"waveform", {1}}}}}},
      {json{{"voice", "true"}}, nullptr},
      {json{{"note", true}, {"w", 3}}, json{{"note", {{"duration", nullptr}, {"w", 3}, {"h", nullptr}}}}},
      {json{{"album", "x"}}, json{{"album", "x"}}},
      {json{{"album", 7}}, nullptr},
      {nullptr, nullptr},
  };
  for (const auto& [extras, kind] : cases) {
    EXPECT_EQ(file_send_kind(extras), kind) << extras;
  }
}

}  // namespace
}  // namespace brelk::chat
