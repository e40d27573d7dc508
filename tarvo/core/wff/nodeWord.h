// Bit-list words: an UNSIGNED_WORD node whose left child is the cons list
// of the bit expressions, most significant bit first, and whose right child
// is the NUMBER width. Word arithmetic, comparison and bit manipulation are
// built here as boolean expressions over such lists (through the expression
// manager, so constant bits fold); the booleaniser turns word expressions
// into boolean ones with them. Every word built is an UNSIGNED_WORD, also
// for signed operations: the caller picks the signed operation.
//
// The array form (node_word_to_array, node_word_create_from_array) is an
// array_t of bit expressions indexed by significance, index 0 the least
// significant bit.
#pragma once

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct array_t;

node_ptr node_word_create(node_ptr bit, int width, TarvoEnv_ptr env);
node_ptr node_word_create_from_list(node_ptr bits, int width, TarvoEnv_ptr env);
// Bits TRUE/FALSE as the bits of a word constant (a WordNumber_ptr).
node_ptr node_word_create_from_wordnumber(void* number, TarvoEnv_ptr env);
node_ptr node_word_create_from_integer(unsigned long long value, int width, TarvoEnv_ptr env);
node_ptr node_word_create_from_array(array_t* bits, TarvoEnv_ptr env);
int node_word_get_width(node_ptr word);
// A new array (element i = bit i); the caller frees it.
array_t* node_word_to_array(node_ptr word);

// NOT on every bit, or the shared node (op, bit, null) for other ops.
node_ptr node_word_apply_unary(node_ptr w, int op, TarvoEnv_ptr env);
node_ptr node_word_apply_attime(node_ptr w, int time, TarvoEnv_ptr env);
// Bit by bit; AND, OR, XOR, XNOR, IMPLIES, IFF simplify, other ops are kept
// as shared nodes. The result has w1's width.
node_ptr node_word_apply_binary(node_ptr w1, node_ptr w2, int op, TarvoEnv_ptr env);

node_ptr node_word_not(node_ptr w, TarvoEnv_ptr env);
node_ptr node_word_and(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_or(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_xor(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_xnor(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_implies(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_iff(node_ptr a, node_ptr b, TarvoEnv_ptr env);

node_ptr node_word_make_conjuction(node_ptr w, TarvoEnv_ptr env);
node_ptr node_word_make_disjunction(node_ptr w, TarvoEnv_ptr env);
node_ptr node_word_cast_bool(node_ptr w, TarvoEnv_ptr env);
node_ptr node_word_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_notequal(node_ptr a, node_ptr b, TarvoEnv_ptr env);
// a is the high part.
node_ptr node_word_concat(node_ptr a, node_ptr b, TarvoEnv_ptr env);
// Bits high..low of a word constant (an unsigned word constant) or of a
// bit-list word (a new word of high - low + 1 bits). `range` has the high
// index NUMBER on the left and the low one on the right.
node_ptr node_word_selection(node_ptr word, node_ptr range, TarvoEnv_ptr env);
// delta (a NUMBER) copies of the top bit (is_signed) or of FALSE in front.
node_ptr node_word_extend(node_ptr w, node_ptr delta, bool is_signed, TarvoEnv_ptr env);

// Ripple-carry sum of a and b with carry in; the carry out is stored.
node_ptr node_word_adder(node_ptr a, node_ptr b, node_ptr carry_in, node_ptr* carry_out, TarvoEnv_ptr env);
node_ptr node_word_plus(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_minus(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_uminus(node_ptr w, TarvoEnv_ptr env);
node_ptr node_word_times(node_ptr a, node_ptr b, TarvoEnv_ptr env);

node_ptr node_word_unsigned_less(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_unsigned_less_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_unsigned_greater(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_unsigned_greater_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_signed_less(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_signed_less_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_signed_greater(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_signed_greater_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env);

// Restoring division; a zero divisor puts the "Division by zero" FAILURE in
// every bit of quotient and remainder.
node_ptr node_word_unsigned_divide(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_unsigned_mod(node_ptr a, node_ptr b, TarvoEnv_ptr env);
// Truncating toward zero; the remainder takes the dividend's sign.
node_ptr node_word_signed_divide(node_ptr a, node_ptr b, TarvoEnv_ptr env);
node_ptr node_word_signed_mod(node_ptr a, node_ptr b, TarvoEnv_ptr env);
