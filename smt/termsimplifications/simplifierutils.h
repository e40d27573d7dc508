// Helpers shared by the simplification functions and the rewrite rules:
// numeral tests and building applications in the manager's scratch list.
#pragma once

#include "smt/numbers/bvnumber.h"
#include "smt/termsimplifications/termsimpl.h"

namespace trux {
namespace termsimpl {

// The plain application s(a) / s(a, b) / s(a, b, c), hash-consed without
// checking or simplifying. Uses the manager's scratch list, so the caller
// must have read its own arguments (which may be that list) before.
inline const Term_ *build1(TermManager *mgr, const Symbol *s, const Term_ *a)
{
    mgr->scratch_args.assign({a});
    return mgr->do_make_term(s, mgr->scratch_args);
}
inline const Term_ *build2(TermManager *mgr, const Symbol *s, const Term_ *a, const Term_ *b)
{
    mgr->scratch_args.assign({a, b});
    return mgr->do_make_term(s, mgr->scratch_args);
}
inline const Term_ *build3(TermManager *mgr, const Symbol *s, const Term_ *a, const Term_ *b, const Term_ *c)
{
    mgr->scratch_args.assign({a, b, c});
    return mgr->do_make_term(s, mgr->scratch_args);
}
// The plain binary application with the older argument first.
inline const Term_ *build_ordered(TermManager *mgr, const Symbol *s, const Term_ *a, const Term_ *b)
{
    return b->id < a->id ? build2(mgr, s, b, a) : build2(mgr, s, a, b);
}

// Value of a numeral term; false (and v untouched) for any other term.
inline bool num_value(const TermManager *mgr, const Term_ *t, QNumber *v)
{
    return t->symbol->arity == 0 && mgr->is_number(t->symbol, v);
}
inline bool is_num(const TermManager *mgr, const Term_ *t)
{
    return t->symbol->arity == 0 && mgr->is_number(t->symbol, nullptr);
}
// Width of a bit-vector term, 0 for any other term.
inline unsigned long bv_width(const TermManager *mgr, const Term_ *t)
{
    unsigned long w = 0;
    return mgr->is_bv_type(t->symbol->get_output_type(), &w) ? w : 0;
}
inline bool test_bit(const QNumber &v, unsigned long i)
{
    QNumber r = BVNumber::bit_right_shift(v, i);
    QNumber q, rem;
    r.divmod(QNumber(2L), q, rem);
    return !rem.is_zero();
}

} // namespace termsimpl
} // namespace trux
