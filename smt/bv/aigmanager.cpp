// And-inverter graph construction with structural hashing and the
// one-level simplifications (constants, idempotence, contradiction).
#include "smt/bv/aigmanager.h"

namespace trux {

AigManager::AigManager() : const_node_(nullptr)
{
    // This must be the first node created, so that it gets id 0 and sorts before all others.
    // Entering it under variable 0 makes aig_var(0) return aig_true, so a free input needs another
    // index.
    const_node_ = new_node(0, 0, 0);
    vars_[0] = const_node_;
}

AigManager::~AigManager()
{
    // Edges are node addresses, so none may be used after the manager is gone.
    for (Node *n : nodes_) delete n;
}

AigManager::Node *AigManager::new_node(int var, unsigned long l, unsigned long r)
{
    Node *n = new Node{nodes_.size(), var, l, r};
    nodes_.push_back(n);
    return n;
}

unsigned long AigManager::aig_and(unsigned long a, unsigned long b)
{
    // These tests keep trivial nodes out of the graph. Past them, a and b point to two different
    // non-constant nodes, so the ids compared below differ and the operand order is unique.
    if (a == b) return a;
    if (a == aig_not(b)) return aig_false();
    if (a == aig_false() || b == aig_false()) return aig_false();
    if (a == aig_true()) return b;
    if (b == aig_true()) return a;
    if (node_of(b)->id < node_of(a)->id) std::swap(a, b);
    AndKey k{a, b};
    auto it = ands_.find(k);
    if (it != ands_.end()) return edge(it->second, false);
    Node *n = new_node(-1, a, b);
    ands_[k] = n;
    return edge(n, false);
}

unsigned long AigManager::aig_var(int index)
{
    auto it = vars_.find(index);
    if (it != vars_.end()) return edge(it->second, false);
    Node *n = new_node(index, 0, 0);
    vars_[index] = n;
    return edge(n, false);
}

void AigManager::aig_get_components(unsigned long e, bool *neg, Node **n, unsigned long *e1, Node **n1, bool *neg1,
                                    unsigned long *e2, Node **n2, bool *neg2) const
{
    Node *x = node_of(e);
    if (neg) *neg = is_complemented(e);
    if (n) *n = x;
    // For an input the child outputs keep their old values, so callers must check the node kind
    // before reading them.
    if (is_input(x)) return;
    if (e1) *e1 = x->left;
    if (n1) *n1 = node_of(x->left);
    if (neg1) *neg1 = is_complemented(x->left);
    if (e2) *e2 = x->right;
    if (n2) *n2 = node_of(x->right);
    if (neg2) *neg2 = is_complemented(x->right);
}

std::string AigManager::aig2str(unsigned long e) const
{
    // A shared node is written out again at each use. The constants print as v0 and (not v0).
    Node *x = node_of(e);
    std::string s = is_input(x) ? "v" + std::to_string(x->var)
                                : "(and " + aig2str(x->left) + " " + aig2str(x->right) + ")";
    return is_complemented(e) ? "(not " + s + ")" : s;
}

} // namespace trux
