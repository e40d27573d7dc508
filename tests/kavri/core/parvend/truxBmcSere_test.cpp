// SERE problems of SMT BMC against a direct matcher of the same SEREs on
// every path of a small infinite-state model, the ranges of lengths, and
// the check entry with its witness traces.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

#include "trux_model.h"

namespace {

// A model with infinite domains, flattened and encoded, with its scalar
// machine only; the PSL package is started on it (the SERE rewriting
// memoises into its tables) and quit with it.
struct InfModel : trux_test::Model {
  explicit InfModel(const std::string& text) : trux_test::Model(text, SugarTarvo_Init) {}
  ~InfModel() { SugarTarvo_Quit(env); }
  InfModel(const InfModel&) = delete;
  InfModel& operator=(const InfModel&) = delete;
  std::string take(FILE* f) { return drain(f); }
  NodeMgr_ptr nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
};

// A SERE as a tree for the direct matcher and as PSL nodes.
struct Sre {
  enum Kind { Prop, Concat, Fusion, Or, And, Star, Star0, Brackets } kind;
  int atom = -1;
  std::shared_ptr<Sre> a, b;
};
using SreP = std::shared_ptr<Sre>;

// Atoms over the counter: (x now, x next or -1 when there is no next state).
struct Atom {
  const char* text;
  bool next;
  std::function<bool(double, double)> eval;
};

const std::vector<Atom>& atoms()
{
  static const std::vector<Atom> a = {
      {"x = 0", false, [](double x, double) { return x == 0; }},
      {"x >= 2", false, [](double x, double) { return x >= 2; }},
      {"x = 1 | x = 3", false, [](double x, double) { return x == 1 || x == 3; }},
      {"next(x) = x + 1", true, [](double x, double n) { return n == x + 1; }},
      {"next(x) = 0", true, [](double, double n) { return n == 0; }},
      {"TRUE", false, [](double, double) { return true; }},
      {"x < 3", false, [](double x, double) { return x < 3; }},
  };
  return a;
}

// The counter of the test: x from 0, by 0, 1 or 2, back to 0 from 4 on.
bool step(double x, double i, double& n)
{
  n = x >= 4 ? 0 : x + i;
  return true;
}

bool match(const SreP& r, const std::vector<double>& xs, int start, int end)
{
  const int k = (int)xs.size();
  switch (r->kind) {
    case Sre::Prop: {
      if (end != start + 1) return false;
      const Atom& a = atoms()[(size_t)r->atom];
      if (a.next && start + 1 >= k) return false;
      return a.eval(xs[(size_t)start], a.next ? xs[(size_t)start + 1] : 0);
    }
    case Sre::Brackets: return match(r->a, xs, start, end);
    case Sre::Concat:
      for (int i = start; i <= end; ++i) {
        if (match(r->a, xs, start, i) && match(r->b, xs, i, end)) return true;
      }
      return false;
    case Sre::Fusion:
      for (int f = start + 1; f <= end; ++f) {
        if (match(r->a, xs, start, f) && match(r->b, xs, f - 1, end)) return true;
      }
      return false;
    case Sre::Or: return match(r->a, xs, start, end) || match(r->b, xs, start, end);
    case Sre::And: return match(r->a, xs, start, end) && match(r->b, xs, start, end);
    case Sre::Star0: return start == end;
    case Sre::Star:
      if (start == end) return true;
      for (int i = start + 1; i <= end; ++i) {
        if (match(r->a, xs, start, i) && match(r, xs, i, end)) return true;
      }
      return false;
  }
  return false;
}

node_ptr to_psl(InfModel& m, const SreP& r)
{
  NodeMgr_ptr n = m.nodes();
  switch (r->kind) {
    case Sre::Prop:
      return psl_node_make_sere_propositional(
          n, Compile_compile_nextwff_from_string(m.env, m.st(), atoms()[(size_t)r->atom].text));
    case Sre::Brackets: return psl_new_node(n, PSL_SEREBRACKETS, to_psl(m, r->a), nullptr);
    case Sre::Concat: return psl_node_make_sere_concat(n, to_psl(m, r->a), to_psl(m, r->b));
    case Sre::Fusion: return psl_new_node(n, PSL_SEREFUSION, to_psl(m, r->a), to_psl(m, r->b));
    case Sre::Or: return psl_node_make_sere_compound(n, to_psl(m, r->a), OR, to_psl(m, r->b));
    case Sre::And: return psl_node_make_sere_2ampersand(n, to_psl(m, r->a), to_psl(m, r->b));
    case Sre::Star: return psl_node_make_sere_star(n, to_psl(m, r->a));
    case Sre::Star0:
      return psl_new_node(n, PSL_SEREREPEATED, psl_new_node(n, PSL_STAR, to_psl(m, r->a), nullptr),
                          psl_node_make_number(n, 0));
  }
  return nullptr;
}

SreP gen(std::mt19937& rng, int depth)
{
  auto r = std::make_shared<Sre>();
  const int pick = depth == 0 ? 0 : (int)(rng() % 11);
  static const Sre::Kind kinds[] = {Sre::Prop, Sre::Prop, Sre::Concat, Sre::Concat, Sre::Fusion,  Sre::Or,
                                    Sre::And,  Sre::Star, Sre::Star,   Sre::Star0,  Sre::Brackets};
  r->kind = kinds[pick];
  if (r->kind == Sre::Prop) {
    r->atom = (int)(rng() % atoms().size());
    return r;
  }
  r->a = gen(rng, depth - 1);
  if (r->kind == Sre::Concat || r->kind == Sre::Fusion || r->kind == Sre::Or || r->kind == Sre::And) {
    r->b = gen(rng, depth - 1);
  }
  return r;
}

// Some path of exactly k states from the initial state matching r.
bool some_path_matches(const SreP& r, int k)
{
  if (k == 0) return false;
  std::vector<double> xs{0};
  std::function<bool()> extend = [&]() {
    if ((int)xs.size() == k) return match(r, xs, 0, k);
    for (double i : {0.0, 1.0, 2.0}) {
      double n;
      step(xs.back(), i, n);
      xs.push_back(n);
      const bool ok = extend();
      xs.pop_back();
      if (ok) return true;
    }
    return false;
  };
  return extend();
}

const char* kModel =
    "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0;\n"
    "next(x) := case x >= 4 : 0; TRUE : x + i; esac;\n";

TEST(TruxBmcSere, ProblemsAgreeWithADirectMatcher)
{
  InfModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take(m.err);
  std::mt19937 rng(5);
  int checks = 0, matched = 0;
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  for (int n = 0; n < 80; ++n) {
    SreP r = gen(rng, 1 + n % 3);
    node_ptr sere = to_psl(m, r);
    for (int k = 0; k <= 5; ++k) {
      node_ptr problem = Trux_Bmc_Gen_SereProblem(enc, m.fsm(), sere, nullptr, k);
      ASSERT_NE(problem, nullptr);
      TruxEnc_push_backtrack_point(enc);
      ASSERT_EQ(TruxEnc_assert_expr(enc, problem), 0);
      const bool sat = TruxEnc_solve(enc) == 1;
      TruxEnc_pop_backtrack_point(enc);
      const bool expected = some_path_matches(r, k);
      EXPECT_EQ(sat, expected) << "SERE " << n << " k=" << k;
      matched += expected ? 1 : 0;
      ++checks;
    }
  }
  TruxEnc_destroy(enc);
  printf("SERE problems: %d checks, %d with a matching path\n", checks, matched);
  EXPECT_GT(matched, 40);
  EXPECT_LT(matched, checks - 40);
}

// Forms the match formula has no rule for are rewritten first: counted
// stars are expanded and the non-length-matching "&" is pushed onto the
// letters. The model's own formulas (bits of the input's encoding among
// them) ride along as letters of the rewritten SERE.
TEST(TruxBmcSere, ProblemsOfRewrittenSeres)
{
  InfModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take(m.err);
  NodeMgr_ptr n = m.nodes();
  auto p = [&](const char* text) {
    return psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), text));
  };
  auto counted = [&](node_ptr r, int count) {
    return psl_new_node(n, PSL_SEREREPEATED, psl_new_node(n, PSL_STAR, r, nullptr), psl_node_make_number(n, count));
  };
  auto amp = [&](node_ptr a, node_ptr b) { return psl_node_make_sere_compound(n, a, AND, b); };
  struct Case {
    const char* what;
    node_ptr sere;
    int k;
    bool sat;
  } cases[] = {
      {"{x = 0} & {x < 3}", amp(p("x = 0"), p("x < 3")), 1, true},
      {"{x >= 2} & {x < 3}", amp(p("x >= 2"), p("x < 3")), 1, false},
      {"{x = 0} & {TRUE ; x >= 2}", amp(p("x = 0"), psl_node_make_sere_concat(n, p("TRUE"), p("x >= 2"))), 2, true},
      {"{x = 0} & {TRUE ; x >= 2}", amp(p("x = 0"), psl_node_make_sere_concat(n, p("TRUE"), p("x >= 2"))), 1, false},
      {"{TRUE}[*3] ; {x >= 2}", psl_node_make_sere_concat(n, counted(p("TRUE"), 3), p("x >= 2")), 4, true},
      {"{TRUE}[*3] ; {x >= 2}", psl_node_make_sere_concat(n, counted(p("TRUE"), 3), p("x >= 2")), 3, false},
      {"{x = 0}[*2]", counted(p("x = 0"), 2), 2, true},
      {"{x >= 2}[*2]", counted(p("x >= 2"), 2), 2, false},
      {"{next(x) = x + 2}[*1] ; {x = 2}", psl_node_make_sere_concat(n, counted(p("next(x) = x + 2"), 1), p("x = 2")), 2, true},
      {"{x < 3}[*1] & {next(x) = x + 2} (next at the bound)", amp(counted(p("x < 3"), 1), p("next(x) = x + 2")), 1, false},
  };
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  for (const Case& c : cases) {
    node_ptr problem = Trux_Bmc_Gen_SereProblem(enc, m.fsm(), c.sere, nullptr, c.k);
    ASSERT_NE(problem, nullptr) << c.what << " " << m.take(m.err);
    TruxEnc_push_backtrack_point(enc);
    ASSERT_EQ(TruxEnc_assert_expr(enc, problem), 0);
    EXPECT_EQ(TruxEnc_solve(enc) == 1, c.sat) << c.what << " k=" << c.k;
    TruxEnc_pop_backtrack_point(enc);
  }
  TruxEnc_destroy(enc);
}

