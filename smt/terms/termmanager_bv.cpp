// Term manager: bit-vector types, operators, numerals and the conversions
// between integers and bit-vectors. Each operator symbol is made once per
// width (or per index tuple) and cached in both directions, so a maker hit
// and a recogniser are one hash lookup and allocate nothing.
#include "smt/terms/termmanager.h"

namespace trux {

// --- types -------------------------------------------------------------------------

const Type *TermManager::get_type_from_width(unsigned long w)
{
    // Width types are plain named types whose name is the decimal spelling of the width, so width
    // 8 becomes the type named "8". This map answers repeat requests without touching name_stream
    // or the universe.
    auto it = bv_index_types.find(w);
    if (it != bv_index_types.end()) {
        return it->second;
    }
    // name_stream is shared by the whole manager and keeps its old text, so it has to be emptied
    // before each use.
    name_stream.str(std::string());
    name_stream << w;
    const Type *t = universe->make_type(name_stream.str());
    // The two maps are filled together and must stay inverse to each other: get_width_from_type
    // can only answer for index types that were entered here.
    bv_index_types[w] = t;
    bv_index_widths[t] = w;
    return t;
}

// Recovers the number by looking up the type's address in the reverse map; the type's name is
// never parsed. A result of 0 means that get_type_from_width did not register this type.
unsigned long TermManager::get_width_from_type(const Type *t) const
{
    auto it = bv_index_widths.find(t);
    return it == bv_index_widths.end() ? 0 : it->second;
}

// Represents a bit-vector type as the constructor applied to a width type, so width 8 gives the
// components {bv_ctor_type, "8"}. The call overwrites scratch_types and, for a new width,
// name_stream too. Callers therefore finish obtaining their bit-vector types before they start to
// fill either one.
const Type *TermManager::get_bv_type(unsigned long w)
{
    const Type *index = get_type_from_width(w);
    scratch_types.assign({bv_ctor_type, index});
    return universe->make_type(scratch_types);
}

// Recognises the two-component shape built by get_bv_type. The size is tested first so that
// components[0] is not read on a type without components. The pointer w may be null, and it is
// written only when the answer is true.
bool TermManager::is_bv_type(const Type *t, unsigned long *w) const
{
    if (t->components.size() != 2 || t->components[0] != bv_ctor_type) {
        return false;
    }
    if (w) *w = get_width_from_type(t->components[1]);
    return true;
}

// Takes the width from the output type of the term's head symbol, so the arguments are not walked.
// The term makers call this first, because the width chooses which operator symbol they apply. The
// complaint is the text handed to type_error when the output type is not a bit-vector.
unsigned long TermManager::bv_width_of(const Term_ *a, const char *complaint) const
{
    unsigned long w = 0;
    if (!is_bv_type(a->symbol->get_output_type(), &w)) {
        type_error(a, complaint);
    }
    return w;
}

// --- generic symbol makers and recognisers --------------------------------------------

const Symbol *TermManager::make_bv_symbol(const char *text, SymbolTag::tag tag, unsigned long w,
                                          unsigned long arity, SymToKey<unsigned long> &reverse,
                                          KeyToSym<unsigned long> &forward, const Type *result)
{
    if (!forward.empty()) {
        auto it = forward.find(w);
        if (it != forward.end()) return it->second;
    }
    // This must come before scratch_types is filled, since get_bv_type uses the same vector for
    // its own type and would wipe a half-built signature.
    const Type *a = get_bv_type(w);
    scratch_types.assign(1, universe->get_application_type());
    // The layout is the application type, then arity copies of the operand type, then the result.
    // For a comparison at width 8 that is {application, bv 8, bv 8, bool_type}. A null result
    // means that the operator returns its operand type, as bvadd does.
    scratch_types.insert(scratch_types.end(), arity, a);
    scratch_types.push_back(result ? result : a);
    const Type *t = universe->make_type(scratch_types);
    // The name is composed only after the types are made, because get_type_from_width may write to
    // the same stream.
    name_stream.str(std::string());
    name_stream << text << '_' << w;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), t, tag);
    // Both directions are recorded only once the symbol exists. The forward map serves the makers
    // and the reverse map serves the recognisers, so an entry missing from one would make a symbol
    // that can be built but not recognised, or the other way round.
    reverse[s] = w;
    forward[w] = s;
    return s;
}

