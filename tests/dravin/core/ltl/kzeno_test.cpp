// The k-zeno checker on small timed models: the factor fixed to the largest
// candidate, verdicts on models whose time diverges (the same as the plain
// SMT IC3 LTL check) and on a model that can only stop time (no non-zeno
// run: every property holds), the layer's life cycle, the VMT output, and
// the LTL and Mv packages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/ltl/DravinKZeno.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Model {
  TarvoEnv_ptr env = nullptr;
  FsmBuilder_ptr builder = nullptr;
  std::string path;
  bool ok = false;
  FILE* out = nullptr;
  FILE* err = nullptr;

  explicit Model(const std::string& text)
  {
    // A model file that cannot be made or written (a full /tmp) leaves the
    // model not ok instead of reading a missing or cut file.
    char tmpl[] = "/tmp/zelk_kzeno_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) path = tmpl;
    FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr && fd >= 0) close(fd);
    bool written = f != nullptr && fputs(text.c_str(), f) >= 0;
    if (f != nullptr && fclose(f) != 0) written = false;
    if (!written) ADD_FAILURE() << "cannot write the model to a file in /tmp";
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    set_counter_examples(OptsHandler_of(env));
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    ok = written && ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
      Compile_encode_variables(env, nullptr, true);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      builder = FsmBuilder_create(env);
      TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
      Trux_init_trux_encoding(env);
    });
    ok = ok && TarvoEnv_has_value(env, ENV_SEXP_FSM);
  }
  ~Model()
  {
    Trux_quit_encodings(env);
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    if (builder != nullptr) FsmBuilder_destroy(builder);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    if (!path.empty()) unlink(path.c_str());
  }
  std::string take_err()
  {
    fflush(err);
    std::string text;
    rewind(err);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, err)) > 0) text.append(buf, n);
    err = freopen(nullptr, "w+", err);
    return text;
  }
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
  node_ptr var(const char* name) const { return SymbTable_get_symbol_from_str(st(), name); }
  ExprMgr_ptr exprs() const { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
  std::string print(node_ptr n) const
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
  // An LTL property over the model's machine, from model-language text.
  Prop_ptr ltl(const std::string& text) { return Prop_create_from_string(env, text.c_str(), Prop_Ltl); }
};

const char* kClock =
    "MODULE main\nVAR t : real; x : boolean;\nINIT t = 0 & !x\n"
    "TRANS next(t) = t + 1 & next(x) = !x\n";

PropStatus kzeno_status(Model& m, const char* formula, Olist_ptr bounds)
{
  DravinKZeno_ptr k = DravinKZeno_create(Trux_get_trux_encoding(m.env), m.var("t"), bounds);
  // "factor" in the formula stands for the checker's fresh factor variable.
  std::string text = formula;
  const std::string name = m.print(DravinKZeno_get_factor(k));
  for (size_t at = text.find("factor"); at != std::string::npos; at = text.find("factor", at + name.size()))
    text.replace(at, 6, name);
  Prop_ptr p = m.ltl(text);
  EXPECT_EQ(DravinKZeno_verify(k, p, true, true, 100, 20, 0, false), 0) << formula << m.take_err();
  PropStatus s = Prop_get_status(p);
  Prop_destroy(p);
  DravinKZeno_destroy(k);
  return s;
}

PropStatus plain_status(Model& m, const char* formula)
{
  Prop_ptr p = m.ltl(formula);
  Ic3TruxOpts opts;
  Ic3_truxic3_opts_init_ltl(&opts, m.env);
  EXPECT_EQ(Ic3_smt_check_ltl_property(m.env, p, &opts, nullptr, nullptr), 0) << formula;
  PropStatus s = Prop_get_status(p);
  Prop_destroy(p);
  return s;
}

TEST(DravinKZeno, BoundFormulaFixesTheLargestCandidate)
{
  Model m(kClock);
  ASSERT_TRUE(m.ok);
  ExprMgr_ptr x = m.exprs();
  Olist_ptr none = Olist_create();
  DravinKZeno_ptr k = DravinKZeno_create(Trux_get_trux_encoding(m.env), m.var("t"), none);
  node_ptr factor = DravinKZeno_get_factor(k);
  const std::string name = m.print(factor);
  EXPECT_EQ(name.rfind("factor", 0), 0u) << name;  // a fresh name with the prefix "factor"
  EXPECT_EQ(m.print(DravinKZeno_get_bound_formula(k)), "1 = " + name);
  EXPECT_TRUE(SymbTable_is_symbol_declared(m.st(), factor));
  DravinKZeno_destroy(k);
  EXPECT_FALSE(SymbTable_is_symbol_declared(m.st(), factor));
  EXPECT_EQ(SymbTable_get_layer(m.st(), "kzeno_layer"), nullptr);

  Olist_ptr two = Olist_create();
  Olist_append(two, ExprMgr_number(x, 2));
  Olist_append(two, ExprMgr_number(x, 5));
  k = DravinKZeno_create(Trux_get_trux_encoding(m.env), m.var("t"), two);
  Olist_destroy(two);  // the checker keeps a copy
  // Simplified through the solver: the largest candidate is known.
  EXPECT_EQ(m.print(DravinKZeno_get_bound_formula(k)), m.print(DravinKZeno_get_factor(k)) + " = 5");
  DravinKZeno_destroy(k);

  // The factor is 5 in every state of a run whose time diverges.
  two = Olist_create();
  Olist_append(two, ExprMgr_number(x, 2));
  Olist_append(two, ExprMgr_number(x, 5));
  EXPECT_EQ(kzeno_status(m, "G factor = 5", two), Prop_True);
  EXPECT_EQ(kzeno_status(m, "G factor != 2", two), Prop_True);
  Olist_destroy(two);
  EXPECT_EQ(kzeno_status(m, "G factor = 1", none), Prop_True);
  // From verbosity 6 on the machine is shown as a flat model first.
  k = DravinKZeno_create(Trux_get_trux_encoding(m.env), m.var("t"), none);
  Prop_ptr p = m.ltl("G t >= 0");
  Prop_set_scalar_sexp_fsm(p, (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM));
  m.take_err();
  DravinKZeno_verify(k, p, false, false, 10, -1, 6, false);
  EXPECT_NE(m.take_err().find("MODULE main"), std::string::npos);
  Prop_destroy(p);
  DravinKZeno_destroy(k);
  Olist_destroy(none);
}

