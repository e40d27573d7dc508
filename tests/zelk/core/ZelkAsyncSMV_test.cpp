// Stuttering at the model level, checked by meaning: the architecture and
// refinement-problem models built for asynchronous specifications are
// dumped, read back in an environment of their own and model checked with
// BDDs against temporal properties that state the frame conditions (a
// stuttering instance keeps its state and raises no event), that behaviours
// only act on moving steps, how stutter variables are linked, and what
// fairness guarantees.
#include "zelk/core/ZelkAsyncSMV.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ltl2smv/ZelkLtl2Smv.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk_fixture.h"

namespace {

// r and m interleave under System; m's own subcomponents p and q follow m
// (synchronous) or interleave too (with MID_ASYNC replaced); m counts its
// moving steps in a behaviour variable.
const char* const kSpec = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT go : boolean;
  OUTPUT PORT done : boolean;
 ASYNC REFINEMENT
  SUB m : Mid;
  SUB r : Leaf;
  CONNECTION m.i := go;
  CONNECTION r.i := m.o;
  CONNECTION done := r.o;
COMPONENT Mid
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
 MID_ASYNC
  SUB p : Cell;
  SUB q : Cell;
  VAR cnt : 0..3;
  INIT cnt = 0;
  TRANS next(cnt) = (cnt + 1) mod 4;
  CONNECTION p.i := i;
  CONNECTION q.i := p.o;
  CONNECTION o := q.o;
COMPONENT Leaf
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  OUTPUT PORT e : event;
COMPONENT Cell
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
)";

struct Verdict {
  std::string formula;
  bool holds;
};

// Reads `model` in an environment of its own and checks each formula as an
// LTL specification of it with BDDs: the verdicts in order, or the errors.
std::vector<int> check_model(const std::string& model, const std::vector<std::string>& formulas, std::string* errors,
                             const char* module = "main")
{
  char tmpl[] = "/tmp/zelk_asmv_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  {
    // The formulas go into the module, before the module that follows it.
    std::string props;
    for (const std::string& f : formulas) props += "LTLSPEC " + f + "\n";
    std::string text = model;
    const size_t main = text.find(std::string("MODULE ") + module + "\n");
    const size_t next = main == std::string::npos ? std::string::npos : text.find("\nMODULE ", main + 1);
    const size_t at = next == std::string::npos ? text.size() : text.rfind("\n-- ===", next) + 1;
    text.insert(std::min(at, text.size()), props);
    std::ofstream(tmpl) << text;
  }
  // The model reader's process-wide state belongs to the caller's
  // environment: kept aside and put back.
  cmp_struct_ptr saved = cmps;
  node_ptr saved_tree = parsed_tree;
  parsed_tree = nullptr;
  cmps = cmp_struct_init();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  unset_counter_examples(opts);
  StreamMgr_set_output_stream(StreamMgr_of(env), tmpfile());
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(StreamMgr_of(env), err);
  std::vector<int> verdicts;
  FsmBuilder_ptr builder = nullptr;
  SexpFsm_ptr sexp = nullptr;
  BddFsm_ptr fsm = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (Parser_ReadSMVFromFile(env, tmpl) != 0) return;
    if (CompileFlatten_flatten_smv(env, true) != 0) return;
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    builder = FsmBuilder_create(env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, TRANS_TYPE_MONOLITHIC);
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    TarvoEnv_set_value(env, ENV_BDD_FSM, fsm);
    PropDbAccessor_ptr db = PropDbAccessor_of(env);
    for (int i = 0; i < (int)formulas.size(); ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(db, i);
      Ltl_CheckLtlSpec(env, p);
      verdicts.push_back(Prop_get_status(p) == Prop_True ? 1 : 0);
    }
  });
  fflush(err);
  rewind(err);
  char buf[4096];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, err)) > 0) errors->append(buf, k);
  if (!ok) errors->append("(error)");
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) TarvoEnv_remove_value(env, ENV_BDD_FSM);
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) TarvoEnv_remove_value(env, ENV_SEXP_FSM);
  if (fsm != nullptr) BddFsm_destroy(fsm);
  if (sexp != nullptr) SexpFsm_destroy(sexp);
  if (builder != nullptr) FsmBuilder_destroy(builder);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  cmp_struct_quit(cmps);
  cmps = saved;
  parsed_tree = saved_tree;
  unlink(tmpl);
  return verdicts;
}

