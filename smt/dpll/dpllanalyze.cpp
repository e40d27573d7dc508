// Conflict analysis (first UIP with recursive or local minimisation and
// optional binary-clause minimisation), backjumping with LBD bookkeeping,
// activity bumps, and clause addition at the root or during a search.
#include "smt/dpll/dpllsolver.h"

#include "smt/dpll/dpllpreprocessor.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/ghostfilter.h"

#include "smt/utils/logger.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux {

using dpll::Clause;
using dpll::Lit;
using dpll::lit_Error;
using dpll::lit_Undef;

void DpllSolver::var_bump_activity(int v)
{
    if ((activity[v] += var_bump) > 1e100) {
        for (double &a : activity) a *= 1e-100;
        var_bump *= 1e-100;
    }
    if (branch_heap.in_heap(v)) branch_heap.increase(v);
}

void DpllSolver::clause_bump_activity(Clause *c)
{
    float a = c->activity() + static_cast<float>(clause_bump);
    c->set_activity(a);
    if (a > 1e20f) {
        for (Clause *l : learnt_list) l->set_activity(l->activity() * 1e-20f);
        clause_bump *= 1e-20;
    }
}

namespace {

// Orders literals by decreasing trail position of their variables: the
// literals removed by minimisation are resolved into the proof latest first.
struct analyze_ccmin_lt {
    const int *trail_pos;
    bool operator()(Lit a, Lit b) const { return trail_pos[dpll::var(a)] > trail_pos[dpll::var(b)]; }
};

} // namespace

unsigned DpllSolver::compute_lbd(const Lit *lits, size_t n)
{
    ++lbd_stamp;
    lbd_count = 0;
    for (size_t i = 0; i < n; ++i) {
        int l = level[dpll::var(lits[i])];
        if (l < 0) l = 0;
        if (static_cast<size_t>(l) >= lbd_stamps.size())
            lbd_stamps.resize(std::max(2 * lbd_stamps.size(), static_cast<size_t>(l) + 1), 0);
        if (lbd_stamps[l] != lbd_stamp) {
            lbd_stamps[l] = lbd_stamp;
            ++lbd_count;
        }
    }
    return lbd_count;
}

void DpllSolver::attach_clause(Clause *c)
{
    Clause &cr = *c;
    uintptr_t tag = cr.size() == 2 ? 1u : 0u;
    watches[dpll::neg(cr[0])].push_back(Watch{cr[1], reinterpret_cast<uintptr_t>(c) | tag});
    watches[dpll::neg(cr[1])].push_back(Watch{cr[0], reinterpret_cast<uintptr_t>(c) | tag});
    (cr.learnt() ? learnt_literals : problem_literals) += cr.size();
}

void DpllSolver::detach_clause(Clause *c)
{
    Clause &cr = *c;
    for (int k = 0; k < 2; ++k) {
        ReallocVector<Watch> &ws = watches[dpll::neg(cr[k])];
        for (size_t i = 0; i < ws.size(); ++i) {
            if (ws[i].clause() == c) {
                ws.erase(ws.begin() + i);
                break;
            }
        }
    }
    (cr.learnt() ? learnt_literals : problem_literals) -= cr.size();
    if (cr.learnt() && cr.tlemma() && learnt_tlemmas) --learnt_tlemmas;
}

