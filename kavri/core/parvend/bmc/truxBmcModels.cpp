// Model enumeration and assignments read from the solver's model.
#include "kavri/core/parvend/bmc/truxBmcModels.h"

#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
ExprMgr_ptr exprs_of(TruxEnc_ptr e) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(e), ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TruxEnc_ptr e) { return BaseEnc_get_symb_table(BASE_ENC(e)); }

// Carries the caller's callback and data through the single user pointer of the solver's
// enumeration. It lives on the stack of all_sat, so it is valid just while that call runs.
struct AllSat {
  TruxEnc_ptr enc;
  TruxModelCallback cb;
  void* data;
  bool timed;
};

// Turns one model into a list of expressions, last literal first, and hands it to the caller's
// callback, whose result goes back to the enumeration unchanged. The list is destroyed right
// afterwards, so a callback that wants to keep it must copy it.
int trux_all_sat_model_cb(trux_term* model, int size, void* user_data)
{
  auto a = (AllSat*)user_data;
  NodeList_ptr lits = NodeList_create();
  for (int i = size - 1; i >= 0; --i) {
    NodeList_append(lits, a->timed ? TruxEnc_term_to_timed_expr(a->enc, model[i])
                                   : TruxEnc_term_to_untimed_expr_optimized(a->enc, model[i]));
  }
  const int r = a->cb(lits, a->data);
  NodeList_destroy(lits);
  return r;
}

int all_sat(TruxEnc_ptr enc, Set_t exprs, TruxModelCallback cb, void* data, bool timed)
{
  std::vector<trux_term> terms;
  SET_FOREACH(exprs, it) terms.push_back(TruxEnc_expr_to_term(enc, (node_ptr)Set_GetMember(exprs, it)));
  // The timed flag picks the conversion used for each literal: with its step, or stripped of it.
  AllSat a{enc, cb, data, timed};
  return trux_all_sat(TruxEnc_get_environment(enc), terms.empty() ? nullptr : terms.data(), terms.size(),
                      trux_all_sat_model_cb, &a);
}

// A literal of the model: its variable, step and sign.
struct Literal {
  node_ptr var;
  int step;
  bool positive;
};

// Splits a solver term into variable, step and sign. For the term not x the sign becomes false and
// x itself is looked up, because the encoder's reverse lookup is given the term beneath the
// negation. Callers must test var for null before using the literal.
Literal literal_of(TruxEnc_ptr enc, trux_term t)
{
  trux_env s = TruxEnc_get_environment(enc);
  Literal l{nullptr, -1, true};
  if (trux_term_is_not(s, t)) {
    l.positive = false;
    t = trux_term_get_arg(t, 0);
  }
  TruxEnc_timed_var_from_term(enc, t, &l.var, &l.step);
  return l;
}

// Accumulator for the two model callbacks below: one adds to expr, the other to bdd, and the
// unused field stays null.
struct Collect {
  TruxEnc_ptr enc;
  node_ptr expr;
  DdkNode* bdd;
};

// Adds one model to the expression as a cube. Neighbouring literals of the same step are gathered
// untimed and shifted together: a@0, !b@0, c@1, visited in that order, give (a & !b)@0 & c@1. A
// step that comes back later merely opens another group, which leaves the meaning unchanged.
int trux_model_sexp_cb(trux_term* model, int size, void* user_data)
{
  auto c = (Collect*)user_data;
  ExprMgr_ptr x = exprs_of(c->enc);
  node_ptr cube = ExprMgr_true(x);
  node_ptr group = nullptr;
  int group_step = -1;
  for (int i = size - 1; i >= 0; --i) {
    Literal l = literal_of(c->enc, model[i]);
    if (l.var == nullptr) continue;
    node_ptr lit = l.positive ? l.var : ExprMgr_not(x, l.var);
    // A change of step closes the group, which must be timed with its own step before the new
    // literal is added.
    if (group != nullptr && l.step != group_step) {
      cube = ExprMgr_and(x, cube, TruxEnc_expr_to_timed_expr(c->enc, group, group_step));
      group = nullptr;
    }
    group = ExprMgr_and_nil(x, group, lit);
    group_step = l.step;
  }
  // The last group has no following literal to close it, so without this line its literals would
  // be lost.
  if (group != nullptr) cube = ExprMgr_and(x, cube, TruxEnc_expr_to_timed_expr(c->enc, group, group_step));
  c->expr = ExprMgr_or(x, cube, c->expr);
  return 1;
}

