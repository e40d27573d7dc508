// Term if-then-else: encoding by two constraints, and the simplifications
// that run before each encoding walk. Every walk is iterative with an
// explicit stack; the minimisation keeps its frames on a vector.
#include "smt/preprocessing/constraintencoder.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

namespace trux {

// Encodes term if-then-else as constraints and simplifies it beforehand. For an ite term t, the
// call operator adds two constraints that tie t to the branch its condition selects. The
// simplification has two optional steps: a minimisation that drops an ite nested under a condition
// already assumed, then a bottom-up pass that collapses nested ites and turns comparisons over
// constant-leaved ite trees into Boolean structure. That pass starts a second walk inside the
// first, and the member mode tells the shared visit method which one is running. Its caches are
// kept between calls, while the minimisation's sets are emptied for each run.
TermIteEncoder::TermIteEncoder(TermManager *m, bool min, long limit, bool b)
    : mgr(m), termination_test(nullptr), minimize(min), call_limit(limit), calls(0), basic(b), mode(0),
      visitor(this, &m->scratch_flags), conv_visitor_(this)
{
}

void TermIteEncoder::poll() const
{
    if (overrides_poll(termination_test)) (*termination_test)();
}

// The constants true and false count as connectives too, so the tests built on this do not take
// them for predicates.
bool TermIteEncoder::is_connective(const Symbol *s) const
{
    return s == mgr->true_symbol || s == mgr->false_symbol || s == mgr->and_symbol || s == mgr->or_symbol ||
           s == mgr->not_symbol || s == mgr->iff_symbol;
}

bool TermIteEncoder::is_bool(const Term_ *t) const { return t->symbol->get_output_type() == mgr->bool_type; }

bool TermIteEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, ConstraintEncoder::TermList &cs,
                                ConstraintEncoder::TermSet &)
{
    const Term_ *c = t->children[0], *a = t->children[1], *b = t->children[2];
    // Terms that a call's arguments make are made one a statement, last
    // argument first: the order in which a compiler evaluates arguments is
    // its own, and the order in which terms are made decides their ids,
    // hence the search.
    const Term_ *then_value = m->make_equal(t, a);
    // When c holds, this constraint forces t = a and the next one is satisfied; when c is false,
    // the roles swap and t = b is forced.
    cs.push_back(m->make_or(m->make_not(c), then_value));
    cs.push_back(m->make_or(c, m->make_equal(t, b)));
    return true;
}

const Term_ *TermIteEncoder::simplify(const Term_ *t)
{
    if (minimize) {
        // Starting afresh makes the call limit apply to one minimisation at a time and lets no
        // assumption leak in from a run that ended in an exception.
        assumed.clear();
        unchanged.clear();
        calls = 0;
        uint64_t dropped = 0;
        bool changed = false;
        t = aggressively_simplify(t, dropped, changed);
    }
    if (basic) {
        if (!mgr->simplification_enabled) {
            throw ConstraintEncoder::error(
                "can't perform Term-ITE simplifications because they are not enabled in the TermManager");
        }
        return do_basic_simplifications(t);
    }
    return t;
}

