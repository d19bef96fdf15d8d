#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/community.h"
#include "core/rooms/server_rooms.h"
#include "core/servers/server_base.h"

// Community servers: found in the homeserver's public directory and joined directly.
namespace brelk::invite_links {

// The directory's search term for what the user typed: the longest word (the last of equal ones), its
// end shortened a little so near spellings still match, at most 60 characters; none for no word.
std::optional<std::string> directory_search_term(std::string_view query);

// The first directory page of published spaces, in its order.
rt::Task<Result<std::vector<records::DirectoryEntry>>> discover_communities(matrix::Client& client,
                                                                            std::string query);

// Joins a community's space, whose channels a task of `joined_rooms` then joins; a refusal is
// `community_closed`.
rt::Task<Result<void>> join_community(std::shared_ptr<matrix::Client> client, std::string space_id,
                                      rooms::JoinedRoomTasks& joined_rooms);

}  // namespace brelk::invite_links
