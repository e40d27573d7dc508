// Hybrid properties and their database view.
#include "dravin/core/prop/DravinProp.h"

#include <cstdio>
#include <cstdlib>

#include "dravin/core/parser/dravinParser.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

// Stores hybrid properties in the environment's shared problem database by extending the C-style
// core property and accessor types, whose behaviour sits in function-pointer slots filled at
// creation. Text enters through a parse step that picks a grammar prefix from the type, and the
// resulting formula is wrapped in a property, type-checked and added. DravinProp_init must run
// after the problem database is registered in the environment and before the accessor is fetched;
// DravinProp_quit takes the accessor out again.
struct DravinProp_TAG : Prop_TAG {
  // Borrowed pointer: finalizing clears it without freeing it, and a copy shares it with the
  // original.
  void* model;
};

// Adds no fields; what sets this accessor apart is its tag mask and the slots that
// DravinPropDbAccessor_create installs.
struct DravinPropDbAccessor_TAG : PropDbAccessor_TAG {};

namespace {

TarvoEnv_ptr env_of(void* object) { return EnvObject_get_environment(ENV_OBJECT(object)); }

// Being noreturn, it lets the switches below end a branch without returning a value.
[[noreturn]] void invalid_code() { UTILS_UNREACHABLE(); }

void dravin_prop_finalize(Object_ptr object, void*)
{
  auto self = (DravinProp_ptr)object;
  self->model = nullptr;
  prop_deinit(PROP(self));
  MMfree(self);
}

// Declared ahead because dravin_prop_copy calls it, while its body takes the address of
// dravin_prop_copy.
void set_slots(DravinProp_ptr self);

Object_ptr dravin_prop_copy(const Object_ptr object)
{
  auto self = (DravinProp_ptr)object;
  // Raw allocation that bypasses DravinProp_create, so the core fields, the model and the slots
  // must all be filled here before the copy is returned.
  DravinProp_ptr copy = ALLOC(DravinProp_TAG, 1);
  prop_copy_aux(PROP(self), PROP(copy));
  copy->model = self->model;
  set_slots(copy);
  return OBJECT(copy);
}

const char* dravin_prop_type_as_string(const Prop_ptr self) { return DravinPropType_to_string(self->type); }

void dravin_prop_verify(Prop_ptr self)
{
  ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "dravin_prop_verify: Pure virtual method not implemented\n");
}

void set_slots(DravinProp_ptr self)
{
  self->finalize = dravin_prop_finalize;
  self->copy = dravin_prop_copy;
  self->get_type_as_string = dravin_prop_type_as_string;
  self->verify = dravin_prop_verify;
}

// The property of a parsed command, or null after the parse-error message.
node_ptr parse(TarvoEnv_ptr env, const char* text, int type, const char* suffix)
{
  node_ptr tree = nullptr;
  const int res = DravinParser_ReadCmdFromString(env, text, DravinPropType_to_parsing_string(type), suffix, &tree);
  // A zero result alone is not enough: car below needs a non-null tree.
  if (res != 0 || tree == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected an \"%s\" expression.\n",
                          DravinPropType_to_string(type));
    return nullptr;
  }
  return car(tree);
}

int dravin_prop_db_create_and_add(PropDbAccessor_ptr self, SymbTable_ptr st, node_ptr formula, PropType type)
{
  TarvoEnv_ptr env = env_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  // Built before the check so that a rejected formula can still be printed through Prop_print;
  // that path then destroys it and returns -1.
  DravinProp_ptr prop = DravinProp_create_partial(env, formula, type);
  // HRELTL formulas are checked with the LTL rules of the symbol table's
  // type checker: it knows the temporal operators and their operands.
  const int checked_as = (int)type == (int)Prop_Hreltl ? (int)Prop_Ltl : (int)type;
  if (!TypeChecker_check_property_formula(SymbTable_get_type_checker(st), (PropType)checked_as, formula)) {
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams, "ERROR: Property \"");
    Prop_print(PROP(prop), StreamMgr_get_error_ostream(streams), (PropPrintFormat)get_prop_print_method(opts));
    StreamMgr_print_error(streams, "\b\" is not correct or not well typed.\n");
    DravinProp_destroy(prop);
    return -1;
  }
  // Read before the add, so both log messages name the same index; the value returned is the one
  // PropDbAccessor_add gives.
  const int index = ProblemDb_get_size(self->db);
  const char* name = Prop_get_type_as_string(PROP(prop));
  Logger_vlog(logger, opts, 4, "Attempting to add %s property (index %d) to property list.\n", name, index);
  const int added = PropDbAccessor_add(self, PROP(prop));
  Logger_vlog(logger, opts, 4, "%s property (index %d) successfully added to property list.\n", name, index);
  return added;
}

