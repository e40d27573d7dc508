// The SMT IC3 engine on small systems over integers, reals, Booleans,
// bit-vectors and uninterpreted functions with known answers (every witness
// checked by the witness checker), and the function API's error contract.
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtabsaxioms.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/smtpreimage.h"
#include "ic3smt/truxic3.h"
#include "ic3smt/unroller.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace trux::ic3::testing {
namespace {

struct SystemCase {
    const char *name;
    const char *vmt;
    bool safe;
    int cex_length;  // number of states of the shortest counterexample, 0 when safe
};

// Declarations of x, y (sort S) with their next-state copies.
std::string two_vars(const char *sort)
{
    std::string s;
    for (const char *v : {"x", "y"}) {
        s += std::string("(declare-fun ") + v + " () " + sort + ")\n(declare-fun " + v + ".n () " + sort + ")\n";
        s += std::string("(define-fun .") + v + " () " + sort + " (! " + v + " :next " + v + ".n))\n";
    }
    return s;
}

// The system's text; every name gets the sort's prefix, so that systems of
// different sorts can share the fixture's term manager.
std::string sys(const std::string &decls, const char *init, const char *trans, const char *prop)
{
    std::string text = decls + "(define-fun .i () Bool (! " + init + " :init true))\n(define-fun .t () Bool (! " +
                       trans + " :trans true))\n(define-fun .p () Bool (! " + prop + " :invar-property 0))\n";
    std::string prefix = decls.find("BitVec") != std::string::npos ? "bv_"
                         : decls.find("Real") != std::string::npos ? "r_"
                                                                     : "i_";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool start = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(';
        bool var = (c == 'x' || c == 'y' || c == 'b' || c == 'i' || c == 'f') &&
                   (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == ')' || text[i + 1] == '.');
        if (start && var && text.compare(i, 4, "bvad") != 0) out += prefix;
        out += c;
    }
    return out;
}

class IC3SmtTest : public Ic3Fixture, public ::testing::WithParamInterface<int> {
protected:
    // The cube stands for exactly the states of the formula expected.
    void expect_states(const Cube &cube, const char *expected)
    {
        const Term_ *got = tm->true_term;
        for (const TheoryLit &l : cube) got = tm->make_and(got, lit_to_term(tm, l));
        IC3LabelledSolver chk(tm);
        chk.add(tm->make_not(tm->make_iff(got, parse(expected))));
        EXPECT_EQ(chk.solve({}), l_False) << tm->to_shallow_str_literal(got);
    }
};

TEST_F(IC3SmtTest, KnownAnswers)
{
    const std::string ints = two_vars("Int"), reals = two_vars("Real");
    const std::string bv = two_vars("(_ BitVec 4)");
    const std::string input = ints + "(declare-fun i () Int)\n";
    const std::string boolint = ints + "(declare-fun b () Bool)\n(declare-fun b.n () Bool)\n"
                                       "(define-fun .b () Bool (! b :next b.n))\n";
    const std::string uf = ints + "(declare-fun f (Int) Int)\n";
    const std::string counter = "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (ite (< x 10) (+ y 1) 0)))";
    struct Row {
        const char *name;
        std::string vmt;
        bool safe;
        int min_length;
    } rows[] = {
        {"lia relational", sys(ints, "(and (= x 0) (= y 0))", counter.c_str(), "(and (<= x 10) (= x y))"), true, 0},
        // y grows by x, which grows by 1: a bad cube has to be one whose
        // states all break y >= 0, or the proof does not end.
        {"lia growing sum", sys(ints, "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y x)))", "(>= y 0)"),
         true, 0},
        {"lia bound hit", sys(ints, "(and (= x 0) (= y 0))", counter.c_str(), "(<= x 9)"), false, 11},
        {"init violates", sys(ints, "(= x 5)", "(= x.n x)", "(< x 5)"), false, 1},
        {"deadlock", sys(ints, "(= x 0)", "(and (< x 0) (= x.n x))", "(= x 0)"), true, 0},
        {"lra halving", sys(reals, "(= x 0.0)", "(= x.n (+ (* 0.5 x) 1.0))", "(< x 2.0)"), true, 0},
        {"lra drift", sys(reals, "(and (= x 0.0) (= y 1.0))", "(and (= x.n (+ x y)) (= y.n (* 0.5 y)))",
                          "(< x 1.9)"), false, 0},
        {"input steps", sys(input, "(= x 0)", "(and (<= 0 i) (<= i 2) (= x.n (+ x i)) (= y.n y))", "(<= x 5)"),
         false, 4},
        {"input bounded", sys(input, "(and (= x 0) (= y 0))",
                              "(and (<= 0 i) (<= i 2) (= x.n (+ x i)) (= y.n (+ y 2)))", "(<= x y)"), true, 0},
        {"bool and int", sys(boolint, "(and (= x 0) (not b))", "(and (= b.n (not b)) (= x.n (ite b (- x 1) (+ x 1))))",
                             "(and (<= 0 x) (<= x 1))"), true, 0},
        {"bool and int bad", sys(boolint, "(and (= x 0) (not b))", "(and (= b.n (not b)) (= x.n (ite b x (+ x 1))))",
                                 "(<= x 2)"), false, 0},
        {"bv parity", sys(bv, "(= x #x0)", "(and (= x.n (bvadd x #x2)) (= y.n y))", "(not (= x #x3))"), true, 0},
        {"bv wrap", sys(bv, "(= x #x0)", "(and (= x.n (bvadd x #x3)) (= y.n y))", "(not (= x #x2))"), false, 0},
        {"euf congruence", sys(uf, "(= x y)", "(and (= x.n (f x)) (= y.n (f y)))", "(= x y)"), true, 0},
        {"euf apart", sys(uf, "(= x (f y))", "(and (= x.n (f x)) (= y.n (f y)))", "(= x y)"), false, 0},
    };
    // IC3, IC3 with implicit predicate abstraction, CTIGAR, BMC and
    // k-induction (bounded at 20: they may leave a safe system undecided,
    // and BMC and k-induction give no invariant); IC3 and implicit
    // abstraction again with queries stopped after one decision (mode + 10).
    for (const Row &row : rows) {
        for (int run : {0, 1, 5, 4, 6, 10, 11}) {
            int mode = run % 10;
            SCOPED_TRACE(std::string(row.name) + ", mode " + std::to_string(mode) + (run >= 10 ? ", approx" : ""));
            load(row.vmt);
            if (run >= 10) env->set_option("ic3core.solve_approx_limit", "1");
            env->set_option("ic3core.debug_check_witness", "true");
            env->set_option("bmc.max_k", "20");
            env->initialize(mode);
            bool holds;
            try {
                holds = env->prove(0);
            } catch (Prover::error &e) {
                // Concrete IC3 refuses uninterpreted functions and
                // bit-vectors.
                const bool theory = std::string(row.name).rfind("bv ", 0) == 0 || std::string(row.name).rfind("euf ", 0) == 0;
                if (theory && mode == 0) {
                    EXPECT_STREQ(e.what(), "model features incompatible with concrete ic3");
                    continue;
                }
                EXPECT_TRUE(e.code() == -4 && row.safe && (mode == 4 || mode == 6)) << e.what();
                continue;
            }
            EXPECT_EQ(holds, row.safe);
            if (holds && (mode == 4 || mode == 6)) continue;
            const Witness &w = env->witness();  // checked by the witness checker
            if (!row.safe && row.min_length > 0) {
                EXPECT_GE(static_cast<int>(w.size()), row.min_length);
                if (mode == 4 || mode == 6) {
                    EXPECT_EQ(static_cast<int>(w.size()), row.min_length);
                }
            }
            WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
            EXPECT_TRUE(holds ? wc.check_safe(0, w) : wc.check_unsafe(0, w));
        }
    }
}

TEST_F(IC3SmtTest, OptionsKeepAnswers)
{
    const std::string ints = two_vars("Int");
    std::string safe = sys(ints, "(and (= x 0) (= y 0))",
                           "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (ite (< x 10) (+ y 1) 0)))",
                           "(and (<= x 10) (= x y))");
    const char *settings[][2] = {{"ic3core.use_relind", "false"}, {"ic3smt.cube_semsub", "false"},
                                 {"ic3smt.cubegen_use_itp", "false"}, {"ic3smt.preimage_use_qelim", "false"},
                                 {"ic3core.short_cex", "true"}, {"ic3core.indgen_down_maxfail", "0"}};
    for (const auto &s : settings) {
        SCOPED_TRACE(s[0]);
        load(safe);
        env->set_option(s[0], s[1]);
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(0);
        EXPECT_TRUE(env->prove(0));
        env->witness();
    }
}

// Without interpolation and semantic subsumption the prover still proves
// (with SMT model extraction and preimages only): the two figures of the
// cube generalizer stay zero.
TEST_F(IC3SmtTest, WithoutCubeGeneralizationTheItpFiguresStayZero)
{
    // x stops at 5, so x = 7 is never reached: a proof that needs lemmas.
    const std::string text = sys(two_vars("Int"), "(and (= x 0) (= y 0))",
                                 "(and (= x.n (ite (< x 5) (+ x 1) x)) (= y.n y))", "(not (= x 7))");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        load(text);
        env->set_option("ic3smt.cubegen_use_itp", on ? "true" : "false");
        env->set_option("ic3smt.cube_semsub", on ? "true" : "false");
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(0);
        EXPECT_TRUE(env->prove(0));
        env->witness();
        std::map<std::string, std::string> stats;
        for (const auto &s : env->stats()) stats[s.first] = s.second;
        EXPECT_EQ(stats.at("num_smt_generalizations") == "0", !on);
        if (!on) {
            EXPECT_EQ(stats.at("smt_generalization_time"), "0.000");
        }
    }
}

