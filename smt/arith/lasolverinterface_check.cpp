// LA theory solver: assumptions, decision levels, checks with the integer
// layer, and what goes back to the theory manager: conflicts, implied
// literals with lazily built explanations, and lemmas (unit, equality split
// and branch and bound).
#include "smt/arith/lasolverinterface.h"

#include "smt/dl/dlsolver.h"
#include "smt/la/laproof.h"
#include "smt/la/lazproof.h"
#include "smt/dpll/dpllproof.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/combination/theorymanager.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <cstdio>

namespace trux {

namespace {

std::string lit_str(TheoryLit l)
{
    if (!l.atom()) return "(none)";
    return l.negated() ? "(not " + l.atom()->to_str() + ")" : l.atom()->to_str();
}

} // namespace

// The push is counted before its outcome is known, because a constraint that causes a conflict
// stays on the engines as well and cancel_until must pop it. All attached engines get the
// constraint, which keeps their stacks in step for pop_pushed.
bool LaSolverInterface::do_push(int c)
{
    model_frozen_ = false;
    ++num_pushed_;
    TheoryLit l = mapper_.constraint_to_lit(c);
    if (l.atom() && log_on(4)) log4() << "assume: " << lit_str(l) << endlog;
    bool r = la_solver_->push_constraint(c);
    if (dl_solver_) dl_solver_->push_constraint(c);
    if (laz_solver_) laz_solver_->notify_pushed_constraint(c);
    return r;
}

// Pushes waiting constraints oldest first until one conflicts. That one leaves the queue too,
// since it is already on the engines; the rest keep waiting.
void LaSolverInterface::do_push_normal(bool &ok, bool &pushed)
{
    while (!pending_.empty() && ok) {
        int c = pending_.front();
        pushed = true;
        ok = do_push(c);
        pending_.pop_front();
    }
}

bool LaSolverInterface::assume(TheoryLit l)
{
    const Term_ *A = l.atom();
    auto si = split_info_.find(A);
    // The negation of a split equality has no constraint. Its meaning comes from the split lemma,
    // so the literal is accepted without telling the engines anything.
    if (si != split_info_.end() && (si->second & 1u) && l.negated()) {
        if (log_on(4)) log4() << "ignoring: " << lit_str(l) << endlog;
        // The lemma was held back when the atom was told and is queued now that the negation is
        // asserted. Clearing bit 1 keeps later assertions from requesting it again.
        if (!euf_fragment_ && (si->second & 2u)) {
            if (polarity_only_positive(A)) return true;
            eqs_to_split_.push_back(A);
            si->second &= ~SplitInfo(2);
        }
        return true;
    }
    bool delayed = false;
    if (config_->delay_alien && term_manager->is_equality(A->symbol)) {
        bool a1 = is_alien(A->children[0]), a2 = is_alien(A->children[1]);
        auto plain = [this](const Term_ *t) {
            return term_manager->is_constant(t->symbol) || term_manager->is_term_ite(t->symbol);
        };
        // An equality is delayed when both sides are alien, or when one is and the other is a
        // constant or an ite. An alien side beside a sum, for instance, is pushed at once.
        delayed = (a1 && a2) || (a1 && plain(A->children[1])) || (a2 && plain(A->children[0]));
    }
    int c = mapper_.lit_to_constraint(l);
    // The atom itself now asserts this constraint, so the interface equality over the same terms
    // is marked inactive; assuming it meanwhile queues nothing. activate_theory_eq reverses this
    // when the constraint is popped.
    if (!atom_teq_constrs_.empty() && atom_teq_constrs_.find(c) != atom_teq_constrs_.end()) {
        auto pc = ordered_children(A);
        TheoryEq key(pc.first, pc.second);
        auto it = teq_info_.find(&key);
        if (it != teq_info_.end()) it->second &= ~uint64_t(1);
    }
    // A delayed constraint waits in the queue of the current mode. Entries of delayed_alien_ reach
    // the engines only for the duration of a complete check, so the answer here is true without
    // any test.
    if (!delayed) return do_push(c);
    (euf_fragment_ ? euf_queue_ : delayed_alien_).push_back(c);
    return true;
}

bool LaSolverInterface::assume(TheoryEq *e)
{
    // Without atoms over alien terms the equalities EUF finds concern no
    // term of ours, unless a term was shared with us before any atom read
    // it: an array read that stands as the element of a constant array,
    // equal by congruence to a read that a lemma's atom brings in later.
    // Dropping that equality left the two reads apart in our model (array
    // script test ReadsAsElementsOfConstantArraysKeepTheirEqualities).
    if (!has_alien_atoms_ && la_solver_->interface_vars_.empty()) return true;
    // With a conflict already present the equality is refused without being registered.
    if (la_solver_->in_conflict() || (dl_solver_ && dl_solver_->is_unsat())) return false;
    std::deque<int> &queue = euf_fragment_ ? euf_queue_ : (config_->delay_alien ? delayed_alien_ : pending_);
    auto it = teq_info_.find(e);
    if (it != teq_info_.end()) {
        // The entry holds the constraint index shifted past the active bit: index 21 is stored as
        // 43, and 43 >> 1 is 21 again. An inactive entry means the atom has asserted the same
        // constraint, so there is nothing to add.
        if (it->second & 1u) queue.push_back(static_cast<int>(it->second >> 1));
        return true;
    }
    if (!is_arith(e->lhs)) return true;
    const Term_ *eq = term_manager->make_equal(e->lhs, e->rhs);
    if (eq == term_manager->true_term) return true;
    // The term manager can reduce the equality to false, as for two different numbers. The
    // conflict then needs no engine: a copy of e is kept, because get_conflict asks it for its
    // explanation later, and an older copy is destroyed first.
    if (eq == term_manager->false_term) {
        if (conflict_teq_) conflict_teq_->destroy();
        conflict_teq_ = e->new_copy();
        return false;
    }
    if (log_on(4)) log4() << "assume theory eq: " << eq->to_str() << endlog;
    // Comes before the new equality enters teq_of_constr_, since creation replays that table; the
    // new one is passed to the integer solver separately below.
    create_laz_solver_if_needed();
    la::LinearTerm L;
    int c = mapper_.map_teq(e, &L);
    TheoryEq *copy = e->new_copy();
    // The index may already belong to an older equality. Its teq_info_ entry is erased while the
    // object still exists, because that object is the key.
    auto old = teq_of_constr_.find(c);
    if (old != teq_of_constr_.end()) {
        teq_info_.erase(old->second);
        old->second->destroy();
    }
    teq_of_constr_[c] = copy;
    teq_info_[copy] = (static_cast<uint64_t>(c) << 1) | 1u;
    cmapper_.tell_constraint(la_solver_, c, L, nullptr);
    // An interface equality is no literal the SAT engine could be told about, so the simplex must
    // not deduce it. If an atom with the same index is told later, tell_atom clears the flag.
    if (la_solver_->find_constraint(c)) la_solver_->constraint(c).flags |= la::RangeConstraint::FLAG_NEVER_DEDUCIBLE;
    if (laz_solver_) laz_solver_->set_linear_term(c, L);
    if (dl_solver_ && L.is_dl()) dl_solver_->set_constraint_never_deducible(c, true);
    // Without delay_alien a newly registered equality is pushed at once and counted on the open
    // level, while a known one above waits in the queue.
    if (!config_->delay_alien) return do_push(c);
    queue.push_back(c);
    return true;
}

// Called for constraints that leave the engines or a queue. If the constraint came from an atom
// shared with an interface equality, that equality becomes active again and can be assumed on its
// own.
void LaSolverInterface::activate_theory_eq(int c)
{
    if (atom_teq_constrs_.empty() || atom_teq_constrs_.find(c) == atom_teq_constrs_.end()) return;
    TheoryLit l = mapper_.constraint_to_lit(c);
    if (!l.atom()) return;
    auto pc = ordered_children(l.atom());
    TheoryEq key(pc.first, pc.second);
    auto it = teq_info_.find(&key);
    if (it != teq_info_.end()) it->second |= 1u;
}

void LaSolverInterface::new_decision_level()
{
    // In fragment mode a level is a -1 mark in the queue and a saved push count. With 3 pushes so
    // far, 3 is saved and counting restarts at 0, so the new level can later remove exactly its
    // own pushes.
    if (euf_fragment_) {
        euf_queue_.push_back(-1);
        ++euf_levels_;
        euf_push_counts_.push_back(num_pushed_);
        num_pushed_ = 0;
        return;
    }
    open_ordinary_level();
}

void LaSolverInterface::open_ordinary_level()
{
    level_push_counts_.push_back(num_pushed_);
    num_pushed_ = 0;
    // The -1 mark separates the delayed constraints of this level from those below. Without
    // delay_alien no marks are set and alien_levels_ is not raised.
    if (config_->delay_alien) {
        ++alien_levels_;
        delayed_alien_.push_back(-1);
    }
}

// The simplex determines which constraint is the latest, and the other engines are told to drop
// that same index. This relies on do_push having given all of them the same sequence.
int LaSolverInterface::pop_pushed()
{
    int c = la_solver_->pop_constraint();
    if (laz_solver_) laz_solver_->pop_constraint(c);
    if (dl_solver_) dl_solver_->pop_constraint(c);
    return c;
}

// Levels opened in fragment mode lie above the ordinary ones, so they go first. With 2 ordinary
// and 3 fragment levels, a target of 4 removes one fragment level and leaves the ordinary ones
// alone.
void LaSolverInterface::cancel_until(int L)
{
    model_eqs_.clear();
    model_frozen_ = false;
    size_t target = static_cast<size_t>(std::max(0, L));
    // A level opened in EUF-fragment mode takes its queued constraints and
    // the constraints pushed while it was open (see euf_push_counts_).
    while (euf_fragment_ && euf_levels_ > 0 && target < level_push_counts_.size() + euf_levels_) {
        // Entries above the mark belong to the level being closed and are dropped together with
        // the mark.
        while (!euf_queue_.empty()) {
            int x = euf_queue_.back();
            euf_queue_.pop_back();
            if (x == -1) break;
        }
        --euf_levels_;
        for (int i = 0; i < num_pushed_; ++i) activate_theory_eq(pop_pushed());
        num_pushed_ = euf_push_counts_.back();
        euf_push_counts_.pop_back();
    }
    bool cancelled = false;
    while (target < level_push_counts_.size()) {
        // The counter covers just the innermost level. After its pushes are popped, the count
        // saved when it was opened takes over for the level below.
        for (int i = 0; i < num_pushed_; ++i) activate_theory_eq(pop_pushed());
        num_pushed_ = level_push_counts_.back();
        level_push_counts_.pop_back();
        cancelled = true;
    }
    if (cancelled) {
        // pending_ carries no level marks, so it is emptied as a whole once an ordinary level has
        // gone.
        while (!pending_.empty()) {
            activate_theory_eq(pending_.back());
            pending_.pop_back();
        }
    }
    // Drops delayed constraints from the back. The loop ends as soon as the mark of the lowest
    // cancelled level is removed, so entries of the remaining levels stay.
    while (target < alien_levels_ && !delayed_alien_.empty()) {
        int x = delayed_alien_.back();
        delayed_alien_.pop_back();
        if (x == -1) {
            --alien_levels_;
        } else {
            activate_theory_eq(x);
        }
    }
    // The equality behind the stored conflict is being taken back. Keeping it would make each
    // later check return false at once.
    if (conflict_teq_) {
        conflict_teq_->destroy();
        conflict_teq_ = nullptr;
    }
}

void LaSolverInterface::push_backtrack_point()
{
    la_solver_->initialize();
    if (dl_solver_) dl_solver_->initialize();
}

// Removes the constraints above b from the newest down: with next_constr_ at 20 and b at 17 that
// is 19, then 18. The engines give an index back before the mapper frees it.
void LaSolverInterface::retract_internal_constraints_upto(int b)
{
    for (int i = mapper_.next_constr_ - 1; i > b; --i) {
        auto te = teq_of_constr_.find(i);
        if (te != teq_of_constr_.end()) {
            TheoryEq *e = te->second;
            // The equality is the key in teq_info_ and is still read by unmap_teq, so both tables
            // let go of it first and it is destroyed last.
            teq_info_.erase(e);
            teq_of_constr_.erase(i);
            if (laz_solver_) laz_solver_->retract_constraint(i);
            retract_constraint(i);
            mapper_.unmap_teq(e);
            e->destroy();
        } else {
            if (laz_solver_) laz_solver_->retract_constraint(i);
            retract_constraint(i);
            mapper_.free_constraint(i);
        }
    }
}

// A conflict of the difference-logic engine ends the run before the simplex. With no such engine
// attached the simplex decides alone.
bool LaSolverInterface::run_engines(bool approx)
{
    bool ok = true;
    if (dl_solver_) ok = dl_solver_->check(approx);
    if (ok) ok = la_solver_->check(approx);
    return ok;
}

// Pushes what is pending, runs the engines, adds the delayed constraints for a complete check, and
// then consults the integer layer. True may also mean that a lemma is waiting, so a caller has to
// ask has_lemmas before relying on a model.
bool LaSolverInterface::check(bool approx)
{
    if (conflict_teq_) return false;
    // A complete check right after the theory manager read the abstract
    // model, with nothing asserted since, answers from that model without
    // running the engines again: checking again let the next model mutation
    // move values the other theories had already decided equalities on, and
    // the model was refused ("Invalid model") on the QF_UFLIA script of
    // x0, x1, x2 in [-8, 8] with (ite (or (or (<= (+ (* 3 x0) x1 (* 2 x2)
    // (* 3 (f x0))) 6) (= (f x1) (g (+ x2 1) x0))) ...) of the arithmetic
    // script test ModelReadByTheCombinationStaysUntilTheConstraintsChange.
    if (!approx && model_frozen_ && pending_.empty() && !has_lemmas()) return true;
    model_frozen_ = false;
    bool ok = true, pushed = false;
    do_push_normal(ok, pushed);
    bool simplex_ok = false;
    if (ok) {
        ok = run_engines(approx);
        simplex_ok = ok;
    }
    std::vector<int> temporaries;
    // The temporaries leave the engines on every way out, an exception of
    // an engine (a stop requested by the termination test) included.
    struct PopTemporaries {
        LaSolverInterface *self;
        std::vector<int> &cs;
        // Pops as many constraints as were added for this check. They are not counted in
        // num_pushed_, so cancel_until would not remove them if they stayed behind.
        ~PopTemporaries()
        {
            for (size_t i = 0; i < cs.size(); ++i) {
                int c = self->la_solver_->pop_constraint();
                if (self->laz_solver_) self->laz_solver_->pop_constraint(c);
                if (self->dl_solver_) self->dl_solver_->pop_constraint(c);
            }
            cs.clear();
        }
    } pop_temporaries{this, temporaries};
    // Delayed constraints are tried only when the rest is already consistent and the check is
    // complete.
    if (!approx && simplex_ok) {
        for (int c : delayed_alien_) {
            if (c == -1) continue;
            pushed = true;
            TheoryLit l = mapper_.constraint_to_lit(c);
            if (l.atom() && log_on(4)) log4() << "assume: " << lit_str(l) << endlog;
            // Pushed directly instead of through do_push, which would count the constraint on the
            // current level and have it popped a second time by cancel_until.
            ok = la_solver_->push_constraint(c);
            if (dl_solver_) dl_solver_->push_constraint(c);
            if (laz_solver_) laz_solver_->notify_pushed_constraint(c);
            // Recorded before the result is looked at, because a constraint whose push conflicts
            // must be popped as well.
            temporaries.push_back(c);
            if (!ok) break;
        }
    }
    // Once more in both forms, whether or not anything was pushed for the
    // duration of this check.
    if (ok) ok = run_engines(approx);
    if (log_on(4)) log4() << "check(" << approx << "): " << ok << endlog;
    // Holds the verdict of the engines without the integer layer. It has to be set before
    // has_lemmas is called below, which offers split and unit lemmas only after a consistent run.
    last_check_ok_ = ok;
    create_laz_solver_if_needed();
    bool r = ok;
    auto finish = [&](bool v) {
        if (!approx) {
            if (pushed) model_eqs_.clear();
            if (v && split_check_due()) check_split_eqs();
        }
        r = v;
    };
    // With the integer layer switched off, a full check of integer
    // constraints stands on the rational relaxation alone: its model is no
    // model of the input when an integer variable has a fractional value,
    // and the answer is unknown then.
    bool fractional = false;
    if (!laz_solver_) {
        finish(ok);
        fractional = !approx && ok && has_int_ && !config_->laz_enabled && !relaxation_is_integral();
    } else if (!ok) {
        ++rat_conflicts_;
        // A lemma that is already waiting ends the check with true: the SAT engine should act on
        // it before effort goes into the integers.
        finish(false);
    } else if (has_lemmas()) {
        finish(true);
    } else {
        bool decided = false;
        if (approx) {
            // An approximate check enters the integer layer only while integer conflicts outnumber
            // rational ones by less than the number of attempts. The signed cast lets the
            // difference be negative: 3 against 5 gives -2 and stops here, while 9 against 5 with
            // 10 attempts gives 4 and goes on unless the model is already integral.
            int32_t d = static_cast<int32_t>(static_cast<uint32_t>(int_conflicts_ - rat_conflicts_));
            if (d <= 0 || static_cast<uint64_t>(d) >= int_attempts_ || laz_solver_->model_is_integral()) {
                r = true;
                decided = true;
            }
        } else if (laz_solver_->model_is_integral()) {
            if (split_check_due()) check_split_eqs();
            r = true;
            decided = true;
        }
        // With 10000 variables or more the equality steps are skipped. A complete check then goes
        // straight to branch and bound, and an approximate one is accepted.
        if (!decided && cmapper_.get_all_vars().size() <= 9999) {
            if (!laz_solver_->check_equalities()) {
                ++int_conflicts_;
                ++int_attempts_;
                finish(false);
                decided = true;
            } else {
                // l_True ends the check with success and l_False with an integer conflict. Any
                // other value leaves decided unset, and the last stage below takes over.
                lbool s = laz_solver_->check_substitute_equalities(split_atoms_, !approx);
                if (s == l_True) {
                    if (!approx && split_check_due()) check_split_eqs();
                    r = true;
                    decided = true;
                } else if (s == l_False) {
                    ++int_conflicts_;
                    ++int_attempts_;
                    finish(false);
                    decided = true;
                }
            }
        }
        if (!decided) {
            // An undecided approximate check answers true, which means no more than that no
            // conflict was found.
            if (approx) {
                ++int_attempts_;
                r = true;
            } else {
                // False is an integer conflict. True covers a branch that has_lemmas fetches from
                // the integer solver as a clause.
                bool branched = laz_solver_->branch_and_bound(split_atoms_, classifier);
                ++int_attempts_;
                if (!branched) ++int_conflicts_;
                finish(branched);
            }
        }
    }
    // Thrown after the verdict is complete; the temporaries are still popped by the destructor
    // above while the exception leaves.
    if (fractional) {
        throw TheoryManager::incomplete("unknown (integer reasoning is off and an integer variable is fractional)");
    }
    return r;
}

bool LaSolverInterface::relaxation_is_integral()
{
    la::DNumber val;
    for (int v : cmapper_.get_all_vars()) {
        const Term_ *t = mapper_.term(v);
        if (!t || t->symbol->get_output_type() != term_manager->int_type) continue;
        if (!la_solver_->get_abstract_value(v, &val)) continue;
        // A value consists of a rational part and an infinitesimal part. 3 plus a positive
        // infinitesimal lies strictly above 3, so it is not integral even though its rational part
        // is.
        if (!val.delta_part().is_zero() || !val.value_part().is_integer()) return false;
    }
    return true;
}

// ---------------------------------------------------------------- results

void LaSolverInterface::get_conflict(std::vector<TheoryLit> &out)
{
    // proof_ owns one reference to the latest proof, so the old one is released before a new
    // result is stored.
    proof::release(proof_);
    proof_ = nullptr;
    bool proofs = config_->parent->parent->proof_generation;
    // The equality was false by itself, so its explanation is the whole conflict. It is explained
    // before it is destroyed, and clearing the pointer lets later checks run again.
    if (conflict_teq_) {
        out.clear();
        dpll::proof::TheoryProof *tp = nullptr;
        conflict_teq_->explain(out, proofs ? &tp : nullptr);
        if (proofs) proof_ = tp;
        conflict_teq_->destroy();
        conflict_teq_ = nullptr;
        return;
    }
    std::vector<int> cs;
    const char *src = "Q";
    // The engines are asked in this order: difference logic, then the integer solver, then the
    // simplex. The set taken must match the proof taken, so both come from the same branch.
    if (dl_solver_ && dl_solver_->is_unsat() && dl_solver_->get_conflict_set(&cs)) {
        src = "DL";
        if (proofs) proof_ = static_cast<proof::Proof *>(dl_solver_->get_conflict_proof());
    } else if (laz_solver_ && laz_solver_->get_conflict(&cs)) {
        src = "Z";
        if (proofs) proof_ = laz_solver_->get_conflict_proof();
    } else {
        cs.swap(la_solver_->conflict_);
        if (proofs) proof_ = la_solver_->get_conflict_proof();
    }
    out.clear();
    out.reserve(cs.size());
    // Interface equalities that other theories derived and asserted here
    // are replaced by their own explanations. With proofs the conflict's
    // proof becomes a chain of the engine's proof and the derivation of
    // each such equality: without the derivations the clause would hold the
    // equalities' reasons while its proof assumed the equalities, which
    // interpolation would colour by their symbols alone.
    proof::TheoryCombinationChain *chain = nullptr;
    std::vector<TheoryLit> scratch;
    for (int c : cs) {
        auto te = teq_of_constr_.find(c);
        if (te != teq_of_constr_.end()) {
            scratch.clear();
            dpll::proof::TheoryProof *tp = nullptr;
            // When explain succeeds, the reasons stand in for the equality. When it fails, the
            // constraint is handled as a plain literal below.
            if (te->second->explain(scratch, proofs ? &tp : nullptr)) {
                out.insert(out.end(), scratch.begin(), scratch.end());
                if (proofs) {
                    // The chain is made at the first explained equality, with the engine's proof
                    // as its root. It takes the place of proof_, so further derivations are added
                    // to the same chain.
                    if (!chain) {
                        chain = new proof::TheoryCombinationChain(new dpll::proof::TheoryProof(this, proof_));
                        proof_ = chain;
                    }
                    chain->add_to_chain(te->second->new_copy(), tp);
                }
                continue;
            }
        }
        TheoryLit l = mapper_.constraint_to_lit(c);
        // A constraint without an atom has no literal to contribute and is left out of the clause.
        if (l.atom()) out.push_back(l);
    }
    if (log_on(4)) log4() << "get_conflict(" << src << "): " << outtlitlist{term_manager, &out} << endlog;
}

proof::Proof *LaSolverInterface::get_conflict_proof()
{
    // The caller receives a reference of its own while proof_ keeps its own, unlike
    // get_lemma_proof, which gives its reference away.
    return proof::share(proof_);
}

TheoryLit LaSolverInterface::get_next_implied()
{
    if (la_solver_->next_implied_ < la_solver_->num_implied_) {
        // Each call moves the cursor on by one, so an implied constraint is handed out once. The
        // index is remembered because get_explanation reads the simplex record only for the
        // literal handed out last.
        int c = la_solver_->implied_[la_solver_->next_implied_++].first;
        if (la_solver_->verbosity_ > 0) std::printf("LA - get_next_implied: %d\n", c);
        last_implied_ = c;
        if (c != 0) {
            TheoryLit l = mapper_.constraint_to_lit(c);
            if (l.atom() && log_on(4)) log4() << "get_next_implied: " << lit_str(l) << endlog;
            return l;
        }
        return TheoryLit(nullptr, false);
    }
    last_implied_ = 0;
    return TheoryLit(nullptr, false);
}

bool LaSolverInterface::get_explanation(TheoryLit l, bool force, std::vector<TheoryLit> &out)
{
    int c = mapper_.lit_to_constraint(l);
    bool proofs = config_->parent->parent->proof_generation;
    // Creates an empty entry on the first request. For a literal that is not the last implied one,
    // the reasons stored by an earlier call are used.
    Expl &e = expls_[c];
    if (c == last_implied_) {
        // The record is searched from the one handed out last, then from
        // the first one up to it.
        size_t n = la_solver_->num_implied_, start = la_solver_->next_implied_ > 0 ? la_solver_->next_implied_ - 1 : 0;
        bool found = false;
        for (size_t i = start; i < n && !found; ++i) {
            if (la_solver_->implied_[i].first == c) {
                // The swap followed by the copy leaves the same reasons in both places, so the
                // simplex record can be read again.
                e.reasons.swap(la_solver_->implied_[i].second.reason);
                la_solver_->implied_[i].second.reason = e.reasons;
                found = true;
            }
        }
        for (size_t i = 0; i < start && !found; ++i) {
            if (la_solver_->implied_[i].first == c) {
                e.reasons.swap(la_solver_->implied_[i].second.reason);
                la_solver_->implied_[i].second.reason = e.reasons;
                found = true;
            }
        }
        if (la_solver_->verbosity_ > 0) {
            std::printf("LA - get_explanation: ");
            for (int r : e.reasons) std::printf("%d ", r);
            std::printf("-> %d\n", c);
        }
        if (proofs) {
            // The entry owns its proof, so the one from an earlier implication of the same
            // constraint is released before being replaced.
            proof::release(e.proof);
            e.proof = la_solver_->get_implication_proof(c);
        }
    }
    const size_t threshold = config_->lazy_expl_threshold;
    // An explanation that is too long is refused unless forced. The reasons are already stored in
    // expls_, so a later forced call can use them even after other literals have been implied.
    if (!force && e.reasons.size() > threshold) return false;
    out.clear();
    out.reserve(e.reasons.size());
    proof::release(proof_);
    proof_ = nullptr;
    // Interface equalities among the reasons are replaced by their own
    // explanations; with proofs their derivations are chained to the
    // entry's proof, which the chain replaces only when the explanation is
    // given.
    dpll::proof::TheoryProof *root = nullptr;
    proof::TheoryCombinationChain *chain = nullptr;
    std::vector<TheoryLit> scratch;
    for (int r : e.reasons) {
        auto te = teq_of_constr_.find(r);
        bool explained = false;
        if (te != teq_of_constr_.end()) {
            scratch.clear();
            dpll::proof::TheoryProof *tp = nullptr;
            if (te->second->explain(scratch, proofs ? &tp : nullptr)) {
                explained = true;
                out.insert(out.end(), scratch.begin(), scratch.end());
                if (proofs) {
                    if (!chain) {
                        // The root gets a shared reference, so giving up the chain below leaves
                        // the entry's own proof untouched.
                        root = new dpll::proof::TheoryProof(this, proof::share(e.proof));
                        chain = new proof::TheoryCombinationChain(root);
                    }
                    chain->add_to_chain(te->second->new_copy(), tp);
                }
            }
        }
        if (!explained) {
            TheoryLit rl = mapper_.constraint_to_lit(r);
            if (rl.atom()) out.push_back(rl);
        }
        // Replacing equalities can lengthen the explanation: with a threshold of 10 and 8 reasons,
        // one equality explained by 5 literals brings it to 12. On false, out may hold a partial
        // list that must not be used.
        if (!force && out.size() > threshold) {
            proof::release(chain);
            return false;
        }
    }
    if (chain) {
        // The finished chain replaces the entry's proof, so get_implied_proof returns a derivation
        // that matches the literals just given.
        proof::release(e.proof);
        e.proof = chain;
    }
    return true;
}

// Relies on get_explanation having filled the entry for this literal; without an entry the result
// is null.
proof::Proof *LaSolverInterface::get_implied_proof(TheoryLit l)
{
    auto it = expls_.find(mapper_.lit_to_constraint(l));
    return it == expls_.end() ? nullptr : proof::share(it->second.proof);
}

// More than a query: it can fetch a branch-and-bound clause from the integer solver and store it.
// A stored clause answers further calls directly and is not counted twice.
bool LaSolverInterface::has_lemmas()
{
    if (dl_solver_ && dl_solver_->has_lemmas()) return true;
    if (last_check_ok_ && (!eqs_to_split_.empty() || !unit_lemmas_.empty())) return true;
    if (laz_solver_ && !bb_clause_.empty()) return true;
    if (laz_solver_) {
        bool extended = false;
        if (laz_solver_->get_branch_and_bound_clause(&bb_clause_, &extended)) {
            ++(extended ? num_ext_bb_lemmas_ : num_bb_lemmas_);
            bb_clause_box_ = false;
            // Boxing applies to plain branches with two literals; extended clauses go out as they
            // are.
            if (!extended && bb_clause_.size() == 2) box_branch_and_bound_clause();
            return true;
        }
    }
    return false;
}

// The lemma is (t <= f) | (f + 1 <= t) in either order. When f + 1 lies
// above the upper bound of t's box (or f below the lower one) the split at
// that bound is made instead, inner side first, and the bound doubles.
void LaSolverInterface::box_branch_and_bound_clause()
{
    static const long initial_box = 16;
    const Term_ *t = nullptr;
    QNumber f;
    for (const Term_ *a : bb_clause_) {
        // The clause is left alone unless both literals are unnegated binary atoms, since t and f
        // are read straight from their children.
        if (a->symbol == term_manager->not_symbol || a->arity() != 2) return;
        // The literal with the number on its right is (t <= f) and yields both the term and the
        // branch value; the other literal has its number on the left.
        if (term_manager->is_number(a->children[1]->symbol, &f)) t = a->children[0];
    }
    if (!t) return;
    auto it = boxes_.find(t);
    // A term starts with the box from -16 to 16. lo is the distance below zero, so the lower bound
    // is -lo.
    if (it == boxes_.end()) {
        it = boxes_.insert(std::make_pair(t, BoxBounds{QNumber(initial_box), QNumber(initial_box)})).first;
    }
    BoxBounds &box = it->second;
    const Term_ *inner = nullptr, *outer = nullptr;
    QNumber bound;
    // With hi at 16, a branch at 20 is replaced by (t <= 16) | (17 <= t) and hi becomes 32. A
    // branch at 15 stays, because 16 is not above the bound.
    if (f + 1L > box.hi) {
        bound = box.hi;
        inner = term_manager->make_leq(t, number_term(bound));
        outer = term_manager->make_leq(number_term(bound + 1L), t);
        box.hi *= 2L;
    } else if (f < -box.lo) {
        bound = -box.lo;
        inner = term_manager->make_leq(number_term(bound), t);
        outer = term_manager->make_leq(t, number_term(bound - 1L));
        box.lo *= 2L;
    } else {
        return;
    }
    if (log_on(4)) log4() << "box split at " << bound << " instead of the branch at " << f << endlog;
    bb_clause_.clear();
    bb_clause_.push_back(inner);
    bb_clause_.push_back(outer);
    bb_clause_box_ = true;
    // make_leq may return a negated term. The table is keyed by the atom beneath it, since that is
    // what retract_atom looks up to shrink the box.
    const Term_ *atom = inner->symbol == term_manager->not_symbol ? inner->children[0] : inner;
    box_atoms_[atom] = std::make_pair(t, bound);
    laz_solver_->replace_branch_and_bound_atoms(bb_clause_);
}

// Must be called only after has_lemmas returned true: if no other lemma is waiting, the last part
// pops from the list of split requests without a test.
TheorySolver::LemmaResult LaSolverInterface::get_lemma(std::vector<TheoryLit> &out)
{
    proof::release(proof_);
    proof_ = nullptr;
    bool proofs = config_->parent->parent->proof_generation;
    if (dl_solver_ && dl_solver_->has_lemmas()) return dl_solver_->get_lemma(out);
    LemmaResult r;
    if (!bb_clause_.empty()) {
        // Runs while bb_clause_ still holds the literals and before they are handed out, so the
        // atoms are known to the mapping when the SAT engine receives them.
        laz_solver_->map_branch_and_bound_atoms();
        out.clear();
        for (const Term_ *t : bb_clause_) {
            if (t->symbol == term_manager->not_symbol) {
                out.emplace_back(t->children[0], true);
            } else {
                out.emplace_back(t, false);
            }
        }
        if (proofs)
            proof_ = new laz::LaZBBLemma(out[0], out.size() > 1 ? out[1] : TheoryLit(nullptr, false),
                                         out.size() == 3 ? out[2] : TheoryLit(nullptr, false));
        r.handle = const_cast<Term_ *>(bb_clause_[0]);
        r.flags = 11;
        // The inner side of a box split is the first literal, so preferring the first one keeps
        // the search inside the box.
        if (bb_clause_box_) r.flags |= LemmaResult::LEMMA_PREFER_FIRST;
        bb_clause_box_ = false;
        r.term = out.size() == 3 ? out[0].atom() : nullptr;
        bb_clause_.clear();
        return r;
    }
    if (!unit_lemmas_.empty()) {
        TheoryLit l = unit_lemmas_.back();
        unit_lemmas_.pop_back();
        out.clear();
        out.push_back(l);
        if (proofs) proof_ = new la::LaUnitLemma(l);
        r.handle = const_cast<Term_ *>(l.atom());
        r.flags = 0;
        r.term = nullptr;
        return r;
    }
    const Term_ *e = eqs_to_split_.pop_back();
    ++num_eqs_split_;
    const Term_ *t1 = e->children[0], *t2 = e->children[1];
    bool simp = term_manager->simplification_enabled;
    // Simplification is switched off so that both sides come out as plain <= atoms, the form in
    // which the lemma negates them and split_info_ records them. The previous setting is put back,
    // whatever it was.
    term_manager->simplification_enabled = false;
    const Term_ *le1 = term_manager->make_leq(t1, t2);
    const Term_ *le2 = term_manager->make_leq(t2, t1);
    term_manager->simplification_enabled = simp;
    for (const Term_ *le : {le1, le2}) {
        // An atom that is already mapped has an owner and keeps its status. A new one is tied to
        // its equality through split_info_, which lets retract_atom allow the split again.
        if (!mapper_.is_mapped(le)) {
            split_atoms_.insert(TheoryLit(le, false));
            split_info_[le] = reinterpret_cast<SplitInfo>(e);
        }
    }
    out.clear();
    // The clause is (= t1 t2) | (not (t1 <= t2)) | (not (t2 <= t1)). With the equality false, at
    // least one <= must be false, which is a strict order: for 5 and 3, (5 <= 3) fails.
    out.emplace_back(e, false);
    out.emplace_back(le1, true);
    out.emplace_back(le2, true);
    if (proofs) proof_ = new la::LaEqSplitLemma(e, le1, le2);
    r.handle = const_cast<Term_ *>(e);
    r.flags = 15;
    r.term = e;
    return r;
}

// Hands the reference over and clears proof_, so a second call returns null and the caller has to
// release the proof.
proof::Proof *LaSolverInterface::get_lemma_proof(void *)
{
    proof::Proof *p = proof_;
    proof_ = nullptr;
    return p;
}

// The handle of a split lemma is its equality. It is queued again so that the split can be given
// once more after the lemma is withdrawn; a null handle is ignored.
void LaSolverInterface::retract_lemma(void *handle)
{
    const Term_ *t = static_cast<const Term_ *>(handle);
    if (t && term_manager->is_equality(t->symbol)) eqs_to_split_.push_back(t);
}

} // namespace trux
