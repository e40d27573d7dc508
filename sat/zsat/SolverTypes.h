// Value types and containers of the CDCL solver: variables, literals,
// three-valued truth values, the growable vector, the clause layout and the
// word arena holding every clause, per-index lists with lazy deletion, the
// indexed heap, the ring-buffer queue, the literal set and the sort.
// Everything here sits on the solver's innermost loops: no virtual calls, and
// containers only allocate when they grow.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sat/zsat/OutOfMemory.h"

namespace Zsat {

// ---------------------------------------------------------------------------
// Variables and literals

using Var = int;
constexpr Var var_Undef = -1;

// Literal code: 2 * variable + sign, sign 1 is the negated variable.
struct Lit {
    int x;
    bool operator==(Lit p) const { return x == p.x; }
    bool operator!=(Lit p) const { return x != p.x; }
    bool operator<(Lit p) const { return x < p.x; }
};

// Variable 3 gives code 6 for the positive literal and 7 for the negated one, so both can index
// arrays of two entries per variable.
inline Lit mkLit(Var var, bool sign = false) { Lit p; p.x = var + var + (int)sign; return p; }
inline Lit operator~(Lit p) { Lit q; q.x = p.x ^ 1; return q; }
// Negates p when b is true and returns it unchanged otherwise.
inline Lit operator^(Lit p, bool b) { Lit q; q.x = p.x ^ (unsigned)b; return q; }
inline bool sign(Lit p) { return p.x & 1; }
inline Var var(Lit p) { return p.x >> 1; }
inline int toInt(Lit p) { return p.x; }
inline int toInt(Var v) { return v; }
inline Lit toLit(int i) { Lit p; p.x = i; return p; }

// Both codes are negative, so they equal no literal of a real variable. They are also each other's
// complement: ~lit_Undef is lit_Error, which lets a scan start with lit_Undef as its previous
// literal and compare against the complement without a special case.
constexpr Lit lit_Undef = {-2};
constexpr Lit lit_Error = {-1};

struct LessThan_default {
    template <class T> bool operator()(T x, T y) const { return x < y; }
};

// ---------------------------------------------------------------------------
// Three-valued truth: l_True 0, l_False 1, l_Undef 2 (any value with bit 1
// set is undefined).

class lbool {
    uint8_t value;

public:
    constexpr explicit lbool(uint8_t v) : value(v) {}
    // A default-constructed value equals l_True, not l_Undef, so arrays that should start
    // unassigned need an explicit pad.
    constexpr lbool() : value(0) {}
    // Inverts the bool, since true is stored as 0. A plain int argument would be ambiguous between
    // this and the uint8_t constructor, hence the casts on the constants below.
    constexpr explicit lbool(bool x) : value(!x) {}

    // Equal when both are undefined, whatever their low bit, or when b is defined and the bytes
    // match. So 2 and 3 compare equal. The bitwise operators evaluate both halves without
    // branching.
    bool operator==(lbool b) const {
        return ((b.value & 2) & (value & 2)) | (!(b.value & 2) & (value == b.value));
    }
    bool operator!=(lbool b) const { return !(*this == b); }
    // Flips true and false, while undefined stays undefined because bit 1 is untouched: 2 becomes
    // 3. This is why a literal's value can be had by xoring its variable's value with the sign.
    lbool operator^(bool b) const { return lbool((uint8_t)(value ^ (uint8_t)b)); }

