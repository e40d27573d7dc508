// LTL shapes, syntactic implication, equality propagation and the
// SB00/EH00 rewriting. Every rewrite keeps the formula equivalent on infinite
// words; the "changed" flags drive the outer loops to a fixpoint.
#include "kavri/core/sugar/sugarLTLRewrite.h"

#include <cstdint>

#include <cstdio>

#include "kavri/core/sugar/sugarMemo.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/MasterLogicRecognizer.h"

namespace {

// Simplifies LTL formulas held as shared nodes and splits the result into parts for a transition
// system. The rewriter works bottom-up: it rewrites the operands, propagates equalities through
// conjunctions, then tries temporal rules whose side conditions come from the syntactic
// implication test and the duals. The builders for not, and, or use that same test to drop
// redundant operands. Nodes are compared by pointer throughout, so formulas must come from the
// node manager of the environment in use. Two memo tables per environment hold implication answers
// and rewrite results. The extraction functions at the end sort conjuncts into initial, invariant,
// transition and remaining parts.
int type(node_ptr n) { return node_get_type(n); }
bool is_num(node_ptr n, int v) { return n != nullptr && type(n) == NUMBER && node_get_int(n) == v; }
// Boolean constants come in two spellings, the constant nodes and the numbers 1 and 0; both are
// accepted here, while the shape tests further down look for the constant nodes alone.
bool is_true(node_ptr n) { return n != nullptr && (type(n) == TRUEEXP || is_num(n, 1)); }
bool is_false(node_ptr n) { return n != nullptr && (type(n) == FALSEEXP || is_num(n, 0)); }
node_ptr mk(NodeMgr_ptr m, int t, node_ptr l = nullptr, node_ptr r = nullptr) { return NodeMgr_find_node(m, t, l, r); }
// One-directional: it asks whether a is the negation of b, so callers that want either order ask
// twice with the arguments swapped.
bool is_not_of(node_ptr a, node_ptr b) { return a != nullptr && type(a) == NOT && car(a) == b; }

TarvoEnv_ptr env_of_mgr(NodeMgr_ptr m) { return EnvObject_get_environment(ENV_OBJECT(m)); }
TarvoEnv_ptr env_of_st(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
// Nodes built for a symbol table come from the manager of the same environment, which keeps
// pointer comparison with the incoming formula meaningful.
NodeMgr_ptr mgr_of(SymbTable_ptr st) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of_st(st), ENV_NODE_MGR); }

// Says where the equality propagation and the rewriter stop descending. The children of a DOT, BIT
// or ARRAY are parts of a name, not subformulas. The closing range test depends on the word and
// real number tokens being numbered contiguously. The node must not be null.
bool is_leaf(node_ptr f)
{
  switch (type(f)) {
    case FAILURE: case ARRAY: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT: case BIT: return true;
    default: return type(f) >= NUMBER_UNSIGNED_WORD && type(f) <= NUMBER_EXP;
  }
}

}  // namespace

/* ------------------------------------------------------------- shapes */

bool LTL_treecmp(node_ptr a, node_ptr b)
{
  // Recursion goes into the left child and the loop follows the right one, so a long right-nested
  // chain does not deepen the stack.
  for (;;) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a == b) return true;
    // The left field of an atom or a number is a payload rather than a node, so both types have to
    // be settled before the recursion below would follow it.
    if (type(a) == ATOM) return type(b) == ATOM && car(a) == car(b);
    if (type(a) == NUMBER) return type(b) == NUMBER && car(a) == car(b);
    if (type(a) != type(b)) return false;
    if (!LTL_treecmp(car(a), car(b))) return false;
    a = cdr(a);
    b = cdr(b);
  }
}

// Accepts G p and its release form FALSE R p. The node must not be null, and the operand getter
// below is meaningful only after this test has succeeded: for anything that is not OP_GLOBAL it
// simply takes the right child.
bool LTL_is_Globally(node_ptr f)
{
  return type(f) == OP_GLOBAL || (type(f) == RELEASES && car(f) != nullptr && type(car(f)) == FALSEEXP);
}
node_ptr LTL_Globally_get_phi(node_ptr f) { return type(f) == OP_GLOBAL ? car(f) : cdr(f); }
// Accepts F p and TRUE U p, with the same contract between test and getter as for globally.
bool LTL_is_Eventually(node_ptr f)
{
  return type(f) == OP_FUTURE || (type(f) == UNTIL && car(f) != nullptr && type(car(f)) == TRUEEXP);
}
node_ptr LTL_Eventually_get_phi(node_ptr f) { return type(f) == OP_FUTURE ? car(f) : cdr(f); }

// Sets the flag when it simplifies but does not clear it otherwise, so one flag can gather the
// outcome of several calls. A double negation loses both signs: for !p the result is p.
node_ptr LTL_make_not(NodeMgr_ptr m, node_ptr f, bool* changed)
{
  if (is_true(f)) {
    *changed = true;
    return mk(m, FALSEEXP);
  }
  if (is_false(f)) {
    *changed = true;
    return mk(m, TRUEEXP);
  }
  if (type(f) == NOT) {
    *changed = true;
    return car(f);
  }
  return mk(m, NOT, f);
}

