// The rewrite of parametric obligations on single formulas: iterative
// formulas over parameter ranges, parametric array indexes, parametric
// connections and bounds, each over a given set of configurations.
#include <algorithm>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/st.h"
#include "zelk/core/ParamRefinementChecker.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkAssignmentsCollector.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/param/ZelkParamRefinement.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk_fixture.h"

namespace {

const char* kSpec =
    "COMPONENT System system\n"
    " INTERFACE\n"
    "  PARAMETER n : 1..5;\n"
    "  PARAMETER m : 0..3;\n"
    "  INPUT PORT x : array(6) of boolean;\n"
    "  INPUT PORT y : array(6) of boolean;\n"
    "  OUTPUT PORT t : array(n) of boolean;\n"
    "  OUTPUT PORT u : array(n) of boolean;\n"
    "  OUTPUT PORT v : array(n) of boolean;\n"
    "  DEFINE twice := n + n;\n"
    "  CONTRACT all assume : TRUE; guarantee : big_and(for 0 <= i < n, x[i]);\n"
    "  CONTRACT some assume : TRUE; guarantee : big_or(for m < i <= n, x[i]);\n"
    "  CONTRACT last assume : TRUE; guarantee : y[n - 1];\n"
    "  CONTRACT fixed assume : TRUE; guarantee : y[2 + 1];\n"
    "  CONTRACT tap assume : TRUE; guarantee : t[1] & t[n - 2];\n"
    "  CONTRACT head assume : TRUE; guarantee : u[1];\n"
    "  CONTRACT ahead assume : TRUE; guarantee : v[n - 1];\n"
    " REFINEMENT\n"
    "  SUB s : array(n) of Stage;\n"
    "  CONNECTION t[i] := s[i].o for 0 <= i < n;\n"
    "  CONNECTION u[i] := s[i].o for 0 <= i < n - 1;\n"
    "  CONNECTION v[i + 1] := s[i + 1].o for 0 <= i < n - 1;\n"
    "COMPONENT Stage\n"
    " INTERFACE\n"
    "  OUTPUT PORT o : boolean;\n";

struct ParamRefinementRewrite : ::testing::Test {
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr sys = nullptr;

  void SetUp() override
  {
    ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, kSpec, false), 0);
    spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
    ASSERT_NE(spec, nullptr) << t.take_err();
    sys = ZelkSpec_get_system(spec);
  }
  void TearDown() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }

  ZelkParamObligations po(const std::vector<std::pair<int, int>>& values) const
  {
    ZelkParamObligations p{spec, sys, sys, {}, {}};
    for (auto [n, m] : values) {
      p.configs.push_back({{ZelkNode_normalize(t.env, t.atom("n")), t.num(n)},
                           {ZelkNode_normalize(t.env, t.atom("m")), t.num(m)}});
    }
    // The bounds map the preparation makes from these configurations.
    if (!values.empty()) {
      int n_lo = values[0].first, n_hi = n_lo, m_lo = values[0].second, m_hi = m_lo;
      for (auto [n, m] : values) {
        n_lo = std::min(n_lo, n), n_hi = std::max(n_hi, n), m_lo = std::min(m_lo, m), m_hi = std::max(m_hi, m);
      }
      p.bounds = {{ZelkNode_normalize(t.env, t.atom("n")), t.num(n_lo), t.num(n_hi)},
                  {ZelkNode_normalize(t.env, t.atom("m")), t.num(m_lo), t.num(m_hi)}};
    }
    return p;
  }
  node_ptr guarantee(const char* contract) const
  {
    return ZelkContract_get_guarantee(ZelkComponent_get_contract(sys, t.atom(contract)));
  }
  std::string rewrite(const ZelkParamObligations& p, const char* contract) const
  {
    return t.text(ZelkParamRefinement_transform(p, guarantee(contract)));
  }
};

TEST_F(ParamRefinementRewrite, IterativeFormulasExpandOverTheLargestRange)
{
  // n between 2 and 5: the instances 0 .. 4, each under its range test.
  EXPECT_EQ(rewrite(po({{2, 0}, {3, 0}, {5, 0}}), "all"),
            "(((((!(0 < n) | x[0]) & (!(1 < n) | x[1])) & (!(2 < n) | x[2])) & (!(3 < n) | x[3])) & (!(4 < n) | x[4]))");
  // A lower end over a parameter starts at its smallest value, also under a
  // strict comparison (the instance i = 1 stays under its test m < 1); an
  // inclusive upper end keeps its largest value.
  EXPECT_EQ(rewrite(po({{2, 1}, {3, 2}}), "some"),
            "((((m < 1 & 1 <= n) & x[1]) | ((m < 2 & 2 <= n) & x[2])) | ((m < 3 & 3 <= n) & x[3]))");
  // One configuration fixes the range; the tests stay over the parameter.
  EXPECT_EQ(rewrite(po({{2, 0}}), "all"), "((!(0 < n) | x[0]) & (!(1 < n) | x[1]))");
}