    lbool operator&&(lbool b) const {
        // The operands form a shift into a table of two-bit answers: this value moves it by 2 bits
        // per step, b by 8. An answer with bit 1 set reads as undefined.
        uint8_t sel = (this->value << 1) | (b.value << 3);
        uint8_t v = (0xF7F755F4 >> sel) & 3;
        return lbool(v);
    }
    lbool operator||(lbool b) const {
        uint8_t sel = (this->value << 1) | (b.value << 3);
        uint8_t v = (0xFCFCF400 >> sel) & 3;
        return lbool(v);
    }
    uint8_t raw() const { return value; }
};

constexpr lbool l_True((uint8_t)0);
constexpr lbool l_False((uint8_t)1);
constexpr lbool l_Undef((uint8_t)2);

// ---------------------------------------------------------------------------
// Growable vector. Elements are moved with realloc, so T must be trivially
// relocatable (every element type of the solver is, nested vecs included).

template <class T>
class vec {
    // Elements 0 to sz - 1 are constructed; the slots from sz to cap - 1 are raw storage.
    T* data = nullptr;
    int sz = 0;
    int cap = 0;

    vec(const vec&) = delete;
    vec& operator=(const vec&) = delete;

public:
    vec() = default;
    explicit vec(int size) { growTo(size); }
    vec(int size, const T& pad) { growTo(size, pad); }
    // Takes over the storage and leaves the source empty but usable. Copying is deleted, so a real
    // copy has to go through copyTo.
    vec(vec&& o) noexcept : data(o.data), sz(o.sz), cap(o.cap) { o.data = nullptr; o.sz = o.cap = 0; }
    ~vec() { clear(true); }

    operator T*() { return data; }
    operator const T*() const { return data; }

    int size() const { return sz; }
    int capacity() const { return cap; }
    void shrink(int nelems) { for (int i = 0; i < nelems; i++) { sz--; data[sz].~T(); } }
    // Lowers the count without running destructors, unlike shrink, so it suits elements that own
    // nothing.
    void shrink_(int nelems) { sz -= nelems; }
    void capacity(int min_cap);
    void growTo(int size);
    void growTo(int size, const T& pad);
    void clear(bool dealloc = false);

    void push() { if (sz == cap) capacity(sz + 1); new (&data[sz]) T(); sz++; }
    void push(const T& elem) { if (sz == cap) capacity(sz + 1); new (&data[sz]) T(elem); sz++; }
    // Skips the capacity check and assigns instead of constructing. The caller must have reserved
    // the room beforehand.
    void push_(const T& elem) { data[sz++] = elem; }
    void pop() { sz--; data[sz].~T(); }

    const T& last() const { return data[sz - 1]; }
    T& last() { return data[sz - 1]; }
    const T& operator[](int index) const { return data[index]; }
    T& operator[](int index) { return data[index]; }

