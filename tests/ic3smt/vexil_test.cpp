// The vexil engine (operating mode 1): chosen for every theory model, its
// verdicts and witnesses on linear and non-linear systems (each witness
// checked on the concrete model), the model transformations of
// vexil.max_init_preds / make_simple_property / add_initial_reset, its
// statistics, liveness as k-liveness on non-linear models, and the
// predicates it hands to the next run.
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtabsaxioms.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace trux::ic3::testing {
namespace {

// A system over integer x and y (names made unique by the prefix, the
// systems share the fixture's term manager) and a property of the kind.
std::string sys(const std::string &p, const std::string &init, const std::string &trans, const std::string &prop,
                const char *kind = ":invar-property")
{
    std::string s;
    for (const char *v : {"x", "y"}) {
        std::string n = p + v;
        s += "(declare-fun " + n + " () Int)(declare-fun " + n + ".n () Int)(define-fun ." + n + " () Int (! " + n +
             " :next " + n + ".n))\n";
    }
    auto sub = [&](std::string t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            bool word = (t[i] == 'x' || t[i] == 'y') && (i == 0 || !isalnum(static_cast<unsigned char>(t[i - 1]))) &&
                        (i + 1 == t.size() || !isalnum(static_cast<unsigned char>(t[i + 1])));
            out += word ? p + t[i] : std::string(1, t[i]);
        }
        return out;
    };
    s += "(define-fun .i () Bool (! " + sub(init) + " :init true))\n(define-fun .t () Bool (! " + sub(trans) +
         " :trans true))\n(define-fun .p () Bool (! " + sub(prop) + " " + kind + " 0))\n";
    return s;
}

bool has_stat(const Stats &s, const std::string &name)
{
    return std::any_of(s.begin(), s.end(), [&](const auto &e) { return e.first == name; });
}

long stat(const Stats &s, const std::string &name)
{
    for (const auto &e : s) {
        if (e.first == name) return std::stol(e.second);
    }
    ADD_FAILURE() << "no statistic " << name;
    return -1;
}

class VexilTest : public Ic3Fixture {};

TEST_F(VexilTest, ChosenForEveryTheoryModel)
{
    load(sys("r", "(= x 0)", "(and (= x.n (+ x 1)) (= y.n y))", "(<= x 5)"));
    env->initialize(1);
    OptionsManager opts;
    std::unique_ptr<Prover> lin(new_ic3_prover(&env->logger(), &env->model(), &opts, 1));
    EXPECT_NE(dynamic_cast<IC3SmtAbsAxioms *>(lin.get()), nullptr);
    EXPECT_FALSE(dynamic_cast<IC3SmtAbsAxioms *>(lin.get())->nonlinear());
    load(sys("s", "(= x 2)", "(and (= x.n (* x y)) (= y.n y))", "(>= x 2)"));
    env->initialize(1);
    std::unique_ptr<Prover> nl(new_ic3_prover(&env->logger(), &env->model(), &opts, 1));
    ASSERT_NE(dynamic_cast<IC3SmtAbsAxioms *>(nl.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<IC3SmtAbsAxioms *>(nl.get())->nonlinear());
    // Before a counterexample there is none, and the caller's vector is
    // emptied all the same.
    Witness w{{}, {}};
    EXPECT_EQ(nl->get_counterexample_trace(w), -2);
    EXPECT_TRUE(w.empty());
}

// Linear and non-linear systems with known answers; the statistics carry
// the abstraction's and the linearization's figures. On a linear system
// every abstract counterexample that the predicates do not refute reaches
// the (idle) linearization step.
TEST_F(VexilTest, VerdictsWitnessesAndStatistics)
{
    struct Row {
        const char *name;
        std::string vmt;
        bool safe;
        int min_states;  // of a counterexample
    } rows[] = {
        {"linear safe", sys("a", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y x)))", "(>= y 0)"), true, 0},
        {"linear unsafe", sys("b", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y 2)))", "(<= y 6)"),
         false, 5},
        {"linear unsafe at once", sys("c", "(= x 3)", "(and (= x.n x) (= y.n y))", "(< x 3)"), false, 1},
        {"square stays positive", sys("d", "(and (= x 2) (= y 0))", "(and (= x.n (* x x)) (= y.n y))", "(>= x 2)"),
         true, 0},
        {"product bounded",
         sys("e", "(and (= x 0) (<= 0 y) (<= y 3))", "(and (= x.n (* x y)) (= y.n (+ y 1)))", "(= x 0)"), true, 0},
        // The linearization lemmas must reach the run's model too: given to
        // the solver alone, the same abstract counterexample came back
        // without end here.
        {"factorial", sys("f", "(and (= x 1) (= y 1))", "(and (= x.n (* x y)) (= y.n (+ y 1)))", "(< x 20)"), false, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.vmt);
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(1);
        bool holds = env->prove(0);
        EXPECT_EQ(holds, row.safe);
        const Witness &w = env->witness();  // checked on the concrete model
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(holds ? wc.check_safe(0, w) : wc.check_unsafe(0, w));
        if (!holds) {
            EXPECT_GE(static_cast<int>(w.size()), row.min_states);
        }
        // Invariants come back over the concrete products.
        for (const Cube &c : w) {
            for (const TheoryLit &l : c) EXPECT_EQ(l.atom()->to_str().find("fmul"), std::string::npos);
        }
        Stats s = env->stats();
        // These five come in this order, one after the other.
        const char *names[] = {"num_predicates", "num_refinements", "refinement_time", "num_lin_refinements",
                               "lin_refinement_time"};
        auto first = std::find_if(s.begin(), s.end(), [&](const auto &p) { return p.first == names[0]; });
        for (size_t i = 0; i < 5; ++i, ++first) {
            ASSERT_NE(first, s.end()) << names[i];
            EXPECT_EQ(first->first, names[i]);
        }
        // An invariant's list ends there (the environment adds its time and
        // memory).
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ(s[s.size() - 3].first, "lin_refinement_time");
        if (std::string(row.name) == "linear unsafe") {
            EXPECT_GE(stat(s, "num_lin_refinements"), 1);
        }
    }
}

