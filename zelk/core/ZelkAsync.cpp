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
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

namespace {

struct Rewriter {
  ZelkComponent_ptr comp;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  node_ptr st;  // comp's stutter variable
  bool fairness;
  std::unordered_map<node_ptr, node_ptr> memo;
  Logger_ptr logger;
  MasterPrinter_ptr printer;
  // With a specification, the stutter formula of a subformula follows the
  // instance paths of its symbols; without one it is always comp's stutter
  // variable.
  ZelkSpec_ptr spec = nullptr;
  ExprMgr_ptr exprs = nullptr;
  std::unordered_map<node_ptr, node_ptr> st_memo;

  node_ptr mk(int type, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes, type, l, r); }
  node_ptr neg(node_ptr a) { return mk(NOT, a); }
  // A formula whose stutter formula is FALSE never sees a stuttering step.
  static bool no_st(node_ptr s) { return s == nullptr || node_get_type(s) == FALSEEXP; }
  node_ptr st_or(node_ptr s, node_ptr a) { return no_st(s) ? a : mk(OR, s, a); }
  node_ptr nst_and(node_ptr s, node_ptr a) { return no_st(s) ? a : mk(AND, neg(s), a); }

  // The value of f at the next step where the component moves (s stands
  // for "it stutters now").
  node_ptr succ(node_ptr s, node_ptr f)
  {
    if (no_st(s)) return f;
    if (fairness) return neg(mk(UNTIL, s, nst_and(s, neg(f))));
    return mk(UNTIL, s, nst_and(s, f));
  }

  // The stutter variable of the innermost instance on the path of a
  // contextualised symbol whose parent composes asynchronously, under its
  // path; none when no component on the path is asynchronous.
  node_ptr path_stutter(node_ptr sym)
  {
    std::vector<node_ptr> prefixes;  // innermost first
    for (node_ptr p = ZelkNode_pop_context(env, sym); p != nullptr; p = ZelkNode_pop_context(env, p)) {
      prefixes.push_back(p);
    }
    node_ptr found = nullptr;
    ZelkComponent_ptr parent = comp;
    for (auto it = prefixes.rbegin(); it != prefixes.rend() && parent != nullptr; ++it) {
      ZelkComponent_ptr reached = ZelkSpec_get_subsubcomponent_by_symbol(spec, comp, *it);
      if (reached == nullptr) break;
      if (ZelkComponent_is_async(parent)) {
        found = ZelkNode_concat_contexts(env, *it, ZelkComponent_get_stutter_var(reached));
      }
      parent = reached;
    }
    return found;
  }

  node_ptr stutter_of(node_ptr f)
  {
    if (spec == nullptr) return ZelkComponent_get_stutter_var(comp);
    if (f == nullptr || node_is_leaf(f)) return ExprMgr_false(exprs);
    auto hit = st_memo.find(f);
    if (hit != st_memo.end()) return hit->second;
    node_ptr r;
    if (Node_is_symbol(f)) {
      node_ptr ctx = ZelkNode_pop_context(env, f);
      if (ctx != nullptr && ZelkSpec_get_subsubcomponent_by_symbol(spec, comp, ctx) != nullptr) {
        r = path_stutter(f);
        if (r == nullptr) r = ExprMgr_false(exprs);
      } else if (ZelkComponent_is_interface_symbol(comp, f)) {
        r = ZelkComponent_get_stutter_var(comp);
      } else {
        r = ExprMgr_false(exprs);
      }
    } else {
      node_ptr right = stutter_of(cdr(f));
      r = ExprMgr_or(exprs, stutter_of(car(f)), right);
    }
    st_memo[f] = r;
    return r;
  }

