// Boolean abstraction of a model around a cluster (see simpBoolAbs.h). The
// map (replaced expression -> fresh variable) and the memo (expression ->
// result; in weak mode a private CONS of the result and the cluster-free
// flag) are shared by all the assignments of one abstraction, so equal
// expressions get one variable.
#include "kavri/core/simp/simpBoolAbs.h"

#include <cstring>
#include <vector>

#include "kavri/core/simp/simpHierarchy.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Rewrites the next-state assignments of a hierarchy so that boolean parts outside a cluster of
// variables become fresh boolean state variables. Simp_Abs_boolean_abstract copies the hierarchy
// and its symbol table, normalises each assignment, sends it through the weak or the aggressive
// recursion and stores the result in the copy. The weak recursion works bottom-up and replaces
// cluster-free operands that stand beside cluster-dependent ones; the aggressive one works
// top-down and keeps or replaces a boolean expression as a whole. If asked, the replacements are
// also written to a map file.
TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// An expression for which the checker gives no type counts as not boolean.
bool is_boolean(SymbTable_ptr st, node_ptr e)
{
  SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), e, nullptr);
  return t != nullptr && SymbType_is_boolean(t);
}

// The declaration test comes first, so an operator node is turned down before it is asked about as
// a symbol.
bool is_declared_var(SymbTable_ptr st, node_ptr e)
{
  return SymbTable_is_symbol_declared(st, e) && SymbTable_is_symbol_var(st, e);
}

// `v` must be a symbol of the table; the callers pass members of dependency sets.
bool is_bool_var(SymbTable_ptr st, node_ptr v)
{
  return SymbTable_is_symbol_var(st, v) && SymbType_is_boolean(SymbTable_get_var_type(st, v));
}

// The callers look `e` up in `map` first, and the entry made here lets a later equal expression
// reuse the name. The variable has to be both declared in the layer and added to the hierarchy, so
// that table and hierarchy agree. It gets no assignment here, which leaves its value open.
node_ptr fresh_var(SymbTable_ptr st, SymbLayer_ptr layer, hash_ptr map, FlatHierarchy_ptr h, node_ptr e,
                   const char* prefix)
{
  node_ptr name = SymbTable_get_fresh_symbol_name(st, prefix);
  insert_assoc(map, e, name);
  SymbLayer_declare_state_var(layer, name, SymbType_create(env_of(st), SYMB_TYPE_BOOLEAN, nullptr));
  FlatHierarchy_add_var(h, name);
  return name;
}

// Both kinds share the layout that ite_parts takes apart, and both are rebuilt through
// ExprMgr_ite.
bool is_ite(node_ptr e) { return node_get_type(e) == CASE || node_get_type(e) == IFTHENELSE; }

// Condition, first value and rest of a CASE or IFTHENELSE node.
void ite_parts(node_ptr e, node_ptr* c, node_ptr* t, node_ptr* r)
{
  *c = car(car(e));
  *t = cdr(car(e));
  *r = cdr(e);
}

// Depth one means the dependencies of `e` itself, without following the assignments of those
// variables. Any `what` other than "Original" is reported as abstracted.
void log_cone(TarvoEnv_ptr env, SymbTable_ptr st, const char* what, node_ptr e)
{
  Logger_ptr log = Logger_of(env);
  Set_t deps = Formula_GetDependencies(st, e, nullptr);
  Logger_log(log, strcmp(what, "Original") == 0 ? "Original cone depth one size: %d\n" : "Abstracted cone depth one size: %d\n",
             Set_GiveCardinality(deps));
  if (opt_verbose_level_gt(OptsHandler_of(env), 2)) {
    Logger_log(log, "Cone: [");
    bool first = true;
    SET_FOREACH(deps, it)
    {
      Logger_nlog(log, printer_of(env), "%s%N", first ? "" : ", ", (node_ptr)Set_GetMember(deps, it));
      first = false;
    }
    Logger_log(log, "]\n");
  }
  Set_ReleaseSet(deps);
}

struct MapWriter {
  TarvoEnv_ptr env;
  FILE* out;
};

}  // namespace

// Callback for emptying a memo: it frees the value node, leaves the key alone, and has the table
// drop the entry.
assoc_retval logic_elimination_free_node(void*, void* value, void* nodes)
{
  if (value != nullptr) NodeMgr_free_node((NodeMgr_ptr)nodes, (node_ptr)value);
  return ASSOC_DELETE;
}

