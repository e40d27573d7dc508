// Bit-blasting of bit-vector, Boolean and floating-point terms.
//
// WordClausifierInterface is what the theory solvers see of a bit-blaster:
// terms get bit vectors (bit 0 least significant; one bit for a Boolean
// term, the IEEE interchange layout fraction/exponent/sign for a
// floating-point term, two bits holding the mode number for a rounding
// mode), defining clauses go to the sink each call names, and work can be
// undone: retract_upto forgets what was cached since a term's bit-blasting,
// backtrack points mirror the owner's.
//
// WordClausifier writes clauses directly: every term is translated once,
// children first, by the hook of its operator; gates fold constants before
// they create a literal.
#pragma once

#include "smt/aig/clausesink.h"
#include "smt/bv/listpool.h"
#include "smt/numbers/ieeefloat.h"
#include "smt/terms/term.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/logger.h"

#include <vector>

namespace trux {

class FpBvCombination;
class TermManager;
class TerminationTest;

namespace bv {

class WordClausifierInterface {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    virtual ~WordClausifierInterface() {}
    virtual void set_logger(Logger *l) = 0;
    virtual void set_termination_test(const TerminationTest *t) = 0;
    virtual bool is_cached(const Term_ *t) const = 0;
    // Copies the term's bits; false (out untouched) when it has none.
    virtual bool get_bits(const Term_ *t, BvLitList &out) = 0;
    // Bits for the term and all its sub-terms; bit 0 of the term.
    virtual BvLit bit_blast(const Term_ *t, ClauseSink *sink) = 0;
    // Adopts the bits for an uncached term, else ties them to its own.
    virtual void set_bits(const Term_ *t, ClauseSink *sink, const BvLitList &bits) = 0;
    // Forgets everything cached since the bit-blasting of t began, t
    // included (null: since the last backtrack point).
    virtual void retract_upto(const Term_ *t) = 0;
    // lit <-> (a = b) bit-wise; false when two bits are complementary.
    virtual bool bit_blast_theory_eq(BvLit lit, const Term_ *a, const Term_ *b, ClauseSink *sink) = 0;
    virtual void notify_interface_term(const Term_ *t, ClauseSink *sink) = 0;
    // Leaves of bit-vector reasoning: 0-ary terms, ite, array reads and
    // writes, uninterpreted applications.
    virtual bool is_terminal(const Term_ *t) const = 0;
    virtual void push_backtrack_point() = 0;
    virtual void pop_backtrack_point() = 0;
    virtual void set_fp_combination(FpBvCombination *c) = 0;
    // Floating-point leaves that got fresh bits of their own since the
    // last call (no hub was there to share them).
    virtual bool get_new_fp_terms(std::vector<const Term_ *> &out) = 0;
    // Fresh literals equivalent to the bits of a cached term.
    virtual bool make_bits(const Term_ *t, BvLitList &out, ClauseSink *sink) = 0;
};

// The floating-point layout helpers shared by both bit-blasters.
unsigned long fp_width(const TermManager *mgr, const Type *t);
// Bit i of a non-negative integer.
bool number_bit(const QNumber &q, unsigned long i);
// Bit length of a non-negative machine integer (0 for 0).
unsigned long bit_length(unsigned long x);

// What both bit-blasters share: the hooks by operator, the cache of the
// terms' bit lists (taken from and given back to a pool of lists), the
// logger (their own until one is set), and the floating-point leaves that
// got fresh bits. Bit is a literal or a graph edge; Hook is the bit-blaster's
// member function for an operator.
// The level-3 entry text of the hook of a tag (the term follows it), or
// null for a tag whose hook writes none. The AIG bit-blaster has no hooks of
// its own for the Boolean connectives and writes none for them.
const char *hook_entry_text(SymbolTag::tag tag, bool boolean_hooks);

template <class Bit, class Hook>
class WordClausifierBase : public WordClausifierInterface {
public:
    using BitList = std::vector<Bit>;

    ~WordClausifierBase() override
    {
        for (auto &kv : cache) pool.release(kv.second);
        cache.clear();
        if (own_logger) delete logger;
    }
    WordClausifierBase(const WordClausifierBase &) = delete;
    WordClausifierBase &operator=(const WordClausifierBase &) = delete;

