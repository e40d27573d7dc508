// The BDD encoding: every bit of the boolean encoding gets variables of the
// decision-diagram package, one for an input or frozen bit, two at adjacent
// levels for a state bit (current and next). Layers are committed and
// removed one at a time; variables are allocated in blocks reserved through
// the VarsHandler so that reordering keeps a variable's bits, and each
// current/next pair, together. Indices freed by a removal are reused.
//
// Expressions evaluate into AddArrays (one ADD, or one per word bit) whose
// leaves are expression values; results are cached per (context,
// expression) and per symbol until a layer they depend on is removed.
#pragma once

#include <cstdio>

#include "tarvo/core/enc/base/BaseEnc.h"

struct node;
typedef struct node* node_ptr;
struct DdkNode;
typedef DdkNode* add_handle;
typedef DdkNode* bdd_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct VarsHandler_TAG* VarsHandler_ptr;
typedef struct OrdGroups_TAG* OrdGroups_ptr;
typedef struct AddArray_TAG* AddArray_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;

#define BDD_ENC(x) ((BddEnc_ptr)(x))

BddEnc_ptr BddEnc_create(SymbTable_ptr symb_table, BoolEnc_ptr bool_enc, VarsHandler_ptr handler,
                         OrdGroups_ptr ord_groups);
void BddEnc_destroy(BddEnc_ptr self);
VarsHandler_ptr BddEnc_get_dd_vars_handler(const BddEnc_ptr self);
DDMgr_ptr BddEnc_get_dd_manager(const BddEnc_ptr self);
OrdGroups_ptr BddEnc_get_ord_groups(const BddEnc_ptr self);

node_ptr BddEnc_get_var_name_from_index(const BddEnc_ptr self, int index);
int BddEnc_get_var_index_from_name(BddEnc_ptr self, node_ptr name);
bool BddEnc_has_var_at_index(const BddEnc_ptr self, int index);
int BddEnc_get_state_vars_num(const BddEnc_ptr self);   // current plus next
int BddEnc_get_input_vars_num(const BddEnc_ptr self);
int BddEnc_get_frozen_vars_num(const BddEnc_ptr self);
int BddEnc_get_max_block_level(const BddEnc_ptr self);
// The free indices as (first, length) pairs, in order.
int BddEnc_get_gaps(const BddEnc_ptr self, int* firsts, int* lengths, int max);

bdd_handle BddEnc_state_var_to_next_state_var(BddEnc_ptr self, bdd_handle f);
bdd_handle BddEnc_next_state_var_to_state_var(BddEnc_ptr self, bdd_handle f);
add_handle BddEnc_state_var_to_next_state_var_add(BddEnc_ptr self, add_handle f);
add_handle BddEnc_next_state_var_to_state_var_add(BddEnc_ptr self, add_handle f);

// Evaluation. The caller owns every array, ADD and BDD returned.
AddArray_ptr BddEnc_expr_to_addarray(BddEnc_ptr self, node_ptr expr, node_ptr context);
// Element 0 of the evaluation; a FAILURE leaf in it is reported.
add_handle BddEnc_expr_to_add(BddEnc_ptr self, node_ptr expr, node_ptr context);
bdd_handle BddEnc_expr_to_bdd(BddEnc_ptr self, node_ptr expr, node_ptr context);
int BddEnc_eval_num(BddEnc_ptr self, node_ptr expr, node_ptr context);
add_handle BddEnc_eval_constant(BddEnc_ptr self, node_ptr expr, node_ptr context);
add_handle BddEnc_constant_to_add(BddEnc_ptr self, node_ptr constant);
AddArray_ptr BddEnc_get_symbol_add(BddEnc_ptr self, node_ptr name);
// The complement of f for sign -1, else f with one more reference.
bdd_handle BddEnc_eval_sign_bdd(BddEnc_ptr self, bdd_handle f, int sign);
add_handle BddEnc_eval_sign_add(BddEnc_ptr self, add_handle f, int sign);
void BddEnc_clean_evaluation_cache(BddEnc_ptr self);

