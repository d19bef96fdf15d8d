#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "testing/mediaserver/media_server.h"

// The hooks a test outside the process reaches through the double's standard input, one line each:
//   stall <publisher> <subscriber>          the subscriber's current sessions get none of his packets
//   stall-every <publisher> <subscriber>    nor do its later ones
//   lift <publisher> <subscriber>           both end: the packets come again
namespace brelk::mediaserver {

struct ControlLine {
  enum class Action { stall, stall_every, lift };
  Action action = Action::stall;
  std::string publisher;
  std::string subscriber;
  bool operator==(const ControlLine&) const = default;
};

Result<ControlLine> parse_control_line(std::string_view line);

void apply_control_line(MediaServer& server, const ControlLine& line);

}  // namespace brelk::mediaserver
