// Sets of fault configurations as decision diagrams over fault variables:
// prime implicants as implicant trees (TRUE, EQUAL(variable, value) or AND
// of trees), subsumption, minimal cut sets, upward closure, evaluation on a
// BDD machine, and the expression utilities the safety layer shares.
//
// Variable lists are cons lists of variable expressions, expanded in list
// order; implicant sets are `Set_t`s of shared implicant trees; prime sets
// are `Set_t`s of referenced 0/1 ADD cubes.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
typedef DdkNode* add_handle;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct Set_TAG* Set_t;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

/* ------------------------------------------------------ prime implicants */

Set_t compute_primes(BddEnc_ptr enc, add_handle f);
// Releases every prime ADD of `primes` (not the set itself).
Set_t build_primes_set(BddEnc_ptr enc, Set_t primes, node_ptr vars, add_handle mask, bdd_handle consistency);
node_ptr generate_tree(BddEnc_ptr enc, bdd_handle f, node_ptr assignments, node_ptr vars, bdd_handle consistency);
void insert_tree_set(BddEnc_ptr enc, node_ptr expr, Set_t* set);
add_handle compute_add_positive_primes(BddEnc_ptr enc, node_ptr vars, add_handle f);
add_handle ImplicantTree2Add(BddEnc_ptr enc, node_ptr tree);
bool is_consistent_add(BddEnc_ptr enc, add_handle a, add_handle b);
bool is_consistent_bdd(BddEnc_ptr enc, bdd_handle a, bdd_handle b);
bdd_handle get_mask_on_vars(BddEnc_ptr enc, node_ptr vars);
// Releases every ADD of a prime set and the set.
void release_primes_set(BddEnc_ptr enc, Set_t primes);

/* ------------------------------------------------------------ subsumption */

// Whether implicant b subsumes implicant a (every literal of b is in a).
bool subsumed_elem(node_ptr a, node_ptr b);
Set_t simplify_implicant_set(Set_t set);
bool is_subsumed_order(BddEnc_ptr enc, node_ptr implicant, Set_t set, node_ptr vars, add_handle mask);
Set_t simplify_implicant_set_order(BddEnc_ptr enc, Set_t set, node_ptr vars, add_handle mask);

/* --------------------------------------------------------------- cut sets */

void ComputeMinimalCutSets(BddEnc_ptr enc, bdd_handle cut_sets, node_ptr vars, bdd_handle cube, bdd_handle* result);
bdd_handle WidenedCutSets(BddEnc_ptr enc, node_ptr vars, bdd_handle set);
bdd_handle WidenedCutSetsNM(BddEnc_ptr enc, node_ptr vars, bdd_handle set);

/* ------------------------------------------------------------- evaluation */

void EvaluateSpecFsm(BddFsm_ptr fsm, node_ptr expr, bdd_handle* result);
void EvaluateCtlSpecFsm(BddFsm_ptr fsm, node_ptr formula, bdd_handle* result);

/* ------------------------------------------------------ expression utils */

// Appends the printed expression to `buf`, never beyond `limit` characters.
void my_sprint_node(TarvoEnv_ptr env, char* buf, int limit, node_ptr expr);
node_ptr string2node(BddEnc_ptr enc, const char* name);
int retrieve_var_value(node_ptr var, node_ptr tree, node_ptr* value);
node_ptr get_var_from_string(TarvoEnv_ptr env, const char* name);
char* get_define_body_string(SymbTable_ptr st, const char* name);
// Appends the ATOM and DOT nodes of the formula, left to right (a new list
// when none is given); with `skip_negated`, NOT of a DOT adds nothing.
NodeList_ptr formula_get_leaves(node_ptr formula, bool skip_negated, NodeList_ptr list);
NodeList_ptr formula_get_variables(TarvoEnv_ptr env, node_ptr formula, NodeList_ptr list);
node_ptr get_minimal_cutsets_dnf(TarvoEnv_ptr env, node_ptr formula);
node_ptr gen_count_expr(TarvoEnv_ptr env, node_ptr list, int bound);
