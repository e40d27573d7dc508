// Hierarchy clean-up and predicate normalisation.
#include "kavri/core/simp/simpHierarchy.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"

namespace {

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
// The environment hands back untyped values, so the cast has to match the type registered under
// the key.
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Takes everything e depends on out of candidates. The returned set replaces the one passed in, so
// callers must assign it back, as in candidates = minus_deps(st, candidates, p). A null e, which
// stands for an absent part, leaves the set as it was.
Set_t minus_deps(SymbTable_ptr st, Set_t candidates, node_ptr e)
{
  if (e == nullptr) return candidates;
  Set_t deps = Formula_GetDependencies(st, e, nullptr);
  candidates = Set_Difference(candidates, deps);
  Set_ReleaseSet(deps);
  return candidates;
}

// next(v), init(v) and v.
void assignment_keys(NodeMgr_ptr nm, node_ptr v, node_ptr keys[3])
{
  // find_node yields the shared node for a given type and children, so a key built here matches
  // the one under which the hierarchy holds the assignment.
  keys[0] = NodeMgr_find_node(nm, NEXT, v, nullptr);
  keys[1] = NodeMgr_find_node(nm, SMALLINIT, v, nullptr);
  keys[2] = v;
}

}  // namespace

// Descends both sides of each CONS and unites the sets found at the leaves; the null at the end of
// a list contributes an empty set. For an INVARSPEC over x followed by an LTLSPEC over x and y the
// result is {x, y}. The caller has to release it.
Set_t properties_get_dependencies(SymbTable_ptr st, node_ptr specs)
{
  if (specs == nullptr) return Set_MakeEmpty();
  switch (node_get_type(specs)) {
    case CONS: {
      Set_t l = properties_get_dependencies(st, car(specs));
      Set_t r = properties_get_dependencies(st, cdr(specs));
      l = Set_Union(l, r);
      // The union lives on in l. r was only an operand and is released here, so each level of the
      // recursion leaves exactly one set to its caller.
      Set_ReleaseSet(r);
      return l;
    }
    // Only the left child, the formula, is examined; whatever the right child holds has no
    // influence on the result.
    case SPEC:
    case LTLSPEC:
    case PSLSPEC:
    case INVARSPEC:
    case COMPUTE: return Formula_GetDependencies(st, car(specs), nullptr);
    default:
      ErrorMgr_rpterr(ErrorMgr_of(env_of(st)),
                      "Unable to determine the dependencies of the properties obtained from FlatHierarchy.");
  }
}

