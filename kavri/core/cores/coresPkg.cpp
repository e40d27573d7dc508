// The core extraction package and its entry points.
#include <cstdlib>

#include "kavri/core/cores/cores.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"

// Drives the core extractor behind two entry points. Each one creates a fresh extractor, copies
// its settings in, runs the extraction and destroys the extractor before returning. The
// property-list entry reports only a status, while the other hands back the extracted formula.
// Init and Quit just log, and Init also sets a flag in the environment.
void Cores_Init(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Initializing the Cores package... \n");
  TarvoEnv_set_flag(env, "cores_initialized", true);
}

void Cores_Quit(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Quitting the Cores package... \n");
}

void ExtractCoreLtlSpecOpts_init(ExtractCoreLtlSpecOpts* o)
{
  o->pick_policy = 0;
  o->algorithm_type = 2;
  o->rewrite_policy = CORES_REWRITE_NONE;
  o->indent = 0;
  o->options = 0;
}

// Returns 1 on an extraction error and 0 otherwise, so a skipped property still counts as success.
// With a null prop it works through the LTL properties of the database.
int Cores_extract_core_ltlspec(TarvoEnv_ptr env, Prop_ptr prop, const ExtractCoreLtlSpecOpts* o)
{
  Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(env);
  Cores_CoreExtractor_set_pick_policy(x, o->pick_policy);
  Cores_CoreExtractor_set_algorithm_type(x, o->algorithm_type);
  Cores_CoreExtractor_set_rewrite_policy(x, o->rewrite_policy);
  // Output starts at column 0 and grows by the given step; an indent of 0 or less leaves the
  // extractor's own settings alone.
  if (o->indent > 0) {
    Cores_CoreExtractor_set_indent(x, 0);
    Cores_CoreExtractor_set_indent_increment(x, o->indent);
  }
  Cores_CoreExtractor_set_options(x, (unsigned)o->options);
  int result = 0;
  if (prop != nullptr) {
    result = Cores_CoreExtractor_extract_core(x, prop) == CORES_RESULT_ERROR ? 1 : 0;
  } else {
    // Every problem the accessor's tags select, by slot index: slots never
    // move, so a removed or hidden problem leaves a gap that a walk over
    // 0..count-1 would wrongly end before the last ones.
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
    auto acc = (ProblemDbAccessor_ptr)db;
    int met = 0;
    int skipped = 0;
    ProblemDbIter iter;
    PROBLEM_DB_FOREACH(ProblemDbAccessor_get_db(acc), ProblemDbAccessor_get_tags_mask(acc), iter) {
      Prop_ptr p = PropDbAccessor_get_prop_at_iter(db, &iter);
      if (p == nullptr || Prop_get_type(p) != Prop_Ltl) continue;
      ++met;
      const int r = Cores_CoreExtractor_extract_core(x, p);
      // One extractor serves the whole walk, so it is reset after each property; r already holds
      // the outcome.
      Cores_CoreExtractor_reset(x);
      if (r == CORES_RESULT_ERROR) {
        // An error ends the walk, yet the warning and the destroy below still run.
        result = 1;
        break;
      }
      // met includes the skipped ones: 2 skipped out of 5 prints 2/5.
      if (r == 1) ++skipped;
    }
    if (skipped > 0) StreamMgr_print_error(StreamMgr_of(env), "Warning: skipped %d/%d formulas \n", skipped, met);
  }
  Cores_CoreExtractor_destroy(x);
  return result;
}

// Returns null both on error and for a skipped property; only the log message tells them apart.
node_ptr Cores_CoreExtractor_ExtractCore(TarvoEnv_ptr env, Prop_ptr prop, unsigned options, int pick_policy,
                                         int algorithm_type, int rewrite_policy, int indent)
{
  Cores_CoreExtractor_ptr x = Cores_CoreExtractor_create(env);
  Cores_CoreExtractor_set_pick_policy(x, pick_policy);
  Cores_CoreExtractor_set_algorithm_type(x, algorithm_type);
  Cores_CoreExtractor_set_rewrite_policy(x, rewrite_policy);
  Cores_CoreExtractor_set_indent(x, indent);
  Cores_CoreExtractor_set_indent_increment(x, indent);
  Cores_CoreExtractor_set_options(x, options);
  const int r = Cores_CoreExtractor_extract_core(x, prop);
  node_ptr result = nullptr;
  if (r == CORES_RESULT_ERROR) {
    Logger_log(Logger_of(env), "Some error occurred while extracting core\n");
  } else if (r == 1) {
    Logger_log(Logger_of(env), "The given property has been skipped\n");
  } else {
    // Has to be fetched before the extractor is destroyed below.
    result = Cores_CoreExtractor_get_extracted_formula(x);
  }
  Cores_CoreExtractor_destroy(x);
  return result;
}
