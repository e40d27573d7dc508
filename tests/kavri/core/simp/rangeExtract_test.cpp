// Variable range extraction against the reachable states of generated
// models: every value a variable takes in a reachable state lies in its
// extracted domain, for every iteration limit.
#include "campaign.h"
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/simp/range_red/RangeReducer.h"
#include "kavri/core/simp/range_red/rangeRed.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Integer expressions over a, b and the input i, with their text and value.
struct Expr {
  std::string text;
  std::function<int(int a, int b, int i)> eval;
};

struct Gen {
  std::mt19937& rng;
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  Expr leaf(bool inputs)
  {
    switch (pick(inputs ? 4 : 3)) {
      case 0: {
        const int c = pick(8);
        return {std::to_string(c), [c](int, int, int) { return c; }};
      }
      case 1: return {"a", [](int a, int, int) { return a; }};
      case 2: return {"b", [](int, int b, int) { return b; }};
      default: return {"i", [](int, int, int i) { return i; }};
    }
  }
  Expr expr(int depth, bool inputs)
  {
    if (depth == 0 || pick(3) == 0) return leaf(inputs);
    Expr l = expr(depth - 1, inputs), r = expr(depth - 1, inputs);
    switch (pick(4)) {
      case 0: return {"(" + l.text + " + " + r.text + ")", [l, r](int a, int b, int i) { return l.eval(a, b, i) + r.eval(a, b, i); }};
      case 1: return {"(" + l.text + " * " + r.text + ")", [l, r](int a, int b, int i) { return l.eval(a, b, i) * r.eval(a, b, i); }};
      case 2: {
        const int k = 1 + pick(5);
        return {"(" + l.text + " mod " + std::to_string(k) + ")",
                [l, k](int a, int b, int i) { return l.eval(a, b, i) % k; }};
      }
      default: {
        Expr c1 = leaf(inputs), c2 = leaf(inputs);
        return {"(case " + c1.text + " < " + c2.text + " : " + l.text + "; TRUE : " + r.text + "; esac)",
                [l, r, c1, c2](int a, int b, int i) {
                  return c1.eval(a, b, i) < c2.eval(a, b, i) ? l.eval(a, b, i) : r.eval(a, b, i);
                }};
      }
    }
  }
  // Kept within 0..7.
  Expr bounded(int depth, bool inputs)
  {
    Expr e = expr(depth, inputs);
    return {"(" + e.text + ") mod 8", [e](int a, int b, int i) { return e.eval(a, b, i) % 8; }};
  }
};

