// Requirements analysis per engine on a small model: the shapes of the
// three questions' properties, BDD and SAT BMC verdicts against the model
// and against the unconstrained machine, witnesses replayed on the model,
// verdicts under compassion, result lines and the common checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kavri/core/parvend/parvend.h"
#include "../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/reqan/reqan.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "tests/kavri/core/parvend/trux_model.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/StreamMgr.h"
#include <cstdio>
#include <unistd.h>

namespace {

const char* kModel = BMC_COUNTER_MODEL;

struct ReqanEnv : BmcModel {
  std::vector<Prop_ptr> made;
  ReqanEnv() : ReqanEnv(kModel) {}
  explicit ReqanEnv(const char* model) : BmcModel(model) {
    if (m.ok) m.take_err();  // the model's range warning
  }
  ~ReqanEnv() {
    for (Prop_ptr p : made) Prop_destroy(p);
    // A torn-down SMT set-up restarts the SMT package; its quit releases
    // what that start made. A test that built the SMT model drops it too.
    Parvend_quit(m.env);
    Trux_quit_encodings(m.env);
  }
  Prop_ptr prop(const char* text, PropType type) {
    Prop_ptr p = Prop_create_from_string(m.env, text, type);
    EXPECT_NE(p, nullptr) << text;
    made.push_back(p);
    return p;
  }
  Prop_ptr keep(Prop_ptr p) {
    made.push_back(p);
    return p;
  }
  std::string text(Prop_ptr p) {
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER);
    char* s = sprint_node(printer, Prop_get_expr(p));
    std::string r = s;
    free(s);
    return r;
  }
  // Runs body under a recovery point: true when it left through the error
  // manager.
  template <typename F>
  bool unwinds(F&& body) {
    return !ErrorMgr_protect(ErrorMgr_of(m.env), body);
  }
  // The property's witness: registered, and a path of the model.
  void expect_model_path(Prop_ptr p) {
    ASSERT_GE(Prop_get_trace(p), 1);
    Trace_ptr t = TraceMgr_get_trace_at_index(traces(), Prop_get_trace(p) - 1);
    ASSERT_NE(t, nullptr);
    expect_replays(t);
    m.take_out();
  }
};

Set_t set_of(std::initializer_list<Prop_ptr> props) {
  Set_t s = Set_MakeEmpty();
  for (Prop_ptr p : props) s = Set_AddMember(s, p);
  return s;
}

TEST(Reqan, PropertyShapes) {
  ReqanEnv e;
  ASSERT_TRUE(e.m.ok);
  Prop_ptr p = e.prop("x = 1", Prop_Invar);
  Prop_ptr gq = e.prop("G y", Prop_Ltl);
  Prop_ptr f = e.prop("F x = 2", Prop_Ltl);
  Set_t both = set_of({p, gq});
  Set_t only_p = set_of({p});
  Set_t none = Set_MakeEmpty();

  Prop_ptr c = e.keep(Reqan_get_conjunction(e.m.env, both));
  EXPECT_EQ(Prop_get_type(c), Prop_Ltl);
  EXPECT_EQ(e.text(c), "!( G x = 1 &  G y)");
  EXPECT_EQ(Prop_get_status(c), Prop_Unchecked);

  Prop_ptr poss = e.keep(Reqan_get_possibility(e.m.env, only_p, f));
  EXPECT_EQ(Prop_get_type(poss), Prop_Ltl);
  EXPECT_EQ(e.text(poss), "!( F x = 2 &  G x = 1)");

  Prop_ptr a = e.keep(Reqan_get_assertion(e.m.env, none, f));
  EXPECT_EQ(Prop_get_type(a), Prop_Ltl);
  EXPECT_EQ(Prop_get_expr(a), Prop_get_expr(f));
  Prop_ptr a2 = e.keep(Reqan_get_assertion(e.m.env, only_p, f));
  EXPECT_EQ(e.text(a2), "(!( G x = 1) |  F x = 2)");

  Prop_ptr empty = e.keep(Reqan_get_conjunction(e.m.env, none));
  EXPECT_EQ(Prop_get_type(empty), Prop_NoType);
  EXPECT_EQ(e.text(empty), "FALSE");  // not TRUE, simplified

  Set_t inv = set_of({p, e.prop("y", Prop_Invar)});
  Prop_ptr ci = e.keep(Reqan_get_conjunction(e.m.env, inv));
  EXPECT_EQ(Prop_get_type(ci), Prop_Invar);
  EXPECT_EQ(e.text(ci), "!(x = 1 & y)");

  // CTL mixes only with invariants.
  Set_t mixed = set_of({e.prop("AG y", Prop_Ctl), gq});
  EXPECT_TRUE(e.unwinds([&] { Reqan_get_conjunction(e.m.env, mixed); }));
  EXPECT_NE(e.m.take_err().find("LTL/PSL can occur only with other LTL/PSL/INVAR properties"), std::string::npos);
  Set_t ctl_inv = set_of({p, e.prop("AG y", Prop_Ctl)});
  Prop_ptr cc = e.keep(Reqan_get_conjunction(e.m.env, ctl_inv));
  EXPECT_EQ(Prop_get_type(cc), Prop_Ctl);
  EXPECT_EQ(e.text(cc), "!(AG x = 1 & AG y)");
  for (Set_t s : {both, only_p, inv, mixed, ctl_inv}) Set_ReleaseSet(s);
}