void simp_cleanup_hierarchy(TarvoEnv_ptr env, FlatHierarchy_ptr fh, bool remove_from_layers)
{
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  NodeMgr_ptr nm = nodes_of(env);
  const bool log = opt_verbose_level_gt(OptsHandler_of(env), 1);
  if (log) Logger_log(Logger_of(env), "Starting hierarchy cleanup...\n");
  // Starts with all variables and shrinks as uses are found. It has to be a copy: the hierarchy's
  // own set is walked below, and later variables are taken out of the hierarchy while this set is
  // being walked.
  Set_t candidates = Set_Copy(FlatHierarchy_get_vars(fh));
  Set_t vars = FlatHierarchy_get_vars(fh);
  // An assignment keeps what its normal form reads: a term the
  // normalisation cancels (x - x) does not keep its variable.
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  SET_FOREACH(vars, it)
  {
    node_ptr v = (node_ptr)Set_GetMember(vars, it);
    if (!SymbTable_is_symbol_state_var(st, v)) continue;
    node_ptr keys[3];
    assignment_keys(nm, v, keys);
    for (node_ptr k : keys) {
      node_ptr a = FlatHierarchy_lookup_assign(fh, k);
      if (a == nullptr) continue;
      candidates = minus_deps(st, candidates, MasterCompilePredicateNormaliser_normalise_expr(pn, a, true));
      // A state variable with one of the three assignments is kept even when nothing else reads
      // it, so an assignment does not lose its left-hand side.
      candidates = Set_RemoveMember(candidates, v);
    }
  }
  MasterCompilePredicateNormaliser_destroy(pn);
  node_ptr parts[] = {FlatHierarchy_get_trans(fh),   FlatHierarchy_get_init(fh),       FlatHierarchy_get_invar(fh),
                      FlatHierarchy_get_compassion(fh), FlatHierarchy_get_justice(fh), FlatHierarchy_get_input(fh),
                      FlatHierarchy_get_spec(fh)};
  for (node_ptr p : parts) candidates = minus_deps(st, candidates, p);
  node_ptr lists[] = {FlatHierarchy_get_invarspec(fh), FlatHierarchy_get_pslspec(fh), FlatHierarchy_get_ltlspec(fh),
                      FlatHierarchy_get_compute(fh)};
  // These lists hold wrapper nodes such as INVARSPEC around the formulas, so they go through
  // properties_get_dependencies, which unwraps them.
  for (node_ptr l : lists) {
    Set_t deps = properties_get_dependencies(st, l);
    candidates = Set_Difference(candidates, deps);
    Set_ReleaseSet(deps);
  }
  SymbTableIter iter;
  // This must come after all the subtractions, when the variables still in candidates are the ones
  // to go. A DEFINE whose body reads one of them joins the set, since it would otherwise refer to
  // a removed symbol. With x left over, d := x + 1 is added, while e := y stays if y is in use.
  SYMB_TABLE_FOREACH(st, iter, STT_DEFINE)
  {
    node_ptr d = SymbTable_iter_get_symbol(st, &iter);
    Set_t deps = Formula_GetDependencies(st, SymbTable_get_define_flatten_body(st, d), nullptr);
    const bool uses = Set_Intersects(deps, candidates);
    Set_ReleaseSet(deps);
    if (uses) candidates = Set_AddMember(candidates, d);
  }
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  SET_FOREACH(candidates, it)
  {
    node_ptr c = (node_ptr)Set_GetMember(candidates, it);
    // The set now mixes variables and DEFINEs, hence the test of the symbol's kind before each
    // removal.
    if (SymbTable_is_symbol_var(st, c)) {
      // Only state variables are announced on the error stream; other kinds of variable leave at
      // most a log line.
      if (SymbTable_is_symbol_state_var(st, c)) {
        fputs("WARNING! I'm going to remove '", err);
        print_node(printer_of(env), err, c);
        fputs("' variable because it is not used any more!\n", err);
        fputs("This could be a problem for future integration ", err);
        fputs("between old and new model!\n", err);
      }
      // Without the flag the symbol stays declared in the table and only this hierarchy forgets
      // it. The layer is looked up through the table, so that has to happen while the variable is
      // still declared.
      if (remove_from_layers) SymbLayer_remove_var(SymbTable_variable_get_layer(st, c), c);
      FlatHierarchy_remove_var(fh, c);
      if (log) Logger_nlog(Logger_of(env), printer_of(env), "Removed '%N' variable because it is not used any more.\n", c);
    } else if (remove_from_layers && SymbTable_is_symbol_define(st, c)) {
      SymbLayer_remove_define(SymbTable_define_get_layer(st, c), c);
      if (log) Logger_nlog(Logger_of(env), printer_of(env), "Removed '%N' define because it is not used any more.\n", c);
    }
  }
  Set_ReleaseSet(candidates);
}

node_ptr normalise_specification_list(TarvoEnv_ptr env, MasterCompilePredicateNormaliser_ptr pn, node_ptr list)
{
  NodeMgr_ptr nm = nodes_of(env);
  node_ptr result = nullptr;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr spec = car(l);
    node_ptr body = MasterCompilePredicateNormaliser_normalise_specification(pn, car(spec));
    // Each rebuilt specification goes in front of the result, so s1, s2, s3 come out as s3, s2,
    // s1, and a second pass would restore the order. The node is rebuilt from its type and body
    // alone, with a null right child; the input list is not changed.
    result = NodeMgr_find_node(nm, CONS, NodeMgr_find_node(nm, node_get_type(spec), body, nullptr), result);
  }
  return result;
}

