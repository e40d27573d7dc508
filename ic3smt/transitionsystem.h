// The transition system handed to the SMT IC3 library: state variables with
// their next-state copies, initial formula, transition relation, properties,
// parameters, predicates and k-zeno data, all terms of one term manager.
// A plain store: callers validate. Invariant: every variable and
// uninterpreted-function application of every formula that went in is in
// visible_vars (nothing is ever removed from the visible sets).
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <vector>

namespace trux {
struct Symbol;
}

namespace trux::ic3 {

class ModelManager;

// One property: its formula, kind (0 invariant, 1 liveness), status (2
// undecided, 1 holds, 0 violated), witness and loop-back step.
struct Property {
    enum kind_t { INVARIANT = 0, LIVENESS = 1 };
    const Term_ *formula;
    int kind;
    int status = 2;
    Witness *witness = nullptr;
    int loopback = -1;

    Property(const Term_ *f, int k) : formula(f), kind(k) {}
    Property(const Property &o);
    Property &operator=(const Property &o);
    ~Property() { delete witness; }
    void set_witness(const Witness &w, int lb);
};

class TransitionSystem {
public:
    explicit TransitionSystem(TermManager *tm);
    explicit TransitionSystem(ModelManager *model);
    TransitionSystem(const TransitionSystem &) = default;
    TransitionSystem &operator=(const TransitionSystem &) = default;
    ~TransitionSystem() = default;

    void add_state_var(const Term_ *cur, const Term_ *next);
    void set_init(const Term_ *t);
    void add_init(const Term_ *t);
    void set_trans(const Term_ *t);
    void add_trans(const Term_ *t);
    void add_property(const Term_ *t, int kind);
    void add_predicate(const Term_ *t);
    void add_parameter(const Term_ *p);
    void set_kzeno_time_var(const Term_ *v);
    void add_kzeno_bound(uint64_t prop_idx, const Term_ *b);
    void add_diverging_var_predicate(const Term_ *v, const Term_ *p);
    void update_visible_vars(const Term_ *t);
    void remove_properties() { properties.clear(); }
    void remove_predicates() { predicates.clear(); }
    void remove_kzeno_bounds() { kzeno_bounds.clear(); }

    TermManager *term_manager;
    const Term_ *init;
    const Term_ *trans;
    const Term_ *kzeno_time_var = nullptr;
    std::vector<std::pair<const Term_ *, const Term_ *>> statevars;
    hsh::HashSet<const Term_ *> visible_vars;
    hsh::HashSet<const Symbol *> visible_ufs;
    std::vector<Property> properties;
    std::vector<const Term_ *> params;
    std::vector<const Term_ *> predicates;
    std::vector<std::pair<uint64_t, const Term_ *>> kzeno_bounds;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> diverging_var_predicates;
    std::vector<const Term_ *> collect_buffer;
    std::vector<bool> visit_marks;
};

} // namespace trux::ic3