TEST_F(ParamRefinementRewrite, ParametricIndexesBecomeIfThenElse)
{
  // n - 1 ranges over 2 .. 4: three cases, the largest tested outermost.
  EXPECT_EQ(rewrite(po({{3, 0}, {4, 0}, {5, 0}}), "last"),
            " (n - 1 = 4 ? y[4] :  (n - 1 = 3 ? y[3] : y[2]) ) ");
  // Values the configurations skip (n - 1 is 2 or 4) are tested too: the
  // cases run over the whole range between the smallest and the largest.
  EXPECT_EQ(rewrite(po({{3, 0}, {5, 0}}), "last"), " (n - 1 = 4 ? y[4] :  (n - 1 = 3 ? y[3] : y[2]) ) ");
  // An index that folds to a number stays as it is.
  EXPECT_EQ(rewrite(po({{3, 0}, {4, 0}}), "fixed"), "y[3]");
}

TEST_F(ParamRefinementRewrite, ParametricConnectionsDriveTheirInstances)
{
  // t has n elements, which the bound of its connection ranges over: the
  // upper comparison is left to the array's type. t[1] is driven by s[1].o;
  // for t[n - 2] the connection's index variable becomes n - 2 (its lower
  // comparison the condition, s[n - 2].o read over the values n - 2 takes
  // where the condition holds); undriven, it is the element its index
  // names.
  EXPECT_EQ(rewrite(po({{2, 0}, {3, 0}}), "tap"),
            "(s[1].o &  (0 <= n - 2 ?  (n - 2 = 1 ? s[1].o : s[0].o)  :  (n - 2 = 1 ? t[1] : t[0]) ) )");
  // A bound that stops below the array's size keeps its upper comparison.
  EXPECT_EQ(rewrite(po({{2, 0}, {3, 0}}), "head"), " (1 < n - 1 ? s[1].o : u[1]) ");
  // A left index written as an expression of the index variable stands for
  // the identifier's index as a whole: i + 1 becomes n - 1 where it is
  // written, and the bounds keep the variable itself (such an obligation
  // names i and does not compile over the largest-size instance: the
  // component is then checked configuration by configuration).
  EXPECT_EQ(rewrite(po({{2, 0}, {3, 0}}), "ahead"),
            " ((i < n - 1 & 0 <= i) ?  (n - 1 = 2 ? s[2].o : s[1].o)  :  (n - 1 = 2 ? v[2] : v[1]) ) ");
}

// The contract logger's lines at level 3 while `body` runs.
template <typename F>
std::string logged_at_level_3(const ZelkEnv& t, F body)
{
  OStream_ptr log = Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(t.env, ZELK_ENV_LOGGER));
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  FILE* saved = OStream_reset_stream(log);
  OStream_set_stream(log, f);
  set_verbose_level(OptsHandler_of(t.env), 3);
  body();
  set_verbose_level(OptsHandler_of(t.env), 0);
  OStream_reset_stream(log);
  OStream_set_stream(log, saved);
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}

TEST_F(ParamRefinementRewrite, BoundsAreTheCornersOfTheParameterBox)
{
  node_ptr n = t.atom("n");
  node_ptr m = t.atom("m");
  // n ranges over 1..5 and m over 0..3: n + m takes its extremes at the
  // corners (1, 0) and (5, 3), which no configuration has.
  const ZelkParamObligations p = po({{1, 0}, {3, 3}, {5, 1}});
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, t.find(PLUS, n, m), 0), 1);
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, t.find(PLUS, n, m), 1), 8);
  // A non-monotone expression: (n - 3) * (n - 3) is 0 at n = 3, which the
  // corners n = 1 and n = 5 of the box miss; the configurations' values
  // widen the corners.
  node_ptr d = t.find(MINUS, n, t.num(3));
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, t.find(TIMES, d, d), 0), 0);
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, t.find(TIMES, d, d), 1), 4);
  // A definition is read as its body.
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, t.atom("twice"), 0), 2);
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, t.find(MINUS, t.atom("twice"), m), 1), 10);
  // One that neither the corners nor a configuration give a value is
  // outside the rewrite.
  EXPECT_THROW(ZelkParamRefinement_resolve_bounds_with_assoc(p, t.atom("x"), 1), ZelkParamRefinementUnsupported);
}

