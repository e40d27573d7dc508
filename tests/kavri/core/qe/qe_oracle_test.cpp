// Quantifier elimination judged by z3: random formulas over real and
// boolean variables are eliminated by every engine, and z3 checks that the
// result is equivalent to the quantified input (the negated equivalence is
// unsatisfiable). The hybrid engines project onto boolean variables only,
// so their problems quantify every real variable.
#include "oracles.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "kavri/core/qe/qe.h"
#include "kavri/core/qe/utils/BddArray.h"
#include "qe_env.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"

namespace {

// The names and types here must stay in step with Gen and with kDecls, which declares the same
// variables to z3.
const char* kModel = "MODULE main\nVAR x : real; y : real; z : real; b : boolean; c : boolean;\n";

// A random formula as model text and as SMT-LIB text.
struct Gen {
  // The standard fixes the output of mt19937, so a seed gives the same formulas on every platform.
  std::mt19937 rng;
  explicit Gen(unsigned seed) : rng(seed) {}
  // A number from 0 to n - 1; n must be positive.
  int pick(int n) { return (int)(rng() % (unsigned)n); }

  // Builds one linear term in both notations side by side. Coefficients 2, 0 and -1 give "2 * x -
  // z" and "(+ (* 2.0 x) (* (- 1.0) z) 0.0)".
  std::pair<std::string, std::string> term()
  {
    static const char* vars[] = {"x", "y", "z"};
    std::string smv, smt = "(+";
    bool first = true;
    for (const char* v : vars) {
      // From -2 to 2; a zero leaves the variable out.
      const int c = pick(5) - 2;
      if (c == 0) continue;
      const int a = c < 0 ? -c : c;
      std::string mon = (a == 1 ? std::string(v) : std::to_string(a) + " * " + v);
      if (first) smv = c < 0 ? "-" + mon : mon;
      else smv += (c < 0 ? " - " : " + ") + mon;
      smt += " (* " + std::string(c < 0 ? "(- " + std::to_string(a) + ".0)" : std::to_string(a) + ".0") + " " + v + ")";
      first = false;
    }
    // With all three coefficients zero the term falls back to x, so that it is never empty.
    if (first) return {"x", "x"};
    // The closing 0.0 gives + a second operand when a single variable is left.
    return {smv, smt + " 0.0)"};
  }

  std::pair<std::string, std::string> atom()
  {
    if (pick(5) == 0) {
      const char* v = pick(2) ? "b" : "c";
      return {v, v};
    }
    auto [smv, smt] = term();
    const int k = pick(7) - 3;
    // These operators are spelled alike in both notations, so one index serves both texts.
    static const char* ops[] = {"<", "<=", "=", ">", ">="};
    const int op = pick(5);
    std::string ks = k < 0 ? "-" + std::to_string(-k) : std::to_string(k);
    std::string kt = k < 0 ? "(- " + std::to_string(-k) + ".0)" : std::to_string(k) + ".0";
    return {"(" + smv + " " + ops[op] + " " + ks + ")", std::string("(") + ops[op] + " " + smt + " " + kt + ")"};
  }

