// In-place, unstable comparison sort for plain arrays: introsort with a
// median-of-three pivot, heap sort after 32 partitioning levels, selection
// sort for inputs of at most 15 elements and one final insertion pass for
// larger ones. Elements move only by copy construction and copy assignment.
// Header-only, below every area: the SMT solver and both IC3 libraries sort
// their own arrays with it.
#pragma once

namespace trux::sortimpl {

template <class T, class LT>
inline T med(const T &x, const T &y, const T &z, LT lt)
{
    const T *u = &x;
    const T *w = &y;
    if (lt(x, y)) {
        u = &y;
        w = &x;
    }
    // Now lt(*u, *w) is false.
    if (lt(*u, z)) return *u;
    if (lt(*w, z)) return z;
    return *w;
}

template <class T>
inline void exchange(T *a, unsigned long i, unsigned long j)
{
    T tmp(a[i]);
    a[i] = a[j];
    a[j] = tmp;
}

template <class T, class LT>
void sift_down(T *a, unsigned long root, unsigned long n, LT lt)
{
    T v(a[root]);
    unsigned long i = root;
    for (;;) {
        unsigned long c = 2 * i + 1;
        if (c >= n) break;
        if (c + 1 < n && lt(a[c], a[c + 1])) ++c;
        if (!lt(v, a[c])) break;
        a[i] = a[c];
        i = c;
    }
    a[i] = v;
}

template <class T, class LT>
void heap_sort(T *a, unsigned long n, LT lt)
{
    for (unsigned long i = n / 2; i-- > 0;) {
        sift_down(a, i, n, lt);
    }
    for (unsigned long end = n; end-- > 1;) {
        exchange(a, 0, end);
        sift_down(a, 0, end, lt);
    }
}

// Partitions until every remaining run has fewer than 16 elements; those runs
// are left in their final position range for the insertion pass of sort().
template <class T, class LT>
void do_sort(T *a, unsigned long n, LT lt, int depth)
{
    while (n >= 16) {
        if (depth == 0) {
            heap_sort(a, n, lt);
            return;
        }
        T p = med(a[0], a[n / 2], a[n - 1], lt);
        unsigned long i = 0;
        unsigned long j = n - 1;
        for (;;) {
            while (lt(a[i], p)) ++i;
            while (lt(p, a[j])) --j;
            if (i >= j) break;
            exchange(a, i, j);
            ++i;
            --j;
        }
        do_sort(a, i, lt, depth - 1);
        a += i;
        n -= i;
        --depth;
    }
}

template <class T, class LT>
void sort(T *a, unsigned long n, LT lt)
{
    if (n > 15) {
        do_sort(a, n, lt, 32);
        for (unsigned long i = 1; i < n; ++i) {
            T v(a[i]);
            unsigned long slot = i;
            while (slot > 0 && lt(v, a[slot - 1])) {
                a[slot] = a[slot - 1];
                --slot;
            }
            a[slot] = v;
        }
        return;
    }
    if (n <= 1) return;
    for (unsigned long i = 0; i + 1 < n; ++i) {
        unsigned long m = i;
        for (unsigned long j = i + 1; j < n; ++j) {
            if (lt(a[j], a[m])) m = j;
        }
        exchange(a, i, m);
    }
}

} // namespace trux::sortimpl
