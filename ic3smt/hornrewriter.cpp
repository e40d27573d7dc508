// Horn clause rewriter: the pipeline, the shared helpers, and the passes
// that keep the relations (cone of influence, local inlining, tautologies)
// or remove some (non-recursive elimination by resolution).
#include "ic3smt/hornrewriter.h"

#include "smt/api/environment.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <sstream>

namespace trux::ic3 {

namespace {
class ConstantCollector : public TermVisitorCallback {
public:
    ConstantCollector(TermManager *tm, TermSet_ &out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (preorder && t->symbol->arity == 0 && tm_->is_constant(t->symbol)) out_.insert(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    TermSet_ &out_;
};
} // namespace

HornRewriter::HornRewriter(Logger *l, TermManager *tm, const Options &o, const TermMap_ &pm)
    : logger(l), term_manager(tm), options(o), param_map(pm)
{
}

HornRewriter::~HornRewriter() = default;

Logger &HornRewriter::log(int level)
{
    return (*logger)("IC3") << loglevel(level);
}

void HornRewriter::term_vars(const Term_ *t, TermSet_ &out)
{
    ConstantCollector cb(term_manager, out);
    TermVisitor<ConstantCollector> v(&cb, &marks_);
    v.visit(t, true);
}

const Term_ *HornRewriter::subst(const Term_ *t, const TermMap_ &map)
{
    if (map.empty()) return t;
    TermMap_ m(map);
    return term_manager->substitute(t, m, marks_, false);
}

const Term_ *HornRewriter::subst(const Term_ *t, const std::vector<const Term_ *> &from,
                                 const std::vector<const Term_ *> &to)
{
    TermMap_ m;
    for (size_t i = 0; i < from.size(); ++i) m[from[i]] = to[i];
    return subst(t, m);
}

void HornRewriter::collect_vars(const HornClause &c, TermSet_ &out)
{
    term_vars(c.constraint, out);
    auto add_args = [&](const Term_ *app) {
        for (uint64_t i = 0; i < app->symbol->arity; ++i) out.insert(app->children[i]);
        out.erase(app);
    };
    for (const Term_ *b : c.body) add_args(b);
    if (c.head) add_args(c.head);
}

size_t HornRewriter::get_num_vars(const HornClause &c)
{
    TermSet_ s;
    collect_vars(c, s);
    return s.size();
}

size_t HornRewriter::get_max_vars(const HornClauses &clauses)
{
    size_t m = 0;
    for (const HornClause &c : clauses) m = std::max(m, get_num_vars(c));
    return m;
}

void HornRewriter::clause_locals(const HornClause &c, TermSet_ &out)
{
    term_vars(c.constraint, out);
    auto drop = [&](const Term_ *app) {
        for (uint64_t i = 0; i < app->symbol->arity; ++i) out.erase(app->children[i]);
        out.erase(app);
    };
    for (const Term_ *b : c.body) drop(b);
    if (c.head) drop(c.head);
}

std::string HornRewriter::debug_dump(const Term_ *t)
{
    SmtLib2TermPrinter p(term_manager, nullptr, "", "", false, nullptr);
    std::ostringstream out;
    p.print_atom(out, t, true);
    return out.str();
}

bool HornRewriter::operator()(const HornClauses &clauses)
{
    result.clear();
    HornClauses scratch;
    const HornClauses *current = &clauses;
    auto apply = [&](bool (HornRewriter::*pass)(const HornClauses &, HornClauses &), const char *name) {
        bool r = (this->*pass)(*current, scratch);
        std::swap(scratch, result);
        current = &result;
        if (observer_) observer_(name, result, observer_data_);
        return r;
    };
    if (options.coi_pass) apply(&HornRewriter::remove_not_in_coi, "coi");
    if (options.level > 0) {
        apply(&HornRewriter::inline_locals, "inline_locals");
        apply(&HornRewriter::remove_tautologies, "tautologies");
        if (options.coi_pass) apply(&HornRewriter::remove_not_in_coi, "coi");
        if (options.level > 1) {
            apply(&HornRewriter::elim_nonrec, "elim_nonrec");
            apply(&HornRewriter::elim_nonrec, "elim_nonrec");
        }
    }
    if (options.binary_pass) apply(&HornRewriter::make_binary, "binary");
    if (options.single_pass) {
        // One relation already: the clauses are left as they are, and the
        // manager refuses several clauses of one shape.
        if (apply(&HornRewriter::make_single, "single") && options.collapse_pass)
            apply(&HornRewriter::collapse, "collapse");
    }
    apply(&HornRewriter::remove_tautologies, "tautologies");
    return true;
}

bool HornRewriter::rename_arguments(const HornClauses &in, HornClauses &out)
{
    out.clear();
    bool changed = false;
    for (const HornClause &c : in) {
        out.push_back(c);
        HornClause &o = out.back();
        o.constraint = subst(c.constraint, param_map);
        for (const Term_ *&b : o.body) b = subst(b, param_map);
        if (o.head) o.head = subst(o.head, param_map);
        changed = changed || o.constraint != c.constraint || o.head != c.head || o.body != c.body;
    }
    return changed;
}

// --- cone of influence, local inlining, tautologies ----------------------

bool HornRewriter::remove_not_in_coi(const HornClauses &in, HornClauses &out)
{
    out.clear();
    SymbolSet_ relevant;
    std::vector<bool> taken(in.size(), false);
    for (const HornClause &c : in) {
        if (c.head) continue;
        for (const Term_ *b : c.body) relevant.insert(b->symbol);
        out.push_back(c);
    }
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < in.size(); ++i) {
            const HornClause &c = in[i];
            if (!c.head || taken[i] || !relevant.count(c.head->symbol)) continue;
            taken[i] = true;
            again = true;
            out.push_back(c);
            for (const Term_ *b : c.body) relevant.insert(b->symbol);
        }
    }
    size_t removed = in.size() - out.size();
    if (removed) log(3) << "removed " << removed << " / " << in.size() << " clauses not in cone" << endlog;
    return removed != 0;
}

bool HornRewriter::do_inline_locals(const HornClause &in, HornClause &out)
{
    ToplevelPropagator tp(term_manager, nullptr, false, true, true);
    tp.set_logger(logger);
    auto protect = [&](const Term_ *app) {
        if (app->symbol->arity == 0) {
            tp.set_protected(app);
        } else {
            for (uint64_t i = 0; i < app->symbol->arity; ++i) tp.set_protected(app->children[i]);
        }
    };
    for (const Term_ *b : in.body) protect(b);
    if (in.head) protect(in.head);
    const Term_ *r = tp(in.constraint, -1);
    out = in;
    if (r == in.constraint) return false;
    out.constraint = r;
    return true;
}

bool HornRewriter::inline_locals(const HornClauses &in, HornClauses &out)
{
    out.clear();
    if (in.empty()) return false;
    size_t count = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        out.emplace_back();
        if (do_inline_locals(in[i], out.back())) {
            ++count;
            log(5) << "[inline_locals:1348] inlined locals in clause " << i << endlog;
        }
    }
    if (count == 0) return false;
    log(3) << "simplified " << count << " / " << in.size() << " clauses via inlining" << endlog;
    return true;
}

