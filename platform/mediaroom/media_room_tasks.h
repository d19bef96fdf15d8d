#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/executor.h"
#include "platform/mediaroom/media_room.h"

// Task-based entry points for code on the runtime. The media-room operations that wait (for the server,
// the engine or an event) run on a thread of their own, so no runtime worker is held while they do;
// the blocking interface stays as it is for the callers that use it.
namespace brelk::mediaroom {

rt::Task<Result<std::shared_ptr<MediaRoom>>> connect_room_task(std::string server_url, std::string token,
                                                               RoomOptions options);
rt::Task<Result<std::shared_ptr<LocalAudioTrack>>> publish_audio_task(std::shared_ptr<MediaRoom> room,
                                                                      PublishAudioOptions options);
rt::Task<Result<std::shared_ptr<LocalVideoTrack>>> publish_video_task(std::shared_ptr<MediaRoom> room,
                                                                      PublishVideoOptions options);
rt::Task<Result<std::vector<TrackStats>>> stats_task(std::shared_ptr<MediaRoom> room);
rt::Task<Result<std::vector<TransportReport>>> transport_stats_task(std::shared_ptr<MediaRoom> room);
// The next event, or nullopt when none came within `timeout` or the room is closed.
rt::Task<std::optional<RoomEvent>> next_event_task(std::shared_ptr<MediaRoom> room,
                                                   std::chrono::milliseconds timeout);
rt::Task<void> close_task(std::shared_ptr<MediaRoom> room);

}  // namespace brelk::mediaroom
