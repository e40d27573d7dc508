// Exported proofs: named nodes (a rule name and ordered children) or term
// leaves, owned by the proof manager, which caches the node made for each
// internal proof so that shared sub-proofs are exported once.
#pragma once

#include "smt/proof/proof.h"
#include "smt/utils/hashtable.h"

#include <memory>
#include <string>
#include <vector>

namespace trux {

struct Term_;

class ExternalProof {
public:
    ExternalProof(std::string n, std::vector<ExternalProof *> c) : name(std::move(n)), children(std::move(c)) {}
    explicit ExternalProof(const Term_ *t) : term(t) {}
    bool is_term() const { return term != nullptr; }

    std::string name;
    std::vector<ExternalProof *> children;
    const Term_ *term = nullptr;
};

class ProofManager {
public:
    ProofManager() = default;
    ProofManager(const ProofManager &) = delete;
    ProofManager &operator=(const ProofManager &) = delete;

    ExternalProof *find_in_cache(proof::Proof *p) const
    {
        auto it = cache.find(p);
        return it == cache.end() ? nullptr : it->second;
    }
    void store_in_cache(proof::Proof *p, ExternalProof *e) { cache[p] = e; }
    ExternalProof *new_ExternalProof(const std::string &rule, const std::vector<ExternalProof *> &children)
    {
        nodes.emplace_back(new ExternalProof(rule, children));
        return nodes.back().get();
    }
    ExternalProof *get_term_proof(const Term_ *t)
    {
        ExternalProof *&e = term_proofs[t];
        if (!e) {
            nodes.emplace_back(new ExternalProof(t));
            e = nodes.back().get();
        }
        return e;
    }
    size_t num_nodes() const { return nodes.size(); }

private:
    std::vector<std::unique_ptr<ExternalProof>> nodes;
    hsh::HashMap<proof::Proof *, ExternalProof *> cache;
    hsh::HashMap<const Term_ *, ExternalProof *> term_proofs;
};

} // namespace trux