// Replaces one cluster-free operand for the weak recursion. `o` is the operand before abstraction
// and decides whether the type is boolean; `e` is its rewritten form and serves as the key in
// `map`. With an integer y, `y > 3` becomes a __BA_ variable, while a constant or `!b` over a
// boolean b stays, since a fresh boolean would make it no simpler.
node_ptr __do_boolean_abstraction(node_ptr o, node_ptr e, SymbTable_ptr st, SymbLayer_ptr layer, hash_ptr map,
                                  FlatHierarchy_ptr hierarchy)
{
  if (auto known = (node_ptr)find_assoc(map, e)) return known;
  Set_t deps = Formula_GetDependencies(st, e, nullptr);
  const int n = Set_GiveCardinality(deps);
  // The member is read here because the set is released before the decision is taken.
  const bool single_bool = n == 1 && is_bool_var(st, (node_ptr)Set_GetMember(deps, Set_GetFirstIter(deps)));
  Set_ReleaseSet(deps);
  if (n == 0 || single_bool) return e;
  // A declared symbol stays as it is. A COLON node pairs a condition with a value and is no value
  // itself, so it is not replaced either.
  if (o != nullptr && !SymbTable_is_symbol_declared(st, e) && node_get_type(o) != COLON && is_boolean(st, o)) {
    return fresh_var(st, layer, map, hierarchy, e, "__BA_");
  }
  return e;
}

// Returns the rewritten expression and reports through `free_of_cluster`, which may be null,
// whether no cluster variable was met. With cluster {x}, `x & (y > 3)` has a dependent left side
// and a free right side, so the right side is replaced. If both sides are free nothing is replaced
// at this level, and the enclosing expression can replace the larger whole.
node_ptr do_weak_boolean_abstraction(node_ptr e, SymbTable_ptr st, SymbLayer_ptr layer, Set_t cluster, hash_ptr map,
                                     hash_ptr memo, FlatHierarchy_ptr hierarchy, bool* free_of_cluster)
{
  bool flag = true;
  node_ptr result = nullptr;
  if (e == nullptr) {
    if (free_of_cluster != nullptr) *free_of_cluster = true;
    return nullptr;
  }
  if (auto hit = (node_ptr)find_assoc(memo, e)) {
    // A hit must give back the flag as well as the result, because the caller decides on
    // replacement from it.
    if (free_of_cluster != nullptr) *free_of_cluster = NODE_TO_INT(cdr(hit)) != 0;
    return car(hit);
  }
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nodes = nodes_of(env);
  if (node_is_leaf(e)) {
    result = e;
  } else if (node_get_type(e) == ATOM || is_declared_var(st, e)) {
    // A variable's name is kept whole: going down into its node would treat the pieces of the name
    // as operands.
    result = e;
    flag = !Set_IsMember(cluster, e);
  } else if (is_ite(e)) {
    node_ptr parts[3];
    ite_parts(e, &parts[0], &parts[1], &parts[2]);
    node_ptr abs[3];
    bool flags[3];
    for (int i = 0; i < 3; ++i) {
      abs[i] = do_weak_boolean_abstraction(parts[i], st, layer, cluster, map, memo, hierarchy, &flags[i]);
    }
    // Nothing is replaced when all three parts are free; the flag stays true and leaves the
    // decision to the enclosing expression.
    if (flags[0] && flags[1] && flags[2]) {
      result = ExprMgr_ite(exprs_of(env), abs[0], abs[1], abs[2], st);
    } else {
      for (int i = 0; i < 3; ++i) {
        // The condition is a candidate just like the two branches. If x is in the cluster and is
        // the condition, a first value `y > 3` is replaced and x stays.
        if (flags[i]) abs[i] = __do_boolean_abstraction(parts[i], abs[i], st, layer, map, hierarchy);
      }
      result = ExprMgr_ite(exprs_of(env), abs[0], abs[1], abs[2], st);
      flag = false;
    }
  } else {
    bool fl = true, fr = true;
    node_ptr l = do_weak_boolean_abstraction(car(e), st, layer, cluster, map, memo, hierarchy, &fl);
    node_ptr r = do_weak_boolean_abstraction(cdr(e), st, layer, cluster, map, memo, hierarchy, &fr);
    if (fl && !fr) l = __do_boolean_abstraction(car(e), l, st, layer, map, hierarchy);
    // A unary operator has a null right operand, which counts as free. Beside a dependent left
    // operand it comes through here with a null `o`, so no variable is made for it.
    if (fr && !fl) r = __do_boolean_abstraction(cdr(e), r, st, layer, map, hierarchy);
    flag = fl && fr;
    // NodeMgr_find_node shares equal nodes, so equal results are the same pointer and hit the same
    // entry in `map`.
    result = NodeMgr_find_node(nodes, node_get_type(e), l, r);
  }
  // The cell is made with NodeMgr_new_node, not found, so it belongs to the memo alone and can be
  // freed without touching a shared node.
  insert_assoc(memo, e, NodeMgr_new_node(nodes, CONS, result, NODE_FROM_INT(flag ? 1 : 0)));
  if (free_of_cluster != nullptr) *free_of_cluster = flag;
  return result;
}

