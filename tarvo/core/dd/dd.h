// The core's decision-diagram layer: the environment's DDMgr, which owns the
// package manager (ADD leaves are expression nodes), and the checked BDD and
// ADD operations every other core package uses. A checked operation reports
// a failed package call through the error manager (the command unwinds) and
// otherwise returns a handle carrying one reference that the caller releases
// with bdd_free / add_free. bdd_then, bdd_else, add_then, add_else and the
// queries return no reference; *_dup adds one.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/ddOrder.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct DdkManager;
struct DdkNode;
struct MtrTreeNode;
struct array_t;
struct node;
typedef struct node* node_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

typedef struct DDMgr_TAG* DDMgr_ptr;
typedef DdkNode* bdd_handle;
typedef DdkNode* add_handle;
typedef MtrTreeNode* dd_block;
typedef DdkManager DdManager;

// A leaf operation: two leaf expressions and the environment to a leaf.
typedef node_ptr (*NPFNNE)(node_ptr, node_ptr, TarvoEnv_ptr);
// Visitors of the map/walk helpers and of the leaf walk.
typedef node_ptr (*NPFDD)(DdManager*, DdkNode*);
typedef void (*VPFDD)(DdManager*, DdkNode*);
typedef void (*VPFCVT)(void* arg, node_ptr leaf);

void Dd_init(TarvoEnv_ptr env);
void Dd_quit(TarvoEnv_ptr env);

// An interrupt stops the diagram operation under way (its node allocation
// fails and the command unwinds). A scope that changes tables step by step
// (an encoding's layer commit or removal) holds this: its operations run to
// their end and the first operation after it takes the request (a
// reordering still stops).
class DdStopDeferral {
 public:
  DdStopDeferral();
  ~DdStopDeferral();
  DdStopDeferral(const DdStopDeferral&) = delete;
  DdStopDeferral& operator=(const DdStopDeferral&) = delete;
};

// The reordering methods by name are in ddOrder.h.

// Actions of Dd_dynamic_var_ordering.
enum { DD_DYN_DISABLE = 1, DD_DYN_ENABLE = 2, DD_DYN_FORCE = 3 };
int Dd_action_str_to_enum(const char* text);     // -1 for other texts
const char* Dd_action_enum_to_str(int action);   // null for other codes

/* --------------------------------------------------- manager and output */

DDMgr_ptr DDMgr_create(TarvoEnv_ptr env);
void DDMgr_destroy(DDMgr_ptr self);
DdManager* DDMgr_get_dd_manager(const DDMgr_ptr self);
TarvoEnv_ptr DDMgr_get_environment(const DDMgr_ptr self);

int dd_checkzeroref(DDMgr_ptr dd);
unsigned int get_dd_nodes_allocated(DDMgr_ptr dd);
int dd_print_stats(TarvoEnv_ptr env, DDMgr_ptr dd, FILE* file);
int dd_printminterm(DDMgr_ptr dd, DdkNode* f);
int dd_dump_dot(DDMgr_ptr dd, int n, DdkNode** f, const char** inames, const char** onames, FILE* fp);
int dd_dump_davinci(DDMgr_ptr dd, int n, DdkNode** f, const char** inames, const char** onames, FILE* fp);
int bdd_DumpBlif(DDMgr_ptr dd, int n, DdkNode** f, char** inames, char** onames, char* model_name, FILE* fp);
int bdd_DumpBlifBody(DDMgr_ptr dd, int n, DdkNode** f, char** inames, char** onames, FILE* fp);
// A new cons list of fun's results, in list order.
node_ptr map_dd(DDMgr_ptr dd, NPFDD fun, node_ptr list);
void walk_dd(DDMgr_ptr dd, VPFDD fun, node_ptr list);
// Applies the "BDD."-prefixed options to the package's parameters; warns
// on the file about values of the wrong form and unknown names. Returns 1.
int dd_set_parameters(DDMgr_ptr dd, OptsHandler_ptr opts, FILE* file);
int Dd_set_bdd_parameters(TarvoEnv_ptr env, DDMgr_ptr dd, bool print);

/* -------------------------------------------------- variables and levels */

int dd_get_size(DDMgr_ptr dd);
int dd_get_index_at_level(DDMgr_ptr dd, int level);
int dd_get_level_at_index(DDMgr_ptr dd, int index);
int dd_set_order(DDMgr_ptr dd, int* permutation);
dd_block dd_new_var_block(DDMgr_ptr dd, int start_index, int size);
int dd_free_var_block(DDMgr_ptr dd, dd_block block);
add_handle add_new_var_with_index(DDMgr_ptr dd, int index);
add_handle add_new_var_at_level(DDMgr_ptr dd, int level);
bdd_handle bdd_new_var_with_index(DDMgr_ptr dd, int index);
int add_index(DDMgr_ptr dd, add_handle f);
int bdd_index(DDMgr_ptr dd, bdd_handle f);
int bdd_readperm(DDMgr_ptr dd, bdd_handle f);
int bdd_get_lowest_index(DDMgr_ptr dd, bdd_handle f);