// Requirement G x < 3 contradicts the model (x reaches 3) but not the
// unconstrained machine; both engines agree on both machines.
TEST(Reqan, EnginesOnModelAndOnEmptyMachine) {
  ReqanEnv e;
  ASSERT_TRUE(e.m.ok);
  Set_t reqs = set_of({e.prop("G x < 3", Prop_Ltl)});
  Set_t sat_reqs = set_of({e.prop("F y", Prop_Ltl)});
  const int loop = Bmc_Utils_GetAllLoopbacks();
  struct Case {
    const char* name;
    std::function<Prop_ptr(Set_t, bool)> run;
  };
  const std::vector<Case> engines = {
      {"bdd", [&](Set_t r, bool empty) { return Reqan_check_consistency_bdd(e.m.env, r, empty); }},
      {"sbmc", [&](Set_t r, bool empty) { return Reqan_check_consistency_sbmc(e.m.env, r, 8, loop, empty); }},
      {"trux", [&](Set_t r, bool empty) {
         ReqanOptTrux o{loop, 8, true, false};
         return Reqan_check_consistency_trux(e.m.env, nullptr, r, o, empty);
       }},
      {"ic3", [&](Set_t r, bool empty) { return Reqan_check_consistency_ic3_smt(e.m.env, nullptr, r, empty, nullptr); }},
  };
  for (const Case& c : engines) {
    SCOPED_TRACE(c.name);
    Prop_ptr on_model = e.keep(c.run(reqs, false));
    // SAT and SMT BMC cannot prove inconsistency: they stay undecided up to
    // the bound; BDDs and IC3 prove it.
    const bool proves = std::string(c.name) == "bdd" || std::string(c.name) == "ic3";
    EXPECT_EQ(Prop_get_status(on_model), proves ? Prop_True : Prop_Unchecked);
    Prop_ptr on_empty = e.keep(c.run(reqs, true));
    EXPECT_EQ(Prop_get_status(on_empty), Prop_False);
    EXPECT_GE(Prop_get_trace(on_empty), 1);
    Prop_ptr witness = e.keep(c.run(sat_reqs, false));
    EXPECT_EQ(Prop_get_status(witness), Prop_False);
    e.expect_model_path(witness);
  }
  // The requirement set is left as it was.
  EXPECT_EQ(Set_GiveCardinality(reqs), 1);
  Set_ReleaseSet(reqs);
  Set_ReleaseSet(sat_reqs);
}

