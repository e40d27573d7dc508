// The term manager: factory and owner of every type, symbol and term of one
// solver context. It owns one type universe, one signature and one term bank
// and keeps the caches of the interpreted operators in both directions
// (symbol -> key and key -> symbol), so building a term or recognising an
// operator is one hash lookup. Every interpreted symbol lives in the
// signature under its name between backquotes; variables begin with an
// apostrophe; user names begin with neither.
//
// Building a term: make_X picks the symbol, fills scratch_args, names itself
// in op_name and calls the virtual make_term: type check (when
// typecheck_enabled), then the simplifier hook (when simplification_enabled
// and one is installed), otherwise the plain term from the bank.
#pragma once

#include "smt/numbers/ieeefloat.h"
#include "smt/terms/signature.h"
#include "smt/terms/term.h"
#include "smt/terms/termbank.h"
#include "smt/terms/typeuniverse.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

namespace trux {

template <>
struct Hasher<IEEEFloat::format> {
    size_t operator()(const IEEEFloat::format &f) const { return (f.exp_width << 32) | f.mant_width; }
};

// Make-time simplification hook; a null answer means "build it plainly".
class TermSimplifier {
public:
    virtual ~TermSimplifier() {}
    virtual const Term_ *operator()(const Symbol *s, const std::vector<const Term_ *> &args) = 0;
};

class TermManager {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    // Keys of the bit-vector operator caches.
    struct BVIndex1 {
        uint64_t index;
        uint64_t width;
        bool operator==(const BVIndex1 &o) const { return index == o.index && width == o.width; }
        size_t hash() const { return (index << 32) + width; }
    };
    struct BVIndex2 {
        uint64_t first, second, third;
        bool operator==(const BVIndex2 &o) const
        {
            return first == o.first && second == o.second && third == o.third;
        }
        size_t hash() const { return (first << 40) + (second << 20) + third; }
    };
    // Key of the array operator caches: index type, element type.
    struct ArrIndex {
        const Type *index;
        const Type *element;
        bool operator==(const ArrIndex &o) const { return index == o.index && element == o.element; }
        size_t hash() const
        {
            return reinterpret_cast<size_t>(index) ^ reinterpret_cast<size_t>(element);
        }
    };
    // Key of the floating-point conversion caches; a bit-vector side has
    // exponent 0 and its width as mantissa.
    struct FPFormatCast {
        uint64_t src_exp, src_mant, dst_exp, dst_mant;
        bool operator==(const FPFormatCast &o) const
        {
            return src_exp == o.src_exp && src_mant == o.src_mant && dst_exp == o.dst_exp &&
                   dst_mant == o.dst_mant;
        }
        size_t hash() const { return ((src_exp << 32) | src_mant) + ((dst_exp << 32) | dst_mant); }
    };
    // Hash and equality of numeral values reached through pointers.
    struct NumberCache_hash_eq {
        size_t operator()(const QNumber *q) const { return q->hash(); }
        bool operator()(const QNumber *a, const QNumber *b) const { return *a == *b; }
    };

    using SymbolSet = hsh::HashSet<const Symbol *>;
    using NumberCache = hsh::Hashtable<std::pair<const QNumber *, const Term_ *>,
                                       hsh::GetKey_pair<std::pair<const QNumber *, const Term_ *>>,
                                       const QNumber *, NumberCache_hash_eq, NumberCache_hash_eq>;
    template <class K>
    using SymToKey = hsh::HashMap<const Symbol *, K>;
    template <class K>
    using KeyToSym = hsh::HashMap<K, const Symbol *>;

    TypeUniverse *universe;
    Signature *signature;
    TermBank *bank;

    const Type *bool_type;
    const Type *real_type;
    const Type *int_type;
    const Type *array_ctor_type;
    const Type *bv_ctor_type;
    const Type *fprounding_type;
    const Type *fp_ctor_type;

    hsh::HashMap<unsigned long, const Type *> bv_index_types;
    hsh::HashMap<const Type *, unsigned long> bv_index_widths;
    hsh::HashMap<IEEEFloat::format, const Type *> fp_index_types;
    hsh::HashMap<const Type *, IEEEFloat::format> fp_index_formats;
    hsh::HashMap<std::string, const Type *> simple_types;
    hsh::HashMap<const Type *, SymbolSet> enum_types;
    hsh::HashMap<const Symbol *, SymbolTag::tag> symbol_tags;

    const Symbol *true_symbol;
    const Symbol *false_symbol;
    const Symbol *and_symbol;
    const Symbol *or_symbol;
    const Symbol *not_symbol;
    const Symbol *iff_symbol;
    const Symbol *eq_rat_symbol;
    const Symbol *leq_rat_symbol;
    const Symbol *plus_rat_symbol;
    const Symbol *times_rat_symbol;
    const Symbol *divide_symbol;
    const Symbol *eq_int_symbol;
    const Symbol *leq_int_symbol;
    const Symbol *plus_int_symbol;
    const Symbol *times_int_symbol;
    const Symbol *floor_symbol;
    const Symbol *pi_symbol;
    const Symbol *exp_symbol;
    const Symbol *sin_symbol;
    const Symbol *log_symbol;
    const Symbol *pow_symbol;
    const Symbol *asin_symbol;

    const Term_ *true_term;
    const Term_ *false_term;

