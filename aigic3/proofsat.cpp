// The proof-recording CDCL solver: two watched literals, VSIDS, phase
// saving, Luby restarts and activity-based learnt clause deletion. Deleted
// clauses keep their proof nodes, since later derivations may rest on them.
#include "aigic3/proofsat.h"
#include "base/Sort.h"

#include <algorithm>
#include <functional>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace grendal {

namespace {
// Raises y to a Luby exponent: for x = 0 to 6 and y = 2 the results are 1, 1, 2, 1, 1, 2, 4. The
// first loop finds the smallest block that holds x, the second descends into sub-blocks until x is
// the last position of one. For x = 3 the block size goes 7, 3, 1 and x becomes 0, which gives 1.
double luby(double y, int x) {
    int size = 1, seq = 0;
    while (size < x + 1) {
        ++seq;
        size = 2 * size + 1;
    }
    while (size - 1 != x) {
        size = (size - 1) >> 1;
        --seq;
        x = x % size;
    }
    return std::pow(y, seq);
}
}  // namespace

// The threshold and the rank of a fresh variable are both INT_MIN, and pick_branch parks only
// ranks strictly below the threshold, so by default no variable is held back from decisions.
ProofSatSolver::ProofSatSolver() : min_rank(INT_MIN) {
    // Node 0: the empty leaf, the root before any refutation.
    node_start.push_back(0);
    node_res.push_back(false);
}

ProofSatSolver::~ProofSatSolver() {}

// ---------------------------------------------------------------------------
// Proof store

uint32_t ProofSatSolver::new_leaf(const std::vector<int>& lits) {
    // The start is taken before the literals are appended. No length is stored: a node ends where
    // the next one starts, so nodes must be written whole, one after the other.
    node_start.push_back(node_data.size());
    node_res.push_back(false);
    for (int x : lits) node_data.push_back(elit(x));
    return (uint32_t)(node_start.size() - 1);
}

// chain = [first antecedent, pivot variable, antecedent, pivot, ...]
uint32_t ProofSatSolver::new_chain(const std::vector<uint32_t>& chain) {
    // Without a resolution step the clause is the antecedent itself, so its node is reused.
    // Callers can therefore build a chain without checking whether anything was resolved.
    if (chain.size() == 1) return chain[0];
    node_start.push_back(node_data.size());
    node_res.push_back(true);
    for (uint32_t x : chain) node_data.push_back((int32_t)x);
    return (uint32_t)(node_start.size() - 1);
}

// Number of literals of a leaf, or of antecedents of a chain. A chain with k pivots takes 2k + 1
// entries, so 5 entries mean 3 antecedents.
uint64_t ProofSatSolver::proof_size(uint64_t n) {
    uint64_t end = n + 1 < node_start.size() ? node_start[n + 1] : node_data.size();
    uint64_t len = end - node_start[n];
    return node_res[n] ? (len + 1) / 2 : len;
}

SatLit ProofSatSolver::proof_lit(uint64_t n, uint64_t i) {
    if (node_res[n]) return satLit_Undef;
    return node_data[node_start[n] + i];
}

// Antecedent i of a chain, with the variable on which it is resolved into the result so far. For
// the entries [7, 3, 9], i = 0 gives child 7 and leaves pivot untouched, and i = 1 gives pivot 3
// and child 9. The index must be below proof_size(n), as it isn't checked.
bool ProofSatSolver::proof_res(uint64_t n, uint64_t i, SatLit& pivot, uint64_t& child) {
    if (!node_res[n]) return false;
    uint64_t s = node_start[n];
    if (i == 0) {
        child = (uint32_t)node_data[s];
    } else {
        pivot = node_data[s + 2 * i - 1];
        child = (uint32_t)node_data[s + 2 * i];
    }
    return true;
}

// ---------------------------------------------------------------------------
// Variables, clauses, heap

