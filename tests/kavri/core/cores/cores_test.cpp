// LTL core extraction: core trees, the working list's policies, and the
// extractor's weakening and strengthening, whose results are re-checked
// with the BDD LTL engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/cores/cores.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct CoresEnv {
  ModelEnv m;
  explicit CoresEnv(const std::string& text) : m(text) {}
  node_ptr ltl(const std::string& text) const
  {
    Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), Prop_Ltl);
    if (p == nullptr) return nullptr;
    node_ptr e = Prop_get_expr(p);
    if (node_get_type(e) == CONTEXT) e = cdr(e);
    Prop_destroy(p);
    return e;
  }
  Cnode_ptr tree(const std::string& text, bool iff = false, bool implies = false, PolarityMap_ptr pm = nullptr) const
  {
    return property_utils_build_cformula(m.env, ltl(text), pm, iff, implies);
  }
  std::string print(node_ptr e) const
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), e);
    std::string r = s;
    free(s);
    return r;
  }
  Prop_ptr prop(const std::string& text) const { return Prop_create_partial(m.env, ltl(text), Prop_Ltl); }
};

std::string str(Cnode_ptr n)
{
  char* s = Cnode_sprint(n);
  std::string r = s;
  free(s);
  return r;
}

const char* const kVars = "MODULE main\nVAR p : boolean; q : boolean; r : boolean;\n";

TEST(CoresTree, PolarityRenderingAndStatistics)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  Cnode_ptr a = c.tree("p");
  EXPECT_EQ(str(a), "p");
  EXPECT_EQ(Cnode_get_size(a), 1);
  EXPECT_EQ(Cnode_get_polarity(a), CNODE_POLARITY_POSITIVE);
  Cdata_ptr d = Cores_Cnode_get_tree_data(a);
  EXPECT_EQ(Cnode_Cdata_get_literals(d), 1);
  EXPECT_EQ(Cnode_Cdata_get_leafs(d), 1);
  EXPECT_EQ(Cnode_Cdata_get_min_depth(d), 1);
  EXPECT_EQ(Cnode_Cdata_get_max_depth(d), 1);
  EXPECT_EQ(Cnode_Cdata_get_operator_count(d, XOR), 0);
  free(d);
  Cores_Cnode_destroy_tree(a);

  Cnode_ptr t = c.tree("!(p -> q)");
  Cnode_ptr imp = Cnode_get_left(t);
  EXPECT_EQ(Cnode_get_negations(Cnode_get_left(imp)), 2);
  EXPECT_EQ(Cnode_get_polarity(Cnode_get_left(imp)), CNODE_POLARITY_POSITIVE);
  EXPECT_EQ(Cnode_get_negations(Cnode_get_right(imp)), 1);
  EXPECT_EQ(Cnode_get_polarity(Cnode_get_right(imp)), CNODE_POLARITY_NEGATIVE);
  Cores_Cnode_destroy_tree(t);

  // Below an equivalence (not rewritten) everything has both polarities.
  PolarityMap_ptr pm = PolarityMap_create();
  Cnode_ptr e = c.tree("p <-> !q", false, false, pm);
  EXPECT_EQ(Cnode_get_polarity(Cnode_get_left(Cnode_get_right(e))), CNODE_POLARITY_BOTH);
  PolaritySets* s = PolarityMap_get_polarity_sets(pm, Cnode_get_left(e));
  ASSERT_NE(s, nullptr);
  EXPECT_NE(PolarityMap_get_positive_set(s), nullptr);
  EXPECT_NE(PolarityMap_get_negative_set(s), nullptr);
  PolarityMap_remove(pm, Cnode_get_left(e));
  EXPECT_EQ(PolarityMap_get_polarity_sets(pm, Cnode_get_left(e)), nullptr);
  // A node added twice is removed one occurrence at a time.
  Cnode_ptr q = Cnode_get_left(Cnode_get_right(e));
  PolarityMap_add(pm, q);
  PolarityMap_remove(pm, q);
  s = PolarityMap_get_polarity_sets(pm, q);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Olist_get_size(PolarityMap_get_positive_set(s)), 1);
  EXPECT_EQ(Olist_get_size(PolarityMap_get_negative_set(s)), 1);
  PolarityMap_remove(pm, q);
  EXPECT_EQ(PolarityMap_get_polarity_sets(pm, q), nullptr);
  PolarityMap_destroy(pm);
  Cores_Cnode_destroy_tree(e);

  Cnode_ptr g = c.tree("G (p -> q)", false, true);
  EXPECT_EQ(str(g), "(G ((! p) | q))");
  Cores_Cnode_destroy_tree(g);
  Cnode_ptr w = c.tree("p <-> q", true, false);
  EXPECT_EQ(str(w), "((p -> q) & (q -> p))");
  Cnode_ptr back = c.tree("p & X (q U !r)");
  EXPECT_EQ(c.print(property_utils_build_sexpr(back)), c.print(c.ltl("p & X (q U !r)")));
  Cores_Cnode_destroy_tree(back);
  Cores_Cnode_destroy_tree(w);
}

