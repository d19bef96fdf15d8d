#include <malloc.h>

#include "app/program/program.h"

int main(int argc, char** argv) {
  // Two malloc arenas for the whole process: with one per busy thread (sync, pools, audio), memory that
  // a thread freed after a large sync stays with its arena and the program holds tens of MB it no
  // longer uses.
  mallopt(M_ARENA_MAX, 2);
  return brelk::app::run_program(argc, argv);
}
