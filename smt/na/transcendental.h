// The transcendental part of the non-linear solver: exp(x), sin(x) and pi.
// The linear solver treats every application and pi as an opaque variable;
// at a check this solver compares the model value of each tracked term
// with exact rational bounds of the true value of the function at the
// model value of its argument, and refines violated terms with valid
// lemmas (written by `ExpAxioms`, `SinAxioms` and `PiAxioms`): basic facts,
// monotonicity, tangent lines and secants built from power-series
// enclosures, and bounds of pi.
//
// Sine arguments are reduced to one period: every sine term sin(x) gets a
// shifted argument s, the application of the shift function ".{sin.shift}"
// to x, with s in [-pi, pi), sin(x) = sin(s), and s = x - 2k*pi on
// [(2k-1)*pi, (2k+1)*pi) for the period index k that the model shows. The
// companion term sin(s) is refined at the model value of s.
//
// A model is never accepted on the strength of the linear model alone:
// `check` reports success without lemmas only when `check_sat` has proved,
// in an inner solver context, that the arithmetic literals of the trail
// hold for every value of the transcendental terms inside their proven
// bounds (so also for the true values).
#pragma once

#include "smt/na/powerseries.h"
#include "smt/na/transaxioms.h"
#include "smt/na/rationalapproximator.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"
#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class NaSolverInterface;
class LaSolverInterface;

namespace na {

class NtaSolver {
public:
    struct TermInfo {
        bool top_level = false;
        bool needs_precision = false;
        unsigned precision = 1;
        long count = 0;
        const Term_ *shifted = nullptr; // sin(s) for a sine term sin(x), s the shift of x
    };
    enum class Result { LEMMAS, CONFIRMED, UNKNOWN };
    using Bounds = PowerSeriesApproximator::Bounds;

    NtaSolver(Configuration::Theory::Na *config, TermManager *mgr, Logger *logger, LaSolverInterface *la,
              ModelEvaluator *evaluator);

    void set_logger(Logger *l) { logger = l; }
    void set_axioms_filter(AxiomsFilter *f);
    bool needed() const { return config->nta_enabled && !terms.empty(); }
    void tell_atom(const Term_ *atom);
    void retract_atom(const Term_ *atom);
    bool update_relevant(const Term_ *atom, bool adding);
    // The refinement loop: appends lemmas (and their proofs when `proofs`
    // is given), or proves the trail satisfiable (full checks only), or
    // gives up.
    Result check(bool full, const std::vector<TheoryLit> &trail, ClauseList &lemmas, ProofList *proofs);
    bool check_sat(const std::vector<TheoryLit> &trail);
    Bounds get_cur_bounds(const Term_ *t, unsigned precision);
    void increase_precision(bool all);
    void reset_precision();
    bool has_shift_vars(const Term_ *t) const;
    const Term_ *make_sin(const Term_ *t);
    Stats get_stats() const;

    bool is_exp(const Term_ *t) const { return t->symbol == exp_symbol; }
    bool is_sin(const Term_ *t) const { return t->symbol == sin_symbol; }
    bool is_shift(const Term_ *t) const { return t->symbol == sin_shift_symbol; }
    const hsh::HashMap<const Term_ *, TermInfo> &get_terms() const { return terms; }
    const Symbol *get_sin_shift_symbol() const { return sin_shift_symbol; }
    ExpAxioms &get_exp_axioms() { return exp_axioms; }
    const RationalApproximator &get_rat_approx() const { return rat_approx; }
    SinAxioms &get_sin_axioms() { return sin_axioms; }

private:
    friend struct ModelVarVisitor;
    bool value(const Term_ *t, QNumber &out) { return evaluator->get_model(t, out); }
    QNumber pi_lower();
    unsigned pi_precision() const;
    void mark_pi();
    size_t get_lemmas(bool basic, const Term_ *t, TermInfo &info, const Bounds &b);
    size_t get_basic_lemmas(const Term_ *t, TermInfo &info);
    size_t get_tangent_lemmas(const Term_ *t, TermInfo &info);
    size_t get_secant_lemmas(const Term_ *t, TermInfo &info);
    std::vector<std::pair<QNumber, unsigned>> candidate_points(const QNumber &x);
    Bounds sat_enclosure(const Term_ *t, const QNumber &c, unsigned prec);
    Bounds reduced_sin_enclosure(const QNumber &c, unsigned prec);
    Logger &log(int level);
    int verbosity() const;
    // Work of the tracking walk on one subterm, after its arguments.
    void track_subterm(const Term_ *u, bool adding, bool &found);
    // Marks of the tracking walks, all clear between walks.
    std::vector<bool> walk_marks;

    Configuration::Theory::Na *config;
    TermManager *mgr;
    Logger *logger;
    LaSolverInterface *la;
    ModelEvaluator *evaluator;
    const Symbol *exp_symbol;
    const Symbol *sin_symbol;
    const Symbol *sin_shift_symbol;
    const Term_ *pi;
    hsh::HashMap<const Term_ *, TermInfo> terms;
    RationalApproximator rat_approx;
    PowerSeriesApproximator ps_approx;
    ExpAxioms exp_axioms;
    SinAxioms sin_axioms;
    PiAxioms pi_axioms;
    struct QLess {
        bool operator()(const QNumber &a, const QNumber &b) const { return a < b; }
    };
    hsh::HashMap<const Term_ *, std::set<QNumber, QLess>> secant_points;
    std::map<const Term_ *, std::set<QNumber, QLess>, bool (*)(const Term_ *, const Term_ *)> shift_periods;
    static constexpr size_t max_shift_periods = 12;
    ClauseList *out = nullptr;
    ProofList *out_proofs = nullptr;

public:
    uint64_t axiom_check_count = 0, sat_check_count = 0;
    double axiom_check_time = 0, sat_check_time = 0;
};

} // namespace na
} // namespace trux
