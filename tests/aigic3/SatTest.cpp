#include <gtest/gtest.h>

#include <memory>

#include "aigic3/proofsat.h"
#include "aigic3/prover.h"
#include "aigic3/satsolver.h"
#include "aigic3/zsatsolver.h"
#include "sat/zsat/Solver.h"

using namespace grendal;

namespace {

TEST(SatFactory, Names) {
    EXPECT_EQ(SatSolverFactory::getnames(), (std::vector<std::string>{"zsat", "zsat-core"}));
    EXPECT_EQ(SatSolverFactory::get("Zsat"), nullptr);
    EXPECT_EQ(SatSolverFactory::get("quillsat"), nullptr);
    EXPECT_EQ(SatSolverFactory::get("cadical"), nullptr);
    ASSERT_NE(SatSolverFactory::get("zsat"), nullptr);
    // Neither variant produces refutation proofs; the interpolation engines
    // take the proof-recording solver, which stands in for "zsat" only.
    EXPECT_EQ(SatSolverFactory::get("zsat-core")->new_satsolver(true), nullptr);
    EXPECT_EQ(SatSolverFactory::get("zsat")->new_satsolver(true), nullptr);
    EXPECT_EQ(new_proof_satsolver("zsat-core"), nullptr);
    SatSolver* p = new_proof_satsolver("zsat");
    EXPECT_NE(p, nullptr);
    delete p;
}

// A stop request leaves a search undecided; as the engines read any answer
// but "satisfiable" as "unsatisfiable" (an interrupted IC3 query would block
// a reachable cube and report the property as holding), an interrupted solve
// ends the run by an engine error instead of answering.
TEST(SatFactory, InterruptedSolveIsAnError) {
    for (const char* name : {"zsat", "zsat-core"}) {
        std::unique_ptr<SatSolver> s(SatSolverFactory::get(name)->new_satsolver(false));
        s->new_var();
        s->add_clause(std::vector<SatLit>{1});
        static volatile int stop = 1;
        Zsat::Solver::setStopFlag(&stop);
        EXPECT_THROW(s->solve({}), Prover::error) << name;
        Zsat::Solver::setStopFlag(nullptr);
        EXPECT_TRUE(s->solve({})) << name;
    }
}

class ZsatBackEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(ZsatBackEnd, SolvePushPopCores) {
    SatSolver* s = SatSolverFactory::get(GetParam())->new_satsolver(false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->new_var(), 1);
    EXPECT_EQ(s->new_var(), 2);
    for (int i = 3; i <= 6; ++i) s->new_var();
    s->set_all_frozen(true);
    s->add_clause(std::vector<SatLit>{1, 2});
    s->add_clause(std::vector<SatLit>{-1, 3});
    ASSERT_TRUE(s->solve({-2}));
    EXPECT_EQ(s->get_model_value(1), satValue_True);
    EXPECT_EQ(s->get_model_value(-1), satValue_False);
    EXPECT_EQ(s->get_model_value(3), satValue_True);
    EXPECT_EQ(s->solve_approx({-2}, 1), satValue_True);
    // Core: the assumptions used in the refutation, negated.
    EXPECT_FALSE(s->solve({-2, -3, 4}));
    SatLitSet core;
    s->get_unsat_core(core);
    EXPECT_TRUE(core.count(2) && core.count(3));
    EXPECT_FALSE(core.count(-4) || core.count(4));
    // One push level.
    s->push();
    s->add_clause(SatLit(5));
    ASSERT_TRUE(s->solve({}));
    EXPECT_EQ(s->get_model_value(5), satValue_True);
    EXPECT_FALSE(s->solve({-5}));
    core.clear();
    s->get_unsat_core(core);
    EXPECT_EQ(core.size(), 1u);
    EXPECT_TRUE(core.count(5));
    s->pop();
    EXPECT_TRUE(s->solve({-5}));
    // Preferred variables decide first with the given value.
    EXPECT_TRUE(s->add_preferred(6, satValue_True));
    ASSERT_TRUE(s->solve({}));
    EXPECT_EQ(s->get_model_value(6), satValue_True);
    s->clear_preferred();
    EXPECT_FALSE(s->add_clause(std::vector<SatLit>{}));
    EXPECT_FALSE(s->solve({}));
    delete s;
}

INSTANTIATE_TEST_SUITE_P(Variants, ZsatBackEnd, ::testing::Values("zsat", "zsat-core"));

}  // namespace
