// And-inverter graphs with structural hashing. An edge is a node address
// with the lowest bit set for the complement. The constant node is the
// input of variable 0: aig_true is its plain edge, aig_false its complement.
// An and-node keeps its two child edges ordered by node creation (older
// first), so the same two operands always give the same node.
#pragma once

#include "smt/utils/hashtable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trux {

class AigManager {
public:
    struct Node {
        uint64_t id;          // creation order; the constant node is 0
        int var;              // input nodes: variable index; and-nodes: -1
        unsigned long left;   // and-nodes: the older child edge
        unsigned long right;  // and-nodes: the younger child edge
    };

    AigManager();
    ~AigManager();
    AigManager(const AigManager &) = delete;
    AigManager &operator=(const AigManager &) = delete;

    unsigned long aig_true() const { return edge(const_node_, false); }
    unsigned long aig_false() const { return edge(const_node_, true); }
    static unsigned long aig_not(unsigned long e) { return e ^ 1UL; }
    unsigned long aig_and(unsigned long a, unsigned long b);
    unsigned long aig_var(int index);

    static bool is_complemented(unsigned long e) { return (e & 1UL) != 0; }
    static Node *node_of(unsigned long e) { return reinterpret_cast<Node *>(e & ~1UL); }
    static bool is_input(const Node *n) { return n->var >= 0; }
    // Splits an edge; the child outputs are written for and-nodes only.
    void aig_get_components(unsigned long e, bool *neg, Node **n, unsigned long *e1, Node **n1, bool *neg1,
                            unsigned long *e2, Node **n2, bool *neg2) const;
    std::string aig2str(unsigned long e) const;
    size_t num_nodes() const { return nodes_.size(); }

private:
    static unsigned long edge(const Node *n, bool neg)
    {
        return reinterpret_cast<unsigned long>(n) | (neg ? 1UL : 0UL);
    }
    struct AndKey {
        unsigned long a, b;
        bool operator==(const AndKey &o) const { return a == o.a && b == o.b; }
        size_t hash() const { return a * 31 + (b >> 3); }
    };
    Node *new_node(int var, unsigned long l, unsigned long r);

    std::vector<Node *> nodes_;
    Node *const_node_;
    hsh::HashMap<AndKey, Node *> ands_;
    hsh::HashMap<int, Node *> vars_;
};

} // namespace trux
