// Internal branch and bound: a private simplex holding a simplified copy of
// the asserted constraints (trivially true ones, integer equalities handled
// by the Diophantine system and one-sided redundant groups left out;
// tightened versions used; substituted variables tied to their definitions)
// is searched depth first with branch constraints x <= floor(v), x >= floor(v)
// + 1, with conflict-directed backjumping. The unit-cube test may find an
// integral point without any search.
#include "smt/laz/lazsolver.h"

#include "smt/la/constraintmapper.h"
#include "smt/la/lazproof.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <set>
#include "base/Sort.h"

namespace trux {
namespace laz {

namespace {

bool dn_integral(const la::DNumber &v)
{
    return v.delta_part().is_zero() && v.value_part().is_integer();
}

QNumber round_half_down(const QNumber &q)
{
    QNumber f = q.floor();
    if (QNumber(1L, 2L) < q - f) f += 1L;
    return f;
}

} // namespace

void Solver::internal_bb_push_cube_constraints(int constr, la::LinearTerm &term, bool is_int)
{
    (void)constr;
    if (!config_->laz_unit_cube_test) return;
    QNumber b = term.constant;
    la::LinearTerm::op cmp = term.cmp;
    QNumber s;
    for (const la::Equation::VarCoeff &vc : term.eq) s += abs(vc.coeff);
    s *= QNumber(1L, 2L);
    auto tell = [&](la::LinearTerm::op op, const QNumber &k) {
        int n = take_constraint_index();
        term.cmp = op;
        term.constant = k;
        bb_constraints_.push_back(n);
        bb_cube_constrs_.push_back(n);
        bb_constr_mapper_->tell_constraint(bb_la_, n, term, is_int, nullptr);
    };
    if (cmp == la::LinearTerm::EQ) {
        tell(la::LinearTerm::LE, b - s);
        tell(la::LinearTerm::GE, b + s);
    } else if (cmp == la::LinearTerm::GE || cmp == la::LinearTerm::GT) {
        tell(cmp, b + s);
    } else {
        tell(cmp, b - s);
    }
    term.constant = b;
    term.cmp = cmp;
}

lbool Solver::internal_bb_init(const LitSet &assumptions)
{
    delete bb_la_;
    bb_la_ = nullptr;
    delete bb_constr_mapper_;
    bb_constr_mapper_ = nullptr;
    redundant_groups_.clear();
    bb_cube_constrs_.clear();
    if (proof_generation_) {
        for (auto it = bb_proofs_.begin(); it != bb_proofs_.end(); ++it) proof::release(it->second);
        bb_proofs_.clear();
    }
    if (log_on(4)) log(4) << "initializing internal Branch&Bound" << endlog;
    // Equation variables of the search start above every variable known so
    // far; they are given back when the search ends.
    bb_var_watermark_ = term_mapper_->next_var_;
    bb_constr_mapper_ = new la::ConstraintMapper(term_mapper_);
    bb_la_ = hooks_overridden() ? create_bb_solver() : new la::Solver(false, 0);
    bb_la_->deduction_level_ = 0;
    if (!bb_la_->initialized_) bb_la_->eliminate_unconstrained_ = false;
    bb_la_->termination_test_ = termination_test_;
    bb_la_->proofs_enabled_ = proof_generation_;
    bb_constr_mapper_->set_proof_logging(proof_generation_);

    // The distinct constraints of the main stack, in order.
    std::vector<int> stack;
    for (auto it = la_->constraint_stack_begin(); it != la_->constraint_stack_end(); ++it) {
        auto next = it + 1;
        if (next != la_->constraint_stack_end() && *next == *it) continue;
        if (*it > 0) stack.push_back(*it);
    }
    hsh::HashSet<int> S;
    bool E = use_laz_equality_elimination();
    for (int c : stack) {
        TheoryLit lit = term_mapper_->constraint_to_lit(c);
        if (!assumptions.empty() && lit.atom() && assumptions.find(lit) != assumptions.end()) {
            S.insert(c);
            continue;
        }
        int ct = find_in_tightening_cache(c);
        int cp = ct >= 0 ? ct : c;
        if (cp == 0) continue;
        const la::LinearTerm &lt = get_linear_term(cp);
        if (lt.is_true()) {
            S.insert(cp);
            continue;
        }
        if (E && !proof_generation_ && constr_is_int(cp)) {
            if (lt.cmp == la::LinearTerm::EQ) {
                if (log_on(4))
                    log(4) << (cp == c ? "original " : "") << "constraint " << cp << ", (linear: " << lt << ")"
                           << " redundant because EQ" << endlog;
                S.insert(cp);
            } else if (lt.cmp == la::LinearTerm::NE && log_on(4)) {
                log(4) << "not checking NE constraint " << cp << endlog;
            }
        }
    }
    // Redundant groups: a variable that every remaining constraint bounds
    // from the same side can always satisfy them; it is set aside and given
    // a value by the model construction.
    const std::vector<int> V = constr_mapper_->get_all_vars();
    size_t total = 0;
    for (;;) {
        size_t found = 0;
        for (int x : V) {
            if (!(!dio_.has_substitution(x) || proof_generation_)) continue;
            if (interface_term_checker_ && (*interface_term_checker_)(x)) continue;
            int dir = 0;
            bool eligible = true;
            std::vector<int> list;
            for (int c : stack) {
                int cp = c;
                if (!proof_generation_) {
                    int ct = find_in_tightening_cache(c);
                    if (ct >= 0) cp = ct;
                }
                if (cp == 0 || S.find(cp) != S.end()) continue;
                const la::LinearTerm &lt = get_linear_term(cp);
                if (lt.cmp != la::LinearTerm::LE && lt.cmp != la::LinearTerm::GE) {
                    eligible = false;
                    break;
                }
                const QNumber &a = lt.eq.get_coefficient(x);
                if (a.is_zero()) continue;
                int d = ((a.sign() > 0 && lt.cmp == la::LinearTerm::LE) || (a.sign() < 0 && lt.cmp == la::LinearTerm::GE)) ? 1 : -1;
                if (dir == 0) dir = d;
                if (d != dir) {
                    eligible = false;
                    break;
                }
                list.push_back(cp);
            }
            if (!eligible || dir == 0) continue;
            if (log_on(4)) {
                log(4) << "found " << list.size() << " redundant constraints " << "because of var: " << dir * x << endlog;
                for (int c : list) log(4) << "   " << c << endlog;
            }
            for (int c : list) S.insert(c);
            found += list.size();
            redundant_groups_.emplace_back(dir * x, list);
        }
        total += found;
        if (found == 0) break;
    }
    bb_pushed_.clear();
    bool has_subst = false;
    for (int c : stack) {
        int cp = c;
        bool is_int;
        int ct = proof_generation_ ? -1 : find_in_tightening_cache(c);
        if (ct >= 0) {
            cp = ct;
            is_int = true;
        } else {
            is_int = constr_is_int(c);
        }
        if (cp == 0) continue;
        la::LinearTerm lt = get_linear_term(cp);
        if (S.find(cp) == S.end()) {
            bb_constr_mapper_->tell_constraint(bb_la_, cp, lt, is_int, nullptr);
            bb_pushed_.push_back(cp);
            if (log_on(4))
                log(4) << "adding simplified constraint: " << cp << " (original: " << c << ")" << ", linear: " << lt << endlog;
            if (!has_subst && E && !proof_generation_) {
                for (const la::Equation::VarCoeff &vc : lt.eq) {
                    if (dio_.has_substitution(vc.var)) {
                        has_subst = true;
                        break;
                    }
                }
            }
            internal_bb_push_cube_constraints(cp, lt, is_int);
        } else if (log_on(4)) {
            log(4) << "skipping redundant " << (cp == c ? "original " : "") << "constraint: " << cp << ", linear: " << lt
                   << endlog;
        }
    }
    if (has_subst) {
        if (log_on(4)) log(4) << "internal BB: adding equations " << "in the diophantine tableau" << endlog;
        for (int x : V) {
            if (!dio_.has_substitution(x)) continue;
            Equation e;
            e.add_var(QNumber(1L), x);
            Equation r;
            std::vector<int> reasons;
            QNumber f;
            dio_.apply_substitution(e, &r, &reasons, &f, nullptr);
            add_partners(reasons);
            la::LinearTerm lt;
            lt.cmp = la::LinearTerm::EQ;
            lt.constant = -r.get_const();
            for (const la::Equation::VarCoeff &vc : r) {
                if (!vc.coeff.is_zero()) lt.eq.add_var(vc.coeff, vc.var);
            }
            lt.eq.add_var(f.is_zero() ? QNumber(-1L) : -f.inv(), x);
            int n = take_constraint_index();
            // Unlike the unit-cube constraints, this one stays pushed during
            // the search, and branching on cuts from proofs reads the integer
            // equation of every pushed constraint through its linear term:
            // without an entry here the term would be rebuilt from an atom
            // it does not have (a crash on regress/ibb_dio_equation_cut.smt2
            // with theory.la.laz_cuts_from_proofs_mode=1).
            linear_terms_[n] = lt;
            bb_constraints_.push_back(n);
            bb_constr_mapper_->tell_constraint(bb_la_, n, lt, true, nullptr);
            bb_pushed_.push_back(n);
            tightening_reasons_[n] = reasons;
            if (log_on(4)) log(4) << "  adding diophantine equation: " << n << ", linear: " << lt << endlog;
            internal_bb_push_cube_constraints(n, lt, true);
        }
    }
    lbool result = l_Undef;
    for (int c : bb_pushed_) {
        if (!bb_la_->push_constraint(c)) result = l_False;
    }
    if (!bb_la_->check(false)) result = l_False;
    if (result == l_False) {
        conflict_.clear();
        conflict_.swap(bb_la_->conflict_);
        // A derived constraint gives way to the constraints it came from,
        // appended at the end; the others keep their order.
        std::vector<int> kept, appended;
        for (int c : conflict_) {
            auto it = tightening_reasons_.find(c);
            if (it != tightening_reasons_.end() && c != 0) {
                appended.insert(appended.end(), it->second.begin(), it->second.end());
            } else {
                kept.push_back(c);
            }
        }
        kept.insert(kept.end(), appended.begin(), appended.end());
        conflict_.swap(kept);
    }
    if (log_on(4)) log(4) << "internal BB: tot_redundant: " << total << endlog;
    seen_cut_eqs_.clear();
    if (result == l_Undef && config_->laz_unit_cube_test) {
        size_t pushed = 0;
        for (int c : bb_cube_constrs_) {
            bb_la_->push_constraint(c);
            ++pushed;
        }
        if (bb_la_->check(false)) {
            result = l_True;
        } else {
            for (size_t i = 0; i < pushed; ++i) bb_la_->pop_constraint();
        }
    }
    bb_cube_constrs_.clear();
    return result;
}

bool Solver::internal_bb_model_is_integral()
{
    fractional_vars_.clear();
    std::vector<int> all = bb_la_->tableau().get_all_variables();
    for (int round = 0; round < 2; ++round) {
        for (int x : all) {
            if (skip_variable(x)) continue;
            la::DNumber v;
            if (!bb_la_->get_abstract_value(x, &v) || dn_integral(v)) continue;
            if (dio_.is_artificial_var(x, false) || is_int_var(x)) fractional_vars_.push_back(x);
        }
        if (!fractional_vars_.empty() || bb_la_->diseqs_.empty() || round == 1) break;
        bb_la_->adjust_model_for_disequalities();
    }
    return fractional_vars_.empty();
}

int Solver::internal_bb_pick_variable()
{
    if (fractional_vars_.empty()) return 0;
    int best = 0;
    double best_score = 0;
    if (bb_scores_.size() != 0) {
        for (int x : fractional_vars_) {
            auto it = bb_scores_.find(x);
            if (it == bb_scores_.end()) continue;
            if (proof_generation_ && dio_.is_artificial_var(x, false)) continue;
            if (skip_variable(x)) continue;
            double s = it->second();
            if (best == 0 || s > best_score) {
                best = x;
                best_score = s;
            }
        }
    }
    if (best != 0) return best;
    int x = fractional_vars_[draw() % static_cast<uint32_t>(fractional_vars_.size())];
    if (!proof_generation_ || !dio_.is_artificial_var(x, false)) return x;
    for (int y : fractional_vars_) {
        if (!dio_.is_artificial_var(y, false)) return y;
    }
    return fractional_vars_.back();
}

bool Solver::internal_bb_branch(bool branch_on_cut)
{
    if (log_on(4)) log(4) << "internal BB: building BBFrame" << endlog;
    la::LinearTerm c1, c2;
    int var = 0;
    bool on_cut = false;
    if (branch_on_cut) {
        identify_defining_constraints(bb_la_);
        // The bounds of the frames are left out of the defining constraints,
        // as the atoms of branch and bound lemmas are in the main search.
        // Otherwise each ordinary branch adds a tight bound that enters the
        // next proof, each vertex gives a new cut and none ever turns up a
        // second time: 4 | x, not 8 | 5x and not 8 | 5x - 4 over one integer
        // x never ended, though the cut of the tightened constraints alone is
        // fixed at a non-integer value and closes both of its branches.
        for (const BBFrame &F : bb_frames_) {
            defining_constraints_.erase(std::abs(F.first));
            defining_constraints_.erase(std::abs(F.second));
        }
        if (defining_constraints_infeasible() && good_unsat_proof()) {
            if (log_on(4)) log(4) << "internal BB: branching on unsat proof: " << cut_eq_.to_str() << endlog;
            cut_eq_.mult(cut_gcd_.inv());
            if (seen_cut_eqs_.find(cut_eq_) != seen_cut_eqs_.end()) {
                on_cut = true;
            } else {
                seen_cut_eqs_.insert(cut_eq_);
            }
        }
    }
    if (on_cut) {
        QNumber k = (-cut_eq_.get_const()).floor();
        for (const la::Equation::VarCoeff &vc : cut_eq_) {
            if (vc.coeff.is_zero()) continue;
            c1.eq.add_var(vc.coeff, vc.var);
        }
        c2.eq = c1.eq;
        c1.cmp = la::LinearTerm::LE;
        c1.constant = k;
        c2.cmp = la::LinearTerm::GE;
        c2.constant = k + 1L;
    } else {
        var = internal_bb_pick_variable();
        if (var == 0) return false;
        QNumber v;
        bb_la_->get_floor_value(var, &v);
        fractional_vars_.clear();
        c1.eq.add_var(QNumber(1L), var);
        c2.eq.add_var(QNumber(1L), var);
        c1.cmp = la::LinearTerm::LE;
        c1.constant = v;
        c2.cmp = la::LinearTerm::GE;
        c2.constant = v + 1L;
    }
    int n1 = take_constraint_index();
    int n2 = take_constraint_index();
    linear_terms_[n1] = c1;
    linear_terms_[n2] = c2;
    bb_constr_mapper_->tell_constraint(bb_la_, n1, c1, true, nullptr);
    bb_constr_mapper_->tell_constraint(bb_la_, n2, c2, true, nullptr);
    bb_constraints_.push_back(n1);
    bb_constraints_.push_back(n2);
    BBFrame f;
    f.var = var;
    if (draw() & 1u) {
        f.first = n2;
        f.second = n1;
    } else {
        f.first = n1;
        f.second = n2;
    }
    bb_frames_.push_back(std::move(f));
    return true;
}

int Solver::internal_bb(const LitSet &assumptions, unsigned limit)
{
    ++num_ibb_calls_;
    lbool r = internal_bb_init(assumptions);
    if (r != l_Undef) {
        internal_bb_deinit();
        return r == l_False ? -1 : 2;
    }
    bb_frames_.clear();
    conflict_.clear();
    unsigned branches = 0;
    proof::Proof *final_proof = nullptr;
    // The default mode branches on cuts from the proof of the defining
    // constraints here too, as mode 1 does. Without that, 2 | x, not 4 | x
    // and not 4 | x - 2 over one integer x never ends: tightening fixes both
    // remainders at 2, which makes x/2 both odd and even, but the tightened
    // bounds live only in this search (they are popped from the main simplex
    // before its check returns, so no defining-constraint split of the main
    // search ever sees them), and branching on variables of the unbounded
    // relaxation finds a new fractional vertex after every branch. With
    // proofs the default mode keeps to variables: a cut's sum can mix the
    // two sides of an interpolation problem, and its branches would give a
    // proof no interpolant can be read from ("AB-mixed term in LaHyp" on the
    // random bit-vector/integer conjunctions of the interpolation tests).
    bool branch_on_cut = config_->laz_cuts_from_proofs_mode == 1 ||
                         (config_->laz_cuts_from_proofs_mode == 3 && !proof_generation_);
    bool fresh = true;
    auto store_proof = [this](int idx, proof::Proof *p) {
        auto it = bb_proofs_.find(idx);
        if (it != bb_proofs_.end()) proof::release(it->second);
        bb_proofs_[idx] = p;
        if (log_on(4)) log(4) << "internal BB: attached proof to " << "constraint: " << idx << endlog;
    };
    auto combine = [this](const BBFrame &F) -> proof::Proof * {
        auto ia = bb_proofs_.find(std::abs(F.first));
        auto ib = bb_proofs_.find(std::abs(F.second));
        proof::Proof *a = ia == bb_proofs_.end() ? nullptr : ia->second;
        proof::Proof *b = ib == bb_proofs_.end() ? nullptr : ib->second;
        if (!b) return proof::share(a);
        // The branch proofs stay in bb_proofs_: the node gets references of its own.
        return new LaZInternalBBProof(proof::share(a), proof::share(b), std::abs(F.first), std::abs(F.second), get_linear_term(std::abs(F.first)),
                                      get_linear_term(std::abs(F.second)));
    };
    auto finish = [&](int result) {
        internal_bb_deinit();
        num_ibb_branches_ += branches;
        return result;
    };
    auto record_conflict = [&](BBFrame &F, int c) {
        conflict_.clear();
        conflict_.swap(bb_la_->conflict_);
        if (proof_generation_) store_proof(std::abs(c), get_tightening_proof(bb_la_->get_conflict_proof()));
        for (int k : conflict_) F.conflict_constrs.insert(k);
    };
    for (;;) {
        if (fresh) {
            if (internal_bb_model_is_integral()) {
                if (log_on(4)) log(4) << "internal BB: found integral model" << endlog;
                // Popping keeps the values: the model is read from them.
                for (size_t i = 0; i < bb_frames_.size(); ++i) bb_la_->pop_constraint();
                bb_frames_.clear();
                conflict_.clear();
                return finish(1);
            }
            if (log_on(4)) log(4) << "internal BB: non-integral solution found," << " determining constraints for B&B" << endlog;
            if (!bb_frames_.empty()) {
                BBVarScore &sc = bb_scores_[bb_frames_.back().var];
                sc.frac_sum_1 += fractional_vars_.size();
                sc.samples_1 += 1;
            }
            if (!internal_bb_branch(branch_on_cut)) {
                if (log_on(4)) log(4) << "internal BB: couldn't find " << "a suitable variable for branching" << endlog;
                fractional_vars_.clear();
                conflict_.clear();
                bb_frames_.clear();
                ++num_ibb_timeouts_;
                return finish(0);
            }
            fractional_vars_.clear();
        }
        if (limit != 0 && branches >= limit) {
            if (log_on(4)) log(4) << "internal BB: reached limit on branches" << endlog;
            conflict_.clear();
            bb_frames_.clear();
            ++num_ibb_timeouts_;
            return finish(0);
        }
        BBFrame *F = &bb_frames_.back();
        bool close = false;
        bool take_second = false;
        if (F->first > 0) {
            int c = F->first;
            if (log_on(4)) log(4) << "internal BB: going left, constraint: " << c << ", " << get_linear_term(c) << endlog;
            ++branches;
            bb_la_->push_constraint(c);
            F->first = -c;
            if (bb_la_->check(false)) {
                fresh = true;
                continue;
            }
            if (log_on(4)) log(4) << "internal BB: conflict left!" << endlog;
            record_conflict(*F, c);
            bb_la_->pop_constraint();
            take_second = true;
        } else if (F->second > 0) {
            bb_la_->pop_constraint();
            take_second = true;
        } else {
            bb_la_->pop_constraint();
            close = true;
        }
        if (take_second) {
            int c = F->second;
            if (log_on(4)) log(4) << "internal BB: going right, constraint: " << c << ", " << get_linear_term(c) << endlog;
            fresh = true;
            ++branches;
            bb_la_->push_constraint(c);
            F->second = -c;
            if (bb_la_->check(false)) continue;
            if (log_on(4)) log(4) << "internal BB: conflict right!" << endlog;
            record_conflict(*F, c);
            bb_la_->pop_constraint();
            close = true;
        }
        if (!close) continue;
        // Both branches of F failed.
        int f1 = std::abs(F->first), f2 = std::abs(F->second);
        if (bb_frames_.size() == 1) {
            if (log_on(4)) log(4) << "internal BB: final conflict!" << endlog;
            conflict_.clear();
            for (auto it = F->conflict_constrs.begin(); it != F->conflict_constrs.end(); ++it) {
                int c = *it;
                if (c == f1 || c == f2) continue;
                if (log_on(4)) log(4) << " BB: constr: " << c << endlog;
                auto tr = tightening_reasons_.find(c);
                if (tr != tightening_reasons_.end()) {
                    conflict_.insert(conflict_.end(), tr->second.begin(), tr->second.end());
                } else {
                    conflict_.push_back(c);
                }
            }
            if (proof_generation_) final_proof = combine(*F);
        } else {
            BBFrame &P = bb_frames_[bb_frames_.size() - 2];
            F->conflict_constrs.erase(f1);
            F->conflict_constrs.erase(f2);
            int p1 = std::abs(P.first), p2 = std::abs(P.second);
            if (P.second < 1) {
                if (proof_generation_) store_proof(p2, combine(*F));
                for (auto it = F->conflict_constrs.begin(); it != F->conflict_constrs.end(); ++it) P.conflict_constrs.insert(*it);
            } else if (F->conflict_constrs.find(p1) != F->conflict_constrs.end()) {
                if (proof_generation_) store_proof(p1, combine(*F));
                for (auto it = F->conflict_constrs.begin(); it != F->conflict_constrs.end(); ++it) P.conflict_constrs.insert(*it);
            } else {
                if (log_on(4)) log(4) << "internal BB: backjumping over " << "constraint: " << P.second << endlog;
                P.second = -P.second;
                P.conflict_constrs.clear();
                if (proof_generation_) store_proof(p1, combine(*F));
                for (auto it = F->conflict_constrs.begin(); it != F->conflict_constrs.end(); ++it) P.conflict_constrs.insert(*it);
            }
        }
        if (log_on(4)) log(4) << "internal BB: backtracking" << endlog;
        bb_frames_.pop_back();
        fresh = false;
        if (bb_frames_.empty()) break;
    }
    internal_bb_deinit();
    num_ibb_branches_ += branches;
    if (proof_generation_ && final_proof) {
        proof::release(conflict_proof_);
        conflict_proof_ = final_proof;
        conflict_proof_set_ = true;
    }
    return -1;
}

void Solver::internal_bb_deinit()
{
    for (size_t i = bb_constraints_.size(); i-- > 0;) {
        int c = bb_constraints_[i];
        linear_terms_.erase(c);
        // The index is taken again by later constraints: so is its cached
        // equation.
        auto e = equations_.find(c);
        if (e != equations_.end()) {
            delete e->second;
            equations_.erase(e);
        }
        bb_constr_mapper_->retract_constraint(nullptr, c, nullptr);
        term_mapper_->free_constraint(c);
        tightening_reasons_.erase(c);
    }
    bb_constraints_.clear();
    bb_frames_.clear();
    if (proof_generation_) {
        for (auto it = bb_proofs_.begin(); it != bb_proofs_.end(); ++it) proof::release(it->second);
        bb_proofs_.clear();
    }
    // The equation variables of the search's constraints are its own: kept,
    // every search would move the numbering on for good, and the tables
    // indexed by variable would grow with the number of searches (k-induction
    // with abstraction on ic3smt random system 15 took 164 s for 9 s). The
    // model of the search reads no index from the watermark on.
    if (term_mapper_->next_var_ > bb_var_watermark_) {
        term_mapper_->free_vars_upto(bb_var_watermark_);
        retract_vars_upto(bb_var_watermark_);
    }
}

bool Solver::internal_bb_get_value(int x, QNumber *out)
{
    // Indices from the watermark on are slack variables of the private
    // simplex, or main variables made after the search.
    if (x >= bb_var_watermark_) return false;
    bool ok = bb_la_ && bb_la_->get_value(x, out);
    if (integral_state_ != 3 && ok && !out->is_integer() && (dio_.is_artificial_var(x, true) || is_int_var(x)))
        *out = round_half_down(*out);
    return ok;
}

bool Solver::internal_bb_get_abstract_value(int x, la::DNumber *out)
{
    auto it = abstract_values_.find(x);
    if (it != abstract_values_.end()) {
        *out = la::DNumber(it->second, 0);
        return true;
    }
    if (x >= bb_var_watermark_) return false;
    bool ok = bb_la_ && bb_la_->get_abstract_value(x, out);
    if (integral_state_ == 3 || !ok) return ok;
    if (dn_integral(*out) || !(dio_.is_artificial_var(x, false) || is_int_var(x))) return true;
    QNumber f = out->floor();
    la::DNumber rest = *out - la::DNumber(f, 0);
    if (la::cmp(rest, la::DNumber(QNumber(1L, 2L), 0)) > 0) f += 1L;
    *out = la::DNumber(f, 0);
    return true;
}

} // namespace laz
} // namespace trux