// Whether q is implied by the other literals of the learnt clause (marked
// 1): a depth-first walk of its reasons that stops at marked literals and
// fails at one without a reason or at a level outside abstract_levels. A
// failure marks 2 the literals on the path to the failing one: none of them
// is implied, so later calls of the same analysis fail there at once. The
// answer is the same as without that memo; only the repeated walks go.
bool DpllSolver::lit_removable(Lit q, uint32_t abstract_levels, bool)
{
    redundancy_stack.clear();
    size_t top = marks_to_clear.size();
    // The per-variable arrays keep their places during the walk: they are
    // read through local pointers (a byte store to a mark may alias any
    // member, so the vectors' own pointers would be reloaded after each).
    uint8_t *marks = analysis_marks.data();
    const int *levels = level.data();
    Clause *const *reasons = reason.data();
    const Clause *placeholder = theory_reason_placeholder;
    const bool root_kept = proof_logging;
    Lit r = q;
    uint32_t i = 1;
    for (;;) {
        Clause &cr = *reasons[dpll::var(r)];
        if (i == 1 && cr.size() == 2 && dpll::var(cr[0]) != dpll::var(r)) std::swap(cr[0], cr[1]);
        if (i >= cr.size()) {
            if (redundancy_stack.empty()) return true;
            r = redundancy_stack.back().first;
            i = redundancy_stack.back().second;
            redundancy_stack.pop_back();
            continue;
        }
        Lit l = cr[i++];
        int v = dpll::var(l);
        uint8_t m = marks[v];
        if (m == 1 || (m == 0 && levels[v] <= 0 && !root_kept)) continue;
        Clause *rv = m == 0 ? reasons[v] : nullptr;
        if (rv && rv != placeholder && (abstract_levels & (1u << (levels[v] & 31)))) {
            marks[v] = 1;
            marks_to_clear.push_back(l);
            redundancy_stack.emplace_back(r, i);
            r = l;
            i = 1;
            continue;
        }
        for (size_t k = top; k < marks_to_clear.size(); ++k) marks[dpll::var(marks_to_clear[k])] = 0;
        marks_to_clear.resize(top);
        if (r != q) {
            marks[dpll::var(r)] = 2;
            failed_lits.push_back(r);
        }
        for (size_t k = 1; k < redundancy_stack.size(); ++k) {
            marks[dpll::var(redundancy_stack[k].first)] = 2;
            failed_lits.push_back(redundancy_stack[k].first);
        }
        return false;
    }
}

