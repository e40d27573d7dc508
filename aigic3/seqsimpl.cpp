// Sequential simplification (ternary simulation, van Eijk's latch
// equivalences, cone of influence) and trace completion by simulation.
#include "aigic3/seqsimpl.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "aigic3/bmc.h"
#include "aigic3/cnf.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "aigic3/miscutils.h"
#include "aigic3/satsolver.h"
#include "base/Sort.h"

namespace grendal {

namespace {

// Evaluates a literal under values of variable indexes (missing: false),
// with an explicit stack and a memo per node.
class Evaluator {
public:
    // Keeps a reference to the value map, not a copy: the map must outlive the evaluator. A value
    // changed after a node has been evaluated is not seen, because the memo is never cleared.
    explicit Evaluator(const std::unordered_map<int32_t, bool>& v) : vars(v) {}
    // Walks the graph in post-order: a node stays on the stack until both operands have a memo
    // entry. The memo holds values of uncomplemented nodes, so the sign bit is applied when an
    // operand is read and once more on return. For a = !n with n true the result is 1 ^ 1 = false.
    bool eval(Aig a) {
        stack.push_back(AigManager::node(a));
        while (!stack.empty()) {
            Aig n = stack.back();
            // A shared node can be pushed by several parents before it is evaluated; the later
            // copies are dropped here.
            if (memo.count(n)) { stack.pop_back(); continue; }
            if (AigManager::is_var(n)) {
                int32_t i = AigManager::var_index(n);
                auto it = vars.find(i);
                // Variable index 0 is the constant node, which is true whatever the map holds.
                memo[n] = i == 0 ? true : (it != vars.end() && it->second);
                stack.pop_back();
                continue;
            }
            Aig l = AigManager::left(n), r = AigManager::right(n);
            auto il = memo.find(AigManager::node(l)), ir = memo.find(AigManager::node(r));
            if (il != memo.end() && ir != memo.end()) {
                memo[n] = (il->second ^ (l & 1)) && (ir->second ^ (r & 1));
                stack.pop_back();
            } else {
                // Pushed second, the left operand ends up on top and is evaluated first. The node
                // itself stays below both and is looked at again when they are done.
                if (ir == memo.end()) stack.push_back(AigManager::node(r));
                if (il == memo.end()) stack.push_back(AigManager::node(l));
            }
        }
        return memo[AigManager::node(a)] ^ (a & 1);
    }

private:
    const std::unordered_map<int32_t, bool>& vars;
    std::unordered_map<Aig, bool> memo;
    std::vector<Aig> stack;
};

// Concrete simulation of the model along the steps of a trace, one step at a
// time: the first step's latches (missing ones from their initial values,
// uninitialised ones false), every step's inputs (missing ones false). Each
// produced step lists every input and then every latch of the model.
class TraceSimulator {
public:
    explicit TraceSimulator(Model& m) : m(m) {}

    std::vector<Aig> step(const std::vector<Aig>& given_step) {
        std::unordered_map<int32_t, bool> given;
        // A literal in a step stands for a value: the plain variable means true, the complemented
        // one false.
        for (Aig a : given_step) given[AigManager::var_index(a)] = !AigManager::is_neg(a);
        std::unordered_map<int32_t, bool> cur;
        for (Aig v : m.inputs()) {
            int32_t i = AigManager::var_index(v);
            cur[i] = given.count(i) ? given[i] : false;
        }
        if (first) {
            // First pass over the latches: a given value wins, then a constant initial value. A
            // latch that is its own initial value is uninitialised and starts false. Those
            // initialised by another literal get false for now and are revisited in the next loop.
            for (Aig l : m.statevars()) {
                int32_t i = AigManager::var_index(l);
                Aig init = m.init_value(l);
                if (given.count(i)) cur[i] = given[i];
                else if (init == l) cur[i] = false;
                else if (AigManager::node(init) == m.aigmgr().aig_true()) cur[i] = !AigManager::is_neg(init);
                else cur[i] = false;
            }
            // Initial values given by other literals are evaluated once the
            // free part of the state is known.
            for (Aig l : m.statevars()) {
                int32_t i = AigManager::var_index(l);
                Aig init = m.init_value(l);
                if (!given.count(i) && init != l && AigManager::node(init) != m.aigmgr().aig_true()) {
                    // A new evaluator for each latch, since the loop writes into cur and a memo
                    // kept from the previous latch could hold values that are out of date.
                    Evaluator ev(cur);
                    cur[i] = ev.eval(init);
                }
            }
            first = false;
        } else {
            // After the first step the latches come from the simulation alone. Latch literals
            // listed in a later step of the trace are ignored, so the result always follows the
            // next-state functions even where the trace leaves latches out.
            for (Aig l : m.statevars()) {
                int32_t i = AigManager::var_index(l);
                cur[i] = vals[i];
            }
        }
        std::vector<Aig> out;
        for (Aig v : m.inputs()) out.push_back(v ^ (cur[AigManager::var_index(v)] ? 0 : 1));
        for (Aig l : m.statevars()) out.push_back(l ^ (cur[AigManager::var_index(l)] ? 0 : 1));
        Evaluator ev(cur);
        // The next state is computed only now, when cur holds every input and latch of this step.
        // It goes into vals and not into cur, so each next-state function still reads the old
        // latch values and all latches change at once.
        vals.clear();
        for (Aig l : m.statevars()) vals[AigManager::var_index(l)] = ev.eval(m.next_value(l));
        return out;
    }

