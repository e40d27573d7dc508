// The preprocessing normaliser's rules: which rule families a solver
// environment loads into its TermNormalizer (selected by the bits of
// preprocessor.simplification), the array rules, the product-chain family
// with its shared per-session state, distributivity, pseudo-Boolean sums,
// and the two global rules over top-level conjunctions.
#pragma once

#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/termnormalizer.h"
#include "smt/utils/configuration.h"
#include "smt/utils/sharedptr.h"

#include <vector>

namespace trux {


// Fills norm with the rules that cfg->preprocessor.simplification selects:
// bit 2 the generated bit-vector rules, bit 4 the array rules, bit 16 the
// product-chain rules and distributivity, bit 32 the pseudo-Boolean rule,
// bit 8 the global rules. stack (may be null) receives the array-read
// eliminations. cfg and stack must outlive norm.
void register_preprocessing_normalizations(Configuration *cfg, TermNormalizer *norm, RewriteStack *stack);

// The generated bit-vector preprocessing rules in registration order; bv
// (may be null: hardware semantics) is read by the division-by-zero rules.
void make_preprocessing_bv_rules(const Configuration::Theory::Bv *bv, std::vector<TermNormalizer::norm_fun *> &out);

namespace norm {

using TermList = std::vector<const Term_ *>;

// Visitor callback of the constant-index test: every store reachable
// through array-sorted subterms has a numeral index.
struct ConstIndexVisitor {
    TermManager *mgr = nullptr;
    bool all_const = true;
    explicit ConstIndexVisitor(TermManager *m = nullptr) : mgr(m) {}
    int visit(const Term_ *t, bool preorder);
};

class RewriteRule_array : public TermNormalizer::norm_fun {
public:
    SymbolTag::tag get_applicant() override = 0;
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override = 0;
    std::string get_signature() override = 0;

protected:
    // Scratch space of the write-chain normalisation: the seen indices and
    // the kept stores.
    mutable TermList seen_indices_, kept_stores_;
    // Normalises whichever of x and y is a store; false when neither changes.
    bool normalize_pair(TermManager *mgr, const Term_ *x, const Term_ *y, const Term_ **nx, const Term_ **ny) const;
};

class RewriteRule_array_write_eq : public RewriteRule_array {
public:
    SymbolTag::tag get_applicant() override { return SymbolTag::EQ; }
    TermNormalizer::norm_group get_group() const override { return TermNormalizer::NORM_GROUP_ARRAY; }
    std::string get_signature() override { return "(store (store a i v) ...) >> (store a i v)"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
};

class RewriteRule_array_write_ite : public RewriteRule_array {
public:
    SymbolTag::tag get_applicant() override { return SymbolTag::ITE; }
    std::string get_signature() override { return "(store (store a i v) ...) >> (store a i v)"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
};

class RewriteRule_array_write_uf : public RewriteRule_array {
public:
    SymbolTag::tag get_applicant() override { return SymbolTag::UNKNOWN; }
    std::string get_signature() override { return "(store (store a i v) ...) >> (store a i v)"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;

private:
    mutable TermList args_;
};

// Reads from store chains with numeral indices become ite nests over the
// base array; each replaced read is recorded on the rewrite stack.
class RewriteRule_array_read : public RewriteRule_array {
public:
    explicit RewriteRule_array_read(RewriteStack *s) : stack_(s) {}
    SymbolTag::tag get_applicant() override { return SymbolTag::ARRAY_READ; }
    std::string get_signature() override { return "(select (store a i v) ...) >> (select a i)"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
    const Term_ *eliminate_read(TermManager *mgr, const Term_ *a, const Term_ *i) const;
    const Term_ *find_in_cache(const Term_ *t) const;

private:
    mutable hsh::HashMap<const Term_ *, const Term_ *> cache_;
    RewriteStack *stack_;
    mutable ConstIndexVisitor const_index_;
    mutable TermVisitor<ConstIndexVisitor> const_index_visitor_{&const_index_};
};

// Product chains: numeric factors collected into one coefficient in front,
// the other factors multiplied in a balanced tree ordered by term id.
class RewriteRule_mult_chain : public TermNormalizer::norm_fun {
public:
    struct State {
        TermList work;
        TermList products;
        TermList leaves;
        hsh::HashMap<const Term_ *, const Term_ *> cache;
        hsh::HashSet<const Term_ *> visited;
        std::vector<bool> marks;
    };

