// Interpolants of linear-arithmetic conflicts from their Farkas proofs.
// The proof of a conflict is a non-negative combination of the asserted
// constraints that sums to a contradiction; the sum of the part that comes
// from A-side constraints is implied by A, contradicts B together with the
// B-side part, and mentions no A-local variable (those cancel in the total
// and the B side has none). The total is recomputed alongside and must be
// a contradiction, so a proof read the wrong way is refused, never turned
// into a wrong interpolant.
// Integer proofs add their own rules: tightened constraints (cuts) keep the
// A part exactly up to a floor over common terms; equality-elimination
// conflicts give congruences over the common variables; branch-and-bound
// lemmas and equality splits are interpolated as valid clauses; internal
// branch-and-bound trees combine their leaves' interpolants like resolution
// on the split literals.
#pragma once


#include "smt/itp/lemmaoracle.h"
#include "smt/utils/rusage.h"
#include "smt/dpll/allsathook.h"
#include "smt/dpll/proof.h"
#include "smt/la/laequation.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <iosfwd>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trux {

class ExternalProof;
class QNumber;
class ProofManager;
class TermManager;
class TheoryEq;
class TheoryLit;
struct Symbol;
struct Term_;
class Type;

namespace itp {
class EqItpMap;
struct EqItpInfo;
class TheoryAtomClassifier;
} // namespace itp

namespace laz {
class LaZBBLemma;
class LaZEqSubProof;
class LaZInternalBBProof;
class LaZTighteningProof;
} // namespace laz

namespace la {

class Equation;
class LaCheckedLemma;
class LaEqSplitLemma;
class LaComb;
class LaCombImp;
class LaFakeHyp;
class LaHyp;
class LaNeq;
class LaItpMapper;
class Solver;
class LinearTerm;

// sum_x a_x * x + k + eps * epsilon >= 0; a negative eps makes it strict.
// Variables below -1 are fake variables of the interpolation mapper.
struct Sum {
    std::map<int, QNumber> coeffs;
    QNumber k;
    QNumber eps;

    void add(const Sum &o, const QNumber &c)
    {
        for (const auto &e : o.coeffs) {
            QNumber &q = coeffs[e.first];
            q += c * e.second;
            if (q.is_zero()) coeffs.erase(e.first);
        }
        k += c * o.k;
        eps += c * o.eps;
    }
    void add_var(int x, const QNumber &c)
    {
        if (c.is_zero()) return;
        QNumber &q = coeffs[x];
        q += c;
        if (q.is_zero()) coeffs.erase(x);
    }
    void scale(const QNumber &c)
    {
        for (auto &e : coeffs) e.second *= c;
        k *= c;
        eps *= c;
    }
    bool contradiction() const { return coeffs.empty() && (k.sign() < 0 || (k.is_zero() && eps.sign() < 0)); }
};

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    // SINGLE_A: the A-side summands of a proof are added into one
    // inequality; MULTIPLE_A: those left after cancelling A-local variables
    // are kept apart, the interpolant is their conjunction; NEGATED_B: the
    // single summary of the problem with A and B swapped, negated.
    enum Mode { SINGLE_A = 0, MULTIPLE_A = 1, NEGATED_B = 2 };
    // The mode an option value selects: 1 and 2 as above, any other SINGLE_A.
    static Mode mode_of_option(int value);

