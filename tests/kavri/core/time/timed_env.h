// A timed (or plain) model read from SMV text and flattened, without
// encodings; output and error streams go to temporary files.
#pragma once

#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

struct TimedModel {
  // With `extended`, the extended language's packages (printers, type
  // checkers and flattening of knowledge and parameter-synthesis problems
  // and of property patterns) are started too, as the tool does.
  explicit TimedModel(const std::string& text, bool extended = false);
  ~TimedModel();
  TimedModel(const TimedModel&) = delete;
  TimedModel& operator=(const TimedModel&) = delete;

  SymbTable_ptr st() const;
  node_ptr var(const char* name) const;
  node_ptr constant(const char* name) const;  // a symbolic constant
  node_ptr num(int v) const;
  node_ptr find(int type, node_ptr l = nullptr, node_ptr r = nullptr) const;
  std::string text(node_ptr n) const;
  // A new list of every variable of the model.
  NodeList_ptr language() const;
  std::string take_out();
  std::string take_err();

  TarvoEnv_ptr env = nullptr;
  bool ok = false;
  bool extended = false;
  std::string path;
  FILE* out = nullptr;
  FILE* err = nullptr;
};
