// The model simplifier on generated finite models: the simplified model,
// written as text and read back, gives every invariant and LTL property the
// verdict the original model gives (both checked with BDDs), and the
// learning phase keeps the facts it is meant to keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/simp/fsm/ModelSimplifierExpr.h"
#include "kavri/core/simp/simp.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"

namespace {

struct Gen {
  std::mt19937 rng;
  explicit Gen(unsigned seed) : rng(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool coin() { return pick(2) == 0; }

  std::string atom(bool inputs)
  {
    switch (pick(inputs ? 9 : 7)) {
      case 0: return "a";
      case 1: return "e";
      case 2: return "b = " + std::to_string(pick(4));
      case 3: return "c = " + std::string(pick(2) ? "p" : "q");
      case 4: return "d < " + std::to_string(1 + pick(3));
      case 5: return "w > 0ud3_" + std::to_string(pick(7));
      case 6: return "k = " + std::to_string(pick(3));
      case 7: return "i";
      default: return "j = " + std::to_string(pick(4));
    }
  }
  std::string boolean(int depth, bool inputs)
  {
    if (depth == 0 || pick(3) == 0) return atom(inputs);
    switch (pick(3)) {
      case 0: return "(" + boolean(depth - 1, inputs) + " & " + boolean(depth - 1, inputs) + ")";
      case 1: return "(" + boolean(depth - 1, inputs) + " | " + boolean(depth - 1, inputs) + ")";
      default: return "!(" + boolean(depth - 1, inputs) + ")";
    }
  }
  std::string intexpr(bool inputs)
  {
    switch (pick(inputs ? 5 : 4)) {
      case 0: return std::to_string(pick(4));
      case 1: return "(b + " + std::to_string(1 + pick(3)) + ") mod 4";
      case 2: return "(d + b) mod 4";
      case 3: return "k";
      default: return "j";
    }
  }

  // Variables a, e : boolean; b, d : 0..3; c : {p, q, r}; w : word[3];
  // frozen k; inputs i, j. Each section is drawn from templates that give
  // the simplifier something to learn: invariant assignments and
  // constraints, INIT facts over frozen variables, INIT and TRANS
  // equivalences, input equivalences.
  std::string model()
  {
    std::string m = "MODULE main\nVAR a : boolean; e : boolean; b : 0..3; d : 0..3; c : {p, q, r}; w : unsigned word[3];\n";
    // Without frozen variables no initial fact holds in every state.
    const bool frozen = coin();
    m += frozen ? "FROZENVAR k : 0..2;\n" : "";
    m += "IVAR i : boolean; j : 0..3;\n";
    m += "DEFINE s := (b + d) mod 4; t := a & e;\n";
    m += frozen ? "" : "DEFINE k := 1;\n";
    m += "ASSIGN\n";
    const char* init_a[] = {"{TRUE, FALSE}", "e", "k = 1", "b = 2", "TRUE", "!e"};
    m += "  init(a) := " + std::string(init_a[pick(6)]) + ";\n";
    m += "  next(a) := " + boolean(2, true) + ";\n";
    if (coin()) m += "  init(b) := " + std::to_string(pick(4)) + ";\n";
    m += "  next(b) := case " + boolean(1, true) + " : " + intexpr(true) + "; TRUE : b; esac;\n";
    switch (pick(3)) {
      case 0: m += "  d := (b + 1) mod 4;\n"; break;
      case 1: m += "  next(d) := " + intexpr(false) + ";\n"; break;
      default: break;
    }
    m += "  init(c) := p;\n  next(c) := case " + boolean(1, false) + " : {q, r}; c = q : r; TRUE : c; esac;\n";
    m += "  init(w) := 0ud3_0;\n  next(w) := case " + boolean(1, true) + " : w + 0ud3_1; TRUE : 0ud3_0; esac;\n";
    switch (pick(4)) {
      case 0: m += "INVAR e = (b = 2)\n"; break;
      case 1: m += "INVAR d = 3 -> e\n"; break;
      case 2: m += "TRANS next(e) = !e\n"; break;
      default: m += "TRANS next(e) = (" + boolean(1, true) + ")\n"; break;
    }
    switch (pick(3)) {
      case 0: m += "INIT k = " + std::to_string(pick(3)) + " & e = a\n"; break;
      case 1: m += "INIT e = a\n"; break;
      default: break;
    }
    if (coin()) m += "TRANS j = b\n";
    if (coin()) m += "INVAR " + boolean(1, false) + " | b != 1\n";
    if (pick(3) == 0) m += "JUSTICE " + atom(false) + "\n";
    return m;
  }

  std::string invariant() { return boolean(2, false); }
  std::string ltl()
  {
    const std::string p = boolean(1, false), q = boolean(1, false);
    switch (pick(6)) {
      case 0: return "G " + p;
      case 1: return "F " + p;
      case 2: return "G F " + p;
      case 3: return "F G " + p;
      case 4: return "(" + p + ") U (" + q + ")";
      default: return "G (" + p + " -> X " + q + ")";
    }
  }
};

std::string file_text(FILE* f)
{
  fflush(f);
  rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

SexpFsm_ptr sexp_of(ModelEnv& m) { return (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM); }

// The simplified model as text, with the number of removed variables.
std::string simplify(ModelEnv& m, int* removed)
{
  std::string text;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    ModelSimplifierExpr_ptr s = ModelSimplifierExpr_create(sexp_of(m));
    ModelSimplifierExpr_prepare(s);
    ModelSimplifierExpr_simplify_model(s);
    FILE* f = tmpfile();
    ModelSimplifierExpr_write_simplified_model(s, f);
    text = file_text(f);
    fclose(f);
    int n = 0;
    st_generator* gen;
    void *k, *v;
    st_foreach_item(ModelSimplifierExpr_get_invariants(s), gen, &k, &v)++ n;
    if (removed != nullptr) *removed = n;
    ModelSimplifierExpr_destroy(s);
  })) << m.take_err();
  return text;
}

