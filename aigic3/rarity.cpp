// Rarity simulation: the bit-parallel simulator, the search and its engine.
#include "aigic3/rarity.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "aigic3/patterns.h"
#include "base/Sort.h"

namespace grendal {

// ---------------------------------------------------------------------------
// Bit-parallel simulator

typedef GenModelSim<RaritySimulation::ValueMgr> RaritySim;

// Gathers the gates of the model's manager once and sorts them. eval_gates makes a single pass in
// this order and reads operands straight from the value table, so the order has to put a gate's
// operands before the gate itself.
RaritySim::GenModelSim(Model* m, const RaritySimulation::ValueMgr& v) : model(m), vm(v) {
    AigManager& A = m->aigmgr();
    for (Aig g : A) gates.push_back(g);
    trux::sortimpl::sort(gates.data(), gates.size(), aig_lt);
    // The table is sized by the next free node id at this moment. A node created in the manager
    // later has no slot here, which is why get_state checks ids against the size.
    values.data_.assign(A.get_next_id(), vm.const_false());
}

// Values are stored for positive nodes only. A negated literal is answered by inverting the copy
// in out, so the stored value stays unchanged.
void RaritySim::read(Aig lit, Value& out) {
    out = values[lit];
    if (AigManager::is_neg(lit)) vm.neg(out);
}

void RaritySim::eval_gates() {
    for (Aig g : gates) {
        read(AigManager::left(g), scratch_left);
        read(AigManager::right(g), scratch_right);
        vm.conj(values[g], scratch_left, scratch_right);
    }
}

// Latches with a constant initial value take it, the others 0. A latch
// whose initial value is a function (of inputs, as in a temporally
// decomposed model) takes that function under these values and all-zero
// inputs, so that every run starts in an initial state: all-zero latches
// need not be one there. (Starting such a model from all-zero latches
// reports a counterexample of a safe model: test
// DecomposedModelStartsInInitialStates, a latch c := !(i & j) with reset 1
// after temporal decomposition of depth 1 or 2.)
void RaritySim::init() {
    AigManager& A = model->aigmgr();
    std::vector<Value> L, I(model->inputs().size(), Value(W, 0));
    bool functions = false;
    for (Aig l : model->statevars()) {
        // Only a constant true gives ones. A latch whose initial value is its own node starts at 0
        // and does not count as a function, so it does not trigger the second evaluation below.
        Aig iv = model->init_value(l);
        L.push_back(Value(W, iv == A.aig_true() ? ~0u : 0u));
        if (!A.is_const(iv) && AigManager::node(iv) != l) functions = true;
    }
    if (!functions) {
        init(L, I, false);
        return;
    }
    // The initial-value functions give the state; the gates are then
    // evaluated again on that state, so that a property read at depth 0
    // sees the initial state and not the all-zero latches.
    init(L, I, true);
    // The copy is required: the three-argument init takes its latch values by reference and clears
    // state first, so passing state itself would hand it an empty vector.
    std::vector<Value> S = state;
    init(S, I, false);
}

// Loads latches and inputs, then evaluates the gates. With use_init the latches are afterwards
// replaced by their initial-value functions, but the gates still hold results for the old latch
// values. A caller that needs matching gates must evaluate again.
void RaritySim::init(const std::vector<Value>& L, const std::vector<Value>& I, bool use_init) {
    const auto& sv = model->statevars();
    const auto& in = model->inputs();
    state.clear();
    // The table starts out all false, so the constant node needs its true value before a gate
    // reads it as an operand.
    values[model->aigmgr().aig_true()] = vm.const_true();
    for (size_t i = 0; i < L.size(); ++i) {
        values[sv[i]] = L[i];
        state.push_back(L[i]);
    }
    for (size_t i = 0; i < I.size(); ++i) values[in[i]] = I[i];
    eval_gates();
    if (use_init) {
        // Two loops, because an initial-value function may depend on another latch. Writing each
        // result at once would let later reads see a mixture of old and new latches.
        for (size_t i = 0; i < state.size(); ++i) read(model->init_value(sv[i]), state[i]);
        for (size_t i = 0; i < state.size(); ++i) values[sv[i]] = state[i];
    }
}

// Moves the latches by one clock under the inputs I. The gates are not evaluated again afterwards:
// on return latches show the new state, while gates show the state before the step under I.
// check_for_counterexample and the end of compute_counterexample depend on this.
void RaritySim::step(const std::vector<Value>& I) {
    const auto& sv = model->statevars();
    const auto& in = model->inputs();
    values[model->aigmgr().aig_true()] = vm.const_true();
    for (size_t i = 0; i < state.size(); ++i) values[sv[i]] = state[i];
    for (size_t i = 0; i < I.size(); ++i) values[in[i]] = I[i];
    eval_gates();
    // Every next value is read before any latch entry changes.
    for (size_t i = 0; i < state.size(); ++i) read(model->next_value(sv[i]), state[i]);
    for (size_t i = 0; i < state.size(); ++i) values[sv[i]] = state[i];
}

void RaritySim::get_state(std::vector<Value>& out) const {
    out.clear();
    for (Aig l : model->statevars()) {
        const uint64_t id = AigManager::id(l);
        // A latch without a slot in the table yields an empty Value, which keeps the positions in
        // out aligned with statevars().
        out.push_back(id < values.size() ? values.data_[id] : Value());
    }
}

// ---------------------------------------------------------------------------
// Search

namespace {
constexpr int kInstances = RaritySimulation::INSTANCES;
constexpr int kWords = RaritySimulation::WORDS;
// Instance n is bit n % 32 of word n / 32; instance 37, for example, is bit 5 of word 1.
inline bool bit(const RaritySimulation::Value& v, int n) { return (v[(size_t)n / 32] >> (n % 32)) & 1; }
}  // namespace

RaritySimulation::RaritySimulation(Options opts, Model* m) : model(m), options(std::move(opts)) {
    seed = options.seed;
    frames = options.rarity_frame_num;
    round_limit = options.rarity_round_num;
    restarts = options.rarity_restarts;
    num_latches = model->statevars().size();
    // Rounded up, so a last incomplete group still gets its own byte. With groups of 8, 20 latches
    // take 3 bytes.
    packed_len = (num_latches + group_width - 1) / group_width;
    packed.assign(kInstances, std::vector<unsigned char>(packed_len, 0));
    // One row of counters per group, indexed by the group's bit pattern. The last row may be
    // shorter: 20 latches in groups of 8 give 640 counters, and the third row starts at 512 and
    // needs only 16 entries for its 4 bits.
    counters.assign((1u << group_width) * num_latches / group_width, 0);
    scores.assign(kInstances, 0.0);
    best_states.assign(best_count, {});
}

// Draws one random number per word and input. compute_counterexample repeats these calls with the
// same seed to recover the inputs, so a change in the number or order of draws must hold for both.
void RaritySimulation::generate_random_inputs(std::vector<Value>& inputs, Random& rng) {
    const size_t n = model->inputs().size();
    inputs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Value& v = inputs[i];
        v.resize(kWords);
        for (int w = 0; w < kWords; ++w) v[(size_t)w] = (uint32_t)(rng.next() % 4294967295u);
        // The low four instances get fixed patterns instead of random bits. Bits 0 to 3 of 0xA are
        // 0,1,0,1 and of 0xC are 0,0,1,1, so instance 0 has all inputs 0, instance 1 only the
        // first input 1, instance 2 all but the first 1, and instance 3 all inputs 1.
        v[0] = (v[0] << 4) | (i == 0 ? 0xAu : 0xCu);
    }
}