TEST(CoresTree, ConstantFolding)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"p & FALSE", "FALSE"}, {"p & TRUE", "(p & TRUE)"}, {"FALSE | FALSE", "(FALSE | FALSE)"},
               {"p U TRUE", "TRUE"},   {"X FALSE", "FALSE"},       {"!TRUE", "FALSE"},
               {"q | (p & FALSE)", "(q | FALSE)"}};
  for (auto& k : cases) {
    Cnode_ptr t = c.tree(k.in);
    bool changed = false;
    hash_ptr map = new_assoc();
    Cnode_ptr r = Cnode_Opt_simplify_formula(c.m.env, t, map, true, &changed);
    Cnode_ptr root = Cnode_get_parent(r) == nullptr ? r : t;
    EXPECT_EQ(str(root), k.out) << k.in;
    // The folded subtrees are detached: the map's keys, disjoint with tracking.
    std::vector<Cnode_ptr> detached;
    assoc_foreach(map, [](void* key, void*, void* arg) {
      ((std::vector<Cnode_ptr>*)arg)->push_back((Cnode_ptr)key);
      return (assoc_retval)ASSOC_CONTINUE;
    }, &detached);
    for (Cnode_ptr d : detached) Cores_Cnode_destroy_tree(d);
    if (root != t && std::find(detached.begin(), detached.end(), t) == detached.end()) Cores_Cnode_destroy_tree(t);
    Cores_Cnode_destroy_tree(root);
    free_assoc(map);
  }
}

// A literal with one polarity only becomes the constant of that polarity
// and leaves the polarity map; a literal with both stays.
TEST(CoresTree, PureLiteralsAndConstrainedCandidates)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  PolarityMap_ptr pm = PolarityMap_create();
  Cnode_ptr t = c.tree("(p & q) | (!q & !r)", false, false, pm);
  Cnode_ptr p = Cnode_get_left(Cnode_get_left(t));
  Cnode_ptr q = Cnode_get_right(Cnode_get_left(t));
  hash_ptr map = new_assoc();
  t = Cnode_Opt_pure_literal_optimization(c.m.env, t, pm, map);
  EXPECT_EQ(str(t), "((TRUE & q) | ((! q) & (! FALSE)))");
  EXPECT_EQ(PolarityMap_get_polarity_sets(pm, p), nullptr);
  EXPECT_NE(PolarityMap_get_polarity_sets(pm, q), nullptr);
  EXPECT_NE(find_assoc(map, p), nullptr);
  std::vector<Cnode_ptr> replaced;
  assoc_foreach(map, [](void* key, void*, void* arg) {
    ((std::vector<Cnode_ptr>*)arg)->push_back((Cnode_ptr)key);
    return (assoc_retval)ASSOC_CONTINUE;
  }, &replaced);
  EXPECT_EQ(replaced.size(), 2u);  // p and r
  for (Cnode_ptr d : replaced) Cores_Cnode_destroy_tree(d);
  free_assoc(map);
  PolarityMap_destroy(pm);
  Cores_Cnode_destroy_tree(t);

  // Weakening a positive conjunction: its conjuncts are the candidates; a
  // positive disjunction is gone through, so its disjuncts are not offered.
  const struct {
    const char* formula;
    int mode;
    std::vector<std::string> want;
  } cases[] = {{"(p | q) & r", 1, {"(p | q)", "r"}},
               {"(p | q) & r", 0, {"p", "q"}},
               {"p | q", 1, {}},
               {"G (p U q)", 1, {"p"}}};
  for (const auto& k : cases) {
    Cnode_ptr f = c.tree(k.formula);
    WorkingList_ptr w = WorkingList_create(CORES_PICK_QUEUE);
    Cnode_Opt_constrained_add_nodes(f, w, k.mode);
    std::vector<std::string> got;
    while (!WorkingList_is_empty(w)) got.push_back(str(WorkingList_choose(w)));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, k.want) << k.formula << " mode " << k.mode;
    WorkingList_destroy(w);
    Cores_Cnode_destroy_tree(f);
  }
}

