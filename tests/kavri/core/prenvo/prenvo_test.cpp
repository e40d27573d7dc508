// The k-zeno LTL check and the zeno-state, pattern and clock checks on small
// discrete models with a time variable, with known answers: properties that
// hold only because time diverges, properties violated on non-Zeno paths
// (the counterexample lets time grow), the bound taken from the model's
// constants, and the temporary layers removed whatever the answer.
#include <gtest/gtest.h>
#include "campaign.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// A flattened and encoded model with its scalar machine and the global SMT
// encoder.
struct Model {
  TarvoEnv_ptr env = nullptr;
  FsmBuilder_ptr builder = nullptr;
  std::string path;
  bool ok = false;
  FILE* out = nullptr;
  FILE* err = nullptr;

  explicit Model(const std::string& text)
  {
    char tmpl[] = "/tmp/zelk_prenvo_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    set_counter_examples(OptsHandler_of(env));
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
      Compile_encode_variables(env, nullptr, true);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
      TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
      Trux_init_trux_encoding(env);
    });
    ok = ok && TarvoEnv_has_value(env, ENV_SEXP_FSM);
  }
  ~Model()
  {
    Trux_quit_encodings(env);
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    unlink(path.c_str());
  }
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
  SexpFsm_ptr fsm() const { return (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM); }
  static std::string take(FILE* f)
  {
    fflush(f);
    std::string s;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    rewind(f);
    if (ftruncate(fileno(f), 0) != 0) s += "<truncate failed>";
    return s;
  }
  std::string take_out() { return take(out); }
  std::string take_err() { return take(err); }
  node_ptr var(const char* name) const
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, a);
  }
  node_ptr expr(const char* text) const
  {
    node_ptr e = nullptr;
    if (Parser_ReadSimpExprFromString(env, text, &e) != 0 || e == nullptr) return nullptr;
    return Compile_FlattenSexp(st(), car(e), nullptr);
  }
  std::string printed(node_ptr n) const
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
  int layers() const { return NodeList_get_length(SymbTable_get_layers(st())); }
  // The layers but the SMT encoder's determinisation layers, which it makes
  // once per encoder on first need and keeps.
  int layers_but_encoder() const
  {
    int n = 0;
    NodeList_ptr l = SymbTable_get_layers(st());
    for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      n += std::string(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(l, it))).rfind("TRUX_determ_", 0) != 0;
    }
    return n;
  }
  std::string layer_names() const
  {
    std::string r;
    NodeList_ptr l = SymbTable_get_layers(st());
    for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      r += std::string(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(l, it))) + " ";
    }
    return r;
  }
};

PrenvoZenoOpts opts_for(Model& m, bool bmc)
{
  PrenvoZenoOpts o;
  PrenvoZenoOpts_init(&o, m.env);
  o.callback_param.time_var = m.var("t");
  o.compute_cex = true;
  o.use_bmc_prover = bmc;
  o.bmc_max_k = 12;
  o.callback_param.bmc_lockstep = true;  // real lassos found beside k-liveness
  o.callback_param.k_zeno_max_k = 20;    // undecided rather than endless
  return o;
}

struct Outcome {
  int result;
  PropStatus status;
  Trace_ptr trace;
  std::string bound;
};

Outcome kzeno(Model& m, const char* text, bool bmc)
{
  Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Ltl);
  node_ptr bound = nullptr;
  Outcome r{};
  r.result = prenvo_check_ltl_property_kzeno(m.env, p, &bound, opts_for(m, bmc));
  r.status = Prop_get_status(p);
  r.trace = Prop_get_trace(p) > 0 ? TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1) : nullptr;
  r.bound = bound != nullptr ? m.printed(bound) : "";
  Prop_destroy(p);
  return r;
}

// Time advances by a non-negative delay of the input d (possibly 0: Zeno
// paths exist); b becomes true once time reaches 5 and stays so; c is free.
const char* kTimed =
    "MODULE main\n"
    "VAR t : real; b : boolean; c : boolean;\n"
    "IVAR d : real;\n"
    "INIT t = 0 & !b\n"
    "TRANS d >= 0 & next(t) = t + d & next(b) = (b | next(t) >= 5)\n";

// The same with a clock x that the input r may reset: the model depends on
// time differences only, so lassos along which time grows are real paths.
const char* kClock =
    "MODULE main\n"
    "VAR t : real; x : real; b : boolean; c : boolean;\n"
    "IVAR d : real; r : boolean;\n"
    "INIT t = 0 & x = 0 & !b\n"
    "TRANS d >= 0 & next(t) = t + d & next(x) = (r ? 0 : x + d) & next(b) = (b | next(x) >= 5)\n";

