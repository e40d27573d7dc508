// Flag variables.
#include "dravin/core/translate/dravinFlagsUtils.h"

#include <cstdlib>
#include <initializer_list>

#include "dravin/core/utils/dravinSymbolUtils.h"
#include "dravin/core/utils/dravinWalkers.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/assoc.h"

// Creates boolean variables in a symbol layer and ties them to the conjuncts of expressions. A
// machine is split into its three parts, each part into conjuncts, and each conjunct goes through
// the naming function below, which finds a name, declares it and returns it. Every declaration
// lands in the caller's layer before the next name is sought, so successive flags with one prefix
// get different names.
node_ptr dravin_flags_utils_declare_flag_with_name(SymbTable_ptr st, SymbLayer_ptr layer, const char* prefix, int kind)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  // Checked before anything is declared, because the switch below would take an unknown kind for a
  // state variable.
  if (kind != VAR && kind != FROZENVAR && kind != IVAR)
    ErrorMgr_internal_error(ErrorMgr_of(env),
                            "dravin_flags_utils_declare_flag_with_name: %d is not a correct variable type (i.e. VAR, "
                            "FROZEN_VAR or IVAR\n.",
                            kind);
  // Fresh in the table and in the layer, which may not be in the table yet.
  Slist_ptr layers = Slist_create();
  Slist_push(layers, layer);
  // With prefix f, where f and f1 are already taken in the table or the layer, the name is f2.
  node_ptr name = dravin_utils_get_fresh_symbol_layers(st, layers, nullptr, prefix);
  Slist_destroy(layers);
  SymbType_ptr type = SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr);
  const char* how;
  switch (kind) {
    case FROZENVAR:
      SymbLayer_declare_frozen_var(layer, name, type);
      how = " as frozen variable\n";
      break;
    case IVAR:
      SymbLayer_declare_input_var(layer, name, type);
      how = " as input variable variable\n";
      break;
    default:
      SymbLayer_declare_state_var(layer, name, type);
      how = " as state variable\n";
      break;
  }
  if (get_verbose_level(OptsHandler_of(env)) > 1) {
    Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                "dravin_flags_utils: Declared new flag: %N", name);
    Logger_log(Logger_of(env), "%s", how);
  }
  return name;
}

void dravin_flags_utils_declare_flag_for_conjunction(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr expr,
                                                     hash_ptr flags, const char* prefix, int kind)
{
  // A machine part that is absent arrives here as null and adds no flags.
  if (expr == nullptr) return;
  DravinExprIter_ptr it = DravinExprIter_create(expr);
  for (; !DravinExprIter_is_empty(it); DravinExprIter_next(it))
    insert_assoc(flags, DravinExprIter_get_expr(it), dravin_flags_utils_declare_flag_with_name(st, layer, prefix, kind));
  DravinExprIter_destroy(it);
}

void dravin_flags_utils_declare_flag_for_fsm(SymbTable_ptr st, SymbLayer_ptr layer, SexpFsm_ptr fsm, hash_ptr flags,
                                             const char* prefix, int kind)
{
  // All three parts write to one table. A conjunct c found in both the initial condition and the
  // invariant gets two flags, and the entry for c ends up holding the invariant's, which is made
  // last.
  for (node_ptr e : {SexpFsm_get_init(fsm), SexpFsm_get_trans(fsm), SexpFsm_get_invar(fsm)})
    dravin_flags_utils_declare_flag_for_conjunction(st, layer, e, flags, prefix, kind);
}
