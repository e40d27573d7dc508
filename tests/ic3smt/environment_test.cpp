// The IC3 environment and its function API: constraints added after
// start-up against fresh runs of the constrained model, learnt information
// carried from one run to the next, incremental bounded model checking
// over per-step observations, the prover factory's decision over the
// model's features, the solver sections of the options (each role's
// configuration reaching its engine), and counterexamples replayed and
// completed by the witness builder.
#include "ic3smt/bmc.h"
#include "ic3smt/ctigar.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtabsaxioms.h"
#include "ic3smt/ic3smtparam.h"
#include "ic3smt/invreduce.h"
#include "ic3smt/kinduction.h"
#include "ic3smt/truxic3.h"
#include "ic3smt/witnesschecker.h"
#include "ic3smt_fixture.h"
#include "smt/api/parvendinternal.h"

#include <map>
#include <string>
#include <vector>

namespace trux::ic3::testing {
namespace {

class EnvironmentTest : public Ic3Fixture {
protected:
    // A VMT system over state variables "name:Sort" and inputs.
    static std::string vmt(const std::vector<std::string> &vars, const std::vector<std::string> &inputs,
                           const std::string &init, const std::string &trans, const std::string &prop)
    {
        std::string t;
        for (const std::string &v : vars) {
            std::string name = v.substr(0, v.find(':')), sort = v.substr(v.find(':') + 1);
            t += "(declare-fun " + name + " () " + sort + ")\n(declare-fun " + name + ".n () " + sort +
                 ")\n(define-fun ." + name + " () " + sort + " (! " + name + " :next " + name + ".n))\n";
        }
        for (const std::string &v : inputs) {
            t += "(declare-fun " + v.substr(0, v.find(':')) + " () " + v.substr(v.find(':') + 1) + ")\n";
        }
        return t + "(define-fun .i () Bool (! " + init + " :init true))\n(define-fun .t () Bool (! " + trans +
               " :trans true))\n(define-fun .p () Bool (! " + prop + " :invar-property 0))\n";
    }

    // A verdict: 0 holds, 1 violated, negative an error; with the length
    // of the counterexample (checked by the witness checker), compared
    // only for bounded model checking, whose counterexamples are the
    // shortest.
    struct Verdict {
        int result;
        size_t length;
        bool operator==(const Verdict &o) const { return result == o.result && length == o.length; }
    };
    Verdict prove(int mode)
    {
        try {
            const bool holds = env->prove(0);
            if (holds && (mode == 4 || mode == 6)) return {0, 0};
            const Witness &w = env->witness();
            EXPECT_TRUE(WitnessChecker(&env->model(), IC3SolverFactory::get("parvend")).check(0));
            return {holds ? 0 : 1, holds || mode != 4 ? 0 : w.size()};
        } catch (Prover::error &e) {
            return {e.code(), 0};
        }
    }
    std::string stat(const std::string &name)
    {
        for (const auto &s : env->stats()) {
            if (s.first == name) return s.second;
        }
        return "";
    }
};

const char *const kCounter = "(and (<= 0 x) (<= x 1))";

// Constraints given after start-up decide like the same constraints in the
// model from the start, in every engine that takes integers.
TEST_F(EnvironmentTest, ConstraintsAfterStartUpAgreeWithFreshRuns)
{
    const std::vector<std::string> vars = {"x:Int", "y:Int"}, inputs = {"i:Int"};
    const std::string trans = "(and (<= 0 i) (<= i 2) (= x.n (+ x i)) (= y.n (+ y 1)))";
    struct Row {
        const char *init_c, *trans_c;
    } rows[] = {
        {"(<= y 0)", "(<= i 1)"},      // still violated, later
        {"(= x 0)", "(< x 3)"},        // violated: x reaches 4 from 2
        {"(= x 0)", "(<= (+ x i) 3)"}, // holds: x never exceeds 3
        {"(>= x 5)", "true"},          // violated at once
    };
    for (const Row &row : rows) {
        for (int mode : {0, 1, 4, 6}) {
            SCOPED_TRACE(std::string(row.init_c) + " / " + row.trans_c + ", mode " + std::to_string(mode));
            const std::string fresh_text =
                vmt(vars, inputs, std::string("(and ") + kCounter + " (= y 0) " + row.init_c + ")",
                    std::string("(and ") + trans + " " + row.trans_c + ")", "(<= x 3)");
            load(fresh_text);
            env->set_option("bmc.max_k", "12");
            env->initialize(mode);
            const Verdict fresh = prove(mode);
            load(vmt(vars, inputs, std::string("(and ") + kCounter + " (= y 0))", trans, "(<= x 3)"));
            env->set_option("bmc.max_k", "12");
            EXPECT_THROW(env->add_init_constraint(parse(row.init_c)), Prover::error);
            env->initialize(mode);
            env->add_init_constraint(parse(row.init_c));
            env->add_trans_constraint(parse(row.trans_c));
            EXPECT_EQ(prove(mode), fresh) << fresh.result << " " << fresh.length;
        }
    }
    // The checks of the constraints: state variables only in initial and
    // step constraints, known variables everywhere.
    load(vmt(vars, inputs, kCounter, trans, "(<= x 3)"));
    env->initialize(0);
    try {
        env->add_init_constraint(parse("(<= i 1)"));
        ADD_FAILURE();
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "formula can't contain inputs");
    }
    try {
        env->add_step_constraint(parse("(= x.n 1)"), 2);
        ADD_FAILURE();
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "formula can't contain nexts");
    }
    try {
        env->add_trans_constraint(tm->make_leq(ivar("zz"), tm->make_number(1)));
        ADD_FAILURE();
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "unknown variable zz in formula");
    }
    // A refused property takes no index: the next ones keep theirs.
    EXPECT_THROW(env->add_property(parse("(<= i 1)"), Environment::INVARIANT), Prover::error);
    const int violated = env->add_property(parse("(<= x 2)"), Environment::INVARIANT);
    const int holds = env->add_property(parse("(>= x 0)"), Environment::INVARIANT);
    EXPECT_EQ(violated, 1);
    EXPECT_EQ(holds, 2);
    EXPECT_FALSE(env->prove(violated));
    EXPECT_TRUE(env->prove(holds));
}

