// The combined model: the EUF classes decide which terms are equal, a
// class holding a shared term takes the value its owning theory gives, a
// class without one keeps its EUF value. The model computer serves the
// array solver while it builds its own model.
#include "smt/combination/theorymanager.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/euf/cardinalitychecker.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/terms/termmanager.h"

namespace trux {

void TheoryManager::build_model()
{
    if (enabled[EUF] && cardinality_checker)
        cardinality_checker->begin_build_model();
    do_build_model();
    if (enabled[EUF] && cardinality_checker)
        cardinality_checker->end_build_model();
}

void TheoryManager::do_build_model()
{
    if (enabled[EUF])
        get_euf_solver()->build_model(interface_terms);
    for (int i = 1; i < NUM_SOLVERS; ++i)
        if (enabled[i])
            solvers[i]->build_model();
}

const Term_ *TheoryManager::do_get_model_value(const Term_ *t)
{
    const Term_ *result = nullptr;
    if (interface_terms.count(t)) {
        for (int i = 1; i < NUM_SOLVERS; ++i)
            if (enabled[i])
                if (const Term_ *v = solvers[i]->get_model_value(t))
                    result = v;
        return result;
    }
    auto it = term_marks.find(t);
    if (it == term_marks.end()) {
        // A term no solver marked (an arithmetic constant that only occurs
        // in equalities between constants): a solver beside EUF for which it
        // is not alien answers.
        for (int i = 1; i < NUM_SOLVERS; ++i)
            if (enabled[i] && !solvers[i]->is_euf_extension() && !solvers[i]->is_alien(t))
                if (const Term_ *v = solvers[i]->get_model_value(t))
                    result = v;
        return result;
    }
    uint16_t mask = it->second.mask;
    for (int i = 1; i < NUM_SOLVERS; ++i) {
        if (!enabled[i])
            continue;
        int bit = solvers[i]->is_euf_extension() ? 0 : 1;
        if (!((mask >> bit) & 1))
            continue;
        if (const Term_ *v = solvers[i]->get_model_value(t))
            result = v;
    }
    return result;
}

const Term_ *TheoryManager::get_model_value(const Term_ *t)
{
    // Every array term takes its value from the array solver, which builds
    // one per congruence class; marks only cover constant-like arrays, so
    // an array made by an uninterpreted function would otherwise get none.
    if (enabled[ARR]) {
        const Type *ty = t->symbol->get_output_type();
        if (ty->components.size() == 3 && ty->components[0] == term_manager->array_ctor_type)
            if (const Term_ *v = solvers[ARR]->get_model_value(t))
                return v;
    }
    if (!enabled[EUF]) {
        const Term_ *result = nullptr;
        for (int i = 1; i < NUM_SOLVERS; ++i)
            if (enabled[i])
                if (const Term_ *v = solvers[i]->get_model_value(t))
                    result = v;
        return result ? result : t;
    }
    EufSolverInterface *euf = get_euf_solver();
    if (config->interface_eq_policy == 3) {
        if (const Term_ *v = do_get_model_value(t))
            return v;
        // A term the closure never saw (an integer that only the linear
        // solver knows) is its own class, as below.
        const Term_ *r = euf->get_model_value(t);
        return r ? r : t;
    }
    const Term_ *r = euf->get_model_value(t);
    if (!r) {
        // A term the closure never saw is its own class.
        r = t;
    }
    if (const Term_ *v = do_get_model_value(r))
        return v;
    const std::vector<const Term_ *> *cls = euf->get_model_congruence_class(r);
    if (!cls || cls->empty())
        return r;
    for (const Term_ *m : *cls)
        if (const Term_ *v = do_get_model_value(m))
            return v;
    return r;
}

// --- model computer for the array solver ------------------------------------------

bool TManagerModelComputer::compute()
{
    bool was = stale;
    if (stale) {
        // The engines that read their values from the Boolean engine's
        // saved model (the eager bit-vector solver) must see the current
        // complete assignment, not the model of an earlier search.
        if (owner->dpll)
            owner->dpll->build_model();
        uint8_t saved = owner->enabled[arr_index];
        owner->enabled[arr_index] = 0;
        try {
            owner->build_model();
        } catch (...) {
            owner->enabled[arr_index] = saved;
            throw;
        }
        owner->enabled[arr_index] = saved;
        stale = false;
    }
    return was;
}

TheorySolver *TManagerModelComputer::pick_solver(const Term_ *t)
{
    for (int i = 0; i < TheoryManager::NUM_SOLVERS; ++i) {
        TheorySolver *s = owner->solvers[i];
        if (owner->enabled[i] && !s->is_euf_extension() && !is_alien_type(s, t->symbol))
            return s;
    }
    if (owner->enabled[TheoryManager::EUF])
        return owner->solvers[TheoryManager::EUF];
    return nullptr;
}

const Term_ *TManagerModelComputer::operator()(const Term_ *t)
{
    uint8_t saved = owner->enabled[arr_index];
    owner->enabled[arr_index] = 0;
    const Term_ *result;
    try {
        if (owner->term_manager->get_tag(t->symbol) == SymbolTag::ARRAY_READ) {
            TheorySolver *s = pick_solver(t);
            result = s ? s->get_model_value(t) : nullptr;
            // A later solver with a value of the read has the last word, as
            // in the manager's own model values: the non-linear solver,
            // whose model the linear solver's abstraction of the products
            // only approximates.
            for (int i = TheoryManager::NUM_SOLVERS; result && i-- > 0;) {
                TheorySolver *o = owner->solvers[i];
                if (o == s)
                    break;
                if (!owner->enabled[i] || o->is_euf_extension())
                    continue;
                if (const Term_ *v = o->get_model_value(t)) {
                    result = v;
                    break;
                }
            }
            // A read the owning theory does not know takes its value from
            // its congruence class.
            if (!result)
                result = owner->get_model_value(t);
        } else {
            result = owner->get_model_value(t);
        }
    } catch (...) {
        owner->enabled[arr_index] = saved;
        throw;
    }
    owner->enabled[arr_index] = saved;
    return result;
}

int TManagerModelComputer::get_hint(const Term_ *t)
{
    if (!owner->term_manager->is_array_read(t->symbol))
        return -1;
    TheorySolver *s = pick_solver(t);
    return s ? s->get_model_value_hint(t) : -1;
}

void TManagerModelComputer::notify(const Term_ *t)
{
    bool any = false;
    for (int i = 0; i < TheoryManager::NUM_SOLVERS; ++i) {
        TheorySolver *s = owner->solvers[i];
        if (!owner->enabled[i] || s->is_euf_extension() || is_alien_type(s, t->symbol))
            continue;
        TheoryManager::TSolverIndexSet &m = owner->term_marks[t];
        if ((m.mask >> i) & 1)
            continue;
        m.mask = static_cast<uint16_t>(m.mask | (1u << i));
        ++m.count;
        owner->tcomb_trail.push_back(TheoryManager::TCombUndoFrame{i, t, nullptr, 2});
        s->notify_interface_term(t);
        owner->tcomb_trail.push_back(TheoryManager::TCombUndoFrame{0, t, nullptr, 1});
        any = true;
    }
    if (any)
        owner->interface_terms.insert(t);
}

bool TManagerModelComputer::is_alien_type(TheorySolver *s, const Symbol *f)
{
    const Type *T = f->get_output_type();
    const Term_ *&probe = type_probes[T];
    if (!probe) {
        TermManager *m = owner->term_manager;
        probe = m->make_constant(m->make_unique_symbol(".tp2const", T));
    }
    return s->is_alien(probe);
}

const Term_ *TManagerModelComputer::get_base_array_value(const Type *A)
{
    TermManager *m = owner->term_manager;
    const Type *E = A->get_component(2);
    const Term_ *v;
    unsigned long w;
    size_t e, s;
    if (m->is_subtype(E, m->real_type)) {
        v = m->make_number(0);
    } else if (m->is_bv_type(E, &w)) {
        v = m->make_bv_number(0, w);
    } else if (m->is_fp_type(E, &e, &s)) {
        v = m->make_fp_bits_number(QNumber(0), e, s);
    } else if (E == m->get_fprounding_type()) {
        v = m->make_constant(m->get_fprounding_even());
    } else if ((E->components.size() == 3 && E->get_component(0) == A->get_component(0))) {
        v = get_base_array_value(E);
    } else {
        v = m->make_constant(m->make_symbol("@_arr_zero_" + E->to_str(), E));
    }
    return m->make_array_const(A, v);
}

} // namespace trux
