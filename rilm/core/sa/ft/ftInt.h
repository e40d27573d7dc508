// The fault-tree node record, shared by the files of the fault-tree package.
#pragma once

#include "rilm/core/sa/ft/FaultTree.h"

// Layout: four 1024-byte text fields, then the type code, probability, page
// mark, layout points (200 slots and a (0, 0) terminator, only for nodes made
// by ft_init and copies), the child list (gates only) and the latent data.
struct FaultTree_TAG {
  TarvoEnv_ptr env;
  char name[FT_TEXT_SIZE];
  char desc[FT_TEXT_SIZE];
  char tarvo_node[FT_TEXT_SIZE];
  char tarvo_value[FT_TEXT_SIZE];
  unsigned type;
  double prob;
  short page;
  FtPoint* points;
  FaultTreeList_ptr children;
  bool latent;
  double latent_prob;
};
