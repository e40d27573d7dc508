// Model-checking wrappers: check a property of a hybrid model on a
// translated model. The wrapper carries the property along its translation
// into the destination environment, runs the engine there quietly (nothing
// on the standard output, traces printed by the empty plug-in), copies the
// verdict back (a counterexample of an abstraction leaves the property
// unchecked), maps the counterexample back through the translation's map
// and prints the result. The engine call is the one virtual operation
// concrete wrappers supply; the monolithic wrapper is their base.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct lsLinkedList_TAG* lsList;
typedef struct DravinTranslateBase_TAG* DravinTranslateBase_ptr;
typedef struct DravinMcWrapper_TAG* DravinMcWrapper_ptr;

// `model_type`: the kind of the source hybrid model (1 hybrid, 2 discrete).
DravinMcWrapper_ptr DravinMcWrapper_create(DravinTranslateBase_ptr translation, int model_type);
// Initialised when the SMT model of the translation's destination was built.
DravinMcWrapper_ptr DravinMcWrapMono_create(DravinTranslateBase_ptr translation, int model_type);
void DravinMcWrapper_destroy(DravinMcWrapper_ptr self);
void DravinMcWrapMono_destroy(DravinMcWrapper_ptr self);
bool DravinMcWrapper_is_initialized(const DravinMcWrapper_ptr self);
int DravinMcWrapper_get_model_type(const DravinMcWrapper_ptr self);
DravinTranslateBase_ptr DravinMcWrapper_get_translation(const DravinMcWrapper_ptr self);
// 0 when the property was checked (or had a verdict already), 1 when the
// engine failed (the property then stays unchecked, no trace is copied).
int DravinMcWrapper_call_mc(DravinMcWrapper_ptr self, Prop_ptr prop);
// Set (to a non-null value) in the source environment whenever a
// counterexample found on an abstract destination left a property
// unchecked; the caller clears it to tell its checks apart.
#define DRAVIN_ABSTRACT_COUNTEREXAMPLE "dravin.abstract_counterexample"
// Each property in list order; the first failure is returned at once.
int DravinMcWrapper_call_mc_list(DravinMcWrapper_ptr self, lsList props);
