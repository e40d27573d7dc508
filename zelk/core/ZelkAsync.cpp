// Formula rewriting for asynchronous composition. With st the stutter
// variable of the component, an operator that could observe a stuttering
// step only looks at the steps where the component moves: G a becomes
// G(st | a), F a becomes F(!st & a), a U b becomes (st | a) U (!st & b),
// next(a) becomes the value at the next non-stuttering step, and so on. A
// subformula that cannot change while the component stutters (need() is
// false) is kept as it is. Results are memoised per call on the normalised
// input.
#include "zelk/core/ZelkAsync.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

namespace {

struct Rewriter {
  ZelkComponent_ptr comp;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  node_ptr st;
  bool fairness;
  std::unordered_map<node_ptr, node_ptr> memo;
  Logger_ptr logger;
  MasterPrinter_ptr printer;

  node_ptr mk(int type, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes, type, l, r); }
  node_ptr neg(node_ptr a) { return mk(NOT, a); }
  node_ptr st_or(node_ptr a) { return mk(OR, st, a); }
  node_ptr nst_and(node_ptr a) { return mk(AND, neg(st), a); }

  // The value of f at the next step where the component moves.
  node_ptr succ(node_ptr f)
  {
    if (fairness) return neg(mk(UNTIL, st, nst_and(neg(f))));
    return mk(UNTIL, st, nst_and(f));
  }

  bool need(node_ptr f)
  {
    if (f == nullptr || node_is_leaf(f)) return false;
    if (Node_is_symbol(f)) {
      if (ZelkComponent_is_symbol_define(comp, f)) return need(ZelkComponent_get_define_body(comp, f));
      if (ZelkComponent_is_symbol_constant(comp, f)) return false;
      if (!ZelkComponent_is_interface_symbol(comp, f)) return true;
      if (ZelkComponent_is_input_symbol(comp, f) && !ZelkComponent_is_symbol_parameter(comp, f)) return true;
      return ZelkEvent_is_symbol_event(comp, f);
    }
    switch (node_get_type(f)) {
      case UNTIL:
      case RELEASES:
      case OP_GLOBAL:
      case OP_FUTURE:
      case OP_NOTPRECNOT:
      case OP_HISTORICAL:
      case OP_ONCE:
      case AT_LAST: return false;
      case OP_NEXT:
      case NEXT:
      case AT_NEXT: return true;
      default: return need(car(f)) || need(cdr(f));
    }
  }

  node_ptr visit(node_ptr f)
  {
    if (f == nullptr) return nullptr;
    node_ptr key = ZelkNode_normalize(env, f);
    auto hit = memo.find(key);
    if (hit != memo.end()) return hit->second;
    const bool log = logger != nullptr && opt_verbose_level_ge(OptsHandler_of(env), 3);
    if (log) {
      Logger_log(logger, "%s: ", "zelk_async_do_visit_formula");
      Logger_nlog(logger, printer, "Input formula:\n%N\n", f);
      Logger_inc_indent_size(logger);
    }
    node_ptr r = rewrite(f);
    if (log) {
      Logger_dec_indent_size(logger);
      Logger_log(logger, "%s: ", "zelk_async_do_visit_formula");
      Logger_nlog(logger, printer, "Output formula:\n%N\n", r);
    }
    memo[key] = r;
    return r;
  }

