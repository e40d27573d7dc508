#include "dravin/core/flow/DravinDynHandler.h"

#include <cstdint>
#include <map>
#include <vector>

#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinTranslateFlow_private.h"
#include "dravin/core/flow/dravinDynUtils.h"
#include "dravin/core/translate/dravinFlagsUtils.h"
#include "kavri/core/parvend/bmc/truxBmcModels.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/NodeList.h"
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
  TruxEnc_ptr enc;  // not owned: its symbol table holds the process's variables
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
  // A constant is a flow without dynamics; an explicit solution must be a
  // relation, so a constant there is refused below.
  if (!solution && (k == TRUEEXP || k == FALSEEXP)) return add_kind(kinds, DYN_LHA);
  const bool rel = k == EQUAL || k == LT || k == GT || k == LE || k == GE;
  // A mode of an explicit flow may be any boolean combination of next-state
  // relations (xor, <->, a negation...) that the type check lets through;
  // it is no explicit solution of the relation form, so it counts as a
  // non-linear dynamic, which the translation refuses in its own words
  // rather than the classification ending the program on a well-typed
  // model (input: EXPLICIT_FLOW b -> (next(x) = x & (next(y) = y xor
  // next(x) = 1))).
  if (!rel && solution) return add_kind(kinds, DYN_NON_LINEAR);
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

DravinDynSys_ptr new_sys(Self s) { return DravinDynSys_create(s->env, s->enc, s->invariant, s->cont_vars, s->ind_var); }

void clear_modes(Self s)
{
  for (auto& [c, sys] : s->modes) DravinDynSys_destroy(sys);
  s->modes.clear();
}

void add_body(Self, DravinDynSys_ptr sys, node_ptr body, bool solution)
{
  std::vector<node_ptr> cs;
  conjuncts(body, cs);
  for (node_ptr c : cs) DravinDynSys_add_dynamic(sys, c, solution);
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
      kinds = classify(env, st, p, solution, accurate, kinds);
      any = true;
    }
  }
  if (!any) kinds = add_kind(kinds, DYN_LHA);
  return kinds;
}