// Builds a formula equivalent to the negation of f, moving the negation towards the atoms. It
// stops at an existing NOT, whose operand is returned as it stands. For example p U !q becomes !p
// R q. A type without a case ends the run, so callers must keep to the operators listed.
node_ptr LTL_dual(NodeMgr_ptr m, node_ptr f)
{
  auto d = [&](node_ptr x) { return LTL_dual(m, x); };
  switch (type(f)) {
    case ATOM: case DOT: case BIT: case ARRAY: return mk(m, NOT, f);
    case TRUEEXP: return mk(m, FALSEEXP);
    case FALSEEXP: return mk(m, TRUEEXP);
    // A negated implication keeps its premise and refutes its conclusion: the dual of p -> q is p
    // & !q.
    case IMPLIES: return mk(m, AND, car(f), d(cdr(f)));
    // Negating one side is enough to negate an equivalence, so the left operand stays untouched.
    case IFF: return mk(m, IFF, car(f), d(cdr(f)));
    case OR: return mk(m, AND, d(car(f)), d(cdr(f)));
    case AND: return mk(m, OR, d(car(f)), d(cdr(f)));
    case NOT: return car(f);
    case UNTIL: return mk(m, RELEASES, d(car(f)), d(cdr(f)));
    case RELEASES: return mk(m, UNTIL, d(car(f)), d(cdr(f)));
    case OP_NEXT: case PSL_X: return mk(m, OP_NEXT, d(car(f)));
    // The duals of globally and eventually are built in until and release form; the shape tests
    // recognise these, so rules for G and F still apply to them.
    case OP_GLOBAL: return mk(m, UNTIL, mk(m, TRUEEXP), d(car(f)));
    case OP_FUTURE: return mk(m, RELEASES, mk(m, FALSEEXP), d(car(f)));
    case EQUAL: return mk(m, NOTEQUAL, car(f), cdr(f));
    case NOTEQUAL: return mk(m, EQUAL, car(f), cdr(f));
    // The other comparisons are atoms too: their negation is the opposite
    // comparison, or a negated atom.
    case LT: return mk(m, GE, car(f), cdr(f));
    case GE: return mk(m, LT, car(f), cdr(f));
    case GT: return mk(m, LE, car(f), cdr(f));
    case LE: return mk(m, GT, car(f), cdr(f));
    case SETIN: return mk(m, NOT, f);
    case NEXT: return mk(m, NEXT, d(car(f)));
    // The equality propagation also runs on PSL formulas before they are
    // turned into LTL, so the implication test meets the PSL temporal
    // operators: they take the duals of their LTL counterparts. Weak until,
    // (a U b) | G a, fails when b stays false until a does.
    case PSL_ALWAYS: return mk(m, UNTIL, mk(m, TRUEEXP), d(car(f)));
    case PSL_EVENTUALLY_STRONG: return mk(m, RELEASES, mk(m, FALSEEXP), d(car(f)));
    case PSL_UNTIL_STRONG: return mk(m, RELEASES, d(car(f)), d(cdr(f)));
    case PSL_UNTIL: return mk(m, UNTIL, d(cdr(f)), mk(m, AND, d(car(f)), d(cdr(f))));
    // The other one-step next operators, without a count: on infinite
    // words weak and strong next are the same.
    case PSL_NEXT: case PSL_NEXT_STRONG: case PSL_X_STRONG:
      if (cdr(f) == nullptr) return mk(m, OP_NEXT, d(car(f)));
      break;
    default: break;
  }
  StreamMgr_ptr s = (StreamMgr_ptr)TarvoEnv_get_value(env_of_mgr(m), ENV_STREAM_MANAGER);
  fprintf(StreamMgr_get_error_stream(s), "-- %s: Unknown node type: %d\n", "LTL_dual", type(f));
  UTILS_UNREACHABLE();
}

static bool puf_pef(node_ptr f, bool universal);

bool LTL_puf(node_ptr f) { return puf_pef(f, true); }
bool LTL_pef(node_ptr f) { return puf_pef(f, false); }

// One walk answers two dual questions. With u set, a true answer means that f, once true, stays
// true at later positions; with u clear, that f is true now whenever it is true later. The
// rewriter uses this to drop the left operand: q U F p is F p, and q R G p is G p. Atoms fail both
// tests, constants pass both.
static bool puf_pef(node_ptr f, bool u)
{
  auto puf = [](node_ptr x) { return LTL_puf(x); };
  auto pef = [](node_ptr x) { return LTL_pef(x); };
  switch (type(f)) {
    case ATOM: case DOT: case BIT: case ARRAY: case EQUAL: case NOTEQUAL:
    case LT: case GT: case LE: case GE: case SETIN: return false;
    case TRUEEXP: case FALSEEXP: return true;
    case OP_GLOBAL: return u ? true : pef(car(f));
    case OP_FUTURE: return u ? puf(car(f)) : true;
    case OP_NEXT: return u ? puf(car(f)) : pef(car(f));
    // Negation exchanges the two properties, so the walk continues with the other question. The
    // premise of an implication is treated the same way, since it counts as negated.
    case NOT: return u ? pef(car(f)) : puf(car(f));
    case AND: case OR: return u ? puf(car(f)) && puf(cdr(f)) : pef(car(f)) && pef(cdr(f));
    case UNTIL:
      if (u) return puf(car(f)) && puf(cdr(f));
      return type(car(f)) == TRUEEXP || (pef(car(f)) && pef(cdr(f)));
    case RELEASES:
      if (u) return type(car(f)) == FALSEEXP || (puf(car(f)) && puf(cdr(f)));
      return pef(car(f)) && pef(cdr(f));
    case IMPLIES: return u ? pef(car(f)) && puf(cdr(f)) : puf(car(f)) && pef(cdr(f));
    // An equivalence uses each side both plainly and negated, so both operands must have both
    // properties.
    case IFF:
      return u ? pef(car(f)) && puf(cdr(f)) && puf(car(f)) && pef(cdr(f))
               : puf(car(f)) && pef(cdr(f)) && pef(car(f)) && puf(cdr(f));
    default:
      printf("-- %s: Unexpected operator %d\n", u ? "LTL_puf" : "LTL_pef", type(f));
      UTILS_UNREACHABLE();
  }
}

