/*
 * Finds settling signals by SAT queries on two adjacent steps of the model and joins them into one
 * conjunction S that the property then demands. The constructor picks the candidates; each call
 * builds a fresh solver, alternates the search for monotonic signals with the search for fixed
 * ones until one of them finds nothing new, and passes S on to rewrite the property. Both searches
 * share the solver's clauses, the step literals and the trail, so a signal found by one
 * strengthens the queries of the other.
 */
#include "aigic3/liveextract.h"

#include <algorithm>
#include <iostream>

#include "aigic3/cnf.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "aigic3/satsolver.h"
#include "base/Sort.h"

namespace grendal {

LiveConstraintExtractor::LiveConstraintExtractor(Options o, Model* m)
    : options(std::move(o)), model(m), unroller(m, true) {
    candidates = model->statevars();
    uint64_t rng = (uint64_t)options.seed;
    random_shuffle(candidates, rng);
    // Latches stay in front of the gates, so the cut to the maximum drops gates first: with 10
    // latches, 50 gates and a maximum of 20, all latches and 10 gates remain. Sorting before the
    // shuffle keeps the choice independent of the manager's iteration order.
    if (options.simpl_live_extract > 1) {
        std::vector<Aig> ands;
        for (Aig a : model->aigmgr()) ands.push_back(a);
        trux::sortimpl::sort(ands.data(), ands.size(), aig_lt);
        random_shuffle(ands, rng);
        candidates.insert(candidates.end(), ands.begin(), ands.end());
    }
    int mx = options.simpl_live_extract_max;
    if (mx > 0 && (size_t)mx < candidates.size()) candidates.resize((size_t)mx);
    trux::sortimpl::sort(candidates.data(), candidates.size(), aig_lt);
}

LiveConstraintExtractor::~LiveConstraintExtractor() {
    delete conv;
    delete solver;
}

void LiveConstraintExtractor::operator()(uint64_t prop) {
    trail.clear();
    add_stabilizing_constraint(prop, extract_stabilizing_constraint(prop));
}

// The reference is good only until the next call, which may grow the table and move its entries.
std::pair<SatLit, SatLit>& LiveConstraintExtractor::lits(Aig node) {
    size_t id = (size_t)AigManager::id(node);
    if (id >= step_lits.size()) step_lits.resize(id + 1, {satLit_Undef, satLit_Undef});
    return step_lits[id];
}

Aig LiveConstraintExtractor::extract_stabilizing_constraint(uint64_t prop) {
    SatSolverFactory* f = SatSolverFactory::get("zsat-core");
    if (!f) f = SatSolverFactory::get(options.solver);
    solver = f->new_satsolver(false);
    conv = new CnfConv(&unroller.dest(), solver, false, false, false);
    const int verb = options.verb;
    if (verb > 0) std::cout << "liveextract: searching for stabilizing constraints for property " << prop << std::endl;
    const Property& P = model->properties()[prop];
    std::vector<Aig> targets;
    // Encoding 2 keeps the fairness formulas apart, so each is a target of its own; otherwise the
    // negated property is the only target.
    if (options.live_extract_encoding == 2 && P.fairness) {
        for (const auto& pr : *P.fairness) targets.push_back(pr.first);
    } else {
        targets.push_back(AigManager::aig_not(P.aig));
    }
    AigManager& A = model->aigmgr();
    Aig con = model->constraint();
    if (con != A.aig_true()) {
        solver->add_clause(conv->clausify(unroller.unroll(con, 0)));
        solver->add_clause(conv->clausify(unroller.unroll(con, 1)));
    }
    // A working copy, because the searches remove entries and the full list must serve the next
    // property.
    std::vector<Aig> cands = candidates;
    for (Aig c : cands) {
        Aig n = AigManager::node(c);
        lits(n) = {conv->clausify(unroller.unroll(n, 0)), conv->clausify(unroller.unroll(n, 1))};
    }
    std::vector<Aig> monotonic, constants;
    size_t n_mono = 0;
    for (int i = 0;; ++i) {
        if (verb > 0)
            std::cout << "liveextract: iter " << i << ", candidates: " << cands.size() << ", monotonic: " << n_mono
                      << ", constant: " << constants.size() << std::endl;
        bool any = false;
        // Each find adds clauses that can make further signals monotonic, so both polarities run
        // until a whole round finds nothing.
        for (;;) {
            bool a = find_monotonic(cands, monotonic, true);
            bool b = find_monotonic(cands, monotonic, false);
            if (!a && !b) break;
            any = true;
        }
        n_mono = monotonic.size();
        if (!any) break;
        if (!find_fixed(targets, monotonic, constants)) break;
        n_mono = monotonic.size();
    }
    if (verb > 0)
        std::cout << "liveextract: found " << monotonic.size() << " monotonic and " << constants.size()
                  << " constant signals" << std::endl;
    trux::sortimpl::sort(monotonic.data(), monotonic.size(), aig_lt);
    trux::sortimpl::sort(constants.data(), constants.size(), aig_lt);
    Aig S = A.aig_true();
    int nm = 0, nc = 0;
    auto NOT = AigManager::aig_not;
    // A monotonic latch contributes l == next(l), which holds once it has made its last change;
    // gates are skipped and only helped the search.
    for (Aig m : monotonic) {
        Aig l = AigManager::node(m);
        if (!model->is_statevar(l)) continue;
        Aig n = model->next_value(l);
        Aig eq = NOT(A.aig_and(NOT(A.aig_and(l, n)), NOT(A.aig_and(NOT(l), NOT(n)))));
        S = A.aig_and(S, eq);
        ++nm;
    }
    for (Aig c : constants) {
        if (!model->is_statevar(AigManager::node(c)) && options.simpl_live_extract <= 2) continue;
        S = A.aig_and(S, c);
        ++nc;
    }
    if (verb > 0)
        std::cout << "liveextract: added " << nm + nc << " stabilizing constraints (" << nm << " monotonic, " << nc
                  << " constant)" << std::endl;
    delete conv;
    delete solver;
    conv = nullptr;
    solver = nullptr;
    return S;
}

// Asks for a step where the literal falls from true to false; if there is none, it changes at most
// once on a path. With negative set the literal is the complement, so the signal itself never
// rises.
bool LiveConstraintExtractor::find_monotonic(std::vector<Aig>& cands, std::vector<Aig>& monotonic, bool negative) {
    if (cands.empty()) return false;
    bool result = false;
    auto steps = [&](Aig c, SatLit& a0, SatLit& a1) {
        auto pr = lits(AigManager::node(c));
        a0 = negative ? -pr.first : pr.first;
        a1 = negative ? -pr.second : pr.second;
    };
    size_t i = 0;
    while (i < cands.size()) {
        if (options.verb > 1)
            std::cout << "liveextract: find_monotonic[" << i << "]: " << cands.size() - i << std::endl;
        Aig a = negative ? AigManager::aig_not(AigManager::node(cands[i])) : AigManager::node(cands[i]);
        SatLit a0, a1;
        steps(cands[i], a0, a1);
        assumptions.assign({a0, -a1});
        solver->set_random_phase_hint(true);
        bool sat = solver->solve(assumptions);
        solver->set_random_phase_hint(false);
        if (!sat) {
            monotonic.push_back(a);
            trail.push_back({a, 0, 0});
            // From here on the search is about the part of a path after the last change, so both
            // steps must agree.
            std::vector<SatLit> c1 = {-a0, a1}, c2 = {a0, -a1};
            solver->add_clause(c1);
            solver->add_clause(c2);
            cands[i] = cands.back();
            cands.pop_back();
            result = true;
            continue;
        }
        // Candidates that fall in this same model need no query now: they are swapped forward and
        // skipped. With i = 0 and two of them, they move to places 1 and 2 and i becomes 3.
        size_t j = i + 1;
        for (size_t k = i + 1; k < cands.size(); ++k) {
            SatLit b0, b1;
            steps(cands[k], b0, b1);
            if (solver->get_model_value(b0) == satValue_True && solver->get_model_value(b1) == satValue_False) {
                std::swap(cands[j], cands[k]);
                ++j;
            }
        }
        i = j;
    }
    return result;
}

bool LiveConstraintExtractor::find_fixed(const std::vector<Aig>& targets, std::vector<Aig>& monotonic,
                                         std::vector<Aig>& constants) {
    bool result = false;
    size_t i = 0;
    while (i < monotonic.size()) {
        bool removed = false;
        for (int sign = 0; sign < 2 && !removed; ++sign) {
            // Sign 0 tries the signal true, sign 1 false. For the target x & y, x true is possible
            // and x false is not, so x is kept as the constant.
            Aig a = AigManager::node(monotonic[i]) ^ (Aig)sign;
            SatLit a0 = lits(AigManager::node(a)).first;
            if (sign) a0 = -a0;
            // One excluded target is enough, because a fair path must meet every target again and
            // again.
            for (Aig t : targets) {
                assumptions.assign({a0, conv->clausify(unroller.unroll(t, 0))});
                if (!solver->solve(assumptions)) {
                    constants.push_back(AigManager::aig_not(a));
                    trail.push_back({AigManager::aig_not(a), 1, t});
                    monotonic[i] = monotonic.back();
                    monotonic.pop_back();
                    solver->add_clause(-a0);
                    result = true;
                    removed = true;
                    break;
                }
            }
        }
        if (!removed) ++i;
    }
    return result;
}

void LiveConstraintExtractor::add_stabilizing_constraint(uint64_t prop, Aig S) {
    Property& P = model->properties()[prop];
    fairness.clear();
    if (P.fairness) fairness = *P.fairness;
    AigManager& A = model->aigmgr();
    stab = S;
    if (S == A.aig_true()) return;
    auto NOT = AigManager::aig_not;
    property_changed = true;
    int enc = options.live_extract_encoding;
    if (enc == 1) {
        P.aig = NOT(A.aig_and(NOT(P.aig), S));
    } else if (enc == 2 && P.fairness) {
        // Strengthened formulas need new monitors, so the whole list is degeneralised again and
        // stored with them.
        for (auto& pr : fairness) pr.first = A.aig_and(pr.first, S);
        P.aig = NOT(model->multi_fairness_degeneralisation(fairness, options.live_single_fairness_encoding));
        model->properties()[prop].set_fairness(fairness);
    } else {
        // The free input d guesses when S starts to hold for good. f keeps the guess, and h falls
        // for ever once S fails at or after it: with d at step 3 and S false at step 5, h is false
        // from step 6 and no later state is accepting.
        Aig d = model->new_var(), f = model->new_var(), h = model->new_var();
        model->add_aiger_input(d);
        Aig m = NOT(A.aig_and(NOT(f), NOT(d)));
        model->add_aiger_latch(f, A.aig_false(), m);
        model->add_aiger_latch(h, A.aig_true(), A.aig_and(h, NOT(A.aig_and(m, NOT(S)))));
        Property& Q = model->properties()[prop];
        Q.aig = NOT(A.aig_and(A.aig_and(h, m), NOT(Q.aig)));
        monitor_ok = h;
        monitor_on = f;
        monitor_guess = d;
    }
}

}  // namespace grendal
