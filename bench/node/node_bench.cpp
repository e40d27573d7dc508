// Node manager throughput. One CSV line per workload:
//   workload,operations,seconds,ns_per_op,shared_nodes,buckets,pool_mb
// Workloads: building fresh shared expression DAGs (misses and table growth),
// rebuilding them (hits), and churning private cons cells.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/node.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(const char* name, long ops, double secs, NodeMgr_ptr mgr)
{
  printf("%s,%ld,%.4f,%.1f,%ld,%u,%.1f\n", name, ops, secs, secs * 1e9 / (double)ops,
         NodeMgr_get_shared_count(mgr), NodeMgr_get_bucket_count(mgr),
         (double)NodeMgr_get_pool_bytes(mgr) / (1024.0 * 1024.0));
}

// Layers of binary operators over the previous layer, like the sums and
// conjunctions an encoder builds: layer k combines neighbours of layer k-1.
long build_layers(NodeMgr_ptr mgr, int width, int depth)
{
  std::vector<node_ptr> layer(width);
  for (int i = 0; i < width; ++i) layer[i] = NodeMgr_find_node(mgr, NUMBER, NODE_FROM_INT(i), nullptr);
  long ops = width;
  static const int kOps[] = {AND, OR, PLUS, TIMES, EQUAL, IMPLIES};
  for (int d = 0; d < depth; ++d) {
    const int type = kOps[d % 6];
    for (int i = 0; i < width; ++i) {
      layer[i] = NodeMgr_find_node(mgr, type, layer[i], layer[(i + d + 1) % width]);
    }
    ops += width;
  }
  return ops;
}

}  // namespace

int main(int argc, char** argv)
{
  const int width = argc > 1 ? atoi(argv[1]) : 200000;
  const int depth = argc > 2 ? atoi(argv[2]) : 20;
  printf("workload,operations,seconds,ns_per_op,shared_nodes,buckets,pool_mb\n");

  NodeMgr_ptr mgr = NodeMgr_create(nullptr);
  auto t0 = Clock::now();
  long ops = build_layers(mgr, width, depth);
  report("build_shared_misses", ops, seconds_since(t0), mgr);

  t0 = Clock::now();
  ops = 0;
  for (int r = 0; r < 3; ++r) ops += build_layers(mgr, width, depth);
  report("rebuild_shared_hits", ops, seconds_since(t0), mgr);

  t0 = Clock::now();
  ops = 0;
  node_ptr one = NodeMgr_find_node(mgr, NUMBER, NODE_FROM_INT(1), nullptr);
  for (int r = 0; r < 50; ++r) {
    node_ptr list = nullptr;
    for (int i = 0; i < width; ++i) list = NodeMgr_cons(mgr, one, list);
    free_list(mgr, list);
    ops += 2L * width;
  }
  report("private_cons_and_free", ops, seconds_since(t0), mgr);

  NodeMgr_destroy(mgr);
  return 0;
}
