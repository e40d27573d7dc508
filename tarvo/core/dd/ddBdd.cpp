// Checked BDD operations of the decision-diagram layer, and the few BDD
// algorithms of its own: sparse satisfying cubes, prime covers, evaluation
// under an assignment, and minimisation between two bounds.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>


#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/ddInt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"

namespace {

DdkManager* M(DDMgr_ptr dd) { return dd->dd; }

// The complement of f, reported when it would be the null handle.
DdkNode* complement(DDMgr_ptr dd, DdkNode* f, const char* text) {
  // Complementing only flips a mark on the handle: no node is made and no reference taken. A null
  // f would come out as a marked null, which a plain null test misses, so the mark is stripped
  // first.
  DdkNode* r = Ddk_Not(f);
  if (Ddk_Regular(r) == nullptr) dd_report(dd, text);
  return r;
}

// Suspends dynamic reordering for a scope and restores it on every exit.
struct ReorderPause {
  DDMgr_ptr dd;
  // Must stay declared before was_on: members are initialised in declaration order, and the
  // initialiser of was_on writes the current method here. Placed after it, the 0 would overwrite
  // that value and the destructor would enable the wrong method.
  int method = 0;
  bool was_on;
  explicit ReorderPause(DDMgr_ptr d) : dd(d), was_on(Ddk_ReorderingStatus(d->dd, &method) != 0) {
    // Only a scope that found reordering on turns it off, so a nested pause changes nothing and
    // leaves the restoring to the outer one.
    if (was_on) Ddk_AutodynDisable(dd->dd);
  }
  ~ReorderPause() {
    if (was_on) Ddk_AutodynEnable(dd->dd, method);
  }
};

}  // namespace

bdd_handle bdd_true(DDMgr_ptr dd) {
  DdkNode* r = Ddk_ReadTrue(M(dd));
  Ddk_Ref(r);
  return r;
}
// False has no node of its own in a BDD: it is the TRUE leaf with the complement mark, so the
// reference counts on that leaf.
bdd_handle bdd_false(DDMgr_ptr dd) {
  DdkNode* r = Ddk_Not(Ddk_ReadTrue(M(dd)));
  Ddk_Ref(r);
  return r;
}
bool bdd_is_true(DDMgr_ptr dd, bdd_handle f) { return f == Ddk_ReadTrue(M(dd)); }
bool bdd_isnot_true(DDMgr_ptr dd, bdd_handle f) { return f != Ddk_ReadTrue(M(dd)); }
bool bdd_is_false(DDMgr_ptr dd, bdd_handle f) { return f == Ddk_Not(Ddk_ReadTrue(M(dd))); }
bool bdd_isnot_false(DDMgr_ptr dd, bdd_handle f) { return f != Ddk_Not(Ddk_ReadTrue(M(dd))); }
void bdd_ref(bdd_handle f) { Ddk_Ref(f); }
void bdd_deref(bdd_handle f) { Ddk_Deref(f); }
bdd_handle bdd_dup(bdd_handle f) {
  Ddk_Ref(f);
  return f;
}
void bdd_free(DDMgr_ptr dd, bdd_handle f) {
  if (f == nullptr) dd_report(dd, "bdd_free: dd_node = NULL");
  Ddk_RecursiveDeref(M(dd), f);
}
// Returns the stored child without f's complement mark. When bdd_iscomplement(f) holds, the real
// cofactor is the complement of this child; bdd_get_one_sparse_sat shows the correction.
bdd_handle bdd_then(DDMgr_ptr dd, bdd_handle f) {
  if (Ddk_IsConstant(f)) dd_report(dd, "bdd_then: called on a constant bdd.");
  return Ddk_T(f);
}
bdd_handle bdd_else(DDMgr_ptr dd, bdd_handle f) {
  if (Ddk_IsConstant(f)) dd_report(dd, "bdd_else: called on a constant bdd.");
  return Ddk_E(f);
}
bool bdd_iscomplement(DDMgr_ptr, bdd_handle f) { return Ddk_IsComplement(f) != 0; }
bool bdd_isleaf(bdd_handle f) { return Ddk_IsConstant(f) != 0; }
// The count sits on the unmarked node, so f and its complement share it: one reference to each
// reads as 2.
int bdd_ref_count(DDMgr_ptr dd, bdd_handle f) {
  if (f == nullptr) dd_report(dd, "Could not make node regular, while getting ref-count.");
  return (int)Ddk_Regular(f)->ref;
}
int bdd_size(DDMgr_ptr, bdd_handle f) { return Ddk_DagSize(f); }
int bdd_index(DDMgr_ptr, bdd_handle f) { return (int)Ddk_NodeReadIndex(f); }
// Gives the level of f's top variable, which reordering can change, while bdd_index stays the
// same.
int bdd_readperm(DDMgr_ptr dd, bdd_handle f) { return Ddk_ReadPerm(M(dd), (int)Ddk_NodeReadIndex(f)); }
int bdd_get_lowest_index(DDMgr_ptr dd, bdd_handle f) { return Ddk_BddGetLowestVar(M(dd), f); }

