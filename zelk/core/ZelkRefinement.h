// Refinement proof obligations: the implementation obligation of a refined
// contract and one environment obligation per refining subcontract, as
// formulas that must be unsatisfiable; the refining subcontracts with
// instance-qualified names; the obligations' property names, their entry in
// the contract property database, and the files they are written to.
#pragma once

typedef struct OutFile_TAG* OutFile_ptr;

#include <cstdio>

#include "tarvo/core/utils/node.h"

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Set_TAG* Set_t;
typedef struct st_table* hash_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;

enum { ZELK_PO_IMPLEMENTATION = 1, ZELK_PO_ENVIRONMENT = 2 };

node_ptr ZelkRefinement_build_PO_implementation(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                ZelkContract_ptr contract, node_ptr context, Olist_ptr subcontracts);
node_ptr ZelkRefinement_build_PO_environment(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                             ZelkContract_ptr subcontract, node_ptr context, Olist_ptr subcontracts);
// New list of new contracts (identifier inst.c, contextualised assumption
// and normalised guarantee); the caller destroys both.
Olist_ptr ZelkRefinement_get_subcontracts_contextualized(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                         ZelkContract_ptr contract);
// The same for the leaf contracts reached through the REFINEDBY clauses
// below the contract; `leaves` (updated in place, NULL is the empty set)
// receives their identifiers qualified by the whole instance path.
Olist_ptr ZelkRefinement_get_leaf_subcontracts_contextualized(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                              ZelkContract_ptr contract, Set_t* leaves);
void ZelkRefinement_destroy_subcontracts(Olist_ptr subcontracts);
// The contract's REFINEDBY clause grouped by the component type of each
// member's instance: type name -> set of the bare contract names it
// contributes (once each). A new map and new sets, freed by the caller
// (ZelkRefinement_free_grouped_refinement).
hash_ptr ZelkRefinement_get_contract_refinement_grouped_by_comp_type(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                                     ZelkContract_ptr contract);
void ZelkRefinement_free_grouped_refinement(hash_ptr grouped);

node_ptr ZelkRefinement_construct_proof_oblig_name_prop(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                        ZelkContract_ptr contract, ZelkContract_ptr subcontract,
                                                        node_ptr context, int kind);
void ZelkRefinement_add_proof_oblig_property(ZelkSpec_ptr spec, node_ptr formula, ZelkComponent_ptr component,
                                             ZelkContract_ptr contract, ZelkContract_ptr subcontract, node_ptr context,
                                             int kind);
void ZelkRefinement_prepare_and_add_proof_oblig_prop(ZelkSpec_ptr spec, node_ptr formula, ZelkComponent_ptr component,
                                                     ZelkContract_ptr contract, ZelkContract_ptr subcontract, int kind,
                                                     node_ptr context, int verdict, bool no_trace);

// What names an obligation file.
struct ZelkProofObligDescriptor {
  ZelkContract_ptr contract;
  ZelkContract_ptr subcontract;  // none for an implementation obligation
  const char* kind;              // "i" or "e"
  const char* spec_file;
};
// "<prefix>_<n><ext>", the counter advanced; *path receives the name (the
// caller frees it). Never overwrites an existing file. The file is written
// completely or not at all: the caller commits it (OutFile_commit).
OutFile_ptr ZelkRefinement_open_file_with_counter(TarvoEnv_ptr env, const char* prefix, unsigned* counter,
                                                 const char* ext, char** path);
OutFile_ptr ZelkRefinement_open_file_for_proof_obligation(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                         const char* ext, char** path,
                                                         const ZelkProofObligDescriptor* descriptor);

// A copy of the component's symbol table (same layers, classes and
// insertion policies) without the left sides of its connections; defines
// get their flattened bodies with the connections applied. Owned by the
// caller (ZelkSymbTable_destroy).
SymbTable_ptr Zelk_Refinement_compute_symb_table(ZelkComponent_ptr component);
