// Normaliser and printer of the HRELTL node types.
#include "dravin/core/hreltl/hreltlWalkers.h"

#include <cstdlib>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"

namespace {

NodeMgr_ptr nodes_of(void* walker)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(walker)), ENV_NODE_MGR);
}

node_ptr normalizer_hreltl_normalize_node(NormalizerBase_ptr self, node_ptr node)
{
  node_ptr right = normalizer_base_throw_normalize_node(self, cdr(node));
  node_ptr left = normalizer_base_throw_normalize_node(self, car(node));
  return NodeMgr_find_node(nodes_of(self), node_get_type(node), left, right);
}

void normalizer_hreltl_finalize(Object_ptr object, void*)
{
  normalizer_base_deinit(NORMALIZER_BASE(object));
  free(object);
}

int printer_hreltl_print_node(PrinterBase_ptr self, node_ptr node, int)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr n) { return printer_base_throw_print_node(self, n, 0); };
  switch (node_get_type(node)) {
    case HRELTL_EVENT: return S("event");
    case HRELTL_STEP: return S("STEP");
    case HRELTL_EVOL: return S("EVOL");
    case HRELTL_DER: return S("der(") && P(car(node)) && S(") ");
    case HRELTL_CONSTRAINT: return S("CONSTRAINT\n") && P(car(node)) && S("\n");
    case HRELTL_TIME_UNTIL: return S("time_until(") && P(car(node)) && S(") ");
    case HRELTL_TIME_SINCE: return S("time_since(") && P(car(node)) && S(") ");
    case HRELTL_CONSTANT: return S("constant");
    case HRELTL_INT_SYMBOLIC_ENUM_TYPE: return S("int_symbolic_enum_type");
    case HRELTL_PURE_SYMBOL_ENUM_TYPE: return S("pure_symbol_enum_type");
    default:
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s:%d:%s: unsupported type = %d",
                              __FILE__, __LINE__, "printer_hreltl_print_node", node_get_type(node));
  }
}

void printer_hreltl_finalize(Object_ptr object, void*)
{
  printer_base_deinit(PRINTER_BASE(object));
  free(object);
}

void register_once(TarvoEnv_ptr env, const char* key, const char* name, NodeWalker_ptr (*make)(TarvoEnv_ptr, const char*))
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr || MasterNodeWalker_get_walker(master, name) != nullptr) return;
  MasterNodeWalker_register_walker(master, make(env, name));
}

void unregister(TarvoEnv_ptr env, const char* key, const char* name)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr) return;
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

void log(TarvoEnv_ptr env, const char* text)
{
  Logger_ptr logger = Logger_of(env);
  if (logger != nullptr && opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(logger, "%s", text);
}

}  // namespace

NormalizerBase_ptr NormalizerHreltl_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, name, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT, false);
  self->normalize_node = normalizer_hreltl_normalize_node;
  OBJECT(self)->finalize = normalizer_hreltl_finalize;
  return self;
}

PrinterBase_ptr PrinterHreltl_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, name, HRELTL_SYMBOL_FIRST, HRELTL_SYMBOL_COUNT, false);
  self->print_node = printer_hreltl_print_node;
  OBJECT(self)->finalize = printer_hreltl_finalize;
  return self;
}

void Hreltl_Init(TarvoEnv_ptr env)
{
  log(env, "Initializing the Hreltl package... \n");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    register_once(env, ENV_NODE_NORMALIZER, HRELTL_NORMALIZER_NAME,
                  [](TarvoEnv_ptr e, const char* n) { return NODE_WALKER(NormalizerHreltl_create(e, n)); });
    register_once(env, ENV_WFF_PRINTER, HRELTL_PRINTER_NAME,
                  [](TarvoEnv_ptr e, const char* n) { return NODE_WALKER(PrinterHreltl_create(e, n)); });
  });
  if (!ok) {
    Hreltl_Quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void Hreltl_Quit(TarvoEnv_ptr env)
{
  log(env, "Quitting the Hreltl package... \n");
  unregister(env, ENV_NODE_NORMALIZER, HRELTL_NORMALIZER_NAME);
  unregister(env, ENV_WFF_PRINTER, HRELTL_PRINTER_NAME);
}
