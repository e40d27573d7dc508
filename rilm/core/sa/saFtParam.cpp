// Minimal cut sets and fault trees by parameter synthesis: the plain and the
// layered enumeration, and the probability bounds followed during the
// layered one.
#include "rilm/core/sa/saFtParam.h"

#include <gmp.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saBuffer.h"
#include "rilm/core/sa/saCutsets.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/saParam.h"
#include "rilm/core/sa/saProb.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "kavri/core/psynth/param/paramBmc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// The latent parameters of a bound manager: each one stands for its fault
// already present, undetected, from the start. The layer holding them is
// removed from the symbol table when the manager's owner is done.
struct SaParamLatentRecord {
  std::vector<node_ptr> params;                            // in creation order
  std::unordered_map<node_ptr, node_ptr> fault_to_latent;
  std::unordered_map<node_ptr, node_ptr> latent_to_fault;
  SymbLayer_ptr layer = nullptr;
};

// Probability bounds followed during a layered enumeration. Every ADD held
// here belongs to `dd`. The rational array owns its numbers; the value
// index maps an ADD node (referenced while it is a key) to its 1-based
// position there, the false leaf at 1 and the true leaf at 2.
struct SaParamProbMgr_TAG {
  TarvoEnv_ptr env = nullptr;
  DDMgr_ptr dd = nullptr;
  std::unordered_map<add_handle, int> value_index;
  std::vector<mpq_ptr> values;                     // rational array
  std::vector<mpq_ptr> basic;                      // by position in `vars`
  std::vector<add_handle> stack;                   // work stack of the evaluations
  std::unordered_map<node_ptr, int> var_index;     // variable -> ADD variable index (from 2)
  add_handle found = nullptr;                      // the found cut sets (lower bound set)
  add_handle latent = nullptr;                     // found variants made of latent parameters only
  add_handle spare = nullptr;                      // constant false
  std::vector<node_ptr> vars;                      // fault variables, then latent parameters
  std::vector<node_ptr> sorted;                    // sorted[i]: at least i + 1 of `vars` hold
  SaParamLatentRecord latent_rec;
  std::unordered_map<node_ptr, add_handle> exprs;  // expression -> ADD
  double lower = 0.0;
  double upper = 1.0;
  int layer = -1;
  bool current = true;                             // the lower bound matches `found`
};

namespace {

mpq_ptr new_rational()
{
  auto q = new __mpq_struct;
  mpq_init(q);
  return q;
}

void free_rational(mpq_ptr q)
{
  mpq_clear(q);
  delete q;
}

const char* const kLatentLayer = "_sa_param_latent_layer_";

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

double to_double(mpq_ptr q) { return mpq_get_d(q); }

// Clears every probability of a tree (-1: not known), so that an
// intermediate tree shows only what is computed for it when it is written.
void clear_probabilities(FaultTree_ptr tree)
{
  ft_set_prob(tree, -1.0);
  FaultTreeList_ptr children = ft_get_children(tree);
  if (ft_is_leaf(tree) || children == nullptr) return;
  const int n = ft_list_get_size(children);
  for (int i = 0; i < n; ++i) clear_probabilities(ft_list_get(children, i));
}

// The fault expression of a parameter literal.
node_ptr literal_to_fault(SaParamCallbackData* data, node_ptr lit)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(data->env, ENV_EXPR_MANAGER);
  if (ExprMgr_is_true(x, lit) || ExprMgr_is_false(x, lit)) return lit;
  bool negated = false;
  node_ptr p = lit;
  while (p != nullptr && node_get_type(p) == NOT) {
    negated = !negated;
    p = car(p);
  }
  auto f = (node_ptr)find_assoc(data->param_map, p);
  if (f == nullptr) return lit;
  return negated ? ExprMgr_not(x, f) : f;
}

// The fault variable of a fault literal (one NOT peeled), or none.
node_ptr literal_variable(TarvoEnv_ptr env, node_ptr lit)
{
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (ExprMgr_is_true(x, lit) || ExprMgr_is_false(x, lit)) return nullptr;
  while (lit != nullptr && node_get_type(lit) == NOT) lit = car(lit);
  return lit;
}

}  // namespace

