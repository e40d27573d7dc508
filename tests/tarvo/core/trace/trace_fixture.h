// A small model for the property and trace tests: an environment with the
// reader, the problem database and the trace package, and a symbol table
// over flat names (DOT(NULL, name)):
//   x : {0, 1, 2, 3} state      y : boolean state      fz : boolean frozen
//   i : boolean input           __h : boolean state (hidden by the prefix)
//   d := x + 1 (state define)   di := i & y (state-input define)
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/pkg_test_env.h"

typedef struct Trace_TAG* Trace_ptr;


struct TraceFixture : ::testing::Test {
  TraceFixture();
  ~TraceFixture() override;

  node_ptr v(const char* name) const { return t.find(DOT, nullptr, t.atom(name)); }
  node_ptr n(int value) const { return t.num(value); }
  node_ptr tt() const;
  node_ptr ff() const;
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return t.find(type, l, r); }
  // Reads a formula with the model reader (kind CTLWFF, LTLWFF, NEXTWFF...).
  node_ptr parse(const std::string& text, const char* kind);
  std::string text(node_ptr n) const;
  // Every symbol of the table, in declaration order (a new list).
  NodeList_ptr language() const;
  // A registered-free trace over the whole language: row r gives x, y and
  // i (i of the transition into the step; ignored in the first step), -1
  // leaves a value out; fz is TRUE, __h FALSE wherever x is given.
  Trace_ptr make_trace(const std::vector<std::vector<int>>& rows, const char* desc = "demo");
  // Runs a plug-in of the trace manager on a trace with the given options
  // tweaks and returns what it printed.
  std::string print(Trace_ptr trace, int plugin, bool defines = false, unsigned from = 0, unsigned to = 0);

  PkgTestEnv t;
  SymbTable_ptr st = nullptr;
  SymbLayer_ptr layer = nullptr;
};
