// The fair path search against the BDD engine's fair states on generated
// finite models (with both reachability engines and stretches 0 and 1),
// both engines against an explicit fair-cycle search on generated machines
// over ranges and integers, LTL satisfiability through the tableau product
// against the BDD LTL check of the negation, the interpolation engine on
// unbounded and bit-vector counters, infinite machines on which the search
// gives up undecided, and the corner cases: no justice
// constraint (with and without an infinite path), an empty initial set, a
// self-loop skeleton, the search's log, an engine that decides nothing and
// a reachability check the interpolation engine refuses.
#include <gtest/gtest.h>
#include "campaign.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "../parvend/trux_model.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/reqan/truxFair.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/prob/prop/Prop.h"

namespace {

SexpFsm_ptr sexp_of(ModelEnv& m) { return (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM); }

// 1 when some initial state starts a fair path, by the BDD fair states.
int bdd_reference(ModelEnv& m)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  bdd_handle fair = BddFsm_get_fair_states(m.fsm());
  bdd_handle init = BddFsm_get_init(m.fsm());
  bdd_handle both = bdd_and(dd, fair, init);
  const int r = bdd_is_false(dd, both) ? 0 : 1;
  bdd_free(dd, both);
  bdd_free(dd, init);
  bdd_free(dd, fair);
  return r;
}

int search(ModelEnv& m, int stretch, int engine)
{
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.enc());
  const int r = TruxFair_GenSolve(m.env, sexp_of(m), enc, stretch, 10, nullptr, 0, engine);
  TruxEnc_destroy(enc);
  return r;
}

struct FairGen {
  std::mt19937 rng;
  explicit FairGen(unsigned seed) : rng(seed) {}
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  std::string atom()
  {
    switch (pick(4)) {
      case 0: return "b" + std::to_string(pick(2));
      case 1: return "!b" + std::to_string(pick(2));
      case 2: return "c = " + std::to_string(pick(4));
      default: return "c < " + std::to_string(1 + pick(3));
    }
  }
  std::string expr(int depth)
  {
    if (depth == 0 || pick(3) == 0) return atom();
    const char* ops[] = {" & ", " | "};
    return "(" + expr(depth - 1) + ops[pick(2)] + expr(depth - 1) + ")";
  }
  std::string model(bool with_justice)
  {
    std::string m = "MODULE main\nVAR b0 : boolean; b1 : boolean; c : 0..3;\nIVAR i : boolean;\nASSIGN\n";
    m += "  init(c) := " + std::to_string(pick(2)) + ";\n";
    m += "  next(b0) := " + expr(2) + ";\n  next(b1) := case i : " + expr(1) + "; TRUE : b1; esac;\n";
    const char* steps[] = {"(c = 3 ? 0 : c + 1)", "(c = 3 ? 3 : c + 1)", "(i ? c : (c = 0 ? 0 : c - 1))",
                           "(b0 ? 0 : c)"};
    m += std::string("  next(c) := case ") + expr(1) + " : " + steps[pick(4)] + "; TRUE : " + steps[pick(4)] +
         "; esac;\n";
    if (pick(3) == 0) m += "TRANS !(b0 & next(b1) & c = 2)\n";
    if (with_justice) {
      const int n = 1 + pick(2);
      for (int k = 0; k < n; ++k) m += "JUSTICE " + expr(1) + "\n";
    }
    return m;
  }
};

TEST(TruxFair, AgreesWithBddFairStates)
{
  int checks = 0, exists = 0, none = 0, undecided = 0;
  for (int seed = 1; seed <= 30; ++seed) {
    FairGen g((unsigned)seed * 6151u);
    const std::string text = g.model(true);
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    const int expected = bdd_reference(m);
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) {
      for (int stretch : {0, 1}) {
        const int got = search(m, stretch, engine);
        ++checks;
        if (got == 2) {
          ++undecided;
          continue;
        }
        EXPECT_EQ(got, expected) << text << "engine " << engine << " stretch " << stretch;
        (got == 1 ? exists : none) += 1;
      }
    }
    m.take_out();
    m.take_err();
  }
  printf("fair path search against BDD fair states: %d searches, %d found, %d refuted, %d undecided\n", checks, exists,
         none, undecided);
  EXPECT_GT(exists, 10);
  EXPECT_GT(none, 5);
}

