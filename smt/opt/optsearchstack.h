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
    void push_backtrack_point() { marks.push_back(asserted_searches.size()); }
    // Releases the searches asserted since the matching push, oldest first,
    // and cuts the list back; without a matching push nothing changes.
    void pop_backtrack_point();
    void reset();
    iterator begin() { return asserted_searches.begin(); }
    iterator end() { return asserted_searches.end(); }
    size_t size() const { return asserted_searches.size(); }
    bool empty() const { return asserted_searches.empty(); }
    size_t num_backtrack_points() const { return marks.size(); }

private:
    std::vector<OptSearch *> asserted_searches;
    std::vector<size_t> marks;
};

} // namespace opt
} // namespace trux
