// Difference-logic graph: edges, activation, and the incremental negative-
// cycle check that keeps a potential satisfying every active edge.
#include "smt/dl/graph.h"

#include <algorithm>
#include <ostream>
#include "base/Sort.h"

namespace trux {
namespace dl {

std::string Edge::to_str() const
{
    std::string s = "x" + std::to_string(from) + " -[" + weight.value_part().to_str();
    int k = weight.delta_part().sign();
    if (k > 0) s += " + eps";
    if (k < 0) s += " - eps";
    s += "]-> x" + std::to_string(to) + " [id: " + std::to_string(id) + "]";
    return s;
}

std::ostream &operator<<(std::ostream &out, const Edge &e)
{
    return out << e.to_str();
}

Graph::Graph(const Configuration::Theory::La *config, la::LinearTermMapper *mapper, TermManager *mgr)
    : config_(config), mapper_(mapper), mgr_(mgr)
{
}

void Graph::edge_inactive(int k)
{
    const int v = efrom_[k];
    nstamp_[k] = ++nclock_;
    ++ncount_[static_cast<size_t>(v)];
    if (!dense_.on) nodes_[v].notified.push_back(k);
}

void Graph::edge_active(int k)
{
    if (nstamp_[k] == 0) return;
    const int v = efrom_[k];
    nstamp_[k] = 0;
    --ncount_[static_cast<size_t>(v)];
    if (!dense_.on) {
        std::vector<int> &nl = nodes_[v].notified;
        nl.erase(std::remove(nl.begin(), nl.end(), k), nl.end());
    }
}

void Graph::edge_untold(int k)
{
    edge_active(k);
    active_[k] = 0;
}

// The notified lists from the stamps, when the dense matrix goes off.
void Graph::rebuild_notified()
{
    std::vector<std::pair<uint64_t, int>> order;
    for (size_t k = 0; k < nstamp_.size(); ++k) {
        if (nstamp_[k] != 0) order.emplace_back(nstamp_[k], static_cast<int>(k));
    }
    trux::sortimpl::sort(order.data(), order.size(), [](const auto &x, const auto &y) { return x < y; });
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) nodes_[it.index()].notified.clear();
    for (const auto &o : order) nodes_[efrom_[o.second]].notified.push_back(o.second);
}

void Graph::do_tell_edge(int k, const Edge &e)
{
    for (int v : {e.from, e.to}) {
        if (!saved_beta_.has(v)) {
            saved_beta_[v] = la::DNumber();
            cur_beta_[v] = la::DNumber();
            nodes_[v] = Node();
        }
        if (static_cast<size_t>(v) >= ncount_.size()) ncount_.resize(std::max(2 * ncount_.size(), static_cast<size_t>(v) + 1), 0);
    }
    if (static_cast<size_t>(k) >= iw_.size()) {
        iw_.resize(std::max(2 * iw_.size(), static_cast<size_t>(k) + 1), 0);
        iw_ok_.resize(iw_.size(), 0);
        efrom_.resize(iw_.size(), 0);
        eto_.resize(iw_.size(), 0);
        nstamp_.resize(iw_.size(), 0);
        active_.resize(iw_.size(), 0);
    }
    if (edges_.has(k)) {
        // Told again: it starts over from its new ends.
        if (dense_.on) {
            dense_unlink(k, false);
            dense_unlink(k, true);
        }
        edge_untold(k);
    }
    edges_[k] = e;
    efrom_[k] = e.from;
    eto_[k] = e.to;
    edge_inactive(k);
    iw_ok_[k] = small_int(e.weight, &iw_[k]);
    if (!iw_ok_[k]) dense_off();
    dense_add_node(e.from);
    dense_add_node(e.to);
    if (dense_.on) {
        // Single edges and the two edges of an equality are chained apart
        // by their ends: the first may be implied, the second implied false.
        if (k & 1) {
            dense_unlink(k - 1, false);
            if (edges_.has(k - 1)) {
                dense_link(k - 1, true);
                dense_link(k, true);
            }
        } else {
            dense_link(k, false);
        }
    }
}

bool Graph::push_edge(int c)
{
    pending_.push_back(2 * c);
    if (edges_.has(2 * c + 1)) pending_.push_back(2 * c + 1);
    return true;
}

bool Graph::check(bool)
{
    if (pending_.empty()) return true;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (!do_check_edge(pending_[i])) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i));
            return false;
        }
    }
    pending_.clear();
    return true;
}

// The cycle closed by edge l back to s, walking the predecessor edges from
// l's source.
void Graph::record_conflict(int l, int s)
{
    prev_conflict_ = cur_conflict_;
    cur_conflict_.clear();
    cur_conflict_.push_back(l);
    int x = efrom_[l];
    while (x != s) {
        int p = nodes_[x].pred_edge;
        if (std::find(cur_conflict_.begin(), cur_conflict_.end(), p) == cur_conflict_.end()) cur_conflict_.push_back(p);
        x = efrom_[p];
    }
    std::reverse(cur_conflict_.begin(), cur_conflict_.end());
    ++conflicts_;
    do_search_lemmas();
}

