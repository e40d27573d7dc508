// Cluster lists: regroupings, the early-quantification schedule and images.
#include "tarvo/core/trans/bdd/ClusterList.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/heap.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/utils.h"

// The clusters form a cons list of private nodes (car: the cluster, cdr:
// the next cell); tail is its last cell, for appending.
struct ClusterList_TAG {
  // Null exactly when tail is null, which is how an empty list looks; every edit below keeps the
  // two in step.
  node_ptr head;
  node_ptr tail;
  // Borrowed: ClusterList_destroy uses it to release the clusters but leaves the manager itself
  // alone.
  DDMgr_ptr dd;
};

namespace {

OptsHandler_ptr opts_of(DDMgr_ptr dd) { return OptsHandler_of(DDMgr_get_environment(dd)); }
NodeMgr_ptr nodes_of(const ClusterList_ptr l) {
  return (NodeMgr_ptr)TarvoEnv_get_value(DDMgr_get_environment(l->dd), ENV_NODE_MGR);
}
Cluster_ptr cluster_of(node_ptr cell) { return (Cluster_ptr)car(cell); }
Logger_ptr logger_of(DDMgr_ptr dd) { return Logger_of(DDMgr_get_environment(dd)); }

// The callers keep their own handle on trans and free it themselves when they made it. The result
// belongs to the list it is added to.
Cluster_ptr new_cluster_with(DDMgr_ptr dd, bdd_handle trans) {
  Cluster_ptr c = Cluster_create(dd);
  Cluster_set_trans(c, dd, trans);
  return c;
}

void add_by_flag(ClusterList_ptr l, Cluster_ptr c, bool append) {
  if (append) ClusterList_append_cluster(l, c);
  else ClusterList_prepend_cluster(l, c);
}

// Walks the list once and conjoins neighbours while both the running product and the next cluster
// have at most t nodes. Sizes are tested before the conjunction, so a group can end above t: with
// t = 100, a product of 90 nodes and a cluster of 80 are joined even if the result has 140, and
// the next cluster then closes that group. With append false the groups come out in reverse order.
ClusterList_ptr apply_threshold(const ClusterList_ptr self, int t, bool append) {
  DDMgr_ptr dd = self->dd;
  ClusterList_ptr res = ClusterList_create(dd);
  // Without this exit the final add below would put a cluster holding the constant true into the
  // result.
  if (self->head == nullptr) return res;
  bdd_handle acc = bdd_true(dd);
  bool fresh = true;
  for (node_ptr it = self->head; it != nullptr;) {
    bdd_handle tr = cluster_of(it)->trans;
    // A fresh group takes its first cluster whatever its size. This guarantees progress, since the
    // branch that closes a group does not advance the iterator and the same cluster is looked at
    // again.
    if (fresh || (bdd_size(dd, acc) <= t && bdd_size(dd, tr) <= t)) {
      bdd_and_accumulate(dd, &acc, tr);
      fresh = false;
      it = cdr(it);
    } else {
      add_by_flag(res, new_cluster_with(dd, acc), append);
      bdd_free(dd, acc);
      acc = bdd_true(dd);
      fresh = true;
    }
  }
  // The loop only ends after a cluster has been taken in, so acc holds at least one cluster here
  // and is never an empty group.
  add_by_flag(res, new_cluster_with(dd, acc), append);
  bdd_free(dd, acc);
  return res;
}

// A cluster that can still be merged. Entries stay allocated until the pool goes away, because
// pairs in the heap keep pointing at them after they have been used up.
struct AffinityEntry {
  bool valid;
  Cluster_ptr cluster;
  bool owned;  // made by the pairing: destroyed with the entry
};

// Both pointers are borrowed from the pool's entries. A pair is usable only while both of its
// entries are valid.
struct AffinityPair {
  AffinityEntry* first;
  AffinityEntry* second;
};

// The variable indices of a positive cube, sorted.
std::vector<int> cube_indices(DDMgr_ptr dd, bdd_handle cube) {
  std::vector<int> out;
  for (bdd_handle c = cube; !bdd_is_true(dd, c); c = bdd_then(dd, c)) out.push_back(bdd_index(dd, c));
  // The walk yields variables in the order of the diagram, which need not be the order of their
  // indices; the merge in AffinityPool::add needs them ascending.
  std::sort(out.begin(), out.end());
  return out;
}

// Pool of the affinity pairing: entries newest first, every pair of entries
// in a max-heap keyed by the ratio of shared to combined support.
struct AffinityPool {
  DDMgr_ptr dd;
  std::vector<AffinityEntry*> entries;  // in insertion order; iterated backwards
  // Owns the pairs; the heap holds bare pointers to them, so a pair taken off the heap is still
  // freed by the destructor.
  std::vector<AffinityPair*> pairs;
  // The support of each live entry's cluster, as sorted variable indices,
  // taken once when the entry joins: pairing a newcomer with every live
  // entry would otherwise rebuild all their support cubes at each step.
  std::unordered_map<const AffinityEntry*, std::vector<int>> supports;
  heap h = heap_create();

