// Integer solver: construction, constraint tracking, the integrality test,
// conflicts, statistics and term utilities.
#include "smt/laz/lazsolver.h"

#include "smt/la/constraintmapper.h"
#include "smt/la/lazproof.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>

namespace trux {
namespace laz {

size_t Solver::Equation_hash_eq::operator()(const Equation &e) const
{
    uint64_t h = e.get_const().hash();
    for (const la::Equation::VarCoeff &vc : e)
        h ^= vc.coeff.hash() + (h << 6) + (h >> 2) + static_cast<uint64_t>(static_cast<int64_t>(vc.var));
    return static_cast<size_t>(h);
}

bool Solver::Equation_hash_eq::operator()(const Equation &a, const Equation &b) const
{
    if (a.size() != b.size() || a.get_const() != b.get_const()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].var != b[i].var || a[i].coeff != b[i].coeff) return false;
    }
    return true;
}

double Solver::BBVarScore::operator()() const
{
    if (samples_1 != 0) {
        double r = -(static_cast<double>(frac_sum_1) / static_cast<double>(samples_1));
        if (samples_2 != 0) r = std::max(r, -(static_cast<double>(frac_sum_2) / static_cast<double>(samples_2)));
        return r;
    }
    if (samples_2 != 0) return -(static_cast<double>(frac_sum_2) / static_cast<double>(samples_2));
    return 0.0;
}

Solver::Solver(Configuration::Theory::La *config, TermManager *mgr, Logger *logger, la::Solver *la,
               la::LinearTermMapper *term_mapper, la::ConstraintMapper *constr_mapper)
    : config_(config), mgr_(mgr), logger_(logger), la_(la), term_mapper_(term_mapper), constr_mapper_(constr_mapper),
      fresh_var_provider_(new TermMapperFreshVarProvider(term_mapper)),
      proof_generation_(config->parent->parent->proof_generation), dio_(fresh_var_provider_, true),
      defining_dio_(fresh_var_provider_, false),
      rng_state_(static_cast<uint64_t>(static_cast<uint32_t>(config->parent->parent->random_seed)))
{
}

Solver::~Solver()
{
    delete bb_la_;
    delete bb_constr_mapper_;
    proof::release(conflict_proof_);
    for (auto it = equations_.begin(); it != equations_.end(); ++it) delete it->second;
    for (auto it = bb_proofs_.begin(); it != bb_proofs_.end(); ++it) proof::release(it->second);
    delete fresh_var_provider_;
}

void Solver::set_termination_test(const TerminationTest *t)
{
    termination_test_ = t;
    dio_.set_termination_test(t);
}

uint32_t Solver::draw()
{
    rng_state_ = rng_state_ * 25214903917ULL + 11ULL;
    rng_state_ &= ~(uint64_t(1) << 49);
    return static_cast<uint32_t>((rng_state_ >> 16) & 0xffffffffULL);
}

bool Solver::log_on(int level) const
{
    return logger_ && logger_->verbosity() >= level && logger_->section_enabled("LAZ");
}

Logger &Solver::log(int level)
{
    return (*logger_)("LAZ") << loglevel(level) << "LAZ - ";
}

bool Solver::is_int_var(int v) const
{
    const Term_ *t = term_mapper_->term(v);
    return t && t->symbol->get_output_type() == mgr_->int_type;
}

void Solver::notify_pushed_constraint(int c)
{
    if (la_->in_conflict()) {
        integral_state_ = 0;
    } else if (integral_state_ != 0 && !is_true_in_model(c)) {
        integral_state_ = 0;
    }
}

