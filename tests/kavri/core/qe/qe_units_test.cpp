// The quantifier-elimination package's small parts: benchmark timers, BDD
// arrays, the abstract-problem walkers, options, variable walks and the
// abstract-problem writer.
#include "oracles.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/hybrid/qeHybrid.h"
#include "kavri/core/qe/qe.h"
#include "kavri/core/qe/qeAprobWalkers.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "kavri/core/qe/utils/BddArray.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "qe_env.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include <functional>
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* kModel =
    "MODULE main\nVAR x : real; y : real; n : integer; a : boolean; b : boolean; c : boolean; s : 0..3;\n";

std::string capture(const std::function<void(FILE*)>& body)
{
  FILE* f = tmpfile();
  body(f);
  fflush(f);
  rewind(f);
  std::string text;
  char buf[1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

/* ------------------------------------------------------------ timers */

TEST(QeTimers, LapsAddUpAndSnapshotsKeepTheirLaps)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  Qe_utils_init_mtimer(m.env, "t");
  Qe_utils_init_mtimer_snapshot(m.env, "snaps");
  Qe_utils_start_mtimer(m.env, "t");
  double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + i * 0.5;
  EXPECT_GT(sink, 0);
  Qe_utils_lap_mtimer(m.env, "t");
  Qe_utils_take_mtimer_snapshot(m.env, "t", "snaps");
  Qe_utils_lap_mtimer(m.env, "t");
  Qe_utils_stop_mtimer(m.env, "t");
  Qe_utils_take_mtimer_snapshot(m.env, "t", "snaps");
  std::string text = capture([&](FILE* f) { Qe_utils_print_mtimer(m.env, "t", f); });
  long total = -1, sum = 0;
  int laps = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    long v;
    int k;
    if (sscanf(line.c_str(), "MTIMER t # tot # %ld ms", &v) == 1) total = v;
    else if (sscanf(line.c_str(), "MTIMER t # lap %d # %ld ms", &k, &v) == 2) {
      EXPECT_EQ(k, ++laps);
      sum += v;
    }
  }
  EXPECT_EQ(laps, 3);
  EXPECT_EQ(total, sum);
  EXPECT_EQ(total, Qe_utils_get_mtimer_total(m.env, "t"));
  std::string snaps = capture([&](FILE* f) { Qe_utils_print_mtimer_snapshot(m.env, "snaps", f); });
  EXPECT_NE(snaps.find("MTIMER snaps.1 # lap 1 # "), std::string::npos);
  EXPECT_EQ(snaps.find("MTIMER snaps.1 # lap 2 # "), std::string::npos);
  EXPECT_NE(snaps.find("MTIMER snaps.2 # lap 3 # "), std::string::npos);
  Qe_utils_reset_mtimer(m.env, "t");
  Qe_utils_start_mtimer(m.env, "t");
  Qe_utils_reset_mtimer(m.env, "t");
  // The timer still runs after the second reset: the total is the CPU time
  // since then (a millisecond may tick while the output is captured), and
  // no lap is left.
  long after_reset = -1;
  const std::string reset_text = capture([&](FILE* f) { Qe_utils_print_mtimer(m.env, "t", f); });
  ASSERT_EQ(sscanf(reset_text.c_str(), "MTIMER t # tot # %ld ms\n", &after_reset), 1) << reset_text;
  EXPECT_GE(after_reset, 0);
  EXPECT_LE(after_reset, 20);
  EXPECT_EQ(reset_text.find("lap"), std::string::npos) << reset_text;
  Qe_utils_quit_mtimer_snapshot(m.env, "snaps");
  Qe_utils_quit_mtimer(m.env, "t");
  EXPECT_FALSE(TarvoEnv_has_value(m.env, "t"));
}

TEST(QeTimers, BenchmarkCommandOptions)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  static int calls;
  calls = 0;
  auto print = [](TarvoEnv_ptr, FILE* f) {
    ++calls;
    fprintf(f, "figures\n");
  };
  char path[] = "/tmp/zelk_qe_bench_XXXXXX";
  close(mkstemp(path));
  const char* w[] = {"bench", "-w", path};
  EXPECT_EQ(Qe_utils_cmd_benchmark(print, m.env, 3, (char**)w), 0);
  const char* a[] = {"bench", "-a", path};
  EXPECT_EQ(Qe_utils_cmd_benchmark(print, m.env, 3, (char**)a), 0);
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "figures\nfigures\n");
  EXPECT_EQ(calls, 4);
  const char* bad[] = {"bench", "-w", path, "-a", path};
  EXPECT_EQ(Qe_utils_cmd_benchmark(print, m.env, 5, (char**)bad), 1);
  EXPECT_NE(m.take_err().find("Bad usage of bench.\n"), std::string::npos);
  unlink(path);
}

