// The SMV-to-AIG converter: a boolean machine and one property (an
// invariant or an LTL formula) become an and-inverter graph in an AIGER
// structure. Step 0 of the graph is a pre-initial step: the latch
// `__aig_initialized__` tells whether the model has left it, the latch
// `__aig_model_valid__` whether the path so far satisfies INIT, INVAR and
// TRANS, and the next value of every ordinary state variable is chosen by a
// fresh input ("__aig_next_" and the variable's name). Invariants become one
// bad-state property, LTL formulas (through their tableau) one justice
// property. A model that was read from AIGER (the environment holds an
// AIGER-to-SMV converter) is copied literal for literal instead.
#pragma once

#include <cstdio>

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct aiger aiger;

typedef struct Smv2Aig_TAG* Smv2Aig_ptr;

Smv2Aig_ptr Smv2Aig_create(BddEnc_ptr enc, BoolSexpFsm_ptr fsm);
void Smv2Aig_destroy(Smv2Aig_ptr self);

// Called once, before the conversion; prop is an invariant or LTL property.
void Smv2Aig_set_property(Smv2Aig_ptr self, Prop_ptr prop);

// The AIGER structure (owned by the converter); converts on the first call.
aiger* Smv2Aig_get_aiger_manager(Smv2Aig_ptr self);
// Writes the structure (binary or ASCII); nonzero on success. The binary
// form re-encodes the structure in place.
int Smv2Aig_dump(Smv2Aig_ptr self, FILE* out, bool binary);

// The variable of a literal, in the converter's numbering or, with
// `reencoded`, in the re-encoded one (inputs, then latches). Prints
// "Error: %u (%d)" and answers null for an unknown literal.
node_ptr Smv2Aig_lit_to_var(Smv2Aig_ptr self, unsigned lit, bool reencoded);
node_ptr Smv2Aig_lit_to_var_internal(Smv2Aig_ptr self, unsigned lit, bool reencoded);
// The literal recorded for a variable, 0 when none (no conversion run).
unsigned Smv2Aig_var_to_lit(Smv2Aig_ptr self, node_ptr var);
// Monitor and tableau variables of the converter, which traces leave out.
bool Smv2Aig_is_variable_aux(Smv2Aig_ptr self, node_ptr var);
bool Smv2Aig_is_from_aiger(Smv2Aig_ptr self);
TarvoEnv_ptr Smv2Aig_get_environment(Smv2Aig_ptr self);

// Writes AIGER files ("aig" binary, "aag" ASCII) into `dir` ("." when
// null): with a name, this converter as "dir/name.ext"; otherwise one file
// per property of `props` (an Olist of Prop_ptr), "dir/base_invar_N.ext" or
// "dir/base_ltl_N.ext". Returns the written file names (caller owns the
// list and the strings).
Olist_ptr Smv2Aig_write_aig(Smv2Aig_ptr self, bool binary, const char* name, const char* dir, const char* base,
                            Olist_ptr props);
