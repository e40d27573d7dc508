// Negation normal form of the Boolean structure (and, or, not, iff) of a
// formula: afterwards negations stand on atoms only. The full conversion
// expands every iff; the partial one keeps a top-level iff (reached from the
// root through conjunctions only) that has an uninterpreted constant as an
// argument, so that top-level propagation can use it as a definition.
// Every other term is an atom and is neither entered nor changed. All
// passes are iterative; caches and stacks are reused across conversions but
// no result carries over.
#pragma once

#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <vector>

namespace trux {

class TermManager;

class NNFGenerator {
public:
    explicit NNFGenerator(TermManager *mgr) : mgr_(mgr) {}
    NNFGenerator(const NNFGenerator &) = delete;
    NNFGenerator &operator=(const NNFGenerator &) = delete;

    const Term_ *operator()(const Term_ *f) { return push_not(elim_iff<false>(f)); }
    const Term_ *apply_partial(const Term_ *f) { return push_not(elim_iff<true>(f)); }

    template <bool partial>
    const Term_ *elim_iff(const Term_ *f);
    const Term_ *push_not(const Term_ *f);

private:
    bool is_connective(const Term_ *t) const;

    TermManager *mgr_;
    // Key: term address with the polarity in bit 0.
    hsh::HashMap<uintptr_t, const Term_ *> pol_cache_;
    hsh::HashMap<const Term_ *, const Term_ *> iff_cache_;
    std::vector<const Term_ *> stack_;
    std::vector<uint8_t> bits_;
    std::vector<const Term_ *> args_;
};

} // namespace trux
