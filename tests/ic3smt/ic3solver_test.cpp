// The IC3 solver interface: the registry of back-end factories, the SMT
// back end's contract (activation variables, labelled formulas, cores as
// complements of assumptions, clause groups, models), and the debugger
// modules' views of the system (a fresh back end that answers queries on
// the unrolling, the unroller, the formulas, the factory).
#include "ic3smt/ic3core.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3smtparam.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/predrefminimizer.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/smtgeneralizer.h"
#include "ic3smt/unroller.h"
#include "smt/api/environment.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace trux::ic3::testing {
namespace {

const char *kCounter = "(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
                       "(define-fun .i () Bool (! (= x 0) :init true))"
                       "(define-fun .t () Bool (! (= x.n (+ x 1)) :trans true))"
                       "(define-fun .p () Bool (! (< x 1) :invar-property 0))";

class IC3SolverTest : public Ic3Fixture {
protected:
    void SetUp() override
    {
        load(kCounter);
        env->initialize(0);
        model = &env->model();
    }
    std::unique_ptr<IC3SatSolver> back_end(bool force_model)
    {
        return std::unique_ptr<IC3SatSolver>(
            IC3SolverFactory::get("parvend")->new_satsolver(model, &opts, true, force_model));
    }
    TheoryLit lit(const char *text) { return term_to_lit(tm, parse(text)); }
    // A solver for the state in which the initial states are labelled either
    // `every` (no constraint: every satisfiable cube meets them) or `none`
    // (an unsatisfiable constraint); the state starts with `none`.
    struct InitialChoice {
        TheoryLit every, none;
    };
    InitialChoice give_initial_states(IC3State &st)
    {
        auto *s = new IC3LabelledSolverAdapter(tm, 1000);
        st.solver = s;
        st.trans_label = s->new_var();
        st.bad_label = s->new_var();
        InitialChoice c{s->new_var(), s->new_var()};
        s->add_formula(parse("(and (>= x 1) (<= x 0))"), c.none);
        st.init_label = c.none;
        return c;
    }

    ModelManager *model = nullptr;
    OptionsManager opts;
};

TEST_F(IC3SolverTest, Registry)
{
    IC3SolverFactory *f = IC3SolverFactory::get("parvend");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(IC3SolverFactory::get("parvend"), f);
    for (const char *bad : {"Parvend", "", "parvend "}) EXPECT_EQ(IC3SolverFactory::get(bad), nullptr) << bad;
    EXPECT_EQ(IC3SolverFactory::get_names(), std::vector<std::string>{"parvend"});
    EXPECT_EQ(IC3SolverFactory::get(&opts), f);
    SmtAbstractor abstractor(model, true);
    std::unique_ptr<SmtAbsRefiner> refiner(f->new_absrefiner(&abstractor, &opts));
    EXPECT_NE(dynamic_cast<SmtItpAbsRefiner *>(refiner.get()), nullptr);
    EXPECT_EQ(f->get_solveropts(&opts)->reset_frequency, 1000);
    opts.set_option("parvend", "reset_frequency", "5");
    opts.update_options(0);
    EXPECT_EQ(f->get_solveropts(&opts)->reset_frequency, 5);
}

// The interface's own bodies, on a back end that gives only the required
// operations: the short clause forms pass their literals in argument order
// to the vector form (the two- and three-literal ones return its handle),
// and an approximate solve is a full one, never undecided.
TEST(IC3SatSolverDefaults, ShortClausesAndApproximateSolve)
{
    struct Recorder : IC3SatSolver {
        std::vector<std::vector<TheoryLit>> clauses;
        bool answer = true;
        int solves = 0;
        TheoryLit new_var() override { return TheoryLit(); }
        void add_formula(const Term_ *, TheoryLit) override {}
        const void *add_clause(const std::vector<TheoryLit> &c) override
        {
            clauses.push_back(c);
            return &clauses.back();
        }
        using IC3SatSolver::add_clause;
        bool solve(const std::vector<TheoryLit> &) override
        {
            ++solves;
            return answer;
        }
        lbool get_model_value(TheoryLit) override { return l_Undef; }
        void get_unsat_core(hsh::HashSet<TheoryLit> &) override {}
        void reset_heuristics() override {}
        void begin_temp_clauses() override {}
        void end_temp_clauses() override {}
        void begin_perm_clauses() override {}
        void end_perm_clauses() override {}
        void begin_gc_clauses(TheoryLit) override {}
        const void *gc_mark_clause(const void *h, const std::vector<TheoryLit> *, bool) override { return h; }
        TheoryLit end_gc_clauses() override { return TheoryLit(); }
        bool build_smt_model() override { return false; }
        const Term_ *get_smt_model_value(const Term_ *) override { return nullptr; }
        bool has_var(const Term_ *) override { return false; }
        void ensure_var(const Term_ *) override {}
    } r;
    r.clauses.reserve(8);
    TermManager tm;
    const Term_ *a = tm.make_constant(tm.make_symbol("a", tm.bool_type));
    const Term_ *b = tm.make_constant(tm.make_symbol("b", tm.bool_type));
    const Term_ *c = tm.make_constant(tm.make_symbol("c", tm.bool_type));
    TheoryLit la(a, false), nb(b, true), lc(c, false);
    IC3SatSolver &s = r;
    s.add_clause(nb);
    ASSERT_EQ(r.clauses.size(), 1u);
    EXPECT_EQ(r.clauses[0], std::vector<TheoryLit>{nb});
    const void *h2 = s.add_clause(la, nb);
    EXPECT_EQ(h2, &r.clauses[1]);
    EXPECT_EQ(r.clauses[1], (std::vector<TheoryLit>{la, nb}));
    const void *h3 = s.add_clause(lc, la, nb);
    EXPECT_EQ(h3, &r.clauses[2]);
    EXPECT_EQ(r.clauses[2], (std::vector<TheoryLit>{lc, la, nb}));
    for (bool answer : {true, false}) {
        r.answer = answer;
        for (uint64_t limit : {uint64_t(0), uint64_t(1), UINT64_MAX}) {
            EXPECT_EQ(s.solve_approx({la}, limit), answer ? l_True : l_False) << limit;
        }
    }
    EXPECT_EQ(r.solves, 6);
    EXPECT_FALSE(s.add_preferred_for_branching(la));
}

// The abstractor replaces exactly the selected next-state variables (the
// Boolean ones only with Boolean abstraction on), memoises, and makes the
// copy of a variable only when a term needs it: a model variable named
// like the copy of y fails the abstraction of y's next state alone.
TEST_F(IC3SolverTest, AbstractorReplacesSelectedNextStateVariables)
{
    load("(declare-fun ax () Int)(declare-fun ax.n () Int)(define-fun .ax () Int (! ax :next ax.n))"
         "(declare-fun ab () Bool)(declare-fun ab.n () Bool)(define-fun .ab () Bool (! ab :next ab.n))"
         "(declare-fun ay () Int)(declare-fun ay.n () Int)(define-fun .ay () Int (! ay :next ay.n))"
         "(declare-fun .anextay () Int)(declare-fun .anextay.n () Int)"
         "(define-fun .cy () Int (! .anextay :next .anextay.n))"
         "(define-fun .i () Bool (! (= ax 0) :init true))"
         "(define-fun .t () Bool (! (and (= ax.n (+ ax 1)) (= ab.n ab) (= ay.n ay)) :trans true))"
         "(define-fun .p () Bool (! (< ax 1) :invar-property 0))");
    env->initialize(0);
    model = &env->model();
    const Term_ *f = parse("(and (<= (+ ax.n 1) ax) ab.n)");
    for (bool bools : {false, true}) {
        SCOPED_TRACE(bools);
        SmtAbstractor a(model, bools);
        EXPECT_EQ(a.abstract(parse("(= ax 0)")), parse("(= ax 0)"));
        const Term_ *g = a.abstract(f);
        EXPECT_EQ(a.abstract(f), g);
        const Term_ *x = a.get_abstract_var(parse("ax.n"));
        EXPECT_EQ(x->to_str(), ".anextax");
        EXPECT_TRUE(a.is_abstract_var(x));
        EXPECT_FALSE(a.is_abstract_var(parse("ax")));
        const Term_ *b = bools ? a.get_abstract_var(parse("ab.n")) : parse("ab.n");
        EXPECT_EQ(g, tm->make_and(tm->make_leq(tm->make_plus(x, tm->make_number(1)), parse("ax")), b));
        try {
            a.abstract(parse("(< ay.n 3)"));
            ADD_FAILURE() << "no clash";
        } catch (Exception &e) {
            EXPECT_STREQ(e.what(), "aux var clashing with model var");
        }
    }
}

// The predicate set of the refiner base: no link before a predicate; the
// initial predicates are the atoms of the property and the initial formula,
// the model's declared predicates and the given ones, in ascending term id
// (Boolean variables only with abstract_bool_vars; declared and given ones
// are not checked against the atoms, so px = 0 and pb come twice),
// computed once; the base cannot refine and has no trace; a trace is
// checked for good on the concrete unrolling.
TEST_F(IC3SolverTest, RefinerBasePredicateSet)
{
    load("(declare-fun px () Int)(declare-fun px.n () Int)(define-fun .px () Int (! px :next px.n))"
         "(declare-fun pb () Bool)(declare-fun pb.n () Bool)(define-fun .pb () Bool (! pb :next pb.n))"
         "(define-fun .i () Bool (! (= px 0) :init true))"
         "(define-fun .t () Bool (! (and (= px.n (+ px 1)) (= pb.n pb)) :trans true))"
         "(define-fun .p () Bool (! (and (<= px 5) pb) :invar-property 0))"
         "(define-fun .q1 () Bool (! pb :predicate true))"
         "(define-fun .q2 () Bool (! (< px 9) :predicate true))");
    env->initialize(0);
    model = &env->model();
    for (bool bools : {true, false}) {
        SCOPED_TRACE(bools);
        SmtAbstractor abstractor(model, bools);
        SmtAbsRefiner r(&abstractor, &opts);
        r.abstract_bool_vars = bools;
        r.initialize(parse("(and (<= px 5) pb)"));
        EXPECT_EQ(r.predicate_link(), tm->true_term);
        r.add_initial_predicates({parse("(= px 0)")});
        std::vector<const Term_ *> want = {parse("(<= px 5)"), parse("(= px 0)"), parse("(< px 9)"),
                                           parse("(= px 0)")};
        if (bools) want.insert(want.end(), {parse("pb"), parse("pb")});
        std::sort(want.begin(), want.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        const std::vector<const Term_ *> got = r.get_initial_predicates();
        EXPECT_EQ(got, want);
        EXPECT_EQ(r.get_all_predicates(), want);
        EXPECT_EQ(r.get_initial_predicates(), got);
        EXPECT_EQ(r.get_all_predicates().size(), want.size());
        Witness out = {{lit("(= px 0)")}};
        EXPECT_EQ(r.get_counterexample_trace(out), -2);
        EXPECT_EQ(out.size(), 1u);
        try {
            r.refine({});
            ADD_FAILURE() << "the base refined";
        } catch (Prover::error &e) {
            EXPECT_STREQ(e.what(), "refinement failure: ");
            EXPECT_EQ(e.code(), -5);
        }
        EXPECT_TRUE(r.debug_check_concrete_bug({{lit("(= px 0)")}, {lit("(= px 1)")}}));
        EXPECT_FALSE(r.debug_check_concrete_bug({{lit("(= px 0)")}, {lit("(= px 2)")}}));
        EXPECT_NE(r.predicate_link(), tm->true_term);
        r.set_predicates({});
        EXPECT_EQ(r.predicate_link(), tm->true_term);
        EXPECT_TRUE(r.get_all_predicates().empty());
        // Atoms: a Boolean variable counts, an atom is counted once and
        // not entered.
        EXPECT_EQ(SmtAbsRefiner::count_atoms(model, parse("(or (and pb (not (< px 3))) (< px 3))")), 2u);
        EXPECT_EQ(SmtAbsRefiner::count_atoms(model, tm->true_term), 0u);
        EXPECT_EQ(SmtAbsRefiner::count_atoms(model, parse("(= (ite pb px 0) 1)")), 1u);
    }
}

// The minimizer on the counter, with the trace x = 0, x = 5: the link of
// the candidate x = 5 alone makes it infeasible (core: its label, a
// failure); x = 7 is dropped; both limits 0 ask nothing; negative limits
// end after the failure instead of asking the same question for ever.
TEST_F(IC3SolverTest, PredicateMinimizerLimits)
{
    SmtAbstractor abstractor(model, true);
    Unroller u(model);
    PredRefMinimizer m(model, &opts, &abstractor, &u);
    const Witness trace = {{lit("(= x 0)")}, {lit("(= x 5)")}};
    struct Row {
        int maxiter, maxfail;
        std::vector<const char *> cands, kept;
        bool answer;
    } rows[] = {
        {1, 1, {"(= x 5)"}, {"(= x 5)"}, true},
        {1, 1, {"(= x 7)", "(= x 5)"}, {"(= x 5)"}, true},
        {0, 1, {"(= x 7)"}, {"(= x 7)"}, true},
        {1, 0, {"(= x 7)"}, {"(= x 7)"}, true},
        {1, 1, {"(= x 7)"}, {"(= x 7)"}, false},
        {-1, -1, {"(= x 7)", "(= x 5)"}, {"(= x 5)"}, true},
        {3, -1, {"(= x 5)"}, {"(= x 5)"}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.maxiter) + " " + std::to_string(row.maxfail) + " " + row.cands[0]);
        opts.vexil.refine_minimize_preds_maxiter = row.maxiter;
        opts.vexil.refine_minimize_preds_maxfail = row.maxfail;
        std::vector<const Term_ *> cands, kept;
        for (const char *c : row.cands) cands.push_back(parse(c));
        for (const char *c : row.kept) kept.push_back(parse(c));
        EXPECT_EQ(m(trace, model->trans(), tm->true_term, cands), row.answer);
        EXPECT_EQ(cands, kept);
    }
}

// The refiner's debugging views on the counter (x from 0, up by one) with
// the predicates x = 0 and x < 1: from x = 0 the abstract successor has
// x < 1 false, so "x < 1 false" follows and "x = 0 again" does not (its
// labels are printed); a first cube outside the initial states fails at
// once. The two dumps are call traces with one check per problem.
TEST_F(IC3SolverTest, RefinerDebugViews)
{
    SmtAbstractor abstractor(model, true);
    std::unique_ptr<SmtAbsRefiner> base(IC3SolverFactory::get("parvend")->new_absrefiner(&abstractor, &opts));
    SmtItpAbsRefiner *refiner = dynamic_cast<SmtItpAbsRefiner *>(base.get());
    ASSERT_NE(refiner, nullptr);
    refiner->initialize(parse("(< x 1)"));
    refiner->set_predicates({parse("(= x 0)"), parse("(< x 1)")});
    TheoryLit zero = lit("(= x 0)"), below = lit("(< x 1)");
    EXPECT_TRUE(refiner->debug_check_abstraction({{zero}, {~below}}));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(refiner->debug_check_abstraction({{zero}, {zero}}));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(".pred."), std::string::npos);
    EXPECT_FALSE(refiner->debug_check_abstraction({{~zero}, {~below}}));
    auto checks = [](const std::string &file) {
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), w = "(check-sat";
        size_t n = 0;
        for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) ++n;
        return n;
    };
    std::string file = ::testing::TempDir() + "/refiner_dump.smt2";
    refiner->debug_dump_interpolation({{zero}, {zero}, {~below}}, file);
    EXPECT_EQ(checks(file), 1u);
    refiner->debug_dump_interpolants({{zero}, {zero}, {~below}}, {parse("(< x 1)"), parse("(< x 2)")}, file);
    EXPECT_EQ(checks(file), 2u);
}

