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

// The composite must have translated; it is borrowed.
DravinTranslateBase_ptr DravinHreltl2Ltl_create(DravinTranslateBase_ptr composite);
DravinTranslateBase_ptr DravinHreltl2Ltl_get_trans_comp(DravinTranslateBase_ptr self);
void DravinHreltl2Ltl_destroy(DravinTranslateBase_ptr self);
