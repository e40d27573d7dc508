// Conversion of booleanised model-language expressions into boolean
// expressions of the encoding's manager. The untimed conversion is memoised
// per expression node in the symbol table's handled hash "bcbh", which is
// emptied whenever a layer goes, so a handle never outlives its encoding.
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;

// Untimed expression of a booleanised expression (true for NULL).
be_ptr Bmc_Conv_Bexp2Be(BeEnc_ptr be_enc, node_ptr bexp);
// A new cons list (the caller frees the cells) of the converted elements,
// in the same order.
node_ptr Bmc_Conv_BexpList2BeList(BeEnc_ptr be_enc, node_ptr bexp_list);

// An expression equivalent to a boolean expression: variables by name with
// one next operator per time step, AND, IFF and NOT nodes (hash-consed).
node_ptr Bmc_Conv_Be2Bexp(BeEnc_ptr be_enc, be_ptr be);
