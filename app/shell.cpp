#include "app/shell.h"

#include "app/shell/run.h"

namespace brelk::generated {
const shell::AssetTable& web_assets();
}

namespace brelk::app {

Result<int> run_shell(StartUp start, const WireSubsystems& wire) {
  // Subsystems bind their commands and set-up steps here as they are built.
  return run_application(std::move(start), generated::web_assets(), Subsystems{}, wire);
}

}  // namespace brelk::app