TEST(RangeExtract, ReachableValuesLieInTheExtractedDomains)
{
  zelk_test::CampaignRandom random(31);
  std::mt19937& rng = random.engine();
  Gen g{rng};
  int models = 0, checks = 0, narrowed = 0;
  const int rounds = zelk_test::campaign_rounds(120, 3000);
  for (int round = 0; round < rounds; ++round) {
    const int c1 = g.pick(8), c2 = g.pick(8), c3 = 1 + g.pick(3);
    Expr ia{std::to_string(c1), [c1](int, int, int) { return c1; }};
    Expr ib = g.pick(2) ? Expr{"(a * " + std::to_string(c3) + " + " + std::to_string(c2) + ") mod 8",
                               [c2, c3](int a, int, int) { return (a * c3 + c2) % 8; }}
                        : Expr{std::to_string(c2), [c2](int, int, int) { return c2; }};
    Expr na = g.bounded(2, true), nb = g.bounded(2, true);
    const int bound = g.pick(3) == 0 ? 2 + g.pick(5) : 7;  // INVAR a <= bound
    const int flip = g.pick(2);
    std::string text = "MODULE main\nVAR a : 0..7; b : 0..7; f : boolean;\nIVAR i : 0..3;\n";
    text += "ASSIGN\n  init(a) := " + ia.text + ";\n  init(b) := " + ib.text + ";\n  init(f) := FALSE;\n";
    text += "  next(a) := " + na.text + ";\n  next(b) := " + nb.text + ";\n";
    text += flip ? "  next(f) := a = 3;\n" : "  next(f) := f;\n";
    // The bound written in one of the forms the relational bounds read.
    const std::string lim = std::to_string(bound), lim1 = std::to_string(bound + 1);
    const std::string forms[] = {"a <= " + lim, "a < " + lim1, lim + " >= a", lim1 + " > a"};
    if (bound < 7) text += "INVAR " + forms[g.pick(4)] + ";\n";
    // Inputs bounded by a relation of TRANS.
    const int imax = g.pick(2) == 0 ? g.pick(3) : 3;
    if (imax < 3) text += g.pick(2) ? "TRANS i <= " + std::to_string(imax) + ";\n" : "TRANS i < " + std::to_string(imax + 1) + ";\n";
    ModelEnv m(text);
    ASSERT_TRUE(m.ok) << text << m.take_err();
    ++models;
    // Reachable states by breadth-first search.
    std::set<std::tuple<int, int, bool>> seen;
    std::vector<std::tuple<int, int, bool>> todo;
    {
      const int a0 = ia.eval(0, 0, 0), b0 = ib.eval(a0, 0, 0);
      if (a0 <= bound) {
        seen.insert({a0, b0, false});
        todo.push_back({a0, b0, false});
      }
    }
    while (!todo.empty()) {
      auto [a, b, f] = todo.back();
      todo.pop_back();
      for (int i = 0; i <= imax; ++i) {
        std::tuple<int, int, bool> n{na.eval(a, b, i), nb.eval(a, b, i), flip ? a == 3 : f};
        if (std::get<0>(n) > bound) continue;
        if (seen.insert(n).second) todo.push_back(n);
      }
    }
    auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    auto var = [&](const char* n) {
      return NodeMgr_find_node(nodes, DOT, nullptr,
                               NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, n), nullptr));
    };
    for (int limit : {-1, 0, 1, 3}) {
      hash_ptr ranges = Simp_RangeRed_extract_var_ranges(m.env, fsm, limit);
      VarDomain_ptr da = Simp_RangeRed_get_var_range(ranges, var("a"));
      VarDomain_ptr db = Simp_RangeRed_get_var_range(ranges, var("b"));
      VarDomain_ptr df = Simp_RangeRed_get_var_range(ranges, var("f"));
      ASSERT_NE(da, nullptr);
      ASSERT_NE(db, nullptr);
      ASSERT_NE(df, nullptr);
      VarDomain_ptr di = Simp_RangeRed_get_var_range(ranges, var("i"));
      ASSERT_NE(di, nullptr);
      for (int i = 0; i <= imax; ++i) EXPECT_TRUE(VarDomain_contains_value(di, ExprMgr_number(exprs, i))) << text;
      for (auto& [a, b, f] : seen) {
        ++checks;
        EXPECT_TRUE(VarDomain_contains_value(da, ExprMgr_number(exprs, a))) << text << "a = " << a << " limit " << limit;
        EXPECT_TRUE(VarDomain_contains_value(db, ExprMgr_number(exprs, b))) << text << "b = " << b << " limit " << limit;
        EXPECT_TRUE(VarDomain_contains_value(df, f ? ExprMgr_true(exprs) : ExprMgr_false(exprs))) << text << " limit " << limit;
      }
      if (VarDomain_compute_width(da) >= 0 && VarDomain_compute_width(da) < 3) ++narrowed;
      Simp_RangeRed_free_var_ranges(ranges);
    }
    m.take_err();
  }
  printf("range extraction: %d models, %d value checks, %d narrowed domains of a\n", models, checks, narrowed);
  EXPECT_GT(narrowed, rounds / 6);
}

