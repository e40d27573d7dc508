// Reachability of AIGER circuits with the BuDDy package (baseline only).
#include "buddy_backend.h"
#include "reach_workloads.h"

int main(int argc, char** argv) { return reachbench::runReach<BuddyBackend>("buddy", argc, argv); }
