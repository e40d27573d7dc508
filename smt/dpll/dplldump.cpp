// Text dumps of the engine for debugging: the trail by decision level, the
// per-variable records and the Boolean model through the logger (the trail
// as an SMT-LIB 2 script is in dpllsmtlibdump.cpp).
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllclause.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <fstream>
#include <iostream>

namespace trux {

using dpll::Lit;

std::ostream &DpllSolver::dump_trail(std::ostream &out, bool skip_termless)
{
    int n = decision_level();
    for (int k = 0; k <= n; ++k) {
        out << "----- " << k << " -----\n";
        // level_starts[k - 1] is the trail index where level k begins, and level 0 begins at index
        // 0. With 7 trail entries and level_starts 2, 5, level 0 covers entries 0 to 1, level 1
        // covers 2 to 4 and level 2 covers 5 to 6.
        size_t from = k == 0 ? 0 : static_cast<size_t>(level_starts[k - 1]);
        size_t to = k == n ? trail.size() : static_cast<size_t>(level_starts[k]);
        for (size_t i = from; i < to; ++i) {
            Lit l = trail[i];
            int v = dpll::var(l);
            const Term_ *t = var_term(v);
            if (skip_termless && !t) continue;
            out << (dpll::sign(l) ? "~" : " ") << v << ": ";
            // A term can be printed only through its manager, so without one even a variable that
            // has a term shows <NULL>.
            if (t && term_manager) {
                out << outterm{term_manager, t};
            } else {
                out << "<NULL>";
            }
            // The reason is dereferenced to print the clause text; the bare pointer would print as
            // an address.
            if (reason[v]) out << " <- " << *reason[v];
            out << '\n';
        }
    }
    out << std::endl;
    return out;
}

std::ostream &DpllSolver::dump_trail(bool skip_termless) { return dump_trail(std::cout, skip_termless); }

std::ostream &DpllSolver::debug_dump(std::ostream &out)
{
    out << "BEGIN DPLL DUMP\n  BEGIN VARS\n";
    for (int i = 0; i < next_var(); ++i) {
        const Term_ *t = var_term(i);
        out << "  --- " << i << " ---\n";
        // A variable without a reason shows 0 here, as one without a term does below.
        out << "  reason: " << (reason[i] ? reason[i]->id() : 0) << '\n';
        out << "  assigns: " << assigns[i] << '\n';
        out << "  level: " << level[i] << '\n';
        out << "  term: " << (t ? t->id : 0) << '\n';
        out << "  activity: " << activity[i] << '\n';
        out << "  trail_pos: " << trail_pos[i] << '\n';
        out << "  polarity: " << polarity[i] << '\n';
    }
    out << "  END VARS\nEND DPLL DUMP" << std::endl;
    return out;
}

std::ostream &DpllSolver::debug_dump() { return debug_dump(std::cout); }

void DpllSolver::debug_dump(const char *filename)
{
    // An existing file is overwritten; if the file cannot be opened, the call returns without
    // writing anything.
    std::ofstream f(filename, std::ios::out | std::ios::trunc);
    if (f) debug_dump(f);
}

void DpllSolver::dump_bool_model()
{
    // Leaves before the walk over the variables unless level 4 output is enabled for the section,
    // so model_found can call this on each accepted model at little cost.
    if (logger->verbosity() <= 3 || !logger->section_enabled("DPLL")) return;
    log(4) << "BOOLEAN MODEL:" << endlog;
    for (int i = 0; i < next_var(); ++i) {
        // Unassigned variables and those not flagged for decisions are left out, so the printed
        // model may have gaps in its numbering.
        if (!decision_flags[i] || assigns[i] == l_Undef) continue;
        bool neg = assigns[i] == l_False;
        // The reference keeps the log line open while the term is appended; endlog at the bottom
        // of the loop ends it. A variable without a term shows just its sign and number.
        Logger &lg = log(4) << (neg ? " ~" : "  ") << i << " : ";
        const Term_ *t = var_term(i);
        if (t && term_manager) {
            if (neg) {
                lg << "(not " << outterm{term_manager, t} << ")";
            } else {
                lg << outterm{term_manager, t};
            }
        }
        lg << endlog;
    }
}

void DpllSolver::verify_model() {}

} // namespace trux
