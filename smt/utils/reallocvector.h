// A growable array of plain values kept with the C allocator. Growing
// reallocates in place where the allocator can, so a list that grows one
// element at a time is not copied over and over; when full the capacity
// becomes (capacity * 3 + 1) / 2, at least 2. Growing goes through xrealloc:
// a failed reallocation throws std::bad_alloc and leaves the array as it
// was; the block is released with free. Elements must be trivially
// copyable: they are moved by the allocator and by memmove, and never
// constructed or destroyed. The operations are the std::vector ones the
// solver's arrays use, with the same meaning; an array converts to and
// compares with a std::vector for callers outside the solver.
#pragma once

#include "smt/utils/exception.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>
#include <algorithm>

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
    const T &back() const { return data_[size_ - 1]; }
    T &front() { return data_[0]; }
    const T &front() const { return data_[0]; }

    using value_type = T;
    using iterator = T *;
    using const_iterator = const T *;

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
    template <class... Args>
    void emplace_back(Args &&...args)
    {
        push_back(T(std::forward<Args>(args)...));
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    // New elements are value-initialised (or copies of v).
    void resize(size_t n) { resize(n, T()); }
    void resize(size_t n, const T &v)
    {
        if (n <= size_) {
            size_ = n;
            return;
        }
        if (n > cap_) {
            T copy = v; // v may live in this array
            grow(n);
            for (size_t i = size_; i < n; ++i) data_[i] = copy;
        } else {
            for (size_t i = size_; i < n; ++i) data_[i] = v;
        }
        size_ = n;
    }
    void reserve(size_t n)
    {
        if (n > cap_) grow(n);
    }
    void assign(size_t n, const T &v)
    {
        T copy = v;
        size_ = 0;
        resize(n, copy);
    }
    template <class It>
        requires(!std::is_integral_v<It>)
    void assign(It first, It last)
    {
        size_ = 0;
        for (; first != last; ++first) push_back(*first);
    }
    void swap(ReallocVector &o) noexcept
    {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
    }
    // Removes [first, last), keeping the order of the others.
    void erase(T *first, T *last)
    {
        std::memmove(static_cast<void *>(first), last, static_cast<size_t>(end() - last) * sizeof(T));
        size_ -= static_cast<size_t>(last - first);
    }
    // Inserts [first, last) (not from this array) before pos.
    template <class It>
        requires(!std::is_integral_v<It>)
    void insert(T *pos, It first, It last)
    {
        const size_t at = static_cast<size_t>(pos - data_);
        size_t n = 0;
        for (It i = first; i != last; ++i) ++n;
        if (size_ + n > cap_) grow(size_ + n);
        std::memmove(static_cast<void *>(data_ + at + n), data_ + at, (size_ - at) * sizeof(T));
        for (size_t i = 0; first != last; ++first, ++i) data_[at + i] = *first;
        size_ += n;
    }
    ReallocVector &operator=(const std::vector<T> &v)
    {
        assign(v.begin(), v.end());
        return *this;
    }
    // A copy as a standard vector, for callers outside the solver.
    explicit operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
    bool operator==(const std::vector<T> &o) const
    {
        return size_ == o.size() && std::equal(begin(), end(), o.begin());
    }
    bool operator==(const ReallocVector &o) const
    {
        if (size_ != o.size_) return false;
        for (size_t i = 0; i < size_; ++i)
            if (!(data_[i] == o.data_[i])) return false;
        return true;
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
