// The structural engine's strategies change how a formula is cut into
// problems, never the elimination: random formulas with quantifiers side by
// side, nested and shadowing each other are eliminated under every
// combination of the strategy options, by every core engine, and each
// distinct result is judged by z3 against the quantified formula in both
// directions. A pivot variable with values is given, so that variable
// sampling runs too.
#include "oracles.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "campaign.h"
#include "kavri/core/qe/qe.h"
#include "kavri/core/qe/structural/structural.h"
#include "qe_env.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* kModel = "MODULE main\nVAR x : real; y : real; z : real; b : boolean; c : boolean; d : boolean;\n";
const char* kDecls =
    "(declare-const x Real)(declare-const y Real)(declare-const z Real)"
    "(declare-const b Bool)(declare-const c Bool)(declare-const d Bool)\n";
const char* kReals[] = {"x", "y", "z"};

bool have_z3() { return zelk_test::have_oracle("z3"); }

// A formula as an expression and as SMT-LIB text, with the reals that
// occur free in it (bit i for kReals[i]).
struct F {
  node_ptr e;
  std::string smt;
  unsigned reals;
};

struct Gen {
  QeModel& m;
  std::mt19937 rng;
  bool closed;  // every quantifier binds the reals of its body
  Gen(QeModel& model, unsigned seed, bool closed_reals) : m(model), rng(seed), closed(closed_reals) {}
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  NodeMgr_ptr nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR); }

  F atom()
  {
    if (pick(4) == 0) {
      static const char* bools[] = {"b", "c", "d"};
      const char* v = bools[pick(3)];
      return {m.expr(v), v, 0};
    }
    if (pick(5) == 0) {
      // A definition v = w + k, which the one-point steps and the inliner
      // take apart.
      const int i = pick(3), j = (i + 1 + pick(2)) % 3, k = pick(5) - 2;
      const std::string ks = k < 0 ? " - " + std::to_string(-k) : " + " + std::to_string(k);
      const std::string kt = k < 0 ? "(- " + std::to_string(-k) + ".0)" : std::to_string(k) + ".0";
      return {m.expr(std::string(kReals[i]) + " = " + kReals[j] + ks),
              std::string("(= ") + kReals[i] + " (+ " + kReals[j] + " " + kt + "))", (1u << i) | (1u << j)};
    }
    std::string smv, smt = "(+";
    unsigned used = 0;
    for (int i = 0; i < 3; ++i) {
      const int k = pick(5) - 2;
      if (k == 0 || pick(3) == 0) continue;
      const int a = k < 0 ? -k : k;
      std::string mon = a == 1 ? kReals[i] : std::to_string(a) + " * " + kReals[i];
      smv += smv.empty() ? (k < 0 ? "-" + mon : mon) : (k < 0 ? " - " : " + ") + mon;
      smt += " (* " + (k < 0 ? "(- " + std::to_string(a) + ".0)" : std::to_string(a) + ".0") + " " + kReals[i] + ")";
      used |= 1u << i;
    }
    if (used == 0) {
      const int i = pick(3);
      smv = kReals[i];
      smt = std::string("(+ ") + kReals[i];
      used = 1u << i;
    }
    static const char* ops[] = {"<", "<=", "=", ">", ">="};
    const int op = pick(5), k = pick(7) - 3;
    const std::string ks = k < 0 ? "-" + std::to_string(-k) : std::to_string(k);
    const std::string kt = k < 0 ? "(- " + std::to_string(-k) + ".0)" : std::to_string(k) + ".0";
    return {m.expr("(" + smv + " " + ops[op] + " " + ks + ")"),
            std::string("(") + ops[op] + " " + smt + " 0.0) " + kt + ")", used};
  }

  // EXISTS over the reals of `mask` and, sometimes, c.
  F quantify(const F& body, unsigned mask)
  {
    std::string vars, bound;
    for (int i = 0; i < 3; ++i)
      if (mask & (1u << i)) {
        vars += std::string(vars.empty() ? "" : " ") + kReals[i];
        bound += std::string("(") + kReals[i] + " Real)";
      }
    if (pick(3) == 0 || vars.empty()) {
      vars += std::string(vars.empty() ? "" : " ") + "c";
      bound += "(c Bool)";
    }
    return {m.exists(vars, body.e), "(exists (" + bound + ") " + body.smt + ")", body.reals & ~mask};
  }

  F formula(int depth)
  {
    if (depth == 0 || pick(5) == 0) return atom();
    const int k = pick(6);
    F l = formula(depth - 1);
    if (k == 0) return {NodeMgr_find_node(nodes(), NOT, l.e, nullptr), "(not " + l.smt + ")", l.reals};
    if (k >= 4) return quantify(l, closed ? l.reals : (unsigned)pick(8));
    F r = formula(depth - 1);
    const bool conj = k == 1 || (k == 3 && pick(2) == 0);
    return {NodeMgr_find_node(nodes(), conj ? AND : OR, l.e, r.e),
            std::string(conj ? "(and " : "(or ") + l.smt + " " + r.smt + ")", l.reals | r.reals};
  }

  // A formula that quantifies something at the top; with closed reals
  // every real is bound.
  F top()
  {
    F f = formula(4);
    return quantify(f, closed ? f.reals : (f.reals & (unsigned)pick(8)) | 1u);
  }
};

