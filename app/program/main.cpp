/*
 * Hands the process arguments to the program and returns its exit code.
 */
#include "app/program/program.h"

int main(int argc, char** argv) {
  return brelk::app::run_program(argc, argv);
}
