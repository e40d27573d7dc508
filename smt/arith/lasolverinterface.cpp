// LA theory solver: construction, telling and retracting atoms with the
// decision of how each equality is handled (split: its negation is never a
// disequality, a split lemma stands for it; deferred; plain).
#include "smt/arith/lasolverinterface.h"

#include "smt/la/lainterpolator.h"

#include "smt/dl/dlsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/la/laproof.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>

namespace trux {

// The vector gives the order and the set answers membership, and both must hold the same
// equalities. A second push of a waiting equality changes nothing, so it keeps its first position
// and yields one lemma.
void LaSolverInterface::EqToSplitList::push_back(const Term_ *eq)
{
    if (members_.find(eq) != members_.end()) return;
    members_.insert(eq);
    eqs_.push_back(eq);
}

// Takes the newest request first. The list must not be empty, since back() has no check; the
// equality also leaves the set so that it can be queued again later.
const Term_ *LaSolverInterface::EqToSplitList::pop_back()
{
    const Term_ *e = eqs_.back();
    eqs_.pop_back();
    members_.erase(e);
    return e;
}

// Searches from the back because atoms are retracted newest first, so a match is usually near the
// end. An equality that is not waiting leaves the list as it is.
void LaSolverInterface::EqToSplitList::remove_last(const Term_ *eq)
{
    for (size_t i = eqs_.size(); i-- > 0;) {
        if (eqs_[i] == eq) {
            eqs_.erase(eqs_.begin() + static_cast<long>(i));
            members_.erase(eq);
            return;
        }
    }
}

// The hash depends on the order of the sides: ids (2, 3) give 65 but (3, 2) give 95. Keys built
// for lookup therefore go through ordered_children first.
size_t LaSolverInterface::TeqHash::operator()(const TheoryEq *e) const
{
    return static_cast<size_t>(e->lhs->id * 31 + e->rhs->id);
}

// A variable for which the mapper has no term counts as no interface term.
bool LaSolverInterface::InterfaceTermChecker::operator()(int var) const
{
    const Term_ *t = mapper_->term(var);
    return t && terms_->find(t) != terms_->end();
}

// The constraint mapper and the checker receive addresses of sibling members. interface_terms_ is
// declared after the checker and not yet constructed at that point, which is fine as long as the
// checker's constructor just stores the pointer.
LaSolverInterface::LaSolverInterface(Configuration::Theory::La *config, TermManager *mgr)
    : TheorySolver(mgr), config_(config), mapper_(mgr), cmapper_(&mapper_),
      interface_term_checker_(&mapper_, &interface_terms_)
{
    bool proofs = config->parent->parent->proof_generation;
    la_solver_ = new la::Solver(proofs, 0);
    la_solver_->deduction_level_ = config->deduction_enabled ? 2 : 0;
    // A negative setting is raised to 0 before the cast; -1 would otherwise become the largest
    // 64-bit value.
    la_solver_->pivoting_greedy_threshold_ = static_cast<uint64_t>(std::max(0, config->pivoting_greedy_threshold));
    mapper_.set_logger(logger);
    // The flag starts out true in the class, so switching detection off ends the fragment mode
    // here, before any atom is told.
    if (!config->detect_euf_fragment) euf_fragment_ = false;
    cmapper_.set_proof_logging(proofs);
}

// The integer solver was given a pointer to the simplex, so it is deleted before la_solver_. Proof
// references still held in proof_ and in the stored explanations are given back here too.
LaSolverInterface::~LaSolverInterface()
{
    delete laz_solver_;
    delete dl_solver_;
    proof::release(proof_);
    for (auto it = expls_.begin(); it != expls_.end(); ++it) proof::release(it->second.proof);
    delete la_solver_;
    // The keys of teq_info_ are the same TheoryEq objects that teq_of_constr_ owns, so this table
    // is emptied before they are destroyed.
    teq_info_.clear();
    for (auto it = teq_of_constr_.begin(); it != teq_of_constr_.end(); ++it) it->second->destroy();
    teq_of_constr_.clear();
    if (conflict_teq_) conflict_teq_->destroy();
}

void LaSolverInterface::tell_constraint(int c, const la::LinearTerm &t, dl::Solver *dls)
{
    cmapper_.tell_constraint(la_solver_, c, t, dls);
}

void LaSolverInterface::retract_constraint(int c)
{
    cmapper_.retract_constraint(la_solver_, c, dl_solver_);
}

bool LaSolverInterface::log_on(int level) const
{
    return logger->verbosity() >= level && logger->section_enabled("LA");
}

Logger &LaSolverInterface::log4()
{
    return (*logger)("LA") << loglevel(4) << "LA - ";
}

void LaSolverInterface::set_logger(Logger *l)
{
    TheorySolver::set_logger(l);
    mapper_.set_logger(l);
    // The optional engines are updated only if they exist; an integer solver created later gets
    // the current logger through its constructor.
    if (laz_solver_) laz_solver_->set_logger(l);
    if (dl_solver_) dl_solver_->set_logger(l);
}

void LaSolverInterface::set_termination_test(const TerminationTest *t)
{
    TheorySolver::set_termination_test(t);
    la_solver_->termination_test_ = t;
    if (laz_solver_) laz_solver_->set_termination_test(t);
    if (dl_solver_) dl_solver_->set_termination_test(t);
}

bool LaSolverInterface::is_arith(const Term_ *t) const
{
    const Type *ty = t->symbol->get_output_type();
    return ty == term_manager->real_type || ty == term_manager->int_type;
}

// Accepts the two <= symbols and binary equalities. For an equality the type of the first side is
// enough, as both sides have to agree for it to be well typed.
bool LaSolverInterface::should_handle(const Term_ *atom) const
{
    const Symbol *s = atom->symbol;
    if (s == term_manager->leq_rat_symbol || s == term_manager->leq_int_symbol) return true;
    const Type *ty = nullptr;
    if (term_manager->is_equality(s, &ty) && atom->arity() == 2) {
        const Type *a = atom->children[0]->symbol->get_output_type();
        return a == term_manager->int_type || a == term_manager->real_type;
    }
    return false;
}

void LaSolverInterface::ensure_mapped(const Term_ *t)
{
    mapper_.make_linear(t, false);
}

// Tells whether the linear term has a genuine integer variable. An integer ite between two numbers
// is passed over, because its value is integral whichever branch holds: (ite c 1 0) + y with y
// real gives false, while an integer variable x gives true.
bool LaSolverInterface::check_int(const la::LinearTerm &t) const
{
    for (const la::Equation::VarCoeff &vc : t.eq) {
        const Term_ *v = mapper_.term(vc.var);
        if (!v || v->symbol->get_output_type() != term_manager->int_type) continue;
        if (term_manager->is_term_ite(v->symbol)) {
            if (term_manager->is_number(v->children[1]->symbol) && term_manager->is_number(v->children[2]->symbol))
                continue;
        }
        return true;
    }
    return false;
}

// Does nothing once the solver exists, so callers may ask at any time. Creation waits for the
// first integer constraint.
void LaSolverInterface::create_laz_solver_if_needed()
{
    if (laz_solver_ || !has_int_ || !config_->laz_enabled) return;
    laz_solver_ = new laz::Solver(config_, term_manager, logger, la_solver_, &mapper_, &cmapper_);
    laz_solver_->set_interface_term_checker(&interface_term_checker_);
    laz_solver_->set_termination_test(termination_test);
    // Interface equalities registered before the integer solver existed are replayed into it;
    // otherwise it would lack the linear terms of constraints that are pushed later.
    for (auto it = teq_of_constr_.begin(); it != teq_of_constr_.end(); ++it) {
        la::LinearTerm lt;
        mapper_.map_teq(it->second, &lt);
        laz_solver_->set_linear_term(it->first, lt);
    }
}

// Puts the side with the smaller id first, so (= a b) and (= b a) give the same key: ids 7 and 4
// come back as the terms 4 and 7.
std::pair<const Term_ *, const Term_ *> LaSolverInterface::ordered_children(const Term_ *atom) const
{
    const Term_ *a = atom->children[0], *b = atom->children[1];
    if (b->id < a->id) std::swap(a, b);
    return {a, b};
}

// Without a polarity checker the answer is false, and the callers then treat the atom as one that
// may occur negated.
bool LaSolverInterface::polarity_only_positive(const Term_ *atom) const
{
    return polarity_checker && (*polarity_checker)(atom) == POLARITY_POSITIVE;
}

// Maps the atom to a constraint, tells it to the engines, settles how an equality's negation is
// handled, and records what retract_atom needs to undo all of it. Atoms of other theories return
// with the result at its defaults.
TheorySolver::TellResult LaSolverInterface::tell_atom(const Term_ *A)
{
    TellResult res;
    if (!should_handle(A)) return res;
    res.own = true;
    res.wants_values = true;
    if (log_on(4)) log4() << "tell_atom: " << A->to_shallow_str() << endlog;
    // The variable counter is saved before mapping, since map_term may create variables. If it is
    // 12 here and mapping makes 12 and 13, retraction gives back exactly these two.
    told_atoms_.emplace_back(A, mapper_.next_var_);
    la::LinearTerm L;
    int id = mapper_.map_term(A, false, &L, true);
    // A linear form that is constant fixes the atom's truth value: a true one queues the unit
    // lemma A, a false one queues (not A). The atom is still told below like the others.
    if (L.is_true()) {
        unit_lemmas_.emplace_back(A, false);
    } else if (L.is_false()) {
        unit_lemmas_.emplace_back(A, true);
    }
    bool is_dl = dl_solver_ && L.is_dl();
    tell_constraint(id, L, is_dl ? dl_solver_ : nullptr);
    // Interface equalities are marked as not deducible. An atom may share the constraint index of
    // one told earlier, so the mark is cleared here to let the engines report the atom as implied.
    if (is_dl) dl_solver_->set_constraint_never_deducible(id, false);
    if (la_solver_->find_constraint(id))
        la_solver_->constraint(id).flags &= static_cast<uint8_t>(~la::RangeConstraint::FLAG_NEVER_DEDUCIBLE);
    bool is_eq = term_manager->is_equality(A->symbol);
    enum { PLAIN, SPLIT, DEFERRED } status = PLAIN;
    if (!is_eq) {
        if (!has_int_) has_int_ = check_int(L);
    } else {
        bool is_int = check_int(L);
        if (!has_int_) has_int_ = is_int;
        // has_int_ already takes this atom into account, so the first integer equality can be
        // split itself. With the integer layer on and split_rat_eq off, a rational equality told
        // before any integer atom is deferred, and one told afterwards is split unless it is
        // mixed.
        if ((has_int_ && config_->laz_enabled) || config_->split_rat_eq) {
            // An equality mixed between the interpolation partitions is
            // never split when told: its negation stays a disequality, whose
            // conflicts the interpolator splits at a common term; over the
            // integers the equality splitting may still take it later.
            if (!classifier || !classifier->term_is_mixed(A))
                status = SPLIT;
            else
                status = (is_int || config_->split_rat_eq) ? DEFERRED : PLAIN;
        } else if (is_int || config_->laz_enabled) {
            // A rational equality told before any integer constraint waits
            // as a candidate too: once integers join, the integer layer
            // decides on assignments that keep its disequality only over
            // the rationals (an integer variable can tie its two sides
            // together), so it is split then.
            status = DEFERRED;
        } else {
            status = PLAIN;
        }
    }
    if (status == SPLIT) {
        // 3 means split with the lemma not yet requested; 1 means split with the lemma queued. The
        // request is held back in the EUF fragment, or when filtering is on and the atom occurs
        // only positively, until assume sees the equality negated.
        SplitInfo info = 3;
        bool keep = ((config_->pure_equality_filtering || config_->parent->pure_literal_filtering) &&
                     polarity_only_positive(A)) ||
                    euf_fragment_;
        if (!keep) {
            info = 1;
            eqs_to_split_.push_back(A);
        }
        split_info_[A] = info;
    } else {
        // Inequalities and unsplit equalities need a second constraint for their negation. A split
        // equality gets none, because assume ignores its negated literal and leaves the matter to
        // the lemma.
        la::LinearTerm N;
        int nid = mapper_.map_term(A, true, &N, true);
        bool ndl = dl_solver_ && N.is_dl();
        tell_constraint(nid, N, ndl ? dl_solver_ : nullptr);
        if (ndl) dl_solver_->set_constraint_never_deducible(nid, false);
        if (la_solver_->find_constraint(nid))
            la_solver_->constraint(nid).flags &= static_cast<uint8_t>(~la::RangeConstraint::FLAG_NEVER_DEDUCIBLE);
        if (status == DEFERRED) split_candidates_.push_back(A);
    }
    // Looks for the first variable whose term is neither a constant nor an ite. The constraint is
    // remembered so that retracting this very atom clears the flag again; later atoms with alien
    // terms need no record, as they are retracted earlier.
    if (!has_alien_atoms_) {
        for (const la::Equation::VarCoeff &vc : L.eq) {
            const Term_ *t = mapper_.term(vc.var);
            if (!t) continue;
            if (!term_manager->is_constant(t->symbol) && !term_manager->is_term_ite(t->symbol)) {
                has_alien_atoms_ = true;
                alien_atom_constr_ = id;
                break;
            }
        }
    }
    if (euf_fragment_) {
        // An inequality ends the fragment at once. An equality ends it when one side is neither a
        // number nor a term for which the mapper's lookup yields a variable.
        bool leaves = !is_eq;
        if (is_eq) {
            for (int i = 0; i < 2 && !leaves; ++i) {
                const Term_ *side = A->children[i];
                if (!term_manager->is_number(side->symbol) && mapper_.variable(side, true) == 0) leaves = true;
            }
        }
        if (leaves) {
            euf_fragment_ = false;
            euf_end_constr_ = id;
            // This equality was classified while the fragment still held, so its split request was
            // held back above. With the mode over, the waiting bit is cleared and the request
            // queued now.
            if (status == SPLIT) {
                split_info_[A] &= ~SplitInfo(2);
                eqs_to_split_.push_back(A);
            }
            push_euf_fragment();
        }
    }
    // An interface equality over the same two terms is already registered. The shared index is
    // noted so that assume can switch that equality off while the atom is asserted, and
    // backtracking can switch it on again.
    if (is_eq) {
        auto pc = ordered_children(A);
        TheoryEq key(pc.first, pc.second);
        if (teq_info_.find(&key) != teq_info_.end()) atom_teq_constrs_.insert(id);
    }
    return res;
}

// Undoes tell_atom. Atoms must be retracted in the reverse order of telling: the variable mark
// below is taken from the back of told_atoms_ without comparing it with A.
void LaSolverInterface::retract_atom(const Term_ *A)
{
    if (log_on(4)) log4() << "retract_atom: " << A->to_shallow_str() << endlog;
    auto si = split_info_.find(A);
    // The constraint indices are looked up first, because unmap_term further down removes the
    // mapping they come from.
    int id = mapper_.lit_to_constraint(TheoryLit(A, false));
    // An entry of split_info_ is either a set of bits or a term pointer. Terms are aligned, so a
    // pointer has bit 0 clear and cannot be taken for a split equality, which has a single
    // constraint to give back.
    if (si != split_info_.end() && (si->second & 1u)) {
        retract_internal_constraints_upto(id);
        if (laz_solver_) laz_solver_->retract_constraint(id);
        retract_constraint(id);
        split_info_.erase(A);
    } else {
        int nid = mapper_.lit_to_constraint(TheoryLit(A, true));
        // Constraints with higher indices were made after this atom and go first. The negation was
        // mapped second, so its index is the limit when there is one.
        retract_internal_constraints_upto(nid ? nid : id);
        if (laz_solver_) {
            laz_solver_->retract_constraint(nid);
            laz_solver_->retract_constraint(id);
        }
        if (nid) retract_constraint(nid);
        if (id) retract_constraint(id);
        if (si != split_info_.end()) {
            // A was a <= atom made by splitting this equality. With A gone the split no longer
            // stands, so bit 1 is set again and the next negated assertion of the equality
            // requests a new lemma.
            const Term_ *eq = reinterpret_cast<const Term_ *>(si->second);
            split_info_.erase(A);
            auto ei = split_info_.find(eq);
            if (ei != split_info_.end()) ei->second |= 2u;
            split_atoms_.erase(TheoryLit(A, false));
        }
    }
    auto bx = box_atoms_.find(A);
    if (bx != box_atoms_.end()) {
        // The split is given back (a pop): the box shrinks to it again.
        auto b = boxes_.find(bx->second.first);
        if (b != boxes_.end()) {
            const QNumber &q = bx->second.second;
            // The sign of the stored bound tells the side. A split at 16 had doubled hi to 32, and
            // giving it back restores 16; a split at -16 does the same for lo, which is kept as a
            // positive distance. The comparisons keep the smallest bound when several splits are
            // popped.
            if (q > QNumber(0L)) {
                if (q < b->second.hi) b->second.hi = q;
            } else if (-q < b->second.lo) {
                b->second.lo = -q;
            }
        }
        box_atoms_.erase(bx);
    }
    mapper_.unmap_term(A);
    if (!told_atoms_.empty()) {
        int v = told_atoms_.back().second;
        told_atoms_.pop_back();
        // Variables made since the atom was told are forgotten newest first: with a mark of 12 and
        // next_var_ at 14, first 13 and then 12. The simplex loop reads next_var_, so it comes
        // before the mapper frees them.
        if (v < mapper_.next_var_) {
            for (int x = mapper_.next_var_ - 1; x >= v; --x) la_solver_->forget_variable(x);
            mapper_.free_vars_upto(v);
            if (laz_solver_) laz_solver_->retract_vars_upto(v);
        }
        cmapper_.free_vars_upto(v);
    }
    if (has_alien_atoms_ && id == alien_atom_constr_) {
        has_alien_atoms_ = false;
        alien_atom_constr_ = -1;
    }
    // The atom that ended the fragment is leaving, so the atoms that remain are again those told
    // while the mode held.
    if (!euf_fragment_ && id == euf_end_constr_) {
        euf_fragment_ = true;
        euf_end_constr_ = -1;
    }
    // A split request still waiting must go with its atom, or get_lemma would later build a lemma
    // over a retracted equality.
    if (term_manager->is_equality(A->symbol)) eqs_to_split_.remove_last(A);
    atom_teq_constrs_.erase(id);
    // Candidates are pushed in telling order, so looking at the last one is enough under reverse
    // retraction.
    if (!split_candidates_.empty() && split_candidates_.back() == A) split_candidates_.pop_back();
}

// Mode 1 keeps the A-side summands apart. Mode 2 (the negated summary of
// B) stays the single summary: the IC3 cube generalizer asks for it, and its
// weakest interpolants make IC3 diverge on systems that converge to a bound
// (x' = x/2 + 1 with x < 2 grows cubes x > 2 - 2^-k for ever).
la::Interpolator::Mode LaSolverInterface::interpolation_mode_of(int option)
{
    if (option == 2) return la::Interpolator::SINGLE_A;
    return la::Interpolator::mode_of_option(option);
}

// The interpolator keeps a raw pointer to the term mapper made just before it. The members are
// declared in the same order, so on destruction the interpolator goes first. The options are read
// once, at the first request.
la::Interpolator *LaSolverInterface::interpolator()
{
    if (!interpolator_) {
        itp_mapper_.reset(new la::LaItpMapper(term_manager, &mapper_, teq_of_constr_));
        interpolator_.reset(new la::Interpolator(term_manager, la_solver_, itp_mapper_.get(),
                                                 interpolation_mode_of(config_->interpolation_mode),
                                                 config_->interpolation_laz_use_floor));
    }
    return interpolator_.get();
}

ExternalProof *LaSolverInterface::get_external_proof(ProofManager *pm, proof::Proof *p)
{
    return interpolator()->get_external_proof(pm, p);
}

const Term_ *LaSolverInterface::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    return interpolator()->get_interpolant(c, p);
}

std::pair<proof::Proof *, proof::Proof *> LaSolverInterface::split_mixed_proof(itp::TheoryAtomClassifier *c,
                                                                               proof::Proof *p, itp::EqItpMap &m)
{
    return interpolator()->split_mixed_proof(c, p, m);
}

} // namespace trux