node_ptr LTL_rename_X_to_next(NodeMgr_ptr m, node_ptr f)
{
  if (f == nullptr) return nullptr;
  const int t = type(f);
  // The range test relies on the Boolean connectives being numbered contiguously from IMPLIES to
  // NOT. The walk passes through these alone, and an operand found below an OP_NEXT is kept
  // unchanged, so nested next operators are not renamed.
  if (t >= IMPLIES && t <= NOT) {
    node_ptr r = LTL_rename_X_to_next(m, cdr(f));
    node_ptr l = LTL_rename_X_to_next(m, car(f));
    return mk(m, t, l, r);
  }
  if (t == OP_NEXT) return mk(m, NEXT, car(f));
  return f;
}

/* -------------------------------------------------- syntactic implication */

bool LTL_syntactically_implies(NodeMgr_ptr m, node_ptr a, node_ptr b)
{
  // The cache belongs to the environment of the node manager: a table for
  // the whole process would outlive the nodes of an environment and answer
  // for different formulas built later at the same addresses (a => G a,
  // asked in an environment made after one that asked G a => a, was true:
  // LtlImplicationCache.LaterEnvironmentsGetTheirOwnAnswers).
  node_ptr key = mk(m, CONS, a, b);
  TarvoEnv_ptr env = env_of_mgr(m);
  // Zero stands for a pair not yet asked, so the answers are stored as 1 for true and 2 for false;
  // storing a plain false would look like a missing entry.
  const intptr_t known = (intptr_t)sugar_memoized(env, key, SUGAR_IMPLICATION_TABLE);
  if (known != 0) return known == 1;
  auto I = [&](node_ptr x, node_ptr y) { return LTL_syntactically_implies(m, x, y); };
  auto d = [&](node_ptr x) { return LTL_dual(m, x); };
  bool res = false;
  bool decided = false;
  const int ta = type(a), tb = type(b);
  // The rules are tried in turn, and one whose premises fail lets the next have a go. For G p => p
  // | q, the disjunction rule asks G p => p, and the globally rule reduces that to p => p, which
  // holds at once.
  if (LTL_treecmp(a, b) || is_true(b) || is_false(a)) res = true;
  else if (tb == AND && I(a, car(b)) && I(a, cdr(b))) res = true;
  else if (ta == AND && (I(car(a), b) || I(cdr(a), b))) res = true;
  else if (tb == OR && (I(a, car(b)) || I(a, cdr(b)))) res = true;
  else if (tb == IMPLIES && (I(a, d(car(b))) || I(a, cdr(b)))) res = true;
  else if (ta == OR && I(car(a), b) && I(cdr(a), b)) res = true;
  else if (ta == IMPLIES && I(d(car(a)), b) && I(cdr(a), b)) res = true;
  else if (LTL_is_Globally(a) && I(LTL_Globally_get_phi(a), b)) res = true;
  else if (LTL_is_Globally(a) && LTL_is_Globally(b) && I(LTL_Globally_get_phi(a), LTL_Globally_get_phi(b))) res = true;
  else if (LTL_is_Eventually(b) && I(a, LTL_Eventually_get_phi(b))) res = true;
  else if (LTL_is_Eventually(a) && LTL_is_Eventually(b) && I(LTL_Eventually_get_phi(a), LTL_Eventually_get_phi(b))) res = true;
  else if (tb == UNTIL && I(a, cdr(b))) res = true;
  else if (ta == RELEASES && I(cdr(a), b)) res = true;
  else if (ta == UNTIL && I(car(a), b) && I(cdr(a), b)) res = true;
  else if (tb == RELEASES && I(a, car(b)) && I(a, cdr(b))) res = true;
  else if (ta == UNTIL && tb == UNTIL && I(car(a), car(b)) && I(cdr(a), cdr(b))) res = true;
  else if (ta == RELEASES && tb == RELEASES && I(car(a), car(b)) && I(cdr(a), cdr(b))) res = true;
  else if (ta == NOT && tb == NOT) {
    // Contraposition: !x implies !y exactly when y implies x, hence the swapped operands.
    res = I(car(b), car(a));
    decided = true;
  } else if (ta == IFF) {
    // An equivalence is spelled out as two implications joined by AND, so that the conjunction and
    // implication rules can work on it.
    res = I(mk(m, AND, mk(m, IMPLIES, car(a), cdr(a)), mk(m, IMPLIES, cdr(a), car(a))), b);
    decided = true;
  } else if (tb == IFF) {
    res = I(a, mk(m, AND, mk(m, IMPLIES, car(b), cdr(b)), mk(m, IMPLIES, cdr(b), car(b))));
    decided = true;
  }
  (void)decided;
  sugar_memoize(env, key, (void*)(intptr_t)(res ? 1 : 2), SUGAR_IMPLICATION_TABLE);
  return res;
}