// The corners are those of the bounds map the obligations are given (the
// preparation's), widened to the configurations' values.
TEST_F(ParamRefinementRewrite, BoundsAreTheCornersOfTheGivenBoundsMap)
{
  node_ptr n = ZelkNode_normalize(t.env, t.atom("n"));
  ZelkParamObligations p{spec, sys, sys, {{{n, t.num(2)}}, {{n, t.num(3)}}}, {}};
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, n, 1), 3);
  p.bounds = {{n, t.num(1), t.num(5)}};
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, n, 1), 5);
  EXPECT_EQ(ZelkParamRefinement_resolve_bounds_with_assoc(p, n, 0), 1);
}

TEST_F(ParamRefinementRewrite, BoundsEvaluateOneCombinationPerCorner)
{
  node_ptr n = ZelkNode_normalize(t.env, t.atom("n"));
  node_ptr m = ZelkNode_normalize(t.env, t.atom("m"));
  node_ptr k = ZelkNode_normalize(t.env, t.atom("k"));
  ZelkParamObligations p{spec, sys, sys, {}, {}};
  p.configs.push_back({{n, t.num(1)}, {m, t.num(0)}, {k, t.num(2)}});
  p.configs.push_back({{n, t.num(4)}, {m, t.num(2)}, {k, t.num(7)}});
  p.bounds = {{n, t.num(1), t.num(4)}, {m, t.num(0), t.num(2)}, {k, t.num(2), t.num(7)}};
  struct Case {
    node_ptr e;
    int mode;
    long value;
    const char* combinations;
  } cases[] = {
      {t.find(PLUS, t.num(2), t.num(3)), 1, 5, "Found 1 combinations"},
      {t.find(MINUS, n, m), 1, 4, "Found 4 combinations"},
      {t.find(PLUS, t.find(PLUS, n, m), k), 1, 13, "Found 8 combinations"},
      {t.find(MINUS, t.find(MINUS, n, m), k), 0, -8, "Found 8 combinations"},
  };
  for (const Case& c : cases) {
    long got = 0;
    const std::string log =
        logged_at_level_3(t, [&] { got = ZelkParamRefinement_resolve_bounds_with_assoc(p, c.e, c.mode); });
    EXPECT_EQ(got, c.value) << t.text(c.e);
    EXPECT_NE(log.find(std::string("ZelkParamRefinement_resolve_bounds_with_assoc: ") + c.combinations),
              std::string::npos)
        << log;
  }
}

}  // namespace

namespace {

// Sizes that the largest values do not maximise are outside the rewrite:
// an array of sub-components, or a sub-component's port array.
TEST(ParamRefinementSizes, LargestValuesMustGiveTheLargestSizes)
{
  ZelkEnv t;
  struct Case {
    const char* size;
    int largest_k1;  // the value of s[1].k the largest instance was made with
    bool covered;
  } cases[] = {{"n", 2, true}, {"n + 1", 2, true}, {"4 - n", 2, false}, {"n", 1, false}};
  for (const Case& c : cases) {
    const std::string text = std::string("COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n") +
                             " REFINEMENT\n  SUB s : array(" + c.size + ") of Stage;\n" +
                             "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..2;\n"
                             "  OUTPUT PORT w : array(k) of boolean;\n";
    ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, text.c_str(), false), 0);
    ZelkSpec_ptr spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
    ASSERT_NE(spec, nullptr) << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
    node_ptr n = ZelkNode_normalize(t.env, t.atom("n"));
    auto k_of = [&](int i) {
      return ZelkNode_normalize(t.env, t.find(DOT, t.find(ARRAY, t.atom("s"), t.num(i)), t.atom("k")));
    };
    // The configurations: n in 1..3, every instance's k 1 or 2.
    ZelkParamObligations po{spec, sys, sys, {}, {{n, t.num(3)}}};
    for (int i = 0; i < 4; ++i) po.largest_values[k_of(i)] = t.num(i == 1 ? c.largest_k1 : 2);
    for (int v = 1; v <= 3; ++v) {
      for (int k = 1; k <= 2; ++k) {
        ZelkParamValues cfg{{n, t.num(v)}};
        for (int i = 0; i < 4; ++i) cfg[k_of(i)] = t.num(k);
        po.configs.push_back(cfg);
      }
    }
    if (c.covered) {
      EXPECT_NO_THROW(ZelkParamRefinement_check_largest_sizes(po)) << c.size;
    } else {
      EXPECT_THROW(ZelkParamRefinement_check_largest_sizes(po), ZelkParamRefinementUnsupported) << c.size;
    }
    ZelkSpec_destroy(spec);
  }
}

}  // namespace

