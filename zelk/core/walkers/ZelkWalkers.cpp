// Normalizer and printer of the contract node types.
#include "zelk/core/walkers/ZelkWalkers.h"

#include <cstdlib>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/parser/zelkSymbols.h"

namespace {

constexpr int kLow = ZELK_SYMBOL_FIRST;
constexpr size_t kCount = ZELK_PARAM_CONTRACT - ZELK_SYMBOL_FIRST + 1;

NodeMgr_ptr nodes_of(void* walker)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(walker)), ENV_NODE_MGR);
}

node_ptr normalizer_zelk_normalize_node(NormalizerBase_ptr self, node_ptr node)
{
  if (node == nullptr) return nullptr;
  node_ptr left = node_get_type(node) == ZELK_DIRECTED_PORT ? car(node)
                                                             : normalizer_base_throw_normalize_node(self, car(node));
  node_ptr right = normalizer_base_throw_normalize_node(self, cdr(node));
  return NodeMgr_find_node(nodes_of(self), node_get_type(node), left, right);
}

void normalizer_zelk_finalize(Object_ptr object, void*)
{
  normalizer_base_deinit(NORMALIZER_BASE(object));
  free(object);
}

bool is_true(PrinterBase_ptr self, node_ptr n)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_EXPR_MANAGER);
  return ExprMgr_is_true(exprs, n);
}

int printer_zelk_print_node(PrinterBase_ptr self, node_ptr node, int)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self](node_ptr n) { return printer_base_throw_print_node(self, n, 0); };
  // lo <= i < hi: the lower comparison whole, then the upper sign and limit.
  auto bound = [&](node_ptr b) {
    return P(car(b)) && S(node_get_type(cdr(b)) == LT ? " < " : " <= ") && P(cdr(cdr(b)));
  };
  node_ptr L = car(node);
  node_ptr R = cdr(node);
  switch (node_get_type(node)) {
    case ZELK_COMPONENT: {
      int ok = S("COMPONENT ") && P(L) && S("\n");
      if (R != nullptr && car(R) != nullptr) {
        ok = ok && S("INTERFACE\n");
        for (node_ptr l = car(R); l != nullptr; l = cdr(l)) {
          if (ok) ok = P(car(l));
          S("\n");
        }
      }
      if (R != nullptr && cdr(R) != nullptr) {
        ok = ok && S("REFINEMENT\n");
        for (node_ptr l = cdr(R); l != nullptr; l = cdr(l)) {
          if (ok) ok = P(car(l));
          S("\n");
        }
      }
      return ok && S("\n");
    }
    case ZELK_PORT: {
      int ok = S("PORT ") && P(L) && S(" : ");
      node_ptr t = R;
      while (ok && t != nullptr && node_get_type(t) == ARRAY_TYPE) {
        ok = S("array(") && P(cdr(car(t))) && S(") of ");
        t = cdr(t);
      }
      return ok && P(t);
    }
    case ZELK_PARAMETER: return S("PARAMETER \n") && P(L) && P(R) && S(";");
    case ZELK_TIMER: return S("TIMER \n") && P(L) && P(R) && S(";");
    case ZELK_DELAY: return S("DELAY \n") && P(L) && P(R) && S(";");
    case ZELK_CONTRACT:
      return S("CONTRACT ") && P(L) && S("\nassume : ") && P(car(R)) && S(";\nguarantee : ") && P(cdr(R)) && S(";");
    case ZELK_SUB: return S("SUB ") && P(L) && S(" : ") && P(R);
    case ZELK_CONNECTION: return S("CONNECTION ") && P(L) && S(" := ") && P(R) && S(";");
    case ZELK_REFINEDBY: return S("REFINE \n") && P(L) && P(R) && S(";");
    case ZELK_CHANGE: return S("change \n") && P(L);
    case ZELK_PROVIDED: return S("PROVIDED ") && P(L);
    case ZELK_REQUIRED: return S("REQUIRED ") && P(L);
    case ZELK_OPERATION: {
      int ok = S("OPERATION PORT ") && P(L) && S("(");
      int last = 1;
      for (node_ptr l = car(R); l != nullptr; l = cdr(l)) {
        last = P(car(l));
        if (cdr(l) != nullptr) S(" , ");
      }
      return ok && last && S(") : ") && P(cdr(R)) && S(";");
    }
    case ZELK_VOID: return S("void");
    case ZELK_DIRECTED_PORT:
      switch (node_get_int(node)) {
        case 2: return S("INPUT ") && P(R);
        case 3: return S("OUTPUT ") && P(R);
        case 4: return P(R);
        default: UTILS_UNREACHABLE();
      }
    case ZELK_CONSTRAINT: return S("CONSTRAINT\n") && P(L);
    case ZELK_SYSTEM: return S("system ") && P(L);
    case ZELK_REFINEMENT: return P(L);
    case ZELK_ASYNC_REFINEMENT: return S("ASYNC ") && P(L);
    case ZELK_REQUIRES_DISCRETE: return S("@requires discrete-time");
    case ZELK_REQUIRES_HYBRID: return S("@requires hybrid-time");
    case ZELK_SUB_ARRAY: return S("SUB ") && P(car(L)) && S(": array(") && P(cdr(car(R))) && S(") of ") && P(cdr(L));
    case ZELK_PARAM_SUB: return P(L) && (R == nullptr || is_true(self, R) || (S(" if (") && P(R) && S(")")));
    case ZELK_PARAM_PORT: return P(L) && (R == nullptr || is_true(self, R) || (S(" if(") && P(R) && S(")")));
    case ZELK_COUNT: return S("count(") && S("for ") && bound(R) && S(", ") && P(L) && S(")");
    case ZELK_BIG_OR: return S("big_or(") && S("for ") && bound(R) && S(", ") && P(L) && S(")");
    case ZELK_BIG_AND: return S("big_and(") && S("for ") && bound(R) && S(", ") && P(L) && S(")");
    case ZELK_REFINEDBY_BODY: {
      const bool guarded = L != nullptr && node_get_type(L) == CONS;
      int ok = P(guarded ? car(L) : L);
      if (ok && guarded && cdr(L) != nullptr && !is_true(self, cdr(L))) ok = S(" if (") && P(cdr(L)) && S(")");
      if (ok && R != nullptr) ok = S(" for ") && bound(R);
      return ok;
    }
    default:
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s: unsupported type = %d",
                              "printer_zelk_print_node", node_get_type(node));
  }
}

