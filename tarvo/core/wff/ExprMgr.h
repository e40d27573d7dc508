// The expression manager: the one place where expressions over shared
// nodes are built. Every constructor first tries a small fixed set of
// local rewrites (constant folding of integers, booleans and word
// constants, identities with TRUE, FALSE, 0 and 1, a few structural rules)
// and otherwise builds the plain hash-consed node. Because all nodes are
// hash-consed, the rules compare operands by pointer.
//
// A symbol table argument may be NULL: the rules that need operand types or
// declared constants are then skipped. One manager per environment, under
// "+'_expr_manager"; created by WffPkg_init, destroyed by WffPkg_quit.
#pragma once

#include <cstdint>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"

typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

#define EXPR_MGR(x) ((ExprMgr_ptr)(x))

// What the rules ask of a symbol table. The table, its type checker and
// the flattener stand above the expressions: every symbol table sets these
// queries when it is made, so they are there whenever a rule is handed a
// table.
enum {
  EXPR_MGR_TYPE_SET = 1,
  EXPR_MGR_TYPE_BOOLEAN = 2,
  EXPR_MGR_TYPE_WORD = 4,  // signed or unsigned; the width is set
  EXPR_MGR_TYPE_UNSIGNED_WORD = 8,
  EXPR_MGR_TYPE_INTEGER = 16,
};
typedef struct ExprMgrSymbolQueries_TAG {
  // The EXPR_MGR_TYPE_ bits of the type of an expression; *width gets the
  // width of a word type.
  int (*expression_type)(SymbTable_ptr st, node_ptr expr, int* width);
  // Whether the name is a declared constant of the table.
  bool (*is_symbol_constant)(SymbTable_ptr st, node_ptr name);
  // The constant a size or amount stands for, or NULL.
  node_ptr (*resolve_number)(SymbTable_ptr st, node_ptr expr);
} ExprMgrSymbolQueries;
void ExprMgr_set_symbol_queries(const ExprMgrSymbolQueries* queries);

ExprMgr_ptr ExprMgr_create(TarvoEnv_ptr env);
void ExprMgr_destroy(ExprMgr_ptr self);
NodeMgr_ptr ExprMgr_get_node_manager(const ExprMgr_ptr self);

node_ptr ExprMgr_true(const ExprMgr_ptr self);
node_ptr ExprMgr_false(const ExprMgr_ptr self);
// Any node of type TRUEEXP / FALSEEXP (the node must not be NULL).
bool ExprMgr_is_true(const ExprMgr_ptr self, node_ptr expr);
bool ExprMgr_is_false(const ExprMgr_ptr self, node_ptr expr);
// CONS(FALSE, CONS(TRUE, NULL)), and whether a node is that very list.
node_ptr ExprMgr_boolean_range(const ExprMgr_ptr self);
bool ExprMgr_is_boolean_range(const ExprMgr_ptr self, node_ptr expr);
node_ptr ExprMgr_number(const ExprMgr_ptr self, int value);
bool ExprMgr_is_number(const ExprMgr_ptr self, node_ptr expr, int value);
// 2^width - 1 for NUMBER_UNSIGNED_WORD, 2^(width-1) - 1 for
// NUMBER_SIGNED_WORD (as a word constant of that kind), NULL for others.
node_ptr ExprMgr_word_max_value(const ExprMgr_ptr self, int width, int type);

