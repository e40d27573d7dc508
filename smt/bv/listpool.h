// Recycling store of the vectors (bit vectors, AIG lists) that the
// bit-blasters cache and pass between circuits. A released vector keeps
// small capacities so that the next circuit reuses its storage; vectors
// are freed with the pool.
#pragma once

#include <cstddef>
#include <vector>

namespace trux {
namespace bv {

template <class T>
class ListPool {
public:
    ListPool() = default;
    ListPool(const ListPool &) = delete;
    ListPool &operator=(const ListPool &) = delete;
    ~ListPool()
    {
        for (std::vector<T> *v : all_) delete v;
    }

    // An empty vector.
    std::vector<T> *take()
    {
        if (free_.empty()) {
            all_.push_back(new std::vector<T>());
            return all_.back();
        }
        std::vector<T> *v = free_.back();
        free_.pop_back();
        return v;
    }
    std::vector<T> *take(size_t n, T fill)
    {
        std::vector<T> *v = take();
        v->assign(n, fill);
        return v;
    }
    std::vector<T> *copy(const std::vector<T> &src)
    {
        std::vector<T> *v = take();
        v->assign(src.begin(), src.end());
        return v;
    }
    void release(std::vector<T> *v)
    {
        if (!v) return;
        if (v->capacity() > 1024) {
            std::vector<T>().swap(*v);
        } else {
            v->clear();
        }
        free_.push_back(v);
    }
    // Back to the pool with its element storage freed (a cached vector
    // whose term is retracted).
    void discard(std::vector<T> *v)
    {
        if (!v) return;
        std::vector<T>().swap(*v);
        free_.push_back(v);
    }

private:
    std::vector<std::vector<T> *> all_;
    std::vector<std::vector<T> *> free_;
};

} // namespace bv
} // namespace trux
