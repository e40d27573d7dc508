// Objective stack: references taken on assertion, released on pop and reset.
#include "smt/opt/optsearchstack.h"

#include "smt/opt/optsearch.h"

namespace trux {
namespace opt {

void OptSearchStack::assert_optsearch(OptSearch *s)
{
    s->ref();
    asserted_searches.push_back(s);
}

void OptSearchStack::pop_backtrack_point()
{
    if (marks.empty()) return;
    size_t mark = marks.back();
    marks.pop_back();
    if (asserted_searches.size() == mark) return;
    for (size_t i = mark; i < asserted_searches.size(); ++i) asserted_searches[i]->unref();
    asserted_searches.resize(mark);
}

void OptSearchStack::reset()
{
    while (!asserted_searches.empty()) {
        OptSearch *s = asserted_searches.back();
        asserted_searches.pop_back();
        s->unref();
    }
    marks.clear();
}

} // namespace opt
} // namespace trux
