// The depth-first visits over circuits with the caller's visitor record, the
// clean-up visit and the dependency collector. The walk itself is the
// iterative template of rbcInt.h, so circuit depth is bounded by memory and
// not by the call stack.
#include "tarvo/core/rbc/rbcInt.h"
#include "tarvo/core/utils/Slist.h"

namespace {

struct CallbackVisitor {
  Rbc_DfsFunctions_t* fns;
  void* data;
  int set(RbcNode v, int s) { return fns->Set(v, data, s); }
  void first(RbcNode v, int s) { fns->FirstVisit(v, data, s); }
  void back(RbcNode v, int s) { fns->BackVisit(v, data, s); }
  void last(RbcNode v, int s) { fns->LastVisit(v, data, s); }
};

struct OnlyLastVisitor {
  Rbc_DfsFunctions_t* fns;
  void* data;
  int set(RbcNode, int) { return 0; }
  void first(RbcNode, int) {}
  void back(RbcNode, int) {}
  void last(RbcNode v, int s) { fns->LastVisit(v, data, s); }
};

}  // namespace

void Rbc_Dfs(RbcNode dfsRoot, Rbc_DfsFunctions_t* dfsFun, void* dfsData, Rbc_Manager_t* manager) {
  CallbackVisitor vis{dfsFun, dfsData};
  rbc_dfs(manager, dfsRoot, vis);
}

void Rbc_Dfs_clean(RbcNode dfsRoot, Rbc_Manager_t* manager) {
  rbc_post_order(manager, dfsRoot, [](RbcNode v) {
    RbcRecord* rec = rbc_rec(v);
    rec->data = nullptr;
    rec->counter = 0;
  });
}

void Rbc_Dfs_do_only_last(RbcNode dfsRoot, Rbc_DfsFunctions_t* dfsFun, void* dfsData,
                          Rbc_Manager_t* manager) {
  OnlyLastVisitor vis{dfsFun, dfsData};
  rbc_dfs(manager, dfsRoot, vis);
}

void Rbc_Dfs_exported(RbcNode dfsRoot, Rbc_DfsFunctions_t* dfsFun, void* dfsData,
                      Rbc_Manager_t* manager) {
  Rbc_Dfs(dfsRoot, dfsFun, dfsData, manager);
}

void Rbc_Dfs_clean_exported(RbcNode dfsRoot, Rbc_Manager_t* manager) {
  Rbc_Dfs_clean(dfsRoot, manager);
}

Slist_ptr RbcUtils_get_dependencies(Rbc_Manager_t* rbcManager, RbcNode f, bool reset_dag) {
  if (reset_dag) Rbc_Dfs_clean(f, rbcManager);
  Slist_ptr deps = Slist_create();
  rbc_post_order(rbcManager, f, [deps](RbcNode v) {
    if (rbc_kind(v) == VAR) Slist_push(deps, v);
  });
  return deps;
}
