// Linearization abstraction: products and divisions of a transition system
// become uninterpreted-function applications, integer products integer
// variables tied to their application. Every rewrite is memoised for the
// life of the abstractor, so one product always maps to one application.
#include "ic3smt/linearization.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <iostream>

namespace trux::ic3 {

namespace {

bool term_id_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }

// Collects the applications of uninterpreted functions, each distinct
// subterm once, children before parents.
class UFCollector : public TermVisitorCallback {
public:
    UFCollector(TermManager *tm, std::vector<const Term_ *> &out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (!preorder && t->arity() > 0 && tm_->is_uninterpreted_function(t->symbol)) out_.push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> &out_;
};

bool is_times(TermManager *tm, const Symbol *s) { return s == tm->times_rat_symbol || s == tm->times_int_symbol; }

} // namespace

std::vector<const Term_ *> get_fterms(TermManager *tm, const Term_ *t, const Symbol *f)
{
    std::vector<const Term_ *> apps, out;
    UFCollector cb(tm, apps);
    TermVisitor<UFCollector> v(&cb);
    v.visit(t, true);
    hsh::HashSet<const Term_ *> seen;
    for (const Term_ *a : apps) {
        if (a->symbol == f && seen.insert(a).second) out.push_back(a);
    }
    std::sort(out.begin(), out.end(), term_id_lt);
    return out;
}

// --- multiplication abstraction ----------------------------------------------------------------

class NraAbstractor::Abstractor : public TermVisitorCallback {
public:
    explicit Abstractor(NraAbstractor *o) : owner(o) {}
    int visit(const Term_ *u, bool pre) override
    {
        auto &cache = owner->abs_cache;
        if (cache.count(u)) return SKIP_CHILDREN;
        if (pre) return DESCEND;
        TermManager *tm = owner->manager;
        args.clear();
        for (uint64_t i = 0; i < u->arity(); ++i) args.push_back(cache[u->children[i]]);
        const Term_ *res;
        if (is_times(tm, u->symbol) && args.size() >= 2) {
            // A product of more factors is taken two at a time, left to right.
            res = args[0];
            for (size_t i = 1; i < args.size(); ++i) res = times(res, args[i]);
        } else if (u->symbol == tm->divide_symbol) {
            res = tm->make_uninterpreted_function(owner->fdiv_symbol, args);
        } else {
            res = tm->make_term(u->symbol, args);
        }
        cache[u] = res;
        return DESCEND;
    }

    const Term_ *times(const Term_ *a, const Term_ *b)
    {
        TermManager *tm = owner->manager;
        if (tm->is_number(a->symbol) || tm->is_number(b->symbol)) return tm->make_times(a, b);
        if (b->id < a->id) std::swap(a, b);
        const Term_ *r = tm->make_uninterpreted_function(owner->fmul_symbol, {a, b});
        if (a->symbol->get_output_type() != tm->int_type || b->symbol->get_output_type() != tm->int_type) return r;
        const Term_ *v = tm->make_constant(tm->make_unique_symbol(".{fmul_nia}_v_", tm->int_type));
        owner->int_products.emplace_back(v, r);
        owner->int_product_defs[v] = r;
        return v;
    }