    // Replaces the target's contents but keeps its storage, so a buffer that is filled repeatedly
    // soon stops allocating.
    void copyTo(vec<T>& copy) const { copy.clear(); copy.growTo(sz); for (int i = 0; i < sz; i++) copy[i] = data[i]; }
    void moveTo(vec<T>& dest) { dest.clear(true); dest.data = data; dest.sz = sz; dest.cap = cap; data = nullptr; sz = 0; cap = 0; }
};

[[noreturn]] inline void throwOutOfMemory(size_t bytes = 0) { throw OutOfMemoryException(bytes); }

// Grows by the larger of the shortfall and about half the current capacity, both kept even, so
// that repeated pushes cost constant time on average. Pushing one element at a time gives
// capacities 2, 4, 8, 14.
template <class T>
void vec<T>::capacity(int min_cap) {
    if (cap >= min_cap) return;
    int add = (min_cap - cap + 1) & ~1;
    int add2 = ((cap >> 1) + 2) & ~1;
    if (add2 > add) add = add2;
    // Tested before the sum is formed, because cap + add must stay within int.
    if (add > INT32_MAX - cap) throwOutOfMemory();
    void* p = ::realloc((void*)data, (size_t)(cap + add) * sizeof(T));
    // When realloc fails the old block is still valid, and data and cap have not changed yet, so
    // the vector keeps its contents.
    if (p == nullptr) throwOutOfMemory((size_t)(cap + add) * sizeof(T));
    data = (T*)p;
    cap += add;
}

// Never shrinks, and pads only the slots from the old size on; elements already present keep their
// values.
template <class T>
void vec<T>::growTo(int size, const T& pad) {
    if (sz >= size) return;
    capacity(size);
    for (int i = sz; i < size; i++) new (&data[i]) T(pad);
    sz = size;
}

template <class T>
void vec<T>::growTo(int size) {
    if (sz >= size) return;
    capacity(size);
    for (int i = sz; i < size; i++) new (&data[i]) T();
    sz = size;
}

// Without dealloc the storage stays for reuse. With it the block is freed and the vector returns
// to its initial state.
template <class T>
void vec<T>::clear(bool dealloc) {
    if (data != nullptr) {
        for (int i = 0; i < sz; i++) data[i].~T();
        sz = 0;
        if (dealloc) { ::free((void*)data); data = nullptr; cap = 0; }
    }
}

// ---------------------------------------------------------------------------
// Sort: selection sort up to 15 elements, otherwise quicksort around the
// middle element. The exact order among equal elements decides which learnt
// clauses a reduction removes, so the algorithm is fixed.

template <class T, class LessThan>
void selectionSort(T* array, int size, LessThan lt) {
    for (int i = 0; i < size - 1; i++) {
        int best_i = i;
        for (int j = i + 1; j < size; j++)
            if (lt(array[j], array[best_i])) best_i = j;
        T tmp = array[i];
        array[i] = array[best_i];
        array[best_i] = tmp;
    }
}

// The pivot is copied because swaps may move its element. Both scans stop at elements equal to it,
// which keeps them inside the array without bounds checks; lt must therefore be a strict order,
// false for equal elements.
template <class T, class LessThan>
void sort(T* array, int size, LessThan lt) {
    if (size <= 15) {
        selectionSort(array, size, lt);
        return;
    }
    T pivot = array[size / 2];
    int i = -1;
    int j = size;
    for (;;) {
        do i++; while (lt(array[i], pivot));
        do j--; while (lt(pivot, array[j]));
        if (i >= j) break;
        T tmp = array[i];
        array[i] = array[j];
        array[j] = tmp;
    }
    // Here elements before i are not greater than the pivot and those from i on are not less. Both
    // parts are non-empty, so the recursion ends.
    sort(array, i, lt);
    sort(&array[i], size - i, lt);
}

template <class T> void sort(T* array, int size) { sort(array, size, LessThan_default()); }
template <class T, class LessThan> void sort(vec<T>& v, LessThan lt) { sort((T*)v, v.size(), lt); }
template <class T> void sort(vec<T>& v) { sort(v, LessThan_default()); }

// ---------------------------------------------------------------------------
// Clause and clause arena.
//
// A clause is consecutive 32-bit words: a header (bits 0-1 mark: 0 live,
// 1 deleted, 2 queued; bit 2 learnt; bit 3 has extra word; bit 4 relocated;
// bits 5-31 number of literals), the literals, and an optional extra word
// (activity float for learnt clauses, abstraction for problem clauses).
// After relocation word 1 holds the forwarding reference.

using CRef = uint32_t;
// No clause can start here: alloc refuses to let the used size exceed UINT32_MAX, so a clause of
// at least one word begins below it.
constexpr CRef CRef_Undef = UINT32_MAX;

class ClauseAllocator;

class Clause {
    uint32_t header;
    // The array has no size of its own: its words follow the header in the arena. A Clause may
    // therefore be built only where enough words have been allocated for it.
    union Data {
        Lit lit;
        float act;
        uint32_t abs;
        CRef rel;
    } data[0];

    friend class ClauseAllocator;

