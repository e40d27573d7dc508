// Negation normal form of PSL properties: negations pushed down to atoms,
// negated temporal and suffix operators turned into their duals, and SEREs
// standing as properties made the premise or consequence of a suffix
// operator. Used before the suffix operators are rewritten.
#pragma once

#include "tarvo/core/node/psl/pslNode.h"

// The formula in negation normal form, of shared nodes. An operator with
// no dual here ends the command through the error manager after
// "PslNNF: operator type not supported".
PslNode_ptr PslNNF(NodeMgr_ptr nodes, PslNode_ptr formula);

// The formula with the operators that the negation normal form has no
// dual for written out in terms of others (the next family with ranges,
// next_event with counts and ranges, the before family, abort, the weak and
// the inclusive untils) and every other propositional expression (a
// comparison, a set membership) made an equality with TRUE; the words are
// the same. Refusals of a count or range end the command as in PslNNF.
PslNode_ptr PslNNF_write_out(NodeMgr_ptr nodes, PslNode_ptr formula);