TEST(RangeExtract, DocumentedCases)
{
  // INVAR bounds of a variable without assignments; a counter that does
  // not settle within the limit is widened to its type.
  ModelEnv m("MODULE main\nVAR x : 0..20; c : 0..15; k : 0..9;\nASSIGN init(c) := 0; next(c) := (c + 1) mod 16;\n"
             "init(k) := 4; next(k) := k;\nINVAR 2 <= x & x <= 9;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto var = [&](const char* n) {
    return NodeMgr_find_node(nodes, DOT, nullptr,
                             NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, n), nullptr));
  };
  auto text = [&](VarDomain_ptr d) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    VarDomain_print(d, f);
    fclose(f);
    std::string r = buf;
    free(buf);
    return r;
  };
  hash_ptr r = Simp_RangeRed_extract_var_ranges(m.env, fsm, 1);
  EXPECT_EQ(text(Simp_RangeRed_get_var_range(r, var("x"))), "VarDomain (width:3): { 2..9 }");
  EXPECT_EQ(text(Simp_RangeRed_get_var_range(r, var("c"))), "VarDomain (width:4): { 0..15 }");
  EXPECT_EQ(text(Simp_RangeRed_get_var_range(r, var("k"))), "VarDomain (width:1): { 4 }");
  // One domain per scalar variable; the boolean encoding's bits get none.
  {
    int keys = 0, bits = 0;
    st_generator* gen;
    void *key, *value;
    st_foreach_item(r, gen, &key, &value)
    {
      ++keys;
      bits += node_get_type((node_ptr)key) == BIT ? 1 : 0;
    }
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(keys, 3);
  }
  Simp_RangeRed_free_var_ranges(r);
  // Without a limit the counter reaches its fixpoint by iteration.
  r = Simp_RangeRed_extract_var_ranges(m.env, fsm, 0);
  EXPECT_EQ(text(Simp_RangeRed_get_var_range(r, var("c"))), "VarDomain (width:4): { 0..15 }");
  EXPECT_EQ(text(Simp_RangeRed_get_var_range(r, var("k"))), "VarDomain (width:1): { 4 }");
  Simp_RangeRed_free_var_ranges(r);
}

// The range map as text, and the reports the extraction logs at verbose
// levels 2 and 3; the reducer built over the machine by one call.
TEST(RangeExtract, PrintedRangesAndReducedModel)
{
  ModelEnv m("MODULE main\nVAR x : 0..20; k : 0..9;\nASSIGN init(k) := 4; next(k) := k;\nINVAR 2 <= x & x <= 9;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  auto capture = [](const std::function<void(FILE*)>& write) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    write(f);
    fclose(f);
    std::string r = buf;
    free(buf);
    return r;
  };
  auto has = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
  hash_ptr r = Simp_RangeRed_extract_var_ranges(m.env, fsm, 1);
  const std::string printed = capture([&](FILE* f) { range_print_var2range(m.env, f, r); });
  EXPECT_TRUE(has(printed, "Range of 'x': VarDomain (width:3): { 2..9 }\n")) << printed;
  EXPECT_TRUE(has(printed, "Range of 'k': VarDomain (width:1): { 4 }\n")) << printed;
  // In the order of the names, whatever the nodes' addresses.
  EXPECT_LT(printed.find("Range of 'k'"), printed.find("Range of 'x'")) << printed;
  const auto ordered = Simp_RangeRed_ordered_ranges(m.env, r);
  ASSERT_EQ(ordered.size(), (size_t)st_count(r));
  Simp_RangeRed_free_var_ranges(r);

  OStream_ptr log = Logger_get_ostream(Logger_of(m.env));
  for (int level : {2, 3}) {
    set_verbose_level(OptsHandler_of(m.env), level);
    const std::string logged = capture([&](FILE* f) {
      FILE* saved = OStream_reset_stream(log);  // detached, not closed
      OStream_set_stream(log, f);
      Simp_RangeRed_free_var_ranges(Simp_RangeRed_extract_var_ranges(m.env, fsm, 1));
      OStream_reset_stream(log);
      OStream_set_stream(log, saved);
    });
    EXPECT_EQ(has(logged, "------------------------------------\nRanges of vars after INVAR:\n"), level > 2) << logged;
    EXPECT_EQ(has(logged, "Ranges of vars after init-assignment:\nRange of"), level > 2) << logged;
    EXPECT_TRUE(has(logged, "Final Ranges of all vars:\nRange of ")) << logged;
    EXPECT_TRUE(has(logged, "Range of 'k': VarDomain (width:1): { 4 }\n")) << logged;
    EXPECT_TRUE(has(logged, " }\n------------------------------------\n")) << logged;
  }
  set_verbose_level(OptsHandler_of(m.env), 0);

  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    RangeRed_ptr red = Simp_RangeRed_compute_reduced_model(m.env, fsm, 3, false, true, false);
    EXPECT_EQ(RangeRed_get_fixpoint(red), 3u);
    EXPECT_TRUE(RangeRed_detect_counters_enabled(red));
    EXPECT_FALSE(red->detect_normal_ranges);
    EXPECT_NE(red->reduced_hierarchy, nullptr);
    RangeRed_destroy(red);
  })) << m.take_err();
}

}  // namespace