// A real abstract counterexample read back as a concrete trace: every step,
// the last one included, holds each state and input variable and each
// application of an uninterpreted function shown over the values of its
// arguments. With integers and functions together the model comes from
// the plain solving role, computed again.
TEST_F(IC3SolverTest, RealCounterexampleTraceHoldsInputsAndFunctionValues)
{
    load("(declare-fun f (Int) Int)(declare-fun y () Int)(declare-fun y.n () Int)(declare-fun i () Int)"
         "(define-fun .y () Int (! y :next y.n))"
         "(define-fun .init () Bool (! (= y 0) :init true))"
         "(define-fun .t () Bool (! (= y.n (+ y i)) :trans true))"
         "(define-fun .p () Bool (! (< (f y) 5) :invar-property 0))");
    env->initialize(0);
    model = &env->model();
    SmtAbstractor abstractor(model, true);
    std::unique_ptr<SmtAbsRefiner> refiner(IC3SolverFactory::get("parvend")->new_absrefiner(&abstractor, &opts));
    refiner->initialize(parse("(< (f y) 5)"));
    refiner->set_predicates({parse("(= y 0)"), parse("(< (f y) 5)")});
    ASSERT_FALSE(refiner->refine({{lit("(= y 0)")}, {~lit("(< (f y) 5)")}}));
    Witness trace;
    ASSERT_EQ(refiner->get_counterexample_trace(trace), -1);
    ASSERT_EQ(trace.size(), 2u);
    for (size_t k = 0; k < trace.size(); ++k) {
        std::string text;
        for (const TheoryLit &l : trace[k]) text += l.atom()->to_str() + " ";
        EXPECT_NE(text.find("y"), std::string::npos) << k << ": " << text;
        EXPECT_NE(text.find(" i "), std::string::npos) << k << ": " << text;
        // (f y) is shown as f of a number, never over the variable.
        EXPECT_NE(text.find("(f "), std::string::npos) << k << ": " << text;
        EXPECT_EQ(text.find("(f y)"), std::string::npos) << k << ": " << text;
    }
}

TEST_F(IC3SolverTest, BackEndContract)
{
    std::unique_ptr<IC3SatSolver> s = back_end(false);
    TheoryLit a = s->new_var(), b = s->new_var(), c = s->new_var();
    EXPECT_EQ(a.atom()->to_str(), ".!1");
    EXPECT_EQ(b.atom()->to_str(), ".!2");
    EXPECT_EQ(c.atom()->to_str(), ".!3");
    EXPECT_FALSE(a.negated());
    // x <= 0 under a, x >= 1 under c: contradictory only with both on.
    s->add_formula(parse("(<= x 0)"), a);
    s->add_formula(parse("(>= x 1)"), c);
    EXPECT_TRUE(s->solve({a, ~c}));
    EXPECT_FALSE(s->solve({a, b, c}));
    hsh::HashSet<TheoryLit> core;
    s->get_unsat_core(core);
    EXPECT_TRUE(core.count(~a) && core.count(~c));
    EXPECT_FALSE(core.count(~b) || core.count(b));
    EXPECT_EQ(s->solve_approx({a, c}, 1), l_False);
    EXPECT_EQ(s->solve_approx({a}, 1000), l_True);
    {
        // An approximate query is decided in full whatever its decision
        // limit, and a model switched off is still read.
        TheoryLit g = s->new_var(), p = s->new_var(), q = s->new_var(), r = s->new_var();
        s->add_clause({~g, p, q});
        s->add_clause({~g, ~p, r});
        s->add_clause({~g, ~q, r});
        s->add_clause({~g, lit("(<= x 2)")});
        s->enable_model(false);
        EXPECT_EQ(s->solve_approx({g, ~r}, 1), l_False);
        EXPECT_EQ(s->solve_approx({g}, 1), l_True);
        EXPECT_EQ(s->get_model_value(r), l_True);
        EXPECT_EQ(s->get_model_value(lit("(<= x 2)")), l_True);
        s->enable_model(true);
    }
    // A model value: the label as assumed, an atom never given l_Undef.
    EXPECT_EQ(s->get_model_value(a), l_True);
    EXPECT_EQ(s->get_model_value(~a), l_False);
    EXPECT_EQ(s->get_model_value(lit("(<= x 7)")), l_Undef);
    EXPECT_FALSE(s->has_var(parse("(<= x 7)")));
    s->ensure_var(parse("(<= x 7)"));
    EXPECT_TRUE(s->has_var(parse("(<= x 7)")));
    // Without a forced model there is no SMT model.
    EXPECT_FALSE(s->build_smt_model());
    EXPECT_EQ(s->get_smt_model_value(parse("x")), nullptr);
    // A two-literal clause in a temporary group that a check has opened in
    // the CDCL solver: gone after the group ends. One added before that
    // check goes in at the depth the CDCL solver has and outlives the group.
    s->begin_temp_clauses();
    EXPECT_TRUE(s->solve({a, b}));
    s->add_clause(~a, ~b);
    EXPECT_FALSE(s->solve({a, b}));
    s->end_temp_clauses();
    EXPECT_TRUE(s->solve({a, b}));
    {
        TheoryLit d = s->new_var(), e = s->new_var();
        s->begin_temp_clauses();
        const void *h = s->add_clause(~d, ~e);
        EXPECT_NE(h, nullptr);
        EXPECT_FALSE(s->solve({d, e}));
        s->end_temp_clauses();
        EXPECT_FALSE(s->solve({d, e}));
        // Collected, the clause is gone.
        s->begin_gc_clauses(TheoryLit());
        EXPECT_EQ(s->gc_mark_clause(h, nullptr, true), h);
        EXPECT_EQ(s->end_gc_clauses().atom(), nullptr);
        EXPECT_FALSE(s->solve({d, e}));
        s->begin_gc_clauses(TheoryLit());
        EXPECT_EQ(s->gc_mark_clause(h, nullptr, false), h);
        EXPECT_EQ(s->end_gc_clauses().atom(), nullptr);
        EXPECT_TRUE(s->solve({d, e}));
    }
    // A permanent bracket without an open group changes nothing.
    s->begin_perm_clauses();
    s->add_clause(~b);
    s->end_perm_clauses();
    EXPECT_FALSE(s->solve({b}));
    EXPECT_EQ(s->gc_mark_clause(nullptr, nullptr, false), nullptr);
    EXPECT_EQ(s->end_gc_clauses().atom(), nullptr);
    // An unlabelled formula holds for good.
    s->add_formula(parse("(= x 3)"), TheoryLit());
    EXPECT_FALSE(s->solve({a}));
    // Branching preferences: granted for a Boolean constant, refused by
    // the context for a theory atom.
    EXPECT_TRUE(s->add_preferred_for_branching(~b));
    EXPECT_THROW(s->add_preferred_for_branching(lit("(<= x 7)")), Exception);
}

