// The free coder: elimination of unconstrained terms. A constant that
// occurs once in the asserted formulas can take any value, and so can many
// operators applied to it (a bit-vector sum with one such operand, a
// conjunction of two such Booleans). Such a term is replaced by a fresh
// constant, its proxy (".free_<id>_"), and its definition is dropped;
// freedom propagates upwards through a worklist over the formula's parent
// links. Each replacement is recorded on the rewrite stack as an ad-hoc
// step (the model store computes input values that give the replaced term
// the proxy's value). When a later assertion mentions a free input again,
// the definitions that relied on it are restored.
//
// Per assertion: open_session, operator() (normally once), close_session;
// the caller conjoins the restored definitions with the result. A journal
// of undo steps follows the assertion stack's backtrack points.
#pragma once

#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <deque>
#include <vector>

namespace trux {

class TermManager;
class Logger;

class FreeCoder {
public:
    // Whether an application can take any value of its type, given which of
    // its operands count as free: declaration mode (true) asks the coder
    // which operands are free in this session; restoration mode (false)
    // which recorded free inputs still free the term.
    class test_fun {
    public:
        virtual ~test_fun() {}
        virtual bool operator()(const Term_ *t, bool declaration) = 0;
    };

    struct UndoStep {
        enum Kind { PROXY_DECLARED = 0, CONSTRAINT_RESTORED = 1, TERM_APPEARED = 2, BACKTRACK_POINT = 3 };
        Kind kind;
        const Term_ *term;
    };

    // src: the proxy; dst: the term it stands for (as rebuilt). Inactive
    // once the proxy's definition has been restored.
    class FreeCodeRewriteStep : public RewriteStep {
    public:
        FreeCodeRewriteStep(FreeCoder *c, const Term_ *p) : coder(c), proxy(p) {}
        void undo() override {}
        const Term_ *src() const override { return proxy; }
        const Term_ *dst() const override { return coder->proxied[proxy]; }
        RewriteStep *new_copy() const override { return new FreeCodeRewriteStep(coder, proxy); }
        void destroy() override { delete this; }
        bool is_adhoc() const override { return true; }
        bool is_active() const override { return !coder->restored.count(proxy); }

        FreeCoder *coder;
        const Term_ *proxy;
    };

    using TermSet = hsh::HashSet<const Term_ *>;
    using TermMap = hsh::HashMap<const Term_ *, const Term_ *>;

    FreeCoder(TermManager *mgr, RewriteStack *stack);
    virtual ~FreeCoder();
    FreeCoder(const FreeCoder &) = delete;
    FreeCoder &operator=(const FreeCoder &) = delete;

    void set_logger(Logger *l);

    void open_session();
    const Term_ *operator()(const Term_ *formula);
    // The conjunction of the definitions restored in this session.
    void close_session(const Term_ *&restored_constraints);

    void push_backtrack_point();
    void pop_backtrack_point();

    // A term the solver is given outside the assertions (an assumption
    // atom) constrains the constants it mentions: they count as appeared
    // from now on, and the definitions that relied on their freedom come
    // back. Returns the conjunction of those definitions, which the caller
    // asserts.
    const Term_ *restore_for_external_term(const Term_ *t);
    // A constant that the solver constrains outside the assertions for
    // good (a label that it assumes): it never counts as free, whatever
    // the backtracking.
    void set_protected(const Term_ *t) { previously_appeared.insert(t); }

    // A proxy, or a constant found free: the value calculators may choose
    // its value.
    virtual bool is_proxy_for_unconstrained_term(const Term_ *t) const { return proxied.count(t) != 0; }

    // Whether `input`, an argument of `term` (a replaced term as rebuilt),
    // is one of the inputs that freed it and is not restored: the value
    // calculator of `term` may choose its value. An input that frees
    // another replaced term is that term's to choose.
    bool frees(const Term_ *input, const Term_ *term) const
    {
        auto r = responsible_for.find(input);
        if (r == responsible_for.end() || restored.count(input))
            return false;
        auto p = proxied.find(r->second);
        return p != proxied.end() && p->second == term;
    }

    // Whether t (a constant or a proxy) is an input that frees a replaced
    // term and is not restored: the value calculator of that term chooses
    // its value.
    bool chooses_value_of(const Term_ *t) const { return responsible_for.count(t) && !restored.count(t); }

    bool is_free_in_this_session(const Term_ *t);
    bool child_still_frees_parent_in_current_session(const Term_ *child, const Term_ *parent);