// A property is violated in an instance whose bit of the property literal is
// 0; the counterexample instance is the lowest such one (of the last
// violated property when every property is examined).
bool RaritySimulation::check_for_counterexample(RaritySim& sim) {
    TimeKeeper t(check_time);
    const auto& props = model->properties();
    for (size_t p = 0; p < props.size(); ++p) {
        // A negative property_index selects all properties; otherwise only the one at that index
        // is examined.
        if (property_index >= 0 && (size_t)property_index != p) continue;
        Aig lit = props[p].aig;
        for (int w = 0; w < kWords; ++w) {
            uint32_t v = sim.word(lit, w);
            if (v == 0xFFFFFFFFu) continue;
            found = true;
            int b = 0;
            while ((v >> b) & 1) ++b;
            // For word 1 with value 0xFFFFFFF7 the loop stops at b = 3, which gives instance 35.
            cex_instance = 32 * w + b;
            break;
        }
    }
    return found;
}

// Ranks the instances by how rarely their latch patterns have occurred and keeps the best_count
// rarest. The counters accumulate over rounds and are not cleared by a restart, so patterns seen
// before a restart still count as familiar.
void RaritySimulation::update_scores(const std::vector<Value>& S) {
    TimeKeeper t(update_scores_time);
    for (int n = 0; n < kInstances; ++n) {
        std::vector<unsigned char>& ps = packed[(size_t)n];
        std::fill(ps.begin(), ps.end(), 0);
        for (uint64_t j = 0; j < num_latches; ++j)
            if (bit(S[j], n)) ps[j / group_width] |= (unsigned char)(1u << (j % group_width));
        // The row stride of 256 fits groups of eight latches. All instances are counted before the
        // first is scored, so a score does not depend on the instance's position.
        for (uint64_t k = 0; k < packed_len; ++k) ++counters[256 * k + ps[k]];
    }
    for (int n = 0; n < kInstances; ++n) {
        double s = 0;
        for (uint64_t k = 0; k < packed_len; ++k) {
            // This is at least 1, since the loop above has just counted this very pattern; the
            // division below is therefore defined.
            double c = counters[256 * k + packed[(size_t)n][k]];
            // Rare groups dominate the sum: groups seen 1 and 2 times give 1 + 0.25 = 1.25, while
            // two groups seen 10 times each give 0.02.
            s += 1.0 / (c * c);
        }
        scores[(size_t)n] = s;
    }
    best_states.clear();
    // The new entry records, by rank, the instance each selected state came from.
    // compute_counterexample follows these entries backwards through the rounds.
    history.emplace_back();
    std::vector<uint64_t>& entry = history.back();
    for (uint64_t b = 0; b < best_count; ++b) {
        double top = -std::numeric_limits<double>::infinity();
        int arg = 0;
        for (int n = 0; n < kInstances; ++n)
            if (scores[(size_t)n] > top) {
                top = scores[(size_t)n];
                arg = n;
            }
        // Takes the winner out of the following passes. Equal scores go to the lower instance, and
        // two instances holding the same state can both be selected, as states are not compared.
        scores[(size_t)arg] = -std::numeric_limits<double>::infinity();
        best_states.push_back(packed[(size_t)arg]);
        entry.push_back((uint64_t)arg);
    }
}