namespace {

// A model's extracted ranges as "name: domain" texts, with what went to
// the error stream and to the log (at the given verbose level).
struct Extracted {
  std::map<std::string, std::string> domains;
  std::string err, log;
};

Extracted extract(const std::string& model, int limit, int verbose = 0)
{
  Extracted r;
  ModelEnv m(model);
  EXPECT_TRUE(m.ok) << model << m.take_err();
  if (!m.ok) return r;
  m.take_err();
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER);
  OStream_ptr log = Logger_get_ostream(Logger_of(m.env));
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  FILE* saved = OStream_reset_stream(log);
  OStream_set_stream(log, f);
  set_verbose_level(OptsHandler_of(m.env), verbose);
  hash_ptr ranges = Simp_RangeRed_extract_var_ranges(m.env, fsm, limit);
  set_verbose_level(OptsHandler_of(m.env), 0);
  OStream_reset_stream(log);
  OStream_set_stream(log, saved);
  fclose(f);
  r.log = buf;
  free(buf);
  st_generator* gen;
  void *k, *v;
  st_foreach_item(ranges, gen, &k, &v)
  {
    char* name = sprint_node(printer, (node_ptr)k);
    buf = nullptr;
    f = open_memstream(&buf, &len);
    VarDomain_print((VarDomain_ptr)v, f);
    fclose(f);
    r.domains[name] = buf;
    free(buf);
    free(name);
  }
  Simp_RangeRed_free_var_ranges(ranges);
  r.err = m.take_err();
  return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Bounds of the top-level relations: strict ones moved by one, either side
// constant, equalities both ways, inputs bounded by TRANS; relations with a
// non-constant side add nothing; inconsistent and unsatisfiable relations
// are reported and leave a single value.
TEST(RangeExtract, RelationalBounds)
{
  struct Case {
    const char* decls;
    const char* constraints;
    const char* var;
    const char* domain;
    const char* warning;
  };
  const Case cases[] = {
      {"VAR x : 0..20;", "INVAR x > 5 & 12 >= x;", "x", "VarDomain (width:3): { 6..12 }", nullptr},
      {"VAR x : 0..20;", "INVAR 3 < x & x < 6;", "x", "VarDomain (width:1): { 4..5 }", nullptr},
      {"VAR x : 0..20;", "INVAR 7 = x;", "x", "VarDomain (width:1): { 7 }", nullptr},
      {"VAR x : 0..20; y : 0..20;", "INVAR x <= y;", "x", "VarDomain (width:5): { 0..20 }", nullptr},
      {"VAR x : 0..20; IVAR i : 0..9;", "TRANS i >= 4 & next(x) = x;", "i", "VarDomain (width:3): { 4..9 }", nullptr},
      {"VAR w : unsigned word[4];", "INVAR w > 0ud4_5 & w < 0ud4_3;", "w", "VarDomain (width:1): { 0ud4_0 }",
       "\nWarning : relational constraints for variable \"w\" are inconsistent\n"},
      {"VAR w : unsigned word[4];", "INVAR w < 0ud4_0;", "w", "VarDomain (width:1): { 0ud4_0 }",
       "\nWarning : unsatisfiable relation was found in INIT, INVAR or TRANS (i.e. the model cannot do even a single "
       "step) : w < 0ud4_0\n"},
      {"VAR s : signed word[4];", "INVAR s >= -0sd4_2 & s <= 0sd4_1;", "s", "VarDomain (width:2): { -0sd4_2..0sd4_1 }",
       nullptr},
      {"VAR x : 0..20;", "INVAR x >= 4 & x <= 2;", "x", "VarDomain (width:1): { 0 }",
       "\nWarning : relational constraints for variable \"x\" are inconsistent\n"},
      // A boolean keeps its type range: read as the integer bounds of
      // 1 = b, a bare b would leave no value of {FALSE, TRUE}.
      {"VAR b : boolean;", "INVAR b;", "b", "VarDomain (width:1): { FALSE, TRUE }", nullptr},
  };
  for (const Case& c : cases) {
    const std::string model = std::string("MODULE main\n") + c.decls + "\n" + c.constraints + "\n";
    Extracted e = extract(model, 1);
    EXPECT_EQ(e.domains[c.var], c.domain) << model;
    if (c.warning != nullptr) EXPECT_TRUE(has(e.err, c.warning)) << model << e.err;
    else EXPECT_EQ(e.err, "") << model;
  }
}

// Integer variables take their relational bounds: both give an interval,
// one alone stops the analysis (no smallest or largest integer). Real
// variables keep their undefined type range (an interval of integers would
// miss their fractional values).
TEST(RangeExtract, InfinitePrecisionBounds)
{
  struct Case {
    const char* model;
    bool ok;
    const char* text;
  } cases[] = {
      {"MODULE main\nVAR n : integer;\nINVAR 2 <= n & n <= 9;\n", true, "Range of 'n': VarDomain (width:3): { 2..9 }\n"},
      {"MODULE main\nVAR t : real;\nINVAR 0 <= t & t <= 5;\n", true, "Range of 't': VarDomain (width:-1, UNDEF): {  }\n"},
      {"MODULE main\nVAR n : integer;\nINVAR n >= 0;\n", false,
       "\nNot supported type in _get_max_value_of_type: \"integer\"\n"},
  };
  for (const Case& c : cases) {
    // No BDD model is built over infinite-precision variables; the machine is.
    ModelEnv m(c.model);
    m.take_err();
    auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
    ASSERT_NE(fsm, nullptr) << c.model;
    hash_ptr r = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = Simp_RangeRed_extract_var_ranges(m.env, fsm, 1); });
    EXPECT_EQ(ok, c.ok) << c.model;
    if (!ok) {
      EXPECT_TRUE(has(m.take_err(), c.text)) << c.model;
      continue;
    }
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    range_print_var2range(m.env, f, r);
    fclose(f);
    EXPECT_EQ(std::string(buf), c.text) << c.model;
    free(buf);
    Simp_RangeRed_free_var_ranges(r);
  }
}

