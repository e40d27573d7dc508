#include "dravin/core/flow/DravinDynHandler.h"

#include <cstdint>
#include <vector>

#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinTranslateFlow_private.h"
#include "dravin/core/flow/dravinDynUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

struct DravinDynHandler_TAG {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  ExprMgr_ptr x;
  node_ptr ind_var;
  Set_t cont_vars;
  node_ptr flow;
  node_ptr explicit_flow;
  node_ptr invariant;
  Set_t kinds = nullptr;
  bool accurate = true;
  bool built = false;
  std::vector<std::pair<node_ptr, DravinDynSys_ptr>> modes;
};

namespace {

using Self = DravinDynHandler_ptr;

bool is_cont_type(const SymbType_ptr t) { return SymbType_is_continuous(t); }
bool is_real_type(const SymbType_ptr t) { return SymbType_is_real(t); }

Set_t add_kind(Set_t s, int k) { return Set_AddMember(s, (Set_Element_t)(intptr_t)k); }

void conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  dravin_translate_flow_conjuncts(
      e, [](node_ptr c, void* arg) { static_cast<std::vector<node_ptr>*>(arg)->push_back(c); }, &out);
}

Set_t classify(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr p, bool solution, bool* accurate, Set_t kinds)
{
  const int k = node_get_type(p);
  if (k == TRUEEXP || k == FALSEEXP) return solution ? kinds : add_kind(kinds, DYN_LHA);
  const bool rel = k == EQUAL || k == LT || k == GT || k == LE || k == GE;
  if (!rel) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Unexpected node type found %d.", __FILE__, __LINE__, __func__,
                            k);
  }
  const bool linear = dravin_compile_utils_is_pred_linear(env, st, p);
  if (solution) {
    if (linear) return add_kind(kinds, DYN_LINEAR_SOL);
    if (k != EQUAL) *accurate = false;
    return add_kind(kinds, DYN_POLY_SOL);
  }
  if (!linear) return add_kind(kinds, DYN_NON_LINEAR);
  Pair_ptr fv = dravin_compile_utils_get_flow_var(env, st, p);
  auto ders = (Set_t)Pair_get_first(fv), vars = (Set_t)Pair_get_second(fv);
  bool some_cont = false, some_real = false;
  SET_FOREACH(vars, it) {
    auto v = (node_ptr)Set_GetMember(vars, it);
    SymbType_ptr t = SymbTable_get_var_type(st, v);
    if (t != nullptr && is_cont_type(t)) some_cont = true;
    if (t != nullptr && is_real_type(t)) some_real = true;
  }
  const bool none = Set_IsEmpty(vars);
  Set_ReleaseSet(ders);
  Set_ReleaseSet(vars);
  Pair_destroy(fv);
  if (k != EQUAL) return add_kind(kinds, none ? DYN_LHA : DYN_NON_LINEAR);
  if (none) return add_kind(kinds, DYN_LHA);
  if (!some_cont) return add_kind(kinds, DYN_LINEAR_SYMBOLIC);
  *accurate = false;
  return add_kind(kinds, some_real ? DYN_LINEAR_SYMBOLIC : DYN_LINEAR_ODE);
}

void classify_handler(Self s)
{
  if (s->kinds != nullptr) Set_ReleaseSet(s->kinds);
  s->accurate = true;
  Set_t kinds = Set_MakeEmpty();
  const bool flow_true = node_get_type(s->flow) == TRUEEXP, expl_true = node_get_type(s->explicit_flow) == TRUEEXP;
  if (flow_true && expl_true) {
    kinds = add_kind(kinds, DYN_LHA);
  } else {
    bool a = true;
    Set_t f = dravin_dyn_utils_guess_expr_dynamics(s->env, s->x, s->st, s->flow, false, &a);
    Set_t e = dravin_dyn_utils_guess_expr_dynamics(s->env, s->x, s->st, s->explicit_flow, true, &a);
    s->accurate = a;
    kinds = Set_Union(kinds, f);
    kinds = Set_Union(kinds, e);
    Set_ReleaseSet(f);
    Set_ReleaseSet(e);
  }
  if (opt_verbose_level_ge(OptsHandler_of(s->env), 2)) {
    StreamMgr_print_error(StreamMgr_of(s->env), "Found dynamics:\n");
    SET_FOREACH(kinds, it) StreamMgr_print_error(StreamMgr_of(s->env), "%d\n", (int)(intptr_t)Set_GetMember(kinds, it));
  }
  s->kinds = Set_Freeze(kinds);
}

DravinDynSys_ptr new_sys(Self s) { return DravinDynSys_create(s->env, s->st, s->invariant, s->cont_vars, s->ind_var); }

void clear_modes(Self s)
{
  for (auto& [c, sys] : s->modes) DravinDynSys_destroy(sys);
  s->modes.clear();
}