// A check the context leaves undecided (here every check: the role's
// context runs no search) is no refutation: solve raises Prover::error
// (-4), and solve_approx tells it apart as l_Undef, so that the callers
// which read a core from a refutation (the invariant reducer, CTIGAR's
// lifting, the parameter layer check) do not read one into it.
TEST_F(IC3SolverTest, BackEndUndecidedApproximateQuery)
{
    opts.set_option("parvend-ic3solver", "debug.solver_enabled", "false");
    opts.update_options(0);
    std::unique_ptr<IC3SatSolver> s = back_end(false);
    TheoryLit a = s->new_var();
    s->add_formula(parse("(<= x 0)"), a);
    try {
        s->solve({a});
        ADD_FAILURE() << "an undecided check answered";
    } catch (Prover::error &e) {
        EXPECT_EQ(e.code(), -4);
    }
    EXPECT_EQ(s->solve_approx({a}, 0), l_Undef);
}

// 0 <= r <= 2 and exp r = 3 holds at r = ln 3; the context cannot decide
// it, and solve must not call it unsatisfiable: the environment's failure
// (no new lemma) reaches the caller, or the check answers sat.
TEST_F(IC3SolverTest, BackEndUndecidedTranscendentalQuery)
{
    rvar("r");
    std::unique_ptr<IC3SatSolver> s = back_end(false);
    s->add_formula(parse("(and (<= 0.0 r) (<= r 2.0) (= (exp r) 3.0))"), TheoryLit());
    bool answered = false, sat = false;
    try {
        sat = s->solve({});
        answered = true;
    } catch (Prover::error &e) {
        EXPECT_EQ(e.code(), -4);
    } catch (Exception &e) {
        EXPECT_EQ(std::string(e.what()).rfind("unknown", 0), 0u) << e.what();
    }
    if (answered) {
        EXPECT_TRUE(sat);
    }
}

// Forgetting the learnt clauses between queries changes no answer, also
// inside a temporary group whose facts rest on learnt reasons: five pigeons
// in four holes (many conflicts to learn from), each pigeon's clause guarded.
TEST_F(IC3SolverTest, ResetHeuristicsKeepsEveryAnswer)
{
    std::unique_ptr<IC3SatSolver> s = back_end(false);
    const int pigeons = 5, holes = 4;
    std::vector<std::vector<TheoryLit>> in(pigeons);
    for (auto &row : in) {
        for (int h = 0; h < holes; ++h) row.push_back(s->new_var());
    }
    std::vector<TheoryLit> guard;
    for (int p = 0; p < pigeons; ++p) {
        guard.push_back(s->new_var());
        std::vector<TheoryLit> c = in[p];
        c.push_back(~guard[p]);
        s->add_clause(c);
    }
    // The check opens the group in the CDCL solver, which the clauses
    // below then join.
    s->begin_temp_clauses();
    EXPECT_TRUE(s->solve({}));
    for (int h = 0; h < holes; ++h) {
        for (int p = 0; p < pigeons; ++p) {
            for (int q = p + 1; q < pigeons; ++q) s->add_clause(~in[p][h], ~in[q][h]);
        }
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(s->solve(guard)) << round;
        std::vector<TheoryLit> four(guard.begin(), guard.end() - 1);
        EXPECT_TRUE(s->solve(four)) << round;
        s->reset_heuristics();
        // Right after the reset the core (as a clause) still names guards only.
        EXPECT_FALSE(s->solve(guard)) << round;
        hsh::HashSet<TheoryLit> core;
        s->get_unsat_core(core);
        EXPECT_FALSE(core.empty()) << round;
        for (TheoryLit l : core)
            EXPECT_NE(std::find(guard.begin(), guard.end(), ~l), guard.end()) << round;
    }
    s->end_temp_clauses();
    s->reset_heuristics();
    EXPECT_TRUE(s->solve(guard));
    s->reset_heuristics();
    EXPECT_TRUE(s->solve(guard));
}

// parvendopts hands out one record and overwrites its configuration at
// every call; a solver built from it keeps its own copy. Asking for the
// quantifier-elimination role after the main solver was made, and a rebuild
// of that solver (reset frequency 1), leave the main solver with the IC3
// solver role's configuration.
TEST_F(IC3SolverTest, OtherRolesLeaveTheMainSolverAsBuilt)
{
    opts.update_options(0);
    ParvendOptions &rec = opts.parvendopts(OptionsManager::IC3SOLVER);
    IC3LabelledSolverAdapter main(tm, 1, &rec.config);
    IC3LabelledSolver &s = main.trux();
    ASSERT_TRUE(s.config().theory.bv.enabled);
    ASSERT_TRUE(s.config().theory.euf.enabled);
    EXPECT_EQ(&opts.parvendopts(OptionsManager::QELIM), &rec);
    EXPECT_FALSE(rec.config.theory.bv.enabled);
    EXPECT_FALSE(rec.config.theory.euf.enabled);
    const Term_ *l = s.new_var(), *dead = s.new_var();
    s.add_labelled(l, bvar("om_p"));
    s.kill(dead);
    EXPECT_EQ(s.solve({TheoryLit(l, false), TheoryLit(bvar("om_p"), true)}), l_False);
    EXPECT_EQ(s.num_resets(), 1u);
    EXPECT_TRUE(s.config().theory.bv.enabled);
    EXPECT_TRUE(s.config().theory.euf.enabled);
    EXPECT_TRUE(s.config().model_generation);
}

// The five role configurations from configuration text and the feature
// word: the role defaults under the user's values, the forced settings over
// them, one solver option table for all roles (a role section reaches the
// roles built after it), and the default section applied last.
TEST_F(IC3SolverTest, RoleConfigurationsFromTextAndFeatures)
{
    using R = OptionsManager;
    auto roles = [](const char *text, unsigned features) {
        std::unique_ptr<OptionsManager> o(new OptionsManager());
        std::istringstream in(text);
        EXPECT_TRUE(o->load(in)) << text;
        o->update_options(features);
        return o;
    };
    const Configuration defaults;
    auto o = roles("", 0);
    EXPECT_TRUE(o->role_config(R::SOLVER).theory.bv.eager);
    EXPECT_EQ(o->role_config(R::SOLVER).theory.euf.enabled, defaults.theory.euf.enabled);
    const Configuration &q = o->role_config(R::QELIM);
    EXPECT_FALSE(q.theory.euf.enabled || q.theory.arr.enabled || q.theory.bv.enabled || q.theory.fp.enabled);
    EXPECT_TRUE(q.model_generation);
    // EUF only where the model needs it.
    for (unsigned features : {unsigned(FEAT_ARITH), unsigned(FEAT_ARITH | FEAT_ARRAY)}) {
        o = roles("", features);
        for (R::ParvendMode r : {R::SOLVER, R::ITP, R::ITPGEN, R::IC3SOLVER}) {
            EXPECT_EQ(o->role_config(r).theory.euf.enabled, features != FEAT_ARITH && defaults.theory.euf.enabled)
                << features << " role " << r;
        }
    }
    o = roles("[parvend]\ninterpolation = false\n", FEAT_ARITH);
    EXPECT_FALSE(o->role_config(R::SOLVER).interpolation);
    EXPECT_TRUE(o->role_config(R::ITP).interpolation);
    EXPECT_TRUE(o->role_config(R::ITPGEN).interpolation);
    o = roles("[parvend-solver]\ntheory.la.split_rat_eq = true\n", FEAT_ARITH);
    for (R::ParvendMode r : {R::SOLVER, R::ITP, R::ITPGEN, R::IC3SOLVER}) {
        EXPECT_TRUE(o->role_config(r).theory.la.split_rat_eq) << r;
    }
    o = roles("[parvend-itp]\ntheory.la.laz_enabled = true\n[default]\ntheory.la.laz_enabled = false\n", FEAT_ARITH);
    EXPECT_FALSE(o->role_config(R::ITP).theory.la.laz_enabled);
    EXPECT_FALSE(o->role_config(R::SOLVER).theory.la.laz_enabled);
    EXPECT_EQ(o->parvend.reset_frequency, 1000);
    // "reset_frequency" is a signed solver option: a negative value (no
    // periodic rebuild) is taken, a text that is no number is refused.
    o = roles("[parvend]\nreset_frequency = -1\n", FEAT_ARITH);
    EXPECT_EQ(o->parvend.reset_frequency, -1);
    std::unique_ptr<OptionsManager> bad(new OptionsManager());
    std::istringstream text("[parvend-ic3solver]\nreset_frequency = often\n");
    EXPECT_FALSE(bad->load(text));
}

// A back end with a forced model builds SMT models while the role's own
// configuration stays as it was; a negative label a guards "a or f".
TEST_F(IC3SolverTest, ForcedModelLeavesTheRoleAsFound)
{
    const bool before = opts.parvendopts(OptionsManager::IC3SOLVER).config.model_generation;
    std::unique_ptr<IC3SatSolver> s = back_end(true);
    EXPECT_EQ(opts.parvendopts(OptionsManager::IC3SOLVER).config.model_generation, before);
    EXPECT_TRUE(s->build_smt_model());
    TheoryLit a = s->new_var();
    s->add_formula(parse("(= x 7)"), ~a);
    ASSERT_TRUE(s->solve({~a}));
    EXPECT_EQ(s->get_smt_model_value(parse("x")), tm->make_number(7));
    EXPECT_TRUE(s->solve({a, lit("(<= x 0)")}));
}

// Model values of theory atoms that the clauses hold with one sign only:
// x <= 2 is false (x = 5) but only its positive literal occurs, so nothing
// forced the theory to make it false and it reads undefined; once a clause
// holds its negation as well it reads false. The Boolean variable b, false
// by assumption and only positive in the clauses, keeps its value; so does
// the complement of a one-sign atom when asked for (the literal's value is
// what is compared).
TEST_F(IC3SolverTest, BackEndModelValuesFollowPolarity)
{
    TheoryLit le2 = lit("(<= x 2)"), next_le2 = lit("(<= x.n 2)"), b(bvar("pol_b"), false);
    ASSERT_FALSE(le2.negated());
    struct Row {
        bool negative_too;
        lbool le2, not_le2;
    } rows[] = {
        {false, l_Undef, l_True},
        {true, l_False, l_True},
    };
    for (const Row &r : rows) {
        std::unique_ptr<IC3SatSolver> s = back_end(false);
        s->add_formula(parse("(and (= x 5) (= x.n 0))"), TheoryLit());
        s->add_clause(le2, next_le2);
        s->add_clause(b, next_le2);
        if (r.negative_too) s->add_clause(~le2, next_le2);
        ASSERT_TRUE(s->solve({~b}));
        EXPECT_EQ(s->get_model_value(le2), r.le2) << r.negative_too;
        EXPECT_EQ(s->get_model_value(~le2), r.not_le2) << r.negative_too;
        EXPECT_EQ(s->get_model_value(next_le2), l_True);
        EXPECT_EQ(s->get_model_value(b), l_False);
    }
}