  ~AffinityPool() {
    for (AffinityEntry* e : entries) {
      // Entries that are not owned refer to clusters of the source list, which must survive the
      // pairing.
      if (e->owned && e->cluster != nullptr) Cluster_destroy(e->cluster, dd);
      delete e;
    }
    for (AffinityPair* p : pairs) delete p;
    heap_destroy(h);
  }

  // Pairs the newcomer with every live entry. The key is the ratio of the
  // sizes of the intersection and the union of the two support cubes (a
  // cube of k variables has k + 1 nodes).
  void add(AffinityEntry* e) {
    bdd_handle se = bdd_support(dd, e->cluster->trans);
    // The reference stays good during the lookups below, as unordered_map does not move its
    // elements.
    const std::vector<int>& es = supports[e] = cube_indices(dd, se);
    bdd_free(dd, se);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      AffinityEntry* f = *it;
      if (!f->valid) continue;
      const std::vector<int>& fs = supports[f];
      // Counts the shared indices by merging the two sorted vectors in one pass.
      size_t common = 0;
      for (size_t a = 0, b = 0; a < es.size() && b < fs.size();) {
        if (es[a] < fs[b]) {
          ++a;
        } else if (fs[b] < es[a]) {
          ++b;
        } else {
          ++common, ++a, ++b;
        }
      }
      // For supports {1,2,3} and {2,3,4}, common is 2 and all is 3 + 3 - 2 = 4, so the key is 3 /
      // 5 = 0.6. Identical supports give 1, and the added ones keep the division defined when both
      // supports are empty.
      const size_t all = es.size() + fs.size() - common;
      const float key = (float)((double)(common + 1) / (double)(all + 1));
      AffinityPair* p = new AffinityPair{e, f};
      pairs.push_back(p);
      heap_add(h, p, key);
    }
    // Joining only after the loop keeps the newcomer from being paired with itself.
    entries.push_back(e);
  }

  // Retires an entry without searching the heap for its pairs: they stay there and are skipped
  // when they surface. The cluster pointer is cleared so that the destructor does not destroy an
  // owned cluster a second time.
  void invalidate(AffinityEntry* e) {
    e->valid = false;
    if (e->owned && e->cluster != nullptr) {
      Cluster_destroy(e->cluster, dd);
      e->cluster = nullptr;
    }
    supports.erase(e);
  }
};