// Frames shed the cubes that later cubes subsume, and the solver drops
// their clauses when it is rebuilt (after every dead label with reset
// frequency 1); verdicts, invariants and counterexamples must not change,
// in every engine that keeps frames.
TEST_F(IC3SmtTest, CollectingFramesKeepsAnswers)
{
    const std::string ints = two_vars("Int");
    const char *counter = "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (ite (< x 10) (+ y 1) 0)))";
    const char *shift = "(and (= x.n (ite (< x 6) (+ x 1) 0)) (= y.n x))";
    struct Row {
        std::string vmt;
        bool safe;
    } rows[] = {
        {sys(ints, "(and (= x 0) (= y 0))", counter, "(and (<= x 10) (= x y))"), true},
        {sys(ints, "(and (= x 0) (= y 0))", counter, "(<= y 9)"), false},
        {sys(ints, "(and (= x 0) (= y 0))", shift, "(<= y 6)"), true},
        {sys(ints, "(and (= x 0) (= y 0))", shift, "(<= y 5)"), false},
    };
    for (const char *reset : {"1000", "1"}) {
        for (int mode : {0, 1, 5}) {
            unsigned long collected = 0;
            for (const Row &row : rows) {
                SCOPED_TRACE(row.vmt + "mode " + std::to_string(mode) + ", reset frequency " + reset);
                load(row.vmt);
                env->set_option("parvend.reset_frequency", reset);
                env->set_option("ic3core.debug_check_witness", "true");
                env->initialize(mode);
                bool holds;
                try {
                    holds = env->prove(0);
                } catch (Prover::error &e) {
                    ADD_FAILURE() << e.what();
                    continue;
                }
                EXPECT_EQ(holds, row.safe);
                WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
                EXPECT_TRUE(holds ? wc.check_safe(0, env->witness()) : wc.check_unsafe(0, env->witness()));
                for (const auto &st : env->stats()) {
                    if (st.first == "num_gc_frame") collected += std::stoul(st.second);
                }
            }
            EXPECT_GT(collected, 0u) << "mode " << mode;
        }
    }
}

// Two reals that never change (the only other command is never enabled)
// and two flags. Generalization must keep the literals of the initial
// values: a cube reduced first to the literals that keep it off the
// initial states loses "x1 /= -1" for ever more specific bounds on x1, and
// the search blocks one value of x1 after another without end. The proof
// is unit clauses: the initial values and the property's bound.
TEST_F(IC3SmtTest, GeneralizationKeepsInitialValues)
{
    std::string text;
    for (const char *v : {"gk_x0", "gk_x1"}) {
        text += std::string("(declare-fun ") + v + " () Real)\n(declare-fun " + v + ".n () Real)\n(define-fun ." + v +
                " () Real (! " + v + " :next " + v + ".n))\n";
    }
    for (const char *v : {"gk_b0", "gk_b1"}) {
        text += std::string("(declare-fun ") + v + " () Bool)\n(declare-fun " + v + ".n () Bool)\n(define-fun ." + v +
                " () Bool (! " + v + " :next " + v + ".n))\n";
    }
    text += "(define-fun .i () Bool (! (and (not gk_b0) (= gk_x0 3.0) (= gk_x1 (- 1.0))) :init true))\n"
            "(define-fun .t () Bool (! (or (and (not gk_b1) (= gk_x0.n gk_x0) (= gk_x1.n gk_x1)"
            " (= gk_b0.n (> (- (- gk_x0) gk_x1) 4.0)) (= gk_b1.n gk_b1))"
            " (and (>= gk_x0 3.0) (> (- gk_x0) 5.0) (= gk_x0.n (+ gk_x0 gk_x1 3.0)) (= gk_x1.n gk_x1)"
            " (= gk_b0.n false) (= gk_b1.n (<= (+ (- gk_x0) gk_x1) 1.0)))) :trans true))\n"
            "(define-fun .p () Bool (! (and (< (+ (- gk_x0) gk_x1) 5.0) (not gk_b0)) :invar-property 0))\n";
    for (int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        load(text);
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(mode);
        ASSERT_TRUE(env->prove(0));
        const Witness &w = env->witness();
        EXPECT_TRUE(WitnessChecker(&env->model(), IC3SolverFactory::get("parvend")).check_safe(0, w));
        EXPECT_LE(w.size(), 4u);
        for (const Cube &clause : w) EXPECT_EQ(clause.size(), 1u);
    }
}