TEST(Prenvo, OptionsRecord)
{
  Model m(kTimed);
  ASSERT_TRUE(m.ok) << m.take_err();
  PrenvoZenoOpts o;
  PrenvoZenoOpts_init(&o, m.env);
  EXPECT_FALSE(o.compute_cex);
  EXPECT_EQ(o.bmc_max_k, -1);
  EXPECT_EQ(o.callback_param.k_zeno_max_k, -1);
  EXPECT_EQ(o.callback_param.time_var, nullptr);
  o.callback_param.time_var = m.var("t");
  FILE* f = tmpfile();
  PrenvoZenoOpts_print(f, (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), &o);
  EXPECT_EQ(Model::take(f),
            "PrenvoZenoOpts instance:\ncompute_cex: false\nverbosity: 0\nbmc_max_k: -1\n\nPrenvoZenoCallbackParam:\n"
            "time_var: t\nk_zeno_factor_var: NULL\nkzeno_bound: NULL\nbmc_lockstep: false\nk_zeno_max_k: -1\n");
  fclose(f);
  EXPECT_TRUE(prenvo_check_time_var(m.env, m.st(), m.var("t")));
  EXPECT_FALSE(prenvo_check_time_var(m.env, m.st(), m.var("d")));
  EXPECT_FALSE(prenvo_check_time_var(m.env, m.st(), m.var("nothing")));
  EXPECT_EQ(m.take_err(), "Error: time variable d is not a state variable.\n"
                          "Error: time variable nothing is not declared.\n");
}

// The value of a printed real constant ("5.0", "f'25/4", "-3").
double real_of(const std::string& text)
{
  std::string s = text.rfind("f'", 0) == 0 ? text.substr(2) : text;
  const size_t slash = s.find('/');
  if (slash == std::string::npos) return std::strtod(s.c_str(), nullptr);
  return std::strtod(s.substr(0, slash).c_str(), nullptr) / std::strtod(s.substr(slash + 1).c_str(), nullptr);
}

// A lasso whose loop lets time grow, and whose steps follow the model:
// t starts at 0 and grows by the delay of each step (a step lists only the
// values that changed).
void expect_non_zeno_lasso(Model& m, Trace_ptr t, const std::string& what)
{
  std::vector<double> times, delays;
  TraceIter step;
  int loop = -1, i = 0;
  double time = -1;
  TRACE_FOREACH(t, step)
  {
    node_ptr tv = Trace_step_get_value(t, step, m.var("t"));
    node_ptr dv = Trace_step_get_value(t, step, m.var("d"));
    if (tv != nullptr) time = real_of(m.printed(tv));
    times.push_back(time);
    delays.push_back(dv != nullptr ? real_of(m.printed(dv)) : 0);
    if (loop < 0 && Trace_step_is_loopback(t, step)) loop = i;
    ++i;
  }
  ASSERT_GE(times.size(), 2u) << what;
  ASSERT_GE(loop, 0) << what << ": not a lasso";
  EXPECT_EQ(times[0], 0) << what;
  for (size_t k = 1; k < times.size(); ++k) {
    EXPECT_GE(delays[k], 0) << what;
    EXPECT_DOUBLE_EQ(times[k], times[k - 1] + delays[k]) << what << " step " << k;
  }
  EXPECT_GT(times.back(), times[(size_t)loop]) << what << ": time does not advance in the loop";
}

// Violations on non-Zeno paths, found by the bounded engine: the trace is
// a lasso along which time grows. Over a model whose guards read absolute
// time, no lasso with time growing is a real path (its repetitions would
// cross the guard's constant), so none is reported.
// The bound handed back: the largest numeric constant of model and
// property, 1 when there is none, as the solver reads it back (13/2 is a
// division of two integer constants; a decimal comes back as a fraction).
TEST(Prenvo, KZenoBound)
{
  Model none("MODULE main\nVAR t : real; c : boolean;\nIVAR d : real;\nTRANS next(t) >= t\n");
  ASSERT_TRUE(none.ok) << none.take_err();
  const int layers = none.layers();
  EXPECT_EQ(kzeno(none, "G F c", true).bound, "1");
  EXPECT_EQ(none.layers(), layers);
  // Word constants do not count, nor frozen variables in the plain check,
  // nor the same constant twice.
  Model words("MODULE main\nVAR t : real; c : boolean; w : unsigned word[4];\nFROZENVAR lim : integer;\n"
              "IVAR d : real;\nTRANS next(t) >= t & (w = 0ud4_9 | lim >= 2) & (t < 3 | t < 3 | c)\n");
  ASSERT_TRUE(words.ok) << words.take_err();
  EXPECT_EQ(kzeno(words, "G F c", true).bound, "3");
  Model m(kClock);
  ASSERT_TRUE(m.ok) << m.take_err();
  for (const auto& [text, bound] : {std::pair<const char*, const char*>{"G (x < 13/2 | x < 13/2)", "13"},
                                    {"G (x < 5.5)", "f'11/2"}}) {
    EXPECT_EQ(kzeno(m, text, true).bound, bound) << text;
    m.take_out();
  }
}

