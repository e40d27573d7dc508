// The seam between the Boolean engine and the theories: proxy variables of
// terms, telling assignments, theory conflicts and lazily explained
// implications as clauses, and theory lemmas added during the search. Theory
// clauses are sorted unassigned-first then most-recent-first, and tagged
// with the guard of the innermost backtrack point older than their newest
// variable so that popping that point removes them.
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllpreprocessor.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/ghostfilter.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Undef;

bool DpllSolver::TheoryClauseLitLess::operator()(Lit a, Lit b) const
{
    lbool va = s->value_lit(a), vb = s->value_lit(b);
    bool ua = va == l_Undef, ub = vb == l_Undef;
    if (ua && ub) return a < b;
    if (ua != ub) return ua;
    if (va != vb) return false;
    int pa = s->trail_pos[dpll::var(a)], pb = s->trail_pos[dpll::var(b)];
    if (pa != pb) return pa > pb;
    return a < b;
}

void DpllSolver::sort_theory_clause(std::span<Lit> lits) const
{
    sort_theory_clause_lits(lits.data(), lits.size());
}

// When a clause holds no true literal next to a false one, the literal
// order is total on it, so every correct sort gives the one permutation the
// generic routine gives; long clauses (theory conflicts along a long chain
// of equalities) are then sorted by a precomputed 64-bit key each, which
// avoids two value and trail look-ups per comparison. Clauses mixing true
// and false literals keep the generic routine, whose result there depends
// on the algorithm.
void DpllSolver::sort_theory_clause_lits(Lit *lits, size_t n) const
{
    if (n > 15) {
        clause_sort_keys.clear();
        bool has_true = false, has_false = false;
        for (size_t i = 0; i < n; ++i) {
            Lit l = lits[i];
            lbool v = value_lit(l);
            uint64_t rank = 0;
            if (v != l_Undef) {
                if (v == l_True)
                    has_true = true;
                else
                    has_false = true;
                rank = 0x80000000u + static_cast<uint64_t>(0x7fffffff - trail_pos[dpll::var(l)]);
            }
            clause_sort_keys.push_back(rank << 32 | static_cast<uint32_t>(l));
        }
        if (!(has_true && has_false)) {
            trux::sortimpl::sort(clause_sort_keys.data(), clause_sort_keys.size(), [](const auto &x, const auto &y) { return x < y; });
            for (size_t i = 0; i < n; ++i)
                lits[i] = static_cast<Lit>(static_cast<uint32_t>(clause_sort_keys[i]));
            return;
        }
    }
    sortimpl::sort(lits, n, TheoryClauseLitLess{this});
}

// ---------------------------------------------------------------- proxies

bool DpllSolver::make_proxy(const Term_ *t, int *out)
{
    if (!make_boolean_proxy(t, out)) return false;
    if (preprocessor && theory_manager && term_manager) {
        // Theory atoms are frozen; Boolean constants and connective labels
        // may be eliminated.
        const Symbol *f = t->symbol;
        bool freeze = f->get_output_type() == term_manager->bool_type && f != term_manager->true_term->symbol &&
                      f != term_manager->false_term->symbol && f != term_manager->and_symbol &&
                      f != term_manager->or_symbol && f != term_manager->not_symbol &&
                      f != term_manager->iff_symbol && !term_manager->is_constant(f);
        preprocessor->set_frozen(*out, freeze);
    }
    if (theory_manager) theory_manager->tell_atom(t, *out);
    return true;
}

bool DpllSolver::make_boolean_proxy(const Term_ *t, int *out)
{
    if (!term_vars.empty()) {
        auto it = term_vars.find(t);
        if (it != term_vars.end()) {
            *out = it->second;
            return false;
        }
    }
    int v = new_var();
    if (preprocessor) preprocessor->set_frozen(v, false);
    if (static_cast<size_t>(v) >= var_terms.size())
        var_terms.resize(std::max(2 * var_terms.size(), static_cast<size_t>(v) + 1), nullptr);
    var_terms[v] = t;
    term_vars[t] = v;
    *out = v;
    if (log_on(4) && term_manager)
        log(4) << "proxied term: " << outshallowterm{term_manager, t} << ", with var: " << v << endlog;
    return true;
}

int DpllSolver::proxy_for_term(const Term_ *t) const
{
    if (term_vars.empty()) return -1;
    auto it = term_vars.find(t);
    return it == term_vars.end() ? -1 : it->second;
}

