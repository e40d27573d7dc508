// Model store: collection of solver values, replay of the rewrite stack,
// value queries, iteration and the final check.
#include "smt/preprocessing/modelstore.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/euf/eufsolver.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/preprocessing/modelvalues.h"
#include "smt/terms/polaritychecker.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/terms/termmanager.h"
#include "smt/terms/termnormalizer.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theorysolver.h"
#include "smt/combination/theorymanager.h"
#include "smt/utils/logger.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux {

namespace {

// Collects the candidate terminals of a walk: uninterpreted constants and
// applications (tag 0) and term if-then-else, filtered by mode (0 all,
// 1 Boolean, 2 not Boolean, 3 tag-0 only).
struct TerminalCallback {
    TermManager *manager;
    std::vector<const Term_ *> *out;
    int mode;
    bool preorder;

    void take(const Term_ *t)
    {
        SymbolTag::tag tag = manager->get_tag(t->symbol);
        bool tag0 = tag == 0 &&
                    (manager->is_constant(t->symbol) || manager->is_uninterpreted_function(t->symbol));
        bool ite = tag == SymbolTag::ITE;
        if (!tag0 && !ite)
            return;
        bool boolean = t->symbol->get_output_type() == manager->bool_type;
        bool ok = mode == 0 || (mode == 1 && boolean) || (mode == 2 && !boolean) || (mode == 3 && tag0);
        if (ok)
            out->push_back(t);
    }
    int visit(const Term_ *t, bool pre)
    {
        if (pre == preorder)
            take(t);
        return DESCEND;
    }
};

bool is_bool_structure(const TermManager *m, const Symbol *s)
{
    int tag = m->get_tag(s);
    return tag >= SymbolTag::TRUE && tag <= SymbolTag::IFF;
}

// Rebuilds t bottom-up with every subterm that, once rebuilt, is a key of
// proxies replaced by its proxy: the form in which the free coder handed
// such a term to the engine. cache memoises across calls.
const Term_ *through_proxies(TermManager *m, const Term_ *t, const TermManager::TermMap &proxies,
                             TermManager::TermMap &cache)
{
    std::vector<const Term_ *> stack{t}, args;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        if (cache.count(u)) {
            stack.pop_back();
            continue;
        }
        bool pending = false;
        for (uint64_t i = 0; i < u->arity(); ++i)
            if (!cache.count(u->children[i])) {
                stack.push_back(u->children[i]);
                pending = true;
            }
        if (pending)
            continue;
        stack.pop_back();
        const Term_ *r = u;
        if (u->arity() > 0) {
            args.clear();
            bool changed = false;
            for (uint64_t i = 0; i < u->arity(); ++i) {
                args.push_back(cache.find(u->children[i])->second);
                changed = changed || args.back() != u->children[i];
            }
            if (changed)
                r = m->make_term(u->symbol, args);
        }
        auto it = proxies.find(r);
        cache[u] = it != proxies.end() ? it->second : r;
    }
    return cache.find(t)->second;
}

} // namespace

ModelStore::ModelStore(TermManager *mgr, RewriteStack *stack, FreeCoder *coder, DpllSolver *d, TheoryManager *tm,
                       PolarityChecker *polarity, TermNormalizer *norm)
    : manager(mgr), free_coder(coder), rewrite_stack(stack), dpll(d), theory_manager(tm),
      polarity_checker(polarity), normalizer(norm), logger(new Logger), simplifier(mgr)
{
}

ModelStore::~ModelStore()
{
    for (auto &e : ad_hoc_rules)
        delete e.second;
    if (owns_logger)
        delete logger;
    delete model_solver;
    delete root_selector;
    delete own_config;
}

void ModelStore::unref()
{
    if (--refcount == 0)
        delete this;
}

void ModelStore::set_logger(Logger *l)
{
    if (owns_logger)
        delete logger;
    logger = l;
    owns_logger = false;
}

