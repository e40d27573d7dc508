// Terms, symbols and symbol tags of the SMT solver, and the term visitor.
// A Term_ is a hash-consed DAG node: within one term manager equal structure
// means equal pointer. Its children live inline behind the two header words
// and their number is the arity of its symbol. A term's id is greater than
// the ids of its children. Terms and symbols never change once entered.
#pragma once

#include "smt/terms/typeuniverse.h"
#include "smt/utils/cachecleaner.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trux {

struct Symbol {
    uint64_t id;
    const char *name;
    uint64_t arity;
    const Type *type;

    Symbol(uint64_t i, const char *n, uint64_t a, const Type *t) : id(i), name(n), arity(a), type(t) {}

    // The result type of a function symbol, the type of a constant.
    const Type *get_output_type() const { return arity ? type->get_component(type->components.size() - 1) : type; }
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
// Layout: id, symbol, then symbol->arity child pointers. Allocated only by
// the term bank with room for exactly its children.
struct Term_ {
    uint64_t id;
    const Symbol *symbol;
    const Term_ *children[];

    Term_(uint64_t i, const Symbol *s) : id(i), symbol(s) {}
    void set_child(uint64_t i, const Term_ *c) { children[i] = c; }

    uint64_t arity() const { return symbol->arity; }
    // (f a b ...), shared subterms written at each occurrence.
    std::string to_str() const;
    // (f _ _ ...): the head only.
    std::string to_shallow_str() const;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace hsh {
// Terms hash by id so that iteration order does not depend on addresses.
template <>
struct hash<const Term_ *> {
    size_t operator()(const Term_ *t) const { return static_cast<size_t>(t->id); }
};
template <>
struct hash<Term_ *> {
    size_t operator()(const Term_ *t) const { return static_cast<size_t>(t->id); }
};
} // namespace hsh

class Logger;
// A bare term written to a logger shows its shallow text: the top symbol
// with one " _" per child.
Logger &operator<<(Logger &log, const Term_ *t);
Logger &operator<<(Logger &log, Term_ *t);

struct SymbolTag {
    enum tag {
        UNKNOWN, TRUE, FALSE, AND, OR, NOT, IFF, PLUS, TIMES, DIVIDE, FLOOR, LEQ, EQ, ITE,
        INT_MOD_CONGR, BV_CONCAT, BV_EXTRACT, BV_NOT, BV_AND, BV_OR, BV_XOR, BV_ULT, BV_SLT,
        BV_ULE, BV_SLE, BV_COMP, BV_NEG, BV_ADD, BV_SUB, BV_MUL, BV_UDIV, BV_SDIV, BV_UREM,
        BV_SREM, BV_LSHL, BV_LSHR, BV_ASHR, BV_ROL, BV_ROR, BV_ZEXT, BV_SEXT, ARRAY_READ,
        ARRAY_WRITE, ARRAY_CONST, FP_EQ, FP_LT, FP_LE, FP_NEG, FP_ADD, FP_SUB, FP_MUL, FP_DIV,
        FP_SQRT, FP_ABS, FP_MIN, FP_MAX, FP_CAST, FP_ROUND_TO_INT, FP_FROM_SBV, FP_FROM_UBV,
        FP_TO_SBV, FP_TO_UBV, FP_AS_IEEEBV, FP_ISNAN, FP_ISINF, FP_ISZERO, FP_ISSUBNORMAL,
        FP_ISNORMAL, FP_ISNEG, FP_ISPOS, FP_FROM_IEEEBV, INT_FROM_UBV, INT_FROM_SBV, INT_TO_BV,
        PI, EXP, SIN, LOG, POW, ASIN, FORALL, EXISTS
    };
    // "SymbolTag::<NAME>"; "" for a value outside the enumeration.
    static std::string to_str(tag t);
};

// Results of a visitor callback.
enum VisitResult { STOP = 0, SKIP_CHILDREN = 1, DESCEND = 2 };

class TermVisitorCallback {
public:
    virtual ~TermVisitorCallback() {}
    virtual int visit(const Term_ *t, bool preorder)
    {
        (void)t;
        (void)preorder;
        return DESCEND;
    }
};

struct TermIdOf {
    uint64_t operator()(const Term_ *t) const { return t->id; }
};

// Iterative depth-first walk of the DAG below a term, one pre-order and one
// post-order call per distinct term. Marks: bit 2*id is "done" (post-order
// call made), bit 2*id+1 "open" (pre-order call made); a bit beyond the
// vector's end reads as clear. Only the marks of touched terms are cleared,
// so a large shared vector serves many short walks cheaply. Children are
// entered from the last to the first.
template <class Callback>
class TermVisitor {
public:
    Callback *callback;
    std::vector<bool> own_marks;
    std::vector<bool> *marks;
    std::vector<const Term_ *> touched;

    explicit TermVisitor(Callback *cb) : callback(cb), marks(&own_marks) {}
    // Uses a vector lent by the creator; it must be all clear between walks.
    TermVisitor(Callback *cb, std::vector<bool> *lent) : callback(cb), marks(lent) {}
    TermVisitor(const TermVisitor &) = delete;
    TermVisitor &operator=(const TermVisitor &) = delete;

    void visit(const Term_ *root, bool clear_marks)
    {
        CacheCleaner<Term_, std::vector<bool>, TermIdOf> cleaner(marks, &touched);
        cleaner.active = clear_marks;
        std::vector<const Term_ *> stack;
        stack.push_back(root);
        while (!stack.empty()) {
            const Term_ *t = stack.back();
            if (is_done(t)) {
                stack.pop_back();
                continue;
            }
            if (!is_open(t)) {
                int r = callback->visit(t, true);
                set_bit(2 * t->id + 1);
                touched.push_back(t);
                if (r == STOP) {
                    return;
                }
                if (r != SKIP_CHILDREN) {
                    bool pushed = false;
                    for (uint64_t i = 0, n = t->symbol->arity; i < n; ++i) {
                        if (!is_done(t->children[i])) {
                            stack.push_back(t->children[i]);
                            pushed = true;
                        }
                    }
                    if (pushed) {
                        continue;
                    }
                }
            }
            stack.pop_back();
            int r = callback->visit(t, false);
            set_bit(2 * t->id);
            if (r == STOP) {
                return;
            }
        }
    }

private:
    bool bit(uint64_t i) const { return i < marks->size() && (*marks)[i]; }
    bool is_done(const Term_ *t) const { return bit(2 * t->id); }
    bool is_open(const Term_ *t) const { return bit(2 * t->id + 1); }
    void set_bit(uint64_t i)
    {
        if (i >= marks->size()) {
            size_t want = 2 * (i / 2) + 2;
            size_t dbl = 2 * marks->size();
            marks->resize(dbl > want ? dbl : want, false);
        }
        (*marks)[i] = true;
    }
};

// The order of terms by unique id (a null first term counts as id 0; a null
// second term is never greater).
inline bool term_lt(const Term_ *a, const Term_ *b) { return b && (a ? a->id : 0) < b->id; }

} // namespace trux