SaParamProbMgr_ptr prob_mgr_create(TarvoEnv_ptr env, const std::vector<node_ptr>& vars,
                                   const std::vector<double>& probabilities)
{
  auto mgr = new SaParamProbMgr_TAG;
  mgr->env = env;
  mgr->dd = DDMgr_create(env);
  mgr->vars = vars;
  // The sorting network over the variables: its outputs give the "at
  // least k" constraints of the layers' upper bounds.
  Olist_ptr in = Olist_create();
  for (node_ptr v : vars) Olist_append(in, v);
  Olist_ptr out = sorting_network(env, in);
  for (Oiter it = Olist_first(out); !Oiter_is_end(it); it = Oiter_next(it)) mgr->sorted.push_back((node_ptr)Oiter_element(it));
  Olist_destroy(out);
  Olist_destroy(in);
  for (size_t i = 0; i < vars.size(); ++i) {
    mgr->var_index[vars[i]] = (int)i + 2;
    mpq_ptr q = new_rational();
    mpq_set_d(q, i < probabilities.size() ? probabilities[i] : 0.0);
    mgr->basic.push_back(q);
  }
  mgr->found = add_false(mgr->dd);
  mgr->latent = add_false(mgr->dd);
  mgr->spare = add_false(mgr->dd);
  // The rational array starts with the two leaves: 0 for false, 1 for true.
  add_handle leaves[] = {add_false(mgr->dd), add_true(mgr->dd)};
  for (add_handle leaf : leaves) {
    mpq_ptr q = new_rational();
    mpq_set_ui(q, add_is_false(mgr->dd, leaf) ? 0 : 1, 1);
    mgr->values.push_back(q);
    mgr->value_index[leaf] = (int)mgr->values.size();
  }
  return mgr;
}

void prob_mgr_destroy(SaParamProbMgr_ptr mgr)
{
  if (mgr == nullptr) return;
  for (auto& [node, position] : mgr->value_index) add_free(mgr->dd, node);
  for (mpq_ptr q : mgr->values) free_rational(q);
  for (auto& [expr, a] : mgr->exprs) add_free(mgr->dd, a);
  for (mpq_ptr q : mgr->basic) free_rational(q);
  add_free(mgr->dd, mgr->found);
  add_free(mgr->dd, mgr->latent);
  add_free(mgr->dd, mgr->spare);
  DDMgr_destroy(mgr->dd);
  delete mgr;
}

// Shannon expansion over the work stack: an ADD node whose children both
// have values gets p * P(then) + (1 - p) * P(else), p being the basic
// probability of its variable; the others wait for their children. Each
// node is evaluated once, exactly.
mpq_ptr prob_mgr_get_probability(SaParamProbMgr_ptr mgr, add_handle f)
{
  auto value_of = [&](add_handle a) {
    auto hit = mgr->value_index.find(a);
    return hit == mgr->value_index.end() ? nullptr : mgr->values[(size_t)hit->second - 1];
  };
  auto store = [&](add_handle a, mpq_ptr q) {
    mgr->values.push_back(q);
    mgr->value_index[add_dup(a)] = (int)mgr->values.size();
  };
  std::vector<add_handle>& stack = mgr->stack;
  stack.clear();
  stack.push_back(f);
  while (!stack.empty()) {
    add_handle top = stack.back();
    if (value_of(top) != nullptr) {
      stack.pop_back();
      continue;
    }
    if (add_isleaf(top)) {
      // Only the two seeded leaves occur in these 0-1 diagrams.
      mpq_ptr q = new_rational();
      mpq_set_ui(q, add_is_false(mgr->dd, top) ? 0 : 1, 1);
      store(top, q);
      stack.pop_back();
      continue;
    }
    add_handle t = add_then(mgr->dd, top);
    add_handle e = add_else(mgr->dd, top);
    mpq_ptr pt = value_of(t);
    mpq_ptr pe = value_of(e);
    if (pt == nullptr || pe == nullptr) {
      if (pe == nullptr) stack.push_back(e);
      if (pt == nullptr) stack.push_back(t);
      continue;
    }
    const int v = add_index(mgr->dd, top);
    mpq_t p, one_minus, a, b;
    mpq_inits(p, one_minus, a, b, nullptr);
    if (v - 2 >= 0 && v - 2 < (int)mgr->basic.size()) mpq_set(p, mgr->basic[(size_t)v - 2]);
    mpq_set_ui(one_minus, 1, 1);
    mpq_sub(one_minus, one_minus, p);
    mpq_mul(a, p, pt);
    mpq_mul(b, one_minus, pe);
    mpq_ptr q = new_rational();
    mpq_add(q, a, b);
    mpq_clears(p, one_minus, a, b, nullptr);
    store(top, q);
    stack.pop_back();
  }
  return value_of(f);
}