// Satisfiability of LTL formulas: a fair path of model x tableau exists
// exactly when the BDD check of the negated formula finds a counterexample
// (both reachability engines, the interpolation one with a stretch).
TEST(TruxFair, LtlSatisfiabilityAgainstBdd)
{
  const char* formulas[] = {"G F b0",         "F G b1",          "G (c < 3)",         "F (c = 3 & b0)",
                            "G (b0 -> X !b0)", "(G F b0) & (G F !b0)", "b1 U (c = 2)", "G !(c = 3)",
                            // inputs and next(): monitors of the property's rewriting
                            "G F (i & !b0)", "F (next(i) & c = 1)"};
  int checks = 0, sat = 0, unsat = 0, undecided = 0;
  for (int seed = 1; seed <= 6; ++seed) {
    FairGen g((unsigned)seed * 7919u);
    const std::string text = g.model(false);
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    for (const char* f : formulas) {
      Prop_ptr ref = Prop_create_from_string(m.env, (std::string("!(") + f + ")").c_str(), Prop_Ltl);
      Prop_set_status(ref, Prop_Unchecked);
      Prop_verify(ref);
      const PropStatus negation = Prop_get_status(ref);
      Prop_destroy(ref);
      Prop_ptr p = Prop_create_from_string(m.env, f, Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.enc());
      const int r = TruxFair_GenSolveLtl(m.env, enc, p, TRUX_FAIR_ENGINE_BDD, 0, 10, nullptr, 0);
      TruxEnc_destroy(enc);
      ++checks;
      EXPECT_EQ(r, negation == Prop_False ? 1 : 0) << text << f;
      EXPECT_EQ(Prop_get_status(p), negation == Prop_False ? Prop_True : Prop_False) << text << f;
      (r == 1 ? sat : unsat) += 1;
      Prop_destroy(p);
      // The interpolation engine: the same answer wherever it decides.
      p = Prop_create_from_string(m.env, f, Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      enc = trux_bmc_new_encoder(m.enc());
      const int r1 = TruxFair_GenSolveLtl(m.env, enc, p, TRUX_FAIR_ENGINE_SMT, 1, 8, nullptr, 0);
      TruxEnc_destroy(enc);
      if (r1 == 2) {
        ++undecided;
      } else {
        EXPECT_EQ(r1, r) << text << f << " interpolation engine";
      }
      Prop_destroy(p);
      m.take_out();
      m.take_err();
    }
  }
  printf("LTL satisfiability by fair path search: %d formulas, %d satisfiable, %d not; %d undecided by interpolation\n",
         checks, sat, unsat, undecided);
  EXPECT_GT(sat, 5);
  EXPECT_GT(unsat, 5);
}

TEST(TruxFair, CornerCases)
{
  {
    // Without justice constraints, every infinite path is fair; a machine
    // whose constraints block every path has none.
    ModelEnv m("MODULE main\nVAR b : boolean;\n");
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(search(m, 0, TRUX_FAIR_ENGINE_BDD), 1);
    const std::string out = m.take_out();
    EXPECT_NE(out.find("\n-- FAIR: No fairness constraints in a model.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nFAIR: fair path exists.\n"), std::string::npos) << out;
    ModelEnv dead("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0;\nTRANS next(c) = c + 1\n");
    ASSERT_TRUE(dead.ok) << dead.take_err();
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) EXPECT_EQ(search(dead, 0, engine), 0) << engine;
  }
  {
    ModelEnv m("MODULE main\nVAR b : boolean;\nINIT FALSE\nJUSTICE b\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) EXPECT_EQ(search(m, 0, engine), 0) << engine;
    EXPECT_EQ(m.take_out(), "");
  }
  {
    // One justice constraint met in a reachable self-loop state.
    ModelEnv m("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0; next(c) := (c = 3 ? 3 : c + 1);\nJUSTICE c = 3\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) {
      for (int stretch : {0, 1, 2}) EXPECT_EQ(search(m, stretch, engine), 1) << engine << " " << stretch;
    }
    EXPECT_NE(m.take_out().find("\nFAIR: fair path exists.\n"), std::string::npos);
    // Visited once only: no fair path.
    ModelEnv once("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0; next(c) := (c = 3 ? 0 : c + 1);\n"
                  "JUSTICE c = 1 & FALSE | c = 2\nJUSTICE c = 0\n");
    ASSERT_TRUE(once.ok) << once.take_err();
    EXPECT_EQ(search(once, 0, TRUX_FAIR_ENGINE_BDD), 1);
    ModelEnv never("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0; next(c) := (c = 3 ? 3 : c + 1);\n"
                   "JUSTICE c = 2\n");
    ASSERT_TRUE(never.ok) << never.take_err();
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) EXPECT_EQ(search(never, 0, engine), 0) << engine;
    // The trace of the search at the highest verbosity, with a stretch.
    set_verbose_level(OptsHandler_of(m.env), 4);
    OStream_ptr logger = Logger_get_ostream(Logger_of(m.env));
    for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) {
      FILE* f = tmpfile();
      OStream_set_stream(logger, f);
      EXPECT_EQ(search(m, 1, engine), 1) << engine;
      OStream_flush(logger);
      std::string log;
      rewind(f);
      for (int ch; (ch = fgetc(f)) != EOF;) log += (char)ch;
      OStream_set_stream(logger, stderr);  // closes f
      for (const char* text : {"\nStarting FAIR algorithm\n", "\nFAIR: fairness condition 1:\n",
                               "FAIR: loop condition - just loop:\n", "FAIR: loop condition - with eq:\n",
                               "FAIR: static skeleton query:\n", "\nFAIR: looking for skeleton number 1\n",
                               " \nFAIR: Query is SAT. We have a skeleton.\n", "\nFAIR: skeleton states:\n",
                               "\nFAIR: size of the skeleton: 1"}) {
        EXPECT_NE(log.find(text), std::string::npos) << engine << " " << text;
      }
      // The reachability checks by interpolation log their states and
      // verdicts; the BDD ones log nothing of their own.
      for (const char* text : {"\nFAIR: State 1: ", "\nFAIR: State 2: ", "\nFAIR: Reachable.\n"}) {
        EXPECT_EQ(log.find(text) != std::string::npos, engine == TRUX_FAIR_ENGINE_SMT) << engine << " " << text;
      }
    }
    set_verbose_level(OptsHandler_of(m.env), 0);
    m.take_out();
    // An engine that decides nothing leaves the first skeleton undecided.
    EXPECT_EQ(search(m, 0, 0), 2);
    EXPECT_NE(m.take_out().find("\nFAIR: existence of fair path is undecided.\n"), std::string::npos);
  }
}

