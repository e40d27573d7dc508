// A package environment with the symbol-table package, a fresh table and
// helpers that build flat names: top("x") is DOT(NULL, x), in(ctx, "x") is
// DOT(ctx, x), elem(a, i) is ARRAY(a, NUMBER i).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../node/pkg_test_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"

struct SymbFixture : ::testing::Test {
  SymbFixture() { st = SymbTable_create(t.env); }
  ~SymbFixture() override { SymbTable_destroy(st); }

  node_ptr top(const char* name) const { return t.find(DOT, nullptr, t.atom(name)); }
  node_ptr in(node_ptr ctx, const char* name) const { return t.find(DOT, ctx, t.atom(name)); }
  node_ptr elem(node_ptr array, int i) const { return t.find(ARRAY, array, t.num(i)); }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return t.find(type, l, r); }
  // A fresh cons list of the given elements.
  node_ptr list(std::vector<node_ptr> elems) const {
    node_ptr l = nullptr;
    for (auto it = elems.rbegin(); it != elems.rend(); ++it) l = NodeMgr_cons(t.nodes(), *it, l);
    return l;
  }
  SymbType_ptr boolean() const { return SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr); }
  SymbType_ptr integer() const { return SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr); }
  SymbType_ptr uword(int w) const { return SymbType_create(t.env, SYMB_TYPE_UNSIGNED_WORD, t.num(w)); }
  // Prints a node with the wff printer.
  std::string text(node_ptr n) const;
  // The symbols an iterator yields, printed.
  std::vector<std::string> names(SymbTableIter iter) const;

  PkgTestEnv t;
  SymbTable_ptr st = nullptr;
};