    NraAbstractor *owner;
    std::vector<const Term_ *> args;
};

class NraAbstractor::Concretizer : public TermVisitorCallback {
public:
    explicit Concretizer(NraAbstractor *o) : owner(o) {}
    int visit(const Term_ *u, bool pre) override
    {
        auto &cache = owner->conc_cache;
        if (cache.count(u)) return SKIP_CHILDREN;
        if (pre) return DESCEND;
        TermManager *tm = owner->manager;
        args.clear();
        for (uint64_t i = 0; i < u->arity(); ++i) args.push_back(cache[u->children[i]]);
        const Term_ *res;
        if (u->symbol == owner->fmul_symbol) {
            res = tm->make_times(args[0], args[1]);
        } else {
            res = tm->make_term(u->symbol, args);
        }
        cache[u] = res;
        return DESCEND;
    }
    NraAbstractor *owner;
    std::vector<const Term_ *> args;
};

NraAbstractor::NraAbstractor(OptionsManager *opts, ModelManager *model) : options(opts), manager(model->term_manager())
{
    const Type *ft = manager->get_function_type({manager->real_type, manager->real_type}, manager->real_type);
    fmul_symbol = manager->make_symbol(".{fmul_nra}", ft);
    fdiv_symbol = manager->make_symbol(".{fdiv_nra}", ft);
}

NraAbstractor::~NraAbstractor() { delete abstract_ts; }

const Term_ *NraAbstractor::abstract(const Term_ *t)
{
    auto it = abs_cache.find(t);
    if (it != abs_cache.end()) return it->second;
    Abstractor cb(this);
    TermVisitor<Abstractor> v(&cb, &marks);
    v.visit(t, true);
    return abs_cache[t];
}

const Term_ *NraAbstractor::conc(const Term_ *t)
{
    auto it = conc_cache.find(t);
    if (it != conc_cache.end()) return it->second;
    Concretizer cb(this);
    TermVisitor<Concretizer> v(&cb, &marks);
    v.visit(t, true);
    return conc_cache[t];
}

std::vector<const Term_ *> NraAbstractor::get_fmuls(const Term_ *t) { return get_fterms(manager, t, fmul_symbol); }

namespace {
class DivCollector : public TermVisitorCallback {
public:
    DivCollector(TermManager *tm, std::vector<const Term_ *> &out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (!preorder && t->symbol == tm_->divide_symbol) out_.push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> &out_;
};
} // namespace

const Term_ *NraAbstractor::get_div_axioms(const Term_ *t)
{
    std::vector<const Term_ *> divs;
    DivCollector cb(manager, divs);
    TermVisitor<DivCollector> v(&cb);
    v.visit(t, true);
    const Term_ *res = manager->true_term;
    if (divs.empty()) return res;
    // The division encoder with its by-zero function: b = 0 or b * q = a,
    // and b != 0 or q = d(a).
    DivideEncoder enc(true);
    std::string dname = ".uf." + SymbolTag::to_str(SymbolTag::DIVIDE).substr(11);
    enc.uf_symbol = manager->signature->get_symbol(dname.c_str());
    for (const Term_ *q : divs) {
        const Term_ *out = nullptr;
        ConstraintEncoder::TermList cons;
        ConstraintEncoder::TermSet added;
        enc(manager, q, out, cons, added);
        for (const Term_ *c : cons) res = manager->make_and(res, c);
    }
    return res;
}

namespace {
// A fresh next-state copy for each integer product variable of the list,
// the variable a state variable and v = r in init and in trans over both
// states.
void add_state_products(TermManager *tm, TransitionSystem *ts,
                        const std::vector<std::pair<const Term_ *, const Term_ *>> &prods, TermManager::TermMap &subst,
                        bool to_init)
{
    for (const auto &pr : prods) {
        const Term_ *v = pr.first;
        const Term_ *nv = tm->make_constant(
            tm->make_unique_symbol(std::string(v->symbol->name) + ".next", v->symbol->get_output_type()));
        ts->add_state_var(v, nv);
        subst[v] = nv;
        const Term_ *e = tm->make_equal(v, pr.second);
        if (to_init) ts->add_init(e);
        ts->add_trans(e);
        std::vector<bool> marks;
        TermManager::TermMap m = subst;
        ts->add_trans(tm->substitute(e, m, marks, false));
    }
}
} // namespace

void NraAbstractor::init(const TransitionSystem &ts, ModelManager *model)
{
    delete abstract_ts;
    abstract_ts = nullptr;
    int_products.clear();
    concrete_ts = &ts;
    abstract_ts = new TransitionSystem(ts);
    if (!(model->features() & FEAT_NONLINEAR)) return;
    TermManager *tm = manager;
    abstract_ts->set_init(tm->true_term);
    abstract_ts->set_trans(tm->true_term);
    abstract_ts->remove_properties();
    abstract_ts->remove_predicates();
    abstract_ts->remove_kzeno_bounds();
    TermManager::TermMap subst;
    for (const auto &p : ts.statevars) subst[p.first] = p.second;

    int_products.clear();
    abstract_ts->add_init(abstract(tm->make_and(ts.init, get_div_axioms(ts.init))));
    add_state_products(tm, abstract_ts, int_products, subst, true);
    for (const Property &p : ts.properties) {
        int_products.clear();
        const Term_ *f = abstract(tm->make_or(tm->make_not(get_div_axioms(p.formula)), p.formula));
        abstract_ts->add_property(f, p.kind);
        add_state_products(tm, abstract_ts, int_products, subst, true);
    }
    int_products.clear();
    abstract_ts->add_trans(abstract(tm->make_and(ts.trans, get_div_axioms(ts.trans))));
    for (const auto &pr : int_products) abstract_ts->add_trans(tm->make_equal(pr.first, pr.second));
    for (const Term_ *p : ts.predicates) abstract_ts->add_predicate(abstract(p));
    for (const auto &kb : ts.kzeno_bounds) abstract_ts->add_kzeno_bound(kb.first, abstract(kb.second));
    int_products.clear();
}

// --- the front ---------------------------------------------------------------------------------

LinearizationAbstractor::LinearizationAbstractor(OptionsManager *opts, ModelManager *model)
    : options(opts), model_manager(model), nra_abstractor(opts, model), nta_abstractor(opts, model)
{
}

LinearizationAbstractor::~LinearizationAbstractor() { delete abs_ts; }

void LinearizationAbstractor::init(const Term_ *prop)
{
    property = prop;
    TransitionSystem s(model_manager);
    const TransitionSystem *cur = &s;
    if (model_manager->features() & FEAT_TRANSCENDENTAL) {
        nta_abstractor.init(*cur, model_manager);
        cur = nta_abstractor.abstract_ts;
    }
    if (model_manager->features() & FEAT_NONLINEAR) {
        nra_abstractor.init(*cur, model_manager);
        cur = nra_abstractor.abstract_ts;
    }
    TransitionSystem *copy = new TransitionSystem(*cur);
    delete abs_ts;
    abs_ts = copy;
}

const Term_ *LinearizationAbstractor::abstract(const Term_ *t)
{
    // The same order as in init: transcendental functions first.
    if (model_manager->features() & FEAT_TRANSCENDENTAL) t = nta_abstractor.abstract(t);
    if (model_manager->features() & FEAT_NONLINEAR) t = nra_abstractor.abstract(t);
    return t;
}

const Term_ *LinearizationAbstractor::conc(const Term_ *t) { return nra_abstractor.conc(nta_abstractor.conc(t)); }

std::vector<const Term_ *> LinearizationAbstractor::get_fexps(const Term_ *t) { return nta_abstractor.get_fexps(t); }

std::vector<const Term_ *> LinearizationAbstractor::get_fsins(const Term_ *t) { return nta_abstractor.get_fsins(t); }

std::vector<const Term_ *> LinearizationAbstractor::get_fmuls(const Term_ *t) { return nra_abstractor.get_fmuls(t); }

const Term_ *LinearizationAbstractor::int_product_def(const Term_ *v) const
{
    auto it = nra_abstractor.int_product_defs.find(v);
    return it == nra_abstractor.int_product_defs.end() ? nullptr : it->second;
}

void LinearizationAbstractor::print_ts_stats()
{
    if (options->verbosity < 3 || !abs_ts) return;
    const Term_ *p = abstract(property);
    std::cerr << "non-linear multiplications (init|trans|prop) = " << get_fmuls(abs_ts->init).size() << "|"
              << get_fmuls(abs_ts->trans).size() << "|" << get_fmuls(p).size() << "\n";
    std::cerr << "exponentials (init|trans|prop) = " << get_fexps(abs_ts->init).size() << "|"
              << get_fexps(abs_ts->trans).size() << "|" << get_fexps(p).size() << "\n";
    std::cerr << "sin (init|trans|prop) = " << get_fsins(abs_ts->init).size() << "|" << get_fsins(abs_ts->trans).size()
              << "|" << get_fsins(p).size() << "\n";
}

} // namespace trux::ic3
