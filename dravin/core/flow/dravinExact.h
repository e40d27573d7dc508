// Exact numbers of the hybrid front end: rational constants as NUMBER_FRAC
// nodes ("f'n/d", never reduced, sign outside the fraction), conversions of
// numeric nodes, sign tests, substitution walks, and an exact normaliser of
// arithmetic expressions over GMP rationals. The normaliser reads an
// expression as a polynomial whose unknowns are the non-arithmetic
// sub-expressions (identifiers, next values, derivatives, divisions by
// non-constants ...), so two expressions with equal normal forms are equal
// as polynomials; constants in the results are exact, never doubles.
#pragma once

typedef struct SymbTable_TAG* SymbTable_ptr;

#include <gmp.h>

#include <functional>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
struct st_table;

// Rational constant from two decimal texts (either may carry a leading '-';
// a numerator starting with '0' gives f'0/1).
node_ptr dravin_utils_num_frac(ExprMgr_ptr exprs, const char* num, const char* den);
// The rational constant equal to a numeric node (NUMBER, NUMBER_REAL,
// NUMBER_EXP, NUMBER_FRAC, UMINUS of those), without reduction.
node_ptr dravin_utils_num_frac_from_node(ExprMgr_ptr exprs, node_ptr n);
// Numerator and denominator texts of a numeric node (new texts, freed by
// the caller), read from the node's printed text; with an encoder the node is
// first normalised through it. NUMBER_EXP is refused (invalid-code stop).
void dravin_utils_get_num_den_from_node(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr n, char** num, char** den);
// Numerator divided by denominator (the texts above, each read with strtod).
double dravin_utils_node_to_double(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr n);
// |v| < 1e-10 gives f'0/1; otherwise the real literal of "%g" (negated).
node_ptr dravin_utils_double_to_node(TarvoEnv_ptr env, double v);
char* dravin_utils_int2str(int v);
// -1, 0 or 1: the sign of an expression as the SMT encoder decides it: 0
// when it normalises e = f'0/1 to TRUE, else -1 when it normalises
// e < f'0/1 to TRUE, else 1 (an expression it cannot decide counts as
// positive). The expression is one of the encoder's symbol table.
int dravin_utils_compare_node_num_zero(TruxEnc_ptr enc, node_ptr e);
// The same sign code for the flow computations that run without an
// encoder, decided by the exact normal form (below): the sign of a
// constant normal form, 1 for any other expression.
int dravin_utils_compare_node_num_zero(TarvoEnv_ptr env, node_ptr e);
// a / b as a rational quotient: exact for two constants, else a DIVIDE node.
node_ptr dravin_utils_divide(ExprMgr_ptr exprs, node_ptr a, node_ptr b);

// The exact normal form of an arithmetic expression (see the file comment).
// Sub-expressions that are not arithmetic are kept whole.
node_ptr dravin_utils_normalize_expr(TarvoEnv_ptr env, node_ptr e);
// The value of an arithmetic expression; leaves (identifiers and other
// unknowns) are asked from `value`, which returns false when it has none.
// False also for a division by zero or a non-arithmetic node.
bool dravin_utils_eval_expr(TarvoEnv_ptr env, node_ptr e, const std::function<bool(node_ptr, mpq_ptr)>& value,
                            mpq_ptr out);
// The exact value of a numeric constant node; false for other nodes.
bool dravin_utils_node_to_mpq(TarvoEnv_ptr env, node_ptr n, mpq_ptr out);
// The constant node of a rational: NUMBER for integers that fit an int,
// f'n/d otherwise, negated by UMINUS when negative.
node_ptr dravin_utils_mpq_to_node(TarvoEnv_ptr env, mpq_srcptr q);

// Replaces the leaves of an expression that the table maps (node -> node).
node_ptr dravin_utils_replace_expr(TarvoEnv_ptr env, node_ptr e, st_table* map);
// Moves the time steps of ATTIME nodes by a map from (t + 1) to (t' + 1).
node_ptr dravin_utils_retime_expr(TarvoEnv_ptr env, node_ptr e, st_table* time_map);
// a1 -> (a2 -> ... -> c1 & c2 ...) becomes (a1 & a2 ... -> c1) & (... -> c2).
node_ptr dravin_utils_push_implications(TarvoEnv_ptr env, node_ptr e);

// Identifiers of one process (DOT nodes whose context is the process)
// time-stamped as ATTIME(identifier, depth), next(...) one step later.
node_ptr dravin_utils_expr_attime_context(TarvoEnv_ptr env, node_ptr e, node_ptr context, int depth);
// lhs op rhs as numerator op 0: lhs - rhs brought over a common constant
// denominator, the numerator negated when that denominator is negative.
// The denominator is normalised through the encoder (without one, by the
// exact normal form); one that is not a constant stops with an internal
// error.
node_ptr dravin_utils_normalize_pred_den(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr relation, bool var_den);
// Every relation of a formula rewritten as above.
node_ptr dravin_utils_normalize_denominator(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr formula, bool var_den);

// The expression inlined by a fresh inliner (no fixpoint iterations).
node_ptr dravin_utils_inline_expr(SymbTable_ptr st, node_ptr expr);
// The expression conjoined with the bit masks of the words it reads,
// simplified by the encoder's solver, made untimed, simplified again and
// inlined over the symbol table of the encoder's BDD encoding.
node_ptr dravin_utils_inline_untimed_expr_with_bits(TruxEnc_ptr enc, node_ptr expr);
// Inserts every element of the CONS list, normalised, with value 1.
void dravin_utils_add_cont_var_hash(TarvoEnv_ptr env, st_table* table, node_ptr list);
// The formula with every equality between a variable that has an entry in
// `domains` (variable -> Set of admissible values) and a constant outside
// that set replaced by FALSE; everything else rebuilt through the
// simplifying constructors.
node_ptr dravin_utils_simplify_formula(SymbTable_ptr st, st_table* domains, node_ptr e);
