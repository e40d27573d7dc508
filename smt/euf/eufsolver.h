// Congruence closure over hash-consed terms: equivalence classes under
// asserted equalities and congruence, asserted disequalities, conflict
// detection, implied atoms, explanations by asserted atoms, and an undo
// stack for backtracking.
//
// Terms are curried into two-child nodes: f(a1..an) is a TERM node whose
// left child is the symbol node of f and whose right child is the list
// CONS(a1, CONS(a2, ... nil)). Hash-consing (lookup_table) gives one node per
// child pair; the signature table (sig_table) finds congruent nodes.
#pragma once

#include "smt/euf/eufproof.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace trux {

class TermManager;
class Logger;

namespace euf {

struct DiseqCell;

// A node of the congruence graph (see the file comment). Fields: the class
// label signature keys use (class_id, exchanged between representatives by
// merges), the fixed id, kind and class size (valid on representatives),
// the representative, the next member of the class circle, the congruence
// head (itself for the node registered in the signature table), the head of
// the use list (representatives), the proof-forest mark and the use count,
// the children, the node's links in its children's use lists, the term or
// symbol key, the proof-forest parent and the disequality list head.
struct alignas(64) EqNode {
    enum NodeKind { TERM = 0, SYMB = 1, CONS = 2 };

    int32_t class_id;
    int32_t id;
    uint32_t kind : 2;
    uint32_t size : 29;
    EqNode *root;
    EqNode *next;
    EqNode *cong;
    EqNode *uses;
    uint32_t mark : 1;
    uint32_t use_count : 31;
    EqNode *left;
    EqNode *right;
    EqNode *next_left_use;
    EqNode *next_right_use;
    const Term_ *term;
    int32_t symbol_key;
    EqNode *proof_parent;
    DiseqCell *diseqs;

    // A singleton node: its own root, next member and congruence head,
    // size 1, no uses, no disequalities, no proof edge.
    explicit EqNode(int32_t i) : EqNode(i, nullptr, nullptr, CONS) {}
    EqNode(int32_t i, EqNode *l, EqNode *r, NodeKind k)
        : class_id(i), id(i), kind(k), size(1), root(this), next(this), cong(this), uses(nullptr), mark(0),
          use_count(0), left(l), right(r), next_left_use(nullptr), next_right_use(nullptr), term(nullptr),
          symbol_key(0), proof_parent(nullptr), diseqs(nullptr)
    {
    }
    // Sets the term, the children, both ids and the kind of a node taken
    // from the pool. The pool hands out singletons: fresh nodes are built
    // as such and a node only goes back once every change to its class,
    // its uses and its disequalities has been undone.
    void init(int32_t i, const Term_ *t, EqNode *l, EqNode *r, NodeKind k)
    {
        term = t;
        left = l;
        right = r;
        class_id = i;
        id = i;
        kind = k;
    }

    std::string to_str() const;

    // Ends every argument list; never merged, never in a use list.
    static EqNode nil_node;
};

std::ostream &operator<<(std::ostream &out, const EqNode *n);

struct DiseqCell {
    EqNode *other;
    const Term_ *atom;
    DiseqCell *next;
};

// Receives the equalities the solver derives by congruence.
class EqPropagator {
public:
    virtual ~EqPropagator() = default;
    virtual void propagate(const Term_ *a, const Term_ *b, uint64_t position) = 0;
};

// Decides which of two representatives survives a merge; may exchange them.
class EqRootSelector {
public:
    virtual ~EqRootSelector() = default;
    virtual void operator()(EqNode *&kept, EqNode *&absorbed) = 0;
};

class Solver {
public:
    // Keys of the graph's tables: two node ids or class ids, and an ordered
    // term pair (the term with the smaller id first).
    using IdPair = std::pair<int32_t, int32_t>;
    using TermPair = std::pair<const Term_ *, const Term_ *>;
    using NodePair = std::pair<const EqNode *, const EqNode *>;

    // The one hash functor of the solver's tables. Ids are non-negative, so
    // rotating the first one by 32 bits is shifting it to the high word.
    struct hasher {
        static uint64_t rot32(uint64_t x) { return (x << 32) | (x >> 32); }
        size_t operator()(const IdPair &k) const
        {
            return rot32(static_cast<uint64_t>(k.first)) + static_cast<uint64_t>(k.second);
        }
        size_t operator()(const TermPair &k) const { return rot32(k.first->id) + k.second->id; }
        size_t operator()(const Term_ *t) const { return t->id; }
        size_t operator()(const NodePair &k) const
        {
            return rot32(static_cast<uint64_t>(k.first->class_id)) + static_cast<uint64_t>(k.second->class_id);
        }
        size_t operator()(int64_t k) const { return static_cast<size_t>(k); }
    };