void DpllSolver::unproxy(int v)
{
    if (static_cast<size_t>(v) < var_terms.size() && var_terms[v]) {
        term_vars.erase(var_terms[v]);
        var_terms[v] = nullptr;
    }
}

void DpllSolver::set_lemma_var(int v)
{
    if (static_cast<size_t>(v) >= lemma_vars.size()) lemma_vars.resize(v + 1, false);
    lemma_vars[v] = true;
}

void DpllSolver::set_problem_var(int v, bool flag)
{
    if (static_cast<size_t>(v) >= problem_vars.size()) problem_vars.resize(v + 1, false);
    problem_vars[v] = flag;
    if (flag) set_decision_var(v, true);
}

// ---------------------------------------------------------------- checks

void DpllSolver::check_theory(bool approx)
{
    if (!theory_manager) return;
    for (size_t i = theory_head; i < trail.size(); ++i) {
        Lit l = trail[i];
        if (theory_manager->is_theory_atom(dpll::var(l))) theory_manager->do_assume(l, true);
    }
    theory_head = trail.size();
    if (approx) {
        theory_manager->check_approx();
    } else {
        theory_manager->check_complete();
    }
}

Lit DpllSolver::scope_literal(std::span<const Lit> lits) const
{
    if (btpoint_lits.empty()) return lit_Undef;
    int m = 0;
    for (Lit l : lits) m = std::max(m, dpll::var(l));
    for (size_t i = btpoint_lits.size(); i-- > 0;) {
        if (dpll::var(btpoint_lits[i]) < m) return btpoint_lits[i];
    }
    return lit_Undef;
}

// Tags, sorts, negates (all but the first literal of a reason) and drops
// repeats, then creates the learnt theory clause with its LBD.
Clause *DpllSolver::make_theory_clause(ReallocVector<Lit> &lits, bool is_reason, bool learnt)
{
    Lit scope = scope_literal(lits);
    if (scope != lit_Undef) lits.push_back(scope);
    sort_theory_clause(lits);
    size_t j = 0;
    for (size_t i = 0; i < lits.size(); ++i) {
        Lit l = (is_reason && i == 0) ? lits[i] : dpll::neg(lits[i]);
        if (j > 0 && lits[j - 1] == l) continue;
        lits[j++] = l;
    }
    lits.resize(j);
    Clause *c = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, lits, learnt, true);
    ++lbd_stamp;
    lbd_count = 0;
    for (size_t i = 0; i < lits.size(); ++i) {
        int l = level[dpll::var(lits[i])];
        if (is_reason && i == 0 && l < 0) l = decision_level();
        if (l < 0) l = 0;
        if (static_cast<size_t>(l) >= lbd_stamps.size())
            lbd_stamps.resize(std::max(2 * lbd_stamps.size(), static_cast<size_t>(l) + 1), 0);
        if (lbd_stamps[l] != lbd_stamp) {
            lbd_stamps[l] = lbd_stamp;
            ++lbd_count;
        }
    }
    c->set_lbd(lbd_count);
    return c;
}

Clause *DpllSolver::get_theory_conflict()
{
    theory_lits.clear();
    theory_manager->get_conflict(theory_lits);
    Clause *c = make_theory_clause(theory_lits, false, true);
    if (c->size() > 1) {
        c->retain();
        learnt_list.push_back(c);
        attach_clause(c);
        ++learnt_tlemmas;
        clause_bump_activity(c);
    } else if (proof_logging) {
        c->retain();
        learnt_units.push_back(c);
    }
    if (config->store_tlemmas) {
        c->retain();
        stored_tlemmas.push_back(c);
    }
    if (proof_logging) {
        c->retain();
        store_proof(c, new dpll::proof::TheoryLemma(
                           c, static_cast<dpll::proof::TheoryProof *>(theory_manager->get_conflict_proof())));
    }
    ++stats.theory_conflicts;
    return c;
}

Clause *DpllSolver::get_theory_reason(Lit l, bool eager)
{
    theory_lits.clear();
    if (!theory_manager->get_explanation(l, eager, theory_lits)) {
        if (eager) throw Exception("theory declined to explain an implied literal", false);
        return nullptr;
    }
    // The premises of an implied literal are true and, once the literal is
    // on the trail, assigned before it. A premise the trail does not hold
    // would put another literal than the implied one first in the reason
    // clause, which the conflict analysis reads as the implied literal and
    // the clause database keeps as a lemma: refused instead.
    const bool assigned = value_lit(l) != l_Undef;
    for (Lit p : theory_lits) {
        if (value_lit(p) != l_True || (assigned && trail_pos[dpll::var(p)] >= trail_pos[dpll::var(l)]))
            throw Exception("theory explained an implied literal by a literal the trail does not hold before it", false);
    }
    theory_lits.push_back(l);
    Clause *c = make_theory_clause(theory_lits, true, true);
    learnt_list.push_back(c);
    if (c->size() > 1) {
        attach_clause(c);
        ++learnt_tlemmas;
    }
    clause_bump_activity(c);
    if (proof_logging) {
        c->retain();
        store_proof(c, new dpll::proof::TheoryLemma(
                           c, static_cast<dpll::proof::TheoryProof *>(theory_manager->get_implied_proof(l))));
    }
    if (config->store_tlemmas) {
        c->retain();
        stored_tlemmas.push_back(c);
    }
    return c;
}

