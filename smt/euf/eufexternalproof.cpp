// EUF proofs leaving the solver: the external proof format (bottom-up over
// the tree, through the proof manager's cache so that shared sub-proofs
// are converted once) and the interpolation hooks.
#include "smt/euf/eufinterpolator.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"

namespace trux {

using namespace euf;

// Converts without recursion: a proof stays on the stack until its sub-proofs are in the cache,
// then is popped and stored. For a transitivity over two hypotheses, the first visit pushes both,
// they are converted, and the second visit finds them and builds the parent.
ExternalProof *EufSolverInterface::get_external_proof(ProofManager *m, proof::Proof *given)
{
    std::vector<proof::Proof *> stack{given};
    std::vector<ExternalProof *> children;
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        // A null here comes from a step or sub-proof that is absent. The conversion stops and the
        // answer is whatever the cache holds for the root.
        if (!p)
            return m->find_in_cache(given);
        // A sub-proof shared by two parents can be pushed twice before it is converted; the later
        // copy is dropped here.
        if (m->find_in_cache(p)) {
            stack.pop_back();
            continue;
        }
        if (auto *h = dynamic_cast<EqHyp *>(p)) {
            stack.pop_back();
            m->store_in_cache(p, m->new_ExternalProof("euf-hyp", {m->get_term_proof(h->atom)}));
        } else if (auto *t = dynamic_cast<EqTrans *>(p)) {
            children.clear();
            bool missing = false;
            // An absent step is pushed like any unconverted one: the steps
            // above it are converted first, then it ends the conversion.
            for (EqProof *s : t->steps) {
                ExternalProof *e = s ? m->find_in_cache(s) : nullptr;
                if (!e) {
                    missing = true;
                    stack.push_back(s);
                } else {
                    children.push_back(e);
                }
            }
            if (!missing) {
                stack.pop_back();
                m->store_in_cache(p, m->new_ExternalProof("euf-trans", children));
            }
        } else if (auto *c = dynamic_cast<EqCongr *>(p)) {
            children.clear();
            bool missing = false;
            for (EqProof *s : c->args) {
                // A null argument means both applications have the same term there. The proof of
                // the true term fills the slot, so the children still match the arguments by
                // position.
                if (!s) {
                    children.push_back(m->get_term_proof(term_manager->true_term));
                    continue;
                }
                ExternalProof *e = m->find_in_cache(s);
                if (!e) {
                    missing = true;
                    stack.push_back(s);
                } else {
                    children.push_back(e);
                }
            }
            if (!missing) {
                stack.pop_back();
                m->store_in_cache(p, m->new_ExternalProof("euf-congr", children));
            }
        } else if (auto *n = dynamic_cast<EqNeq *>(p)) {
            if (ExternalProof *e = n->proof ? m->find_in_cache(n->proof) : nullptr) {
                stack.pop_back();
                m->store_in_cache(p, m->new_ExternalProof("euf-neq", {m->get_term_proof(n->atom), e}));
            } else {
                // A null sub-proof is pushed as well, and the next round then ends the conversion.
                stack.push_back(n->proof);
            }
        } else if (auto *nn = dynamic_cast<EqNumericNeq *>(p)) {
            if (ExternalProof *e = nn->proof ? m->find_in_cache(nn->proof) : nullptr) {
                stack.pop_back();
                m->store_in_cache(p, m->new_ExternalProof("euf-numneq", {m->get_term_proof(nn->left),
                                                                         m->get_term_proof(nn->right), e}));
            } else {
                stack.push_back(nn->proof);
            }
        } else {
            // A proof kind without an external form ends the whole conversion, not just this
            // branch.
            return m->find_in_cache(given);
        }
    }
    return m->find_in_cache(given);
}

// The interpolator is made on first use and kept for later calls. The cast is unchecked, so the
// proof must be one of the EUF kinds.
const Term_ *EufSolverInterface::get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p)
{
    if (!interpolator)
        interpolator = new Interpolator(term_manager, &solver);
    return interpolator->get_interpolant(c, static_cast<EqProof *>(p));
}

// The second proof of the pair is null unless the conflict's own equality had to be split; m
// collects the splits for later calls.
std::pair<proof::Proof *, proof::Proof *> EufSolverInterface::split_mixed_proof(itp::TheoryAtomClassifier *c,
                                                                                proof::Proof *p, itp::EqItpMap &m)
{
    if (!interpolator)
        interpolator = new Interpolator(term_manager, &solver);
    return interpolator->split_mixed_proof(c, static_cast<EqProof *>(p), m);
}

} // namespace trux
