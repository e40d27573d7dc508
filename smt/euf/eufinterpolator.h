// Craig interpolants for conflicts of the congruence closure, read off a
// coloured congruence graph: the proof of the conflict's equality becomes a
// main path of edges (each a hypothesis or a congruence step whose argument
// equalities are premise paths), every edge is coloured A or B, congruence
// steps between an A-local and a B-local application are split through a
// middle term of common arguments, and the interpolant is built from the
// factorisation of paths into single-coloured runs and their B-premises.
// Mixed interface equalities are split into two halves through a middle
// term for the interpolation framework.
#pragma once

#include "smt/euf/eufproof.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
struct Symbol;

namespace itp {
class TheoryAtomClassifier;
class EqItpMap;
} // namespace itp

namespace euf {

class Solver;

struct EufItpEdge {
    const Term_ *first;
    const Term_ *second;
};

struct EdgeKeyHash {
    size_t operator()(const EufItpEdge &e) const
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(e.first), b = reinterpret_cast<uintptr_t>(e.second);
        return static_cast<size_t>((a > b ? a : b) ^ (a > b ? b : a));
    }
};
struct EdgeKeyEq {
    bool operator()(const EufItpEdge &x, const EufItpEdge &y) const
    {
        return (x.first == y.first && x.second == y.second) || (x.first == y.second && x.second == y.first);
    }
};

using EufItpPath = std::vector<EufItpEdge>;

struct EufItpGraph {
    EufItpGraph() = default;
    ~EufItpGraph();
    EufItpGraph(const EufItpGraph &) = delete;
    EufItpGraph &operator=(const EufItpGraph &) = delete;

    EufItpPath *path = nullptr;
    hsh::HashMap<EufItpEdge, std::vector<EufItpPath *>, EdgeKeyHash, EdgeKeyEq> parents;
    hsh::HashMap<EufItpEdge, bool, EdgeKeyHash, EdgeKeyEq> edge_colors; // true: B
    bool color(const EufItpEdge &e) { return edge_colors[e]; }
};

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    using Segment = std::pair<EufItpPath *, bool>; // path (null: the whole path), colour
    using Factorization = std::vector<Segment>;
    using PremiseSet = std::vector<EufItpPath *>;

    Interpolator(TermManager *mgr, Solver *solver);
    ~Interpolator();
    Interpolator(const Interpolator &) = delete;
    Interpolator &operator=(const Interpolator &) = delete;

    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, EqProof *p);
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, EqProof *p,
                                                                itp::EqItpMap &m);

    // Graph construction, colouring, interpolants (exposed for tests).
    void set_classifier(itp::TheoryAtomClassifier *c) { classifier = c; }
    void make_graph(const Term_ *atom, EqProof *p, EufItpGraph &g);
    bool make_colored(EufItpGraph &in, EufItpGraph &out);
    const Term_ *path_to_term(const EufItpPath *p);
    void extract_constraints(EqProof *p, hsh::HashSet<const Term_ *> &out);

    // Debugging aids: text forms of edges, paths, graphs and proofs, and a
    // check of an interpolant written as two SMT-LIB 1 benchmarks that are
    // unsatisfiable when it is right (A and not I, B and I).
    void dump_edge(const EufItpEdge &e, std::ostream &out) const;
    void dump_path(const EufItpPath *p, std::ostream &out) const;
    void dump_graph(const EufItpGraph &g, std::ostream &out) const;
    std::string edge_to_str(const EufItpEdge &e) const;
    std::string path_to_str(const EufItpPath *p) const;
    std::string graph_to_str(const EufItpGraph &g) const;
    void dump_proof(const EqProof *p) const;
    void do_dump_proof(const EqProof *p, int depth) const;
    void debug_dump_interpolation_check(EqProof *p, const Term_ *interpolant);

private:
    bool do_make_graph(const Term_ *atom, EqProof *p, EufItpGraph &g, const hsh::HashSet<const Term_ *> *allowed);
    EqProof *recompute_proof(const Term_ *atom, EqProof *p, hsh::HashSet<const Term_ *> &allowed);
    bool are_compatible(const Term_ *t, const Term_ *u);
    const Term_ *split_AB_mixed_path(const EufItpPath *p, EufItpPath *&left, EufItpPath *&right);
    const Term_ *make_term_nosimpl(const Symbol *s, const std::vector<const Term_ *> &args);
    int term_status(const Term_ *t) const;
    bool b_colorable_term(const Term_ *t) const;

    const Factorization &get_factorization(EufItpGraph &g, EufItpPath *p);
    // A path of one B run, of one A run, or of several runs (or none).
    enum PathKind { ONE_B, ONE_A, SEVERAL };
    PathKind path_operands(EufItpGraph &g, EufItpPath *p, std::vector<EufItpPath *> &ops);
    const PremiseSet &get_B_premise_set(EufItpGraph &g, EufItpPath *p);
    const Term_ *get_A_justification(EufItpGraph &g, EufItpPath *p);
    const Term_ *get_B_interpolant(EufItpGraph &g, EufItpPath *p);
    const Term_ *get_A_interpolant(EufItpGraph &g);
    Factorization *find_in_factorization_cache(EufItpPath *p) const;
    Factorization *store_in_factorization_cache(EufItpPath *p);
    static void delete_factorization(Factorization *F);
    void clear_factorization_cache();
    PremiseSet *find_in_premise_cache(EufItpPath *p) const;
    PremiseSet *store_in_premise_cache(EufItpPath *p);
    void clear_premise_cache();
    void clear_caches();

    hsh::HashMap<EufItpPath *, Factorization *> factorization_cache;
    hsh::HashMap<EufItpPath *, PremiseSet *> premise_cache;
    TermManager *mgr;
    [[maybe_unused]] Solver *solver; // the theory's own closure, not consulted here
    itp::TheoryAtomClassifier *classifier = nullptr;
    Solver *recompute_solver;
    Solver *split_solver;
    hsh::HashMap<const Term_ *, const Term_ *> simplification_map;
    std::vector<const Term_ *> reason_buffer;
    hsh::HashSet<const Term_ *> constraints;
};

} // namespace euf
} // namespace trux
