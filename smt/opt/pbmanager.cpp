// Soft-formula groups and their plain pseudo-Boolean sums.
#include "smt/opt/pbmanager.h"

#include "smt/api/environment.h"

#include "smt/opt/optenvironment.h"
#include "smt/opt/pbcompositesum.h"
#include "smt/opt/pbsum.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"

namespace trux {
namespace opt {

PBSum::PBSum(OptEnvironment *e, const Term_ *id)
    : env(e), mgr(e->get_term_manager()), zero(mgr->make_number(0)), id_term(id), lower(zero), upper(zero)
{
}

void PBSum::pop()
{
    if (entry_marks.empty()) return;
    while (soft_entries.size() > entry_marks.back()) {
        Entry e = soft_entries.back();
        soft_entries.pop_back();
        do_pop_soft_clause(e);
    }
    entry_marks.pop_back();
    recompute_bounds();
}

void PBSum::do_check_clause_type(TermManager *mgr, const Term_ *clause)
{
    if (!mgr->is_subtype(clause->symbol->get_output_type(), mgr->bool_type))
        throw Environment::error("assert_soft: soft clause must be of Boolean type");
}

void PBSum::do_check_weight_type(TermManager *mgr, const Term_ *weight)
{
    if (!weight || !mgr->is_subtype(weight->symbol->get_output_type(), mgr->real_type))
        throw Environment::error("assert_soft: all weights must be of Real or Int type");
    if (!mgr->is_number(weight->symbol)) throw Environment::error("assert_soft: weight must be a constant value");
}

bool PBSum::is_zero_weight(TermManager *mgr, const Term_ *weight)
{
    QNumber w;
    return mgr->is_number(weight->symbol, &w) && w.is_zero();
}

bool PBSum::is_positive_weight(TermManager *mgr, const Term_ *weight)
{
    QNumber w;
    return mgr->is_number(weight->symbol, &w) && w.sign() >= 0;
}

void PBSum::recompute_bounds()
{
    lower = zero;
    upper = zero;
    for (const Entry &e : soft_entries) {
        bool positive = is_positive_weight(mgr, e.second);
        if (e.first == mgr->false_term || !positive) lower = mgr->make_plus(lower, e.second);
        if (e.first == mgr->false_term || positive) upper = mgr->make_plus(upper, e.second);
    }
}

void PBSum::assert_soft_formula(const Term_ *formula, const Term_ *weight)
{
    do_check_clause_type(mgr, formula);
    do_check_weight_type(mgr, weight);
    if (is_zero_weight(mgr, weight)) return;
    soft_entries.emplace_back(formula, weight);
    bool positive = is_positive_weight(mgr, weight);
    if (formula == mgr->false_term || !positive) lower = mgr->make_plus(lower, weight);
    if (formula == mgr->false_term || positive) upper = mgr->make_plus(upper, weight);
    do_push_soft_clause(soft_entries.back());
}

const Term_ *PBSimpleSum::pending_definition()
{
    const Term_ *sum = zero;
    for (const Entry &e : soft_entries) sum = mgr->make_plus(sum, mgr->make_term_ite(e.first, zero, e.second));
    return mgr->make_equal(id_term, sum);
}

PBManager::PBManager(OptEnvironment *e) : env(e), mgr(e->get_term_manager()) {}

PBManager::~PBManager()
{
    for (auto &s : sums) delete s.second;
}

void PBManager::reset()
{
    for (auto &s : sums) delete s.second;
    sums.clear();
    order_.clear();
    created_at.clear();
    levels = 0;
    pushed = false;
    saved_level = 0;
    mgr = env->get_term_manager();
}

void PBManager::notify_push_backtrack_point()
{
    pop();
    ++levels;
    for (auto &s : sums) s.second->push();
}

// Groups made inside the level that goes are dropped with it.
void PBManager::notify_pop_backtrack_point()
{
    pop();
    if (levels == 0) return;
    --levels;
    for (auto &s : sums) s.second->pop();
    for (size_t i = order_.size(); i-- > 0;) {
        const Term_ *id = order_[i];
        if (created_at[id] > levels) {
            delete sums[id];
            sums.erase(id);
            created_at.erase(id);
            order_.erase(order_.begin() + static_cast<long>(i));
        }
    }
}

void PBManager::push()
{
    if (pushed || sums.empty()) return;
    bool was = env->is_optimizing();
    env->set_optimizing(true);
    saved_level = env->num_backtrack_points();
    env->push_backtrack_point();
    pushed = true;
    for (const Term_ *id : order_) env->assert_formula(sums.at(id)->pending_definition());
    env->set_optimizing(was);
}

void PBManager::pop()
{
    if (!pushed) return;
    pushed = false;
    bool was = env->is_optimizing();
    env->set_optimizing(true);
    while (env->num_backtrack_points() > saved_level) env->pop_backtrack_point();
    env->set_optimizing(was);
}

void PBManager::assert_soft_formula(const Term_ *formula, const Term_ *weight, const std::string &id)
{
    PBSum::do_check_clause_type(mgr, formula);
    PBSum::do_check_weight_type(mgr, weight);
    QNumber w;
    mgr->is_number(weight->symbol, &w);
    const Type *t = w.is_integer() ? mgr->int_type : mgr->real_type;
    const Term_ *idt = nullptr;
    for (const Term_ *x : order_) {
        if (std::string(x->symbol->name) == id) idt = x;
    }
    if (!idt) {
        int encoding = env->get_config().optimization.pb_sum_encoding;
        if (encoding < 0 || encoding > 2) return; // no sum is made
        idt = mgr->make_constant(mgr->make_symbol(id, t));
        sums[idt] = encoding == 0 ? static_cast<PBSum *>(new PBSimpleSum(env, idt)) : new PBCompositeSum(env, idt);
        created_at[idt] = levels;
        order_.push_back(idt);
    } else if (t == mgr->real_type && idt->symbol->get_output_type() == mgr->int_type) {
        throw Exception("soft formulas of group " + id + " need integer weights", true);
    }
    sums[idt]->assert_soft_formula(formula, weight);
}

bool PBManager::is_tracked_pseudo_boolean(const Term_ *t) const { return sums.count(t) != 0; }

PBSum *PBManager::get_sum(const Term_ *id_term) const
{
    auto it = sums.find(id_term);
    return it == sums.end() ? nullptr : it->second;
}

} // namespace opt
} // namespace trux