// The initial predicates are the atoms of the property and the initial
// formula: a Boolean state variable that neither mentions is no predicate
// until a refinement needs it (here none does).
TEST_F(VexilTest, InitialPredicatesAreTheAtomsOfPropertyAndInit)
{
    load("(declare-fun ipx () Int)(declare-fun ipx.n () Int)(define-fun .ipx () Int (! ipx :next ipx.n))"
         "(declare-fun ipb () Bool)(declare-fun ipb.n () Bool)(define-fun .ipb () Bool (! ipb :next ipb.n))"
         "(define-fun .i () Bool (! (= ipx 0) :init true))"
         "(define-fun .t () Bool (! (and (= ipx.n ipx) (= ipb.n (not ipb))) :trans true))"
         "(define-fun .p () Bool (! (<= ipx 5) :invar-property 0))");
    env->initialize(1);
    EXPECT_TRUE(env->prove(0));
    const Stats s = env->stats();
    EXPECT_EQ(stat(s, "num_predicates"), 2);
    EXPECT_EQ(stat(s, "num_refinements"), 0);
}

// Abstract liveness to safety starts its encoding from the run's initial
// predicates: here x = 0 and the Boolean variable b of the initial formula.
TEST_F(VexilTest, LivenessToSafetyStartsFromTheInitialPredicates)
{
    load("(declare-fun lpx () Int)(declare-fun lpx.n () Int)(define-fun .lpx () Int (! lpx :next lpx.n))"
         "(declare-fun lpb () Bool)(declare-fun lpb.n () Bool)(define-fun .lpb () Bool (! lpb :next lpb.n))"
         "(define-fun .i () Bool (! (and (= lpx 0) lpb) :init true))"
         "(define-fun .t () Bool (! (and (= lpx.n lpx) (= lpb.n lpb)) :trans true))"
         "(define-fun .p () Bool (! (= lpx 0) :live-property 0))");
    env->set_option("live.mode", "1");
    env->initialize(1);
    EXPECT_TRUE(env->prove(0));
    const Stats s = env->stats();
    EXPECT_EQ(stat(s, "num_liveness_refinements"), 0);
    EXPECT_EQ(stat(s, "num_liveness_predicates"), 2);
}

// At verbosity 3 each frame summary line ends with the predicate count and
// the count of refinements so far.
TEST_F(VexilTest, FrameLinesShowPredicatesAndRefinements)
{
    load(sys("pp", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y 2)))", "(<= y 6)"));
    env->set_verbosity(1);
    env->initialize(1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(env->prove(0));
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"((^|\n) *[0-9.]+ :( [0-9]+)* \{([0-9]+)\|([0-9]+)\}\n)")))
        << log.substr(0, 2000);
    // The last line's counts are the final ones.
    const std::regex counts(R"(\{([0-9]+)\|([0-9]+)\}\n)");
    std::string last;
    for (std::sregex_iterator it(log.begin(), log.end(), counts), end; it != end; ++it) last = (*it)[2];
    EXPECT_GE(std::stol(last), 1);
}

// The printer of implicit abstraction: nothing until both links are set,
// then the initializer's predicates and the handler's refinements.
TEST(IC3SmtAbsProgressPrinterTest, WritesItsCountsOnlyWhenLinked)
{
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.set_verbosity(3);
    log.enable_all_sections(true);
    IC3SmtAbsProgressPrinter printer;
    IC3SmtAbsInitializer initializer;
    IC3SmtAbsCexHandler handler(nullptr);
    auto line = [&] {
        out.str("");
        log("IC3") << loglevel(3) << "1 :";
        printer(log);
        log << endlog;
        return out.str();
    };
    EXPECT_EQ(line().find('{'), std::string::npos);
    printer.initializer = &initializer;
    EXPECT_EQ(line().find('{'), std::string::npos);
    printer.cex_handler = &handler;
    initializer.predicate_list.resize(2, nullptr);
    handler.num_refinements = 5;
    EXPECT_NE(line().find(" {2|5}"), std::string::npos) << out.str();
}

// The transformations of the concrete model before the linearization.
TEST_F(VexilTest, InitialPredicateLimitTransformsTheModel)
{
    // Four atoms in the initial formula, two in the property.
    const char *init = "(and (<= 0 x) (<= x 1) (<= 0 y) (<= y 1))";
    const char *trans = "(and (= x.n (+ x y)) (= y.n y))";
    const char *prop = "(and (<= 0 x) (<= 0 (+ x y)))";
    // Violated: x grows by y from 1 to 2 (a trace of two states).
    const char *bad = "(and (<= x 1) (<= 0 (+ x y)))";
    struct Row {
        const char *max_init_preds;
        bool simple, reset;
        bool want_simple, want_reset;
        const char *prop;
        bool safe;
    } rows[] = {
        {"0", false, false, false, false, prop, true},
        {"5", false, false, true, false, prop, true},  // 4 + 2 > 5, 4 <= 5
        {"3", false, false, true, true, prop, true},   // 4 > 3
        {"6", false, false, false, false, prop, true},
        // 4294967295: a negative limit (-1 in 32 bits).
        {"4294967295", false, true, false, true, prop, true},
        {"4294967295", true, false, true, false, prop, true},
        {"3", false, false, true, true, bad, false},
        {"4294967295", true, false, true, false, bad, false},
        {"4294967295", false, true, false, true, bad, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("max_init_preds ") + row.max_init_preds + (row.simple ? " simple" : "") +
                     (row.reset ? " reset" : ""));
        load(sys("t" + std::to_string(n++), init, trans, row.prop));
        env->set_option("ic3core.debug_check_witness", "true");
        env->set_option("vexil.max_init_preds", row.max_init_preds);
        env->set_option("vexil.make_simple_property", row.simple ? "true" : "false");
        env->set_option("vexil.add_initial_reset", row.reset ? "true" : "false");
        env->initialize(1);
        const Term_ *before = env->model().properties()[0].formula;
        ASSERT_EQ(before->to_str().find(".prop"), std::string::npos);
        EXPECT_EQ(env->prove(0), row.safe);
        // Checked against the model the witness builders map it back to.
        const Witness &w = env->witness();
        if (!row.safe) {
            EXPECT_EQ(w.size(), 2u);
        }
        ModelManager &m = env->model();
        EXPECT_EQ(m.reset_var() != nullptr, row.want_reset);
        const Term_ *after = m.properties()[0].formula;
        // A simple property is a fresh Boolean state variable named from
        // "prop" (behind the reset when there is one).
        bool simple = after != before && after->to_str().find(".prop") != std::string::npos;
        EXPECT_EQ(simple, row.want_simple) << after->to_str();
        // The three options read as they were set once the run is over.
        EXPECT_EQ(std::to_string(static_cast<unsigned>(env->options().vexil.max_init_preds)) == row.max_init_preds ||
                      std::to_string(env->options().vexil.max_init_preds) == row.max_init_preds,
                  true);
        EXPECT_EQ(env->options().vexil.make_simple_property, row.simple);
        EXPECT_EQ(env->options().vexil.add_initial_reset, row.reset);
    }
}

