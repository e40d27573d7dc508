// Symbol table throughput. For each table size, one CSV line per workload:
//   symbols,workload,seconds,ns_per_symbol
// and, for declaring and resolving, the time per symbol of each tenth of the
// run (decile lines), which stays flat when lookups do not degrade as the
// table grows. Names are built before timing: m<k>.x<j>, 100 per module.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"
#include "bench/bench_harness.h"

namespace {



void line(long n, const char* workload, double secs, long ops) {
  printf("%ld,%s,%.4f,%.1f\n", n, workload, secs, secs * 1e9 / (double)ops);
}

using Env = BenchEnv;

void run(long n) {
  Env e;
  TarvoEnv_ptr env = e.env;
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto atom = [&](const std::string& s) {
    return NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, s.c_str()), nullptr);
  };

  // Names: contexts m<k> and short names x<j>.
  const long per_module = 100;
  std::vector<node_ptr> contexts;
  for (long k = 0; k < (n + per_module - 1) / per_module; ++k) {
    contexts.push_back(NodeMgr_find_node(nodes, DOT, nullptr, atom("m" + std::to_string(k))));
  }
  std::vector<node_ptr> shorts;
  for (long j = 0; j < per_module; ++j) shorts.push_back(atom("x" + std::to_string(j)));
  std::vector<node_ptr> names(n);
  for (long i = 0; i < n; ++i) {
    names[i] = NodeMgr_find_node(nodes, DOT, contexts[i / per_module], shorts[i % per_module]);
  }

  SymbTable_ptr st = SymbTable_create(env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  const long tenth = n / 10;

  // Declaring.
  std::vector<double> deciles;
  auto t0 = BenchClock::now();
  auto td = t0;
  for (long i = 0; i < n; ++i) {
    SymbType_ptr type = SymbType_create(env, i % 3 == 0 ? SYMB_TYPE_INTEGER : SYMB_TYPE_BOOLEAN, nullptr);
    if (i % 2 == 0) {
      SymbLayer_declare_state_var(layer, names[i], type);
    } else {
      SymbLayer_declare_input_var(layer, names[i], type);
    }
    if ((i + 1) % tenth == 0) {
      deciles.push_back(bench_since(td) * 1e9 / (double)tenth);
      td = BenchClock::now();
    }
  }
  line(n, "declare", bench_since(t0), n);
  for (size_t d = 0; d < deciles.size(); ++d) printf("%ld,declare_decile_%zu,,%.1f\n", n, d + 1, deciles[d]);

  // Resolving short names in their module contexts (plus the kind tests).
  deciles.clear();
  long found = 0;
  t0 = BenchClock::now();
  td = t0;
  for (long i = 0; i < n; ++i) {
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, shorts[i % per_module], contexts[i / per_module]);
    found += ResolveSymbol_is_var(r) && !ResolveSymbol_is_error(r);
    if ((i + 1) % tenth == 0) {
      deciles.push_back(bench_since(td) * 1e9 / (double)tenth);
      td = BenchClock::now();
    }
  }
  line(n, "resolve", bench_since(t0), n);
  for (size_t d = 0; d < deciles.size(); ++d) printf("%ld,resolve_decile_%zu,,%.1f\n", n, d + 1, deciles[d]);
  if (found != n) fprintf(stderr, "resolved %ld of %ld\n", found, n);

  // Kind lookups in a scattered order.
  t0 = BenchClock::now();
  long hits = 0;
  for (long i = 0; i < n; ++i) hits += SymbTable_is_symbol_state_var(st, names[(i * 7919) % n]);
  line(n, "lookup", bench_since(t0), n);

  // Iteration with a mask and with a filter.
  t0 = BenchClock::now();
  SymbTableIter iter;
  long seen = 0;
  SYMB_TABLE_FOREACH(st, iter, STT_INPUT_VAR) ++seen;
  SymbTable_gen_iter(st, &iter, STT_VAR);
  SymbTable_iter_set_filter(st, &iter, SymbTableIterFilterFun_take_bool_vars, nullptr);
  seen += SymbTable_iter_count(st, iter);
  line(n, "iterate", bench_since(t0), n);

  // Removing every other variable one by one (holes, compaction), then the layer.
  t0 = BenchClock::now();
  for (long i = 0; i < n; i += 2) SymbLayer_remove_var(layer, names[i]);
  line(n, "remove_half", bench_since(t0), n / 2);
  t0 = BenchClock::now();
  SymbTable_remove_layer(st, layer);
  line(n, "remove_layer", bench_since(t0), n - n / 2);
  SymbTable_destroy(st);
  if (hits + seen < 0) printf("unreachable\n");
}

}  // namespace

int main(int argc, char** argv) {
  printf("symbols,workload,seconds,ns_per_symbol\n");
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) run(atol(argv[i]));
  } else {
    run(100000);
    run(1000000);
  }
  return 0;
}