// Number texts as Boolean constants, and replacing a root or a right child.
TEST(CoresTree, BooleanNumbersAndReplacement)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  const struct {
    const char* text;
    bool is_boolean, value;
  } numbers[] = {{"0", true, false}, {"1", true, true}, {"2", false, true}, {"01", false, true}};
  for (auto& k : numbers) {
    Cnode_ptr n = Cnode_create(c.m.env);
    Cnode_set_type(n, NUMBER);
    Cnode_set_value(n, k.text);
    EXPECT_EQ(Cnode_is_boolean(n), k.is_boolean) << k.text;
    EXPECT_EQ(Cnode_get_boolean_value(n), k.value) << k.text;
    Cnode_destroy(n);
  }
  Cnode_ptr t = c.tree("p & q");
  Cnode_ptr left = Cnode_get_left(t);
  Cnode_ptr right = Cnode_get_right(t);
  Cnode_ptr f = Cores_Cnode_create_boolean_node(c.m.env, false);
  EXPECT_EQ(Cores_Cnode_replace(t, right, f), t);
  EXPECT_EQ(Cnode_get_right(t), f);
  EXPECT_EQ(Cnode_get_left(t), left);
  EXPECT_EQ(Cnode_get_parent(f), t);
  EXPECT_EQ(Cnode_get_parent(right), t);  // kept, so it can be put back
  EXPECT_EQ(Cores_Cnode_replace(t, f, right), t);
  EXPECT_EQ(Cnode_get_right(t), right);
  Cnode_ptr r = Cores_Cnode_create_boolean_node(c.m.env, true);
  EXPECT_EQ(Cores_Cnode_replace(t, t, r), r);
  EXPECT_EQ(Cnode_get_parent(r), nullptr);
  Cores_Cnode_destroy_tree(f);
  Cores_Cnode_destroy_tree(r);
  Cores_Cnode_destroy_tree(t);
}