TEST_F(VexilTest, AtomCount)
{
    ivar("cx");
    bvar("ca");
    EXPECT_EQ(count_atoms(tm, parse("(or (and ca (not (< cx 3))) (< cx 3))")), 2u);
    EXPECT_EQ(count_atoms(tm, tm->true_term), 0u);
    // An atom below an atom is not counted.
    EXPECT_EQ(count_atoms(tm, parse("(= (ite ca cx 0) 1)")), 1u);
}

TEST_F(VexilTest, OptionTable)
{
    OptionsManager o;
    // Out of range: stored, refused by the refresh.
    o.set_option("vexil", "refinement_mode", "3");
    try {
        o.update_options(0);
        ADD_FAILURE() << "refinement_mode 3 accepted";
    } catch (Exception &e) {
        EXPECT_STREQ(e.what(), "invalid value for vexil.refinement_mode");
    }
    o.set_option("vexil", "refinement_mode", "2");
    // The field is 32 bits wide: a longer number wraps (here to -4).
    o.set_option("vexil", "max_init_preds", "4294967292");
    EXPECT_THROW(o.set_option("vexil", "max_init_preds", "-4"), Exception);
    o.update_options(0);
    EXPECT_EQ(o.vexil.refinement_mode, 2);
    EXPECT_EQ(o.vexil.max_init_preds, -4);
    EXPECT_TRUE(o.vexil.abstract_bool_vars);
    EXPECT_TRUE(o.vexil.refine_consider_trace);
    EXPECT_FALSE(o.vexil.abstract_cex);
}

// With vexil.abstract_cex a counterexample is the valuation of the
// predicates at each step: x counts up from 0 while y stays 2, so the
// steps read "not x > 0, y > 0" and then "x > 0, y > 0" (in ascending
// term id), whatever engine found it (IC3, IC3 with implicit abstraction,
// BMC); without the option the steps are the variables' values.
TEST_F(VexilTest, AbstractCounterexamplesAreValuationsOfThePredicates)
{
    auto cube_str = [](const Cube &c) {
        std::string out;
        for (const TheoryLit &l : c) {
            if (!out.empty()) out += " ";
            out += l.negated() ? "(not " + l.atom()->to_str() + ")" : l.atom()->to_str();
        }
        return out;
    };
    std::string v = sys("a", "(and (= x 0) (= y 2))", "(and (= x.n (+ x 1)) (= y.n y))", "(< x 2)") +
                    "(define-fun .q0 () Bool (! (> ax 0) :predicate true))"
                    "(define-fun .q1 () Bool (! (> ay 0) :predicate true))";
    for (int mode : {0, 1, 4}) {
        for (bool abstract : {false, true}) {
            load(v);
            env->set_option("vexil.abstract_cex", abstract ? "true" : "false");
            env->initialize(mode);
            ASSERT_FALSE(env->prove(0)) << "mode " << mode;
            Witness w = env->witness();
            ASSERT_EQ(w.size(), 3u) << "mode " << mode;
            if (!abstract) {
                EXPECT_EQ(cube_str(w[1]).find("<=_int"), std::string::npos) << cube_str(w[1]);
                EXPECT_NE(cube_str(w[1]).find("ax"), std::string::npos) << cube_str(w[1]);
                continue;
            }
            // The predicates are x > 0 and then y > 0 (declared in that
            // order); only the first step has x > 0 false.
            for (size_t i = 0; i < w.size(); ++i) {
                ASSERT_EQ(w[i].size(), 2u) << "mode " << mode << ": " << cube_str(w[i]);
                EXPECT_NE(w[i][0].atom()->to_str().find("ax"), std::string::npos) << cube_str(w[i]);
                EXPECT_NE(w[i][1].atom()->to_str().find("ay"), std::string::npos) << cube_str(w[i]);
                EXPECT_EQ(w[i][0].negated(), i == 0) << "mode " << mode << ", step " << i;
                EXPECT_FALSE(w[i][1].negated()) << "mode " << mode << ", step " << i;
            }
        }
    }
}