bdd_handle bdd_new_var_with_index(DDMgr_ptr dd, int index) {
  return dd_checked(dd, Ddk_bddIthVar(M(dd), index), "bdd_new_var_with_index");
}

bdd_handle bdd_not(DDMgr_ptr dd, bdd_handle f) {
  DdkNode* r = complement(dd, f, "bdd_not: result == NULL");
  Ddk_Ref(r);
  return r;
}

bdd_handle bdd_and(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  return dd_checked(dd, Ddk_bddAnd(M(dd), a, b), "bdd_and");
}
bdd_handle bdd_or(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  return dd_checked(dd, Ddk_bddOr(M(dd), a, b), "bdd_or");
}
bdd_handle bdd_xor(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  return dd_checked(dd, Ddk_bddXor(M(dd), a, b), "bdd_xor");
}

bdd_handle bdd_iff(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  DdkNode* x = Ddk_bddXor(M(dd), a, b);
  if (x == nullptr) dd_report(dd, "bdd_iff: bdd_xor(a,b) = NULL");
  Ddk_Ref(x);
  DdkNode* r = complement(dd, x, "bdd_iff: result = NULL");
  // r is the node of x with the mark flipped. Taking its reference before x is released keeps the
  // count above zero, and the net effect is the one reference for the caller.
  Ddk_Ref(r);
  Ddk_RecursiveDeref(M(dd), x);
  return r;
}

bdd_handle bdd_imply(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  DdkNode* na = complement(dd, a, "bdd_imply: not(a) = NULL");
  Ddk_Ref(na);
  DdkNode* r = Ddk_bddOr(M(dd), na, b);
  // na is the node of a with the mark flipped, so the caller's reference to a keeps it alive
  // through this release, even when r is na itself (b false).
  Ddk_RecursiveDeref(M(dd), na);
  return dd_checked(dd, r, "bdd_imply");
}

void bdd_and_accumulate(DDMgr_ptr dd, bdd_handle* a, bdd_handle b) {
  DdkNode* r = dd_checked(dd, Ddk_bddAnd(M(dd), *a, b), "bdd_and_accumulate");
  // Released only after r holds its reference, because *a was an operand and may share nodes with
  // r. If the operation fails, *a has not been touched.
  Ddk_RecursiveDeref(M(dd), *a);
  *a = r;
}
void bdd_or_accumulate(DDMgr_ptr dd, bdd_handle* a, bdd_handle b) {
  DdkNode* r = dd_checked(dd, Ddk_bddOr(M(dd), *a, b), "bdd_or_accumulate");
  Ddk_RecursiveDeref(M(dd), *a);
  *a = r;
}

