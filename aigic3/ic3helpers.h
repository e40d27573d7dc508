// Small value types and helpers of the IC3 engine: cubes with their literal
// order and subsumption test, frame cubes, proof obligations and their queue,
// the combinational cone-of-influence manager, the k-liveness counter, the
// library's pseudo-random generator and three-valued model simulation.
//
// A cube is a vector of AIG literals standing for their conjunction; cubes
// stored in frames are sorted ascending by node id (aig_lt).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "aigic3/aig.h"

namespace grendal {

class Model;

typedef std::vector<Aig> Cube;

// Node-id order of literals; a literal and its complement are equivalent.
inline bool aig_lt(Aig a, Aig b) { return AigManager::id(a) < AigManager::id(b); }

// Every literal of a occurs in b (same polarity). With sorted, both cubes
// are sorted by aig_lt and the test is a merge.
bool subsumes(const Cube& a, const Cube& b, bool sorted);

struct FrameCube {
    Cube cube;
    uint64_t abstraction = 0;  // 0 for the empty cube, 1 otherwise
    bool active = true;

    FrameCube() {}
    explicit FrameCube(const Cube& c) : cube(c) { calc_abstraction(); }
    void calc_abstraction() { abstraction = cube.empty() ? 0 : 1; }
    bool subsumes(const FrameCube& other) const;
};

struct ProofObligation {
    const Cube* cube;  // not owned
    Cube inputs;       // inputs of the step from this cube into the parent's
    int level;
    int id;
    ProofObligation* parent = nullptr;  // not owned

    ProofObligation(const Cube* c, int l, int i) : cube(c), level(l), id(i) {}
    uint64_t length() const;
};

// Binary heap of obligations; the front has the lowest level and, among
// those, the highest id (the one created last).
class ProofObligationQueue {
public:
    struct ProofObligation_lt {
        bool operator()(const ProofObligation* a, const ProofObligation* b) const {
            return a->level > b->level || (a->level == b->level && a->id < b->id);
        }
    };
    void push(ProofObligation* o);
    ProofObligation* top() const { return heap.front(); }
    void pop();
    bool empty() const { return heap.empty(); }
    size_t size() const { return heap.size(); }
    void clear() { heap.clear(); }

    std::vector<ProofObligation*> heap;
};

// The library's generator: 48-bit linear congruential, bits 16..47 drawn.
inline uint32_t random_draw(uint64_t& state) {
    state = (state * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1);
    return (uint32_t)(state >> 16);
}
// The same generator as an object: the state keeps the bits above 47
// (only bit 49 is cleared), which never reach the drawn bits 16..47, so the
// draws equal those of random_draw from the same seed.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint32_t next() {
        state = (state * 25214903917ULL + 11) & 0xFFFDFFFFFFFFFFFFULL;
        return (uint32_t)(state >> 16);
    }
    uint64_t state;
};
template <class T>
void random_shuffle(std::vector<T>& v, uint64_t& state) {
    size_t n = v.size();
    for (size_t k = 0; k < n; ++k) {
        size_t j = k + random_draw(state) % (n - k);
        std::swap(v[k], v[j]);
    }
}

// Combinational supports of AIG nodes (leaves: inputs, latches, next-state
// variables, the constant), cached per node, used to drop predecessor
// literals that cannot influence a successor.
class COIManager {
public:
    typedef std::unordered_set<Aig> NodeSet;
    explicit COIManager(Model* m) : model(m) {}
    void init(Aig prop);
    void filter(Cube& cube, const std::vector<Aig>* targets);
    void get_coi(const std::vector<Aig>& lits, bool use_next, NodeSet& out);
    void do_compute(NodeSet& out);
    const NodeSet& support(Aig node);

    Model* model;
    bool ready = false;
    std::unordered_map<Aig, NodeSet> support_cache;
    NodeSet constraint_support;
    std::vector<Aig> stack;
    NodeSet visited;
};

// Unary counter of failures of a liveness formula p: after n increments the
// signal p or b_1 or ... or b_n holds in every reachable state exactly when p
// fails at most n times on every path.
class KLivenessCounter {
public:
    void init(Model* m, Aig p);
    Aig increment(Model* m);
    std::unordered_map<Aig, Aig> getsubst(Model* m, uint32_t k) const;

    uint32_t count = 0;
    Aig signal = 0;
    std::vector<Aig> latches;
};

namespace xbool {
enum value : uint32_t { F = 0, T = 1, X = 2 };
struct ValueMgr {
    typedef value Value;
    static value neg(value v) { return v == X ? X : (value)(1 - v); }
    static value conj(value a, value b) {
        if (a == F || b == F) return F;
        if (a == T && b == T) return T;
        return X;
    }
};
}  // namespace xbool

// Cycle-by-cycle simulation of a model over its whole AIG store. Gates are
// evaluated in ascending id order, which is topological.
template <class VM>
class GenModelSim {
public:
    typedef typename VM::Value Value;
    GenModelSim(Model* m, const VM& vm);
    void init(const std::vector<Value>& latches, const std::vector<Value>& inputs, bool use_initial);
    void step(const std::vector<Value>& inputs);
    Value value_of(Aig lit) {
        Value v = values[lit];
        return AigManager::is_neg(lit) ? VM::neg(v) : v;
    }
    // One character per value: '0', '1', 'x' for anything else (ternary
    // instance only).
    static std::string state2str(const std::vector<Value>& st);

    Model* model;
    std::vector<Value> state;
    AigIdMap<Value> values;
    std::vector<Aig> gates;

private:
    void eval_gates();
};

template <>
std::string GenModelSim<xbool::ValueMgr>::state2str(const std::vector<xbool::value>& st);
extern template class GenModelSim<xbool::ValueMgr>;

}  // namespace grendal