// The parameter-region generaliser's context holds the transition
// relation (x.n = x + 1) and every blocked region for good; a region
// blocked inside a backtrack point goes with it.
TEST_F(IC3SolverTest, ParamGeneralizerBlocksRegions)
{
    SmtParamGeneralizer g(model, &opts);
    trux::Environment *e = g.environment();
    auto check = [&](const char *f) {
        e->push_backtrack_point();
        e->set_interpolation_group(e->new_interpolation_group());
        e->assert_formula(parse(f));
        int r = e->check();
        e->pop_backtrack_point();
        e->set_interpolation_group(g.trans_group());
        return r;
    };
    EXPECT_EQ(check("(and (= x 3) (= x.n 4))"), 1);
    EXPECT_EQ(check("(and (= x 3) (= x.n 5))"), 0);
    g.block_param_region(parse("(not (= x 3))"));
    EXPECT_EQ(check("(= x 3)"), 0);
    EXPECT_EQ(check("(= x.n 5)"), 1);
    e->push_backtrack_point();
    g.block_param_region(parse("(not (= x 4))"));
    EXPECT_EQ(check("(= x 4)"), 0);
    e->pop_backtrack_point();
    EXPECT_EQ(check("(= x 4)"), 1);
    EXPECT_EQ(check("(= x 3)"), 0);
}

// Cube generalisation by interpolation, on x.n = x + y, y.n = y from x = 0:
// the primed cube against the initial formula (as constrained so far) or
// the frame cubes, read back over current-state variables.
TEST_F(IC3SolverTest, InterpolatingCubeGeneralizer)
{
    load("(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
         "(declare-fun y () Int)(declare-fun y.n () Int)(define-fun .y () Int (! y :next y.n))"
         "(define-fun .i () Bool (! (= x 0) :init true))"
         "(define-fun .t () Bool (! (and (= x.n (+ x y)) (= y.n y)) :trans true))"
         "(define-fun .p () Bool (! (< x 1) :invar-property 0))");
    env->initialize(0);
    model = &env->model();
    SmtGeneralizer g(model, &opts);
    auto over_x_only = [&](const Cube &c) {
        for (const TheoryLit &l : c) {
            std::string t = l.atom()->to_str();
            if (t.find("x") == std::string::npos || t.find(".n") != std::string::npos || t.find("y") != std::string::npos)
                return false;
        }
        return !c.empty();
    };
    Cube x1{lit("(= x 1)")}, out{lit("(= y 9)")};
    // No query for an empty cube; the output stays.
    g.begin_compute();
    g.add_init();
    EXPECT_FALSE(g.compute({}, &out));
    g.end_compute();
    EXPECT_EQ(out.size(), 1u);
    // x = 1 is reached from x = 0 in one step (y = 1).
    g.begin_compute();
    g.add_init();
    EXPECT_FALSE(g.compute(x1, &out));
    g.end_compute();
    // Not once the initial formula also says y = 0; the interpolant is a
    // cube over x.
    g.add_constraints(parse("(= y 0)"), tm->true_term);
    EXPECT_EQ(g.init(), tm->make_and(model->init(), parse("(= y 0)")));
    g.begin_compute();
    g.add_init();
    ASSERT_TRUE(g.compute(x1, &out));
    g.end_compute();
    EXPECT_TRUE(over_x_only(out));
    // A second pair of constraints conjoins again; both transition
    // constraints stay (the second one, y' >= y, changes nothing here).
    g.add_constraints(parse("(>= y 0)"), parse("(>= y.n y)"));
    EXPECT_EQ(g.init(), tm->make_and(tm->make_and(model->init(), parse("(= y 0)")), parse("(>= y 0)")));
    // Frame cubes: from states with x >= 2 and y >= 0 nothing goes below 2.
    g.begin_compute();
    g.add_frame_cube({lit("(< x 2)")});
    g.add_frame_cube({lit("(< y 0)")});
    ASSERT_TRUE(g.compute(x1, &out));
    g.end_compute();
    EXPECT_TRUE(over_x_only(out));
    // A primed cube that contradicts itself is refuted before any search:
    // no refutation to interpolate, the cube stays.
    g.begin_compute();
    g.add_init();
    out = x1;
    EXPECT_FALSE(g.compute({lit("(= x 1)"), ~lit("(= x 1)")}, &out));
    g.end_compute();
    EXPECT_EQ(out, x1);

    // Reading interpolants back: literals of conjunctions, each once, in
    // order; negations give the sign; true, false, disjunctions,
    // equivalences are no literals (what was read stays); atoms over other
    // variables are read as they are.
    struct Row {
        const char *itp;
        bool ok;
        std::vector<std::pair<const char *, bool>> lits;
    } rows[] = {
        {"(<= x.n 3)", true, {{"(<= x 3)", false}}},
        {"(and (<= x.n 3) (not (not (not (= y.n 2)))))", true, {{"(<= x 3)", false}, {"(= y 2)", true}}},
        {"(and (<= x.n 3) (= w 2))", true, {{"(<= x 3)", false}, {"(= w 2)", false}}},
        {"(and (<= x.n 3) (or (= y.n 1) (= y.n 2)))", false, {{"(<= x 3)", false}}},
        {"(or (= y.n 1) (= x.n 2))", false, {}},
        {"(and (<= x.n 3) (= wb (<= y.n 1)))", false, {{"(<= x 3)", false}}},
        {"true", false, {}},
    };
    ivar("w");
    bvar("wb");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.itp);
        Cube c{lit("(= y 7)")}, want;
        for (const auto &l : r.lits) want.push_back(TheoryLit(parse(l.first), l.second));
        EXPECT_EQ(g.term2cube(parse(r.itp), true, c), r.ok);
        EXPECT_EQ(c, want);
    }
    // cube2term: conjunction in cube order, primed on request, negated.
    Cube two{lit("(<= x 3)"), ~lit("(= y 2)")};
    EXPECT_EQ(g.cube2term(two, false, true), tm->make_and(tm->make_and(tm->true_term, parse("(<= x.n 3)")),
                                                          tm->make_not(parse("(= y.n 2)"))));
    EXPECT_EQ(g.cube2term({}, true, false), tm->false_term);
}

// The engines' labelled solver behind the solver interface: labelled
// formulas, cores as complements of assumptions, a temporary group whose
// additions end with it (permanent ones inside it stay), and the state's
// queries running through it.
TEST_F(IC3SolverTest, LabelledSolverAdapter)
{
    IC3State st;
    st.options = &opts;
    auto *s = new IC3LabelledSolverAdapter(tm, 1000);
    st.solver = s;  // owned by the state
    TheoryLit a = s->new_var(), b = s->new_var();
    EXPECT_FALSE(a.negated());
    // The activation variables of a fresh back end are .!1, .!2, ...
    EXPECT_EQ(a.atom()->to_str(), ".!1");
    EXPECT_EQ(b.atom()->to_str(), ".!2");
    s->add_formula(parse("(<= x 0)"), a);
    s->add_formula(parse("(>= x 1)"), b);
    EXPECT_TRUE(st.solve({a, ~b}, false));
    EXPECT_EQ(s->get_model_value(a), l_True);
    EXPECT_EQ(s->get_model_value(~a), l_False);
    EXPECT_FALSE(st.solve({a, b}, false));
    hsh::HashSet<TheoryLit> core;
    s->get_unsat_core(core);
    EXPECT_TRUE(core.count(~a) && core.count(~b));
    EXPECT_EQ(core.size(), 2u);
    EXPECT_THROW(s->add_formula(parse("(<= x 5)"), ~a), Prover::error);
    s->begin_temp_clauses();
    s->add_clause(~a);
    s->begin_perm_clauses();
    s->add_clause(lit("(<= x 7)"));
    s->end_perm_clauses();
    EXPECT_FALSE(s->solve({a}));
    s->get_unsat_core(core);
    EXPECT_TRUE(core.count(~a));
    EXPECT_EQ(core.size(), 1u);  // the group's own label is not reported
    s->end_temp_clauses();
    EXPECT_TRUE(s->solve({a}));
    EXPECT_FALSE(s->solve({lit("(>= x 8)")}));
    // A compound formula as an assumption; the core names it again.
    const Term_ *both = parse("(and (<= x 3) (>= x 2))");
    TheoryLit c(both, false);
    EXPECT_TRUE(s->solve({c}));
    EXPECT_EQ(s->get_model_value(c), l_True);
    EXPECT_FALSE(s->solve({c, lit("(>= x 4)")}));
    s->get_unsat_core(core);
    EXPECT_TRUE(core.count(~c));
    EXPECT_EQ(st.num_solve_calls, 2);
    EXPECT_EQ(st.num_solve_sat_calls, 1);
    EXPECT_EQ(st.num_solve_unsat_calls, 1);
}

// Semantic subsumption over a state with the initial formula x = 0 and
// frames 0..2 (frame 0's label is the initial one): frame 1 holds the
// clauses x <= 7 and (x <= 4 or x >= 8), frame 2 the clause x >= -2. The
// cube x > 6 meets each clause of frame 1 but not both; at frame 0 a cube
// is blocked exactly when it misses the initial states.
TEST_F(IC3SolverTest, SmtCubeBlocker)
{
    IC3State st;
    st.options = &opts;
    auto *s = new IC3LabelledSolverAdapter(tm, 1000);
    st.solver = s;
    st.init_label = s->new_var();
    st.trans_label = s->new_var();
    st.bad_label = s->new_var();
    s->add_formula(parse("(= x 0)"), st.init_label);
    s->add_formula(parse("(= x.n (+ x 1))"), st.trans_label);
    s->add_formula(parse("(>= x 1)"), st.bad_label);
    st.frame_labels = {st.init_label, s->new_var(), s->new_var()};
    s->add_formula(parse("(<= x 7)"), st.frame_labels[1]);
    s->add_formula(parse("(or (<= x 4) (>= x 8))"), st.frame_labels[1]);
    s->add_formula(parse("(>= x (- 2))"), st.frame_labels[2]);
    IC3SmtCubeBlocker on(true), off(false);
    on.init(&st);
    off.init(&st);
    Cube above6{~lit("(<= x 6)")};
    Cube four{lit("(<= x 4)"), ~lit("(<= x 3)")};  // x = 4
    Cube below{lit("(<= x (- 3))")};
    Cube one{lit("(<= x 1)")};
    EXPECT_TRUE(on(above6, 1));  // the two clauses together
    EXPECT_FALSE(on(four, 1));
    // The query: the labels in their order, then the cube's literals as
    // they are.
    std::vector<TheoryLit> query{~st.trans_label,     ~st.bad_label,       ~st.init_label,
                                 ~st.frame_labels[0], st.frame_labels[1], st.frame_labels[2]};
    query.insert(query.end(), four.begin(), four.end());
    EXPECT_EQ(st.assumptions, query);
    EXPECT_FALSE(on(above6, 2));  // frame 2 alone allows it
    EXPECT_TRUE(on(below, 2));
    EXPECT_TRUE(on(below, 1));
    EXPECT_FALSE(on(one, 0));  // x = 0 is initial
    EXPECT_TRUE(on(above6, 0));
    EXPECT_FALSE(off(above6, 1));
    EXPECT_FALSE(off(Cube(), 0));
}

