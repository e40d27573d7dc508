// Differential check of the SMT IC3 bridge on generated finite models:
// BDD model checking is the reference; SMT IC3 (with and without implicit
// abstraction) must give the same verdict whenever it decides, SAT bounded
// model checking must never contradict it, and every IC3 counterexample is
// replayed on the model by the SAT trace executor.
//
// ZELK_IC3_DIFF_MODELS sets the number of models (default 40, a few seconds);
// the summary line gives the figures of a run.
#include <gtest/gtest.h>
#include "campaign.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/ic3/ic3Grendal.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

struct Gen {
  std::mt19937 rng;
  explicit Gen(unsigned seed) : rng(seed) {}
  int pick(int n) { return (int)(rng() % (unsigned)n); }

  std::string atom(bool with_input)
  {
    switch (pick(with_input ? 6 : 5)) {
      case 0: return "b" + std::to_string(pick(3));
      case 1: return "!b" + std::to_string(pick(3));
      case 2: return "c" + std::to_string(pick(2)) + " = " + std::to_string(pick(4));
      case 3: return "c" + std::to_string(pick(2)) + " < " + std::to_string(1 + pick(3));
      case 4: return "c0 = c1";
      default: return "i";
    }
  }
  std::string expr(int depth, bool with_input)
  {
    if (depth == 0 || pick(3) == 0) return atom(with_input);
    const char* ops[] = {" & ", " | ", " -> "};
    return "(" + expr(depth - 1, with_input) + ops[pick(3)] + expr(depth - 1, with_input) + ")";
  }
  std::string ltl(int depth)
  {
    if (depth == 0 || pick(4) == 0) return atom(pick(3) == 0);
    switch (pick(7)) {
      case 0: return "G " + ltl(depth - 1);
      case 1: return "F " + ltl(depth - 1);
      case 2: return "X " + ltl(depth - 1);
      case 3: return "(" + ltl(depth - 1) + " U " + ltl(depth - 1) + ")";
      case 4: return "!(" + ltl(depth - 1) + ")";
      case 5: return "(" + ltl(depth - 1) + " & " + ltl(depth - 1) + ")";
      default: return "(" + ltl(depth - 1) + " -> " + ltl(depth - 1) + ")";
    }
  }
  std::string counter_next(int k)
  {
    std::string c = "c" + std::to_string(k);
    std::string other = "c" + std::to_string(1 - k);
    std::string vals[] = {"(" + c + " = 3 ? 0 : " + c + " + 1)", other, "0", c, "{0, 2}"};
    return "case " + expr(1, true) + " : " + vals[pick(5)] + "; " + expr(1, true) + " : " + vals[pick(5)] +
           "; TRUE : " + c + "; esac";
  }
  std::string model()
  {
    std::string m = "MODULE main\nVAR b0 : boolean; b1 : boolean; b2 : boolean; c0 : 0..3; c1 : 0..3;\n";
    m += "IVAR i : boolean;\nASSIGN\n";
    for (int k = 0; k < 3; ++k) {
      if (pick(3) != 0) m += "  init(b" + std::to_string(k) + ") := " + (pick(2) ? "TRUE" : "FALSE") + ";\n";
      m += "  next(b" + std::to_string(k) + ") := " + expr(2, true) + ";\n";
    }
    for (int k = 0; k < 2; ++k) {
      m += "  init(c" + std::to_string(k) + ") := " + std::to_string(pick(2)) + ";\n";
      m += "  next(c" + std::to_string(k) + ") := " + counter_next(k) + ";\n";
    }
    if (pick(4) == 0) m += "INVAR " + expr(1, false) + "\n";
    return m;
  }
};

struct Tally {
  int models = 0, checks = 0, ic3_decided = 0, ic3_undecided = 0, aig_decided = 0, aig_replayed = 0, bmc_false = 0, replayed = 0,
      disagreements = 0;
};

int env_count(const char* name, int dflt)
{
  const char* v = getenv(name);
  return v != nullptr && atoi(v) > 0 ? atoi(v) : dflt;
}