// do_check_edge over machine integers, while every told weight is a small
// integer (and so every potential): the delta-rational potentials are
// written only for the nodes that end lower.
bool Graph::do_check_edge_int(int k)
{
    const int s = efrom_[k];
    const size_t n = cur_beta_.size();
    if (ipot_cur_.size() < n) {
        ipot_cur_.resize(n, 0);
        ipot_saved_.resize(n, 0);
    }
    queue_.clear();
    changed_.clear();
    queue_.push_back(k);
    for (size_t head = 0; head < queue_.size();) {
        const int l = queue_[head++];
        const int v = eto_[l];
        const int64_t cand = ipot_cur_[static_cast<size_t>(efrom_[l])] + iw_[l];
        if (cand >= ipot_cur_[static_cast<size_t>(v)]) continue;
        ipot_cur_[static_cast<size_t>(v)] = cand;
        changed_.push_back(v);
        nodes_[v].pred_edge = l;
        if (v == s) {
            for (int x : changed_) ipot_cur_[static_cast<size_t>(x)] = ipot_saved_[static_cast<size_t>(x)];
            record_conflict(l, s);
            return false;
        }
        const std::vector<int> &out = nodes_[v].pushed;
        queue_.insert(queue_.end(), out.begin(), out.end());
    }
    for (int v : changed_) {
        const size_t x = static_cast<size_t>(v);
        if (ipot_saved_[x] == ipot_cur_[x]) continue;
        ipot_saved_[x] = ipot_cur_[x];
        cur_beta_[v] = la::DNumber(QNumber(static_cast<long>(ipot_cur_[x])), 0);
        saved_beta_[v] = cur_beta_[v];
    }
    nodes_[s].pushed.push_back(k);
    edge_active(k);
    active_[k] = 1;
    nodes_[eto_[k]].incoming.push_back(k);
    activated_.push_back(k);
    ++pushes_;
    return true;
}

bool Graph::do_check_edge(int k)
{
    if (dense_.on) return do_check_edge_int(k);
    const int s = edges_.get(k).from;
    queue_.clear();
    changed_.clear();
    queue_.push_back(k);
    for (size_t head = 0; head < queue_.size();) {
        const int l = queue_[head++];
        const Edge &e = edges_.get(l);
        la::DNumber cand = cur_beta_[e.from] + e.weight;
        if (la::cmp(cand, cur_beta_[e.to]) >= 0) continue;
        int v = e.to;
        cur_beta_[v] = cand;
        changed_.push_back(v);
        nodes_[v].pred_edge = l;
        if (v == s) {
            // A negative cycle through the new edge: undo the lowering and
            // walk the predecessor edges back from l's source to s.
            for (int x : changed_) cur_beta_[x] = saved_beta_[x];
            record_conflict(l, s);
            return false;
        }
        const std::vector<int> &out = nodes_[v].pushed;
        queue_.insert(queue_.end(), out.begin(), out.end());
    }
    for (int v : changed_) saved_beta_[v] = cur_beta_[v];
    nodes_[s].pushed.push_back(k);
    edge_active(k);
    active_[k] = 1;
    nodes_[edges_.get(k).to].incoming.push_back(k);
    activated_.push_back(k);
    ++pushes_;
    return true;
}

bool Graph::pop_edge(int c)
{
    for (int k : {2 * c + 1, 2 * c}) {
        if (!edges_.has(k)) continue;
        if (!active_[k]) {
            // Pushed but not checked yet (or its check failed), or never
            // pushed: only an active edge leaves its source's pushed list,
            // or another edge would be taken off the graph while its
            // constraint stays asserted.
            pending_.erase(std::remove(pending_.begin(), pending_.end(), k), pending_.end());
            continue;
        }
        active_[k] = 0;
        const int from = efrom_[k], to = eto_[k];
        std::vector<int> &pushed = nodes_[from].pushed;
        if (!pushed.empty()) pushed.pop_back();
        edge_inactive(k);
        std::vector<int> &in = nodes_[to].incoming;
        if (!in.empty() && in.back() == k) {
            in.pop_back();
        } else {
            in.erase(std::remove(in.begin(), in.end(), k), in.end());
        }
        if (dense_.on) dense_pop(k);
        // Usually the youngest activation.
        for (size_t i = activated_.size(); i-- > 0;) {
            if (activated_[i] == k) {
                activated_.erase(activated_.begin() + static_cast<long>(i));
                break;
            }
        }
        Node &nt = nodes_[to];
        if (nt.pred_edge == k) nt.pred_edge = -1;
    }
    return true;
}

bool Graph::retract_edge(int c)
{
    for (int k : {2 * c, 2 * c + 1}) {
        if (!edges_.has(k)) continue;
        const int to = eto_[k];
        if (dense_.on) {
            dense_pop(k);
            dense_unlink(k, false);
            dense_unlink(k, true);
        }
        edge_untold(k);
        if (nodes_[to].pred_edge == k) nodes_[to].pred_edge = -1;
        edges_.erase(k);
    }
    return true;
}

bool Graph::get_conflict_set(std::vector<int> *out)
{
    conflict_set_.clear();
    for (int k : cur_conflict_) conflict_set_.push_back(k / 2);
    conflict_set_.swap(*out);
    return true;
}

void Graph::reset(bool forget_potentials)
{
    pending_.clear();
    edges_.clear();
    nodes_.clear();
    cur_conflict_.clear();
    activated_.clear();
    nstamp_.clear();
    active_.clear();
    ncount_.clear();
    iw_.clear();
    iw_ok_.clear();
    efrom_.clear();
    eto_.clear();
    dense_ = Dense();
    ipot_cur_.clear();
    ipot_saved_.clear();
    // The integer potentials restart at zero: kept potentials stay on the
    // delta-rational path.
    if (!forget_potentials) dense_off();
    if (forget_potentials) {
        cur_beta_.clear();
        saved_beta_.clear();
    }
    lemma_cache_.clear();
}

bool Graph::has_negative_cycle(const la::VarMap<la::DNumber, true, true> &a) const
{
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        for (int k : it->second.pushed) {
            const Edge &e = edges_.get(k);
            if (la::cmp(a.get(e.from) + e.weight, a.get(e.to)) < 0) return true;
        }
    }
    return false;
}

} // namespace dl
} // namespace trux
