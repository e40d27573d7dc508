// Predicate abstraction of LTL over infinite-precision variables.
//
// Realisability: for each group of predicates connected by shared variables,
// the models of the conjunction of (v <-> p) over the group are enumerated
// by the solver's all-SAT over the group's variables at step 0; the
// disjunction of the cubes is the exact set of realisable
// valuations of the group, and the conjunction over groups is kept in every
// state with G. Groups keep independent predicates out of each other's
// enumeration, which is exponential in the size of a group.
#include "dravin/core/hreltl/hreltlSmtToBool.h"

#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/bmc/truxBmcModels.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kTranslateLayer = "__HRELTL_SMT_TRANSLATE__";
const char* const kModelLayer = "model";
const char* const kVarsLayer = "___HRELTL__VARS__LAYER___";
const char* const kProblemLayer = "___HE_RELTL_LAYER_PROBLEM__";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
SymbTable_ptr table_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

BaseEnc_ptr bdd_of(TruxEnc_ptr enc) { return BASE_ENC(TruxEnc_get_bdd_enc(enc)); }
BaseEnc_ptr bool_of(TruxEnc_ptr enc) { return BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(TruxEnc_get_bdd_enc(enc)))); }

void commit(BaseEnc_ptr enc, const char* name)
{
  if (!BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
}
void remove_from(BaseEnc_ptr enc, const char* name)
{
  if (BaseEnc_layer_occurs(enc, name)) BaseEnc_remove_layer(enc, name);
}

// Boolean, then BDD, then SMT; removal in the reverse order.
void commit_three(TruxEnc_ptr enc, const char* name)
{
  commit(bool_of(enc), name);
  commit(bdd_of(enc), name);
  commit(BASE_ENC(enc), name);
}
void remove_three(TruxEnc_ptr enc, const char* name)
{
  remove_from(BASE_ENC(enc), name);
  remove_from(bdd_of(enc), name);
  remove_from(bool_of(enc), name);
}

bool is_relation(int k) { return k == EQUAL || k == NOTEQUAL || k == LT || k == GT || k == LE || k == GE; }

bool is_boolean_operand(TarvoEnv_ptr env, node_ptr e)
{
  SymbTable_ptr st = table_of(env);
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), e, nullptr);
  return type != nullptr && SymbType_is_boolean(type);
}

