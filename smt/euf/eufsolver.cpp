// Congruence closure: node graph, merging, disequalities, conflicts,
// backtracking and explanations.
#include "smt/euf/eufsolver.h"

#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"
#include "smt/utils/qnumber.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include "base/Sort.h"

namespace trux {
namespace euf {

// Ends each argument list and stands for the empty one: a constant a is the pair (symbol a, nil)
// and f(a) the pair (symbol f, (a, nil)). cons enters no uses on it, so this one object can be
// shared.
EqNode EqNode::nil_node(0);

// Prints nothing for null or the nil node, which also ends the recursion: a CONS node prints its
// left and right parts through this same operator.
std::ostream &operator<<(std::ostream &out, const EqNode *n)
{
    if (!n || n == &EqNode::nil_node)
        return out;
    out << "(" << static_cast<const void *>(n) << ")[" << n->class_id << "]";
    switch (n->kind) {
    case EqNode::SYMB:
        out << "(SYMB: " << n->symbol_key << ")";
        break;
    case EqNode::CONS:
        out << "(CONS:" << n->left << n->right << ")";
        break;
    default:
        out << "(TERM: " << n->term->to_shallow_str() << ")";
        break;
    }
    return out;
}

std::string EqNode::to_str() const
{
    std::ostringstream s;
    s << this;
    return s.str();
}

// Fixed-size object pools recycled through a free list: chunks of N objects
// (about a mebibyte), a new chunk each time the last one is used up. The
// objects of a chunk are built (by make) only as they are handed out for the
// first time, so a chunk's pages are touched only then; a recycled object is
// handed out as it was given back.
template <class T, size_t N>
struct ChunkPool {
    struct Free {
        Free *next;
    };
    static_assert(sizeof(T) >= sizeof(Free), "an object must hold a link");
    std::vector<void *> chunks;
    // Starts at N, as if a full chunk were there, so the first get allocates one.
    size_t used_in_last = N;
    ChunkPool() = default;
    ChunkPool(const ChunkPool &) = delete;
    ChunkPool &operator=(const ChunkPool &) = delete;
    // Frees the raw memory without running the destructors of the objects in it.
    ~ChunkPool()
    {
        for (void *c : chunks)
            std::free(c);
    }
    Free *free_list = nullptr;
    template <class Make>
    T *get(Make make)
    {
        // Recycled objects go first and skip make. They come back with the state they had in put,
        // except for the first word, which held the link; new_node relies on this and checks it.
        if (free_list) {
            Free *p = free_list;
            free_list = p->next;
            return reinterpret_cast<T *>(p);
        }
        if (used_in_last == N) {
            // Room for the pointer is made before the chunk is allocated, so the push_back below
            // cannot throw and lose the memory.
            chunks.reserve(chunks.size() + 1);
            void *c = std::aligned_alloc(alignof(T), N * sizeof(T));
            if (!c)
                throw std::bad_alloc();
            chunks.push_back(c);
            used_in_last = 0;
        }
        return make(static_cast<unsigned char *>(chunks.back()) + sizeof(T) * used_in_last++);
    }
    T *get()
    {
        return get([](void *p) { return new (p) T(); });
    }
    // Gives p back; the object's storage keeps its fields but the first word.
    void put(T *p)
    {
        Free *f = reinterpret_cast<Free *>(p);
        f->next = free_list;
        free_list = f;
    }
};

struct Solver::NodePool : ChunkPool<EqNode, 9362> {};

// One pending step of the explanation walk (see proof_walk).
struct Solver::WalkFrame {
    enum Stage : uint8_t {
        START,
        X_BEGIN,  // the chain from x up to c
        X_DIRECT, // x's parent is c: resumed with its edge's proof
        X_LOOP,   // resumed with the proof of the edge u -> parent
        Y_BEGIN,  // the chain from c down to y
        Y_DIRECT, // y's parent is c: resumed with the congruence c = y
        Y_LOOP,   // resumed with the proof of the edge u -> parent
        FINISH,
        ARGS, // congruence: resumed with an argument's proof
    };
    bool congr;
    Stage stage;
    // x and y are the pair to prove and c their nearest common ancestor. u is the node a chain
    // walk stands at or, in ARGS, a mark that a proof is awaited. l1 and l2 are the argument lists
    // still to compare.
    EqNode *x, *y, *c, *u, *l1, *l2;
    uint64_t key;
    // The chain is the side being put together; px and py are the finished proofs of x = c and c =
    // y, null when that side has no edge or proofs are off.
    EqTrans *chain;
    EqProof *px, *py;
    EqCongr *node;
};
struct Solver::CellPool : ChunkPool<DiseqCell, 43690> {};

// --- undo stack ----------------------------------------------------------

// The stack starts with one empty chunk; chunks stay allocated until the
// stack is destroyed, so a chunk emptied by popping serves the next pushes.
Solver::UndoStack::UndoStack() : first(nullptr), current(nullptr), total(0), used(0)
{
    first = current = new_chunk(nullptr);
}

Solver::UndoStack::~UndoStack()
{
    for (Chunk *c = first; c;) {
        Chunk *n = c->next;
        std::free(c);
        c = n;
    }
}

Solver::UndoStack::Chunk *Solver::UndoStack::new_chunk(Chunk *prev)
{
    Chunk *n = static_cast<Chunk *>(std::calloc(1, sizeof(Chunk)));
    if (!n)
        throw std::bad_alloc();
    n->next = nullptr;
    n->prev = prev;
    return n;
}

// Starts the first chunk or moves to the next one (kept from earlier
// pushes when there is one).
void Solver::UndoStack::push_slow(const undo_cell &c)
{
    if (!current) {
        first = current = new_chunk(nullptr);
        used = 0;
    } else if (used == chunk_cells) {
        if (!current->next)
            current->next = new_chunk(current);
        // A chunk kept from earlier pushes is entered without clearing it; used alone says which
        // of its cells count.
        current = current->next;
        used = 0;
    }
    current->cells[used++] = c;
    ++total;
}

// Steps back to the previous chunk as soon as the current one is empty, so used is 0 only when the
// whole stack is empty, and otherwise the top cell is cells[used - 1]. Popping the single cell of
// the second chunk leaves the first one current with used at chunk_cells.
void Solver::UndoStack::pop_back()
{
    --used;
    --total;
    if (used == 0 && current->prev) {
        current = current->prev;
        used = chunk_cells;
    }
}

// Walks the chunk list from the first one, so the cost grows with the position: position
// chunk_cells + 2 is one step along the list and then cell 2.
Solver::undo_cell &Solver::UndoStack::at(uint64_t pos)
{
    Chunk *c = first;
    for (uint64_t i = pos / chunk_cells; i > 0; --i)
        c = c->next;
    return c->cells[pos % chunk_cells];
}

// --- construction ----------------------------------------------------------

Solver::Solver(TermManager &m) : mgr(m), node_pool(new NodePool), diseq_pool(new CellPool)
{
    // Made before any checkpoint, so undoing a checkpoint does not reach them. reset does, and the
    // getters then build them again on demand.
    true_node_get();
    false_node_get();
}

Solver::~Solver()
{
    // Undoes the cells without retracting, which leaves the cached hypothesis proofs in place; the
    // reference held on each is dropped in the loop below.
    reset();
    for (auto &e : hyp_proofs)
        e.second->decref();
}

// Builds the node on first use, and again after backtrack_one has undone it and set the pointer to
// null. Building it pushes undo cells and can merge classes, so roots read before the call may be
// out of date.
EqNode *Solver::true_node_get()
{
    if (!true_node)
        true_node = node_of_term(mgr.true_term, true);
    return true_node;
}

EqNode *Solver::false_node_get()
{
    if (!false_node)
        false_node = node_of_term(mgr.false_term, true);
    return false_node;
}

// Never returns: a node given back to the pool was not a singleton.
[[noreturn]] static void recycled_node_not_singleton()
{
    std::cerr << "EUF_SOLVER - a node given back to the pool is still linked to others" << std::endl;
    std::abort();
}

// Takes a node from the pool and checks that it stands alone: its own root and ring, no uses, no
// disequalities, no proof edge. The pool keeps the fields of a returned node, so this holds only
// if everything that touched the node was undone before it was given back; otherwise the process
// aborts.
EqNode *Solver::new_node()
{
    EqNode *n = node_pool->get([](void *p) { return new (p) EqNode(0); });
    if (n->root != n || n->next != n || n->uses || n->use_count || n->size != 1 || n->diseqs || n->proof_parent)
        recycled_node_not_singleton();
    // Undoing a node does not lower this count, so an id taken from it is not given to a second
    // node.
    ++node_count;
    ++st.nodes_created;
    return n;
}

void Solver::push_cell(uint8_t kind, void *a, void *b, void *c, void *d)
{
    undo.push_back(undo_cell{kind, a, b, c, d});
}

// An if-then-else gets a key of its own, minus its term id, so two such terms do not share a
// symbol node and congruence does not equate them. The ite with id 40 has key -40, while every
// application of a symbol with id 7 has key 7.
int64_t Solver::symbol_key_of(const Term_ *t) const
{
    if (mgr.is_term_ite(t->symbol))
        return -static_cast<int64_t>(t->id);
    return static_cast<int64_t>(t->symbol->id);
}

bool Solver::is_num(const EqNode *n) const
{
    // The kind is tested first because symbol nodes and list cells are made without a term.
    return n->kind == EqNode::TERM && mgr.is_number(n->term->symbol);
}

bool Solver::is_enum(const EqNode *n) const
{
    return n->kind == EqNode::TERM && mgr.is_enum_value(n->term->symbol);
}

bool Solver::is_leq_atom(const Term_ *t) const
{
    return t->symbol == mgr.leq_rat_symbol || t->symbol == mgr.leq_int_symbol;
}

bool Solver::is_eq_atom(const Term_ *t) const
{
    return mgr.is_equality(t->symbol);
}

bool Solver::is_up(const Term_ *t) const
{
    // Asserting such an atom equates the term itself with a truth value, whereas an equality atom
    // also acts on its two sides.
    return t->symbol->get_output_type() == mgr.bool_type && !is_eq_atom(t);
}

Logger &Solver::log(int level)
{
    if (!logger) {
        // Without a logger the engine writes into one that prints nothing.
        static thread_local Logger quiet;
        // One instance per thread, so solvers running on different threads do not write to the
        // same object.
        quiet.set_verbosity(-1);
        return quiet << loglevel(level);
    }
    if (logger->verbosity() < level)
        return *logger << loglevel(level);
    return (*logger)("EUF_SOLVER") << loglevel(level) << "EUF_SOLVER - ";
}

// --- graph -------------------------------------------------------------------

EqNode *Solver::tell_atom(const Term_ *t)
{
    // The TELL cell goes below the cells of the nodes it brings in, so undoing down to it also
    // removes those nodes; retract_atom stops right there.
    push_cell(undo_cell::TELL, nullptr, nullptr, nullptr, const_cast<Term_ *>(t));
    return node_of_term(t, true);
}

// Returns the node of t, building it and those of its missing subterms from the inside out. f(a,
// b) becomes cons(f, cons(a, cons(b, nil))): with one binary node per step, each signature is just
// a pair of class ids. With create false a term without a node aborts the process.
EqNode *Solver::node_of_term(const Term_ *t, bool create)
{
    if (nodes_by_term.size() < t->id + 1)
        nodes_by_term.resize(t->id + 1, nullptr);
    if (EqNode *n = nodes_by_term[t->id])
        return n;
    if (!create) {
        std::cerr << "EUF_SOLVER - node_of_term: term was never told: " << t->to_str() << std::endl;
        std::abort();
    }
    // Build the argument list from the last child to the first with an
    // explicit stack of pending subterms, so deep terms do not recurse.
    struct Frame {
        const Term_ *t;
        EqNode *list;
        uint64_t next_child; // children still to add, counting down
    };
    std::vector<Frame> stack;
    // The symbol node is made before the argument nodes, so ids (which
    // decide ties when classes merge) follow the term from the outside in.
    auto start = [&](const Term_ *u) {
        get_symbol_node(u, true);
        // Constants and if-then-else terms get the empty argument list, so the condition and
        // branches of an ite are not given nodes from here.
        uint64_t n = (u->arity() == 0 || mgr.is_term_ite(u->symbol)) ? 0 : u->arity();
        stack.push_back(Frame{u, &EqNode::nil_node, n});
    };
    start(t);
    EqNode *result = nullptr;
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next_child > 0) {
            const Term_ *c = f.t->children[f.next_child - 1];
            if (nodes_by_term.size() < c->id + 1)
                nodes_by_term.resize(c->id + 1, nullptr);
            EqNode *cn = nodes_by_term[c->id];
            if (!cn) {
                // This may move the stack and leave f dangling, hence the continue. Once c is
                // finished, the parent's frame is on top again with the same child index and now
                // finds the node of c.
                start(c);
                continue;
            }
            f.list = cons(cn, f.list, nullptr);
            --f.next_child;
            continue;
        }
        const Term_ *u = f.t;
        EqNode *list = f.list;
        stack.pop_back();
        EqNode *s = get_symbol_node(u, true);
        EqNode *n = cons(s, list, u);
        nodes_by_term[u->id] = n;
        // An id can enter the list again each time its node is undone and rebuilt. Compacting only
        // past twice the id range plus 1024 spreads the cost of the sort over many insertions.
        term_ids.push_back(u->id);
        if (term_ids.size() > 2 * nodes_by_term.size() + 1024)
            compact_term_ids();
        result = n;
    }
    return result;
}

