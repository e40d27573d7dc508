// The theory solver for linear arithmetic over the rationals and the
// integers. Atoms become numbered constraints over LA variables (linear
// term mapper, constraint mapper) asserted in the incremental simplex; the
// integer solver joins once integer constraints appear, and a difference-
// logic engine can be attached beside the simplex.
//
// Life of an atom: tell_atom (constraints told; an equality is split,
// deferred or plain) -> assume (constraint pushed, or queued) -> popped by
// cancel_until -> retract_atom (everything made after it is given back).
// A check pushes the queued constraints, runs the engines, and (full
// checks) the integer layer: integrality, equality elimination, internal
// branch and bound, or a branch-and-bound lemma.
#pragma once

#include "smt/la/constraintmapper.h"
#include "smt/la/lainterpolator.h"
#include "smt/la/laitpmapper.h"
#include "smt/la/lasolver.h"
#include "smt/la/termmapper.h"
#include "smt/laz/lazsolver.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <deque>
#include <memory>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

namespace dl {
class Solver;
}

class LaSolverInterface : public TheorySolver {
public:
    // Split status of atoms: bit 0 split equality, bit 1 split not yet
    // requested; for a <= atom made by a split, the equality it came from.
    typedef uintptr_t SplitInfo;

    struct Expl {
        std::vector<int> reasons;
        proof::Proof *proof = nullptr;
    };

    class EqToSplitList {
    public:
        void push_back(const Term_ *eq);
        bool empty() const { return eqs_.empty(); }
        const Term_ *pop_back();
        void remove_last(const Term_ *eq);

        std::vector<const Term_ *> eqs_;
        hsh::HashSet<const Term_ *> members_;
    };

    class InterfaceTermChecker : public laz::InterfaceTermChecker {
    public:
        InterfaceTermChecker(la::LinearTermMapper *m, hsh::HashSet<const Term_ *> *t) : mapper_(m), terms_(t) {}
        bool operator()(int var) const override;

    private:
        la::LinearTermMapper *mapper_;
        hsh::HashSet<const Term_ *> *terms_;
    };

    LaSolverInterface(Configuration::Theory::La *config, TermManager *mgr);
    ~LaSolverInterface() override;

    const char *get_name() const override { return "la"; }
    void set_logger(Logger *l) override;
    void set_termination_test(const TerminationTest *t) override;
    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override;
    void cancel_until(int level) override;
    void push_backtrack_point() override;
    bool assume(TheoryLit l) override;
    bool assume(TheoryEq *e) override;
    bool check(bool approx) override;
    void get_conflict(std::vector<TheoryLit> &out) override;
    proof::Proof *get_conflict_proof() override;
    TheoryLit get_next_implied() override;
    bool get_explanation(TheoryLit l, bool force, std::vector<TheoryLit> &out) override;
    proof::Proof *get_implied_proof(TheoryLit l) override;
    bool has_lemmas() override;
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override;
    proof::Proof *get_lemma_proof(void *) override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override;
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *p) override;
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, proof::Proof *p,
                                                                itp::EqItpMap &m) override;
    void retract_lemma(void *handle) override;
    void build_model() override;
    const Term_ *get_model_value(const Term_ *t) override;
    void build_abstract_model() override;
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override;
    void notify_interface_term(const Term_ *t) override;
    void retract_interface_term(const Term_ *t) override;
    bool is_interesting_interface_equality(const Term_ *a, const Term_ *b) override;
    std::vector<std::pair<std::string, std::string>> get_stats() const override;
    bool optimization_set(opt::OptSearch *s) override;
    bool optimization_unset() override;
    bool optimization_store_optimum() override;

    bool has_nonlinear_constraints() const { return !mapper_.nonlinear_vars_.empty(); }
    // The arithmetic terms shared with the other theories.
    const hsh::HashSet<const Term_ *> &interface_terms() const { return interface_terms_; }
    bool should_handle(const Term_ *atom) const;
    void ensure_mapped(const Term_ *t);
    bool check_int(const la::LinearTerm &t) const;
    // Whether every integer variable has an integral value in the simplex
    // assignment (checked when the integer layer is off).
    bool relaxation_is_integral();
    void create_laz_solver_if_needed();
    void print_extra_stats(std::ostream &out) const;
    bool check_nonlinear_model();
    const Term_ *do_eval_model(const Term_ *t);

    // The interpolator mode a value of "theory.la.interpolation_mode" gives.
    static la::Interpolator::Mode interpolation_mode_of(int option);

    la::Solver *la_solver() { return la_solver_; }
    laz::Solver *laz_solver() { return laz_solver_; }
    la::LinearTermMapper &mapper() { return mapper_; }
    la::ConstraintMapper &cmapper() { return cmapper_; }