/* -------------------------------------------------------- BDD arrays */

struct Arr {
  QeModel& m;
  DDMgr_ptr dd;
  explicit Arr(QeModel& model) : m(model), dd(BddEnc_get_dd_manager(model.bdd())) {}
  bdd_handle b(const char* text) { return BddEnc_expr_to_bdd(m.bdd(), m.expr(text), nullptr); }
  BddArray_ptr of(std::initializer_list<const char*> texts)
  {
    BddArray_ptr a = BddArray_create(dd, 2);
    for (const char* t : texts) {
      bdd_handle x = b(t);
      BddArray_insert(a, x);
      bdd_free(dd, x);
    }
    return a;
  }
  bool same(bdd_handle x, const char* text)
  {
    bdd_handle y = b(text);
    const bool r = x == y;
    bdd_free(dd, y);
    return r;
  }
};

TEST(BddArray, TrivialTestsAndCofactors)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  Arr t(m);
  BddArray_ptr one = BddArray_create_from_expr(m.bdd(), m.expr("TRUE"));
  EXPECT_EQ(BddArray_get_size(one), 1u);
  EXPECT_EQ(BddArray_all_one(one), 1);
  EXPECT_EQ(BddArray_any_zero(one), 0);
  BddArray_destroy(one);

  BddArray_ptr clash = t.of({"a & b", "!a"});
  EXPECT_EQ(BddArray_any_zero(clash), 1);
  BddArray_destroy(clash);

  // The topmost variable of the elements is the one the cofactor splits.
  BddArray_ptr f = t.of({"a & b", "c"});
  const int level = BddArray_level(f);
  bdd_handle top = bdd_new_var_with_index(t.dd, dd_get_index_at_level(t.dd, level));
  bdd_handle va = t.b("a");
  const bool a_on_top = top == va;
  bdd_free(t.dd, top);
  bdd_free(t.dd, va);
  if (a_on_top) {
    BddArray_ptr th = BddArray_create(t.dd, 1);
    BddArray_then_at_level(f, th, level);
    ASSERT_EQ(BddArray_get_size(th), 2u);
    EXPECT_TRUE(t.same(BddArray_get_element_at_index(th, 0), "b"));
    EXPECT_TRUE(t.same(BddArray_get_element_at_index(th, 1), "c"));
    BddArray_ptr el = BddArray_create(t.dd, 1);
    BddArray_else_at_level(f, el, level);
    ASSERT_EQ(BddArray_get_size(el), 1u);
    EXPECT_TRUE(bdd_is_false(t.dd, BddArray_get_element_at_index(el, 0)));
    BddArray_destroy(th);
    BddArray_destroy(el);
    // An element off the split variable goes over unchanged, FALSE
    // included: only a cofactor that becomes FALSE resets the destination.
    BddArray_ptr g = t.of({"FALSE", "c", "a"});
    BddArray_ptr gt = BddArray_create(t.dd, 1);
    EXPECT_EQ(BddArray_then_at_level(g, gt, level), 2);
    EXPECT_TRUE(bdd_is_false(t.dd, BddArray_get_element_at_index(gt, 0)));
    EXPECT_TRUE(t.same(BddArray_get_element_at_index(gt, 1), "c"));
    BddArray_destroy(gt);
    BddArray_destroy(g);
  }
  // The conjunction is preserved by any threshold.
  bdd_handle whole = BddArray_get_monolithicbdd(f);
  EXPECT_TRUE(t.same(whole, "a & b & c"));
  for (int threshold : {0, 1, 3, 1000}) {
    BddArray_ptr g = BddArray_apply_threshold(f, threshold);
    bdd_handle gw = BddArray_get_monolithicbdd(g);
    EXPECT_EQ(gw, whole) << threshold;
    EXPECT_EQ(BddArray_get_size(g), threshold == 0 ? 2u : (threshold == 1000 ? 1u : BddArray_get_size(g)));
    bdd_free(t.dd, gw);
    BddArray_destroy(g);
  }
  bdd_free(t.dd, whole);
  EXPECT_EQ(BddArray_get_value(f, t.b("c")), 1);
  std::string sizes = capture([&](FILE* out) { BddArray_print_sizes(f, nullptr, out); });
  EXPECT_EQ(sizes.rfind("[[ ( 2) : ", 0), 0u);
  BddArray_destroy(f);

  BddArray_ptr all_true = t.of({"TRUE", "a | !a"});
  BddArray_ptr none = BddArray_apply_threshold(all_true, 1000);
  EXPECT_EQ(BddArray_get_size(none), 0u);
  BddArray_destroy(none);
  BddArray_destroy(all_true);

  BddArrayStack_ptr stack = BddArrayStack_create(t.dd, 3, 2);
  BddArray_ptr bottom = BddArrayStack_top(stack);
  BddArrayStack_push(stack);
  EXPECT_NE(BddArrayStack_top(stack), bottom);
  EXPECT_NE(BddArrayStack_pop(stack), bottom);
  EXPECT_EQ(BddArrayStack_top(stack), bottom);
  BddArrayStack_destroy(stack);
}

