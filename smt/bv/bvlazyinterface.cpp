/*
 * Decides bit-vector literals lazily: atoms are bit-blasted into a private CDCL engine when they
 * are told, and assumed literals are merely recorded until check solves them together as
 * assumptions. The atom map links each atom to its engine literal in both directions, which lets a
 * failed check translate the engine's conflict back into theory literals. Equalities from other
 * theories take the same path as interface equalities and are replaced by their explanations in
 * get_conflict. Values are read from the engine's last model, and interpolation starts from the
 * conflict proof. Retracting and backtracking must mirror the order of telling and assuming.
 */
#include "smt/bv/bvlazyinterface.h"

#include "smt/bv/bvinterpolator.h"

#include "smt/bv/bveagerinterface.h"
#include "smt/bv/bveagermodelevaluator.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/numbers/bvnumber.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/utils/logger.h"

namespace trux {
namespace bv {
namespace lazy {

namespace {

// The global proof_generation option, reached through the record's parents.
bool proof_generation_on(const Configuration::Theory::Bv *config)
{
    // Without a configuration, or when the record is not attached to its parents, proofs count as
    // switched off.
    if (!config || !config->parent.get() || !config->parent->parent.get()) return false;
    return config->parent->parent->proof_generation;
}

} // namespace

// ------------------------------------------------------------ sink

BvLit LazyClauseSink::new_atom() { return BvLit::of_var(inner->new_var()); }

// One true literal satisfies the clause, which is then dropped without being counted; false
// literals are left out. A clause of nothing but false literals reaches the engine empty and makes
// it unsatisfiable. Both buffers are empty on every return, ready for the next clause.
void LazyClauseSink::add_clause()
{
    dpll_lits.clear();
    for (BvLit l : lits) {
        if (l == l_true) {
            lits.clear();
            dpll_lits.clear();
            return;
        }
        if (l == l_false) continue;
        dpll_lits.push_back(l.dpll_lit());
    }
    inner->add_clause_inplace(dpll_lits, false, true);
    lits.clear();
    dpll_lits.clear();
    ++clause_count;
}

// ------------------------------------------------------------ life cycle

LazyBVSolverInterface::LazyBVSolverInterface(const Configuration::Theory::Bv *c, TermManager *m)
    : TheorySolver(m), config(c), blaster(make_bit_blaster(m, c))
{
    // The engine's options are copied before it is built on them; without a configuration
    // own_config keeps its defaults.
    if (c) c->lazydpll.copy_to(&own_config.dpll);
    inner = new DpllSolver(&own_config.dpll, m);
    inner->set_logger(logger, name, "BV: ");  // name is "BV" here
    sink = new LazyClauseSink(inner);
    // The literal of the term true is asserted once as a unit clause, so the engine cannot assign
    // it false.
    BvLit t = blaster->bit_blast(m->true_term, sink);
    sink->lits.clear();
    sink->lits.push_back(t);
    sink->add_clause();
}

LazyBVSolverInterface::~LazyBVSolverInterface()
{
    // The map only borrows its equalities from theory_eqs, so it is emptied before they are
    // destroyed.
    eq_map.clear();
    for (TheoryEq *e : theory_eqs) e->destroy();
    proof::release(conflict_proof);
    if (conflict_eq) conflict_eq->destroy();
    delete inner;
    interpolator.reset();
    delete sink;
    delete blaster;
}

void LazyBVSolverInterface::set_logger(Logger *l)
{
    TheorySolver::set_logger(l);
    inner->set_logger(l, name, "");
    blaster->set_logger(l);
}

void LazyBVSolverInterface::set_logger(Logger *l, const char *section_name)
{
    // Set first, since the call below passes the name on to the engine.
    name = section_name;
    set_logger(l);
}

void LazyBVSolverInterface::set_termination_test(const TerminationTest *t)
{
    TheorySolver::set_termination_test(t);
    blaster->set_termination_test(t);
    inner->set_termination_test(t);
}

bool LazyBVSolverInterface::log_on(int level) const
{
    return logger->verbosity() >= level && logger->section_enabled(name);
}

Logger &LazyBVSolverInterface::log(int level) { return (*logger)(name) << loglevel(level) << name << " - "; }

void LazyBVSolverInterface::set_fp_bv_combination(FpBvCombination *c) { blaster->set_fp_combination(c); }
// Sharing bits with a floating-point solver is refused with an exception here, so that no caller
// goes on as if the request had been served.
void LazyBVSolverInterface::fp_bv_comb_notify_tell(const Term_ *) { throw Exception("unsupported"); }
void LazyBVSolverInterface::fp_bv_comb_notify_retract(const Term_ *) { throw Exception("unsupported"); }
void LazyBVSolverInterface::fp_bv_comb_get_bits(const Term_ *, BvLitList &) { throw Exception("unsupported"); }

// ------------------------------------------------------------ atoms

bool LazyBVSolverInterface::should_handle(const Term_ *t) const
{
    switch (term_manager->get_tag(t->symbol)) {
    case SymbolTag::TRUE:
    case SymbolTag::FALSE:
    case SymbolTag::AND:
    case SymbolTag::OR:
    case SymbolTag::NOT:
    // Boolean connectives are taken only when the interface was set up to handle them; otherwise
    // they are left to others.
    case SymbolTag::IFF: return handle_boolean_connectives;
    // Both sides of an equality have the same sort, so the left one decides.
    case SymbolTag::EQ: return term_manager->is_bv_type(t->children[0]->symbol->get_output_type());
    case SymbolTag::BV_ULT:
    case SymbolTag::BV_SLT:
    case SymbolTag::BV_ULE:
    case SymbolTag::BV_SLE: return true;
    default: return false;
    }
}

void LazyBVSolverInterface::bit_blast_atom(const Term_ *atom)
{
    // Blasting an atom again would add a second entry for it; the callers rely on this being a
    // no-op.
    if (atom_map.has_atom(atom)) return;
    BvLit lit = blaster->bit_blast(atom, sink);
    // No bits are shared with a floating-point solver: a floating-point
    // leaf would be a free variable here, and ((_ fp.to_sbv 4) RTZ x) = #x3
    // with x = 2.5 was found sat.
    refuse_unshared_fp_terms(blaster);
    if (log_on(4)) log(4) << "   is represented by " << lit << ": " << lit.var() << endlog;
    // A variable may stand for one atom only, because check maps conflict variables back to atoms.
    // If a second atom is blasted to variable 7, or to its negation, it gets a fresh p with the
    // clauses (not p or lit) and (p or not lit), which make p equal to lit.
    if (atom_map.atom_of_var(lit.var())) {
        BvLit p = sink->new_atom();
        sink->clause(-p, lit);
        sink->clause(p, -lit);
        lit = p;
    }
    atom_map.add_atom(atom, lit);
}

TheorySolver::TellResult LazyBVSolverInterface::tell_atom(const Term_ *atom)
{
    TellResult r;
    if (log_on(4)) log(4) << "tell_atom: " << atom->to_shallow_str() << endlog;
    if (!should_handle(atom)) {
        if (log_on(4)) log(4) << "don't have to handle this!: " << atom->symbol->get_output_type() << endlog;
        return r;
    }
    // Remembered for notify_interface_term, which ties the first interface term to the atom told
    // last.
    last_told_atom = atom;
    if (!atom_map.has_atom(atom)) {
        bit_blast_atom(atom);
    } else {
        // The atom is already blasted. The repeat is put on a stack so that its matching retract
        // undoes just the repeat.
        retold_atoms.push_back(atom);
    }
    r.own = r.wants_values = true;
    return r;
}

void LazyBVSolverInterface::tell_unlabeled_atom(const Term_ *atom)
{
    // The atom becomes a permanent unit clause and not an assumption, so it holds in every later
    // check and is not reported in conflicts.
    bit_blast_atom(atom);
    sink->lits.clear();
    sink->lits.push_back(atom_map.lit_of(atom));
    sink->add_clause();
}

void LazyBVSolverInterface::retract_atom(const Term_ *atom)
{
    if (log_on(4)) log(4) << "retract_atom: " << atom->to_shallow_str() << endlog;
    if (!atom_map.has_atom(atom)) return;
    // Retracts are expected in the reverse order of the tells. After telling a, b, a, the first
    // retract of a only pops the repeat; the next ones remove b and then a itself.
    if (!retold_atoms.empty() && retold_atoms.back() == atom) {
        retold_atoms.pop_back();
    } else {
        // Forgets the atom and then undoes the blasting back to it, so the map does not keep a
        // literal whose term the blaster has dropped.
        atom_map.remove_atom(atom);
        blaster->retract_upto(atom);
    }
    last_told_atom = nullptr;
    // The first interface term came with this atom; once it is gone, equalities from other
    // theories are ignored again until a new interface term is announced.
    if (atom == first_iface_atom) {
        iface_seen = false;
        first_iface_atom = nullptr;
    }
}

bool LazyBVSolverInterface::is_alien(const Term_ *t)
{
    SymbolTag::tag tag = term_manager->get_tag(t->symbol);
    switch (tag) {
    case SymbolTag::AND:
    case SymbolTag::OR:
    case SymbolTag::NOT:
    case SymbolTag::IFF: return !handle_boolean_connectives;
    // An equality belongs here only if both of its sides do.
    case SymbolTag::EQ: return is_alien(t->children[0]) || is_alien(t->children[1]);
    default: break;
    }
    // Relies on the operators from BV_CONCAT to BV_SEXT being consecutive in the enum: a new tag
    // placed between them is accepted here automatically, one placed outside is not.
    if ((tag >= SymbolTag::BV_CONCAT && tag <= SymbolTag::BV_SEXT) || tag == SymbolTag::FP_TO_SBV ||
        tag == SymbolTag::FP_TO_UBV || tag == SymbolTag::FP_AS_IEEEBV || tag == SymbolTag::INT_TO_BV)
        return false;
    if (!term_manager->is_bv_type(t->symbol->get_output_type())) return true;
    const Symbol *s = t->symbol;
    // Of the remaining bit-vector terms, constants, if-then-else and numerals are this solver's
    // own; others, such as array reads, are alien.
    return !(term_manager->is_constant(s) || term_manager->is_term_ite(s) || term_manager->is_number(s));
}

void LazyBVSolverInterface::notify_interface_term(const Term_ *t)
{
    if (!term_manager->is_bv_type(t->symbol->get_output_type())) return;
    blaster->notify_interface_term(t, sink);
    refuse_unshared_fp_terms(blaster);
    // Only the first interface term records an atom, as the flag has to last as long as the
    // earliest one does.
    if (!iface_seen) {
        iface_seen = true;
        first_iface_atom = last_told_atom;
    }
}

// ------------------------------------------------------------ assumptions

bool LazyBVSolverInterface::assume(TheoryLit l)
{
    if (log_on(2))
        log(2) << "Assumming: (" << l.atom()->id << ") " << (l.negated() ? "(not " : "")
               << outterm{term_manager, l.atom()} << (l.negated() ? ")" : "") << "\n" << endlog;
    // Nothing is solved here: a contradiction shows up in check.
    assumed_lits.push_back(l);
    return true;
}

bool LazyBVSolverInterface::assume(TheoryEq *eq)
{
    // As long as no interface term was announced, equalities between terms have no bits to
    // constrain and are accepted unseen.
    if (!iface_seen) return true;
    if (!term_manager->is_bv_type(eq->lhs->symbol->get_output_type())) {
        if (log_on(2)) log(2) << "not my problem .." << endlog;
        return true;
    }
    if (log_on(2)) log(2) << "Asserting theory eq: " << eq->lhs->id << " = " << eq->rhs->id << endlog;
    // The term manager may decide the equality outright. True needs no record; false is a conflict
    // at once, kept as a copy because eq stays the caller's.
    const Term_ *q = make_interface_equality(term_manager, eq->lhs, eq->rhs);
    if (q == term_manager->true_term) return true;
    if (q == term_manager->false_term) {
        if (conflict_eq) conflict_eq->destroy();
        conflict_eq = eq->new_copy();
        return false;
    }
    // Blasting may also reduce the equality to a constant, which is treated in the same way as
    // above.
    bit_blast_atom(q);
    BvLit c = atom_map.lit_of(q);
    if (c == l_true) return true;
    if (c == l_false) {
        if (conflict_eq) conflict_eq->destroy();
        conflict_eq = eq->new_copy();
        return false;
    }
    // The copy and the marker are pushed together: the k-th tlit_Undef in assumed_lits stands for
    // the k-th entry of theory_eqs. check and cancel_until both depend on this pairing.
    theory_eqs.push_back(eq->new_copy());
    assumed_lits.push_back(tlit_Undef);
    // With delayed equalities eq_map is filled later, by check, and only if the literals alone are
    // satisfiable.
    if (config && config->delay_propagated_eqs) return true;
    eq_map[q] = theory_eqs.back();
    if (log_on(2)) {
        log(2) << "Assuming the following tlit:" << endlog;
        log(2) << "\tTheoryLit: " << outterm{term_manager, q} << endlog;
        log(2) << "\tSatlit: " << c.var() << endlog;
    }
    return true;
}

void LazyBVSolverInterface::new_decision_level()
{
    if (log_on(2)) log(2) << "creating new level: " << endlog;
    level_starts.push_back(assumed_lits.size());
}

void LazyBVSolverInterface::cancel_until(int level)
{
    if (log_on(2)) log(2) << "canceling until: " << level << endlog;
    // A level that does not exist, or is already the current one, needs no undoing.
    if (level < 0 || static_cast<size_t>(level) >= level_starts.size()) return;
    size_t n = level_starts[level];
    // Example: with level_starts {0, 3, 5}, cancel_until(1) cuts assumed_lits back to 3 entries
    // and leaves level_starts as {0}.
    while (assumed_lits.size() > n) {
        if (assumed_lits.back() == tlit_Undef) {
            TheoryEq *e = theory_eqs.back();
            theory_eqs.pop_back();
            // The key is rebuilt from the equality's two sides, so the entry has to be erased
            // before the equality is destroyed.
            eq_map.erase(make_interface_equality(term_manager, e->lhs, e->rhs));
            e->destroy();
        }
        assumed_lits.pop_back();
    }
    level_starts.resize(level);
}

void LazyBVSolverInterface::push_backtrack_point()
{
    atom_map.push_backtrack_point();
    blaster->push_backtrack_point();
    inner->push_backtrack_point();
}

void LazyBVSolverInterface::pop_backtrack_point()
{
    // Undone in the reverse order of push_backtrack_point, the engine first and the atom map last.
    inner->pop_backtrack_point();
    blaster->pop_backtrack_point();
    atom_map.pop_backtrack_point();
}

// ------------------------------------------------------------ checks

BvLit LazyBVSolverInterface::lit_of(TheoryLit t) const
{
    BvLit c = atom_map.lit_of(t.atom());
    return t.negated() ? -c : c;
}

// False when the literal is the constant false (the conflict is [t]).
bool LazyBVSolverInterface::add_assumption(TheoryLit t)
{
    BvLit c = lit_of(t);
    if (c == l_false) {
        conflict_lits.assign(1, t);
        return false;
    }
    // A literal that is constantly true restricts nothing and is left out of the assumptions.
    if (c != l_true) assumptions.push_back(c.dpll_lit());
    return true;
}

// Solves all recorded literals at once under assumptions, which leaves the engine's clauses
// unchanged for the next check. On failure conflict_lits holds the assumed literals that clash, in
// their assumed polarity. With delay_propagated_eqs the equalities from other theories are added
// only in a second solve.
bool LazyBVSolverInterface::check(bool approx)
{
    if (log_on(2)) log(2) << "Checking theory, approximation:" << (approx ? 1 : 0) << endlog;
    // An equality refused by assume stays a conflict until get_conflict has explained it.
    if (conflict_eq) return false;
    // An approximate check does no work and may miss a conflict, so true means "none found".
    if (approx || atom_map.empty()) return true;
    conflict_lits.clear();
    assumptions.clear();
    bool delay = config && config->delay_propagated_eqs;
    bool ok = true;
    size_t k = 0;
    for (TheoryLit t : assumed_lits) {
        if (t == tlit_Undef) {
            if (delay) continue;
            // k advances only at markers and so follows theory_eqs in step.
            TheoryEq *e = theory_eqs[k++];
            t = TheoryLit(make_interface_equality(term_manager, e->lhs, e->rhs), false);
        }
        if (!add_assumption(t)) {
            ok = false;
            break;
        }
    }
    bool sat = false;
    if (ok) {
        sat = inner->solve(assumptions);
        // The literals alone have a model, so the equalities are now added to the same
        // assumptions. Each is entered in eq_map as well, since get_conflict looks there for the
        // ones to explain.
        if (delay && sat) {
            k = 0;
            for (TheoryLit t : assumed_lits) {
                if (!(t == tlit_Undef)) continue;
                TheoryEq *e = theory_eqs[k++];
                const Term_ *q = make_interface_equality(term_manager, e->lhs, e->rhs);
                eq_map[q] = e;
                if (!add_assumption(TheoryLit(q, false))) {
                    ok = false;
                    break;
                }
            }
            if (ok) sat = inner->solve(assumptions);
        }
    }
    if (ok && sat) return true;
    if (log_on(2)) log(2) << "Found conflict" << endlog;
    // Already filled by add_assumption: a single literal was constantly false and is the whole
    // conflict.
    if (!conflict_lits.empty()) return false;
    for (dpll::Lit l : inner->get_conflict()) {
        BvLit b = BvLit::of_dpll_lit(l);
        const Term_ *atom = atom_map.atom_of_var(b.var());
        if (!atom) continue;
        BvLit own = atom_map.lit_of(atom);
        // The engine reports the negations of the failed assumptions. Suppose an atom has the
        // literal ~5 and was assumed true: the conflict contains 5, the signs differ, so t is the
        // negated atom, and negate turns it back into the positive literal that was assumed.
        TheoryLit t(atom, b.negative() != own.negative());
        conflict_lits.push_back(negate(t));
    }
    return false;
}

void LazyBVSolverInterface::get_conflict(std::vector<TheoryLit> &out)
{
    // Drops a proof from an earlier conflict that was never collected.
    proof::release(conflict_proof);
    conflict_proof = nullptr;
    bool proofs = proof_generation_on(config);
    // The conflict came from a single equality, so its explanation is the whole answer. Destroying
    // the copy also ends the conflict state that check tests first.
    if (conflict_eq) {
        dpll::proof::TheoryProof *p = nullptr;
        conflict_eq->explain(out, proofs ? &p : nullptr);
        conflict_eq->destroy();
        conflict_eq = nullptr;
        if (proofs) conflict_proof = p;
        return;
    }
    out.clear();
    BvProof *bp = nullptr;
    if (proofs) {
        bp = new BvProof();
        // The proof keeps the conflict as the engine saw it, interface equalities included; out
        // gets the explanations in their place.
        bp->lits = conflict_lits;
        conflict_proof = bp;
    }
    proof::TheoryCombinationChain *chain = nullptr;
    std::vector<TheoryLit> scratch;
    for (TheoryLit t : conflict_lits) {
        // Interface equalities are assumed positively, so a negated literal cannot be one and is
        // passed on unchanged.
        auto it = t.negated() ? eq_map.end() : eq_map.find(t.atom());
        if (it != eq_map.end()) {
            scratch.clear();
            dpll::proof::TheoryProof *p = nullptr;
            // On success the equality's reasons replace it. If there is no explanation, the
            // literal itself is kept below.
            if (it->second->explain(scratch, proofs ? &p : nullptr)) {
                out.insert(out.end(), scratch.begin(), scratch.end());
                if (proofs) {
                    // The chain is made for the first explained equality, with the bit-vector
                    // proof as its start, and each further one adds a link with its explanation.
                    // Without such an equality the plain BvProof remains the result.
                    if (!chain) {
                        chain = new proof::TheoryCombinationChain(new dpll::proof::TheoryProof(this, bp));
                        conflict_proof = chain;
                    }
                    chain->add_to_chain(it->second->new_copy(), p);
                }
                continue;
            }
        }
        out.push_back(t);
    }
    // In this mode check fills the map anew, so entries of this round must not last into the next
    // one.
    if (config && config->delay_propagated_eqs) eq_map.clear();
}

proof::Proof *LazyBVSolverInterface::get_conflict_proof()
{
    proof::Proof *p = conflict_proof;
    // Ownership passes to the caller; the cleared member keeps the next get_conflict and the
    // destructor from releasing the proof again.
    conflict_proof = nullptr;
    return p;
}

ExternalProof *LazyBVSolverInterface::get_external_proof(ProofManager *pm, proof::Proof *p)
{
    // p has to be a BvProof, as its literals are read through the cast.
    BvProof *bp = static_cast<BvProof *>(p);
    ExternalProof *cached = pm->find_in_cache(p);
    if (cached) return cached;
    std::vector<ExternalProof *> children;
    for (TheoryLit t : bp->lits) {
        // Each conflict literal becomes a child in its own polarity, a negated one as the term
        // (not atom).
        const Term_ *term = t.negated() ? term_manager->make_not(t.atom()) : t.atom();
        children.push_back(pm->get_term_proof(term));
    }
    ExternalProof *node = pm->new_ExternalProof("bv-conflict", children);
    pm->store_in_cache(p, node);
    return node;
}

// ------------------------------------------------------------ models

const Term_ *LazyBVSolverInterface::do_get_model_value(const Term_ *t, bool full)
{
    unsigned long w = 0;
    if (!term_manager->is_bv_type(t->symbol->get_output_type(), &w)) return nullptr;
    BvLitList bits;
    if (blaster->get_bits(t, bits)) {
        // A bit counts when its literal is true in the inner model: an
        // unassigned variable counts as 0 in either polarity.
        QNumber v(0);
        // Bit i weighs 2^i. With the bits {true, 4, ~5} and both variables assigned false, the sum
        // is 1 + 0 + 4 = 5; were variable 5 unassigned, the sum would be 1.
        for (size_t i = bits.size(); i-- > 0;) {
            BvLit b = bits[i];
            bool one = b == l_true;
            if (b.is_var()) {
                lbool m = inner->get_model_value(b.var());
                one = b.negative() ? m == l_False : m == l_True;
            }
            if (one) v += BVNumber::pow2(i);
        }
        return term_manager->make_bv_number(v, bits.size());
    }
    // Only a full request evaluates a term without bits from its sub-terms; otherwise just a
    // numeral has a value, namely itself.
    if (full && !blaster->is_terminal(t)) return evaluate_with_current_model(t);
    return term_manager->is_number(t->symbol) ? t : nullptr;
}

namespace {

// make_term folds an operator over numerals only while simplification is on. The destructor
// restores the old setting on exceptions too.
struct SimplificationOn {
    TermManager *mgr;
    bool old;
    explicit SimplificationOn(TermManager *m) : mgr(m), old(m->simplification_enabled) { m->simplification_enabled = true; }
    ~SimplificationOn() { mgr->simplification_enabled = old; }
};

// On the way down a term with a cached value or with bits in the model ends the descent; on the
// way up the others are rebuilt over the values of their children and folded.
class BVEvaluatorVisitor : public TermVisitorCallback {
public:
    TermManager *mgr;
    LazyBVSolverInterface *solver;
    // The value of a term without evaluation.
    const Term_ *(LazyBVSolverInterface::*model_value)(const Term_ *t);
    hsh::HashMap<const Term_ *, const Term_ *> *cache;
    std::vector<const Term_ *> args;

    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder) {
            if (cache->count(t)) return SKIP_CHILDREN;
            const Term_ *v = (solver->*model_value)(t);
            if (v) {
                (*cache)[t] = v;
                return SKIP_CHILDREN;
            }
            // Only this theory's own operators are evaluated from their children. An if-then-else
            // is treated as a leaf, because its condition may not be a bit-vector term.
            if (t->arity() > 0 && !solver->is_alien(t) && !mgr->is_term_ite(t->symbol)) return DESCEND;
            // w stays 0 for a term that is no bit-vector. One without bits in the engine is given
            // the default value 0 in its own width.
            unsigned long w = 0;
            mgr->is_bv_type(t->symbol->get_output_type(), &w);
            // A leaf of another theory gets no value at all: a width-0
            // numeral in its place would make its parent ill-typed, as in
            // (bvadd ((_ int2bv 4) k) y) with k an integer.
            if (w > 0) (*cache)[t] = mgr->make_bv_number(0, w);
            return SKIP_CHILDREN;
        }
        // Its value was found on the way down, so it must not be computed a second time.
        if (cache->count(t)) return DESCEND;
        args.clear();
        for (uint64_t i = 0; i < t->arity(); ++i) {
            auto it = cache->find(t->children[i]);
            // One child without a value leaves this term without one too, and so on up to the
            // root.
            if (it == cache->end()) return DESCEND;
            args.push_back(it->second);
        }
        const Term_ *v = mgr->make_term(t->symbol, args);
        if (!mgr->is_number(v->symbol))
            if (const Term_ *d = eager::fold_division_by_zero(mgr, solver->get_config(), t->symbol, args)) v = d;
        // Only numerals are values: an operand of another theory (left
        // without a value above) leaves its parents without one too, rather
        // than a null operand given to make_term; a division by zero that the
        // simplifier leaves standing is folded by the solver's convention.
        if (!mgr->is_number(v->symbol)) return DESCEND;
        (*cache)[t] = v;
        return DESCEND;
    }
};

} // namespace

const Term_ *LazyBVSolverInterface::evaluate_with_current_model(const Term_ *t)
{
    SimplificationOn on(term_manager);
    // Lives for one call only, since the values belong to the engine's current model and another
    // check may change it.
    hsh::HashMap<const Term_ *, const Term_ *> cache;
    BVEvaluatorVisitor cb;
    cb.mgr = term_manager;
    cb.solver = this;
    // The plain lookup is used and not the evaluating one, which would start a new walk for each
    // sub-term.
    cb.model_value = &LazyBVSolverInterface::model_value_only;
    cb.cache = &cache;
    TermVisitor<BVEvaluatorVisitor> walker(&cb);
    walker.visit(t, true);
    auto it = cache.find(t);
    // Null when some needed sub-term had no value.
    return it == cache.end() ? nullptr : it->second;
}

lbool LazyBVSolverInterface::equal_in_model(const Term_ *a, const Term_ *b)
{
    const Term_ *va = do_get_model_value(a, true);
    if (!va) return l_Undef;
    const Term_ *vb = do_get_model_value(b, true);
    if (!vb) return l_Undef;
    // Comparing pointers relies on the term manager keeping one shared term for equal numerals.
    return va == vb ? l_True : l_False;
}

std::vector<std::pair<std::string, std::string>> LazyBVSolverInterface::get_stats() const
{
    DpllSolver::Stats st = inner->get_stats();
    return {{"num sat vars", std::to_string(inner->next_var())},
            {"num sat clauses", std::to_string(sink->clause_count)},
            {"dpll restarts", std::to_string(st.searches)},
            {"dpll decisions", std::to_string(st.decisions)},
            {"dpll propagations", std::to_string(st.propagations)},
            {"dpll conflicts", std::to_string(st.conflicts)}};
}

const Term_ *LazyBVSolverInterface::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    // get_conflict_proof may hand out a node that wraps a BvProof (a theory
    // combination chain) or an equality's explanation; read as a BvProof such
    // a node would be garbage, so anything else is refused.
    auto *bp = dynamic_cast<BvProof *>(p);
    if (!bp)
        throw error("bv: no conflict proof to interpolate");
    return front()->get_interpolant(c, bp);
}