// The SMT prover's counterexample is its replay: every step gives the
// values of the state variables and of all inputs (the library's own
// among them, here the variable that stands for the if-then-else), the
// last step included.
// The Boolean prover's gives the state in a trace of one step, else each
// step's cube followed by the inputs at that step (none at the last one,
// which no transition reads). Either way the steps form a path of the
// model into the bad states; the environment's witness drops the inputs of
// the last step.
TEST_F(IC3SmtTest, CounterexampleStepsCarryTheirInputs)
{
    struct Case {
        const char *name;
        const char *vmt;
        bool boolean;  // the Boolean prover takes the model
        int prop;
        size_t steps, per_step, last_step;  // per_step 0: a cube, then the input
    } cases[] = {
        // x grows by an input d of 1 or 2: x < 3 fails after two steps, 0 < x at once.
        {"smt, three steps",
         "(declare-fun ci_x () Int)(declare-fun ci_x.n () Int)(define-fun .x () Int (! ci_x :next ci_x.n))"
         "(declare-fun ci_d () Int)"
         "(define-fun .i () Bool (! (= ci_x 0) :init true))"
         "(define-fun .t () Bool (! (= ci_x.n (ite (and (>= ci_d 1) (<= ci_d 2)) (+ ci_x ci_d) ci_x)) :trans true))"
         "(define-fun .p0 () Bool (! (< ci_x 3) :invar-property 0))"
         "(define-fun .p1 () Bool (! (< 0 ci_x) :invar-property 1))",
         false, 0, 3, 3, 3},
        {"smt, one step", nullptr, false, 1, 1, 3, 3},
        // b0 latches an input i, b1 latches b0: not b1 fails after two steps.
        {"sat, three steps",
         "(declare-fun cb_b0 () Bool)(declare-fun cb_b0.n () Bool)(define-fun .b0 () Bool (! cb_b0 :next cb_b0.n))"
         "(declare-fun cb_b1 () Bool)(declare-fun cb_b1.n () Bool)(define-fun .b1 () Bool (! cb_b1 :next cb_b1.n))"
         "(declare-fun cb_i () Bool)"
         "(define-fun .i () Bool (! (and (not cb_b0) (not cb_b1)) :init true))"
         "(define-fun .t () Bool (! (and (= cb_b0.n (or cb_b0 cb_i)) (= cb_b1.n (or cb_b1 cb_b0))) :trans true))"
         "(define-fun .p0 () Bool (! (not cb_b1) :invar-property 0))"
         "(define-fun .p1 () Bool (! cb_b0 :invar-property 1))",
         true, 0, 3, 0, 1},
        {"sat, one step", nullptr, true, 1, 1, 2, 2},
    };
    const char *vmt = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.vmt) vmt = c.vmt;
        load(vmt);
        env->initialize(0);
        ModelManager *m = &env->model();
        OptionsManager opts;
        std::unique_ptr<Prover> p(new_ic3_prover(nullptr, m, &opts, 0));
        EXPECT_EQ(dynamic_cast<IC3Sat *>(p.get()) != nullptr, c.boolean);
        ASSERT_EQ(p->prove(c.prop), l_False);
        Witness w;
        ASSERT_EQ(p->get_counterexample_trace(w), -1);
        ASSERT_EQ(w.size(), c.steps);
        for (size_t i = 0; i < w.size(); ++i) {
            if (c.per_step == 0 && i + 1 < w.size()) {
                ASSERT_GE(w[i].size(), 2u) << "step " << i;
                EXPECT_EQ(w[i].back().atom()->to_str(), "cb_i") << "step " << i;
                continue;
            }
            EXPECT_EQ(w[i].size(), i + 1 == w.size() ? c.last_step : c.per_step) << "step " << i;
        }
        Unroller u(m);
        IC3LabelledSolver chk(tm);
        chk.add(u.at_time(m->init(), 0));
        for (size_t i = 0; i < w.size(); ++i) {
            if (i > 0) chk.add(u.at_time(m->trans(), static_cast<int>(i) - 1));
            for (const TheoryLit &l : w[i]) chk.add(u.at_time(lit_to_term(tm, l), static_cast<int>(i)));
        }
        chk.add(u.at_time(tm->make_not(m->properties().at(c.prop).formula), static_cast<int>(w.size()) - 1));
        EXPECT_EQ(chk.solve({}), l_True);

        ASSERT_FALSE(env->prove(c.prop));
        const Witness &shown = env->witness();
        ASSERT_EQ(shown.size(), c.steps);
        for (const TheoryLit &l : shown.back()) {
            const Term_ *a = l.atom();
            const bool input = m->is_inputvar(a) || (a->arity() == 2 && (m->is_inputvar(a->children[0]) ||
                                                                       m->is_inputvar(a->children[1])));
            EXPECT_FALSE(input) << a->to_str();
        }
    }
}

TEST_F(IC3SmtTest, FunctionApiErrors)
{
    trux_config cfg = trux_create_config();
    trux_env senv = trux_create_env(cfg);
    trux_ic3 h = trux_create_ic3(senv);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "");
    EXPECT_EQ(trux_ic3_last_error_message(nullptr), nullptr);
    EXPECT_EQ(trux_ic3_prove(nullptr, 0), -1);
    EXPECT_EQ(trux_ic3_get_property_kind(nullptr, 0), 0);
    const std::string ints = two_vars("Int");
    std::string text = sys(ints, "(= x 0)", "(= x.n (+ x 1))", "(<= x 3)");
    std::string needs_frames = sys(ints, "(and (= x 0) (= y 0))",
                                   "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (ite (< x 10) (+ y 1) 0)))",
                                   "(and (<= x 10) (= x y))");
    ASSERT_EQ(trux_ic3_from_vmtlib(h, needs_frames.c_str()), 0);
    EXPECT_EQ(trux_ic3_prove(h, 1), -2);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "invalid property index");
    EXPECT_EQ(trux_ic3_prove(h, -1), -2);
    EXPECT_EQ(trux_ic3_prove(h, 0), -3);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "solver not initialized");
    EXPECT_EQ(trux_ic3_num_state_vars(h), -1);
    EXPECT_EQ(trux_ic3_setopt(h, "nosuch.opt", "1"), -1);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "unknown options section nosuch");
    EXPECT_EQ(trux_ic3_setopt(h, "max_frames", "1"), -1);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "unknown options section ");
    EXPECT_EQ(trux_ic3_setopt(h, "ic3core.max_frames", "x"), -1);
    EXPECT_EQ(trux_ic3_setopt(h, "ic3core.nosuch", "1"), -1);
    // The last failure stays after a success.
    EXPECT_EQ(trux_ic3_setopt(h, "ic3core.max_frames", "1"), 0);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "unknown option");
    EXPECT_EQ(trux_ic3_get_property_kind(h, 0), 1);
    EXPECT_EQ(trux_ic3_get_property_kind(h, 5), 0);
    EXPECT_EQ(trux_ic3_stats(h), nullptr);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "undefined prover status");
    EXPECT_EQ(trux_ic3_init(h, 9), -1);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "unknown operating mode");
    ASSERT_EQ(trux_ic3_init(h, 0), 0);
    EXPECT_EQ(trux_ic3_init(h, 0), -1);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "already initialized");
    EXPECT_EQ(trux_ic3_num_state_vars(h), 2);
    // The frame limit leaves the search undecided.
    EXPECT_EQ(trux_ic3_prove(h, 0), -4);
    EXPECT_EQ(trux_ic3_witness(h), nullptr);
    EXPECT_STREQ(trux_ic3_last_error_message(h), "prover status is undef");
    ASSERT_EQ(trux_ic3_setopt(h, "ic3core.max_frames", "0"), 0);
    trux_destroy_ic3(h);

    // A full run: verdict, flat witness, statistics.
    h = trux_create_ic3(senv);
    ASSERT_EQ(trux_ic3_from_vmtlib(h, text.c_str()), 0);
    ASSERT_EQ(trux_ic3_init(h, 0), 0);
    EXPECT_EQ(trux_ic3_prove(h, 0), 1);
    trux_term *w = trux_ic3_witness(h);
    ASSERT_NE(w, nullptr);
    int steps = 0;
    for (size_t i = 0; !(w[i].object == nullptr && (i == 0 || w[i - 1].object == nullptr)); ++i) {
        if (!w[i].object) ++steps;
    }
    EXPECT_EQ(steps, 5);
    trux_free(w);
    EXPECT_EQ(trux_ic3_witness_loopback(h), -1);
    char **st = trux_ic3_stats(h);
    ASSERT_NE(st, nullptr);
    int n = 0;
    for (char **p = st; *p; p += 2, ++n) {
        trux_free(p[0]);
        trux_free(p[1]);
    }
    trux_free(st);
    EXPECT_GE(n, 2);
    // CTIGAR through the same interface: the same verdict and trace length.
    {
        trux_ic3 h2 = trux_create_ic3(senv);
        ASSERT_EQ(trux_ic3_from_vmtlib(h2, text.c_str()), 0);
        ASSERT_EQ(trux_ic3_init(h2, 5), 0);
        EXPECT_EQ(trux_ic3_prove(h2, 0), 1);
        trux_term *w2 = trux_ic3_witness(h2);
        ASSERT_NE(w2, nullptr);
        int steps2 = 0;
        for (size_t i = 0; !(w2[i].object == nullptr && (i == 0 || w2[i - 1].object == nullptr)); ++i) {
            if (!w2[i].object) ++steps2;
        }
        trux_free(w2);
        EXPECT_EQ(steps2, 5);
        trux_destroy_ic3(h2);
    }
    trux_destroy_ic3(h);
    trux_destroy_env(senv);
    trux_destroy_config(cfg);
    // The version banner: id, build date and time, the solver's and the
    // libraries' versions, the word size.
    char *v = trux_ic3_get_version();
    const std::string banner(v);
    std::free(v);
    EXPECT_EQ(banner.rfind(std::string("truxic3 version ") + trux_ic3_get_version_id() + " (", 0), 0u) << banner;
    // Month, day and year separated by single blanks, also for a day below 10.
    const std::regex stamp(R"(\((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? [0-9]{4} )"
                           R"([0-9]{2}:[0-9]{2}:[0-9]{2}, Parvend )");
    EXPECT_TRUE(std::regex_search(banner, stamp)) << banner;
    EXPECT_NE(banner.find(", gmp "), std::string::npos) << banner;
    EXPECT_EQ(banner.substr(banner.size() - 9), ", 64-bit)") << banner;
}