    struct stats {
        uint64_t nodes_created = 0;
        uint64_t nodes_deleted = 0;
        uint64_t asserted_eqs = 0;
        uint64_t asserted_neqs = 0;
        uint64_t merges = 0;
        uint64_t merges_undone = 0;
        uint64_t atoms_retold = 0;
    };

    struct undo_cell {
        enum Kind : uint8_t { CHECKPOINT, SYMBOL, CONS_NODE, TELL, MERGE, EQ, NEQ, PROOF, CONSTR };
        uint8_t kind;
        void *a, *b, *c, *d;
    };

    class UndoStack {
    public:
        static constexpr int32_t chunk_cells = 1622;
        UndoStack();
        ~UndoStack();
        UndoStack(const UndoStack &) = delete;
        UndoStack &operator=(const UndoStack &) = delete;
        void push_back(const undo_cell &c)
        {
            if (current && used < chunk_cells) {
                current->cells[used++] = c;
                ++total;
            } else {
                push_slow(c);
            }
        }
        undo_cell &back() { return current->cells[used - 1]; }
        void pop_back();
        uint64_t size() const { return total; }
        bool empty() const { return total == 0; }
        undo_cell &at(uint64_t pos);

    private:
        struct Chunk {
            Chunk *next;
            Chunk *prev;
            undo_cell cells[chunk_cells];
        };
        static Chunk *new_chunk(Chunk *prev);
        void push_slow(const undo_cell &c);
        Chunk *first;
        Chunk *current;
        uint64_t total;
        int32_t used;
    };

    struct pending_eq {
        EqNode *a, *b;
    };

    // An entry of the atoms waiting to be told again after backtracking: an
    // even non-zero word is the atom's term pointer, an odd word 2 L + 1 the
    // marker that closes the atoms of checkpoint level L below it, zero an
    // entry thrown away.
    using PendingTermInfo = uint64_t;

    // An implied atom: negated flag in the top bit, undo position below.
    struct Impl {
        const Term_ *atom;
        uint64_t word;
    };

    explicit Solver(TermManager &mgr);
    ~Solver();
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    // The stream of section "EUF_SOLVER" at the level, each line opened by
    // "EUF_SOLVER - " when the level is enabled. The engine writes no lines
    // itself; its owner may log through it.
    void set_logger(Logger *l) { logger = l; }
    Logger &log(int level);

    // --- graph ---------------------------------------------------------------
    TermManager &get_term_manager() const { return mgr; }
    EqNode *tell_atom(const Term_ *t);
    bool has_node(const Term_ *t) const { return t->id < nodes_by_term.size() && nodes_by_term[t->id]; }
    EqNode *node_of_term(const Term_ *t, bool create);
    EqNode *get_symbol_node(const Term_ *t, bool create);
    EqNode *cons(EqNode *left, EqNode *right, const Term_ *t);
    bool get_node_symbol_id(const Term_ *t, int64_t &out);
    bool equivalent_symbol_nodes(const Term_ *s, const Term_ *t);
    void set_eq_propagator(EqPropagator *p) { eq_propagator = p; }
    EqPropagator *get_eq_propagator() const { return eq_propagator; }

    // --- reasoning -----------------------------------------------------------
    void push_constraint(const Term_ *atom, bool polarity);
    // Asserts the interface equality of s and t (both told) with a polarity.
    void push_constraint(const Term_ *s, const Term_ *t, bool polarity);
    void assert_eq(EqNode *a, EqNode *b, const Term_ *atom);
    void assert_neq(EqNode *a, EqNode *b, const Term_ *atom);
    bool unmergeable(EqNode *a, EqNode *b);
    bool unmergeable_terms(const Term_ *s, const Term_ *t);
    bool collect_disequalities(const Term_ *s, const Term_ *t, std::vector<const Term_ *> &out);
    bool check() const { return consistent; }
    bool get_next_implied(const Term_ *&atom, bool &negated, uint64_t *position = nullptr);
    bool is_up(const Term_ *t) const;
    const Term_ *get_representative(const Term_ *t);
    void get_congruence_class(const Term_ *t, std::vector<const Term_ *> &out);

