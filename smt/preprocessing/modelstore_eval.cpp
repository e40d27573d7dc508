// Model store: evaluation of a term under the model (every non-Boolean
// application merged with the class of its value), model facts and
// consistency tests, and values for the classes the model leaves open.
#include "smt/preprocessing/modelstore.h"

#include "smt/euf/eufsolver.h"
#include "smt/preprocessing/modelvalues.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/termmanager.h"
#include "smt/terms/termnormalizer.h"
#include "smt/combination/theorymanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <vector>

namespace trux {

namespace {

bool is_bool_structure(const TermManager *m, const Symbol *s)
{
    int tag = m->get_tag(s);
    return tag >= SymbolTag::TRUE && tag <= SymbolTag::IFF;
}

} // namespace

bool ModelStore::is_good_model_value(const Term_ *t) const
{
    return trux::is_good_model_value(manager, t);
}

// An integer term may share its class with a rational one (floor(q) with
// the quotient q when q is whole): a rational representative cannot take an
// integer term's place among the arguments of an integer operation, and the
// term is then evaluated by its own structure.
bool ModelStore::can_stand_for(const Term_ *r, const Term_ *t) const
{
    return t->symbol->get_output_type() != manager->int_type || r->symbol->get_output_type() == manager->int_type;
}

bool ModelStore::should_tell_to_model_solver(const Term_ *t) const
{
    if (is_bool_structure(manager, t->symbol))
        return false;
    if (manager->is_constant(t->symbol))
        return t->symbol->get_output_type() != manager->bool_type;
    return true;
}

// Values are recomputed on every evaluation, so that the merges made in the
// model solver since the last one are seen. The cache is emptied entry by
// entry through its keys: clearing the table walks every bucket it ever
// grew to.
const Term_ *ModelStore::get_normalized(const Term_ *t, bool normalize)
{
    ModelTermSimplifier simp(manager, theory_config());
    for (const Term_ *k : eval_keys)
        eval_cache.erase(k);
    eval_keys.clear();
    eval_stack.clear();
    in_progress.clear();
    if (normalize && normalizer) {
        RewriteStack::Mute mute(rewrite_stack);
        t = (*normalizer)(t);
    }
    eval_cache[manager->true_term] = manager->true_term;
    eval_cache[manager->false_term] = manager->false_term;
    eval_keys.push_back(manager->true_term);
    eval_keys.push_back(manager->false_term);
    const bool trace = log_on(4);
    if (trace)
        log(4) << "get normalized: " << t->id << endlog;
    const Type *bool_type = manager->bool_type;
    const Symbol *const structure[] = {manager->true_symbol, manager->false_symbol, manager->and_symbol,
                                       manager->or_symbol,   manager->not_symbol,   manager->iff_symbol};
    auto plain = [&](const Term_ *a) {
        const Symbol *s = a->symbol;
        for (const Symbol *b : structure)
            if (s == b)
                return true;
        return s->arity == 0 && s->type == bool_type && manager->is_constant(s);
    };
    if (!plain(t)) {
        tell(t);
        t = representative(t);
    }
    eval_stack.push_back(t);
    std::vector<const Term_ *> &args = eval_args;
    while (!eval_stack.empty()) {
        const Term_ *g = eval_stack.back();
        if (eval_cache.count(g)) {
            eval_stack.pop_back();
            continue;
        }
        in_progress.insert(g);
        args.clear();
        bool ready = true;
        for (uint64_t i = 0; i < g->arity(); ++i) {
            const Term_ *a = g->children[i];
            const Term_ *use = a;
            if (!plain(a)) {
                tell(a);
                const Term_ *r = representative(a);
                if (!in_progress.count(r) && can_stand_for(r, a))
                    use = r;
            }
            auto it = eval_cache.find(use);
            if (it != eval_cache.end()) {
                args.push_back(it->second);
            } else {
                eval_stack.push_back(use);
                ready = false;
            }
        }
        if (!ready)
            continue;
        if (trace)
            log(4) << "normalizing: " << g->id << endlog;
        eval_stack.pop_back();
        in_progress.erase(g);
        const Term_ *v;
        if (manager->is_constant(g->symbol) && g->symbol->get_output_type() == manager->bool_type) {
            const Term_ *f = fixed_value(g);
            v = f ? f : g;
        } else {
            v = transcendental_value(g->arity() == 0 ? g : manager->make_term(g->symbol, args));
            if (should_tell_to_model_solver(v)) {
                tell(v);
                const Term_ *r = representative(v);
                if (can_stand_for(r, v))
                    v = r;
            }
            if (v != g && v->symbol->get_output_type() != manager->bool_type)
                add_model_constraint(make_interface_equality(manager, g, v), true);
        }
        eval_cache[g] = v;
        eval_keys.push_back(g);
    }
    return eval_cache[t];
}

void ModelStore::add_model_constraint(const Term_ *atom, bool polarity)
{
    tell(atom);
    model_solver->push_constraint(atom, polarity);
    if (model_solver->check())
        return;
    std::vector<const Term_ *> conflict;
    bool nf = false;
    proof::release(model_solver->get_conflict(conflict, nf));
    // The conflict is a diagnostic of the solver: it goes to the log, never
    // to the standard output of the program that embeds the solver (the
    // SMT IC3 preimage whose model-based projection fails on a linearized
    // model printed it between zelk's own lines before its fallback ran).
    if (log_on(2)) {
        log(2) << "inconsistent fact, conflict:" << endlog;
        for (size_t i = 0; i < conflict.size(); ++i) {
            const Term_ *c = (i == 0 && nf) ? manager->make_not(conflict[i]) : conflict[i];
            log(2) << outterm{manager, c} << endlog;
        }
    }
    throw error("Invalid model");
}

bool ModelStore::unmergeable_terms(const Term_ *a, const Term_ *b)
{
    const Term_ *e = make_interface_equality(manager, a, b);
    model_solver->push_checkpoint();
    tell(e);
    model_solver->push_constraint(e, true);
    bool ok = model_solver->check();
    model_solver->backtrack(1);
    return !ok;
}

const Term_ *ModelStore::default_value(const Type *t)
{
    if (t == manager->bool_type)
        return manager->false_term;
    if (t == manager->get_fprounding_type())
        return manager->make_constant(manager->get_fprounding_even());
    if (t == manager->int_type || t == manager->real_type || manager->is_bv_type(t) || manager->is_fp_type(t))
        return make_number(0, t);
    // Types without numerals: the type's default abstract value.
    return get_abstract_model_value(manager->make_constant(manager->make_unique_symbol(".default", t)));
}

const Term_ *ModelStore::assign_free_constants(const Term_ *t, int32_t *cp)
{
    // The terminals of t, arguments before the terms that contain them.
    std::vector<const Term_ *> terminals;
    struct Collect {
        TermManager *mgr;
        std::vector<const Term_ *> *out;
        int visit(const Term_ *u, bool preorder)
        {
            if (preorder)
                return DESCEND;
            SymbolTag::tag tag = mgr->get_tag(u->symbol);
            if ((tag == 0 && (mgr->is_constant(u->symbol) || mgr->is_uninterpreted_function(u->symbol))) ||
                tag == SymbolTag::ITE)
                out->push_back(u);
            return DESCEND;
        }
    } collect{manager, &terminals};
    TermVisitor<Collect> walker(&collect);
    walker.visit(t, false);
    bool whole_completed = false;
    for (const Term_ *x : terminals) {
        if (known(x)) {
            const Term_ *v = get_normalized(representative(x));
            if (!is_good_model_value(v)) {
                // An open array class is valued from the reads and writes
                // that hold on it (the structural completion), not by a
                // constant array of a fresh element: reached from the replay
                // or a query, the constant array disagreed with reads of the
                // array at other indices whose classes already had values
                // (a refuted model: d0 = ((as const (Array U Int)) 1) under
                // (> (select d0 e) i0) and a sum over the reads of d0 at e).
                // An open if-then-else likewise takes its selected branch's
                // value: its class's representative may be another member,
                // and a fresh value gave (ite (= a1 a0) #x2 #x9) the value 3
                // with a1 and a0 distinct (tests ArrayScripts.ValuesAgreeWithTheModel,
                // ReadsAtAbstractIndices, FreeInputsAtTheEdgesOfTheRules,
                // ReadsOfAnArrayUnderCompletionWaitForItsValue and
                // ModelStore.OpenArrayTerminalsKeepTheirReadsValues).
                // The term is completed as a whole first: an array
                // completed on its own, as the outermost class, broke the
                // cycle through a read of itself at an if-then-else index
                // by deciding the if-then-else's condition, and its reads
                // then disagreed with its value (get-value of
                // (select a0 (_ +zero 3 3)) and (select a0 (fp #b0 #b100 #b01))
                // gave two values with a0 a constant array, replaying
                // e1 := (select (store (store a0 ...) ...) (ite (= (select a0 ...) (select a0 ...)) ...));
                // the floating-point case of ArrayScripts.ValuesAgreeWithTheModel).
                if (is_array_type(x) || manager->is_term_ite(x->symbol)) {
                    if (!whole_completed) {
                        whole_completed = true;
                        complete_forced(t);
                    }
                    if (!is_good_model_value(get_normalized(representative(x))))
                        complete_forced(x);
                    continue;
                }
                if (cp)
                    *cp = set_abstract_model_value(v, *cp, true);
                else
                    set_abstract_model_value(v, 0, false);
            }
            continue;
        }
        const Term_ *v = get_normalized(x);
        if (is_good_model_value(v)) {
            model_values[x] = v;
        } else if (!model_values.count(v)) {
            const Term_ *d = default_value(x->symbol->get_output_type());
            model_values[v] = d;
            model_values[x] = d;
            // The model solver learns the default too: recorded only in
            // model_values, z would be 0 while concat(z, 3) is evaluated
            // over the open z and fixed at the default 0 as well.
            if (x->symbol->get_output_type() != manager->bool_type)
                add_model_constraint(make_interface_equality(manager, x, d), true);
        }
    }
    const Term_ *v = get_normalized(known(t) ? representative(t) : t);
    // An array that its terminals' values leave open (a write over a read
    // of an array whose class waits for this one) is valued from the reads
    // and writes that hold on it, and stays open when they cannot value it
    // yet: the completion values its class once what it waits for has a
    // value. The default of an array type is an abstract constant, no array
    // value: asserted for a1's replacement (store (select o i2) i1 e0), the
    // model defined a1 as (as @0 (Array I E)) and read an element @1 of E
    // out of it (test ArrayScripts.OpenArrayReplacementsTakeNoAbstractDefault).
    if (!is_good_model_value(v) && is_array_type(t)) {
        if (const Term_ *c = complete_forced(t))
            v = c;
        if (!is_good_model_value(v))
            return v;
    }
    if (is_good_model_value(v)) {
        model_values[t] = v;
        return v;
    }
    const Term_ *d = default_value(t->symbol->get_output_type());
    model_values[v] = d;
    model_values[t] = d;
    add_model_constraint(make_interface_equality(manager, t, d), true);
    return d;
}

int32_t ModelStore::set_abstract_model_value(const Term_ *t, int32_t c, bool fresh)
{
    const Type *T = t->symbol->get_output_type();
    TermManager *m = manager;
    if (T == m->bool_type) {
        if (t != m->true_term && t != m->false_term)
            add_model_constraint(t, true);
        return c;
    }
    if (T == m->int_type || T == m->real_type || m->is_bv_type(T) || m->is_fp_type(T)) {
        if (m->is_number(t->symbol) || is_good_model_value(t))
            return c;
        QNumber size;
        const Term_ *n;
        if (m->is_bv_type(T) && m->is_finite_domain_type(T, &size)) {
            if (fresh) {
                n = nullptr;
                int32_t i = c;
                for (; QNumber(static_cast<long>(i)) < size; ++i) {
                    const Term_ *k = make_number(i, T);
                    if (!known(k)) {
                        n = k;
                        break;
                    }
                }
                if (n) {
                    c = i;
                } else {
                    c = i;
                    for (int32_t j = 0; QNumber(static_cast<long>(j)) < size; ++j) {
                        const Term_ *k = make_number(j, T);
                        if (!known(k) || !unmergeable_terms(k, t)) {
                            n = k;
                            break;
                        }
                    }
                    if (!n)
                        throw Exception("Impossible to assign a concrete model value to " + t->to_shallow_str(), false);
                }
            } else {
                n = QNumber(static_cast<long>(c)) < size ? make_number(c, T) : make_number(0, T);
            }
        } else {
            n = make_number(c, T);
            if (fresh) {
                while (known(n))
                    n = make_number(++c, T);
            }
        }
        add_model_constraint(make_interface_equality(m, t, n), true);
        return c;
    }
    if (T->components.size() == 3 && T->get_component(0) == m->array_ctor_type) {
        // A constant array of one element constant per array type (per
        // class when fresh), valued like any open term of the element type.
        // The completion values array classes by their reads and writes
        // itself (modelstore_complete.cpp), and so does
        // assign_free_constants: neither comes here.
        std::string name = "..model-arr-const-elem." + T->to_str();
        if (fresh)
            name += "." + std::to_string(t->id);
        const Term_ *k = m->make_constant(m->make_symbol(name, T->get_component(2)));
        const Term_ *v = get_normalized(k);
        if (!is_good_model_value(v)) {
            c = set_abstract_model_value(k, c, fresh);
            v = get_normalized(k);
        }
        add_model_constraint(make_interface_equality(m, t, m->make_array_const(T, v)), true);
        return c;
    }
    // The rounding modes are a finite domain of four constants, chosen like
    // the values of an enumerated type: an abstract constant in their place
    // would leave every floating-point operation under that mode without a
    // value.
    TermManager::SymbolSet enum_values;
    std::vector<const Symbol *> values;
    if (T == m->get_fprounding_type()) {
        values = {m->get_fprounding_even(), m->get_fprounding_zero(), m->get_fprounding_plus_inf(),
                  m->get_fprounding_minus_inf()};
    } else if (m->is_enum_type(T, &enum_values)) {
        for (const Symbol *s : enum_values)
            values.push_back(s);
    }
    if (!values.empty()) {
        const Term_ *pick = nullptr, *last = nullptr;
        if (fresh) {
            for (const Symbol *s : values) {
                const Term_ *k = m->make_constant(s);
                last = k;
                if (!known(k)) {
                    pick = k;
                    break;
                }
            }
            if (!pick)
                for (const Symbol *s : values) {
                    const Term_ *k = m->make_constant(s);
                    if (!unmergeable_terms(t, k)) {
                        pick = k;
                        break;
                    }
                }
            if (!pick)
                pick = last;
        } else {
            for (const Symbol *s : values) {
                pick = m->make_constant(s);
                break;
            }
        }
        if (pick)
            add_model_constraint(make_interface_equality(m, t, pick), true);
        return c;
    }
    const Term_ *k = m->make_constant(get_abstract(m, T, c));
    if (fresh) {
        while (known(k)) {
            ++c;
            k = m->make_constant(get_abstract(m, T, c));
        }
    }
    add_model_constraint(make_interface_equality(m, t, k), true);
    return c;
}

const Term_ *ModelStore::get_abstract_model_value(const Term_ *t)
{
    const Type *T = t->symbol->get_output_type();
    TermManager *m = manager;
    if (T == m->bool_type)
        return m->true_term;
    if (T == m->int_type || T == m->real_type || m->is_bv_type(T) || m->is_fp_type(T))
        return make_number(0, T);
    auto it = abstract_values.find(T);
    if (it != abstract_values.end())
        return it->second;
    const Symbol *sym = nullptr;
    for (long i = 0;; ++i) {
        std::string name = "@" + std::to_string(i);
        const Symbol *s = m->signature->get_symbol(name.c_str());
        if (!s) {
            sym = m->make_symbol(name, T);
            break;
        }
        if (s->type == T) {
            sym = s;
            break;
        }
    }
    const Term_ *k = m->make_constant(sym);
    abstract_values[T] = k;
    return k;
}

const Term_ *ModelStore::make_number(const QNumber &q, const Type *t)
{
    return model_make_number(manager, q, t);
}

const Term_ *ModelStore::make_number(int n, const Type *t)
{
    return model_make_number(manager, QNumber(static_cast<long>(n)), t);
}

} // namespace trux
