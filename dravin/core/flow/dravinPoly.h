// Polynomials in one variable t held as shared expression nodes in a normal
// form: the number 0, a monomial DRAVIN_COEF_TIMES(coefficient,
// DRAVIN_POWER(t, NUMBER k)), or a PLUS (MINUS read as a sum) of normal
// forms. Coefficients are any expressions free of t as far as the
// normaliser can see; terms of equal degree are not merged. Used to solve
// nilpotent linear ODEs and to state that a polynomial relation holds all
// along a timed step from the values at its two ends.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

node_ptr dravin_poly_normalize(TarvoEnv_ptr env, node_ptr e, node_ptr t);
node_ptr dravin_poly_to_expr(TarvoEnv_ptr env, node_ptr p);
// A formula with every polynomial relation converted back by
// dravin_poly_to_expr.
node_ptr dravin_poly_be_to_expr(TarvoEnv_ptr env, node_ptr b);
// The variable of the first monomial; null for the number 0 or no monomial.
node_ptr dravin_poly_get_var(TarvoEnv_ptr env, node_ptr p);
node_ptr dravin_poly_negate(TarvoEnv_ptr env, node_ptr p);
node_ptr dravin_poly_product(TarvoEnv_ptr env, node_ptr p, node_ptr q);
node_ptr dravin_poly_evaluate(TarvoEnv_ptr env, node_ptr p, node_ptr v);
node_ptr dravin_poly_derive(TarvoEnv_ptr env, node_ptr p);
node_ptr dravin_poly_integrate(TarvoEnv_ptr env, node_ptr p, node_ptr c);
int dravin_poly_get_order(TarvoEnv_ptr env, node_ptr p);
int dravin_poly_get_max_degree(TarvoEnv_ptr env, node_ptr p);
node_ptr dravin_poly_build_lemmas(TarvoEnv_ptr env, node_ptr p);
// relation: EQUAL, NOTEQUAL, LT, GT, LE or GE; the encodings state that
// p REL 0 holds at both ends of the step (p at the end, p(0) at the start)
// and that every derivative keeps one sign between the two ends.
node_ptr dravin_poly_invariant_encoding(TarvoEnv_ptr env, node_ptr p, int relation, bool lemmas);
node_ptr dravin_poly_invariant_linear_encoding(TarvoEnv_ptr env, node_ptr p, int relation, bool lemmas);
// Self-check no command calls: normalises, derives, integrates (constant
// x0), converts back and encodes "x" and "x*x*x + 2 * x + (a * a) * (x * b)"
// in x, printing each result on the output stream under "TEST 1" and "TEST 2".
void dravin_poly_unit_test(TarvoEnv_ptr env);
