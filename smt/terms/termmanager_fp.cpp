// Term manager: floating-point types, rounding modes, operators and numerals.
// Each operator symbol is made once per format (or per FPFormatCast for the
// conversions) and cached in both directions, so a repeated maker call or a
// recogniser is one hash probe and allocates nothing.
#include "smt/terms/termmanager.h"

namespace trux {

// --- types ----------------------------------------------------------------------------

const Type *TermManager::get_fp_type(size_t e, size_t m)
{
    // The width limits are enforced only while typecheck_enabled is set. Both widths must be at
    // least 2, so (2, 2) passes and (1, 5) throws; with checking off, any pair goes through.
    if (typecheck_enabled && (m <= 1 || e <= 1)) {
        throw error("too small exponent and/or mantissa width for FP numbers: " + std::to_string(e) + ", " +
                    std::to_string(m) + " (min is 2, 2)");
    }
    IEEEFloat::format f(e, m);
    const Type *index;
    // Each format has one index type, found again by its widths. Reusing it matters because types
    // are compared by address elsewhere.
    auto it = fp_index_types.find(f);
    if (it != fp_index_types.end()) {
        index = it->second;
    } else {
        name_stream.str(std::string());
        // Exponent and mantissa widths are joined by a colon, so format (8, 23) gets an index type
        // named 8:23.
        name_stream << e << ':' << m;
        index = universe->make_type(name_stream.str());
        // Both directions are recorded together: this map finds the index for a format, and
        // fp_index_formats lets is_fp_type read the widths back from the index without parsing its
        // name.
        fp_index_types[f] = index;
        fp_index_formats[index] = f;
    }
    // The FP type is the constructor applied to the index. This overwrites scratch_types, so a
    // caller that builds a signature in that buffer must call get_fp_type before it starts filling
    // it.
    scratch_types.assign({fp_ctor_type, index});
    return universe->make_type(scratch_types);
}

bool TermManager::is_fp_type(const Type *t, size_t *e, size_t *m) const
{
    // The shape alone decides the answer: exactly two components, the first being the FP
    // constructor.
    if (t->components.size() != 2 || t->components[0] != fp_ctor_type) {
        return false;
    }
    // The map is consulted only if a width is wanted. An index that is not registered reports the
    // widths of a default-constructed format, and the result is still true.
    if (e || m) {
        auto it = fp_index_formats.find(t->components[1]);
        IEEEFloat::format f = it == fp_index_formats.end() ? IEEEFloat::format() : it->second;
        if (e) *e = f.exp_width;
        if (m) *m = f.mant_width;
    }
    return true;
}

IEEEFloat::format TermManager::fp_format_of(const Term_ *a) const
{
    size_t e = 0, m = 0;
    // Term makers call this on their FP operand to choose the symbol, so an operand of another
    // type is reported here, before any symbol is made.
    if (!is_fp_type(a->symbol->get_output_type(), &e, &m)) {
        type_error(a, " is not a FP");
    }
    return IEEEFloat::format(e, m);
}

// --- symbol builders ----------------------------------------------------------------------

const Symbol *TermManager::make_fp_symbol(const char *prefix, SymbolTag::tag tag, int flags,
                                          KeyToSym<IEEEFloat::format> &symbols, FPFormatCache &formats,
                                          size_t e, size_t m)
{
    // Serves the two-operand operators. Bit 1 of flags makes the result Boolean, and bit 2 puts a
    // rounding mode before the operands. With flags 2, fpadd gets (rounding, FP, FP) -> FP; with
    // flags 1, fpeq gets (FP, FP) -> bool; with 0, fpmin gets (FP, FP) -> FP.
    IEEEFloat::format f(e, m);
    if (!symbols.empty()) {
        auto it = symbols.find(f);
        if (it != symbols.end()) return it->second;
    }
    // This has to come before the signature is assembled, since get_fp_type uses both
    // scratch_types and name_stream for its own work.
    const Type *t = get_fp_type(e, m);
    scratch_types.assign(1, universe->get_application_type());
    if (flags & 2) scratch_types.push_back(fprounding_type);
    scratch_types.push_back(t);
    scratch_types.push_back(t);
    scratch_types.push_back((flags & 1) ? bool_type : t);
    const Type *ft = universe->make_type(scratch_types);
    name_stream.str(std::string());
    // The prefix has no separator of its own here, so one is written: fpadd for (8, 23) becomes
    // fpadd_8_23. The widths keep the names of different formats apart.
    name_stream << prefix << '_' << e << '_' << m;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), ft, tag);
    // The caches are written last, so a failure in add_interpreted_symbol leaves both unchanged.
    // formats answers the recognisers, symbols answers later maker calls.
    formats[s] = f;
    symbols[f] = s;
    return s;
}

