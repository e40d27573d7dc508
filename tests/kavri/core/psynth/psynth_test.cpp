// Parameter synthesis on small parametric models whose regions are known
// by hand (including models where no valuation is good and where all
// are), on random finite models against a brute-force oracle (every
// parameter valuation checked on its own by BDD model checking), the
// sorting network against its truth table, and the problems' database
// view, compilation and printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../../campaign.h"
#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/ic3/ic3Grendal.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "kavri/core/psynth/param/paramBmc.h"
#include "kavri/core/psynth/param/paramBmcInt.h"
#include "kavri/core/psynth/param/paramIc3.h"
#include "kavri/core/psynth/psynth.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/StreamMgr.h"
#include <unistd.h>
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Synth {
  ModelEnv m;
  std::vector<Prop_ptr> props;
  std::vector<PSynthProblem_ptr> problems;
  explicit Synth(const std::string& model, bool boolean_model = true) : m(model)
  {
    if (m.ok) {
      KavriProbPkg_init(m.env);
      Param_init(m.env);
    }
    // The AIG engines (engines 0 and 3 on invariants) read the boolean
    // machine, the SAT-based searches (engines 2 and 3) the
    // boolean-expression machine.
    if (m.ok && boolean_model) {
      m.ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
        Compile_create_boolean_model(m.env);
        Bmc_Pkg_bmc_setup(m.env, true);
      });
    }
  }
  ~Synth()
  {
    for (PSynthProblem_ptr p : problems) PSynthProblem_destroy(p);
    for (Prop_ptr p : props) Prop_destroy(p);
    if (m.ok) {
      Param_quit(m.env);
      KavriProbPkg_quit(m.env);
    }
  }
  node_ptr var(const std::string& name)
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name.c_str()), nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, a);
  }
  Prop_ptr prop(const std::string& text, PropType type)
  {
    Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), type);
    EXPECT_NE(p, nullptr) << text;
    props.push_back(p);
    return p;
  }
  PSynthProblem_ptr problem(const std::vector<std::string>& params, Prop_ptr prop, int quantifier = 0,
                            int monotonicity = 0)
  {
    Olist_ptr l = Olist_create();
    for (const std::string& p : params) Olist_append(l, var(p));
    PSynthProblem_ptr r = PSynthProblem_create(m.env, nullptr, nullptr, l, quantifier, monotonicity, prop, 2, nullptr);
    Olist_destroy(l);
    problems.push_back(r);
    return r;
  }
  // The region computed with the given engine, or "none".
  std::string solve(PSynthProblem_ptr p, int engine, int bound = 6, bool layering = true, bool rewrite = false)
  {
    set_bmc_pb_length(OptsHandler_of(m.env), bound);
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = engine;
    o.layering = layering;
    o.rewrite_property = rewrite;
    const int r = PSynth_resolve_problem(p, &o);
    node_ptr region = PSynthProblem_get_region(p);
    if (region == nullptr) return (r == 0 ? "none(0)" : "none") + std::string(getenv("ZELK_PS_DEBUG") ? m.take_err() : "");
    return normal(region, p);
  }
  // A canonical text of a region over the problem's parameters.
  std::string normal(node_ptr region, PSynthProblem_ptr p)
  {
    std::string out;
    std::vector<node_ptr> params;
    for (Oiter it = Olist_first(p->params); !Oiter_is_end(it); it = Oiter_next(it))
      params.push_back((node_ptr)Oiter_element(it));
    const size_t n = params.size();
    for (size_t v = 0; v < (1u << n); ++v) out += holds(region, params, v) ? "1" : "0";
    return out;
  }
  // Whether the expression holds under the valuation (bit i: parameter i).
  bool holds(node_ptr e, const std::vector<node_ptr>& params, size_t v)
  {
    BddEnc_ptr enc = m.enc();
    DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
    ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    node_ptr a = ExprMgr_true(em);
    for (size_t i = 0; i < params.size(); ++i)
      a = ExprMgr_and(em, a, (v >> i) & 1 ? params[i] : ExprMgr_not(em, params[i]));
    bdd_handle b = BddEnc_expr_to_bdd(enc, ExprMgr_and(em, a, e), nullptr);
    const bool r = !bdd_is_false(dd, b);
    bdd_free(dd, b);
    return r;
  }
  // The oracle: each valuation checked on its own by BDD model checking.
  std::string oracle(Prop_ptr prop, PSynthProblem_ptr p)
  {
    std::vector<node_ptr> params;
    for (Oiter it = Olist_first(p->params); !Oiter_is_end(it); it = Oiter_next(it))
      params.push_back((node_ptr)Oiter_element(it));
    ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    BddEnc_ptr enc = m.enc();
    DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
    std::string out;
    for (size_t v = 0; v < (1u << params.size()); ++v) {
      node_ptr a = ExprMgr_true(em);
      for (size_t i = 0; i < params.size(); ++i)
        a = ExprMgr_and(em, a, (v >> i) & 1 ? params[i] : ExprMgr_not(em, params[i]));
      BddFsm_ptr fsm = BddFsm_copy(m.fsm());
      bdd_handle init = BddFsm_get_init(fsm);
      bdd_handle av = BddEnc_expr_to_bdd(enc, a, nullptr);
      bdd_handle ni = bdd_and(dd, init, av);
      BddFsm_set_init(fsm, ni);
      bdd_free(dd, ni);
      bdd_free(dd, av);
      bdd_free(dd, init);
      Prop_ptr c = Prop_create_partial(m.env, Prop_get_expr(prop), Prop_get_type(prop));
      Prop_set_bdd_fsm(c, fsm);
      BddFsm_destroy(fsm);
      Prop_verify(c);
      out += Prop_get_status(c) == Prop_True ? "1" : "0";
      Prop_destroy(c);
    }
    m.take_out();
    return out;
  }
};

// p makes x climb to 3, q makes it fall back; the invariant x < 2 fails
// exactly when p holds. Valuations are listed with bit 0 for p, bit 1 for q.
const char* kClimb =
    "MODULE main\n"
    "FROZENVAR p : boolean; q : boolean;\n"
    "VAR x : 0..3;\n"
    "ASSIGN init(x) := 0;\n"
    "  next(x) := case p & x < 3 : x + 1; q & x > 0 : x - 1; TRUE : x; esac;\n";

TEST(PSynth, HandComputedRegionsEveryEngine)
{
  struct Case {
    const char* prop;
    PropType type;
    const char* region;  // valuations 00 10 01 11 of (p, q), bit 0 first
  };
  const Case cases[] = {
      {"x < 2", Prop_Invar, "1010"},          // good exactly when !p
      {"x <= 3", Prop_Invar, "1111"},         // every valuation is good
      {"x > 0", Prop_Invar, "0000"},          // no valuation is good
      {"F x = 3", Prop_Ltl, "0101"},          // good exactly when p
      {"G F x = 0", Prop_Ltl, "1010"},        // x comes back to 0 only without p
      {"F (x = 2 & Y x = 3)", Prop_Ltl, "0001"},  // x falls from 3 to 2 only with both
  };
  for (int engine : {0, 1, 2, 3, 4, 5}) {
    for (const Case& c : cases) {
      Synth s(kClimb);
      ASSERT_TRUE(s.m.ok);
      PSynthProblem_ptr p = s.problem({"p", "q"}, s.prop(c.prop, c.type));
      // The IC3 engines take invariants only: an LTL property that is not
      // rewritten first gets no region from them.
      const bool ic3_ltl = c.type == Prop_Ltl && engine <= 1;
      const PropStatus before = Prop_get_status(s.props.back());
      EXPECT_EQ(s.solve(p, engine), ic3_ltl ? "none" : c.region) << "engine " << engine << ": " << c.prop;
      // The bounded engines and their completeness check work on a copy:
      // the property keeps its status (F x = 3 fails without p, whatever
      // the check proved on the valuations outside the bad ones).
      if (c.type == Prop_Ltl && !ic3_ltl) {
        EXPECT_EQ(Prop_get_status(s.props.back()), before) << "engine " << engine << ": " << c.prop;
      }
      EXPECT_EQ(s.oracle(s.props.back(), p), c.region) << c.prop;
    }
  }
}

// Invariants over an input or a next value, each valuation of (p, q)
// checked on its own five ways: the oracle (a copy of the BDD machine with
// the valuation conjoined to INIT, and no scalar machine of its own), and,
// on the model with the valuation as an INIT constraint of its text, BDD
// checking, SAT BMC, SMT IC3 and AIG IC3; every engine of the computation
// then gets the region. By hand: without p, x stays 0; with p it climbs to
// 2 (on i, in the model with an input), and i may hold there. The oracle once checked
// the unrestricted model: the rewriting of such an invariant rebuilt the
// BDD machine from the environment's scalar machine.
TEST(PSynth, InvariantsOverInputsAndNextValuesEveryWay)
{
  const std::string on_input =
      "MODULE main\nFROZENVAR p : boolean; q : boolean;\nIVAR i : boolean;\nVAR x : 0..3;\n"
      "ASSIGN init(x) := 0;\n  next(x) := case p & i & x < 3 : x + 1; q & x > 0 : x - 1; TRUE : x; esac;\n";
  const std::string climb = kClimb;
  struct Case {
    const std::string& model;
    const char* prop;
    const char* region;  // valuations 00 10 01 11 of (p, q), bit 0 first
  };
  const Case cases[] = {
      {on_input, "i -> x < 2", "1010"},
      {on_input, "x = 1 -> !i", "1010"},
      {on_input, "next(x) < 2", "1010"},
      {on_input, "!i", "0000"},
      {on_input, "next(x) <= x + 1", "1111"},
      {climb, "next(x) != 2", "1010"},
      {climb, "next(x) >= x | q", "1111"},
  };
  const char* valuations[] = {"!p & !q", "p & !q", "!p & q", "p & q"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + "INVARSPEC " + c.prop);
    {
      Synth s(c.model);
      ASSERT_TRUE(s.m.ok);
      Prop_ptr prop = s.prop(c.prop, Prop_Invar);
      EXPECT_EQ(s.oracle(prop, s.problem({"p", "q"}, prop)), c.region) << "oracle";
    }
    std::string bdd, bmc, smt_ic3, aig_ic3;
    for (const char* v : valuations) {
      Synth s(c.model + "INIT " + v + "\n");
      ASSERT_TRUE(s.m.ok) << s.m.take_err();
      TarvoEnv_ptr env = s.m.env;
      auto verdict = [](Prop_ptr p) {
        return Prop_get_status(p) == Prop_True ? "1" : Prop_get_status(p) == Prop_False ? "0" : "?";
      };
      // A property read from text starts with no status: each check
      // takes an unchecked one.
      auto fresh = [&] {
        Prop_ptr p = s.prop(c.prop, Prop_Invar);
        Prop_set_status(p, Prop_Unchecked);
        return p;
      };
      Prop_ptr p = fresh();
      Prop_verify(p);
      bdd += verdict(p);
      p = fresh();
      Bmc_GenSolveInvarZigzag(env, p, 12);
      bmc += verdict(p);
      p = fresh();
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_invar(&o, env);
      Ic3_smt_check_invar_property(env, p, &o, nullptr, nullptr);
      smt_ic3 += verdict(p);
      p = fresh();
      Ic3GrendalOpts go;
      Ic3_grendal_opts_init_invar(&go, env);
      Ic3_aiger_check_invar_property_lib(env, p, &go, s.m.enc());
      aig_ic3 += verdict(p);
      s.m.take_out();
    }
    EXPECT_EQ(bdd, c.region) << "BDD";
    EXPECT_EQ(bmc, c.region) << "SAT BMC";
    EXPECT_EQ(smt_ic3, c.region) << "SMT IC3";
    EXPECT_EQ(aig_ic3, c.region) << "AIG IC3";
    for (int engine : {0, 1, 2, 3, 4, 5}) {
      Synth s(c.model);
      ASSERT_TRUE(s.m.ok);
      EXPECT_EQ(s.solve(s.problem({"p", "q"}, s.prop(c.prop, Prop_Invar)), engine), c.region) << "engine " << engine;
    }
  }
}

