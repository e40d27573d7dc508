// Array rules of the preprocessing normaliser: stores hidden by a later
// store to an equal index are dropped, and reads from store chains with
// numeral indices become if-then-else nests over the base array (each
// replaced read is recorded for model reconstruction).
#include "smt/preprocessing/normalizer.h"

#include "smt/terms/termmanager.h"

namespace trux {
namespace norm {

namespace {

// The record of one eliminated read.
class ArrayReadRewrite : public RewriteStep {
public:
    ArrayReadRewrite(const Term_ *s, const Term_ *d) : src_(s), dst_(d) {}
    void undo() override {}
    const Term_ *src() const override { return src_; }
    const Term_ *dst() const override { return dst_; }
    // The copy is a separate heap object holding the same two term pointers. It is released
    // through destroy, which deletes the object itself, so destroy must not be called on a record
    // that lives on the stack.
    RewriteStep *new_copy() const override { return new ArrayReadRewrite(src_, dst_); }
    void destroy() override { delete this; }
    bool is_adhoc() const override { return false; }

private:
    const Term_ *src_, *dst_;
};

const Type *type_of(const Term_ *t) { return t->symbol->get_output_type(); }
bool is_store(TermManager *m, const Term_ *t) { return m->is_array_write(t->symbol); }
bool is_array_sort(TermManager *m, const Type *ty)
{
    return ty->components.size() == 3 && ty->get_component(0) == m->array_ctor_type;
}

// The store chain w with every store hidden by a later store to an equal
// index dropped; seen and kept are the rule's scratch vectors.
const Term_ *normalize_write_chain(TermManager *m, const Term_ *w, TermList &seen, TermList &kept)
{
    // Example: store(store(store(a,1,x),2,y),1,z) starts with seen = {1}, keeps the store at 2,
    // drops the inner store at 1 and comes back as store(store(a,2,y),1,z). The two scratch
    // vectors must be distinct, and whatever they held before is lost.
    seen.clear();
    kept.clear();
    const Type *ty = type_of(w);
    seen.push_back(w->children[1]);
    const Term_ *cur = w->children[0];
    while (type_of(cur) == ty && is_store(m, cur)) {
        const Term_ *j = cur->children[1];
        bool hidden = false;
        for (const Term_ *x : seen) {
            // A store counts as hidden if make_equal folds the equality to true right here. An
            // equality that stays undecided keeps the store, since the indices may still differ.
            if (m->make_equal(x, j) == m->true_term) {
                hidden = true;
                break;
            }
        }
        if (!hidden) {
            // A hidden store adds nothing to seen, because an equal index is there already. The
            // kept stores are collected from the outside in.
            kept.push_back(cur);
            seen.push_back(j);
        }
        cur = cur->children[0];
    }
    const Term_ *acc = cur;
    // The seen indices are done with: their storage holds the arguments.
    TermList &args = seen;
    args.assign(3, nullptr);
    // Walking backwards puts the innermost kept store on the base first, so the order of the
    // remaining stores, and with it which one wins, is unchanged.
    for (size_t k = kept.size(); k-- > 0;) {
        const Term_ *s = kept[k];
        args[0] = acc;
        args[1] = s->children[1];
        args[2] = s->children[2];
        acc = m->do_make_term(s->symbol, args);
    }
    return m->make_array_write(acc, w->children[1], w->children[2]);
}

} // namespace

// Clears all_const at the first store whose index is not a numeral and stops there. Terms of other
// sorts are skipped with their children, so stores inside an index or an if-then-else condition do
// not count. The flag must be set to true before each traversal.
int ConstIndexVisitor::visit(const Term_ *t, bool preorder)
{
    if (!all_const) return STOP;
    if (!preorder) return DESCEND;
    if (!is_array_sort(mgr, type_of(t))) return SKIP_CHILDREN;
    if (mgr->is_array_write(t->symbol) && !mgr->is_number(t->children[1]->symbol)) {
        all_const = false;
        return STOP;
    }
    return DESCEND;
}

// Tells whether either side changed, by comparing term pointers. When neither side is a store it
// returns before writing nx and ny, so callers may read them only after a true result.
bool RewriteRule_array::normalize_pair(TermManager *m, const Term_ *x, const Term_ *y, const Term_ **nx,
                                       const Term_ **ny) const
{
    bool sx = is_store(m, x), sy = is_store(m, y);
    if (!sx && !sy) return false;
    *nx = sx ? normalize_write_chain(m, x, seen_indices_, kept_stores_) : x;
    *ny = sy ? normalize_write_chain(m, y, seen_indices_, kept_stores_) : y;
    return *nx != x || *ny != y;
}

bool RewriteRule_array_write_eq::operator()(TermManager *m, const Term_ *t, const Term_ **out) const
{
    const Term_ *x = t->children[0], *y = t->children[1];
    // Two stores to the same array at the same index are equal exactly when their elements are, so
    // the arrays drop out: store(a,i,u) = store(a,i,v) becomes u = v.
    if (is_store(m, x) && is_store(m, y) && x->children[0] == y->children[0] && x->children[1] == y->children[1]) {
        *out = m->make_equal(x->children[2], y->children[2]);
        return true;
    }
    const Term_ *nx, *ny;
    if (!normalize_pair(m, x, y, &nx, &ny)) return false;
    *out = m->make_equal(nx, ny);
    return true;
}

bool RewriteRule_array_write_ite::operator()(TermManager *m, const Term_ *t, const Term_ **out) const
{
    const Term_ *x = t->children[1], *y = t->children[2];
    const Term_ *nx, *ny;
    if (!normalize_pair(m, x, y, &nx, &ny)) return false;
    *out = m->make_term_ite(t->children[0], nx, ny);
    return true;
}

bool RewriteRule_array_write_uf::operator()(TermManager *m, const Term_ *t, const Term_ **out) const
{
    if (!m->is_uninterpreted_function(t->symbol)) return false;
    bool any = false;
    for (uint64_t i = 0; i < t->arity() && !any; ++i) any = is_store(m, t->children[i]);
    if (!any) return false;
    // The arguments need a scratch vector of their own, because normalize_write_chain overwrites
    // the other two on each call in the loop below.
    TermList &args = args_;
    args.clear();
    bool changed = false;
    for (uint64_t i = 0; i < t->arity(); ++i) {
        const Term_ *a = t->children[i];
        const Term_ *na = is_store(m, a) ? normalize_write_chain(m, a, seen_indices_, kept_stores_) : a;
        changed |= na != a;
        args.push_back(na);
    }
    if (!changed) return false;
    *out = m->do_make_term(t->symbol, args);
    return true;
}

const Term_ *RewriteRule_array_read::find_in_cache(const Term_ *t) const
{
    if (cache_.empty()) return nullptr;
    auto it = cache_.find(t);
    return it == cache_.end() ? nullptr : it->second;
}

// Works with an explicit stack instead of recursion: a term whose parts have no value yet is
// pushed back beneath them and met again once they are cached. For store(store(a,1,x),2,y) read at
// i the base gives read(a,i), then ite(i=1,x,read(a,i)), then ite(i=2,y,ite(i=1,x,read(a,i))).
// Cache entries are keyed by the read term, not by the array.
const Term_ *RewriteRule_array_read::eliminate_read(TermManager *m, const Term_ *a, const Term_ *i) const
{
    cache_.clear();
    // Borrows the vector that normalize_write_chain uses, so the two must not run interleaved;
    // operator() finishes normalising before it calls here.
    TermList &work = seen_indices_;
    work.clear();
    work.push_back(a);
    while (!work.empty()) {
        const Term_ *t = work.back();
        work.pop_back();
        const Term_ *r = m->make_array_read(t, i);
        if (find_in_cache(r)) continue;
        const Term_ *value = nullptr;
        const_index_.mgr = m;
        const_index_.all_const = true;
        const_index_visitor_.visit(t, true);
        // One store with a non-numeral index inside t keeps the whole read at this level as it is.
        if (!const_index_.all_const) {
            value = r;
        } else if (is_store(m, t)) {
            const Term_ *b = t->children[0], *j = t->children[1], *v = t->children[2];
            const Term_ *c = find_in_cache(m->make_array_read(b, i));
            if (c) {
                value = m->make_term_ite(m->make_equal(i, j), v, c);
            } else {
                work.push_back(t);
                work.push_back(b);
                continue;
            }
        } else if (m->is_term_ite(t->symbol)) {
            const Term_ *x = t->children[1], *y = t->children[2];
            const Term_ *cx = find_in_cache(m->make_array_read(x, i));
            const Term_ *cy = find_in_cache(m->make_array_read(y, i));
            if (cx && cy) {
                value = m->make_term_ite(t->children[0], cx, cy);
            } else {
                work.push_back(t);
                // If both branches are the same missing term it is pushed twice; the second visit
                // finds it cached and moves on.
                if (!cx) work.push_back(x);
                if (!cy) work.push_back(y);
                continue;
            }
        } else {
            value = r;
        }
        cache_[r] = value;
    }
    const Term_ *result = find_in_cache(m->make_array_read(a, i));
    cache_.clear();
    work.clear();
    return result;
}

bool RewriteRule_array_read::operator()(TermManager *m, const Term_ *t, const Term_ **out) const
{
    const Term_ *a = t->children[0], *i = t->children[1];
    const Term_ *result;
    if (is_store(m, a)) {
        const Term_ *w = normalize_write_chain(m, a, seen_indices_, kept_stores_);
        const Term_ *cur = w;
        // Steps inward past stores whose index is decided to differ from i. Reading
        // store(store(a,1,x),2,y) at 1 passes the store at 2 and ends on x. An undecided equality
        // stops the walk, and the chain from there on goes to eliminate_read.
        while (is_store(m, cur)) {
            const Term_ *e = m->make_equal(cur->children[1], i);
            if (e == m->true_term) {
                cur = cur->children[2];
                break;
            }
            if (e != m->false_term) break;
            cur = cur->children[0];
        }
        // An array type never equals its own element type, so a different type shows that the walk
        // ended on a stored element, which is the answer itself.
        if (type_of(cur) != type_of(a)) {
            result = cur;
        } else if (cur == a) {
            result = eliminate_read(m, a, i);
            // Getting the same read back means no progress; reporting it as a rewrite would record
            // a step from t to itself.
            if (result == t) return false;
        } else {
            result = eliminate_read(m, cur, i);
        }
    } else {
        result = eliminate_read(m, a, i);
        if (result == t) return false;
    }
    *out = result;
    if (stack_) stack_->push_rewrite(ArrayReadRewrite(t, result));
    return true;
}

} // namespace norm
} // namespace trux
