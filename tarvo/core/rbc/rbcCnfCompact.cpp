// Compact (polarity-based) CNF conversion.
//
// Pass 1 counts, per vertex, the occurrences that need it true and those
// that need it false: a conjunction passes its polarity on, an equivalence
// passes "both" (counting double when it is itself needed both ways, since
// then each operand occurs twice per polarity), an if-then-else passes
// "both" to its condition and its own polarity to its branches. A vertex is
// walked again only when it is reached with a polarity it has not been
// needed in before.
//
// Pass 2 builds, bottom up, one clause graph per needed polarity. A vertex
// gets its own CNF variable (and a one-directional definition) only when it
// is needed more than once in a polarity; a disjunction whose distribution
// would cost more than a 2-by-2 product names its larger side with a fresh
// variable instead (the size rule). The root is named by a fresh variable c
// defined in the asked polarity; asserting c is left to the solver layer.
//
// Pass 3 frees the conversion records (one heap record per vertex, held in
// the vertex's data field during the conversion) and clears the fields.
#include <cstdint>

#include "tarvo/core/rbc/clg.h"
#include "tarvo/core/rbc/rbcInt.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"

namespace {

struct ConvRec {
  int neg;           // occurrences that need the vertex false
  int pos;           // occurrences that need the vertex true
  bool unconverted;
  clause_graph P;    // asserts the vertex true
  clause_graph N;    // asserts the vertex false
  clause_graph aux;  // if-then-else: the condition's positive graph
};

struct Compact {
  Rbc_Manager_t* mgr;
  int counter;            // private copy of the highest CNF variable
  clause_graph global;    // definitions collected so far
  Slist_ptr vars;
  clause_graph curP;
  clause_graph curN;
  int curPol;
  bool doubling;

  static ConvRec& rec(RbcNode v) { return *(ConvRec*)rbc_rec(v)->data; }

  int fresh() { return Rbc_get_node_cnf(mgr, RBC_FRESH_CNF_VAR, &counter); }

  void define(clause_graph g) { global = Clg_Conj(global, g); }

  // Whether distributing A ∨ B costs more than a 2-by-2 product.
  static bool too_big(clause_graph a, clause_graph b) {
    const int sa = Clg_Size(a);
    const int sb = Clg_Size(b);
    const int lo = sa < sb ? sa : sb;
    const int hi = sa < sb ? sb : sa;
    return lo > 2 || (lo == 2 && hi > 2);
  }

  // a ∨ b; when too big, the larger side (b when b_larger) is replaced, for
  // good, by a fresh u with the definition ¬u ∨ larger.
  clause_graph disj(clause_graph& a, clause_graph& b, bool b_larger) {
    if (too_big(a, b)) {
      clause_graph& big = b_larger ? b : a;
      const int u = fresh();
      define(Clg_Disj(Clg_Lit(-u), big));
      big = Clg_Lit(u);
    }
    return Clg_Disj(a, b);
  }

  // The size rule on a pair whose replaceable member is `big`: replaced by
  // the literal u (definition ¬u ∨ big) or ¬u (definition u ∨ big).
  void name_if_too_big(clause_graph a, clause_graph b, clause_graph& big, bool positive) {
    if (!too_big(a, b)) return;
    const int u = fresh();
    define(Clg_Disj(Clg_Lit(positive ? -u : u), big));
    big = Clg_Lit(positive ? u : -u);
  }
};

// Pass 1: polarity counts. The vertex counter holds the polarity the vertex
// passes to its next operand (+1, -1, 0); an equivalence needed both ways is
// marked by a counter below -1, and an if-then-else keeps its counter lowered
// by 10 until the walk enters its condition.
struct PolarityPass {
  Compact& st;

  void count(ConvRec& c, int e) {
    if (st.doubling) {
      c.pos += 2;
      c.neg += 2;
    } else if (e == 1) {
      c.pos += 1;
    } else if (e == -1) {
      c.neg += 1;
    } else {
      c.pos += 1;
      c.neg += 1;
    }
  }