// LTL properties over an input or a next value, each valuation of (p, q)
// checked on its own: the oracle (BDD LTL checking on a copy of the BDD
// machine with the valuation conjoined to INIT, and no scalar machine of
// its own) and, on the model with the valuation as an INIT constraint of
// its text, BDD LTL checking and SAT BMC (which finds the failures only);
// the LTL engines then get the region. The oracle once checked the
// unrestricted model (0000 for G (i -> x < 2)): the rewriting of such a
// property rebuilds the BDD machine from the environment's scalar machine.
TEST(PSynth, LtlOverInputsAndNextValuesEveryWay)
{
  const std::string on_input =
      "MODULE main\nFROZENVAR p : boolean; q : boolean;\nIVAR i : boolean;\nVAR x : 0..3;\n"
      "ASSIGN init(x) := 0;\n  next(x) := case p & i & x < 3 : x + 1; q & x > 0 : x - 1; TRUE : x; esac;\n";
  struct Case {
    const char* prop;
    const char* region;  // valuations 00 10 01 11 of (p, q), bit 0 first
  };
  const Case cases[] = {
      {"G (i -> x < 2)", "1010"},
      {"G (x = 1 -> !i)", "1010"},
      {"G next(x) < 2", "1010"},
      {"G next(x) <= x + 1", "1111"},
      {"(G i) -> F x = 2", "0101"},  // with p and i always, x climbs past 2
      {"F i", "0000"},
  };
  const char* valuations[] = {"!p & !q", "p & !q", "!p & q", "p & q"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("LTLSPEC ") + c.prop);
    {
      Synth s(on_input);
      ASSERT_TRUE(s.m.ok);
      Prop_ptr prop = s.prop(c.prop, Prop_Ltl);
      EXPECT_EQ(s.oracle(prop, s.problem({"p", "q"}, prop)), c.region) << "oracle";
    }
    std::string bdd, bmc, bmc_expected;
    for (const char* v : valuations) {
      Synth s(on_input + "INIT " + v + "\n");
      ASSERT_TRUE(s.m.ok) << s.m.take_err();
      auto verdict = [](Prop_ptr p) {
        return Prop_get_status(p) == Prop_True ? "1" : Prop_get_status(p) == Prop_False ? "0" : "?";
      };
      Prop_ptr p = s.prop(c.prop, Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      Prop_verify(p);
      bdd += verdict(p);
      p = s.prop(c.prop, Prop_Ltl);
      Prop_set_status(p, Prop_Unchecked);
      Bmc_GenSolveLtl(s.m.env, p, 8, BMC_ALL_LOOPBACKS, true, true, 0, nullptr);
      bmc += verdict(p);
      s.m.take_out();
    }
    for (const char* r = c.region; *r != '\0'; ++r) bmc_expected += *r == '1' ? "?" : "0";
    EXPECT_EQ(bdd, c.region) << "BDD";
    EXPECT_EQ(bmc, bmc_expected) << "SAT BMC";
    for (int engine : {2, 3, 4, 5}) {
      Synth s(on_input);
      ASSERT_TRUE(s.m.ok);
      EXPECT_EQ(s.solve(s.problem({"p", "q"}, s.prop(c.prop, Prop_Ltl)), engine), c.region) << "engine " << engine;
    }
  }
}

// With the property rewritten into monitor form first, every engine still
// finds the region, and the engine is moved to the family that fits the
// rewritten property: invariants to IC3, the rest to BMC with IC3 and
// k-liveness.
TEST(PSynth, RewrittenPropertiesAndTheEngineAdjustment)
{
  struct Case {
    const char* prop;
    PropType type;
    const char* region;
    bool invariant;  // the rewritten property is an invariant
  };
  const Case cases[] = {
      {"x < 2", Prop_Invar, "1010", true},
      {"G x < 2", Prop_Ltl, "1010", true},  // a safety formula becomes an invariant over monitors
      {"F x = 3", Prop_Ltl, "0101", false},
      {"G F x = 0", Prop_Ltl, "1010", false},
  };
  for (int engine : {0, 1, 2, 3, 4, 5}) {
    for (const Case& c : cases) {
      Synth s(kClimb);
      ASSERT_TRUE(s.m.ok);
      PSynthProblem_ptr p = s.problem({"p", "q"}, s.prop(c.prop, c.type));
      OStream_ptr logger = Logger_get_ostream(Logger_of(s.m.env));
      FILE* captured = tmpfile();
      FILE* own = OStream_reset_stream(logger);
      OStream_set_stream(logger, captured);
      set_verbose_level(OptsHandler_of(s.m.env), 1);
      EXPECT_EQ(s.solve(p, engine, 6, true, true), c.region) << "engine " << engine << ": " << c.prop;
      OStream_reset_stream(logger);
      OStream_set_stream(logger, own);
      std::fflush(captured);
      std::rewind(captured);
      std::string log;
      for (int ch; (ch = std::fgetc(captured)) != EOF;) log.push_back((char)ch);
      std::fclose(captured);
      const bool moved = c.invariant ? engine >= 2 : engine <= 1;
      const char* line = c.invariant ? "Parameter Synthesis: Forced engine to be IC3\n"
                                              : "Parameter Synthesis: Forced engine to be BMC with IC3 and k-liveness\n";
      EXPECT_EQ(log.find(line) != std::string::npos, moved) << "engine " << engine << ": " << c.prop << "\n" << log;
      set_verbose_level(OptsHandler_of(s.m.env), 0);
    }
  }
}

// The simple-path search records its finds and gives up ten bounds after
// the last one, reporting that bound; a stop-at-first search runs on to
// its last bound when it finds nothing.
TEST(PSynth, SimplePathSearchEndsTenBoundsAfterItsLastSolution)
{
  Synth s(kClimb);
  ASSERT_TRUE(s.m.ok);
  TarvoEnv_ptr env = s.m.env;
  Prop_ptr prop = s.prop("G x < 3", Prop_Ltl);
  Olist_ptr params = Olist_create();
  Olist_append(params, s.var("p"));
  for (bool stop_at_first : {false, true}) {
    TruxEnc_ptr enc = trux_bmc_new_encoder(s.m.enc());
    Olist_ptr blocking = Olist_create();
    if (stop_at_first) Olist_append(blocking, ExprMgr_not((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
                                                            s.var("p")));
    int last = 30;
    // A decided property is not searched; the region computation marks it
    // unchecked before each search.
    Prop_set_status(prop, Prop_True);
    EXPECT_EQ(node_get_type(param_trux_sbmc_zigzag_incr(env, enc, prop, 0, 0, &last, 0, false, blocking, stop_at_first,
                                                        !stop_at_first, params, nullptr)),
              FALSEEXP);
    Prop_set_status(prop, Prop_Unchecked);
    node_ptr found = param_trux_sbmc_zigzag_incr(env, enc, prop, 0, 0, &last, 0, false, blocking, stop_at_first,
                                                 !stop_at_first, params, nullptr);
    if (stop_at_first) {
      EXPECT_EQ(node_get_type(found), FALSEEXP);
      EXPECT_EQ(last, 30);
    } else {
      EXPECT_EQ(found, s.var("p"));
      // x reaches 3 at step 3: the violation is found at bound 3 at the
      // latest, and the search ends nine bounds later.
      EXPECT_GE(last, 9);
      EXPECT_LE(last, 12);
    }
    Olist_destroy(blocking);
    TruxEnc_destroy(enc);
  }
  Olist_destroy(params);
  s.m.take_out();
}

// With the completeness check the simple-path search proves, once p is
// blocked, that no other valuation violates G x < 3 (without p the counter
// stays at 0, so no simple path is longer than one state): the property
// becomes True and the search ends well before its last bound, also with
// past depths computed.
TEST(PSynth, SimplePathSearchWithTheCompletenessCheck)
{
  Synth s(kClimb);
  ASSERT_TRUE(s.m.ok);
  TarvoEnv_ptr env = s.m.env;
  Olist_ptr params = Olist_create();
  Olist_append(params, s.var("p"));
  Olist_append(params, s.var("q"));
  for (int loop : {0, 1}) {
    Prop_ptr prop = s.prop("G x < 3", Prop_Ltl);
    Prop_set_status(prop, Prop_Unchecked);
    TruxEnc_ptr enc = trux_bmc_new_encoder(s.m.enc());
    Olist_ptr blocking = Olist_create();
    int last = 30;
    s.m.take_out();
    node_ptr found = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
      found = param_trux_sbmc_zigzag_incr(env, enc, prop, 1, 0, &last, loop, true, blocking, false, false, params,
                                          nullptr);
    })) << s.m.take_err();
    EXPECT_EQ(found, s.var("p")) << loop;
    EXPECT_EQ(Olist_get_size(blocking), 1) << loop;
    EXPECT_EQ(Prop_get_status(prop), Prop_True) << loop;
    const std::string out = s.m.take_out();
    EXPECT_NE(out.find("-- could not terminate yet with bound 0"), std::string::npos) << out;
    EXPECT_NE(out.find("-- terminating with bound 4.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  is true\n"), std::string::npos) << out;
    EXPECT_EQ(last, 30);
    Olist_destroy(blocking);
    TruxEnc_destroy(enc);
  }
  Olist_destroy(params);
}