// Unpacks the selected states into the start of the next round. Each rank fills a block of
// consecutive instances: with 4 copies, rank 3 fills instances 12 to 15. Hence instance / copies
// gives back the rank, which compute_counterexample uses.
void RaritySimulation::compute_state(std::vector<Value>& S) {
    S.assign(num_latches, Value(kWords, 0));
    const uint64_t c = best_count;
    // Guards the division below and the case where copies would be 0; the state then stays all
    // zero.
    if (c == 0 || c > (uint64_t)kInstances) return;
    const uint64_t copies = kInstances / c;
    for (uint64_t b = 0; b < c && b < best_states.size(); ++b)
        for (uint64_t j = 0; j < num_latches; ++j) {
            if (!((best_states[b][j / group_width] >> (j % group_width)) & 1)) continue;
            for (uint64_t n = b * copies; n < (b + 1) * copies; ++n) S[j][n / 32] |= 1u << (n % 32);
        }
}

void RaritySimulation::simulate() {
    TimeKeeper t(simulate_time);
    const int verb = options.verb;
    RaritySim sim(model, ValueMgr());
    Random rng((uint64_t)(uint32_t)seed);
    sim.init();
    std::vector<Value> S, inputs;
    sim.get_state(S);
    // Kept for compute_counterexample, which starts its replay here. A restart returns to the same
    // state, so one copy serves for the whole run.
    initial_state = S;
    if (check_for_counterexample(sim)) {
        if (verb > 0) std::cout << "Counterexample found at round <0> iteration [0] depth 0" << std::endl;
        compute_counterexample();
        return;
    }
    const std::vector<Value> zeros(model->inputs().size(), Value(kWords, 0));
    for (int i = 0;;) {
        // With a round_limit of 0 the loop ends only when a counterexample is found.
        if (round_limit != 0 && i + restarts_done * restarts >= round_limit) return;
        if (verb > 0) std::cout << "Rarity simulation round <" << i << "> depth " << reached_depth << std::endl;
        ++reached_round;
        // S already holds concrete states, so the initial-value functions must not be applied
        // again.
        sim.init(S, zeros, false);
        for (int k = 0; k < frames; ++k) {
            generate_random_inputs(inputs, rng);
            sim.step(inputs);
            ++reached_depth;
            sim.get_state(S);
            if (verb > 1)
                std::cout << "Rarity simulation round <" << i << "> iteration [" << k << "] depth " << reached_depth
                          << std::endl;
            if (check_for_counterexample(sim)) {
                if (verb > 0)
                    std::cout << "Counterexample found at round <" << i << "> iteration [" << i * frames + k
                              << "] depth " << reached_depth << std::endl;
                compute_counterexample();
                return;
            }
        }
        // A restart follows round number restarts, so restarts + 1 rounds run between two
        // restarts. Depth and history start anew, as a trace reaches back only to the last
        // restart. The random generator runs on, so the replay has to skip the draws made before
        // it.
        if (restarts > 0 && i == restarts) {
            reached_depth = 0;
            ++restarts_done;
            reached_round = 0;
            best_states.clear();
            history.clear();
            sim.init();
            sim.get_state(S);
            i = 0;
            continue;
        }
        // The order matters: compute_state reads the best_states that update_scores has just
        // filled.
        update_scores(S);
        compute_state(S);
        ++i;
    }
}

