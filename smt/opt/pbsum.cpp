// The shared part of every soft-formula sum: validation of a soft formula,
// its weight variable and soft literal, the entries with their marks, and
// the bounds of the sum's value.
#include "smt/opt/pbsum.h"

#include "smt/api/environment.h"
#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <string>

namespace trux {
namespace opt {

// Numbers the weight variables .pb_w_0, .pb_w_1, ... of all environments of
// the process; a fresh soft literal takes the number after its weight
// variable's (.pb_b_1 goes with .pb_w_0).
static uint32_t weight_var_counter = 0;

PBSum::PBSum(OptEnvironment *e, const Term_ *id)
    : env(e), mgr(e->get_term_manager()), zero(mgr->make_number(0)), minus_one(mgr->make_number(-1)), id_term(id)
{
    int flags = e->get_config().optimization.pb_encoding_flags;
    literal_is_clause = (flags & 32) != 0;
    define_both_ways = (flags & 8) != 0;
    prefer_literals = (flags & 16) != 0;
    lower = zero;
    upper = zero;
}

void PBSum::push() { entry_marks.push_back(soft_entries.size()); }

void PBSum::pop()
{
    if (entry_marks.empty()) return;
    size_t n = entry_marks.back();
    size_t k = soft_entries.size();
    for (reverse_iterator it = rbegin(); it != rend() && k > n; ++it, --k) do_pop_soft_clause(*it);
    soft_entries.resize(n);
    entry_marks.pop_back();
}

void PBSum::do_check_clause_type(const Term_ *clause)
{
    if (!mgr->is_subtype(clause->symbol->get_output_type(), mgr->bool_type))
        throw Environment::error("assert_soft: soft clause must be of Boolean type");
}

void PBSum::do_check_weight_type(const Term_ *weight)
{
    if (!mgr->is_subtype(weight->symbol->get_output_type(), mgr->real_type))
        throw Environment::error("assert_soft: all weights must be of Real or Int type");
    if (!mgr->is_number(weight->symbol)) throw Environment::error("assert_soft: weight must be a constant value");
}

// The sign tests ask the term manager's simplifier, which folds equalities
// and comparisons of numerals.
bool PBSum::is_zero_weight(const Term_ *weight) { return mgr->make_equal(weight, zero) == mgr->true_term; }

bool PBSum::is_positive_weight(const Term_ *weight) { return mgr->make_leq(zero, weight) == mgr->true_term; }

bool PBSum::is_negative_weight(const Term_ *weight)
{
    return mgr->make_not(mgr->make_leq(zero, weight)) == mgr->true_term;
}

bool PBSum::do_assert_soft_formula(const Term_ *clause, const Term_ *weight, const Term_ *&lit,
                                   const Term_ *&neg_lit, const Term_ *&weight_var, const Term_ *&definition)
{
    do_check_clause_type(clause);
    do_check_weight_type(weight);
    if (is_zero_weight(weight) || clause == mgr->true_term) return false;
    std::string wname = ".pb_w_" + std::to_string(weight_var_counter);
    weight_var = mgr->make_constant(mgr->make_unique_symbol(wname, weight->symbol->get_output_type()));
    ++weight_var_counter;
    if (literal_is_clause || clause == mgr->false_term || clause->symbol->arity == 0) {
        lit = clause;
        neg_lit = mgr->make_not(clause);
        definition = mgr->true_term;
    } else {
        std::string bname = ".pb_b_" + std::to_string(weight_var_counter);
        const Term_ *b = mgr->make_constant(mgr->make_unique_symbol(bname, mgr->bool_type));
        lit = b;
        neg_lit = mgr->make_not(b);
        // b is equivalent to its clause whatever define_both_ways says: if b
        // only implied the clause, b false would be open to a model where
        // the clause holds, and the sum would count a weight that no
        // violated clause carries (a negative weight under minimisation, a
        // positive one under maximisation or a bound on the id term): with
        // x <= 3, soft x <= 5 of weight 2 and no switch on, maximising the
        // id term gave 2 for a clause that every model satisfies.
        definition = mgr->make_and(mgr->make_or(mgr->make_not(b), clause), mgr->make_or(b, mgr->make_not(clause)));
    }
    if (prefer_literals) {
        const Term_ *a = lit->symbol == mgr->not_symbol ? lit->children[0] : lit;
        if (a->symbol->arity == 0 && a != mgr->true_term && a != mgr->false_term)
            env->add_preferred_for_branching(a, 2);
    }
    do_push_soft_clause(SoftEntry(lit, weight));
    return true;
}

void PBSum::do_push_soft_clause(const SoftEntry &e)
{
    const Term_ *l = e.first, *w = e.second;
    if (l == mgr->true_term) return;
    if (l == mgr->false_term) {
        lower = mgr->make_plus(lower, w);
        upper = mgr->make_plus(upper, w);
    } else if (is_positive_weight(w)) {
        upper = mgr->make_plus(upper, w);
    } else {
        lower = mgr->make_plus(lower, w);
    }
    soft_entries.push_back(e);
}

void PBSum::do_pop_soft_clause(const SoftEntry &e)
{
    const Term_ *l = e.first;
    if (l == mgr->true_term) return;
    const Term_ *minus_w = mgr->make_times(minus_one, e.second);
    if (l == mgr->false_term) {
        lower = mgr->make_plus(lower, minus_w);
        upper = mgr->make_plus(upper, minus_w);
    } else if (is_positive_weight(e.second)) {
        upper = mgr->make_plus(upper, minus_w);
    } else {
        lower = mgr->make_plus(lower, minus_w);
    }
}

} // namespace opt
} // namespace trux