// The minimisation as a machine over explicit frames. A "call" either
// answers at once (call limit reached, term known unchanged) or pushes a
// frame; a frame that finishes leaves its answer in (ret, ret_changed).
//   ite frame:   stage 0 minimise the condition unless assumed (its answer
//                is taken at stage 4); stage 1 dispatch on whether it is
//                assumed; stage 2 (assumed) pass the then-branch's answer
//                on; stage 3 rebuild under the assumption.
//   other frame: minimise the arguments one by one, then rebuild.
const Term_ *TermIteEncoder::aggressively_simplify(const Term_ *root, uint64_t &dropped, bool &changed)
{
    // Example: for ite(c, ite(c, x, y), z) the outer frame assumes c and asks for its then-branch.
    // The inner frame finds c assumed, counts one drop and passes on x. The outer frame then
    // withdraws c and builds ite(c, x, z).
    struct Frame {
        const Term_ *t;
        int stage;
        bool changed;
        uint64_t next_arg;
        size_t args_base;
        const Term_ *cond;
    };
    std::vector<Frame> frames;
    std::vector<const Term_ *> argstack;
    const Term_ *ret = nullptr;
    bool ret_changed = false;

    // Returns true when the call answered at once.
    auto call = [&](const Term_ *t) {
        // A limit of 0 means no limit. With a limit of 3, calls 0, 1 and 2 do work and later ones
        // hand their term back as it is, so the result is still a complete term.
        if (call_limit != 0) {
            uint64_t before = calls++;
            if (before >= static_cast<uint64_t>(call_limit)) {
                ret = t;
                ret_changed = false;
                return true;
            }
        }
        if (unchanged.count(t)) {
            ret = t;
            ret_changed = false;
            return true;
        }
        frames.push_back({t, 0, false, 0, argstack.size(), nullptr});
        return false;
    };

    if (call(root)) {
        changed = ret_changed;
        return ret;
    }
    while (!frames.empty()) {
        Frame &f = frames.back();
        const Term_ *t = f.t;
        if (mgr->is_term_ite(t->symbol)) {
            switch (f.stage) {
            case 0:
                // f may move when call() pushes: set its state first.
                f.cond = t->children[0];
                if (!assumed.count(f.cond)) {
                    f.stage = 4;
                    // The loop ignores what call() returns: whether answered at once or by a
                    // pushed frame, the answer is in ret when this frame is next on top.
                    call(t->children[0]);
                } else {
                    f.stage = 1;
                }
                continue;
            case 4:
                f.cond = ret;
                f.stage = 1;
                continue;
            case 1:
                // Tested again because the minimised condition can be an assumed one even if the
                // original was not.
                if (assumed.count(f.cond)) {
                    ++dropped;
                    f.stage = 2;
                } else {
                    assumed.insert(f.cond);
                    f.stage = 3;
                }
                call(t->children[1]);
                continue;
            case 2: {
                const Term_ *r = ret;
                if (!ret_changed) unchanged.insert(r);
                frames.pop_back();
                ret = r;
                continue;
            }
            default: {
                const Term_ *c = f.cond;
                // Only a frame that added its condition gets here, so no assumption of an
                // enclosing ite is removed. The assumption held for the then-branch alone; the
                // else-branch is put back as it was.
                assumed.erase(c);
                const Term_ *r = mgr->make_term_ite(c, ret, t->children[2]);
                frames.pop_back();
                ret = r;
                ret_changed = true;
                continue;
            }
            }
        }
        // Other terms: stage 0 asks for the next argument, stage 1 takes
        // its answer.
        if (f.stage == 1) {
            argstack.push_back(ret);
            f.changed = f.changed || ret_changed;
            f.stage = 0;
        }
        if (f.next_arg < t->arity()) {
            f.stage = 1;
            call(t->children[f.next_arg++]);
            continue;
        }
        const Term_ *r = t;
        if (t->arity() > 0) {
            // This frame's argument answers lie from args_base upwards; the entries below belong
            // to enclosing frames and must stay.
            args.assign(argstack.begin() + static_cast<long>(f.args_base), argstack.end());
            r = mgr->do_make_term(t->symbol, args);
        }
        bool ch = f.changed;
        argstack.resize(f.args_base);
        if (!ch) unchanged.insert(r);
        frames.pop_back();
        ret = r;
        ret_changed = ch;
    }
    changed = ret_changed;
    return ret;
}

const Term_ *TermIteEncoder::do_basic_simplifications(const Term_ *t)
{
    mode = 0;
    visitor.visit(t, true);
    return first_pass_cache.find(t)->second;
}

int TermIteEncoder::visit(const Term_ *t, bool preorder)
{
    if (mode == 0) return visit_simpl_1(t, preorder);
    if (mode == 1) return visit_simpl_2(t, preorder);
    return STOP;
}

