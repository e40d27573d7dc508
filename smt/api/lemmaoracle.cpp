// The lemma oracle of the interpolators (smt/itp/lemmaoracle.h), kept
// beside the environment whose private instances answer its questions: the
// interpolators below the environment see the oracle's class alone.
#include "smt/utils/rusage.h"
#include "smt/itp/lemmaoracle.h"

#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/terminationtest.h"

#include <unordered_set>

namespace trux {
namespace itp {

namespace {

// Set while an interpolant is computed: the private environment's own
// interpolation does not ask for further private environments.
int nesting = 0;


void symbols_of(TermManager *m, const Term_ *t, std::unordered_set<const Symbol *> &out)
{
    std::vector<const Term_ *> stack{t};
    std::unordered_set<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second)
            continue;
        if (!m->is_interpreted(u->symbol))
            out.insert(u->symbol);
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
}

} // namespace

// Each question gets a few seconds: a lemma's conflict is small, and a
// question left open only costs the interpolant (a refusal), never a
// wrong answer.
class QuestionBudget : public TerminationTest {
public:
    void start() { end_ = CpuDeadline(3); }
    void operator()() const override
    {
        if (end_.passed())
            throw terminated("time limit of a lemma question");
    }

private:
    CpuDeadline end_;
};

LemmaOracle::LemmaOracle(TermManager *m) : mgr(m), budget(new QuestionBudget())
{
    Configuration c;
    c.preprocessor.toplevel_propagation = false;
    c.model_generation = true;
    env.reset(new Environment(&c, m, false));
    env->set_termination_test(budget.get());
}

LemmaOracle::~LemmaOracle() = default;

int LemmaOracle::check(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
                       std::vector<int> &values)
{
    std::vector<const Term_ *> terms;
    int r = model_values(fs, watch, terms);
    values.assign(watch.size(), -1);
    for (size_t i = 0; i < terms.size(); ++i)
        values[i] = terms[i] == mgr->true_term ? 1 : terms[i] == mgr->false_term ? 0 : -1;
    return r;
}

int LemmaOracle::model_values(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
                              std::vector<const Term_ *> &values)
{
    values.assign(watch.size(), nullptr);
    budget->start();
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
    return r;
}

bool LemmaOracle::unsat(const std::vector<const Term_ *> &fs)
{
    std::vector<int> none;
    return check(fs, {}, none) == 0;
}

const Term_ *LemmaOracle::interpolant(const std::vector<const Term_ *> &a, const std::vector<const Term_ *> &b)
{
    if (nesting > 0)
        return nullptr;
    struct Nest {
        Nest() { ++nesting; }
        ~Nest() { --nesting; }
    } nest;
    const Term_ *I = nullptr;
    try {
        Configuration c;
        c.interpolation = true;
        c.proof_generation = true;
        c.model_generation = false;
        c.preprocessor.toplevel_propagation = false;
        Environment ie(&c, mgr, false);
        budget->start();
        ie.set_termination_test(budget.get());
        int ga = ie.new_interpolation_group(), gb = ie.new_interpolation_group();
        ie.set_interpolation_group(ga);
        for (const Term_ *f : a)
            ie.assert_formula(f);
        ie.set_interpolation_group(gb);
        for (const Term_ *f : b)
            ie.assert_formula(f);
        if (ie.check() != 0)
            return nullptr;
        I = ie.get_interpolant({ga});
    } catch (const Exception &) {
        return nullptr;
    }
    std::unordered_set<const Symbol *> sa, sb, si;
    for (const Term_ *f : a)
        symbols_of(mgr, f, sa);
    for (const Term_ *f : b)
        symbols_of(mgr, f, sb);
    symbols_of(mgr, I, si);
    for (const Symbol *s : si)
        if (!sa.count(s) || !sb.count(s))
            return nullptr;
    std::vector<const Term_ *> q = a;
    q.push_back(mgr->make_not(I));
    if (!unsat(q))
        return nullptr;
    q = b;
    q.push_back(I);
    if (!unsat(q))
        return nullptr;
    return I;
}

} // namespace itp
} // namespace trux