// The function API: constraints, parameters and predicates, learnt
// information handed from one run to a fresh handle with the same verdict
// as a run without it.
TEST_F(EnvironmentTest, FunctionApiConstraintsAndLearntInformation)
{
    trux_config cfg = trux_create_config();
    trux_env senv = trux_create_env(cfg);
    struct Model {
        const char *name;
        std::string text;
        int mode;
        int verdict;
    } models[] = {
        {"boolean ring, safe",
         vmt({"a:Bool", "b:Bool", "c:Bool"}, {}, "(and a (not b) (not c))", "(and (= b.n a) (= c.n b) (= a.n c))",
             "(not (and a b))"),
         0, 0},
        {"boolean ring, unsafe",
         vmt({"a:Bool", "b:Bool", "c:Bool"}, {"u:Bool"}, "(and a (not b) (not c))",
             "(and (= b.n (or a u)) (= c.n b) (= a.n c))", "(not (and a b c))"),
         0, 1},
        {"integer counter, SMT IC3",
         vmt({"x:Int", "y:Int"}, {}, "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y 2)))", "(<= x y)"),
         0, 0},
        {"real counter, implicit abstraction",
         vmt({"r:Real", "s:Real"}, {}, "(and (= r 0.0) (= s 0.0))", "(and (= r.n (+ r 1.0)) (= s.n (+ s 2.0)))",
             "(<= r s)"),
         1, 0},
    };
    for (const Model &m : models) {
        SCOPED_TRACE(m.name);
        trux_ic3 first = trux_create_ic3(senv);
        ASSERT_EQ(trux_ic3_from_vmtlib(first, m.text.c_str()), 0);
        ASSERT_EQ(trux_ic3_init(first, m.mode), 0);
        ASSERT_EQ(trux_ic3_prove(first, 0), m.verdict);
        trux_ic3_learnt_info info = trux_ic3_get_learnt_info(first);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(trux_ic3_set_learnt_info(first, info), 1);
        EXPECT_STREQ(trux_ic3_last_error_message(first), "invalid state");
        trux_destroy_ic3(first);
        trux_ic3 second = trux_create_ic3(senv);
        ASSERT_EQ(trux_ic3_from_vmtlib(second, m.text.c_str()), 0);
        ASSERT_EQ(trux_ic3_set_learnt_info(second, info), 0);
        trux_ic3_destroy_learnt_info(info);
        ASSERT_EQ(trux_ic3_setopt(second, "ic3core.debug_check_witness", "true"), 0);
        ASSERT_EQ(trux_ic3_init(second, m.mode), 0);
        EXPECT_EQ(trux_ic3_prove(second, 0), m.verdict);
        trux_term *w = trux_ic3_witness(second);
        EXPECT_NE(w, nullptr) << trux_ic3_last_error_message(second);
        trux_free(w);
        // A second proof on the same handle starts from the first's clauses.
        EXPECT_EQ(trux_ic3_prove(second, 0), m.verdict);
        trux_destroy_ic3(second);
    }
    trux_ic3_destroy_learnt_info(nullptr);

    // Constraints through the API; parameters and predicates read back.
    trux_ic3 h = trux_create_ic3(senv);
    const std::string text = vmt({"x:Int"}, {}, "(= x 0)", "(= x.n (+ x 1))", "(<= x 3)");
    ASSERT_EQ(trux_ic3_from_vmtlib(h, text.c_str()), 0);
    trux::Environment *solver = api::env_of(senv);
    auto term = [&](const char *s) { return api::mk(solver->from_smt2(s)); };
    const trux_term bound = term("(<= x 2)");
    EXPECT_EQ(trux_ic3_add_init_constraint(h, bound), -1);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "state not initialized");
    EXPECT_EQ(trux_ic3_add_step_constraint(h, bound, 1), -1);
    // A boolean connective or a constant on top is no predicate; a strict
    // comparison is one.
    for (const char *text : {"(or (<= x 2) (<= x 1))", "(and (<= x 2) (<= x 1))", "true", "false"}) {
        EXPECT_EQ(trux_ic3_add_predicate(h, term(text)), -1) << text;
        EXPECT_STREQ(trux_ic3_last_error_message(h), "invalid predicate formula") << text;
    }
    ASSERT_EQ(trux_ic3_add_predicate(h, term("(> x 1)")), 0) << trux_ic3_last_error_message(h);
    ASSERT_EQ(trux_ic3_add_predicate(h, bound), 0);
    EXPECT_EQ(trux_ic3_num_predicates(h), 2);
    EXPECT_EQ(trux_ic3_get_predicate(h, 1).object, bound.object);
    EXPECT_EQ(trux_ic3_get_predicate(h, 2).object, nullptr);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "invalid index for predicate");
    EXPECT_EQ(trux_ic3_num_params(h), 0);
    EXPECT_EQ(trux_ic3_get_param(h, -1).object, nullptr);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "invalid index for param");
    EXPECT_EQ(trux_ic3_num_params(nullptr), -1);
    ASSERT_EQ(trux_ic3_init(h, 0), 0);
    EXPECT_EQ(trux_ic3_prove(h, 0), 1);
    // x <= 2 before every transition: x stops at 3.
    ASSERT_EQ(trux_ic3_add_trans_constraint(h, bound), 0);
    EXPECT_EQ(trux_ic3_prove(h, 0), 0);
    trux_destroy_ic3(h);
    trux_destroy_env(senv);
    trux_destroy_config(cfg);
}