int ProofSatSolver::new_var() {
    int v = nvars++;
    assigns.push_back(-1);
    phase.push_back(0);
    level.push_back(0);
    reason.push_back(cref_none);
    // Meaningful only once the variable is assigned at level 0; it then names the proof node of
    // its unit clause.
    unit_proof.push_back(0);
    activity.push_back(0);
    seen.push_back(0);
    // One list for each polarity, since watches is indexed by internal literal: 2v for the
    // positive, 2v + 1 for the negative.
    watches.emplace_back();
    watches.emplace_back();
    heap_pos.push_back(-1);
    rank.push_back(INT_MIN);
    heap_insert(v);
    // Variables are numbered from 1 outside, so that a sign can negate them, and from 0 in the
    // arrays.
    return v + 1;
}

void ProofSatSolver::set_decision_rank(int var, int r) {
    while (var > nvars) new_var();
    rank[(size_t)var - 1] = r;
}

// Moves the entry towards the root of a max-heap on activity. Parents slide down into the hole and
// the entry is written once at the end; heap_pos has to follow each move, because bump finds
// variables through it.
void ProofSatSolver::heap_up(int i) {
    int v = heap[i];
    while (i > 0) {
        int p = (i - 1) / 2;
        if (activity[heap[p]] >= activity[v]) break;
        heap[i] = heap[p];
        heap_pos[heap[i]] = i;
        i = p;
    }
    heap[i] = v;
    heap_pos[v] = i;
}

void ProofSatSolver::heap_down(int i) {
    int v = heap[i], n = (int)heap.size();
    for (;;) {
        int c = 2 * i + 1;
        if (c >= n) break;
        if (c + 1 < n && activity[heap[c + 1]] > activity[heap[c]]) ++c;
        if (activity[heap[c]] <= activity[v]) break;
        heap[i] = heap[c];
        heap_pos[heap[i]] = i;
        i = c;
    }
    heap[i] = v;
    heap_pos[v] = i;
}

void ProofSatSolver::heap_insert(int v) {
    // A position of -1 means absent, so repeated insertion is harmless. cancel_until and the
    // return of parked variables rely on this.
    if (heap_pos[v] >= 0) return;
    heap.push_back(v);
    heap_pos[v] = (int)heap.size() - 1;
    heap_up((int)heap.size() - 1);
}

int ProofSatSolver::heap_pop() {
    int v = heap[0];
    heap_pos[v] = -1;
    int last = heap.back();
    heap.pop_back();
    if (!heap.empty()) {
        heap[0] = last;
        heap_pos[last] = 0;
        heap_down(0);
    }
    return v;
}

void ProofSatSolver::bump(int v) {
    // Rescaling multiplies all activities and the increment by the same factor, which keeps the
    // heap order valid without rebuilding it.
    if ((activity[v] += var_inc) > 1e100) {
        for (double& a : activity) a *= 1e-100;
        var_inc *= 1e-100;
    }
    // An activity only grows here, so the variable can only need to move up.
    if (heap_pos[v] >= 0) heap_up(heap_pos[v]);
}

ProofSatSolver::CRef ProofSatSolver::alloc_clause(const std::vector<int>& lits, bool learnt,
                                                   uint32_t proof) {
    // References must stay below kBinary, because that bit is used as a tag in the watch lists.
    if (arena.size() + 4 + lits.size() >= kBinary) throw std::length_error("proof solver clause arena full");
    CRef c = (CRef)arena.size();
    // Four header words precede the literals: size, flags (1 learnt, 2 deleted), proof node and
    // activity. The literals of clause c thus start at c + 4, which propagate uses directly.
    arena.push_back((int32_t)lits.size());
    arena.push_back(learnt ? 1 : 0);
    arena.push_back((int32_t)proof);
    arena.push_back(0);
    for (int x : lits) arena.push_back(x);
    (learnt ? learnts : clauses).push_back(c);
    return c;
}

