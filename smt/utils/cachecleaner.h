// Scope guard of term walks: on destruction it clears the two visit marks
// (bits 2*id and 2*id+1) of every term the walk recorded, so that a walk left
// by an exception leaves no stale marks behind. Generic over the term type,
// the mark vector (anything indexable with assignable bits) and the way a
// term's id is read.
#pragma once

#include <cstddef>
#include <vector>

namespace trux {

template <class Term, class Marks, class IdOf>
class CacheCleaner {
public:
    CacheCleaner(Marks *marks, std::vector<const Term *> *visited, IdOf id_of = IdOf())
        : active(true), marks_(marks), visited_(visited), id_of_(id_of)
    {
    }
    CacheCleaner(const CacheCleaner &) = delete;
    CacheCleaner &operator=(const CacheCleaner &) = delete;
    ~CacheCleaner()
    {
        if (!active) return;
        for (const Term *t : *visited_) {
            size_t id = static_cast<size_t>(id_of_(t));
            (*marks_)[2 * id] = false;
            (*marks_)[2 * id + 1] = false;
        }
        visited_->clear();
    }

    bool active;

private:
    Marks *marks_;
    std::vector<const Term *> *visited_;
    IdOf id_of_;
};

} // namespace trux
