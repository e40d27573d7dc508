// Bit-wise FP engines: attractor walk with re-aiming states, and the
// pivot-pattern walk.
#include "smt/opt/ofpbsengine.h"

#include "smt/opt/fpoptsearch.h"
#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <string>

namespace trux {
namespace opt {

// ---------------------------------------------------------------- shared

// What the two walks share works on the engine's environment and on the
// model the engine keeps.
namespace {

// Nulls the pointer after the unref, so the engines' destructors, reset() and guarded_check can
// call it repeatedly without giving the reference back twice.
void drop_model(ModelStore *&kept)
{
    if (kept) {
        kept->unref();
        kept = nullptr;
    }
}

// The model store held by the search, not the environment's current one.
void keep_model(ModelStore *&kept, OptSearch *s)
{
    drop_model(kept);
    kept = s->get_model();
    if (kept) kept->ref();
}

// Reads t in the environment's current model through a temporary store, which is released before
// returning. The environment must therefore hold a model: after an unsat check the walks put the
// kept one back before they call this again.
const Term_ *model_value(OptEnvironment *env, const Term_ *t)
{
    ModelStore *m = env->build_model_store(false);
    const Term_ *v = m->get_value(t);
    m->unref();
    return v;
}

// Records the current model's value of t as the candidate optimum before telling the search about
// the sat step. False means that the search wants to stop, and the walks then return 1 at once.
bool store_solution(OptEnvironment *env, OptSearch *s, const Term_ *t)
{
    s->candidate_optimum_store(model_value(env, t));
    s->search_step_sat(false);
    return s->search_should_continue();
}

// The check around a walk: the solver-enabled test, a backtrack point for
// everything the walk asserts, the kept model released before and after.
template <class Walk>
int guarded_check(OptEnvironment *env, ModelStore *&kept, Walk walk)
{
    // Taken before the push, so the loops below also remove points that a walk left open when an
    // exception cut it short.
    int depth = env->num_backtrack_points();
    if (!env->get_config().debug.solver_enabled) return -1;
    drop_model(kept);
    try {
        env->push_backtrack_point();
        int r = walk();
        while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
        drop_model(kept);
        return r;
    } catch (TerminationTest::terminated &e) {
        env->set_interrupted();
        while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
        // On termination the kept model is not dropped: it becomes the environment's model, so the
        // best solution found so far can still be read. It is set after the points are popped.
        if (kept) env->set_model_store(kept);
        throw TerminationTest::terminated(e);
    } catch (Exception &e) {
        while (env->num_backtrack_points() > depth) env->pop_backtrack_point();
        throw Exception(e);
    }
}

// The first model and the exclusion of NaN; 2 when the bit walk should
// follow, else the walk's result. The hints go in between the search's
// start and its first check.
template <class Hints>
int first_model(OptEnvironment *env, TermManager *mgr, ModelStore *&kept, OptSearch *srch, Hints hints)
{
    // Returns -1 for an undecided check, 0 when there is no model at all, 1 when a model was found
    // but the search is over, and 2 when the environment holds a model that is not NaN.
    const FpObjective *o = static_cast<const FpObjective *>(srch->get_objective());
    const Term_ *t = o->term;
    srch->search_start();
    hints();
    int r = env->do_check();
    if (r == -1) return -1;
    if (r == 0) {
        srch->search_step_unsat();
        return 0;
    }
    bool ok = store_solution(env, srch, t);
    keep_model(kept, srch);
    if (!ok) return 1;
    const Term_ *x = model_value(env, t);
    bool nan = model_value(env, mgr->make_fp_isnan(x)) == mgr->true_term;
    // Asserted even when the first model is a number, so that no later check can come back with
    // NaN. It lies above the backtrack point of guarded_check and goes away with it.
    env->assert_formula(mgr->make_not(mgr->make_equal(t, mgr->make_fp_nan(o->format.exp_width, o->format.mant_width))));
    if (nan) {
        r = env->do_check();
        if (r == -1) return -1;
        // NaN is the only value left, so the candidate stored above stands and the result is 1,
        // not 0.
        if (r == 0) {
            srch->search_step_unsat();
            return 1;
        }
        ok = store_solution(env, srch, t);
        keep_model(kept, srch);
        if (!ok) return 1;
    }
    return 2;
}

} // namespace

// ---------------------------------------------------------------- OFPBS

int OFPBSEngine::check(iterator first, iterator)
{
    return guarded_check(env, saved_model, [&]() { return do_ofpbs_search(first); });
}

void OFPBSEngine::save_model(OptSearch *s) { keep_model(saved_model, s); }
void OFPBSEngine::restore_model() { env->set_model_store(saved_model); }
void OFPBSEngine::reset_model() { drop_model(saved_model); }
const Term_ *OFPBSEngine::get_model_value(const Term_ *t) { return model_value(env, t); }
bool OFPBSEngine::do_store_solution(OptSearch *s, const Term_ *t) { return store_solution(env, s, t); }

bool OFPBSEngine::should_handle(iterator it)
{
    const Term_ *t = (*it)->get_objective()->term;
    return mgr->is_fp_type(t->symbol->get_output_type()) && env->get_config().theory.fp.opt_engine == 1;
}

// Position 0 stands for the sign, 1 to e for the exponent, and e+1 to e+s for the significand, all
// from the most significant bit down. With e = 8 and s = 23 there are 32 attractors: attractors[0]
// is tied to bit 31, attractors[8] to bit 23 and attractors[31] to bit 0. The expected vector uses
// the same positions.
size_t OFPBSEngine::do_init_search(const Objective *o, std::vector<const Term_ *> &attractors)
{
    const FpObjective *fo = static_cast<const FpObjective *>(o);
    size_t e = fo->format.exp_width, s = fo->format.mant_width;
    const Term_ *v = mgr->make_fp_as_ieeebv(o->cost_term);
    const Term_ *one = mgr->make_bv_number(1, 1);
    attractors.clear();
    attractors.reserve(e + s + 1);
    const Term_ *phi = mgr->true_term;
    for (size_t j = e + s + 1; j-- > 0;) {
        const Term_ *a =
            mgr->make_constant(mgr->make_unique_symbol(".ofpbs_dynattr_" + std::to_string(j), mgr->bool_type));
        const Term_ *b = mgr->make_equal(mgr->make_bv_extract(j, j, v), one);
        // The two clauses together say that a holds exactly when the bit is 1, so assuming either
        // polarity of a fixes the bit.
        phi = mgr->make_and(phi, mgr->make_and(mgr->make_or(mgr->make_not(a), b), mgr->make_or(a, mgr->make_not(b))));
        attractors.push_back(a);
    }
    env->assert_formula(phi);
    return e + s + 1;
}

// Starts from the infinity that is best for the goal. With e = 3 and s = 2, minimising expects 1
// 111 00 and maximising 0 111 00.
OFPBSEngine::attractor OFPBSEngine::init_expected_values(std::vector<bool> &expected, int goal, size_t e, size_t s)
{
    expected.clear();
    expected.reserve(e + s + 1);
    attractor state = done;
    if (goal == Objective::minimize) {
        expected.push_back(true);
        state = neg_inf;
    } else if (goal == Objective::maximize) {
        expected.push_back(false);
        state = pos_inf;
    }
    expected.insert(expected.end(), e, true);
    expected.insert(expected.end(), s, false);
    return state;
}

// Called after the expected value of bit i was refused, with v the value the bit must then have.
// Only the two infinity states re-aim the bits below; in the others just the refused bit changes.
// Returns true when the state changed.
bool OFPBSEngine::update_expected_values(std::vector<bool> &expected, attractor &state, bool v, size_t i, size_t e,
                                         size_t s)
{
    bool exponent = i >= 1 && i <= e;
    bool significand = i > e && i <= e + s;
    auto set_range = [&](size_t from, size_t to, bool b) {
        for (size_t k = from; k <= to && k < expected.size(); ++k) expected[k] = b;
    };
    if (state == neg_inf || state == pos_inf) {
        bool neg = state == neg_inf;
        // The better sign is impossible, so the best remaining value is the zero of the other
        // sign. The exponent is cleared here, and the significand is still all zeros from the
        // start.
        if (i == 0 && v != neg) {
            state = neg ? pos_zero : neg_zero;
            expected[0] = !neg;
            set_range(1, e, false);
            return true;
        }
        // A zero in the exponent rules out infinity, so the largest finite magnitude is now best:
        // the lower exponent bits stay 1 and the significand turns to ones. With e = 3 and s = 2,
        // refusing the second exponent bit of 1 111 00 gives 1 101 11.
        if (exponent && !v) {
            state = neg ? neg_max : pos_max;
            expected[i] = false;
            set_range(e + 1, e + s, true);
            return true;
        }
        // The exponent is still all ones here, so a set significand bit means NaN, and no bit
        // below is worth asking for.
        if (significand && v) {
            state = done;
            expected[i] = true;
            return true;
        }
    }
    expected[i] = v;
    return false;
}

void OFPBSEngine::do_set_polarity_and_branching(const std::vector<const Term_ *> &attractors,
                                                const std::vector<bool> &expected, size_t start, size_t e, size_t,
                                                attractor state)
{
    const Configuration::Theory::Fp &cfg = env->get_config().theory.fp;
    if (!cfg.opt_set_phases && !cfg.opt_prefer_bits) return;
    size_t end = attractors.size();
    // With the limit on, hints go only to the part being decided: the sign alone at first, then
    // the exponent up to position e while infinity is still the aim. Otherwise every remaining bit
    // gets one.
    if (cfg.opt_attractor_limit) {
        if (start == 0) {
            end = std::min<size_t>(1, end);
        } else if ((state == neg_inf || state == pos_inf) && start < e) {
            end = e + 1;
        }
    }
    for (size_t k = start; k < end; ++k)
        env->add_preferred_for_branching(attractors[k], cfg.opt_set_phases ? (expected[k] ? 0 : 1) : 2);
    // Reached without opt_prefer_bits only when phases were requested. One call passes both phase
    // and preference, so the preferences are cleared afterwards.
    if (!cfg.opt_prefer_bits) env->clear_preferred_for_branching();
}

// Before each bit, the assumptions fix all higher bits and the current model agrees with them. Say
// e = 3, s = 2, minimising, and only 1 011 00 is possible. The sign matches. The first exponent
// bit is refused, which re-aims to 1 011 11, so the next two bits match without a check. Both
// significand bits are then refused, giving four checks with the first one.
int OFPBSEngine::do_ofpbs_search(iterator it)
{
    OptSearch *srch = *it;
    const FpObjective *o = static_cast<const FpObjective *>(srch->get_objective());
    size_t e = o->format.exp_width, s = o->format.mant_width;
    std::vector<const Term_ *> attractors;
    std::vector<bool> expected;
    size_t n = do_init_search(o, attractors);
    attractor state = init_expected_values(expected, o->goal, e, s);
    int r = first_model(env, mgr, saved_model, srch,
                        [&]() { do_set_polarity_and_branching(attractors, expected, 0, e, s, state); });
    if (r != 2) return r;
    std::vector<Environment::Literal> assumptions;
    for (size_t i = 0; i < n; ++i) {
        bool m = get_model_value(attractors[i]) == mgr->true_term;
        bool x = expected[i];
        // The model already shows that this value is possible, so the bit is fixed without a
        // check. The second member of a literal is true when the attractor is negated.
        if (m == x) {
            assumptions.push_back({attractors[i], !m});
            continue;
        }
        assumptions.push_back({attractors[i], !x});
        do_set_polarity_and_branching(attractors, expected, i, e, s, state);
        r = env->check_with_assumptions(assumptions);
        if (r == 1) {
            bool ok = do_store_solution(srch, o->term);
            save_model(srch);
            if (!ok) return 1;
        } else if (r == 0) {
            // The refused literal must be replaced, or every later check would be unsat too. The
            // kept model has the opposite value, so it fits the new assumptions, and it is put
            // back because the next bit is read from it.
            assumptions.back() = {attractors[i], !m};
            restore_model();
            update_expected_values(expected, state, m, i, e, s);
        } else {
            return -1;
        }
        if (state == done) break;
    }
    // No better value is left, so this step closes the search with the last stored candidate as
    // its optimum.
    srch->search_step_unsat();
    return 1;
}

// ---------------------------------------------------------------- OFPBLS

int OFPBLSEngine::check(iterator first, iterator)
{
    return guarded_check(env, saved_model, [&]() { return do_ofpbls_search(first); });
}

void OFPBLSEngine::save_model(OptSearch *s) { keep_model(saved_model, s); }
void OFPBLSEngine::restore_model() { env->set_model_store(saved_model); }
void OFPBLSEngine::reset_model() { drop_model(saved_model); }
const Term_ *OFPBLSEngine::get_model_value(const Term_ *t) { return model_value(env, t); }
bool OFPBLSEngine::do_store_solution(OptSearch *s, const Term_ *t) { return store_solution(env, s, t); }

bool OFPBLSEngine::should_handle(iterator it)
{
    const Term_ *t = (*it)->get_objective()->term;
    return mgr->is_fp_type(t->symbol->get_output_type()) && env->get_config().theory.fp.opt_engine == 2;
}

// Halves k times, rounding down, and tests whether the result is odd. For p = 6 and k = 1, q is 3,
// so the bit is set.
static bool get_bit(const QNumber &p, size_t k)
{
    QNumber q = p;
    for (size_t i = 0; i < k; ++i) q = (q / QNumber(2)).floor();
    return !(q - (q / QNumber(2)).floor() * QNumber(2)).is_zero();
}

static void set_bit(QNumber &p, size_t k, bool b)
{
    // Adding or subtracting the weight is right only when the bit really changes; otherwise it
    // would carry into or borrow from higher bits.
    if (get_bit(p, k) == b) return;
    QNumber w(1);
    for (size_t i = 0; i < k; ++i) w *= 2;
    if (b) {
        p += w;
    } else {
        p -= w;
    }
}

// Bit w is the sign and step i decides bit w - i. With e = 3, s = 2 and minimising, step 0 gives 1
// 000 00. If that is accepted, step 1 gives 1 100 00, and if that is refused, step 2 gives 1 010
// 00. If step 0 is refused, step 1 gives 0 011 11.
void OFPBLSEngine::update_fp_piv(const Objective *o, QNumber &p, size_t e, size_t s, size_t i, bool flipped)
{
    const bool minimise = o->goal == Objective::minimize;
    size_t w = e + s;
    if (i == 0) {
        p = QNumber(0);
        if (minimise) set_bit(p, w, true);
        return;
    }
    size_t pos = w - i;
    // The previous pivot was refused, so the bit it tried, one place higher, takes the other value
    // for good.
    if (flipped) set_bit(p, pos + 1, !get_bit(p, pos + 1));
    // A larger magnitude is better when minimising negatives or maximising positives, so the
    // better bit is 1 there and 0 otherwise. Filling the lower bits with the opposite makes the
    // pivot the weakest value having this bit.
    bool better = get_bit(p, w) == minimise;
    set_bit(p, pos, better);
    for (size_t k = pos; k-- > 0;) set_bit(p, k, !better);
    bool exp_ones = true;
    for (size_t k = s; k < w; ++k) exp_ones = exp_ones && get_bit(p, k);
    // Under an all-ones exponent, ones in the significand would make the pivot NaN, so the bits
    // below the one being decided are cleared.
    if (exp_ones) {
        for (size_t k = std::min(s, pos); k-- > 0;) set_bit(p, k, false);
    }
}

int OFPBLSEngine::do_ofpbls_search(iterator it)
{
    OptSearch *srch = *it;
    const FpObjective *o = static_cast<const FpObjective *>(srch->get_objective());
    size_t e = o->format.exp_width, s = o->format.mant_width;
    int r = first_model(env, mgr, saved_model, srch, []() {});
    if (r != 2) return r;
    QNumber p(0);
    bool flipped = false;
    for (size_t i = 0; i <= e + s; ++i) {
        update_fp_piv(o, p, e, s, i, flipped);
        const Term_ *q = mgr->make_fp_bits_number(p, e, s);
        // Once infinity is accepted as the better end, the next pivot sets a significand bit, as
        // in 1 111 10, which is NaN. Nothing lies beyond infinity, so the walk ends.
        if (get_model_value(mgr->make_fp_isnan(q)) == mgr->true_term) break;
        const Term_ *a = srch->make_not_worse_than(q);
        if (get_model_value(a) == mgr->true_term) {
            env->assert_formula(a);
            flipped = false;
            continue;
        }
        env->push_backtrack_point();
        env->assert_formula(a);
        r = env->do_check();
        // The refused assertion has to be popped before its complement is asserted, or the two
        // would contradict each other. The complement stays for the rest of the walk.
        if (r == 0) {
            env->pop_backtrack_point();
            env->assert_formula(srch->make_worse_than(q));
            restore_model();
            flipped = true;
        } else if (r == 1) {
            // The solution is stored and kept before the pop, and the model is restored after it
            // for the next bit to read. The popped assertion is not repeated: later pivots keep
            // the bits fixed so far and are at least as strong.
            bool ok = do_store_solution(srch, o->term);
            save_model(srch);
            env->pop_backtrack_point();
            restore_model();
            if (!ok) return 1;
            flipped = false;
        } else {
            env->pop_backtrack_point();
            return -1;
        }
    }
    srch->search_step_unsat();
    return 1;
}

} // namespace opt
} // namespace trux