// Rebuilds the trace of the violating instance by simulating it alone from the initial state. Only
// the seed, the initial state and the selection history were kept, so the inputs are generated
// again with the same sequence of draws.
bool RaritySimulation::compute_counterexample() {
    if (!found) return false;
    TimeKeeper t(cex_time);
    trace.clear();
    trace.emplace_back();
    const auto& sv = model->statevars();
    const auto& in = model->inputs();
    GenModelSim<xbool::ValueMgr> tsim(model, xbool::ValueMgr());
    std::vector<xbool::value> L, I(in.size(), xbool::X);
    for (size_t j = 0; j < sv.size(); ++j) {
        // Every instance begins in the same state, so word 0 is either all zeros or all ones and
        // one test decides the latch.
        bool one = initial_state[j][0] != 0;
        L.push_back(one ? xbool::T : xbool::F);
        trace[0].push_back(one ? sv[j] : AigManager::aig_not(sv[j]));
    }
    tsim.init(L, I, false);

    std::vector<uint64_t> path{(uint64_t)cex_instance};
    const uint64_t copies = kInstances / best_count;
    // Finds the ancestor in the previous round. With 4 copies, instance 13 descends from rank 3,
    // and the round's entry at 3 names the instance that state was taken from.
    for (auto it = history.rbegin(); it != history.rend(); ++it) path.push_back((*it)[path.back() / copies]);
    std::reverse(path.begin(), path.end());

    Random rng((uint64_t)(uint32_t)seed);
    std::vector<Value> inputs;
    // Number of calls made before the last restart. With restarts = 2, frames = 10 and one restart
    // done, 1 * 3 * 10 = 30 input sets are drawn and dropped.
    const int64_t before = (int64_t)restarts_done * (restarts + 1) * frames;
    for (int64_t s = 0; s < before; ++s) generate_random_inputs(inputs, rng);
    int j = 0;
    size_t p = 0;
    for (int s = 0; s < reached_depth; ++s) {
        generate_random_inputs(inputs, rng);
        // A new round continues in another instance, so the path index moves on before this step's
        // input bits are picked.
        if (j == frames) {
            ++p;
            j = 0;
        }
        for (size_t i = 0; i < in.size(); ++i) {
            bool one = bit(inputs[i], (int)path[p]);
            I[i] = one ? xbool::T : xbool::F;
            // Inputs join the entry of the state they are applied in; the state they lead to opens
            // the next entry.
            trace.back().push_back(one ? in[i] : AigManager::aig_not(in[i]));
        }
        tsim.step(I);
        trace.emplace_back();
        for (Aig l : sv) {
            xbool::value v = tsim.value_of(l);
            if (v == xbool::T) trace.back().push_back(l);
            else if (v == xbool::F) trace.back().push_back(AigManager::aig_not(l));
        }
        ++j;
    }
    // A property literal on a latch reads the state reached by the last
    // step; any other literal (a gate or an input) is read before the
    // latches move, in the state the last step left from under that step's
    // inputs. There the violation is shown at the last but one entry, so
    // the trace ends there: kept one entry longer, the last entry would
    // not violate the property (with inputs i0, i1, latch l := i0 & i1 and
    // bad = i0 & i1 & !l, the trace found in the first step would end in
    // l = 1 where bad is false), and every consumer reads a counterexample
    // as violated at its last step.
    if (reached_depth > 0 && property_index >= 0) {
        Aig lit = model->properties()[(size_t)property_index].aig;
        if (!model->is_statevar(AigManager::node(lit)) && !model->aigmgr().is_const(lit)) trace.pop_back();
    }
    return found;
}