// There is one node per symbol key. The undo cell holds the term, not the node, and backtrack_one
// works out the same key from it to find the node again.
EqNode *Solver::get_symbol_node(const Term_ *t, bool create)
{
    int64_t key = symbol_key_of(t);
    auto it = symbol_nodes.find(key);
    if (it != symbol_nodes.end())
        return it->second;
    if (!create)
        return nullptr;
    EqNode *n = new_node();
    n->init(node_count, nullptr, nullptr, nullptr, EqNode::SYMB);
    n->symbol_key = static_cast<int32_t>(key);
    symbol_nodes.insert({key, n});
    push_cell(undo_cell::SYMBOL, nullptr, nullptr, nullptr, const_cast<Term_ *>(t));
    return n;
}

// A list-level class is used through right children and the others through left children (see
// cons), so the kind of the representative picks the link field.
static inline EqNode *&use_link(EqNode *rep, EqNode *n)
{
    return rep->kind == EqNode::CONS ? n->next_right_use : n->next_left_use;
}

// Puts n into the circular use list of root threaded through `next`
// (left-child uses or right-child uses), right after its head.
static inline void add_use(EqNode *root, EqNode *n, EqNode *EqNode::*next)
{
    if (!root->uses) {
        root->uses = n;
        n->*next = n;
    } else {
        n->*next = root->uses->*next;
        root->uses->*next = n;
    }
    ++root->use_count;
}

// Undoes add_use for the node it added last.
static inline void remove_newest_use(EqNode *root, EqNode *n, EqNode *EqNode::*next)
{
    // Works only in strict reverse order: n must be the sole entry or sit just after the head,
    // where add_use put it, so no search is needed.
    --root->use_count;
    if (root->uses == n)
        root->uses = nullptr;
    else
        root->uses->*next = n->*next;
}

// Looks the pair up twice: by node ids, which finds the very same node, and by class ids, which
// finds a congruent one. With a = b merged and f(a) present, building f(b) misses the first table,
// hits the second and is merged with f(a) at once.
EqNode *Solver::cons(EqNode *left, EqNode *right, const Term_ *t)
{
    IdPair lk(left->id, right->id);
    if (EqNode *old = find_entry(lookup_table, lk))
        return old;
    EqNode *n = new_node();
    n->init(node_count, t, left, right, t ? EqNode::TERM : EqNode::CONS);
    n->cong = n;
    // Term-level classes appear only as left children, list-level ones only
    // as right children, so each node sits in at most one list of each kind.
    add_use(left->root, n, &EqNode::next_left_use);
    // Nil is shared by all argument lists and takes part in no merge, so it needs no use list.
    if (right != &EqNode::nil_node)
        add_use(right->root, n, &EqNode::next_right_use);
    lookup_table.insert({lk, n});
    // Pushed before assert_eq below, so that a merge of n is undone before n itself goes.
    push_cell(undo_cell::CONS_NODE, left, right);
    auto sig = sig_table.insert({sig_key(n), n});
    if (!sig.second) {
        // n is then not canonical: the entry stays with m, and merge passes over n when it files
        // uses under new signatures.
        EqNode *m = sig.first->second;
        n->cong = m;
        assert_eq(n, m, nullptr);
    }
    return n;
}

bool Solver::get_node_symbol_id(const Term_ *t, int64_t &out)
{
    // With create false a query leaves the graph and the undo stack as they were.
    EqNode *n = get_symbol_node(t, false);
    if (!n)
        return false;
    out = n->symbol_key;
    return true;
}

bool Solver::equivalent_symbol_nodes(const Term_ *s, const Term_ *t)
{
    return get_symbol_node(s, false) == get_symbol_node(t, false);
}

// --- reasoning ---------------------------------------------------------------

void Solver::push_constraint(const Term_ *t, bool polarity)
{
    // Constraints asserted outside any checkpoint are remembered for the get_implied_reason that
    // takes a position: it may backtrack past them and then has to push them again. The polarity
    // rides in the lowest bit of the term's address, which alignment leaves free.
    if (checkpoint_level == 0 && keep_told && proofs_enabled)
        push_cell(undo_cell::CONSTR, nullptr, nullptr, nullptr,
                  reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(t) | (polarity ? 1u : 0u)));
    size_t first_new = implied.size();
    bool is_pred = t->symbol->get_output_type() == mgr.bool_type && !is_eq_atom(t);
    if (!is_pred) {
        // These lookups do not create nodes, so an atom has to be told before it is asserted, or
        // node_of_term aborts.
        EqNode *a = node_of_term(t->children[0], false);
        EqNode *b = node_of_term(t->children[1], false);
        EqNode *n = node_of_term(t, false);
        // An equality acts twice: on its sides, and on its own node, which joins true or false so
        // that the class of the atom shows its value.
        if (polarity) {
            assert_eq(a, b, t);
            assert_eq(n, true_node_get(), t);
        } else {
            assert_neq(a, b, t);
            assert_eq(n, false_node_get(), t);
        }
    } else {
        EqNode *n = node_of_term(t, false);
        if (polarity) {
            assert_eq(n, true_node_get(), t);
        } else {
            // A less-or-equal that fails also means that its sides differ; assert_neq goes further
            // and compares them when both are numerals.
            if (is_leq_atom(t))
                assert_neq(node_of_term(t->children[0], false), node_of_term(t->children[1], false), t);
            assert_neq(n, true_node_get(), t);
            assert_eq(n, false_node_get(), t);
        }
    }
    // Bit 63 keeps the negation flag and the other bits get the undo height. That height is taken
    // once the whole constraint is in, so backtrack_at(position) returns to the state right after
    // this constraint.
    const uint64_t top = uint64_t(1) << 63;
    for (size_t i = first_new; i < implied.size(); ++i)
        implied[i].word = (implied[i].word & top) | undo.size();
}

