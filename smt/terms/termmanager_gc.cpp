// Term manager: garbage collection. A mark phase keeps the terms reachable
// from the roots with their symbols and types (and the standard signature);
// a sweep then drops every cache entry that names a freed object, before
// the term bank, the signature and the type universe free what is unmarked.
// Nothing is swept before marking ends, so a failure while marking leaves the
// manager intact.
#include "smt/terms/termmanager.h"

namespace trux {

using KeptSymbols = hsh::HashSet<const Symbol *>;
using KeptTypes = hsh::HashSet<const Type *>;

// Adds t and, transitively, its component types to kept. The set doubles as the visited mark: a
// type already in it had its components pushed when it first went in, so shared types are expanded
// once. This holds only while nothing puts a type into the set without its components.
void gc_insert_tps(const Type *t, KeptTypes &kept)
{
    // Explicit stack: component chains of compound types can be long.
    std::vector<const Type *> stack(1, t);
    while (!stack.empty()) {
        const Type *x = stack.back();
        stack.pop_back();
        if (!kept.insert(x).second) {
            continue;
        }
        // Pushed in reverse so that the first component is popped first; the resulting set does
        // not depend on this order.
        for (auto it = x->components.rbegin(); it != x->components.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

// Marks one live term together with its symbol and that symbol's type. Children are not followed
// here; reaching them is the visitor's job, and gc calls this directly for true_term and
// false_term.
void GcVisitCallback::set_seen(const Term_ *t)
{
    // Term ids index the bit vector, which grows to the larger of id + 1 and twice its size. With
    // 8 slots, id 10 gives want 11 and dbl 16, so 16 slots; with 4 slots dbl is 8 and 11 wins. An
    // empty vector has dbl 0, so want decides.
    if (t->id >= seen->size()) {
        size_t want = static_cast<size_t>(t->id) + 1;
        size_t dbl = 2 * seen->size();
        seen->resize(dbl > want ? dbl : want, false);
    }
    (*seen)[t->id] = true;
    kept_symbols->insert(t->symbol);
    gc_insert_tps(t->symbol->type, *kept_types);
}

namespace {

// Serves maps and sets alike: drop gets a key-value pair from a map and the element itself from a
// set. erase returns the next position, so the iterator is advanced by hand only when the entry
// stays.
template <class Map, class Pred>
void erase_if(Map &map, Pred drop)
{
    for (auto it = map.begin(); it != map.end();) {
        if (drop(*it)) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

template <class Set>
void gc_clear_set(Set &set, const KeptSymbols &kept)
{
    erase_if(set, [&](const Symbol *s) { return !kept.count(s); });
}

// For tables that map a symbol to its data: the key decides.
template <class Map>
void gc_clear_tbl_key(Map &map, const KeptSymbols &kept)
{
    erase_if(map, [&](const auto &e) { return !kept.count(e.first); });
}

// For the reverse tables, which end in a symbol: the mapped value decides.
template <class Map>
void gc_clear_tbl_val(Map &map, const KeptSymbols &kept)
{
    erase_if(map, [&](const auto &e) { return !kept.count(e.second); });
}

} // namespace

// Whatever a caller still wants to use afterwards must be reachable from the three root lists or
// from the built-in objects marked first. A symbol or type that no root term uses has to be passed
// in root_symbols or root_types.
void TermManager::gc(const std::vector<const Term_ *> &roots, const std::vector<const Symbol *> &root_symbols,
                     const std::vector<const Type *> &root_types)
{
    std::vector<bool> seen;
    KeptSymbols ks;
    KeptTypes kt;
    GcVisitCallback cb(&seen, &ks, &kt);

    // The manager holds these in its own fields, so they must outlive the sweep even when no root
    // mentions them.
    for (const Type *t : {bool_type, real_type, int_type, array_ctor_type, bv_ctor_type, fprounding_type,
                          fp_ctor_type, universe->get_application_type()}) {
        gc_insert_tps(t, kt);
    }
    for (const Symbol *s :
         {true_symbol, false_symbol, and_symbol, or_symbol, not_symbol, iff_symbol, eq_rat_symbol, leq_rat_symbol,
          plus_rat_symbol, times_rat_symbol, divide_symbol, eq_int_symbol, leq_int_symbol, plus_int_symbol,
          times_int_symbol, floor_symbol, pi_symbol, exp_symbol, sin_symbol, log_symbol, pow_symbol, asin_symbol,
          fprounding_even_symbol, fprounding_zero_symbol, fprounding_plus_inf_symbol,
          fprounding_minus_inf_symbol}) {
        ks.insert(s);
        gc_insert_tps(s->type, kt);
    }
    // These two are terms, so their ids need marking as well; having their symbols in ks does not
    // keep them in the bank.
    cb.set_seen(true_term);
    cb.set_seen(false_term);
    {
        TermVisitor<GcVisitCallback> visitor(&cb);
        for (const Term_ *t : roots) {
            visitor.visit(t, false);
        }
    }
    for (const Symbol *s : root_symbols) {
        ks.insert(s);
        gc_insert_tps(s->type, kt);
    }
    for (const Type *t : root_types) {
        gc_insert_tps(t, kt);
    }

    // Sweep the caches.
    erase_if(bv_index_types, [&](const auto &e) { return !kt.count(e.second); });
    // Type tables run in both directions, so each test looks at the side of the entry that holds
    // the type.
    erase_if(bv_index_widths, [&](const auto &e) { return !kt.count(e.first); });
    erase_if(fp_index_types, [&](const auto &e) { return !kt.count(e.second); });
    erase_if(fp_index_formats, [&](const auto &e) { return !kt.count(e.first); });
    erase_if(simple_types, [&](const auto &e) { return !kt.count(e.second); });
    erase_if(enum_types, [&](const auto &e) { return !kt.count(e.first); });
    // A surviving enumerated type keeps only its surviving values, so no
    // freed value can be reached through the table.
    for (auto &e : enum_types) {
        // If a kept type has values red, green and blue and only red was reached, its set shrinks
        // to red. The type's entry stays even when its set becomes empty.
        gc_clear_set(e.second, ks);
    }
    gc_clear_tbl_key(symbol_tags, ks);
    gc_clear_set(equality_symbols, ks);
    gc_clear_tbl_val(equality_by_type, ks);
    gc_clear_set(ite_symbols, ks);
    gc_clear_tbl_val(ite_by_type, ks);
    // Emptied outright instead of filtered, so numerals that survive lose their entry here too,
    // while number_values keeps the entries of kept symbols.
    number_terms.clear();
    gc_clear_tbl_key(number_values, ks);
    gc_clear_tbl_val(modulus_symbols, ks);
    gc_clear_tbl_key(symbol_moduli, ks);

    // Each operator has a table from symbol to parameters and one from parameters to symbol. Both
    // are filtered against the same ks, so a symbol leaves both or stays in both.
    gc_clear_tbl_key(bv_concat_indices, ks);
    gc_clear_tbl_val(bv_concat_symbols, ks);
    gc_clear_tbl_key(bv_extract_indices, ks);
    gc_clear_tbl_val(bv_extract_symbols, ks);
// A must be the table keyed by symbols and B the one whose values are symbols.
#define TRUX_GC_PAIR(A, B)                                                                         \
    gc_clear_tbl_key(A, ks);                                                                       \
    gc_clear_tbl_val(B, ks);
    // A new operator family needs its own line here; otherwise its tables would go on naming
    // symbols that signature->gc frees.
    TRUX_GC_PAIR(bv_not_widths, bv_not_symbols)
    TRUX_GC_PAIR(bv_and_widths, bv_and_symbols)
    TRUX_GC_PAIR(bv_or_widths, bv_or_symbols)
    TRUX_GC_PAIR(bv_xor_widths, bv_xor_symbols)
    TRUX_GC_PAIR(bv_ult_widths, bv_ult_symbols)
    TRUX_GC_PAIR(bv_slt_widths, bv_slt_symbols)
    TRUX_GC_PAIR(bv_ule_widths, bv_ule_symbols)
    TRUX_GC_PAIR(bv_sle_widths, bv_sle_symbols)
    TRUX_GC_PAIR(bv_comp_widths, bv_comp_symbols)
    TRUX_GC_PAIR(bv_neg_widths, bv_neg_symbols)
    TRUX_GC_PAIR(bv_add_widths, bv_add_symbols)
    TRUX_GC_PAIR(bv_sub_widths, bv_sub_symbols)
    TRUX_GC_PAIR(bv_mul_widths, bv_mul_symbols)
    TRUX_GC_PAIR(bv_udiv_widths, bv_udiv_symbols)
    TRUX_GC_PAIR(bv_sdiv_widths, bv_sdiv_symbols)
    TRUX_GC_PAIR(bv_urem_widths, bv_urem_symbols)
    TRUX_GC_PAIR(bv_srem_widths, bv_srem_symbols)
    TRUX_GC_PAIR(bv_lshl_widths, bv_lshl_symbols)
    TRUX_GC_PAIR(bv_lshr_widths, bv_lshr_symbols)
    TRUX_GC_PAIR(bv_ashr_widths, bv_ashr_symbols)
    TRUX_GC_PAIR(bv_rol_indices, bv_rol_symbols)
    TRUX_GC_PAIR(bv_ror_indices, bv_ror_symbols)
    TRUX_GC_PAIR(bv_zext_indices, bv_zext_symbols)
    TRUX_GC_PAIR(bv_sext_indices, bv_sext_symbols)
    gc_clear_tbl_val(array_read_symbols, ks);
    // The array tables swept here have the symbol only as the mapped value, so there is no key
    // side to filter.
    gc_clear_tbl_val(array_write_symbols, ks);
    gc_clear_tbl_val(array_const_symbols, ks);
    TRUX_GC_PAIR(fp_equal_formats, fp_equal_symbols)
    TRUX_GC_PAIR(fp_lt_formats, fp_lt_symbols)
    TRUX_GC_PAIR(fp_le_formats, fp_le_symbols)
    TRUX_GC_PAIR(fp_neg_formats, fp_neg_symbols)
    TRUX_GC_PAIR(fp_add_formats, fp_add_symbols)
    TRUX_GC_PAIR(fp_sub_formats, fp_sub_symbols)
    TRUX_GC_PAIR(fp_mul_formats, fp_mul_symbols)
    TRUX_GC_PAIR(fp_div_formats, fp_div_symbols)
    TRUX_GC_PAIR(fp_sqrt_formats, fp_sqrt_symbols)
    TRUX_GC_PAIR(fp_abs_formats, fp_abs_symbols)
    TRUX_GC_PAIR(fp_min_formats, fp_min_symbols)
    TRUX_GC_PAIR(fp_max_formats, fp_max_symbols)
    TRUX_GC_PAIR(fp_isnan_formats, fp_isnan_symbols)
    TRUX_GC_PAIR(fp_isinf_formats, fp_isinf_symbols)
    TRUX_GC_PAIR(fp_iszero_formats, fp_iszero_symbols)
    TRUX_GC_PAIR(fp_issubnormal_formats, fp_issubnormal_symbols)
    TRUX_GC_PAIR(fp_isnormal_formats, fp_isnormal_symbols)
    TRUX_GC_PAIR(fp_isneg_formats, fp_isneg_symbols)
    TRUX_GC_PAIR(fp_ispos_formats, fp_ispos_symbols)
    TRUX_GC_PAIR(fp_cast_formats, fp_cast_symbols)
    TRUX_GC_PAIR(fp_round_to_int_formats, fp_round_to_int_symbols)
    TRUX_GC_PAIR(fp_to_sbv_formats, fp_to_sbv_symbols)
    TRUX_GC_PAIR(fp_to_ubv_formats, fp_to_ubv_symbols)
    TRUX_GC_PAIR(fp_from_ubv_formats, fp_from_ubv_symbols)
    TRUX_GC_PAIR(fp_from_sbv_formats, fp_from_sbv_symbols)
    TRUX_GC_PAIR(fp_as_ieeebv_formats, fp_as_ieeebv_symbols)
    TRUX_GC_PAIR(fp_from_ieeebv_formats, fp_from_ieeebv_symbols)
    TRUX_GC_PAIR(int_to_bv_widths, int_to_bv_symbols)
    TRUX_GC_PAIR(int_from_sbv_widths, int_from_sbv_symbols)
    TRUX_GC_PAIR(int_from_ubv_widths, int_from_ubv_symbols)
#undef TRUX_GC_PAIR
    gc_clear_set(forall_symbols, ks);
    gc_clear_set(exists_symbols, ks);
    gc_clear_tbl_val(forall_by_type, ks);
    gc_clear_tbl_val(exists_by_type, ks);

    // Terms refer to symbols and symbols to types, so the layers are released from the top down.
    // The bit vector may be shorter than the largest term id in use; an id past its end was never
    // marked.
    bank->remove_unseen(seen);
    signature->gc(ks);
    universe->gc(kt);
}

} // namespace trux
