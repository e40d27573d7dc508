// The Boolean-abstraction PSL check: the package log and options, the
// checker's abstraction and implicant conversions, and the satisfiability
// answers of every route (BDD and SAT fair-path methods, with and without
// feedback, and without abstraction) against the LTL tableau check of the
// formula converted to LTL, on generated models and formulas.
#include <gtest/gtest.h>
#include "campaign.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/bapsl/BaPsl_Ba.h"
#include "kavri/core/bapsl/bapsl.h"
#include "kavri/core/bapsl/bapslInt.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "kavri/core/sugar/psl_tables.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"

namespace {

const char* kModel =
    "MODULE main\nVAR a : boolean; b : boolean; x : 0..3; y : 0..3;\n"
    "ASSIGN init(x) := 0; next(x) := case a : (x + 1) mod 4; TRUE : x; esac;\n"
    "  init(b) := FALSE; next(b) := !b | a;\n";

std::string text_of(TarvoEnv_ptr env, node_ptr n)
{
  char* t = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string s = t;
  free(t);
  return s;
}

// The environment's log written into a file that the test reads.
struct LogCapture {
  TarvoEnv_ptr env;
  FILE* file;
  Logger_ptr saved;
  explicit LogCapture(TarvoEnv_ptr e) : env(e), file(tmpfile())
  {
    saved = (Logger_ptr)TarvoEnv_remove_value(env, ENV_LOGGER);
    TarvoEnv_set_value(env, ENV_LOGGER, Logger_create(file));
  }
  ~LogCapture()
  {
    Logger_destroy((Logger_ptr)TarvoEnv_remove_value(env, ENV_LOGGER));
    TarvoEnv_set_value(env, ENV_LOGGER, saved);
  }
  std::string take()
  {
    fflush(file);
    rewind(file);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
    rewind(file);
    if (ftruncate(fileno(file), 0) != 0) s += "<truncate failed>";
    return s;
  }
};

TEST(BaPslPkg, LogAndOptions)
{
  ModelEnv m(kModel);
  PslTables psl_tables(m.env);
  ASSERT_TRUE(m.ok);
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  LogCapture log(m.env);
  BaPsl_Init(m.env);
  EXPECT_TRUE(TarvoEnv_get_flag(m.env, "ba_psl_initialized"));
  EXPECT_EQ(log.take(), "");
  set_verbose_level(opts, 1);
  BaPsl_Reset(m.env);
  EXPECT_EQ(log.take(), "Quitting the BaPsl package... \nInitializing the BaPsl package... \n");
  // At 1 no time stamp and no trace lines; a long message is cut.
  BaPsl_Log(m.env, 1, "%s", std::string(1500, 'z').c_str());
  BaPsl_Log(m.env, 2, "%s", "hidden");
  BaPsl_Log_entryexit(m.env, "f", 0, 1);
  EXPECT_EQ(log.take(), std::string(1001, 'z'));
  set_verbose_level(opts, 3);
  BaPsl_Log_entryexit(m.env, "f", 1, 0);
  const std::string line = log.take();
  // "YYYY-MM-DD HH:MM:SS " then the trace line.
  ASSERT_EQ(line.size(), 20u + std::string("exiting public function f\n").size()) << line;
  EXPECT_EQ(line.substr(20), "exiting public function f\n");
  EXPECT_EQ(line[4], '-');
  set_verbose_level(opts, 0);

  BaPslCheckPslSpecBaOpts o;
  BaPslCheckPslSpecBaOpts_init(&o);
  EXPECT_TRUE(o.universal);
  EXPECT_FALSE(o.no_abstraction || o.use_bdd || o.feedback || o.date07 || o.l_flag || o.autlib || o.monolithic);
  EXPECT_EQ(o.construction_timeout + o.search_timeout, 0u);
}

Prop_ptr psl(ModelEnv& m, const std::string& text)
{
  Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), Prop_Psl);
  EXPECT_NE(p, nullptr) << text << m.take_err();
  return p;
}

// At verbosity 3 the search reports its rounds, implicants and counts, and
// every line carries a time stamp; the verdict counts the implicants.
TEST(BaPslPkg, VerboseSearchLog)
{
  BmcModel b(kModel);
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  LogCapture log(b.m.env);
  for (bool use_bdd : {true, false}) {
    set_verbose_level(OptsHandler_of(b.m.env), 3);
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] {
      Prop_ptr p = psl(b.m, "(eventually! (x = 3)) | ((always (!a)) & b)");
      BaPslCheckPslSpecBaOpts o;
      BaPslCheckPslSpecBaOpts_init(&o);
      o.universal = false;
      o.use_bdd = use_bdd;
      BaPsl_check_pslspec_ba(b.m.env, p, &o);
      Prop_destroy(p);
    })) << b.m.take_err();
    set_verbose_level(OptsHandler_of(b.m.env), 0);
    const std::string text = log.take();
    for (const char* part : {"entering public function BaPsl_Ba_check\n", "The Boolean abstraction is covered by 2 prime implicant(s).",
                             "Entering round 1 with maximum k=11.", "is satisfiable in round 1",
                             "The formula is satisfiable after looking at 1 out of originally 2 prime implicants.",
                             "exiting private function bapsl_ba_finalize\n"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text.substr(0, 3000);
    }
    // The BDD method's translator traces its own name around the printer's.
    const char* translator = use_bdd ? "entering public function bapsl_sugar_psl2smv_not_nol\n"
                                     : "entering public function bapsl_sugar_psl2smv\n";
    EXPECT_NE(text.find(translator), std::string::npos) << translator;
    EXPECT_EQ(text.find("entering public function bapsl_sugar_psl2smv_not_nol\n") != std::string::npos, use_bdd);
    const std::string err = b.m.take_err();
    EXPECT_NE(err.find("corresponding to concrete prime implicant:"), std::string::npos) << err;
  }
}

// The entry point logs the verdict at verbosity 0: under the default
// (universal) quantifier a property that can fail is "satisfiable".
TEST(BaPslPkg, EntryPointLogsTheVerdict)
{
  BmcModel b(kModel);
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  LogCapture log(b.m.env);
  const struct {
    const char* property;
    bool use_bdd;
    bool universal;
    bool no_abstraction;
    const char* verdict;
  } cases[] = {
      {"always (!b)", false, true, false, "The formula is satisfiable.\n\n\n"},
      {"always (x < 4)", true, true, false, "The formula is unsatisfiable.\n\n\n"},
      {"always (x < 4)", true, true, true, "The formula is unsatisfiable.\n\n\n"},
      {"eventually! (x = 3)", false, false, false, "The formula is satisfiable.\n\n\n"},
      {"b & !b", false, false, false, "The formula is unsatisfiable.\n\n\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] {
      Prop_ptr p = psl(b.m, c.property);
      BaPslCheckPslSpecBaOpts o;
      BaPslCheckPslSpecBaOpts_init(&o);
      o.use_bdd = c.use_bdd;
      o.universal = c.universal;
      o.no_abstraction = c.no_abstraction;
      EXPECT_EQ(BaPsl_check_pslspec_ba(b.m.env, p, &o), 0);
      Prop_destroy(p);
    })) << b.m.take_err();
    EXPECT_EQ(log.take(), c.verdict) << c.property;
  }
}