// Adds one model to the BDD as a cube. A literal at step 1 becomes the next-state variable and one
// at step 0 the current-state variable.
int trux_model_bdd_cb(trux_term* model, int size, void* user_data)
{
  auto c = (Collect*)user_data;
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(c->enc);
  DDMgr_ptr dd = BddEnc_get_dd_manager(bdd);
  ExprMgr_ptr x = exprs_of(c->enc);
  DdkNode* cube = bdd_true(dd);
  for (int i = size - 1; i >= 0; --i) {
    Literal l = literal_of(c->enc, model[i]);
    if (l.var == nullptr) continue;
    node_ptr v = l.step == 1 ? ExprMgr_next(x, l.var, st_of(c->enc)) : l.var;
    DdkNode* b = BddEnc_expr_to_bdd(bdd, v, nullptr);
    if (!l.positive) {
      // The negation is a separate BDD reference, so the positive one is released here and the
      // free after the conjunction serves both signs.
      DdkNode* nb = bdd_not(dd, b);
      bdd_free(dd, b);
      b = nb;
    }
    bdd_and_accumulate(dd, &cube, b);
    bdd_free(dd, b);
  }
  bdd_or_accumulate(dd, &c->bdd, cube);
  // The accumulated disjunction keeps its own reference, so the cube can be dropped after each
  // model.
  bdd_free(dd, cube);
  return 1;
}

// Models are enumerated over Boolean atoms: booleans and the bits of finite
// variables (words, integers and reals have no literal to block). With the
// integer x among them, the models of (a xor b) & (c -> a) & x > 2 as a BDD
// ended the process in the BDD cube of x's term.
bool important(TruxEnc_ptr enc, node_ptr var)
{
  SymbType_ptr t = SymbTable_get_var_type(st_of(enc), var);
  return t != nullptr && SymbType_is_boolean(t);
}

// The caller owns the array and releases it with delete[]. An empty vector gives a null pointer
// and a count of 0, which delete[] accepts.
void to_array(const std::vector<trux_term>& v, trux_term** terms, size_t* count)
{
  *count = v.size();
  *terms = nullptr;
  if (v.empty()) return;
  *terms = new trux_term[v.size()];
  for (size_t i = 0; i < v.size(); ++i) (*terms)[i] = v[i];
}

// Starts from false, so an enumeration that reports no model normally yields false. The returned
// reference belongs to the caller.
DdkNode* models_as_bdd(TruxEnc_ptr enc, trux_term* terms, size_t n)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(TruxEnc_get_bdd_enc(enc));
  Collect c{enc, nullptr, bdd_false(dd)};
  const int r = trux_all_sat(TruxEnc_get_environment(enc), terms, n, trux_model_bdd_cb, &c);
  if (r == -2) {
    // On this result the BDD gathered so far is released before the constant true takes its place,
    // so its reference isn't leaked.
    bdd_free(dd, c.bdd);
    c.bdd = bdd_true(dd);
  }
  return c.bdd;
}

}  // namespace

int Trux_timed_all_sat(TruxEnc_ptr enc, Set_t exprs, TruxModelCallback cb, void* user_data)
{
  return all_sat(enc, exprs, cb, user_data, true);
}

int Trux_untimed_all_sat(TruxEnc_ptr enc, Set_t exprs, TruxModelCallback cb, void* user_data)
{
  return all_sat(enc, exprs, cb, user_data, false);
}

// Builds a conjunction of equalities from the model's values. For next(x) the value is that of x
// at step 1, but the equality keeps next(x) on its left side; a plain x is read at step 0.
// Variables without a value are skipped, and with none left the result is true.
node_ptr _Trux_get_assign(TruxEnc_ptr enc, NodeList_ptr vars)
{
  ExprMgr_ptr x = exprs_of(enc);
  SymbTable_ptr st = st_of(enc);
  node_ptr res = ExprMgr_true(x);
  NODE_LIST_FOREACH(vars, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    const bool next = node_get_type(v) == NEXT;
    node_ptr value = Trux_get_timed_var_value(enc, next ? car(v) : v, next ? 1 : 0);
    if (value == nullptr) continue;
    res = ExprMgr_and(x, ExprMgr_equal(x, v, value, st), res);
  }
  return res;
}

// Collects one term per Boolean variable and step, with k included: for booleans a and b and k = 1
// the order is a@0, a@1, b@0, b@1. Error terms are left out, so the count may be smaller. The
// array passes to the caller; a null or empty list gives a null array.
void Trux_get_important_vars(TruxEnc_ptr enc, NodeList_ptr vars, int k, trux_term** terms, size_t* count)
{
  std::vector<trux_term> v;
  if (vars != nullptr && NodeList_get_length(vars) > 0) {
    NodeList_ptr enc_vars = TruxEnc_get_encodable_vars(enc, vars);
    NODE_LIST_FOREACH(enc_vars, it)
    {
      auto var = (node_ptr)NodeList_get_elem_at(enc_vars, it);
      if (!important(enc, var)) continue;
      for (int j = 0; j <= k; ++j) {
        trux_term t = TruxEnc_term_from_timed_var(enc, var, j);
        if (!TRUX_ERROR_TERM(t)) v.push_back(t);
      }
    }
    NodeList_destroy(enc_vars);
  }
  to_array(v, terms, count);
}

