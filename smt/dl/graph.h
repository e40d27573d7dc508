// Constraint graph of the difference-logic engine. An edge from u to v with
// delta-rational weight w states x_v - x_u <= w. The graph keeps a potential
// (one value per variable) under which every active edge holds; a new edge
// is checked incrementally by lowering potentials along active edges, first
// in first out, starting with the new edge: lowering the edge's own source
// again closes a negative cycle, which is the conflict. Backtracking only
// deactivates edges; a potential that satisfies a set of edges satisfies
// every subset.
//
// Constraint c owns edge 2c and, when told as a pair, 2c+1. Edge states:
// absent -> told (in its source's notified list) -> pending (push_edge) ->
// active (check succeeded; in its source's pushed list) -> told (pop_edge)
// -> absent (retract_edge).
#pragma once

#include "smt/la/deltanumber.h"
#include "smt/la/lavarmaps.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <deque>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

struct Term_;
class TermManager;
class Logger;

namespace la {
class LinearTermMapper;
}

namespace dl {

class Edge {
public:
    Edge() = default;
    Edge(int f, int t, const la::DNumber &w, int i) : from(f), to(t), weight(w), id(i) {}
    virtual ~Edge() {}
    Edge(const Edge &) = default;
    Edge &operator=(const Edge &) = default;
    std::string to_str() const;

    int from = -1;
    int to = -1;
    la::DNumber weight;
    int id = -1;
};

std::ostream &operator<<(std::ostream &out, const Edge &e);

class Node {
public:
    virtual ~Node() {}

    std::vector<int> pushed;
    // Told inactive edges leaving the node, in the order they last became
    // inactive (told or popped). Kept only while the dense matrix is off:
    // with it on, the order is read from the edges' stamps (nstamp_).
    std::vector<int> notified;
    int pred_edge = -1;
    // Active edges entering the node, in activation order (propagation).
    std::vector<int> incoming;
};

class Graph {
public:
    // A learnt lemma: the clause as one term and its literals.
    typedef std::pair<const Term_ *, std::vector<const Term_ *>> Lemma;

    // The lemma settings of the options record are read on every search.
    Graph(const Configuration::Theory::La *config, la::LinearTermMapper *mapper, TermManager *mgr);
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    void set_logger(Logger *l) { logger_ = l; }
    void tell_edge(int c, const Edge &e) { do_tell_edge(2 * c, e); }
    void tell_bi_edge(int c, const Edge &e1, const Edge &e2)
    {
        do_tell_edge(2 * c, e1);
        do_tell_edge(2 * c + 1, e2);
    }
    void do_tell_edge(int k, const Edge &e);
    bool push_edge(int c);
    bool check(bool approx);
    bool do_check_edge(int k);
    bool pop_edge(int c);
    bool retract_edge(int c);
    Edge get_edge(int k) const { return edges_.get(k); }
    bool get_conflict_set(std::vector<int> *out);
    void *get_conflict_proof() { return nullptr; }
    bool var_is_known(int v) const { return cur_beta_.has(v) && saved_beta_.has(v) && nodes_.has(v); }
    void reset(bool forget_potentials);
    bool has_negative_cycle(const la::VarMap<la::DNumber, true, true> &assignment) const;
    bool edge_told(int k) const { return edges_.has(k); }
    const la::DNumber &potential(int v) const { return cur_beta_.get(v); }

    // Lemma learning and statistics (graph_lemmas.cpp).
    bool has_lemmas() const { return !lemmas_.empty(); }
    Lemma get_next_lemma();
    void do_search_lemmas();
    void do_synch_conflicts(size_t n, size_t m, size_t &cs, size_t &ps, la::VarMap<std::pair<int, int>, true, true> &pairing);
    void do_learn_long_interpolant_lemmas(int a, int b, const la::DNumber &w, const std::vector<int> &edges);
    void do_learn_short_interpolant_lemmas(int a, int b, const la::DNumber &w, const std::vector<int> &sc,
                                           const std::vector<int> &sp);
    const Term_ *do_make_edge_term(int a, int b, const la::DNumber &w);
    const Term_ *do_make_not_and_constraints(const std::vector<int> &edges);
    void get_stats(std::vector<std::pair<std::string, std::string>> &out) const;
    void print_stats(std::ostream &out) const;
    void dump_edge_list(const std::vector<int> &edges, std::ostream &out, bool texts) const;
    void dump_conflict_sets();
    void dump_debug_status(std::ostream &out) const;

