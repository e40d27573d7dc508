// Rarity-guided random simulation: 3200 runs of the model at once, bit-
// parallel (bit b of word w of a signal's value is instance 32w + b). The
// search goes in rounds of A steps under fresh random inputs, checking the
// property after every step; at the end of a round the 50 states whose latch
// bytes were seen least often so far are kept and each restarts 64
// instances. The engine never proves a property: it finds a counterexample
// or stays undecided. A violating instance's history is rebuilt from the
// selections and the seeded generator and replayed by ternary simulation.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/prover.h"

namespace grendal {

class RaritySimulation {
public:
    static constexpr int WORDS = 100;
    static constexpr int INSTANCES = 32 * WORDS;
    typedef std::vector<uint32_t> Value;  // WORDS words
    // Word-by-word operations over whole values; holds no data.
    struct ValueMgr {
        typedef Value Value_;
        static Value const_true() { return Value(WORDS, ~0u); }
        static Value const_false() { return Value(WORDS, 0u); }
        static void neg(Value& v) {
            for (uint32_t& w : v) w = ~w;
        }
        // out := a AND b, as many words as a; out may be a or b.
        static void conj(Value& out, const Value& a, const Value& b) {
            out.resize(a.size());
            for (size_t w = 0; w < a.size(); ++w) out[w] = a[w] & b[w];
        }
    };

    RaritySimulation(Options opts, Model* model);
    RaritySimulation(const RaritySimulation&) = delete;
    RaritySimulation& operator=(const RaritySimulation&) = delete;

    void simulate();
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out);
    Stats get_stats(const std::string& prefix);

    std::string state_to_str(const std::vector<unsigned char>& packed) const;
    std::string value_to_str(const std::vector<Value>& values, int instance) const;
    bool debug_best_is_reachable(const std::vector<Value>& latches, const std::vector<Value>& inputs);

    bool found = false;
    int property_index = -1;
    int reached_depth = 0;
    int reached_round = -1;
    int restarts_done = 0;

private:
    friend class RaritySimulationProver;
    void generate_random_inputs(std::vector<Value>& inputs, Random& rng);
    void update_scores(const std::vector<Value>& S);
    void compute_state(std::vector<Value>& S);
    bool check_for_counterexample(GenModelSim<ValueMgr>& sim);
    bool compute_counterexample();

    Model* model;
    Options options;
    int seed;
    int frames;      // A, steps per round
    int round_limit;
    int restarts;    // N
    int cex_instance = 0;
    std::vector<std::vector<Aig>> trace;
    uint64_t group_width = 8;
    uint64_t num_latches;
    uint64_t packed_len;
    std::vector<Value> initial_state;
    std::list<std::vector<uint64_t>> history;
    uint64_t best_count = 50;
    std::vector<std::vector<unsigned char>> best_states;
    std::vector<std::vector<unsigned char>> packed;
    std::vector<int> counters;
    std::vector<double> scores;
    double simulate_time = 0, update_scores_time = 0, cex_time = 0, check_time = 0;
};

// The bit-parallel instance of the model simulator: the value of a signal
// is WORDS words, one bit per instance. The AND nodes are sorted once at
// construction; two scratch values carry the operands of every node, so a
// step allocates nothing beyond the nodes' own entries.
template <>
class GenModelSim<RaritySimulation::ValueMgr> {
public:
    typedef RaritySimulation::Value Value;
    typedef RaritySimulation::ValueMgr VM;
    static constexpr int W = RaritySimulation::WORDS;
    GenModelSim(Model* m, const VM& vm);
    void init();
    void init(const std::vector<Value>& latches, const std::vector<Value>& inputs, bool use_init);
    void step(const std::vector<Value>& inputs);
    void get_state(std::vector<Value>& out) const;
    // Word w of a literal's value (complemented for a negated literal).
    uint32_t word(Aig lit, int w) const {
        const uint64_t id = AigManager::id(lit);
        const uint32_t v = id < values.size() && (size_t)w < values.data_[id].size() ? values.data_[id][(size_t)w] : 0u;
        return AigManager::is_neg(lit) ? ~v : v;
    }

private:
    // Copies the value of a literal into out, complemented when negated.
    void read(Aig lit, Value& out);
    void eval_gates();

    Model* model;
    VM vm;
    std::vector<Value> state;
    AigIdMap<Value> values;
    std::vector<Aig> gates;
    Value scratch_left, scratch_right;
};

class RaritySimulationProver : public Prover {
public:
    RaritySimulationProver(Options opts, Model* model, uint64_t prop);
    ~RaritySimulationProver() override;
    RaritySimulationProver(const RaritySimulationProver&) = delete;
    RaritySimulationProver& operator=(const RaritySimulationProver&) = delete;

    int prove() override;
    Stats get_stats() override;
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override;
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

    bool model_has_constraints() const;
    // Recodes a model that comes from a relational encoding: latches that
    // store an input take it only in steps where the valid latch's next
    // value is true. Replaces the model by the recoded one when the
    // pattern is found.
    void try_relenc_optimization();

private:
    Options options;
    Model* model;
    Model own_model;
    uint64_t prop_index;
    RaritySimulation* search = nullptr;
    bool relenc;  // "-rarity-relenc-opt"
    bool performed = false;
    double prove_time = 0, relenc_time = 0;
};

}  // namespace grendal
