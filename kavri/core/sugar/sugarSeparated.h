// Utilities on LTL conjunctions shared by the normal-form printers: G
// floated outward over conjunctions, and a list of properties with its G
// conjuncts merged under one G.
#pragma once

#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/lsList.h"

// G(a) & G(b) as G(a & b), G(G(a) & b) as G(a & b), G(G(a)) as G(a);
// inside a context too. Shared nodes.
node_ptr ltl_pop_globally(NodeMgr_ptr nodes, node_ptr formula);
node_ptr ltl_pop_globally_date07(NodeMgr_ptr nodes, node_ptr formula);
// A new list: the formulas that are not G in order, then one G of the
// conjunction of the bodies of the others (each later body on the left),
// when there is one.
lsList ltl_process_properties(NodeMgr_ptr nodes, lsList properties);
