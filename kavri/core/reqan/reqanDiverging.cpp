// Variables a k-zeno witness may let grow for ever (see the header).
#include "kavri/core/reqan/reqanDiverging.h"

#include <gmpxx.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// A term linear in the candidates: coefficients of variables (a next value
// is the variable under NEXT), a constant, and the subterms read otherwise
// (products of other variables, conditional terms, real literals), none of
// which reads a candidate.
struct Linear {
  std::map<node_ptr, mpq_class> coef;
  // Coefficients of candidates that are terms of values that come back (k
  // in k * t): the sum of their terms, by candidate (or next candidate).
  std::map<node_ptr, node_ptr> symbolic;
  mpq_class constant = 0;
  bool opaque = false;       // some subterm is not linear
  bool opaque_time = false;  // one of them reads the time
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
// largest and the smallest of them), or beside other terms (variables that
// come back, inputs, non-linear terms of them): such an atom changes by
// lambda times the combination's change over the loop at each of its
// repetitions. An atom read at the next state is the same relation read at
// the state after: the loop's predicates hold at each of its states, so
// the relation itself is the one they constrain.
struct General {
  node_ptr atom;
  bool rises;  // lambda > 0: the atom's left side minus its right grows with the combination
  // Or, for one candidate read through a coefficient that is a term (k * t),
  // that coefficient: the atom moves with its sign at each state.
  node_ptr coefficient = nullptr;
};

struct Reading {
  bool compared = false;
  mpq_class highest, lowest;
  std::vector<General> general;
};

class Analysis {
 public:
  Analysis(TarvoEnv_ptr env, SymbTable_ptr st, const std::vector<node_ptr>& candidates, node_ptr time_var)
      : nodes_((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)),
        exprs_((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)),
        st_(st),
        time_var_(time_var)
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
      case ATOM: case DOT: case ARRAY: case AT_NEXT: case AT_LAST:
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
  // The candidates some atom reads not linearly (inside a product of
  // variables, a condition, a division by a variable).
  const std::set<node_ptr>& nonlinear() const { return nonlinear_; }
  // The combinations the atoms read, each with how it is read.
  const std::vector<Combination>& combinations() const { return combinations_; }
  const std::vector<Reading>& readings() const { return readings_; }
  // Combinations of several candidates through coefficients that are terms
  // (level - 2 * r * clk): each candidate with its coefficient, and the
  // state variables the coefficients read.
  struct Tied {
    std::vector<std::pair<node_ptr, node_ptr>> terms;
    std::set<node_ptr> symbols;
    // The relation, when it reads nothing but the combination and a number,
    // all at one state (at the state itself, or all at the next one, then
    // read as the same relation at the state after): the loop may then
    // also move the combination on a side where that no longer changes it.
    node_ptr atom = nullptr;
  };
  const std::vector<Tied>& tied() const { return tied_; }
 private:
  static bool has_at(node_ptr e)
  {
    if (e == nullptr || node_is_leaf(e)) return false;
    const int t = node_get_type(e);
    if (t == AT_NEXT || t == AT_LAST) return true;
    if (t == ATOM || t == DOT || t == ARRAY || t == BIT) return false;
    return has_at(car(e)) || has_at(cdr(e));
  }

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

  // Whether e reads a candidate, or the time when `time`.
  bool mentions(node_ptr e, bool time) const
  {
    if (e == nullptr) return false;
    if (order_.count(e) > 0 || (time && e == time_var_)) return true;
    switch (node_get_type(e)) {
      case ATOM: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE: case BIT:
        return false;
      case DOT: case ARRAY:
        if (SymbTable_is_symbol_declared(st_, e)) return false;  // another symbol
        break;
      default: break;
    }
    return mentions(car(e), time) || mentions(cdr(e), time);
  }