    // A live learnt clause of 3 literals with an extra word gets 96 + 4 + 8 = 108.
    static uint32_t mkHeader(int size, bool learnt, bool extra) {
        return ((uint32_t)size << 5) | ((uint32_t)learnt << 2) | ((uint32_t)extra << 3);
    }

public:
    template <class V>
    Clause(const V& ps, bool use_extra, bool learnt) {
        header = mkHeader(ps.size(), learnt, use_extra);
        for (int i = 0; i < ps.size(); i++) data[i].lit = ps[i];
        if (has_extra()) {
            if (learnt) data[size()].act = 0;
            else calcAbstraction();
        }
    }
    // Used when moving to another arena. Size, mark and learnt bit carry over, and the relocated
    // bit is cleared. An existing extra word is copied; if the source had none but the target
    // wants one, it is computed here.
    Clause(const Clause& from, bool use_extra) {
        header = (from.header & ~(uint32_t)8 & ~(uint32_t)16) | ((uint32_t)use_extra << 3);
        for (int i = 0; i < from.size(); i++) data[i].lit = from[i];
        if (use_extra) {
            if (from.has_extra()) data[size()] = from.data[from.size()];
            else if (learnt()) data[size()].act = 0;
            else calcAbstraction();
        }
    }

    // Sets one bit per variable, taken modulo 32, so variables 1 and 33 share bit 1. A clause with
    // a bit that another lacks cannot be a subset of it, which lets subsumption tests reject pairs
    // cheaply. Needs the extra word to exist.
    void calcAbstraction() {
        uint32_t abstraction = 0;
        for (int i = 0; i < size(); i++) abstraction |= 1u << (var(data[i].lit) & 31);
        data[size()].abs = abstraction;
    }

    int size() const { return (int)(header >> 5); }
    // Drops the last i literals. The extra word sits right after the literals, so it moves first,
    // while size() still gives its old place: going from 5 literals to 3 copies word 5 to word 3.
    // The abstraction is moved, not recomputed.
    void shrink(int i) {
        if (has_extra()) data[size() - i] = data[size()];
        header = (header & 31u) | ((uint32_t)(size() - i) << 5);
    }
    void pop() { shrink(1); }
    bool learnt() const { return header & 4u; }
    bool has_extra() const { return header & 8u; }
    uint32_t mark() const { return header & 3u; }
    void mark(uint32_t m) { header = (header & ~3u) | (m & 3u); }
    const Lit& last() const { return data[size() - 1].lit; }

    bool reloced() const { return header & 16u; }
    CRef relocation() const { return data[0].rel; }
    // Overwrites the first literal, so from here on the old copy serves only to forward
    // references.
    void relocate(CRef c) { header |= 16u; data[0].rel = c; }

    Lit& operator[](int i) { return data[i].lit; }
    Lit operator[](int i) const { return data[i].lit; }
    operator const Lit*() const { return (const Lit*)data; }

    // Valid only for a clause with an extra word; otherwise the index points past the clause's
    // end.
    float& activity() { return data[size()].act; }
    uint32_t abstraction() const { return data[size()].abs; }

    // Removes literal p (strengthening), keeping the order of the others.
    void strengthen(Lit p);
};

// Does nothing when p is absent. Literals behind p move down one place, which can change those at
// positions 0 and 1, and watchers of an attached clause do not follow by themselves.
inline void Clause::strengthen(Lit p) {
    int i = 0;
    while (i < size() && data[i].lit != p) i++;
    if (i == size()) return;
    for (; i < size() - 1; i++) data[i].lit = data[i + 1].lit;
    shrink(1);
    // A removed variable may leave its bit without an owner, so the abstraction is rebuilt. In
    // learnt clauses that word is the activity and must be kept.
    if (has_extra() && !learnt()) calcAbstraction();
}

// Region of 32-bit words addressed by 32-bit references.
class ClauseAllocator {
    uint32_t* memory = nullptr;
    uint32_t sz = 0;
    uint32_t cap = 0;
    // Words belonging to freed clauses; they still count in sz until the live clauses are moved to
    // a new arena.
    uint32_t wasted_ = 0;

    void capacity(uint32_t min_cap);
    static uint32_t clauseWords(int size, bool extra) { return 1 + (uint32_t)size + (uint32_t)extra; }

public:
    // Gives problem clauses an extra word as well; learnt clauses have one regardless. It affects
    // only clauses allocated or relocated into this arena afterwards.
    bool extra_word = false;