void DpllSolver::analyze(Clause *confl, ReallocVector<Lit> &out_learnt, int &out_btlevel)
{
    bool keep_root = proof_logging || config->store_tlemmas;
    int cur = decision_level();
    out_learnt.push_back(lit_Error);
    out_btlevel = 0;
    int path_c = 0;
    Lit p = lit_Undef;
    long index = static_cast<long>(trail.size()) - 1;
    Clause *c = confl;
    dpll::proof::BooleanResolutionChain *chain =
        proof_logging ? new dpll::proof::BooleanResolutionChain(proof::share(get_proof_of(confl))) : nullptr;
    bool resolved = false;
    for (;;) {
        Clause &cr = *c;
        if (cr.size() == 2 && p != lit_Undef && dpll::var(cr[0]) != dpll::var(p)) std::swap(cr[0], cr[1]);
        if (cr.learnt()) clause_bump_activity(c);
        for (uint32_t j = (p == lit_Undef) ? 0 : 1; j < cr.size(); ++j) {
            Lit q = cr[j];
            int v = dpll::var(q);
            if (analysis_marks[v] || (level[v] <= 0 && !keep_root)) continue;
            var_bump_activity(v);
            analysis_marks[v] = 1;
            if (level[v] < cur) {
                out_learnt.push_back(q);
                if (level[v] > out_btlevel) out_btlevel = level[v];
            } else {
                ++path_c;
                if (config->glucose_var_activity && reason[v] && reason[v]->learnt()) last_level_lits.push_back(q);
            }
        }
        while (!analysis_marks[dpll::var(trail[index])]) --index;
        p = trail[index--];
        c = reason[dpll::var(p)];
        if (path_c <= 1) break;
        if (c == theory_reason_placeholder) {
            c = get_theory_reason(p, true);
            reason[dpll::var(p)] = c;
        }
        if (chain) {
            chain->add_to_chain(p, proof::share(get_proof_of(c)));
            resolved = true;
        }
        analysis_marks[dpll::var(p)] = 0;
        --path_c;
    }
    analysis_marks[dpll::var(p)] = 0;
    out_learnt[0] = dpll::neg(p);

    // Minimisation.
    if (proof_logging)
        marks_to_clear.clear();
    else
        marks_to_clear.assign(out_learnt.begin(), out_learnt.end());
    size_t i, j;
    if (config->deep_minimization) {
        uint32_t abstract_levels = 0;
        bool any_root = false;
        for (i = 1; i < out_learnt.size(); ++i) {
            int l = level[dpll::var(out_learnt[i])];
            abstract_levels |= 1u << (l & 31);
            if (l == 0) any_root = true;
        }
        bool root_ok = true;
        if (any_root && config->store_tlemmas) {
            size_t root_end = level_starts.empty() ? trail.size() : static_cast<size_t>(level_starts[0]);
            for (size_t t = 0; t < root_end; ++t) {
                if (reason[dpll::var(trail[t])] == theory_reason_placeholder) root_ok = false;
            }
        }
        for (i = j = 1; i < out_learnt.size(); ++i) {
            Lit q = out_learnt[i];
            Clause *r = reason[dpll::var(q)];
            if (r && r != theory_reason_placeholder && (root_ok || level[dpll::var(q)] != 0) &&
                lit_removable(q, abstract_levels, keep_root)) {
                if (proof_logging) marks_to_clear.push_back(q);
                continue;
            }
            out_learnt[j++] = q;
        }
        for (Lit l : failed_lits) analysis_marks[dpll::var(l)] = 0;
        failed_lits.clear();
    } else {
        for (i = j = 1; i < out_learnt.size(); ++i) {
            Lit q = out_learnt[i];
            Clause *r = reason[dpll::var(q)];
            bool removable = false;
            if (r && r != theory_reason_placeholder) {
                // Propagation leaves a two-literal reason in watch order:
                // bring q's own literal to position 0 first, or the test
                // below reads q's (marked) variable and drops q unsoundly
                // (a wrong unsat on the 13-variable CNF of the test
                // MixedTwoThreeCnfUnderBothMinimisationModes).
                Clause &rr = *r;
                if (rr.size() == 2 && dpll::var(rr[0]) != dpll::var(q)) std::swap(rr[0], rr[1]);
                removable = true;
                for (uint32_t k = 1; k < r->size(); ++k) {
                    int v = dpll::var((*r)[k]);
                    if (!analysis_marks[v] && !(level[v] <= 0 && !keep_root)) {
                        removable = false;
                        break;
                    }
                }
            }
            if (!removable) {
                out_learnt[j++] = q;
            } else if (proof_logging) {
                marks_to_clear.push_back(q);
            }
        }
    }
    out_learnt.resize(j);
    if (chain) {
        // Resolve away the removed literals and the ones their removal
        // explored, latest assignment first.
        if (!marks_to_clear.empty()) {
            trux::sortimpl::sort(marks_to_clear.data(), marks_to_clear.size(), analyze_ccmin_lt{trail_pos.data()});
            for (Lit l : marks_to_clear) {
                Clause *r = reason[dpll::var(l)];
                Clause &rr = *r;
                if (rr.size() == 2 && dpll::var(rr[0]) != dpll::var(l)) std::swap(rr[0], rr[1]);
                chain->add_to_chain(rr[0], proof::share(get_proof_of(r)));
                resolved = true;
            }
        }
        marks_to_clear.insert(marks_to_clear.end(), out_learnt.begin(), out_learnt.end());
        proof::release(learnt_proof);
        if (resolved) {
            learnt_proof = chain;
        } else {
            chain->decref();
            learnt_proof = proof::share(get_proof_of(confl));
        }
    }

    if (config->glucose_learnt_minimization && !proof_logging && out_learnt.size() <= 30 &&
        compute_lbd(out_learnt.data(), out_learnt.size()) <= 6) {
        for (i = 1; i < out_learnt.size(); ++i) {
            analysis_marks[dpll::var(out_learnt[i])] = 3;
            marks_to_clear.push_back(out_learnt[i]);
        }
        Lit asserting = out_learnt[0];
        int found = 0;
        for (const Watch &w : watches[dpll::neg(asserting)]) {
            if (!w.binary()) continue;
            Lit b = w.blocker;
            if (analysis_marks[dpll::var(b)] == 3 && value_lit(b) == l_True) {
                analysis_marks[dpll::var(b)] = 4;
                ++found;
            }
        }
        if (found) {
            // Each literal implied by a binary clause swaps places with the
            // last position not yet moved; the moved tail is cut off.
            size_t last = out_learnt.size() - 1;
            for (i = 1; i <= last;) {
                if (analysis_marks[dpll::var(out_learnt[i])] == 4) {
                    std::swap(out_learnt[i], out_learnt[last]);
                    --last;
                } else {
                    ++i;
                }
            }
            out_learnt.resize(out_learnt.size() - static_cast<size_t>(found));
        }
    }

    if (out_learnt.size() == 1) {
        out_btlevel = 0;
    } else {
        size_t max_i = 1;
        for (i = 2; i < out_learnt.size(); ++i) {
            if (level[dpll::var(out_learnt[i])] > level[dpll::var(out_learnt[max_i])]) max_i = i;
        }
        std::swap(out_learnt[max_i], out_learnt[1]);
        out_btlevel = level[dpll::var(out_learnt[1])];
    }
    for (Lit l : marks_to_clear) analysis_marks[dpll::var(l)] = 0;
}

