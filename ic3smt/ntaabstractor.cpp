// Transcendental abstraction: exp, sin and log applications become
// applications of uninterpreted functions, pi a frozen state variable with
// rational bounds; cos, tan and log are tied to the abstract functions by
// rewrite axioms abstracted with the formula they belong to. An argument
// that itself holds an abstract exp or sin (or pi) is named by a fresh
// "tran_fun_arg" variable. Every sine application gets a shifted twin
// F(s), s in [-pi, pi), on which the refiner instantiates its lemmas.
#include "ic3smt/linearization.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/linutils.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/varscollector.h"
#include "smt/terms/termmanager.h"


namespace trux::ic3 {

// The variables of t (the library's variable collector) and the
// uninterpreted-function applications of t (the collector of get_fterms).
bool contains_var(TermManager *tm, const Term_ *t, const Symbol *s)
{
    for (const Term_ *v : vars_in_order(tm, t)) {
        if (v->symbol == s) return true;
    }
    return false;
}

// Looks for applications of s to arguments. A plain variable such as the one standing for pi is
// not a function application and is looked up with contains_var instead.
bool contains_fun(TermManager *tm, const Term_ *t, const Symbol *s) { return !get_fterms(tm, t, s).empty(); }

// Builds the abstract term bottom-up. The first visit to a term only descends; the return visit
// rebuilds it from the abstracted children. Results live in the owner's abs_cache and not in the
// visitor, which is why abstract() reads the root's entry there after the walk.
class NtaAbstractor::Abstractor : public TermVisitorCallback {
public:
    explicit Abstractor(NtaAbstractor *o) : owner(o) {}
    int visit(const Term_ *u, bool pre) override
    {
        auto &cache = owner->abs_cache;
        // The cache outlives a single call to abstract(). An application met again gets the term
        // it got before, and its tran_fun_arg variable is created and recorded in arg_definitions
        // only at the first meeting.
        if (cache.count(u)) return SKIP_CHILDREN;
        if (pre) return DESCEND;
        TermManager *tm = owner->manager;
        args.clear();
        // This runs on the return visit, when the children already have their cache entries. The
        // visitor reuses args for each term, so it is cleared before being filled.
        for (uint64_t i = 0; i < u->arity(); ++i) args.push_back(cache[u->children[i]]);
        const Term_ *res;
        const Symbol *s = u->symbol;
        if (s == tm->sin_symbol || s == tm->exp_symbol || s == tm->log_symbol) {
            const Term_ *a = args[0];
            // The test runs on the abstracted argument, so nesting is seen after the inner
            // application was replaced. For exp(sin(x)) the argument is already F(x); it gets a
            // fresh v, the pair (v, F(x)) is recorded and the result is the abstract exponential
            // of v. Inner pairs are therefore recorded before outer ones.
            if (owner->contains_trig_fun(a) || contains_fun(tm, a, owner->fexp_symbol)) {
                const Term_ *v = tm->make_constant(tm->make_unique_symbol("tran_fun_arg", tm->real_type));
                owner->arg_definitions.emplace_back(v, a);
                a = v;
            }
            const Symbol *f = s == tm->sin_symbol ? owner->fsin_symbol
                              : s == tm->exp_symbol ? owner->fexp_symbol
                                                    : owner->flog_symbol;
            res = tm->make_uninterpreted_function(f, {a});
        } else if (s == tm->pi_symbol) {
            res = owner->pi_var();
        } else {
            // Applications of cos and tan also end up here: they keep their symbol and only their
            // arguments are abstracted. What is known about them comes from the axioms of
            // get_rewrite_axioms.
            res = tm->make_term(s, args);
        }
        cache[u] = res;
        return DESCEND;
    }
    NtaAbstractor *owner;
    std::vector<const Term_ *> args;
};

// Inverse walk to Abstractor, with a cache of its own. It maps the abstract functions back to exp,
// sin and log, and the pi variable back to the constant pi.
class NtaAbstractor::Concretizer : public TermVisitorCallback {
public:
    explicit Concretizer(NtaAbstractor *o) : owner(o) {}
    int visit(const Term_ *u, bool pre) override
    {
        auto &cache = owner->conc_cache;
        if (cache.count(u)) return SKIP_CHILDREN;
        if (pre) return DESCEND;
        TermManager *tm = owner->manager;
        args.clear();
        for (uint64_t i = 0; i < u->arity(); ++i) args.push_back(cache[u->children[i]]);
        const Term_ *res;
        const Symbol *s = u->symbol;
        if (s == owner->fexp_symbol) {
            res = tm->make_exp(args[0]);
        } else if (s == owner->fsin_symbol) {
            res = tm->make_sin(args[0]);
        } else if (s == owner->flog_symbol) {
            res = tm->make_log(args[0]);
        } else if (u == owner->pi_var()) {
            res = tm->make_pi();
        } else {
            // Variables made by the abstraction, such as tran_fun_arg ones, have no case above, so
            // they stay in the concretized term under their own names.
            res = tm->make_term(s, args);
        }
        cache[u] = res;
        return DESCEND;
    }
    NtaAbstractor *owner;
    std::vector<const Term_ *> args;
};

// Creates the abstract function symbols and the pi variable once, so terms abstracted by separate
// calls share them. cos and tan are taken from the model manager, because they are not renamed.
NtaAbstractor::NtaAbstractor(Logger *lg, OptionsManager *opts, ModelManager *model)
    : logger(lg), options(opts), manager(model->term_manager())
{
    TermManager *tm = manager;
    const Type *ft = tm->get_function_type({tm->real_type}, tm->real_type);
    fexp_symbol = tm->make_symbol(".{fexp}", ft);
    fsin_symbol = tm->make_symbol(".{fsin}", ft);
    flog_symbol = tm->make_symbol(".{flog}", ft);
    pi_symbol = tm->make_symbol(".{pi}", tm->real_type);
    // The next-state partner of pi comes from the model manager. init() and add_pi() recognise pi
    // among the state variables by exactly this pair.
    next_pi_symbol = model->aux_var(".{next}", tm->make_constant(pi_symbol))->symbol;
    cos_symbol = model->get_cos_symbol();
    tan_symbol = model->get_tan_symbol();
}

// Only the abstract system is owned here; concrete_ts points at the caller's object.
NtaAbstractor::~NtaAbstractor() { delete abstract_ts; }

const Term_ *NtaAbstractor::pi_var() const { return manager->make_constant(pi_symbol); }

const Term_ *NtaAbstractor::next_pi_var() const { return manager->make_constant(next_pi_symbol); }

// Without a logger of its own the abstraction writes through the options'.
Logger &NtaAbstractor::log5() const { return ic3_logger(logger)("IC3") << loglevel(5); }

// Walks t with a fresh Abstractor unless the result is cached. New argument names are appended to
// arg_definitions, and the caller has to add those definitions to the system, or the fresh
// variables would be unconstrained.
const Term_ *NtaAbstractor::abstract(const Term_ *t)
{
    auto it = abs_cache.find(t);
    if (it != abs_cache.end()) return it->second;
    const bool log = ic3_verbosity(logger) >= 5;
    if (log) log5() << "[abstract:1] NtaAbstractor -- Abstracting term : " << outterm{manager, t} << endlog;
    Abstractor cb(this);
    std::vector<bool> marks;
    TermVisitor<Abstractor> v(&cb, &marks);
    v.visit(t, true);
    const Term_ *res = abs_cache[t];
    if (log) log5() << "[abstract:2] NtaAbstractor -- Abstracted term : " << outterm{manager, res} << endlog;
    return res;
}

const Term_ *NtaAbstractor::conc(const Term_ *t)
{
    auto it = conc_cache.find(t);
    if (it != conc_cache.end()) return it->second;
    Concretizer cb(this);
    std::vector<bool> marks;
    TermVisitor<Concretizer> v(&cb, &marks);
    v.visit(t, true);
    return conc_cache[t];
}

std::vector<const Term_ *> NtaAbstractor::get_fexps(const Term_ *t) { return get_fterms(manager, t, fexp_symbol); }

std::vector<const Term_ *> NtaAbstractor::get_fsins(const Term_ *t) { return get_fterms(manager, t, fsin_symbol); }

// The pi variable counts as trigonometric too: a formula with pi but no sine still needs pi
// declared, frozen and bounded, which init() decides with this test.
bool NtaAbstractor::contains_trig_fun(const Term_ *t)
{
    return contains_fun(manager, t, fsin_symbol) || contains_var(manager, t, pi_symbol);
}

namespace {
// Gathers one axiom for each cos, tan and log application below the visited term, joined in res,
// which starts as true. The axioms mix concrete applications with abstract ones, so they must go
// through abstract() before they enter the abstract system.
class RewriteCollector : public TermVisitorCallback {
public:
    RewriteCollector(NtaAbstractor *o) : owner(o), res(o->manager->true_term) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder) return DESCEND;
        TermManager *tm = owner->manager;
        const Symbol *s = t->symbol;
        if (t->arity() != 1 || (s != owner->cos_symbol && s != owner->tan_symbol && s != tm->log_symbol)) return DESCEND;
        const Term_ *x = t->children[0];
        // f is the abstract sine of x + pi/2, which equals cos(x). Both the cos and the tan axiom
        // use it, so cos needs no abstract function of its own.
        const Term_ *f = tm->make_uninterpreted_function(
            owner->fsin_symbol, {tm->make_plus(x, tm->make_times(owner->pi_var(), tm->make_number(QNumber(1L, 2L))))});
        const Term_ *ax;
        if (s == owner->cos_symbol) {
            ax = tm->make_equal(t, f);
        } else if (s == owner->tan_symbol) {
            // This states tan(x) = sin(x)/cos(x) without a division: either the cosine is 0, which
            // leaves tan(x) open, or cosine times tangent equals the sine.
            ax = tm->make_or(tm->make_equal(f, tm->make_number(0)),
                             tm->make_equal(tm->make_times(f, t), tm->make_uninterpreted_function(owner->fsin_symbol, {x})));
        } else {
            // The two negations cancel, so the first disjunct is x <= 0. For x = 2 the axiom
            // demands exp(log(2)) = 2; for x = -1 it holds at once and log(-1) stays
            // unconstrained.
            ax = tm->make_or(tm->make_not(tm->make_not(tm->make_leq(x, tm->make_number(0)))),
                             tm->make_equal(tm->make_uninterpreted_function(owner->fexp_symbol, {t}), x));
        }
        res = tm->make_and(res, ax);
        return DESCEND;
    }
    NtaAbstractor *owner;
    const Term_ *res;
};

