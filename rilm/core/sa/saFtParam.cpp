// Minimal cut sets and fault trees by parameter synthesis: the plain and the
// layered enumeration, and the probability bounds followed during the
// layered one.
#include "rilm/core/sa/saFtParam.h"

#include <gmp.h>

#include <unordered_map>
#include <vector>

#include "rilm/core/sa/saCutsets.h"

struct SaParamProbMgr_TAG {
  TarvoEnv_ptr env = nullptr;
  std::unordered_map<node_ptr, double> basic;  // fault variable -> basic probability
  double lower = 0.0;
  double upper = 1.0;
};

double sa_param_prob_mgr_basic_probability(SaParamProbMgr_ptr mgr, node_ptr var)
{
  auto it = mgr->basic.find(var);
  return it == mgr->basic.end() ? -1.0 : it->second;
}

double sa_param_prob_mgr_lower_bound(SaParamProbMgr_ptr mgr) { return mgr->lower; }