bool DpllSolver::backjump_and_learn(Clause *confl, bool /*theory*/)
{
    Clause &cr = *confl;
    int a = 0;
    if (cr.size() >= 1) a = level[dpll::var(cr[0])];
    if (cr.size() >= 2) a = std::max(a, level[dpll::var(cr[1])]);
    if (a < 0) a = 0;
    if (a < decision_level()) {
        cancel_until(static_cast<size_t>(a));
        sort_theory_clause_lits(cr.begin(), cr.size());
    }
    ++stats.conflicts;
    ++solve_conflicts;
    if (decision_level() == 0) {
        build_toplevel_conflict_proof(confl);
        confl->destroy();
        unsat_depth = 0;
        return false;
    }
    if (cr.size() == 1) {
        if (log_on(3)) log(3) << "unit conflict, backtracking to level zero" << endlog;
        Lit l = cr[0];
        cancel_until(0);
        // With proofs the unit stays the literal's reason. A theory conflict's
        // unit was just put among the learnt units and a kept blocking clause
        // among the problem clauses; any other unit is handed to the learnt
        // units with the caller's reference, released with the solver.
        bool held = (!learnt_units.empty() && learnt_units.back() == confl) ||
                    (!problem_clauses.empty() && problem_clauses.back() == confl);
        unchecked_enqueue(l, proof_logging ? confl : nullptr);
        update_agility(l);
        if (proof_logging && !held) {
            learnt_units.push_back(confl);
        } else {
            confl->destroy();
        }
        return true;
    }
    learnt_buffer.clear();
    int bt = 0;
    analyze(confl, learnt_buffer, bt);
    unsigned lbd = compute_lbd(learnt_buffer.data(), learnt_buffer.size());
    if (config->glucose_var_activity) {
        for (Lit l : last_level_lits) {
            Clause *r = reason[dpll::var(l)];
            if (r && r->lbd() < lbd) var_bump_activity(dpll::var(l));
        }
        last_level_lits.clear();
    }
    cancel_until(static_cast<size_t>(bt));
    if (log_on(3)) {
        log(3) << "backtracking to level " << bt << endlog;
        log(3) << "learnt clause: " << dpll::lits_text(learnt_buffer) << endlog;
    }
    if (restart_strategy == 3) {
        if (lbd_queue_count == lbd_queue_capacity) {
            lbd_queue_sum -= lbd_queue[lbd_queue_head];
            lbd_queue_head = (lbd_queue_head + 1) % lbd_queue_capacity;
            --lbd_queue_count;
        }
        lbd_queue[lbd_queue_tail] = lbd;
        lbd_queue_tail = (lbd_queue_tail + 1) % lbd_queue_capacity;
        ++lbd_queue_count;
        lbd_queue_sum += lbd;
        lbd_sum += lbd;
    }
    if (proof_logging) {
        Clause *c = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, learnt_buffer, true, false);
        c->set_lbd(lbd);
        if (learnt_buffer.size() == 1) {
            learnt_units.push_back(c);
        } else {
            learnt_list.push_back(c);
            attach_clause(c);
            clause_bump_activity(c);
        }
        unchecked_enqueue(learnt_buffer[0], c);
        store_proof(c, learnt_proof);
        learnt_proof = nullptr;
    } else if (learnt_buffer.size() == 1) {
        Clause *c = nullptr;
        if (allsat_mode && config->allsat_minimize_model) {
            // The unit keeps a clause object as its reason, so that model
            // minimisation sees why the literal holds.
            c = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, learnt_buffer, true, false);
            c->set_lbd(0);
            learnt_list.push_back(c);
        }
        unchecked_enqueue(learnt_buffer[0], c);
    } else {
        Clause *c = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, learnt_buffer, true, false);
        c->set_lbd(lbd);
        learnt_list.push_back(c);
        attach_clause(c);
        clause_bump_activity(c);
        unchecked_enqueue(learnt_buffer[0], c);
    }
    update_agility(learnt_buffer[0]);
    var_bump *= config->var_bump_factor;
    clause_bump *= config->clause_bump_factor;
    confl->destroy();
    return true;
}

