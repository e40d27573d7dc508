// The private solvers of the interpolators' lemma oracle
// (smt/itp/lemmaoracle.h): environments of their own, each question within a
// counted amount of work. The interpolators stand below the environment and reach these
// solvers through the maker that every environment installs.
#include "smt/api/lemmaoracle.h"

#include "base/ScopeGuard.h"

#include "smt/itp/lemmaoracle.h"
#include "smt/api/environment.h"
#include "smt/terms/termbank.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <cstdint>

namespace trux {

namespace {

// Each question gets a bounded amount of work: a lemma's conflict is
// small, and a question left open only costs the interpolant (a refusal),
// never a wrong answer. The work is counted, not timed: the polls of the
// solver's termination test plus four per term the question made (a
// branch and bound that walks off along an unbounded direction makes new
// bound atoms at every step). A count stops the question at the same
// place on every run, so the terms it leaves in the manager, and with
// them the ids, hash orders and answers of everything after it, do not
// vary with the machine's speed or load. The few CPU seconds stay as a
// backstop for work that polls seldom; an ordinary question ends far
// below both (a few tens of thousands of units, in well under a second).
class QuestionBudget : public TerminationTest {
public:
    static constexpr uint64_t kWork = 60000;
    // Each question costs a few units of its own, also one that ends
    // before the solver polls.
    static constexpr uint64_t kAsked = 16;

    explicit QuestionBudget(const TermManager *m) : mgr_(m), first_id_(m->bank->next_id()) {}
    void start()
    {
        end_ = CpuDeadline(3);
        polls_ = 0;
        first_id_ = mgr_->bank->next_id();
        asked_ = true;
    }
    void operator()() const override
    {
        ++polls_;
        if (spent() - kAsked > kWork)
            throw terminated("work limit of a lemma question");
        if (end_.passed())
            throw terminated("time limit of a lemma question");
    }
    void finish()
    {
        done_ += spent();
        asked_ = false;
    }
    // The units of every question so far, the one being asked included.
    uint64_t work() const { return done_ + spent(); }

private:
    uint64_t spent() const
    {
        if (!asked_)
            return 0;
        const uint64_t id = mgr_->bank->next_id();
        const uint64_t made = id > first_id_ ? id - first_id_ : 0;
        return kAsked + polls_ + 4 * made;
    }
    CpuDeadline end_;
    const TermManager *mgr_;
    mutable uint64_t polls_ = 0;
    uint64_t first_id_;
    uint64_t done_ = 0;
    bool asked_ = false;
};

class EnvironmentOracleSolver : public itp::LemmaOracleSolver {
public:
    explicit EnvironmentOracleSolver(TermManager *m) : mgr(m), budget(m)
    {
        Configuration c;
        c.preprocessor.toplevel_propagation = false;
        c.model_generation = true;
        env.reset(new Environment(&c, m, false));
        env->set_termination_test(&budget);
    }

    int model_values(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
                     std::vector<const Term_ *> &values) override
    {
        values.assign(watch.size(), nullptr);
        budget.start();
        env->push_backtrack_point();
        int r = -1;
        try {
            for (const Term_ *f : fs)
                env->assert_formula(f);
            r = env->check();
            if (r == 1) {
                for (size_t i = 0; i < watch.size(); ++i)
                    values[i] = env->get_model_value(watch[i]);
            }
        } catch (const Exception &) {
            if (r != 1)
                r = -1;
        }
        env->pop_backtrack_point();
        budget.finish();
        return r;
    }

    const Term_ *interpolant(const std::vector<const Term_ *> &a, const std::vector<const Term_ *> &b) override
    {
        ScopeGuard done{[&] { budget.finish(); }};
        try {
            Configuration c;
            c.interpolation = true;
            c.proof_generation = true;
            c.model_generation = false;
            c.preprocessor.toplevel_propagation = false;
            Environment ie(&c, mgr, false);
            budget.start();
            ie.set_termination_test(&budget);
            int ga = ie.new_interpolation_group(), gb = ie.new_interpolation_group();
            ie.set_interpolation_group(ga);
            for (const Term_ *f : a)
                ie.assert_formula(f);
            ie.set_interpolation_group(gb);
            for (const Term_ *f : b)
                ie.assert_formula(f);
            if (ie.check() != 0)
                return nullptr;
            return ie.get_interpolant({ga});
        } catch (const Exception &) {
            return nullptr;
        }
    }

    uint64_t work() const override { return budget.work(); }

private:
    TermManager *mgr;
    QuestionBudget budget;
    std::unique_ptr<Environment> env;
};

std::unique_ptr<itp::LemmaOracleSolver> make_solver(TermManager *m)
{
    return std::make_unique<EnvironmentOracleSolver>(m);
}

} // namespace

void install_lemma_oracle_solver()
{
    itp::LemmaOracle::set_solver_maker(&make_solver);
}

} // namespace trux