// Generated machines over a boolean b, two counters x and y and an input
// i in 0..2, written both as SMV text and as a step function, so that an
// explicit search over the reachable states decides fair paths: some
// reachable strongly connected component with a cycle meets every justice
// constraint. The counters stay in 0..5 (guards reset or lower them), so
// the same machine is finite whether they are declared as ranges or as
// integers.
struct Gen {
  struct St {
    int b, x, y;
    bool operator==(const St& o) const { return b == o.b && x == o.x && y == o.y; }
  };
  struct Atom {
    int kind, k;  // b, !b, x = k, x < k, y > k, x = y, i = k
    std::string text() const
    {
      const std::string n = std::to_string(k);
      switch (kind) {
        case 0: return "b";
        case 1: return "!b";
        case 2: return "x = " + n;
        case 3: return "x < " + n;
        case 4: return "y > " + n;
        case 5: return "x = y";
        default: return "i = " + n;
      }
    }
    bool eval(const St& s, int i) const
    {
      switch (kind) {
        case 0: return s.b != 0;
        case 1: return s.b == 0;
        case 2: return s.x == k;
        case 3: return s.x < k;
        case 4: return s.y > k;
        case 5: return s.x == s.y;
        default: return i == k;
      }
    }
  };
  struct Cond {
    int op;  // 0 the first atom, 1 both, 2 either
    Atom a, b;
    std::string text() const
    {
      return op == 0 ? a.text() : "(" + a.text() + (op == 1 ? " & " : " | ") + b.text() + ")";
    }
    bool eval(const St& s, int i) const
    {
      return op == 0 ? a.eval(s, i) : op == 1 ? a.eval(s, i) && b.eval(s, i) : a.eval(s, i) || b.eval(s, i);
    }
  };
  // One counter: at its limit h it resets, goes down by one or stays;
  // below it, under a condition it moves up (by one or by the input), else
  // it takes a default (stay, reset, or the other counter).
  struct Counter {
    int h, top, up, other;
    Cond c;
    std::string text(const char* v, const char* w) const
    {
      const std::string V = v, H = std::to_string(h);
      const std::string t = top == 0 ? "0" : top == 1 ? V + " - 1" : V;
      const std::string u = up == 0 ? V + " + 1" : V + " + i";
      const std::string o = other == 0 ? V : other == 1 ? "0" : std::string(w);
      return "  next(" + V + ") := case " + V + " >= " + H + " : " + t + "; " + c.text() + " : " + u + "; TRUE : " + o +
             "; esac;\n";
    }
    int step(int v, int w, const St& s, int i) const
    {
      if (v >= h) return top == 0 ? 0 : top == 1 ? v - 1 : v;
      if (c.eval(s, i)) return up == 0 ? v + 1 : v + i;
      return other == 0 ? v : other == 1 ? 0 : w;
    }
  };

