// Per-index lists with lazy deletion. Each index owns a list, a dirty flag
// and a place in the list of dirty indexes. Removing an element is done by
// its owner changing the element's own state and marking the lists it sits
// in dirty; cleaning a dirty list then drops every element the deletion
// test calls deleted, keeping the others in order. The deletion test may act
// on the elements it drops (for example give up a reference they hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trux {
namespace dpll {

template <class Idx, class Vec, class Deleted>
class OccLists {
public:
    explicit OccLists(const Deleted &d) : deleted(d) {}

    // Makes the list of idx exist and be empty.
    void init(const Idx &idx)
    {
        const size_t i = index(idx);
        if (i >= occs.size()) {
            occs.resize(i + 1);
            dirty.resize(i + 1, 0);
        }
        occs[i].clear();
    }

    // Plain access: a dirty list is returned as it stands.
    Vec &operator[](const Idx &idx) { return occs[index(idx)]; }
    const Vec &operator[](const Idx &idx) const { return occs[index(idx)]; }

    // Access to a list cleaned first when it is dirty.
    Vec &lookup(const Idx &idx)
    {
        if (dirty[index(idx)])
            clean(idx);
        return occs[index(idx)];
    }

    bool is_dirty(const Idx &idx) const { return dirty[index(idx)] != 0; }

    // Marks the list of idx dirty; an index enters the dirty list once.
    void smudge(const Idx &idx)
    {
        const size_t i = index(idx);
        if (!dirty[i]) {
            dirty[i] = 1;
            dirties.push_back(idx);
        }
    }

    // On a dirty list, drops the deleted elements and clears the flag.
    void clean(const Idx &idx)
    {
        const size_t i = index(idx);
        if (!dirty[i])
            return;
        Vec &v = occs[i];
        size_t j = 0;
        for (size_t k = 0; k < v.size(); ++k)
            if (!deleted(v[k]))
                v[j++] = v[k];
        v.resize(j);
        dirty[i] = 0;
    }

    // Cleans every index of the dirty list that is still dirty (and still
    // exists), then empties the dirty list.
    void clean_all()
    {
        for (const Idx &idx : dirties)
            if (index(idx) < occs.size() && dirty[index(idx)])
                clean(idx);
        dirties.clear();
    }

    size_t size() const { return occs.size(); }

    // Removes the last n lists with their flags; the elements are left to
    // the caller, who takes them out first.
    void shrink(size_t n)
    {
        occs.resize(occs.size() - n);
        dirty.resize(dirty.size() - n);
    }

    // Empties everything; with release the storage is given back too.
    void clear(bool release = true)
    {
        occs.clear();
        dirty.clear();
        dirties.clear();
        if (release) {
            occs.shrink_to_fit();
            dirty.shrink_to_fit();
            dirties.shrink_to_fit();
        }
    }

private:
    static size_t index(const Idx &idx) { return static_cast<size_t>(idx); }

    std::vector<Vec> occs;
    std::vector<uint8_t> dirty;
    std::vector<Idx> dirties;
    Deleted deleted;
};

} // namespace dpll
} // namespace trux