struct Core {
  const char* name;
  QeStructuralCore core;
  QeTruxEngine trux;
  bool closed;           // the projections keep boolean variables only
  bool hybrid_variants;  // partitioned, pruned, backjumping
};

const Core kCores[] = {
    {"hybrid", QE_CORE_HYBRID, QE_TRUX_ALLSMT, true, false},
    {"hybrid partitioned, backjumping", QE_CORE_HYBRID, QE_TRUX_ALLSMT, true, true},
    {"trux allsmt", QE_CORE_TRUX, QE_TRUX_ALLSMT, true, false},
    {"trux fm", QE_CORE_TRUX, QE_TRUX_FM, false, false},
    {"trux lw", QE_CORE_TRUX, QE_TRUX_LW, false, false},
};

// Bit i of a combination sets the i-th strategy option.
const int kOptionBits = 10;
QeStructuralOptions options_of(TarvoEnv_ptr env, const Core& core, unsigned bits)
{
  QeStructuralOptions o = Qe_Structural_get_default(env);
  o.core_engine = core.core;
  o.trux.engine = core.trux;
  o.hybrid.partitioning = o.hybrid.dagostino = o.hybrid.backjumping = core.hybrid_variants;
  o.low_level = bits & 1;
  o.analyze_conjuncts = bits & 2;
  o.preassert_conjuncts = bits & 4;
  o.incremental = bits & 8;
  o.assert_conjuncts = bits & 16;
  o.variable_sampling = bits & 32;
  o.dnf = bits & 64;
  o.dagostino = bits & 128;
  o.generate_bdds = bits & 256;
  // Inlining, with an unbounded or a bounded inliner.
  o.inline_ = bits & 512;
  o.inline_num = (int)(bits % 3);
  return o;
}

// The structural entry with a pivot (x, sampled at 0 and 1 first); null
// when it fails. `stats`, when given, receives what the run did.
node_ptr eliminate(QeModel& m, node_ptr formula, QeStructuralOptions o, StructuralStats* stats = nullptr)
{
  array_t* names = qe_get_layer_names(m.env);
  StructuralContext_ptr ctx =
      StructuralContext_create(m.bdd(), array_dup(names), "x", "0,1", true, o);
  node_ptr r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    node_ptr raw = o.low_level ? Structural_LowLevel_QuantElim(ctx, m.st(), formula)
                               : Structural_EliminateQuantifiers(ctx, m.st(), formula);
    r = _expr_remove_bdd_leaves(ctx, raw);
    Structural_expr_free(BddEnc_get_dd_manager(m.bdd()), raw);
  });
  if (stats != nullptr) *stats = *StructuralContext_get_statistics(ctx);
  StructuralContext_destroy(ctx);
  return ok ? r : nullptr;
}