// Watches the first two literals, so the clause needs at least two. Each list is keyed by the
// watched literal itself and is visited when that literal becomes false.
void ProofSatSolver::attach(CRef c) {
    int* l = clits(c);
    CRef w = csize(c) == 2 ? c | kBinary : c;
    watches[l[0]].push_back({w, l[1]});
    watches[l[1]].push_back({w, l[0]});
}

// Makes x true at the current level. With a reason, x must be literal 0 of that clause and the
// others must be false. Without one at level 0, the caller has to set unit_proof itself before
// propagating, since later facts build their proofs from it.
void ProofSatSolver::enqueue(int x, CRef r) {
    int v = x >> 1;
    assigns[v] = (int8_t)((x & 1) ^ 1);
    level[v] = (int)trail_lim.size();
    reason[v] = r;
    trail.push_back(x);
    if (trail_lim.empty() && r != cref_none) {
        // A fact at level 0: its unit clause resolves the reason with the
        // unit clauses of the reason's other (false) literals.
        chain_buf.clear();
        chain_buf.push_back(cproof(r));
        int* l = clits(r);
        for (int j = 1; j < csize(r); ++j) {
            chain_buf.push_back((uint32_t)((l[j] >> 1) + 1));
            chain_buf.push_back(unit_proof[l[j] >> 1]);
        }
        unit_proof[v] = new_chain(chain_buf);
    }
}

// All literals of the clause are false at level 0, so resolving each with its unit clause leaves
// the empty clause. From then on ok stays false and each solve answers unsatisfiable at once.
void ProofSatSolver::level0_conflict(CRef confl) {
    chain_buf.clear();
    chain_buf.push_back(cproof(confl));
    int* l = clits(confl);
    for (int j = 0; j < csize(confl); ++j) {
        chain_buf.push_back((uint32_t)((l[j] >> 1) + 1));
        chain_buf.push_back(unit_proof[l[j] >> 1]);
    }
    ok = false;
    proof_root = new_chain(chain_buf);
}

bool ProofSatSolver::add_clause(const std::vector<SatLit>& c) {
    if (!ok) return false;
    cancel_until(0);
    lits_buf.clear();
    for (SatLit l : c) {
        int v = l < 0 ? -l : l;
        while (v > nvars) new_var();
        lits_buf.push_back(ilit(l));
    }
    // While a push is open, each clause also gets the negated activation literal, so it binds only
    // under the assumption that solve_internal adds.
    if (pushed) lits_buf.push_back(ilit(-activation));
    // Sorting puts duplicates side by side and also v and its negation, as 2v and 2v + 1, so one
    // pass over neighbours finds tautologies.
    trux::sortimpl::sort(lits_buf.data(), lits_buf.size(), std::less<>());
    lits_buf.erase(std::unique(lits_buf.begin(), lits_buf.end()), lits_buf.end());
    for (size_t i = 0; i + 1 < lits_buf.size(); ++i)
        if ((lits_buf[i] ^ 1) == lits_buf[i + 1]) return true;  // tautology
    for (int x : lits_buf)
        if (value(x) == 1) return true;  // satisfied at level 0
    // The leaf records the clause before false literals are dropped; the chain then justifies
    // dropping them. If b is false at level 0, the clause {a, b, c} is stored as {a, c} with the
    // proof [leaf, b, unit proof of b].
    uint32_t leaf = new_leaf(lits_buf);
    std::vector<int>& rest = rest_buf;
    rest.clear();
    chain_buf.clear();
    chain_buf.push_back(leaf);
    for (int x : lits_buf) {
        if (value(x) == 0) {
            chain_buf.push_back((uint32_t)((x >> 1) + 1));
            chain_buf.push_back(unit_proof[x >> 1]);
        } else {
            rest.push_back(x);
        }
    }
    uint32_t node = new_chain(chain_buf);
    if (rest.empty()) {
        ok = false;
        proof_root = node;
        return false;
    }
    if (rest.size() == 1) {
        enqueue(rest[0], cref_none);
        // Must be set before propagate, which reads it when this fact implies others at level 0.
        unit_proof[rest[0] >> 1] = node;
        CRef confl = propagate();
        if (confl != cref_none) {
            level0_conflict(confl);
            return false;
        }
        return true;
    }
    attach(alloc_clause(rest, false, node));
    return true;
}