int status(ModelEnv& m, const std::string& text, PropType type)
{
  int result = -1;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), type);
    if (p == nullptr) return;
    if (type == Prop_Invar) Mc_CheckInvarSilently(m.env, p, nullptr);
    else Ltl_CheckLtlSpec(m.env, p);
    result = Prop_get_status(p);
    Prop_destroy(p);
  })) << text << m.take_err();
  return result;
}

TEST(ModelSimplifierExpr, SimplifiedModelsKeepEveryVerdict)
{
  Gen g(4321);
  int models = 0, props = 0, removed_total = 0, disagreements = 0, falsified = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string text = g.model();
    ModelEnv orig(text);
    ASSERT_TRUE(orig.ok) << text << orig.take_err();
    set_counter_examples(OptsHandler_of(orig.env));
    unset_counter_examples(OptsHandler_of(orig.env));
    int removed = 0;
    const std::string simplified = simplify(orig, &removed);
    removed_total += removed;
    ModelEnv simp(simplified);
    ASSERT_TRUE(simp.ok) << text << "\n----\n" << simplified << simp.take_err();
    unset_counter_examples(OptsHandler_of(simp.env));
    ++models;
    for (int k = 0; k < 12; ++k) {
      const bool invar = k < 6;
      const std::string p = invar ? g.invariant() : g.ltl();
      const PropType type = invar ? Prop_Invar : Prop_Ltl;
      const int a = status(orig, p, type);
      const int b = status(simp, p, type);
      ASSERT_TRUE(a == Prop_True || a == Prop_False) << p;
      ++props;
      if (a == Prop_False) ++falsified;
      if (a != b) {
        ++disagreements;
        ADD_FAILURE() << "property " << p << " original " << a << " simplified " << b << "\n"
                      << text << "\n----\n" << simplified;
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(removed_total, models / 2);  // the templates give facts to learn
  EXPECT_GT(falsified, props / 10);
  EXPECT_LT(falsified, props - props / 10);
  printf("models %d, properties %d, removed variables %d, falsified %d, disagreements %d\n", models, props,
         removed_total, falsified, disagreements);
}

}  // namespace

namespace {

struct Simplified {
  std::string learned;  // names of the removed variables, sorted, space separated
  std::string text;     // the simplified model
  std::string out;      // the output stream
  std::string err;      // the error stream
};

Simplified run(const std::string& model, void (*setup)(ModelSimplifierExpr_ptr) = nullptr, int verbosity = 0)
{
  Simplified r;
  ModelEnv m(model);
  EXPECT_TRUE(m.ok) << model << m.take_err();
  if (!m.ok) return r;
  set_verbose_level(OptsHandler_of(m.env), verbosity);
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    ModelSimplifierExpr_ptr s = ModelSimplifierExpr_create(sexp_of(m));
    EXPECT_EQ(ModelSimplifierExpr_get_invariants(s) != nullptr, true);
    if (setup != nullptr) setup(s);
    ModelSimplifierExpr_prepare(s);
    ModelSimplifierExpr_simplify_model(s);
    FILE* f = tmpfile();
    ModelSimplifierExpr_write_simplified_model(s, f);
    r.text = file_text(f);
    fclose(f);
    std::vector<std::string> names;
    st_generator* gen;
    void *k, *v;
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER);
    st_foreach_item(ModelSimplifierExpr_get_invariants(s), gen, &k, &v)
    {
      char* t = sprint_node(printer, (node_ptr)k);
      names.push_back(t);
      free(t);
    }
    std::sort(names.begin(), names.end());
    for (auto& n : names) r.learned += (r.learned.empty() ? "" : " ") + n;
    ModelSimplifierExpr_destroy(s);
  })) << m.take_err();
  set_verbose_level(OptsHandler_of(m.env), 0);
  r.out = m.take_out();
  r.err = m.take_err();
  return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Which variables each kind of fact removes.