// The vexil counterexample handler: a chain that the predicate refinement
// refutes is refined there alone; a feasible one goes to the run's
// linearization step, whose exclusion refines it and whose consent makes
// it real (as with no linearization step). A refined chain empties the
// queue.
TEST_F(VexilTest, CounterexampleHandlerTriesPredicatesThenLinearization)
{
    load(sys("h", "(= x 0)", "(= x.n (+ x 1))", "(>= x 0)"));
    env->initialize(0);
    ModelManager *m = &env->model();
    OptionsManager opts;
    SmtAbstractor abstractor(m, true);
    struct Predicates : SmtAbsRefiner {
        using SmtAbsRefiner::SmtAbsRefiner;
        bool spurious = false;
        bool refine(const Witness &) override { return spurious; }
    } preds(&abstractor, &opts);
    struct Linearization : LinearizationStep {
        bool stands = true;
        std::vector<Witness> asked;
        int strengthened = 0;
        bool refine(IC3Smt &, const Witness &trace) override
        {
            asked.push_back(trace);
            return !stands;
        }
        void strengthen(IC3Smt &) override { ++strengthened; }
    } lin;
    IC3Smt engine(nullptr, m, &opts, true);
    IC3State st;
    st.model = m;
    st.options = &opts;
    st.solver = new IC3LabelledSolverAdapter(tm, 1000);
    st.trans_label = st.solver->new_var();
    st.solver->begin_temp_clauses();
    // The refiner is the initializer's (borrowed here: released below).
    IC3SmtAbsInitializer abs_init;
    abs_init.state = &st;
    abs_init.refiner.reset(&preds);
    struct Borrowed {
        IC3SmtAbsInitializer &init;
        ~Borrowed() { (void)init.refiner.release(); }
    } borrowed{abs_init};
    IC3SmtAbsAxiomsCexHandler h(IC3SolverFactory::get(&opts));
    static_cast<IC3SmtAbsCexHandler &>(h).initializer = &abs_init;
    h.init(&st);
    const Cube first{term_to_lit(tm, parse("(= hx 0)"))}, second{term_to_lit(tm, parse("(= hx 1)"))};
    ProofObligation bad(&second, 1, 1), top(&first, 0, 0);
    top.next = &bad;
    const Witness chain{first, second};
    // Every chain the predicates let stand is one linearization
    // refinement, also without a linearization step (a linear model).
    struct Case {
        bool spurious, linearized, stands, refined;
        size_t asked;
        uint32_t lin_refinements;
    } cases[] = {
        {true, true, true, true, 0, 0},     // the predicates refute it
        {false, true, false, true, 1, 1},   // the linearization excludes it
        {false, true, true, false, 1, 2},   // both let it stand: real
        {false, false, false, false, 0, 3}, // no linearization step: real
    };
    for (const Case &c : cases) {
        preds.spurious = c.spurious;
        lin.stands = c.stands;
        lin.asked.clear();
        lin.strengthened = 0;
        h.engine = c.linearized ? &engine : nullptr;
        h.linearization = c.linearized ? &lin : nullptr;
        ProofObligationQueue queue;
        queue.push(&top);
        EXPECT_EQ(h(queue), !c.refined);
        EXPECT_EQ(queue.empty(), c.refined);
        queue.clear();
        ASSERT_EQ(lin.asked.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(lin.asked[0], chain);
        }
        EXPECT_EQ(lin.strengthened, c.linearized && c.refined && !c.spurious ? 1 : 0);
        EXPECT_EQ(h.num_lin_refinements, c.lin_refinements);
    }
    EXPECT_EQ(h.num_refinements, 4);
    EXPECT_GE(h.lin_refinement_time, 0.0);
}

// The implicit-abstraction handler on its own: every chain goes to the
// initializer's refiner (counted, real or not); a spurious one empties the
// queue and closes and reopens the temporary group around the new
// predicates (the open group's clauses are gone), a real one leaves the
// queue and the group as they were; no trace before the refiner stored one.
TEST_F(VexilTest, AbstractCounterexampleHandler)
{
    load(sys("h", "(= x 0)", "(= x.n (+ x 1))", "(>= x 0)"));
    env->initialize(0);
    ModelManager *m = &env->model();
    OptionsManager opts;
    SmtAbstractor abstractor(m, true);
    struct Refiner : SmtAbsRefiner {
        using SmtAbsRefiner::SmtAbsRefiner;
        bool spurious = false;
        std::vector<size_t> lengths;
        bool refine(const Witness &trace) override
        {
            lengths.push_back(trace.size());
            return spurious;
        }
    } refiner(&abstractor, &opts);
    IC3State st;
    st.model = m;
    st.options = &opts;
    st.solver = new IC3LabelledSolverAdapter(tm, 1000);
    st.trans_label = st.solver->new_var();
    IC3SmtAbsInitializer abs_init;
    abs_init.state = &st;
    abs_init.refiner.reset(&refiner);
    struct Borrowed {
        IC3SmtAbsInitializer &init;
        ~Borrowed() { (void)init.refiner.release(); }
    } borrowed{abs_init};
    IC3SmtAbsCexHandler h(IC3SolverFactory::get(&opts));
    h.initializer = &abs_init;
    h.init(&st);
    Witness trace{{term_to_lit(tm, parse("(= hx 5)"))}};
    const Witness before = trace;
    EXPECT_EQ(h(trace), -2);
    EXPECT_EQ(trace, before);

    const Cube first{term_to_lit(tm, parse("(= hx 0)"))}, second{term_to_lit(tm, parse("(= hx 1)"))};
    ProofObligation bad(&second, 1, 1), top(&first, 0, 0), alone(&first, 0, 2);
    top.next = &bad;
    TheoryLit t = st.solver->new_var();
    for (bool spurious : {false, true}) {
        SCOPED_TRACE(spurious);
        refiner.spurious = spurious;
        st.solver->begin_temp_clauses();
        st.solver->add_clause(~t);
        ProofObligationQueue queue;
        queue.push(&bad);
        queue.push(&top);
        EXPECT_EQ(h(queue), !spurious);
        EXPECT_EQ(queue.size(), spurious ? 0u : 2u);
        EXPECT_EQ(h.abstract_trace, (Witness{first, second}));
        EXPECT_EQ(st.solver->solve({t}), spurious);
        st.solver->end_temp_clauses();
    }
    ProofObligationQueue one;
    one.push(&alone);
    EXPECT_FALSE(h(one));
    EXPECT_EQ(h.abstract_trace, Witness{first});
    EXPECT_EQ(refiner.lengths, (std::vector<size_t>{2, 2, 1}));
    EXPECT_EQ(h.num_refinements, 3);
    EXPECT_GE(h.refinement_time, 0.0);
}

// The vexil runs' liveness handler: over a non-linear concrete model its
// steps run as k-liveness, the option reading as before after each of
// them; over a linear one the option holds.
TEST_F(VexilTest, LivenessHandlerRunsNonLinearModelsAsKLiveness)
{
    struct Host : LiveHost {
        void set_bad(const Term_ *) override {}
        void add_formula(const Term_ *) override {}
        void add_init_formula(const Term_ *) override {}
        void add_trans_formula(const Term_ *) override {}
        void add_atoms(const std::vector<const Term_ *> &) override {}
        int concrete_counterexample(Witness &) override { return -2; }
    } host;
    OptionsManager opts;
    opts.live.mode = 3;  // no liveness support of its own
    for (bool square : {false, true}) {
        load(square ? sys("hn", "(= x 1)", "(and (= x.n (+ (* y y) x)) (= y.n y))", "(>= x 5)", ":live-property")
                    : sys("hl", "(= x 0)", "(and (= x.n (+ x 1)) (= y.n y))", "(>= x 5)", ":live-property"));
        env->initialize(0);
        ModelManager *concrete = &env->model();
        IC3SmtAbsAxiomsLiveHandler h(concrete, &opts, &host, concrete);
        EXPECT_EQ(h.nonlinear(), square);
        IC3State run;
        run.model = concrete;
        run.options = &opts;
        run.prop_idx = 0;
        h.init(&run);
        h.init(0);
        EXPECT_EQ(opts.live.mode, 3);
        Stats st;
        h.abstraction_stats(st);
        EXPECT_EQ(has_stat(st, "liveness_klive_reached_k"), square);
    }
}