// Requirements on a model with compassion: s idles at 0, visits 1 and
// comes back, or goes from 1 to the sink 2; under (s = 1, s = 2) visiting
// 1 forever is unfair, so "G F s = 1" contradicts the model: BDDs and SMT
// IC3 prove it, and "F G s = 0" stays consistent with a witness on the
// model. The bounded engines know justice only: they refuse the machine
// (the lasso 0 1 0 1 ... would be a witness if compassion were ignored).
TEST(Reqan, EnginesUnderCompassion) {
  ReqanEnv e(
      "MODULE main\nVAR s : 0..2;\nASSIGN init(s) := 0;\n"
      "next(s) := case s = 0 : {0, 1}; s = 1 : {0, 2}; TRUE : 2; esac;\n"
      "COMPASSION (s = 1, s = 2)\n");
  ASSERT_TRUE(e.m.ok);
  const int loop = Bmc_Utils_GetAllLoopbacks();
  ReqanOptTrux o{loop, 8, true, false};
  struct Case {
    const char* name;
    std::function<Prop_ptr(Set_t)> run;
    bool refused;
  };
  const std::vector<Case> engines = {
      {"bdd", [&](Set_t r) { return Reqan_check_consistency_bdd(e.m.env, r, false); }, false},
      {"ic3", [&](Set_t r) { return Reqan_check_consistency_ic3_smt(e.m.env, nullptr, r, false, nullptr); }, false},
      {"sbmc", [&](Set_t r) { return Reqan_check_consistency_sbmc(e.m.env, r, 8, loop, false); }, true},
      {"sbmc one loop", [&](Set_t r) { return Reqan_check_consistency_sbmc(e.m.env, r, 8, 0, false); }, true},
      {"trux", [&](Set_t r) { return Reqan_check_consistency_trux(e.m.env, nullptr, r, o, false); }, true},
  };
  Set_t recurring = set_of({e.prop("G F s = 1", Prop_Ltl)});
  Set_t idle = set_of({e.prop("F G s = 0", Prop_Ltl)});
  for (const Case& c : engines) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      EXPECT_EXIT(c.run(recurring), ::testing::ExitedWithCode(1), "");
      continue;
    }
    EXPECT_EQ(Prop_get_status(e.keep(c.run(recurring))), Prop_True) << e.m.take_err();
    Prop_ptr w = e.keep(c.run(idle));
    EXPECT_EQ(Prop_get_status(w), Prop_False);
    e.expect_model_path(w);
  }
  for (Set_t s : {recurring, idle}) Set_ReleaseSet(s);
}

TEST(Reqan, PossibilityAssertionAndInvariants) {
  ReqanEnv e;
  ASSERT_TRUE(e.m.ok);
  const int loop = Bmc_Utils_GetAllLoopbacks();
  Set_t reqs = set_of({e.prop("F x = 3", Prop_Ltl)});
  Prop_ptr possible = e.prop("F y", Prop_Ltl);
  Prop_ptr impossible = e.prop("G !y", Prop_Ltl);
  EXPECT_EQ(Prop_get_status(e.keep(Reqan_check_possibility_bdd(e.m.env, reqs, possible, false))), Prop_False);
  EXPECT_EQ(Prop_get_status(e.keep(Reqan_check_possibility_bdd(e.m.env, reqs, impossible, false))), Prop_True);
  EXPECT_EQ(Prop_get_status(e.keep(Reqan_check_possibility_sbmc(e.m.env, reqs, possible, 6, loop, false))),
            Prop_False);
  Prop_ptr entailed = e.prop("F y", Prop_Ltl);
  Prop_ptr not_entailed = e.prop("G x < 2", Prop_Ltl);
  EXPECT_EQ(Prop_get_status(e.keep(Reqan_check_assertion_bdd(e.m.env, reqs, entailed, false))), Prop_True);
  Prop_ptr cex = e.keep(Reqan_check_assertion_sbmc(e.m.env, reqs, not_entailed, 6, loop, false));
  EXPECT_EQ(Prop_get_status(cex), Prop_False);
  e.expect_model_path(cex);
  // Invariant requirements stay an invariant, solved by zig-zag: x = 3
  // and y together are reachable, so the requirements are consistent.
  Set_t invs = set_of({e.prop("x = 3", Prop_Invar), e.prop("y", Prop_Invar)});
  Prop_ptr inv = e.keep(Reqan_check_consistency_sbmc(e.m.env, invs, 6, loop, false));
  EXPECT_EQ(Prop_get_type(inv), Prop_Invar);
  EXPECT_EQ(Prop_get_status(inv), Prop_False);
  e.expect_model_path(inv);
  // The empty set gives "not TRUE" of no type: BDDs ask it as an LTL
  // property (consistent exactly when the model has a path); the bounded
  // engines refuse it (an internal error, reported on the captured error
  // stream).
  Set_t none = Set_MakeEmpty();
  Prop_ptr bdd_empty = e.keep(Reqan_check_consistency_bdd(e.m.env, none, false));
  EXPECT_EQ(Prop_get_type(bdd_empty), Prop_Ltl);
  EXPECT_EQ(Prop_get_status(bdd_empty), Prop_False);
  EXPECT_EXIT(Reqan_check_consistency_sbmc(e.m.env, none, 3, loop, false), ::testing::ExitedWithCode(1), "");
  // SMT BMC gives the same answers, invariants by its own zig-zag.
  ReqanOptTrux o{loop, 6, true, false};
  EXPECT_EQ(Prop_get_status(e.keep(Reqan_check_possibility_trux(e.m.env, nullptr, reqs, possible, o, false))),
            Prop_False);
  Prop_ptr trux_cex = e.keep(Reqan_check_assertion_trux(e.m.env, nullptr, reqs, not_entailed, o, false));
  EXPECT_EQ(Prop_get_status(trux_cex), Prop_False);
  e.expect_model_path(trux_cex);
  Prop_ptr trux_inv = e.keep(Reqan_check_consistency_trux(e.m.env, nullptr, invs, o, false));
  EXPECT_EQ(Prop_get_type(trux_inv), Prop_Invar);
  EXPECT_EQ(Prop_get_status(trux_inv), Prop_False);
  e.expect_model_path(trux_inv);
  Set_ReleaseSet(reqs);
  Set_ReleaseSet(invs);
}