  int set(RbcNode v, int sign) {
    const int e = sign ? -st.curPol : st.curPol;
    RbcRecord* r = rbc_rec(v);
    const int kind = rbc_kind(v);
    if (r->data == nullptr) {
      ConvRec* fresh = ALLOC(ConvRec, 1);
      *fresh = {0, 0, true, nullptr, nullptr, nullptr};
      r->data = fresh;
      count(st.rec(v), e);
      r->counter = kind == IFF ? (e == 0 ? -10 : 0) : e;
      if (kind == CASE) r->counter -= 10;
      return -1;
    }
    ConvRec& c = st.rec(v);
    const bool needPos = st.doubling || e >= 0;
    const bool needNeg = st.doubling || e <= 0;
    const bool newPos = needPos && c.pos == 0;
    const bool newNeg = needNeg && c.neg == 0;
    count(c, e);
    if (kind == IFF && e == 0) r->counter -= 10;
    if (!newPos && !newNeg) return 1;
    if (kind != IFF) r->counter = newPos && newNeg ? 0 : (newPos ? 1 : -1);
    if (kind == CASE) r->counter -= 10;
    return -1;
  }

  void next_polarity(RbcNode v) {
    RbcRecord* r = rbc_rec(v);
    if (r->counter >= -1) {
      st.curPol = r->counter;
      st.doubling = false;
    } else if (rbc_kind(v) == CASE) {
      r->counter += 10;
      st.curPol = 0;
      st.doubling = r->counter == 0;
    } else {
      st.curPol = 0;
      st.doubling = true;
    }
  }

  void first(RbcNode v, int) { next_polarity(v); }
  void back(RbcNode v, int) { next_polarity(v); }
  void last(RbcNode, int) {}
};

// Pass 2: clause graphs. The vertex counter counts the operands done.
struct GraphPass {
  Compact& st;

  int set(RbcNode v, int sign) {
    ConvRec& c = st.rec(v);
    if (c.unconverted) return -1;
    st.curP = sign ? c.N : c.P;
    st.curN = sign ? c.P : c.N;
    return 1;
  }

  void first(RbcNode v, int) { rbc_rec(v)->counter = 0; }

  void back(RbcNode v, int) {
    const int done = rbc_rec(v)->counter++;
    ConvRec& c = st.rec(v);
    if (done == 0) {
      c.P = st.curP;
      c.N = st.curN;
    } else if (done == 1 && rbc_kind(v) == CASE) {
      // (¬i ∨ t) and (¬i ∨ ¬t); i's positive graph waits for the else-branch.
      clause_graph condN = c.N;
      clause_graph thenP = st.curP;
      clause_graph thenN = st.curN;
      c.aux = c.P;
      c.P = c.pos >= 1 ? st.disj(condN, thenP, Clg_Size(thenP) > Clg_Size(condN)) : nullptr;
      c.N = c.neg >= 1 ? st.disj(condN, thenN, Clg_Size(thenN) > Clg_Size(condN)) : nullptr;
    }
  }