bool ModelStore::log_on(int level) const
{
    return logger != nullptr && logger->verbosity() >= level && logger->section_enabled("MODELSTORE");
}

Logger &ModelStore::log(int level)
{
    return (*logger)("MODELSTORE") << loglevel(level) << "MODELSTORE - ";
}

void ModelStore::detach()
{
    if (theory_manager && !own_config) {
        own_config = new Configuration();
        own_config->theory = *theory_manager->get_config();
    }
    normalizer = nullptr;
    if (state == 1 && theory_manager) {
        compute_full();
    }
}

void ModelStore::orphan()
{
    for (auto &e : ad_hoc_rules)
        delete e.second;
    ad_hoc_rules.clear();
    delete model_solver;
    model_solver = nullptr;
    delete root_selector;
    root_selector = nullptr;
    theory_manager = nullptr;
    normalizer = nullptr;
    orphaned = true;
}

const Configuration::Theory *ModelStore::theory_config() const
{
    if (own_config) {
        return &own_config->theory;
    }
    return theory_manager ? theory_manager->get_config() : nullptr;
}

bool ModelStore::known(const Term_ *t) const
{
    return model_solver->has_node(t);
}

void ModelStore::tell(const Term_ *t)
{
    if (!model_solver->has_node(t))
        model_solver->tell_atom(t);
}

const Term_ *ModelStore::representative(const Term_ *t)
{
    const Term_ *r = model_solver->get_representative(t);
    if (!r)
        return t;
    // A quotient by zero is no value of the class's sort (a real quotient
    // may stand for an integer class): a numeral of the class stands for
    // it when there is one.
    if (is_quotient_by_zero(manager, r)) {
        std::vector<const Term_ *> members;
        model_solver->get_congruence_class(r, members);
        for (const Term_ *g : members)
            if (g->arity() == 0 && manager->is_number(g->symbol))
                return g;
    }
    return r;
}

const Term_ *ModelStore::fixed_value(const Term_ *t) const
{
    auto it = model_values.find(t);
    return it == model_values.end() ? nullptr : it->second;
}

// --- collection ------------------------------------------------------------------------

void ModelStore::find_terminals()
{
    formula_terminals.clear();
    if (theory_manager) {
        TerminalCallback cb{manager, &formula_terminals, 3, true};
        TermVisitor<TerminalCallback> walker(&cb);
        for (const Term_ *f : formulas)
            walker.visit(f, false);
    }
    TerminalCallback cb{manager, &theory_terminals, 2, true};
    TermVisitor<TerminalCallback> walker(&cb);
    for (int v = 0; v < dpll->next_var(); ++v) {
        const Term_ *t = dpll->var_term(v);
        if (!dpll->is_problem_var(v) || !t || t->symbol->get_output_type() != manager->bool_type ||
            is_bool_structure(manager, t->symbol))
            continue;
        dpll_vars.push_back(v);
        if (theory_manager)
            walker.visit(t, false);
    }
}