struct AsyncSmvTest : ::testing::Test {
  AsyncSmvTest() { OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true); }
  ~AsyncSmvTest() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }
  bool compile(std::string text, bool mid_async)
  {
    const size_t marker = text.find("MID_ASYNC");
    if (marker != std::string::npos) text.replace(marker, 9, mid_async ? "ASYNC REFINEMENT" : "REFINEMENT");
    int read = 1;
    if (t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, text.c_str(), false); }) || read != 0) return false;
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
    return spec != nullptr;
  }
  // The model text of the whole architecture or of a refinement problem.
  std::string model(node_ptr component, bool architecture)
  {
    Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, component);
    HrcNode_ptr h = architecture ? Zelk2Hrc_do(tr, false) : Zelk2Hrc_build_refinement_problem_hrc(tr);
    HrcNode_destroy_recur(h);
    FILE* f = tmpfile();
    EXPECT_EQ(Zelk2Hrc_dump(tr, f), 0);
    fflush(f);
    rewind(f);
    std::string text;
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
    fclose(f);
    Zelk2Hrc_destroy(tr);
    return text;
  }
  void expect(const std::string& text, const std::vector<Verdict>& cases, const char* module = "main")
  {
    std::vector<std::string> formulas;
    for (const Verdict& v : cases) formulas.push_back(v.formula);
    std::string errors;
    std::vector<int> got = check_model(text, formulas, &errors, module);
    ASSERT_EQ(got.size(), cases.size()) << errors << text;
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(got[i] == 1, cases[i].holds) << cases[i].formula << "\n" << text;
    }
  }
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
};

TEST_F(AsyncSmvTest, StutteringInstancesKeepStateAndBehavioursActOnMovingStepsOnly)
{
  ASSERT_TRUE(compile(kSpec, false)) << t.take_err();
  EXPECT_TRUE(ZelkAsyncSMV_is_spec_async(spec));
  EXPECT_FALSE(ZelkAsyncSMV_is_component_arch_async(spec, ZelkSpec_get_component(spec, t.atom("Mid"))));
  const std::string text = model(ZELK2HRC_SYSTEM, true);
  expect(text, {
                   // Frame conditions: state kept, events false.
                   {"G (System.m.stutter -> next(System.m.cnt) = System.m.cnt)", true},
                   {"G (System.m.stutter -> next(System.m.p.o) = System.m.p.o)", true},
                   {"G (System.r.stutter -> (!System.r.e & next(System.r.o) = System.r.o))", true},
                   // The behaviour counts exactly the moving steps.
                   {"System.m.cnt = 0", true},
                   {"G (!System.m.stutter -> next(System.m.cnt) = (System.m.cnt + 1) mod 4)", true},
                   {"G (System.m.cnt = 0)", false},
                   // Interleaving: not both at once, each may stutter, each
                   // moves infinitely often on fair paths.
                   {"G !(System.m.stutter & System.r.stutter)", true},
                   {"G !System.m.stutter", false},
                   {"G !System.r.stutter", false},
                   {"G F !System.m.stutter & G F !System.r.stutter", true},
                   // A synchronous Mid stutters as a whole.
                   {"G (System.m.p.stutter <-> System.m.stutter)", true},
                   {"G (System.m.q.stutter <-> System.m.stutter)", true},
               });
}

TEST_F(AsyncSmvTest, AnAsynchronousComponentStuttersExactlyWhenAllItsSubcomponentsDo)
{
  ASSERT_TRUE(compile(kSpec, true)) << t.take_err();
  EXPECT_TRUE(ZelkAsyncSMV_is_component_arch_async(spec, ZelkSpec_get_component(spec, t.atom("Mid"))));
  EXPECT_FALSE(ZelkAsyncSMV_is_component_arch_async(spec, ZelkSpec_get_component(spec, t.atom("Cell"))));
  expect(model(ZELK2HRC_SYSTEM, true),
         {
             {"G (System.m.stutter <-> (System.m.p.stutter & System.m.q.stutter))", true},
             {"G (System.m.p.stutter -> next(System.m.p.o) = System.m.p.o)", true},
             {"G (System.m.stutter -> next(System.m.cnt) = System.m.cnt)", true},
             {"G (System.m.p.stutter <-> System.m.q.stutter)", false},
             {"G F !System.m.p.stutter & G F !System.m.q.stutter", true},
         });
  // Without the stutter constraints the link is gone: m may stutter while
  // p moves.
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISABLE_STUTTER_CONSTRAINTS, true);
  expect(model(ZELK2HRC_SYSTEM, true),
         {
             {"G (System.m.stutter <-> (System.m.p.stutter & System.m.q.stutter))", false},
             {"G !(System.m.stutter & System.r.stutter)", false},
             {"G (System.m.stutter -> next(System.m.cnt) = System.m.cnt)", true},
         });
}