void Solver::pop_constraint(int c)
{
    // Equations enter the system in the order checks find them, which need
    // not be the order of the constraints they rest on (the integer
    // consequence of mixed equalities enters after the integer equalities
    // pushed above them): popping one pops the equations added after it
    // too, and the next check adds again those that still hold. An equation
    // left behind makes later conflicts name a constraint that is no longer
    // asserted (x0 + 3x1 - r1 = 6, 3r1 = 9 and x0 - x1 = 1 popped, then
    // x0 - x1 = 2 was found contradictory;
    // IntegerSolver.PopsFollowTheOrderOfTheSystemNotOfTheStack).
    //
    // While the model is read through the system's definitions, taking
    // equations out would change the values of the variables they define
    // and leave the model without the definitions it was found with (with
    // equalities between alien terms delayed, the model of a full check of
    // tests/smt/laz/regress/delayed_alien_model.smt2 broke the assertions
    // once the check took those equalities out). The model stays a model of
    // what is still asserted (it satisfies a superset), so the equations
    // leave the system when the next integer reasoning starts, or before
    // the constraint is retracted.
    if (dio_.has_equation(c) && (model_from_definitions() || !deferred_equation_pops_.empty())) {
        deferred_equation_pops_.push_back(c);
    } else {
        pop_equations_of(c);
    }
    // Positions are stack indices and an equality holds two entries: every
    // position that the pop freed leaves the examined range. Moved back by
    // one position per pop in units of constraints, the range kept a freed
    // position, and the constraint pushed there next was taken as examined
    // and never tightened (-2x1 + 5x2 = -2 and 5x1 >= -2 => 4x0 >= 4
    // checked, then 4x0 - 4x1 <= 4 asserted: with no internal branch and
    // bound the second check kept the model x0 = 0, x1 = -4;
    // ArithScripts.PositionsFreedByPopsAreTightenedAgain).
    const int top = static_cast<int>(la_->constraint_stack_size()) - 1;
    if (tightened_upto_ > top) tightened_upto_ = top;
    tightening_cache_.erase(c);
}

void Solver::pop_equations_of(int c)
{
    while (dio_.has_equation(c) && dio_.get_last_added_equation() != 0) {
        eq_partner_.erase(dio_.pop_equation());
        dio_popped_ = true;
    }
}

void Solver::pop_deferred_equations()
{
    if (deferred_equation_pops_.empty()) return;
    bool removed = false;
    for (int c : deferred_equation_pops_) {
        removed = removed || dio_.has_equation(c);
        pop_equations_of(c);
    }
    deferred_equation_pops_.clear();
    // The model was built over the equations just removed.
    if (removed && model_from_definitions()) integral_state_ = 0;
}

void Solver::retract_constraint(int c)
{
    // Put-off pops run before the constraint and its variables go: run
    // after the term mapper has forgotten the variables, a pop gives back
    // artificial variables whose numbers new terms already hold, and the
    // next elimination takes one as fresh (the second check of
    // ArithScripts.PutOffEquationPopsDoNotOutliveTheirVariables then
    // answered unsat, and the lemma oracle of the interpolators accepted
    // true and false as interpolants).
    pop_deferred_equations();
    auto it = equations_.find(c);
    if (it != equations_.end()) {
        delete it->second;
        equations_.erase(c);
    }
    bb_constrs_.erase(c);
    ext_bb_constrs_.erase(c);
    linear_terms_.erase(c);
    tightening_cache_.erase(c);
    // A tightened constraint going away takes the cache entries that lead
    // to it: a later check would follow them to a constraint that no longer
    // exists (x0 = 4, 4x2 <= -6, -2x0 - 3x2 >= 3 kept across push, pop and
    // a second check crashes in the term mapper without this;
    // ArithScripts.TighteningsDroppedByAPopAreDoneAgain).
    if (tightening_reasons_.find(c) != tightening_reasons_.end()) {
        std::vector<int> users;
        for (auto u = tightening_cache_.begin(); u != tightening_cache_.end(); ++u) {
            if (u->second == c) users.push_back(u->first);
        }
        for (int u : users) tightening_cache_.erase(u);
    }
    tightening_reasons_.erase(c);
}

void Solver::retract_vars_upto(int n)
{
    std::vector<int> kept;
    for (int v : fresh_var_provider_->freed_stack) {
        if (v < n) {
            kept.push_back(v);
        } else {
            fresh_var_provider_->freed_set.erase(v);
        }
    }
    fresh_var_provider_->freed_stack.swap(kept);
    // Numbers from n on that the systems still hold are no longer theirs to
    // give back: the mapper hands them to new terms.
    fresh_var_provider_->forget_from(n);
}