node_ptr abstract(TarvoEnv_ptr env, TruxLtlSat_translator_ptr tr, node_ptr e)
{
  if (e == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  const int k = node_get_type(e);
  switch (k) {
  case CONTEXT: case IMPLIES: case IFF: case OR: case AND: case SINCE: case UNTIL: case RELEASES:
    return NodeMgr_find_node(nodes, k, abstract(env, tr, car(e)), abstract(env, tr, cdr(e)));
  case NOT: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_HISTORICAL: case OP_ONCE: case NEXT:
    return NodeMgr_find_node(nodes, k, abstract(env, tr, car(e)), nullptr);
  default: break;
  }
  if (!is_relation(k)) return e;
  if (is_boolean_operand(env, car(e)) && is_boolean_operand(env, cdr(e)))
    return NodeMgr_find_node(nodes, k, abstract(env, tr, car(e)), abstract(env, tr, cdr(e)));
  return TruxLtlSat_translator_get_var(env, tr, e);
}

// The variables a predicate reads: ARRAY, ATOM, DOT and BIT nodes, in the
// order met, without entering constants.
void pred_vars(node_ptr e, std::vector<node_ptr>& out)
{
  if (e == nullptr) return;
  switch (node_get_type(e)) {
  case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    return;
  case ARRAY: case ATOM: case DOT: case BIT:
    for (node_ptr v : out)
      if (v == e) return;
    out.push_back(e);
    return;
  default:
    pred_vars(car(e), out);
    pred_vars(cdr(e), out);
  }
}

struct Group {
  std::vector<node_ptr> vars;   // variables the predicates read
  std::vector<node_ptr> preds;  // predicates, in grouping order
};

bool intersects(const std::vector<node_ptr>& a, const std::vector<node_ptr>& b)
{
  for (node_ptr x : a)
    for (node_ptr y : b)
      if (x == y) return true;
  return false;
}

// Every model of the asserted formulas over `vars` at step 0, as an
// untimed disjunction of cubes; the cubes in `cubes`.
node_ptr all_models(TruxEnc_ptr enc, const std::vector<node_ptr>& vars, std::vector<node_ptr>* cubes)
{
  NodeList_ptr list = NodeList_create();
  for (node_ptr v : vars) NodeList_append(list, v);
  node_ptr models = TruxEnc_expr_to_untimed_expr(enc, Trux_get_all_models_as_expr(enc, list, 0));
  NodeList_destroy(list);
  std::vector<node_ptr> todo{models};
  while (!todo.empty()) {
    node_ptr e = todo.back();
    todo.pop_back();
    if (node_get_type(e) == OR) {
      todo.push_back(cdr(e));
      todo.push_back(car(e));
    } else if (node_get_type(e) != FALSEEXP) {
      cubes->push_back(e);
    }
  }
  return models;
}

// Whether the predicates of a group read a frozen variable together with
// other variables: a frozen value is the same in every state of a run, so
// the valuations a run takes must be realisable with one value of it. The
// state-by-state enumeration alone over-approximates there and calls
// F (x < k & x > 5) & F (x > k & x < 3), k frozen, satisfiable (k > 6 in one
// state, k < 2 in the other).
bool mixes_frozen(TarvoEnv_ptr env, const std::vector<node_ptr>& vars)
{
  SymbTable_ptr st = table_of(env);
  bool frozen = false, other = false;
  for (node_ptr v : vars) {
    if (SymbTable_is_symbol_frozen_var(st, v)) frozen = true;
    else other = true;
  }
  return frozen && other;
}

// The runs of a group that mixes frozen and other variables: every
// valuation a run takes lies in one set of valuations that a single value
// of the frozen variables realises, each valuation with its own values of
// the others. `b` ties the group's predicate variables to their predicates;
// `cubes` are the valuations realisable one by one. Copy i of the other
// variables is step 2i of the encoder (frozen variables have one term for
// every step; a predicate that reads a next value reads step 2i + 1, which
// no other copy uses); a selector per valuation says it is in the set. The maximal
// sets are found one after the other, each grown from a model and then
// excluded with its subsets. The result is the disjunction over the maximal
// sets M of G (valuation in M); TRUE when one set holds every valuation.
node_ptr joint_realisability(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr b, const std::vector<node_ptr>& cubes,
                             node_ptr extra)
{
  static unsigned selectors_made = 0;
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  trux_env solver = TruxEnc_get_environment(enc);
  const size_t m = cubes.size();
  TruxEnc_reset_assertions(enc);
  TruxEnc_allocates_vars_upto_time(enc, 2 * (int)m + 1);
  std::vector<trux_term> sel(m);
  for (size_t i = 0; i < m; ++i) {
    node_ptr copy = ExprMgr_and(x, b, cubes[i]);
    if (extra != nullptr) copy = ExprMgr_and(x, extra, copy);
    trux_term body = TruxEnc_expr_to_term(enc, ExprMgr_attime(x, copy, 2 * (int)i, nullptr));
    const std::string name = "__hreltl_joint_valuation_" + std::to_string(selectors_made++);
    sel[i] = trux_make_constant(solver, trux_declare_function(solver, name.c_str(), trux_get_bool_type(solver)));
    trux_assert_formula(solver, trux_make_or(solver, trux_make_not(solver, sel[i]), body));
  }
  node_ptr result = ExprMgr_false(x);
  while (TruxEnc_solve(enc) == 1) {
    std::vector<bool> in(m);
    for (size_t i = 0; i < m; ++i) in[i] = trux_term_is_true(solver, trux_get_model_value(solver, sel[i])) != 0;
    // Grown to a maximal set. The set of the model meets every earlier
    // exclusion, so the exclusions do not constrain the trials.
    for (size_t i = 0; i < m; ++i) {
      if (in[i]) continue;
      std::vector<trux_term> assumed;
      for (size_t j = 0; j < m; ++j)
        if (in[j] || j == i) assumed.push_back(sel[j]);
      if (TruxEnc_solve_with_assumptions(enc, assumed.data(), assumed.size()) == 1) in[i] = true;
    }
    node_ptr inside = ExprMgr_false(x);
    trux_term outside = trux_make_false(solver);
    bool all = true;
    for (size_t i = 0; i < m; ++i) {
      if (in[i]) {
        inside = ExprMgr_or(x, inside, cubes[i]);
      } else {
        all = false;
        outside = trux_make_or(solver, outside, sel[i]);
      }
    }
    if (all) return ExprMgr_true(x);
    result = ExprMgr_or(x, result, NodeMgr_find_node(nodes, OP_GLOBAL, inside, nullptr));
    trux_assert_formula(solver, outside);
  }
  return result;
}

// The kind a predicate variable takes in the result: input when its
// predicate reads an input variable, frozen when it reads only frozen ones.
enum class VarKind { kState, kInput, kFrozen };

VarKind kind_of(node_ptr pred, const Set_t inputs, const Set_t frozen, const Set_t all)
{
  // Names as the problem declares them: an array element reads its array.
  Set_t vars = hreltl_collect_possible_vars_from_expr_rec(pred, Set_MakeEmpty());
  bool all_frozen = true, input = false;
  SET_FOREACH(vars, it)
  {
    auto v = (node_ptr)Set_GetMember(vars, it);
    if (!Set_IsMember(all, v)) continue;
    if (Set_IsMember(inputs, v)) input = true;
    if (!Set_IsMember(frozen, v)) all_frozen = false;
  }
  Set_ReleaseSet(vars);
  if (input) return VarKind::kInput;
  // A predicate over none of the problem's variables is constant: frozen.
  return all_frozen ? VarKind::kFrozen : VarKind::kState;
}

}  // namespace

