// Lemma learning from two consecutive negative cycles, statistics and debug
// output of the difference-logic graph. A run of edges common to both cycles
// is summarised by one edge whose weight is the run's sum (long
// interpolant); two stretches that leave a shared node along different
// edges and meet again imply the edge between the two nodes with the larger
// stretch weight (short interpolant). Each lemma says that some edge of the
// stretch is false or the summary edge holds.
#include "smt/dl/graph.h"

#include "base/Sort.h"

#include "smt/la/termmapper.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <set>
#include <sstream>

namespace trux {
namespace dl {

// Lemmas leave in the order they were queued. The queue must not be empty, so callers test
// has_lemmas() first. The lemma's entry in lemma_cache_ stays behind, so with the duplicate filter
// on the same clause is not queued again after it has been handed out.
Graph::Lemma Graph::get_next_lemma()
{
    Lemma l = lemmas_.front();
    lemmas_.pop_front();
    return l;
}

// States x_b - x_a <= w as a term, with variable 0 written as the number 0. A delta part survives
// only as strictness, its size is dropped: for a = 3, b = 5, weight 4 gives x5 <= x3 + 4, while 4
// - delta gives not (x3 + 4 <= x5), that is x5 < x3 + 4.
const Term_ *Graph::do_make_edge_term(int a, int b, const la::DNumber &w)
{
    const Term_ *ta = a == 0 ? mgr_->make_number(0) : mapper_->term(a);
    const Term_ *tb = b == 0 ? mgr_->make_number(0) : mapper_->term(b);
    const Term_ *c = mgr_->make_number(w.value_part());
    if (w.delta_part().is_zero()) return mgr_->make_leq(tb, mgr_->make_plus(ta, c));
    return mgr_->make_not(mgr_->make_leq(mgr_->make_plus(ta, c), tb));
}

// Both edges of a pair share one constraint, hence k / 2: edges 6 and 7 both yield the negated
// literal of constraint 3. The mapper must know a literal for it, which has_literals checks
// beforehand.
const Term_ *Graph::negated_edge_literal(int k)
{
    TheoryLit l = mapper_->constraint_to_lit(k / 2);
    const Term_ *t = l.negated() ? mgr_->make_not(l.atom()) : l.atom();
    return mgr_->make_not(t);
}

// Builds "not all of these edges hold" as a left-nested disjunction of negated literals. An empty
// list yields nullptr, which stretch_lemma would pass on to make_or, so the stretches given to it
// must have at least one edge.
const Term_ *Graph::do_make_not_and_constraints(const std::vector<int> &edges)
{
    const Term_ *acc = nullptr;
    for (int k : edges) {
        const Term_ *n = negated_edge_literal(k);
        acc = acc ? mgr_->make_or(acc, n) : n;
    }
    return acc;
}

// The duplicate test compares the clause's term pointer, not its structure. With the filter off, a
// repeated clause is queued again and counted as a new lemma, and the duplicate counters stay as
// they are.
void Graph::queue_lemma(const Term_ *clause, std::vector<const Term_ *> lits, bool is_long)
{
    if (config_->dl_lemma_filter_duplicates) {
        if (lemma_cache_.find(clause) != lemma_cache_.end()) {
            ++(is_long ? dup_long_tlemmas_ : dup_short_tlemmas_);
            return;
        }
        lemma_cache_[clause] = clause;
    }
    lemmas_.emplace_back(clause, std::move(lits));
    ++(is_long ? long_tlemmas_ : short_tlemmas_);
}

// An edge whose constraint has no theory literal in the mapper (told
// directly, not through an atom) cannot be named in a clause: a stretch
// over one is not learnt.
bool Graph::has_literals(const std::vector<int> &edges) const
{
    for (int k : edges) {
        if (mapper_->constraint_to_lit(k / 2).atom() == nullptr) return false;
    }
    return true;
}

// The literals follow the order of the edges, with the summary t last. For edges 4 and 8
// (constraints 2 and 4, literals l2 and l4) the clause is (not l2 or not l4) or t, and the list is
// not l2, not l4, t.
Graph::Lemma Graph::stretch_lemma(const std::vector<int> &edges, const Term_ *t)
{
    std::vector<const Term_ *> lits;
    lits.reserve(edges.size() + 1);
    for (int k : edges) lits.push_back(negated_edge_literal(k));
    lits.push_back(t);
    return Lemma(mgr_->make_or(do_make_not_and_constraints(edges), t), std::move(lits));
}

void Graph::do_learn_long_interpolant_lemmas(int a, int b, const la::DNumber &w, const std::vector<int> &edges)
{
    // The summary of a single edge would only restate that edge, so a run needs two edges to be
    // worth a lemma.
    if (edges.size() < 2) return;
    if (logger_)
        (*logger_)("DL") << loglevel(log_level_) << "DL(graph) - " << "found long interpolant: x" << a << " -["
                         << w.to_str() << "]-> x" << b << endlog;
    // Tested after logging, so a logged interpolant does not imply that a lemma was queued.
    if (!has_literals(edges)) return;
    const Term_ *t = do_make_edge_term(a, b, w);
    Lemma l = stretch_lemma(edges, t);
    queue_lemma(l.first, std::move(l.second), true);
}

// w is the larger of the two stretch weights, so each stretch on its own implies the summary edge:
// with weights 3 and 5, both give x_b - x_a <= 5. That is why one summary term serves two separate
// lemmas, and one stretch lacking literals does not stop the other from being learnt.
void Graph::do_learn_short_interpolant_lemmas(int a, int b, const la::DNumber &w, const std::vector<int> &sc,
                                               const std::vector<int> &sp)
{
    if (logger_)
        (*logger_)("DL") << loglevel(log_level_) << "DL(graph) - " << "found short interpolant: x" << a << " -["
                         << w.to_str() << "]-> x" << b << endlog;
    const Term_ *t = nullptr;
    for (const std::vector<int> *s : {&sc, &sp}) {
        if (!has_literals(*s)) continue;
        // Built on first use, so no term is created when neither stretch can be named in a clause.
        if (!t) t = do_make_edge_term(a, b, w);
        Lemma l = stretch_lemma(*s, t);
        queue_lemma(l.first, std::move(l.second), false);
    }
}

// Fills pairing with, per node, the edge by which the current cycle leaves it (first) and the edge
// by which the previous one does (second); 0 is read as no edge. Then finds a node that both
// cycles leave by different edges and returns its position in each cycle as cs and ps. Without
// such a node they are set to n and m, which the caller takes as failure.
void Graph::do_synch_conflicts(size_t n, size_t m, size_t &cs, size_t &ps,
                               la::VarMap<std::pair<int, int>, true, true> &pairing)
{
    for (size_t i = 0; i < n; ++i) {
        int k = cur_conflict_[i];
        pairing[edges_.get(k).from].first = k;
    }
    int found = -1;
    for (size_t j = 0; j < m; ++j) {
        int k = prev_conflict_[j];
        int f = edges_.get(k).from;
        std::pair<int, int> &e = pairing[f];
        e.second = k;
        // A later match overwrites an earlier one, so the last fork in the order of the previous
        // cycle becomes the start. Starting at a fork also means that no run of common edges is
        // cut in two by the start of the walk.
        if (e.first != e.second && e.first != 0) found = f;
    }
    if (found < 0) {
        cs = n;
        ps = m;
        return;
    }
    const std::pair<int, int> &e = pairing[found];
    cs = static_cast<size_t>(std::find(cur_conflict_.begin(), cur_conflict_.end(), e.first) - cur_conflict_.begin());
    ps = static_cast<size_t>(std::find(prev_conflict_.begin(), prev_conflict_.end(), e.second) - prev_conflict_.begin());
}

// Walks both cycles in step from a common fork. Equal edges extend a run; differing edges open a
// pair of stretches that closes where the walks meet again. When one walk reaches a shared node
// first, it waits there for the other. Bit 0 of the mode enables short interpolants, bit 1 long
// ones, and 0 turns the search off.
void Graph::do_search_lemmas()
{
    if (prev_conflict_.empty() || config_->dl_lemma_mode == 0) return;
    // Every edge of the previous cycle must still be told: the walk reads
    // the edges, and the lemmas name their constraints.
    for (int k : prev_conflict_) {
        if (!edges_.has(k)) return;
    }
    const std::vector<int> &C = cur_conflict_, &P = prev_conflict_;
    std::set<int> sc(C.begin(), C.end()), sp(P.begin(), P.end());
    size_t common = 0;
    for (int k : sc) common += sp.count(k);
    // Share of common edges relative to the longer cycle: cycles of 4 and 6 edges with 3 in common
    // give 0.5, which is searched when the threshold is at most 0.5. The previous cycle is not
    // empty here, so the divisor is not zero.
    float ratio = static_cast<float>(common) / static_cast<float>(std::max(C.size(), P.size()));
    if (config_->dl_lemma_threshold > ratio) return;
    ++tlemma_searches_;
    la::VarMap<std::pair<int, int>, true, true> pairing;
    size_t n = C.size(), m = P.size(), cs = 0, ps = 0;
    do_synch_conflicts(n, m, cs, ps, pairing);
    if (cs >= n || ps >= m) return; // no synchronisation node: nothing to learn
    const int mode = config_->dl_lemma_mode;
    la::DNumber dC, dP, dR;
    std::vector<int> sC, sP, sR;
    bool in_run = false, waitC = false, waitP = false;
    int seg_start = -1, run_from = -1, run_to = -1;
    // True for a node that both cycles leave, hence one where the two walks could meet. It relies
    // on the pairing filled by do_synch_conflicts.
    auto shared = [&](int x) {
        if (!pairing.has(x)) return false;
        const std::pair<int, int> &e = pairing.get(x);
        return e.first != 0 && e.second != 0;
    };
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        // i and j count steps from the fork; the modulo wraps each walk round its own cycle.
        int ce = C[(cs + i) % n], pe = P[(ps + j) % m];
        if (ce == pe) {
            if (!in_run) {
                run_from = edges_.get(ce).from;
                dR = la::DNumber();
                sR.clear();
            }
            run_to = edges_.get(ce).to;
            dR += edges_.get(ce).weight;
            sR.push_back(ce);
            ++i;
            ++j;
            in_run = true;
            continue;
        }
        const Edge &c = edges_.get(ce);
        const Edge &p = edges_.get(pe);
        // The first differing edge ends the run before it. The flag is still set here and is
        // cleared at the end of this step, so the same run is not learnt twice.
        if (in_run && (mode & 2)) do_learn_long_interpolant_lemmas(run_from, run_to, dR, sR);
        // Both walks stand on the same node when a stretch opens, so the source of either edge
        // would do.
        if (seg_start == -1) seg_start = c.from;
        // A waiting walk keeps its index, so its current edge comes up again on every step. It was
        // added when first met and must not be counted twice.
        if (!waitC) {
            dC += c.weight;
            sC.push_back(ce);
        }
        if (!waitP) {
            dP += p.weight;
            sP.push_back(pe);
        }
        // Both stretches end in the same node. If they weigh 2 + 3 = 5 and 4, the summary edge
        // gets weight 5. Sums, lists and wait flags are then reset so that the next fork starts
        // afresh.
        if (p.to == c.to) {
            if (mode & 1) do_learn_short_interpolant_lemmas(seg_start, c.to, la::cmp(dC, dP) > 0 ? dC : dP, sC, sP);
            dC = la::DNumber();
            dP = la::DNumber();
            sC.clear();
            sP.clear();
            ++i;
            ++j;
            waitC = waitP = false;
            seg_start = -1;
        } else {
            // Example: the current cycle goes 1 -> 2 -> 3, the previous one 1 -> 3, and only 1 and
            // 3 are shared. In the first step the previous walk reaches 3 and waits while i
            // advances; in the second the edge 2 -> 3 also ends in 3, and the interpolant 1 -> 3
            // is learnt.
            bool cshared = shared(c.to), pshared = shared(p.to);
            if (!waitC && !waitP) {
                if (cshared && pshared) {
                    waitC = waitP = true;
                } else if (pshared) {
                    ++i;
                    waitP = true;
                } else if (cshared) {
                    waitC = true;
                    ++j;
                } else {
                    ++i;
                    ++j;
                }
            } else if (waitC && !waitP) {
                // The current walk stands still while the previous one advances to its next shared
                // node. If that is not the node waited at, both flags are set and the check below
                // ends the walk.
                if (pshared) {
                    waitP = true;
                } else {
                    ++j;
                }
            } else if (!waitC && waitP) {
                if (cshared) {
                    waitC = true;
                } else {
                    ++i;
                }
            } else {
                // Both walks wait at different nodes: no move is possible.
                break;
            }
            // The walks have stopped at different shared nodes, so the cycles pass those nodes in
            // different orders and this stretch cannot close. Lemmas queued earlier in the walk
            // remain. Clearing in_run keeps the code after the loop from learning the last run a
            // second time.
            if (waitC && waitP && p.to != c.to) {
                in_run = false;
                break;
            }
        }
        in_run = false;
    }
    // A run that lasts to the end of the walk has no differing edge after it to trigger its lemma.
    if (in_run && (mode & 2)) do_learn_long_interpolant_lemmas(run_from, run_to, dR, sR);
}

void Graph::get_stats(std::vector<std::pair<std::string, std::string>> &out) const
{
    out.emplace_back("dl conflicts", std::to_string(conflicts_));
    out.emplace_back("dl tlemma searches", std::to_string(tlemma_searches_));
    out.emplace_back("dl short tlemmas", std::to_string(short_tlemmas_));
    out.emplace_back("dl long tlemmas", std::to_string(long_tlemmas_));
    out.emplace_back("dl dup short tlemmas", std::to_string(dup_short_tlemmas_));
    out.emplace_back("dl dup long tlemmas", std::to_string(dup_long_tlemmas_));
    // The averages are left out until a search has taken place, so the number of entries varies. q
    // gives two decimals, such as 1.50 for 3 lemmas in 2 searches, and 0.00 for a zero divisor.
    if (tlemma_searches_ != 0) {
        auto q = [](uint64_t a, uint64_t b) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", b ? static_cast<double>(static_cast<float>(a) / static_cast<float>(b)) : 0.0);
            return std::string(buf);
        };
        out.emplace_back("dl avg searches for conflicts", q(tlemma_searches_, conflicts_));
        out.emplace_back("dl avg short tlemmas for search", q(short_tlemmas_, tlemma_searches_));
        out.emplace_back("dl avg long tlemmas for search", q(long_tlemmas_, tlemma_searches_));
    }
}