add_handle prob_mgr_node_to_add(SaParamProbMgr_ptr mgr, node_ptr expr)
{
  auto hit = mgr->exprs.find(expr);
  if (hit != mgr->exprs.end()) return add_dup(hit->second);
  add_handle r = nullptr;
  auto v = mgr->var_index.find(expr);
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(mgr->env, ENV_EXPR_MANAGER);
  if (v != mgr->var_index.end()) {
    r = add_new_var_with_index(mgr->dd, v->second);
  } else if (ExprMgr_is_true(x, expr)) {
    r = add_true(mgr->dd);
  } else if (ExprMgr_is_false(x, expr)) {
    r = add_false(mgr->dd);
  } else if (node_get_type(expr) == OR || node_get_type(expr) == AND) {
    add_handle a = prob_mgr_node_to_add(mgr, car(expr));
    add_handle b = prob_mgr_node_to_add(mgr, cdr(expr));
    r = node_get_type(expr) == OR ? add_or(mgr->dd, a, b) : add_and(mgr->dd, a, b);
    add_free(mgr->dd, a);
    add_free(mgr->dd, b);
  } else {
    UTILS_UNREACHABLE();
  }
  mgr->exprs[expr] = add_dup(r);
  return r;
}

void prob_mgr_print_cur_bounds(SaParamProbMgr_ptr mgr, OStream_ptr stream)
{
  int digits = get_sa_print_probability_digits(OptsHandler_of(mgr->env));
  if (digits < 0) digits = 2;
  char fmt[256];
  SA_BUFFER_PRINTF(fmt, sizeof fmt, "\nProbability %%.%de <= p <= %%.%de\n\n", digits, digits);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  OStream_printf(stream, fmt, mgr->lower, mgr->upper);
#pragma GCC diagnostic pop
  OStream_flush(stream);
}

void prob_mgr_set_latent(SaParamProbMgr_ptr mgr, node_ptr fault, node_ptr latent)
{
  mgr->latent_rec.params.push_back(latent);
  mgr->latent_rec.fault_to_latent[fault] = latent;
  mgr->latent_rec.latent_to_fault[latent] = fault;
}

void prob_mgr_set_latent_layer(SaParamProbMgr_ptr mgr, SymbLayer_ptr layer) { mgr->latent_rec.layer = layer; }

SymbLayer_ptr prob_mgr_get_latent_layer(SaParamProbMgr_ptr mgr) { return mgr->latent_rec.layer; }

namespace {

add_handle conjunction(SaParamProbMgr_ptr mgr, const std::vector<node_ptr>& vars)
{
  add_handle c = add_true(mgr->dd);
  for (node_ptr v : vars) {
    add_handle a = prob_mgr_node_to_add(mgr, v);
    add_handle r = add_and(mgr->dd, c, a);
    add_free(mgr->dd, a);
    add_free(mgr->dd, c);
    c = r;
  }
  return c;
}

void add_to(SaParamProbMgr_ptr mgr, add_handle* set, add_handle c)
{
  add_handle r = add_or(mgr->dd, *set, c);
  add_free(mgr->dd, *set);
  *set = r;
}

}  // namespace

void prob_mgr_add_cut_set(SaParamProbMgr_ptr mgr, const std::vector<node_ptr>& cut_set)
{
  mgr->current = false;
  std::vector<size_t> capable;  // positions of the latent-capable faults
  for (size_t i = 0; i < cut_set.size(); ++i) {
    if (mgr->latent_rec.fault_to_latent.count(cut_set[i]) != 0) capable.push_back(i);
  }
  if (capable.empty()) {
    add_handle c = conjunction(mgr, cut_set);
    add_to(mgr, &mgr->found, c);
    add_free(mgr->dd, c);
    return;
  }
  // Every subset of the latent-capable faults, replaced by their latent
  // parameters (the empty subset is the cut set itself).
  for (size_t mask = 0; mask < ((size_t)1 << capable.size()); ++mask) {
    std::vector<node_ptr> variant = cut_set;
    size_t replaced = 0;
    for (size_t j = 0; j < capable.size(); ++j) {
      if ((mask >> j & 1) == 0) continue;
      variant[capable[j]] = mgr->latent_rec.fault_to_latent.at(cut_set[capable[j]]);
      ++replaced;
    }
    add_handle c = conjunction(mgr, variant);
    add_to(mgr, replaced == cut_set.size() ? &mgr->latent : &mgr->found, c);
    add_free(mgr->dd, c);
  }
}