namespace {

// The decision-diagram package the assignments collector's encodings need,
// started as the shell does when the environment has none.
struct DdScope {
  TarvoEnv_ptr env;
  bool own;
  explicit DdScope(TarvoEnv_ptr e) : env(e), own(!TarvoEnv_has_value(e, ENV_DD_VARS_HANDLER))
  {
    if (own) Dd_init(env);
  }
  ~DdScope()
  {
    if (own) Dd_quit(env);
  }
};

// The specification of `text`, read and compiled; null after an error.
ZelkSpec_ptr compile_text(ZelkEnv& t, const char* text)
{
  if (ZelkParser_ReadJOVFromString(t.env, text, false) != 0) return nullptr;
  return ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
}

// A parametric refinement checker of a specification with its architecture
// parameters preprocessed, not yet prepared; the checker and its
// instantiator go with it.
struct CheckerOf {
  DdScope dd;
  ZelkInstantiator_ptr inst;
  ParamRefinementChecker_ptr checker;
  CheckerOf(ZelkEnv& t, ZelkSpec_ptr spec)
      : dd(t.env),
        inst(ZelkInstantiator_create(spec, ZelkParamFileHandler_create_from_cons(t.env, nullptr))),
        checker(ParamRefinementChecker_create(inst, ZelkAssignmentsCollector_create(inst, t.env), false, nullptr))
  {
    ZelkInstantiator_preprocess_arch_parameters(inst);
  }
  ~CheckerOf()
  {
    ParamRefinementChecker_destroy(checker);
    ZelkInstantiator_destroy(inst);
  }
};

// The preparation keeps, per component type, the names its assignments
// give a value and each numeric parameter's smallest and largest value
// over the admissible assignments (not over the declared range: 1 and 4 are
// excluded, and a sub-component's parameter keeps its own bounds).
TEST(ParamRefinementPreparation, BoundsAreThoseOfTheAssignments)
{
  ZelkEnv t;
  const char* text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..4;\n  PARAMETER ASSUMPTIONS n != 1 and n != 4;\n"
      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n"
      "  CONTRACT c assume : TRUE; guarantee : always (y = x);\n"
      " REFINEMENT\n  SUB s : array(n) of Stage;\n  CONNECTION s[i].i := x for 0 <= i < n;\n"
      "  CONNECTION y := s[n - 1].o;\n  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 0..5;\n  PARAMETER ASSUMPTIONS k >= 2 and k <= 3;\n"
      "  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o = i);\n";
  ZelkSpec_ptr spec = compile_text(t, text);
  ASSERT_NE(spec, nullptr) << t.take_err();
  CheckerOf of(t, spec);
  ParamRefinementChecker_ptr checker = of.checker;
  EXPECT_TRUE(ParamRefinementChecker_get_bounds(checker, t.atom("System")).empty());  // not prepared yet
  ParamRefinementChecker_prepare(checker);
  auto describe = [&](const char* component) {
    std::string out;
    for (const ParamRefinementBound& b : ParamRefinementChecker_get_bounds(checker, t.atom(component))) {
      out += t.text(b.name) + " " + t.text(b.smallest) + ".." + t.text(b.largest) + ";";
    }
    return out;
  };
  auto names = [&](const char* component) {
    std::string out;
    for (node_ptr n : ParamRefinementChecker_get_param_names(checker, t.atom(component))) out += t.text(n) + ";";
    return out;
  };
  // The system's assignments give n and the k of every stage they have.
  EXPECT_EQ(describe("System"), "n 2..3;s[0].k 2..3;s[1].k 2..3;s[2].k 2..3;");
  EXPECT_EQ(names("System"), "n;s[0].k;s[1].k;s[2].k;");
  EXPECT_EQ(describe("Stage"), "k 2..3;");
  EXPECT_TRUE(ParamRefinementChecker_get_bounds(checker, t.atom("Nothing")).empty());
}

// The preparation declares in the component itself its parametric ports at
// their widest range and largest size, its arrays of sub-components at
// their largest size and its refinement-level symbols (a behaviour variable
// whose type reads a parameter with the type that holds every
// configuration's values); the parametric declarations stay as written.
TEST(ParamRefinementPreparation, DeclaresTheLargestSizesInTheComponent)
{
  ZelkEnv t;
  const char* text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..4;\n  PARAMETER ASSUMPTIONS n != 1 and n != 4;\n"
      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n  OUTPUT PORT v : array(n) of 0..n;\n"
      "  OUTPUT PORT u : array (n - 1)..3 of boolean;\n"
      "  CONTRACT c assume : TRUE; guarantee : always (y = x);\n"
      " REFINEMENT\n  SUB s : array(n) of Stage;\n  VAR w : 0..n;\n  CONNECTION s[i].i := x for 0 <= i < n;\n"
      "  CONNECTION y := s[n - 1].o;\n  CONNECTION v[i] := w for 0 <= i < n;\n"
      "  CONNECTION u[i] := x for n - 1 <= i <= 3;\n  CONTRACT c REFINEDBY s[i].g for 0 <= i < n;\n"
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o = i);\n";
  ZelkSpec_ptr spec = compile_text(t, text);
  ASSERT_NE(spec, nullptr) << t.take_err();
  CheckerOf of(t, spec);
  ParamRefinementChecker_ptr checker = of.checker;
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  EXPECT_FALSE(ZelkComponent_is_symbol_declared(sys, t.atom("v")));
  ParamRefinementChecker_prepare(checker);
  SymbTable_ptr st = ZelkComponent_get_symb_table(sys);
  auto type_of = [&](const char* name, int index = -1) {
    node_ptr n = index < 0 ? t.atom(name) : t.elem(t.atom(name), index);
    if (!SymbTable_is_symbol_var(st, ZelkComponent_resolve(sys, n))) return std::string("none");
    SymbType_ptr type = SymbTable_get_var_type(st, ZelkComponent_resolve(sys, n));
    if (type == nullptr) return std::string("none");
    char* s = SymbType_sprint(type, (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER));
    std::string out = s;
    free(s);
    return out;
  };
  // n is 2 or 3: v has the elements 0..2 over 0..3, u from 1 to 3.
  EXPECT_EQ(type_of("v", 0) + ";" + type_of("v", 2) + ";" + type_of("v", 3), "{0, 1, 2, 3};{0, 1, 2, 3};none");
  EXPECT_EQ(type_of("u", 0) + ";" + type_of("u", 1) + ";" + type_of("u", 3), "none;boolean;boolean");
  EXPECT_EQ(type_of("w"), "{0, 1, 2, 3}");
  std::string subs;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
    subs += t.text(car((node_ptr)Oiter_element(it))) + ";";
  }
  EXPECT_EQ(subs, "s[0];s[1];s[2];");
  // The stages' ports are refinement-level symbols of the system.
  EXPECT_TRUE(ZelkComponent_is_symbol_declared(sys, t.find(DOT, t.elem(t.atom("s"), 2), t.atom("o"))));
  EXPECT_FALSE(ZelkComponent_is_symbol_declared(sys, t.find(DOT, t.elem(t.atom("s"), 3), t.atom("o"))));
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_param_sub_list(sys)), 1);
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_param_ports(sys)), 2);
  // The plain connection y := s[n - 1].o, whose index reads n, is a
  // parametric connection now, after those written so, with guard TRUE and
  // no bounds.
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_connection_list(sys)), 0);
  std::string conns;
  for (Oiter it = Olist_first(ZelkComponent_get_param_connections(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ParamZelkConnection_ptr)Oiter_element(it);
    Olist_ptr bounds = ParamZelkConnection_get_iteration_bounds(k);
    const bool bounded = bounds != nullptr && !Olist_is_empty(bounds);
    conns += t.text(ParamZelkConnection_get_left_side(k)) + " if " + t.text(ParamZelkConnection_get_guard(k)) +
             (bounded ? " for;" : ";");
  }
  EXPECT_EQ(conns.substr(conns.rfind(';', conns.size() - 2) + 1), "y if TRUE;") << conns;
}