const Symbol *TermManager::make_fp_is_symbol(const char *prefix, SymbolTag::tag tag,
                                             KeyToSym<IEEEFloat::format> &symbols, FPFormatCache &formats,
                                             size_t e, size_t m)
{
    // Serves the classification predicates, which take one FP operand, need no rounding mode and
    // return a Boolean: fpisnan_8_23 has type (FP(8, 23)) -> bool.
    IEEEFloat::format f(e, m);
    if (!symbols.empty()) {
        auto it = symbols.find(f);
        if (it != symbols.end()) return it->second;
    }
    // The type is fetched first because get_fp_type overwrites scratch_types.
    const Type *t = get_fp_type(e, m);
    scratch_types.assign({universe->get_application_type(), t, bool_type});
    const Type *ft = universe->make_type(scratch_types);
    name_stream.str(std::string());
    name_stream << prefix << '_' << e << '_' << m;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), ft, tag);
    formats[s] = f;
    symbols[f] = s;
    return s;
}

// neg, abs, sqrt, round_to_int: (FP) -> FP, with an optional rounding mode.
// The prefix carries its own separator ("fpneg_" writes fpneg_8_23 as
// "fpneg" + "_"...), so it is written as given, followed by e, "_", m.
const Symbol *TermManager::make_fp_one_arg_symbol(const char *prefix, SymbolTag::tag tag, bool rounding,
                                                  KeyToSym<IEEEFloat::format> &symbols, FPFormatCache &formats,
                                                  size_t e, size_t m)
{
    IEEEFloat::format f(e, m);
    if (!symbols.empty()) {
        auto it = symbols.find(f);
        if (it != symbols.end()) return it->second;
    }
    const Type *t = get_fp_type(e, m);
    scratch_types.assign(1, universe->get_application_type());
    // The rounding mode, if there is one, is the first argument. The term makers for sqrt and
    // round_to_int pass rm first to match.
    if (rounding) scratch_types.push_back(fprounding_type);
    scratch_types.push_back(t);
    scratch_types.push_back(t);
    const Type *ft = universe->make_type(scratch_types);
    name_stream.str(std::string());
    // No underscore is added after the prefix: fpsqrt_ with (8, 23) gives fpsqrt_8_23.
    name_stream << prefix << e << '_' << m;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), ft, tag);
    formats[s] = f;
    symbols[f] = s;
    return s;
}

