// The cluster report: how the predicates of a model group its variables,
// with optional per-cluster models (Boolean-abstracted around the cluster on
// request, with the abstraction map) and small test models that declare a
// cluster's variables and the predicates over them alone.
#include <string>
#include <vector>

#include "kavri/core/simp/simpBoolAbs.h"
#include "kavri/core/simp/simpClusters.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCheck.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Works out which variables belong together through shared predicates, then walks those clusters
// once, writing a text section for each and, on request, a cut-down model and a test model. The
// predicate extractor has to process the hierarchy before it is asked for clusters, and it stays
// alive until the end because the loop reads sets obtained from it. A cluster's position in that
// walk is its number, and the filter, the headings and the file names all use it. Failing to open
// a model file ends the walk, but the closing line and the cleanup still run.
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// `lead` and `end` let one routine serve two layouts: the report passes an indent and a newline,
// while the test model passes an empty lead and ";\n", so that the line reads as a declaration
// inside a VAR section. `v` must be a variable of `st`, since its type is looked up there.
void write_var(MasterPrinter_ptr printer, FILE* out, SymbTable_ptr st, node_ptr v, const char* lead, const char* end)
{
  fprintf(out, "%s", lead);
  print_node(printer, out, v);
  fprintf(out, " : ");
  SymbType_print(SymbTable_get_var_type(st, v), printer, out);
  fprintf(out, "%s", end);
}

// Writes the test model of one cluster; false when its file cannot be opened.
bool write_test_model(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr hierarchy, Set_t cluster, FILE* report,
                      const char* file_name, int number)
{
  // Goes to the report before the file is opened, so the heading appears even when the open fails.
  fprintf(report, "---- Printing CEGAR test model for Cluster %d on file \"%s\"\n", number, file_name);
  FILE* f = fopen(file_name, "w");
  // Nothing has been allocated yet, so this early return has nothing to release.
  if (f == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: unable to open file '%s'.\nCegar Test Model output is cancelled\n",
                          file_name);
    return false;
  }
  MasterPrinter_ptr printer = printer_of(env);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  // A scratch hierarchy that only collects the predicates and variables to print; the caller's
  // hierarchy is read but not changed.
  FlatHierarchy_ptr test = FlatHierarchy_create(st);
  // Extracted predicates are plain expressions: each gets an unnamed record.
  Set_t preds = _extract_predicates(st, hierarchy);
  SET_FOREACH(preds, it) FlatHierarchy_add_pred(test, pred_create(env, nullptr, (node_ptr)Set_GetMember(preds, it), 0));
  Set_ReleaseSet(preds);
  // Only the cluster's own variables are added, so these are the only ones the file declares. The
  // dependency test further down keeps out predicates that mention others.
  SET_FOREACH(cluster, it) FlatHierarchy_add_var(test, (node_ptr)Set_GetMember(cluster, it));
  fprintf(f, "MODULE main\nVAR\n");
  SET_FOREACH(FlatHierarchy_get_vars(test), it)
  {
    write_var(printer, f, st, (node_ptr)Set_GetMember(FlatHierarchy_get_vars(test), it), "", ";\n");
  }
  fprintf(f, "\n");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  for (node_ptr l = FlatHierarchy_get_preds(test); l != nullptr; l = cdr(l)) {
    node_ptr pred = car(l);
    node_ptr expr = pred_get_expr(pred);
    SymbType_ptr type = nullptr;
    // The checks may raise an error, so they run under the error manager. `type` starts as null
    // and is set only when both calls get through, and the test below covers either outcome.
    const bool ok = ErrorMgr_protect(errors, [&] {
      Compile_check_next(st, expr, nullptr, false);
      type = TypeChecker_get_expression_type(tc, expr, nullptr);
    });
    // Leaving the loop here still completes the file: the closing property is written, the scratch
    // hierarchy is destroyed and the result is true.
    if (!ok || type == nullptr) break;
    if (!SymbType_is_boolean(type)) {
      // An error type ends the loop without a message from here; only a well-typed expression that
      // is not Boolean is reported.
      if (!SymbType_is_error(type)) {
        StreamMgr_nprint_error(StreamMgr_of(env), printer, "Error: found non boolean predicate\n%N\n", expr);
      }
      break;
    }
    node_ptr eq = NodeMgr_find_node(nodes, EQUAL, pred_get_name(pred), expr);
    // An equation that mentions next or init is kept as built; only the others are flattened.
    if (!expr_contains_next(eq) && !expr_contains_init(eq)) eq = Compile_FlattenSexp(st, eq, nullptr);
    node_ptr normal = MasterNormalizer_normalize_node(normalizer, eq);
    // The normalized form serves only to find the dependencies; the text written below comes from
    // `eq`.
    Set_t deps = Formula_GetDependencies(st, normal, nullptr);
    // Starts as true, so a predicate without variables counts as inside. With cluster {x, y},
    // dependencies {x} pass, while {x, z} fail because of z.
    bool inside = true;
    SET_FOREACH(deps, it) inside = inside && Set_IsMember(cluster, (node_ptr)Set_GetMember(deps, it));
    Set_ReleaseSet(deps);
    if (inside) {
      fprintf(f, "PRED (");
      print_node(printer, f, eq);
      fprintf(f, ");\n");
    }
  }
  fprintf(f, "\nINVARSPEC TRUE;\n");
  FlatHierarchy_destroy(test);
  fclose(f);
  return true;
}

}  // namespace

