// Writes the command table as JSON to the file named by its argument: the build runs it, and the
// front-end's tests check the bridge against the copy kept beside it.
#include <fstream>
#include <iostream>

#include "app/commands/command_table_json.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <output.json>\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << brelk::commands::command_table_text(brelk::commands::command_specs());
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