// Affinity clustering: pairs the
// clusters whose supports overlap most, until each group passes the size
// limit or one group is left.
ClusterList_ptr apply_threshold_affinity(const ClusterList_ptr self, int t, bool append) {
  DDMgr_ptr dd = self->dd;
  ClusterList_ptr res = ClusterList_create(dd);
  AffinityPool pool;
  pool.dd = dd;
  // The number of live entries in the pool; each step below must keep it exact, because it decides
  // when the pairing ends and whether a cluster is left over.
  int n = 0;
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) {
    bdd_handle tr = cluster_of(it)->trans;
    // A cluster already above the limit takes no part in the pairing and goes straight to the
    // result, ahead of every merged group in the order of adding.
    if (bdd_size(dd, tr) > t) {
      add_by_flag(res, new_cluster_with(dd, tr), append);
    } else {
      pool.add(new AffinityEntry{true, cluster_of(it), false});
      ++n;
    }
  }
  while (n > 1) {
    AffinityPair* p = nullptr;
    // Pops until a pair turns up whose two entries are both live; pairs with a used-up entry are
    // dropped for good.
    while (!heap_isempty(pool.h)) {
      AffinityPair* q = (AffinityPair*)heap_getmax(pool.h);
      if (q->first->valid && q->second->valid) {
        p = q;
        break;
      }
    }
    if (p == nullptr) break;  // cannot happen: every live pair is in the heap
    // The product has to be taken before the entries are invalidated, since that may destroy the
    // clusters it reads.
    bdd_handle prod = bdd_and(dd, p->first->cluster->trans, p->second->cluster->trans);
    pool.invalidate(p->first);
    pool.invalidate(p->second);
    Cluster_ptr c = new_cluster_with(dd, prod);
    // Two entries leave the pool either way, but a product within the limit comes back as one.
    // With three entries, a first product that fits brings n from 3 to 2; if the second is too
    // large it goes to the result, n becomes 0 and nothing is left over.
    if (bdd_size(dd, prod) > t) {
      add_by_flag(res, c, append);
      n -= 2;
    } else {
      pool.add(new AffinityEntry{true, c, true});
      n -= 1;
    }
    bdd_free(dd, prod);
  }
  if (n == 1) {
    AffinityEntry* live = nullptr;
    for (auto it = pool.entries.rbegin(); it != pool.entries.rend(); ++it) {
      if ((*it)->valid) {
        live = *it;
        break;
      }
    }
    if (live == nullptr) {
      // One live entry is counted, so the pool holds one: a broken count.
      StreamMgr_print_output(StreamMgr_of(DDMgr_get_environment(dd)), "Affinity Optimized Inconsistency!!!\n");
      Utils_unreachable_code("tarvo/core/trans/bdd/ClusterList", 1499, "cluster_list_apply_threshold_affinity");
    }
    // The leftover gets a new cluster because the entry's own one belongs either to the source
    // list or to the pool, which is destroyed on return.
    add_by_flag(res, new_cluster_with(dd, live->cluster->trans), append);
  }
  return res;
}

