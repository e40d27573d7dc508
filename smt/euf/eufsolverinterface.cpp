// The EUF theory solver: atoms, literals, checks, conflicts, lazy
// explanations, equality exchange with the other theories, statistics.
// Dynamic Ackermannisation and the model are in eufdynack.cpp and
// eufmodel.cpp.
#include "smt/euf/eufsolverinterface.h"

#include "smt/dpll/dpllproof.h"
#include "smt/euf/eufinterpolator.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <string>

namespace trux {

using euf::EqProof;

// An equality the EUF solver derived, explained on demand by its owner.
class EufEq : public TheoryEq {
public:
    // The object only borrows its owner. When propagate() or flush() builds one, it lives on the
    // stack for a single call, so a receiver that wants to keep the equality has to take a
    // new_copy().
    EufEq(const Term_ *l, const Term_ *r, EufSolverInterface *o) : TheoryEq(l, r), owner(o) {}
    bool explain(std::vector<TheoryLit> &reasons, dpll::proof::TheoryProof **proof) override;
    // The copy is put in id order, smaller id on the left: sides with ids 9 and 4 come back as (4,
    // 9). It is allocated with new, which makes it a valid target for destroy().
    TheoryEq *new_copy() const override
    {
        if (rhs->id < lhs->id)
            return new EufEq(rhs, lhs, owner);
        return new EufEq(lhs, rhs, owner);
    }
    // Only heap copies may be destroyed this way; the stack objects built by the propagator must
    // never reach this call.
    void destroy() override { delete this; }

    EufSolverInterface *owner;
};

// Forwards the engine's congruence equalities to the equality hub.
class EufEqPropagator : public euf::EqPropagator {
public:
    EufEqPropagator(EufSolverInterface *o, TheoryEqPropagator *t) : owner(o), target(t) {}
    // Pairs are put in id order before they are stored or sent, so a pair reported as (a, b) or as
    // (b, a) looks the same to the receiver. The undo position is ignored, because explain() works
    // from the classes as they stand when it is called.
    void propagate(const Term_ *a, const Term_ *b, uint64_t) override
    {
        if (b->id < a->id)
            std::swap(a, b);
        if (deferring) {
            deferred.emplace_back(a, b);
            return;
        }
        EufEq eq(a, b, owner);
        target->propagate(owner, eq);
    }

    // Hands on the equalities held back while an explanation had moved the
    // engine to an earlier undo position; those the classes no longer hold
    // are dropped (the receiver would get an equality nobody can explain).
    void flush()
    {
        if (deferred.empty())
            return;
        // The list is moved out before the loop. A receiver may react by making the engine derive
        // or defer more equalities, and appending to the vector being walked would invalidate the
        // iteration.
        std::vector<std::pair<const Term_ *, const Term_ *>> todo;
        todo.swap(deferred);
        for (const auto &[a, b] : todo) {
            // A term without a representative has lost its node through backtracking, so the pair
            // is dropped just like one whose classes have come apart.
            const Term_ *ra = owner->solver.get_representative(a), *rb = owner->solver.get_representative(b);
            if (!ra || ra != rb)
                continue;
            EufEq eq(a, b, owner);
            target->propagate(owner, eq);
        }
    }