// A counter that does not settle within the limit is widened to its
// maximal range, and so is what its next assignment feeds; a model that
// settles reports its fixpoint; an initial value outside the invariant
// is reported.
TEST(RangeExtract, WideningFixpointAndContradiction)
{
  Extracted e = extract("MODULE main\nVAR c : 0..15; d : 0..15;\n"
                        "ASSIGN init(c) := 0; next(c) := (c + 1) mod 16; init(d) := 0; next(d) := c mod 2;\n",
                        1, 4);
  EXPECT_EQ(e.domains["c"], "VarDomain (width:4): { 0..15 }");
  EXPECT_EQ(e.domains["d"], "VarDomain (width:4): { 0..15 }");
  EXPECT_TRUE(has(e.log, "Var range is made to max range due to missed fixpoint : c\n")) << e.log;
  EXPECT_TRUE(has(e.log, "Var range is made to max range due to missed fixpoint : d\n")) << e.log;
  EXPECT_TRUE(has(e.log, "Variable 'c' has changed domain: ")) << e.log;
  EXPECT_TRUE(has(e.log, "Vars having TRANS/INVAR assignments and sorted by dependency: next(c) next(d) ")) << e.log;
  EXPECT_FALSE(has(e.log, "Range Computation Fixpoint reached!")) << e.log;

  // Inconsistent bounds: the compacted list shows the bound kept before
  // the conflict; contradictory relations have no list.
  e = extract("MODULE main\nVAR x : 0..20; w : unsigned word[4];\nINVAR x >= 4 & x <= 2 & w < 0ud4_0;\n", 1, 7);
  EXPECT_TRUE(has(e.log, "=============== Compacted array of preds: x <= 2, \n")) << e.log;
  EXPECT_TRUE(has(e.log, "=============== Original array of preds: contradiction was found\n"
                         "=============== Compacted array of preds: contradiction was found\n"))
      << e.log;

  e = extract("MODULE main\nVAR k : 0..9;\nASSIGN init(k) := 4; next(k) := k;\n", 0, 2);
  EXPECT_EQ(e.domains["k"], "VarDomain (width:1): { 4 }");
  EXPECT_TRUE(has(e.log, "Range Computation Fixpoint reached!\n")) << e.log;

  e = extract("MODULE main\nVAR x : 0..9;\nASSIGN init(x) := 5;\nINVAR x < 3;\n", 1);
  EXPECT_TRUE(has(e.err, "\nWarning : contradiction was detected during assignments evaluation for variable : x\n"))
      << e.err;
  // Without a next assignment x then takes its maximal range.
  EXPECT_EQ(e.domains["x"], "VarDomain (width:2): { 0..2 }");
}

