// The theory solver of non-linear arithmetic. It decides by incremental
// linearisation on top of the linear-arithmetic solver: the LA solver treats
// every product of two non-constant terms as an ordinary variable; at a
// final check this solver compares the LA model with the true products,
// and either accepts the model (every atom holds under exact evaluation),
// proves satisfiability in a second, linearised solver context (one factor
// of every product fixed to a small set of values), or refines the
// abstraction with valid lemmas (sign, zero, neutral, proportionality,
// monotonicity and tangent-plane lemmas) that the current LA model
// violates. When no lemma can be found the check throws its error, which
// the environment turns into the answer unknown.
#pragma once

#include "smt/na/axioms.h"
#include "smt/na/multaxioms.h"
#include "smt/na/nainterpolator.h"
#include "smt/na/rationalapproximator.h"
#include "smt/na/transcendental.h"
#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class LaSolverInterface;
class TermNormalizer;
class Environment;
class DpllSolver;

class NaSolverInterface : public TheorySolver {
public:
    class error : public unknown {
    public:
        explicit error(const std::string &msg) : unknown(msg) {}
    };

    struct TermInfo {
        bool nested = false;
        hsh::HashMap<const Term_ *, int> atoms; // atom -> registration count
    };

    NaSolverInterface(Configuration::Theory::Na *config, TermManager *mgr, LaSolverInterface *la);
    ~NaSolverInterface() override;

    const char *get_name() const override { return "na"; }
    void set_logger(Logger *l) override;
    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override;
    void cancel_until(int level) override;
    void push_backtrack_point() override { sat_check_allowed = true; }
    void pop_backtrack_point() override { sat_check_allowed = true; }
    bool assume(TheoryLit l) override;
    bool assume(TheoryEq *e) override;
    bool check(bool approx) override;
    bool has_lemmas() override { return abstract_model_built && !lemmas.empty(); }
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override;
    void retract_lemma(void *) override {}
    void build_model() override {}
    const Term_ *get_model_value(const Term_ *t) override;
    const Term_ *get_approximate_value(const Term_ *t) override;
    void build_abstract_model() override { abstract_model_built = true; }
    lbool equal_in_model(const Term_ *, const Term_ *) override { return l_Undef; }
    bool is_alien(const Term_ *t) override;
    std::vector<std::pair<std::string, std::string>> get_stats() const override;
    proof::Proof *get_lemma_proof(void *) override;
    ExternalProof *get_external_proof(ProofManager *m, proof::Proof *p) override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override;
    void set_axioms_filter(na::AxiomsFilter *f);
    void set_axioms_listener(na::AxiomsListener *l) { axioms_listener = l; }
    // The Boolean engine the lemmas go to: it tells which atoms come from
    // the problem (or are assumed) and which only from lemmas.
    void set_dpll(DpllSolver *d) { dpll = d; }

    // Evaluates an arithmetic term: sums and numerals exactly, products as
    // the product of their factors' values when exact (else their own
    // model value when they have one), everything else by the model.
    bool get_value(const Term_ *t, QNumber &out, bool exact);
    bool is_conflict(const Term_ *t);
    bool check_sat();
    // Looks for values of the free arithmetic constants, starting from the
    // linear model, at which every kept literal holds by exact evaluation;
    // on success pins holds every leaf below a product with its value.
    // free lists movable leaves to leave free, the best candidates first;
    // open the leaves of each literal still false at the point.
    bool repair_model(hsh::HashMap<const Term_ *, QNumber> &pins, std::vector<const Term_ *> &free,
                      std::vector<std::vector<const Term_ *>> &open);
    // Whether the satisfiability environment has a model of the current
    // literals with the pinned leaves at their values, except those of
    // candidates that can be left free while every product stays linear.
    // No check is made when a literal of open has all its leaves pinned.
    bool check_pinned(const hsh::HashMap<const Term_ *, QNumber> &pins, const std::vector<const Term_ *> &candidates,
                      const std::vector<std::vector<const Term_ *>> &open);
    int logger_verbosity() const;
    na::NtaSolver &get_nta() { return nta; }

