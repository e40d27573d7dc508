// Free coder: parent links, the propagation worklist, declaration of
// replaceable terms with their proxies, the rebuild of the formula,
// restoration of definitions whose free inputs became constrained, and the
// undo journal of backtrack points.
#include "smt/preprocessing/freecoder.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <string>

namespace trux {

namespace {

// Records every term as a live parent of each of its arguments.
struct ParentFinder {
    TermManager *mgr;
    // Keyed by child, then by parent; the flag tells whether the link still counts. A parent that
    // uses one child twice writes the same entry twice, so f(x, x) gives x a single parent.
    hsh::HashMap<const Term_ *, hsh::HashMap<const Term_ *, bool>> *parents;
    uint64_t counter = 0;
    int visit(const Term_ *t, bool)
    {
        for (uint64_t i = 0; i < t->arity(); ++i) (*parents)[t->children[i]][t] = true;
        ++counter;
        return DESCEND;
    }
};

// Gathers the constants below a term, so that restoration can see which free inputs a definition
// or an outside term mentions.
struct ConstCollector {
    TermManager *mgr;
    hsh::HashSet<const Term_ *> *out;
    int visit(const Term_ *t, bool preorder)
    {
        if (preorder && mgr->is_constant(t->symbol)) out->insert(t);
        return DESCEND;
    }
};

} // namespace

// The tests are owned here and hold a pointer back to this object. A null stack is allowed:
// declare_replaceable then records no rewrite steps.
FreeCoder::FreeCoder(TermManager *mgr, RewriteStack *stack)
    : manager(mgr), owns_logger(true), logger(new Logger()), rewrite_stack(stack), constraints_to_restore(nullptr),
      calls_in_session(0)
{
    tests.push_back(new BVFreeCoderTest(mgr, this));
    tests.push_back(new BoolFreeCoderTest(mgr, this));
    tests.push_back(new ArrayFreeCoderTest(mgr, this));
}

FreeCoder::~FreeCoder()
{
    for (test_fun *t : tests) delete t;
    if (owns_logger) delete logger;
}

// The new logger stays the caller's: it is never deleted here, must outlive this object and must
// not be null, since log dereferences it.
void FreeCoder::set_logger(Logger *l)
{
    if (owns_logger) delete logger;
    owns_logger = false;
    logger = l;
}

Logger &FreeCoder::log(int level)
{
    Logger &l = (*logger)("FREECODER") << loglevel(level);
    if (l.printable()) l << "FREECODER - ";
    return l;
}

// --- freeness ----------------------------------------------------------------

bool FreeCoder::is_replaceable(const Term_ *t) const
{
    // A constant is replaceable by being fresh and needs no entry in the set; a compound term has
    // to be declared first.
    if (manager->is_constant(t->symbol)) return has_not_previously_appeared(t);
    return replaceable.count(t) != 0;
}

// Three outcomes: true with a null parent when no live link is left, true with the parent when
// there is exactly one, false with a null parent when there are two or more. Callers must look at
// both results to tell an orphan from a term with one parent.
bool FreeCoder::has_lt_two_parents_in_this_session(const Term_ *t, const Term_ *&parent)
{
    parent = nullptr;
    auto &inner = parents[t];
    bool seen = false;
    for (auto &kv : inner) {
        if (!kv.second) continue;
        if (seen) {
            parent = nullptr;
            return false;
        }
        seen = true;
        parent = kv.first;
    }
    return true;
}

bool FreeCoder::is_still_a_child_of_term_in_this_session(const Term_ *child, const Term_ *parent)
{
    return parents[child][parent];
}

// The link is switched off, not erased; the parent count skips entries that are false, so a dead
// link and one that never existed look the same.
void FreeCoder::remove_from_parent_list_for_this_session(const Term_ *child, const Term_ *parent)
{
    parents[child][parent] = false;
}

// Free means replaceable with exactly one live parent; a term without a parent, such as the root,
// is not free.
bool FreeCoder::is_free_in_this_session(const Term_ *t)
{
    bool r = is_replaceable(t);
    const Term_ *p = nullptr;
    if (!has_lt_two_parents_in_this_session(t, p)) return false;
    if (!p || !r) return false;
    // A free constant is its own proxy. Restoration recognises this case and adds no equation for
    // it.
    if (manager->is_constant(t->symbol) && !proxied.count(t)) proxied[t] = t;
    return true;
}

// A constant is never tested by the rulers, its freeness alone decides; a compound term needs a
// ruler to accept it.
bool FreeCoder::can_be_declared_replaceable(const Term_ *t)
{
    if (manager->is_constant(t->symbol)) return is_free_in_this_session(t);
    return apply_freerulers(tests, t, true);
}

// False as soon as the child has been restored, even though its responsible_for entry stays in
// place until backtracking.
bool FreeCoder::child_still_frees_parent_in_current_session(const Term_ *child, const Term_ *parent)
{
    auto it = responsible_for.find(child);
    if (it == responsible_for.end() || restored.count(child)) return false;
    return it->second == parent;
}

// --- declaration and proxies -----------------------------------------------------

const Term_ *FreeCoder::return_proxy_for_unconstrained_term(const Term_ *t)
{
    // The name depends on the term's id alone, so a term with id 42 gets .free_42_ whenever it is
    // asked for. The declaration and the later rebuild rely on this to arrive at the same
    // constant.
    std::string name = ".free_" + std::to_string(t->id) + "_";
    const Symbol *s = manager->signature->get_symbol(name.c_str());
    if (!s) s = manager->make_symbol(name, t->symbol->get_output_type());
    return manager->make_constant(s);
}

void FreeCoder::declare_replaceable(const Term_ *t)
{
    log(2) << t->to_shallow_str() << " (" << t->id << ") is replaceable " << endlog;
    replaceable.insert(t);
    const Term_ *p = return_proxy_for_unconstrained_term(t);
    replaced_by[t] = p;
    std::vector<const Term_ *> &fc = free_children[t];
    fc.clear();
    // The free children are noted now, while their links are intact; the rebuild later turns this
    // list into responsible_for entries.
    for (uint64_t i = 0; i < t->arity(); ++i) {
        const Term_ *c = t->children[i];
        if (is_free_in_this_session(c)) {
            log(2) << c->to_shallow_str() << " is a free child responsible for this .." << endlog;
            free_children[t].push_back(c);
        }
    }
    proxies_declared.push_back(p);
    declared_term[p] = t;
    if (rewrite_stack) rewrite_stack->push_rewrite(FreeCodeRewriteStep(this, p));
    // The proxy counts as fresh until the session closes, so it can in turn help to free the term
    // above it.
    appeared_in_session.insert(p);
    undo_steps.push_back({UndoStep::PROXY_DECLARED, p});
}

// --- sessions and the call ----------------------------------------------------------

void FreeCoder::open_session()
{
    calls_in_session = 0;
    constraints_to_restore = manager->true_term;
}

// Hands over the constraints and leaves null behind, so open_session has to run before the next
// use. Only here do the session's constants become previously seen, which ends their freeness for
// later sessions; each mark is journaled for backtracking.
void FreeCoder::close_session(const Term_ *&out)
{
    out = constraints_to_restore;
    log(2) << "Restoring the following constraints: " << (out ? out->to_shallow_str() : std::string("<NULL>")) << " .."
           << endlog;
    constraints_to_restore = nullptr;
    for (const Term_ *t : appeared_in_session) {
        previously_appeared.insert(t);
        undo_steps.push_back({UndoStep::TERM_APPEARED, t});
    }
    appeared_in_session.clear();
}

const Term_ *FreeCoder::operator()(const Term_ *formula)
{
    // These tables describe one formula and start empty on each call. The maps proxied,
    // responsible_for and restored carry over, because later formulas may force old definitions
    // back.
    parents.clear();
    replaced_by.clear();
    free_children.clear();
    proxies_declared.clear();
    // A term replaced in an earlier session is swapped for its proxy before the constants are
    // collected. Otherwise its free inputs would show up in the new formula and force its
    // definition to be restored without need.
    if (calls_in_session == 0 && !responsible_for.empty()) formula = evaluate_according_to_replacabe_terms(formula);

    ParentFinder finder{manager, &parents};
    {
        TermVisitor<ParentFinder> walker(&finder);
        walker.visit(formula, true);
    }
    uint64_t m = finder.counter;

    std::vector<const Term_ *> l1, l2;
    std::vector<const Term_ *> keys;
    for (auto &kv : parents) keys.push_back(kv.first);
    for (const Term_ *c : keys) {
        if (!manager->is_constant(c->symbol)) continue;
        if (!previously_appeared.count(c)) {
            appeared_in_session.insert(c);
            // A fresh constant with a single parent may free that parent, so the parent seeds the
            // worklist.
            if (is_free_in_this_session(c)) {
                const Term_ *p = nullptr;
                has_lt_two_parents_in_this_session(c, p);
                l2.push_back(p);
            }
        }
        // This constant justified an earlier replacement and now occurs again, so its freedom is
        // gone.
        if (responsible_for.count(c)) l1.push_back(c);
    }
    // A formula that is a constant has no parent and so is not among the
    // keys, but it constrains that constant all the same. Without this,
    // "(and (not p) q)" then "p" keeps the proxy of the first and drops its
    // definition, and "p" then "(not p)" replaces the second by a proxy:
    // both answered sat, both unsatisfiable.
    if (manager->is_constant(formula->symbol)) {
        if (!previously_appeared.count(formula)) appeared_in_session.insert(formula);
        if (responsible_for.count(formula)) l1.push_back(formula);
    }
    // Restoration and propagation share one queue. The restoration must drain it before the
    // parents in l2 go in, or they would be taken for proxies to restore.
    if (calls_in_session == 0) {
        for (const Term_ *c : l1) {
            if (!is_in_queue(c) && !restored.count(c)) enqueue(c);
        }
        constraints_to_restore = calculate_constraints_that_must_be_restored();
    }
    for (const Term_ *p : l2) {
        if (!is_in_queue(p)) enqueue(p);
    }
    const Term_ *result = replace_replaceable_terms(formula);

    log(2) << "We can replace " << replaced_by.size() << " / " << m << " .." << endlog;
    log(2) << "We can replace: " << endlog;
    for (const Term_ *p : proxies_declared) {
        auto it = proxied.find(p);
        log(2) << p->to_str() << " <== " << (it != proxied.end() && it->second ? it->second->to_shallow_str() : "")
               << endlog;
    }
    ++calls_in_session;
    return result;
}

// Runs freeness upwards until nothing changes. With x in both f(x, y) and g(x), and y fresh,
// replacing f(x, y) by way of y cuts its link to x; x then has g(x) as its one parent, becomes
// free if it is fresh, and g(x) is tried next.
const Term_ *FreeCoder::replace_replaceable_terms(const Term_ *root)
{
    while (!queue.empty()) {
        const Term_ *t = dequeue();
        const Term_ *p = nullptr;
        if (!is_replaceable(t) && can_be_declared_replaceable(t)) {
            declare_replaceable(t);
            for (uint64_t i = 0; i < t->arity(); ++i) {
                const Term_ *c = t->children[i];
                // Free children keep their link to t, since without a parent they would no longer
                // count as free. The others lose this occurrence, because t disappears behind its
                // proxy. The link test also skips a child that t uses twice.
                if (!is_free_in_this_session(c) && is_still_a_child_of_term_in_this_session(c, t)) {
                    remove_from_parent_list_for_this_session(c, t);
                    if (has_lt_two_parents_in_this_session(c, p) && !is_in_queue(c)) enqueue(c);
                }
            }
        } else if (has_lt_two_parents_in_this_session(t, p) && !p && t != root) {
            // No live parent is left and t is not the root, so t has dropped out of the formula
            // and its children lose it as a parent too.
            for (uint64_t i = 0; i < t->arity(); ++i) {
                const Term_ *c = t->children[i];
                if (is_still_a_child_of_term_in_this_session(c, t)) {
                    remove_from_parent_list_for_this_session(c, t);
                    if (!is_in_queue(c)) enqueue(c);
                }
            }
        }
        if (is_free_in_this_session(t)) {
            has_lt_two_parents_in_this_session(t, p);
            if (p && !is_replaceable(p) && !is_in_queue(p)) enqueue(p);
        }
    }
    return evaluate_according_to_replacabe_terms(root);
}

// Rebuilds bottom up with an explicit stack, so deep terms do not exhaust the call stack. A shared
// subterm may be pushed more than once; the cache makes the later copies drop out.
const Term_ *FreeCoder::evaluate_according_to_replacabe_terms(const Term_ *root)
{
    TermMap cache;
    std::vector<const Term_ *> stack{root};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        if (cache.count(t)) {
            stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (uint64_t i = 0; i < t->arity(); ++i) {
            if (!cache.count(t->children[i])) {
                stack.push_back(t->children[i]);
                pushed = true;
            }
        }
        if (pushed) continue;
        stack.pop_back();
        const Term_ *nt = t;
        if (t->arity() > 0) {
            arg_buffer.clear();
            bool changed = false;
            for (uint64_t i = 0; i < t->arity(); ++i) {
                const Term_ *a = cache.find(t->children[i])->second;
                changed |= a != t->children[i];
                arg_buffer.push_back(a);
            }
            if (changed) nt = manager->make_term(t->symbol, arg_buffer);
        }
        // A fresh constant is replaceable as well, but it stands for itself and gets no proxy.
        if (!is_replaceable(t) || manager->is_constant(t->symbol)) {
            cache[t] = nt;
            continue;
        }
        const Term_ *p = return_proxy_for_unconstrained_term(t);
        cache[t] = p;
        // The definition is stored in rebuilt form and may mention inner proxies. If or(x, y) with
        // id 7 was declared and then and(.free_7_, z) with its own proxy, the second definition
        // contains .free_7_, not or(x, y).
        proxied[p] = nt;
        auto fc = free_children.find(t);
        if (fc != free_children.end()) {
            // Keyed by the rebuilt child: a constant stays itself, a compound child appears as its
            // proxy.
            for (const Term_ *c : fc->second) responsible_for[cache.find(c)->second] = p;
        }
    }
    return cache.find(root)->second;
}

// --- restoration -------------------------------------------------------------------

void FreeCoder::restore_unconstraint_formula_for_proxy(const Term_ *t, const Term_ *&acc)
{
    // The mark is set before any definition is looked at, so child_still_frees_parent already
    // answers false for t when its dependent is tested again.
    restored.insert(t);
    const Term_ *d = proxied[t];
    if (d && d != t) {
        const Term_ *c = t->symbol->get_output_type() == manager->bool_type ? manager->make_iff(d, t)
                                                                           : manager->make_equal(d, t);
        log(2) << "restoring the constraint for " << t->to_str() << " <== " << c->to_shallow_str() << endlog;
        acc = manager->make_and(acc, c);
    }
    undo_steps.push_back({UndoStep::CONSTRAINT_RESTORED, t});
}

// Treats the queue as constants that lost their freedom and returns the conjunction of the
// definitions needed, or true when the queue is empty. The restored set keeps a constant from
// being handled twice, which also ends the loop.
const Term_ *FreeCoder::calculate_constraints_that_must_be_restored()
{
    const Term_ *acc = manager->true_term;
    hsh::HashSet<const Term_ *> consts;
    while (!queue.empty()) {
        const Term_ *t = dequeue();
        restore_unconstraint_formula_for_proxy(t, acc);
        auto r = responsible_for.find(t);
        if (r != responsible_for.end()) {
            const Term_ *p = r->second;
            const Term_ *def = proxied[p];
            // The proxy that t helped to free may still stand on its other free children; its
            // definition comes back only when no ruler accepts it any longer.
            if ((!def || !apply_freerulers(tests, def, false)) && !is_in_queue(p) && !restored.count(p)) enqueue(p);
        }
        const Term_ *def = proxied[t];
        if (!def) continue;
        consts.clear();
        ConstCollector cc{manager, &consts};
        TermVisitor<ConstCollector> walker(&cc);
        walker.visit(def, true);
        for (const Term_ *m : consts) {
            auto mr = responsible_for.find(m);
            // The restored definition brings its constants back into the problem. Those that freed
            // some other proxy must be handled as well; one that freed t itself occurs here in its
            // expected place.
            if (mr != responsible_for.end() && mr->second != t && !is_in_queue(m) && !restored.count(m)) enqueue(m);
        }
    }
    return acc;
}

const Term_ *FreeCoder::restore_for_external_term(const Term_ *t)
{
    hsh::HashSet<const Term_ *> consts;
    ConstCollector cc{manager, &consts};
    TermVisitor<ConstCollector> walker(&cc);
    walker.visit(t, true);
    for (const Term_ *c : consts) {
        // Journaled only when the mark is new, so that backtracking does not erase one set before
        // the backtrack point.
        if (previously_appeared.insert(c).second) undo_steps.push_back({UndoStep::TERM_APPEARED, c});
        if (responsible_for.count(c) && !is_in_queue(c) && !restored.count(c)) enqueue(c);
    }
    return calculate_constraints_that_must_be_restored();
}

// --- backtracking ---------------------------------------------------------------------

void FreeCoder::push_backtrack_point()
{
    log(2) << "pushing bt point " << endlog;
    undo_steps.push_back({UndoStep::BACKTRACK_POINT, nullptr});
}

// Undoes the journal from the newest step back to the latest backtrack point, which is consumed;
// without such a point the whole journal is undone.
void FreeCoder::pop_backtrack_point()
{
    log(2) << "poping bt point " << endlog;
    while (!undo_steps.empty()) {
        UndoStep s = undo_steps.back();
        undo_steps.pop_back();
        switch (s.kind) {
        case UndoStep::BACKTRACK_POINT:
            return;
        case UndoStep::CONSTRAINT_RESTORED:
            restored.erase(s.term);
            log(2) << "The constraints corresponding to " << s.term->to_str() << " are no longer restored .." << endlog;
            break;
        case UndoStep::TERM_APPEARED:
            previously_appeared.erase(s.term);
            responsible_for.erase(s.term);
            log(2) << s.term->to_str() << " will be considered a fresh var again .." << endlog;
            break;
        case UndoStep::PROXY_DECLARED: {
            const Term_ *p = s.term;
            auto d = declared_term.find(p);
            if (d != declared_term.end()) {
                // The original term is found through declared_term, because proxied holds the
                // rebuilt form, which can be a different term.
                replaceable.erase(d->second);
                declared_term.erase(p);
            }
            auto pr = proxied.find(p);
            if (pr != proxied.end()) {
                if (pr->second) replaceable.erase(pr->second);
                proxied.erase(p);
            }
            responsible_for.erase(p);
            log(2) << "The term proxied by " << p->to_str() << " is no longer replacable .." << endlog;
            break;
        }
        }
    }
}

} // namespace trux