TEST(CoresWorkingList, Policies)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  Cnode_ptr n5 = Cnode_create(c.m.env), n1 = Cnode_create(c.m.env), n3 = Cnode_create(c.m.env);
  Cnode_ptr m3 = Cnode_create(c.m.env);
  Cnode_set_size(n5, 5);
  Cnode_set_size(n1, 1);
  Cnode_set_size(n3, 3);
  Cnode_set_size(m3, 3);
  for (int policy : {CORES_PICK_SMALLEST, CORES_PICK_LARGEST, CORES_PICK_STACK, CORES_PICK_QUEUE}) {
    WorkingList_ptr w = WorkingList_create(policy);
    EXPECT_FALSE(WorkingList_remove(w, n5));
    for (Cnode_ptr n : {n5, n1, n3, m3}) WorkingList_add(w, n);
    EXPECT_EQ(WorkingList_get_size(w), 4);
    std::vector<Cnode_ptr> got;
    while (!WorkingList_is_empty(w)) got.push_back(WorkingList_choose(w));
    std::vector<Cnode_ptr> want;
    switch (policy) {
      case CORES_PICK_SMALLEST: want = {n1, n3, m3, n5}; break;
      case CORES_PICK_LARGEST: want = {n5, n3, m3, n1}; break;
      case CORES_PICK_STACK: want = {m3, n3, n1, n5}; break;
      default: want = {n5, n1, n3, m3};
    }
    EXPECT_EQ(got, want) << policy;
    WorkingList_destroy(w);
  }
  // A replacement of another size moves to its own bucket.
  WorkingList_ptr w = WorkingList_create(CORES_PICK_SMALLEST);
  WorkingList_add(w, n5);
  WorkingList_add(w, n3);
  EXPECT_FALSE(WorkingList_replace(w, n5, n1));
  EXPECT_EQ(WorkingList_choose(w), n1);
  EXPECT_TRUE(WorkingList_replace(w, n3, m3));
  EXPECT_EQ(WorkingList_choose(w), m3);
  WorkingList_destroy(w);
  // A node put in place can be taken out again; the replacement of a node
  // already chosen, by one of another size, still enters the list.
  w = WorkingList_create(CORES_PICK_SMALLEST);
  WorkingList_add(w, n3);
  EXPECT_TRUE(WorkingList_replace(w, n3, m3));
  EXPECT_TRUE(WorkingList_remove(w, m3));
  EXPECT_TRUE(WorkingList_is_empty(w));
  WorkingList_add(w, n5);
  EXPECT_EQ(WorkingList_choose(w), n5);
  EXPECT_FALSE(WorkingList_replace(w, n5, n1));
  EXPECT_EQ(WorkingList_choose(w), n1);
  WorkingList_destroy(w);
  // A node added twice leaves one occurrence at a time; iteration visits
  // the buckets by ascending size under either bucket policy, and policy 1
  // visits (and prints) the last node added first.
  for (int policy : {CORES_PICK_STACK, CORES_PICK_SMALLEST, CORES_PICK_LARGEST}) {
    w = WorkingList_create(policy);
    for (Cnode_ptr n : {n3, n5, n1, n3}) WorkingList_add(w, n);
    EXPECT_TRUE(WorkingList_remove(w, n3)) << policy;
    EXPECT_EQ(WorkingList_get_size(w), 3) << policy;
    std::vector<Cnode_ptr> seen;
    WorkingListIter_ptr it = WorkingList_iter_create(w);
    for (; WorkingList_iter_is_valid(it); WorkingList_iter_next(it)) seen.push_back(WorkingList_iter_get_value(it));
    WorkingList_iter_destroy(it);
    const std::vector<Cnode_ptr> want =
        policy == CORES_PICK_STACK ? std::vector<Cnode_ptr>{n1, n5, n3} : std::vector<Cnode_ptr>{n1, n3, n5};
    EXPECT_EQ(seen, want) << policy;
    WorkingList_destroy(w);
  }
  for (Cnode_ptr n : {n5, n1, n3, m3}) Cnode_destroy(n);
}

// The listing numbers the nodes in iteration order (policy 1: the last
// added first); a policy outside 1 to 4 stops the program.
TEST(CoresWorkingList, ListingAndInvalidPolicy)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  Cnode_ptr t = c.tree("p & !q");
  WorkingList_ptr w = WorkingList_create(CORES_PICK_STACK);
  WorkingList_add(w, Cnode_get_left(t));
  WorkingList_add(w, Cnode_get_right(t));
  FILE* f = tmpfile();
  WorkingList_print(w, f);
  rewind(f);
  std::string text;
  for (int ch = fgetc(f); ch != EOF; ch = fgetc(f)) text += (char)ch;
  fclose(f);
  EXPECT_EQ(text, "=> Working List (size: 2) <=\n\t1 => (! q)\n\t2 => p\n=> End of Working List <=\n\n");
  WorkingList_destroy(w);
  Cores_Cnode_destroy_tree(t);
  for (int policy : {0, 5}) {
    EXPECT_EXIT(WorkingList_create(policy), ::testing::ExitedWithCode(4),
                "working_list_assert_invalid_picking_policy")
        << policy;
  }
}

