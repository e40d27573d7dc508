// Invariant reduction, sorting networks and core minimisation.
#include "ic3smt/invreduce.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/ic3smtparam.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <memory>

namespace trux::ic3 {

namespace {

// One check with its undecided answer told apart (no decision limit): an
// undecided query refutes nothing, and its core must not be read.
lbool check(IC3SatSolver &solver, const std::vector<TheoryLit> &assumptions)
{
    return solver.solve_approx(assumptions, 0);
}

} // namespace

void mus(IC3SatSolver &solver, hsh::HashSet<TheoryLit> &core, bool full)
{
    // The core holds the complements of the assumptions the refutation
    // used; each query assumes the complements of the elements kept.
    solver.get_unsat_core(core);
    // A single element is kept without asking whether the solver's clauses are unsatisfiable even
    // without it.
    if (core.size() == 1) return;
    std::vector<TheoryLit> assumps;
    if (full) {
        // Deletion: drop one untested literal at a time; a satisfiable
        // answer marks it necessary, an unsatisfiable one shrinks the core
        // and the scan starts again on the new one.
        hsh::HashSet<TheoryLit> necessary;
        bool restart = true;
        while (restart) {
            restart = false;
            std::vector<TheoryLit> order;
            // Iterates over a copy because get_unsat_core rewrites core inside the loop.
            for (const TheoryLit &q : core) order.push_back(q);
            for (const TheoryLit &p : order) {
                // The mark survives a restart: if the core without p was satisfiable, a smaller
                // core without p is satisfiable too.
                if (necessary.count(p)) continue;
                assumps.clear();
                for (const TheoryLit &q : order) {
                    // For the core {a, b, c}, testing b assumes ~a and ~c.
                    if (q != p) assumps.push_back(~q);
                }
                // An undecided answer also marks p as necessary. The core then stays refuted, but
                // may not be minimal.
                if (check(solver, assumps) != l_False) {
                    necessary.insert(p);
                    continue;
                }
                solver.get_unsat_core(core);
                restart = true;
                break;
            }
        }
        return;
    }
    for (;;) {
        assumps.clear();
        for (const TheoryLit &q : core) assumps.push_back(~q);
        // An undecided answer leaves the last core, which is refuted.
        if (check(solver, assumps) != l_False) return;
        solver.get_unsat_core(core);
        // No shrinkage means another round would assume the same literals. A core of 5 that drops
        // to 3 is solved once more under those 3 and is final if 3 come back.
        if (core.size() == assumps.size()) return;
    }
}

InvariantReducer::InvariantReducer(ModelManager *model, OptionsManager *opts, Logger *logger)
    : model_(model), opts_(opts), logger_(logger), factory_(IC3SolverFactory::get(opts))
{
}

Logger &InvariantReducer::log(int level) const
{
    return ic3log(logger_, level);
}

const Term_ *InvariantReducer::clause_term(const Cube &c) const
{
    TermManager *tm = model_->term_manager();
    const Term_ *res = tm->false_term;
    // The literals are joined with their own signs, since the cube here is already a clause. An
    // empty one stays false.
    for (const TheoryLit &l : c) res = tm->make_or(res, lit_to_term(tm, l));
    return res;
}

bool InvariantReducer::full_mus() const { return opts_->ic3core.reduce_inv > 1; }

IC3SatSolver *InvariantReducer::new_solver() const
{
    // An unknown solver name is reported here, on first use, and not by the constructor.
    if (!factory_) throw Prover::error("unknown solver: " + opts_->ic3core.solver, -1);
    return factory_->new_satsolver(model_, opts_, true, false);
}

bool InvariantReducer::initial(int prop_idx, const Witness &inv, IndexSet &n0)
{
    TermManager *tm = model_->term_manager();
    std::unique_ptr<IC3SatSolver> solver(new_solver());
    // The violation is asserted outright and each clause gets a switch, so the core of the
    // refutation names the clauses that exclude the violation.
    solver->add_formula(tm->make_not(model_->properties().at(prop_idx).formula), TheoryLit());
    std::vector<TheoryLit> labels;
    labels.reserve(inv.size());
    for (const Cube &c : inv) {
        const TheoryLit l = solver->new_var();
        Cube ext = c;
        // With l assumed the clause binds; with l false it is satisfied and plays no part.
        ext.push_back(~l);
        solver->add_clause(ext);
        labels.push_back(l);
    }
    // Satisfiable: the clauses do not exclude the violation; undecided:
    // nothing is known.
    if (check(*solver, labels) != l_False) return false;
    hsh::HashSet<TheoryLit> core;
    mus(*solver, core, full_mus());
    for (size_t i = 0; i < inv.size(); ++i) {
        // The core holds complements of assumptions, hence the negated label: a core {~l1, ~l3}
        // selects clauses 1 and 3. An empty core selects nothing, and reduce then ends with an
        // empty list.
        if (core.count(~labels[i])) n0.insert(i);
    }
    return true;
}

bool InvariantReducer::nec(const Witness &inv, const IndexSet &n0, IndexSet &necessary)
{
    TermManager *tm = model_->term_manager();
    std::unique_ptr<IC3SatSolver> solver(new_solver());
    std::vector<TheoryLit> label(inv.size());
    std::vector<TheoryLit> labels;
    for (size_t i = 0; i < inv.size(); ++i) {
        if (n0.count(i)) {
            solver->add_clause(inv[i]);
        } else {
            label[i] = solver->new_var();
            // An equivalence, not an implication as in the other two steps: a label read as false
            // in the model must mean that its clause really fails there.
            solver->add_formula(tm->make_iff(label[i].atom(), clause_term(inv[i])), TheoryLit());
            labels.push_back(label[i]);
        }
    }
    // At most one labelled clause is false.
    CardManager card{model_, &labels, 1};
    solver->add_formula(card.make_atmost(1), TheoryLit());
    solver->add_formula(model_->trans(), TheoryLit());
    necessary.clear();
    for (unsigned long i : n0) necessary.insert(i);
    std::vector<unsigned long> work;
    for (unsigned long i : n0) work.push_back(i);
    // Clauses found necessary stay switched on for the rest of the step.
    std::vector<TheoryLit> assumps;
    while (!work.empty()) {
        const unsigned long c = work.front();
        work.erase(work.begin());
        solver->begin_temp_clauses();
        // Asks for a transition into a state that violates c. The formula is temporary because the
        // next clause in the queue needs a different one, so each way out of the loop below must
        // close the scope.
        solver->add_formula(tm->make_not(model_->next(clause_term(inv[c]))), TheoryLit());
        for (;;) {
            const lbool r = check(*solver, assumps);
            if (r == l_False) break;
            if (r == l_Undef) {
                solver->end_temp_clauses();
                return false;
            }
            size_t k = inv.size();
            for (size_t i = 0; i < inv.size(); ++i) {
                // Clauses of n0 are asserted and have no label to read. Among the others the
                // constraint allows at most one false label, so the first one found is the only
                // culprit.
                if (!n0.count(i) && solver->get_model_value(label[i]) == l_False) {
                    k = i;
                    break;
                }
            }
            // Every clause holds and c still fails: the clauses are not
            // closed under the transition relation.
            if (k == inv.size()) {
                solver->end_temp_clauses();
                return false;
            }
            // Once assumed, label k cannot be false again, so the loop ends after at most one
            // round per labelled clause. With n0 = {0} and a model that falsifies clause 2, clause
            // 2 is assumed and queued, and its own preservation is checked later with it holding
            // in the current state.
            assumps.push_back(label[k]);
            necessary.insert(k);
            if (std::find(work.begin(), work.end(), k) == work.end()) work.push_back(k);
        }
        solver->end_temp_clauses();
    }
    return true;
}

bool InvariantReducer::feas(const Witness &inv, const IndexSet &necessary, IndexSet &kept)
{
    TermManager *tm = model_->term_manager();
    kept.clear();
    for (unsigned long i : necessary) kept.insert(i);
    // Holds the kept clauses whose preservation is still to be shown. Those already shown need no
    // second look, because kept only grows and more assumptions cannot undo a refutation.
    IndexSet todo;
    for (unsigned long i : necessary) todo.insert(i);
    std::unique_ptr<IC3SatSolver> solver(new_solver());
    solver->add_formula(model_->trans(), TheoryLit());
    std::vector<TheoryLit> label(inv.size());
    for (size_t k = 0; k < inv.size(); ++k) {
        if (kept.count(k)) {
            solver->add_clause(inv[k]);
        } else {
            label[k] = solver->new_var();
            Cube ext = inv[k];
            ext.push_back(~label[k]);
            solver->add_clause(ext);
        }
    }
    std::vector<TheoryLit> assumps;
    hsh::HashSet<TheoryLit> core;
    while (!todo.empty()) {
        solver->begin_temp_clauses();
        // Some to-do clause fails after one transition.
        const Term_ *t = tm->false_term;
        for (size_t k = 0; k < inv.size(); ++k) {
            // One query covers the whole set: for clauses 1 and 4 it asks whether either fails in
            // the next state.
            if (todo.count(k)) t = tm->make_or(t, tm->make_not(model_->next(clause_term(inv[k]))));
        }
        solver->add_formula(t, TheoryLit());
        assumps.clear();
        for (size_t k = 0; k < inv.size(); ++k) {
            // Clauses not yet kept are all switched on at first; the core then tells which of them
            // the refutation used.
            if (!kept.count(k)) assumps.push_back(label[k]);
        }
        const lbool r = check(*solver, assumps);
        // Even the full list does not preserve the to-do clauses, or the check was undecided; both
        // abandon the reduction.
        if (r != l_False) {
            if (r == l_True && ic3_verbosity(logger_) >= 4) {
                log(4) << "invreduce: unexpected sat result in FEAS" << endlog;
            }
            solver->end_temp_clauses();
            return false;
        }
        // Must run before the temporary clauses are dropped, since it solves again and the
        // refutation depends on them.
        mus(*solver, core, full_mus());
        solver->end_temp_clauses();
        todo.clear();
        for (size_t k = 0; k < inv.size(); ++k) {
            if (!kept.count(k) && core.count(~label[k])) {
                kept.insert(k);
                // Fixes the label for good, after the temporary scope has closed, so the next
                // round no longer assumes it.
                solver->add_clause(label[k]);
                // Only newly kept clauses need a check. Starting from {0}, a core naming clause 2
                // leaves {2} to do; if its own core names nothing new, the loop ends.
                todo.insert(k);
            }
        }
    }
    return true;
}

bool InvariantReducer::reduce(int prop_idx, Witness &inv)
{
    // An index out of range throws from at() instead of returning false.
    if (model_->properties().at(prop_idx).kind != Property::INVARIANT) return false;
    IndexSet n0, necessary;
    if (!initial(prop_idx, inv, n0)) return false;
    if (ic3_verbosity(logger_) >= 2) log(2) << "invreduce: initial N0 size is: " << n0.size() << " / " << inv.size() << endlog;
    if (!nec(inv, n0, necessary)) return false;
    if (ic3_verbosity(logger_) >= 2) log(2) << "invreduce: NEC found " << necessary.size() << " necessary clauses" << endlog;
    // The result overwrites n0. Nothing is lost, as nec has already copied the old members into
    // necessary. The caller's list is still untouched here, so each failure above leaves it as it
    // was.
    if (!feas(inv, necessary, n0)) return false;
    if (ic3_verbosity(logger_) >= 2) log(2) << "invreduce: FEAS found " << n0.size() << " invariant clauses" << endlog;
    size_t j = 0;
    for (size_t i = 0; i < inv.size(); ++i) {
        if (n0.count(i)) {
            // Compacts in place, keeping the order: of 5 clauses with {0, 3} kept, clause 3 moves
            // to slot 1 and the list is cut to 2. The test avoids moving a clause onto itself,
            // which could empty it.
            if (j != i) inv[j] = std::move(inv[i]);
            ++j;
        }
    }
    inv.resize(j);
    return true;
}

} // namespace trux::ic3
