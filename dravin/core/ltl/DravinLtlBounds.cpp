#include "dravin/core/ltl/DravinLtlBounds.h"

#include <vector>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

struct DravinLtlBounds_TAG {
  DravinTranslateBase_ptr hyb2disc;
  TarvoEnv_ptr env;
};

namespace {

// Adds the numbers of an expression and the frozen variables it reads;
// explicit stack, so deep expressions do not grow the call stack.
void collect_constants(SymbTable_ptr st, node_ptr expr, Set_t* set)
{
  std::vector<node_ptr> todo{expr};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    switch (node_get_type(n)) {
      case NUMBER:
      case NUMBER_FRAC:
      case NUMBER_REAL:
      case NUMBER_EXP: *set = Set_AddMember(*set, n); break;
      case ATOM:
      case DOT:
      case BIT:
      case ARRAY:
        if (SymbTable_is_symbol_frozen_var(st, n)) *set = Set_AddMember(*set, n);
        break;
      case FAILURE:
      case TRUEEXP:
      case FALSEEXP:
      case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD:
      case UWCONST:
      case SWCONST: break;
      default:
        todo.push_back(cdr(n));
        todo.push_back(car(n));
        break;
    }
  }
}

}  // namespace

DravinLtlBounds_ptr DravinLtlBounds_create(DravinTranslateBase_ptr hyb2disc)
{
  return new DravinLtlBounds_TAG{hyb2disc, DravinTranslateBase_get_src_env(hyb2disc)};
}

void DravinLtlBounds_destroy(DravinLtlBounds_ptr self) { delete self; }

Olist_ptr DravinLtlBounds_compute_weak_bound(DravinLtlBounds_ptr self)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(self->env, ENV_SYMB_TABLE);
  DravinNetwork_ptr net = DravinHyb2Disc_get_src_net(self->hyb2disc);
  Set_t constants = Set_MakeEmpty();
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinSymbolicHA_ptr ha = DravinNetworkProcHybrid_get_symbolic_ha(DravinNetworkHybridAsyncIter_get_proc(it));
    if (ha == nullptr) continue;
    collect_constants(st, DravinSymbolicHA_get_invar_expr(ha), &constants);
    collect_constants(st, DravinSymbolicHA_get_trans_expr(ha), &constants);
  }
  Olist_ptr out = Olist_create();
  node_ptr largest = nullptr;
  for (Set_Iterator_t i = Set_GetFirstIter(constants); !Set_IsEndIter(i); i = Set_GetNextIter(i)) {
    auto n = (node_ptr)Set_GetMember(constants, i);
    if (node_get_type(n) != NUMBER) {
      Olist_append(out, n);
    } else if (largest == nullptr || node_get_int(n) > node_get_int(largest)) {
      largest = n;
    }
  }
  if (largest != nullptr) Olist_append(out, largest);
  Set_ReleaseSet(constants);
  return out;
}

Olist_ptr DravinLtlBounds_compute_bound_model(DravinLtlBounds_ptr) { return Olist_create(); }

Olist_ptr DravinLtlBounds_compute_bound(DravinLtlBounds_ptr self, int mode)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(self->env, ENV_EXPR_MANAGER);
  Olist_ptr out = mode >= 1 ? DravinLtlBounds_compute_weak_bound(self) : Olist_create();
  Olist_append(out, ExprMgr_number(x, 1));
  if (mode >= 2) {
    Olist_ptr model = DravinLtlBounds_compute_bound_model(self);
    for (Oiter it = Olist_first(model); !Oiter_is_end(it); it = Oiter_next(it)) Olist_append(out, Oiter_element(it));
    Olist_destroy(model);
  }
  return out;
}