void printer_zelk_finalize(Object_ptr object, void*)
{
  printer_base_deinit(PRINTER_BASE(object));
  free(object);
}

}  // namespace

NormalizerBase_ptr NormalizerZelk_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, name, kLow, kCount, true);
  self->normalize_node = normalizer_zelk_normalize_node;
  OBJECT(self)->finalize = normalizer_zelk_finalize;
  return self;
}

PrinterBase_ptr PrinterZelk_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(PrinterBase_TAG, 1);
  printer_base_init(self, env, ZELK_PRINTER_NAME, kLow, kCount, false);
  self->print_node = printer_zelk_print_node;
  OBJECT(self)->finalize = printer_zelk_finalize;
  return self;
}

void PrinterZelk_destroy(PrinterBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void ZelkWalkers_register(TarvoEnv_ptr env)
{
  auto norm = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  if (norm != nullptr && MasterNodeWalker_get_walker(norm, ZELK_NORMALIZER_NAME) == nullptr) {
    MasterNodeWalker_register_walker(norm, NODE_WALKER(NormalizerZelk_create(env, ZELK_NORMALIZER_NAME)));
  }
  auto printer = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (printer != nullptr && MasterNodeWalker_get_walker(printer, ZELK_PRINTER_NAME) == nullptr) {
    MasterNodeWalker_register_walker(printer, NODE_WALKER(PrinterZelk_create(env)));
  }
}