void Solver::push_constraint(const Term_ *s, const Term_ *t, bool polarity)
{
    const Term_ *e = make_interface_equality(&mgr, s, t);
    // Done first, since it may create nodes, while the two lookups after it abort on a term that
    // has none. The equality e then serves as the atom, so it is e that explanations report.
    EqNode *ne = node_of_term(e, true);
    EqNode *ns = node_of_term(s, false), *nt = node_of_term(t, false);
    if (polarity) {
        assert_eq(ns, nt, e);
        assert_eq(ne, true_node_get(), e);
    } else {
        assert_neq(ns, nt, e);
        assert_eq(ne, false_node_get(), e);
    }
}

// Joins two trees of the proof forest, in which each edge is one reason for an equality and the
// path between two nodes explains why they are equal. It has to run before merge, while the two
// roots still give the sizes of the separate classes.
void Solver::add_proof_edge(EqNode *x, EqNode *y)
{
    if (!x->proof_parent) {
        x->proof_parent = y;
    } else if (!y->proof_parent) {
        y->proof_parent = x;
    } else {
        // Re-root the smaller tree at its end of the new edge.
        EqNode *r = x->root->size < y->root->size ? x : y;
        EqNode *other = r == x ? y : x;
        EqNode *prev = nullptr;
        // Turns round the parent links from r up to its old tree root: r -> s -> t becomes t -> s
        // -> r, which leaves r free to point across to the other tree. No edge is lost, as only
        // directions change.
        EqNode *cur = r;
        while (cur) {
            EqNode *nxt = cur->proof_parent;
            cur->proof_parent = prev;
            prev = cur;
            cur = nxt;
        }
        r->proof_parent = other;
    }
    push_cell(undo_cell::PROOF, x, y);
}

// Merges the classes of a and b and then the pairs that follow by congruence, which merge leaves
// in pending. A given atom marks an asserted equality; null marks a congruence found by cons. Once
// the state is inconsistent, calls are counted but do nothing more.
void Solver::assert_eq(EqNode *a, EqNode *b, const Term_ *atom)
{
    ++st.asserted_eqs;
    if (!consistent)
        return;
    if (atom) {
        if (a->root == b->root)
            return;
        // Files the reason under the pair of terms. get_hyp finds it there when the edge is
        // explained, and an edge whose pair has no entry is taken for a congruence step.
        TermPair k = term_pair_key(a->term, b->term);
        if (!edge_atoms.insert({k, atom}).second)
            return;
        push_cell(undo_cell::EQ, a, b);
        if (proofs_enabled) {
            // Hypothesis proofs outlive ordinary backtracking, so asserting the same atom again
            // reuses its node; a different atom on the same pair replaces it.
            EqHyp *&h = hyp_proofs[k];
            if (h && h->atom != atom) {
                h->decref();
                h = nullptr;
            }
            if (!h)
                h = make_hyp_proof(atom);
        }
    }
    pending.push_back(pending_eq{a, b});
    // The first pair popped is the asserted one; those after it come from merge.
    bool first = atom != nullptr;
    while (!pending.empty()) {
        pending_eq e = pending.back();
        pending.pop_back();
        bool asserted_pair = first;
        first = false;
        EqNode *x = e.a, *y = e.b;
        if (x->root == y->root)
            continue;
        // The conflict is only noted here; the edge and the merge below still take place, because
        // conflict_proof needs a path between the two sides and reads their joined roots.
        if (unmergeable(x, y))
            consistent = false;
        // List cells get no proof edge: a congruence step goes through the arguments one by one
        // instead.
        if (x->kind == EqNode::TERM && y->kind == EqNode::TERM) {
            add_proof_edge(x, y);
            if (consistent) {
                // Passes on derived equalities but not the asserted pair itself, nor one with the
                // false class's representative as a side. The position allows for the MERGE cell
                // about to be pushed, so it names the state right after this merge.
                if (!asserted_pair && eq_propagator) {
                    EqNode *fr = false_node ? false_node->root : nullptr;
                    if (x != fr && y != fr)
                        eq_propagator->propagate(x->term, y->term, undo.size() + 1);
                }
                // Level 1 reports the terms that join the true class; level 2 also those that join
                // the false class, flagged in bit 63. This has to come before merge, while the
                // joining class is still a ring of its own.
                if (atom && atom_propagation >= 1) {
                    EqNode *tr = true_node_get()->root;
                    EqNode *fr = false_node_get()->root;
                    EqNode *other = nullptr;
                    uint64_t neg = 0;
                    if (x->root == tr)
                        other = y->root;
                    else if (y->root == tr)
                        other = x->root;
                    else if (atom_propagation >= 2) {
                        neg = uint64_t(1) << 63;
                        if (x->root == fr)
                            other = y->root;
                        else if (y->root == fr)
                            other = x->root;
                    }
                    // Every member of the joining class is reported, the
                    // asserted atom itself included when its own node is
                    // among them; the caller drops what it has assigned.
                    if (other) {
                        EqNode *m = other;
                        do {
                            implied.push_back(Impl{m->term, neg});
                            m = m->next;
                        } while (m != other);
                    }
                }
            }
        }
        merge(x->root, y->root);
        if (!consistent)
            break;
    }
    // Pairs left over after a conflict are dropped, so the next call starts from an empty list and
    // its first pair is the asserted one.
    pending.clear();
}

// Walks the use list of representative r (right-use links for a list-level
// class, left-use links otherwise), calling f on each entry.
template <class F>
static inline void for_each_use(EqNode *r, F f)
{
    EqNode *h = r->uses;
    if (!h)
        return;
    EqNode *EqNode::*link = r->kind == EqNode::CONS ? &EqNode::next_right_use : &EqNode::next_left_use;
    EqNode *u = h;
    do {
        EqNode *nxt = u->*link;
        f(u);
        u = nxt;
    } while (u != h);
}

// Makes q's class part of p's so that backtrack_one can reverse it from the cell (p, q, r) alone.
// Rings are joined by swapping two next pointers, and the same swap splits them again; q keeps its
// own size, use count and list heads as the record of what to split off.
void Solver::merge(EqNode *p, EqNode *q)
{
    ++st.merges;
    if (root_selector) {
        (*root_selector)(p, q);
    } else {
        // By default the larger class gives the root and, on equal sizes, the lower id: ids 9 and
        // 5 with one member each make 5 the root. A numeral or enum value then takes over whatever
        // the sizes, so that unmergeable finds the value of a class by looking at its root.
        if (p->id > q->id)
            std::swap(p, q);
        if (p->size < q->size)
            std::swap(p, q);
        if (q->kind == EqNode::TERM) {
            if (is_num(q) && !is_num(p))
                std::swap(p, q);
            else if (is_enum(q) && !is_enum(p))
                std::swap(p, q);
        }
    }
    // If p has no list it borrows q's, so equal heads tell the undo that there is nothing to
    // split. Otherwise swapping the two next pointers splices the circular lists.
    if (q->diseqs) {
        if (!p->diseqs)
            p->diseqs = q->diseqs;
        else
            std::swap(p->diseqs->next, q->diseqs->next);
    }
    // The uses of r (the class with fewer uses) change their signatures:
    // the merged class keeps the other class's id. Their entries leave the
    // signature table before the classes join and come back after.
    EqNode *r = p->use_count < q->use_count ? p : q;
    for_each_use(r, [this](EqNode *u) {
        // The check against the table keeps an entry that belongs to another node from being
        // removed. It must be done now, as sig_key changes once the roots do.
        if (u->cong == u) {
            IdPair k = sig_key(u);
            if (find_entry(sig_table, k) == u)
                sig_table.erase(k);
        }
    });
    // Only q's members get a new root, so the cost of this loop is the size of q's class; p's
    // members are not visited.
    EqNode *m = q;
    do {
        m->root = p;
        m = m->next;
    } while (m != q);
    std::swap(p->next, q->next);
    p->size += q->size;
    // This is the same comparison that chose r. If p has 2 uses and q has 50, p takes over q's
    // class id: q's 50 uses keep their signatures, and only p's 2 have to be filed again. The two
    // tests, and the one in the undo, must stay alike.
    if (p->use_count < q->use_count)
        std::swap(p->class_id, q->class_id);
    // Re-hash: a use whose new signature is taken is congruent to the node
    // registered there.
    for_each_use(r, [this](EqNode *u) {
        if (u->cong != u)
            return;
        // Runs while r's use list is still separate from the other one, so exactly the uses whose
        // signature changed are filed.
        auto ins = sig_table.insert({sig_key(u), u});
        if (!ins.second) {
            EqNode *w = ins.first->second;
            u->cong = w;
            // Left for the loop in assert_eq instead of merging here, so long chains of
            // congruences do not recurse.
            pending.push_back(pending_eq{u, w});
        }
    });
    if (q->uses) {
        if (!p->uses)
            p->uses = q->uses;
        else
            std::swap(use_link(p, p->uses), use_link(p, q->uses));
    }
    p->use_count += q->use_count;
    // One cell per merge, pushed last; assert_eq counts on this for the position it hands to the
    // propagator.
    push_cell(undo_cell::MERGE, p, q, r);
}