// Keeps the stronger operand when one implies the other: p & G p gives G p. With check set it also
// looks for contradictions through the duals: in G p & F !p, the dual of the right side is FALSE R
// p, which G p implies, so the result is FALSE. With check clear that search is skipped, and with
// it the duals it would build. The flag is set on any simplification and otherwise left alone.
node_ptr LTL_make_and(NodeMgr_ptr m, node_ptr a, node_ptr b, bool* changed, bool check)
{
  node_ptr r = nullptr;
  if (a == b) r = a;
  else if (is_not_of(a, b) || is_not_of(b, a)) r = mk(m, FALSEEXP);
  else if (is_true(a)) r = b;
  else if (is_false(a)) r = mk(m, FALSEEXP);
  else if (is_true(b)) r = a;
  else if (is_false(b)) r = mk(m, FALSEEXP);
  else if (LTL_syntactically_implies(m, a, b)) r = a;
  else if (LTL_syntactically_implies(m, b, a)) r = b;
  else if (check && (LTL_syntactically_implies(m, a, LTL_dual(m, b)) || LTL_syntactically_implies(m, b, LTL_dual(m, a))))
    r = mk(m, FALSEEXP);
  if (r != nullptr) {
    *changed = true;
    return r;
  }
  return mk(m, AND, a, b);
}

// Keeps the weaker operand, the reverse of the conjunction: p | F p gives F p. It finds
// tautologies when the dual of one side implies the other: in !p | F p, the dual of F p is FALSE R
// !p, which implies !p, so the result is TRUE. This search has no switch.
node_ptr LTL_make_or(NodeMgr_ptr m, node_ptr a, node_ptr b, bool* changed)
{
  node_ptr r = nullptr;
  if (a == b) r = a;
  else if (is_not_of(a, b) || is_not_of(b, a)) r = mk(m, TRUEEXP);
  else if (is_true(a)) r = mk(m, TRUEEXP);
  else if (is_false(a)) r = b;
  else if (is_true(b)) r = mk(m, TRUEEXP);
  else if (is_false(b)) r = a;
  else if (LTL_syntactically_implies(m, a, b)) r = b;
  else if (LTL_syntactically_implies(m, b, a)) r = a;
  else if (LTL_syntactically_implies(m, LTL_dual(m, b), a) || LTL_syntactically_implies(m, LTL_dual(m, a), b))
    r = mk(m, TRUEEXP);
  if (r != nullptr) {
    *changed = true;
    return r;
  }
  return mk(m, OR, a, b);
}

/* ------------------------------------------------- equality propagation */

namespace {
// A by-value copy of what the symbol table says about an expression, so the results for both sides
// of an equality can be held together. An expression may be neither constant nor variable.
struct Resolved {
  bool constant = false, var = false;
  node_ptr name = nullptr;
};
Resolved resolve(SymbTable_ptr st, node_ptr e)
{
  Resolved r;
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, e, nullptr);
  r.constant = ResolveSymbol_is_constant(rs);
  r.var = ResolveSymbol_is_var(rs);
  r.name = ResolveSymbol_get_resolved_name(rs);
  return r;
}
// True only when the value is known to lie outside the variable's enumeration. A non-variable, a
// missing type or a type other than an enumeration gives false, meaning undecided. Values are
// matched by node.
bool enum_lacks(SymbTable_ptr st, const Resolved& var, node_ptr value)
{
  if (!var.var) return false;
  SymbType_ptr t = SymbTable_get_var_type(st, var.name);
  if (t == nullptr || SymbType_get_tag(t) != SYMB_TYPE_ENUM) return false;
  for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l))
    if (car(l) == value) return false;
  return true;
}
}  // namespace

// Expects an EQUAL or NOTEQUAL node. When nothing can be decided the rebuilt node is e itself, and
// callers rely on that by testing the result against e.
node_ptr LTL_simplify_equal_and_notequal(SymbTable_ptr st, node_ptr e, bool* changed)
{
  NodeMgr_ptr m = mgr_of(st);
  node_ptr l = car(e), r = cdr(e);
  if (l == r) {
    *changed = true;
    return mk(m, type(e) == NOTEQUAL ? FALSEEXP : TRUEEXP);
  }
  const Resolved rl = resolve(st, l), rr = resolve(st, r);
  // Equal nodes were handled above, so two constants here differ. A constant outside the
  // variable's enumeration works the same way: for x in {a, b}, x = c is FALSE and x != c is TRUE.
  if ((rl.constant && rr.constant) || (rr.constant && enum_lacks(st, rl, r)) || (rl.constant && enum_lacks(st, rr, l))) {
    *changed = true;
    // Two different constants: an equality is false, an inequality true.
    return mk(m, type(e) == EQUAL ? FALSEEXP : TRUEEXP);
  }
  return mk(m, type(e), l, r);
}

// Gathers the equalities that must hold whenever f does, so it goes through AND and nothing else.
// Each find is put in front: for e1 & e2 the list is e2, e1.
node_ptr collect_and_equal(NodeMgr_ptr m, node_ptr f, node_ptr list)
{
  if (f == nullptr) return list;
  if (type(f) == EQUAL) return NodeMgr_cons(m, f, list);
  if (type(f) == AND) return collect_and_equal(m, cdr(f), collect_and_equal(m, car(f), list));
  return list;
}