bool DpllSolver::add_pending_units()
{
    cancel_until(0);
    Clause *bad = nullptr;
    for (Clause *c : pending_clauses) {
        Clause &cr = *c;
        if (cr.size() == 1) {
            lbool v = value_lit(cr[0]);
            if (v == l_Undef) {
                unchecked_enqueue(cr[0], proof_logging ? c : nullptr);
            } else if (v == l_False) {
                bad = c;
                break;
            }
            continue;
        }
        if (value_lit(cr[0]) == l_True) continue;
        bool other = false;
        for (uint32_t k = 1; k < cr.size(); ++k) {
            if (value_lit(cr[k]) != l_False) {
                other = true;
                break;
            }
        }
        if (other) continue;
        if (value_lit(cr[0]) == l_False) {
            bad = c;
            break;
        }
        unchecked_enqueue(cr[0], c);
    }
    if (bad) {
        build_toplevel_conflict_proof(bad);
        pending_clauses.clear();
        unsat_depth = 0;
        return false;
    }
    pending_clauses.clear();
    return true;
}

Clause *DpllSolver::add_clause_inplace(std::vector<Lit> &lits, bool theory_lemma, bool tell_ghost_filter)
{
    if (log_on(3)) log(3) << "adding clause (size " << lits.size() << "): " << dpll::lits_text(lits) << endlog;
    if (!btpoint_lits.empty()) lits.push_back(dpll::neg(btpoint_lits.back()));
    // An eliminated variable in a new clause has reappeared from now on, so
    // that assigning it (a unit at the root) is recorded rather than
    // ignored; told only after the clause is made, a unit over it would be
    // lost (test PP.ReappearingEliminatedVariableComesBackOrStaysSound).
    if (preprocessor) preprocessor->note_reappearance(lits.data(), lits.size());
    Clause *out = nullptr;
    if (open_levels() > nbt()) {
        if (lits.size() == 1) {
            out = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, lits, false, false);
            pending_clauses.push_back(out);
            problem_clauses.push_back(out);
        } else {
            sort_theory_clause(lits);
            out = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, lits, false, false);
            attach_clause(out);
            problem_clauses.push_back(out);
            bool pend = value_lit(lits[0]) != l_Undef;
            if (!pend && value_lit(lits[1]) != l_Undef) {
                pend = true;
                for (size_t k = 1; k < lits.size(); ++k) {
                    if (value_lit(lits[k]) != l_False) {
                        pend = false;
                        break;
                    }
                }
            }
            if (pend) pending_clauses.push_back(out);
        }
    } else {
        do_add_clause(lits, &out, !theory_lemma);
    }
    // A clause arriving during a search is a hypothesis too: without its
    // proof a refutation through it has a null leaf (clauses a theory adds
    // while told its literals, test DpllProof.ClausesAddedDuringTheSearchAreHypotheses).
    if (out && open_levels() > nbt() && proof_logging) store_hyp_proof(out);
    if (out && preprocessor && !btpoint_lits.empty()) {
        out->set_scope_var(dpll::var(btpoint_lits.back()));
        out->calc_abstraction();
    }
    if (out && theory_lemma) out->set_tlemma(true);
    if (out && tell_ghost_filter && ghost_filter) ghost_filter->tell_clause(out);
    if (out && preprocessor) preprocessor->tell_clause(out);
    return out;
}

