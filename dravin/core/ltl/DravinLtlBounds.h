// Candidate values for the factor of the k-zeno check: numbers a time step
// of a hybrid network may have to reach before a predicate of the model
// changes its truth value.
//
//   mode 0: the number 1
//   mode 1: the weak bound (constants of invariants and transitions), then 1
//   mode 2: the weak bound, 1, then the model bound
//
// Results are new lists of expressions of the source environment of the
// hybrid-to-discrete step (the caller destroys the list, not the nodes).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct DravinTranslateBase_TAG* DravinTranslateBase_ptr;
typedef struct DravinLtlBounds_TAG* DravinLtlBounds_ptr;

DravinLtlBounds_ptr DravinLtlBounds_create(DravinTranslateBase_ptr hyb2disc);
void DravinLtlBounds_destroy(DravinLtlBounds_ptr self);
Olist_ptr DravinLtlBounds_compute_bound(DravinLtlBounds_ptr self, int mode);
// The constants of every process's invariant and transition relation (and
// the frozen variables they read): every non-integer member in first-seen
// order, then the largest integer.
Olist_ptr DravinLtlBounds_compute_weak_bound(DravinLtlBounds_ptr self);
// The crossing times of the linear predicates over continuous variables in
// every mode of every process, without repetitions.
Olist_ptr DravinLtlBounds_compute_bound_model(DravinLtlBounds_ptr self);
