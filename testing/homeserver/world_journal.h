#pragma once

// The line format of a saved world: the world's snapshot split into its parts (each entry of an object,
// each element of an array, each plain value), one JSON line per part that changed since the last
// lines, so a change is written in proportion to what it changed.
//
//   {"s":part,"v":value}          the part is this value
//   {"s":part,"k":key,"v":value}  an entry of an object part is set
//   {"s":part,"k":key}            an entry of an object part is gone
//   {"s":part,"i":index,"v":value} an element of an array part is set
//   {"s":part,"n":length}         an array part has this many elements

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "testing/homeserver/world.h"

namespace brelk::homeserver {

// What the lines written so far say, part by part, as the text of each value.
class JournalMemory {
 public:
  // The lines that take what was written to `snapshot` (an object of parts), and remembers them.
  std::string lines_to(const json& snapshot);
  // The bytes of the values remembered: what a compacted journal holds.
  std::size_t live_size() const { return live_size_; }

 private:
  enum class Kind { value, object, array };
  struct Part {
    Kind kind = Kind::value;
    std::string text;                            // value
    std::map<std::string, std::string> entries;  // object
    std::vector<std::string> items;              // array
  };

  std::map<std::string, Part> parts_;
  std::size_t live_size_ = 0;
};

// Applies lines to the parts read so far; a line that is not one of the forms above is an error.
Result<void> apply_journal_line(const json& line, json& parts);

}  // namespace brelk::homeserver
