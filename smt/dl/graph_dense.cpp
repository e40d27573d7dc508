// Theory propagation of the difference-logic graph over a matrix of all
// shortest distances, for small graphs with integer weights: adding an
// edge costs the pairs it improves, instead of two shortest-path searches
// that settle most of the graph again for every activated edge.
#include "smt/dl/graph.h"

#include <algorithm>
#include "base/Sort.h"

namespace trux {
namespace dl {

namespace {

// Nodes above which the matrix is dropped for the searches.
constexpr size_t DENSE_NODES = 256;
constexpr int64_t DENSE_INF = INT64_MAX / 4;

} // namespace

void Graph::dense_off()
{
    bool was_on = dense_.on;
    Dense fresh;
    fresh.on = false;
    std::swap(dense_, fresh);
    if (was_on) rebuild_notified();
}

// Chains edge k under its ends (both have dense indices): a single edge, or
// one of the two of an equality (eq).
void Graph::dense_link(int k, bool eq)
{
    Dense &d = dense_;
    std::vector<int> &next = eq ? d.eq_next : d.pair_next;
    std::vector<int> &head = eq ? d.eq_head : d.pair_head;
    if (static_cast<size_t>(k) >= next.size()) next.resize(std::max(iw_.size(), static_cast<size_t>(k) + 1), -1);
    const size_t at = static_cast<size_t>(d.index[efrom_[k]]) * d.cap + static_cast<size_t>(d.index[eto_[k]]);
    next[k] = head[at];
    head[at] = k;
}

void Graph::dense_unlink(int k, bool eq)
{
    Dense &d = dense_;
    std::vector<int> &next = eq ? d.eq_next : d.pair_next;
    std::vector<int> &head = eq ? d.eq_head : d.pair_head;
    if (k < 0 || static_cast<size_t>(k) >= next.size()) return;
    const int a = efrom_[k], b = eto_[k];
    if (static_cast<size_t>(a) >= d.index.size() || static_cast<size_t>(b) >= d.index.size() || d.index[a] < 0 ||
        d.index[b] < 0)
        return;
    int *p = &head[static_cast<size_t>(d.index[a]) * d.cap + static_cast<size_t>(d.index[b])];
    while (*p >= 0 && *p != k) p = &next[static_cast<size_t>(*p)];
    if (*p == k) *p = next[k];
    next[k] = -1;
}

void Graph::dense_add_node(int v)
{
    if (!dense_.on) return;
    if (static_cast<size_t>(v) >= dense_.index.size()) dense_.index.resize(static_cast<size_t>(v) + 1, -1);
    if (dense_.index[v] >= 0) return;
    if (dense_.n >= DENSE_NODES) {
        dense_off();
        return;
    }
    if (dense_.n == dense_.cap) {
        // Grow the matrix, moving the entries and the trail positions.
        size_t oc = dense_.cap, nc = std::max<size_t>(16, 2 * oc);
        std::vector<int64_t> dist(nc * nc, DENSE_INF);
        std::vector<int> last(nc * nc, -1);
        std::vector<int> heads(nc * nc, -1), eq_heads(nc * nc, -1);
        for (size_t a = 0; a < dense_.n; ++a) {
            std::copy(dense_.pair_head.begin() + static_cast<long>(a * oc),
                      dense_.pair_head.begin() + static_cast<long>(a * oc + dense_.n), heads.begin() + static_cast<long>(a * nc));
            std::copy(dense_.eq_head.begin() + static_cast<long>(a * oc),
                      dense_.eq_head.begin() + static_cast<long>(a * oc + dense_.n), eq_heads.begin() + static_cast<long>(a * nc));
            std::copy(dense_.dist.begin() + static_cast<long>(a * oc), dense_.dist.begin() + static_cast<long>(a * oc + dense_.n),
                      dist.begin() + static_cast<long>(a * nc));
            std::copy(dense_.last.begin() + static_cast<long>(a * oc), dense_.last.begin() + static_cast<long>(a * oc + dense_.n),
                      last.begin() + static_cast<long>(a * nc));
        }
        for (Dense::Undo &u : dense_.trail) u.at = (u.at / oc) * nc + u.at % oc;
        dense_.dist.swap(dist);
        dense_.last.swap(last);
        dense_.pair_head.swap(heads);
        dense_.eq_head.swap(eq_heads);
        dense_.cap = nc;
        dense_.col_mark.resize(nc, 0);
    }
    size_t i = dense_.n++;
    dense_.index[v] = static_cast<int>(i);
    dense_.node.push_back(v);
    dense_.dist[i * dense_.cap + i] = 0;
}

// Undoes the matrix back to before edge k; edges applied after k, still
// active, are applied again by the next propagation.
void Graph::dense_pop(int k)
{
    if (static_cast<size_t>(k) >= dense_.applied_pos.size() || dense_.applied_pos[k] < 0) return;
    size_t first = activated_.size();
    for (;;) {
        std::pair<int, size_t> top = dense_.applied.back();
        dense_.applied.pop_back();
        dense_.applied_pos[top.first] = -1;
        while (dense_.trail.size() > top.second) {
            const Dense::Undo &u = dense_.trail.back();
            dense_.dist[u.at] = u.dist;
            dense_.last[u.at] = u.last;
            dense_.trail.pop_back();
        }
        if (top.first == k) break;
        activated_.push_back(top.first);
    }
    // Those edges were activated before the ones waiting: they go first,
    // in their order.
    std::reverse(activated_.begin() + static_cast<long>(first), activated_.end());
    std::rotate(activated_.begin(), activated_.begin() + static_cast<long>(first), activated_.end());
}

void Graph::propagate_dense(const std::vector<int> &edges, std::vector<Implied> &out, const std::vector<char> &already)
{
    Dense &d = dense_;
    const size_t cap = d.cap;
    for (int k : edges) {
        if (!edges_.has(k)) continue;
        if (static_cast<size_t>(k) >= d.applied_pos.size()) d.applied_pos.resize(std::max(2 * d.applied_pos.size(), static_cast<size_t>(k) + 1), -1);
        d.applied_pos[k] = static_cast<int>(d.applied.size());
        d.applied.emplace_back(k, d.trail.size());
        const size_t u = static_cast<size_t>(d.index[efrom_[k]]), v = static_cast<size_t>(d.index[eto_[k]]);
        const int64_t w = iw_[k];
        if (u == v || d.dist[u * cap + v] <= w) continue;
        ++prop_edges_;
        // Rows a with a ~> u -> v shorter than a ~> v, columns b with
        // u -> v ~> b shorter than u ~> b (u and v themselves included).
        // Neither row v nor column u changes: that would close a negative
        // cycle, which the check has ruled out.
        d.rows.clear();
        d.cols.clear();
        if (++d.stamp == 0) {
            std::fill(d.col_mark.begin(), d.col_mark.end(), 0);
            d.stamp = 1;
        }
        for (size_t a = 0; a < d.n; ++a) {
            int64_t au = d.dist[a * cap + u];
            if (au < DENSE_INF && au + w < d.dist[a * cap + v]) d.rows.push_back(static_cast<int>(a));
        }
        const int64_t *row_v = &d.dist[v * cap];
        const int64_t *row_u = &d.dist[u * cap];
        for (size_t b = 0; b < d.n; ++b) {
            if (row_v[b] < DENSE_INF && w + row_v[b] < row_u[b]) {
                d.cols.push_back(static_cast<int>(b));
                d.col_mark[b] = d.stamp;
            }
        }
        prop_b_ += d.rows.size();
        prop_f_ += d.cols.size();
        // Improve the pairs, and collect the told edges a -> b over them no
        // shorter than a ~> b (its distance is final once the pair is
        // visited), row by row.
        d.cand.clear();
        d.row_end.clear();
        const int *last_v = &d.last[v * cap];
        for (int a : d.rows) {
            const size_t ra = static_cast<size_t>(a) * cap;
            const int64_t du = d.dist[ra + u] + w;
            int64_t *dist_a = &d.dist[ra];
            const int *heads = &d.pair_head[ra];
            const int *eq_heads = &d.eq_head[ra];
            prop_scan_ += static_cast<uint64_t>(ncount_[static_cast<size_t>(d.node[static_cast<size_t>(a)])]);
            for (int b : d.cols) {
                const size_t bb = static_cast<size_t>(b);
                const int64_t nd = du + row_v[bb];
                if (nd < dist_a[bb]) {
                    d.trail.push_back(Dense::Undo{ra + bb, dist_a[bb], d.last[ra + bb]});
                    dist_a[bb] = nd;
                    d.last[ra + bb] = bb == v ? k : last_v[bb];
                }
                for (int e = heads[bb]; e >= 0; e = d.pair_next[static_cast<size_t>(e)]) {
                    const size_t ue = static_cast<size_t>(e);
                    if (e == k || nstamp_[ue] == 0 || dist_a[bb] > iw_[ue]) continue;
                    d.cand.emplace_back(nstamp_[ue], e);
                }
                for (int e = eq_heads[bb]; e >= 0; e = d.eq_next[static_cast<size_t>(e)]) {
                    const size_t ue = static_cast<size_t>(e);
                    if ((e >> 1) == (k >> 1) || nstamp_[ue] == 0 || dist_a[bb] >= iw_[ue]) continue;
                    d.cand.emplace_back(nstamp_[ue], e);
                }
            }
            d.row_end.push_back(d.cand.size());
        }
        // Each row's candidates in the order they became inactive.
        size_t from = 0;
        for (size_t to : d.row_end) {
            if (to - from > 1) trux::sortimpl::sort(d.cand.data() + from, to - from, [](const auto &x, const auto &y) { return x < y; });
            for (size_t i = from; i < to; ++i) dense_imply(d.cand[i].second, already, out);
            from = to;
        }
    }
}

// Implies told edge e = a -> b when a ~> b is no longer than its weight;
// the reason is the path back from b along the last edges. Its length is
// the distance, so a walk longer than the node count would be a fault of
// the matrix, and no implication is made then.
void Graph::dense_imply(int e, const std::vector<char> &already, std::vector<Implied> &out)
{
    Dense &d = dense_;
    int c = e / 2;
    if (static_cast<size_t>(c) < already.size() && already[c]) return;
    // One of the two edges of an equality: the equality is false when a
    // path is shorter than the edge.
    const bool eq = (e & 1) || edges_.has(e + 1);
    if (eq && !edges_.has(e ^ 1)) return;
    const size_t a = static_cast<size_t>(d.index[efrom_[e]]), b = static_cast<size_t>(d.index[eto_[e]]);
    const size_t ra = a * d.cap;
    if (a == b || d.dist[ra + b] > iw_[e] || (eq && d.dist[ra + b] == iw_[e])) return;
    Implied imp;
    imp.edge = e & ~1;
    imp.negated = eq;
    size_t x = b, steps = 0;
    while (x != a) {
        int p = d.last[ra + x];
        if (p < 0 || ++steps > d.n) return;
        imp.reason.push_back(p / 2);
        x = static_cast<size_t>(d.index[efrom_[p]]);
    }
    ++prop_found_;
    trux::sortimpl::sort(imp.reason.data(), imp.reason.size(), [](const auto &x, const auto &y) { return x < y; });
    imp.reason.erase(std::unique(imp.reason.begin(), imp.reason.end()), imp.reason.end());
    out.push_back(std::move(imp));
}

} // namespace dl
} // namespace trux