// Release hooks, for the holders of objects built over the encoding (the
// machine builder's cache): each runs with the layer about to be removed,
// before its variables go, and with a null layer when the encoding is
// destroyed, before anything of it goes. A hook may remove itself or
// another hook while it runs.
typedef void (*BddEncReleaseHook)(void* arg, BddEnc_ptr enc, SymbLayer_ptr layer);
void BddEnc_add_release_hook(BddEnc_ptr self, BddEncReleaseHook hook, void* arg);
void BddEnc_remove_release_hook(BddEnc_ptr self, BddEncReleaseHook hook, void* arg);

// Back to expressions: an if-then-else tree over the bits of the ADD's
// variables; with a layer, sets of values become choices over fresh
// boolean variables declared there (else a UNION of the values).
node_ptr BddEnc_add_to_expr(BddEnc_ptr self, add_handle f, SymbLayer_ptr det_layer);
node_ptr BddEnc_bdd_to_expr(BddEnc_ptr self, bdd_handle f);

// Variable order. dump_type 1 lists bits; other values list variables, a
// bit replaced by its scalar variable at the place of its topmost bit.
typedef struct NodeList_TAG* NodeList_ptr;
// Reorders the package so that the listed bits come first, from level 1;
// a state bit whose next is not listed is followed by its next variable.
void bdd_enc_shuffle_variables_order(BddEnc_ptr self, NodeList_ptr wanted);
void BddEnc_force_order(BddEnc_ptr self, OrdGroups_ptr groups);
// Moves each bit of a committed layer right after the deepest variable of
// other layers that a conjunct of `constraints` (an AND tree, defines seen
// through) ties it to; bits tied to none stay where they are. A layer of
// auxiliary variables (an LTL tableau) is committed below the model, far
// from the variables it speaks of: placed next to them, the diagrams over
// both stay small. An order that would split a variable group is not
// applied.
void BddEnc_place_layer_vars(BddEnc_ptr self, SymbLayer_ptr layer, node_ptr constraints);
void BddEnc_force_order_from_file(BddEnc_ptr self, FILE* file);
NodeList_ptr BddEnc_get_var_ordering(BddEnc_ptr self, int dump_type);
int BddEnc_write_var_ordering(BddEnc_ptr self, const char* file_name, int dump_type);
int BddEnc_get_reordering_count(const BddEnc_ptr self);
void BddEnc_reset_reordering_count(BddEnc_ptr self);