void ModelStore::compute()
{
    state = 1;
    transcendental_refused = false;
    model_values.clear();
    solver_values.clear();
    rewrite_records.clear();
    find_terminals();
    for (int v : dpll_vars) {
        lbool b = dpll->get_model_value(v);
        if (b == l_Undef)
            continue;
        const Term_ *t = dpll->var_term(v);
        const Term_ *val = b == l_False ? manager->false_term : manager->true_term;
        bool constant = manager->is_constant(t->symbol);
        if (!theory_manager || constant)
            model_values[t] = val;
        if (log_on(4)) log(4) << "DPLL MODEL: " << outshallowterm{manager, t} << " " << val->to_str() << endlog;
        if (!theory_manager)
            continue;
        bool f = b == l_True;
        // An atom whose literal the theories never received (the ghost
        // filter held it back) has no say in the model: every clause that
        // needs it is satisfied by an earlier literal, and its value is
        // what the theory values give it. Recording the engine's value
        // would contradict a theory model built without it.
        if (!constant && theory_manager->held_back(v))
            continue;
        if (!constant && polarity_checker) {
            unsigned p = (*polarity_checker)(t);
            if (p == POLARITY_POSITIVE && !f)
                continue;
            if (p == POLARITY_NEGATIVE && f)
                continue;
        }
        solver_values.push_back(ModelData{t, nullptr, f});
    }
    if (!theory_manager)
        return;
    // The theories' values may be terms over terms that no atom of the
    // problem mentions (an array value written at the witness index of an
    // extensionality lemma, with the read there as element): their values
    // are facts of the same model, so they are collected too. Left out, the
    // witness index took a fresh value and its read another element than
    // the one the array's value holds there, and the model was refused
    // ("Invalid model" after sat on the script of
    // ArrayScripts.WitnessReadsInArrayValuesKeepTheirValues).
    hsh::HashSet<const Term_ *> seen;
    for (const Term_ *t : theory_terminals)
        seen.insert(t);
    std::vector<const Term_ *> open_values;
    auto collect = [&](const Term_ *t) {
        const Term_ *val = theory_manager->get_model_value(t);
        solver_values.push_back(ModelData{t, val, true});
        // Array values are brought to their normal form in the model first.
        if (manager->is_constant(t->symbol) && val && is_good_model_value(val) && !is_array_type(t))
            model_values[t] = val;
        if (val && val != t && !is_good_model_value(val))
            open_values.push_back(val);
    };
    for (const Term_ *t : theory_terminals)
        collect(t);
    while (!open_values.empty()) {
        std::vector<const Term_ *> inner;
        TerminalCallback cb{manager, &inner, 2, true};
        TermVisitor<TerminalCallback> walker(&cb);
        walker.visit(open_values.back(), false);
        open_values.pop_back();
        for (const Term_ *x : inner)
            if (seen.insert(x).second)
                collect(x);
    }
    if (rewrite_stack) {
        for (auto it = rewrite_stack->begin(); it != rewrite_stack->end(); ++it) {
            RewriteStep *s = *it;
            if (s->is_active())
                rewrite_records.push_back(ModelData{s->src(), s->dst(), s->is_adhoc()});
        }
    }
}

// --- completion --------------------------------------------------------------------------

bool ModelStore::is_array_type(const Term_ *t) const
{
    const Type *T = t->symbol->get_output_type();
    return T->components.size() == 3 && T->get_component(0) == manager->array_ctor_type;
}

void ModelStore::init_aux_structures()
{
    if (!theory_manager)
        return;
    model_solver = new euf::Solver(*manager);
    model_solver->atom_propagation = 0;
    root_selector = new_model_root_selector(manager, model_solver);
    model_solver->root_selector = root_selector;
    register_ad_hoc_rules();
}

