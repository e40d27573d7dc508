// Frame of the FP-to-BV encoder: construction and dispatch table, the
// iterative traversal with its cache and trail, leaves and constants, the
// term helpers, and the encodings of classification, sign, comparisons and
// min/max.
#include "smt/fp/fpbvencoder.h"

#include "smt/bv/wordclausifier.h"
#include "smt/numbers/bvnumber.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"


namespace trux {
namespace fp {

// Two-manager form: FP terms live in m and their bit-vector encodings are built in b. init(false)
// leaves Boolean, bit-vector and array operators out of the dispatch table, so such terms are
// treated as leaves chosen by their type.
FpBvEncoder::FpBvEncoder(TermManager *m, TermManager *b, const Configuration::Theory::Fp *c)
    : mgr(m), bvmgr(b), two_managers(true), logger(nullptr), config(c)
{
    init(false);
}

// One-manager form: mgr and bvmgr are the same object, so an encoding may mix FP, array and
// bit-vector terms. Helpers that build through mgr in one place and bvmgr in another rely on this.
FpBvEncoder::FpBvEncoder(TermManager *m, const Configuration::Theory::Fp *c)
    : mgr(m), bvmgr(m), two_managers(false), logger(nullptr), config(c)
{
    init(true);
}

FpBvEncoder::~FpBvEncoder()
{
    if (owns_logger) delete logger;
}

// The logger created in init is owned and freed here. The one passed in is only borrowed, so it
// has to outlive its use by the encoder and is not deleted by the destructor.
void FpBvEncoder::set_logger(Logger *l)
{
    if (owns_logger) delete logger;
    logger = l;
    owns_logger = false;
}

void FpBvEncoder::init(bool full)
{
    logger = new Logger();
    owns_logger = true;
    using S = SymbolTag;
    encoders[S::EQ] = &FpBvEncoder::encode_equality;
    encoders[S::FP_EQ] = &FpBvEncoder::encode_fp_equal;
    encoders[S::FP_LT] = &FpBvEncoder::encode_lt;
    encoders[S::FP_LE] = &FpBvEncoder::encode_le;
    encoders[S::FP_NEG] = &FpBvEncoder::encode_neg;
    encoders[S::FP_ADD] = &FpBvEncoder::encode_add;
    encoders[S::FP_SUB] = &FpBvEncoder::encode_sub;
    encoders[S::FP_MUL] = &FpBvEncoder::encode_mul;
    encoders[S::FP_DIV] = &FpBvEncoder::encode_div;
    encoders[S::FP_SQRT] = &FpBvEncoder::encode_sqrt;
    encoders[S::FP_ABS] = &FpBvEncoder::encode_abs;
    encoders[S::FP_MIN] = &FpBvEncoder::encode_min;
    encoders[S::FP_MAX] = &FpBvEncoder::encode_max;
    encoders[S::FP_CAST] = &FpBvEncoder::encode_cast;
    encoders[S::FP_ROUND_TO_INT] = &FpBvEncoder::encode_round_to_int;
    encoders[S::FP_FROM_SBV] = &FpBvEncoder::encode_from_sbv;
    encoders[S::FP_FROM_UBV] = &FpBvEncoder::encode_from_ubv;
    encoders[S::FP_FROM_IEEEBV] = &FpBvEncoder::encode_from_ieeebv;
    encoders[S::FP_ISNAN] = &FpBvEncoder::encode_isnan;
    encoders[S::FP_ISINF] = &FpBvEncoder::encode_isinf;
    encoders[S::FP_ISZERO] = &FpBvEncoder::encode_iszero;
    encoders[S::FP_ISSUBNORMAL] = &FpBvEncoder::encode_issubnormal;
    encoders[S::FP_ISNORMAL] = &FpBvEncoder::encode_isnormal;
    encoders[S::FP_ISNEG] = &FpBvEncoder::encode_isneg;
    encoders[S::FP_ISPOS] = &FpBvEncoder::encode_ispos;
    // The loops below walk ranges of the SymbolTag enum, so they depend on the order of its
    // values: a tag inserted between two bounds silently becomes generic or unsupported. ITE and
    // the array operators are assigned after the loops that might cover them, so their own
    // encoders win.
    if (full) {
        encoders[S::FP_TO_SBV] = &FpBvEncoder::encode_to_sbv;
        encoders[S::FP_TO_UBV] = &FpBvEncoder::encode_to_ubv;
        for (int t = S::TRUE; t <= S::LEQ; ++t) encoders[t] = &FpBvEncoder::encode_generic;
        encoders[S::ITE] = &FpBvEncoder::encode_term_ite;
        for (int t = S::INT_MOD_CONGR; t <= S::BV_SEXT; ++t) encoders[t] = &FpBvEncoder::encode_generic;
        encoders[S::ARRAY_READ] = &FpBvEncoder::encode_array_read;
        encoders[S::ARRAY_WRITE] = &FpBvEncoder::encode_array_write;
        encoders[S::ARRAY_CONST] = &FpBvEncoder::encode_array_const;
        for (int t = S::PI; t <= S::EXISTS; ++t) encoders[t] = &FpBvEncoder::encode_unsupported;
    }
    // Rounding modes become two-bit codes: 0 nearest-even, 1 towards zero, 2 towards plus
    // infinity, 3 towards minus infinity. They are put in the cache directly and not on the trail,
    // so the traversal finds them without dispatch.
    rm_even_bv = num(0L, 2);
    rm_zero_bv = num(1L, 2);
    rm_plus_inf_bv = num(2L, 2);
    rm_minus_inf_bv = num(3L, 2);
    cache[mgr->make_fprounding_even()] = rm_even_bv;
    cache[mgr->make_fprounding_zero()] = rm_zero_bv;
    cache[mgr->make_fprounding_plus_inf()] = rm_plus_inf_bv;
    cache[mgr->make_fprounding_minus_inf()] = rm_minus_inf_bv;
}

// ------------------------------------------------------------ traversal

const Term_ *FpBvEncoder::get_bv_encoding(const Term_ *t, Terms *side)
{
    side_constraints.clear();
    // Variables that stand for ITEs are shared only within one call. Their defining constraints
    // are in this call's side list, so reusing one in a later call would depend on constraints
    // that may have been withdrawn since.
    ite_vars.clear();
    to_process.clear();
    side->clear();
    // A term encoded already is not put on the trail again: retracting the
    // atom of an earlier entry would take it, and its encoding, from the
    // cache while the atoms that first encoded it still hold them (the term
    // would get a second, unrelated encoding). With the eager engine,
    // "(assert (fp.lt x y)) (push 1) (assert (fp.lt y c)) (assert (f x))
    // (assert (not (f y))) (check-sat) (pop 1) (assert (fp.lt y z))
    // (assert (fp.lt z x)) (check-sat)" answered sat: the interface terms
    // x and y went on the trail again after the pushed atom, its retraction
    // took them from the cache, and y came back as a fresh word unrelated
    // to the one of x < y.
    auto known = cache.find(t);
    if (known != cache.end())
        return known->second;
    to_process.push_back(t);
    // t goes on the trail before its subterms, which are added as they get encoded. Popping back
    // to t therefore also removes what was first encoded on its behalf. Subterms cached earlier
    // are not added again and stay with their earlier entry.
    encoded_trail.push_back(t);
    while (!to_process.empty()) {
        const Term_ *u = to_process.back();
        // A shared subterm can be on the stack more than once: an addition x + x pushes x twice,
        // and the second copy is dropped here once the first has been encoded.
        if (cache.count(u)) {
            to_process.pop_back();
            continue;
        }
        SymbolTag::tag tag = mgr->get_tag(u->symbol);
        // With two managers, an ITE or a term with an UNKNOWN tag is opaque: its children are not
        // visited, and it gets an encoding by its type further down, such as a fresh word for an
        // FP-typed ITE.
        if (u->arity() > 0 && (!two_managers || (tag != SymbolTag::UNKNOWN && tag != SymbolTag::ITE))) {
            bool pushed = false;
            for (uint64_t i = 0; i < u->arity(); ++i) {
                if (!cache.count(u->children[i])) {
                    to_process.push_back(u->children[i]);
                    pushed = true;
                }
            }
            // u stays on the stack below its children and is looked at again when they are done.
            // For x < y the stack grows to t, x, y; then y is encoded, then x, and then t finds
            // both in the cache.
            if (pushed) continue;
        }
        to_process.pop_back();
        const Term_ *r;
        auto it = encoders.find(static_cast<int>(tag));
        if (it != encoders.end()) {
            r = (this->*(it->second))(u);
        } else {
            // Terms without a table entry are chosen by output type. This covers constants and
            // numerals, and with two managers also operators that init(false) did not register.
            const Type *ty = u->symbol->get_output_type();
            if (ty == mgr->fprounding_type) {
                r = encode_rounding(u);
            } else if (mgr->is_bv_type(ty)) {
                r = encode_bv_constant(u);
            } else if (ty == mgr->bool_type) {
                r = encode_bool_constant(u);
            } else if (!ty->components.empty() && ty->get_component(0) == mgr->array_ctor_type) {
                r = encode_array_constant(u);
            } else if (mgr->is_fp_type(ty)) {
                r = mgr->is_number(u->symbol) ? encode_number(u) : encode_constant(u);
            } else {
                r = encode_unsupported(u);
            }
        }
        cache[u] = r;
        if (u != t) encoded_trail.push_back(u);
    }
    const Term_ *r = cache[t];
    side->clear();
    side->swap(side_constraints);
    return r;
}

// Hands over the bit-vector terms that encode_bv_constant has replaced by fresh words since the
// last successful call, possibly over several encodings. The list is moved out, so each entry is
// reported once; out is left untouched when there is nothing new.
bool FpBvEncoder::get_new_bv_terms(Terms &out)
{
    if (new_bv_terms.empty()) return false;
    out.clear();
    out.swap(new_bv_terms);
    return true;
}

const Term_ *FpBvEncoder::get_cached(const Term_ *t) const
{
    auto it = cache.find(t);
    return it == cache.end() ? nullptr : it->second;
}

// For example, with the trail a, x, b, z, retracting b erases z and then b, while a and x keep
// their encodings. Retractions must therefore come in reverse order of encoding, or later terms
// lose theirs too.
void FpBvEncoder::retract_upto(const Term_ *t)
{
    // Every term entered after t goes with it; a term that is not on the
    // trail takes the whole trail. The rounding constants stay.
    while (!encoded_trail.empty()) {
        const Term_ *u = encoded_trail.back();
        encoded_trail.pop_back();
        cache.erase(u);
        if (u == t) break;
    }
    cache[mgr->make_fprounding_even()] = rm_even_bv;
    cache[mgr->make_fprounding_zero()] = rm_zero_bv;
    cache[mgr->make_fprounding_plus_inf()] = rm_plus_inf_bv;
    cache[mgr->make_fprounding_minus_inf()] = rm_minus_inf_bv;
}

// t must have an FP type, since the widths stay 0 otherwise. For predicates such as fp.lt, callers
// pass an operand and not the atom, whose own type is Bool.
IEEEFloat::format FpBvEncoder::format_of(const Term_ *t) const
{
    size_t e = 0, m = 0;
    mgr->is_fp_type(t->symbol->get_output_type(), &e, &m);
    return IEEEFloat::format(e, m);
}

// ------------------------------------------------------------ term helpers

const Term_ *FpBvEncoder::num(const QNumber &v, unsigned long w)
{
    QNumber x = v;
    BVNumber::trim(x, w);
    return bvmgr->make_bv_number(x, w);
}
const Term_ *FpBvEncoder::num(long v, unsigned long w) { return num(QNumber(v), w); }

unsigned long FpBvEncoder::width(const Term_ *t) const { return bvmgr->get_width_from_type(t->symbol->get_output_type()->get_component(1)); }

// Both bounds are inclusive, so ext(n, n, t) is a single bit. An extract that covers the whole
// word returns t itself and creates no new term.
const Term_ *FpBvEncoder::ext(unsigned long hi, unsigned long lo, const Term_ *t)
{
    if (lo == 0 && hi + 1 == width(t)) return t;
    return bvmgr->make_bv_extract(hi, lo, t);
}
const Term_ *FpBvEncoder::cat(const Term_ *hi, const Term_ *lo) { return bvmgr->make_bv_concat(hi, lo); }
const Term_ *FpBvEncoder::zext(unsigned long k, const Term_ *t) { return k ? bvmgr->make_bv_zero_extend(k, t) : t; }
const Term_ *FpBvEncoder::sext(unsigned long k, const Term_ *t) { return k ? bvmgr->make_bv_sign_extend(k, t) : t; }

// Narrowing keeps the low w bits whatever is_signed says: going from 8 bits to 5 keeps bits 4 to
// 0. The flag matters only when widening.
const Term_ *FpBvEncoder::fit(const Term_ *t, unsigned long w, bool is_signed)
{
    unsigned long n = width(t);
    if (n == w) return t;
    if (n > w) return ext(w - 1, 0, t);
    return is_signed ? sext(w - n, t) : zext(w - n, t);
}

const Term_ *FpBvEncoder::bnot(const Term_ *a) { return bvmgr->make_bv_not(a); }
const Term_ *FpBvEncoder::band(const Term_ *a, const Term_ *b) { return bvmgr->make_bv_and(a, b); }
const Term_ *FpBvEncoder::bor(const Term_ *a, const Term_ *b) { return bvmgr->make_bv_or(a, b); }
const Term_ *FpBvEncoder::bxor(const Term_ *a, const Term_ *b) { return bvmgr->make_bv_xor(a, b); }
const Term_ *FpBvEncoder::add(const Term_ *a, const Term_ *b) { return bvmgr->make_bv_add(a, b); }
const Term_ *FpBvEncoder::sub(const Term_ *a, const Term_ *b) { return bvmgr->make_bv_sub(a, b); }
const Term_ *FpBvEncoder::neg(const Term_ *a) { return bvmgr->make_bv_neg(a); }
const Term_ *FpBvEncoder::shl(const Term_ *a, const Term_ *s) { return bvmgr->make_bv_lshl(a, s); }
const Term_ *FpBvEncoder::lshr(const Term_ *a, const Term_ *s) { return bvmgr->make_bv_lshr(a, s); }
// The result is a one-bit vector and not a Bool, so it can be combined with band, bor and cat. The
// helpers ending in _b work on Bools instead; enc_bvbool leads from the first kind to the second.
const Term_ *FpBvEncoder::comp(const Term_ *a, const Term_ *b) { return bvmgr->make_bv_comp(a, b); }
const Term_ *FpBvEncoder::iszero(const Term_ *a) { return comp(a, num(0L, width(a))); }
const Term_ *FpBvEncoder::one1() { return num(1L, 1); }
const Term_ *FpBvEncoder::zero1() { return num(0L, 1); }
const Term_ *FpBvEncoder::bnot_b(const Term_ *a) { return bvmgr->make_not(a); }
const Term_ *FpBvEncoder::and_b(const Term_ *a, const Term_ *b) { return bvmgr->make_and(a, b); }
const Term_ *FpBvEncoder::or_b(const Term_ *a, const Term_ *b) { return bvmgr->make_or(a, b); }
const Term_ *FpBvEncoder::eq_b(const Term_ *a, const Term_ *b)
{
    if (a->symbol->get_output_type() == bvmgr->bool_type) return bvmgr->make_iff(a, b);
    return bvmgr->make_equal(a, b);
}

const Term_ *FpBvEncoder::enc_bvbool(const Term_ *b) { return bvmgr->make_equal(b, one1()); }

// Computes (not c or x) and (c or y), with no fresh variable or side constraint. A Bool condition
// needs Bool branches. With a vector condition the choice is made bit by bit, so c must be as wide
// as x and y and hold the same bit throughout to pick a whole word; mask produces such a
// condition.
const Term_ *FpBvEncoder::enc_make_ite(const Term_ *c, const Term_ *x, const Term_ *y)
{
    if (c->symbol->get_output_type() == bvmgr->bool_type)
        return and_b(or_b(bnot_b(c), x), or_b(c, y));
    return band(bor(bnot(c), x), bor(c, y));
}

// Selects between words under a Bool condition by naming the result with a fresh variable v and
// adding two constraints: c implies v = x, and not c implies v = y. The same ITE met again in this
// call reuses v.
const Term_ *FpBvEncoder::enc_make_term_ite(const Term_ *c, const Term_ *x, const Term_ *y)
{
    const Term_ *r = bvmgr->make_term_ite(c, x, y);
    // The term manager may simplify the ITE to something else, for instance when the condition is
    // constant; that result is used as it is and needs no variable.
    if (!bvmgr->is_term_ite(r->symbol)) return r;
    auto it = ite_vars.find(r);
    if (it != ite_vars.end()) return it->second;
    name_stream.str("");
    name_stream << ".fp.i" << ite_var_counter++;
    const Term_ *v = bvmgr->make_constant(bvmgr->make_unique_symbol(name_stream.str(), x->symbol->get_output_type()));
    ite_vars[r] = v;
    side_constraints.push_back(or_b(bnot_b(c), eq_b(v, x)));
    side_constraints.push_back(or_b(c, eq_b(v, y)));
    return v;
}

// Picks the value of the first condition that holds. For conditions a, b, true and values p, q, r
// the constraints say: a gives v = p; not a and b give v = q; not a and not b give v = r. Both
// lists need the same nonzero length, and the last condition should hold whenever the earlier ones
// fail, because v is left free otherwise.
const Term_ *FpBvEncoder::enc_make_term_cond(const Terms &conds, const Terms &values)
{
    size_t n = conds.size();
    const Term_ *r = values[n - 1];
    for (size_t k = n - 1; k-- > 0;) r = bvmgr->make_term_ite(conds[k], values[k], r);
    if (!bvmgr->is_term_ite(r->symbol)) return r;
    auto it = ite_vars.find(r);
    if (it != ite_vars.end()) return it->second;
    name_stream.str("");
    name_stream << ".fp.i" << ite_var_counter++;
    const Term_ *v = bvmgr->make_constant(bvmgr->make_unique_symbol(name_stream.str(), r->symbol->get_output_type()));
    ite_vars[r] = v;
    // P is the conjunction of the negated conditions before k, which makes the cases exclusive;
    // without it, two conditions holding together would force v to equal two values.
    const Term_ *P = bvmgr->true_term;
    for (size_t k = 0; k < n; ++k) {
        side_constraints.push_back(or_b(bnot_b(and_b(P, conds[k])), eq_b(v, values[k])));
        P = and_b(P, bnot_b(conds[k]));
    }
    return v;
}

// Gives x a readable name through a side constraint when debug is set. The named constant is new,
// so the equation defines it and does not restrict x.
void FpBvEncoder::debug_track_term(const Term_ *x, const char *name)
{
    if (!debug) return;
    const Term_ *c = bvmgr->make_constant(bvmgr->make_unique_symbol(name, x->symbol->get_output_type()));
    side_constraints.push_back(eq_b(x, c));
}

// Repeats one bit w times by sign extension, so 1 becomes all ones and 0 all zeros, as the vector
// form of enc_make_ite needs.
const Term_ *FpBvEncoder::mask(const Term_ *bit, unsigned long w) { return sext(w - 1, bit); }

// The layout is sign, exponent, fraction from the top, and mant_width does not count the hidden
// bit. For Float32, with widths 8 and 23, the sign is bit 31, the exponent bits 30 to 23 and the
// fraction bits 22 to 0.
const Term_ *FpBvEncoder::sign(const Term_ *x, const IEEEFloat::format &f)
{
    unsigned long n = f.exp_width + f.mant_width;
    return ext(n, n, x);
}
const Term_ *FpBvEncoder::body(const Term_ *x, const IEEEFloat::format &f)
{
    return ext(f.exp_width + f.mant_width - 1, 0, x);
}
const Term_ *FpBvEncoder::expfield(const Term_ *x, const IEEEFloat::format &f)
{
    return ext(f.exp_width + f.mant_width - 1, f.mant_width, x);
}
const Term_ *FpBvEncoder::frac(const Term_ *x, const IEEEFloat::format &f) { return ext(f.mant_width - 1, 0, x); }

// The unbiased exponent is field minus bias, plus 1 when the field is zero, because subnormals
// share the exponent of the smallest normals. In Float32, field 127 gives 0 and field 0 gives -127
// + 1 = -126. The result keeps exp_width bits, so field 255 gives 128, which reads as -128 when
// signed; infinities and NaN need handling of their own.
const Term_ *FpBvEncoder::enc_get_exponent(const Term_ *x, const IEEEFloat::format &f, bool unbiased)
{
    unsigned long e = f.exp_width;
    const Term_ *ef = expfield(x, f);
    if (!unbiased) return ef;
    return add(sub(ef, num(f.bias(), e)), zext(e - 1, iszero(ef)));
}

const Term_ *FpBvEncoder::enc_get_mantissa(const Term_ *x, const IEEEFloat::format &f, bool hidden)
{
    const Term_ *fr = frac(x, f);
    if (!hidden) return fr;
    const Term_ *ef = expfield(x, f);
    // The hidden bit is 1 only for normal numbers. It is 0 for zeros and subnormals, and also for
    // infinities and NaN.
    const Term_ *h = band(bnot(iszero(ef)), bnot(comp(ef, num(f.max_exponent(), f.exp_width))));
    return cat(h, fr);
}

const Term_ *FpBvEncoder::enc_is_nan(const Term_ *x, const IEEEFloat::format &f)
{
    return band(comp(expfield(x, f), num(f.max_exponent(), f.exp_width)), bnot(iszero(frac(x, f))));
}

const Term_ *FpBvEncoder::enc_is_inf(const Term_ *x, const IEEEFloat::format &f)
{
    return band(comp(expfield(x, f), num(f.max_exponent(), f.exp_width)), iszero(frac(x, f)));
}

// The sign bit is left out, so both +0 and -0 count as zero.
const Term_ *FpBvEncoder::enc_is_zero(const Term_ *x, const IEEEFloat::format &f) { return iszero(body(x, f)); }

// The single bit pattern that stands for NaN. encode_constant forces NaN-valued words to this
// pattern, which lets plain bit equality treat two NaNs as the same value.
const Term_ *FpBvEncoder::canonical_nan(const IEEEFloat::format &f)
{
    IEEEFloat n(f, IEEEFloat::ROUND_NEAREST_EVEN);
    n.self_nan();
    return num(n.get_bits(), f.exp_width + f.mant_width + 1);
}

// ------------------------------------------------------------ leaves

const Term_ *FpBvEncoder::encode_rounding(const Term_ *u)
{
    const Symbol *s = u->symbol;
    if (mgr->is_fprounding_even(s)) return rm_even_bv;
    if (mgr->is_fprounding_zero(s)) return rm_zero_bv;
    if (mgr->is_fprounding_plus_inf(s)) return rm_plus_inf_bv;
    if (mgr->is_fprounding_minus_inf(s)) return rm_minus_inf_bv;
    // A symbolic rounding mode becomes a free two-bit word. The four codes cover its four values,
    // so no side constraint is needed to exclude invalid ones. With one manager the name comes
    // from the term id, so encoding the term again yields the same symbol.
    name_stream.str("");
    if (two_managers) {
        name_stream << ".fp.r" << rm_var_counter++;
        return bvmgr->make_constant(bvmgr->make_unique_symbol(name_stream.str(), bvmgr->get_bv_type(2)));
    }
    name_stream << ".fp.r" << u->id;
    return bvmgr->make_constant(bvmgr->make_symbol(name_stream.str(), bvmgr->get_bv_type(2)));
}

// The numeral's value is already its IEEE bit pattern read as an integer, so no conversion takes
// place: 1.0 in Float32 is 1065353216, or 0x3f800000.
const Term_ *FpBvEncoder::encode_number(const Term_ *u)
{
    QNumber v;
    mgr->is_number(u->symbol, &v);
    IEEEFloat::format f = format_of(u);
    return num(v, f.exp_width + f.mant_width + 1);
}

const Term_ *FpBvEncoder::encode_constant(const Term_ *u)
{
    IEEEFloat::format f = format_of(u);
    unsigned long w = f.exp_width + f.mant_width + 1;
    const Term_ *x;
    if (two_managers) {
        name_stream.str("");
        name_stream << ".fp.f" << var_counter++;
        x = bvmgr->make_constant(bvmgr->make_unique_symbol(name_stream.str(), bvmgr->get_bv_type(w)));
    } else if (u->arity() > 0 && mgr->is_uninterpreted_function(u->symbol)) {
        args.clear();
        for (uint64_t i = 0; i < u->arity(); ++i) {
            const Term_ *a = u->children[i];
            const Term_ *ea = enc(a);
            size_t ae = 0, am = 0;
            if (mgr->is_fp_type(a->symbol->get_output_type(), &ae, &am) && !mgr->is_fp_type(ea->symbol->get_output_type()))
                ea = mgr->make_fp_from_ieeebv(ae, am, ea);
            args.push_back(ea);
        }
        x = mgr->make_fp_as_ieeebv(mgr->make_uninterpreted_function(u->symbol, args));
    } else {
        x = mgr->make_fp_as_ieeebv(u);
    }
    // Either x is not NaN or it is the canonical NaN. Without this, two NaN words could differ in
    // their fraction bits and encode_equality would tell them apart.
    side_constraints.push_back(or_b(bvmgr->make_equal(enc_is_nan(x, f), zero1()), bvmgr->make_equal(x, canonical_nan(f))));
    return x;
}

// Numerals keep their value, and with one manager other terms stand for themselves. With two
// managers, bit-vector operators have no table entry, so even a compound term becomes one opaque
// word; it is recorded in new_bv_terms so that the caller can tie the word to the original.
const Term_ *FpBvEncoder::encode_bv_constant(const Term_ *u)
{
    unsigned long w = 0;
    mgr->is_bv_type(u->symbol->get_output_type(), &w);
    QNumber v;
    if (mgr->is_number(u->symbol, &v)) return num(v, w);
    if (!two_managers) return u;
    name_stream.str("");
    name_stream << ".fp.bv" << var_counter++;
    new_bv_terms.push_back(u);
    return bvmgr->make_constant(bvmgr->make_unique_symbol(name_stream.str(), bvmgr->get_bv_type(w)));
}

const Term_ *FpBvEncoder::encode_bool_constant(const Term_ *u) { return u; }

const Term_ *FpBvEncoder::encode_array_constant(const Term_ *u)
{
    if (two_managers && mgr->is_fp_type(u->symbol->get_output_type()->get_component(1)))
        throw error("arrays with FP indices not supported");
    return u;
}

// Applies the same symbol to the encoded children. The symbol comes from mgr but the term is built
// in bvmgr, so this is reached only when the two are the same.
const Term_ *FpBvEncoder::encode_generic(const Term_ *u)
{
    args.clear();
    for (uint64_t i = 0; i < u->arity(); ++i) args.push_back(enc(u->children[i]));
    return bvmgr->make_term(u->symbol, args);
}

const Term_ *FpBvEncoder::encode_term_ite(const Term_ *u)
{
    return bvmgr->make_term_ite(enc(u->children[0]), enc(u->children[1]), enc(u->children[2]));
}

const Term_ *FpBvEncoder::encode_unsupported(const Term_ *u)
{
    if (!two_managers) return encode_generic(u);
    std::ostringstream s;
    s << "unsupported: " << outterm{mgr, u};
    throw Exception(s.str(), true);
}

// The array keeps its FP index type, so an index encoded as bits is wrapped back into FP before
// the read. An FP element is then turned into its bits, since the rest of the encoder expects
// words.
const Term_ *FpBvEncoder::encode_array_read(const Term_ *u)
{
    const Term_ *i = u->children[1];
    if (two_managers && mgr->is_fp_type(i->symbol->get_output_type()))
        throw error("arrays with FP indices or elements not supported");
    const Term_ *ei = enc(i);
    size_t e = 0, m = 0;
    if (mgr->is_fp_type(i->symbol->get_output_type(), &e, &m) && !mgr->is_fp_type(ei->symbol->get_output_type()))
        ei = mgr->make_fp_from_ieeebv(e, m, ei);
    const Term_ *r = mgr->make_array_read(enc(u->children[0]), ei);
    if (mgr->is_fp_type(u->symbol->get_output_type())) return mgr->make_fp_as_ieeebv(r);
    return r;
}

// Both index and value are converted back to FP where needed, because the written array keeps its
// original type and is not translated to an array of words.
const Term_ *FpBvEncoder::encode_array_write(const Term_ *u)
{
    const Term_ *i = u->children[1], *v = u->children[2];
    if (two_managers && mgr->is_fp_type(i->symbol->get_output_type()))
        throw error("arrays with FP indices not supported");
    const Term_ *ei = enc(i), *ev = enc(v);
    size_t e = 0, m = 0;
    if (mgr->is_fp_type(i->symbol->get_output_type(), &e, &m) && !mgr->is_fp_type(ei->symbol->get_output_type()))
        ei = mgr->make_fp_from_ieeebv(e, m, ei);
    if (mgr->is_fp_type(v->symbol->get_output_type(), &e, &m) && !mgr->is_fp_type(ev->symbol->get_output_type()))
        ev = mgr->make_fp_from_ieeebv(e, m, ev);
    return mgr->make_array_write(enc(u->children[0]), ei, ev);
}

const Term_ *FpBvEncoder::encode_array_const(const Term_ *u)
{
    if (two_managers && mgr->is_fp_type(u->symbol->get_output_type()->get_component(1)))
        throw error("arrays with FP indices not supported");
    const Term_ *v = u->children[0];
    const Term_ *ev = enc(v);
    size_t e = 0, m = 0;
    if (mgr->is_fp_type(v->symbol->get_output_type(), &e, &m) && !mgr->is_fp_type(ev->symbol->get_output_type()))
        ev = mgr->make_fp_from_ieeebv(e, m, ev);
    return mgr->make_array_const(u->symbol->get_output_type(), ev);
}

// ------------------------------------------------------------ classification

const Term_ *FpBvEncoder::encode_isnan(const Term_ *t)
{
    return enc_bvbool(enc_is_nan(enc(t->children[0]), format_of(t->children[0])));
}
const Term_ *FpBvEncoder::encode_isinf(const Term_ *t)
{
    return enc_bvbool(enc_is_inf(enc(t->children[0]), format_of(t->children[0])));
}
const Term_ *FpBvEncoder::encode_iszero(const Term_ *t)
{
    return enc_bvbool(enc_is_zero(enc(t->children[0]), format_of(t->children[0])));
}
// Subnormal means a zero exponent field with a nonzero fraction; the second test is what keeps out
// the two zeros.
const Term_ *FpBvEncoder::encode_issubnormal(const Term_ *t)
{
    IEEEFloat::format f = format_of(t->children[0]);
    const Term_ *x = enc(t->children[0]);
    return enc_bvbool(band(iszero(expfield(x, f)), bnot(enc_is_zero(x, f))));
}
const Term_ *FpBvEncoder::encode_isnormal(const Term_ *t)
{
    IEEEFloat::format f = format_of(t->children[0]);
    const Term_ *x = enc(t->children[0]);
    const Term_ *ef = expfield(x, f);
    debug_track_term(x, "isnormal_input");
    debug_track_term(ef, "isnormal_exp");
    const Term_ *nonzero = bnot(iszero(ef));
    debug_track_term(nonzero, "isnormal_exp_nonzero");
    const Term_ *special = comp(ef, num(f.max_exponent(), f.exp_width));
    debug_track_term(special, "isnormal_exp_special");
    const Term_ *r = band(nonzero, bnot(special));
    debug_track_term(r, "isnormal_result");
    return enc_bvbool(r);
}
// Decided by the sign bit, so -0 counts as negative, while NaN is neither negative nor positive.
const Term_ *FpBvEncoder::encode_isneg(const Term_ *t)
{
    IEEEFloat::format f = format_of(t->children[0]);
    const Term_ *x = enc(t->children[0]);
    return enc_bvbool(band(bnot(enc_is_nan(x, f)), sign(x, f)));
}
const Term_ *FpBvEncoder::encode_ispos(const Term_ *t)
{
    IEEEFloat::format f = format_of(t->children[0]);
    const Term_ *x = enc(t->children[0]);
    return enc_bvbool(band(bnot(enc_is_nan(x, f)), bnot(sign(x, f))));
}
// The sign is flipped, except that a NaN gets sign 1 whatever it had. With the body unchanged, the
// result stays canonical as long as canonical_nan has its sign bit set; encode_abs depends on the
// same convention.
const Term_ *FpBvEncoder::encode_neg(const Term_ *t)
{
    IEEEFloat::format f = format_of(t->children[0]);
    const Term_ *x = enc(t->children[0]);
    return cat(bor(enc_is_nan(x, f), bnot(sign(x, f))), body(x, f));
}
const Term_ *FpBvEncoder::encode_abs(const Term_ *t)
{
    IEEEFloat::format f = format_of(t->children[0]);
    const Term_ *x = enc(t->children[0]);
    return cat(enc_is_nan(x, f), body(x, f));
}

// ------------------------------------------------------------ comparisons

const Term_ *FpBvEncoder::encode_equality(const Term_ *t)
{
    return bvmgr->make_equal(enc(t->children[0]), enc(t->children[1]));
}
const Term_ *FpBvEncoder::encode_fp_equal(const Term_ *t) { return enc_fp_comparison(t, 2); }
const Term_ *FpBvEncoder::encode_lt(const Term_ *t) { return enc_fp_comparison(t, 0); }
const Term_ *FpBvEncoder::encode_le(const Term_ *t) { return enc_fp_comparison(t, 1); }

// kind is 0 for less-than, 1 for less-or-equal and 2 for fp.eq. NaN on either side makes each of
// them false, and two zeros are equal whatever their signs.
const Term_ *FpBvEncoder::enc_fp_comparison(const Term_ *t, int kind)
{
    IEEEFloat::format f = format_of(t->children[0]);
    const Term_ *x = enc(t->children[0]), *y = enc(t->children[1]);
    const Term_ *nan = enc_bvbool(bor(enc_is_nan(x, f), enc_is_nan(y, f)));
    const Term_ *bothzero = enc_bvbool(band(enc_is_zero(x, f), enc_is_zero(y, f)));
    const Term_ *eq = bvmgr->make_equal(x, y);
    if (kind == 2) return and_b(or_b(eq, bothzero), bnot_b(nan));
    const Term_ *sx = sign(x, f), *sy = sign(y, f);
    const Term_ *xneg = enc_bvbool(sx);
    const Term_ *ult = bvmgr->make_bv_ult(x, y);
    // With different signs, x is smaller when it is the negative one. With equal signs the words
    // are compared unsigned and the answer is flipped if both are negative, as a larger magnitude
    // is then the smaller number. For -2 and -1 in Float32, 0xc0000000 is not below 0xbf800000,
    // and the flip gives true.
    const Term_ *lt_core =
        enc_make_ite(bnot_b(bvmgr->make_equal(sx, sy)), xneg, bnot_b(bvmgr->make_iff(ult, enc_bvbool(band(sx, sy)))));
    // The exclusions are needed: lt_core is true for two equal negative words, because the
    // unsigned test fails and is flipped, and also for -0 against +0, because their signs differ.
    if (kind == 0) return and_b(lt_core, and_b(bnot_b(eq), and_b(bnot_b(bothzero), bnot_b(nan))));
    return and_b(bnot_b(nan), or_b(lt_core, or_b(bothzero, eq)));
}

const Term_ *FpBvEncoder::encode_min(const Term_ *t) { return enc_minmax(t, false); }
const Term_ *FpBvEncoder::encode_max(const Term_ *t) { return enc_minmax(t, true); }

const Term_ *FpBvEncoder::enc_minmax(const Term_ *t, bool is_max)
{
    IEEEFloat::format f = format_of(t);
    const Term_ *a = t->children[0], *b = t->children[1];
    const Term_ *x = enc(a), *y = enc(b);
    unsigned long w = f.exp_width + f.mant_width + 1;
    const Term_ *nx = enc_is_nan(x, f), *ny = enc_is_nan(y, f);
    // Reuses the encoding of the same comparison if it is cached already. make_fp_lt may simplify
    // to a constant, which is mapped to bvmgr's own constant. Otherwise the atom is encoded on the
    // spot, without entering the cache or the trail.
    auto atom = [&](const Term_ *p, const Term_ *q) -> const Term_ * {
        const Term_ *at = mgr->make_fp_lt(p, q);
        auto it = cache.find(at);
        if (it != cache.end()) return it->second;
        if (at == mgr->false_term) return bvmgr->false_term;
        if (at == mgr->true_term) return bvmgr->true_term;
        return encode_lt(at);
    };
    const Term_ *A = is_max ? atom(b, a) : atom(a, b);
    const Term_ *B = is_max ? atom(a, b) : atom(b, a);
    // x is taken if it wins the comparison or if y is NaN, and the other way round for y. A single
    // NaN operand therefore yields the other operand, since comparisons with NaN are false.
    const Term_ *pick_x = bor(enc_make_term_ite(A, one1(), zero1()), ny);
    const Term_ *pick_y = bor(enc_make_term_ite(B, one1(), zero1()), nx);
    const Term_ *same = comp(x, y);
    // Without a configuration, mode 0 applies. The mode matters only for zeros of opposite sign,
    // where neither operand is less than the other.
    int mode = config ? config->minmax_zero_mode : 0;
    const Term_ *sx = mask(sign(x, f), w);
    const Term_ *zeros;
    switch (mode) {
    // The sign of x tells which operand is which zero. Mode 0 gives +0 for max and -0 for min;
    // mode 1 gives +0 for both. With x = -0 and y = +0, for instance, mode 1 picks y.
    case 0: zeros = is_max ? enc_make_ite(sx, y, x) : enc_make_ite(sx, x, y); break;
    case 1: zeros = enc_make_ite(sx, y, x); break;
    case 2: zeros = x; break;
    case 3: zeros = y; break;
    case 4: zeros = encode_constant(t); break;
    default: throw error("unknown semantics for fp.min/fp.max");
    }
    // Equality is tested first, so identical operands, two canonical NaNs included, return x and
    // don't reach zeros. What is left after the two picks is the pair of opposite zeros.
    return enc_make_ite(mask(same, w), x,
                        enc_make_ite(mask(pick_x, w), x, enc_make_ite(mask(pick_y, w), y, zeros)));
}

} // namespace fp
} // namespace trux
