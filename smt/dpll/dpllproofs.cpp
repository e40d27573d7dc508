// Resolution proof logging: the proof of every clause the engine holds
// (hypotheses, resolution chains of learnt clauses, theory lemmas) and the
// proof of unsatisfiability, one resolution chain from the conflicting
// clause through the reasons of the trail literals involved.
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/proofsimplifier.h"

#include <ostream>

namespace trux {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;

// Takes over the caller's reference to p and gives up the one held on an earlier proof of the same
// clause id.
void DpllSolver::store_proof(Clause *c, proof::Proof *p)
{
    proof::Proof *&slot = proof_store[c->id()];
    proof::release(slot);
    slot = p;
}

void DpllSolver::store_hyp_proof(Clause *c)
{
    // The hypothesis node releases the clause in its destructor, so it needs a reference of its
    // own.
    c->retain();
    store_proof(c, new dpll::proof::ClauseHyp(c));
}

proof::Proof *DpllSolver::get_proof_of(const Clause *c)
{
    // The pointer is borrowed from the store; code that keeps it, such as a chain, has to take a
    // share first.
    return proof_store[c->id()];
}

void DpllSolver::delete_proof(Clause *c)
{
    auto it = proof_store.find(c->id());
    if (it == proof_store.end())
        return;
    proof::Proof *p = it->second;
    // The entry goes before the release, because releasing the node may free c as well, and its id
    // is needed for the erase.
    proof_store.erase(c->id());
    proof::release(p);
}

void DpllSolver::create_assumption_proof(Lit l)
{
    // The temporary unit gives the assumed literal a reason, so that the conflict walk can resolve
    // on it. One reference belongs to learnt_units, the other to the proof node.
    Clause *u = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, &l, 1, false, false);
    learnt_units.push_back(u);
    u->retain();
    store_proof(u, new dpll::proof::AssumptionHyp(u));
    reason[dpll::var(l)] = u;
}

void DpllSolver::build_toplevel_conflict_proof(Clause *confl)
{
    // With store_tlemmas set the walk runs even without logging; its lasting effect is then to
    // fetch the theory reasons.
    if (!proof_logging && !config->store_tlemmas)
        return;
    std::vector<Lit> assumed;
    if (proof_logging) {
        for (Lit a : btpoint_lits) {
            int v = dpll::var(a);
            if (!reason[v]) {
                create_assumption_proof(a);
                assumed.push_back(a);
            }
        }
    }
    std::vector<uint8_t> seen(static_cast<size_t>(next_var()), 0);
    dpll::proof::BooleanResolutionChain *chain = nullptr;
    Lit p = lit_Undef;
    // A single backward pass suffices, as the other literals of a reason were assigned before the
    // one it implies. For conflict {-a, -b} and trail a, b, where {b, -a} implies b and the unit
    // {a} implies a, resolving on b leaves {-a} and resolving on a leaves nothing.
    long pos = static_cast<long>(trail.size());
    Clause *c = confl;
    for (;;) {
        Clause &cr = *c;
        if (p == lit_Undef) {
            if (proof_logging)
                chain = new dpll::proof::BooleanResolutionChain(proof::share(get_proof_of(c)));
            for (Lit l : cr)
                seen[dpll::var(l)] = 1;
        } else {
            // A binary reason may hold the implied literal in second place. The swap puts it
            // first, so that the loop from index 1 marks only the other literal.
            if (cr.size() == 2 && dpll::var(cr[0]) != dpll::var(p))
                std::swap(cr[0], cr[1]);
            for (uint32_t i = 1; i < cr.size(); ++i)
                seen[dpll::var(cr[i])] = 1;
        }
        // Next seen literal below the walk position that has a reason.
        c = nullptr;
        while (!c) {
            while (pos > 0 && !seen[dpll::var(trail[pos - 1])])
                --pos;
            if (pos == 0)
                break;
            p = trail[--pos];
            int v = dpll::var(p);
            seen[v] = 0;
            // A literal without a reason leaves c null and the search goes on below it.
            c = reason[v];
            // Theory reasons are built on demand and stored, so the placeholder is replaced only
            // once.
            if (c == theory_reason_placeholder) {
                c = get_theory_reason(p, true);
                reason[v] = c;
            }
        }
        if (!c)
            break;
        if (proof_logging)
            chain->add_to_chain(p, proof::share(get_proof_of(c)));
        if (pos == 0)
            break;
    }
    if (proof_logging) {
        proof::release(unsat_proof);
        unsat_proof_simplified = false;
        unsat_proof = chain;
        // Undoes the temporary units in reverse order, matching the end of learnt_units. The chain
        // holds shares of their proofs, so these outlive the store entries.
        for (size_t i = assumed.size(); i-- > 0;) {
            Clause *u = learnt_units.back();
            learnt_units.pop_back();
            reason[dpll::var(assumed[i])] = nullptr;
            delete_proof(u);
            u->destroy();
        }
    }
}

void DpllSolver::build_toplevel_conflict_proof(Lit p)
{
    // The unit clause is made (and numbered) even when nothing is logged.
    Clause *u = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, &p, 1, false, false);
    // When logging, learnt_units keeps the creation reference of the unit; otherwise it is
    // destroyed after the walk.
    if (proof_logging) {
        learnt_units.push_back(u);
        u->retain();
        store_proof(u, new dpll::proof::AssumptionHyp(u));
    }
    build_toplevel_conflict_proof(u);
    if (!proof_logging)
        u->destroy();
}

proof::Proof *DpllSolver::get_unsat_proof()
{
    // Simplified once per unsatisfiable result, when asked for.
    if (unsat_proof && config->proof_simplification && !unsat_proof_simplified) {
        proof::ProofSimplifier simplifier;
        proof::Proof *p = simplifier.simplify(unsat_proof);
        // The old proof is released only after simplification, which reads it.
        proof::release(unsat_proof);
        unsat_proof = p;
        unsat_proof_simplified = true;
    }
    return unsat_proof;
}

std::ostream &DpllSolver::print_proof(std::ostream &out)
{
    out << (unsat_proof ? "TODO" : "ERROR, NO UNSAT PROOF!") << std::endl;
    return out;
}

} // namespace trux