// The invariant PROP decided three ways: the BDD verdict is the reference,
// a SAT BMC verdict (bound 12) must agree with it, and so must the verdict of
// each IC3 run (one per entry of ABSTRACTIONS: 1 with abstraction, 0
// without, -1 with the default options), whose counterexamples replay on the
// model.
void check_invariant_three_ways(BmcModel& bm, const std::string& prop, Tally& t,
                                std::initializer_list<int> abstractions)
{
  TarvoEnv_ptr env = bm.m.env;
  ++t.checks;
  Prop_ptr ref = Prop_create_from_string(env, prop.c_str(), Prop_Invar);
  Prop_set_status(ref, Prop_Unchecked);
  Prop_verify(ref);
  const PropStatus expected = Prop_get_status(ref);
  Prop_destroy(ref);
  ASSERT_TRUE(expected == Prop_True || expected == Prop_False);

  Prop_ptr bmc = Prop_create_from_string(env, prop.c_str(), Prop_Invar);
  Prop_set_status(bmc, Prop_Unchecked);
  Bmc_GenSolveInvarZigzag(env, bmc, 12);
  if (Prop_get_status(bmc) == Prop_False) ++t.bmc_false;
  if (Prop_get_status(bmc) == Prop_True || Prop_get_status(bmc) == Prop_False) {
    EXPECT_EQ(Prop_get_status(bmc), expected) << "SAT BMC";
    if (Prop_get_status(bmc) != expected) ++t.disagreements;
  }
  Prop_destroy(bmc);

  for (int abstraction : abstractions) {
    Prop_ptr p = Prop_create_from_string(env, prop.c_str(), Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    Ic3TruxOpts o;
    Ic3_truxic3_opts_init_invar(&o, env);
    if (abstraction >= 0) o.use_abstraction = abstraction != 0;
    EXPECT_EQ(Ic3_smt_check_invar_property(env, p, &o, nullptr, nullptr), 0) << bm.m.take_err();
    const PropStatus got = Prop_get_status(p);
    if (got == Prop_True || got == Prop_False) {
      ++t.ic3_decided;
      if (abstraction < 0) EXPECT_EQ(got, expected) << "IC3";
      else EXPECT_EQ(got, expected) << "IC3 abstraction " << abstraction;
      if (got != expected) ++t.disagreements;
      if (got == Prop_False) {
        ASSERT_GE(Prop_get_trace(p), 1);
        bm.expect_replays(TraceMgr_get_trace_at_index(bm.traces(), Prop_get_trace(p) - 1));
        ++t.replayed;
      }
    } else {
      ++t.ic3_undecided;
    }
    Prop_destroy(p);
  }
}

TEST(Ic3Diff, InvariantsAgainstBddAndSatBmc)
{
  const int n = env_count("ZELK_IC3_DIFF_MODELS", 40);
  Tally t;
  for (int seed = 1; seed <= n; ++seed) {
    Gen g((unsigned)seed * 7919u);
    const std::string text = g.model();
    BmcModel bm(text.c_str());
    if (!bm.m.ok) continue;  // an empty initial set, or a range error of the generator
    ++t.models;
    for (int q = 0; q < 3; ++q) {
      const std::string prop = g.expr(2, false);
      SCOPED_TRACE(text + "INVARSPEC " + prop);
      ASSERT_NO_FATAL_FAILURE(check_invariant_three_ways(bm, prop, t, {1, 0}));
      bm.m.take_out();
    }
  }
  printf("ic3 differential: %d models, %d invariants, %d IC3 verdicts (%d undecided), %d SAT BMC counterexamples, "
         "%d IC3 traces replayed, %d disagreements\n",
         t.models, t.checks, t.ic3_decided, t.ic3_undecided, t.bmc_false, t.replayed, t.disagreements);
  EXPECT_GT(t.models, n / 2);
  EXPECT_EQ(t.disagreements, 0);
}

// Integer division and remainder over signed ranges: two counters whose
// updates divide and take remainders by positive and negative constants,
// and invariants over such terms. The
// BDD engine evaluates the operators itself; IC3 goes through the SMT
// encoder's integer division, and must agree; SAT BMC must never
// contradict; every IC3 counterexample is replayed.
struct DivGen {
  std::mt19937 rng;
  explicit DivGen(unsigned seed) : rng(seed) {}
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  std::string c() { return "c" + std::to_string(pick(2)); }
  std::string k(int lo, int hi) { return std::to_string(lo + pick(hi - lo + 1)); }
  // A term over c0, c1 in -4..4 whose value stays in -4..4.
  std::string term()
  {
    switch (pick(7)) {
      case 0: return "(" + c() + " * 2 + " + c() + ") mod 5";
      case 1: return "(c0 + c1) / " + k(2, 3);
      case 2: return c() + " mod " + k(2, 5);
      case 3: return c() + " / " + k(1, 3);
      case 4: return "-" + c() + " mod " + k(2, 4);
      case 5: return "(" + c() + " - 3) / " + k(-3, -2);
      default: return c();
    }
  }
  std::string atom()
  {
    switch (pick(5)) {
      case 0: return term() + " = " + k(-3, 3);
      case 1: return term() + " < " + k(-2, 2);
      case 2: return c() + " mod " + k(2, 4) + " != " + k(-1, 1);
      case 3: return "(" + c() + " / " + k(2, 3) + ") * " + k(2, 3) + " != " + c();
      default: return "b";
    }
  }
  std::string expr(int depth)
  {
    if (depth == 0 || pick(3) == 0) return atom();
    const char* ops[] = {" & ", " | ", " -> "};
    return "(" + expr(depth - 1) + ops[pick(3)] + expr(depth - 1) + ")";
  }
  std::string model()
  {
    std::string m = "MODULE main\nVAR c0 : -4..4; c1 : -4..4; b : boolean;\nIVAR i : boolean;\nASSIGN\n";
    m += "  init(c0) := " + k(-4, 4) + ";\n  init(c1) := " + k(-4, 4) + ";\n";
    for (int v = 0; v < 2; ++v) {
      m += "  next(c" + std::to_string(v) + ") := case i : " + term() + "; " + atom() + " : " + term() +
           "; TRUE : c" + std::to_string(v) + "; esac;\n";
    }
    m += "  next(b) := " + expr(1) + ";\n";
    return m;
  }
};

TEST(Ic3Diff, IntegerDivisionAgainstBdd)
{
  const int n = env_count("ZELK_IC3_DIFF_DIV_MODELS", zelk_test::campaign_rounds(3, 20));
  Tally t;
  for (int seed = 1; seed <= n; ++seed) {
    DivGen g((unsigned)seed * 104729u);
    const std::string text = g.model();
    BmcModel bm(text.c_str());
    ASSERT_TRUE(bm.m.ok) << text << bm.m.take_err();
    ++t.models;
    for (int q = 0; q < 4; ++q) {
      const std::string prop = g.expr(2);
      SCOPED_TRACE(text + "INVARSPEC " + prop);
      ASSERT_NO_FATAL_FAILURE(check_invariant_three_ways(bm, prop, t, {-1}));
      bm.m.take_out();
    }
  }
  printf("division differential: %d models, %d invariants, %d IC3 verdicts (%d undecided), %d SAT BMC "
         "counterexamples, %d IC3 traces replayed, %d disagreements\n",
         t.models, t.checks, t.ic3_decided, t.ic3_undecided, t.bmc_false, t.replayed, t.disagreements);
  EXPECT_EQ(t.disagreements, 0);
  EXPECT_GT(t.ic3_decided, t.checks / 2);
  EXPECT_GT(t.bmc_false, 0);
}

// LTL: the tableau's liveness signal decided by the library's k-liveness
// (with its BMC falsifier) against the BDD tableau check; SBMC may only
// find counterexamples the BDD check confirms.
TEST(Ic3Diff, LtlAgainstBddAndSbmc)
{
  const int n = env_count("ZELK_IC3_DIFF_LTL_MODELS", zelk_test::campaign_rounds(6, 25));
  Tally t;
  for (int seed = 1; seed <= n; ++seed) {
    Gen g((unsigned)seed * 104729u);
    const std::string text = g.model();
    BmcModel bm(text.c_str());
    if (!bm.m.ok) continue;
    ++t.models;
    TarvoEnv_ptr env = bm.m.env;
    for (int q = 0; q < 3; ++q) {
      const std::string prop = g.ltl(3);
      SCOPED_TRACE(text + "LTLSPEC " + prop);
      ++t.checks;
      Prop_ptr ref = Prop_create_from_string(env, prop.c_str(), Prop_Ltl);
      Prop_set_status(ref, Prop_Unchecked);
      Prop_verify(ref);
      const PropStatus expected = Prop_get_status(ref);
      Prop_destroy(ref);
      ASSERT_TRUE(expected == Prop_True || expected == Prop_False);

      Prop_ptr bmc = Prop_create_from_string(env, prop.c_str(), Prop_Ltl);
      Prop_set_status(bmc, Prop_Unchecked);
      Bmc_SBMCGenSolveLtl(env, bmc, 8, Bmc_Utils_GetAllLoopbacks(), true, true, 0, nullptr);
      if (Prop_get_status(bmc) == Prop_False) {
        ++t.bmc_false;
        // A loop-free SBMC counterexample is a finite path, a violation only
        // when it can be continued forever (the generator's INVAR can make
        // deadlocks): only lassos must be violations of the BDD check.
        Trace_ptr tr = Prop_get_trace(bmc) >= 1 ? TraceMgr_get_trace_at_index(bm.traces(), Prop_get_trace(bmc) - 1)
                                                : nullptr;
        if (tr == nullptr || Trace_get_loopback_count(tr) > 0) {
          EXPECT_EQ(expected, Prop_False) << "SBMC";
          if (expected != Prop_False) ++t.disagreements;
        }
      }
      Prop_destroy(bmc);

      Prop_ptr p = Prop_create_from_string(env, prop.c_str(), Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_ltl(&o, env);
      EXPECT_EQ(Ic3_smt_check_ltl_property(env, p, &o, nullptr, nullptr), 0) << bm.m.take_err();
      const PropStatus got = Prop_get_status(p);
      if (got == Prop_True || got == Prop_False) {
        ++t.ic3_decided;
        EXPECT_EQ(got, expected) << "IC3";
        if (got != expected) ++t.disagreements;
        if (got == Prop_False) {
          ASSERT_GE(Prop_get_trace(p), 1);
          Trace_ptr tr = TraceMgr_get_trace_at_index(bm.traces(), Prop_get_trace(p) - 1);
          EXPECT_TRUE(Trace_get_loopback_count(tr) >= 1);
          bm.expect_replays(tr);
          ++t.replayed;
        }
      } else {
        ++t.ic3_undecided;
      }
      Prop_destroy(p);
      bm.m.take_out();
    }
  }
  printf("ic3 LTL differential: %d models, %d properties, %d IC3 verdicts (%d undecided), %d SBMC counterexamples, "
         "%d IC3 lassos replayed, %d disagreements\n",
         t.models, t.checks, t.ic3_decided, t.ic3_undecided, t.bmc_false, t.replayed, t.disagreements);
  EXPECT_GT(t.models, n / 2);
  EXPECT_EQ(t.disagreements, 0);
}


node_ptr var_name(TarvoEnv_ptr env, const char* name)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
  return NodeMgr_find_node(nodes, DOT, nullptr, a);
}

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// The value of a fairness atom of the generator ("b1", "!b1", "c0 = 2",
// "c1 < 3", "c0 = c1") at one step of a trace; -1 when a value is missing.
int eval_atom(const std::string& a, const std::map<std::string, std::string>& v)
{
  auto get = [&](const std::string& name) -> int {
    auto it = v.find(name);
    if (it == v.end() || it->second.empty()) return -1;
    if (it->second == "TRUE") return 1;
    if (it->second == "FALSE") return 0;
    return std::stoi(it->second);
  };
  if (a[0] == '!') {
    const int x = get(a.substr(1));
    return x < 0 ? -1 : 1 - x;
  }
  if (a[0] == 'b') return get(a);
  const std::string lhs = a.substr(0, 2), op = a.substr(3, 1), rhs = a.substr(5);
  const int x = get(lhs), y = rhs[0] == 'c' ? get(rhs) : std::stoi(rhs);
  if (x < 0 || y < 0) return -1;
  return op == "=" ? x == y : x < y;
}

// LTL under fairness: the generated models get JUSTICE and COMPASSION
// constraints over single atoms; the SMT IC3 verdict must match the BDD
// tableau check (Emerson-Lei with compassion), and each IC3 lasso must be
// a path of the model whose loop meets every justice atom and, for each
// compassion pair (p, q), meets q when it meets p.
TEST(Ic3Diff, LtlUnderFairnessAgainstBdd)
{
  const int n = env_count("ZELK_IC3_DIFF_FAIR_MODELS", zelk_test::campaign_rounds(4, 25));
  Tally t;
  int fair_checked = 0;
  for (int seed = 1; seed <= n; ++seed) {
    Gen g((unsigned)seed * 7919u + 13u);
    std::string text = g.model();
    std::vector<std::string> justice;
    std::vector<std::pair<std::string, std::string>> compassion;
    for (int k = g.pick(2); k > 0; --k) justice.push_back(g.atom(false));
    for (int k = 1 + g.pick(2); k > 0; --k) compassion.emplace_back(g.atom(false), g.atom(false));
    for (const std::string& j : justice) text += "JUSTICE " + j + "\n";
    for (const auto& c : compassion) text += "COMPASSION (" + c.first + ", " + c.second + ")\n";
    BmcModel bm(text.c_str());
    if (!bm.m.ok) continue;
    ++t.models;
    TarvoEnv_ptr env = bm.m.env;
    for (int q = 0; q < 3; ++q) {
      const std::string prop = g.ltl(3);
      SCOPED_TRACE(text + "LTLSPEC " + prop);
      ++t.checks;
      Prop_ptr ref = Prop_create_from_string(env, prop.c_str(), Prop_Ltl);
      Prop_set_status(ref, Prop_Unchecked);
      Prop_verify(ref);
      const PropStatus expected = Prop_get_status(ref);
      Prop_destroy(ref);
      ASSERT_TRUE(expected == Prop_True || expected == Prop_False);

      // The AIG library's IC3 on the same question; its lassos replay.
      {
        Prop_ptr a = Prop_create_from_string(env, prop.c_str(), Prop_Ltl);
        Prop_set_status(a, Prop_Unchecked);
        Ic3GrendalOpts go;
        Ic3_grendal_opts_init_ltl(&go, env);
        Ic3_aiger_check_ltl_property_lib(env, a, &go, bm.m.enc());
        const PropStatus ag = Prop_get_status(a);
        if (ag == Prop_True || ag == Prop_False) {
          ++t.aig_decided;
          EXPECT_EQ(ag, expected) << "AIG IC3";
          if (ag != expected) ++t.disagreements;
        }
        if (ag == Prop_False && Prop_get_trace(a) >= 1) {
          bm.expect_replays(TraceMgr_get_trace_at_index(bm.traces(), Prop_get_trace(a) - 1));
          ++t.aig_replayed;
        }
        Prop_destroy(a);
        bm.m.take_out();
      }

      Prop_ptr p = Prop_create_from_string(env, prop.c_str(), Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_ltl(&o, env);
      EXPECT_EQ(Ic3_smt_check_ltl_property(env, p, &o, nullptr, nullptr), 0) << bm.m.take_err();
      const PropStatus got = Prop_get_status(p);
      if (got == Prop_True || got == Prop_False) {
        ++t.ic3_decided;
        EXPECT_EQ(got, expected) << "IC3";
        if (got != expected) ++t.disagreements;
        if (got == Prop_False) {
          ASSERT_GE(Prop_get_trace(p), 1);
          Trace_ptr tr = TraceMgr_get_trace_at_index(bm.traces(), Prop_get_trace(p) - 1);
          ASSERT_GE(Trace_get_loopback_count(tr), 1u);
          bm.expect_replays(tr);
          ++t.replayed;
          // The states of the loop: from the first loopback step to the end.
          std::vector<std::map<std::string, std::string>> loop;
          bool in_loop = false;
          TraceIter step;
          TRACE_FOREACH(tr, step)
          {
            in_loop = in_loop || Trace_step_is_loopback(tr, step);
            if (!in_loop) continue;
            std::map<std::string, std::string> vals;
            for (const char* v : {"b0", "b1", "b2", "c0", "c1"}) {
              node_ptr x = Trace_step_get_value(tr, step, var_name(env, v));
              vals[v] = x != nullptr ? printed(env, x) : "";
            }
            loop.push_back(vals);
          }
          auto met = [&](const std::string& a) {
            int r = 0;
            for (const auto& vals : loop) {
              const int x = eval_atom(a, vals);
              if (x < 0) return -1;
              r |= x;
            }
            return r;
          };
          bool known = true, fair = true;
          for (const std::string& j : justice) {
            const int x = met(j);
            known = known && x >= 0;
            fair = fair && x != 0;
          }
          for (const auto& c : compassion) {
            const int a = met(c.first), b = met(c.second);
            known = known && a >= 0 && b >= 0;
            fair = fair && !(a == 1 && b == 0);
          }
          if (known) {
            ++fair_checked;
            EXPECT_TRUE(fair) << "unfair IC3 lasso";
            if (!fair) ++t.disagreements;
          }
        }
      } else {
        ++t.ic3_undecided;
      }
      Prop_destroy(p);
      bm.m.take_out();
    }
  }
  printf("ic3 LTL fairness differential: %d models, %d properties, %d IC3 verdicts (%d undecided), "
         "%d AIG IC3 verdicts (%d lassos replayed), %d IC3 lassos replayed (%d checked for fairness), "
         "%d disagreements\n",
         t.models, t.checks, t.ic3_decided, t.ic3_undecided, t.aig_decided, t.aig_replayed, t.replayed, fair_checked,
         t.disagreements);
  EXPECT_GT(t.models, n / 2);
  EXPECT_EQ(t.disagreements, 0);
}

}  // namespace