/* ------------------------------------------------ walkers and options */

TEST(QeAprob, PrinterAndChecker)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  bdd_handle f = bdd_false(dd), t = bdd_true(dd);
  char expect[64];
  snprintf(expect, sizeof expect, "_BDDZERO(%p,%d)", (void*)f, bdd_size(dd, f));
  EXPECT_EQ(m.print(NodeMgr_find_node(nodes, BDD_LEAF, (node_ptr)f, nullptr)), expect);
  snprintf(expect, sizeof expect, "_BDDONE(%p,%d)", (void*)t, bdd_size(dd, t));
  EXPECT_EQ(m.print(NodeMgr_find_node(nodes, BDD_LEAF, (node_ptr)t, nullptr)), expect);
  bdd_free(dd, f);
  bdd_free(dd, t);
  node_ptr q = m.exists("x", m.expr("x < y"));
  EXPECT_EQ(m.print(q), "exists x : x < y");
  EXPECT_EQ(m.print(NodeMgr_find_node(nodes, SUBST_MARK, m.expr("a & b"), nullptr)), "(a & b)");

  TypeChecker_ptr tc = SymbTable_get_type_checker(m.st());
  SymbType_ptr bt = TypeChecker_get_expression_type(tc, q, nullptr);
  EXPECT_TRUE(SymbType_is_boolean(bt));
  node_ptr bad = m.exists("x", m.expr("x + y"));
  EXPECT_TRUE(SymbType_is_error(TypeChecker_get_expression_type(tc, bad, nullptr)));
  const std::string err = m.take_err();
  EXPECT_NE(err.find("illegal operand types of: exists\" : real"), std::string::npos) << err;
}

// EXISTS is flattened child by child in the flattening's own mode;
// substitution marks and BDD leaves have no flat form.
TEST(QeAprob, FlattenerKeepsTheModeOfTheFlattening)
{
  QeModel m("MODULE main\nVAR x : real; y : real;\nDEFINE p := x > y;\n");
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  auto atom = [&](const char* name) {
    return NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
  };
  // As the abstract-problem reader gives it: names not yet flattened.
  node_ptr q = NodeMgr_find_node(nodes, EXISTS, NodeMgr_find_node(nodes, CONS, atom("x"), nullptr), atom("p"));
  EXPECT_EQ(m.print(Compile_FlattenSexp(m.st(), q, nullptr)), "exists x : p");
  EXPECT_EQ(m.print(Compile_FlattenSexpExpandDefine(m.st(), q, nullptr)), "exists x : x > y");
  node_ptr nested = NodeMgr_find_node(nodes, AND, q, NodeMgr_find_node(nodes, NOT, q, nullptr));
  EXPECT_EQ(m.print(Compile_FlattenSexpExpandDefine(m.st(), nested, nullptr)), "(exists x : x > y & !exists x : x > y)");
  // The flattener of the range is a walker of the master flattener; each
  // flattening makes a new EXISTS node.
  node_ptr mark = NodeMgr_find_node(nodes, SUBST_MARK, atom("p"), nullptr);
  FlattenerBase_ptr w = MasterCompileFlattener_find_walker(m.env, mark);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(NodeWalker_get_name(NODE_WALKER(w)), "APROB Flattener");
  EXPECT_EQ(FlattenerBase_flatten(w, m.st(), nullptr, mark, nullptr, 1), nullptr);
  node_ptr once = FlattenerBase_flatten(w, m.st(), nullptr, q, nullptr, 0);
  EXPECT_NE(once, FlattenerBase_flatten(w, m.st(), nullptr, q, nullptr, 0));
  EXPECT_EQ(m.print(once), "exists x : p");
}