// The SMT engine's model modules over a model of the solver (x = 3,
// x.n = 4): the extracted literals (one over the next state goes to the
// inputs); a bad cube completed by the state's point only when
// a property atom among the engine's atoms has no value; a predecessor
// from the preimage of the base's cube (split when asked), or the
// extracted cube itself with abstraction. Then the interpolating
// cube generaliser: a checked interpolant replaces the cube.
TEST_F(IC3SolverTest, SmtModelAndCubeModules)
{
    IC3State st;
    st.model = model;
    st.options = &opts;
    auto *s = new IC3LabelledSolverAdapter(tm, 1000);
    st.solver = s;
    TheoryLit le2 = lit("(<= x 2)"), le5 = lit("(<= x 5)"), le9 = lit("(<= x 9)"), next3 = lit("(<= x.n 3)");
    s->add_formula(parse("(and (= x 3) (= x.n 4))"), TheoryLit());
    s->ensure_var(le2.atom());
    s->ensure_var(le5.atom());
    ASSERT_TRUE(s->solve({}));
    std::vector<const Term_ *> atoms{le2.atom(), le5.atom(), next3.atom()}, prop;
    IC3SmtModelExtractor ex;
    ex.init(&st);
    ex.atoms = &atoms;
    Cube cube, inputs;
    EXPECT_TRUE(ex(0, cube, inputs));
    EXPECT_EQ(cube, (Cube{~le2, le5}));
    EXPECT_EQ(inputs, Cube{~next3});
    EXPECT_FALSE(ex.is_input(le2.atom()));
    inputs.clear();
    atoms.pop_back();

    IC3SmtModelGeneralizer gen;
    gen.caller_value = [&](const Term_ *v) { return s->trux().value(v); };
    gen.init(&st);
    gen.atoms = &atoms;
    gen.property_atoms = &prop;
    int points = 0;
    Cube point{le9};
    gen.point = [&](Cube &c) {
        ++points;
        c = point;
    };
    Cube out;
    Cube partial{le5};  // x <= 2 has no value here
    struct Row {
        std::vector<const Term_ *> prop;
        const Cube *from;
        Cube expected;
        int points;
    } bad_rows[] = {
        {{}, &partial, {le5}, 0},                   // no property atom
        {{le2.atom()}, &partial, {le5, le9}, 1},   // completed
        {{le2.atom()}, &cube, {~le2, le5}, 0},      // decided
        {{le9.atom()}, &partial, {le5}, 0},         // not an engine atom
    };
    for (const Row &r : bad_rows) {
        prop = r.prop;
        points = 0;
        gen(1, *r.from, inputs, nullptr, out);
        Cube expected = r.expected;
        std::sort(expected.begin(), expected.end(), cube_lt);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(points, r.points);
    }
    EXPECT_EQ(gen.num_preimages, 0u);  // a bad cube has no preimage
    EXPECT_EQ(gen.preimage_time, 0.0);
    // A predecessor of x.n <= 5 at the model's step: the base keeps the
    // cube, the preimage projects it with the extracted inputs (here the
    // transition literal) and the target. Every state of the result steps
    // into the target, and the model's x = 3 is one of them.
    points = 0;
    TheoryLit step = lit("(= x.n (+ x 1))"), next5 = lit("(<= x.n 5)");
    s->ensure_var(step.atom());
    ASSERT_TRUE(s->solve({}));
    Cube target{next5};
    gen(0, cube, Cube{step}, &target, out);
    EXPECT_EQ(gen.num_preimages, 1u);
    EXPECT_EQ(points, 0);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), cube_lt));
    EXPECT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
    const Term_ *got = tm->true_term;
    for (const TheoryLit &l : out) got = tm->make_and(got, lit_to_term(tm, l));
    hsh::HashMap<const Term_ *, const Term_ *> at3;
    at3[parse("x")] = parse("3");
    std::vector<bool> marks;
    EXPECT_EQ(tm->substitute(got, at3, marks, false), tm->true_term) << tm->to_shallow_str_literal(got);
    IC3LabelledSolver outside(tm);
    outside.add(tm->make_and(got, parse("(> x 4)")));
    EXPECT_EQ(outside.solve({}), l_False) << tm->to_shallow_str_literal(got);
    gen.abstract = true;
    st.generalize_model_time = -1;  // an abstract predecessor adds no time
    gen(0, Cube{le5, ~le2}, inputs, &target, out);
    EXPECT_EQ(out, (Cube{~le2, le5}));
    EXPECT_EQ(points, 0);
    EXPECT_EQ(gen.num_preimages, 1u);
    EXPECT_EQ(st.generalize_model_time, -1);
    // The implicit-abstraction generaliser: a predecessor is its cube,
    // literal for literal and in its order, at no cost; a bad cube goes to
    // the SMT generaliser, which completes it by the point.
    IC3SmtAbsModelGeneralizer abs;
    abs.init(&st);
    abs.bad_cube_gen = &gen;
    const Cube unsorted{le5, ~le2};
    abs(0, unsorted, inputs, &target, out);
    EXPECT_EQ(out, unsorted);
    EXPECT_EQ(st.generalize_model_time, -1);
    prop = {le2.atom()};
    abs(1, partial, inputs, nullptr, out);
    Cube completed{le5, le9};
    std::sort(completed.begin(), completed.end(), cube_lt);
    EXPECT_EQ(out, completed);
    EXPECT_EQ(points, 1);
}

// The interpolating cube generaliser module on x.n = x + 1 from x = 0: off
// it makes no generaliser and leaves cubes alone; on, the interpolant of a
// cube unreachable in one step replaces it (sorted, its atoms registered)
// unless rejected, and every attempt counts in the time; the parameter
// generaliser answers under the regions it blocked.
TEST_F(IC3SolverTest, InterpolatingCubeGeneralizerModule)
{
    IC3State st;
    st.model = model;
    st.options = &opts;
    const Cube far{lit("(>= x 5)")}, one{lit("(= x 1)")};
    IC3SmtCubeGeneralizer off(false);
    off.init(&st);
    EXPECT_EQ(off.generalizer(), nullptr);
    Cube c = far;
    int level = 1;
    off(c, level);
    EXPECT_EQ(c, far);
    EXPECT_EQ(off.time, 0.0);

    IC3SmtInitializer ini;
    ini.init(&st);
    IC3SmtCubeGeneralizer cg(true);
    cg.init(&st);
    ASSERT_NE(cg.generalizer(), nullptr);
    EXPECT_EQ(dynamic_cast<SmtParamGeneralizer *>(cg.generalizer()), nullptr);
    cg.initializer = &ini;
    // The interpolant's cube meets the initial states (every state is one
    // here): rejected, the time still counts.
    const InitialChoice initial = give_initial_states(st);
    st.init_label = initial.every;
    cg.time = -1;
    cg(c, level);
    EXPECT_EQ(c, far);
    EXPECT_EQ(cg.num_generalizations, 0u);
    EXPECT_GE(cg.time, -1.0);
    st.init_label = initial.none;
    cg(c, level);
    // No initial state: the interpolant's cube is accepted, sorted.
    EXPECT_TRUE(std::is_sorted(c.begin(), c.end(), cube_lt));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(cg.num_generalizations, 1u);
    for (const TheoryLit &l : c) {
        EXPECT_NE(std::find(ini.atoms.begin(), ini.atoms.end(), l.atom()), ini.atoms.end());
    }
    // x = 1 is reached in one step: nothing to generalise.
    c = one;
    cg(c, level);
    EXPECT_EQ(c, one);
    EXPECT_EQ(cg.num_generalizations, 1u);
    // Nothing lies below frame 0.
    int zero = 0;
    c = far;
    cg(c, zero);
    EXPECT_EQ(c, far);
    EXPECT_EQ(zero, 0);

    // x.n = x + y, y.n = y from x = 0: x = 1 is reached (with y = 1) until
    // the region y = 0 is blocked for good.
    load("(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
         "(declare-fun y () Int)(declare-fun y.n () Int)(define-fun .y () Int (! y :next y.n))"
         "(define-fun .i () Bool (! (= x 0) :init true))"
         "(define-fun .t () Bool (! (and (= x.n (+ x y)) (= y.n y)) :trans true))"
         "(define-fun .p () Bool (! (< x 1) :invar-property 0))");
    env->initialize(0);
    IC3State ps;
    ps.model = &env->model();
    ps.options = &opts;
    IC3SmtParamCubeGeneralizer pg(true);
    give_initial_states(ps);
    pg.init(&ps);
    ASSERT_NE(dynamic_cast<SmtParamGeneralizer *>(pg.generalizer()), nullptr);
    c = {lit("(= x 1)")};
    pg(c, level);
    EXPECT_EQ(pg.num_generalizations, 0u);
    pg.block_param_region(parse("(= y 0)"));
    pg(c, level);
    EXPECT_EQ(pg.num_generalizations, 1u);
    IC3SmtParamCubeGeneralizer pg_off(false);
    pg_off.init(&st);
    pg_off.block_param_region(parse("(not (= x 0))"));
    EXPECT_EQ(pg_off.generalizer(), nullptr);
}

// A bad region blocked by the parameter handler of a concrete run goes to
// the run's solver through the engine, and to the handler's own links: its
// atoms join the prover's initializer, and it is blocked in the prover's
// cube generaliser (x = 1 is then no longer reachable there, as y stays 0).
// Without links only the engine gets it.
TEST_F(IC3SolverTest, ParameterHandlerBlocksRegionsInItsModules)
{
    load("(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
         "(declare-fun y () Int)(declare-fun y.n () Int)(define-fun .y () Int (! y :next y.n))"
         "(define-fun .i () Bool (! (= x 0) :init true))"
         "(define-fun .t () Bool (! (and (= x.n (+ x y)) (= y.n y)) :trans true))"
         "(define-fun .p () Bool (! (< x 1) :invar-property 0))");
    env->initialize(0);
    ModelManager *m = &env->model();
    OptionsManager opts;
    IC3State st;
    st.model = m;
    st.options = &opts;
    IC3SmtParamInitializer ini;
    ini.IC3SmtInitializer::init(&st);
    IC3SmtParamCubeGeneralizer pg(true);
    give_initial_states(st);
    pg.init(&st);
    IC3Smt engine(nullptr, m, &opts);
    const Term_ *region = parse("(= y 0)");

    ParamCexHandler unlinked(m, &opts);
    unlinked.pending_regions = {region};
    unlinked.add_pending_blocked_regions(engine);
    EXPECT_TRUE(ini.atoms.empty());
    Cube c{lit("(= x 1)")};
    int level = 1;
    pg(c, level);
    EXPECT_EQ(pg.num_generalizations, 0u);

    ParamCexHandler h(m, &opts);
    h.generalizer = &pg;
    h.initializer = &ini;
    h.pending_regions = {region, tm->true_term};
    h.add_pending_blocked_regions(engine);
    EXPECT_EQ(ini.atoms, std::vector<const Term_ *>{region});
    pg(c, level);
    EXPECT_EQ(pg.num_generalizations, 1u);
}

