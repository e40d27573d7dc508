// Term collectors shared by the linearization engines (uninterpreted
// constants, atoms), and the unsat-core reducers for the refinement of
// linearizations. Each reducer keeps, of a list of formulas, the part that
// one query under assumptions needed:
//   AxiomsReducer:     the lemmas whose instances at steps 0..k make a
//                      formula unsatisfiable;
//   AssignmentReducer: the literals of a Boolean assignment that still
//                      imply a formula.
// Formula i is switched by a label constant numbered i (".lm" / ".am" and
// the number); the numbering starts at 0 in every call, so one set of
// label constants serves every call. The core is not minimised further.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"

#include <memory>
#include <string>
#include <vector>

namespace trux {
class Environment;
class Configuration;
} // namespace trux

namespace trux::ic3 {

class OptionsManager;
class Unroller;

// Collects the uninterpreted constants of a term (numerals and
// interpreted constants such as pi excluded), in visiting order.
class UninterpretedConstantCollector : public TermVisitorCallback {
public:
    UninterpretedConstantCollector(TermManager *tm, std::vector<const Term_ *> &out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && t->arity() == 0 && tm_->is_constant(t->symbol) && !tm_->is_interpreted(t->symbol) &&
            !tm_->is_number(t->symbol)) {
            out_.push_back(t);
        }
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> &out_;
};

// Counts the atoms of a term, and collects them when given a list: Boolean
// subterms whose top symbol is no connective; the walk descends through
// connectives and non-Boolean terms, never into an atom (the visitor
// meets each subterm once).
class AtomCollector : public TermVisitorCallback {
public:
    AtomCollector(TermManager *tm, std::vector<const Term_ *> *out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (!preorder) return DESCEND;
        const Symbol *s = t->symbol;
        if (s->get_output_type() != tm_->bool_type || s == tm_->true_symbol || s == tm_->false_symbol ||
            s == tm_->and_symbol || s == tm_->or_symbol || s == tm_->not_symbol || s == tm_->iff_symbol) {
            return DESCEND;
        }
        ++count;
        if (out_) out_->push_back(t);
        return SKIP_CHILDREN;
    }
    unsigned long count = 0;

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
};

// A real or integer term as a sum of rational multiples of its
// non-arithmetic subterms (variables, applications, products of two
// non-numerals) plus a constant. The subterms are sorted by term id and
// have no zero coefficient.
struct LinearForm {
    std::vector<std::pair<const Term_ *, QNumber>> terms;
    QNumber constant;
};
LinearForm linear_form(TermManager *tm, const Term_ *t);
// A list of terms as "(t1 t2 ...)", for the engines' debug lines.
std::string term_list_str(const std::vector<const Term_ *> &ts);
// The form of a - b.
LinearForm linear_form(TermManager *tm, const Term_ *a, const Term_ *b);

class AxiomsReducer {
public:
    // The solver context shares tm, in which formula and lemmas live.
    AxiomsReducer(Logger *logger, OptionsManager *opts, TermManager *tm, Unroller *unroller);
    ~AxiomsReducer();

    // Appends the kept lemmas (untimed) to out_init and out_trans; an
    // initial-state lemma stands at step 0, a transition lemma at every
    // step 0..k. Prover::error (-1) when the query is not unsatisfiable.
    void operator()(const Term_ *formula, unsigned long k, const std::vector<const Term_ *> &init_lemmas,
                    const std::vector<const Term_ *> &trans_lemmas, std::vector<const Term_ *> &out_init,
                    std::vector<const Term_ *> &out_trans);
    const Term_ *create_assumption_label(unsigned long n);

private:
    OptionsManager *opts_;
    Logger *logger_;
    TermManager *tm_;
    Unroller *unroller_;
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
};

class AssignmentReducer {
public:
    // The solver context has a term manager of its own; the caller's terms
    // are copied into it.
    AssignmentReducer(Logger *logger, OptionsManager *opts, const TermManager *tm);
    ~AssignmentReducer();

    // Appends to out the literals of the assignment (the caller's terms)
    // that the refutation of "assignment and not formula" needed.
    // Prover::error (-1) when that query is not unsatisfiable.
    void operator()(const Term_ *formula, const std::vector<const Term_ *> &assignment,
                    std::vector<const Term_ *> &out);
    const Term_ *create_assumption_label(unsigned long n);

private:
    OptionsManager *opts_;
    Logger *logger_;
    const TermManager *tm_;
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
};

} // namespace trux::ic3
