// The and-inverter graph store of the AIG engine library. Nodes are
// hash-consed by their (left, right) key and never removed; every conjunction
// is simplified by local one- and two-level rules before a node is made.
//
// A literal is the address of a node record with the complement flag in bit 0.
// Records live in fixed-size blocks, so addresses stay valid for the store's
// lifetime. Node ids rise in creation order, so inputs have smaller ids than
// their users (a topological order).
#pragma once

#include <cstdint>
#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace grendal {

typedef uint64_t Aig;  // AIG literal; 0 is "none"
typedef int SatLit;    // SAT literal: v or -v for variable v >= 1
constexpr SatLit satLit_Undef = 0;

class CnfClauseSink;  // the clause writer of a CNF converter, see cnf.h

// Per-node map indexed by node id, grown with zero values on demand.
template <class T>
class AigIdMap {
public:
    T& operator[](Aig a);
    const T get(Aig a) const;
    void clear() { data_.clear(); }
    size_t size() const { return data_.size(); }
    // Appends default entries until the size exceeds n; never shrinks.
    void grow(uint64_t n) {
        if (n >= data_.size()) data_.resize(n + 1);
    }
    T& by_id(uint64_t id) {
        if (id >= data_.size()) data_.resize(id + 1);
        return data_[id];
    }
    std::vector<T> data_;
};

typedef std::unordered_map<Aig, Aig> AigMap;  // node reference -> literal

class AigManager {
public:
    struct Aig_ {
        uint64_t id;
        uint64_t left;   // AND: first input literal; variable: sign-extended index
        uint64_t right;  // AND: second input literal; variable: 0
    };

    // A cut of the cut-based CNF encoding: leaves in descending id order and
    // the truth table of the node over them (input i = leaf i).
    struct Cut {
        uint16_t truth;
        int16_t size;
        uint32_t signature;
        Aig leaves[4];
    };

    // Marks per node id plus the list of nodes whose mark was set.
    struct SeenMap {
        std::vector<char> marks;
        std::vector<Aig> touched;
        char& mark(Aig n);
    };

    struct CnfData_ {
        AigIdMap<int> refs;
        std::vector<Aig> stack;
        std::vector<Aig> work;
        std::vector<Aig> inputs;
        SeenMap seen;
        AigIdMap<std::vector<Cut>> cuts;
        AigIdMap<int> area_flow;
        void reset();
    };
    typedef CnfData_* CnfData;

    // Minimum sum-of-products covers of every 4-input truth table: the
    // cubes of table t are codes[offsets[t] .. offsets[t+1]), each a base-3
    // number over the inputs (digit 0 false, 1 true, 2 absent; input 0 most
    // significant).
    struct SopTable {
        std::vector<uint32_t> offsets;
        std::vector<uint8_t> codes;
        size_t count(uint32_t t) const { return offsets[t + 1] - offsets[t]; }
    };

    AigManager();
    ~AigManager();
    AigManager(const AigManager&) = delete;
    AigManager& operator=(const AigManager&) = delete;

    Aig aig_true() const { return true_lit; }
    Aig aig_false() const { return false_lit; }
    static Aig aig_not(Aig a) { return a ^ 1; }
    Aig aig_var(int32_t index);
    Aig aig_and(Aig a, Aig b);
    Aig aig_nosimpl_and(Aig a, Aig b);
    Aig insert(const Aig_& key);

    void aig_get_components(Aig x, bool& sign, Aig& node, Aig& l0, Aig& n0, bool& s0, Aig& l1,
                            Aig& n1, bool& s1) const;
    Aig simplify_1(Aig a, Aig b) const;
    Aig simplify_2(Aig a, Aig b) const;
    bool simplify_3(Aig& a, Aig& b) const;

    Aig apply_subst(Aig a, AigMap& map, std::vector<Aig>* stack = nullptr);
    Aig do_apply_subst(Aig a, AigMap& map, std::vector<Aig>& stack, bool simplify);
    Aig import(Aig a, AigManager* src, AigMap* map = nullptr);

    std::string aig2str(Aig a) const;
    void aig2aiger(Aig a, std::ostream& out, bool keep) const;
    void aig2aiger(Aig a, bool keep) const;

