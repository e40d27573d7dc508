// Reads a model text and flattens it into the environment's flat hierarchy,
// as the model-loading commands do; helpers print flat expressions and the
// assignment and constraint maps.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/pkg_test_env.h"

struct FlattenFixture : ::testing::Test {
  FlattenFixture();
  ~FlattenFixture() override;

  // Parses the model; false (with the error text in `errors`) on a syntax error.
  bool read(const std::string& model);
  // Reads and flattens: 0 on success, 1 on failure (messages in `errors`).
  int load(const std::string& model, bool calc_constraints = true);
  FlatHierarchy_ptr fh() const;
  // Drops the loaded model (flat hierarchy, layer, flattener state).
  void TearDownModel();
  SymbTable_ptr st() const;
  std::string text(node_ptr n) const;
  // "{a, b}" over printed names, sorted.
  std::string names(Set_t s) const;
  node_ptr var(const char* dotted) const;  // a.b.c as a flat name
  node_ptr parse_expr(const std::string& text);
  // The walker of that name in the environment's master walker stored
  // under `key`, which must handle both `expr` and NULL; NULL (with a test
  // failure) otherwise.
  NodeWalker_ptr walker_for(const char* key, const char* name, node_ptr expr);
  std::string assign(const char* key_kind, const char* var_name);  // "", "init", "next"
  std::string constraints(const char* key_kind, const char* var_name);

  PkgTestEnv t;
  std::string errors;
  std::string path;
};