// The IWLS95 ordering: repeatedly picks the remaining cluster of greatest
// benefit; its state-input cube becomes the variables that only it mentions.
ClusterList_ptr iwls95_order(const ClusterList_ptr self, bdd_handle q0, bdd_handle in, bdd_handle nx,
                             const ClusterOptions_ptr o) {
  DDMgr_ptr dd = self->dd;
  ClusterList_ptr res = ClusterList_create(dd);
  // Conjoining positive cubes gives the union of their variables, so q holds the state and input
  // variables that may be quantified.
  bdd_handle q = bdd_and(dd, q0, in);
  std::vector<Cluster_ptr> rem;
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) rem.push_back(cluster_of(it));
  while (!rem.empty()) {
    const size_t k = rem.size();
    // Supports and the totals over them are rebuilt in each round, as they depend on which
    // clusters remain.
    std::vector<bdd_handle> supp(k);
    for (size_t i = 0; i < k; ++i) supp[i] = bdd_support(dd, rem[i]->trans);
    bdd_handle all = bdd_true(dd);
    for (size_t i = 0; i < k; ++i) bdd_and_accumulate(dd, &all, supp[i]);
    bdd_handle allq = bdd_cube_intersection(dd, all, q);
    bdd_handle alln = bdd_cube_intersection(dd, all, nx);
    const double x = bdd_size(dd, allq), z = bdd_size(dd, alln);
    const double max_c = bdd_get_lowest_index(dd, allq);
    bdd_free(dd, alln);
    bdd_free(dd, allq);
    bdd_free(dd, all);

    ClusterIwls95_ptr best = nullptr;
    double best_benefit = -__DBL_MAX__;
    for (size_t i = 0; i < k; ++i) {
      bdd_handle sq = bdd_cube_intersection(dd, supp[i], q);
      bdd_handle sn = bdd_cube_intersection(dd, supp[i], nx);
      // A cube of k variables has k + 1 nodes, so taking one off the size gives the number of
      // variables.
      const double w = bdd_size(dd, sq) - 1, y = bdd_size(dd, sn) - 1;
      const double min_c = bdd_get_lowest_index(dd, sq);
      // The union of the supports of the other remaining clusters. Clusters equal to the candidate
      // are left out because they are removed together with it and so cannot mention a variable
      // later.
      bdd_handle others = bdd_true(dd);
      for (size_t j = 0; j < k; ++j) {
        if (j != i && !Cluster_is_equal(rem[j], rem[i])) bdd_and_accumulate(dd, &others, supp[j]);
      }
      // With q = {a,b,c}, a candidate over {a,b} and another cluster over {b,c}, sq is {a,b} and e
      // is {a}, so w is 2 and v is 1. Only a can be quantified right after this candidate; b is
      // still needed.
      bdd_handle e = bdd_cube_diff(dd, sq, others);
      const double v = bdd_size(dd, e) - 1;
      ClusterIwls95_ptr cand = ClusterIwls95_create(dd, o, v, w, x, y, z, min_c, max_c);
      Cluster_set_trans(CLUSTER(cand), dd, rem[i]->trans);
      // The state cube is carried over as it stands; only the state-input cube is worked out by
      // this ordering. ClusterList_build_schedule replaces both.
      Cluster_set_quantification_state(CLUSTER(cand), dd, rem[i]->quantification_state);
      Cluster_set_quantification_state_input(CLUSTER(cand), dd, e);
      bdd_free(dd, e);
      bdd_free(dd, others);
      bdd_free(dd, sn);
      bdd_free(dd, sq);
      // The strict comparison keeps the earliest of several candidates with equal benefit, so the
      // order of the input list settles ties.
      if (ClusterIwls95_get_benefit(cand) > best_benefit) {
        if (best != nullptr) Cluster_destroy(CLUSTER(best), dd);
        best = cand;
        best_benefit = ClusterIwls95_get_benefit(cand);
      } else {
        Cluster_destroy(CLUSTER(cand), dd);
      }
    }
    for (size_t i = 0; i < k; ++i) bdd_free(dd, supp[i]);
    std::vector<Cluster_ptr> kept;
    for (Cluster_ptr c : rem) {
      // Duplicates of the pick leave with it, so the result can be shorter than the input. The
      // outer loop terminates only because the pick compares equal to the cluster it was built
      // from, although its state-input cube may differ.
      if (!Cluster_is_equal(c, CLUSTER(best))) kept.push_back(c);
    }
    rem.swap(kept);
    ClusterList_append_cluster(res, CLUSTER(Object_copy(OBJECT(best))));
    Cluster_destroy(CLUSTER(best), dd);
  }
  bdd_free(dd, q);
  return res;
}