void ModelStore::compute_full()
{
    state = 2;
    init_aux_structures();
    fresh_counter = 0;
    // Numbers the abstract values that the completion creates.
    int32_t counter = 0;
    struct Building {
        bool &flag;
        explicit Building(bool &f) : flag(f) { flag = true; }
        ~Building() { flag = false; }
    } building_scope(building);
    for (const ModelData &d : solver_values) {
        if (!d.value) {
            add_model_constraint(d.term, d.flag);
        } else if (d.value == d.term) {
            if (!known(d.term)) {
                if (log_on(4)) log(4) << "Unassigned: " << outtlit{manager, TheoryLit(d.term, false)} << endlog;
                tell(d.term);
            }
        } else {
            const Term_ *e = make_interface_equality(manager, d.term, d.value);
            if (log_on(4)) log(4) << "THEORY MODEL: " << outtlit{manager, TheoryLit(e, false)} << endlog;
            add_model_constraint(e, d.flag);
        }
    }
    solver_values.clear();
    std::vector<const Term_ *> reps;
    model_solver->get_all_representatives(reps);
    const Model_lt lt{root_selector};
    sortimpl::sort(reps.data(), reps.size(), lt);
    for (const Term_ *r : reps)
        get_normalized(r, false);
    // Replay, newest record first. A replaced term takes the value of its
    // replacement; a replacement the model leaves open is completed, which
    // values only what its structure needs (an array after the indices
    // and elements of its reads and writes).
    // A record made before the free coder saw its formula (a top-level
    // substitution) names the terms the free coder replaced in their
    // original form, also when the replacement is older than the record.
    // Valued as they stand, such a term would have its free inputs fixed
    // by completion before the replacement's own record is replayed and
    // could choose them; valued through the proxies, the record reads what
    // the engine decided.
    TermManager::TermMap proxies, proxy_cache;
    for (const ModelData &rec : rewrite_records)
        if (rec.flag)
            proxies[rec.value] = rec.term;
    const Term_ *T = manager->true_term, *F = manager->false_term;
    // A substitution whose replacement reads an input that an older
    // free-coded record still chooses (the input occurs in a later
    // assertion only through the substituted variable, so the free coder
    // never saw it again) waits until the free-coded records are replayed:
    // valued first, it would fix that input before its calculator could
    // give it the value the proxy needs.
    size_t adhoc_left = 0;
    for (const ModelData &rec : rewrite_records)
        adhoc_left += rec.flag ? 1 : 0;
    std::vector<ModelData> deferred;
    std::vector<const Term_ *> walk;
    hsh::HashSet<const Term_ *> walked;
    auto reads_chosen_input = [&](const Term_ *t) {
        walk.assign(1, t);
        walked.clear();
        while (!walk.empty()) {
            const Term_ *u = walk.back();
            walk.pop_back();
            if (!walked.insert(u).second)
                continue;
            if (u->arity() == 0) {
                if (free_coder->chooses_value_of(u))
                    return true;
                continue;
            }
            for (uint64_t i = 0; i < u->arity(); ++i)
                walk.push_back(u->children[i]);
        }
        return false;
    };
    size_t next_deferred = 0;
    while (!rewrite_records.empty() || next_deferred < deferred.size()) {
        ModelData rec{nullptr, nullptr, false};
        if (!rewrite_records.empty()) {
            rec = rewrite_records.back();
            rewrite_records.pop_back();
        } else {
            rec = deferred[next_deferred++];
        }
        const Term_ *src = rec.term, *dst = rec.value;
        if (!rec.flag && !proxies.empty())
            dst = through_proxies(manager, dst, proxies, proxy_cache);
        if (rec.flag)
            --adhoc_left;
        else if (adhoc_left > 0 && free_coder && reads_chosen_input(dst)) {
            deferred.push_back(rec);
            continue;
        }
        if (rec.flag) {
            const Term_ *v = get_normalized(src);
            if (!is_good_model_value(v)) {
                int32_t own_counter = 0;
                assign_free_constants(src, &own_counter);
                v = get_normalized(src);
            }
            if (v != get_normalized(dst)) {
                auto it = ad_hoc_rules.find(manager->get_tag(dst->symbol));
                if (it != ad_hoc_rules.end())
                    (*it->second)(dst, v);
                else
                    log(2) << "no value calculator for " << dst->to_shallow_str() << endlog;
            }
            continue;
        }
        if (log_on(4)) log(4) << "Working reversing top: " << outshallowterm{manager, src} << " <== " << outshallowterm{manager, dst} << endlog;
        const Term_ *v = get_normalized(dst);
        if (src->symbol->get_output_type() != manager->bool_type) {
            if (!is_good_model_value(v))
                v = assign_free_constants(v, &counter);
            const Term_ *e = make_interface_equality(manager, src, v);
            if (log_on(4)) log(4) << "REWRITE: " << outtlit{manager, TheoryLit(e, false)} << endlog;
            if (e != manager->true_term)
                add_model_constraint(e, true);
        } else if (manager->is_constant(src->symbol)) {
            // The constant takes the value that the open terminals of its
            // replacement are given: left without it, it would be valued
            // apart from its replacement ("Invalid model" on
            // (iff b0 (not b2)) with b0 substituted by (not b2)).
            model_values[src] = is_good_model_value(v) ? v : assign_free_constants(v, &counter);
        } else {
            if (log_on(4)) log(4) << "REWRITE: " << outtlit{manager, TheoryLit(src, false)} << " --> " << v->to_str() << endlog;
            tell(src);
            if (v == T)
                add_model_constraint(src, true);
            else if (v == F)
                add_model_constraint(src, false);
        }
    }
    if (!model_solver->check())
        throw error("Invalid model");
    std::vector<const Term_ *> terms = formula_terminals;
    sortimpl::sort(terms.data(), terms.size(), lt);
    for (const Term_ *t : terms) {
        if (manager->is_constant(t->symbol) && t->symbol->get_output_type() == manager->bool_type) {
            // A Boolean constant that the model already values (its class
            // holds TRUE or FALSE) keeps that value; only an open one is
            // fixed, to its type's default.
            const Term_ *v = get_normalized(t);
            if (!fixed_value(t) && !is_good_model_value(v))
                model_values[t] = assign_free_constants(v, &counter);
        } else {
            tell(t);
        }
    }
    // Every class gets a value; arrays after the others, whose values
    // theirs are built over. In the classes' own order an array whose
    // value holds reads of itself waits for the read at its end: with
    //   (assert (= (select o i2) (store (store ((as const (Array I E)) e2) i0 e0) i1 e2)))
    //   (assert (= a3 (store ((as const (Array I E)) (select (select o i1) i2)) i2 (select (store a2 i2 e0) i1))))
    // o, a3 and (select o i1) came before (select (select o i1) i2), were
    // left open, and the final check refused the model ("Invalid model"
    // after sat; test ArrayScripts.ReplacementsOverOpenArraysStayOpenUntilCompleted).
    model_solver->get_all_representatives(reps);
    sortimpl::sort(reps.data(), reps.size(), lt);
    std::stable_partition(reps.begin(), reps.end(), [this](const Term_ *r) { return !is_array_type(r); });
    // A class whose evaluation is not a value takes the value that the
    // structure of one of its members gives it (an if-then-else its
    // selected branch's, a read its array's element), and a fresh value
    // only when no member has one: a fresh value of its own gave
    // (ite (= a1 a0) #x2 #x9) the value 7 while a1 and a0 were equal.
    for (const Term_ *r : reps)
        if (!is_good_model_value(get_normalized(r)))
            complete_forced(r);
}