// On a non-linear model a liveness property is checked by k-liveness
// whatever live.mode says; the option reads as before afterwards.
TEST_F(VexilTest, NonLinearLivenessRunsAsKLiveness)
{
    load(sys("u", "(and (= x 1) (= y 2))", "(and (= x.n (+ (* y y) x)) (= y.n y))", "(>= x 5)", ":live-property"));
    env->set_option("live.mode", "1");
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(1);
    EXPECT_TRUE(env->prove(0));
    // The invariant bounds the k-liveness counter.
    const Witness &inv = env->witness();
    bool counter = false;
    for (const Cube &c : inv) {
        for (const TheoryLit &l : c) counter = counter || l.atom()->to_str().find("kz-K") != std::string::npos;
    }
    EXPECT_TRUE(counter);
    EXPECT_EQ(env->options().live.mode, 1);
    // K is a figure of k-liveness asked for by the option, not of the
    // forced mode.
    Stats s = env->stats();
    EXPECT_TRUE(has_stat(s, "num_liveness_refinements"));
    EXPECT_FALSE(has_stat(s, "liveness_klive_reached_k"));
}

// Liveness on a non-linear model runs on the linearized model: a proof
// that needs a fact about the product (x stays in [0, 1/2] under x := x * x)
// comes from linearization lemmas and is certified on the concrete model;
// a violation is a lasso of the concrete model (the BMC falsifier's).
TEST_F(VexilTest, NonLinearLivenessOnTheLinearizedModel)
{
    auto real_sys = [](const char *p, const char *x0, const char *live, const char *ylive = "3") {
        std::string x = std::string(p) + "x", y = std::string(p) + "y";
        return "(declare-fun " + x + " () Real)(declare-fun " + x + ".n () Real)(define-fun ." + x + " () Real (! " +
               x + " :next " + x + ".n))(declare-fun " + y + " () Int)(declare-fun " + y + ".n () Int)(define-fun ." +
               y + " () Int (! " + y + " :next " + y + ".n))(define-fun .i () Bool (! (and (= " + x + " " + x0 +
               ") (= " + y + " 0)) :init true))(define-fun .t () Bool (! (and (= " + x + ".n (* " + x + " " + x +
               ")) (= " + y + ".n (ite (< " + y + " 3) (+ " + y + " 1) " + y + "))) :trans true))(define-fun .l () "
               "Bool (! (and (< " + x + " " + live + ") (>= " + y + " " + ylive + ")) :live-property 0))";
    };
    load(real_sys("n1", "0.5", "0.6"));
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(1);
    EXPECT_TRUE(env->prove(0));
    const Witness inv = env->witness();
    WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
    EXPECT_TRUE(wc.check(0));
    Stats s = env->stats();
    EXPECT_GT(stat(s, "num_lin_refinements"), 0);
    const auto *vexil = dynamic_cast<const IC3SmtAbsAxioms *>(env->prover());
    ASSERT_NE(vexil, nullptr);
    EXPECT_GT(vexil->num_lin_lemmas(), 0ul);
    // The proof bounds the k-liveness counter.
    bool counter = false;
    for (const Cube &c : inv) {
        for (const TheoryLit &l : c) counter = counter || l.atom()->to_str().find("kz-K") != std::string::npos;
    }
    EXPECT_TRUE(counter);

    // y stays 3 and x at 1: the property fails from step 3 on for ever.
    load(real_sys("n2", "1.0", "2.0", "4"));
    env->set_option("ic3core.debug_check_witness", "true");
    env->set_option("live.klive_use_bmc", "true");
    env->initialize(1);
    EXPECT_FALSE(env->prove(0));
    env->witness();
    EXPECT_GE(env->witness_loopback(), 0);
    WitnessChecker wc2(&env->model(), IC3SolverFactory::get("parvend"));
    EXPECT_TRUE(wc2.check(0));

    // x := sin(x) / 2 from 1: below 0.6 from the first step on. The real
    // counterexamples to the first bounds are not confirmed (an equality
    // with a sine value), and must not hold the search up.
    load("(declare-fun sx () Real)(declare-fun sx.n () Real)(define-fun .sx () Real (! sx :next sx.n))"
         "(declare-fun sy () Int)(declare-fun sy.n () Int)(define-fun .sy () Int (! sy :next sy.n))"
         "(define-fun .i () Bool (! (and (= sx 1.0) (= sy 0)) :init true))"
         "(define-fun .t () Bool (! (and (= sx.n (* 0.5 (sin sx))) (= sy.n (ite (< sy 2) (+ sy 1) sy))) :trans true))"
         "(define-fun .l () Bool (! (and (< sx 0.6) (>= sy 2)) :live-property 0))");
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(1);
    EXPECT_TRUE(env->prove(0));
    env->witness();
    WitnessChecker wc3(&env->model(), IC3SolverFactory::get("parvend"));
    EXPECT_TRUE(wc3.check(0));
}