    SymbolSet equality_symbols;
    hsh::HashMap<const Type *, const Symbol *> equality_by_type;
    SymbolSet ite_symbols;
    hsh::HashMap<const Type *, const Symbol *> ite_by_type;
    hsh::HashMap<const Symbol *, QNumber> number_values;
    NumberCache number_terms;
    hsh::HashMap<QNumber, const Symbol *> modulus_symbols;
    hsh::HashMap<const Symbol *, QNumber> symbol_moduli;

    SymToKey<BVIndex2> bv_concat_indices;
    KeyToSym<BVIndex2> bv_concat_symbols;
    SymToKey<BVIndex2> bv_extract_indices;
    KeyToSym<BVIndex2> bv_extract_symbols;

#define TRUX_BV_WIDTH_CACHE(X)                                                                    \
    SymToKey<unsigned long> bv_##X##_widths;                                                      \
    KeyToSym<unsigned long> bv_##X##_symbols;
    TRUX_BV_WIDTH_CACHE(not)
    TRUX_BV_WIDTH_CACHE(and)
    TRUX_BV_WIDTH_CACHE(or)
    TRUX_BV_WIDTH_CACHE(xor)
    TRUX_BV_WIDTH_CACHE(ult)
    TRUX_BV_WIDTH_CACHE(slt)
    TRUX_BV_WIDTH_CACHE(ule)
    TRUX_BV_WIDTH_CACHE(sle)
    TRUX_BV_WIDTH_CACHE(comp)
    TRUX_BV_WIDTH_CACHE(neg)
    TRUX_BV_WIDTH_CACHE(add)
    TRUX_BV_WIDTH_CACHE(sub)
    TRUX_BV_WIDTH_CACHE(mul)
    TRUX_BV_WIDTH_CACHE(udiv)
    TRUX_BV_WIDTH_CACHE(sdiv)
    TRUX_BV_WIDTH_CACHE(urem)
    TRUX_BV_WIDTH_CACHE(srem)
    TRUX_BV_WIDTH_CACHE(lshl)
    TRUX_BV_WIDTH_CACHE(lshr)
    TRUX_BV_WIDTH_CACHE(ashr)
#undef TRUX_BV_WIDTH_CACHE

    SymToKey<BVIndex1> bv_rol_indices;
    KeyToSym<BVIndex1> bv_rol_symbols;
    SymToKey<BVIndex1> bv_ror_indices;
    KeyToSym<BVIndex1> bv_ror_symbols;
    SymToKey<BVIndex1> bv_zext_indices;
    KeyToSym<BVIndex1> bv_zext_symbols;
    SymToKey<BVIndex1> bv_sext_indices;
    KeyToSym<BVIndex1> bv_sext_symbols;

    KeyToSym<ArrIndex> array_read_symbols;
    KeyToSym<ArrIndex> array_write_symbols;
    KeyToSym<ArrIndex> array_const_symbols;

    const Symbol *fprounding_even_symbol;
    const Symbol *fprounding_zero_symbol;
    const Symbol *fprounding_plus_inf_symbol;
    const Symbol *fprounding_minus_inf_symbol;

#define TRUX_FP_CACHE(X, K)                                                                       \
    SymToKey<K> fp_##X##_formats;                                                                 \
    KeyToSym<K> fp_##X##_symbols;
    TRUX_FP_CACHE(equal, IEEEFloat::format)
    TRUX_FP_CACHE(lt, IEEEFloat::format)
    TRUX_FP_CACHE(le, IEEEFloat::format)
    TRUX_FP_CACHE(neg, IEEEFloat::format)
    TRUX_FP_CACHE(add, IEEEFloat::format)
    TRUX_FP_CACHE(sub, IEEEFloat::format)
    TRUX_FP_CACHE(mul, IEEEFloat::format)
    TRUX_FP_CACHE(div, IEEEFloat::format)
    TRUX_FP_CACHE(sqrt, IEEEFloat::format)
    TRUX_FP_CACHE(abs, IEEEFloat::format)
    TRUX_FP_CACHE(min, IEEEFloat::format)
    TRUX_FP_CACHE(max, IEEEFloat::format)
    TRUX_FP_CACHE(isnan, IEEEFloat::format)
    TRUX_FP_CACHE(isinf, IEEEFloat::format)
    TRUX_FP_CACHE(iszero, IEEEFloat::format)
    TRUX_FP_CACHE(issubnormal, IEEEFloat::format)
    TRUX_FP_CACHE(isnormal, IEEEFloat::format)
    TRUX_FP_CACHE(isneg, IEEEFloat::format)
    TRUX_FP_CACHE(ispos, IEEEFloat::format)
    TRUX_FP_CACHE(cast, FPFormatCast)
    TRUX_FP_CACHE(round_to_int, IEEEFloat::format)
    TRUX_FP_CACHE(to_sbv, FPFormatCast)
    TRUX_FP_CACHE(to_ubv, FPFormatCast)
    TRUX_FP_CACHE(from_ubv, FPFormatCast)
    TRUX_FP_CACHE(from_sbv, FPFormatCast)
    TRUX_FP_CACHE(as_ieeebv, FPFormatCast)
    TRUX_FP_CACHE(from_ieeebv, FPFormatCast)
#undef TRUX_FP_CACHE

