// An environment with the packages that expressions need: streams (to
// temporary files the tests read back), interned strings, options, the
// error manager, the node package (node manager, printers, normalizer),
// sets, word numbers, the expression manager and the symbol-table package
// (shared types and the environment's table).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"

typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct WordNumberMgr_TAG* WordNumberMgr_ptr;

struct PkgTestEnv {
  PkgTestEnv();
  ~PkgTestEnv();
  PkgTestEnv(const PkgTestEnv&) = delete;
  PkgTestEnv& operator=(const PkgTestEnv&) = delete;

  NodeMgr_ptr nodes() const;
  ExprMgr_ptr expr() const;
  WordNumberMgr_ptr words() const;

  // Shared nodes.
  node_ptr find(int type, node_ptr l = nullptr, node_ptr r = nullptr) const;
  node_ptr atom(const char* name) const;
  node_ptr num(int value) const;
  node_ptr uw(uint64_t value, int width) const;
  node_ptr sw(int64_t value, int width) const;  // two's complement pattern of value

  // Runs body inside a recovery point; true when an error unwound it.
  bool fails(const std::function<void()>& body) const;
  std::string take_err();
  std::string take_out();

  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;
  FILE* err = nullptr;
};
