// Cut enumeration pieces of the cut-based CNF conversion: parent counts,
// merging and dominance filtering of four-leaf cuts, truth tables over a
// cut's leaves, support minimisation, the cost-based choice of one cut per
// node and the collection of the mapped nodes.
#include "smt/aig/aigcnf.h"
#include "base/Sort.h"

namespace trux {

using aigcnf::handle;
using aigcnf::node;
using aigcnf::trivial_cut;
using Node = AigManager::Node;
using Cut = AigManager::Cut;

namespace {
inline uint64_t id_of(uint64_t h) { return node(h)->id; }
// Leaves may share a bit (handles 64 and 96 both give bit 0), so a missing bit proves a leaf
// absent while a set bit proves nothing.
inline uint32_t sig_of(uint64_t h) { return 1u << (h % 32); }
// Orders nodes by decreasing id.
struct RevAigId_lt {
    bool operator()(const Node *a, const Node *b) const { return a->id > b->id; }
};
inline bool contains(const Cut &c, uint64_t leaf)
{
    for (int i = 0; i < c.size; ++i)
        if (c.leaves[i] == leaf) return true;
    return false;
}
} // namespace

namespace aigcnf {

// Bounds the work on large cones: a node tries up to K * K pairs of child cuts, 100 for K = 10 but
// 16 for K = 4. A size of 100000 still gives 10, 100001 gives 8.
size_t cut_limit(size_t n)
{
    if (n <= 100000) return 10;
    if (n <= 500000) return 8;
    if (n <= 1000000) return 5;
    return 4;
}

// Bit m of a table is the value under assignment m, where bit i of m is the value of leaf i.
// 0xAAAA has the odd bits set, so it equals leaf 0.
Cut trivial_cut(const Node *n)
{
    Cut c{0xAAAA, 1, sig_of(handle(n)), {handle(n), 0, 0, 0}};
    return c;
}

} // namespace aigcnf

// Counts parent edges inside the cone of root, not elsewhere in the manager. It adds to what the
// map holds, so callers pass an empty one.
void AigManager::find_parents(std::vector<Edge> &stack, Edge root, ParentMap &counts)
{
    counts[root] = 0;
    hsh::HashSet<uint64_t> seen;
    stack.clear();
    stack.push_back(root);
    while (!stack.empty()) {
        Edge e = stack.back();
        stack.pop_back();
        Node *n = AigManager::node_of(e);
        // Without this, a shared node would count its child edges once per path.
        if (!seen.insert(handle(n)).second) continue;
        if (AigManager::is_and(n)) {
            stack.push_back(n->left);
            stack.push_back(n->right);
            ++counts[handle(AigManager::node_of(n->left))];
            ++counts[handle(AigManager::node_of(n->right))];
        }
    }
}

// Union of two leaf sets, false when it exceeds four; out may then be partly written. Relies on
// leaves being ordered by decreasing id and keeps that order. The truth table stays 0 until
// cut_compute_truth_table supplies it.
bool AigManager::merge_cuts(const Cut &a, const Cut &b, Cut &out)
{
    const Cut &S = a.size < b.size ? a : b;
    const Cut &G = a.size < b.size ? b : a;
    if (G.size == 4 && S.size == 4) {
        // Two full cuts fit together just when they are equal, and their common order allows a
        // slot-by-slot comparison.
        if (G.signature != S.signature) return false;
        for (int i = 0; i < 4; ++i)
            if (G.leaves[i] != S.leaves[i]) return false;
        out = G;
    } else if (G.size == 4) {
        if (S.signature & ~G.signature) return false;
        for (int i = 0; i < S.size; ++i)
            if (!contains(G, S.leaves[i])) return false;
        out = G;
    } else {
        int i = 0, j = 0, k = 0;
        while (i < a.size || j < b.size) {
            uint64_t next;
            if (j >= b.size || (i < a.size && id_of(a.leaves[i]) > id_of(b.leaves[j]))) {
                next = a.leaves[i++];
            } else if (i >= a.size || id_of(b.leaves[j]) > id_of(a.leaves[i])) {
                next = b.leaves[j++];
            } else {
                // Equal ids mean a shared leaf, taken once while both sides advance: ids 9, 5 and
                // 7, 5 give 9, 7, 5.
                next = a.leaves[i++];
                ++j;
            }
            if (k == 4) return false;
            out.leaves[k++] = next;
        }
        out.size = static_cast<int16_t>(k);
    }
    out.signature = a.signature | b.signature;
    out.truth_table = 0;
    return true;
}

// A cut makes any cut with a superset of its leaves needless. For c = {a, b}, a listed {a, b, d}
// is removed, while a listed {a} returns true: c is not wanted. Adding c is left to the caller.
bool AigManager::filter_cut(const Cut &c, std::vector<Cut> &list)
{
    for (size_t i = 0; i < list.size();) {
        const Cut &d = list[i];
        if (c.size < d.size && !(c.signature & ~d.signature)) {
            bool all = true;
            for (int k = 0; k < c.size && all; ++k) all = contains(d, c.leaves[k]);
            if (all) {
                // The last entry fills the gap and is tested next, as i stays. The trivial cut
                // keeps index 0 unless c is empty.
                list[i] = list.back();
                list.pop_back();
                continue;
            }
        }
        if (c.size >= d.size && !(d.signature & ~c.signature)) {
            bool all = true;
            for (int k = 0; k < d.size && all; ++k) all = contains(c, d.leaves[k]);
            if (all) return true;
        }
        ++i;
    }
    return false;
}

// Drops leaves the function does not depend on and returns true if the cut changed. Without
// allow_empty, a constant function keeps its leaves.
bool AigManager::cut_minimize_support(Cut &c, bool allow_empty)
{
    static const uint16_t masks[4] = {0x5555, 0x3333, 0x0F0F, 0x00FF};
    uint16_t t = c.truth_table;
    bool needed[4];
    int nneeded = 0;
    for (int i = 0; i < c.size; ++i) {
        int sh = 1 << i;
        // Compares the half of the table where leaf i is 1 with the half where it is 0. For 0xAAAA
        // over two leaves, leaf 0 compares 0x5555 with 0 and is needed; leaf 1 compares 0x2222
        // with itself and goes.
        needed[i] = ((t >> sh) & masks[i]) != (t & masks[i]);
        nneeded += needed[i];
    }
    if (nneeded == c.size) return false;
    if (nneeded == 0 && !allow_empty) return false;
    int idx[4];
    int k = 0;
    for (int i = 0; i < c.size; ++i)
        if (needed[i]) idx[k++] = i;
    uint16_t nt = 0;
    // Reads the old table with the dropped leaves at 0, which cannot change the value. Keeping
    // just leaf 1 of 0xCCCC, m = 1 reads bit 2 and the result is 0xAAAA.
    for (int m = 0; m < 16; ++m) {
        int om = 0;
        for (int j = 0; j < k; ++j)
            if ((m >> j) & 1) om |= 1 << idx[j];
        if ((t >> om) & 1) nt |= static_cast<uint16_t>(1u << m);
    }
    uint64_t leaves[4] = {0, 0, 0, 0};
    uint32_t sig = 0;
    for (int j = 0; j < k; ++j) {
        leaves[j] = c.leaves[idx[j]];
        sig |= sig_of(leaves[j]);
    }
    for (int j = 0; j < 4; ++j) c.leaves[j] = leaves[j];
    c.size = static_cast<int16_t>(k);
    c.signature = sig;
    c.truth_table = k == 0 ? (nt & 1 ? 0xFFFF : 0) : nt;
    return true;
}

namespace {
// Rewrites a's table over the leaves of out, which must include a's. For a = {y} with 0xAAAA and
// out = {x, y}, y sits at position 1 and the table becomes 0xCCCC.
uint16_t expand(const Cut &out, const Cut &a)
{
    int pos[4];
    for (int j = 0; j < a.size; ++j) {
        pos[j] = 0;
        for (int p = 0; p < out.size; ++p)
            if (out.leaves[p] == a.leaves[j]) pos[j] = p;
    }
    uint16_t r = 0;
    for (int m = 0; m < 16; ++m) {
        int am = 0;
        for (int j = 0; j < a.size; ++j)
            if ((m >> pos[j]) & 1) am |= 1 << j;
        if ((a.truth_table >> am) & 1) r |= static_cast<uint16_t>(1u << m);
    }
    return r;
}
} // namespace

// Tables can be combined bitwise once both range over the leaves of out. For x & ~y over {x, y}:
// 0xAAAA & 0x3333 = 0x2222.
uint16_t AigManager::cut_compute_truth_table(const Cut &out, const Cut &a, bool a_neg, const Cut &b, bool b_neg)
{
    uint16_t x = expand(out, a), y = expand(out, b);
    if (a_neg) x = static_cast<uint16_t>(~x);
    if (b_neg) y = static_cast<uint16_t>(~y);
    return static_cast<uint16_t>(x & y);
}

// Visits children first, as a cut's cost includes its leaves' costs. It reorders the lists, so
// enumeration must be complete before it runs.
void AigManager::compute_best_cuts(std::vector<Edge> &stack, Edge root, CutMap &cuts, const ParentMap &counts,
                                   const SopTable &sop)
{
    hsh::HashMap<uint64_t, uint32_t> cost;
    std::vector<Node *> st(1, AigManager::node_of(root));
    (void)stack;
    while (!st.empty()) {
        Node *n = st.back();
        uint64_t h = handle(n);
        if (cost.count(h)) {
            st.pop_back();
            continue;
        }
        std::vector<Cut> &list = cuts.find(h)->second;
        if (list.size() == 1 || !AigManager::is_and(n)) {
            cost[h] = 0;
            st.pop_back();
            continue;
        }
        Node *nl = AigManager::node_of(n->left), *nr = AigManager::node_of(n->right);
        bool hl = cost.count(handle(nl)) != 0, hr = cost.count(handle(nr)) != 0;
        if (!hl || !hr) {
            if (!hl) st.push_back(nl);
            if (!hr) st.push_back(nr);
            continue;
        }
        st.pop_back();
        size_t best = 0;
        uint32_t best_cost = 0, best_weight = 0;
        // Index 0 is the trivial cut, which would define the node by itself, so best == 0 can
        // stand for nothing chosen yet.
        for (size_t i = 1; i < list.size(); ++i) {
            const Cut &c = list[i];
            // Ten per clause that aig2cnf_ls would write: a two-input AND takes 1 + 2 clauses, so
            // 30.
            uint32_t cc = 10 * static_cast<uint32_t>(sop[c.truth_table].size() +
                                                     sop[static_cast<uint16_t>(~c.truth_table)].size());
            uint32_t w = 0;
            for (int k = 0; k < c.size; ++k) {
                auto pc = counts.find(c.leaves[k]);
                uint32_t r = pc == counts.end() ? 0 : pc->second;
                auto lc = cost.find(c.leaves[k]);
                uint32_t lcost = lc == cost.end() ? 0 : lc->second;
                // A leaf's cost is split among its parents: 30 with two parents adds 15.
                cc += r == 0 ? lcost : lcost / r;
                w += r;
            }
            // On equal cost, the cut whose leaves have more parents in total wins.
            if (best == 0 || cc < best_cost || (cc == best_cost && w > best_weight)) {
                best = i;
                best_cost = cc;
                best_weight = w;
            }
        }
        if (best != 0) std::swap(list[0], list[best]);
        cost[h] = best ? best_cost : 0;
    }
}

// Follows the front cuts down from root, so compute_best_cuts must have run. A node labelled
// earlier has itself as leaf; the seen set ends that cycle.
void AigManager::get_nodes_in_mapping(std::vector<Edge> &stack, Edge root, const CutMap &cuts, const ParentMap &counts,
                                      std::vector<const Node *> &out)
{
    (void)stack;
    (void)counts;
    hsh::HashSet<uint64_t> seen;
    std::vector<const Node *> st(1, AigManager::node_of(root));
    while (!st.empty()) {
        const Node *n = st.back();
        st.pop_back();
        if (AigManager::is_input(n) || !seen.insert(handle(n)).second) continue;
        out.push_back(n);
        const Cut &c = cuts.find(handle(n))->second.front();
        for (int i = 0; i < c.size; ++i) st.push_back(node(c.leaves[i]));
    }
    trux::sortimpl::sort(out.data(), out.size(), RevAigId_lt());
}

} // namespace trux
