/*
 * Turns bit-vector atoms into clauses of the main engine as they are told, and trades equalities
 * with the other theories through proxy atoms. tell_atom blasts an atom through the sink and
 * queues it as a unit lemma if its output is constant. assume ties an equality to a proxy and
 * queues it; get_next_implied reports it and stores its explanation, which get_explanation later
 * hands out. A conflict is held in conflict_eq, with conflict_lit set when it depends on a proxy
 * being false; check tests it and get_conflict consumes it. Model queries read the blasted bits
 * back through a short-lived evaluator.
 */
#include "smt/bv/bveagerinterface.h"

#include "smt/bv/aigwordclausifier.h"
#include "smt/bv/bveagermodelevaluator.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/bvopttarget.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"

namespace trux {
namespace bv {

WordClausifierInterface *make_bit_blaster(TermManager *mgr, const Configuration::Theory::Bv *config)
{
    // A null record falls through to the AIG-based blaster, as does any mode other than 0.
    if (config && config->bit_blast_mode == 0) return new WordClausifier(mgr, config);
    return new AigWordClausifier(mgr, config, false);
}

// Interpolation and unsat core mode 1 count as well as proof generation itself. A record that is
// not linked up to a whole configuration counts as off.
bool proofs_enabled(const Configuration::Theory::Bv *config)
{
    if (!config || !config->parent.get() || !config->parent->parent.get()) return false;
    const Configuration *c = config->parent->parent.get();
    return c->proof_generation || c->interpolation || c->unsat_core_generation == 1;
}

void refuse_unshared_fp_terms(WordClausifierInterface *blaster)
{
    // Only the first offending term is named in the exception. The eager solver calls this after
    // blasting an atom, an interface term or an equality.
    std::vector<const Term_ *> fresh;
    if (!blaster->get_new_fp_terms(fresh)) return;
    throw Exception("floating-point term " + fresh[0]->to_shallow_str() +
                    " inside a bit-vector term needs the FP/BV combination of the eager engines "
                    "(theory.bv.eager, theory.fp.mode 1, theory.fp.bv_combination_enabled)");
}

void attract_bits(DpllSolver *dpll, const BvLitList &bits, const QNumber &target, bool phases, bool branching)
{
    // Testing before the decrement keeps the unsigned index from wrapping: three bits are visited
    // as 2, 1, 0, and an empty list does nothing.
    for (size_t i = bits.size(); i-- > 0;) {
        if (!bits[i].is_var()) continue;
        int v = bits[i].var();
        if (phases) {
            lbool b = number_bit(target, i) ? l_True : l_False;
            dpll->set_polarity(v, b);
            dpll->set_phase_cache(v, b);
        }
        if (branching) dpll->add_preferred_for_branching(v);
    }
}

void attract_objective(opt::OptSearch *s, const Configuration::Theory::Bv *config, WordClausifierInterface *blaster,
                       DpllSolver *dpll)
{
    const opt::BvOptTarget *target = opt::bv_opt_target(s);
    if (!target || !(config->opt_set_phase || config->opt_prefer_branching)) return;
    BvLitList bits;
    if (!blaster->get_bits(target->target_term(), bits)) return;
    attract_bits(dpll, bits, target->target_value(), config->opt_set_phase, config->opt_prefer_branching);
}

namespace eager {

// proof_generation of the configuration that holds the record (interpolation
// and proof-based unsat cores switch it on too).
static bool proof_generation_on(const Configuration::Theory::Bv *config)
{
    if (!config || !config->parent.get() || !config->parent->parent.get()) return false;
    return config->parent->parent->proof_generation;
}

// The sink wraps the same engine that dpll points to, so the circuits' clauses and the search
// share variables. The blaster is owned here and deleted by the destructor.
EagerBVSolverInterface::EagerBVSolverInterface(Configuration::Theory::Bv *c, TermManager *m, DpllSolver *d)
    : TheorySolver(m), config(c), dpll(d), blaster(make_bit_blaster(m, c)), sink(d)
{
}

EagerBVSolverInterface::~EagerBVSolverInterface()
{
    // The map owns copies made by new_copy. Entries can outlive their place in implied_queue,
    // because cancel_until clears only the queue, so the leftovers are freed here.
    for (auto &kv : pending_eqs) kv.second->destroy();
    if (conflict_eq) conflict_eq->destroy();
    delete blaster;
}

void EagerBVSolverInterface::set_logger(Logger *l)
{
    TheorySolver::set_logger(l);
    blaster->set_logger(l);
}

void EagerBVSolverInterface::set_termination_test(const TerminationTest *t) { blaster->set_termination_test(t); }

void EagerBVSolverInterface::set_fp_bv_combination(FpBvCombination *c)
{
    fp_bv_comb = c;
    blaster->set_fp_combination(c);
}

void EagerBVSolverInterface::fp_bv_comb_get_bits(const Term_ *t, BvLitList &out)
{
    out.clear();
    blaster->make_bits(t, out, &sink);
}

bool EagerBVSolverInterface::should_handle(const Term_ *atom) const
{
    switch (term_manager->get_tag(atom->symbol)) {
    // Both sides of an equality have the same sort, so looking at the first one is enough.
    case SymbolTag::EQ: return term_manager->is_bv_type(atom->children[0]->symbol->get_output_type());
    case SymbolTag::BV_ULT:
    case SymbolTag::BV_SLT:
    case SymbolTag::BV_ULE:
    case SymbolTag::BV_SLE: return true;
    default: return false;
    }
}

TheorySolver::TellResult EagerBVSolverInterface::tell_atom(const Term_ *atom)
{
    TellResult r;
    if (!should_handle(atom)) {
        if (logger->verbosity() >= 4)
            log(4, "BV") << "BV:Interface - " << "don't have to handle this!: " << atom->symbol->get_output_type()
                         << endlog;
        return r;
    }
    // Thrown only for an atom this solver handles, so a proof-producing run without bit-vector
    // atoms is not stopped here.
    if (proof_generation_on(config)) throw Exception("eager bv solver does not support proof generation");
    // Set before the cache test, so that notify_interface_term can link an interface term even to
    // an atom that was already blasted.
    last_told_atom = atom;
    r.own = r.wants_values = true;
    if (blaster->is_cached(atom)) return r;
    BvLit b = blaster->bit_blast(atom, &sink);
    refuse_unshared_fp_terms(blaster);
    // A constant output makes the atom a fact of its own. If the circuit of x < x folds to false,
    // the negated atom is queued as a unit lemma; an output of true queues the plain atom.
    if (b == l_false) lemma_queue.push_back(TheoryLit(atom, true));
    if (b == l_true) lemma_queue.push_back(TheoryLit(atom, false));
    return r;
}

void EagerBVSolverInterface::retract_atom(const Term_ *atom)
{
    blaster->retract_upto(atom);
    last_told_atom = nullptr;
    // Retracting the atom that was current when the first interface term arrived also ends the
    // interface state, and assume then ignores equalities until another interface term is
    // notified.
    if (atom == first_iface_atom) {
        first_iface_atom = nullptr;
        iface_seen = false;
    }
}

void EagerBVSolverInterface::notify_interface_term(const Term_ *t)
{
    if (!term_manager->is_bv_type(t->symbol->get_output_type())) return;
    blaster->notify_interface_term(t, &sink);
    refuse_unshared_fp_terms(blaster);
    if (!iface_seen) {
        iface_seen = true;
        first_iface_atom = last_told_atom;
    }
}

// Returns false when a conflict is standing or found at once, true otherwise. A conflict with an
// already false proxy is the exception: it is stored, true is returned, and the next check reports
// it.
bool EagerBVSolverInterface::assume(TheoryEq *eq)
{
    const Term_ *a = eq->lhs, *b = eq->rhs;
    if (!iface_seen || !term_manager->is_bv_type(a->symbol->get_output_type())) return true;
    // check also drops a conflict whose proxy is no longer false. Past this line conflict_eq is
    // null, so the assignments below cannot leak an earlier copy.
    if (!check(false)) return false;
    const Term_ *e = term_manager->make_equal(a, b);
    if (e == term_manager->true_term) {
        lemma_queue.push_back(TheoryLit(make_interface_equality(term_manager, a, b), false));
        return true;
    }
    if (e == term_manager->false_term) {
        // The conflict outlives this call, so it keeps a copy of its own rather than the caller's
        // object.
        conflict_eq = eq->new_copy();
        return false;
    }
    const Term_ *q = make_interface_equality(term_manager, a, b);
    // One proxy per interface equality: assuming the same equality again, perhaps after
    // backtracking, finds the atom and its circuit again. The reference lets the new constant be
    // stored straight into the map.
    const Term_ *&r = bvteq_atoms[q];
    if (!r) {
        std::string name = ".bvteq" + std::to_string(q->id);
        r = term_manager->make_constant(term_manager->make_unique_symbol(name, term_manager->bool_type));
    }
    const Term_ *rr = r;
    TheoryLit rl(rr, false);
    // A negative index means the engine has no variable for the proxy yet, so the circuit is built
    // only on first use.
    if (dpll->proxy_for_term(rr) < 0) {
        BvLit lit;
        sink.get_proxy(rr, &lit);
        // Freezing keeps preprocessing from eliminating a variable that later calls still refer
        // to.
        dpll->set_frozen(lit.var(), true);
        bool ok = blaster->bit_blast_theory_eq(lit, a, b, &sink);
        refuse_unshared_fp_terms(blaster);
        if (!ok) {
            conflict_eq = eq->new_copy();
            return false;
        }
        // The engine does not branch on the proxy; its value comes from propagation through the
        // circuit or from being reported as implied.
        dpll->set_decision_var(lit.var(), false);
    }
    // A copy left from an earlier assumption of the same equality may have an outdated
    // explanation, so it is destroyed and replaced.
    auto pe = pending_eqs.find(rl);
    if (pe != pending_eqs.end()) {
        pe->second->destroy();
        pending_eqs.erase(rl);
    }
    int v = dpll->proxy_for_term(rr);
    // The bits already force the two sides apart. The literal is stored with the equality so that
    // check can tell when backtracking has lifted the conflict.
    if (dpll->value(v) == l_False) {
        conflict_eq = eq->new_copy();
        conflict_lit = rl;
        return true;
    }
    pending_eqs[rl] = eq->new_copy();
    implied_queue.push_back(rl);
    return true;
}

TheoryLit EagerBVSolverInterface::get_next_implied()
{
    while (!implied_queue.empty()) {
        TheoryLit r = implied_queue.front();
        implied_queue.pop_front();
        auto pe = pending_eqs.find(r);
        // Queue entries can be stale or repeated: if one literal was queued twice, serving the
        // first erases its pending equality and the second is skipped here.
        if (pe == pending_eqs.end()) continue;
        TheoryEq *e = pe->second;
        std::vector<TheoryLit> &ex = explanations[r];
        ex.clear();
        TheoryLit result = tlit_Undef;
        int v = dpll->proxy_for_term(r.atom());
        // The proxy may have become false since it was queued. The equality then turns into a
        // conflict, unless one with a literal is already stored, and tlit_Undef is returned.
        if (v >= 0 && dpll->value(v) == l_False) {
            if (conflict_lit == tlit_Undef) {
                conflict_lit = r;
                if (conflict_eq) conflict_eq->destroy();
                conflict_eq = e->new_copy();
            }
        } else {
            // The explanation is taken now because the equality is destroyed below;
            // get_explanation may ask for it much later.
            e->explain(ex, nullptr);
            result = r;
        }
        pending_eqs.erase(r);
        e->destroy();
        return result;
    }
    return tlit_Undef;
}

bool EagerBVSolverInterface::get_explanation(TheoryLit l, bool flag, std::vector<TheoryLit> &out)
{
    if (!flag && config->delay_propagated_eqs) return false;
    auto it = explanations.find(l);
    if (it == explanations.end()) return false;
    // An explanation is handed out once: its contents move to the caller and the entry is erased,
    // so a second request returns false.
    out.swap(it->second);
    explanations.erase(l);
    return true;
}

void EagerBVSolverInterface::drop_conflict()
{
    if (conflict_eq) conflict_eq->destroy();
    conflict_eq = nullptr;
    conflict_lit = tlit_Undef;
}

bool EagerBVSolverInterface::check(bool)
{
    if (!conflict_eq) return true;
    // A conflict without a literal rests on the equality alone and stands until it is consumed or
    // backtracked over.
    if (conflict_lit == tlit_Undef) return false;
    int v = dpll->proxy_for_term(conflict_lit.atom());
    if (v >= 0 && dpll->value(v) == l_False) return false;
    drop_conflict();
    return true;
}

void EagerBVSolverInterface::get_conflict(std::vector<TheoryLit> &out)
{
    if (!conflict_eq) return;
    conflict_eq->explain(out, nullptr);
    // The conflict lists literals that hold now. If the equality is explained by p and q while its
    // proxy r is false, the result is p, q and not r.
    if (conflict_lit != tlit_Undef) out.push_back(negate(conflict_lit));
    drop_conflict();
}

TheorySolver::LemmaResult EagerBVSolverInterface::get_lemma(std::vector<TheoryLit> &out)
{
    // The queue must not be empty: callers test has_lemmas first.
    TheoryLit l = lemma_queue.front();
    lemma_queue.pop_front();
    out.clear();
    out.push_back(l);
    LemmaResult r;
    r.handle = const_cast<Term_ *>(l.atom());
    r.flags = LemmaResult::LEMMA_PERMANENT;
    return r;
}

proof::Proof *EagerBVSolverInterface::get_lemma_proof(void *)
{
    throw Exception("EagerBVSolverInterface does not support proof generation");
}

void EagerBVSolverInterface::cancel_until(int l)
{
    // Queued implications and the conflict may rest on assignments being undone. Unit lemmas hold
    // at any level, so lemma_queue is kept.
    if (l < level) {
        implied_queue.clear();
        if (conflict_eq) drop_conflict();
    }
    level = l;
}

// The engine keeps the model of its last satisfiable search; the model
// store builds models again after the search has backtracked, and copying
// the engine's current assignment then would lose that model. The solver
// is built in every environment, so even a QF_UF problem meets this: with
// the copy, the model of (not (= (f m0) (g (g m1 m0) m2))) and
// (or (= (f m0) (f (f m0))) (= (f (f m0)) (g (g m1 m0) m2))) would be
// refused by the model store as an invalid model
// (ModelStoreOracle.QfUfModelsEvaluateEveryFormulaToTrue).
void EagerBVSolverInterface::build_model() {}

void EagerBVSolverInterface::build_abstract_model()
{
    if (dpll->get_preprocessor()) dpll->build_model();
}

const Term_ *EagerBVSolverInterface::get_model_value(const Term_ *t)
{
    EagerBVModelEvaluator ev(term_manager, blaster, &sink, config);
    // The flags ask for evaluation through subterms, values from the saved model, and no
    // floating-point result.
    return ev(t, true, true, false);
}

lbool EagerBVSolverInterface::equal_in_model(const Term_ *a, const Term_ *b)
{
    EagerBVModelEvaluator ev(term_manager, blaster, &sink, config);
    // Reads the engine's current assignment, not the saved model.
    const Term_ *va = ev(a, true, false, false);
    const Term_ *vb = ev(b, true, false, false);
    if (!va || !vb) return l_Undef;
    // Equal numbers are the same shared term, so comparing pointers compares values.
    return va == vb ? l_True : l_False;
}

// Returns the highest level among the term's variable bits: levels 2, 5 and 3 give 5. A term with
// constant bits only gives 0, one without bits -1.
int EagerBVSolverInterface::get_model_value_hint(const Term_ *t)
{
    BvLitList bits;
    if (!term_manager->is_bv_type(t->symbol->get_output_type()) || !blaster->get_bits(t, bits)) return -1;
    int best = 0;
    for (BvLit b : bits)
        if (b.is_var() && b.var() < dpll->next_var() && dpll->var_level(b.var()) > best) best = dpll->var_level(b.var());
    return best;
}

bool EagerBVSolverInterface::is_alien(const Term_ *t)
{
    SymbolTag::tag tag = term_manager->get_tag(t->symbol);
    if (tag == SymbolTag::EQ) return is_alien(t->children[0]) || is_alien(t->children[1]);
    // The range test relies on the enumerators from BV_CONCAT to BV_SEXT being contiguous in the
    // tag order.
    if ((tag >= SymbolTag::BV_CONCAT && tag <= SymbolTag::BV_SEXT) || tag == SymbolTag::FP_TO_SBV ||
        tag == SymbolTag::FP_TO_UBV || tag == SymbolTag::FP_AS_IEEEBV || tag == SymbolTag::INT_TO_BV)
        return false;
    if (!term_manager->is_bv_type(t->symbol->get_output_type())) return true;
    const Symbol *s = t->symbol;
    // Of the remaining bit-vector terms, constants, if-then-else terms and numbers belong here; an
    // application of an uninterpreted function is alien.
    return !(term_manager->is_constant(s) || term_manager->is_term_ite(s) || term_manager->is_number(s));
}

bool EagerBVSolverInterface::optimization_set(opt::OptSearch *s)
{
    attract_objective(s, config, blaster, dpll);
    return true;
}

} // namespace eager
} // namespace bv
} // namespace trux
