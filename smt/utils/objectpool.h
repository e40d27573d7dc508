// A pool of fixed-size records of one type, carved from malloc'ed chunks.
// Each chunk is one link word (chaining the chunks, newest first) followed
// by the records; a new chunk's records are threaded onto the free list in
// address order. alloc() pops the first free record and value-initialises a
// T in it; free() destroys the object and pushes its record back, so the
// record freed last is reused first. The chunk size starts at the given
// count, is multiplied by the growth factor (truncated) after every chunk
// and capped by the maximum when one is set (0: none). Chunks are released
// only by the destructor, which does not destroy objects still handed out.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace trux {

template <class T>
class ObjectPool {
    // A free record holds the link to the next free record in its first word.
    static constexpr size_t align = alignof(T) > alignof(void *) ? alignof(T) : alignof(void *);
    static constexpr size_t record_size =
        ((sizeof(T) > sizeof(void *) ? sizeof(T) : sizeof(void *)) + align - 1) / align * align;
    // The link word, padded so that the records keep their alignment.
    static constexpr size_t header = (sizeof(void *) + align - 1) / align * align;

public:
    constexpr explicit ObjectPool(size_t first_chunk = 16, float growth = 2.0f, size_t max_per_chunk = 0)
        : next_count_(first_chunk ? first_chunk : 1), growth_(growth), max_count_(max_per_chunk)
    {
    }
    ObjectPool(const ObjectPool &) = delete;
    ObjectPool &operator=(const ObjectPool &) = delete;
    ~ObjectPool()
    {
        while (chunks_) {
            void *prev = *static_cast<void **>(chunks_);
            std::free(chunks_);
            chunks_ = prev;
        }
    }

    T *alloc()
    {
        if (!free_) {
            grow();
        }
        void *rec = free_;
        free_ = *static_cast<void **>(rec);
        try {
            return new (rec) T();
        } catch (...) {
            *static_cast<void **>(rec) = free_;
            free_ = rec;
            throw;
        }
    }

    void free(T *obj)
    {
        obj->~T();
        void *rec = obj;
        *static_cast<void **>(rec) = free_;
        free_ = rec;
    }

    // Records the next chunk will hold.
    size_t next_chunk_count() const { return next_count_; }

private:
    void grow()
    {
        const size_t n = next_count_;
        char *chunk = static_cast<char *>(std::malloc(header + n * record_size));
        if (!chunk) {
            throw std::bad_alloc();
        }
        *reinterpret_cast<void **>(chunk) = chunks_;
        chunks_ = chunk;
        size_t next = static_cast<size_t>(static_cast<float>(n) * growth_);
        if (next == 0) next = 1;
        if (max_count_ != 0 && next > max_count_) next = max_count_;
        next_count_ = next;
        char *first = chunk + header;
        for (size_t i = 0; i + 1 < n; ++i) {
            *reinterpret_cast<void **>(first + i * record_size) = first + (i + 1) * record_size;
        }
        *reinterpret_cast<void **>(first + (n - 1) * record_size) = free_;
        free_ = first;
    }

    size_t next_count_;
    float growth_;
    size_t max_count_;
    void *chunks_ = nullptr;
    void *free_ = nullptr;
};

} // namespace trux