TEST(BaPslBa, AbstractionAndImplicants)
{
  ModelEnv m(kModel);
  PslTables psl_tables(m.env);
  ASSERT_TRUE(m.ok);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = psl(m, "x = 1 & (eventually! (y > 2)) & (1 < 2) & !(x = 1)");
    BaPsl_Ba_ptr ba = BaPsl_Ba_create(m.env);
    BaPsl_Ba_set_psl_prop(ba, p);
    node_ptr universal = ba->formula;
    BaPsl_Ba_set_path_quantifier(ba, 0);
    BaPsl_Ba_set_path_quantifier(ba, 1);
    EXPECT_EQ(ba->formula, universal);  // shared nodes: the same formula back
    BaPsl_Ba_set_path_quantifier(ba, 0);
    BaPsl_Ba_set_path_quantifier(ba, 0);  // no change
    BaPsl_Ba_generate_ba(ba);
    // The left operand first; the constant comparison stays; x = 1 twice
    // gets one atom.
    EXPECT_EQ(text_of(m.env, cdr(BaPsl_Ba_get_ba_formula(ba))),
              "(((__BAPSL_BA__SAT00000 & __BAPSL_BA__THEORY00001) & 1 < 2) & !__BAPSL_BA__SAT00000)");
    EXPECT_EQ(Olist_get_size(BaPsl_Ba_get_ba_sat_atoms(ba)), 1);
    EXPECT_EQ(Olist_get_size(BaPsl_Ba_get_ba_theory_atoms(ba)), 1);
    auto sat = (node_ptr)Oiter_element(Olist_first(BaPsl_Ba_get_ba_sat_atoms(ba)));
    auto theory = (node_ptr)Oiter_element(Olist_first(BaPsl_Ba_get_ba_theory_atoms(ba)));
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    node_ptr one = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(1), nullptr);
    node_ptr zero = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr);
    // sat true, theory false, in list order.
    node_ptr pairs = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, COLON, sat, one),
                                  NodeMgr_cons(nodes, NodeMgr_find_node(nodes, COLON, theory, zero), nullptr));
    EXPECT_EQ(text_of(m.env, cdr(bapsl_ba_convert_pi_listpairs_to_pslnode(ba, pairs, false))),
              "(!eventually! ((y > 2)) & x = 1)");
    EXPECT_EQ(text_of(m.env, cdr(bapsl_ba_convert_pi_listpairs_to_pslnode(ba, pairs, true))),
              "((!__BAPSL_BA__THEORY00001 -> !eventually! ((y > 2))) & (__BAPSL_BA__SAT00000 -> x = 1))");
    EXPECT_EQ(text_of(m.env, cdr(bapsl_ba_convert_pi_listpairs_to_pslnode(ba, nullptr, false))), "TRUE");
    // The abstraction is unsatisfiable: no implicant, no fair-path check.
    EXPECT_EQ(BaPsl_Ba_check(ba, true, false, false, true, false, false), 0);
    BaPsl_Ba_destroy(ba);
    Prop_destroy(p);
  })) << m.take_err();
}

// A comparison whose left operand is a word constant or a negated number
// is a propositional formula over the model: it becomes a SAT atom, and the
// constant test does not stop the run on the constant's node kind.
TEST(BaPslBa, ComparisonsWithWordConstantsAreAbstracted)
{
  ModelEnv m("MODULE main\nVAR w : unsigned word[4]; x : -2..2;\n");
  PslTables psl_tables(m.env);
  ASSERT_TRUE(m.ok);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = psl(m, "(0ud4_3 = w) & (-1 < x) & (0ud4_1 = 0ud4_1)");
    BaPsl_Ba_ptr ba = BaPsl_Ba_create(m.env);
    BaPsl_Ba_set_psl_prop(ba, p);
    BaPsl_Ba_generate_ba(ba);
    EXPECT_EQ(text_of(m.env, cdr(BaPsl_Ba_get_ba_formula(ba))),
              "!((__BAPSL_BA__SAT00000 & __BAPSL_BA__SAT00001) & 0ud4_1 = 0ud4_1)");
    EXPECT_EQ(Olist_get_size(BaPsl_Ba_get_ba_sat_atoms(ba)), 2);
    BaPsl_Ba_destroy(ba);
    Prop_destroy(p);
  })) << m.take_err();
}

// An implicant is read over the variables it depends on: a word variable
// of a layer passed along stops nothing while the implicant does not
// depend on it.
TEST(BaPslBa, ImplicantPairsSkipVariablesOutsideTheSupport)
{
  ModelEnv m("MODULE main\nVAR w : unsigned word[4]; x : boolean;\n");
  PslTables psl_tables(m.env);
  ASSERT_TRUE(m.ok);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = psl(m, "x & (eventually! x)");
    BaPsl_Ba_ptr ba = BaPsl_Ba_create(m.env);
    BaPsl_Ba_set_psl_prop(ba, p);
    BaPsl_Ba_generate_ba(ba);
    auto sat = (node_ptr)Oiter_element(Olist_first(BaPsl_Ba_get_ba_sat_atoms(ba)));
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    BddEnc_ptr enc = (BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER);
    bdd_handle pi = BddEnc_expr_to_bdd(enc, NodeMgr_find_node(nodes, DOT, car(ba->formula), sat), nullptr);
    array_t* layers = array_alloc(const char*, 2);
    array_insert_last(const char*, layers, "model");
    array_insert_last(const char*, layers, kBaPslBaLayer);
    node_ptr pairs = bapsl_ba_convert_pi_bdd_to_listpairs(ba, layers, pi);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(cdr(pairs), nullptr);
    EXPECT_EQ(car(car(pairs)), sat);
    EXPECT_EQ(NODE_TO_INT(car(cdr(car(pairs)))), 1);
    array_free(layers);
    bdd_free(BddEnc_get_dd_manager(enc), pi);
    BaPsl_Ba_destroy(ba);
    Prop_destroy(p);
  })) << m.take_err();
}