// The region of a solved problem is the set the text names (compared as
// BDDs over the model's encoding).
void expect_region(Synth& s, PSynthProblem_ptr p, const char* text, int engine)
{
  node_ptr region = PSynthProblem_get_region(p);
  ASSERT_NE(region, nullptr) << engine;
  TarvoEnv_ptr env = s.m.env;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  node_ptr expected = Compile_FlattenSexp(st, Compile_compile_nextwff_from_string(env, st, text), nullptr);
  DDMgr_ptr dd = BddEnc_get_dd_manager(s.m.enc());
  bdd_handle a = BddEnc_expr_to_bdd(s.m.enc(), region, nullptr);
  bdd_handle b = BddEnc_expr_to_bdd(s.m.enc(), expected, nullptr);
  EXPECT_EQ(a, b) << engine;
  bdd_free(dd, a);
  bdd_free(dd, b);
}

// x climbs to 3 only when the enumeration parameter m is hi.
const char* kEnumClimb =
    "MODULE main\n"
    "FROZENVAR m : {lo, mid, hi};\n"
    "VAR x : 0..3;\n"
    "ASSIGN init(x) := 0;\n"
    "  next(x) := case m = hi & x < 3 : x + 1; TRUE : x; esac;\n";

// An enumeration parameter goes to the IC3 engines as the bits of its
// boolean encoding (no bounded search: the bound option stays as it was),
// and the region comes back over the enumeration itself.
TEST(PSynth, EnumerationParametersReachTheIc3EnginesAsBits)
{
  for (int engine : {0, 1}) {
    Synth s(kEnumClimb);
    ASSERT_TRUE(s.m.ok);
    TarvoEnv_ptr env = s.m.env;
    PSynthProblem_ptr p = s.problem({"m"}, s.prop("x < 2", Prop_Invar));
    set_bmc_pb_length(OptsHandler_of(env), 0);
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = engine;
    o.rewrite_property = false;
    EXPECT_EQ(PSynth_resolve_problem(p, &o), 0) << engine;
    EXPECT_EQ(get_bmc_pb_length(OptsHandler_of(env)), 0) << engine;
    expect_region(s, p, "m != hi", engine);
  }
}

// A monotone problem over an enumeration parameter is solved as a
// non-monotone one, with the line that says so, by every engine (layering
// stays asked for: only a problem without monotonicity clears it). Engine
// 3 is left out: for an invariant it runs the AIG engine that takes boolean
// parameters only, and an enumeration reaches it as it is.
TEST(PSynth, MonotoneProblemOverAnEnumerationSwitchesToNonMonotone)
{
  for (int engine : {0, 1, 2, 4, 5}) {
    Synth s(kEnumClimb);
    ASSERT_TRUE(s.m.ok);
    TarvoEnv_ptr env = s.m.env;
    PSynthProblem_ptr p = s.problem({"m"}, s.prop("x < 2", Prop_Invar), 0, 1);
    set_bmc_pb_length(OptsHandler_of(env), 6);
    OStream_ptr logger = Logger_get_ostream(Logger_of(env));
    FILE* captured = tmpfile();
    FILE* own = OStream_reset_stream(logger);
    OStream_set_stream(logger, captured);
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = engine;
    o.rewrite_property = false;
    EXPECT_EQ(PSynth_resolve_problem(p, &o), 0) << engine;
    OStream_reset_stream(logger);
    OStream_set_stream(logger, own);
    std::fflush(captured);
    std::rewind(captured);
    std::string log;
    for (int ch; (ch = std::fgetc(captured)) != EOF;) log.push_back((char)ch);
    std::fclose(captured);
    EXPECT_NE(log.find("Switching to a not monotonic problem since the parameters are NOT pure boolean\n"),
              std::string::npos)
        << engine << "\n" << log;
    expect_region(s, p, "m != hi", engine);
  }
}

TEST(PSynth, ExistentialAndAlreadySolved)
{
  Synth s(kClimb);
  ASSERT_TRUE(s.m.ok);
  // The bounded procedures enumerate counterexamples of a universal
  // property only: an existential problem gets no region from them.
  PSynthProblem_ptr p = s.problem({"p", "q"}, s.prop("G x < 2", Prop_Ltl), 1);
  EXPECT_EQ(s.solve(p, 3), "none");
  EXPECT_EQ(PSynthProblem_get_region(p), nullptr);
  // An invariant through the AIG engines, existentially: the complement of
  // the region of its negation, so the valuations that reach a state where
  // it holds: x < 2 at once (every valuation), x = 3 exactly when p.
  for (int engine : {0, 3}) {
    EXPECT_EQ(s.solve(s.problem({"p", "q"}, s.prop("x < 2", Prop_Invar), 1), engine), "1111") << engine;
    EXPECT_EQ(s.solve(s.problem({"p", "q"}, s.prop("x = 3", Prop_Invar), 1), engine), "0101") << engine;
  }
  PSynthProblem_ptr e = s.problem({"p", "q"}, s.prop("x < 3", Prop_Invar));
  EXPECT_EQ(s.solve(e, 0), "1010");
  node_ptr region = PSynthProblem_get_region(e);
  PSynthOptions o;
  PSynth_init_options(&o);
  EXPECT_EQ(PSynth_resolve_problem(e, &o), 0);
  EXPECT_EQ(PSynthProblem_get_region(e), region);
}

// Three components, each working (parameter true) or failed; the system
// reaches the bad state when at least two have failed: a negatively
// monotone problem (more failures never help).
const char* kVote =
    "MODULE main\n"
    "FROZENVAR a : boolean; b : boolean; c : boolean;\n"
    "VAR bad : boolean;\n"
    "ASSIGN init(bad) := FALSE;\n"
    "  next(bad) := bad | (!a & !b) | (!a & !c) | (!b & !c);\n";

struct Collected {
  std::vector<std::string> sets;
  std::vector<int> layers;
  TarvoEnv_ptr env;
  int stop_after = -1;
};

bool on_region(Olist_ptr lits, void* data)
{
  auto c = (Collected*)data;
  std::string text;
  for (Oiter it = Olist_first(lits); !Oiter_is_end(it); it = Oiter_next(it)) {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(c->env, ENV_WFF_PRINTER), (node_ptr)Oiter_element(it));
    text += std::string(text.empty() ? "" : " ") + s;
    free(s);
  }
  c->sets.push_back(text);
  return c->stop_after < 0 || (int)c->sets.size() < c->stop_after;
}

bool on_layer(int layer, void* data)
{
  ((Collected*)data)->layers.push_back(layer);
  return true;
}

TEST(PSynth, MonotoneLayersFindMinimalFailureSets)
{
  for (int engine : {0, 1, 3, 5}) {
    Synth s(kVote);
    ASSERT_TRUE(s.m.ok);
    PSynthProblem_ptr p = s.problem({"a", "b", "c"}, s.prop("!bad", Prop_Invar), 0, 2);
    Collected col;
    col.env = s.m.env;
    PSynthCallbacks cb{on_region, on_layer, &col};
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = engine;
    o.rewrite_property = false;
    set_bmc_pb_length(OptsHandler_of(s.m.env), 3);
    ASSERT_EQ(PSynth_resolve_problem_w_callbacks(p, &o, &cb), 0);
    // Good exactly when at most one component failed.
    EXPECT_EQ(s.normal(PSynthProblem_get_region(p), p), "00010111") << engine;
    // The minimal failure sets are the three pairs, found in layer 2.
    ASSERT_EQ(col.sets.size(), 3u) << engine;
    for (const std::string& set : col.sets) EXPECT_EQ(std::count(set.begin(), set.end(), '!'), 2) << set;
    // The BMC phase of the AIG engine behind engine 3 finds every pair
    // within the bound, and the IC3 check after it reports no layers.
    if (engine == 3) continue;
    ASSERT_FALSE(col.layers.empty());
    // The SMT IC3 engine starts from layer 0 (no failed component) when no
    // bound is given.
    EXPECT_EQ(col.layers.front(), engine == 1 ? 0 : 1);
  }
}

TEST(PSynth, RegionCallbackStopsTheComputation)
{
  Synth s(kVote);
  ASSERT_TRUE(s.m.ok);
  PSynthProblem_ptr p = s.problem({"a", "b", "c"}, s.prop("!bad", Prop_Invar), 0, 2);
  Collected col;
  col.env = s.m.env;
  col.stop_after = 1;
  PSynthCallbacks cb{on_region, nullptr, &col};
  PSynthOptions o;
  PSynth_init_options(&o);
  o.engine = 2;
  o.rewrite_property = false;
  ASSERT_EQ(PSynth_resolve_problem_w_callbacks(p, &o, &cb), 0);
  ASSERT_EQ(col.sets.size(), 1u);
  // The region is the complement of the valuations of the search that
  // reported the stopping set: the failures of two components or more.
  EXPECT_EQ(s.normal(PSynthProblem_get_region(p), p), "00010111");
}

