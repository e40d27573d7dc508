// ADD operations of the decision-diagram layer over the package's ADDs with
// expression leaves: pointwise application of leaf operations, if-then-else,
// the boolean connectives (type errors and FAILURE pass-through are the
// package's), if-then and leaf reading, abstraction, permutation, and the
// BDD conversions. Each checks its result and hands out a reference.
#include "bdd/ddk.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/ddInt.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

DdkManager* M(DDMgr_ptr dd) { return dd->dd; }

// Guards an intermediate result: it reports a null with the caller's own text and takes a
// reference, so that the next package call cannot reclaim the node. The caller releases it with
// Ddk_RecursiveDeref.
DdkNode* checked_temp(DDMgr_ptr dd, DdkNode* r, const char* text) {
  if (r == nullptr) dd_report(dd, text);
  Ddk_Ref(r);
  return r;
}

}  // namespace

add_handle add_to_bdd(DDMgr_ptr dd, add_handle f) {
  return dd_checked(dd, Ddk_addBddBooleanMap(M(dd), f), "add_to_bdd");
}
add_handle bdd_to_add(DDMgr_ptr dd, bdd_handle f) { return dd_checked(dd, Ddk_BddToAdd(M(dd), f), "bdd_to_add"); }
add_handle bdd_to_01_add(DDMgr_ptr dd, bdd_handle f) {
  return dd_checked(dd, Ddk_BddTo01Add(M(dd), f), "bdd_to_01_add");
}
add_handle add_and(DDMgr_ptr dd, add_handle a, add_handle b) { return dd_checked(dd, Ddk_addAnd(M(dd), a, b), "add_and"); }
add_handle add_or(DDMgr_ptr dd, add_handle a, add_handle b) { return dd_checked(dd, Ddk_addOr(M(dd), a, b), "add_or"); }
add_handle add_xor(DDMgr_ptr dd, add_handle a, add_handle b) { return dd_checked(dd, Ddk_addXor(M(dd), a, b), "add_xor"); }
add_handle add_not(DDMgr_ptr dd, add_handle a) { return dd_checked(dd, Ddk_addNot(M(dd), a), "add_not"); }

// Computes a xor not(b), which is TRUE where a and b agree: for a and b both FALSE it is FALSE xor
// TRUE, so TRUE.
add_handle add_xnor(DDMgr_ptr dd, add_handle a, add_handle b) {
  DdkNode* nb = checked_temp(dd, Ddk_addNot(M(dd), b), "add_xnor: not(b) = NULL");
  DdkNode* r = Ddk_addXor(M(dd), a, nb);
  // The result gets its reference before nb is released, because the two may share nodes. A null
  // is reported only after that release, so a failure here leaves no stray reference on nb.
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(M(dd), nb);
  if (r == nullptr) dd_report(dd, "add_xnor: result = NULL");
  return r;
}

// Computes not(a) or b, with not(a) as the held temporary: a = FALSE gives TRUE or b, so TRUE for
// a boolean b.
add_handle add_implies(DDMgr_ptr dd, add_handle a, add_handle b) {
  DdkNode* na = checked_temp(dd, Ddk_addNot(M(dd), a), "add_implies: not(a) = NULL");
  DdkNode* r = Ddk_addOr(M(dd), na, b);
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(M(dd), na);
  if (r == nullptr) dd_report(dd, "add_implies: result = NULL");
  return r;
}

// Negates the finished xor, where add_xnor negates an operand first; on boolean leaves both give
// the same function.
add_handle add_iff(DDMgr_ptr dd, add_handle a, add_handle b) {
  DdkNode* x = checked_temp(dd, Ddk_addXor(M(dd), a, b), "add_iff: xor(a,b) = NULL");
  DdkNode* r = Ddk_addNot(M(dd), x);
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(M(dd), x);
  if (r == nullptr) dd_report(dd, "add_iff: result = NULL");
  return r;
}

void add_and_accumulate(DDMgr_ptr dd, add_handle* a, add_handle b) {
  // *a is an operand, so its reference may go only once the new result holds one. The caller's
  // variable carries one reference before and after, and b's reference stays with the caller.
  DdkNode* r = dd_checked(dd, Ddk_addAnd(M(dd), *a, b), "add_and_accumulate");
  Ddk_RecursiveDeref(M(dd), *a);
  *a = r;
}

