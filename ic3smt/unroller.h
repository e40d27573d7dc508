// Unroller: moves formulas over the model's variables to per-step copies and
// back. The copy of variable N at step k is the constant ".at{k}.N"; a
// next-state variable at step k is its current-state variable at k + 1.
// Both directions are memoised per term (and step) for the unroller's life.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux::ic3 {

class ModelManager;

class Unroller {
public:
    explicit Unroller(ModelManager *model);
    virtual ~Unroller() = default;

    const Term_ *at_time(const Term_ *t, int k);
    const Term_ *untime(const Term_ *t);
    const Term_ *get_timed_var(const Term_ *v, int k);

    // Versions of each term by step; an empty slot is null.
    class TimeCache : public hsh::HashMap<const Term_ *, std::vector<const Term_ *>> {
    public:
        void put(const Term_ *t, int k, const Term_ *v);
        const Term_ *get(const Term_ *t, int k) const;
    };

    class ProcessCallback;

private:
    friend class ProcessCallback;
    ModelManager *model_;
    TimeCache time_cache_;
    hsh::HashMap<const Term_ *, const Term_ *> untime_cache_;
};

} // namespace trux::ic3
