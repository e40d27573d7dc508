/*
 * Builds an equality by installing a temporary simplifier on the term manager around one
 * make_equal call; the simplifier settles trivial pairs itself and passes the rest, in canonical
 * order, to do_make_term.
 */
#include "smt/theory/iesimplifier.h"

namespace trux {

const Term_ *InterfaceEqSimplifier::operator()(const Symbol *s, const std::vector<const Term_ *> &args)
{
    if (!mgr->is_equality(s))
        return mgr->do_make_term(s, args);
    const Term_ *x = args[0], *y = args[1];
    if (x == y)
        return mgr->true_term;
    QNumber vx, vy;
    bool nx = mgr->is_number(x->symbol, &vx), ny = mgr->is_number(y->symbol, &vy);
    if (nx && ny)
        return vx == vy ? mgr->true_term : mgr->false_term;
    bool swap;
    // The numeral rule outranks ids: with numeral 5 at id 3 and an uninterpreted y at id 9, (5, y)
    // still becomes (y, 5).
    if (nx && !mgr->is_interpreted(y->symbol))
        swap = true;
    else if (ny && !mgr->is_interpreted(x->symbol))
        swap = false;
    else
        swap = y->id < x->id;
    if (swap)
        return mgr->do_make_term(s, {y, x});
    return mgr->do_make_term(s, args);
}

const Term_ *make_interface_equality(TermManager *mgr, const Term_ *a, const Term_ *b)
{
    InterfaceEqSimplifier simp(mgr);
    SimplifierScope scope(mgr, &simp);
    return mgr->make_equal(a, b);
}

} // namespace trux