// Works on the way up, since rebuilding t as tp needs the results of its children in the cache. If
// tp has a result already, t shares it.
int TermIteEncoder::visit_simpl_1(const Term_ *t, bool preorder)
{
    if (preorder) return DESCEND;
    poll();
    const Term_ *tp = t;
    if (t->arity() > 0) {
        args.clear();
        for (uint64_t i = 0; i < t->arity(); ++i) args.push_back(first_pass_cache.find(t->children[i])->second);
        tp = mgr->make_term(t->symbol, args);
    }
    auto it = first_pass_cache.find(tp);
    if (it != first_pass_cache.end()) {
        // Copied out first, because writing the entry for t may insert into the table that the
        // iterator points into.
        const Term_ *v = it->second;
        first_pass_cache[t] = v;
    } else if (mgr->is_term_ite(tp->symbol)) {
        const Term_ *s = do_trivial_ite_simplifications(tp);
        first_pass_cache[tp] = s;
        first_pass_cache[t] = s;
    } else {
        const Term_ *s = tp;
        // tp is fully built by now, so the conversion is free to overwrite the shared args.
        if (is_bool(tp) && !is_connective(tp->symbol)) s = do_simplify_special_case(tp);
        first_pass_cache[t] = s;
    }
    return DESCEND;
}

// Removes a directly nested ite whose condition is c or its negation: ite(c, ite(c, x, y), z)
// becomes ite(c, x, z), and ite(c, x, ite(c, y, z)) becomes ite(c, x, z).
const Term_ *TermIteEncoder::do_trivial_ite_simplifications(const Term_ *t)
{
    const Term_ *c = t->children[0], *a = t->children[1], *b = t->children[2];
    const Term_ *nc = mgr->make_not(c);
    if (mgr->is_term_ite(a->symbol)) {
        if (a->children[0] == c) t = mgr->make_term_ite(c, a->children[1], b);
        else if (a->children[0] == nc) t = mgr->make_term_ite(c, a->children[2], b);
        if (!mgr->is_term_ite(t->symbol)) return t;
        // Read again so that the else-branch cases below rebuild with the new then-branch, not the
        // old one.
        a = t->children[1];
    }
    if (mgr->is_term_ite(b->symbol)) {
        if (b->children[0] == nc) return mgr->make_term_ite(c, a, b->children[1]);
        if (b->children[0] == c) return mgr->make_term_ite(c, a, b->children[2]);
    }
    return t;
}

// Converts a binary predicate only if each leaf of both ite trees is true, false or a numeral;
// otherwise t comes back unchanged. Conditions are not inspected, and seen keeps shared subtrees
// from being explored twice.
const Term_ *TermIteEncoder::do_simplify_special_case(const Term_ *t)
{
    if (t->arity() != 2) return t;
    hsh::HashSet<const Term_ *> &seen = explore_seen_;
    seen.clear();
    explore_.clear();
    explore_.push_back(t->children[0]);
    explore_.push_back(t->children[1]);
    while (!explore_.empty()) {
        const Term_ *s = explore_.back();
        explore_.pop_back();
        if (!seen.insert(s).second) continue;
        if (mgr->is_term_ite(s->symbol)) {
            explore_.push_back(s->children[1]);
            explore_.push_back(s->children[2]);
            continue;
        }
        if (s->arity() != 0) return t;
        if (s != mgr->true_term && s != mgr->false_term && !mgr->is_number(s->symbol)) return t;
    }
    // This runs inside the mode 0 walk, and visit() picks its pass by mode. The old value must
    // return even after an exception, or the outer walk would go on in the wrong pass.
    int32_t saved = mode;
    mode = 1;
    try {
        conv_visitor_.visit(t, true);
    } catch (...) {
        mode = saved;
        throw;
    }
    mode = saved;
    return conversion_pass_cache.find(t)->second;
}

int TermIteEncoder::visit_simpl_2(const Term_ *t, bool preorder)
{
    auto it = conversion_pass_cache.find(t);
    if (it != conversion_pass_cache.end() && it->second) return SKIP_CHILDREN;
    if (preorder) {
        // A convertible predicate is handled whole on the way down, so its ite arguments are not
        // rebuilt separately. Other terms are rebuilt from their converted children on the way up.
        if (can_use_simple_conversion(t)) {
            const Term_ *r = do_simple_conversion(t);
            conversion_pass_cache[t] = r;
            return SKIP_CHILDREN;
        }
        return DESCEND;
    }
    poll();
    const Term_ *r = t;
    if (t->arity() > 0) {
        args.clear();
        for (uint64_t i = 0; i < t->arity(); ++i) args.push_back(conversion_pass_cache.find(t->children[i])->second);
        r = mgr->make_term(t->symbol, args);
    }
    conversion_pass_cache[t] = r;
    return DESCEND;
}