private:
    // Tells constraint c to the simplex through the constraint mapper and,
    // when dls is given, its bound to the difference-logic engine too.
    void tell_constraint(int c, const la::LinearTerm &t, dl::Solver *dls);
    // Gives constraint c back to the constraint mapper and the simplex,
    // then to the difference-logic engine when it holds c.
    void retract_constraint(int c);
    bool do_push(int c);
    void do_push_normal(bool &ok, bool &pushed);
    void retract_internal_constraints_upto(int b);
    // Opens an ordinary decision level (its pushes counted apart).
    void open_ordinary_level();
    // Takes the most recent push off the engines; its constraint index.
    int pop_pushed();
    void activate_theory_eq(int c);
    void check_split_eqs();
    // Consistent complete checks look at the split equalities when there
    // are interface terms, and while an equality waits unsplit as a
    // candidate: without interface terms the candidates were never split,
    // and with "theory.la.split_rat_eq" off (not (= x 0.0)), -0.5 <= x <= 0.5
    // and x = (to_real n) answered sat (arithmetic script test
    // RationalDisequalitiesToldBeforeIntegersAreSplitWhenTheyJoin).
    bool split_check_due() const { return interface_terms_.size() != 0 || !split_candidates_.empty(); }
    // True when the negation of the equality is asserted (its disequality).
    bool asserted_false(const Term_ *eq) const;
    void push_euf_fragment();
    bool is_arith(const Term_ *t) const;
    const Term_ *number_term(const QNumber &q);
    bool model_value(int var, QNumber *out);
    bool abstract_value(int var, la::DNumber *out);
    bool run_engines(bool approx);
    bool log_on(int level) const;
    Logger &log4();
    std::pair<const Term_ *, const Term_ *> ordered_children(const Term_ *atom) const;
    bool polarity_only_positive(const Term_ *atom) const;

    Configuration::Theory::La *config_;
    la::Solver *la_solver_;
    la::LinearTermMapper mapper_;
    la::ConstraintMapper cmapper_;
    std::vector<int> level_push_counts_;
    int num_pushed_ = 0;
    hsh::HashMap<const Term_ *, SplitInfo> split_info_;
    bool has_int_ = false;
    bool last_check_ok_ = true;
    // Set when the theory manager read the abstract model after a complete
    // check that succeeded, cleared by any change of the asserted
    // constraints: a complete check in between keeps the model (checking
    // again could pick another one, whose equalities between interface
    // terms the other theories never saw).
    bool model_frozen_ = false;
    hsh::HashMap<int, Expl> expls_;
    int last_implied_ = 0;
    std::deque<int> pending_;
    std::deque<int> delayed_alien_;
    std::vector<std::pair<const Term_ *, int>> told_atoms_;
    EqToSplitList eqs_to_split_;
    std::vector<const Term_ *> split_candidates_;
    uint64_t num_eqs_split_ = 0;
    std::vector<TheoryLit> unit_lemmas_;
    struct TeqHash {
        size_t operator()(const TheoryEq *e) const;
    };
    // Per registered interface equality: bit 0 active, constraint above.
    hsh::HashMap<const TheoryEq *, uint64_t, TeqHash, TheoryEq_eq> teq_info_;
    hsh::HashMap<int, TheoryEq *> teq_of_constr_;
    hsh::HashSet<int> atom_teq_constrs_;
    TheoryEq *conflict_teq_ = nullptr;
    bool has_alien_atoms_ = false;
    int alien_atom_constr_ = -1;
    uint64_t alien_levels_ = 0;
    std::vector<la::Equation> model_eqs_;
    bool euf_fragment_ = true;
    int euf_end_constr_ = -1;
    std::deque<int> euf_queue_;
    uint64_t euf_levels_ = 0;
    // One entry per level opened in EUF-fragment mode: the num_pushed_ of
    // the level below it. Constraints pushed at once while such a level is
    // open are counted on that level and leave the engines with it: kept
    // until the enclosing ordinary level goes, an equality decided true at
    // a first check refuted a later inequality ((or (= x 3) p), check, then
    // (< x 0): unsat) or stood as the reason of an implied literal the trail
    // no longer held (arithmetic script test
    // EufFragmentLevelsTakeTheirConstraintsAlong).
    std::vector<int> euf_push_counts_;
    proof::Proof *proof_ = nullptr;
    laz::Solver *laz_solver_ = nullptr;
    InterfaceTermChecker interface_term_checker_;
    std::vector<const Term_ *> bb_clause_;
    uint64_t rat_conflicts_ = 0;
    uint64_t int_conflicts_ = 0;
    uint64_t int_attempts_ = 0;
    hsh::HashSet<TheoryLit, la::TheoryLitHash> split_atoms_;
    hsh::HashSet<const Term_ *> interface_terms_;
    // Made on the first interpolation, splitting or export request and
    // kept: fake constraints and variables must stay valid across the
    // lemmas of one interpolant.
    la::Interpolator *interpolator();
    std::unique_ptr<la::LaItpMapper> itp_mapper_;
    std::unique_ptr<la::Interpolator> interpolator_;
    // The difference-logic engine, consulted beside the simplex when one is
    // attached (owned); nothing in the solver attaches one.
    dl::Solver *dl_solver_ = nullptr;
    opt::LaOptSearch *opt_search_ = nullptr;
    int opt_var_ = -1;
    // Branch-and-bound lemma statistics.
    uint64_t num_bb_lemmas_ = 0;
    uint64_t num_ext_bb_lemmas_ = 0;
    // Boxes around integer terms whose branch points drift away. Branch and
    // bound does not terminate on an unbounded relaxation: it can follow a
    // ray without end when the Boolean assignment has no integer point. A
    // branch point beyond the box of its term is replaced by the split at
    // the box's bound, whose inner side the SAT engine decides first from
    // then on, so the search is confined to a bounded (terminating) region
    // and its conflicts move the Boolean assignment; bounds double each
    // time a side is left. The lemmas are plain splits, sound whatever is
    // decided.
    void box_branch_and_bound_clause();
    struct BoxBounds {
        QNumber hi, lo;
    };
    hsh::HashMap<const Term_ *, BoxBounds> boxes_;
    // Box atom -> (boxed term, its bound; positive for the upper side).
    hsh::HashMap<const Term_ *, std::pair<const Term_ *, QNumber>> box_atoms_;
    bool bb_clause_box_ = false;
};

} // namespace trux