// With implicit abstraction every chain that reaches the initial states
// goes to the refiner, a chain of one state too (the refinement counter
// counts it), and the counterexample is the concrete path the refiner
// found: a path of the model into the bad states. Before a counterexample
// there is none.
TEST_F(VexilTest, AbstractCounterexamplesComeFromTheRefiner)
{
    struct Case {
        const char *init, *prop;
        size_t steps;
    } cases[] = {{"(and (= x 0) (= y 0))", "(> x 0)", 1}, {"(and (= x 0) (= y 0))", "(< x 2)", 3}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prop);
        load(sys("ar" + std::to_string(n++), c.init, "(and (= x.n (+ x 1)) (= y.n y))", c.prop));
        env->initialize(0);
        ModelManager *m = &env->model();
        OptionsManager opts;
        IC3Smt p(nullptr, m, &opts, true);
        Witness w{{}};
        EXPECT_EQ(p.get_counterexample_trace(w), -2);
        ASSERT_EQ(p.prove(0), l_False);
        Stats st = p.get_stats();
        // One refinement finds the initial bad state real.
        if (c.steps == 1) EXPECT_EQ(stat(st, "num_refinements"), 1);
        else EXPECT_GE(stat(st, "num_refinements"), 1);
        ASSERT_EQ(p.get_counterexample_trace(w), -1);
        ASSERT_EQ(w.size(), c.steps);
        Unroller u(m);
        IC3LabelledSolver chk(tm);
        chk.add(u.at_time(m->init(), 0));
        for (size_t i = 0; i < w.size(); ++i) {
            if (i > 0) chk.add(u.at_time(m->trans(), static_cast<int>(i) - 1));
            for (const TheoryLit &l : w[i]) chk.add(u.at_time(lit_to_term(tm, l), static_cast<int>(i)));
        }
        chk.add(u.at_time(tm->make_not(m->properties().at(0).formula), static_cast<int>(w.size()) - 1));
        EXPECT_EQ(chk.solve({}), l_True);
    }
}

// A constraint asserted for good (a blocked parameter region) holds in
// every query of an abstracted run, but its atoms do not become
// abstraction predicates.
TEST_F(VexilTest, PermanentConstraintsAddNoPredicates)
{
    load(sys("pc", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y 2)))", "(>= x 0)"));
    env->initialize(0);
    ModelManager *m = &env->model();
    OptionsManager opts;
    IC3Smt p(nullptr, m, &opts, true);
    const Term_ *atom = parse("(<= pcy 5)");
    p.add_permanent(tm->make_or(atom, parse("(<= pcy 7)")));
    ASSERT_EQ(p.prove(0), l_True);
    for (const Term_ *q : p.predicates()) {
        EXPECT_NE(q, atom);
        EXPECT_EQ(q->to_str().find("7"), std::string::npos) << q->to_str();
    }
}

// The predicates of one run seed the next (a new prover per prove call).
TEST_F(VexilTest, PredicatesCarryOverToTheNextRun)
{
    load(sys("v", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y x)))", "(>= y 0)"));
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(1);
    EXPECT_TRUE(env->prove(0));
    env->witness();
    long first_refinements = stat(env->stats(), "num_refinements");
    long first_preds = stat(env->stats(), "num_predicates");
    EXPECT_TRUE(env->prove(0));
    env->witness();
    EXPECT_GE(stat(env->stats(), "num_predicates"), first_preds);
    EXPECT_LE(stat(env->stats(), "num_refinements"), first_refinements);
}

// A system over integer x and Boolean b: b toggles each step, x grows by 1
// when b holds and otherwise by the input d (0 or 1).
std::string bool_sys(const std::string &p, const std::string &prop)
{
    std::string x = p + "x", b = p + "b", d = p + "d";
    std::string s = "(declare-fun " + x + " () Int)(declare-fun " + x + ".n () Int)(declare-fun " + b +
                    " () Bool)(declare-fun " + b + ".n () Bool)(declare-fun " + d + " () Int)\n";
    s += "(define-fun ." + x + " () Int (! " + x + " :next " + x + ".n))(define-fun ." + b + " () Bool (! " + b +
         " :next " + b + ".n))\n";
    s += "(define-fun .i () Bool (! (and (= " + x + " 0) " + b + ") :init true))\n";
    s += "(define-fun .t () Bool (! (and (<= 0 " + d + ") (<= " + d + " 1) (= " + b + ".n (not " + b + ")) (= " + x +
         ".n (ite " + b + " (+ " + x + " 1) (+ " + x + " " + d + ")))) :trans true))\n";
    std::string q;
    for (size_t i = 0; i < prop.size(); ++i) {
        bool word = (prop[i] == 'x' || prop[i] == 'b') && (i == 0 || !isalnum(static_cast<unsigned char>(prop[i - 1]))) &&
                    (i + 1 == prop.size() || !isalnum(static_cast<unsigned char>(prop[i + 1])));
        q += word ? p + prop[i] : std::string(1, prop[i]);
    }
    s += "(define-fun .p () Bool (! " + q + " :invar-property 0))\n";
    return s;
}

// With vexil.abstract_bool_vars off the Boolean state variables stay
// concrete: never a predicate, yet every verdict and witness as before.
TEST_F(VexilTest, BooleanStateVariablesStayConcrete)
{
    struct Row {
        const char *prop;
        bool safe;
    } rows[] = {
        {"(>= x 0)", true},
        {"(or b (>= x 1))", true},   // x is at least 1 whenever b is false
        {"(or (not b) (<= x 4))", false},  // after 4 steps b holds and x can be 4... then 5 later
        {"(<= x 2)", false},
    };
    int n = 0;
    for (const Row &row : rows) {
        for (bool abs_bools : {true, false}) {
            SCOPED_TRACE(std::string(row.prop) + (abs_bools ? " abstract" : " concrete"));
            std::string p = "bb" + std::to_string(n++);
            load(bool_sys(p, row.prop));
            env->set_option("ic3core.debug_check_witness", "true");
            env->set_option("vexil.abstract_bool_vars", abs_bools ? "true" : "false");
            env->initialize(1);
            EXPECT_EQ(env->prove(0), row.safe);
            const Witness &w = env->witness();
            WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
            EXPECT_TRUE(row.safe ? wc.check_safe(0, w) : wc.check_unsafe(0, w));
            // The predicates the run hands on: b among them exactly when
            // Boolean variables are abstracted.
            OptionsManager opts;
            opts.vexil.abstract_bool_vars = abs_bools;
            std::unique_ptr<Prover> prover(new_ic3_prover(&env->logger(), &env->model(), &opts, 1));
            EXPECT_EQ(prover->prove(0), row.safe ? l_True : l_False);
            std::unique_ptr<Prover::LearntInfo> info(prover->get_learnt_info());
            const auto &preds = dynamic_cast<IC3SmtAbsLearntInfo *>(info.get())->predicates;
            const Term_ *b = env->model().statevars()[0]->symbol->get_output_type() == tm->bool_type
                                 ? env->model().statevars()[0]
                                 : env->model().statevars()[1];
            EXPECT_EQ(std::find(preds.begin(), preds.end(), b) != preds.end(), abs_bools);
        }
    }
}