  std::mt19937 rng;
  int x0 = 0;
  Cond nb;
  Counter cx, cy;
  int trans_k = -1, invar_x = -1, invar_y = -1;
  std::vector<Cond> justice;

  explicit Gen(unsigned seed) : rng(seed)
  {
    x0 = pick(2);
    nb = cond(true);
    cx = counter();
    cy = counter();
    if (pick(3) == 0) trans_k = pick(4);
    if (pick(3) == 0) {
      invar_x = 1 + pick(4);
      invar_y = pick(4);
    }
    const int n = 1 + pick(2);
    for (int j = 0; j < n; ++j) justice.push_back(cond(false));
  }
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  Atom atom(bool with_input) { return Atom{pick(with_input ? 7 : 6), pick(with_input ? 3 : 5)}; }
  Cond cond(bool with_input) { return Cond{pick(3), atom(with_input), atom(with_input)}; }
  Counter counter() { return Counter{2 + pick(3), pick(3), pick(2), pick(3), cond(true)}; }

  std::string smv(bool integers) const
  {
    const char* dom = integers ? "integer" : "0..5";
    std::string m = std::string("MODULE main\nVAR b : boolean; x : ") + dom + "; y : " + dom + ";\nIVAR i : 0..2;\n";
    m += "ASSIGN\n  init(x) := " + std::to_string(x0) + ";\n  init(y) := 0;\n";
    m += "  next(b) := " + nb.text() + ";\n" + cx.text("x", "y") + cy.text("y", "x");
    // The counters never leave 0..5; said as an invariant of the integer
    // machine, it bounds the skeleton states the search can propose.
    if (integers) m += "INVAR x >= 0 & x <= 5 & y >= 0 & y <= 5\n";
    if (trans_k >= 0) m += "TRANS !(b & next(b) & x = " + std::to_string(trans_k) + ")\n";
    if (invar_x >= 0) m += "INVAR !(x = " + std::to_string(invar_x) + " & y = " + std::to_string(invar_y) + ")\n";
    for (const Cond& j : justice) m += "JUSTICE " + j.text() + "\n";
    return m;
  }
  bool invar(const St& s) const { return invar_x < 0 || !(s.x == invar_x && s.y == invar_y); }
  std::vector<St> successors(const St& s) const
  {
    std::vector<St> r;
    for (int i = 0; i < 3; ++i) {
      St n{nb.eval(s, i) ? 1 : 0, cx.step(s.x, s.y, s, i), cy.step(s.y, s.x, s, i)};
      if (trans_k >= 0 && s.b && n.b && s.x == trans_k) continue;
      if (invar(n) && std::find(r.begin(), r.end(), n) == r.end()) r.push_back(n);
    }
    return r;
  }

