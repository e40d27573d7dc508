// Operations on constant expression leaves, as the decision-diagram package
// applies them to the leaves of ADDs: boolean connectives, integer
// arithmetic and comparison, bit-selection ranges, constant sets. Every
// operation takes (left, right, environment) and returns a shared leaf; the
// unary ones ignore their right operand. A FAILURE operand is passed on
// unchanged (the left one first), so deferred errors travel through any
// chain of operations.
#pragma once

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// The shape of a leaf operation.
typedef node_ptr (*NPFNNE)(node_ptr, node_ptr, TarvoEnv_ptr);

node_ptr node_and(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_or(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_not(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_iff(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_xor(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_implies(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_not_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_lt(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_gt(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_le(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_ge(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_unary_minus(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_plus(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_minus(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_times(node_ptr a, node_ptr b, TarvoEnv_ptr env);
// Truncating (use_ansi_c_div_op set) or flooring division; a zero divisor
// gives the "Division by zero" FAILURE leaf whatever the dividend.
node_ptr node_divide(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_mod(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_bit_range(node_ptr a, node_ptr b, TarvoEnv_ptr env);
// Union of two constant sets (a CONS list, or one constant); sorted by node
// address when both operands are. A null operand gives the other.
node_ptr node_union(node_ptr a, node_ptr b, TarvoEnv_ptr env);
// TRUE when every element of the left set is in the right set.
node_ptr node_setin(node_ptr a, node_ptr b, TarvoEnv_ptr env);