// Every refinement mode, with and without the abstract trace's cubes, on
// linear and non-linear systems: the same verdicts, each witness checked.
TEST_F(VexilTest, RefinementModesAgree)
{
    struct Row {
        const char *name;
        const char *init, *trans, *prop;
        bool safe;
    } rows[] = {
        {"sum grows", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y x)))", "(>= y 0)", true},
        {"even steps", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 2)) (= y.n (+ y 1)))", "(not (= x 7))", true},
        {"reaches six", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y 2)))", "(<= y 6)", false},
        {"factorial", "(and (= x 1) (= y 1))", "(and (= x.n (* x y)) (= y.n (+ y 1)))", "(< x 20)", false},
        {"square", "(and (= x 2) (= y 0))", "(and (= x.n (* x x)) (= y.n y))", "(>= x 2)", true},
    };
    int n = 0;
    for (const Row &row : rows) {
        for (const char *mode : {"0", "1", "2"}) {
            for (bool trace : {true, false}) {
                SCOPED_TRACE(std::string(row.name) + " mode " + mode + (trace ? "" : " without trace"));
                load(sys("rm" + std::to_string(n++), row.init, row.trans, row.prop));
                env->set_option("ic3core.debug_check_witness", "true");
                env->set_option("vexil.refinement_mode", mode);
                env->set_option("vexil.refine_consider_trace", trace ? "true" : "false");
                env->initialize(1);
                EXPECT_EQ(env->prove(0), row.safe);
                const Witness &w = env->witness();
                WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
                EXPECT_TRUE(row.safe ? wc.check_safe(0, w) : wc.check_unsafe(0, w));
            }
        }
    }
}

