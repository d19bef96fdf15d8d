#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"
#include "core/chat/fetched_events.h"

namespace brelk::chat {

// One page of a room's history, read backwards.
struct HistoryPage {
  HistoryBatch batch{};
  // Where older history goes on; none at the start of the room (an empty page or no token).
  std::optional<std::string> end{};
};

// Up to `limit` events before `from` (the live end when none), decrypted where the keys are at hand and
// turned into message records; messages that can never be decrypted are marked so. Fails with
// "unknown room <id>" for a room the directory does not know, else with the request's failure.
rt::Task<Result<HistoryPage>> fetch_history_page(std::shared_ptr<matrix::Client> client,
                                                 std::shared_ptr<RoomDirectory> rooms, std::string room,
                                                 std::optional<std::string> from, int limit);

}  // namespace brelk::chat
