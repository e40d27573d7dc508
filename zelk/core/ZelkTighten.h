// Tightening of contract refinements. The formulas to tighten (top-down:
// the parent's assumption and the sub-contracts' guarantees, weakened;
// bottom-up: the parent's guarantee and the sub-contracts' assumptions,
// strengthened) are rewritten by fixed templates into formulas over fresh
// boolean parameters, one candidate per valuation. The valuations under
// which every refinement proof obligation stays unsatisfiable form a
// region; each of its minimal parameter sets gives one tightened parent
// contract and tightened sub-contracts, printed by the tightening dumper.
// A script generator writes, for every refined contract, command scripts
// that check, tighten and check again.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;

enum { ZELK_TIGHTEN_TOP_DOWN = 0, ZELK_TIGHTEN_BOTTOM_UP = 1 };

typedef struct TightenContractRefinemDumper_TAG* TightenContractRefinemDumper_ptr;
TightenContractRefinemDumper_ptr TightenContractRefinemDumper_create(ZelkSpec_ptr spec, ZelkOutputMgr_ptr output);
void TightenContractRefinemDumper_destroy(TightenContractRefinemDumper_ptr self);
// With a prefix, each result is also written as a whole specification with
// the tightened contracts in place, to "<prefix><result number>.jov".
void TightenContractRefinemDumper_set_spec_prefix(TightenContractRefinemDumper_ptr self, const char* prefix);
void TightenContractRefinemDumper_begin(TightenContractRefinemDumper_ptr self);
void TightenContractRefinemDumper_end(TightenContractRefinemDumper_ptr self);
void TightenContractRefinemDumper_print_input_contract(TightenContractRefinemDumper_ptr self, node_ptr contract,
                                                      node_ptr component, const char* approach);
void TightenContractRefinemDumper_start_tighten_contracts(TightenContractRefinemDumper_ptr self);
void TightenContractRefinemDumper_end_tighten_contracts(TightenContractRefinemDumper_ptr self);
void TightenContractRefinemDumper_print_tighten_contract(TightenContractRefinemDumper_ptr self, node_ptr contract,
                                                        node_ptr subcomponent, node_ptr formula, bool is_subcontract,
                                                        bool is_assumption);

// More than this many parameters and the templates stop applying.
enum { ZELK_TIGHTEN_PARAMETER_LIMIT = 350 };
// The strengthening and weakening templates; new parameters are created in
// the table's name space and appended to the list.
node_ptr fstrengthen(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params);
node_ptr fweaken(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params);

// Structural equality of two formulas: two null nodes are equal, one null
// is not; a leaf is equal only to itself, an atom to an atom of the same
// name; any other node needs the same type and equal children.
bool nodes_are_equal_rec(TarvoEnv_ptr env, node_ptr a, node_ptr b);

// One tightening of a refined contract of the component; returns 0. With
// `share`, the refinements of the component's other contracts that share a
// refining sub-contract must stay valid too.
int ZelkTightenContractRefinem_tighten_contract(ZelkSpec_ptr spec, ZelkContract_ptr contract,
                                                ZelkComponent_ptr component, int approach, bool share,
                                                TightenContractRefinemDumper_ptr dumper);
// Writes the scripts of every refined contract, from the system component
// down; 0, or 1 when a script could not be written.
int ZelkTightenContractRefinem_generate_script(ZelkSpec_ptr spec, const char* file, bool share);