// ---------------------------------------------------------------------------
// Search

// Watchers of two-literal clauses carry kBinary in their clause reference
// and the other literal as blocker, so such a clause is settled without
// reading it: for a reason, its two literals are stored in the order a
// longer clause would have (implied literal first) by two writes.
ProofSatSolver::CRef ProofSatSolver::propagate() {
    CRef confl = cref_none;
    // Neither array grows during propagation.
    const int8_t* A = assigns.data();
    int32_t* ar = arena.data();
    // Gives 1 for true, 0 for false and -1 for unassigned; the sign bit flips only assigned
    // values.
    auto val = [A](int x) {
        int8_t a = A[x >> 1];
        return a < 0 ? -1 : (a ^ (x & 1));
    };
    while (qhead < trail.size()) {
        int p = trail[qhead++];
        int falsel = p ^ 1;
        // The next list is needed next: start fetching it.
        if (qhead < trail.size()) __builtin_prefetch(watches[trail[qhead] ^ 1].data());
        std::vector<Watcher>& ws = watches[falsel];
        Watcher *i = ws.data(), *j = i, *end = i + ws.size();
        ++propagations;
        // The clause c has no true literal left but x: x is implied, or,
        // when false too, c is the conflict and the list is kept whole.
        auto implied = [&](int x, CRef c) {
            if (val(x) != 0) {
                enqueue(x, c);
                return;
            }
            confl = c;
            qhead = trail.size();
            while (i != end) *j++ = *i++;
        };
        while (i != end) {
            int blocker = i->blocker;
            if (val(blocker) == 1) {
                *j++ = *i++;
                continue;
            }
            CRef cr = i->cr;
            if (cr & kBinary) {
                CRef c = cr & ~kBinary;
                int* l = &ar[c + 4];
                // The blocker isn't true at this point, so the clause isn't the reason of a
                // current assignment and its literals can be reordered.
                l[0] = blocker;
                l[1] = falsel;
                *j++ = *i++;
                implied(blocker, c);
                continue;
            }
            int* l = &ar[cr + 4];
            // Puts the false watch in second place, so that the literal that may be implied is
            // first, as enqueue and the analysis expect.
            if (l[0] == falsel) std::swap(l[0], l[1]);
            int first = l[0];
            Watcher w{cr, first};
            ++i;
            if (first != blocker && val(first) == 1) {
                *j++ = w;
                continue;
            }
            bool found = false;
            int sz = ar[cr];
            for (int k = 2; k < sz; ++k)
                if (val(l[k]) != 0) {
                    l[1] = l[k];
                    l[k] = falsel;
                    // The new watch isn't false, so this is a different list from ws and the
                    // pointers into ws stay valid.
                    watches[l[1]].push_back(w);
                    found = true;
                    break;
                }
            if (found) continue;
            *j++ = w;
            implied(first, cr);
        }
        ws.resize((size_t)(j - ws.data()));
        if (confl != cref_none) break;
    }
    return confl;
}

