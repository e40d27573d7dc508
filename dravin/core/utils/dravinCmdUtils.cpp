// Command, environment and error utilities of the hybrid front end.
#include "dravin/core/utils/dravinCmdUtils.h"

#include <cstdint>
#include <cstdlib>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/dravin.h"
#include "dravin/core/prop/DravinProp.h"
#include "kavri/core/addonsCore.h"
#include "kavri/core/kavri.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Reports misplaced pipeline steps, turns command arguments into bounds and properties, and builds
// and tears down secondary environments for translated models. An option goes through
// dravin_cmd_utils_parse_prop_opt, which checks the compile status and then hands the text to one
// of three parsers, each giving a property or null. Creating and destroying an environment both
// swap the global cmps, so that the core works on the record of that environment; the two must
// therefore be kept as a pair. The copying helpers rebuild nodes through E2E_port_node, so their
// results use nodes of the target environment.
void say(TarvoEnv_ptr env, const char* text) { StreamMgr_print_error(StreamMgr_of(env), "%s\n", text); }

// Takes exactly one step code: a mask of several bits, such as 3, matches no case and ends in the
// unreachable branch.
const char* missing_text(int step)
{
  switch (step) {
    case DRAVIN_STATUS_MODEL_READ: return "A model must be read before!\n";
    case DRAVIN_STATUS_HYBRID_NETWORK: return "The network of hybrid processes must be built before!\n";
    case DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK: return "The network of (async) discrete processes must be built before!\n";
    case DRAVIN_STATUS_DISCRETE_SYNC_NETWORK: return "The network of (sync) discrete processes must be built before!\n";
    case DRAVIN_STATUS_DISCRETE_FSM: return "The discrete state machine must be built before!\n";
    default: UTILS_UNREACHABLE();
  }
}

PropDbAccessor_ptr prop_db(TarvoEnv_ptr env) { return PROP_DB_ACCESSOR(DravinProp_get_db_accessor(env)); }

}  // namespace

// The texts already end in a newline and say adds another, so an empty line follows the message.
void dravin_cmd_utils_missing_step_error(TarvoEnv_ptr env, int step) { say(env, missing_text(step)); }

// Accepts the same five single codes as the missing-step report, and any other value is an
// internal error here too.
void dravin_cmd_utils_already_performed_step_error(TarvoEnv_ptr env, int step)
{
  const char* text = nullptr;
  switch (step) {
    case DRAVIN_STATUS_MODEL_READ: text = "A model has already been read!\n"; break;
    case DRAVIN_STATUS_HYBRID_NETWORK: text = "The network of hybrid processes has already been built!\n"; break;
    case DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK:
      text = "The (asynchronous) network of discrete processes has already been built!\n";
      break;
    case DRAVIN_STATUS_DISCRETE_SYNC_NETWORK:
      text = "The (synchronous) network of discrete processes has already been built!\n";
      break;
    case DRAVIN_STATUS_DISCRETE_FSM: text = "The discrete state machine has already been built!\n"; break;
    default: UTILS_UNREACHABLE();
  }
  say(env, text);
}

// The bound is written only on success, so the caller's earlier value survives a rejected
// argument. "12" gives 12 and "0" is accepted, while "-3" converts but fails the sign test, which
// has its own message.
bool dravin_cmd_utils_read_bmc_bound(TarvoEnv_ptr env, int* bound, const char* text)
{
  int value = 0;
  // The null test comes first so that a missing argument never reaches the conversion.
  if (text == nullptr || util_str2int(text, &value) != 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Number expected as argument of -k\n ");
    return false;
  }
  if (value < 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Positive Number expected as argument of -k\n ");
    return false;
  }
  *bound = value;
  return true;
}

// Prints nothing itself when the database is missing or the index is negative: it gives null, and
// dravin_cmd_utils_parse_prop_opt does the reporting.
Prop_ptr dravin_cmd_utils_parse_prop_numb_opt(TarvoEnv_ptr env, const char* text)
{
  PropDbAccessor_ptr db = prop_db(env);
  if (db == nullptr) return nullptr;
  const int index = PropShell_get_prop_index_from_string(db, text);
  return index >= 0 ? PropDbAccessor_get_prop_at_index(db, index) : nullptr;
}