void Solver::set_linear_term(int c, const la::LinearTerm &lt)
{
    linear_terms_[c] = lt;
}

const la::LinearTerm &Solver::get_linear_term(int c)
{
    auto it = linear_terms_.find(c);
    if (it != linear_terms_.end()) return it->second;
    la::LinearTerm &lt = linear_terms_[c];
    lt = term_mapper_->linear_term(c);
    return lt;
}

bool Solver::constr_is_int(int c)
{
    TheoryLit l = term_mapper_->constraint_to_lit(c);
    if (l.atom()) {
        const Term_ *a = l.atom();
        return a->children[0]->symbol->get_output_type() == mgr_->int_type &&
               a->children[1]->symbol->get_output_type() == mgr_->int_type;
    }
    const la::LinearTerm &lt = get_linear_term(c);
    if (!lt.constant.is_integer()) return false;
    for (const la::Equation::VarCoeff &vc : lt.eq) {
        if (!is_int_var(vc.var) || !vc.coeff.is_integer()) return false;
    }
    return true;
}

bool Solver::model_is_integral()
{
    pop_deferred_equations();
    if (la_->values_integral_ && la_->tableau().elim_integral()) {
        integral_state_ = 2;
        return true;
    }
    if (!redundant_groups_.empty()) {
        // The verdict of an earlier internal search does not carry over:
        // the equality and branching steps must run again. Left standing
        // (a unit-cube model, state 4), the check answered from it at once
        // and the model it gave broke an assertion ("Invalid model" on the
        // script of ArithScripts.RedundantGroupsDropAUnitCubeVerdict).
        integral_state_ = 0;
        return false;
    }
    return model_is_integral(true);
}

bool Solver::model_is_integral(bool full)
{
    if (!full && integral_state_ != 0) return true;
    fractional_vars_.clear();
    integral_state_ = 0;
    const std::vector<int> &V = constr_mapper_->get_all_vars();
    la::DNumber val;
    auto qualifies = [&](int v) { return !skip_variable(v) && la_->get_abstract_value(v, &val); };
    auto integral = [&]() { return val.delta_part().is_zero() && val.value_part().is_integer(); };
    if (full) {
        for (int v : V) {
            if (!qualifies(v) || integral() || dio_.is_artificial_var(v, false) || !is_int_var(v)) continue;
            fractional_vars_.push_back(v);
        }
        if (fractional_vars_.empty()) {
            integral_state_ = 2;
            return true;
        }
        return false;
    }
    bool artificial_fractional = false;
    for (int v : V) {
        if (dio_.has_substitution(v)) continue;
        if (!qualifies(v) || integral()) continue;
        if (dio_.is_artificial_var(v, false)) {
            artificial_fractional = true;
            continue;
        }
        if (is_int_var(v)) fractional_vars_.push_back(v);
    }
    if (log_on(3)) {
        for (int e : constr_mapper_->get_all_equation_vars()) {
            if (qualifies(e) && equation_is_good_for_bb(e) && !integral()) log(3) << "CANDIDATE EQUATION: " << e << endlog;
        }
    }
    if (!fractional_vars_.empty()) return false;
    if (!artificial_fractional) {
        // The eliminated variables may take the values of their
        // definitions only where no rational variable can depend on them:
        // a mixed constraint (r = to_int(r)) keeps r at the simplex's value
        // of the eliminated variable, which its definition need not give.
        // With rational variables the simplex's own model is taken, when it
        // is integral and the definitions agree with it (else the variables
        // with fractional values branch, or the full check decides).
        // Settling on the quick verdict with rational variables too gave
        // "Invalid model" on the script of
        // SmtLib2Runner.EliminatedIntegersAgreeWithRationalsInTheModel
        // (is_int r0 in a case split, r1 tied to eliminated integers).
        bool rational = false;
        for (int v : V)
            rational = rational || (!is_int_var(v) && !dio_.is_artificial_var(v, false));
        if (!rational) {
            integral_state_ = 1;
            return true;
        }
        if (definitions_agree_with_simplex(V)) {
            integral_state_ = 2;
            return true;
        }
    }
    integral_state_ = 2;
    for (int v : V) {
        if (!qualifies(v) || !is_int_var(v) || integral() || dio_.is_artificial_var(v, false)) continue;
        fractional_vars_.push_back(v);
    }
    if (fractional_vars_.empty()) return true;
    integral_state_ = 0;
    return false;
}