  // The candidates in e, read there not linearly.
  void collect(node_ptr e)
  {
    if (e == nullptr) return;
    if (order_.count(e) > 0) {
      nonlinear_.insert(e);
      return;
    }
    switch (node_get_type(e)) {
      case ATOM: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE: case BIT:
        return;
      case DOT: case ARRAY:
        if (SymbTable_is_symbol_declared(st_, e)) return;
        break;
      default: break;
    }
    collect(car(e));
    collect(cdr(e));
  }

  // A subterm read as a whole: it comes back with the variables it reads,
  // so it may not read a candidate.
  bool opaque(node_ptr e, Linear& out)
  {
    if (mentions(e, false)) {
      collect(e);
      return false;
    }
    out.opaque = true;
    out.opaque_time = out.opaque_time || mentions(e, true);
    return true;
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
        if (SymbTable_is_symbol_constant(st_, e)) return opaque(e, out);
        out.coef[next ? NodeMgr_find_node(nodes_, NEXT, e, nullptr) : e] += factor;
        return true;
      case NEXT: {
        if (next) return false;
        node_ptr v = car(e);
        if (v == nullptr || (node_get_type(v) != ATOM && node_get_type(v) != DOT && node_get_type(v) != ARRAY)) {
          return opaque(e, out);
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
        // A term linear in the candidates times one that reads none: the
        // second is a coefficient that comes back with its variables.
        for (node_ptr k : {car(e), cdr(e)}) {
          node_ptr term = k == car(e) ? cdr(e) : car(e);
          if (mentions(k, false) || !mentions(term, false)) continue;
          Linear inner;
          if (!linear(term, 1, inner, next)) return false;
          if (inner.opaque || !inner.symbolic.empty()) return opaque(e, out);
          out.opaque_time = out.opaque_time || mentions(k, true);
          for (const auto& [w, c2] : inner.coef) {
            const mpq_class scaled = factor * c2;
            node_ptr base = node_get_type(w) == NEXT ? car(w) : w;
            if (scaled == 0) continue;
            if (order_.count(base) == 0) {
              // Another variable times the coefficient: a term that comes back.
              out.opaque = true;
              out.opaque_time = out.opaque_time || base == time_var_;
              continue;
            }
            if (scaled.get_den() != 1 || !scaled.get_num().fits_sint_p()) return opaque(e, out);
            node_ptr t = ExprMgr_times(exprs_, ExprMgr_number(exprs_, (int)scaled.get_num().get_si()), k);
            node_ptr& sum = out.symbolic[w];
            sum = sum == nullptr ? t : ExprMgr_plus(exprs_, sum, t);
          }
          if (inner.constant != 0) out.opaque = true;
          return true;
        }
        if (mentions(car(e), false) && mentions(cdr(e), false)) {
          // A product of candidates: those of one factor come back, so
          // that the other may be read through it as a coefficient (2 * r
          // * clk with a parameter r), the factor of fewer candidates, the
          // first one of as many.
          std::set<node_ptr> left, right;
          std::swap(left, nonlinear_);
          collect(car(e));
          std::swap(left, nonlinear_);
          std::swap(right, nonlinear_);
          collect(cdr(e));
          std::swap(right, nonlinear_);
          const std::set<node_ptr>& drop = right.size() < left.size() ? right : left;
          nonlinear_.insert(drop.begin(), drop.end());
          return false;
        }
        return opaque(e, out);
      }
      case DIVIDE: {
        mpq_class c, n;
        if (!constant(cdr(e), c, next) || c == 0) return opaque(e, out);
        // A quotient of integer numbers is an integer division in the
        // model (1/2 is 0): read only when it is exact.
        if (constant(car(e), n, next) && n.get_den() == 1 && c.get_den() == 1 && mpq_class(n / c).get_den() != 1) {
          return opaque(e, out);
        }
        return linear(car(e), factor / c, out, next);
      }
      default: return opaque(e, out);
    }
  }