// Simplifies f on the assumption that eq holds, and removes eq itself from f. The result equals f
// only in conjunction with eq, so the caller has to add eq back. Only conjuncts that are
// equalities are examined; the others pass through unchanged.
node_ptr LTL_and_equal_simplify_aux(SymbTable_ptr st, node_ptr f, node_ptr eq, bool* changed)
{
  NodeMgr_ptr m = mgr_of(st);
  if (f == nullptr) return nullptr;
  if (type(f) == AND) {
    bool cl = false, cr = false;
    node_ptr l = LTL_and_equal_simplify_aux(st, car(f), eq, &cl);
    node_ptr r = LTL_and_equal_simplify_aux(st, cdr(f), eq, &cr);
    node_ptr res = LTL_make_and(m, l, r, changed, false);
    if (!*changed) *changed = cl ? cl : cr;
    return res;
  }
  if (type(f) != EQUAL) return f;
  if (f == eq) {
    *changed = true;
    return mk(m, TRUEEXP);
  }
  node_ptr s1 = LTL_simplify_equal_and_notequal(st, f, changed);
  if (type(s1) == FALSEEXP) return s1;
  // A conjunct that is trivially true may be replaced by the assumption, because the caller
  // conjoins that anyway.
  if (type(s1) == TRUEEXP) return LTL_simplify_equal_and_notequal(st, eq, changed);
  node_ptr s2 = LTL_simplify_equal_and_notequal(st, eq, changed);
  // The assumption itself cannot hold, so the whole conjunction is false.
  if (type(s2) == FALSEEXP) return s2;
  if (type(s2) == TRUEEXP) return s1;
  const Resolved a1 = resolve(st, car(s1)), b1 = resolve(st, cdr(s1));
  if (a1.var && b1.var) return s1;
  const Resolved a2 = resolve(st, car(s2)), b2 = resolve(st, cdr(s2));
  // (variable, constant) pairs; anything else is left unchanged.
  auto orient = [](node_ptr e, const Resolved& a, const Resolved& b, node_ptr* v, node_ptr* c) {
    if (a.var && b.constant) {
      *v = car(e);
      *c = cdr(e);
      return true;
    }
    if (b.var && a.constant) {
      *v = cdr(e);
      *c = car(e);
      return true;
    }
    return false;
  };
  // Both equalities are brought into the form variable = constant, so x = 1 and 1 = x compare
  // alike. Under the assumption x = 1, the conjunct 1 = x becomes TRUE and x = 2 becomes FALSE; an
  // equality on another variable stays.
  node_ptr v1, c1, v2, c2;
  if (!orient(s1, a1, b1, &v1, &c1)) return s1;
  if (!orient(s2, a2, b2, &v2, &c2)) return mk(m, EQUAL, v1, c1);
  if (v1 == v2 && c1 == c2) {
    *changed = true;
    return mk(m, TRUEEXP);
  }
  if (v1 == v2) {
    *changed = true;
    return mk(m, FALSEEXP);
  }
  return mk(m, EQUAL, v1, c1);
}

node_ptr LTL_and_equal_simplify(SymbTable_ptr st, node_ptr f, bool* changed)
{
  NodeMgr_ptr m = mgr_of(st);
  if (f == nullptr || is_leaf(f)) return f;
  if (type(f) == AND) {
    node_ptr eqs = collect_and_equal(m, f, nullptr);
    if (eqs == nullptr) {
      *changed = false;
    } else {
      node_ptr cur = f;
      for (node_ptr l = eqs; l != nullptr; l = cdr(l)) {
        node_ptr e = car(l);
        const Resolved rl = resolve(st, car(e)), rr = resolve(st, cdr(e));
        // Skips an equality that has a variable on one side and no constant on either, such as x =
        // y: it gives no value to propagate.
        if (!(rl.constant || rr.constant || (!rl.var && !rr.var))) continue;
        bool scratch = false;
        node_ptr s = LTL_simplify_equal_and_notequal(st, e, &scratch);
        if (s == e) {
          bool fa = false;
          // The equality is first taken out of the conjunction while it simplifies the rest, then
          // put back in front. In x = 1 & x = 2, taking x = 2 first turns x = 1 into FALSE, and
          // the whole becomes FALSE. Later equalities work on the conjunction as already
          // rewritten.
          node_ptr a = LTL_and_equal_simplify_aux(st, cur, e, &fa);
          node_ptr b = LTL_make_and(m, e, a, changed, false);
          if (b != cur) *changed = true;
          cur = b;
        } else if (type(s) == FALSEEXP) {
          *changed = true;
          return s;
        } else {
          bool fa = false;
          // The equality is trivially true here, so it is removed and not put back.
          cur = LTL_and_equal_simplify_aux(st, cur, e, &fa);
          *changed = true;
        }
      }
      // Moving equalities to the front can reorder the conjuncts and end where it began. For x = 1
      // & y = 2, the pass for y = 2 gives y = 2 & x = 1, and the pass for x = 1 restores the first
      // order. The flag was raised on the way and must be cleared, or the fixpoint loops would go
      // on without progress.
      if (cur != f) {
        f = cur;
      } else {
        *changed = false;
      }
      // The conjunction may have collapsed to a constant or another leaf, whose children must not
      // be visited as formulas.
      if (f == nullptr || is_leaf(f)) return f;
    }
  }
  bool cl = false, cr = false;
  node_ptr l = LTL_and_equal_simplify(st, car(f), &cl);
  node_ptr r = LTL_and_equal_simplify(st, cdr(f), &cr);
  if (!*changed) *changed = cl ? cl : cr;
  return mk(m, type(f), l, r);
}

node_ptr LTL_simplify_and_equal(SymbTable_ptr st, node_ptr f)
{
  for (;;) {
    bool flag = false;
    node_ptr r = LTL_and_equal_simplify(st, f, &flag);
    // Stops on an unchanged node as well as on a clear flag, so a flag raised without effect
    // cannot keep the loop running.
    if (r == f || !flag) return r;
    f = r;
  }
}

/* --------------------------------------------------------- SB00 / EH00 */

namespace {
const char* const MEMO = "sb00_eh00_memoizing_hash";
}  // namespace