// Image through the list; the cube of each cluster is the state-input cube
// (use_state_input) or the state cube.
bdd_handle get_image(const ClusterList_ptr self, bdd_handle s, bool use_state_input) {
  DDMgr_ptr dd = self->dd;
  OptsHandler_ptr opts = opts_of(dd);
  const bool verbose = opt_verbose_level_gt(opts, 5);
  long max_t = 0, max_c = 0, max_p = 0;
  // A handle of its own, so that the loop can free x at each step without using up the caller's s.
  // For an empty list this duplicate is the result.
  bdd_handle x = bdd_dup(s);
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) {
    Cluster_ptr c = cluster_of(it);
    bdd_handle cube = use_state_input ? c->quantification_state_input : c->quantification_state;
    // Conjoins and quantifies in one step. Dropping a variable here is correct only if no later
    // cluster mentions it, as then the quantifier can be moved inwards past those clusters; the
    // cubes must therefore match the present order of the list.
    bdd_handle y = bdd_and_abstract(dd, x, c->trans, cube);
    bdd_free(dd, x);
    x = y;
    if (verbose) {
      Logger_ptr log = logger_of(dd);
      // Taken after x was replaced, so sp is the size of the product with the cube already
      // quantified.
      const long st = bdd_size(dd, c->trans), sc = bdd_size(dd, cube), sp = bdd_size(dd, x);
      Logger_log(log, "          Size of intermediate trans   = %10ld (BDD nodes).\n", st);
      Logger_log(log, "          Size of intermediate EX vars = %10ld (BDD nodes).\n", sc);
      Logger_log(log, "          Size of intermediate product = %10ld (BDD nodes).\n", sp);
      if (st > max_t) max_t = st;
      if (sc > max_c) max_c = sc;
      if (sp > max_p) max_p = sp;
    }
  }
  if (verbose) {
    Logger_ptr log = logger_of(dd);
    Logger_log(log, "Max. BDD size for intermediate trans   = %10ld (BDD nodes)\n", max_t);
    Logger_log(log, "Max. BDD size for intermediate EX vars = %10ld (BDD nodes)\n", max_c);
    Logger_log(log, "Max. BDD size for intermediate product = %10ld (BDD nodes)\n", max_p);
  }
  return x;
}

// Counting image: an ADD counts, per point of the result, the assignments of
// the quantified variables that lead to it.
bdd_handle get_k_image(const ClusterList_ptr self, bdd_handle s, int k, bool use_state_input) {
  DDMgr_ptr dd = self->dd;
  const bool verbose = opt_verbose_level_gt(opts_of(dd), 5);
  long max_p = 0;
  add_handle x = bdd_to_01_add(dd, s);
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) {
    Cluster_ptr c = cluster_of(it);
    bdd_handle cube = use_state_input ? c->quantification_state_input : c->quantification_state;
    add_handle t = bdd_to_01_add(dd, c->trans);
    // On 0/1 diagrams the first product acts as a conjunction; after that x carries counts, which
    // a factor of 0 or 1 either drops or keeps.
    add_handle p = add_apply(dd, node_times, x, t);
    add_free(dd, t);
    add_free(dd, x);
    x = add_exist_abstract(dd, p, cube);
    add_free(dd, p);
    if (verbose) {
      const long sp = add_size(dd, x);
      Logger_log(logger_of(dd), "          Size of intermediate product = %10ld (ADD nodes).\n", sp);
      if (sp > max_p) max_p = sp;
    }
  }
  if (verbose) Logger_log(logger_of(dd), "Max. ADD size for intermediate product = %10ld (ADD nodes)\n", max_p);
  // The threshold is strict, so k - 1 keeps the points whose count is at least k: for k = 3, a
  // count of 2 is dropped and a count of 3 is kept.
  bdd_handle r = add_to_bdd_strict_threshold(dd, x, k - 1);
  add_free(dd, x);
  return r;
}

}  // namespace

ClusterList_ptr ClusterList_create(DDMgr_ptr dd) {
  ClusterList_ptr self = ALLOC(ClusterList_TAG, 1);
  self->head = self->tail = nullptr;
  self->dd = dd;
  return self;
}

void ClusterList_destroy(ClusterList_ptr self) {
  NodeMgr_ptr nodes = nodes_of(self);
  for (node_ptr it = self->head; it != nullptr;) {
    // Read before the cell is freed, since the link lives in the cell.
    node_ptr next = cdr(it);
    Cluster_destroy(cluster_of(it), self->dd);
    NodeMgr_free_node(nodes, it);
    it = next;
  }
  FREE(self);
}

ClusterList_ptr ClusterList_copy(const ClusterList_ptr self) {
  ClusterList_ptr copy = ClusterList_create(self->dd);
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) {
    // Each list destroys its own clusters, so the cells of two lists must not share one.
    ClusterList_append_cluster(copy, CLUSTER(Object_copy(OBJECT(cluster_of(it)))));
  }
  return copy;
}