std::string verdict(const std::string& assertion)
{
  return run_z3(std::string(kDecls) + "(assert " + assertion + ")\n(check-sat)\n");
}

TEST(QeStructuralOptions, EveryCombinationGivesTheSameElimination)
{
  if (!have_z3()) GTEST_SKIP() << "z3 is not installed";
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  const int rounds = zelk_test::campaign_rounds(1, 25);
  const unsigned seed = zelk_test::campaign_seed(7);
  int judged = 0;
  for (const Core& core : kCores) {
    Gen gen(m, seed, core.closed);
    for (int round = 0; round < rounds; ++round) {
      F f = gen.top();
      // Distinct results (shared nodes) and the first combination that
      // gave each.
      std::map<node_ptr, unsigned> results;
      for (unsigned bits = 0; bits < (1u << kOptionBits); ++bits) {
        node_ptr r = eliminate(m, f.e, options_of(m.env, core, bits));
        ASSERT_NE(r, nullptr) << core.name << " options " << bits << ": " << f.smt << "\n" << m.take_err();
        ASSERT_TRUE(qe_is_quantifier_free_formula(m.env, r)) << core.name << " options " << bits;
        results.emplace(r, bits);
      }
      for (auto& [r, bits] : results) {
        const std::string res = to_smtlib(r);
        EXPECT_EQ(verdict("(and " + res + " (not " + f.smt + "))"), "unsat")
            << core.name << " options " << bits << ": the result allows more than\n  " << f.smt << "\n  " << m.print(r);
        EXPECT_EQ(verdict("(and " + f.smt + " (not " + res + "))"), "unsat")
            << core.name << " options " << bits << ": the result misses part of\n  " << f.smt << "\n  " << m.print(r);
        ++judged;
      }
    }
  }
  RecordProperty("distinct_results_judged", judged);
}

}  // namespace

namespace {

// Each strategy runs when its option is set and only then, and gives the
// elimination without it: the statistics of the run tell what ran.
struct StrategyCase {
  const char* name;
  const char* formula;  // written with E<vars>. for quantifiers (see parse)
  unsigned bits;        // the option (options_of)
  int StructuralStats::*counter;
  const char* expected;  // the elimination, as model text
};

// A small reader of formulas with quantifiers: operands joined by & or |
// (left to right), each "(E vars. formula)" or model text.
node_ptr parse_at(QeModel& m, const std::string& t, size_t& i)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto skip = [&] {
    while (i < t.size() && t[i] == ' ') ++i;
  };
  node_ptr result = nullptr;
  int op = 0;
  for (;;) {
    skip();
    node_ptr operand;
    if (t.compare(i, 2, "(E") == 0) {
      i += 2;
      const size_t dot = t.find('.', i);
      const std::string vars = t.substr(i, dot - i);
      i = dot + 1;
      node_ptr body = parse_at(m, t, i);
      skip();
      ++i;  // ')'
      operand = m.exists(vars, body);
    } else if (t[i] == '(' && t.find("(E", i) < t.find(')', i)) {
      // A bracketed formula with quantifiers.
      ++i;
      operand = parse_at(m, t, i);
      skip();
      ++i;  // ')'
    } else {
      size_t depth = 0, j = i;
      for (; j < t.size(); ++j) {
        if (t[j] == '(') ++depth;
        if (t[j] == ')') {
          if (depth == 0) break;
          --depth;
        }
        if (depth == 0 && (t[j] == '&' || t[j] == '|')) break;
      }
      operand = m.expr(t.substr(i, j - i));
      i = j;
    }
    result = result == nullptr ? operand : NodeMgr_find_node(nodes, op, result, operand);
    skip();
    if (i < t.size() && (t[i] == '&' || t[i] == '|')) {
      op = t[i] == '&' ? AND : OR;
      ++i;
      continue;
    }
    return result;
  }
}