void sb00_eh00_memoize_init(TarvoEnv_ptr env) { sugar_memoize_init(env, MEMO); }
void sb00_eh00_memoize_quit(TarvoEnv_ptr env) { sugar_memoize_quit(env, MEMO); }
void sb00_eh00_memoize(TarvoEnv_ptr env, node_ptr key, node_ptr value) { sugar_memoize(env, key, value, MEMO); }
node_ptr sb00_eh00_memoized(TarvoEnv_ptr env, node_ptr key) { return (node_ptr)sugar_memoized(env, key, MEMO); }

// Repeats single passes until one reports no change, then records the final form under the formula
// first asked about, so a later request need not go through the intermediate forms.
node_ptr LTL_rewrite_SB00_EH00(SymbTable_ptr st, node_ptr f)
{
  node_ptr r = f;
  bool flag;
  do {
    flag = false;
    r = LTL_rewrite_SB00_EH00_aux(st, r, &flag);
  } while (flag);
  sb00_eh00_memoize(env_of_st(st), f, r);
  return r;
}

namespace {
// Whether p holds infinitely often, or from some point on for ever, does not depend on the
// position where one starts looking. The rules below can therefore move such formulas out of X, F
// and G.
bool is_gf(node_ptr f) { return LTL_is_Globally(f) && LTL_is_Eventually(LTL_Globally_get_phi(f)); }
bool is_fg(node_ptr f) { return LTL_is_Eventually(f) && LTL_is_Globally(LTL_Eventually_get_phi(f)); }
}  // namespace

