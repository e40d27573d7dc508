// The search factory: objective records and searches per theory, cost
// constants, and the side constraints of minmax and maxmin objectives.
#include "smt/opt/optsearchfactory.h"

#include "smt/api/environment.h"
#include "smt/opt/bvoptsearch.h"
#include "smt/opt/fpoptsearch.h"
#include "smt/opt/laoptsearch.h"
#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"

#include <cstdint>

namespace trux {
namespace opt {

// Numbers the anonymous cost constants .cost0, .cost1, ... of all
// environments of the process.
static uint32_t cost_counter = 0;

// The environment, its term manager and the true term are kept as plain pointers, so the factory
// owns none of them and must not be used after the environment is gone.
OptSearchFactory::OptSearchFactory(Environment *e)
    : env(e), mgr(e->get_term_manager()), true_term(e->get_term_manager()->true_term)
{
}

// The sort of a term is the output type of its top symbol, so an application has the sort of its
// result, not of its arguments.
static const Type *sort_of(const Term_ *t) { return t->symbol->get_output_type(); }

// Top-level propagation must not substitute the objective's terms away.
void OptSearchFactory::protect(const Term_ *t, const Term_ *cost)
{
    // In an environment that is not an OptEnvironment the cast gives null and nothing is
    // protected.
    if (OptEnvironment *o = dynamic_cast<OptEnvironment *>(env)) {
        o->protect_term(t);
        o->protect_term(cost);
    }
}

// With a single term there is no side constraint; the true term fills that place and is neutral in
// the conjunction built later.
OptSearch *OptSearchFactory::make_minimize(const Term_ *t, const std::string &id, bool is_signed)
{
    return do_make_optsearch(Objective::minimize, t, id, is_signed, true_term);
}

OptSearch *OptSearchFactory::make_maximize(const Term_ *t, const std::string &id, bool is_signed)
{
    return do_make_optsearch(Objective::maximize, t, id, is_signed, true_term);
}

OptSearch *OptSearchFactory::make_minmax(const std::vector<const Term_ *> &terms, const std::string &id,
                                         bool is_signed)
{
    return make_list_objective(true, terms, id, is_signed);
}

OptSearch *OptSearchFactory::make_maxmin(const std::vector<const Term_ *> &terms, const std::string &id,
                                         bool is_signed)
{
    return make_list_objective(false, terms, id, is_signed);
}

// Tests the terms from left to right against a current sort. A term that does not fit moves that
// sort to real, and the term must then be real itself: two bit-vector sorts where neither is a
// subtype of the other give false. An empty list gives true.
bool OptSearchFactory::have_compatible_type(const Type *t, const std::vector<const Term_ *> &terms) const
{
    for (const Term_ *x : terms) {
        if (mgr->is_subtype(sort_of(x), t)) continue;
        t = mgr->real_type;
        if (sort_of(x) != mgr->real_type) return false;
    }
    return true;
}

// Reduces a list to one objective on a fresh constant c. For minmax every term is at most c and c
// is minimised; for maxmin c is at most every term and c is maximised. With terms worth 3 and 7,
// minmax forces c >= 7 and reaches 7, while maxmin forces c <= 3 and reaches 3.
OptSearch *OptSearchFactory::make_list_objective(bool is_minmax, const std::vector<const Term_ *> &terms,
                                                 const std::string &id, bool is_signed)
{
    const char *kind = is_minmax ? "minmax" : "maxmin";
    // Must come before the first element is read for its sort.
    if (terms.empty())
        throw Exception(is_minmax ? "minmax objective: empty list of terms" : "maxmin objective: empty list of terms",
                        true);
    const Type *t = sort_of(terms[0]);
    if (!have_compatible_type(t, terms))
        throw Exception(is_minmax ? "minmax terms must have the same type: use conversion operators"
                                  : "maxmin terms must have the same type: use conversion operators",
                        true);
    const Term_ *c = mgr->make_constant(mgr->make_unique_symbol(kind, t));
    // A list of another sort (Boolean, arrays...) has no ordering to build
    // the side constraint from: it is refused as an objective, with the
    // fresh constant already made.
    if (t != mgr->int_type && t != mgr->real_type && !mgr->is_bv_type(t) && !mgr->is_fp_type(t))
        throw Exception("unsupported objective type", true);
    const Term_ *side = true_term;
    for (const Term_ *x : terms) {
        // Swapping the operands here lets one "less or equal" per sort serve both directions.
        const Term_ *a = is_minmax ? x : c;
        const Term_ *b = is_minmax ? c : x;
        const Term_ *cmp;
        if (mgr->is_bv_type(t)) {
            // Signedness matters only for bit-vectors, where the same bits order differently: 0xFF
            // is -1 when signed and 255 when unsigned.
            cmp = is_signed ? mgr->make_bv_sle(a, b) : mgr->make_bv_ule(a, b);
        } else if (mgr->is_fp_type(t)) {
            cmp = mgr->make_fp_le(a, b);
        } else {
            cmp = mgr->make_leq(a, b);
        }
        side = mgr->make_and(side, cmp);
    }
    return do_make_optsearch(is_minmax ? Objective::minimize : Objective::maximize, c, id, is_signed, side);
}

// A given id becomes the constant's name as it stands. Only an empty id advances the counter, and
// that name goes through make_unique_symbol.
const Term_ *OptSearchFactory::make_cost_var(const Type *t, const std::string &id)
{
    if (!id.empty()) return mgr->make_constant(mgr->make_symbol(id, t));
    std::string name = ".cost" + std::to_string(cost_counter++);
    return mgr->make_constant(mgr->make_unique_symbol(name, t));
}

// Common end of all four requests. The sort of t alone picks the theory, and is_signed is passed
// on only for bit-vectors.
OptSearch *OptSearchFactory::do_make_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id,
                                               bool is_signed, const Term_ *side)
{
    const Type *sort = sort_of(t);
    OptSearch *s;
    if (sort == mgr->real_type || sort == mgr->int_type) {
        s = do_make_la_optsearch(g, t, id, side);
    } else if (mgr->is_bv_type(sort)) {
        s = do_make_bv_optsearch(g, t, id, is_signed, side);
    } else if (mgr->is_fp_type(sort)) {
        s = do_make_fp_optsearch(g, t, id, side);
    } else {
        throw Exception("unsupported objective type", true);
    }
    // The handler is copied when the search is made, so setting another on the factory later does
    // not reach searches already returned.
    if (partial_model_handler) s->set_partial_model_handler(partial_model_handler);
    return s;
}

OptSearch *OptSearchFactory::do_make_la_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id,
                                                  const Term_ *side)
{
    const Term_ *c = make_cost_var(sort_of(t), id);
    // The definition joins the side constraint with c = t, so for minmax and maxmin the bounds on
    // the list's terms travel inside the objective.
    const Term_ *def = mgr->make_and(side, mgr->make_equal(c, t));
    const Term_ *cost = mgr->is_constant(t->symbol) ? t : c;
    protect(t, cost);
    return new LaOptSearch(env, new LaObjective(g, t, cost, def));
}

