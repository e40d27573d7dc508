// Matching formula lists against a property, and the propositional
// fairness constraints that the SBMC encoding can take as G F j.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/wff/MasterLogicRecognizer.h"

namespace {

// Cap on matches when the caller passes -1. An index array for such a call needs 2048 entries, one
// more for the terminator.
constexpr int kMaxMatches = 2047;

int not_propositional(TarvoEnv_ptr env, node_ptr wff, int, void*) {
  auto* mlr = (MasterLogicRecognizer_ptr)TarvoEnv_get_value(env, ENV_MASTER_LOGIC_RECOGNIZER);
  // The matcher reads 0 as "matches", so a propositional formula answers 1 and the formulas
  // collected are the others.
  return MasterLogicRecognizer_recognize(mlr, wff, nullptr) == EXP_SIMPLE ? 1 : 0;
}

// Answers false (a match) for the formulas whose index is not offending.
int not_offending(TarvoEnv_ptr, node_ptr, int index, void* opt) {
  // The list of indexes ends with the all-ones value that Bmc_WffListMatchProperty writes, and has
  // no separate length.
  for (const unsigned* p = (const unsigned*)opt; *p != (unsigned)-1; ++p) {
    if ((int)*p == index) return 1;
  }
  return 0;
}

void keep(TarvoEnv_ptr env, node_ptr wff, int, void* opt) {
  auto* out = (node_ptr*)opt;
  *out = NodeMgr_cons((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), wff, *out);
}

}  // namespace

// Walks the list and counts the formulas for which pCheck returns 0, up to the limit. The index
// array, when given, needs room for the limit plus a terminator: matches at positions 1 and 3
// leave 1, 3, -1. An empty list or a limit of 0 or below -1 gives no match, but still writes the
// terminator.
int Bmc_WffListMatchProperty(TarvoEnv_ptr env, node_ptr wffList, BMC_PF_MATCH pCheck, void* pCheckOpt,
                             int iMaxMatches, unsigned int* aiMatchedIndexes, BMC_PF_MATCH_ANSWER pAnswer,
                             void* pAnswerOpt) {
  if (wffList == nullptr || (iMaxMatches <= 0 && iMaxMatches != -1)) {
    if (aiMatchedIndexes != nullptr) aiMatchedIndexes[0] = (unsigned)-1;
    return 0;
  }
  if (iMaxMatches == -1) iMaxMatches = kMaxMatches;
  int matches = 0, index = 0;
  for (node_ptr l = wffList; l != nullptr && matches < iMaxMatches; l = cdr(l), ++index) {
    if (pCheck(env, car(l), index, pCheckOpt) != 0) continue;
    if (aiMatchedIndexes != nullptr) aiMatchedIndexes[matches] = (unsigned)index;
    if (pAnswer != nullptr) pAnswer(env, car(l), index, pAnswerOpt);
    ++matches;
  }
  if (aiMatchedIndexes != nullptr) aiMatchedIndexes[matches] = (unsigned)-1;
  return matches;
}

// Works in two passes over the list: the first records the indexes of formulas with temporal
// operators, the second collects the rest through keep. The returned list is made of new cells,
// which the caller frees; the formulas are shared with the input.
node_ptr Bmc_CheckFairnessListForPropositionalFormulae(TarvoEnv_ptr env, node_ptr wffList) {
  std::vector<unsigned> offending(kMaxMatches + 1);
  const int n = Bmc_WffListMatchProperty(env, wffList, &not_propositional, nullptr, -1, offending.data(), nullptr,
                                         nullptr);
  std::string text;
  for (int i = 0; i < n; ++i) {
    // Five digits and the terminating zero fit, so indexes up to 99999 can be printed.
    char buf[6];
    if (std::snprintf(buf, sizeof(buf), "%d", (int)offending[(size_t)i]) >= (int)sizeof(buf)) {
      std::fprintf(stderr, "%s:%d:%s: String buffer overflow", "bmcBmcInc", __LINE__, __func__);
      std::exit(5);
    }
    if (i > 0) text += ", ";
    text += buf;
  }
  node_ptr kept = nullptr;
  Bmc_WffListMatchProperty(env, wffList, &not_offending, offending.data(), -1, nullptr, &keep, &kept);
  // Reverse in place: the kept formulas keep their order.
  node_ptr rev = nullptr;
  while (kept != nullptr) {
    node_ptr next = cdr(kept);
    // keep pushes at the front, so the list arrives backwards. Relinking touches only the cells
    // that keep has just made, not the caller's list.
    setcdr(kept, rev);
    rev = kept;
    kept = next;
  }
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (n > 0 && opts != nullptr && opt_verbose_level_gt(opts, 0)) {
    Logger_ptr logger = Logger_of(env);
    if (n == 1) {
      Logger_log(logger,
                 "Warning!\n  One offending fairness formula contains one or more temporal operators.\n  The "
                 "offending formula has been found at index [%s] into the fairness list.\n  (The first formula is "
                 "located at index zero.)\n  The invalid formula will be ignored.\n",
                 text.c_str());
    } else {
      Logger_log(logger,
                 "Warning!\n  %d offending fairness formulae contain one or more temporal operators.\n  The "
                 "offending formulae have been found at indexes [%s] into the fairness list.\n  (The first formula "
                 "is located at index zero.)\n  All invalid formulae will be ignored.\n",
                 n, text.c_str());
    }
  }
  return rev;
}