TEST(ModelSimplifierExpr, LearnsTheFactsOfEachSection)
{
  struct Case {
    const char* what;
    const char* model;
    const char* learned;
  };
  const Case cases[] = {
      // f = TRUE over a frozen variable holds forever; x = 3 only initially.
      {"frozen INIT fact", "MODULE main\nFROZENVAR f : boolean;\nVAR x : 0..7;\nINIT f = TRUE & x = 3\nTRANS next(x) = x\n", "f"},
      // an INVAR fact wins over the INIT equivalence on the same variable.
      {"INVAR constraint", "MODULE main\nVAR x : 0..8; y : 0..7;\nINVAR x = y + 1\nINIT x = 2\n", "x"},
      {"invariant assignment", "MODULE main\nVAR x : 0..8; y : 0..7;\nASSIGN x := y + 1;\n", "x"},
      // an input equal to a state variable in every transition.
      {"input equivalence", "MODULE main\nIVAR i : 0..3;\nVAR x : 0..3;\nTRANS i = x\nASSIGN next(x) := (i + 1) mod 4;\n", "i"},
      {"nothing to learn", "MODULE main\nVAR x : boolean;\nASSIGN next(x) := !x;\n", ""},
  };
  for (const Case& c : cases) {
    Simplified r = run(c.model);
    EXPECT_EQ(r.learned, c.learned) << c.what << "\n" << r.text;
  }
}