    // use_floor: tightened constraints keep floor terms over common
    // variables; without it they get tightening variables, eliminated by
    // enumerating their values into congruences.
    Interpolator(TermManager *mgr, Solver *solver, LaItpMapper *mapper, Mode mode, bool use_floor);
    Interpolator(TermManager *mgr, LaItpMapper *mapper, bool use_floor = true)
        : Interpolator(mgr, nullptr, mapper, SINGLE_A, use_floor)
    {
    }
    ~Interpolator();
    Interpolator(const Interpolator &) = delete;
    Interpolator &operator=(const Interpolator &) = delete;
    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p);

    // Splitting around mixed interface equalities (see lasplit.cpp). A
    // disequality root on an AB-mixed equality a = b is split into a proof
    // of a = c (first) and one of b = c (second) for a common term c, which
    // is recorded in the map; hypotheses on equalities the map already
    // holds are replaced by their halves a = c and c = b. Without a split
    // second is null. Both results carry one reference for the caller.
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, proof::Proof *p,
                                                                itp::EqItpMap &map);
    // The result of one proof node in a node-by-node split: its A part and
    // B part with their summands (splitting), or its rebuilt form in
    // proof_a (rewriting). Each proof holds one reference; summands are
    // `zero`, owned equations or a fake hypothesis' rhs.
    struct SplitData {
        proof::Proof *proof_a = nullptr;
        proof::Proof *proof_b = nullptr;
        Equation *sum_a = nullptr;
        Equation *sum_b = nullptr;
    };
    // A tightening variable's definition after scaling to integer
    // coefficients: sum_c c*x over its common variables (the numeral 0 when
    // it has none); the relation the A-local part leaves for it, the
    // congruence modulo the gcd of their coefficients (the integer equality
    // when there are none); the gcd of all its coefficients (0 without
    // variables); minus its constant; the scale applied.
    struct LaZModEqPattern {
        const Term_ *sum = nullptr;
        const Symbol *relation = nullptr;
        QNumber gcd_all;
        QNumber offset;
        QNumber scale;
    };

    // Linear expressions of terms, and sums of them in place.
    void do_make_linear_expr(const Term_ *t, Equation &e);
    // Adds the forms of t1 to e1 and of t2 to e2; whether lt is (t2 - t1) op 0.
    bool make_linear_exprs(const Term_ *t1, const Term_ *t2, const LinearTerm &lt, Equation &e1, Equation &e2);
    static void add_to_linear(LinearTerm &l, const Equation &e, bool subtract);
    static void sub_equation(Equation &e1, const Equation &e2);
    static void add_equation(Equation &e1, const QNumber &q, const Equation &e2);
    static bool linear_equal(const LinearTerm &l1, const LinearTerm &l2);
    // Folds a coefficient list (changed in place, down to one entry) into one
    // new owned equation: the sum of every coefficient times its summand.
    Equation *build_equation(std::vector<std::pair<const QNumber *, Equation *>> &list);
    // Debug text of a coefficient list: "{ coefficient, summand }" per entry.
    static std::string coefflist_to_str(const std::vector<std::pair<const QNumber *, Equation *>> &list);
    // For a condition that holds for all offsets j up to some j* (with
    // below; from some j* on without), that j*, searched by doubling and
    // halving within |j| <= 2^24; false when it holds nowhere there.
    static bool extreme_offset(const std::function<bool(long)> &holds, bool below, long &out);
    // The exported form of a rational proof ("la-hyp", "la-hyp-eq",
    // "la-comb", "la-neq", "la-spliteq", "la-unit" nodes); null when it holds
    // a node of another kind or a constraint without a literal.
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *root);

    // Debugging aids (lainterpolator_debug.cpp). debug_dump writes an LA
    // proof to standard output as nested parenthesised text, with the
    // literal and colour of each hypothesis when a classifier is set (the
    // one of the interpolation under way, or the one given).
    // debug_dump_interpolation_check writes, in the working directory,
    // la_a_imp_itp.NNN.smt2 (A and not I) and la_b_and_itp.NNN.smt2 (B and
    // I), both unsatisfiable when I is an interpolant of the proof's A and
    // B hypotheses, and la_a, la_b, la_itp with the three formulas; NNN
    // counts the calls from 001. Without a classifier no hypothesis has a
    // colour and A and B stay true.
    std::ostream &debug_dump(proof::Proof *p, itp::TheoryAtomClassifier *c = nullptr);
    std::ostream &do_debug_dump(proof::Proof *p, int depth, itp::TheoryAtomClassifier *c = nullptr);
    void debug_dump_interpolation_check(proof::Proof *root, const Term_ *itp)
    {
        debug_dump_interpolation_check(classifier, root, itp);
    }
    void debug_dump_interpolation_check(itp::TheoryAtomClassifier *c, proof::Proof *root, const Term_ *itp);

    struct Ctx;
    struct NodeSums;
    struct WalkScope;