  bool need(node_ptr f)
  {
    if (f == nullptr || node_is_leaf(f)) return false;
    if (Node_is_symbol(f)) {
      if (ZelkComponent_is_symbol_define(comp, f)) return need(ZelkComponent_get_define_body(comp, f));
      if (ZelkComponent_is_symbol_constant(comp, f)) return false;
      // A symbol of a subcomponent changes when that subcomponent moves.
      if (spec != nullptr && ZelkNode_pop_context(env, f) != nullptr &&
          ZelkSpec_get_subsubcomponent_by_symbol(spec, comp, ZelkNode_pop_context(env, f)) != nullptr) {
        return true;
      }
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
      case AT_LAST: return false;
      // A past operator that only counts moving steps takes in the next
      // moving step when it comes, not at the stutter steps before it: on
      // those it keeps the value of the step before (or of no step at all,
      // before the first move), while the state it reads already has the
      // values of the coming move. Such a formula is only read where the
      // component moves. O a always counts moving steps; H a does when a
      // needs it. Answered false (operands not examined), the guarantee
      // !(H i) of a stage e over its input i, rewritten to !(H (e.stutter |
      // e.i)), is not met by the tableau model of !(H i) that moves with e
      // (AsyncSmvTest.RewriteReadsRandomFormulasOnTheMovingSteps).
      case OP_ONCE: return true;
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

  // The operands are visited one statement at a time, the right one
  // first: as the arguments of one call their order was the compiler's, and
  // it decides the order of the memo's work and of the nodes made, which
  // the steps after this one follow.
  node_ptr binary(int t, node_ptr a, node_ptr b)
  {
    node_ptr y = visit(b);
    return mk(t, visit(a), y);
  }

  node_ptr rewrite(node_ptr f)
  {
    if (node_is_leaf(f)) return f;
    node_ptr S = stutter_of(f);
    if (Node_is_symbol(f)) {
      return ZelkComponent_is_symbol_define(comp, f) ? visit(ZelkComponent_get_define_body(comp, f)) : f;
    }
    node_ptr a = car(f);
    node_ptr b = cdr(f);
    const int t = node_get_type(f);
    switch (t) {
      case IFTHENELSE: {
        node_ptr e = visit(b);
        node_ptr y = visit(cdr(a));
        return mk(t, mk(COLON, visit(car(a)), y), e);
      }
      case IMPLIES: {
        node_ptr y = visit(b);
        return mk(IMPLIES, visit(a), y);
      }
      case NOT: return neg(visit(a));
      case SINCE:
      case UNTIL:
        if (need(a) || need(b)) {
          node_ptr y = nst_and(S, visit(b));
          return mk(t, st_or(S, visit(a)), y);
        }
        return binary(t, a, b);
      case TRIGGERED:
      case RELEASES: {
        node_ptr nb = neg(b);
        return neg(visit(mk(t == TRIGGERED ? SINCE : UNTIL, neg(a), nb)));
      }
      case BOUNDED_SINCE:
      case BOUNDED_UNTIL: {
        node_ptr y = visit(cdr(a));
        return mk(t, mk(node_get_type(a), visit(car(a)), y), b);
      }
      case OP_NEXT: {
        node_ptr x = visit(a);
        return need(x) ? mk(OP_NEXT, succ(S, x)) : mk(OP_NEXT, x);
      }
      case NEXT: {
        node_ptr x = visit(a);
        return need(x) ? mk(AT_NEXT, x, neg(S)) : mk(NEXT, x);
      }
      case OP_GLOBAL:
      case OP_HISTORICAL:
        if (b != nullptr) return mk(t, visit(a), b);
        return need(a) ? mk(t, st_or(S, visit(a))) : mk(t, visit(a));
      case OP_FUTURE:
        if (b != nullptr) return mk(t, visit(a), b);
        return need(a) ? mk(t, nst_and(S, visit(a))) : mk(t, visit(a));
      case OP_ONCE:
        if (b != nullptr) return mk(t, visit(a), b);
        return mk(t, nst_and(S, visit(a)));
      case OP_PREC: return mk(OP_PREC, mk(SINCE, S, nst_and(S, visit(a))));
      case AT_NEXT:
        if (need(a) || need(b)) {
          node_ptr y = nst_and(S, visit(b));
          return mk(AT_NEXT, visit(a), y);
        }
        return binary(AT_NEXT, a, b);
      case AT_LAST: {
        node_ptr y = nst_and(S, visit(b));
        return mk(AT_LAST, visit(a), y);
      }
      case HRELTL_TIME_UNTIL:
      case HRELTL_TIME_SINCE: return mk(t, nst_and(S, a), b);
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
      case POW_FUN: return binary(t, a, b);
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
      case COUNT:
      case ZELK_COUNT: {
        node_ptr args = nullptr;  // rebuilt in reverse order
        for (node_ptr l = a; l != nullptr; l = cdr(l)) args = mk(CONS, visit(car(l)), args);
        return mk(t, args, b);
      }
      default: break;
    }
    printf("unhandled node type: %d", t);
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
};

}  // namespace

namespace {

node_ptr rewrite_with_stuttering(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula)
{
  if (formula == nullptr) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(component));
  // Bounded operators count steps: expanded first, their next-time steps
  // become steps of the component.
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_DISCRETE) formula = Compile_remove_ltl_bop(env, formula);
  Rewriter rw{component,
              env,
              Zelk_nodes(env),
              ZelkComponent_get_stutter_var(component),
              opt_zelk_async_fairness(env),
              {},
              Zelk_logger(env),
              (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
              spec,
              (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
              {}};
  node_ptr r = rw.visit(formula);
  if (r != nullptr && rw.need(r)) r = rw.succ(rw.stutter_of(r), r);
  return r;
}

}  // namespace

node_ptr ZelkAsync_rewrite_with_stuttering(ZelkComponent_ptr component, node_ptr formula)
{
  return rewrite_with_stuttering(nullptr, component, formula);
}

node_ptr ZelkAsync_rewrite_with_stuttering_whole_arch(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula)
{
  return rewrite_with_stuttering(spec, component, formula);
}

bool ZelkAsync_is_stutter_fairness(TarvoEnv_ptr env) { return opt_zelk_async_fairness(env); }

node_ptr ZelkAsync_add_gf_not_stutter(ZelkComponent_ptr component, node_ptr formula)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(component));
  if (!opt_zelk_async_fairness(env) || !ZelkComponent_is_async(component) || ZelkComponent_is_leaf(component)) {
    return formula;
  }
  NodeMgr_ptr nodes = Zelk_nodes(env);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  Logger_ptr logger = Zelk_logger(env);
  const bool log = opt_verbose_level_ge(OptsHandler_of(env), 3);
  if (log) Logger_log(logger, "Adding constraint: each subcomponent will infinetely often not stutter\n");
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  node_ptr stutter = ZelkComponent_get_stutter_var(component);
  node_ptr conj = ExprMgr_true(exprs);
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(component)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr inst = ZelkNode_concat_contexts(env, nullptr, car((node_ptr)Oiter_element(it)));
    node_ptr moves = ExprMgr_not(exprs, ZelkComponent_prefix_comp_vars(stutter, component, inst, st));
    node_ptr gf = NodeMgr_find_node(nodes, OP_GLOBAL, NodeMgr_find_node(nodes, OP_FUTURE, moves, nullptr), nullptr);
    conj = ExprMgr_and(exprs, gf, conj);
  }
  if (log) {
    Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "Added:\n%N\n", conj);
    Logger_log(logger, "END\n");
  }
  return ExprMgr_and(exprs, formula, conj);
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
  // Released also when the check of a type reports an error.
  struct OwnedSet {
    Set_t set;
    ~OwnedSet() { Set_ReleaseSet(set); }
  };
  OwnedSet done{Set_MakeEmpty()};
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    if (!ZelkComponent_is_async(c)) continue;
    OwnedSet types{ZelkComponent_get_sub_component_types(c)};
    for (Set_Iterator_t t = Set_GetFirstIter(types.set); !Set_IsEndIter(t); t = Set_GetNextIter(t)) {
      ZelkComponent_ptr sub = ZelkSpec_get_component(spec, (node_ptr)Set_GetMember(types.set, t));
      if (sub == nullptr || Set_IsMember(done.set, sub)) continue;
      done.set = Set_AddMember(done.set, sub);
      node_ptr port = NodeMgr_find_node(nodes, ZELK_PORT, ZelkComponent_get_stutter_var(sub), Hreltl_find_event_type(env));
      ZelkComponent_declare_symbol(sub, port);
      ZelkComponent_declare_interface_var(sub, NodeMgr_find_node(nodes, ZELK_DIRECTED_PORT, NODE_FROM_INT(ZELK_INPUT), port));
      // The port exists now; no contract of the type may mention it.
      ZelkSyntacticCheck_check_for_stutter_var(sub);
    }
  }
}