// Random finite models: three frozen parameters, two state variables with
// random next-state functions; engines 0 and 1 (IC3 on AIGs and on SMT
// transition systems for invariants), 3 and 5 (BMC with the completeness
// check from a short bound, or for invariants the AIG engine that runs BMC
// then IC3) and 2 and 4 (bound past the longest counterexample) must match
// the brute-force oracle on every valuation.
TEST(PSynth, RandomModelsAgreeWithBruteForce)
{
  std::mt19937 rng(4242);
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  const char* atoms[] = {"p", "q", "r", "x", "y", "!p", "!q", "!r", "!x", "!y"};
  auto lit = [&] { return std::string(atoms[pick(10)]); };
  auto expr = [&] {
    std::string e = lit();
    for (int i = pick(3); i > 0; --i) e = "(" + e + (pick(2) ? " & " : " | ") + lit() + ")";
    return e;
  };
  auto param_expr = [&] {
    static const char* ps[] = {"p", "q", "r", "!p", "!q", "!r"};
    return std::string(ps[pick(6)]) + (pick(2) ? " & " : " | ") + ps[pick(6)];
  };
  int checks = 0;
  for (int i = 0; i < 40; ++i) {
    std::string model = "MODULE main\nFROZENVAR p : boolean; q : boolean; r : boolean;\nVAR x : boolean; y : boolean;\n"
                        "ASSIGN init(x) := " + param_expr() + "; init(y) := FALSE;\n  next(x) := " + expr() +
                        ";\n  next(y) := " + expr() + ";\n";
    const bool ltl = i % 2 == 1;
    std::string f = ltl ? (pick(2) ? "G F " + expr() : "F G " + expr()) : expr();
    // Four states: every counterexample, lasso included, fits in bound 6,
    // so the engines without completeness check are exact too.
    for (int engine : {0, 1, 2, 3, 4, 5}) {
      Synth s(model);
      ASSERT_TRUE(s.m.ok) << model;
      Prop_ptr prop = s.prop(f, ltl ? Prop_Ltl : Prop_Invar);
      PSynthProblem_ptr p = s.problem({"p", "q", "r"}, prop);
      const std::string expected = ltl && engine <= 1 ? "none" : s.oracle(prop, p);
      EXPECT_EQ(s.solve(p, engine, engine % 2 == 0 ? 6 : 2), expected) << "engine " << engine << "\n" << model << (ltl ? "LTL " : "INVAR ") << f;
      ++checks;
    }
  }
  RecordProperty("oracle_checks", checks);
}

// A random monotone model: three frozen parameters a, b, c (false: the
// component failed), two state bits, and a latch `bad` set by random
// conditions in which only failures occur.
std::string random_monotone_model(std::mt19937& rng)
{
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  const char* fails[] = {"!a", "!b", "!c"};
  const char* state[] = {"x", "y", "!x", "!y"};
  auto expr = [&] {
    std::string e = std::string(state[pick(4)]) + " & " + fails[pick(3)];
    for (int i = pick(3); i > 0; --i) e = "(" + e + (pick(2) ? " & " : " | ") + fails[pick(3)] + ")";
    return e;
  };
  return "MODULE main\nFROZENVAR a : boolean; b : boolean; c : boolean;\n"
         "VAR x : boolean; y : boolean; bad : boolean;\n"
         "ASSIGN init(x) := FALSE; init(y) := FALSE; init(bad) := FALSE;\n"
         "  next(x) := " + std::string(pick(2) ? "!x" : "x | y") + "; next(y) := " + (pick(2) ? "x" : "!y") +
         ";\n  next(bad) := bad | " + expr() + " | " + expr() + ";\n";
}

// Random monotone problems (a failure, a parameter false, never helps):
// the layered searches of the AIG engines and of the SMT IC3 engine give
// the brute-force region.
TEST(PSynth, RandomMonotoneInvariantsAgreeWithBruteForce)
{
  std::mt19937 rng(777);
  int split = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string model = random_monotone_model(rng);
    std::string expected;
    for (int engine : {0, 1, 3}) {
      Synth s(model);
      ASSERT_TRUE(s.m.ok) << model;
      Prop_ptr prop = s.prop("!bad", Prop_Invar);
      PSynthProblem_ptr p = s.problem({"a", "b", "c"}, prop, 0, 2);
      if (expected.empty()) expected = s.oracle(prop, p);
      EXPECT_EQ(s.solve(p, engine, 2), expected) << "engine " << engine << "\n" << model;
    }
    split += expected.find('0') != std::string::npos && expected.find('1') != std::string::npos;
  }
  EXPECT_GT(split, 8);
}

// Random monotone problems over LTL properties and invariants, solved
// layer by layer: the SAT-based and SMT-based BMC engines (2 and 4
// without, 3 and 5 with the completeness check) give the region of the SMT
// IC3 engine (1, invariants only), and all give the brute-force one.
TEST(PSynth, RandomLayeredSatEnginesAgreeWithSmtIc3)
{
  std::mt19937 rng(zelk_test::campaign_seed(9091));
  const int rounds = zelk_test::campaign_rounds(10, 120);
  int split = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::string model = random_monotone_model(rng);
    const bool ltl = i % 2 == 0;
    const std::string f = ltl ? (rng() % 2 ? "G !bad" : "F G !bad | G F x") : "!bad";
    std::string expected;
    for (int engine : {1, 2, 3, 4, 5}) {
      // The SMT IC3 engine takes the invariants only.
      if (ltl && engine == 1) continue;
      Synth s(model);
      ASSERT_TRUE(s.m.ok) << model;
      Prop_ptr prop = s.prop(f, ltl ? Prop_Ltl : Prop_Invar);
      PSynthProblem_ptr p = s.problem({"a", "b", "c"}, prop, 0, 2);
      if (expected.empty()) expected = s.oracle(prop, p);
      // Engines 2 and 4 have no completeness check: their bound covers
      // every lasso of the eight states.
      EXPECT_EQ(s.solve(p, engine, engine == 2 || engine == 4 ? 10 : 2), expected)
          << "engine " << engine << "\n" << model << (ltl ? "LTL " : "INVAR ") << f;
    }
    split += expected.find('0') != std::string::npos && expected.find('1') != std::string::npos;
  }
  EXPECT_GT(split, rounds / 4);
}

// With atmost 2 over four components the layers open up to one failure
// (maxk 1); layer 2, past it, is searched too and gets the completeness
// check, and no third layer opens.
TEST(PSynth, AtmostLimitsTheLayersAndChecksThePastOne)
{
  Synth s("MODULE main\nFROZENVAR a : boolean; b : boolean; c : boolean; d : boolean;\nVAR bad : boolean;\n"
          "ASSIGN init(bad) := FALSE;\n  next(bad) := bad | (!a & !b) | (!c & !d);\n");
  ASSERT_TRUE(s.m.ok);
  PSynthProblem_ptr p = s.problem({"a", "b", "c", "d"}, s.prop("!bad", Prop_Invar), 0, 2);
  set_bmc_pb_length(OptsHandler_of(s.m.env), 3);
  PSynthOptions o;
  PSynth_init_options(&o);
  o.engine = 5;
  o.atmost = 2;
  o.rewrite_property = false;
  s.m.take_out();
  ASSERT_EQ(PSynth_resolve_problem(p, &o), 0);
  const std::string out = s.m.take_out();
  const size_t two = out.find("(2)");
  ASSERT_NE(two, std::string::npos) << out;
  EXPECT_LT(out.find("(1)"), two) << out;
  EXPECT_NE(out.find("(C)", two), std::string::npos) << out;
  EXPECT_EQ(out.find("(3)"), std::string::npos) << out;
}

// A property that fails whatever the parameters (x > 0 fails at the start)
// is, with a monotonicity, one bad set with no parameter in it: the
// callback gets an empty literal list, which the safety layer reads as the empty cut set.
TEST(PSynth, RegionCallbackGetsTheEmptySetForAnUnconditionalFailure)
{
  for (int engine : {2, 4}) {
    Synth s(kClimb);
    ASSERT_TRUE(s.m.ok);
    PSynthProblem_ptr p = s.problem({"p", "q"}, s.prop("x > 0", Prop_Invar), 0, 1);
    Collected col;
    col.env = s.m.env;
    PSynthCallbacks cb{on_region, nullptr, &col};
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = engine;
    o.rewrite_property = false;
    ASSERT_EQ(PSynth_resolve_problem_w_callbacks(p, &o, &cb), 0);
    EXPECT_EQ(s.normal(PSynthProblem_get_region(p), p), "0000") << engine;
    EXPECT_EQ(col.sets, std::vector<std::string>{""}) << engine;
  }
}