// Cubes of all current-state, next-state, input and frozen variables.
bdd_handle BddEnc_get_input_vars_cube(BddEnc_ptr self);
bdd_handle BddEnc_get_state_vars_cube(BddEnc_ptr self);
bdd_handle BddEnc_get_next_state_vars_cube(BddEnc_ptr self);
bdd_handle BddEnc_get_frozen_vars_cube(BddEnc_ptr self);
bdd_handle BddEnc_get_state_frozen_vars_cube(BddEnc_ptr self);
// Masks: the legal bit patterns of a variable, and of all input (state and
// frozen) variables of the committed layers.
add_handle BddEnc_get_var_mask(BddEnc_ptr self, node_ptr var);
add_handle BddEnc_get_input_vars_mask_add(BddEnc_ptr self);
add_handle BddEnc_get_state_frozen_vars_mask_add(BddEnc_ptr self);
add_handle BddEnc_get_state_frozen_input_vars_mask_add(BddEnc_ptr self);
bdd_handle BddEnc_get_input_vars_mask_bdd(BddEnc_ptr self);
bdd_handle BddEnc_get_state_frozen_vars_mask_bdd(BddEnc_ptr self);
bdd_handle BddEnc_get_state_frozen_input_vars_mask_bdd(BddEnc_ptr self);
bdd_handle BddEnc_apply_state_frozen_vars_mask_bdd(BddEnc_ptr self, bdd_handle f);
bdd_handle BddEnc_apply_input_vars_mask_bdd(BddEnc_ptr self, bdd_handle f);
// Counting over the encoding's variables.
double BddEnc_count_states_of_bdd(BddEnc_ptr self, bdd_handle f);
double BddEnc_count_inputs_of_bdd(BddEnc_ptr self, bdd_handle f);
double BddEnc_count_states_inputs_of_bdd(BddEnc_ptr self, bdd_handle f);
double BddEnc_get_minterms_of_bdd(BddEnc_ptr self, bdd_handle f);
// Picking: a complete minterm over the kind's variables, FALSE for FALSE.
bdd_handle BddEnc_pick_one_state(BddEnc_ptr self, bdd_handle f);
bdd_handle BddEnc_pick_one_input(BddEnc_ptr self, bdd_handle f);
bdd_handle BddEnc_pick_one_input_state(BddEnc_ptr self, bdd_handle f);
bdd_handle BddEnc_pick_one_state_rand(BddEnc_ptr self, bdd_handle f);
bdd_handle BddEnc_pick_one_input_rand(BddEnc_ptr self, bdd_handle f);
// false on success, true on failure.
bool BddEnc_pick_all_terms_states(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size);
bool BddEnc_pick_all_terms_inputs(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size);
bool BddEnc_pick_all_terms_states_inputs(BddEnc_ptr self, bdd_handle f, bdd_handle* result, int size);

typedef struct Set_TAG* Set_t;
// Category masks: 1 current state, 2 next state, 4 input, 8 frozen.
bdd_handle BddEnc_get_layer_vars_cube(BddEnc_ptr self, SymbLayer_ptr layer, int mask);
bdd_handle BddEnc_get_vars_cube(BddEnc_ptr self, Set_t vars, int mask);
// Whether some element of the variable's evaluation depends on a variable
// of the ADD cube.
bool BddEnc_is_var_in_cube(BddEnc_ptr self, node_ptr name, add_handle cube);
// One assignment of the symbols (variables, defines, or NEXT of one) that
// satisfies f: a private list of AND cells holding EQUAL(symbol, value);
// with only_required, symbols none of whose bits occur in the chosen cube
// are left out. *out (when given) gets the BDD of the assignment.
node_ptr BddEnc_assign_symbols(BddEnc_ptr self, bdd_handle f, NodeList_ptr symbols, bool only_required,
                               bdd_handle* out);

// Printing what BDDs stand for. A print scope names the symbols printed
// and whether only values changed since the last print of the scope show.
typedef struct OStream_TAG* OStream_ptr;
typedef void (*BddEncPrintFn)(BddEnc_ptr enc, OStream_ptr out, node_ptr symbol, node_ptr value, void* arg);
void BddEnc_print_bdd_begin(BddEnc_ptr self, NodeList_ptr symbols, bool changes_only);
void BddEnc_print_bdd_end(BddEnc_ptr self);
int BddEnc_print_bdd(BddEnc_ptr self, bdd_handle f, BddEncPrintFn fn, OStream_ptr out, void* arg);
void BddEnc_print_set_of_states(BddEnc_ptr self, bdd_handle states, bool changes_only, bool show_defines,
                                BddEncPrintFn fn, OStream_ptr out, void* arg);
void BddEnc_print_set_of_inputs(BddEnc_ptr self, bdd_handle inputs, bool changes_only, BddEncPrintFn fn,
                                OStream_ptr out, void* arg);
