// Array indices and bounds of a component read as the numbers they stand
// for: the syntactic check reads connections by them, and the checks of
// hybrid-language leaf implementations read the ports of the models so.
#pragma once

typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct node* node_ptr;

// The number that an index or a bound `e` (in the names of component c)
// stands for: a number, or integer arithmetic over numbers and c's defines
// of such expressions (division and remainder only of non-negative
// operands, where every reading of them agrees). False, with `value` left
// alone, for any other expression: a variable, a parameter, a symbolic
// constant.
bool ZelkImplementation_evaluate_index(ZelkComponent_ptr c, node_ptr e, long long* value);
// Expression e of component c with every array index that stands for a
// number written as that number, and every other index into an array of
// c read as the flattener reads it: an if-then-else chain over the
// elements of the array's range ending in an out-of-bounds failure (a new
// expression; e when it has none). Hybrid models show port arrays element
// by element, so an element is read by its number. With `written` the
// chain is a case expression, as a model file writes it (and its reader
// ends it in the failure again).
node_ptr ZelkImplementation_resolve_indices(ZelkComponent_ptr c, node_ptr e, bool written);