    SymToKey<unsigned long> int_to_bv_widths;
    KeyToSym<unsigned long> int_to_bv_symbols;
    SymToKey<unsigned long> int_from_sbv_widths;
    KeyToSym<unsigned long> int_from_sbv_symbols;
    SymToKey<unsigned long> int_from_ubv_widths;
    KeyToSym<unsigned long> int_from_ubv_symbols;

    SymbolSet forall_symbols;
    SymbolSet exists_symbols;
    hsh::HashMap<const Type *, const Symbol *> forall_by_type;
    hsh::HashMap<const Type *, const Symbol *> exists_by_type;

    std::vector<const Type *> scratch_types;
    std::vector<const Term_ *> scratch_args;
    const char *op_name;
    // The text op_name points to after a failed check of a direct make_term:
    // a copy of the symbol's name, which a collection may free.
    std::string op_name_kept;
    std::ostringstream name_stream;
    bool typecheck_enabled;
    bool simplification_enabled;
    bool bool_args_forbidden;
    TermSimplifier *simplifier;
    uint32_t fresh_var_counter;
    std::vector<bool> scratch_flags;

    // --- construction and the standard signature --------------------------
    TermManager();
    virtual ~TermManager();
    TermManager(const TermManager &) = delete;
    TermManager &operator=(const TermManager &) = delete;

    virtual const Term_ *make_term(const Symbol *s, const std::vector<const Term_ *> &args);

    const Symbol *add_interpreted_symbol(const char *name, const Type *t, SymbolTag::tag tag);
    SymbolTag::tag get_tag(const Symbol *s) const;
    void initialize_standard_signature();

    // --- types -------------------------------------------------------------
    const Type *get_simple_type(const std::string &name, bool dont_create = false);
    const Type *get_function_type(const std::vector<const Type *> &args, const Type *result);
    const Type *get_compound_type(const std::vector<const Type *> &components);
    bool is_function_type(const Type *t, std::vector<const Type *> *args = nullptr,
                          const Type **result = nullptr) const;
    bool is_subtype(const Type *a, const Type *b) const { return universe->is_subtype(a, b); }
    const Type *get_supertype(const Type *a, const Type *b) const;
    bool is_finite_domain_type(const Type *t, QNumber *size = nullptr) const;
    const Type *get_enum_type(const std::string &name, const std::vector<std::string> &values);
    bool is_enum_type(const Type *t, SymbolSet *values = nullptr) const;
    bool is_enum_value(const Symbol *s) const;
    void free_type(const Type *t);

    // --- symbols and variables ---------------------------------------------
    const Symbol *make_symbol(const std::string &name, const Type *t);
    const Symbol *make_unique_symbol(const std::string &name, const Type *t);
    std::string get_unused_symbol_name(const std::string &name);
    const Term_ *make_fresh_variable(const Type *t);
    const Term_ *make_named_variable(const std::string &name, const Type *t);
    bool is_variable(const Symbol *s) const;
    bool is_constant(const Symbol *s) const;
    bool is_interpreted(const Symbol *s) const;
    bool is_uninterpreted_function(const Symbol *s) const;
    const Term_ *make_constant(const Symbol *s);
    const Term_ *make_uninterpreted_function(const Symbol *s, const std::vector<const Term_ *> &args);
    void free_symbol(const Symbol *s);

    // --- terms ---------------------------------------------------------------
    const Term_ *do_make_term(const Symbol *s, const std::vector<const Term_ *> &args);
    void typecheck(const Symbol *s, const std::vector<const Term_ *> &args);
    void typecheck(const Term_ *t, const Type *expected, const char *location) const;

    // --- Boolean, arithmetic, equality, ite, congruence, quantifiers ------
    const Term_ *make_not(const Term_ *t);
    const Term_ *make_and(const Term_ *a, const Term_ *b);
    const Term_ *make_or(const Term_ *a, const Term_ *b);
    const Term_ *make_iff(const Term_ *a, const Term_ *b);
    const Term_ *make_plus(const Term_ *a, const Term_ *b);
    const Term_ *make_times(const Term_ *a, const Term_ *b);
    const Term_ *make_leq(const Term_ *a, const Term_ *b);
    const Term_ *make_divide(const Term_ *a, const Term_ *b);
    const Term_ *make_floor(const Term_ *t);
    const Term_ *make_exp(const Term_ *t);
    const Term_ *make_sin(const Term_ *t);
    const Term_ *make_log(const Term_ *t);
    const Term_ *make_asin(const Term_ *t);
    const Term_ *make_pow(const Term_ *a, const Term_ *b);
    const Term_ *make_pi();
    const Term_ *make_number(const QNumber &q);
    const Term_ *make_number(int n);
    const Term_ *make_equal(const Term_ *a, const Term_ *b);
    const Symbol *make_equality_symbol(const Type *t);
    const Term_ *make_term_ite(const Term_ *c, const Term_ *a, const Term_ *b);
    const Symbol *make_term_ite_symbol(const Type *t);
    const Term_ *make_int_modular_congruence(const QNumber &m, const Term_ *a, const Term_ *b);
    const Symbol *make_int_modular_congruence_symbol(const QNumber &m);
    const Term_ *make_forall(const Term_ *v, const Term_ *body);
    const Term_ *make_exists(const Term_ *v, const Term_ *body);
    const Term_ *make_quantifier(SymbolTag::tag tag, const Term_ *v, const Term_ *body);
    const Symbol *make_forall_symbol(const Type *t);
    const Symbol *make_exists_symbol(const Type *t);
    const Symbol *make_quantifier_symbol(SymbolTag::tag tag, const Type *t);
    const Term_ *make_bin(const Symbol *s, const Term_ *a, const Term_ *b, const char *op);