node_ptr parse(QeModel& m, const std::string& text)
{
  size_t i = 0;
  return parse_at(m, text, i);
}

TEST(QeStructuralOptions, EachStrategyRunsWhenSetAndKeepsTheResult)
{
  if (!have_z3()) GTEST_SKIP() << "z3 is not installed";
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  const StrategyCase cases[] = {
      {"dagostino", "(E x. x > 0 & b) | (E y. y > 0 & (b | d))", 1 | 128, &StructuralStats::assumed_problems, "b | d"},
      // The earlier disjunct's x is not the quantified x of the later one:
      // its negation must not prune that problem.
      {"dagostino, shadowed", "(x > 0) | (E x. x > 5 & b)", 1 | 128, nullptr, "x > 0 | b"},
      // A result found under an assumption holds only there: the second
      // reading of the same problem must not reuse it.
      {"dagostino, repeated", "((E x. x > 0 & b) | (E y. y > 0 & b)) & ((E y. y > 0 & b) | d)", 1 | 128, nullptr,
       "b"},
      {"assert_conjuncts", "(E x. x > 0 & b) & (E y. y > 0 & (b | d))", 1 | 16, nullptr, "b"},
      {"variable_sampling", "(E x. (x > 2 & b) | (x < -1 & d))", 1 | 32, &StructuralStats::samples, "b | d"},
      {"dnf", "(E x. (x > 0 | b) & (x < 1 | d))", 1 | 64, &StructuralStats::dnf_terms, "TRUE"},
      // Nine disjunctive conjuncts, each one choice (its disjuncts are
      // quantifier-free): one term.
      {"dnf, 512 terms",
       "(E x. (x > 0 | b) & (x > 1 | b) & (x > 2 | b) & (x > 3 | b) & (x > 4 | b) & (x < 0 | d) & (x + 1 < 0 | d) & "
       "(x + 2 < 0 | d) & (x + 3 < 0 | d))",
       1 | 64, &StructuralStats::dnf_terms, "b | d"},
      {"analyze_conjuncts, high level", "(E x y. x > 0 & b & y < 0 & d)", 2, &StructuralStats::clusters, "b & d"},
      {"preassert_conjuncts", "(E x y. x > 0 & b & y < 0 & (d | y > 3))", 2 | 4, &StructuralStats::clusters, "b & d"},
      {"incremental", "(E x y. x > 0 & b & y < 0 & (d | y > 3))", 2 | 8, &StructuralStats::clusters, "b & d"},
      // The pivot x: its given values 0 and 1 have no model, a model of
      // the problem gives one.
      {"pivot, high level", "(E x y. x > 3 & y > x & (b | y < 2))", 2, &StructuralStats::pivot_values, "b"},
      {"pivot, several sub-clusters", "(E x y z. x > 0 & y > x & (b | y < 0) & z < x & (d | z > 1))", 2,
       &StructuralStats::pivot_values, "b"},
  };
  for (const StrategyCase& k : cases) {
    node_ptr f = parse(m, k.formula);
    ASSERT_NE(f, nullptr) << k.name;
    for (const Core& core : {kCores[0], kCores[2]}) {
      for (bool on : {false, true}) {
        QeStructuralOptions o = options_of(m.env, core, on ? k.bits : (k.bits & 1));
        StructuralStats stats{};
        node_ptr r = eliminate(m, f, o, &stats);
        ASSERT_NE(r, nullptr) << k.name << " " << core.name << "\n" << m.take_err();
        // x may stay free: compare the results as formulas over b, d and
        // the truth of x > 0.
        const std::string expected = to_smtlib(m.expr(k.expected));
        EXPECT_EQ(verdict("(not (= " + to_smtlib(r) + " " + expected + "))"), "unsat")
            << k.name << " " << core.name << (on ? " with" : " without") << " the option: " << m.print(r);
        // Negated results reach the all-SMT problems only: the hybrid
        // engine reads a problem's own assertions.
        const bool assumes = k.counter == &StructuralStats::assumed_problems;
        if (k.counter != nullptr && !(assumes && core.core == QE_CORE_HYBRID)) {
          if (on) EXPECT_GT(stats.*k.counter, 0) << k.name << " " << core.name;
          else EXPECT_EQ(stats.*k.counter, 0) << k.name << " " << core.name;
        }
      }
    }
  }
}

