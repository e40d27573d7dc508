// The transcendental part of the non-linear solver: exp(x), sin(x) and pi.
// The linear solver treats every application and pi as an opaque variable;
// at a check this solver compares the model value of each tracked term
// with exact rational bounds of the true value of the function at the
// model value of its argument, and refines violated terms with valid
// lemmas: basic facts (signs, exp(0) = 1, sin bounded by 1, ...),
// monotonicity, tangent lines and secants built from power-series
// enclosures, and bounds of pi. Every lemma holds for all real values of
// its variables; sine tangents and secants carry numeral premises that keep
// their argument inside one half period (within the proven lower bound of
// pi), so no argument reduction is needed for them to be valid.
//
// A model is never accepted on the strength of the linear model alone:
// `check` reports success without lemmas only when `check_sat` has proved,
// in an inner solver context, that the arithmetic literals of the trail
// hold for every value of the transcendental terms inside their proven
// bounds (so also for the true values).
#pragma once

#include "smt/na/powerseries.h"
#include "smt/na/rationalapproximator.h"
#include "smt/numbers/qnumber.h"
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
class TheoryEq;

namespace na {

class NtaSolver {
public:
    struct TermInfo {
        bool top_level = false;
        bool needs_precision = false;
        unsigned precision = 1;
        long count = 0;
    };
    enum class Result { LEMMAS, CONFIRMED, UNKNOWN };
    using Bounds = PowerSeriesApproximator::Bounds;

    NtaSolver(Configuration::Theory::Na *config, TermManager *mgr, LaSolverInterface *la, NaSolverInterface *owner);

    bool needed() const { return config->nta_enabled && !terms.empty(); }
    void tell_atom(const Term_ *atom);
    void retract_atom(const Term_ *atom);
    // The refinement loop: appends lemmas, or proves the trail satisfiable
    // (full checks only), or gives up.
    Result check(bool full, const std::vector<TheoryLit> &trail, const std::vector<TheoryEq *> &eqs,
                 std::vector<std::vector<TheoryLit>> &lemmas);
    bool check_sat(const std::vector<TheoryLit> &trail, const std::vector<TheoryEq *> &eqs);
    Bounds get_cur_bounds(const Term_ *t, unsigned precision);
    void increase_precision(bool all);
    void reset_precision();
    std::vector<std::pair<std::string, std::string>> get_stats() const;

    bool is_exp(const Term_ *t) const { return t->symbol == exp_symbol; }
    bool is_sin(const Term_ *t) const { return t->symbol == sin_symbol; }
    const std::map<const Term_ *, TermInfo, bool (*)(const Term_ *, const Term_ *)> &get_terms() const
    {
        return terms;
    }

    // Lemma generators (each returns the number of clauses appended).
    size_t exp_initial(const Term_ *e);
    size_t exp_monotonicity(const Term_ *e1, const Term_ *e2);
    size_t exp_tangent(const Term_ *e, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p);
    size_t exp_secant(const Term_ *e, const QNumber &a, const Bounds &fa, const QNumber &b, const Bounds &fb,
                      unsigned p);
    bool no_exp_intersection(const QNumber &m, const QNumber &q);
    size_t sin_initial(const Term_ *s);
    size_t sin_tangent(const Term_ *s, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p);
    size_t sin_secant(const Term_ *s, const QNumber &a, const Bounds &fa, const QNumber &b, const Bounds &fb,
                      unsigned p);
    size_t pi_bounds(const Bounds &b);

private:
    struct CLit {
        const Term_ *f;
        bool positive;
    };
    void update_relevant(const Term_ *atom, bool adding);
    size_t emit(std::vector<CLit> lits, uint64_t &counter);
    lbool eval(const Term_ *atom);
    bool value(const Term_ *t, QNumber &out);
    const Term_ *num(const QNumber &q);
    const Term_ *le(const Term_ *a, const Term_ *b);
    const Term_ *lt(const Term_ *a, const Term_ *b);
    const Term_ *eq(const Term_ *a, const Term_ *b);
    const Term_ *line(const QNumber &m, const Term_ *x, const QNumber &q);
    const Term_ *secant(const Term_ *x, const QNumber &x1, const QNumber &y1, const QNumber &x2, const QNumber &y2);
    QNumber pi_lower();
    size_t get_lemmas(bool basic, const Term_ *t, TermInfo &info, const Bounds &b);
    size_t get_basic_lemmas(const Term_ *t);
    size_t get_tangent_lemmas(const Term_ *t, TermInfo &info);
    size_t get_secant_lemmas(const Term_ *t, TermInfo &info);
    std::vector<std::pair<QNumber, unsigned>> candidate_points(const QNumber &x);
    Logger &log(int level);

    Configuration::Theory::Na *config;
    TermManager *mgr;
    LaSolverInterface *la;
    NaSolverInterface *owner;
    const Term_ *pi;
    const Symbol *exp_symbol;
    const Symbol *sin_symbol;
    std::map<const Term_ *, TermInfo, bool (*)(const Term_ *, const Term_ *)> terms;
    RationalApproximator rat_approx;
    PowerSeriesApproximator ps_approx;
    std::map<const Term_ *, std::set<QNumber, bool (*)(const QNumber &, const QNumber &)>,
             bool (*)(const Term_ *, const Term_ *)>
        secant_points;
    std::vector<std::vector<TheoryLit>> *out = nullptr;

public:
    uint64_t exp_initial_count = 0, exp_tangent_count = 0, exp_secant_count = 0, exp_monotonicity_count = 0;
    uint64_t sin_initial_count = 0, sin_tangent_count = 0, sin_secant_count = 0, pi_bound_count = 0;
    uint64_t axiom_check_count = 0, sat_check_count = 0, sat_check_success = 0;
    // For tests: the satisfiability check's substituted leaf values of
    // the last successful check_sat.
    std::vector<std::pair<const Term_ *, QNumber>> last_sat_values;
};

} // namespace na
} // namespace trux
