// Operations every abstraction back end shares: layer classes and
// encodings, abstract BDD machines from BDDs, variable walks over
// expressions and BDD encodings, next-state shifting, and moving BDDs
// between the concrete and the abstract environment.
#include <cstdlib>

#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/abstraction/abstractionInt.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/trans/bdd/Cluster.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"

namespace {

// A class without a name array counts as empty. The array is read while f runs and its length is
// checked again on each pass, so f must not add or remove layers of the class being walked.
template <typename F>
void for_class_layers(SymbTable_ptr st, const char* class_name, F&& f)
{
  array_t* names = SymbTable_get_class_layer_names(st, class_name);
  if (names == nullptr) return;
  for (int i = 0; i < names->num; ++i) f(array_fetch(const char*, names, i));
}

BoolEnc_ptr bool_enc_of_table(SymbTable_ptr st)
{
  return (BoolEnc_ptr)TarvoEnv_get_value(abstraction_env_of_table(st), ENV_BOOL_ENCODER);
}

// These nodes keep their value in the place where other nodes keep a child. A walk has to stop
// here, because going on would take a number for a node pointer.
bool is_number_leaf(int type)
{
  switch (type) {
    case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case UWCONST: case SWCONST:
      return true;
    default: return false;
  }
}

// Adding a member can give back a new set, so the set is passed by address and stored again after
// each addition.
void extract_vars_of_expr(SymbTable_ptr st, node_ptr e, Set_t* vars)
{
  if (e == nullptr) return;
  const int type = node_get_type(e);
  switch (type) {
    // These are taken whole and not entered: next(x) + y gives next(x) and y, and not x.
    case ARRAY: case NEXT: case DOT: case BIT:
      *vars = Set_AddMember(*vars, e);
      return;
    case ATOM:
      // An atom can also be a symbolic constant, and only the table can tell it from a variable.
      if (SymbTable_is_symbol_var(st, e)) *vars = Set_AddMember(*vars, e);
      return;
    case FALSEEXP: case TRUEEXP: case FAILURE:
      return;
    case CASE: case IFTHENELSE:
      extract_vars_of_expr(st, car(e), vars);
      // The tail of a case list is the next case or a closing FAILURE, which holds no variables. A
      // list with the branches a : x and b : y gives a, x, b and y.
      if (cdr(e) != nullptr && node_get_type(cdr(e)) != FAILURE) extract_vars_of_expr(st, cdr(e), vars);
      return;
    default:
      if (is_number_leaf(type)) return;
      extract_vars_of_expr(st, car(e), vars);
      if (cdr(e) != nullptr) extract_vars_of_expr(st, cdr(e), vars);
  }
}

bool is_var_node(SymbTable_ptr st, node_ptr e)
{
  switch (node_get_type(e)) {
    case ARRAY: case ATOM: case DOT: case BIT: return SymbTable_is_symbol_var(st, e);
    default: return false;
  }
}

// The expression is rebuilt from the leaves up, so x + 1 > y becomes next(x) + 1 > next(y). The
// name of a define is not a variable and comes back unshifted, so defines have to be expanded
// beforehand if their bodies are to move.
node_ptr make_next_rec(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr e)
{
  if (e == nullptr) return nullptr;
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // This test comes before the switch on leaves, so that a bit, an array element or a dotted name
  // that is a variable is wrapped as one unit.
  if (is_var_node(st, e)) return ExprMgr_next(exprs, e, st);
  const int type = node_get_type(e);
  switch (type) {
    case ARRAY: case ATOM: case DOT: case BIT: case FALSEEXP: case TRUEEXP: case FAILURE: return e;
    default: break;
  }
  if (is_number_leaf(type)) return e;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, type, make_next_rec(env, st, car(e)), make_next_rec(env, st, cdr(e)));
}

// Turns init(x) = 0 into x = 0 and leaves everything else as it is. The operand of a marker is
// returned without being walked, so a marker nested inside another one would stay.
node_ptr remove_smallinit_rec(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int type = node_get_type(e);
  switch (type) {
    case SMALLINIT: return car(e);
    case ARRAY: case FALSEEXP: case TRUEEXP: case ATOM: case DOT: case BIT: case FAILURE: return e;
    default: break;
  }
  if (is_number_leaf(type)) return e;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, type, remove_smallinit_rec(env, car(e)), remove_smallinit_rec(env, cdr(e)));
}

