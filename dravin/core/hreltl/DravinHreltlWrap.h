// Checking an HRELTL property of a hybrid network through the composite
// translation that turns the network into one monolithic discrete model:
// the property is translated into the discrete model's terms (through the
// HRELTL-to-LTL step for every engine but BDD), the problem layer is
// committed to the encodings for the duration of the check, and an engine
// wrapper runs it. The verdict and the trace reach the property.
//
// Engine codes: 2 k-zeno, 3 SMT LTL bounded model checking over every
// loopback, 4 simple SMT bounded model checking, 5 BDD LTL model checking.
#pragma once

typedef struct DravinTranslateBase_TAG* DravinTranslateBase_ptr;
typedef struct DravinMcWrapper_TAG* DravinMcWrapper_ptr;

enum {
  DRAVIN_HRELTL_WRAP_KZENO = 2,
  DRAVIN_HRELTL_WRAP_BMC = 3,
  DRAVIN_HRELTL_WRAP_SBMC = 4,
  DRAVIN_HRELTL_WRAP_BDD = 5,
};

// Candidate mode of the k-zeno factor, bound (the BMC length or the k-zeno
// search bound) and the k-zeno engine's further limit.
struct DravinHreltlWrapAlgOpts {
  int candidate_mode;
  int bound;
  int limit;
};
typedef DravinHreltlWrapAlgOpts* DravinHreltlWrapAlgOpts_ptr;

void DravinHreltlWrapAlgOpts_init(DravinHreltlWrapAlgOpts_ptr self);

// Takes the options (a new zeroed record when null; otherwise one made with
// new, which the wrapper deletes).
DravinMcWrapper_ptr DravinHreltlWrap_create(DravinTranslateBase_ptr translation, int model_type, int engine,
                                            DravinHreltlWrapAlgOpts_ptr opts);
void DravinHreltlWrap_destroy(DravinMcWrapper_ptr self);
int DravinHreltlWrap_get_engine(DravinMcWrapper_ptr self);
const DravinHreltlWrapAlgOpts* DravinHreltlWrap_get_opts(DravinMcWrapper_ptr self);
