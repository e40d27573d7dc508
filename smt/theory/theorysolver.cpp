/*
 * Supplies the fallback behaviour of the solver base class, the log printing of literals, and
 * plain theory equalities. Fallbacks that would have to produce a result throw instead, and they
 * pair with defaults that give no cause to call them: the default assume and check return true, so
 * a solver that overrides either to return false must also override get_conflict.
 */
#include "smt/theory/theorysolver.h"

#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <ostream>

namespace trux {

std::ostream &operator<<(std::ostream &out, const outtlit &l)
{
    // The atom reads as SMT-LIB 2 text, like every term in a log line.
    if (l.lit.negated())
        return out << "(not " << outterm{l.mgr, l.lit.atom()} << ")";
    return out << outterm{l.mgr, l.lit.atom()};
}

std::ostream &operator<<(std::ostream &out, const outtlitlist &l)
{
    out << "[ ";
    for (const TheoryLit &x : *l.lits)
        out << outtlit{l.mgr, x} << " ";
    return out << "]";
}

// False means that no reason is available; both output arguments are left untouched, so a caller
// must not read them as results.
bool TheoryEq::explain(std::vector<TheoryLit> &, dpll::proof::TheoryProof **)
{
    return false;
}

TheoryEq *TheoryEq::new_copy() const
{
    // Terms with ids 7 and 4 are stored as (4, 7), so copies of a = b and b = a match under
    // TheoryEq_eq.
    if (rhs->id < lhs->id)
        return new TheoryEq(rhs, lhs);
    return new TheoryEq(lhs, rhs);
}

TheorySolver::TheorySolver(TermManager *mgr) : term_manager(mgr), logger(new Logger), owns_logger(true) {}

TheorySolver::~TheorySolver()
{
    if (owns_logger)
        delete logger;
}

void TheorySolver::set_logger(Logger *l)
{
    if (owns_logger)
        delete logger;
    // The new logger stays the caller's property: the destructor will not delete it, and it must
    // remain alive for as long as this solver may log.
    owns_logger = false;
    logger = l;
}

void TheorySolver::retract_atom(const Term_ *atom)
{
    throw error("can't retract atom: " + atom->to_shallow_str());
}

void TheorySolver::get_conflict(std::vector<TheoryLit> &)
{
    throw error("can't be in conflict");
}

proof::Proof *TheorySolver::get_conflict_proof()
{
    throw error("can't produce proofs");
}

// The default get_next_implied hands out no literal; a solver that does hand some out needs its
// own version of this.
bool TheorySolver::get_explanation(TheoryLit, bool, std::vector<TheoryLit> &)
{
    throw error("can't explain");
}

proof::Proof *TheorySolver::get_implied_proof(TheoryLit)
{
    throw error("can't produce proofs");
}

TheorySolver::LemmaResult TheorySolver::get_lemma(std::vector<TheoryLit> &)
{
    throw error("can't generate lemmas");
}

proof::Proof *TheorySolver::get_lemma_proof(void *)
{
    throw error("can't produce proofs");
}

void TheorySolver::retract_lemma(void *)
{
    throw error("can't retract lemmas");
}

void TheorySolver::build_abstract_model()
{
    throw error("can't build abstract model");
}

lbool TheorySolver::equal_in_model(const Term_ *a, const Term_ *b)
{
    throw error("can't check equality of " + a->to_shallow_str() + " and " + b->to_shallow_str());
}

bool TheorySolver::is_alien(const Term_ *)
{
    throw error("can't detect alien terms");
}

const Term_ *TheorySolver::get_theory_interpolant(itp::TheoryAtomClassifier *, proof::Proof *)
{
    throw error(std::string(get_name()) + ": interpolation not supported");
}

std::pair<proof::Proof *, proof::Proof *> TheorySolver::split_mixed_proof(itp::TheoryAtomClassifier *, proof::Proof *,
                                                                          itp::EqItpMap &)
{
    throw error(std::string(get_name()) + ": proof splitting not supported");
}

// Below the verbosity the message cannot print, whatever its section: the
// section lookup and the prefix are skipped (solvers log on every
// assignment and check).
Logger &TheorySolver::log(int level, const char *section)
{
    // With verbosity 1, a level 3 message leaves here. The level is still set, because the caller
    // goes on streaming its text into the returned logger.
    if (logger->verbosity() < level)
        return *logger << loglevel(level);
    return (*logger)(section) << loglevel(level) << section << " - ";
}

} // namespace trux