TEST(BaPslBa, TimeoutsAndNodeCount)
{
  ModelEnv m(kModel);
  PslTables psl_tables(m.env);
  ASSERT_TRUE(m.ok);
  BaPsl_Ba_ptr ba = BaPsl_Ba_create(m.env);
  BaPsl_Ba_set_timeouts(ba, 1, 100);
  EXPECT_EQ(ba->construction_timeout, 2u);
  EXPECT_EQ(ba->search_timeout, 101u);
  BaPsl_Ba_set_search_timeout(ba, 0);
  EXPECT_EQ(ba->search_timeout, 0u);
  // A zero limit leaves the CPU-time limit alone; 10 s installs now + 11
  // on the soft limit; resetting gives back the hard limit.
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_CPU, &before), 0);
  BaPsl_Ba_activate_search_timeout(ba);
  struct rlimit after;
  ASSERT_EQ(getrlimit(RLIMIT_CPU, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  if (before.rlim_max == RLIM_INFINITY) {
    BaPsl_Ba_set_construction_timeout(ba, 10);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const rlim_t now = (rlim_t)usage.ru_utime.tv_sec;
    BaPsl_Ba_activate_construction_timeout(ba);
    ASSERT_EQ(getrlimit(RLIMIT_CPU, &after), 0);
    BaPsl_Ba_reset_timeout(ba);
    EXPECT_GE(after.rlim_cur, now + 11);
    EXPECT_LE(after.rlim_cur, now + 12);
    EXPECT_EQ(ba->timer_start, (double)(after.rlim_cur - 11));
    ASSERT_EQ(getrlimit(RLIMIT_CPU, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
  }
  BaPsl_Ba_destroy(ba);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr x = NodeMgr_find_node(nodes, ATOM, (node_ptr)"x", nullptr);
  node_ptr sum = NodeMgr_find_node(nodes, PLUS, x, x);
  node_ptr f = NodeMgr_find_node(nodes, AND, sum, sum);
  EXPECT_EQ(bapsl_node_count(m.env, f, 0), 3);
  EXPECT_EQ(bapsl_node_count(m.env, f, 1), 5);  // the second sum counts 1
  EXPECT_EQ(bapsl_node_count(m.env, f, 2), 7);  // each shared node in full
}

struct Gen {
  std::mt19937 rng;
  explicit Gen(unsigned seed) : rng(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  std::string atom()
  {
    switch (pick(5)) {
      case 0: return "a";
      case 1: return "b";
      case 2: return "x = " + std::to_string(pick(4));
      case 3: return "y < " + std::to_string(1 + pick(3));
      default: return "!a";
    }
  }
  std::string formula(int depth)
  {
    if (depth == 0 || pick(4) == 0) return atom();
    const std::string f = formula(depth - 1);
    switch (pick(10)) {
      case 0: return "always (" + f + ")";
      case 1: return "eventually! (" + f + ")";
      case 2: return "next (" + f + ")";
      case 3: return "!(" + f + ")";
      case 4: return "(" + f + ") until! (" + formula(depth - 1) + ")";
      case 5: return "(" + f + ") until (" + formula(depth - 1) + ")";
      case 6: return "(" + f + ") -> (" + formula(depth - 1) + ")";
      case 7: return "(" + f + ") | (" + formula(depth - 1) + ")";
      default: return "(" + f + ") & (" + formula(depth - 1) + ")";
    }
  }
  // A formula with SERE parts (PSL) and the same formula with each SERE
  // part written in LTL, built from the same choices.
  std::pair<std::string, std::string> sere_formula(int depth)
  {
    if (depth == 0 || pick(4) == 0) {
      const std::string p = atom(), q = atom(), r = atom();
      switch (pick(7)) {
        case 5: return {"{" + p + "} |=> {" + q + "}", "(" + p + ") -> next (" + q + ")"};
        case 0: {
          auto [f, g] = depth > 0 ? sere_formula(depth - 1) : std::pair<std::string, std::string>{r, r};
          return {"{" + p + " ; " + q + "}(" + f + ")", "(" + p + ") -> next ((" + q + ") -> (" + g + "))"};
        }
        case 1: return {"never {" + p + " ; " + q + "}", "always (!((" + p + ") & next (" + q + ")))"};
        case 2: return {"eventually! {" + p + " ; " + q + "}", "eventually! ((" + p + ") & next (" + q + "))"};
        case 3: return {"{" + p + "} |-> {" + q + " ; " + r + "}!", "(" + p + ") -> ((" + q + ") & next (" + r + "))"};
        case 4: {
          auto [f, g] = depth > 0 ? sere_formula(depth - 1) : std::pair<std::string, std::string>{r, r};
          return {"{" + p + "[*2]}(" + f + ")", "(" + p + ") -> next ((" + p + ") -> (" + g + "))"};
        }
        default: return {p, p};
      }
    }
    auto [f, g] = sere_formula(depth - 1);
    switch (pick(7)) {
      case 0: return {"always (" + f + ")", "always (" + g + ")"};
      case 1: return {"eventually! (" + f + ")", "eventually! (" + g + ")"};
      case 2: return {"next (" + f + ")", "next (" + g + ")"};
      case 3: return {"!(" + f + ")", "!(" + g + ")"};
      case 4: {
        auto [h, k] = sere_formula(depth - 1);
        return {"(" + f + ") until! (" + h + ")", "(" + g + ") until! (" + k + ")"};
      }
      case 5: {
        auto [h, k] = sere_formula(depth - 1);
        return {"(" + f + ") | (" + h + ")", "(" + g + ") | (" + k + ")"};
      }
      default: {
        auto [h, k] = sere_formula(depth - 1);
        return {"(" + f + ") & (" + h + ")", "(" + g + ") & (" + k + ")"};
      }
    }
  }
  std::string model()
  {
    std::string m = "MODULE main\nVAR a : boolean; b : boolean; x : 0..3; y : 0..3;\nASSIGN\n";
    const char* xs[] = {"case a : (x + 1) mod 4; TRUE : x; esac", "(x + 1) mod 4", "case b : 0; TRUE : x; esac"};
    const char* bs[] = {"!b | a", "a", "!b"};
    m += "  init(x) := 0; next(x) := " + std::string(xs[pick(3)]) + ";\n";
    m += "  init(b) := FALSE; next(b) := " + std::string(bs[pick(3)]) + ";\n";
    if (pick(2) == 0) m += "  next(y) := case x = 3 : 0; TRUE : (y + 1) mod 4; esac;\n";
    if (pick(3) == 0) m += "JUSTICE a\n";
    if (pick(3) == 0) m += "INVAR !(a & b)\n";
    return m;
  }
};

// Whether some fair path of the model satisfies f: by the LTL check of
// NOT f (false exactly when such a path exists).
int oracle(ModelEnv& m, const std::string& f)
{
  int result = -1;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = psl(m, "!(" + f + ")");
    Ltl_CheckLtlSpec(m.env, p);
    result = Prop_get_status(p) == Prop_False ? 1 : Prop_get_status(p) == Prop_True ? 0 : -1;
    Prop_destroy(p);
  })) << f << m.take_err();
  return result;
}

struct Route {
  const char* name;
  bool abstraction;
  bool use_bdd;
  bool feedback;
  // The tableau: DATE'07 or FMCAD separation, separated or monolithic
  // automata, the LTL part as tableau modules, library automata.
  bool date07 = false;
  bool separated = true;
  bool l_flag = false;
  bool autlib = false;
};

// Destroys a checker and its property when the block that made them ends,
// also by an error report.
struct DropChecker {
  BaPsl_Ba_ptr ba;
  Prop_ptr p;
  ~DropChecker()
  {
    BaPsl_Ba_destroy(ba);
    Prop_destroy(p);
  }
};

int run_route(ModelEnv& m, const std::string& f, int quantifier, const Route& r)
{
  int result = -1;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = psl(m, f);
    BaPsl_Ba_ptr ba = BaPsl_Ba_create(m.env);
    // Also when an error ends the check, so that the next one starts clean.
    DropChecker drop{ba, p};
    BaPsl_Ba_set_psl_prop(ba, p);
    BaPsl_Ba_set_path_quantifier(ba, quantifier);
    if (r.abstraction) {
      BaPsl_Ba_generate_ba(ba);
      result = BaPsl_Ba_check(ba, r.use_bdd, r.feedback, r.date07, r.separated, r.l_flag, r.autlib);
    } else {
      result = BaPsl_Ba_check_noba(ba, r.use_bdd, r.date07, r.separated, r.l_flag, r.autlib);
    }
  })) << r.name << " " << f << m.take_err();
  m.take_out();
  m.take_err();
  return result;
}

// Whether the SAT method, searching the tableau of the whole formula up to
// bound k, finds a fair path (it may also end undecided).
bool bounded_search_finds_path(ModelEnv& m, const std::string& f, int quantifier, const Route& r, int k)
{
  bool found = false;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = psl(m, f);
    BaPsl_Ba_ptr ba = BaPsl_Ba_create(m.env);
    BaPsl_Ba_set_psl_prop(ba, p);
    BaPsl_Ba_set_path_quantifier(ba, quantifier);
    bdd_handle s = nullptr;
    const int res = bapsl_ba_compute_fair_states_pi_sat(ba, ba->formula, &s, false, nullptr, false, r.date07,
                                                        r.separated, r.l_flag, r.autlib, k);
    EXPECT_NE(res, 2) << f;
    if (s != nullptr) {
      found = !bdd_is_false(ba->dd_manager, s);
      bdd_free(ba->dd_manager, s);
    }
    BaPsl_Ba_destroy(ba);
    Prop_destroy(p);
  })) << f << m.take_err();
  m.take_out();
  m.take_err();
  return found;
}

