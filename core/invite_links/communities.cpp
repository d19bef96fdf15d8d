/*
 * Finds public spaces through the homeserver's directory and joins one by its id. A typed query is
 * reduced to one shortened word before it is sent, and the reply is listed together with a test
 * for rooms the user is already in. Joining hands the space to a background task once the
 * homeserver has accepted the join.
 */
#include "core/invite_links/communities.h"

#include "base/error/codes.h"
#include "base/text/text.h"
#include "core/rooms/directory.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

constexpr int kDirectoryPage = 50;
constexpr std::size_t kLongestTerm = 60;

// Counts UTF-8 code points by skipping continuation bytes (binary 10xxxxxx), so a word of four
// Cyrillic letters counts 4 although it takes 8 bytes.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    count += (c & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

}  // namespace

std::optional<std::string> directory_search_term(std::string_view query) {
  std::string_view longest;
  std::size_t longest_count = 0;
  for (std::string_view word : text::split_white_space(query)) {
    const std::size_t count = scalar_count(word);
    if (count >= longest_count) {
      longest = word;
      longest_count = count;
    }
  }
  if (longest_count == 0) {
    return std::nullopt;
  }
  // Words of up to three characters stay whole; "club" (4) becomes "clu", "guild" (5) becomes
  // "gui", and a word of 70 is cut to 68 and then to the limit of 60.
  std::size_t keep = longest_count;
  if (longest_count == 4) {
    keep = 3;
  } else if (longest_count >= 5) {
    keep = longest_count - 2;
  }
  return std::string(text::first_scalars(longest, std::min(keep, kLongestTerm)));
}

rt::Task<Result<std::vector<records::DirectoryEntry>>> discover_communities(matrix::Client& client,
                                                                            std::string query) {
  json filter = {{"room_types", json::array({"m.space"})}};
  // A blank query gives no term, and the request then filters by room type alone.
  if (auto term = directory_search_term(query)) {
    filter["generic_search_term"] = *term;
  }
  matrix::ApiRequest request =
      matrix::client_request("POST", {"publicRooms"}, json{{"limit", kDirectoryPage}, {"filter", filter}});
  auto page = co_await client.call(std::move(request));
  if (!page) {
    co_return fail(std::move(page.error()).context("public rooms"));
  }
  auto store = servers::local_state(client);
  // Without a local state each room counts as not joined.
  co_return rooms::public_room_list(
      *page, [&store](const std::string& room) { return store && store->membership(room) == "join"; });
}

rt::Task<Result<void>> join_community(std::shared_ptr<matrix::Client> client, std::string space_id,
                                      rooms::JoinedRoomTasks& joined_rooms) {
  auto joined = co_await client->join(space_id);
  if (!joined) {
    // The refusal is recognised by the Matrix code inside the message text, so this branch depends
    // on the message carrying it.
    if (joined.error().message().find("M_FORBIDDEN") != std::string::npos) {
      co_return fail(codes::community_closed.make());
    }
    co_return fail(std::move(joined.error()).context("join community"));
  }
  // Success is returned without waiting for this task; a caller that needs the channels has to
  // wait on `joined_rooms`.
  joined_rooms.spawn_joined_room_task(std::move(client), std::move(space_id));
  co_return Result<void>();
}

}  // namespace brelk::invite_links