// The completeness check of the bounded engines: its messages, the
// shortcut of a machine without transition constraint (every state follows
// every state, so a search of bound 1 has seen every violation) and the
// proof a region of a complete engine needs even when its layers end on
// searches alone.
TEST(PSynth, CompletenessCheckOfTheBoundedEngines)
{
  struct Case {
    const char* name;
    const char* model;
    const char* prop;
    std::vector<std::string> params;
    int monotonicity;
    int engine;
    int bound;
    int verbose;
    const char* region;
    std::vector<std::string> shown;      // texts the output holds
    std::vector<std::string> not_shown;  // and those it does not
  };
  // x is free at every step after the first; it may be true only with p.
  const char* kFree = "MODULE main\nFROZENVAR p : boolean; q : boolean;\nVAR x : boolean;\nINIT !x\nINVAR x -> p\n";
  // Three failures make `bad` at once; the failure of a alone makes it
  // only after n has counted to 8.
  const char* kDeep =
      "MODULE main\nFROZENVAR a : boolean; b : boolean; c : boolean;\nVAR n : 0..9; bad : boolean;\n"
      "ASSIGN init(n) := 0; next(n) := (!a & n < 9) ? n + 1 : n;\n"
      "  init(bad) := FALSE; next(bad) := bad | (!a & !b & !c) | n = 8;\n";
  // The same with the failure of a alone after 24 steps: from bound 2 the
  // check fails eight times before the search could reach it, and after
  // seven raises the computation gives up without a region. The raises are
  // capped because an aborted check never succeeds: F x <= 0 with an
  // integer x counting down unless p, engine 5, raised the bound for ever
  // once its k-liveness check stopped at its largest k.
  const char* kDeeper =
      "MODULE main\nFROZENVAR a : boolean; b : boolean; c : boolean;\nVAR n : 0..25; bad : boolean;\n"
      "ASSIGN init(n) := 0; next(n) := (!a & n < 25) ? n + 1 : n;\n"
      "  init(bad) := FALSE; next(bad) := bad | (!a & !b & !c) | n = 23;\n";
  const Case cases[] = {
      {"free transitions, shortcut", kFree, "!x", {"p", "q"}, 0, 5, 3, 0, "1010", {"(SC!)"}, {"(C)"}},
      // Bound 0 has not seen the second step: the check runs.
      {"free transitions, bound 0", kFree, "!x", {"p", "q"}, 0, 5, 0, 0, "1010", {"(C)"}, {}},
      {"check messages", kClimb, "F x = 3", {"p", "q"}, 0, 5, 2, 1, "0101",
       {"\nPARAM-LTL: IC3 check started.\n", "\nPARAM-LTL: No more solutions.\n", "REGION FOUND = "}, {}},
      {"check messages, raised bound", kDeep, "!bad", {"a", "b", "c"}, 0, 5, 2, 1, "01010101",
       {"\nPARAM-LTL: Uncomplete results, increasing K to 5.\n"}, {}},
      // The last layer finds the triple failure within the bound, the
      // deep failure of a needs the check.
      {"layers ending on a find", kDeep, "!bad", {"a", "b", "c"}, 2, 5, 2, 0, "01010101", {"(3)"}, {}},
      {"layers ending on a find, SAT side", kDeep, "G !bad", {"a", "b", "c"}, 2, 3, 2, 0, "01010101", {"(3)"}, {}},
      {"eight raises, SAT side", kDeeper, "G !bad", {"a", "b", "c"}, 0, 3, 2, 0, "none", {">>[k26]"}, {}},
  };
  for (const Case& c : cases) {
    Synth s(c.model);
    ASSERT_TRUE(s.m.ok) << c.name;
    const bool ltl = std::string(c.prop).find_first_of("FG") != std::string::npos;
    PSynthProblem_ptr p = s.problem(c.params, s.prop(c.prop, ltl ? Prop_Ltl : Prop_Invar), 0, c.monotonicity);
    s.m.take_out();
    set_verbose_level(OptsHandler_of(s.m.env), c.verbose);
    const std::string region = s.solve(p, c.engine, c.bound);
    set_verbose_level(OptsHandler_of(s.m.env), 0);
    const std::string out = s.m.take_out() + s.m.take_err();
    EXPECT_EQ(region, c.region) << c.name << "\n" << out;
    if (std::string(c.region) != "none") {
      EXPECT_EQ(s.oracle(s.props.back(), p), c.region) << c.name;
    }
    for (const std::string& t : c.shown) EXPECT_NE(out.find(t), std::string::npos) << c.name << ": " << t << "\n" << out;
    for (const std::string& t : c.not_shown) EXPECT_EQ(out.find(t), std::string::npos) << c.name << ": " << t << "\n" << out;
  }
}

// Without a boolean model the bounded engines of the SAT side have no
// machine to search: the computation is refused, naming what is missing.
TEST(PSynth, BoundedSatEnginesWithoutABooleanModel)
{
  Synth s("MODULE main\nFROZENVAR p : boolean; q : boolean;\nVAR x : 0..3;\nASSIGN init(x) := 0;\n"
          "next(x) := case x = 0 & p : {1, 2}; x = 0 : 0; x = 1 & q : 3; TRUE : x; esac;\n",
          false);
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  for (const char* text : {"G x != 3", "G (x = 2 -> F x = 2)"}) {
    Prop_ptr prop = s.prop(text, Prop_Ltl);
    ASSERT_NE(prop, nullptr);
    PSynthProblem_ptr p = s.problem({"p", "q"}, prop);
    for (int engine : {2, 3}) {
      s.m.take_err();
      EXPECT_EQ(s.solve(p, engine), "none") << text << " engine " << engine;
      EXPECT_NE(s.m.take_err().find("The boolean model must be built before searching by BMC."), std::string::npos);
    }
  }
}

// On the SMT side the bounded engines search a rewriting of the property:
// an invariant over next values or inputs becomes one over monitor
// variables, which the invariant search unrolls like any state variable.
TEST(PSynth, BoundedSmtEnginesOnInvariantsOverInputsAndNextValues)
{
  const char* model =
      "MODULE main\nFROZENVAR p : boolean; q : boolean;\nIVAR i : boolean;\nVAR x : 0..3;\n"
      "ASSIGN init(x) := 0;\n  next(x) := case p & i & x < 3 : x + 1; q & x > 0 : x - 1; TRUE : x; esac;\n";
  for (const char* text : {"i -> x < 2", "next(x) < 2", "x = 1 -> !i"}) {
    for (int engine : {4, 5}) {
      Synth s(model);
      ASSERT_TRUE(s.m.ok);
      PSynthProblem_ptr p = s.problem({"p", "q"}, s.prop(text, Prop_Invar));
      // Only the valuations with p climb to 2.
      EXPECT_EQ(s.solve(p, engine), "1010") << text << " engine " << engine << "\n" << s.m.take_err();
    }
  }
}

// The completeness check on the AIG side without a boolean model: the
// machine is booleanised over the model's own layer. Only the valuations
// outside `bad` are checked; the bad ones are p and q together.
TEST(PSynth, CompletenessOnAigsWithoutABooleanModel)
{
  Synth s("MODULE main\nFROZENVAR p : boolean; q : boolean;\nVAR x : 0..3;\nASSIGN init(x) := 0;\n"
          "next(x) := case x = 0 & p : {1, 2}; x = 0 : 0; x = 1 & q : 3; TRUE : x; esac;\n",
          false);
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(s.m.env, ENV_EXPR_MANAGER);
  const node_ptr both = ExprMgr_and(em, s.var("p"), s.var("q"));
  struct Case {
    const char* text;
    PropType type;
    node_ptr bad;
    bool complete;
  } cases[] = {
      {"x != 3", Prop_Invar, both, true},
      {"x != 3", Prop_Invar, ExprMgr_false(em), false},
      {"x != 3", Prop_Invar, s.var("p"), true},
      {"G x != 3", Prop_Ltl, both, true},
      {"G x != 3", Prop_Ltl, s.var("q"), true},
      {"G x != 3", Prop_Ltl, ExprMgr_not(em, s.var("p")), false},
  };
  for (const Case& c : cases) {
    Prop_ptr prop = s.prop(c.text, c.type);
    ASSERT_NE(prop, nullptr);
    bool complete = false;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(s.m.env), [&] {
      complete = check_compleness_with_ic3(s.m.env, c.bad, prop, nullptr, false);
    })) << c.text << s.m.take_err();
    EXPECT_EQ(complete, c.complete) << c.text;
    EXPECT_EQ(Prop_get_status(prop), c.complete ? Prop_True : Prop_False) << c.text;
  }
}

// Validation checks region -> property with the engine family of the
// options: AIG IC3 (0, 3), SAT BMC (2), SMT BMC (4), SMT IC3 (1, 5); the
// bounded ones never prove a region correct.
TEST(PSynth, ValidationByTheEngineFamily)
{
  for (int engine : {0, 1, 2, 3, 4, 5}) {
    Synth s(kClimb);
    ASSERT_TRUE(s.m.ok);
    ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(s.m.env, ENV_EXPR_MANAGER);
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = engine;
    set_bmc_pb_length(OptsHandler_of(s.m.env), 6);
    PSynthProblem_ptr none = s.problem({"p", "q"}, s.prop("x < 2", Prop_Invar));
    EXPECT_EQ(PSynth_validate_result(none, &o), -1);
    struct Case {
      node_ptr region;
      const char* prop;
      PropType type;
      int quantifier;
      const char* verdict;
    } cases[] = {
        {ExprMgr_not(em, s.var("p")), "x < 2", Prop_Invar, 0, "The region for \"r\" is CORRECT\n"},
        {ExprMgr_true(em), "x < 2", Prop_Invar, 0, "The region for \"r\" is WRONG\n"},
        {s.var("p"), "F x = 3", Prop_Ltl, 0, "The region for \"r\" is CORRECT\n"},
        {ExprMgr_false(em), "x < 2", Prop_Invar, 0,
         "The region for \"r\" is FALSE, I cannot prove if it is CORRECT or WRONG\n"},
        {s.var("p"), "x < 2", Prop_Invar, 1, "The quantifier for \"r\" is existential, skipping check\n"},
    };
    for (const Case& c : cases) {
      PSynthProblem_ptr p = s.problem({"p", "q"}, s.prop(c.prop, c.type), c.quantifier);
      p->name = s.var("r");
      PSynthProblem_set_region(p, c.region);
      s.m.take_out();
      EXPECT_EQ(PSynth_validate_result(p, &o), 0);
      const std::string out = s.m.take_out();
      // Bounded model checking finds wrong regions but proves none.
      const bool bounded = engine == 2 || engine == 4;
      const std::string verdict = bounded && std::string(c.verdict).find("CORRECT\n") != std::string::npos
                                      ? "There is NO proof that the region for \"r\" is CORRECT\n"
                                      : c.verdict;
      EXPECT_NE(out.find(verdict), std::string::npos) << "engine " << engine << " " << c.prop << "\n" << out;
      s.m.take_err();
    }
  }
}

TEST(PSynth, SortingNetworkCountsAndCardinality)
{
  Synth s("MODULE main\nFROZENVAR a : boolean; b : boolean; c : boolean; d : boolean; e : boolean; f : boolean; "
          "g : boolean;\n");
  ASSERT_TRUE(s.m.ok);
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
  for (size_t n = 0; n <= 7; ++n) {
    Olist_ptr in = Olist_create();
    std::vector<node_ptr> vars;
    for (size_t i = 0; i < n; ++i) {
      vars.push_back(s.var(names[i]));
      Olist_append(in, vars.back());
    }
    Olist_ptr sorted = sorting_network(s.m.env, in);
    ASSERT_EQ((size_t)Olist_get_size(sorted), n);
    std::vector<node_ptr> outs;
    for (Oiter it = Olist_first(sorted); !Oiter_is_end(it); it = Oiter_next(it)) outs.push_back((node_ptr)Oiter_element(it));
    for (size_t v = 0; v < (1u << n); ++v) {
      const size_t ones = (size_t)__builtin_popcount((unsigned)v);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(s.holds(outs[i], vars, v), ones >= i + 1) << n << " " << v << " " << i;
    }
    if (n == 3) {
      // At most one true; with negative monotonicity at most one false.
      node_ptr one = get_cardinality_expr(s.m.env, 1, true, 1, in, sorted);
      node_ptr one_false = get_cardinality_expr(s.m.env, 1, true, 2, in, sorted);
      node_ptr two_up = get_cardinality_expr(s.m.env, 2, false, 1, in, sorted);
      for (size_t v = 0; v < 8; ++v) {
        const int ones = __builtin_popcount((unsigned)v);
        EXPECT_EQ(s.holds(one, vars, v), ones <= 1);
        EXPECT_EQ(s.holds(one_false, vars, v), 3 - ones <= 1);
        EXPECT_EQ(s.holds(two_up, vars, v), ones >= 2);
      }
      EXPECT_EQ(node_get_type(get_cardinality_expr(s.m.env, 4, true, 1, in, sorted)), TRUEEXP);
      EXPECT_EQ(node_get_type(get_cardinality_expr(s.m.env, -1, true, 1, in, sorted)), FALSEEXP);
    }
    Olist_destroy(sorted);
    Olist_destroy(in);
  }
}