// One bottom-up pass. Boolean operators are finished in the first switch; the rest go through
// equality propagation and then the temporal rules, where the first match wins. After a match the
// flag is set and the result is left for the next pass to simplify further.
node_ptr LTL_rewrite_SB00_EH00_aux(SymbTable_ptr st, node_ptr f, bool* changed)
{
  *changed = false;
  if (f == nullptr || is_leaf(f)) return f;
  NodeMgr_ptr m = mgr_of(st);
  TarvoEnv_ptr env = env_of_st(st);
  // The context is kept as it is, and only the formula under it is rewritten.
  if (type(f) == CONTEXT) return mk(m, CONTEXT, car(f), LTL_rewrite_SB00_EH00_aux(st, cdr(f), changed));
  // A stored result is returned with the flag still false, so a hit does not by itself ask for
  // another pass.
  if (node_ptr known = sb00_eh00_memoized(env, f)) return known;
  bool fl = false, fr = false;
  node_ptr t = LTL_rewrite_SB00_EH00_aux(st, car(f), &fl);
  // For unary operators the right child is null and comes back as null.
  node_ptr u = LTL_rewrite_SB00_EH00_aux(st, cdr(f), &fr);
  *changed = fl ? fl : fr;
  auto done = [&](node_ptr r) {
    *changed = true;
    sb00_eh00_memoize(env, f, r);
    return r;
  };
  auto keep = [&](node_ptr r) {
    sb00_eh00_memoize(env, f, r);
    return r;
  };
  switch (type(f)) {
    case IMPLIES:
      if (t == u) return done(mk(m, TRUEEXP));
      // Both cases reduce to the conclusion: p -> !p is !p, and !p -> p is p.
      if (is_not_of(t, u) || is_not_of(u, t)) return done(u);
      if (is_true(u) || is_false(t)) return done(mk(m, TRUEEXP));
      if (is_false(u)) {
        bool c = false;
        return done(type(t) == NOT ? car(t) : LTL_make_not(m, t, &c));
      }
      return keep(mk(m, IMPLIES, t, u));
    case IFF: {
      bool c = false;
      if (t == u) return done(mk(m, TRUEEXP));
      if (is_not_of(t, u) || is_not_of(u, t)) return done(mk(m, FALSEEXP));
      if (is_true(u)) return done(t);
      if (is_true(t)) return done(u);
      if (is_false(u)) return done(LTL_make_not(m, t, &c));
      if (is_false(t)) return done(LTL_make_not(m, u, &c));
      return keep(mk(m, IFF, t, u));
    }
    // The builder raises the flag itself when it simplifies, so the result is stored without
    // forcing another pass.
    case OR: return keep(LTL_make_or(m, t, u, changed));
    case AND: {
      if (LTL_is_Globally(t) && LTL_is_Globally(u)) {
        bool c = false;
        // Two globally operands merge into one, G p & G q into G (p & q), which also lets the
        // builder compare p with q directly.
        return done(mk(m, OP_GLOBAL, LTL_make_and(m, LTL_Globally_get_phi(t), LTL_Globally_get_phi(u), &c, true)));
      }
      return keep(LTL_make_and(m, t, u, changed, true));
    }
    case NOT: return keep(LTL_make_not(m, t, changed));
    default: break;
  }
  node_ptr n = LTL_and_equal_simplify(st, mk(m, type(f), t, u), changed);
  // The flag still carries changes made in the operands, so the temporal rules wait for a pass in
  // which the operands are settled. This early result is not stored.
  if (*changed) return n;
  auto X = [&](node_ptr a) { return mk(m, OP_NEXT, a); };
  auto F = [&](node_ptr a) { return mk(m, OP_FUTURE, a); };
  auto G = [&](node_ptr a) { return mk(m, OP_GLOBAL, a); };
  auto I = [&](node_ptr a, node_ptr b) { return LTL_syntactically_implies(m, a, b); };
  // Stores under the rebuilt node n, which can differ from f when an operand was replaced by a
  // stored result.
  auto finish = [&](node_ptr r) {
    *changed = true;
    sb00_eh00_memoize(env, n, r);
    return r;
  };
  const int tn = type(n);
  node_ptr a = car(n), b = cdr(n);
  if (tn == OP_NEXT) {
    if (type(a) == FALSEEXP || type(a) == TRUEEXP) return finish(a);
    if (is_fg(a) || is_gf(a)) return finish(a);
    if (type(a) == AND || type(a) == OR) {
      // A GF side first, on the right before the left; then an FG side.
      if (is_gf(cdr(a))) return finish(mk(m, type(a), X(car(a)), cdr(a)));
      if (is_gf(car(a))) return finish(mk(m, type(a), X(cdr(a)), car(a)));
      if (is_fg(cdr(a))) return finish(mk(m, type(a), X(car(a)), cdr(a)));
      if (is_fg(car(a))) return finish(mk(m, type(a), X(cdr(a)), car(a)));
    }
  }
  // Next distributes over until and release: X p U X q is X (p U q), which needs one next instead
  // of two.
  if ((tn == UNTIL || tn == RELEASES) && type(a) == OP_NEXT && b != nullptr && type(b) == OP_NEXT)
    return finish(X(mk(m, tn, car(a), car(b))));
  if (tn == UNTIL && type(b) == FALSEEXP) return finish(b);
  if (tn == RELEASES && type(b) == TRUEEXP) return finish(b);
  if (LTL_is_Eventually(n) && type(LTL_Eventually_get_phi(n)) == FALSEEXP) return finish(LTL_Eventually_get_phi(n));
  if (LTL_is_Globally(n) && type(LTL_Globally_get_phi(n)) == TRUEEXP) return finish(LTL_Globally_get_phi(n));
  if (tn == UNTIL) {
    // If a implies c, then a U (c U d) is just c U d, since the positions covered by a are covered
    // by c as well.
    if (type(b) == UNTIL && I(a, car(b))) return finish(b);
    if (I(a, b)) return finish(b);
    // When a holds wherever b fails, the left side adds no constraint: p U !p is F !p. The same
    // rule turns TRUE U b into the OP_FUTURE form.
    if (I(LTL_dual(m, b), a)) return finish(F(b));
    if (LTL_pef(b)) return finish(b);
  }
  if (LTL_is_Eventually(n)) {
    node_ptr p = LTL_Eventually_get_phi(n);
    if (type(p) == OP_NEXT) return finish(X(F(car(p))));
    if (is_gf(p)) return finish(p);
    if (type(p) == AND) {
      // F (p & G F q) splits into F p & G F q, because the second conjunct has the same value at
      // whichever position satisfies p.
      if (is_gf(cdr(p))) return finish(mk(m, AND, F(car(p)), cdr(p)));
      if (is_gf(car(p))) return finish(mk(m, AND, F(cdr(p)), car(p)));
      if (is_fg(cdr(p))) return finish(mk(m, AND, F(car(p)), cdr(p)));
      if (is_fg(car(p))) return finish(mk(m, AND, F(cdr(p)), car(p)));
    }
    // Eventually needs just the moment of fulfilment, so F (p U q) is F q.
    if (type(p) == UNTIL) return finish(F(cdr(p)));
  }
  if (LTL_is_Globally(n)) {
    node_ptr p = LTL_Globally_get_phi(n);
    if (type(p) == OP_NEXT) return finish(X(G(car(p))));
    if (is_fg(p)) return finish(p);
    if (type(p) == OR) {
      // Mirror image of the eventually rules: G (p | G F q) is G p | G F q, as the second disjunct
      // is either true everywhere or false everywhere.
      if (is_gf(cdr(p))) return finish(mk(m, OR, G(car(p)), cdr(p)));
      if (is_gf(car(p))) return finish(mk(m, OR, G(cdr(p)), car(p)));
      if (is_fg(cdr(p))) return finish(mk(m, OR, G(car(p)), cdr(p)));
      if (is_fg(car(p))) return finish(mk(m, OR, G(cdr(p)), car(p)));
    }
    // At each position p R q demands q at that position, so G (p R q) is G q.
    if (type(p) == RELEASES) return finish(G(cdr(p)));
  }
  if (tn == RELEASES) {
    // If b implies a, then b is released at the very position where it is first required, and b
    // now is all that remains.
    if (I(b, a)) return finish(b);
    // The dual of the UNTIL rule: where b holds, a does not, so a never
    // releases b and b must hold for ever. (Not "!a implies b": a and b
    // may hold together, releasing b at once: a R (b | !a) is not
    // G (b | !a) on the word where a and b hold, then a alone.)
    if (I(b, LTL_dual(m, a))) return finish(G(b));
    if (LTL_puf(b)) return finish(b);
  }
  if (LTL_is_Globally(n) && LTL_is_Globally(LTL_Globally_get_phi(n))) return finish(LTL_Globally_get_phi(n));
  if (LTL_is_Eventually(n) && LTL_is_Eventually(LTL_Eventually_get_phi(n))) return finish(LTL_Eventually_get_phi(n));
  if (LTL_is_Globally(n) && type(LTL_Globally_get_phi(n)) == AND) {
    node_ptr p = LTL_Globally_get_phi(n);
    bool fa = false, fb = false, c = false;
    // The conjuncts are rewritten again and an outer globally is stripped from each, since G (G p
    // & q) is G (p & q). If neither conjunct changes and the builder finds nothing, the same node
    // is rebuilt and the flag stays clear.
    node_ptr x = LTL_rewrite_SB00_EH00_aux(st, car(p), &fa);
    node_ptr y = LTL_rewrite_SB00_EH00_aux(st, cdr(p), &fb);
    *changed = fa ? fa : fb;
    node_ptr r;
    if (LTL_is_Globally(x) && LTL_is_Globally(y)) {
      r = G(LTL_make_and(m, LTL_Globally_get_phi(x), LTL_Globally_get_phi(y), &c, true));
      *changed = true;
    } else if (LTL_is_Globally(x)) {
      r = G(LTL_make_and(m, LTL_Globally_get_phi(x), y, &c, true));
      *changed = true;
    } else if (LTL_is_Globally(y)) {
      r = G(LTL_make_and(m, x, LTL_Globally_get_phi(y), &c, true));
      *changed = true;
    } else {
      r = G(LTL_make_and(m, x, y, &c, true));
      *changed = *changed || c;
    }
    sb00_eh00_memoize(env, n, r);
    return r;
  }
  // Dual of the case above, with OR in place of AND: F (F p | q) is F (p | q).
  if (LTL_is_Eventually(n) && type(LTL_Eventually_get_phi(n)) == OR) {
    node_ptr p = LTL_Eventually_get_phi(n);
    bool fa = false, fb = false, c = false;
    node_ptr x = LTL_rewrite_SB00_EH00_aux(st, car(p), &fa);
    node_ptr y = LTL_rewrite_SB00_EH00_aux(st, cdr(p), &fb);
    *changed = fa ? fa : fb;
    node_ptr r;
    if (LTL_is_Eventually(x) && LTL_is_Eventually(y)) {
      r = F(LTL_make_or(m, LTL_Eventually_get_phi(x), LTL_Eventually_get_phi(y), &c));
      *changed = true;
    } else if (LTL_is_Eventually(x)) {
      r = F(LTL_make_or(m, LTL_Eventually_get_phi(x), y, &c));
      *changed = true;
    } else if (LTL_is_Eventually(y)) {
      r = F(LTL_make_or(m, x, LTL_Eventually_get_phi(y), &c));
      *changed = true;
    } else {
      r = F(LTL_make_or(m, x, y, &c));
      *changed = *changed || c;
    }
    sb00_eh00_memoize(env, n, r);
    return r;
  }
  // No rule applied, so the node is recorded as its own result and later passes return it at once.
  sb00_eh00_memoize(env, n, n);
  return n;
}

