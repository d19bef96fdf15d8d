#include "testing/mediaserver/room_media.h"

namespace brelk::mediaserver {

Result<std::unique_ptr<ParticipantMedia>> make_participant_media(boost::asio::any_io_executor, MediaEvents&,
                                                                 std::string, ParticipantMediaSettings) {
  return fail("mediaserver: media forwarding is not available");
}

}  // namespace brelk::mediaserver
