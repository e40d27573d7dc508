// Base of every proof node of the solver: an intrusive reference count and a
// virtual destructor. A node starts with one reference for its creator; a
// function that returns a proof hands one reference to its caller; the
// holder that drops the last reference deletes the node, whose destructor
// releases the sub-proofs it holds. Proof graphs are acyclic, so counting
// frees them completely.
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

    int32_t refcount() const { return refcount_; }
    void incref() { ++refcount_; }
    // Drops one reference; deletes the node when it was the last.
    void decref()
    {
        if (--refcount_ == 0)
            delete this;
    }

private:
    int32_t refcount_ = 1;
};

// Null-tolerant helpers.
inline Proof *share(Proof *p)
{
    if (p)
        p->incref();
    return p;
}
inline void release(Proof *p)
{
    if (p)
        p->decref();
}

} // namespace proof
} // namespace trux
