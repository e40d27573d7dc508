// Linearization abstraction: products and divisions of a transition system
// become uninterpreted-function applications, integer products integer
// variables tied to their application. Every rewrite is memoised for the
// life of the abstractor, so one product always maps to one application.
#include "ic3smt/linearization.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/linutils.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/terms/termmanager.h"
#include "base/Sort.h"

#include <algorithm>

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
    sortimpl::sort(out.data(), out.size(), term_id_lt);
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
        if (is_times(tm, u->symbol)) {
            res = times(u->symbol);
        } else if (u->symbol == tm->divide_symbol) {
            res = tm->make_term(owner->fdiv_symbol, args);
        } else {
            res = tm->make_term(u->symbol, args);
        }
        cache[u] = res;
        return DESCEND;
    }

    // A product with a numeral factor is linear and left to the term
    // manager; any other becomes the application over its factors in
    // ascending id order, an integer one also an integer product variable.
    const Term_ *times(const Symbol *s)
    {
        TermManager *tm = owner->manager;
        if (tm->is_number(args[0]->symbol) || tm->is_number(args[1]->symbol)) return tm->make_term(s, args);
        if (args[1]->id < args[0]->id) std::swap(args[0], args[1]);
        const Term_ *r = tm->make_term(owner->fmul_symbol, args);
        if (args[0]->symbol->get_output_type() != tm->int_type || args[1]->symbol->get_output_type() != tm->int_type)
            return r;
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

NraAbstractor::NraAbstractor(Logger *lg, OptionsManager *opts, ModelManager *model)
    : logger(lg), options(opts), manager(model->term_manager())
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

namespace {
// A factor as a rational multiple c * t of a term t (c = 1 unless the
// factor is a product by a number).
std::pair<QNumber, const Term_ *> scaled(TermManager *tm, const Term_ *f)
{
    QNumber c;
    if (is_times(tm, f->symbol) && f->arity() == 2) {
        if (tm->is_number(f->children[0]->symbol, &c) && c != 0) return {c, f->children[1]};
        if (tm->is_number(f->children[1]->symbol, &c) && c != 0) return {c, f->children[0]};
    }
    return {QNumber(1), f};
}

// Lemmas that relate a product at the two ends of a step: for a product
// P = x * (c * t) over current-state variables (of the transition, the
// initial formula or a property), its next-state copy P' = x' * (c * t'),
// and another product
// Q = u * (d * t) of the transition (c, d numbers, 1 by default),
//   (x' = x and t' = t) -> P' = P
//   (t' = t and x' = x + u) -> P' = P + (c / d) * Q
//   (t' = t and E) -> P' = P + (e * c / (a * d)) * Q
// where E is an equation of the transition that reads x' = x + e * v
// (e a number) and Q = (a * v) * (d * t): a clock that moves at twice the
// pace of the step length a rate multiplies (and with the two factors of
// P, or of Q, taking the other part), all
// valid for real multiplication, so the abstract system still
// over-approximates the concrete one. Tangent and monotonicity lemmas are
// taken at points, so a value that stays a multiple of a product of a
// frozen factor and a growing one (level = 2 * r * clk while they move by
// 2 * r * delta and delta) had no inductive invariant for any finite set
// of them: without these lemmas the engine refines for ever on the tank
// L' = L + 2 * R * D, C' = C + D, R' = R with the property L <= 3 * R * C
// (LinearizationTest.EngineKnownAnswers). At most max_lemmas are made.
std::vector<const Term_ *> step_product_lemmas(TermManager *tm, NraAbstractor *abs, const TransitionSystem &ts,
                                               const TermManager::TermMap &next, size_t max_lemmas)
{
    std::vector<const Term_ *> out;
    const std::vector<const Term_ *> prods = abs->get_fmuls(ts.trans);
    if (prods.empty()) return out;
    hsh::HashSet<const Term_ *> present;
    for (const Term_ *p : prods) present.insert(p);
    // The products of the current state: those of the transition, of the
    // initial formula and of the properties (whose next-state copies the
    // engine makes when it primes a predicate).
    std::vector<const Term_ *> firsts = prods;
    std::vector<const Term_ *> others = abs->get_fmuls(ts.init);
    for (const Property &p : ts.properties) {
        for (const Term_ *f : abs->get_fmuls(p.formula)) others.push_back(f);
    }
    for (const Term_ *f : others) {
        if (present.insert(f).second) firsts.push_back(f);
    }
    hsh::HashSet<const Term_ *> nexts;
    for (const auto &pr : next) nexts.insert(pr.second);
    auto vars_of = [&](const Term_ *t) {
        std::vector<const Term_ *> vars;
        UninterpretedConstantCollector cb(tm, vars);
        TermVisitor<UninterpretedConstantCollector> v(&cb);
        v.visit(t, true);
        return vars;
    };
    // True when t reads no next-state variable.
    auto current_only = [&](const Term_ *t) {
        for (const Term_ *x : vars_of(t)) {
            if (nexts.count(x)) return false;
        }
        return true;
    };
    // True when t reads current-state variables only.
    auto of_states = [&](const Term_ *t) {
        for (const Term_ *x : vars_of(t)) {
            if (!next.count(x)) return false;
        }
        return true;
    };
    auto shifted = [&](const Term_ *t) {
        TermManager::TermMap m(next);
        std::vector<bool> marks;
        return tm->substitute(t, m, marks, false);
    };
    const Term_ *minus_one = tm->make_number(-1);
    auto sum_step = [&](const Term_ *xn, const Term_ *x, const Term_ *u) {
        // xn = x + u, written xn - x - u = 0
        return tm->make_equal(tm->make_plus(xn, tm->make_plus(tm->make_times(minus_one, x), tm->make_times(minus_one, u))),
                              tm->make_number(0));
    };
    // The equations of the transition that move one state variable x by a
    // multiple of one term v of the current state: x' = x + e * v, kept by
    // x with v and e.
    struct Step {
        const Term_ *equation, *v;
        QNumber e;
    };
    hsh::HashMap<const Term_ *, std::vector<Step>> steps;
    {
        hsh::HashMap<const Term_ *, const Term_ *> current_of;
        for (const auto &pr : next) current_of[pr.second] = pr.first;
        std::vector<const Term_ *> atoms;
        AtomCollector cb(tm, &atoms);
        TermVisitor<AtomCollector> v(&cb);
        v.visit(ts.trans, true);
        sortimpl::sort(atoms.data(), atoms.size(), term_id_lt);
        atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
        for (const Term_ *a : atoms) {
            if (a->arity() != 2 || !tm->is_equality(a->symbol)) continue;
            const LinearForm f = linear_form(tm, a->children[0], a->children[1]);
            if (f.terms.size() != 3 || f.constant != 0) continue;
            // One next-state variable x' with coefficient k, x with -k, and
            // a third term v of the current state with coefficient b:
            // x' = x - (b / k) * v.
            for (const auto &[xn, k] : f.terms) {
                auto cur = current_of.find(xn);
                if (cur == current_of.end()) continue;
                const Term_ *x = cur->second;
                const Term_ *vt = nullptr;
                QNumber b;
                bool has_x = false;
                for (const auto &[t, c] : f.terms) {
                    if (t == xn) continue;
                    if (t == x && c == -k) {
                        has_x = true;
                    } else {
                        vt = t;
                        b = c;
                    }
                }
                if (has_x && vt != nullptr && current_only(vt)) steps[x].push_back({a, vt, -b / k});
                break;
            }
        }
    }
    for (const Term_ *p : firsts) {
        if (out.size() >= max_lemmas) break;
        // (integer products stand for their own variables, tied to their
        // application where they were made)
        const bool integer = p->children[0]->symbol->get_output_type() == tm->int_type &&
                             p->children[1]->symbol->get_output_type() == tm->int_type;
        if (integer || !of_states(p)) continue;
        // The copy the engine makes (the arguments in the same places), and
        // the one the abstraction made of a next-state product (arguments
        // by term id): one product.
        const Term_ *pn = shifted(p);
        if (pn == p) continue;
        const Term_ *sorted = abs->abstract(shifted(abs->conc(p)));
        if (sorted != pn && present.count(sorted)) out.push_back(tm->make_equal(pn, sorted));
        const Term_ *x = p->children[0], *y = p->children[1];
        // (terms that a call's arguments make are made one a statement, last
        // argument first: the order in which a compiler evaluates arguments
        // is its own, and the order in which terms are made decides their
        // ids, hence the search)
        const Term_ *same = tm->make_equal(pn, p);
        const Term_ *y_kept = tm->make_equal(shifted(y), y);
        const Term_ *x_kept = tm->make_equal(shifted(x), x);
        out.push_back(tm->make_or(tm->make_not(tm->make_and(x_kept, y_kept)), same));
        for (const Term_ *q : prods) {
            if (q == p || q == pn || q == sorted || !current_only(q)) continue;
            for (int side = 0; side < 2 && out.size() < max_lemmas; ++side) {
                // grows: the factor that moves; keeps = c * t: the one kept.
                const Term_ *grows = side == 0 ? x : y;
                const auto [c, t] = scaled(tm, side == 0 ? y : x);
                for (int qs = 0; qs < 2 && out.size() < max_lemmas; ++qs) {
                    const Term_ *u = q->children[qs];
                    const auto [d, w] = scaled(tm, q->children[1 - qs]);
                    if (w != t) continue;
                    const Term_ *grown = sum_step(shifted(grows), grows, u);
                    const Term_ *t_kept = tm->make_equal(shifted(t), t);
                    const Term_ *cond = tm->make_and(t_kept, grown);
                    if (cond == tm->false_term) continue;
                    QNumber k = c / d;
                    const Term_ *inc = k == 1 ? q : tm->make_times(tm->make_number(k), q);
                    const Term_ *moved = tm->make_equal(pn, tm->make_plus(p, inc));
                    out.push_back(tm->make_or(tm->make_not(cond), moved));
                }
                // x moved by a multiple of the other factor of Q, by an
                // equation of the transition.
                auto moves = steps.find(grows);
                if (moves == steps.end()) continue;
                for (const Step &st : moves->second) {
                    for (int qs = 0; qs < 2 && out.size() < max_lemmas; ++qs) {
                        const auto [a, v] = scaled(tm, q->children[qs]);
                        const auto [d, w] = scaled(tm, q->children[1 - qs]);
                        if (w != t || v != st.v) continue;
                        const Term_ *cond = tm->make_and(tm->make_equal(shifted(t), t), st.equation);
                        if (cond == tm->false_term) continue;
                        QNumber k = st.e * c / (a * d);
                        const Term_ *inc = k == 1 ? q : tm->make_times(tm->make_number(k), q);
                        const Term_ *moved = tm->make_equal(pn, tm->make_plus(p, inc));
                        out.push_back(tm->make_or(tm->make_not(cond), moved));
                    }
                }
            }
        }
    }
    return out;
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
    for (const Term_ *l : step_product_lemmas(tm, this, *abstract_ts, subst, 256)) abstract_ts->add_trans(l);
    for (const Term_ *p : ts.predicates) abstract_ts->add_predicate(abstract(p));
    for (const auto &kb : ts.kzeno_bounds) abstract_ts->add_kzeno_bound(kb.first, abstract(kb.second));
    int_products.clear();
}

// --- the front ---------------------------------------------------------------------------------

LinearizationAbstractor::LinearizationAbstractor(Logger *logger, ModelManager *model, OptionsManager *opts)
    : logger(logger), model_manager(model), options(opts), nra_abstractor(logger, opts, model),
      nta_abstractor(logger, opts, model)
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

// Products first, then the transcendental functions, and only on a model
// with products (the initial refinement, the only user, asks only about
// products).
const Term_ *LinearizationAbstractor::abstract(const Term_ *t)
{
    if (!(model_manager->features() & FEAT_NONLINEAR)) return t;
    return nta_abstractor.abstract(nra_abstractor.abstract(t));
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
    if (ic3_verbosity(logger) < 3 || !abs_ts) return;
    const Term_ *p = abstract(property);
    if (ic3_verbosity(logger) >= 5) {
        const char *tag = "[print_ts_stats:1] ";
        // One message per list, each with the operation's prefix.
        const std::pair<const char *, std::vector<const Term_ *>> lists[] = {
            {"init fmul terms: ", get_fmuls(abs_ts->init)},   {"init fexp terms: ", get_fexps(abs_ts->init)},
            {"init fsin terms: ", get_fsins(abs_ts->init)},   {"trans fmul terms: ", get_fmuls(abs_ts->trans)},
            {"trans fexp terms: ", get_fexps(abs_ts->trans)}, {"trans fsins terms: ", get_fsins(abs_ts->trans)},
            {"prop fmul terms: ", get_fmuls(p)},              {"prop fexp terms: ", get_fexps(p)},
        };
        for (const auto &l : lists) ic3log(logger, 5) << tag << l.first << term_list_str(l.second) << endlog;
    }
    ic3log(logger, 3) << "non-linear multiplications (init|trans|prop) = " << get_fmuls(abs_ts->init).size() << "|"
              << get_fmuls(abs_ts->trans).size() << "|" << get_fmuls(p).size() << endlog;
    ic3log(logger, 3) << "exponentials (init|trans|prop) = " << get_fexps(abs_ts->init).size() << "|"
              << get_fexps(abs_ts->trans).size() << "|" << get_fexps(p).size() << endlog;
    ic3log(logger, 3) << "sin (init|trans|prop) = " << get_fsins(abs_ts->init).size() << "|" << get_fsins(abs_ts->trans).size()
              << "|" << get_fsins(p).size() << endlog;
}

} // namespace trux::ic3