// Unlike the lookups by index and by name, this one adds the parsed property to the database, so a
// successful call changes shared state.
Prop_ptr dravin_cmd_utils_parse_prop_str_opt(TarvoEnv_ptr env, const char* text, int type)
{
  DravinPropDbAccessor_ptr db = DravinProp_get_db_accessor(env);
  if (db == nullptr) return nullptr;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  const int index = DravinPropDbAccessor_prop_parse_and_add(db, st, text, type, nullptr);
  return index >= 0 ? PropDbAccessor_get_prop_at_index(PROP_DB_ACCESSOR(db), index) : nullptr;
}

Prop_ptr dravin_cmd_utils_parse_prop_name_str_opt(TarvoEnv_ptr env, const char* text)
{
  PropDbAccessor_ptr db = prop_db(env);
  if (db == nullptr) return nullptr;
  const int index = PropDbAccessor_prop_parse_name(db, text);
  return index >= 0 ? PropDbAccessor_get_prop_at_index(db, index) : nullptr;
}

// The checks run from the cheapest to the one with effects: status, letter, repeated option, and
// only then the parse.
int dravin_cmd_utils_parse_prop_opt(TarvoEnv_ptr env, int type, const char* letter, const char* text, Prop_ptr* prop,
                                    bool* already_set, int required_step)
{
  auto status = TarvoEnv_has_value(env, DRAVIN_ENV_COMPILE_STRUCT)
                    ? (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT)
                    : nullptr;
  // An absent record counts as no step done. With status 3 and required step 4 the test gives 0
  // and the call fails; with status 7 it gives 4 and goes on. Pass one bit only, since the message
  // for a missing step knows no combinations.
  if (status == nullptr || (DravinCompileStruct_get_status(status) & (uint32_t)required_step) == 0) {
    dravin_cmd_utils_missing_step_error(env, required_step);
    return 0;
  }
  // Only the first character counts, and a null letter becomes a code that no option has.
  const char l = letter != nullptr ? letter[0] : '\0';
  if (l != 'n' && l != 'p' && l != 'P') UTILS_UNREACHABLE();
  StreamMgr_ptr streams = StreamMgr_of(env);
  // Refusing here, before the parse, keeps the property chosen earlier and adds nothing to the
  // database.
  if (*already_set) {
    StreamMgr_print_error(streams, "A property to be checked has already be set!\n");
    return 0;
  }
  *prop = l == 'n'   ? dravin_cmd_utils_parse_prop_numb_opt(env, text)
          : l == 'p' ? dravin_cmd_utils_parse_prop_str_opt(env, text, type)
                     : dravin_cmd_utils_parse_prop_name_str_opt(env, text);
  if (*prop == nullptr) {
    StreamMgr_print_error(streams, "No properties at the given index %s!\n", text);
    return 0;
  }
  // On a type mismatch the property is already stored in *prop while *already_set stays false, so
  // callers must go by the return value and not by the pointer.
  if (type == Prop_NoType || Prop_get_type(*prop) == type) {
    *already_set = true;
    return 5;
  }
  StreamMgr_print_error(streams, "The selected property is not of the correct type!\n");
  return 0;
}

TarvoEnv_ptr dravin_env_utils_create(TarvoEnv_ptr primary, cmp_struct_ptr* status)
{
  // The global is cleared before the core starts, so that the new environment does not work on the
  // record of the primary one.
  cmp_struct_ptr saved = cmps;
  cmps = nullptr;
  // The count given to TarvoCore_init must match the length of this table.
  static const FP_V_E_pair kPackages[] = {
      {AddonsCore_Init, AddonsCore_Quit},
      {Dravin_init, Dravin_quit},
      {Kavri_Init, Kavri_Quit},
  };
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, kPackages, 3);
  // Copying before the test below lets that test see an input file which the primary options
  // already name.
  OptsHandler_copy(OptsHandler_of(primary), OptsHandler_of(env));
  // The primary environment's reports may name a file that is no option of
  // it (a specification a contract command read): reports made here name
  // it too. Otherwise an error found while a translation step works here (a
  // division by zero in a contract read from specs/div_zero_line.jov, say)
  // names "stdin", a file that was never read.
  const char* source = ErrorMgr_input_name(ErrorMgr_of(primary));
  // A name found in the copied options wins, and without any source name the option stays unset.
  if (get_input_file(OptsHandler_of(env)) == nullptr && source != nullptr) set_input_file(OptsHandler_of(env), source);
  *status = cmps;
  // From here on the caller's record is current again; the new one is reachable only through
  // *status.
  cmps = saved;
  return env;
}

