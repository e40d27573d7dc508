// A reference-counted pointer: one heap block holds the object pointer and
// the count. Copying adds a reference; destroy() drops this holder's
// reference and deletes the object and the block with the last one.
#pragma once

#include <cstddef>

namespace trux {

template <class T>
class SharedPtr {
public:
    SharedPtr() = default;
    explicit SharedPtr(T *obj) : block_(new Block{obj, 1}) {}
    SharedPtr(const SharedPtr &o) : block_(o.block_)
    {
        if (block_) ++block_->count;
    }
    SharedPtr &operator=(const SharedPtr &o)
    {
        if (this != &o) {
            destroy();
            block_ = o.block_;
            if (block_) ++block_->count;
        }
        return *this;
    }
    ~SharedPtr() { destroy(); }

    void destroy()
    {
        if (block_ && --block_->count == 0) {
            delete block_->obj;
            delete block_;
        }
        block_ = nullptr;
    }
    T *get() const { return block_ ? block_->obj : nullptr; }
    T *operator->() const { return block_->obj; }
    T &operator*() const { return *block_->obj; }
    size_t use_count() const { return block_ ? block_->count : 0; }

private:
    struct Block {
        T *obj;
        size_t count;
    };
    Block *block_ = nullptr;
};

} // namespace trux
