// The bit-blaster through and-inverter graphs. Translation gives every term
// an AIG list (one edge per bit) in the clausifier's own graph and writes
// no clause; only when a literal is needed (a Boolean atom, the equality of
// two terms, fresh copies of a term's bits) is the cone of that one edge
// converted into clauses, by Tseitin conversion or, with bit_blast_mode 2,
// by cut-based logic synthesis. The literals given to graph nodes persist
// across calls, so shared sub-circuits are converted once; backtrack points
// undo the labels given since they opened, not the translations.
#pragma once

#include "smt/aig/aig.h"
#include "smt/bv/wordclausifier.h"

namespace trux {
namespace bv {

using AigEdge = AigManager::Edge;
using AigList = std::vector<AigEdge>;

Logger &operator<<(Logger &log, const AigList &l);

class AigWordClausifier;
using AigWordClausifierHook = void (AigWordClausifier::*)(const Term_ *);

class AigWordClausifier : public WordClausifierBase<AigEdge, AigWordClausifierHook> {
public:
    using Hook = AigWordClausifierHook;

    AigWordClausifier(TermManager *mgr, const Configuration::Theory::Bv *config, bool ite_hook);
    void log_bits(Logger &l, const AigList &bits) override { l << bits; }

    bool get_bits(const Term_ *t, BvLitList &out) override;
    BvLit bit_blast(const Term_ *t, ClauseSink *sink) override;
    void set_bits(const Term_ *t, ClauseSink *sink, const BvLitList &bits) override;
    void retract_upto(const Term_ *t) override;
    bool bit_blast_theory_eq(BvLit lit, const Term_ *a, const Term_ *b, ClauseSink *sink) override;
    void notify_interface_term(const Term_ *t, ClauseSink *sink) override;
    bool is_terminal(const Term_ *t) const override;
    void push_backtrack_point() override { levels.emplace_back(); }
    void pop_backtrack_point() override;
    bool make_bits(const Term_ *t, BvLitList &out, ClauseSink *sink) override;

    // Translation only: the edge of bit 0 / the term's list.
    AigEdge bit_blast(const Term_ *t);
    AigList *bit_blast_term(const Term_ *t);
    AigManager *get_aig_manager() { return &aig; }
    std::string aig2str(AigEdge e) const { return aig.aig2str(e); }

    // --- gates (all simplification happens in the graph) -----------------
    AigEdge AND(AigEdge a, AigEdge b) { return aig.aig_and(a, b); }
    AigEdge OR(AigEdge a, AigEdge b) { return aig.aig_or(a, b); }
    AigEdge IFF(AigEdge a, AigEdge b) { return aig.aig_iff(a, b); }
    AigEdge XOR(AigEdge a, AigEdge b) { return aig.aig_xor(a, b); }
    AigEdge ITE(AigEdge c, AigEdge t, AigEdge e) { return aig.aig_ite(c, t, e); }
    AigEdge fresh() { return aig.aig_var(next_var++); }

    // --- word circuits -------------------------------------------------------
    AigList *word_equal(const AigList &a, const AigList &b);
    void word_and(AigList &dst, const AigList &a, const AigList &b);
    void full_adder(AigEdge &sum, AigEdge &carry, AigEdge x, AigEdge y, AigEdge cin);
    AigList *word_add(const AigList &a, const AigList &b);
    AigList *word_neg(const AigList &a);
    AigList *word_ult(const AigList &a, const AigList &b);
    AigList *word_ule(const AigList &a, const AigList &b);
    AigList *word_sl(const AigList &a, const AigList &s);
    AigList *word_sr(const AigList &a, const AigList &s, bool arithmetic);
    void word_udiv_simple(const AigList &a, const AigList &b, AigList &q, AigList &r);
    void word_sdiv_simple(const AigList &a, const AigList &b, AigList &q, AigList &r);
    void word_div_complete_semantics(const AigList &divisor, AigList &result);
    AigList fp_rounding(IEEEFloat::rounding_mode m) const;

    AigList *new_AigList(const AigList &l) { return pool.copy(l); }
    void add_to_cache(const Term_ *t, AigList *l);
    [[noreturn]] void fail(const Term_ *t);

    AigManager aig;
    const Configuration::Theory::Bv *config;
    bool use_ls;
    int next_var = 2;
    hsh::HashMap<uint64_t, BvLit> lit_map;
    std::vector<std::vector<uint64_t>> levels;
    ListPool<AigEdge> &aiglist_pool() { return pool; }

private:
    void call_hook(const Term_ *t, SymbolTag::tag tag);
    bool generic_variable(const Term_ *t);
    SymbolTag::tag tag_of(const Term_ *t) const;
    unsigned long width_of(const Term_ *t) const;
    AigList *arg(const Term_ *t, size_t i) const { return lookup(t->children[i]); }
    // Converts the cone of e; preset: the literal the node of e receives.
    BvLit convert(AigEdge e, ClauseSink *sink, BvLit preset);

    void word_constant(const Term_ *t);
    void word_variable(const Term_ *t);
    void bool_true(const Term_ *t);
    void bool_false(const Term_ *t);
    void bool_not(const Term_ *t);
    void bool_and(const Term_ *t);
    void bool_or(const Term_ *t);
    void bool_iff(const Term_ *t);
    void word_equal(const Term_ *t);
    void word_concat(const Term_ *t);
    void word_sel(const Term_ *t);
    void word_not(const Term_ *t);
    void word_and(const Term_ *t);
    void word_or(const Term_ *t);
    void word_xor(const Term_ *t);
    void word_ult(const Term_ *t);
    void word_ule(const Term_ *t);
    void word_slt(const Term_ *t);
    void word_sle(const Term_ *t);
    void word_neg(const Term_ *t);
    void word_add(const Term_ *t);
    void word_sub(const Term_ *t);
    void word_mul(const Term_ *t);
    void word_mul_by_constant(const Term_ *t);
    void word_mul_generic(const Term_ *t);
    void word_udiv(const Term_ *t);
    void word_urem(const Term_ *t);
    void word_sdiv(const Term_ *t);
    void word_srem(const Term_ *t);
    void word_division(const Term_ *t, bool is_signed, bool remainder);
    void word_lsl(const Term_ *t);
    void word_lsr(const Term_ *t);
    void word_asr(const Term_ *t);
    AigList *word_sr(const Term_ *t, bool arithmetic);
    AigList *word_shift(const Term_ *t, int kind);
    void word_rol(const Term_ *t);
    void word_ror(const Term_ *t);
    void word_zext(const Term_ *t);
    void word_sext(const Term_ *t);
    void word_ite(const Term_ *t);
    void fp_variable(const Term_ *t);
    void fp_rounding_variable(const Term_ *t);
    void fp_as_ieeebv(const Term_ *t);
    void fp_to_sbv(const Term_ *t);
    void fp_to_ubv(const Term_ *t);
    AigList *fp_to_bv(const Term_ *t, unsigned long w);
};

} // namespace bv
} // namespace trux