// Plain assignments order the next-state keys: next(y) reads next(x). A
// cycle among the keys (which the model's own checks do not refuse here)
// stops with the graph and an internal error.
TEST(RangeExtractDeathTest, AssignmentLoopIsAnInternalError)
{
  Extracted e = extract("MODULE main\nVAR x : 0..3; y : 0..3;\nASSIGN init(x) := 1; next(x) := 2; y := x;\n", 0, 4);
  EXPECT_EQ(e.domains["y"], "VarDomain (width:1): { 1..2 }");
  EXPECT_TRUE(has(e.log, "sorted by dependency: next(x) next(y) ")) << e.log;

  const std::string model = "MODULE main\nVAR x : 0..3; y : 0..3;\nASSIGN next(x) := next(y); y := x;\n";
  ModelEnv m(model);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  EXPECT_EXIT(
      {
        StreamMgr_set_error_stream(StreamMgr_of(m.env), stderr);
        Simp_RangeRed_extract_var_ranges(m.env, fsm, 1);
      },
      testing::ExitedWithCode(1),
      "The dependency graph containing loops:\n(.|\n)*Range Extractor: Loop detected in the FSM \\(are you sure there "
      "are only ASSIGNMENTS\\?\\)");
}

}  // namespace

namespace {

// Reads of array elements at a variable index that flattening keeps as
// they are (integer-indexed arrays): their values are unknown, so what
// they feed keeps its declared range; a word-array read leaves every range
// undefined; a bounded array still gives the values of its elements.
TEST(RangeExtract, ArrayReadsAtVariableIndex)
{
  struct Case {
    const char* decls;
    const char* assigns;
    const char* var;
    const char* domain;
  } cases[] = {
      {"x : 0..3; i : integer; a : array integer of integer; y : 0..3;", "init(y) := 0; next(y) := a[i] mod 4;", "y",
       "VarDomain (width:2): { 0..3 }"},
      {"i : integer; a : array integer of integer; y : 0..7;", "init(y) := 0; next(y) := case a[i + 1] > 2 : 1; TRUE : a[i] mod 4; esac;",
       "y", "VarDomain (width:3): { 0..7 }"},
      {"i : integer; a : array integer of boolean; b : boolean; y : 0..3;",
       "init(y) := 0; next(b) := a[i]; next(y) := case a[i] : 1; TRUE : 2; esac;", "y", "VarDomain (width:2): { 0..3 }"},
      {"w : unsigned word[2]; a : array word[2] of unsigned word[3]; y : unsigned word[3];", "init(y) := 0ud3_0; next(y) := READ(a, w);", "y",
       "VarDomain (width:-1, UNDEF): {  }"},
      {"j : 0..1; a : array 0..1 of 2..3; y : 0..7;", "init(y) := 0; next(y) := a[j];", "y", "VarDomain (width:2): { 0, 2..3 }"},
  };
  for (const Case& c : cases) {
    const std::string model =
        std::string("MODULE main\nVAR ") + c.decls + "\nASSIGN " + c.assigns + "\n";
    ModelEnv m(model);
    const std::string load_err = m.take_err();
    auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
    ASSERT_NE(fsm, nullptr) << model << load_err;
    hash_ptr r = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = Simp_RangeRed_extract_var_ranges(m.env, fsm, 1); });
    ASSERT_TRUE(ok) << model << m.take_err();
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    range_print_var2range(m.env, f, r);
    fclose(f);
    const std::string text = buf;
    free(buf);
    EXPECT_TRUE(has(text, std::string("Range of '") + c.var + "': " + c.domain + "\n")) << model << text;
    Simp_RangeRed_free_var_ranges(r);
  }
}

}  // namespace