private:
    // A coefficient list: the sum of coefficient times summand over its
    // entries, a null coefficient standing for 1; never empty ((null, zero)
    // when nothing is on the A side). Coefficients are borrowed from the
    // proof's combination nodes.
    typedef std::vector<std::pair<const QNumber *, Equation *>> CoeffList;
    // The walk over one proof (lafarkaswalk.cpp).
    const Term_ *walk_farkas(Ctx &ctx, proof::Proof *root);
    CoeffList *find_in_cache(proof::Proof *p);
    CoeffList *store_in_cache(proof::Proof *p);
    void collect_vars(const Term_ *atom, hsh::HashSet<const Term_ *> &bset);
    void combine_eq_coeff_lists(const CoeffList &l1, const CoeffList &l2, CoeffList &target,
                                const hsh::HashSet<const Term_ *> &bset);
    const Term_ *build_term_from_eq_list(Ctx &ctx, const CoeffList &list);
    void operand_list(const QNumber *q, CoeffList *l, CoeffList &out);

    const Term_ *interpolant_of(proof::Proof *root);
    const Term_ *do_get_interpolant(Ctx &ctx, proof::Proof *root);
    const Term_ *get_interpolant_from_laz_eqproof(Ctx &ctx, laz::LaZEqSubProof *p);
    const Term_ *get_interpolant_from_split_lemma(Ctx &ctx, LaEqSplitLemma *e);
    const Term_ *get_interpolant_from_laz_bb_lemma(Ctx &ctx, laz::LaZBBLemma *l);
    const Term_ *do_get_laz_bb_interpolant(Ctx &ctx, laz::LaZInternalBBProof *root);
    void map_laz_bb_tlit(Ctx &ctx, int k, const LinearTerm &lt);
    void handle_tightproof_floor(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &res);
    // The fact of a tightening step and its A part, by the rule the option
    // selects (floors or tightening variables).
    void step_sums(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &res);
    // The sums of a tightening step and the sides they lie on: both (the
    // step needed definitions or side conditions of both sides), none or
    // all of its sum on the A side; the context's definitions and side
    // conditions are left as they were.
    void step_sides(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &ns, bool &both, bool &none, bool &all);
    void step_sums_floor(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &res);

    struct SplitBranch;
    struct LeafPart;
    proof::Proof *rewrite_mixed(Ctx &ctx, proof::Proof *p, itp::EqItpMap &map);
    // The rebuilt nodes of one rewrite, each holding one reference.
    static void clear_split_cache(std::unordered_map<proof::Proof *, proof::Proof *> &cache);
    proof::Proof *rewrite_bb(Ctx &ctx, laz::LaZInternalBBProof *bb, itp::EqItpMap &map);
    proof::Proof *bb_as_cut(Ctx &ctx, laz::LaZInternalBBProof *bb);
    proof::Proof *bb_as_cut_in(Ctx &bctx, laz::LaZInternalBBProof *bb);
    const Term_ *common_form(Ctx &ctx, const Term_ *t, bool a_side,
                             const std::vector<std::pair<const Term_ *, const Term_ *>> &eqs, int depth);
    bool congruence_halves(Ctx &ctx, const Term_ *e, itp::EqItpMap &map, itp::EqItpInfo &out);
    proof::Proof *halves_of(Ctx &ctx, const Sum &H, const itp::EqItpInfo &info, int side);
    void expand_step(Ctx &ctx, laz::LaZTighteningProof *tp, const QNumber &lambda, SplitBranch &b);
    const Term_ *modular_term(Ctx &ctx, const Term_ *a, const Term_ *b, SplitBranch &B, const Sum &Ea,
                              const Sum &Eb);
    void analyse_branch(Ctx &ctx, proof::Proof *p, int h_constraint, const Term_ *h_atom, SplitBranch &b);
    const Term_ *common_term(Ctx &ctx, const Term_ *a, const Sum &A, const QNumber &mu, const Sum &Ea, int round,
                             bool *rounded);
    proof::Proof *comb_with(proof::Proof *hyp, std::initializer_list<LeafPart> parts);
    std::pair<const Term_ *, const Term_ *> linear_sides(Ctx &ctx, const Term_ *e);
    std::pair<proof::Proof *, proof::Proof *> split_eq_lemma(Ctx &ctx, LaEqSplitLemma *sp, itp::EqItpMap &map);
    // Candidate common terms for splits decided by a private solver.
    struct CandidateRun {
        int kind;
        const Term_ *x, *y;
        long mod;
    };
    std::vector<CandidateRun> candidate_runs(Ctx &ctx, const std::vector<const Term_ *> &atoms, const Type *ty);
    const Term_ *candidate_at(const CandidateRun &r, long j);
    std::vector<const Term_ *> candidate_terms(Ctx &ctx, const std::vector<const Term_ *> &atoms, const Type *ty);
    bool is_common(Ctx &ctx, const Term_ *t);
    const Term_ *checked_interpolant(Ctx &ctx, LaCheckedLemma *l);
    std::pair<proof::Proof *, proof::Proof *> split_neq(Ctx &ctx, int k, const Term_ *e, proof::Proof *below,
                                                        proof::Proof *above, itp::EqItpMap &map);
    std::pair<proof::Proof *, proof::Proof *> checked_neq_split(Ctx &ctx, const Term_ *e, proof::Proof *root,
                                                                itp::EqItpMap &map);
    proof::Proof *zero_proof();

    // Node-by-node splitting (lamixedsplit.cpp).
    bool split_by_nodes(itp::TheoryAtomClassifier *c, proof::Proof *p, itp::EqItpMap &map,
                        std::pair<proof::Proof *, proof::Proof *> &result);
    bool build_split(LaNeq *neq, const Term_ *e, itp::EqItpMap &map,
                     std::pair<proof::Proof *, proof::Proof *> &result);
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof_by_sums(itp::TheoryAtomClassifier *c,
                                                                        proof::Proof *p, itp::EqItpMap &map);
    void split_mixed_handle_hyp(LaHyp *h, TheoryLit mixed, bool split, itp::EqItpMap &map);
    void split_mixed_handle_comb(LaComb *n, TheoryLit mixed, bool split, itp::EqItpMap &map);
    void split_mixed_handle_comb_imp(LaCombImp *n, TheoryLit mixed, bool split, itp::EqItpMap &map);
    void split_mixed_handle_fakehyp(LaFakeHyp *f, TheoryLit mixed, bool split, itp::EqItpMap &map);
    std::pair<LaFakeHyp *, LaFakeHyp *> make_fake_hyp(const Term_ *x, const Term_ *y, const Term_ *c, LaHyp *hyp,
                                                      Equation *e_x, Equation *e_y);
    void clear_split_cache();
    // The interpolator's colour of an atom or term: its classifier entry,
    // else the colour of its symbols (a TheoryAtomClassifier::status).
    int classify(const Term_ *t) const;
    void clear_cache();
    // The summand E >= 0 of a constraint (on eq_side of an equality or
    // disequality), owned; `zero` for the zero constraint.
    Equation *get_as_rhs(int constraint, int eq_side);
    // c1*E1 + c2*E2 (null coefficients are 1) as a new owned equation.
    Equation *get_comb(const QNumber *c1, Equation *e1, const QNumber *c2, Equation *e2);
    // E >= 0 as a formula, or (without as_formula) the term of E.
    const Term_ *build_leq_term(const Equation &e, bool as_formula);
    proof::Proof *get_zero_proof();

    TermManager *mgr;
    LaItpMapper *mapper;
    bool use_floor;
    proof::Proof *zero_proof_ = nullptr;
    int dump_counter_ = 1;
    std::vector<const Term_ *> collect_stack;
    Solver *solver;
    Mode mode;
    int epsilon_var;
    int zero_constraint;
    std::unordered_map<proof::Proof *, CoeffList> itp_cache;
    hsh::HashSet<const Term_ *> collect_seen;
    itp::TheoryAtomClassifier *classifier = nullptr;
    std::vector<proof::Proof *> to_process;
    std::unordered_map<proof::Proof *, SplitData> split_cache;
    std::vector<Equation *> owned_equations;
    // The summand of everything on the B side: no variables, constant 0.
    Equation zero;
    // The hypotheses on the equality being split, in walk order, and
    // their multipliers.
    LaHyp *split_h1 = nullptr, *split_h2 = nullptr;
    std::optional<QNumber> split_q1, split_q2;
    // Tightening variables of the current walk, each with its bound R_t
    // and its definition E_t (the A part of its step before t was taken
    // off); they are eliminated when the root's term is built.
    std::map<int, std::pair<QNumber, Sum>> tight_defs;
    // B parts of tightening steps kept whole: they guard the interpolant.
    std::vector<Sum> side_conditions;
    // The literals of the branch constraints of an internal
    // branch-and-bound proof, which the term mapper does not know.
    std::unordered_map<int, TheoryLit> bb_local_lits;
    // Set while an internal branch-and-bound proof is being interpolated.
    bool in_bb_proof = false;
};

} // namespace la
} // namespace trux