    void set_logger(Logger *l) override
    {
        if (own_logger) delete logger;
        logger = l;
        own_logger = false;
    }
    void set_termination_test(const TerminationTest *t) override { termination_test = t; }
    bool is_cached(const Term_ *t) const override { return cache.count(t) != 0; }
    void set_fp_combination(FpBvCombination *c) override { fp_combination = c; }
    bool get_new_fp_terms(std::vector<const Term_ *> &out) override
    {
        if (new_fp_terms.empty()) return false;
        out.swap(new_fp_terms);
        new_fp_terms.clear();
        return true;
    }

    BitList *lookup(const Term_ *t) const
    {
        auto it = cache.find(t);
        return it == cache.end() ? nullptr : it->second;
    }
    bool log_active(int level) const { return logger->verbosity() >= level && logger->section_enabled("BV"); }
    Logger &log(int level) { return (*logger)("BV") << loglevel(level) << log_prefix; }
    // Writes bits in the log form of the bit-blaster's kind of bits.
    virtual void log_bits(Logger &l, const BitList &bits) = 0;
    // Level-4 lines: label then x, and label2 then y when label2 is given.
    void trace(const char *label, const BitList &x, const char *label2 = nullptr, const BitList *y = nullptr)
    {
        log_bits(log(4) << label, x);
        *logger << endlog;
        if (label2) trace(label2, *y);
    }
    // dst[i] = gate(a[i], b[i]) below the width of a, with the circuit's
    // entry line and its level-4 line a " & " b " = " dst; dst may be one of
    // the operands, so the operands are copied for the line first.
    template <class Gate>
    void word_and_traced(BitList &dst, const BitList &a, const BitList &b, Gate gate)
    {
        if (log_active(3)) log(3) << "word_and " << endlog;
        if (!log_active(4)) {
            for (size_t i = 0; i < a.size(); ++i) dst[i] = gate(a[i], b[i]);
            return;
        }
        const BitList a0 = a, b0 = b;
        for (size_t i = 0; i < a0.size(); ++i) dst[i] = gate(a0[i], b0[i]);
        Logger &l = log(4);
        log_bits(l, a0);
        l << " & ";
        log_bits(l, b0);
        l << " = ";
        log_bits(l, dst);
        l << endlog;
    }
    // The level-4 lines of a division hook once its divider is built.
    void trace_division(const Term_ *t, bool is_signed, bool remainder, const BitList &a, const BitList &b,
                        const BitList &q, const BitList &r)
    {
        if (remainder || !log_active(4)) return;
        if (!is_signed) {
            trace("Final unsigned quotient = ", q, "Final unsigned remainder = ", &r);
            return;
        }
        log(4) << "width: " << a.size() << " dividend: " << t->children[0]->to_shallow_str() << "(" << a.size() << ")-"
               << "divisor:" << t->children[1]->to_shallow_str() << "(" << b.size() << ")\n" << endlog;
    }

    TermManager *mgr;
    Logger *logger;
    bool own_logger = true;
    const TerminationTest *termination_test = nullptr;
    hsh::HashMap<const Term_ *, BitList *> cache;
    std::vector<const Term_ *> trail;
    std::vector<Hook> hooks;
    ListPool<Bit> pool;
    FpBvCombination *fp_combination = nullptr;
    std::vector<const Term_ *> new_fp_terms;

protected:
    // prefix: what every log line of the bit-blaster starts with.
    WordClausifierBase(TermManager *m, const char *prefix) : mgr(m), logger(new Logger()), log_prefix(prefix) {}
    void register_hook(SymbolTag::tag tag, Hook h)
    {
        if (hooks.size() < static_cast<size_t>(tag) + 1) hooks.resize(tag + 1, nullptr);
        hooks[tag] = h;
    }
    // Translates t and every sub-term not cached yet, children first: a
    // term with a hook waits for its uncached children; each is then given
    // to translate(term, tag), with tag_of(term) its operator.
    template <class TagOf, class Translate>
    void translate_uncached(const Term_ *t, TagOf tag_of, Translate translate)
    {
        std::vector<const Term_ *> stack(1, t);
        while (!stack.empty()) {
            const Term_ *u = stack.back();
            bool cached = cache.count(u) != 0;
            if (log_active(4)) log(4) << "considering " << u->to_shallow_str() << " s:" << (cached ? 1 : 0) << endlog;
            if (cached) {
                stack.pop_back();
                continue;
            }
            SymbolTag::tag tag = tag_of(u);
            if (static_cast<size_t>(tag) < hooks.size() && hooks[tag] && u->arity() > 0) {
                bool pushed = false;
                for (uint64_t i = 0; i < u->arity(); ++i) {
                    if (!cache.count(u->children[i])) {
                        stack.push_back(u->children[i]);
                        pushed = true;
                    }
                }
                if (pushed) continue;
            }
            stack.pop_back();
            translate(u, tag);
        }
    }

private:
    const char *log_prefix;
};

class WordClausifier;
using WordClausifierHook = void (WordClausifier::*)(ClauseSink *, const Term_ *);

class WordClausifier : public WordClausifierBase<BvLit, WordClausifierHook> {
public:
    using Hook = WordClausifierHook;

