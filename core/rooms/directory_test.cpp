/*
 * Feeds public_room_list a page with complete, sparse and malformed rooms, and then a page without
 * rooms.
 */
#include "core/rooms/directory.h"

#include <gtest/gtest.h>

namespace brelk::rooms {
namespace {

using nlohmann::json;

TEST(PublicRoomList, EntriesKeepThePageOrderWithDefaultsAndTheJoinedMark) {
  // The third room has no id and is dropped, so four rooms give three entries. The count of -3
  // cannot be read as unsigned and becomes 0.
  const json page = {{"chunk",
                      {{{"room_id", "!a:x"},
                        {"name", "Club"},
                        {"topic", "Books"},
                        {"num_joined_members", 12},
                        {"avatar_url", "mxc://x/a"}},
                       {{"room_id", "!b:x"}, {"num_joined_members", -3}},
                       {{"name", "no id"}},
                       {{"room_id", "!c:x"}, {"name", 5}}}}};
  const auto entries = public_room_list(page, [](const std::string& room) { return room == "!a:x"; });
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[0], (records::DirectoryEntry{"!a:x", "Club", "Books", 12, "mxc://x/a", true}));
  EXPECT_EQ(entries[1], (records::DirectoryEntry{"!b:x", "", "", 0, std::nullopt, false}));
  // A name that is a number reads as empty text, and the room stays.
  EXPECT_EQ(entries[2].name, "");
  // Even with joined answering yes to everything, a page without a chunk gives no entries.
  EXPECT_TRUE(public_room_list(json::object(), [](const std::string&) { return true; }).empty());
}

}  // namespace
}  // namespace brelk::rooms