  void last(RbcNode v, int sign) {
    ConvRec& c = st.rec(v);
    const int kind = rbc_kind(v);
    clause_graph P = nullptr;
    clause_graph N = nullptr;
    switch (kind) {
      case VAR: {
        const int x = Rbc_get_node_cnf(st.mgr, v, &st.counter);
        Slist_push(st.vars, (void*)(intptr_t)x);
        P = Clg_Lit(x);
        N = Clg_Lit(-x);
        break;
      }
      case AND: {
        clause_graph xN = c.N;
        clause_graph yN = st.curN;
        if (c.pos >= 1) P = Clg_Conj(c.P, st.curP);
        if (c.neg >= 1) N = st.disj(xN, yN, Clg_Size(yN) > Clg_Size(xN));
        break;
      }
      case IFF: {
        clause_graph xP = c.P;
        clause_graph xN = c.N;
        clause_graph yP = st.curP;
        clause_graph yN = st.curN;
        auto x_larger = [&] {
          return (int64_t)Clg_Size(xP) + Clg_Size(xN) >= (int64_t)Clg_Size(yP) + Clg_Size(yN);
        };
        if (c.pos >= 1) {
          // (¬x ∨ y) ∧ (x ∨ ¬y)
          const bool xl = x_larger();
          st.name_if_too_big(xN, yP, xl ? xN : yP, true);
          st.name_if_too_big(xP, yN, xl ? xP : yN, false);
          P = Clg_Conj(Clg_Disj(xN, yP), Clg_Disj(xP, yN));
        }
        if (c.neg >= 1) {
          // (x ∨ y) ∧ (¬x ∨ ¬y)
          const bool xl = x_larger();
          st.name_if_too_big(xP, yP, xl ? xP : yP, true);
          st.name_if_too_big(xN, yN, xl ? xN : yN, false);
          N = Clg_Conj(Clg_Disj(xN, yN), Clg_Disj(xP, yP));
        }
        break;
      }
      case CASE: {
        // r± were built after the then-branch; c+ is the condition's positive graph.
        clause_graph condP = c.aux;
        clause_graph eP = st.curP;
        clause_graph eN = st.curN;
        if (c.pos >= 1) P = Clg_Conj(c.P, st.disj(condP, eP, Clg_Size(eP) > Clg_Size(condP)));
        if (c.neg >= 1) N = Clg_Conj(c.N, st.disj(condP, eN, Clg_Size(eN) > Clg_Size(condP)));
        break;
      }
      default:
        rbc_internal_error(st.mgr, "rbcCnf: unexpected node %d\n", kind);
    }
    if (kind != VAR && (c.pos > 1 || c.neg > 1)) {
      const int x = Rbc_get_node_cnf(st.mgr, v, &st.counter);
      if (c.pos > 1) {
        st.define(Clg_Disj(Clg_Lit(-x), P));
        P = Clg_Lit(x);
      }
      if (c.neg > 1) {
        st.define(Clg_Disj(Clg_Lit(x), N));
        N = Clg_Lit(-x);
      }
    }
    c.P = P;
    c.N = N;
    c.unconverted = false;
    st.curP = sign ? N : P;
    st.curN = sign ? P : N;
  }
};

void commit_clause(void* data, int* lits, int len) {
  int* clause = ALLOC(int, len + 1);
  for (int i = 0; i < len; ++i) clause[i] = lits[len - 1 - i];
  clause[len] = 0;
  Slist_push((Slist_ptr)data, clause);
}

}  // namespace

int Rbc_Convert2CnfCompact(Rbc_Manager_t* mgr, RbcNode f, int polarity, Slist_ptr clauses,
                           Slist_ptr vars, int* literalAssignedToWholeFormula) {
  if (rbc_cnf_prepare(mgr, f, clauses, literalAssignedToWholeFormula)) return 0;

  Compact st{mgr, mgr->maxCnfVariable, nullptr, vars, nullptr, nullptr, polarity, false};
  PolarityPass p1{st};
  rbc_dfs(mgr, f, p1);
  GraphPass p2{st};
  rbc_dfs(mgr, f, p2);

  const int c = st.fresh();
  if (polarity >= 0) st.define(Clg_Disj(Clg_Lit(-c), st.curP));
  if (polarity <= 0) st.define(Clg_Disj(Clg_Lit(c), st.curN));
  *literalAssignedToWholeFormula = c;

  Clg_Extract(mgr->environment, st.global, CLG_EXTRACT_LIST, commit_clause, clauses);
  Clg_Free(st.global);

  // Pass 3: every vertex once; its record is freed on entry.
  struct ReleasePass {
    int set(RbcNode, int) { return 0; }
    void first(RbcNode v, int) {
      RbcRecord* r = rbc_rec(v);
      MMfree(r->data);
      r->data = nullptr;
      r->counter = 0;
    }
    void back(RbcNode, int) {}
    void last(RbcNode, int) {}
  } p3;
  rbc_dfs(mgr, f, p3);
  mgr->maxCnfVariable = st.counter;
  return st.counter;
}