int ClusterList_length(const ClusterList_ptr self) {
  int n = 0;
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) ++n;
  return n;
}

// Takes ownership of the cluster and leaves the quantification cubes of the others untouched. If
// the newcomer mentions a variable that an earlier cluster quantifies, the schedule must be
// rebuilt before images are computed.
void ClusterList_append_cluster(ClusterList_ptr self, Cluster_ptr cluster) {
  node_ptr c = NodeMgr_cons(nodes_of(self), (node_ptr)cluster, nullptr);
  if (self->tail != nullptr) setcdr(self->tail, c);
  else self->head = c;
  self->tail = c;
}

void ClusterList_prepend_cluster(ClusterList_ptr self, Cluster_ptr cluster) {
  node_ptr c = NodeMgr_cons(nodes_of(self), (node_ptr)cluster, self->head);
  self->head = c;
  // In a list that was empty the new cell is also the last one.
  if (self->tail == nullptr) self->tail = c;
}

// Relinks the cells in place. The clusters keep their cubes, which were worked out for the old
// order, so a scheduled list needs ClusterList_build_schedule again afterwards.
void ClusterList_reverse(ClusterList_ptr self) {
  node_ptr prev = nullptr;
  node_ptr it = self->head;
  self->tail = it;
  while (it != nullptr) {
    node_ptr next = cdr(it);
    setcdr(it, prev);
    prev = it;
    it = next;
  }
  self->head = prev;
}

ClusterListIterator_ptr ClusterList_begin(const ClusterList_ptr self) { return self->head; }
Cluster_ptr ClusterList_get_cluster(const ClusterList_ptr, const ClusterListIterator_ptr iter) {
  return cluster_of(iter);
}
void ClusterList_set_cluster(ClusterList_ptr, const ClusterListIterator_ptr iter, Cluster_ptr cluster) {
  setcar(iter, (node_ptr)cluster);
}
ClusterListIterator_ptr ClusterListIterator_next(const ClusterListIterator_ptr self) {
  return self == nullptr ? nullptr : cdr(self);
}
bool ClusterListIterator_is_end(const ClusterListIterator_ptr self) { return self == nullptr; }
DDMgr_ptr ClusterList_get_dd_manager(const ClusterList_ptr self) { return self->dd; }

// The removed clusters pass to the caller, who must still hold pointers to them to destroy them;
// only their cells are freed here. The return value is the number of cells unlinked.
int ClusterList_remove_cluster(ClusterList_ptr self, Cluster_ptr cluster) {
  int removed = 0;
  NodeMgr_ptr nodes = nodes_of(self);
  node_ptr kept = nullptr;
  for (node_ptr it = self->head; it != nullptr;) {
    node_ptr next = cdr(it);
    if (Cluster_is_equal(cluster_of(it), cluster)) {
      if (kept == nullptr) self->head = next;
      else setcdr(kept, next);
      NodeMgr_free_node(nodes, it);
      ++removed;
    } else {
      kept = it;
    }
    it = next;
  }
  // kept is the last surviving cell, or null when all were removed, in which case head has become
  // null as well.
  self->tail = kept;
  return removed;
}

// An empty list gives one cluster holding the constant true, unlike the threshold regroupings,
// which give an empty list.
ClusterList_ptr ClusterList_apply_monolithic(const ClusterList_ptr self) {
  ClusterList_ptr res = ClusterList_create(self->dd);
  bdd_handle m = ClusterList_get_monolithic_bdd(self);
  ClusterList_append_cluster(res, new_cluster_with(self->dd, m));
  bdd_free(self->dd, m);
  return res;
}

ClusterList_ptr ClusterList_apply_threshold(const ClusterList_ptr self, const ClusterOptions_ptr o) {
  // The pairing starts with one heap entry for every two clusters within the limit, up to 100 * 99
  // / 2 = 4950 pairs. From 101 clusters on the sequential grouping is used even if affinity is
  // set.
  if (ClusterList_length(self) <= 100 && o->affinity) {
    return apply_threshold_affinity(self, o->threshold, o->append_clusters);
  }
  return apply_threshold(self, o->threshold, o->append_clusters);
}