// The parameter list of names.
Olist_ptr param_list(Synth& s, const std::vector<std::string>& names)
{
  Olist_ptr l = Olist_create();
  for (const std::string& n : names) Olist_append(l, s.var(n));
  return l;
}

TEST(PSynth, CardinalityMachineAndSubFormulas)
{
  Synth s("MODULE main\nFROZENVAR a : boolean; b : boolean; c : boolean;\nVAR e : boolean; f : boolean;\n");
  ASSERT_TRUE(s.m.ok);
  Olist_ptr in = param_list(s, {"a", "b", "c"});
  Olist_ptr sorted = sorting_network(s.m.env, in);
  SexpFsm_ptr fsm = get_cardinality_sexp(s.m.env, 1, true, 1, in, sorted);
  EXPECT_EQ(SexpFsm_get_invar(fsm), get_cardinality_expr(s.m.env, 1, true, 1, in, sorted));
  EXPECT_EQ(node_get_type(SexpFsm_get_init(fsm)), TRUEEXP);
  EXPECT_EQ(node_get_type(SexpFsm_get_trans(fsm)), TRUEEXP);
  SexpFsm_destroy(fsm);
  // The outermost conjunctions, in order; an inner one is part of its
  // enclosing one, and a list given is appended to.
  node_ptr e = Compile_compile_nextwff_from_string(s.m.env, (SymbTable_ptr)TarvoEnv_get_value(s.m.env, ENV_SYMB_TABLE),
                                                   "(a & (b | (c & e))) | !(e & f) | c");
  Olist_ptr subs = get_sub_formulas(s.m.env, e, nullptr, AND);
  ASSERT_EQ(Olist_get_size(subs), 2);
  Olist_ptr more = get_sub_formulas(s.m.env, e, subs, OR);
  EXPECT_EQ(more, subs);
  EXPECT_EQ(Olist_get_size(subs), 3);  // the top disjunction only
  EXPECT_EQ(node_get_type((node_ptr)Oiter_element(Olist_first(subs))), AND);
  Olist_ptr none = get_sub_formulas(s.m.env, s.var("a"), nullptr, AND);
  EXPECT_EQ(Olist_get_size(none), 0);
  for (Olist_ptr l : {subs, none, sorted, in}) Olist_destroy(l);
}

TEST(PSynth, BmcIc3InvariantEntryAndIc3RegionOutsideBad)
{
  Synth s(kClimb);
  ASSERT_TRUE(s.m.ok);
  ParamConfig cfg;
  Param_init_config(&cfg);
  cfg.bmc_enabled = true;
  Olist_ptr params = param_list(s, {"p", "q"});
  PSynthProblem_ptr p = s.problem({"p", "q"}, s.prop("x < 2", Prop_Invar));
  // Bounded search on the SAT side, completeness by IC3 on AIGs: good
  // exactly when !p, whatever the bound.
  for (int bound : {0, 4}) {
    node_ptr region = param_compute_region_bmc_ic3_invar(s.m.env, s.props.back(), params, bound, cfg);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(s.normal(region, p), "1010") << bound;
  }
  s.m.take_out();
  // On the machine restricted to the valuations outside p & q, those have
  // no run: they join the region.
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(s.m.env, ENV_EXPR_MANAGER);
  node_ptr region = get_region_with_ic3(s.m.env, ExprMgr_and(em, s.var("p"), s.var("q")), s.props.back(), params, cfg);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(s.normal(region, p), "1011");
  Olist_destroy(params);
}

// The IC3 routes of an existential configuration compute the region of the
// negated property and complement it: for x < 2 the negation x >= 2 fails
// at the start for every valuation (region FALSE), so the existential
// region is TRUE; for x >= 2 it is the complement of !p.
TEST(PSynth, ExistentialConfigurationOfTheIc3Routes)
{
  Synth s(kClimb);
  ASSERT_TRUE(s.m.ok);
  Olist_ptr params = param_list(s, {"p", "q"});
  PSynthProblem_ptr view = s.problem({"p", "q"}, s.prop("x < 2", Prop_Invar));
  ParamConfig cfg;
  Param_init_config(&cfg);
  cfg.universal = false;
  for (auto route : {param_ic3_smt_compute_region, param_ic3_compute_region}) {
    for (const char* f : {"x >= 2", "x < 2"}) {
      node_ptr region = route(s.m.env, s.prop(f, Prop_Invar), params, cfg);
      ASSERT_NE(region, nullptr) << f;
      EXPECT_EQ(s.normal(region, view), std::string(f) == "x >= 2" ? "0101" : "1111") << f;
    }
  }
  Olist_destroy(params);
}

// A parameter that the property does not read is free in the region of
// every IC3 route (the AIG engines keep its latch).
TEST(PSynth, ParameterOutsideTheGraphIsFreeOnTheIc3Routes)
{
  Synth s(std::string(kClimb) + "FROZENVAR r : boolean;\n");
  ASSERT_TRUE(s.m.ok);
  for (int engine : {0, 1, 3}) {
    PSynthProblem_ptr p = s.problem({"p", "q", "r"}, s.prop("x < 2", Prop_Invar));
    EXPECT_EQ(s.solve(p, engine), "10101010") << "engine " << engine << s.m.take_err();
  }
}

TEST(PSynth, ModelMapParamSolutionAndQuietChecks)
{
  Synth s(kClimb);
  ASSERT_TRUE(s.m.ok);
  TarvoEnv_ptr env = s.m.env;
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto printed = [&](node_ptr n) {
    char* t = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = t;
    free(t);
    return r;
  };
  // The model map: every term of the model to its value, untimed.
  TruxEnc_ptr enc = trux_bmc_new_encoder(s.m.enc());
  TruxEnc_assert_expr(enc, ExprMgr_attime(em, Compile_compile_nextwff_from_string(env, st, "p & !q & x = 2"), 0, nullptr));
  ASSERT_EQ(TruxEnc_solve(enc), 1);
  s.m.take_out();
  hash_ptr map = TruxEnc_model_get_map(env, enc);
  EXPECT_EQ(node_get_type((node_ptr)find_assoc(map, s.var("p"))), TRUEEXP);
  EXPECT_EQ(node_get_type((node_ptr)find_assoc(map, s.var("q"))), FALSEEXP);
  EXPECT_EQ(s.m.take_out(), "");
  free_assoc(map);
  set_verbose_level(OptsHandler_of(env), 2);
  map = TruxEnc_model_get_map(env, enc);
  free_assoc(map);
  const std::string shown = s.m.take_out();
  EXPECT_EQ(shown.rfind("------------------------------------------------------------\nMODEL: \n", 0), 0u) << shown;
  EXPECT_NE(shown.find("p = TRUE\n"), std::string::npos) << shown;
  set_verbose_level(OptsHandler_of(env), 0);
  TruxEnc_destroy(enc);
  // Negations and other variables become TRUE, conjunctions member by
  // member, other nodes stay.
  Olist_ptr params = param_list(s, {"p", "q"});
  node_ptr state = Compile_compile_nextwff_from_string(env, st, "p & !q & x = 1 & (q | x = 2)");
  node_ptr sol = get_param_solution_int(env, Compile_FlattenSexp(st, state, nullptr), params);
  EXPECT_EQ(printed(sol), "((p & x = 1) & (q | x = 2))");
  // The completeness check prints nothing of its engine below verbose
  // level 1, and lets it speak from level 1 on.
  Prop_ptr prop = s.prop("x < 2", Prop_Invar);
  for (int level : {0, 1}) {
    set_verbose_level(OptsHandler_of(env), level);
    EXPECT_TRUE(check_compleness_with_ic3(env, s.var("p"), prop, nullptr, false));
    const std::string out = s.m.take_out();
    EXPECT_EQ(out.empty(), level == 0) << level << ": " << out;
    s.m.take_err();
  }
  set_verbose_level(OptsHandler_of(env), 0);
  StreamMgr_ptr before = StreamMgr_of(env);
  ASSERT_EQ(suppress_output(env), 0);
  EXPECT_NE(StreamMgr_of(env), before);
  StreamMgr_print_output(StreamMgr_of(env), "not shown\n");
  StreamMgr_destroy((StreamMgr_ptr)TarvoEnv_set_or_replace_value(env, ENV_STREAM_MANAGER, before));
  EXPECT_EQ(s.m.take_out(), "");
  Olist_destroy(params);
}

/* ----------------------------------------------- problems and their view */

std::string printed_view(Synth& s)
{
  auto view = (PSynthProbDbAccessor_ptr)TarvoEnv_get_value(s.m.env, ENV_PSYNTH_PROBLEM_DBA);
  FILE* f = tmpfile();
  OStream_ptr os = OStream_create(f);
  PSynthProbDbAccessor_print(view, os);
  fflush(f);
  rewind(f);
  std::string text;
  char buf[1024];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  OStream_destroy_safe(os);
  fclose(f);
  return text;
}