TEST(QeOptions, LettersDefaultsAndRegisteredOptions)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  QeStructuralOptions o = Qe_Structural_get_default(m.env);
  EXPECT_TRUE(o.low_level);
  EXPECT_EQ(o.core_engine, QE_CORE_HYBRID);
  EXPECT_EQ(o.hybrid.threshold_value, 300);
  Qe_Structural_read_opts(&o, "ACEGLP");
  EXPECT_TRUE(o.analyze_conjuncts && o.assert_conjuncts && o.dagostino && o.inline_ && o.preassert_conjuncts);
  EXPECT_FALSE(o.generate_bdds || o.incremental || o.dnf);
  EXPECT_EQ(o.core_engine, QE_CORE_TRUX);
  EXPECT_EQ(o.trux.engine, QE_TRUX_LW);
  EXPECT_TRUE(o.trux.toplevel_propagation && o.trux.boolean_simplifications);
  EXPECT_FALSE(o.trux.remove_redundant_constraints);
  EXPECT_TRUE(o.low_level);
  o.variable_sampling = true;
  Qe_Structural_read_opts(&o, "");
  EXPECT_FALSE(o.analyze_conjuncts || o.assert_conjuncts || o.dagostino || o.inline_ || o.preassert_conjuncts);
  EXPECT_FALSE(o.variable_sampling || o.generate_bdds);
  EXPECT_EQ(o.core_engine, QE_CORE_TRUX);
  EXPECT_EQ(o.trux.engine, QE_TRUX_ALLSMT);

  OptsHandler_ptr opts = OptsHandler_of(m.env);
  QeOptions from_opts = Qe_get_opts(opts);
  QeOptions defaults = Qe_get_default(m.env);
  EXPECT_EQ(from_opts.engine, defaults.engine);
  EXPECT_EQ(from_opts.trux.engine, QE_TRUX_ALLSMT);
  EXPECT_EQ(from_opts.structural.low_level, true);
  EXPECT_EQ(from_opts.hybrid.threshold_value, 300);
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "qe.engine", "structural"));
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "qe.structural.core_engine", "trux"));
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "qe.hybrid.threshold_value", "7"));
  EXPECT_FALSE(OptsHandler_set_option_value(opts, "qe.trux.engine", "magic"));
  from_opts = Qe_get_opts(opts);
  EXPECT_EQ(from_opts.engine, QE_ENGINE_STRUCTURAL);
  EXPECT_EQ(from_opts.structural.core_engine, QE_CORE_TRUX);
  EXPECT_EQ(from_opts.structural.hybrid.threshold_value, 7);
  EXPECT_EQ(from_opts.hybrid.threshold_value, 7);
}

TEST(QeVariables, FreeVariablesAndFormulas)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto names = [&](Set_t s) {
    std::string r;
    for (Set_Iterator_t it = Set_GetFirstIter(s); !Set_IsEndIter(it); it = Set_GetNextIter(it))
      r += m.print((node_ptr)Set_GetMember(s, it)) + " ";
    Set_ReleaseSet(s);
    return r;
  };
  EXPECT_EQ(names(qe_get_free_variables(m.env, m.exists("x", m.expr("x < y")))), "y ");
  EXPECT_EQ(names(qe_get_free_variables(m.env, m.exists("x", m.expr("b")))), "b ");
  EXPECT_EQ(names(qe_get_free_variables(m.env, m.expr("case a : x < 1; b : y > 2; esac"))), "a x b y ");
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr next_b = NodeMgr_find_node(nodes, NEXT, m.var("b"), nullptr);
  EXPECT_EQ(names(qe_get_variables(m.env, m.exists("x", NodeMgr_find_node(nodes, AND, m.expr("x < y"), next_b)))),
            "x y next(b) ");
  EXPECT_TRUE(qe_is_formula(m.env, m.expr("a")));
  EXPECT_FALSE(qe_is_formula(m.env, m.expr("x + 1")));
  EXPECT_TRUE(qe_is_formula(m.env, m.exists("x", m.expr("x < y"))));
  EXPECT_FALSE(qe_is_quantifier_free_formula(m.env, m.expr("a") == nullptr ? nullptr : m.exists("x", m.expr("x < y"))));
  EXPECT_TRUE(qe_is_quantifier_free_formula(m.env, m.expr("a & x < y")));
  // An equality between terms is an atom; a term where a formula belongs
  // is an impossible case.
  EXPECT_TRUE(qe_is_quantifier_free_formula(m.env, m.expr("x + 1 = y")));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { qe_is_quantifier_free_formula(m.env, m.expr("x + 1")); }));
}