void dravin_prop_db_verify_all(const PropDbAccessor_ptr self)
{
  ErrorMgr_internal_error(ErrorMgr_of(env_of(self)),
                          "dravin_prop_db_accessor_verify_all: Pure virtual method not implemented\n");
}

void dravin_prop_db_finalize(Object_ptr object, void*)
{
  prop_db_accessor_deinit(PROP_DB_ACCESSOR(object));
  MMfree(object);
}

}  // namespace

DravinProp_ptr DravinProp_create(TarvoEnv_ptr env)
{
  DravinProp_ptr self = ALLOC(DravinProp_TAG, 1);
  prop_init(PROP(self), env);
  self->model = nullptr;
  // Slots are set after prop_init so that the hybrid functions are the ones left in place.
  set_slots(self);
  return self;
}

DravinProp_ptr DravinProp_create_partial(TarvoEnv_ptr env, node_ptr expr, int type)
{
  DravinProp_ptr self = DravinProp_create(env);
  Prop_set_index(PROP(self), -1);
  Prop_set_status(PROP(self), Prop_Unchecked);
  self->prop = expr;
  self->type = type;
  return self;
}

// Prop_NoType and Prop_CompId do not return to the caller: they end in invalid_code after a
// message. Other unsupported types give null. The property returned belongs to no database yet and
// keeps index -1.
DravinProp_ptr DravinProp_create_from_string(TarvoEnv_ptr env, const char* text, int type)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (type == Prop_NoType) {
    StreamMgr_print_error(streams, "Required to parse a property of unknonw type.\n");
    invalid_code();
  }
  if (type == Prop_CompId) {
    StreamMgr_print_error(streams,
                          "Required to parse a property of Prop_CompId. Use PropDbAccessor_prop_parse_name instead\n");
    invalid_code();
  }
  if (type != Prop_Ltl && type != Prop_Invar && type != Prop_Hreltl) {
    StreamMgr_print_error(streams, "Required to parse a property of unsupported type.\n");
    return nullptr;
  }
  node_ptr expr = parse(env, text, type, ";\n");
  return expr != nullptr ? DravinProp_create_partial(env, expr, type) : nullptr;
}

void DravinProp_destroy(DravinProp_ptr self) { Object_destroy(OBJECT(self), nullptr); }
// Replaces the pointer only; a model set earlier is not released.
void DravinProp_set_model(DravinProp_ptr self, void* model) { self->model = model; }
void* DravinProp_get_model(const DravinProp_ptr self) { return self->model; }

// Names for messages and for the type slot, unlike the grammar prefixes of
// DravinPropType_to_parsing_string. Prop_CompId has a prefix there but no name here, so asking for
// it does not return.
const char* DravinPropType_to_string(int type)
{
  switch (type) {
    case Prop_NoType: return "NoType";
    case Prop_Ltl: return "LTL";
    case Prop_Invar: return "Invar";
    case Prop_Hreltl: return "HRELTLSPEC";
    case Prop_CompId: printf("COMPID unhandled!"); invalid_code();
    default: invalid_code();
  }
}

