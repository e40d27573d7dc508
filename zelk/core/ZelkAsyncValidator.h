// Self-check of the asynchronous composition: for every contract, witness
// traces are built with and without stuttering, stutter steps are removed
// or inserted, and the rewritten and the plain guarantee must agree on
// them; then the SMV encoding of the guarantee (its tableau rewritten for
// stuttering, under the SMV frame condition) must have no run that
// violates the LTL rewriting.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;

// 0, or the first non-zero result of a component in specification order.
int ZelkAsyncValidator_validate_arch(ZelkSpec_ptr spec);
// 0 when every contract passes both checks, 1 at the first one that fails.
int ZelkAsyncValidator_validate_component(ZelkSpec_ptr spec, ZelkComponent_ptr component);
// The trace check of one contract, with the working copy made and removed
// around it.
int ZelkAsyncValidator_validate_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract);

// Whether `formula` holds on the lasso `trace` from its first step, the
// formula's symbols read in the context of `component`'s instance: 0 holds,
// 1 does not, -1 cannot be decided (no loop, or an operator this check does
// not evaluate). A predicate reading values at the next step where one
// condition holds (x @F~ c) is read as X (!c U (c & P[x])).
int ZelkAsyncValidator_check_on_trace(ZelkSpec_ptr spec, ZelkComponent_ptr component, Trace_ptr trace,
                                      node_ptr formula);

// Test-only: replaces the stuttering rewrite used by the check (nullptr
// restores the real one), so that a broken rewrite can be shown to be caught.
typedef node_ptr (*ZelkAsyncValidator_rewrite_fn)(ZelkComponent_ptr component, node_ptr formula);
void ZelkAsyncValidator_set_rewrite_hook(ZelkAsyncValidator_rewrite_fn fn);

// Test-only: replaces the SMV frame condition added to the stuttered
// tableau (nullptr restores the real one), so that a broken frame
// condition can be shown to be caught.
typedef void (*ZelkAsyncValidator_frame_fn)(ZelkComponent_ptr component, HrcNode_ptr node, node_ptr stutter);
void ZelkAsyncValidator_set_frame_hook(ZelkAsyncValidator_frame_fn fn);