// Incremental BMC over observations: bounds before the last observation
// are not asked, a violation is asked again after a back-off, and
// observations no path satisfies end the search with "holds".
TEST_F(EnvironmentTest, IncrementalBmcOverStepConstraints)
{
    const std::string text = vmt({"x:Int"}, {"i:Int"}, "(= x 0)", "(and (<= 0 i) (<= i 1) (= x.n (+ x i)))", "(<= x 2)");
    load(text);
    env->set_option("bmc.incremental", "true");
    env->initialize(4);
    env->add_step_constraint(parse("(= x 3)"), 5);
    EXPECT_FALSE(env->prove(0));
    const Witness &w = env->witness();
    // The first bound asked is 5 (the shortest violation, of 3 steps, is
    // before the observation), and the trace is a path of the model.
    ASSERT_EQ(w.size(), 6u);
    EXPECT_TRUE(WitnessChecker(&env->model(), IC3SolverFactory::get("parvend")).check_unsafe(0, w));
    bool observed = false;
    for (const TheoryLit &l : w[5]) observed |= lit_to_term(tm, l) == parse("(= x 3)");
    EXPECT_TRUE(observed);
    // x never decreases: no path meets x = 0 at 7 after x = 3 at 5.
    env->add_step_constraint(parse("(= x 0)"), 7);
    EXPECT_TRUE(env->prove(0));
    EXPECT_EQ(stat("reached_k"), "7");

    // Without the contradiction the same prover goes on past the
    // observations.
    load(text);
    env->set_option("bmc.incremental", "true");
    env->initialize(4);
    env->add_step_constraint(parse("(= x 1)"), 2);
    EXPECT_FALSE(env->prove(0));
    EXPECT_EQ(env->witness().size(), 5u);  // x = 1 at 2: x = 3 at 4 at the earliest
}

// An observation the solver cannot decide ends incremental BMC with an
// error, not with "holds": x = ln 3 lies in [0, 2] and meets the
// observation, so reading the undecided check as "no path" would prove a
// violated property.
TEST_F(EnvironmentTest, IncrementalBmcUndecidedObservationGivesNoVerdict)
{
    load(vmt({"x:Real"}, {}, "(and (<= 0.0 x) (<= x 2.0))", "(= x.n x)", "(not (= (exp x) 3.0))"));
    env->set_option("bmc.incremental", "true");
    env->initialize(4);
    env->add_step_constraint(parse("(= (exp x) 3.0)"), 1);
    EXPECT_THROW(env->prove(0), Prover::error);
}