// Integer refinement whose proofs rest on equalities made of two bounds:
// the interpolator sums the bound each multiplier's sign picks, so that
// implicit abstraction refines and finds the violation plain IC3 finds;
// both counterexamples are replayed by the witness checker.
TEST(IC3SmtApi, RefinementOverTwoBoundEqualitiesFindsViolation)
{
    const char *text =
        "(declare-fun x0 () Int)\n"
        "(declare-fun x0.next () Int)\n"
        "(declare-fun x1 () Int)\n"
        "(declare-fun x1.next () Int)\n"
        "(declare-fun x2 () Int)\n"
        "(declare-fun x2.next () Int)\n"
        "(declare-fun x3 () Int)\n"
        "(declare-fun x3.next () Int)\n"
        "(declare-fun inp () Int)\n"
        "(define-fun .sv.x0 () Int (! x0 :next x0.next))\n"
        "(define-fun .sv.x1 () Int (! x1 :next x1.next))\n"
        "(define-fun .sv.x2 () Int (! x2 :next x2.next))\n"
        "(define-fun .sv.x3 () Int (! x3 :next x3.next))\n"
        "(define-fun .init () Bool (! (and (= x0 3) (and (<= 3 x1) (<= x1 5)) (and (<= 1 x2) (<= x2 3)) (and (<= (- 1) x3) (<= x3 0))) :init true))\n"
        "(define-fun .trans () Bool (! (and (or (and (= x0.next (+ (* (- 1) x3) inp)) (= x1.next (+ x1 1)) (= x2.next (+ x2 inp 2)) (= x3.next x3)) (and (< x3 4) (= x0.next (+ (* (- 1) x0) inp 3)) (= x1.next (+ x1 inp (- 1))) (= x2.next (+ (* 2 x2) inp (- 2))) (= x3.next x3))) (or (= inp 0) (= inp 1))) :trans true))\n"
        "(define-fun .prop () Bool (! (> (+ x0 x1) 0) :invar-property 0))\n";
    int lengths[2] = {-1, -1};
    for (int mode : {1, 0}) {
        trux_config cfg = trux_create_config();
        trux_env senv = trux_create_env(cfg);
        trux_ic3 h = trux_create_ic3(senv);
        ASSERT_EQ(trux_ic3_from_vmtlib(h, text), 0);
        ASSERT_EQ(trux_ic3_setopt(h, "ic3core.debug_check_witness", "true"), 0);
        ASSERT_EQ(trux_ic3_init(h, mode), 0);
        EXPECT_EQ(trux_ic3_prove(h, 0), 1) << "mode " << mode << ": " << trux_ic3_last_error_message(h);
        trux_term *w = trux_ic3_witness(h);
        ASSERT_NE(w, nullptr) << "mode " << mode << ": " << trux_ic3_last_error_message(h);
        int steps = 0;
        for (size_t i = 0; !(w[i].object == nullptr && (i == 0 || w[i - 1].object == nullptr)); ++i) {
            if (!w[i].object) ++steps;
        }
        trux_free(w);
        lengths[mode] = steps;
        trux_destroy_ic3(h);
        trux_destroy_env(senv);
        trux_destroy_config(cfg);
    }
    EXPECT_GT(lengths[0], 0);
    EXPECT_GT(lengths[1], 0);
}