bool DpllSolver::enqueue_theory_implications()
{
    if (!theory_manager || open_levels() < nbt()) return false;
    Lit l = theory_manager->get_next_implied();
    if (l == lit_Undef) return false;
    while (l != lit_Undef) {
        Clause *r = get_theory_reason(l, false);
        unchecked_enqueue(l, r ? r : theory_reason_placeholder);
        ++stats.theory_propagations;
        l = theory_manager->get_next_implied();
    }
    return true;
}

// ---------------------------------------------------------------- lemmas

bool DpllSolver::pending_theory_lemmas()
{
    if (theory_manager && theory_manager->has_lemmas()) return true;
    return allsat_hook && allsat_hook->has_new_clauses();
}

unsigned DpllSolver::next_theory_lemma(ReallocVector<Lit> &lits, bool *tracked, bool *permanent)
{
    if (theory_manager && theory_manager->has_lemmas()) return theory_manager->get_lemma(lits, tracked, permanent);
    std::vector<TheoryLit> tl;
    allsat_hook->get_new_clause(tl);
    lits.clear();
    for (const TheoryLit &l : tl) {
        int v;
        make_proxy(l.atom(), &v);
        lits.push_back(dpll::mk_lit(v, l.negated()));
    }
    *tracked = true;
    *permanent = false;
    return 0;
}