// Derives the first-UIP clause by resolving the conflict backwards along the trail until one
// literal of the current level is left. out[0] is its negation. The chain records the same
// resolutions in the same order, so its result is the learnt clause. It must be called above level
// 0.
void ProofSatSolver::analyze(CRef confl, std::vector<int>& out, int& bt_level, uint32_t& proof) {
    std::vector<uint32_t> chain{cproof(confl)};
    std::vector<int> zero;
    int path = 0, p = -1;
    int dl = (int)trail_lim.size();
    int idx = (int)trail.size() - 1;
    out.assign(1, -1);
    do {
        if (clearnt(confl)) {
            if ((cact(confl) += (float)cla_inc) > 1e20f) {
                for (CRef c : learnts) cact(c) *= 1e-20f;
                cla_inc *= 1e-20;
            }
        }
        int* l = clits(confl);
        for (int j = (p == -1 ? 0 : 1); j < csize(confl); ++j) {
            int q = l[j], v = q >> 1;
            if (seen[v]) continue;
            seen[v] = 1;
            if (level[v] == 0) {
                zero.push_back(v);
            } else {
                bump(v);
                if (level[v] >= dl) ++path;
                else out.push_back(q);
            }
        }
        while (!seen[trail[idx] >> 1]) --idx;
        p = trail[idx--];
        confl = reason[p >> 1];
        seen[p >> 1] = 0;
        --path;
        // At path 0, p is the UIP and is kept, not resolved. Its reason may be cref_none, so it
        // must not be read then.
        if (path > 0) {
            chain.push_back((uint32_t)((p >> 1) + 1));
            chain.push_back(cproof(confl));
        }
    } while (path > 0);
    out[0] = p ^ 1;
    bt_level = 0;
    if (out.size() > 1) {
        size_t m = 1;
        // The literal of the highest remaining level becomes the second watch, being the first to
        // be unassigned on later backtracking. With the others at levels 3 and 5, the search goes
        // back to 5.
        for (size_t i = 2; i < out.size(); ++i)
            if (level[out[i] >> 1] > level[out[m] >> 1]) m = i;
        std::swap(out[1], out[m]);
        bt_level = level[out[1] >> 1];
    }
    for (size_t i = 1; i < out.size(); ++i) seen[out[i] >> 1] = 0;
    // Level 0 literals were left out of the clause, so the proof has to remove them too. Each is
    // resolved once, with its unit clause.
    for (int v : zero) {
        seen[v] = 0;
        chain.push_back((uint32_t)(v + 1));
        chain.push_back(unit_proof[v]);
    }
    proof = new_chain(chain);
}

// The clause over negated assumptions that refutes the assumption `failed`,
// which is false under the current assignment.
uint32_t ProofSatSolver::analyze_final(CRef, int failed) {
    // core collects the assumptions as they were posed; get_unsat_core negates them.
    core.clear();
    core.push_back(elit(failed));
    int v = failed >> 1;
    if (level[v] == 0) return unit_proof[v];
    if (reason[v] == cref_none) {
        // Both polarities were assumed: no clause is involved.
        core.push_back(elit(failed ^ 1));
        return new_leaf({failed ^ 1, failed});
    }
    std::vector<uint32_t> chain{cproof(reason[v])};
    std::vector<int> zero;
    auto mark = [&](CRef r) {
        int* l = clits(r);
        for (int j = 1; j < csize(r); ++j) {
            int u = l[j] >> 1;
            if (seen[u]) continue;
            seen[u] = 1;
            if (level[u] == 0) zero.push_back(u);
        }
    };
    mark(reason[v]);
    // Walking the trail backwards means that a literal is resolved only after all the clauses that
    // could bring it in. Entries without a reason are assumptions here, because search poses them
    // all before its first own decision.
    for (int i = (int)trail.size() - 1; i >= trail_lim[0]; --i) {
        int x = trail[i], u = x >> 1;
        if (!seen[u]) continue;
        seen[u] = 0;
        if (reason[u] == cref_none) {
            core.push_back(elit(x));
        } else {
            chain.push_back((uint32_t)(u + 1));
            chain.push_back(cproof(reason[u]));
            mark(reason[u]);
        }
    }
    for (int u : zero) {
        seen[u] = 0;
        chain.push_back((uint32_t)(u + 1));
        chain.push_back(unit_proof[u]);
    }
    return new_chain(chain);
}