void prob_mgr_update_lower_bound(SaParamProbMgr_ptr mgr)
{
  mgr->lower = to_double(prob_mgr_get_probability(mgr, mgr->found));
  mgr->current = true;
}

double sa_param_prob_mgr_basic_probability(SaParamProbMgr_ptr mgr, node_ptr var)
{
  auto it = mgr->var_index.find(var);
  return it == mgr->var_index.end() ? -1.0 : to_double(mgr->basic[(size_t)it->second - 2]);
}

double sa_param_prob_mgr_lower_bound(SaParamProbMgr_ptr mgr) { return mgr->lower; }
double sa_param_prob_mgr_upper_bound(SaParamProbMgr_ptr mgr) { return mgr->upper; }

/* -------------------------------------------------------------- callbacks */

bool param_region_callback(const std::vector<node_ptr>& literals, SaParamCallbackData* data)
{
  std::vector<node_ptr> cut;
  for (node_ptr l : literals) cut.push_back(literal_to_fault(data, l));
  data->cut_sets->push_back(cut);
  const size_t n = cut.size();
  std::vector<unsigned>& counts = *data->per_cardinality;
  if (counts.size() < n + 1) counts.resize(n + 1, 0);
  if (data->depth >= 0 && !data->layer_seen && n > 0 && counts[n] == 0 && counts[n - 1] > 0) {
    OStream_printf(data->stream, "Found %d minimal cut sets of cardinality %d, with depth %d\n\n", (int)counts[n - 1],
                   (int)n - 1, data->depth);
  }
  ++counts[n];
  print_cutset(data->env, data->stream, cut, ++data->count, data->prop, data->spec, data->faults, data->traces,
               data->smt, data->prefix, data->stats);
  OStream_flush(data->stream);
  if (data->bounds != nullptr) {
    std::vector<node_ptr> vars;
    for (node_ptr lit : cut) {
      node_ptr v = literal_variable(data->env, lit);
      if (v != nullptr) vars.push_back(v);
    }
    prob_mgr_add_cut_set(data->bounds, vars);
    if (++data->since_bounds >= 100) {
      prob_mgr_update_lower_bound(data->bounds);
      prob_mgr_print_cur_bounds(data->bounds, data->stream);
      data->since_bounds = 0;
    }
  }
  return true;
}

bool param_layer_callback(int layer, SaParamCallbackData* data)
{
  data->layer_seen = true;
  SaParamProbMgr_ptr mgr = data->bounds;
  if (mgr != nullptr) {
    mgr->layer = layer;
    if (data->since_bounds > 0 && !mgr->current) prob_mgr_update_lower_bound(mgr);
    const int n = (int)mgr->vars.size();
    add_handle rest = nullptr;
    if (layer == -1) {
      rest = add_true(mgr->dd);
    } else if (n < layer + 1) {
      rest = add_false(mgr->dd);
    } else if (n == layer + 1) {
      rest = conjunction(mgr, mgr->vars);
    } else {
      rest = prob_mgr_node_to_add(mgr, mgr->sorted[(size_t)layer]);
    }
    add_handle covered = add_or(mgr->dd, mgr->found, mgr->latent);
    add_handle uncovered = add_not(mgr->dd, covered);
    add_handle open = add_and(mgr->dd, rest, uncovered);
    mgr->upper = mgr->lower + to_double(prob_mgr_get_probability(mgr, open));
    add_free(mgr->dd, open);
    add_free(mgr->dd, uncovered);
    add_free(mgr->dd, covered);
    add_free(mgr->dd, rest);
    prob_mgr_print_cur_bounds(mgr, data->stream);
    data->since_bounds = 0;
  }
  if (data->intermediate && layer > 0) {
    OStream_printf(data->stream, "Generating fault tree for intermediate layer %d\n", layer);
    SaCutSetList list(data->cut_sets->begin(), data->cut_sets->end());
    FaultTree_ptr tree = nullptr;
    generate_fault_tree(data->env, OptsHandler_of(data->env), data->task, list, data->spec, data->probabilities, mgr,
                        data->order, StreamMgr_of(data->env), &tree);
    if (data->probabilities) clear_probabilities(tree);
    char prefix[1024];
    SA_BUFFER_PRINTF(prefix, sizeof prefix, "%s%s_%d_", data->prefix, "INTERMEDIATE_FT_UP_TO", layer);
    Sa_print_ft(data->env, data->task, tree, nullptr, prefix, data->probabilities, data->top_only, data->symbolic,
                nullptr);
    ft_free(&tree);
  }
  std::vector<unsigned>& counts = *data->per_cardinality;
  if (layer >= 0 && counts.size() < (size_t)layer + 1) counts.resize((size_t)layer + 1, 0);
  OStream_printf(data->stream, "Found %u minimal cut sets of cardinality %d\n\n", layer >= 0 ? counts[(size_t)layer] : 0u,
                 layer);
  OStream_flush(data->stream);
  return true;
}