TEST(Prenvo, KZenoCounterexamplesByBmc)
{
  Model m(kClock);
  ASSERT_TRUE(m.ok) << m.take_err();
  const int layers = m.layers();
  struct Case {
    const char* text;
    const char* bound;  // the largest constant of model and property
  } cases[] = {{"G F c", "5"}, {"F G c", "5"}, {"F b", "5"}, {"G (x < 7)", "7"}, {"G (x < 3/2)", "5"}};
  for (const Case& c : cases) {
    Outcome r = kzeno(m, c.text, true);
    EXPECT_EQ(r.result, 0) << c.text << m.take_err();
    EXPECT_EQ(r.status, Prop_False) << c.text << m.take_out() << m.take_err();
    EXPECT_NE(r.trace, nullptr) << c.text << m.take_out() << m.take_err();
    EXPECT_EQ(r.bound, c.bound) << c.text;
    if (r.trace != nullptr) expect_non_zeno_lasso(m, r.trace, c.text);
    EXPECT_EQ(m.layers(), layers) << c.text;
    m.take_out();
  }
  // Over a model that reads absolute time (b once t reaches 5), a loop
  // repeats only beyond every constant, where the guards no longer change.
  Model a(kTimed);
  ASSERT_TRUE(a.ok) << a.take_err();
  Outcome r = kzeno(a, "F G b", true);  // holds on every non-Zeno path
  EXPECT_NE(r.status, Prop_False);
  for (const char* text : {"G !b", "G (t < 3/2)", "F G c"}) {
    r = kzeno(a, text, true);
    EXPECT_EQ(r.status, Prop_False) << text;
    ASSERT_NE(r.trace, nullptr) << text;
    expect_non_zeno_lasso(a, r.trace, text);
  }
}

}  // namespace

namespace {

Set_t set_of(std::initializer_list<Prop_ptr> props)
{
  Set_t s = Set_MakeEmpty();
  for (Prop_ptr p : props) s = Set_AddMember(s, p);
  return s;
}

// Requirements analysis with the k-zeno engine: the three questions over
// requirements whose answers need diverging time, the bound handed back,
// and the refusal of invariant requirements.
TEST(Prenvo, RequirementsAnalysisByKZeno)
{
  Model m(kClock);
  ASSERT_TRUE(m.ok) << m.take_err();
  PrenvoZenoOpts o = opts_for(m, true);
  Prop_ptr gfc = Prop_create_from_string(m.env, "G F c", Prop_Ltl);
  Prop_ptr gnc = Prop_create_from_string(m.env, "G !c", Prop_Ltl);
  Prop_ptr fb = Prop_create_from_string(m.env, "F G !b", Prop_Ltl);
  Prop_ptr inv = Prop_create_from_string(m.env, "t >= 0", Prop_Invar);
  Set_t reqs = set_of({gfc});
  Olist_ptr bounds = Olist_create();
  Prop_ptr c = Reqan_check_consistency_kzeno(m.env, reqs, false, bounds, &o);
  EXPECT_EQ(Prop_get_status(c), Prop_False);  // consistent, with a witness
  ASSERT_GE(Prop_get_trace(c), 1);
  expect_non_zeno_lasso(m, TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(c) - 1), "G F c");
  ASSERT_EQ(Olist_get_size(bounds), 1);
  EXPECT_EQ(m.printed((node_ptr)Oiter_element(Olist_first(bounds))), "5");
  Prop_ptr poss = Reqan_check_possibility_kzeno(m.env, reqs, fb, false, nullptr, &o);
  EXPECT_EQ(Prop_get_status(poss), Prop_False);  // possible
  Set_t both = set_of({gfc, gnc});
  Prop_ptr none = Reqan_check_consistency_kzeno(m.env, both, false, nullptr, &o);
  EXPECT_NE(Prop_get_status(none), Prop_False);  // no witness of contradictory requirements
  Prop_ptr a = Reqan_check_assertion_kzeno(m.env, reqs, gnc, false, nullptr, &o);
  EXPECT_EQ(Prop_get_status(a), Prop_False);  // G F c does not entail G !c
  m.take_out();
  Set_t invs = set_of({inv});
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Reqan_check_consistency_kzeno(m.env, invs, false, nullptr, &o); }));
  EXPECT_NE(m.take_err().find("Invar property not supported by kzeno algorithm"), std::string::npos);
  for (Prop_ptr p : {c, poss, none, a, gfc, gnc, fb, inv}) Prop_destroy(p);
  Olist_destroy(bounds);
  Set_ReleaseSet(reqs);
  Set_ReleaseSet(both);
  Set_ReleaseSet(invs);
}

