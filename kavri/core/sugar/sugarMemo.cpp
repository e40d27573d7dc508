// Memoisation tables of the PSL package and the package's start and stop.
#include "kavri/core/sugar/sugarMemo.h"

#include "kavri/core/sugar/sugarSeparated.h"

#include "kavri/core/sugar/sugarLTLRewrite.h"
#include "kavri/core/sugar/sugarSMV.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"

const char* const SUGAR_IMPLICATION_TABLE = "ltl_implication_hash";

namespace {

void free_table(hash_ptr table)
{
  clear_assoc(table);
  free_assoc(table);
}

}  // namespace

void sugar_memoize_init(TarvoEnv_ptr env, const char* name)
{
  // A fresh empty table; one left by an earlier init without its quit is
  // freed rather than leaked.
  if (TarvoEnv_has_value(env, name)) free_table((hash_ptr)TarvoEnv_remove_value(env, name));
  TarvoEnv_set_value(env, name, new_assoc());
}

void sugar_memoize_quit(TarvoEnv_ptr env, const char* name)
{
  if (TarvoEnv_has_value(env, name)) free_table((hash_ptr)TarvoEnv_remove_value(env, name));
}

void sugar_memoize(TarvoEnv_ptr env, node_ptr key, void* value, const char* name)
{
  // Without a table (before the package start or after its stop) nothing
  // is remembered: the next look-up misses and the result is computed again.
  if (!TarvoEnv_has_value(env, name)) return;
  insert_assoc((hash_ptr)TarvoEnv_get_value(env, name), key, value);
}

// A null value reads as absent.
void* sugar_memoized(TarvoEnv_ptr env, node_ptr key, const char* name)
{
  if (!TarvoEnv_has_value(env, name)) return nullptr;
  return find_assoc((hash_ptr)TarvoEnv_get_value(env, name), key);
}

#define SUGAR_TABLE(fn, key)                                                      \
  void fn##_memoize_init(TarvoEnv_ptr env) { sugar_memoize_init(env, key); } \
  void fn##_memoize_quit(TarvoEnv_ptr env) { sugar_memoize_quit(env, key); }
SUGAR_TABLE(sos_automata, "sos_automata_memoizing_hash")
SUGAR_TABLE(sugar_automata, "sugar_automata_memoizing_hash")
SUGAR_TABLE(sugar_automata_addon, "automata_addon_memoizing_hash")
// The tables with store and look-up operations of their own.
#define SUGAR_NAMED_TABLE(fn, key)                                                                    \
  SUGAR_TABLE(fn, key)                                                                              \
  void fn##_memoize(TarvoEnv_ptr env, node_ptr k, void* value) { sugar_memoize(env, k, value, key); } \
  void* fn##_memoized(TarvoEnv_ptr env, node_ptr k) { return sugar_memoized(env, k, key); }
SUGAR_NAMED_TABLE(suffix_operator, "suffix_operator_memoizing_hash")
SUGAR_NAMED_TABLE(sere, "sere_memoizing_hash")
SUGAR_TABLE(replace_var_normalize, "replace_var_normalize_memoizing_hash")
SUGAR_NAMED_TABLE(sonf_replace_var_normalize, "sonf_replace_var_normalize_memoizing_hash")
#undef SUGAR_NAMED_TABLE
#undef SUGAR_TABLE

void SugarTarvo_Init(TarvoEnv_ptr env)
{
  sb00_eh00_memoize_init(env);
  suffix_operator_memoize_init(env);
  sere_memoize_init(env);
  sos_automata_memoize_init(env);
  sugar_automata_memoize_init(env);
  sugar_automata_addon_memoize_init(env);
  replace_var_normalize_memoize_init(env);
  sonf_replace_var_normalize_memoize_init(env);
  sugar_memoize_init(env, SUGAR_IMPLICATION_TABLE);
}

void SugarTarvo_Quit(TarvoEnv_ptr env)
{
  sb00_eh00_memoize_quit(env);
  suffix_operator_memoize_quit(env);
  sere_memoize_quit(env);
  sos_automata_memoize_quit(env);
  sugar_automata_memoize_quit(env);
  sugar_automata_addon_memoize_quit(env);
  sugar_automata_owned_quit(env);
  sugar_automata_addon_encoding_quit(env);
  replace_var_normalize_memoize_quit(env);
  sonf_replace_var_normalize_memoize_quit(env);
  sugar_memoize_quit(env, SUGAR_IMPLICATION_TABLE);
}

void SugarTarvo_Reset(TarvoEnv_ptr env)
{
  SugarTarvo_Quit(env);
  SugarTarvo_Init(env);
}