// Binding the abstraction initializer to a run sets the run up: the
// abstractor (Boolean abstraction as vexil.abstract_bool_vars says); for
// a liveness property in live.mode 1 the liveness encoder and refiner, in
// live.mode 2 the k-liveness counter; a concrete run only the counter.
// The refiner comes with the encoding.
TEST_F(IC3SolverTest, AbstractionInitializerSetsTheRunUp)
{
    load("(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
         "(define-fun .i () Bool (! (= x 0) :init true))"
         "(define-fun .t () Bool (! (= x.n (+ x 1)) :trans true))"
         "(define-fun .p () Bool (! (< x 1) :invar-property 0))"
         "(define-fun .l () Bool (! (> x 3) :live-property 1))");
    env->initialize(0);
    model = &env->model();
    struct Row {
        int prop, mode;
        bool implicit, l2s, klive;
    } rows[] = {
        {0, 1, true, false, false}, {1, 1, true, true, false}, {1, 1, false, false, false}, {1, 2, true, false, true},
    };
    for (const Row &r : rows) {
        opts.live.mode = r.mode;
        opts.vexil.abstract_bool_vars = !r.l2s;
        IC3State st;
        st.model = model;
        st.options = &opts;
        st.prop_idx = r.prop;
        IC3SmtAbsInitializer ini;
        ini.implicit = r.implicit;
        std::vector<const Term_ *> given{parse("(<= x 2)")};
        ini.set_initial_predicates(given);
        ini.init(&st);
        EXPECT_EQ(ini.abstractor != nullptr, r.implicit) << r.prop << r.mode;
        EXPECT_EQ(ini.abstract_bool_vars, !r.l2s || !r.implicit);
        EXPECT_EQ(ini.live_encoder != nullptr, r.l2s);
        EXPECT_EQ(ini.live_refiner != nullptr, r.l2s);
        EXPECT_EQ(model->get_klive_data(1).initialized, r.klive);
        // The refiner is made at the end of the set-up, with the
        // predicates handed in (then dropped); a concrete run has none.
        EXPECT_EQ(ini.refiner != nullptr, r.implicit);
        EXPECT_EQ(ini.init_preds.empty(), r.implicit);
        if (r.implicit) {
            ASSERT_NE(ini.refiner, nullptr);
            EXPECT_EQ(ini.refiner->abstract_bool_vars, ini.abstract_bool_vars);
        }
    }
    opts.live.mode = OptionsManager().live.mode;
    opts.vexil.abstract_bool_vars = OptionsManager().vexil.abstract_bool_vars;
}

// The initial-predicate budget of the abstraction's set-up: the property
// (two atoms) becomes a Boolean variable when the budget is below the atoms
// of the property and the initial formula (two), a reset state is added when
// it is below the initial formula's; the flags ask for either whatever the
// counts, and a budget of 0 or below alone changes nothing. Concrete runs
// are never transformed.
TEST_F(IC3SolverTest, AbstractionInitializerTransformsTheModelWithinTheBudget)
{
    struct Row {
        int budget;
        bool simple, reset, implicit;
        bool want_simple, want_reset;
    } rows[] = {
        {3, false, false, true, true, false}, {2, false, false, true, true, false}, {1, false, false, true, true, true},
        {4, false, false, true, false, false}, {0, false, false, true, false, false}, {-1, false, false, true, false, false},
        {0, true, true, true, true, true},     {0, false, true, true, false, true},   {1, true, true, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.budget) + (r.simple ? " simple" : "") + (r.reset ? " reset" : "") +
                     (r.implicit ? "" : " concrete"));
        load("(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
             "(define-fun .i () Bool (! (and (<= 0 x) (<= x 3)) :init true))"
             "(define-fun .t () Bool (! (= x.n (+ x 1)) :trans true))"
             "(define-fun .p () Bool (! (or (< x 5) (> x 9)) :invar-property 0))");
        env->initialize(0);
        ModelManager *m = &env->model();
        const Term_ *before = m->properties()[0].formula;
        opts.vexil.max_init_preds = r.budget;
        opts.vexil.make_simple_property = r.simple;
        opts.vexil.add_initial_reset = r.reset;
        IC3State st;
        st.model = m;
        st.options = &opts;
        st.prop_idx = 0;
        IC3SmtAbsInitializer ini;
        ini.implicit = r.implicit;
        ini.init(&st);
        // A simple property is a fresh Boolean state variable named from
        // "prop".
        const Term_ *after = m->properties()[0].formula;
        EXPECT_EQ(after != before && after->to_str().find(".prop") != std::string::npos, r.want_simple)
            << after->to_str();
        EXPECT_EQ(m->reset_var() != nullptr, r.want_reset);
        // The refiner is made over the property as it stands after them.
        EXPECT_EQ(ini.refiner != nullptr, r.implicit);
    }
    opts.vexil = OptionsManager().vexil;
}

// Every predicate not in the set yet is added, counted and logged, a truth
// constant and a Boolean state variable kept concrete as well: those are
// their own labels, and one that the engine reads already stays one atom.
TEST_F(IC3SolverTest, AbstractionPredicatesAreAddedOnce)
{
    load("(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
         "(declare-fun b () Bool)(declare-fun b.n () Bool)(define-fun .b () Bool (! b :next b.n))"
         "(define-fun .i () Bool (! (and (= x 0) b) :init true))"
         "(define-fun .t () Bool (! (and (= x.n (+ x 1)) (= b.n b)) :trans true))"
         "(define-fun .p () Bool (! (< x 1) :invar-property 0))");
    env->initialize(0);
    model = &env->model();
    opts.vexil.abstract_bool_vars = false;
    Logger lg;
    lg.set_stream(&std::cerr);
    lg.enable_section("IC3");
    IC3State st;
    st.model = model;
    st.options = &opts;
    st.logger = &lg;
    st.prop_idx = 0;
    auto *s = new IC3LabelledSolverAdapter(tm, 1000);
    st.solver = s;
    IC3SmtAbsInitializer ini;
    ini.implicit = true;
    ini.init(&st);
    const Term_ *b = parse("b"), *le2 = parse("(<= x 2)");
    ini.atoms.push_back(b);
    const int before = ini.num_preds;
    lg.set_verbosity(4);
    ::testing::internal::CaptureStderr();
    std::vector<const Term_ *> added;
    ini.add_abstraction_predicates(&s->trux(), s->trux().new_var(), {tm->true_term, b, le2, b, tm->false_term},
                                   &added);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(added, (std::vector<const Term_ *>{tm->true_term, b, le2, tm->false_term}));
    EXPECT_EQ(ini.num_preds, before + 4);
    for (const Term_ *p : added) EXPECT_TRUE(ini.preds.count(p));
    EXPECT_EQ(ini.to_label(tm->true_term), tm->true_term);
    EXPECT_EQ(ini.to_label(b), b);
    EXPECT_NE(ini.to_label(le2), le2);
    EXPECT_EQ(std::count(ini.atoms.begin(), ini.atoms.end(), b), 1);
    const std::string n = std::to_string(before + 1);
    EXPECT_NE(log.find("adding predicate " + n + ": `true`"), std::string::npos) << log;
    EXPECT_NE(log.find("adding predicate " + std::to_string(before + 2) + ": b"), std::string::npos) << log;
    EXPECT_EQ(log.find("adding predicate " + std::to_string(before + 5)), std::string::npos) << log;
    opts.vexil.abstract_bool_vars = OptionsManager().vexil.abstract_bool_vars;
}

// The abstract state of a model: each predicate through its label (one the
// model leaves open is left out), with Boolean state variables concrete
// also those variables, in cube order. An atom the engine reads that is no
// predicate is not part of the abstract state.
TEST_F(IC3SolverTest, AbstractModelExtraction)
{
    load("(declare-fun x () Int)(declare-fun x.n () Int)(define-fun .x () Int (! x :next x.n))"
         "(declare-fun b () Bool)(declare-fun b.n () Bool)(define-fun .b () Bool (! b :next b.n))"
         "(define-fun .i () Bool (! (and (= x 0) b) :init true))"
         "(define-fun .t () Bool (! (and (= x.n (+ x 1)) (= b.n b)) :trans true))"
         "(define-fun .p () Bool (! (< x 1) :invar-property 0))");
    env->initialize(0);
    model = &env->model();
    for (bool concrete : {true, false}) {
        SCOPED_TRACE(concrete ? "Boolean state variables concrete" : "all abstract");
        opts.vexil.abstract_bool_vars = !concrete;
        IC3State st;
        st.model = model;
        st.options = &opts;
        st.prop_idx = 0;
        auto *s = new IC3LabelledSolverAdapter(tm, 1000);
        st.solver = s;
        IC3SmtAbsInitializer ini;
        ini.implicit = true;
        ini.init(&st);
        const Term_ *b = parse("b"), *lt3 = parse("(< x 3)"), *le7 = parse("(<= x 7)"), *ge9 = parse("(>= x 9)");
        ini.add_abstraction_predicates(&s->trux(), s->trux().new_var(), {lt3, ge9});
        // An atom of the engine's that is no predicate.
        ini.add_atoms(std::vector<const Term_ *>{le7});
        s->ensure_var(le7);
        s->ensure_var(b);
        ASSERT_TRUE(s->solve({TheoryLit(b, true), TheoryLit(ini.to_label(lt3), false)}));
        IC3SmtAbsModelExtractor ex;
        ex.init(&st);
        ex.initializer = &ini;
        Cube cube, inputs;
        EXPECT_TRUE(ex(0, cube, inputs));
        EXPECT_TRUE(inputs.empty());
        EXPECT_TRUE(std::is_sorted(cube.begin(), cube.end(), cube_lt));
        auto has = [&](TheoryLit l) { return std::find(cube.begin(), cube.end(), l) != cube.end(); };
        EXPECT_TRUE(has(TheoryLit(lt3, false)));
        EXPECT_FALSE(has(TheoryLit(ge9, false)));
        EXPECT_FALSE(has(TheoryLit(le7, false)) || has(TheoryLit(le7, true)));
        if (concrete) {
            EXPECT_TRUE(has(TheoryLit(b, true)));
        }
        for (const TheoryLit &l : cube) EXPECT_TRUE(ini.preds.count(l.atom()) || (concrete && l.atom() == b)) << cube2str(model, cube);
    }
    opts.vexil.abstract_bool_vars = OptionsManager().vexil.abstract_bool_vars;
}

