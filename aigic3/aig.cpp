// AIG store: unique table, simplifying conjunction, substitution, copying
// between stores and the two text forms (s-expression, ASCII AIGER).
#include "aigic3/aig.h"

#include <algorithm>
#include <iostream>
#include <ostream>

namespace grendal {

namespace {
// Records are carved from blocks of this many entries. A full block is kept and a new one started
// rather than resized, because literals and the unique table hold raw record addresses.
constexpr size_t kBlockRecords = 4096;
}

// The table size must be a power of two, as probing masks the hash with size - 1. The constant is
// the first record, so it gets id 1, and its key (0, 0) makes is_var true for it. Code that must
// tell it from a variable has to ask is_const.
AigManager::AigManager() {
    slots_.assign(1024, nullptr);
    hashes_.assign(1024, 0);
    Aig_ k{0, 0, 0};
    true_lit = insert(k);
    false_lit = aig_not(true_lit);
}

AigManager::~AigManager() {
    delete sop_table;
    for (Aig_* b : blocks_) delete[] b;
}

// The fields come back uninitialised; insert fills in all three.
AigManager::Aig_* AigManager::new_record() {
    if (blocks_.empty() || block_used_ == kBlockRecords) {
        blocks_.push_back(new Aig_[kBlockRecords]);
        block_used_ = 0;
    }
    return &blocks_.back()[block_used_++];
}

// Doubles the table and places the pointers again by their stored hashes. Records stay put, so
// literals survive, but slot positions change and an AndIterator must not be held across an
// insert. Keys are already distinct, so finding a free slot is enough.
void AigManager::grow() {
    std::vector<Aig_*> old_slots;
    std::vector<uint64_t> old_hashes;
    old_slots.swap(slots_);
    old_hashes.swap(hashes_);
    size_t cap = old_slots.size() * 2;
    slots_.assign(cap, nullptr);
    hashes_.assign(cap, 0);
    size_t mask = cap - 1;
    for (size_t i = 0; i < old_slots.size(); ++i) {
        if (!old_slots[i]) continue;
        size_t p = mix(old_hashes[i]) & mask;
        while (slots_[p]) p = (p + 1) & mask;
        slots_[p] = old_slots[i];
        hashes_[p] = old_hashes[i];
    }
}

// Returns the existing record for an equal (left, right) pair, otherwise makes one; key.id is
// ignored. Equal keys therefore mean equal literals, which lets the rules below compare by value.
Aig AigManager::insert(const Aig_& key) {
    uint64_t h = hash(key.left, key.right);
    size_t mask = slots_.size() - 1;
    size_t p = mix(h) & mask;
    while (Aig_* r = slots_[p]) {
        // Different pairs can share a hash, so both fields are compared as well.
        if (hashes_[p] == h && r->left == key.left && r->right == key.right)
            return reinterpret_cast<Aig>(r);
        p = (p + 1) & mask;
    }
    Aig_* r = new_record();
    r->id = next_id++;
    r->left = key.left;
    r->right = key.right;
    slots_[p] = r;
    hashes_[p] = h;
    // The table stays at most half full, so a probe always meets an empty slot and ends. With 1024
    // slots, the 513th record triggers the growth.
    if (++count_ * 2 > slots_.size()) grow();
    return reinterpret_cast<Aig>(r);
}

void AigManager::AndIterator::skip() {
    while (pos_ < mgr_->slots_.size() && (!mgr_->slots_[pos_] || mgr_->slots_[pos_]->right == 0))
        ++pos_;
}

// Right = 0 is what marks a record as a variable. Index 0 has the key of the constant, so
// aig_var(0) returns true.
Aig AigManager::aig_var(int32_t index) {
    Aig_ k{0, (uint64_t)(int64_t)index, 0};
    return insert(k);
}

Aig AigManager::aig_nosimpl_and(Aig a, Aig b) {
    // Ordering the inputs by id gives (a, b) and (b, a) the same node.
    if (id(b) < id(a)) std::swap(a, b);
    Aig_ k{0, a, b};
    return insert(k);
}

// For an AND, the inputs are those of the node, without the sign of x applied. For a variable or
// constant, x itself is reported as the first input and the second is 0.
void AigManager::aig_get_components(Aig x, bool& sign, Aig& n, Aig& l0, Aig& n0, bool& s0, Aig& l1,
                                    Aig& n1, bool& s1) const {
    sign = is_neg(x);
    n = node(x);
    if (is_and(n)) {
        l0 = left(n);
        n0 = node(l0);
        s0 = is_neg(l0);
        l1 = right(n);
        n1 = node(l1);
        s1 = is_neg(l1);
    } else {
        l0 = x;
        n0 = n;
        s0 = sign;
        l1 = 0;
        n1 = 0;
        s1 = false;
    }
}

// Handles equal and constant operands. The result 0 means that no rule applied, as it is never a
// valid literal.
Aig AigManager::simplify_1(Aig a, Aig b) const {
    if (a == b) return b;
    if (a == false_lit || b == false_lit) return false_lit;
    if (a == true_lit) return b;
    if (b == true_lit) return a;
    return 0;
}

namespace {
// conj(x): inputs of a positive AND, x itself for a variable or constant of
// either sign, nothing for a negated AND.
inline bool in_conj(Aig y, Aig x) {
    if (AigManager::is_and(x)) {
        if (AigManager::is_neg(x)) return false;
        return AigManager::left(x) == y || AigManager::right(x) == y;
    }
    return x == y;
}
inline bool is_input_of(Aig y, Aig x) {  // y is an input of the AND node of x
    return AigManager::left(x) == y || AigManager::right(x) == y;
}
inline bool inputs_clash(Aig a, Aig b) {  // both ANDs
    Aig a0 = AigManager::left(a), a1 = AigManager::right(a);
    Aig b0 = AigManager::left(b), b1 = AigManager::right(b);
    return a0 == (b0 ^ 1) || a0 == (b1 ^ 1) || a1 == (b0 ^ 1) || a1 == (b1 ^ 1);
}
}  // namespace

// Finds results that already exist as an operand, a constant or an input, and returns 0 if there
// is none. Example for mixed signs: x and not(not x and y) gives x, since x alone makes the second
// operand true.
Aig AigManager::simplify_2(Aig a, Aig b) const {
    bool an = is_and(a), bn = is_and(b);
    bool ap = !is_neg(a), bp = !is_neg(b);
    if (ap && bp) {
        if (in_conj(b ^ 1, a)) return false_lit;
        if (in_conj(a ^ 1, b)) return false_lit;
        // Both ANDs would have to hold, but they need opposite values of one input.
        if (an && bn && inputs_clash(a, b)) return false_lit;
        if (in_conj(b, a)) return a;
        if (in_conj(a, b)) return b;
        return 0;
    }
    if (ap && !bp) {
        if (in_conj(b ^ 1, a)) return false_lit;
        // In each of these cases a being true forces b to be true, so b adds nothing.
        if ((an && bn && inputs_clash(a, b)) || in_conj(b, a) || (!an && bn && is_input_of(a ^ 1, b)))
            return a;
        return 0;
    }
    if (!ap && bp) {
        if (in_conj(a ^ 1, b)) return false_lit;
        if ((an && bn && inputs_clash(a, b)) || (!bn && an && is_input_of(b ^ 1, a)) || in_conj(a, b))
            return b;
        return 0;
    }
    // Both negated: not(x and y) and not(x and not y) is not x.
    if (an && bn) {
        Aig ai[2] = {left(a), right(a)};
        Aig bi[2] = {left(b), right(b)};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (ai[i] == bi[j] && ai[1 - i] == (bi[1 - j] ^ 1)) return ai[i] ^ 1;
    }
    return 0;
}

// Shortens a negated AND when the other operand already implies one of its inputs: x and not(x and
// y) becomes x and not y. One operand is rewritten in place, and true tells aig_and to start over.
bool AigManager::simplify_3(Aig& a, Aig& b) const {
    if (is_neg(a)) {
        if (is_and(a)) {
            Aig a0 = left(a), a1 = right(a);
            if (b == a1) { a = a0 ^ 1; return true; }
            if (b == a0) { a = a1 ^ 1; return true; }
            if (!is_neg(b)) {
                if (!is_and(b)) return false;
                if (in_conj(a1, b)) { a = a0 ^ 1; return true; }
                if (in_conj(a0, b)) { a = a1 ^ 1; return true; }
                return false;
            }
        } else if (!is_neg(b)) {
            // Neither operand is a negated AND, so there is nothing to shorten.
            return false;
        }
        // b is negated here.
        if (!is_and(b)) return false;
        Aig b0 = left(b), b1 = right(b);
        if (b1 == a) { b = b0 ^ 1; return true; }
        if (b0 == a) { b = b1 ^ 1; return true; }
        return false;
    }
    if (!is_neg(b) || !is_and(b)) return false;
    Aig b0 = left(b), b1 = right(b);
    if (b1 == a) { b = b0 ^ 1; return true; }
    if (b0 == a) { b = b1 ^ 1; return true; }
    if (!is_and(a)) return false;
    if (in_conj(b1, a)) { b = b0 ^ 1; return true; }
    if (in_conj(b0, a)) { b = b1 ^ 1; return true; }
    return false;
}

// Each rewrite by simplify_3 replaces an operand by an input of its node, which has a smaller id,
// so the loop ends. The earlier rules must run again after it: for g = x and y, the pair g, not g
// first becomes g, not x, and simplify_2 then gives false.
Aig AigManager::aig_and(Aig a, Aig b) {
    for (;;) {
        Aig r = simplify_1(a, b);
        if (r) return r;
        r = simplify_2(a, b);
        if (r) return r;
        if (!simplify_3(a, b)) break;
    }
    return aig_nosimpl_and(a, b);
}

// The map is both the substitution and the memo. Results for visited nodes are added to it, so it
// must not be reused for a different substitution.
Aig AigManager::apply_subst(Aig a, AigMap& map, std::vector<Aig>* stack) {
    if (stack) return do_apply_subst(a, map, *stack, true);
    std::vector<Aig> st;
    return do_apply_subst(a, map, st, true);
}

Aig AigManager::do_apply_subst(Aig a, AigMap& map, std::vector<Aig>& stack, bool simplify) {
    stack.push_back(node(a));
    map[true_lit] = aig_true();
    while (!stack.empty()) {
        Aig n = stack.back();
        // This test comes before the node is looked into, so a mapped AND is replaced whole. It
        // also drops nodes pushed twice through different parents.
        if (map.count(n)) { stack.pop_back(); continue; }
        if (is_var(n)) {
            stack.pop_back();
            map[n] = aig_var(var_index(n));
            continue;
        }
        Aig x = left(n), y = right(n);
        auto ix = map.find(node(x));
        auto iy = map.find(node(y));
        if (ix != map.end() && iy != map.end()) {
            stack.pop_back();
            // Both values are copied out first, because inserting map[n] may rehash the map and
            // invalidate the iterators.
            Aig ex = ix->second ^ (x & 1), ey = iy->second ^ (y & 1);
            map[n] = simplify ? aig_and(ex, ey) : aig_nosimpl_and(ex, ey);
        } else {
            // The node stays on the stack below its inputs and is visited again once they are
            // mapped.
            if (iy == map.end()) stack.push_back(node(y));
            if (ix == map.end()) stack.push_back(node(x));
        }
    }
    return map[node(a)] ^ (a & 1);
}

// Copies without the simplifying rules. A map passed to several calls lets them share copied
// nodes, but it is valid for one pair of stores only.
Aig AigManager::import(Aig a, AigManager* src, AigMap* map) {
    if (src == this || a == 0) return a;
    AigMap local;
    AigMap& m = map ? *map : local;
    m[src->true_lit] = aig_true();
    std::vector<Aig> st;
    return do_apply_subst(a, m, st, false);
}

// Prints a tree, so a shared node is written out at each use and the text can grow far beyond the
// graph. The constant true prints as v0.
std::string AigManager::aig2str(Aig a) const {
    // Iterative printing: a stack of (literal, stage) entries.
    std::string out;
    std::vector<std::pair<Aig, int>> st;
    st.push_back({a, 0});
    while (!st.empty()) {
        // These are references into the vector, so stage must be set before push_back, which may
        // reallocate.
        auto& [x, stage] = st.back();
        if (is_neg(x)) {
            if (stage == 0) { out += "(not "; stage = 1; st.push_back({x ^ 1, 0}); }
            else { out += ")"; st.pop_back(); }
            continue;
        }
        if (is_var(x)) {
            out += "v" + std::to_string(var_index(x));
            st.pop_back();
            continue;
        }
        if (stage == 0) { out += "(and "; stage = 1; st.push_back({left(x), 0}); }
        else if (stage == 1) { out += " "; stage = 2; st.push_back({right(x), 0}); }
        else { out += ")"; st.pop_back(); }
    }
    return out;
}

void AigManager::aig2aiger(Aig a, bool keep) const { aig2aiger(a, std::cout, keep); }

// Numbers the nodes inputs first, then writes one output. With keep, v3 and v5 give inputs 10 and
// 6, the AND 12 and M = 6; without it they are renumbered to 2 and 4, the AND is 6 and M = 3.
// Inputs are listed in visiting order, not by index.
void AigManager::aig2aiger(Aig a, std::ostream& out, bool keep) const {
    std::unordered_map<Aig, uint64_t> num;
    std::vector<Aig> vars, ands;
    std::vector<Aig> st;
    uint64_t counter = 0;
    int64_t maxidx = 0;
    if (!is_const(a)) st.push_back(node(a));
    while (!st.empty()) {
        Aig n = st.back();
        if (num.count(n)) { st.pop_back(); continue; }
        if (is_var(n)) {
            st.pop_back();
            vars.push_back(n);
            if (keep) {
                num[n] = (uint64_t)var_index(n);
                maxidx = std::max<int64_t>(maxidx, var_index(n));
            } else {
                num[n] = ++counter;
            }
            continue;
        }
        Aig l = node(left(n)), r = node(right(n));
        bool lok = is_const(l) || num.count(l), rok = is_const(r) || num.count(r);
        if (lok && rok) {
            st.pop_back();
            ands.push_back(n);
            // With keep, the 0 only marks the node as visited; its number must wait until the
            // largest variable index is known.
            num[n] = keep ? 0 : ++counter;
            continue;
        }
        if (!lok) st.push_back(l);
        if (!rok) st.push_back(r);
    }
    if (keep) {
        uint64_t k = (uint64_t)maxidx;
        for (Aig n : ands) num[n] = ++k;
    }
    auto lit = [&](Aig x) -> uint64_t {
        // AIGER writes false as 0 and true as 1, the reverse of the sign bit used here.
        if (is_const(x)) return is_neg(x) ? 0 : 1;
        return 2 * num[node(x)] + (x & 1);
    };
    uint64_t M = keep ? (uint64_t)maxidx + ands.size() : vars.size() + ands.size();
    out << "aag " << M << " " << vars.size() << " 0 1 " << ands.size() << "\n";
    for (Aig v : vars) out << 2 * num[v] << "\n";
    out << lit(a) << "\n";
    for (Aig n : ands) out << lit(n) << " " << lit(left(n)) << " " << lit(right(n)) << "\n";
}

}  // namespace grendal