// The preimage computer on hand-made cubes: x' = x + u with 0 <= u <= 1
// and a side condition on the input u, target x' <= 5. Every result must
// lie inside the exact preimage (each of its states has a successor in the
// target) and be satisfiable; the Fourier-Motzkin path (preimage_use_vts
// off) projects the enumerated model's cube exactly; the concrete state
// (elimination off, or stopped by a pivot limit of 0) has the two bounds
// px <= c and c <= px. The disequality u != x is split, fixed (mode 1) or
// left to the eliminator (mode 2), all within the preimage. With the
// caller's model, the virtual substitution and the concrete state hold the
// caller's state.
TEST_F(IC3SmtTest, PreimageOptions)
{
    struct Row {
        std::vector<std::pair<const char *, const char *>> opts;
        const char *side, *preimage;
        enum { SOUND, EXACT, CONCRETE } kind;
    } rows[] = {
        {{}, "(>= pu (- px 3.0))", "(<= px 4.0)", Row::SOUND},
        {{{"preimage_use_vts", "false"}}, "(>= pu (- px 3.0))", "(<= px 4.0)", Row::EXACT},
        {{{"preimage_use_vts", "false"}, {"preimage_qelim_maxpivots", "0"}}, "(>= pu (- px 3.0))", "(<= px 4.0)",
         Row::CONCRETE},
        {{{"preimage_use_qelim", "false"}}, "(>= pu (- px 3.0))", "(<= px 4.0)", Row::CONCRETE},
        {{}, "(not (= pu px))", "(<= px 5.0)", Row::SOUND},
        {{{"preimage_use_vts", "false"}}, "(not (= pu px))", "(<= px 5.0)", Row::SOUND},
        {{{"preimage_use_vts", "false"}, {"preimage_diseq_mode", "1"}}, "(not (= pu px))", "(<= px 5.0)", Row::SOUND},
        {{{"preimage_use_vts", "false"}, {"preimage_diseq_mode", "2"}}, "(not (= pu px))", "(<= px 5.0)", Row::SOUND},
        {{{"preimage_use_vts", "false"}, {"preimage_diseq_mode", "1"}}, "(not (= pu px.n))", "(<= px 5.0)",
         Row::SOUND},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.side) + " " + std::to_string(&row - rows));
        load(std::string("(declare-fun px () Real)(declare-fun px.n () Real)(define-fun .x () Real (! px :next px.n))"
                         "(declare-fun pu () Real)(define-fun .i () Bool (! (= px 0.0) :init true))"
                         "(define-fun .t () Bool (! (and (= px.n (+ px pu)) (<= 0.0 pu) (<= pu 1.0) ") +
             row.side + ") :trans true))(define-fun .p () Bool (! (<= px 5.0) :invar-property 0))");
        env->initialize(0);
        OptionsManager o;
        for (const auto &kv : row.opts) o.set_option("ic3smt", kv.first, kv.second);
        o.update_options(0);
        SmtPreimage pre(&env->model(), &o);
        Cube trans;
        for (const char *t : {"(= px.n (+ px pu))", "(<= 0.0 pu)", "(<= pu 1.0)", row.side}) {
            trans.push_back(term_to_lit(tm, parse(t)));
        }
        const Cube target{term_to_lit(tm, parse("(<= px.n 5.0)"))};
        // Two calls on one computer: the output is cleared and the
        // environment is left as it was found. The third call reads the
        // caller's model (x = 0.25, u = 0.5), whose state the result holds.
        hsh::HashMap<const Term_ *, const Term_ *> point;
        point[parse("px")] = parse("0.25");
        point[parse("pu")] = parse("0.5");
        point[parse("px.n")] = parse("0.75");
        for (int call = 0; call < 3; ++call) {
            if (call == 2) pre.caller_value = [&](const Term_ *v) { return point[v]; };
            Cube out{term_to_lit(tm, parse("(<= px 100.0)"))};
            pre({}, trans, target, &out);
            const bool fm = !row.opts.empty() && row.kind != Row::CONCRETE;
            if (call == 2 && !fm) {
                hsh::HashMap<const Term_ *, const Term_ *> values = point;
                std::vector<bool> marks;
                const Term_ *at = tm->true_term;
                for (const TheoryLit &l : out) at = tm->make_and(at, lit_to_term(tm, l));
                EXPECT_EQ(tm->substitute(at, values, marks, false), tm->true_term) << tm->to_shallow_str_literal(at);
            }
            const Term_ *got = tm->true_term;
            for (const TheoryLit &l : out) got = tm->make_and(got, lit_to_term(tm, l));
            IC3LabelledSolver sat(tm), outside(tm);
            sat.add(got);
            EXPECT_EQ(sat.solve({}), l_True) << tm->to_shallow_str_literal(got);
            outside.add(tm->make_and(got, tm->make_not(parse(row.preimage))));
            EXPECT_EQ(outside.solve({}), l_False) << tm->to_shallow_str_literal(got);
            if (row.kind == Row::EXACT) expect_states(out, row.preimage);
            if (row.kind == Row::CONCRETE) {
                ASSERT_EQ(out.size(), 2u);
                const Term_ *a = out[0].atom(), *b = out[1].atom();
                EXPECT_TRUE(!out[0].negated() && !out[1].negated());
                EXPECT_EQ(a->children[0], parse("px"));
                EXPECT_EQ(b->children[1], parse("px"));
                EXPECT_EQ(a->children[1], b->children[0]);
            }
        }
    }
}

// x' = x + u with a free input u reaches the target x' <= 5 from every
// state: the projection is true, and the preimage the empty cube (every
// state), not the caller's point.
TEST_F(IC3SmtTest, PreimageOfATargetReachedFromEveryState)
{
    load("(declare-fun px () Real)(declare-fun px.n () Real)(define-fun .x () Real (! px :next px.n))"
         "(declare-fun pu () Real)(define-fun .i () Bool (! (= px 0.0) :init true))"
         "(define-fun .t () Bool (! (= px.n (+ px pu)) :trans true))"
         "(define-fun .p () Bool (! (<= px 5.0) :invar-property 0))");
    env->initialize(0);
    OptionsManager o;
    o.update_options(0);
    SmtPreimage pre(&env->model(), &o);
    const Cube trans{term_to_lit(tm, parse("(= px.n (+ px pu))"))};
    const Cube target{term_to_lit(tm, parse("(<= px.n 5.0)"))};
    Cube out{term_to_lit(tm, parse("(<= px 100.0)"))};
    pre({}, trans, target, &out);
    EXPECT_TRUE(out.empty()) << out.size();
}

// A Boolean state variable b with b' = not b, a Boolean input c that must
// hold, and target "x' <= 5 and b'" under x' = x + 1: the preimage lies in
// x <= 4 and not b; the concrete state gives b its literal (negative: its
// value is false) and x its two bounds. Integer arithmetic takes the
// virtual substitution path even with preimage_use_vts off: the rational
// projection of x' = x + 2u, 0 <= u <= 3, x' = 7 would hold the even x
// between 1 and 7, which have no successor in the target.
TEST_F(IC3SmtTest, PreimageBooleansAndIntegers)
{
    struct Row {
        const char *vars, *trans, *target, *preimage;
        std::vector<std::pair<const char *, const char *>> opts;
        size_t concrete;  // literals of the concrete state (0: projected)
    } rows[] = {
        {"(declare-fun qx () Real)(declare-fun qx.n () Real)(define-fun .x () Real (! qx :next qx.n))"
         "(declare-fun qb () Bool)(declare-fun qb.n () Bool)(define-fun .b () Bool (! qb :next qb.n))"
         "(declare-fun qc () Bool)",
         "(and (= qx.n (+ qx 1.0)) (= qb.n (not qb)) qc)", "(and (<= qx.n 5.0) qb.n)", "(and (<= qx 4.0) (not qb))",
         {}, 0},
        {"(declare-fun qx () Real)(declare-fun qx.n () Real)(define-fun .x () Real (! qx :next qx.n))"
         "(declare-fun qb () Bool)(declare-fun qb.n () Bool)(define-fun .b () Bool (! qb :next qb.n))"
         "(declare-fun qc () Bool)",
         "(and (= qx.n (+ qx 1.0)) (= qb.n (not qb)) qc)", "(and (<= qx.n 5.0) qb.n)", "(and (<= qx 4.0) (not qb))",
         {{"preimage_use_qelim", "false"}}, 3},
        {"(declare-fun rx () Int)(declare-fun rx.n () Int)(define-fun .x () Int (! rx :next rx.n))"
         "(declare-fun ru () Int)",
         "(and (= rx.n (+ rx (* 2 ru))) (<= 0 ru) (<= ru 3))", "(= rx.n 7)", "(and (<= 1 rx) (<= rx 7) (= (mod rx 2) 1))",
         {{"preimage_use_vts", "false"}}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.trans) + " " + std::to_string(row.concrete));
        load(std::string(row.vars) + "(define-fun .i () Bool (! true :init true))(define-fun .t () Bool (! " +
             row.trans + " :trans true))(define-fun .p () Bool (! true :invar-property 0))");
        env->initialize(0);
        OptionsManager o;
        for (const auto &kv : row.opts) o.set_option("ic3smt", kv.first, kv.second);
        o.update_options(env->model().features());
        SmtPreimage pre(&env->model(), &o);
        Cube trans, target;
        const Term_ *t = parse(row.trans), *g = parse(row.target);
        for (uint64_t i = 0; i < t->arity(); ++i) trans.push_back(term_to_lit(tm, t->children[i]));
        if (g->symbol == tm->and_symbol) {
            for (uint64_t i = 0; i < g->arity(); ++i) target.push_back(term_to_lit(tm, g->children[i]));
        } else {
            target.push_back(term_to_lit(tm, g));
        }
        Cube out;
        pre({}, trans, target, &out);
        const Term_ *got = tm->true_term;
        for (const TheoryLit &l : out) got = tm->make_and(got, lit_to_term(tm, l));
        IC3LabelledSolver sat(tm), outside(tm);
        sat.add(got);
        EXPECT_EQ(sat.solve({}), l_True) << tm->to_shallow_str_literal(got);
        outside.add(tm->make_and(got, tm->make_not(parse(row.preimage))));
        EXPECT_EQ(outside.solve({}), l_False) << tm->to_shallow_str_literal(got);
        if (row.concrete) {
            EXPECT_EQ(out.size(), row.concrete);
            EXPECT_NE(std::find(out.begin(), out.end(), TheoryLit(parse("qb"), true)), out.end());
        }
    }
}