TEST(Reqan, SmtBmcOptionDefaults) {
  ReqanEnv e;
  ASSERT_TRUE(e.m.ok);
  Set_t reqs = set_of({e.prop("G y", Prop_Ltl)});
  ReqanOptTrux o;
  ReqanOptTrux_init(&o, e.m.env);
  EXPECT_EQ(o.bound, get_bmc_pb_length(OptsHandler_of(e.m.env)));
  EXPECT_TRUE(o.virtual_unrolling);
  EXPECT_FALSE(o.completeness_check);
  Set_ReleaseSet(reqs);
}

// Two components, each working (parameter true) or failed; x climbs to 3
// only when both have failed. The requirement G x < 2 holds exactly when
// one of them works, on the model; on the unconstrained machine never.
TEST(Reqan, ParameterRegionsByEveryEngine) {
  BmcModel b("MODULE main\nFROZENVAR f1 : boolean; f2 : boolean;\nVAR x : 0..3;\n"
             "ASSIGN init(x) := 0;\n  next(x) := case !f1 & !f2 & x < 3 : x + 1; TRUE : x; esac;\n");
  ASSERT_TRUE(b.m.ok);
  Prop_ptr req = Prop_create_from_string(b.m.env, "G x < 2", Prop_Ltl);
  Set_t reqs = Set_MakeSingleton(req);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(b.m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(b.m.env, ENV_STRING_MGR);
  auto var = [&](const char* n) {
    return NodeMgr_find_node(nodes, DOT, nullptr,
                             NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, n), nullptr));
  };
  Olist_ptr params = Olist_create();
  Olist_append(params, var("f1"));
  Olist_append(params, var("f2"));
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(b.m.env, ENV_WFF_PRINTER);
  auto text = [&](node_ptr n) {
    if (n == nullptr) return std::string("none");
    char* s = sprint_node(printer, n);
    std::string r = s;
    free(s);
    return r;
  };
  for (bool smt : {false, true}) {
    EXPECT_EQ(text(Reqan_get_param_region_klive(b.m.env, reqs, params, false, smt)), "!(!f1 & !f2)") << smt << b.m.take_err();
    EXPECT_EQ(text(Reqan_get_param_region_bmc(b.m.env, reqs, params, false, smt)), "!(!f1 & !f2)") << smt;
    EXPECT_EQ(text(Reqan_get_param_region_klive(b.m.env, reqs, params, true, smt)), "FALSE") << smt;
  }
  b.m.take_out();
  // No requirements: the plain conjunction TRUE, of no type, holds under
  // every valuation.
  Set_t none = Set_MakeEmpty();
  for (bool smt : {false, true}) {
    EXPECT_EQ(text(Reqan_get_param_region_klive(b.m.env, none, params, false, smt)), "TRUE") << smt;
    EXPECT_EQ(text(Reqan_get_param_region_bmc(b.m.env, none, params, false, smt)), "TRUE") << smt;
  }
  b.m.take_out();
  b.m.take_err();
  Set_ReleaseSet(none);
  Olist_destroy(params);
  Set_ReleaseSet(reqs);
  Prop_destroy(req);
}

