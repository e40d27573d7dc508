// Sequential simplification in front of the engines: latches found
// constant or equivalent to other latches (by ternary simulation, and by van
// Eijk's induction over candidate classes from random simulation) are
// substituted, then the model is cut to the cone of influence of its
// properties. Variable numbers are kept, so a counterexample of the
// simplified model names the input model's inputs and latches, and the
// simplifier completes it by simulating the input model. What was assumed
// is recorded as invariants over the input model's latches, for the
// certificate checker. Temporal decomposition makes the states reachable in
// exactly N steps the initial states; counterexamples of a decomposed model
// get their first N steps back from a bounded search on the input model.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "aigic3/aig.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"

namespace grendal {

// Node-index order of literals (the complement bit ignored).
struct AigLess {
    bool operator()(Aig a, Aig b) const { return AigManager::id(a) < AigManager::id(b); }
};

// Three-valued simulation from the initial states with all inputs X, until
// a ternary state repeats, all latches are X, or (past the widening
// threshold, every tenth step) a widened state repeats.
class TSim {
public:
    // Per latch: bit 7 set once the latch was X; bits 0-6 its constant value
    // so far, 2 once it varied. Values: 0, 1, 2, 130.
    typedef uint8_t ValInfo;
    TSim(Model* m, int verb) : model(m), verbosity(verb) {}
    void simulate(int threshold);
    int get_cycle_start() const { return cycle_start; }
    Aig is_const(Aig latch) const;
    bool is_concrete(Aig latch) const;
    Aig get_reached(const std::unordered_map<Aig, Aig>* equivalent) const;
    void extract_concrete_states(std::vector<std::vector<bool>>* out) const;
    uint64_t abstract_cur_state(std::vector<xbool::value>& cur, const std::vector<xbool::value>& prev);

    // Hash and equality of state indices, read from the recorded states:
    // h = h * 5 + v over the values of a state.
    struct StateIdx_hash_eq {
        const std::vector<std::vector<xbool::value>>& states;
        size_t operator()(size_t i) const {
            uint64_t h = 0;
            for (xbool::value v : states[i]) h = h * 5 + v;
            return (size_t)h;
        }
        bool operator()(size_t a, size_t b) const { return states[a] == states[b]; }
    };

private:
    Model* model;
    int verbosity;
    std::vector<std::vector<xbool::value>> states;
    std::unordered_map<Aig, ValInfo> info;
    int cycle_start = -1;
};

// A copy of a model cut to the cone of influence of a list of properties
// (all of them when the list is empty) and of the constraint. The copy keeps
// every property of the model whose literal lies in that cone, in order;
// kept_index() then tells where property i of the model went (-1: dropped).
// Latches given to keep_latches stay in the copy whatever the cone holds.
class Coi {
public:
    explicit Coi(Model* m) : model(m) {}
    Model* simplify(const std::vector<Property>& props);
    int kept_index(size_t i) const { return i < kept.size() ? kept[i] : -1; }
    void keep_latches(const std::vector<Aig>& latches) { keep = latches; }

private:
    Model* model;
    Model result;
    std::vector<int> kept;
    std::vector<Aig> keep;
};

// Copies `src` into the empty `dst`, each latch with an entry in `subst`
// replaced by that literal; `subst` gets the translation of every node.
void copy_with_subst(Model& src, Model& dst, AigMap& subst, const std::vector<Aig>* init_values,
                     const std::vector<Property>* props);
bool get_equivalence_classes(const std::unordered_map<Aig, Aig>& eq_map,
                             std::map<Aig, std::vector<Aig>, AigLess>& eq_classes);
bool refine_rand_sim(Model& m, std::unordered_map<Aig, Aig>& eq_map,
                     std::map<Aig, std::vector<Aig>, AigLess>& classes, int seed);

class SeqSimpl {
public:
    SeqSimpl(const Options& opts, Model* model);
    ~SeqSimpl();
    SeqSimpl(const SeqSimpl&) = delete;
    SeqSimpl& operator=(const SeqSimpl&) = delete;

    Model* simplify();
    int get_td_depth() const { return td_depth; }
    bool get_td_applied() const { return td_applied; }
    bool get_latches_substituted() const { return latches_substituted; }
    Model* td();
    void get_trace(size_t prop, const std::vector<std::vector<Aig>>& trace, int loop,
                   std::vector<std::vector<Aig>>& out, int& out_loop);
    Aig get_simpl_invariant(bool inductive) const;

    // Most literals a completed lasso may hold: a lasso whose loop would
    // have to be repeated past it is not mapped (get_trace leaves the
    // output empty with the loop index -2).
    size_t lasso_literal_limit = size_t(1) << 24;

    int compute_td_depth(int cycle_start) const;
    bool do_temporal_decomposition(Model& m, int depth);
    bool check_td_factor(const Model& before, const Model& after) const;

private:
    bool do_model_simplification(Model& in, Model& out, int* cycle_start);
    bool do_simpl_tsim(Model& in, Model& out, int* cycle_start);
    bool do_simpl_vaneijk(Model& in, Model& out);
    bool merge_equivalent_latches(Model& in, Model& out);
    void reduce_coi(Model& m) const;
    // Which invariants a conjunct joins: `simpl_invariant`, the reached
    // bound `simpl_invariant_reached`, or both.
    enum class Invariant { Simpl, Reached, Both };
    void add_invariant(Model& from, Aig inv, Invariant which);

    Options opts;
    Model* model;
    Model* simplified_model = nullptr;
    int verbosity = 0;
    bool use_tsim_constants = true;
    bool use_tsim_equivalences = true;
    int td_max = 0, td_min = 0;
    bool simplified = false;
    bool latches_substituted = false;
    int td_depth = -1;
    bool td_applied = false;
    Aig simpl_invariant = 0, simpl_invariant_reached = 0;
};

// Completes a trace by simulating the model: inputs and initial latch values
// are taken from the trace where it mentions them (by variable index), the
// rest defaults to false (uninitialised latches) or the latch's initial
// value; every step lists every input and latch of the model.
void simulate_trace(Model& model, const std::vector<std::vector<Aig>>& trace,
                    std::vector<std::vector<Aig>>& out);

}  // namespace grendal