void dravin_env_utils_destroy(TarvoEnv_ptr env, cmp_struct_ptr status)
{
  // The mirror of the swap at creation: the core must shut down with the record that belongs to
  // this environment, after which the caller's record comes back.
  cmp_struct_ptr saved = cmps;
  cmps = status;
  // The SMT encoder a translation step set up in this environment goes
  // with it, while the BDD encoding it is built over still lives.
  Trux_quit_encodings(env);
  // Quitting comes before destroying because the packages still need the environment to release
  // what they keep in it.
  TarvoCore_quit_extended(env, true);
  TarvoEnv_destroy(env);
  cmps = saved;
}

void dravin_error_duplicate_insertion(ErrorMgr_ptr errors, node_ptr p1, node_ptr p2, node_ptr e1, node_ptr e2)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(errors));
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  // The printed text belongs to this helper and is freed after use; a null text prints as nothing.
  auto P = [&](node_ptr n) {
    char* s = sprint_node(printer, n);
    StreamMgr_print_error(streams, "%s", s != nullptr ? s : "");
    free(s);
  };
  // For processes a and b with events e and f the report reads "(p1,p2): (a, b) EVENT {e, f}".
  StreamMgr_print_error(streams, "Duplicate insertion in matrix indexes.\n (p1,p2): (");
  P(p1);
  StreamMgr_print_error(streams, ", ");
  P(p2);
  StreamMgr_print_error(streams, ") EVENT {");
  P(e1);
  StreamMgr_print_error(streams, ", ");
  P(e2);
  StreamMgr_print_error(streams, "}\n");
  ErrorMgr_tarvo_exit(errors, 1);
}

void dravin_error_unknown_sync_type(ErrorMgr_ptr errors, node_ptr sync)
{
  ErrorMgr_internal_error(errors, "Unknown type of syncronization: %d!\n", node_get_type(sync));
}

// The copy is only created and not entered in a property database here, so that is left to the
// caller.
Prop_ptr dravin_env_utils_copy_prop(TarvoEnv_ptr src, TarvoEnv_ptr dst, Prop_ptr prop)
{
  Prop_ptr copy = Prop_create_partial(dst, E2E_port_node(src, dst, Prop_get_expr(prop)), Prop_get_type(prop));
  if (Prop_get_name(prop) != nullptr) Prop_set_name(copy, E2E_port_node(src, dst, Prop_get_name(prop)));
  return copy;
}

// The outer list, the inner lists and the pairs are all newly allocated, and appending keeps the
// order at both levels. An input [[(p,e), (q,f)]] gives one inner list with two new pairs.
Olist_ptr dravin_env_utils_sync_vec_change_env(TarvoEnv_ptr src, TarvoEnv_ptr dst, Olist_ptr vector)
{
  Olist_ptr out = Olist_create();
  for (Oiter a = Olist_first(vector); !Oiter_is_end(a); a = Oiter_next(a)) {
    auto alt = (Olist_ptr)Oiter_element(a);
    Olist_ptr copy = Olist_create();
    for (Oiter p = Olist_first(alt); !Oiter_is_end(p); p = Oiter_next(p)) {
      auto pair = (Pair_ptr)Oiter_element(p);
      Olist_append(copy, Pair_create(E2E_port_node(src, dst, (node_ptr)Pair_get_first(pair)),
                                     E2E_port_node(src, dst, (node_ptr)Pair_get_second(pair))));
    }
    Olist_append(out, copy);
  }
  return out;
}

void dravin_env_utils_reset(TarvoEnv_ptr env, const char* env_key, const char* cmps_key)
{
  // On the first call nothing is stored and only the creating half runs. Later the old pair is
  // taken out of the table before it is destroyed, so the keys never lead to a dead environment.
  if (TarvoEnv_has_value(env, env_key)) {
    auto old_env = (TarvoEnv_ptr)TarvoEnv_remove_value(env, env_key);
    auto old_cmps =
        TarvoEnv_has_value(env, cmps_key) ? (cmp_struct_ptr)TarvoEnv_remove_value(env, cmps_key) : nullptr;
    dravin_env_utils_destroy(old_env, old_cmps);
  }
  cmp_struct_ptr fresh_cmps = nullptr;
  TarvoEnv_ptr fresh = dravin_env_utils_create(env, &fresh_cmps);
  // Both values are stored together, so that the next reset can destroy the environment with its
  // own record.
  TarvoEnv_set_value(env, env_key, fresh);
  TarvoEnv_set_value(env, cmps_key, fresh_cmps);
}
