// Rewriting of a property whose formula mentions input variables or next()
// (or, in the second mode, of an LTL property into an invariant) into an
// equivalent property over fresh monitor variables. The monitors live in a
// new symbol-table layer, are defined by the INIT and TRANS constraints of
// a monitor flat hierarchy, and are committed to the encodings; the
// rewritten property's machines are the product of the monitor machine
// with the original property's.
//
// Life cycle: create -> (settings) -> rewrite (once) -> the engine checks
// the rewritten property -> Prop_Rewriter_update_original_property ->
// destroy. Destroying before the update is a programming error.
#pragma once

#include "tarvo/core/prob/prop/Prop.h"

typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct Prop_Rewriter_TAG* Prop_Rewriter_ptr;

enum PropRewriteMethod { PROP_REWRITE_METHOD_STANDARD = 0, PROP_REWRITE_METHOD_DEADLOCK_FREE = 1 };
enum PropRewriteKind { PROP_REWRITE_INPUT_NEXT = 0, PROP_REWRITE_LTL_2_INVAR = 1 };
// Machines wanted for the rewritten property (bits).
enum { PROP_FSM_SCALAR = 1, PROP_FSM_BOOL = 2, PROP_FSM_BDD = 4, PROP_FSM_BE = 8 };
typedef int PropFsmKindMask;

typedef Prop_ptr (*Prop_Rewriter_rewrite_method)(Prop_Rewriter_ptr self);

struct Prop_Rewriter_TAG : EnvObject_TAG {
  Prop_ptr prop;  // the original, not owned
  int method;
  int kind;
  SymbTable_ptr st;
  bool updated;
  SymbLayer_ptr layer;
  bool layer_supplied;
  BddEnc_ptr bdd_enc;
  PropFsmKindMask fsm_kinds;
  bool monitors_visible;
  bool monitors_init_true;
  bool ltl2invar_negate;
  Prop_ptr rewritten;  // owned
  FlatHierarchy_ptr monitors;  // owned
  Prop_Rewriter_rewrite_method rewrite;
};

Prop_Rewriter_ptr Prop_Rewriter_create(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method, PropRewriteKind kind,
                                       PropFsmKindMask kinds, BddEnc_ptr bdd_enc);
Prop_Rewriter_ptr Prop_Rewriter_create_extended(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                                                PropRewriteKind kind, PropFsmKindMask kinds, BddEnc_ptr bdd_enc,
                                                SymbLayer_ptr layer);
void Prop_Rewriter_destroy(Prop_Rewriter_ptr self);
void prop_rewriter_init(Prop_Rewriter_ptr self, TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                        PropRewriteKind kind, PropFsmKindMask kinds, BddEnc_ptr bdd_enc, SymbLayer_ptr layer);
void prop_rewriter_deinit(Prop_Rewriter_ptr self);

// The rewritten property, owned by the rewriter.
Prop_ptr Prop_Rewriter_rewrite(Prop_Rewriter_ptr self);
// Copies the rewritten property's status and trace into the original.
void Prop_Rewriter_update_original_property(Prop_Rewriter_ptr self);
Prop_ptr Prop_Rewriter_get_original_property(const Prop_Rewriter_ptr self);
FlatHierarchy_ptr Prop_Rewriter_get_flat_hierarchy(const Prop_Rewriter_ptr self);

void Prop_Rewriter_make_monitor_vars_visible(Prop_Rewriter_ptr self);
void Prop_Rewriter_make_monitor_vars_invisible(Prop_Rewriter_ptr self);
void Prop_Rewriter_initialize_monitor_vars_to_true(Prop_Rewriter_ptr self);
void Prop_Rewriter_initialize_monitor_vars_to_false(Prop_Rewriter_ptr self);
void Prop_Rewriter_ltl2invar_negate_property_to_true(Prop_Rewriter_ptr self);
void Prop_Rewriter_ltl2invar_negate_property_to_false(Prop_Rewriter_ptr self);

// Whether the formula needs monitor variables before it can be checked.
bool Prop_needs_rewriting(SymbTable_ptr st, Prop_ptr prop);
