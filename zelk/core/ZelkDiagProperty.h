// Property diagnosis on traces: LTL formulas of the contract layer
// evaluated on stored looping traces, and explanations of a property's
// verdict on its own trace down to sub-formulas and the sub-contracts of a
// refinement. Each evaluation installs a symbol table fitting the formula
// (the component's interface, refinement problem or whole hierarchy, the
// first one the trace's language covers), asks the trace check of the
// extended engines, and puts the environment back; the decision-diagram
// manager is restarted on the way, so no BDD survives a call.
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Trace_TAG* Trace_ptr;

// Explains the property at `index` of the contract property database on
// its trace, or, with index -1, every NOT OK proof obligation and
// entailment. With `summary` only the failing lines are printed. Returns 0.
int zelkDiagProperty_debug_prop(ZelkSpec_ptr spec, int index, bool summary);
// Evaluates one property of the database (`prop` is its core property) on
// the trace and records the outcome in its OK / NOT OK trace sets; an
// outcome already recorded is printed without evaluating. 0, or 1 when the
// evaluation failed.
int zelkDiagProperty_check_formula_on_trace(ZelkSpec_ptr spec, Prop_ptr prop, Trace_ptr trace, int loopback,
                                            bool smt);
// The same for every assumption and guarantee of the database; the result
// of the last one.
int zelkDiagProperty_check_spec_on_trace(ZelkSpec_ptr spec, Trace_ptr trace, int loopback, bool smt);
// 0 when the property's formula (over the component's names) holds on the
// trace with the loopback, 1 when it does not, -1 when the check failed.
// A trace whose language does not cover the formula's is an error that
// leaves through the error manager.
int zelk_diag_prop_check_formula_on_trace(ZelkSpec_ptr spec, ZelkComponent_ptr component, Prop_ptr prop,
                                          Trace_ptr trace, int loopback, bool smt);
