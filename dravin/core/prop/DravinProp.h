// Hybrid properties: the core property extended with the model it belongs
// to and the HRELTL type (109), and the view of the environment's problem
// database through which the front end parses, adds and finds them (one
// accessor per environment, under "dravin_env_prop_db").
#pragma once

#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"

enum { Prop_Hreltl = 109 };

#define DRAVIN_ENV_PROP_DB "dravin_env_prop_db"

typedef struct DravinProp_TAG* DravinProp_ptr;
typedef struct DravinPropDbAccessor_TAG* DravinPropDbAccessor_ptr;
#define DRAVIN_PROP(x) ((DravinProp_ptr)(x))

DravinProp_ptr DravinProp_create(TarvoEnv_ptr env);
// Index -1, status Unchecked.
DravinProp_ptr DravinProp_create_partial(TarvoEnv_ptr env, node_ptr expr, int type);
// A property of type 103, 105 or 109 parsed from text; null (after a
// message) when it does not parse.
DravinProp_ptr DravinProp_create_from_string(TarvoEnv_ptr env, const char* text, int type);
void DravinProp_destroy(DravinProp_ptr self);
void DravinProp_set_model(DravinProp_ptr self, void* model);
void* DravinProp_get_model(const DravinProp_ptr self);

const char* DravinPropType_to_string(int type);
const char* DravinPropType_to_parsing_string(int type);

void DravinProp_init(TarvoEnv_ptr env);
void DravinProp_quit(TarvoEnv_ptr env);
// The accessor of the environment, or null before DravinProp_init.
DravinPropDbAccessor_ptr DravinProp_get_db_accessor(TarvoEnv_ptr env);

DravinPropDbAccessor_ptr DravinPropDbAccessor_create(ProblemDb_ptr db);
void DravinPropDbAccessor_destroy(DravinPropDbAccessor_ptr self);
// Parses a property text and adds it (named when `name` is given); its
// index, or -1.
int DravinPropDbAccessor_prop_parse_and_add(DravinPropDbAccessor_ptr self, SymbTable_ptr st, const char* text,
                                            int type, node_ptr name);
