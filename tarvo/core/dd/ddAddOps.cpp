// ADD operators over expression leaves: pointwise application of leaf
// operations, if-then-else, the boolean connectives with their type checks,
// if-then and leaf reading, abstraction, permutation, and the conversions
// between BDDs and boolean or 0/1 ADDs. They are built on the package's
// unique table; each operation runs with dynamic reordering suspended and
// keeps one reference on every memoised intermediate result, released when
// the operation ends, so garbage collection cannot take them.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bdd/ddkInt.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/dd/ddInt.h"
#include "tarvo/core/enc/operators.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

// The leaf value "no value here" of if-then results.
char undefined_tag;
node_ptr undefined_value() { return (node_ptr)&undefined_tag; }

struct Key {
  DdkNode* a;
  DdkNode* b;
  DdkNode* c;
  bool operator==(const Key& o) const { return a == o.a && b == o.b && c == o.c; }
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    size_t h = (uintptr_t)k.a;
    h = h * 0x9E3779B97F4A7C15ull ^ (uintptr_t)k.b;
    h = h * 0x9E3779B97F4A7C15ull ^ (uintptr_t)k.c;
    return h ^ (h >> 29);
  }
};

// One operation's state: the manager, a memo whose values are referenced,
// and the reordering status to restore.
struct Op {
  DDMgr_ptr dd;
  DdkManager* m;
  std::unordered_map<Key, DdkNode*, KeyHash> memo;
  int method = 0;
  bool reordering;

  explicit Op(DDMgr_ptr d) : dd(d), m(d->dd), reordering(Ddk_ReorderingStatus(d->dd, &method) != 0) {
    if (reordering) Ddk_AutodynDisable(m);
  }
  ~Op() {
    for (auto& [k, v] : memo) Ddk_RecursiveDeref(m, v);
    if (reordering) Ddk_AutodynEnable(m, method);
  }
  Op(const Op&) = delete;
  Op& operator=(const Op&) = delete;

  int level(DdkNode* f) const {
    return Ddk_IsConstant(f) ? (int)DDK_CONST_INDEX : Ddk_ReadPerm(m, (int)Ddk_Regular(f)->index);
  }
  DdkNode* remember(const Key& k, DdkNode* r) {
    Ddk_Ref(r);
    memo.emplace(k, r);
    return r;
  }
  DdkNode* find(const Key& k) const {
    auto it = memo.find(k);
    return it == memo.end() ? nullptr : it->second;
  }
  DdkNode* leaf(node_ptr v) {
    DdkNode* r = Ddk_addConst(m, v);
    if (r == nullptr) throw_null();
    return r;
  }
  // A node over t and e (both kept referenced by the caller).
  DdkNode* node(unsigned index, DdkNode* t, DdkNode* e) {
    if (t == e) return t;
    DdkNode* r = ddkUniqueInter(m, (int)index, t, e);
    if (r == nullptr) throw_null();
    return r;
  }
  [[noreturn]] void throw_null() { throw NullResult{}; }
  struct NullResult {};
  // Cofactors of f at the variable of level `top`.
  void cofactors(DdkNode* f, int top, DdkNode** t, DdkNode** e) const {
    if (level(f) == top) {
      *t = Ddk_T(f);
      *e = Ddk_E(f);
    } else {
      *t = f;
      *e = f;
    }
  }
  unsigned index_at(int lvl) const { return (unsigned)Ddk_ReadInvPerm(m, lvl); }
};

node_ptr value_of(DdkNode* f) { return (node_ptr)Ddk_V(f); }
bool is_failure_leaf(DdkNode* f) { return Ddk_IsConstant(f) && node_get_type(value_of(f)) == FAILURE; }

// Runs body in an operation; null when the package could not make a node.
template <typename F>
DdkNode* run(DDMgr_ptr dd, F body) {
  DdkNode* r = nullptr;
  {
    Op op(dd);
    try {
      r = body(op);
    } catch (const Op::NullResult&) {
      return nullptr;
    }
    Ddk_Ref(r);
  }
  Ddk_Deref(r);
  return r;
}

