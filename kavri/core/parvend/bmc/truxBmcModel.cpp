// Machine formulas of SMT BMC as timed expressions: initial condition,
// invariant and transition relation at a step, unrollings and fairness,
// with the legal-value masks of the finite variables encoded by bits.
#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
ExprMgr_ptr exprs_of(TruxEnc_ptr e) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(e), ENV_EXPR_MANAGER); }
BoolEnc_ptr bool_of(TruxEnc_ptr e) { return BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(e)); }

// A variable needs a mask when the Boolean encoder holds it as a scalar, since its bits can then
// form codes that stand for no value. A variable with no type, an infinite-precision type or an
// integer or word array type is turned away before the encoder is asked.
bool takes_part_in_masks(SymbTable_ptr st, BoolEnc_ptr benc, node_ptr v)
{
  SymbType_ptr t = SymbTable_get_var_type(st, v);
  if (t == nullptr || SymbType_is_infinite_precision(t) || SymbType_is_intarray(t) || SymbType_is_wordarray(t)) {
    return false;
  }
  return BoolEnc_is_var_scalar(benc, v);
}

// The conjunction, over the variables of the symbol table in its order, of
// the masks of those that take part; inputs only in the transition masks,
// where a state or frozen variable also has its mask on the next state.
node_ptr masks(TruxEnc_ptr enc, SexpFsm_ptr fsm, bool trans)
{
  ExprMgr_ptr exprs = exprs_of(enc);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  BoolEnc_ptr benc = bool_of(enc);
  // Starting from true keeps the result usable when no variable takes part: the mask is then
  // simply true and adds no constraint.
  node_ptr res = ExprMgr_true(exprs);
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(st, iter, STT_VAR) {
    node_ptr v = SymbTable_iter_get_symbol(st, &iter);
    if (!takes_part_in_masks(st, benc, v)) continue;
    const bool input = SymbTable_is_symbol_input_var(st, v);
    if (input && !trans) continue;
    node_ptr m = BoolEnc_get_var_mask(benc, v);
    res = ExprMgr_and(exprs, res, m);
    // The transition relation speaks about two states, so the mask must hold on both sides of it.
    // For a state variable v with mask m this adds m and next(m), while an input gets m alone,
    // having no next value.
    if (trans && !input) res = ExprMgr_and(exprs, res, ExprMgr_next(exprs, m, st));
  }
  return res;
}

node_ptr masked_invar(TruxEnc_ptr enc, SexpFsm_ptr fsm)
{
  return ExprMgr_and(exprs_of(enc), trux_bmc_model_generate_bitmasks_invar(enc, fsm), SexpFsm_get_invar(fsm));
}

}  // namespace

// Builds the encoder on top of the BDD encoder and commits to it the layers already committed to
// the Boolean encoder, in the same order. A null name array is accepted and commits nothing.
TruxEnc_ptr trux_bmc_new_encoder_ext(BddEnc_ptr bdd_enc, bool itp, const char* const* options)
{
  TruxEnc_ptr enc = TruxEnc_create_ext(bdd_enc, itp, true, options);
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd_enc));
  array_t* names = BaseEnc_get_committed_layer_names(BASE_ENC(benc));
  // The names are copied into strings before the first commit, so the second loop doesn't depend
  // on the array while layers are being committed.
  std::vector<std::string> layers;
  for (int i = 0; names != nullptr && i < array_count(names); ++i) layers.emplace_back(array_fetch(const char*, names, i));
  for (const std::string& name : layers) {
    // Layers that belong to the Boolean encoding hold bits rather than model variables and are
    // left out.
    if (!BoolEnc_is_bool_layer(name.c_str())) BaseEnc_commit_layer(BASE_ENC(enc), name.c_str());
  }
  return enc;
}

TruxEnc_ptr trux_bmc_new_encoder(BddEnc_ptr bdd_enc) { return trux_bmc_new_encoder_ext(bdd_enc, false, nullptr); }

node_ptr trux_bmc_model_generate_bitmasks_invar(TruxEnc_ptr enc, SexpFsm_ptr fsm) { return masks(enc, fsm, false); }
node_ptr trux_bmc_model_generate_bitmasks_trans(TruxEnc_ptr enc, SexpFsm_ptr fsm) { return masks(enc, fsm, true); }

node_ptr TruxBmc_untimed_expr_to_time(ExprMgr_ptr mgr, node_ptr e, int t) { return ExprMgr_attime(mgr, e, t, nullptr); }

node_ptr TruxBmc_shift_curr_to_next(ExprMgr_ptr mgr, node_ptr e) { return ExprMgr_next(mgr, e, nullptr); }

// Both ends are included: from 0 to 2 the result is ((true & e@0) & e@1) & e@2. When from is
// greater than to the loop doesn't run and the result is true.
node_ptr TruxBmc_untimed_to_timed_and_interval(ExprMgr_ptr mgr, node_ptr e, int from, int to)
{
  node_ptr res = ExprMgr_true(mgr);
  for (int t = from; t <= to; ++t) res = ExprMgr_and(mgr, res, ExprMgr_attime(mgr, e, t, nullptr));
  return res;
}