// Orders the clusters if asked to, groups them up to cluster_size, then orders the groups. The
// second ordering is always needed because grouping makes new clusters without the cubes found by
// the first. The caller owns the result.
ClusterList_ptr ClusterList_apply_iwls95_partition(const ClusterList_ptr self, bdd_handle q0, bdd_handle in,
                                                   bdd_handle nx, const ClusterOptions_ptr o) {
  DDMgr_ptr dd = self->dd;
  OptsHandler_ptr opts = opts_of(dd);
  Logger_ptr log = logger_of(dd);
  ClusterList_ptr pre = nullptr;
  if (o->iwls95_preorder) {
    Logger_vlog(log, opts, 2, "...Performing clusters preordering...");
    pre = iwls95_order(self, q0, in, nx, o);
    Logger_vlog(log, opts, 2, "...done\n");
  }
  const ClusterList_ptr src = pre != nullptr ? pre : self;
  Logger_vlog(log, opts, 3, "Applying threshold to clusters...");
  ClusterList_ptr grouped = (ClusterList_length(self) <= 100 && o->affinity)
                                ? apply_threshold_affinity(src, o->cluster_size, o->append_clusters)
                                : apply_threshold(src, o->cluster_size, o->append_clusters);
  // The groups are new clusters even where a single one was passed through, so the preordered list
  // is no longer needed.
  if (pre != nullptr) ClusterList_destroy(pre);
  Logger_vlog(log, opts, 2, "done\nOrdering clusters...");
  ClusterList_ptr res = iwls95_order(grouped, q0, in, nx, o);
  Logger_vlog(log, opts, 2, "...done\n");
  ClusterList_destroy(grouped);
  return res;
}

// Goes from the last cluster to the first, with later holding every variable mentioned behind the
// current one. For s = {a,b,c} and clusters over {a,b} and {b,c}, the last gets all of {a,b,c} and
// the first gets {a}. The variable a is in both cubes, but get_image has already removed it by the
// second step, where quantifying it again has no effect.
void ClusterList_build_schedule(ClusterList_ptr self, bdd_handle s, bdd_handle in) {
  DDMgr_ptr dd = self->dd;
  std::vector<Cluster_ptr> cls;
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) cls.push_back(cluster_of(it));
  bdd_handle si = bdd_and(dd, s, in);
  bdd_handle later = bdd_true(dd);
  for (auto it = cls.rbegin(); it != cls.rend(); ++it) {
    Cluster_ptr c = *it;
    bdd_handle qs = bdd_cube_diff(dd, s, later);
    bdd_handle qsi = bdd_cube_diff(dd, si, later);
    Cluster_set_quantification_state(c, dd, qs);
    Cluster_set_quantification_state_input(c, dd, qsi);
    bdd_free(dd, qs);
    bdd_free(dd, qsi);
    bdd_handle supp = bdd_support(dd, c->trans);
    // Done after the cubes are set: a cluster's own variables may be quantified at that cluster,
    // but not at those before it.
    bdd_and_accumulate(dd, &later, supp);
    bdd_free(dd, supp);
  }
  bdd_free(dd, later);
  bdd_free(dd, si);
}

// Quantifies state and input variables, so the result no longer depends on the inputs.
bdd_handle ClusterList_get_image_state(const ClusterList_ptr self, bdd_handle s) {
  return get_image(self, s, true);
}
// Quantifies the state variables only, so the inputs stay in the result.
bdd_handle ClusterList_get_image_state_input(const ClusterList_ptr self, bdd_handle s) {
  return get_image(self, s, false);
}
bdd_handle ClusterList_get_k_image_state(const ClusterList_ptr self, bdd_handle s, int k) {
  return get_k_image(self, s, k, true);
}
bdd_handle ClusterList_get_k_image_state_input(const ClusterList_ptr self, bdd_handle s, int k) {
  return get_k_image(self, s, k, false);
}