    // Read access for tests.
    const hsh::HashMap<const Term_ *, TermInfo> &get_term_info() const { return term_info; }
    const hsh::HashMap<const Term_ *, hsh::HashMap<const Term_ *, int>> &get_var2monomial() const
    {
        return var2monomial;
    }
    size_t num_pending_lemmas() const { return lemmas.size(); }
    const hsh::HashMap<const Term_ *, int> &get_div_terms() const { return div_terms; }
    size_t num_equalities() const { return eqs.size(); }
    // The number of terms the model evaluator has been asked about since
    // its last reset.
    size_t evaluator_cache_size() const;

private:
    bool update_relevant(const Term_ *atom, bool adding);
    bool update_relevant_mul(const Term_ *atom, bool adding);
    // The callback of the registration walk over one atom: all its work is
    // done after the arguments of a subterm, so inner products are
    // registered before the terms that contain them.
    struct MulVisitor {
        bool found;
        NaSolverInterface *owner;
        bool adding;
        const Term_ *atom;
        int visit(const Term_ *u, bool preorder);
        // The product of the non-numeral leaves of u's product tree, left
        // to right.
        const Term_ *remove_constant_factors(const Term_ *u);
        void update_var2monomial(const Term_ *u);
    };
    // Done and open marks of the registration walks, all clear between
    // walks; kept so that a walk allocates nothing per subterm.
    std::vector<bool> walk_marks;
    const Term_ *make_proxy(const Term_ *t, const char *prefix);
    bool is_times(const Term_ *t) const;
    bool is_plus(const Term_ *t) const;
    bool is_num(const Term_ *t, QNumber *q = nullptr) const;
    // The staged refinement over a set of products (mode 0 initial axioms,
    // 1 bounds, monotonicity and tangents of nested products, 2 the same
    // without bounds for the others); true when lemmas were added.
    bool add_lemmas(int mode, const hsh::HashSet<const Term_ *> &products);

    na::ModelEvaluator *evaluator();
    size_t add_tangent_mul_lemmas(const Term_ *t);
    size_t add_factored_tangent_lemmas();
    bool adjust_frontier(const Term_ *p, QNumber &x, QNumber &y);
    bool adjust_inner(const Term_ *p, QNumber &x, QNumber &y);
    bool adjust_corridor(const Term_ *p, QNumber &x, QNumber &y, bool on_y);
    void cover_tangent_frontier(const Term_ *p, std::vector<std::pair<QNumber, QNumber>> &points);
    void update_tangent_frontier(const Term_ *p, const QNumber &s, const QNumber &t);
    // Whether a tangent lemma at (s, t) excludes the model point (x, y, v).
    static bool tangent_test(const QNumber &s, const QNumber &t, const QNumber &x, const QNumber &y,
                             const QNumber &v);
    struct TangentFrontier {
        QNumber x_lo, x_hi, y_lo, y_hi;
    };
    struct QLess {
        bool operator()(const QNumber &a, const QNumber &b) const { return a < b; }
    };
    hsh::HashMap<const Term_ *, TangentFrontier> tangent_frontiers;
    hsh::HashMap<const Term_ *, std::set<QNumber, QLess>> tangent_points_x, tangent_points_y;
    void drop_lemmas();

public:
    // A bound on a factor x: coeff * x op rhs, justified by lit.
    struct BoundInfo {
        const Term_ *coeff;
        na::Op op;
        const Term_ *rhs;
        TheoryLit lit;
        bool operator<(const BoundInfo &o) const
        {
            auto id = [](const Term_ *t) { return t ? t->id : 0; };
            if (id(coeff) != id(o.coeff))
                return id(coeff) < id(o.coeff);
            if (op != o.op)
                return op < o.op;
            return id(rhs) < id(o.rhs);
        }
    };
    const Term_ *norm(const Term_ *t);
    const Term_ *make_prod(const std::vector<const Term_ *> &factors, const Term_ *skip);
    const Term_ *make_sum(const std::vector<const Term_ *> &terms, size_t skip);
    std::vector<const Term_ *> get_elements(const Term_ *t, bool factors);
    bool is_poly_relevant(const Term_ *p);
    const Term_ *get_coeff(const Term_ *m, const Term_ *x);
    lbool cmp_values(const Term_ *a, const Term_ *b, na::Op op);
    void extract_bounds(TheoryLit lit);
    // A short value for the coordinate of a tangent point that keeps its
    // model value c while the other coordinate (model value o) is rounded
    // to o_pt; gap is v - x * y at the model point. See the definition.
    // This and short_tangent_point search among the digits of the model
    // values, which grow with the refinement: stop, when given, is polled
    // throughout.
    static QNumber short_tangent_coordinate(const QNumber &c, const QNumber &o, const QNumber &o_pt,
                                            const QNumber &gap, const TerminationTest *stop = nullptr);
    // A tangent point of short digits near the model point (x, y) of a
    // product whose value v differs from x * y, at which a tangent lemma
    // still excludes the model; the model point itself when none is found.
    static void short_tangent_point(const QNumber &x, const QNumber &y, const QNumber &v, QNumber &a, QNumber &b,
                                    const TerminationTest *stop = nullptr);
    const hsh::HashMap<const Term_ *, std::set<BoundInfo>> &get_var_bounds() const { return var_bounds; }

private:
    bool add_bound_lemmas();
    void log_lemma(int level, const std::vector<TheoryLit> &lemma);
    hsh::HashMap<const Term_ *, std::set<BoundInfo>> var_bounds;
    std::unique_ptr<TermNormalizer> normalizer;
    na::RationalApproximator tangent_rat_approx;

