#include "platform/matrix/answer_json.h"

#include <optional>
#include <string>

#include "base/log/filter.h"
#include "base/log/log.h"
#include "base/text/utf8.h"

namespace brelk::matrix {

namespace {

constexpr std::string_view kLogTarget = "brelk_matrix::http";

using Event = json::parse_event_t;

// Decides during the parse which containers are kept. Depths count the containers above a value.
class NestingBound {
 public:
  explicit NestingBound(std::size_t max_nesting) : max_(static_cast<int>(max_nesting)) {}

  bool keep(int depth, Event event) {
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (depth >= max_) {
          poisoned_ = true;
          return false;  // neither this container nor anything in it is built
        }
        if (event == Event::array_start && !outer_array_) {
          outer_array_ = depth;
        }
        return true;
      case Event::object_end:
      case Event::array_end: {
        const bool victim =
            poisoned_ && (outer_array_ ? depth == *outer_array_ + 1 : event == Event::object_end);
        if (event == Event::array_end && outer_array_ == depth) {
          outer_array_.reset();
        }
        if (victim) {
          poisoned_ = false;
          ++dropped_;
          return false;
        }
        return true;
      }
      case Event::key:
      case Event::value:
        return true;
    }
    return true;
  }

  std::size_t dropped() const { return dropped_; }

 private:
  int max_;
  std::optional<int> outer_array_;
  bool poisoned_ = false;
  std::size_t dropped_ = 0;
};

}  // namespace

Result<json> parse_answer(std::string_view body, std::size_t max_nesting) {
  // The parser refuses the whole text over one bad byte; a copy is made only when there is one.
  std::string repaired;
  if (!log::is_valid_utf8(body)) {
    repaired = text::valid_utf8(body);
    body = repaired;
    LOG_WARN("matrix: an answer held invalid UTF-8, read with replacement characters");
  }
  NestingBound bound(max_nesting);
  auto parsed = json::parse(
      body.begin(), body.end(), [&bound](int depth, Event event, json&) { return bound.keep(depth, event); },
      false);
  if (parsed.is_discarded()) {
    return fail("the homeserver's answer is not JSON");
  }
  if (bound.dropped() > 0) {
    LOG_WARN("matrix: skipped {} value(s) of an answer nested deeper than {} levels", bound.dropped(),
             max_nesting);
  }
  return parsed;
}

}  // namespace brelk::matrix