// Records that a and b differ, with one cell in the list of each class, so that unmergeable can
// find it from either side. If the two are already equal, the conflict record is filled instead
// and no cell is made.
void Solver::assert_neq(EqNode *a, EqNode *b, const Term_ *atom)
{
    ++st.asserted_neqs;
    if (!consistent)
        return;
    EqNode *p = a->root, *q = b->root;
    if (p == q) {
        consistent = false;
        conflict_a = a;
        conflict_b = b;
        conflict_atom = atom;
        conflict_values = false;
        conflict_rep_a = conflict_rep_b = nullptr;
        conflict_value_a = conflict_value_b = nullptr;
        return;
    }
    // A less-or-equal asserted false between numerals is decided by value. For 3 <= 5 the test 5 <
    // 3 fails, which is a conflict; for 5 <= 3 the test 3 < 5 holds, and the pair is recorded
    // below as an ordinary disequality.
    if (is_num(p) && is_num(q) && is_up(atom) && is_leq_atom(atom)) {
        QNumber vp, vq;
        mgr.is_number(p->term->symbol, &vp);
        mgr.is_number(q->term->symbol, &vq);
        consistent = vq < vp;
        if (!consistent) {
            conflict_a = a;
            conflict_b = b;
            conflict_atom = atom;
            conflict_values = true;
            conflict_rep_a = conflict_rep_b = nullptr;
            conflict_value_a = p->term;
            conflict_value_b = q->term;
            return;
        }
    }
    auto insert = [](EqNode *rep, DiseqCell *c) {
        if (!rep->diseqs) {
            rep->diseqs = c;
            c->next = c;
        } else {
            // Placed right after the head, so that the undo, which starts at the head, meets the
            // newest cell in one step.
            c->next = rep->diseqs->next;
            rep->diseqs->next = c;
        }
    };
    // c1 sits in q's list and names p; c2 sits in p's list and names q. Later merges can take away
    // the root status of either, so readers compare other->root and not other.
    DiseqCell *c1 = diseq_pool->get();
    c1->other = p;
    c1->atom = atom;
    insert(q, c1);
    DiseqCell *c2 = diseq_pool->get();
    c2->other = q;
    c2->atom = atom;
    insert(p, c2);
    push_cell(undo_cell::NEQ, p, q, c1, c2);
}

// Finds the nearest common ancestor in the proof forest: marks the way from x up to its tree root,
// climbs from y to the first marked node, then clears the marks. The result is null when the nodes
// are in different trees. The marks have to be back at 0 before the next call, which would
// otherwise stop at an old one.
EqNode *Solver::nca(EqNode *x, EqNode *y)
{
    for (EqNode *n = x; n; n = n->proof_parent)
        n->mark = 1;
    EqNode *c = y;
    while (c && !c->mark)
        c = c->proof_parent;
    for (EqNode *n = x; n; n = n->proof_parent)
        n->mark = 0;
    return c;
}

// Tells whether joining a and b would equate two different values, true and false, or two classes
// recorded as different. If so, it fills the conflict record, in which conflict_atom and
// conflict_values together name the case for conflict_proof. Classes that are already one pass at
// once.
bool Solver::unmergeable(EqNode *a, EqNode *b)
{
    EqNode *p = a->root, *q = b->root;
    if (p == q)
        return false;
    auto values_conflict = [&]() {
        conflict_a = a;
        conflict_b = b;
        conflict_atom = nullptr;
        conflict_values = true;
        conflict_rep_a = p;
        conflict_rep_b = q;
        conflict_value_a = p->term;
        conflict_value_b = q->term;
    };
    if (p->kind == EqNode::TERM) {
        if (is_num(p) && is_num(q)) {
            QNumber vp, vq;
            mgr.is_number(p->term->symbol, &vp);
            mgr.is_number(q->term->symbol, &vq);
            // Compares the numbers and not the terms, so two numeral terms of equal value do not
            // clash.
            if (!(vp == vq)) {
                values_conflict();
                return true;
            }
        }
        EqNode *T = true_node_get()->root;
        EqNode *F = false_node_get()->root;
        // Read again because the two getters may have built nodes and merged classes.
        p = a->root;
        q = b->root;
        if ((p == T && q == F) || (p == F && q == T)) {
            // After the swap fa is the end that lies in the false class and tb the end in the true
            // class.
            EqNode *fa = a, *tb = b;
            if (p == T)
                std::swap(fa, tb);
            EqNode *fn = false_node;
            // conflict_proof needs the neighbour of the false node. If the edge about to be added
            // starts at the false node itself, that neighbour is tb.
            EqNode *near = tb;
            if (fa != fn) {
                // The node next to the false node on the forest path to fa.
                EqNode *c = nca(fn, fa);
                if (c == fn) {
                    // The false node is above fa here, so the climb stops one step below it. In
                    // the other case the path leaves the false node through its own parent.
                    EqNode *n = fa;
                    while (n->proof_parent != fn)
                        n = n->proof_parent;
                    near = n;
                } else {
                    near = fn->proof_parent;
                }
            }
            conflict_a = near;
            conflict_b = tb;
            conflict_atom = nullptr;
            conflict_values = false;
            conflict_rep_a = conflict_rep_b = nullptr;
            conflict_value_a = conflict_value_b = nullptr;
            return true;
        }
        if (is_enum(p) && is_enum(q) && p->term != q->term) {
            values_conflict();
            return true;
        }
    }
    // A disequality between p and q has a cell in both lists, so it is enough to see one list to
    // its end. Stepping through both together stops with the shorter one: lists of 2 and 100 cells
    // take at most 2 rounds.
    if (p->diseqs && q->diseqs) {
        DiseqCell *cp = p->diseqs, *cq = q->diseqs;
        do {
            const Term_ *hit = nullptr;
            if (cp->other->root == q)
                hit = cp->atom;
            else if (cq->other->root == p)
                hit = cq->atom;
            if (hit) {
                conflict_a = a;
                conflict_b = b;
                conflict_atom = hit;
                conflict_values = false;
                conflict_rep_a = conflict_rep_b = nullptr;
                conflict_value_a = conflict_value_b = nullptr;
                return true;
            }
            cp = cp->next;
            cq = cq->next;
        } while (cp != p->diseqs && cq != q->diseqs);
    }
    return false;
}

bool Solver::unmergeable_terms(const Term_ *s, const Term_ *t)
{
    if (nodes_by_term.size() <= s->id || nodes_by_term.size() <= t->id)
        return false;
    EqNode *a = nodes_by_term[s->id], *b = nodes_by_term[t->id];
    if (!a || !b)
        return false;
    // A query: the conflict record is filled, the state stays consistent.
    return unmergeable(a, b);
}

bool Solver::collect_disequalities(const Term_ *s, const Term_ *t, std::vector<const Term_ *> &out)
{
    if (!conflict_a || !conflict_b || !conflict_atom)
        return false;
    EqNode *ns = node_of_term(s, false), *nt = node_of_term(t, false);
    size_t before = out.size();
    if (DiseqCell *h = ns->diseqs) {
        DiseqCell *c = h;
        do {
            if (c->other->root == nt->root)
                out.push_back(c->atom);
            c = c->next;
        } while (c != h);
    }
    return out.size() > before;
}

bool Solver::get_next_implied(const Term_ *&atom, bool &negated, uint64_t *position)
{
    if (implied.empty())
        return false;
    Impl i = implied.front();
    implied.pop_front();
    atom = i.atom;
    // Bit 63 is the negation flag, and the bits below it are the position.
    negated = (i.word >> 63) != 0;
    if (position)
        *position = i.word & ~(uint64_t(1) << 63);
    return true;
}

const Term_ *Solver::get_representative(const Term_ *t)
{
    // A term without a node gives null instead of aborting, unlike node_of_term.
    if (nodes_by_term.size() <= t->id || !nodes_by_term[t->id])
        return nullptr;
    return nodes_by_term[t->id]->root->term;
}

void Solver::get_congruence_class(const Term_ *t, std::vector<const Term_ *> &out)
{
    out.clear();
    if (nodes_by_term.size() <= t->id || !nodes_by_term[t->id])
        return;
    EqNode *r = nodes_by_term[t->id]->root;
    // The walk starts at the root, so the representative comes first in out; the order of the
    // others depends on the merges made.
    EqNode *m = r;
    do {
        out.push_back(m->term);
        m = m->next;
    } while (m != r);
}