    WordClausifier(TermManager *mgr, const Configuration::Theory::Bv *config);
    void log_bits(Logger &l, const BvLitList &bits) override { l << bits; }

    bool get_bits(const Term_ *t, BvLitList &out) override;
    BvLit bit_blast(const Term_ *t, ClauseSink *sink) override;
    void set_bits(const Term_ *t, ClauseSink *sink, const BvLitList &bits) override;
    void retract_upto(const Term_ *t) override;
    bool bit_blast_theory_eq(BvLit lit, const Term_ *a, const Term_ *b, ClauseSink *sink) override;
    void notify_interface_term(const Term_ *t, ClauseSink *sink) override;
    bool is_terminal(const Term_ *t) const override;
    void push_backtrack_point() override { trail.push_back(nullptr); }
    void pop_backtrack_point() override { retract_upto(nullptr); }
    bool make_bits(const Term_ *t, BvLitList &out, ClauseSink *sink) override;

    // --- single-bit gates (fold constants first) -------------------------
    BvLit bit_not(BvLit a)
    {
        if (log_active(3)) log(3) << "bit_not " << endlog;
        return -a;
    }
    BvLit bit_and(ClauseSink *s, BvLit a, BvLit b);
    BvLit bit_or(ClauseSink *s, BvLit a, BvLit b);
    BvLit bit_xor(ClauseSink *s, BvLit a, BvLit b);
    BvLit bit_ite(ClauseSink *s, BvLit c, BvLit t, BvLit e);
    void full_adder(ClauseSink *s, BvLit &sum, BvLit &carry, BvLit x, BvLit y, BvLit cin);
    // The full-adder cell itself, without the entry line (the adder runs
    // it once per bit).
    void adder_cell(ClauseSink *s, BvLit &sum, BvLit &carry, BvLit x, BvLit y, BvLit cin);
    // The level-5 note of a full-adder cell: how many of its inputs are constant.
    void log_sum_consts(BvLit x, BvLit y, BvLit cin);

    // --- word circuits; returned vectors come from the pool --------------
    void word_and(ClauseSink *s, BvLitList &dst, const BvLitList &a, const BvLitList &b);
    BvLitList *word_add(ClauseSink *s, const BvLitList &a, const BvLitList &b);
    BvLitList *word_neg(ClauseSink *s, const BvLitList &a);
    BvLit word_equal(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLit proxy);
    BvLitList *word_ult(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLit proxy);
    BvLitList *word_ule(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLit proxy);
    BvLitList *word_sl(ClauseSink *s, const BvLitList &a, const BvLitList &sh);
    BvLitList *word_sr(ClauseSink *s, const BvLitList &a, const BvLitList &sh, bool arithmetic);
    void word_udiv_simple(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLitList &q, BvLitList &r);
    void word_sdiv_simple(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLitList &q, BvLitList &r);
    void word_div_complete_semantics(ClauseSink *s, const BvLitList &divisor, BvLitList &result);
    static BvLitList fp_rounding(IEEEFloat::rounding_mode m);

