#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brelk::records {

// The page's "poll" argument as the program reads it, leniently: "q" when it is a text, every element of
// "a" when it is a list (a text as it is, any other value as the empty text), "multi" only when it is
// true. Any value is accepted; one that is no object reads as an empty draft.
struct PollDraft {
  std::string question{};
  std::vector<std::string> answers{};
  bool multi = false;
  bool operator==(const PollDraft&) const = default;
};

PollDraft read_poll_draft(const nlohmann::json& value);

}  // namespace brelk::records