    // Node accessors (static: literals carry their record's address).
    static const Aig_* rec(Aig a) { return reinterpret_cast<const Aig_*>(a & ~uint64_t(1)); }
    static Aig node(Aig a) { return a & ~uint64_t(1); }
    static bool is_neg(Aig a) { return a & 1; }
    static uint64_t id(Aig a) { return rec(a)->id; }
    static bool is_and(Aig a) { return rec(a)->right != 0; }
    static bool is_var(Aig a) { return rec(a)->right == 0; }
    static int32_t var_index(Aig a) { return (int32_t)(int64_t)rec(a)->left; }
    static Aig left(Aig a) { return rec(a)->left; }
    static Aig right(Aig a) { return rec(a)->right; }
    bool is_const(Aig a) const { return node(a) == true_lit; }

    uint64_t get_next_id() const { return next_id; }
    size_t num_nodes() const { return next_id - 1; }

    // Every AND node of the store (positive literals), in table order.
    class AndIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Aig;
        using difference_type = std::ptrdiff_t;
        using pointer = const Aig*;
        using reference = Aig;
        AndIterator(const AigManager* m, size_t pos) : mgr_(m), pos_(pos) { skip(); }
        Aig operator*() const { return reinterpret_cast<Aig>(mgr_->slots_[pos_]); }
        AndIterator& operator++() { ++pos_; skip(); return *this; }
        bool operator!=(const AndIterator& o) const { return pos_ != o.pos_; }
        bool operator==(const AndIterator& o) const { return pos_ == o.pos_; }
    private:
        void skip();
        const AigManager* mgr_;
        size_t pos_;
    };
    AndIterator begin() const { return AndIterator(this, 0); }
    AndIterator end() const { return AndIterator(this, slots_.size()); }

    // CNF support (cnf.cpp, aigcnf.cpp).
    static CnfData new_CnfData();
    static void delete_CnfData(CnfData d);
    static void find_parents(std::vector<Aig>& stack, Aig root, AigIdMap<int>& refs, SeenMap& seen,
                             CnfClauseSink& sink);
    void aig2cnf_ls(Aig a, CnfClauseSink& sink, CnfData data, int limit, bool filter);
    static void cnf_init_sop_data(SopTable& table);
    static bool merge_cuts(const Cut& c0, const Cut& c1, Cut& out);
    static bool filter_cut(const Cut& c, std::vector<Cut>& list);
    static uint16_t cut_compute_truth_table(const Cut& m, const Cut& c0, bool k0, const Cut& c1,
                                            bool k1);
    static bool cut_minimize_support(Cut& cut, bool allow_empty);
    static unsigned get_area_flow_cost(const Cut& cut, AigIdMap<int>& refs,
                                       AigIdMap<int>& area_flow, const SopTable& table,
                                       unsigned& refsum);
    const SopTable* sop_table_ptr() const { return sop_table; }

private:
    friend class AndIterator;
    Aig_* new_record();
    void grow();
    static uint64_t hash(uint64_t l, uint64_t r) { return l + (r << 32); }
    static size_t mix(uint64_t h) { return (size_t)((h * 0x9E3779B97F4A7C15ull) >> 20); }

    // Unique table: open addressing over record pointers with stored hashes.
    std::vector<Aig_*> slots_;
    std::vector<uint64_t> hashes_;
    size_t count_ = 0;
    std::vector<Aig_*> blocks_;
    size_t block_used_ = 0;

    uint64_t next_id = 1;
    Aig true_lit = 0;
    Aig false_lit = 0;
    SopTable* sop_table = nullptr;  // owned; built by the first cut-based conversion
};

template <class T>
inline T& AigIdMap<T>::operator[](Aig a) {
    return by_id(AigManager::id(a));
}
template <class T>
inline const T AigIdMap<T>::get(Aig a) const {
    uint64_t i = AigManager::id(a);
    return i < data_.size() ? data_[i] : T();
}

inline char& AigManager::SeenMap::mark(Aig n) {
    uint64_t i = AigManager::id(n);
    if (i >= marks.size()) marks.resize(i + 1 + marks.size() / 2, 0);
    return marks[i];
}

}  // namespace grendal
