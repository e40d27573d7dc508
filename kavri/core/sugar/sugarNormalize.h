// A PSL property separated into plain LTL and suffix formulas: every
// suffix formula is replaced by a fresh Boolean variable V defined by
// always(V -> (premise op h)), and the consequence by a variable h defined
// by G(h -> consequence). Used on properties in negation normal form, where
// the variables stand in positive places only.
#pragma once

#include <cstdio>

#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/lsList.h"

typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

struct NormalizedPsl {
  node_ptr ltl = nullptr;  // the property in core LTL, suffix formulas replaced
  lsList ltls;             // core G(h -> a), one per consequence variable
  lsList psl;              // PSL always(V -> (premise op h)!), one per suffix variable
  lsList new_symbols;      // the fresh variables in the order taken
};
typedef NormalizedPsl* NormalizedPsl_ptr;

NormalizedPsl_ptr normalized_psl_create();
void normalized_psl_destroy(NormalizedPsl_ptr self);
void normalized_psl_set_ltl(NormalizedPsl_ptr self, node_ptr ltl);
node_ptr normalized_psl_get_ltl(NormalizedPsl_ptr self);
void normalized_psl_set_ltls(NormalizedPsl_ptr self, lsList l);
lsList normalized_psl_get_ltls(NormalizedPsl_ptr self);
void normalized_psl_add_ltls(NormalizedPsl_ptr self, node_ptr f);
void normalized_psl_set_psl(NormalizedPsl_ptr self, lsList l);
lsList normalized_psl_get_psl(NormalizedPsl_ptr self);
void normalized_psl_add_psl(NormalizedPsl_ptr self, PslNode_ptr f);
void normalized_psl_set_new_symbols(NormalizedPsl_ptr self, lsList l);
lsList normalized_psl_get_new_symbols(NormalizedPsl_ptr self);
void normalized_psl_add_new_symbol(NormalizedPsl_ptr self, node_ptr v);

// The separation of a property (null for null).
NormalizedPsl_ptr PslNormalize_fmcad(TarvoEnv_ptr env, PslNode_ptr property);
// A fresh variable "_PN_<n>" (an atom).
node_ptr PslNormalize_fmcad_make_new_variable(TarvoEnv_ptr env);

// A node of the PSL operator converted in `direction`: a core node
// (CONV_PSL_TO_CORE) or a PSL node (CONV_PSL_TO_PSL); any other direction
// is an internal error.
node_ptr psl_conv_new_node(NodeMgr_ptr nodes, int direction, int op, node_ptr left, node_ptr right);
void PslNode_print(FILE* f, MasterPrinter_ptr printer, PslNode_ptr e);

bool psl_node_is_suffix_expression(PslNode_ptr e);
PslNode_ptr psl_node_suffix_expression_get_premise(PslNode_ptr e);
PslNode_ptr psl_node_suffix_expression_get_consequence(PslNode_ptr e);