// Here each element brings its own step: x stands for step 0, next(x) for step 1, and x at time 3
// for step 3.
void Trux_get_important_vars_timed_list(TruxEnc_ptr enc, NodeList_ptr elems, trux_term** terms, size_t* count)
{
  std::vector<trux_term> v;
  if (elems != nullptr) {
    NODE_LIST_FOREACH(elems, it)
    {
      auto e = (node_ptr)NodeList_get_elem_at(elems, it);
      node_ptr var = e;
      int step = 0;
      if (node_get_type(e) == NEXT) {
        var = car(e);
        step = 1;
      } else if (node_get_type(e) == ATTIME) {
        var = car(e);
        step = node_get_int(cdr(e));
      } else if (!SymbTable_is_symbol_var(st_of(enc), e)) {
        ErrorMgr_rpterr(ErrorMgr_of(env_of(enc)), "Unknown variable type found in passed list");
      }
      // The variables must exist up to this step before a term is requested for it.
      TruxEnc_allocates_vars_upto_time(enc, step);
      // The encoder takes a list, so the single variable is wrapped in one. It may come back as
      // several encodable variables, each given the same step.
      NodeList_ptr one = NodeList_create();
      NodeList_append(one, var);
      NodeList_ptr enc_vars = TruxEnc_get_encodable_vars(enc, one);
      NODE_LIST_FOREACH(enc_vars, j)
      {
        auto ev = (node_ptr)NodeList_get_elem_at(enc_vars, j);
        if (!important(enc, ev)) continue;
        trux_term t = TruxEnc_term_from_timed_var(enc, ev, step);
        if (!TRUX_ERROR_TERM(t)) v.push_back(t);
      }
      NodeList_destroy(enc_vars);
      NodeList_destroy(one);
    }
  }
  to_array(v, terms, count);
}

// A max_time of -1 stands for the encoder's own maximum time. The disjunction starts from false,
// which is what remains when no model is reported.
node_ptr Trux_get_all_models_as_expr(TruxEnc_ptr enc, NodeList_ptr vars, int max_time)
{
  if (max_time == -1) max_time = TruxEnc_get_max_time(enc);
  trux_term* terms = nullptr;
  size_t n = 0;
  Trux_get_important_vars(enc, vars, max_time, &terms, &n);
  Collect c{enc, ExprMgr_false(exprs_of(enc)), nullptr};
  trux_all_sat(TruxEnc_get_environment(enc), terms, n, trux_model_sexp_cb, &c);
  delete[] terms;
  return c.expr;
}

// Besides returning the BDD, whose reference passes to the caller, this prints its minterms
// between two rows of stars.
DdkNode* Trux_get_all_models_as_bdd(TruxEnc_ptr enc, NodeList_ptr vars, int k)
{
  TruxEnc_allocates_vars_upto_time(enc, k);
  trux_term* terms = nullptr;
  size_t n = 0;
  Trux_get_important_vars(enc, vars, k, &terms, &n);
  DdkNode* r = models_as_bdd(enc, terms, n);
  delete[] terms;
  StreamMgr_ptr streams = StreamMgr_of(env_of(enc));
  StreamMgr_print_output(streams, "\n***********************************************************\n");
  // The printing call below isn't given this stream, so the heading is flushed first to keep it
  // ahead of the minterms.
  fflush(StreamMgr_get_output_stream(streams));
  dd_printminterm(BddEnc_get_dd_manager(TruxEnc_get_bdd_enc(enc)), r);
  StreamMgr_print_output(streams, "***********************************************************\n");
  return r;
}

// Same enumeration as above, but without printing and with the steps taken from the elements
// themselves.
DdkNode* Trux_get_all_models_as_bdd_timed_var_list(TruxEnc_ptr enc, NodeList_ptr elems)
{
  trux_term* terms = nullptr;
  size_t n = 0;
  Trux_get_important_vars_timed_list(enc, elems, &terms, &n);
  DdkNode* r = models_as_bdd(enc, terms, n);
  delete[] terms;
  return r;
}

// Gathers the state and frozen variables of all committed layers and asks for a trace of them up
// to k. If none can be made it returns null, with nothing printed or registered.
Trace_ptr Trux_models_create_and_print_trace(TruxEnc_ptr enc, int k)
{
  TarvoEnv_ptr env = env_of(enc);
  auto mgr = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  NodeList_ptr symbols = NodeList_create();
  NodeList_ptr committed = BaseEnc_get_committed_layers(BASE_ENC(enc));
  NODE_LIST_FOREACH(committed, it)
  {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(committed, it);
    const char* name = SymbLayer_get_name(layer);
    // Layers may be known to the trace manager from an earlier call, so each is registered just
    // once.
    if (!TraceMgr_is_layer_registered(mgr, name)) TraceMgr_register_layer(mgr, name);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_STATE_FROZEN_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      NodeList_append(symbols, SymbLayer_iter_get_symbol(layer, &iter));
    }
  }
  Trace_ptr trace = Trux_create_trace_from_trux_model(enc, symbols, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC Counterexample", k);
  // Released before the null test so that both ways out free the list.
  NodeList_destroy(symbols);
  if (trace == nullptr) return nullptr;
  StreamMgr_print_output(StreamMgr_of(env), "-- as demonstrated by the following execution sequence\n");
  // The plugin call isn't handed the trace, so the trace has to be registered with the manager
  // first.
  TraceMgr_register_trace(mgr, trace);
  TraceMgr_execute_plugin(mgr, nullptr, -1, -1);
  return trace;
}