// Sections, the refresh that stops at its first refusal, priorities and
// the help text.
TEST(IC3SmtOptions, SectionsRefreshAndHelp)
{
    auto error = [](auto f) -> std::string {
        try {
            f();
        } catch (Exception &e) {
            return e.what();
        }
        return "";
    };
    OptionsManager o;
    EXPECT_EQ(error([&] { o.set_option("parvend-x", "a", "b"); }), "unknown options section parvend-x");
    EXPECT_EQ(error([&] { o.set_option("", "max_k", "1"); }), "unknown options section ");
    EXPECT_EQ(error([&] { o.set_option("bmc", "nosuch", "1"); }), "unknown option");
    EXPECT_EQ(error([&] { o.set_option("live", "klive_max_k", "-1"); }), "bad value for option");
    // A Boolean option takes the texts true and false alone, in that case.
    for (const char *v : {"1", "TRUE", "False", "yes"})
        EXPECT_EQ(error([&] { o.set_option("ic3core", "debug_check_witness", v); }), "bad value for option") << v;
    o.set_option("ic3core", "debug_check_witness", "false");
    o.set_option("live", "klive_max_k", "3");
    o.set_option("live", "kzeno_increment", "-5");
    // live.mode 3 is stored; the refresh refuses it before it reaches the
    // field, after the sections before "live" took their new values.
    o.set_option("ic3core", "max_frames", "5");
    o.set_option("live", "mode", "3");
    o.set_option("kind", "max_k", "7");
    EXPECT_EQ(error([&] { o.update_options(0); }), "invalid liveness mode: 3");
    EXPECT_EQ(o.ic3core.max_frames, 5);
    EXPECT_EQ(o.live.mode, 2);
    EXPECT_EQ(o.kind.max_k, 0);
    o.set_option("live", "mode", "1");
    o.update_options(0);
    EXPECT_EQ(o.live.mode, 1);
    EXPECT_EQ(o.live.kzeno_increment, -5);
    EXPECT_EQ(o.kind.max_k, 7);
    // A value set directly beats the same option in loaded text.
    o.set_option("bmc", "max_k", "4");
    std::istringstream text("[bmc]\nmax_k = 9\nincremental = true\n");
    EXPECT_TRUE(o.load(text));
    EXPECT_EQ(o.bmc.max_k, 4);
    EXPECT_TRUE(o.bmc.incremental);
    std::istringstream unclosed("[bmc\nmax_k = 9\n");
    EXPECT_FALSE(o.load(unclosed));
    // By file name: one that cannot be opened reads as an empty text (the
    // store keeps what it holds); a readable one is loaded.
    EXPECT_TRUE(o.load("/nonexistent-dir/ic3.cfg"));
    EXPECT_TRUE(o.bmc.incremental);
    const std::string path = ::testing::TempDir() + "ic3_options.cfg";
    {
        std::ofstream cfg(path);
        cfg << "[kind]\nuse_abstraction = true\n";
    }
    EXPECT_TRUE(o.load(path));
    std::remove(path.c_str());
    EXPECT_TRUE(o.kind.use_abstraction);
    {
        std::ofstream cfg(path);
        cfg << "[kind\n";
    }
    EXPECT_FALSE(o.load(path));
    std::remove(path.c_str());

    std::ostringstream none, ic3;
    OptionsManager fresh;
    fresh.print_help(none, false, false);
    EXPECT_EQ(none.str(), "\n");
    fresh.print_help(ic3, true, false);
    const std::string h = ic3.str();
    EXPECT_EQ(h.rfind("\n* IC3 OPTIONS:\n\nCore IC3 options (section [ic3core]):\n -debug_check_witness=BOOL\n"
                      "          If true, check correctness of produced witness.\n",
                      0),
              0u)
        << h.substr(0, 200);
    EXPECT_LT(h.find(" -solve_approx_limit=INT"), h.find(" -solver=STR"));
    EXPECT_NE(h.find("\n\nSMT-IC3 options (section [ic3smt]):\n -cube_semsub=BOOL\n"), std::string::npos);
    EXPECT_EQ(h.find("Parvend OPTIONS"), std::string::npos);
    // The solver option's help names the registered IC3 solvers.
    EXPECT_NE(h.find(" -solver=STR\n          SAT or SMT solver to use. Available solvers: parvend.\n"),
              std::string::npos);
    // The solver heading ends in a line break of its own, before the one
    // the parser writes after it.
    std::ostringstream both;
    fresh.print_help(both, false, true);
    EXPECT_EQ(both.str().rfind("\n* Parvend OPTIONS (sections [parvend], [parvend-solver], [parvend-qelim], "
                               "[parvend-itp], [parvend-itpgen], [parvend-ic3solver]):\n\n",
                               0),
              0u)
        << both.str().substr(0, 200);
    // One typed parser per IC3 section holds the values set.
    EXPECT_EQ(fresh.parsers.size(), 10u);
    fresh.set_option("live", "klive_min_k", "4");
    int k = 0;
    EXPECT_TRUE(fresh.parsers["live"].get_int_option("klive_min_k", &k));
    EXPECT_EQ(k, 4);
    EXPECT_EQ(fresh.live.klive_min_k, 0);

    // Any solver name is stored; the refresh knows only the registered one.
    OptionsManager other;
    other.set_option("ic3core", "solver", "minisat");
    EXPECT_EQ(error([&] { other.update_options(0); }), "unknown solver: minisat");
}

// Every option of the table reaches its own record field at the refresh,
// and no other: each is set to a value other than its default (Booleans
// flipped, INT 1, signed INT -3), the STR one is left alone.
void walk_set(OptionsManager &o, const char *sec, const char *name, bool def)
{
    o.set_option(sec, name, def ? "false" : "true");
}
void walk_set(OptionsManager &o, const char *sec, const char *name, int, bool sint)
{
    o.set_option(sec, name, sint ? "-3" : "1");
}
void walk_set(OptionsManager &, const char *, const char *, const std::string &) {}
bool walk_expect(bool got, bool def) { return got == !def; }
bool walk_expect(int got, int, bool sint) { return got == (sint ? -3 : 1); }
bool walk_expect(const std::string &got, const std::string &def) { return got == def; }

