/*
 * Builds a poll draft field by field, checking each JSON type before converting, so a wrong type
 * leaves a default instead of throwing.
 */
#include "base/records/poll_draft.h"

namespace brelk::records {

PollDraft read_poll_draft(const nlohmann::json& value) {
  PollDraft draft;
  if (!value.is_object()) {
    return draft;
  }
  if (auto q = value.find("q"); q != value.end() && q->is_string()) {
    draft.question = q->get<std::string>();
  }
  if (auto a = value.find("a"); a != value.end() && a->is_array()) {
    for (const auto& answer : *a) {
      // Other values still take a slot, so later answers keep their index.
      draft.answers.push_back(answer.is_string() ? answer.get<std::string>() : std::string());
    }
  }
  auto multi = value.find("multi");
  draft.multi = multi != value.end() && multi->is_boolean() && multi->get<bool>();
  return draft;
}

}  // namespace brelk::records