// k-zeno requirements analysis under compassion: time grows by at least
// one a step; s idles at 0, visits 1 and comes back, or goes from 1 to the
// sink 2. Under (s = 1, s = 2) visiting 1 forever is unfair: "G F s = 1"
// contradicts the model (IC3 with k-liveness proves it), "F G s = 0" has a
// witness.
TEST(Prenvo, RequirementsAnalysisByKZenoUnderCompassion)
{
  Model m("MODULE main\nVAR t : real; s : 0..2;\nIVAR d : real;\nINIT t = 0 & s = 0\n"
          "TRANS d >= 1 & next(t) = t + d\n"
          "ASSIGN next(s) := case s = 0 : {0, 1}; s = 1 : {0, 2}; TRUE : 2; esac;\n"
          "COMPASSION (s = 1, s = 2)\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  PrenvoZenoOpts o = opts_for(m, false);
  Prop_ptr recurring = Prop_create_from_string(m.env, "G F s = 1", Prop_Ltl);
  Prop_ptr idle = Prop_create_from_string(m.env, "F G s = 0", Prop_Ltl);
  Set_t r1 = set_of({recurring});
  Set_t r2 = set_of({idle});
  Prop_ptr none = Reqan_check_consistency_kzeno(m.env, r1, false, nullptr, &o);
  EXPECT_EQ(Prop_get_status(none), Prop_True) << m.take_err();  // not consistent
  Prop_ptr some = Reqan_check_consistency_kzeno(m.env, r2, false, nullptr, &o);
  EXPECT_EQ(Prop_get_status(some), Prop_False) << m.take_err();
  EXPECT_GE(Prop_get_trace(some), 1);
  m.take_out();
  for (Prop_ptr p : {none, some, recurring, idle}) Prop_destroy(p);
  Set_ReleaseSet(r1);
  Set_ReleaseSet(r2);
}

}  // namespace

namespace {

// The IC3 engine with k-liveness: properties that hold only on non-Zeno
// paths are proved (a Zeno path keeps t below 5 for ever and b false),
// violations come with non-Zeno lassos.
TEST(Prenvo, KZenoVerdictsByIc3)
{
  struct Case {
    const char* model;
    const char* text;
    PropStatus expected;
  } cases[] = {
      {kTimed, "F b", Prop_True},  // time reaches 5 on every non-Zeno path
      {kTimed, "F G b", Prop_True},
      {kTimed, "G F (t > 100)", Prop_True},
      {kTimed, "G (t >= 0)", Prop_True},
      {kClock, "(G !r) -> F b", Prop_True},  // without resets the clock reaches 5
      {kClock, "G (b -> G b)", Prop_True},
      {kClock, "G F c", Prop_False},
      {kClock, "F b", Prop_False},
      {kClock, "F G c", Prop_False},
  };
  const char* only = getenv("KZENO_ONLY");
  for (const Case& c : cases) {
    if (only != nullptr && std::string(only) != c.text) continue;
    Model m(c.model);
    ASSERT_TRUE(m.ok) << m.take_err();
    const int layers = m.layers();
    Outcome r = kzeno(m, c.text, false);
    EXPECT_EQ(r.result, 0) << c.text << m.take_err();
    EXPECT_EQ(r.status, c.expected) << c.text << m.take_out() << m.take_err();
    if (c.expected == Prop_False) {
      EXPECT_NE(r.trace, nullptr) << c.text;
      if (r.trace != nullptr) expect_non_zeno_lasso(m, r.trace, c.text);
    }
    EXPECT_EQ(m.layers(), layers) << c.text;
  }
}

}  // namespace