    Logger &log(int level);
    bool has_not_previously_appeared(const Term_ *t) const { return !previously_appeared.count(t); }
    bool has_its_unconstraint_part_restored(const Term_ *t) const { return restored.count(t) != 0; }
    bool is_replaceable(const Term_ *t) const;
    bool has_lt_two_parents_in_this_session(const Term_ *t, const Term_ *&parent);
    bool is_still_a_child_of_term_in_this_session(const Term_ *child, const Term_ *parent);
    void remove_from_parent_list_for_this_session(const Term_ *child, const Term_ *parent);
    bool can_be_declared_replaceable(const Term_ *t);
    void declare_replaceable(const Term_ *t);
    const Term_ *return_proxy_for_unconstrained_term(const Term_ *t);
    const Term_ *replace_replaceable_terms(const Term_ *root);
    const Term_ *evaluate_according_to_replacabe_terms(const Term_ *root);
    const Term_ *calculate_constraints_that_must_be_restored();
    void restore_unconstraint_formula_for_proxy(const Term_ *t, const Term_ *&acc);

    bool is_in_queue(const Term_ *t) const { return queued.count(t) != 0; }
    void enqueue(const Term_ *t)
    {
        queue.push_back(t);
        queued.insert(t);
    }
    const Term_ *dequeue()
    {
        const Term_ *t = queue.front();
        queue.pop_front();
        queued.erase(t);
        return t;
    }

    TermManager *manager;
    bool owns_logger;
    Logger *logger;
    RewriteStack *rewrite_stack;
    std::vector<test_fun *> tests;
    std::deque<UndoStep> undo_steps;
    TermSet previously_appeared;
    TermSet restored;
    TermSet replaceable;
    TermMap responsible_for;
    TermMap proxied;
    TermSet appeared_in_session;
    const Term_ *constraints_to_restore;
    std::deque<const Term_ *> queue;
    TermSet queued;
    hsh::HashMap<const Term_ *, hsh::HashMap<const Term_ *, bool>> parents;
    std::vector<const Term_ *> arg_buffer;
    TermMap replaced_by;
    hsh::HashMap<const Term_ *, std::vector<const Term_ *>> free_children;
    std::vector<const Term_ *> proxies_declared;
    uint64_t calls_in_session;
    // Proxy -> the term declared replaceable, so that a pop withdraws the
    // declaration itself (the rebuilt term in proxied may differ).
    TermMap declared_term;
};

// Asks the tests in order; true at the first that accepts t.
bool apply_freerulers(std::vector<FreeCoder::test_fun *> &tests, const Term_ *t, bool declaration);

// The per-theory tests. Each check takes the term and the mode (true:
// declaration, false: restoration) and tells whether the operands it names
// count as free.
class BVFreeCoderTest : public FreeCoder::test_fun {
public:
    BVFreeCoderTest(TermManager *m, FreeCoder *c) : manager(m), coder(c) {}
    bool operator()(const Term_ *t, bool declaration) override;
    bool check_operand_free(const Term_ *t, bool declaration);
    bool check_both_operands_free(const Term_ *t, bool declaration);
    bool check_one_operand_free(const Term_ *t, bool declaration);
    bool check_both_operands_free_and_not_equal(const Term_ *t, bool declaration);
    bool check_one_operand_free_and_not_equal(const Term_ *t, bool declaration);
    bool check_bv_lt_operands(const Term_ *t, bool declaration);
    bool check_multiplication(const Term_ *t, bool declaration);
    TermManager *manager;
    FreeCoder *coder;

private:
    bool counts(const Term_ *t, unsigned i, bool declaration);
};

class BoolFreeCoderTest : public FreeCoder::test_fun {
public:
    BoolFreeCoderTest(TermManager *m, FreeCoder *c) : manager(m), coder(c) {}
    bool operator()(const Term_ *t, bool declaration) override;
    bool check_operand_free(const Term_ *t, bool declaration);
    bool check_both_operands_free(const Term_ *t, bool declaration);
    bool check_one_operand_free(const Term_ *t, bool declaration);
    bool check_term_ite(const Term_ *t, bool declaration);
    TermManager *manager;
    FreeCoder *coder;

private:
    bool counts(const Term_ *t, unsigned i, bool declaration);
};

class ArrayFreeCoderTest : public FreeCoder::test_fun {
public:
    ArrayFreeCoderTest(TermManager *m, FreeCoder *c) : manager(m), coder(c) {}
    bool operator()(const Term_ *t, bool declaration) override;
    bool is_read_free(const Term_ *t, bool declaration);
    bool is_write_free(const Term_ *t, bool declaration);
    TermManager *manager;
    FreeCoder *coder;

private:
    bool counts(const Term_ *t, unsigned i, bool declaration);
};

} // namespace trux