void ProofSatSolver::cancel_until(int lev) {
    if ((int)trail_lim.size() <= lev) return;
    for (int i = (int)trail.size() - 1; i >= trail_lim[lev]; --i) {
        int v = trail[i] >> 1;
        // Saves the value for the next decision on v. Level 0 facts are not undone, so their
        // phases are not written here.
        phase[v] = assigns[v];
        assigns[v] = -1;
        reason[v] = cref_none;
        heap_insert(v);
    }
    trail.resize(trail_lim[lev]);
    trail_lim.resize(lev);
    // The remaining trail has been propagated, so only literals enqueued after this are pending.
    qhead = trail.size();
}

int ProofSatSolver::pick_branch() {
    while (!heap.empty()) {
        int v = heap_pop();
        // Assigned variables are dropped from the heap; cancel_until puts them back when they
        // become free.
        if (assigns[v] >= 0) continue;
        if (rank[v] < min_rank) {
            // Parked variables stay out until the next solve. If only such variables are
            // unassigned, the result is -1 and search reports satisfiable with a partial model.
            parked.push_back(v);
            continue;
        }
        return 2 * v + (phase[v] == 1 ? 0 : 1);
    }
    return -1;
}

void ProofSatSolver::reduce_db() {
    std::vector<CRef> cand;
    std::vector<CRef> keep;
    for (CRef c : learnts) {
        int* l = clits(c);
        // A clause that is the reason of its first literal must stay, as conflict analysis still
        // reads it.
        bool locked = value(l[0]) == 1 && reason[l[0] >> 1] == c;
        if (csize(c) > 2 && !locked) cand.push_back(c);
        else keep.push_back(c);
    }
    trux::sortimpl::sort(cand.data(), cand.size(), [&](CRef a, CRef b) { return cact(a) < cact(b); });
    // Half of the candidates go, rounded down, the least active first: of 5, 2 are dropped.
    size_t drop = cand.size() / 2;
    for (size_t i = 0; i < cand.size(); ++i) {
        if (i < drop) arena[cand[i] + 1] |= 2;
        else keep.push_back(cand[i]);
    }
    learnts.swap(keep);
    if (drop == 0) return;
    // The flag lets one sweep clear all watch lists. The clause words stay in the arena, so other
    // references remain valid.
    for (auto& ws : watches) {
        size_t j = 0;
        for (size_t i = 0; i < ws.size(); ++i)
            if (!(arena[(ws[i].cr & ~kBinary) + 1] & 2)) ws[j++] = ws[i];
        ws.resize(j);
    }
}

// 1 satisfiable, 0 unsatisfiable, -1 limit reached.
int ProofSatSolver::search(int64_t conflict_limit, uint64_t decision_limit) {
    int64_t conflicts = 0;
    std::vector<int> learnt;
    for (;;) {
        CRef confl = propagate();
        if (confl != cref_none) {
            ++conflicts;
            ++last_conflicts;
            if (trail_lim.empty()) {
                level0_conflict(confl);
                return 0;
            }
            int bt;
            uint32_t proof;
            analyze(confl, learnt, bt, proof);
            cancel_until(bt);
            if (learnt.size() == 1) {
                // A learnt unit always goes to level 0, since bt is 0 for it, so it becomes a
                // permanent fact with its own proof.
                enqueue(learnt[0], cref_none);
                unit_proof[learnt[0] >> 1] = proof;
            } else {
                CRef c = alloc_clause(learnt, true, proof);
                attach(c);
                // A new clause starts with a full increment, so it doesn't rank at once among the
                // least active.
                cact(c) = (float)cla_inc;
                enqueue(learnt[0], c);
            }
            // Raising the increment has the effect of decaying all older activities by 0.95,
            // without touching them.
            var_inc *= 1 / 0.95;
            cla_inc *= 1 / 0.999;
            continue;
        }
        // Checked only after a propagation without conflict, so a run can exceed its limit by a
        // few conflicts.
        if (conflicts >= conflict_limit) {
            cancel_until(0);
            return -1;
        }
        // last_decisions is reset for each solve and not for each restart, so this limit covers
        // the whole solve. Zero means none, and assumptions don't count.
        if (decision_limit && last_decisions >= decision_limit) {
            cancel_until(0);
            return -1;
        }
        if ((double)learnts.size() - (double)trail.size() >= max_learnts) {
            reduce_db();
            max_learnts *= 1.1;
        }
        int next = -1;
        while (trail_lim.size() < assumps.size()) {
            int p = assumps[trail_lim.size()];
            if (value(p) == 1) {
                // An assumption that already holds gets an empty level, which keeps level k + 1
                // tied to assumption k. If a implies b, the assumptions a, b use levels 1 and 2
                // and the first free decision opens level 3.
                trail_lim.push_back((int)trail.size());
            } else if (value(p) == 0) {
                proof_root = analyze_final(cref_none, p);
                return 0;
            } else {
                next = p;
                break;
            }
        }
        if (next == -1) {
            next = pick_branch();
            if (next == -1) return 1;
            ++last_decisions;
        }
        trail_lim.push_back((int)trail.size());
        enqueue(next, cref_none);
    }
}

