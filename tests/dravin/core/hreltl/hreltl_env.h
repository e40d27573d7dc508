// An environment with the core and the HRELTL walkers, output and error
// streams in temporary files, and HRELTL problems read from text.
#pragma once

#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"

typedef struct Hreltl_TAG* Hreltl_ptr;
struct node;
typedef struct node* node_ptr;

struct HreltlEnv {
  HreltlEnv();
  ~HreltlEnv();
  HreltlEnv(const HreltlEnv&) = delete;
  HreltlEnv& operator=(const HreltlEnv&) = delete;

  // A compiled problem (owned by the caller); fails the test on a parse error.
  Hreltl_ptr read(const std::string& text);
  std::string print(node_ptr n) const;
  std::string take_out();
  std::string take_err();
  void set_bound(int k);

  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;
  FILE* err = nullptr;
};

// The satisfiability of a problem by an algorithm of the check
// (HreltlSatAlgorithm), BDD and KZENO by the second opinion of the engines
// of the requirements-analysis front. The status is Hreltl_get_status's.
void hreltl_test_satisfiability(TarvoEnv_ptr env, Hreltl_ptr problem, int algorithm, bool quiet = true);
