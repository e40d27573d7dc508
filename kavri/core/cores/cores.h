// LTL core extraction: the parts of an LTL property that matter for its
// verdict, found by replacing subformulas with TRUE or FALSE one at a
// time and keeping each replacement that leaves the verdict unchanged.
// Verdicts are satisfiability in a model that only declares variables, or
// validity in the current model; every check is a BDD LTL check.
#pragma once

#include <cstdio>

#include "kavri/core/cores/coresUtils.h"

typedef struct Prop_TAG* Prop_ptr;
typedef struct Cores_CoreExtractor_TAG* Cores_CoreExtractor_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;

enum CoresAlgorithm { CORES_ALGORITHM_STRENGTHEN = 0, CORES_ALGORITHM_WEAKEN = 1 };

enum CoresOption : unsigned {
  CORES_OPT_PURE_LITERALS = 0x01,
  CORES_OPT_CONSTRAINED_ADD = 0x02,
  CORES_OPT_SIMPLIFY = 0x04,
  CORES_OPT_AUTO_ALGORITHM = 0x08,
  CORES_OPT_NO_INITIAL_CHECK = 0x10,
  CORES_OPT_ENTAILMENT_CHECK = 0x20,
  CORES_OPT_MODEL_CHECK = 0x40,
};

enum CoresRewrite { CORES_REWRITE_NONE = 1, CORES_REWRITE_IMPLIES = 2, CORES_REWRITE_IFF = 3, CORES_REWRITE_ALL = 4 };

enum CoresResult { CORES_RESULT_ERROR = 0, CORES_RESULT_SAT = 2, CORES_RESULT_UNSAT = 3, CORES_RESULT_VALID = 4,
                   CORES_RESULT_INVALID = 5 };

Cores_CoreExtractor_ptr Cores_CoreExtractor_create(TarvoEnv_ptr env);
void Cores_CoreExtractor_destroy(Cores_CoreExtractor_ptr self);
void Cores_CoreExtractor_set_options(Cores_CoreExtractor_ptr self, unsigned options);
void Cores_CoreExtractor_set_pick_policy(Cores_CoreExtractor_ptr self, int policy);
void Cores_CoreExtractor_set_rewrite_policy(Cores_CoreExtractor_ptr self, int policy);
void Cores_CoreExtractor_set_algorithm_type(Cores_CoreExtractor_ptr self, int type);
void Cores_CoreExtractor_set_indent(Cores_CoreExtractor_ptr self, int indent);
void Cores_CoreExtractor_set_indent_increment(Cores_CoreExtractor_ptr self, int increment);
// 0 error, 1 skipped, otherwise the verdict code of the final formula.
int Cores_CoreExtractor_extract_core(Cores_CoreExtractor_ptr self, Prop_ptr prop);
node_ptr Cores_CoreExtractor_get_extracted_formula(Cores_CoreExtractor_ptr self);
void Cores_CoreExtractor_reset(Cores_CoreExtractor_ptr self);
// The formula with the replaced subformulas between [] (new string).
char* cores_core_extractor_get_marked_formula(Cnode_ptr n, hash_ptr replaced_by, int indent, int increment);
char* Cores_CoreExtractor_get_marked_formula(Cores_CoreExtractor_ptr self);

int cores_ltl_utils_check_ltlspec(TarvoEnv_ptr env, Prop_ptr prop, bdd_handle* out);
int cores_ltl_utils_sat_check(TarvoEnv_ptr env, node_ptr formula, bdd_handle* out);
int cores_ltl_utils_mc_check(TarvoEnv_ptr env, node_ptr formula, bdd_handle* out);

/* Package and entry points. */
struct ExtractCoreLtlSpecOpts {
  int pick_policy;
  int algorithm_type;
  int rewrite_policy;
  int indent;
  int options;
};

void Cores_Init(TarvoEnv_ptr env);
void Cores_Quit(TarvoEnv_ptr env);
void ExtractCoreLtlSpecOpts_init(ExtractCoreLtlSpecOpts* opts);
// `prop` null: every LTL property of the database. 0 when every
// extraction ran, 1 when one ended in error.
int Cores_extract_core_ltlspec(TarvoEnv_ptr env, Prop_ptr prop, const ExtractCoreLtlSpecOpts* opts);
node_ptr Cores_CoreExtractor_ExtractCore(TarvoEnv_ptr env, Prop_ptr prop, unsigned options, int pick_policy,
                                         int algorithm_type, int rewrite_policy, int indent);
