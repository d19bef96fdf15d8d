#include "app/shell.h"

namespace brelk::app {

Result<int> run_shell(StartUp /*start*/) {
  // The application shell (router start, state, windows, event loop) is assembled here once it exists;
  // until then the program ends cleanly after start-up.
  return 0;
}

}  // namespace brelk::app