// Runs downwards so that the earliest step ends up outermost: from 0 to 1 gives e@0 | (e@1 |
// false). An empty interval gives false, the opposite of the conjunction above.
node_ptr TruxBmc_untimed_to_timed_or_interval(ExprMgr_ptr mgr, node_ptr e, int from, int to)
{
  node_ptr res = ExprMgr_false(mgr);
  for (int t = to; t >= from; --t) res = ExprMgr_or(mgr, ExprMgr_attime(mgr, e, t, nullptr), res);
  return res;
}

node_ptr TruxBmc_Model_GetInit0(TruxEnc_ptr enc, SexpFsm_ptr fsm) { return TruxBmc_Model_GetInitI(enc, fsm, 0); }

// The invariant and the masks are joined to the initial condition while all are still untimed, so
// a single shift moves the whole state constraint to step i.
node_ptr TruxBmc_Model_GetInitI(TruxEnc_ptr enc, SexpFsm_ptr fsm, int i)
{
  ExprMgr_ptr exprs = exprs_of(enc);
  return ExprMgr_attime(exprs, ExprMgr_and(exprs, SexpFsm_get_init(fsm), masked_invar(enc, fsm)), i, nullptr);
}

node_ptr TruxBmc_Model_GetInvarAtTime(TruxEnc_ptr enc, SexpFsm_ptr fsm, int i)
{
  return ExprMgr_attime(exprs_of(enc), masked_invar(enc, fsm), i, nullptr);
}

// The bare relation, without invariant or masks; TruxBmc_Model_GetUnrolling adds those itself.
node_ptr TruxBmc_Model_GetTransAtTime(TruxEnc_ptr enc, SexpFsm_ptr fsm, int i)
{
  return ExprMgr_attime(exprs_of(enc), SexpFsm_get_trans(fsm), i, nullptr);
}

// Joins transitions j to k - 1, which link states j to k. With j = 0 and k = 2 the step formula is
// placed at 0 and 1, and since it holds the invariant on both the current and the next state,
// states 0, 1 and 2 are all covered. When j equals k there is no transition and the result is
// true, so state j is then unconstrained.
node_ptr TruxBmc_Model_GetUnrolling(TruxEnc_ptr enc, SexpFsm_ptr fsm, int j, int k)
{
  ExprMgr_ptr exprs = exprs_of(enc);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  node_ptr invar = SexpFsm_get_invar(fsm);
  node_ptr s = ExprMgr_and(exprs, ExprMgr_and(exprs, SexpFsm_get_trans(fsm), invar), ExprMgr_next(exprs, invar, st));
  s = ExprMgr_and(exprs, s, trux_bmc_model_generate_bitmasks_trans(enc, fsm));
  return TruxBmc_untimed_to_timed_and_interval(exprs, s, j, k - 1);
}

node_ptr TruxBmc_Model_GetPathNoInit(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k)
{
  return TruxBmc_Model_GetUnrolling(enc, fsm, 0, k);
}

// For k = 0 the path part is true, and the invariant and masks of state 0 come from the initial
// condition alone.
node_ptr TruxBmc_Model_GetPathWithInit(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k)
{
  return ExprMgr_and(exprs_of(enc), TruxBmc_Model_GetPathNoInit(enc, fsm, k), TruxBmc_Model_GetInit0(enc, fsm));
}

// Asks that each justice condition hold somewhere in steps l to k - 1, with l taken as an absolute
// step. The order of the tests matters: without conditions the answer is true even when there is
// no loop, while with conditions and no loop it is false.
node_ptr TruxBmc_Model_GetFairness(TruxEnc_ptr enc, SexpFsm_ptr fsm, int k, int l)
{
  ExprMgr_ptr exprs = exprs_of(enc);
  node_ptr list = Bmc_CheckFairnessListForPropositionalFormulae(env_of(enc), SexpFsm_get_justice(fsm));
  if (list == nullptr) return ExprMgr_true(exprs);
  if (Bmc_Utils_IsNoLoopback(l)) return ExprMgr_false(exprs);
  std::vector<node_ptr> parts;
  for (; list != nullptr; list = cdr(list)) parts.push_back(TruxBmc_untimed_to_timed_or_interval(exprs, car(list), l, k - 1));
  node_ptr res = nullptr;
  // Folding from the back gives p1 & (p2 & p3). The list was found non-empty above, so res is set
  // by the time it is returned.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) res = res == nullptr ? *it : ExprMgr_and(exprs, *it, res);
  return res;
}

// Keeps the order of the machine's variable list. The result is a new list that passes to the
// caller.
NodeList_ptr Trux_Bmc_Model_GetStateVars(TruxEnc_ptr, SexpFsm_ptr fsm)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  NodeList_ptr out = NodeList_create();
  NodeList_ptr vars = SexpFsm_get_vars_list(fsm);
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    if (SymbTable_is_symbol_state_var(st, v)) NodeList_append(out, v);
  }
  return out;
}
