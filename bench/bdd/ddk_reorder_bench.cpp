// Reordering benchmark for this package: sifting, group sifting and linear
// sifting on functions built under a bad order; one CSV line per run.
#include "bdd/ddk.h"
#include "reorder_workloads.h"

#include <cstdlib>

namespace {

int leaves[4];

struct DdkBackend {
  using H = DdkNode*;
  DdkManager* dd;
  explicit DdkBackend(int nvars) {
    dd = Ddk_Init((unsigned)nvars, 0, 256, 262144, 0, &leaves[0], &leaves[1], &leaves[2], &leaves[3], nullptr, nullptr,
                  nullptr, nullptr, nullptr);
  }
  ~DdkBackend() { Ddk_Quit(dd); }
  static H held(H r) {
    if (r == nullptr) {
      fprintf(stderr, "operation failed\n");
      exit(1);
    }
    Ddk_Ref(r);
    return r;
  }
  H var(int i) { return Ddk_bddIthVar(dd, i); }
  H one() { return Ddk_ReadTrue(dd); }
  H zero() { return Ddk_ReadLogicFalse(dd); }
  H And(H a, H b) { return held(Ddk_bddAnd(dd, a, b)); }
  H Or(H a, H b) { return held(Ddk_bddOr(dd, a, b)); }
  H Xor(H a, H b) { return held(Ddk_bddXor(dd, a, b)); }
  H Xnor(H a, H b) { return held(Ddk_bddXnor(dd, a, b)); }
  void ref(H a) { Ddk_Ref(a); }
  void deref(H a) { Ddk_IterDerefBdd(dd, a); }
  void reorder(int method) {
    if (Ddk_ReduceHeap(dd, method, 0) != 1) {
      fprintf(stderr, "reordering failed\n");
      exit(1);
    }
  }
  // Internal nodes: the DAG less its one constant node.
  long size(H f) { return Ddk_DagSize(f) - 1; }
};

}  // namespace

// DDK_REORDER_ONLY=<method code> runs that method alone (for profiling).
int main() {
  printf("package,workload,method,nodes_before,nodes_after,reorder_seconds\n");
  int only = getenv("DDK_REORDER_ONLY") != nullptr ? atoi(getenv("DDK_REORDER_ONLY")) : 0;
  const struct {
    int code;
    const char* name;
  } methods[] = {{4, "sift"}, {14, "group_sift"}, {18, "linear"}};
  for (const reorderbench::Workload& w : reorderbench::workloads())
    for (const auto& m : methods)
      if (only == 0 || only == m.code) reorderbench::run<DdkBackend>("ddk", w, m.code, m.name);
  return 0;
}