// Variant for operators with an extra numeric index n, keyed by the pair (n, w). The operands have
// width w; n affects only the key, the name and whatever result type the caller passes in.
// Rotating left by 3 at width 8 yields the name bvrol_3_8.
const Symbol *TermManager::make_bv_symbol(const char *text, SymbolTag::tag tag, unsigned long n, unsigned long w,
                                          unsigned long arity, SymToKey<BVIndex1> &reverse,
                                          KeyToSym<BVIndex1> &forward, const Type *result)
{
    BVIndex1 key{n, w};
    if (!forward.empty()) {
        auto it = forward.find(key);
        if (it != forward.end()) return it->second;
    }
    const Type *a = get_bv_type(w);
    scratch_types.assign(1, universe->get_application_type());
    scratch_types.insert(scratch_types.end(), arity, a);
    scratch_types.push_back(result ? result : a);
    const Type *t = universe->make_type(scratch_types);
    name_stream.str(std::string());
    name_stream << text << '_' << n << '_' << w;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), t, tag);
    reverse[s] = key;
    forward[key] = s;
    return s;
}

// Being present in the reverse map is the whole test; the symbol's tag and name are not consulted.
// On false the output is left untouched, so callers must not read it then.
bool TermManager::is_bv_symbol(const Symbol *s, const SymToKey<unsigned long> &reverse, unsigned long *w) const
{
    if (reverse.empty()) return false;
    auto it = reverse.find(s);
    if (it == reverse.end()) return false;
    if (w) *w = it->second;
    return true;
}

// Hands back the pair stored when the symbol was made, with n as the operator's index and w as the
// operand width. Either pointer may be null when the caller does not need that part.
bool TermManager::is_bv_symbol(const Symbol *s, const SymToKey<BVIndex1> &reverse, unsigned long *n,
                               unsigned long *w) const
{
    if (reverse.empty()) return false;
    auto it = reverse.find(s);
    if (it == reverse.end()) return false;
    if (n) *n = it->second.index;
    if (w) *w = it->second.width;
    return true;
}

// The meaning of the three numbers depends on the map passed in: for concatenation they are the
// two operand widths and their sum, for extraction the high bit, the low bit and the operand
// width.
bool TermManager::is_bv_symbol(const Symbol *s, const SymToKey<BVIndex2> &reverse, unsigned long *a,
                               unsigned long *b, unsigned long *c) const
{
    if (reverse.empty()) return false;
    auto it = reverse.find(s);
    if (it == reverse.end()) return false;
    if (a) *a = it->second.first;
    if (b) *b = it->second.second;
    if (c) *c = it->second.third;
    return true;
}

// --- width-keyed operators --------------------------------------------------------------