// A boolean expression is kept or replaced without looking inside; only other expressions are
// taken apart. With cluster {x}, `x & (y > 3)` depends on y too and is replaced entirely, where
// the weak mode would keep x.
node_ptr do_aggressive_boolean_abstraction(node_ptr e, SymbTable_ptr st, SymbLayer_ptr layer, Set_t cluster,
                                           hash_ptr map, hash_ptr memo, FlatHierarchy_ptr hierarchy)
{
  if (e == nullptr) return nullptr;
  if (auto hit = (node_ptr)find_assoc(memo, e)) return hit;
  if (node_get_type(e) == ATOM || node_is_leaf(e)) return e;
  TarvoEnv_ptr env = env_of(st);
  node_ptr result;
  if (node_get_type(e) != COLON && is_boolean(st, e)) {
    Set_t deps = Formula_GetDependencies(st, e, nullptr);
    const int n = Set_GiveCardinality(deps);
    bool keep;
    if (n == 1) {
      // With a single dependency a boolean variable is enough, even outside the cluster: `!b`
      // stays, but `y > 3` over an integer y outside the cluster is replaced.
      auto v = (node_ptr)Set_GetMember(deps, Set_GetFirstIter(deps));
      keep = Set_IsMember(cluster, v) || is_bool_var(st, v);
    } else {
      // With several dependencies all must lie in the cluster. With none the loop does not run and
      // `keep` stays true, so constant expressions survive.
      keep = true;
      SET_FOREACH(deps, it) keep = keep && Set_IsMember(cluster, (node_ptr)Set_GetMember(deps, it));
    }
    Set_ReleaseSet(deps);
    if (keep) result = e;
    else if (auto known = (node_ptr)find_assoc(map, e)) result = known;
    else result = fresh_var(st, layer, map, hierarchy, e, "__AA_");
  } else if (is_ite(e)) {
    node_ptr c, t, r;
    ite_parts(e, &c, &t, &r);
    result = ExprMgr_ite(exprs_of(env), do_aggressive_boolean_abstraction(c, st, layer, cluster, map, memo, hierarchy),
                         do_aggressive_boolean_abstraction(t, st, layer, cluster, map, memo, hierarchy),
                         do_aggressive_boolean_abstraction(r, st, layer, cluster, map, memo, hierarchy), st);
  } else {
    result = NodeMgr_find_node(nodes_of(env), node_get_type(e),
                               do_aggressive_boolean_abstraction(car(e), st, layer, cluster, map, memo, hierarchy),
                               do_aggressive_boolean_abstraction(cdr(e), st, layer, cluster, map, memo, hierarchy));
  }
  insert_assoc(memo, e, result);
  return result;
}

