// Operations of the expression manager on whole expressions: the recursive
// simplifier (memoised per symbol table), the analysis and removal of
// explicit times (ATTIME), pushing `next` to the variables or removing it,
// syntax classes, and small numeric operations on integer and word
// constants.
#pragma once

#include <cstdint>

#include "tarvo/core/wff/ExprMgr.h"

typedef struct st_table* hash_ptr;

// Time codes of the explicit-time analysis; 0 and more are explicit times.
enum { EXPR_UNTIMED_DONTCARE = -3, EXPR_UNTIMED_CURRENT = -2, EXPR_UNTIMED_NEXT = -1 };

node_ptr ExprMgr_simplify(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr);

int ExprMgr_attime_get_time(const ExprMgr_ptr self, node_ptr attime);
node_ptr ExprMgr_attime_get_untimed(const ExprMgr_ptr self, node_ptr attime);
// Whether an ATTIME node occurs outside any NEXT; `memo` may be NULL.
bool ExprMgr_is_timed(const ExprMgr_ptr self, node_ptr expr, hash_ptr memo);
int ExprMgr_get_time(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr);
// A new pair (first, last) of time codes; the caller frees it with MMfree.
int32_t* ExprMgr_get_time_interval(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr);
bool ExprMgr_time_is_dont_care(int time);
bool ExprMgr_time_is_current(int time);
bool ExprMgr_time_is_next(int time);
node_ptr ExprMgr_untimed_explicit_time(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr,
                                       int now);
node_ptr ExprMgr_untimed(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr);

node_ptr ExprMgr_move_next_to_leaves(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr);
node_ptr ExprMgr_remove_next(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr);

// Syntax classes.
enum { EXPR_SIMPLE = 0, EXPR_NEXT = 1, EXPR_LTL = 2, EXPR_CTL = 3 };
bool ExprMgr_is_syntax_correct(node_ptr expr, int klass);

node_ptr ExprMgr_plus_one(const ExprMgr_ptr self, node_ptr constant);
node_ptr ExprMgr_minus_one(const ExprMgr_ptr self, node_ptr constant);
node_ptr ExprMgr_plus_number(const ExprMgr_ptr self, node_ptr constant, node_ptr number);
bool ExprMgr_is_equal_to_zero(const ExprMgr_ptr self, node_ptr constant);
bool ExprMgr_is_ge_to_number(const ExprMgr_ptr self, node_ptr constant, node_ptr number);
