// Reachability of AIGER circuits with this package (see reach_workloads.h).
#include "ddk_backend.h"
#include "reach_workloads.h"

int main(int argc, char** argv) { return reachbench::runReach<DdkBackend>("ddk", argc, argv); }
