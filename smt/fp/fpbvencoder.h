// Translation of floating-point terms into bit-vector terms. Every FP value
// becomes the bit-vector of its IEEE interchange pattern (sign, biased
// exponent, trailing significand; width 1 + e + m), a rounding mode the
// 2-bit numeral of its number (0 nearest-even, 1 toward zero, 2 toward
// +infinity, 3 toward -infinity), every operation a circuit over sign,
// exponent and significand, every predicate a Boolean term.
//
// The encoder reads terms of one manager (mgr) and builds everything in a
// second one (bvmgr; the same one in the single-manager form). Encodings
// are cached per term; side constraints (definitions of fresh variables,
// the canonical NaN of every FP leaf) come back with each call. Leaves of
// FP sort are constrained to the one canonical NaN, so bit-wise equality
// of encodings is SMT-LIB equality.
#pragma once

#include "smt/numbers/ieeefloat.h"
#include "smt/terms/term.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <sstream>
#include <vector>

namespace trux {

class Logger;
class TermManager;
class TerminationTest;

namespace fp {

class FpBvEncoder {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };
    using Terms = std::vector<const Term_ *>;
    using Routine = const Term_ *(FpBvEncoder::*)(const Term_ *);

    FpBvEncoder(TermManager *mgr, TermManager *bvmgr, const Configuration::Theory::Fp *config);
    FpBvEncoder(TermManager *mgr, const Configuration::Theory::Fp *config);
    ~FpBvEncoder();
    FpBvEncoder(const FpBvEncoder &) = delete;
    FpBvEncoder &operator=(const FpBvEncoder &) = delete;

    void set_logger(Logger *l);
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    void set_debug_flag(bool d) { debug = d; }

    // The encoding of t; side receives exactly the side constraints made
    // during this call.
    const Term_ *get_bv_encoding(const Term_ *t, Terms *side);
    // Input bit-vector terms replaced by fresh variables since the last call.
    bool get_new_bv_terms(Terms &out);
    const Term_ *get_cached(const Term_ *t) const;
    // Forgets the encodings made since t was encoded (t included).
    void retract_upto(const Term_ *t);

    TermManager *mgr;
    TermManager *bvmgr;
    bool two_managers;

private:
    void init(bool full);
    const Term_ *enc(const Term_ *t) const { return cache.find(t)->second; }
    IEEEFloat::format format_of(const Term_ *t) const;

    // --- term helpers (all in bvmgr) -----------------------------------------
    const Term_ *num(const QNumber &v, unsigned long w);
    const Term_ *num(long v, unsigned long w);
    unsigned long width(const Term_ *t) const;
    const Term_ *ext(unsigned long hi, unsigned long lo, const Term_ *t);
    const Term_ *cat(const Term_ *hi, const Term_ *lo);
    const Term_ *zext(unsigned long k, const Term_ *t);
    const Term_ *sext(unsigned long k, const Term_ *t);
    // t brought to exactly w bits (zero/sign extension or truncation).
    const Term_ *fit(const Term_ *t, unsigned long w, bool is_signed);
    const Term_ *bnot(const Term_ *a);
    const Term_ *band(const Term_ *a, const Term_ *b);
    const Term_ *bor(const Term_ *a, const Term_ *b);
    const Term_ *bxor(const Term_ *a, const Term_ *b);
    const Term_ *add(const Term_ *a, const Term_ *b);
    const Term_ *sub(const Term_ *a, const Term_ *b);
    const Term_ *neg(const Term_ *a);
    const Term_ *shl(const Term_ *a, const Term_ *s);
    const Term_ *lshr(const Term_ *a, const Term_ *s);
    const Term_ *comp(const Term_ *a, const Term_ *b);
    const Term_ *iszero(const Term_ *a);
    const Term_ *one1();
    const Term_ *zero1();
    const Term_ *bnot_b(const Term_ *a);
    const Term_ *and_b(const Term_ *a, const Term_ *b);
    const Term_ *or_b(const Term_ *a, const Term_ *b);
    const Term_ *eq_b(const Term_ *a, const Term_ *b);

    // --- shared circuit helpers ------------------------------------------------
    const Term_ *enc_bvbool(const Term_ *b);
    const Term_ *enc_make_ite(const Term_ *c, const Term_ *x, const Term_ *y);
    const Term_ *enc_make_term_ite(const Term_ *c, const Term_ *x, const Term_ *y);
    const Term_ *enc_make_term_cond(const Terms &conds, const Terms &values);
    void debug_track_term(const Term_ *x, const char *name);
    const Term_ *mask(const Term_ *bit, unsigned long w);

    const Term_ *sign(const Term_ *x, const IEEEFloat::format &f);
    const Term_ *body(const Term_ *x, const IEEEFloat::format &f);
    const Term_ *expfield(const Term_ *x, const IEEEFloat::format &f);
    const Term_ *frac(const Term_ *x, const IEEEFloat::format &f);
    const Term_ *enc_get_exponent(const Term_ *x, const IEEEFloat::format &f, bool unbiased);
    const Term_ *enc_get_mantissa(const Term_ *x, const IEEEFloat::format &f, bool hidden);
    const Term_ *enc_is_nan(const Term_ *x, const IEEEFloat::format &f);
    const Term_ *enc_is_inf(const Term_ *x, const IEEEFloat::format &f);
    const Term_ *enc_is_zero(const Term_ *x, const IEEEFloat::format &f);
    const Term_ *canonical_nan(const IEEEFloat::format &f);

