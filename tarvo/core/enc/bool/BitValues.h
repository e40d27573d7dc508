// The values of the bits of one scalar variable (0 false, 1 true, 2 don't
// care), used to turn bit assignments from minterms, models or traces back
// into the variable's value (BoolEnc_get_value_from_var_bits).
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct BitValues_TAG* BitValues_ptr;

enum BitValue { BIT_VALUE_FALSE = 0, BIT_VALUE_TRUE = 1, BIT_VALUE_DONTCARE = 2 };

BitValues_ptr BitValues_create(BoolEnc_ptr enc, node_ptr var);
void BitValues_destroy(BitValues_ptr self);
int BitValues_get_size(const BitValues_ptr self);
node_ptr BitValues_get_scalar_var(const BitValues_ptr self);
NodeList_ptr BitValues_get_bits(const BitValues_ptr self);
void BitValues_reset(BitValues_ptr self);
void BitValues_set(BitValues_ptr self, int index, BitValue value);
BitValue BitValues_get(const BitValues_ptr self, int index);
BitValue BitValues_get_value_from_expr(const BitValues_ptr self, node_ptr expr);
void BitValues_set_from_expr(BitValues_ptr self, int index, node_ptr expr);
// From a cons list of pairs (bit, value) or (value, bit); each value must
// simplify to TRUE or FALSE.
void BitValues_set_from_values_list(BitValues_ptr self, BoolEnc_ptr enc, node_ptr list);