OptSearch *OptSearchFactory::do_make_bv_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id,
                                                  bool is_signed, const Term_ *side)
{
    const Term_ *c = make_cost_var(sort_of(t), id);
    const Term_ *def = mgr->make_and(side, mgr->make_equal(c, t));
    const Term_ *cost = mgr->is_constant(t->symbol) ? c : t;
    protect(t, cost);
    unsigned long w = 0;
    // Called for its second result: it writes the width into w.
    mgr->is_bv_type(sort_of(t), &w);
    QNumber two_w(1);
    // Computes 2^w in QNumber, so widths of 64 and more do not overflow a machine integer.
    for (unsigned long i = 0; i < w; ++i) two_w *= 2;
    QNumber minf, pinf;
    if (is_signed) {
        QNumber half = two_w / QNumber(2);
        // The two infinities lie one step outside the value range. For width 8 the signed range
        // -128 to 127 gives -129 and 128; the unsigned range 0 to 255 gives -1 and 256.
        minf = half.neg() - QNumber(1);
        pinf = half;
    } else {
        minf = QNumber(-1);
        pinf = two_w;
    }
    // The ideal is the best value the sort allows, one step inside the bound on the goal's side:
    // for width 8 unsigned, 0 when minimising and 255 when maximising.
    QNumber ideal = g == Objective::minimize ? minf + QNumber(1) : pinf - QNumber(1);
    // Only signed minimisation gets here with a negative value. Adding 2^w turns it into the
    // unsigned reading of the same bits: for width 8, -128 becomes 128, which is 0x80.
    if (ideal.sign() < 0) ideal += two_w;
    return new BvOptSearch(env, new BvObjective(g, t, cost, def, is_signed, w, minf, pinf, ideal));
}

OptSearch *OptSearchFactory::do_make_fp_optsearch(enum Objective::goal g, const Term_ *t, const std::string &id,
                                                  const Term_ *side)
{
    const Term_ *c = make_cost_var(sort_of(t), id);
    const Term_ *def = mgr->make_and(side, mgr->make_equal(c, t));
    const Term_ *cost = mgr->is_constant(t->symbol) ? c : t;
    protect(t, cost);
    size_t e = 0, m = 0;
    // Fills in the two sizes of the sort's format, which the ideal value must share.
    mgr->is_fp_type(sort_of(t), &e, &m);
    IEEEFloat::format f(e, m);
    IEEEFloat best(f, IEEEFloat::ROUND_NEAREST_EVEN);
    // The ideal is derived from an infinity chosen by the goal and handed to the objective as a
    // bit pattern.
    best.self_inf(g == Objective::minimize);
    best.next_representable(g == Objective::minimize);
    return new FpOptSearch(env, new FpObjective(g, t, cost, def, f, best.get_bits()));
}

} // namespace opt
} // namespace trux
