// Verdict and lemma reports of the SMT BMC engines: one formula asserted
// and solved with its verdict line, and the theory lemmas of a solve
// grouped by the number of time steps they span.
#include <algorithm>
#include <climits>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

// The formula stays asserted when this returns, because no backtrack point is pushed here; a
// caller that wants to solve something else afterwards has to push and pop around the call. Each
// null piece of a verdict is skipped. A satisfiable result always ends with a newline, while an
// unsatisfiable one with all three pieces null prints nothing.
bool trux_bmc_invoke_sat_solver_for_problem(TruxEnc_ptr enc, node_ptr formula, const char* sat_head, Prop_ptr sat_prop,
                                            const char* sat_tail, const char* unsat_head, Prop_ptr unsat_prop,
                                            const char* unsat_tail)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  const auto fmt = (PropPrintFormat)get_prop_print_method(OptsHandler_of(env));
  TruxEnc_assert_expr(enc, formula);
  // Any nonzero answer is satisfiable (an undecided one already raised an
  // error inside the encoder).
  const int r = TruxEnc_solve(enc);
  if (r != 0) {
    if (sat_head != nullptr) OStream_print_text(out, sat_head);
    if (sat_prop != nullptr) print_invar(out, sat_prop, fmt);
    if (sat_tail != nullptr) OStream_print_text(out, sat_tail);
    OStream_printf(out, "\n");
  } else if (unsat_head != nullptr || unsat_prop != nullptr || unsat_tail != nullptr) {
    if (unsat_head != nullptr) OStream_print_text(out, unsat_head);
    if (unsat_prop != nullptr) print_invar(out, unsat_prop, fmt);
    if (unsat_tail != nullptr) OStream_print_text(out, unsat_tail);
    OStream_printf(out, "\n");
  }
  OStream_flush(out);
  return r != 0;
}

namespace {

// One lemma with its sort keys: span is the latest minus the earliest step it mentions, and first
// is the earliest.
struct LemmaRecord {
  int position;
  node_ptr lemma;
  int span;
  int first;
};

// Ascending span, then first step, then position in the list.
bool cmp_theory_lemmas(const LemmaRecord& a, const LemmaRecord& b)
{
  // Span must stay the leading key, since the printing loop finds its groups as runs of equal
  // span.
  if (a.span != b.span) return a.span < b.span;
  if (a.first != b.first) return a.first < b.first;
  // Positions are distinct, so no two records tie and the output order is fixed even though
  // std::sort is not stable.
  return a.position < b.position;
}

}  // namespace

// A lemma over no timed variable has span 0 and first step 0.
void trux_bmc_print_theory_lemmas(SymbTable_ptr st, node_ptr lemmas, int max_span)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  OStream_ptr out = StreamMgr_get_output_ostream(StreamMgr_of(env));
  if (lemmas == nullptr) {
    OStream_printf(out, "(no theory lemma available)\n");
    return;
  }
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  std::vector<LemmaRecord> records;
  int position = 0;
  for (node_ptr l = lemmas; l != nullptr; l = cdr(l), ++position) {
    // These start values keep lo above hi until a timed variable is seen, which is how a lemma
    // without one is recognised below.
    int lo = INT_MAX, hi = INT_MIN;
    Set_t deps = Formula_GetDependenciesByType(st, car(l), nullptr, VFT_CNIF, true);
    SET_FOREACH(deps, it)
    {
      auto v = (node_ptr)Set_GetMember(deps, it);
      // Untimed dependencies do not affect the span.
      if (node_get_type(v) != ATTIME) continue;
      const int t = ExprMgr_attime_get_time(x, v);
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    Set_ReleaseSet(deps);
    // Without this reset, hi - lo would overflow for a lemma with no timed variable. With
    // variables at steps 2 and 5, lo is 2 and hi is 5, giving span 3 and first 2.
    if (lo > hi) lo = hi = 0;
    records.push_back({position, car(l), hi - lo, lo});
  }
  std::sort(records.begin(), records.end(), cmp_theory_lemmas);
  // Spans 0, 0, 3 give the groups [0, 2) and [2, 3). The record at g always matches itself, so end
  // passes g and the loop advances.
  for (size_t g = 0; g < records.size();) {
    size_t end = g;
    while (end < records.size() && records[end].span == records[g].span) ++end;
    const int count = (int)(end - g), span = records[g].span;
    // The limit is inclusive: with max_span 2, span 2 is dumped and span 3 only counted.
    if (span > max_span) {
      OStream_printf(out, "-- skipping %d lemmas with timespan = %d\n", count, span);
    } else {
      OStream_printf(out, "-- dumping %d lemmas with timespan = %d\n", count, span);
      // Numbering restarts at 1 in each group and is not the lemma's position in the input list.
      for (size_t i = g; i < end; ++i) OStream_nprintf(out, printer, "%d: %N\n", (int)(i - g + 1), records[i].lemma);
    }
    g = end;
  }
}
