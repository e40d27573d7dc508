// Base of every proof node of the solver. A node starts with one reference
// (its maker's); whoever keeps a node takes a reference, and releasing the
// last one deletes the node, which releases the nodes it was built from.
// Counts change with plain arithmetic: proofs belong to one solver thread.
#pragma once

#include <cstdint>

namespace trux {
namespace proof {

class Proof {
public:
    Proof() = default;
    Proof(const Proof &) = delete;
    Proof &operator=(const Proof &) = delete;
    virtual ~Proof() {}

    int32_t refcount = 1;
};

// Takes one more reference (null is ignored); returns p.
inline Proof *retain(Proof *p)
{
    if (p) ++p->refcount;
    return p;
}

// Drops one reference (null is ignored), deleting the node on the last.
inline void release(Proof *p)
{
    if (p && --p->refcount == 0) delete p;
}

} // namespace proof
} // namespace trux
