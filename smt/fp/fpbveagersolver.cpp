#include "smt/fp/fpbveagersolver.h"

#include "smt/bv/bveagerinterface.h"
#include "smt/bv/bveagermodelevaluator.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/fp/fpsolverhelpers.h"
#include "smt/opt/fpoptsearch.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"

namespace trux {
namespace fp {

using bv::BvLit;

FpBvEagerSolver::FpBvEagerSolver(Configuration::Theory::Fp *c, TermManager *m, DpllSolver *d)
    : TheorySolver(m), config(c), dpll(d), sink(d), simplifier(&bvmgr), encoder(m, &bvmgr, c)
{
    bvmgr.simplifier = &simplifier;
    bvmgr.simplification_enabled = true;
    clausifier = bv::make_bit_blaster(&bvmgr, &config->bv);
    encoder.set_logger(logger);
    sink.enable_proxy(false);
    BvLit t = clausifier->bit_blast(bvmgr.true_term, &sink);
    sink.lits.clear();
    sink.lits.push_back(t);
    sink.add_clause();
}

FpBvEagerSolver::~FpBvEagerSolver()
{
    for (auto &kv : implied_eqs) kv.second->destroy();
    if (conflict_eq) conflict_eq->destroy();
    delete clausifier;
    bvmgr.simplifier = nullptr;
}

bool FpBvEagerSolver::log_on(int level) const { return logger->verbosity() >= level && logger->section_enabled("FP"); }

void FpBvEagerSolver::set_logger(Logger *l)
{
    TheorySolver::set_logger(l);
    clausifier->set_logger(l);
    encoder.set_logger(l);
}

void FpBvEagerSolver::set_termination_test(const TerminationTest *t)
{
    TheorySolver::set_termination_test(t);
    clausifier->set_termination_test(t);
    encoder.set_termination_test(t);
}

bool FpBvEagerSolver::should_handle(const Term_ *t) const { return fp::should_handle(term_manager, t); }
bool FpBvEagerSolver::is_alien(const Term_ *t) { return fp::is_alien(term_manager, t); }

// ------------------------------------------------------------ atoms

TheorySolver::TellResult FpBvEagerSolver::tell_atom(const Term_ *atom)
{
    TellResult r;
    if (!should_handle(atom)) {
        if (log_on(4))
            log(4, "FP") << "FP:BV - " << "don't have to handle this!: " << atom->symbol->get_output_type() << endlog;
        return r;
    }
    last_atom = atom;
    int v = -1;
    dpll->make_proxy(atom, &v);
    do_tell_atom(atom, BvLit::of_var(v));
    r.own = r.wants_values = true;
    return r;
}

void FpBvEagerSolver::do_tell_atom(const Term_ *atom, BvLit lit)
{
    if (bv::proofs_enabled(&config->bv)) throw Exception("eager fp solver does not support proof generation");
    const Term_ *e = ensure_encoded(atom);
    BvLit a = clausifier->bit_blast(e, &sink);
    sink.clause(lit, -a);
    sink.clause(-lit, a);
}

void FpBvEagerSolver::add_side_constraints(const std::vector<const Term_ *> &sc)
{
    for (const Term_ *c : sc) {
        if (clausifier->is_cached(c)) continue;
        BvLit l = clausifier->bit_blast(c, &sink);
        sink.lits.clear();
        sink.lits.push_back(l);
        sink.add_clause();
    }
}

void FpBvEagerSolver::tell_new_bv_terms()
{
    std::vector<const Term_ *> fresh;
    if (!encoder.get_new_bv_terms(fresh)) return;
    // Without the hub nothing would tie the fresh bits to the bit-vector
    // theory's term: x = to_fp_unsigned(b) with 5 <u b and x < 1.0 would
    // answer sat, the fresh word standing for b taking 0. Refused instead.
    if (!combination)
        throw Exception("bit-vector term " + fresh[0]->to_shallow_str() +
                        " inside a floating-point term needs the FP/BV combination "
                        "(theory.fp.bv_combination_enabled with the eager engines)");
    for (const Term_ *u : fresh) {
        combination->tell_term(u);
        do_tell_fpbv_term(u, encoder.get_cached(u));
    }
}

const Term_ *FpBvEagerSolver::ensure_encoded(const Term_ *t)
{
    std::vector<const Term_ *> sc;
    const Term_ *e = encoder.get_bv_encoding(t, &sc);
    tell_new_bv_terms();
    add_side_constraints(sc);
    return e;
}

void FpBvEagerSolver::do_tell_fpbv_term(const Term_ *u, const Term_ *e)
{
    bv::BvLitList bits;
    combination->get_bits(u, bits);
    clausifier->set_bits(e, &sink, bits);
}

void FpBvEagerSolver::notify_interface_term(const Term_ *t)
{
    if (!term_manager->is_fp_type(t->symbol->get_output_type())) return;
    const Term_ *e = ensure_encoded(t);
    clausifier->notify_interface_term(e, &sink);
    if (!interface_seen) {
        interface_seen = true;
        interface_marker = last_atom;
    }
}

void FpBvEagerSolver::fp_bv_comb_notify_tell(const Term_ *t)
{
    const Term_ *e = encoder.get_cached(t);
    std::vector<const Term_ *> sc;
    if (e) {
        comb_told_encoded.insert(t);
    } else {
        e = encoder.get_bv_encoding(t, &sc);
    }
    tell_new_bv_terms();
    add_side_constraints(sc);
    clausifier->notify_interface_term(e, &sink);
}

void FpBvEagerSolver::fp_bv_comb_notify_retract(const Term_ *t)
{
    if (comb_told_encoded.count(t)) {
        comb_told_encoded.erase(t);
        return;
    }
    encoder.retract_upto(t);
}

void FpBvEagerSolver::fp_bv_comb_get_bits(const Term_ *t, bv::BvLitList &out)
{
    clausifier->make_bits(encoder.get_cached(t), out, &sink);
}

void FpBvEagerSolver::cancel_until(int level)
{
    if (level < decision_level) {
        implied_queue.clear();
        if (conflict_eq) drop_conflict();
    }
    decision_level = level;
}

void FpBvEagerSolver::push_backtrack_point()
{
    clausifier->push_backtrack_point();
    if (combination) combination->push_backtrack_point();
}

void FpBvEagerSolver::pop_backtrack_point()
{
    if (combination) combination->pop_backtrack_point();
    clausifier->pop_backtrack_point();
}

void FpBvEagerSolver::retract_atom(const Term_ *atom)
{
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "retract_atom: " << atom->to_shallow_str() << endlog;
    const Term_ *e = encoder.get_cached(atom);
    if (!e) return;
    clausifier->retract_upto(e);
    last_atom = nullptr;
    if (atom == interface_marker) {
        interface_seen = false;
        interface_marker = nullptr;
    }
    encoder.retract_upto(atom);
}

// ------------------------------------------------------------ interface equalities

bool FpBvEagerSolver::do_tell_teq(const Term_ *E, BvLit lit)
{
    std::vector<const Term_ *> sc;
    const Term_ *enc = encoder.get_bv_encoding(E, &sc);
    add_side_constraints(sc);
    if (enc == bvmgr.false_term) return false;
    if (enc == bvmgr.true_term) return true;
    // The literal is tied to the equality of the two words also when the
    // equality itself was encoded before (as part of an fp.eq, for
    // instance): that encoding has a literal of its own. Taking a cached
    // encoding as done would leave the proxy free: after the atom x = y is
    // told, the interface equality x = y could be implied while the atom
    // over the same bits is false.
    bool result = clausifier->bit_blast_theory_eq(lit, enc->children[0], enc->children[1], &sink);
    tell_new_bv_terms();
    return result;
}

bool FpBvEagerSolver::assume(TheoryEq *eq)
{
    if (!interface_seen) return true;
    const Type *ta = eq->lhs->symbol->get_output_type();
    if (!term_manager->is_fp_type(ta) && ta != term_manager->fprounding_type) {
        if (log_on(4)) log(4, "FP") << "FP:BV - " << "not my problem .." << endlog;
        return true;
    }
    if (!check(false)) return false;
    if (log_on(4)) log(4, "FP") << "FP:BV - " << "Asserting theory eq: " << eq->lhs->id << " = " << eq->rhs->id << endlog;
    const Term_ *E = make_interface_equality(term_manager, eq->lhs, eq->rhs);
    if (E == term_manager->true_term) return true;
    if (E != term_manager->false_term) {
        const Term_ *&r = eq_proxies[E];
        bool fresh = false;
        if (!r) {
            r = term_manager->make_constant(
                term_manager->make_unique_symbol(".fpteq" + std::to_string(E->id), term_manager->bool_type));
            fresh = true;
        }
        const Term_ *rr = r;
        if (fresh || dpll->proxy_for_term(rr) < 0) {
            int v = -1;
            dpll->make_proxy(rr, &v);
            if (!do_tell_teq(E, BvLit::of_var(v))) {
                if (conflict_eq) conflict_eq->destroy();
                conflict_eq = eq->new_copy();
                return false;
            }
            dpll->set_decision_var(v, false);
        }
        auto it = implied_eqs.find(rr);
        if (it != implied_eqs.end()) {
            it->second->destroy();
            implied_eqs.erase(rr);
        }
        lbool val = dpll->value(dpll->proxy_for_term(rr));
        if (val == l_Undef) {
            implied_eqs[rr] = eq->new_copy();
            implied_queue.push_back(TheoryLit(rr, false));
        } else if (val == l_False) {
            if (conflict_eq) conflict_eq->destroy();
            conflict_eq = eq->new_copy();
            conflict_lit = TheoryLit(rr, false);
        }
        return true;
    }
    if (conflict_eq) conflict_eq->destroy();
    conflict_eq = eq->new_copy();
    return false;
}

void FpBvEagerSolver::drop_conflict()
{
    if (conflict_eq) conflict_eq->destroy();
    conflict_eq = nullptr;
    conflict_lit = tlit_Undef;
}

bool FpBvEagerSolver::check(bool)
{
    if (!conflict_eq) return true;
    if (conflict_lit == tlit_Undef) return false;
    int v = dpll->proxy_for_term(conflict_lit.atom());
    if (v >= 0 && dpll->value(v) == l_False) return false;
    drop_conflict();
    return true;
}

void FpBvEagerSolver::get_conflict(std::vector<TheoryLit> &out)
{
    if (!conflict_eq) return;
    conflict_eq->explain(out, nullptr);
    if (conflict_lit != tlit_Undef) out.push_back(bv::negate(conflict_lit));
    drop_conflict();
}

TheoryLit FpBvEagerSolver::get_next_implied()
{
    while (!implied_queue.empty()) {
        TheoryLit l = implied_queue.front();
        implied_queue.pop_front();
        auto it = implied_eqs.find(l.atom());
        if (it == implied_eqs.end()) continue;
        TheoryEq *q = it->second;
        std::vector<TheoryLit> &ex = explanations[l.atom()];
        ex.clear();
        TheoryLit result = tlit_Undef;
        int v = dpll->proxy_for_term(l.atom());
        if (v >= 0 && dpll->value(v) == l_False) {
            if (conflict_lit == tlit_Undef) {
                conflict_lit = l;
                if (conflict_eq) conflict_eq->destroy();
                conflict_eq = q->new_copy();
            }
        } else {
            q->explain(ex, nullptr);
            result = l;
        }
        implied_eqs.erase(l.atom());
        q->destroy();
        return result;
    }
    return tlit_Undef;
}

bool FpBvEagerSolver::get_explanation(TheoryLit l, bool needed, std::vector<TheoryLit> &out)
{
    if (!needed && config->bv.delay_propagated_eqs) return false;
    auto it = explanations.find(l.atom());
    if (it == explanations.end()) return false;
    out.swap(it->second);
    explanations.erase(l.atom());
    return true;
}

// ------------------------------------------------------------ models

// The engine keeps the model of its last satisfiable search: the theory
// manager builds models after the search has returned, and copying the
// CDCL engine's assignment then (everything undone) loses the model of
// every atom. The solver exists in every environment, so the copy broke
// even the QF_UF model of (not (= (f m0) (g (g m1 m0) m2))) and
// (or (= (f m0) (f (f m0))) (= (f (f m0)) (g (g m1 m0) m2))) ("Invalid
// model"), and left no value to r and x after the search for
// (= r RTP) and (fp.isZero x) (FpBvEagerSolver.ModelValuesOfEncodedTerms).
void FpBvEagerSolver::build_model() {}

const Term_ *FpBvEagerSolver::do_get_model_value(const Term_ *t, bool eval_subterms, bool from_model)
{
    const Term_ *e = encoder.get_cached(t);
    if (!e) return nullptr;
    bv::eager::EagerBVModelEvaluator ev(&bvmgr, clausifier, &sink);
    return ev(e, eval_subterms, from_model, false);
}

const Term_ *FpBvEagerSolver::get_model_value(const Term_ *t)
{
    const Type *ty = t->symbol->get_output_type();
    size_t e = 0, m = 0;
    if (term_manager->is_fp_type(ty, &e, &m)) {
        const Term_ *v = do_get_model_value(t, true, true);
        QNumber n;
        if (v && bvmgr.is_number(v->symbol, &n)) return term_manager->make_fp_bits_number(n, e, m);
        return nullptr;
    }
    if (ty == term_manager->fprounding_type) {
        const Term_ *v = do_get_model_value(t, true, true);
        if (!v) return nullptr;
        const Term_ *modes[4] = {term_manager->make_fprounding_even(), term_manager->make_fprounding_zero(),
                                 term_manager->make_fprounding_plus_inf(), term_manager->make_fprounding_minus_inf()};
        for (const Term_ *md : modes)
            if (encoder.get_cached(md) == v) return md;
        return nullptr;
    }
    return nullptr;
}

lbool FpBvEagerSolver::equal_in_model(const Term_ *a, const Term_ *b)
{
    const Term_ *va = do_get_model_value(a, true, false);
    if (!va) return l_Undef;
    const Term_ *vb = do_get_model_value(b, true, false);
    if (!vb) return l_Undef;
    return va == vb ? l_True : l_False;
}

// A floating-point objective search steers the engine towards the bit
// pattern of the objective's ideal value through the bits of its cost
// term's encoding; a cost term that no atom holds has no encoding to take
// bits from (asking the clausifier for the bits of no encoding crashes, as
// a search set before any atom over its cost term would).
bool FpBvEagerSolver::optimization_set(opt::OptSearch *s)
{
    auto *fs = dynamic_cast<opt::FpOptSearch *>(s);
    if (!fs || !(config->opt_set_phases || config->opt_prefer_bits)) return true;
    const opt::FpObjective *o = fs->get_objective();
    const Term_ *enc = encoder.get_cached(o->cost_term);
    if (!enc) return true;
    bv::BvLitList bits;
    fp_bv_comb_get_bits(o->cost_term, bits);
    bv::attract_bits(dpll, bits, o->ideal, config->opt_set_phases, config->opt_prefer_bits);
    return true;
}

} // namespace fp
} // namespace trux