void Graph::print_stats(std::ostream &out) const
{
    // std::fixed and the precision stick to the stream, so the caller's settings are saved here
    // and put back at the end.
    std::ios::fmtflags f = out.flags();
    std::streamsize p = out.precision();
    out << "DL - Conflicts: " << conflicts_ << "\n";
    out << "DL - TLemma Searches: " << tlemma_searches_ << "\n";
    out << "DL - Short TLemmas: " << short_tlemmas_ << "\n";
    out << "DL - Long TLemmas: " << long_tlemmas_ << "\n";
    out << "DL - Dup Short TLemmas: " << dup_short_tlemmas_ << "\n";
    out << "DL - Dup Long TLemmas: " << dup_long_tlemmas_ << "\n";
    if (tlemma_searches_ != 0) {
        out << std::fixed << std::setprecision(2);
        out << "DL - Avg. Searches for Conflicts: "
            << (conflicts_ ? static_cast<float>(tlemma_searches_) / static_cast<float>(conflicts_) : 0.0f) << "\n";
        out << "DL - Avg. Short TLemmas for search: "
            << static_cast<float>(short_tlemmas_) / static_cast<float>(tlemma_searches_) << "\n";
        out << "DL - Avg. Long TLemmas for search: "
            << static_cast<float>(long_tlemmas_) / static_cast<float>(tlemma_searches_) << "\n";
    }
    out.flags(f);
    out.precision(p);
}

