// Translation of a compiled contract specification into module hierarchies
// of the core: the interface of one component, the refinement problem of a
// component (the component and one level of subcomponents with their
// connections), or the whole architecture; wrapped into an environment
// module "main" and dumped as a model.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/node.h"

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
struct st_table;
typedef st_table* hash_ptr;

typedef struct Zelk2Hrc_TAG* Zelk2Hrc_ptr;

// `component` names the component to translate; (node_ptr)-1 stands for the
// system component.
#define ZELK2HRC_SYSTEM ((node_ptr)(intptr_t)-1)
Zelk2Hrc_ptr Zelk2Hrc_create(ZelkSpec_ptr spec, node_ptr component);
void Zelk2Hrc_destroy(Zelk2Hrc_ptr self);

// Leaf component name -> implementation file (taken over).
void Zelk2Hrc_set_component2impl_file(Zelk2Hrc_ptr self, hash_ptr map);
hash_ptr Zelk2Hrc_get_component2impl_file(const Zelk2Hrc_ptr self);

void Zelk2Hrc_set_process_contracts(Zelk2Hrc_ptr self);
void Zelk2Hrc_unset_process_contracts(Zelk2Hrc_ptr self);
bool Zelk2Hrc_is_process_contracts(const Zelk2Hrc_ptr self);
void Zelk2Hrc_set_process_norm_guarantee(Zelk2Hrc_ptr self);

// Each build replaces the translator's root and returns a deep copy the
// caller owns.
HrcNode_ptr Zelk2Hrc_build_interface_problem_hrc(Zelk2Hrc_ptr self);
HrcNode_ptr Zelk2Hrc_build_refinement_problem_hrc(Zelk2Hrc_ptr self);
HrcNode_ptr Zelk2Hrc_do(Zelk2Hrc_ptr self, bool unused);
HrcNode_ptr Zelk2Hrc_get_hrc_node(Zelk2Hrc_ptr self, bool unused);
// Whether the last build is a network of the hybrid language (a system
// implementation in hybrid time with hybrid-language leaves or hybrid
// contracts), which the dump writes in that language.
bool Zelk2Hrc_is_hybrid_model(const Zelk2Hrc_ptr self);
// The module hierarchy of a satisfiability problem of `kind` (a
// ZelkSatProblemKind) for the component, as the satisfiability check
// wants it (ZelkSatProblemBuilder): false when building it failed.
bool Zelk2Hrc_build_problem_hrc(ZelkSpec_ptr spec, ZelkComponent_ptr component, int kind, HrcNode_ptr* hrc,
                                bool* network);
// Writes the driving environment around the root as a model; 1 when nothing
// was built, 2 (errno telling why) when the text could not be written.
int Zelk2Hrc_dump(Zelk2Hrc_ptr self, FILE* out);