    explicit RewriteRule_mult_chain(const SharedPtr<State> &s) : state(s) {}
    SymbolTag::tag get_applicant() override { return SymbolTag::UNKNOWN; }
    TermNormalizer::norm_group get_group() const override { return TermNormalizer::NORM_GROUP_ARITH; }
    std::string get_signature() override { return "(* (* (* c a) d) b) >> (* (* a b) (* c d))"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
    void get_ntimes_args(TermManager *mgr, const Term_ *p, TermList &out, TermList &stack) const;

    SharedPtr<State> state;
};

#define TRUX_MULT_CHAIN_VARIANT(TAG)                                                              \
    class RewriteRule_mult_chain_##TAG : public RewriteRule_mult_chain {                          \
    public:                                                                                       \
        using RewriteRule_mult_chain::RewriteRule_mult_chain;                                     \
        SymbolTag::tag get_applicant() override { return SymbolTag::TAG; }                        \
    };
TRUX_MULT_CHAIN_VARIANT(EQ)
TRUX_MULT_CHAIN_VARIANT(LEQ)
TRUX_MULT_CHAIN_VARIANT(ITE)
TRUX_MULT_CHAIN_VARIANT(PLUS)
TRUX_MULT_CHAIN_VARIANT(FLOOR)
TRUX_MULT_CHAIN_VARIANT(INT_MOD_CONGR)
TRUX_MULT_CHAIN_VARIANT(UNKNOWN)
TRUX_MULT_CHAIN_VARIANT(ARRAY_READ)
TRUX_MULT_CHAIN_VARIANT(ARRAY_WRITE)
TRUX_MULT_CHAIN_VARIANT(ARRAY_CONST)
#undef TRUX_MULT_CHAIN_VARIANT

// Empties the product cache at the end of every normalisation session.
class MultChain_session_handler : public TermNormalizer::session_fun {
public:
    explicit MultChain_session_handler(const SharedPtr<RewriteRule_mult_chain::State> &s) : state(s) {}
    void end() override;
    SharedPtr<RewriteRule_mult_chain::State> state;
};

class RewriteRule_mult_distributivity : public TermNormalizer::norm_fun {
public:
    SymbolTag::tag get_applicant() override { return SymbolTag::TIMES; }
    std::string get_signature() override { return "(* (+ a b) (+ c d)) >> (+ (* a c) (* b c) (* a d) (* b d))"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
};

// A bound on a sum of (ite c 1 0) terms becomes a cardinality network.
class RewriteRule_pb_ite_sum : public TermNormalizer::norm_fun {
public:
    SymbolTag::tag get_applicant() override { return SymbolTag::LEQ; }
    std::string get_signature() override { return "(<= (+ (ite t1 1 0) ... (ite tn 1 0)) k) >> (at_most_k t1 ... tn)"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
    // The conditions of a sum of (ite c 1 0) leaves, rightmost first.
    static bool is_pb_true_count(TermManager *mgr, const Term_ *t, TermList &conds);
};

// A conjunction with a literal and its negation is false.
class GlobalRewriteRule_contradiction_and : public TermNormalizer::global_norm_fun {
public:
    SymbolTag::tag get_applicant() override { return SymbolTag::AND; }
    std::string get_signature() override { return "(and ... t ... (not t)) >> false"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
};

// Opposite bounds (<= x y) and (<= y x) among the conjuncts become x = y.
class GlobalRewriteRule_leq_geq_eq : public TermNormalizer::global_norm_fun {
public:
    SymbolTag::tag get_applicant() override { return SymbolTag::AND; }
    std::string get_signature() override { return "(and (>= t) (<= t)) >> (= t)"; }
    bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const override;
};

} // namespace norm
} // namespace trux