// Every route answers as the LTL check does, in both path quantifiers (the
// universal one asks whether the property can fail), and checks in a row
// share one environment: the SAT method runs after LTL checks whose tableau
// modules took "ltl_spec_" numbers, and must not redefine one of them.
TEST(BaPslBa, SatisfiabilityAgreesWithTheLtlCheck)
{
  Gen g(1357);
  // Both methods with every tableau printer: FMCAD separation with one
  // LTLSPEC or with tableau modules, monolithic, library automata, and
  // the DATE'07 separation with either kind of automata.
  const Route routes[] = {
      {"bdd", true, true, false},
      {"bdd feedback", true, true, true},
      {"sat", true, false, false},
      {"sat feedback", true, false, true},
      {"bdd noba", false, true, false},
      {"sat noba", false, false, false},
      {"bdd l", true, true, false, false, true, true, false},
      {"bdd monolithic", true, true, false, false, false, false, false},
      {"bdd autlib", true, true, false, false, true, false, true},
      {"bdd date07", true, true, false, true, true, false, false},
      {"bdd date07 autlib", true, true, false, true, true, false, true},
      {"sat l", true, false, false, false, true, true, false},
      {"sat monolithic", true, false, false, false, false, false, false},
      {"sat autlib", true, false, false, false, true, false, true},
      {"sat date07", true, false, false, true, true, false, false},
      {"sat date07 autlib feedback", true, false, true, true, true, false, true},
      {"bdd noba date07", false, true, false, true, true, false, false},
      {"sat noba monolithic", false, false, false, false, false, false, false},
  };
  // The equality propagation, run on the PSL formula, asks whether a
  // conjunct implies another and so takes the dual of a PSL always or next.
  // The first also needs the tableau body in negation normal form before
  // printing: printed as it stands, the construction stops with
  // "PslNNF: operator type not supported".
  const char* const kFixed[] = {
      "((always (x = 2)) -> (y < 1)) & (((a) & (x = 1)) & ((y < 2) & (b)))",
      "((x = 3) & (next (b))) & ((next (!a)) -> ((x = 1) & (b)))",
  };
  int checks = 0, satisfiable = 0, disagreements = 0, bounded = 0;
  const int rounds = zelk_test::campaign_rounds(1, 8);
  // Formulas per model: the default tier's sample asks fewer of its model.
  const int formulas = zelk_test::campaign_full() ? 6 : 3;
  for (int round = 0; round < rounds; ++round) {
    const std::string text = g.model();
    BmcModel b(text.c_str());
    PslTables psl_tables(b.m.env);
    ASSERT_TRUE(b.m.ok) << text;
    unset_counter_examples(OptsHandler_of(b.m.env));
    // Fixed formulas go with the first model, ahead of its drawn ones.
    std::vector<std::string> fs;
    if (round == 0)
      for (const char* f : kFixed) fs.push_back(f);
    for (int k = 0; k < formulas; ++k) fs.push_back(g.formula(3));
    for (const std::string& f : fs) {
      const int exists = oracle(b.m, f);
      const int fails = oracle(b.m, "!(" + f + ")");
      ASSERT_GE(exists, 0) << f;
      ASSERT_GE(fails, 0) << f;
      for (const Route& r : routes) {
        for (int quantifier : {0, 1}) {
          const int expected = quantifier == 0 ? exists : fails;
          // Where no fair path exists, the SAT tableau of the whole formula
          // also finds none up to a small bound.
          if (!r.use_bdd && expected == 0 && r.abstraction) {
            ++bounded;
            if (bounded_search_finds_path(b.m, f, quantifier, r, 6)) {
              ++disagreements;
              ADD_FAILURE() << r.name << " bounded, quantifier " << quantifier << " " << f << " finds a path\n" << text;
            }
          }
          const int got = run_route(b.m, f, quantifier, r);
          ++checks;
          satisfiable += expected;
          if (got != expected) {
            ++disagreements;
            ADD_FAILURE() << r.name << " quantifier " << quantifier << " " << f << " expected " << expected
                          << " got " << got << "\n" << text;
          }
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(satisfiable, checks / 10);
  EXPECT_LT(satisfiable, checks - checks / 10);
  EXPECT_GT(bounded, 0);
  printf("checks %d, satisfiable %d, bounded searches %d, disagreements %d\n", checks, satisfiable, bounded,
         disagreements);
}

// SERE properties, which only the separated normal-form tableaux take,
// next to an LTL formula of the same words that the LTL check decides.
TEST(BaPslBa, SerePropertiesAgreeWithTheirLtlForms)
{
  const struct {
    const char* sere;
    const char* ltl;
  } cases[] = {
      {"{a ; b}(x = 1)", "a -> next (b -> x = 1)"},
      {"{a} |-> {b ; !b}!", "a -> (b & next (!b))"},
      {"{a} |-> {b ; !b}", "a -> (b & next (!b))"},
      {"{a[*2]}(x = 1)", "a -> next (a -> x = 1)"},
      // Printed as it stands, |=> ends the process in the LTL conversion.
      {"{a} |=> {b ; x = 1}", "a -> next (b & next (x = 1))"},
      {"always ({a ; b} |=> {!b}!)", "always (a -> next (b -> next (!b)))"},
      // The before family, against the core's own translation into LTL.
      {"(a before b) & (eventually! (x = 1 before! b))", "(a before b) & (eventually! (x = 1 before! b))"},
      {"!((a before_ b) | (x = 2 before!_ a))", "!((a before_ b) | (x = 2 before!_ a))"},
      {"(next_event (b) (x = 1)) & (next_event! (a) [2] (!b))", "(next_event (b) (x = 1)) & (next_event! (a) [2] (!b))"},
      {"!(a until_ b) & (b until!_ a)", "!(a until (a & b)) & (b until! (b & a))"},
      {"{b ; a[*] ; !a}(x = 2)", "b -> next (((!a -> x = 2) & a) until ((!a -> x = 2) & !a))"},
      {"never {a ; a}", "always (!(a & next a))"},
      {"(eventually! {b ; b}) & !a", "(eventually! (b & next b)) & !a"},
      {"always ({a}(next (x = 0))) & (eventually! (x = 2))", "always (a -> next (x = 0)) & (eventually! (x = 2))"},
  };
  const Route routes[] = {
      {"bdd", true, true, false},
      {"bdd feedback", true, true, true},
      {"sat", true, false, false},
      {"sat feedback", true, false, true},
      {"bdd monolithic", true, true, false, false, false, false, false},
      {"bdd autlib", true, true, false, false, true, false, true},
      {"bdd date07", true, true, false, true, true, false, false},
      {"sat date07 autlib", true, false, false, true, true, false, true},
      {"bdd noba", false, true, false},
      {"sat noba", false, false, false},
  };
  const char* models[] = {kModel,
                          "MODULE main\nVAR a : boolean; b : boolean; x : 0..3;\n"
                          "ASSIGN init(x) := 0; next(x) := case b : (x + 1) mod 4; TRUE : 0; esac;\nJUSTICE b\n"};
  int checks = 0, satisfiable = 0;
  for (const char* model : models) {
    BmcModel b(model);
    PslTables psl_tables(b.m.env);
    ASSERT_TRUE(b.m.ok);
    unset_counter_examples(OptsHandler_of(b.m.env));
    for (const auto& c : cases) {
      const int exists = oracle(b.m, c.ltl);
      const int fails = oracle(b.m, "!(" + std::string(c.ltl) + ")");
      ASSERT_GE(exists, 0) << c.ltl;
      ASSERT_GE(fails, 0) << c.ltl;
      for (const Route& r : routes) {
        for (int quantifier : {0, 1}) {
          const int expected = quantifier == 0 ? exists : fails;
          ++checks;
          satisfiable += expected;
          EXPECT_EQ(run_route(b.m, c.sere, quantifier, r), expected) << r.name << " quantifier " << quantifier << " "
                                                                      << c.sere << "\n" << model;
        }
      }
    }
  }
  EXPECT_GT(satisfiable, 0);
  EXPECT_LT(satisfiable, checks);
}

// Generated formulas with SERE parts: both methods with the main tableau
// printers answer as the LTL check of the formula with LTL in place of the
// SEREs.
TEST(BaPslBa, RandomSerePropertiesAgreeWithTheirLtlForms)
{
  Gen g(2468);
  const Route routes[] = {
      {"bdd", true, true, false},
      {"sat feedback", true, false, true},
      {"bdd monolithic", true, true, false, false, false, false, false},
      {"bdd date07", true, true, false, true, true, false, false},
      {"sat date07 autlib", true, false, false, true, true, false, true},
      {"bdd noba l", false, true, false, false, true, true, false},
  };
  int checks = 0, satisfiable = 0;
  const int rounds = zelk_test::campaign_rounds(1, 3);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = g.model();
    BmcModel b(text.c_str());
    PslTables psl_tables(b.m.env);
    ASSERT_TRUE(b.m.ok) << text;
    unset_counter_examples(OptsHandler_of(b.m.env));
    for (int k = 0; k < 6; ++k) {
      const auto [psl_text, ltl_text] = g.sere_formula(1 + k % 2);
      const int exists = oracle(b.m, ltl_text);
      const int fails = oracle(b.m, "!(" + ltl_text + ")");
      ASSERT_GE(exists, 0) << ltl_text;
      ASSERT_GE(fails, 0) << ltl_text;
      for (const Route& r : routes) {
        for (int quantifier : {0, 1}) {
          const int expected = quantifier == 0 ? exists : fails;
          ++checks;
          satisfiable += expected;
          EXPECT_EQ(run_route(b.m, psl_text, quantifier, r), expected)
              << r.name << " quantifier " << quantifier << " " << psl_text << "\n" << ltl_text << "\n" << text;
        }
      }
    }
  }
  EXPECT_GT(satisfiable, checks / 10);
  EXPECT_LT(satisfiable, checks - checks / 10);
  printf("SERE checks %d, satisfiable %d\n", checks, satisfiable);
}

// A property written in the context of an instance reads its names there,
// in the abstraction as in every tableau.
TEST(BaPslBa, PropertyInTheContextOfAnInstance)
{
  const char* model =
      "MODULE sub\nVAR a : boolean; x : 0..3;\n"
      "ASSIGN init(x) := 0; next(x) := case a : (x + 1) mod 4; TRUE : x; esac;\n"
      "MODULE main\nVAR m : sub; a : boolean;\nASSIGN init(a) := FALSE; next(a) := FALSE;\n";
  const struct {
    const char* formula;
    int expected;
  } cases[] = {
      {"(always (a)) & (eventually! (x = 2)) IN m", 1},
      {"(always (!a)) & (eventually! {x = 1}) IN m", 0},
      {"(a) & (next (a)) & ({a ; a}(x = 2)) IN m", 0},
  };
  const Route routes[] = {
      {"bdd", true, true, false},
      {"sat", true, false, false},
      {"bdd date07", true, true, false, true, true, false, false},
      {"bdd l", true, true, false, false, true, true, false},
      {"sat autlib", true, false, false, false, true, false, true},
      {"bdd monolithic", true, true, false, false, false, false, false},
      {"sat monolithic", true, false, false, false, false, false, false},
  };
  BmcModel b(model);
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  for (const auto& c : cases) {
    for (const Route& r : routes) {
      EXPECT_EQ(run_route(b.m, c.formula, 0, r), c.expected) << r.name << " " << c.formula;
    }
  }
}

// The DATE'07 tableau of G (y >= 2) & F (y >= 1) is the INVAR y >= 2,
// which leaves states without successor where y wraps around: the only
// finite paths of the product are no fair paths.
TEST(BaPslBa, SatMethodTakesOnlyInfinitePaths)
{
  BmcModel b("MODULE main\nVAR x : 0..3; y : 0..3;\n"
             "ASSIGN init(x) := 0; next(x) := (x + 1) mod 4;\n"
             "  next(y) := case x = 3 : 0; TRUE : (y + 1) mod 4; esac;\n");
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  const std::string f = "!((eventually! (y < 2)) | (always (y < 1)))";
  ASSERT_EQ(oracle(b.m, f), 0);
  const Route routes[] = {
      {"sat date07", true, false, false, true, true, false, false},
      {"sat date07 feedback", true, false, true, true, true, false, false},
      {"sat noba date07", false, false, false, true, true, false, false},
      {"sat noba date07 autlib", false, false, false, true, true, false, true},
  };
  for (const Route& r : routes) {
    EXPECT_FALSE(bounded_search_finds_path(b.m, f, 0, r, 8)) << r.name;
    EXPECT_EQ(run_route(b.m, f, 0, r), 0) << r.name;
  }
}

// The tableau modules of the SAT method ("ltl_spec_" and a number) known
// to the flattener.
std::vector<unsigned> tableau_modules(TarvoEnv_ptr env)
{
  std::vector<unsigned> v;
  for (unsigned n = 0; n < 3000; ++n)
    if (lookup_module_hash(env, sym_intern(env, ("ltl_spec_" + std::to_string(n)).c_str())) != nullptr) v.push_back(n);
  return v;
}

// Two SAT-method searches in a row take consecutive module numbers (after
// those the core's LTL checks took), and leave no layer, no temporary file
// and the model's parse tree as it was.
TEST(BaPslBa, SatMethodLeavesNothingBehind)
{
  char dir[] = "/tmp/bapslXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const char* old = getenv("TEMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TEMPDIR", dir, 1);
  {
    BmcModel b(kModel);
    PslTables psl_tables(b.m.env);
    ASSERT_TRUE(b.m.ok);
    unset_counter_examples(OptsHandler_of(b.m.env));
    ASSERT_EQ(oracle(b.m, "eventually! (x = 3)"), 1);  // takes a module number of its own
    const node_ptr tree = parsed_tree;
    const std::vector<unsigned> before = tableau_modules(b.m.env);
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] {
      Prop_ptr p = psl(b.m, "eventually! (x = 3)");
      BaPsl_Ba_ptr ba = BaPsl_Ba_create(b.m.env);
      BaPsl_Ba_set_psl_prop(ba, p);
      BaPsl_Ba_set_path_quantifier(ba, 0);
      for (int i = 0; i < 2; ++i) {
        bdd_handle s = nullptr;
        EXPECT_EQ(bapsl_ba_compute_fair_states_pi_sat(ba, ba->formula, &s, false, nullptr, false, false, true, false,
                                                      false, 20),
                  0) << b.m.take_out();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(bdd_is_true(ba->dd_manager, s));
        bdd_free(ba->dd_manager, s);
        for (const char* layer : {"__BAPSL_BA_TABLEAU_LAYER", "__BAPSL_BA_TABLEAU_DET_LAYER"})
          EXPECT_EQ(SymbTable_get_layer(ba->symb_table, layer), nullptr) << layer;
      }
      BaPsl_Ba_destroy(ba);
      Prop_destroy(p);
    })) << b.m.take_err();
    EXPECT_EQ(parsed_tree, tree);
    std::vector<unsigned> added;
    for (unsigned n : tableau_modules(b.m.env))
      if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1], added[0] + 1);
    // The core's next LTL check skips the numbers taken.
    EXPECT_EQ(oracle(b.m, "always (x < 4)"), 1);
  }
  int files = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d)) files += e->d_name[0] != '.';
    closedir(d);
  }
  EXPECT_EQ(files, 0);
  rmdir(dir);
  if (old != nullptr) setenv("TEMPDIR", saved.c_str(), 1);
  else unsetenv("TEMPDIR");
}