lbool DpllSolver::add_theory_lemmas()
{
    if ((!theory_manager && !allsat_hook) || open_levels() < nbt()) return l_Undef;
    lbool result = l_Undef;
    int backjump = -1;
    std::vector<Clause *> conflicting;
    ReallocVector<Lit> lits;
    bool root_conflict = false;
    while (pending_theory_lemmas()) {
        lits.clear();
        bool tracked = true, permanent = true;
        unsigned id = next_theory_lemma(lits, &tracked, &permanent);
        // A lemma lives as long as the variables it mentions: the theories
        // keep relying on lemmas over older atoms after a pop (the eager
        // bit-vector solver does not encode an atom twice). Scoping a tracked
        // lemma to the innermost point whenever a ghost filter exists loses
        // them: with ghost filtering, v an 8-bit constant and
        // (bvslt (concat ((_ rotate_left 0) (bvnot #b10000000))
        //   (concat ((_ extract 1 0) v) #b0)) #b10110010100) asserted, then
        // push, check-sat, pop, check-sat, the second check answered sat
        // (test SmtLib2Runner.GhostFilteringKeepsLemmasOverOlderAtoms).
        Lit scope = lit_Undef;
        if (!btpoint_lits.empty()) {
            scope = scope_literal(lits);
            if (scope != lit_Undef) lits.push_back(dpll::neg(scope));
        }
        if (lits.empty()) {
            // An empty lemma: unsatisfiable under no assumption at all.
            unsat_depth = 0;
            cancel_until(0);
            result = l_False;
            root_conflict = true;
            break;
        }
        sort_theory_clause(lits);
        Clause *c = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, lits, !permanent, true);
        if (id != 0) lemma_ids[c->id()] = id;
        if (log_on(3)) log(3) << "adding theory lemma: " << *c << endlog;
        if (proof_logging) {
            c->retain();
            if (id != 0)
                store_proof(c, new dpll::proof::TheoryLemma(
                                   c, static_cast<dpll::proof::TheoryProof *>(theory_manager->get_lemma_proof(id))));
            else
                store_proof(c, new proof::AllSatNewClause(c));
        }
        for (size_t k = lits.size(); k-- > 0;) {
            if (value_lit(lits[k]) == l_True ||
                (value_lit(lits[k]) == l_False && ghost_filter && ghost_filter->is_ghost(dpll::neg(lits[k]), true))) {
                int lv = level[dpll::var(lits[k])];
                if (backjump < 0 || lv <= backjump) backjump = std::max(lv - 1, 0);
                break;
            }
        }
        if (permanent) {
            problem_clauses.push_back(c);
            if (preprocessor) {
                // The preprocessor keeps the clauses it sets aside by their
                // scope: a lemma of a backtrack point must go when it is
                // popped, with the variables it mentions.
                if (scope != lit_Undef) {
                    c->set_scope_var(dpll::var(scope));
                    c->calc_abstraction();
                }
                preprocessor->tell_clause(c);
            }
        } else {
            learnt_list.push_back(c);
        }
        if (tracked && ghost_filter) {
            ghost_filter->tell_clause(c);
            for (int v : skipped_ghost_vars) {
                if (v < next_var() && decision_flags[v] && !branch_heap.in_heap(v)) branch_heap.insert(v);
            }
            skipped_ghost_vars.clear();
        }
        if (config->store_tlemmas) {
            c->retain();
            stored_tlemmas.push_back(c);
        }
        if (c->size() == 1) {
            if (log_on(3)) log(3) << "unit lemma, backtracking to level zero" << endlog;
            pending_clauses.push_back(c);
            result = l_True;
            continue;
        }
        attach_clause(c);
        if (!permanent) ++learnt_tlemmas;
        result = l_True;
        lbool v0 = value_lit(lits[0]), v1 = value_lit(lits[1]);
        if (v0 == l_Undef) {
            if (v1 != l_Undef) {
                bool unit = true;
                for (size_t k = 1; k < lits.size(); ++k) {
                    if (value_lit(lits[k]) != l_False) {
                        unit = false;
                        break;
                    }
                }
                if (unit) {
                    if (log_on(3)) log(3) << "unit lemma, adding to pending" << endlog;
                    pending_clauses.push_back(c);
                }
            }
        } else if (v0 == l_False) {
            bool all_false = true;
            for (size_t k = 1; k < lits.size(); ++k) {
                if (value_lit(lits[k]) != l_False) {
                    all_false = false;
                    break;
                }
            }
            if (all_false) {
                if (log_on(3)) log(3) << "conflict lemma!" << endlog;
                if (level[dpll::var(lits[0])] == 0) {
                    unsat_depth = 0;
                    cancel_until(0);
                    build_toplevel_conflict_proof(c);
                    result = l_False;
                    root_conflict = true;
                    break;
                }
                conflicting.push_back(c);
            }
        }
    }
    if (!root_conflict && !conflicting.empty()) {
        Clause *best = conflicting[0];
        for (Clause *c : conflicting) {
            if (trail_pos[dpll::var((*c)[0])] < trail_pos[dpll::var((*best)[0])]) best = c;
        }
        Clause &cr = *best;
        int l0 = level[dpll::var(cr[0])], l1 = level[dpll::var(cr[1])];
        if (l1 == l0) {
            if (l0 <= nbt()) {
                analyze_final(cr[0], conflict);
                build_toplevel_conflict_proof(best);
                unsat_depth = l0;
                return l_False;
            }
            if (log_on(3)) log(3) << "backtracking to level " << (l0 - 1) << endlog;
            cancel_until(static_cast<size_t>(l0 - 1));
        } else {
            if (log_on(3)) log(3) << "backtracking to level " << l1 << endlog;
            cancel_until(static_cast<size_t>(l1));
            unchecked_enqueue(cr[0], best);
        }
    }
    if (backjump >= 0 && backjump < decision_level()) cancel_until(static_cast<size_t>(backjump));
    if (preprocessor && preprocessor->has_reappeared()) {
        if (!pending_clauses.empty()) add_pending_units();
        cancel_until(static_cast<size_t>(nbt()));
        preprocessor->mark_satisfied_clauses_as_dropped();
        preprocessor->clean_dirty_occurrences();
        bool ok = preprocessor->perform_reelimination();
        preprocessor->clean_solver_database();
        if (!ok) {
            // Unsatisfiable in the current scope: the clauses that showed it
            // may have left the database, so later solves must not search.
            // Without the mark, q | b = f(a), b = g(f(b), d), then in a
            // backtrack point not b = f(a), not q (unsat, found here) and
            // a = f(b) answered sat (test
            // QfUfFixture.UnsatFoundByReeliminationStaysUnsat).
            unsat_depth = nbt();
            return l_False;
        }
    }
    uint64_t n = problem_clauses.size();
    uint64_t cap = n < 3000 ? 50000 : 50 * (n / 3);
    if (max_learnts < cap) max_learnts = cap;
    return result;
}

} // namespace trux
