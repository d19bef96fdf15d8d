#pragma once

#include <cstddef>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// What one call brought: the messages merged, and whether older history remains on the server (false
// once the room's start is known).
struct HistoryProgress {
  std::size_t loaded = 0;
  bool more = false;
  bool operator==(const HistoryProgress&) const = default;
};

// Loads older messages of a room backwards from the server into its caches: the newest page on a first load
// (`more` false), else the page before the oldest known message. Further pages follow only while pages
// bring no message (ten at most); a page fetched while the room's history moved on is dropped and asked
// again (three times at most). A call that brings no message while older history remains answers
// `more`, so its caller asks again. Pushes the update when a page came.
// Fails with the room id parser's text, "not logged in", "unknown room <id>" or the request's failure.
rt::Task<Result<HistoryProgress>> fetch_history(EnvPtr env, std::string room, bool more);

}  // namespace brelk::chat