    bool is_number(const Symbol *s, QNumber *value = nullptr) const;
    bool is_equality(const Symbol *s, const Type **type = nullptr) const;
    bool is_term_ite(const Symbol *s, const Type **type = nullptr) const;
    bool is_int_modular_congruence(const Symbol *s, QNumber *modulus = nullptr) const;
    bool is_forall(const Symbol *s, const Type **type = nullptr) const;
    bool is_exists(const Symbol *s, const Type **type = nullptr) const;
    bool is_quantifier(const Symbol *s, const Type **type = nullptr) const;
    bool is_quantifier(SymbolTag::tag tag, const Symbol *s, const Type **type = nullptr) const;

    // --- bit-vectors ------------------------------------------------------------
    // The bit-vector type of width w is [BitVec, index type], the index type
    // being the simple type named by w in decimal.
    const Type *get_type_from_width(unsigned long w);
    // The width of an index type (0 for any other type).
    unsigned long get_width_from_type(const Type *t) const;
    const Type *get_bv_type(unsigned long w);
    bool is_bv_type(const Type *t, unsigned long *w = nullptr) const;

#define TRUX_BV_WIDTH_OP(X)                                                                       \
    const Symbol *make_bv_##X##_symbol(unsigned long w);                                          \
    bool is_bv_##X(const Symbol *s, unsigned long *w = nullptr) const;
#define TRUX_BV_BINARY(X) const Term_ *make_bv_##X(const Term_ *a, const Term_ *b);
#define TRUX_BV_INDEXED(X, NAME)                                                                  \
    const Symbol *make_bv_##NAME##_symbol(unsigned long n, unsigned long w);                      \
    const Term_ *make_bv_##NAME(unsigned long n, const Term_ *a);                                 \
    bool is_bv_##NAME(const Symbol *s, unsigned long *n = nullptr, unsigned long *w = nullptr) const;
    TRUX_BV_WIDTH_OP(not)
    TRUX_BV_WIDTH_OP(and)
    TRUX_BV_WIDTH_OP(or)
    TRUX_BV_WIDTH_OP(xor)
    TRUX_BV_WIDTH_OP(ult)
    TRUX_BV_WIDTH_OP(slt)
    TRUX_BV_WIDTH_OP(ule)
    TRUX_BV_WIDTH_OP(sle)
    TRUX_BV_WIDTH_OP(comp)
    TRUX_BV_WIDTH_OP(neg)
    TRUX_BV_WIDTH_OP(add)
    TRUX_BV_WIDTH_OP(sub)
    TRUX_BV_WIDTH_OP(mul)
    TRUX_BV_WIDTH_OP(udiv)
    TRUX_BV_WIDTH_OP(sdiv)
    TRUX_BV_WIDTH_OP(urem)
    TRUX_BV_WIDTH_OP(srem)
    TRUX_BV_WIDTH_OP(lshl)
    TRUX_BV_WIDTH_OP(lshr)
    TRUX_BV_WIDTH_OP(ashr)
    TRUX_BV_BINARY(and)
    TRUX_BV_BINARY(or)
    TRUX_BV_BINARY(xor)
    TRUX_BV_BINARY(ult)
    TRUX_BV_BINARY(slt)
    TRUX_BV_BINARY(ule)
    TRUX_BV_BINARY(sle)
    TRUX_BV_BINARY(comp)
    TRUX_BV_BINARY(add)
    TRUX_BV_BINARY(sub)
    TRUX_BV_BINARY(mul)
    TRUX_BV_BINARY(udiv)
    TRUX_BV_BINARY(sdiv)
    TRUX_BV_BINARY(urem)
    TRUX_BV_BINARY(srem)
    TRUX_BV_BINARY(lshl)
    TRUX_BV_BINARY(lshr)
    TRUX_BV_BINARY(ashr)
    TRUX_BV_INDEXED(rol, rotate_left)
    TRUX_BV_INDEXED(ror, rotate_right)
    TRUX_BV_INDEXED(zext, zero_extend)
    TRUX_BV_INDEXED(sext, sign_extend)
#undef TRUX_BV_WIDTH_OP
#undef TRUX_BV_BINARY
#undef TRUX_BV_INDEXED
    const Term_ *make_bv_not(const Term_ *a);
    const Term_ *make_bv_neg(const Term_ *a);

    const Symbol *make_int_to_bv_symbol(unsigned long w);
    const Symbol *make_int_from_sbv_symbol(unsigned long w);
    const Symbol *make_int_from_ubv_symbol(unsigned long w);
    const Term_ *make_int_to_bv(unsigned long w, const Term_ *a);
    const Term_ *make_int_from_sbv(const Term_ *a);
    const Term_ *make_int_from_ubv(const Term_ *a);
    bool is_int_to_bv(const Symbol *s, unsigned long *w = nullptr) const;
    bool is_int_from_sbv(const Symbol *s, unsigned long *w = nullptr) const;
    bool is_int_from_ubv(const Symbol *s, unsigned long *w = nullptr) const;

