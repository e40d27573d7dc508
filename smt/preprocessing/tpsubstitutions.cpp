// The standard substitution kinds of top-level propagation.
#include "smt/preprocessing/tpsubstitutions.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/hashtable.h"

#include <string>

namespace trux {
namespace tpsubst {

// Recognises top-level conjuncts that can be solved for one term and proposes the pair to
// substitute. The propagator receives one object per shape, registered under the tag of the
// conjunct's outermost symbol, with UNKNOWN for a bare Boolean constant. Each operator() tests the
// shape and whether the chosen side may be replaced; a false result leaves *var and *value
// unwritten. The two iff kinds share iff_choice and the two extension kinds share ext_eq. EqSubst
// and RatPolyEqSubst keep their work stacks as members, so one object must not be entered again
// while a call on it is running.
void register_standard_substitutions(ToplevelPropagator *p)
{
    p->register_substitution(SymbolTag::EQ, new EqSubst(false));
    p->register_substitution(SymbolTag::EQ, new RatPolyEqSubst());
    p->register_substitution(SymbolTag::IFF, new IffSubst());
    p->register_substitution(SymbolTag::NOT, new NotIffSubst());
    p->register_substitution(SymbolTag::UNKNOWN, new BoolConstSubst());
    p->register_substitution(SymbolTag::NOT, new NegBoolConstSubst());
    p->register_substitution(SymbolTag::EQ, new BVZextEqSubst());
    p->register_substitution(SymbolTag::EQ, new BVSextEqSubst());
    p->register_substitution(SymbolTag::EQ, new BVSelectEqSubst());
    p->register_substitution(SymbolTag::NOT, new BVDiseqOneSubst());
}

namespace {

// Callers compare the returned pointers with ==, which relies on equal types being one object.
const Type *type_of(const Term_ *t) { return t->symbol->get_output_type(); }

// An uninterpreted constant that may become a variable.
bool candidate(ToplevelPropagator *p, const Term_ *t) { return p->as_constant(t) && !p->is_protected_now(t); }

bool is_numeral(TermManager *mgr, const Term_ *t) { return mgr->is_number(t->symbol); }

// On success *t receives the type of the compared operands, which the bit-vector kinds test next.
bool equality_type(TermManager *mgr, const Term_ *atom, const Type **t)
{
    return mgr->is_equality(atom->symbol, t);
}

// Both Iff kinds: choose the side, apply the occurrence test, rewrite the
// other side.
bool iff_choice(ToplevelPropagator *p, TermManager *mgr, const Term_ *a, const Term_ *b, const Term_ **var,
                const Term_ **other)
{
    const Term_ *first, *rest;
    bool second_allowed;
    // With constants on both sides the left one is preferred: (iff p q) gives p := q, and q := p
    // only if p is refused. second_allowed is false when b is already the first choice, since
    // trying it again would give the same answer.
    if (p->as_constant(a)) {
        first = a;
        rest = b;
        second_allowed = true;
    } else if (mgr->is_constant(b->symbol)) {
        first = b;
        rest = a;
        second_allowed = false;
    } else {
        return false;
    }
    // Without the occurrence test, (iff p (and p q)) would yield p := (and p q), a definition of p
    // in terms of itself.
    if (!mgr->is_enum_value(first->symbol) && !p->is_protected_now(first) && !p->occurs(first, rest, false)) {
        *var = first;
        *other = rest;
        return true;
    }
    if (second_allowed && candidate(p, b) && !p->occurs(b, a, false)) {
        *var = b;
        *other = a;
        return true;
    }
    return false;
}

} // namespace

bool BoolConstSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                const Term_ **value)
{
    if (!candidate(p, atom)) return false;
    *var = atom;
    *value = mgr->true_term;
    return true;
}

bool NegBoolConstSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                   const Term_ **value)
{
    if (atom->symbol != mgr->not_symbol) return false;
    const Term_ *a = atom->children[0];
    // Only a directly negated constant matches: (not p) is taken, (not (and p q)) is refused.
    if (!candidate(p, a)) return false;
    *var = a;
    *value = mgr->false_term;
    return true;
}

bool IffSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                          const Term_ **value)
{
    if (atom->symbol != mgr->iff_symbol) return false;
    const Term_ *other;
    // The occurrence test inside iff_choice sees the other side as it stands; this iteration's
    // substitutions are applied to it only after it has been accepted.
    if (!iff_choice(p, mgr, atom->children[0], atom->children[1], var, &other)) return false;
    *value = p->perform_substitutions(other, p->iter_substs);
    return true;
}

