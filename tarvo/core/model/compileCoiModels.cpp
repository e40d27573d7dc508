// Models restricted to the cone of influence of properties: one model for a
// group of properties, one for the union of the cones of every property of
// a kind, and one listing or model per group of properties sharing a cone.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Writes out reduced models that keep just the variables some properties depend on. Both public
// entry points that select properties gather a cone and a property set, and full models go through
// Compile_write_coi_prop_fsm. That function builds a temporary scalar machine over the cone,
// copies its constraints into a fresh hierarchy, puts the assignments back and prints the result.
// The sets, machine and hierarchy made along the way are temporary and released before returning.
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// The property section kind of a property type, or 0.
int section_of(PropType type) {
  switch (type) {
    case Prop_Ctl: return SPEC;
    case Prop_Ltl: return LTLSPEC;
    case Prop_Psl: return PSLSPEC;
    case Prop_Invar: return INVARSPEC;
    case Prop_Compute: return COMPUTE;
    default: return 0;
  }
}

// Prop_NoType works as a wildcard that accepts properties of any type.
bool selected(Prop_ptr prop, PropType type) { return type == Prop_NoType || Prop_get_type(prop) == type; }

}  // namespace

void Compile_write_coi_prop_fsm(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, Set_t cone, Set_t props, FILE* out) {
  NodeMgr_ptr nodes = nodes_of(env);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(hierarchy);
  FsmBuilder_ptr builder = FsmBuilder_create(env);
  SexpFsm_ptr fsm = FsmBuilder_create_scalar_sexp_fsm(builder, hierarchy, cone);
  // The restricted hierarchy is read from the machine and not destroyed separately at the end, so
  // it must not be used after SexpFsm_destroy.
  FlatHierarchy_ptr restricted = SexpFsm_get_hierarchy(fsm);
  if (FlatHierarchy_get_urgent(restricted) != nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "COI of models with URGENT constraints is not supported\n");
    UTILS_UNREACHABLE();
  }
  // The machine's sections hold the assignments as EQDEF conjuncts: they
  // are written back as assignments, so they are removed from the
  // constraints.
  FlatHierarchy_ptr fh = FlatHierarchy_create_from_members(
      st, Compile_remove_assignments(env, FlatHierarchy_get_init(restricted)),
      Compile_remove_assignments(env, FlatHierarchy_get_invar(restricted)),
      Compile_remove_assignments(env, FlatHierarchy_get_trans(restricted)), FlatHierarchy_get_input(restricted),
      FlatHierarchy_get_justice(restricted), FlatHierarchy_get_compassion(restricted));
  SET_FOREACH(cone, it) {
    node_ptr v = (node_ptr)Set_GetMember(cone, it);
    FlatHierarchy_add_var(fh, v);
    // Assignments are looked up in the full hierarchy, not in the restricted one. A variable with
    // a whole assignment x := e is finished here; otherwise its init(x) and next(x) entries are
    // tried under the SMALLINIT and NEXT keys, and missing ones are skipped.
    if (node_ptr a = FlatHierarchy_lookup_assign(hierarchy, v)) {
      FlatHierarchy_insert_assign(fh, v, a);
      continue;
    }
    for (int kind : {SMALLINIT, NEXT}) {
      node_ptr key = NodeMgr_find_node(nodes, kind, v, nullptr);
      if (node_ptr a = FlatHierarchy_lookup_assign(hierarchy, key)) FlatHierarchy_insert_assign(fh, key, a);
    }
  }
  node_ptr lists[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};  // SPEC, LTL, PSL, INVAR, COMPUTE
  bool handled = true;
  SET_FOREACH(props, it) {
    auto prop = (Prop_ptr)Set_GetMember(props, it);
    const int kind = section_of(Prop_get_type(prop));
    if (kind == 0) {
      StreamMgr_ptr streams = StreamMgr_of(env);
      OStream_ptr err = StreamMgr_get_error_ostream(streams);
      OStream_printf(err, "Unhandled property \"");
      Prop_print(prop, err, PROP_PRINT_FMT_FORMULA);
      OStream_printf(err, "\"\n");
      // One property of an unsupported type cancels the writing of the whole model, but control
      // still reaches the destroy calls below.
      handled = false;
      break;
    }
    const int slot = kind == SPEC ? 0 : kind == LTLSPEC ? 1 : kind == PSLSPEC ? 2 : kind == INVARSPEC ? 3 : 4;
    lists[slot] =
        NodeMgr_cons(nodes, NodeMgr_find_node(nodes, kind, Prop_get_expr(prop), Prop_get_name(prop)), lists[slot]);
  }
  if (handled) {
    FlatHierarchy_set_spec(fh, lists[0]);
    FlatHierarchy_set_ltlspec(fh, lists[1]);
    FlatHierarchy_set_pslspec(fh, lists[2]);
    FlatHierarchy_set_invarspec(fh, lists[3]);
    FlatHierarchy_set_compute(fh, lists[4]);
    Compile_WriteRestrictedFlattenModel(env, out, st, SymbTable_get_class_layer_names(st, nullptr), "MODULE main", fh,
                                        true);
  }
  FlatHierarchy_destroy(fh);
  SexpFsm_destroy(fsm);
  FsmBuilder_destroy(builder);
}