// The clauses of a proof seed the first frame of the next run, each only
// when it holds in every initial state (and every successor of one) of the
// model as it is then: after a reset state has been added, a clause that
// excludes some of the new initial states is dropped and the proof stays
// valid.
TEST_F(VexilTest, ClausesCarryOverOnlyWhereTheyHold)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset state added" : "same model");
        load(sys(reset ? "cr" : "cs", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y x)))",
                 "(>= y 0)"));
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(1);
        EXPECT_TRUE(env->prove(0));
        env->witness();
        EXPECT_EQ(dynamic_cast<const IC3SmtAbsAxioms *>(env->prover())->num_learnt_clauses_given(), 0ul);
        if (reset) env->model().add_initial_reset();
        EXPECT_TRUE(env->prove(0));
        const Witness &w = env->witness();
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(wc.check_safe(0, w));
        const auto *vexil = dynamic_cast<const IC3SmtAbsAxioms *>(env->prover());
        ASSERT_NE(vexil, nullptr);
        long given = static_cast<long>(vexil->num_learnt_clauses_given());
        long kept = static_cast<long>(vexil->num_learnt_clauses_kept());
        EXPECT_GE(given, 1);
        if (reset) {
            EXPECT_EQ(env->model().reset_var() != nullptr, true);
            EXPECT_LT(kept, given);
        } else {
            EXPECT_EQ(kept, given);
        }
    }
    // After a counterexample the last frame's clauses are handed on, for
    // another property, under the same check.
    load(sys("cl", "(and (= x 0) (= y 0))", "(and (= x.n (+ x 1)) (= y.n (+ y x)))", "(<= y 20)") +
         "(define-fun .q () Bool (! (>= cly 0) :invar-property 1))\n");
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(1);
    EXPECT_FALSE(env->prove(0));
    env->witness();
    EXPECT_TRUE(env->prove(1));
    WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
    EXPECT_TRUE(wc.check_safe(1, env->witness()));
    const auto *vexil = dynamic_cast<const IC3SmtAbsAxioms *>(env->prover());
    ASSERT_NE(vexil, nullptr);
    EXPECT_LE(vexil->num_learnt_clauses_kept(), vexil->num_learnt_clauses_given());
    EXPECT_GE(vexil->num_learnt_clauses_given(), 1ul);

    // A liveness proof hands its clauses on as well, on a linear model and
    // on a linearized one; the next proof checks them and stays valid.
    for (bool square : {false, true}) {
        SCOPED_TRACE(square ? "non-linear liveness" : "linear liveness");
        load(square ? sys("lq", "(and (= x 1) (= y 2))", "(and (= x.n (+ (* y y) x)) (= y.n y))", "(>= x 5)",
                          ":live-property")
                    : sys("ll", "(= x 0)", "(and (= x.n (+ x 1)) (= y.n y))", "(>= x 5)", ":live-property"));
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(1);
        EXPECT_TRUE(env->prove(0));
        env->witness();
        EXPECT_TRUE(env->prove(0));
        env->witness();
        WitnessChecker wcl(&env->model(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(wcl.check(0));
        const auto *live = dynamic_cast<const IC3SmtAbsAxioms *>(env->prover());
        ASSERT_NE(live, nullptr);
        EXPECT_GE(live->num_learnt_clauses_given(), 1ul);
        EXPECT_LE(live->num_learnt_clauses_kept(), live->num_learnt_clauses_given());
    }
}

TEST_F(VexilTest, OneProverProvesPropertyAfterProperty)
{
    // The initializer sets up every run of the prover: the predicates and
    // solver labels of an earlier run are not those of the next one, whose
    // verdicts and invariants stay right, on a linear model and on a
    // linearized one.
    for (bool square : {false, true}) {
        SCOPED_TRACE(square ? "non-linear" : "linear");
        std::string p = square ? "oq" : "ol";
        load(sys(p, "(and (= x 0) (= y 0))",
                 square ? "(and (= x.n (+ x 1)) (= y.n (+ y (* x x))))" : "(and (= x.n (+ x 1)) (= y.n (+ y x)))",
                 "(<= y 20)") +
             "(define-fun .q () Bool (! (>= " + p + "y 0) :invar-property 1))\n");
        env->initialize(1);
        OptionsManager opts;
        std::unique_ptr<Prover> prover(new_ic3_prover(&env->logger(), &env->model(), &opts, 1));
        ASSERT_NE(dynamic_cast<IC3SmtAbsAxioms *>(prover.get()), nullptr);
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(prover->prove(0), l_False);
            Witness trace;
            EXPECT_GE(prover->get_counterexample_trace(trace), -1);
            EXPECT_FALSE(trace.empty());
            EXPECT_EQ(prover->prove(1), l_True);
            Witness inv;
            ASSERT_TRUE(prover->get_final_invariant(inv));
            EXPECT_TRUE(wc.check_safe(1, inv));
        }
    }
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// Over the implicit abstraction the liveness set-up and every liveness
// step are logged at level 4: the kind of property, the method, the
// k-liveness record, each refinement and each increment of K.
TEST_F(VexilTest, LivenessStepsAreLogged)
{
    struct Row {
        const char *mode, *init, *trans, *prop;
        std::vector<const char *> lines;
    } rows[] = {
        // x reaches y = 3 and stays: K grows to 3.
        {"2", "(and (= x 0) (= y 3))", "(and (= x.n (ite (< x y) (+ x 1) x)) (= y.n y))", "(>= x y)",
         {"the property is a liveness one\nusing k-liveness\nk_var = ", "performing liveness refinement with k-liveness (or k-zeno)\n",
          "incrementing k-liveness counter\n"}},
        // x counts down from any natural number: a lasso to refine.
        {"1", "(and (<= 0 x) (<= 0 y))", "(and (= x.n (ite (< 0 x) (- x 1) x)) (= y.n y))", "(<= x 0)",
         {"the property is a liveness one\nusing abstract liveness-to-safety\n",
          "performing liveness refinement with abstract liveness-to-safety\n"}},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("live.mode ") + row.mode);
        load(sys("lg" + std::to_string(n++), row.init, row.trans, row.prop, ":live-property"));
        env->set_option("live.mode", row.mode);
        env->set_verbosity(2);
        env->initialize(1);
        ::testing::internal::CaptureStderr();
        bool holds = env->prove(0);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(holds);
        for (const char *l : row.lines) EXPECT_NE(log.find(l), std::string::npos) << l << "\n" << log.substr(0, 2000);
        // The liveness figures: K for k-liveness, the encoding's predicates
        // and ranking relations for liveness to safety.
        const Stats s = env->stats();
        const bool l2s = std::string(row.mode) == "1";
        EXPECT_GT(stat(s, "num_liveness_refinements"), 0);
        EXPECT_TRUE(has_stat(s, "liveness_refinement_time"));
        EXPECT_EQ(has_stat(s, "liveness_klive_reached_k"), !l2s);
        EXPECT_EQ(has_stat(s, "num_liveness_predicates"), l2s);
        EXPECT_EQ(has_stat(s, "num_liveness_rankrels"), l2s);
        if (!l2s) {
            EXPECT_EQ(stat(s, "liveness_klive_reached_k"), 3);
        }
    }
    // Mode 0 sets the k-liveness record up as well.
    load(sys("lg0", "(= x 0)", "(= x.n x)", "(= x 0)", ":live-property"));
    env->set_option("live.mode", "0");
    env->set_verbosity(2);
    env->initialize(1);
    ::testing::internal::CaptureStderr();
    try {
        env->prove(0);
    } catch (Exception &) {
    }
    const std::string log0 = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log0.find("using k-liveness\nk_var = .{kz-K}"), std::string::npos) << log0.substr(0, 2000);
    // An invariant property has none of them.
    load(sys("lg_inv", "(= x 0)", "(= x.n x)", "(= x 0)"));
    env->initialize(1);
    EXPECT_TRUE(env->prove(0));
    EXPECT_FALSE(has_stat(env->stats(), "num_liveness_refinements"));
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// Time t, a flag b set once t reaches 5: F G b holds on non-Zeno paths.
const char *kTimedVmt =
    "(declare-fun t () Real)(declare-fun tn () Real)(declare-fun b () Bool)(declare-fun bn () Bool)"
    "(declare-fun d () Real)"
    "(define-fun s0 () Real (! t :next tn :kzeno-time-var true))"
    "(define-fun s1 () Bool (! b :next bn))"
    "(define-fun i () Bool (! (and (= t 0.0) (not b)) :init true))"
    "(define-fun tr () Bool (! (and (>= d 0.0) (= tn (+ t d)) (= bn (or b (>= tn 5.0)))) :trans true))"
    "(define-fun bd () Real (! 5.0 :kzeno-bound 0))"
    "(define-fun p () Bool (! b :live-property 0))";

// Over the implicit abstraction a k-zeno step hands its predicates over
// once it is logged: the counter's atom, then, when the step installed a
// new bound, its condition and the bound equation.
TEST_F(VexilTest, KZenoStepsHandOverTheirPredicates)
{
    struct Row {
        const char *frequency;
        std::vector<std::string> kinds; // after the first step: c counter, g condition, e equation
    } rows[] = {
        {"0", {"c", "g", "e"}}, // a bound at every step
        {"-1", {"c"}},          // the bound stays
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("frequency ") + row.frequency);
        load(kTimedVmt);
        env->set_option("live.mode", "2");
        env->set_option("live.kzeno_increment_frequency", row.frequency);
        env->set_option("live.kzeno_increment", "2");
        env->set_verbosity(4);
        env->initialize(1);
        ::testing::internal::CaptureStderr();
        bool holds = false;
        try {
            holds = env->prove(0);
        } catch (Exception &) {
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(holds);
        const size_t at = log.find("incrementing k-zeno, with condition: true and increment: ");
        ASSERT_NE(at, std::string::npos) << log.substr(0, 3000);
        std::istringstream in(log.substr(log.find('\n', at) + 1));
        std::vector<std::string> kinds;
        for (std::string line; std::getline(in, line) && line.find("adding predicate ") != std::string::npos;) {
            const std::string p = line.substr(line.find(": ") + 2);
            kinds.push_back(p.find("<=") != std::string::npos ? "c" : p.find('=') != std::string::npos ? "e" : "g");
        }
        EXPECT_EQ(kinds, row.kinds) << log.substr(at, 2000);
    }
}

} // namespace
} // namespace trux::ic3::testing
