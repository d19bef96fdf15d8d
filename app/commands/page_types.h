#pragma once

#include <string>
#include <vector>

namespace brelk::commands {

// The TypeScript types of what the page receives, as the build exports them beside the command table:
// the records they name, `CommandName`, `Answers` (each command's declared answer), `Events` (each
// event's payload) and `Snapshot`.
struct PageTypes {
  std::string text;
  std::vector<std::string> conflicts;  // two records under one name: a fault of the declarations
};

PageTypes page_types();

}  // namespace brelk::commands
