// The same workloads against the BuDDy package (benchmark baseline only).
#include "buddy_backend.h"
#include "workloads.h"

int main(int argc, char** argv) {
  bddbench::runAll<BuddyBackend>("buddy", argc, argv);
  return 0;
}