void Solver::get_all_representatives(std::vector<const Term_ *> &out)
{
    out.clear();
    // Representatives in increasing term id, whichever way they are found.
    // A solver whose nodes are a small part of the id range (the model
    // store's, over a long-lived term manager) sorts its own id list
    // instead of walking the whole range.
    if (term_ids.size() * 8 >= nodes_by_term.size()) {
        for (EqNode *n : nodes_by_term)
            if (n && n->kind == EqNode::TERM && n->root == n)
                out.push_back(n->term);
        return;
    }
    // Reached, for example, with 1000 listed ids over a range of 100000, as 8000 is below that.
    // After compacting, each id left has a live node, so n needs no null test.
    compact_term_ids();
    for (uint64_t id : term_ids) {
        EqNode *n = nodes_by_term[id];
        if (n->kind == EqNode::TERM && n->root == n)
            out.push_back(n->term);
    }
}

// Sorts the id list, drops repeats and the ids whose nodes were undone.
void Solver::compact_term_ids()
{
    trux::sortimpl::sort(term_ids.data(), term_ids.size(), [](const auto &x, const auto &y) { return x < y; });
    // unique drops only neighbouring repeats, so the sort has to come first.
    term_ids.erase(std::unique(term_ids.begin(), term_ids.end()), term_ids.end());
    size_t live = 0;
    for (uint64_t id : term_ids)
        if (nodes_by_term[id])
            term_ids[live++] = id;
    term_ids.resize(live);
}

// --- backtracking ------------------------------------------------------------

void Solver::push_checkpoint()
{
    // The order matters: retell sees the new level, and the atoms it tells again land above the
    // CHECKPOINT cell, so they are undone together with it.
    push_cell(undo_cell::CHECKPOINT);
    ++checkpoint_level;
    implied.clear();
    retell();
}

void Solver::backtrack(uint64_t n)
{
    for (uint64_t i = 0; i < n && !undo.empty(); ++i) {
        while (!undo.empty()) {
            // Read before undoing, since backtrack_one pops the cell.
            bool cp = undo.back().kind == undo_cell::CHECKPOINT;
            backtrack_one(keep_told);
            if (cp)
                break;
        }
        // Marks the atoms just saved with the level they came from, as an odd number: leaving
        // level 3 sets checkpoint_level to 2 and pushes 7, and 7 >> 1 is 3. Saved atoms are
        // aligned pointers and so even, which lets retell tell the two apart.
        if (keep_told)
            pending_terms.push_back(2 * checkpoint_level + 3);
    }
    implied.clear();
    consistent = true;
    retell();
}

// Undoes down to a stack height, not by a number of checkpoints, but leaves the same marker for
// each checkpoint it crosses. With keep_told set, atoms told above that height but inside the
// level that remains are told again at once, so they have nodes once more.
void Solver::backtrack_at(uint64_t position)
{
    while (undo.size() > position) {
        bool cp = undo.back().kind == undo_cell::CHECKPOINT;
        backtrack_one(keep_told);
        if (cp && keep_told)
            pending_terms.push_back(2 * checkpoint_level + 3);
    }
    implied.clear();
    consistent = true;
    retell();
}

// Undoes everything back to and including the telling of t. Nothing is saved for retell, so atoms
// told after t are forgotten with it, and the retracting flag makes the EQ case drop the cached
// hypothesis proofs as well.
void Solver::retract_atom(const Term_ *t)
{
    while (!undo.empty()) {
        const undo_cell &c = undo.back();
        bool is_tell = c.kind == undo_cell::TELL && c.d == t;
        retracting = true;
        backtrack_one(false);
        retracting = false;
        if (is_tell)
            break;
    }
}

void Solver::reset()
{
    while (!undo.empty())
        backtrack_one(false);
    implied.clear();
    consistent = true;
    // Atoms saved by earlier backtracks are forgotten too, so a later checkpoint does not bring
    // them back.
    pending_terms.clear();
}

void Solver::set_backtrack_keep_told_checkpoint_limit(uint64_t k)
{
    if (k < told_checkpoint_limit) {
        uint64_t level = 0;
        // Read from the top down, a marker comes before the atoms it belongs to. Atoms from levels
        // above the new limit become 0, which retell skips: with k = 2 those under marker 7 (level
        // 3) go and those under marker 5 (level 2) stay.
        for (size_t i = pending_terms.size(); i-- > 0;) {
            uint64_t v = pending_terms[i];
            if (v & 1)
                level = v >> 1;
            else if (v && level > k)
                pending_terms[i] = 0;
        }
    }
    told_checkpoint_limit = k;
}

// Tells saved atoms again in their old order: backtracking pushed the newest first, so the oldest
// is on top. A marker halts this until the checkpoint level is back at the marked level or has
// reached told_checkpoint_limit; the rest waits for a later call.
void Solver::retell()
{
    while (!pending_terms.empty()) {
        uint64_t v = pending_terms.back();
        if (v & 1) {
            uint64_t level = v >> 1;
            if (checkpoint_level < level && checkpoint_level < told_checkpoint_limit)
                return;
            pending_terms.pop_back();
        } else if (v == 0) {
            pending_terms.pop_back();
        } else {
            pending_terms.pop_back();
            tell_atom(reinterpret_cast<const Term_ *>(v));
            ++st.atoms_retold;
        }
    }
}

// Reverses the newest undo cell and pops it. Each case counts on finding the classes and lists as
// they were right after that cell was pushed, so cells cannot be undone out of order. With keep
// set, told atoms and top-level constraints are saved so that they can be put back.
void Solver::backtrack_one(bool keep)
{
    undo_cell c = undo.back();
    auto *a = static_cast<EqNode *>(c.a);
    auto *b = static_cast<EqNode *>(c.b);
    switch (c.kind) {
    case undo_cell::CHECKPOINT:
        --checkpoint_level;
        break;
    case undo_cell::SYMBOL: {
        int64_t key = symbol_key_of(static_cast<const Term_ *>(c.d));
        auto it = symbol_nodes.find(key);
        EqNode *n = it->second;
        symbol_nodes.erase(key);
        node_pool->put(n);
        ++st.nodes_deleted;
        break;
    }
    case undo_cell::CONS_NODE: {
        IdPair lk(a->id, b->id);
        EqNode *n = find_entry(lookup_table, lk);
        // The truth nodes can be undone like other nodes; with the pointer null, the getters build
        // them afresh.
        if (n == true_node)
            true_node = nullptr;
        if (n == false_node)
            false_node = nullptr;
        // Merges made after this node are already undone, so these roots are the ones under which
        // cons entered it.
        if (b != &EqNode::nil_node)
            remove_newest_use(b->root, n, &EqNode::next_right_use);
        remove_newest_use(a->root, n, &EqNode::next_left_use);
        lookup_table.erase(lk);
        // The entry under this signature may belong to the node that n was congruent to, and that
        // one has to stay.
        IdPair sk(a->root->class_id, b->root->class_id);
        if (find_entry(sig_table, sk) == n)
            sig_table.erase(sk);
        // Filed under nothing: entries left behind under its old signatures
        // stay stale until the pool hands the memory to a new node.
        n->cong = nullptr;
        if (n->kind == EqNode::TERM)
            nodes_by_term[n->term->id] = nullptr;
        node_pool->put(n);
        ++st.nodes_deleted;
        break;
    }
    case undo_cell::TELL:
        if (keep)
            pending_terms.push_back(reinterpret_cast<uint64_t>(c.d));
        break;
    case undo_cell::MERGE: {
        EqNode *p = a, *q = b;
        ++st.merges_undone;
        // Comes before the class id test further down, which must see the same two counts that
        // merge compared.
        p->use_count -= q->use_count;
        // Only a merge that brought uses of q changed p's list: when q has
        // none, p's list is left as it is (exchanging links with q's missing
        // head would follow a null pointer, as in undoing f(a) = f(b) where
        // only f(a) is an argument of another term).
        if (q->uses) {
            // Equal heads mean that p had no uses of its own and borrowed q's list, so it is
            // emptied and not split.
            if (p->uses == q->uses)
                p->uses = nullptr;
            else
                std::swap(use_link(p, p->uses), use_link(p, q->uses));
        }
        // r's canonical uses leave the table under their merged signatures
        // and come back under their old ones, together with the uses that
        // the merge made congruent (their heads now have other signatures).
        EqNode *r = static_cast<EqNode *>(c.c);
        for_each_use(r, [this](EqNode *u) {
            if (u->cong == u) {
                IdPair k = sig_key(u);
                if (find_entry(sig_table, k) == u)
                    sig_table.erase(k);
            }
        });
        if (p->use_count < q->use_count)
            std::swap(p->class_id, q->class_id);
        p->size -= q->size;
        std::swap(p->next, q->next);
        // The ring has just been split, so this visits only the members that q brought in.
        EqNode *m = q;
        do {
            m->root = q;
            m = m->next;
        } while (m != q);
        for_each_use(r, [this](EqNode *u) {
            // Compares the children's roots, so it has to wait until the roots are restored. A use
            // whose partner still has the same signature stays congruent to it; one whose partner
            // is gone or now differs becomes canonical again and gets its own entry.
            EqNode *w = u->cong;
            if (w == u || !w || w->left->root != u->left->root || w->right->root != u->right->root) {
                sig_table[sig_key(u)] = u;
                u->cong = u;
            }
        });
        // Equal heads mean that p borrowed q's list, or that neither class has one.
        if (p->diseqs == q->diseqs)
            p->diseqs = nullptr;
        else if (q->diseqs)
            std::swap(p->diseqs->next, q->diseqs->next);
        break;
    }
    case undo_cell::EQ: {
        TermPair k = term_pair_key(a->term, b->term);
        edge_atoms.erase(k);
        // Only a retraction drops the cached hypothesis; after a plain backtrack it waits for the
        // same atom to be asserted again.
        if (proofs_enabled && retracting) {
            auto it = hyp_proofs.find(k);
            if (it != hyp_proofs.end()) {
                it->second->decref();
                hyp_proofs.erase(k);
            }
        }
        break;
    }
    case undo_cell::CONSTR:
        if (keep)
            toplevel_constraints.push_back(reinterpret_cast<uintptr_t>(c.d));
        break;
    case undo_cell::NEQ: {
        auto unlink = [](EqNode *rep, DiseqCell *cell) {
            if (cell->next == cell) {
                rep->diseqs = nullptr;
                return;
            }
            DiseqCell *pr = rep->diseqs;
            while (pr->next != cell)
                pr = pr->next;
            pr->next = cell->next;
            if (rep->diseqs == cell)
                rep->diseqs = cell->next;
        };
        auto *c1 = static_cast<DiseqCell *>(c.c);
        auto *c2 = static_cast<DiseqCell *>(c.d);
        // The cell holds p, q, c1, c2 with c1 in q's list and c2 in p's, hence the crossed
        // arguments.
        unlink(a, c2);
        unlink(b, c1);
        diseq_pool->put(c1);
        diseq_pool->put(c2);
        break;
    }
    case undo_cell::PROOF:
        // A later re-rooting may have turned this edge round, so it is looked for in both
        // directions. Other links turned at that time stay as they are, since an explanation
        // depends on which nodes are joined and not on the direction.
        if (a->proof_parent == b)
            a->proof_parent = nullptr;
        else if (b->proof_parent == a)
            b->proof_parent = nullptr;
        break;
    default:
        break;
    }
    undo.pop_back();
}

