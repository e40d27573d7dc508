// Core trees from and to expressions, and the tree optimisations of the
// LTL core extractor: constant folding, pure-literal replacement and the
// constrained choice of candidate subformulas.
#pragma once

#include "kavri/core/cores/coresLists.h"

typedef struct CformulaBuilder_TAG* CformulaBuilder_ptr;

// A CONTEXT expression is replaced by its body first.
Cnode_ptr property_utils_build_cformula(TarvoEnv_ptr env, node_ptr expr, PolarityMap_ptr pmap,
                                        bool rewrite_equivalences, bool rewrite_implications);
Cnode_ptr property_utils_process_rec(CformulaBuilder_ptr builder, Cnode_ptr parent, node_ptr expr, int side);
Cnode_ptr property_utils_process_implies(CformulaBuilder_ptr builder, Cnode_ptr parent, node_ptr expr, int side);
node_ptr property_utils_build_sexpr(Cnode_ptr tree);

// The node, or the constant that replaced it in the tree.
Cnode_ptr Cnode_Opt_simplify_formula(TarvoEnv_ptr env, Cnode_ptr node, hash_ptr map, bool track, bool* changed);
Cnode_ptr Cnode_Opt_pure_literal_optimization(TarvoEnv_ptr env, Cnode_ptr root, PolarityMap_ptr pmap, hash_ptr map);
// mode: 0 strengthen, 1 weaken.
void Cnode_Opt_constrained_add_nodes(Cnode_ptr start, WorkingList_ptr list, int mode);
