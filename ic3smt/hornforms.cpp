// Horn clause rewriter, the passes that change the form of the clauses:
// binary bodies, one combined relation with location bits, and merging of
// clauses of the same shape into one with a disjunctive constraint.
#include "ic3smt/hornrewriter.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <map>

namespace trux::ic3 {

namespace {
std::vector<const Term_ *> args_of(const Term_ *app)
{
    return std::vector<const Term_ *>(app->children, app->children + app->symbol->arity);
}

const Term_ *apply(TermManager *tm, const Symbol *s, const std::vector<const Term_ *> &args)
{
    // With no arguments the application is the symbol itself as a constant. This matches
    // get_binary_symbol, which gives such a relation the plain type Bool instead of a function
    // type.
    return args.empty() ? tm->make_constant(s) : tm->make_uninterpreted_function(s, args);
}

const Type *sort_of(const Term_ *t)
{
    return t->symbol->get_output_type();
}

// The binary symbol cache is keyed by a clause with only a body: two keys are
// equal when their body symbols are, position by position.
struct BodySymbols_hash {
    size_t operator()(const HornClause &c) const
    {
        size_t h = 0;
        // The hash depends on the order of the symbols, as equality does: bodies (P, Q) and (Q, P)
        // are different keys and get different pair relations.
        for (const Term_ *a : c.body) h = h * 5 + a->symbol->id;
        return h;
    }
};

struct BodySymbols_eq {
    bool operator()(const HornClause &a, const HornClause &b) const
    {
        if (a.body.size() != b.body.size()) return false;
        for (size_t i = 0; i < a.body.size(); ++i) {
            if (a.body[i]->symbol != b.body[i]->symbol) return false;
        }
        return true;
    }
};
} // namespace

// --- binary form ------------------------------------------------------------

const Symbol *HornRewriter::get_binary_symbol(const std::vector<const Term_ *> &apps)
{
    std::string name = std::string(".") + ".bin{" + apps[0]->symbol->name + "," + apps[1]->symbol->name + "}";
    // The argument sorts of the first application come before those of the second: P(Int) and
    // Q(Int, Bool) give a relation over Int, Int, Bool. make_binary joins the arguments in the
    // same order, and the two must stay in step.
    std::vector<const Type *> sorts;
    for (const Term_ *a : apps) {
        for (uint64_t i = 0; i < a->symbol->arity; ++i) sorts.push_back(sort_of(a->children[i]));
    }
    TermManager *tm = term_manager;
    const Type *t = sorts.empty() ? tm->bool_type : tm->get_function_type(sorts, tm->bool_type);
    return tm->make_symbol(name, t);
}

// Folds the last two applications of a long body into one application of a pair relation until two
// are left. The body A, B, C, D becomes A, B, CD and then A, BCD, so a body of k applications
// takes k - 2 rounds. Clauses with at most two applications pass through unchanged.
bool HornRewriter::make_binary(const HornClauses &in, HornClauses &out)
{
    out.clear();
    hsh::HashMap<HornClause, const Symbol *, BodySymbols_hash, BodySymbols_eq> cache;
    HornClause key;
    HornClauses defs;
    bool changed = false;
    for (const HornClause &c : in) {
        if (c.body.size() <= 2) {
            out.push_back(c);
            continue;
        }
        changed = true;
        HornClause copy = c;
        while (copy.body.size() > 2) {
            const Term_ *p2 = copy.body.back();
            copy.body.pop_back();
            const Term_ *p1 = copy.body.back();
            copy.body.pop_back();
            // The cache lives for the whole pass, so a later clause ending in the same two
            // relations reuses the pair relation and adds no second defining clause.
            key.body.assign({p1, p2});
            auto it = cache.find(key);
            bool is_new = it == cache.end();
            const Symbol *s = is_new ? get_binary_symbol({p1, p2}) : it->second;
            if (is_new) cache[key] = s;
            std::vector<const Term_ *> args = args_of(p1);
            for (uint64_t i = 0; i < p2->symbol->arity; ++i) args.push_back(p2->children[i]);
            const Term_ *app = apply(term_manager, s, args);
            copy.body.push_back(app);
            if (is_new) {
                HornClause d;
                d.constraint = term_manager->true_term;
                // The defining clause says that both parts together imply the pair. It has two
                // body applications, so it is already in the binary form.
                d.body = {p1, p2};
                d.head = app;
                defs.push_back(d);
            }
        }
        out.push_back(copy);
    }
    // Definitions go in after the loop, behind the rewritten clauses, and are included in the
    // count that is logged.
    out.insert(out.end(), defs.begin(), defs.end());
    if (changed) log(3) << "reduced " << in.size() << " general clauses to " << out.size() << " binary clauses" << endlog;
    return changed;
}

// --- single combined relation ------------------------------------------------

const Term_ *HornRewriter::make_loc_val(const std::vector<const Term_ *> &bits, uint64_t value)
{
    const Term_ *r = term_manager->true_term;
    for (size_t i = 0; i < bits.size(); ++i) {
        // Bit i of the value decides the sign of location variable i, lowest bit first: value 2
        // over two bits gives not bits[0] and bits[1]. The test against 64 comes first because
        // shifting a 64-bit value by 64 or more is undefined.
        bool one = i < 64 && ((value >> i) & 1u);
        r = term_manager->make_and(r, one ? bits[i] : term_manager->make_not(bits[i]));
    }
    return r;
}

bool HornRewriter::make_single(const HornClauses &in, HornClauses &out)
{
    out.clear();
    TermManager *tm = term_manager;
    std::vector<const Symbol *> order;
    get_topo_order(in, order, nullptr);
    size_t n = order.size();
    // With one relation there is nothing to combine; the clauses are copied without location bits
    // and the result is false.
    if (n == 1) {
        out = in;
        return false;
    }
    // A relation outside the order is derived by no clause: it is empty,
    // and a clause that needs it can never fire.
    hsh::HashSet<const Symbol *, Symbol_hash> derived;
    for (const Symbol *r : order) derived.insert(r);
    auto fires = [&](const HornClause &c) {
        for (const Term_ *a : c.body) {
            if (!derived.count(a->symbol)) return false;
        }
        return true;
    };
    std::vector<const Type *> slots;
    hsh::HashMap<const Symbol *, std::vector<size_t>, Symbol_hash> assignment;
    hsh::HashMap<const Symbol *, uint64_t, Symbol_hash> index;
    for (size_t r = 0; r < n; ++r) {
        const Symbol *rel = order[r];
        std::vector<const Type *> sorts;
        const Type *result = nullptr;
        if (rel->arity > 0) tm->is_function_type(rel->type, &sorts, &result);
        std::vector<size_t> &a = assignment[rel];
        size_t start = 0;
        for (const Type *s : sorts) {
            // Slots are shared between relations when the sorts match, searching to the right of
            // the slot taken last so that no two arguments of a relation share one. After R(Int,
            // Bool) the slots are Int, Bool; S(Bool, Int) then takes slot 1 for its Bool and adds
            // slot 2 for its Int.
            size_t k = start;
            while (k < slots.size() && slots[k] != s) ++k;
            if (k == slots.size()) slots.push_back(s);
            a.push_back(k);
            start = k + 1;
        }
        index[rel] = r;
    }
    // The number of data slots is taken before the location bits are appended; translate relies on
    // the bits standing behind the data arguments.
    size_t nargs = slots.size();
    uint64_t last = static_cast<uint64_t>(n) - 1;
    // Enough bits to write the largest index: 2 relations need 1 bit, 3 or 4 need 2, and 5 need 3,
    // since the last index 4 is 100 in binary.
    size_t b = 1;
    while (b < 64 && (last >> b) != 0) ++b;
    for (size_t i = 0; i < b; ++i) slots.push_back(tm->bool_type);
    const Symbol *rel_sym = tm->make_symbol(".{rel}", tm->get_function_type(slots, tm->bool_type));
    // Both caches serve the whole pass, so two applications never share a location or filler
    // variable, not even within one clause. Sharing location bits between the body and the head
    // would force both to the same relation.
    VarCache loc_cache(tm, "loc"), fill_cache(tm, "y");
    size_t dropped = 0;
    for (const HornClause &c : in) {
        if (!fires(c)) {
            ++dropped;
            continue;
        }
        out.emplace_back();
        HornClause &o = out.back();
        o.constraint = c.constraint;
        auto translate = [&](const Term_ *app) {
            std::vector<const Term_ *> args(nargs, nullptr);
            const std::vector<size_t> &a = assignment[app->symbol];
            for (uint64_t j = 0; j < app->symbol->arity; ++j) args[a[j]] = app->children[j];
            for (size_t k = 0; k < nargs; ++k) {
                // A slot the relation does not use gets a variable of its own with no constraint
                // on it, so its value does not matter.
                if (!args[k]) args[k] = fill_cache.mkvar(slots[k]);
            }
            std::vector<const Term_ *> bits;
            for (size_t i = 0; i < b; ++i) bits.push_back(loc_cache.mkvar(tm->bool_type));
            args.insert(args.end(), bits.begin(), bits.end());
            // The location bits are tied to the relation's index in the constraint, not written as
            // constants in the application, which keeps the added arguments variables. A step from
            // relation 0 to relation 1 gets not l1 for its body and l2 for its head.
            o.constraint = tm->make_and(o.constraint, make_loc_val(bits, index[app->symbol]));
            return tm->make_uninterpreted_function(rel_sym, args);
        };
        for (const Term_ *a : c.body) o.body.push_back(translate(a));
        if (c.head) o.head = translate(c.head);
    }
    if (dropped) log(3) << "removed " << dropped << " / " << in.size() << " clauses over underived relations" << endlog;
    log(3) << "combined " << n << " relations into a single one " << "(with " << slots.size() << " arguments)"
           << endlog;
    return true;
}

// --- collapsing clauses of the same shape -------------------------------------

void HornRewriter::collect_conjuncts(const Term_ *formula, TermSet_ &out)
{
    TermManager *tm = term_manager;
    conjunct_stack.clear();
    conjunct_stack.push_back(formula);
    seen_terms.clear();
    out.clear();
    while (!conjunct_stack.empty()) {
        const Term_ *t = conjunct_stack.back();
        conjunct_stack.pop_back();
        // Terms are shared, so a conjunct reached by two paths is expanded once. The stack and
        // this set are members reused by each call, and the previous contents are cleared above.
        if (!seen_terms.insert(t).second) continue;
        SymbolTag::tag tag = tm->get_tag(t->symbol);
        if (tag == SymbolTag::AND) {
            for (uint64_t i = 0; i < t->symbol->arity; ++i) conjunct_stack.push_back(t->children[i]);
        } else if (tag == SymbolTag::NOT && tm->get_tag(t->children[0]->symbol) == SymbolTag::OR) {
            const Term_ *d = t->children[0];
            // The negation of a disjunction is a conjunction of negations: not (a or b) yields not
            // a and not b. They go back on the stack so that they can be split further.
            for (uint64_t i = 0; i < d->symbol->arity; ++i) conjunct_stack.push_back(tm->make_not(d->children[i]));
        } else {
            out.insert(t);
        }
    }
}

// Builds the map that rewrites the variables of src into those of dst, for two clauses of the same
// shape. Arguments are matched by position, then locals by name, then the rest by sort. Locals
// that find no partner are added to dst_locals, so the next merge into dst sees them.
void HornRewriter::unify(const HornClause &dst, const HornClause &src, TermSet_ &dst_locals, TermMap_ &subst_map)
{
    TermSet_ src_locals;
    collect_vars(src, src_locals);
    const TermSet_ src_vars(src_locals);
    subst_map.clear();
    TermSet_ dst_args;
    auto map_args = [&](const Term_ *d, const Term_ *s) {
        for (uint64_t j = 0; j < s->symbol->arity; ++j) {
            subst_map[s->children[j]] = d->children[j];
            src_locals.erase(s->children[j]);
            dst_args.insert(d->children[j]);
        }
        // An application of arity zero is itself a constant and may be among the collected
        // variables; it must not be treated as a local.
        src_locals.erase(s);
    };
    for (size_t k = 0; k < src.body.size(); ++k) map_args(dst.body[k], src.body[k]);
    if (dst.head) map_args(dst.head, src.head);
    std::map<const Type *, std::vector<const Term_ *>> free_dst, src_by_sort;
    std::vector<const Term_ *> dst_order;
    for (const Term_ *v : dst_locals) dst_order.push_back(v);
    for (const Term_ *v : dst_order) {
        if (src_locals.count(v)) {
            src_locals.erase(v);
            subst_map[v] = v;
        } else {
            free_dst[sort_of(v)].push_back(v);
        }
    }
    for (const Term_ *v : src_locals) src_by_sort[sort_of(v)].push_back(v);
    VarCache renamed(term_manager, "w");
    renamed.counter = static_cast<int>(fresh_counter_);
    for (auto &e : src_by_sort) {
        const std::vector<const Term_ *> &srcs = e.second;
        const std::vector<const Term_ *> &frees = free_dst[e.first];
        for (size_t k = 0; k < srcs.size(); ++k) {
            // Reusing a free local of the target keeps the number of variables down, and is sound
            // because the two constraints end up in different branches of a disjunction. With
            // target locals a, b and source locals b, c, d of one sort, b stays b, c becomes a,
            // and d is left over.
            if (k < frees.size()) {
                subst_map[srcs[k]] = frees[k];
                continue;
            }
            // A local that keeps its name must not be captured by an
            // argument of the target: merging I(z) -> I(w) with the local y
            // (z < y < w) onto I(x) -> I(y) would read x < y < y and lose
            // the source's steps. Nor may its new name be one the target
            // or the source already uses (a target argument named ".w{0}").
            const Term_ *v = srcs[k];
            if (dst_args.count(v)) {
                do {
                    v = renamed.mkvar(e.first);
                } while (dst_args.count(v) || dst_locals.count(v) || src_vars.count(v));
            }
            subst_map[srcs[k]] = v;
            dst_locals.insert(v);
        }
    }
    // The counter is carried over to the next merge, so numbers already used for renaming are not
    // tried again.
    fresh_counter_ = static_cast<uint64_t>(renamed.counter);
}

void HornRewriter::do_merge(const HornClause &src, HornClause &dst, TermSet_ &dst_locals)
{
    TermManager *tm = term_manager;
    TermMap_ map;
    unify(dst, src, dst_locals, map);
    const Term_ *d = dst.constraint;
    // The source is rewritten before its conjuncts are collected; otherwise equal conjuncts over
    // differently named variables would not be recognised as common.
    const Term_ *s = subst(src.constraint, map);
    collect_conjuncts(d, dst_conjuncts);
    collect_conjuncts(s, src_conjuncts);
    if (options.level > 0) {
        const Term_ *common = tm->true_term, *dst_only = tm->true_term, *src_only = tm->true_term;
        std::vector<const Term_ *> dcs;
        // The loop below erases from dst_conjuncts, so it runs over a copy of the set.
        for (const Term_ *c : dst_conjuncts) dcs.push_back(c);
        for (const Term_ *c : dcs) {
            if (src_conjuncts.count(c)) {
                src_conjuncts.erase(c);
                dst_conjuncts.erase(c);
                common = tm->make_and(common, c);
            } else {
                dst_only = tm->make_and(dst_only, c);
            }
        }
        for (const Term_ *c : src_conjuncts) src_only = tm->make_and(src_only, c);
        // Common conjuncts stay outside the disjunction: x >= 0 & y = x + 1 merged with x >= 0 & y
        // = x - 1 gives x >= 0 & (y = x + 1 or y = x - 1). If one side has nothing of its own, its
        // part is true and the common conjuncts remain as the weaker constraint.
        dst.constraint = tm->make_and(common, tm->make_or(dst_only, src_only));
    } else {
        dst.constraint = tm->make_and(tm->true_term, tm->make_or(d, s));
    }
}

bool HornRewriter::collapse(const HornClauses &in, HornClauses &out)
{
    out.clear();
    std::map<std::vector<uint64_t>, size_t> shapes;
    std::vector<TermSet_> locals;
    bool merged = false;
    for (size_t j = 0; j < in.size(); ++j) {
        const HornClause &c = in[j];
        // The shape is the head's id plus one, or 0 for no head, followed by the body ids in
        // order. The offset keeps a head with id 0 apart from a query. With relation id 7, a step
        // has shape 8, 7, an initial clause 8, and a query 0, 7.
        std::vector<uint64_t> shape{c.head ? c.head->symbol->id + 1 : 0};
        for (const Term_ *b : c.body) shape.push_back(b->symbol->id);
        auto it = shapes.find(shape);
        if (it != shapes.end()) {
            size_t d = it->second;
            log(5) << "[collapse:822] merging from src " << j << " to dst " << d << endlog;
            // The target's locals are passed along with it, because several clauses may be merged
            // into the same target one after the other.
            do_merge(c, out[d], locals[d]);
            merged = true;
        } else {
            // The position is recorded before the clause is appended, so it is the index the
            // clause will have. locals grows together with out, and the same index serves both.
            shapes[shape] = out.size();
            locals.emplace_back();
            clause_locals(c, locals.back());
            out.push_back(c);
        }
    }
    if (merged) log(3) << "collapsed " << in.size() << " to " << out.size() << " clauses" << endlog;
    return merged;
}

} // namespace trux::ic3
