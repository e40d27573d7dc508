// Conversion of booleanised model-language expressions into boolean
// expressions of the encoding's manager. The untimed conversion is memoised
// per expression node in the symbol table's handled hash "bcbh", which is
// emptied whenever a layer goes, so a handle never outlives its encoding.
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
struct Slist_TAG;
typedef struct Slist_TAG* Slist_ptr;
struct array_t;

// Untimed expression of a booleanised expression (true for NULL).
be_ptr Bmc_Conv_Bexp2Be(BeEnc_ptr be_enc, node_ptr bexp);
// A new cons list (the caller frees the cells) of the converted elements,
// in the same order.
node_ptr Bmc_Conv_BexpList2BeList(BeEnc_ptr be_enc, node_ptr bexp_list);

// An expression equivalent to a boolean expression: variables by name with
// one next operator per time step, AND, IFF and NOT nodes (hash-consed).
node_ptr Bmc_Conv_Be2Bexp(BeEnc_ptr be_enc, be_ptr be);

// Splits a SAT model (boolean-expression literals, as Be_CnfModelToBeModel
// gives them) of bound k into
// symbolic lists: `*frozen` gets the frozen literals, `*states` and `*inputs`
// new arrays of k+1 lists (one per time) of state and input literals. A list
// is an AND chain of private cells (free with free_list), each a variable
// name or its negation. With `convert_to_scalars` booleans become
// EQUAL(var, TRUE/FALSE) and the bits of each scalar variable one
// EQUAL(var, value). Literals of times beyond k are skipped.
void Bmc_Conv_get_BeModel2SymbModel(const BeEnc_ptr be_enc, const Slist_ptr be_model, int k,
                                    bool convert_to_scalars, node_ptr* frozen, array_t** states,
                                    array_t** inputs);