TEST(PSynthProblems, CompiledFromTheModelAndPrinted)
{
  Synth s(std::string(kClimb) + "PARSYNTH keep_low := { p, q | VALID G x < 2 }\n"
                                "PARSYNTH reach := { p | SAT F x = 3, MONOPOS }\n");
  ASSERT_TRUE(s.m.ok);
  auto view = (PSynthProbDbAccessor_ptr)TarvoEnv_get_value(s.m.env, ENV_PSYNTH_PROBLEM_DBA);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(printed_view(s), "There are no param synth problems\n");
  ASSERT_EQ(PSynthCompile_AndUpdateDatabase(s.m.env), 0) << s.m.take_err();
  std::string text = printed_view(s);
  EXPECT_NE(text.find("There are 2 param synth problems:\n"), std::string::npos) << text;
  // The parameters in the order of the declaration's list: last written first.
  EXPECT_NE(text.find("SYNTH keep_low := { q, p | VALID  G x < 2 }, region: [N/A]"), std::string::npos) << text;
  EXPECT_NE(text.find("SYNTH reach := { p | SAT  F x = 3, MONOPOS }, region: [N/A]"), std::string::npos) << text;
  const int idx = PSynthProbDbAccessor_index_from_problem_name(view, s.var("keep_low"));
  ASSERT_GE(idx, 0);
  PSynthProblem_ptr p = PSynthProbDbAccessor_get_problem_at_index(view, idx);
  EXPECT_EQ(s.solve(p, 3), "1100");  // valuations of (q, p): good exactly when !p
  EXPECT_NE(printed_view(s).find("region: !p"), std::string::npos) << printed_view(s);
  // A second problem of the same name is refused.
  auto st = (SymbTable_ptr)TarvoEnv_get_value(s.m.env, ENV_SYMB_TABLE);
  EXPECT_EQ(PSynthProbDbAccessor_parse_and_add(view, st, "keep_low := { p | VALID G x < 3 }"), -1);
  EXPECT_NE(s.m.take_err().find("already added in the database"), std::string::npos);
  EXPECT_GE(PSynthProbDbAccessor_parse_and_add(view, st, "other := { q | VALID G x < 3 }"), 0);
}

// The view tells problems apart by their name node: two problems built by
// other layers (both with the null name) share it, so the second is refused.
TEST(PSynthProblems, ViewRefusesASecondProblemOfTheNullName)
{
  Synth s(kClimb);
  ASSERT_TRUE(s.m.ok);
  auto view = (PSynthProbDbAccessor_ptr)TarvoEnv_get_value(s.m.env, ENV_PSYNTH_PROBLEM_DBA);
  ASSERT_NE(view, nullptr);
  PSynthProblem_ptr first = PSynthProblem_create(s.m.env, nullptr, nullptr, nullptr, 0, 2, nullptr, 2, nullptr);
  PSynthProblem_ptr second = PSynthProblem_create(s.m.env, nullptr, nullptr, nullptr, 0, 2, nullptr, 2, nullptr);
  EXPECT_GE(PSynthProbDbAccessor_add(view, first), 0);
  EXPECT_EQ(PSynthProbDbAccessor_add(view, second), -1);
  EXPECT_EQ(PSynthProbDbAccessor_index_from_problem_name(view, nullptr), 0);
  PSynthProblem_destroy(second);
}

// A declaration printed by the wff printer (as the flat-model writer prints
// it) reads back: its options follow the property behind ", ", and MAX(f)
// and MIN(f) keep their problem syntax. Printed right after the property,
// "F x = 3MONOPOS" made the written model unreadable.
TEST(PSynthProblems, PrintedDeclarationsReadBack)
{
  Synth s(std::string(kClimb) + "PARSYNTH reach := { p | SAT F x = 3, MONOPOS }\n"
                                "PARSYNTH top := { p, q | VALID G x < 2, MAX(x), MONONEG }\n");
  ASSERT_TRUE(s.m.ok);
  TarvoEnv_ptr env = s.m.env;
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  auto body_text = [&](node_ptr decl) {
    node_ptr flat = Compile_FlattenSexp(st, decl, nullptr);
    char* t = sprint_node(printer, cdr(car(flat)));
    std::string r = t;
    free(t);
    return r;
  };
  int n = 0;
  for (node_ptr l = FlatHierarchy_get_psynth_problems(fh); l != nullptr; l = cdr(l), ++n) {
    const std::string text = body_text(car(l));
    const char* argv[2] = {"", text.c_str()};
    node_ptr parsed = nullptr;
    ASSERT_EQ(Parser_ReadCmdFromString(env, 2, argv, "PARSYNTH ", ";\n", &parsed), 0) << text;
    ASSERT_NE(parsed, nullptr) << text;
    if (node_get_type(parsed) == CONS) parsed = car(parsed);
    // Lists are kept last written first and printed as kept, so a second
    // round gives the first text back.
    const std::string again = body_text(parsed);
    const char* argv2[2] = {"", again.c_str()};
    ASSERT_EQ(Parser_ReadCmdFromString(env, 2, argv2, "PARSYNTH ", ";\n", &parsed), 0) << again;
    if (node_get_type(parsed) == CONS) parsed = car(parsed);
    EXPECT_EQ(body_text(parsed), text);
  }
  EXPECT_EQ(n, 2);
}

// A problem declared in a module instance: its parameter and property are
// those of the instance (s.p, s.x), and so is its name.
TEST(PSynthProblems, DeclaredInAModuleInstance)
{
  Synth s("MODULE sub(y)\n"
          "FROZENVAR p : boolean;\n"
          "PARSYNTH keep := { p | VALID G y < 2 }\n"
          "MODULE main\n"
          "VAR x : 0..3; s : sub(x);\n"
          "ASSIGN init(x) := 0;\n"
          "  next(x) := case s.p & x < 3 : x + 1; TRUE : x; esac;\n");
  ASSERT_TRUE(s.m.ok);
  ASSERT_EQ(PSynthCompile_AndUpdateDatabase(s.m.env), 0) << s.m.take_err();
  const std::string text = printed_view(s);
  EXPECT_NE(text.find("SYNTH s.keep := { s.p | VALID "), std::string::npos) << text;
  auto view = (PSynthProbDbAccessor_ptr)TarvoEnv_get_value(s.m.env, ENV_PSYNTH_PROBLEM_DBA);
  EXPECT_NE(text.find("There is 1 param synth problem:\n"), std::string::npos) << text;
  PSynthProblem_ptr p = PSynthProbDbAccessor_get_problem_at_index(view, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.solve(p, 3), "10");  // x stays below 2 exactly when s.p is off
  // The declaration nodes have their own flattener, which a reset
  // registers again without a collision.
  auto flattener = (MasterNodeWalker_ptr)TarvoEnv_get_value(s.m.env, ENV_FLATTENER);
  EXPECT_NE(MasterNodeWalker_get_walker(flattener, "PSynth Flattener"), nullptr);
  Param_reset(s.m.env);
  EXPECT_NE(MasterNodeWalker_get_walker(flattener, "PSynth Flattener"), nullptr);
  Param_quit(s.m.env);
  EXPECT_EQ(MasterNodeWalker_get_walker(flattener, "PSynth Flattener"), nullptr);
  Param_init(s.m.env);
}

TEST(PSynthProblems, SemanticErrorsStopThePopulation)
{
  Synth s(std::string(kClimb) + "PARSYNTH bad := { x | VALID G x < 2 }\n");
  ASSERT_TRUE(s.m.ok);
  EXPECT_EQ(PSynthCompile_AndUpdateDatabase(s.m.env), 1);
  EXPECT_NE(s.m.take_err().find("ERROR: In param synth problem 'bad': symbol 'x' does not refer a frozen variable\n"),
            std::string::npos);
  Synth twice(std::string(kClimb) + "PARSYNTH a := { p | VALID G x < 2 }\nPARSYNTH a := { q | VALID G x < 2 }\n");
  ASSERT_TRUE(twice.m.ok);
  EXPECT_EQ(PSynthCompile_AndUpdateDatabase(twice.m.env), 1);
  EXPECT_NE(twice.m.take_err().find("ERROR: In param synth problem 'a' at line 7: name must be unique\n"), std::string::npos);
}

}  // namespace

namespace {

// A model with real variables: flattened and encoded, with its scalar
// machine only (no decision diagrams for reals).
// A region over two boolean parameters under a valuation.
bool eval(node_ptr e, node_ptr p, bool pv, node_ptr q, bool qv)
{
  switch (node_get_type(e)) {
    case TRUEEXP: return true;
    case FALSEEXP: return false;
    case NOT: return !eval(car(e), p, pv, q, qv);
    case AND: return eval(car(e), p, pv, q, qv) && eval(cdr(e), p, pv, q, qv);
    case OR: return eval(car(e), p, pv, q, qv) || eval(cdr(e), p, pv, q, qv);
    case IFF:
    case EQUAL: return eval(car(e), p, pv, q, qv) == eval(cdr(e), p, pv, q, qv);
    default:
      if (e == p) return pv;
      if (e == q) return qv;
      ADD_FAILURE() << "unexpected node type " << node_get_type(e);
      return false;
  }
}

struct InfSynth {
  TarvoEnv_ptr env = nullptr;
  FsmBuilder_ptr builder = nullptr;
  std::string path;
  bool ok = false;
  std::vector<Prop_ptr> props;
  explicit InfSynth(const std::string& text)
  {
    char tmpl[] = "/tmp/zelk_psynth_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    StreamMgr_set_output_stream(StreamMgr_of(env), tmpfile());
    StreamMgr_set_error_stream(StreamMgr_of(env), tmpfile());
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
      Compile_encode_variables(env, nullptr, true);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      builder = FsmBuilder_create(env);
      TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
    });
    ok = ok && TarvoEnv_has_value(env, ENV_SEXP_FSM);
    if (ok) {
      KavriProbPkg_init(env);
      Param_init(env);
    }
  }
  // The region over the parameters p and q that `engine` gives for the
  // property `text` with the bounded search at `bound`, as the values at
  // (p, q) = 00, 10, 01, 11; "none" without a region.
  std::string region_over_pq(const char* text, PropType type, int engine, int bound)
  {
    Prop_ptr prop = Prop_create_from_string(env, text, type);
    if (prop == nullptr) return "no property";
    props.push_back(prop);
    auto var = [&](const char* n) {
      return SymbTable_get_symbol_from_str((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), n);
    };
    Olist_ptr params = Olist_create();
    Olist_append(params, var("p"));
    Olist_append(params, var("q"));
    PSynthProblem_ptr problem = PSynthProblem_create(env, nullptr, nullptr, params, 0, 0, prop, 2, nullptr);
    Olist_destroy(params);
    set_bmc_pb_length(OptsHandler_of(env), bound);
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = engine;
    o.rewrite_property = false;
    PSynth_resolve_problem(problem, &o);
    node_ptr region = PSynthProblem_get_region(problem);
    std::string r = region == nullptr ? "none" : "";
    for (int v = 0; region != nullptr && v < 4; ++v) r += eval(region, var("p"), v & 1, var("q"), v & 2) ? "1" : "0";
    PSynthProblem_destroy(problem);
    return r;
  }
  ~InfSynth()
  {
    for (Prop_ptr p : props) Prop_destroy(p);
    if (ok) {
      Param_quit(env);
      KavriProbPkg_quit(env);
    }
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    if (builder != nullptr) FsmBuilder_destroy(builder);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    unlink(path.c_str());
  }
};