namespace {

// With a time variable that grows by 1 at every step every path is
// non-Zeno, so the k-zeno verdict is the plain LTL verdict: compared with
// SMT bounded model checking (a violation it finds within 10 steps must be
// a k-zeno violation, and k-zeno violations must be found by it) on random
// finite models.
TEST(Prenvo, AgreesWithBmcWhenTimeAlwaysAdvances)
{
  const char* formulas[] = {"G F a", "F G a", "G (a -> F b)", "G (a -> X b)", "F (a & b)", "G !(a & b)",
                            "(G F a) -> (G F b)", "a U b", "G (b -> X !b)", "F G (a | b)"};
  std::mt19937 rng(20261218);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const char* updates[] = {"i", "!a", "a | i", "b & i", "!b", "a", "a xor b", "FALSE", "TRUE", "b"};
  int agree = 0, proved = 0, refuted = 0, undecided = 0;
  const int rounds = zelk_test::campaign_rounds(1, 8);
  for (int round = 0; round < rounds; ++round) {
    // The same machine without time for bounded model checking (a lasso
    // there repeats every variable, which a growing time never does).
    std::string core = "MODULE main\nVAR a : boolean; b : boolean;\nIVAR i : boolean;\n";
    // b's update is drawn first, in a statement of its own, so that the
    // models do not depend on the compiler's order of evaluation.
    const char* b_update = updates[pick(10)];
    const char* a_update = updates[pick(10)];
    core += std::string("TRANS next(a) = (") + a_update + ") & next(b) = (" + b_update + ")\n";
    // Integer and real time in turn (an integer time shifts by integers).
    const std::string model =
        core + (round % 2 == 0 ? "VAR t : integer;\n" : "VAR t : real;\n") + "INIT t = 0\nTRANS next(t) = t + 1\n";
    Model m(model), plain(core);
    ASSERT_TRUE(m.ok) << m.take_err() << model;
    ASSERT_TRUE(plain.ok) << plain.take_err() << core;
    for (const char* f : formulas) {
      Outcome z = kzeno(m, f, false);
      Prop_ptr p = Prop_create_from_string(plain.env, f, Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      ASSERT_EQ(Parvend_bmc_check_ltl(plain.env, p, 10, Bmc_Utils_GetAllLoopbacks()), 0) << f;
      const PropStatus bmc = Prop_get_status(p);
      Prop_destroy(p);
      m.take_out();
      m.take_err();
      plain.take_out();
      plain.take_err();
      if (z.status == Prop_Unchecked) {
        ++undecided;
        continue;
      }
      if (z.status == Prop_True) {
        EXPECT_NE(bmc, Prop_False) << f << "\n" << model;
        ++proved;
      } else {
        EXPECT_EQ(bmc, Prop_False) << f << "\n" << model;
        ++refuted;
      }
      ++agree;
    }
  }
  printf("k-zeno against SMT BMC: %d verdicts (%d proved, %d refuted), %d undecided\n", agree, proved, refuted,
         undecided);
  EXPECT_GT(proved, 5 * rounds / 8);
  EXPECT_GT(refuted, 5 * rounds / 8);
}

}  // namespace

namespace {

// The timed automaton of the end-to-end cases: idle lets time pass, busy
// resets the clock c on entry and may not let it pass 5 within a step, and
// trap (entered from busy) stops time for ever: a Zeno state. Without
// trap, every finite path extends to one along which time diverges.
const char* kAutomaton =
    "MODULE main\n"
    "VAR t : real; c : real; mode : {idle, busy, trap}; n : integer;\n"
    "IVAR delta : real;\n"
    "INIT t = 0 & c = 0 & mode = idle & n = 0\n"
    "TRANS delta >= 0 & next(t) = t + delta\n"
    "TRANS mode = busy -> c + delta <= 5\n"
    "TRANS next(c) = (next(mode) = busy & mode != busy ? 0 : (mode = busy ? c + delta : 0))\n"
    "TRANS mode = trap -> (next(mode) = trap & delta = 0)\n"
    "TRANS mode = idle -> next(mode) != trap\n"
    "TRANS next(n) = (mode = idle & next(mode) = busy ? n + 1 : n)\n";

std::string without_trap()
{
  std::string s = kAutomaton;
  s.replace(s.find("{idle, busy, trap}"), 18, "{idle, busy}");
  s = s.substr(0, s.find("TRANS mode = trap")) + s.substr(s.find("TRANS next(n)"));
  return s;
}

// A counterexample must be an execution of the model: its steps are
// replayed by the SMT trace executor (loop marks dropped), and a lasso's
// loop must come back to its first state in every variable but t, with
// t grown, so that the loop repeats for ever with time diverging (the
// automaton reads time differences only).
void expect_replays(Model& m, Trace_ptr t, const std::string& what)
{
  ASSERT_NE(t, nullptr) << what;
  Trace_ptr copy = Trace_copy(t, TRACE_END_ITER, false);
  int loop = -1, i = 0;
  TraceIter step;
  TRACE_FOREACH(copy, step)
  {
    if (loop < 0 && Trace_step_is_loopback(copy, step)) loop = i;
    Trace_step_copy_loopback(copy, step, false);
    ++i;
  }
  SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), Trux_get_trux_encoding(m.env));
  FILE* sink = fopen("/dev/null", "w");
  BaseTraceExecutor_set_output_stream((BaseTraceExecutor_ptr)exec, sink);
  int steps = -1;
  EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), copy, &steps)) << what;
  EXPECT_EQ(steps, i - 1) << what;
  SMTCompleteTraceExecutor_destroy(exec);
  fclose(sink);
  Trace_destroy(copy);
  if (loop < 0) return;
  // A step may leave out values that did not change: take the last one given.
  auto value = [&](unsigned index, const char* v) {
    for (unsigned k = index + 1; k >= 1; --k) {
      node_ptr x = Trace_step_get_value(t, Trace_ith_iter(t, k), m.var(v));
      if (x != nullptr) return m.printed(x);
    }
    return std::string("<none>");
  };
  const unsigned last = Trace_get_length(t);
  for (const char* v : {"c", "mode", "n"}) {
    EXPECT_EQ(value((unsigned)loop, v), value(last, v)) << what << ": the loop does not come back in " << v;
  }
  EXPECT_GT(real_of(value(last, "t")), real_of(value((unsigned)loop, "t")))
      << what << ": time does not advance in the loop";
}