TEST(IC3SmtOptions, EveryOptionReachesItsField)
{
    const OptionsManager fresh;
    OptionsManager o;
#define WALK_ARGS_BOOL(f) f
#define WALK_ARGS_STR(f) f
#define WALK_ARGS_INT(f) f, false
#define WALK_ARGS_SINT(f) f, true
#define IC3_OPTION(sec, name, type, help) walk_set(o, #sec, #name, WALK_ARGS_##type(fresh.sec.name));
#include "ic3smt/ic3options.def"
#undef IC3_OPTION
    o.update_options(0);
#define IC3_OPTION(sec, name, type, help) \
    EXPECT_TRUE(walk_expect(o.sec.name, WALK_ARGS_##type(fresh.sec.name))) << #sec "." #name;
#include "ic3smt/ic3options.def"
#undef IC3_OPTION
    // The two fields no option reaches keep their defaults.
    EXPECT_TRUE(o.live.use_kzeno);
    EXPECT_TRUE(o.ic3param.use_fm_elimination);
}

// Values of the right type but out of range pass set_option and are
// refused by the refresh, each with its own message.
TEST(IC3SmtOptions, RangeChecksAtRefresh)
{
    const char *rows[][4] = {
        {"vexil", "refinement_mode", "3", "invalid value for vexil.refinement_mode"},
        {"linearization", "refine_mode", "2", "invalid value for linearization.refine_mode: 2"},
        {"linearization", "refine_trig_initial_precision", "0",
         "invalid value for linearization.refine_trig_initial_precision: 0"},
        {"linearization", "refine_exp_initial_precision", "0",
         "invalid value for linearization.refine_exp_initial_precision: 0"},
        {"linearization", "refine_rational_approx", "4294967295",
         "invalid value for linearization.refine_rational_approx: -1"},
    };
    for (auto &r : rows) {
        OptionsManager o;
        o.set_option(r[0], r[1], r[2]);
        try {
            o.update_options(0);
            ADD_FAILURE() << r[0] << "." << r[1] << "=" << r[2] << " accepted";
        } catch (Exception &e) {
            EXPECT_STREQ(e.what(), r[3]);
        }
    }
    OptionsManager o;
    o.set_option("vexil", "refinement_mode", "2");
    o.set_option("linearization", "refine_mode", "1");
    o.update_options(0);
    EXPECT_EQ(o.vexil.refinement_mode, 2);
    EXPECT_EQ(o.linearization.refine_mode, 1);
}

// Options of the engines that change no verdict: their defaults,
// the range of the disequality mode, and a value of each type accepted.
TEST(IC3SmtOptions, ReadOnlyOptions)
{
    OptionsManager o;
    o.update_options(0);
    EXPECT_FALSE(o.ic3core.try_norelind);
    EXPECT_FALSE(o.ic3core.genmodel_dr);
    EXPECT_EQ(o.ic3core.solve_approx_limit, 0);
    EXPECT_TRUE(o.ic3smt.preimage_split_eq);
    EXPECT_EQ(o.ic3smt.preimage_diseq_mode, 0);
    EXPECT_EQ(o.ic3smt.preimage_qelim_maxpivots, 1000);
    EXPECT_TRUE(o.ic3smt.preimage_use_vts);
    EXPECT_EQ(o.kind.max_k, 0);
    EXPECT_FALSE(o.kind.use_abstraction);
    // A text not of the option's type is refused when it is set; a number
    // out of the option's range when a refresh copies it, and at every
    // refresh until the option is set again.
    const char *bad_text[][3] = {{"ic3smt", "preimage_qelim_maxpivots", "-1"},
                                 {"ic3core", "genmodel_dr", "1"},
                                 {"ic3core", "reduce_inv", "true"},
                                 {"kind", "use_abstraction", "yes"}};
    for (auto &b : bad_text) {
        try {
            o.set_option(b[0], b[1], b[2]);
            ADD_FAILURE() << b[0] << "." << b[1] << "=" << b[2] << " accepted";
        } catch (Exception &e) {
            EXPECT_STREQ(e.what(), "bad value for option");
        }
    }
    auto refresh_error = [&o]() -> std::string {
        try {
            o.update_options(0);
        } catch (Exception &e) {
            return e.what();
        }
        return "";
    };
    // 4294967295 is stored as -1, which read as unsigned is out of range.
    for (const char *v : {"3", "4294967295"}) {
        o.set_option("ic3smt", "preimage_diseq_mode", v);
        EXPECT_EQ(refresh_error(), "invalid value for ic3smt.preimage_diseq_mode");
        EXPECT_EQ(refresh_error(), "invalid value for ic3smt.preimage_diseq_mode");
    }
    o.set_option("ic3core", "reduce_inv", "1");
    o.set_option("ic3smt", "preimage_diseq_mode", "2");
    o.set_option("ic3core", "solve_approx_limit", "50");
    o.set_option("kind", "max_k", "7");
    o.set_option("kind", "use_abstraction", "true");
    o.update_options(0);
    EXPECT_EQ(o.ic3smt.preimage_diseq_mode, 2);
    EXPECT_EQ(o.ic3core.solve_approx_limit, 50);
    EXPECT_EQ(o.kind.max_k, 7);
    EXPECT_TRUE(o.kind.use_abstraction);
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// The SMT prover traces each generalised cube at level 5; its statistics
// are the core's followed by its four own entries.
TEST_F(IC3SmtTest, PreimagesAreTracedAndTimed)
{
    load("(declare-fun pt_x () Int)(declare-fun pt_x.n () Int)(define-fun .x () Int (! pt_x :next pt_x.n))"
         "(define-fun .i () Bool (! (= pt_x 0) :init true))"
         "(define-fun .t () Bool (! (= pt_x.n (+ pt_x 1)) :trans true))"
         "(define-fun .p () Bool (! (< pt_x 3) :invar-property 0))");
    env->set_verbosity(3);
    env->initialize(0);
    ::testing::internal::CaptureStderr();
    const bool holds = env->prove(0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(holds);
    EXPECT_NE(log.find("[operator():309] preimage: [ "), std::string::npos) << log.substr(0, 2000);
    std::vector<std::string> names;
    for (const auto &s : env->stats()) names.push_back(s.first);
    auto at = std::find(names.begin(), names.end(), "prove_time");
    ASSERT_NE(at, names.end());
    ASSERT_GE(names.end() - at, 5);
    const std::vector<std::string> own(at + 1, at + 5);
    const std::vector<std::string> expected = {"num_smt_generalizations", "smt_generalization_time",
                                               "num_smt_preimages", "smt_preimage_time"};
    EXPECT_EQ(own, expected);
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// One prover answers liveness and invariant questions in turn as fresh
// provers do: its liveness handler starts every run afresh.
TEST_F(IC3SmtTest, OneProverRunsLivenessAndInvariantsInTurn)
{
    load("(declare-fun lt_x () Int)(declare-fun lt_x.n () Int)(define-fun .x () Int (! lt_x :next lt_x.n))"
         "(define-fun .i () Bool (! (= lt_x 0) :init true))"
         "(define-fun .t () Bool (! (= lt_x.n (ite (< lt_x 4) (+ lt_x 1) lt_x)) :trans true))"
         "(define-fun .p () Bool (! (<= lt_x 4) :invar-property 0))"
         "(define-fun .l1 () Bool (! (= lt_x 4) :live-property 1))"
         "(define-fun .q () Bool (! (< lt_x 3) :invar-property 2))");
    env->initialize(0);
    ModelManager *m = &env->model();
    OptionsManager opts;
    const lbool expected[] = {l_True, l_True, l_False};
    IC3Smt shared(nullptr, m, &opts);
    for (int prop : {1, 2, 1, 0, 2, 1}) {
        SCOPED_TRACE("property " + std::to_string(prop));
        IC3Smt fresh(nullptr, m, &opts);
        EXPECT_EQ(fresh.prove(prop), expected[prop]);
        EXPECT_EQ(shared.prove(prop), expected[prop]);
        if (expected[prop] == l_False) {
            Witness a, b;
            EXPECT_EQ(shared.get_counterexample_trace(a), fresh.get_counterexample_trace(b));
            EXPECT_EQ(a.size(), b.size());
        }
    }
}

// Liveness mode 0 (no liveness support) judges no counterexample: the
// proof ends with the core's "live refinement failure". The
// implicit-abstraction prover counts the obligation it was asked to judge
// as a refinement; the plain prover's handler keeps no count.
TEST_F(IC3SmtTest, LivenessModeZeroCountsOnlyInTheAbstractionProver)
{
    load("(declare-fun lz_x () Int)(declare-fun lz_x.n () Int)(define-fun .x () Int (! lz_x :next lz_x.n))"
         "(define-fun .i () Bool (! (= lz_x 0) :init true))"
         "(define-fun .t () Bool (! (= lz_x.n (ite (< lz_x 4) (+ lz_x 1) lz_x)) :trans true))"
         "(define-fun .l () Bool (! (= lz_x 4) :live-property 0))");
    env->initialize(0);
    OptionsManager opts;
    opts.live.mode = 0;
    auto count = [](const Stats &st) {
        for (const auto &e : st)
            if (e.first == "num_liveness_refinements") return std::stol(e.second);
        return -1L;
    };
    auto fails = [](Prover &p) {
        try {
            p.prove(0);
        } catch (const Prover::error &e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    IC3Smt plain(nullptr, &env->model(), &opts);
    EXPECT_EQ(fails(plain), "live refinement failure");
    Stats st;
    plain.get_liveness_stats(st, false);
    EXPECT_EQ(count(st), 0);
    IC3SmtAbs abs(nullptr, &env->model(), &opts);
    EXPECT_EQ(fails(abs), "live refinement failure");
    EXPECT_EQ(count(abs.get_stats()), 1);
}

// What an SMT run hands on to the next prover: the invariant after a
// proof, else the clauses of its last frame; a liveness run hands on its
// clauses as well.
TEST_F(IC3SmtTest, LearntInfoIsTheInvariantOrTheLastFrame)
{
    load("(declare-fun li_x () Int)(declare-fun li_x.n () Int)(define-fun .x () Int (! li_x :next li_x.n))"
         "(define-fun .i () Bool (! (= li_x 0) :init true))"
         "(define-fun .t () Bool (! (= li_x.n (ite (< li_x 4) (+ li_x 1) li_x)) :trans true))"
         "(define-fun .p0 () Bool (! (<= li_x 4) :invar-property 0))"
         "(define-fun .p1 () Bool (! (< li_x 3) :invar-property 1))"
         "(define-fun .l () Bool (! (= li_x 4) :live-property 2))");
    env->initialize(0);
    ModelManager *m = &env->model();
    OptionsManager opts;
    auto learnt = [](IC3Smt &p) {
        std::unique_ptr<Prover::LearntInfo> info(p.get_learnt_info());
        auto *li = dynamic_cast<IC3SatLearntInfo *>(info.get());
        EXPECT_NE(li, nullptr);
        return li ? li->clauses : Witness();
    };
    {
        IC3Smt p(nullptr, m, &opts);
        ASSERT_EQ(p.prove(0), l_True);
        Witness inv;
        ASSERT_TRUE(p.get_final_invariant(inv));
        EXPECT_EQ(learnt(p), inv);
    }
    {
        IC3Smt p(nullptr, m, &opts);
        ASSERT_EQ(p.prove(1), l_False);
        Witness last;
        p.last_frame_clauses(last);
        EXPECT_EQ(learnt(p), last);
    }
    {
        IC3Smt p(nullptr, m, &opts);
        ASSERT_EQ(p.prove(2), l_True);
        EXPECT_FALSE(learnt(p).empty());
    }
    // A run cut off by the frame limit has no invariant to hand out: the
    // clauses of its frames (frame 0 included) are not one, so the answer
    // is false rather than the core's true.
    {
        OptionsManager cut;
        cut.set_option("ic3core", "max_frames", "1");
        cut.update_options(0);
        IC3Smt p(nullptr, m, &cut);
        lbool r = l_True;
        try {
            r = p.prove(0);
        } catch (const Prover::error &) {
            r = l_Undef;
        }
        ASSERT_EQ(r, l_Undef);
        Witness inv;
        EXPECT_FALSE(p.get_final_invariant(inv));
        EXPECT_TRUE(inv.empty());
    }
}


// The implicit-abstraction prover without linearization: its statistics
// end with the abstraction's three figures on a safety property; its
// learnt information carries the invariant and every predicate; given
// twice, only the second predicate list seeds a run, and the caller's
// objects are left as they were.
TEST_F(IC3SmtTest, ImplicitAbstractionProverStatisticsAndLearntInfo)
{
    const char *counter = "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (ite (< x 10) (+ y 1) 0)))";
    load(sys(two_vars("Int"), "(and (= x 0) (= y 0))", counter, "(and (<= x 10) (= x y))"));
    env->initialize(0);
    IC3SmtAbs p(nullptr, &env->model(), &env->options());
    ASSERT_EQ(p.prove(0), l_True);
    Stats st = p.get_stats();
    auto end_of_core = std::find_if(st.begin(), st.end(), [](const auto &e) { return e.first == "prove_time"; });
    ASSERT_NE(end_of_core, st.end());
    std::vector<std::string> tail;
    for (auto it = end_of_core + 1; it != st.end(); ++it) tail.push_back(it->first);
    EXPECT_EQ(tail, (std::vector<std::string>{"num_predicates", "num_refinements", "refinement_time"}));
    std::unique_ptr<Prover::LearntInfo> learnt(p.get_learnt_info());
    auto *info = dynamic_cast<IC3SmtAbsLearntInfo *>(learnt.get());
    ASSERT_NE(info, nullptr);
    Witness inv;
    ASSERT_TRUE(p.get_final_invariant(inv));
    EXPECT_EQ(info->clauses, inv);
    EXPECT_EQ(info->predicates, p.predicates());
    EXPECT_FALSE(info->predicates.empty());

    const Term_ *first = parse("(<= i_x 77)"), *second = parse("(<= i_x 55)");
    IC3SmtAbsLearntInfo a, b;
    a.predicates = {first};
    b.predicates = {second};
    IC3SmtAbs q(nullptr, &env->model(), &env->options());
    q.set_learnt_info(&a);
    q.set_learnt_info(&b);
    ASSERT_EQ(q.prove(0), l_True);
    const std::vector<const Term_ *> &preds = q.predicates();
    EXPECT_NE(std::find(preds.begin(), preds.end(), second), preds.end());
    EXPECT_EQ(std::find(preds.begin(), preds.end(), first), preds.end());
    // Each call exchanges the lists: the first info gets the empty list,
    // the second one the first list.
    EXPECT_TRUE(a.predicates.empty());
    EXPECT_EQ(b.predicates, (std::vector<const Term_ *>{first}));
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// Clauses handed on from another run seed the first frame only where they
// hold there for this model: x <= 0 does not (x is 1 after one step), and
// taken as it stands it would cut the path to x = 4 off.
TEST_F(IC3SmtTest, LearntClausesThatDoNotHoldAreLeftOut)
{
    load(sys(two_vars("Int"), "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n y))", "(<= x 3)"));
    env->initialize(0);
    IC3SatLearntInfo info;
    info.clauses = {{TheoryLit(parse("(<= i_x 0)"), false)}};
    IC3Smt p(nullptr, &env->model(), &env->options());
    p.set_learnt_info(&info);
    EXPECT_EQ(p.prove(0), l_False);
    EXPECT_EQ(p.num_initial_clauses_kept(), 0u);
}

} // namespace
} // namespace trux::ic3::testing
