#include "dravin/core/flow/dravinFlowHreltl.h"

#include <unordered_map>

#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "dravin/core/flow/DravinRelAbs.h"
#include "dravin/core/flow/dravinDynUtils.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Flattener {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  NodeMgr_ptr nodes;
  std::unordered_map<node_ptr, node_ptr> back;  // flattened name -> name in the predicate
  bool ok = true;

  // The predicate over flattened names with the hybrid language's der; a
  // next value or a name that does not resolve makes it unusable.
  node_ptr walk(node_ptr e)
  {
    if (e == nullptr || !ok) return e;
    const int k = node_get_type(e);
    if (k == ATOM || k == DOT || k == ARRAY) {
      node_ptr flat = nullptr;
      if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { flat = Compile_FlattenSexp(st, e, nullptr); }) ||
          flat == nullptr) {
        ok = false;
        return e;
      }
      back[flat] = e;
      return flat;
    }
    if (k == NEXT) {
      ok = false;
      return e;
    }
    switch (k) {
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: return e;
      case HRELTL_DER: case DRAVIN_DER: return NodeMgr_find_node(nodes, DRAVIN_DER, walk(car(e)), nullptr);
      case PLUS: case MINUS: case TIMES: case DIVIDE: case EQUAL:
        return NodeMgr_find_node(nodes, k, walk(car(e)), walk(cdr(e)));
      case UMINUS: return NodeMgr_find_node(nodes, k, walk(car(e)), nullptr);
      default:
        // Only arithmetic reaches the flow algebra, which stops on
        // anything else.
        ok = false;
        return e;
    }
  }
};

}  // namespace

node_ptr dravin_flow_hreltl_abstract_der(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr predicate, node_ptr delta,
                                         DravinHreltlLinearFlow* flow, bool strict)
{
  if (predicate == nullptr || node_get_type(predicate) != EQUAL || st == nullptr) return nullptr;
  Flattener f{env, st, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), {}};
  node_ptr flat = f.walk(predicate);
  if (!f.ok) return nullptr;
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr result = nullptr;
  // The algebra stops on shapes it does not know (such as a function
  // application): the predicate then keeps its plain discretisation.
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Pair_ptr ode = dravin_dyn_utils_build_ode(x, st, flat);
    if (ode == nullptr) return;
    node_ptr v = car((node_ptr)Pair_get_first(ode));
    Pair_destroy(ode);
    if (!dravin_dyn_utils_is_cont_var(st, v)) return;
    // The system's entries are normalised by an encoder over the
    // predicate's table, released however the abstraction ends.
    struct Encoder {
      TruxEnc_ptr enc;
      ~Encoder() { dravin_utils_destroy_all_enc(enc); }
    } encoder{dravin_utils_create_all_enc(st, false, false, false, nullptr)};
    Set_t vars = Set_MakeSingleton((Set_Element_t)v);
    DravinDynSys_ptr sys = DravinDynSys_create(env, encoder.enc, ExprMgr_true(x), vars, delta);
    Set_ReleaseSet(vars);
    DravinDynSys_add_dynamic(sys, flat, false);
    if (DravinDynSys_get_ode_count(sys) == 1 && DravinDynSys_is_lhs_with_const(sys)) {
      DravinDynSys_build_matrix_repr(sys);
      DravinDynSys_simplify_matrix(sys);
      mpq_t a, b;
      mpq_init(a);
      mpq_init(b);
      const bool constant = dravin_utils_node_to_mpq(env, DravinDynSys_get_A_matrix(sys)[0][0], a) &&
                            dravin_utils_node_to_mpq(env, DravinDynSys_get_b_vector(sys)[0], b);
      if (constant && mpq_sgn(a) != 0) {
        if (flow != nullptr) {
          flow->var = v;
          mpq_set(flow->a, a);
          mpq_set(flow->b, b);
        }
        DravinTranslateFlowBase_ptr ra = DravinRelAbs_create(env, env, st, nullptr, delta, 0, 0, 0, true);
        result = DravinTranslateFlowBase_discretize_sys(ra, sys);
        DravinTranslateFlowBase_destroy(ra);
        // Over a step of positive length (the only steps the abstraction
        // is read on) the exact solution moves strictly away from its fixed
        // point c = -b/a (a > 0) or strictly towards it (a < 0), never
        // reaching it: a value off c never stays where it is.
        mpq_t c;
        mpq_init(c);
        mpq_div(c, b, a);
        mpq_neg(c, c);
        node_ptr fixed = dravin_utils_mpq_to_node(env, c);
        mpq_clear(c);
        node_ptr next_v = NodeMgr_find_node(f.nodes, NEXT, v, nullptr);
        node_ptr above = ExprMgr_gt(x, v, fixed), below = ExprMgr_lt(x, v, fixed);
        const bool grows = mpq_sgn(a) > 0;
        node_ptr up = ExprMgr_gt(x, next_v, v), down = ExprMgr_lt(x, next_v, v);
        node_ptr moves = ExprMgr_and(x, ExprMgr_implies(x, above, grows ? up : down),
                                      ExprMgr_implies(x, below, grows ? down : up));
        if (result != nullptr && strict) result = ExprMgr_and(x, result, moves);
      }
      mpq_clear(a);
      mpq_clear(b);
    }
    DravinDynSys_destroy(sys);
  });
  if (result == nullptr) return nullptr;
  if (flow != nullptr && f.back.count(flow->var) != 0) flow->var = f.back[flow->var];
  hash_ptr map = new_assoc();
  for (auto& [flat_name, name] : f.back) insert_assoc(map, flat_name, name);
  result = dravin_utils_replace_expr(env, result, map);
  free_assoc(map);
  return result;
}
