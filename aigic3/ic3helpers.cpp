// Cubes, obligations, cone of influence, k-liveness counter and three-valued
// simulation of the IC3 engine. Walks over AIG cones use explicit stacks.
#include "aigic3/ic3helpers.h"

#include <algorithm>

#include "aigic3/model.h"
#include "base/Sort.h"

namespace grendal {

// Supplies the operations an IC3 search repeats: testing whether one cube covers another, ordering
// pending obligations, trimming cubes to literals that matter, and simulating the model. The cone
// code funnels through do_compute, which drains a stack seeded by its caller, and support caches
// the result per node for filter and get_coi. COIManager::init must run before filter has any
// effect. The simulator loads latches and inputs, evaluates the gates, then reads the new latch
// values from them.
bool subsumes(const Cube& a, const Cube& b, bool sorted) {
    if (b.size() < a.size()) return false;
    if (a.empty()) return true;
    if (sorted) {
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            if (a[i] == b[j]) {
                ++i;
                ++j;
            } else if (AigManager::id(a[i]) < AigManager::id(b[j])) {
                // Ids in b only grow from here, so a[i] can no longer turn up.
                return false;
            } else {
                // Also taken when both literals share a node but differ in sign: for a = {!x} and
                // b = {x}, j runs out with i at 0 and the result is false.
                ++j;
            }
        }
        return i == a.size();
    }
    for (Aig x : a)
        if (std::find(b.begin(), b.end(), x) == b.end()) return false;
    return true;
}

bool FrameCube::subsumes(const FrameCube& other) const {
    if (other.cube.size() < cube.size()) return false;
    // An empty cube has abstraction 0, so here it covers only other empty cubes, while the free
    // function lets it cover any cube.
    if (abstraction != other.abstraction) return false;
    return grendal::subsumes(cube, other.cube, true);
}

uint64_t ProofObligation::length() const {
    uint64_t n = 1;
    for (const ProofObligation* p = parent; p; p = p->parent) ++n;
    return n;
}

void ProofObligationQueue::push(ProofObligation* o) {
    heap.push_back(o);
    std::push_heap(heap.begin(), heap.end(), ProofObligation_lt());
}

void ProofObligationQueue::pop() {
    // The heap must not be empty. Level and id of a queued obligation must stay fixed, since the
    // heap order rests on them.
    std::pop_heap(heap.begin(), heap.end(), ProofObligation_lt());
    heap.pop_back();
}

// ---------------------------------------------------------------------------
// Cone of influence

void COIManager::do_compute(NodeSet& out) {
    visited.clear();
    while (!stack.empty()) {
        Aig n = stack.back();
        stack.pop_back();
        // A node shared by several gates is expanded once, so the walk grows with the cone's nodes
        // and not with its paths.
        if (!visited.insert(n).second) continue;
        if (AigManager::is_and(n)) {
            stack.push_back(AigManager::node(AigManager::right(n)));
            stack.push_back(AigManager::node(AigManager::left(n)));
        } else {
            out.insert(n);
        }
    }
}

const COIManager::NodeSet& COIManager::support(Aig n) {
    n = AigManager::node(n);
    auto it = support_cache.find(n);
    if (it != support_cache.end()) return it->second;
    // Rehashing an unordered_map does not move its elements, so returned references last until
    // init clears the cache.
    NodeSet& s = support_cache[n];
    stack.assign(1, n);
    do_compute(s);
    return s;
}

void COIManager::init(Aig) {
    support_cache.clear();
    constraint_support.clear();
    Aig c = model->constraint();
    if (c != model->aigmgr().aig_true()) {
        stack.assign(1, AigManager::node(c));
        do_compute(constraint_support);
    }
    ready = true;
}

void COIManager::filter(Cube& cube, const std::vector<Aig>* targets) {
    if (!ready || !targets || cube.empty()) return;
    size_t k = 0;
    for (size_t i = 0; i < cube.size(); ++i) {
        Aig m = AigManager::node(cube[i]);
        bool keep = false;
        for (Aig t : *targets)
            if (support(t).count(m)) {
                keep = true;
                break;
            }
        if (!keep) keep = constraint_support.count(m) != 0;
        // k never passes i, so no unread literal is overwritten, and a sorted cube stays sorted.
        if (keep) cube[k++] = cube[i];
    }
    cube.resize(k);
}

