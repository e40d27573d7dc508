// The reordering workloads against the BuDDy package (baseline only): its
// sifting on the same functions under the same bad initial order.
#include <bdd.h>

#include "reorder_workloads.h"

namespace {

struct BuddyBackend {
  using H = bdd;
  explicit BuddyBackend(int nvars) {
    bdd_init(1000000, 262144);
    bdd_gbc_hook(nullptr);
    bdd_setvarnum(nvars);
    bdd_varblockall();
  }
  ~BuddyBackend() { bdd_done(); }
  H var(int i) { return bdd_ithvar(i); }
  H one() { return bddtrue; }
  H zero() { return bddfalse; }
  H And(const H& a, const H& b) { return bdd_apply(a, b, bddop_and); }
  H Or(const H& a, const H& b) { return bdd_apply(a, b, bddop_or); }
  H Xor(const H& a, const H& b) { return bdd_apply(a, b, bddop_xor); }
  H Xnor(const H& a, const H& b) { return bdd_apply(a, b, bddop_biimp); }
  void ref(const H&) {}
  void deref(const H&) {}
  void reorder(int method) { bdd_reorder(method); }
  long size(const H& f) { return bdd_nodecount(f); }
};

}  // namespace

int main() {
  printf("package,workload,method,nodes_before,nodes_after,reorder_seconds\n");
  for (const reorderbench::Workload& w : reorderbench::workloads())
    reorderbench::run<BuddyBackend>("buddy", w, BDD_REORDER_SIFT, "sift");
  return 0;
}
