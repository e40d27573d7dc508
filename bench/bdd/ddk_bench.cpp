// Benchmark driver for the decision-diagram package: N-queens, multiplier
// outputs and a random formula workload, one CSV line per instance.
#include "ddk_backend.h"
#include "workloads.h"

int main(int argc, char** argv) {
  bddbench::runAll<DdkBackend>("ddk", argc, argv);
  return 0;
}