  // A term without variables (as -3 or 4/2), and its value.
  bool constant(node_ptr e, mpq_class& out, bool next)
  {
    Linear l;
    if (!linear(e, 1, l, next) || l.opaque || !l.symbolic.empty()) return false;
    for (const auto& t : l.coef) {
      if (t.second != 0) return false;
    }
    out = l.constant;
    return true;
  }

  // A shift of every candidate x by g(x) changes the atom's linear term by
  // the sum of (coefficient of x + coefficient of next(x)) * g(x), a
  // multiple lambda * G of the change G of a combination S of candidates.
  // The atom keeps its truth on the shifted copies of the loop when
  //   - that sum is empty (the term reads each candidate by differences,
  //     whatever else it reads),
  //   - the term is S alone (read at one state) against a constant: the
  //     loop keeps S beyond every such constant, on one side, moving away
  //     from them, or constant (S of several candidates),
  //   - the term reads S beside other terms: at each state of the loop the
  //     atom lies where moving S further on the loop's side no longer
  //     changes its truth (left side above the right when both grow, as
  //     t >= k for a rising t), and the loop keeps S beyond a constant on
  //     that side, moving away from it (or keeps S constant at a value
  //     between the constants, for several candidates).
  // Variables that are not candidates come back at the end of the loop, or
  // are inputs that the repeated loop repeats, but the time, which a k-zeno
  // loop may shift too: an atom that reads it beside a changed combination
  // of candidates is not kept.
  // A polynomial in one candidate with number coefficients (by degree, at
  // most kMaxDegree), every reading of the candidate at the same state:
  // `var` the candidate, `at` its state (-1 none yet, 0 this one, 1 the
  // next).
  static constexpr size_t kMaxDegree = 8;
  bool poly(node_ptr e, bool next, node_ptr& var, int& at, std::vector<mpq_class>& out)
  {
    if (e == nullptr) return false;
    mpq_class k;
    if (number(e, k)) {
      out.assign(1, k);
      return true;
    }
    auto reading = [&](node_ptr v, int state) {
      if (order_.count(v) == 0 || (var != nullptr && var != v) || (at >= 0 && at != state)) return false;
      var = v;
      at = state;
      out.assign({mpq_class(0), mpq_class(1)});
      return true;
    };
    switch (node_get_type(e)) {
      case ATOM: case DOT: case ARRAY: return reading(e, next ? 1 : 0);
      case NEXT: return !next && car(e) != nullptr && reading(car(e), 1);
      case UMINUS:
        if (!poly(car(e), next, var, at, out)) return false;
        for (mpq_class& c : out) c = -c;
        return true;
      case PLUS: case MINUS: {
        std::vector<mpq_class> a, b;
        if (!poly(car(e), next, var, at, a) || !poly(cdr(e), next, var, at, b)) return false;
        out.assign(std::max(a.size(), b.size()), mpq_class(0));
        for (size_t i = 0; i < a.size(); ++i) out[i] += a[i];
        for (size_t i = 0; i < b.size(); ++i) out[i] += node_get_type(e) == PLUS ? b[i] : mpq_class(-b[i]);
        return true;
      }
      case TIMES: {
        std::vector<mpq_class> a, b;
        if (!poly(car(e), next, var, at, a) || !poly(cdr(e), next, var, at, b)) return false;
        if (a.size() + b.size() - 1 > kMaxDegree + 1) return false;
        out.assign(a.size() + b.size() - 1, mpq_class(0));
        for (size_t i = 0; i < a.size(); ++i) {
          for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
        }
        return true;
      }
      default: return false;
    }
  }

