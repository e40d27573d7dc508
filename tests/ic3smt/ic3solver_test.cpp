// The IC3 solver interface: the registry of back-end factories, the SMT
// back end's contract (activation variables, labelled formulas, cores as
// complements of assumptions, clause groups, models), and the debugger
// modules' views of the system (a fresh back end that answers queries on
// the unrolling, the unroller, the formulas, the factory).
#include "ic3smt/ic3core.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <memory>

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
    EXPECT_EQ(f->new_absrefiner(nullptr, &opts), nullptr);
    EXPECT_EQ(f->get_solveropts(&opts)->reset_frequency, 1000);
    opts.set_option("parvend", "reset_frequency", "5");
    opts.update_options(0);
    EXPECT_EQ(f->get_solveropts(&opts)->reset_frequency, 5);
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
    EXPECT_EQ(s->solve_approx({a}, 1), l_True);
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
    // A two-literal clause in a temporary group: gone after it ends.
    s->begin_temp_clauses();
    s->add_clause(~a, ~b);
    EXPECT_FALSE(s->solve({a, b}));
    s->end_temp_clauses();
    EXPECT_TRUE(s->solve({a, b}));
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

} // namespace
} // namespace trux::ic3::testing
