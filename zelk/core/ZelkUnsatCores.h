// Unsat cores of validation properties: every sub-formula of the question
// (the formulas named by the property and, for possibility and entailment,
// its assertion) is guarded by a fresh boolean parameter; the parameter
// values for which the guarded conjunction is unsatisfiable form a region
// whose prime implicants are the minimal selections of sub-formulas that
// are still contradictory. Each is printed as one core with the
// sub-formulas it keeps, as text and through the validation dumper.
#pragma once

#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkValidationProp_TAG* ZelkValidationProp_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct CheckValidationPropDumper_TAG* CheckValidationPropDumper_ptr;

// The cores of a failed property; returns 0. Without `contexts`, in its
// component's context; with them (instance paths below the system, none
// for the system itself), in the whole architecture, once per instance,
// each with its heading and its own numbering.
// In discrete time the region is computed with decision diagrams (errors
// leave through the error manager); in timed and hybrid time, and for
// specifications that need the SMT solver, by the satisfiability checks of
// the time domain with the engine of `algorithm` (an algorithm code of the
// contract checks, negative for the specification's default).
int ZelkComputeUnsatCore_on_validation_prop(ZelkSpec_ptr spec, ZelkComponent_ptr component, HrcNode_ptr hrc,
                                            Olist_ptr contexts, ZelkValidationProp_ptr vprop,
                                            CheckValidationPropDumper_ptr dumper, int algorithm = -1);
// The guarding of a formula in positive and in negative position; new
// parameters are appended to the list.
node_ptr get_parameterized_formula(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params);
node_ptr get_neg_parameterized_formula(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula, Olist_ptr* params);