TruxLtlSat_translator_ptr TruxLtlSat_translator_create(TruxEnc_ptr enc, SymbLayer_ptr layer)
{
  auto self = new TruxLtlSat_translator();
  self->enc = enc;
  self->pred2var = new_assoc();
  self->var2pred = new_assoc();
  self->layer = layer;
  self->order = NodeList_create();
  commit_three(enc, SymbLayer_get_name(layer));
  return self;
}

void TruxLtlSat_translator_destroy(TruxLtlSat_translator_ptr self)
{
  free_assoc(self->pred2var);
  free_assoc(self->var2pred);
  NodeList_destroy(self->order);
  delete self;
}

node_ptr TruxLtlSat_translator_get_var(TarvoEnv_ptr env, TruxLtlSat_translator_ptr self, node_ptr pred)
{
  auto known = (node_ptr)find_assoc(self->pred2var, pred);
  if (known != nullptr) return known;
  char* printed = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), pred);
  std::string name = "\"__";
  for (const char* c = printed != nullptr ? printed : ""; *c != '\0'; ++c) {
    if (*c == '\n') name += ' ';
    else if (*c != '"') name += *c;
  }
  name += "__\"";
  free(printed);
  SymbTable_ptr st = table_of(env);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr atom = NodeMgr_find_node(nodes_of(env), ATOM, (node_ptr)UStringMgr_find_string(strings, name.c_str()), nullptr);
  node_ptr var = NodeMgr_find_node(nodes_of(env), DOT, nullptr, atom);
  if (SymbTable_is_symbol_declared(st, var)) var = SymbTable_get_fresh_symbol_name(st, name.c_str());
  SymbLayer_declare_state_var(self->layer, var, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  insert_assoc(self->pred2var, pred, var);
  insert_assoc(self->var2pred, var, pred);
  NodeList_append(self->order, var);
  return var;
}