// Fixed eliminations in both variants: quantifiers side by side, and the
// exact elimination of a real between two bounds.
TEST(QeStructuralOptions, FixedEliminationsInBothVariants)
{
  if (!have_z3()) GTEST_SKIP() << "z3 is not installed";
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  const struct {
    const char* formula;
    int core;  // index into kCores
    const char* expected;
  } cases[] = {
      {"(E x. x > 0) | (E y. y < 0)", 0, "TRUE"},
      {"(E x. x > 0) | (E y. y < 0)", 2, "TRUE"},
      {"(E x. x > y & x < z)", 3, "y < z"},
  };
  for (const auto& k : cases) {
    node_ptr f = parse(m, k.formula);
    ASSERT_NE(f, nullptr) << k.formula;
    for (unsigned bits : {0u, 1u}) {
      node_ptr r = eliminate(m, f, options_of(m.env, kCores[k.core], bits));
      ASSERT_NE(r, nullptr) << k.formula << "\n" << m.take_err();
      EXPECT_EQ(verdict("(not (= " + to_smtlib(r) + " " + to_smtlib(m.expr(k.expected)) + "))"), "unsat")
          << k.formula << " " << kCores[k.core].name << (bits ? " low" : " high") << " level: " << m.print(r);
    }
  }
}

// The high-level memo: a quantified problem met twice in one run is solved
// once; the same body under other quantified variables is another problem.
TEST(QeStructuralOptions, HighLevelMemoOfQuantifiedProblems)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  const struct {
    const char* formula;
    const char* expected;
    int hits;
  } cases[] = {
      {"(E x. x > 0 & b) & ((E x. x > 0 & b) | d)", "b", 1},
      {"(E c. c & b) & (E b. c & b)", "b & c", 0},
  };
  for (const auto& k : cases) {
    node_ptr f = parse(m, k.formula);
    ASSERT_NE(f, nullptr) << k.formula;
    QeStructuralOptions o = options_of(m.env, kCores[0], 0);
    StructuralContext_ptr ctx =
        StructuralContext_create(m.bdd(), array_dup(qe_get_layer_names(m.env)), nullptr, nullptr, true, o);
    node_ptr r = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      node_ptr raw = Structural_EliminateQuantifiers(ctx, m.st(), f);
      r = _expr_remove_bdd_leaves(ctx, raw);
      Structural_expr_free(BddEnc_get_dd_manager(m.bdd()), raw);
    })) << m.take_err();
    EXPECT_EQ(StructuralContext_get_memoization_hits(ctx), k.hits) << k.formula;
    StructuralContext_destroy(ctx);
    DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
    bdd_handle got = BddEnc_expr_to_bdd(m.bdd(), r, nullptr);
    bdd_handle want = BddEnc_expr_to_bdd(m.bdd(), m.expr(k.expected), nullptr);
    EXPECT_EQ(got, want) << k.formula << ": " << m.print(r);
    bdd_free(dd, got);
    bdd_free(dd, want);
  }
}

}  // namespace