// The prover of each mode by the model's features, and the two refusals.
TEST_F(EnvironmentTest, FactoryDecisionTable)
{
    struct Row {
        const char *name;
        std::vector<std::string> vars;
        const char *trans;
        // Per mode 0 .. 7 (a value above 6 is served as mode 0): I IC3Sat, S IC3Smt, A IC3SmtAbsAxioms, P
        // IC3SmtParam, B BmcProver, K k-induction, C CTIGAR, c refused
        // (concrete IC3), p refused (parameter synthesis).
        const char *expected;
    } rows[] = {
        {"boolean", {"a:Bool"}, "(= a.n (not a))", "IIPPBIKI"},
        {"integer", {"x:Int"}, "(= x.n (+ x 1))", "SApPBCKS"},
        {"real", {"r:Real"}, "(= r.n (+ r 1.0))", "SAPPBCKS"},
        {"integer and real", {"x:Int", "r:Real"}, "(and (= x.n (+ x 1)) (= r.n (+ r 1.0)))", "cApPBCKc"},
        {"non-linear", {"r:Real", "s:Real"}, "(and (= r.n (* r s)) (= s.n s))", "cAPPBcKc"},
        {"bit-vector", {"w:(_ BitVec 4)"}, "(= w.n (bvadd w #x1))", "cApPBCKc"},
    };
    for (const Row &row : rows) {
        const std::string text = vmt(row.vars, {}, "true", row.trans, "true");
        for (int mode = 0; mode <= 7; ++mode) {
            SCOPED_TRACE(std::string(row.name) + ", mode " + std::to_string(mode));
            load(text);
            env->initialize(mode == 7 ? 0 : mode);
            char got = '?';
            try {
                std::unique_ptr<Prover> p(new_ic3_prover(&env->logger(), &env->model(), &env->options(), mode));
                Prover *q = p.get();
                got = dynamic_cast<IC3Sat *>(q)            ? 'I'
                      : dynamic_cast<IC3SmtAbsAxioms *>(q) ? 'A'
                      : dynamic_cast<IC3SmtParam *>(q)     ? 'P'
                      : dynamic_cast<BmcProver *>(q)       ? 'B'
                      : dynamic_cast<KInductionProver *>(q) ? 'K'
                      : dynamic_cast<CTIGAR *>(q)          ? 'C'
                      : dynamic_cast<IC3Smt *>(q)          ? 'S'
                                                           : '?';
            } catch (Exception &e) {
                const std::string what = e.what();
                got = what == "model features incompatible with concrete ic3"         ? 'c'
                      : what == "model features incompatible with parameter synthesis" ? 'p'
                                                                                       : '!';
            }
            EXPECT_EQ(got, row.expected[mode]);
        }
    }
    // A Boolean model in the abstract parameter mode runs the concrete
    // engine with interpolation off, and gets the option back.
    load(vmt({"a:Bool"}, {}, "true", "(= a.n a)", "true"));
    env->initialize(3);
    ASSERT_TRUE(env->options().ic3smt.cubegen_use_itp);
    std::unique_ptr<Prover> p(new_ic3_prover(&env->logger(), &env->model(), &env->options(), 3));
    EXPECT_TRUE(env->options().ic3smt.cubegen_use_itp);
    EXPECT_NE(dynamic_cast<IC3SmtParam *>(p.get()), nullptr);
    EXPECT_EQ(dynamic_cast<IC3SmtAbsParam *>(p.get()), nullptr);
    // Any theory in the abstract parameter mode gets the abstract engine.
    load(vmt({"r:Real"}, {}, "true", "(= r.n (+ r 1.0))", "true"));
    env->initialize(3);
    p.reset(new_ic3_prover(&env->logger(), &env->model(), &env->options(), 3));
    EXPECT_NE(dynamic_cast<IC3SmtAbsParam *>(p.get()), nullptr);
}