void report_layers_after_enumeration(SaParamCallbackData* data)
{
  const int largest = data->per_cardinality->empty() ? 0 : (int)data->per_cardinality->size() - 1;
  const bool intermediate = data->intermediate;
  // The finished smaller layers print their counts only; the last one gets
  // the bounds and the intermediate tree.
  data->intermediate = false;
  for (int k = 0; k < largest; ++k) {
    data->since_bounds = 0;
    param_layer_callback(k, data);
  }
  data->intermediate = intermediate;
  data->since_bounds = 1;
  param_layer_callback(largest, data);
}

/* ------------------------------------------------------------ entry point */

bool ComputeFaultTreeParam(TarvoEnv_ptr env, Prop_ptr prop, node_ptr faults, bool fault_tree, bool order, bool trace,
                           bool probabilities, bool top_only, bool symbolic, int limit, FILE* file, const char* prefix,
                           bool smt, bool layered, bool layered2, bool depth, bool intermediate, FaultTree_ptr* tree)
{
  if (Prop_get_scalar_sexp_fsm(prop) == nullptr && TarvoEnv_has_value(env, ENV_SEXP_FSM)) {
    Prop_set_scalar_sexp_fsm(prop, (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM));
  }
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  node_ptr spec = Prop_get_flattened_expr(prop, st);
  // The property is checked as it is, inputs and next() included: the
  // parameter-synthesis engines build their problem from the model's own
  // machines, so a rewriting over monitor variables would leave the
  // monitors unconstrained there (the event would seem to happen with
  // every fault disabled).
  if (!smt && Prop_get_bool_sexp_fsm(prop) == nullptr && TarvoEnv_has_value(env, ENV_BOOL_FSM)) {
    Prop_set_bool_sexp_fsm(prop, (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM));
  }
  Prop_ptr work = Prop_copy(prop);
  if (faults == nullptr) {
    faults = ComputeVariableListEnv(env, is_failure_var, nullptr);
    if (faults == nullptr) StreamMgr_print_error(StreamMgr_of(env), "\nWarning: no failure variables in current model\n");
  }
  const bool layers = layered || layered2;
  SaOrderStats stats = {};
  std::vector<std::vector<node_ptr>> cut_sets;
  std::vector<unsigned> counts;
  SaParamCallbackData data{};
  data.env = env;
  data.task = Veltrum_task_info;
  data.faults = faults;
  data.prop = work;
  data.spec = spec;
  data.traces = trace;
  data.fault_tree = fault_tree;
  data.intermediate = intermediate;
  data.order = order;
  data.probabilities = probabilities;
  data.top_only = top_only;
  data.symbolic = symbolic;
  data.smt = smt;
  data.prefix = prefix != nullptr ? prefix : "";
  data.stats = stats;
  data.cut_sets = &cut_sets;
  data.per_cardinality = &counts;
  data.depth = depth ? get_bmc_pb_length(OptsHandler_of(env)) : -1;
  const bool own = file != nullptr;
  data.stream = own ? OStream_create(file) : StreamMgr_get_output_ostream(StreamMgr_of(env));
  auto header = [&] {
    OStream_printf(data.stream, "\n-- minimal cut sets for specification ");
    OStream_nprintf(data.stream, printer_of(env), "%N\n", spec);
    OStream_printf(data.stream, "\n***************  MINIMAL CUT SETS  *************\n\n");
    OStream_flush(data.stream);
  };
  auto cleanup = [&] {
    if (own) OStream_destroy_safe(data.stream);
    if (data.bounds != nullptr) {
      SymbLayer_ptr latent_layer = prob_mgr_get_latent_layer(data.bounds);
      if (latent_layer != nullptr) SymbTable_remove_layer(st, latent_layer);
      prob_mgr_destroy(data.bounds);
    }
    Prop_destroy(work);
  };
  // The probabilities come from the task record of the earlier toolset:
  // without one there is nothing to read them from (every query on the
  // record would dereference none), so no bounds are followed.
  if (layers && probabilities && Veltrum_task_info != nullptr) {
    // Every fault the task marks as latent gets a parameter of its own: the
    // fault present from the start, with its latent probability.
    SymbLayer_ptr latent_layer = SymbTable_create_layer(st, kLatentLayer, SYMB_LAYER_POS_BOTTOM);
    SymbTable_layer_add_to_class(st, kLatentLayer, "Model Class");
    std::vector<node_ptr> vars, latent_faults, latent_params;
    std::vector<double> probs, latent_probs;
    for (node_ptr l = faults; l != nullptr; l = cdr(l)) {
      vars.push_back(car(l));
      char* text = sprint_node(printer_of(env), car(l));
      string_ptr h = Veltrum_intern(Veltrum_task_info, text);
      free(text);
      probs.push_back(Veltrum_get_probability_from_history(Veltrum_task_info, h));
      if (!Veltrum_is_fault_latent(Veltrum_task_info, h)) continue;
      node_ptr p = SymbTable_get_fresh_symbol_name(st, "sa_param_latent");
      SymbLayer_declare_frozen_var(latent_layer, p, SymbTablePkg_boolean_type(env));
      latent_faults.push_back(car(l));
      latent_params.push_back(p);
      latent_probs.push_back(Veltrum_get_latent_probability(Veltrum_task_info, h));
    }
    vars.insert(vars.end(), latent_params.begin(), latent_params.end());
    probs.insert(probs.end(), latent_probs.begin(), latent_probs.end());
    data.bounds = prob_mgr_create(env, vars, probs);
    prob_mgr_set_latent_layer(data.bounds, latent_layer);
    for (size_t i = 0; i < latent_faults.size(); ++i) prob_mgr_set_latent(data.bounds, latent_faults[i], latent_params[i]);
  }
  if (layers) header();
  node_ptr region = compute_param_region(env, work, faults, false, limit, smt, depth, false, layers ? &data : nullptr);
  if (region == nullptr) {
    cleanup();
    return true;
  }
  // The plain form splits the region into cut sets.
  if (!layers) {
    ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    SaCutSetList list;
    if (ExprMgr_is_true(x, region)) {
      list.emplace_back();
    } else if (!ExprMgr_is_false(x, region)) {
      std::vector<node_ptr> todo{region};
      while (!todo.empty()) {
        node_ptr d = todo.back();
        todo.pop_back();
        if (node_get_type(d) == OR) {
          todo.push_back(cdr(d));
          todo.push_back(car(d));
          continue;
        }
        SaCutSet cut;
        std::vector<node_ptr> leaves{d};
        while (!leaves.empty()) {
          node_ptr c = leaves.back();
          leaves.pop_back();
          if (node_get_type(c) == AND) {
            leaves.push_back(cdr(c));
            leaves.push_back(car(c));
          } else {
            cut.push_back(c);
          }
        }
        list.push_back(cut);
      }
    }
    SaCutCmpData user{env, Veltrum_task_info};
    sa_sort_cutsets(list, &user);
    header();
    if (list.empty()) OStream_printf(data.stream, "    [no cut set found]\n");
    int number = 0;
    for (const SaCutSet& c : list) {
      print_cutset(env, data.stream, c, ++number, work, spec, faults, trace, smt, data.prefix, stats);
    }
    print_pi_order(env, nullptr, stats);
    if (fault_tree && tree != nullptr) {
      generate_fault_tree(env, OptsHandler_of(env), Veltrum_task_info, list, spec, false, nullptr, order,
                          StreamMgr_of(env), tree);
    }
    cleanup();
    return false;
  }
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (ExprMgr_is_true(x, region) && cut_sets.empty()) param_region_callback({}, &data);
  print_pi_order(env, nullptr, stats);
  if (data.bounds != nullptr) {
    if (!data.bounds->current) prob_mgr_update_lower_bound(data.bounds);
    Sa_print_ft_probability(env, data.bounds->lower);
  }
  if (fault_tree && tree != nullptr) {
    SaCutSetList list(cut_sets.begin(), cut_sets.end());
    generate_fault_tree(env, OptsHandler_of(env), Veltrum_task_info, list, spec, probabilities, data.bounds, order,
                        StreamMgr_of(env), tree);
  }
  cleanup();
  return false;
}
