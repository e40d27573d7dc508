// Theory manager: statistics, external proofs (with the "nelson-oppen"
// rule for proofs that combine theories), theory interpolants and the
// splitting of proofs that use equalities mixing the two sides.
#include "smt/combination/theorymanager.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/euf/cardinalitychecker.h"
#include "smt/itp/tclassifier.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theoryeqpropagator.h"

namespace trux {

using dpll::proof::TheoryProof;
using proof::TheoryCombinationChain;

// Builds a list of named sections, each with rows of name and value: the manager's own counters
// first, then one section per enabled solver. Disabled solvers leave no gap, so with only solvers
// 0 and 3 enabled, solver 3 is the third section.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> TheoryManager::get_stats() const
{
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> out;
    out.push_back({"",
                   {{"necessary interface equalities", std::to_string(necessary_ieqs)},
                    {"extra interface equalities", std::to_string(extra_ieqs)}}});
    for (int i = 0; i < NUM_SOLVERS; ++i) {
        if (!enabled[i])
            continue;
        const TSBasicStats &s = stats[i];
        std::vector<std::pair<std::string, std::string>> sec = {
            {"total calls", std::to_string(s.total_calls)},     {"complete calls", std::to_string(s.complete_calls)},
            {"conflicts", std::to_string(s.conflicts)},         {"implications", std::to_string(s.implications)},
            {"explanations", std::to_string(s.explanations)},
        };
        for (auto &e : solvers[i]->get_stats())
            sec.push_back(e);
        out.push_back({solvers[i]->get_name(), sec});
    }
    return out;
}

void TheoryManager::classify_new_atom(int v, const Term_ *atom, const Term_ *origin)
{
    if (origin) {
        // An origin without a proxy gives a negative number; the new atom then joins no group
        // here, because the compatibility search below serves only atoms without an origin.
        int o = dpll->proxy_for_term(origin);
        if (o >= 0)
            classifier->add_atom_to_same_groups(v, o);
        return;
    }
    for (int g : classifier->get_compatible_groups(atom, false))
        classifier->add_atom(v, g);
}

// Null means that no external proof can be given, and one null premise makes the whole combination
// null. The cache is keyed by the inner proof, so two TheoryProof wrappers around the same one
// share a result.
ExternalProof *TheoryManager::get_external_proof(ProofManager *m, TheoryProof *p)
{
    proof::Proof *q = p->get_proof();
    if (!q)
        return nullptr;
    if (ExternalProof *e = m->find_in_cache(q))
        return e;
    if (auto *k = dynamic_cast<TheoryCombinationChain *>(q)) {
        ExternalProof *h = get_external_proof(m, k->get_root_proof());
        if (!h)
            return nullptr;
        // Premises are the root proof, then for each step its equality followed by the proof of
        // that step: a chain of two steps has 1 + 2 * 2 = 5 children.
        std::vector<ExternalProof *> children{h};
        for (auto &step : k->get_steps()) {
            children.push_back(m->get_term_proof(make_interface_equality(term_manager, step.first->lhs, step.first->rhs)));
            ExternalProof *sp = get_external_proof(m, step.second);
            if (!sp)
                return nullptr;
            children.push_back(sp);
        }
        // The combination node is not cached: each request builds it anew.
        return m->new_ExternalProof("nelson-oppen", children);
    }
    if (!p->get_solver())
        return nullptr;
    return p->get_solver()->get_external_proof(m, q);
}

const Term_ *TheoryManager::get_theory_interpolant(itp::TheoryAtomClassifier *c, TheoryProof *p)
{
    if (!classifier)
        throw error("no AtomClassifier available");
    if (auto *k = dynamic_cast<TheoryCombinationChain *>(p->get_proof()))
        return get_theory_combination_interpolant(c, k);
    // A proof that is no chain and has no solver belongs to the cardinality checker, the same case
    // that split_mixed_proof refuses.
    if (!p->get_solver())
        return cardinality_checker->get_theory_interpolant(c, p->get_proof());
    return p->get_solver()->get_theory_interpolant(c, p->get_proof());
}

// Registers the equality of a combination step with the classifier.
void TheoryManager::colour_equality(itp::TheoryAtomClassifier *c, const Term_ *eq)
{
    // With an engine variable the equality is registered by that variable. Otherwise -1 comes back
    // and the status from the manager's own classifier decides: 0 for A, 1 for B.
    int v = dpll->proxy_for_term(eq);
    if (v != -1) {
        c->add_atom(v);
        return;
    }
    int st = classifier->get_term_status(eq);
    if (st == 0) {
        c->add_A_atom(eq);
    } else if (st == 1) {
        c->add_B_atom(eq);
    } else {
        // With any other status the two sides are coloured separately: for x = y with x of status
        // 0 and y of status 1, x goes to A and y to B. A side that is neither is not registered.
        for (int i = 0; i < 2; ++i) {
            const Term_ *x = eq->children[i];
            int sx = classifier->get_term_status(x);
            if (sx == 0)
                c->add_A_atom(x);
            else if (sx == 1)
                c->add_B_atom(x);
        }
    }
}

// Returns the A half and the B half. A null second half tells the callers that the first stands
// for the whole proof. The halves are new wrappers that the caller must release, and splits of
// equalities are recorded in m.
std::pair<TheoryProof *, TheoryProof *> TheoryManager::split_mixed_proof(itp::TheoryAtomClassifier *c, TheoryProof *p,
                                                                         itp::EqItpMap &m)
{
    if (!classifier)
        throw error("no AtomClassifier available");
    std::pair<proof::Proof *, proof::Proof *> parts;
    if (auto *k = dynamic_cast<TheoryCombinationChain *>(p->get_proof())) {
        auto r = split_theory_combination_mixed_proof(c, k, m);
        parts = {r.first, r.second};
    } else if (!p->get_solver()) {
        throw error("proof splitting not supported for cardinality constraints");
    } else {
        parts = p->get_solver()->split_mixed_proof(c, p->get_proof(), m);
    }
    TheoryProof *a = parts.first ? new TheoryProof(p->get_solver(), parts.first) : nullptr;
    TheoryProof *b = parts.second ? new TheoryProof(p->get_solver(), parts.second) : nullptr;
    return {a, b};
}

std::pair<TheoryCombinationChain *, TheoryCombinationChain *>
TheoryManager::split_theory_combination_mixed_proof(itp::TheoryAtomClassifier *c, TheoryCombinationChain *k,
                                                    itp::EqItpMap &m)
{
    // Nested splits work on a copy, so an exception from one of them leaves m as it was; m is
    // extended only after the steps and the root are done.
    itp::EqItpMap local(term_manager);
    for (auto &e : m.entries)
        local.entries[e.first] = e.second;
    // Inherited splits of this chain's own equalities are dropped, so that the lookup after each
    // step finds only one made while handling this chain.
    for (auto &step : k->get_steps())
        local.entries.erase(make_interface_equality(term_manager, step.first->lhs, step.first->rhs));
    std::vector<std::pair<TheoryEq *, TheoryProof *>> steps;
    for (auto &step : k->get_steps()) {
        const Term_ *eq = make_interface_equality(term_manager, step.first->lhs, step.first->rhs);
        colour_equality(c, eq);
        auto sp = split_mixed_proof(c, step.second, local);
        if (!sp.second) {
            steps.emplace_back(step.first->new_copy(), sp.first);
        } else {
            // The equality must now be replaced by two that meet in c_term. With a_term x, b_term
            // y and c_term t, x = y becomes x = t, proved by the first half, and y = t, proved by
            // the second.
            const itp::EqItpInfo *info = local.lookup(eq);
            if (!info) {
                proof::release(sp.first);
                proof::release(sp.second);
                for (auto &s : steps) {
                    s.first->destroy();
                    proof::release(s.second);
                }
                throw error("AB-mixed TheoryEq has not been split");
            }
            TheoryEq ea(info->a_term, info->c_term), eb(info->b_term, info->c_term);
            steps.emplace_back(ea.new_copy(), sp.first);
            steps.emplace_back(eb.new_copy(), sp.second);
        }
    }
    // The root comes after the steps because its proof may use their equalities, whose splits the
    // loop above has entered in local.
    auto root = split_mixed_proof(c, k->get_root_proof(), local);
    auto *ka = new TheoryCombinationChain(root.first);
    TheoryCombinationChain *kb = nullptr;
    if (root.second) {
        kb = new TheoryCombinationChain(root.second);
        // Both chains carry the full list of steps. The B chain gets copies of the equalities and
        // an extra reference to each proof, before the A chain takes the originals.
        for (auto &s : steps) {
            s.second->incref();
            kb->add_to_chain(s.first->new_copy(), s.second);
        }
    }
    for (auto &s : steps)
        ka->add_to_chain(s.first, s.second);
    // New splits go into the given map like any other, so that its
    // classifier learns their halves.
    for (auto &e : local.entries)
        if (!m.lookup(e.first))
            m.insert(e.first, e.second);
    return {ka, kb};
}

const Term_ *TheoryManager::get_theory_combination_interpolant(itp::TheoryAtomClassifier *c, TheoryCombinationChain *k)
{
    itp::EqItpMap local(term_manager);
    local.set_classifier(c);
    std::vector<std::pair<const Term_ *, const Term_ *>> recorded;
    std::vector<proof::Proof *> parts;
    // The split proofs go on every way out, also when a theory's
    // interpolation throws (a refused split, a run stopped by its limits).
    struct Release {
        // A reference, so that proofs pushed later are covered too. The vector is declared before
        // the guard and therefore outlives it.
        std::vector<proof::Proof *> &parts;
        ~Release()
        {
            for (proof::Proof *p : parts)
                proof::release(p);
        }
    } release{parts};
    for (auto &step : k->get_steps()) {
        const Term_ *eq = make_interface_equality(term_manager, step.first->lhs, step.first->rhs);
        colour_equality(c, eq);
        auto sp = split_mixed_proof(c, step.second, local);
        // Both halves are entered before any interpolant is asked for, so that a throw there still
        // releases them.
        parts.push_back(sp.first);
        parts.push_back(sp.second);
        const Term_ *ia = get_theory_interpolant(c, sp.first);
        if (const itp::EqItpInfo *info = local.lookup(eq)) {
            recorded.emplace_back(make_interface_equality(term_manager, info->a_term, info->c_term), ia);
            if (sp.second)
                recorded.emplace_back(make_interface_equality(term_manager, info->b_term, info->c_term),
                                      get_theory_interpolant(c, sp.second));
        } else {
            recorded.emplace_back(eq, ia);
        }
    }
    auto root = split_mixed_proof(c, k->get_root_proof(), local);
    parts.push_back(root.first);
    parts.push_back(root.second);
    const Term_ *I = get_theory_interpolant(c, root.first);
    // Folds the step interpolants into that of the root, in step order. From root R, a B-colorable
    // equality with P and then one colorable only for A with Q, the result is (R and P) or Q. B is
    // tested first, so an equality colorable for both sides is joined with "and".
    for (auto &r : recorded) {
        auto st = c->classify_atom(r.first);
        if (itp::TheoryAtomClassifier::is_B_colorable(st)) {
            I = term_manager->make_and(I, r.second);
        } else if (itp::TheoryAtomClassifier::is_A_colorable(st)) {
            I = term_manager->make_or(I, r.second);
        } else {
            throw error("AB-mixed TheoryEq has not been split");
        }
    }
    return I;
}

} // namespace trux