// Each solver section reaches its role: with the solver switched off in
// one role (and on again in the roles built after it, which the shared
// option table would otherwise carry it to), only the engines of that role
// change.
TEST_F(EnvironmentTest, EachRoleSectionReachesItsEngines)
{
    const std::string safe = vmt({"x:Real", "y:Real"}, {}, "(and (= x 0.0) (= y 0.0))",
                                 "(and (= x.n (+ x 1.0)) (= y.n (+ y 2.0)))", "(<= x y)");
    const std::string unsafe = vmt({"x:Real"}, {"i:Real"}, "(= x 0.0)", "(and (<= 0.0 i) (<= i 1.0) (= x.n (+ x i)))",
                                   "(<= x 2.5)");
    const std::string param = "(declare-fun b () Bool)\n(define-fun .pb () Bool (! b :param true))\n" +
                              vmt({"x:Real"}, {}, "(= x 0.0)", "(= x.n (ite b (+ x 1.0) x))", "(<= x 5.0)");
    const std::string nonlinear = vmt({"x:Real", "y:Real"}, {}, "(and (= x 2.0) (= y 1.0))",
                                      "(and (= x.n (* x y)) (= y.n y))", "(<= 1.0 x)");
    const char *roles[] = {"parvend-solver", "parvend-qelim", "parvend-itp", "parvend-itpgen", "parvend-ic3solver"};
    auto run = [&](const std::string &text, int mode, int off, std::string *witness_error) {
        load(text);
        for (int r = 0; r < 5; ++r) {
            if (r == off) env->set_option(std::string(roles[r]) + ".debug.solver_enabled", "false");
            if (off >= 0 && r > off) env->set_option(std::string(roles[r]) + ".debug.solver_enabled", "true");
        }
        env->initialize(mode);
        try {
            const bool holds = env->prove(0);
            try {
                env->witness();
            } catch (Prover::error &e) {
                *witness_error = e.what();
            }
            return std::string(holds ? "safe" : "unsafe");
        } catch (Prover::error &e) {
            return std::string("error: ") + e.what();
        }
    };
    std::string err;
    // SOLVER: the witness builder cannot replay the counterexample; BMC,
    // k-induction and the linearization refiner decide nothing.
    EXPECT_EQ(run(unsafe, 0, 0, &err), "unsafe");
    EXPECT_EQ(err, "invalid counterexample");
    err.clear();
    EXPECT_EQ(run(unsafe, 0, 1, &err), "unsafe");
    EXPECT_EQ(err, "");
    const std::string unknown = "error: selected algorithm returned unknown";
    EXPECT_EQ(run(unsafe, 4, 1, &err), "unsafe");
    EXPECT_EQ(run(unsafe, 4, 0, &err), "error: BMC: the SMT solver answered unknown");
    EXPECT_EQ(run(safe, 6, 1, &err), "safe");
    EXPECT_EQ(run(safe, 6, 0, &err), unknown);
    EXPECT_EQ(run(nonlinear, 1, 2, &err), "safe");
    EXPECT_EQ(run(nonlinear, 1, 0, &err), unknown);
    // QELIM: a Boolean parameter's region is read off the first cube, no
    // projection needed.
    EXPECT_EQ(run(param, 2, 1, &err), "safe");
    EXPECT_EQ(run(param, 2, 2, &err), "safe");
    // ITP: the abstraction cannot be refined and the engine goes on with
    // plain IC3 on the linearized model.
    auto fallbacks = [&] { return dynamic_cast<const IC3SmtAbsAxioms &>(*env->prover()).num_ic3_fallbacks(); };
    EXPECT_EQ(run(unsafe, 1, -1, &err), "unsafe");
    EXPECT_EQ(fallbacks(), 0ul);
    EXPECT_EQ(run(unsafe, 1, 2, &err), "unsafe");
    EXPECT_EQ(fallbacks(), 1ul);
    // ITPGEN: no cube is generalised by interpolation, and CTIGAR cannot
    // refine its abstraction.
    EXPECT_EQ(run(safe, 0, -1, &err), "safe");
    EXPECT_EQ(stat("num_smt_generalizations"), "1");
    EXPECT_EQ(run(safe, 0, 3, &err), "safe");
    EXPECT_EQ(stat("num_smt_generalizations"), "0");
    EXPECT_EQ(run(unsafe, 5, -1, &err), "unsafe");
    EXPECT_EQ(run(unsafe, 5, 3, &err), "error: refinement failure (the SMT solver answered unknown)");
    // IC3SOLVER: the main solver answers nothing; BMC does not use it.
    EXPECT_EQ(run(safe, 0, 4, &err).rfind("error: ", 0), 0u);
    EXPECT_EQ(run(unsafe, 4, 4, &err), "unsafe");

    // The option texts: the shared section reaches every role, a role
    // section its own, "reset_frequency" the solver record; unknown keys
    // fail at the refresh, unknown sections at once.
    OptionsManager &o = env->options();
    o.set_option("parvend", "theory.la.laz_enabled", "false");
    o.set_option("parvend-itp", "theory.la.split_rat_eq", "true");
    o.set_option("parvend", "reset_frequency", "77");
    o.update_options(FEAT_ARITH | FEAT_REAL);
    for (int r = 0; r < 5; ++r) EXPECT_FALSE(o.role_config(static_cast<OptionsManager::ParvendMode>(r)).theory.la.laz_enabled);
    EXPECT_FALSE(o.role_config(OptionsManager::SOLVER).theory.la.split_rat_eq);
    EXPECT_TRUE(o.role_config(OptionsManager::ITP).theory.la.split_rat_eq);
    EXPECT_TRUE(o.role_config(OptionsManager::QELIM).model_generation);
    EXPECT_TRUE(o.role_config(OptionsManager::ITPGEN).interpolation);
    EXPECT_FALSE(o.role_config(OptionsManager::SOLVER).theory.euf.enabled);
    // The main IC3 solvers: the role's defaults and forced settings under
    // and over the user's values.
    const Configuration &ic3 = o.role_config(OptionsManager::IC3SOLVER);
    EXPECT_FALSE(ic3.theory.euf.enabled);
    EXPECT_FALSE(ic3.theory.la.laz_enabled);
    EXPECT_TRUE(ic3.theory.bv.eager);
    EXPECT_TRUE(ic3.theory.la.pure_equality_filtering);
    EXPECT_TRUE(ic3.dpll.ghost_filtering);
    EXPECT_FALSE(ic3.preprocessor.toplevel_propagation);
    EXPECT_FALSE(ic3.dpll.drop_satisfied_clauses);
    EXPECT_EQ(ic3.preprocessor.simplification & (1 | 16), 0);
    EXPECT_EQ(o.role_config(OptionsManager::SOLVER).preprocessor.simplification & (1 | 16), 1);
    EXPECT_EQ(o.parvend.reset_frequency, 77);
    // Over a non-linear model the main solvers keep removing satisfied
    // input clauses (e2e ic3_mixed_split does not end otherwise); the other
    // forced settings stay.
    o.update_options(FEAT_ARITH | FEAT_REAL | FEAT_NONLINEAR);
    EXPECT_TRUE(o.role_config(OptionsManager::IC3SOLVER).dpll.drop_satisfied_clauses);
    EXPECT_FALSE(o.role_config(OptionsManager::IC3SOLVER).preprocessor.toplevel_propagation);
    EXPECT_FALSE(o.role_config(OptionsManager::QELIM).dpll.drop_satisfied_clauses);
    try {
        o.set_option("parvend-nosuch", "verbosity", "1");
        ADD_FAILURE();
    } catch (Exception &e) {
        EXPECT_STREQ(e.what(), "unknown options section parvend-nosuch");
    }
    o.set_option("parvend-qelim", "theory.la.nosuch", "1");
    EXPECT_THROW(o.update_options(0), Exception);
    load(safe);
    EXPECT_THROW(env->parse_options("[parvend-itp\nverbosity = 1\n"), Prover::error);
    env->parse_options("[parvend-itp, parvend-itpgen]\ntheory.la.interpolation_mode = 1\n");
    EXPECT_EQ(env->options().role_config(OptionsManager::ITP).theory.la.interpolation_mode, 1);
    EXPECT_EQ(env->options().role_config(OptionsManager::ITPGEN).theory.la.interpolation_mode, 1);
    EXPECT_EQ(env->options().role_config(OptionsManager::SOLVER).theory.la.interpolation_mode, 0);
}