DravinDynHandler_ptr DravinDynHandler_create(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr flow, node_ptr explicit_flow,
                                             node_ptr invariant, Set_t cont_vars, node_ptr ind_var)
{
  auto s = new DravinDynHandler_TAG();
  s->env = env;
  s->enc = enc;
  s->st = BaseEnc_get_symb_table(BASE_ENC(enc));
  s->x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // The sections are read with the defines they name expanded: a define
  // may stand for der(x) or for a whole flow predicate.
  s->flow = flow != nullptr ? Compile_FlattenSexpExpandDefine(s->st, flow, nullptr) : ExprMgr_true(s->x);
  s->explicit_flow =
      explicit_flow != nullptr ? Compile_FlattenSexpExpandDefine(s->st, explicit_flow, nullptr) : ExprMgr_true(s->x);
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

// The modes by enumeration: the flows are grouped by guard, every guard is
// named by a fresh boolean flag in a layer of its own, and every model of
// the flags' definitions (flag <-> guard) that the solver finds is a mode.
// A guard is true in a mode exactly when its flows apply; the unguarded
// flows (guard TRUE) belong to every mode. The layer and the assertions are
// gone again when the enumeration ends.
namespace {

struct GuardParts {
  node_ptr guard;
  node_ptr flow;
  node_ptr expl;
};

struct Enumeration {
  Self handler;
  std::vector<GuardParts>* parts;
  std::map<node_ptr, size_t>* flag_of;  // flag -> index of its guard in parts
};

// A second equation for one variable in a mode is refused by the system.
void add_part(DravinDynSys_ptr sys, node_ptr part, bool solution)
{
  if (node_get_type(part) == TRUEEXP) return;
  std::vector<node_ptr> cs;
  conjuncts(part, cs);
  for (node_ptr c : cs) DravinDynSys_add_dynamic(sys, c, solution);
}

int take_model(NodeList_ptr literals, void* arg)
{
  auto e = static_cast<Enumeration*>(arg);
  Self s = e->handler;
  node_ptr cond = ExprMgr_true(s->x);
  DravinDynSys_ptr sys = new_sys(s);
  NODE_LIST_FOREACH(literals, it)
  {
    auto lit = (node_ptr)NodeList_get_elem_at(literals, it);
    const bool negated = node_get_type(lit) == NOT;
    auto found = e->flag_of->find(negated ? car(lit) : lit);
    if (found == e->flag_of->end()) continue;
    const GuardParts& g = (*e->parts)[found->second];
    if (negated) {
      cond = ExprMgr_and(s->x, cond, ExprMgr_not(s->x, g.guard));
    } else {
      cond = ExprMgr_and(s->x, cond, g.guard);
      add_part(sys, g.flow, false);
      add_part(sys, g.expl, true);
    }
  }
  s->modes.push_back({cond, sys});
  return 1;
}

}  // namespace

void DravinDynHandler_enumerate_modes(DravinDynHandler_ptr self)
{
  clear_modes(self);
  ExprMgr_ptr x = self->x;
  // The flows and explicit flows grouped by guard, in order of first use.
  std::vector<GuardParts> parts;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<node_ptr> cs;
    conjuncts(pass == 0 ? self->flow : self->explicit_flow, cs);
    for (node_ptr c : cs) {
      if (node_get_type(c) == OR) UTILS_UNREACHABLE();
      const bool guarded = node_get_type(c) == IMPLIES;
      node_ptr g = guarded ? car(c) : ExprMgr_true(x);
      node_ptr body = guarded ? cdr(c) : c;
      size_t i = 0;
      while (i < parts.size() && parts[i].guard != g) ++i;
      if (i == parts.size()) parts.push_back({g, ExprMgr_true(x), ExprMgr_true(x)});
      node_ptr& part = pass == 0 ? parts[i].flow : parts[i].expl;
      part = ExprMgr_and(x, body, part);
    }
  }
  // Sections without flows still read as TRUE, a flow of the guard TRUE:
  // their one mode always holds.
  if (parts.empty()) parts.push_back({ExprMgr_true(x), ExprMgr_true(x), ExprMgr_true(x)});
  // One flag per guard, in a layer of its own.
  SymbTable_ptr st = self->st;
  SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
  std::map<node_ptr, size_t> flag_of;
  std::vector<node_ptr> flags;
  for (size_t i = 0; i < parts.size(); ++i) {
    node_ptr f = dravin_flags_utils_declare_flag_with_name(st, layer, "FLAG", VAR);
    flag_of[f] = i;
    flags.push_back(f);
  }
  // The layer committed to the encodings under the SMT encoder.
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(self->enc);
  BaseEnc_ptr bool_enc = BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd)));
  const char* name = SymbLayer_get_name(layer);
  BaseEnc_commit_layer(bool_enc, name);
  BaseEnc_commit_layer(BASE_ENC(bdd), name);
  BaseEnc_commit_layer(BASE_ENC(self->enc), name);
  TruxEnc_reset_assertions(self->enc);
  // flag <-> guard for every flag.
  for (size_t i = 0; i < flags.size(); ++i) TruxEnc_assert_expr(self->enc, ExprMgr_iff(x, flags[i], parts[i].guard));
  // A mode per model over the flags.
  Set_t important = Set_MakeEmpty();
  for (node_ptr f : flags) important = Set_AddMember(important, (Set_Element_t)f);
  Enumeration e{self, &parts, &flag_of};
  Trux_untimed_all_sat(self->enc, important, take_model, &e);
  Set_ReleaseSet(important);
  // The assertions and the layer dropped again.
  TruxEnc_reset_assertions(self->enc);
  BaseEnc_remove_layer(BASE_ENC(self->enc), name);
  BaseEnc_remove_layer(BASE_ENC(bdd), name);
  BaseEnc_remove_layer(bool_enc, name);
  SymbTable_remove_layer(st, layer);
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
