/*
 * Declares the variables of a small random model, draws random expressions over them, and lists
 * the model's states and inputs as plain integer vectors. Every drawn expression carries a
 * function that gives its value on such vectors, so symbolic results can be checked against
 * explicit evaluation. make_model has to run first, because the other methods read the counts and
 * variable nodes it stores in the model. A state vector holds the booleans in order and then, if
 * present, the enumeration value at index nbool.
 */
#include "fsm_fixture.h"

#include "tarvo/core/wff/ExprMgr.h"

node_ptr FsmFixture::add_input(const char* name) {
  SymbLayer_declare_input_var(model, top(name), boolean());
  vars.push_back(VarDecl{top(name), Val::Bool, {}, 0, false});
  return top(name);
}

// Expects a fresh m: the variable nodes are appended, so a second call on the same m would leave
// lists longer than nbool and ninputs.
void FsmFixture::make_model(RandomModel& m, std::mt19937& rng, int nbool, bool with_enum, int ninputs) {
  m.nbool = nbool;
  m.with_enum = with_enum;
  m.ninputs = ninputs;
  for (int k = 0; k < nbool; ++k) m.bools.push_back(add_bool(("b" + std::to_string(k)).c_str()));
  if (with_enum) m.e = add_enum("e", {t.num(0), t.num(1), t.num(2)});
  for (int k = 0; k < ninputs; ++k) m.inputs.push_back(add_input(("i" + std::to_string(k)).c_str()));
  commit();
  (void)rng;
}

RExpr FsmFixture::random_expr(const RandomModel& m, std::mt19937& rng, int depth, bool allow_next,
                              bool allow_input) {
  ExprMgr_ptr em = t.expr();
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  if (depth == 0 || pick(4) == 0) {
    // An atom: a boolean (current or next), an input, or e = c.
    const int kinds = 1 + (allow_input && m.ninputs > 0 ? 1 : 0) + (m.with_enum ? 1 : 0);
    // With an enumeration but no usable inputs, kinds is 2 and the draw gives 0 or 1; the next
    // step turns 1 into 2, the enumeration atom.
    int kind = pick(kinds);
    const bool next = allow_next && pick(2) == 0;
    if (kind == 1 && !(allow_input && m.ninputs > 0)) kind = 2;
    if (kind == 0 && m.nbool == 0) kind = m.with_enum ? 2 : 1;
    if (kind == 0) {
      const int v = pick(m.nbool);
      node_ptr n = next ? ExprMgr_next(em, m.bools[v], st) : m.bools[v];
      return {n, [v, next](auto& s, auto&, auto& nx) { return (next ? nx[v] : s[v]) != 0; }};
    }
    if (kind == 1) {
      const int v = pick(m.ninputs);
      return {m.inputs[v], [v](auto&, auto& i, auto&) { return i[v] != 0; }};
    }
    // The enumeration value sits right after the booleans, so idx is nbool.
    const int c = pick(3), idx = m.nbool;
    node_ptr lhs = next ? ExprMgr_next(em, m.e, st) : m.e;
    return {ExprMgr_equal(em, lhs, t.num(c), st),
            [c, idx, next](auto& s, auto&, auto& nx) { return (next ? nx[idx] : s[idx]) == c; }};
  }
  const int op = pick(5);
  RExpr a = random_expr(m, rng, depth - 1, allow_next, allow_input);
  if (op == 0) {
    auto fa = a.eval;
    return {ExprMgr_not(em, a.node), [fa](auto& s, auto& i, auto& n) { return !fa(s, i, n); }};
  }
  RExpr b = random_expr(m, rng, depth - 1, allow_next, allow_input);
  // The lambdas below capture these copies by value, since the returned function outlives this
  // call.
  auto fa = a.eval, fb = b.eval;
  switch (op) {
    case 1: return {ExprMgr_and(em, a.node, b.node), [=](auto& s, auto& i, auto& n) { return fa(s, i, n) && fb(s, i, n); }};
    case 2: return {ExprMgr_or(em, a.node, b.node), [=](auto& s, auto& i, auto& n) { return fa(s, i, n) || fb(s, i, n); }};
    case 3: return {ExprMgr_iff(em, a.node, b.node), [=](auto& s, auto& i, auto& n) { return fa(s, i, n) == fb(s, i, n); }};
    default: return {ExprMgr_xor(em, a.node, b.node), [=](auto& s, auto& i, auto& n) { return fa(s, i, n) != fb(s, i, n); }};
  }
}

std::vector<std::vector<int>> FsmFixture::all_states(const RandomModel& m) const {
  std::vector<std::vector<int>> out;
  const int ne = m.with_enum ? 3 : 1;
  // The position of a state is bits * ne + ev. With two booleans and the enumeration, index 7 is
  // bits 2 and ev 1, the vector {0, 1, 1}.
  for (int bits = 0; bits < (1 << m.nbool); ++bits) {
    for (int ev = 0; ev < ne; ++ev) {
      std::vector<int> s;
      for (int k = 0; k < m.nbool; ++k) s.push_back((bits >> k) & 1);
      if (m.with_enum) s.push_back(ev);
      out.push_back(s);
    }
  }
  return out;
}

std::vector<std::vector<int>> FsmFixture::all_inputs(const RandomModel& m) const {
  std::vector<std::vector<int>> out;
  // Without inputs the loop still runs once and yields one empty vector.
  for (int bits = 0; bits < (1 << m.ninputs); ++bits) {
    std::vector<int> i;
    for (int k = 0; k < m.ninputs; ++k) i.push_back((bits >> k) & 1);
    out.push_back(i);
  }
  return out;
}

// The caller must free the returned handle, as states_in does.
bdd_handle FsmFixture::state_bdd(const RandomModel& m, const std::vector<int>& s) {
  ExprMgr_ptr em = t.expr();
  node_ptr e = ExprMgr_true(em);
  for (int k = 0; k < m.nbool; ++k) e = ExprMgr_and(em, e, s[k] ? m.bools[k] : ExprMgr_not(em, m.bools[k]));
  if (m.with_enum) e = ExprMgr_and(em, e, ExprMgr_equal(em, m.e, t.num(s[m.nbool]), st));
  return BddEnc_expr_to_bdd(enc, e, nullptr);
}

bdd_handle FsmFixture::input_bdd(const RandomModel& m, const std::vector<int>& i) {
  ExprMgr_ptr em = t.expr();
  node_ptr e = ExprMgr_true(em);
  for (int k = 0; k < m.ninputs; ++k) e = ExprMgr_and(em, e, i[k] ? m.inputs[k] : ExprMgr_not(em, m.inputs[k]));
  return BddEnc_expr_to_bdd(enc, e, nullptr);
}

std::set<int> FsmFixture::states_in(const RandomModel& m, bdd_handle f) {
  std::set<int> out;
  auto states = all_states(m);
  for (int k = 0; k < (int)states.size(); ++k) {
    bdd_handle sb = state_bdd(m, states[k]);
    // The state implies f exactly when it lies inside f; k is its position in all_states.
    if (bdd_leq(dd, sb, f)) out.insert(k);
    bdd_free(dd, sb);
  }
  return out;
}
