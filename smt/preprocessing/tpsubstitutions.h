// Substitution kinds of top-level propagation: each recognises one shape of
// top-level conjunct that lets an uninterpreted constant be replaced by a
// term. A kind only proposes; it never changes the formula or the
// propagator's tables (fresh constants it declares are reported through
// notify_introduced_var). Values are rewritten with the propagator's
// current iteration map.
#pragma once

#include "smt/preprocessing/toplevelpropagator.h"

#include <vector>

namespace trux {
namespace tpsubst {

using subst_check_fun = ToplevelPropagator::subst_check_fun;

// Registers the standard kinds in their fixed order.
void register_standard_substitutions(ToplevelPropagator *p);

// x = t (either orientation); an Int variable never gets a Real value.
class EqSubst : public subst_check_fun {
public:
    explicit EqSubst(bool values_only) : values_only(values_only) {}
    using subst_check_fun::operator();
    bool operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                    const Term_ **value, bool *keep) override;
    std::string get_signature() override { return "EqSubst"; }
    // Numerals, enumeration values, and arrays built from writes and
    // constant arrays over numerals.
    bool is_value(TermManager *mgr, const Term_ *t);

    bool values_only;

private:
    bool try_side(ToplevelPropagator *p, TermManager *mgr, const Term_ *cand, const Term_ *other,
                  const Term_ **var, const Term_ **value);
    std::vector<bool> marks_;
    std::vector<const Term_ *> stack_, touched_;
};

// A linear equation solved for a variable with coefficient 1 or -1 at the
// top of the left-hand sum. Asked only in the first iteration of a call.
class RatPolyEqSubst : public subst_check_fun {
public:
    using subst_check_fun::operator();
    bool operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                    const Term_ **value) override;
    bool is_expensive() const override { return true; }
    std::string get_signature() override { return "RatPolyEqSubst"; }

private:
    std::vector<const Term_ *> stack_;
};

#define TRUX_TPSUBST_KIND(NAME)                                                                   \
    class NAME : public subst_check_fun {                                                         \
    public:                                                                                       \
        using subst_check_fun::operator();                                                        \
        bool operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var, \
                        const Term_ **value) override;                                            \
        std::string get_signature() override { return #NAME; }                                    \
    };

TRUX_TPSUBST_KIND(IffSubst)           // (iff a b)
TRUX_TPSUBST_KIND(NotIffSubst)        // (not (iff a b)): the value is negated
TRUX_TPSUBST_KIND(BoolConstSubst)     // p: p := true
TRUX_TPSUBST_KIND(NegBoolConstSubst)  // (not p): p := false
TRUX_TPSUBST_KIND(BVZextEqSubst)      // (= (zero_extend x) c): x := extract(c)
TRUX_TPSUBST_KIND(BVSextEqSubst)      // (= (sign_extend x) c): x := extract(c)
TRUX_TPSUBST_KIND(BVSelectEqSubst)    // (= (extract x) c): x := concat(fresh, c, fresh)
TRUX_TPSUBST_KIND(BVDiseqOneSubst)    // (not (= x c)), width 1: x := 1 - c
#undef TRUX_TPSUBST_KIND

// (= (read a n) t) with a numeral index: applied with the keep flag. Not in
// the standard set.
class ArrayReadEqSubst : public subst_check_fun {
public:
    using subst_check_fun::operator();
    bool operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                    const Term_ **value, bool *keep) override;
    std::string get_signature() override { return "ArrayReadEqSubst"; }
};

} // namespace tpsubst
} // namespace trux