/* ------------------------------------------------------------ reordering */

void dd_autodyn_enable(DDMgr_ptr dd, int method);
void dd_autodyn_disable(DDMgr_ptr dd);
int dd_reordering_status(DDMgr_ptr dd, int* method);
int dd_get_ordering_method(DDMgr_ptr dd);
int dd_reorder(DDMgr_ptr dd, int method, int minsize);
int dd_get_reorderings(DDMgr_ptr dd);
// Changes whenever a variable already in the order changes level (adding
// variables at the bottom leaves it as it is).
unsigned long dd_get_order_changes(DDMgr_ptr dd);
// The node count at which the next automatic reordering starts.
unsigned dd_get_next_reordering(DDMgr_ptr dd);
void dd_set_next_reordering(DDMgr_ptr dd, unsigned count);
int Dd_dynamic_var_ordering(TarvoEnv_ptr env, DDMgr_ptr dd, int method, int action);

/* ------------------------------------------------------------------ ADDs */

add_handle add_true(DDMgr_ptr dd);
add_handle add_false(DDMgr_ptr dd);
add_handle add_one(DDMgr_ptr dd);
add_handle add_zero(DDMgr_ptr dd);
bool add_is_true(DDMgr_ptr dd, add_handle f);
bool add_is_false(DDMgr_ptr dd, add_handle f);
bool add_is_one(DDMgr_ptr dd, add_handle f);
bool add_is_zero(DDMgr_ptr dd, add_handle f);
add_handle add_then(DDMgr_ptr dd, add_handle f);
add_handle add_else(DDMgr_ptr dd, add_handle f);
void add_ref(add_handle f);
void add_deref(add_handle f);
add_handle add_dup(add_handle f);
void add_free(DDMgr_ptr dd, add_handle f);
add_handle add_leaf(DDMgr_ptr dd, node_ptr leaf);
bool add_isleaf(add_handle f);
node_ptr add_get_leaf(DDMgr_ptr dd, add_handle f);
add_handle add_build(DDMgr_ptr dd, int index, add_handle t, add_handle e);
int add_size(DDMgr_ptr dd, add_handle f);
double add_count_minterm(DDMgr_ptr dd, add_handle f, int nvars);
node_ptr add_value(DDMgr_ptr dd, add_handle f);
void add_walkleaves(DDMgr_ptr dd, VPFCVT fun, add_handle f);

add_handle add_to_bdd(DDMgr_ptr dd, add_handle f);
add_handle bdd_to_add(DDMgr_ptr dd, bdd_handle f);
add_handle bdd_to_01_add(DDMgr_ptr dd, bdd_handle f);
add_handle add_and(DDMgr_ptr dd, add_handle a, add_handle b);
add_handle add_or(DDMgr_ptr dd, add_handle a, add_handle b);
add_handle add_xor(DDMgr_ptr dd, add_handle a, add_handle b);
add_handle add_not(DDMgr_ptr dd, add_handle a);
add_handle add_xnor(DDMgr_ptr dd, add_handle a, add_handle b);
add_handle add_implies(DDMgr_ptr dd, add_handle a, add_handle b);
add_handle add_iff(DDMgr_ptr dd, add_handle a, add_handle b);
void add_and_accumulate(DDMgr_ptr dd, add_handle* a, add_handle b);
void add_or_accumulate(DDMgr_ptr dd, add_handle* a, add_handle b);
add_handle add_apply(DDMgr_ptr dd, NPFNNE op, add_handle a, add_handle b);
add_handle add_monadic_apply(DDMgr_ptr dd, NPFNNE op, add_handle a);
add_handle add_ifthenelse(DDMgr_ptr dd, add_handle i, add_handle t, add_handle e);
add_handle add_if_then(DDMgr_ptr dd, add_handle i, add_handle t);
add_handle add_cube_diff(DDMgr_ptr dd, add_handle a, add_handle b);
add_handle add_permute(DDMgr_ptr dd, add_handle f, int* permutation);
add_handle add_support(DDMgr_ptr dd, add_handle f);
add_handle add_simplify_assuming(DDMgr_ptr dd, add_handle f, add_handle care);
add_handle add_exist_abstract(DDMgr_ptr dd, add_handle f, bdd_handle cube);
bdd_handle add_to_bdd_strict_threshold(DDMgr_ptr dd, add_handle f, int k);

/* ------------------------------------------------------------------ BDDs */