// A side of a conversion: FP(e, m) when e > 0, else bv(m).
const Symbol *TermManager::make_fp_conv_symbol(const char *prefix, SymbolTag::tag tag, const FPFormatCast &key,
                                               bool rounding, KeyToSym<FPFormatCast> &symbols,
                                               FPCastCache &formats)
{
    // The whole key is matched, so conversions that share a source but differ in target, such as
    // (8, 23) to (11, 52) and (8, 23) to (5, 10), have separate symbols.
    if (!symbols.empty()) {
        auto it = symbols.find(key);
        if (it != symbols.end()) return it->second;
    }
    // A zero exponent width marks a bit vector, and the mantissa field then holds its width: {0,
    // 32, 8, 23} converts bv(32) to FP(8, 23). An FP side must therefore have a non-zero exponent
    // width. Both types are made before scratch_types is filled, because get_fp_type reuses that
    // buffer.
    const Type *src = key.src_exp ? get_fp_type(key.src_exp, key.src_mant) : get_bv_type(key.src_mant);
    const Type *dst = key.dst_exp ? get_fp_type(key.dst_exp, key.dst_mant) : get_bv_type(key.dst_mant);
    scratch_types.assign(1, universe->get_application_type());
    if (rounding) scratch_types.push_back(fprounding_type);
    scratch_types.push_back(src);
    scratch_types.push_back(dst);
    const Type *ft = universe->make_type(scratch_types);
    name_stream.str(std::string());
    name_stream << prefix;
    // The tag decides which widths enter the name, so that the zero marking a bit vector is left
    // out. The separator is added to the one already in the prefix: a cast from (8, 23) to (11,
    // 52) is named fpcast__8_23_11_52.
    switch (tag) {
    case SymbolTag::FP_CAST:
        name_stream << '_' << key.src_exp << '_' << key.src_mant << '_' << key.dst_exp << '_' << key.dst_mant;
        break;
    case SymbolTag::FP_FROM_SBV:
    case SymbolTag::FP_FROM_UBV:
    case SymbolTag::FP_FROM_IEEEBV:
        // The source is a bit vector, so its single width comes first: a signed 32-bit source and
        // target (8, 23) give fpfromsbv__32_8_23.
        name_stream << '_' << key.src_mant << '_' << key.dst_exp << '_' << key.dst_mant;
        break;
    default:  // to_sbv, to_ubv, as_ieeebv
        // Here the target is the bit vector, so its width comes last: (8, 23) to 16 signed bits
        // gives fptosbv__8_23_16.
        name_stream << '_' << key.src_exp << '_' << key.src_mant << '_' << key.dst_mant;
        break;
    }
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), ft, tag);
    // The full key is kept for the symbol, so a recogniser can return every width without taking
    // the name or the type apart.
    formats[s] = key;
    symbols[key] = s;
    return s;
}

bool TermManager::is_fp_symbol(const FPFormatCache &formats, const Symbol *s, size_t *e, size_t *m) const
{
    // Shared by recognisers of the per-format operators. The empty test skips the probe for an
    // operator that has not been used yet. On a miss neither output is written, and on a hit a
    // null output is skipped.
    if (formats.empty()) return false;
    auto it = formats.find(s);
    if (it == formats.end()) return false;
    if (e) *e = it->second.exp_width;
    if (m) *m = it->second.mant_width;
    return true;
}

bool TermManager::is_fp_conv(const FPCastCache &formats, const Symbol *s, FPFormatCast *key) const
{
    if (formats.empty()) return false;
    auto it = formats.find(s);
    // Unlike the optional width pointers elsewhere, key must not be null, as a hit writes through
    // it without a test. The recognisers pass a local and read it only after this returns true.
    if (it == formats.end()) return false;
    *key = it->second;
    return true;
}