namespace {

// "x = next(x)". A finite enumeration (a range too) is written as "x keeps
// each of its values", the same relation as a conjunction of propositions
// under next: with the equation, the IC3 refinement check of
// tests/e2e/zelk/specs/ic3_mixed_split.jov (-a ic3, ranges 1..3 and
// -3..-1 on the outputs of its asynchronous stages) was still running
// after 275 CPU seconds; with the propositions it ends in about 15.
node_ptr keeps_value(TarvoEnv_ptr env, node_ptr x, SymbType_ptr type)
{
  NodeMgr_ptr nodes = Zelk_nodes(env);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto next = [&](node_ptr e) { return NodeMgr_find_node(nodes, NEXT, e, nullptr); };
  if (type != nullptr && SymbType_is_enum(type) && !SymbType_is_boolean(type)) {
    node_ptr values = SymbType_get_enum_type_values(type);
    int count = 0;
    for (node_ptr l = values; l != nullptr; l = cdr(l)) ++count;
    if (count > 0 && count <= 64) {
      node_ptr conj = ExprMgr_true(exprs);
      for (node_ptr l = values; l != nullptr; l = cdr(l)) {
        node_ptr is = NodeMgr_find_node(nodes, EQUAL, x, car(l));
        conj = ExprMgr_and(exprs, conj, NodeMgr_find_node(nodes, IMPLIES, is, next(is)));
      }
      return conj;
    }
  }
  return NodeMgr_find_node(nodes, EQUAL, x, next(x));
}

}  // namespace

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
    // Written as in contract formulas, so that it can be put under an
    // instance like them.
    node_ptr x = ZelkNode_remove_nil_context_from_expr(env, v);
    if (ZelkEvent_is_symbol_event(component, v)) {
      if (!ZelkComponent_is_stutter_var(component, v)) frame = ExprMgr_and(exprs, frame, ExprMgr_not(exprs, x));
    } else if (ZelkComponent_is_output_symbol(component, v)) {
      frame = ExprMgr_and(exprs, frame, keeps_value(env, x, SymbTable_get_var_type(st, v)));
    }
  }
  ZelkCompSymbIter_destroy(it);
  node_ptr stutter = ZelkComponent_get_stutter_var(component);
  return NodeMgr_find_node(nodes, OP_GLOBAL, ExprMgr_implies(exprs, stutter, frame), nullptr);
}