  node_ptr rewrite(node_ptr f)
  {
    if (node_is_leaf(f)) return f;
    if (Node_is_symbol(f)) {
      return ZelkComponent_is_symbol_define(comp, f) ? visit(ZelkComponent_get_define_body(comp, f)) : f;
    }
    node_ptr a = car(f);
    node_ptr b = cdr(f);
    const int t = node_get_type(f);
    switch (t) {
      case IFTHENELSE: return mk(t, mk(COLON, visit(car(a)), visit(cdr(a))), visit(b));
      case IMPLIES: return mk(IMPLIES, visit(a), visit(b));
      case NOT: return neg(visit(a));
      case SINCE:
      case UNTIL:
        if (need(a) || need(b)) return mk(t, st_or(visit(a)), nst_and(visit(b)));
        return mk(t, visit(a), visit(b));
      case TRIGGERED: return neg(visit(mk(SINCE, neg(a), neg(b))));
      case RELEASES: return neg(visit(mk(UNTIL, neg(a), neg(b))));
      case BOUNDED_SINCE:
      case BOUNDED_UNTIL: return mk(t, mk(node_get_type(a), visit(car(a)), visit(cdr(a))), b);
      case OP_NEXT: {
        node_ptr x = visit(a);
        return need(x) ? mk(OP_NEXT, succ(x)) : mk(OP_NEXT, x);
      }
      case NEXT: {
        node_ptr x = visit(a);
        return need(x) ? mk(AT_NEXT, x, neg(st)) : mk(NEXT, x);
      }
      case OP_GLOBAL:
      case OP_HISTORICAL:
        if (b != nullptr) return mk(t, visit(a), b);
        return need(a) ? mk(t, st_or(visit(a))) : mk(t, visit(a));
      case OP_FUTURE:
        if (b != nullptr) return mk(t, visit(a), b);
        return need(a) ? mk(t, nst_and(visit(a))) : mk(t, visit(a));
      case OP_ONCE:
        if (b != nullptr) return mk(t, visit(a), b);
        return mk(t, nst_and(visit(a)));
      case OP_PREC: return mk(OP_PREC, mk(SINCE, st, nst_and(visit(a))));
      case AT_NEXT:
        if (need(a) || need(b)) return mk(AT_NEXT, visit(a), nst_and(visit(b)));
        return mk(AT_NEXT, visit(a), visit(b));
      case AT_LAST: return mk(AT_LAST, visit(a), nst_and(visit(b)));
      case HRELTL_TIME_UNTIL:
      case HRELTL_TIME_SINCE: return mk(t, nst_and(a), b);
      case HRELTL_DER: return f;
      case CONS:
      case IFF:
      case OR:
      case XOR:
      case AND:
      case EQUAL:
      case NOTEQUAL:
      case LT:
      case GT:
      case LE:
      case GE:
      case UNION:
      case SETIN:
      case MOD:
      case PLUS:
      case MINUS:
      case TIMES:
      case DIVIDE:
      case LSHIFT:
      case RSHIFT:
      case CONCATENATION:
      case EXTEND:
      case WAREAD:
      case WAWRITE:
      case UWCONST:
      case SWCONST:
      case WRESIZE:
      case CONST_ARRAY:
      case POW_FUN: return mk(t, visit(a), visit(b));
      case UMINUS:
      case CAST_BOOL:
      case CAST_WORD1:
      case CAST_SIGNED:
      case CAST_UNSIGNED:
      case WSIZEOF:
      case CAST_TOINT:
      case TYPEOF:
      case OP_TIMED_NEXT:
      case OP_TIMED_PREC:
      case SIN_FUN:
      case COS_FUN:
      case TAN_FUN:
      case LN_FUN:
      case EXP_FUN:
      case ASIN_FUN:
      case ACOS_FUN:
      case ATAN_FUN:
      case SQRT_FUN: return mk(t, visit(a), b);
      case NFUNCTION: return mk(NFUNCTION, a, visit(b));
      case ZELK_COUNT: {
        node_ptr args = nullptr;  // rebuilt in reverse order
        for (node_ptr l = a; l != nullptr; l = cdr(l)) args = mk(CONS, visit(car(l)), args);
        return mk(t, args, b);
      }
      default: break;
    }
    printf("unhandled node type: %d", t);
    ErrorMgr_internal_error(ErrorMgr_of(env), "unhandled node type: %d", t);
  }
};

}  // namespace

node_ptr ZelkAsync_rewrite_with_stuttering(ZelkComponent_ptr component, node_ptr formula)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(component));
  Rewriter rw{component,
              env,
              Zelk_nodes(env),
              ZelkComponent_get_stutter_var(component),
              opt_zelk_async_fairness(env),
              {},
              Logger_of(env),
              (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER)};
  node_ptr r = rw.visit(formula);
  if (r != nullptr && rw.need(r)) r = rw.succ(r);
  return r;
}