  // An atom p(x) ~ 0 with p a polynomial of degree 2 or more in one
  // candidate x (t * t >= 4): every root of p lies strictly within
  // 1 + max |c_i / c_n| of 0 (the classical root bound), so beyond that bound, on
  // either side, p keeps one sign and the atom its truth. It is read as a
  // comparison of x with the bound and its opposite.
  bool polynomial(node_ptr e, bool next)
  {
    node_ptr var = nullptr;
    int at = -1;
    std::vector<mpq_class> a, b;
    if (!poly(car(e), next, var, at, a) || !poly(cdr(e), next, var, at, b) || var == nullptr) return false;
    std::vector<mpq_class> p(std::max(a.size(), b.size()), mpq_class(0));
    for (size_t i = 0; i < a.size(); ++i) p[i] += a[i];
    for (size_t i = 0; i < b.size(); ++i) p[i] -= b[i];
    while (!p.empty() && p.back() == 0) p.pop_back();
    if (p.size() < 3) return false;  // linear: read as such
    mpq_class bound = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) bound = std::max(bound, mpq_class(abs(p[i] / p.back())));
    bound += 1;
    const Combination comb{{var, 1}};
    size_t i = std::find(combinations_.begin(), combinations_.end(), comb) - combinations_.begin();
    if (i == combinations_.size()) {
      combinations_.push_back(comb);
      readings_.emplace_back();
    }
    Reading& r = readings_[i];
    if (!r.compared || bound > r.highest) r.highest = bound;
    if (!r.compared || -bound < r.lowest) r.lowest = -bound;
    r.compared = true;
    return true;
  }

