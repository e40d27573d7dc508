// Objective stack: references taken on assertion, released on pop and reset.
#include "smt/opt/optsearchstack.h"

#include "smt/opt/optsearch.h"

namespace trux {
namespace opt {

void OptSearchStack::assert_optsearch(OptSearch *s)
{
    s->ref();
    searches_.push_back(s);
}

void OptSearchStack::pop_backtrack_point()
{
    if (marks_.empty()) return;
    size_t mark = marks_.back();
    marks_.pop_back();
    if (searches_.size() == mark) return;
    for (size_t i = mark; i < searches_.size(); ++i) searches_[i]->unref();
    searches_.resize(mark);
}

void OptSearchStack::reset()
{
    while (!searches_.empty()) {
        OptSearch *s = searches_.back();
        searches_.pop_back();
        s->unref();
    }
    marks_.clear();
}

} // namespace opt
} // namespace trux