// Null arguments widen or switch off parts of the work: a null `out` means the environment's
// output stream, a null `cluster_numbers` or `variables` means no such filter, and a null prefix
// means no such file. When both filters are given, a cluster must pass both. `aggressive` turns
// abstraction on even if `abstract` is false, and `map_prefix` matters only when abstraction is
// on.
void Simp_Abs_compute_clusters_and_write(TarvoEnv_ptr env, SymbTable_ptr st, FsmBuilder_ptr builder,
                                         FlatHierarchy_ptr hierarchy, FILE* out, bool print_predicates,
                                         Set_t cluster_numbers, Set_t variables, const char* model_prefix,
                                         bool abstract, bool aggressive, const char* map_prefix,
                                         const char* test_prefix)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (out == nullptr) out = StreamMgr_get_output_stream(streams);
  MasterPrinter_ptr printer = printer_of(env);
  MasterCompilePredicateExtractor_ptr extractor = MasterCompilePredicateExtractor_create(st, false);
  const long t0 = util_cpu_time();
  MasterCompilePredicateExtractor_compute_preds_from_hierarchy(extractor, hierarchy);
  const long t1 = util_cpu_time();
  Set_t clusters = MasterCompilePredicateExtractor_get_all_clusters(extractor);
  const long t2 = util_cpu_time();
  // The times are CPU milliseconds, hence the division by 1000.0 to print seconds.
  if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
    Logger_log(Logger_of(env),
               "\nPredicateExtractor compute done:\n  %d preds (done in %.2f sec), %d cluster (done in %.2f sec)\n",
               Set_GiveCardinality(MasterCompilePredicateExtractor_get_all_preds(extractor)), (t1 - t0) / 1000.0,
               Set_GiveCardinality(clusters), (t2 - t1) / 1000.0);
  }
  array_t* layer_names = SymbTable_get_class_layer_names(st, nullptr);
  fprintf(out, "------------ Predicate Clustering Information ------------\n");
  int number = -1;
  SET_FOREACH(clusters, cit)
  {
    // Counts before any filter can skip the cluster, so numbers start at 0 and do not depend on
    // the filters. With `cluster_numbers` {2}, clusters 0 and 1 are passed over and the files
    // still end in _2.
    ++number;
    auto cluster = (Set_t)Set_GetMember(clusters, cit);
    if (cluster_numbers != nullptr && !Set_IsMember(cluster_numbers, NODE_FROM_INT(number))) continue;
    if (variables != nullptr) {
      bool shared = false;
      // One common variable is enough: {a, z} selects cluster {a, b}. A set that is given but
      // empty selects nothing.
      SET_FOREACH(variables, vit) shared = shared || Set_IsMember(cluster, (node_ptr)Set_GetMember(variables, vit));
      if (!shared) continue;
    }
    fprintf(out, "\n--------------------------------------------------\n---- Cluster %d \n \t [\n", number);
    SET_FOREACH(cluster, vit) write_var(printer, out, st, (node_ptr)Set_GetMember(cluster, vit), " \t   ", "\n");
    fprintf(out, " \t ]\n");
    if (print_predicates) {
      fprintf(out, " \t Predicates for Cluster %d\n \t (\n", number);
      Set_t preds = MasterCompilePredicateExtractor_get_preds_of_a_cluster(extractor, cluster);
      SET_FOREACH(preds, pit)
      {
        fprintf(out, " \t   ");
        print_node(printer, out, (node_ptr)Set_GetMember(preds, pit));
        fprintf(out, "\n");
      }
      fprintf(out, " \t )\n\n");
    }
    if (model_prefix != nullptr) {
      // Prefix "m" and cluster 2 give "m_2.smv".
      const std::string name = std::string(model_prefix) + "_" + std::to_string(number) + ".smv";
      fprintf(out, "---- Printing FSM SMV model for Cluster %d on file \"%s\"\n", number, name.c_str());
      FILE* f = fopen(name.c_str(), "w");
      if (f == nullptr) {
        StreamMgr_print_error(streams, "Error: unable to open file '%s'.\nFSM SVM model output is cancelled\n",
                              name.c_str());
        // Ends the whole walk, so this cluster gets no test model either and later clusters are
        // not reported.
        break;
      }
      FlatHierarchy_ptr h = Simp_Abs_ComputeClusterFlatHierarchy(st, builder, hierarchy, cluster);
      // `table` and `names` must match the hierarchy being written: the caller's table for a plain
      // model, the abstraction's copy otherwise.
      SymbTable_ptr table = st;
      array_t* names = layer_names;
      if (abstract || aggressive) {
        FILE* map = nullptr;
        std::string map_name;
        if (map_prefix != nullptr) {
          map_name = std::string(map_prefix) + "_" + std::to_string(number) + ".map";
          map = fopen(map_name.c_str(), "wt");
          // Unlike a model file that cannot be opened, a missing map only costs the map: the
          // abstraction accepts a null file and the model is still written.
          if (map == nullptr) {
            StreamMgr_print_error(streams,
                                  "Warning: unable to open file '%s'.\nThe boolean abstraction map will not be "
                                  "produced.\n",
                                  map_name.c_str());
          }
        }
        FlatHierarchy_ptr abs = Simp_Abs_boolean_abstract(env, h, cluster, aggressive, map);
        if (map != nullptr) fclose(map);
        // The abstraction returned a separate hierarchy, so the concrete one can go once it has
        // been read; `h` then names the one to write and destroy.
        FlatHierarchy_destroy(h);
        h = abs;
        table = FlatHierarchy_get_symb_table(abs);
        names = SymbTable_get_class_layer_names(table, nullptr);
      }
      Compile_WriteRestrictedFlattenModel(env, f, table, names, "MODULE main", h, false);
      FlatHierarchy_destroy(h);
      // Destroyed after the hierarchy built over it, and only if it is the abstraction's copy;
      // `st` belongs to the caller.
      if (table != st) SymbTable_destroy(table);
      fclose(f);
    }
    if (test_prefix != nullptr) {
      const std::string name = std::string(test_prefix) + "_" + std::to_string(number) + ".smv";
      // Takes the caller's full hierarchy and table, not the reduced or abstracted ones, so the
      // test model is the same whether or not abstraction is on.
      if (!write_test_model(env, st, hierarchy, cluster, out, name.c_str(), number)) break;
    }
  }
  fprintf(out, "--------------------------------------------------\n");
  // Comes after the loop because `clusters` is still being iterated until then.
  MasterCompilePredicateExtractor_destroy(extractor);
}