    // --- services of the hooks -------------------------------------------
    BvLitList *new_BvLitList(const BvLitList &bits) { return bitvec_pool.copy(bits); }
    void add_to_cache(const Term_ *t, BvLitList *bits);
    [[noreturn]] void fail(ClauseSink *s, const Term_ *t);

    const Configuration::Theory::Bv *config;
    // The pool of the cached and temporary bit vectors (the base's pool).
    ListPool<BvLit> &bitvec_pool = pool;

private:
    void call_hook(ClauseSink *s, const Term_ *t, SymbolTag::tag tag);
    SymbolTag::tag tag_of(const Term_ *t) const;
    unsigned long width_of(const Term_ *t) const;
    BvLitList *arg_bits(const Term_ *t, size_t i) const { return lookup(t->children[i]); }
    BvLit proxy_of(ClauseSink *s, const Term_ *t);

    // Hooks and leaf translations.
    void word_constant(ClauseSink *s, const Term_ *t);
    bool generic_variable(ClauseSink *s, const Term_ *t);
    void word_variable(ClauseSink *s, const Term_ *t);
    void bool_variable(ClauseSink *s, const Term_ *t);
    void bool_true(ClauseSink *s, const Term_ *t);
    void bool_false(ClauseSink *s, const Term_ *t);
    void bool_not(ClauseSink *s, const Term_ *t);
    void bool_and(ClauseSink *s, const Term_ *t);
    void bool_or(ClauseSink *s, const Term_ *t);
    void bool_iff(ClauseSink *s, const Term_ *t);
    void word_equal_proxy(ClauseSink *s, const Term_ *t);
    void word_equal_noproxy(ClauseSink *s, const Term_ *t);
    void word_equal_hook(ClauseSink *s, const Term_ *t, bool use_proxy);
    void word_concat(ClauseSink *s, const Term_ *t);
    void word_sel(ClauseSink *s, const Term_ *t);
    void word_not(ClauseSink *s, const Term_ *t);
    void word_and_hook(ClauseSink *s, const Term_ *t);
    void word_or(ClauseSink *s, const Term_ *t);
    void word_xor(ClauseSink *s, const Term_ *t);
    void word_ult_hook(ClauseSink *s, const Term_ *t);
    void word_ule_hook(ClauseSink *s, const Term_ *t);
    void word_slt(ClauseSink *s, const Term_ *t);
    void word_sle(ClauseSink *s, const Term_ *t);
    void word_signed_cmp(ClauseSink *s, const Term_ *t, bool strict);
    void word_neg_hook(ClauseSink *s, const Term_ *t);
    void word_add_hook(ClauseSink *s, const Term_ *t);
    void word_sub(ClauseSink *s, const Term_ *t);
    void word_mul(ClauseSink *s, const Term_ *t);
    void word_mul_by_constant(ClauseSink *s, const Term_ *t);
    void word_mul_generic(ClauseSink *s, const Term_ *t);
    void word_udiv(ClauseSink *s, const Term_ *t);
    void word_urem(ClauseSink *s, const Term_ *t);
    void word_sdiv(ClauseSink *s, const Term_ *t);
    void word_srem(ClauseSink *s, const Term_ *t);
    void word_division(ClauseSink *s, const Term_ *t, bool is_signed, bool remainder);
    void word_lsl(ClauseSink *s, const Term_ *t);
    void word_lsr(ClauseSink *s, const Term_ *t);
    void word_asr(ClauseSink *s, const Term_ *t);
    BvLitList *word_shift(ClauseSink *s, const Term_ *t, int kind);
    void word_rol(ClauseSink *s, const Term_ *t);
    void word_ror(ClauseSink *s, const Term_ *t);
    void word_zext(ClauseSink *s, const Term_ *t);
    void word_sext(ClauseSink *s, const Term_ *t);
    void fp_variable(ClauseSink *s, const Term_ *t);
    void fp_rounding_variable(ClauseSink *s, const Term_ *t);
    void fp_as_ieeebv(ClauseSink *s, const Term_ *t);
    void fp_to_sbv(ClauseSink *s, const Term_ *t);
    void fp_to_ubv(ClauseSink *s, const Term_ *t);
    BvLitList *fp_to_bv(ClauseSink *s, const Term_ *t, unsigned long w);
};

} // namespace bv
} // namespace trux
