#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "core/voice/locked.h"
#include "platform/mediaroom/media_room.h"

// What this member tells the others about the streams it watches, on the "zorv.watch" topic.
namespace brelk::voice {

using WatchedStreams = SharedLocked<std::set<std::string>>;

// The watched stream ids, sorted and without repeats.
std::vector<std::string> watch_list(Locked<std::set<std::string>>& watched);

// Every 15 s, first 15 s after the start: {"sids": [...]} to everyone. Failures are dropped.
rt::Task<void> announce_watched_streams(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                        rt::Clock* clock);

// For each stream id reported (a watched stream that shows no frames): {"black": [id], "sids": [...]}.
// Ends when every sender of the reports is gone.
rt::Task<void> send_watch_reports(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                  rt::UnboundedReceiver<std::string> reports);

}  // namespace brelk::voice