// SMT IC3 on invariant requirements: witnesses replayed on the model, and
// the verdict line printed by the bridge.
TEST(Reqan, Ic3Invariants) {
  ReqanEnv e;
  ASSERT_TRUE(e.m.ok);
  Set_t consistent = set_of({e.prop("x = 3", Prop_Invar), e.prop("y", Prop_Invar)});
  Prop_ptr c = e.keep(Reqan_check_consistency_ic3_smt(e.m.env, nullptr, consistent, false, nullptr));
  EXPECT_EQ(Prop_get_type(c), Prop_Invar);
  EXPECT_EQ(Prop_get_status(c), Prop_False);
  e.expect_model_path(c);
  Set_t contradictory = set_of({e.prop("x = 3", Prop_Invar), e.prop("!y", Prop_Invar)});
  Prop_ptr n = e.keep(Reqan_check_consistency_ic3_smt(e.m.env, nullptr, contradictory, false, nullptr));
  EXPECT_EQ(Prop_get_status(n), Prop_True);
  const std::string out = e.m.take_out();
  EXPECT_NE(out.find("-- invariant !(x = 3 & !y)  is true\n"), std::string::npos) << out;
  // Over the unconstrained machine x = 3 and !y meet.
  Prop_ptr u = e.keep(Reqan_check_consistency_ic3_smt(e.m.env, nullptr, contradictory, true, nullptr));
  EXPECT_EQ(Prop_get_status(u), Prop_False);
  Set_t bounded = set_of({e.prop("x < 3", Prop_Invar)});
  Prop_ptr holds = e.prop("x != 3", Prop_Invar);
  EXPECT_EQ(Prop_get_status(e.keep(Reqan_check_assertion_ic3_smt(e.m.env, nullptr, bounded, holds, false, nullptr))),
            Prop_True);
  Prop_ptr fails = e.prop("x != 2", Prop_Invar);
  Prop_ptr cex = e.keep(Reqan_check_assertion_ic3_smt(e.m.env, nullptr, bounded, fails, false, nullptr));
  EXPECT_EQ(Prop_get_status(cex), Prop_False);
  e.expect_model_path(cex);
  // A proof that needs more than one frame: the search-bound callback
  // reports each completed bound.
  e.m.take_out();
  Set_t loose = set_of({e.prop("x <= 3", Prop_Invar)});
  Prop_ptr deep = e.prop("(x = 3 -> y) & (x = 2 -> !y)", Prop_Invar);
  EXPECT_EQ(Prop_get_status(e.keep(Reqan_check_assertion_ic3_smt(e.m.env, nullptr, loose, deep, false, nullptr))),
            Prop_True);
  const std::string deep_out = e.m.take_out();
  EXPECT_NE(deep_out.find("-- no proof or counterexample found with bound 2\n"), std::string::npos) << deep_out;
  for (Set_t s : {consistent, contradictory, bounded, loose}) Set_ReleaseSet(s);
}