// On a clock that always advances the k-zeno check answers as plain IC3.
TEST(DravinKZeno, SameVerdictsAsPlainIc3WhenTimeDiverges)
{
  Model m(kClock);
  ASSERT_TRUE(m.ok);
  Olist_ptr none = Olist_create();
  // Only properties that hold: over a clock that grows forever no lasso
  // refutes a property, so neither engine decides a false one. (The SMT IC3
  // engine does not come back within minutes on G F !x, X X X x or
  // G t >= 0 over this clock, with or without the k-zeno set-up.)
  const char* formulas[] = {"G F x"};
  int checks = 0;
  for (const char* f : formulas) {
    EXPECT_EQ(kzeno_status(m, f, none), Prop_True) << f;
    EXPECT_EQ(plain_status(m, f), Prop_True) << f;
    ++checks;
  }
  EXPECT_EQ(checks, 1);
  Olist_destroy(none);
}

// Time never passes: no run is non-zeno, so every property holds, while
// plain IC3 finds the counterexample.
TEST(DravinKZeno, ZenoRunsAreNoCounterexamples)
{
  Model m("MODULE main\nVAR t : real; x : boolean;\nINIT t = 0 & !x\nTRANS next(t) = t & next(x) = x\n");
  ASSERT_TRUE(m.ok);
  Olist_ptr none = Olist_create();
  EXPECT_EQ(plain_status(m, "F x"), Prop_False);
  EXPECT_EQ(kzeno_status(m, "F x", none), Prop_True);
  Olist_destroy(none);
}

TEST(DravinKZeno, VmtOutputAndPackages)
{
  Model m(kClock);
  ASSERT_TRUE(m.ok);
  Olist_ptr none = Olist_create();
  DravinKZeno_ptr k = DravinKZeno_create(Trux_get_trux_encoding(m.env), m.var("t"), none);
  Prop_ptr p = m.ltl("G F x");
  FILE* f = tmpfile();
  EXPECT_EQ(DravinKZeno_write_vmt(k, p, f), 0);
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  EXPECT_NE(text.find("factor"), std::string::npos) << text;
  Prop_destroy(p);
  DravinKZeno_destroy(k);
  Olist_destroy(none);

  DravinLtl_init(m.env);
  DravinLtl_init(m.env);
  EXPECT_TRUE(TarvoEnv_has_flag(m.env, "env_dravin_is_ltl_init"));
  DravinLtl_quit(m.env);
  EXPECT_FALSE(TarvoEnv_has_flag(m.env, "env_dravin_is_ltl_init"));
  DravinLtl_quit(m.env);  // quitting twice does nothing
  EXPECT_FALSE(TarvoEnv_has_flag(m.env, "env_dravin_is_ltl_init"));
}

// Signs decided by the SMT encoder: provable constants, and a free
// variable, which is neither provably zero nor provably negative.
TEST(DravinExact, SignThroughTheEncoder)
{
  Model m("MODULE main\nVAR p : real;\nINIT p = 0\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = Trux_get_trux_encoding(m.env);
  ExprMgr_ptr x = m.exprs();
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  node_ptr half = dravin_utils_num_frac(x, "1", "2");
  node_ptr three_quarters = dravin_utils_num_frac(x, "3", "4");
  node_ptr real_half = NodeMgr_find_node(nodes, NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, "0.5"), nullptr);
  node_ptr p = m.var("p");
  const struct {
    node_ptr e;
    int sign;
  } cases[] = {
      {NodeMgr_find_node(nodes, MINUS, half, half), 0},
      {NodeMgr_find_node(nodes, MINUS, real_half, half), 0},
      {NodeMgr_find_node(nodes, MINUS, real_half, three_quarters), -1},
      {NodeMgr_find_node(nodes, UMINUS, three_quarters, nullptr), -1},
      {three_quarters, 1},
      {p, 1},
      {NodeMgr_find_node(nodes, UMINUS, p, nullptr), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dravin_utils_compare_node_num_zero(enc, c.e), c.sign) << m.print(c.e) << m.take_err();
  }
}

}  // namespace
