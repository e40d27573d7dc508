// A growable array of plain values kept with the C allocator. Growing
// reallocates in place where the allocator can, so a list that grows one
// element at a time is not copied over and over; when full the capacity
// becomes (capacity * 3 + 1) / 2, at least 2. Growing goes through xrealloc:
// a failed reallocation throws std::bad_alloc and leaves the array as it
// was; the block is released with free. Elements must be trivially
// copyable: they are moved by the allocator and by memmove, and never
// constructed or destroyed.
#pragma once

#include "smt/utils/exception.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace trux {

template <class T>
class ReallocVector {
    static_assert(std::is_trivially_copyable<T>::value, "ReallocVector holds plain values only");

public:
    ReallocVector() = default;
    ReallocVector(const ReallocVector &o) { assign(o); }
    ReallocVector(ReallocVector &&o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_)
    {
        o.data_ = nullptr;
        o.size_ = o.cap_ = 0;
    }
    ReallocVector &operator=(const ReallocVector &o)
    {
        if (this != &o) {
            size_ = 0;
            assign(o);
        }
        return *this;
    }
    ReallocVector &operator=(ReallocVector &&o) noexcept
    {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            cap_ = o.cap_;
            o.data_ = nullptr;
            o.size_ = o.cap_ = 0;
        }
        return *this;
    }
    ~ReallocVector() { std::free(data_); }

    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    bool empty() const { return size_ == 0; }
    T *data() { return data_; }
    const T *data() const { return data_; }
    T *begin() { return data_; }
    T *end() { return data_ + size_; }
    const T *begin() const { return data_; }
    const T *end() const { return data_ + size_; }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }
    T &back() { return data_[size_ - 1]; }

    void push_back(const T &v)
    {
        if (size_ == cap_) {
            T copy = v; // v may live in this array
            grow(size_ + 1);
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = v;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    // New elements are value-initialised.
    void resize(size_t n)
    {
        if (n > cap_) grow(n);
        for (size_t i = size_; i < n; ++i) data_[i] = T();
        size_ = n;
    }
    // Removes the element at pos, keeping the order of the others.
    void erase(T *pos)
    {
        std::memmove(static_cast<void *>(pos), pos + 1, static_cast<size_t>(end() - pos - 1) * sizeof(T));
        --size_;
    }

private:
    void grow(size_t need)
    {
        size_t c = cap_;
        do {
            c = (c * 3 + 1) / 2;
            if (c < 2) c = 2;
        } while (c < need);
        data_ = xrealloc(data_, c);
        cap_ = c;
    }
    void assign(const ReallocVector &o)
    {
        if (o.size_ > cap_) grow(o.size_);
        if (o.size_) std::memcpy(static_cast<void *>(data_), o.data_, o.size_ * sizeof(T));
        size_ = o.size_;
    }

    T *data_ = nullptr;
    size_t size_ = 0;
    size_t cap_ = 0;
};

} // namespace trux