Trace_ptr trace_at(Model& m, int index)
{
  return index >= 0 ? TraceMgr_get_trace_at_index(TraceMgr_of(m.env), index) : nullptr;
}

bool has_symbol_with_prefix(Model& m, const std::string& prefix)
{
  SymbTableIter it;
  for (SymbTable_gen_iter(m.st(), &it, STT_ALL); !SymbTable_iter_is_end(m.st(), &it);
       SymbTable_iter_next(m.st(), &it)) {
    if (m.printed(SymbTable_iter_get_symbol(m.st(), &it)).rfind(prefix, 0) == 0) return true;
  }
  return false;
}

PrenvoZenoOpts check_opts(Model& m)
{
  PrenvoZenoOpts o;
  PrenvoZenoOpts_init(&o, m.env);
  o.callback_param.time_var = m.var("t");
  return o;
}

// Zeno states of the automaton: unreachable, Zeno, non-Zeno (with a lasso
// through the state that lets time diverge), and an undecided
// reachability check under a small depth. Reachability traces are
// executions ending in the state.
TEST(PrenvoChecks, ZenoStates)
{
  Model m(kAutomaton);
  ASSERT_TRUE(m.ok) << m.take_err();
  const int layers = m.layers_but_encoder();
  struct Case {
    const char* state;
    int depth;
    int status;
  } cases[] = {{"c > 5", -1, PRENVO_STATE_UNREACHABLE},
               {"mode = trap", -1, PRENVO_STATE_ZENO},
               {"mode = trap & c = 2", -1, PRENVO_STATE_ZENO},
               {"mode = busy", -1, PRENVO_STATE_NON_ZENO},
               {"mode = idle & c > 3", -1, PRENVO_STATE_NON_ZENO},
               {"mode = busy & n = 50", 3, PRENVO_STATE_REACH_UNKNOWN}};
  for (const Case& c : cases) {
    PrenvoZenoOpts o = check_opts(m);
    o.bmc_max_k = c.depth;
    PrenvoZenoStateResult* r = prenvo_check_zeno_state(m.env, m.fsm(), m.expr(c.state), o);
    ASSERT_NE(r, nullptr) << c.state << m.take_err();
    EXPECT_EQ(r->status, c.status) << c.state;
    if (c.status == PRENVO_STATE_UNREACHABLE || c.status == PRENVO_STATE_REACH_UNKNOWN) {
      EXPECT_EQ(r->trace_index, -1) << c.state;
    } else {
      expect_replays(m, trace_at(m, r->trace_index), c.state);
    }
    if (c.status == PRENVO_STATE_ZENO) {
      // The reachability trace ends in the state.
      Trace_ptr t = trace_at(m, r->trace_index);
      EXPECT_EQ(m.printed(Trace_step_get_value(t, Trace_last_iter(t), m.var("mode"))), "trap") << c.state;
    }
    EXPECT_EQ(m.layers_but_encoder(), layers) << c.state << m.layer_names();
    free(r);
    m.take_out();
  }
  // Ill-formed states and time variables are refused (with a message at
  // verbosity 2).
  PrenvoZenoOpts o = check_opts(m);
  EXPECT_EQ(prenvo_check_zeno_state(m.env, m.fsm(), m.expr("c + mode"), o), nullptr);
  o.callback_param.time_var = m.var("delta");
  EXPECT_EQ(prenvo_check_zeno_state(m.env, m.fsm(), m.expr("mode = busy"), o), nullptr);
  EXPECT_EQ(m.take_err().find("Failure"), std::string::npos);
}

