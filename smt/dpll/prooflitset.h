// Sets of CDCL literals attached to proof nodes by the proof
// transformations. A set is a handle on shared storage: copying, assigning
// and a union into an empty set share it; the storage is copied only when a
// shared set is about to change (copy on write). Literals are kept sorted by
// their signed code, without duplicates.
//
//   null repr (empty, never written) --insert/union/detach--> private repr
//   private repr --copy/assign--> shared repr --change--> private copy
#pragma once

#include "smt/dpll/dpllclause.h"

#include <cstdint>
#include <vector>

namespace trux {
namespace proof {

class ProofLitSet {
public:
    struct Repr {
        std::vector<dpll::Lit> sorted_lits;
        uint64_t share_count = 1;
    };

    ProofLitSet() = default;
    ProofLitSet(const ProofLitSet &o) : repr(o.repr)
    {
        if (repr)
            ++repr->share_count;
    }
    ProofLitSet &operator=(const ProofLitSet &o);
    ~ProofLitSet() { release(); }

    // Makes the storage private and writable; true when it moved.
    bool detach_repr();
    bool do_find(dpll::Lit l, size_t *pos) const;
    bool find(dpll::Lit l) const
    {
        size_t pos;
        return do_find(l, &pos);
    }
    void insert(dpll::Lit l);
    void insert(const ProofLitSet &other);
    void erase(dpll::Lit l);
    // Keeps the literals that are in other, and keep itself.
    void intersect(const ProofLitSet &other, dpll::Lit keep);
    bool empty() const { return !repr || repr->sorted_lits.empty(); }
    void clear();
    void swap(ProofLitSet &other) { std::swap(repr, other.repr); }

    size_t size() const { return repr ? repr->sorted_lits.size() : 0; }
    const dpll::Lit *begin() const { return repr ? repr->sorted_lits.data() : nullptr; }
    const dpll::Lit *end() const { return repr ? repr->sorted_lits.data() + repr->sorted_lits.size() : nullptr; }
    // Whether two handles share one storage (for tests and diagnostics).
    bool shares_with(const ProofLitSet &o) const { return repr && repr == o.repr; }

private:
    void release();

    Repr *repr = nullptr;
};

} // namespace proof
} // namespace trux