  // 1 when a reachable cycle meets every justice constraint (the lowlink search's
  // strongly connected components over the reachable graph).
  int explicit_fair() const
  {
    std::vector<St> states;
    std::vector<std::vector<int>> edges;
    auto index = [&](const St& s) {
      for (size_t k = 0; k < states.size(); ++k) {
        if (states[k] == s) return (int)k;
      }
      states.push_back(s);
      edges.emplace_back();
      return (int)states.size() - 1;
    };
    for (int b = 0; b < 2; ++b) {
      if (invar(St{b, x0, 0})) index(St{b, x0, 0});
    }
    for (size_t k = 0; k < states.size(); ++k) {
      for (const St& n : successors(states[k])) {
        const int j = index(n);
        edges[k].push_back(j);
      }
    }
    const int N = (int)states.size();
    std::vector<int> num(N, -1), low(N, 0), comp(N, -1), stack;
    std::vector<bool> on(N, false);
    int counter = 0, comps = 0;
    std::function<void(int)> visit = [&](int v) {
      num[v] = low[v] = counter++;
      stack.push_back(v);
      on[v] = true;
      for (int w : edges[v]) {
        if (num[w] < 0) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on[w]) {
          low[v] = std::min(low[v], num[w]);
        }
      }
      if (low[v] == num[v]) {
        for (;;) {
          const int w = stack.back();
          stack.pop_back();
          on[w] = false;
          comp[w] = comps;
          if (w == v) break;
        }
        ++comps;
      }
    };
    for (int v = 0; v < N; ++v) {
      if (num[v] < 0) visit(v);
    }
    for (int c = 0; c < comps; ++c) {
      bool cycle = false;
      for (int v = 0; v < N; ++v) {
        for (int w : edges[v]) cycle = cycle || (comp[v] == c && comp[w] == c);
      }
      if (!cycle) continue;
      bool all = true;
      for (const Cond& j : justice) {
        bool met = false;
        for (int v = 0; v < N; ++v) met = met || (comp[v] == c && j.eval(states[v], 0));
        all = all && met;
      }
      if (all) return 1;
    }
    return 0;
  }
};

// Engine 1 (SMT BMC with interpolation), engine 2 (BDD) and the explicit
// search on generated machines: counters as ranges (all three) and as
// integers (engine 1 against the explicit search, also with a bound of one
// step). Engine 1 may stay undecided where its bound is too short, never
// give a wrong 0 or 1.
TEST(TruxFair, EnginesAgreeWithExplicitSearch)
{
  int finite = 0, integer = 0, decided = 0, undecided = 0, exists = 0;
  const int machines = zelk_test::campaign_rounds(3, 40);
  for (int seed = 1; seed <= machines; ++seed) {
    Gen g((unsigned)seed * 7121u + 3u);
    const int expected = g.explicit_fair();
    exists += expected;
    {
      const std::string text = g.smv(false);
      ModelEnv m(text);
      ASSERT_TRUE(m.ok) << text << m.take_err();
      for (int stretch : {0, 1}) {
        EXPECT_EQ(search(m, stretch, TRUX_FAIR_ENGINE_BDD), expected) << text << "BDD, stretch " << stretch;
        const int got = search(m, stretch, TRUX_FAIR_ENGINE_SMT);
        ++finite;
        if (got == 2) {
          ++undecided;
        } else {
          ++decided;
          EXPECT_EQ(got, expected) << text << "SMT, stretch " << stretch;
        }
      }
      m.take_out();
      m.take_err();
    }
    const std::string text = g.smv(true);
    trux_test::Model m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    // Bound 1 as well: a cycle longer than the bound leaves the search
    // undecided, it never turns into a wrong answer.
    for (const auto& [stretch, bound] : {std::pair{0, 8}, std::pair{1, 8}, std::pair{0, 1}}) {
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
      const int got = TruxFair_GenSolve(m.env, m.fsm(), enc, stretch, bound, nullptr, 0, TRUX_FAIR_ENGINE_SMT);
      TruxEnc_destroy(enc);
      ++integer;
      if (got == 2) {
        ++undecided;
      } else {
        ++decided;
        EXPECT_EQ(got, expected) << text << "SMT over integers, stretch " << stretch << ", bound " << bound;
      }
    }
    m.take_out();
    m.take_err();
  }
  printf("fair path search, engines against the explicit search: %d searches on ranges, %d on integers, %d decided, "
         "%d undecided, %d of %d machines with a fair path\n",
         finite, integer, decided, undecided, exists, machines);
  EXPECT_GT(decided, 3 * undecided);
  EXPECT_GT(exists, machines / 5);
  EXPECT_LT(exists, machines - machines / 5);
}