bool DpllSolver::do_add_clause(std::vector<Lit> &lits, Clause **out, bool may_drop_false)
{
    bool drop = may_drop_false && !proof_logging && decision_level() == 0 &&
                (!config->parent.get() || config->parent->unsat_core_generation == 0);
    if (unsat_depth >= 0) return false;
    if (lits.empty()) {
        unsat_depth = nbt();
        return false;
    }
    trux::sortimpl::sort(lits.data(), lits.size(), [](const auto &x, const auto &y) { return x < y; });
    size_t j = 0;
    Lit prev = lit_Undef;
    for (size_t i = 0; i < lits.size(); ++i) {
        Lit l = lits[i];
        lbool v = value_lit(l);
        if (v == l_True || (prev != lit_Undef && l == dpll::neg(prev))) return true;
        if (l == prev || (v == l_False && drop)) continue;
        lits[j++] = l;
        prev = l;
    }
    lits.resize(j);
    if (lits.empty()) {
        unsat_depth = nbt();
        return false;
    }
    Clause *created = nullptr;
    Clause *confl = nullptr;
    if (lits.size() == 1) {
        Lit l = lits[0];
        bool keep = proof_logging || (ghost_filter && (config->allsat_minimize_model || config->minimize_model));
        if (keep || !drop_satisfied_clauses) {
            created = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, lits, false, false);
            problem_clauses.push_back(created);
        }
        if (value_lit(l) == l_False) {
            unsat_depth = nbt();
            confl = created;
            if (confl) confl->retain();
        } else {
            // With proofs or model minimisation the unit's clause is its
            // reason, so that proofs and minimisation see why it holds.
            unchecked_enqueue(l, keep ? created : nullptr);
            if (keep && ghost_filter) ghost_filter->tell_clause(created);
            confl = propagate();
            if (confl) unsat_depth = nbt();
        }
    } else if (drop) {
        created = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, lits, false, false);
        problem_clauses.push_back(created);
        attach_clause(created);
    } else {
        if (value_lit(lits[0]) == l_False) {
            for (size_t k = 1; k < lits.size(); ++k) {
                if (value_lit(lits[k]) != l_False) {
                    std::swap(lits[0], lits[k]);
                    break;
                }
            }
        }
        if (value_lit(lits[1]) == l_False) {
            for (size_t k = 2; k < lits.size(); ++k) {
                if (value_lit(lits[k]) != l_False) {
                    std::swap(lits[1], lits[k]);
                    break;
                }
            }
        }
        // All literals but the first false: watch the one falsified last.
        // Watching one falsified at level 0 while another was falsified by a
        // backtrack-point guard would miss the implication when the guard
        // levels are rebuilt after a restart (the model broke on the call
        // sequence "12 -12 3 0 -9 0 5 0 -10 0 -3 12 0 solve push 9 4 0 ..."
        // of DpllPreprocessor.ReplayedCallSequences).
        if (value_lit(lits[1]) == l_False) {
            size_t best = 1;
            for (size_t k = 2; k < lits.size(); ++k) {
                if (level[dpll::var(lits[k])] > level[dpll::var(lits[best])]) best = k;
            }
            std::swap(lits[1], lits[best]);
        }
        created = dpll::Clause_new(preprocessor != nullptr, next_clause_id++, lits, false, false);
        problem_clauses.push_back(created);
        attach_clause(created);
        if (value_lit(lits[0]) == l_False && value_lit(lits[1]) == l_False) {
            if (proof_logging) store_hyp_proof(created);
            build_toplevel_conflict_proof(created);
            unsat_depth = nbt();
            if (out) *out = created;
            return false;
        } else if (value_lit(lits[1]) == l_False) {
            unchecked_enqueue(lits[0], created);
            confl = propagate();
            if (confl) unsat_depth = nbt();
        }
    }
    if (created && proof_logging) store_hyp_proof(created);
    if (confl) {
        build_toplevel_conflict_proof(confl);
        confl->destroy();
    }
    if (out) *out = created;
    return unsat_depth < 0;
}

} // namespace trux
