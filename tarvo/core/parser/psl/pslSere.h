// Rewriting of supported PSL properties that contain SEREs and suffix
// implications into trees built only from the operators of the linear-time
// conversion (boolean connectives, X!, until!, eventually!). Every pass is
// pure: it rebuilds shared nodes and never modifies a tree in place.
//
// Place-holder elements ("holes") left by repetition elimination:
//   {p until! p}   one or more steps on which p holds;
//   {eventually!}  (no operand) one or more arbitrary steps.
// The final translation puts the formula that must follow a hole inside it.
// Passes that take a `changed` flag set it to true when they rewrite
// something and never reset it.
#ifndef TARVO_CORE_PARSER_PSL_PSLSERE_H
#define TARVO_CORE_PARSER_PSL_PSLSERE_H

#include "tarvo/core/node/psl/pslNode.h"

PslNode_ptr PslNode_remove_sere(TarvoEnv_ptr env, PslNode_ptr p);

PslNode_ptr psl_node_sere_remove_star_count(TarvoEnv_ptr env, PslNode_ptr p);
PslNode_ptr psl_node_sere_remove_star(TarvoEnv_ptr env, PslNode_ptr p, bool top, bool* changed);
PslNode_ptr psl_node_sere_remove_trailing_star(TarvoEnv_ptr env, PslNode_ptr p, bool* changed);
PslNode_ptr psl_node_sere_remove_plus(TarvoEnv_ptr env, PslNode_ptr p, bool top);
PslNode_ptr psl_node_sere_remove_trailing_plus(TarvoEnv_ptr env, PslNode_ptr p);
PslNode_ptr psl_node_remove_suffix_implication(TarvoEnv_ptr env, PslNode_ptr p);
PslNode_ptr psl_node_sere_remove_ampersand(TarvoEnv_ptr env, PslNode_ptr p, bool* changed);
PslNode_ptr psl_node_sere_remove_2ampersand(TarvoEnv_ptr env, PslNode_ptr p, bool* changed);
PslNode_ptr psl_node_sere_remove_fusion(TarvoEnv_ptr env, PslNode_ptr p, bool* changed);
PslNode_ptr psl_node_sere_distrib_disj(TarvoEnv_ptr env, PslNode_ptr p, bool* changed);
PslNode_ptr psl_node_sere_remove_disj(TarvoEnv_ptr env, PslNode_ptr p);
// r is a concatenation/fusion chain; k the formula that must hold after it
// (NULL for none).
PslNode_ptr psl_node_sere_concat_fusion2ltl(TarvoEnv_ptr env, PslNode_ptr r, PslNode_ptr k);
PslNode_ptr psl_node_insert_inside_holes(TarvoEnv_ptr env, PslNode_ptr e, PslNode_ptr k,
                                         bool* changed);

#endif