// Engine 1 on unbounded integer machines, where only the invariants it
// learns end the search, and with a bound too short to reach the cycle.
TEST(TruxFair, InterpolationOnUnboundedCounters)
{
  struct Case {
    const char* name;
    const char* smv;
    int bound, expected;
  };
  const Case cases[] = {
      // The justice state is left for ever after the first step.
      {"increasing, justice at the start", "VAR x : integer;\nASSIGN init(x) := 0; next(x) := x + 1;\nJUSTICE x = 0\n",
       6, 0},
      // Skeleton states below the start are never reached.
      {"increasing, justice below the start",
       "VAR x : integer;\nIVAR i : 0..1;\nASSIGN init(x) := 0; next(x) := x + i;\nJUSTICE x < 0\n", 6, 0},
      {"counter with reset", "VAR x : integer;\nASSIGN init(x) := 0; next(x) := case x >= 3 : 0; TRUE : x + 1; esac;\n"
                             "JUSTICE x = 3\nJUSTICE x = 1\n",
       6, 1},
      // The cycle needs 21 steps: a bound of 3 decides nothing, 25 finds it.
      {"long cycle, short bound",
       "VAR x : integer;\nASSIGN init(x) := 0; next(x) := case x >= 20 : 0; TRUE : x + 1; esac;\nJUSTICE x = 20\n", 3, 2},
      {"long cycle", "VAR x : integer;\nASSIGN init(x) := 0; next(x) := case x >= 20 : 0; TRUE : x + 1; esac;\n"
                     "JUSTICE x = 20\n",
       25, 1},
  };
  for (const Case& c : cases) {
    for (int stretch : {0, 1}) {
      trux_test::Model m(std::string("MODULE main\n") + c.smv);
      ASSERT_TRUE(m.ok) << c.name << m.take_err();
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
      const int got = TruxFair_GenSolve(m.env, m.fsm(), enc, stretch, c.bound, nullptr, 0, TRUX_FAIR_ENGINE_SMT);
      TruxEnc_destroy(enc);
      EXPECT_EQ(got, c.expected) << c.name << ", stretch " << stretch;
      const char* message = c.expected == 0   ? "\nFAIR: fair path does not exists.\n"
                            : c.expected == 1 ? "\nFAIR: fair path exists.\n"
                                              : "\nFAIR: existence of fair path is undecided.\n";
      EXPECT_NE(m.take_out().find(message), std::string::npos) << c.name;
    }
  }
}

// A skeleton state that no path reaches: the reachable set learned from
// the first check excludes it at every step of the query, the last one
// included. With one justice constraint and no stretch the query has one
// step only, so excluding the last step would leave it unchanged and the
// same skeleton would come back round after round.
TEST(TruxFair, UnreachableFirstStateEndsTheSearch)
{
  ModelEnv m("MODULE main\nVAR c : 0..3;\nASSIGN init(c) := 0; next(c) := (c = 1 | c = 3 ? c : c + 1);\n"
             "JUSTICE c = 3\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  for (int engine : {TRUX_FAIR_ENGINE_BDD, TRUX_FAIR_ENGINE_SMT}) {
    EXPECT_EQ(search(m, 0, engine), 0) << engine;
    const std::string out = m.take_out();
    EXPECT_NE(out.find("\nFAIR: fair path does not exists.\n"), std::string::npos) << engine << out;
  }
}

