// Base class of every theory solver and the objects the solvers exchange:
// theory literals and equalities derived by one solver for the others.
// The theory manager talks to its solvers only through this interface;
// operations a solver does not override either do nothing or throw
// TheorySolver::error with a fixed message.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/utils/exception.h"
#include "smt/dpll/dpllclause.h"

#include <string>
#include <utility>
#include <vector>

namespace trux {

struct Term_;
class TermManager;
class Logger;
class TerminationTest;
class PolarityChecker;
class ProofManager;
class ExternalProof;
class TheoryEqPropagator;

namespace proof {
class Proof;
}
namespace dpll {
namespace proof {
class TheoryProof;
}
} // namespace dpll
namespace itp {
class AtomClassifier;
class TheoryAtomClassifier;
class EqItpMap;
} // namespace itp
namespace opt {
class OptSearch;
class LaOptSearch;
}

// No literal.
inline const TheoryLit tlit_Undef(nullptr, false);

// Logging adaptor: "(not atom)" for a negative literal, the atom alone
// otherwise; the atom is printed as outterm prints it.
struct outtlit {
    const TermManager *mgr;
    TheoryLit lit;
};
std::ostream &operator<<(std::ostream &out, const outtlit &l);

// Logging adaptor for a list of literals: "[ ", each literal as outtlit
// followed by a blank, then "]".
struct outtlitlist {
    const TermManager *mgr;
    const std::vector<TheoryLit> *lits;
};
std::ostream &operator<<(std::ostream &out, const outtlitlist &l);

// An equality one solver derived and the others may use. A plain equality
// carries no reason; subclasses explain themselves.
class TheoryEq {
public:
    TheoryEq(const Term_ *l, const Term_ *r) : lhs(l), rhs(r) {}
    virtual ~TheoryEq() {}
    virtual bool explain(std::vector<TheoryLit> &reasons, dpll::proof::TheoryProof **proof);
    // A plain copy with the smaller term id first.
    virtual TheoryEq *new_copy() const;
    virtual void destroy() { delete this; }
    // "Teq(= lhs rhs)".
    std::string to_str() const;

    const Term_ *lhs;
    const Term_ *rhs;
};

// Two equalities are the same key when they have the same two terms in the
// same order (canonical copies put the smaller term id first).
struct TheoryEq_eq {
    bool operator()(const TheoryEq *a, const TheoryEq *b) const { return a->lhs == b->lhs && a->rhs == b->rhs; }
};

class TheorySolver {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };
    // Thrown by a solver that can neither refute the current model nor
    // extend it (the non-linear refinement finding no new lemma): the
    // answer is unknown, and the search that met it is abandoned.
    class unknown : public Exception {
    public:
        explicit unknown(const std::string &msg) : Exception(msg, false) {}
    };

    struct LemmaResult {
        enum {
            LEMMA_PERMANENT = 1,
            LEMMA_INTERFACE_EQ = 2,
            LEMMA_DECISION_DEP = 4,
            LEMMA_CLASSIFY_ATOMS = 8,
            LEMMA_NO_GHOST = 16,
            LEMMA_PROBLEM_VARS = 32,
            // The first literal's variable is decided before any other,
            // true first, at every decision point of every later search.
            LEMMA_PREFER_FIRST = 64
        };
        void *handle = nullptr;
        int32_t flags = 0;
        const Term_ *term = nullptr;
    };

    // What tell_atom reports: the atom is in the solver's language, and the
    // solver wants its truth values.
    struct TellResult {
        bool own = false;
        bool wants_values = false;
    };

    explicit TheorySolver(TermManager *mgr);
    virtual ~TheorySolver();
    TheorySolver(const TheorySolver &) = delete;
    TheorySolver &operator=(const TheorySolver &) = delete;

    virtual const char *get_name() const { return ""; }
    virtual bool is_euf_extension() const { return false; }
    virtual void set_logger(Logger *l);
    virtual void set_termination_test(const TerminationTest *t) { termination_test = t; }
    virtual void set_eq_propagator(TheoryEqPropagator *) {}
    virtual void set_polarity_checker(const PolarityChecker *p) { polarity_checker = p; }
    virtual TellResult tell_atom(const Term_ *) { return TellResult(); }
    virtual void retract_atom(const Term_ *atom);
    virtual void new_decision_level() {}
    virtual void cancel_until(int) {}
    virtual void push_backtrack_point() {}
    virtual void pop_backtrack_point() {}
    virtual bool assume(TheoryLit) { return true; }
    virtual bool assume(TheoryEq *) { return true; }
    virtual bool check(bool) { return true; }
    virtual void get_conflict(std::vector<TheoryLit> &);
    virtual proof::Proof *get_conflict_proof();
    virtual TheoryLit get_next_implied() { return tlit_Undef; }
    virtual bool get_explanation(TheoryLit, bool, std::vector<TheoryLit> &);
    virtual proof::Proof *get_implied_proof(TheoryLit);
    virtual bool has_lemmas() { return false; }
    virtual LemmaResult get_lemma(std::vector<TheoryLit> &);
    virtual proof::Proof *get_lemma_proof(void *);
    virtual void retract_lemma(void *);
    virtual void build_model() {}
    virtual const Term_ *get_model_value(const Term_ *) { return nullptr; }
    virtual int get_model_value_hint(const Term_ *) { return -1; }
    // A rational value for a term that has no exact one (an exp or sine
    // application at a numeral, pi), chosen so that the solver's model
    // stays a model; null when the solver gives none.
    virtual const Term_ *get_approximate_value(const Term_ *) { return nullptr; }
    virtual void build_abstract_model();
    virtual lbool equal_in_model(const Term_ *a, const Term_ *b);
    virtual bool is_alien(const Term_ *);
    virtual void notify_interface_term(const Term_ *) {}
    virtual void retract_interface_term(const Term_ *) {}
    virtual bool is_interesting_interface_equality(const Term_ *, const Term_ *) { return false; }
    virtual std::vector<std::pair<std::string, std::string>> get_stats() const { return {}; }
    virtual void set_classifier(itp::AtomClassifier *c) { classifier = c; }
    virtual const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *, proof::Proof *);
    virtual std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *, proof::Proof *,
                                                                        itp::EqItpMap &);
    virtual ExternalProof *get_external_proof(ProofManager *, proof::Proof *) { return nullptr; }
    virtual bool optimization_set(opt::OptSearch *) { return false; }
    virtual bool optimization_unset() { return false; }
    virtual bool optimization_store_optimum() { return false; }

    // Starts a message in the solver's log section at a level.
    Logger &log(int level, const char *section);

protected:
    TermManager *term_manager;
    Logger *logger;
    bool owns_logger;
    const TerminationTest *termination_test = nullptr;
    const PolarityChecker *polarity_checker = nullptr;
    itp::AtomClassifier *classifier = nullptr;
};

} // namespace trux
