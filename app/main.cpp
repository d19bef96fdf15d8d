#include "app/start_up.h"
#include "app/update/wiring.h"

int main(int argc, char** argv) {
  return brelk::app::run_program(argc, argv, brelk::app::add_updates);
}