// X is pasted into the method name and into the names of both caches, so an operator added to this
// list also needs fp_X_symbols and fp_X_formats members and a declared maker.
#define TRUX_FP_BIN_SYMBOL(X, PREFIX, TAG, FLAGS)                                                  \
    const Symbol *TermManager::make_fp_##X##_symbol(size_t e, size_t m)                            \
    {                                                                                              \
        return make_fp_symbol(PREFIX, SymbolTag::TAG, FLAGS, fp_##X##_symbols, fp_##X##_formats, e, m); \
    }
// The last column holds the flags for make_fp_symbol. Comparisons use 1 for a Boolean result,
// arithmetic uses 2 for a rounding mode, and min and max use 0, since they return one of their
// operands and have nothing to round.
TRUX_FP_BIN_SYMBOL(equal, "fpeq", FP_EQ, 1)
TRUX_FP_BIN_SYMBOL(lt, "fplt", FP_LT, 1)
TRUX_FP_BIN_SYMBOL(le, "fple", FP_LE, 1)
TRUX_FP_BIN_SYMBOL(add, "fpadd", FP_ADD, 2)
TRUX_FP_BIN_SYMBOL(sub, "fpsub", FP_SUB, 2)
TRUX_FP_BIN_SYMBOL(mul, "fpmul", FP_MUL, 2)
TRUX_FP_BIN_SYMBOL(div, "fpdiv", FP_DIV, 2)
TRUX_FP_BIN_SYMBOL(min, "fpmin", FP_MIN, 0)
TRUX_FP_BIN_SYMBOL(max, "fpmax", FP_MAX, 0)
#undef TRUX_FP_BIN_SYMBOL

#define TRUX_FP_IS_SYMBOL(X, PREFIX, TAG)                                                          \
    const Symbol *TermManager::make_fp_##X##_symbol(size_t e, size_t m)                            \
    {                                                                                              \
        return make_fp_is_symbol(PREFIX, SymbolTag::TAG, fp_##X##_symbols, fp_##X##_formats, e, m); \
    }
TRUX_FP_IS_SYMBOL(isnan, "fpisnan", FP_ISNAN)
TRUX_FP_IS_SYMBOL(isinf, "fpisinf", FP_ISINF)
TRUX_FP_IS_SYMBOL(iszero, "fpiszero", FP_ISZERO)
TRUX_FP_IS_SYMBOL(issubnormal, "fpissubnormal", FP_ISSUBNORMAL)
TRUX_FP_IS_SYMBOL(isnormal, "fpisnormal", FP_ISNORMAL)
TRUX_FP_IS_SYMBOL(isneg, "fpisneg", FP_ISNEG)
TRUX_FP_IS_SYMBOL(ispos, "fpispos", FP_ISPOS)
#undef TRUX_FP_IS_SYMBOL

const Symbol *TermManager::make_fp_neg_symbol(size_t e, size_t m)
{
    // Negation takes no rounding mode, because changing the sign of a floating-point number is
    // exact. The same holds for the absolute value below.
    return make_fp_one_arg_symbol("fpneg_", SymbolTag::FP_NEG, false, fp_neg_symbols, fp_neg_formats, e, m);
}
const Symbol *TermManager::make_fp_abs_symbol(size_t e, size_t m)
{
    return make_fp_one_arg_symbol("fpabs_", SymbolTag::FP_ABS, false, fp_abs_symbols, fp_abs_formats, e, m);
}
const Symbol *TermManager::make_fp_sqrt_symbol(size_t e, size_t m)
{
    // A square root is in general not representable in the format, so this symbol takes a rounding
    // mode.
    return make_fp_one_arg_symbol("fpsqrt_", SymbolTag::FP_SQRT, true, fp_sqrt_symbols, fp_sqrt_formats, e, m);
}
const Symbol *TermManager::make_fp_round_to_int_symbol(size_t e, size_t m)
{
    // The rounding mode decides which integer is taken: 2.5 goes to 2 under nearest-even and to 3
    // towards plus infinity. The result is still an FP of the same format.
    return make_fp_one_arg_symbol("fproundtoint_", SymbolTag::FP_ROUND_TO_INT, true, fp_round_to_int_symbols,
                                  fp_round_to_int_formats, e, m);
}

const Symbol *TermManager::make_fp_cast_symbol(size_t se, size_t sm, size_t de, size_t dm)
{
    // The key is written in the order source exponent, source mantissa, target exponent, target
    // mantissa. A rounding mode is needed because a narrower target may not hold the source value.
    return make_fp_conv_symbol("fpcast_", SymbolTag::FP_CAST, {se, sm, de, dm}, true, fp_cast_symbols,
                               fp_cast_formats);
}
const Symbol *TermManager::make_fp_from_sbv_symbol(size_t w, size_t e, size_t m)
{
    // The leading 0 marks the source as a bit vector of width w. Rounding is needed even from an
    // integer: 16777217 is 2^24 + 1 and has no exact FP(8, 23) value.
    return make_fp_conv_symbol("fpfromsbv_", SymbolTag::FP_FROM_SBV, {0, w, e, m}, true, fp_from_sbv_symbols,
                               fp_from_sbv_formats);
}
const Symbol *TermManager::make_fp_from_ubv_symbol(size_t w, size_t e, size_t m)
{
    return make_fp_conv_symbol("fpfromubv_", SymbolTag::FP_FROM_UBV, {0, w, e, m}, true, fp_from_ubv_symbols,
                               fp_from_ubv_formats);
}
const Symbol *TermManager::make_fp_to_sbv_symbol(size_t e, size_t m, size_t w)
{
    // The 0 in third place marks the target as a bit vector of width w, and the rounding mode
    // settles what happens to a fractional part.
    return make_fp_conv_symbol("fptosbv_", SymbolTag::FP_TO_SBV, {e, m, 0, w}, true, fp_to_sbv_symbols,
                               fp_to_sbv_formats);
}
const Symbol *TermManager::make_fp_to_ubv_symbol(size_t e, size_t m, size_t w)
{
    return make_fp_conv_symbol("fptoubv_", SymbolTag::FP_TO_UBV, {e, m, 0, w}, true, fp_to_ubv_symbols,
                               fp_to_ubv_formats);
}
const Symbol *TermManager::make_fp_as_ieeebv_symbol(size_t e, size_t m)
{
    // The target width is not a free choice: one sign bit plus e plus m, which is 32 for (8, 23).
    // The bits are reinterpreted rather than converted, so there is no rounding mode.
    return make_fp_conv_symbol("fpasbv_", SymbolTag::FP_AS_IEEEBV, {e, m, 0, 1 + e + m}, false,
                               fp_as_ieeebv_symbols, fp_as_ieeebv_formats);
}
const Symbol *TermManager::make_fp_from_ieeebv_symbol(size_t e, size_t m)
{
    // The mirror of make_fp_as_ieeebv_symbol: the bit vector of width 1 + e + m is now the source,
    // and again nothing is rounded.
    return make_fp_conv_symbol("fpfromieeebv_", SymbolTag::FP_FROM_IEEEBV, {0, 1 + e + m, e, m}, false,
                               fp_from_ieeebv_symbols, fp_from_ieeebv_formats);
}

// --- conversion recognisers ----------------------------------------------------------------

bool TermManager::is_fp_cast(const Symbol *s, size_t *se, size_t *sm, size_t *de, size_t *dm) const
{
    FPFormatCast k;
    // k has a meaning only after a hit, so a miss returns before any output is touched. Each
    // output pointer may be null on its own.
    if (!is_fp_conv(fp_cast_formats, s, &k)) return false;
    if (se) *se = k.src_exp;
    if (sm) *sm = k.src_mant;
    if (de) *de = k.dst_exp;
    if (dm) *dm = k.dst_mant;
    return true;
}

// from_sbv/from_ubv write (w, e, m) from (src_mant, dst_exp, dst_mant);
// to_sbv/to_ubv write (e, m, w) from (src_exp, src_mant, dst_mant).
#define TRUX_FP_BV_CONV_RECOGNISER(X, F1, F2, F3)                                                  \
    bool TermManager::is_fp_##X(const Symbol *s, size_t *o1, size_t *o2, size_t *o3) const          \
    {                                                                                              \
        FPFormatCast k;                                                                            \
        if (!is_fp_conv(fp_##X##_formats, s, &k)) return false;                                    \
        if (o1) *o1 = k.F1;                                                                        \
        if (o2) *o2 = k.F2;                                                                        \
        if (o3) *o3 = k.F3;                                                                        \
        return true;                                                                               \
    }
// The columns name the key fields in output order. For from_sbv made with w = 32 and target (8,
// 23), the key is {0, 32, 8, 23} and the outputs are 32, 8, 23. The zero exponent of the
// bit-vector side is not reported.
TRUX_FP_BV_CONV_RECOGNISER(from_sbv, src_mant, dst_exp, dst_mant)
TRUX_FP_BV_CONV_RECOGNISER(from_ubv, src_mant, dst_exp, dst_mant)
TRUX_FP_BV_CONV_RECOGNISER(to_sbv, src_exp, src_mant, dst_mant)
TRUX_FP_BV_CONV_RECOGNISER(to_ubv, src_exp, src_mant, dst_mant)
#undef TRUX_FP_BV_CONV_RECOGNISER

bool TermManager::is_fp_as_ieeebv(const Symbol *s, size_t *e, size_t *m) const
{
    FPFormatCast k;
    if (!is_fp_conv(fp_as_ieeebv_formats, s, &k)) return false;
    // Only the source side is returned, as the bit-vector width follows from it as 1 + e + m.
    if (e) *e = k.src_exp;
    if (m) *m = k.src_mant;
    return true;
}

bool TermManager::is_fp_from_ieeebv(const Symbol *s, size_t *e, size_t *m) const
{
    FPFormatCast k;
    if (!is_fp_conv(fp_from_ieeebv_formats, s, &k)) return false;
    // The FP format is the target here, so the widths come from the dst fields, where
    // is_fp_as_ieeebv uses the src fields.
    if (e) *e = k.dst_exp;
    if (m) *m = k.dst_mant;
    return true;
}

// --- term constructors ------------------------------------------------------------------------

#define TRUX_FP_BIN_TERM(X)                                                                        \
    const Term_ *TermManager::make_fp_##X(const Term_ *a, const Term_ *b)                          \
    {                                                                                              \
        IEEEFloat::format f = fp_format_of(a);                                                     \
        const Symbol *s = make_fp_##X##_symbol(f.exp_width, f.mant_width);                         \
        return make_bin(s, a, b, "make_fp_" #X);                                                    \
    }
// The format comes from the first operand only, and the second one is passed on without being
// looked at here. For a first operand of type FP(8, 23), make_fp_lt applies fplt_8_23.
TRUX_FP_BIN_TERM(equal)
TRUX_FP_BIN_TERM(lt)
TRUX_FP_BIN_TERM(le)
TRUX_FP_BIN_TERM(min)
TRUX_FP_BIN_TERM(max)
#undef TRUX_FP_BIN_TERM

#define TRUX_FP_RM_BIN_TERM(X)                                                                     \
    const Term_ *TermManager::make_fp_##X(const Term_ *rm, const Term_ *a, const Term_ *b)         \
    {                                                                                              \
        IEEEFloat::format f = fp_format_of(a);                                                     \
        const Symbol *s = make_fp_##X##_symbol(f.exp_width, f.mant_width);                         \
        return make_app(s, "make_fp_" #X, {rm, a, b});                                             \
    }
TRUX_FP_RM_BIN_TERM(add)
TRUX_FP_RM_BIN_TERM(sub)
TRUX_FP_RM_BIN_TERM(mul)
TRUX_FP_RM_BIN_TERM(div)
#undef TRUX_FP_RM_BIN_TERM

#define TRUX_FP_UNARY_TERM(X)                                                                      \
    const Term_ *TermManager::make_fp_##X(const Term_ *a)                                          \
    {                                                                                              \
        IEEEFloat::format f = fp_format_of(a);                                                     \
        const Symbol *s = make_fp_##X##_symbol(f.exp_width, f.mant_width);                         \
        return make_app(s, "make_fp_" #X, {a});                                                    \
    }
TRUX_FP_UNARY_TERM(neg)
TRUX_FP_UNARY_TERM(abs)
TRUX_FP_UNARY_TERM(isnan)
TRUX_FP_UNARY_TERM(isinf)
TRUX_FP_UNARY_TERM(iszero)
TRUX_FP_UNARY_TERM(issubnormal)
TRUX_FP_UNARY_TERM(isnormal)
TRUX_FP_UNARY_TERM(isneg)
TRUX_FP_UNARY_TERM(ispos)
TRUX_FP_UNARY_TERM(as_ieeebv)
#undef TRUX_FP_UNARY_TERM

const Term_ *TermManager::make_fp_sqrt(const Term_ *rm, const Term_ *a)
{
    IEEEFloat::format f = fp_format_of(a);
    // The format is taken from a, not from rm, which is only passed along as the first argument to
    // match the signature made with rounding set.
    return make_app(make_fp_sqrt_symbol(f.exp_width, f.mant_width), "make_fp_sqrt", {rm, a});
}

const Term_ *TermManager::make_fp_round_to_int(const Term_ *rm, const Term_ *a)
{
    IEEEFloat::format f = fp_format_of(a);
    return make_app(make_fp_round_to_int_symbol(f.exp_width, f.mant_width), "make_fp_round_to_int", {rm, a});
}

const Term_ *TermManager::make_fp_cast(size_t de, size_t dm, const Term_ *rm, const Term_ *a)
{
    IEEEFloat::format f = fp_format_of(a);
    // The source format is read from the operand, and only the target (de, dm) is given by the
    // caller. Casting an FP(8, 23) term with de = 11 and dm = 52 uses the key {8, 23, 11, 52}.
    return make_app(make_fp_cast_symbol(f.exp_width, f.mant_width, de, dm), "make_fp_cast", {rm, a});
}

const Term_ *TermManager::make_fp_to_sbv(size_t w, const Term_ *rm, const Term_ *a)
{
    IEEEFloat::format f = fp_format_of(a);
    // w is the width of the resulting bit vector and does not depend on the operand's format, so
    // each width used with a format has its own symbol.
    return make_app(make_fp_to_sbv_symbol(f.exp_width, f.mant_width, w), "make_fp_to_sbv", {rm, a});
}

const Term_ *TermManager::make_fp_to_ubv(size_t w, const Term_ *rm, const Term_ *a)
{
    IEEEFloat::format f = fp_format_of(a);
    return make_app(make_fp_to_ubv_symbol(f.exp_width, f.mant_width, w), "make_fp_to_ubv", {rm, a});
}

const Term_ *TermManager::make_fp_from_sbv(size_t e, size_t m, const Term_ *rm, const Term_ *a)
{
    // The source width comes from the operand's own type, while the caller gives the target
    // format. Signed and unsigned reading differ only in the symbol chosen, as the bit-vector type
    // carries no sign.
    unsigned long w = bv_width_of(a, " is not a BV");
    return make_app(make_fp_from_sbv_symbol(w, e, m), "make_fp_from_sbv", {rm, a});
}

const Term_ *TermManager::make_fp_from_ubv(size_t e, size_t m, const Term_ *rm, const Term_ *a)
{
    unsigned long w = bv_width_of(a, " is not a BV");
    return make_app(make_fp_from_ubv_symbol(w, e, m), "make_fp_from_ubv", {rm, a});
}

const Term_ *TermManager::make_fp_from_ieeebv(size_t e, size_t m, const Term_ *a)
{
    unsigned long w = 0;
    // is_bv_type has to run first, since it fills in the w that the second test compares. For e =
    // 8 and m = 23 only a 32-bit operand is accepted. The check is needed because the symbol is
    // chosen from e and m alone, not from the operand's width.
    if (!is_bv_type(a->symbol->get_output_type(), &w) || w != 1 + e + m) {
        type_error(a, " is not of the correct BV type");
    }
    return make_app(make_fp_from_ieeebv_symbol(e, m), "make_fp_from_ieeebv", {a});
}

// --- numerals ---------------------------------------------------------------------------------

const Term_ *TermManager::make_fp_bits_number(const QNumber &bits, size_t e, size_t m)
{
    QNumber n = bits;
    // The tests run from general to specific: integer, then non-negative, then size. With
    // typecheck_enabled off, the bits are used exactly as given.
    if (typecheck_enabled) {
        if (!n.is_integer()) {
            throw error("can't make a FP number from a fractional number: " + n.to_str());
        }
        if (n.sign() < 0) {
            throw error("can't make a FP number from a negative number: " + n.to_str());
        }
        size_t w = e + m + 1;
        // The pattern must fit the sign, exponent and mantissa bits together. For (3, 4) that is 8
        // bits, so 255 is accepted and 256, which needs 9, is refused.
        if (n.num_bits() > w) {
            error err("the number ");
            err << n.to_str() << " doesn't fit in " << w << " bits";
            throw err;
        }
        try {
            // The pattern is passed through IEEEFloat, and what it gives back replaces the
            // caller's bits. The name and the stored value below are both made from this result,
            // so they agree with each other.
            n = IEEEFloat::from_bits(n, IEEEFloat::format(e, m)).get_bits();
        } catch (const error &) {
            // Handlers are tried in order, so an error passes through unchanged, and only another
            // Exception is turned into an error with the same message. Callers then have one type
            // to catch.
            throw;
        } catch (const Exception &x) {
            throw error(x.get_msg());
        }
    }
    name_stream.str(std::string());
    // The format is part of the name, because the same bits mean different values in different
    // formats: pattern 1 gives 1_3_4 in one and 1_8_23 in another.
    name_stream << n << '_' << e << '_' << m;
    std::string name = name_stream.str();
    const Symbol *s = signature->get_symbol(name.c_str());
    // The name was copied out of name_stream before this call, as get_fp_type may reset that
    // stream when it meets a new format.
    const Type *t = get_fp_type(e, m);
    if (!s) {
        s = signature->add_symbol(name.c_str(), t);
        // The value stored is the bit pattern, not the number it encodes: 1.0 in FP(8, 23) is
        // stored as 1065353216, and is_number returns that.
        number_values[s] = n;
    } else if (s->type != t) {
        throw error("a symbol for " + name + " already exists, but it has the wrong type: " + s->type->to_str());
    } else if (!number_values.count(s)) {
        // A constant declared under the numeral's name is not the numeral:
        // taking a declared FP(3, 4) constant 1_3_4 for the numeral of
        // pattern 1 would let a free variable stand for a fixed value.
        throw error("a symbol for " + name + " already exists, but it is not a number");
    }
    // The term is not entered in number_terms, which is keyed by value alone: pattern 1 would be
    // confused there with the integer 1.
    return bank->make_term(s, nullptr);
}

const Term_ *TermManager::make_fp_rat_number(const QNumber &value, size_t e, size_t m, const Term_ *rounding)
{
    IEEEFloat::rounding_mode mode;
    const Symbol *s = rounding->symbol;
    // The mode is recognised by the address of its symbol, so the term must be one of these four
    // constants. A variable of the rounding type has no known mode at this point and ends in the
    // error below.
    if (s == fprounding_even_symbol) {
        mode = IEEEFloat::ROUND_NEAREST_EVEN;
    } else if (s == fprounding_zero_symbol) {
        mode = IEEEFloat::ROUND_ZERO;
    } else if (s == fprounding_plus_inf_symbol) {
        mode = IEEEFloat::ROUND_PLUS_INF;
    } else if (s == fprounding_minus_inf_symbol) {
        mode = IEEEFloat::ROUND_MINUS_INF;
    } else {
        throw error("unsupported rounding mode: " + rounding->to_shallow_str());
    }
    // The mode matters when the value is not representable. In FP(8, 23), 1/10 has the pattern
    // 1036831949 under nearest-even and 1036831948 towards zero.
    IEEEFloat x = IEEEFloat::from_number(value, IEEEFloat::format(e, m), mode);
    // Going through the bits gives a rational the same name, and so the same symbol, as a numeral
    // made directly from its pattern.
    return make_fp_bits_number(x.get_bits(), e, m);
}

const Term_ *TermManager::make_fp_plus_inf(size_t e, size_t m)
{
    // The rounding mode is only there to construct x. Infinity replaces the value straight away,
    // so the mode has no effect on the result.
    IEEEFloat x(IEEEFloat::format(e, m), IEEEFloat::ROUND_NEAREST_EVEN);
    // The argument tells whether the infinity is negative. In IEEE layout it has all exponent bits
    // set and a zero mantissa: for (3, 4), plus infinity is 112.
    x.self_inf(false);
    return make_fp_bits_number(x.get_bits(), e, m);
}

const Term_ *TermManager::make_fp_minus_inf(size_t e, size_t m)
{
    IEEEFloat x(IEEEFloat::format(e, m), IEEEFloat::ROUND_NEAREST_EVEN);
    // Only the sign bit differs from plus infinity, so for (3, 4) the pattern is 128 + 112 = 240.
    x.self_inf(true);
    return make_fp_bits_number(x.get_bits(), e, m);
}

const Term_ *TermManager::make_fp_nan(size_t e, size_t m)
{
    IEEEFloat x(IEEEFloat::format(e, m), IEEEFloat::ROUND_NEAREST_EVEN);
    // IEEE 754 has many NaN patterns for one format. The one IEEEFloat sets here is used, so
    // callers need not choose a mantissa themselves.
    x.self_nan();
    return make_fp_bits_number(x.get_bits(), e, m);
}

} // namespace trux
