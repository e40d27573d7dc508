// Engine wrappers over the monolithic discrete model of a hybrid network:
// BDD LTL model checking, SMT bounded model checking of LTL under a
// non-Zeno fairness condition, and the k-zeno check. Each checks at
// creation whether the translation's options allow its engine (printing
// why not and staying not initialised when they do not) and runs through
// DravinMcWrapper_call_mc, which copies the verdict back and maps the
// trace to the source model. The `_from_hreltl` forms take an HRELTL-to-LTL
// step and read the hybrid chain from its composite.
#pragma once

#include <cstdio>

typedef struct DravinTranslateBase_TAG* DravinTranslateBase_ptr;
typedef struct DravinMcWrapper_TAG* DravinMcWrapper_ptr;
typedef struct Prop_TAG* Prop_ptr;

DravinMcWrapper_ptr DravinLtlBddWrap_create_from_hreltl(DravinTranslateBase_ptr translation, int model_type);
void DravinLtlBddWrap_destroy(DravinMcWrapper_ptr self);

// mode 1: every loopback; mode 2: simple bounded model checking, which the
// SMT engine answers with the same search.
DravinMcWrapper_ptr DravinLtlBmcWrap_create(DravinTranslateBase_ptr composite, int model_type, int bound, int mode);
DravinMcWrapper_ptr DravinLtlBmcWrap_create_from_hreltl(DravinTranslateBase_ptr translation, int model_type, int bound,
                                                        int mode);
void DravinLtlBmcWrap_destroy(DravinMcWrapper_ptr self);
int DravinLtlBmcWrap_get_bound(DravinMcWrapper_ptr self);
int DravinLtlBmcWrap_get_mode(DravinMcWrapper_ptr self);

DravinMcWrapper_ptr DravinKZenoWrap_create(DravinTranslateBase_ptr composite, int model_type, int candidate_mode,
                                           bool compute_cex, bool second, int bound, int klive_limit, int fifth,
                                           bool third);
DravinMcWrapper_ptr DravinKZenoWrap_create_from_hreltl(DravinTranslateBase_ptr translation, int model_type,
                                                       int candidate_mode, bool compute_cex, bool second, int bound,
                                                       int klive_limit, int fifth, bool third);
void DravinKZenoWrap_destroy(DravinMcWrapper_ptr self);
// Translates the property through the wrapper's translation and writes its
// k-zeno problem (the destination model, the property and the time
// divergence the check asks for) as a VMT model; 1 when the wrapper is not
// initialised or the property does not translate, else the writer's answer.
int DravinKZenoWrap_write_vmt(DravinMcWrapper_ptr self, Prop_ptr prop, FILE* out);
