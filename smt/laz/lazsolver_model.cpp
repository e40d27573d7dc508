// Integer models: read from the main simplex (integral_state_ 1, 2) or from
// the internal branch-and-bound simplex (3, 4), with the variables that the
// Diophantine system eliminated computed from their definitions and the
// variables of redundant groups given the tightest value their constraints
// allow.
#include "smt/laz/lazsolver.h"

#include "smt/la/constraintmapper.h"
#include "smt/utils/exception.h"

namespace trux {
namespace laz {

namespace {

// The variables whose values must stay integral: with the values read from
// the main simplex (state 2) every integer variable, the ones the
// Diophantine system defines included; otherwise those that it does not
// define.
class IntVarTest : public la::IntVarPredicate {
public:
    IntVarTest(Solver *s) : s_(s) {}
    bool operator()(int v) const override
    {
        if (s_->integral_state() != 2 && s_->model_from_definitions() && s_->dio().has_substitution(v)) return false;
        if (s_->dio().is_artificial_var(v, false)) return true;
        return s_->is_int_var(v);
    }

private:
    Solver *s_;
};

} // namespace

void Solver::assign_redundant_groups(bool abstract)
{
    hsh::HashMap<int, QNumber> &table = abstract ? abstract_values_ : model_values_;
    for (size_t gi = redundant_groups_.size(); gi-- > 0;) {
        int s = redundant_groups_[gi].first;
        std::vector<int> &list = redundant_groups_[gi].second;
        int x = std::abs(s);
        bool have = false;
        QNumber best;
        std::vector<int> kept;
        for (int c : list) {
            if (abstract && term_mapper_->constraint_to_lit(c).atom() == nullptr &&
                linear_terms_.find(c) == linear_terms_.end())
                continue;
            kept.push_back(c);
            // Every constraint of the group bounds x: its coefficient is not 0.
            const la::LinearTerm &lt = get_linear_term(c);
            const QNumber &a = lt.eq.get_coefficient(x);
            QNumber acc = -lt.constant;
            for (const la::Equation::VarCoeff &vc : lt.eq) {
                if (vc.var == x) continue;
                // The value the other variable has in the model. For the
                // rational model, one that the Diophantine system eliminated
                // has none in the B&B simplex: it takes the value of its
                // definition (read from the B&B simplex alone, such a
                // variable was left out and the value broke a constraint).
                // The delta-rational pass reads the B&B simplex's abstract
                // values, without their delta part.
                QNumber val;
                auto it = table.find(vc.var);
                if (it != table.end()) {
                    val = it->second;
                } else if (abstract) {
                    la::DNumber d;
                    if (!internal_bb_get_abstract_value(vc.var, &d)) continue;
                    val = d.value_part();
                } else if (!get_model_value(vc.var, &val)) {
                    continue;
                }
                acc += vc.coeff * val;
            }
            if (lt.cmp == la::LinearTerm::GE) acc = -acc;
            QNumber bound = s > 0 ? (-acc / abs(a)).floor() : (acc / abs(a)).floor() + 1L;
            if (!have || (s > 0 ? bound < best : best < bound)) {
                best = bound;
                have = true;
            }
        }
        if (abstract) list.swap(kept);
        table[x] = have ? best : QNumber(0L);
    }
}

void Solver::build_model(const std::vector<la::Equation> &eqs)
{
    if (integral_state_ == 0) throw Exception("unexpected call to laz::Solver::build_model()", false);
    if (integral_state_ == 2) {
        // The model is the main simplex's assignment, whose disequalities
        // are met only now: the integer variables keep integral values.
        IntVarTest test(this);
        la_->build_model(eqs, &test);
        return;
    }
    IntVarTest test(this);
    dio_.build_model();
    if (integral_state_ == 1) {
        la_->build_model(eqs, &test);
        return;
    }
    std::vector<la::Equation> copies(eqs);
    for (la::Equation &e : copies) dio_.apply_model(e);
    bb_la_->build_model(copies, &test);
    abstract_values_.clear();
    model_values_.clear();
    assign_redundant_groups(false);
}

void Solver::build_abstract_model(const hsh::HashSet<const Term_ *> &terms)
{
    if (integral_state_ == 0) throw Exception("unexpected call to laz::Solver::build_abstract_model()", false);
    bool defs = model_from_definitions();
    if (integral_state_ != 2) dio_.build_model();
    for (auto it = terms.begin(); it != terms.end(); ++it) {
        int x = term_mapper_->variable(*it, true);
        if (x == 0) continue;
        if (defs && dio_.has_substitution(x)) {
            la_->interface_vars_.erase(x);
            Equation e;
            if (dio_.get_model_value(x, &e)) {
                for (const la::Equation::VarCoeff &vc : e) la_->interface_vars_.insert(vc.var);
            }
        } else {
            la_->interface_vars_.insert(x);
        }
    }
    IntVarTest test(this);
    if (integral_state_ <= 2) {
        if (!la_->interface_vars_.empty()) {
            la_->do_model_mutation(test);
            la_->adjust_model_for_disequalities(&test);
        }
        return;
    }
    if (!bb_la_->interface_vars_.empty()) {
        bb_la_->do_model_mutation(test);
        bb_la_->adjust_model_for_disequalities(&test);
    }
    abstract_values_.clear();
    assign_redundant_groups(true);
}

bool Solver::get_model_value(int var, QNumber *out)
{
    if (integral_state_ == 0) throw Exception("unexpected call to laz::Solver::get_model_value()", false);
    if (integral_state_ == 2) return la_->get_value(var, out);
    Equation e;
    if (model_from_definitions() && dio_.get_model_value(var, &e)) {
        QNumber v = e.get_const();
        for (const la::Equation::VarCoeff &vc : e) {
            QNumber val;
            bool ok;
            if (integral_state_ == 1) {
                ok = la_->get_value(vc.var, &val);
            } else {
                auto it = model_values_.find(vc.var);
                if (it != model_values_.end()) {
                    val = it->second;
                    ok = true;
                } else {
                    ok = internal_bb_get_value(vc.var, &val);
                }
            }
            if (ok) v += vc.coeff * val;
        }
        if (is_int_var(var) && !v.is_integer()) throw Exception("non-integer model value", false);
        *out = v;
        return true;
    }
    if (integral_state_ == 1) return la_->get_value(var, out);
    auto it = model_values_.find(var);
    if (it != model_values_.end()) {
        *out = it->second;
        return true;
    }
    if (internal_bb_get_value(var, out)) {
        if (is_int_var(var) && !out->is_integer()) throw Exception("non-integer model value", false);
        return true;
    }
    if (la_->tableau().is_basic(var) || la_->tableau().has_col(var)) {
        *out = QNumber(0L);
        return true;
    }
    return false;
}

bool Solver::get_abstract_model_value(int var, la::DNumber *out)
{
    if (integral_state_ == 2) return la_->get_abstract_value(var, out);
    // Before integrality is decided the values come from the main simplex,
    // through the definitions of the variables the Diophantine system
    // eliminated.
    Equation e;
    if ((integral_state_ == 0 || model_from_definitions()) && dio_.get_model_value(var, &e)) {
        la::DNumber v(e.get_const(), 0);
        for (const la::Equation::VarCoeff &vc : e) {
            la::DNumber val;
            bool ok = integral_state_ <= 2 ? la_->get_abstract_value(vc.var, &val)
                                           : internal_bb_get_abstract_value(vc.var, &val);
            if (ok) v += val * vc.coeff;
        }
        *out = v;
        return true;
    }
    if (integral_state_ <= 2) return la_->get_abstract_value(var, out);
    return internal_bb_get_abstract_value(var, out);
}

bool Solver::equal_in_model(int a, int b)
{
    la::DNumber x, y;
    if (!get_abstract_model_value(a, &x) || !get_abstract_model_value(b, &y)) return false;
    return la::cmp(x, y, true) == 0;
}

bool Solver::is_true_in_model(int constr)
{
    const la::LinearTerm &lt = get_linear_term(constr);
    QNumber sum;
    try {
        for (const la::Equation::VarCoeff &vc : lt.eq) {
            QNumber v;
            if (!get_model_value(vc.var, &v)) return false;
            sum += vc.coeff * v;
        }
    } catch (const Exception &) {
        return false;
    }
    switch (lt.cmp) {
    case la::LinearTerm::LT: return sum < lt.constant;
    case la::LinearTerm::LE: return sum <= lt.constant;
    case la::LinearTerm::EQ: return sum == lt.constant;
    case la::LinearTerm::NE: return sum != lt.constant;
    case la::LinearTerm::GE: return sum >= lt.constant;
    case la::LinearTerm::GT: return sum > lt.constant;
    default: return false;
    }
}

} // namespace laz
} // namespace trux
