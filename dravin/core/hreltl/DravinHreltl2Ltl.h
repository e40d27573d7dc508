// The HRELTL-to-LTL step behind a composite translation of a hybrid
// network into one monolithic machine. Its destination model is a copy of
// the monolithic machine; translating an HRELTL property discretises the
// negated formula over the network's symbols, composes the discretised
// formula's machine with the copy, ties the formula's time points to the
// network's timed steps, and returns not (the discretised LTL formula):
// the property holds when no run of the composed model is a discretised
// trace violating it.
//
// Time points: a discrete step of the network (its event is not the time
// event) happens only between two time points; a timed step never does.
#pragma once

typedef struct DravinTranslateBase_TAG* DravinTranslateBase_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;

// The composite must have translated; it is borrowed.
DravinTranslateBase_ptr DravinHreltl2Ltl_create(DravinTranslateBase_ptr composite);
DravinTranslateBase_ptr DravinHreltl2Ltl_get_trans_comp(DravinTranslateBase_ptr self);
void DravinHreltl2Ltl_destroy(DravinTranslateBase_ptr self);

// The HRELTL-to-LTL step over an HRC node without continuous variables (a
// requirements problem: declarations, no flows). Creation declares the
// node's symbols in the environment's "model" layer and copies them to the
// destination. Translating a property discretises its negation over those
// symbols, reads the result as plain LTL (discrete steps marked, time must
// elapse infinitely often and variables keep their values while it does;
// formulas over infinite-precision variables by predicate abstraction) and
// makes the discretised machine the destination model, replacing the one
// of an earlier property. The destination property is not (the
// translation of the negation); the step is never abstract.
DravinTranslateBase_ptr DravinHreltlNoContinuous2Ltl_create(TarvoEnv_ptr env, HrcNode_ptr node);
void DravinHreltlNoContinuous2Ltl_destroy(DravinTranslateBase_ptr self);
