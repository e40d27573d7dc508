// PSL expressions as the PSL grammar builds them: a PSL node with a class
// that says what kind of thing it is (number, boolean, word, sequence,
// temporal property, ...). Each builder checks the classes of its operands
// against what the operator requires, reports a type error in fixed words
// when they do not fit, and returns the node with the class of the result.
// Operators arrive as PSL grammar token codes.
#ifndef TARVO_CORE_PARSER_PSL_PSLEXPR_H
#define TARVO_CORE_PARSER_PSL_PSLEXPR_H

#include <cstdio>

#include "tarvo/core/node/psl/pslNode.h"

enum PslExprKlass {
  PSL_KLASS_NUMERIC = 0,
  PSL_KLASS_BOOLEAN = 1,
  PSL_KLASS_WORD = 2,
  PSL_KLASS_IDENTIFIER = 3,
  PSL_KLASS_NUM_BOOL_WORD = 4,
  PSL_KLASS_NUM_BOOL = 5,
  PSL_KLASS_BOOL_WORD = 6,
  PSL_KLASS_NUM_WORD = 7,
  PSL_KLASS_PROPERTY = 8,
  PSL_KLASS_FL_PROPERTY = 9,
  PSL_KLASS_OBE_PROPERTY = 10,
  PSL_KLASS_SEQUENCE = 11,
  PSL_KLASS_REPLICATOR = 12,
  PSL_KLASS_NONE = 13,
  PSL_KLASS_RANGE = 14,
  PSL_KLASS_LIST = 15,
  PSL_KLASS_NUM_RANGE = 16,
};

struct PslExpr {
  int klass;
  PslNode_ptr psl_node;
};

void psl_expr_print_klass(FILE* file, int klass);
// Returns when `actual` (the class of `node`) fits `required`; otherwise
// reports the type error and ends through the error manager.
void psl_expr_require_klass(TarvoEnv_ptr env, int actual, PslNode_ptr node, int required);
void psl_expr_is_valid_flproperty(TarvoEnv_ptr env, int op, PslExpr left, PslExpr right);

void psl_expr_make_unary_op(TarvoEnv_ptr env, PslExpr* out, PslExpr a, int op, int required,
                            int result);
void psl_expr_make_binary_op(TarvoEnv_ptr env, PslExpr* out, PslExpr a, int op, PslExpr b,
                             int required, int result);
void psl_expr_make_binary_mixed_op(TarvoEnv_ptr env, PslExpr* out, PslExpr a, int op, PslExpr b,
                                   int required_a, int required_b, int result);
PslExpr psl_expr_make_replicator(TarvoEnv_ptr env, int kind, PslExpr id, PslExpr range,
                                 PslExpr value_set);
PslExpr psl_expr_make_replicated_property(TarvoEnv_ptr env, PslExpr replicator, PslExpr property);
PslExpr psl_expr_make_atom(TarvoEnv_ptr env, const char* text);
PslExpr psl_expr_make_id(TarvoEnv_ptr env, PslExpr prefix, PslExpr suffix);
PslExpr psl_expr_make_id_array(TarvoEnv_ptr env, PslExpr a, PslExpr index);
PslExpr psl_expr_make_context(TarvoEnv_ptr env, PslExpr context, PslExpr property);
PslExpr psl_expr_make_empty(void);
// `when` and `cond` may be empty expressions.
void psl_expr_make_extended_next_op(TarvoEnv_ptr env, int op, PslExpr f, PslExpr when,
                                    PslExpr cond, PslExpr* out);
PslExpr psl_expr_make_true(TarvoEnv_ptr env);
PslExpr psl_expr_make_false(TarvoEnv_ptr env);
PslExpr psl_expr_make_boolean_value(TarvoEnv_ptr env, int flag);
PslExpr psl_expr_make_inf(TarvoEnv_ptr env);
PslExpr psl_expr_make_boolean_type(TarvoEnv_ptr env);
PslExpr psl_expr_make_failure(TarvoEnv_ptr env, const char* text, int kind);
PslExpr psl_expr_make_number(TarvoEnv_ptr env, int value);
PslExpr psl_expr_make_real_number(TarvoEnv_ptr env, const char* text);
PslExpr psl_expr_make_word_number(TarvoEnv_ptr env, const char* text);
PslExpr psl_expr_make_range(TarvoEnv_ptr env, PslExpr low, PslExpr high);
PslExpr psl_expr_make_case(TarvoEnv_ptr env, PslExpr cond, PslExpr value, PslExpr rest);
PslExpr psl_expr_make_ite(TarvoEnv_ptr env, PslExpr cond, PslExpr then_, PslExpr else_);
PslExpr psl_expr_make_suffix_implication_weak(TarvoEnv_ptr env, PslExpr r, int op, PslExpr f);
PslExpr psl_expr_make_suffix_implication_strong(TarvoEnv_ptr env, PslExpr r, int op, PslExpr f);
PslExpr psl_expr_make_within(TarvoEnv_ptr env, int op, PslExpr r1, PslExpr b, PslExpr r2);
PslExpr psl_expr_make_whilenot(TarvoEnv_ptr env, int op, PslExpr b, PslExpr r);
PslExpr psl_expr_make_abort(TarvoEnv_ptr env, PslExpr f, PslExpr b);
PslExpr psl_expr_make_sere(TarvoEnv_ptr env, PslExpr a);
PslExpr psl_expr_make_sere_concat(TarvoEnv_ptr env, PslExpr r, PslExpr s);
PslExpr psl_expr_make_sere_fusion(TarvoEnv_ptr env, PslExpr r, PslExpr s);
PslExpr psl_expr_make_sere_compound_binary_op(TarvoEnv_ptr env, PslExpr r, int op, PslExpr s);
PslExpr psl_expr_make_repeated_sere(TarvoEnv_ptr env, int kind, PslExpr r, PslExpr count);
PslExpr psl_expr_make_cons(TarvoEnv_ptr env, PslExpr element, PslExpr rest);
PslExpr psl_expr_make_cons_new(TarvoEnv_ptr env, PslExpr element, PslExpr rest);
PslExpr psl_expr_make_concatenation(TarvoEnv_ptr env, PslExpr list);
PslExpr psl_expr_make_multiple_concatenation(TarvoEnv_ptr env, PslExpr count, PslExpr list);
PslExpr psl_expr_make_obe_unary(TarvoEnv_ptr env, int op, PslExpr f);
PslExpr psl_expr_make_obe_binary(TarvoEnv_ptr env, PslExpr a, int op, PslExpr b);
PslExpr psl_expr_make_bit_selection(TarvoEnv_ptr env, PslExpr w, PslExpr high, PslExpr low);
PslExpr psl_expr_make_word_concatenation(TarvoEnv_ptr env, PslExpr a, PslExpr b);

#endif