// The trace is filled only by compute_counterexample, so before that, or without a violation, the
// answer is -2. Otherwise out must point to a vector.
int RaritySimulation::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (trace.empty()) return -2;
    if (out != &trace) *out = trace;
    return -1;
}

Stats RaritySimulation::get_stats(const std::string& prefix) {
    Stats s;
    add_stat(s, prefix + "reached_depth", reached_depth);
    add_stat(s, prefix + "reached_round", reached_round);
    add_stat(s, prefix + "restart_num", restarts_done);
    add_stat(s, prefix + "simulate_time", simulate_time);
    add_stat(s, prefix + "update_scores_time", update_scores_time);
    add_stat(s, prefix + "compute_counterexample_time", cex_time);
    add_stat(s, prefix + "check_for_counterexample_time", check_time);
    add_stat(s, prefix + "reached_number_of_restarts", restarts_done);
    // Must stay the last entry: RaritySimulationProver::get_stats takes it off the end and puts it
    // back behind its own prove time.
    add_stat(s, prefix + "memory_used_mb", get_mem_used_bytes() >> 20);
    return s;
}

std::string RaritySimulation::state_to_str(const std::vector<unsigned char>& ps) const {
    std::string r;
    for (uint64_t j = 0; j < num_latches; ++j) r += ((ps[j / group_width] >> (j % group_width)) & 1) ? '1' : '0';
    return r;
}

std::string RaritySimulation::value_to_str(const std::vector<Value>& values, int instance) const {
    std::string r;
    for (const Value& v : values) r += bit(v, instance) ? '1' : '0';
    return r;
}

