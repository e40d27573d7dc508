// Theory propagation and models of the difference-logic graph. Shortest
// paths over active edges are found by a search with a priority queue on
// reduced costs pi(x) + w - pi(y), which the potential keeps non-negative; a path
// a ~> u -> v ~> b no longer than the weight of a told inactive edge a -> b
// implies that edge.
#include "smt/dl/graph.h"

#include <algorithm>
#include <functional>
#include <queue>
#include "base/Sort.h"

namespace trux {
namespace dl {

namespace {

// Nodes visited per search direction and activated edge.
constexpr size_t SEARCH_BUDGET = 256;

struct QItem {
    la::DNumber d;
    int node;
};
struct QLess {
    bool operator()(const QItem &a, const QItem &b) const { return la::cmp(a.d, b.d) > 0; }
};

} // namespace

// Both searches settle nodes in order of distance from start; when k0 is an
// edge at start, only nodes whose shortest path (ties preferring it) begins
// with k0 are kept in s.reached and expanded: a path through a node reached
// otherwise would not need k0, or would run through start twice, and a
// cycle is never negative. The search ends when no tentative node uses k0.
void Graph::shortest_paths(int start, bool forward, int k0, Search &s, size_t budget)
{
    size_t n = cur_beta_.size();
    if (s.stamp.size() < n) {
        s.stamp.resize(n, 0);
        s.dist.resize(n);
        s.pred.resize(n, -1);
        s.via.resize(n, 0);
    }
    s.reached.clear();
    std::priority_queue<QItem, std::vector<QItem>, QLess> q;
    // stamp_ marks nodes with a tentative distance; stamp_ + 1 settled ones.
    s.stamp[start] = stamp_;
    s.dist[start] = la::DNumber();
    s.pred[start] = -1;
    s.via[start] = 0;
    q.push(QItem{la::DNumber(), start});
    size_t live = 0;
    bool first = true;
    while (!q.empty() && s.reached.size() < budget && (first || k0 < 0 || live > 0)) {
        QItem it = q.top();
        q.pop();
        int x = it.node;
        if (s.stamp[x] == stamp_ + 1 || la::cmp(it.d, s.dist[x]) != 0) continue;
        s.stamp[x] = stamp_ + 1;
        if (s.via[x]) --live;
        if (k0 >= 0 && !first && !s.via[x]) continue;
        if (!first) s.reached.push_back(x);
        first = false;
        const Node &nx = nodes_.get(x);
        const std::vector<int> &adj = forward ? nx.pushed : nx.incoming;
        for (int k : adj) {
            // An implied edge is never shorter than the path of active
            // edges that implied it: the search can ignore it.
            if (static_cast<size_t>(k / 2) < skip_->size() && ((*skip_)[k / 2] & 1)) continue;
            const Edge &e = edges_.get(k);
            int y = forward ? e.to : e.from;
            if (static_cast<size_t>(y) >= s.stamp.size() || s.stamp[y] == stamp_ + 1) continue;
            // Reduced cost of the edge, non-negative under the potential.
            la::DNumber nd = it.d + cur_beta_.get(e.from) + e.weight - cur_beta_.get(e.to);
            char via = x == start ? (k == k0) : s.via[x];
            bool fresh = s.stamp[y] != stamp_;
            int c = fresh ? -1 : la::cmp(nd, s.dist[y]);
            if (c < 0 || (c == 0 && via && !s.via[y])) {
                if (!fresh && s.via[y]) --live;
                if (via) ++live;
                s.stamp[y] = stamp_;
                s.dist[y] = nd;
                s.pred[y] = k;
                s.via[y] = via;
                if (c < 0) q.push(QItem{nd, y});
            }
        }
    }
}

bool Graph::small_int(const la::DNumber &d, int64_t *out) const
{
    if (d.is_infinite() || !d.delta_part().is_zero()) return false;
    long v;
    if (!d.value_part().get_long(&v)) return false;
    if (v > (int64_t(1) << 40) || v < -(int64_t(1) << 40)) return false;
    *out = v;
    return true;
}

// Integer potentials of every known node; false when some potential or
// active edge weight is not a small integer.
bool Graph::refresh_int_potentials()
{
    size_t n = cur_beta_.size();
    ipot_.resize(n);
    for (size_t v = 0; v < n; ++v) {
        if (!cur_beta_.has(static_cast<int>(v))) continue;
        if (!small_int(cur_beta_.get(static_cast<int>(v)), &ipot_[v])) return false;
    }
    return true;
}

void Graph::shortest_paths_int(int start, bool forward, int k0, Search &s, size_t budget)
{
    size_t n = cur_beta_.size();
    if (s.stamp.size() < n) {
        s.stamp.resize(n, 0);
        s.dist.resize(n);
        s.pred.resize(n, -1);
        s.via.resize(n, 0);
    }
    if (s.idist.size() < n) s.idist.resize(n, 0);
    s.reached.clear();
    typedef std::pair<int64_t, int> Item;
    std::vector<Item> &q = s.heap;
    const std::greater<Item> later;
    q.clear();
    s.stamp[start] = stamp_;
    s.idist[start] = 0;
    s.pred[start] = -1;
    s.via[start] = 0;
    q.push_back(Item(0, start));
    size_t live = 0;
    bool first = true;
    while (!q.empty() && s.reached.size() < budget && (first || k0 < 0 || live > 0)) {
        std::pop_heap(q.begin(), q.end(), later);
        Item it = q.back();
        q.pop_back();
        int x = it.second;
        if (s.stamp[x] == stamp_ + 1 || it.first != s.idist[x]) continue;
        s.stamp[x] = stamp_ + 1;
        if (s.via[x]) --live;
        if (k0 >= 0 && !first && !s.via[x]) continue;
        if (!first) s.reached.push_back(x);
        first = false;
        const Node &nx = nodes_.get(x);
        const std::vector<int> &adj = forward ? nx.pushed : nx.incoming;
        const std::vector<int> &ends = forward ? eto_ : efrom_;
        const size_t nskip = skip_->size();
        const char *skip = skip_->data();
        for (int k : adj) {
            if (static_cast<size_t>(k / 2) < nskip && (skip[k / 2] & 1)) continue;
            int y = ends[k];
            if (static_cast<size_t>(y) >= s.stamp.size() || s.stamp[y] == stamp_ + 1) continue;
            if (!iw_ok_[k]) {
                ints_ok_ = false;
                return;
            }
            int64_t nd = it.first + ipot_[efrom_[k]] + iw_[k] - ipot_[eto_[k]];
            char via = x == start ? (k == k0) : s.via[x];
            bool fresh = s.stamp[y] != stamp_;
            if (fresh || nd < s.idist[y] || (nd == s.idist[y] && via && !s.via[y])) {
                bool push = fresh || nd < s.idist[y];
                if (!fresh && s.via[y]) --live;
                if (via) ++live;
                s.stamp[y] = stamp_;
                s.idist[y] = nd;
                s.pred[y] = k;
                s.via[y] = via;
                if (push) {
                    q.push_back(Item(nd, y));
                    std::push_heap(q.begin(), q.end(), later);
                }
            }
        }
    }
}

void Graph::propagate(std::vector<Implied> &out, const std::vector<char> &already)
{
    std::vector<int> &edges = propagating_;
    edges.clear();
    edges.swap(activated_);
    if (edges.empty()) return;
    if (dense_.on) {
        propagate_dense(edges, out, already);
        return;
    }
    skip_ = &already;
    ints_ok_ = refresh_int_potentials();
    for (int k : edges) {
        if (!edges_.has(k)) continue;
        // An edge of an implied constraint is no shorter than a path of
        // active edges: it makes no path shorter, so it implies nothing new.
        if (static_cast<size_t>(k / 2) < already.size() && (already[k / 2] & 1)) continue;
        const Edge ek = edges_.get(k);
        int u = ek.from, v = ek.to;
        if (u == v) continue;
        bool ints = ints_ok_ && iw_ok_[k];
        ++prop_edges_;
        // Nodes a whose shortest path to v ends with u -> v (backward from
        // v), and nodes b whose shortest path from u starts with it: only
        // an edge a -> b can be implied anew.
        uint32_t fstamp = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            stamp_ += 2;
            if (stamp_ < 2) stamp_ = 2;
            if (ints) {
                shortest_paths_int(v, false, k, bwd_, SEARCH_BUDGET);
            } else {
                shortest_paths(v, false, k, bwd_, SEARCH_BUDGET);
            }
            stamp_ += 2;
            fstamp = stamp_;
            if (ints && ints_ok_) {
                shortest_paths_int(u, true, k, fwd_, SEARCH_BUDGET);
            } else if (!ints) {
                shortest_paths(u, true, k, fwd_, SEARCH_BUDGET);
            }
            if (!ints || ints_ok_) break;
            ints = false;
        }
        prop_b_ += bwd_.reached.size();
        prop_f_ += fwd_.reached.size();
        if (fwd_.reached.empty()) continue;
        for (int a : bwd_.reached) {
            const std::vector<int> &nl = nodes_.get(a).notified;
            prop_scan_ += nl.size();
            for (int e : nl) {
                int c = e / 2;
                if (static_cast<size_t>(c) < already.size() && already[c]) continue;
                if (e == k || (e & 1) || edges_.has(e + 1)) continue;
                const Edge &ee = edges_.get(e);
                int b = ee.to;
                if (static_cast<size_t>(b) >= fwd_.stamp.size() || fwd_.stamp[b] != fstamp + 1 || !fwd_.via[b])
                    continue;
                bool implied;
                if (ints) {
                    if (!iw_ok_[e]) continue;
                    // Real lengths of a ~> v and u ~> b, both through u -> v.
                    int64_t da = bwd_.idist[a] + ipot_[v] - ipot_[a];
                    int64_t db = fwd_.idist[b] + ipot_[b] - ipot_[u];
                    implied = da + db - iw_[k] <= iw_[e];
                } else {
                    la::DNumber da = bwd_.dist[a] + cur_beta_.get(v) - cur_beta_.get(a);
                    la::DNumber db = fwd_.dist[b] + cur_beta_.get(b) - cur_beta_.get(u);
                    implied = la::cmp(da + db - ek.weight, ee.weight) <= 0;
                }
                if (!implied) continue;
                ++prop_found_;
                Implied imp;
                imp.edge = e;
                for (int x = a; x != v;) {
                    int p = bwd_.pred[x];
                    imp.reason.push_back(p / 2);
                    x = edges_.get(p).to;
                }
                for (int x = b; x != u;) {
                    int p = fwd_.pred[x];
                    imp.reason.push_back(p / 2);
                    x = edges_.get(p).from;
                }
                trux::sortimpl::sort(imp.reason.data(), imp.reason.size(), [](const auto &x, const auto &y) { return x < y; });
                imp.reason.erase(std::unique(imp.reason.begin(), imp.reason.end()), imp.reason.end());
                out.push_back(std::move(imp));
            }
        }
    }
}

void Graph::model_values(std::vector<std::pair<int, QNumber>> &out) const
{
    // The largest delta (at most 1) under which every active edge holds:
    // pi(v) - pi(u) - w = r + k*delta <= 0 with r < 0 < k limits delta.
    QNumber delta(1L);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        for (int k : it->second.pushed) {
            const Edge &e = edges_.get(k);
            la::DNumber slack = cur_beta_.get(e.to) - cur_beta_.get(e.from) - e.weight;
            const QNumber &r = slack.value_part(), &kd = slack.delta_part();
            if (r.sign() < 0 && kd.sign() > 0) {
                QNumber cand = -r / kd;
                if (cand < delta) delta = cand;
            }
        }
    }
    delta *= QNumber(1L, 2L);
    QNumber zero;
    if (cur_beta_.has(0)) {
        const la::DNumber &z = cur_beta_.get(0);
        zero = z.value_part() + z.delta_part() * delta;
    }
    for (size_t v = 1; v < cur_beta_.size(); ++v) {
        if (!cur_beta_.has(static_cast<int>(v))) continue;
        const la::DNumber &p = cur_beta_.get(static_cast<int>(v));
        out.emplace_back(static_cast<int>(v), p.value_part() + p.delta_part() * delta - zero);
    }
}

} // namespace dl
} // namespace trux