    // Walks the members of a class in class order, from its representative.
    class ClassIterator {
    public:
        ClassIterator() = default;
        explicit ClassIterator(EqNode *r) : start_(r), cur_(r) {}
        const Term_ *operator*() const { return cur_->term; }
        ClassIterator &operator++()
        {
            cur_ = cur_->next;
            if (cur_ == start_)
                cur_ = nullptr;
            return *this;
        }
        bool operator==(const ClassIterator &o) const { return cur_ == o.cur_; }
        bool operator!=(const ClassIterator &o) const { return cur_ != o.cur_; }

    private:
        EqNode *start_ = nullptr;
        EqNode *cur_ = nullptr;
    };
    // An empty range for a term without a node.
    ClassIterator congruence_class_begin(const Term_ *t) const
    {
        return has_node(t) ? ClassIterator(nodes_by_term[t->id]->root) : ClassIterator();
    }
    ClassIterator congruence_class_end(const Term_ * = nullptr) const { return ClassIterator(); }
    void get_all_representatives(std::vector<const Term_ *> &out);
    void compact_term_ids();

    // --- backtracking --------------------------------------------------------
    void push_checkpoint();
    void backtrack(uint64_t n);
    void backtrack_at(uint64_t position);
    void retract_atom(const Term_ *t);
    void reset();
    void set_backtrack_keep_told_checkpoint_limit(uint64_t k);
    uint64_t undo_size() const { return undo.size(); }
    uint64_t get_checkpoint_level() const { return checkpoint_level; }

    // --- explanations --------------------------------------------------------
    // Atoms are appended (get_conflict, get_congruence_reason) or written
    // after clearing (get_implied_reason); when negated_first is true the
    // first atom stands negated, every other atom positive. With
    // proofs_enabled each returns the proof tree (one reference for the
    // caller), otherwise null.
    EqProof *get_conflict(std::vector<const Term_ *> &out, bool &negated_first);
    EqProof *get_congruence_reason(const Term_ *s, const Term_ *t, std::vector<const Term_ *> &out);
    EqProof *get_implied_reason(const Term_ *t, bool negated, std::vector<const Term_ *> &out, bool &negated_first);
    // The same at the undo position recorded with the implication; the
    // solver is left at that position.
    EqProof *get_implied_reason(const Term_ *t, uint64_t position, bool negated, std::vector<const Term_ *> &out,
                                bool &negated_first);
    // Rebuilds the proof of a conflict set of literals by replaying it
    // inside a checkpoint of its own.
    EqProof *get_proof(const std::vector<const Term_ *> &literals);
    EqProof *get_real_proof(EqConflict *c) { return get_proof(c->literals); }
    EqHyp *make_hyp_proof(const Term_ *atom);

    const stats &get_stats() const { return st; }
    void debug_dump();

    // Settings read by the solver; users set them right after construction.
    int32_t atom_propagation = 2;
    bool keep_told = false;
    bool record_congruences = false;
    bool proofs_enabled = false;
    EqRootSelector *root_selector = nullptr;

    // Filled by explanations when record_congruences is set.
    std::vector<std::pair<const Term_ *, const Term_ *>> recorded_congruences;
    // With record_transitivity, explanations record every pair of
    // consecutive asserted equalities a = b, b = c of a path (a, b, c).
    struct TransStep {
        const Term_ *a, *b, *c;
        const Term_ *ab, *bc; // the asserted atoms
    };
    bool record_transitivity = false;
    std::vector<TransStep> recorded_transitivity;
    bool congr_without_reasons = false;

private:
    struct NodePool;
    struct CellPool;

