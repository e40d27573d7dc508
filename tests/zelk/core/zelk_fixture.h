// An environment with the core packages expressions and symbol tables need
// and the contract layer started, with helpers that build shared nodes,
// declarations and small components.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"

typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

struct ZelkEnv {
  ZelkEnv();
  ~ZelkEnv();
  ZelkEnv(const ZelkEnv&) = delete;
  ZelkEnv& operator=(const ZelkEnv&) = delete;

  NodeMgr_ptr nodes() const;
  ExprMgr_ptr expr() const;
  node_ptr find(int type, node_ptr l = nullptr, node_ptr r = nullptr) const;
  node_ptr atom(const char* name) const;
  node_ptr num(int value) const;
  node_ptr top(const char* name) const { return find(DOT, nullptr, atom(name)); }
  node_ptr dot(const char* ctx, const char* name) const { return find(DOT, atom(ctx), atom(name)); }
  node_ptr elem(node_ptr a, int i) const { return find(ARRAY, a, num(i)); }
  node_ptr list(std::vector<node_ptr> elems) const;
  // The printed form of a node with the wff printer.
  std::string text(node_ptr n) const;

  // Declarations as the compilation step builds them.
  node_ptr port(int direction, const char* name, node_ptr type) const;
  node_ptr parameter(const char* name, node_ptr type) const;
  node_ptr define(const char* name, node_ptr body) const;
  node_ptr event_type() const;
  node_ptr boolean_type() const { return find(BOOLEAN); }
  node_ptr integer_type() const { return find(INTEGER); }
  node_ptr range(int lo, int hi) const { return find(TWODOTS, num(lo), num(hi)); }
  node_ptr array_type(int lo, int hi, node_ptr of) const { return find(ARRAY_TYPE, range(lo, hi), of); }
  // Declares a port both in the lists and in the interface layer.
  void add_port(ZelkComponent_ptr c, int direction, const char* name, node_ptr type) const;

  bool fails(const std::function<void()>& body) const;
  std::string take_err();
  std::string take_out();

  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;
  FILE* err = nullptr;
};