int verdict(CoresEnv& c, node_ptr f, bool mc)
{
  return mc ? cores_ltl_utils_mc_check(c.m.env, f, nullptr) : cores_ltl_utils_sat_check(c.m.env, f, nullptr);
}

TEST(CoresExtractor, WeakensAnUnsatisfiableFormula)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  Prop_ptr p = c.prop("G p & G !p & G q");
  Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(c.m.env);
  Cores_CoreExtractor_set_pick_policy(x, CORES_PICK_QUEUE);
  EXPECT_EQ(Cores_CoreExtractor_extract_core(x, p), CORES_RESULT_UNSAT);
  char* m = Cores_CoreExtractor_get_marked_formula(x);
  EXPECT_STREQ(m, "(((G p) & (G (! p))) & [(G q)])");
  free(m);
  EXPECT_EQ(verdict(c, Cores_CoreExtractor_get_extracted_formula(x), false), CORES_RESULT_UNSAT);
  Cores_CoreExtractor_destroy(x);
  Prop_destroy(p);
}

TEST(CoresExtractor, SkipsAndRefusals)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  Prop_ptr sat = c.prop("F p & G q");
  Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(c.m.env);
  Cores_CoreExtractor_set_pick_policy(x, CORES_PICK_STACK);
  c.m.take_err();
  EXPECT_EQ(Cores_CoreExtractor_extract_core(x, sat), 1);
  Cores_CoreExtractor_reset(x);
  Prop_ptr atom = c.prop("p");
  Cores_CoreExtractor_set_options(x, CORES_OPT_NO_INITIAL_CHECK);
  EXPECT_EQ(Cores_CoreExtractor_extract_core(x, atom), 1);
  Cores_CoreExtractor_destroy(x);
  Prop_destroy(sat);
  Prop_destroy(atom);

  CoresEnv d("MODULE main\nVAR p : boolean;\nDEFINE dp := !p;\n");
  ASSERT_TRUE(d.m.ok);
  Prop_ptr q = d.prop("G p & F !p");
  Cores_CoreExtractor_ptr y = Cores_CoreExtractor_create(d.m.env);
  Cores_CoreExtractor_set_pick_policy(y, CORES_PICK_QUEUE);
  EXPECT_EQ(Cores_CoreExtractor_extract_core(y, q), CORES_RESULT_ERROR);
  Cores_CoreExtractor_set_options(y, CORES_OPT_MODEL_CHECK | CORES_OPT_AUTO_ALGORITHM);
  EXPECT_NE(Cores_CoreExtractor_extract_core(y, q), CORES_RESULT_ERROR);
  Cores_CoreExtractor_destroy(y);
  Prop_destroy(q);
}