// p makes the real x grow by one each step; q makes it grow by a half.
// x < 3 holds exactly without p and q... of which only the growth counts:
// good exactly when neither grows x.
TEST(PSynth, RealModelByEverySmtEngine)
{
  const char* model =
      "MODULE main\nFROZENVAR p : boolean; q : boolean;\nVAR x : real;\nINIT x = 0\n"
      "TRANS next(x) = x + (p ? 1 : 0) + (q ? f'1/2 : 0)\n";
  for (int engine : {1, 4, 5}) {
    for (const char* prop : {"x < 3", "x >= 0", "x > 0"}) {
      InfSynth s(model);
      ASSERT_TRUE(s.ok);
      const std::string r = s.region_over_pq(prop, Prop_Invar, engine, 8);
      // x < 3: bad when x grows (within 6 steps by a half); x >= 0: all
      // good; x > 0: none good (x = 0 at the start).
      const std::string expected = std::string(prop) == "x < 3" ? "1000" : std::string(prop) == "x >= 0" ? "1111" : "0000";
      EXPECT_EQ(r, expected) << engine << " " << prop;
    }
  }
}

// Problems the driver refuses, with the log lines that say why: mixed
// enumerative and real parameters, a temporal property over an integer
// parameter (whatever the engine), an optimisation function, and a
// monotone problem over parameters that are not all boolean.
TEST(PSynth, RefusedProblemsAndTheirMessages)
{
  const char* model =
      "MODULE main\nFROZENVAR e : {lo, hi}; r : real; k : integer; b : boolean;\nVAR x : real;\nINIT x = 0\n"
      "TRANS next(x) = x\n";
  struct Case {
    const char* name;
    std::vector<const char*> params;
    const char* prop;
    PropType type;
    int engine;
    int monotonicity;
    bool optimise;
    int result;
    std::vector<const char*> lines;
  };
  const char* const cannot =
      "Parameter Synthesis: The property cannot be converted into a pure\nParameter Synthesis: invariant property, "
      "and some of the parameter\nParameter Synthesis: variables are not pure boolean variables\nParameter "
      "Synthesis: Feature not yet supported\n";
  const Case cases[] = {
      {"mixed", {"e", "r"}, "x >= 0", Prop_Invar, 1, 0, false, 0,
       {"Parameter Synthesis: Problem pb contains enumerative and real parameters\n",
        "Parameter Synthesis: Mixed enumerative and real parameters are not supported\n"}},
      {"integer, engine 0", {"k"}, "G x >= 0", Prop_Ltl, 0, 0, false, 1, {"Parameter Synthesis: Problem named pb\n", cannot}},
      {"integer, engine 2", {"k"}, "G x >= 0", Prop_Ltl, 2, 0, false, 1, {cannot}},
      {"integer, engine 5", {"k"}, "G x >= 0", Prop_Ltl, 5, 0, false, 1, {cannot}},
      {"optimisation", {"b"}, "x >= 0", Prop_Invar, 1, 0, true, 1,
       {"Parameter Synthesis: Problem named pb contains optimization function MIN(x)\n",
        "Parameter Synthesis: Feature not yet supported\n"}},
      {"monotone over an integer", {"b", "k"}, "G x >= 0", Prop_Ltl, 4, 1, false, 1,
       {"Switching to a not monotonic problem since the parameters are NOT pure boolean\n", cannot}},
  };
  for (const Case& c : cases) {
    InfSynth s(model);
    ASSERT_TRUE(s.ok);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(s.env, ENV_SYMB_TABLE);
    Prop_ptr prop = Prop_create_from_string(s.env, c.prop, c.type);
    ASSERT_NE(prop, nullptr) << c.name;
    s.props.push_back(prop);
    Olist_ptr params = Olist_create();
    for (const char* n : c.params) Olist_append(params, SymbTable_get_symbol_from_str(st, n));
    PSynthProblem_ptr problem =
        PSynthProblem_create(s.env, sym_intern(s.env, "pb"), nullptr, params, 0, c.monotonicity, prop,
                             c.optimise ? 0 : 2, c.optimise ? SymbTable_get_symbol_from_str(st, "x") : nullptr);
    Olist_destroy(params);
    OStream_ptr logger = Logger_get_ostream(Logger_of(s.env));
    FILE* captured = tmpfile();
    FILE* own = OStream_reset_stream(logger);
    OStream_set_stream(logger, captured);
    set_verbose_level(OptsHandler_of(s.env), 1);
    PSynthOptions o;
    PSynth_init_options(&o);
    o.engine = c.engine;
    o.rewrite_property = false;
    EXPECT_EQ(PSynth_resolve_problem(problem, &o), c.result) << c.name;
    EXPECT_EQ(PSynthProblem_get_region(problem), nullptr) << c.name;
    OStream_reset_stream(logger);
    OStream_set_stream(logger, own);
    std::fflush(captured);
    std::rewind(captured);
    std::string log;
    for (int ch; (ch = std::fgetc(captured)) != EOF;) log.push_back((char)ch);
    std::fclose(captured);
    for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
    PSynthProblem_destroy(problem);
  }
}

}  // namespace

// The cube of a model by monotonicity: the parameters TRUE (1), those FALSE
// negated (2), or every parameter fixed (0); a parameter without a value
// stays out.
TEST(PSynth, ModelCubesByMonotonicity)
{
  Synth s("MODULE main\nFROZENVAR a : boolean; b : boolean; c : boolean; d : boolean;\n");
  ASSERT_TRUE(s.m.ok);
  TarvoEnv_ptr env = s.m.env;
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  Olist_ptr params = Olist_create();
  for (const char* p : {"a", "b", "c", "d"}) Olist_append(params, s.var(p));
  auto value = [&](node_ptr p) -> node_ptr {
    if (p == s.var("d")) return nullptr;
    return p == s.var("b") ? ExprMgr_false(em) : ExprMgr_true(em);
  };
  auto printed = [&](node_ptr n) {
    char* t = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = t;
    free(t);
    return r;
  };
  EXPECT_EQ(printed(param_model_cube(env, params, 1, value)), "(a & c)");
  EXPECT_EQ(printed(param_model_cube(env, params, 2, value)), "!b");
  EXPECT_EQ(printed(param_model_cube(env, params, 0, value)), "((a & !b) & c)");
  Olist_destroy(params);
}

namespace {

// The SAT search for bad valuations. A property that every valuation
// violates at once gives the cube TRUE under the positive monotonicity (the
// solver prefers the parameter false), which ends the search with nothing
// blocked; a property that only p = FALSE violates gives, without
// monotonicity, the cube !p, blocked once.
TEST(PSynth, SatSearchCubesAndBlocking)
{
  Synth s("MODULE main\nFROZENVAR p : boolean;\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := x;\n");
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  TarvoEnv_ptr env = s.m.env;
  auto printed = [&](node_ptr n) {
    char* t = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = t;
    free(t);
    return r;
  };
  Olist_ptr params = Olist_create();
  Olist_append(params, s.var("p"));
  struct Case {
    const char* invariant;
    int monotonicity;
    const char* result;
    int blocked;
  } cases[] = {{"x", 1, "TRUE", 0}, {"x | p", 0, "!p", 1}};
  for (const Case& c : cases) {
    Prop_ptr prop = s.prop(c.invariant, Prop_Invar);
    ASSERT_NE(prop, nullptr);
    Olist_ptr blocking = Olist_create();
    node_ptr r = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
      r = param_bmc_incr(env, prop, c.monotonicity, 0, 3, blocking, params, false, nullptr);
    })) << s.m.take_err();
    EXPECT_EQ(printed(r), c.result) << c.invariant;
    EXPECT_EQ(Olist_get_size(blocking), c.blocked) << c.invariant;
    Olist_destroy(blocking);
  }
  // Without an incremental solver (the option accepts only solvers there
  // are, so a plain option takes its place) the search says so and finds
  // no valuation.
  OptsHandler_ptr opts = OptsHandler_of(env);
  ASSERT_TRUE(OptsHandler_unregister_option(opts, "sat_solver"));
  ASSERT_TRUE(OptsHandler_register_user_option(opts, "sat_solver", "nosuchsat"));
  s.m.take_err();
  Olist_ptr blocking = Olist_create();
  node_ptr r = nullptr;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
    r = param_bmc_incr(env, s.prop("x", Prop_Invar), 1, 0, 3, blocking, params, false, nullptr);
  }));
  EXPECT_EQ(s.m.take_err(), "Incremental sat solver 'nosuchsat' is not available.\n");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(printed(r), "FALSE");
  EXPECT_EQ(Olist_get_size(blocking), 0);
  Olist_destroy(blocking);
  Olist_destroy(params);
  s.m.take_out();
}

}  // namespace

namespace {

// An integer x counts down unless p: F x <= 0 holds exactly without p
// (1010), but from any x >= 0 no k bounds the steps before x <= 0, so
// k-liveness cannot prove it. The SMT completeness check of engine 5 ran
// for ever there; it now stops at its largest k, and without a proof the
// computation ends with no region. From x = 3 it proves the region.
TEST(PSynth, CountdownFromAnyStartEndsWithoutRegion)
{
  struct Case {
    const char* init;
    int engine;
    const char* region;
  };
  const Case cases[] = {
      {"x = 3", 5, "1010"},
      {"x >= 0", 4, "1010"},  // no completeness check: the bounded search finds the bad p
      {"x >= 0", 5, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("INIT ") + c.init + ", engine " + std::to_string(c.engine));
    InfSynth s(std::string("MODULE main\nFROZENVAR p : boolean; q : boolean;\nVAR x : integer;\nINIT ") + c.init +
               "\nASSIGN next(x) := case !p : x - 1; TRUE : x; esac;\n");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.region_over_pq("F x <= 0", Prop_Ltl, c.engine, 2), c.region);
  }
}

}  // namespace