TEST_F(AsyncSmvTest, RefinementProblemOfAnAsynchronousComponent)
{
  ASSERT_TRUE(compile(kSpec, false)) << t.take_err();
  const std::string text = model(ZELK2HRC_SYSTEM, false);
  expect(text, {
                   {"G !(System.m.stutter & System.r.stutter)", true},
                   {"G (System.m.stutter -> next(System.m.o) = System.m.o)", true},
                   {"G (System.r.stutter -> (!System.r.e & next(System.r.o) = System.r.o))", true},
                   {"G (System.r.stutter -> next(System.done) = System.done)", true},
                   // Inputs of a stuttering instance are not frozen.
                   {"G (System.m.stutter -> next(System.m.i) = System.m.i)", false},
                   {"G F !System.m.stutter", true},
               });
  // Without stutter fairness an instance may stutter forever.
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_ASYNC_FAIRNESS, false);
  expect(model(ZELK2HRC_SYSTEM, false), {{"G F !System.m.stutter", false}});
  // A synchronous component's refinement problem has no stutter variable.
  const std::string mid = model(t.atom("Mid"), false);
  EXPECT_EQ(mid.find("stutter"), std::string::npos) << mid;
}

// A stuttering instance keeps an array output as one value: the frame
// condition equates the whole array with its next value.
TEST_F(AsyncSmvTest, StutteringInstancesKeepWholeArrays)
{
  ASSERT_TRUE(compile(R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : array 0..1 of boolean;
  CONTRACT c assume : TRUE; guarantee : TRUE;
 ASYNC REFINEMENT
  SUB a : Pair;
  SUB b : Pair;
  CONNECTION a.i := req;
  CONNECTION b.i := req;
  CONNECTION ack[0] := a.o[0];
  CONNECTION ack[1] := b.o[1];
  CONTRACT c REFINEDBY a.c, b.c;
COMPONENT Pair
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : array 0..1 of boolean;
  CONTRACT c assume : TRUE; guarantee : TRUE;
)",
                      false))
      << t.take_err();
  const std::string text = model(ZELK2HRC_SYSTEM, false);
  EXPECT_NE(text.find("next(o) = o"), std::string::npos) << text;
  expect(text, {
                   {"G (System.a.stutter -> (next(System.a.o[0]) = System.a.o[0] & next(System.a.o[1]) = System.a.o[1]))",
                    true},
                   {"G (System.a.stutter -> next(System.b.o[1]) = System.b.o[1])", false},
               });
}

// Echo's guarantee as an SMV tableau behaviour of e, as the LTL-to-SMV
// refinement route files it, optionally rewritten for e's stuttering.
const char* const kEcho = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  CONTRACT live assume : TRUE; guarantee : TRUE;
 ASYNC REFINEMENT
  SUB e : Echo;
  SUB n : Echo;
  CONNECTION e.i := req;
  CONNECTION n.i := req;
  CONNECTION ack := e.o;
  CONTRACT live REFINEDBY e.echo;
COMPONENT Echo
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT echo assume : TRUE; guarantee : always (i -> in the future o);
)";