void add_body(Self, DravinDynSys_ptr sys, node_ptr body, bool solution)
{
  std::vector<node_ptr> cs;
  conjuncts(body, cs);
  for (node_ptr c : cs) {
    if (node_get_type(c) == OR) UTILS_UNREACHABLE();
    DravinDynSys_add_dynamic_or_relation(sys, c, solution);
  }
}

void modes_by_conjunct(Self s)
{
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<node_ptr> cs;
    conjuncts(pass == 0 ? s->flow : s->explicit_flow, cs);
    for (node_ptr c : cs) {
      DravinDynSys_ptr sys = new_sys(s);
      if (node_get_type(c) == OR) UTILS_UNREACHABLE();
      if (node_get_type(c) == IMPLIES) {
        add_body(s, sys, cdr(c), pass == 1);
        s->modes.push_back({car(c), sys});
      } else {
        add_body(s, sys, c, pass == 1);
        s->modes.push_back({ExprMgr_true(s->x), sys});
      }
    }
  }
}

}  // namespace

Set_t dravin_dyn_utils_guess_expr_dynamics(TarvoEnv_ptr env, ExprMgr_ptr, SymbTable_ptr st, node_ptr expr,
                                           bool solution, bool* accurate)
{
  Set_t kinds = Set_MakeEmpty();
  std::vector<node_ptr> cs;
  conjuncts(expr, cs);
  bool any = false;
  for (node_ptr c : cs) {
    if (node_get_type(c) == OR) UTILS_UNREACHABLE();
    std::vector<node_ptr> preds;
    if (node_get_type(c) == IMPLIES) {
      conjuncts(cdr(c), preds);
    } else {
      preds.push_back(c);
    }
    for (node_ptr p : preds) {
      if (node_get_type(p) == OR) UTILS_UNREACHABLE();
      kinds = classify(env, st, p, solution, accurate, kinds);
      any = true;
    }
  }
  if (!any) kinds = add_kind(kinds, DYN_LHA);
  return kinds;
}

DravinDynHandler_ptr DravinDynHandler_create(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr flow, node_ptr explicit_flow,
                                             node_ptr invariant, Set_t cont_vars, node_ptr ind_var)
{
  auto s = new DravinDynHandler_TAG();
  s->env = env;
  s->st = st;
  s->x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  s->flow = flow != nullptr ? flow : ExprMgr_true(s->x);
  s->explicit_flow = explicit_flow != nullptr ? explicit_flow : ExprMgr_true(s->x);
  s->invariant = invariant != nullptr ? invariant : ExprMgr_true(s->x);
  s->cont_vars = Set_Copy(cont_vars);
  s->ind_var = ind_var;
  return s;
}

void DravinDynHandler_destroy(DravinDynHandler_ptr self)
{
  if (self->kinds != nullptr) Set_ReleaseSet(self->kinds);
  Set_ReleaseSet(self->cont_vars);
  clear_modes(self);
  delete self;
}

Set_t DravinDynHandler_get_dynamics(DravinDynHandler_ptr self)
{
  classify_handler(self);
  return self->kinds;
}

bool DravinDynHandler_has_dynamics(DravinDynHandler_ptr self, DravinDynamicsKind kind)
{
  return Set_IsMember(DravinDynHandler_get_dynamics(self), (Set_Element_t)(intptr_t)kind);
}

bool DravinDynHandler_is_dynamic_lha(DravinDynHandler_ptr self)
{
  Set_t k = DravinDynHandler_get_dynamics(self);
  if (!self->accurate) return false;
  SET_FOREACH(k, it) {
    const int code = (int)(intptr_t)Set_GetMember(k, it);
    if (code != DYN_LHA && code != DYN_LINEAR_SOL) return false;
  }
  return true;
}

bool DravinDynHandler_is_dynamic_accurate(DravinDynHandler_ptr self) { return self->accurate; }

void DravinDynHandler_build_flow_expr(DravinDynHandler_ptr self)
{
  if (DravinDynHandler_is_dynamic_lha(self)) {
    clear_modes(self);
    modes_by_conjunct(self);
  } else {
    DravinDynHandler_enumerate_modes(self);
  }
  if (opt_verbose_level_ge(OptsHandler_of(self->env), 2)) {
    FILE* err = StreamMgr_get_error_stream(StreamMgr_of(self->env));
    fputs("DynHandler print nodes:\n", err);
    for (auto& [c, sys] : self->modes) DravinDynSys_print(sys, err);
  }
}