// Infinite machines on which no lasso shows the answer: every skeleton
// state is left for ever, so each round rules out one more state. The
// search gives up undecided after its skeleton budget and never answers
// against the truth (given per case).
struct InfiniteCase {
  const char* name;
  const char* smv;
  int stretch;
  int truth;  // 1 a fair path exists, 0 none does
};
// The machine names the test case (instead of its bytes).
void PrintTo(const InfiniteCase& c, std::ostream* os) { *os << c.name << ", stretch " << c.stretch; }
constexpr const char* kGrowing = "VAR x : integer;\nASSIGN init(x) := 0; next(x) := x + 1;\nJUSTICE TRUE\n";
// The counter meets the frozen target at most once.
constexpr const char* kTarget = "VAR x : integer;\nFROZENVAR y : integer;\nIVAR i : 0..1;\n"
                               "ASSIGN init(x) := 0; next(x) := x + 1 + i;\nJUSTICE x = y\n";
const InfiniteCase kInfiniteCases[] = {
    {"growing counter", kGrowing, 0, 1},
    {"growing counter", kGrowing, 1, 1},
    {"growing counter, frozen target", kTarget, 1, 0},
};

class InfiniteMachines : public testing::TestWithParam<InfiniteCase> {};

TEST_P(InfiniteMachines, SearchEndsWithoutAWrongAnswer)
{
  const InfiniteCase& c = GetParam();
  {
    trux_test::Model m(std::string("MODULE main\n") + c.smv);
    ASSERT_TRUE(m.ok) << c.name << m.take_err();
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    const int got = TruxFair_GenSolve(m.env, m.fsm(), enc, c.stretch, 4, nullptr, 0, TRUX_FAIR_ENGINE_SMT);
    TruxEnc_destroy(enc);
    EXPECT_TRUE(got == 2 || got == c.truth) << c.name << ", stretch " << c.stretch << ": " << got;
    if (got == 2) {
      EXPECT_NE(m.take_out().find("\nFAIR: existence of fair path is undecided.\n"), std::string::npos) << c.name;
    }
    m.take_err();
  }
}

INSTANTIATE_TEST_SUITE_P(TruxFair, InfiniteMachines, testing::ValuesIn(kInfiniteCases));

// A reachability check the interpolation engine refuses (integers and reals
// together are outside its fragment) ends the search with -1.
// Engine 1 on bit-vector counters: a wrapping counter meets its justice
// state again and again, a saturating one only once.
TEST(TruxFair, InterpolationOnWords)
{
  const std::pair<const char*, int> cases[] = {
      {"next(w) := w + 0ud3_1;\nJUSTICE w = 0ud3_5\n", 1},
      {"next(w) := w = 0ud3_7 ? w : w + 0ud3_1;\nJUSTICE w = 0ud3_5\n", 0},
      {"next(w) := w = 0ud3_7 ? w : w + 0ud3_1;\nJUSTICE w = 0ud3_7\nJUSTICE w > 0ud3_6\n", 1},
  };
  for (const auto& [text, expected] : cases) {
    trux_test::Model m(std::string("MODULE main\nVAR w : unsigned word[3];\nASSIGN init(w) := 0ud3_0;\n") + text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    EXPECT_EQ(TruxFair_GenSolve(m.env, m.fsm(), enc, 0, 10, nullptr, 0, TRUX_FAIR_ENGINE_SMT), expected) << text;
    TruxEnc_destroy(enc);
  }
}

TEST(TruxFair, RefusedReachabilityCheck)
{
  trux_test::Model m("MODULE main\nVAR x : integer; r : real;\nASSIGN init(x) := 0; next(x) := 1 - x; init(r) := 0;\n"
                     "next(r) := r;\nJUSTICE x = 1\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  EXPECT_EQ(TruxFair_GenSolve(m.env, m.fsm(), enc, 0, 4, nullptr, 0, TRUX_FAIR_ENGINE_SMT), -1);
  TruxEnc_destroy(enc);
  const std::string out = m.take_out();
  EXPECT_NE(m.take_err().find("mixed Linear Integer Arithmetic"), std::string::npos);
  EXPECT_EQ(out.find("\nFAIR: fair path exists.\n"), std::string::npos) << out;
}

}  // namespace