// The caller gets a new hierarchy over a copied symbol table; the abstracted assignments go into
// that copy, not into `hierarchy`. `map_file` may be null, in which case no report is written.
FlatHierarchy_ptr Simp_Abs_boolean_abstract(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, Set_t cluster,
                                            bool aggressive, FILE* map_file)
{
  NodeMgr_ptr nodes = nodes_of(env);
  hash_ptr map = new_assoc();
  hash_ptr memo = new_assoc();
  SymbTable_ptr old_st = FlatHierarchy_get_symb_table(hierarchy);
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(old_st);
  FlatHierarchy_ptr h = FlatHierarchy_copy(hierarchy);
  SymbTable_ptr st = SymbTable_copy(old_st, nullptr);
  FlatHierarchy_set_symb_table(h, st);
  // The fresh variables get a layer of their own in the copied table, apart from the model's
  // declarations.
  SymbLayer_ptr layer = SymbTable_create_layer(st, "boolean_abstraction", SYMB_LAYER_POS_TOP);
  SymbTable_layer_add_to_class(st, SymbLayer_get_name(layer), nullptr);
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  const bool verbose = opt_verbose_level_gt(OptsHandler_of(env), 1);
  Logger_ptr log = Logger_of(env);

  // The variables first: the abstraction adds to the new hierarchy's set.
  std::vector<node_ptr> vars;
  SET_FOREACH(FlatHierarchy_get_vars(hierarchy), it) vars.push_back((node_ptr)Set_GetMember(FlatHierarchy_get_vars(hierarchy), it));
  for (node_ptr v : vars) {
    if (!SymbTable_is_symbol_state_var(old_st, v)) continue;
    node_ptr key = NodeMgr_find_node(nodes, NEXT, v, nullptr);
    // The lookup uses the normalised form of next(v). It reads the source hierarchy, so each
    // assignment is abstracted from its original form, not from an earlier result.
    node_ptr assign = FlatHierarchy_lookup_assign(hierarchy, MasterNormalizer_normalize_node(normalizer, key));
    // A state variable without a next assignment keeps whatever the copy holds for it.
    if (assign == nullptr) continue;
    assign = MasterNormalizer_normalize_node(normalizer, assign);
    node_ptr normal = MasterCompilePredicateNormaliser_normalise_expr(pn, assign, true);
    // The weak mode's flag is not needed at the root. There is no sibling there, so an assignment
    // wholly free of the cluster is stored normalised but without fresh variables.
    node_ptr abs = aggressive ? do_aggressive_boolean_abstraction(normal, st, layer, cluster, map, memo, h)
                              : do_weak_boolean_abstraction(normal, st, layer, cluster, map, memo, h, nullptr);
    FlatHierarchy_insert_assign(h, key, abs);
    if (verbose) {
      Logger_log(log, "----------------------------------------------------------------------\n");
      OStream_print_text(Logger_get_ostream(log), aggressive ? "Aggressive Boolean Abstraction:" : "Weak Boolean Abstraction:");
      Logger_nlog(log, printer_of(env), "%N", key);
      Logger_log(log, "\n");
      log_cone(env, st, "Original", normal);
      log_cone(env, st, "Abstracted", abs);
      Logger_log(log, "----------------------------------------------------------------------\n");
    }
  }

  if (map_file != nullptr) {
    std::vector<std::pair<node_ptr, node_ptr>> entries;
    st_generator* gen;
    void *k, *val;
    // The entries are collected first because they are walked twice below and an empty map gets a
    // message of its own.
    st_foreach_item(map, gen, &k, &val) entries.emplace_back((node_ptr)k, (node_ptr)val);
    if (entries.empty()) {
      fprintf(map_file, "-- No boolean abstraction performed\n");
    } else {
      MasterPrinter_ptr printer = printer_of(env);
      hash_ptr dag_info = new_assoc();
      hash_ptr dag_defines = new_assoc();
      // The information is gathered over all expressions before any is converted, so that parts
      // shared between two entries are seen as well.
      for (const auto& [expr, name] : entries) Compile_make_dag_info(env, expr, dag_info);
      SymbTableIter iter;
      // This lists all variables of the copied table, not just the fresh ones, so the variables
      // used in the right-hand sides are declared too.
      SYMB_TABLE_FOREACH(st, iter, STT_VAR)
      {
        node_ptr var = SymbTable_iter_get_symbol(st, &iter);
        fprintf(map_file, "VAR ");
        print_node(printer, map_file, var);
        fprintf(map_file, " : ");
        SymbType_print(SymbTable_get_var_type(st, var), printer, map_file);
        fprintf(map_file, ";\n");
      }
      fprintf(map_file, "\n");
      for (const auto& [expr, name] : entries) {
        fprintf(map_file, "ASSIGN ");
        print_node(printer, map_file, name);
        fprintf(map_file, " := ");
        print_node(printer, map_file, Compile_convert_to_dag(env, st, expr, dag_info, dag_defines));
        fprintf(map_file, ";\n");
      }
      fprintf(map_file, "\n");
      // The conversions in the loop above fill `dag_defines`, so the defines can only be written
      // after the last of them.
      Compile_write_dag_defines(env, map_file, dag_defines);
      Compile_destroy_dag_info(env, dag_info, dag_defines);
      free_assoc(dag_info);
      free_assoc(dag_defines);
    }
  }

  simp_cleanup_hierarchy(env, h, true);
  MasterCompilePredicateNormaliser_destroy(pn);
  clear_assoc_and_free_entries_arg(memo, logic_elimination_free_node, nodes);
  free_assoc(memo);
  // The map only refers to its expressions and names, and the names live on in the returned
  // hierarchy, so just the table is freed.
  free_assoc(map);
  return h;
}