bool HornRewriter::is_unsat(TermManager *tm, const Term_ *formula)
{
    Configuration config;
    trux::Environment env(&config, tm, true);
    env.assert_formula(formula);
    return env.check() == 0;
}

bool HornRewriter::remove_tautologies(const HornClauses &in, HornClauses &out)
{
    out.clear();
    if (in.empty()) return false;
    size_t dropped = 0;
    for (const HornClause &c : in) {
        if (c.constraint->symbol == term_manager->false_symbol) {
            ++dropped;
        } else if (options.level > 0 && !c.head && c.body.empty() && is_unsat(term_manager, c.constraint)) {
            ++dropped;
        } else {
            out.push_back(c);
        }
    }
    if (dropped == 0) return false;
    log(3) << "removed " << dropped << " / " << in.size() << " tautologies" << endlog;
    return true;
}

// --- dependency order and non-recursive elimination ----------------------

void HornRewriter::get_topo_order(const HornClauses &in, std::vector<const Symbol *> &order, SymbolSet_ *back_edges)
{
    hsh::HashMap<const Symbol *, SymbolSet_, Symbol_hash> deps;
    hsh::HashMap<const Symbol *, int, Symbol_hash> colour;
    std::vector<const Symbol *> stack;
    for (const HornClause &c : in) {
        if (!c.head) continue;
        const Symbol *h = c.head->symbol;
        deps[h];
        if (colour.find(h) == colour.end()) {
            colour[h] = 0;
            stack.push_back(h);
        }
        for (const Term_ *b : c.body) {
            deps[h].insert(b->symbol);
            colour[b->symbol] = 0;
        }
    }
    while (!stack.empty()) {
        const Symbol *v = stack.back();
        int cv = colour[v];
        if (cv == 2) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        if (cv == 0) {
            colour[v] = 1;
            for (const Symbol *w : deps[v]) {
                int cw = colour[w];
                if (cw == 1) {
                    if (back_edges) back_edges->insert(w);
                } else if (cw == 0) {
                    stack.push_back(w);
                    pushed = true;
                }
            }
        }
        if (pushed) continue;
        stack.pop_back();
        colour[v] = 2;
        order.push_back(v);
    }
}