bool NotIffSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                             const Term_ **value)
{
    if (atom->symbol != mgr->not_symbol) return false;
    const Term_ *x = atom->children[0];
    if (x->symbol != mgr->iff_symbol) return false;
    const Term_ *other;
    // The two sides differ, so whichever one is picked equals the negation of the other: (not (iff
    // p (or q r))) gives p := (not (or q r)).
    if (!iff_choice(p, mgr, x->children[0], x->children[1], var, &other)) return false;
    *value = mgr->make_not(p->perform_substitutions(other, p->iter_substs));
    return true;
}

bool EqSubst::try_side(ToplevelPropagator *p, TermManager *mgr, const Term_ *cand, const Term_ *other,
                       const Term_ **var, const Term_ **value)
{
    // With values_only set, is_value replaces the occurrence test: an accepted term is an
    // enumeration value or is built from numerals, so cand cannot sit inside it.
    if (values_only ? !is_value(mgr, other) : p->occurs(cand, other, false)) return false;
    *var = cand;
    *value = p->perform_substitutions(other, p->iter_substs);
    return true;
}

// The children are read without testing the symbol, so atom must be an equality. The left side is
// tried first: x = y gives x := y, or y := x if x is protected. fallback records that b is still
// an untried second choice.
bool EqSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                         const Term_ **value, bool *keep)
{
    *keep = false;
    const Term_ *a = atom->children[0], *b = atom->children[1];
    const Term_ *cand = b, *other = a;
    bool fallback = false;
    if (p->as_constant(a)) {
        cand = a;
        other = b;
        fallback = true;
    }
    // For i = r with i Int and r a Real constant the roles are swapped and r := i is proposed;
    // with r + 1 in place of r the atom is refused. After the swap b is already the candidate, so
    // the fallback would only repeat the attempt.
    if (type_of(cand) == mgr->int_type && type_of(other) == mgr->real_type) {
        if (!mgr->is_constant(other->symbol)) return false;
        std::swap(cand, other);
        fallback = false;
    }
    if (mgr->is_constant(cand->symbol) && !mgr->is_enum_value(cand->symbol) && !p->is_protected_now(cand) &&
        try_side(p, mgr, cand, other, var, value)) {
        return true;
    }
    if (!fallback) return false;
    if (!candidate(p, b)) return false;
    // The earlier type test looked at the opposite direction. Without this one, r = i with a
    // protected Real r would give the Int constant i a Real value.
    if (type_of(b) == mgr->int_type && type_of(a) == mgr->real_type) return false;
    return try_side(p, mgr, b, a, var, value);
}

bool EqSubst::is_value(TermManager *mgr, const Term_ *t)
{
    if (is_numeral(mgr, t)) return true;
    const Type *ty = type_of(t);
    // An array type has three components with the array constructor first. For other types only a
    // numeral, accepted above, or an enumeration value counts.
    if (ty->components.size() != 3 || ty->get_component(0) != mgr->array_ctor_type) {
        return mgr->is_enum_value(t->symbol);
    }
    bool ok = true;
    stack_.clear();
    touched_.clear();
    stack_.push_back(t);
    while (ok && !stack_.empty()) {
        const Term_ *s = stack_.back();
        stack_.pop_back();
        // Shared subterms are examined once; marks_ is indexed by term id.
        if (s->id < marks_.size() && marks_[s->id]) continue;
        // Grows to the larger of id + 1 and twice the old size: id 20 takes a vector of 8 to 21
        // entries, and one of 16 to 32.
        if (s->id >= marks_.size()) marks_.resize(s->id + 1 > 2 * marks_.size() ? s->id + 1 : 2 * marks_.size());
        marks_[s->id] = true;
        touched_.push_back(s);
        SymbolTag::tag tag = mgr->get_tag(s->symbol);
        // Only writes and constant arrays are entered, and whatever else is reached must be a
        // numeral. Writing 7 at index 3 of a constant array of 0 passes, while the same write on
        // an array constant a fails at a.
        if (tag == SymbolTag::ARRAY_WRITE || tag == SymbolTag::ARRAY_CONST) {
            for (uint64_t i = 0; i < s->arity(); ++i) stack_.push_back(s->children[i]);
        } else if (!is_numeral(mgr, s)) {
            ok = false;
        }
    }
    // This must also run after a failed walk: a mark left behind would make a later call skip that
    // term and possibly accept it. Clearing through touched_ costs only as much as the walk
    // itself.
    for (const Term_ *s : touched_) marks_[s->id] = false;
    return ok;
}