TEST(ModelSimplifierExpr, SimplifiedModelText)
{
  // x fixed at 5 but stepped by one: the model stays inconsistent.
  Simplified r = run("MODULE main\nVAR x : 0..7;\nINVAR x = 5\nASSIGN next(x) := (x + 1) mod 8;\n");
  EXPECT_TRUE(has(r.text, "x := 5;")) << r.text;
  EXPECT_FALSE(has(r.text, "next(x)")) << r.text;
  EXPECT_TRUE(has(r.text, "TRANS\n FALSE")) << r.text;

  // The frozen variable's next value is the variable itself.
  r = run("MODULE main\nFROZENVAR k : 0..3;\nVAR x : 0..3;\nTRANS next(x) = next(k)\n");
  EXPECT_FALSE(has(r.text, "next(k)")) << r.text;

  // DEFINEs disabled: neither the model's nor the removed variables'.
  r = run("MODULE main\nVAR x : 0..8; y : 0..7;\nDEFINE z := y + 2;\nASSIGN x := y + 1;\n",
          [](ModelSimplifierExpr_ptr s) { ModelSimplifierExpr_disable_defines(s); });
  EXPECT_FALSE(has(r.text, "DEFINE\n")) << r.text;
  EXPECT_FALSE(has(r.text, "x :")) << r.text;

  // PSL specifications are dropped with a warning.
  r = run("MODULE main\nVAR x : boolean;\nPSLSPEC always x;\nLTLSPEC G x\n");
  EXPECT_TRUE(has(r.err, "WARNING: PSLSPECs are not supported by the ModelSimplifier\n")) << r.err;
  EXPECT_TRUE(has(r.err, "WARNING: PSLSPECs will not be available in the simplified model\n")) << r.err;
  EXPECT_FALSE(has(r.text, "PSLSPEC")) << r.text;
  EXPECT_TRUE(has(r.text, "LTLSPEC")) << r.text;

  // An invariant over next values gets a monitor variable.
  r = run("MODULE main\nVAR x : 0..3;\nASSIGN next(x) := (x + 1) mod 4;\nINVARSPEC next(x) > x\n",
          [](ModelSimplifierExpr_ptr s) { ModelSimplifierExpr_enable_property_rewriting(s); });
  EXPECT_TRUE(has(r.text, "invar_monitor_var")) << r.text;
  EXPECT_TRUE(has(r.text, "INVARSPEC")) << r.text;

  // With nothing learned, the verbose log says so.
  r = run("MODULE main\nVAR x : boolean;\nASSIGN next(x) := !x;\n", nullptr, 3);
  EXPECT_TRUE(has(r.out, "[ModelSimplifierExpr] Learned invariants: no learned invariants\n")) << r.out;
}

}  // namespace

namespace {

// LTL checks after the simplification steps: model simplification (1),
// range reduction (0), both, or none, each in an environment of its own
// (checks in a row in one environment are the next test's business).
TEST(SimpCheckLtlspec, StepsKeepEveryVerdict)
{
  Gen g(2718);
  int props = 0, disagreements = 0;
  const std::vector<std::vector<intptr_t>> step_lists = {{}, {1}, {0}, {1, 0}};
  for (int round = 0; round < 10; ++round) {
    const std::string text = g.model();
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    unset_counter_examples(OptsHandler_of(m.env));
    for (int k = 0; k < 4; ++k) {
      const std::string f = g.ltl();
      const int expected = status(m, f, Prop_Ltl);
      for (const auto& list : step_lists) {
        ModelEnv own(text);
        ASSERT_TRUE(own.ok);
        unset_counter_examples(OptsHandler_of(own.env));
        Olist_ptr steps = Olist_create();
        for (intptr_t s : list) Olist_append(steps, (void*)s);
        int got = -1;
        ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(own.env), [&] {
          Prop_ptr p = Prop_create_from_string(own.env, f.c_str(), Prop_Ltl);
          ASSERT_NE(p, nullptr);
          Simp_check_ltlspec(own.env, p, steps);
          got = Prop_get_status(p);
          // No property keeps a machine that the driver released.
          if (!list.empty()) {
            EXPECT_EQ(Prop_get_bdd_fsm(p), nullptr);
            EXPECT_EQ(Prop_get_scalar_sexp_fsm(p), nullptr);
          }
          Prop_destroy(p);
        })) << own.take_err();
        Olist_destroy(steps);
        ++props;
        if (got != expected) {
          ++disagreements;
          ADD_FAILURE() << f << " steps " << list.size() << " expected " << expected << " got " << got << "\n" << text;
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  printf("checks %d, disagreements %d\n", props, disagreements);
}

}  // namespace

namespace {

// The status `Simp_check_ltlspec` gives `formula` after the steps.
int simp_status(ModelEnv& m, const std::string& formula, const std::vector<intptr_t>& list)
{
  Olist_ptr steps = Olist_create();
  for (intptr_t s : list) Olist_append(steps, (void*)s);
  int got = -1;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = Prop_create_from_string(m.env, formula.c_str(), Prop_Ltl);
    if (p == nullptr) return;
    Simp_check_ltlspec(m.env, p, steps);
    got = Prop_get_status(p);
    Prop_destroy(p);
  })) << formula << m.take_err();
  Olist_destroy(steps);
  return got;
}

