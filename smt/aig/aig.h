// And-inverter graphs with structural hashing and two-level simplification.
// An edge is the address of a node record with bit 0 as complement flag.
// Records: id (creation number, the constant node is 1, children are older
// than parents), left and right. An and-node keeps its child edges ordered
// by id (older child in left); an input node has its variable index in left
// and right 0; the constant node is (0, 0): its plain edge is true, its
// complement false. Nodes never move and are freed with the manager.
// Every conjunction goes through fixed rewriting rules before a node is
// made, so locally equivalent structures share one node.
#pragma once

#include "smt/utils/hashtable.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace trux {

class AigManager {
public:
    struct Aig_ {
        uint64_t id;
        uint64_t left;
        uint64_t right;
    };
    using Node = Aig_;
    using Edge = unsigned long;

    // Record of one four-input cut of a node.
    struct Cut {
        uint16_t truth_table;
        int16_t size;
        uint32_t signature;
        uint64_t leaves[4];
    };
    using SopTable = std::vector<std::vector<char>>;
    // Cuts of each node (first the trivial cut, or the chosen one after
    // compute_best_cuts), keyed by the node's handle.
    using CutMap = hsh::HashMap<uint64_t, std::vector<Cut>>;
    // Parent counts of the nodes of a cone, keyed by handle.
    using ParentMap = hsh::HashMap<uint64_t, uint32_t>;

    AigManager();
    ~AigManager();
    AigManager(const AigManager &) = delete;
    AigManager &operator=(const AigManager &) = delete;

    Edge aig_true() const { return true_edge; }
    Edge aig_false() const { return false_edge; }
    static Edge aig_not(Edge e) { return e ^ 1UL; }
    Edge aig_var(int index);
    Edge aig_and(Edge a, Edge b);
    Edge aig_nosimpl_and(Edge a, Edge b);
    Edge aig_or(Edge a, Edge b) { return aig_not(aig_and(aig_not(a), aig_not(b))); }
    Edge aig_ite(Edge c, Edge t, Edge e);
    Edge aig_iff(Edge a, Edge b);
    Edge aig_xor(Edge a, Edge b) { return aig_not(aig_iff(a, b)); }

    static bool is_complemented(Edge e) { return (e & 1UL) != 0; }
    static Node *node_of(Edge e) { return reinterpret_cast<Node *>(e & ~1UL); }
    static Edge edge_of(const Node *n) { return reinterpret_cast<Edge>(n); }
    static bool is_and(const Node *n) { return n->right != 0; }
    static bool is_input(const Node *n) { return n->right == 0; }
    void aig_get_components(Edge e, bool *neg, Node **n, Edge *e1, Node **n1, bool *neg1, Edge *e2, Node **n2,
                            bool *neg2) const;
    std::string aig2str(Edge e) const;
    // ASCII AIGER of the cone of root: no latches, one output.
    void aig2aiger(Edge root, std::ostream &out) const;
    size_t num_nodes() const { return count_; }

    Node *insert(uint64_t left, uint64_t right);
    Edge simplify_1(Edge a, Edge b) const;
    Edge simplify_2(Edge a, Edge b) const;
    bool simplify_3(Edge &a, Edge &b) const;

    // Clauses for the cone of root into a sink (see aigcnf.h for what a
    // sink holds); the sink's result becomes the literal of root.
    template <class Sink>
    void aig2cnf_tseitin(Edge root, Sink &sink);
    template <class Sink>
    void aig2cnf_ls(Edge root, Sink &sink);

    // Pieces of the cut-based conversion.
    static void find_parents(std::vector<Edge> &stack, Edge root, ParentMap &counts);
    static bool merge_cuts(const Cut &a, const Cut &b, Cut &out);
    static bool filter_cut(const Cut &c, std::vector<Cut> &list);
    static bool cut_minimize_support(Cut &c, bool allow_empty);
    static uint16_t cut_compute_truth_table(const Cut &out, const Cut &a, bool a_neg, const Cut &b, bool b_neg);
    static void compute_best_cuts(std::vector<Edge> &stack, Edge root, CutMap &cuts, const ParentMap &counts,
                                  const SopTable &sop);
    static void get_nodes_in_mapping(std::vector<Edge> &stack, Edge root, const CutMap &cuts,
                                     const ParentMap &counts, std::vector<const Node *> &out);

    // The sum-of-products table of the cut-based CNF conversion: entry t
    // lists the cubes of a minimum prime cover of truth table t.
    const SopTable &sop_table();
    static void cnf_init_sop_data(SopTable &table);

    Edge true_edge;
    Edge false_edge;
    // The sum-of-products table, null until the first cut-based conversion.
    std::unique_ptr<SopTable> sop_data;

private:
    struct Key {
        uint64_t left, right;
    };
    // Hash and equality of the unique table, both on the pair (left, right).
    struct AigStore_HashEq {
        size_t operator()(const Key &k) const { return (k.right << 32) + k.left; }
        bool operator()(const Key &a, const Key &b) const { return a.left == b.left && a.right == b.right; }
    };

    hsh::HashMap<Key, Node *, AigStore_HashEq, AigStore_HashEq> store;
    std::vector<std::unique_ptr<Node[]>> chunks_;
    size_t chunk_used_ = 0;
    size_t chunk_size_ = 0;
    uint64_t next_id = 1;
    size_t count_ = 0;
};

} // namespace trux