TEST(QeAprob, OutputFilesAreNumbered)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  char dir[] = "/tmp/zelk_qe_out_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  // Without the directory option nothing is written.
  qe_output_qformula(m.env, m.exists("x", m.expr("x < y")));
  EXPECT_EQ((int)(intptr_t)TarvoEnv_get_value(m.env, QE_OUTPUT_IDX), 1);
  // A directory that cannot be written to: nothing is written and the
  // counter keeps its value.
  const std::string missing = std::string(dir) + "/none";
  OptsHandler_register_generic_option(opts, "qe.output_dir", missing.c_str(), true);
  qe_output_qformula(m.env, m.exists("x", m.expr("x < y")));
  EXPECT_EQ((int)(intptr_t)TarvoEnv_get_value(m.env, QE_OUTPUT_IDX), 1);
  OptsHandler_unregister_option(opts, "qe.output_dir");
  OptsHandler_register_generic_option(opts, "qe.output_dir", dir, true);
  qe_output_qformula(m.env, m.exists("x", m.expr("x < y & b")));
  Set_t keep = Set_MakeSingleton(m.var("y"));
  qe_output_allsmt(m.env, keep, m.expr("x < y"));
  Set_ReleaseSet(keep);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  qe_output_qformula(m.env, NodeMgr_find_node(nodes, NEXT, m.var("b"), nullptr));
  std::ifstream f1(std::string(dir) + "/qe001.aprob");
  std::string t1((std::istreambuf_iterator<char>(f1)), std::istreambuf_iterator<char>());
  EXPECT_EQ(t1, "VAR x : real;\nVAR y : real;\nVAR b : boolean;\n\nABSTRACT\nexists x : (x < y & b);");
  std::ifstream f2(std::string(dir) + "/qe002.aprob");
  std::string t2((std::istreambuf_iterator<char>(f2)), std::istreambuf_iterator<char>());
  EXPECT_NE(t2.find("ABSTRACT\nexists x : x < y;"), std::string::npos) << t2;
  std::ifstream f3(std::string(dir) + "/qe003.aprob");
  std::string t3((std::istreambuf_iterator<char>(f3)), std::istreambuf_iterator<char>());
  EXPECT_EQ(t3, "\nABSTRACT\nnext(b);");
  EXPECT_EQ((int)(intptr_t)TarvoEnv_get_value(m.env, QE_OUTPUT_IDX), 4);
  // The number is at least three digits wide.
  TarvoEnv_set_or_replace_value(m.env, QE_OUTPUT_IDX, (void*)(intptr_t)1000);
  qe_output_qformula(m.env, m.expr("b"));
  EXPECT_EQ(access((std::string(dir) + "/qe1000.aprob").c_str(), F_OK), 0);
  for (const char* f : {"qe001.aprob", "qe002.aprob", "qe003.aprob", "qe1000.aprob"})
    unlink((std::string(dir) + "/" + f).c_str());
  rmdir(dir);
  OptsHandler_unregister_option(opts, "qe.output_dir");
}

/* ---------------------------------------------- engines on fixed cases */