    ClauseAllocator() = default;
    explicit ClauseAllocator(uint32_t start_cap) { capacity(start_cap); }
    ~ClauseAllocator() { ::free(memory); }
    ClauseAllocator(const ClauseAllocator&) = delete;
    ClauseAllocator& operator=(const ClauseAllocator&) = delete;

    uint32_t size() const { return sz; }
    uint32_t wasted() const { return wasted_; }
    uint32_t cap_words() const { return cap; }

    void reserve(uint32_t words) { capacity(words); }

    // Growing may move the whole region, so Clause references and pointers taken earlier become
    // invalid, while CRef values, being offsets, stay good.
    uint32_t alloc(uint32_t n) {
        uint32_t prev = sz;
        if (n > UINT32_MAX - sz) throwOutOfMemory();
        capacity(sz + n);
        sz += n;
        return prev;
    }

    template <class V>
    CRef alloc(const V& ps, bool learnt = false) {
        bool use_extra = learnt | extra_word;
        CRef cid = alloc(clauseWords(ps.size(), use_extra));
        new (lea(cid)) Clause(ps, use_extra, learnt);
        return cid;
    }

    Clause& operator[](CRef r) { return (Clause&)memory[r]; }
    const Clause& operator[](CRef r) const { return (const Clause&)memory[r]; }
    Clause* lea(CRef r) { return (Clause*)&memory[r]; }
    const Clause* lea(CRef r) const { return (const Clause*)&memory[r]; }
    CRef ael(const Clause* t) const { return (CRef)((const uint32_t*)t - memory); }

    // Only adds to the waste count. The words remain readable, which lazy list cleaning relies on
    // to see the deleted mark.
    void free(CRef cid) {
        Clause& c = operator[](cid);
        wasted_ += clauseWords(c.size(), c.has_extra());
    }

    // The first reference to a clause copies it and leaves a forwarding address; later references
    // to the same clause just pick that up, so sharing survives the move. The copy must precede
    // relocate, which destroys the first literal.
    void reloc(CRef& cr, ClauseAllocator& to) {
        Clause& c = operator[](cr);
        if (c.reloced()) { cr = c.relocation(); return; }
        bool use_extra = c.learnt() | to.extra_word;
        CRef nc = to.alloc(clauseWords(c.size(), use_extra));
        new (to.lea(nc)) Clause(c, use_extra);
        c.relocate(nc);
        cr = nc;
    }

    void moveTo(ClauseAllocator& to) {
        ::free(to.memory);
        to.memory = memory;
        to.sz = sz;
        to.cap = cap;
        to.wasted_ = wasted_;
        to.extra_word = extra_word;
        memory = nullptr;
        sz = cap = wasted_ = 0;
    }
};

// Grows by about five eighths per round until the request fits: from empty, 2, 4, 8, 14 words.
inline void ClauseAllocator::capacity(uint32_t min_cap) {
    if (cap >= min_cap) return;
    uint32_t prev_cap = cap;
    while (cap < min_cap) {
        uint32_t delta = ((cap >> 1) + (cap >> 3) + 2) & ~1u;
        cap += delta;
        // Unsigned addition wraps on overflow, so a capacity that did not increase means the
        // 32-bit range is exhausted.
        if (cap <= prev_cap) throwOutOfMemory();
        prev_cap = cap;
    }
    void* p = ::realloc(memory, (size_t)cap * sizeof(uint32_t));
    if (p == nullptr) throwOutOfMemory((size_t)cap * sizeof(uint32_t));
    memory = (uint32_t*)p;
}

// ---------------------------------------------------------------------------
// Per-index lists with lazy deletion: elements whose object has been deleted
// stay until their list is cleaned (on lookup when dirty, or all at once).

struct MkIndexLit { int operator()(Lit l) const { return l.x; } };
struct MkIndexVar { int operator()(Var v) const { return v; } };

template <class K, class Vec, class Deleted, class MkIndex = MkIndexVar>
class OccLists {
    vec<Vec> occs;
    vec<char> dirty;
    // Indices smudged since the last cleanAll. One may appear twice or be clean again already,
    // because clean resets the flag without removing the entry here.
    vec<K> dirties;
    Deleted deleted;
    MkIndex index;

public:
    explicit OccLists(const Deleted& d, MkIndex i = MkIndex()) : deleted(d), index(i) {}