// The trailing space separates the keyword from the formula text. For type 109 the parser receives
// "HRELTLWFF " as prefix, then the text and the caller's suffix.
const char* DravinPropType_to_parsing_string(int type)
{
  switch (type) {
    case Prop_NoType: return "";
    case Prop_Ltl: return "LTLWFF ";
    case Prop_Invar: return "SIMPWFF ";
    case Prop_CompId: return "COMPID ";
    case Prop_Hreltl: return "HRELTLWFF ";
    default: invalid_code();
  }
}

DravinPropDbAccessor_ptr DravinPropDbAccessor_create(ProblemDb_ptr db)
{
  DravinPropDbAccessor_ptr self = ALLOC(DravinPropDbAccessor_TAG, 1);
  // One mask per database: the first accessor makes the tag (the core
  // properties' bits and a new one), later ones share it.
  const uint64_t core = ProblemDb_get_tags(db, "_tags_properties");
  uint64_t mask;
  // For example, with core bits 0011 and a new tag 0100, the first accessor stores 0111 and a
  // second one reads 0111 back. Without this lookup every accessor would request another tag and
  // end up with a different mask.
  if (ProblemDb_tag_name_exists(db, "_tags_dravin_prop")) {
    mask = ProblemDb_get_tags(db, "_tags_dravin_prop");
  } else {
    mask = ProblemDb_new_tag(db) | core;
    ProblemDb_set_tags(db, "_tags_dravin_prop", mask);
  }
  prop_db_accessor_init(self, db, mask);
  self->prop_create_and_add = dravin_prop_db_create_and_add;
  self->verify_all = dravin_prop_db_verify_all;
  self->finalize = dravin_prop_db_finalize;
  return self;
}

void DravinPropDbAccessor_destroy(DravinPropDbAccessor_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Milder than DravinProp_create_from_string: every unsupported type, Prop_NoType and Prop_CompId
// included, yields -1 after a message. Parse and type-check failures also give -1, so a caller
// need only test for a negative index.
int DravinPropDbAccessor_prop_parse_and_add(DravinPropDbAccessor_ptr self, SymbTable_ptr st, const char* text,
                                            int type, node_ptr name)
{
  TarvoEnv_ptr env = env_of(self);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (type == Prop_CompId) {
    StreamMgr_print_error(streams,
                          "Required to parse a property of Prop_CompId. Use PropDbAccessor_prop_parse_name instead\n");
    return -1;
  }
  if (type != Prop_Ltl && type != Prop_Invar && type != Prop_Hreltl) {
    StreamMgr_print_error(streams, "Required to parse a property of unsupported type.\n");
    return -1;
  }
  node_ptr expr = parse(env, text, type, ";");
  if (expr == nullptr) return -1;
  const int index = PropDbAccessor_prop_create_and_add(self, st, expr, (PropType)type);
  if (index < 0) return -1;
  // Naming comes last because the property is looked up by the index that a successful add
  // returned.
  if (name != nullptr) Prop_set_name(PropDbAccessor_get_prop_at_index(self, index), name);
  return index;
}

void DravinProp_init(TarvoEnv_ptr env)
{
  // The problem database must already be stored under ENV_PROBLEM_DB, since the accessor reads its
  // tags while being created.
  auto db = (ProblemDb_ptr)TarvoEnv_get_value(env, ENV_PROBLEM_DB);
  TarvoEnv_set_value(env, DRAVIN_ENV_PROP_DB, DravinPropDbAccessor_create(db));
}

void DravinProp_quit(TarvoEnv_ptr env)
{
  // Makes a call without a prior DravinProp_init, or a second call, do nothing. The value is
  // removed from the environment before the accessor is destroyed, so no stale pointer stays
  // registered.
  if (!TarvoEnv_has_value(env, DRAVIN_ENV_PROP_DB)) return;
  DravinPropDbAccessor_destroy((DravinPropDbAccessor_ptr)TarvoEnv_remove_value(env, DRAVIN_ENV_PROP_DB));
}

// The environment keeps the accessor; callers must not destroy it or use it after DravinProp_quit.
DravinPropDbAccessor_ptr DravinProp_get_db_accessor(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, DRAVIN_ENV_PROP_DB)) return nullptr;
  return (DravinPropDbAccessor_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_PROP_DB);
}