// The witness builder replays a counterexample transition by transition:
// open values of the caller's state variables are filled in from the
// model, the inputs of the last step are dropped, and a trace that is no
// path is refused.
TEST_F(EnvironmentTest, WitnessBuilderReplaysAndCompletesTraces)
{
    load(vmt({"x:Int", "y:Int"}, {"i:Int"}, "(and (= x 0) (= y 7))", "(and (<= 0 i) (<= i 1) (= x.n (+ x i)) (= y.n y))",
             "(<= x 1)"));
    env->initialize(0);
    ModelManager &m = env->model();
    auto lit = [&](const char *s) { return term_to_lit(tm, parse(s)); };
    Witness partial = {{lit("(= x 0)"), lit("(= i 1)")}, {lit("(= x 1)"), lit("(= i 1)")}, {lit("(= x 2)"), lit("(= i 0)")}};
    int loop = -1;
    m.set_witness(0, 0, partial, loop);
    ASSERT_EQ(partial.size(), 3u);
    for (size_t s = 0; s < partial.size(); ++s) {
        bool y = false, input = false;
        for (const TheoryLit &l : partial[s]) {
            y |= lit_to_term(tm, l) == parse("(= y 7)");
            input |= lit_to_term(tm, l) == parse("(= i 0)") || lit_to_term(tm, l) == parse("(= i 1)");
        }
        EXPECT_TRUE(y) << s;
        EXPECT_EQ(input, s < 2) << s;
    }
    EXPECT_TRUE(WitnessChecker(&m, IC3SolverFactory::get("parvend")).check_unsafe(0, partial));
    for (Witness bad : {Witness{{lit("(= x 0)")}, {lit("(= x 2)")}}, Witness{{lit("(= x 1)")}},
                        Witness{{lit("(= x 0)"), lit("(= i 1)")}, {lit("(= y 6)")}}}) {
        try {
            m.set_witness(0, 0, bad, loop);
            ADD_FAILURE() << bad.size();
        } catch (Exception &e) {
            EXPECT_STREQ(e.what(), "invalid counterexample");
        }
    }
    // Bounded model checking's traces are not replayed past the initial
    // states: a trace of several steps passes as it stands.
    load(vmt({"x:Int", "y:Int"}, {"i:Int"}, "(and (= x 0) (= y 7))", "(and (<= 0 i) (<= i 1) (= x.n (+ x i)) (= y.n y))",
             "(<= x 1)"));
    env->initialize(4);
    Witness jump = {{lit("(= x 0)"), lit("(= y 7)")}, {lit("(= x 2)"), lit("(= y 7)")}};
    env->model().set_witness(0, 0, jump, loop);
    ASSERT_EQ(jump.size(), 2u);
    EXPECT_EQ(jump[1], (Cube{lit("(= x 2)"), lit("(= y 7)")}));
}

// Literals that name a state variable through an input, or that are not
// equalities at all: the last step's input literals are dropped before
// they are looked at (the state variable they mention is then completed
// from the model), and an iff is no equality, so "(= b c)" over Boolean
// state variables counts as a term the caller does not know and gives way
// to the values of b and c.
TEST_F(EnvironmentTest, WitnessBuilderDropsBeforeCollecting)
{
    auto lit = [&](const char *s) { return term_to_lit(tm, parse(s)); };
    auto mentions = [&](const Cube &step, const char *s) {
        for (const TheoryLit &l : step) {
            if (lit_to_term(tm, l) == parse(s)) return true;
        }
        return false;
    };
    load(vmt({"x:Int", "y:Int"}, {"i:Int"}, "(and (= x 0) (= y 7))", "(and (<= 0 i) (<= i 1) (= x.n (+ x i)) (= y.n y))",
             "(<= x 1)"));
    env->initialize(4);
    int loop = -1;
    Witness w = {{lit("(= x 0)"), lit("(= y 7)")}, {lit("(= x 2)"), lit("(= y i)")}};
    env->model().set_witness(0, 0, w, loop);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_FALSE(mentions(w[1], "(= y i)"));
    bool y_valued = false;
    for (const TheoryLit &l : w[1]) {
        const Term_ *t = lit_to_term(tm, l);
        y_valued |= tm->is_equality(t->symbol) && t->children[0] == parse("y");
    }
    EXPECT_TRUE(y_valued);

    load(vmt({"b:Bool", "c:Bool"}, {}, "(and b c)", "(and (= b.n b) (= c.n c))", "(not b)"));
    env->initialize(0);
    Witness one = {{lit("(= b c)")}};
    env->model().set_witness(0, 0, one, loop);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FALSE(mentions(one[0], "(= b c)"));
    EXPECT_TRUE(mentions(one[0], "(= b true)") || mentions(one[0], "b"));
    EXPECT_EQ(one[0].size(), 2u);
}

