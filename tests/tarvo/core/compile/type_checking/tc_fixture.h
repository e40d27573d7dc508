// A symbol table with one variable of every kind the typing rules tell
// apart, and helpers that read expressions with the model reader and type
// them. Names (all flat, DOT(NULL, name)):
//   b, b2 boolean        i, j integer         r real          cl clock
//   e {a, bb}            ie {a, 3}            en {0, 1, 2}
//   w8, v8 unsigned word[8]   w1 unsigned word[1]   u4 unsigned word[4]
//   s4 signed word[4]    s3 signed word[3]
//   arr, arr2 array 0..3 of boolean   arr5 array 0..4 of boolean
//   wa array word[4] of unsigned word[8]   ia array integer of integer
//   in1 an input boolean, fz a frozen integer
//   constants a, bb; defines d := i + 1, db := b & b2
#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/pkg_test_env.h"

struct TcFixture : ::testing::Test {
  TcFixture();
  ~TcFixture() override;

  // DOT(NULL, name).
  node_ptr top(const char* name) const { return t.find(DOT, nullptr, t.atom(name)); }
  node_ptr v(const char* name) const { return top(name); }
  // A fresh node with the given line.
  node_ptr lined(int type, node_ptr l, node_ptr r, int line) const
  {
    return NodeMgr_new_lined_node(t.nodes(), type, l, r, line);
  }
  // A fresh cons list.
  node_ptr list(std::initializer_list<node_ptr> elems) const;
  // The error stream so far, with each type-error header shortened to
  // "E: " or "W: ".
  std::string messages();
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return t.find(type, l, r); }
  // Reads an expression: `kind` is SIMPWFF, NEXTWFF, CTLWFF or LTLWFF.
  node_ptr parse(const std::string& text, const char* kind = "NEXTWFF");
  // The type of an expression, printed ("<null>" for none).
  std::string show(SymbType_ptr type) const;
  std::string type_of(node_ptr expr, node_ptr context = nullptr);
  std::string type_of(const std::string& text, const char* kind = "NEXTWFF") { return type_of(parse(text, kind)); }
  std::string text(node_ptr n) const;
  void set_bool(const char* option, bool value);

  PkgTestEnv t;
  SymbTable_ptr st = nullptr;
  SymbLayer_ptr layer = nullptr;
  TypeChecker_ptr tc = nullptr;
};