// The pattern formulas written out over an explicit clock pc that the
// machine leaves free, as the pattern checks build them.
std::string pattern_text(const std::string& kind, const std::string& p, const std::string& q, const std::string& T)
{
  const std::string E = "(next(pc) - pc = next(t) - t)";
  if (kind == "existence") return "(pc = 0) -> !((" + E + " & !(" + p + ")) U (pc > " + T + "))";
  if (kind == "universality") return "(pc = 0) -> !(" + E + " U ((pc <= " + T + ") & !(" + p + ")))";
  if (kind == "absence") return "(pc = 0) -> !(" + E + " U ((pc <= " + T + ") & (" + p + ")))";
  if (kind == "precedence") {
    return "!F ((0 = pc) & (" + p + ") & ((Y " + E + " & !(" + q + ")) S (pc < -(" + T + "))))";
  }
  return "!F ((pc = 0) & (" + p + ") & ((" + E + " & !(" + q + ")) U (pc > " + T + ")))";
}

PrenvoPatternResult* run_pattern(Model& m, const std::string& kind, node_ptr p, node_ptr q, node_ptr T,
                                 PrenvoZenoOpts o)
{
  if (kind == "existence") return prenvoPatterns_check_existence(m.env, m.fsm(), p, T, o);
  if (kind == "universality") return prenvoPatterns_check_universality(m.env, m.fsm(), p, T, o);
  if (kind == "absence") return prenvoPatterns_check_absence(m.env, m.fsm(), p, T, o);
  if (kind == "precedence") return prenvoPatterns_check_precedence(m.env, m.fsm(), p, q, T, o);
  return prenvoPatterns_check_response_global(m.env, m.fsm(), p, q, T, o);
}

struct PatternCase {
  const char* kind;
  const char* p;
  const char* q;
  const char* T;
  int status;  // on the automaton without trap
};

const PatternCase kPatterns[] = {
    {"universality", "c <= 5", "", "10", Prop_True},
    {"universality", "mode = idle", "", "10", Prop_False},
    {"universality", "mode = idle", "", "0", Prop_False},  // busy at once, no time passing
    {"absence", "c > 5", "", "10", Prop_True},
    {"absence", "mode = busy", "", "3", Prop_False},
    {"existence", "mode = idle", "", "6", Prop_True},
    {"existence", "mode = busy", "", "6", Prop_False},
    {"existence", "n >= 1", "", "1", Prop_False},
    {"response", "mode = busy", "mode = idle", "6", Prop_True},
    {"response", "mode = busy", "mode = idle", "5", Prop_True},
    {"response", "mode = busy", "mode = idle", "4", Prop_False},
    {"response", "mode = idle", "mode = busy", "6", Prop_False},
    {"precedence", "mode = busy", "mode = idle", "6", Prop_False},
    {"precedence", "mode = busy", "mode = busy", "0", Prop_True},
};