void BddEnc_print_set_of_trans_models(BddEnc_ptr self, bdd_handle f, OStream_ptr out);
// The BDD as a formula over the given scalar variables (no bits, no NEXT):
// enumeration bits come back as values of their variables, word bits as
// one-bit selections.
node_ptr BddEnc_bdd_to_wff(BddEnc_ptr self, bdd_handle f, NodeList_ptr vars);
// An independent encoding over a copy of the symbol table, with its own
// boolean encoding and the same variable handler; the layers committed to
// the source are committed to the copy, whose blocks share the source's
// levels where they coincide. The copy owns the copied table and boolean
// encoding.
BddEnc_ptr BddEnc_copy(BddEnc_ptr self);
// The ADDs of an array as a graph (dot or daVinci), inputs named after the
// encoded variables; 0 on success, 1 when the writer fails.
int BddEnc_dump_addarray_dot(BddEnc_ptr self, AddArray_ptr array, const char** labels, FILE* out);
int BddEnc_dump_addarray_davinci(BddEnc_ptr self, AddArray_ptr array, const char** labels, FILE* out);
// The ADDs of the expression (the node's left child) with the label (one
// element) or label[i] per element; format 1 dot, 2 daVinci.
int BddEnc_dump_expr(BddEnc_ptr self, node_ptr n, const char* label, int format, FILE* out);
// The BDD as a formula over the variables, as a DAG with introduced
// defines when asked.
void BddEnc_print_bdd_wff(BddEnc_ptr self, bdd_handle f, NodeList_ptr vars, bool dag, bool indent, int column,
                          OStream_ptr out);
// The model count of the predicate and, on request, its models or formula.
void BddEnc_print_formula_info(BddEnc_ptr self, node_ptr predicate, bool show_models, bool show_formula,
                               OStream_ptr out);
// The same for the environment's encoding, framed by lines of '#'.
void BddEnc_print_formula(TarvoEnv_ptr env, node_ptr n, bool show_models, bool show_formula);
// Prime implicants of f over the layers' symbols: an array_t of lists of
// COLON(symbol, value) literals.
array_t* BddEnc_ComputePrimeImplicants(BddEnc_ptr self, const array_t* layer_names, bdd_handle f);

bdd_handle BddEnc_get_state_next_state_frozen_vars_cube(BddEnc_ptr self);
// The cube of the named current variables and of the next-state variables
// of those named under NEXT.
bdd_handle BddEnc_get_unfiltered_vars_cube(BddEnc_ptr self, Set_t vars);
// The variables of the list (a CONS list) in the cube, each followed by its
// NEXT node when with_next and that is in the cube too; a new list.
NodeList_ptr BddEnc_get_vars_in_cube(BddEnc_ptr self, bdd_handle cube, node_ptr vars, bool with_next);
NodeList_ptr BddEnc_get_vars_in_cube_NodeList(BddEnc_ptr self, bdd_handle cube, NodeList_ptr vars, bool with_next);
// As BddEnc_add_to_expr, but the choices made for sets of values are left
// as the boolean encoding gives them, unsimplified.
node_ptr BddEnc_add_to_scalar_expr(BddEnc_ptr self, add_handle f, SymbLayer_ptr det_layer);
double BddEnc_count_states_of_add(BddEnc_ptr self, add_handle f);
double BddEnc_get_minterms_of_add(BddEnc_ptr self, add_handle f);
add_handle BddEnc_apply_state_frozen_vars_mask_add(BddEnc_ptr self, add_handle f);
add_handle BddEnc_apply_input_vars_mask_add(BddEnc_ptr self, add_handle f);
add_handle BddEnc_apply_state_frozen_input_vars_mask_add(BddEnc_ptr self, add_handle f);
bdd_handle BddEnc_apply_state_frozen_input_vars_mask_bdd(BddEnc_ptr self, bdd_handle f);
bdd_handle BddEnc_pick_one_input_state_rand(BddEnc_ptr self, bdd_handle f);
void BddEnc_print_vars_in_cube(BddEnc_ptr self, bdd_handle cube, node_ptr vars, OStream_ptr out);
void BddEnc_print_set_of_state_input_pairs(BddEnc_ptr self, bdd_handle f, bool changes_only, BddEncPrintFn fn,
                                           OStream_ptr out, void* arg);