TEST(QeEngines, FixedCasesAndRefusals)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  QeOptions hybrid = Qe_get_default(m.env);
  auto project = [&](const char* keep_var, const char* text, QeOptions o) {
    Set_t keep = keep_var != nullptr ? Set_MakeSingleton(m.var(keep_var)) : Set_MakeEmpty();
    bdd_handle r = Qe_allsmt(m.env, keep, m.expr(text), o);
    Set_ReleaseSet(keep);
    std::string s = m.print(BddEnc_bdd_to_expr(m.bdd(), r));
    bdd_free(dd, r);
    return s;
  };
  // Integers: the consistency store checks without branching, the full
  // solve at each accepted path keeps the result exact.
  {
    QeOptions probe = Qe_get_default(m.env);
    probe.engine = QE_ENGINE_TRUX;
    EXPECT_EQ(m.print(Qe_quantifier_elimination(m.env, m.exists("n", m.expr("2 * n > 1 & 2 * n < 2")), probe)), "FALSE");
  }
  // The plain walk and the backjumping walks (one BDD or a partitioned
  // conjunction, with and without pruning by earlier results).
  for (int variant = 0; variant < 4; ++variant) {
    QeOptions o = hybrid;
    o.hybrid.backjumping = variant > 0;
    o.hybrid.partitioning = variant > 1;
    o.hybrid.dagostino = variant > 2;
    SCOPED_TRACE(variant);
    EXPECT_EQ(project("b", "b & x > 0", o), "b");
    EXPECT_EQ(project("b", "b & x > 0 & x < 0", o), "FALSE");
    // A predicate over a case term is split by the case's conditions first,
    // so the kept condition is a variable of the walk.
    EXPECT_EQ(project("a", "(case a : x; TRUE : y; esac) > 0 & (a -> x < 0)", o), "!a");
    EXPECT_EQ(project(nullptr, "x > 0", o), "TRUE");
    EXPECT_EQ(project(nullptr, "x > 0 & a & (x < y | !a) & y < 0", o), "FALSE");
    EXPECT_EQ(project("a", "a & 2 * n > 1 & 2 * n < 2", o), "FALSE");
    EXPECT_EQ(project("a", "a & 2 * n = 1", o), "FALSE");
    EXPECT_EQ(project("a", "a & 4 * n > 1 & 4 * n < 3", o), "FALSE");
    EXPECT_EQ(project("a", "a & x = 2 * n & x > 1 & x < 2", o), "FALSE");
    EXPECT_EQ(project("a", "a & 2 * n - 3 * x = 0 & 3 * x = 1 & n >= 0", o), "FALSE");
    EXPECT_EQ(project("a", "a & (n = 1 -> x > 0) & 5 * n > 4 & 5 * n < 6 & x < 0", o), "FALSE");
    EXPECT_EQ(project("a", "a & 3 * n >= 1 & 3 * n <= 2 & n >= 0", o), "FALSE");
    EXPECT_EQ(project("a", "(a -> n > 1) & (!a -> n < 0) & (n = 0 | n = 5)", o), "a");
    // A kept finite-domain variable is kept through its bits.
    EXPECT_EQ(project("s", "s = 2 & x > 0", o), project("s", "s = 2", o));
    EXPECT_NE(project("s", "s = 2", o), "TRUE");
    // A finite-domain variable in a theory predicate: its bits in the
    // diagram and its values in the predicate agree.
    EXPECT_EQ(project("a", "(a <-> s = 1) & x = s & x > 1", o), "!a");
    EXPECT_EQ(project("a", "(a <-> s != 1) & x = s & x < 2 & x > 0", o), "!a");
    // A membership in a range of an integer is a predicate of its own.
    {
      std::string got;
      EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { got = project("a", "(a <-> n in 1..3) & n > 5", o); }))
          << m.take_err();
      EXPECT_EQ(got, "!a");
    }
    // Conflicts below the kept variable, on one side and on both.
    EXPECT_EQ(project("b", "(b & x > 0 & x < 0) | (!b & x > 2 & (c | x < 1))", o), "!b");
    EXPECT_EQ(project("b", "(b -> (x > y & c)) & (!b -> x < 0) & (c -> y > x)", o), "!b");
    EXPECT_EQ(project("b", "(c | x > 1) & (!c | x > 2) & (x > 0 -> b) & (a -> x = 3)", o), "b");
    // Below the kept variable only a case split shows the conflict.
    EXPECT_EQ(project("b", "(b | a) & (!b | ((c | x > 1) & (c | x < 0) & (!c | y > 1) & (!c | y < 0)))", o), "!b");
    // Membership in a set chosen by a case is no equality with it.
    EXPECT_EQ(project("a", "(a <-> s = 1) & s in case !b : {0, 1}; TRUE : 0; esac", o), "TRUE");
    EXPECT_EQ(project("a", "(a <-> (b & s = 1)) & s in case !b : {0, 1}; TRUE : 0; esac", o), "!a");
  }

  // The SMT engine hands reals, integers and booleans to the solver's
  // elimination (more cases in QeTrux below).
  QeOptions fm = Qe_get_default(m.env);
  fm.engine = QE_ENGINE_TRUX;
  fm.trux.engine = QE_TRUX_FM;
  node_ptr r = Qe_quantifier_elimination(m.env, m.exists("x", m.expr("x > 0 & y > x")), fm);
  if (zelk_test::have_oracle("z3")) {
    EXPECT_EQ(run_z3("(declare-const y Real)(assert (not (= (> y 0.0) " + to_smtlib(r) + ")))(check-sat)"), "unsat");
  }
  EXPECT_EQ(m.print(Qe_quantifier_elimination(m.env, m.exists("n", m.expr("n > 0 & 2 * n < 3")), fm)), "TRUE");
  // The boolean projections refuse a kept theory variable: the projection
  // of x > y & x < 0 onto y is y < 0, no boolean formula.
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Qe_quantifier_elimination(m.env, m.exists("x", m.expr("x > y & x < 0")), hybrid);
  }));
  EXPECT_NE(m.take_err().find("cannot keep a variable"), std::string::npos);
  QeOptions allsmt = Qe_get_default(m.env);
  allsmt.engine = QE_ENGINE_TRUX;
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Qe_quantifier_elimination(m.env, m.exists("x", m.expr("x > y & x < 0")), allsmt);
  }));
  EXPECT_NE(m.take_err().find("needs boolean kept variables"), std::string::npos);
  // Empty kept set: satisfiability.
  EXPECT_EQ(m.print(Qe_quantifier_elimination(m.env, m.exists("x y", m.expr("x > y")), allsmt)), "TRUE");
  EXPECT_EQ(m.print(Qe_quantifier_elimination(m.env, m.exists("x y", m.expr("x > y & y > x")), allsmt)), "FALSE");
  EXPECT_EQ(m.print(Qe_quantifier_elimination(m.env, m.exists("x y", m.expr("x > y & y > x & a")), allsmt)), "FALSE");

  // Structural: independent disjuncts, quantifier-free input, a quantifier
  // under a negation.
  QeOptions st = Qe_get_default(m.env);
  st.engine = QE_ENGINE_STRUCTURAL;
  Qe_Structural_read_opts(&st.structural, "ACEGLP");
  st.structural.trux.engine = QE_TRUX_FM;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr two = NodeMgr_find_node(nodes, OR, m.exists("x", m.expr("x > 0")), m.exists("y", m.expr("y < 0")));
  EXPECT_EQ(m.print(Qe_quantifier_elimination(m.env, two, st)), "TRUE");
  EXPECT_EQ(m.print(Qe_quantifier_elimination(m.env, m.expr("a & b"), st)), "(a & b)");
  node_ptr neg = NodeMgr_find_node(nodes, NOT, m.exists("x", m.expr("x > y & x < 0")), nullptr);
  r = Qe_quantifier_elimination(m.env, neg, st);
  if (zelk_test::have_oracle("z3")) {
    EXPECT_EQ(run_z3("(declare-const y Real)(assert (not (= (>= y 0.0) " + to_smtlib(r) + ")))(check-sat)"), "unsat")
        << m.print(r);
  }
  // A bounded quantified variable defined by an equation is not replaced
  // by its value (its range still constrains the value).
  QeOptions hy = Qe_get_default(m.env);
  hy.engine = QE_ENGINE_STRUCTURAL;
  hy.structural.inline_ = true;
  node_ptr bounded = Qe_quantifier_elimination(m.env, m.exists("s", m.expr("s = 3 & a")), hy);
  EXPECT_EQ(m.print(bounded), "a");
}