  // Nests connectives at most depth deep, so depth 3 gives no more than 8 atoms. The parentheses
  // make the text independent of operator precedence.
  std::pair<std::string, std::string> formula(int depth)
  {
    if (depth == 0 || pick(4) == 0) return atom();
    const int k = pick(3);
    // Left and right are drawn in separate statements, which fixes the order of the random draws;
    // inside one expression the compiler could choose it, and a seed would no longer name one
    // formula.
    auto [l1, l2] = formula(depth - 1);
    if (k == 0) return {"!(" + l1 + ")", "(not " + l2 + ")"};
    auto [r1, r2] = formula(depth - 1);
    if (k == 1) return {"(" + l1 + " & " + r1 + ")", "(and " + l2 + " " + r2 + ")"};
    return {"(" + l1 + " | " + r1 + ")", "(or " + l2 + " " + r2 + ")"};
  }
};

const char* kDecls =
    "(declare-const x Real)(declare-const y Real)(declare-const z Real)(declare-const b Bool)(declare-const c Bool)\n";

// z3's verdict on (exists bound. body) <=> result.
std::string equivalent(const std::string& bound, const std::string& body, node_ptr result)
{
  // The quantifier's own variables hide the declared constants of the same name. "unsat" means
  // that both sides agree for every value of the free variables, "sat" that some values tell them
  // apart.
  return run_z3(std::string(kDecls) + "(assert (not (= (exists (" + bound + ") " + body + ") " + to_smtlib(result) +
                ")))\n(check-sat)\n");
}

QeOptions with_engine(TarvoEnv_ptr env, QeEngine engine)
{
  QeOptions o = Qe_get_default(env);
  o.engine = engine;
  return o;
}

struct EngineCase {
  const char* name;
  // A function and not a finished value, because the defaults are read from an environment that
  // does not exist yet when the table is set up.
  QeOptions (*make)(TarvoEnv_ptr env);
  bool booleans_only;  // projects onto booleans: every real is quantified
};

// The first row also serves the printout in the test below, which keeps y and z, so it has to be
// an engine that can leave reals free.
const EngineCase kEngines[] = {
    {"trux fm",
     [](TarvoEnv_ptr env) {
       QeOptions o = with_engine(env, QE_ENGINE_TRUX);
       o.trux.engine = QE_TRUX_FM;
       return o;
     },
     false},
    {"trux lw",
     [](TarvoEnv_ptr env) {
       QeOptions o = with_engine(env, QE_ENGINE_TRUX);
       o.trux.engine = QE_TRUX_LW;
       o.trux.toplevel_propagation = true;
       return o;
     },
     false},
    {"structural as the receptiveness check runs it",
     [](TarvoEnv_ptr env) {
       QeOptions o = with_engine(env, QE_ENGINE_STRUCTURAL);
       Qe_Structural_read_opts(&o.structural, "ACEGLP");
       // Assigned after the option string has been read, so these two settings hold whatever the
       // string selects.
       o.structural.trux.engine = QE_TRUX_FM;
       o.structural.low_level = true;
       return o;
     },
     false},
    {"structural high level, lw",
     [](TarvoEnv_ptr env) {
       QeOptions o = with_engine(env, QE_ENGINE_STRUCTURAL);
       // Reals stay free in this row, so the core is set to trux; the last row leaves the core at
       // its default and is marked booleans only.
       o.structural.core_engine = QE_CORE_TRUX;
       o.structural.trux.engine = QE_TRUX_LW;
       o.structural.low_level = false;
       return o;
     },
     false},
    {"trux allsmt", [](TarvoEnv_ptr env) { return with_engine(env, QE_ENGINE_TRUX); }, true},
    {"hybrid", [](TarvoEnv_ptr env) { return with_engine(env, QE_ENGINE_HYBRID); }, true},
    {"hybrid partitioned, dagostino, threshold",
     [](TarvoEnv_ptr env) {
       QeOptions o = with_engine(env, QE_ENGINE_HYBRID);
       o.hybrid.partitioning = true;
       o.hybrid.dagostino = true;
       o.hybrid.threshold_enabled = true;
       o.hybrid.threshold_value = 3;
       return o;
     },
     true},
    {"hybrid backjumping",
     [](TarvoEnv_ptr env) {
       QeOptions o = with_engine(env, QE_ENGINE_HYBRID);
       o.hybrid.backjumping = true;
       return o;
     },
     true},
    {"hybrid partitioned, backjumping, dagostino",
     [](TarvoEnv_ptr env) {
       // Joins the options of the two rows before it, with a lower threshold.
       QeOptions o = with_engine(env, QE_ENGINE_HYBRID);
       o.hybrid.partitioning = true;
       o.hybrid.backjumping = true;
       o.hybrid.dagostino = true;
       o.hybrid.threshold_enabled = true;
       o.hybrid.threshold_value = 2;
       return o;
     },
     true},
    {"structural over the hybrid engine, BDD leaves",
     [](TarvoEnv_ptr env) {
       QeOptions o = with_engine(env, QE_ENGINE_STRUCTURAL);
       o.structural.generate_bdds = true;
       o.structural.analyze_conjuncts = true;
       return o;
     },
     true},
};

bool have_z3() { return zelk_test::have_oracle("z3"); }

TEST(QeOracle, EveryEngineAgreesWithZ3OnRandomFormulas)
{
  if (!have_z3()) GTEST_SKIP() << "z3 is not installed";
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  // The oracle itself tells a wrong result from a right one.
  EXPECT_EQ(equivalent("(x Real)", "(and (< x y) (< z x))", m.expr("z < y")), "unsat");
  // The two sides differ just where z = y: no x lies strictly between, yet z <= y holds. A check
  // that always said "unsat" would be caught here.
  EXPECT_EQ(equivalent("(x Real)", "(and (< x y) (< z x))", m.expr("z <= y")), "sat");
  if (getenv("ZELK_QE_SHOW") != nullptr) {
    Gen gen(1234);
    for (int i = 0; i < 5; ++i) {
      auto [smv, smt] = gen.formula(3);
      QeOptions o = kEngines[0].make(m.env);
      printf("%s  ==>  %s\n", smv.c_str(), m.print(Qe_quantifier_elimination(m.env, m.exists("x", m.expr(smv)), o)).c_str());
    }
  }
  int checks = 0;
  for (const EngineCase& engine : kEngines) {
    // Seeded anew for each engine, so they all get the same 20 formulas and their results can be
    // compared.
    Gen gen(1234);
    for (int i = 0; i < 20; ++i) {
      auto [smv, smt] = gen.formula(3);
      // Every real quantified for the boolean projections; else x and c.
      const std::string vars = engine.booleans_only ? "x y z" : (i % 3 == 0 ? "x c" : "x");
      // Must name the same variables as vars, under the same conditions; otherwise z3 would judge
      // a different question.
      const std::string bound =
          engine.booleans_only ? "(x Real)(y Real)(z Real)" : (i % 3 == 0 ? "(x Real)(c Bool)" : "(x Real)");
      node_ptr body = m.expr(smv);
      ASSERT_NE(body, nullptr) << smv;
      node_ptr result = nullptr;
      // Turns an error raised by the engine into a failed assertion that names the engine and the
      // formula.
      const bool ran = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
        result = Qe_quantifier_elimination(m.env, m.exists(vars, body), engine.make(m.env));
      });
      ASSERT_TRUE(ran) << engine.name << ": " << smv << "\n" << m.take_err();
      // Checked before z3 is asked, as to_smtlib has no case for quantifiers.
      ASSERT_TRUE(qe_is_quantifier_free_formula(m.env, result)) << engine.name;
      // z3 gets the generator's own text and not a translation of body, so a mistake in reading
      // the formula would show up as well.
      EXPECT_EQ(equivalent(bound, smt, result), "unsat")
          << engine.name << "\n  input: exists " << vars << ". " << smv << "\n  result: " << m.print(result);
      ++checks;
    }
  }
  RecordProperty("z3_checks", checks);
}