std::pair<proof::Proof *, proof::Proof *> LazyBVSolverInterface::split_mixed_proof(itp::TheoryAtomClassifier *c,
                                                                                   proof::Proof *p, itp::EqItpMap &m)
{
    auto *bp = dynamic_cast<BvProof *>(p);
    if (!bp)
        throw error("bv: no conflict proof to split");
    // The first proof is new and belongs to the caller; there is no second one.
    return {front()->split_mixed_proof(c, bp, m), nullptr};
}

Interpolator *LazyBVSolverInterface::front()
{
    // Created at the first request, so solvers that never interpolate do not pay for it, and then
    // reused. The mode is read at that moment; without a configuration it is that of option value
    // 0, which tries equality substitution, then integers, then bits.
    if (!interpolator) {
        interpolator.reset(new Interpolator(term_manager, &atom_map,
                                            Interpolator::mode_of_option(config ? config->interpolation_mode : 0),
                                            config && config->proof_simplification));
    }
    return interpolator.get();
}

bool LazyBVSolverInterface::optimization_set(opt::OptSearch *s)
{
    // The objective gets the same blaster and engine as the atoms, so it is expressed over the
    // same bits.
    attract_objective(s, config, blaster, inner);
    return true;
}

} // namespace lazy
} // namespace bv
} // namespace trux
