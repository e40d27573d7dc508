// Unsat core store: bookkeeping of formulas, labels and clauses, and the
// three ways of computing the core.
#include "smt/proof/unsatcore.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;

// ---------------------------------------------------------------- proof walk

CNFUnsatCoreStore::CNFUnsatCoreStore(dpll::proof::BooleanResolutionChain *r) : root(r)
{
    // The walk is put off until the first iteration, so the store keeps its own reference on the
    // proof until then and beyond.
    proof::share(root);
}

// Each destroy here gives back the reference that compute took on that clause.
CNFUnsatCoreStore::~CNFUnsatCoreStore()
{
    for (size_t i = core_clauses.size(); i-- > 0;) {
        const_cast<Clause *>(core_clauses[i])->destroy();
    }
    proof::release(root);
}

CNFUnsatCoreStore::iterator CNFUnsatCoreStore::begin()
{
    if (!computed) {
        compute();
    }
    return core_clauses.begin();
}

CNFUnsatCoreStore::iterator CNFUnsatCoreStore::end()
{
    if (!computed) {
        compute();
    }
    return core_clauses.end();
}

// Collects the clauses of the hypotheses reachable from the root; other leaves, such as theory
// lemmas, add nothing. A clause held by two hypothesis nodes is listed and retained twice, which
// matches the destructor's one release per entry.
void CNFUnsatCoreStore::compute()
{
    computed = true;
    hsh::HashSet<const proof::Proof *> visited;
    std::vector<proof::Proof *> stack;
    if (root) {
        stack.push_back(root);
    }
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        stack.pop_back();
        if (!p || !visited.insert(p).second) {
            continue;
        }
        if (auto *chain = dynamic_cast<dpll::proof::BooleanResolutionChain *>(p)) {
            stack.push_back(chain->get_start());
            for (const auto &step : chain->get_steps()) {
                stack.push_back(step.second);
            }
        } else if (auto *hyp = dynamic_cast<dpll::proof::ClauseHyp *>(p)) {
            Clause *c = hyp->get_clause();
            c->retain();
            core_clauses.push_back(c);
        }
    }
}

// ---------------------------------------------------------------- store

UnsatCoreStore::UnsatCoreStore(DpllSolver *s)
    : solver(s), label_mode_(s->get_config()->parent->unsat_core_generation == 3)
{
}

// One release per pair of formula and clause, the same count that add_clause took.
UnsatCoreStore::~UnsatCoreStore()
{
    for (auto &e : formula_map) {
        for (const Clause *c : e.second) {
            const_cast<Clause *>(c)->destroy();
        }
    }
}

// The number in the name is the current length of the label list, backtrack markers included, so
// the label must be created before its literal is appended.
const Term_ *UnsatCoreStore::create_label()
{
    TermManager *mgr = solver->get_term_manager();
    const Symbol *s = mgr->make_symbol(".{uclbl}" + std::to_string(labels.size()), mgr->bool_type);
    return mgr->make_constant(s);
}

const Term_ *UnsatCoreStore::add_formula(const Term_ *f)
{
    // The formula has to be recorded first, since the trivial core is found by searching this list
    // from its end.
    formulas.push_back(f);
    TermManager *mgr = solver->get_term_manager();
    if (!core_valid && f->symbol == mgr->false_symbol) {
        set_trivial_unsat_core();
    }
    if (!label_mode_) {
        return f;
    }
    const Term_ *label = create_label();
    last_label_ = label;
    int v = -1;
    solver->make_proxy(label, &v);
    // The negated label literal is stored, at the same index as its formula. Conflicts are matched
    // against this form, and get_assumptions flips it back.
    labels.push_back(dpll::mk_lit(v, true));
    // The formula takes effect only while its label is assumed true, which is how a conflict can
    // be traced to it.
    return mgr->make_or(mgr->make_not(label), f);
}

void UnsatCoreStore::push_backtrack_point()
{
    // A null formula marks the level; the undefined literal beside it keeps both lists the same
    // length.
    formulas.push_back(nullptr);
    if (label_mode_) {
        labels.push_back(lit_Undef);
    }
}

void UnsatCoreStore::invalidate()
{
    core_valid = false;
    core.clear();
}