// --- explanations ------------------------------------------------------------

void Solver::clear_explanation()
{
    // The cache holds plain pointers and no references of its own, so it has to be emptied before
    // the next explanation: the proofs it names may have been released by then.
    reasons.clear();
    reason_order.clear();
    explain_cache.clear();
    congr_steps.clear();
    recorded_congruences.clear();
    recorded_transitivity.clear();
    congr_without_reasons = false;
}

// Pairs of consecutive asserted equalities on the path x .. c .. y. The
// path is left in path_nodes with the atom of each edge (null for a
// congruence edge) in path_hyps; returns the index of c.
size_t Solver::record_path(EqNode *x, EqNode *c, EqNode *y)
{
    path_nodes.clear();
    for (EqNode *u = x; u != c; u = u->proof_parent)
        path_nodes.push_back(u);
    path_nodes.push_back(c);
    // For a path x, c, y the nodes are [x, c, y], mid is 2 and the index returned is 1. The side
    // of y is gathered from y upwards and then reversed, so the whole list reads from x to y.
    size_t mid = path_nodes.size();
    for (EqNode *u = y; u != c; u = u->proof_parent)
        path_nodes.push_back(u);
    std::reverse(path_nodes.begin() + static_cast<long>(mid), path_nodes.end());
    path_hyps.clear();
    for (size_t i = 0; i + 1 < path_nodes.size(); ++i)
        path_hyps.push_back(get_hyp(path_nodes[i], path_nodes[i + 1]));
    // Looks at each two neighbouring edges a - b - d and records them when both were asserted by
    // equality atoms and a is not Boolean; a congruence edge on either side breaks the pair.
    for (size_t i = 0; i + 2 < path_nodes.size(); ++i) {
        const Term_ *ab = path_hyps[i], *bd = path_hyps[i + 1];
        if (!ab || !bd)
            continue;
        EqNode *a = path_nodes[i], *b = path_nodes[i + 1], *d = path_nodes[i + 2];
        if (a->kind != EqNode::TERM || d->kind != EqNode::TERM || a->term->symbol->get_output_type() == mgr.bool_type)
            continue;
        if (is_eq_atom(ab) && is_eq_atom(bd))
            recorded_transitivity.push_back(TransStep{a->term, b->term, d->term, ab, bd});
    }
    return mid - 1;
}

void Solver::add_reason(const Term_ *atom)
{
    // The set rejects repeats, while the vector keeps the order in which atoms were first met;
    // conflict_proof relies on that order when it takes the first one.
    if (reasons.insert(atom).second)
        reason_order.push_back(atom);
}

void Solver::take_reasons(std::vector<const Term_ *> &out)
{
    // Appends, so a conflict atom put into out beforehand stays in front, which is where
    // negated_first refers to.
    out.insert(out.end(), reason_order.begin(), reason_order.end());
}

const Term_ *Solver::get_hyp(const EqNode *x, const EqNode *y) const
{
    return find_entry(edge_atoms, term_pair_key(x->term, y->term));
}

EqHyp *Solver::make_hyp_proof(const Term_ *atom)
{
    if (is_eq_atom(atom))
        return new EqHyp(atom->children[0], atom->children[1], atom);
    return new EqHyp(atom, mgr.true_term, atom);
}

EqProof *Solver::get_hyp_proof(EqNode *x, EqNode *y)
{
    auto it = hyp_proofs.find(term_pair_key(x->term, y->term));
    if (it == hyp_proofs.end())
        return nullptr;
    // The caller gets a reference of its own, and the table keeps the one it has.
    it->second->incref();
    return it->second;
}

EqProof *Solver::explain_pair(EqNode *x, EqNode *y) { return explain_by_trans(x, y); }

EqProof *Solver::explain_by_trans(EqNode *x, EqNode *y) { return proof_walk(false, x, y); }

EqProof *Solver::explain_by_congr(EqNode *x, EqNode *y) { return proof_walk(true, x, y); }