// Files e's guarantee as an SMV tableau behaviour of e in the system's
// refinement problem, as the LTL-to-SMV refinement route does, rewritten for
// e's stuttering when `rewrite` is set.
void file_tableau(ZelkEnv& t, ZelkSpec_ptr spec, bool rewrite)
{
  ZelkComponent_ptr sys = ZelkSpec_get_system_component(spec);
  SymbTable_ptr st = ZelkComponent_get_symb_table(sys);
  const char* layer = "_ZELK_LTL2SMV_REFINEMENT_LAYER_";
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_USE_CONTRACT2SMV, true);
  Olist_ptr subs =
      ZelkRefinement_get_subcontracts_contextualized(spec, sys, ZelkComponent_get_contract(sys, t.atom("live")));
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_USE_CONTRACT2SMV, false);
  ASSERT_EQ(Olist_get_size(subs), 1);
  auto sub = (ZelkContract_ptr)Oiter_element(Olist_first(subs));
  node_ptr inst = ZelkNode_pop_context(t.env, ZelkContract_get_id(sub));
  node_ptr g = ZelkComponent_apply_connection(sys, ZelkContract_get_norm_guarantee(sub));
  FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(t.env, st, layer, g, nullptr);
  auto plain = [&](node_ptr e) { return ZelkNode_remove_nil_context_from_expr(t.env, e); };
  if (FlatHierarchy_get_init(fh) != nullptr) ZelkComponent_add_ltl2smv_ref_init(sys, inst, plain(FlatHierarchy_get_init(fh)));
  if (FlatHierarchy_get_trans(fh) != nullptr) {
    ZelkComponent_add_ltl2smv_ref_trans(sys, inst, plain(FlatHierarchy_get_trans(fh)));
  }
  if (FlatHierarchy_get_invar(fh) != nullptr) {
    ZelkComponent_add_ltl2smv_ref_invar(sys, inst, plain(FlatHierarchy_get_invar(fh)));
  }
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
    ZelkComponent_add_ltl2smv_ref_fairness(sys, inst, plain(car(l)));
  }
  HrcNode_ptr b = ZelkComponent_get_ltl2smv_ref_behaviors(sys, inst);
  Olist_ptr atoms = Olist_create();
  SymbLayer_ptr l = SymbTable_get_layer(st, layer);
  if (b != nullptr && l != nullptr) {
    ZelkSymbTable_add_symbols_to_hrc(st, layer, b);
    SymbLayerIter it;
    for (SymbLayer_gen_iter(l, &it, STT_ALL); !SymbLayer_iter_is_end(l, &it); SymbLayer_iter_next(l, &it)) {
      Olist_append(atoms, Zelk_get_atom_from_symbol(SymbLayer_iter_get_symbol(l, &it)));
    }
  }
  hash_ptr map = new_assoc();
  insert_assoc(map, inst, atoms);
  if (rewrite) ZelkAsyncSMV_apply_refinement_behaviours(spec, sys, map);
  if (l != nullptr) SymbTable_remove_layer(st, l);
  free_assoc(map);
  Olist_destroy(atoms);
  FlatHierarchy_destroy(fh);
  ZelkRefinement_destroy_subcontracts(subs);
}

TEST_F(AsyncSmvTest, TableauBehavioursOfASubcomponentOnlyMoveWithIt)
{
  for (bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite ? "rewritten" : "as built");
    if (spec != nullptr) ZelkSpec_destroy(spec);
    spec = nullptr;
    ASSERT_TRUE(compile(kEcho, false)) << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system_component(spec);
    file_tableau(t, spec, rewrite);
    // Only e's guarantee is in the model; n is free.
    const std::string model_text = model(ZELK2HRC_SYSTEM, false);
    ZelkComponent_reset_ltl2smv_ref_behaviors(sys);
    expect(model_text, {
                           // What e guarantees on its own moving steps holds
                           // either way.
                           {"G (System.e.stutter | (System.req -> F System.ack))", true},
                           // Read on every step (a request while e stutters
                           // counts) only the tableau as built promises it.
                           {"G (System.req -> F System.ack)", !rewrite},
                           {"G (System.n.i -> F System.n.o)", false},
                       });
  }
}

TEST_F(AsyncSmvTest, PropertiesOfStutteringInstancesAreReadAtTheirMovingSteps)
{
  ASSERT_TRUE(compile(kEcho, false)) << t.take_err();
  ZelkComponent_ptr echo = ZelkSpec_get_component(spec, t.atom("Echo"));
  node_ptr g = ZelkContract_get_norm_guarantee(ZelkComponent_get_contract(echo, t.atom("echo")));
  for (bool with_contracts : {false, true}) {
    Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
    if (with_contracts) Zelk2Hrc_set_process_norm_guarantee(tr);
    HrcNode_ptr root = Zelk2Hrc_do(tr, false);
    HrcNode_ptr e = HrcNode_find_hrc_node_by_instance_name(root, t.atom("e"));
    ASSERT_NE(e, nullptr);
    std::vector<std::string> props;
    for (Oiter it = HrcNode_get_ltl_properties_iter(e); !Oiter_is_end(it); it = Oiter_next(it)) {
      props.push_back(t.text(car((node_ptr)Oiter_element(it))));
    }
    // Only with contract properties asked for are they there, rewritten.
    if (with_contracts) {
      ASSERT_EQ(props.size(), 1u);
      EXPECT_EQ(props[0], t.text(ZelkAsync_rewrite_with_stuttering(echo, g)));
      EXPECT_NE(props[0].find("stutter"), std::string::npos) << props[0];
    } else {
      EXPECT_TRUE(props.empty());
    }
    HrcNode_destroy_recur(root);
    Zelk2Hrc_destroy(tr);
  }
}

