// Variables a k-zeno witness may let grow for ever (see the header).
#include "kavri/core/reqan/reqanDiverging.h"

#include <gmpxx.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// A linear term: coefficients of variables (a next value is the variable
// under NEXT) and a constant.
struct Linear {
  std::map<node_ptr, mpq_class> coef;
  mpq_class constant = 0;
};

bool number(node_ptr n, mpq_class& out)
{
  switch (node_get_type(n)) {
    case NUMBER: out = node_get_int(n); return true;
    case NUMBER_FRAC: {
      const std::string text = UStringMgr_get_string_text((string_ptr)car(n));
      const size_t slash = text.find('/');
      if (text.size() < 4 || text.compare(0, 2, "f'") != 0 || slash == std::string::npos) return false;
      mpz_class num, den;
      if (num.set_str(text.substr(2, slash - 2), 10) != 0 || den.set_str(text.substr(slash + 1), 10) != 0) return false;
      if (den == 0) return false;
      out = mpq_class(num, den);
      out.canonicalize();
      return true;
    }
    default: return false;  // real literals are not read exactly here: the term is not linear to us
  }
}

// The part of an atom that a shift changes: the sum over the variables
// of the coefficients of x and next(x), each an integer, in the order in
// which the variables were declared, the first positive.
using Combination = std::vector<std::pair<node_ptr, mpz_class>>;

// How the atoms read a combination: compared alone with constants (the
// largest and the smallest of them), or otherwise, which only a constant
// combination keeps.
struct Reading {
  bool compared = false;
  mpq_class highest, lowest;
  bool constant = false;
};

class Analysis {
 public:
  Analysis(TarvoEnv_ptr env, SymbTable_ptr st, const std::vector<node_ptr>& candidates, node_ptr time_var)
      : nodes_((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)), st_(st), time_var_(time_var)
  {
    for (node_ptr v : candidates) order_.emplace(v, order_.size());
  }

  // Reads a formula: every relation over reals is an atom; a candidate met
  // anywhere else loses its eligibility.
  // Under `next` the formula is read at the next state.
  void formula(node_ptr e, bool next = false)
  {
    if (e == nullptr) return;
    switch (node_get_type(e)) {
      case EQUAL: case NOTEQUAL: case LT: case LE: case GT: case GE:
        atom(e, next);
        return;
      case NEXT:
        if (next) {
          touch(e);
          return;
        }
        formula(car(e), true);
        return;
      case ATOM: case DOT: case ARRAY:
        touch(e);
        return;
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP: case FAILURE:
        return;
      default:
        formula(car(e), next);
        formula(cdr(e), next);
    }
  }

  bool eligible(node_ptr v) const { return order_.count(v) > 0 && lost_.count(v) == 0; }
  // The combinations the atoms read, each with how it is read.
  const std::vector<Combination>& combinations() const { return combinations_; }
  const std::vector<Reading>& readings() const { return readings_; }
  // After every formula: a variable alone whose loop must keep it constant
  // does not diverge.
  void finish()
  {
    for (size_t i = 0; i < combinations_.size(); ++i) {
      if (combinations_[i].size() == 1 && readings_[i].constant) lost_.insert(combinations_[i][0].first);
    }
  }

 private:
  // Every candidate in e (as a variable or under NEXT) loses eligibility.
  void touch(node_ptr e)
  {
    if (e == nullptr) return;
    if (node_get_type(e) == NEXT) {
      touch(car(e));
      return;
    }
    if (order_.count(e) > 0) {
      lost_.insert(e);
      return;
    }
    switch (node_get_type(e)) {
      case ATOM: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP:
      case FAILURE:
        return;
      case DOT:
        // A dotted name that is not a candidate is another symbol.
        if (SymbTable_is_symbol_declared(st_, e)) return;
        break;
      default: break;
    }
    touch(car(e));
    touch(cdr(e));
  }