  void atom(node_ptr e, bool next)
  {
    // An at-expression reads its operands at another step and stands for
    // a monitor of its own in the checked model: an atom with one keeps
    // its candidates from diverging, and yields no predicate (which the
    // engine could not read).
    if (has_at(e)) {
      touch(e);
      return;
    }
    if (polynomial(e, next)) return;
    Linear l;
    if (!linear(car(e), 1, l, next) || !linear(cdr(e), -1, l, next)) {
      // Booleans compared, or a term that is not linear: its candidates
      // are read in a way the shift would not keep.
      touch(e);
      return;
    }
    std::map<node_ptr, mpq_class> shifted;  // candidate -> coefficient of its shift
    bool reads_time = l.opaque_time;
    for (const auto& [w, c] : l.coef) {
      if (c == 0) continue;
      node_ptr base = node_get_type(w) == NEXT ? car(w) : w;
      if (order_.count(base) > 0) shifted[base] += c;
      else if (base == time_var_) reads_time = true;
    }
    for (auto it = shifted.begin(); it != shifted.end();) {
      it = it->second == 0 ? shifted.erase(it) : std::next(it);
    }
    if (!l.symbolic.empty()) {
      symbolic(e, next, l, shifted, reads_time);
      return;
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
    alone = alone && (nexts == 0 || nows == 0) && !l.opaque;
    size_t i = std::find(combinations_.begin(), combinations_.end(), comb) - combinations_.begin();
    if (i == combinations_.size()) {
      combinations_.push_back(std::move(comb));
      readings_.emplace_back();
    }
    Reading& r = readings_[i];
    if (!alone) {
      r.general.push_back({e, lambda > 0});
      return;
    }
    const mpq_class k = -l.constant / lambda;
    if (!r.compared || k > r.highest) r.highest = k;
    if (!r.compared || k < r.lowest) r.lowest = k;
    r.compared = true;
  }

  // An atom that reads candidates through coefficients that are terms: one
  // candidate x, whose shift moves the atom by its whole coefficient C (the
  // terms and the number, of x and next(x)) at each state; several, or the
  // time beside them, are not read linearly.
  void symbolic(node_ptr e, bool next, const Linear& l, const std::map<node_ptr, mpq_class>& shifted, bool reads_time)
  {
    std::set<node_ptr> read;
    for (const auto& t : shifted) read.insert(t.first);
    for (const auto& t : l.symbolic) read.insert(node_get_type(t.first) == NEXT ? car(t.first) : t.first);
    if (reads_time) {
      lost_.insert(read.begin(), read.end());
      return;
    }
    if (read.size() > 1) {
      tie(e, next, l, shifted, read);
      return;
    }
    node_ptr v = *read.begin();
    node_ptr c = nullptr;
    auto it = shifted.find(v);
    if (it != shifted.end()) {
      if (it->second.get_den() != 1 || !it->second.get_num().fits_sint_p()) {
        nonlinear_.insert(v);
        return;
      }
      c = ExprMgr_number(exprs_, (int)it->second.get_num().get_si());
    }
    for (const auto& t : l.symbolic) c = c == nullptr ? t.second : ExprMgr_plus(exprs_, c, t.second);
    const Combination comb{{v, 1}};
    size_t i = std::find(combinations_.begin(), combinations_.end(), comb) - combinations_.begin();
    if (i == combinations_.size()) {
      combinations_.push_back(comb);
      readings_.emplace_back();
    }
    readings_[i].general.push_back({e, true, c});
  }

  // Collects the symbols of a coefficient: state variables that are not
  // candidates, read at the state (no next value, no input, no time).
  bool state_symbols(node_ptr e, std::set<node_ptr>& out) const
  {
    if (e == nullptr) return true;
    switch (node_get_type(e)) {
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP: return true;
      case NEXT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case BIT: case FAILURE: return false;
      case ATOM: case DOT: case ARRAY:
        if (SymbTable_is_symbol_declared(st_, e)) {
          if (SymbTable_is_symbol_constant(st_, e)) return true;
          if (!SymbTable_is_symbol_state_var(st_, e) || order_.count(e) > 0 || e == time_var_) return false;
          out.insert(e);
          return true;
        }
        if (node_get_type(e) == ATOM) return false;
        break;
      default: break;
    }
    return state_symbols(car(e), out) && state_symbols(cdr(e), out);
  }

  // Several candidates read through coefficients that are terms: the atom
  // moves at a state by the sum of each candidate's shift times its
  // coefficient there. A loop that keeps the coefficients' variables and
  // the combination (at the coefficients of the state) constant moves none
  // of its atoms: the changes of the combination over the loop's steps add
  // up to that sum, the same at every state. Coefficients that read inputs,
  // next values or the time are not read linearly.
  void tie(node_ptr e, bool next, const Linear& l, const std::map<node_ptr, mpq_class>& shifted,
           const std::set<node_ptr>& read)
  {
    Tied t;
    bool plain = !l.opaque;
    for (const auto& [w, k] : l.coef) {
      if (k == 0) continue;
      const bool is_next = node_get_type(w) == NEXT;
      plain = plain && (next || !is_next) && order_.count(is_next ? car(w) : w) > 0;
    }
    for (const auto& entry : l.symbolic) plain = plain && (next || node_get_type(entry.first) != NEXT);
    if (plain) t.atom = e;
    std::vector<node_ptr> ordered(read.begin(), read.end());
    std::sort(ordered.begin(), ordered.end(), [&](node_ptr a, node_ptr b) { return order_.at(a) < order_.at(b); });
    for (node_ptr v : ordered) {
      node_ptr c = nullptr;
      auto it = shifted.find(v);
      if (it != shifted.end()) {
        if (it->second.get_den() != 1 || !it->second.get_num().fits_sint_p()) {
          nonlinear_.insert(read.begin(), read.end());
          return;
        }
        c = ExprMgr_number(exprs_, (int)it->second.get_num().get_si());
      }
      for (const auto& [w, k] : l.symbolic) {
        if ((node_get_type(w) == NEXT ? car(w) : w) != v) continue;
        if (!state_symbols(k, t.symbols)) {
          nonlinear_.insert(read.begin(), read.end());
          return;
        }
        c = c == nullptr ? k : ExprMgr_plus(exprs_, c, k);
      }
      t.terms.emplace_back(v, c);
    }
    tied_.push_back(std::move(t));
  }

  NodeMgr_ptr nodes_;
  ExprMgr_ptr exprs_;
  SymbTable_ptr st_;
  node_ptr time_var_;
  std::map<node_ptr, size_t> order_;  // candidate -> position among the declarations
  std::set<node_ptr> lost_;
  std::set<node_ptr> nonlinear_;
  std::vector<Combination> combinations_;
  std::vector<Reading> readings_;
  std::vector<Tied> tied_;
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
  auto flat = [&](node_ptr e) { return e == nullptr ? nullptr : Compile_FlattenSexpExpandDefine(st, e, nullptr); };
  std::vector<node_ptr> formulas{flat(SexpFsm_get_invar(fsm)), flat(SexpFsm_get_trans(fsm))};
  for (node_ptr l = SexpFsm_get_justice(fsm); l != nullptr; l = cdr(l)) formulas.push_back(flat(car(l)));
  formulas.push_back(flat(property));
  // A variable read not linearly cannot diverge: it comes back at the end
  // of the loop, and the others are read again with it among the values
  // that come back (a rate r read as next(t) - t = r * delta lets t diverge
  // once r does not), until no candidate is read so.
  std::unique_ptr<Analysis> analysis;
  for (;;) {
    analysis = std::make_unique<Analysis>(env, st, candidates, time_var);
    for (node_ptr f : formulas) analysis->formula(f);
    const std::set<node_ptr>& drop = analysis->nonlinear();
    if (drop.empty()) break;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](node_ptr v) { return drop.count(v) > 0; }),
                     candidates.end());
    if (candidates.empty()) return nullptr;
  }
  Analysis& a = *analysis;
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
  // Where an atom read beside other terms no longer changes its truth as
  // the combination moves on: its left side minus its right, D, rising
  // (the combination rising and lambda > 0, or both falling) keeps the
  // atom's truth from D >= 0 on for >= and <, from D > 0 on otherwise;
  // falling, up to D <= 0 for > and <=, below D < 0 otherwise.
  // With a coefficient that is a term, D moves with the sign it has at the
  // state: settled on the side that sign gives, or not moving at all.
  auto settled = [&](const General& g, bool rising) {
    node_ptr a = car(g.atom), b = cdr(g.atom);
    const int op = node_get_type(g.atom);
    node_ptr up = op == GE || op == LT ? ExprMgr_ge(x, a, b, st) : ExprMgr_gt(x, a, b);
    node_ptr down = op == GT || op == LE ? ExprMgr_le(x, a, b, st) : ExprMgr_lt(x, a, b);
    if (g.coefficient == nullptr) return g.rises == rising ? up : down;
    node_ptr zero = ExprMgr_number(x, 0);
    node_ptr positive = ExprMgr_gt(x, g.coefficient, zero), negative = ExprMgr_lt(x, g.coefficient, zero);
    node_ptr moved = ExprMgr_or(x, ExprMgr_and(x, positive, rising ? up : down),
                                ExprMgr_and(x, negative, rising ? down : up));
    return ExprMgr_or(x, moved, ExprMgr_equal(x, g.coefficient, zero, st));
  };
  // Beyond every constant on one side: above the largest and not lowered
  // in the loop, or below the smallest and not raised (0 for both when the
  // combination is compared with no constant), with every atom that reads
  // it beside other terms settled on that side. A state of the loop above
  // the largest cannot reach one below the smallest without lowering the
  // value, so the whole loop keeps to one side and its shifted copies stay
  // there. Null when neither bound is an int.
  auto beyond = [&](node_ptr now, node_ptr then, const Reading& r) -> node_ptr {
    mpz_class up, down;
    mpz_fdiv_q(up.get_mpz_t(), r.highest.get_num_mpz_t(), r.highest.get_den_mpz_t());
    if (r.highest.get_den() != 1) up += 1;  // an integer strictly above a fraction
    mpz_fdiv_q(down.get_mpz_t(), r.lowest.get_num_mpz_t(), r.lowest.get_den_mpz_t());  // at most the smallest
    node_ptr side = nullptr;
    if (up.fits_sint_p()) {
      side = ExprMgr_and(x, ExprMgr_gt(x, now, ExprMgr_number(x, (int)up.get_si())), ExprMgr_ge(x, then, now, st));
      for (const General& g : r.general) side = ExprMgr_and(x, side, settled(g, true));
    }
    if (down.fits_sint_p()) {
      node_ptr below =
          ExprMgr_and(x, ExprMgr_lt(x, now, ExprMgr_number(x, (int)down.get_si())), ExprMgr_le(x, then, now, st));
      for (const General& g : r.general) below = ExprMgr_and(x, below, settled(g, false));
      side = side == nullptr ? below : ExprMgr_or(x, side, below);
    }
    return side;
  };
  // Of several variables, a combination that the loop keeps constant keeps
  // its atoms too: their shifts cancel in it. With atoms read beside other
  // terms it must stay between the two constants of `beyond`, so that no
  // state of the loop is on a side: a loop that moves the combination at
  // one state and keeps it at another could move it where an atom of the
  // second changes. Null when a constant is not an int.
  auto still = [&](node_ptr now, node_ptr then, const Reading& r) -> node_ptr {
    node_ptr kept = ExprMgr_equal(x, then, now, st);
    if (r.general.empty()) return kept;
    mpz_class up, down;
    mpz_fdiv_q(up.get_mpz_t(), r.highest.get_num_mpz_t(), r.highest.get_den_mpz_t());
    if (r.highest.get_den() != 1) up += 1;
    mpz_fdiv_q(down.get_mpz_t(), r.lowest.get_num_mpz_t(), r.lowest.get_den_mpz_t());
    if (!up.fits_sint_p() || !down.fits_sint_p()) return nullptr;
    kept = ExprMgr_and(x, kept, ExprMgr_le(x, now, ExprMgr_number(x, (int)up.get_si()), st));
    return ExprMgr_and(x, kept, ExprMgr_ge(x, now, ExprMgr_number(x, (int)down.get_si()), st));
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
      node_ptr pred = beyond(now, then, r);
      node_ptr kept = comb.size() > 1 ? still(now, then, r) : nullptr;
      if (kept != nullptr) pred = pred == nullptr ? kept : ExprMgr_or(x, pred, kept);
      if (pred == nullptr) keep = false;
      else NodeList_append(preds, pred);
    }
    for (const Analysis::Tied& t : a.tied()) {
      bool reads = false;
      for (const auto& term : t.terms) reads = reads || term.first == v;
      if (!reads || !keep) continue;
      node_ptr now = nullptr, then = nullptr;
      for (const auto& [w, c] : t.terms) {
        node_ptr n = ExprMgr_times(x, c, w), m = ExprMgr_times(x, c, next(w));
        now = now == nullptr ? n : ExprMgr_plus(x, now, n);
        then = then == nullptr ? m : ExprMgr_plus(x, then, m);
      }
      node_ptr pred = ExprMgr_equal(x, then, now, st);
      if (t.atom != nullptr) {
        // Or moving on the side where the relation no longer changes (its
        // left side minus its right, D, is the combination plus a number):
        // a step from a state where D is settled upwards does not lower
        // the combination, so the next state's D (the same coefficients)
        // is settled upwards too, and so on round the loop, whose change
        // then keeps every copy of every state there; downwards alike. A
        // state settled on neither side (D = 0 for = and !=) keeps the
        // combination, and so do the states after it.
        const General g{t.atom, true, nullptr};
        pred = ExprMgr_or(x, pred,
                          ExprMgr_or(x, ExprMgr_and(x, ExprMgr_ge(x, then, now, st), settled(g, true)),
                                     ExprMgr_and(x, ExprMgr_le(x, then, now, st), settled(g, false))));
      }
      for (node_ptr sym : t.symbols) pred = ExprMgr_and(x, pred, ExprMgr_equal(x, next(sym), sym, st));
      NodeList_append(preds, pred);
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
