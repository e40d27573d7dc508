/*
 * Delivers each equality to the subscribers other than its source, either at once or, through a
 * queue of owned copies, at the next flush. Direct delivery stops at the first rejection, whereas
 * flush carries on through the queue and reports the failure at the end.
 */
#include "smt/theory/theoryeqpropagator.h"

#include "smt/dpll/dpllproof.h"
#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"

#include <algorithm>

namespace trux {

TheoryEqPropagator::~TheoryEqPropagator()
{
    for (auto &p : pending)
        if (p.second)
            p.second->destroy();
}

void TheoryEqPropagator::unsubscribe(TheorySolver *s)
{
    auto it = std::find(subscribers.begin(), subscribers.end(), s);
    if (it != subscribers.end())
        subscribers.erase(it);
}

bool TheoryEqPropagator::propagate(TheorySolver *source, const TheoryEq &eq)
{
    if (held || !pending.empty()) {
        // The queue outlives this call, so it needs its own copy; true here only means queued, and
        // a later rejection shows up in the result of flush.
        pending.emplace_back(source, eq.new_copy());
        return true;
    }
    for (TheorySolver *s : subscribers) {
        if (s == source)
            continue;
        if (!s->assume(const_cast<TheoryEq *>(&eq)))
            return false;
    }
    return true;
}

bool TheoryEqPropagator::flush()
{
    held = false;
    bool ok = true;
    // Deliveries may propagate further equalities, which are appended here
    // and delivered by the same walk.
    for (size_t i = 0; i < pending.size(); ++i) {
        // Both pointers are copied out because assume may append to pending and reallocate it,
        // which would invalidate a reference to the entry.
        TheorySolver *source = pending[i].first;
        TheoryEq *eq = pending[i].second;
        for (size_t k = 0; k < subscribers.size(); ++k) {
            TheorySolver *s = subscribers[k];
            if (s != source && !s->assume(eq))
                ok = false;
        }
        // The destructor skips null slots, so an equality destroyed here is not destroyed twice.
        pending[i].second = nullptr;
        eq->destroy();
    }
    pending.clear();
    return ok;
}

std::string TheoryEq::to_str() const
{
    return "Teq(= " + lhs->to_str() + " " + rhs->to_str() + ")";
}

namespace proof {

TheoryCombinationChain::~TheoryCombinationChain()
{
    release(root_proof);
    for (auto &s : steps) {
        s.first->destroy();
        release(s.second);
    }
}

} // namespace proof
} // namespace trux