    EufSolverInterface *owner;
    TheoryEqPropagator *target;
    // While an explanation re-tells atoms at an earlier undo position, the
    // congruences it finds are held back: handing them on would let the
    // receiver add clauses whose propagation asks this engine to explain
    // equalities in the middle of the explanation.
    bool deferring = false;
    std::vector<std::pair<const Term_ *, const Term_ *>> deferred;
};

// Collects the asserted atoms behind lhs = rhs and, on request, a proof. The reasons handed out
// are all positive literals. On success the result is always true; an equality that no longer
// holds ends in an exception instead.
bool EufEq::explain(std::vector<TheoryLit> &reasons, dpll::proof::TheoryProof **proof)
{
    euf::Solver &s = owner->solver;
    // A lazy explanation may have left the engine at an earlier undo
    // position, before the merge: the literals it set aside come back first.
    owner->resync();
    const Term_ *rl = s.get_representative(lhs), *rr = s.get_representative(rhs);
    // The receiver holds the equality as long as the engine keeps the merge
    // (both drop it with its level); an equality the engine cannot explain
    // would leave the receiver's lemma without its premises.
    if (!rl || rl != rr)
        throw TheorySolver::error("EUF asked to explain an equality its classes do not hold");
    reasons.clear();
    std::vector<const Term_ *> atoms;
    EqProof *p = s.get_congruence_reason(lhs, rhs, atoms);
    dpll::proof::TheoryProof *nested = nullptr;
    std::vector<TheoryLit> tmp;
    for (const Term_ *t : atoms) {
        // An atom that came in as an equality from another theory is not a literal the receiver
        // can use as a premise, so it is replaced by that theory's own reasons. If the atoms are p
        // and a = b, and a = b was received with reasons q and r, the result is p, q, r.
        if (TheoryEq *teq = owner->get_teq(TheoryLit(t, false))) {
            tmp.clear();
            teq->explain(tmp, proof ? &nested : nullptr);
            reasons.insert(reasons.end(), tmp.begin(), tmp.end());
        } else {
            reasons.push_back(TheoryLit(t, false));
        }
    }
    if (proof) {
        proof::Proof *inner = p;
        // For sides that are not Boolean, the congruence proof is combined with the interface
        // equality built from the two terms; Boolean sides pass the congruence proof on unchanged.
        if (lhs->symbol->get_output_type() != owner->term_manager->bool_type)
            inner = new euf::EqNeq(make_interface_equality(owner->term_manager, lhs, rhs), p, nullptr);
        proof::release(nested);
        // The slot's old content is released before the new proof goes in, so on entry it must
        // hold null or a reference the caller owns. The nested call above relies on this when it
        // passes the same slot for several atoms.
        proof::release(*proof);
        *proof = new dpll::proof::TheoryProof(owner, inner);
    } else {
        // The engine returns a reference owned by the caller even when nobody asked for a proof
        // here, so it has to be given back.
        proof::release(p);
    }
    return true;
}

namespace {

// A configuration that is not attached to a full parent chain counts as having proof generation
// off; interpolation_of() treats its option the same way.
bool proof_generation_of(Configuration::Theory::Euf *config)
{
    Configuration::Theory *th = config->theory.get();
    return th && th->parent.get() && th->parent->proof_generation;
}

bool interpolation_of(Configuration::Theory::Euf *config)
{
    Configuration::Theory *th = config->theory.get();
    return th && th->parent.get() && th->parent->interpolation;
}

} // namespace

EufSolverInterface::EufSolverInterface(Configuration::Theory::Euf *c, TermManager *mgr)
    : TheorySolver(mgr), config(c), solver(*mgr)
{
    // The engine reads these settings while it works, so they are fixed here before the first atom
    // is told. push_literal() also consults keep_told and proofs_enabled to classify literals
    // asserted at the bottom level.
    solver.keep_told = true;
    solver.proofs_enabled = proof_generation_of(c);
    solver.record_congruences = config->dyn_ack > 0;
    // New equalities could mix the two sides of an interpolation problem.
    transitivity_lemmas = !interpolation_of(c);
    solver.record_transitivity = transitivity_lemmas;
}

EufSolverInterface::~EufSolverInterface()
{
    delete eq_propagator;
    delete interpolator;
    proof::release(last_proof);
    // The map owns the copies made in assume(TheoryEq *). They are freed through destroy() because
    // each theory decides how its own equalities are allocated.
    for (auto &e : interface_eqs)
        e.second->destroy();
    for (auto &e : model_classes)
        delete e.second;
}

void EufSolverInterface::set_logger(Logger *l)
{
    TheorySolver::set_logger(l);
    solver.set_logger(logger);
}

void EufSolverInterface::set_eq_propagator(TheoryEqPropagator *p)
{
    // The previous adapter is replaced, along with any equalities it was still holding back. The
    // engine gets the new pointer straight away, so it does not keep the deleted one.
    delete eq_propagator;
    eq_propagator = new EufEqPropagator(this, p);
    solver.set_eq_propagator(eq_propagator);
}

// Atoms with an uninterpreted symbol belong to this theory, and so do equalities with an
// uninterpreted function application on at least one side. Thus f(x) = y is owned, while x = y
// between plain constants is not, because both children have arity 0. Interpreted predicates other
// than equality are never owned.
bool EufSolverInterface::owns_atom(const Term_ *atom) const
{
    const Symbol *f = atom->symbol;
    if (!term_manager->is_interpreted(f))
        return true;
    if (!term_manager->is_equality(f))
        return false;
    for (int i = 0; i < 2; ++i) {
        const Term_ *c = atom->children[i];
        if (c->arity() > 0 && term_manager->is_uninterpreted_function(c->symbol))
            return true;
    }
    return false;
}

TheorySolver::TellResult EufSolverInterface::tell_atom(const Term_ *atom)
{
    TellResult r;
    r.own = owns_atom(atom);
    // Values are wanted for more atoms than are owned: x = y between constants is not owned, yet
    // its truth value still matters for the classes. The engine is told every atom below, whatever
    // these two flags say.
    r.wants_values = config->all_atoms || r.own || term_manager->is_equality(atom->symbol);
    if (logger->verbosity() >= 4)
        log(4, "EUF") << "tell_atom: " << atom->to_shallow_str() << endlog;
    if (term_manager->is_equality(atom->symbol))
        ++told_equalities;
    solver.tell_atom(atom);
    return r;
}

void EufSolverInterface::retract_atom(const Term_ *atom)
{
    if (!solver.has_node(atom))
        return;
    if (logger->verbosity() >= 4)
        log(4, "EUF") << "retract_atom: " << atom->to_shallow_str() << endlog;
    solver.retract_atom(atom);
}

void EufSolverInterface::new_decision_level()
{
    // The checkpoint must sit on top of all literals of the current levels. Opening it while some
    // are still in lost would place them under the wrong level when they come back.
    resync();
    if (logger->verbosity() >= 3)
        log(3, "EUF") << "new decision level: " << endlog;
    solver.push_checkpoint();
    ++decision_level;
    ++level;
}

// Here level is the search's level and decision_level the number of checkpoints the engine really
// has, which is lower after a lazy explanation. With level 5, an engine left at 3 and lvl 2, one
// checkpoint is undone. With lvl 4 none is, and resync() climbs from 3 back to 4.
void EufSolverInterface::cancel_until(int lvl)
{
    if (logger->verbosity() >= 3)
        log(3, "EUF") << "canceling until: " << lvl << endlog;
    uint32_t n = decision_level;
    uint32_t k = lvl < 0 ? 0 : static_cast<uint32_t>(lvl);
    if (n >= k) {
        if (solver.get_checkpoint_level() < n)
            n = decision_level = static_cast<uint32_t>(solver.get_checkpoint_level());
        if (k < n) {
            solver.backtrack(n - k);
            decision_level = k;
        }
    }
    // Queued literals carry no level, so the whole queue is dropped rather than filtered.
    pending_lits.clear();
    if (lvl < level)
        level = lvl;
    // Both lists are ordered by level, so trimming from the back is enough. This has to happen
    // before resync(), which would otherwise find literals of cancelled levels in lost.
    while (!asserted.empty() && asserted.back().level > level)
        asserted.pop_back();
    while (!lost.empty() && lost.back().level > level)
        lost.pop_back();
    resync();
}

void EufSolverInterface::push_backtrack_point()
{
    ++backtrack_points;
    solver.set_backtrack_keep_told_checkpoint_limit(static_cast<uint64_t>(backtrack_points));
}

void EufSolverInterface::pop_backtrack_point()
{
    --backtrack_points;
    solver.set_backtrack_keep_told_checkpoint_limit(static_cast<uint64_t>(std::max(backtrack_points, 0)));
}

bool EufSolverInterface::assume(TheoryLit lit)
{
    resync();
    if (logger->verbosity() >= 4)
        log(4, "EUF") << "assume lit: " << outtlit{term_manager, lit} << endlog;
    // The literal is only queued, and true is returned whatever it says; a contradiction shows up
    // in the next check().
    pending_lits.push_back(lit);
    if (!interface_eqs.empty()) {
        auto it = interface_eqs.find(lit);
        if (it != interface_eqs.end()) {
            // The same literal arrived earlier as an equality from another theory. Now that it is
            // assumed in its own right, explanations can cite it directly, so the stored equality
            // is no longer needed.
            it->second->destroy();
            interface_eqs.erase(lit);
        }
    }
    return true;
}

bool EufSolverInterface::assume(TheoryEq *teq)
{
    resync();
    const Term_ *eq = make_interface_equality(term_manager, teq->lhs, teq->rhs);
    if (logger->verbosity() >= 4)
        log(4, "EUF") << "assume eq: " << eq->to_shallow_str() << endlog;
    if (solver.has_node(eq))
        return true;
    solver.tell_atom(eq);
    TheoryLit l(eq, false);
    TheoryEq *&slot = interface_eqs[l];
    if (slot)
        slot->destroy();
    // The caller's object may not outlive this call, so a copy is kept. It is stored under the
    // positive literal, which is the key convert_reasons() and get_teq() look up when the atom
    // turns up in an explanation.
    slot = teq->new_copy();
    pending_lits.push_back(l);
    return true;
}

// Pushes one literal into the engine and records it for resync.
void EufSolverInterface::push_literal(TheoryLit l)
{
    const Term_ *atom = l.atom();
    if (!solver.has_node(atom))
        solver.tell_atom(atom);
    // With proofs on, literals asserted below the first checkpoint are marked; get_explanation()
    // keeps marked entries in asserted instead of queueing them for replay.
    bool constr = solver.get_checkpoint_level() == 0 && solver.keep_told && solver.proofs_enabled;
    // The undo size is taken before the push, so backtracking to undo_before removes this
    // literal's effects as well. Taking it afterwards would make get_explanation() misjudge which
    // literals the engine has lost.
    asserted.push_back(Asserted{l, solver.undo_size(), level, constr});
    solver.push_constraint(atom, !l.negated());
}

bool EufSolverInterface::check(bool approx)
{
    // The flush comes after resync() because it compares representatives; in an engine still at an
    // earlier position, valid equalities would look broken and be dropped.
    resync();
    if (eq_propagator)
        static_cast<EufEqPropagator *>(eq_propagator)->flush();
    if (!pending_lits.empty() && termination_test)
        (*termination_test)();
    bool result;
    bool enqueue;
    // Literals go in one at a time, with consistency tested before each. If the second of three
    // causes a conflict, the third stays queued and the next pass stops with false. The approx
    // flag does not change the answer, only whether a conflict also queues Ackermann lemmas.
    for (;;) {
        bool r = solver.check();
        if (pending_lits.empty()) {
            result = r;
            enqueue = !r && approx;
            break;
        }
        if (!r) {
            result = false;
            enqueue = approx;
            break;
        }
        TheoryLit l = pending_lits.front();
        if (logger->verbosity() >= 4)
            log(4, "EUF") << "assume: " << outtlit{term_manager, l} << endlog;
        pending_lits.pop_front();
        push_literal(l);
    }
    if (logger->verbosity() >= 4)
        log(4, "EUF") << "check(" << approx << "): " << result << endlog;
    if (enqueue && config->dyn_ack != 0)
        enqueue_dyn_ack_lemmas();
    return result;
}

void EufSolverInterface::convert_reasons(bool first_negated, std::vector<TheoryLit> &out)
{
    out.clear();
    out.reserve(reason_terms.size());
    std::vector<TheoryLit> tmp;
    for (size_t i = 0; i < reason_terms.size(); ++i) {
        const Term_ *t = reason_terms[i];
        // Only the first reason can stand negated, and it is passed on as it is: received
        // equalities are stored under positive literals, so there would be nothing to expand.
        if (i == 0 && first_negated) {
            out.push_back(TheoryLit(t, true));
            continue;
        }
        auto it = interface_eqs.find(TheoryLit(t, false));
        if (it != interface_eqs.end()) {
            tmp.clear();
            it->second->explain(tmp, nullptr);
            out.insert(out.end(), tmp.begin(), tmp.end());
        } else {
            out.push_back(TheoryLit(t, false));
        }
    }
}

void EufSolverInterface::get_conflict(std::vector<TheoryLit> &out)
{
    out.clear();
    reason_terms.clear();
    // last_proof holds one proof at a time, shared by conflicts and explanations.
    // get_conflict_proof() and get_implied_proof() return whatever was stored last, so they must
    // be called before the next conflict or explanation.
    proof::release(last_proof);
    bool nf = false;
    last_proof = solver.get_conflict(reason_terms, nf);
    if (transitivity_lemmas)
        enqueue_transitivity_lemmas();
    convert_reasons(nf, out);
    if (logger->verbosity() >= 4) {
        log(4, "EUF") << "get_conflict: " << outtlitlist{term_manager, &out} << endlog;
    }
}

proof::Proof *EufSolverInterface::get_conflict_proof()
{
    return proof::share(last_proof);
}

proof::Proof *EufSolverInterface::get_implied_proof(TheoryLit)
{
    return proof::share(last_proof);
}

TheoryLit EufSolverInterface::get_next_implied()
{
    const Term_ *atom;
    bool negated;
    uint64_t position;
    while (solver.get_next_implied(atom, negated, &position)) {
        // Literals that other theories supplied as interface equalities are not reported back as
        // news. For the rest, the undo position is remembered, since get_explanation() needs it to
        // return the engine to the moment of the implication.
        TheoryLit l(atom, negated);
        if (!interface_eqs.empty() && interface_eqs.find(l) != interface_eqs.end())
            continue;
        set_implied_position(atom, position);
        if (logger->verbosity() >= 4)
            log(4, "EUF") << "get_next_implied: " << outtlit{term_manager, l} << endlog;
        return l;
    }
    return tlit_Undef;
}

bool EufSolverInterface::get_explanation(TheoryLit lit, bool required, std::vector<TheoryLit> &out)
{
    if (!required)
        return false;
    const Term_ *atom = lit.atom();
    auto known = implied_positions.find(atom);
    uint64_t position = known == implied_positions.end() ? 0 : known->second;
    if (position > solver.undo_size())
        throw error("EUF explanation asked for an implication the engine has already undone");
    // The literals pushed after the position leave the engine; they come back
    // by resync when the solver is used again at a level that holds them.
    size_t keep = asserted.size();
    // Entries are in order of undo position, so the scan can stop at the first one that survives.
    // With recorded positions 3, 7 and 12 and a target of 7, keep becomes 1: the last two were
    // pushed at or after the target.
    while (keep > 0 && asserted[keep - 1].undo_before >= position)
        --keep;
    std::vector<Asserted> moved;
    std::vector<Asserted> constrs;
    for (size_t i = keep; i < asserted.size(); ++i) {
        if (asserted[i].constr) {
            constrs.push_back(asserted[i]);
            // The lowered position keeps the list ordered and lets a later explanation at an even
            // earlier position pick these entries up again.
            constrs.back().undo_before = position;
        } else {
            moved.push_back(asserted[i]);
        }
    }
    asserted.resize(keep);
    asserted.insert(asserted.end(), constrs.begin(), constrs.end());
    // The moved literals were asserted before those already in lost, so they go in front. resync()
    // and cancel_until() both depend on this order.
    lost.insert(lost.begin(), moved.begin(), moved.end());
    reason_terms.clear();
    proof::release(last_proof);
    bool nf = false;
    auto *prop = static_cast<EufEqPropagator *>(eq_propagator);
    if (prop)
        prop->deferring = true;
    try {
        last_proof = solver.get_implied_reason(atom, position, lit.negated(), reason_terms, nf);
    } catch (...) {
        // The flag must be cleared on this path too, or later congruences would pile up in
        // deferred instead of reaching the receiver.
        if (prop)
            prop->deferring = false;
        throw;
    }
    if (prop)
        prop->deferring = false;
    // Only decision_level follows the engine down; level keeps the search's value. The gap between
    // them, or a non-empty lost, is what tells resync() there is work to do.
    decision_level = static_cast<uint32_t>(solver.get_checkpoint_level());
    convert_reasons(nf, out);
    return true;
}

// Brings the engine back to every literal of the current levels after a
// lazy explanation moved it to an earlier undo position.
void EufSolverInterface::resync()
{
    if (lost.empty() && decision_level == static_cast<uint32_t>(level))
        return;
    ++resyncs;
    std::vector<Asserted> todo;
    todo.swap(lost);
    for (const Asserted &e : todo) {
        if (e.level > level)
            break;
        // Checkpoints are reopened before the literal goes in, so it lands under the level it was
        // first asserted at and later backtracking removes it at the right time.
        while (decision_level < static_cast<uint32_t>(e.level)) {
            solver.push_checkpoint();
            ++decision_level;
        }
        push_literal(e.lit);
        const Term_ *atom;
        bool negated;
        uint64_t position;
        // Implications found during the replay are not returned to the caller. They are read to
        // refresh the stored positions, which can differ from those of the first run.
        while (solver.get_next_implied(atom, negated, &position))
            set_implied_position(atom, position);
    }
    // Levels above the last replayed literal hold no literals of their own but still need their
    // checkpoints, or cancel_until() would count wrongly.
    while (decision_level < static_cast<uint32_t>(level)) {
        solver.push_checkpoint();
        ++decision_level;
    }
}

// The pointer is borrowed from the map and lasts until the entry is replaced or erased.
TheoryEq *EufSolverInterface::get_teq(TheoryLit lit) const
{
    auto it = interface_eqs.find(lit);
    return it == interface_eqs.end() ? nullptr : it->second;
}

const Term_ *EufSolverInterface::get_representative(const Term_ *t)
{
    const Term_ *r = solver.get_representative(t);
    // A term the engine does not know stands for itself, so callers never get null.
    return r ? r : t;
}

lbool EufSolverInterface::equal_in_model(const Term_ *a, const Term_ *b)
{
    const Term_ *ra = solver.get_representative(a), *rb = solver.get_representative(b);
    if (!ra || !rb)
        return l_Undef;
    // False means only that the two terms are in different classes now, not that a disequality was
    // asserted. Terms without a node give an undefined answer.
    return ra == rb ? l_True : l_False;
}

bool EufSolverInterface::is_alien(const Term_ *t, bool top)
{
    TermManager *m = term_manager;
    // An equality is alien as soon as one side is. The sides are tested with top false, so the
    // exemption for division, exponential, sine and logarithm applies only to a term passed in
    // directly with top set.
    if (m->is_equality(t->symbol))
        return is_alien(t->children[0], false) || is_alien(t->children[1], false);
    const Type *sort = t->symbol->get_output_type();
    if (m->is_term_ite(t->symbol))
        return m->is_finite_domain_type(sort);
    if (top) {
        SymbolTag::tag g = m->get_tag(t->symbol);
        if (g == SymbolTag::DIVIDE || g == SymbolTag::EXP || g == SymbolTag::SIN || g == SymbolTag::LOG)
            return false;
    }
    // This test must precede the one for interpreted symbols, so that enum-valued terms are never
    // classed as alien. After both, uninterpreted applications are not alien, and constants are
    // only if their sort has a finite domain.
    if (m->is_enum_type(sort))
        return false;
    if (m->is_interpreted(t->symbol))
        return true;
    if (t->symbol->arity > 0)
        return false;
    return m->is_finite_domain_type(sort);
}

std::vector<std::pair<std::string, std::string>> EufSolverInterface::get_stats() const
{
    const euf::Solver::stats &s = solver.get_stats();
    return {
        {"egraph nodes created", std::to_string(s.nodes_created)},
        {"egraph nodes deleted", std::to_string(s.nodes_deleted)},
        {"num asserted equalities", std::to_string(s.asserted_eqs)},
        {"num asserted inequalities", std::to_string(s.asserted_neqs)},
        {"num merges", std::to_string(s.merges)},
        {"num merges undone", std::to_string(s.merges_undone)},
        {"num atoms retold", std::to_string(s.atoms_retold)},
        {"dynamic ackermann lemmas generated", std::to_string(dyn_acks_generated)},
        {"dynamic ackermann lemmas deleted", std::to_string(dyn_acks_deleted)},
    };
}

} // namespace trux