TEST(Reqan, ResultLinesEngineNamesAndCommonChecks) {
  ReqanEnv e;
  ASSERT_TRUE(e.m.ok);
  Prop_ptr p = e.prop("G y", Prop_Ltl);
  struct Line {
    PropStatus status;
    int (*show)(TarvoEnv_ptr, Prop_ptr);
    const char* text;
  };
  const std::vector<Line> lines = {
      {Prop_Unchecked, Reqan_show_consistency_result, "ReqAn: could not find if requisites are consistent or not\n"},
      {Prop_True, Reqan_show_consistency_result, "ReqAn: given requisites are NOT consistent\n"},
      {Prop_False, Reqan_show_consistency_result, "ReqAn: given requisites are consistent\n"},
      {Prop_Unchecked, Reqan_show_possibility_result, "ReqAn: cannot say if possibility exists\n"},
      {Prop_True, Reqan_show_possibility_result, "ReqAn: possibility does not exist\n"},
      {Prop_False, Reqan_show_possibility_result, "ReqAn: possibility exists, and trace 7 is a witness\n"},
      {Prop_Unchecked, Reqan_show_assertion_result, "ReqAn: cannot say if assertion holds\n"},
      {Prop_True, Reqan_show_assertion_result, "ReqAn: assertion holds\n"},
      {Prop_False, Reqan_show_assertion_result, "ReqAn: assertion does not hold, and trace 7 is a ctx\n"},
      {Prop_Number, Reqan_show_assertion_result, ""},
  };
  Prop_set_trace(p, 7);
  for (const Line& l : lines) {
    Prop_set_status(p, l.status);
    EXPECT_EQ(l.show(e.m.env, p), 0);
    EXPECT_EQ(e.m.take_out(), l.text);
  }

  const std::vector<std::pair<const char*, int>> names = {
      {"bdd", 1}, {"sat", 2}, {"ic3", 3}, {"trux", 4}, {"kzeno", 5}, {"IC3", 0}, {"", 0}, {"bmc", 0}};
  for (const auto& [name, code] : names) EXPECT_EQ(Reqan_engine_from_string(name), code) << name;

  Set_t ltl = set_of({p});
  Set_t ctl = set_of({e.prop("AG y", Prop_Ctl)});
  EXPECT_EQ(Reqan_common_checks(e.m.env, 1, ltl), 0);
  EXPECT_EQ(Reqan_common_checks(e.m.env, 1, ctl), 0);
  // SAT BMC asks only for its model; a CTL requirement is refused later,
  // by the engine run, as an invalid property type.
  EXPECT_EQ(Reqan_common_checks(e.m.env, 2, ctl), 0);
  EXPECT_EQ(e.m.take_err(), "");
  // The SMT engines need the SMT model of the loaded one.
  EXPECT_EQ(Reqan_common_checks(e.m.env, 4, ltl), 1);
  EXPECT_EQ(e.m.take_err(), "SMT model not built. Use the 'go_trux' command.\n");
  Parvend_compile_encode_variables(e.m.env);
  EXPECT_EQ(Reqan_common_checks(e.m.env, 3, ltl), 0);
  EXPECT_EQ(Reqan_common_checks(e.m.env, 4, ctl), 1);
  EXPECT_EQ(e.m.take_err(), "CTL properties can be checked only with BDD engine\n");
  EXPECT_EQ(Reqan_common_checks(e.m.env, 3, ctl), 1);
  EXPECT_EQ(e.m.take_err(), "CTL properties can be checked only with BDD engine\n");
  EXPECT_EQ(Reqan_common_checks(e.m.env, 5, ltl), 0);
  EXPECT_EQ(Reqan_common_checks(e.m.env, 5, ctl), 1);
  EXPECT_EQ(e.m.take_err(), "CTL properties can be checked only with BDD engine\n");
  Set_t inv = set_of({e.prop("y", Prop_Invar)});
  EXPECT_EQ(Reqan_common_checks(e.m.env, 5, inv), 1);
  EXPECT_EQ(e.m.take_err(), "kzeno engine only support ltl properties\n");
  Set_ReleaseSet(inv);
  Set_ReleaseSet(ltl);
  Set_ReleaseSet(ctl);
}


// A requirement with past operators over a four-state cycle: the witness of
// length 4 is found at bound 4 over every loopback, as over its own single
// loopback, so a bounded answer means no witness of that length exists.
TEST(Reqan, PastRequirementWitnessedAtItsBound) {
  ReqanEnv e(
      "MODULE main\nVAR b0 : boolean; b1 : boolean;\n"
      "ASSIGN init(b0) := FALSE; init(b1) := FALSE; next(b0) := !b1; next(b1) := b0;\n");
  ASSERT_TRUE(e.m.ok);
  Set_t reqs = set_of({e.prop("( G ( F !b0) | (( O b1) S (!b0 S b1)))", Prop_Ltl)});
  for (int loop : {Bmc_Utils_GetAllLoopbacks(), 0}) {
    SCOPED_TRACE(loop);
    Prop_ptr at3 = e.keep(Reqan_check_consistency_sbmc(e.m.env, reqs, 3, loop, false));
    EXPECT_NE(Prop_get_status(at3), Prop_False);
    Prop_ptr at4 = e.keep(Reqan_check_consistency_sbmc(e.m.env, reqs, 4, loop, false));
    EXPECT_EQ(Prop_get_status(at4), Prop_False);
    if (Prop_get_status(at4) == Prop_False) e.expect_model_path(at4);
    e.m.take_out();
  }
  Set_ReleaseSet(reqs);
}

}  // namespace