    const Symbol *make_bv_concat_symbol(unsigned long w1, unsigned long w2);
    const Symbol *make_bv_extract_symbol(unsigned long msb, unsigned long lsb, unsigned long w);
    // a gives the high-order bits.
    const Term_ *make_bv_concat(const Term_ *a, const Term_ *b);
    const Term_ *make_bv_extract(unsigned long msb, unsigned long lsb, const Term_ *a);
    bool is_bv_concat(const Symbol *s, unsigned long *w1 = nullptr, unsigned long *w2 = nullptr) const;
    bool is_bv_extract(const Symbol *s, unsigned long *msb = nullptr, unsigned long *lsb = nullptr,
                       unsigned long *w = nullptr) const;

    // Numerals "<value>_<width>", straight from the bank (no simplifier).
    const Term_ *make_bv_number(const QNumber &value, unsigned long w);
    const Term_ *make_bv_number(int value, unsigned long w);

    // Generic makers: width keys and (amount, width) keys; a null result
    // type stands for the argument type bv(w).
    const Symbol *make_bv_symbol(const char *text, SymbolTag::tag tag, unsigned long w, unsigned long arity,
                                 SymToKey<unsigned long> &reverse, KeyToSym<unsigned long> &forward,
                                 const Type *result);
    const Symbol *make_bv_symbol(const char *text, SymbolTag::tag tag, unsigned long n, unsigned long w,
                                 unsigned long arity, SymToKey<BVIndex1> &reverse,
                                 KeyToSym<BVIndex1> &forward, const Type *result);
    bool is_bv_symbol(const Symbol *s, const SymToKey<unsigned long> &reverse, unsigned long *w) const;
    bool is_bv_symbol(const Symbol *s, const SymToKey<BVIndex1> &reverse, unsigned long *n,
                      unsigned long *w) const;
    bool is_bv_symbol(const Symbol *s, const SymToKey<BVIndex2> &reverse, unsigned long *a,
                      unsigned long *b, unsigned long *c) const;

    // --- arrays ------------------------------------------------------------------
    // The array type of index I and element E is [Array, I, E]; its read,
    // write and constant-array symbols are made once per (I, E) and cached.
    const Type *get_array_type(const Type *index, const Type *element);
    const Symbol *make_array_read_symbol(const Type *index, const Type *element);
    const Symbol *make_array_write_symbol(const Type *index, const Type *element);
    const Symbol *make_array_const_symbol(const Type *index, const Type *element);
    const Term_ *make_array_read(const Term_ *a, const Term_ *i);
    const Term_ *make_array_write(const Term_ *a, const Term_ *i, const Term_ *v);
    const Term_ *make_array_const(const Type *t, const Term_ *v);
    bool is_array_read(const Symbol *s, const Type **index = nullptr, const Type **element = nullptr) const;
    bool is_array_write(const Symbol *s, const Type **index = nullptr, const Type **element = nullptr) const;
    bool is_array_const(const Symbol *s, const Type **index = nullptr, const Type **element = nullptr) const;

