// The question a stored check result answers.
#include "zelk/core/prop/ZelkCheckQuestion.h"

#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "dravin/core/reqan/ReqanEngine.h"

ZelkCheckQuestion ZelkCheckQuestion_of(ZelkSpec_ptr spec, int algorithm, int bound)
{
  ZelkCheckQuestion q;
  q.algorithm = algorithm == ZELK_ALG_AUTO ? ZelkSpec_get_default_algorithm(spec) : algorithm;
  // BDD checks are complete: their verdicts do not depend on the bound.
  q.bound = q.algorithm == ZELK_ALG_BDD ? -1 : bound;
  q.time_domain = (int)ZelkTimeDomain_get_time_domain(zelk_int::env_of(spec));
  if (q.algorithm == ZELK_ALG_KZENO) q.time_port = ZelkSpec_get_time_port(spec);
  return q;
}
