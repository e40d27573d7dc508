// Top-level propagation: the iteration loop, the candidate search, the
// dependency ranking, and the memoised rewriting and occurrence tests the
// substitution kinds rely on. Every walk is iterative.
#include "smt/preprocessing/toplevelpropagator.h"

#include "smt/preprocessing/tpsubstitutions.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "base/Sort.h"
#include "smt/utils/terminationtest.h"

#include <iostream>

namespace trux {

namespace {

// Restores a Boolean on every exit.
struct FlagRestore {
    // The guard keeps a reference, so the flag must outlive it; the guards below use a member and
    // a field of the manager.
    bool &flag;
    bool saved;
    FlagRestore(bool &f, bool value) : flag(f), saved(f) { flag = value; }
    ~FlagRestore() { flag = saved; }
};

} // namespace

// The visitors hold references to the callback members, and the callbacks point back into this
// object. seen_vars_cb starts with as_constant as its test, which applies as long as no filter is
// set.
ToplevelPropagator::ToplevelPropagator(TermManager *m, RewriteStack *stack, bool model_gen, bool register_standard,
                                       bool div_by_zero_uf)
    : mgr(m), rewrite_stack(stack), model_generation(model_gen), logger(new Logger()), owns_logger(true),
      termination_test(nullptr), allow_expensive(true), occurs_visitor(&occurs_cb),
      seen_vars_visitor(&seen_vars_cb), partial_fun_visitor(&partial_fun_cb), occurs_deferred(false)
{
    occurs_cb.owner = this;
    occurs_cb.ranges = &leaf_ranges;
    seen_vars_cb.owner = this;
    seen_vars_cb.pred = &ToplevelPropagator::as_constant;
    partial_fun_cb.mgr = mgr;
    partial_fun_cb.div_by_zero_uf = div_by_zero_uf;
    if (register_standard) tpsubst::register_standard_substitutions(this);
}

ToplevelPropagator::~ToplevelPropagator()
{
    if (owns_logger) delete logger;
    for (auto &kv : check_funs) {
        for (subst_check_fun *k : kv.second) delete k;
    }
}

// The new logger stays the caller's: the destructor frees only the one the constructor made.
void ToplevelPropagator::set_logger(Logger *l)
{
    if (owns_logger) delete logger;
    logger = l;
    owns_logger = false;
}

// A kind may be registered only once, under one tag, because the destructor deletes every list
// entry.
void ToplevelPropagator::register_substitution(SymbolTag::tag tag, subst_check_fun *kind)
{
    check_funs[static_cast<int>(tag)].push_back(kind);
}

Logger &ToplevelPropagator::log(int level)
{
    Logger &l = (*logger)("TOPLEVELPROP") << loglevel(level);
    if (l.printable()) l << "TOPLEVELPROP - ";
    return l;
}

// known_trail holds the terms learnt, with a null for each push. With [a, null, b, c], a pop
// forgets c and b, removes the null and leaves a known. Without a marker the whole trail is
// emptied.
void ToplevelPropagator::pop_backtrack_point()
{
    while (!known_trail.empty()) {
        const Term_ *t = known_trail.back();
        known_trail.pop_back();
        if (!t) return;
        known_terms.erase(t);
    }
}

// A stored value can mention variables substituted by later iterations. With x --> y + 1 stored
// first and y --> 3 later, the answer for x is built from 3 + 1. The call overwrites subst_cache.
const Term_ *ToplevelPropagator::get_substitution(const Term_ *t)
{
    auto it = substs.find(t);
    if (it == substs.end()) return nullptr;
    subst_cache.clear();
    return perform_substitutions_fixpoint(it->second, substs);
}

// --- propagation ---------------------------------------------------------

const Term_ *ToplevelPropagator::operator()(const Term_ *formula, int limit)
{
    // Terms are built with the manager's type checks off for the whole call; the guard brings back
    // the earlier setting even when an exception leaves the call.
    FlagRestore typecheck(mgr->typecheck_enabled, false);
    new_terms.clear();
    // Per-iteration state starts empty, also after an interrupted call.
    iter_substs.clear();
    kept.clear();
    pending_steps_.clear();
    known_substituted_.clear();

    // Older substitutions go in first, so the search below works on a formula already free of the
    // variables in the table.
    const Term_ *f = perform_substitutions_fixpoint(formula, substs);
    find_consts(f, new_terms);
    // Product factors are gathered over all iterations of one call, so a variable that was a
    // factor in an earlier iteration still counts as one.
    product_factors_.clear();
    allow_expensive = true;
    const bool unlimited = limit < 1;
    int iter = 0;
    const Term_ *r = f;
    while (true) {
        log(2) << "iter: " << iter << endlog;
        cands_.clear();
        deps_.clear();
        subst_cache.clear();
        collect_product_factors(f);
        find_candidate_substitutions(f, cands_, deps_);
        prepare_substitution_map(cands_, deps_, iter_substs);
        r = perform_substitutions(f, iter_substs);

        // A kept variable was replaced in r like the others, but its equation is added back and it
        // gets no table entry. For x --> y / z, r now has y / z in place of x and gains the
        // conjunct x = y / z.
        for (size_t i = kept.size(); i-- > 0;) {
            const Term_ *v = kept[i].first;
            const Term_ *value = kept[i].second;
            // The entry must go before v is rewritten; otherwise v would turn into its own value
            // and the equation would say nothing about v.
            iter_substs.erase(v);
            const Term_ *g = perform_substitutions_fixpoint(v, iter_substs);
            const Term_ *e = value->symbol->get_output_type() == mgr->bool_type ? mgr->make_iff(g, value)
                                                                                 : mgr->make_equal(g, value);
            r = mgr->make_and(r, e);
            // The next candidate search copies this mark into its snapshot, where the substitution
            // kinds can ask for it.
            set_protected(g);
        }
        kept.clear();
        // Expensive kinds are asked in the first iteration only.
        allow_expensive = false;

        for (auto &kv : iter_substs) {
            const Term_ *v = kv.first;
            // A variable known from an earlier call may still stand in formulas already returned,
            // which this substitution does not reach, so its equation has to be stated again at
            // the end.
            if (known_terms.count(v)) known_substituted_.push_back(v);
            auto old = substs.find(v);
            if (old != substs.end()) {
                log(2) << "BAD: " << outshallowterm{mgr, v} << endlog;
                std::cout << "PREVIOUS SUBST:" << std::endl;
                for (auto &e : substs) {
                    std::cout << outshallowterm{mgr, e.first} << " --> " << outshallowterm{mgr, e.second}
                              << std::endl;
                }
                std::cout.flush();
            }
            substs[v] = kv.second;
        }
        // The table entries must exist by now, since a step reads its dst from the table.
        if (rewrite_stack) {
            for (const Term_ *v : pending_steps_) rewrite_stack->push_rewrite(ToplevelpropRewriteStep(this, v));
        }
        pending_steps_.clear();

        ++iter;
        // Pointer equality suffices, because rewriting returns the very same term when nothing
        // changed. The test comes last, so at least one iteration runs whatever the limit.
        if (r == f || (!unlimited && iter >= limit)) break;
        f = r;
    }

    // These equations are added after the loop, so that no iteration takes them as candidates and
    // removes them again. If an earlier formula used x and this one fixes x = 5, the result
    // regains x = 5.
    for (const Term_ *v : known_substituted_) {
        const Term_ *w = perform_substitutions_fixpoint(substs.find(v)->second, substs);
        const Term_ *e = v->symbol->get_output_type() == mgr->bool_type ? mgr->make_iff(v, w) : mgr->make_equal(v, w);
        r = mgr->make_and(r, e);
    }
    known_substituted_.clear();
    iter_substs.clear();
    product_factors_.clear();
    for (const Term_ *t : new_terms) {
        // Only terms that are new here go on the trail; one known from an outer level must survive
        // the pop of an inner one.
        if (known_terms.insert(t).second) known_trail.push_back(t);
    }
    leaf_ranges.clear();
    work_stack.clear();
    scratch_set.clear();
    candidate_vars.clear();
    ranks.clear();
    new_terms.clear();
    return r;
}

// --- one iteration -------------------------------------------------------------

bool ToplevelPropagator::is_substitution(const Term_ *atom, const Term_ **var, const Term_ **value, bool *keep)
{
    auto it = check_funs.find(static_cast<int>(mgr->get_tag(atom->symbol)));
    if (it == check_funs.end()) return false;
    // The first kind that accepts the atom decides, and later ones are not asked.
    for (subst_check_fun *k : it->second) {
        if (!allow_expensive && k->is_expensive()) continue;
        if ((*k)(this, mgr, atom, var, value, keep)) return true;
    }
    return false;
}

void ToplevelPropagator::find_candidate_substitutions(const Term_ *f, std::vector<TermPair> &cands, DepMap &deps)
{
    subst_cache.clear();
    protected_snapshot.clear();
    // Kinds are judged against a frozen copy, so terms protected during the search do not count
    // until the next one.
    for (const Term_ *t : protected_terms) protected_snapshot.insert(t);
    // While this is set, occurs() answers false, so even x = x + 1 may be proposed. Such cycles
    // are found more cheaply for all candidates together, by the ranking in
    // prepare_substitution_map.
    FlagRestore deferred(occurs_deferred, true);
    scratch_set.clear();
    candidate_vars.clear();
    work_stack.clear();
    work_stack.push_back(f);
    while (!work_stack.empty()) {
        const Term_ *t = work_stack.back();
        work_stack.pop_back();
        if (!scratch_set.insert(t).second) continue;
        if (t->symbol == mgr->and_symbol) {
            // Pushing in reverse makes the conjuncts come off the stack from left to right.
            for (uint64_t i = t->arity(); i-- > 0;) work_stack.push_back(t->children[i]);
            continue;
        }
        const Term_ *v = nullptr, *value = nullptr;
        bool keep = false;
        if (!is_substitution(t, &v, &value, &keep)) continue;
        // The first definition of a variable wins. Given x --> 3 and then x --> y, the second
        // conjunct stays in the formula and becomes 3 = y by the rewriting.
        if (!candidate_vars.insert(v).second) continue;
        if (model_generation && !keep) keep = has_partial_functions(value);
        cands.emplace_back(v, value, keep);
        log(2) << "candidate: " << outshallowterm{mgr, v} << " --> " << outshallowterm{mgr, value} << endlog;
    }
    // Dependencies wait until the search is over, because they are filtered by the complete set of
    // candidate variables.
    for (const TermPair &c : cands) compute_subst_dependencies(c.var, c.value(), candidate_vars, deps);
}

// Stores in deps[var] the candidate variables that occur in value, var itself included. The filter
// must be null again on every exit, since find_consts shares this callback and relies on
// as_constant being used.
void ToplevelPropagator::compute_subst_dependencies(const Term_ *var, const Term_ *value, const TermSet &cand_vars,
                                                    DepMap &deps)
{
    TermSet &out = deps[var];
    TermSet *saved_out = seen_vars_cb.out;
    seen_vars_cb.out = &out;
    seen_vars_cb.filter = &cand_vars;
    try {
        seen_vars_visitor.visit(value, true);
    } catch (...) {
        seen_vars_cb.out = saved_out;
        seen_vars_cb.filter = nullptr;
        throw;
    }
    seen_vars_cb.out = saved_out;
    seen_vars_cb.filter = nullptr;
}

// Ranks the candidates by a depth-first walk over their dependencies, drops variables that close a
// cycle, then builds the map in rank order so each value is rewritten with the entries it depends
// on. For x --> y + 1 and y --> 3, y gets rank 1 and x rank 2, so x is entered with y already
// replaced.
void ToplevelPropagator::prepare_substitution_map(std::vector<TermPair> &cands, DepMap &deps, TermMap &out)
{
    ranks.clear();
    scratch_set.clear();
    work_stack.clear();
    int32_t counter = 1;
    for (size_t i = cands.size(); i-- > 0;) {
        const Term_ *v = cands[i].var;
        if (ranks.count(v)) continue;
        work_stack.push_back(v);
        while (!work_stack.empty()) {
            const Term_ *c = work_stack.back();
            auto rit = ranks.find(c);
            // A variable can be pushed by several dependants before it is ranked; the surplus
            // copies are dropped here.
            if (rit != ranks.end() && rit->second != 0) {
                work_stack.pop_back();
                continue;
            }
            // Rank 0 means started but not finished; finished variables have ranks from 1 up.
            ranks[c] = 0;
            bool done = true;
            auto dit = deps.find(c);
            if (dit != deps.end()) {
                for (const Term_ *d : dit->second) {
                    auto drank = ranks.find(d);
                    if (drank == ranks.end()) {
                        work_stack.push_back(d);
                        done = false;
                    } else if (drank->second == 0) {
                        // A dependency still at rank 0 lies on the current path, so it closes a
                        // cycle and is given up. For candidates x --> y and y --> x the walk
                        // starts at y, reaches x, meets y again and drops y; x --> y remains.
                        scratch_set.insert(d);
                        log(2) << "erased: " << outshallowterm{mgr, d} << endlog;
                    }
                }
            }
            if (done) {
                work_stack.pop_back();
                ranks[c] = counter++;
            }
        }
    }

    out.clear();
    // The comparison looks up every variable without a check, so dropped ones need a rank too.
    if (!cands.empty()) sortimpl::sort(cands.data(), cands.size(), TopoSort_lt{&ranks});
    // One clearing serves the whole loop although out grows: a value mentions only variables of
    // lower rank, which were already handled, or dropped ones, which never enter out. Cached
    // results therefore stay valid, also for the rewriting of the formula that follows.
    subst_cache.clear();
    for (const TermPair &c : cands) {
        const Term_ *v = c.var;
        if (scratch_set.count(v)) continue;
        const Term_ *w = c.value();
        auto dit = deps.find(v);
        if (dit != deps.end() && !dit->second.empty()) w = perform_substitutions(w, out);
        // A factor of a non-linear product whose value the substitutions
        // before it made a sum keeps its defining equation instead: taken,
        // r * (t' - t) is multiplied out into products the non-linear solver
        // refines one by one, and the refinement check of contract 'early'
        // in tests/e2e/zelk/specs/square_clock.jov (hybrid_square_clock.cmd)
        // ran past 280 s and 1 GB where the whole file takes 30 s.
        if (!keeps_products(v, w)) continue;
        out[v] = w;
        log(2) << "subst: " << outshallowterm{mgr, v} << " --> " << outshallowterm{mgr, w} << endlog;
        // A kept variable is still in out and so is replaced this time, but no rewrite step is
        // recorded for it.
        if (c.keep()) {
            kept.emplace_back(v, w);
        } else if (rewrite_stack) {
            pending_steps_.push_back(v);
        }
    }
}

// --- term services -------------------------------------------------------------

bool ToplevelPropagator::keeps_products(const Term_ *var, const Term_ *value) const
{
    // For a factor r, the values 5, y and 2 * y pass, while y + 1 and 2 * (y + 1) are refused.
    if (!is_product_factor(var) || mgr->is_number(value->symbol) || mgr->is_constant(value->symbol)) return true;
    if (value->symbol != mgr->times_rat_symbol && value->symbol != mgr->times_int_symbol) return false;
    if (value->arity() != 2) return false;
    const Term_ *a = value->children[0], *b = value->children[1];
    return (mgr->is_number(a->symbol) && mgr->is_constant(b->symbol)) ||
           (mgr->is_number(b->symbol) && mgr->is_constant(a->symbol));
}

// Visits every subterm once and records the constants multiplied by something other than a
// numeral. From (2 * r) * delta it takes r and delta; the inner 2 * r is passed over because one
// side is a numeral.
void ToplevelPropagator::collect_product_factors(const Term_ *f)
{
    factor_walk_seen_.clear();  // free when the last walk unmarked all it marked
    work_stack.clear();
    work_stack.push_back(f);
    factor_walk_marked_.clear();
    while (!work_stack.empty()) {
        const Term_ *t = work_stack.back();
        work_stack.pop_back();
        if (!factor_walk_seen_.insert(t).second) continue;
        factor_walk_marked_.push_back(t);
        for (uint64_t i = 0; i < t->arity(); ++i) work_stack.push_back(t->children[i]);
        if ((t->symbol != mgr->times_rat_symbol && t->symbol != mgr->times_int_symbol) || t->arity() != 2) continue;
        const Term_ *a = t->children[0], *b = t->children[1];
        if (mgr->is_number(a->symbol) || mgr->is_number(b->symbol)) continue;
        for (const Term_ *x : {a, b}) {
            // A factor with a coefficient, as in (2 * r) * delta.
            if ((x->symbol == mgr->times_rat_symbol || x->symbol == mgr->times_int_symbol) && x->arity() == 2 &&
                mgr->is_number(x->children[0]->symbol))
                x = x->children[1];
            if (as_constant(x)) product_factors_.insert(x);
        }
    }
    for (const Term_ *t : factor_walk_marked_) factor_walk_seen_.erase(t);
}

// Enum values have constant symbols too, but they stand for fixed values and must not be treated
// as variables.
bool ToplevelPropagator::as_constant(const Term_ *t) const
{
    return mgr->is_constant(t->symbol) && !mgr->is_enum_value(t->symbol);
}

// Makes one bottom-up pass with an explicit stack. subst_cache must hold only results that are
// valid for m, so a caller that switches maps has to clear it first. An inserted value is not
// rewritten again.
const Term_ *ToplevelPropagator::perform_substitutions(const Term_ *t, const TermMap &m)
{
    if (m.empty()) return t;
    rewrite_walk_.clear();
    rewrite_walk_.push_back(t);
    while (!rewrite_walk_.empty()) {
        const Term_ *c = rewrite_walk_.back();
        if (subst_cache.count(c)) {
            rewrite_walk_.pop_back();
            continue;
        }
        auto mit = m.find(c);
        // The map is consulted before the children, so a mapped term is replaced as a whole.
        if (mit != m.end()) {
            subst_cache[c] = mit->second;
            rewrite_walk_.pop_back();
            continue;
        }
        bool pushed = false;
        for (uint64_t i = 0, n = c->arity(); i < n; ++i) {
            if (!subst_cache.count(c->children[i])) {
                rewrite_walk_.push_back(c->children[i]);
                pushed = true;
            }
        }
        // The term stays below its children on the stack and is rebuilt when it surfaces with all
        // of them cached.
        if (pushed) continue;
        rewrite_walk_.pop_back();
        args_.clear();
        bool changed = false;
        for (uint64_t i = 0, n = c->arity(); i < n; ++i) {
            const Term_ *a = subst_cache.find(c->children[i])->second;
            changed |= a != c->children[i];
            args_.push_back(a);
        }
        if (termination_test) (*termination_test)();
        // An unchanged term is returned as the same pointer, which the fixpoint loop and the main
        // loop use to detect that they are done.
        subst_cache[c] = changed ? mgr->make_term(c->symbol, args_) : c;
    }
    return subst_cache.find(t)->second;
}

// Repeats the pass until nothing changes, which needs a map without cycles: x --> y with y --> x
// would alternate forever. Results the caller had in subst_cache are lost.
const Term_ *ToplevelPropagator::perform_substitutions_fixpoint(const Term_ *t, const TermMap &m)
{
    while (true) {
        subst_cache.clear();
        const Term_ *r = perform_substitutions(t, m);
        if (r == t) return t;
        t = r;
    }
}

int ToplevelPropagator::OccursCallback::visit(const Term_ *t, bool preorder)
{
    if (preorder) {
        // The range gives the lowest and highest leaf id below t. With 4 to 9, a variable with id
        // 12 cannot occur and the subtree is skipped; id 6 might, so the walk goes on.
        if (var_is_leaf) {
            auto it = ranges->find(t);
            if (it != ranges->end() && (var->id < it->second.first || var->id > it->second.second)) {
                return SKIP_CHILDREN;
            }
        }
        if (t == var) {
            found = true;
            return STOP;
        }
        return DESCEND;
    }
    // On the way up each term gets the range spanning its children's. Ranges outlive the single
    // query, so later occurs() calls in the same propagation can prune with them.
    if (ranges->count(t)) return DESCEND;
    uint64_t n = t->arity();
    if (n == 0) {
        (*ranges)[t] = {t->id, t->id};
        return DESCEND;
    }
    uint64_t lo = UINT64_MAX, hi = 0;
    for (uint64_t i = 0; i < n; ++i) {
        auto it = ranges->find(t->children[i]);
        // Without a range for some child none is stored for t, which costs pruning but never an
        // answer.
        if (it == ranges->end()) return DESCEND;
        lo = std::min(lo, it->second.first);
        hi = std::max(hi, it->second.second);
    }
    (*ranges)[t] = {lo, hi};
    return DESCEND;
}

bool ToplevelPropagator::occurs(const Term_ *x, const Term_ *t, bool exhaustive)
{
    if (occurs_deferred) return false;
    // This shortcut relies on a term having a larger id than its subterms; exhaustive does without
    // it and without the leaf ranges.
    if (!exhaustive && t->id < x->id) return false;
    occurs_cb.var = x;
    occurs_cb.exhaustive = exhaustive;
    occurs_cb.found = false;
    occurs_cb.var_is_leaf = !exhaustive && x->arity() == 0;
    occurs_visitor.visit(t, true);
    return occurs_cb.found;
}

int ToplevelPropagator::SeenVarsCallback::visit(const Term_ *t, bool preorder)
{
    if (preorder) {
        // A filter, when set, replaces the predicate. The walk continues below a collected term as
        // well.
        bool take = filter ? filter->count(t) != 0 : (owner->*pred)(t);
        if (take) out->insert(t);
    }
    return DESCEND;
}

// Needs seen_vars_cb.filter to be null, so that the as_constant test selects the terms.
void ToplevelPropagator::find_consts(const Term_ *t, TermSet &out)
{
    seen_vars_cb.out = &out;
    seen_vars_visitor.visit(t, true);
    seen_vars_cb.out = nullptr;
}

int ToplevelPropagator::PartialFunCallback::visit(const Term_ *t, bool preorder)
{
    // Without div_by_zero_uf nothing counts as partial, so has_partial_functions answers false for
    // every term.
    if (preorder && div_by_zero_uf && mgr->get_tag(t->symbol) == SymbolTag::DIVIDE) {
        found = true;
        return STOP;
    }
    return DESCEND;
}

bool ToplevelPropagator::has_partial_functions(const Term_ *t)
{
    partial_fun_cb.found = false;
    partial_fun_visitor.visit(t, true);
    return partial_fun_cb.found;
}

} // namespace trux
