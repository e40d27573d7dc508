// Test helpers for the IC3 engine: random AIGER circuits, an explicit-state
// reachability oracle and a replay of counterexample witnesses, all working
// on the AIGER record itself (independent of the library's AIG store).
#pragma once

#include "tests/campaign.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "aigic3/aiger/aiger.h"
#include "aigic3/grendal.h"

namespace ic3_test {

// Random campaigns: the fixed sample by default, the full size (and larger
// circuits) in the campaign tier.
using zelk_test::campaign_full;
using zelk_test::campaign_rounds;

// An AIGER record and an engine handle freed at the end of their scope.
struct Rec {
    aiger* r = aiger_init();
    ~Rec() { aiger_reset(r); }
};

// Reads an ASCII AIGER text into r; the reader's error message, or nullptr.
inline const char* read_aag_text(aiger* r, const char* text) {
    return aiger_read_generic(r, &text, [](void* st) {
        const char** p = (const char**)st;
        return **p ? (int)(unsigned char)*(*p)++ : EOF;
    });
}

struct Handle {
    grendal_t h = grendal_new();
    ~Handle() { grendal_delete(h); }
};

// Value of an AIGER literal under values of all variables (index = var).
inline bool eval_lit(const aiger* r, unsigned lit, std::vector<int>& val) {
    unsigned v = lit / 2;
    if (v == 0) return lit & 1;
    if (val[v] < 0) {
        // ANDs are listed in topological order in the records built here and
        // by the reader; evaluate lazily with an explicit stack.
        std::vector<unsigned> st{v};
        while (!st.empty()) {
            unsigned x = st.back();
            if (val[x] >= 0) { st.pop_back(); continue; }
            aiger_and* a = aiger_is_and(const_cast<aiger*>(r), 2 * x);
            unsigned l0 = a->rhs0 / 2, l1 = a->rhs1 / 2;
            bool ready = true;
            if (l0 && val[l0] < 0) { st.push_back(l0); ready = false; }
            if (l1 && val[l1] < 0) { st.push_back(l1); ready = false; }
            if (!ready) continue;
            auto get = [&](unsigned l) { return (l / 2 == 0 ? 0 : val[l / 2]) ^ (int)(l & 1); };
            val[x] = get(a->rhs0) & get(a->rhs1);
            st.pop_back();
        }
    }
    return val[v] ^ (int)(lit & 1);
}

// Loads latch state `s` and input values `in` (bit i for latch or input i),
// leaving the ANDs unevaluated; whether the constraints hold there.
inline bool load_state(const aiger* r, unsigned s, unsigned in, std::vector<int>& val) {
    val.assign(r->maxvar + 1, -1);
    for (unsigned i = 0; i < r->num_inputs; ++i) val[r->inputs[i].lit / 2] = (in >> i) & 1;
    for (unsigned i = 0; i < r->num_latches; ++i) val[r->latches[i].lit / 2] = (s >> i) & 1;
    bool c = true;
    for (unsigned k = 0; k < r->num_constraints; ++k) c = c && eval_lit(r, r->constraints[k].lit, val);
    return c;
}

// The steps of a witness of grendal_witness: AIGER literals, each step
// ended by 0, the whole ended by a further 0.
inline std::vector<std::vector<int>> witness_steps(const int* w) {
    std::vector<std::vector<int>> steps;
    std::vector<int> cur;
    for (size_t i = 0;; ++i) {
        if (w[i] == 0) {
            if (cur.empty() && (i == 0 || w[i - 1] == 0)) break;
            steps.push_back(cur);
            cur.clear();
            continue;
        }
        cur.push_back(w[i]);
    }
    return steps;
}

// Random circuit: inputs, latches (init 0, 1 or uninitialised), ANDs over
// earlier variables, an optional constraint and one bad literal.
inline void random_circuit(aiger* r, std::mt19937& rng, unsigned ni, unsigned nl, unsigned na, bool constraint) {
    auto pick = [&](unsigned upto) {  // a literal over variables 0..upto
        unsigned v = rng() % (upto + 1);
        return 2 * v + (rng() % 2);
    };
    for (unsigned i = 0; i < ni; ++i) aiger_add_input(r, 2 * (i + 1), nullptr);
    unsigned base = ni + nl;
    for (unsigned i = 0; i < na; ++i) {
        unsigned lhs = 2 * (base + i + 1);
        aiger_add_and(r, lhs, pick(base + i), pick(base + i));
    }
    unsigned top = base + na;
    for (unsigned i = 0; i < nl; ++i) {
        unsigned lit = 2 * (ni + i + 1);
        aiger_add_latch(r, lit, pick(top), nullptr);
        unsigned k = rng() % 5;
        aiger_add_reset(r, lit, k < 2 ? 0 : k < 4 ? 1 : lit);
    }
    // Bad literals built from ANDs tend to be reachable rarely enough.
    aiger_add_bad(r, pick(top), nullptr);
    if (constraint) aiger_add_constraint(r, pick(top) | 1u, nullptr);
}

// Explicit-state answer: true when a bad state is reachable through steps in
// which the constraints hold (the bad step included).
inline bool reachable_bad(const aiger* r) {
    unsigned ni = r->num_inputs, nl = r->num_latches;
    std::vector<char> seen(1u << nl, 0);
    std::vector<unsigned> work;
    for (unsigned s = 0; s < (1u << nl); ++s) {
        bool ok = true;
        for (unsigned i = 0; i < nl; ++i) {
            unsigned rs = r->latches[i].reset;
            if (rs == r->latches[i].lit) continue;
            if ((unsigned)((s >> i) & 1) != rs) ok = false;
        }
        if (ok) { seen[s] = 1; work.push_back(s); }
    }
    std::vector<int> val;
    while (!work.empty()) {
        unsigned s = work.back();
        work.pop_back();
        for (unsigned in = 0; in < (1u << ni); ++in) {
            if (!load_state(r, s, in, val)) continue;
            if (eval_lit(r, r->bad[0].lit, val)) return true;
            unsigned t = 0;
            for (unsigned i = 0; i < nl; ++i) t |= (unsigned)eval_lit(r, r->latches[i].next, val) << i;
            if (!seen[t]) { seen[t] = 1; work.push_back(t); }
        }
    }
    return false;
}

// Checks an invariant of grendal_witness (clauses of AIGER literals over the
// record's latches, each ended by 0, then 0) as a certificate of the first
// bad literal, by enumerating the latch states of the record: every initial
// state in which the constraints can hold is in it, a step whose
// constraints hold leads from it to a state in it or to one in which the
// constraints cannot hold, and no state of it meets bad under the
// constraints.
inline bool check_invariant(const aiger* r, const int* w, std::string* why = nullptr) {
    auto fail = [&](const std::string& m) {
        if (why) *why = m;
        return false;
    };
    std::vector<std::vector<int>> clauses = witness_steps(w);
    unsigned ni = r->num_inputs, nl = r->num_latches;
    std::vector<int> pos(r->maxvar + 1, -1);
    for (unsigned i = 0; i < nl; ++i) pos[r->latches[i].lit / 2] = (int)i;
    for (const auto& c : clauses)
        for (int l : c)
            if ((unsigned)l / 2 > r->maxvar || pos[(unsigned)l / 2] < 0)
                return fail("literal " + std::to_string(l) + " is not a latch");
    auto in_inv = [&](unsigned s) {
        for (const auto& c : clauses) {
            bool sat = false;
            for (int l : c) sat = sat || (((s >> pos[(unsigned)l / 2]) & 1) ^ (unsigned)(l & 1));
            if (!sat) return false;
        }
        return true;
    };
    std::vector<int> val;
    auto live = [&](unsigned s) {
        for (unsigned in = 0; in < (1u << ni); ++in)
            if (load_state(r, s, in, val)) return true;
        return false;
    };
    for (unsigned s = 0; s < (1u << nl); ++s) {
        bool init = true;
        for (unsigned i = 0; i < nl; ++i) {
            unsigned rs = r->latches[i].reset;
            if (rs != r->latches[i].lit && (unsigned)((s >> i) & 1) != rs) init = false;
        }
        bool inv = in_inv(s);
        if (init && !inv && live(s)) return fail("initial state " + std::to_string(s) + " is not in the invariant");
        if (!inv) continue;
        for (unsigned in = 0; in < (1u << ni); ++in) {
            if (!load_state(r, s, in, val)) continue;
            if (eval_lit(r, r->bad[0].lit, val)) return fail("state " + std::to_string(s) + " of the invariant is bad");
            unsigned t = 0;
            for (unsigned i = 0; i < nl; ++i) t |= (unsigned)eval_lit(r, r->latches[i].next, val) << i;
            if (!in_inv(t) && live(t))
                return fail("step from " + std::to_string(s) + " leaves the invariant to " + std::to_string(t));
        }
    }
    return true;
}

// The steps of a lasso witness of grendal_witness: after the loop index,
// steps of AIGER literals, each ended by 0, the whole ended by a further 0.
inline std::vector<std::vector<unsigned>> lasso_steps(const int* w) {
    std::vector<std::vector<unsigned>> steps(1);
    for (size_t i = 1; !(w[i] == 0 && steps.back().empty()); ++i) {
        if (w[i] == 0) steps.emplace_back();
        else steps.back().push_back((unsigned)w[i]);
    }
    steps.pop_back();
    return steps;
}

// A small random circuit (up to two inputs, five latches, eleven ANDs, a
// constraint in one case of four); true when no bad state is reachable.
inline bool random_safe_circuit(aiger* r, std::mt19937& rng) {
    unsigned ni = rng() % 3, nl = 1 + rng() % 5, na = rng() % 12;
    random_circuit(r, rng, ni, nl, na, rng() % 4 == 0);
    return !reachable_bad(r);
}

// Replays a witness of grendal_witness (steps of AIGER literals, each ended
// by 0, then 0): initial latch values, latch updates, constraints at every
// step and the bad literal at the last one. Variables a step leaves out
// count as false.
inline bool replay(const aiger* r, const int* w, std::string* why = nullptr) {
    std::vector<std::vector<int>> steps = witness_steps(w);
    auto fail = [&](const std::string& m) {
        if (why) *why = m;
        return false;
    };
    if (steps.empty()) return fail("empty trace");
    std::vector<int> state(r->num_latches, 0), val;
    for (size_t k = 0; k < steps.size(); ++k) {
        std::unordered_map<unsigned, int> given;
        for (int l : steps[k]) given[(unsigned)l / 2] = !(l & 1);
        val.assign(r->maxvar + 1, -1);
        for (unsigned i = 0; i < r->num_inputs; ++i) {
            unsigned v = r->inputs[i].lit / 2;
            val[v] = given.count(v) ? given[v] : 0;
        }
        for (unsigned i = 0; i < r->num_latches; ++i) {
            unsigned v = r->latches[i].lit / 2;
            if (k == 0) {
                unsigned rs = r->latches[i].reset;
                int x = given.count(v) ? given[v] : (rs == 1 ? 1 : 0);
                if (rs != r->latches[i].lit && (unsigned)x != rs) return fail("step 0 is not initial");
                state[i] = x;
            }
            val[v] = state[i];
        }
        for (unsigned c = 0; c < r->num_constraints; ++c)
            if (!eval_lit(r, r->constraints[c].lit, val)) return fail("constraint fails at step " + std::to_string(k));
        if (k + 1 == steps.size()) {
            if (!eval_lit(r, r->bad[0].lit, val)) return fail("no violation at the last step");
            return true;
        }
        for (unsigned i = 0; i < r->num_latches; ++i) state[i] = eval_lit(r, r->latches[i].next, val);
    }
    return true;
}

}  // namespace ic3_test

