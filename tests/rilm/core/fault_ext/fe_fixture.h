// A tool environment with the fault extension's document type at hand and
// helpers that read a nominal model into a module hierarchy.
#pragma once

#include <string>

#include "rilm/rilm_test_util.h"
#include "tarvo/core/mc/model_env.h"

typedef struct HrcNode_TAG* HrcNode_ptr;

struct FeFixture {
  FeFixture();
  ~FeFixture();
  // The hierarchy of module main of an SMV text (none when it does not read).
  HrcNode_ptr read_hrc(const std::string& smv);
  std::string print(struct node* n);

  ModelEnv m{"MODULE main\nVAR x : boolean;\n"};
  TarvoEnv_ptr env = m.env;
  TempDir tmp;
};
