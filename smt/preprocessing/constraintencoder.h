// The constraint encoder: the last preprocessing stage before
// clausification. Operators that reach the engine through defining
// constraints (term if-then-else, congruences, floor, products over
// if-then-else, division, transcendental functions, integer/bit-vector
// conversions, and, by configuration, division by zero and floating-point
// corner cases) are handed to one encoder object per symbol tag, which
// appends Boolean constraints that pin the operator's meaning down in terms
// the theory solvers decide. The driver walks the formula once (each
// distinct term once, a term before its arguments), collects the
// constraints and returns the formula conjoined with them. With constr
// abstraction on, every encoded term is then replaced by a fresh constant
// (".constr<id>") and the replacement is recorded on the rewrite stack.
#pragma once

#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/term.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <sstream>
#include <vector>

namespace trux {

class TermManager;
class TerminationTest;
class TermIteEncoder;
namespace itp {
class AtomClassifier;
}

class ConstraintEncoder {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    struct config {
        bool constr_abstraction = false;
        bool ite_simplification = false;
        bool ite_minimization = false;
        long ite_minimization_call_limit = 0;
        bool bv_div_by_zero_uf = false;
        bool fp_minmax_zero_uf = false;
        bool times_zero_line = false;
        bool div_by_zero_uf = false;
        bool fp_to_bv_overflow_uf = false;
    };

    using TermList = std::vector<const Term_ *>;
    using TermSet = hsh::HashSet<const Term_ *>;

    // The encoder of one operator. t is an application of it and out is null
    // on entry; the encoder appends constraints, records fresh constants in
    // added, may set out to a term that replaces t in the formula, and
    // answers whether t counts as encoded (abstracted under constr
    // abstraction).
    class enc_fun {
    public:
        virtual ~enc_fun() {}
        virtual SymbolTag::tag get_tag() const = 0;
        virtual bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, TermList &constraints,
                                TermSet &added) = 0;
    };

    // Runs several encoders on one tag; unless apply_all, the first one
    // that answers true ends the run.
    class chain_enc : public enc_fun {
    public:
        chain_enc(SymbolTag::tag t, bool all) : tag(t), apply_all(all) {}
        ~chain_enc() override;
        SymbolTag::tag get_tag() const override { return tag; }
        bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, TermList &constraints,
                        TermSet &added) override;

        SymbolTag::tag tag;
        bool apply_all;
        std::vector<enc_fun *> encoders;
    };

    ConstraintEncoder(TermManager *mgr, const config &cfg, RewriteStack *stack);
    ~ConstraintEncoder();
    ConstraintEncoder(const ConstraintEncoder &) = delete;
    ConstraintEncoder &operator=(const ConstraintEncoder &) = delete;

    // The formula conjoined with all its defining constraints.
    const Term_ *operator()(const Term_ *t);
    // The encoded term; its constraints are appended to *out (dropped when
    // out is null).
    const Term_ *encode(const Term_ *t, TermList *out);
    // Forgets everything memoised and switches to stack.
    void reset(RewriteStack *stack);
    void set_termination_test(const TerminationTest *t);
    // The classifier whose current interpolation group names the constr
    // constants (read at each naming); null for no group suffix.
    void set_classifier(itp::AtomClassifier *c) { classifier = c; }
    const TermSet &get_added_constants() const { return added_constants; }

    int visit(const Term_ *t, bool preorder);
    const Term_ *make_constr_const(const Term_ *t);

    TermManager *mgr;
    config cfg;
    RewriteStack *rewrite_stack;
    const TerminationTest *termination_test;
    TermList constraints;
    hsh::HashMap<const Term_ *, const Term_ *> results;
    hsh::HashMap<int, enc_fun *> encoders;
    TermIteEncoder *ite_encoder;
    itp::AtomClassifier *classifier;
    TermVisitor<ConstraintEncoder> visitor;
    TermSet added_constants;
    std::vector<bool> own_marks;
    TermList abstracted;
    // Positions in constraints of the definitions of replaced terms (they
    // speak of the term and of its replacement both).
    std::vector<bool> defining;