// Adds the equations v = argument for the names made by abstract(). With state set, v becomes a
// state variable whose equation holds in the initial states and on both sides of a transition;
// otherwise v is local to the transition relation.
void add_definitions(TermManager *tm, TransitionSystem *ts, const std::vector<std::pair<const Term_ *, const Term_ *>> &defs,
                     TermManager::TermMap &subst, bool state)
{
    for (const auto &d : defs) {
        const Term_ *e = tm->make_equal(d.first, d.second);
        if (!state) {
            ts->add_trans(e);
            continue;
        }
        const Term_ *nv = tm->make_constant(tm->make_unique_symbol(std::string(d.first->symbol->name) + ".next", tm->real_type));
        ts->add_state_var(d.first, nv);
        // The new pair goes into subst before the equation is primed below. Later definitions that
        // mention this variable then also find its next-state version, which works because inner
        // definitions come first in defs.
        subst[d.first] = nv;
        ts->add_init(e);
        ts->add_trans(e);
        // substitute gets a copy of the map, so whatever it does to its argument cannot leak into
        // subst, which later calls go on extending.
        TermManager::TermMap m = subst;
        std::vector<bool> marks;
        ts->add_trans(tm->substitute(e, m, marks, false));
    }
}
} // namespace

const Term_ *NtaAbstractor::get_rewrite_axioms(const Term_ *t)
{
    RewriteCollector cb(this);
    TermVisitor<RewriteCollector> v(&cb);
    v.visit(t, true);
    return cb.res;
}

