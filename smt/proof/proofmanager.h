// Exported proofs: named nodes (a rule name and ordered children) or term
// leaves, owned by the proof manager, which caches the node made for each
// internal proof so that shared sub-proofs are exported once. Every node
// gets an id from a counter starting at 1; children are made before their
// parents, so a child's id is smaller than its parent's.
#pragma once

#include "smt/dpll/proof.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trux {

struct Term_;
class DpllSolver;
class TermManager;

namespace dpll {
namespace proof {
class TheoryProof;
}
} // namespace dpll

class ExternalProof;
class ProofManager;

// Exports the proof of a theory lemma for a proof manager. The theory
// manager is the exporter the solver hands over: it passes each proof on to
// the theory solver that made it.
class TheoryProofExporter {
public:
    virtual ~TheoryProofExporter() = default;
    virtual ExternalProof *get_external_proof(ProofManager *m, dpll::proof::TheoryProof *p) = 0;
};

// One node of an exported proof, a record allocated in one piece by its
// proof manager: the id, then a tagged word (a term leaf: the term's
// address with the lowest bit set; an inner node: the number of children
// shifted left by one), and for an inner node the rule name (not copied)
// and the children, inline. A term leaf has the first two fields only.
class ExternalProof {
public:
    uint64_t get_id() const { return id; }
    bool is_term() const { return (tagged & 1) != 0; }
    const Term_ *get_term() const { return is_term() ? reinterpret_cast<const Term_ *>(tagged & ~uint64_t(1)) : nullptr; }
    // Null for a leaf.
    const char *get_name() const;
    size_t get_arity() const { return is_term() ? 0 : static_cast<size_t>(tagged >> 1); }
    ExternalProof *get_child(size_t i) const;

private:
    friend class ProofManager;
    struct Inner;
    const Inner *inner() const { return reinterpret_cast<const Inner *>(this); }
    uint64_t id;
    uint64_t tagged;
};

struct ExternalProof::Inner {
    ExternalProof head;
    const char *name;
    ExternalProof *children[1];
};

inline const char *ExternalProof::get_name() const { return is_term() ? nullptr : inner()->name; }
inline ExternalProof *ExternalProof::get_child(size_t i) const
{
    return i < get_arity() ? inner()->children[i] : nullptr;
}

class ProofManager {
public:
    // A manager for converters only (no root to export).
    ProofManager() = default;
    // A manager over the engine's proof of unsatisfiability; holds one
    // reference on the root.
    ProofManager(TermManager *mgr, DpllSolver *solver, TheoryProofExporter *tm, proof::Proof *root);
    ~ProofManager();
    ProofManager(const ProofManager &) = delete;
    ProofManager &operator=(const ProofManager &) = delete;

    // The exported root, converted on the first call.
    ExternalProof *get();

    ExternalProof *find_in_cache(proof::Proof *p) const
    {
        auto it = cache.find(p);
        return it == cache.end() ? nullptr : it->second;
    }
    // Records the node for p, holding a reference on p.
    void store_in_cache(proof::Proof *p, ExternalProof *e)
    {
        auto it = cache.find(p);
        if (it != cache.end()) {
            it->second = e;
            return;
        }
        proof::share(p);
        cache[p] = e;
    }
    // An inner node; the children are copied, the name is kept as given
    // (it must outlive the manager: callers pass string literals).
    ExternalProof *new_ExternalProof(const char *rule, size_t n, ExternalProof *const *children);
    ExternalProof *new_ExternalProof(const char *rule, const std::vector<ExternalProof *> &children)
    {
        return new_ExternalProof(rule, children.size(), children.data());
    }
    // The one leaf of a term.
    ExternalProof *get_term_proof(const Term_ *t);
    size_t num_nodes() const { return nodes.size(); }

private:
    void literal_leaves(const int *lits, size_t n, std::vector<ExternalProof *> &out);

    TermManager *term_manager = nullptr;
    DpllSolver *solver = nullptr;
    TheoryProofExporter *theory_manager = nullptr;
    proof::Proof *root = nullptr;
    uint64_t next_id = 1;
    hsh::HashMap<proof::Proof *, ExternalProof *> cache;
    hsh::HashMap<const Term_ *, ExternalProof *> term_proofs;
    // Every node made, in order of creation, for freeing.
    std::vector<ExternalProof *> nodes;
};

} // namespace trux