private:
    void install(enc_fun *e);
    // Replaces the replaced terms in f and in every constraint that is not
    // a definition of one.
    const Term_ *replace_results(const Term_ *f);
    const Term_ *abstract(const Term_ *f, TermList *extra, size_t from);
    hsh::HashMap<const Term_ *, const Term_ *> subst_map_;
};

// Term if-then-else: the encoder (two constraints per ite) and the
// simplifier that runs before every encoding walk: an optional aggressive
// minimisation that drops ites decided by an enclosing condition, and
// optional basic simplifications (nested-ite merges, and two-argument
// predicates over ite trees of constants turned into Boolean formulas).
class TermIteEncoder : public ConstraintEncoder::enc_fun {
public:
    // (predicate symbol, first argument, second argument)
    struct SimpleConvKey {
        const Symbol *symbol;
        const Term_ *first;
        const Term_ *second;
        bool operator==(const SimpleConvKey &o) const
        {
            return symbol == o.symbol && first == o.first && second == o.second;
        }
        size_t hash() const { return (first->id << 32) + second->id + symbol->id; }
    };

    TermIteEncoder(TermManager *mgr, bool minimize, long call_limit, bool basic);
    SymbolTag::tag get_tag() const override { return SymbolTag::ITE; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;

    const Term_ *simplify(const Term_ *t);
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    int visit(const Term_ *t, bool preorder);

    // Minimisation, iterative; dropped counts the ites whose else-branch
    // was dropped.
    const Term_ *aggressively_simplify(const Term_ *t, uint64_t &dropped, bool &changed);
    const Term_ *do_basic_simplifications(const Term_ *t);
    int visit_simpl_1(const Term_ *t, bool preorder);
    int visit_simpl_2(const Term_ *t, bool preorder);
    const Term_ *do_trivial_ite_simplifications(const Term_ *t);
    const Term_ *do_simplify_special_case(const Term_ *t);
    bool can_use_simple_conversion(const Term_ *t) const;
    const Term_ *do_simple_conversion(const Term_ *t);
    const Term_ *do_simple_conversion(const Term_ *t, const Term_ *a, const Term_ *b);
    const Term_ *make_bool_ite(const Term_ *c, const Term_ *a, const Term_ *b);

    TermManager *mgr;
    const TerminationTest *termination_test;
    bool minimize;
    long call_limit;
    uint64_t calls;
    hsh::HashMap<const Term_ *, const Term_ *> first_pass_cache;
    hsh::HashMap<const Term_ *, const Term_ *> conversion_pass_cache;
    hsh::HashSet<const Term_ *> assumed;
    hsh::HashSet<const Term_ *> unchanged;
    hsh::HashMap<SimpleConvKey, const Term_ *> conversion_cache;
    bool basic;
    int32_t mode;
    TermVisitor<TermIteEncoder> visitor;
    std::vector<const Term_ *> args;

private:
    void poll() const;
    bool is_connective(const Symbol *s) const;
    bool is_bool(const Term_ *t) const;
    struct ConvEntry {
        SimpleConvKey key;
        bool taken;
    };
    std::vector<ConvEntry> conv_stack_;
    std::vector<const Term_ *> explore_;
    hsh::HashSet<const Term_ *> explore_seen_;
    TermVisitor<TermIteEncoder> conv_visitor_;
};

// --- arithmetic and transcendental encoders ---------------------------------

class DivideEncoder : public ConstraintEncoder::enc_fun {
public:
    explicit DivideEncoder(bool uf = false) : use_uf(uf) {}
    SymbolTag::tag get_tag() const override { return SymbolTag::DIVIDE; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    const Symbol *uf_symbol = nullptr;
    bool use_uf;
};

// Under the zero semantics of division by zero, x / 0 is 0, so the integer
// remainder by zero, which the SMT-LIB reader leaves to a function of the
// dividend of its own (".uf.mod"), is the dividend: x - 0 * (x div 0).
class RemainderByZeroEncoder : public ConstraintEncoder::enc_fun {
public:
    SymbolTag::tag get_tag() const override { return SymbolTag::UNKNOWN; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
};

#define TRUX_SIMPLE_ENCODER(NAME, TAG)                                                            \
    class NAME : public ConstraintEncoder::enc_fun {                                              \
    public:                                                                                       \
        SymbolTag::tag get_tag() const override { return SymbolTag::TAG; }                        \
        bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out,                      \
                        ConstraintEncoder::TermList &constraints, ConstraintEncoder::TermSet &added) override; \
    };
TRUX_SIMPLE_ENCODER(FloorEncoder, FLOOR)
TRUX_SIMPLE_ENCODER(TimesZeroLineEncoder, TIMES)
TRUX_SIMPLE_ENCODER(PowEncoder, POW)
TRUX_SIMPLE_ENCODER(LogEncoder, LOG)
TRUX_SIMPLE_ENCODER(ASinEncoder, ASIN)
#undef TRUX_SIMPLE_ENCODER

// a and b congruent modulo n: a = b + n * x when it holds, a = y + b + n * x
// with 1 <= y <= n - 1 when it does not (x, y fresh integer constants).
class IntModCongrEncoder : public ConstraintEncoder::enc_fun {
public:
    SymbolTag::tag get_tag() const override { return SymbolTag::INT_MOD_CONGR; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    QNumber modulus;
    std::ostringstream name_buffer;
};

class TimesIteEncoder : public ConstraintEncoder::enc_fun {
public:
    SymbolTag::tag get_tag() const override { return SymbolTag::TIMES; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    // Path conditions and numeral leaves of an ite tree, else-branches
    // first; fails on a non-numeral leaf or an ite met twice.
    bool collect_terminals(TermManager *mgr, const Term_ *s, ConstraintEncoder::TermList &conds,
                           ConstraintEncoder::TermList &leaves);
    void add_axioms(TermManager *mgr, const Term_ *t, const Term_ *other, const ConstraintEncoder::TermList &conds,
                    const ConstraintEncoder::TermList &leaves, ConstraintEncoder::TermList &constraints);
};

// --- bit-vector and floating-point encoders -----------------------------------

// int2bv: the integer is the bit value plus a multiple of 2^w (fresh y).
class IntToBvEncoder : public ConstraintEncoder::enc_fun {
public:
    SymbolTag::tag get_tag() const override { return SymbolTag::INT_TO_BV; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    std::ostringstream name_buffer;
};

// int_from_ubv / int_from_sbv: the bits summed into an integer.
class IntFromBvEncoder : public ConstraintEncoder::enc_fun {
public:
    explicit IntFromBvEncoder(SymbolTag::tag t) : tag(t) {}
    SymbolTag::tag get_tag() const override { return tag; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    SymbolTag::tag tag;
};

// Division and remainder by zero as a function of the dividend.
class BvDivEncoder : public ConstraintEncoder::enc_fun {
public:
    explicit BvDivEncoder(SymbolTag::tag t) : tag(t) {}
    SymbolTag::tag get_tag() const override { return tag; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    const Symbol *get_uf_div(TermManager *mgr, unsigned long w);
    SymbolTag::tag tag;
    hsh::HashMap<unsigned long, const Symbol *> uf_by_width;
};

// fp.min / fp.max of two zeros of opposite sign: an unspecified zero.
class FpMinMaxEncoder : public ConstraintEncoder::enc_fun {
public:
    explicit FpMinMaxEncoder(SymbolTag::tag t) : tag(t) {}
    SymbolTag::tag get_tag() const override { return tag; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    const Symbol *get_uf_minmax(TermManager *mgr, unsigned long e, unsigned long m);
    SymbolTag::tag tag;
    hsh::HashMap<uint64_t, const Symbol *> uf_by_format;
};

// fp_to_sbv / fp_to_ubv: replaced by a function application that equals
// the conversion in range and is unconstrained out of range.
class FpToBvEncoder : public ConstraintEncoder::enc_fun {
public:
    explicit FpToBvEncoder(SymbolTag::tag t) : tag(t) {}
    SymbolTag::tag get_tag() const override { return tag; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ *&out, ConstraintEncoder::TermList &constraints,
                    ConstraintEncoder::TermSet &added) override;
    SymbolTag::tag tag;
};

} // namespace trux
