// Make-time term simplification: one simplification function per operator
// (folding constants and applying local identities) and the generated
// bit-vector rewrite rules, all registered on a StdTermSimplifier by
// register_standard_simplifications. Every function returns a term
// equivalent to the application it is given and never null.
#pragma once

#include "smt/terms/stdtermsimplifier.h"
#include "smt/utils/qnumber.h"

#include <vector>

namespace trux {
namespace termsimpl {

using simpl_fun = StdTermSimplifier::simpl_fun;
using Args = std::vector<const Term_ *>;
using CoeffTable = hsh::HashMap<const Term_ *, QNumber>;

// Fills simp with the standard function of every tag that has one and with
// the generated rewrite rules, in their fixed order.
void register_standard_simplifications(TermManager *mgr, StdTermSimplifier *simp);
// Appends the generated rewrite rules, in registration order.
void make_generated_rules(std::vector<TermNormalizer::norm_fun *> &out);

// Whether t denotes one fixed value of its type; accept_at_names admits
// the "@" abstract values of uninterpreted types.
bool is_value(TermManager *mgr, const Term_ *t, bool accept_at_names);
// 1 equal, -1 different, 0 undecided, for two array values of one type.
int eval_array_values(TermManager *mgr, const Term_ *a, const Term_ *b);

// The order of monomials: ascending term id (ids are unique).
inline bool Term_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }

// Linear normal form of t1 - t2 (t1 alone when t2 is null): monomials in
// ascending id, coefficients in coeffs, the constant in k. With integral
// the listed coefficients become coprime integers (positive factor).
void poly_norm(TermManager *mgr, const Term_ *t1, const Term_ *t2, bool integral, Args &monomials,
               CoeffTable &coeffs, QNumber &k, bool &all_int);
// The polynomial without its constant, nested to the right; null when
// empty. scratch must hold two entries.
const Term_ *poly_to_term(TermManager *mgr, const Args &monomials, const CoeffTable &coeffs, Args &scratch);
// The symbol an equality or <= over the two arguments is built with.
const Symbol *eqleq(TermManager *mgr, const Symbol *s, const Term_ *a, const Term_ *b);

#define TRUX_SIMPL(NAME)                                                                           \
    class NAME : public simpl_fun {                                                                \
    public:                                                                                        \
        const Term_ *operator()(TermManager *mgr, const Symbol *s, const Args &args) override;     \
    };

// Boolean.
TRUX_SIMPL(NotSimpl)
TRUX_SIMPL(AndSimpl)
TRUX_SIMPL(OrSimpl)
TRUX_SIMPL(IffSimpl)
TRUX_SIMPL(TermIteSimpl)
// Arithmetic.
TRUX_SIMPL(PlusSimpl)
TRUX_SIMPL(TimesSimpl)
TRUX_SIMPL(DivideSimpl)
TRUX_SIMPL(FloorSimpl)
TRUX_SIMPL(PowSimpl)
TRUX_SIMPL(IntModCongrSimpl)
TRUX_SIMPL(GenericEqSimpl)
// Bit-vectors.
TRUX_SIMPL(BVUltSimpl)
TRUX_SIMPL(BVUleSimpl)
TRUX_SIMPL(BVSltSimpl)
TRUX_SIMPL(BVSleSimpl)
TRUX_SIMPL(BVCompSimpl)
TRUX_SIMPL(BVNegSimpl)
TRUX_SIMPL(BVAddSimpl)
TRUX_SIMPL(BVSubSimpl)
TRUX_SIMPL(BVMulSimpl)
TRUX_SIMPL(BVUdivSimpl)
TRUX_SIMPL(BVSdivSimpl)
TRUX_SIMPL(BVUremSimpl)
TRUX_SIMPL(BVSremSimpl)
TRUX_SIMPL(BVNotSimpl)
TRUX_SIMPL(BVAndSimpl)
TRUX_SIMPL(BVOrSimpl)
TRUX_SIMPL(BVXorSimpl)
TRUX_SIMPL(BVLslSimpl)
TRUX_SIMPL(BVLsrSimpl)
TRUX_SIMPL(BVAsrSimpl)
TRUX_SIMPL(BVRolSimpl)
TRUX_SIMPL(BVRorSimpl)
TRUX_SIMPL(BVSelectSimpl)
TRUX_SIMPL(BVConcatSimpl)
TRUX_SIMPL(BVZextSimpl)
TRUX_SIMPL(BVSextSimpl)
// Integer / bit-vector conversions.
TRUX_SIMPL(IntFromUBvSimpl)
TRUX_SIMPL(IntFromSBvSimpl)
TRUX_SIMPL(IntToBvSimpl)
// Floating point.
TRUX_SIMPL(FpAddSimpl)
TRUX_SIMPL(FpSubSimpl)
TRUX_SIMPL(FpMulSimpl)
TRUX_SIMPL(FpDivSimpl)
TRUX_SIMPL(FpSqrtSimpl)
TRUX_SIMPL(FpRoundToIntSimpl)
TRUX_SIMPL(FpNegSimpl)
TRUX_SIMPL(FpAbsSimpl)
TRUX_SIMPL(FpMinSimpl)
TRUX_SIMPL(FpMaxSimpl)
TRUX_SIMPL(FpEqSimpl)
TRUX_SIMPL(FpLtSimpl)
TRUX_SIMPL(FpLeSimpl)
TRUX_SIMPL(FpIsNaNSimpl)
TRUX_SIMPL(FpIsInfSimpl)
TRUX_SIMPL(FpIsZeroSimpl)
TRUX_SIMPL(FpIsSubnormalSimpl)
TRUX_SIMPL(FpIsNormalSimpl)
TRUX_SIMPL(FpIsNegSimpl)
TRUX_SIMPL(FpIsPosSimpl)
TRUX_SIMPL(FpCastSimpl)
TRUX_SIMPL(FpFromSBvSimpl)
TRUX_SIMPL(FpFromUBvSimpl)
TRUX_SIMPL(FpAsIEEEBvSimpl)
TRUX_SIMPL(FpFromIEEEBvSimpl)
#undef TRUX_SIMPL

// Conversions to bit-vectors; with range_check off every numeral operand is
// folded (model evaluation), otherwise only values that fit the width.
class FpToSBvSimpl : public simpl_fun {
public:
    bool range_check;
    explicit FpToSBvSimpl(bool check) : range_check(check) {}
    const Term_ *operator()(TermManager *mgr, const Symbol *s, const Args &args) override;
};
class FpToUBvSimpl : public simpl_fun {
public:
    bool range_check;
    explicit FpToUBvSimpl(bool check) : range_check(check) {}
    const Term_ *operator()(TermManager *mgr, const Symbol *s, const Args &args) override;
};

// Equalities and <= over Int and Real in linear normal form; any other
// equality goes to the embedded generic one.
class EqLeqSimpl : public simpl_fun {
public:
    const Type *real_type;
    const Type *int_type;
    GenericEqSimpl generic;
    EqLeqSimpl(const Type *r, const Type *i) : real_type(r), int_type(i) {}
    const Term_ *operator()(TermManager *mgr, const Symbol *s, const Args &args) override;
};

// Uninterpreted applications with their arithmetic arguments in linear
// normal form. The working storage is reused by every call.
class UfArgArithSimpl : public simpl_fun {
public:
    const Type *real_type;
    const Type *int_type;
    CoeffTable coeffs;
    Args monomials;
    Args build;
    QNumber constant;
    Args work_args;
    UfArgArithSimpl(const Type *r, const Type *i) : real_type(r), int_type(i) {}
    const Term_ *operator()(TermManager *mgr, const Symbol *s, const Args &args) override;
};

// The array simplifiers hand the arguments they rebuild to their own
// UfArgArithSimpl in the manager's scratch list, which it copies before
// building anything.
class ArrayWriteSimpl : public simpl_fun {
public:
    UfArgArithSimpl uf;
    ArrayWriteSimpl(const Type *r, const Type *i) : uf(r, i) {}
    const Term_ *operator()(TermManager *mgr, const Symbol *s, const Args &args) override;
};

class ArrayReadSimpl : public simpl_fun {
public:
    UfArgArithSimpl uf;
    ArrayReadSimpl(const Type *r, const Type *i) : uf(r, i) {}
    const Term_ *operator()(TermManager *mgr, const Symbol *s, const Args &args) override;
};

} // namespace termsimpl
} // namespace trux