// Solves for one summand of the left side in two walks: the first picks it, the second gathers the
// remaining summands. The right side is not searched for a variable. Taking z from x + 2*y + -1*z
// = 5 gives z := (x + 2*y) + -1*5; taking x from x + 2*y = 5 gives x := -1*(2*y) + 5.
bool RatPolyEqSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                const Term_ **value)
{
    const Term_ *lhs = atom->children[0], *rhs = atom->children[1];
    const Type *lt = type_of(lhs);
    if (lt != mgr->real_type && lt != mgr->int_type) return false;
    // The flag belongs to the shared term manager, so the destructor puts back the old value on
    // every return path and also when an exception leaves the function.
    struct Restore {
        bool &flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{mgr->simplification_enabled, mgr->simplification_enabled};
    mgr->simplification_enabled = false;

    auto is_sum = [&](const Term_ *t) { return t->symbol == mgr->plus_rat_symbol || t->symbol == mgr->plus_int_symbol; };
    auto is_prod = [&](const Term_ *t) {
        return t->symbol == mgr->times_rat_symbol || t->symbol == mgr->times_int_symbol;
    };
    // The first variable with coefficient 1 or -1 in the walk, which
    // examines the last summand first.
    const Term_ *chosen = nullptr, *x = nullptr;
    bool negative = false;
    stack_.clear();
    stack_.push_back(lhs);
    while (!stack_.empty()) {
        const Term_ *t = stack_.back();
        stack_.pop_back();
        QNumber c;
        // Matches only with -1 as the first factor. Other products, such as 2*y, are passed over
        // and stay on the value side.
        if (is_prod(t) && mgr->is_number(t->children[0]->symbol, &c) && c == -1 && candidate(p, t->children[1])) {
            chosen = t;
            x = t->children[1];
            negative = true;
            break;
        }
        if (candidate(p, t)) {
            chosen = x = t;
            break;
        }
        if (is_sum(t)) {
            for (uint64_t i = 0; i < t->arity(); ++i) stack_.push_back(t->children[i]);
        }
    }
    if (!chosen) return false;

    const Term_ *m1 = mgr->make_number(-1);
    const Term_ *acc = nullptr;
    // Only the chosen occurrence is solved for: a sum built without
    // make-time simplification may hold the same monomial twice, as in
    // x + x = 4, and every further occurrence stays on the value side,
    // where the occurrence test (or the ranking) then refuses it. Leaving
    // out every occurrence would solve x + x = 4 as x := 4.
    bool solved = false;
    stack_.clear();
    stack_.push_back(lhs);
    while (!stack_.empty()) {
        const Term_ *t = stack_.back();
        stack_.pop_back();
        if (is_sum(t)) {
            for (uint64_t i = 0; i < t->arity(); ++i) stack_.push_back(t->children[i]);
            continue;
        }
        if (t == chosen && !solved) {
            solved = true;
            continue;
        }
        // From -x + r = s follows x = r - s, and from x + r = s follows x = s - r. The remaining
        // summands therefore keep their sign exactly when the chosen one is negative, and the
        // right side is treated the other way round.
        const Term_ *contrib = negative ? t : mgr->make_times(m1, t);
        acc = acc ? mgr->make_plus(contrib, acc) : contrib;
    }
    const Term_ *right = negative ? mgr->make_times(m1, rhs) : rhs;
    const Term_ *v = acc ? mgr->make_plus(acc, right) : right;
    if (p->occurs(x, v, false)) return false;
    if (type_of(x) == mgr->int_type && type_of(v) == mgr->real_type) return false;
    *var = x;
    *value = v;
    return true;
}

namespace {

// Shared by the zero- and sign-extension kinds.
bool ext_eq(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var, const Term_ **value,
            bool sign)
{
    const Type *ty = nullptr;
    if (!equality_type(mgr, atom, &ty) || !mgr->is_bv_type(ty)) return false;
    auto is_ext = [&](const Term_ *t) {
        return sign ? mgr->is_bv_sign_extend(t->symbol) : mgr->is_bv_zero_extend(t->symbol);
    };
    const Term_ *a = atom->children[0], *b = atom->children[1];
    const Term_ *ext, *c;
    // The other side must prove to be a numeral below, so an equation between two extensions is
    // refused.
    if (is_ext(b)) {
        ext = b;
        c = a;
    } else if (is_ext(a)) {
        ext = a;
        c = b;
    } else {
        return false;
    }
    const Term_ *x = ext->children[0];
    if (!candidate(p, x) || !is_numeral(mgr, c)) return false;
    unsigned long w = 0;
    // Both extensions keep the operand in the low w bits, w being its own width. For x of width 4
    // and c = 00000101 the value is bits 3 to 0 of c, which is 0101.
    mgr->is_bv_type(type_of(x), &w);
    *var = x;
    *value = mgr->make_bv_extract(w - 1, 0, c);
    return true;
}

} // namespace

bool BVZextEqSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                               const Term_ **value)
{
    return ext_eq(p, mgr, atom, var, value, false);
}