// Rebuilds the abstract system from ts, which is kept by pointer and must outlive its use here.
// The order matters: state definitions from init and the properties come first, then the
// transition relation, then pi, and last the shifted twins, which need the finished formulas.
void NtaAbstractor::init(const TransitionSystem &ts, ModelManager *model)
{
    delete abstract_ts;
    // Reset before the allocation, so that a throwing copy does not leave a dangling pointer for
    // the destructor to delete.
    abstract_ts = nullptr;
    concrete_ts = &ts;
    abstract_ts = new TransitionSystem(ts);
    arg_definitions.clear();
    shift_map.clear();
    // Without transcendental functions the plain copy already is the abstraction.
    if (!(model->features() & FEAT_TRANSCENDENTAL)) return;
    TermManager *tm = manager;
    // The copy keeps the state variables, while its formulas are emptied and added again below in
    // abstract form.
    abstract_ts->set_init(tm->true_term);
    abstract_ts->set_trans(tm->true_term);
    abstract_ts->remove_properties();
    abstract_ts->remove_predicates();
    abstract_ts->remove_kzeno_bounds();
    TermManager::TermMap subst;
    for (const auto &p : ts.statevars) subst[p.first] = p.second;
    abstract_ts->add_init(abstract(tm->make_and(ts.init, get_rewrite_axioms(ts.init))));
    add_definitions(tm, abstract_ts, arg_definitions, subst, true);
    // Checked after the definitions were added, so a sine that occurs only inside a named argument
    // is noticed as well.
    bool sine = contains_trig_fun(abstract_ts->init);
    for (const Property &p : ts.properties) {
        arg_definitions.clear();
        // The axioms are a premise here: the property reads "if the axioms hold, then p".
        // Conjoining them instead would turn them into something to be proved.
        const Term_ *f = abstract(tm->make_or(tm->make_not(get_rewrite_axioms(p.formula)), p.formula));
        add_definitions(tm, abstract_ts, arg_definitions, subst, true);
        abstract_ts->add_property(f, p.kind);
        sine = sine || contains_trig_fun(f);
    }
    arg_definitions.clear();
    // The transition relation follows init and the properties on purpose. An argument they share
    // is already named by a state variable and is found in the cache; named here first, it would
    // be a transition-local variable that a property cannot use.
    abstract_ts->add_trans(abstract(tm->make_and(get_rewrite_axioms(ts.trans), ts.trans)));
    add_definitions(tm, abstract_ts, arg_definitions, subst, false);
    if (!sine) sine = contains_trig_fun(abstract_ts->trans);
    for (const Term_ *p : ts.predicates) {
        const Term_ *a = abstract(p);
        abstract_ts->add_predicate(a);
        sine = sine || contains_trig_fun(a);
    }
    for (const auto &kb : ts.kzeno_bounds) {
        const Term_ *a = abstract(kb.second);
        abstract_ts->add_kzeno_bound(kb.first, a);
        sine = sine || contains_trig_fun(a);
    }
    arg_definitions.clear();
    if (sine) add_pi();
    bool has_pi = false;
    for (const auto &sv : abstract_ts->statevars) has_pi = has_pi || (sv.first == pi_var() && sv.second == next_pi_var());
    if (has_pi) {
        PiAxioms pa(logger, tm, pi_symbol);
        const std::vector<const Term_ *> bounds = pa.make_initial_axioms(pi_var());
        if (ic3_verbosity(logger) >= 5) {
            log5() << "[init:1] NtaAbstractor -- Adding pi initial bounds " << term_list_str(bounds) << endlog;
        }
        // The bounds are needed in the initial states only, because the constraint from add_pi()
        // carries the value of pi unchanged through each transition.
        for (const Term_ *l : bounds) abstract_ts->add_init(l);
    }
    add_shift_vars();
}