  bool linear(node_ptr e, const mpq_class& factor, Linear& out, bool next)
  {
    if (e == nullptr) return false;
    mpq_class k;
    if (number(e, k)) {
      out.constant += factor * k;
      return true;
    }
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY:
        if (SymbTable_is_symbol_constant(st_, e)) return false;
        out.coef[next ? NodeMgr_find_node(nodes_, NEXT, e, nullptr) : e] += factor;
        return true;
      case NEXT: {
        if (next) return false;
        node_ptr v = car(e);
        if (v == nullptr || (node_get_type(v) != ATOM && node_get_type(v) != DOT && node_get_type(v) != ARRAY)) {
          return false;
        }
        out.coef[e] += factor;
        return true;
      }
      case UMINUS: return linear(car(e), -factor, out, next);
      case PLUS: return linear(car(e), factor, out, next) && linear(cdr(e), factor, out, next);
      case MINUS: return linear(car(e), factor, out, next) && linear(cdr(e), -factor, out, next);
      case TIMES: {
        mpq_class c;
        if (constant(car(e), c, next)) return linear(cdr(e), factor * c, out, next);
        if (constant(cdr(e), c, next)) return linear(car(e), factor * c, out, next);
        return false;
      }
      case DIVIDE: {
        mpq_class c, n;
        if (!constant(cdr(e), c, next) || c == 0) return false;
        // A quotient of integer numbers is an integer division in the
        // model (1/2 is 0): read only when it is exact.
        if (constant(car(e), n, next) && n.get_den() == 1 && c.get_den() == 1 && mpq_class(n / c).get_den() != 1) {
          return false;
        }
        return linear(car(e), factor / c, out, next);
      }
      default: return false;
    }
  }

  // A term without variables (as -3 or 4/2), and its value.
  bool constant(node_ptr e, mpq_class& out, bool next)
  {
    Linear l;
    if (!linear(e, 1, l, next)) return false;
    for (const auto& t : l.coef) {
      if (t.second != 0) return false;
    }
    out = l.constant;
    return true;
  }

  // A shift of every candidate x by g(x) changes the atom's linear term by
  // the sum of (coefficient of x + coefficient of next(x)) * g(x), a
  // multiple of a combination S of candidates. The atom keeps its truth on
  // the shifted copies of the loop when
  //   - that sum is empty (the term reads each candidate by differences),
  //   - the term is S alone (read at one state) against a constant: the
  //     loop keeps S beyond every such constant, on one side, moving away
  //     from them, or constant, or
  //   - S reads several candidates (and the term anything else but the
  //     time): the loop keeps S constant, so that their shifts cancel.
  // Variables that are not candidates come back at the end of the loop,
  // but the time, which a k-zeno loop may shift too: an atom that reads it
  // beside a changed combination of candidates is not kept.
  void atom(node_ptr e, bool next)
  {
    Linear l;
    if (!linear(car(e), 1, l, next) || !linear(cdr(e), -1, l, next)) {
      // Booleans compared, or a term that is not linear: its candidates
      // are read in a way the shift would not keep.
      touch(e);
      return;
    }
    std::map<node_ptr, mpq_class> shifted;  // candidate -> coefficient of its shift
    bool reads_time = false;
    for (const auto& [w, c] : l.coef) {
      if (c == 0) continue;
      node_ptr base = node_get_type(w) == NEXT ? car(w) : w;
      if (order_.count(base) > 0) shifted[base] += c;
      else if (base == time_var_) reads_time = true;
    }
    for (auto it = shifted.begin(); it != shifted.end();) {
      it = it->second == 0 ? shifted.erase(it) : std::next(it);
    }
    if (shifted.empty()) return;
    if (reads_time) {
      for (const auto& t : shifted) lost_.insert(t.first);
      return;
    }
    // S with integer coefficients without common factor, the first
    // positive; the sum is lambda * S.
    std::vector<std::pair<node_ptr, mpq_class>> terms(shifted.begin(), shifted.end());
    std::sort(terms.begin(), terms.end(), [&](const auto& x, const auto& y) { return order_[x.first] < order_[y.first]; });
    mpz_class scale = 1, common = 0;
    for (const auto& t : terms) mpz_lcm(scale.get_mpz_t(), scale.get_mpz_t(), t.second.get_den_mpz_t());
    Combination comb;
    for (const auto& t : terms) {
      const mpq_class scaled = t.second * scale;
      comb.emplace_back(t.first, scaled.get_num());
      mpz_gcd(common.get_mpz_t(), common.get_mpz_t(), scaled.get_num_mpz_t());
    }
    if (comb.front().second < 0) common = -common;
    bool fits = true;
    for (auto& t : comb) {
      t.second /= common;
      fits = fits && t.second.fits_sint_p();
    }
    if (!fits) {
      for (const auto& t : comb) lost_.insert(t.first);
      return;
    }
    const mpq_class lambda = terms.front().second / mpq_class(comb.front().second);
    // S alone: every variable of the term is one of S, all read at the
    // same state (each once).
    bool alone = true;
    int nexts = 0, nows = 0;
    for (const auto& [w, c] : l.coef) {
      if (c == 0) continue;
      const bool is_next = node_get_type(w) == NEXT;
      (is_next ? nexts : nows) += 1;
      alone = alone && shifted.count(is_next ? car(w) : w) > 0;
    }
    alone = alone && (nexts == 0 || nows == 0);
    size_t i = std::find(combinations_.begin(), combinations_.end(), comb) - combinations_.begin();
    if (i == combinations_.size()) {
      combinations_.push_back(std::move(comb));
      readings_.emplace_back();
    }
    Reading& r = readings_[i];
    if (!alone) {
      r.constant = true;
      return;
    }
    const mpq_class k = -l.constant / lambda;
    if (!r.compared || k > r.highest) r.highest = k;
    if (!r.compared || k < r.lowest) r.lowest = k;
    r.compared = true;
  }

  NodeMgr_ptr nodes_;
  SymbTable_ptr st_;
  node_ptr time_var_;
  std::map<node_ptr, size_t> order_;  // candidate -> position among the declarations
  std::set<node_ptr> lost_;
  std::vector<Combination> combinations_;
  std::vector<Reading> readings_;
};