// The SMT model generaliser registers the atoms of every cube it returns
// with the initializer, whose atoms the extractor reads: a bad cube and a
// preimage (returned in cube order without repeats, also with its
// equalities left unsplit) add theirs; an abstract cube adds nothing.
TEST_F(IC3SolverTest, GeneralizedCubesRegisterTheirAtoms)
{
    IC3State st;
    st.model = model;
    st.options = &opts;
    auto *s = new IC3LabelledSolverAdapter(tm, 1000);
    st.solver = s;
    TheoryLit le5 = lit("(<= x 5)"), ge7 = lit("(>= x 7)");
    IC3SmtInitializer ini;
    ini.init(&st);
    std::vector<const Term_ *> prop;
    IC3SmtModelGeneralizer gen;
    gen.init(&st);
    gen.initializer = &ini;
    gen.atoms = &ini.atoms;
    gen.property_atoms = &prop;
    gen.point = [&](Cube &c) { c = {ge7}; };
    auto ids = [](std::vector<const Term_ *> v) {
        std::sort(v.begin(), v.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        return v;
    };
    Cube out;
    gen(1, Cube{le5}, Cube(), nullptr, out);
    EXPECT_EQ(ini.atoms, ids({le5.atom()}));
    // A preimage at the step x = 3 to x.n = 4: its atoms join the set.
    TheoryLit step = lit("(= x.n (+ x 1))");
    Cube target{lit("(<= x.n 5)")};
    s->add_formula(parse("(and (= x 3) (= x.n 4))"), TheoryLit());
    ini.add_atoms(Cube{step});
    ASSERT_TRUE(s->solve({}));
    gen(0, Cube{le5}, Cube{step}, &target, out);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), cube_lt));
    EXPECT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
    for (const TheoryLit &l : out) {
        EXPECT_TRUE(std::binary_search(ini.atoms.begin(), ini.atoms.end(), l.atom(), term_lt))
            << tm->to_shallow_str_literal(l.atom());
    }
    const size_t known = ini.atoms.size();
    gen.abstract = true;
    TheoryLit le1 = lit("(<= x 1)");
    gen(0, Cube{le1}, Cube(), &target, out);
    EXPECT_EQ(out, Cube{le1});
    EXPECT_EQ(ini.atoms.size(), known);
}

// In a purely Boolean model a predecessor of a target is the extracted
// cube itself, as the base keeps it (in its order, repetitions included):
// no preimage is asked for or counted.
TEST_F(IC3SolverTest, BooleanPredecessorIsTheExtractedCube)
{
    load("(declare-fun bm_b () Bool)(declare-fun bm_b.n () Bool)(define-fun .b () Bool (! bm_b :next bm_b.n))"
         "(declare-fun bm_c () Bool)(declare-fun bm_c.n () Bool)(define-fun .c () Bool (! bm_c :next bm_c.n))"
         "(define-fun .i () Bool (! (not bm_b) :init true))"
         "(define-fun .t () Bool (! (= bm_b.n bm_c) :trans true))"
         "(define-fun .p () Bool (! (not bm_b) :invar-property 0))");
    env->initialize(0);
    ModelManager *m = &env->model();
    ASSERT_TRUE(m->is_boolean_model());
    IC3State st;
    st.model = m;
    st.options = &opts;
    IC3SmtModelGeneralizer gen;
    gen.init(&st);
    std::vector<const Term_ *> none;
    gen.atoms = &none;
    gen.property_atoms = &none;
    gen.point = [](Cube &c) { c.clear(); };
    const TheoryLit b = lit("bm_b"), c = lit("bm_c");
    Cube cube{c, ~b, c}, target{b}, out;
    gen(0, cube, Cube(), &target, out);
    EXPECT_EQ(out, cube);
    EXPECT_EQ(gen.num_preimages, 0u);
}

// The initializer's atoms: a literal registers its atom (a negative one
// adds nothing new for a known atom, but the state's solver still gets a
// variable for it, here a fresh solver); a term is taken without its outer
// negations; a set's terms are registered in tlit_lt order, so t and not(t)
// give t once. Atoms over the next state are atoms as well.
TEST_F(IC3SolverTest, InitializerRegistersAtomsOfLiteralsTermsAndSets)
{
    IC3State st;
    st.model = model;
    st.options = &opts;
    auto *s = new IC3LabelledSolverAdapter(tm, 1000);
    st.solver = s;
    IC3SmtInitializer ini;
    ini.init(&st);
    TheoryLit le2 = lit("(<= x 2)"), le5 = lit("(<= x 5)"), next3 = lit("(<= x.n 3)");
    ini.add_atoms(Cube{le5, ~le2, next3});
    std::vector<const Term_ *> want{le2.atom(), le5.atom(), next3.atom()};
    std::sort(want.begin(), want.end(), term_lt);
    EXPECT_EQ(ini.atoms, want);
    for (const Term_ *a : want) EXPECT_TRUE(s->has_var(a));

    auto *fresh = new IC3LabelledSolverAdapter(tm, 1000);
    st.solver = fresh;
    delete s;
    ini.add_atoms(Cube{~le2});
    EXPECT_EQ(ini.atoms, want);
    EXPECT_TRUE(fresh->has_var(le2.atom()));
    EXPECT_FALSE(fresh->has_var(le5.atom()));

    const Term_ *le7 = parse("(<= x 7)");
    ini.add_atoms(std::vector<const Term_ *>{tm->make_not(tm->make_not(tm->make_not(le7)))});
    EXPECT_NE(std::find(ini.atoms.begin(), ini.atoms.end(), le7), ini.atoms.end());
    EXPECT_TRUE(fresh->has_var(le7));

    const Term_ *le8 = parse("(<= x 8)");
    hsh::HashSet<const Term_ *> set;
    set.insert(tm->make_not(le8));
    set.insert(le8);
    ini.add_atoms(set);
    EXPECT_EQ(std::count(ini.atoms.begin(), ini.atoms.end(), le8), 1);
    EXPECT_TRUE(std::is_sorted(ini.atoms.begin(), ini.atoms.end(), term_lt));

    // The order of the set's literals.
    const TheoryLit p8 = TheoryLit(le8, false), n8 = ~p8;
    EXPECT_FALSE(tlit_lt(p8, p8));
    EXPECT_TRUE(tlit_lt(p8, n8));
    EXPECT_FALSE(tlit_lt(n8, p8));
    delete fresh;
    st.solver = nullptr;
}

// Queries stopped after a number of decisions (ic3core.solve_approx_limit):
// a pigeonhole formula (5 pigeons, 4 holes) needs many. The SMT back end
// decides an approximate query in full whatever the limit; the labelled
// solver stops at a limit of one and stays usable, and a precise query or
// a generous limit decides it.
TEST_F(IC3SolverTest, DecisionLimitedQueries)
{
    const Term_ *php = tm->true_term;
    auto p = [&](int i, int j) { return bvar("php" + std::to_string(i) + "_" + std::to_string(j)); };
    for (int i = 0; i < 5; ++i) {
        const Term_ *some = tm->false_term;
        for (int j = 0; j < 4; ++j) some = tm->make_or(some, p(i, j));
        php = tm->make_and(php, some);
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 5; ++i) {
            for (int k = i + 1; k < 5; ++k) php = tm->make_and(php, tm->make_not(tm->make_and(p(i, j), p(k, j))));
        }
    }
    std::unique_ptr<IC3SatSolver> s = back_end(false);
    TheoryLit a = s->new_var();
    s->add_formula(php, a);
    EXPECT_EQ(s->solve_approx({a}, 1), l_False);
    EXPECT_FALSE(s->solve({a}));
    EXPECT_EQ(s->solve_approx({a}, 1000000), l_False);
    EXPECT_EQ(s->solve_approx({~a}, 1000000), l_True);

    IC3LabelledSolver t(tm);
    const Term_ *b = t.new_var();
    t.add_labelled(b, php);
    EXPECT_EQ(t.solve_limited({TheoryLit(b, false)}, 1), l_Undef);
    EXPECT_EQ(t.solve({TheoryLit(b, false)}), l_False);
    EXPECT_TRUE(t.in_core(TheoryLit(b, false)));
    EXPECT_EQ(t.solve_limited({TheoryLit(b, false)}, 1000000), l_False);
    EXPECT_EQ(t.solve_limited({TheoryLit(b, true)}, 1000000), l_True);

    // Four pigeons in four holes is satisfiable, and a limit of one decision
    // stops the search before a model: that is no answer, never l_False
    // (an engine run stopped at the budget reads as unsatisfiable).
    const Term_ *fit = tm->true_term;
    for (int i = 0; i < 4; ++i) {
        const Term_ *some = tm->false_term;
        for (int j = 0; j < 4; ++j) some = tm->make_or(some, p(i, j));
        fit = tm->make_and(fit, some);
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            for (int k = i + 1; k < 4; ++k) fit = tm->make_and(fit, tm->make_not(tm->make_and(p(i, j), p(k, j))));
        }
    }
    IC3LabelledSolver u(tm);
    const Term_ *c = u.new_var();
    u.add_labelled(c, fit);
    EXPECT_EQ(u.solve_limited({TheoryLit(c, false)}, 1), l_Undef);
    EXPECT_EQ(u.solve_limited({TheoryLit(c, false)}, 1000000), l_True);
}

// A forgotten labelled formula holds until the solver is rebuilt (here at
// the first dead label) and is gone afterwards; of two copies of one
// formula, forgetting one keeps the other.
TEST_F(IC3SolverTest, ForgottenFormulasLeaveAtRebuild)
{
    IC3LabelledSolver t(tm, 1);
    const Term_ *l = t.new_var(), *other = t.new_var();
    const Term_ *p = bvar("fg_p"), *q = bvar("fg_q");
    t.add_labelled(l, p);
    t.add_labelled(l, q);
    t.add_labelled(l, q);
    t.forget(l, p);
    t.forget(l, q);
    const std::vector<TheoryLit> not_p = {TheoryLit(l, false), TheoryLit(p, true)};
    const std::vector<TheoryLit> not_q = {TheoryLit(l, false), TheoryLit(q, true)};
    EXPECT_EQ(t.solve(not_p), l_False);
    t.kill(other);
    EXPECT_EQ(t.solve(not_p), l_True);
    EXPECT_EQ(t.num_resets(), 1u);
    EXPECT_EQ(t.solve(not_q), l_False);
}