namespace {

int logic_class(NodeMgr_ptr m, node_ptr f)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(m));
  auto r = (MasterLogicRecognizer_ptr)TarvoEnv_get_value(env, ENV_MASTER_LOGIC_RECOGNIZER);
  return (int)MasterLogicRecognizer_recognize(r, f, nullptr);
}

// A null accumulator stands for the empty conjunction. Adding goes through the simplifying
// builder, so an implied conjunct disappears and a contradictory one turns the accumulator into
// FALSE.
void conjoin(NodeMgr_ptr m, node_ptr* acc, node_ptr f)
{
  bool scratch = false;
  *acc = *acc == nullptr ? f : LTL_make_and(m, f, *acc, &scratch, true);
}

}  // namespace

// Splits the body of a globally: conjuncts classed as simple go to invar, those with a next go to
// trans with OP_NEXT renamed to NEXT. Thus p & X q adds p to invar and NEXT(q) to trans. A
// conjunct of another class ends the run. The accumulators are added to, so they must be
// initialised by the caller.
void Prop_extract_invar_trans(NodeMgr_ptr m, node_ptr f, node_ptr* invar, node_ptr* trans)
{
  while (f != nullptr && node_get_type(f) == AND) {
    Prop_extract_invar_trans(m, car(f), invar, trans);
    f = cdr(f);
  }
  if (f == nullptr) return;
  const int c = logic_class(m, f);
  if (c == EXP_SIMPLE) {
    conjoin(m, invar, f);
  } else if (c == EXP_NEXT) {
    conjoin(m, trans, LTL_rename_X_to_next(m, f));
  } else {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(m));
    fprintf(StreamMgr_get_error_stream((StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER)),
            "-- %s: unexpected type of expression\n", "Prop_extract_invar_trans");
    UTILS_UNREACHABLE();
  }
}

// Sorts the conjuncts of f. For p & G q & F r, with p, q and r simple, init receives p, invar
// receives q, and rest keeps F r. A null f changes nothing. Since init, invar and trans are
// extended, and rest is extended in one branch and assigned in others, callers should start them
// all as null.
void LTL_extract_invar_trans(NodeMgr_ptr m, node_ptr f, node_ptr* rest, node_ptr* init, node_ptr* invar,
                             node_ptr* trans)
{
  if (f == nullptr) return;
  // Tested before the split at AND, so a conjunction that is simple as a whole goes to init in one
  // piece. Without a globally around it, it constrains just the first state.
  if (logic_class(m, f) == EXP_SIMPLE) {
    conjoin(m, init, f);
    return;
  }
  if (LTL_is_Globally(f)) {
    node_ptr g = LTL_Globally_get_phi(f);
    const int c = logic_class(m, g);
    if (c == EXP_SIMPLE) conjoin(m, invar, g);
    else if (c == EXP_NEXT) Prop_extract_invar_trans(m, g, invar, trans);
    else conjoin(m, rest, f);
    return;
  }
  if (node_get_type(f) == AND) {
    // Each side gets its own remainder, because the recursive call may assign rest and would
    // overwrite what the other side left. The other three accumulators are shared by both calls.
    node_ptr ra = nullptr, rb = nullptr;
    LTL_extract_invar_trans(m, car(f), &ra, init, invar, trans);
    LTL_extract_invar_trans(m, cdr(f), &rb, init, invar, trans);
    bool scratch = false;
    if (ra != nullptr && rb != nullptr) *rest = LTL_make_and(m, ra, rb, &scratch, true);
    else *rest = ra != nullptr ? ra : rb;
    return;
  }
  *rest = f;
}