// Under assumptions on the atoms, a refutation resting on two of the five
// assumptions excludes exactly the assignments that make both true. The
// DATE'07 tableau puts the propositional formula into its INIT, so the
// completeness check proves the refutation at once.
TEST(BaPslBa, ConflictOfTheBoundedSearch)
{
  BmcModel b(kModel);
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  LogCapture log(b.m.env);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] {
    Prop_ptr p = psl(b.m, "(y = 1) & (y = 2) & a & (x = 0) & (y < 3)");
    BaPsl_Ba_ptr ba = BaPsl_Ba_create(b.m.env);
    BaPsl_Ba_set_psl_prop(ba, p);
    BaPsl_Ba_set_path_quantifier(ba, 0);
    BaPsl_Ba_generate_ba(ba);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(b.m.env, ENV_NODE_MGR);
    node_ptr one = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(1), nullptr);
    node_ptr pairs = nullptr;
    std::vector<bdd_handle> atoms;
    for (Olist_ptr l : {BaPsl_Ba_get_ba_sat_atoms(ba)}) {
      for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto atom = (node_ptr)Oiter_element(it);
        pairs = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, COLON, atom, one), pairs);
        atoms.push_back(BddEnc_expr_to_bdd(ba->bdd_enc, NodeMgr_find_node(nodes, DOT, nullptr, atom), nullptr));
      }
    }
    ASSERT_EQ(atoms.size(), 5u);  // y = 1, y = 2, a, x = 0, y < 3
    node_ptr f = bapsl_ba_convert_pi_listpairs_to_pslnode(ba, pairs, true);
    set_verbose_level(OptsHandler_of(b.m.env), 1);
    bdd_handle s = nullptr;
    EXPECT_EQ(bapsl_ba_compute_fair_states_pi_sat(ba, f, &s, true, pairs, true, true, true, false, false, 20), 0);
    set_verbose_level(OptsHandler_of(b.m.env), 0);
    ASSERT_NE(s, nullptr);
    const std::string text = log.take();
    EXPECT_NE(text.find("\nThe conflict contains 2 out of 5 atoms.\n\n"), std::string::npos) << text;
    DDMgr_ptr dd = ba->dd_manager;
    bdd_handle both = bdd_and(dd, atoms[0], atoms[1]);
    bdd_handle x = bdd_and(dd, s, both);
    EXPECT_TRUE(bdd_is_false(dd, x));
    bdd_free(dd, x);
    bdd_handle rest = bdd_not(dd, both);
    x = bdd_and(dd, rest, s);
    EXPECT_TRUE(x == rest);  // S is exactly NOT (x = 1 atom AND x = 2 atom)
    bdd_free(dd, x);
    bdd_free(dd, rest);
    bdd_free(dd, both);
    for (bdd_handle a : atoms) bdd_free(dd, a);
    bdd_free(dd, s);
    BaPsl_Ba_destroy(ba);
    Prop_destroy(p);
  })) << b.m.take_err();
}