// Preferred literals: the solver tries their sign first, also after a
// rebuild of its context; the adapter hands them on.
TEST_F(IC3SolverTest, PreferredLiteralsSurviveRebuilds)
{
    const Term_ *p = bvar("pref_p"), *q = bvar("pref_q");
    const Term_ *one = tm->make_and(tm->make_or(p, q), tm->make_or(tm->make_not(p), tm->make_not(q)));
    for (bool p_first : {true, false}) {
        IC3LabelledSolverAdapter a(tm, 1);
        IC3LabelledSolver &t = a.trux();
        t.add(one);
        EXPECT_TRUE(a.add_preferred_for_branching(TheoryLit(p, !p_first)));
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(t.solve({}), l_True);
            EXPECT_EQ(t.model_value(p), p_first ? l_True : l_False) << round;
            // A dead label rebuilds the context before the next check.
            const Term_ *l = t.new_var();
            t.add_labelled(l, p);
            t.kill(l);
        }
        EXPECT_EQ(t.num_resets(), 1u);
    }
}

// The generic engine's clause protocol on the labelled solver adapter: a
// clause led by the complement of a label is its rest under the label
// (the handle is that formula); the unit complement of such a guard kills
// it, which counts towards a rebuild (here at the first dead label) that
// leaves out its clause; a collected clause holds until that rebuild and
// is gone after it, while a kept one stays.
TEST_F(IC3SolverTest, AdapterGuardedClausesKillsAndCollection)
{
    IC3State st;
    st.options = &opts;
    auto *s = new IC3LabelledSolverAdapter(tm, 1);
    st.solver = s;
    TheoryLit frame = s->new_var(), act = s->new_var();
    TheoryLit le0 = lit("(<= x 0)"), le5 = lit("(<= x 5)"), ge1 = ~le0;
    const void *kept = s->add_clause({~frame, le5});
    const void *dropped = s->add_clause({~frame, le0});
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    EXPECT_FALSE(st.solve({frame, ge1}, false));
    EXPECT_TRUE(st.solve({~frame, ge1}, false));
    // An activation clause and its retirement.
    s->add_clause({~act, ~le5});
    EXPECT_FALSE(st.solve({frame, act}, false));
    s->begin_gc_clauses(frame);
    EXPECT_EQ(s->gc_mark_clause(kept, nullptr, true), kept);
    s->gc_mark_clause(dropped, nullptr, false);
    EXPECT_EQ(s->end_gc_clauses(), TheoryLit());
    EXPECT_FALSE(st.solve({frame, ge1}, false));  // until the rebuild
    s->add_clause(~act);  // kills act: the rebuild leaves its clause out
    EXPECT_TRUE(st.solve({frame, ge1}, false));
    EXPECT_TRUE(st.solve({frame, act}, false));
    EXPECT_FALSE(st.solve({frame, ~le5}, false));  // the kept clause stays
}

// The debuggers over one IC3 state: the views are the model's, and a
// fresh back end decides queries on the unrolling with a full model.
TEST_F(IC3SolverTest, Debuggers)
{
    IC3State state;
    EXPECT_EQ(state.seed, 42u);
    EXPECT_EQ(state.prop_idx, -1);
    state.model = model;
    state.options = &opts;
    IC3SatDebugger sat;
    IC3SmtDebugger smt;
    for (IC3SatDebugger *d : {&sat, static_cast<IC3SatDebugger *>(&smt)}) {
        d->init(&state);
        EXPECT_EQ(d->state, &state);
        EXPECT_EQ(d->get_init(), model->init());
        EXPECT_EQ(d->get_trans(), model->trans());
        const Term_ *x = parse("x");
        EXPECT_EQ(d->at_time(x, 2)->to_str(), ".at{2}.x");
        EXPECT_EQ(d->at_time(model->next(x), 2), d->at_time(x, 3));
        std::unique_ptr<IC3SatSolver> s(d->new_satsolver());
        // One step from the initial state violates x < 1; none at step 0.
        s->add_formula(d->at_time(d->get_init(), 0), TheoryLit());
        s->add_formula(d->at_time(d->get_trans(), 0), TheoryLit());
        TheoryLit bad0 = s->new_var(), bad1 = s->new_var();
        const Term_ *np = tm->make_not(model->properties()[0].formula);
        s->add_formula(d->at_time(np, 0), bad0);
        s->add_formula(d->at_time(np, 1), bad1);
        EXPECT_FALSE(s->solve({bad0}));
        ASSERT_TRUE(s->solve({bad1}));
        ASSERT_TRUE(s->build_smt_model());
        EXPECT_EQ(s->get_smt_model_value(d->at_time(x, 1)), tm->make_number(1));
    }
    EXPECT_EQ(sat.get_factory(), IC3SolverFactory::get(&opts));
    EXPECT_EQ(smt.get_factory(), IC3SolverFactory::get("parvend"));
}

// The views of implicit abstraction on the counter: the abstract
// transition relation lists the predicate links in ascending term id
// whatever the order of the predicates, and the fresh back end builds no
// SMT model.
TEST_F(IC3SolverTest, AbstractDebuggerViews)
{
    IC3State state;
    state.model = model;
    state.options = &opts;
    IC3SmtAbsInitializer ini;
    IC3SmtAbsDebugger d;
    d.init(&state);
    EXPECT_THROW(d.get_trans(), Prover::error);
    d.initializer = &ini;
    EXPECT_THROW(d.get_trans(), Prover::error);
    ini.abstractor.reset(new SmtAbstractor(model, true));
    SmtAbstractor &abstractor = *ini.abstractor;
    const Term_ *abs = abstractor.abstract(model->trans());
    EXPECT_EQ(d.get_trans(), tm->make_and(abs, tm->true_term));
    std::vector<const Term_ *> preds{parse("(< x 1)"), parse("(= x 0)")};
    if (preds[0]->id < preds[1]->id) std::swap(preds[0], preds[1]);
    for (const Term_ *p : preds) ini.preds.insert(p);
    const Term_ *links = tm->true_term;
    for (const Term_ *p : {preds[1], preds[0]}) {
        const Term_ *n = model->next(p);
        links = tm->make_and(links, tm->make_iff(n, abstractor.abstract(n)));
    }
    EXPECT_EQ(d.get_trans(), tm->make_and(abs, links));
    EXPECT_NE(d.get_trans(), model->trans());
    EXPECT_EQ(d.get_init(), model->init());
    EXPECT_EQ(d.at_time(parse("x"), 1)->to_str(), ".at{1}.x");
    EXPECT_EQ(d.get_factory(), IC3SolverFactory::get("parvend"));
    std::unique_ptr<IC3SatSolver> s(d.new_satsolver());
    EXPECT_FALSE(s->build_smt_model());
    EXPECT_TRUE(s->solve({}));
}

// The vocabulary of an IC3 run: frame cubes and subsumption, obligation
// chains and their queue, the text of cubes, and the state's queries over
// its one back end (frames off for is_initial, approximate queries counted).
TEST_F(IC3SolverTest, StateCubesAndObligations)
{
    TheoryLit a = lit("(<= x 0)"), b = lit("(<= x 5)"), c = lit("(<= x 9)");
    auto sorted = [](Cube v) {
        std::sort(v.begin(), v.end(), cube_lt);
        return v;
    };
    FrameCube ab(sorted({a, ~b})), abc(sorted({a, ~b, c})), ac(sorted({a, c})), nb(sorted({b}));
    EXPECT_TRUE(ab.debug_check_good());
    EXPECT_TRUE(ab.subsumes(ab));
    EXPECT_TRUE(ab.subsumes(abc));
    EXPECT_FALSE(abc.subsumes(ab));
    EXPECT_FALSE(ab.subsumes(ac));
    // Same term, other sign: the signature matches, the literal does not.
    EXPECT_EQ(nb.sig & ab.sig, nb.sig);
    EXPECT_FALSE(nb.subsumes(ab));
    EXPECT_TRUE(FrameCube().subsumes(ab));
    EXPECT_FALSE(ab.subsumes(FrameCube()));
    EXPECT_FALSE(FrameCube(Cube{c, a}).debug_check_good());
    // The literals are looked up one by one: the other cube need not be
    // in cube order.
    EXPECT_TRUE(FrameCube(Cube{a}).subsumes(FrameCube(Cube{c, b, a})));
    EXPECT_TRUE(FrameCube(Cube{c, a}).subsumes(FrameCube(Cube{a, b, c})));

    Cube c0{a}, c1{b}, c2{c};
    ProofObligation root(&c0, 3, 0), mid(&c1, 2, 1), low(&c2, 2, 2), high(&c2, 4, 3);
    mid.next = &root;
    low.next = &mid;
    EXPECT_EQ(root.length(), 1);
    EXPECT_EQ(low.length(), 3);
    ProofObligationQueue q;
    for (ProofObligation *o : {&high, &root, &mid, &low}) q.push(o);
    std::vector<ProofObligation *> order;
    while (!q.empty()) {
        order.push_back(q.top());
        q.pop();
    }
    EXPECT_EQ(order, (std::vector<ProofObligation *>{&low, &mid, &root, &high}));

    TheoryLit na = ~a;
    std::string id = std::to_string(a.atom()->id);
    EXPECT_EQ(cube2str(model, {na}), "[ ~" + id + "{(<= x 0)} ]");
    // A term is written in full: the arguments of an if-then-else too.
    TheoryLit t = lit("(<= (ite (<= x 0) x 5) 3)");
    std::ostringstream full;
    full << outterm{tm, t.atom()};
    EXPECT_NE(full.str().find("(ite (<= x 0) x 5)"), std::string::npos) << full.str();
    EXPECT_EQ(cube2str(model, {t}), "[ " + std::to_string(t.atom()->id) + "{" + full.str() + "} ]");
    EXPECT_EQ(cube2str(model, {}), "[ ]");
    std::ostringstream list;
    std::vector<Cube> cubes{{}, {}};
    list << outcubelist{model, &cubes};
    EXPECT_EQ(list.str(), "[\n   [ ]\n   [ ]\n]");

    IC3State st;
    st.model = model;
    st.options = &opts;
    st.solver = back_end(false).release();
    st.init_label = st.solver->new_var();
    st.trans_label = st.solver->new_var();
    st.bad_label = st.solver->new_var();
    st.solver->add_formula(model->init(), st.init_label);
    st.frame_labels.push_back(st.solver->new_var());
    // A frame clause excluding x = 0 does not hide the initial state.
    st.add_cube_as_clause({a}, ~st.frame_labels[0]);
    EXPECT_TRUE(st.is_initial({a}));
    EXPECT_FALSE(st.is_initial({~a}));
    EXPECT_FALSE(st.solve({st.init_label, st.frame_labels[0]}, false));
    EXPECT_EQ(st.num_solve_calls, 3);
    EXPECT_EQ(st.num_solve_sat_calls, 1);
    EXPECT_EQ(st.num_solve_unsat_calls, 2);
    opts.set_option("ic3core", "solve_approx_limit", "1");
    opts.update_options(0);
    EXPECT_FALSE(st.solve({st.init_label, st.frame_labels[0]}, true));
    EXPECT_TRUE(st.solve({st.init_label}, true));
    IC3State sum;
    sum.update_stats(st);
    sum.update_stats(st);
    EXPECT_EQ(sum.num_solve_calls, 10);
    EXPECT_EQ(sum.num_solve_unsat_calls, 6);
}

} // namespace
} // namespace trux::ic3::testing
