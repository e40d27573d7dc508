// Conversion of the cone of an AIG edge into clauses, generic over a sink
// type that holds: `clauses` (a bv::ClauseSink: lits, add_clause), `lit_map`
// (node handle -> BvLit of the nodes that have literals), `set_label(node)`
// (gives a node its literal: fresh, or the preset one for the preset node),
// `label_leaf(node)` (the same rule for cut leaves) and `result`.
// Nodes that already have a literal are inputs of the conversion, so
// successive conversions into one sink share everything converted before.
//
// aig2cnf_tseitin: every maximal tree of single-parent, uncomplemented AND
// nodes becomes one multi-input AND gate.
// aig2cnf_ls: technology mapping onto cuts of at most four leaves; a mapped
// node is defined by the clauses of minimum sum-of-products covers of its
// cut function and of the complement.
#pragma once

#include "smt/aig/aig.h"
#include "smt/aig/clausesink.h"
#include "smt/utils/hashtable.h"

#include <algorithm>
#include <vector>

namespace trux {
namespace aigcnf {

using Edge = AigManager::Edge;
using Node = AigManager::Node;
using Cut = AigManager::Cut;
using CutMap = AigManager::CutMap;
using ParentMap = AigManager::ParentMap;

// The address has its complement bit clear, so both edges of a node lead to one key in lit_map,
// the cut map and the parent counts.
inline uint64_t handle(const Node *n) { return AigManager::edge_of(n); }
inline Node *node(uint64_t h) { return AigManager::node_of(h); }

Cut trivial_cut(const Node *n);
size_t cut_limit(size_t cone_size);

// The node must already be in lit_map, since the result of find is used directly. A complemented
// edge costs no clause, just a sign.
template <class Sink>
bv::BvLit lit_of(Sink &sink, Edge e)
{
    auto it = sink.lit_map.find(handle(AigManager::node_of(e)));
    bv::BvLit l = it->second;
    return AigManager::is_complemented(e) ? -l : l;
}

// Uses count, so asking about a node adds no entry that would later make it look converted.
template <class Sink>
bool has_lit(Sink &sink, const Node *n)
{
    return sink.lit_map.count(handle(n)) != 0;
}

} // namespace aigcnf

// Works depth first on an explicit stack. A gate stays on the stack until its inputs have
// literals: the first scan pushes the missing ones, and the visit that finds none missing writes
// the clauses. For G = a & ~b these are (-G a), (-G -b) and (G -a b).
template <class Sink>
void AigManager::aig2cnf_tseitin(Edge root, Sink &sink)
{
    using namespace aigcnf;
    ParentMap counts;
    std::vector<Edge> work;
    find_parents(work, root, counts);
    std::vector<Edge> stack(1, root);
    std::vector<Edge> scan, inputs;
    while (!stack.empty()) {
        Node *g = AigManager::node_of(stack.back());
        // A node can be pushed by several gates; later copies find its literal and are dropped.
        if (has_lit(sink, g)) {
            stack.pop_back();
            continue;
        }
        if (AigManager::is_input(g)) {
            stack.pop_back();
            sink.set_label(g);
            continue;
        }
        // Gate scan below g.
        bool missing = false;
        scan.clear();
        scan.push_back(g->left);
        scan.push_back(g->right);
        while (!scan.empty()) {
            Edge e = scan.back();
            scan.pop_back();
            Node *m = AigManager::node_of(e);
            if (has_lit(sink, m)) continue;
            auto pc = counts.find(handle(m));
            // These three kinds need a literal of their own and end the descent. An AND with one
            // parent, reached by a plain edge, is absorbed and its children join the gate.
            if (AigManager::is_input(m) || AigManager::is_complemented(e) ||
                (pc != counts.end() && pc->second >= 2)) {
                stack.push_back(e);
                missing = true;
                continue;
            }
            scan.push_back(m->left);
            scan.push_back(m->right);
        }
        if (missing) continue;
        stack.pop_back();
        // Inputs in depth-first order, right child before left.
        inputs.clear();
        scan.clear();
        scan.push_back(g->left);
        scan.push_back(g->right);
        // Same stopping rule as the first scan, but labelled nodes, skipped there, are now
        // collected. An input reached over two paths is listed twice.
        while (!scan.empty()) {
            Edge e = scan.back();
            scan.pop_back();
            Node *m = AigManager::node_of(e);
            auto pc = counts.find(handle(m));
            if (has_lit(sink, m) || AigManager::is_input(m) || AigManager::is_complemented(e) ||
                (pc != counts.end() && pc->second >= 2)) {
                inputs.push_back(e);
                continue;
            }
            scan.push_back(m->left);
            scan.push_back(m->right);
        }
        bv::BvLit G = sink.set_label(g);
        // G implies each input; the long clause below adds the other direction, that all inputs
        // together force G.
        for (Edge e : inputs) sink.clauses->clause(-G, lit_of(sink, e));
        sink.clauses->lits.clear();
        sink.clauses->lits.push_back(G);
        for (Edge e : inputs) sink.clauses->lits.push_back(-lit_of(sink, e));
        sink.clauses->add_clause();
    }
    sink.result = lit_of(sink, root);
}

// Runs in four phases: enumerate up to K cuts per node from the inputs up, move the cheapest to
// the front of its list, collect the nodes the chosen cuts need, and write their clauses. An
// and-node hidden inside the chosen cuts gets no literal.
template <class Sink>
void AigManager::aig2cnf_ls(Edge root, Sink &sink)
{
    using namespace aigcnf;
    const SopTable &sop = sop_table();
    ParentMap counts;
    std::vector<Edge> work;
    find_parents(work, root, counts);
    size_t K = cut_limit(counts.size());
    CutMap cuts;
    Node *cnode = AigManager::node_of(aig_true());
    Cut cc{0xFFFF, 0, 0, {0, 0, 0, 0}};
    // The constant node would pass is_input in the walk. Entered beforehand with an empty cut and
    // a table of all ones, it merges without using up a leaf.
    cuts[handle(cnode)].push_back(cc);

    std::vector<Node *> stack(1, AigManager::node_of(root));
    while (!stack.empty()) {
        Node *t = stack.back();
        if (cuts.count(handle(t))) {
            stack.pop_back();
            continue;
        }
        // A node labelled earlier gets just itself as a cut, so cuts end there and its existing
        // literal is reused.
        if (AigManager::is_input(t) || has_lit(sink, t)) {
            cuts[handle(t)].push_back(trivial_cut(t));
            stack.pop_back();
            continue;
        }
        Node *nl = AigManager::node_of(t->left), *nr = AigManager::node_of(t->right);
        bool hl = cuts.count(handle(nl)) != 0, hr = cuts.count(handle(nr)) != 0;
        if (!hl || !hr) {
            if (!hl) stack.push_back(nl);
            if (!hr) stack.push_back(nr);
            continue;
        }
        stack.pop_back();
        std::vector<Cut> list;
        list.reserve(K);
        // Lets parents use t as a leaf. It counts towards K, and compute_best_cuts relies on it
        // being at index 0.
        list.push_back(trivial_cut(t));
        const std::vector<Cut> &la = cuts.find(handle(nl))->second;
        const std::vector<Cut> &lb = cuts.find(handle(nr))->second;
        bool full = list.size() >= K;
        for (size_t i = 0; i < la.size() && !full; ++i) {
            for (size_t j = 0; j < lb.size() && !full; ++j) {
                Cut c;
                if (!merge_cuts(la[i], lb[j], c)) continue;
                // The filter reads sizes, signatures and leaves, so it can run before the truth
                // table is worked out.
                if (filter_cut(c, list)) continue;
                c.truth_table = cut_compute_truth_table(c, la[i], AigManager::is_complemented(t->left), lb[j],
                                                        AigManager::is_complemented(t->right));
                // A shrunk cut may now dominate listed ones, so these are removed again. A
                // constant function gives an empty cut, which clears the whole list, trivial cut
                // included, and filters out whatever follows.
                if (cut_minimize_support(c, true)) filter_cut(c, list);
                list.push_back(c);
                full = list.size() >= K;
            }
        }
        cuts[handle(t)] = std::move(list);
    }

    compute_best_cuts(work, root, cuts, counts, sop);
    std::vector<const Node *> mapped;
    get_nodes_in_mapping(work, root, cuts, counts, mapped);
    // The list runs from newest to oldest; reading it backwards labels and-nodes before the nodes
    // that have them as leaves.
    for (size_t k = mapped.size(); k-- > 0;) {
        const Node *n = mapped[k];
        if (has_lit(sink, n)) continue;
        bv::BvLit F = sink.set_label(const_cast<Node *>(n));
        const Cut &c = cuts.find(handle(n))->second.front();
        // An empty cut means a constant node, fixed by one unit clause.
        if (c.size == 0) {
            sink.clauses->lits.clear();
            sink.clauses->lits.push_back(c.truth_table ? F : -F);
            sink.clauses->add_clause();
            continue;
        }
        bv::BvLit leaf[4];
        for (int i = 0; i < c.size; ++i) {
            Node *ln = node(c.leaves[i]);
            if (!has_lit(sink, ln)) sink.label_leaf(ln);
            leaf[i] = sink.lit_map.find(c.leaves[i])->second;
        }
        // Pass 0 turns a cube of the complement into (-F or not cube), pass 1 a cube of the
        // function into (F or not cube).
        for (int pass = 0; pass < 2; ++pass) {
            uint16_t tt = pass == 0 ? static_cast<uint16_t>(~c.truth_table) : c.truth_table;
            for (char cube : sop[tt]) {
                sink.clauses->lits.clear();
                sink.clauses->lits.push_back(pass == 0 ? -F : F);
                // Base-3 digits, leaf 0 highest: 0 is a leaf false in the cube, 1 true, 2 absent.
                // For a & b, cube 44 splits into 1, 1, 2, 2 and gives (F -b -a). A prime cube
                // omits variables the function ignores, so unset leaf slots stay unread.
                int d[4] = {cube / 27, (cube / 9) % 3, (cube / 3) % 3, cube % 3};
                for (int i = 3; i >= 0; --i) {
                    if (d[i] == 0) sink.clauses->lits.push_back(leaf[i]);
                    if (d[i] == 1) sink.clauses->lits.push_back(-leaf[i]);
                }
                sink.clauses->add_clause();
            }
        }
    }
    // A root that is an input or the constant is not among the mapped nodes.
    if (!has_lit(sink, AigManager::node_of(root))) sink.set_label(AigManager::node_of(root));
    sink.result = lit_of(sink, root);
}

} // namespace trux