// Assignments as formulas: next(v) := e is next(v) in e when e is a set of
// values, next(v) = e otherwise; init() markers go.
node_ptr expr_to_wff_rec(TarvoEnv_ptr env, node_ptr e, hash_ptr memo)
{
  if (e == nullptr) return nullptr;
  switch (node_get_type(e)) {
    case ATOM: case DOT: case BIT: case NUMBER: case TRUEEXP: case FALSEEXP: case FAILURE: case ARRAY:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_SIGNED_WORD: case NUMBER_UNSIGNED_WORD:
      return e;
    default: break;
  }
  // Shared subexpressions are converted once, which keeps the work in line with the number of
  // distinct nodes. Null can mean "not found" because null expressions return earlier.
  auto cached = (node_ptr)find_assoc(memo, e);
  if (cached != nullptr) return cached;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr r;
  if (node_get_type(e) == SMALLINIT) {
    r = expr_to_wff_rec(env, car(e), memo);
  } else if (node_get_type(e) == EQDEF) {
    TypeChecker_ptr tc = SymbTable_get_type_checker((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE));
    // The type is asked of the right side as it was written, before its own conversion.
    SymbType_ptr t = TypeChecker_get_expression_type(tc, cdr(e), nullptr);
    // With next(x) := {1, 2} the right side has a set type and the result is next(x) in {1, 2}.
    // With next(x) := y + 1, or when no type is found, it is an equality.
    const int op = t != nullptr && SymbType_is_set(t) ? SETIN : EQUAL;
    r = NodeMgr_find_node(nodes, op, expr_to_wff_rec(env, car(e), memo), expr_to_wff_rec(env, cdr(e), memo));
  } else {
    r = NodeMgr_find_node(nodes, node_get_type(e), expr_to_wff_rec(env, car(e), memo), expr_to_wff_rec(env, cdr(e), memo));
  }
  insert_assoc(memo, e, r);
  return r;
}

}  // namespace

void abstraction_commit_layer_class(SymbTable_ptr st, const char* class_name, BaseEnc_ptr enc)
{
  for_class_layers(st, class_name, [&](const char* name) { BaseEnc_commit_layer(enc, name); });
}

// The class is read as it is now, not as it was at the commit. A layer taken out of the class in
// between is not removed from the encoder.
void abstraction_remove_layer_class(SymbTable_ptr st, const char* class_name, BaseEnc_ptr enc)
{
  for_class_layers(st, class_name, [&](const char* name) { BaseEnc_remove_layer(enc, name); });
}

void abstraction_add_layers_of_class_to_class(SymbTable_ptr st, const char* from, const char* to)
{
  for_class_layers(st, from, [&](const char* name) { SymbTable_layer_add_to_class(st, name, to); });
}

// The Boolean layer's name is derived from the scalar one by the Boolean encoder of the
// environment that owns the table. The matching removal derives it the same way and so reaches the
// same layers.
void abstraction_add_bool_layers_of_class_to_class(SymbTable_ptr st, const char* from, const char* to)
{
  BoolEnc_ptr be = bool_enc_of_table(st);
  for_class_layers(st, from, [&](const char* name) {
    SymbTable_layer_add_to_class(st, BoolEnc_scalar_layer_to_bool_layer(be, name), to);
  });
}

void abstraction_remove_layers_of_class_from_class(SymbTable_ptr st, const char* from, const char* to)
{
  for_class_layers(st, from, [&](const char* name) { SymbTable_layer_remove_from_class(st, name, to); });
}

void abstraction_remove_bool_layers_of_class_from_class(SymbTable_ptr st, const char* from, const char* to)
{
  BoolEnc_ptr be = bool_enc_of_table(st);
  for_class_layers(st, from, [&](const char* name) {
    SymbTable_layer_remove_from_class(st, BoolEnc_scalar_layer_to_bool_layer(be, name), to);
  });
}