// Ranges and the edge cases of the match formula.
TEST(TruxBmcSere, RangesAndEdgeCases)
{
  InfModel m(kModel);
  ASSERT_TRUE(m.ok);
  NodeMgr_ptr n = m.nodes();
  auto text = [&](node_ptr e) {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), e);
    std::string r = s != nullptr ? s : "(null)";
    free(s);
    return r;
  };
  node_ptr p = psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), "x = 0"));
  node_ptr q = psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), "next(x) = 0"));
  node_ptr pp = psl_node_make_sere_concat(n, p, p);
  node_ptr star = psl_node_make_sere_star(n, p);
  node_ptr star0 = psl_new_node(n, PSL_SEREREPEATED, psl_new_node(n, PSL_STAR, p, nullptr), psl_node_make_number(n, 0));
  node_ptr bounded_or = psl_node_make_sere_compound(n, star, OR, pp);
  struct Case {
    node_ptr sere;
    int min, max;
  } ranges[] = {{p, 1, 1},
                {pp, 2, 2},
                {psl_new_node(n, PSL_SEREFUSION, pp, p), 2, 2},
                {star, 0, -1},
                {star0, 0, -1},
                {bounded_or, 0, -1},  // an unbounded side makes the disjunction unbounded
                {psl_node_make_sere_2ampersand(n, star, pp), 2, 2}};
  for (const Case& c : ranges) {
    node_ptr r = trux_bmc_gen_seresat_range_compute(m.env, c.sere);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(node_get_int(car(r)), c.min) << text(c.sere);
    EXPECT_EQ(node_get_int(cdr(r)), c.max) << text(c.sere);
  }
  // Matches longer than the bounded side of a disjunction are found.
  EXPECT_NE(text(Trux_Bmc_Gen_SereSat(m.env, bounded_or, 9, 0, 6)), "FALSE");
  EXPECT_EQ(text(Trux_Bmc_Gen_SereSat(m.env, pp, 9, 0, 3)), "FALSE");  // longer than the range
  EXPECT_EQ(text(Trux_Bmc_Gen_SereSat(m.env, star, 9, 2, 2)), "TRUE");
  EXPECT_EQ(text(Trux_Bmc_Gen_SereSat(m.env, star0, 9, 2, 3)), "FALSE");
  EXPECT_EQ(text(Trux_Bmc_Gen_SereSat(m.env, q, 3, 2, 3)), "FALSE");  // next at the bound
  EXPECT_NE(text(Trux_Bmc_Gen_SereSat(m.env, q, 4, 2, 3)), "FALSE");
  // A form the encoding does not measure: no range, and a message.
  node_ptr plus = psl_new_node(n, PSL_SEREREPEATED, psl_new_node(n, PSL_PLUS, p, nullptr), nullptr);
  m.take(m.err);
  EXPECT_EQ(trux_bmc_gen_seresat_range_compute(m.env, plus), nullptr);
  EXPECT_NE(m.take(m.err).find("not handled expression"), std::string::npos);
  EXPECT_EQ(Trux_Bmc_Gen_SereSat(m.env, psl_node_make_sere_concat(n, p, plus), 9, 0, 2), nullptr);
}