int ProofSatSolver::solve_internal(const std::vector<SatLit>& assumptions, uint64_t decision_limit) {
    last_conflicts = last_decisions = 0;
    uint64_t props0 = propagations;
    // The core stays empty when the clauses are refuted without any assumption.
    core.clear();
    if (!ok) return 0;
    cancel_until(0);
    for (int v : parked) heap_insert(v);
    parked.clear();
    assumps.clear();
    for (SatLit l : assumptions) {
        int v = l < 0 ? -l : l;
        while (v > nvars) new_var();
        assumps.push_back(ilit(l));
    }
    if (pushed) assumps.push_back(ilit(activation));
    CRef confl = propagate();
    if (confl != cref_none) {
        level0_conflict(confl);
        return 0;
    }
    max_learnts = std::max(max_learnts, clauses.size() / 3.0 + 1000);
    int res = -1;
    for (int r = 0; res == -1; ++r) {
        // Restart budgets are 100, 100, 200, 100, 100, 200, 400 conflicts and so on. Learnt
        // clauses and phases carry over between runs.
        res = search((int64_t)(luby(2, r) * 100), decision_limit);
        if (res == -1 && decision_limit && last_decisions >= decision_limit) break;
    }
    if (res == 1) {
        // Keep the model in the phases: they hold the last assignment.
        for (int v = 0; v < nvars; ++v) phase[v] = assigns[v];
    }
    cancel_until(0);
    last_props = propagations - props0;
    return res;
}

bool ProofSatSolver::solve(const std::vector<SatLit>& assumptions) {
    return solve_internal(assumptions, 0) == 1;
}

// A limit of 0 means no limit, and then the answer is never undefined.
SatValue ProofSatSolver::solve_approx(const std::vector<SatLit>& assumptions, uint64_t limit) {
    int r = solve_internal(assumptions, limit);
    return r == 1 ? satValue_True : r == 0 ? satValue_False : satValue_Undef;
}

SatValue ProofSatSolver::get_model_value(SatLit l) {
    int v = (l < 0 ? -l : l) - 1;
    if (v < 0 || v >= nvars || phase[v] < 0) return satValue_Undef;
    bool t = phase[v] == 1;
    if (l < 0) t = !t;
    return t ? satValue_True : satValue_False;
}

void ProofSatSolver::get_unsat_core(SatLitSet& out) {
    out.clear();
    // For the assumptions 3 and -5 the result is -3 and 5.
    for (SatLit l : core) out.insert(-l);  // negated assumptions
}

void ProofSatSolver::push() {
    // Only one scope can be open: a second push closes the first and takes a fresh activation
    // variable.
    if (pushed) pop();
    activation = new_var();
    pushed = true;
}

void ProofSatSolver::pop() {
    if (!pushed) return;
    pushed = false;
    // This unit satisfies all the clauses added since push, which retires them without removing
    // them or their proof nodes.
    add_clause(std::vector<SatLit>{-activation});
}

}  // namespace grendal
