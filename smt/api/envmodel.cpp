/*
 * Turns a finished satisfiable check into a function from terms to values. The constructor takes
 * the Boolean assignment, gives each congruence class one value, records the preprocessing
 * rewrites and then fills the function tables. That order matters because the tables already
 * evaluate arguments through the same path as later queries. A query rewrites the term, walks it
 * bottom-up and evaluates each node from its children's values. Values invented on the way are
 * stored, so later queries agree with earlier answers.
 */
#include "smt/api/envmodel.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/preprocessing/modelvalues.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorymanager.h"

#include <algorithm>

namespace trux {

// The running hash is multiplied before each argument is added, so argument order counts. With
// symbol id 2 and one argument of id 5 the result is 2 * 1000003 + 5 = 2000011. Overflow wraps,
// which is harmless for a hash.
size_t EnvModel::AppKeyHash::operator()(const AppKey &k) const
{
    size_t h = k.symbol->id;
    for (const Term_ *a : k.args) {
        h = h * 1000003u + a->id;
    }
    return h;
}

EnvModel::EnvModel(TermManager *mgr, DpllSolver *dpll, TheoryManager *tm, const RewriteStack *stack,
                   const Configuration::Theory *theory_config)
    : mgr_(mgr), tm_(tm), theory_config_(theory_config)
{
    // Boolean atoms: every variable of the engine with a term.
    for (int v = 0; v < dpll->next_var(); ++v) {
        // A variable without a term, or one left undefined, gets no entry; eval_node then looks
        // for the value elsewhere.
        const Term_ *t = dpll->var_term(v);
        lbool val = dpll->get_model_value(v);
        if (t && val != l_Undef) {
            bool_values_[t] = val == l_True;
        }
    }
    // Congruence classes: one abstract value per class; numerals and
    // Boolean constants stand for themselves.
    tm->build_model();
    euf::Solver &cc = tm->get_euf_solver()->get_solver();
    std::vector<const Term_ *> reps, members;
    cc.get_all_representatives(reps);
    for (const Term_ *r : reps) {
        members.clear();
        cc.get_congruence_class(r, members);
        const Term_ *value = nullptr;
        // A member that is already a value names the whole class. The loop runs to the end, so
        // with several such members the last one wins.
        for (const Term_ *m : members) {
            if (is_good_model_value(mgr_, m)) {
                value = m;
            }
        }
        if (!value) {
            value = fresh_value(r->symbol->get_output_type());
        }
        // Each member maps to the class value, which is how equal terms come out equal.
        // Uninterpreted applications are also collected here, for the function tables and
        // get_entries.
        for (const Term_ *m : members) {
            classes_[m] = value;
            if (m->symbol->arity > 0 && !mgr_->is_interpreted(m->symbol)) {
                known_apps_.push_back(m);
            }
        }
    }
    // Must be complete before the first get_value call below, since apply_rewrites reads this map.
    // If two active steps share a source, the later one replaces the earlier.
    for (auto it = stack->begin(); it != stack->end(); ++it) {
        RewriteStep *s = *it;
        if (s->is_active() && !s->is_adhoc() && s->src() && s->dst()) {
            rewrites_[s->src()] = s->dst();
        }
    }
    // Function tables from the applications the solver saw.
    for (const Term_ *app : known_apps_) {
        // The key holds argument values, not argument terms: f(x) and f(y) share an entry when x
        // and y have the same value. emplace keeps an entry that is already there.
        AppKey k{app->symbol, {}};
        for (uint64_t i = 0; i < app->symbol->arity; ++i) {
            k.args.push_back(get_value(app->children[i]));
        }
        table_.emplace(std::move(k), classes_[app]);
    }
}

// Picks a value for something the model leaves open: false for Booleans, zero for numeric types,
// otherwise the next abstract constant of the type.
const Term_ *EnvModel::fresh_value(const Type *t)
{
    if (t == mgr_->bool_type) {
        return mgr_->false_term;
    }
    if (t == mgr_->int_type || t == mgr_->real_type || mgr_->is_bv_type(t) || mgr_->is_fp_type(t)) {
        // Arithmetic and bit-vector values come from their theory solvers;
        // without one, zero.
        return model_make_number(mgr_, QNumber(0), t);
    }
    // The counter is kept per type and starts at 0 on first use, so the first two draws for one
    // sort use indices 0 and 1.
    int32_t &n = next_abstract_[t];
    const Symbol *s = get_abstract(mgr_, t, n);
    ++n;
    return mgr_->make_constant(s);
}

const Term_ *EnvModel::apply_rewrites(const Term_ *t)
{
    if (rewrites_.empty()) {
        return t;
    }
    TermManager::TermMap map;
    for (const auto &r : rewrites_) {
        map[r.first] = r.second;
    }
    // For example, with x -> y + 1 and y -> 3, one pass may leave the y brought in by x, and a
    // later pass replaces it. The limit of 64 rounds ends the loop even if rewrites form a cycle.
    std::vector<bool> marks;
    // Replacements may refer to terms replaced later; repeat until stable.
    for (int round = 0; round < 64; ++round) {
        // substitute gets a fresh copy each round, so results it stores there do not leak into the
        // next one.
        TermManager::TermMap cache = map;
        const Term_ *u = mgr_->substitute(t, cache, marks, false);
        if (u == t) {
            break;
        }
        t = u;
    }
    return t;
}

const Term_ *EnvModel::get_value(const Term_ *root)
{
    // Answers are cached, so asking twice gives the same term.
    auto hit = cache_.find(root);
    if (hit != cache_.end()) {
        return hit->second;
    }
    const Term_ *t = apply_rewrites(root);
    // Post-order walk with an explicit stack: deep terms do not recurse.
    std::vector<std::pair<const Term_ *, bool>> stack{{t, false}};
    std::vector<const Term_ *> values;
    while (!stack.empty()) {
        auto [u, expanded] = stack.back();
        stack.pop_back();
        auto c = cache_.find(u);
        if (c != cache_.end()) {
            values.push_back(c->second);
            continue;
        }
        if (!expanded) {
            stack.push_back({u, true});
            // Children are pushed last to first, so child 0 is popped first and the values pile up
            // in argument order.
            for (uint64_t i = u->symbol->arity; i-- > 0;) {
                stack.push_back({u->children[i], false});
            }
            continue;
        }
        size_t n = u->symbol->arity;
        // By now the top n entries of values belong to this node's children. For f(a, b) they are
        // the values of a and b, which are removed and replaced by the value of f(a, b).
        std::vector<const Term_ *> child(values.end() - static_cast<long>(n), values.end());
        values.resize(values.size() - n);
        const Term_ *v = eval_node(u, child);
        cache_[u] = v;
        values.push_back(v);
    }
    // The loop cached the rewritten term; this also stores the answer under the term the caller
    // asked for.
    cache_[root] = values.back();
    return values.back();
}

// Tries the sources from strongest to weakest: the term itself, Boolean structure, folding over
// values, the theory solvers, the engine's assignment, the class value, the function table, and
// last a fresh value.
const Term_ *EnvModel::eval_node(const Term_ *t, const std::vector<const Term_ *> &a)
{
    const Symbol *s = t->symbol;
    const Term_ *T = mgr_->true_term, *F = mgr_->false_term;
    if (t == T || t == F || is_good_model_value(mgr_, t)) {
        return t;
    }
    switch (mgr_->get_tag(s)) {
    case SymbolTag::NOT:
        return a[0] == T ? F : T;
    case SymbolTag::AND:
        return a[0] == T && a[1] == T ? T : F;
    case SymbolTag::OR:
        return a[0] == T || a[1] == T ? T : F;
    case SymbolTag::IFF:
        // Equality is pointer identity, so it relies on equal values being the same term.
        return a[0] == a[1] ? T : F;
    case SymbolTag::ITE:
        return a[0] == T ? a[1] : a[2];
    case SymbolTag::EQ:
        return a[0] == a[1] ? T : F;
    default:
        break;
    }
    // Operators of the bit-vector and floating-point theories fold over
    // values; their leaves take the values of their theory solvers.
    const Type *ty = s->get_output_type();
    bool bvfp = mgr_->is_bv_type(ty) || mgr_->is_fp_type(ty) || ty == mgr_->fprounding_type;
    if (bvfp || (s->arity > 0 && mgr_->is_interpreted(s))) {
        bool values = true;
        for (const Term_ *x : a) values = values && is_good_model_value(mgr_, x);
        // Folding needs every child to be a value; otherwise the node falls through to the lookups
        // below.
        if (s->arity > 0 && mgr_->is_interpreted(s) && values) {
            // The caller's simplification setting is saved, switched on so that make_term can
            // fold, and put back after the inner block has ended the simplifier's lifetime.
            bool old = mgr_->simplification_enabled;
            mgr_->simplification_enabled = true;
            const Term_ *v;
            {
                // Division by zero and the other cases that models decide.
                ModelTermSimplifier ms(mgr_, theory_config_);
                v = mgr_->make_term(s, a);
            }
            mgr_->simplification_enabled = old;
            if (is_good_model_value(mgr_, v)) return v;
        }
        if (bvfp) {
            // This asks the theory manager at query time, not the constructor's snapshot, so the
            // manager must still hold the model.
            const Term_ *v = tm_->get_model_value(t);
            if (v && is_good_model_value(mgr_, v)) {
                classes_[t] = v;
                return v;
            }
        }
    }
    if (s->get_output_type() == mgr_->bool_type) {
        auto b = bool_values_.find(t);
        if (b != bool_values_.end()) {
            return b->second ? T : F;
        }
    }
    auto c = classes_.find(t);
    if (c != classes_.end()) {
        return c->second;
    }
    if (s->arity > 0 && !mgr_->is_interpreted(s)) {
        AppKey k{s, a};
        auto e = table_.find(k);
        if (e != table_.end()) {
            return e->second;
        }
        // Storing the invented value keeps the function consistent: another application with the
        // same argument values finds it in the table.
        const Term_ *v = fresh_value(s->get_output_type());
        table_.emplace(std::move(k), v);
        return v;
    }
    const Term_ *v = fresh_value(s->get_output_type());
    classes_[t] = v;
    return v;
}

// Lists constants first and then known applications, each group ordered by id. Anything already in
// out is discarded.
void EnvModel::get_entries(std::vector<std::pair<const Term_ *, const Term_ *>> &out)
{
    out.clear();
    std::vector<const Symbol *> symbols;
    for (auto it = mgr_->signature->begin(); it != mgr_->signature->end(); ++it) {
        const Symbol *s = it->second;
        char c = s->name[0];
        // Leaves out names starting with one of these four characters, along with interpreted
        // symbols, numbers, enum values and the truth constants.
        if (c == '`' || c == '\'' || c == '@' || c == '.' || mgr_->is_interpreted(s) || mgr_->is_number(s) ||
            mgr_->is_enum_value(s) || s == mgr_->true_symbol || s == mgr_->false_symbol) {
            continue;
        }
        symbols.push_back(s);
    }
    // Sorting by id makes the order independent of how the signature iterates.
    std::sort(symbols.begin(), symbols.end(), [](const Symbol *x, const Symbol *y) { return x->id < y->id; });
    for (const Symbol *s : symbols) {
        // Symbols with arguments are skipped here; they show up through their known applications
        // below.
        if (s->arity == 0) {
            const Term_ *c = mgr_->make_constant(s);
            out.emplace_back(c, get_value(c));
        }
    }
    std::vector<std::pair<const Term_ *, const Term_ *>> apps;
    for (const Term_ *app : known_apps_) {
        apps.emplace_back(app, get_value(app));
    }
    std::sort(apps.begin(), apps.end(), [](const auto &x, const auto &y) { return x.first->id < y.first->id; });
    out.insert(out.end(), apps.begin(), apps.end());
}

} // namespace trux
