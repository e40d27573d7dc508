// IC3 counterexample completion and final invariant, and the engine's entry
// in the registry.
//
// A trace left by the blocking loop holds the first state cube and the
// inputs of every step. Its states are recomputed by three-valued
// simulation; values the trace leaves open (uninitialised latches outside
// the first cube, inputs outside the cones) are unknown, and latches whose
// value stays unknown are left out of their steps. The last state is then
// extended to the property violation by a bounded search of at most K steps.
#include <algorithm>
#include <iostream>
#include <memory>
#include <unordered_map>

#include "aigic3/cnf.h"
#include "aigic3/ic3.h"
#include "aigic3/model.h"
#include "base/ScopeGuard.h"
#include "base/Sort.h"

namespace grendal {

int IC3::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (cex_trace.empty()) return -2;
    if (cex_complete) {
        *out = cex_trace;
        return cex_code;
    }
    typedef xbool::value V;
    const auto& sv = model->statevars();
    const auto& ins = model->inputs();
    AigManager& A = model->aigmgr();
    GenModelSim<xbool::ValueMgr> sim(model, xbool::ValueMgr());
    std::unordered_map<Aig, V> given;
    const V open = xbool::X;
    auto fill = [&](const std::vector<Aig>& step, bool inputs_only) {
        given.clear();
        for (Aig l : step) {
            Aig n = AigManager::node(l);
            if (inputs_only && !model->is_inputvar(n)) continue;
            given[n] = AigManager::is_neg(l) ? xbool::F : xbool::T;
        }
    };
    auto input_values = [&](std::vector<V>& I) {
        I.clear();
        for (Aig x : ins) {
            auto it = given.find(x);
            I.push_back(it == given.end() ? open : it->second);
        }
    };
    std::vector<V> L, I;
    const bool from_state = rlive_mode();
    // A check from a state: the simulation starts in that state and its
    // first step, with the inputs the initial-state solver finds, reaches
    // the first state of the trace.
    given.clear();
    if (from_state)
        for (Aig l : rlive_data->cube) given[AigManager::node(l)] = AigManager::is_neg(l) ? xbool::F : xbool::T;
    else
        fill(cex_trace[0], false);
    for (Aig l : sv) {
        auto it = given.find(l);
        if (it != given.end()) {
            L.push_back(it->second);
            continue;
        }
        Aig iv = model->init_value(l);
        if (iv == A.aig_false()) L.push_back(xbool::F);
        else if (iv == A.aig_true()) L.push_back(xbool::T);
        else L.push_back(open);
    }
    if (from_state) {
        assumptions.clear();
        IC3Solver& s0 = solvers[0];
        for (Aig l : cex_trace[0]) {
            Aig v = AigManager::node(l);
            if (!model->is_statevar(v)) continue;
            SatLit x = s0.cnf->clausify(model->next(v));
            assumptions.push_back(AigManager::is_neg(l) ? -x : x);
        }
        solve(s0, false, false);
        std::vector<V> first;
        for (Aig x : ins) {
            SatLit y = s0.cnf->lookup(x);
            if (y == satLit_Undef) first.push_back(open);
            else first.push_back(s0.sat_solver->get_model_value(y) == satValue_False ? xbool::F : xbool::T);
        }
        I.assign(ins.size(), open);
        sim.init(L, I, false);
        sim.step(first);
    } else {
        input_values(I);
        sim.init(L, I, true);
    }
    for (size_t l = 0; l < cex_trace.size(); ++l) {
        std::vector<Aig> step;
        for (size_t i = 0; i < sv.size(); ++i) {
            V v = sim.state[i];
            if (v == xbool::X) continue;
            step.push_back(v == xbool::T ? sv[i] : AigManager::aig_not(sv[i]));
        }
        for (Aig x : cex_trace[l])
            if (l > 0 || model->is_inputvar(AigManager::node(x))) step.push_back(x);
        trux::sortimpl::sort(step.data(), step.size(), cube_lt);
        out->push_back(step);
        fill(cex_trace[l], l == 0);
        input_values(I);
        sim.step(I);
    }
    // A trace of repeated reachability ends in the simulated last state.
    if (rlive_data) {
        cex_code = -1;
        return -1;
    }
    // Extend the last state to the violation, under the constraint at every
    // step of the unrolling, as the property solver found it.
    std::unique_ptr<SatSolver> s(solver_factory->new_satsolver(false));
    s->set_random_seed(options.seed);
    IC3Solver S;
    S.sat_solver = s.get();
    std::unique_ptr<CnfConv> conv(new CnfConv(model->aig_manager_ptr(), s.get(), false, false, false));
    S.cnf = conv.get();
    ScopeGuard detach{[&] {
        S.sat_solver = nullptr;
        S.cnf = nullptr;
    }};
    ModelUnroll u(model, false);
    const std::vector<Aig>& last = out->back();
    for (Aig x : last)
        if (model->is_statevar(AigManager::node(x))) s->add_clause(conv->clausify(u.unroll(x, 0)));
    int K = options.ic3_unroll;
    send_constraint(S, K, &u, satLit_Undef);
    int i = options.ic3_relind ? K : 0;
    bool found = false;
    std::vector<SatLit> as(1);
    for (;;) {
        as[0] = -get_prop(S, u, i, true);
        if (s->solve(as)) {
            found = true;
            break;
        }
        if (++i > K) break;
    }
    // No step up to K reaches the violation from the simulated last state:
    // the simulated steps are all there is, and the solver has no model to
    // read.
    if (!found) {
        cex_code = -1;
        return -1;
    }
    out->pop_back();
    for (int t = 0; t <= i; ++t) {
        std::vector<Aig> step;
        auto add = [&](Aig v) {
            SatLit l = conv->lookup(u.unroll(v, t));
            if (l == satLit_Undef) return;
            SatValue x = s->get_model_value(l);
            if (x == satValue_Undef) return;
            step.push_back(x == satValue_True ? v : AigManager::aig_not(v));
        };
        for (Aig l : sv) add(l);
        for (Aig v : ins) add(v);
        trux::sortimpl::sort(step.data(), step.size(), cube_lt);
        out->push_back(step);
    }
    cex_code = -1;
    return -1;
}

