// The boolean encoding: every finite-domain scalar variable of a committed
// layer becomes boolean bit variables, declared in the companion layer named
// after the scalar layer with "_bool" appended. A bit is the shared node
// BIT(variable, n) with n a plain integer. Each variable maps to its
// encoding:
//   - a boolean variable or a bit: the BOOLEAN type node;
//   - a word of width w: UNSIGNED_WORD(cons list of bits w-1 .. 0, NUMBER w);
//   - an enumeration: a single value, or a tree IFTHENELSE(COLON(bit, then),
//     else) whose top bit carries the least significant bit of the value's
//     position in the type, the next bit the next one, and so on.
// The mask of an enumeration is the condition on its bits that some value
// is encoded. A companion layer is shared by every boolean encoding that
// commits its scalar layer and disappears with the last of them.
#pragma once

#include "tarvo/core/enc/base/BaseEnc.h"

struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct BitValues_TAG* BitValues_ptr;

#define BOOL_ENC(x) ((BoolEnc_ptr)(x))

// Visitor of BoolEnc_traverse_encoding; kinds: 0 leaf, 1 entering the then
// branch of a bit, 2 entering its else branch, 3 a bit of a word.
typedef node_ptr (*BoolEncTraverseFn)(BoolEnc_ptr enc, int kind, node_ptr n, void* arg);

BoolEnc_ptr BoolEnc_create(SymbTable_ptr symb_table);
void BoolEnc_destroy(BoolEnc_ptr self);

bool BoolEnc_is_var_bit(const BoolEnc_ptr self, node_ptr name);
node_ptr BoolEnc_get_scalar_var_from_bit(const BoolEnc_ptr self, node_ptr bit);
int BoolEnc_get_index_from_bit(const BoolEnc_ptr self, node_ptr bit);
node_ptr BoolEnc_make_var_bit(const BoolEnc_ptr self, node_ptr var, int index);
// Null for a variable without encoding.
node_ptr BoolEnc_get_var_encoding(const BoolEnc_ptr self, node_ptr var);
bool BoolEnc_is_var_scalar(const BoolEnc_ptr self, node_ptr var);
// A new list of the variable's bits, each once, in the order the encoding
// meets them (highest bit first); empty for a boolean variable.
NodeList_ptr BoolEnc_get_var_bits(const BoolEnc_ptr self, node_ptr var);
node_ptr BoolEnc_get_var_mask(BoolEnc_ptr self, node_ptr var);
// An encoding tree for a set of values over bits of the table's
// determinisation name; the bits used are added to *bits, nothing declared.
node_ptr BoolEnc_get_values_bool_encoding(const BoolEnc_ptr self, node_ptr values, Set_t* bits);
node_ptr BoolEnc_get_value_from_var_bits(const BoolEnc_ptr self, const BitValues_ptr values);
const char* BoolEnc_scalar_layer_to_bool_layer(const BoolEnc_ptr self, const char* layer_name);
bool BoolEnc_is_bool_layer(const char* layer_name);
node_ptr BoolEnc_traverse_encoding(const BoolEnc_ptr self, node_ptr tree, BoolEncTraverseFn visitor, void* arg);