DdkNode* apply_rec(Op& op, NPFNNE f_op, DdkNode* f, DdkNode* g) {
  if (Ddk_IsConstant(f) && Ddk_IsConstant(g)) {
    node_ptr v = f_op(value_of(f), value_of(g), op.dd->environment);
    if (v == nullptr) op.throw_null();
    return op.leaf(v);
  }
  const Key k{f, g, (DdkNode*)(uintptr_t)f_op};
  if (DdkNode* hit = op.find(k)) return hit;
  const int top = std::min(op.level(f), op.level(g));
  DdkNode *ft, *fe, *gt, *ge;
  op.cofactors(f, top, &ft, &fe);
  op.cofactors(g, top, &gt, &ge);
  DdkNode* t = apply_rec(op, f_op, ft, gt);
  Ddk_Ref(t);
  DdkNode* e = apply_rec(op, f_op, fe, ge);
  Ddk_Ref(e);
  DdkNode* r = op.node(op.index_at(top), t, e);
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

enum class Conn { And, Or, Xor };

DdkNode* conn_rec(Op& op, Conn c, DdkNode* f, DdkNode* g) {
  DdkNode* T = Ddk_ReadTrue(op.m);
  DdkNode* F = Ddk_ReadFalse(op.m);
  if (c == Conn::Xor) {
    if (f == T && g == T) return F;
    if (f == F) return g;
    if (g == F) return f;
    if (f == g) return F;
    if (is_failure_leaf(f)) return f;
    if (is_failure_leaf(g)) return g;
    if (Ddk_IsConstant(f) && Ddk_IsConstant(g)) {
      DdkNode* hi = (uintptr_t)f > (uintptr_t)g ? f : g;
      DdkNode* lo = hi == f ? g : f;
      if (hi != T && hi != F) dd_leaf_type_error(op.dd, value_of(hi));
      if (lo != T && lo != F) dd_leaf_type_error(op.dd, value_of(lo));
      return f == T ? (g == T ? F : T) : g;  // not reached for equal constants
    }
  } else {
    DdkNode* absorbing = c == Conn::And ? F : T;
    DdkNode* neutral = c == Conn::And ? T : F;
    if (f == absorbing || g == absorbing) return absorbing;
    if (f == g || g == neutral) return f;
    if (f == neutral) return g;
    if (is_failure_leaf(f)) return f;
    if (is_failure_leaf(g)) return g;
    if (Ddk_IsConstant(f)) dd_leaf_type_error(op.dd, value_of(f));
    if (Ddk_IsConstant(g)) dd_leaf_type_error(op.dd, value_of(g));
  }
  DdkNode* a = (uintptr_t)f > (uintptr_t)g ? f : g;
  DdkNode* b = a == f ? g : f;
  const Key k{a, b, (DdkNode*)(uintptr_t)(1 + (int)c)};
  if (DdkNode* hit = op.find(k)) return hit;
  const int top = std::min(op.level(f), op.level(g));
  DdkNode *ft, *fe, *gt, *ge;
  op.cofactors(f, top, &ft, &fe);
  op.cofactors(g, top, &gt, &ge);
  DdkNode* t = conn_rec(op, c, ft, gt);
  Ddk_Ref(t);
  DdkNode* e = conn_rec(op, c, fe, ge);
  Ddk_Ref(e);
  DdkNode* r = op.node(op.index_at(top), t, e);
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

DdkNode* ite_rec(Op& op, DdkNode* f, DdkNode* g, DdkNode* h) {
  DdkNode* T = Ddk_ReadTrue(op.m);
  DdkNode* F = Ddk_ReadFalse(op.m);
  if (Ddk_IsConstant(f)) {
    if (f == T) return g;
    if (f == F) return h;
    if (is_failure_leaf(f)) return f;
    dd_leaf_type_error(op.dd, value_of(f));
  }
  if (g == h) return h;
  if (g == T && h == F) return f;
  const Key k{f, g, h};
  if (DdkNode* hit = op.find(k)) return hit;
  const int top = std::min(op.level(f), std::min(op.level(g), op.level(h)));
  DdkNode *ft, *fe, *gt, *ge, *ht, *he;
  op.cofactors(f, top, &ft, &fe);
  op.cofactors(g, top, &gt, &ge);
  op.cofactors(h, top, &ht, &he);
  DdkNode* t = ite_rec(op, ft, gt, ht);
  Ddk_Ref(t);
  DdkNode* e = ite_rec(op, fe, ge, he);
  Ddk_Ref(e);
  DdkNode* r = op.node(op.index_at(top), t, e);
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

DdkNode* if_then_rec(Op& op, DdkNode* f, DdkNode* g) {
  DdkNode* T = Ddk_ReadTrue(op.m);
  DdkNode* F = Ddk_ReadFalse(op.m);
  if (f == F) return op.leaf(undefined_value());
  if (f == T) return g;
  if (is_failure_leaf(f)) return f;
  if (is_failure_leaf(g)) return g;
  if (Ddk_IsConstant(f)) dd_leaf_type_error(op.dd, value_of(f));
  const Key k{f, g, (DdkNode*)(uintptr_t)7};
  if (DdkNode* hit = op.find(k)) return hit;
  const int top = std::min(op.level(f), op.level(g));
  DdkNode *ft, *fe, *gt, *ge;
  op.cofactors(f, top, &ft, &fe);
  op.cofactors(g, top, &gt, &ge);
  DdkNode* t = if_then_rec(op, ft, gt);
  Ddk_Ref(t);
  DdkNode* e = if_then_rec(op, fe, ge);
  Ddk_Ref(e);
  DdkNode* r = op.node(op.index_at(top), t, e);
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

// A one-operand structural map: leaves through `leaf_fn`, nodes rebuilt
// at the variable `var_fn` gives for their index (a permutation), or
// combined by ite when the variable moves.
template <typename LeafFn>
DdkNode* map_rec(Op& op, DdkNode* f, LeafFn leaf_fn, int tag) {
  if (Ddk_IsConstant(f)) return leaf_fn(f);
  const Key k{f, nullptr, (DdkNode*)(uintptr_t)tag};
  if (DdkNode* hit = op.find(k)) return hit;
  DdkNode* t = map_rec(op, Ddk_T(f), leaf_fn, tag);
  Ddk_Ref(t);
  DdkNode* e = map_rec(op, Ddk_E(f), leaf_fn, tag);
  Ddk_Ref(e);
  DdkNode* r = op.node(Ddk_Regular(f)->index, t, e);
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

// BDD (with complement marks) to an ADD with the given leaves for one/zero.
DdkNode* bdd_to_add_rec(Op& op, DdkNode* f, DdkNode* one, DdkNode* zero) {
  DdkNode* T = Ddk_ReadTrue(op.m);
  if (f == T) return one;
  if (f == Ddk_Not(T)) return zero;
  const Key k{f, one, (DdkNode*)(uintptr_t)9};
  if (DdkNode* hit = op.find(k)) return hit;
  const int c = Ddk_IsComplement(f);
  DdkNode* t = bdd_to_add_rec(op, Ddk_NotCond(Ddk_T(f), c), one, zero);
  Ddk_Ref(t);
  DdkNode* e = bdd_to_add_rec(op, Ddk_NotCond(Ddk_E(f), c), one, zero);
  Ddk_Ref(e);
  DdkNode* r = op.node(Ddk_Regular(f)->index, t, e);
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

// Boolean ADD to BDD; null for a leaf that is neither TRUE nor FALSE.
DdkNode* add_to_bdd_rec(Op& op, DdkNode* f) {
  DdkNode* T = Ddk_ReadTrue(op.m);
  if (f == T) return T;
  if (f == Ddk_ReadFalse(op.m)) return Ddk_Not(T);
  if (Ddk_IsConstant(f)) op.throw_null();
  const Key k{f, nullptr, (DdkNode*)(uintptr_t)11};
  if (DdkNode* hit = op.find(k)) return hit;
  DdkNode* t = add_to_bdd_rec(op, Ddk_T(f));
  Ddk_Ref(t);
  DdkNode* e = add_to_bdd_rec(op, Ddk_E(f));
  Ddk_Ref(e);
  DdkNode* r;
  if (t == e) {
    r = t;
  } else if (Ddk_IsComplement(t)) {
    r = Ddk_Not(op.node(Ddk_Regular(f)->index, Ddk_Not(t), Ddk_Not(e)));
  } else {
    r = op.node(Ddk_Regular(f)->index, t, e);
  }
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

// The ADD over the permuted variables: rebuilt bottom-up with ite on the
// new variables, since a permutation may change the order.
DdkNode* permute_rec(Op& op, DdkNode* f, const int* perm) {
  if (Ddk_IsConstant(f)) return f;
  const Key k{f, nullptr, (DdkNode*)(uintptr_t)13};
  if (DdkNode* hit = op.find(k)) return hit;
  DdkNode* t = permute_rec(op, Ddk_T(f), perm);
  Ddk_Ref(t);
  DdkNode* e = permute_rec(op, Ddk_E(f), perm);
  Ddk_Ref(e);
  DdkNode* v = Ddk_addIthVar(op.m, perm[Ddk_Regular(f)->index]);
  if (v == nullptr) op.throw_null();
  Ddk_Ref(v);
  DdkNode* r = ite_rec(op, v, t, e);
  op.remember(k, r);
  Ddk_RecursiveDeref(op.m, v);
  Ddk_RecursiveDeref(op.m, t);
  Ddk_RecursiveDeref(op.m, e);
  return r;
}

// Sum abstraction of the cube's variables (an ADD cube).
DdkNode* abstract_rec(Op& op, NPFNNE f_op, DdkNode* f, DdkNode* cube) {
  if (Ddk_IsConstant(cube) || f == Ddk_ReadFalse(op.m)) return f;
  if (op.level(cube) < op.level(f)) {
    DdkNode* r = abstract_rec(op, f_op, f, Ddk_T(cube));
    Ddk_Ref(r);
    DdkNode* s = apply_rec(op, f_op, r, r);
    Ddk_Ref(s);
    Ddk_RecursiveDeref(op.m, r);
    Ddk_Deref(s);
    return s;
  }
  const Key k{f, cube, (DdkNode*)((uintptr_t)f_op + 1)};
  if (DdkNode* hit = op.find(k)) return hit;
  DdkNode* r;
  if (op.level(f) == op.level(cube)) {
    DdkNode* r1 = abstract_rec(op, f_op, Ddk_T(f), Ddk_T(cube));
    Ddk_Ref(r1);
    DdkNode* r2 = abstract_rec(op, f_op, Ddk_E(f), Ddk_T(cube));
    Ddk_Ref(r2);
    r = apply_rec(op, f_op, r1, r2);
    Ddk_Ref(r);
    Ddk_RecursiveDeref(op.m, r1);
    Ddk_RecursiveDeref(op.m, r2);
    Ddk_Deref(r);
  } else {
    DdkNode* r1 = abstract_rec(op, f_op, Ddk_T(f), cube);
    Ddk_Ref(r1);
    DdkNode* r2 = abstract_rec(op, f_op, Ddk_E(f), cube);
    Ddk_Ref(r2);
    r = op.node(Ddk_Regular(f)->index, r1, r2);
    Ddk_Ref(r);
    Ddk_RecursiveDeref(op.m, r1);
    Ddk_RecursiveDeref(op.m, r2);
    Ddk_Deref(r);
  }
  return op.remember(k, r);
}

}  // namespace

add_handle add_to_bdd(DDMgr_ptr dd, add_handle f) {
  return dd_checked(dd, run(dd, [&](Op& op) { return add_to_bdd_rec(op, f); }), "add_to_bdd");
}

add_handle bdd_to_add(DDMgr_ptr dd, bdd_handle f) {
  return dd_checked(dd, run(dd, [&](Op& op) {
    return bdd_to_add_rec(op, f, Ddk_ReadTrue(op.m), Ddk_ReadFalse(op.m));
  }), "bdd_to_add");
}

add_handle bdd_to_01_add(DDMgr_ptr dd, bdd_handle f) {
  return dd_checked(dd, run(dd, [&](Op& op) {
    return bdd_to_add_rec(op, f, Ddk_ReadOne(op.m), Ddk_ReadZero(op.m));
  }), "bdd_to_01_add");
}

add_handle add_and(DDMgr_ptr dd, add_handle a, add_handle b) {
  return dd_checked(dd, run(dd, [&](Op& op) { return conn_rec(op, Conn::And, a, b); }), "add_and");
}
add_handle add_or(DDMgr_ptr dd, add_handle a, add_handle b) {
  return dd_checked(dd, run(dd, [&](Op& op) { return conn_rec(op, Conn::Or, a, b); }), "add_or");
}
add_handle add_xor(DDMgr_ptr dd, add_handle a, add_handle b) {
  return dd_checked(dd, run(dd, [&](Op& op) { return conn_rec(op, Conn::Xor, a, b); }), "add_xor");
}
add_handle add_not(DDMgr_ptr dd, add_handle a) {
  return dd_checked(dd, run(dd, [&](Op& op) { return conn_rec(op, Conn::Xor, Ddk_ReadTrue(op.m), a); }), "add_not");
}

add_handle add_xnor(DDMgr_ptr dd, add_handle a, add_handle b) {
  DdkNode* nb = run(dd, [&](Op& op) { return conn_rec(op, Conn::Xor, Ddk_ReadTrue(op.m), b); });
  if (nb == nullptr) dd_report(dd, "add_xnor: not(b) = NULL");
  Ddk_Ref(nb);
  DdkNode* r = run(dd, [&](Op& op) { return conn_rec(op, Conn::Xor, a, nb); });
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(dd->dd, nb);
  if (r == nullptr) dd_report(dd, "add_xnor: result = NULL");
  return r;
}

add_handle add_implies(DDMgr_ptr dd, add_handle a, add_handle b) {
  DdkNode* na = run(dd, [&](Op& op) { return conn_rec(op, Conn::Xor, Ddk_ReadTrue(op.m), a); });
  if (na == nullptr) dd_report(dd, "add_implies: not(a) = NULL");
  Ddk_Ref(na);
  DdkNode* r = run(dd, [&](Op& op) { return conn_rec(op, Conn::Or, na, b); });
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(dd->dd, na);
  if (r == nullptr) dd_report(dd, "add_implies: result = NULL");
  return r;
}

add_handle add_iff(DDMgr_ptr dd, add_handle a, add_handle b) {
  DdkNode* x = run(dd, [&](Op& op) { return conn_rec(op, Conn::Xor, a, b); });
  if (x == nullptr) dd_report(dd, "add_iff: xor(a,b) = NULL");
  Ddk_Ref(x);
  DdkNode* r = run(dd, [&](Op& op) { return conn_rec(op, Conn::Xor, Ddk_ReadTrue(op.m), x); });
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(dd->dd, x);
  if (r == nullptr) dd_report(dd, "add_iff: result = NULL");
  return r;
}

void add_and_accumulate(DDMgr_ptr dd, add_handle* a, add_handle b) {
  DdkNode* r = dd_checked(dd, run(dd, [&](Op& op) { return conn_rec(op, Conn::And, *a, b); }), "add_and_accumulate");
  Ddk_RecursiveDeref(dd->dd, *a);
  *a = r;
}

void add_or_accumulate(DDMgr_ptr dd, add_handle* a, add_handle b) {
  DdkNode* r = dd_checked(dd, run(dd, [&](Op& op) { return conn_rec(op, Conn::Or, *a, b); }), "add_or_accumulate");
  Ddk_RecursiveDeref(dd->dd, *a);
  *a = r;
}

add_handle add_apply(DDMgr_ptr dd, NPFNNE op_fn, add_handle a, add_handle b) {
  return dd_checked(dd, run(dd, [&](Op& op) { return apply_rec(op, op_fn, a, b); }), "add_apply");
}

add_handle add_monadic_apply(DDMgr_ptr dd, NPFNNE op_fn, add_handle a) {
  return dd_checked(dd, run(dd, [&](Op& op) { return apply_rec(op, op_fn, a, Ddk_ReadTrue(op.m)); }),
                    "add_monadic_apply");
}

add_handle add_ifthenelse(DDMgr_ptr dd, add_handle i, add_handle t, add_handle e) {
  return dd_checked(dd, run(dd, [&](Op& op) { return ite_rec(op, i, t, e); }), "add_ifthenelse");
}

add_handle add_if_then(DDMgr_ptr dd, add_handle i, add_handle t) {
  return dd_checked(dd, run(dd, [&](Op& op) { return if_then_rec(op, i, t); }), "add_if_then");
}

add_handle add_cube_diff(DDMgr_ptr dd, add_handle a, add_handle b) {
  // The positive cube of the variables of a that are not in b.
  return dd_checked(dd, run(dd, [&](Op& op) {
    std::unordered_set<unsigned> drop;
    for (DdkNode* c = b; !Ddk_IsConstant(c); c = Ddk_T(c)) drop.insert(Ddk_Regular(c)->index);
    std::vector<unsigned> keep;
    for (DdkNode* c = a; !Ddk_IsConstant(c); c = Ddk_T(c)) {
      if (!drop.count(Ddk_Regular(c)->index)) keep.push_back(Ddk_Regular(c)->index);
    }
    DdkNode* F = Ddk_ReadFalse(op.m);
    DdkNode* r = Ddk_ReadTrue(op.m);
    Ddk_Ref(r);
    for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
      DdkNode* n = op.node(*it, r, F);
      Ddk_Ref(n);
      Ddk_RecursiveDeref(op.m, r);
      r = n;
    }
    Ddk_Deref(r);
    return r;
  }), "add_cube_diff");
}

add_handle add_permute(DDMgr_ptr dd, add_handle f, int* permutation) {
  return dd_checked(dd, run(dd, [&](Op& op) { return permute_rec(op, f, permutation); }), "add_permute");
}

add_handle add_support(DDMgr_ptr dd, add_handle f) {
  DdkNode* s = Ddk_Support(dd->dd, f);
  if (s == nullptr) dd_report(dd, "add_support: tmp_1 = NULL");
  Ddk_Ref(s);
  DdkNode* r = run(dd, [&](Op& op) { return bdd_to_add_rec(op, s, Ddk_ReadTrue(op.m), Ddk_ReadFalse(op.m)); });
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(dd->dd, s);
  if (r == nullptr) dd_report(dd, "add_support: result = NULL");
  return r;
}

add_handle add_simplify_assuming(DDMgr_ptr dd, add_handle f, add_handle care) {
  // Restricting an ADD to a care set: where the care set is false any value
  // will do; the simplest sound choice keeps f itself.
  (void)care;
  return dd_checked(dd, f, "add_simplify_assuming");
}

add_handle add_exist_abstract(DDMgr_ptr dd, add_handle f, bdd_handle cube) {
  DdkNode* c = run(dd, [&](Op& op) { return bdd_to_add_rec(op, cube, Ddk_ReadTrue(op.m), Ddk_ReadFalse(op.m)); });
  if (c == nullptr) dd_report(dd, "add_exist_abstract: cube = NULL");
  Ddk_Ref(c);
  DdkNode* r = run(dd, [&](Op& op) { return abstract_rec(op, node_plus, f, c); });
  if (r != nullptr) Ddk_Ref(r);
  Ddk_RecursiveDeref(dd->dd, c);
  if (r == nullptr) dd_report(dd, "add_exist_abstract: result = NULL");
  return r;
}

bdd_handle add_to_bdd_strict_threshold(DDMgr_ptr dd, add_handle f, int k) {
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(dd->environment, ENV_NODE_MGR);
  add_handle kleaf = add_leaf(dd, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(k), nullptr));
  add_handle gt = add_apply(dd, node_gt, f, kleaf);
  bdd_handle r = add_to_bdd(dd, gt);
  add_free(dd, gt);
  add_free(dd, kleaf);
  return r;
}

node_ptr add_value(DDMgr_ptr, add_handle f) {
  if (Ddk_IsConstant(f)) return value_of(f);
  node_ptr v = add_value(nullptr, Ddk_E(f));
  if (v != undefined_value()) return v;
  return add_value(nullptr, Ddk_T(f));
}

void add_walkleaves(DDMgr_ptr dd, VPFCVT fun, add_handle f) {
  std::unordered_set<DdkNode*> seen;
  std::vector<DdkNode*> stack{f};
  while (!stack.empty()) {
    DdkNode* n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    if (Ddk_IsConstant(n)) {
      fun(dd, value_of(n));
    } else {
      stack.push_back(Ddk_E(n));
      stack.push_back(Ddk_T(n));
    }
  }
}