    // Makes room for the index and empties its list, so a recycled variable does not inherit old
    // entries.
    void init(const K& idx) {
        int n = index(idx) + 1;
        occs.growTo(n);
        dirty.growTo(n, 0);
        occs[index(idx)].clear();
    }
    // Returns the list as it is, possibly with deleted elements; lookup filters them out first.
    Vec& operator[](const K& idx) { return occs[index(idx)]; }
    Vec& lookup(const K& idx) { if (dirty[index(idx)]) clean(idx); return occs[index(idx)]; }

    void cleanAll() {
        for (int i = 0; i < dirties.size(); i++)
            if (dirty[index(dirties[i])]) clean(dirties[i]);
        dirties.clear();
    }
    // Keeps the surviving elements in order. The predicate reads the objects themselves, so their
    // storage must still be valid when a list is cleaned.
    void clean(const K& idx) {
        Vec& v = occs[index(idx)];
        int i, j;
        for (i = j = 0; i < v.size(); i++)
            if (!deleted(v[i])) v[j++] = v[i];
        v.shrink(i - j);
        dirty[index(idx)] = 0;
    }
    void smudge(const K& idx) {
        if (dirty[index(idx)] == 0) {
            dirty[index(idx)] = 1;
            dirties.push(idx);
        }
    }
    void clear(bool free = true) {
        occs.clear(free);
        dirty.clear(free);
        dirties.clear(free);
    }
};

// ---------------------------------------------------------------------------
// Binary heap of variables with a position index per variable (-1: absent).

template <class Comp>
class Heap {
    vec<Var> heap;
    // For each member, heap[indices[v]] == v; every move of an entry has to update both arrays.
    vec<int> indices;
    Comp lt;

    static int left(int i) { return i * 2 + 1; }
    static int right(int i) { return (i + 1) * 2; }
    static int parent(int i) { return (i - 1) >> 1; }

    void percolateUp(int i) {
        Var x = heap[i];
        int p = parent(i);
        // The root's parent computes to -1, so i != 0 must be tested before heap[p] is read.
        while (i != 0 && lt(x, heap[p])) {
            heap[i] = heap[p];
            indices[heap[p]] = i;
            i = p;
            p = parent(p);
        }
        heap[i] = x;
        indices[x] = i;
    }
    void percolateDown(int i) {
        Var x = heap[i];
        while (left(i) < heap.size()) {
            int child = right(i) < heap.size() && lt(heap[right(i)], heap[left(i)]) ? right(i) : left(i);
            if (!lt(heap[child], x)) break;
            heap[i] = heap[child];
            indices[heap[i]] = i;
            i = child;
        }
        heap[i] = x;
        indices[x] = i;
    }

public:
    explicit Heap(const Comp& c) : lt(c) {}

    int size() const { return heap.size(); }
    bool empty() const { return heap.size() == 0; }
    bool inHeap(Var k) const { return k < indices.size() && indices[k] >= 0; }
    int operator[](int index) const { return heap[index]; }