    Configuration::Theory::Na *config;
    LaSolverInterface *la;
    bool abstract_model_built = false;
    hsh::HashMap<const Term_ *, TermInfo> term_info;
    hsh::HashMap<const Term_ *, hsh::HashMap<const Term_ *, int>> var2monomial;
    hsh::HashMap<const Term_ *, int> div_terms;
    std::vector<TheoryLit> trail;
    std::vector<TheoryEq *> eqs;
    std::vector<std::pair<size_t, size_t>> levels;
    hsh::HashMap<const Term_ *, bool> atom_polarity;
    class NaModelEvaluator;
    NaModelEvaluator *model_evaluator;
    na::MultAxioms axioms;
    na::ProofList *lemma_proofs = nullptr;
    na::Interpolator *interpolator = nullptr;
    na::AxiomsFilter *axioms_filter = nullptr;
    na::AxiomsListener *axioms_listener = nullptr;
    double axiom_check_time = 0, sat_check_time = 0;
    std::vector<std::vector<TheoryLit>> lemmas;
    hsh::HashSet<const Term_ *> conflicts;
    Environment *satenv = nullptr;
    DpllSolver *dpll = nullptr;
    // Asserts the kept literals, the equalities and extra into the
    // satisfiability environment, the products and divisions replaced by
    // subst (which gains the divisions' proxies), and checks: 1 sat.
    int run_satenv(hsh::HashMap<const Term_ *, const Term_ *> &subst, const std::vector<const Term_ *> &extra);
    // Makes the satisfiability environment (models on, no top-level
    // propagation, no non-linear theory of its own) through
    // create_environment; a subclass may make another.
    virtual void init_satenv();
    // Called once everything is asserted into the satisfiability
    // environment, just before its check; a subclass may add goals of
    // its own there.
    virtual void add_goal_to_satenv() {}
    // A new environment over the configuration sharing the term manager.
    virtual Environment *create_environment(const Configuration *c, TermManager *m) const;
    // Evaluations of candidate points spent by the model repair, the
    // checks that could repair, and the repair's allowances: a first one,
    // and one for each such check.
    size_t repair_evaluations = 0;
    uint64_t repair_checks = 0;
    static constexpr size_t repair_first_evaluations = 1500, repair_check_evaluations = 150;
    // Whether a literal of the trail is asserted in the satisfiability
    // environment (or searched by the model repair, which also keeps the
    // false equalities when all_equalities is set).
    bool keeps_in_sat_check(TheoryLit lit, const hsh::HashSet<int> &assumed, bool all_equalities = false) const;
    // Whether an atom came in with theory lemmas only: neither the problem
    // nor the assumptions (the variables in assumed) hold it.
    bool from_lemmas_only(const Term_ *atom, const hsh::HashSet<int> &assumed) const;
    // The atoms of the factored tangent lemmas and of the bound lemmas
    // made so far.
    hsh::HashSet<const Term_ *> factored_atoms;
    bool satenv_model = false;
    bool sat_check_allowed = true;
    // Memo of get_value for the current check, whatever the mode of the
    // evaluation that stored a value.
    hsh::HashMap<const Term_ *, QNumber> value_cache;
    std::vector<const Term_ *> eval_stack;
    uint64_t axiom_check_count = 0;
    uint64_t sat_check_count = 0;
    na::NtaSolver nta;
};

} // namespace trux