bool BVSextEqSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                               const Term_ **value)
{
    return ext_eq(p, mgr, atom, var, value, true);
}

bool BVSelectEqSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                 const Term_ **value)
{
    const Type *ty = nullptr;
    if (!equality_type(mgr, atom, &ty) || !mgr->is_bv_type(ty)) return false;
    const Term_ *a = atom->children[0], *b = atom->children[1];
    const Term_ *ext = mgr->is_bv_extract(b->symbol) ? b : a;
    const Term_ *c = ext == b ? a : b;
    unsigned long hi = 0, lo = 0, w = 0;
    if (!mgr->is_bv_extract(ext->symbol, &hi, &lo, &w)) return false;
    const Term_ *x = ext->children[0];
    if (!p->as_constant(x) || !is_numeral(mgr, c) || p->is_protected_now(x)) return false;

    auto fresh = [&](unsigned long width, unsigned long high, unsigned long low) {
        // The name is built from the extract term's id and the bit range, so asking about the same
        // term again finds the constant declared earlier. It is reported to the propagator whether
        // it was found or made.
        std::string name = ".ruw" + std::to_string(ext->id) + "_" + std::to_string(high) + "_" + std::to_string(low);
        const Symbol *s = mgr->signature->get_symbol(name.c_str());
        if (!s) s = mgr->make_symbol(name, mgr->get_bv_type(width));
        const Term_ *t = mgr->make_constant(s);
        p->notify_introduced_var(t);
        return t;
    };
    const Term_ *v = c;
    // The bits outside hi..lo are unconstrained and get fresh constants. With w = 8, hi = 5 and lo
    // = 2, two fresh bits (7..6), the four bits of c and two fresh bits (1..0) make up width 8. A
    // part of width zero is left out.
    if (hi + 1 < w) v = mgr->make_bv_concat(fresh(w - 1 - hi, w - 1, hi + 1), c);
    if (lo > 0) v = mgr->make_bv_concat(v, fresh(lo, lo - 1, 0));
    *var = x;
    *value = v;
    return true;
}

bool BVDiseqOneSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                 const Term_ **value)
{
    if (atom->symbol != mgr->not_symbol) return false;
    const Term_ *eq = atom->children[0];
    const Type *ty = nullptr;
    unsigned long w = 0;
    // A disequality fixes the value only at width 1, where just two values exist; at width 2, x !=
    // 01 still leaves three.
    if (!equality_type(mgr, eq, &ty) || !mgr->is_bv_type(ty, &w) || w != 1) return false;
    QNumber c;
    const Term_ *x;
    // The numeral may stand on either side; (not (= x 1)) sets c to 1 and gives x := 0.
    if (mgr->is_number(eq->children[0]->symbol, &c)) {
        x = eq->children[1];
    } else if (mgr->is_number(eq->children[1]->symbol, &c)) {
        x = eq->children[0];
    } else {
        return false;
    }
    if (!mgr->is_constant(x->symbol) || p->is_protected_now(x)) return false;
    *var = x;
    *value = mgr->make_bv_number(QNumber(c == 0 ? 1 : 0), 1);
    return true;
}

// Here *var is the read term itself, not a constant. The children are taken without a test of the
// symbol, so atom must be an equality.
bool ArrayReadEqSubst::operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                  const Term_ **value, bool *keep)
{
    *keep = true;
    const Term_ *a = atom->children[0], *b = atom->children[1];
    const Term_ *r, *t;
    // If both sides are reads, b is taken as r and the walk below refuses, because t is then a
    // read itself.
    if (mgr->is_array_read(b->symbol)) {
        r = b;
        t = a;
    } else if (mgr->is_array_read(a->symbol)) {
        r = a;
        t = b;
    } else {
        return false;
    }
    if (!is_numeral(mgr, r->children[1]) || p->is_protected_now(r)) return false;
    // Refuse when t contains an array read; the walk stops at the first.
    hsh::HashSet<const Term_ *> seen;
    std::vector<const Term_ *> stack{t};
    while (!stack.empty()) {
        const Term_ *s = stack.back();
        stack.pop_back();
        // Without this set a heavily shared term could be walked exponentially often.
        if (!seen.insert(s).second) continue;
        if (mgr->is_array_read(s->symbol)) return false;
        for (uint64_t i = 0; i < s->arity(); ++i) stack.push_back(s->children[i]);
    }
    *var = r;
    *value = t;
    return true;
}

} // namespace tpsubst
} // namespace trux