// Whether every eliminated variable has in the main simplex the value of
// its definition over the simplex's values of its parameters, an integer
// for an integer variable.
bool Solver::definitions_agree_with_simplex(const std::vector<int> &vars)
{
    dio_.build_model();
    for (int v : vars) {
        if (!dio_.has_substitution(v)) continue;
        Equation e;
        la::DNumber own;
        if (!dio_.get_model_value(v, &e) || !la_->get_abstract_value(v, &own)) return false;
        if (is_int_var(v) && !(own.delta_part().is_zero() && own.value_part().is_integer())) return false;
        la::DNumber def(e.get_const(), 0);
        for (const la::Equation::VarCoeff &vc : e) {
            la::DNumber val;
            if (!la_->get_abstract_value(vc.var, &val)) return false;
            def += val * vc.coeff;
        }
        if (la::cmp(def, own, true) != 0) return false;
    }
    return true;
}

bool Solver::get_conflict(std::vector<int> *out)
{
    if (conflict_.empty()) return false;
    conflict_.swap(*out);
    conflict_.clear();
    if (proof_generation_ && !conflict_proof_set_) {
        proof::release(conflict_proof_);
        std::vector<TheoryLit> lits;
        lits.reserve(out->size());
        for (int c : *out) {
            TheoryLit l = term_mapper_->constraint_to_lit(c);
            if (l.atom()) lits.push_back(l);
        }
        conflict_proof_ = new LaZConflict(lits);
    }
    return true;
}

proof::Proof *Solver::get_conflict_proof()
{
    proof::Proof *p = conflict_proof_;
    conflict_proof_ = nullptr;
    conflict_proof_set_ = false;
    return p;
}

void Solver::get_stats(std::vector<std::pair<std::string, std::string>> &out) const
{
    out.emplace_back("num equational conflicts", std::to_string(num_eq_conflicts_));
    out.emplace_back("num equality elimination + tightening conflicts", std::to_string(num_eq_elim_conflicts_));
    out.emplace_back("num internal branch and bound calls", std::to_string(num_ibb_calls_));
    out.emplace_back("num internal branch and bound timeouts", std::to_string(num_ibb_timeouts_));
    out.emplace_back("num internal branch and bound conflicts", std::to_string(num_ibb_conflicts_));
    out.emplace_back("num internal branch and bound branches", std::to_string(num_ibb_branches_));
    out.emplace_back("num normal branch and bound lemmas", std::to_string(num_bb_lemmas_));
    out.emplace_back("num extended branch and bound lemmas", std::to_string(num_ext_bb_lemmas_));
}

const Term_ *Solver::get_term(const QNumber &q)
{
    auto it = number_terms_.find(q);
    if (it != number_terms_.end()) return it->second;
    const Term_ *t = mgr_->make_number(q);
    number_terms_[q] = t;
    return t;
}

const Term_ *Solver::get_term_for_var(int v)
{
    if (!constr_mapper_->is_equation_var(v)) return term_mapper_->term(v);
    const la::Equation *e = constr_mapper_->get_equation(v);
    const Term_ *acc = nullptr;
    for (const la::Equation::VarCoeff &vc : *e) {
        if (vc.var == v) continue;
        const Term_ *p = mgr_->make_times(get_term(vc.coeff), term_mapper_->term(vc.var));
        acc = acc ? mgr_->make_plus(acc, p) : p;
    }
    return acc;
}

int Solver::take_constraint_index()
{
    return term_mapper_->next_constr_++;
}

} // namespace laz
} // namespace trux
