// Model store: completion of the model. Every class of the model solver
// without a value receives one that agrees with the structure of its
// terms. A class with an interpreted member (an operator, an if-then-else,
// a read of a valued array, a write over a valued array, a constant array)
// takes the value that member's arguments give it; only a class of free
// terms (uninterpreted constants and applications, reads of arrays still
// open) takes a fresh value. An array without such a member is valued once
// the indices of its reads and writes have values, from the reads and
// writes that hold on it over a constant array of a fresh element; its
// reads then fold to what it holds and never get a value of their own.
#include "smt/preprocessing/modelstore.h"

#include "smt/preprocessing/arrmodel.h"
#include "smt/euf/eufsolver.h"
#include "smt/preprocessing/modelvalues.h"
#include "smt/termsimplifications/termsimpl.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/combination/theorymanager.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <iostream>

namespace trux {

namespace {

bool is_bool_structure(const TermManager *m, const Symbol *s)
{
    int tag = m->get_tag(s);
    return tag >= SymbolTag::TRUE && tag <= SymbolTag::IFF;
}

// Builds terms through the store's simplifier under the model semantics of
// the operators, for the scope's lifetime.
struct ModelScope {
    SimplifierScope guard;
    ModelTermSimplifier simp;
    ModelScope(TermManager *m, TermSimplifier *s, const Configuration::Theory *config)
        : guard(m, s), simp(m, config)
    {
    }
};

// Pops the class the completion pushed, also when an exception leaves it.
struct CompletingScope {
    std::vector<const Term_ *> &stack;
    CompletingScope(std::vector<const Term_ *> &s, const Term_ *t) : stack(s) { stack.push_back(t); }
    ~CompletingScope() { stack.pop_back(); }
    CompletingScope(const CompletingScope &) = delete;
    CompletingScope &operator=(const CompletingScope &) = delete;
};

} // namespace

const Term_ *ModelStore::class_value(const Term_ *t)
{
    if (!known(t))
        return nullptr;
    const Term_ *r = representative(t);
    return is_good_model_value(r) ? r : nullptr;
}

bool ModelStore::being_completed(const Term_ *t)
{
    if (!known(t))
        return false;
    const Term_ *r = representative(t);
    for (size_t k = 0; k < completing.size(); ++k)
        if (representative(completing[k]) == r) {
            waited = std::min(waited, k);
            return true;
        }
    return false;
}

const Term_ *ModelStore::fold_values(const Term_ *g, const std::vector<const Term_ *> &values)
{
    ModelScope scope(manager, &simplifier, theory_config());
    return transcendental_value(manager->make_term(g->symbol, values));
}

// exp and sine at a numeral, and pi, have no rational value except exp(0)
// and sin(0): the non-linear solver may give one within its enclosures.
// Without one the value is refused. Left to the store, such a term was
// an unknown of its own and took the default 0: after top-level
// propagation replaced x1 by exp(y) in (= x1 (exp y)), (= y 0.0), the
// model read x1 = 0 and exp(y) = 0, and a BMC trace over x' = exp(x)
// showed x = 0 where exp(0) is 1.
const Term_ *ModelStore::transcendental_value(const Term_ *v)
{
    SymbolTag::tag vt = manager->get_tag(v->symbol);
    if (vt != SymbolTag::PI && vt != SymbolTag::EXP && vt != SymbolTag::SIN)
        return v;
    QNumber arg;
    if (vt != SymbolTag::PI && !manager->is_number(v->children[0]->symbol, &arg))
        return v;
    // The non-linear solver is asked first: while it tracks transcendental
    // terms it refuses every value (the linear model it keeps may give x
    // the value 0 with exp(x) > 2, where exp(0) = 1 is no model).
    if (theory_manager) {
        const Term_ *a;
        try {
            a = theory_manager->get_approximate_value(v);
        } catch (const Exception &) {
            transcendental_refused = true;
            throw;
        }
        if (a)
            return a;
    }
    if (vt != SymbolTag::PI && arg == QNumber(0))
        return manager->make_number(vt == SymbolTag::EXP ? 1 : 0);
    transcendental_refused = true;
    throw Exception("unimplemented: model generation with transcendental functions");
}

const Term_ *ModelStore::normal_value(const Term_ *v)
{
    if (v->arity() == 0)
        return v;
    // A write chain is rebuilt from its base outwards without recursion:
    // chains of many writes are common.
    std::vector<const Term_ *> chain;
    const Term_ *x = v;
    while (manager->is_array_write(x->symbol)) {
        chain.push_back(x);
        x = x->children[0];
    }
    const Term_ *acc = x;
    if (x->arity() > 0) {
        std::vector<const Term_ *> args;
        for (uint64_t k = 0; k < x->arity(); ++k)
            args.push_back(normal_value(x->children[k]));
        acc = fold_values(x, args);
    }
    for (size_t k = chain.size(); k-- > 0;) {
        const Term_ *w = chain[k];
        acc = fold_values(w, {acc, normal_value(w->children[1]), normal_value(w->children[2])});
    }
    return acc;
}

void ModelStore::bind(const Term_ *g, const Term_ *v)
{
    if (log_on(5)) log(5) << "complete: " << g->to_str() << " := " << v->to_str() << endlog;
    // Two classes of different values are never merged: the model solver
    // tells numerals apart, not abstract values or array values.
    tell(g);
    tell(v);
    const Term_ *a = class_value(g), *b = class_value(v);
    if (a && b && !same_value(a, b)) {
        // The conflict as the model solver would give it: the two classes'
        // values and the equality that would join them.
        std::cout << outterm{manager, make_interface_equality(manager, g, a)} << std::endl;
        std::cout << outterm{manager, make_interface_equality(manager, v, b)} << std::endl;
        std::cout << outterm{manager, make_interface_equality(manager, g, v)} << std::endl;
        throw error("Invalid model");
    }
    const Term_ *e = make_interface_equality(manager, g, v);
    if (e != manager->true_term)
        add_model_constraint(e, true);
}

// g (a member of the class under completion) is its branch or element b:
// b's class becomes part of the class, whose passes visit its members
// from then on, so only a class under completion further up makes g wait
// for it. The value of b when the merged class has one already.
const Term_ *ModelStore::join(const Term_ *g, const Term_ *b, bool *blocked)
{
    bool waits = being_completed(b);
    bind(g, b);
    const Term_ *v = complete(b, true);
    if (!v && waits)
        *blocked = true;
    return v;
}

bool ModelStore::same_value(const Term_ *a, const Term_ *b)
{
    if (a == b)
        return true;
    if (a->symbol->get_output_type() == manager->bool_type)
        return false;
    ModelScope scope(manager, &simplifier, theory_config());
    return manager->make_equal(a, b) == manager->true_term;
}

// The value g's structure gives once its arguments have values, completing
// them; null with *blocked set when an argument stays open (a cycle
// through classes under completion). An if-then-else whose condition has a
// value is merged with its branch first, so that the two classes are one
// even when the branch's value is not known yet.
const Term_ *ModelStore::fold(const Term_ *g, bool *blocked)
{
    const Term_ *T = manager->true_term, *F = manager->false_term;
    if (manager->is_term_ite(g->symbol)) {
        const Term_ *c = truth(g->children[0]);
        if (c != T && c != F) {
            *blocked = true;
            waited = 0;
            return nullptr;
        }
        const Term_ *b = g->children[c == T ? 1 : 2];
        if (b->symbol->get_output_type() == manager->bool_type)
            return truth(b);
        tell(b);
        if (representative(b) == representative(g))
            return nullptr;
        return join(g, b, blocked);
    }
    if (manager->is_array_read(g->symbol))
        return fold_read(g, blocked);
    // A member over its own class (x = 0 + x once 0 is known) holds for the
    // value the class gets otherwise: it neither decides the class nor
    // makes it wait.
    if (known(g))
        for (uint64_t k = 0; k < g->arity(); ++k)
            if (known(g->children[k]) && representative(g->children[k]) == representative(g))
                return nullptr;
    std::vector<const Term_ *> values;
    values.reserve(g->arity());
    for (uint64_t k = 0; k < g->arity(); ++k) {
        const Term_ *a = g->children[k];
        bool boolean = a->symbol->get_output_type() == manager->bool_type;
        const Term_ *v = boolean ? truth(a) : complete(a, true);
        if (!v) {
            *blocked = true;
            if (boolean)
                waited = 0;
            return nullptr;
        }
        values.push_back(v);
    }
    return fold_values(g, values);
}

// A read a[j]: the index first; then the read follows the array's class
// down to what decides it: a value, a constant array, a write at an index
// of the same value (the element) or of another value (the read of the
// array written to, merged with this one), an if-then-else (merged with
// its branch), also for an array under completion. A read of an array
// that nothing decides waits for the array's value, which is made first
// unless the array is under completion itself.
const Term_ *ModelStore::fold_read(const Term_ *r, bool *blocked)
{
    TermManager *m = manager;
    const Term_ *T = m->true_term, *F = m->false_term;
    const Term_ *j = r->children[1];
    const Term_ *jv = complete(j, true);
    if (!jv) {
        *blocked = true;
        return nullptr;
    }
    const Term_ *read = r;
    std::vector<const Term_ *> members, visited;
    for (;;) {
        const Term_ *a = read->children[0];
        if (const Term_ *av = class_value(a))
            return fold_values(read, {av, jv});
        model_solver->get_congruence_class(a, members);
        // Writes that lead back to an array met before (a cycle of writes
        // at other indices) decide nothing more.
        bool again = false;
        for (const Term_ *x : visited)
            again = again || representative(x) == representative(a);
        visited.push_back(a);
        const Term_ *next = nullptr;
        bool merged = false;
        // A constant array of the read itself (its element is in the read's
        // class: a = const(a[i])) decides the read only when no other
        // member does: the engine's value of the array, a write chain in
        // the class, may give the element, where the constant array leads
        // back to the read and the cycle would end in a fresh element.
        const Term_ *own_const = nullptr;
        for (const Term_ *g : members) {
            if (m->is_array_const(g->symbol)) {
                tell(g->children[0]);
                if (representative(g->children[0]) == representative(r)) {
                    if (!own_const)
                        own_const = g;
                    continue;
                }
                return join(r, g->children[0], blocked);
            }
            if (m->is_array_write(g->symbol)) {
                const Term_ *iv = complete(g->children[1], true);
                if (!iv)
                    continue;
                if (same_value(iv, jv)) {
                    // A write of the read itself (an engine's value of the
                    // array lists its reads) tells nothing.
                    tell(g->children[2]);
                    if (representative(g->children[2]) == representative(r))
                        continue;
                    return join(r, g->children[2], blocked);
                }
                if (again || representative(g->children[0]) == representative(a))
                    continue;
                next = arr::make_read(m, g->children[0], j);
                break;
            }
            if (m->is_term_ite(g->symbol)) {
                const Term_ *c = truth(g->children[0]);
                if (c == T || c == F) {
                    const Term_ *b = g->children[c == T ? 1 : 2];
                    tell(b);
                    if (representative(b) != representative(a)) {
                        bind(g, b);
                        merged = true;
                        break;
                    }
                }
            }
        }
        if (merged)
            continue;
        if (next) {
            tell(next);
            // The element of a constant array.
            if (!m->is_array_read(next->symbol) || next->children[1] != j)
                return join(r, next, blocked);
            bind(r, next);
            read = next;
            continue;
        }
        if (own_const) {
            // The array may be a read of another array whose writes hold
            // its value (the engine's value of an array of arrays): that
            // element joins the class, and its writes decide the read.
            bool found = false;
            for (const Term_ *g : members)
                if (m->is_array_read(g->symbol) && (found = join_written_element(g)))
                    break;
            if (found) {
                visited.pop_back();
                continue;
            }
            return join(r, own_const->children[0], blocked);
        }
        // Nothing decides the array: it gets its value, then the read; an
        // array under completion decides the read once it has its value.
        if (being_completed(a)) {
            // A member that reads an array of another class (an array of
            // arrays) may still give the array its value: the read waits
            // for it rather than take a fresh element.
            for (const Term_ *g : members)
                if (m->is_array_read(g->symbol) && !being_completed(g->children[0]))
                    *blocked = true;
            return nullptr;
        }
        size_t size = members.size();
        const Term_ *av = complete(a, true);
        if (!av) {
            // An array left open may have joined a class that decides the
            // read (its branch, a write of its theory value): its members
            // are looked at again.
            model_solver->get_congruence_class(a, members);
            if (members.size() == size)
                return nullptr;
            visited.pop_back();
            continue;
        }
        return fold_values(read, {av, jv});
    }
}

// Merges the read g = b[k] with the element that b's writes hold at k's
// value, following the writes at other indices down to their base arrays;
// nothing is completed but the indices. True when g's class grew.
bool ModelStore::join_written_element(const Term_ *g)
{
    TermManager *m = manager;
    const Term_ *kv = complete(g->children[1], true);
    if (!kv)
        return false;
    std::vector<const Term_ *> members, visited;
    const Term_ *b = g->children[0];
    for (;;) {
        if (!known(b))
            return false;
        for (const Term_ *x : visited)
            if (representative(x) == representative(b))
                return false;
        visited.push_back(b);
        model_solver->get_congruence_class(b, members);
        const Term_ *base = nullptr;
        for (const Term_ *w : members) {
            if (!m->is_array_write(w->symbol))
                continue;
            const Term_ *iv = complete(w->children[1], true);
            if (!iv)
                continue;
            if (same_value(iv, kv)) {
                const Term_ *e = w->children[2];
                tell(e);
                if (representative(e) == representative(g))
                    return false;
                bind(g, e);
                return true;
            }
            if (!base && representative(w->children[0]) != representative(b))
                base = w->children[0];
        }
        if (!base)
            return false;
        b = base;
    }
}

// The passes over a class's members, in order: values; interpreted members
// (their value follows from their arguments); reads; applications of
// uninterpreted functions (their arguments valued, congruence may decide
// them). *blocked is set when an interpreted member or a read that an
// array's structure decides could not be valued: the class then waits.
const Term_ *ModelStore::complete_member(const Term_ *g, int pass, bool *blocked)
{
    SymbolTag::tag tag = manager->get_tag(g->symbol);
    switch (pass) {
    case 0:
        return is_good_model_value(g) ? normal_value(g) : nullptr;
    case 1:
        if (g->arity() == 0 || tag == 0 || tag == SymbolTag::ARRAY_READ || is_good_model_value(g))
            return nullptr;
        if (tag == SymbolTag::ARRAY_WRITE) {
            // A write over its own class holds its element at its index (a
            // cell of the class's value); one over a class under completion
            // waits for that class's value.
            tell(g->children[0]);
            if (representative(g->children[0]) == representative(g))
                return nullptr;
            if (being_completed(g->children[0])) {
                *blocked = true;
                return nullptr;
            }
        }
        return fold(g, blocked);
    case 2:
        return tag == SymbolTag::ARRAY_READ ? fold_read(g, blocked) : nullptr;
    case 3: {
        if (tag != 0 || g->arity() == 0)
            return nullptr;
        bool ignored = false;
        const Term_ *v = fold(g, &ignored);
        if (v && known(v))
            if (const Term_ *w = class_value(v))
                return w;
        return class_value(g);
    }
    default:
        return nullptr;
    }
}

const Term_ *ModelStore::complete(const Term_ *t, bool fresh)
{
    if (t->symbol->get_output_type() == manager->bool_type)
        return truth(t);
    if (is_good_model_value(t))
        return normal_value(t);
    tell(t);
    if (const Term_ *v = class_value(t))
        return v;
    if (being_completed(t))
        return nullptr;
    if (failed[fresh].count(representative(t))) {
        waited = 0;
        return nullptr;
    }
    // A class that could not be valued stays so while the outermost
    // completion runs (what it waits for is under completion further up):
    // it is not explored again from every term that needs it.
    struct Outermost {
        ModelStore *store;
        bool outer;
        ~Outermost()
        {
            if (outer) {
                store->failed[0].clear();
                store->failed[1].clear();
            }
        }
    } outermost{this, completing.empty()};
    CompletingScope scope(completing, t);
    // What this class waits for is kept apart from what its callers wait
    // for. A class valued settles its waits; one left open makes its
    // callers wait for what it waited for further up, or, when it waited
    // for itself only, for a class that is gone (unknown to them).
    size_t outer = waited;
    waited = no_wait;
    const Term_ *result = complete_class(t, fresh);
    size_t depth = completing.size() - 1;
    if (!result) {
        failed[fresh].insert(representative(t));
        outer = std::min(outer, waited < depth ? waited : 0);
    }
    waited = outer;
    return result;
}

const Term_ *ModelStore::complete_class(const Term_ *t, bool fresh)
{
    // What the classes fix already: the plain evaluation.
    const Term_ *v = get_normalized(representative(t));
    if (is_good_model_value(v))
        return v;
    std::vector<const Term_ *> members;
    bool blocked = false;
    // The passes again when they merged new members into the class (a
    // read decided by the write of another read): those may decide it.
    size_t size = 0;
    for (int pass = 0; pass < 4; ++pass) {
        model_solver->get_congruence_class(t, members);
        if (pass == 0)
            size = members.size();
        else if (pass == 3 && members.size() > size) {
            size = members.size();
            pass = 0;
            continue;
        }
        for (const Term_ *g : members) {
            if (const Term_ *c = class_value(t))
                return c;
            if (log_on(6)) log(6) << "pass " << pass << " member " << g->to_str() << endlog;
            const Term_ *w = complete_member(g, pass, &blocked);
            if (w && is_good_model_value(w)) {
                if (const Term_ *c = class_value(t))
                    return c;
                bind(g, w);
                const Term_ *c = class_value(t);
                return c ? c : w;
            }
        }
    }
    if (const Term_ *c = class_value(t))
        return c;
    // A forced completion breaks a cycle at the class where it closes: the
    // outermost class, or an inner one that waited for nothing further up
    // (a read of a constant array of the read itself). The classes inside
    // it keep waiting for it, and those outside take what its value gives
    // them.
    size_t depth = completing.size() - 1;
    bool closes = depth == 0 || (waited != no_wait && waited >= depth);
    if (!fresh || (blocked && !(forcing && closes)))
        return nullptr;
    // An if-then-else whose condition waits for the cycle (an index chosen
    // by an equality of the arrays it writes) breaks it at the condition:
    // the atom is made false and the class is its else branch. A fresh
    // value would match neither branch.
    if (forcing && completing.size() == 1)
        for (const Term_ *g : members) {
            if (!manager->is_term_ite(g->symbol))
                continue;
            const Term_ *c = g->children[0];
            if (truth(c) || is_bool_structure(manager, c->symbol) || manager->is_constant(c->symbol))
                continue;
            add_model_constraint(c, false);
            bool waits = false;
            const Term_ *w = fold(g, &waits);
            if (const Term_ *cv = class_value(t))
                return cv;
            if (w && is_good_model_value(w)) {
                bind(g, w);
                return class_value(t);
            }
        }
    if (is_array_type(t))
        return free_array_value(t);
    // While the model is built, a class of free terms takes a value no
    // other class has; a term met only by a later query (nothing
    // constrains it) takes the default value of its type.
    if (state == 2 && !building)
        set_abstract_model_value(representative(t), 0, false);
    else
        fresh_counter = set_abstract_model_value(representative(t), fresh_counter, true);
    return class_value(t);
}

const Term_ *ModelStore::complete_forced(const Term_ *t)
{
    if (const Term_ *v = complete(t, true))
        return v;
    // Every way of valuing the class waits for another class: a fresh value
    // breaks the cycle.
    bool saved = forcing;
    forcing = true;
    const Term_ *v = nullptr;
    try {
        v = complete(t, true);
    } catch (...) {
        forcing = saved;
        throw;
    }
    forcing = saved;
    return v;
}

const Term_ *ModelStore::truth(const Term_ *b)
{
    const Term_ *T = manager->true_term, *F = manager->false_term;
    if (b == T || b == F)
        return b;
    SymbolTag::tag tag = manager->get_tag(b->symbol);
    if (manager->is_constant(b->symbol)) {
        if (const Term_ *v = fixed_value(b))
            return v;
        // A free Boolean constant.
        model_values[b] = F;
        return F;
    }
    if (is_bool_structure(manager, b->symbol)) {
        std::vector<const Term_ *> values;
        for (uint64_t k = 0; k < b->arity(); ++k) {
            const Term_ *v = truth(b->children[k]);
            if (v != T && v != F)
                return nullptr;
            values.push_back(v);
        }
        const Term_ *v = fold_values(b, values);
        return v == T || v == F ? v : nullptr;
    }
    // An atom: its class may be true or false already.
    tell(b);
    const Term_ *r = representative(b);
    if (r == T || r == F)
        return r;
    bool blocked = false;
    const Term_ *w = fold(b, &blocked);
    r = representative(b);
    if (r == T || r == F)
        return r;
    if (w == T || w == F) {
        add_model_constraint(b, w == T);
        return w;
    }
    if (tag == 0 && b->arity() > 0) {
        // A predicate whose arguments have values and that congruence
        // leaves open: true.
        add_model_constraint(b, true);
        return T;
    }
    return nullptr;
}

const Term_ *ModelStore::free_array_value(const Term_ *t)
{
    TermManager *m = manager;
    const Type *T = t->symbol->get_output_type();
    // A constant array in the class decides it.
    for (auto c = model_solver->congruence_class_begin(t); c != model_solver->congruence_class_end(t); ++c) {
        if (!m->is_array_const((*c)->symbol))
            continue;
        const Term_ *ev = complete((*c)->children[0], true);
        if (!ev)
            return nullptr;
        const Term_ *val;
        {
            ModelScope scope(m, &simplifier, theory_config());
            val = m->make_array_const(T, ev);
        }
        if (const Term_ *cv = class_value(t))
            return cv;
        bind(t, val);
        return class_value(t);
    }
    // The reads and writes the model solver knows.
    std::vector<const Term_ *> reps, members, reads, writes;
    model_solver->get_all_representatives(reps);
    for (const Term_ *r : reps) {
        model_solver->get_congruence_class(r, members);
        for (const Term_ *x : members) {
            if (m->is_array_read(x->symbol))
                reads.push_back(x);
            else if (m->is_array_write(x->symbol))
                writes.push_back(x);
        }
    }
    // Cells of t: index value -> element value. Walk the arrays that t
    // agrees with outside some indices (through writes, both ways): the
    // reads of each and the writes into each hold on t outside the indices
    // of the writes on the way. An array on the way that has a value
    // already decides t outside those indices.
    std::vector<std::pair<const Term_ *, const Term_ *>> cells;
    auto add_cell = [&](const Term_ *iv, const Term_ *ev) {
        for (const auto &c : cells)
            if (c.first == iv)
                return;
        cells.emplace_back(iv, ev);
    };
    struct Item {
        const Term_ *rep;
        std::vector<const Term_ *> excluded;
    };
    const Term_ *over = nullptr, *base = nullptr;
    std::vector<Item> work{{representative(t), {}}}, walked;
    hsh::HashSet<const Term_ *> seen;
    auto excluded = [](const Item &it, const Term_ *iv) {
        return std::find(it.excluded.begin(), it.excluded.end(), iv) != it.excluded.end();
    };
    while (!work.empty()) {
        Item it = work.back();
        work.pop_back();
        if (!seen.insert(it.rep).second)
            continue;
        walked.push_back(it);
        // A constant array on the way: its element is the base of t (t
        // waits for it when it has no value yet).
        if (!over && !base)
            for (auto c = model_solver->congruence_class_begin(it.rep); c != model_solver->congruence_class_end(it.rep); ++c)
                if (m->is_array_const((*c)->symbol)) {
                    base = complete((*c)->children[0], true);
                    if (!base)
                        return nullptr;
                    break;
                }
        for (const Term_ *w : writes) {
            bool in = representative(w) == it.rep;
            bool over_it = representative(w->children[0]) == it.rep;
            if (!in && !over_it)
                continue;
            // A write whose index or element stays open leaves t open.
            const Term_ *iv = complete(w->children[1], true);
            if (!iv)
                return nullptr;
            if (in && !excluded(it, iv)) {
                const Term_ *ev = complete(w->children[2], true);
                if (!ev)
                    return nullptr;
                add_cell(iv, ev);
            }
            const Term_ *next = in ? representative(w->children[0]) : representative(w);
            if (next == it.rep)
                continue;
            std::vector<const Term_ *> ex = it.excluded;
            ex.push_back(iv);
            if (const Term_ *nv = class_value(next)) {
                if (!over)
                    over = nv;
            } else {
                work.push_back({next, ex});
            }
        }
    }
    // The reads last: the indices and elements of the writes may be reads
    // of these arrays, which their values have just decided.
    for (const Item &it : walked)
        for (const Term_ *r : reads) {
            if (representative(r->children[0]) != it.rep)
                continue;
            const Term_ *iv = complete(r->children[1], true);
            if (!iv || excluded(it, iv))
                continue;
            // A read that nothing else decides folds to what t holds. One
            // of array sort (arrays of arrays) has reads of its own, which
            // a constant array of a fresh element would not keep: when
            // nothing gives t its base, the read is valued from its own
            // cells first (also the read whose completion asked for t's
            // value), and t holds that value at the index.
            const Term_ *ev = complete(r, false);
            if (!ev && !over && !base && is_array_type(r))
                ev = being_completed(r) ? free_array_value(r) : complete(r, true);
            if (ev)
                add_cell(iv, ev);
        }
    if (const Term_ *c = class_value(t))
        return c;
    const Term_ *val = over;
    if (!val) {
        // A constant array of an element no other class has.
        const Term_ *ev = base;
        if (!ev) {
            const Type *E = T->get_component(2);
            std::string name = "..model-arr-const-elem." + T->to_str() + "." + std::to_string(t->id);
            const Term_ *k = m->make_constant(m->make_symbol(name, E));
            ev = complete(k, true);
        }
        if (!ev || !is_good_model_value(ev))
            return nullptr;
        ModelScope scope(m, &simplifier, theory_config());
        val = m->make_array_const(T, ev);
    }
    {
        ModelScope scope(m, &simplifier, theory_config());
        for (const auto &c : cells)
            val = m->make_array_write(val, c.first, c.second);
    }
    if (const Term_ *c = class_value(t))
        return c;
    bind(t, val);
    const Term_ *c = class_value(t);
    return c ? c : val;
}

} // namespace trux
