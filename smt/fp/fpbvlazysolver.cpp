/*
 * Decides sets of floating-point literals by encoding atoms as bit-vector terms in a private term
 * manager and running an inner bit-vector solver on them. Told atoms wait in a queue until a
 * backtrack point or a full check encodes them. Assumptions and interface equalities are only
 * recorded on a trail, which a full check replays into the inner solver and then undoes. After a
 * failed check, get_conflict translates the inner literals back and replaces interface equalities
 * by their explanations. The proof it builds stays in conflict_proof until get_conflict_proof
 * hands it over.
 */
#include "smt/fp/fpbvlazysolver.h"

#include "smt/bv/bveagerinterface.h"
#include "smt/dpll/dpllproof.h"
#include "smt/fp/fpsolverhelpers.h"
#include "smt/la/termmapper.h"
#include "smt/proof/proofmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/utils/logger.h"

namespace trux {
namespace fp {

FpBvLazySolver::FpBvLazySolver(Configuration::Theory::Fp *c, TermManager *m)
    : TheorySolver(m), config(c), simplifier(&bvmgr), encoder(m, &bvmgr, c)
{
    // The simplifier is built on bvmgr and bvmgr points back at it; the destructor breaks this
    // cycle.
    bvmgr.simplifier = &simplifier;
    bvmgr.simplification_enabled = true;
    bv_solver = new bv::lazy::LazyBVSolverInterface(&config->bv, &bvmgr);
    bv_solver->set_handle_boolean_connectives(true);
    bv_solver->set_logger(logger, "FP");
    encoder.set_logger(logger);
}

FpBvLazySolver::~FpBvLazySolver()
{
    delete interpolator;
    proof::release(conflict_proof);
    // An unread conflict equality is a separate copy, not an element of equalities, so destroying
    // both frees nothing twice.
    if (conflict_eq) conflict_eq->destroy();
    for (TheoryEq *e : equalities) e->destroy();
    delete bv_solver;
    // Members are destroyed after this body, so the link is cut first to keep bvmgr from holding a
    // pointer to a destroyed simplifier.
    bvmgr.simplifier = nullptr;
}

bool FpBvLazySolver::log_on(int level) const { return logger->verbosity() >= level && logger->section_enabled("FP"); }

void FpBvLazySolver::set_logger(Logger *l)
{
    // The inner solver and the encoder are handed the logger separately, so a change must be
    // passed on to both.
    TheorySolver::set_logger(l);
    bv_solver->set_logger(l, "FP");
    encoder.set_logger(l);
}

void FpBvLazySolver::set_termination_test(const TerminationTest *t)
{
    TheorySolver::set_termination_test(t);
    bv_solver->set_termination_test(t);
    encoder.set_termination_test(t);
}

void FpBvLazySolver::set_fp_bv_combination(FpBvCombination *)
{
    throw Exception("Lazy FPBV solver doesn't support FP<->BV combination");
}
void FpBvLazySolver::fp_bv_comb_notify_tell(const Term_ *) { throw Exception("unsupported"); }
void FpBvLazySolver::fp_bv_comb_notify_retract(const Term_ *) { throw Exception("unsupported"); }
void FpBvLazySolver::fp_bv_comb_get_bits(const Term_ *, bv::BvLitList &) { throw Exception("unsupported"); }

std::pair<proof::Proof *, proof::Proof *> FpBvLazySolver::split_mixed_proof(itp::TheoryAtomClassifier *, proof::Proof *,
                                                                           itp::EqItpMap &)
{
    throw TheorySolver::error("FpBvLazySolver::split_mixed_proof unimplemented");
}

bool FpBvLazySolver::should_handle(const Term_ *t) const { return fp::should_handle(term_manager, t); }
bool FpBvLazySolver::is_alien(const Term_ *t) { return fp::is_alien(term_manager, t); }

// ------------------------------------------------------------ atoms

TheorySolver::TellResult FpBvLazySolver::tell_atom(const Term_ *atom)
{
    TellResult r;
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "tell_atom: " << atom->to_shallow_str() << endlog;
    if (!should_handle(atom)) {
        if (log_on(4))
            log(4, "FP") << "FP:BV - " << "don't have to handle this!: " << atom->symbol->get_output_type() << endlog;
        return r;
    }
    // Remembered so that notify_interface_term can tie has_alien to the atom that was newest at
    // that moment.
    last_told = atom;
    // Encoding is postponed, so an atom retracted before the next full check or backtrack point
    // costs no encoding work.
    pending.push_back(atom);
    r.own = r.wants_values = true;
    return r;
}

// The lazy engine shares no bits with the bit-vector theory: a bit-vector
// term inside a floating-point term would be a free variable of the inner
// problem, and answers could be wrong.
void FpBvLazySolver::refuse_bv_terms()
{
    std::vector<const Term_ *> fresh;
    // Runs straight after an encoding, before its result reaches the inner solver; the message
    // names just the first offending term.
    if (!encoder.get_new_bv_terms(fresh)) return;
    throw Exception("bit-vector term " + fresh[0]->to_shallow_str() +
                    " inside a floating-point term is not supported by the lazy floating-point engine "
                    "(theory.fp.mode 0); use theory.fp.mode 1");
}

const Term_ *FpBvLazySolver::conjunction(const std::vector<const Term_ *> &s)
{
    // Starting from true makes an empty list yield true; for x and y the result is and(and(true,
    // x), y).
    const Term_ *c = bvmgr.true_term;
    for (const Term_ *x : s) c = bvmgr.make_and(c, x);
    return c;
}

void FpBvLazySolver::tell_pending()
{
    while (!pending.empty()) {
        const Term_ *t = pending.front();
        pending.pop_front();
        // An atom that already has an encoding, for example because it was queued twice, is not
        // told again.
        if (!encoder.get_cached(t)) do_tell_atom(t);
    }
}

void FpBvLazySolver::do_tell_atom(const Term_ *t)
{
    side.clear();
    const Term_ *e = encoder.get_bv_encoding(t, &side);
    refuse_bv_terms();
    bv_solver->tell_atom(e);
    const Term_ *c = nullptr;
    if (!side.empty()) {
        // The side conditions produced by the encoding are joined into one unlabeled atom, kept
        // apart from the literal e, so they hold whichever sign e is assumed with.
        c = conjunction(side);
        bv_solver->tell_unlabeled_atom(c);
    }
    // Remembers the side-condition term, or null if there was none, because retract_atom must
    // withdraw it together with e.
    atom_map[e] = {t, c};
}

void FpBvLazySolver::retract_atom(const Term_ *t)
{
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "retract_atom: " << t->to_shallow_str() << endlog;
    const Term_ *e = encoder.get_cached(t);
    if (e) {
        auto it = atom_map.find(e);
        // Undoes do_tell_atom in reverse: the side conditions were told after e, so they are
        // retracted before it.
        if (it != atom_map.end() && it->second.second) bv_solver->retract_atom(it->second.second);
        bv_solver->retract_atom(e);
        atom_map.erase(e);
        last_told = nullptr;
        // Once the atom that was newest when the first interface term arrived is gone, interface
        // equalities are ignored again. If no atom had been told by then, the mark is null and
        // matches no retracted atom, so the flag stays set.
        if (t == alien_mark) {
            has_alien = false;
            alien_mark = nullptr;
        }
        encoder.retract_upto(t);
    }
    // Drops t and everything queued after it: with a, b, c waiting, retracting b leaves only a. If
    // t is not in the queue, the whole queue is emptied.
    while (!pending.empty()) {
        const Term_ *b = pending.back();
        pending.pop_back();
        if (b == t) break;
    }
}

// ------------------------------------------------------------ assumptions

bool FpBvLazySolver::assume(TheoryLit l)
{
    if (log_on(4))
        log(4, "FP") << "FP:BV - " << "Assumming: (" << l.atom()->id << ") " << (l.negated() ? "(not " : "")
                     << outterm{term_manager, l.atom()} << (l.negated() ? ")" : "") << "\n" << endlog;
    // Only recorded here; a contradiction with earlier literals shows up in a full check, not in
    // this return value.
    trail.push_back(l);
    assumed_atoms.insert(l.atom());
    return true;
}

bool FpBvLazySolver::do_assume(TheoryLit l)
{
    // Needs the encoding to be in the cache already, which is why check calls tell_pending before
    // replaying the trail.
    const Term_ *e = encoder.get_cached(l.atom());
    return bv_solver->assume(TheoryLit(e, l.negated()));
}

void FpBvLazySolver::notify_interface_term(const Term_ *t)
{
    const Term_ *e = encoder.get_cached(t);
    bool is_fp = term_manager->is_fp_type(t->symbol->get_output_type());
    if (e) {
        bv_solver->notify_interface_term(e);
    } else if (is_fp) {
        // An interface term may occur in no atom told so far, so it is encoded at once, and its
        // side conditions go to the inner solver as they would for an atom.
        side.clear();
        e = encoder.get_bv_encoding(t, &side);
        refuse_bv_terms();
        if (!side.empty()) bv_solver->tell_unlabeled_atom(conjunction(side));
        if (e) bv_solver->notify_interface_term(e);
    }
    // Only the first floating-point interface term sets the flag and the mark; later ones must not
    // move the mark to a newer atom.
    if (is_fp && !has_alien) {
        has_alien = true;
        alien_mark = last_told;
    }
}

bool FpBvLazySolver::assume(TheoryEq *eq)
{
    // Until a floating-point interface term has been announced, equalities are accepted without
    // being recorded.
    if (!has_alien) return true;
    const Type *ty = eq->lhs->symbol->get_output_type();
    if (!term_manager->is_fp_type(ty) && ty != term_manager->fprounding_type) {
        if (log_on(4)) log(4, "FP") << "FP:BV - " << "not my problem .." << endlog;
        return true;
    }
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "Asserting theory eq: " << eq->lhs->id << " = " << eq->rhs->id << endlog;
    const Term_ *q = make_interface_equality(term_manager, eq->lhs, eq->rhs);
    // An equality that simplifies to true adds no constraint, so neither the trail nor the queue
    // needs it.
    if (q == term_manager->true_term) return true;
    if (q == term_manager->false_term) {
        if (conflict_eq) conflict_eq->destroy();
        // An equality that is false by itself is a conflict on its own. A copy is kept so that
        // get_conflict can explain it later, and check fails until then.
        conflict_eq = eq->new_copy();
        return false;
    }
    // The equality is treated like a told and assumed atom: it is encoded by the next tell_pending
    // and replayed from the trail.
    pending.push_back(q);
    trail.push_back(TheoryLit(q, false));
    assumed_atoms.insert(q);
    TheoryEq *copy = eq->new_copy();
    equalities.push_back(copy);
    // The equalities list owns the copy; eq_literals only points at it, so both must be updated
    // together.
    eq_literals[q] = copy;
    return true;
}

void FpBvLazySolver::new_decision_level()
{
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "creating new level" << endlog;
    // The marks hold the sizes on entry to the level, so cancel_until can cut both stacks back to
    // them.
    trail_marks.push_back(trail.size());
    eq_marks.push_back(equalities.size());
}

void FpBvLazySolver::cancel_until(int level)
{
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "canceling until: " << level << endlog;
    // Cancelling to a level that is not below the current one changes nothing. With marks 0 and 3,
    // cancel_until(1) cuts the trail to 3 entries and keeps one mark. The inner solver needs no
    // undo here, since check already removed its assumptions.
    if (level < 0 || trail_marks.size() <= static_cast<size_t>(level)) return;
    size_t n = trail_marks[level];
    while (trail.size() > n) {
        assumed_atoms.erase(trail.back().atom());
        trail.pop_back();
    }
    trail_marks.resize(level);
    size_t k = eq_marks[level];
    while (equalities.size() > k) {
        TheoryEq *e = equalities.back();
        equalities.pop_back();
        // The map key is rebuilt from the two sides, so this relies on the same sides giving the
        // same term, and it must happen before e is destroyed.
        eq_literals.erase(make_interface_equality(term_manager, e->lhs, e->rhs));
        e->destroy();
    }
    eq_marks.resize(level);
}

void FpBvLazySolver::push_backtrack_point()
{
    // Waiting atoms are told first so that they land below the new inner backtrack point and not
    // above it.
    tell_pending();
    bv_solver->push_backtrack_point();
}

void FpBvLazySolver::pop_backtrack_point() { bv_solver->pop_backtrack_point(); }

// ------------------------------------------------------------ checks

bool FpBvLazySolver::check(bool approx)
{
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "Checking theory, approximation:" << (approx ? 1 : 0) << endlog;
    // A recorded equality conflict fails even an approximate check, until get_conflict consumes
    // it.
    if (conflict_eq) return false;
    // An approximate check does no solving and reports no conflict.
    if (approx) return true;
    ++num_checks;
    tell_pending();
    // The replay happens on a fresh inner level, and both exits below cancel back to level 0, so
    // no assumption leaks into the next check.
    bv_solver->new_decision_level();
    // Distinct FP atoms can share an encoding (constants above all): an
    // inner conflict literal names the assumed atom it came from.
    assumed_encodings.clear();
    for (TheoryLit l : trail) {
        const Term_ *e = encoder.get_cached(l.atom());
        if (!e) continue;
        uintptr_t k = TheoryLit(e, l.negated()).word();
        // The earliest literal on the trail wins: if p and then q are assumed and share encoding
        // e, an inner conflict on e is reported as p. The key includes the sign, so e and its
        // negation are kept apart.
        if (!assumed_encodings.count(k)) assumed_encodings[k] = l.atom();
    }
    for (TheoryLit l : trail) {
        if (!do_assume(l)) {
            // Interface equalities are put on the trail unnegated, so negated literals are not
            // looked up. If the refused literal is such an equality, get_conflict will explain it
            // instead of reading the inner conflict.
            auto it = l.negated() ? eq_literals.end() : eq_literals.find(l.atom());
            if (it != eq_literals.end()) conflict_eq = it->second->new_copy();
            bv_solver->cancel_until(0);
            return false;
        }
    }
    bool r = bv_solver->check(false);
    // get_conflict reads the inner conflict after this cancel, so the inner solver has to keep it
    // across cancel_until(0).
    bv_solver->cancel_until(0);
    return r;
}

bool FpBvLazySolver::conflict_intersects(const hsh::HashSet<TheoryLit, la::TheoryLitHash> &lits)
{
    std::vector<TheoryLit> c;
    bv_solver->get_conflict(c);
    // Literals are compared as the inner solver reports them, without translation back to
    // floating-point atoms.
    for (TheoryLit l : c)
        if (lits.count(l)) return true;
    return false;
}

void FpBvLazySolver::get_conflict(std::vector<TheoryLit> &out)
{
    // A proof from an earlier conflict that nobody fetched is still owned here and is released
    // first.
    proof::release(conflict_proof);
    conflict_proof = nullptr;
    // Conflict proofs are made when the configuration asks for proofs (the
    // solver's set-up turns them on for interpolation and proof-based cores).
    const Configuration *root = config->parent.get() ? config->parent->parent.get() : nullptr;
    // A configuration without both parent levels counts as not asking for proofs.
    bool P = root && root->proof_generation;
    if (conflict_eq) {
        dpll::proof::TheoryProof *p = nullptr;
        // The recorded equality is the whole conflict: its explanation fills the output, and the
        // copy is then dropped so that later checks can run.
        conflict_eq->explain(out, P ? &p : nullptr);
        conflict_eq->destroy();
        conflict_eq = nullptr;
        if (P) conflict_proof = p;
        return;
    }
    out.clear();
    inner_conflict.clear();
    bv_solver->get_conflict(inner_conflict);
    FpBvProof *fpp = nullptr;
    if (P) {
        fpp = new FpBvProof();
        conflict_proof = fpp;
    }
    proof::TheoryCombinationChain *chain = nullptr;
    std::vector<TheoryLit> scratch;
    for (TheoryLit m : inner_conflict) {
        // The assumed literal is preferred over atom_map, which has a single atom per encoding and
        // may name one that was never assumed. A literal found in neither is passed on as it is.
        auto as = assumed_encodings.find(m.word());
        auto it = atom_map.find(m.atom());
        if (as == assumed_encodings.end() && it == atom_map.end()) {
            out.push_back(m);
            if (fpp) fpp->lits.push_back(m);
            continue;
        }
        TheoryLit c(as != assumed_encodings.end() ? as->second : it->second.first, m.negated());
        // The proof records the equality itself, while the output gets its explanation. If the
        // inner conflict maps to p and equality q, and q is explained by r and s, the output is p,
        // r, s and the proof lists p, q.
        if (fpp) fpp->lits.push_back(c);
        auto eqit = c.negated() ? eq_literals.end() : eq_literals.find(c.atom());
        if (eqit != eq_literals.end()) {
            scratch.clear();
            dpll::proof::TheoryProof *p = nullptr;
            if (eqit->second->explain(scratch, P ? &p : nullptr)) {
                out.insert(out.end(), scratch.begin(), scratch.end());
                if (P) {
                    if (!chain) {
                        // The chain is created at the first explained equality and wraps fpp,
                        // which keeps receiving literals in later rounds of the loop.
                        chain = new proof::TheoryCombinationChain(new dpll::proof::TheoryProof(this, fpp));
                        conflict_proof = chain;
                    }
                    // The chain gets its own copy, because cancel_until destroys the original
                    // while the proof may still be in use.
                    chain->add_to_chain(eqit->second->new_copy(), p);
                }
                continue;
            }
        }
        out.push_back(c);
    }
}

const Term_ *FpBvLazySolver::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    // Built on first use, so a later change of interpolation_mode has no effect on this solver.
    if (!interpolator) {
        int m = config->interpolation_mode;
        // Modes pair up: 0 and 1 give algorithm 0, 2 and 3 give 1, 4 and 5 give 2, and others give
        // 0. An even mode also enables equality inlining, so mode 3 means algorithm 1 without it.
        auto a = static_cast<itp::Interpolator::Algorithm>(m <= 1 ? 0 : m <= 3 ? 1 : m <= 5 ? 2 : 0);
        interpolator = new FpLazyBvInterpolator(term_manager, (m & 1) == 0, a);
    }
    FpBvProof *fp = dynamic_cast<FpBvProof *>(p);
    if (!fp) throw TheorySolver::error("not a floating-point conflict proof");
    return interpolator->get_interpolant(c, fp);
}

proof::Proof *FpBvLazySolver::get_conflict_proof()
{
    // Ownership passes to the caller, so a second call returns null until get_conflict builds
    // another proof.
    proof::Proof *p = conflict_proof;
    conflict_proof = nullptr;
    return p;
}

ExternalProof *FpBvLazySolver::get_external_proof(ProofManager *pm, proof::Proof *p)
{
    ExternalProof *cached = pm->find_in_cache(p);
    if (cached) return cached;
    std::vector<ExternalProof *> children;
    // The cast is unchecked: p must be an FpBvProof. Each literal becomes one child, with negation
    // written out as a term.
    for (TheoryLit t : static_cast<FpBvProof *>(p)->lits) {
        const Term_ *term = t.negated() ? term_manager->make_not(t.atom()) : t.atom();
        children.push_back(pm->get_term_proof(term));
    }
    ExternalProof *node = pm->new_ExternalProof("fp-conflict", children);
    pm->store_in_cache(p, node);
    return node;
}

// ------------------------------------------------------------ models

const Term_ *FpBvLazySolver::inner_value(const Term_ *t)
{
    // Null means the term was never encoded or the inner solver gave no value; callers must handle
    // both.
    const Term_ *e = encoder.get_cached(t);
    return e ? bv_solver->get_model_value(e) : nullptr;
}

const Term_ *FpBvLazySolver::get_model_value(const Term_ *t)
{
    const Type *ty = t->symbol->get_output_type();
    size_t e = 0, m = 0;
    if (term_manager->is_fp_type(ty, &e, &m)) {
        // A numeral is its own value and needs no encoding.
        if (term_manager->is_number(t->symbol)) return t;
        const Term_ *v = inner_value(t);
        QNumber n;
        if (!v || !bvmgr.is_number(v->symbol, &n)) return nullptr;
        // The inner value is the number formed by the bits, so the widths e and m read from the
        // type are needed to turn it back into a floating-point constant.
        return term_manager->make_fp_bits_number(n, e, m);
    }
    if (ty == term_manager->fprounding_type) {
        const Term_ *v = inner_value(t);
        if (!v) return nullptr;
        const Term_ *modes[4] = {term_manager->make_fprounding_even(), term_manager->make_fprounding_zero(),
                                 term_manager->make_fprounding_plus_inf(), term_manager->make_fprounding_minus_inf()};
        // The value is matched by identity against the cached encodings of the four modes. A mode
        // that was never encoded yields null, which cannot equal v, and if none matches the result
        // is null.
        for (const Term_ *md : modes)
            if (encoder.get_cached(md) == v) return md;
    }
    return nullptr;
}

lbool FpBvLazySolver::equal_in_model(const Term_ *a, const Term_ *b)
{
    const Term_ *va = inner_value(a);
    const Term_ *vb = inner_value(b);
    if (!va || !vb) return l_Undef;
    // Identity of the inner value terms decides, so the encoded values are compared, not the
    // floating-point terms themselves.
    return va == vb ? l_True : l_False;
}

std::vector<std::pair<std::string, std::string>> FpBvLazySolver::get_stats() const
{
    // Counts only full checks that got past a recorded equality conflict; the inner solver's
    // figures follow under the same prefix.
    std::vector<std::pair<std::string, std::string>> r{{"fpbv calls", std::to_string(num_checks)}};
    for (auto &kv : bv_solver->get_stats()) r.push_back({"fpbv " + kv.first, kv.second});
    return r;
}

} // namespace fp
} // namespace trux