// The whole transition relation goes into a single cluster. The callers keep their references to
// init and trans and free them afterwards, while they hand over the two fairness lists and do not
// release them.
BddFsm_ptr abstraction_bddfsm_from_bdd(TarvoEnv_ptr env, bdd_handle init, bdd_handle trans, JusticeList_ptr justice,
                                       CompassionList_ptr compassion)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  ClusterList_ptr clusters = ClusterList_create(dd);
  Cluster_ptr cluster = Cluster_create(dd);
  Cluster_set_trans(cluster, dd, trans);
  ClusterList_append_cluster(clusters, cluster);
  // Frozen variables are not quantified by the images: they keep their
  // value along a path, as in the machines of the FSM builder.
  bdd_handle s = BddEnc_get_state_vars_cube(enc);
  bdd_handle in = BddEnc_get_input_vars_cube(enc);
  bdd_handle nx = BddEnc_get_next_state_vars_cube(enc);
  ClusterOptions_ptr copts = ClusterOptions_create(opts);
  BddTrans_ptr bt = BddTrans_create(dd, clusters, s, in, nx, get_partition_method(opts), copts);
  // True stands for both the invariant and the input constraints, so a caller must have conjoined
  // these into init and trans already.
  bdd_handle one = bdd_true(dd);
  BddFsm_ptr fsm = BddFsm_create(enc, init, one, one, bt, justice, compassion);
  // The constant, the options, the cluster list and the cubes are local references, and they are
  // given back only once the machine has been built.
  bdd_free(dd, one);
  ClusterOptions_destroy(copts);
  ClusterList_destroy(clusters);
  bdd_free(dd, s);
  bdd_free(dd, in);
  bdd_free(dd, nx);
  return fsm;
}

// Lists inputs first, then state variables, then frozen ones. Next-state variables are not listed,
// and the caller owns the list.
NodeList_ptr abstraction_get_vars_of_bddenc(BddEnc_ptr enc)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  NodeList_ptr result = NodeList_create();
  bdd_handle cubes[3] = {BddEnc_get_input_vars_cube(enc), BddEnc_get_state_vars_cube(enc),
                         BddEnc_get_frozen_vars_cube(enc)};
  for (bdd_handle cube : cubes) {
    bdd_handle c = bdd_dup(cube);
    // A cube is a conjunction of variables, so its top variable can be read off and quantified
    // away until true is left. The cube a & b & c yields a, then b, then c, and an empty cube is
    // true at once and yields nothing.
    while (!bdd_is_true(dd, c)) {
      const int index = bdd_index(dd, c);
      NodeList_append(result, BddEnc_get_var_name_from_index(enc, index));
      bdd_handle var = bdd_new_var_with_index(dd, index);
      bdd_handle rest = bdd_forsome(dd, c, var);
      bdd_free(dd, var);
      bdd_free(dd, c);
      // The old cube is freed before the shorter one takes its place, so one reference is held at
      // a time and the last is freed after the loop.
      c = rest;
    }
    bdd_free(dd, c);
    bdd_free(dd, cube);
  }
  return result;
}

// The set returned is the caller's to release.
Set_t abstraction_get_vars_of_expr(TarvoEnv_ptr env, node_ptr expr)
{
  Set_t vars = Set_MakeEmpty();
  extract_vars_of_expr((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), expr, &vars);
  return vars;
}

node_ptr abstraction_make_next(TarvoEnv_ptr env, node_ptr expr)
{
  return make_next_rec(env, (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), expr);
}

node_ptr abstraction_remove_smallinit(TarvoEnv_ptr env, node_ptr expr) { return remove_smallinit_rec(env, expr); }

// A BDD belongs to the manager that built it, and the two managers number their variables
// independently, so the function crosses over as an expression. Each variable it depends on must
// be declared and encoded in the target. The argument stays with the caller, who also frees the
// result.
bdd_handle abstraction_port_bdd(TarvoEnv_ptr src, TarvoEnv_ptr dst, bdd_handle f)
{
  auto senc = (BddEnc_ptr)TarvoEnv_get_value(src, ENV_BDD_ENCODER);
  auto denc = (BddEnc_ptr)TarvoEnv_get_value(dst, ENV_BDD_ENCODER);
  node_ptr e = BddEnc_bdd_to_expr(senc, f);
  return BddEnc_expr_to_bdd(denc, E2E_port_node(src, dst, e), nullptr);
}

node_ptr abstraction_expr_to_wff(TarvoEnv_ptr env, node_ptr expr)
{
  // The cache lasts for one call only, since its entries depend on the types the symbol table
  // gives at that time.
  hash_ptr memo = new_assoc();
  node_ptr r = expr_to_wff_rec(env, expr, memo);
  free_assoc(memo);
  return r;
}