// Without the machines of bounded model checking the SAT method cannot
// search. Inside the rounds the check ends with an error instead of
// retrying the implicant in every round; on the essentials (here the one
// atom of "eventually! (x = 3)") the failed search is an impossible case.
TEST(BaPslBa, FailedBoundedSearchEndsTheCheck)
{
  ModelEnv m(kModel);
  PslTables psl_tables(m.env);
  ASSERT_TRUE(m.ok);
  auto check = [&](const char* formula) {
    Prop_ptr p = psl(m, formula);
    BaPsl_Ba_ptr ba = BaPsl_Ba_create(m.env);
    DropChecker drop{ba, p};  // the check's error unwinds this block
    BaPsl_Ba_set_psl_prop(ba, p);
    BaPsl_Ba_set_path_quantifier(ba, 0);
    BaPsl_Ba_generate_ba(ba);
    BaPsl_Ba_check(ba, false, false, false, true, false, false);
  };
  bool finished = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    check("(eventually! (x = 3)) | (always (b))");
    finished = true;
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(finished);
  EXPECT_NE(m.take_err().find("The bounded search for a fair path failed"), std::string::npos);
  EXPECT_EXIT(check("eventually! (x = 3)"), ::testing::ExitedWithCode(4), "BaPsl_Ba_check: reached invalid code");
}