#define TRUX_BV_WIDTH_SYMBOL(X, TAG, ARITY, RESULT)                                                \
    const Symbol *TermManager::make_bv_##X##_symbol(unsigned long w)                               \
    {                                                                                              \
        if (!bv_##X##_symbols.empty()) {                                                           \
            auto it = bv_##X##_symbols.find(w);                                                    \
            if (it != bv_##X##_symbols.end()) return it->second;                                   \
        }                                                                                          \
        return make_bv_symbol("bv" #X, SymbolTag::TAG, w, ARITY, bv_##X##_widths, bv_##X##_symbols, \
                              RESULT);                                                             \
    }                                                                                              \
    bool TermManager::is_bv_##X(const Symbol *s, unsigned long *w) const                           \
    {                                                                                              \
        return is_bv_symbol(s, bv_##X##_widths, w);                                                \
    }
// Each line expands to a symbol maker and its recogniser. The maker looks in the cache itself
// before calling make_bv_symbol, which looks again, because RESULT is an argument and would be
// evaluated even on a hit: for comp that means building get_bv_type(1) each time. Comparisons
// return bool_type, comp returns a one-bit vector, and nullptr keeps the operand type.
TRUX_BV_WIDTH_SYMBOL(not, BV_NOT, 1, nullptr)
TRUX_BV_WIDTH_SYMBOL(and, BV_AND, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(or, BV_OR, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(xor, BV_XOR, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(ult, BV_ULT, 2, bool_type)
TRUX_BV_WIDTH_SYMBOL(slt, BV_SLT, 2, bool_type)
TRUX_BV_WIDTH_SYMBOL(ule, BV_ULE, 2, bool_type)
TRUX_BV_WIDTH_SYMBOL(sle, BV_SLE, 2, bool_type)
TRUX_BV_WIDTH_SYMBOL(comp, BV_COMP, 2, get_bv_type(1))
TRUX_BV_WIDTH_SYMBOL(neg, BV_NEG, 1, nullptr)
TRUX_BV_WIDTH_SYMBOL(add, BV_ADD, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(sub, BV_SUB, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(mul, BV_MUL, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(udiv, BV_UDIV, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(sdiv, BV_SDIV, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(urem, BV_UREM, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(srem, BV_SREM, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(lshl, BV_LSHL, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(lshr, BV_LSHR, 2, nullptr)
TRUX_BV_WIDTH_SYMBOL(ashr, BV_ASHR, 2, nullptr)
#undef TRUX_BV_WIDTH_SYMBOL

#define TRUX_BV_BINARY(X)                                                                          \
    const Term_ *TermManager::make_bv_##X(const Term_ *a, const Term_ *b)                          \
    {                                                                                              \
        unsigned long w = bv_width_of(a, " is not a bit vector");                                  \
        return make_bin(make_bv_##X##_symbol(w), a, b, "make_bv_" #X);                             \
    }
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
#undef TRUX_BV_BINARY

const Term_ *TermManager::make_bv_not(const Term_ *a)
{
    // The operand's width picks the symbol, so the same call serves every width, and a term that
    // is not a bit-vector is reported before any symbol is made.
    unsigned long w = bv_width_of(a, " is not a bit-vector");
    return make_app(make_bv_not_symbol(w), "make_bv_not", {a});
}

const Term_ *TermManager::make_bv_neg(const Term_ *a)
{
    unsigned long w = bv_width_of(a, " is not a bit-vector");
    return make_app(make_bv_neg_symbol(w), "make_bv_neg", {a});
}

// --- rotations and extensions ----------------------------------------------------------

#define TRUX_BV_INDEXED(X, NAME, TAG, RESULT)                                                      \
    const Symbol *TermManager::make_bv_##NAME##_symbol(unsigned long n, unsigned long w)           \
    {                                                                                              \
        if (!bv_##X##_symbols.empty()) {                                                           \
            auto it = bv_##X##_symbols.find(BVIndex1{n, w});                                       \
            if (it != bv_##X##_symbols.end()) return it->second;                                   \
        }                                                                                          \
        return make_bv_symbol("bv" #X, SymbolTag::TAG, n, w, 1, bv_##X##_indices, bv_##X##_symbols, \
                              RESULT);                                                             \
    }                                                                                              \
    const Term_ *TermManager::make_bv_##NAME(unsigned long n, const Term_ *a)                      \
    {                                                                                              \
        unsigned long w = bv_width_of(a, " is not a bit-vector");                                  \
        return make_app(make_bv_##NAME##_symbol(n, w), "make_bv_" #NAME, {a});                     \
    }                                                                                              \
    bool TermManager::is_bv_##NAME(const Symbol *s, unsigned long *n, unsigned long *w) const      \
    {                                                                                              \
        return is_bv_symbol(s, bv_##X##_indices, n, w);                                            \
    }
// X names the maps and the symbol text, NAME the public methods. Rotations keep the width, and the
// amount is not reduced modulo it, so rotating by 3 and by 11 at width 8 gives two distinct
// symbols. Extensions take the number of added bits, not the final width: extending 8 bits by 4
// gives a result of width 12. As in the width-keyed makers, the early lookup avoids building
// RESULT on a hit.
TRUX_BV_INDEXED(rol, rotate_left, BV_ROL, nullptr)
TRUX_BV_INDEXED(ror, rotate_right, BV_ROR, nullptr)
TRUX_BV_INDEXED(zext, zero_extend, BV_ZEXT, get_bv_type(w + n))
TRUX_BV_INDEXED(sext, sign_extend, BV_SEXT, get_bv_type(w + n))
#undef TRUX_BV_INDEXED

// --- concatenation and extraction -------------------------------------------------------

const Symbol *TermManager::make_bv_concat_symbol(unsigned long w1, unsigned long w2)
{
    // The third field follows from the first two and so never separates two keys; it only records
    // the result width. Joining widths 8 and 4 gives the key {8, 4, 12}.
    BVIndex2 key{w1, w2, w1 + w2};
    if (!bv_concat_symbols.empty()) {
        auto it = bv_concat_symbols.find(key);
        if (it != bv_concat_symbols.end()) return it->second;
    }
    // All three types are fetched into locals first, since each get_bv_type call reuses
    // scratch_types.
    const Type *a = get_bv_type(w1);
    const Type *b = get_bv_type(w2);
    const Type *r = get_bv_type(w1 + w2);
    scratch_types.assign({universe->get_application_type(), a, b, r});
    const Type *t = universe->make_type(scratch_types);
    name_stream.str(std::string());
    name_stream << "bvconcat_" << w1 << '_' << w2;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), t, SymbolTag::BV_CONCAT);
    bv_concat_indices[s] = key;
    bv_concat_symbols[key] = s;
    return s;
}

// Expects lsb <= msb < w, which make_bv_extract checks before calling. Operand width is part of
// the key because it fixes the argument type: bits 7 to 4 of an 8-bit and of a 16-bit vector need
// different symbols.
const Symbol *TermManager::make_bv_extract_symbol(unsigned long msb, unsigned long lsb, unsigned long w)
{
    BVIndex2 key{msb, lsb, w};
    if (!bv_extract_symbols.empty()) {
        auto it = bv_extract_symbols.find(key);
        if (it != bv_extract_symbols.end()) return it->second;
    }
    const Type *a = get_bv_type(w);
    // Both ends are included, hence the + 1: msb 7 and lsb 4 select 4 bits, and msb equal to lsb
    // selects one.
    const Type *r = get_bv_type(msb - lsb + 1);
    scratch_types.assign({universe->get_application_type(), a, r});
    const Type *t = universe->make_type(scratch_types);
    name_stream.str(std::string());
    name_stream << "bvextract_" << msb << '_' << lsb << '_' << w;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), t, SymbolTag::BV_EXTRACT);
    bv_extract_indices[s] = key;
    bv_extract_symbols[key] = s;
    return s;
}

// Both operands are measured because their widths may differ, whereas the other binary operators
// choose their symbol from the first operand alone.
const Term_ *TermManager::make_bv_concat(const Term_ *a, const Term_ *b)
{
    unsigned long w1 = bv_width_of(a, " is not a bit vector");
    unsigned long w2 = bv_width_of(b, " is not a bit vector");
    return make_bin(make_bv_concat_symbol(w1, w2), a, b, "make_bv_concat");
}

const Term_ *TermManager::make_bv_extract(unsigned long msb, unsigned long lsb, const Term_ *a)
{
    // Rejecting a reversed range here keeps the unsigned subtraction msb - lsb in the symbol maker
    // from wrapping round.
    if (msb < lsb) {
        throw error("bv extraction of an empty range: [" + std::to_string(msb) + ":" + std::to_string(lsb) + "]");
    }
    unsigned long w = bv_width_of(a, " is not a bit-vector");
    // Bits are numbered from 0, so the highest legal msb is w - 1: on 8 bits, [7:0] passes and
    // [8:0] throws. Bounding msb is enough, since lsb is already known not to exceed it.
    if (msb >= w) {
        throw error("range too large in bv extraction. arg has width " + std::to_string(w) + ", but range is [" +
                    std::to_string(msb) + ":" + std::to_string(lsb) + "]");
    }
    return make_app(make_bv_extract_symbol(msb, lsb, w), "make_bv_extract", {a});
}

// The stored sum is dropped by passing nullptr; a caller that wants the result width adds w1 and
// w2.
bool TermManager::is_bv_concat(const Symbol *s, unsigned long *w1, unsigned long *w2) const
{
    return is_bv_symbol(s, bv_concat_indices, w1, w2, nullptr);
}

// Here w is the width of the operand, not of the extracted slice, which is msb - lsb + 1.
bool TermManager::is_bv_extract(const Symbol *s, unsigned long *msb, unsigned long *lsb, unsigned long *w) const
{
    return is_bv_symbol(s, bv_extract_indices, msb, lsb, w);
}

// --- integers and bit-vectors --------------------------------------------------------------

const Symbol *TermManager::make_int_to_bv_symbol(unsigned long w)
{
    // Built by hand because make_bv_symbol gives every argument the type bv(w), while here the
    // argument is int_type and only the result has width w.
    if (!int_to_bv_symbols.empty()) {
        auto it = int_to_bv_symbols.find(w);
        if (it != int_to_bv_symbols.end()) return it->second;
    }
    const Type *r = get_bv_type(w);
    scratch_types.assign({universe->get_application_type(), int_type, r});
    const Type *t = universe->make_type(scratch_types);
    name_stream.str(std::string());
    name_stream << "int2bv_" << w;
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), t, SymbolTag::INT_TO_BV);
    int_to_bv_widths[s] = w;
    int_to_bv_symbols[w] = s;
    return s;
}

// Goes straight to make_bv_symbol, whose own lookup is enough: int_type is an existing field, so
// passing it costs nothing on a hit.
const Symbol *TermManager::make_int_from_sbv_symbol(unsigned long w)
{
    return make_bv_symbol("sbv2int", SymbolTag::INT_FROM_SBV, w, 1, int_from_sbv_widths, int_from_sbv_symbols,
                          int_type);
}

// Has the same function type as the signed conversion at the same width, so the name, the tag and
// the separate pair of maps are what keep the two apart.
const Symbol *TermManager::make_int_from_ubv_symbol(unsigned long w)
{
    return make_bv_symbol("ubv2int", SymbolTag::INT_FROM_UBV, w, 1, int_from_ubv_widths, int_from_ubv_symbols,
                          int_type);
}

// The target width has to come from the caller, because an integer operand carries none. It
// becomes part of the symbol rather than an argument of the term.
const Term_ *TermManager::make_int_to_bv(unsigned long w, const Term_ *a)
{
    const Symbol *s = make_int_to_bv_symbol(w);
    return make_app(s, "make_int_to_bv", {a});
}

// Needs no width parameter, as the operand's type supplies it; anything but a bit-vector goes to
// type_error.
const Term_ *TermManager::make_int_from_sbv(const Term_ *a)
{
    unsigned long w = bv_width_of(a, " is not a bit vector");
    return make_app(make_int_from_sbv_symbol(w), "make_int_fromsbv", {a});
}

const Term_ *TermManager::make_int_from_ubv(const Term_ *a)
{
    unsigned long w = bv_width_of(a, " is not a bit vector");
    return make_app(make_int_from_ubv_symbol(w), "make_int_fromubv", {a});
}

// All three conversions report the bit-vector side's width, whichever direction they convert.
bool TermManager::is_int_to_bv(const Symbol *s, unsigned long *w) const { return is_bv_symbol(s, int_to_bv_widths, w); }
bool TermManager::is_int_from_sbv(const Symbol *s, unsigned long *w) const { return is_bv_symbol(s, int_from_sbv_widths, w); }
bool TermManager::is_int_from_ubv(const Symbol *s, unsigned long *w) const { return is_bv_symbol(s, int_from_ubv_widths, w); }

// --- numerals ---------------------------------------------------------------------------------

const Term_ *TermManager::make_bv_number(const QNumber &value, unsigned long w)
{
    // With type checking off these tests are skipped, and the caller must itself supply a
    // non-negative integer that fits in w bits.
    if (typecheck_enabled) {
        if (!value.is_integer()) {
            throw error("can't make a bv number from a fractional number: " + value.to_str());
        }
        if (value.sign() < 0) {
            throw error("can't make a bv number from a negative number: " + value.to_str());
        }
        // num_bits is the binary length of the numerator (0 for 0).
        if (value.num_bits() > w) {
            // At width 8, 255 has binary length 8 and is accepted, while 256 has length 9 and ends
            // up here.
            throw error("the number " + value.to_str() + " doesn't fit in " + std::to_string(w) + " bits");
        }
    }
    // Fetched before the name is composed, because a new width makes get_type_from_width write to
    // name_stream.
    const Type *t = get_bv_type(w);
    name_stream.str(std::string());
    // The width is part of the name, so 5 at width 8 (5_8) and 5 at width 16 (5_16) are separate
    // symbols with separate types.
    name_stream << value << '_' << w;
    std::string name = name_stream.str();
    // The signature itself acts as the cache for numerals: asking again for the same value and
    // width finds the symbol by name.
    const Symbol *s = signature->get_symbol(name.c_str());
    if (!s) {
        s = signature->add_symbol(name.c_str(), t);
        // This entry holds the value and also marks the symbol as a true numeral, which the last
        // check below relies on when the name is found again.
        number_values[s] = value;
    } else if (s->type != t) {
        // Types are compared by address, so this relies on the universe returning the same object
        // for the same type.
        throw error("a symbol for " + name + " already exists, but it has the wrong type: " + s->type->to_str());
    } else if (!number_values.count(s)) {
        // A constant declared under the numeral's name is not the numeral:
        // handing it out would equate a free constant with the value (a
        // constant 9_8 of type bv(8) made with make_symbol, then the numeral
        // 9 at width 8, would give that free constant).
        throw error("a symbol for " + name + " already exists, but it is not a number");
    }
    return bank->make_term(s, nullptr);
}

// Widens the int to long to build a QNumber and leaves all checking to the main overload, so with
// type checking on, -1 is rejected there.
const Term_ *TermManager::make_bv_number(int value, unsigned long w)
{
    return make_bv_number(QNumber(static_cast<long>(value)), w);
}

} // namespace trux