// --- queries -------------------------------------------------------------------------------


const Term_ *ModelStore::get_value(const Term_ *t)
{
    if (orphaned)
        throw error("the environment of this model has been destroyed");
    // After (= x1 (exp y)), (= y 1.0) refused x1, y read 0.
    if (transcendental_refused)
        throw Exception("unimplemented: model generation with transcendental functions");
    if (const Term_ *v = fixed_value(t))
        return v;
    if (!theory_manager)
        return t;
    // The store's own simplifier gives the connectives and operators their
    // values, whatever the caller's term manager has installed; the
    // completion and the final check need it too (over a term manager that
    // does not simplify, nothing would evaluate to a value).
    SimplifierScope guard(manager, &simplifier);
    if (state == 1) {
        compute_full();
        if (!debug_check())
            throw error("Invalid model");
    }
    const Term_ *v = get_normalized(t, true);
    if (!is_good_model_value(v)) {
        v = assign_free_constants(v, nullptr);
        if (!is_good_model_value(v)) {
            const Term_ *a = get_abstract_model_value(v);
            const Term_ *e = make_interface_equality(manager, a, v);
            if (e != manager->true_term)
                add_model_constraint(e, true);
            v = a;
        }
    }
    // An array value in its normal form: each index written once.
    if (is_array_type(v) && is_good_model_value(v))
        v = normal_value(v);
    model_values[t] = v;
    return v;
}