    void decrease(Var k) { percolateUp(indices[k]); }
    void increase(Var k) { percolateDown(indices[k]); }
    // For a key that may have changed either way. The position is read again after the first sift,
    // and at most one of the two sifts moves the entry.
    void update(Var k) {
        if (!inHeap(k)) insert(k);
        else { percolateUp(indices[k]); percolateDown(indices[k]); }
    }
    void insert(Var k) {
        indices.growTo(k + 1, -1);
        indices[k] = heap.size();
        heap.push(k);
        percolateUp(indices[k]);
    }
    Var removeMin() {
        Var x = heap[0];
        heap[0] = heap.last();
        // This must come before the line that marks x absent: with a single entry both lines write
        // the same slot, and -1 has to be the final value.
        indices[heap[0]] = 0;
        indices[x] = -1;
        heap.pop();
        if (heap.size() > 1) percolateDown(0);
        return x;
    }
    void build(const vec<Var>& ns) {
        for (int i = 0; i < heap.size(); i++) indices[heap[i]] = -1;
        heap.clear();
        for (int i = 0; i < ns.size(); i++) {
            indices.growTo(ns[i] + 1, -1);
            indices[ns[i]] = i;
            heap.push(ns[i]);
        }
        // Starts at the last entry that has a child, as leaves are already heaps: with 10 entries
        // that is index 4. Working backwards makes the build linear.
        for (int i = heap.size() / 2 - 1; i >= 0; i--) percolateDown(i);
    }
    void clear(bool dispose = false) {
        for (int i = 0; i < heap.size(); i++) indices[heap[i]] = -1;
        heap.clear(dispose);
        if (dispose) indices.clear(true);
    }
};

// The decision order: a binary heap of variables by decreasing activity that
// keeps each variable's activity beside it, so that moving an entry compares
// keys held in the heap instead of reading the activity array. It makes the
// same comparisons, and so the same order, as `Heap` over the activities;
// the owner calls `decrease` after raising an activity and `scale` after
// scaling all of them.
class ActivityHeap {
    struct Entry {
        double key;
        Var var;
    };
    vec<Entry> heap;
    vec<int> indices;
    // Held by reference, so the vector must outlive the heap. Keys are refreshed from it only by
    // insert, decrease and build.
    const vec<double>& activity;

    static int left(int i) { return i * 2 + 1; }
    static int right(int i) { return (i + 1) * 2; }
    static int parent(int i) { return (i - 1) >> 1; }

    void percolateUp(int i) {
        Entry x = heap[i];
        int p = parent(i);
        // Strictly greater, so entries with equal activity do not pass each other on the way up.
        while (i != 0 && x.key > heap[p].key) {
            heap[i] = heap[p];
            indices[heap[p].var] = i;
            i = p;
            p = parent(p);
        }
        heap[i] = x;
        indices[x.var] = i;
    }
    void percolateDown(int i) {
        Entry x = heap[i];
        int n = heap.size();
        while (left(i) < n) {
            int l = left(i), r = right(i);
            int child = r < n && heap[r].key > heap[l].key ? r : l;
            if (!(heap[child].key > x.key)) break;
            heap[i] = heap[child];
            indices[heap[i].var] = i;
            i = child;
        }
        heap[i] = x;
        indices[x.var] = i;
    }

public:
    explicit ActivityHeap(const vec<double>& act) : activity(act) {}

    int size() const { return heap.size(); }
    bool empty() const { return heap.size() == 0; }
    bool inHeap(Var k) const { return k < indices.size() && indices[k] >= 0; }
    Var operator[](int index) const { return heap[index].var; }

