// Writes the command table as JSON and the page's types as TypeScript to the files named by its
// arguments: the build runs it, and the front-end checks its bridge against the copies kept beside it.
#include <fstream>
#include <iostream>
#include <string>

#include "app/commands/command_table_json.h"
#include "app/commands/page_types.h"

namespace {

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <commands.json> <records.ts>\n";
    return 2;
  }
  const brelk::commands::PageTypes types = brelk::commands::page_types();
  for (const std::string& conflict : types.conflicts) {
    std::cerr << "page types: " << conflict << "\n";
  }
  if (!types.conflicts.empty()) {
    return 1;
  }
  const bool written =
      write_file(argv[1], brelk::commands::command_table_text(brelk::commands::command_specs())) &&
      write_file(argv[2], types.text);
  return written ? 0 : 1;
}