    // --- floating point ------------------------------------------------------------
    // FP(e, m) is [FP, index type], the index type being the simple type
    // named "e:m". Operator symbols are made once per format (or per
    // FPFormatCast for the conversions) and cached in both directions.
    using FPFormatCache = SymToKey<IEEEFloat::format>;
    using FPCastCache = SymToKey<FPFormatCast>;
    const Type *get_fp_type(size_t e, size_t m);
    bool is_fp_type(const Type *t, size_t *e = nullptr, size_t *m = nullptr) const;
    const Type *get_fprounding_type() const { return fprounding_type; }
    const Symbol *get_fprounding_even() const { return fprounding_even_symbol; }
    const Symbol *get_fprounding_zero() const { return fprounding_zero_symbol; }
    const Symbol *get_fprounding_plus_inf() const { return fprounding_plus_inf_symbol; }
    const Symbol *get_fprounding_minus_inf() const { return fprounding_minus_inf_symbol; }
    const Symbol *make_fprounding_even_symbol() { return fprounding_even_symbol; }
    const Symbol *make_fprounding_zero_symbol() { return fprounding_zero_symbol; }
    const Symbol *make_fprounding_plus_inf_symbol() { return fprounding_plus_inf_symbol; }
    const Symbol *make_fprounding_minus_inf_symbol() { return fprounding_minus_inf_symbol; }
    const Term_ *make_fprounding_even() { return make_constant(fprounding_even_symbol); }
    const Term_ *make_fprounding_zero() { return make_constant(fprounding_zero_symbol); }
    const Term_ *make_fprounding_plus_inf() { return make_constant(fprounding_plus_inf_symbol); }
    const Term_ *make_fprounding_minus_inf() { return make_constant(fprounding_minus_inf_symbol); }
    bool is_fprounding_even(const Symbol *s) const { return s == fprounding_even_symbol; }
    bool is_fprounding_zero(const Symbol *s) const { return s == fprounding_zero_symbol; }
    bool is_fprounding_plus_inf(const Symbol *s) const { return s == fprounding_plus_inf_symbol; }
    bool is_fprounding_minus_inf(const Symbol *s) const { return s == fprounding_minus_inf_symbol; }

#define TRUX_FP_ONE_FORMAT(X)                                                                     \
    const Symbol *make_fp_##X##_symbol(size_t e, size_t m);                                       \
    bool is_fp_##X(const Symbol *s, size_t *e = nullptr, size_t *m = nullptr) const              \
    {                                                                                             \
        return is_fp_symbol(fp_##X##_formats, s, e, m);                                           \
    }
    TRUX_FP_ONE_FORMAT(equal)
    TRUX_FP_ONE_FORMAT(lt)
    TRUX_FP_ONE_FORMAT(le)
    TRUX_FP_ONE_FORMAT(neg)
    TRUX_FP_ONE_FORMAT(add)
    TRUX_FP_ONE_FORMAT(sub)
    TRUX_FP_ONE_FORMAT(mul)
    TRUX_FP_ONE_FORMAT(div)
    TRUX_FP_ONE_FORMAT(sqrt)
    TRUX_FP_ONE_FORMAT(abs)
    TRUX_FP_ONE_FORMAT(min)
    TRUX_FP_ONE_FORMAT(max)
    TRUX_FP_ONE_FORMAT(isnan)
    TRUX_FP_ONE_FORMAT(isinf)
    TRUX_FP_ONE_FORMAT(iszero)
    TRUX_FP_ONE_FORMAT(issubnormal)
    TRUX_FP_ONE_FORMAT(isnormal)
    TRUX_FP_ONE_FORMAT(isneg)
    TRUX_FP_ONE_FORMAT(ispos)
    TRUX_FP_ONE_FORMAT(round_to_int)
#undef TRUX_FP_ONE_FORMAT
    const Symbol *make_fp_cast_symbol(size_t se, size_t sm, size_t de, size_t dm);
    const Symbol *make_fp_from_sbv_symbol(size_t w, size_t e, size_t m);
    const Symbol *make_fp_from_ubv_symbol(size_t w, size_t e, size_t m);
    const Symbol *make_fp_to_sbv_symbol(size_t e, size_t m, size_t w);
    const Symbol *make_fp_to_ubv_symbol(size_t e, size_t m, size_t w);
    const Symbol *make_fp_as_ieeebv_symbol(size_t e, size_t m);
    const Symbol *make_fp_from_ieeebv_symbol(size_t e, size_t m);
    bool is_fp_cast(const Symbol *s, size_t *se = nullptr, size_t *sm = nullptr, size_t *de = nullptr,
                    size_t *dm = nullptr) const;
    bool is_fp_from_sbv(const Symbol *s, size_t *w = nullptr, size_t *e = nullptr, size_t *m = nullptr) const;
    bool is_fp_from_ubv(const Symbol *s, size_t *w = nullptr, size_t *e = nullptr, size_t *m = nullptr) const;
    bool is_fp_to_sbv(const Symbol *s, size_t *e = nullptr, size_t *m = nullptr, size_t *w = nullptr) const;
    bool is_fp_to_ubv(const Symbol *s, size_t *e = nullptr, size_t *m = nullptr, size_t *w = nullptr) const;
    bool is_fp_as_ieeebv(const Symbol *s, size_t *e = nullptr, size_t *m = nullptr) const;
    bool is_fp_from_ieeebv(const Symbol *s, size_t *e = nullptr, size_t *m = nullptr) const;

    const Term_ *make_fp_equal(const Term_ *a, const Term_ *b);
    const Term_ *make_fp_lt(const Term_ *a, const Term_ *b);
    const Term_ *make_fp_le(const Term_ *a, const Term_ *b);
    const Term_ *make_fp_neg(const Term_ *a);
    const Term_ *make_fp_add(const Term_ *rm, const Term_ *a, const Term_ *b);
    const Term_ *make_fp_sub(const Term_ *rm, const Term_ *a, const Term_ *b);
    const Term_ *make_fp_mul(const Term_ *rm, const Term_ *a, const Term_ *b);
    const Term_ *make_fp_div(const Term_ *rm, const Term_ *a, const Term_ *b);
    const Term_ *make_fp_sqrt(const Term_ *rm, const Term_ *a);
    const Term_ *make_fp_abs(const Term_ *a);
    const Term_ *make_fp_min(const Term_ *a, const Term_ *b);
    const Term_ *make_fp_max(const Term_ *a, const Term_ *b);
    const Term_ *make_fp_cast(size_t de, size_t dm, const Term_ *rm, const Term_ *a);
    const Term_ *make_fp_round_to_int(const Term_ *rm, const Term_ *a);
    const Term_ *make_fp_from_sbv(size_t e, size_t m, const Term_ *rm, const Term_ *a);
    const Term_ *make_fp_from_ubv(size_t e, size_t m, const Term_ *rm, const Term_ *a);
    const Term_ *make_fp_to_sbv(size_t w, const Term_ *rm, const Term_ *a);
    const Term_ *make_fp_to_ubv(size_t w, const Term_ *rm, const Term_ *a);
    const Term_ *make_fp_as_ieeebv(const Term_ *a);
    const Term_ *make_fp_isnan(const Term_ *a);
    const Term_ *make_fp_isinf(const Term_ *a);
    const Term_ *make_fp_iszero(const Term_ *a);
    const Term_ *make_fp_issubnormal(const Term_ *a);
    const Term_ *make_fp_isnormal(const Term_ *a);
    const Term_ *make_fp_isneg(const Term_ *a);
    const Term_ *make_fp_ispos(const Term_ *a);
    const Term_ *make_fp_from_ieeebv(size_t e, size_t m, const Term_ *a);

    // Numerals: the 0-ary symbol "<bit pattern>_<e>_<m>", straight from the
    // bank; while type checking is on every NaN pattern becomes the one NaN.
    const Term_ *make_fp_bits_number(const QNumber &bits, size_t e, size_t m);
    const Term_ *make_fp_rat_number(const QNumber &value, size_t e, size_t m, const Term_ *rounding);
    const Term_ *make_fp_plus_inf(size_t e, size_t m);
    const Term_ *make_fp_minus_inf(size_t e, size_t m);
    const Term_ *make_fp_nan(size_t e, size_t m);

    // Builders shared by the operators. flags bit 0: Bool result; bit 1:
    // leading rounding-mode argument.
    const Symbol *make_fp_symbol(const char *prefix, SymbolTag::tag tag, int flags,
                                 KeyToSym<IEEEFloat::format> &symbols, FPFormatCache &formats, size_t e,
                                 size_t m);
    const Symbol *make_fp_is_symbol(const char *prefix, SymbolTag::tag tag, KeyToSym<IEEEFloat::format> &symbols,
                                    FPFormatCache &formats, size_t e, size_t m);
    bool is_fp_symbol(const FPFormatCache &formats, const Symbol *s, size_t *e, size_t *m) const;

    // --- garbage collection ----------------------------------------------------------
    // Frees every term, symbol and type not reachable from the roots (the
    // standard signature always stays) and sweeps every cache. Pointers to
    // freed objects are invalid afterwards; install a fresh simplifier.
    void gc(const std::vector<const Term_ *> &roots, const std::vector<const Symbol *> &root_symbols,
            const std::vector<const Type *> &root_types);

    // --- substitution and copying -------------------------------------------------
    using TermMap = hsh::HashMap<const Term_ *, const Term_ *>;
    using TermIter = std::vector<const Term_ *>::const_iterator;

    // Replaces the keys of map (simultaneously, once) and memoises the image
    // of every visited subterm in map. check: refuse a value whose type is
    // not a subtype of its key's, and type-check the rebuilt terms.
    const Term_ *substitute(const Term_ *t, TermMap &map, std::vector<bool> &marks, bool check);
    const Term_ *substitute(const Term_ *t, TermIter from_begin, TermIter from_end, TermIter to_begin,
                            TermIter to_end, TermMap &map, std::vector<bool> &marks);
    const Term_ *substitute(const Term_ *t, const std::vector<const Term_ *> &from,
                            const std::vector<const Term_ *> &to, TermMap &map, std::vector<bool> &marks);
    const Term_ *substitute(const Term_ *t, const std::vector<const Term_ *> &from,
                            const std::vector<const Term_ *> &to);
    const Term_ *substitute(const Term_ *t, TermIter from_begin, TermIter from_end, TermIter to_begin,
                            TermIter to_end);
    // exists v1. exists v2. ... f[x_i := v_i], v_i fresh named variables.
    const Term_ *existentially_quantify(const Term_ *f, const std::vector<const Term_ *> &vars);

    // Re-create terms, types and symbols of another manager in this one.
    const Term_ *copy_term(const TermManager *src, const Term_ *t);
    const Term_ *copy_term_with_subst(const TermManager *src, const Term_ *t, const TermMap &replacements);
    void copy_terms(const TermManager *src, const std::vector<const Term_ *> &terms,
                    std::vector<const Term_ *> &out, bool use_shared_marks);
    void copy_types(const TermManager *src, const std::vector<const Type *> &types,
                    std::vector<const Type *> &out);
    void copy_symbols(const TermManager *src, const std::vector<const Symbol *> &symbols,
                      std::vector<const Symbol *> &out);

    // --- free variables -------------------------------------------------------------
    // Every subterm with at least one free variable -> its free variables
    // (quantifiers bind their first argument); closed subterms have no entry.
    using FreeVariableSetMap = hsh::HashMap<const Term_ *, SymbolSet>;
    using FreeVariableMap = hsh::HashMap<const Term_ *, std::vector<const Symbol *>>;
    FreeVariableSetMap get_free_variable_set_map(const Term_ *t) const;
    FreeVariableMap get_free_variable_map(const Term_ *t) const;

    // --- printing --------------------------------------------------------------
    // One-line text of a literal: Boolean connectives shallow, ite arguments
    // hidden, nesting cut at depth 10.
    std::string to_shallow_str_literal(const Term_ *t) const;
    // Linear scan of the bank; for debugging only.
    const Term_ *debug_get_term(unsigned long id);

private:
    // "rat" for Real, "int" for Int, else the type's text.
    std::string type_suffix(const Type *t) const;
    const Symbol *make_cached_symbol(const char *prefix, const Type *t, SymbolTag::tag tag,
                                     SymbolSet &all, hsh::HashMap<const Type *, const Symbol *> &by_type,
                                     const std::vector<const Type *> &args, const Type *result);
    const Term_ *make_app(const Symbol *s, const char *op, std::initializer_list<const Term_ *> args);
    // Width of a bit-vector argument, or a type error ending in complaint.
    unsigned long bv_width_of(const Term_ *a, const char *complaint) const;
    [[noreturn]] void type_error(const Term_ *t, const std::string &complaint) const;
    const Symbol *make_array_symbol(const char *prefix, SymbolTag::tag tag, const Type *index,
                                    const Type *element, KeyToSym<ArrIndex> &cache);
    bool is_array_symbol(const Symbol *s, SymbolTag::tag tag, const Type **index, const Type **element) const;
    bool is_array_type(const Type *t) const;
    // Format of an FP-typed argument, or a type error naming it.
    IEEEFloat::format fp_format_of(const Term_ *a) const;
    const Symbol *make_fp_one_arg_symbol(const char *prefix, SymbolTag::tag tag, bool rounding,
                                         KeyToSym<IEEEFloat::format> &symbols, FPFormatCache &formats,
                                         size_t e, size_t m);
    const Symbol *make_fp_conv_symbol(const char *prefix, SymbolTag::tag tag, const FPFormatCast &key,
                                      bool rounding, KeyToSym<FPFormatCast> &symbols, FPCastCache &formats);
    bool is_fp_conv(const FPCastCache &formats, const Symbol *s, FPFormatCast *key) const;
};

// Installs a simplifier and switches simplification on for a scope; the
// previous simplifier and switch come back on every exit.
struct SimplifierScope {
    TermManager *mgr;
    TermSimplifier *old;
    bool old_flag;
    SimplifierScope(TermManager *m, TermSimplifier *s) : mgr(m), old(m->simplifier), old_flag(m->simplification_enabled)
    {
        mgr->simplifier = s;
        mgr->simplification_enabled = true;
    }
    ~SimplifierScope()
    {
        mgr->simplifier = old;
        mgr->simplification_enabled = old_flag;
    }
    SimplifierScope(const SimplifierScope &) = delete;
    SimplifierScope &operator=(const SimplifierScope &) = delete;
};

// Callback of the mark phase of garbage collection: keeps every walked term,
// its symbol and the symbol's type with all its components.
class GcVisitCallback : public TermVisitorCallback {
public:
    std::vector<bool> *seen;
    hsh::HashSet<const Symbol *> *kept_symbols;
    hsh::HashSet<const Type *> *kept_types;