// Every combination of the guards of guarded flows is a mode: the guards
// that hold contribute their flows, the unguarded flows belong to every
// mode. A combination is dropped when two of its holding guards give one
// variable two different constant values (m = 1 and m = 2); other
// combinations whose guards cannot hold together stay as modes that never
// apply, and a second equation for one variable there is kept as a
// relational constraint.
namespace {

bool is_constant_node(node_ptr n)
{
  switch (node_get_type(n)) {
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TRUEEXP: case FALSEEXP: return true;
    case ATOM: return true;  // a symbolic constant of an enumeration
    default: return false;
  }
}

// True when the guards, all holding, give some identifier two different
// constant values.
bool guards_clash(const std::vector<node_ptr>& holding)
{
  std::vector<std::pair<node_ptr, node_ptr>> values;
  for (node_ptr g : holding) {
    if (node_get_type(g) != EQUAL) continue;
    node_ptr v = car(g), c = cdr(g);
    if (is_constant_node(v) && !is_constant_node(c)) std::swap(v, c);
    if (!is_constant_node(c) || is_constant_node(v)) continue;
    for (auto& [w, d] : values) {
      if (w == v && d != c) return true;
    }
    values.push_back({v, c});
  }
  return false;
}

}  // namespace

void DravinDynHandler_enumerate_modes(DravinDynHandler_ptr self)
{
  clear_modes(self);
  ExprMgr_ptr x = self->x;
  std::vector<node_ptr> guards;
  std::vector<std::pair<node_ptr, node_ptr>> parts;  // (flow part, explicit part) per guard
  std::pair<node_ptr, node_ptr> always{ExprMgr_true(x), ExprMgr_true(x)};
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<node_ptr> cs;
    conjuncts(pass == 0 ? self->flow : self->explicit_flow, cs);
    for (node_ptr c : cs) {
      if (node_get_type(c) == OR) UTILS_UNREACHABLE();
      node_ptr g = node_get_type(c) == IMPLIES ? car(c) : nullptr;
      node_ptr body = g != nullptr ? cdr(c) : c;
      std::pair<node_ptr, node_ptr>* slot = &always;
      if (g != nullptr) {
        size_t i = 0;
        while (i < guards.size() && guards[i] != g) ++i;
        if (i == guards.size()) {
          guards.push_back(g);
          parts.push_back({ExprMgr_true(x), ExprMgr_true(x)});
        }
        slot = &parts[i];
      }
      node_ptr& part = pass == 0 ? slot->first : slot->second;
      part = ExprMgr_and(x, body, part);
    }
  }
  if (guards.size() > 20) {
    ErrorMgr_internal_error(ErrorMgr_of(self->env), "Too many guarded flows (%d) to enumerate their modes.\n",
                            (int)guards.size());
  }
  const uint64_t combos = (uint64_t)1 << guards.size();
  for (uint64_t m = 0; m < combos; ++m) {
    std::vector<node_ptr> holding;
    for (size_t i = 0; i < guards.size(); ++i) {
      if (((m >> i) & 1) != 0) holding.push_back(guards[i]);
    }
    if (guards_clash(holding)) continue;
    node_ptr cond = ExprMgr_true(x);
    DravinDynSys_ptr sys = new_sys(self);
    add_body(self, sys, always.first, false);
    add_body(self, sys, always.second, true);
    for (size_t i = 0; i < guards.size(); ++i) {
      if (((m >> i) & 1) == 0) {
        cond = ExprMgr_and(x, cond, ExprMgr_not(x, guards[i]));
      } else {
        cond = ExprMgr_and(x, cond, guards[i]);
        add_body(self, sys, parts[i].first, false);
        add_body(self, sys, parts[i].second, true);
      }
    }
    self->modes.push_back({cond, sys});
  }
}

int DravinDynHandler_get_mode_count(DravinDynHandler_ptr self) { return (int)self->modes.size(); }
node_ptr DravinDynHandler_get_disc_expr(DravinDynHandler_ptr self, int mode) { return self->modes[mode].first; }
DravinDynSys_ptr DravinDynHandler_get_dyn_sys(DravinDynHandler_ptr self, int mode) { return self->modes[mode].second; }

DravinDynHandlerIter DravinDynHandlerIter_get_first(DravinDynHandler_ptr self) { return {self, 0}; }
bool DravinDynHandlerIter_is_end(DravinDynHandlerIter it)
{
  return it.pos >= DravinDynHandler_get_mode_count(it.handler);
}
DravinDynHandlerIter DravinDynHandlerIter_get_next(DravinDynHandlerIter it) { return {it.handler, it.pos + 1}; }
node_ptr DravinDynHandlerIter_get_disc_expr(DravinDynHandlerIter it)
{
  return DravinDynHandler_get_disc_expr(it.handler, it.pos);
}
DravinDynSys_ptr DravinDynHandlerIter_get_dyn_sys(DravinDynHandlerIter it)
{
  return DravinDynHandler_get_dyn_sys(it.handler, it.pos);
}