TEST_F(AsyncSmvTest, AsynchronyBelowASynchronousSystem)
{
  std::string text = kSpec;
  text.replace(text.find("ASYNC REFINEMENT"), 16, "REFINEMENT");
  ASSERT_TRUE(compile(text, true)) << t.take_err();
  EXPECT_TRUE(ZelkAsyncSMV_is_spec_async(spec));
  // m itself never stutters: its behaviour acts at every step, and one of
  // its subcomponents moves at every step.
  expect(model(ZELK2HRC_SYSTEM, true),
         {
             {"G (next(System.m.cnt) = (System.m.cnt + 1) mod 4)", true},
             {"G !(System.m.p.stutter & System.m.q.stutter)", true},
             {"G !System.m.p.stutter", false},
             {"G (System.m.p.stutter -> next(System.m.p.o) = System.m.p.o)", true},
         });
}

// Two independent encodings of a stuttering subcomponent's guarantee: its
// SMV tableau rewritten at model level, and the formula rewrite. The
// tableau model satisfies the rewritten formula, and answers every probe
// as the plain model constrained by the rewritten formula does, with and
// without stutter fairness.
TEST_F(AsyncSmvTest, TableauRouteAgreesWithTheFormulaRewrite)
{
  const char* guarantees[] = {"always (i -> in the future o)", "always (i -> o)", "in the future o", "always o",
                              "always (o -> next(o))", "always (i -> next(o))", "in the future (i and o)"};
  const char* probes[] = {"G F ack", "G (req -> F ack)", "F G !ack", "G ack", "F ack", "G (ack -> X ack)",
                          "G (req -> ack)"};
  for (int n = 0; n < 2 * (int)(sizeof guarantees / sizeof *guarantees); ++n) {
    const char* g = guarantees[n / 2];
    const bool fair = n % 2 == 0;
    SCOPED_TRACE(std::string(g) + (fair ? "" : ", without stutter fairness"));
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_ASYNC_FAIRNESS, fair);
    std::string text = kEcho;
    text.replace(text.find("always (i -> in the future o);"), 30, std::string(g) + ";");
    if (spec != nullptr) ZelkSpec_destroy(spec);
    spec = nullptr;
    ASSERT_TRUE(compile(text, false)) << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system_component(spec);
    ZelkComponent_ptr echo = ZelkSpec_get_component(spec, t.atom("Echo"));
    node_ptr norm = ZelkContract_get_norm_guarantee(ZelkComponent_get_contract(echo, t.atom("echo")));
    const std::string rewritten =
        t.text(ZelkComponent_prefix_comp_vars(ZelkAsync_rewrite_with_stuttering(echo, norm), echo, t.atom("e"),
                                              ZelkComponent_get_symb_table(sys)));
    const std::string plain = model(ZELK2HRC_SYSTEM, false);
    file_tableau(t, spec, true);
    const std::string tableau = model(ZELK2HRC_SYSTEM, false);
    ZelkComponent_reset_ltl2smv_ref_behaviors(sys);
    std::vector<std::string> on_tableau{rewritten}, on_plain;
    for (const char* p : probes) {
      on_tableau.push_back(p);
      on_plain.push_back("(" + rewritten + ") -> (" + p + ")");
    }
    std::string errors;
    std::vector<int> a = check_model(tableau, on_tableau, &errors, "System");
    std::vector<int> b = check_model(plain, on_plain, &errors, "System");
    ASSERT_EQ(a.size(), on_tableau.size()) << errors << tableau;
    ASSERT_EQ(b.size(), on_plain.size()) << errors << plain;
    EXPECT_EQ(a[0], 1) << rewritten << "\n" << tableau;
    for (size_t k = 0; k < on_plain.size(); ++k) {
      EXPECT_EQ(a[k + 1], b[k]) << probes[k] << " under " << rewritten << "\n" << tableau;
    }
  }
}