// Drops the formulas back to the last marker, and the marker too; without a marker the whole list
// is emptied. A computed core may name dropped formulas and is discarded at once, while a trivial
// core survives until its own formula goes.
void UnsatCoreStore::pop_backtrack_point()
{
    if (trivial_index < 0) {
        invalidate();
    }
    while (!formulas.empty() && formulas.back()) {
        const Term_ *f = formulas.back();
        auto it = formula_map.find(f);
        if (it != formula_map.end()) {
            // Each formula holds one reference on each clause reported for
            // it; a clause that an older formula reported too goes back to
            // that formula.
            hsh::HashSet<const Clause *> gone = it->second;
            // The clause set was copied because this erase destroys it. Erasing first also keeps
            // the search for another owner below from finding the formula being dropped.
            formula_map.erase(f);
            for (const Clause *c : gone) {
                auto m = clause_map.find(c);
                if (m != clause_map.end() && m->second == f) {
                    clause_map.erase(c);
                    // The shared set spares a scan of all formulas for clauses that had one owner.
                    // Example: F1 then F2 report c, so c belongs to F2; popping F2 hands c to F1,
                    // whose reference is still held.
                    if (shared_clauses.count(c)) {
                        for (auto &e : formula_map) {
                            if (e.second.count(c)) {
                                clause_map[c] = e.first;
                                break;
                            }
                        }
                    }
                }
                // Released last, after the pointer has served as a key in the maps.
                const_cast<Clause *>(c)->destroy();
            }
        }
        // Checked before the pop, while the last index is still size - 1: with five entries, a
        // trivial index of 4 names the formula about to go.
        if (static_cast<int>(formulas.size()) - 1 == trivial_index) {
            trivial_index = -1;
            invalidate();
        }
        formulas.pop_back();
        if (label_mode_) {
            labels.pop_back();
        }
    }
    if (!formulas.empty()) {
        formulas.pop_back();
        if (label_mode_) {
            labels.pop_back();
        }
    }
}

// The first trivial core wins until it is popped. The newest real formula is blamed, markers being
// skipped; if there is none, nothing changes.
void UnsatCoreStore::set_trivial_unsat_core()
{
    if (trivial_index >= 0) {
        return;
    }
    for (size_t i = formulas.size(); i-- > 0;) {
        if (formulas[i]) {
            trivial_index = static_cast<int>(i);
            core.clear();
            core.insert(formulas[i]);
            core_valid = true;
            return;
        }
    }
}

// A clause is credited to the formula added last, so it must be reported before the next formula
// or marker is pushed. Right after a marker there is no formula to credit and the clause is
// ignored.
void UnsatCoreStore::add_clause(Clause *c)
{
    if (label_mode_ || formulas.empty() || !formulas.back() || !c) {
        return;
    }
    const Term_ *f = formulas.back();
    // The formula reported last owns the clause; every formula that
    // reported it holds a reference.
    auto old = clause_map.find(c);
    if (old != clause_map.end() && old->second != f) {
        shared_clauses.insert(c);
    }
    clause_map[c] = f;
    // Only the first report by a given formula takes a reference; repeats leave the count alone.
    if (formula_map[f].insert(c).second) {
        c->retain();
    }
}

// Appends to out without clearing it, and leaves it untouched when labels are not in use. Stored
// literals are negated, so negating them again yields the positive labels to assume.
bool UnsatCoreStore::get_assumptions(std::vector<Lit> &out) const
{
    if (!label_mode_) {
        return false;
    }
    for (Lit l : labels) {
        if (l != lit_Undef) {
            out.push_back(dpll::neg(l));
        }
    }
    return true;
}

bool UnsatCoreStore::is_label_assumption(Lit l) const
{
    if (!label_mode_) {
        return false;
    }
    Lit n = dpll::neg(l);
    return std::find(labels.begin(), labels.end(), n) != labels.end();
}

// Labels take precedence over the external extractor, and the proof walk is the fallback. Both
// begin and end come through here, so either may be called first.
void UnsatCoreStore::ensure_computed()
{
    if (core_valid) {
        return;
    }
    // Each computation marks the core valid when it succeeds; after a
    // failure the next request computes again.
    core.clear();
    if (label_mode_) {
        compute_from_labels();
    } else if (extractor) {
        compute_external();
    } else {
        compute_from_proof();
    }
    core_valid = true;
}

UnsatCoreStore::iterator UnsatCoreStore::begin()
{
    ensure_computed();
    return core.begin();
}

UnsatCoreStore::iterator UnsatCoreStore::end()
{
    ensure_computed();
    return core.end();
}

