// Term manager: substitution within a manager and copying between managers.
// Both are one depth-first walk that rebuilds each distinct subterm once
// through the (destination) manager's make_term, so type checking and
// make-time simplification apply to every rebuilt term. Substitution
// memoises in the caller's map; copying keeps its caches in one callback
// that lives for one public call.
#include "base/ScopeGuard.h"
#include "smt/terms/termmanager.h"

namespace trux {

// --- substitution ------------------------------------------------------------------------

static const Type *type_of(const Term_ *t) { return t->symbol->get_output_type(); }

// Builds the image of t once its children have theirs. A term found in the map is not entered, so
// a replacement is never rewritten itself and all replacements act at once: with x to y and y to x
// in the map, f(x, y) collects the arguments y, x and becomes f(y, x).
int SubstitutionCallback::visit(const Term_ *t, bool preorder)
{
    // A hit is either a replacement given by the caller or a subterm rebuilt earlier; both are
    // final.
    if (map->count(t)) {
        return SKIP_CHILDREN;
    }
    if (preorder) {
        return DESCEND;
    }
    // The buffer is a member reused by each visit. It is filled only on the way up, when the
    // children are finished, so no nested visit can disturb it.
    arguments.clear();
    for (uint64_t i = 0, n = t->symbol->arity; i < n; ++i) {
        // The lookup is used without a test because the walk is post-order: each child was either
        // in the map already or got its entry on its own way up.
        arguments.push_back(map->find(t->children[i])->second);
    }
    const Term_ *r = manager->make_term(t->symbol, arguments);
    (*map)[t] = r;
    return DESCEND;
}

// On entry map holds the replacements; on return it also holds the image of each subterm the walk
// rebuilt. It can therefore be passed again to apply the same substitution to another term, but
// not to start a different one. The flag check decides whether the entries are tested here and is
// also the value typecheck_enabled takes during the walk.
const Term_ *TermManager::substitute(const Term_ *t, TermMap &map, std::vector<bool> &marks, bool check)
{
    // A replacement may have a subtype of the replaced term's type, not just the same type. The
    // test covers the whole map, including images left by earlier calls, and throws before
    // anything is rebuilt.
    if (check) {
        for (const auto &e : map) {
            if (!universe->is_subtype(type_of(e.second), type_of(e.first))) {
                throw error("substitution between terms of incompatible types");
            }
        }
    }
    // The type-check flag comes back however the walk ends.
    ScopedValue restore(typecheck_enabled, check);
    SubstitutionCallback cb(this, &map);
    TermVisitor<SubstitutionCallback> visitor(&cb, &marks);
    visitor.visit(t, true);
    // If t is itself a key, the walk stops at once and this returns its replacement.
    return map.find(t)->second;
}

// Loads the pairs into map and then runs the walk. Pairing ends with the shorter range, and a key
// seen again takes the later value: from x, x and to a, b leaves x mapped to b.
const Term_ *TermManager::substitute(const Term_ *t, TermIter from_begin, TermIter from_end, TermIter to_begin,
                                     TermIter to_end, TermMap &map, std::vector<bool> &marks)
{
    for (; from_begin != from_end && to_begin != to_end; ++from_begin, ++to_begin) {
        // A mismatch throws in the middle of the loop, so the pairs before it are already in the
        // caller's map.
        if (typecheck_enabled && !universe->is_subtype(type_of(*to_begin), type_of(*from_begin))) {
            throw error("substitution between terms of incompatible types");
        }
        map[*from_begin] = *to_begin;
    }
    // The pairs have been tested above if checking is on, so the walk runs with check false and
    // does not test them again.
    return substitute(t, map, marks, false);
}

// Unlike the iterator form, which stops at the shorter range, this one rejects lists of different
// length before touching map.
const Term_ *TermManager::substitute(const Term_ *t, const std::vector<const Term_ *> &from,
                                     const std::vector<const Term_ *> &to, TermMap &map,
                                     std::vector<bool> &marks)
{
    if (from.size() != to.size()) {
        throw error("Incompatible arguments to substitute");
    }
    return substitute(t, from.begin(), from.end(), to.begin(), to.end(), map, marks);
}

// The memo lives for this call only. The marks are the manager's shared scratch_flags, which are
// expected to be clear between operations, so walks that use them must not be nested.
const Term_ *TermManager::substitute(const Term_ *t, const std::vector<const Term_ *> &from,
                                     const std::vector<const Term_ *> &to)
{
    TermMap map;
    return substitute(t, from, to, map, scratch_flags);
}

const Term_ *TermManager::substitute(const Term_ *t, TermIter from_begin, TermIter from_end, TermIter to_begin,
                                     TermIter to_end)
{
    TermMap map;
    return substitute(t, from_begin, from_end, to_begin, to_end, map, scratch_flags);
}

// Replaces each term of vars in f by a variable of the same name and type, then wraps the result
// in one quantifier for each. With no vars, f comes back unchanged.
const Term_ *TermManager::existentially_quantify(const Term_ *f, const std::vector<const Term_ *> &vars)
{
    if (vars.empty()) {
        return f;
    }
    std::vector<const Term_ *> bound;
    bound.reserve(vars.size());
    for (const Term_ *x : vars) {
        // A quantifier binds a variable, while vars may hold other symbols such as constants, so
        // matching variables are made first. bound[i] stands for vars[i], which the substitution
        // relies on.
        bound.push_back(make_named_variable(x->symbol->name, type_of(x)));
    }
    const Term_ *r = substitute(f, vars, bound);
    // Wrapping runs from last to first, so the first variable ends up outermost: for a, b the loop
    // makes exists b first and then puts exists a around it. The condition tests i before lowering
    // it, so the unsigned index ends cleanly after 0.
    for (size_t i = bound.size(); i-- > 0;) {
        r = make_exists(bound[i], r);
    }
    return r;
}

// --- copying between managers ------------------------------------------------------------

TermCopyCallback::TermCopyCallback(TermManager *d, const TermManager *s, const TermManager::TermMap *repl)
    : dst(d), dst_universe(d->universe), src(s), src_universe(s->universe), replacements(repl)
{
    // Built-in types are paired up front, so copy_type answers for them from the cache and maps
    // them to the destination's own objects. The callback keeps only a pointer to the replacement
    // map, which must outlive it.
    type_cache[src->bool_type] = dst->bool_type;
    type_cache[src->real_type] = dst->real_type;
    type_cache[src->int_type] = dst->int_type;
    type_cache[src->fprounding_type] = dst->fprounding_type;
    // Compound types that contain the application type pick up the destination's one when
    // copy_type goes through their components.
    type_cache[src_universe->get_application_type()] = dst_universe->get_application_type();
}

// Builds the destination's version of t in term_cache. Keys of replacements are source terms and
// their values are used as they are, so they must already belong to the destination. Unlike
// SubstitutionCallback, this does not test its cache for terms already done; visiting a shared
// subterm only once rests on the visitor's marks.
int TermCopyCallback::visit(const Term_ *t, bool preorder)
{
    auto r = replacements->find(t);
    if (r != replacements->end()) {
        // The replacement has to be in term_cache before the parent collects its arguments; the
        // term's own children are never copied.
        if (preorder) {
            term_cache[t] = r->second;
        }
        return SKIP_CHILDREN;
    }
    if (preorder) {
        return DESCEND;
    }
    const Symbol *s = copy_symbol(t->symbol);
    arguments.clear();
    for (uint64_t i = 0, n = t->symbol->arity; i < n; ++i) {
        // Each child has its entry by now, either as a replacement or from its own visit on the
        // way up.
        arguments.push_back(term_cache.find(t->children[i])->second);
    }
    // Copying the symbol may have built terms (numerals) through the
    // destination, but never touches this callback's argument list.
    term_cache[t] = dst->make_term(s, arguments);
    return DESCEND;
}

// Maps a source type to its destination counterpart, recursing into components and caching each
// result. The order of the tests matters: bit-vector, array, floating-point and enumerated types
// go through their own constructors before the general cases, which know only a name or a list of
// components.
const Type *TermCopyCallback::copy_type(const Type *t)
{
    auto hit = type_cache.find(t);
    if (hit != type_cache.end()) {
        return hit->second;
    }
    const Type *r = nullptr;
    unsigned long w = 0;
    size_t e = 0, m = 0;
    TermManager::SymbolSet values;
    if (src->is_bv_type(t, &w)) {
        r = dst->get_bv_type(w);
    } else if (t->components.size() == 3 && t->components[0] == src->array_ctor_type) {
        // Component 0 is the source's array constructor, so only the index and element types need
        // copying; get_array_type supplies the destination's constructor.
        const Type *index = copy_type(t->components[1]);
        const Type *element = copy_type(t->components[2]);
        r = dst->get_array_type(index, element);
    } else if (src->is_fp_type(t, &e, &m)) {
        r = dst->get_fp_type(e, m);
    } else if (src->is_enum_type(t, &values)) {
        // Enumeration values are carried over by name. This test comes before the one for empty
        // components, where an enumerated type would be remade from its name alone and lose its
        // values.
        std::vector<std::string> names;
        for (const Symbol *v : values) {
            names.push_back(v->name);
        }
        r = dst->get_enum_type(t->name, names);
    } else if (t->components.empty()) {
        r = dst->get_simple_type(t->name, false);
    } else {
        // Any other compound type, such as a function type, is rebuilt component by component in
        // the same order.
        std::vector<const Type *> comps;
        comps.reserve(t->components.size());
        for (const Type *c : t->components) {
            comps.push_back(copy_type(c));
        }
        r = dst_universe->make_type(comps);
    }
    type_cache[t] = r;
    return r;
}

// Finds or makes the destination's counterpart of s. The source's tag selects the case, the
// matching is_ function reads the parameters out of s, and the destination's make_ function gets
// them in the same order. The results of the is_ calls are ignored because the tag has already
// settled the kind.
const Symbol *TermCopyCallback::copy_symbol(const Symbol *s)
{
    auto hit = symbol_cache.find(s);
    if (hit != symbol_cache.end()) {
        return hit->second;
    }
    const Symbol *r = nullptr;
    const Type *ty = nullptr;
    const Type *ty2 = nullptr;
    unsigned long a = 0, b = 0, c = 0;
    QNumber q;
    SymbolTag::tag tag = src->get_tag(s);
    switch (tag) {
    case SymbolTag::EQ:
        // Equality is determined by its operand type, which is read from component 1 of the
        // symbol's type.
        r = dst->make_equality_symbol(copy_type(s->type->components[1]));
        break;
    case SymbolTag::ITE:
        src->is_term_ite(s, &ty);
        r = dst->make_term_ite_symbol(copy_type(ty));
        break;
    case SymbolTag::INT_MOD_CONGR:
        src->is_int_modular_congruence(s, &q);
        r = dst->make_int_modular_congruence_symbol(q);
        break;
    case SymbolTag::BV_CONCAT:
        src->is_bv_concat(s, &a, &b);
        r = dst->make_bv_concat_symbol(a, b);
        break;
    case SymbolTag::BV_EXTRACT:
        src->is_bv_extract(s, &a, &b, &c);
        r = dst->make_bv_extract_symbol(a, b, c);
        break;
// The second argument is pasted into both function names, so the reader and the maker must share
// that spelling. For BV_ADD on 8 bits, is_bv_add sets a to 8 and make_bv_add_symbol(8) follows.
#define TRUX_COPY_BV_WIDTH(TAG, X)                                                                 \
    case SymbolTag::TAG:                                                                           \
        src->is_bv_##X(s, &a);                                                                     \
        r = dst->make_bv_##X##_symbol(a);                                                          \
        break;
        // The words not, and, or and xor are operators in C++, but pasting makes them part of an
        // ordinary identifier.
        TRUX_COPY_BV_WIDTH(BV_NOT, not)
        TRUX_COPY_BV_WIDTH(BV_AND, and)
        TRUX_COPY_BV_WIDTH(BV_OR, or)
        TRUX_COPY_BV_WIDTH(BV_XOR, xor)
        TRUX_COPY_BV_WIDTH(BV_ULT, ult)
        TRUX_COPY_BV_WIDTH(BV_SLT, slt)
        TRUX_COPY_BV_WIDTH(BV_ULE, ule)
        TRUX_COPY_BV_WIDTH(BV_SLE, sle)
        TRUX_COPY_BV_WIDTH(BV_COMP, comp)
        TRUX_COPY_BV_WIDTH(BV_NEG, neg)
        TRUX_COPY_BV_WIDTH(BV_ADD, add)
        TRUX_COPY_BV_WIDTH(BV_SUB, sub)
        TRUX_COPY_BV_WIDTH(BV_MUL, mul)
        TRUX_COPY_BV_WIDTH(BV_UDIV, udiv)
        TRUX_COPY_BV_WIDTH(BV_SDIV, sdiv)
        TRUX_COPY_BV_WIDTH(BV_UREM, urem)
        TRUX_COPY_BV_WIDTH(BV_SREM, srem)
        TRUX_COPY_BV_WIDTH(BV_LSHL, lshl)
        TRUX_COPY_BV_WIDTH(BV_LSHR, lshr)
        TRUX_COPY_BV_WIDTH(BV_ASHR, ashr)
#undef TRUX_COPY_BV_WIDTH
#define TRUX_COPY_BV_INDEXED(TAG, X)                                                               \
    case SymbolTag::TAG:                                                                           \
        src->is_bv_##X(s, &a, &b);                                                                 \
        r = dst->make_bv_##X##_symbol(a, b);                                                       \
        break;
        TRUX_COPY_BV_INDEXED(BV_ROL, rotate_left)
        TRUX_COPY_BV_INDEXED(BV_ROR, rotate_right)
        TRUX_COPY_BV_INDEXED(BV_ZEXT, zero_extend)
        TRUX_COPY_BV_INDEXED(BV_SEXT, sign_extend)
#undef TRUX_COPY_BV_INDEXED
    case SymbolTag::ARRAY_READ:
        src->is_array_read(s, &ty, &ty2);
        r = dst->make_array_read_symbol(copy_type(ty), copy_type(ty2));
        break;
    case SymbolTag::ARRAY_WRITE:
        src->is_array_write(s, &ty, &ty2);
        r = dst->make_array_write_symbol(copy_type(ty), copy_type(ty2));
        break;
    case SymbolTag::ARRAY_CONST:
        src->is_array_const(s, &ty, &ty2);
        r = dst->make_array_const_symbol(copy_type(ty), copy_type(ty2));
        break;
    case SymbolTag::FP_CAST: {
        // The braces give these variables their own scope; without them, later case labels would
        // jump past their initialisation, which C++ forbids.
        size_t se = 0, sm = 0, de = 0, dm = 0;
        src->is_fp_cast(s, &se, &sm, &de, &dm);
        r = dst->make_fp_cast_symbol(se, sm, de, dm);
        break;
    }
#define TRUX_COPY_FP3(TAG, X)                                                                      \
    case SymbolTag::TAG: {                                                                         \
        size_t x1 = 0, x2 = 0, x3 = 0;                                                             \
        src->is_fp_##X(s, &x1, &x2, &x3);                                                          \
        r = dst->make_fp_##X##_symbol(x1, x2, x3);                                                 \
        break;                                                                                     \
    }
        TRUX_COPY_FP3(FP_FROM_SBV, from_sbv)
        TRUX_COPY_FP3(FP_FROM_UBV, from_ubv)
        TRUX_COPY_FP3(FP_TO_SBV, to_sbv)
        TRUX_COPY_FP3(FP_TO_UBV, to_ubv)
#undef TRUX_COPY_FP3
#define TRUX_COPY_FP2(TAG, X)                                                                      \
    case SymbolTag::TAG: {                                                                         \
        size_t x1 = 0, x2 = 0;                                                                     \
        src->is_fp_##X(s, &x1, &x2);                                                               \
        r = dst->make_fp_##X##_symbol(x1, x2);                                                     \
        break;                                                                                     \
    }
        TRUX_COPY_FP2(FP_EQ, equal)
        TRUX_COPY_FP2(FP_LT, lt)
        TRUX_COPY_FP2(FP_LE, le)
        TRUX_COPY_FP2(FP_NEG, neg)
        TRUX_COPY_FP2(FP_ADD, add)
        TRUX_COPY_FP2(FP_SUB, sub)
        TRUX_COPY_FP2(FP_MUL, mul)
        TRUX_COPY_FP2(FP_DIV, div)
        TRUX_COPY_FP2(FP_SQRT, sqrt)
        TRUX_COPY_FP2(FP_ABS, abs)
        TRUX_COPY_FP2(FP_MIN, min)
        TRUX_COPY_FP2(FP_MAX, max)
        TRUX_COPY_FP2(FP_ROUND_TO_INT, round_to_int)
        TRUX_COPY_FP2(FP_AS_IEEEBV, as_ieeebv)
        TRUX_COPY_FP2(FP_ISNAN, isnan)
        TRUX_COPY_FP2(FP_ISINF, isinf)
        TRUX_COPY_FP2(FP_ISZERO, iszero)
        TRUX_COPY_FP2(FP_ISSUBNORMAL, issubnormal)
        TRUX_COPY_FP2(FP_ISNORMAL, isnormal)
        TRUX_COPY_FP2(FP_ISNEG, isneg)
        TRUX_COPY_FP2(FP_ISPOS, ispos)
        TRUX_COPY_FP2(FP_FROM_IEEEBV, from_ieeebv)
#undef TRUX_COPY_FP2
    case SymbolTag::INT_FROM_UBV:
        src->is_int_from_ubv(s, &a);
        r = dst->make_int_from_ubv_symbol(a);
        break;
    case SymbolTag::INT_FROM_SBV:
        src->is_int_from_sbv(s, &a);
        r = dst->make_int_from_sbv_symbol(a);
        break;
    case SymbolTag::INT_TO_BV:
        src->is_int_to_bv(s, &a);
        r = dst->make_int_to_bv_symbol(a);
        break;
    case SymbolTag::FORALL:
        // The symbol depends only on the type it quantifies over. The bound variable itself is
        // argument 0 of the term and is copied as a child.
        src->is_forall(s, &ty);
        r = dst->make_forall_symbol(copy_type(ty));
        break;
    case SymbolTag::EXISTS:
        src->is_exists(s, &ty);
        r = dst->make_exists_symbol(copy_type(ty));
        break;
    // A parameterised tag without a case above would end up here and be handled by its name, with
    // its parameters ignored.
    default:
        r = copy_symbol_by_name(s);
        break;
    }
    symbol_cache[s] = r;
    return r;
}

// Symbols without a parameterised constructor are matched by name: the
// standard signature, numerals, enumeration values, variables and
// uninterpreted symbols; what the destination lacks is declared there.
const Symbol *TermCopyCallback::copy_symbol_by_name(const Symbol *s)
{
    // The name lookup comes first, so a symbol the destination already has is reused and nothing
    // new is declared.
    if (const Symbol *d = dst->signature->get_symbol(s->name)) {
        return d;
    }
    if (src->is_variable(s)) {
        // A variable's stored name has one extra leading character, which is skipped here: from a
        // stored name of three characters the last two are passed. Handing over the full name
        // would ask for a differently named variable.
        return dst->make_named_variable(s->name + 1, copy_type(s->type))->symbol;
    }
    QNumber value;
    // The value alone does not identify a numeral: 5 as an 8-bit vector and 5 as a plain number
    // need different constructors, so the output type chooses. The constructors return terms, of
    // which only the symbol is wanted.
    if (src->is_number(s, &value)) {
        unsigned long w = 0;
        const Type *t = s->get_output_type();
        if (src->is_bv_type(t, &w)) {
            return dst->make_bv_number(value, w)->symbol;
        }
        size_t e = 0, m = 0;
        if (src->is_fp_type(t, &e, &m)) {
            return dst->make_fp_bits_number(value, e, m)->symbol;
        }
        return dst->make_number(value)->symbol;
    }
    return dst->make_symbol(s->name, copy_type(s->type));
}

// The object called is the destination and src is the owner of t. If t itself is a key of
// replacements, the result is simply its replacement.
const Term_ *TermManager::copy_term_with_subst(const TermManager *src, const Term_ *t,
                                               const TermMap &replacements)
{
    TermCopyCallback cb(this, src, &replacements);
    TermVisitor<TermCopyCallback> visitor(&cb);
    visitor.visit(t, false);
    return cb.term_cache.find(t)->second;
}

const Term_ *TermManager::copy_term(const TermManager *src, const Term_ *t)
{
    TermMap none;
    return copy_term_with_subst(src, t, none);
}

// Appends one copy for each input term, in input order, without clearing out. One callback serves
// the whole list, so subterms shared between the terms are built once and a repeated term yields
// the same pointer again.
void TermManager::copy_terms(const TermManager *src, const std::vector<const Term_ *> &terms,
                             std::vector<const Term_ *> &out, bool use_shared_marks)
{
    if (terms.empty()) {
        return;
    }
    TermMap none;
    TermCopyCallback cb(this, src, &none);
    // The marks index source term ids; the shared vector is this manager's
    // own, which is all clear between operations whatever manager it serves.
    TermVisitor<TermCopyCallback> shared(&cb, &scratch_flags);
    // Both visitors are set up, but only the chosen one walks.
    TermVisitor<TermCopyCallback> own(&cb);
    TermVisitor<TermCopyCallback> &visitor = use_shared_marks ? shared : own;
    for (const Term_ *t : terms) {
        visitor.visit(t, true);
        // The result is read from the cache because the term may have been reached earlier: for
        // f(a) followed by a, the copy of a comes from the first walk.
        out.push_back(cb.term_cache.find(t)->second);
    }
}

// Needs no visitor, since copy_type does its own recursion. The empty map only satisfies the
// constructor, as visit is never run. Results are appended in input order.
void TermManager::copy_types(const TermManager *src, const std::vector<const Type *> &types,
                             std::vector<const Type *> &out)
{
    if (types.empty()) {
        return;
    }
    TermMap none;
    TermCopyCallback cb(this, src, &none);
    for (const Type *t : types) {
        out.push_back(cb.copy_type(t));
    }
}

// Works like copy_types, with one callback so that types and symbols met repeatedly are copied
// once.
void TermManager::copy_symbols(const TermManager *src, const std::vector<const Symbol *> &symbols,
                               std::vector<const Symbol *> &out)
{
    if (symbols.empty()) {
        return;
    }
    TermMap none;
    TermCopyCallback cb(this, src, &none);
    for (const Symbol *s : symbols) {
        out.push_back(cb.copy_symbol(s));
    }
}

} // namespace trux
