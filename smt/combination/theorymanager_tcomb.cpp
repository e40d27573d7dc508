// Theory combination: interface terms found as atoms are told (every
// change recorded on the combination trail and undone when the atom is
// retracted), and interface equalities on which the theories' models
// disagree, added as new engine atoms after a full Boolean model.
#include "smt/combination/theorymanager.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/ghostfilter.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/logger.h"

#include <algorithm>

namespace trux {

// --- interface-term detection --------------------------------------------------

void TheoryManager::become_interface_term(const Term_ *t, std::vector<const Term_ *> *discovered)
{
    if (!interface_terms.insert(t).second)
        return;
    if (discovered)
        discovered->push_back(t);
    tcomb_trail.push_back(TCombUndoFrame{0, t, nullptr, 1});
}

void TheoryManager::set_mark(const Term_ *t, int bit)
{
    TSolverIndexSet &m = term_marks[t];
    if ((m.mask >> bit) & 1)
        return;
    m.mask = static_cast<uint16_t>(m.mask | (1u << bit));
    ++m.count;
    tcomb_trail.push_back(TCombUndoFrame{bit, t, nullptr, 2});
}

void TheoryManager::record_const_eq(const Term_ *eq, hsh::HashSet<const Term_ *> *fresh)
{
    if (!const_eqs.insert(eq).second)
        return;
    tcomb_trail.push_back(TCombUndoFrame{0, eq, nullptr, 4});
    if (fresh)
        fresh->insert(eq);
    const_eq_index[eq->children[0]].insert(eq);
    const_eq_index[eq->children[1]].insert(eq);
}

void TheoryManager::add_position(const Term_ *t, const Symbol *f, int32_t pos)
{
    if (arg_positions[t].insert(ArgPos{f, pos}).second)
        tcomb_trail.push_back(TCombUndoFrame{pos, t, f, 3});
}

void TheoryManager::InterfaceTermDetector::init()
{
    new_interface_terms.clear();
    new_const_eqs.clear();
    euf_group.clear();
    other_group.clear();
    trail_mark = owner->tcomb_trail.size();
    for (int i = 0; i < NUM_SOLVERS; ++i) {
        if (!owner->enabled[i])
            continue;
        TheorySolver *s = owner->solvers[i];
        (s->is_euf_extension() ? euf_group : other_group).push_back(s);
    }
}

TheorySolver *TheoryManager::InterfaceTermDetector::owner_in(int group, const Term_ *t) const
{
    for (TheorySolver *s : group == 0 ? euf_group : other_group)
        if (!s->is_alien(t))
            return s;
    return nullptr;
}

bool TheoryManager::InterfaceTermDetector::constant_like(const Term_ *t) const
{
    TermManager *m = owner->term_manager;
    return m->is_constant(t->symbol) || m->is_term_ite(t->symbol);
}

void TheoryManager::InterfaceTermDetector::process_args(int g, const Term_ *t, bool positions)
{
    TermManager *m = owner->term_manager;
    for (uint64_t p = 0; p < t->arity(); ++p) {
        const Term_ *c = t->children[p];
        if (owner_in(g, c)) {
            if (constant_like(c)) {
                owner->set_mark(c, g);
                if (owner->term_marks[c].count > 1)
                    owner->become_interface_term(c, &new_interface_terms);
            }
        } else {
            owner->log(4) << "child " << outterm{owner->term_manager, c} << " is alien, so it is " << "an interface term" << endlog;
            owner->become_interface_term(c, &new_interface_terms);
            if (g == 1)
                for (uint64_t k = 0; k < c->arity(); ++k)
                    owner->become_interface_term(c->children[k], &new_interface_terms);
        }
        if (positions) {
            if (m->is_finite_domain_type(c->symbol->get_output_type()) ||
                (owner->model_generation() && m->is_array_read(c->symbol)))
                owner->become_interface_term(c, &new_interface_terms);
            owner->add_position(c, t->symbol, static_cast<int32_t>(p));
        }
    }
}

int TheoryManager::InterfaceTermDetector::visit(const Term_ *t, bool preorder)
{
    if (!preorder)
        return DESCEND;
    TermManager *m = owner->term_manager;
    const Symbol *f = t->symbol;
    bool is_eq = m->is_equality(f);
    if (is_eq && constant_like(t->children[0]) && constant_like(t->children[1])) {
        owner->record_const_eq(t, &new_const_eqs);
        return SKIP_CHILDREN;
    }
    bool any_owner = false;
    for (int g = 0; g < 2; ++g) {
        TheorySolver *o = owner_in(g, t);
        if (!o)
            continue;
        any_owner = true;
        owner->log(4) << outterm{owner->term_manager, t} << " is owned by: " << o->get_name() << endlog;
        if (g == 1) {
            if (m->is_term_ite(f))
                return SKIP_CHILDREN;
            process_args(1, t, false);
        } else {
            if (m->is_term_ite(f) || t->arity() == 0)
                continue;
            process_args(0, t, !is_eq);
            if (is_eq) {
                bool hit = false;
                for (int side = 0; side < 2; ++side) {
                    const Term_ *x = t->children[side], *y = t->children[1 - side];
                    if (y->symbol->arity > 0 && owner_in(0, x)) {
                        owner->add_position(x, y->symbol, -1);
                        hit = true;
                    }
                }
                if (hit) {
                    bool fresh = !owner->const_eqs.count(t);
                    owner->record_const_eq(t, &new_const_eqs);
                    if (fresh)
                        owner->log(4) << "considering extra const eq " << outterm{owner->term_manager, t} << endlog;
                }
            }
        }
    }
    if (m->is_term_ite(f))
        return SKIP_CHILDREN;
    if (!any_owner && is_eq) {
        bool mixed = true;
        for (int i = 0; i < 2; ++i) {
            const Term_ *c = t->children[i];
            if (constant_like(c)) {
                mixed = false;
            } else if (owner->model_generation() && m->is_array_read(c->symbol)) {
                owner->become_interface_term(c, &new_interface_terms);
            }
        }
        if (mixed) {
            owner->log(4) << outterm{owner->term_manager, t} << " is a mixed equality, so both children " << "are interface terms"
                          << endlog;
            owner->become_interface_term(t->children[0], &new_interface_terms);
            owner->become_interface_term(t->children[1], &new_interface_terms);
        }
    }
    return DESCEND;
}

void TheoryManager::InterfaceTermDetector::update_const_eqs()
{
    for (const Term_ *e : new_const_eqs) {
        for (int side = 0; side < 2; ++side) {
            const Term_ *x = e->children[side], *y = e->children[1 - side];
            for (int bit = 0; bit < 2; ++bit) {
                auto it = owner->term_marks.find(y);
                if (it != owner->term_marks.end() && ((it->second.mask >> bit) & 1))
                    owner->set_mark(x, bit);
            }
            auto it = owner->term_marks.find(x);
            if (it != owner->term_marks.end() && it->second.count >= 2)
                owner->become_interface_term(x, &new_interface_terms);
        }
    }
    for (size_t i = trail_mark; i < owner->tcomb_trail.size(); ++i) {
        TCombUndoFrame f = owner->tcomb_trail[i];
        if (f.frame_kind != 2)
            continue;
        auto idx = owner->const_eq_index.find(f.term);
        if (idx == owner->const_eq_index.end())
            continue;
        std::vector<const Term_ *> eqs;
        for (const Term_ *e : idx->second)
            eqs.push_back(e);
        for (const Term_ *e : eqs) {
            const Term_ *y = e->children[0] == f.term ? e->children[1] : e->children[0];
            owner->set_mark(y, f.num);
            if (owner->term_marks[y].count >= 2)
                owner->become_interface_term(y, &new_interface_terms);
        }
    }
}

void TheoryManager::update_interface_terms(const Term_ *atom)
{
    detector.init();
    if (detector.euf_group.empty() || detector.other_group.empty()) {
        log(3) << "theory combination not needed because some theory solvers "
               << "are not enabled, not collecting interface terms" << endlog;
        return;
    }
    // The term manager's shared marks: all clear between walks, and cleared
    // again at the end of this one.
    detector_walker.marks = &term_manager->scratch_flags;
    detector_walker.visit(atom, true);
    detector.update_const_eqs();
    for (const Term_ *t : detector.new_interface_terms)
        for (int i = 0; i < NUM_SOLVERS; ++i)
            if (enabled[i])
                solvers[i]->notify_interface_term(t);
}

// --- interface-equality generation --------------------------------------------

TheoryManager::InterfaceEqIterator::InterfaceEqIterator(TheoryManager *m, bool at_end) : mgr(m)
{
    current = {nullptr, nullptr};
    if (at_end) {
        outer = inner = m->ieq_candidates.end();
        return;
    }
    outer = inner = m->ieq_candidates.begin();
    if (outer == m->ieq_candidates.end())
        return;
    adjust();
}

// Moves the inner position on (to the term after the next outer term when
// the inner one runs out) until do_create_interface_equality accepts the
// pair, or to the end.
void TheoryManager::InterfaceEqIterator::adjust()
{
    auto end = mgr->ieq_candidates.end();
    for (;;) {
        ++inner;
        if (inner == end) {
            ++outer;
            inner = outer;
            if (outer == end || ++inner == end) {
                outer = inner = end;
                current = {nullptr, nullptr};
                return;
            }
        }
        auto p = mgr->do_create_interface_equality(*outer, *inner);
        if (p.first) {
            current = p;
            return;
        }
    }
}

TheoryManager::InterfaceEqIterator &TheoryManager::InterfaceEqIterator::operator++()
{
    adjust();
    return *this;
}

std::pair<const Term_ *, const Term_ *> TheoryManager::do_create_interface_equality(const Term_ *a, const Term_ *b)
{
    const Type *ta = a->symbol->get_output_type(), *tb = b->symbol->get_output_type();
    if (!term_manager->is_subtype(ta, tb) && !term_manager->is_subtype(tb, ta))
        return {nullptr, nullptr};
    // Compound sorts are subtypes component by component (an array from
    // integers to integers is one of the arrays from integers to reals), but
    // only numbers of the two arithmetic sorts can be equated: the equality
    // of two arrays is typed by the sort of its first argument.
    if (ta != tb && !(term_manager->is_subtype(ta, term_manager->real_type) &&
                      term_manager->is_subtype(tb, term_manager->real_type)))
        return {nullptr, nullptr};
    if (term_manager->is_number(a->symbol) && term_manager->is_number(b->symbol))
        return {nullptr, nullptr};
    log(3) << "creating interface equality: " << "[" << a->id << ":" << b->id << "] " << a->to_shallow_str()
           << " <-> " << b->to_shallow_str() << endlog;
    return {a, b};
}

bool TheoryManager::check_same_args(const Term_ *a, const Term_ *b)
{
    if (!config->pairwise_interface_eq)
        return true;
    if (scan_all_pairs)
        return true;
    if (arg_positions.empty())
        return false;
    EufSolverInterface *euf = get_euf_solver();
    for (auto i = euf->congruence_class_begin(a); i != euf->congruence_class_end(a); ++i) {
        auto p1 = arg_positions.find(*i);
        if (p1 == arg_positions.end())
            continue;
        for (auto j = euf->congruence_class_begin(b); j != euf->congruence_class_end(b); ++j) {
            auto p2 = arg_positions.find(*j);
            if (p2 == arg_positions.end())
                continue;
            for (const ArgPos &ap : p1->second) {
                if (ap.position >= 0 && p2->second.count(ap)) {
                    log(4) << "terms " << outterm{term_manager, *i} << " and " << outterm{term_manager, *j} << " arguments of "
                           << ap.symbol->name << " in position " << ap.position << endlog;
                    return true;
                }
            }
        }
    }
    return false;
}

bool TheoryManager::tell_interface_equality_to_classifier(int var, const Term_ *eq)
{
    std::vector<int> g1 = classifier->get_compatible_groups(eq->children[0], false);
    std::vector<int> g2 = classifier->get_compatible_groups(eq->children[1], false);
    bool added = false;
    size_t i = 0, j = 0;
    while (i < g1.size() && j < g2.size()) {
        if (g1[i] < g2[j]) {
            ++i;
        } else if (g2[j] < g1[i]) {
            ++j;
        } else {
            classifier->add_atom(var, g1[i]);
            added = true;
            ++i;
            ++j;
        }
    }
    return added;
}

bool TheoryManager::get_interface_eqs_model(std::vector<const Term_ *> &eqs, int relax)
{
    EufSolverInterface *euf = get_euf_solver();
    // The eager bit-vector solver answers from the Boolean engine's saved
    // model, which is that of an earlier assignment until it is copied
    // again: the values grouped here must be those of this assignment.
    if (dpll)
        dpll->build_model();
    bool ext = false;
    for (int i = 1; i < NUM_SOLVERS; ++i)
        ext = ext || (enabled[i] && solvers[i]->is_euf_extension());
    if (ext)
        euf->build_model(interface_terms);
    else
        euf->build_abstract_model();
    bool found_new = false;
    // Appends x = y; true when the batch is full.
    auto collect = [&](const Term_ *x, const Term_ *y) {
        if (!relax && !classifier->are_compatible(x, y, false))
            return false;
        const Term_ *e = make_interface_equality(term_manager, x, y);
        if (dpll->proxy_for_term(e) == -1)
            found_new = true;
        eqs.push_back(e);
        return eqs.size() > interface_eq_batch_limit;
    };
    std::vector<std::pair<const Term_ *, const Term_ *>> values;
    // Value to the candidates that have it, in the set's order; the lists
    // are walked in the table's order.
    hsh::HashMap<const Term_ *, std::vector<const Term_ *>> groups;
    hsh::HashMap<const Term_ *, size_t> first_in_class;
    for (int i = 1; i < NUM_SOLVERS; ++i) {
        if (!enabled[i])
            continue;
        TheorySolver *s = solvers[i];
        s->build_model();
        values.clear();
        groups.clear();
        for (const Term_ *c : ieq_candidates) {
            const Term_ *v = s->get_model_value(c);
            if (!v)
                continue;
            values.emplace_back(c, v);
            groups[v].push_back(c);
        }
        if (config->eq_propagation) {
            for (auto &g : groups) {
                const std::vector<const Term_ *> &l = g.second;
                for (size_t a = 0; a < l.size(); ++a)
                    for (size_t b = a + 1; b < l.size(); ++b)
                        if (check_same_args(l[a], l[b]) && collect(l[a], l[b]))
                            return found_new;
            }
            continue;
        }
        // Without equality propagation the candidates are all the interface
        // terms, not one per EUF class, and both kinds of disagreement
        // count. Pairs inside one EUF class that this model agrees with have
        // nothing to settle: taken in, they would fill the batch before any
        // pair that disagrees, and the disagreements would never be made.
        for (auto &g : groups) {
            const std::vector<const Term_ *> &l = g.second;
            for (size_t a = 0; a < l.size(); ++a)
                for (size_t b = a + 1; b < l.size(); ++b)
                    if (euf->get_representative(l[a]) != euf->get_representative(l[b]) && collect(l[a], l[b]))
                        return found_new;
        }
        // The other kind: an EUF class (merged by congruence, which nothing
        // tells the other theories here) whose terms this model gives
        // different values; the first term of the class is joined to each
        // term of another value.
        first_in_class.clear();
        for (size_t k = 0; k < values.size(); ++k) {
            auto [c, v] = values[k];
            auto it = first_in_class.find(euf->get_representative(c));
            if (it == first_in_class.end()) {
                first_in_class[euf->get_representative(c)] = k;
                continue;
            }
            auto [first, first_value] = values[it->second];
            if (v != first_value && collect(first, c))
                return found_new;
        }
    }
    return found_new;
}

// Bookkeeping of a newly created interface-equality variable.
void TheoryManager::mark_new_ieq_var(int v, const Term_ *e, bool eager)
{
    dpll->set_polarity(v, l_True);
    interface_eq_vars.insert(v);
    if (eager)
        dpll->set_decision_var(v, false);
    if (classifier)
        tell_interface_equality_to_classifier(v, e);
    if (polarity_checker) {
        polarity_checker->add_literal(e, false);
        polarity_checker->add_literal(e, true);
    }
}

int TheoryManager::generate_interface_equalities(bool *added)
{
    *added = false;
    if (!enabled[EUF]) {
        // The non-linear solver checks a full model only once it was asked
        // for its abstract model: ask it even when no interface equality is
        // made (else every Boolean model stands, checked by the linear
        // abstraction of the products alone: x * x = 2 over the integers was
        // answered sat with theory.euf.enabled off).
        if (enabled[NA])
            solvers[NA]->build_abstract_model();
        log(2) << "not generating interface equalities because the EUF solver" << " is not enabled" << endlog;
        return -1;
    }
    const bool off = config->interface_eq_policy == 3;
    if (off)
        log(2) << "not generating interface equalities because policy is OFF " << "in the configuration" << endlog;
    // With interface equalities off the pairs are only scanned for a
    // disagreement that leaves the answer unknown. Once arrays take part,
    // sharing an argument of an uninterpreted function is not the only way
    // a disagreement matters (two reads at extensionality witnesses with
    // one linear value, which the model then merges), and nothing here
    // settles the others: every pair counts.
    scan_all_pairs = false;
    if (off) {
        for (const Term_ *t : interface_terms) {
            const Type *ty = t->symbol->get_output_type();
            if (term_manager->is_array_read(t->symbol) ||
                (ty->components.size() == 3 && ty->components[0] == term_manager->array_ctor_type)) {
                scan_all_pairs = true;
                break;
            }
        }
    }
    struct ResetScan {
        bool &flag;
        ~ResetScan() { flag = false; }
    } reset_scan{scan_all_pairs};
    for (int i = 0; i < NUM_SOLVERS; ++i)
        if (enabled[i])
            solvers[i]->build_abstract_model();
    bool rescan = interface_terms_changed;
    interface_terms_changed = false;
    EufSolverInterface *euf = get_euf_solver();
    if (config->eq_propagation) {
        ieq_candidates.clear();
        for (const Term_ *t : interface_terms)
            ieq_candidates.insert(euf->get_representative(t));
    } else {
        ieq_candidates = interface_terms;
    }
    bool relax = !interpolation() || !classifier;
    std::vector<const Term_ *> collected;
    for (;;) {
        if (ieq_candidates.size() > 500) {
            if (get_interface_eqs_model(collected, relax ? 1 : 0) || relax)
                break;
            relax = true;
            continue;
        }
        for (int i = 0; i < NUM_SOLVERS; ++i)
            if (enabled[i])
                solvers[i]->build_abstract_model();
        bool found_new = false;
        for (auto it = interface_eq_begin(); it != interface_eq_end(); ++it) {
            auto [a, b] = *it;
            if (config->eq_propagation && !check_same_args(a, b))
                continue;
            bool disagree = false;
            for (int i = 1; i < NUM_SOLVERS && !disagree; ++i) {
                if (!enabled[i])
                    continue;
                lbool s = solvers[i]->equal_in_model(a, b);
                lbool e = euf->equal_in_model(a, b);
                if (config->eq_propagation)
                    disagree = s == l_True && e == l_False;
                else
                    disagree = (s == l_True && e == l_False) || (s == l_False && e == l_True);
            }
            if (!disagree)
                continue;
            if (!relax && !classifier->are_compatible(a, b, false))
                continue;
            const Term_ *e = make_interface_equality(term_manager, a, b);
            if (dpll->proxy_for_term(e) == -1)
                found_new = true;
            collected.push_back(e);
            if (collected.size() > interface_eq_batch_limit)
                break;
        }
        if (found_new || relax)
            break;
        relax = true;
    }
    if (off) {
        // Without interface equalities the search cannot settle an equality
        // on which the theories' models disagree: the Boolean model is then
        // no model of the combined theories, and "sat" would be unfounded
        // (distinct f(x) and f(y) with x <= y <= x was answered sat).
        for (const Term_ *e : collected) {
            if (e == term_manager->true_term || e == term_manager->false_term)
                continue;
            int v = dpll->proxy_for_term(e);
            if (v == -1 || dpll->value(v) == l_Undef) {
                log(2) << "the theories disagree on " << outterm{term_manager, e}
                       << " and interface equalities are off: unknown" << endlog;
                throw incomplete("unknown (the theories' models disagree on an interface equality)");
            }
        }
        return -1;
    }
    bool saved_creating = creating_interface_eqs;
    creating_interface_eqs = true;
    uint64_t extra = 0;
    int policy = config->interface_eq_policy;
    if (policy == 1 || (policy == 2 && rescan && interface_terms.size() <= 500)) {
        for (auto it = interface_eq_begin(); it != interface_eq_end(); ++it) {
            auto [a, b] = *it;
            if (policy == 2) {
                bool interesting = false;
                for (int i = 1; i < NUM_SOLVERS && !interesting; ++i)
                    interesting = enabled[i] && solvers[i]->is_interesting_interface_equality(a, b);
                if (!interesting)
                    continue;
            }
            const Term_ *e = make_interface_equality(term_manager, a, b);
            if (e == term_manager->true_term || e == term_manager->false_term)
                continue;
            if (dpll->proxy_for_term(e) != -1)
                continue;
            int v;
            if (!dpll->make_proxy(e, &v))
                continue;
            log(2) << "added interface equality: " << outterm{term_manager, e} << " - " << v << endlog;
            mark_new_ieq_var(v, e, true);
            ++extra;
        }
    }
    int result = -1;
    uint64_t new_count = 0;
    const Configuration *all = config->parent.get();
    bool ghost = all && all->dpll.ghost_filtering;
    dpll::GhostFilter *gf = dpll->get_ghost_filter();
    for (const Term_ *e : collected) {
        if (e == term_manager->true_term || e == term_manager->false_term)
            continue;
        int v;
        if (dpll->make_proxy(e, &v)) {
            ++new_count;
            log(4) << "added interface equality: " << outterm{term_manager, e} << endlog;
            mark_new_ieq_var(v, e, false);
        } else {
            dpll->set_decision_var(v, true);
            bool withheld = false;
            if (dpll->value(v) != l_Undef && dpll->var_level(v) > 0) {
                bool pure_test = config->pure_literal_filtering ||
                                 (config->la.pure_equality_filtering &&
                                  term_manager->is_subtype(e->children[0]->symbol->get_output_type(),
                                                           term_manager->real_type));
                if (pure_test && polarity_checker) {
                    unsigned p = (*polarity_checker)(e);
                    bool val = dpll->value(v) == l_True;
                    withheld = (p == POLARITY_NEGATIVE && val) || (p == POLARITY_POSITIVE && !val);
                }
                if (!withheld && ghost && gf) {
                    dpll::Clause *r = dpll->var_reason(v);
                    withheld = r && r != dpll->get_theory_reason_placeholder() && r->learnt() &&
                               gf->is_ghost(dpll::mk_lit(v, false), true);
                }
            }
            if (polarity_checker) {
                polarity_checker->add_literal(e, false);
                polarity_checker->add_literal(e, true);
            }
            if (withheld) {
                int l = dpll->var_level(v) - 1;
                if (result < 0 || l < result)
                    result = l;
            }
        }
        if (ghost && gf) {
            gf->set_never_ghost(v);
            dpll->reinsert_decision_var(v);
        }
    }
    necessary_ieqs += new_count;
    extra_ieqs += extra;
    log(2) << "generated " << new_count << " interface equalities" << endlog;
    if (new_count > 0)
        *added = true;
    creating_interface_eqs = saved_creating;
    return result;
}

} // namespace trux