bdd_handle bdd_forsome(DDMgr_ptr dd, bdd_handle f, bdd_handle cube) {
  return dd_checked(dd, Ddk_bddExistAbstract(M(dd), f, cube), "bdd_forsome");
}
bdd_handle bdd_forall(DDMgr_ptr dd, bdd_handle f, bdd_handle cube) {
  return dd_checked(dd, Ddk_bddUnivAbstract(M(dd), f, cube), "bdd_forall");
}
bdd_handle bdd_and_abstract(DDMgr_ptr dd, bdd_handle a, bdd_handle b, bdd_handle cube) {
  return dd_checked(dd, Ddk_bddAndAbstract(M(dd), a, b, cube), "bdd_and_abstract");
}
bdd_handle bdd_permute(DDMgr_ptr dd, bdd_handle f, int* permutation) {
  return dd_checked(dd, Ddk_bddPermute(M(dd), f, permutation), "bdd_permute");
}
// Makes the same package call as bdd_minimize. The result agrees with f wherever care holds and
// may differ elsewhere, so it must be used only together with care.
bdd_handle bdd_simplify_assuming(DDMgr_ptr dd, bdd_handle f, bdd_handle care) {
  return dd_checked(dd, Ddk_bddRestrict(M(dd), f, care), "bdd_simplify_assuming");
}
bdd_handle bdd_minimize(DDMgr_ptr dd, bdd_handle f, bdd_handle care) {
  return dd_checked(dd, Ddk_bddRestrict(M(dd), f, care), "bdd_minimize");
}
// Also agrees with f wherever g holds, but by the constrain operator, which can bring variables of
// g into the result that f does not depend on.
bdd_handle bdd_cofactor(DDMgr_ptr dd, bdd_handle f, bdd_handle g) {
  return dd_checked(dd, Ddk_bddConstrain(M(dd), f, g), "bdd_cofactor");
}
bdd_handle bdd_ite(DDMgr_ptr dd, bdd_handle i, bdd_handle t, bdd_handle e) {
  return dd_checked(dd, Ddk_bddIte(M(dd), i, t, e), "bdd_ite");
}
bdd_handle bdd_support(DDMgr_ptr dd, bdd_handle f) {
  return dd_checked(dd, Ddk_Support(M(dd), f), "bdd_support");
}

bdd_handle bdd_compose(DDMgr_ptr dd, bdd_handle f, bdd_handle g, int v) {
  DdkNode* r = Ddk_bddCompose(M(dd), f, g, v);
  if (r == nullptr) dd_report(dd, "bdd_compose: result == NULL");
  Ddk_Ref(r);
  return r;
}

bdd_handle bdd_swap_variables(DDMgr_ptr dd, bdd_handle f, bdd_handle* x, bdd_handle* y, int n) {
  DdkNode* r = Ddk_bddSwapVariables(M(dd), f, x, y, n);
  if (r == nullptr) dd_report(dd, "bdd_swap_variables: result == NULL");
  Ddk_Ref(r);
  return r;
}

bdd_handle bdd_cube_diff(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  return dd_checked(dd, Ddk_bddCubeDiff(M(dd), a, b), "bdd_cube_diff");
}
// Conjoining two cubes collects the literals of both: x&y with y&z gives x&y&z. Opposite literals
// of one variable would give false.
bdd_handle bdd_cube_union(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  return dd_checked(dd, Ddk_bddAnd(M(dd), a, b), "bdd_cube_union");
}
// Removes from a what is not in b, in two differences: for a = x&y&z and b = y&z&w, d is x, and a
// without d is y&z.
bdd_handle bdd_cube_intersection(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  DdkNode* d = Ddk_bddCubeDiff(M(dd), a, b);
  if (d == nullptr) dd_report(dd, "bdd_cube_intersection: result = NULL");
  Ddk_Ref(d);
  DdkNode* r = Ddk_bddCubeDiff(M(dd), a, d);
  Ddk_RecursiveDeref(M(dd), d);
  return dd_checked(dd, r, "bdd_cube_intersection");
}
bdd_handle bdd_make_prime(DDMgr_ptr dd, bdd_handle cube, bdd_handle f) {
  return dd_checked(dd, Ddk_bddMakePrime(M(dd), cube, f), "bdd_make_prime");
}
bdd_handle bdd_largest_cube(DDMgr_ptr dd, bdd_handle f, int* length) {
  return dd_checked(dd, Ddk_LargestCube(M(dd), f, length), "bdd_largest_cube");
}
bdd_handle bdd_compute_essentials(DDMgr_ptr dd, bdd_handle f) {
  return dd_checked(dd, Ddk_FindEssential(M(dd), f), "bdd_compute_essentials");
}

// False has no minterm to pick, so it is answered here with a referenced false and does not reach
// the package.
bdd_handle bdd_pick_one_minterm(DDMgr_ptr dd, bdd_handle f, bdd_handle* vars, int n) {
  if (bdd_is_false(dd, f)) return bdd_false(dd);
  return dd_checked(dd, Ddk_bddPickOneMintermNR(M(dd), f, vars, n), "bdd_pick_one_minterm");
}
bdd_handle bdd_pick_one_minterm_rand(DDMgr_ptr dd, bdd_handle f, bdd_handle* vars, int n) {
  if (bdd_is_false(dd, f)) return bdd_false(dd);
  return dd_checked(dd, Ddk_bddPickOneMinterm(M(dd), f, vars, n), "bdd_pick_one_minterm_rand");
}

