/*
 * Classifies terms for the floating-point solver and evaluates them under given values. The
 * predicates decide from symbol tags and output types which atoms are handled, which terms are
 * alien and which are leaves. evaluate_with_model relies on is_terminal and is_concrete_rounding
 * to tell when a term without a value cannot be evaluated. fold_minmax_zeros settles the one
 * min/max case that this evaluation leaves open.
 */
#include "smt/fp/fpsolverhelpers.h"

#include "base/ScopeGuard.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace fp {

namespace {
bool fp_or_rm(TermManager *mgr, const Type *t) { return mgr->is_fp_type(t) || t == mgr->fprounding_type; }
} // namespace

bool should_handle(TermManager *mgr, const Term_ *atom)
{
    SymbolTag::tag tag = mgr->get_tag(atom->symbol);
    if (tag == SymbolTag::FP_EQ || tag == SymbolTag::FP_LT || tag == SymbolTag::FP_LE) return true;
    // The range test depends on the order of the tag enumeration: a tag inserted between these two
    // is accepted as well.
    if (tag >= SymbolTag::FP_ISNAN && tag <= SymbolTag::FP_ISPOS) return true;
    // Both sides of an equality have the same type, so looking at the first is enough.
    if (tag == SymbolTag::EQ) return fp_or_rm(mgr, atom->children[0]->symbol->get_output_type());
    return false;
}

// An equality is alien if either side is; the left side is checked by recursion and the right by
// looping. Floating-point operators are not alien, and other terms are judged by type and kind.
bool is_alien(TermManager *mgr, const Term_ *t)
{
    for (;;) {
        SymbolTag::tag tag = mgr->get_tag(t->symbol);
        if ((tag >= SymbolTag::FP_EQ && tag <= SymbolTag::FP_FROM_UBV) ||
            (tag >= SymbolTag::FP_ISNAN && tag <= SymbolTag::FP_FROM_IEEEBV))
            return false;
        if (tag == SymbolTag::EQ) {
            if (is_alien(mgr, t->children[0])) return true;
            t = t->children[1];
            continue;
        }
        break;
    }
    const Type *ty = t->symbol->get_output_type();
    if (!fp_or_rm(mgr, ty)) return true;
    const Symbol *s = t->symbol;
    if (mgr->is_constant(s) || mgr->is_term_ite(s) || mgr->is_number(s)) return false;
    // What remains here is a floating-point term headed by some other symbol, for instance an
    // uninterpreted function application.
    if (mgr->is_fp_type(ty)) return true;
    // Rounding-mode symbols without arguments are not alien, but applications that return a
    // rounding mode are.
    return s->arity > 0;
}

bool is_terminal(TermManager *mgr, const Term_ *t)
{
    if (t->arity() == 0) return true;
    SymbolTag::tag tag = mgr->get_tag(t->symbol);
    if (tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ || tag == SymbolTag::FP_FROM_SBV ||
        tag == SymbolTag::FP_FROM_UBV)
        return true;
    return mgr->is_uninterpreted_function(t->symbol);
}

bool is_concrete_rounding(TermManager *mgr, const Term_ *t)
{
    // A rounding-mode variable matches none of these, which makes evaluate_with_model give up on
    // it.
    const Symbol *s = t->symbol;
    return mgr->is_fprounding_even(s) || mgr->is_fprounding_zero(s) || mgr->is_fprounding_plus_inf(s) ||
           mgr->is_fprounding_minus_inf(s);
}

// Returns one of the two arguments, or null unless they are numerals for zeros of opposite sign.
const Term_ *fold_minmax_zeros(TermManager *mgr, const Symbol *s, const std::vector<const Term_ *> &args,
                               int minmax_zero_mode)
{
    const SymbolTag::tag tag = mgr->get_tag(s);
    if ((tag != SymbolTag::FP_MIN && tag != SymbolTag::FP_MAX) || args.size() != 2 || args[0] == args[1]) {
        return nullptr;
    }
    QNumber ba, bb;
    size_t e = 0, mw = 0;
    if (!mgr->is_number(args[0]->symbol, &ba) || !mgr->is_number(args[1]->symbol, &bb)) return nullptr;
    if (!mgr->is_fp_type(args[0]->symbol->get_output_type(), &e, &mw)) return nullptr;
    const IEEEFloat::format fmt(e, mw);
    const IEEEFloat a = IEEEFloat::from_bits(ba, fmt), b = IEEEFloat::from_bits(bb, fmt);
    if (!a.is_zero() || !b.is_zero() || a.get_sign() == b.get_sign()) return nullptr;
    switch (minmax_zero_mode) {
    // Min picks -0 and max picks +0. For min(-0, +0) both sides of the comparison are true, giving
    // the first argument; for max(-0, +0) they differ, giving the second.
    case 0: return (tag == SymbolTag::FP_MIN) == a.get_sign() ? args[0] : args[1];
    // Picks +0 for min and max alike.
    case 1: return a.get_sign() ? args[1] : args[0];
    case 2: return args[0];
    case 3: return args[1];
    default: return nullptr;
    }
}

// Nothing is computed here: the term is rebuilt over numerals with
// make-time simplification on, so its IEEE semantics are those of the
// simplifier's constant folding. fp.min/fp.max of opposite zeros, which the
// simplifier leaves open, stay open applications over numerals; the model
// store folds them by theory.fp.minmax_zero_mode.
const Term_ *evaluate_with_model(TermManager *mgr, const hsh::HashMap<const Term_ *, IEEEFloat> &values,
                                 const Term_ *t)
{
    // The scope restores the flag on the early null returns too.
    ScopedValue simplify(mgr->simplification_enabled, true);
    hsh::HashMap<const Term_ *, const Term_ *> cache;
    std::vector<std::pair<const Term_ *, bool>> stack{{t, false}};
    std::vector<const Term_ *> args;
    while (!stack.empty()) {
        auto [s, done] = stack.back();
        stack.pop_back();
        // A shared subterm can be on the stack more than once.
        if (cache.count(s)) continue;
        if (!done) {
            // Values are looked up before the structure, so a value given for a compound term
            // takes precedence over evaluating its arguments.
            auto v = values.find(s);
            if (v != values.end()) {
                const IEEEFloat &x = v->second;
                cache[s] = mgr->make_fp_bits_number(x.get_bits(), x.get_format().exp_width,
                                                    x.get_format().mant_width);
                continue;
            }
            if (mgr->is_number(s->symbol)) {
                cache[s] = s;
                continue;
            }
            // Must come before the is_terminal test, which would reject constant rounding modes
            // because they have no arguments.
            if (s->symbol->get_output_type() == mgr->fprounding_type) {
                if (!is_concrete_rounding(mgr, s)) return nullptr;
                cache[s] = s;
                continue;
            }
            if (is_terminal(mgr, s)) return nullptr;
            // The term goes back below its arguments, so that when it is popped again each
            // argument has a cache entry.
            stack.push_back({s, true});
            for (uint64_t i = s->arity(); i-- > 0;)
                if (!cache.count(s->children[i])) stack.push_back({s->children[i], false});
            continue;
        }
        args.clear();
        for (uint64_t i = 0; i < s->arity(); ++i) args.push_back(cache[s->children[i]]);
        cache[s] = mgr->make_term(s->symbol, args);
    }
    auto it = cache.find(t);
    return it == cache.end() ? nullptr : it->second;
}

} // namespace fp
} // namespace trux
