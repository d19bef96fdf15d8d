/*
 * Turns a line of text into a command and then carries it out on the media server. Parsing touches
 * no server, so a malformed line is refused before anything changes; applying takes the command as
 * parsed and passes its two names on unchecked.
 */
#include "testing/mediaserver/control_line.h"

#include <algorithm>
#include <array>
#include <ranges>
#include <utility>
#include <vector>

namespace brelk::mediaserver {

namespace {
constexpr std::array<std::pair<std::string_view, ControlLine::Action>, 3> kActions{{
    {"stall", ControlLine::Action::stall},
    {"stall-every", ControlLine::Action::stall_every},
    {"lift", ControlLine::Action::lift},
}};
}  // namespace

Result<ControlLine> parse_control_line(std::string_view line) {
  std::vector<std::string> words;
  for (auto word : line | std::views::split(' ')) {
    // Leading, trailing and doubled spaces split into empty pieces; dropping them leaves three
    // words of "  lift   a b ".
    if (!std::ranges::empty(word))
      words.emplace_back(std::ranges::begin(word), std::ranges::end(word));
  }
  if (words.empty())
    return fail("an empty control line");
  const auto* action =
      std::ranges::find(kActions, words[0], &std::pair<std::string_view, ControlLine::Action>::first);
  // The word is looked up before the count is checked, so "mute" alone is reported as unknown, not
  // as lacking names.
  if (action == kActions.end())
    return fail("unknown control word " + words[0]);
  if (words.size() != 3)
    return fail(words[0] + " takes a publisher and a subscriber");
  return ControlLine{.action = action->second, .publisher = words[1], .subscriber = words[2]};
}

void apply_control_line(MediaServer& server, const ControlLine& line) {
  switch (line.action) {
    case ControlLine::Action::stall:
      server.stall_media(line.publisher, line.subscriber, MediaServer::Stall::this_session);
      break;
    case ControlLine::Action::stall_every:
      server.stall_media(line.publisher, line.subscriber, MediaServer::Stall::every_session);
      break;
    case ControlLine::Action::lift:
      server.lift_stall(line.publisher, line.subscriber);
      break;
  }
}

}  // namespace brelk::mediaserver