// The port arrays of a sub-component type sized by its own parameter,
// which the parent sets through a connection (array(k), the range 0..k
// read as a size): the type gets the largest size any of its
// configurations gives them.
TEST(ParamRefinementPreparation, PortArraysSizedByASubComponentsParameter)
{
  ZelkEnv t;
  const char* text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..3;\n"
      "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n"
      "  CONTRACT c assume : TRUE; guarantee : always (y -> x);\n"
      " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.k := n;\n  CONNECTION s.i := x;\n"
      "  CONNECTION y := s.o;\n  CONTRACT c REFINEDBY s.g;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n"
      "  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
      "  OUTPUT PORT a : array(k) of boolean;\n  OUTPUT PORT w : array(k) of boolean;\n"
      "  OUTPUT PORT v : array(k) of boolean;\n"
      "  CONTRACT g assume : TRUE; guarantee : always (o -> i);\n";
  ZelkSpec_ptr spec = compile_text(t, text);
  ASSERT_NE(spec, nullptr) << t.take_err();
  CheckerOf of(t, spec);
  ParamRefinementChecker_prepare(of.checker);
  ZelkComponent_ptr stage = ZelkSpec_get_component(spec, t.atom("Stage"));
  ASSERT_NE(stage, nullptr);
  SymbTable_ptr st = ZelkComponent_get_symb_table(stage);
  auto type_of = [&](const char* name, int index) {
    node_ptr n = ZelkComponent_resolve(stage, t.elem(t.atom(name), index));
    if (!SymbTable_is_symbol_var(st, n)) return std::string("none");
    SymbType_ptr type = SymbTable_get_var_type(st, n);
    if (type == nullptr) return std::string("none");
    char* s = SymbType_sprint(type, (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER));
    std::string out = s;
    free(s);
    return out;
  };
  for (const char* port : {"a", "w", "v"}) {
    EXPECT_EQ(type_of(port, 0) + ";" + type_of(port, 2) + ";" + type_of(port, 3), "boolean;boolean;none") << port;
  }
}

}  // namespace

