// The trail of the engine as an SMT-LIB 2 script for another solver: the
// declarations, then one assertion per trail literal, each passed through
// the constraint encoder. The encoder stands on a higher floor than the
// engine, so this dump is kept apart from the engine's other dumps.
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/ghostfilter.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <iostream>
#include <sstream>
#include <string>

namespace trux {

using dpll::Lit;

void DpllSolver::dump_trail_smtlib(std::ostream &out, bool atoms_only, bool mark_ghosts)
{
    TermManager *mgr = term_manager;
    if (!mgr) {
        out << "(check-sat)\n";
        return;
    }
    SmtLib2TermPrinter assertions(mgr, nullptr, "", "", true, nullptr);
    // The fixed configuration of the private encoders, without the
    // if-then-else simplifications: the trail is dumped as it stands.
    ConstraintEncoder::config cfg;
    cfg.constr_abstraction = true;
    cfg.div_by_zero_uf = true;
    cfg.fp_to_bv_overflow_uf = true;
    ConstraintEncoder encoder(mgr, cfg, nullptr);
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