// The abstraction shares one predicate between x < y and y > x, and
// between a = b and b = a; a set membership is the disjunction of its
// equalities. A walk leaves dynamic reordering as it found it.
TEST(QeHybrid, SharedPredicatesSetsAndReordering)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  SymbTable_ptr st = m.st();
  QeHybridPredicateFun same = [](node_ptr p, void*) { return p; };
  auto abstraction = [&](const char* text) { return Qe_Hybrid_boolean_abstraction(m.expr(text), em, st, em, st, same, nullptr); };
  EXPECT_EQ(abstraction("x < y"), abstraction("y > x"));
  EXPECT_EQ(abstraction("x = y"), abstraction("y = x"));
  EXPECT_EQ(abstraction("x <= y"), abstraction("y >= x"));
  EXPECT_EQ(abstraction("n in {1, 2}"), abstraction("n = 1 | n = 2"));

  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  int previous = 0;
  const int was_on = dd_reordering_status(dd, &previous);
  const int before = 6;  // "symmetry_sift"
  dd_autodyn_enable(dd, before);
  Set_t keep = Set_MakeSingleton(m.var("b"));
  bdd_handle r = Qe_allsmt(m.env, keep, m.expr("b & x > 0"), Qe_get_default(m.env));
  Set_ReleaseSet(keep);
  bdd_free(dd, r);
  int after = -1;
  EXPECT_NE(dd_reordering_status(dd, &after), 0);
  EXPECT_EQ(after, before);
  if (was_on) dd_autodyn_enable(dd, previous);
  else dd_autodyn_disable(dd);
}

// A next-state variable in the elimination set stands for the variable at
// time 1 only; an encoder given to the extended entry keeps the all-SMT
// body asserted.
TEST(QeTrux, NextStateEliminationAndAGivenEncoder)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  QeTruxOptions fm = Qe_Trux_get_default(m.env);
  fm.engine = QE_TRUX_FM;
  TruxEnc_ptr enc = TruxEnc_create(m.bdd(), true);
  qe_commit_language(m.env, (BaseEnc_ptr)enc);
  node_ptr next_x = NodeMgr_find_node(nodes, NEXT, m.var("x"), nullptr);
  node_ptr f = NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, GT, next_x, m.var("x")),
                                 NodeMgr_find_node(nodes, LT, next_x, m.var("y")));
  Set_t vars = Set_MakeSingleton(next_x);
  node_ptr r = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = Qe_Trux_untimed_exist_elim(enc, f, vars, fm); }))
      << m.take_err();
  Set_ReleaseSet(vars);
  const std::string text = m.print(r);
  EXPECT_EQ(text.find("next"), std::string::npos) << text;
  if (zelk_test::have_oracle("z3")) {
    EXPECT_EQ(run_z3("(declare-const x Real)(declare-const y Real)(assert (not (= (< x y) " + to_smtlib(r) +
                     ")))(check-sat)"),
              "unsat")
        << text;
  }
  TruxEnc_destroy(enc);

  QeTruxOptions allsmt = Qe_Trux_get_default(m.env);
  TruxEnc_ptr given = TruxEnc_create(m.bdd(), true);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    r = Qe_Trux_quantifier_elimination_extended(allsmt, m.env, given, m.exists("x", m.expr("x > 0 & a")));
  })) << m.take_err();
  EXPECT_EQ(m.print(r), "a");
  TruxEnc_assert_expr(given, m.expr("!a"));
  EXPECT_NE(TruxEnc_solve(given), 1);
  TruxEnc_destroy(given);
}