bdd_handle bdd_between(DDMgr_ptr dd, bdd_handle f_min, bdd_handle f_max) {
  bdd_handle care = bdd_imply(dd, f_min, f_max);
  bdd_handle r = bdd_minimize(dd, f_min, care);
  bdd_free(dd, care);
  if (bdd_size(dd, r) < bdd_size(dd, f_max)) return r;
  bdd_free(dd, r);
  return bdd_dup(f_max);
}

// One satisfying cube of f, short along the walk from the root: at each node
// the walk stops as soon as a child is true, and otherwise follows the child
// that is not false. The literals met are conjoined (by if-then-else with
// false) from the last (lowest) one up, so that each adds one node on top of
// the cube built so far.
bdd_handle bdd_get_one_sparse_sat(DDMgr_ptr dd, bdd_handle f) {
  // The literals are collected in level order and later stacked in reverse. With reordering off,
  // that order still matches the levels while the cube is built.
  ReorderPause pause(dd);
  // The constants have no variable to branch on, so the walk below needs them out of the way.
  if (bdd_is_true(dd, f)) return bdd_true(dd);
  if (bdd_is_false(dd, f)) return bdd_false(dd);
  std::vector<std::pair<int, bool>> literals;  // (variable index, positive)
  DdkNode* n = f;
  for (;;) {
    // The children are stored without n's own complement mark, so it is pushed onto both to get
    // the true cofactors.
    const int c = Ddk_IsComplement(n);
    DdkNode* t = Ddk_NotCond(Ddk_T(n), c);
    DdkNode* e = Ddk_NotCond(Ddk_E(n), c);
    const int index = (int)Ddk_NodeReadIndex(n);
    // A true child ends the cube, as the remaining variables are free. For f = a&b | c in the
    // order a, b, c, the walk takes a, then finds b's then-child true and returns a&b; the cube c
    // is shorter, so the result is not always the shortest.
    if (bdd_is_true(dd, t) || bdd_is_true(dd, e)) {
      literals.emplace_back(index, bdd_is_true(dd, t));
      break;
    }
    // Neither child is true here, and a node's children differ, so at most one is false. The child
    // followed is therefore never constant, and the walk goes down until it meets a true child.
    const bool positive = !bdd_is_false(dd, t);
    literals.emplace_back(index, positive);
    n = positive ? t : e;
  }
  bdd_handle zero = bdd_false(dd);
  bdd_handle cube = bdd_true(dd);
  // From the bottom literal up, each if-then-else only has to place one variable above the
  // finished cube.
  for (auto it = literals.rbegin(); it != literals.rend(); ++it) {
    bdd_handle v = bdd_new_var_with_index(dd, it->first);
    // A negative literal takes the complement's own reference in place of the variable's, so the
    // single release below fits both cases.
    if (!it->second) {
      bdd_handle nv = bdd_not(dd, v);
      bdd_free(dd, v);
      v = nv;
    }
    // Equals v and cube; c2 has its own reference before the old cube and the literal are
    // released.
    bdd_handle c2 = bdd_ite(dd, v, cube, zero);
    bdd_free(dd, cube);
    bdd_free(dd, v);
    cube = c2;
  }
  bdd_free(dd, zero);
  return cube;
}

// Takes a large cube of low and widens it to a prime of f. low must imply f, so that the cube lies
// inside f, and must not be false, which has no cube.
bdd_handle bdd_compute_prime_low(DDMgr_ptr dd, bdd_handle f, bdd_handle low) {
  int length = 0;
  bdd_handle cube = bdd_largest_cube(dd, low, &length);
  bdd_handle r = bdd_make_prime(dd, cube, f);
  bdd_free(dd, cube);
  return r;
}

