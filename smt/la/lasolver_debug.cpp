// Statistics, debug dumps and the invariant checks of the simplex.
#include "smt/la/lasolver.h"

#include "smt/utils/exception.h"

#include <iostream>
#include <sstream>

namespace trux {
namespace la {

namespace {

// Reports on the solver's state and checks it for consistency. One scan of the tableau gathers the
// size figures that both statistics methods format, and the dumps write the state as plain text or
// as an SMT-LIB problem that another solver can read. paranoid is the entry for the checks: when
// they are enabled it runs check_invariants, which looks at the tableau, the told rows and then
// the values, and it throws on the first message that is not empty. The checks rely on the
// solver's own rule that a violated basic variable is marked as a candidate.
struct TableauFigures {
    int rows = 0;
    uint64_t variables = 0;
    double total = 0;
    uint64_t maximum = 0;
};

// Row slots are indexed by variable, and only those of basic variables hold a row, so the others
// are skipped. Rows of length 3 and 5 give a total of 8 and a maximum of 5.
TableauFigures figures(const Tableau &t)
{
    TableauFigures f;
    f.variables = t.get_all_variables().size();
    for (size_t v = 0; v < t.row_capacity(); ++v) {
        if (!t.is_basic(static_cast<int>(v))) continue;
        ++f.rows;
        uint64_t len = t.row(static_cast<int>(v)).size();
        f.total += static_cast<double>(len);
        if (len > f.maximum) f.maximum = len;
    }
    return f;
}

template <class T>
std::string fmt(const T &v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// Writes a rational as an SMT-LIB term. The sign goes outside the fraction because the language
// has no negative literals: -3/4 becomes (- (/ 3 4)).
void debug_dump(std::ostream &out, const QNumber &q)
{
    QNumber a = abs(q);
    std::string body = "(/ " + a.get_num().to_str() + " " + a.get_den().to_str() + ")";
    if (q.sign() < 0) {
        out << "(- " << body << ")";
    } else {
        out << body;
    }
}

} // namespace

void Solver::print_stats(std::ostream &out) const
{
    TableauFigures f = figures(tableau_);
    out << "Num of rows in the tableau: " << f.rows << "\nNum of variables: " << f.variables << std::endl;
    // An empty tableau has no average, and the guard also keeps the divisions below from dividing
    // by zero.
    if (f.rows > 0) {
        double avg = f.total / f.rows;
        // The share of filled cells: two rows with 8 entries in total over 8 variables give 8 / (8
        // * 2) = 0.5.
        double density = f.variables == 0 ? 0.0 : f.total / (static_cast<double>(f.variables) * f.rows);
        out << "Avg num of variables in a row: " << avg << "\nMax num of variables in a row: " << f.maximum << std::endl;
        out << "Problem density: " << density << std::endl;
        out << "Num of pivot operations: " << num_pivots_ << std::endl;
    }
}

// Offers the figures as name and value pairs for a caller to merge with others. Without rows, the
// average, maximum and pivot entries are left out entirely, so a reader must not expect a fixed
// number of pairs.
void Solver::get_stats(std::vector<std::pair<std::string, std::string>> &out) const
{
    TableauFigures f = figures(tableau_);
    out.emplace_back("num tableau rows", fmt(f.rows));
    out.emplace_back("num tableau variables", fmt(f.variables));
    if (f.rows > 0) {
        out.emplace_back("avg tableau row length", fmt(f.total / f.rows));
        out.emplace_back("max tableau row length", fmt(f.maximum));
        out.emplace_back("num pivot operations", fmt(num_pivots_));
    }
}

// Prints the current and the saved value side by side, which shows what a failed check would roll
// back. It reads state only and can be called in the middle of a check, as the pivot selection
// does.
void Solver::dump_debug_status(std::ostream &out)
{
    out << "\n\nLA SOLVER, BEGIN DEBUG STATUS\n" << "TABLEAU:\n" << tableau_.to_str() << "\n";
    std::vector<int> all = tableau_.get_all_variables();
    out << "\nVAR VALUES:\nBASIC:\n";
    for (int v : all) {
        if (!tableau_.is_basic(v)) continue;
        out << "x" << v << ": " << cur_beta_[v].to_str() << ", saved: " << saved_beta_[v].to_str() << "\n";
    }
    out << "\nPARAMETRIC:\n";
    for (int v : all) {
        if (tableau_.is_basic(v)) continue;
        out << "x" << v << ": " << cur_beta_[v].to_str() << ", saved: " << saved_beta_[v].to_str() << "\n";
    }
    out << "\nVAR BOUNDS:\nBASIC:\n";
    for (int v : all) {
        if (tableau_.is_basic(v)) out << "x" << v << ": " << var_bounds[v].to_str() << "\n";
    }
    out << "\nPARAMETRIC:\n";
    for (int v : all) {
        if (!tableau_.is_basic(v)) out << "x" << v << ": " << var_bounds[v].to_str() << "\n";
    }
    out << "\nCONSTRAINTS ON STACK:\n";
    // Runs from the top of the stack down, newest constraint first. Testing before the decrement
    // lets the unsigned index end correctly at zero.
    for (size_t i = constraint_stack_.size(); i-- > 0;)
        out << constraint_stack_[i].first << ", " << constraint_stack_[i].second << "\n";
    out << "\nLA SOLVER, END DEBUG STATUS\n" << std::endl;
}

void Solver::dump_debug_status()
{
    dump_debug_status(std::cout);
}

// Writes rows and bounds as a real arithmetic problem. The infinitesimal delta becomes one shared
// positive constant epsilon, so strict bounds survive as non-strict ones. Disequalities are not
// part of the output.
void Solver::debug_dump_smtlib(std::ostream &out)
{
    out << "(set-logic QF_LRA)\n";
    std::vector<int> all = tableau_.get_all_variables();
    for (int v : all) out << "(declare-const x" << v << " Real)\n";
    out << "(declare-const epsilon Real)\n" << "(assert (> epsilon 0))\n";
    if (!all.empty()) {
        for (int v : all) {
            if (!tableau_.is_basic(v)) continue;
            out << "(assert (= x" << v << " (+";
            for (const Equation::VarCoeff &vc : tableau_.row(v)) {
                if (vc.var == v) continue;
                out << " (* ";
                debug_dump(out, vc.coeff);
                out << " x" << vc.var << ")";
            }
            out << ")))\n";
        }
        for (int v : all) {
            const VariableBounds &vb = var_bounds[v];
            for (int side = 0; side < 2; ++side) {
                const DNumber &b = side == 0 ? vb.lower() : vb.upper();
                // An infinite bound restricts nothing and has no numeral to print.
                if (b.is_infinite()) continue;
                out << (side == 0 ? "(assert (>= x" : "(assert (<= x") << v << " " << "(+ ";
                debug_dump(out, b.value_part());
                out << " (* epsilon ";
                // An upper bound of 3 - delta on x7 is written as x7 <= 3 + epsilon * (-1), with
                // both numbers as fractions.
                debug_dump(out, b.delta_part());
                out << "))" << "))\n";
            }
        }
    }
    out << "(check-sat)" << std::endl;
}

void Solver::debug_dump_smtlib()
{
    debug_dump_smtlib(std::cout);
}

// Tests that the told rows still follow from the tableau after pivots and eliminations. If a told
// row is s - y - z and the tableau has s = y + z, substituting gives y + z - y - z, which is empty
// as required. Only the linear part is compared, since the constant is cleared from the copy.
std::string Solver::check_rows_against_told()
{
    for (auto it = told_rows_.begin(); it != told_rows_.end(); ++it) {
        Equation e = it->second;
        e.clear_const();
        // Replace basic and eliminated variables by their definitions until
        // only non-basic ones are left: the told row must then vanish.
        for (int guard = 0;; ++guard) {
            // Zero stands for nothing left to replace. The variable is only picked inside the loop
            // and substituted after it, because the substitution changes the equation being
            // iterated.
            int pick = 0;
            bool elim = false;
            for (const Equation::VarCoeff &vc : e) {
                if (tableau_.is_basic(vc.var)) {
                    pick = vc.var;
                    break;
                }
                if (tableau_.is_eliminated(vc.var)) {
                    pick = vc.var;
                    elim = true;
                    break;
                }
            }
            if (pick == 0) break;
            // Definitions that refer to each other in a circle would keep this loop running; the
            // limit turns that into a message.
            if (guard > 100000) return "told row does not reduce";
            const Equation &d = elim ? *tableau_.get_eliminated_equation(pick) : tableau_.row(pick);
            e.substitute_var(pick, d);
        }
        if (!e.empty()) return "told row " + it->second.to_str() + " is not implied by the tableau: " + e.to_str();
    }
    return std::string();
}

// Returns an empty string if all is well, otherwise a description of the first problem. Between
// pivots a basic variable may be outside its bounds if it is marked as a candidate; with
// after_check set, even a marked one is an error.
std::string Solver::check_invariants(bool after_check)
{
    std::string t = tableau_.check_invariants();
    if (!t.empty()) return "tableau: " + t;
    if (told_rows_.num_present_ > 0) {
        t = check_rows_against_told();
        if (!t.empty()) return t;
    }
    // The value checks below only make sense once initialization has set up the assignment.
    if (!initialized_) return std::string();
    for (size_t v = 1; v < tableau_.row_capacity(); ++v) {
        int x = static_cast<int>(v);
        if (!tableau_.is_basic(x)) continue;
        DNumber rv = eval_equation(tableau_.row(x), cur_beta_, true);
        // The comparison is exact and has no tolerance, so a single missed update of a basic
        // variable shows up here.
        if (cmp(rv, cur_beta_[x], true) != 0)
            return "x" + std::to_string(x) + " = " + cur_beta_[x].to_str() + " differs from its row " + rv.to_str();
        if (!within_bounds(x, cur_beta_[x])) {
            if (after_check) return "basic x" + std::to_string(x) + " outside its bounds after a check";
            if (!violation_candidates_.contains(x)) return "basic x" + std::to_string(x) + " outside its bounds and not marked";
        }
    }
    for (size_t v = 1; v < var_bounds.size(); ++v) {
        int x = static_cast<int>(v);
        // Non-basic variables must respect their bounds at any time, even between pivots, because
        // the pivot search only looks for violations among basic variables.
        if (tableau_.is_basic(x) || tableau_.is_eliminated(x)) continue;
        if (!within_bounds(x, cur_beta_[x]))
            return "non-basic x" + std::to_string(x) + " = " + cur_beta_[x].to_str() + " outside its bounds";
    }
    return std::string();
}

// Costs a single test when the checks are disabled. When enabled it walks the whole tableau after
// each pivot, so it is meant for debugging runs.
void Solver::paranoid(const char *where, bool after_check)
{
    if (!check_invariants_enabled) return;
    std::string msg = check_invariants(after_check);
    if (!msg.empty()) throw Exception(std::string("simplex invariant broken after ") + where + ": " + msg, false);
}

} // namespace la
} // namespace trux