// Random formulas: the extracted formula keeps the verdict, and weakening
// gives a formula the input entails, strengthening one that entails the
// input (both checked by the engine).
TEST(CoresExtractor, ExtractedFormulasKeepTheVerdict)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  const char* atoms[] = {"p", "q", "r", "!p", "!q"};
  const char* un[] = {"G ", "F ", "X ", "!"};
  const char* bin[] = {" & ", " | ", " U ", " -> ", " <-> "};
  int runs = 0;
  for (int seed = 1; seed <= 30; ++seed) {
    srand(seed);
    std::function<std::string(int)> gen = [&](int depth) -> std::string {
      if (depth == 0 || rand() % 4 == 0) return atoms[rand() % 5];
      if (rand() % 3 == 0) return std::string(un[rand() % 4]) + "(" + gen(depth - 1) + ")";
      return "(" + gen(depth - 1) + bin[rand() % 5] + gen(depth - 1) + ")";
    };
    const std::string f = gen(3) + " & " + gen(2);
    for (unsigned opts : {0u, (unsigned)(CORES_OPT_PURE_LITERALS | CORES_OPT_SIMPLIFY), (unsigned)CORES_OPT_CONSTRAINED_ADD}) {
      Prop_ptr p = c.prop(f);
      ASSERT_NE(p, nullptr) << f;
      Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(c.m.env);
      Cores_CoreExtractor_set_pick_policy(x, 1 + seed % 4);
      Cores_CoreExtractor_set_rewrite_policy(x, 1 + seed % 4);
      Cores_CoreExtractor_set_options(x, opts | CORES_OPT_AUTO_ALGORITHM);
      const int before = verdict(c, c.ltl(f), false);
      const int r = Cores_CoreExtractor_extract_core(x, p);
      node_ptr out = Cores_CoreExtractor_get_extracted_formula(x);
      EXPECT_EQ(r, before) << f;
      EXPECT_EQ(verdict(c, out, false), before) << f;
      // Weakened: f -> out is valid; strengthened: out -> f is valid. Pure
      // literals are replaced to keep satisfiability only (they weaken), so
      // a strengthening with them has no entailment to check.
      if (before == CORES_RESULT_SAT && (opts & CORES_OPT_PURE_LITERALS) != 0) {
        Cores_CoreExtractor_destroy(x);
        Prop_destroy(p);
        ++runs;
        continue;
      }
      auto em = (ExprMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_EXPR_MANAGER);
      node_ptr entail = before == CORES_RESULT_UNSAT ? ExprMgr_implies(em, c.ltl(f), out) : ExprMgr_implies(em, out, c.ltl(f));
      EXPECT_EQ(verdict(c, ExprMgr_not(em, entail), false), CORES_RESULT_UNSAT) << f << " options " << opts;
      Cores_CoreExtractor_destroy(x);
      Prop_destroy(p);
      ++runs;
    }
  }
  printf("cores: %d extractions checked\n", runs);
}

// Validity in a model: the pure-literal replacement would turn the false
// G p into the valid G TRUE without a check, and a rolled-back try (G q
// weakened) leaves the validity verdict, not a satisfiability code.
TEST(CoresExtractor, ModelCheckingKeepsTheVerdict)
{
  CoresEnv c("MODULE main\nVAR p : boolean; q : boolean;\nASSIGN init(p) := TRUE; next(p) := !p;\n");
  ASSERT_TRUE(c.m.ok);
  const char* formulas[] = {"q", "G q", "G p & F q", "G p", "F p & G (p -> X !p)", "(G F p) & (q U p)", "X X p | G q"};
  for (const char* f : formulas) {
    for (unsigned opts : {0u, (unsigned)CORES_OPT_PURE_LITERALS}) {
      Prop_ptr p = c.prop(f);
      Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(c.m.env);
      Cores_CoreExtractor_set_pick_policy(x, CORES_PICK_QUEUE);
      Cores_CoreExtractor_set_options(x, opts | CORES_OPT_MODEL_CHECK | CORES_OPT_AUTO_ALGORITHM);
      const int before = verdict(c, c.ltl(f), true);
      EXPECT_EQ(Cores_CoreExtractor_extract_core(x, p), before) << f;
      EXPECT_EQ(verdict(c, Cores_CoreExtractor_get_extracted_formula(x), true), before) << f << " options " << opts;
      Cores_CoreExtractor_destroy(x);
      Prop_destroy(p);
    }
  }
}