// Checks on new machines (with their own encodings over the environment's
// BDD variables) and ordinary LTL and invariant checks, interleaved in one
// environment, give the verdicts each check gives in a fresh environment:
// the blocks that later tableaux get must not land on variables that the
// other encoding's commits and reorderings moved.
TEST(SimpCheckLtlspec, ChecksInOneEnvironmentKeepTheirVerdicts)
{
  Gen g(9041);
  int checks = 0, disagreements = 0;
  const std::vector<std::vector<intptr_t>> step_lists = {{1}, {0}, {1, 0}, {}};
  for (int round = 0; round < 12; ++round) {
    const std::string text = g.model();
    ModelEnv shared(text);
    ASSERT_TRUE(shared.ok) << text << shared.take_err();
    unset_counter_examples(OptsHandler_of(shared.env));
    for (int k = 0; k < 8; ++k) {
      // Every other check goes through the simplification driver.
      const int kind = k % 2 == 0 ? 0 : g.pick(2) + 1;
      const std::string f = kind == 2 ? g.invariant() : g.ltl();
      const auto& list = step_lists[(size_t)g.pick(3)];
      int got = -1, expected = -1;
      {
        ModelEnv fresh(text);
        ASSERT_TRUE(fresh.ok);
        unset_counter_examples(OptsHandler_of(fresh.env));
        expected = kind == 2 ? status(fresh, f, Prop_Invar) : status(fresh, f, Prop_Ltl);
      }
      if (kind == 0) got = simp_status(shared, f, list);
      else got = status(shared, f, kind == 2 ? Prop_Invar : Prop_Ltl);
      ++checks;
      if (got != expected) {
        ++disagreements;
        ADD_FAILURE() << "check " << k << " (" << (kind == 0 ? "simplified" : kind == 1 ? "ltl" : "invar") << ") " << f
                      << " expected " << expected << " got " << got << "\n" << text;
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  printf("checks %d, disagreements %d\n", checks, disagreements);
}

}  // namespace

namespace {

const char* const kCounter =
    "MODULE main\nVAR x : 0..3; y : boolean;\nASSIGN init(x) := 0; next(x) := (x + 1) mod 4;\n"
    "init(y) := TRUE; next(y) := y;\n";

// The step lines of the driver, numbered in list order, each closed by
// "done."; a step code other than 0 and 1 ends the program.
TEST(SimpDrivers, StepsAreLoggedInOrderAndUnknownStepsStop)
{
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok) << m.take_err();
  unset_counter_examples(OptsHandler_of(m.env));
  int got = -1;
  const std::string log = logged_during(m.env, 1, [&] { got = simp_status(m, "G (x < 4)", {1, 0}); });
  EXPECT_EQ(got, Prop_True);
  EXPECT_NE(log.find("Step 1: Applying model simplification... done.\nStep 2: Applying range reduction... done.\n"),
            std::string::npos)
      << log;
  EXPECT_EXIT(simp_status(m, "G (x < 4)", {7}), ::testing::ExitedWithCode(4), "simp_fsm_do_simplifications");
}

// Two checks after simplification and range reduction with an invariant
// check between them, in one environment and with its one machine builder:
// the second check does not take a machine that the builder cached over the
// encoding the first check released (once a crash).
TEST(SimpDrivers, SimplifiedChecksInARowKeepTheirVerdicts)
{
  const char* model =
      "MODULE main\nVAR a : boolean; e : boolean; b : 0..3; d : 0..3; w : unsigned word[3];\nIVAR j : 0..3;\n"
      "DEFINE k := 1;\nASSIGN init(a) := e; next(a) := d < 3; init(b) := 2;\n"
      "  next(b) := case (d < 3 | j = 2) : 2; TRUE : b; esac;\n"
      "  init(w) := 0ud3_0; next(w) := case d < 2 : w + 0ud3_1; TRUE : 0ud3_0; esac;\n"
      "INVAR e = (b = 2)\nINIT k = 0 & e = a\nINVAR !(w > 0ud3_5) | b != 1\nJUSTICE b = 0\n";
  struct Check {
    const char* formula;
    PropType type;
    std::vector<intptr_t> steps;
  } const checks[] = {{"G !(w > 0ud3_1)", Prop_Ltl, {1, 0}},
                      {"(k = 0 | a)", Prop_Invar, {}},
                      {"(a & a) U (!(w > 0ud3_2))", Prop_Ltl, {1, 0}},
                      {"G !(w > 0ud3_1)", Prop_Ltl, {1, 0}}};
  ModelEnv m(model);
  ASSERT_TRUE(m.ok) << m.take_err();
  unset_counter_examples(OptsHandler_of(m.env));
  for (const Check& c : checks) {
    int expected = -1;
    {
      ModelEnv fresh(model);
      ASSERT_TRUE(fresh.ok);
      unset_counter_examples(OptsHandler_of(fresh.env));
      expected = status(fresh, c.formula, c.type);
    }
    const int got = c.type == Prop_Invar ? status(m, c.formula, c.type) : simp_status(m, c.formula, c.steps);
    EXPECT_EQ(got, expected) << c.formula;
  }
}

// Simplified models of two checks in a row have equal sections over two
// symbol tables; the first table is gone when the second check runs and
// another table (made between the checks) may sit where it was. The
// second check gets a machine over its own table, not the builder's cached
// one over the released table.
TEST(SimpDrivers, ChecksOnEqualSimplifiedModelsUseTheirOwnTables)
{
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok) << m.take_err();
  unset_counter_examples(OptsHandler_of(m.env));
  EXPECT_EQ(simp_status(m, "G (x < 4)", {1}), Prop_True);
  SymbTable_ptr between = SymbTable_create(m.env);
  EXPECT_EQ(simp_status(m, "G (x < 3)", {1}), Prop_False);
  EXPECT_EQ(SymbTable_get_vars_num(between), 0);
  SymbTable_destroy(between);
}

// A property outside the database is logged in the user form and gets a
// new property over the simplified table.
TEST(SimpDrivers, SimplifiedPropertiesAreAddedToTheDatabase)
{
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok) << m.take_err();
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  int first = -1, before = -1, after = -1;
  ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &before);
  std::string log;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = Prop_create_from_string(m.env, "G (y & x < 4)", Prop_Ltl);
    ASSERT_NE(p, nullptr);
    Olist_ptr props = Olist_create();
    Olist_append(props, p);
    log = logged_during(m.env, 1, [&] { EXPECT_EQ(Simp_simplify_property(m.env, db, nullptr, props), 0); });
    Olist_destroy(props);
    Prop_destroy(p);
  })) << m.take_err();
  ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &after);
  EXPECT_EQ(after, before + 1);
  EXPECT_NE(log.find("Simplifying user "), std::string::npos) << log;
  EXPECT_NE(log.find("registered at " + std::to_string(after) + " index\n"), std::string::npos) << log;
}

// The model writer rewrites properties unless told not to.
TEST(SimpDrivers, ModelWriterRewritesPropertiesUnlessToldNot)
{
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok) << m.take_err();
  for (bool no_rewriting : {false, true}) {
    ModelSimplifierExpr_ptr s = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      s = Simp_write_simplified_model_expr(m.env, nullptr, nullptr, false, false, no_rewriting);
    })) << m.take_err();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->property_rewriting, !no_rewriting);
    ModelSimplifierExpr_destroy(s);
  }
}

}  // namespace