bool HornRewriter::do_resolve(const HornClause &c, const HornClause &def, HornClause &out, uint64_t &counter)
{
    bool resolved = false;
    const Symbol *rel = def.head->symbol;
    for (;;) {
        const HornClause &cur = resolved ? out : c;
        size_t i = 0;
        while (i < cur.body.size() && cur.body[i]->symbol != rel) ++i;
        if (i == cur.body.size()) return resolved;
        if (!resolved) out = c;
        const Term_ *app = out.body[i];
        // The definition's parameters become the application's arguments;
        // its other variables are renamed when the clause already has a
        // variable of that name anywhere, relation arguments included (names
        // are shared between clauses). A parameter equal to its argument is
        // kept as it is, and every occurrence gets a substitution of its
        // own: a mapping left from an earlier occurrence, or a parameter
        // renamed because the clause uses it, would cut the copy loose from
        // the argument it must speak about. Inputs that show each of these:
        // R(y) <- P(w) with P(x) <- x = y + 1 & Q(y) (y occurs in the clause
        // only as an argument); T(a) <- P(a) & P(x) & x < 0 with
        // P(x) <- x = u + 1 & S(u) (the second occurrence kept x -> a);
        // R(x) <- Q(x) & x = 5 with Q(x) <- P(y) & x = y + 1 (a renamed x
        // made the safe script unsafe).
        std::vector<const Term_ *> from, to;
        seen_terms.clear();
        for (uint64_t j = 0; j < app->symbol->arity; ++j) {
            const Term_ *s = def.head->children[j], *q = app->children[j];
            seen_terms.insert(s);
            if (s != q) {
                from.push_back(s);
                to.push_back(q);
            }
        }
        VarCache cache(term_manager, "z");
        cache.counter = static_cast<int>(counter);
        TermSet_ dvars, ovars;
        collect_vars(def, dvars);
        collect_vars(out, ovars);
        for (const Term_ *v : dvars) {
            if (seen_terms.count(v) || !ovars.count(v)) continue;
            // A cache name that either clause already uses (an input
            // variable named ".z{0}", or a name an earlier run gave out: the
            // counter restarts with every run) is the same constant and
            // would capture it: P(x) <- S(.z{0}) & x = .z{0} + 1 & .z{0} > 0
            // resolved into Q(a) <- P(a) & .z{0} < 0 & .z{0} < a made Q
            // empty. Such names are passed over.
            const Term_ *fresh;
            do {
                fresh = cache.mkvar(v->symbol->get_output_type());
            } while (ovars.count(fresh) || dvars.count(fresh));
            from.push_back(v);
            to.push_back(fresh);
        }
        out.constraint = term_manager->make_and(out.constraint, subst(def.constraint, from, to));
        out.body.erase(out.body.begin() + static_cast<long>(i));
        for (const Term_ *b : def.body) out.body.push_back(subst(b, from, to));
        counter = static_cast<uint64_t>(cache.counter);
        resolved = true;
    }
}

bool HornRewriter::do_resolve(const HornClause &c, const HornClauses &defs, HornClause &out, uint64_t &counter)
{
    out = c;
    if (defs.empty()) return false;
    bool any = false;
    HornClause tmp;
    for (const HornClause &d : defs) {
        if (do_resolve(out, d, tmp, counter)) {
            out = tmp;
            any = true;
        }
    }
    if (!any) return false;
    HornClause copy = out;
    return do_inline_locals(copy, out);
}

bool HornRewriter::elim_nonrec(const HornClauses &in, HornClauses &out)
{
    out.clear();
    std::vector<const Symbol *> order;
    SymbolSet_ protected_rels;
    get_topo_order(in, order, &protected_rels);
    for (const HornClause &c : in) {
        if (c.head && c.body.empty()) {
            protected_rels.insert(c.head->symbol);
        } else if (!c.head) {
            for (const Term_ *b : c.body) protected_rels.insert(b->symbol);
        }
    }
    HornClauses defs;
    std::vector<bool> eliminated(in.size(), false);
    size_t n_elim = 0, simplified = 0;
    // Fresh names restart with every run: a name made again for the same
    // sort is the same constant.
    uint64_t counter = 0;
    for (const Symbol *v : order) {
        if (protected_rels.count(v)) continue;
        size_t found = 0, pos = 0;
        for (size_t i = 0; i < in.size() && found < 2; ++i) {
            if (in[i].head && in[i].head->symbol == v) {
                if (found++ == 0) pos = i;
            }
        }
        if (found != 1) continue;
        HornClause d;
        if (do_resolve(in[pos], defs, d, counter)) ++simplified;
        defs.push_back(d);
        eliminated[pos] = true;
        ++n_elim;
    }
    for (size_t i = 0; i < in.size(); ++i) {
        if (eliminated[i]) continue;
        out.emplace_back();
        if (do_resolve(in[i], defs, out.back(), counter)) ++simplified;
    }
    if (simplified) log(3) << "simplified " << simplified << " / " << in.size() << " clauses via inlining" << endlog;
    if (n_elim) log(3) << "removed " << n_elim << " / " << in.size() << " clauses via resolution" << endlog;
    return n_elim != 0;
}

} // namespace trux::ic3
