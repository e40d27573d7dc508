// Chained hash tables with prime bucket counts over a fixed-size cell pool.
// Invariants: a stored value never moves (growth relinks nodes), iteration
// order depends only on the hash values and the insertion history, and the
// bucket array never shrinks. Newer entries come first within a chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace trux {

// Allocator of N-byte cells. Chunks are malloc'ed blocks of (cells per chunk)
// cells preceded by one link word chaining the chunks; free cells are linked
// through their first word. Cells go back to the free list one by one; chunks
// are released only when the pool is destroyed. Cells start one word into a
// malloc'ed block, so they are word-aligned: a cell type may need no more.
template <size_t N>
class MemoryPool {
    static_assert(N >= sizeof(void *), "a cell must hold a link word");
    static constexpr size_t header = sizeof(void *);

public:
    static constexpr size_t cell_alignment = sizeof(void *);

    // A chunk size of 0 is taken as 1, and so is a chunk size that a growth
    // factor below 1 truncates to 0: a chunk of no cells would hand out a
    // cell it does not hold (MemoryPool<16>(1, 0.5f) failed on its second
    // chunk).
    explicit MemoryPool(size_t chunk_cells = 16, float growth = 2.0f, size_t max_cells = 0)
        : next_cells_(chunk_cells ? chunk_cells : 1), growth_(growth), max_cells_(max_cells)
    {
    }
    MemoryPool(const MemoryPool &) = delete;
    MemoryPool &operator=(const MemoryPool &) = delete;
    ~MemoryPool()
    {
        while (chunks_) {
            void *prev = *static_cast<void **>(chunks_);
            std::free(chunks_);
            chunks_ = prev;
        }
    }

    void *allocate()
    {
        void *cell = free_;
        if (!cell) {
            cell = grow_pool();
        }
        free_ = *static_cast<void **>(cell);
        return cell;
    }

    void release(void *cell)
    {
        *static_cast<void **>(cell) = free_;
        free_ = cell;
    }

    // Adds a chunk and returns its first cell, which links to the others.
    void *grow_pool()
    {
        size_t n = next_cells_;
        char *chunk = static_cast<char *>(std::malloc(n * N + header));
        if (!chunk) {
            throw std::bad_alloc();
        }
        *reinterpret_cast<void **>(chunk) = chunks_;
        chunks_ = chunk;
        size_t next = static_cast<size_t>(static_cast<float>(n) * growth_);
        if (next == 0) next = 1;
        if (max_cells_ != 0 && max_cells_ < next) next = max_cells_;
        next_cells_ = next;
        char *first = chunk + header;
        for (size_t i = 0; i + 1 < n; ++i) {
            *reinterpret_cast<void **>(first + i * N) = first + (i + 1) * N;
        }
        *reinterpret_cast<void **>(first + (n - 1) * N) = nullptr;
        return first;
    }

    size_t next_chunk_cells() const { return next_cells_; }
    float growth_factor() const { return growth_; }
    size_t max_chunk_cells() const { return max_cells_; }

private:
    size_t next_cells_;
    float growth_;
    size_t max_cells_;
    void *chunks_ = nullptr;
    void *free_ = nullptr;
};

class QNumber;

// Hash of the solver's own record types; specialise it where a key type is
// declared. The default uses the type's own hash() member (QNumber has one).
template <class T>
struct Hasher {
    size_t operator()(const T &v) const { return v.hash(); }
};

namespace hsh {

// Prime bucket counts; a table always has one of them.
extern const size_t primes[28];
size_t next_prime(size_t at_least);

// The smallest element count at which a table of nbuckets buckets grows:
// the first count whose load, count / nbuckets in single precision, is
// above 0.7 (the load is monotone in the count, so growth needs only one
// comparison per insertion).
size_t grow_threshold(size_t nbuckets);

inline uint64_t hash_chars(const char *s)
{
    uint64_t h = 0;
    for (; *s; ++s) {
        h = h * 5 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*s)));
    }
    return h;
}

// Default hash functor. Pointers hash by address; a term pointer hashes by
// its id through a specialisation declared with the term type.
template <class T, class Enable = void>
struct hash {
    size_t operator()(const T &v) const { return Hasher<T>()(v); }
};
template <class T>
struct hash<T *> {
    size_t operator()(T *p) const { return reinterpret_cast<size_t>(p); }
};
template <class T>
struct hash<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>> {
    size_t operator()(T v) const { return static_cast<size_t>(static_cast<int64_t>(v)); }
};
template <>
struct hash<const char *> {
    size_t operator()(const char *s) const { return hash_chars(s); }
};
template <>
struct hash<char *> {
    size_t operator()(const char *s) const { return hash_chars(s); }
};
template <>
struct hash<std::string> {
    size_t operator()(const std::string &s) const { return hash_chars(s.c_str()); }
};

template <class T>
struct GetKey_identity {
    const T &operator()(const T &v) const { return v; }
};
template <class P>
struct GetKey_pair {
    const typename P::first_type &operator()(const P &v) const { return v.first; }
};