// The proof of x = y, by transitivity along the proof forest (congr false)
// or by congruence of two applications (congr true). A transitivity proof
// joins the chain from x up to the nearest common ancestor c and the chain
// from c down to y; an edge without an asserted atom is a congruence step,
// whose arguments are transitivity proofs in turn. The nesting can be as
// deep as the terms (f^n(a) = f^n(b) from a = b nests n congruences), so
// the pending steps live on an explicit stack of frames, each resumed with
// the proof its last sub-step returned. Every pair is proved once per
// explanation (explain_cache), and atoms and congruence steps are recorded
// in the order of a depth-first walk. Without proofs the same walk only
// collects the atoms, so the congruence steps are recorded in the same
// order either way.
EqProof *Solver::proof_walk(bool congr, EqNode *x0, EqNode *y0)
{
    using Frame = WalkFrame;
    const bool build = proofs_enabled;
    auto frame = [](bool cg, EqNode *x, EqNode *y) {
        return Frame{cg, Frame::START, x, y, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
    };
    std::vector<Frame> &stack = walk_stack;
    stack.clear();
    stack.push_back(frame(congr, x0, y0));
    EqProof *ret = nullptr;
    // The proof of the edge u -> v into ret when an atom gives it (then
    // true), else a congruence frame for it is pushed (false). The caller
    // sets its own resume stage first.
    auto edge = [&](EqNode *u, EqNode *v) {
        if (const Term_ *atom = get_hyp(u, v)) {
            add_reason(atom);
            ret = build ? get_hyp_proof(u, v) : nullptr;
            return true;
        }
        // Pushing may move the stack, so a caller must not touch its frame after this; that is why
        // the resume stage is set first.
        stack.push_back(frame(true, u, v));
        return false;
    };
    while (!stack.empty()) {
        size_t top = stack.size() - 1;
        Frame &f = stack[top];
        if (f.stage == Frame::START) {
            // The smaller id goes first, so x = y and y = x share one entry.
            f.key = f.x->id < f.y->id ? pair_key(f.x->id, f.y->id) : pair_key(f.y->id, f.x->id);
            auto hit = explain_cache.find(f.key);
            if (hit != explain_cache.end()) {
                // The cached pointer is not counted, so each further holder of the proof needs a
                // new reference.
                if (hit->second)
                    hit->second->incref();
                ret = hit->second;
                stack.pop_back();
                continue;
            }
            if (f.congr) {
                congr_steps.push_back(f.x->id < f.y->id ? pending_eq{f.x, f.y} : pending_eq{f.y, f.x});
                if (record_congruences) {
                    const Term_ *s = f.x->term, *t = f.y->term;
                    if (s->id > t->id)
                        std::swap(s, t);
                    recorded_congruences.emplace_back(s, t);
                    // Overwritten by each recorded step, so in the end it says whether the last
                    // one was met before any atom.
                    congr_without_reasons = reason_order.empty();
                }
                f.node = build ? new EqCongr(f.x->term, f.y->term) : nullptr;
                // The arguments hang off the right link as a list: the left of each cell is an
                // argument, and nil ends the list.
                f.l1 = f.x->right;
                f.l2 = f.y->right;
                f.stage = Frame::ARGS;
                ret = nullptr;
                // The first pass of ARGS takes no returned proof.
                f.u = nullptr;
            } else {
                // With x and y the same node both sides are empty, and FINISH then makes an
                // EqTrans without steps.
                f.c = f.x == f.y ? f.x : nca(f.x, f.y);
                if (record_transitivity && f.x != f.y)
                    record_path(f.x, f.c, f.y);
                f.stage = Frame::X_BEGIN;
            }
            continue;
        }
        switch (f.stage) {
        case Frame::X_BEGIN:
            // The side of x has no edge, one edge or several. A single edge needs no chain node,
            // so its own proof becomes px.
            if (f.x == f.c) {
                f.stage = Frame::Y_BEGIN;
            } else if (f.x->proof_parent == f.c) {
                f.stage = Frame::X_DIRECT;
                // Whether the proof is found at once or comes from a pushed frame, it arrives in
                // ret, so one resume stage serves both.
                edge(f.x, f.c);
            } else {
                f.chain = build ? new EqTrans(f.x->term, f.c->term) : nullptr;
                f.u = f.x;
                f.stage = Frame::X_LOOP;
                edge(f.u, f.u->proof_parent);
            }
            continue;
        case Frame::X_DIRECT:
            f.px = ret;
            f.stage = Frame::Y_BEGIN;
            continue;
        case Frame::X_LOOP:
            if (f.chain)
                f.chain->steps.push_back(ret);
            f.u = f.u->proof_parent;
            if (f.u == f.c) {
                f.px = f.chain;
                f.chain = nullptr;
                f.stage = Frame::Y_BEGIN;
            } else {
                edge(f.u, f.u->proof_parent);
            }
            continue;
        case Frame::Y_BEGIN:
            if (f.y == f.c) {
                f.stage = Frame::FINISH;
            } else if (f.y->proof_parent == f.c) {
                // Does not go through edge, because the congruence has to read c = y and not y =
                // c; an atom's proof goes straight into py, with no need for another stage.
                if (const Term_ *atom = get_hyp(f.y, f.c)) {
                    add_reason(atom);
                    f.py = build ? get_hyp_proof(f.c, f.y) : nullptr;
                    f.stage = Frame::FINISH;
                } else {
                    f.stage = Frame::Y_DIRECT;
                    EqNode *c = f.c, *y = f.y;
                    stack.push_back(frame(true, c, y));
                }
            } else {
                f.chain = build ? new EqTrans(f.c->term, f.y->term) : nullptr;
                f.u = f.y;
                f.stage = Frame::Y_LOOP;
                edge(f.u, f.u->proof_parent);
            }
            continue;
        case Frame::Y_DIRECT:
            f.py = ret;
            f.stage = Frame::FINISH;
            continue;
        case Frame::Y_LOOP:
            // The walk climbs from y to c but the chain reads from c down to y, so each step goes
            // in front.
            if (f.chain)
                f.chain->steps.push_front(ret);
            f.u = f.u->proof_parent;
            if (f.u == f.c) {
                f.py = f.chain;
                f.chain = nullptr;
                f.stage = Frame::FINISH;
            } else {
                edge(f.u, f.u->proof_parent);
            }
            continue;
        case Frame::FINISH: {
            // With just one side present, its proof already covers the whole way and is passed on
            // unchanged. With both, the EqTrans takes them as its two steps.
            EqProof *result;
            if (!build) {
                result = nullptr;
            } else if ((f.px != nullptr) != (f.py != nullptr)) {
                result = f.px ? f.px : f.py;
            } else {
                auto *t = new EqTrans(f.x->term, f.y->term);
                if (f.px)
                    t->steps.push_back(f.px);
                if (f.py)
                    t->steps.push_back(f.py);
                result = t;
            }
            // The reference passes on to whoever takes ret; the cache only borrows the pointer.
            explain_cache[f.key] = result;
            ret = result;
            stack.pop_back();
            continue;
        }
        case Frame::ARGS: {
            // u marks that an argument's proof is being waited for.
            if (f.u) {
                if (f.node)
                    f.node->args.push_back(ret);
                f.l1 = f.l1->right;
                f.l2 = f.l2->right;
                f.u = nullptr;
            }
            bool pushed = false;
            while (f.l1 != &EqNode::nil_node && f.l2 != &EqNode::nil_node) {
                EqNode *p = f.l1->left, *q = f.l2->left;
                EqProof *a = nullptr;
                // There are three cases: the same term leaves null in args, an asserted atom gives
                // its proof at once, and other pairs need a transitivity frame, with u set until
                // its proof comes back.
                if (p->term != q->term) {
                    if (const Term_ *atom = get_hyp(p, q)) {
                        add_reason(atom);
                        a = build ? get_hyp_proof(p, q) : nullptr;
                    } else {
                        f.u = p;
                        stack.push_back(frame(false, p, q));
                        pushed = true;
                        break;
                    }
                }
                if (f.node)
                    f.node->args.push_back(a);
                f.l1 = f.l1->right;
                f.l2 = f.l2->right;
            }
            if (pushed)
                continue;
            Frame &g = stack[top];
            explain_cache[g.key] = g.node;
            ret = g.node;
            stack.pop_back();
            continue;
        }
        default:
            continue;
        }
    }
    return ret;
}

// The four conflict cases; out (when given) receives the atoms.
EqProof *Solver::conflict_proof(std::vector<const Term_ *> *out, bool &negated_first)
{
    clear_explanation();
    negated_first = false;
    EqProof *pr = nullptr;
    // Two fields select the case. Values with an atom: a less-or-equal asserted false that its
    // numerals satisfy. Values alone: two different values in one class. An atom alone: a broken
    // disequality. Neither: true equal to false.
    if (conflict_values && conflict_atom) {
        EqNode *na = node_of_term(conflict_value_a, false);
        EqNode *nb = node_of_term(conflict_value_b, false);
        // A side that is the value node itself needs no explanation and leaves its proof null.
        EqProof *p1 = conflict_a != na ? explain_pair(conflict_a, na) : nullptr;
        EqProof *p2 = conflict_b != nb ? explain_pair(conflict_b, nb) : nullptr;
        if (out)
            out->push_back(conflict_atom);
        negated_first = is_eq_atom(conflict_atom) || is_leq_atom(conflict_atom);
        if (proofs_enabled)
            pr = new EqNumericRel(conflict_value_a, conflict_value_b, conflict_atom, p1, p2);
    } else if (conflict_values) {
        EqProof *p = explain_pair(node_of_term(conflict_value_a, false), node_of_term(conflict_value_b, false));
        if (proofs_enabled)
            pr = new EqNumericNeq(conflict_value_a, conflict_value_b, p);
    } else if (conflict_atom) {
        if (out)
            out->push_back(conflict_atom);
        // A predicate asserted false is recorded as different from true, so if the conflict lies
        // in the true class, the atom's own node is explained as equal to true. Otherwise the
        // atom's two sides are explained as equal to each other.
        EqNode *tr = true_node_get()->root;
        if (tr == conflict_a->root || tr == conflict_b->root) {
            EqProof *p = explain_pair(node_of_term(conflict_atom, false), true_node_get());
            negated_first = true;
            if (proofs_enabled)
                pr = new EqNeq(conflict_atom, p, mgr.true_term);
        } else {
            EqProof *p = explain_pair(node_of_term(conflict_atom->children[0], false),
                                      node_of_term(conflict_atom->children[1], false));
            negated_first = is_eq_atom(conflict_atom) || is_leq_atom(conflict_atom);
            if (proofs_enabled)
                pr = new EqNeq(conflict_atom, p, nullptr);
        }
    } else {
        // True merged with false: the atom on the false node's edge is the
        // one asserted false; the rest explains why it is true.
        EqProof *p1 = explain_pair(conflict_a, false_node_get());
        const Term_ *f = reason_order.empty() ? nullptr : reason_order.front();
        // The second walk starts from an empty cache, so it cannot hand out parts of p1, which is
        // released below, and the reasons taken at the end are those of the second walk alone.
        clear_explanation();
        if (f && out)
            out->push_back(f);
        negated_first = f != nullptr;
        EqProof *p2 = explain_pair(conflict_a, true_node_get());
        proof::release(p1);
        if (proofs_enabled)
            pr = new EqNeq(f, p2, mgr.true_term);
    }
    if (out)
        take_reasons(*out);
    return pr;
}

EqProof *Solver::get_conflict(std::vector<const Term_ *> &out, bool &negated_first)
{
    return conflict_proof(&out, negated_first);
}

EqProof *Solver::get_congruence_reason(const Term_ *s, const Term_ *t, std::vector<const Term_ *> &out)
{
    clear_explanation();
    EqProof *p = explain_pair(node_of_term(s, false), node_of_term(t, false));
    // Appended to what out already holds; implied_reason, by contrast, clears out first.
    take_reasons(out);
    return p;
}

EqProof *Solver::get_implied_reason(const Term_ *t, bool negated, std::vector<const Term_ *> &out,
                                    bool &negated_first)
{
    return implied_reason(t, negated, out, negated_first);
}

// Collects in out the atoms that force t, or its negation when negated is set; negated_first says
// that the first of them was asserted false. With proofs on, the tree returned is a contradiction
// between those atoms and the opposite of the implied literal.
EqProof *Solver::implied_reason(const Term_ *t, bool negated, std::vector<const Term_ *> &out, bool &negated_first)
{
    out.clear();
    clear_explanation();
    bool pred = is_up(t);
    if (!negated) {
        negated_first = false;
        EqProof *p;
        if (pred)
            p = explain_pair(node_of_term(t, false), true_node_get());
        else
            p = explain_pair(node_of_term(t->children[0], false), node_of_term(t->children[1], false));
        take_reasons(out);
        return proofs_enabled ? new EqNeq(t, p, pred ? mgr.true_term : nullptr) : nullptr;
    }
    if (pred) {
        // Tries t = true on top of the present state: for a t in the false class this joins true
        // and false, and conflict_proof explains the clash. Propagation is off meanwhile, so the
        // trial queues no implied atoms, and backtrack_at takes it off again.
        int32_t saved = atom_propagation;
        atom_propagation = 0;
        uint64_t pos = undo.size();
        assert_eq(node_of_term(t, false), true_node_get(), t);
        EqProof *p = conflict_proof(&out, negated_first);
        backtrack_at(pos);
        // t itself is among the atoms (its temporary edge to the true
        // node): the last atom takes its place.
        auto it = std::find(out.begin(), out.end(), t);
        // For [p, t, q] the result is [p, q]. If t stood first, another atom moves there, and the
        // flag about the first atom no longer applies.
        if (it != out.end()) {
            if (it == out.begin())
                negated_first = false;
            *it = out.back();
            out.pop_back();
        }
        atom_propagation = saved;
        return p;
    }
    EqNode *na = node_of_term(t->children[0], false), *nb = node_of_term(t->children[1], false);
    EqNode *ra = na->root, *rb = nb->root;
    const Term_ *m = nullptr;
    EqNode *o = ra, *w = rb;
    negated_first = false;
    // Two different numerals need no atom: each side is explained as equal to its own numeral.
    // Otherwise a disequality recorded between the two classes is the cause, and its atom m joins
    // the reasons.
    if (!(is_num(ra) && is_num(rb) && ra != rb) && ra->diseqs) {
        DiseqCell *c = ra->diseqs;
        do {
            if (c->other->root == rb) {
                m = c->atom;
                break;
            }
            c = c->next;
        } while (c != ra->diseqs);
        if (m) {
            negated_first = is_eq_atom(m) || is_leq_atom(m);
            EqNode *m0 = node_of_term(m->children[0], false), *m1 = node_of_term(m->children[1], false);
            // The sides of m may lie either way round; o is the one in the class of t's first
            // side, so that the chain below can run from o over t's two sides to w.
            if (m0->root == ra) {
                o = m0;
                w = m1;
            } else {
                o = m1;
                w = m0;
            }
        }
    }
    EqProof *p1 = o != na ? explain_pair(o, na) : nullptr;
    EqProof *p2 = w != nb ? explain_pair(w, nb) : nullptr;
    if (m)
        out.push_back(m);
    take_reasons(out);
    if (!proofs_enabled)
        return nullptr;
    // The chain o = a, a = b (the hypothesis of t itself), b = w.
    auto *chain = new EqTrans(o->term, w->term);
    if (p1)
        chain->steps.push_back(p1);
    chain->steps.push_back(make_hyp_proof(t));
    if (p2)
        chain->steps.push_back(p2);
    if (m)
        return new EqNeq(m, chain, nullptr);
    return new EqNumericNeq(o->term, w->term, chain);
}

EqProof *Solver::get_implied_reason(const Term_ *t, uint64_t position, bool negated, std::vector<const Term_ *> &out,
                                    bool &negated_first)
{
    // Goes back to the state right after the implication arose, so the explanation cannot use
    // atoms asserted later.
    backtrack_at(position);
    EqProof *p = implied_reason(t, negated, out, negated_first);
    // Constraints undone on the way are pushed again, oldest first, as undoing stored the newest
    // first. backtrack_at has told their atoms again by now, so push_constraint finds the nodes it
    // looks up.
    while (!toplevel_constraints.empty()) {
        uintptr_t w = toplevel_constraints.back();
        toplevel_constraints.pop_back();
        push_constraint(reinterpret_cast<const Term_ *>(w & ~uintptr_t(1)), (w & 1) != 0);
    }
    return p;
}

// Replays the literals on a checkpoint of its own and returns the proof of the conflict they lead
// to. The literals have to contradict each other; if they do not, the set is printed and the
// process aborts.
EqProof *Solver::get_proof(const std::vector<const Term_ *> &literals)
{
    push_checkpoint();
    auto strip = [&](const Term_ *l, bool &pol) {
        pol = true;
        // A literal not p comes out as p with pol false, and not not p as p with pol true.
        while (l->symbol == mgr.not_symbol) {
            l = l->children[0];
            pol = !pol;
        }
        return l;
    };
    bool pol;
    // All atoms are told before the first one is asserted, since push_constraint looks nodes up
    // without creating them.
    for (const Term_ *l : literals)
        tell_atom(strip(l, pol));
    for (const Term_ *l : literals) {
        const Term_ *a = strip(l, pol);
        push_constraint(a, pol);
    }
    if (consistent) {
        std::cout << "ERROR in Solver::get_proof, unable to prove " << "inconsistency!\n" << "CONFLICT SET:\n";
        for (const Term_ *l : literals)
            std::cout << l->to_shallow_str() << " ";
        std::cout << std::endl;
        std::abort();
    }
    bool nf;
    // Built before the backtrack, which removes the very edges that this walks along.
    EqProof *p = conflict_proof(nullptr, nf);
    backtrack(1);
    return p;
}

void Solver::debug_dump()
{
    std::ostream &o = std::cout;
    o << "BEGIN EUF DUMP\nUNDO STACK\n";
    uint64_t n_cp = 0;
    for (uint64_t i = 0; i < undo.size(); ++i) {
        // Class ids are printed as they are now and not as they were when the cell was pushed,
        // since merges exchange them.
        const undo_cell &c = undo.at(i);
        auto *a = static_cast<EqNode *>(c.a);
        auto *b = static_cast<EqNode *>(c.b);
        const auto *d = static_cast<const Term_ *>(c.d);
        switch (c.kind) {
        case undo_cell::CHECKPOINT:
            o << "CHECKPOINT: --- " << n_cp++ << " ---\n";
            break;
        case undo_cell::SYMBOL: {
            // With create false, printing adds no node and no undo cell to the stack being walked.
            EqNode *s = get_symbol_node(d, false);
            o << "SYMBOL[" << (s ? s->symbol_key : 0) << "]: " << d->symbol->name << "\n";
            break;
        }
        case undo_cell::CONS_NODE:
            o << "CONS: " << a->class_id << " " << b->class_id;
            if (a->kind == EqNode::TERM)
                o << " [" << a->term->id << "]";
            o << "\n";
            break;
        case undo_cell::TELL: {
            EqNode *n = d->id < nodes_by_term.size() ? nodes_by_term[d->id] : nullptr;
            o << "TELL[" << d->id << ":" << (n ? n->class_id : 0) << ":" << (n ? n->id : 0) << "]: " << d->to_str()
              << "\n";
            break;
        }
        case undo_cell::MERGE:
            o << "MERGE: " << a->class_id << " " << b->class_id << " " << static_cast<EqNode *>(c.c)->class_id
              << "\n";
            break;
        case undo_cell::EQ:
            o << "EQ: " << a->term->id << "[" << a->class_id << "] " << b->term->id << "[" << b->class_id << "]\n";
            break;
        case undo_cell::NEQ:
            o << "NEQ: " << a->term->id << "[" << a->class_id << "] " << b->term->id << "[" << b->class_id
              << "]\n";
            break;
        case undo_cell::PROOF:
            o << "PROOF: " << a->class_id << " " << b->class_id << "\n";
            break;
        case undo_cell::CONSTR: {
            // The atom's address carries its polarity in the lowest bit.
            auto w = reinterpret_cast<uintptr_t>(c.d);
            const auto *atom = reinterpret_cast<const Term_ *>(w & ~uintptr_t(1));
            o << "CONSTR[" << atom->id << ":" << (w & 1) << "]: " << atom->to_str() << "\n";
            break;
        }
        default:
            break;
        }
    }
    o << "\nCONGRUENCE CLASSES:\n";
    std::vector<const Term_ *> reps, cls;
    get_all_representatives(reps);
    for (const Term_ *r : reps) {
        o << "--- " << r->id << " ---\n";
        get_congruence_class(r, cls);
        // The ring order depends on the history of merges; sorting by term id gives equal classes
        // the same line.
        trux::sortimpl::sort(cls.data(), cls.size(), [](const Term_ *x, const Term_ *y) { return x->id < y->id; });
        for (const Term_ *t : cls)
            o << t->id << " ";
        o << "\n------------\n";
    }
    o << "END EUF DUMP" << std::endl;
}

} // namespace euf
} // namespace trux
