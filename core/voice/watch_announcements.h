#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/runtime/channel.h"
#include "base/runtime/clock.h"
#include "core/voice/locked.h"
#include "platform/mediaroom/media_room.h"

// What this member tells the others about the streams it watches, on the "zorv.watch" topic.
namespace brelk::voice {

// The user's watches of remote streams: watch id to stream id.
using WatchMap = std::map<std::uint64_t, std::string>;
using WatchedStreams = SharedLocked<WatchMap>;

// The watched stream ids, sorted and without repeats.
std::vector<std::string> watch_list(Locked<WatchMap>& watched);

// {"sids": [...]} to everyone now. Failures are dropped.
void announce_watching(mediaroom::MediaRoom& room, Locked<WatchMap>& watched);

// A watch began: announced at once, then 2 s and 6 s later while the watch is still there, so a member
// that missed the first message still learns of it.
rt::Task<void> announce_watch_start(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                    std::uint64_t watch_id, rt::Clock* clock);

// Every 15 s, first 15 s after the start: {"sids": [...]} to everyone. Failures are dropped.
rt::Task<void> announce_watched_streams(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                        rt::Clock* clock);

// For each stream id reported (a watched stream that shows no frames): {"black": [id], "sids": [...]}.
// Ends when every sender of the reports is gone.
rt::Task<void> send_watch_reports(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                  rt::UnboundedReceiver<std::string> reports);

}  // namespace brelk::voice
