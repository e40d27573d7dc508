// The same workloads against the BuDDy package (benchmark baseline only).
#include <bdd.h>

#include "workloads.h"

namespace {

struct BuddyBackend {
  // The C++ handle class keeps the reference counts itself.
  using H = bdd;
  explicit BuddyBackend(int nvars) {
    bdd_init(1000000, 262144);
    bdd_gbc_hook(nullptr);
    bdd_setvarnum(nvars);
  }
  ~BuddyBackend() { bdd_done(); }
  H var(int i) { return bdd_ithvar(i); }
  H nvar(int i) { return bdd_nithvar(i); }
  H one() { return bddtrue; }
  H zero() { return bddfalse; }
  static H held(const H& r) { return r; }
  H And(const H& a, const H& b) { return held(bdd_apply(a, b, bddop_and)); }
  H Or(const H& a, const H& b) { return held(bdd_apply(a, b, bddop_or)); }
  H Xor(const H& a, const H& b) { return held(bdd_apply(a, b, bddop_xor)); }
  H Nand(const H& a, const H& b) { return held(bdd_apply(a, b, bddop_nand)); }
  H Ite(const H& a, const H& b, const H& c) { return held(bdd_ite(a, b, c)); }
  void ref(const H&) {}
  void deref(const H&) {}
  double satcount(const H& f, int) { return bdd_satcount(f); }
  unsigned long live() { return (unsigned long)bdd_getnodenum(); }
};

}  // namespace

int main(int argc, char** argv) {
  bddbench::runAll<BuddyBackend>("buddy", argc, argv);
  return 0;
}