const Term_ *ModelStore::get_unseen_application_value(const Type *t)
{
    // A Boolean application without value is made true; any other class
    // takes the value a constant that nothing constrains takes.
    // Null when the store has no such value (a Boolean-only model).
    if (!theory_manager)
        return nullptr;
    if (t == manager->bool_type)
        return manager->true_term;
    const Term_ *v = get_value(manager->make_constant(manager->make_unique_symbol(".unseen", t)));
    return is_good_model_value(v) ? v : nullptr;
}

bool ModelStore::debug_check()
{
    // A Boolean-only model is the engine's assignment itself: there is no
    // theory model to build or to check.
    if (!theory_manager)
        return true;
    SimplifierScope guard(manager, &simplifier);
    if (state == 1) {
        compute_full();
        if (!debug_check())
            throw error("Invalid model");
    }
    for (const Term_ *f : formulas) {
        const Term_ *g = f;
        if (normalizer) {
            RewriteStack::Mute mute(rewrite_stack);
            g = (*normalizer)(f);
        }
        std::vector<const Term_ *> stack{g};
        while (!stack.empty()) {
            const Term_ *t = stack.back();
            stack.pop_back();
            if (t->symbol == manager->and_symbol) {
                for (uint64_t i = 0; i < t->arity(); ++i)
                    stack.push_back(t->children[i]);
                continue;
            }
            const Term_ *v = get_normalized(t, false);
            if (v != manager->true_term) {
                if (logger->verbosity() > 1 && logger->section_enabled("MODELSTORE")) {
                    (*logger)("MODELSTORE") << loglevel(2) << flushlog;
                    dump_congruence_classes();
                }
                log(2) << "Not satsfied: " << outshallowterm{manager, v} << endlog;
                return false;
            }
        }
    }
    return true;
}

void ModelStore::init_iter_terminals()
{
    if (!iter_terminals.empty())
        return;
    std::vector<const Term_ *> copy = formula_terminals;
    for (const Term_ *t : copy) {
        if (t->arity() == 0) {
            iter_terminals.push_back(t);
            continue;
        }
        iter_args.clear();
        for (uint64_t i = 0; i < t->arity(); ++i)
            iter_args.push_back(get_value(t->children[i]));
        iter_terminals.push_back(manager->make_term(t->symbol, iter_args));
    }
    trux::sortimpl::sort(iter_terminals.data(), iter_terminals.size(), ModelIter_lt{});
    iter_terminals.erase(std::unique(iter_terminals.begin(), iter_terminals.end()), iter_terminals.end());
}

ModelStore::ModelIterator ModelStore::begin()
{
    if (orphaned)
        throw error("the environment of this model has been destroyed");
    if (transcendental_refused)
        throw Exception("unimplemented: model generation with transcendental functions");
    init_iter_terminals();
    return ModelIterator(this, iter_terminals.data());
}

ModelStore::ModelIterator ModelStore::end()
{
    init_iter_terminals();
    return ModelIterator(this, iter_terminals.data() + iter_terminals.size());
}

const std::pair<const Term_ *, const Term_ *> &ModelStore::ModelIterator::operator*()
{
    current = {*pos, store->get_value(*pos)};
    return current;
}

void ModelStore::register_ad_hoc_rule(int tag, adhoccalculator::AdHocCalculator *c)
{
    if (ad_hoc_rules.count(tag)) {
        delete c;
        throw Exception("AdHoc calculations for " + std::string(SymbolTag::to_str(static_cast<SymbolTag::tag>(tag))) +
                            " already registered",
                        false);
    }
    ad_hoc_rules[tag] = c;
}

} // namespace trux