// Random guarantees over e's input i and output o, with past operators:
// the tableau of a
// formula that moves only with e reads the formula on e's moving steps, so
// (1) the tableau model of phi satisfies the rewrite of phi, (2) that of
// !phi the rewrite of !phi, and (3) no fair path satisfies both rewrites.
// Together: the rewrite of phi holds exactly when phi holds on the steps
// where e moves.
TEST_F(AsyncSmvTest, RewriteReadsRandomFormulasOnTheMovingSteps)
{
  unsigned seed = 12345;
  auto next_rand = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::function<std::string(int)> gen = [&](int depth) -> std::string {
    const char* atoms[] = {"i", "o", "!i", "!o", "next(o)"};
    if (depth == 0 || next_rand(4) == 0) return atoms[next_rand(5)];
    switch (next_rand(12)) {
      case 8: return "H (" + gen(depth - 1) + ")";
      case 9: return "O (" + gen(depth - 1) + ")";
      case 10: return "Y (" + gen(depth - 1) + ")";
      case 11: return "(" + gen(depth - 1) + ") S (" + gen(depth - 1) + ")";
      case 0: return "X (" + gen(depth - 1) + ")";
      case 1: return "F (" + gen(depth - 1) + ")";
      case 2: return "G (" + gen(depth - 1) + ")";
      case 3: return "!(" + gen(depth - 1) + ")";
      case 4: return "(" + gen(depth - 1) + ") & (" + gen(depth - 1) + ")";
      case 5: return "(" + gen(depth - 1) + ") -> (" + gen(depth - 1) + ")";
      case 6: return "(" + gen(depth - 1) + ") U (" + gen(depth - 1) + ")";
      default: return "(" + gen(depth - 1) + ") V (" + gen(depth - 1) + ")";
    }
  };
  auto encode = [&](const std::string& phi, std::string* rewritten, std::string* tableau, std::string* plain) {
    std::string text = kEcho;
    text.replace(text.find("always (i -> in the future o);"), 30, phi + ";");
    if (spec != nullptr) ZelkSpec_destroy(spec);
    spec = nullptr;
    ASSERT_TRUE(compile(text, false)) << phi << t.take_err();
    ZelkComponent_ptr sys = ZelkSpec_get_system_component(spec);
    ZelkComponent_ptr echo = ZelkSpec_get_component(spec, t.atom("Echo"));
    node_ptr norm = ZelkContract_get_norm_guarantee(ZelkComponent_get_contract(echo, t.atom("echo")));
    *rewritten = t.text(ZelkComponent_prefix_comp_vars(ZelkAsync_rewrite_with_stuttering(echo, norm), echo,
                                                       t.atom("e"), ZelkComponent_get_symb_table(sys)));
    *plain = model(ZELK2HRC_SYSTEM, false);
    file_tableau(t, spec, true);
    *tableau = model(ZELK2HRC_SYSTEM, false);
    ZelkComponent_reset_ltl2smv_ref_behaviors(sys);
  };
  for (int n = 0; n < 60; ++n) {
    const std::string phi = gen(3);
    SCOPED_TRACE(phi);
    std::string rw_pos, rw_neg, tab_pos, tab_neg, plain;
    encode(phi, &rw_pos, &tab_pos, &plain);
    encode("!(" + phi + ")", &rw_neg, &tab_neg, &plain);
    std::string errors;
    std::vector<int> a = check_model(tab_pos, {rw_pos}, &errors, "System");
    std::vector<int> b = check_model(tab_neg, {rw_neg}, &errors, "System");
    std::vector<int> c = check_model(plain, {"!((" + rw_pos + ") & (" + rw_neg + "))"}, &errors, "System");
    ASSERT_TRUE(a.size() == 1 && b.size() == 1 && c.size() == 1) << errors;
    EXPECT_EQ(a[0], 1) << rw_pos;
    EXPECT_EQ(b[0], 1) << rw_neg;
    EXPECT_EQ(c[0], 1) << rw_pos << "\n" << rw_neg;

  }
}

}  // namespace