namespace {

// An SMT IC3 run that fails (here: without implicit abstraction the bridge
// refuses integer arithmetic) decided nothing: the check ends the command
// with a message instead of handing back an Unchecked property, which the
// contract checks would read as "no model up to the bound".
TEST(Reqan, FailedIc3RunEndsTheCheck) {
  trux_test::Model m("MODULE main\nVAR x : integer;\nINIT x = 0\nTRANS next(x) = x + 1\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  Prop_ptr req = Prop_create_from_string(m.env, "x >= 0", Prop_Invar);
  ASSERT_NE(req, nullptr);
  Set_t reqs = Set_MakeSingleton(req);
  Ic3TruxOpts opts;
  Ic3_truxic3_opts_init_invar(&opts, m.env);
  opts.use_abstraction = false;
  Prop_ptr got = nullptr;
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    got = Reqan_check_consistency_ic3_smt(m.env, nullptr, reqs, false, &opts);
  }));
  EXPECT_EQ(got, nullptr);
  const std::string err = m.take_err();
  EXPECT_NE(err.find("Error: the SMT IC3 engine could not check the property\n"), std::string::npos) << err;
  Set_ReleaseSet(reqs);
  Prop_destroy(req);
}

}  // namespace

namespace {

// Unconstrained machines asked for where no model is built: every engine's
// check ends with "No model is built" through the error manager, and the
// property it made for the question is freed on that path (the bounded,
// SMT and k-zeno checks leaked it; the sanitizer build's leak checker sees
// the difference). Here the FSM builder is taken out for the call.
TEST(Reqan, UnconstrainedMachineWithoutModelEndsTheCheck) {
  ReqanEnv e;
  ASSERT_TRUE(e.m.ok);
  Set_t reqs = set_of({e.prop("G x < 3", Prop_Ltl)});
  const int loop = Bmc_Utils_GetAllLoopbacks();
  const ReqanOptTrux trux{loop, 8, true, false};
  const std::vector<std::pair<const char*, std::function<Prop_ptr()>>> engines = {
      {"bdd", [&] { return Reqan_check_consistency_bdd(e.m.env, reqs, true); }},
      {"sbmc", [&] { return Reqan_check_consistency_sbmc(e.m.env, reqs, 8, loop, true); }},
      {"trux", [&] { return Reqan_check_consistency_trux(e.m.env, nullptr, reqs, trux, true); }},
      {"ic3", [&] { return Reqan_check_consistency_ic3_smt(e.m.env, nullptr, reqs, true, nullptr); }},
      {"kzeno", [&] { return Reqan_check_consistency_kzeno(e.m.env, reqs, true, nullptr, nullptr); }},
  };
  void* builder = TarvoEnv_remove_value(e.m.env, ENV_FSM_BUILDER);
  ASSERT_NE(builder, nullptr);
  for (const auto& engine : engines) {
    SCOPED_TRACE(engine.first);
    const auto& run = engine.second;
    Prop_ptr got = nullptr;
    EXPECT_TRUE(e.unwinds([&] { got = run(); }));
    EXPECT_EQ(got, nullptr);
    EXPECT_NE(e.m.take_err().find("No model is built to take the variables of an unconstrained machine from."),
              std::string::npos);
  }
  TarvoEnv_set_value(e.m.env, ENV_FSM_BUILDER, builder);
  // The check runs again once the model is back.
  Prop_ptr on_empty = e.keep(Reqan_check_consistency_sbmc(e.m.env, reqs, 8, loop, true));
  EXPECT_EQ(Prop_get_status(on_empty), Prop_False);
  Set_ReleaseSet(reqs);
}

}  // namespace