bool TermIteEncoder::can_use_simple_conversion(const Term_ *t) const
{
    return is_bool(t) && !is_connective(t->symbol) && t->arity() == 2 && mgr->is_interpreted(t->symbol);
}

const Term_ *TermIteEncoder::do_simple_conversion(const Term_ *t)
{
    if (t->arity() != 2) return t;
    auto it = conversion_pass_cache.find(t);
    if (it != conversion_pass_cache.end()) return it->second;
    return do_simple_conversion(t, t->children[0], t->children[1]);
}

// Expands the ite trees of a (completely) and then of b, memoised on
// (predicate, first, second); iterative over an explicit stack of keys. A
// key is polled when it is first taken up, before its sub-conversions, and
// built once they are done.
const Term_ *TermIteEncoder::do_simple_conversion(const Term_ *t, const Term_ *a0, const Term_ *b0)
{
    // Example: for (ite c 1 5) <= 3 the root key splits on c into 1 <= 3 and 5 <= 3. If make_term
    // folds these to true and false, make_bool_ite returns just c.
    const Symbol *p = t->symbol;
    SimpleConvKey root{p, a0, b0};
    conv_stack_.clear();
    conv_stack_.push_back({root, false});
    while (!conv_stack_.empty()) {
        // Copied, because the pushes below may move the elements of the stack.
        SimpleConvKey k = conv_stack_.back().key;
        // A key can be stacked twice, for instance when both branches are the same term and k1
        // equals k2; the second copy finds the result and is dropped.
        if (conversion_cache.count(k)) {
            conv_stack_.pop_back();
            continue;
        }
        if (!conv_stack_.back().taken) {
            conv_stack_.back().taken = true;
            poll();
        }
        const Term_ *a = k.first, *b = k.second;
        const Term_ *c = nullptr;
        SimpleConvKey k1 = k, k2 = k;
        if (mgr->is_term_ite(a->symbol)) {
            c = a->children[0];
            k1.first = a->children[1];
            k2.first = a->children[2];
        } else if (mgr->is_term_ite(b->symbol)) {
            c = b->children[0];
            k1.second = b->children[1];
            k2.second = b->children[2];
        }
        const Term_ *r;
        if (c) {
            auto i1 = conversion_cache.find(k1), i2 = conversion_cache.find(k2);
            bool missing = false;
            // k2 goes on first so that k1 lies on top and is converted first, which fixes the
            // order in which terms are made.
            if (i2 == conversion_cache.end()) {
                conv_stack_.push_back({k2, false});
                missing = true;
            }
            if (i1 == conversion_cache.end()) {
                conv_stack_.push_back({k1, false});
                missing = true;
            }
            if (missing) continue;
            // Nothing has been inserted since the two lookups, so both iterators are still valid
            // here.
            r = make_bool_ite(c, i1->second, i2->second);
        } else {
            args.assign({a, b});
            r = mgr->make_term(p, args);
        }
        conversion_cache[k] = r;
        conv_stack_.pop_back();
    }
    return conversion_cache.find(root)->second;
}

// Builds "if c then a else b" for Boolean a and b, trying short forms first. When b is not a, the
// result is c iff a: a true c gives a, a false c gives not a, which is b. The mirrored case
// negates c iff b. Anything else becomes (c and a) or (not c and b).
const Term_ *TermIteEncoder::make_bool_ite(const Term_ *c, const Term_ *a, const Term_ *b)
{
    if (a == b) return a;
    if (a == mgr->true_term && b == mgr->false_term) return c;
    if (a == mgr->false_term && b == mgr->true_term) return mgr->make_not(c);
    if (b->symbol == mgr->not_symbol && b->children[0] == a) return mgr->make_iff(c, a);
    if (a->symbol == mgr->not_symbol && a->children[0] == b) return mgr->make_not(mgr->make_iff(c, b));
    const Term_ *else_part = mgr->make_and(mgr->make_not(c), b);
    return mgr->make_or(mgr->make_and(c, a), else_part);
}

} // namespace trux