// The check entry: no witness at length 0, then the first witness with a
// trace of the matched path, replayed on the model; an unencodable SERE is
// refused after the smaller lengths.
TEST(TruxBmcSere, CheckEntryWitnessesAndRefusals)
{
  InfModel m(kModel);
  ASSERT_TRUE(m.ok);
  NodeMgr_ptr n = m.nodes();
  node_ptr zero = psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), "x = 0"));
  node_ptr high = psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), "x >= 3"));
  node_ptr any = psl_node_make_sere_star(
      n, psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), "TRUE")));
  // x = 0, anything, then x >= 3: at least x = 0, 2, 4 (three states).
  node_ptr sere = psl_node_make_sere_concat(n, zero, psl_node_make_sere_concat(n, any, high));
  Prop_ptr prop = Prop_create_partial(m.env, sere, Prop_Psl);
  Prop_set_status(prop, Prop_Unchecked);
  ASSERT_EQ(Parvend_bmc_check_sere(m.env, prop, 6), 0) << m.take(m.err);
  const std::string out = m.take(m.out);
  EXPECT_NE(out.find("-- no witness found with bound 0\n-- no witness found with bound 1\n"
                     "-- no witness found with bound 2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("is true"), std::string::npos) << out;
  ASSERT_EQ(Prop_get_status(prop), Prop_True);
  ASSERT_GE(Prop_get_trace(prop), 1);
  Trace_ptr t = TraceMgr_get_trace_at_index((TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR), Prop_get_trace(prop) - 1);
  EXPECT_EQ(Trace_get_length(t), 2u);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
  EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, nullptr));
  SMTCompleteTraceExecutor_destroy(exec);
  TruxEnc_destroy(enc);
  Prop_destroy(prop);

  node_ptr plus = psl_new_node(n, PSL_SEREREPEATED, psl_new_node(n, PSL_PLUS, zero, nullptr), nullptr);
  Prop_ptr bad = Prop_create_partial(m.env, plus, Prop_Psl);
  Prop_set_status(bad, Prop_Unchecked);
  EXPECT_EQ(Parvend_bmc_check_sere(m.env, bad, 3), 1);
  EXPECT_NE(m.take(m.err).find("The encoding of the sere failed"), std::string::npos);
  EXPECT_EQ(Prop_get_status(bad), Prop_Unchecked);
  Prop_destroy(bad);
}

}  // namespace