    EqNode *true_node_get();
    EqNode *false_node_get();
    EqNode *new_node();
    void merge(EqNode *p, EqNode *q);
    void add_proof_edge(EqNode *x, EqNode *y);
    void backtrack_one(bool keep);
    void retell();
    void push_cell(uint8_t kind, void *a = nullptr, void *b = nullptr, void *c = nullptr, void *d = nullptr);
    bool is_num(const EqNode *n) const;
    bool is_enum(const EqNode *n) const;
    bool is_leq_atom(const Term_ *t) const;
    bool is_eq_atom(const Term_ *t) const;
    int64_t symbol_key_of(const Term_ *t) const;
    EqNode *nca(EqNode *x, EqNode *y);
    void clear_explanation();
    size_t record_path(EqNode *x, EqNode *c, EqNode *y);
    // The explanation of x = y: collects its atoms and, with
    // proofs_enabled, builds its proof tree (null otherwise).
    EqProof *explain_pair(EqNode *x, EqNode *y);
    EqProof *explain_by_trans(EqNode *x, EqNode *y);
    EqProof *explain_by_congr(EqNode *x, EqNode *y);
    EqProof *proof_walk(bool congr, EqNode *x, EqNode *y);
    EqProof *get_hyp_proof(EqNode *x, EqNode *y);
    EqProof *conflict_proof(std::vector<const Term_ *> *out, bool &negated_first);
    EqProof *implied_reason(const Term_ *t, bool negated, std::vector<const Term_ *> &out, bool &negated_first);
    void add_reason(const Term_ *atom);
    void take_reasons(std::vector<const Term_ *> &out);
    const Term_ *get_hyp(const EqNode *x, const EqNode *y) const;

    static uint64_t pair_key(int64_t a, int64_t b) { return (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b); }
    static TermPair term_pair_key(const Term_ *s, const Term_ *t)
    {
        return s->id > t->id ? TermPair(t, s) : TermPair(s, t);
    }
    static IdPair sig_key(const EqNode *n) { return IdPair(n->left->root->class_id, n->right->root->class_id); }
    // The entry of a table under k, or null.
    template <class Map>
    static typename Map::value_type::second_type find_entry(const Map &m, const typename Map::value_type::first_type &k)
    {
        auto it = m.find(k);
        return it == m.end() ? nullptr : it->second;
    }

    TermManager &mgr;
    Logger *logger = nullptr;
    EqPropagator *eq_propagator = nullptr;
    std::unique_ptr<NodePool> node_pool;
    std::unique_ptr<CellPool> diseq_pool;
    int32_t node_count = 0;
    std::vector<pending_eq> pending;
    std::vector<EqNode *> nodes_by_term;
    // The ids of the terms given a node, in the order they got one (a term
    // that lost its node on backtracking and got a new one is listed
    // twice): lets a solver that knows few of the manager's terms list its
    // classes without a walk over the whole id range.
    std::vector<uint64_t> term_ids;
    // Signature table: (class id of the left child's class, class id of the
    // right child's class) -> the canonical node with that signature. Merges
    // and their undo keep it exact: the uses of the re-hashed class leave it
    // and come back under their new keys.
    hsh::HashMap<IdPair, EqNode *, hasher> sig_table;
    // (id of the left child, id of the right child) -> the node with exactly
    // these children.
    hsh::HashMap<IdPair, EqNode *, hasher> lookup_table;
    hsh::HashMap<TermPair, const Term_ *, hasher> edge_atoms;
    hsh::HashMap<int64_t, EqNode *, hasher> symbol_nodes;
    UndoStack undo;

    bool consistent = true;
    EqNode *conflict_a = nullptr;
    EqNode *conflict_b = nullptr;
    const Term_ *conflict_atom = nullptr;
    bool conflict_values = false;
    EqNode *conflict_rep_a = nullptr;
    EqNode *conflict_rep_b = nullptr;
    const Term_ *conflict_value_a = nullptr;
    const Term_ *conflict_value_b = nullptr;

    hsh::HashSet<const Term_ *> reasons;
    std::vector<const Term_ *> reason_order;
    std::deque<Impl> implied;
    EqNode *true_node = nullptr;
    EqNode *false_node = nullptr;
    // Node pair (smaller id first) -> its proof in the current explanation
    // (null without proofs); holds no reference of its own.
    hsh::HashMap<uint64_t, EqProof *> explain_cache;
    // The node pairs (smaller id first) the current explanation explained
    // by congruence.
    std::vector<pending_eq> congr_steps;
    hsh::HashMap<TermPair, EqHyp *, hasher> hyp_proofs;
    std::vector<uintptr_t> toplevel_constraints;
    // Pending steps of the explanation walk (kept to reuse its storage).
    struct WalkFrame;
    std::vector<WalkFrame> walk_stack;
    std::vector<EqNode *> path_nodes;
    std::vector<const Term_ *> path_hyps;
    bool retracting = false;
    uint64_t checkpoint_level = 0;
    uint64_t told_checkpoint_limit = 0;
    std::vector<PendingTermInfo> pending_terms;
    stats st;
};

} // namespace euf
} // namespace trux
