// Cut-based CNF encoding: enumerate cuts of up to four leaves with their
// truth tables, pick one cut per node by an area-flow cost that counts
// clauses, and write the minimum sum-of-products covers of each chosen
// function and its complement. Nodes inside a chosen cut get no variable.
//
// The cover table (minimum prime covers of all 65536 4-input functions) is
// decoded from the built-in text by the first conversion in a store and kept
// by that store.
#include <algorithm>

#include "aigic3/aig.h"
#include "aigic3/aigsopdata.h"
#include "aigic3/cnf.h"
#include "base/Sort.h"

namespace grendal {

namespace {

// Exchanges inputs j and j + 1 of a 4-input truth table, where bit m holds the value for the
// assignment spelled by m's binary digits. Minterms in which both inputs agree stay put and the
// other two groups trade places. With j = 0, 0xAAAA (input 0) becomes 0xCCCC (input 1). Callers
// pass j from 0 to 2.
void swap_adjacent(uint16_t& t, int j) {
    switch (j) {
    case 0: t = uint16_t((t & 0x9999) | ((t & 0x2222) << 1) | ((t & 0x4444) >> 1)); break;
    case 1: t = uint16_t((t & 0xC3C3) | ((t & 0x0C0C) << 2) | ((t & 0x3030) >> 2)); break;
    default: t = uint16_t((t & 0xF00F) | ((t & 0x00F0) << 4) | ((t & 0x0F00) >> 4)); break;
    }
}

// One bit of 32 per leaf, so different leaves can share a bit (5 and 37 both give bit 5).
// Signatures can therefore rule out a subset or a match, but has_leaf or a leaf comparison must
// confirm one.
inline uint32_t sig_of(Aig n) { return 1u << (n % 32); }

inline bool has_leaf(const AigManager::Cut& c, Aig x) {
    for (int i = 0; i < c.size; ++i)
        if (c.leaves[i] == x) return true;
    return false;
}

}  // namespace

// Fills table so that the cubes of function t are codes[offsets[t]] up to, but not including,
// codes[offsets[t + 1]]. That is why there is one offset more than there are functions.
void AigManager::cnf_init_sop_data(SopTable& table) {
    uint8_t code[128] = {0};
    // Inverts the translation table: a text character gives back its cube number from 0 to 80, one
    // for each way four inputs can be negative, positive or absent (3^4).
    for (int c = 0; c < 81; ++c) code[(unsigned char)aigsopdata::translation_table[c]] = (uint8_t)c;
    table.offsets.assign(65537, 0);
    table.codes.clear();
    table.codes.reserve(65536 * 4);
    // Starting at 1 leaves offsets[0] and offsets[1] both 0, so function 0, constant false, gets
    // an empty cover. Each space then closes the current function's list.
    uint32_t t = 1;
    for (const char* const* s = aigsopdata::data; *s && t < 65536; ++s)
        for (const char* p = *s; *p; ++p) {
            if (*p == ' ') table.offsets[++t] = (uint32_t)table.codes.size();
            else table.codes.push_back(code[(unsigned char)*p & 127]);
        }
    // Closes the lists still open when the text ends, so that offsets[t + 1] is valid for the last
    // function too.
    for (; t < 65536; ++t) table.offsets[t + 1] = (uint32_t)table.codes.size();
}

// Forms the union of two leaf sets and returns false if it needs more than four leaves. Both
// inputs must list leaves by falling id, and the result keeps that order. The truth field of out
// is left unset; the caller fills it afterwards.
bool AigManager::merge_cuts(const Cut& c0, const Cut& c1, Cut& out) {
    const Cut* s = &c1;
    const Cut* l = &c0;
    if (c0.size < c1.size) { s = &c0; l = &c1; }
    // A full cut has no room for another leaf, so the union fits only if the smaller cut is
    // contained in it. Differing signature bits settle most mismatches before any leaf is
    // compared.
    if (l->size == 4) {
        if (s->size == 4) {
            if (s->signature != l->signature) return false;
            for (int i = 0; i < 4; ++i)
                if (s->leaves[i] != l->leaves[i]) return false;
        } else {
            if (s->signature & ~l->signature) return false;
            for (int i = 0; i < s->size; ++i)
                if (!has_leaf(*l, s->leaves[i])) return false;
        }
        out.size = 4;
        for (int i = 0; i < 4; ++i) out.leaves[i] = l->leaves[i];
        out.signature = l->signature | s->signature;
        return true;
    }
    int i = 0, j = 0, k = 0;
    while (i < c0.size || j < c1.size) {
        Aig x;
        // Takes the larger of the two front ids; a leaf in both cuts falls to the last branch,
        // which advances both sides and stores it once. Ids {9, 5} and {7, 5} merge to {9, 7, 5}.
        if (j >= c1.size || (i < c0.size && id(c0.leaves[i]) > id(c1.leaves[j]))) {
            x = c0.leaves[i++];
        } else if (i >= c0.size || id(c1.leaves[j]) > id(c0.leaves[i])) {
            x = c1.leaves[j++];
        } else {
            x = c0.leaves[i++];
            ++j;
        }
        // A fifth distinct leaf ends the merge, with out already partly overwritten.
        if (k == 4) return false;
        out.leaves[k++] = x;
    }
    out.size = (int16_t)k;
    out.signature = c0.signature | c1.signature;
    return true;
}

// Returns true if the list holds a cut whose leaves are all in c, which makes c redundant; an
// equal cut counts as well. On the way it drops larger cuts that contain all of c's leaves.
bool AigManager::filter_cut(const Cut& c, std::vector<Cut>& list) {
    for (size_t i = 0; i < list.size();) {
        Cut& o = list[i];
        if (o.size > c.size) {
            if ((o.signature & c.signature) == c.signature) {
                bool all = true;
                for (int k = 0; k < c.size && all; ++k) all = has_leaf(o, c.leaves[k]);
                if (all) {
                    // The last cut fills the gap and i is not advanced, so the moved cut is
                    // examined too. List order is not kept.
                    o = list.back();
                    list.pop_back();
                    continue;
                }
            }
        } else if ((o.signature & ~c.signature) == 0) {
            bool all = true;
            for (int k = 0; k < o.size && all; ++k) all = has_leaf(c, o.leaves[k]);
            if (all) return true;
        }
        ++i;
    }
    return false;
}

// Rewrites the tables of c0 and c1 over m's leaves and ANDs them, complementing a side first when
// its edge is negated. Two plain one-leaf cuts with different leaves give 0xAAAA & 0xCCCC =
// 0x8888.
uint16_t AigManager::cut_compute_truth_table(const Cut& m, const Cut& c0, bool k0, const Cut& c1,
                                             bool k1) {
    uint16_t res[2];
    const Cut* cs[2] = {&c0, &c1};
    bool ks[2] = {k0, k1};
    for (int w = 0; w < 2; ++w) {
        const Cut& c = *cs[w];
        uint16_t t = ks[w] ? uint16_t(~c.truth) : c.truth;
        int pos[4];
        int p = 0;
        // Finds each leaf's slot in m with one forward scan. This relies on m containing every
        // leaf of c in the same order; there is no bound check on p.
        for (int j = 0; j < c.size; ++j) {
            while (m.leaves[p] != c.leaves[j]) ++p;
            pos[j] = p++;
        }
        // Moves the highest input first, so each swap passes over a slot the function does not
        // depend on. With m = {9, 7, 5} and c = {9, 5}, pos is {0, 2} and input 1 moves up to slot
        // 2.
        for (int j = c.size - 1; j >= 0; --j)
            for (int q = j; q < pos[j]; ++q) swap_adjacent(t, q);
        res[w] = t;
    }
    return uint16_t(res[0] & res[1]);
}

// Drops leaves that the function does not depend on and returns true only if the cut shrank. A
// constant function shrinks to no leaves if allow_empty is set, and otherwise stays as it was.
bool AigManager::cut_minimize_support(Cut& cut, bool allow_empty) {
    static const uint16_t lo[4] = {0x5555, 0x3333, 0x0F0F, 0x00FF};
    static const uint16_t hi[4] = {0xAAAA, 0xCCCC, 0xF0F0, 0xFF00};
    uint16_t t = cut.truth;
    bool dep[4];
    int ndep = 0;
    for (int i = 0; i < cut.size; ++i) {
        // Compares the half of the table where input i is 0 with the half where it is 1. For
        // 0x8888 and i = 2 both give 0x0808, so input 2 is irrelevant; for i = 0 they give 0 and
        // 0x4444.
        dep[i] = (t & lo[i]) != ((t & hi[i]) >> (1 << i));
        ndep += dep[i];
    }
    if (ndep == cut.size) return false;
    if (ndep == 0 && !allow_empty) return false;
    int k = 0;
    uint32_t sig = 0;
    for (int i = 0; i < cut.size; ++i) {
        if (!dep[i]) continue;
        // Brings the kept input down to slot k and pushes dropped ones up, so the table matches
        // the compacted leaves, whose order is unchanged.
        for (int q = i - 1; q >= k; --q) swap_adjacent(t, q);
        cut.leaves[k] = cut.leaves[i];
        sig |= sig_of(cut.leaves[k]);
        ++k;
    }
    cut.truth = t;
    cut.size = (int16_t)k;
    cut.signature = sig;
    return true;
}

unsigned AigManager::get_area_flow_cost(const Cut& cut, AigIdMap<int>& refs,
                                        AigIdMap<int>& area_flow, const SopTable& table,
                                        unsigned& refsum) {
    // Clauses of both phases weigh ten each. A 2-input AND has one cube for the function and two
    // for its complement, which costs 30.
    unsigned cost = 10u * (unsigned)(table.count(cut.truth) + table.count(uint16_t(cut.truth ^ 0xFFFF)));
    refsum = 0;
    for (int i = 0; i < cut.size; ++i) {
        Aig x = cut.leaves[i];
        unsigned r = (unsigned)refs[x], af = (unsigned)area_flow[x];
        // A leaf's flow is shared among its references in whole numbers: flow 31 with 4 references
        // adds 7. Zero references would divide by zero, so the full flow is taken.
        cost += r ? af / r : af;
        refsum += r;
    }
    return cost;
}

// Runs three walks over the graph, each with its own mark value (3, 4, then 2), and then writes
// clauses. Each walk needs the previous one complete: choice reads the cut lists, and the cover
// reads the chosen cut in slot 0.
void AigManager::aig2cnf_ls(Aig a, CnfClauseSink& sink, CnfData data, int limit, bool filter) {
    CnfData_& d = *data;
    d.reset();
    if (!sop_table) {
        sop_table = new SopTable;
        cnf_init_sop_data(*sop_table);
    }
    const SopTable& sop = *sop_table;
    find_parents(d.stack, a, d.refs, d.seen, sink);
    // The limit counts the node's own one-leaf cut as well, so 10 leaves room for nine others.
    if (limit == 0) limit = 10;

    auto touch = [&](Aig n) -> char& {
        char& m = d.seen.mark(n);
        if (m == 0) d.seen.touched.push_back(n);
        return m;
    };
    auto trivial = [](Aig n) {
        Cut c;
        c.truth = 0xAAAA;
        c.size = 1;
        c.signature = sig_of(n);
        c.leaves[0] = n;
        return c;
    };
    Cut empty_cut;
    empty_cut.truth = 0xFFFF;
    empty_cut.size = 0;
    empty_cut.signature = 0;
    // The constant has a cut with no leaves, so merging it adds none and its value is folded into
    // the truth table.
    d.cuts[true_lit].assign(1, empty_cut);

    // Cut enumeration (mark 3).
    d.stack.push_back(node(a));
    while (!d.stack.empty()) {
        Aig n = d.stack.back();
        char& m = touch(n);
        if (m == 3) { d.stack.pop_back(); continue; }
        // A node that already has a variable in the sink is treated like an input: cuts end there
        // and its clauses are not written again.
        if (is_and(n) && !sink.has_var(n)) {
            Aig l = node(left(n)), r = node(right(n));
            bool lr = touch(l) == 3, rr = touch(r) == 3;
            if (!lr) d.stack.push_back(l);
            if (!rr) d.stack.push_back(r);
            // The node stays on the stack until both children carry mark 3, since its cuts are
            // built from theirs.
            if (!lr || !rr) continue;
            d.stack.pop_back();
            d.seen.mark(n) = 3;
            std::vector<Cut>& list = d.cuts[n];
            list.assign(1, trivial(n));
            list.reserve((size_t)limit);
            const std::vector<Cut>& L = d.cuts[l];
            const std::vector<Cut>& R = d.cuts[r];
            bool kl = is_neg(left(n)), kr = is_neg(right(n));
            bool full = false;
            for (size_t i = 0; i < L.size() && !full; ++i) {
                for (size_t j = 0; j < R.size(); ++j) {
                    Cut mc;
                    if (!merge_cuts(L[i], R[j], mc)) continue;
                    if (filter) {
                        // Tested before the truth table is computed, to spare that work on
                        // redundant cuts. Once shrunk, a cut may be contained in cuts it did not
                        // fit before, hence the second call. A constant cut has no leaves and so
                        // clears the whole list, including the node's own cut.
                        if (filter_cut(mc, list)) continue;
                        mc.truth = cut_compute_truth_table(mc, L[i], kl, R[j], kr);
                        if (cut_minimize_support(mc, true)) filter_cut(mc, list);
                    } else {
                        mc.truth = cut_compute_truth_table(mc, L[i], kl, R[j], kr);
                    }
                    list.push_back(mc);
                    if ((int)list.size() >= limit) { full = true; break; }
                }
            }
        } else {
            d.stack.pop_back();
            m = 3;
            if (n == true_lit) d.cuts[n].assign(1, empty_cut);
            else d.cuts[n].assign(1, trivial(n));
        }
    }

    // Cut choice by area flow (mark 4).
    d.stack.push_back(node(a));
    while (!d.stack.empty()) {
        Aig n = d.stack.back();
        char& m = touch(n);
        if (m == 4) { d.stack.pop_back(); continue; }
        if (is_and(n) && !sink.has_var(n)) {
            std::vector<Cut>& list = d.cuts[n];
            // With filtering on, a constant node ends up with just its empty cut, because that cut
            // makes every later one redundant. There is nothing to choose.
            if (list.size() == 1) {
                d.area_flow[n] = 1;
                m = 4;
                d.stack.pop_back();
                continue;
            }
            Aig l = node(left(n)), r = node(right(n));
            bool lr = touch(l) == 4, rr = touch(r) == 4;
            if (!lr) d.stack.push_back(l);
            if (!rr) d.stack.push_back(r);
            if (!lr || !rr) continue;
            d.stack.pop_back();
            d.seen.mark(n) = 4;
            // Slot 0 holds the cut made of the node itself, which would define the node by itself,
            // so the search starts at 1. Equal costs go to the cut with more leaf references.
            size_t best = 1;
            unsigned best_cost = 0, best_refs = 0;
            for (size_t i = 1; i < list.size(); ++i) {
                unsigned rs;
                unsigned c = get_area_flow_cost(list[i], d.refs, d.area_flow, sop, rs);
                if (i == 1 || c < best_cost || (c == best_cost && rs > best_refs)) {
                    best = i;
                    best_cost = c;
                    best_refs = rs;
                }
            }
            std::swap(list[0], list[best]);
            d.area_flow[n] = (int)best_cost + 1;
        } else {
            d.area_flow[n] = 1;
            m = 4;
            d.stack.pop_back();
        }
    }

    // Cover: the nodes whose chosen cut is written (mark 2).
    d.work.clear();
    d.stack.push_back(node(a));
    while (!d.stack.empty()) {
        Aig n = d.stack.back();
        d.stack.pop_back();
        char& m = touch(n);
        if (m == 2) continue;
        m = 2;
        if (is_and(n) && !sink.has_var(n)) {
            d.work.push_back(n);
            const Cut& c = d.cuts[n][0];
            // Follows the chosen cut's leaves rather than the node's children, which is how nodes
            // inside a cut are left out.
            for (int i = 0; i < c.size; ++i) d.stack.push_back(c.leaves[i]);
        }
    }

    // Popping from the back of this falling order writes nodes by rising id. A gate used as a leaf
    // must be written before its user, or it would reach label_leaf first and the has_var test
    // could skip its own clauses.
    trux::sortimpl::sort(d.work.data(), d.work.size(), [](Aig x, Aig y) { return id(x) > id(y); });
    while (!d.work.empty()) {
        Aig n = d.work.back();
        d.work.pop_back();
        if (sink.has_var(n)) continue;
        sink.set_label(n);
        const Cut c = d.cuts[n][0];
        // A constant node needs just one unit clause: n if the table is all ones, its negation if
        // it is 0.
        if (c.size == 0) {
            sink.begin_clause();
            sink.add_literal(n, c.truth == 0);
            sink.end_clause();
            continue;
        }
        // Phase 0 takes the cubes of the complement, each forcing n false; phase 1 takes the
        // function's cubes, each forcing n true. For 0x8888 this gives (-n x0), (-n x1) and (n -x0
        // -x1).
        for (int phase = 0; phase < 2; ++phase) {
            uint16_t t = phase == 0 ? uint16_t(c.truth ^ 0xFFFF) : c.truth;
            for (uint32_t k = sop.offsets[t]; k < sop.offsets[t + 1]; ++k) {
                int code = sop.codes[k];
                sink.begin_clause();
                sink.add_literal(n, phase == 0);
                // Peels base-3 digits, lowest for slot 3. A cube's literals appear inverted in the
                // clause: digit 0 adds the plain leaf, 1 the negated leaf, 2 nothing. Code 44 is
                // 1, 1, 2, 2, the cube x0 x1. Slots past c.size are unset and must have digit 2,
                // which holds because a prime cube does not mention an irrelevant input.
                for (int slot = 3; slot >= 0; --slot, code /= 3) {
                    int digit = code % 3;
                    if (digit == 2) continue;
                    Aig leaf = c.leaves[slot];
                    if (!sink.has_var(leaf)) sink.label_leaf(leaf);
                    sink.add_literal(leaf, digit == 1);
                }
                sink.end_clause();
            }
        }
    }
    // A root that is not an AND gate had no clauses written and may still lack a variable.
    if (!sink.has_var(node(a))) sink.set_label(node(a));
    sink.toplevel_literal(node(a), is_neg(a));
}

}  // namespace grendal