assoc_retval destroy_entry(void*, void* value, void*)
{
  NodeList_destroy((NodeList_ptr)value);
  return ASSOC_DELETE;
}

}  // namespace

hash_ptr Reqan_diverging_vars(TarvoEnv_ptr env, SexpFsm_ptr fsm, node_ptr property, node_ptr time_var)
{
  if (fsm == nullptr) return nullptr;
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  std::vector<node_ptr> candidates;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_STATE_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(st, &it);
    SymbType_ptr t = SymbTable_get_var_type(st, v);
    if (t != nullptr && SymbType_is_real(t) && v != time_var) candidates.push_back(v);
  }
  if (candidates.empty()) return nullptr;
  Analysis a(env, st, candidates, time_var);
  auto flat = [&](node_ptr e) { return e == nullptr ? nullptr : Compile_FlattenSexpExpandDefine(st, e, nullptr); };
  a.formula(flat(SexpFsm_get_invar(fsm)));
  a.formula(flat(SexpFsm_get_trans(fsm)));
  for (node_ptr l = SexpFsm_get_justice(fsm); l != nullptr; l = cdr(l)) a.formula(flat(car(l)));
  a.formula(flat(property));
  a.finish();
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto next = [&](node_ptr v) { return NodeMgr_find_node(nodes, NEXT, v, nullptr); };
  // The combination at this state and at the next.
  auto sum = [&](const Combination& comb, bool at_next) {
    node_ptr r = nullptr;
    for (const auto& [w, c] : comb) {
      node_ptr v = at_next ? next(w) : w;
      node_ptr t = c == 1 ? v : c == -1 ? ExprMgr_unary_minus(x, v) : ExprMgr_times(x, ExprMgr_number(x, (int)c.get_si()), v);
      r = r == nullptr ? t : ExprMgr_plus(x, r, t);
    }
    return r;
  };
  // Beyond every constant on one side: above the largest and not lowered
  // in the loop, or below the smallest and not raised. A state of the loop
  // above the largest cannot reach one below the smallest without lowering
  // the value, so the whole loop keeps to one side and its shifted copies
  // stay there. Null when neither bound is an int.
  auto beyond = [&](node_ptr now, node_ptr then, const Reading& r) -> node_ptr {
    mpz_class up, down;
    mpz_fdiv_q(up.get_mpz_t(), r.highest.get_num_mpz_t(), r.highest.get_den_mpz_t());
    if (r.highest.get_den() != 1) up += 1;  // an integer strictly above a fraction
    mpz_fdiv_q(down.get_mpz_t(), r.lowest.get_num_mpz_t(), r.lowest.get_den_mpz_t());  // at most the smallest
    node_ptr side = nullptr;
    if (up.fits_sint_p()) {
      side = ExprMgr_and(x, ExprMgr_gt(x, now, ExprMgr_number(x, (int)up.get_si())), ExprMgr_ge(x, then, now, st));
    }
    if (down.fits_sint_p()) {
      node_ptr below =
          ExprMgr_and(x, ExprMgr_lt(x, now, ExprMgr_number(x, (int)down.get_si())), ExprMgr_le(x, then, now, st));
      side = side == nullptr ? below : ExprMgr_or(x, side, below);
    }
    return side;
  };
  const std::vector<Combination>& combs = a.combinations();
  hash_ptr table = nullptr;
  for (node_ptr v : candidates) {
    if (!a.eligible(v)) continue;
    NodeList_ptr preds = NodeList_create();
    bool keep = true;
    for (size_t i = 0; i < combs.size() && keep; ++i) {
      const Combination& comb = combs[i];
      const Reading& r = a.readings()[i];
      bool reads = false;
      for (const auto& t : comb) reads = reads || t.first == v;
      if (!reads) continue;
      node_ptr now = sum(comb, false), then = sum(comb, true);
      // Of several variables, a combination that stays constant keeps its
      // atoms too: their shifts cancel in it.
      node_ptr pred = comb.size() > 1 && r.constant ? nullptr : beyond(now, then, r);
      if (comb.size() > 1) {
        node_ptr still = ExprMgr_equal(x, then, now, st);
        pred = pred == nullptr ? still : ExprMgr_or(x, pred, still);
      }
      if (pred == nullptr) keep = false;
      else NodeList_append(preds, pred);
    }
    if (!keep) {
      NodeList_destroy(preds);
      continue;
    }
    if (table == nullptr) table = new_assoc();
    insert_assoc(table, v, preds);
  }
  return table;
}

void Reqan_diverging_vars_destroy(hash_ptr table)
{
  if (table == nullptr) return;
  clear_assoc_and_free_entries(table, destroy_entry);
  free_assoc(table);
}