// Declares pi as a state variable unless the copied system already has the same pair, and adds pi'
// = pi to the transition relation.
void NtaAbstractor::add_pi()
{
    bool present = false;
    for (const auto &sv : abstract_ts->statevars) present = present || (sv.first == pi_var() && sv.second == next_pi_var());
    if (!present) abstract_ts->add_state_var(pi_var(), next_pi_var());
    const Term_ *frozen = manager->make_equal(pi_var(), next_pi_var());
    if (ic3_verbosity(logger) >= 5) {
        log5() << "[add_pi:1] NtaAbstractor -- Adding constraint that pi does not change : " << outterm{manager, frozen} << endlog;
    }
    abstract_ts->add_trans(frozen);
}

// Gives each abstract sine application F(x) a twin F(s) and records the pair in shift_map, which
// the refiner reads. Twins for init and the properties are state variables; those found only in
// the transition relation are local to it.
void NtaAbstractor::add_shift_vars()
{
    TermManager *tm = manager;
    SinAxioms sa(logger, tm, fsin_symbol, pi_symbol);
    TermManager::TermMap subst;
    for (const auto &p : abstract_ts->statevars) subst[p.first] = p.second;
    // Both lists are taken before the loops add anything. Collected later, they would contain the
    // twins themselves, which would then receive twins of their own.
    std::vector<const Term_ *> l1 = get_fsins(abstract_ts->init), l2 = get_fsins(abstract_ts->trans);
    for (const Property &p : abstract_ts->properties) {
        for (const Term_ *t : get_fsins(p.formula)) l1.push_back(t);
    }
    auto make_shift = [&](bool state) {
        // The running number is the size of shift_map, so each caller has to store its new twin
        // there before asking for the next one.
        std::string name = ".sin_shift_v_" + std::to_string(shift_map.size());
        const Term_ *s = tm->make_constant(tm->make_unique_symbol(name, tm->real_type));
        if (state) {
            const Term_ *n = tm->make_constant(tm->make_unique_symbol(std::string(s->symbol->name) + ".next", tm->real_type));
            abstract_ts->add_state_var(s, n);
            subst[s] = n;
        }
        return s;
    };
    for (const Term_ *t : l1) {
        if (shift_map.count(t)) continue;
        const Term_ *s = make_shift(true);
        const Term_ *ts = tm->make_uninterpreted_function(fsin_symbol, {s});
        shift_map[t] = ts;
        const std::vector<const Term_ *> inv = sa.make_shift_invariant(t, ts);
        if (ic3_verbosity(logger) >= 5) {
            log5() << "[add_shift_vars:1] NtaAbstractor -- Adding fsin shift invariant in init: "
                      << term_list_str(inv) << endlog;
        }
        // A twin over a state variable needs its invariant initially, before a transition and
        // after it. The substituted copy covers the successor state.
        for (const Term_ *l : inv) {
            abstract_ts->add_init(l);
            abstract_ts->add_trans(l);
            TermManager::TermMap m = subst;
            std::vector<bool> marks;
            abstract_ts->add_trans(tm->substitute(l, m, marks, false));
        }
    }
    for (const Term_ *t : l2) {
        if (!shift_map.count(t)) {
            const Term_ *s = make_shift(false);
            const Term_ *ts = tm->make_uninterpreted_function(fsin_symbol, {s});
            shift_map[t] = ts;
        }
        // An application also present in init or a property reuses its state twin. Its invariant
        // is still added for the term as it occurs in the transition relation.
        const std::vector<const Term_ *> inv = sa.make_shift_invariant(t, shift_map[t]);
        if (ic3_verbosity(logger) >= 5) {
            log5() << "[add_shift_vars:2] NtaAbstractor -- Adding fsin shift invariant in trans: "
                      << term_list_str(inv) << endlog;
        }
        for (const Term_ *l : inv) abstract_ts->add_trans(l);
    }
}

} // namespace trux::ic3
