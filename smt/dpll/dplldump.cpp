// Text dumps of the engine for debugging: the trail by decision level, the
// per-variable records, the Boolean model through the logger, and the trail
// as an SMT-LIB 2 script for another solver.
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/ghostfilter.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace trux {

using dpll::Lit;

std::ostream &DpllSolver::dump_trail(std::ostream &out, bool skip_termless)
{
    int n = decision_level();
    for (int k = 0; k <= n; ++k) {
        out << "----- " << k << " -----\n";
        size_t from = k == 0 ? 0 : static_cast<size_t>(level_starts[k - 1]);
        size_t to = k == n ? trail.size() : static_cast<size_t>(level_starts[k]);
        for (size_t i = from; i < to; ++i) {
            Lit l = trail[i];
            int v = dpll::var(l);
            const Term_ *t = var_term(v);
            if (skip_termless && !t) continue;
            out << (dpll::sign(l) ? "~" : " ") << v << ": ";
            if (t && term_manager) {
                out << outterm{term_manager, t};
            } else {
                out << "<NULL>";
            }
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
    std::ofstream f(filename, std::ios::out | std::ios::trunc);
    if (f) debug_dump(f);
}

void DpllSolver::dump_bool_model()
{
    if (logger->verbosity() <= 3 || !logger->section_enabled("DPLL")) return;
    log(4) << "BOOLEAN MODEL:" << endlog;
    for (int i = 0; i < next_var(); ++i) {
        if (!decision_flags[i] || assigns[i] == l_Undef) continue;
        bool neg = assigns[i] == l_False;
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

void DpllSolver::dump_trail_smtlib(std::ostream &out, bool atoms_only, bool mark_ghosts)
{
    TermManager *mgr = term_manager;
    if (!mgr) {
        out << "(check-sat)\n";
        return;
    }
    SmtLib2TermPrinter assertions(mgr, nullptr, "", "", true, nullptr);
    ConstraintEncoder encoder(mgr, ConstraintEncoder::config(), nullptr);
    ConstraintEncoder::TermList side; // the encoder's side constraints: not dumped
    // A connective or non-Boolean term on the trail stands as a fresh
    // Boolean constant, its abstraction, so that each line is one atom.
    hsh::HashMap<const Term_ *, const Term_ *> abstraction;
    auto is_atom = [&](const Term_ *t) {
        const Symbol *h = t->symbol;
        return h->get_output_type() == mgr->bool_type && h != mgr->true_symbol && h != mgr->false_symbol &&
               h != mgr->and_symbol && h != mgr->or_symbol && h != mgr->not_symbol && h != mgr->iff_symbol;
    };
    // The encoded literal of a trail entry, or null when it is skipped.
    auto literal = [&](Lit l) -> const Term_ * {
        const Term_ *t = var_term(dpll::var(l));
        if (!t) return nullptr;
        const Term_ *u = t;
        if (!is_atom(t)) {
            if (atoms_only) return nullptr;
            auto it = abstraction.find(t);
            if (it == abstraction.end()) {
                u = mgr->make_constant(mgr->make_unique_symbol("_v_", mgr->bool_type));
                abstraction[t] = u;
            } else {
                u = it->second;
            }
        } else if (atoms_only && t->arity() == 0) {
            return nullptr;
        }
        if (dpll::sign(l)) u = mgr->make_not(u);
        return encoder.encode(u, &side);
    };
    const Term_ *all = mgr->true_term;
    for (Lit l : trail) {
        if (const Term_ *f = literal(l)) all = mgr->make_and(all, f);
    }
    SmtLib2TermPrinter declarations(mgr, nullptr, "", "", true, nullptr);
    std::ostringstream script;
    declarations.print_formula(script, all);
    std::istringstream lines(script.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("(declare-fun ", 0) == 0 || line.rfind("(declare-sort ", 0) == 0) out << line << '\n';
    }
    for (Lit l : trail) {
        const Term_ *f = literal(l);
        if (!f) continue;
        int v = dpll::var(l);
        bool ghost = mark_ghosts && config->ghost_filtering && reason[v] && reason[v]->learnt() && ghost_filter &&
                     ghost_filter->is_ghost(l, true);
        out << ";; " << (ghost ? "GHOST" : "") << " id: " << var_term(v)->id << ", lit: " << (dpll::sign(l) ? "~" : "")
            << v << '\n';
        if (ghost) out << ";; ";
        out << "(assert ";
        assertions.print_atom(out, f, true);
        out << ")\n";
    }
    out << "(check-sat)\n";
}

void DpllSolver::dump_trail_smtlib(bool atoms_only, bool mark_ghosts)
{
    dump_trail_smtlib(std::cout, atoms_only, mark_ghosts);
}

} // namespace trux
