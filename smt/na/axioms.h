// What every lemma generator of the non-linear solver shares: the model
// evaluators through which candidate lemmas are checked against the current
// model, the filter through which a client may veto lemmas, the proof nodes
// of the lemmas, and the base class `AxiomsProvider` with the literal
// builders, the emission rule (`may_conflict`) and the protocol by which a
// lemma is assembled.
//
// A lemma is an implication written as a clause: premises enter negated,
// the disjuncts of the conclusion unchanged. Atoms are only `<=`, `=` and
// their negations (a < b is not(b <= a)).
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/proof.h"
#include "smt/la/termmapper.h"
#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
class LaSolverInterface;

namespace na {

using Op = la::LinearTerm::op;
using Clause = std::vector<TheoryLit>;
using ClauseList = std::vector<Clause>;
using ProofList = std::vector<proof::Proof *>;
using Stats = std::vector<std::pair<std::string, std::string>>;

// Values of terms in the current model.
class ModelEvaluator {
public:
    virtual ~ModelEvaluator() {}
    virtual void reset() = 0;
    // Writes the value of t and answers true, or answers false and writes
    // nothing.
    virtual bool get_model(const Term_ *t, QNumber &value) = 0;
    // Compares the values of a and b (their absolute values when
    // `absolute`); l_Undef when a value is missing or op is not one of the
    // six comparisons.
    virtual lbool cmp_model(const Term_ *a, const Term_ *b, Op op, bool absolute = false) = 0;
};

// Reads values from the linear-arithmetic solver's model, memoised until
// `reset` (also the absence of a value).
class LinearModelEvaluator : public ModelEvaluator {
public:
    LinearModelEvaluator(TermManager *mgr, LaSolverInterface *la) : mgr(mgr), la(la) {}
    ~LinearModelEvaluator() override { reset(); }
    void reset() override;
    bool get_model(const Term_ *t, QNumber &value) override;
    lbool cmp_model(const Term_ *a, const Term_ *b, Op op, bool absolute = false) override;
    size_t cache_size() const { return cache.size(); }

protected:
    TermManager *mgr;
    LaSolverInterface *la;
    hsh::HashMap<const Term_ *, QNumber *> cache;
};

// A client's veto over lemmas: a true answer suppresses the lemmas about
// the given term(s). The plain class vetoes nothing.
class AxiomsFilter {
public:
    virtual ~AxiomsFilter() {}
    virtual bool operator()(const Term_ *) { return false; }
    virtual bool operator()(const Term_ *, const Term_ *) { return false; }
    virtual bool operator()(const Term_ *, const Term_ *, const Term_ *) { return false; }
    // The symbol to use as the sine shift function, or null for the
    // solver's own.
    virtual const Symbol *get_sin_shift_symbol() { return nullptr; }
};

// Told the clause of every lemma the non-linear solver hands out; the plain
// class does nothing.
class AxiomsListener {
public:
    virtual ~AxiomsListener() {}
    virtual void operator()(const Clause &) {}
};

// The proof node of a non-linear lemma: a copy of its clause; the rule name
// tells the kind of lemma.
class NaProof : public proof::Proof {
public:
    explicit NaProof(const Clause &c) : clause(c) {}
    virtual const char *get_external_name() const = 0;
    Clause clause;
};

#define TRUX_NA_PROOF(cls, name)                                                                                      \
    class cls : public NaProof {                                                                                       \
    public:                                                                                                            \
        using NaProof::NaProof;                                                                                        \
        const char *get_external_name() const override { return name; }                                               \
    };
TRUX_NA_PROOF(MulSignLemma, "na-mul-sign")
TRUX_NA_PROOF(MulZeroLemma, "na-mul-zero")
TRUX_NA_PROOF(MulNeutralLemma, "na-mul-neutral")
TRUX_NA_PROOF(MulProportionalityLemma, "na-mul-proportionality")
TRUX_NA_PROOF(MulBoundLemma, "na-mul-bound")
TRUX_NA_PROOF(MulTangentLemma, "na-mul-tangent")
TRUX_NA_PROOF(MulMonotonicityLemma, "na-mul-monotonicity")
TRUX_NA_PROOF(ExpLemma, "na-exp")
TRUX_NA_PROOF(SinLemma, "na-sin")
TRUX_NA_PROOF(PiBoundsLemma, "na-pi-bound")
#undef TRUX_NA_PROOF

template <class P> void mkproof(TermManager *, ProofList *proofs, const Clause &c) { proofs->push_back(new P(c)); }

// Adds a literal (negated when `negate`: a premise) to the clause under
// construction; constants are dropped, and a true one answers false (the
// clause is trivially satisfied).
bool add_unless_true(TermManager *mgr, Clause &clause, TheoryLit lit, bool negate);

// The line through (x1, y1) and (x2, y2) as a term in x.
const Term_ *make_secant(TermManager *mgr, const Term_ *x, const QNumber &x1, const QNumber &y1, const QNumber &x2,
                         const QNumber &y2);

class AxiomsProvider {
public:
    AxiomsProvider(TermManager *mgr, ModelEvaluator *evaluator) : mgr(mgr), evaluator(evaluator) {}
    virtual ~AxiomsProvider() {}
    void set_axioms_filter(AxiomsFilter *f) { filter = f; }
    AxiomsFilter *get_axioms_filter() const { return filter; }

    // a * b, built without make-time normalisation.
    const Term_ *make_mul(const Term_ *a, const Term_ *b);
    const Term_ *make_neg(const Term_ *t);
    TheoryLit make_op(Op op, const Term_ *a, const Term_ *b);

    // The emission rule: true when the clause is false or unit in the model.
    // The values are those of the atoms; a flag is true for an atom that
    // enters the clause negated.
    static bool may_conflict(lbool premise, lbool conclusion);
    static bool may_conflict(lbool a, lbool b, lbool c, bool na, bool nb, bool nc);
    static bool may_conflict(lbool a, lbool b, lbool c, lbool d, bool na, bool nb, bool nc, bool nd);

    void begin_lemma(ClauseList &lemmas);
    void lemma_add_lit(TheoryLit l);
    template <class P> void end_lemma(uint64_t &counter, ProofList *proofs)
    {
        if (open) {
            ++counter;
            if (proofs)
                mkproof<P>(mgr, proofs, open->back());
        }
        open = nullptr;
    }
    // A clause of premises (a true flag: the literal enters negated) and
    // conclusions, emitted when ok (the checked atom values say it may
    // conflict); the number of clauses added.
    template <class P>
    size_t emit_clause(std::initializer_list<std::pair<TheoryLit, bool>> lits, bool ok, uint64_t &counter,
                       ClauseList &lemmas, ProofList *proofs)
    {
        if (!ok)
            return 0;
        size_t before = lemmas.size();
        begin_lemma(lemmas);
        for (const auto &l : lits)
            lemma_add_lit(l.second ? ~l.first : l.first);
        end_lemma<P>(counter, proofs);
        return lemmas.size() - before;
    }

protected:
    lbool cmp(const Term_ *a, const Term_ *b, Op op, bool absolute = false)
    {
        return evaluator->cmp_model(a, b, op, absolute);
    }
    const Term_ *num(const QNumber &q);
    TheoryLit leq(const Term_ *a, const Term_ *b);
    TheoryLit lt(const Term_ *a, const Term_ *b); // not(b <= a)
    TheoryLit eq(const Term_ *a, const Term_ *b);

    TermManager *mgr;
    ModelEvaluator *evaluator;
    ClauseList *open = nullptr;
    AxiomsFilter *filter = nullptr;
};

} // namespace na
} // namespace trux