namespace {

// The clusters of a formula: one BDD per distinct top-level conjunct that
// is not true, their conjunction the formula's BDD; a formula that is not a
// conjunction is one cluster, and a conjunction of true conjuncts one true
// cluster.
// The pivot text is read as a variable order: each variable it names is a
// split variable, once; the values pair with the pivot name.
TEST(QeStructuralOptions, PivotTextNamesTheSplitVariables)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  array_t* names = qe_get_layer_names(m.env);
  StructuralContext_ptr ctx = StructuralContext_create(m.bdd(), array_dup(names), "y\nx", "1,2.5", true,
                                                       Qe_Structural_get_default(m.env));
  std::vector<node_ptr> split;
  Olist_ptr vars = StructuralContext_get_split_vars(ctx);
  for (Oiter it = Olist_first(vars); !Oiter_is_end(it); it = Oiter_next(it)) split.push_back((node_ptr)Oiter_element(it));
  ASSERT_EQ(split.size(), 2u);
  EXPECT_NE(split[0], split[1]);
  for (node_ptr v : split) EXPECT_TRUE(v == m.var("x") || v == m.var("y")) << m.print(v);
  EXPECT_EQ(Olist_get_size(StructuralContext_get_split_vars_values(ctx)), 2);
  StructuralContext_destroy(ctx);
}

TEST(QeStructuralOptions, ClustersOfTheTopLevelConjuncts)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  array_t* names = qe_get_layer_names(m.env);
  StructuralContext_ptr ctx =
      StructuralContext_create(m.bdd(), array_dup(names), nullptr, nullptr, true, Qe_Structural_get_default(m.env));
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  const struct {
    const char* formula;
    int clusters;
  } cases[] = {
      {"b & (c | d) & b & !d", 4},  // b twice: one cluster each time
      {"b & (c | !c) & !d", 2},
      {"(c | !c) & (d | !d)", 1},
      {"c | !c", 1},
      {"b | c", 1},
  };
  for (const auto& k : cases) {
    node_ptr f = m.expr(k.formula);
    ClusterList_ptr clusters = StructuralContext_create_clusters(ctx, f);
    EXPECT_EQ(ClusterList_length(clusters), k.clusters) << k.formula;
    bdd_handle whole = ClusterList_get_monolithic_bdd(clusters);
    bdd_handle expected = BddEnc_expr_to_bdd(m.bdd(), f, nullptr);
    EXPECT_EQ(whole, expected) << k.formula;
    bdd_free(dd, whole);
    bdd_free(dd, expected);
    ClusterList_destroy(clusters);
  }
  // The short information of a list goes to the output stream, and the
  // list with it.
  fflush(m.out);
  const long before = ftell(m.out);
  StructuralContext_print_information(ctx, StructuralContext_create_clusters(ctx, m.expr("b & !d")));
  fflush(m.out);
  EXPECT_GT(ftell(m.out), before);
  StructuralContext_destroy(ctx);
}

}  // namespace

namespace {

// At verbose level 2 the high level shows each problem's clusters as a
// matrix: the independent part first, then the clusters by their number
// of variables; "x" marks a quantified variable, a digit the number of
// clusters a free variable occurs in.
TEST(QeStructuralOptions, ClusterMatrixAtVerboseLevelTwo)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  const int level = get_verbose_level(opts);
  set_verbose_level(opts, 2);
  QeStructuralOptions o = options_of(m.env, kCores[2], 2);
  array_t* names = qe_get_layer_names(m.env);
  StructuralContext_ptr ctx = StructuralContext_create(m.bdd(), array_dup(names), nullptr, nullptr, true, o);
  node_ptr f = parse(m, "(E x y. y < x & b & (x > 0 | d) & z > 1 & (y < 0 | b))");
  node_ptr r = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = Structural_EliminateQuantifiers(ctx, m.st(), f); });
  StructuralContext_destroy(ctx);
  set_verbose_level(opts, level);
  ASSERT_TRUE(ok) << m.take_err();
  fflush(m.out);
  std::string text;
  rewind(m.out);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, m.out)) > 0;) text.append(buf, n);
  EXPECT_NE(text.find(".. 12..  (z > 1 & b)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nxx .2.1  "), std::string::npos) << text;
  EXPECT_NE(m.print(r).find("b"), std::string::npos);
}

}  // namespace