    GcVisitCallback(std::vector<bool> *s, hsh::HashSet<const Symbol *> *ks, hsh::HashSet<const Type *> *kt)
        : seen(s), kept_symbols(ks), kept_types(kt)
    {
    }
    void set_seen(const Term_ *t);
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder) set_seen(t);
        return DESCEND;
    }
};

// Keeps t and, when it was not kept before, all its components recursively.
void gc_insert_tps(const Type *t, hsh::HashSet<const Type *> &kept);

// Visitor callback of substitution: replaces the keys of map and rebuilds
// every other visited term through the manager's make_term, memoising in map.
class SubstitutionCallback : public TermVisitorCallback {
public:
    TermManager *manager;
    TermManager::TermMap *map;
    std::vector<const Term_ *> arguments;

    SubstitutionCallback(TermManager *m, TermManager::TermMap *mp) : manager(m), map(mp) {}
    int visit(const Term_ *t, bool preorder) override;
};

// Visitor callback of copying from a source manager into a destination. The
// caches keep every type, symbol and term copied during one public call.
class TermCopyCallback : public TermVisitorCallback {
public:
    TermManager *dst;
    TypeUniverse *dst_universe;
    const TermManager *src;
    const TypeUniverse *src_universe;
    const TermManager::TermMap *replacements;
    TermManager::TermMap term_cache;
    hsh::HashMap<const Type *, const Type *> type_cache;
    hsh::HashMap<const Symbol *, const Symbol *> symbol_cache;
    std::vector<const Term_ *> arguments;

