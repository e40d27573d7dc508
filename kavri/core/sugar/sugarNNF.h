// Negation normal form of PSL properties: negations pushed down to atoms,
// negated temporal and suffix operators turned into their duals, and SEREs
// standing as properties made the premise or consequence of a suffix
// operator. Used before the suffix operators are rewritten.
#pragma once

#include "tarvo/core/parser/psl/pslNode.h"

// The formula in negation normal form, of shared nodes. An operator with
// no dual here ends the command through the error manager after
// "PslNNF: operator type not supported".
PslNode_ptr PslNNF(NodeMgr_ptr nodes, PslNode_ptr formula);