FlatHierarchy_ptr simp_expand_hierarcy(FlatHierarchy_ptr fh)
{
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nm = nodes_of(env);
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  // The result starts out empty and receives only what is set below, so a further kind of part
  // would need its own line here. The input hierarchy is only read, and both share one symbol
  // table.
  FlatHierarchy_ptr result = FlatHierarchy_create(st);
  Set_t vars = FlatHierarchy_get_vars(fh);
  SET_FOREACH(vars, it)
  {
    node_ptr v = (node_ptr)Set_GetMember(vars, it);
    // Added before the test of the kind, so that variables skipped by the assignment lookup are
    // carried over as well.
    FlatHierarchy_add_var(result, v);
    if (!SymbTable_is_symbol_state_var(st, v)) continue;
    node_ptr keys[3];
    assignment_keys(nm, v, keys);
    for (node_ptr k : keys) {
      node_ptr a = FlatHierarchy_lookup_assign(fh, k);
      if (a == nullptr) continue;
      node_ptr n = MasterCompilePredicateNormaliser_normalise_expr(pn, a, true);
      // The key is reused as it stands and only the expression changes; a null normal form stores
      // no assignment.
      if (n != nullptr) FlatHierarchy_insert_assign(result, k, n);
    }
  }
  // Absent parts are null and are passed on as null without calling the normaliser.
  auto norm = [&](node_ptr e) { return e != nullptr ? MasterCompilePredicateNormaliser_normalise_expr(pn, e, true) : e; };
  FlatHierarchy_set_trans(result, norm(FlatHierarchy_get_trans(fh)));
  FlatHierarchy_set_init(result, norm(FlatHierarchy_get_init(fh)));
  FlatHierarchy_set_invar(result, norm(FlatHierarchy_get_invar(fh)));
  FlatHierarchy_set_compassion(result, norm(FlatHierarchy_get_compassion(fh)));
  FlatHierarchy_set_justice(result, norm(FlatHierarchy_get_justice(fh)));
  FlatHierarchy_set_input(result, norm(FlatHierarchy_get_input(fh)));
  if (FlatHierarchy_get_spec(fh) != nullptr)
    FlatHierarchy_set_spec(result, normalise_specification_list(env, pn, FlatHierarchy_get_spec(fh)));
  if (FlatHierarchy_get_invarspec(fh) != nullptr)
    FlatHierarchy_set_invarspec(result, normalise_specification_list(env, pn, FlatHierarchy_get_invarspec(fh)));
  if (FlatHierarchy_get_pslspec(fh) != nullptr)
    FlatHierarchy_set_pslspec(result, normalise_specification_list(env, pn, FlatHierarchy_get_pslspec(fh)));
  if (FlatHierarchy_get_ltlspec(fh) != nullptr)
    FlatHierarchy_set_ltlspec(result, normalise_specification_list(env, pn, FlatHierarchy_get_ltlspec(fh)));
  if (FlatHierarchy_get_compute(fh) != nullptr)
    FlatHierarchy_set_compute(result, normalise_specification_list(env, pn, FlatHierarchy_get_compute(fh)));
  MasterCompilePredicateNormaliser_destroy(pn);
  return result;
}

void Simp_normalize_predicate(TarvoEnv_ptr env, SexpFsm_ptr fsm, FILE* file, bool print_model, bool use_dag,
                              node_ptr expr)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  node_ptr n = MasterCompilePredicateNormaliser_normalise_expr(pn, expr, true);
  // A null file selects the environment's output stream. A file passed in is not closed here; that
  // remains with the caller.
  FILE* out = file != nullptr ? file : StreamMgr_get_output_stream(StreamMgr_of(env));
  MasterPrinter_ptr printer = printer_of(env);
  if (print_model) {
    fputs("MODULE main\n\n", out);
    NodeList_ptr list = SexpFsm_get_vars_list(fsm);
    for (ListIter_ptr it = NodeList_get_first_iter(list); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto v = (node_ptr)NodeList_get_elem_at(list, it);
      // Picks the declaration keyword, giving lines such as "VAR x : boolean;". A variable of none
      // of the three kinds yields null and is left out.
      const char* kind = SymbTable_is_symbol_frozen_var(st, v) ? "FROZENVAR "
                         : SymbTable_is_symbol_state_var(st, v) ? "VAR "
                         : SymbTable_is_symbol_input_var(st, v) ? "IVAR "
                                                                : nullptr;
      if (kind == nullptr) continue;
      fputs(kind, out);
      print_node(printer, out, v);
      fputs(" : ", out);
      SymbType_print(SymbTable_get_var_type(st, v), printer, out);
      fputs(";\n", out);
    }
    // The expression printed further down completes this TRANS; without the model it stands alone.
    fputs("\n\nTRANS ", out);
  }
  hash_ptr dag_info = nullptr;
  hash_ptr dag_defines = nullptr;
  if (use_dag) {
    dag_info = new_assoc();
    dag_defines = new_assoc();
    // The conversion reads dag_info, so this call has to fill it first. The definitions that the
    // conversion introduces collect in dag_defines and are written after the expression that
    // refers to them.
    Compile_make_dag_info(env, n, dag_info);
    n = Compile_convert_to_dag(env, st, n, dag_info, dag_defines);
  }
  print_node(printer, out, n);
  fputs(";\n", out);
  if (use_dag) {
    fputs("\n", out);
    Compile_write_dag_defines(env, out, dag_defines);
    // Both tables must last until the definitions are written. Their contents are released before
    // the tables themselves are freed.
    Compile_destroy_dag_info(env, dag_info, dag_defines);
    free_assoc(dag_info);
    free_assoc(dag_defines);
  }
  MasterCompilePredicateNormaliser_destroy(pn);
}
