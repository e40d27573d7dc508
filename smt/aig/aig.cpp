// Node store and rewriting rules of the and-inverter graphs, their text
// form and the ASCII AIGER dump of a cone.
#include "smt/aig/aig.h"

#include <ostream>

namespace trux {

namespace {
const char *const sop_text[] = {
#include "smt/aig/aigsop.inc"
};
} // namespace

AigManager::AigManager()
{
    Node *c = insert(0, 0);
    true_edge = edge_of(c);
    false_edge = aig_not(true_edge);
}

AigManager::~AigManager()
{
    sop_data.reset();
    chunks_.clear();
}

AigManager::Node *AigManager::insert(uint64_t left, uint64_t right)
{
    Key k{left, right};
    auto it = store.find(k);
    if (it != store.end()) return it->second;
    if (chunk_used_ == chunk_size_) {
        chunk_size_ = chunk_size_ == 0 ? 16 : (chunk_size_ >= 8192 ? 8192 : 2 * chunk_size_);
        chunks_.emplace_back(new Node[chunk_size_]);
        chunk_used_ = 0;
    }
    Node *n = &chunks_.back()[chunk_used_++];
    n->id = next_id++;
    n->left = left;
    n->right = right;
    ++count_;
    store[k] = n;
    return n;
}

AigManager::Edge AigManager::aig_var(int index) { return edge_of(insert(static_cast<uint64_t>(index), 0)); }

AigManager::Edge AigManager::aig_nosimpl_and(Edge a, Edge b)
{
    if (node_of(b)->id < node_of(a)->id) return edge_of(insert(b, a));
    return edge_of(insert(a, b));
}

AigManager::Edge AigManager::aig_and(Edge a, Edge b)
{
    for (;;) {
        Edge r = simplify_1(a, b);
        if (r) return r;
        r = simplify_2(a, b);
        if (r) return r;
        if (!simplify_3(a, b)) return aig_nosimpl_and(a, b);
    }
}

AigManager::Edge AigManager::aig_ite(Edge c, Edge t, Edge e)
{
    Edge p = aig_and(aig_not(c), e);
    Edge q = aig_and(c, t);
    return aig_not(aig_and(aig_not(q), aig_not(p)));
}

AigManager::Edge AigManager::aig_iff(Edge a, Edge b)
{
    Edge p = aig_and(aig_not(a), aig_not(b));
    Edge q = aig_and(a, b);
    return aig_not(aig_and(aig_not(q), aig_not(p)));
}

AigManager::Edge AigManager::simplify_1(Edge a, Edge b) const
{
    if (a == b) return b;
    if (a == false_edge || b == false_edge) return false_edge;
    if (a == true_edge) return b;
    if (b == true_edge) return a;
    return 0;
}

namespace {
inline bool is_var_edge(AigManager::Edge e) { return AigManager::is_input(AigManager::node_of(e)); }
inline bool is_and_edge(AigManager::Edge e)
{
    return AigManager::is_and(AigManager::node_of(e)) && !AigManager::is_complemented(e);
}
inline bool is_nand_edge(AigManager::Edge e)
{
    return AigManager::is_and(AigManager::node_of(e)) && AigManager::is_complemented(e);
}
inline AigManager::Edge c0(AigManager::Edge e) { return AigManager::node_of(e)->left; }
inline AigManager::Edge c1(AigManager::Edge e) { return AigManager::node_of(e)->right; }
inline AigManager::Edge neg(AigManager::Edge e) { return e ^ 1UL; }
} // namespace

AigManager::Edge AigManager::simplify_2(Edge a, Edge b) const
{
    // 1: contradiction of two variables.
    if (is_var_edge(a) && is_var_edge(b) && a == neg(b)) return false_edge;
    // 2: an operand contradicts a child of an AND operand.
    for (int k = 0; k < 2; ++k) {
        Edge x = k ? b : a, z = k ? a : b;
        if (is_and_edge(x) && (z == neg(c0(x)) || z == neg(c1(x)))) return false_edge;
    }
    // 3: children of two AND operands contradict.
    if (is_and_edge(a) && is_and_edge(b)) {
        Edge ac[2] = {c0(a), c1(a)}, bc[2] = {c0(b), c1(b)};
        for (Edge x : ac)
            for (Edge y : bc)
                if (x == neg(y)) return false_edge;
    }
    // 4: idempotence.
    for (int k = 0; k < 2; ++k) {
        Edge x = k ? b : a, z = k ? a : b;
        if (is_and_edge(x) && (z == c0(x) || z == c1(x))) return x;
    }
    // 5: asymmetric subsumption by a plain variable.
    for (int k = 0; k < 2; ++k) {
        Edge x = k ? b : a, z = k ? a : b;
        if (is_nand_edge(x) && is_var_edge(z) && !is_complemented(z) && (c0(x) == neg(z) || c1(x) == neg(z)))
            return z;
    }
    // 6: symmetric subsumption.
    for (int k = 0; k < 2; ++k) {
        Edge x = k ? b : a, y = k ? a : b;
        if (is_nand_edge(x) && is_and_edge(y)) {
            Edge xc[2] = {c0(x), c1(x)}, yc[2] = {c0(y), c1(y)};
            for (Edge p : xc)
                for (Edge q : yc)
                    if (p == neg(q)) return y;
        }
    }
    // 7: resolution.
    if (is_nand_edge(a) && is_nand_edge(b)) {
        if (c0(a) == c0(b) && c1(a) == neg(c1(b))) return neg(c0(a));
        if (c0(a) == neg(c0(b)) && c1(a) == c1(b)) return neg(c1(a));
    }
    return 0;
}

bool AigManager::simplify_3(Edge &a, Edge &b) const
{
    if (is_nand_edge(a)) {
        Edge x0 = c0(a), x1 = c1(a);
        if (b == x1) {
            a = neg(x0);
            return true;
        }
        if (b == x0) {
            a = neg(x1);
            return true;
        }
        if (is_and_edge(b)) {
            Edge d0 = c0(b), d1 = c1(b);
            if (x1 == d0 || x1 == d1) {
                a = neg(x0);
                return true;
            }
            if (x0 == d0 || x0 == d1) {
                a = neg(x1);
                return true;
            }
            return false;
        }
        // a matched nothing and b is no AND edge: b may still be a NAND
        // edge with a as a child.
    }
    if (is_nand_edge(b)) {
        Edge d0 = c0(b), d1 = c1(b);
        if (a == d1) {
            b = neg(d0);
            return true;
        }
        if (a == d0) {
            b = neg(d1);
            return true;
        }
        if (is_and_edge(a)) {
            Edge x0 = c0(a), x1 = c1(a);
            if (d1 == x0 || d1 == x1) {
                b = neg(d0);
                return true;
            }
            if (d0 == x0 || d0 == x1) {
                b = neg(d1);
                return true;
            }
        }
    }
    return false;
}

void AigManager::aig_get_components(Edge e, bool *ng, Node **n, Edge *e1, Node **n1, bool *neg1, Edge *e2,
                                    Node **n2, bool *neg2) const
{
    Node *x = node_of(e);
    if (ng) *ng = is_complemented(e);
    if (n) *n = x;
    Edge l = is_and(x) ? x->left : e, r = is_and(x) ? x->right : 0;
    if (e1) *e1 = l;
    if (n1) *n1 = node_of(l);
    if (neg1) *neg1 = is_complemented(l);
    if (e2) *e2 = r;
    if (n2) *n2 = r ? node_of(r) : nullptr;
    if (neg2) *neg2 = r ? is_complemented(r) : false;
}

std::string AigManager::aig2str(Edge e) const
{
    if (is_complemented(e)) return "(not " + aig2str(aig_not(e)) + ")";
    Node *x = node_of(e);
    if (is_and(x)) return "(and " + aig2str(x->left) + " " + aig2str(x->right) + ")";
    return "v" + std::to_string(static_cast<int32_t>(x->left));
}

void AigManager::aig2aiger(Edge root, std::ostream &out) const
{
    hsh::HashMap<const Node *, uint64_t> index;
    std::vector<const Node *> inputs, gates;
    std::vector<const Node *> stack(1, node_of(root));
    uint64_t next = 1;
    while (!stack.empty()) {
        const Node *n = stack.back();
        if (index.count(n)) {
            stack.pop_back();
            continue;
        }
        if (is_and(n)) {
            const Node *l = node_of(n->left), *r = node_of(n->right);
            bool hl = index.count(l) != 0, hr = index.count(r) != 0;
            if (hl && hr) {
                stack.pop_back();
                index[n] = next++;
                gates.push_back(n);
            } else {
                if (!hl) stack.push_back(l);
                if (!hr) stack.push_back(r);
            }
            continue;
        }
        stack.pop_back();
        index[n] = next++;
        inputs.push_back(n);
    }
    auto lit = [&](Edge e) { return 2 * index[node_of(e)] + (is_complemented(e) ? 1 : 0); };
    out << "aag " << next - 1 << " " << inputs.size() << " 0 1 " << gates.size() << "\n";
    for (const Node *n : inputs) out << 2 * index[n] << "\n";
    out << lit(root) << "\n";
    for (const Node *n : gates) out << 2 * index[n] << " " << lit(n->left) << " " << lit(n->right) << "\n";
}

void AigManager::cnf_init_sop_data(SopTable &table)
{
    static const char *alphabet =
        "!#&()*+,-.0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ[]abcdefghijklmnopqrstuvwxyz|";
    int code[256];
    for (int &c : code) c = -1;
    for (int i = 0; alphabet[i]; ++i) code[static_cast<unsigned char>(alphabet[i])] = i;
    table.clear();
    table.reserve(65600);
    table.emplace_back();
    std::vector<char> token;
    for (const char *chunk : sop_text) {
        for (const char *p = chunk; *p; ++p) {
            if (*p == ' ') {
                table.push_back(token);
                token.clear();
            } else {
                token.push_back(static_cast<char>(code[static_cast<unsigned char>(*p)]));
            }
        }
    }
}

// Built on the first cut-based conversion of this manager and kept until
// the manager goes.
const AigManager::SopTable &AigManager::sop_table()
{
    if (!sop_data) {
        sop_data.reset(new SopTable());
        cnf_init_sop_data(*sop_data);
    }
    return *sop_data;
}

} // namespace trux
