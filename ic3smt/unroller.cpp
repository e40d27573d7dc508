// Unroller: step copies of formulas through one memoising term walk.
#include "ic3smt/unroller.h"

#include "ic3smt/modelmanager.h"
#include "smt/terms/termmanager.h"

namespace trux::ic3 {

// k must not be negative, as it indexes the slots. Storing step 3 for a new term makes four slots,
// with 0 to 2 left null, which get reports as not yet built.
void Unroller::TimeCache::put(const Term_ *t, int k, const Term_ *v)
{
    std::vector<const Term_ *> &slots = (*this)[t];
    if (slots.size() < static_cast<size_t>(k) + 1) slots.resize(k + 1, nullptr);
    slots[k] = v;
}

const Term_ *Unroller::TimeCache::get(const Term_ *t, int k) const
{
    auto it = find(t);
    if (it == end() || it->second.size() <= static_cast<size_t>(k)) return nullptr;
    return it->second[k];
}

// Rebuilds each visited term at one step (time >= 0) or untimed (time -1).
class Unroller::ProcessCallback : public TermVisitorCallback {
public:
    ProcessCallback(Unroller *u, int time) : unroller(u), time(time) {}
    int visit(const Term_ *t, bool preorder) override
    {
        // The sign of time selects the direction, which is why at_time has to refuse negative
        // steps: -1 would otherwise run the untimed walk.
        return time >= 0 ? visit_time(t, preorder) : visit_untime(t, preorder);
    }

    Unroller *unroller;
    int time;
    std::vector<const Term_ *> args;

private:
    int visit_time(const Term_ *s, bool preorder)
    {
        TimeCache &cache = unroller->time_cache_;
        // Returning here for a known term is what keeps shared subterms from being rebuilt at the
        // same step.
        if (cache.get(s, time)) return SKIP_CHILDREN;
        if (preorder) return DESCEND;
        ModelManager *m = unroller->model_;
        TermManager *tm = m->term_manager();
        const Term_ *r;
        if (tm->is_constant(s->symbol)) {
            // With time 2, x becomes .at{2}.x and its next-state variable becomes .at{3}.x, so the
            // transition copied at step 2 links up with the one at step 3.
            r = m->is_nextstatevar(s) ? unroller->get_timed_var(m->cur_var(s), time + 1)
                                       : unroller->get_timed_var(s, time);
        } else {
            args.clear();
            // The children were finished earlier in the walk, so their copies at this step are
            // already cached.
            for (uint64_t i = 0; i < s->arity(); ++i) args.push_back(cache.get(s->children[i], time));
            r = tm->make_term(s->symbol, args);
        }
        cache.put(s, time, r);
        return DESCEND;
    }

    int visit_untime(const Term_ *s, bool preorder)
    {
        auto &cache = unroller->untime_cache_;
        if (preorder) {
            // A step copy made by get_timed_var is already mapped to its variable, so the walk
            // stops there. Other constants are rebuilt as themselves.
            const Term_ *&v = cache[s];
            return v ? SKIP_CHILDREN : DESCEND;
        }
        const Term_ *&v = cache[s];
        if (v) return DESCEND;
        args.clear();
        for (uint64_t i = 0; i < s->arity(); ++i) args.push_back(cache[s->children[i]]);
        const Term_ *r = unroller->model_->term_manager()->make_term(s->symbol, args);
        // Looked up again and not stored through v, so the write does not depend on that reference
        // surviving the lookups in the loop.
        cache[s] = r;
        return DESCEND;
    }
};

Unroller::Unroller(ModelManager *model) : model_(model) {}

const Term_ *Unroller::at_time(const Term_ *t, int k)
{
    if (k < 0) throw Exception("negative unrolling step");
    if (const Term_ *r = time_cache_.get(t, k)) return r;
    ProcessCallback cb(this, k);
    TermVisitor<ProcessCallback> v(&cb, &model_->term_manager()->scratch_flags);
    v.visit(t, true);
    return time_cache_.get(t, k);
}

const Term_ *Unroller::untime(const Term_ *t)
{
    if (const Term_ *r = untime_cache_[t]) return r;
    ProcessCallback cb(this, -1);
    TermVisitor<ProcessCallback> v(&cb, &model_->term_manager()->scratch_flags);
    v.visit(t, true);
    return untime_cache_[t];
}

const Term_ *Unroller::get_timed_var(const Term_ *v, int k)
{
    if (const Term_ *r = time_cache_.get(v, k)) return r;
    const Term_ *copy = model_->aux_var(".at{" + std::to_string(k) + "}.", v);
    time_cache_.put(v, k, copy);
    // Recording the way back here is what lets untime recognise copies. It leads to the
    // current-state variable: a next-state variable taken to step 2 comes back as x, not as its
    // next-state form.
    untime_cache_[copy] = v;
    return copy;
}

} // namespace trux::ic3
