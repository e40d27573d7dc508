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

class ExternalProof {
public:
    ExternalProof(uint64_t i, std::string n, std::vector<ExternalProof *> c)
        : id(i), name(std::move(n)), children(std::move(c))
    {
    }
    ExternalProof(uint64_t i, const Term_ *t) : id(i), term(t) {}
    bool is_term() const { return term != nullptr; }

    uint64_t get_id() const { return id; }
    const Term_ *get_term() const { return term; }
    // Null for a leaf.
    const char *get_name() const { return is_term() ? nullptr : name.c_str(); }
    size_t get_arity() const { return children.size(); }
    ExternalProof *get_child(size_t i) const { return i < children.size() ? children[i] : nullptr; }

    uint64_t id = 0;
    std::string name;
    std::vector<ExternalProof *> children;
    const Term_ *term = nullptr;
};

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
    ExternalProof *new_ExternalProof(const std::string &rule, const std::vector<ExternalProof *> &children)
    {
        nodes.emplace_back(new ExternalProof(next_id++, rule, children));
        return nodes.back().get();
    }
    ExternalProof *get_term_proof(const Term_ *t)
    {
        ExternalProof *&e = term_proofs[t];
        if (!e) {
            nodes.emplace_back(new ExternalProof(next_id++, t));
            e = nodes.back().get();
        }
        return e;
    }
    size_t num_nodes() const { return nodes.size(); }

private:
    void literal_leaves(const int *lits, size_t n, std::vector<ExternalProof *> &out);

    TermManager *term_manager = nullptr;
    DpllSolver *solver = nullptr;
    TheoryProofExporter *theory_manager = nullptr;
    proof::Proof *root = nullptr;
    uint64_t next_id = 1;
    std::vector<std::unique_ptr<ExternalProof>> nodes;
    hsh::HashMap<proof::Proof *, ExternalProof *> cache;
    hsh::HashMap<const Term_ *, ExternalProof *> term_proofs;
};

} // namespace trux
