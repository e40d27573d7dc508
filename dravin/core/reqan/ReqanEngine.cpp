/*
 * Two constant tables describe the engines and the requirement-check algorithms, and linear
 * lookups by code read them. A row of the engine table names algorithm codes that are keys into
 * the algorithm table, whose rows give the layer and the timed and hybrid counterparts. Nothing is
 * written after initialisation, so returned pointers stay valid for the whole run and are not the
 * caller's to free.
 */
#include "dravin/core/reqan/ReqanEngine.h"

#include "dravin/core/reqan/DravinReqan.h"
#include "dravin/core/reqan/ReqanProxy.h"

namespace {

// In each row a missing counterpart (REQAN_TIMED_NONE, or 0 for hybrid) comes with a text naming
// what is missing, and a present one with nullptr. Zero can mean none because the DRAVIN_REQAN
// codes start at 2.
const ReqanProxyAlgRow kProxyAlgs[] = {
    // code, name, layer, timed, timed_missing, hybrid, hybrid_missing
    {REQAN_PROXY_ALG_DEFAULT, "default", REQAN_PROXY_LAYER_SMT, REQAN_TIMED_IC3, nullptr, DRAVIN_REQAN_DEFAULT, nullptr},
    {REQAN_PROXY_ALG_SMT_BMC, "SMT BMC", REQAN_PROXY_LAYER_SMT, REQAN_TIMED_BMC, nullptr, DRAVIN_REQAN_SMT_BMC, nullptr},
    {REQAN_PROXY_ALG_SMT_SBMC, "SMT SBMC", REQAN_PROXY_LAYER_SMT, REQAN_TIMED_BMC, nullptr, DRAVIN_REQAN_SMT_SBMC,
     nullptr},
    {REQAN_PROXY_ALG_SMT_IC3, "SMT IC3", REQAN_PROXY_LAYER_SMT, REQAN_TIMED_IC3, nullptr, 0, "hybrid SMT IC3"},
    {REQAN_PROXY_ALG_KZENO, "KZeno", REQAN_PROXY_LAYER_SMT, REQAN_TIMED_NONE, "k-zeno", DRAVIN_REQAN_KZENO, nullptr},
    {REQAN_PROXY_ALG_SAT_BMC, "SAT BMC", REQAN_PROXY_LAYER_SAT, REQAN_TIMED_NONE, "timed", 0, "hybrid SAT BMC"},
    {REQAN_PROXY_ALG_SAT_KLIVE, nullptr, REQAN_PROXY_LAYER_SAT, REQAN_TIMED_NONE, "timed", 0, "hybrid SAT BMC"},
    {REQAN_PROXY_ALG_BDD, "BDD", REQAN_PROXY_LAYER_BDD, REQAN_TIMED_NONE, "timed", DRAVIN_REQAN_BDD, nullptr},
};

constexpr int N = ZELK_ALG_NONE;

// Initialisers are positional, so a new field must be added to every row in the same place.
// Example: "ic3" in hybrid time takes the second parsed entry, ZELK_ALG_KZENO; that row's checks
// use REQAN_PROXY_ALG_KZENO, which maps to DRAVIN_REQAN_KZENO.
const ZelkEngine kEngines[] = {
    // code, -a name, parsed (discrete, hybrid, timed), fault tree (same order), timed_as, finite only,
    // check_sat, check_smt, satisfiability, region_sat, region_smt
    {ZELK_ALG_AUTO, "auto", {ZELK_ALG_AUTO, ZELK_ALG_AUTO, ZELK_ALG_AUTO}, {true, true, true}, ZELK_ALG_AUTO, false,
     0, 0, REQAN_PROXY_ALG_SMT_BMC, 0, 0},
    {ZELK_ALG_BDD, "bdd", {ZELK_ALG_BDD, ZELK_ALG_BDD, ZELK_ALG_BDD}, {true, true, true}, N, true,
     REQAN_PROXY_ALG_BDD, REQAN_PROXY_ALG_BDD, REQAN_PROXY_ALG_BDD, 0, 0},
    {ZELK_ALG_BMC, "bmc", {ZELK_ALG_BMC, ZELK_ALG_BMC, ZELK_ALG_BMC}, {true, true, true}, ZELK_ALG_BMC, false,
     REQAN_PROXY_ALG_SAT_BMC, REQAN_PROXY_ALG_SMT_SBMC, REQAN_PROXY_ALG_SMT_BMC, REQAN_PROXY_ALG_SAT_BMC,
     REQAN_PROXY_ALG_SMT_BMC},
    // In hybrid time the unbounded engine of -a ic3 is the k-zeno check.
    {ZELK_ALG_IC3, "ic3", {ZELK_ALG_IC3, ZELK_ALG_KZENO, ZELK_ALG_IC3}, {true, false, true}, ZELK_ALG_IC3, false,
     REQAN_PROXY_ALG_SMT_IC3, REQAN_PROXY_ALG_SMT_IC3, REQAN_PROXY_ALG_SMT_IC3, REQAN_PROXY_ALG_SAT_KLIVE,
     REQAN_PROXY_ALG_SMT_IC3},
    {ZELK_ALG_KZENO, "kzeno", {ZELK_ALG_KZENO, N, ZELK_ALG_KZENO}, {false, false, false}, ZELK_ALG_IC3, false,
     REQAN_PROXY_ALG_KZENO, REQAN_PROXY_ALG_KZENO, REQAN_PROXY_ALG_KZENO, 0, 0},
};

}  // namespace

// Returns null for a code without a row. A row found can still have a null name, as
// REQAN_PROXY_ALG_SAT_KLIVE does.
const ReqanProxyAlgRow* ReqanProxyAlg_row(int code)
{
  for (const ReqanProxyAlgRow& r : kProxyAlgs) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

// Writes the row count through the pointer unconditionally, so it must not be null.
const ZelkEngine* ZelkEngine_table(int* count)
{
  *count = static_cast<int>(sizeof kEngines / sizeof kEngines[0]);
  return kEngines;
}

const ZelkEngine* ZelkEngine_of(int code)
{
  for (const ZelkEngine& e : kEngines) {
    if (e.code == code) return &e;
  }
  return nullptr;
}

bool ZelkEngine_is_finite_only(int code)
{
  const ZelkEngine* e = ZelkEngine_of(code);
  // An unknown code has no row and counts as not finite-only; of the listed engines just
  // ZELK_ALG_BDD gives true.
  return e != nullptr && e->finite_only;
}