bdd_handle bdd_true(DDMgr_ptr dd);
bdd_handle bdd_false(DDMgr_ptr dd);
bool bdd_is_true(DDMgr_ptr dd, bdd_handle f);
bool bdd_isnot_true(DDMgr_ptr dd, bdd_handle f);
bool bdd_is_false(DDMgr_ptr dd, bdd_handle f);
bool bdd_isnot_false(DDMgr_ptr dd, bdd_handle f);
void bdd_ref(bdd_handle f);
void bdd_deref(bdd_handle f);
bdd_handle bdd_dup(bdd_handle f);
void bdd_free(DDMgr_ptr dd, bdd_handle f);
bdd_handle bdd_then(DDMgr_ptr dd, bdd_handle f);
bdd_handle bdd_else(DDMgr_ptr dd, bdd_handle f);
bool bdd_iscomplement(DDMgr_ptr dd, bdd_handle f);
bool bdd_isleaf(bdd_handle f);
int bdd_ref_count(DDMgr_ptr dd, bdd_handle f);
int bdd_size(DDMgr_ptr dd, bdd_handle f);

bdd_handle bdd_not(DDMgr_ptr dd, bdd_handle f);
bdd_handle bdd_and(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
bdd_handle bdd_or(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
bdd_handle bdd_xor(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
bdd_handle bdd_iff(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
bdd_handle bdd_imply(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
void bdd_and_accumulate(DDMgr_ptr dd, bdd_handle* a, bdd_handle b);
void bdd_or_accumulate(DDMgr_ptr dd, bdd_handle* a, bdd_handle b);
bdd_handle bdd_forsome(DDMgr_ptr dd, bdd_handle f, bdd_handle cube);
bdd_handle bdd_forall(DDMgr_ptr dd, bdd_handle f, bdd_handle cube);
bdd_handle bdd_and_abstract(DDMgr_ptr dd, bdd_handle a, bdd_handle b, bdd_handle cube);
bdd_handle bdd_permute(DDMgr_ptr dd, bdd_handle f, int* permutation);
bdd_handle bdd_simplify_assuming(DDMgr_ptr dd, bdd_handle f, bdd_handle care);
bdd_handle bdd_minimize(DDMgr_ptr dd, bdd_handle f, bdd_handle care);
bdd_handle bdd_cofactor(DDMgr_ptr dd, bdd_handle f, bdd_handle g);
bdd_handle bdd_ite(DDMgr_ptr dd, bdd_handle i, bdd_handle t, bdd_handle e);
bdd_handle bdd_support(DDMgr_ptr dd, bdd_handle f);
bdd_handle bdd_compose(DDMgr_ptr dd, bdd_handle f, bdd_handle g, int v);
bdd_handle bdd_swap_variables(DDMgr_ptr dd, bdd_handle f, bdd_handle* x, bdd_handle* y, int n);
bdd_handle bdd_cube_diff(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
bdd_handle bdd_cube_union(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
bdd_handle bdd_cube_intersection(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
bdd_handle bdd_make_prime(DDMgr_ptr dd, bdd_handle cube, bdd_handle f);
bdd_handle bdd_largest_cube(DDMgr_ptr dd, bdd_handle f, int* length);
bdd_handle bdd_compute_essentials(DDMgr_ptr dd, bdd_handle f);
bdd_handle bdd_pick_one_minterm(DDMgr_ptr dd, bdd_handle f, bdd_handle* vars, int n);
bdd_handle bdd_pick_one_minterm_rand(DDMgr_ptr dd, bdd_handle f, bdd_handle* vars, int n);
bdd_handle bdd_between(DDMgr_ptr dd, bdd_handle f_min, bdd_handle f_max);
bdd_handle bdd_get_one_sparse_sat(DDMgr_ptr dd, bdd_handle f);
bdd_handle bdd_compute_prime_low(DDMgr_ptr dd, bdd_handle f, bdd_handle low);
// An array_t of referenced prime BDDs covering low (the array owns them).
array_t* bdd_compute_primes_low(DDMgr_ptr dd, bdd_handle f, bdd_handle low);
array_t* bdd_compute_primes(DDMgr_ptr dd, bdd_handle f);

int bdd_entailed(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
int bdd_leq(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
int bdd_intersected(DDMgr_ptr dd, bdd_handle a, bdd_handle b);
double bdd_count_minterm(DDMgr_ptr dd, bdd_handle f, int nvars);
// 1 when the assignment (values by variable index) satisfies f.
int calculate_bdd_value(DDMgr_ptr dd, bdd_handle f, int* values);
// 0 on success, 1 when the package failed (after a message).
int bdd_pick_all_terms(DDMgr_ptr dd, bdd_handle f, bdd_handle* vars, int n, bdd_handle* result, int size);