    // Takes the new activity and sifts towards the root only, so the activity must not have
    // dropped. The variable must be in the heap.
    void decrease(Var k) {
        int i = indices[k];
        heap[i].key = activity[k];
        percolateUp(i);
    }
    void insert(Var k) {
        indices.growTo(k + 1, -1);
        indices[k] = heap.size();
        Entry e = {activity[k], k};
        heap.push(e);
        percolateUp(indices[k]);
    }
    // The last entry sifts down from the root. Entries move through locals:
    // the index array could alias the heap as far as the compiler knows, and
    // reading a moved entry's variable back from the heap would wait for the
    // store.
    Var removeMin() {
        Var x = heap[0].var;
        indices[x] = -1;
        Entry last = heap.last();
        heap.pop();
        int n = heap.size();
        if (n == 0) return x;
        Entry* h = (Entry*)heap;
        int* idx = (int*)indices;
        int i = 0;
        for (int l = 1; l < n; l = left(i)) {
            int r = l + 1;
            int child = r < n && h[r].key > h[l].key ? r : l;
            Entry c = h[child];
            // The hole stops where the last entry is at least as active as the better child; until
            // then children move up into it.
            if (!(c.key > last.key)) break;
            h[i] = c;
            idx[c.var] = i;
            i = child;
        }
        h[i] = last;
        idx[last.var] = i;
        return x;
    }
    // A common positive factor preserves the order, so nothing is sifted. It must match the factor
    // applied to the activities, or later comparisons would mix scales.
    void scale(double f) {
        for (int i = 0; i < heap.size(); i++) heap[i].key *= f;
    }
    void build(const vec<Var>& ns) {
        for (int i = 0; i < heap.size(); i++) indices[heap[i].var] = -1;
        heap.clear();
        for (int i = 0; i < ns.size(); i++) {
            indices.growTo(ns[i] + 1, -1);
            indices[ns[i]] = i;
            Entry e = {activity[ns[i]], ns[i]};
            heap.push(e);
        }
        for (int i = heap.size() / 2 - 1; i >= 0; i--) percolateDown(i);
    }
    void clear(bool dispose = false) {
        for (int i = 0; i < heap.size(); i++) indices[heap[i].var] = -1;
        heap.clear(dispose);
        if (dispose) indices.clear(true);
    }
};

// ---------------------------------------------------------------------------
// Ring-buffer queue.

template <class T>
class Queue {
    vec<T> buf;
    int first = 0;
    int end = 0;

public:
    Queue() : buf(1) {}

    void clear(bool dealloc = false) { buf.clear(dealloc); buf.growTo(1); first = end = 0; }
    // first == end means empty, so insert always leaves one slot free. With 4 slots, first 3 and
    // end 1, the size is 1 - 3 + 4 = 2.
    int size() const { return end >= first ? end - first : end - first + buf.size(); }
    int bufSize() const { return buf.size(); }
    int firstIndex() const { return first; }
    int endIndex() const { return end; }

    const T& operator[](int index) const {
        int idx = first + index;
        if (idx >= buf.size()) idx -= buf.size();
        return buf[idx];
    }
    T& operator[](int index) {
        int idx = first + index;
        if (idx >= buf.size()) idx -= buf.size();
        return buf[idx];
    }

    T peek() const { return buf[first]; }
    void pop() { first++; if (first == buf.size()) first = 0; }
    void insert(T elem) {
        buf[end++] = elem;
        if (end == buf.size()) end = 0;
        // The ring has just filled up, which would look empty. The elements are unwrapped, oldest
        // first, into a buffer half as large again: one slot becomes two, with first 0 and end 1.
        if (first == end) {
            vec<T> tmp((buf.size() * 3 + 1) >> 1, T());
            int i = 0;
            for (int j = first; j < buf.size(); j++) tmp[i++] = buf[j];
            for (int j = 0; j < end; j++) tmp[i++] = buf[j];
            first = 0;
            end = buf.size();
            tmp.moveTo(buf);
        }
    }
};

// ---------------------------------------------------------------------------
// Set of literals: a membership byte per literal code plus the members in
// insertion order.

class LSet {
    vec<char> in;
    vec<Lit> xs;

public:
    // A literal already present is ignored, so each appears once in xs. The code must not be
    // negative, since it is used as an index.
    void insert(Lit p) {
        in.growTo(p.x + 1, 0);
        if (!in[p.x]) { in[p.x] = 1; xs.push(p); }
    }
    bool has(Lit p) const { return p.x < in.size() && in[p.x]; }
    // Resets only the bytes of current members, so the cost follows the size of the set and not
    // the number of variables.
    void clear() {
        for (int i = 0; i < xs.size(); i++) in[xs[i].x] = 0;
        xs.clear();
    }
    int size() const { return xs.size(); }
    Lit operator[](int i) const { return xs[i]; }
    const vec<Lit>& toVec() const { return xs; }
};

}  // namespace Zsat