void COIManager::get_coi(const std::vector<Aig>& lits, bool use_next, NodeSet& out) {
    for (Aig l : lits) {
        Aig x = use_next ? model->next_value(AigManager::node(l)) : l;
        const NodeSet& s = support(x);
        out.insert(s.begin(), s.end());
    }
    out.insert(constraint_support.begin(), constraint_support.end());
}

// ---------------------------------------------------------------------------
// k-liveness counter

void KLivenessCounter::init(Model*, Aig p) {
    count = 0;
    signal = p;
}

Aig KLivenessCounter::increment(Model* m) {
    AigManager& A = m->aigmgr();
    auto NOT = AigManager::aig_not;
    ++count;
    Aig b = A.aig_var(m->next_var_index++);
    latches.push_back(b);
    Aig s = signal;
    // Next value of b, (s and b) or (not s and false), so b drops for good once the old signal
    // fails. With b starting at 1 and p = 1,0,1,0, b runs 1,1,0,0 and the new signal 1,1,1,0: the
    // first failure is absorbed, the second shows.
    Aig ite = NOT(A.aig_and(NOT(A.aig_and(s, b)), NOT(A.aig_and(NOT(s), A.aig_false()))));
    m->add_aiger_latch(b, A.aig_true(), ite);
    signal = NOT(A.aig_and(NOT(s), NOT(b)));
    return b;
}

std::unordered_map<Aig, Aig> KLivenessCounter::getsubst(Model* m, uint32_t k) const {
    std::unordered_map<Aig, Aig> out;
    AigManager& A = m->aigmgr();
    // With three latches and k = 1, the first maps to false and the other two to true.
    for (size_t i = 0; i < latches.size(); ++i) out[latches[i]] = i < k ? A.aig_false() : A.aig_true();
    return out;
}

// ---------------------------------------------------------------------------
// Simulation

template <class VM>
GenModelSim<VM>::GenModelSim(Model* m, const VM&) : model(m) {
    AigManager& A = m->aigmgr();
    for (Aig g : A) gates.push_back(g);
    // One pass in this order finds both operands of a gate already evaluated. Gates added to the
    // manager later are not in this list.
    trux::sortimpl::sort(gates.data(), gates.size(), aig_lt);
    values.data_.assign(A.get_next_id(), (Value)xbool::X);
}

template <class VM>
void GenModelSim<VM>::eval_gates() {
    for (Aig g : gates) {
        Aig l = AigManager::left(g), r = AigManager::right(g);
        values[g] = VM::conj(value_of(l), value_of(r));
    }
}

template <class VM>
void GenModelSim<VM>::init(const std::vector<Value>& L, const std::vector<Value>& I, bool use_initial) {
    const auto& sv = model->statevars();
    const auto& in = model->inputs();
    state.clear();
    values[model->aigmgr().aig_true()] = (Value)xbool::T;
    for (size_t i = 0; i < L.size(); ++i) {
        values[sv[i]] = L[i];
        state.push_back(L[i]);
    }
    for (size_t i = 0; i < I.size(); ++i) values[in[i]] = I[i];
    eval_gates();
    if (use_initial && !state.empty()) {
        // Initial-value formulas are read from the gates just evaluated under L and I, before any
        // latch is overwritten.
        for (size_t i = 0; i < state.size(); ++i) state[i] = value_of(model->init_value(sv[i]));
        for (size_t i = 0; i < state.size(); ++i) values[sv[i]] = state[i];
    }
}

template <class VM>
void GenModelSim<VM>::step(const std::vector<Value>& I) {
    const auto& sv = model->statevars();
    const auto& in = model->inputs();
    values[model->aigmgr().aig_true()] = (Value)xbool::T;
    for (size_t i = 0; i < state.size(); ++i) values[sv[i]] = state[i];
    for (size_t i = 0; i < I.size(); ++i) values[in[i]] = I[i];
    eval_gates();
    // All next values are read before any latch is written. If two latches swap, 1,0 becomes 0,1;
    // a single combined loop would give 0,0. Gate values still belong to the finished cycle
    // afterwards.
    for (size_t i = 0; i < state.size(); ++i) state[i] = value_of(model->next_value(sv[i]));
    for (size_t i = 0; i < state.size(); ++i) values[sv[i]] = state[i];
}

template <>
std::string GenModelSim<xbool::ValueMgr>::state2str(const std::vector<xbool::value>& st) {
    std::string r;
    for (xbool::value v : st) r += v == xbool::F ? '0' : v == xbool::T ? '1' : 'x';
    return r;
}

template class GenModelSim<xbool::ValueMgr>;

}  // namespace grendal
