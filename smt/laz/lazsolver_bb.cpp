// Branch-and-bound lemmas: the split of a fractional variable at its floor,
// the cut from an unsatisfiability proof of the defining constraints of the
// current vertex ("cuts from proofs"), and the split of a tight defining
// inequality; and the translation of simplex proofs whose hypotheses are
// tightened constraints.
#include "smt/laz/lazsolver.h"

#include "smt/la/constraintmapper.h"
#include "smt/la/lazproof.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"
#include "smt/utils/logger.h"

#include <typeinfo>

namespace trux {
namespace laz {

namespace {

std::string lit_text(const Term_ *t)
{
    return t->to_str();
}

} // namespace

bool Solver::branch_and_bound(const LitSet &, itp::AtomClassifier *classifier)
{
    if (model_is_integral(false)) {
        if (log_on(4)) log(4) << "found integral model" << endlog;
        return true;
    }
    if (log_on(4)) log(4) << "non-integral solution found," << " determining constraints for B&B" << endlog;
    // A split of a sum whose tightened bounds meet, left by the check of
    // the tightened constraints, goes first.
    if (!meeting_clause_.empty()) {
        bb_clause_.swap(meeting_clause_);
        meeting_clause_.clear();
        pending_bb_atoms_.clear();
        if (log_on(4))
            log(4) << "B&B clause is: " << lit_text(bb_clause_[0]) << " | " << lit_text(bb_clause_[1]) << " | "
                   << lit_text(bb_clause_[2]) << endlog;
        bb_clause_extended_ = true;
        for (const Term_ *a : bb_clause_) mark_extended_bb_constraint(a);
        ++num_ext_bb_lemmas_;
        return true;
    }
    int mode = config_->laz_cuts_from_proofs_mode;
    bool cut = false;
    if (mode != 0 && cfp_countdown_ != 0) {
        if (--cfp_countdown_ == 0) {
            cfp_countdown_ = cfp_period_;
            identify_defining_constraints(la_);
            cut = defining_constraints_infeasible() && good_unsat_proof();
        }
    }
    if (cut) {
        ++num_ext_bb_lemmas_;
        // With interpolation groups the cut is made as without them, also
        // when its term is pure in no group: the split of the tight
        // defining constraint in its place makes equalities over the terms
        // of mixed inequalities, whose splits the interpolator then has to
        // find, and problems over pairs tied by sums get no answer within
        // their time limit (the seven tied-pair problems of the test
        // ConflictsOverSeveralPairsAreRefused, seeds 102, 231, 54, 315, 30,
        // 90 and 135: two answered instead of seven).
        (void)classifier;
        // The split of a tight defining constraint pays only through its
        // equality atom, which the Diophantine system of equality
        // elimination takes in; with elimination off nothing reads that
        // equality, and the splits never end (x0 even, not divisible by 4,
        // 5x0 - 6 and 5x0 - 2 not divisible by 8, with proofs). Then the
        // lemma is the cut itself, as in mode 2.
        if (mode == 3 && use_laz_equality_elimination()) {
            build_branch_and_bound_clause_from_defining_constraint();
        } else {
            build_branch_and_bound_clause_from_unsat_proof();
        }
        if (!bb_clause_.empty()) return true;
        --num_ext_bb_lemmas_;
    }
    if (proof_generation_ && build_branch_and_bound_clause_from_mixed_equality()) {
        ++num_ext_bb_lemmas_;
        return true;
    }
    build_branch_and_bound_clause_from_var();
    ++num_bb_lemmas_;
    return true;
}

// With proofs no integer equality is derived from the equalities over
// integer and rational variables (its refutation would have to follow the
// elimination of the rational ones). An asserted such equality whose integer
// part, scaled to coprime integer coefficients, has a fractional value is
// split there instead: when the rational part is fixed (through other
// equalities, say) no integer point exists, and both sides fail in the
// relaxation, where splits of single variables can drift for ever along
// unbounded integer variables. The split is a valid integer lemma over the
// variables of one atom; each integer part is split once.
bool Solver::build_branch_and_bound_clause_from_mixed_equality()
{
    bb_clause_.clear();
    pending_bb_atoms_.clear();
    for (auto it = la_->constraint_stack_begin(); it != la_->constraint_stack_end(); ++it) {
        int c = *it;
        if (c <= 0 || !term_mapper_->constraint_to_lit(c).atom()) continue;
        const la::LinearTerm &lt = get_linear_term(c);
        if (lt.cmp != la::LinearTerm::EQ) continue;
        bool has_real = false;
        QNumber L(1L);
        for (const la::Equation::VarCoeff &vc : lt.eq) {
            if (!is_int_var(vc.var)) {
                has_real = true;
            } else if (!vc.coeff.is_integer()) {
                L = lcm(L, vc.coeff.get_den());
            }
        }
        if (!has_real) continue;
        QNumber g(0L);
        for (const la::Equation::VarCoeff &vc : lt.eq) {
            if (!is_int_var(vc.var)) continue;
            QNumber b = abs(vc.coeff * L);
            g = g.is_zero() ? b : gcd(g, b);
        }
        if (g.is_zero()) continue;
        QNumber f = L / g;
        la::DNumber value;
        const Term_ *T = nullptr;
        bool known = true;
        for (const la::Equation::VarCoeff &vc : lt.eq) {
            if (!is_int_var(vc.var)) continue;
            la::DNumber v;
            const Term_ *x = term_mapper_->term(vc.var);
            if (!x || !la_->get_abstract_value(vc.var, &v)) {
                known = false;
                break;
            }
            QNumber a = vc.coeff * f;
            value += v * a;
            const Term_ *p = mgr_->make_times(get_term(a), x);
            T = T ? mgr_->make_plus(T, p) : p;
        }
        if (!known || !T) continue;
        if (value.delta_part().is_zero() && value.value_part().is_integer()) continue;
        // One split per integer part: where the rational part is fixed the
        // first one refutes it; where it is not, splitting again would only
        // follow the drift, which the splits of single variables handle.
        if (!mixed_split_terms_.insert(T).second) continue;
        QNumber k = value.floor();
        bb_clause_.push_back(mgr_->make_leq(T, get_term(k)));
        bb_clause_.push_back(mgr_->make_leq(get_term(k + 1L), T));
        if (log_on(4))
            log(4) << "B&B clause from mixed equality " << c << " is: " << lit_text(bb_clause_[0]) << " | "
                   << lit_text(bb_clause_[1]) << endlog;
        bb_clause_extended_ = true;
        mark_extended_bb_constraint(bb_clause_[0]);
        mark_extended_bb_constraint(bb_clause_[1]);
        return true;
    }
    return false;
}

bool Solver::get_branch_and_bound_clause(std::vector<const Term_ *> *out, bool *extended)
{
    if (bb_clause_.empty()) return false;
    bb_clause_.swap(*out);
    bb_clause_.clear();
    *extended = bb_clause_extended_;
    handed_bb_atoms_.swap(pending_bb_atoms_);
    pending_bb_atoms_.clear();
    return true;
}

// The atoms of a lemma get their constraint indices when the lemma leaves
// for the CDCL engine, which tells them right away: the mapper gives
// indices back in the reverse order of their creation, and an atom mapped
// long before it is told (or never told, as the atoms of a branch that the
// box split replaced) keeps an index that retractions give back and later
// constraints take again, so that two constraints share it.
void Solver::replace_branch_and_bound_atoms(const std::vector<const Term_ *> &atoms)
{
    handed_bb_atoms_.clear();
    for (const Term_ *a : atoms) handed_bb_atoms_.emplace_back(a, false);
}

void Solver::map_branch_and_bound_atoms()
{
    for (const std::pair<const Term_ *, bool> &e : handed_bb_atoms_) {
        const Term_ *a = e.first;
        if (a->symbol == mgr_->not_symbol) a = a->children[0];
        if (a->symbol == mgr_->true_symbol || a->symbol == mgr_->false_symbol) continue;
        if (e.second) {
            if (term_mapper_->is_mapped(a)) continue;
            ext_bb_constrs_.insert(term_mapper_->map_term(a, false, nullptr, false));
            ext_bb_constrs_.insert(term_mapper_->map_term(a, true, nullptr, false));
        } else {
            bb_constrs_.insert(term_mapper_->map_term(a, false, nullptr, false));
            bb_constrs_.insert(term_mapper_->map_term(a, true, nullptr, false));
        }
    }
    handed_bb_atoms_.clear();
}

void Solver::build_branch_and_bound_clause_from_var()
{
    if (log_on(4)) log(4) << "building B&B clause from violated int var" << endlog;
    int v = fractional_vars_[draw() % static_cast<uint32_t>(fractional_vars_.size())];
    const Term_ *t = get_term_for_var(v);
    if (log_on(4)) log(4) << "found violated var: " << v << ", term: " << t->to_shallow_str() << endlog;
    QNumber f;
    la_->get_floor_value(v, &f);
    bb_clause_.clear();
    bb_clause_.push_back(mgr_->make_leq(t, get_term(f)));
    bb_clause_.push_back(mgr_->make_leq(get_term(f + 1L), t));
    if (draw() & 1u) std::swap(bb_clause_[0], bb_clause_[1]);
    if (log_on(4)) log(4) << "B&B clause is: " << lit_text(bb_clause_[0]) << " | " << lit_text(bb_clause_[1]) << endlog;
    bb_clause_extended_ = false;
    pending_bb_atoms_.clear();
    for (const Term_ *a : bb_clause_) pending_bb_atoms_.emplace_back(a, false);
}

void Solver::identify_defining_constraints(la::Solver *s)
{
    defining_dio_.reset();
    defining_constraints_.clear();
    alpha_ = QNumber(0L);
    int count = 0;
    for (auto it = s->constraint_stack_begin(); it != s->constraint_stack_end(); ++it) {
        auto next = it + 1;
        if (next != s->constraint_stack_end() && *next == *it) continue;
        int c = *it;
        if (c <= 0) continue;
        Equation *eq = get_equation(c);
        if (!eq || bb_constrs_.find(c) != bb_constrs_.end()) continue;
        if (ext_bb_constrs_.find(c) == ext_bb_constrs_.end()) {
            ++count;
            for (const la::Equation::VarCoeff &vc : *eq) {
                QNumber a = abs(vc.coeff);
                if (alpha_ < a) alpha_ = a;
            }
        }
        if (eval_to_zero(s, *eq)) {
            defining_constraints_[c] = eq;
            if (log_on(4)) log(4) << "found defining constraint: " << c << ", eq: " << eq->to_str() << endlog;
        }
    }
    alpha_ *= QNumber(static_cast<long>(count * 100));
    if (log_on(4)) log(4) << "alpha = " << alpha_ << " (on " << count << " constraints)" << endlog;
}

bool Solver::defining_constraints_infeasible()
{
    for (auto it = defining_constraints_.begin(); it != defining_constraints_.end(); ++it) {
        for (const la::Equation::VarCoeff &vc : *it->second) fresh_var_provider_->freed_set.erase(vc.var);
        if (!defining_dio_.add_equation(it->first, *it->second)) return false;
    }
    return !defining_dio_.check();
}

bool Solver::good_unsat_proof()
{
    unsat_proof_constrs_.clear();
    std::vector<QNumber> mult;
    defining_dio_.get_unsat_proof(&unsat_proof_constrs_, &mult);
    if (log_on(4)) log(4) << "defining constraints infeasible, conflict of size " << unsat_proof_constrs_.size() << endlog;
    if (unsat_proof_constrs_.empty()) return false;
    cut_eq_ = Equation();
    for (size_t i = 0; i < unsat_proof_constrs_.size(); ++i) {
        auto it = defining_constraints_.find(unsat_proof_constrs_[i]);
        if (it == defining_constraints_.end()) return false;
        if (i == 0) {
            cut_eq_ = *it->second;
            cut_eq_.mult(mult[0]);
        } else {
            cut_eq_.comb_with(*it->second, mult[i]);
        }
    }
    if (log_on(4)) log(4) << "def_unsat_proof: " << cut_eq_.to_str() << endlog;
    cut_gcd_ = QNumber(0L);
    for (const la::Equation::VarCoeff &vc : cut_eq_) {
        if (vc.coeff.is_zero()) continue;
        cut_gcd_ = cut_gcd_.is_zero() ? abs(vc.coeff) : gcd(cut_gcd_, abs(vc.coeff));
    }
    if (cut_gcd_.is_zero()) return false;
    QNumber threshold = cut_gcd_ * alpha_;
    if (log_on(4)) log(4) << "threshold: " << threshold << endlog;
    for (const la::Equation::VarCoeff &vc : cut_eq_) {
        if (threshold < abs(vc.coeff)) return false;
    }
    return true;
}

void Solver::build_branch_and_bound_clause_from_unsat_proof()
{
    if (log_on(4)) log(4) << "building B&B clause from unsat proof: " << cut_eq_.to_str() << endlog;
    cut_eq_.mult(cut_gcd_.inv());
    const Term_ *T = nullptr;
    for (const la::Equation::VarCoeff &vc : cut_eq_) {
        if (vc.coeff.is_zero()) continue;
        const Term_ *p = mgr_->make_times(get_term(vc.coeff), term_mapper_->term(vc.var));
        T = T ? mgr_->make_plus(T, p) : p;
    }
    bb_clause_.clear();
    pending_bb_atoms_.clear();
    if (!T) return;
    QNumber k = (-cut_eq_.get_const()).floor();
    bb_clause_.push_back(mgr_->make_leq(T, get_term(k)));
    bb_clause_.push_back(mgr_->make_leq(get_term(k + 1L), T));
    if (log_on(4)) log(4) << "B&B clause is: " << lit_text(bb_clause_[0]) << " | " << lit_text(bb_clause_[1]) << endlog;
    bb_clause_extended_ = true;
    mark_extended_bb_constraint(bb_clause_[0]);
    mark_extended_bb_constraint(bb_clause_[1]);
}

void Solver::build_branch_and_bound_clause_from_defining_constraint()
{
    if (log_on(4)) log(4) << "building extended B&B clause from defining constraint" << endlog;
    std::vector<int> cands;
    for (auto it = defining_constraints_.begin(); it != defining_constraints_.end(); ++it) {
        if (get_linear_term(it->first).cmp != la::LinearTerm::EQ) cands.push_back(it->first);
    }
    bb_clause_.clear();
    pending_bb_atoms_.clear();
    if (cands.empty()) return;
    int d = cands[draw() % static_cast<uint32_t>(cands.size())];
    const la::LinearTerm &lt = get_linear_term(d);
    const Term_ *T = mgr_->make_number(0);
    for (const la::Equation::VarCoeff &vc : lt.eq)
        T = mgr_->make_plus(T, mgr_->make_times(get_term(vc.coeff), term_mapper_->term(vc.var)));
    const QNumber &k = lt.constant;
    const Term_ *E = nullptr, *S = nullptr;
    switch (lt.cmp) {
    case la::LinearTerm::LE:
        E = mgr_->make_equal(T, get_term(k));
        S = mgr_->make_leq(T, get_term(k - 1L));
        break;
    case la::LinearTerm::LT:
        E = mgr_->make_equal(T, get_term(k - 1L));
        S = mgr_->make_leq(T, get_term(k - 2L));
        break;
    case la::LinearTerm::GE:
        E = mgr_->make_equal(T, get_term(k));
        S = mgr_->make_leq(get_term(k + 1L), T);
        break;
    case la::LinearTerm::GT:
        E = mgr_->make_equal(T, get_term(k + 1L));
        S = mgr_->make_leq(get_term(k + 2L), T);
        break;
    default: return;
    }
    TheoryLit l = term_mapper_->constraint_to_lit(d);
    const Term_ *L = l.negated() ? l.atom() : mgr_->make_not(l.atom());
    bb_clause_.push_back(L);
    bb_clause_.push_back(E);
    bb_clause_.push_back(S);
    if (log_on(4)) log(4) << "B&B clause is: " << lit_text(L) << " | " << lit_text(E) << " | " << lit_text(S) << endlog;
    bb_clause_extended_ = true;
    mark_extended_bb_constraint(E);
    mark_extended_bb_constraint(S);
}

void Solver::mark_extended_bb_constraint(const Term_ *atom)
{
    pending_bb_atoms_.emplace_back(atom, true);
}

bool Solver::equation_is_good_for_bb(int v)
{
    const la::Equation *e = constr_mapper_->get_equation(v);
    if (!e) return false;
    for (const la::Equation::VarCoeff &vc : *e) {
        if (vc.var == v) continue;
        if (dio_.is_artificial_var(vc.var, false) || !is_int_var(vc.var)) return false;
    }
    return true;
}

bool Solver::var_is_good_for_bb(int v)
{
    if (!constr_mapper_->is_equation_var(v)) return !dio_.is_artificial_var(v, false);
    for (const la::Equation::VarCoeff &vc : *constr_mapper_->get_equation(v)) {
        if (vc.var != v && dio_.is_artificial_var(vc.var, false)) return false;
    }
    return true;
}

int Solver::find_in_tightening_cache(int c) const
{
    auto it = tightening_cache_.find(c);
    return it == tightening_cache_.end() ? -1 : it->second;
}

proof::Proof *Solver::get_tightening_proof(proof::Proof *root)
{
    proof_memo_.clear();
    int watermark = term_mapper_->next_var_;
    std::vector<proof::Proof *> stack{root};
    auto translated = [this](proof::Proof *p) { return proof_memo_.find(p) != proof_memo_.end(); };
    while (!stack.empty()) {
        proof::Proof *n = stack.back();
        if (translated(n)) {
            stack.pop_back();
            continue;
        }
        if (auto *c = dynamic_cast<la::LaComb *>(n)) {
            if (!translated(c->proof1)) {
                stack.push_back(c->proof1);
                if (!translated(c->proof2)) stack.push_back(c->proof2);
            } else if (!translated(c->proof2)) {
                stack.push_back(c->proof2);
            } else {
                stack.pop_back();
                proof_memo_[n] = new la::LaComb(c->coeff1 ? new QNumber(*c->coeff1) : nullptr,
                                                proof::share(proof_memo_[c->proof1]),
                                                c->coeff2 ? new QNumber(*c->coeff2) : nullptr,
                                                proof::share(proof_memo_[c->proof2]), 0, 0, 0);
            }
        } else if (auto *h = dynamic_cast<la::LaHyp *>(n)) {
            stack.pop_back();
            auto tr = tightening_reasons_.find(h->constraint);
            auto tc = tightening_coeffs_.find(h->constraint);
            if (tr != tightening_reasons_.end() && tc != tightening_coeffs_.end()) {
                auto *t = new LaZTighteningProof();
                t->constraints = tr->second;
                t->coeffs = tc->second.second;
                t->divisor = tc->second.first;
                t->tight_var = term_mapper_->next_var_++;
                proof_memo_[n] = t;
            } else {
                proof_memo_[n] = proof::share(n);
            }
        } else if (auto *q = dynamic_cast<la::LaNeq *>(n)) {
            if (!translated(q->proof1)) {
                stack.push_back(q->proof1);
                if (!translated(q->proof2)) stack.push_back(q->proof2);
            } else if (!translated(q->proof2)) {
                stack.push_back(q->proof2);
            } else {
                stack.pop_back();
                proof_memo_[n] = new la::LaNeq(q->constraint, proof::share(proof_memo_[q->proof1]),
                                               proof::share(proof_memo_[q->proof2]));
            }
        } else {
            throw Exception(std::string("Unrecognized proof rule: ") + typeid(proof::Proof *).name(), false);
        }
    }
    if (term_mapper_->next_var_ > watermark) term_mapper_->free_vars_upto(watermark);
    proof::Proof *result = proof::share(proof_memo_[root]);
    for (auto it = proof_memo_.begin(); it != proof_memo_.end(); ++it) proof::release(it->second);
    proof_memo_.clear();
    proof::release(root);
    return result;
}

} // namespace laz
} // namespace trux