void UnsatCoreStore::compute_from_labels()
{
    hsh::HashSet<int> conflict;
    for (Lit l : solver->get_conflict()) {
        conflict.insert(l);
    }
    for (size_t i = 0; i < labels.size(); ++i) {
        // Formulas and labels share indexes: a conflict holding labels[2] puts formulas[2] in the
        // core. Skipping undefined entries keeps null markers out.
        if (labels[i] != lit_Undef && conflict.count(labels[i])) {
            core.insert(formulas[i]);
        }
    }
    core_valid = true;
}

void UnsatCoreStore::compute_from_proof()
{
    auto *root = dynamic_cast<dpll::proof::BooleanResolutionChain *>(solver->get_unsat_proof());
    // The cast also yields null when there is no proof at all, so both cases end in the error.
    if (!root) {
        throw error("no unsatisfiability proof, impossible to compute unsat core");
    }
    CNFUnsatCoreStore cnf(root);
    for (const Clause *c : cnf) {
        // Clauses that no formula is recorded for are passed over; several clauses of one formula
        // collapse in the core set.
        auto it = clause_map.find(c);
        if (it != clause_map.end()) {
            core.insert(it->second);
        }
    }
    core_valid = true;
}

// Gives the clauses an order that does not depend on hash map iteration. Clauses with id 0 cannot
// be told apart by id, so they are compared by size and then literal by literal.
bool DimacsClause_lt(const Clause *a, const Clause *b)
{
    int na = a->id(), nb = b->id();
    if (na != nb) {
        return na < nb;
    }
    if (na != 0) {
        return false;
    }
    if (a->size() != b->size()) {
        return a->size() < b->size();
    }
    for (uint32_t i = 0; i < a->size(); ++i) {
        if ((*a)[i] != (*b)[i]) {
            return (*a)[i] < (*b)[i];
        }
    }
    return false;
}

void UnsatCoreStore::clause_to_dimacs(const Clause *c, const hsh::HashSet<int> &skip, std::vector<int> &out)
{
    out.clear();
    for (Lit l : *c) {
        int v = dpll::var(l);
        if (skip.count(v)) {
            continue;
        }
        // Variables are shifted by one because 0 has no sign: variable 0 becomes 1, and a negated
        // variable 4 becomes -5.
        out.push_back(dpll::sign(l) ? -(v + 1) : v + 1);
    }
    trux::sortimpl::sort(out.data(), out.size(), [](const auto &x, const auto &y) { return x < y; });
}

void UnsatCoreStore::compute_external()
{
    std::vector<int> bt;
    solver->get_backtrack_points(bt);
    // The variables of backtrack points are left out of every exported clause.
    hsh::HashSet<int> skip;
    for (int v : bt) {
        skip.insert(v);
    }
    std::vector<const Clause *> sorted;
    for (const auto &e : clause_map) {
        sorted.push_back(e.first);
    }
    trux::sortimpl::sort(sorted.data(), sorted.size(), DimacsClause_lt);
    // Slot 0 is occupied by null so that formula groups start at 1, and a 0 in group_of can mean
    // that the formula has no group yet. Sorted clauses owned by F, G, F get groups 1, 2, 1.
    std::vector<const Term_ *> group_table{nullptr};
    hsh::HashMap<const Term_ *, int> group_of;
    std::vector<std::vector<int>> clauses;
    std::vector<int> groups;
    for (const Clause *c : sorted) {
        const Term_ *f = clause_map.find(c)->second;
        int &g = group_of[f];
        if (g == 0) {
            g = static_cast<int>(group_table.size());
            group_table.push_back(f);
        }
        clauses.emplace_back();
        clause_to_dimacs(c, skip, clauses.back());
        groups.push_back(g);
    }
    // Theory lemmas belong to no formula, so they go in as group 0; clauses and groups stay
    // parallel.
    for (const Clause *c : solver->get_stored_theory_lemmas()) {
        clauses.emplace_back();
        clause_to_dimacs(c, skip, clauses.back());
        groups.push_back(0);
    }
    std::vector<int> result;
    if (!(*extractor)(clauses, groups, result)) {
        throw error("failure in computing unsat core with external extractor");
    }
    core.clear();
    for (int g : result) {
        // Group 0 and numbers past the table name no formula.
        if (g > 0 && static_cast<size_t>(g) < group_table.size()) {
            core.insert(group_table[g]);
        }
    }
    core_valid = true;
}

} // namespace trux
