// Transition system store and the walk that keeps its visible sets.
#include "ic3smt/transitionsystem.h"

#include "ic3smt/modelmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/terms/termnormalizer.h"

namespace trux::ic3 {

// Each property owns its witness and deletes it, so a copy gets a witness of its own. The vector
// of properties copies elements when it grows, and a shared pointer would then be freed twice.
Property::Property(const Property &o)
    : formula(o.formula), kind(o.kind), status(o.status), witness(o.witness ? new Witness(*o.witness) : nullptr),
      loopback(o.loopback)
{
}

Property &Property::operator=(const Property &o)
{
    // Without this test a self-assignment would delete the witness and then copy from it.
    if (this != &o) {
        formula = o.formula;
        kind = o.kind;
        status = o.status;
        delete witness;
        witness = o.witness ? new Witness(*o.witness) : nullptr;
        loopback = o.loopback;
    }
    return *this;
}

void Property::set_witness(const Witness &w, int lb)
{
    // An existing witness object is overwritten in place, so pointers to it stay valid and w may
    // even be the property's own witness.
    if (!witness) witness = new Witness();
    *witness = w;
    loopback = lb;
}

// Both formulas start as true, the neutral element of conjunction, so add_init and add_trans work
// without a preceding set.
TransitionSystem::TransitionSystem(TermManager *tm)
    : term_manager(tm), init(tm->true_term), trans(tm->true_term)
{
}

// The formulas pass through a normaliser without rules, which rebuilds
// them through the term manager; predicates and k-zeno bounds are taken as
// they stand.
TransitionSystem::TransitionSystem(ModelManager *model) : TransitionSystem(model->term_manager())
{
    TermNormalizer norm(term_manager);
    for (const Term_ *v : model->statevars()) add_state_var(v, model->next_var(v));
    set_init(norm(model->init()));
    set_trans(norm(model->trans()));
    // Only formula and kind are carried over: status starts again as undecided, with no witness
    // and no loop-back step.
    for (const Property &p : model->properties()) add_property(norm(p.formula), p.kind);
    for (const Term_ *p : model->params()) add_parameter(p);
    for (const Term_ *p : model->predicates()) add_predicate(p);
    set_kzeno_time_var(model->kzeno_time_var());
    for (size_t j = 0; j < model->properties().size(); ++j) {
        // Position j names the same property here as in the model, because the loop above added
        // them in model order to an empty list. A null bound means the property has none.
        const Term_ *bound = model->get_klive_data(static_cast<int>(j)).bound;
        if (bound) add_kzeno_bound(j, bound);
    }
    for (const auto &entry : model->diverging_var_predicates()) {
        for (const Term_ *p : entry.second) add_diverging_var_predicate(entry.first, p);
    }
}

void TransitionSystem::add_state_var(const Term_ *cur, const Term_ *next)
{
    statevars.emplace_back(cur, next);
    visible_vars.insert(cur);
    visible_vars.insert(next);
}

void TransitionSystem::set_init(const Term_ *t)
{
    // This replaces the formula, yet variables of the former one stay visible.
    init = t;
    update_visible_vars(t);
}

// Goes through set_init, so the whole new conjunction is walked again, not just t.
void TransitionSystem::add_init(const Term_ *t) { set_init(term_manager->make_and(init, t)); }

void TransitionSystem::set_trans(const Term_ *t)
{
    trans = t;
    update_visible_vars(t);
}

void TransitionSystem::add_trans(const Term_ *t) { set_trans(term_manager->make_and(trans, t)); }

void TransitionSystem::add_property(const Term_ *t, int kind)
{
    properties.emplace_back(t, kind);
    update_visible_vars(t);
}

void TransitionSystem::add_predicate(const Term_ *t)
{
    predicates.push_back(t);
    update_visible_vars(t);
}

void TransitionSystem::add_parameter(const Term_ *p)
{
    params.push_back(p);
    visible_vars.insert(p);
}

void TransitionSystem::set_kzeno_time_var(const Term_ *v)
{
    kzeno_time_var = v;
    // Null is accepted and leaves no time variable; one set earlier remains visible.
    if (v) visible_vars.insert(v);
}

void TransitionSystem::add_kzeno_bound(uint64_t prop_idx, const Term_ *b)
{
    // The index is a position in properties and is not checked; remove_properties leaves these
    // entries alone.
    kzeno_bounds.emplace_back(prop_idx, b);
    update_visible_vars(b);
}

void TransitionSystem::add_diverging_var_predicate(const Term_ *v, const Term_ *p)
{
    // The first predicate of a variable creates its set, and adding the same one again changes
    // nothing.
    diverging_var_predicates[v].insert(p);
}

namespace {
// Collects the subterms whose symbol passes the test.
class CollectCallback : public TermVisitorCallback {
public:
    CollectCallback(TermManager *tm, std::vector<const Term_ *> *out, bool ufs) : tm_(tm), out_(out), ufs_(ufs) {}
    int visit(const Term_ *t, bool preorder) override
    {
        // Tested on the way up, so arguments are collected before the application that holds them.
        if (!preorder) {
            bool hit = ufs_ ? tm_->is_uninterpreted_function(t->symbol) : tm_->is_constant(t->symbol);
            if (hit) out_->push_back(t);
        }
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
    bool ufs_;
};
} // namespace

// Two walks fill the sets, one for constants and one for function applications. For x + f(y) the
// first finds x and y and the second finds f(y): visible_vars gains all three, visible_ufs gains
// f. The buffer and the marks are members reused from call to call, and each visitor sits in its
// own block so that the first is gone before the second takes the marks.
void TransitionSystem::update_visible_vars(const Term_ *t)
{
    collect_buffer.clear();
    {
        CollectCallback cb(term_manager, &collect_buffer, false);
        TermVisitor<CollectCallback> v(&cb, &visit_marks);
        v.visit(t, true);
    }
    for (const Term_ *c : collect_buffer) visible_vars.insert(c);
    collect_buffer.clear();
    {
        CollectCallback cb(term_manager, &collect_buffer, true);
        TermVisitor<CollectCallback> v(&cb, &visit_marks);
        v.visit(t, true);
    }
    for (const Term_ *c : collect_buffer) visible_vars.insert(c);
    // The symbol is stored, not the application, so f(x) and f(y) make one entry.
    for (const Term_ *c : collect_buffer) visible_ufs.insert(c->symbol);
    collect_buffer.clear();
}

} // namespace trux::ic3
