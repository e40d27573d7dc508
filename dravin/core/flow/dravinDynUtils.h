// The algebra of flow predicates: sums and products over a common
// denominator, relations brought to the form sum op 0, separation of the
// terms that pass a test (der terms, continuous variables, their next
// values) from the rest, splitting a sum into one accepted expression
// times a constant coefficient, and solving an equality for der(v) or
// next(v). Results are shared nodes built by the expression manager's
// simplifying constructors; pairs are new and freed by the caller.
#pragma once

typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Pair_TAG* Pair_ptr;
struct node;
typedef struct node* node_ptr;

typedef bool (*DravinTermTest)(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr term);

// Fraction pair (numerator: a sum of products, denominator: a product).
Pair_ptr dravin_dyn_utils_distribute_sum(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr e);
node_ptr dravin_dyn_utils_prod(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr q, node_ptr r);
// The sum with the operator applied to each addend (UMINUS over UMINUS
// cancels).
node_ptr dravin_dyn_utils_apply_addends(ExprMgr_ptr exprs, SymbTable_ptr st, int type, node_ptr sum, node_ptr second);
node_ptr dravin_dyn_utils_normalize_pred(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr relation);
// (accepted part, rest): the relation is equivalent to accepted op rest.
Pair_ptr dravin_dyn_utils_separate(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr relation, DravinTermTest test);
// (accepted expression, coefficient), or null when the expression is not a
// constant multiple of a single accepted expression.
Pair_ptr dravin_dyn_utils_split_constants(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr e, DravinTermTest test);
// (der(v), rate) or (next(v), solution) of an equality, or null.
Pair_ptr dravin_dyn_utils_build_ode(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr equality);
Pair_ptr dravin_dyn_utils_build_sol(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr equality);

bool dravin_dyn_utils_term_is_der(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr term);
bool dravin_dyn_utils_term_is_cont_var(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr term);
bool dravin_dyn_utils_term_is_cont_var_next(ExprMgr_ptr exprs, SymbTable_ptr st, node_ptr term);
// True when the variable is declared continuous in the table.
bool dravin_dyn_utils_is_cont_var(SymbTable_ptr st, node_ptr v);