namespace ic3_test {

// Explicit-state answer for the first justice property: true when some
// reachable cycle (through steps whose constraints hold) meets every
// justice literal of the property on one of its steps.
inline bool fair_cycle(const aiger* r) {
    unsigned ni = r->num_inputs, nl = r->num_latches, n = 1u << nl;
    std::vector<std::vector<char>> reach(n, std::vector<char>(n, 0));
    struct Edge {
        unsigned from, to, in;
    };
    std::vector<Edge> edges;
    std::vector<int> val;
    const aiger_symbol& J = r->justice[0];
    std::vector<std::vector<char>> lit_on(0);
    for (unsigned s = 0; s < n; ++s)
        for (unsigned in = 0; in < (1u << ni); ++in) {
            if (!load_state(r, s, in, val)) continue;
            unsigned t = 0;
            for (unsigned i = 0; i < nl; ++i) t |= (unsigned)eval_lit(r, r->latches[i].next, val) << i;
            edges.push_back({s, t, in});
            std::vector<char> on;
            for (unsigned k = 0; k < J.size; ++k) on.push_back(eval_lit(r, J.lits[k], val));
            lit_on.push_back(on);
            reach[s][t] = 1;
        }
    for (unsigned k = 0; k < n; ++k)
        for (unsigned i = 0; i < n; ++i)
            if (reach[i][k])
                for (unsigned j = 0; j < n; ++j)
                    if (reach[k][j]) reach[i][j] = 1;
    std::vector<char> init(n, 0);
    for (unsigned s = 0; s < n; ++s) {
        bool ok = true;
        for (unsigned i = 0; i < nl; ++i) {
            unsigned rs = r->latches[i].reset;
            if (rs != r->latches[i].lit && (unsigned)((s >> i) & 1) != rs) ok = false;
        }
        init[s] = ok;
    }
    for (unsigned s = 0; s < n; ++s) {
        bool reachable = false;
        for (unsigned i = 0; i < n; ++i)
            if (init[i] && (i == s || reach[i][s])) reachable = true;
        if (!reachable || !reach[s][s]) continue;
        // The strongly connected component of s.
        auto in_scc = [&](unsigned t) { return t == s || (reach[s][t] && reach[t][s]); };
        bool all = true;
        for (unsigned k = 0; k < J.size && all; ++k) {
            bool met = false;
            for (size_t e = 0; e < edges.size() && !met; ++e)
                if (in_scc(edges[e].from) && in_scc(edges[e].to) && lit_on[e][k]) met = true;
            all = met;
        }
        if (all) return true;
    }
    return false;
}

// Checks a lasso (steps of AIGER literals, loop back to step `loop`) on the
// record: step 0 initial, constraints at every step, the state after the
// last step equal to the state of the loop step, and the first justice
// literal true at some step of the loop. Variables a step leaves out count
// as false.
inline bool replay_lasso(const aiger* r, const std::vector<std::vector<unsigned>>& steps, int loop,
                         std::string* why) {
    auto fail = [&](const char* m) {
        if (why) *why = m;
        return false;
    };
    if (loop < 0 || (size_t)loop >= steps.size()) return fail("bad loop index");
    std::vector<int> state(r->num_latches, 0), val, loop_state;
    bool hit = false;
    for (size_t k = 0; k < steps.size(); ++k) {
        std::vector<int> given(r->maxvar + 1, 0);
        for (unsigned l : steps[k])
            if (l / 2 <= r->maxvar) given[l / 2] = !(l & 1);
        val.assign(r->maxvar + 1, -1);
        for (unsigned i = 0; i < r->num_inputs; ++i) val[r->inputs[i].lit / 2] = given[r->inputs[i].lit / 2];
        for (unsigned i = 0; i < r->num_latches; ++i) {
            unsigned v = r->latches[i].lit / 2;
            if (k == 0) {
                unsigned rs = r->latches[i].reset;
                if (rs != r->latches[i].lit && (unsigned)given[v] != rs) return fail("step 0 is not initial");
                state[i] = given[v];
            }
            val[v] = state[i];
        }
        if (k == (size_t)loop) loop_state = state;
        for (unsigned c = 0; c < r->num_constraints; ++c)
            if (!eval_lit(r, r->constraints[c].lit, val)) return fail("constraint fails");
        if (k >= (size_t)loop && eval_lit(r, r->justice[0].lits[0], val)) hit = true;
        for (unsigned i = 0; i < r->num_latches; ++i) state[i] = eval_lit(r, r->latches[i].next, val);
    }
    if (state != loop_state) return fail("loop does not close");
    if (!hit) return fail("justice literal never holds in the loop");
    return true;
}

}  // namespace ic3_test