// Each round takes a prime from what is still uncovered. Widening happens in f, not in the
// remainder, so primes may overlap: for f = low = a|b, taking a first leaves !a&b, which widens to
// b. A false low gives an empty array.
array_t* bdd_compute_primes_low(DDMgr_ptr dd, bdd_handle f, bdd_handle low) {
  array_t* primes = array_alloc(bdd_handle, 0);
  bdd_handle r = bdd_dup(low);
  while (!bdd_is_false(dd, r)) {
    bdd_handle p = bdd_compute_prime_low(dd, f, r);
    // p's reference passes to the array, so it is not released here.
    array_insert_last(bdd_handle, primes, p);
    bdd_handle np = bdd_not(dd, p);
    // The prime contains the cube just taken from r, so r loses at least that cube each round and
    // the loop ends.
    bdd_and_accumulate(dd, &r, np);
    bdd_free(dd, np);
  }
  bdd_free(dd, r);
  return primes;
}

// With f as its own lower bound, the primes cover all of f.
array_t* bdd_compute_primes(DDMgr_ptr dd, bdd_handle f) { return bdd_compute_primes_low(dd, f, f); }

// Gives 1 when a implies b, by the same test as bdd_leq, without building a diagram of the
// implication.
int bdd_entailed(DDMgr_ptr dd, bdd_handle a, bdd_handle b) { return Ddk_bddLeq(M(dd), a, b); }
int bdd_leq(DDMgr_ptr dd, bdd_handle a, bdd_handle b) { return Ddk_bddLeq(M(dd), a, b); }

int bdd_intersected(DDMgr_ptr dd, bdd_handle a, bdd_handle b) {
  if (bdd_is_false(dd, a) || bdd_is_false(dd, b)) return 0;
  // a and b share an assignment unless a implies not(b), so the answer needs no conjunction and
  // leaves no node to release.
  return Ddk_bddLeq(M(dd), a, Ddk_Not(b)) ? 0 : 1;
}

// Drops any fraction, so 0.5 becomes 0; add_count_minterm returns the package's number as it is.
double bdd_count_minterm(DDMgr_ptr dd, bdd_handle f, int nvars) {
  return std::floor(Ddk_CountMinterm(M(dd), f, nvars));
}

// Follows one path to the leaf and counts the complement marks modulo 2. It takes no references
// and builds no nodes.
int calculate_bdd_value(DDMgr_ptr, bdd_handle f, int* values) {
  int parity = Ddk_IsComplement(f);
  DdkNode* n = Ddk_Regular(f);
  while (!Ddk_IsConstant(n)) {
    // values is indexed by variable index, not by level, so it needs an entry for each index met
    // on the path.
    DdkNode* child = values[Ddk_NodeReadIndex(n)] != 0 ? Ddk_T(n) : Ddk_E(n);
    parity ^= Ddk_IsComplement(child);
    n = Ddk_Regular(child);
  }
  // The sole BDD leaf is TRUE, so an even number of marks means 1. For f = !x with x = 0, f's own
  // mark and the one on the else-child cancel out, giving 1.
  return parity == 0 ? 1 : 0;
}

int bdd_pick_all_terms(DDMgr_ptr dd, bdd_handle f, bdd_handle* vars, int n, bdd_handle* result, int size) {
  auto fail = [&]() {
    auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(dd->environment, ENV_STREAM_MANAGER);
    StreamMgr_print_error(streams, "Error from Ddk_PickAllTerms.\n");
    return 1;
  };
  // Without variables there is nothing to split on, so a true f with n = 0 takes the general call
  // below.
  if (bdd_is_true(dd, f) && n > 0) {
    // The package cannot enumerate the constant: split on the first variable.
    bdd_handle pos = bdd_dup(vars[0]);
    bdd_handle neg = bdd_not(dd, vars[0]);
    int r1 = Ddk_PickAllTerms(M(dd), pos, vars, n, result);
    // Each half has the same number of terms, so the second starts at size / 2: with n = 2 and
    // size = 4, the terms with vars[0] true fill entries 0 and 1, the others 2 and 3. size must
    // therefore be the full number of terms. A failed first half skips this call.
    int r2 = r1 == 1 ? 1 : Ddk_PickAllTerms(M(dd), neg, vars, n, result + size / 2);
    bdd_free(dd, pos);
    bdd_free(dd, neg);
    return r1 == 1 || r2 == 1 ? fail() : 0;
  }
  return Ddk_PickAllTerms(M(dd), f, vars, n, result) == 1 ? fail() : 0;
}
