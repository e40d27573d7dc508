// Export of the engine's proof of unsatisfiability: clause hypotheses,
// resolution chains and theory lemmas become "clause-hyp", "res-chain" and
// "theory-lemma" nodes; theory proofs are exported by their solvers
// through the exporter the manager is given (the theory manager).
#include "smt/proof/proofmanager.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"

#include <cstddef>

namespace trux {

// Turns the engine's proof graph into exported nodes with an explicit stack instead of recursion,
// so long proofs do not exhaust the call stack. A proof node is converted once its premises are in
// the cache, and the cache then answers for each later use of it. Clause literals and pivots
// become term leaves, one per distinct term. The manager keeps a reference on the root and on each
// cached proof, and frees all exported nodes together when it is destroyed.
ProofManager::ProofManager(TermManager *mgr, DpllSolver *s, TheoryProofExporter *tm, proof::Proof *r)
    : term_manager(mgr), solver(s), theory_manager(tm), root(proof::share(r))
{
}

// Exported nodes are raw records without destructors, so giving back their memory is enough; the
// rule names are not owned and stay untouched.
ProofManager::~ProofManager()
{
    proof::release(root);
    for (auto &e : cache)
        proof::release(e.first);
    for (ExternalProof *e : nodes)
        ::operator delete(e);
}

ExternalProof *ProofManager::new_ExternalProof(const char *rule, size_t n, ExternalProof *const *children)
{
    // The size is counted from the start of the child array, not from the size of the record,
    // which already has room for one child. With 8-byte pointers, three children take 24 + 3 * 8 =
    // 48 bytes and none take 24.
    size_t bytes = offsetof(ExternalProof::Inner, children) + n * sizeof(ExternalProof *);
    auto *in = static_cast<ExternalProof::Inner *>(::operator new(bytes));
    in->head.id = next_id++;
    // Three children are stored as 6; the clear lowest bit marks an inner node.
    in->head.tagged = static_cast<uint64_t>(n) << 1;
    in->name = rule;
    for (size_t i = 0; i < n; ++i)
        in->children[i] = children[i];
    nodes.push_back(&in->head);
    return &in->head;
}

ExternalProof *ProofManager::get_term_proof(const Term_ *t)
{
    ExternalProof *&e = term_proofs[t];
    if (!e) {
        e = static_cast<ExternalProof *>(::operator new(sizeof(ExternalProof)));
        e->id = next_id++;
        // Setting the lowest bit relies on term addresses being even.
        e->tagged = reinterpret_cast<uint64_t>(t) | 1;
        nodes.push_back(e);
    }
    return e;
}

void ProofManager::literal_leaves(const int *lits, size_t n, std::vector<ExternalProof *> &out)
{
    for (size_t i = 0; i < n; ++i) {
        const Term_ *t = solver->var_term(dpll::var(lits[i]));
        // Variables without a term give no leaf, so a node can have fewer leaves than its clause
        // has literals.
        if (!t)
            continue;
        out.push_back(get_term_proof(dpll::sign(lits[i]) ? term_manager->make_not(t) : t));
    }
}

ExternalProof *ProofManager::get()
{
    if (!root)
        return nullptr;
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        // A proof can be pushed by several parents before it is converted; later copies on the
        // stack are dropped here.
        if (find_in_cache(p)) {
            stack.pop_back();
            continue;
        }
        std::vector<ExternalProof *> children;
        if (auto *h = dynamic_cast<dpll::proof::ClauseHyp *>(p)) {
            stack.pop_back();
            const dpll::Clause *c = h->get_clause();
            literal_leaves(c->begin(), c->size(), children);
            store_in_cache(p, new_ExternalProof("clause-hyp", children));
        } else if (auto *ch = dynamic_cast<dpll::proof::BooleanResolutionChain *>(p)) {
            bool pushed = false;
            if (!find_in_cache(ch->get_start())) {
                stack.push_back(ch->get_start());
                pushed = true;
            }
            for (const auto &s : ch->get_steps()) {
                if (!find_in_cache(s.second)) {
                    stack.push_back(s.second);
                    pushed = true;
                }
            }
            // The chain stays on the stack below its premises and is looked at again when they are
            // done. By then nothing is pushed and the node is built.
            if (pushed)
                continue;
            stack.pop_back();
            children.push_back(find_in_cache(ch->get_start()));
            // Children are the start proof, then a pivot leaf and an antecedent per step, so two
            // steps give 1 + 2 * 2 = 5 children. A pivot without a term drops both entries, which
            // keeps the pairs aligned.
            for (const auto &s : ch->get_steps()) {
                const Term_ *t = solver->var_term(dpll::var(s.first));
                if (!t)
                    continue;
                children.push_back(get_term_proof(t));
                children.push_back(find_in_cache(s.second));
            }
            store_in_cache(p, new_ExternalProof("res-chain", children));
        } else if (auto *lem = dynamic_cast<dpll::proof::TheoryLemma *>(p)) {
            stack.pop_back();
            const dpll::Clause *c = lem->get_clause();
            literal_leaves(c->begin(), c->size(), children);
            if (lem->get_theory_proof() && theory_manager) {
                // The theory's node, if one is returned, comes last, after the literal leaves.
                if (ExternalProof *e = theory_manager->get_external_proof(this, lem->get_theory_proof()))
                    children.push_back(e);
            }
            store_in_cache(p, new_ExternalProof("theory-lemma", children));
        } else {
            throw Exception("unexpected node in the proof of unsatisfiability", false);
        }
    }
    return find_in_cache(root);
}

} // namespace trux
