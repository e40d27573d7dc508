// Integer-based interpolation of bit-vector lemmas.
#include "smt/bv/bvliainterpolator.h"

#include "smt/api/environment.h"
#include "smt/bv/bvinterpolator.h"
#include "smt/bv/bvlazyinterface.h"
#include "smt/bv/bvliaencoder.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/combination/theorymanager.h"
#include "smt/itp/tclassifier.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termaig.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/terminationtest.h"

#include <vector>

namespace trux {
namespace bv {
namespace lazy {

using itp::TheoryAtomClassifier;

namespace {

// Stops the search once the engine has this many variables, decisions or
// conflicts (0: no limit).
class LiaTerminationTest : public TerminationTest {
public:
    LiaTerminationTest(const DpllSolver *s, uint64_t decisions, uint64_t conflicts, uint64_t vars)
        : solver(s), decision_limit(decisions), conflict_limit(conflicts), var_limit(vars)
    {
    }
    void operator()() const override
    {
        DpllSolver::Stats st = solver->get_stats();
        if ((var_limit && static_cast<uint64_t>(solver->next_var()) >= var_limit) ||
            (decision_limit && st.decisions >= decision_limit) || (conflict_limit && st.conflicts >= conflict_limit))
            throw terminated("");
    }

private:
    const DpllSolver *solver;
    uint64_t decision_limit, conflict_limit, var_limit;
};

// The integer solver: an environment whose pending formulas can be
// clausified before a search, so that a limit can count the variables made
// for them.
class IntegerEnvironment : public Environment {
public:
    using Environment::Environment;
    void clausify_pending() { assert_stack_or_mark_broken(); }
};

} // namespace

LiaInterpolator::LiaInterpolator(TermManager *m) : mgr(m) {}

LiaInterpolator::~LiaInterpolator()
{
    delete encoder;
    delete isimp;
    delete imgr;
}

// The integer objects of an earlier problem: the manager first, then its
// simplifier and the encoder (neither touches a term when destroyed).
void LiaInterpolator::clear_problem()
{
    delete imgr;
    imgr = nullptr;
    delete isimp;
    isimp = nullptr;
    delete encoder;
    encoder = nullptr;
}

unsigned long LiaInterpolator::get_width(const Term_ *t) const
{
    unsigned long w = 0;
    return mgr->is_bv_type(t->symbol->get_output_type(), &w) ? w : 0;
}

void LiaInterpolator::init(TheoryAtomClassifier *c, const BvProof *p)
{
    clear_problem();
    imgr = new TermManager();
    isimp = new StdTermSimplifier(imgr);
    imgr->simplifier = isimp;
    imgr->simplification_enabled = true;
    classifier = c;
    const Term_ *a = mgr->true_term, *b = mgr->true_term;
    for (TheoryLit l : p->lits) {
        const Term_ *t = l.negated() ? mgr->make_not(l.atom()) : l.atom();
        if (literal_is_of_B(mgr, c, l))
            b = mgr->make_and(b, t);
        else
            a = mgr->make_and(a, t);
    }
    ready = nullptr;
    if (a == mgr->true_term)
        ready = mgr->true_term;
    else if (b == mgr->true_term)
        ready = mgr->false_term;
    else if (TheoryAtomClassifier::is_B_colorable(c->classify(a, false)))
        ready = a;
    else if (TheoryAtomClassifier::is_A_colorable(c->classify(b, false)))
        ready = mgr->make_not(b);
    if (ready)
        return;
    A = a;
    B = b;
    encoder = new BvLiaEncoder(mgr, imgr, false);
    encode_into_lia(A, B);
    if (enc_A == imgr->true_term)
        ready = mgr->true_term;
    else if (enc_B == imgr->true_term)
        ready = mgr->false_term;
}

void LiaInterpolator::encode_into_lia(const Term_ *a, const Term_ *b)
{
    TermManager &d = *imgr;
    std::tie(enc_A, aux_A) = (*encoder)(a);
    // A compound term over common symbols gets one integer name, equal to
    // its encoding on each side, so that the interpolant may mention it.
    hsh::HashMap<const Term_ *, const Term_ *> names;
    for (auto &[k, v] : encoder->cache()) {
        if (k->arity() == 0 || !get_width(k) ||
            classifier->classify(k, false) != TheoryAtomClassifier::AB_COMMON)
            continue;
        const Term_ *c = d.make_constant(d.make_unique_symbol(".shared", d.int_type));
        names[k] = c;
        enc_A = d.make_and(enc_A, d.make_equal(c, v));
    }
    encoder->clear_nonconst_cache();
    std::tie(enc_B, aux_B) = (*encoder)(b);
    for (auto &[k, v] : encoder->cache()) {
        auto it = names.find(k);
        if (it != names.end())
            enc_B = d.make_and(enc_B, d.make_equal(it->second, v));
    }
    for (auto &[k, c] : names)
        encoder->set_back(c, k);
}

const Term_ *LiaInterpolator::make_bv_interpolant(const Term_ *li) { return encoder->make_bv(li, true); }

const Term_ *LiaInterpolator::get_interpolant(bool use_aux)
{
    last_failure = 0;
    last_ready = ready != nullptr;
    if (ready)
        return ready;
    // The integer solver is an environment: its preprocessing encodes the
    // floors and congruences of the encoding, which the linear solver does
    // not take as atoms (a bare solver finds 5 <s (s0 >>a 2) satisfiable in
    // four bits), and it takes formulas that contain true or false, which
    // the clausifier refuses.
    Configuration cfg;
    cfg.proof_generation = true;
    cfg.interpolation = true;
    cfg.model_generation = false;
    cfg.theory.la.interpolation_laz_use_floor = true;
    cfg.theory.bv.enabled = false;
    cfg.theory.arr.enabled = false;
    const Term_ *li = nullptr;
    {
        IntegerEnvironment env(&cfg, imgr, false);
        TermManager &d = *imgr;
        int ga = env.new_interpolation_group(), ga2 = env.new_interpolation_group();
        int gb = env.new_interpolation_group(), gb2 = env.new_interpolation_group();
        auto add = [&](int g, const Term_ *f) {
            if (f == d.true_term)
                return;
            env.set_interpolation_group(g);
            env.assert_formula(f);
        };
        add(ga, enc_A);
        add(gb, enc_B);
        // An empty problem is satisfiable: the environment needs a group to
        // check with.
        env.set_interpolation_group(ga);
        int r = env.check();
        if (use_aux && r == 1) {
            add(ga2, aux_A);
            add(gb2, aux_B);
            env.clausify_pending();
            DpllSolver *engine = env.get_engine();
            uint64_t n = static_cast<uint64_t>(engine->next_var());
            uint64_t budget = engine->get_stats().conflicts + 100 * n;
            LiaTerminationTest limit(engine, budget, budget, static_cast<uint64_t>(1.5 * static_cast<double>(n)));
            env.set_termination_test(&limit);
            try {
                r = env.check();
            } catch (const TerminationTest::terminated &) {
                env.set_termination_test(nullptr);
                last_failure = 1;
                return nullptr;
            }
            env.set_termination_test(nullptr);
        }
        if (r != 0) {
            last_failure = 1;
            return nullptr;
        }
        li = env.get_interpolant({ga, ga2});
    }
    const Term_ *I = make_bv_interpolant(li);
    if (!I) {
        last_failure = 3;
        return nullptr;
    }
    TermAigSimplifier simp(mgr);
    I = simp(I);
    if (check_bv_interpolant(I))
        return I;
    last_failure = 4;
    return nullptr;
}

bool LiaInterpolator::check_bv_interpolant(const Term_ *I)
{
    Configuration cfg;
    cfg.theory.bv.enabled = true;
    cfg.theory.la.enabled = false;
    cfg.theory.arr.enabled = false;
    cfg.preprocessor.simplification = 3;
    cfg.preprocessor.free_input_propagation = true;
    DpllSolver solver(&cfg.dpll, mgr);
    TheoryManager th(&cfg.theory, mgr, &solver);
    solver.set_theory_manager(&th);
    DpllClauseSink sink(mgr, &solver);
    TseitinCNFGenerator<DpllClauseSink> gen(mgr, &sink, true);
    gen(mgr->make_or(mgr->make_and(A, mgr->make_not(I)), mgr->make_and(B, I)));
    return solver.solve_limited({}, 0, 10000000, 0) == l_False;
}

} // namespace lazy
} // namespace bv
} // namespace trux