// The texts an extraction reports and the candidates it starts from: the
// warning of a satisfiable formula given to weakening; validity
// strengthening tries the whole formula first; nothing below an equivalence
// that is not rewritten is offered. An extractor used again without reset
// starts afresh: the second report lists none of the first property's
// substitutions.
// Collects what the environment's logger writes while it lives (a logger
// on a file of its own stands in for it).
struct LogCapture {
  TarvoEnv_ptr env;
  FILE* file = tmpfile();
  Logger_ptr logger = Logger_create(file);
  void* kept;
  explicit LogCapture(TarvoEnv_ptr e) : env(e)
  {
    kept = TarvoEnv_remove_value(env, ENV_LOGGER);
    TarvoEnv_set_value(env, ENV_LOGGER, logger);
  }
  ~LogCapture()
  {
    TarvoEnv_remove_value(env, ENV_LOGGER);
    TarvoEnv_set_value(env, ENV_LOGGER, kept);
    Logger_destroy(logger);
  }
  std::string text()
  {
    fflush(file);
    rewind(file);
    std::string r;
    for (int ch = fgetc(file); ch != EOF; ch = fgetc(file)) r += (char)ch;
    return r;
  }
};

TEST(CoresExtractor, ReportsAndFirstCandidates)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  OptsHandler_ptr opts = OptsHandler_of(c.m.env);
  auto run = [&](const char* f, unsigned options, int algorithm, int rewrite, int verbose, int* result) {
    Prop_ptr p = c.prop(f);
    Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(c.m.env);
    Cores_CoreExtractor_set_pick_policy(x, CORES_PICK_QUEUE);
    Cores_CoreExtractor_set_options(x, options);
    Cores_CoreExtractor_set_algorithm_type(x, algorithm);
    Cores_CoreExtractor_set_rewrite_policy(x, rewrite);
    c.m.take_err();
    c.m.take_out();
    std::string logged;
    {
      LogCapture cap(c.m.env);
      set_verbose_level(opts, verbose);
      *result = Cores_CoreExtractor_extract_core(x, p);
      set_verbose_level(opts, 0);
      logged = cap.text();
    }
    Cores_CoreExtractor_destroy(x);
    Prop_destroy(p);
    return logged + c.m.take_err() + c.m.take_out();
  };
  int r = 0;
  std::string log = run("F p & G q", 0, CORES_ALGORITHM_WEAKEN, CORES_REWRITE_NONE, 0, &r);
  EXPECT_EQ(r, 1);
  EXPECT_NE(log.find("********   WARNING   ********\nTrying to weaken a sat formula\n"), std::string::npos) << log;
  EXPECT_NE(log.find("******** END WARNING ********\n"), std::string::npos) << log;

  log = run("p | !p", CORES_OPT_MODEL_CHECK, CORES_ALGORITHM_STRENGTHEN, CORES_REWRITE_NONE, 3, &r);
  EXPECT_EQ(r, CORES_RESULT_VALID);
  const std::string cur = "=> Current formula: '", rep = "=> Replacing subformula: '";
  const size_t a = log.find(cur), b = log.find(rep);
  ASSERT_NE(a, std::string::npos) << log;
  ASSERT_NE(b, std::string::npos) << log;
  EXPECT_EQ(log.substr(a + cur.size(), log.find('\'', a + cur.size()) - a - cur.size()),
            log.substr(b + rep.size(), log.find('\'', b + rep.size()) - b - rep.size()))
      << log;

  log = run("G p & (p <-> !p)", 0, CORES_ALGORITHM_WEAKEN, CORES_REWRITE_NONE, 3, &r);
  EXPECT_EQ(r, CORES_RESULT_UNSAT);
  EXPECT_EQ(log.find("Replacing subformula: '(! p)'"), std::string::npos) << log;
  EXPECT_EQ(log.find("Replacing subformula: 'p'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Replacing subformula: '(G p)'"), std::string::npos) << log;

  Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(c.m.env);
  Cores_CoreExtractor_set_pick_policy(x, CORES_PICK_QUEUE);
  Prop_ptr first = c.prop("G p & G !p & G q");
  Prop_ptr second = c.prop("G r & G !r");
  EXPECT_EQ(Cores_CoreExtractor_extract_core(x, first), CORES_RESULT_UNSAT);
  c.m.take_err();
  c.m.take_out();
  {
    LogCapture cap(c.m.env);
    set_verbose_level(opts, 2);
    EXPECT_EQ(Cores_CoreExtractor_extract_core(x, second), CORES_RESULT_UNSAT);
    set_verbose_level(opts, 0);
    log = cap.text();
  }
  const size_t subs = log.find("-- Substitutions made:\n");
  ASSERT_NE(subs, std::string::npos) << log;
  EXPECT_EQ(log.find("     + '", subs), std::string::npos) << log;
  Cores_CoreExtractor_destroy(x);
  Prop_destroy(first);
  Prop_destroy(second);
}