template <class Value, class GetKey, class Key, class HashFn = hash<Key>, class Eq = std::equal_to<Key>>
class Hashtable {
public:
    struct Bucket {
        Bucket *next;
        Value value;
    };
    static_assert(alignof(Bucket) <= MemoryPool<sizeof(Bucket)>::cell_alignment,
                  "pool cells are word-aligned only");

    class Iter {
    public:
        Iter() = default;
        Iter(Bucket *const *buckets, size_t n, size_t idx, Bucket *node)
            : buckets_(buckets), n_(n), idx_(idx), node_(node)
        {
        }
        Value &operator*() const { return node_->value; }
        Value *operator->() const { return &node_->value; }
        Iter &operator++()
        {
            node_ = node_->next;
            if (!node_) {
                ++idx_;
                adjust();
            }
            return *this;
        }
        Iter operator++(int)
        {
            Iter old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iter &o) const { return node_ == o.node_ && idx_ == o.idx_; }
        bool operator!=(const Iter &o) const { return !(*this == o); }
        // Moves to the head of the first non-empty bucket from idx_ on, or to
        // the end position.
        void adjust()
        {
            while (idx_ < n_ && !buckets_[idx_]) ++idx_;
            node_ = idx_ < n_ ? buckets_[idx_] : nullptr;
        }
        Bucket *node() const { return node_; }

    private:
        Bucket *const *buckets_ = nullptr;
        size_t n_ = 0;
        size_t idx_ = 0;
        Bucket *node_ = nullptr;
    };
    using iterator = Iter;
    using const_iterator = Iter;
    using value_type = Value;

    explicit Hashtable(size_t nbuckets = 31)
        : pool_(16, 2.0f, 8192), buckets_(next_prime(nbuckets), nullptr)
    {
        set_bucket_count();
    }
    Hashtable(const Hashtable &o)
        : pool_(16, 2.0f, 8192), buckets_(o.buckets_.size(), nullptr)
    {
        set_bucket_count();
        copy_chains(o);
    }
    Hashtable &operator=(const Hashtable &o)
    {
        if (this != &o) {
            clear();
            buckets_.assign(o.buckets_.size(), nullptr);
            set_bucket_count();
            copy_chains(o);
        }
        return *this;
    }
    ~Hashtable() { clear(); }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    size_t bucket_count() const { return buckets_.size(); }
    Bucket *bucket_head(size_t b) const { return buckets_[b]; }

    Iter begin() const
    {
        Iter it(buckets_.data(), buckets_.size(), 0, nullptr);
        it.adjust();
        return it;
    }
    Iter end() const { return Iter(buckets_.data(), buckets_.size(), buckets_.size(), nullptr); }

    std::pair<Iter, bool> insert(const Value &v)
    {
        size_t idx;
        Bucket *node;
        bool added = do_insert(v, &idx, &node);
        return {Iter(buckets_.data(), buckets_.size(), idx, node), added};
    }

    bool do_insert(const Value &v, size_t *idx, Bucket **node)
    {
        maybe_grow();
        const Key &k = GetKey()(v);
        size_t b = bucket_of(k);
        *idx = b;
        for (Bucket *n = buckets_[b]; n; n = n->next) {
            if (Eq()(GetKey()(n->value), k)) {
                *node = n;
                return false;
            }
        }
        *node = link_new(v, b);
        return true;
    }

    Iter find(const Key &k) const
    {
        if (count_ == 0) return end();
        size_t b = bucket_of(k);
        for (Bucket *n = buckets_[b]; n; n = n->next) {
            if (Eq()(GetKey()(n->value), k)) {
                return Iter(buckets_.data(), buckets_.size(), b, n);
            }
        }
        return end();
    }

    size_t count(const Key &k) const { return find(k) != end() ? 1 : 0; }

    void erase(const Key &k)
    {
        if (count_ == 0) return;
        size_t b = bucket_of(k);
        for (Bucket **p = &buckets_[b]; *p; p = &(*p)->next) {
            Bucket *n = *p;
            if (Eq()(GetKey()(n->value), k)) {
                *p = n->next;
                --count_;
                free_Bucket(n);
                return;
            }
        }
    }

    // Erases the entry at the iterator; returns the position after it.
    Iter erase(Iter it)
    {
        Iter next = it;
        ++next;
        erase(GetKey()(*it));
        return next;
    }

    void clear(bool reset = false)
    {
        if (count_ != 0) {
            for (Bucket *&head : buckets_) {
                while (head) {
                    Bucket *n = head;
                    head = n->next;
                    free_Bucket(n);
                }
            }
            if (reset) {
                std::vector<Bucket *>(buckets_.size(), nullptr).swap(buckets_);
            }
        }
        count_ = 0;
    }

    Bucket *new_Bucket(const Value &v)
    {
        void *cell = pool_.allocate();
        try {
            Bucket *n = static_cast<Bucket *>(cell);
            new (&n->value) Value(v);
            n->next = nullptr;
            return n;
        } catch (...) {
            pool_.release(cell);
            throw;
        }
    }

protected:
    void maybe_grow()
    {
        if (count_ >= grow_at_) {
            rehash(next_prime(buckets_.size() + 1));
        }
    }