// The formulas of the model and of the steps (word arithmetic, casts,
// bit selections) reach the match formula whole.
TEST(TruxBmcSere, ModelFormulasOverWords)
{
  InfModel m("MODULE main\nVAR w : unsigned word[3]; b : boolean;\nASSIGN init(w) := 0ud3_0;\n"
             "next(w) := w + 0ud3_1; next(b) := bool(w[0:0]);\n");
  ASSERT_TRUE(m.ok) << m.take(m.err);
  NodeMgr_ptr n = m.nodes();
  auto p = [&](const char* text) {
    return psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), text));
  };
  struct Case {
    const char* what;
    node_ptr sere;
    int k;
    bool sat;
  } cases[] = {
      {"{w = 0ud3_0} ; {w[0:0] = 0ud1_1}", psl_node_make_sere_concat(n, p("w = 0ud3_0"), p("w[0:0] = 0ud1_1")), 2, true},
      {"{w = 0ud3_0} ; {toint(w) = 2}", psl_node_make_sere_concat(n, p("w = 0ud3_0"), p("toint(w) = 2")), 2, false},
      {"{TRUE}[*] ; {bool(w[1:1])}", psl_node_make_sere_concat(n, psl_node_make_sere_star(n, p("TRUE")), p("bool(w[1:1])")), 3, true},
  };
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  for (const Case& c : cases) {
    node_ptr problem = Trux_Bmc_Gen_SereProblem(enc, m.fsm(), c.sere, nullptr, c.k);
    ASSERT_NE(problem, nullptr) << c.what << " " << m.take(m.err);
    TruxEnc_push_backtrack_point(enc);
    ASSERT_EQ(TruxEnc_assert_expr(enc, problem), 0);
    EXPECT_EQ(TruxEnc_solve(enc) == 1, c.sat) << c.what << " k=" << c.k;
    TruxEnc_pop_backtrack_point(enc);
  }
  TruxEnc_destroy(enc);
}

