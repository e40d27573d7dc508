// The objective stack of an optimisation environment: the asserted searches,
// oldest first, each entry holding one reference, and the list lengths saved
// at each objective backtrack point.
#pragma once

#include <cstddef>
#include <vector>

namespace trux {
namespace opt {

class OptSearch;

class OptSearchStack {
public:
    typedef std::vector<OptSearch *>::iterator iterator;
    virtual ~OptSearchStack() { reset(); }
    void assert_optsearch(OptSearch *s);
    void push_backtrack_point() { marks_.push_back(searches_.size()); }
    // Releases the searches asserted since the matching push, oldest first,
    // and cuts the list back; without a matching push nothing changes.
    void pop_backtrack_point();
    void reset();
    iterator begin() { return searches_.begin(); }
    iterator end() { return searches_.end(); }
    size_t size() const { return searches_.size(); }
    bool empty() const { return searches_.empty(); }
    size_t num_backtrack_points() const { return marks_.size(); }

private:
    std::vector<OptSearch *> searches_;
    std::vector<size_t> marks_;
};

} // namespace opt
} // namespace trux
