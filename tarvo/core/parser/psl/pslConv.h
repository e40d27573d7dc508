// PSL code conversion between the three code spaces (PSL grammar tokens,
// PSL node codes, core node types) and conversion of parsed PSL properties
// into core LTL (X, G, F, U and the boolean connectives) or CTL formulas.
#ifndef TARVO_CORE_PARSER_PSL_PSLCONV_H
#define TARVO_CORE_PARSER_PSL_PSLCONV_H

#include "tarvo/core/node/psl/pslNode.h"

enum PslOpConvType {
  CONV_TOKEN_TO_PSL = 0,
  CONV_TOKEN_TO_CORE = 1,
  CONV_PSL_TO_CORE = 2,
  CONV_PSL_TO_PSL = 3,
  CONV_PSL_TO_TOKEN = 4,
};

// The code converted in `direction`; CONV_PSL_TO_CORE gives -1 for a PSL
// code without a core type. Unknown codes are internal errors.
int psl_conv_op(TarvoEnv_ptr env, int direction, int code);

// The core LTL or CTL formula of a PSL property; refused properties are
// reported through the error manager.
node_ptr PslNode_convert_psl_to_core(TarvoEnv_ptr env, PslNode_ptr property);
PslNode_ptr PslNode_remove_forall_replicators(TarvoEnv_ptr env, PslNode_ptr property);
PslNode_ptr psl_node_expand_replicator(TarvoEnv_ptr env, PslNode_ptr replicator,
                                       PslNode_ptr property, int join_op);
PslNode_ptr psl_node_subst_id(TarvoEnv_ptr env, PslNode_ptr expr, PslNode_ptr id,
                              PslNode_ptr value, bool substitute);
PslNode_ptr PslNode_pslltl2ltl(TarvoEnv_ptr env, PslNode_ptr formula, int direction);
PslNode_ptr PslNode_pslobe2ctl(TarvoEnv_ptr env, PslNode_ptr formula, int direction);
PslNode_ptr psl_node_expand_next_event(TarvoEnv_ptr env, int op, PslNode_ptr f, PslNode_ptr b,
                                       int direction);
PslNode_ptr PslNode_convert_id(TarvoEnv_ptr env, PslNode_ptr id, int direction);

#endif