// The reader's warnings are messages of level 2: verbosity 1 shows them.
TEST_F(EnvironmentTest, VmtWarningsFollowTheMessageLevel)
{
    for (int level : {0, 1}) {
        env->set_verbosity(level);
        std::istringstream in("(declare-fun w () Int)(declare-fun w.n () Int)(define-fun .w () Int (! w :next w.n))"
                              "(define-fun .i () Bool (! (= w 0) :init false))");
        ::testing::internal::CaptureStderr();
        env->from_vmt(in);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, level == 1 ? "WARNING: ignoring :init annotation with value false\n" : "");
    }
}

// The witness check announces itself at level 3, which verbosity 1 gives.
TEST_F(EnvironmentTest, WitnessCheckIsAnnounced)
{
    for (int level : {0, 1}) {
        load(vmt({"x:Int"}, {}, "(= x 0)", "(= x.n (+ x 1))", "(<= x 2)"));
        env->set_option("ic3core.debug_check_witness", "true");
        env->set_verbosity(level);
        env->initialize(0);
        EXPECT_FALSE(env->prove(0));
        ::testing::internal::CaptureStderr();
        env->witness();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("DEBUG: checking witness correctness\n") != std::string::npos, level == 1) << log;
        EXPECT_EQ(env->logger().verbosity(), level == 1 ? 3 : 0);
    }
}

// Every message of the library, the engines' included, goes through the
// environment's logger in section "IC3": its stream receives them, and
// with the section off nothing is written.
TEST_F(EnvironmentTest, MessagesGoThroughTheLogger)
{
    for (int mode : {0, 1, 4}) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::to_string(mode) + (on ? " on" : " off"));
            load(vmt({"x:Int"}, {}, "(= x 0)", "(= x.n (+ x 1))", "(<= x 2)"));
            std::ostringstream out;
            env->logger().set_stream(&out);
            if (!on) env->logger().disable_section("IC3");
            env->set_verbosity(3);
            ::testing::internal::CaptureStderr();
            env->initialize(mode);
            EXPECT_FALSE(env->prove(0));
            env->witness();
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            const std::string log = out.str();
            EXPECT_EQ(log.find("input model statistics:\n") != std::string::npos, on) << log;
            // The engine's own lines: IC3's frames, BMC's bounds.
            // (The implicit abstraction's line ends with its predicate and
            // refinement counts.)
            EXPECT_EQ(log.find(mode == 4 ? "\n3: " : mode == 1 ? "\n   2 : 1 0 {" : "\n   2 : 1 0\n") != std::string::npos, on)
                << log;
            env->logger().set_stream(&std::cerr);
        }
    }
}

// A prover made by the factory, and the invariant reducer, write to the
// logger they are given, not to the one the options manager holds.
TEST_F(EnvironmentTest, FactoryAndReducerWriteToTheGivenLogger)
{
    load(vmt({"x:Int"}, {}, "(= x 0)", "(= x.n (ite (< x 2) (+ x 1) x))", "(<= x 2)"));
    std::ostringstream engine_out, own_out;
    env->logger().set_stream(&engine_out);
    env->set_verbosity(3);
    env->initialize(0);
    engine_out.str("");
    Logger own;
    own.set_stream(&own_out);
    own.enable_section("IC3");
    own.set_verbosity(3);
    OptionsManager opts(env->options());
    std::unique_ptr<Prover> p(new_ic3_prover(&own, &env->model(), &opts, 0));
    ASSERT_EQ(p->prove(0), l_True);
    EXPECT_NE(own_out.str().find("\n   2 : "), std::string::npos) << own_out.str();
    Witness inv;
    ASSERT_TRUE(p->get_final_invariant(inv));
    opts.ic3core.reduce_inv = 1;
    InvariantReducer(&env->model(), &opts, &own).reduce(0, inv);
    EXPECT_NE(own_out.str().find("invreduce: initial N0 size is: "), std::string::npos) << own_out.str();
    EXPECT_EQ(engine_out.str(), "");
    env->logger().set_stream(&std::cerr);
}