// The rounds of the search and their log: constant abstractions end before
// any fair-path check; with the SAT method an implicant undecided at k = 11
// is tried again in round 2 at k = 23, and the last implicant is tried
// without bound; with BDDs the first round decides.
TEST(BaPslBa, SearchRoundsAndTheirLog)
{
  BmcModel b("MODULE main\nVAR y : 0..15; b : boolean;\nASSIGN init(y) := 0; next(y) := (y + 1) mod 16;\n"
             "  init(b) := FALSE; next(b) := b;\n");
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  LogCapture log(b.m.env);
  auto run = [&](const char* formula, bool use_bdd, int verbosity) {
    int result = -1;
    set_verbose_level(OptsHandler_of(b.m.env), verbosity);
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] {
      Prop_ptr p = psl(b.m, formula);
      BaPsl_Ba_ptr ba = BaPsl_Ba_create(b.m.env);
      DropChecker drop{ba, p};
      BaPsl_Ba_set_psl_prop(ba, p);
      BaPsl_Ba_set_path_quantifier(ba, 0);
      BaPsl_Ba_generate_ba(ba);
      result = BaPsl_Ba_check(ba, use_bdd, false, false, true, false, false);
    })) << formula << b.m.take_err();
    set_verbose_level(OptsHandler_of(b.m.env), 0);
    b.m.take_err();
    return result;
  };
  const struct {
    const char* formula;
    bool use_bdd;
    int result;
    std::vector<const char*> logged, absent;
  } cases[] = {
      {"b | !b", false, 1,
       {"The formula is equivalent to TRUE.\n\n\n", "The search covered 0.000000 % of all minterm(s).",
        "The formula is satisfiable after looking at 0 prime implicants.\n\n\n"},
       {"Entering round"}},
      {"b & !b", false, 0,
       {"The formula is equivalent to FALSE.\n\n\n", "The search covered 0.000000 % of all minterm(s).",
        "The formula is unsatisfiable after looking at 0 prime implicants.\n\n\n"},
       {"Entering round", "nan"}},
      {"(eventually! (y = 14)) | (eventually! (y = 13))", false, 1,
       {"Entering round 1 with maximum k=11.", "is undecided in round 1 with maximum k=11.",
        "Exiting round 1 after looking at 2 prime implicants.", "Entering round 2 with maximum k=23.",
        "The prime implicant 1 is satisfiable in round 2 with maximum k=23."},
       {"Only one prime implicant left"}},
      {"eventually! (y = 14)", false, 1,
       {"Only one prime implicant left. Setting maximum k=2147483647.",
        "The prime implicant 1 is satisfiable in round 1 with maximum k=2147483647."},
       {"Entering round 2"}},
      {"(eventually! (y = 14)) | (eventually! (y = 13))", true, 1,
       {"The prime implicant 1 is satisfiable in round 1"}, {"undecided", "Entering round 2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.formula, c.use_bdd, 2), c.result) << c.formula;
    const std::string text = log.take();
    for (const char* part : c.logged) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    for (const char* part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

// Formulas with the next family over ranges, next_event with counts and
// ranges, the before family and abort: every route answers as the BDD
// check without abstraction, and, without abort, as the LTL check of the
// core's own translation of the formula. (The monolithic tableau of such
// formulas grows too large for a test.)
struct ExtendedGen : Gen {
  using Gen::Gen;
  std::string formula(int depth)
  {
    if (depth == 0 || pick(4) == 0) return atom();
    const std::string f = formula(depth - 1);
    const std::string lo = std::to_string(pick(2)), lo1 = std::to_string(1 + pick(2));
    switch (pick(12)) {
      case 0: return "next_a [" + lo + ":" + std::to_string(1 + pick(2)) + "] (" + f + ")";
      case 1: return "next_e! [" + lo + ":2] (" + f + ")";
      case 2: return "next_event_a (" + atom() + ") [" + lo1 + ":2] (" + f + ")";
      case 3: return "next_event_e! (" + atom() + ") [1:" + lo1 + "] (" + f + ")";
      case 4: return "next_event (" + atom() + ") [" + lo1 + "] (" + f + ")";
      case 5: return "(" + f + ") before! (" + formula(depth - 1) + ")";
      case 6: case 7: return "(" + f + ") abort (" + atom() + ")";
      case 8: return "!(" + f + ")";
      case 9: return "always (" + f + ")";
      case 10: return "eventually! (" + f + ")";
      default: return "(" + f + ") until (" + formula(depth - 1) + ")";
    }
  }
};

TEST(BaPslBa, WrittenOutOperatorsAgreeAcrossRoutes)
{
  ExtendedGen g(97531);
  const Route reference{"bdd noba", false, true, false};
  const Route routes[] = {
      {"bdd", true, true, false},
      {"bdd feedback", true, true, true},
      {"sat", true, false, false},
      {"bdd autlib", true, true, false, false, true, false, true},
      {"bdd date07", true, true, false, true, true, false, false},
      {"sat date07 autlib feedback", true, false, true, true, true, false, true},
  };
  int checks = 0, satisfiable = 0, with_abort = 0;
  const int rounds = zelk_test::campaign_rounds(1, 10);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = g.model();
    BmcModel b(text.c_str());
    PslTables psl_tables(b.m.env);
    ASSERT_TRUE(b.m.ok) << text;
    unset_counter_examples(OptsHandler_of(b.m.env));
    for (int k = 0; k < 8; ++k) {
      const std::string f = g.formula(2 + k % 2);
      const bool aborts = f.find("abort") != std::string::npos;
      with_abort += aborts;
      for (int quantifier : {0, 1}) {
        const int expected = run_route(b.m, f, quantifier, reference);
        ASSERT_GE(expected, 0) << f;
        if (!aborts) {
          EXPECT_EQ(expected, oracle(b.m, quantifier == 0 ? f : "!(" + f + ")")) << f << "\n" << text;
        }
        for (const Route& r : routes) {
          ++checks;
          satisfiable += expected;
          EXPECT_EQ(run_route(b.m, f, quantifier, r), expected)
              << r.name << " quantifier " << quantifier << " " << f << "\n" << text;
        }
      }
    }
  }
  if (zelk_test::campaign_full()) {  // the whole campaign writes out aborts and meets both answers often
    EXPECT_GT(with_abort, 10);
    EXPECT_GT(satisfiable, checks / 10);
    EXPECT_LT(satisfiable, checks - checks / 10);
  }
  printf("checks %d, satisfiable %d, formulas with abort %d\n", checks, satisfiable, with_abort);
}

// Unsatisfiable formulas that the SAT routes decide (the completeness check
// terminates at small bounds), next to satisfiable ones in the same runs.
TEST(BaPslBa, SatRoutesProveUnsatisfiableFormulas)
{
  const struct {
    const char* formula;
    int quantifier;
    int expected;
  } cases[] = {
      {"(next (b)) & (always (!b))", 0, 0},
      {"always (x < 2) & (eventually! (x = 3))", 0, 0},
      {"b", 0, 0},              // b starts FALSE
      {"!b", 1, 0},  // the property cannot fail
      {"(!b) & (next (next (x = 1)))", 0, 1},
      {"always (!a)", 0, 1},
  };
  const Route routes[] = {{"sat", true, false, false}, {"sat feedback", true, false, true}, {"sat noba", false, false, false}};
  BmcModel b(kModel);
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  for (const auto& c : cases) {
    ASSERT_EQ(oracle(b.m, c.quantifier == 0 ? std::string(c.formula) : "!(" + std::string(c.formula) + ")"), c.expected)
        << c.formula;
    for (const Route& r : routes) EXPECT_EQ(run_route(b.m, c.formula, c.quantifier, r), c.expected) << r.name << " " << c.formula;
  }
  // The same over the cone of influence of each formula.
  set_cone_of_influence(OptsHandler_of(b.m.env));
  for (const auto& c : cases) {
    for (const Route& r : routes) {
      EXPECT_EQ(run_route(b.m, c.formula, c.quantifier, r), c.expected) << "coi " << r.name << " " << c.formula;
    }
  }
  unset_cone_of_influence(OptsHandler_of(b.m.env));
}

// A search without bound (the last implicant, the essentials, the check
// without abstraction) on liveness formulas without fair path: the
// completeness check would need bounds far beyond reach; the search stops
// at a bound of its own and the BDD fair states decide, in every SAT route.
TEST(BaPslBa, UnboundedSatSearchEndsOnLivenessFormulas)
{
  const char* model =
      "MODULE main\nVAR a : boolean; b : boolean; x : 0..3; y : 0..3;\nASSIGN\n"
      "  init(x) := 0; next(x) := case a : (x + 1) mod 4; TRUE : x; esac;\n"
      "  init(b) := FALSE; next(b) := !b | a;\n  next(y) := case x = 3 : 0; TRUE : (y + 1) mod 4; esac;\n";
  const struct {
    const char* formula;
    int expected;
  } cases[] = {
      {"always (eventually! (a)) & (eventually! (always (!a)))", 0},
      {"always (eventually! (x = 2 & y = 1)) & eventually! (always (y = 0))", 0},
      {"always (eventually! (x = 1)) & always (x != 1)", 0},
      {"always (eventually! (x = 2)) & eventually! (always (b))", 1},
  };
  const Route routes[] = {{"sat noba", false, false, false},
                          {"sat", true, false, false},
                          {"sat feedback", true, false, true},
                          {"sat date07 autlib", true, false, false, true, true, false, true}};
  BmcModel b(model);
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  for (const auto& c : cases) {
    ASSERT_EQ(oracle(b.m, c.formula), c.expected) << c.formula;
    for (const Route& r : routes) EXPECT_EQ(run_route(b.m, c.formula, 0, r), c.expected) << r.name << " " << c.formula;
  }
  // The hand-over is logged.
  LogCapture log(b.m.env);
  set_verbose_level(OptsHandler_of(b.m.env), 1);
  EXPECT_EQ(run_route(b.m, cases[0].formula, 0, routes[0]), 0);
  set_verbose_level(OptsHandler_of(b.m.env), 0);
  EXPECT_NE(log.take().find("The bounded search is undecided at bound 47: computing the fair states with BDDs."),
            std::string::npos);
  // Without a BDD machine IC3 decides the liveness problem of the product.
  void* machine = TarvoEnv_remove_value(b.m.env, ENV_BDD_FSM);
  for (const auto& c : cases) {
    for (const Route& r : routes) {
      EXPECT_EQ(run_route(b.m, c.formula, 0, r), c.expected) << "without BDD machine: " << r.name << " " << c.formula;
    }
  }
  set_verbose_level(OptsHandler_of(b.m.env), 1);
  EXPECT_EQ(run_route(b.m, cases[0].formula, 0, routes[0]), 0);
  set_verbose_level(OptsHandler_of(b.m.env), 0);
  EXPECT_NE(log.take().find("The bounded search is undecided at bound 47: deciding the liveness problem with IC3."),
            std::string::npos);
  TarvoEnv_set_value(b.m.env, ENV_BDD_FSM, machine);
}

// Random liveness formulas on a model where the completeness check does
// not end by bound 47: without a BDD machine the SAT routes answer as the
// BDD route with one.
TEST(BaPslBa, SatRoutesWithoutBddMachineAgree)
{
  const char* model =
      "MODULE main\nVAR a : boolean; b : boolean; x : 0..3; y : 0..3;\nASSIGN\n"
      "  init(x) := 0; next(x) := case a : (x + 1) mod 4; TRUE : x; esac;\n"
      "  init(b) := FALSE; next(b) := !b | a;\n  next(y) := case x = 3 : 0; TRUE : (y + 1) mod 4; esac;\n";
  Gen g(24680);
  const Route reference{"bdd noba", false, true, false};
  const Route routes[] = {{"sat noba", false, false, false}, {"sat", true, false, false}};
  BmcModel b(model);
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  LogCapture log(b.m.env);
  int checks = 0, satisfiable = 0, by_ic3 = 0;
  for (int k = 0; k < 10; ++k) {
    const std::string f = k % 2 == 0 ? "always (eventually! (" + g.atom() + ")) & eventually! (always (" + g.atom() + "))"
                                     : "always (eventually! (" + g.formula(1) + ")) & always (" + g.formula(1) + ")";
    const int expected = run_route(b.m, f, 0, reference);
    ASSERT_GE(expected, 0) << f;
    void* machine = TarvoEnv_remove_value(b.m.env, ENV_BDD_FSM);
    set_verbose_level(OptsHandler_of(b.m.env), 1);
    for (const Route& r : routes) {
      ++checks;
      satisfiable += expected;
      log.take();
      EXPECT_EQ(run_route(b.m, f, 0, r), expected) << r.name << " " << f;
      by_ic3 += log.take().find("deciding the liveness problem with IC3") != std::string::npos;
    }
    set_verbose_level(OptsHandler_of(b.m.env), 0);
    TarvoEnv_set_value(b.m.env, ENV_BDD_FSM, machine);
  }
  EXPECT_GT(by_ic3, 0);
  printf("without BDD machine: checks %d, satisfiable %d, finished by IC3 %d\n", checks, satisfiable, by_ic3);
}

}  // namespace


namespace {

// Compassion of the model: the bounded search and the IC3 liveness check
// read it through a monitor per constraint. Ignored, every path that meets
// the formula but not the compassion was taken for a fair path ("always
// eventually a, always y < 2" is satisfiable without COMPASSION (a, y = 2)),
// and without a BDD machine the liveness check stayed undecided.
TEST(BaPslBa, CompassionReachesTheSatRoutes)
{
  const Route routes[] = {{"sat noba", false, false, false}, {"sat", true, false, false}, {"sat feedback", true, false, true}};
  const struct {
    const char* formula;
    int expected;
  } cases[] = {{"(always (eventually! (a))) & (always (y < 2))", 0},
               {"(always (eventually! (a))) & (eventually! (always (y < 2)))", 0},
               {"(always (eventually! (x = 3))) & (always (y != 2))", 1},
               {"(always (eventually! (a))) & (eventually! (y = 2))", 1}};
  BmcModel b("MODULE main\nVAR a : boolean; b : boolean; x : 0..3; y : 0..3;\n"
             "ASSIGN init(x) := 0; next(x) := case a : (x + 1) mod 4; TRUE : x; esac;\n"
             "COMPASSION (a, y = 2);\n");
  PslTables psl_tables(b.m.env);
  ASSERT_TRUE(b.m.ok);
  unset_counter_examples(OptsHandler_of(b.m.env));
  for (const auto& c : cases) {
    ASSERT_EQ(oracle(b.m, c.formula), c.expected) << c.formula;
    for (const Route& r : routes) {
      EXPECT_EQ(run_route(b.m, c.formula, 0, r), c.expected) << r.name << " " << c.formula;
      void* machine = TarvoEnv_remove_value(b.m.env, ENV_BDD_FSM);
      EXPECT_EQ(run_route(b.m, c.formula, 0, r), c.expected) << "without BDD machine: " << r.name << " " << c.formula;
      TarvoEnv_set_value(b.m.env, ENV_BDD_FSM, machine);
    }
  }
}

// Random models with compassion constraints and random formulas: the SAT
// routes, with and without a BDD machine, answer as the LTL check. (With a
// BDD machine the feedback of the fair states read the feasible states of
// the compassion check, which lie on and after the fair cycles, as initial
// states.)
TEST(BaPslBa, SatRoutesWithCompassionAgree)
{
  Gen g(86420);
  const Route routes[] = {{"sat", true, false, false}, {"sat feedback", true, false, true}};
  const char* compassion[] = {"COMPASSION (a, y = 2);\n", "COMPASSION (x = 1, b);\n", "COMPASSION (!a, x = 0);\n",
                              "COMPASSION (b & y = 1, !a);\n"};
  const int models = zelk_test::campaign_rounds(2, 2);
  int checks = 0, satisfiable = 0;
  for (int round = 0; round < models; ++round) {
    std::string text = g.model() + compassion[g.pick(4)];
    if (g.pick(2) == 0) text += compassion[g.pick(4)];
    BmcModel b(text.c_str());
    PslTables psl_tables(b.m.env);
    ASSERT_TRUE(b.m.ok) << text;
    unset_counter_examples(OptsHandler_of(b.m.env));
    for (int k = 0; k < 2; ++k) {
      // A recurrence or persistence conjunct, where compassion matters.
      const char* live[] = {"always (eventually! (a))", "eventually! (always (y != 2))", "always (eventually! (x = 1))",
                            "eventually! (always (!b))", "always (eventually! (b & y = 1))", "eventually! (always (a))"};
      const std::string f = "(" + g.formula(1 + k % 2) + ") & (" + live[g.pick(6)] + ") & (" + live[g.pick(6)] + ")";
      for (int quantifier : {0, 1}) {
        const int expected = oracle(b.m, quantifier == 0 ? f : "!(" + f + ")");
        ASSERT_GE(expected, 0) << f;
        for (const Route& r : routes) {
          for (bool machine : {true, false}) {
            void* fsm = machine ? nullptr : TarvoEnv_remove_value(b.m.env, ENV_BDD_FSM);
            ++checks;
            satisfiable += expected;
            EXPECT_EQ(run_route(b.m, f, quantifier, r), expected)
                << r.name << (machine ? "" : " without BDD machine") << " quantifier " << quantifier << " " << f
                << "\n" << text;
            if (!machine) TarvoEnv_set_value(b.m.env, ENV_BDD_FSM, fsm);
          }
        }
      }
    }
  }
  EXPECT_GT(satisfiable, checks / 10);
  EXPECT_LT(satisfiable, checks - checks / 10);
  printf("with compassion: checks %d, satisfiable %d\n", checks, satisfiable);
}

}  // namespace