// Cross-checks the last selection with a separate one-instance simulator. The arguments must be
// the latches before the round's last step and that step's inputs, and best_states must still
// belong to the newest history entry. With no history there is nothing to compare and the result
// is true.
bool RaritySimulation::debug_best_is_reachable(const std::vector<Value>& latches, const std::vector<Value>& inputs) {
    if (history.empty()) return true;
    const std::vector<uint64_t>& entry = history.back();
    const auto& sv = model->statevars();
    AigManager& A = model->aigmgr();
    for (size_t pos = 0; pos < entry.size() && pos < best_states.size(); ++pos) {
        int n = (int)entry[pos];
        GenModelSim<xbool::ValueMgr> tsim(model, xbool::ValueMgr());
        std::vector<xbool::value> L, I(model->inputs().size(), xbool::X);
        for (size_t j = 0; j < sv.size(); ++j) L.push_back(bit(latches[j], n) ? xbool::T : xbool::F);
        tsim.init(L, I, false);
        for (size_t i = 0; i < inputs.size(); ++i) I[i] = bit(inputs[i], n) ? xbool::T : xbool::F;
        tsim.step(I);
        for (size_t j = 0; j < sv.size(); ++j) {
            xbool::value v = tsim.value_of(sv[j]);
            bool x = (best_states[pos][j / group_width] >> (j % group_width)) & 1;
            // Latches and inputs are given concrete values, so an undetermined result also counts
            // as a mismatch.
            if (v == xbool::X) {
                std::cerr << "round " << pos << ", BAD VALUE for state var at " << j << ": " << A.aig2str(sv[j])
                          << " := X" << std::endl;
                return false;
            }
            if ((v == xbool::T) != x) {
                std::cerr << "round " << pos << ", best: " << n << ", BAD VALUE for state var at " << j << ": "
                          << A.aig2str(sv[j]) << " := " << (v == xbool::T ? "T" : "F") << ", x = " << (x ? "1" : "0")
                          << std::endl;
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Engine

RaritySimulationProver::RaritySimulationProver(Options opts, Model* m, uint64_t prop)
    : options(std::move(opts)), model(m), prop_index(prop) {
    relenc = options.rarity_relenc_opt;
}

// When the pattern is recognised, builds a second model in which the matched next-state functions
// are forced to 0 whenever the valid latch's next value is 0, and lets the engine run on that.
// Otherwise the model stays as it is.
void RaritySimulationProver::try_relenc_optimization() {
    TimeKeeper t(relenc_time);
    PatternRel2Fn pat(options, *model);
    performed = false;
    if (!pat.init_flag || !pat.valid_flag) return;
    Model nm;
    AigManager& O = model->aigmgr();
    AigManager& N = nm.aigmgr();
    AigMap copy;
    copy[O.aig_true()] = N.aig_true();
    auto tr = [&](Aig a) -> Aig {
        auto it = copy.find(AigManager::node(a));
        // Returns 0 for a node not copied yet; otherwise the copy with the sign of a carried over.
        return it == copy.end() ? 0 : it->second ^ (a & 1);
    };
    for (Aig x : model->inputs()) {
        Aig v = N.aig_var(AigManager::var_index(x));
        nm.add_aiger_input(v);
        copy[x] = v;
    }
    // Latches are mapped before the gates, since gates can read them; their functions are added
    // only once the gates exist.
    for (Aig l : model->statevars()) copy[l] = N.aig_var(AigManager::var_index(l));
    nm.next_var_index = model->next_var_index;
    nm.aiger_maxvar = model->aiger_maxvar;
    std::vector<Aig> ands(O.begin(), O.end());
    trux::sortimpl::sort(ands.data(), ands.size(), aig_lt);
    for (Aig n : ands) {
        Aig x = tr(AigManager::left(n)), y = tr(AigManager::right(n));
        // A gate with an operand that has no copy is left out, and so in turn are the gates built
        // on it.
        if (x && y) copy[n] = N.aig_and(x, y);
    }
    Aig c = AigManager::node(pat.valid_latch);
    Aig V = tr(model->next_value(c));
    // The valid latch is added first, so latch positions in the new model can differ from those in
    // the original.
    nm.add_aiger_latch(tr(c), tr(model->init_value(c)), V);
    for (Aig l : model->statevars()) {
        if (l == c) continue;
        Aig nv = model->next_value(l);
        Aig f = tr(nv);
        // If V is 0 in a step, f becomes 0 whatever the original function gives; if V is 1, f is
        // unchanged.
        if (pat.l2i.count(AigManager::node(nv))) f = N.aig_and(V, f);
        nm.add_aiger_latch(tr(l), tr(model->init_value(l)), f);
    }
    for (const Property& p : model->properties()) nm.add_aiger_property(tr(p.aig), p.kind);
    nm.set_aiger_constraint(tr(model->constraint()));
    nm.transfer_to(own_model);
    // From here on the engine, its search and the literals of its traces refer to own_model rather
    // than to the model passed in.
    model = &own_model;
    performed = true;
}

RaritySimulationProver::~RaritySimulationProver() { delete search; }

bool RaritySimulationProver::model_has_constraints() const {
    return model->constraint() != model->aigmgr().aig_true();
}

// Simulation can find a violation but cannot prove a property, so the result is 0 or 2, never 1.
// Models with constraints are left undecided because the simulator does not enforce them.
int RaritySimulationProver::prove() {
    TimeKeeper t(prove_time);
    if (model_has_constraints()) return 2;
    // Has to come before the search is created, as the search keeps the model pointer it is given.
    if (relenc) try_relenc_optimization();
    delete search;
    search = new RaritySimulation(options, model);
    if (model->properties()[prop_index].kind == Property::LIVENESS) return 2;
    // The search treats a negative index as all properties, so this assignment limits it to the
    // requested one.
    search->property_index = (int)prop_index;
    search->simulate();
    return search->found ? 0 : 2;
}

int RaritySimulationProver::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (!search) return -2;
    return search->get_counterexample_trace(out);
}

Stats RaritySimulationProver::get_stats() {
    Stats s;
    // Without a search, as before prove() or after it declined a constrained model, the result is
    // empty.
    if (!search) return s;
    Stats inner = search->get_stats("");
    add_stat(s, "performed_relenc_optimization", (int)performed);
    add_stat(s, "relenc_optimization_time", relenc_time);
    // Everything but the final memory entry is copied, so that prove_time lands before it and
    // memory stays last.
    s.insert(s.end(), inner.begin(), inner.end() - 1);
    add_stat(s, "prove_time", prove_time);
    s.push_back(inner.back());
    return s;
}

namespace {
Prover* make_rarity(const std::string&, const Options& o, Model* m, uint64_t p) {
    return new RaritySimulationProver(o, m, p);
}
}  // namespace

// Runs from inside factories(), which sets its builtins flag before calling the register
// functions. The nested call through set_factory therefore just gets the table and does not start
// the registration again.
void register_rarity_engine() { Prover::set_factory("rarity", make_rarity); }

}  // namespace grendal