// The witness of the parameter modes is a region, checked by the region
// checker (the property proved again from the initial states inside it),
// not by the invariant checker: with no parameters the region is "true".
TEST_F(EnvironmentTest, ParameterRegionsAreCheckedAsRegions)
{
    const std::string none = vmt({"x:Real"}, {}, "(= x 0.0)", "(= x.n (ite (< x 5.0) (+ x 1.0) x))", "(<= x 5.0)");
    const std::string param = "(declare-fun p () Real)\n(define-fun .pp () Real (! p :param true))\n" +
                              vmt({"x:Real"}, {}, "(= x 0.0)", "(= x.n (ite (= x 0.0) p x))", "(<= x 5.0)");
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        load(none);
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(mode);
        ASSERT_TRUE(env->prove(0));
        const Witness &w = env->witness();
        EXPECT_TRUE(env->check_param_region(0, witness_clauses_formula(tm, w)));
    }
    load(param);
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(2);
    ASSERT_TRUE(env->prove(0));
    const Term_ *region = witness_clauses_formula(tm, env->witness());
    EXPECT_TRUE(env->check_param_region(0, region));
    EXPECT_TRUE(env->check_param_region(0, parse("(<= p 4.0)")));
    EXPECT_FALSE(env->check_param_region(0, parse("(<= p 6.0)")));
    EXPECT_FALSE(env->check_param_region(0, tm->true_term));
}

// Property kinds (2 liveness, 0 refused before the term is looked at, any
// other an invariant); the state variables are the caller's pairs also
// after a prover added its own; a constraint the model refuses stays in
// the system; statistics end with the time and memory entries.
TEST_F(EnvironmentTest, KindsStateVarsRefusedConstraintsAndStatistics)
{
    auto message = [](auto f) {
        try {
            f();
        } catch (Prover::error &e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    load(vmt({"x:Int"}, {"i:Int"}, "(= x 0)", "(and (<= i x) (= x.n (ite (< x 3) (+ x 1) x)))",
               "(<= x 2)"));
    const Term_ *p = parse("(<= x 5)");
    EXPECT_EQ(env->add_property(p, 3), 1);
    EXPECT_EQ(env->add_property(p, -1), 2);
    EXPECT_EQ(env->add_property(parse("(>= x 2)"), 2), 3);
    EXPECT_EQ(env->get_property_kind(1), 1);
    EXPECT_EQ(env->get_property_kind(2), 1);
    EXPECT_EQ(env->get_property_kind(3), 2);
    EXPECT_EQ(message([&] { env->add_property(nullptr, 0); }), "invalid property kind");
    {
        // A negation on top is no predicate, except the term manager's form
        // of a strict comparison; a Boolean variable is one.
        Environment fresh(&solver);
        const Term_ *b = bvar("pb");
        EXPECT_EQ(message([&] { fresh.add_predicate(tm->make_not(b)); }), "invalid predicate formula");
        EXPECT_EQ(message([&] { fresh.add_predicate(tm->make_not(tm->make_and(b, parse("(<= x 1)")))); }),
                  "invalid predicate formula");
        EXPECT_EQ(message([&] { fresh.add_predicate(b); }), "no error");
        EXPECT_EQ(message([&] { fresh.add_predicate(parse("(> x 1)")); }), "no error");
        EXPECT_EQ(fresh.num_predicates(), 2u);
    }
    env->set_option("ic3core.reduce_inv", "1");
    env->initialize(0);
    // The liveness proof adds state variables of its own to the model.
    EXPECT_TRUE(env->prove(3));
    EXPECT_GT(env->model().statevars().size(), 1u);
    EXPECT_EQ(env->num_state_vars(), 1u);
    const Term_ *cur = nullptr, *next = nullptr;
    env->get_state_var(0, &cur, &next);
    EXPECT_EQ(cur, parse("x"));
    EXPECT_EQ(next, parse("x.n"));
    EXPECT_EQ(message([&] { env->get_state_var(1, &cur, &next); }), "invalid index for state var");
    // A property proved with a reduced invariant: no statistics after
    // the time and memory.
    EXPECT_TRUE(env->prove(1));
    env->witness();
    Stats st = env->stats();
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[st.size() - 2].first, "total_time");
    // Seconds in fixed notation with three decimals.
    const std::string &secs = st[st.size() - 2].second;
    ASSERT_GE(secs.size(), 5u);
    EXPECT_EQ(secs.find('.'), secs.size() - 4) << secs;
    EXPECT_EQ(secs.find_first_not_of("0123456789."), std::string::npos) << secs;
    EXPECT_EQ(st.back().first, "mem_used_mb");
    const Term_ *init = env->get_init();
    const Term_ *bad = parse("(= i 0)");
    EXPECT_EQ(message([&] { env->add_init_constraint(bad); }), "formula can't contain inputs");
    EXPECT_EQ(env->get_init(), tm->make_and(init, bad));
    // A negative mode is no error of the set-up.
    load(vmt({"x:Int"}, {}, "(= x 0)", "(= x.n x)", "(<= x 3)"));
    env->initialize(-1);
    EXPECT_TRUE(env->prove(0));
}

} // namespace
} // namespace trux::ic3::testing
