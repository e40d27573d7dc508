// SMT BMC on invariant properties: the bounds a proof runs and reports to
// the search-bound callback, a second proof on the same prover, the bounds
// skipped below the last observation, traces, statistics and the absence
// of an invariant.
#include "ic3smt/bmc.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "smt/utils/logger.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace trux::ic3::testing {
namespace {

struct Bounds : Prover::SearchBoundCallback {
    mutable std::vector<int> seen;
    bool operator()(int bound) const override
    {
        seen.push_back(bound);
        return true;
    }
};

// x counts up from 0 by an input step i in {0, 1}.
class BmcTest : public Ic3Fixture {
protected:
    void build(const char *init, const char *trans, const char *prop)
    {
        ivar("x"), ivar("x.next"), ivar("i");
        ts.reset(new TransitionSystem(tm));
        ts->add_state_var(ivar("x"), ivar("x.next"));
        ts->set_init(parse(init));
        ts->set_trans(parse(trans));
        ts->add_property(parse(prop), Property::INVARIANT);
        m.reset(new ModelManager(tm));
        m->init(*ts);
    }
    void set(const char *key, const char *value)
    {
        opts.set_option("bmc", key, value);
        opts.update_options(m->features());
    }
    // The lines of the log that contain text.
    static int count(const std::string &log, const std::string &text)
    {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    OptionsManager opts;
    std::unique_ptr<TransitionSystem> ts;
    std::unique_ptr<ModelManager> m;
};

const char *const kStep = "(and (<= 0 i) (<= i 1) (= x.next (+ x i)))";

TEST_F(BmcTest, BoundsCallbackAndSecondProof)
{
    build("(= x 0)", kStep, "(>= x 0)");
    set("max_k", "2");
    BmcProver b(nullptr, m.get(), &opts);
    // Never run: reached_k -1, both times 0, no k-liveness figure.
    EXPECT_EQ(b.get_stats(), (Stats{{"reached_k", "-1"}, {"solve_time", "0.000"}, {"prove_time", "0.000"}}));
    Bounds cb;
    b.set_search_bound_callback(&cb);
    EXPECT_EQ(b.prove(0), l_Undef);
    EXPECT_EQ(cb.seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(b.reached_k(), 2);
    // The bound has grown by one: a fresh run from bound 0 to 3.
    cb.seen.clear();
    EXPECT_EQ(b.prove(0), l_Undef);
    EXPECT_EQ(cb.seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(b.get_stats().front(), (std::pair<std::string, std::string>("reached_k", "3")));
    // No invariant ever, and the argument is left as it was.
    Witness inv{Cube{}};
    EXPECT_FALSE(b.get_final_invariant(inv));
    EXPECT_EQ(inv.size(), 1u);
}

TEST_F(BmcTest, InitialViolationTraceHasNoInputs)
{
    build("(= x 5)", kStep, "(< x 5)");
    BmcProver b(nullptr, m.get(), &opts);
    ASSERT_EQ(b.prove(0), l_False);
    EXPECT_EQ(b.reached_k(), 0);
    Witness w;
    EXPECT_EQ(b.get_counterexample_trace(w), -1);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], (Cube{term_to_lit(tm, parse("(= x 5)"))}));
}

TEST_F(BmcTest, TraceReportsInputsOfEveryStepButTheLast)
{
    build("(= x 0)", kStep, "(< x 2)");
    BmcProver b(nullptr, m.get(), &opts);
    ASSERT_EQ(b.prove(0), l_False);
    Witness w;
    EXPECT_EQ(b.get_counterexample_trace(w), -1);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].size(), 2u);
    EXPECT_EQ(w[1].size(), 2u);
    EXPECT_EQ(w[2], (Cube{term_to_lit(tm, parse("(= x 2)"))}));
}

// Each engine writes to the logger it was made with, also when several
// share one options manager.
TEST_F(BmcTest, EachEngineWritesToItsOwnLogger)
{
    build("(= x 0)", kStep, "(< x 2)");
    std::ostringstream out_a, out_b;
    Logger log_a, log_b;
    for (auto [log, out] : {std::pair{&log_a, &out_a}, std::pair{&log_b, &out_b}}) {
        log->set_stream(out);
        log->enable_section("IC3");
        log->set_verbosity(5);
    }
    BmcProver a(&log_a, m.get(), &opts);
    BmcProver b(&log_b, m.get(), &opts);
    BmcProver quiet(nullptr, m.get(), &opts);
    EXPECT_EQ(a.prove(0), l_False);
    EXPECT_EQ(quiet.prove(0), l_False);
    EXPECT_NE(out_a.str().find("[BmcProver::step]"), std::string::npos) << out_a.str();
    EXPECT_EQ(out_b.str(), "");
}

// Below the last observation the bounds are not asked and their ending
// formulas are retired: the violation at time 2 is not reported, the first
// query is at bound 5.
TEST_F(BmcTest, IncrementalSkipsBoundsBelowTheLastObservation)
{
    build("(= x 0)", kStep, "(< x 2)");
    set("incremental", "true");
    m->add_step_constraint(parse("(= x 4)"), 5);
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.enable_section("IC3");
    log.set_verbosity(5);
    BmcProver b(&log, m.get(), &opts);
    EXPECT_EQ(b.prove(0), l_False);
    const std::string text = out.str();
    EXPECT_EQ(count(text, "[BmcProver::step] skipped the SMT solving because reached_k ("), 5) << text;
    EXPECT_NE(text.find("skipped the SMT solving because reached_k (4) is smaller than min_k (5)."), std::string::npos);
    EXPECT_NE(text.find("[BmcProver::step] on SAT, backing off reached_k from 5"), std::string::npos) << text;
    // Backed off, so that the next proof asks bound 5 again; the trace
    // still reaches the violating state of bound 5.
    EXPECT_EQ(b.reached_k(), 4);
    Witness w;
    EXPECT_EQ(b.get_counterexample_trace(w), -1);
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[5], (Cube{term_to_lit(tm, parse("(= x 4)"))}));
}

} // namespace
} // namespace trux::ic3::testing
