// Base of every proof node of the solver: an intrusive reference count and a
// virtual destructor. A node starts with one reference for its creator; a
// function that returns a proof hands one reference to its caller; the
// holder that drops the last reference deletes the node, whose destructor
// releases the sub-proofs it holds. Proof graphs are acyclic, so counting
// frees them completely. A proof can nest as deep as the terms it is about
// (a congruence per application of f^n(a) = f^n(b)): the nodes whose count
// drops to zero while another node is being deleted wait in a list of the
// thread, and the outermost release deletes them one after the other, so
// freeing never recurses.
#pragma once

#include <cstdint>
#include <vector>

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
            dispose(this);
    }

private:
    static void dispose(Proof *p)
    {
        static thread_local std::vector<Proof *> dead;
        static thread_local bool freeing = false;
        dead.push_back(p);
        if (freeing)
            return;
        freeing = true;
        while (!dead.empty()) {
            Proof *q = dead.back();
            dead.pop_back();
            delete q;
        }
        freeing = false;
    }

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
