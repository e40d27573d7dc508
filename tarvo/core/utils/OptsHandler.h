// The options handler: the registry of named options of one environment.
// Each option keeps its current and default value as text; its kind decides
// how a text is checked and what value readers get. Triggers attached to an
// option see every set (before the value is stored), reset and read, and may
// refuse a set or a reset. Readers get -9999 (OPTS_VALUE_ERROR) for unknown
// names and for texts their kind cannot convert.
#pragma once
#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
struct node;
typedef struct node* node_ptr;

#define OPTS_VALUE_ERROR ((void*)(long)-9999)

enum Option_Type { GENERIC_OPTION = 0, USER_OPTION = 1, INTEGER_OPTION = 2, ENUM_OPTION = 3,
                   BOOL_OPTION = 4 };
enum Trigger_Action { ACTION_SET = 0, ACTION_RESET = 1, ACTION_GET = 2 };

// `extra` is the option's value list when it has one, else its argument.
typedef bool (*Opts_CheckFnType)(OptsHandler_ptr opts, const char* value, void* extra);
typedef void* (*Opts_ReturnFnType)(OptsHandler_ptr opts, const char* value, void* extra);
typedef bool (*Opts_TriggerFnType)(OptsHandler_ptr opts, const char* name, const char* value,
                                   Trigger_Action action, void* arg);

// One allowed value of an enum option and its code.
struct Opts_EnumRec {
  const char* v;
  int e;
};

OptsHandler_ptr OptsHandler_create(void);
void OptsHandler_destroy(OptsHandler_ptr self);

bool OptsHandler_register_option(OptsHandler_ptr self, const char* name, const char* def,
                                 Opts_CheckFnType check, Opts_ReturnFnType get, bool is_public,
                                 Option_Type type, void* arg);
bool OptsHandler_register_generic_option(OptsHandler_ptr self, const char* name, const char* def,
                                         bool is_public);
bool OptsHandler_register_user_option(OptsHandler_ptr self, const char* name, const char* value);
bool OptsHandler_register_enum_option(OptsHandler_ptr self, const char* name, const char* def,
                                      const Opts_EnumRec* values, int num, bool is_public);
bool OptsHandler_register_bool_option(OptsHandler_ptr self, const char* name, bool def,
                                      bool is_public);
bool OptsHandler_register_int_option(OptsHandler_ptr self, const char* name, int def,
                                     bool is_public);
bool OptsHandler_unregister_option(OptsHandler_ptr self, const char* name);

bool OptsHandler_is_option_registered(OptsHandler_ptr self, const char* name);
bool OptsHandler_is_option_public(OptsHandler_ptr self, const char* name);
bool OptsHandler_is_user_option(OptsHandler_ptr self, const char* name);
bool OptsHandler_is_bool_option(OptsHandler_ptr self, const char* name);
bool OptsHandler_is_int_option(OptsHandler_ptr self, const char* name);
bool OptsHandler_is_enum_option(OptsHandler_ptr self, const char* name);
bool OptsHandler_is_generic_option(OptsHandler_ptr self, const char* name);

bool OptsHandler_set_option_value(OptsHandler_ptr self, const char* name, const char* value);
bool OptsHandler_set_enum_option_value(OptsHandler_ptr self, const char* name, const char* value);
bool OptsHandler_set_bool_option_value(OptsHandler_ptr self, const char* name, bool value);
bool OptsHandler_set_int_option_value(OptsHandler_ptr self, const char* name, int value);
bool OptsHandler_reset_option_value(OptsHandler_ptr self, const char* name);

void* OptsHandler_get_option_value(OptsHandler_ptr self, const char* name);
void* OptsHandler_get_option_default_value(OptsHandler_ptr self, const char* name);
// New malloc'ed copies ("NULL" for an unset value); the caller frees them.
char* OptsHandler_get_string_representation_option_value(OptsHandler_ptr self, const char* name);
char* OptsHandler_get_string_representation_option_default_value(OptsHandler_ptr self,
                                                                 const char* name);
const char* OptsHandler_get_string_option_value(OptsHandler_ptr self, const char* name);
const char* OptsHandler_get_string_option_default_value(OptsHandler_ptr self, const char* name);
int OptsHandler_get_enum_option_value(OptsHandler_ptr self, const char* name);
int OptsHandler_get_enum_option_default_value(OptsHandler_ptr self, const char* name);
bool OptsHandler_get_bool_option_value(OptsHandler_ptr self, const char* name);
bool OptsHandler_get_bool_option_default_value(OptsHandler_ptr self, const char* name);
int OptsHandler_get_int_option_value(OptsHandler_ptr self, const char* name);
int OptsHandler_get_int_option_default_value(OptsHandler_ptr self, const char* name);
// A new malloc'ed array of new malloc'ed texts, in value-list order (the
// reverse of registration order).
void OptsHandler_get_enum_option_values(OptsHandler_ptr self, const char* name, char*** values,
                                        int* num);
// A fresh cons list (release it with free_list) of one shared ATOM per
// allowed value, in registration order; NULL and 0 for an option without
// values. Made with the symbols (compile/compileUtil.cpp).
node_ptr OptsHandler_get_enum_option_values_as_node(OptsHandler_ptr self, TarvoEnv_ptr env, const char* name,
                                                   int* num);

bool OptsHandler_add_option_trigger(OptsHandler_ptr self, const char* name,
                                    Opts_TriggerFnType trigger, void* arg);
bool OptsHandler_remove_option_trigger(OptsHandler_ptr self, const char* name,
                                       Opts_TriggerFnType trigger);

// Iteration over all options in table order; one iteration at a time.
void Opts_Gen_init(OptsHandler_ptr self);
bool Opts_Gen_next(OptsHandler_ptr self, char** name, char** value);
void Opts_Gen_deinit(OptsHandler_ptr self);

void OptsHandler_print_all_options(OptsHandler_ptr self, FILE* out, bool print_private);
void OptsHandler_generate_test(OptsHandler_ptr self, FILE* out, bool unset);
void OptsHandler_copy(OptsHandler_ptr src, OptsHandler_ptr dst);

// Built-in check and get functions of the kinds.
bool opts_check_string(OptsHandler_ptr opts, const char* value, void* extra);
void* opts_get_string(OptsHandler_ptr opts, const char* value, void* extra);
bool opts_isinteger(OptsHandler_ptr opts, const char* value, void* extra);
void* opts_getinteger(OptsHandler_ptr opts, const char* value, void* extra);
bool opt_enum_check(OptsHandler_ptr opts, const char* value, void* extra);
void* opt_enum_get(OptsHandler_ptr opts, const char* value, void* extra);