hash_ptr TruxLtlSat_translator_get_var_pred(TruxLtlSat_translator_ptr self) { return self->var2pred; }

node_ptr TruxLtlSat_translator_get_pred(TruxLtlSat_translator_ptr self, node_ptr var)
{
  return (node_ptr)find_assoc(self->var2pred, var);
}

SymbLayer_ptr TruxLtlSat_translator_get_layer(TruxLtlSat_translator_ptr self) { return self->layer; }

node_ptr TruxLtlSat_translator_smt_to_bool(TarvoEnv_ptr env, TruxLtlSat_translator_ptr self, node_ptr expr,
                                           HrcNode_ptr)
{
  if (expr == nullptr) return nullptr;
  const char* name = SymbLayer_get_name(self->layer);
  remove_three(self->enc, name);
  node_ptr result = abstract(env, self, expr);
  commit_three(self->enc, name);
  return result;
}

node_ptr TruxLtlSat_translator_get_allsat_expression(TarvoEnv_ptr env, TruxLtlSat_translator_ptr self,
                                                     node_ptr extra)
{
  ExprMgr_ptr x = exprs_of(env);
  // Predicates in the order their variables were made.
  std::vector<node_ptr> preds;
  NODE_LIST_FOREACH(self->order, it) preds.push_back(TruxLtlSat_translator_get_pred(self, (node_ptr)NodeList_get_elem_at(self->order, it)));
  if (preds.empty()) return ExprMgr_true(x);

  std::vector<Group> groups;
  for (node_ptr p : preds) {
    Group g;
    pred_vars(p, g.vars);
    if (g.vars.empty()) {
      g.preds.push_back(p);
      groups.push_back(g);
      continue;
    }
    Group merged;
    std::vector<Group> rest;
    for (Group& old : groups) {
      if (!old.vars.empty() && intersects(old.vars, g.vars)) {
        for (node_ptr v : old.vars) {
          bool seen = false;
          for (node_ptr w : merged.vars) seen = seen || w == v;
          if (!seen) merged.vars.push_back(v);
        }
        merged.preds.insert(merged.preds.end(), old.preds.begin(), old.preds.end());
      } else {
        rest.push_back(old);
      }
    }
    for (node_ptr v : g.vars) {
      bool seen = false;
      for (node_ptr w : merged.vars) seen = seen || w == v;
      if (!seen) merged.vars.push_back(v);
    }
    merged.preds.push_back(p);
    rest.push_back(merged);
    groups.swap(rest);
  }

  TruxEnc_ptr enc = trux_bmc_new_encoder(TruxEnc_get_bdd_enc(self->enc));
  TruxEnc_reset_assertions(enc);
  node_ptr result = ExprMgr_true(x);
  node_ptr joint = ExprMgr_true(x);
  for (const Group& g : groups) {
    node_ptr b = ExprMgr_true(x);
    std::vector<node_ptr> vars;
    for (node_ptr p : g.preds) {
      node_ptr v = (node_ptr)find_assoc(self->pred2var, p);
      vars.push_back(v);
      b = ExprMgr_and(x, b, ExprMgr_iff(x, v, p));
    }
    TruxEnc_reset_assertions(enc);
    if (extra != nullptr) TruxEnc_assert_expr(enc, ExprMgr_attime(x, extra, 0, nullptr));
    TruxEnc_assert_expr(enc, ExprMgr_attime(x, b, 0, nullptr));
    std::vector<node_ptr> cubes;
    result = ExprMgr_and(x, all_models(enc, vars, &cubes), result);
    if (cubes.size() > 1 && mixes_frozen(env, g.vars)) {
      joint = ExprMgr_and(x, joint_realisability(env, enc, b, cubes, extra), joint);
    }
  }
  TruxEnc_destroy(enc);
  node_ptr every_state = NodeMgr_find_node(nodes_of(env), OP_GLOBAL, result, nullptr);
  return ExprMgr_is_true(x, joint) ? every_state : ExprMgr_and(x, every_state, joint);
}