namespace {

// A refining item that names a sub-component's contract family as a whole
// gives the family's guarded normalised guarantee under the instance, its
// index variable put under the instance too, where it names nothing; one
// that names no contract of the instance gives nothing.
TEST(ParamRefinementItems, WholeFamilyAndMissingContract)
{
  ZelkEnv t;
  const char* text =
      "COMPONENT System system\n INTERFACE\n  INPUT PORT x : 0..3;\n  OUTPUT PORT y : 0..3;\n"
      "  CONTRACT c assume : always (x >= 1); guarantee : always (y >= 1);\n"
      "  CONTRACT d assume : always (x >= 1); guarantee : always (y >= 1);\n"
      "  CONTRACT e assume : always (x >= 1); guarantee : always (y >= 1);\n"
      " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.i := x;\n  CONNECTION y := s.o;\n"
      "  CONTRACT c REFINEDBY s.g;\n  CONTRACT d REFINEDBY s.g;\n  CONTRACT e REFINEDBY s.h;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 1..3;\n  INPUT PORT i : 0..3;\n  OUTPUT PORT o : 0..3;\n"
      "  CONTRACT g assume : always (i >= 1); guarantee : always (o >= i);\n"
      "  CONTRACT h[j] (for all j, 0 <= j < k) assume : always (i >= 1); guarantee : always (o >= j + 1);\n";
  ZelkSpec_ptr spec = compile_text(t, text);
  ASSERT_NE(spec, nullptr) << t.take_err();
  CheckerOf of(t, spec);
  ZelkInstantiator_ptr inst = of.inst;
  ParamRefinementChecker_ptr checker = of.checker;
  ParamRefinementChecker_prepare(checker);
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  const ZelkParamObligations p{spec, sys, sys, {}, {}};
  // c is refined by s.g, d by s.g and s.q (a contract Stage does not have:
  // the compiler refuses it, so it is added to the set here), e by the
  // family s.h.
  node_ptr c = ZelkNode_normalize(t.env, t.atom("c"));
  node_ptr d = ZelkNode_normalize(t.env, t.atom("d"));
  {
    hash_ptr sets = ZelkComponent_get_refine_assoc(sys);
    auto set = (Set_t)find_assoc(sets, d);
    ASSERT_NE(set, nullptr);
    insert_assoc(sets, d, (node_ptr)Set_AddMember(set, ZelkNode_normalize(t.env, t.find(DOT, t.atom("s"), t.atom("q")))));
  }
  node_ptr e = ZelkNode_normalize(t.env, t.atom("e"));
  node_ptr whole = ZelkNode_normalize(t.env, t.find(DOT, t.atom("s"), t.atom("h")));
  node_ptr plain = ZelkNode_normalize(t.env, t.find(DOT, t.atom("s"), t.atom("g")));
  std::string none, missing_imp, missing_env, none_env;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] {
    none = t.text(ZelkParamRefinement_build_imp_ppo(inst, sys, c, {}, false, p));
    missing_imp = t.text(ZelkParamRefinement_build_imp_ppo(inst, sys, d, {}, false, p));
    none_env = t.text(ZelkParamRefinement_build_env_ppo(inst, sys, c, plain, {}, false, p));
    missing_env = t.text(ZelkParamRefinement_build_env_ppo(inst, sys, d, plain, {}, false, p));
  })) << t.take_err();
  {
    // At level 3 the removal of quantifiers logs its two steps, each with
    // its input and its result, between the lines of the whole removal.
    OStream_ptr log = Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(t.env, ZELK_ENV_LOGGER));
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    FILE* saved = OStream_reset_stream(log);
    OStream_set_stream(log, f);
    set_verbose_level(OptsHandler_of(t.env), 3);
    const bool ok =
        ErrorMgr_protect(ErrorMgr_of(t.env), [&] { ZelkParamRefinement_build_imp_ppo(inst, sys, c, {}, false, p); });
    set_verbose_level(OptsHandler_of(t.env), 0);
    OStream_reset_stream(log);
    OStream_set_stream(log, saved);
    fclose(f);
    const std::string logged(buf, len);
    free(buf);
    ASSERT_TRUE(ok) << t.take_err();
    size_t at = 0;
    for (const char* line : {"remove_quantifiers: removing quantifiers from ppo: '",
                             "remove_quantifiers_using_bounds: input value: '",
                             "remove_quantifiers_using_bounds: Return value: '",
                             "remove_parameters_from_index_variables: input value: '",
                             "remove_parameters_from_index_variables: Return value: '",
                             "remove_quantifiers: removed quantifiers from '"}) {
      const size_t next = logged.find(line, at);
      ASSERT_NE(next, std::string::npos) << line << "\n" << logged;
      at = next;
    }
  }
  EXPECT_EQ(missing_imp, none);
  EXPECT_EQ(missing_env, none_env);
  EXPECT_NE(none.find("s.o >= s.i"), std::string::npos) << none;
  t.take_err();
  for (size_t mode = 0; mode < 2; ++mode) {
    std::string whole_family;
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] {
      whole_family = t.text(mode == 0 ? ZelkParamRefinement_build_imp_ppo(inst, sys, e, {}, false, p)
                                      : ZelkParamRefinement_build_env_ppo(inst, sys, e, whole, {}, false, p));
    })) << t.take_err();
    // The family's index variable goes under the instance, where nothing
    // declares it: the problem of the obligation does not compile.
    EXPECT_NE(whole_family.find("s.__index_"), std::string::npos) << whole_family;
  }
}

}  // namespace