// A timed formula: the free variables of EXISTS x@0 . (x@0 < y@0 & a@0) are
// the timed leaves y@0 and a@0, and the all-SMT elimination of
// EXISTS x@0 . (x@0 > 0 & a@0) gives a@0. Without timed leaves among the
// free variables both stopped as an impossible case.
TEST(QeTrux, AllSmtOverTimedVariables)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto at0 = [&](const char* v) {
    return NodeMgr_find_node(nodes, ATTIME, m.var(v), NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr));
  };
  node_ptr body = NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, LT, at0("x"), at0("y")), at0("a"));
  node_ptr f = NodeMgr_find_node(nodes, EXISTS, NodeMgr_find_node(nodes, CONS, at0("x"), nullptr), body);
  Set_t free = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { free = qe_get_free_variables(m.env, f); })) << m.take_err();
  EXPECT_EQ(Set_GiveCardinality(free), 2);
  EXPECT_TRUE(Set_IsMember(free, (Set_Element_t)at0("y")));
  EXPECT_TRUE(Set_IsMember(free, (Set_Element_t)at0("a")));
  Set_ReleaseSet(free);
  node_ptr zero = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr);
  node_ptr g = NodeMgr_find_node(nodes, EXISTS, NodeMgr_find_node(nodes, CONS, at0("x"), nullptr),
                                 NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, GT, at0("x"), zero), at0("a")));
  node_ptr r = nullptr;
  TruxEnc_ptr given = TruxEnc_create(m.bdd(), true);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    r = Qe_Trux_quantifier_elimination_extended(Qe_Trux_get_default(m.env), m.env, given, g);
  })) << m.take_err();
  EXPECT_EQ(r, at0("a"));
  TruxEnc_destroy(given);
}

/* ------------------------- solver eliminations of integers and booleans */

// Integer and boolean variables go to the solver's elimination with the
// reals; each result is judged by z3 against the quantified formula in
// both directions. Integer results may hold divisibility (congruences of
// the elimination, written back with mod).
TEST(QeTrux, IntegerAndBooleanEliminationsAgreeWithZ3)
{
  if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 is not installed";
  QeModel m("MODULE main\nVAR n : integer; k : integer; a : boolean; b : boolean; x : real;\n");
  ASSERT_TRUE(m.ok);
  const char* decls = "(declare-const n Int)(declare-const k Int)(declare-const a Bool)(declare-const b Bool)"
                      "(declare-const x Real)";
  const struct {
    const char* vars;
    const char* smt_vars;
    const char* body;
  } cases[] = {
      {"n", "(n Int)", "n > 0 & 2 * n < 3"},
      {"n", "(n Int)", "2 * n = k"},
      {"n", "(n Int)", "k < n & n < k + 1"},
      {"n", "(n Int)", "3 * n >= k & 3 * n <= k + 1"},
      {"n", "(n Int)", "2 * n = k & 3 * n > k + 4"},
      {"a", "(a Bool)", "(a -> n > k) & (!a -> n < 0)"},
      {"a", "(a Bool)", "(a & x > 0) | (!a & b)"},
      {"a n", "(a Bool)(n Int)", "(a <-> n > k) & 2 * n = k + 1 & (b -> a)"},
  };
  std::vector<std::pair<const char*, QeOptions>> engines;
  for (QeTruxEngine e : {QE_TRUX_FM, QE_TRUX_LW}) {
    QeOptions o = Qe_get_default(m.env);
    o.engine = QE_ENGINE_TRUX;
    o.trux.engine = e;
    engines.emplace_back(e == QE_TRUX_FM ? "fm" : "lw", o);
    QeOptions st = Qe_get_default(m.env);
    st.engine = QE_ENGINE_STRUCTURAL;
    st.structural.core_engine = QE_CORE_TRUX;
    st.structural.trux.engine = e;
    engines.emplace_back(e == QE_TRUX_FM ? "structural fm" : "structural lw", st);
  }
  for (const auto& c : cases) {
    node_ptr body = m.expr(c.body);
    ASSERT_NE(body, nullptr) << c.body;
    const std::string quantified = std::string("(exists (") + c.smt_vars + ") " + to_smtlib(body, true) + ")";
    for (const auto& [name, opts] : engines) {
      node_ptr r = nullptr;
      const auto& o = opts;  // (a structured binding is not captured by every compiler)
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = Qe_quantifier_elimination(m.env, m.exists(c.vars, body), o); }))
          << name << ": " << c.body << "\n" << m.take_err();
      EXPECT_EQ(run_z3(std::string(decls) + "(assert (not (= " + quantified + " " + to_smtlib(r, true) + ")))(check-sat)"),
                "unsat")
          << name << ": " << c.body << " gave " << m.print(r);
    }
  }
}

}  // namespace