    // The latch values the next step starts from, in latch order.
    std::vector<bool> next_state() {
        std::vector<bool> st;
        for (Aig l : m.statevars()) st.push_back(vals[AigManager::var_index(l)]);
        return st;
    }

private:
    Model& m;
    bool first = true;
    std::unordered_map<int32_t, bool> vals;
};

}  // namespace

void simulate_trace(Model& m, const std::vector<std::vector<Aig>>& trace, std::vector<std::vector<Aig>>& out) {
    // Clears out before reading the trace, so the two must be different objects.
    out.clear();
    TraceSimulator sim(m);
    for (const auto& step : trace) out.push_back(sim.step(step));
}

// ---------------------------------------------------------------------------
// Ternary simulation

uint64_t TSim::abstract_cur_state(std::vector<xbool::value>& cur, const std::vector<xbool::value>& prev) {
    // Widening: a latch that changed since the previous state becomes X, and the number of such
    // latches is returned. With prev = (T, F, X) and cur = (T, T, F), cur becomes (T, X, X) and
    // the result is 2.
    uint64_t n = 0;
    for (size_t i = 0; i < cur.size(); ++i)
        if (cur[i] != prev[i]) {
            cur[i] = xbool::X;
            ++n;
        }
    return n;
}

// Runs the model from its initial state with all inputs at X until a state repeats or every latch
// is X. The visited states and a per-latch summary in info are what the query methods read, so
// this has to run before them; a second call starts afresh.
void TSim::simulate(int threshold) {
    states.clear();
    info.clear();
    const auto& sv = model->statevars();
    AigManager& A = model->aigmgr();
    std::vector<xbool::value> inputs(model->inputs().size(), xbool::X);
    std::vector<xbool::value> s0;
    for (Aig l : sv) {
        Aig iv = model->init_value(l);
        xbool::value v = iv == A.aig_true() ? xbool::T : iv == A.aig_false() ? xbool::F : xbool::X;
        s0.push_back(v);
        // Encoding of the summary: 0 and 1 are a latch that has been false or true in every state
        // so far, 2 one that has taken both values, and bit 128 marks one that has been X.
        info[l] = (ValInfo)((v == xbool::X ? 128 : 0) | v);
    }
    states.push_back(s0);
    // Index of the first state of each content. The functor is not
    // noexcept, so the map keeps each entry's hash with it.
    const StateIdx_hash_eq he{states};
    // Keys are positions in states, but they are hashed and compared by the content of the state
    // found there. Looking up the position of a new state therefore finds an earlier state with
    // equal latch values. The content must not change once its position is in the map.
    std::unordered_map<size_t, size_t, StateIdx_hash_eq, StateIdx_hash_eq> index(16, he, he);
    auto find = [&](size_t t) -> long {
        auto it = index.find(t);
        return it == index.end() ? -1 : (long)it->second;
    };
    index.emplace(0, 0);
    GenModelSim<xbool::ValueMgr> sim(model, xbool::ValueMgr());
    sim.init(s0, inputs, false);
    if (verbosity > 2) std::cout << "tsim: reached state 0: " << GenModelSim<xbool::ValueMgr>::state2str(s0) << std::endl;
    cycle_start = -1;
    bool widened = false, all_x = false;
    for (size_t i = 1;; ++i) {
        std::vector<xbool::value> st;
        sim.step(inputs);
        for (Aig l : sv) st.push_back(sim.value_of(l));
        states.push_back(st);
        for (size_t k = 0; k < sv.size(); ++k) {
            ValInfo& b = info[sv[k]];
            // A latch that was X once stays marked for good. The others go from constant to 2 at
            // the first value that differs from the one recorded.
            if (b & 128) continue;
            if (st[k] == xbool::X) b = 130;
            else if (st[k] != (b & 127)) b = 2;
        }
        bool every_x = std::all_of(st.begin(), st.end(), [](xbool::value v) { return v == xbool::X; });
        // From an all-X state with X inputs nothing further can be learned about a latch. A model
        // without latches also ends here, after its first step.
        if (sv.empty() || every_x) {
            all_x = true;
            break;
        }
        size_t t = states.size() - 1;
        if (verbosity > 2) std::cout << "tsim: reached state " << t << ": " << GenModelSim<xbool::ValueMgr>::state2str(st) << std::endl;
        long prev = find(t);
        if (prev >= 0) {
            // The start of a cycle is recorded only for an exact run. If state 3 equals state 1,
            // cycle_start is 1. After widening the states are over-approximations, and a repeated
            // one says nothing about where the real cycle begins, so -1 stays.
            if (!widened) cycle_start = (int)prev;
            break;
        }
        // Widening forces long runs to settle. A threshold of 0 or less turns it off; with 25 it
        // happens at steps 30, 40, 50 and so on.
        if (threshold > 0 && (int)i > threshold && i % 10 == 0) {
            if (abstract_cur_state(states[t], states[t - 1]) > 0) {
                // The simulator still holds the state from before the widening, so it is restarted
                // from the widened one. The widened content may equal an earlier state, hence the
                // second lookup. All this comes before the position enters the index, as its hash
                // depends on the content.
                sim.init(states[t], inputs, false);
                widened = true;
                if (find(t) >= 0) break;
            }
        }
        index.emplace(t, t);
    }
    if (all_x && verbosity) std::cout << "tsim: reached all X state" << std::endl;
    if (verbosity) {
        std::cout << "tsim: performed " << states.size() << " steps" << std::endl;
        if (cycle_start >= 0) std::cout << "tsim: found cycle from " << cycle_start << std::endl;
    }
}

// Returns the constant literal of a latch that never changed, or 0 for none. No literal has the
// value 0 here, so callers can test the result like a bool.
Aig TSim::is_const(Aig l) const {
    auto it = info.find(l);
    if (it == info.end()) return 0;
    if (it->second == 0) return model->aigmgr().aig_false();
    if (it->second == 1) return model->aigmgr().aig_true();
    return 0;
}

bool TSim::is_concrete(Aig l) const {
    auto it = info.find(l);
    return it != info.end() && !(it->second & 128);
}

// Gives one value sequence per latch, in the order of statevars(). Constant latches and those that
// have been X get an empty sequence, so positions still match the latches; callers must treat an
// empty sequence as "not comparable" and not as equal to another empty one.
void TSim::extract_concrete_states(std::vector<std::vector<bool>>* out) const {
    out->clear();
    const auto& sv = model->statevars();
    for (size_t i = 0; i < sv.size(); ++i) {
        out->emplace_back();
        auto it = info.find(sv[i]);
        if (it == info.end() || it->second != 2) continue;
        for (const auto& st : states) out->back().push_back(st[i] != xbool::F);
    }
}

// Builds a formula that covers the states visited: an equality for each constant or substituted
// latch, and a disjunction with one cube per state over the remaining latches. Two states (a, !b)
// and (!a, X) give (a & !b) | !a. The literals belong to the simulated model's manager.
Aig TSim::get_reached(const std::unordered_map<Aig, Aig>* equivalent) const {
    AigManager& A = model->aigmgr();
    const auto& sv = model->statevars();
    auto lor = [&](Aig a, Aig b) { return AigManager::aig_not(A.aig_and(AigManager::aig_not(a), AigManager::aig_not(b))); };
    std::vector<bool> free(sv.size());
    bool any_free = false;
    for (size_t i = 0; i < sv.size(); ++i) {
        free[i] = !is_const(sv[i]) && (!equivalent || !equivalent->count(sv[i]));
        any_free = any_free || free[i];
    }
    Aig reach = A.aig_false();
    for (const auto& st : states) {
        Aig cube = A.aig_true();
        for (size_t i = 0; i < sv.size(); ++i) {
            // A latch at X is left out of the cube, which then covers both of its values.
            if (!free[i] || st[i] == xbool::X) continue;
            cube = A.aig_and(cube, st[i] == xbool::T ? sv[i] : AigManager::aig_not(sv[i]));
        }
        reach = lor(reach, cube);
    }
    Aig eq = A.aig_true();
    for (Aig l : sv) {
        Aig c = is_const(l);
        if (!c && equivalent) {
            auto it = equivalent->find(l);
            if (it != equivalent->end()) c = it->second;
        }
        if (!c) continue;
        // Encodes l == c with two-input ANDs: not both true and not both false are excluded
        // together, so one of the two must hold.
        Aig e = AigManager::aig_not(A.aig_and(AigManager::aig_not(A.aig_and(l, c)),
                                             AigManager::aig_not(A.aig_and(AigManager::aig_not(l), AigManager::aig_not(c)))));
        eq = A.aig_and(eq, e);
    }
    // Without a free latch every cube is just true, and the disjunction would add nothing to the
    // equalities.
    if (!any_free || states.empty()) return eq;
    return A.aig_and(eq, reach);
}

// ---------------------------------------------------------------------------
// Cone of influence

Model* Coi::simplify(const std::vector<Property>& props) {
    // Marks everything the chosen properties, the constraint and the kept latches depend on, then
    // copies the marked part into a new model. An empty list stands for all properties of the
    // model.
    const std::vector<Property>& list = props.empty() ? model->properties() : props;
    std::vector<Aig> work;
    for (const Property& p : list) {
        work.push_back(p.aig);
        // The fairness pairs stay too: the constraint extractor reads
        // them, and a pair outside the cone would be copied as empty.
        if (p.fairness)
            for (auto& [f, mon] : *p.fairness) {
                work.push_back(f);
                if (mon) work.push_back(mon);
            }
    }
    work.push_back(model->constraint());
    work.insert(work.end(), keep.begin(), keep.end());
    std::unordered_set<Aig> visited;
    AigManager& S = model->aigmgr();
    while (!work.empty()) {
        // The sign is stripped first, so a node and its complement are visited once.
        Aig n = AigManager::node(work.back());
        work.pop_back();
        if (!visited.insert(n).second) continue;
        // A latch depends on its initial value as well as on its next-state function. Both are
        // followed, or the latch could not be copied below.
        if (model->is_statevar(n)) {
            work.push_back(model->init_value(n));
            work.push_back(model->next_value(n));
        } else if (!S.is_const(n) && AigManager::is_and(n)) {
            work.push_back(AigManager::left(n));
            work.push_back(AigManager::right(n));
        }
    }
    Model r;
    AigManager& D = r.aigmgr();
    AigMap map;
    map[S.aig_true()] = D.aig_true();
    for (Aig v : model->inputs())
        if (visited.count(v)) {
            // The variable keeps its number in the reduced model. Traces and invariants are
            // carried between models by these numbers.
            Aig x = D.aig_var(AigManager::var_index(v));
            r.add_aiger_input(x);
            map[v] = x;
        }
    // All latch variables exist before any gate is copied, because next-state functions may read
    // latches in any order. The latches themselves are added after the gates, when their functions
    // can be translated.
    for (Aig l : model->statevars())
        if (visited.count(l)) map[l] = D.aig_var(AigManager::var_index(l));
    r.next_var_index = model->next_var_index;
    r.aiger_maxvar = model->aiger_maxvar;
    auto tr = [&](Aig a) -> Aig {
        auto it = map.find(AigManager::node(a));
        return it == map.end() ? 0 : it->second ^ (a & 1);
    };
    std::vector<Aig> ands(S.begin(), S.end());
    // Gates are copied in one pass, which needs operands before the gates that read them; a gate
    // with an operand not yet in the map would be skipped.
    trux::sortimpl::sort(ands.data(), ands.size(), aig_lt);
    for (Aig n : ands) {
        if (!visited.count(n)) continue;
        Aig x = tr(AigManager::left(n)), y = tr(AigManager::right(n));
        if (x && y) map[n] = D.aig_and(x, y);
    }
    for (Aig l : model->statevars())
        if (visited.count(l)) r.add_aiger_latch(map[l], tr(model->init_value(l)), tr(model->next_value(l)));
    // Position of each property in the reduced model, or -1 when its literal is outside the cone.
    // With the second of three properties dropped this is 0, -1, 1.
    kept.assign(model->properties().size(), -1);
    for (size_t i = 0; i < model->properties().size(); ++i) {
        const Property& p = model->properties()[i];
        if (!visited.count(AigManager::node(p.aig))) continue;
        kept[i] = (int)r.properties().size();
        r.add_aiger_property(tr(p.aig), p.kind);
        if (p.fairness) {
            Property::FairnessList f;
            for (auto& [a, b] : *p.fairness) f.emplace_back(tr(a), b ? tr(b) : 0);
            r.properties().back().set_fairness(f);
        }
    }
    r.set_aiger_constraint(tr(model->constraint()));
    // The result lives inside this object, so the returned pointer is good only as long as the Coi
    // is.
    r.transfer_to(result);
    return &result;
}

// ---------------------------------------------------------------------------
// Substitution

void copy_with_subst(Model& src, Model& dst, AigMap& subst, const std::vector<Aig>* init_values,
                     const std::vector<Property>* props) {
    // Copies src to dst, with reads of a latch in subst replaced by its literal. A literal must be
    // a constant or a possibly complemented variable, and is not followed further: a
    // representative that is itself substituted would not be resolved. Every latch is still added
    // to dst; those no longer read go away with a later cone reduction.
    AigManager& S = src.aigmgr();
    AigManager& D = dst.aigmgr();
    AigMap out;
    out[S.aig_true()] = D.aig_true();
    for (Aig v : src.inputs()) {
        Aig x = D.aig_var(AigManager::var_index(v));
        dst.add_aiger_input(x);
        out[v] = x;
    }
    for (Aig l : src.statevars()) {
        auto it = subst.find(l);
        if (it == subst.end()) {
            out[l] = D.aig_var(AigManager::var_index(l));
        } else {
            Aig e = it->second;
            if (AigManager::node(e) == S.aig_true()) out[l] = D.aig_true() ^ (e & 1);
            else out[l] = D.aig_var(AigManager::var_index(e)) ^ (e & 1);
        }
    }
    // Carried over so that variables made later in dst do not reuse a number already taken in src.
    dst.next_var_index = src.next_var_index;
    dst.aiger_maxvar = src.aiger_maxvar;
    auto tr = [&](Aig a) -> Aig {
        auto it = out.find(AigManager::node(a));
        return it == out.end() ? 0 : it->second ^ (a & 1);
    };
    std::vector<Aig> ands(S.begin(), S.end());
    trux::sortimpl::sort(ands.data(), ands.size(), aig_lt);
    for (Aig n : ands) {
        Aig x = tr(AigManager::left(n)), y = tr(AigManager::right(n));
        if (x && y) out[n] = D.aig_and(x, y);
    }
    const auto& sv = src.statevars();
    for (size_t i = 0; i < sv.size(); ++i) {
        // Replacement initial values are matched by position with statevars(), and like
        // replacement properties they are literals of src.
        Aig iv = init_values ? (*init_values)[i] : src.init_value(sv[i]);
        dst.add_aiger_latch(D.aig_var(AigManager::var_index(sv[i])), tr(iv), tr(src.next_value(sv[i])));
    }
    for (const Property& p : props ? *props : src.properties()) {
        dst.add_aiger_property(tr(p.aig), p.kind);
        if (p.fairness) {
            Property::FairnessList f;
            for (auto& [a, b] : *p.fairness) f.emplace_back(tr(a), b ? tr(b) : 0);
            dst.properties().back().set_fairness(f);
        }
    }
    dst.set_aiger_constraint(tr(src.constraint()));
    // On return subst holds the whole translation from src nodes to dst literals, no longer the
    // substitution passed in. Callers that need the latch equalities, for an invariant say, must
    // read them before this call.
    for (auto& [k, v] : out) subst[k] = v;
}

namespace {
Aig equiv_aig(AigManager& A, Aig a, Aig b) {
    return AigManager::aig_not(A.aig_and(AigManager::aig_not(A.aig_and(a, b)),
                                         AigManager::aig_not(A.aig_and(AigManager::aig_not(a), AigManager::aig_not(b)))));
}
}  // namespace

// The cone of the properties and the constraint. The parameters of
// parameter synthesis stay even outside it: the engines look them up by
// their variable numbers, and a parameter the property does not read is
// simply free in every region.
void SeqSimpl::reduce_coi(Model& m) const {
    Coi coi(&m);
    std::vector<Aig> params;
    // Reads variable numbers separated by white space; a number that is not a latch of the model
    // is passed over.
    std::istringstream in(opts.paramic3_params_list);
    for (int32_t v; in >> v;) {
        Aig l = m.aigmgr().aig_var(v);
        if (v > 0 && m.is_statevar(l)) params.push_back(l);
    }
    coi.keep_latches(params);
    Model* r = coi.simplify({});
    // Must happen before coi goes out of scope, since the reduced model is a member of it.
    // Overwriting m is fine at this point: the reduction has finished reading it.
    r->transfer_to(m);
}

// ---------------------------------------------------------------------------
// SeqSimpl

SeqSimpl::SeqSimpl(const Options& o, Model* m) : opts(o), model(m), simplified_model(new Model(nullptr)) {
    verbosity = opts.verb;
    td_max = opts.simpl_td;
    td_min = opts.simpl_td_min;
    simpl_invariant = simpl_invariant_reached = model->aigmgr().aig_true();
}

SeqSimpl::~SeqSimpl() { delete simplified_model; }

// Imports the literal into the input model's manager and conjoins it. Simpl goes to the first
// invariant, Reached to the second, Both to both. The two are kept apart because the bound from
// ternary simulation already implies the substitutions, and is much larger.
void SeqSimpl::add_invariant(Model& from, Aig inv, Invariant which) {
    Aig x = model->aigmgr().import(inv, &from.aigmgr());
    AigManager& A = model->aigmgr();
    if (which != Invariant::Simpl) simpl_invariant_reached = A.aig_and(simpl_invariant_reached, x);
    if (which != Invariant::Reached) simpl_invariant = A.aig_and(simpl_invariant, x);
}

// Fills simplified_model in either case: with the reduced model or, when nothing was found, with a
// plain copy. It also fixes the depth that td() uses, so it has to run first.
Model* SeqSimpl::simplify() {
    Model tmp;
    int cycle_start = -1;
    simplified = do_model_simplification(*model, tmp, &cycle_start);
    td_depth = compute_td_depth(cycle_start);
    if (simplified) {
        tmp.transfer_to(*simplified_model);
    } else {
        AigMap empty;
        Model fresh;
        copy_with_subst(*model, fresh, empty, nullptr, nullptr);
        fresh.transfer_to(*simplified_model);
    }
    if (simplified && verbosity)
        std::cout << "seqsimpl: (" << model->statevars().size() << ", " << model->inputs().size() << ") -> ("
                  << simplified_model->statevars().size() << ", " << simplified_model->inputs().size() << ")"
                  << std::endl;
    return simplified_model;
}

// Depth of the temporal decomposition: the cycle start c capped by td_max, but at least td_min.
// With td_max = 10 and td_min = 0, c = 4 gives 4 and c = 20 gives 10; with td_min = 6, c = 4 gives
// 6. Without a cycle (c = -1) td_min alone counts, and a depth of 0 is returned as -1, meaning
// none.
int SeqSimpl::compute_td_depth(int c) const {
    int d = td_min;
    if (td_max > 0 && c >= 0) {
        int m = std::min(td_max, c);
        d = td_min == 0 ? m : std::max(td_min, m);
    }
    return d <= 0 ? -1 : d;
}

bool SeqSimpl::check_td_factor(const Model& before, const Model& after) const {
    size_t b = before.statevars().size();
    if (b == 0) return false;
    // The factor is a percentage and the comparison strict. With a factor of 80 and 10 latches
    // before, 7 latches (70 percent) are accepted and 8 are not.
    return (double)opts.simpl_td_factor > (double)after.statevars().size() / (double)b * 100.0;
}

Model* SeqSimpl::td() {
    if (td_depth <= 0) return simplified_model;
    // The decomposition rewrites the model in place, so a copy is kept to go back to if it does
    // not pay.
    Model saved;
    AigMap empty;
    copy_with_subst(*simplified_model, saved, empty, nullptr, nullptr);
    do_temporal_decomposition(*simplified_model, td_depth);
    // Only the ternary pass runs again (no cycle start asked for).
    Model m2;
    do_model_simplification(*simplified_model, m2, nullptr);
    // The decomposition adds inputs but keeps the number of latches, so comparing with the
    // decomposed model measures how many latches the ternary pass removed.
    if (check_td_factor(*simplified_model, m2)) {
        // Tells get_trace that the model now starts td_depth steps into a run, and that the path
        // leading there has to be rebuilt.
        td_applied = true;
        if (verbosity)
            std::cout << "tdecomp: (" << simplified_model->statevars().size() << ", "
                      << simplified_model->inputs().size() << ") -> (" << m2.statevars().size() << ", "
                      << m2.inputs().size() << ")" << std::endl;
        m2.transfer_to(*simplified_model);
    } else {
        if (verbosity) std::cout << "tdecomp: no improvement found, reverting original model" << std::endl;
        td_depth = 0;
        saved.transfer_to(*simplified_model);
    }
    return simplified_model;
}

// Step 0 is fixed first: a latch is its constant initial value or a fresh
// variable, an input a fresh variable; at step k > 0 a latch is its
// next-state function at step k - 1 and an input a fresh variable. The
// fresh variables become the prefix inputs of the decomposed model.
bool SeqSimpl::do_temporal_decomposition(Model& m, int depth) {
    // Applies the same limits as compute_td_depth. A depth computed there comes out unchanged, so
    // this matters only for other values.
    int N = td_min;
    if (td_max > 0 && depth >= 0) {
        int x = std::min(td_max, depth);
        N = td_min == 0 ? x : std::max(td_min, x);
    }
    if (N <= 0) return false;
    if (verbosity) std::cout << "tdecomp: unrolling " << N << " cycles" << std::endl;
    AigManager& A = m.aigmgr();
    // First number of the variables made below; all from here on are added as inputs at the end.
    const int32_t V = m.next_var_index;
    struct Key {
        Aig node;
        int step;
        bool operator==(const Key& o) const { return node == o.node && step == o.step; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return (size_t)(k.node * 31 + (uint64_t)k.step); }
    };
    // Unrolled literal of a node at a step, for uncomplemented nodes. It also makes two reads of
    // one input at the same step give the same fresh variable.
    std::unordered_map<Key, Aig, KeyHash> cache;
    for (Aig l : m.statevars()) {
        Aig iv = m.init_value(l);
        cache[{l, 0}] = (iv == A.aig_true() || iv == A.aig_false()) ? iv : m.new_var();
    }
    for (Aig x : m.inputs()) cache[{x, 0}] = m.new_var();
    std::vector<Key> stack;
    // Literal of e at step k, as a function of fresh variables only. Works with an explicit stack,
    // as a chain of latches and gates through many steps could be too deep for recursion.
    auto unroll = [&](Aig e, int k) -> Aig {
        stack.assign(1, Key{AigManager::node(e), k});
        while (!stack.empty()) {
            Key key = stack.back();
            if (cache.count(key)) {
                stack.pop_back();
                continue;
            }
            Aig d = key.node;
            if (A.is_const(d)) {
                cache[key] = A.aig_true();
                stack.pop_back();
            } else if (m.is_inputvar(d)) {
                cache[key] = m.new_var();
                stack.pop_back();
            } else if (m.is_statevar(d)) {
                // A latch at step k is its next-state literal at step k - 1. Every latch at step 0
                // is in the cache already, so the step never drops below 0.
                Aig nv = m.next_value(d);
                auto it = cache.find(Key{AigManager::node(nv), key.step - 1});
                if (it == cache.end()) {
                    stack.push_back(Key{AigManager::node(nv), key.step - 1});
                } else {
                    cache[key] = it->second ^ (nv & 1);
                    stack.pop_back();
                }
            } else if (AigManager::is_and(d)) {
                Aig l = AigManager::left(d), r = AigManager::right(d);
                auto il = cache.find(Key{AigManager::node(l), key.step});
                auto ir = cache.find(Key{AigManager::node(r), key.step});
                if (il != cache.end() && ir != cache.end()) {
                    Aig x = A.aig_and(il->second ^ (l & 1), ir->second ^ (r & 1));
                    cache[key] = x;
                    stack.pop_back();
                } else {
                    if (il == cache.end()) stack.push_back(Key{AigManager::node(l), key.step});
                    if (ir == cache.end()) stack.push_back(Key{AigManager::node(r), key.step});
                }
            } else {
                // Another variable (none occurs in the functions unrolled
                // here): left free.
                cache[key] = m.new_var();
                stack.pop_back();
            }
        }
        return cache[Key{AigManager::node(e), k}] ^ (e & 1);
    };
    std::vector<Aig> inits;
    // The state after N steps, written over the prefix variables, becomes the new initial state.
    // For a latch that starts false and is inverted at each step, N = 3 gives the constant true.
    for (Aig l : m.statevars()) inits.push_back(unroll(l, N));
    Aig c = m.constraint();
    Aig cons = c;
    // The constraint must hold along the skipped steps too; otherwise the new initial states could
    // include some that no permitted run reaches. The plain constraint stays in the conjunction
    // for the steps of the new model itself.
    for (int k = 0; k <= N; ++k) cons = A.aig_and(cons, unroll(c, k));
    std::vector<Property> props;
    const bool check_prefix = opts.td_bmc_check;
    if (!check_prefix) {
        // Starting at step N would hide a violation in the skipped steps. Each property is
        // therefore conjoined with its copies at steps 0 to N, which are functions of the prefix
        // inputs. With td_bmc_check on, the properties are copied as they are.
        for (const Property& p : m.properties()) {
            Aig a = p.aig;
            for (int k = 0; k <= N; ++k) a = A.aig_and(a, unroll(p.aig, k));
            props.push_back(p);
            props.back().aig = a;
        }
    }
    for (int32_t v = V; v < m.next_var_index; ++v) m.add_aiger_input(A.aig_var(v));
    m.set_aiger_constraint(cons);
    Model fresh;
    AigMap empty;
    // Copied through a fresh model because this is where the initial values are exchanged; the
    // next-state functions stay as they were.
    copy_with_subst(m, fresh, empty, &inits, check_prefix ? nullptr : &props);
    fresh.transfer_to(m);
    td_depth = N;
    return true;
}

bool SeqSimpl::do_model_simplification(Model& in, Model& out, int* cycle_start) {
    // Bit 1 of the mode selects ternary simulation, bit 2 van Eijk's equivalences; with both, the
    // second works on the result of the first. Without a cycle_start pointer the equivalences are
    // skipped. In each case out is filled, also when the result is false.
    int mode = opts.simpl;
    if (cycle_start && (mode & 2)) {
        if (mode & 1) {
            Model t;
            bool a = do_simpl_tsim(in, t, cycle_start);
            bool b = do_simpl_vaneijk(t, out);
            return a || b;
        }
        return do_simpl_vaneijk(in, out);
    }
    if (mode & 1) return do_simpl_tsim(in, out, cycle_start);
    in.copy_to(out);
    return false;
}

// Merges latches by structure alone: the same next-state node and matching initial values. Unlike
// the two passes below it leaves out untouched when it returns false, so the caller must go on
// with its own model.
bool SeqSimpl::merge_equivalent_latches(Model& in, Model& out) {
    AigManager& A = in.aigmgr();
    AigMap subst;
    std::unordered_map<Aig, Aig> table;  // next-state node -> latch (complemented as the next literal)
    int count = 0;
    for (Aig b : in.statevars()) {
        Aig c = in.init_value(b), n = in.next_value(b);
        // A latch that starts at a constant and keeps it is replaced by the constant. These never
        // enter the table and so never serve as representatives.
        if (c == A.aig_true() && n == A.aig_true()) {
            subst[b] = A.aig_true();
            ++count;
            continue;
        }
        if (c == A.aig_false() && n == A.aig_false()) {
            subst[b] = A.aig_false();
            ++count;
            continue;
        }
        auto it = table.find(AigManager::node(n));
        if (it != table.end()) {
            Aig dd = it->second;
            Aig d = AigManager::node(dd);
            Aig dinit = in.init_value(d);
            // The sign stored in the table is that of the representative's next-state literal.
            // Equal signs mean equal next values, so equal initial values make the latches equal.
            // Opposite signs need opposite initial values: with b' = !n starting at 1 and d' = n
            // starting at 0, b becomes !d. Two uninitialised latches do not match, as each has
            // itself as initial value.
            if ((n & 1) == (dd & 1)) {
                if (c == dinit) {
                    subst[b] = d;
                    ++count;
                }
            } else if (c == AigManager::aig_not(dinit)) {
                subst[b] = AigManager::aig_not(d);
                ++count;
            }
        } else {
            // Only the first latch seen for a next-state node is recorded. A latch in the table is
            // never substituted itself, which copy_with_subst relies on.
            table[AigManager::node(n)] = b ^ (n & 1);
        }
    }
    if (!count) return false;
    latches_substituted = true;
    if (verbosity) std::cout << "seqsimpl: found " << count << " latch equivalences" << std::endl;
    Aig inv = A.aig_true();
    // Built before the copy, which overwrites subst.
    for (auto& [l, e] : subst) inv = A.aig_and(inv, equiv_aig(A, l, e));
    add_invariant(in, inv, Invariant::Both);
    copy_with_subst(in, out, subst, nullptr, nullptr);
    return true;
}

bool SeqSimpl::do_simpl_tsim(Model& in, Model& out, int* cycle_start) {
    TSim sim(&in, verbosity);
    // The simulation supplies two kinds of candidates: latches that never change, and latches with
    // the same values in every visited state.
    sim.simulate(opts.tsim_steps);
    std::vector<std::vector<bool>> seqs;
    sim.extract_concrete_states(&seqs);
    const auto& sv = in.statevars();
    AigMap subst;
    std::unordered_map<Aig, Aig> equivalent;
    int consts = 0, eqs = 0;
    for (size_t i = 0; i < sv.size(); ++i) {
        Aig c = sim.is_const(sv[i]);
        if (c && use_tsim_constants) {
            subst[sv[i]] = c;
            ++consts;
            continue;
        }
        if (seqs[i].empty() || !use_tsim_equivalences || i == 0) continue;
        // Takes the first earlier latch with an equal sequence. That one cannot have been
        // replaced, since its own match would come earlier still and be found here first. So three
        // equal latches a, b, c give b -> a and c -> a, not a chain.
        for (size_t j = 0; j < i; ++j) {
            if (seqs[j].empty() || seqs[j] != seqs[i]) continue;
            subst[sv[i]] = sv[j];
            equivalent[sv[i]] = sv[j];
            ++eqs;
            break;
        }
    }
    if (subst.empty()) {
        AigMap empty;
        copy_with_subst(in, out, empty, nullptr, nullptr);
        return false;
    }
    latches_substituted = true;
    if (verbosity) std::cout << "tsim: found " << consts << " constants and " << eqs << " latch equivalences" << std::endl;
    AigManager& A = in.aigmgr();
    // The reached-state bound already holds the substitutions.
    add_invariant(in, sim.get_reached(&equivalent), Invariant::Reached);
    Aig inv = A.aig_true();
    for (auto& [l, e] : subst) inv = A.aig_and(inv, equiv_aig(A, l, e));
    add_invariant(in, inv, Invariant::Simpl);
    Model m;
    copy_with_subst(in, m, subst, nullptr, nullptr);
    // Dropping and merging latches makes more gates identical, which can reveal further equal
    // latches; hence the repetition. The reduction comes first in the loop, so the model is also
    // reduced when it ends. Each merge takes away at least one latch, so the loop stops.
    for (;;) {
        reduce_coi(m);
        Model m2;
        if (!merge_equivalent_latches(m, m2)) break;
        m2.transfer_to(m);
    }
    m.transfer_to(out);
    // Written only when something was substituted; otherwise the caller's value stands.
    if (cycle_start) *cycle_start = sim.get_cycle_start();
    return true;
}

namespace {
typedef std::unordered_map<Aig, Aig> EqMap;
typedef std::map<Aig, std::vector<Aig>, AigLess> EqClasses;
}  // namespace

// Inverts a map from latch to representative into classes. Members carry a sign that makes all
// literals of a class equal: a -> !f and f -> f give the class {!a, f}. Sorting makes the member
// order independent of the hash map. Returns true when every class has a single member, that is,
// when nothing is left to merge.
bool get_equivalence_classes(const std::unordered_map<Aig, Aig>& eq_map, std::map<Aig, std::vector<Aig>, AigLess>& eq_classes) {
    eq_classes.clear();
    // A class is created with the first literal met as its key.
    for (auto& [latch, lit] : eq_map) eq_classes[lit].push_back(latch ^ (lit & 1));
    bool trivial = true;
    for (auto& [k, members] : eq_classes) {
        trux::sortimpl::sort(members.data(), members.size(), aig_lt);
        if (members.size() > 1) trivial = false;
    }
    return trivial;
}

bool refine_rand_sim(Model& m, std::unordered_map<Aig, Aig>& eq_map, std::map<Aig, std::vector<Aig>, AigLess>& classes,
                     int seed) {
    // Splits candidate classes by simulation, with 64 runs at once, one per bit of a word, over
    // 100 steps. Two latches that differ in one run are not equivalent, which is much cheaper than
    // finding out in the inductive rounds. Agreement proves nothing; it only leaves them
    // candidates.
    AigManager& A = m.aigmgr();
    std::vector<Aig> ands(A.begin(), A.end());
    trux::sortimpl::sort(ands.data(), ands.size(), aig_lt);
    AigIdMap<uint64_t> val;
    const auto& sv = m.statevars();
    std::vector<uint64_t> state(sv.size());
    for (size_t i = 0; i < sv.size(); ++i) state[i] = m.init_value(sv[i]) == A.aig_true() ? ~0ull : 0;
    uint64_t rs = (uint32_t)seed;
    auto draw = [&]() -> uint64_t {
        // A small generator of its own, with 48 bits of state, makes the outcome depend on the
        // seed alone, so that runs can be repeated.
        rs = (rs * 0x5DEECE66Dull + 11) & ((1ull << 48) - 1);
        uint32_t x = (uint32_t)(rs >> 16);
        return x == 0xFFFFFFFFu ? 0 : x;
    };
    auto word = [&](Aig l) { return val[l] ^ ((l & 1) ? ~0ull : 0); };
    for (int step = 0; step < 100; ++step) {
        val[A.aig_true()] = ~0ull;
        for (size_t i = 0; i < sv.size(); ++i) val[sv[i]] = state[i];
        for (Aig in : m.inputs()) {
            uint64_t hi = draw();
            val[in] = (hi << 32) | draw();
        }
        for (Aig n : ands) val[n] = word(AigManager::left(n)) & word(AigManager::right(n));
        // All next values are computed before any is written back to val, as one latch's function
        // may read another latch.
        for (size_t i = 0; i < sv.size(); ++i) state[i] = word(m.next_value(sv[i]));
        for (size_t i = 0; i < sv.size(); ++i) val[sv[i]] = state[i];
        eq_map.clear();
        for (auto& [key, members] : classes) {
            // Within a class, members with the same word stay together and each new word opens a
            // class of its own. Classes are thus only ever split, never joined.
            std::map<uint64_t, Aig> reps;
            for (Aig x : members) {
                uint64_t w = word(x);
                auto it = reps.find(w);
                if (it == reps.end()) {
                    reps[w] = x;
                    eq_map[AigManager::node(x)] = AigManager::node(x) ^ (x & 1) ^ (x & 1);
                } else {
                    Aig r = it->second;
                    // The member literal x equals r, so its node equals r with the sign of x moved
                    // over: x = !a and r = f record a -> !f.
                    eq_map[AigManager::node(x)] = r ^ (x & 1);
                }
            }
        }
        // Returns false when no candidate pair is left, and the caller can stop early.
        if (get_equivalence_classes(eq_map, classes)) return false;
    }
    return true;
}

bool SeqSimpl::do_simpl_vaneijk(Model& in, Model& out) {
    double t0 = get_cpu_time_sec();
    // The early returns below rely on out being a plain copy of in from here on.
    in.copy_to(out);
    AigManager& A = out.aigmgr();
    EqMap eq_map;
    std::vector<Aig> T, F;
    // Only latches with a constant initial value are candidates. The others are mapped to
    // themselves and stay alone.
    for (Aig b : out.statevars()) {
        Aig c = out.init_value(b);
        if (c == A.aig_true()) T.push_back(b);
        else if (c == A.aig_false()) F.push_back(b);
        else eq_map[b] = b;
    }
    // All candidates start in one class, those starting true being the complement of one starting
    // false: a = 1 and b = 0 initially give a -> !b. Every assumed equality thus holds in the
    // initial state, which is the base case of the induction; splitting classes keeps it so.
    if (!T.empty() && !F.empty()) {
        for (Aig b : T) eq_map[b] = AigManager::aig_not(F[0]);
        for (Aig b : F) eq_map[b] = F[0];
    } else if (!T.empty()) {
        for (Aig b : T) eq_map[b] = T[0];
    } else if (!F.empty()) {
        for (Aig b : F) eq_map[b] = F[0];
    } else {
        if (verbosity >= 2) std::cout << "vaneijk: no simplification possible" << std::endl;
        return false;
    }
    EqClasses classes;
    if (get_equivalence_classes(eq_map, classes)) {
        if (verbosity >= 2) std::cout << "vaneijk: reached trivial eq classes" << std::endl;
        return false;
    }
    if (verbosity >= 2) std::cout << "vaneijk: refining initial eq classes with random simulation" << std::endl;
    auto elapsed = [&]() { return std::max(0.0, get_cpu_time_sec() - t0); };
    if (!refine_rand_sim(out, eq_map, classes, opts.seed)) {
        if (verbosity >= 2)
            std::cout << "vaneijk: reached trivial eq classes" << std::endl
                      << "vaneijk: init time: " << std::fixed << std::setprecision(3) << elapsed() << std::endl;
        return false;
    }
    if (verbosity >= 2)
        std::cout << "vaneijk: starting from " << classes.size() << " eq classes" << std::endl
                  << "vaneijk: init time = " << std::fixed << std::setprecision(3) << elapsed() << std::endl;
    bool sat_on = opts.simpl_ve_sat != 0;
    int calls = 0, good = 0;
    double sat_time = 0;
    auto stats = [&]() {
        if (verbosity >= 2)
            std::cout << "vaneijk: sat_eq_calls/good = " << calls << "/" << good << ", time = " << std::fixed
                      << std::setprecision(3) << sat_time << std::endl
                      << "vaneijk: total time = " << elapsed() << std::endl;
    };
    Model m;
    for (int iter = 0;; ++iter) {
        // Classes that have not settled are not proved, so none of them may be used; the input
        // model is handed back.
        if (opts.simpl_ve_max_iter > 0 && iter == opts.simpl_ve_max_iter) {
            if (verbosity >= 2) std::cout << "vaneijk: reached iteration limit " << iter << std::endl;
            stats();
            in.copy_to(out);
            return false;
        }
        Model fresh;
        // One induction step. The current classes are assumed by substituting them into out, and
        // the next-state functions of the result are then compared. The copy starts from out in
        // each round, not from the previous m, where equalities since refuted are already built
        // in.
        AigMap subst(eq_map.begin(), eq_map.end());
        copy_with_subst(out, fresh, subst, nullptr, nullptr);
        fresh.transfer_to(m);
        eq_map.clear();
        std::unique_ptr<SatSolver> solver;
        std::unique_ptr<CnfConv> conv;
        uint64_t limit = 0;
        if (sat_on) {
            // At a level below 2 each query gets a small limit that grows with the model, at most
            // 1000: 40 inputs and 300 latches give 300. At higher levels 0 is passed.
            if (opts.simpl_ve_sat < 2)
                limit = std::min<uint64_t>(1000, std::max(m.inputs().size(), m.statevars().size()));
            SatSolverFactory* f = SatSolverFactory::get(opts.solver);
            solver.reset(f->new_satsolver(false));
            conv.reset(new CnfConv(&m.aigmgr(), solver.get(), false, false, false));
        }
        // The class members are literals of out while the next-state functions are those of m, so
        // they are joined by variable number.
        std::unordered_map<int32_t, Aig> next_of;
        for (Aig l : m.statevars()) next_of[AigManager::var_index(l)] = m.next_value(l);
        bool split = false;
        for (auto& [key, members] : classes) {
            // Groups by the node of the next-state literal (complemented for
            // a complemented member); the key is the first member's literal.
            std::map<Aig, std::vector<Aig>, AigLess> groups;
            for (Aig x : members) groups[next_of[AigManager::var_index(x)] ^ (x & 1)].push_back(x);
            if (sat_on && solver) {
                for (auto g1 = groups.begin(); g1 != groups.end(); ++g1) {
                    for (auto g2 = std::next(g1); g2 != groups.end(); ++g2) {
                        ++calls;
                        if (!g2->second.empty()) {
                            double s0 = get_cpu_time_sec();
                            // Converted before the push, so that the clauses defining the two
                            // functions outlive the pop and serve later pairs. Only the two
                            // clauses saying that a and b differ are dropped.
                            SatLit a = conv->clausify(g1->first), b = conv->clausify(g2->first);
                            solver->push();
                            solver->add_clause(std::vector<SatLit>{a, b});
                            solver->add_clause(std::vector<SatLit>{-a, -b});
                            SatValue r = solver->solve_approx({}, limit);
                            solver->pop();
                            sat_time += std::max(0.0, get_cpu_time_sec() - s0);
                            // No solution to "a differs from b" proves them equal. An undecided
                            // answer counts as different: that may lose a merge but never makes a
                            // wrong one.
                            if (r == satValue_False) {
                                ++good;
                                g1->second.insert(g1->second.end(), g2->second.begin(), g2->second.end());
                                // Emptied, not erased, as both loops hold iterators into the map;
                                // empty groups are passed over later.
                                g2->second.clear();
                            }
                        }
                        // The budget covers all rounds together and counts skipped pairs too. Once
                        // it is used up, this and later rounds compare by structure only. The
                        // converter is destroyed before the solver because it holds a pointer to
                        // it.
                        if (opts.simpl_ve_sat_max_calls != 0 && calls >= opts.simpl_ve_sat_max_calls) {
                            conv.reset();
                            solver.reset();
                            sat_on = false;
                            break;
                        }
                    }
                    // The break above leaves just the inner loop; the missing solver ends the
                    // outer one.
                    if (!solver) break;
                }
            }
            int nonempty = 0;
            for (auto& [k, g] : groups) {
                if (g.empty()) continue;
                ++nonempty;
                Aig r = g[0];
                // Each member maps to the group's first, complemented when their signs differ.
                for (Aig x : g) eq_map[AigManager::node(x)] = AigManager::node(r) ^ ((r ^ x) & 1);
            }
            // A class that fell apart means the round assumed more than it could prove, so the
            // weaker classes have to be tried again. When no class splits, what was assumed is
            // what was proved: the induction closes, and m is already the model with these
            // equalities applied.
            if (nonempty > 1) split = true;
        }
        conv.reset();
        solver.reset();
        if (!split) break;
        if (get_equivalence_classes(eq_map, classes)) {
            if (verbosity >= 2) std::cout << "vaneijk: reached trivial eq classes" << std::endl;
            stats();
            in.copy_to(out);
            return false;
        }
        if (verbosity >= 2) std::cout << "vaneijk: refined to " << classes.size() << " eq classes" << std::endl;
    }
    // The equivalences proved by induction hold in every reachable state:
    // they join the invariants, so that certificates of the reduced model
    // can be checked on the input model.
    {
        AigManager& O = out.aigmgr();
        Aig inv = O.aig_true();
        // Taken from the last round, where the classes are proved, and skipping latches mapped to
        // themselves. The literals are those of out, which still has all latches of the input.
        for (auto& [l, e] : eq_map)
            if (AigManager::node(e) != l) inv = O.aig_and(inv, equiv_aig(O, l, e));
        add_invariant(out, inv, Invariant::Both);
    }
    Model m2;
    if (merge_equivalent_latches(m, m2)) m2.transfer_to(m);
    reduce_coi(m);
    m.transfer_to(out);
    stats();
    return true;
}

namespace {
// Bounded model checking of exactly one bound, for the skipped prefix of a
// decomposed model's counterexample.
class SeqSimplBMC : public BMC {
public:
    // With both bounds equal to the depth, the search looks for a path of exactly that length; a
    // shorter one would not line up with the steps that were skipped.
    SeqSimplBMC(const Options& o, Model* m, int depth) : BMC(o, m, 0) { min_bound = max_bound = depth; }
    ~SeqSimplBMC() override {}
};
}  // namespace

void SeqSimpl::get_trace(size_t prop, const std::vector<std::vector<Aig>>& trace_in, int loop_in,
                         std::vector<std::vector<Aig>>& out, int& out_loop) {
    out.clear();
    // The first td_depth steps skipped by temporal decomposition: a path of
    // the input model from its initial states to the trace's first state.
    std::vector<std::vector<Aig>> trace;
    AigManager& A = model->aigmgr();
    // Literals are carried over by variable number. Variables the input model does not know, such
    // as the prefix inputs of the decomposition, are not found here and drop out of the trace.
    std::unordered_map<int32_t, Aig> known;  // variable number -> latch or input of the input model
    for (Aig v : model->statevars()) known[AigManager::var_index(v)] = v;
    for (Aig v : model->inputs()) known[AigManager::var_index(v)] = v;
    if (td_applied) {
        if (verbosity) std::cout << "tdecomp: completing cex trace with " << td_depth << " initial steps" << std::endl;
        Options bo;
        SeqSimplBMC bmc(bo, model, td_depth);
        // The trace's first state; with no step at all, any state.
        Aig target = A.aig_true();
        static const std::vector<Aig> none;
        for (Aig x : trace_in.empty() ? none : trace_in[0]) {
            auto it = known.find(AigManager::var_index(x));
            if (it != known.end() && model->is_statevar(it->second)) target = A.aig_and(target, it->second ^ (x & 1));
        }
        // The target is a cube over the latches only, the inputs of the first step being left out.
        // A result of 0 means it was reached and a path is available.
        if (bmc.do_prove(target, false) == 0) {
            bmc.get_counterexample_trace(&trace);
            // The path ends in the state the given trace starts from, which would otherwise appear
            // twice.
            if (!trace.empty()) trace.pop_back();
        }
    }
    const int prefix = (int)trace.size();
    for (const auto& step : trace_in) {
        // A step is added even when none of its literals is known, so that step numbers and the
        // loop index keep their meaning.
        trace.emplace_back();
        for (Aig x : step) {
            auto it = known.find(AigManager::var_index(x));
            if (it != known.end()) trace.back().push_back(it->second ^ (x & 1));
        }
    }
    // Negative values are no step numbers and pass unchanged. Others move by the prefix: loop step
    // 2 behind 3 prefix steps becomes 5.
    const int loop = loop_in < 0 ? loop_in : loop_in + prefix;
    out_loop = loop;
    // Nothing was replaced and no step was skipped, so the translated trace may go out as it is,
    // possibly partial, unless a full one is asked for.
    if (!td_applied && !latches_substituted && !opts.full_cex) {
        out.swap(trace);
        return;
    }
    if (verbosity) std::cout << "seqsimpl: completing cex trace with simulation" << std::endl;
    const bool live = prop < model->properties().size() && model->properties()[prop].kind == Property::LIVENESS;
    // The completed trace lists every input and every latch of the input
    // model at every step (two-valued; unlisted inputs and uninitialised
    // latches false). Steps holding only a safety trace's own inputs and
    // the latches known by ternary simulation are partial, and the model's
    // users need complete steps: the BDD trace executor stops with an
    // internal error ("This executor does not support partial traces") and
    // the trace checker reports "step 1 lacks a latch", on the constrained
    // random circuits of the aig_ic3/constraints test (seed 11), e.g. with
    // "-a ic3". A lasso with a latch at X does not close once the latch has
    // a value (test SeqSimpl.LassoCompletionIsTwoValued).
    if (!live || loop < 0 || (size_t)loop >= trace.size()) {
        simulate_trace(*model, trace, out);
        return;
    }
    // A lasso of the simplified model closes on its own latches; latches cut
    // away by the cone of influence need not come back to their values. The
    // loop is repeated, whole, until the state after a copy of it is the
    // state at the start of an earlier copy: every copy replays the loop's
    // inputs, so the closed loop still passes its fair steps. The states at
    // the copies' starts follow one another deterministically, so one comes
    // back; a lasso too long to write out is refused instead of building it
    // until memory runs out. (Closing at the first step from the loop start
    // on whose state matches, one appended step at a time, loses the fair
    // steps: in the test SeqSimpl.LassoKeepsItsFairStepsWhenItCloses latch x
    // goes 0, 1, 1, ... under the loop [i], [!i], and a loop of the step
    // [!i] alone never sees the justice input i.)
    const std::vector<std::vector<Aig>> body(trace.begin() + loop, trace.end());
    // One simulator serves the trace and all appended copies, as each copy has to start from the
    // state the previous step left behind.
    TraceSimulator sim(*model);
    for (const auto& step : trace) out.push_back(sim.step(step));
    auto state_of = [&](const std::vector<Aig>& step) {
        std::vector<bool> st;
        // Relies on the layout of simulated steps, inputs first and then latches in model order.
        // This gives the same order as next_state(), so the vectors can be compared directly.
        for (size_t i = model->inputs().size(); i < step.size(); ++i) st.push_back(!AigManager::is_neg(step[i]));
        return st;
    };
    const size_t width = model->inputs().size() + model->statevars().size() + 1;
    // Turns the limit on literals into a number of steps. The extra 1 in the width keeps the
    // division defined for a model without inputs and latches.
    const size_t max_steps = std::max<size_t>(body.size(), lasso_literal_limit / width);
    std::unordered_map<std::vector<bool>, size_t> starts;
    starts.emplace(state_of(out[(size_t)loop]), (size_t)loop);
    for (;;) {
        std::vector<bool> after = sim.next_state();
        auto it = starts.find(after);
        // The state after the last step equals the one at the start of an earlier copy, so the
        // loop closes there. With 4 steps and the loop at 1, copies start at 1, 4 and 7; if the
        // state after step 9 is that of step 4, the lasso has 10 steps and returns to 4.
        if (it != starts.end()) {
            if (verbosity && out.size() > trace.size())
                std::cout << "extended looping trace from size " << trace.size() << " to size " << out.size()
                          << std::endl;
            out_loop = (int)it->second;
            return;
        }
        if (out.size() + body.size() > max_steps) {
            // Refused: the caller gets an empty trace and -2 as loop index, and has to check for
            // it.
            out.clear();
            out_loop = -2;
            return;
        }
        // The start is recorded before the copy is appended, while out.size() is still the index
        // of its first step.
        starts.emplace(std::move(after), out.size());
        const size_t before = out.size() - trace.size();
        for (const auto& step : body) out.push_back(sim.step(step));
        if (verbosity && (out.size() - trace.size()) / 10 > before / 10)
            std::cout << "extending trace to size " << out.size() << std::endl;
    }
}

Aig SeqSimpl::get_simpl_invariant(bool reached) const {
    // Both are literals of the input model's manager, and true as long as no pass has added
    // anything.
    return reached ? simpl_invariant_reached : simpl_invariant;
}

}  // namespace grendal