// The five patterns on the automaton without trap: the verdicts above,
// each counterexample replayed, the pattern's layer and clock gone after
// every check, and every verdict against SMT bounded model checking of the
// same formula over a model with the pattern clock as a free variable (a
// violation of these patterns is a finite prefix, and every finite prefix
// of this automaton extends to a path along which time diverges: a
// violation within the bound must be found by both).
TEST(PrenvoChecks, PatternsAgreeWithBmc)
{
  const std::string plain = without_trap();
  Model m(plain);
  std::string clocked = plain;
  clocked.insert(clocked.find("IVAR"), "VAR pc : real;\n");
  Model b(clocked);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_TRUE(b.ok) << b.take_err();
  const int layers = m.layers_but_encoder();
  int refuted = 0, proved = 0;
  for (const PatternCase& c : kPatterns) {
    const std::string what = std::string(c.kind) + " p=" + c.p + " q=" + c.q + " T=" + c.T;
    PrenvoZenoOpts o = check_opts(m);
    o.callback_param.k_zeno_max_k = 8;
    PrenvoPatternResult* r =
        run_pattern(m, c.kind, m.expr(c.p), *c.q != '\0' ? m.expr(c.q) : nullptr, m.expr(c.T), o);
    ASSERT_NE(r, nullptr) << what << m.take_err();
    EXPECT_EQ(r->status, c.status) << what << m.take_out();
    if (r->status == Prop_False) expect_replays(m, trace_at(m, r->trace_index), what);
    EXPECT_EQ(m.layers_but_encoder(), layers) << what;
    EXPECT_FALSE(has_symbol_with_prefix(m, "prenvo_pattern_")) << what;
    m.take_out();
    // SMT bounded model checking has no past operators: the precedence
    // cases rest on their expected verdicts and replayed traces.
    if (std::string(c.kind) == "precedence") {
      free(r);
      continue;
    }

    Prop_ptr p = Prop_create_from_string(b.env, pattern_text(c.kind, c.p, c.q, c.T).c_str(), Prop_Ltl);
    ASSERT_NE(p, nullptr) << what << b.take_err();
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_bmc_check_ltl(b.env, p, 6, Bmc_Utils_GetNoLoopback()), 0) << what << b.take_err() << b.take_out();
    const PropStatus bmc = Prop_get_status(p);
    Prop_destroy(p);
    b.take_out();
    b.take_err();
    if (r->status == Prop_True) {
      EXPECT_NE(bmc, Prop_False) << what;
      ++proved;
    } else if (r->status == Prop_False) {
      EXPECT_EQ(bmc, Prop_False) << what;
      ++refuted;
    }
    free(r);
  }
  EXPECT_GT(proved, 4);
  EXPECT_GT(refuted, 4);
}

// Over the automaton with trap, trap is reached within 10 time units, but
// only along Zeno paths: the universality of "not trap" holds on every path
// along which time diverges, while bounded model checking over all paths
// finds the violation.
TEST(PrenvoChecks, PatternsCountOnlyNonZenoPaths)
{
  Model m(kAutomaton);
  ASSERT_TRUE(m.ok) << m.take_err();
  PrenvoZenoOpts o = check_opts(m);
  PrenvoPatternResult* r =
      prenvoPatterns_check_universality(m.env, m.fsm(), m.expr("mode != trap"), m.expr("10"), o);
  ASSERT_NE(r, nullptr) << m.take_err();
  EXPECT_EQ(r->status, Prop_True);
  free(r);
  std::string clocked = kAutomaton;
  clocked.insert(clocked.find("IVAR"), "VAR pc : real;\n");
  Model b(clocked);
  ASSERT_TRUE(b.ok) << b.take_err();
  Prop_ptr p = Prop_create_from_string(b.env, pattern_text("universality", "mode != trap", "", "10").c_str(), Prop_Ltl);
  Prop_set_status(p, Prop_Unchecked);
  ASSERT_EQ(Parvend_bmc_check_ltl(b.env, p, 6, Bmc_Utils_GetNoLoopback()), 0);
  EXPECT_EQ(Prop_get_status(p), Prop_False);
  Prop_destroy(p);
}

// A clock bounded by the automaton, one that passes a smaller bound (the
// counterexample replays and ends above the bound), an undecided search
// under a small depth, and the refused synthesis.
TEST(PrenvoChecks, ClockDivergence)
{
  Model m(kAutomaton);
  ASSERT_TRUE(m.ok) << m.take_err();
  PrenvoClockDivergenceResult* r = prenvo_check_clock_divergence(m.env, m.fsm(), m.var("c"), m.expr("5"), false, -1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->decided);
  EXPECT_TRUE(r->bounded);
  EXPECT_EQ(m.printed(r->bound), "5");
  free(r);
  r = prenvo_check_clock_divergence(m.env, m.fsm(), m.var("c"), m.expr("9/2"), false, -1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->decided);
  EXPECT_FALSE(r->bounded);
  Trace_ptr t = trace_at(m, r->trace_index);
  expect_replays(m, t, "c <= 9/2");
  // 9/2 divides integers: the bound is 4.
  EXPECT_GT(real_of(m.printed(Trace_step_get_value(t, Trace_last_iter(t), m.var("c")))), 4.0);
  free(r);
  r = prenvo_check_clock_divergence(m.env, m.fsm(), m.var("n"), m.expr("40"), false, 3, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->decided);
  free(r);
  m.take_out();
  // The refusal goes to the standard output, not to the environment's
  // output stream.
  testing::internal::CaptureStdout();
  EXPECT_EQ(prenvo_check_clock_divergence(m.env, m.fsm(), m.var("c"), nullptr, true, -1, 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Synthesis is not implemented yet.");
  EXPECT_EQ(m.take_out(), "");
}

}  // namespace
