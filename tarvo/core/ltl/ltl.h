// LTL checking with BDDs by the tableau method: the negated formula becomes
// a tableau module, flattened into a fresh symbol-table layer and committed
// to the encodings; its machine is multiplied with the model's; the
// property fails exactly when the product has an initial state on a fair
// path (Emerson-Lei, or the compassion algorithm when the product has
// compassion constraints). A failing property gets a lasso counterexample
// with the tableau variables removed.
#pragma once

#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/prob/prop/Prop.h"

struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct OStream_TAG* OStream_ptr;

typedef struct Ltl_StructCheckLtlSpec_TAG* Ltl_StructCheckLtlSpec_ptr;

// Registers the LTL checker with the property verification.
void Ltl_Init(TarvoEnv_ptr env);

void Ltl_CheckLtlSpec(TarvoEnv_ptr env, Prop_ptr prop);

Ltl_StructCheckLtlSpec_ptr Ltl_StructCheckLtlSpec_create(TarvoEnv_ptr env, Prop_ptr prop);
void Ltl_StructCheckLtlSpec_destroy(Ltl_StructCheckLtlSpec_ptr self);
void Ltl_StructCheckLtlSpec_set_oreg2smv(Ltl_StructCheckLtlSpec_ptr self, Ltl2SmvTranslator translator);
void Ltl_StructCheckLtlSpec_set_ltl2smv(Ltl_StructCheckLtlSpec_ptr self, Ltl2SmvTranslator translator);
void Ltl_StructCheckLtlSpec_set_negate_formula(Ltl_StructCheckLtlSpec_ptr self, bool negate);
void Ltl_StructCheckLtlSpec_set_do_rewriting(Ltl_StructCheckLtlSpec_ptr self, bool rewrite);
// Whether the build takes the conjuncts G(psi) of the searched formula, psi
// a formula of one step (current state, inputs, next values of state
// variables), off the tableau and into the product as constraints (psi a
// transition constraint, or a state constraint when it reads one state
// only): the product's fair paths are the same. Off by default (the
// counterexamples then are those of the full tableau).
void Ltl_StructCheckLtlSpec_set_split_invariants(Ltl_StructCheckLtlSpec_ptr self, bool split);
// With a PSL property, the first translator receives the PSL formula as
// written (no conversion to core syntax, no define expansion): for
// translators that read PSL themselves. Off by default.
void Ltl_StructCheckLtlSpec_set_oreg_reads_psl(Ltl_StructCheckLtlSpec_ptr self, bool reads_psl);
// The object's own values (not copies); invalid once the object is gone.
bdd_handle Ltl_StructCheckLtlSpec_get_s0(Ltl_StructCheckLtlSpec_ptr self);
node_ptr Ltl_StructCheckLtlSpec_get_outspec(Ltl_StructCheckLtlSpec_ptr self);
SymbTable_ptr Ltl_StructCheckLtlSpec_get_symb_table(Ltl_StructCheckLtlSpec_ptr self);
BddFsm_ptr Ltl_StructCheckLtlSpec_get_fsm(Ltl_StructCheckLtlSpec_ptr self);
BddEnc_ptr Ltl_StructCheckLtlSpec_get_bdd_enc(Ltl_StructCheckLtlSpec_ptr self);
// The tableau hierarchy as a boolean expression machine, made on the first
// call and owned by the object; null before a successful build.
SexpFsm_ptr Ltl_StructCheckLtlSpec_get_sexp_fsm(Ltl_StructCheckLtlSpec_ptr self);
// s0 with the tableau variables quantified away (new reference).
bdd_handle Ltl_StructCheckLtlSpec_get_clean_s0(Ltl_StructCheckLtlSpec_ptr self);
void Ltl_StructCheckLtlSpec_build(Ltl_StructCheckLtlSpec_ptr self, bool safety);
void Ltl_StructCheckLtlSpec_check(Ltl_StructCheckLtlSpec_ptr self);
void Ltl_StructCheckLtlSpec_print_result(Ltl_StructCheckLtlSpec_ptr self);
Trace_ptr Ltl_StructCheckLtlSpec_build_counter_example(Ltl_StructCheckLtlSpec_ptr self, NodeList_ptr symbols);
void Ltl_StructCheckLtlSpec_explain(Ltl_StructCheckLtlSpec_ptr self, NodeList_ptr symbols);

// Adds the tableau of `formula` (in `context`) to `hierarchy`, its
// variables declared in `layer`. A TRUE formula adds nothing.
void Ltl_spec_to_hierarchy(TarvoEnv_ptr env, node_ptr formula, node_ptr context, Ltl2SmvTranslator translator,
                           SymbLayer_ptr layer, FlatHierarchy_ptr hierarchy);

// The same with the safety translator, which also hands back (through
// `user_data`, a node_ptr*) the formula that holds exactly when some
// tableau variable is true.
void Ltl_spec_to_hierarchy_safety(TarvoEnv_ptr env, node_ptr formula, node_ptr context,
                                  Ltl2SmvSafetyTranslator translator, SymbLayer_ptr layer,
                                  FlatHierarchy_ptr hierarchy, void* user_data);

void print_ltlspec(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format);

// Fair states under justice and compassion (new reference; empty when no
// fair computation exists), and a lasso witness [s0, i1, s1, ..., sn] in
// path order whose last state equals an earlier one.
bdd_handle feasible(BddFsm_ptr fsm, BddEnc_ptr enc);
// The initial states from which a computation meeting every justice set
// and every compassion pair starts (new reference).
bdd_handle fair_initial_states(BddFsm_ptr fsm, BddEnc_ptr enc);
node_ptr witness(BddFsm_ptr fsm, BddEnc_ptr enc, bdd_handle feasible_states);
// Compassion (strong fairness) as justice: for each pair (p, q) of the
// list, in order, a boolean monitor m named `prefix` and its index is
// declared in the layer and added to the hierarchy, whose TRANS gets
// m -> next(m) and m -> !p: m may turn true at any step and then stays,
// only where p does not hold. Returns the justice formulas q | m in list
// order. A path meets (p, q) (p finitely often or q infinitely often)
// exactly when some run of its monitors meets q | m infinitely often.
node_ptr Ltl_compassion_monitors(TarvoEnv_ptr env, SymbLayer_ptr layer, FlatHierarchy_ptr h, node_ptr compassion,
                                 const char* prefix);