    TermCopyCallback(TermManager *d, const TermManager *s, const TermManager::TermMap *repl);
    int visit(const Term_ *t, bool preorder) override;
    const Type *copy_type(const Type *t);
    const Symbol *copy_symbol(const Symbol *s);

private:
    const Symbol *copy_symbol_by_name(const Symbol *s);
};

// Visitor callback building the free-variable set map of a term.
class FreeVariableVisitorCallback : public TermVisitorCallback {
public:
    TermManager::FreeVariableSetMap map;
    TermManager::SymbolSet working;
    const TermManager *manager;

    explicit FreeVariableVisitorCallback(const TermManager *m) : manager(m) {}
    int visit(const Term_ *t, bool preorder) override;
};

// Stream wrappers that print terms as SMT-LIB 2 text in log lines and
// error messages. They borrow what they point to.
struct outterm {
    const TermManager *mgr;
    const Term_ *term;
};
struct outshallowterm {
    const TermManager *mgr;
    const Term_ *term;
};
struct outtermlist {
    const TermManager *mgr;
    const std::vector<const Term_ *> *terms;
};
struct outtermset {
    const TermManager *mgr;
    const hsh::HashSet<const Term_ *> *terms;
};
struct outtermmap {
    const TermManager *mgr;
    const hsh::HashMap<const Term_ *, const Term_ *> *terms;
};

std::ostream &operator<<(std::ostream &out, const outterm &w);
std::ostream &operator<<(std::ostream &out, const outshallowterm &w);
std::ostream &operator<<(std::ostream &out, const outtermlist &w);
std::ostream &operator<<(std::ostream &out, const outtermset &w);
std::ostream &operator<<(std::ostream &out, const outtermmap &w);

} // namespace trux