    // --- rounding pipeline -------------------------------------------------------
    const Term_ *enc_do_rounding(const Term_ *rm, const IEEEFloat::format &f, const Term_ *nan, const Term_ *inf,
                                 const Term_ *sgn, const Term_ *exp, const Term_ *mant, unsigned long bound,
                                 bool widen_exp);
    void enc_normalization_shift(const IEEEFloat::format &f, const Term_ *&exp, const Term_ *&mant,
                                 unsigned long bound, bool widen_exp);
    void enc_normalization_shift_const(const Term_ *&exp, const Term_ *&mant, unsigned long bound);
    void enc_normalization_shift_linear(const Term_ *&exp, const Term_ *&mant, unsigned long bound);
    void enc_normalization_shift_log(const Term_ *&exp, const Term_ *&mant);
    void enc_denormalization_shift(const IEEEFloat::format &f, const Term_ *&exp, const Term_ *&mant);
    void enc_round_mantissa(const Term_ *rm, const IEEEFloat::format &f, const Term_ *sgn, const Term_ *&exp,
                            const Term_ *&mant, const Term_ *&correction, bool widen_exp);
    void enc_round_exponent(const IEEEFloat::format &f, const Term_ *nan, const Term_ *mant, const Term_ *&exp,
                            const Term_ *&inf, const Term_ *&correction);
    const Term_ *enc_pack_and_bias(const IEEEFloat::format &f, const Term_ *nan, const Term_ *inf,
                                   const Term_ *sgn, const Term_ *exp, const Term_ *mant,
                                   const Term_ *correction);
    const Term_ *enc_add_sub_res_zero_sign(const Term_ *rm, const IEEEFloat::format &f, bool is_sub,
                                           const Term_ *x, const Term_ *y);
    const Term_ *enc_add_sub(const Term_ *t, bool is_sub);
    const Term_ *enc_fp_comparison(const Term_ *t, int kind);
    const Term_ *enc_minmax(const Term_ *t, bool is_max);
    const Term_ *enc_to_bv(const Term_ *t, bool is_signed);
    const Term_ *enc_from_bv(const Term_ *t, bool is_signed);

    // --- routines of the dispatch table --------------------------------------------
    const Term_ *encode_equality(const Term_ *t);
    const Term_ *encode_fp_equal(const Term_ *t);
    const Term_ *encode_lt(const Term_ *t);
    const Term_ *encode_le(const Term_ *t);
    const Term_ *encode_neg(const Term_ *t);
    const Term_ *encode_abs(const Term_ *t);
    const Term_ *encode_add(const Term_ *t);
    const Term_ *encode_sub(const Term_ *t);
    const Term_ *encode_mul(const Term_ *t);
    const Term_ *encode_div(const Term_ *t);
    const Term_ *encode_sqrt(const Term_ *t);
    const Term_ *encode_min(const Term_ *t);
    const Term_ *encode_max(const Term_ *t);
    const Term_ *encode_cast(const Term_ *t);
    const Term_ *encode_round_to_int(const Term_ *t);
    const Term_ *encode_from_sbv(const Term_ *t);
    const Term_ *encode_from_ubv(const Term_ *t);
    const Term_ *encode_to_sbv(const Term_ *t);
    const Term_ *encode_to_ubv(const Term_ *t);
    const Term_ *encode_from_ieeebv(const Term_ *t);
    const Term_ *encode_isnan(const Term_ *t);
    const Term_ *encode_isinf(const Term_ *t);
    const Term_ *encode_iszero(const Term_ *t);
    const Term_ *encode_issubnormal(const Term_ *t);
    const Term_ *encode_isnormal(const Term_ *t);
    const Term_ *encode_isneg(const Term_ *t);
    const Term_ *encode_ispos(const Term_ *t);
    const Term_ *encode_term_ite(const Term_ *t);
    const Term_ *encode_generic(const Term_ *t);
    const Term_ *encode_unsupported(const Term_ *t);
    const Term_ *encode_array_read(const Term_ *t);
    const Term_ *encode_array_write(const Term_ *t);
    const Term_ *encode_array_const(const Term_ *t);
    const Term_ *encode_rounding(const Term_ *t);
    const Term_ *encode_number(const Term_ *t);
    const Term_ *encode_constant(const Term_ *t);
    const Term_ *encode_bv_constant(const Term_ *t);
    const Term_ *encode_bool_constant(const Term_ *t);
    const Term_ *encode_array_constant(const Term_ *t);

    Logger *logger;
    bool owns_logger = true;
    bool debug = false;
    const TerminationTest *termination_test = nullptr;
    const Configuration::Theory::Fp *config;
    hsh::HashMap<int, Routine> encoders;
    const Term_ *rm_even_bv = nullptr;
    const Term_ *rm_zero_bv = nullptr;
    const Term_ *rm_plus_inf_bv = nullptr;
    const Term_ *rm_minus_inf_bv = nullptr;
    hsh::HashMap<const Term_ *, const Term_ *> cache;
    Terms side_constraints;
    hsh::HashMap<const Term_ *, const Term_ *> ite_vars;
    Terms to_process;
    Terms encoded_trail;
    std::ostringstream name_stream;
    int rm_var_counter = 1;
    int var_counter = 1;
    int ite_var_counter = 1;
    Terms new_bv_terms;
    Terms args;
};

} // namespace fp
} // namespace trux