// The final condition constrains the last state of the matched path: the
// initial state at bound 1, the state of step k-1 later on.
TEST(TruxBmcSere, FinalConditionOnTheLastState)
{
  InfModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take(m.err);
  NodeMgr_ptr n = m.nodes();
  node_ptr any = psl_node_make_sere_star(
      n, psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), "TRUE")));
  struct Case {
    const char* condition;
    int k;
    bool sat;
  } cases[] = {{"x = 0", 1, true}, {"x = 1", 1, false}, {"x = 2", 2, true}, {"x = 5", 3, false}};
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  for (const Case& c : cases) {
    node_ptr cond = Compile_compile_nextwff_from_string(m.env, m.st(), c.condition);
    node_ptr problem = Trux_Bmc_Gen_SereProblem(enc, m.fsm(), any, cond, c.k);
    ASSERT_NE(problem, nullptr) << c.condition;
    TruxEnc_push_backtrack_point(enc);
    ASSERT_EQ(TruxEnc_assert_expr(enc, problem), 0);
    EXPECT_EQ(TruxEnc_solve(enc) == 1, c.sat) << c.condition << " k=" << c.k;
    TruxEnc_pop_backtrack_point(enc);
  }
  TruxEnc_destroy(enc);
}

// The witness of bound i is the matched path of i states, a trace of i - 1
// steps. Input: x from 1, next(x) = x + 1, the SERE {x = 1}, witnessed at
// bound 1: a trace of i = 1 step would add a state at time 1 that no
// constraint of the problem reaches (x there is whatever the solver left,
// not 2), and the witness would not replay on the model.
TEST(TruxBmcSere, WitnessTraceHasTheMatchedStatesOnly)
{
  InfModel m("MODULE main\nVAR x : integer;\nASSIGN init(x) := 1; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok) << m.take(m.err);
  NodeMgr_ptr n = m.nodes();
  struct Case {
    const char* sere;  // a propositional step, or two in sequence
    const char* then;
    int bound;
    unsigned steps;
  } cases[] = {{"x = 1", nullptr, 1, 0u}, {"x = 1", "x = 2", 2, 1u}};
  auto trace_mgr = (TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR);
  for (const Case& c : cases) {
    node_ptr sere = psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), c.sere));
    if (c.then != nullptr) {
      sere = psl_node_make_sere_concat(
          n, sere, psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), c.then)));
    }
    Prop_ptr prop = Prop_create_partial(m.env, sere, Prop_Psl);
    Prop_set_status(prop, Prop_Unchecked);
    ASSERT_EQ(Parvend_bmc_check_sere(m.env, prop, 3), 0) << m.take(m.err);
    const std::string out = m.take(m.out);
    EXPECT_NE(out.find("-- no witness found with bound " + std::to_string(c.bound - 1) + "\n"), std::string::npos)
        << out;
    ASSERT_EQ(Prop_get_status(prop), Prop_True) << c.sere;
    ASSERT_GE(Prop_get_trace(prop), 1);
    Trace_ptr t = TraceMgr_get_trace_at_index(trace_mgr, Prop_get_trace(prop) - 1);
    EXPECT_EQ(Trace_get_length(t), c.steps) << c.sere;
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
    EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, nullptr)) << c.sere;
    SMTCompleteTraceExecutor_destroy(exec);
    TruxEnc_destroy(enc);
    Prop_destroy(prop);
  }
}

// A SERE the match formula has no rule for ({x = 1}[+], goto and counted
// non-star repetitions) gives no problem at bound 1 either: conjoined as
// if it were TRUE, it would let the initial state x = 0 match.
TEST(TruxBmcSere, UnhandledSereAtBoundOneGivesNoProblem)
{
  InfModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take(m.err);
  NodeMgr_ptr n = m.nodes();
  node_ptr one = psl_node_make_sere_propositional(n, Compile_compile_nextwff_from_string(m.env, m.st(), "x = 1"));
  auto rep = [&](PslOp kind, node_ptr count) {
    return psl_new_node(n, PSL_SEREREPEATED, psl_new_node(n, kind, one, nullptr), count);
  };
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  for (node_ptr sere : {rep(PSL_PLUS, nullptr), rep(PSL_STAREQ, psl_node_make_number(n, 1)),
                        rep(PSL_STARMINUSGT, psl_node_make_number(n, 1))}) {
    EXPECT_EQ(Trux_Bmc_Gen_SereProblem(enc, m.fsm(), sere, nullptr, 1), nullptr);
  }
  TruxEnc_destroy(enc);
}