/* ---------------------------------------------------------- boolean */
// ExprMgr_and and ExprMgr_and_nil accept NULL operands; ExprMgr_or_nil too.
node_ptr ExprMgr_and(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_and_nil(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_or(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_or_nil(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_not(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_xor(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_xnor(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_iff(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_simplify_iff(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr a, node_ptr b);
// Never builds IMPLIES: !a | b when no rule applies.
node_ptr ExprMgr_implies(const ExprMgr_ptr self, node_ptr a, node_ptr b);
// CASE(COLON(cond, then), else) when no rule applies.
node_ptr ExprMgr_ite(const ExprMgr_ptr self, node_ptr cond, node_ptr t, node_ptr e, SymbTable_ptr st);
node_ptr ExprMgr_next(const ExprMgr_ptr self, node_ptr a, SymbTable_ptr st);
node_ptr ExprMgr_attime(const ExprMgr_ptr self, node_ptr a, int time, SymbTable_ptr st);

/* ------------------------------------------------------- relations */
node_ptr ExprMgr_equal(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st);
node_ptr ExprMgr_notequal(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st);
node_ptr ExprMgr_lt(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_simplify_lt(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr a, node_ptr b);
node_ptr ExprMgr_le(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st);
node_ptr ExprMgr_gt(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_simplify_gt(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr a, node_ptr b);
node_ptr ExprMgr_ge(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st);
node_ptr ExprMgr_max(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st);

/* ------------------------------------------------------ arithmetic */
node_ptr ExprMgr_plus(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_minus(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_times(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_divide(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_mod(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_unary_minus(const ExprMgr_ptr self, node_ptr a);

/* ----------------------------------------------------------- words */
node_ptr ExprMgr_array_read(const ExprMgr_ptr self, node_ptr array, node_ptr index);
node_ptr ExprMgr_array_write(const ExprMgr_ptr self, node_ptr array, node_ptr index, node_ptr value);
node_ptr ExprMgr_word_left_shift(const ExprMgr_ptr self, node_ptr word, node_ptr amount);
node_ptr ExprMgr_word_right_shift(const ExprMgr_ptr self, node_ptr word, node_ptr amount);
node_ptr ExprMgr_word_left_rotate(const ExprMgr_ptr self, node_ptr word, node_ptr amount);
node_ptr ExprMgr_word_right_rotate(const ExprMgr_ptr self, node_ptr word, node_ptr amount);
// range is COLON(high, low).
node_ptr ExprMgr_word_bit_select(const ExprMgr_ptr self, node_ptr word, node_ptr range);
node_ptr ExprMgr_simplify_word_bit_select(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr word,
                                          node_ptr range);
node_ptr ExprMgr_word_concatenate(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_word1_to_bool(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_bool_to_word1(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_signed_word_to_unsigned(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_unsigned_word_to_signed(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_word_extend(const ExprMgr_ptr self, node_ptr word, node_ptr amount, SymbTable_ptr st);
node_ptr ExprMgr_simplify_word_extend(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr word, node_ptr amount);
node_ptr ExprMgr_simplify_word_resize(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr word, node_ptr size);
// kind is UWCONST or SWCONST.
node_ptr ExprMgr_word_constant(const ExprMgr_ptr self, SymbTable_ptr st, int kind, node_ptr value, node_ptr size);
node_ptr ExprMgr_wsizeof(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_cast_toint(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_floor(const ExprMgr_ptr self, node_ptr a);
node_ptr ExprMgr_simplify_floor(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr a);
node_ptr ExprMgr_cast_to_unsigned_word(const ExprMgr_ptr self, node_ptr width, node_ptr a);
node_ptr ExprMgr_function(const ExprMgr_ptr self, node_ptr name, node_ptr args);

/* ------------------------------------------------------------ sets */
node_ptr ExprMgr_union(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_range(const ExprMgr_ptr self, node_ptr a, node_ptr b);
node_ptr ExprMgr_setin(const ExprMgr_ptr self, node_ptr a, node_ptr b, SymbTable_ptr st);

// Builds (type, left, right) through the constructor of that node type.
node_ptr ExprMgr_resolve(const ExprMgr_ptr self, SymbTable_ptr st, int type, node_ptr left, node_ptr right);
// The conjunction of a CONS or AND chain; TRUE for NULL.
node_ptr ExprMgr_and_from_list(const ExprMgr_ptr self, node_ptr list, SymbTable_ptr st);
