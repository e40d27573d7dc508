// Random small SMV models as text: boolean state variables with optional
// initial values and next-state assignments over states and inputs,
// justice and compassion, together with their explicit successor
// relation. Shared by the LTL and the engine cross-check tests.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace random_smv {

using State = unsigned;  // bit k: variable bk

// A random expression over the state bits (and inputs for assignments).
struct Expr {
  std::string text;
  std::function<bool(State, unsigned)> eval;  // state, inputs
};

// init and next hold one entry per variable and succ one list per state, so they are indexed
// directly by bit number or by the state's bit pattern.
struct Model {
  int nvars = 0, ninputs = 0;
  std::vector<int> init;       // -1 free, 0/1 fixed
  std::vector<Expr> next;      // next(bk), empty text: free
  std::vector<Expr> justice;
  std::vector<std::pair<Expr, Expr>> compassion;
  std::vector<std::vector<State>> succ;
  std::string text;
};

struct RandomSmv {
  std::mt19937 rng;
  Model m;

  // Gives 0 to k - 1; k must be positive, since it is the divisor.
  int pick(int k) { return (int)(rng() % (unsigned)k); }

  // Text and evaluator are built side by side, so both stand for the same formula. Each operator
  // brings its own parentheses, which keeps the text independent of SMV precedence. The lambdas
  // capture by value because a and b are gone once the call returns. m.nvars must be set before
  // the first call.
  Expr random_expr(int depth, bool inputs) {
    if (depth == 0 || pick(3) == 0) {
      if (inputs && m.ninputs > 0 && pick(3) == 0) {
        int k = pick(m.ninputs);
        return {"i" + std::to_string(k), [k](State, unsigned in) { return ((in >> k) & 1) != 0; }};
      }
      int k = pick(m.nvars);
      return {"b" + std::to_string(k), [k](State s, unsigned) { return ((s >> k) & 1) != 0; }};
    }
    Expr a = random_expr(depth - 1, inputs);
    if (pick(4) == 0) return {"!(" + a.text + ")", [fa = a.eval](State s, unsigned i) { return !fa(s, i); }};
    Expr b = random_expr(depth - 1, inputs);
    auto fa = a.eval, fb = b.eval;
    switch (pick(3)) {
      case 0: return {"(" + a.text + " & " + b.text + ")", [=](State s, unsigned i) { return fa(s, i) && fb(s, i); }};
      case 1: return {"(" + a.text + " | " + b.text + ")", [=](State s, unsigned i) { return fa(s, i) || fb(s, i); }};
      default: return {"(" + a.text + " xor " + b.text + ")", [=](State s, unsigned i) { return fa(s, i) != fb(s, i); }};
    }
  }


  // Compassion is drawn in every model (same random sequence) but kept only
  // when asked for.
  void random_model(bool with_compassion = true) {
    // With 2 or 3 variables and 1 or 2 inputs, filling succ takes at most 8 * 8 * 4 = 256 checks.
    // The vectors are appended to and not cleared, so this expects a fresh Model.
    m.nvars = 2 + pick(2);
    m.ninputs = 1 + pick(2);
    std::string t = "MODULE main\nVAR\n";
    for (int k = 0; k < m.nvars; ++k) t += "  b" + std::to_string(k) + " : boolean;\n";
    t += "IVAR\n";
    for (int k = 0; k < m.ninputs; ++k) t += "  i" + std::to_string(k) + " : boolean;\n";
    t += "ASSIGN\n";
    for (int k = 0; k < m.nvars; ++k) {
      m.init.push_back(pick(3) - 1);
      if (m.init.back() >= 0)
        t += "  init(b" + std::to_string(k) + ") := " + (m.init.back() ? "TRUE" : "FALSE") + ";\n";
      if (pick(4) == 0) {
        // The empty evaluator marks a free variable; the successor loop tests for it and leaves
        // that bit unconstrained.
        m.next.push_back({"", nullptr});
      } else {
        m.next.push_back(random_expr(2, true));
        t += "  next(b" + std::to_string(k) + ") := " + m.next.back().text + ";\n";
      }
    }
    for (int k = pick(3); k > 0; --k) {
      m.justice.push_back(random_expr(1, false));
      t += "JUSTICE " + m.justice.back().text + "\n";
    }
    if (pick(3) == 0 && with_compassion) {
      m.compassion.push_back({random_expr(1, false), random_expr(1, false)});
      t += "COMPASSION (" + m.compassion.back().first.text + ", " + m.compassion.back().second.text + ")\n";
    }
    const int ns = 1 << m.nvars;
    m.succ.assign(ns, {});
    // s2 follows s when a single input valuation satisfies all assignments together. With next(b0)
    // := i0 and next(b1) := i0, the bit pairs 00 and 11 are reached but not 01. The break lists s2
    // once even if several inputs lead to it.
    for (State s = 0; s < (State)ns; ++s)
      for (State s2 = 0; s2 < (State)ns; ++s2)
        for (unsigned in = 0; in < (1u << m.ninputs); ++in) {
          bool ok = true;
          for (int k = 0; k < m.nvars; ++k)
            if (m.next[k].eval) ok = ok && (((s2 >> k) & 1) != 0) == m.next[k].eval(s, in);
          if (ok) {
            m.succ[s].push_back(s2);
            break;
          }
        }
    m.text = t;
  }

  bool is_init(State s) const {
    for (int k = 0; k < m.nvars; ++k)
      if (m.init[k] >= 0 && (int)((s >> k) & 1) != m.init[k]) return false;
    return true;
  }
  // Takes path[l..] as the part repeated forever and l as non-negative; that its last state leads
  // back to path[l] is left to the caller. One visit in the loop counts as infinitely many, so
  // each justice formula needs one hit, and a compassion pair fails only if p is met and q is not.
  // Input 0 is a filler, as these formulas are drawn without inputs.
  bool fair_loop(const std::vector<State>& path, int l) const {
    for (auto& j : m.justice) {
      bool hit = false;
      for (size_t k = l; k < path.size(); ++k) hit = hit || j.eval(path[k], 0);
      if (!hit) return false;
    }
    for (auto& pq : m.compassion) {
      bool p = false, q = false;
      for (size_t k = l; k < path.size(); ++k) {
        p = p || pq.first.eval(path[k], 0);
        q = q || pq.second.eval(path[k], 0);
      }
      if (p && !q) return false;
    }
    return true;
  }
};

}  // namespace random_smv