// The caller frees the returned handle. An empty list gives true, the neutral element of
// conjunction.
bdd_handle ClusterList_get_monolithic_bdd(const ClusterList_ptr self) {
  bdd_handle m = bdd_true(self->dd);
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) {
    bdd_and_accumulate(self->dd, &m, cluster_of(it)->trans);
  }
  return m;
}

// The union of the supports, with whatever kinds of variables the clusters mention; true, the
// empty cube, if there are none.
bdd_handle ClusterList_get_clusters_cube(const ClusterList_ptr self) {
  bdd_handle cube = bdd_true(self->dd);
  for (node_ptr it = self->head; it != nullptr; it = cdr(it)) {
    bdd_handle supp = bdd_support(self->dd, cluster_of(it)->trans);
    bdd_and_accumulate(self->dd, &cube, supp);
    bdd_free(self->dd, supp);
  }
  return cube;
}

// Needs both lists to be scheduled already, as the variables to quantify are recovered from the
// clusters' cubes. A list scheduled by ClusterList_build_schedule gives back its whole state cube,
// since its last cluster carries it. The clusters of other are copied, so that list stays as it
// was.
void ClusterList_apply_synchronous_product(ClusterList_ptr self, const ClusterList_ptr other) {
  DDMgr_ptr dd = self->dd;
  bdd_handle s = bdd_true(dd);
  bdd_handle si = bdd_true(dd);
  for (const ClusterList_ptr l : {self, other}) {
    for (node_ptr it = l->head; it != nullptr; it = cdr(it)) {
      bdd_and_accumulate(dd, &s, cluster_of(it)->quantification_state);
      bdd_and_accumulate(dd, &si, cluster_of(it)->quantification_state_input);
    }
  }
  // The input variables are those found only in the state-input cubes: with s = {a,b} and si =
  // {a,b,i}, in is {i}.
  bdd_handle in = bdd_cube_diff(dd, si, s);
  for (node_ptr it = other->head; it != nullptr; it = cdr(it)) {
    ClusterList_append_cluster(self, CLUSTER(Object_copy(OBJECT(cluster_of(it)))));
  }
  ClusterList_build_schedule(self, s, in);
  bdd_free(dd, in);
  bdd_free(dd, si);
  bdd_free(dd, s);
}

void ClusterList_print_short_info(const ClusterList_ptr self, FILE* file) {
  int i = 1;
  for (node_ptr it = self->head; it != nullptr; it = cdr(it), ++i) {
    fprintf(file, "cluster %d\t:\tsize %d\n", i, bdd_size(self->dd, cluster_of(it)->trans));
  }
}

bool ClusterList_check_equality(const ClusterList_ptr self, const ClusterList_ptr other) {
  bdd_handle a = ClusterList_get_monolithic_bdd(self);
  bdd_handle b = ClusterList_get_monolithic_bdd(other);
  // Reduced ordered BDDs are canonical, so equal functions in one manager have the same handle.
  // Both lists must therefore use the same manager. Only the relations are compared, not the
  // grouping or the schedule.
  const bool eq = a == b;
  bdd_free(self->dd, a);
  bdd_free(other->dd, b);
  return eq;
}

// Checks each state-input cube against the support of every later cluster and stops at the first
// shared variable. It does not look at the state cubes, nor whether every variable gets quantified
// somewhere; a list of fewer than two clusters passes.
bool ClusterList_check_schedule(const ClusterList_ptr self) {
  DDMgr_ptr dd = self->dd;
  bool ok = true;
  for (node_ptr it = self->head; it != nullptr && ok; it = cdr(it)) {
    for (node_ptr jt = cdr(it); jt != nullptr && ok; jt = cdr(jt)) {
      bdd_handle supp = bdd_support(dd, cluster_of(jt)->trans);
      bdd_handle common = bdd_cube_intersection(dd, cluster_of(it)->quantification_state_input, supp);
      ok = bdd_is_true(dd, common);
      bdd_free(dd, common);
      bdd_free(dd, supp);
    }
  }
  return ok;
}