void add_or_accumulate(DDMgr_ptr dd, add_handle* a, add_handle b) {
  DdkNode* r = dd_checked(dd, Ddk_addOr(M(dd), *a, b), "add_or_accumulate");
  Ddk_RecursiveDeref(M(dd), *a);
  *a = r;
}

// op meets the leaves that a and b reach under the same assignment, and its result becomes the
// leaf there: an adding op turns 2 and 3 into 5. The environment is handed on as op's third
// argument.
add_handle add_apply(DDMgr_ptr dd, NPFNNE op, add_handle a, add_handle b) {
  return dd_checked(dd, Ddk_addApply(M(dd), (DdkAddLeafOp)op, a, b, dd->environment), "add_apply");
}

// op has the two-leaf signature, so the constant TRUE fills the second place: for a leaf 4 of a,
// op receives 4 and TRUE.
add_handle add_monadic_apply(DDMgr_ptr dd, NPFNNE op, add_handle a) {
  return dd_checked(dd, Ddk_addApply(M(dd), (DdkAddLeafOp)op, a, Ddk_ReadTrue(M(dd)), dd->environment),
                    "add_monadic_apply");
}

add_handle add_ifthenelse(DDMgr_ptr dd, add_handle i, add_handle t, add_handle e) {
  return dd_checked(dd, Ddk_addIte(M(dd), i, t, e), "add_ifthenelse");
}

add_handle add_if_then(DDMgr_ptr dd, add_handle i, add_handle t) {
  return dd_checked(dd, Ddk_addIfThen(M(dd), i, t), "add_if_then");
}

add_handle add_cube_diff(DDMgr_ptr dd, add_handle a, add_handle b) {
  return dd_checked(dd, Ddk_addCubeDiff(M(dd), a, b), "add_cube_diff");
}

add_handle add_permute(DDMgr_ptr dd, add_handle f, int* permutation) {
  return dd_checked(dd, Ddk_addPermute(M(dd), f, permutation), "add_permute");
}

// The support comes from the package as a BDD cube, as in bdd_support, and is held as a temporary
// while it is turned into an ADD.
add_handle add_support(DDMgr_ptr dd, add_handle f) {
  DdkNode* s = checked_temp(dd, Ddk_Support(M(dd), f), "add_support: tmp_1 = NULL");
  DdkNode* r = Ddk_BddToAdd(M(dd), s);
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(M(dd), s);
  if (r == nullptr) dd_report(dd, "add_support: result = NULL");
  return r;
}

add_handle add_simplify_assuming(DDMgr_ptr dd, add_handle f, add_handle care) {
  return dd_checked(dd, Ddk_addRestrict(M(dd), f, care), "add_simplify_assuming");
}

// Combines the values f takes over the cube's variables with node_plus: if f is 2 for v true and 3
// for v false, abstracting v joins them as 2 plus 3. The cube arrives as a BDD and is converted to
// an ADD for the abstraction.
add_handle add_exist_abstract(DDMgr_ptr dd, add_handle f, bdd_handle cube) {
  DdkNode* c = checked_temp(dd, Ddk_BddToAdd(M(dd), cube), "add_exist_abstract: cube = NULL");
  DdkNode* r = Ddk_addAbstract(M(dd), (DdkAddLeafOp)node_plus, f, c, dd->environment);
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(M(dd), c);
  if (r == nullptr) dd_report(dd, "add_exist_abstract: result = NULL");
  return r;
}

// Yields the BDD of the assignments where f's leaf is greater than k: with k = 3, a leaf 3 maps to
// false and a leaf 4 to true. The comparison first gives an ADD of truth values, which add_to_bdd
// then converts.
bdd_handle add_to_bdd_strict_threshold(DDMgr_ptr dd, add_handle f, int k) {
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(dd->environment, ENV_NODE_MGR);
  add_handle kleaf = add_leaf(dd, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(k), nullptr));
  add_handle gt = add_apply(dd, node_gt, f, kleaf);
  bdd_handle r = add_to_bdd(dd, gt);
  // r has its own reference by now, so both intermediates can be released.
  add_free(dd, gt);
  add_free(dd, kleaf);
  return r;
}

node_ptr add_value(DDMgr_ptr, add_handle f) { return (node_ptr)Ddk_add_value(f); }

// dd itself travels as the visitor's arg, so fun can cast it back to DDMgr_ptr.
void add_walkleaves(DDMgr_ptr dd, VPFCVT fun, add_handle f) {
  Ddk_addWalkLeaves(M(dd), (DdkAddLeafVisitor)fun, f, dd);
}