node_ptr ZelkAsync_apply_stuttering(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr po)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(component));
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  Logger_ptr logger = Zelk_logger(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* op = "ZelkAsync_apply_stuttering";
  if (opt_verbose_level_ge(opts, 3)) Logger_nlog(logger, printer, "\nInput Proof Obligation:\n%N\n", po);
  if (ExprMgr_is_false(exprs, po)) {
    if (opt_verbose_level_ge(opts, 2)) Logger_nlog(logger, printer, "%s: Output Proof Obligation:\n%N\n", op, po);
    return po;
  }
  SymbTable_ptr st = ZelkComponent_get_symb_table(component);
  std::vector<std::pair<node_ptr, ZelkComponent_ptr>> subs;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(component)); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr inst = car((node_ptr)Oiter_element(it));
    subs.emplace_back(ZelkNode_concat_contexts(env, nullptr, inst), ZelkSpec_get_subcomponent(spec, component, inst));
  }
  if (!opt_zelk_disable_stutter_constraints(env)) {
    node_ptr some_moves = ExprMgr_false(exprs);
    for (auto& [inst, type] : subs) {
      node_ptr stutter = ZelkComponent_get_stutter_var(type);
      some_moves = ExprMgr_or(exprs, some_moves,
                              ExprMgr_not(exprs, ZelkComponent_prefix_comp_vars(stutter, type, inst, st)));
    }
    po = ExprMgr_and(exprs, po, NodeMgr_find_node(nodes, OP_GLOBAL, some_moves, nullptr));
    if (opt_verbose_level_ge(opts, 2)) Logger_nlog(logger, printer, "One sub-component must not stutter:\n%N\n", some_moves);
  }
  for (auto& [inst, type] : subs) {
    node_ptr frame = ZelkComponent_prefix_comp_vars(ZelkAsync_compute_frame_condition(type), type, inst, st);
    po = ExprMgr_and(exprs, po, frame);
    if (opt_verbose_level_ge(opts, 2)) {
      Logger_nlog(logger, printer, "Joining frame condition of subcomponent %N:\n%N\n", inst, frame);
    }
  }
  if (opt_verbose_level_ge(opts, 2)) Logger_nlog(logger, printer, "%s: Output Proof Obligation:\n%N\n", op, po);
  return po;
}
