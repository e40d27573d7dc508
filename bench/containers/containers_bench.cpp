// Prints one CSV line per workload: name, operations, seconds, Mops/s.
// Keys are heap-like pointers (16-byte aligned, shuffled) as in node tables.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OAHash.h"
#include "tarvo/core/utils/assoc.h"

namespace {

// Times bulk insert and lookup loops for assoc, OAHash and std::unordered_map on one shuffled key
// array, then a node list and the environment's value table. main passes each loop to run as a
// callable; run times the whole loop once and report turns that time into a rate. The order of the
// run calls matters, because each lookup workload reads what an earlier step stored.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* name, size_t ops, double secs) {
  printf("%s,%zu,%.4f,%.1f\n", name, ops, secs, ops / secs / 1e6);
}

template <class F>
void run(const char* name, size_t ops, F&& body) {
  auto t0 = std::chrono::steady_clock::now();
  body();
  report(name, ops, seconds_since(t0));
}

// A volatile store has to be carried out, so the compiler cannot discard a lookup whose result
// nothing else uses.
volatile uintptr_t sink;

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::stoul(argv[1]) : 1000000;
  std::vector<void*> keys(n);
  std::mt19937_64 rng(1);
  // The keys are plain numbers cast to pointers (0x100000, 0x100010, 0x100020, ...) and the loops
  // here never dereference them.
  for (size_t i = 0; i < n; ++i) keys[i] = (void*)(0x100000 + 16 * i);
  std::shuffle(keys.begin(), keys.end(), rng);

  printf("workload,ops,seconds,Mops_per_s\n");
  hash_ptr m = new_assoc();
  run("assoc_insert", n, [&] { for (void* k : keys) insert_assoc(m, k, k); });
  run("assoc_find_hit", n, [&] { for (void* k : keys) sink = (uintptr_t)find_assoc(m, k); });
  // Adding 8 falls halfway between two keys: 0x100010 becomes 0x100018, which no key equals, so
  // these lookups miss.
  run("assoc_find_miss", n, [&] {
    for (void* k : keys) sink = (uintptr_t)find_assoc(m, (char*)k + 8);
  });
  free_assoc(m);

  OAHash_ptr oa = OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr);
  run("oahash_insert", n, [&] { for (void* k : keys) OAHash_insert(oa, k, k); });
  run("oahash_lookup_hit", n, [&] { for (void* k : keys) sink = (uintptr_t)OAHash_lookup(oa, k); });
  run("oahash_lookup_miss", n, [&] {
    for (void* k : keys) sink = (uintptr_t)OAHash_lookup(oa, (char*)k + 8);
  });
  OAHash_destroy(oa);

  std::unordered_map<void*, void*> um;
  run("std_unordered_map_insert", n, [&] { for (void* k : keys) um.emplace(k, k); });
  run("std_unordered_map_find_hit", n, [&] {
    // The iterator is dereferenced without comparing it to end(), which holds only because the
    // insert workload stored every key.
    for (void* k : keys) sink = (uintptr_t)um.find(k)->second;
  });

  NodeList_ptr list = NodeList_create();
  run("nodelist_append", n, [&] { for (void* k : keys) NodeList_append(list, k); });
  run("nodelist_belongs_to", n, [&] {
    for (void* k : keys) sink = NodeList_belongs_to(list, k);
  });
  NodeList_destroy(list);

  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoEnv_set_value(env, ENV_NODE_MGR, (void*)1);
  TarvoEnv_set_value(env, "named_value", (void*)2);
  run("env_fixed_slot_get", n, [&] {
    for (size_t i = 0; i < n; ++i) sink = (uintptr_t)TarvoEnv_get_value(env, ENV_NODE_MGR);
  });
  run("env_named_get", n, [&] {
    for (size_t i = 0; i < n; ++i) sink = (uintptr_t)TarvoEnv_get_value(env, "named_value");
  });
  TarvoEnv_destroy(env);
  return 0;
}