bool ZelkAsync_subinst_arch_is_async(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr path)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  for (node_ptr p = path; p != nullptr; p = ZelkNode_pop_context(env, p)) {
    ZelkComponent_ptr c = ZelkSpec_get_subsubcomponent_by_symbol(spec, component, p);
    if (c != nullptr && c != component && ZelkComponent_is_async(c)) return true;
  }
  return false;
}

void ZelkAsync_zelk_declare_stutter_vars(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  NodeMgr_ptr nodes = Zelk_nodes(env);
  Set_t done = Set_MakeEmpty();
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    if (!ZelkComponent_is_async(c)) continue;
    Set_t types = ZelkComponent_get_sub_component_types(c);
    for (Set_Iterator_t t = Set_GetFirstIter(types); !Set_IsEndIter(t); t = Set_GetNextIter(t)) {
      ZelkComponent_ptr sub = ZelkSpec_get_component(spec, (node_ptr)Set_GetMember(types, t));
      if (sub == nullptr || Set_IsMember(done, sub)) continue;
      done = Set_AddMember(done, sub);
      node_ptr port = NodeMgr_find_node(nodes, ZELK_PORT, ZelkComponent_get_stutter_var(sub), Hreltl_find_event_type(env));
      ZelkComponent_declare_symbol(sub, port);
      ZelkComponent_declare_interface_var(sub, NodeMgr_find_node(nodes, ZELK_DIRECTED_PORT, NODE_FROM_INT(ZELK_INPUT), port));
    }
    Set_ReleaseSet(types);
  }
  Set_ReleaseSet(done);
}

node_ptr ZelkAsync_compute_frame_condition(ZelkComponent_ptr component)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(component));
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  node_ptr frame = ExprMgr_true(exprs);
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(component, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr v = ZelkCompSymbIter_element(it);
    if (!SymbTable_is_symbol_var(st, v) || SymbTable_is_symbol_frozen_var(st, v)) continue;
    if (ZelkEvent_is_symbol_event(component, v)) {
      if (!ZelkComponent_is_stutter_var(component, v)) frame = ExprMgr_and(exprs, frame, ExprMgr_not(exprs, v));
    } else if (ZelkComponent_is_output_symbol(component, v)) {
      frame = ExprMgr_and(exprs, frame, NodeMgr_find_node(nodes, EQUAL, v, NodeMgr_find_node(nodes, NEXT, v, nullptr)));
    }
  }
  ZelkCompSymbIter_destroy(it);
  node_ptr stutter = ZelkComponent_resolve(component, ZelkComponent_get_stutter_var(component));
  return NodeMgr_find_node(nodes, OP_GLOBAL, ExprMgr_implies(exprs, stutter, frame), nullptr);
}

node_ptr ZelkAsync_apply_stuttering(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr po)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(component));
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  if (ExprMgr_is_false(exprs, po)) return po;
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  std::vector<std::pair<node_ptr, ZelkComponent_ptr>> subs;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(component)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr inst = car((node_ptr)Oiter_element(it));
    subs.emplace_back(ZelkNode_concat_contexts(env, nullptr, inst), ZelkSpec_get_subcomponent(spec, component, inst));
  }
  if (!opt_zelk_disable_stutter_constraints(env)) {
    node_ptr some_moves = ExprMgr_false(exprs);
    for (auto& [inst, type] : subs) {
      node_ptr stutter = ZelkComponent_resolve(type, ZelkComponent_get_stutter_var(type));
      some_moves = ExprMgr_or(exprs, some_moves,
                              ExprMgr_not(exprs, ZelkComponent_prefix_comp_vars(stutter, type, inst, st)));
    }
    po = ExprMgr_and(exprs, po, NodeMgr_find_node(nodes, OP_GLOBAL, some_moves, nullptr));
  }
  for (auto& [inst, type] : subs) {
    po = ExprMgr_and(exprs, po, ZelkComponent_prefix_comp_vars(ZelkAsync_compute_frame_condition(type), type, inst, st));
  }
  return po;
}
