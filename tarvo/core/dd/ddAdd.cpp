// ADD constants, leaves, variables and structure of the decision-diagram
// layer. ADD leaves are expression nodes; BDD true is the TRUE leaf.
#include "bdd/ddkInt.h"
#include "tarvo/core/dd/ddInt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

DdkManager* M(DDMgr_ptr dd) { return dd->dd; }

// Adds the reference that the constants, add_dup and add_build hand to their caller. n goes to
// Ddk_Ref without a test, so it must not be null.
add_handle ref_of(DdkNode* n) {
  Ddk_Ref(n);
  return n;
}

}  // namespace

add_handle add_true(DDMgr_ptr dd) { return ref_of(Ddk_ReadTrue(M(dd))); }
// Comes from Ddk_ReadFalse, whereas bdd_false is the complement of the TRUE leaf. Convert with
// bdd_to_add or add_to_bdd before testing a handle of the other kind.
add_handle add_false(DDMgr_ptr dd) { return ref_of(Ddk_ReadFalse(M(dd))); }
add_handle add_one(DDMgr_ptr dd) { return ref_of(Ddk_ReadOne(M(dd))); }
add_handle add_zero(DDMgr_ptr dd) { return ref_of(Ddk_ReadZero(M(dd))); }
// Comparing handles is enough, since the package keeps one node per distinct constant.
bool add_is_true(DDMgr_ptr dd, add_handle f) { return f == Ddk_ReadTrue(M(dd)); }
bool add_is_false(DDMgr_ptr dd, add_handle f) { return f == Ddk_ReadFalse(M(dd)); }
bool add_is_one(DDMgr_ptr dd, add_handle f) { return f == Ddk_ReadOne(M(dd)); }
bool add_is_zero(DDMgr_ptr dd, add_handle f) { return f == Ddk_ReadZero(M(dd)); }
// The child lives as long as f does; take a reference with add_dup if it must outlast f.
add_handle add_then(DDMgr_ptr, add_handle f) { return Ddk_T(f); }
add_handle add_else(DDMgr_ptr, add_handle f) { return Ddk_E(f); }
void add_ref(add_handle f) { Ddk_Ref(f); }
void add_deref(add_handle f) { Ddk_Deref(f); }
add_handle add_dup(add_handle f) { return ref_of(f); }

// Gives back one reference and, when it was the last, those the node holds on its children, which
// the plain add_deref does not do.
void add_free(DDMgr_ptr dd, add_handle f) {
  if (f == nullptr) dd_report(dd, "add_free: dd_node = NULL");
  Ddk_RecursiveDeref(M(dd), f);
}

add_handle add_leaf(DDMgr_ptr dd, node_ptr leaf) { return dd_checked(dd, Ddk_addConst(M(dd), leaf), "add_leaf"); }
bool add_isleaf(add_handle f) { return Ddk_IsConstant(f) != 0; }

// The leaf's value is the expression node itself, so nothing is built or converted here.
node_ptr add_get_leaf(DDMgr_ptr dd, add_handle f) {
  if (!Ddk_IsConstant(f)) dd_report(dd, "add_get_leaf: not a leaf!");
  return (node_ptr)Ddk_V(f);
}

add_handle add_build(DDMgr_ptr dd, int index, add_handle t, add_handle e) {
  // A reduced diagram has no node with two equal branches, so the shared child already is the
  // result. With t and e both the leaf 5, the caller gets that leaf with one more reference and
  // index plays no part.
  if (t == e) return add_dup(t);
  DdkNode* r;
  do {
    r = ddkUniqueInter(M(dd), index, t, e);
  } while (r == nullptr);
  return ref_of(r);
}

int add_size(DDMgr_ptr, add_handle f) { return Ddk_DagSize(f); }
double add_count_minterm(DDMgr_ptr dd, add_handle f, int nvars) { return Ddk_CountMinterm(M(dd), f, nvars); }
int add_index(DDMgr_ptr, add_handle f) { return (int)Ddk_NodeReadIndex(f); }

add_handle add_new_var_with_index(DDMgr_ptr dd, int index) {
  if (index > DDK_MAXINDEX) {
    ErrorMgr_rpterr(ErrorMgr_of(dd->environment), "Unable to allocate a new BDD variable, max. number exceeded (%d)",
                    index);
  }
  return dd_checked(dd, Ddk_addIthVar(M(dd), index), "add_new_var_with_index");
}

add_handle add_new_var_at_level(DDMgr_ptr dd, int level) {
  return dd_checked(dd, Ddk_addNewVarAtLevel(M(dd), level), "add_new_var_at_level");
}