// A candidate whose operands fold after a pure-literal replacement is shown
// as it stands after the folding, then what it became.
TEST(CoresExtractor, SimplificationShowsTheFoldedCandidate)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  Prop_ptr p = c.prop("(F (q | !p) U ((q & p) -> q)) & r");
  Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(c.m.env);
  Cores_CoreExtractor_set_pick_policy(x, CORES_PICK_QUEUE);
  Cores_CoreExtractor_set_options(x, CORES_OPT_PURE_LITERALS | CORES_OPT_SIMPLIFY | CORES_OPT_AUTO_ALGORITHM);
  set_verbose_level(OptsHandler_of(c.m.env), 1);
  c.m.take_err();
  Cores_CoreExtractor_extract_core(x, p);
  set_verbose_level(OptsHandler_of(c.m.env), 0);
  const std::string err = c.m.take_err();
  EXPECT_NE(err.find("=> Simplification done:\n=> '(FALSE -> q)' to '(FALSE -> q)'\n"), std::string::npos) << err;
  Cores_CoreExtractor_destroy(x);
  Prop_destroy(p);
}

// The database walk takes every LTL property the accessor selects, by slot:
// a removed property leaves an empty slot that must not end the walk before
// the last properties; other kinds are passed over, a skipped one counted.
TEST(CoresPackage, WalksEveryLtlPropertyOfTheDatabase)
{
  CoresEnv c(kVars);
  ASSERT_TRUE(c.m.ok);
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(c.m.env, ENV_PROP_DB);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(c.m.env, ENV_SYMB_TABLE);
  auto add = [&](const char* text, PropType type) {
    Prop_ptr p = Prop_create_from_string(c.m.env, text, type);
    EXPECT_NE(p, nullptr) << text;
    node_ptr e = Prop_get_expr(p);
    if (node_get_type(e) == CONTEXT) e = cdr(e);
    Prop_destroy(p);
    return PropDbAccessor_prop_create_and_add(db, st, e, type);
  };
  ExtractCoreLtlSpecOpts o;
  ExtractCoreLtlSpecOpts_init(&o);
  o.pick_policy = CORES_PICK_QUEUE;
  o.algorithm_type = CORES_ALGORITHM_WEAKEN;
  // Nothing to do without LTL properties.
  c.m.take_err();
  EXPECT_EQ(Cores_extract_core_ltlspec(c.m.env, nullptr, &o), 0);
  EXPECT_EQ(c.m.take_err(), "");
  const int first = add("G q", Prop_Ltl);
  add("G p & G !p", Prop_Ltl);  // unsatisfiable: weakened
  add("AG p", Prop_Ctl);
  add("F p", Prop_Ltl);  // satisfiable: skipped
  add("G q & F !q", Prop_Ltl);
  ASSERT_GE(first, 0);
  auto acc = (ProblemDbAccessor_ptr)db;
  ProblemDb_remove_problem(ProblemDbAccessor_get_db(acc), ProblemDbAccessor_get_problem_at_index(acc, first));
  c.m.take_err();
  EXPECT_EQ(Cores_extract_core_ltlspec(c.m.env, nullptr, &o), 0);
  const std::string err = c.m.take_err();
  EXPECT_NE(err.find("Warning: skipped 1/3 formulas \n"), std::string::npos) << err;
}

}  // namespace