bool IC3::get_final_invariant(std::vector<std::vector<Aig>>* out) {
    // A run cut off by the depth bound (or not yet run) proved nothing: its
    // frames make no invariant, and an empty one would pass as a proof.
    if (!cex_trace.empty() || !proved) return false;
    std::vector<std::vector<Aig>> clauses;
    // The clauses of the frames after the first one without any cube; with
    // no such frame nothing is taken.
    uint64_t start = depth + 1;
    for (uint64_t i = 1; i <= depth; ++i)
        if (frames[i].empty()) {
            start = i + 1;
            break;
        }
    for (uint64_t i = start; i <= depth; ++i)
        for (const FrameCube& fc : frames[i]) {
            if (!fc.active) continue;
            std::vector<Aig> c;
            for (Aig l : fc.cube) c.push_back(AigManager::aig_not(l));
            clauses.push_back(c);
        }
    out->insert(out->end(), clauses.begin(), clauses.end());
    if (options.ic3_unroll <= 0) return true;
    {
        std::unique_ptr<SatSolver> s(solver_factory->new_satsolver(false));
        s->set_random_seed(options.seed);
        CnfConv conv(model->aig_manager_ptr(), s.get(), false, false, false);
        std::vector<SatLit> c;
        for (const auto& cl : clauses) {
            c.clear();
            for (Aig l : cl) c.push_back(conv.clausify(l));
            s->add_clause(c);
        }
        if (model->constraint() != model->aigmgr().aig_true()) s->add_clause(conv.clausify(model->constraint()));
        s->add_clause(-conv.clausify(prop_aig()));
        if (!s->solve({})) return true;
    }
    if (verbosity != 0) std::cout << "completing final invariant with sub-IC3 call..." << std::endl;
    Options o(options);
    o.verb = 0;
    o.ic3_unroll = 0;
    IC3 sub(o, model, prop_index);
    // A liveness proof is completed for the same counter.
    sub.klive = klive;
    sub.klive_given = true;
    sub.set_initial_clauses(clauses);
    sub.prove();
    out->clear();
    return sub.get_final_invariant(out);
}

namespace {
Prover* make_ic3(const std::string&, const Options& o, Model* m, uint64_t p) { return new IC3(o, m, p); }
}  // namespace

void register_ic3_engine() { Prover::set_factory("ic3", make_ic3); }

}  // namespace grendal