// Projections onto kept booleans through the BDD interface, judged by z3.
TEST(QeOracle, AllsmtProjectionsOntoBooleans)
{
  if (!have_z3()) GTEST_SKIP() << "z3 is not installed";
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  Gen gen(99);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  for (int i = 0; i < 15; ++i) {
    auto [smv, smt] = gen.formula(3);
    node_ptr body = m.expr(smv);
    // Names the variables that stay, the opposite of exists(), which names those that go. The
    // three reals are therefore the bound ones in the check below.
    Set_t keep = Set_MakeSingleton(m.var("b"));
    keep = Set_AddMember(keep, m.var("c"));
    for (QeEngine e : {QE_ENGINE_HYBRID, QE_ENGINE_TRUX, QE_ENGINE_STRUCTURAL}) {
      bdd_handle r = nullptr;
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = Qe_allsmt(m.env, keep, body, with_engine(m.env, e)); }))
          << m.take_err();
      // The BDD is turned into an expression before its handle is freed, since the check needs
      // only the expression.
      node_ptr expr = BddEnc_bdd_to_expr(m.bdd(), r);
      bdd_free(dd, r);
      EXPECT_EQ(equivalent("(x Real)(y Real)(z Real)", smt, expr), "unsat") << e << ": " << smv;
    }
    // Released after the inner loop, because the three engines share the set.
    Set_ReleaseSet(keep);
  }
}

}  // namespace