namespace {

// Without parameters the obligations are the plain ones: the refinement's
// constraint first, then the implementation's violation (the item's
// guarantee and not the contract's normalised guarantee) or the
// environment's (the contract's assumption, and not the item's
// assumption). (The connections applied are those of the compiled
// instance; this component is only partially compiled.)
TEST(ParamRefinementItems, PlainObligationsWithConstraintAndConnections)
{
  ZelkEnv t;
  const char* text =
      "COMPONENT System system\n INTERFACE\n  INPUT PORT x : 0..3;\n  OUTPUT PORT y : 0..3;\n"
      "  CONTRACT c assume : always (x >= 1); guarantee : always (y >= 1);\n"
      " REFINEMENT\n  SUB s : Stage;\n  CONNECTION s.i := x;\n  CONNECTION y := s.o;\n"
      "  CONSTRAINT always (x <= 2);\n  CONTRACT c REFINEDBY s.g;\n"
      "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : 0..3;\n  OUTPUT PORT o : 0..3;\n"
      "  CONTRACT g assume : always (i >= 2); guarantee : always (o >= i);\n";
  ZelkSpec_ptr spec = compile_text(t, text);
  ASSERT_NE(spec, nullptr) << t.take_err();
  CheckerOf of(t, spec);
  ZelkInstantiator_ptr inst = of.inst;
  ParamRefinementChecker_ptr checker = of.checker;
  ParamRefinementChecker_prepare(checker);
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  const ZelkParamObligations p{spec, sys, sys, {}, {}};
  node_ptr c = ZelkNode_normalize(t.env, t.atom("c"));
  node_ptr g = ZelkNode_normalize(t.env, t.find(DOT, t.atom("s"), t.atom("g")));
  std::string imp, env;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] {
    imp = t.text(ZelkParamRefinement_build_imp_ppo(inst, sys, c, {}, false, p));
    env = t.text(ZelkParamRefinement_build_env_ppo(inst, sys, c, g, {}, false, p));
  })) << t.take_err();
  EXPECT_EQ(imp, "( G x <= 2 & ((!( G s.i >= 2) |  G s.o >= s.i) & !(!( G x >= 1) |  G y >= 1)))");
  EXPECT_EQ(env, "( G x <= 2 & ( G x >= 1 & !( G s.i >= 2)))");
}