    const std::vector<int> &cur_conflict() const { return cur_conflict_; }

    // Theory propagation (graph_propagate.cpp). After a successful check,
    // every told inactive single-edge constraint a -> b whose weight is at
    // least the length of a path a ~> u -> v ~> b through a newly activated
    // edge u -> v is implied; the constraints of the path are its reason.
    // Each search visits at most a bounded number of nodes per direction.
    // An equality (a pair of edges) is implied false when a path a ~> b is
    // shorter than the weight of one of its edges a -> b (negated).
    struct Implied {
        int edge;
        std::vector<int> reason;
        bool negated = false;
    };
    // skip[c]: bit 0, constraint c is implied already; bit 1, its literal
    // is assigned the other way (the constraint cannot be implied).
    void propagate(std::vector<Implied> &out, const std::vector<char> &skip);
    // Values of the variables under the potential, with a concrete delta
    // that keeps every active edge (the constant-zero variable 0 reads 0).
    void model_values(std::vector<std::pair<int, QNumber>> &out) const;

private:
    void queue_lemma(const Term_ *clause, std::vector<const Term_ *> lits, bool is_long);
    // The negation of the theory literal of edge k's constraint.
    const Term_ *negated_edge_literal(int k);
    // Every edge of the stretch stands for a theory literal.
    bool has_literals(const std::vector<int> &edges) const;
    // (clause, literals) of the lemma: some edge of the stretch is false, or t.
    Lemma stretch_lemma(const std::vector<int> &edges, const Term_ *t);

    // An edge enters or leaves the told inactive edges of its source.
    void edge_inactive(int k);
    void edge_active(int k);
    void edge_untold(int k);
    void rebuild_notified();

