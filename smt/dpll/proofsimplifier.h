// Shrinks a resolution proof of the empty clause by pivot recycling with
// intersection of safe literals: a node's safe literals are those resolved
// away below it on every path to the root; a resolution whose pivot
// literal is already safe does not need the premise that brings the
// complementary literal, so that edge is cut. The proof is then rebuilt
// bottom-up over the remaining premises as binary resolution chains,
// dropping every step whose premise no longer holds the pivot. The result
// proves the same clause or a sub-clause (the empty clause for a root).
//
// The work is done on a binary view of the proof: one BinRes node per
// resolution step, its negative premise holding the negation of its
// (positive) pivot. Safe literals are passed from the root towards the
// leaves; a node is expanded once every parent that still has an edge to
// it has passed its own.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/proof.h"
#include "smt/dpll/prooflitset.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <vector>

namespace trux {
namespace proof {

class ProofSimplifier {
public:
    class BinRes : public Proof {
    public:
        ~BinRes() override;
        dpll::Lit pivot_lit = 0;
        Proof *neg_premise = nullptr;
        Proof *pos_premise = nullptr;
        uint32_t parent_count = 0;
    };
    enum SimplStatus : int32_t {
        CHECK_NEG_PREMISE = 0,
        CHECK_POS_PREMISE = 1,
        PROPAGATE_SAFE = 2,
        DETACH = 3,
    };

    ProofSimplifier() = default;
    ProofSimplifier(const ProofSimplifier &) = delete;
    ProofSimplifier &operator=(const ProofSimplifier &) = delete;

    // The simplified proof, with one reference for the caller (the input
    // itself, with one more reference, when nothing can be cut or it is
    // not a resolution chain).
    Proof *simplify(Proof *p);
    // Debugging aid: a proof on standard output.
    void debug_dump(Proof *p);

private:
    // The binary form of a proof (a leaf is its own form), with one
    // reference for the caller.
    Proof *make_bin(Proof *p);
    bool do_simplify(Proof *b);
    void do_step(Proof *n, SimplStatus s);
    void update_recycled(Proof *m, const ProofLitSet &safe, dpll::Lit edge, bool seen);
    Proof *rebuild_proof(Proof *b);
    void init_lit_set(Proof *leaf);
    void update_lit_set(BinRes *n, int side);
    void clear_lit_sets() { lit_sets.clear(); }
    void reset();
    BinRes *new_binres(Proof *first, dpll::Lit pivot, Proof *second);
    void debug_dump_rec(std::ostream &out, Proof *p, int indent);

    hsh::HashMap<Proof *, uint32_t> visit_count;
    std::vector<Proof *> work_stack;
    std::vector<Proof *> created_nodes;
    hsh::HashMap<Proof *, ProofLitSet> lit_sets;
    // Each node of the input to its binary form (a leaf to itself).
    hsh::HashMap<Proof *, Proof *> binres_map;
    hsh::HashMap<Proof *, Proof *> rebuilt_map;
    std::vector<SimplStatus> status_stack;
    bool changed = false;
};

} // namespace proof
} // namespace trux
