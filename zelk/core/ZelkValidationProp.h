// Validation properties of a component: consistency, possibility and
// entailment questions over a list of formula ids (contract parts or named
// assertions) and, for the last two, an assertion formula.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;

enum ValidationType { ZELK_VALIDATION_CONSISTENCY = 1, ZELK_VALIDATION_POSSIBILITY = 2, ZELK_VALIDATION_ENTAILMENT = 3 };
const char* ValidationType_to_str(int type);

typedef struct ZelkValidationProp_TAG* ZelkValidationProp_ptr;
struct ZelkValidationProp_TAG {
  node_ptr prop_id;
  node_ptr comp_id;
  node_ptr assertion;
  Olist_ptr props;  // owned list of formula ids
  int validation_type;
};

ZelkValidationProp_ptr ZelkValidationProp_create(TarvoEnv_ptr env, node_ptr name, node_ptr comp_name, Olist_ptr ids,
                                                 node_ptr assertion, int type);
void ZelkValidationProp_destroy(ZelkValidationProp_ptr self);
// Destroys every validation property made in the environment and not yet
// destroyed (the package's quit).
void ZelkValidationProp_release_all(TarvoEnv_ptr env);
node_ptr ZelkValidationProp_get_prop_id(const ZelkValidationProp_ptr self);
node_ptr ZelkValidationProp_get_comp_id(const ZelkValidationProp_ptr self);
int ZelkValidationProp_get_validation_type(const ZelkValidationProp_ptr self);
node_ptr ZelkValidationProp_get_assertion(const ZelkValidationProp_ptr self);
Olist_ptr ZelkValidationProp_get_props(const ZelkValidationProp_ptr self);
node_ptr ZelkValidationProp_get_global_id(const ZelkValidationProp_ptr self, TarvoEnv_ptr env);
void ZelkValidationProp_print(TarvoEnv_ptr env, const ZelkValidationProp_ptr self, FILE* out);