    std::vector<int> pending_;
    la::VarMap<Edge, true, true> edges_;
    la::VarMap<Node, true, true> nodes_;
    la::VarMap<la::DNumber, true, true> cur_beta_;
    la::VarMap<la::DNumber, true, true> saved_beta_;
    std::vector<int> cur_conflict_;
    std::vector<int> prev_conflict_;
    std::vector<int> conflict_set_;
    std::deque<Lemma> lemmas_;
    hsh::HashMap<const Term_ *, const Term_ *> lemma_cache_;
    const Configuration::Theory::La *config_;
    la::LinearTermMapper *mapper_;
    TermManager *mgr_;
    Logger *logger_ = nullptr;
    int log_level_ = 2;
    // Scratch of do_check_edge.
    std::vector<int> queue_;
    std::vector<int> changed_;
    // Edges activated since the last propagation.
    std::vector<int> activated_;
    std::vector<int> propagating_; // the activated edges propagate() works through
    // Scratch of the propagation searches. Distances are kept as machine
    // integers when every weight and potential met is an integer without
    // delta part that fits (the integer case), as delta-rationals otherwise.
    struct Search {
        std::vector<la::DNumber> dist;
        std::vector<int64_t> idist;
        std::vector<int> pred;
        std::vector<uint32_t> stamp;
        std::vector<char> via;
        std::vector<int> reached;
        // The integer search's queue (a binary heap, smallest distance on
        // top), kept between searches so that a search allocates nothing.
        std::vector<std::pair<int64_t, int>> heap;
    };
    Search fwd_, bwd_;
    uint32_t stamp_ = 0;
    // Machine-integer potentials and weights (valid while ints_ok_); an
    // edge whose weight is not a small integer is marked in iw_ok_.
    std::vector<int64_t> ipot_;
    std::vector<int64_t> iw_;
    std::vector<char> iw_ok_;
    // Ends of every told edge, compact for the searches.
    std::vector<int> efrom_, eto_;
    // Per told edge: when it last became inactive (0: active or not told);
    // the told inactive edges of a node, ordered by stamp, are its notified
    // list. Per node: how many there are.
    std::vector<uint64_t> nstamp_;
    uint64_t nclock_ = 0;
    std::vector<int> ncount_;
    // Per edge: it was checked and activated (in its source's pushed list).
    std::vector<char> active_;
    const std::vector<char> *skip_ = nullptr;
    bool ints_ok_ = false;
    // Shortest distances between all pairs of nodes over the propagated
    // active edges, kept while the graph is small and every told weight is
    // a small integer (graph_dense.cpp). An activated edge u -> v of weight
    // w improves exactly the pairs (a, b) with a ~> u shorter than a ~> v
    // less w and v ~> b shorter than u ~> b less w; the told edges leaving
    // those rows into those columns are the only candidates for new
    // implications. Every improvement is undone through a trail when the
    // edge is popped.
    struct Dense {
        bool on = true;
        size_t n = 0, cap = 0;
        std::vector<int> index; // node -> dense index (-1: none)
        std::vector<int> node;  // dense index -> node
        std::vector<int64_t> dist; // cap * cap, row a column b: a ~> b
        std::vector<int> last;     // last edge of a shortest a ~> b, -1
        struct Undo {
            size_t at;
            int64_t dist;
            int last;
        };
        std::vector<Undo> trail;
        // Edges applied to the matrix, in order, with the trail size before.
        std::vector<std::pair<int, size_t>> applied;
        std::vector<int> applied_pos; // per edge (-1: not applied)
        std::vector<int> rows, cols;
        std::vector<uint32_t> col_mark;
        uint32_t stamp = 0;
        // Told single-edge constraints by pair of ends (cap * cap heads,
        // chained through pair_next per edge; -1 ends a chain).
        std::vector<int> pair_head;
        std::vector<int> pair_next;
        // Both edges of each told equality, chained the same way.
        std::vector<int> eq_head;
        std::vector<int> eq_next;
        // Candidates of propagation, (stamp, edge), and the end of each
        // row's.
        std::vector<std::pair<uint64_t, int>> cand;
        std::vector<size_t> row_end;
    };
    Dense dense_;
    void dense_add_node(int v);
    void dense_link(int k, bool eq);
    void dense_unlink(int k, bool eq);
    void dense_off();
    void dense_pop(int k);
    void dense_imply(int e, const std::vector<char> &already, std::vector<Implied> &out);
    void propagate_dense(const std::vector<int> &edges, std::vector<Implied> &out, const std::vector<char> &already);
    bool small_int(const la::DNumber &d, int64_t *out) const;
    // Integer potentials of do_check_edge_int (valid while dense_.on).
    std::vector<int64_t> ipot_cur_, ipot_saved_;
    bool do_check_edge_int(int k);
    void record_conflict(int l, int s);
    bool refresh_int_potentials();
    // Shortest paths from start (forward) or to start (backward) over
    // active edges; via marks the nodes that some shortest path reaches
    // starting (forward) or ending (backward) with edge k.
    void shortest_paths(int start, bool forward, int k, Search &s, size_t budget);
    void shortest_paths_int(int start, bool forward, int k, Search &s, size_t budget);

public:
    uint64_t pushes_ = 0, prop_edges_ = 0, prop_b_ = 0, prop_f_ = 0, prop_scan_ = 0, prop_found_ = 0;
    uint64_t conflicts_ = 0, tlemma_searches_ = 0, short_tlemmas_ = 0, long_tlemmas_ = 0, dup_short_tlemmas_ = 0,
             dup_long_tlemmas_ = 0;
};

} // namespace dl
} // namespace trux