void Compile_write_global_coi_fsm(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, int type, FILE* out) {
  const auto prop_type = (PropType)type;
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(hierarchy);
  Set_t props = Set_MakeEmpty();
  Set_t cone = Set_MakeEmpty();
  int first = -1, last = -1;
  ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
  // A first index of -1 means there is nothing to visit. The sets then stay empty and the writer
  // is still called.
  for (int i = first; first >= 0 && i <= last; ++i) {
    Prop_ptr prop = PropDbAccessor_get_prop_at_index(db, i);
    if (prop == nullptr || !selected(prop, prop_type)) continue;
    props = Set_AddMember(props, prop);
    Set_t c = Prop_compute_cone(prop, hierarchy, st);
    // The union is taken into cone first, so the property's own cone can be released at once.
    cone = Set_Union(cone, c);
    Set_ReleaseSet(c);
  }
  Compile_write_coi_prop_fsm(env, hierarchy, cone, props, out);
  Set_ReleaseSet(cone);
  Set_ReleaseSet(props);
}

int Compile_write_properties_coi(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, int type, bool list_only,
                                 const char* file_prefix) {
  const auto prop_type = (PropType)type;
  StreamMgr_ptr streams = StreamMgr_of(env);
  NodeList_ptr groups = PropDbAccessor_get_coi_grouped_properties(PropDbAccessor_of(env), hierarchy);
  int status = 0;
  int written = 0;
  NODE_LIST_FOREACH(groups, it) {
    auto group = (Pair_ptr)NodeList_get_elem_at(groups, it);
    auto cone = (Set_t)Pair_get_first(group);
    auto all = (Set_t)Pair_get_second(group);
    // After a failed open the loop keeps running without writing, because the remaining groups and
    // their sets are owned here and still have to be released.
    if (status == 0) {
      Set_t props = Set_MakeEmpty();
      SET_FOREACH(all, p) {
        if (selected((Prop_ptr)Set_GetMember(all, p), prop_type)) props = Set_AddMember(props, Set_GetMember(all, p));
      }
      // A group with no property of the wanted type writes nothing and uses up no file number, so
      // the numbers stay consecutive.
      if (!Set_IsEmpty(props)) {
        FILE* file = StreamMgr_get_output_stream(streams);
        OStream_ptr stream = StreamMgr_get_output_ostream(streams);
        OStream_ptr own = nullptr;
        if (file_prefix != nullptr) {
          // The name holds the prefix and at most five more characters: a
          // dot, three digits and the terminator.
          if (written > 999) {
            fflush(stdout);
            fprintf(stderr, "%s:%d:%s: String buffer overflow\n", __FILE__, __LINE__, __func__);
            exit(5);
          }
          // With prefix "out" the files are out.0, out.1 and so on up to out.999. The next group
          // would need a fourth digit and takes the exit above.
          const std::string name = std::string(file_prefix) + "." + std::to_string(written);
          file = fopen(name.c_str(), "w");
          if (file == nullptr) {
            StreamMgr_print_error(streams, "Cannot open file '%s' for writing\n", name.c_str());
            status = 1;
          } else {
            own = OStream_create(file);
            stream = own;
          }
        }
        if (status == 0) {
          if (list_only) {
            // The listing goes through the OStream and the model through the plain FILE; both lead
            // to the same destination, hence the two variables kept side by side.
            Compile_write_coi_prop(env, cone, props, stream);
            OStream_flush(stream);
          } else {
            Compile_write_coi_prop_fsm(env, hierarchy, cone, props, file);
          }
          fflush(file);
          // own is set just for a file opened here, so the shared output stream is flushed but
          // left open. The wrapper is destroyed before the FILE below it is closed.
          if (own != nullptr) {
            OStream_destroy_safe(own);
            fclose(file);
          }
          ++written;
        }
      }
      Set_ReleaseSet(props);
    }
    Set_ReleaseSet(cone);
    Set_ReleaseSet(all);
    Pair_destroy(group);
  }
  NodeList_destroy(groups);
  return status;
}