HrcNode_ptr Hreltl_Sat_translate_ltl_smt_to_bool_ltl(HrcNode_ptr problem)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(problem));
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr x = exprs_of(env);
  SymbTable_ptr st = table_of(env);
  SymbTable_ptr problem_st = HrcNode_get_symbol_table(problem) != nullptr ? HrcNode_get_symbol_table(problem) : st;

  // 1. Layers of the translation; the problem's symbols in a layer of their own.
  SymbLayer_ptr tr_layer = SymbTable_create_layer(st, kTranslateLayer, SYMB_LAYER_POS_BOTTOM);
  // A "model" layer the environment already holds (a model read before)
  // is used as it is and left in place: a second one of that name would
  // hide it, and removing "model" at the end would lose the first.
  SymbLayer_ptr model_layer = SymbTable_get_layer(st, kModelLayer);
  const bool made_model = model_layer == nullptr;
  if (made_model) model_layer = SymbTable_create_layer(st, kModelLayer, SYMB_LAYER_POS_BOTTOM);
  if (SymbLayer_ptr old = SymbTable_get_layer(st, kProblemLayer)) {
    hreltl_remove_layer(env, old);
    SymbTable_remove_layer(st, old);
  }
  SymbLayer_ptr vars_layer = SymbTable_create_layer(st, kVarsLayer, SYMB_LAYER_POS_BOTTOM);
  HrcFlattener_ptr flattener = HrcFlattener_create(env, st, problem, vars_layer);
  HrcFlattener_allow_symb_table_update(flattener);
  HrcFlattener_populate_symbol_table(flattener);
  HrcFlattener_destroy(flattener);
  hreltl_commit_layer(env, model_layer);
  hreltl_commit_layer(env, vars_layer);

  // 2-3. Abstract properties and constraints (as formulas) into the result.
  TruxLtlSat_translator_ptr tr = TruxLtlSat_translator_create(Trux_get_trux_encoding(env), tr_layer);
  HrcNode_ptr result = HrcNode_create(env);
  auto add = [&](node_ptr formula) {
    node_ptr flat = Compile_FlattenSexpExpandDefine(st, formula, nullptr);
    node_ptr abs = TruxLtlSat_translator_smt_to_bool(env, tr, flat, problem);
    HrcNode_add_ltl_property_expr(result, NodeMgr_find_node(nodes, LTLSPEC, abs, nullptr));
  };
  for (Oiter it = HrcNode_get_ltl_properties_iter(problem); !Oiter_is_end(it); it = Oiter_next(it))
    add(car((node_ptr)Oiter_element(it)));
  // A constraint read as an LTL property must keep its scope: TRANS and
  // INVAR hold in every state, JUSTICE infinitely often, INIT at the start.
  // Added bare, INVAR x > 0 would bind the first state only and make
  // INVAR x > 0 with F (x < 0) satisfiable.
  auto global = [&](node_ptr e) { return NodeMgr_find_node(nodes, OP_GLOBAL, e, nullptr); };
  for (Oiter it = HrcNode_get_trans_exprs_iter(problem); !Oiter_is_end(it); it = Oiter_next(it))
    add(global((node_ptr)Oiter_element(it)));
  for (Oiter it = HrcNode_get_invar_exprs_iter(problem); !Oiter_is_end(it); it = Oiter_next(it))
    add(global((node_ptr)Oiter_element(it)));
  for (Oiter it = HrcNode_get_init_exprs_iter(problem); !Oiter_is_end(it); it = Oiter_next(it))
    add((node_ptr)Oiter_element(it));
  for (Oiter it = HrcNode_get_justice_exprs_iter(problem); !Oiter_is_end(it); it = Oiter_next(it))
    add(global(NodeMgr_find_node(nodes, OP_FUTURE, (node_ptr)Oiter_element(it), nullptr)));

  // 4. The boolean variables of the problem; the names of all of them.
  Set_t all = Set_MakeEmpty(), inputs = Set_MakeEmpty(), frozen = Set_MakeEmpty();
  auto collect = [&](Oiter it, Set_t* kind, void (*add_var)(HrcNode_ptr, node_ptr)) {
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (node_ptr)Oiter_element(it);
      node_ptr name = Compile_FlattenSexp(st, car(entry), nullptr);
      all = Set_AddMember(all, name);
      if (kind != nullptr) *kind = Set_AddMember(*kind, name);
      // Variable lists own their cells: the result gets cells of its own.
      if (HreltlNodeSymbType_is_boolean(env, cdr(entry))) add_var(result, NodeMgr_cons(nodes, car(entry), cdr(entry)));
    }
  };
  collect(HrcNode_get_state_variables_iter(problem), nullptr, HrcNode_add_state_variable);
  collect(HrcNode_get_input_variables_iter(problem), &inputs, HrcNode_add_input_variable);
  collect(HrcNode_get_frozen_variables_iter(problem), &frozen, HrcNode_add_frozen_variable);

  // 5. The predicate variables, as booleans of the kind their predicate asks.
  node_ptr boolean = NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr);
  NODE_LIST_FOREACH(tr->order, it)
  {
    auto var = (node_ptr)NodeList_get_elem_at(tr->order, it);
    node_ptr pred = TruxLtlSat_translator_get_pred(tr, var);
    node_ptr entry = NodeMgr_cons(nodes, var, boolean);
    switch (kind_of(pred, inputs, frozen, all)) {
    case VarKind::kInput: HrcNode_add_input_variable(result, entry); break;
    case VarKind::kFrozen: HrcNode_add_frozen_variable(result, entry); break;
    case VarKind::kState: HrcNode_add_state_variable(result, entry); break;
    }
  }
  Set_ReleaseSet(all);
  Set_ReleaseSet(inputs);
  Set_ReleaseSet(frozen);

  // 6. Realisability of the predicate variables.
  node_ptr allsat = TruxLtlSat_translator_get_allsat_expression(env, tr, ExprMgr_true(x));
  HrcNode_add_ltl_property_expr(result, NodeMgr_find_node(nodes, LTLSPEC, allsat, nullptr));

  // 7. Layers back; the result's symbols in the problem layer.
  hreltl_remove_layer(env, tr_layer);
  SymbTable_remove_layer(st, tr_layer);
  hreltl_remove_layer(env, vars_layer);
  SymbTable_remove_layer(st, vars_layer);
  if (made_model) {
    hreltl_remove_layer(env, model_layer);
    SymbTable_remove_layer(st, model_layer);
  }
  SymbLayer_ptr problem_layer = SymbTable_create_layer(problem_st, kProblemLayer, SYMB_LAYER_POS_DEFAULT);
  HrcNode_set_symbol_table(result, problem_st);
  flattener = HrcFlattener_create(env, problem_st, result, problem_layer);
  HrcFlattener_allow_symb_table_update(flattener);
  HrcFlattener_populate_symbol_table(flattener);
  HrcFlattener_destroy(flattener);

  // 8.
  HrcNode_destroy(problem);
  TruxLtlSat_translator_destroy(tr);
  return result;
}

node_ptr TruxLtlSat_get_ltl_no_smt(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr formula, SymbLayer_ptr layer)
{
  TruxLtlSat_translator_ptr tr = TruxLtlSat_translator_create(enc, layer);
  node_ptr abs = TruxLtlSat_translator_smt_to_bool(env, tr, formula, nullptr);
  node_ptr result = ExprMgr_and(exprs_of(env), abs, TruxLtlSat_translator_get_allsat_expression(env, tr, nullptr));
  remove_three(enc, SymbLayer_get_name(layer));
  SymbTable_remove_layer(table_of(env), layer);
  TruxLtlSat_translator_destroy(tr);
  return result;
}
