// Invariant reduction, sorting networks and core minimisation.
#include "ic3smt/invreduce.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/ic3smtparam.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "smt/terms/termmanager.h"


namespace trux::ic3 {

namespace {

// The solver's last core, without the literals that every query assumes.
void read_core(IC3TruxSolver &solver, hsh::HashSet<TheoryLit> &core, const std::vector<TheoryLit> &fixed)
{
    core.clear();
    for (const TheoryLit &l : solver.core()) core.insert(l);
    for (const TheoryLit &l : fixed) core.erase(l);
}

void mus_with(IC3TruxSolver &solver, hsh::HashSet<TheoryLit> &core, bool full, const std::vector<TheoryLit> &fixed)
{
    read_core(solver, core, fixed);
    if (core.size() == 1) return;
    std::vector<TheoryLit> assumps;
    if (full) {
        // Deletion: drop one untested literal at a time; a satisfiable
        // answer marks it necessary, an unsatisfiable one shrinks the core.
        hsh::HashSet<TheoryLit> necessary;
        bool restart = true;
        while (restart) {
            restart = false;
            std::vector<TheoryLit> order;
            for (const TheoryLit &q : core) order.push_back(q);
            for (const TheoryLit &p : order) {
                if (necessary.count(p)) continue;
                assumps = fixed;
                for (const TheoryLit &q : order) {
                    if (q != p) assumps.push_back(q);
                }
                if (solver.solve(assumps) != l_False) {
                    necessary.insert(p);
                    continue;
                }
                read_core(solver, core, fixed);
                restart = true;
                break;
            }
        }
        return;
    }
    for (;;) {
        assumps = fixed;
        for (const TheoryLit &q : core) assumps.push_back(q);
        const size_t tried = core.size();
        // An undecided answer leaves the last core, which is refuted.
        if (solver.solve(assumps) != l_False) return;
        read_core(solver, core, fixed);
        if (core.size() == tried) return;
    }
}

} // namespace

void mus(IC3TruxSolver &solver, hsh::HashSet<TheoryLit> &core, bool full) { mus_with(solver, core, full, {}); }

const Term_ *InvariantReducer::clause_term(const Cube &c) const
{
    TermManager *tm = model_->term_manager();
    const Term_ *res = tm->false_term;
    for (const TheoryLit &l : c) res = tm->make_or(res, lit_to_term(tm, l));
    return res;
}

bool InvariantReducer::full_mus() const { return opts_->ic3core.reduce_inv > 1; }

bool InvariantReducer::initial(int prop_idx, const Witness &inv, IndexSet &n0)
{
    TermManager *tm = model_->term_manager();
    IC3TruxSolver solver(tm);
    solver.add(tm->make_not(model_->properties().at(prop_idx).formula));
    std::vector<TheoryLit> labels;
    labels.reserve(inv.size());
    for (const Cube &c : inv) {
        const Term_ *l = solver.new_var();
        solver.add_labelled(l, clause_term(c));
        labels.emplace_back(l, false);
    }
    if (solver.solve(labels) != l_False) return false;
    hsh::HashSet<TheoryLit> core;
    mus(solver, core, full_mus());
    for (size_t i = 0; i < inv.size(); ++i) {
        if (core.count(labels[i])) n0.insert(i);
    }
    return true;
}

bool InvariantReducer::nec(const Witness &inv, const IndexSet &n0, IndexSet &necessary)
{
    TermManager *tm = model_->term_manager();
    IC3TruxSolver solver(tm);
    std::vector<const Term_ *> label(inv.size(), nullptr);
    std::vector<const Term_ *> labels;
    for (size_t i = 0; i < inv.size(); ++i) {
        if (n0.count(i)) {
            solver.add(clause_term(inv[i]));
        } else {
            label[i] = solver.new_var();
            solver.add(tm->make_iff(label[i], clause_term(inv[i])));
            labels.push_back(label[i]);
        }
    }
    // At most one labelled clause is false.
    CardManager card{model_, &labels, true};
    solver.add(card.make_atmost(1));
    solver.add(model_->trans());
    necessary.clear();
    for (unsigned long i : n0) necessary.insert(i);
    std::vector<unsigned long> work;
    for (unsigned long i : n0) work.push_back(i);
    std::vector<TheoryLit> assumps;
    while (!work.empty()) {
        const unsigned long c = work.front();
        work.erase(work.begin());
        const Term_ *tmp = solver.new_var();
        solver.add_labelled(tmp, tm->make_not(model_->next(clause_term(inv[c]))));
        for (;;) {
            assumps.emplace_back(tmp, false);
            lbool r = solver.solve(assumps);
            assumps.pop_back();
            if (r == l_False) break;
            if (r != l_True) {
                solver.kill(tmp);
                return false;
            }
            size_t k = inv.size();
            for (size_t i = 0; i < inv.size(); ++i) {
                if (label[i] && !necessary.count(i) && solver.model_value(label[i]) == l_False) {
                    k = i;
                    break;
                }
            }
            // Every clause holds and c still fails: not inductive.
            if (k == inv.size()) {
                solver.kill(tmp);
                return false;
            }
            assumps.emplace_back(label[k], false);
            necessary.insert(k);
            work.push_back(k);
        }
        solver.kill(tmp);
    }
    return true;
}

bool InvariantReducer::feas(const Witness &inv, const IndexSet &necessary, IndexSet &kept)
{
    TermManager *tm = model_->term_manager();
    kept.clear();
    for (unsigned long i : necessary) kept.insert(i);
    IndexSet todo;
    for (unsigned long i : necessary) todo.insert(i);
    IC3TruxSolver solver(tm);
    solver.add(model_->trans());
    std::vector<const Term_ *> label(inv.size(), nullptr);
    for (size_t k = 0; k < inv.size(); ++k) {
        if (kept.count(k)) {
            solver.add(clause_term(inv[k]));
        } else {
            label[k] = solver.new_var();
            solver.add_labelled(label[k], clause_term(inv[k]));
        }
    }
    std::vector<TheoryLit> assumps, fixed(1);
    hsh::HashSet<TheoryLit> core;
    while (!todo.empty()) {
        // Some to-do clause fails after one transition.
        const Term_ *t = tm->false_term;
        for (size_t k = 0; k < inv.size(); ++k) {
            if (todo.count(k)) t = tm->make_or(t, tm->make_not(model_->next(clause_term(inv[k]))));
        }
        const Term_ *tmp = solver.new_var();
        solver.add_labelled(tmp, t);
        fixed[0] = TheoryLit(tmp, false);
        assumps = fixed;
        for (size_t k = 0; k < inv.size(); ++k) {
            if (!kept.count(k)) assumps.emplace_back(label[k], false);
        }
        if (solver.solve(assumps) != l_False) {
            if (opts_->verbosity >= 4) ic3log(opts_, 4) << "invreduce: unexpected sat result in FEAS" << endlog;
            return false;
        }
        mus_with(solver, core, full_mus(), fixed);
        solver.kill(tmp);
        todo.clear();
        for (size_t k = 0; k < inv.size(); ++k) {
            if (label[k] && !kept.count(k) && core.count(TheoryLit(label[k], false))) {
                kept.insert(k);
                solver.add(label[k]);
                todo.insert(k);
            }
        }
    }
    return true;
}

bool InvariantReducer::reduce(int prop_idx, Witness &inv)
{
    if (model_->properties().at(prop_idx).kind != Property::INVARIANT) return false;
    IndexSet n0, necessary, kept;
    if (!initial(prop_idx, inv, n0)) return false;
    if (opts_->verbosity >= 2) ic3log(opts_, 2) << "invreduce: initial N0 size is: " << n0.size() << " / " << inv.size() << endlog;
    if (!nec(inv, n0, necessary)) return false;
    if (opts_->verbosity >= 2) ic3log(opts_, 2) << "invreduce: NEC found " << necessary.size() << " necessary clauses" << endlog;
    if (!feas(inv, necessary, kept)) return false;
    if (opts_->verbosity >= 2) ic3log(opts_, 2) << "invreduce: FEAS found " << kept.size() << " invariant clauses" << endlog;
    size_t j = 0;
    for (size_t i = 0; i < inv.size(); ++i) {
        if (kept.count(i)) {
            if (j != i) inv[j] = std::move(inv[i]);
            ++j;
        }
    }
    inv.resize(j);
    return true;
}

} // namespace trux::ic3