// Edges 4 and 6 print as "{ 4, 6 }" and an empty list as "{ }". Only with texts are the edges
// looked up in edges_; plain numbers can be printed for edges that are no longer told.
void Graph::dump_edge_list(const std::vector<int> &edges, std::ostream &out, bool texts) const
{
    out << "{ ";
    for (size_t i = 0; i < edges.size(); ++i) {
        if (i) out << ", ";
        if (texts) {
            out << edges_.get(edges[i]).to_str();
        } else {
            out << edges[i];
        }
    }
    if (!edges.empty()) out << " ";
    out << "}";
}

void Graph::dump_conflict_sets()
{
    // Returns before the strings are built, so the dump costs nothing without a logger.
    if (!logger_) return;
    std::ostringstream a, b;
    dump_edge_list(cur_conflict_, a, true);
    dump_edge_list(prev_conflict_, b, true);
    (*logger_)("DL") << loglevel(log_level_) << "DL(graph) - " << "cur_conflict_:  " << a.str() << endlog;
    (*logger_)("DL") << loglevel(log_level_) << "DL(graph) - " << "prev_conflict_: " << b.str() << endlog;
}

void Graph::dump_debug_status(std::ostream &out) const
{
    out << "DL - Saved Beta:\n";
    for (size_t v = 0; v < saved_beta_.size(); ++v) {
        // Variable numbers may have gaps; only entries that are present are printed.
        if (saved_beta_.has(static_cast<int>(v)))
            out << "saved_beta_[" << v << "]: " << saved_beta_.get(static_cast<int>(v)) << "\n";
    }
    out << "DL - Current Beta:\n";
    for (size_t v = 0; v < cur_beta_.size(); ++v) {
        if (cur_beta_.has(static_cast<int>(v))) out << "cur_beta_[" << v << "]: " << cur_beta_.get(static_cast<int>(v)) << "\n";
    }
    out << "DL - Graph:\n";
    for (size_t v = 0; v < cur_beta_.size(); ++v) {
        if (!cur_beta_.has(static_cast<int>(v))) continue;
        // The loop runs over the variables with a current potential and expects a node for each of
        // them.
        const Node &n = nodes_.get(static_cast<int>(v));
        out << "nodes_[" << v << "] - pushed: { ";
        for (int k : n.pushed) out << edges_.get(k).to_str() << ", ";
        out << "}, notified: { ";
        if (dense_.on) {
            // The matrix keeps the inactive edges by their stamps, in the
            // order they became inactive, instead of the node's list.
            std::vector<std::pair<uint64_t, int>> inactive;
            // Scans the stamps of all edges once per node, so the cost is nodes times edges. Stamp
            // 0 marks an edge that is active or not told, which does not belong in this list.
            for (size_t k = 0; k < nstamp_.size(); ++k) {
                if (nstamp_[k] != 0 && efrom_[k] == static_cast<int>(v)) inactive.emplace_back(nstamp_[k], static_cast<int>(k));
            }
            trux::sortimpl::sort(inactive.data(), inactive.size(), [](const auto &x, const auto &y) { return x < y; });
            for (const auto &i : inactive) out << edges_.get(i.second).to_str() << ", ";
        } else {
            for (int k : n.notified) out << edges_.get(k).to_str() << ", ";
        }
        out << "}\n";
    }
}

} // namespace dl
} // namespace trux