    size_t bucket_of(const Key &k) const { return HashFn()(k) % buckets_.size(); }

    // Links a new node for v at the head of bucket b (the key is absent).
    Bucket *link_new(const Value &v, size_t b)
    {
        Bucket *n = new_Bucket(v);
        n->next = buckets_[b];
        buckets_[b] = n;
        ++count_;
        return n;
    }

private:
    void free_Bucket(Bucket *n)
    {
        n->value.~Value();
        pool_.release(n);
    }

    void set_bucket_count() { grow_at_ = grow_threshold(buckets_.size()); }

    void rehash(size_t nb)
    {
        std::vector<Bucket *> nbuckets(nb, nullptr);
        for (Bucket *head : buckets_) {
            while (head) {
                Bucket *n = head;
                head = n->next;
                size_t b = HashFn()(GetKey()(n->value)) % nb;
                n->next = nbuckets[b];
                nbuckets[b] = n;
            }
        }
        buckets_.swap(nbuckets);
        set_bucket_count();
    }

    void copy_chains(const Hashtable &o)
    {
        for (size_t b = 0; b < o.buckets_.size(); ++b) {
            Bucket **tail = &buckets_[b];
            for (Bucket *n = o.buckets_[b]; n; n = n->next) {
                Bucket *c = new_Bucket(n->value);
                *tail = c;
                tail = &c->next;
                ++count_;
            }
        }
    }

    MemoryPool<sizeof(Bucket)> pool_;
    std::vector<Bucket *> buckets_;
    size_t count_ = 0;
    size_t grow_at_ = 0; // count at which the next insertion grows the table
};

template <class K, class HashFn = hash<K>, class Eq = std::equal_to<K>>
class HashSet : public Hashtable<K, GetKey_identity<K>, K, HashFn, Eq> {
    using Base = Hashtable<K, GetKey_identity<K>, K, HashFn, Eq>;

public:
    explicit HashSet(size_t nbuckets = 31) : Base(nbuckets) {}
    // The set of the keys in [first, last) (for instance the unsat
    // assumptions of a solver context), inserted in range order.
    template <class It>
    HashSet(It first, It last) : Base(31)
    {
        for (; first != last; ++first) this->insert(*first);
    }
};

template <class K, class V, class HashFn = hash<K>, class Eq = std::equal_to<K>>
class HashMap : public Hashtable<std::pair<K, V>, GetKey_pair<std::pair<K, V>>, K, HashFn, Eq> {
    using Base = Hashtable<std::pair<K, V>, GetKey_pair<std::pair<K, V>>, K, HashFn, Eq>;

public:
    explicit HashMap(size_t nbuckets = 31) : Base(nbuckets) {}

    // Inserts a default value (value-initialised: null for pointers) when the
    // key is absent; the reference stays valid until the entry is erased.
    V &operator[](const K &k)
    {
        this->maybe_grow();
        size_t b = this->bucket_of(k);
        for (typename Base::Bucket *n = this->bucket_head(b); n; n = n->next) {
            if (Eq()(n->value.first, k)) return n->value.second;
        }
        return this->link_new(std::pair<K, V>(k, V()), b)->value.second;
    }
};

} // namespace hsh

// A multiset over a HashMap from key to its count. insert adds one; erase
// takes one away and drops the key at zero; size counts distinct keys and
// iteration visits each distinct key once, in the map's bucket order.
template <class K, class HashFn = hsh::hash<K>, class Eq = std::equal_to<K>>
class HashMultiSet {
    using Map = hsh::HashMap<K, uint64_t, HashFn, Eq>;

public:
    class Iter {
    public:
        Iter() = default;
        explicit Iter(typename Map::Iter it) : it_(it) {}
        const K &operator*() const { return it_->first; }
        const K *operator->() const { return &it_->first; }
        Iter &operator++()
        {
            ++it_;
            return *this;
        }
        bool operator==(const Iter &o) const { return it_ == o.it_; }
        bool operator!=(const Iter &o) const { return it_ != o.it_; }
        // Number of times the key at this position was inserted.
        uint64_t count() const { return it_->second; }

    private:
        typename Map::Iter it_;
    };
    using iterator = Iter;
    using const_iterator = Iter;

    // Adds one occurrence; true when the key was absent before.
    bool insert(const K &k) { return map_[k]++ == 0; }
    // Removes one occurrence; an absent key is left alone.
    void erase(const K &k)
    {
        auto it = map_.find(k);
        if (it == map_.end()) return;
        if (--it->second == 0) map_.erase(k);
    }
    uint64_t count(const K &k) const
    {
        auto it = map_.find(k);
        return it == map_.end() ? 0 : it->second;
    }
    Iter find(const K &k) const { return Iter(map_.find(k)); }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    void clear() { map_.clear(); }
    Iter begin() const { return Iter(map_.begin()); }
    Iter end() const { return Iter(map_.end()); }

private:
    Map map_;
};

} // namespace trux