// The refinement's parameter assumption takes the plain sub-components in
// the order of the sub-component map, not in the order they are declared.
TEST(ParamRefinementAssumption, PlainSubComponentsInSubComponentMapOrder)
{
  ZelkEnv t;
  std::string text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..5;\n  PARAMETER ASSUMPTIONS n != 2;\n"
      " REFINEMENT\n";
  const std::vector<std::string> names = {"e", "d", "c", "b", "a", "f", "g", "h"};
  for (const std::string& s : names) text += "  SUB " + s + " : Stage;\n";
  text += "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 0..3;\n  PARAMETER ASSUMPTIONS k < 3;\n";
  ASSERT_EQ(ZelkParser_ReadJOVFromString(t.env, text.c_str(), false), 0);
  ZelkSpec_ptr spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
  ASSERT_NE(spec, nullptr) << t.take_err();
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  std::vector<std::string> in_map;
  st_generator* gen;
  void* key;
  void* value;
  st_foreach_item(ZelkComponent_get_sub_type(sys), gen, &key, &value) in_map.push_back(t.text((node_ptr)key));
  // The fixture only tells the two orders apart when they differ.
  ASSERT_NE(in_map, names);
  std::string expected = "n != 2";
  for (const std::string& s : in_map) expected = "(" + expected + " & " + s + ".k < 3)";
  EXPECT_EQ(t.text(ZelkParamRefinement_get_refinement_param_assumption(spec, sys)), expected);
  ZelkSpec_destroy(spec);
}

// Over the prepared component, whose sub-component map also holds what the
// preparation declared for its parametric SUBs (a guarded SUB, the elements
// of an array), those still give their assumptions under their guard and
// below their array's size only. Read as a plain sub-component's, b's
// assumptions would bind where n = 1 leaves b out (and, when they admit no
// value, make the whole assumption FALSE: the obligations would then hold
// for n = 1 too).
TEST(ParamRefinementAssumption, ParametricSubsThePreparationDeclared)
{
  ZelkEnv t;
  const char* text =
      "COMPONENT System system\n INTERFACE\n  PARAMETER n : 1..2;\n"
      " REFINEMENT\n  SUB a : Stage;\n  SUB b : Narrow if n = 2;\n  SUB s : array(n) of Stage;\n"
      "COMPONENT Stage\n INTERFACE\n  PARAMETER k : 0..3;\n  PARAMETER ASSUMPTIONS k < 3;\n"
      "COMPONENT Narrow\n INTERFACE\n  PARAMETER q : 0..3;\n  PARAMETER ASSUMPTIONS q >= 1 & q <= 2;\n";
  ZelkSpec_ptr spec = compile_text(t, text);
  ASSERT_NE(spec, nullptr) << t.take_err();
  CheckerOf of(t, spec);
  ParamRefinementChecker_ptr checker = of.checker;
  ParamRefinementChecker_prepare(checker);
  ZelkComponent_ptr sys = ZelkSpec_get_system(spec);
  // The fixture only shows the fault when the preparation declared b and
  // the elements of s.
  ASSERT_NE(ZelkComponent_get_sub_type_name(sys, ZelkNode_normalize(t.env, t.atom("b"))), nullptr);
  ASSERT_NE(ZelkComponent_get_sub_type_name(sys, ZelkNode_normalize(t.env, t.find(ARRAY, t.atom("s"), t.num(1)))),
            nullptr);
  std::string got;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] {
    got = t.text(ZelkParamRefinement_get_refinement_param_assumption(spec, sys));
  })) << t.take_err();
  EXPECT_EQ(got.find("s[1].k"), std::string::npos) << got;
  const size_t b = got.find("b.q >= 1");
  ASSERT_NE(b, std::string::npos) << got;
  EXPECT_EQ(got.find("b.q >= 1", b + 1), std::string::npos) << got;
  EXPECT_NE(got.find("!(n = 2)"), std::string::npos) << got;
  EXPECT_NE(got.find("big_and"), std::string::npos) << got;
}

}  // namespace
