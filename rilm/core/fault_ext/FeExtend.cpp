// Extension of nominal module hierarchies: every instance of a nominal
// component receives an instance of each fault-model module that applies to
// it; affected symbols are renamed inside the instance and their old names
// become defines reading the faulty values.
#include <cstdlib>
#include <string>
#include <vector>

#include "rilm/core/fault_ext/FaultExt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// The printer's text is on the heap and must be freed, so it is copied into a std::string and
// released here. A null node gives an empty text, which covers a module without a name.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  if (n == nullptr) return "";
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Rebuilds one list of (name, something) pairs with `u` renamed to `w`.
template <typename Iter, typename Replace>
void rename_pairs(TarvoEnv_ptr env, HrcNode_ptr h, Iter iter, Replace replace, node_ptr u, node_ptr w, int type)
{
  NodeMgr_ptr nodes = nodes_of(env);
  Olist_ptr fresh = Olist_create();
  for (Oiter it = iter(h); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    node_ptr name = car(e);
    // Only the left side of a pair is compared and replaced. An expression on the right keeps the
    // old name, so after the extension it reads the define of that name, which carries the faulty
    // value.
    if (name != nullptr && sym_names_are_equal(env, name, u)) name = w;
    // Declarations and defines are plain CONS pairs, while an assignment has to keep its own node
    // type and source line.
    node_ptr copy = type == CONS ? NodeMgr_cons(nodes, name, cdr(e))
                                 : NodeMgr_new_lined_node(nodes, node_get_type(e), name, cdr(e), node_get_lineno(e));
    Olist_append(fresh, copy);
  }
  // The swap waits until the loop is done, because the loop walks the very list that is replaced
  // here.
  replace(h, fresh);
}

// Declarations and the assignments to the symbol have to be renamed together. With u = x, a state
// variable x with init(x) := 0 becomes x_#nominal with init(x_#nominal) := 0, while the right side
// of next(y) := x still names x. An assignment left behind would assign a name that is about to
// become a define.
void rename_symbol(TarvoEnv_ptr env, HrcNode_ptr target, node_ptr u, node_ptr w)
{
  rename_pairs(env, target, HrcNode_get_state_variables_iter, HrcNode_replace_state_variables, u, w, CONS);
  rename_pairs(env, target, HrcNode_get_input_variables_iter, HrcNode_replace_input_variables, u, w, CONS);
  rename_pairs(env, target, HrcNode_get_frozen_variables_iter, HrcNode_replace_frozen_variables, u, w, CONS);
  rename_pairs(env, target, HrcNode_get_defines_iter, HrcNode_replace_defines, u, w, CONS);
  rename_pairs(env, target, HrcNode_get_init_assign_exprs_iter, HrcNode_replace_init_assign_exprs, u, w, ASSIGN);
  rename_pairs(env, target, HrcNode_get_invar_assign_exprs_iter, HrcNode_replace_invar_assign_exprs, u, w, ASSIGN);
  rename_pairs(env, target, HrcNode_get_next_assign_exprs_iter, HrcNode_replace_next_assign_exprs, u, w, ASSIGN);
}

}  // namespace

// Gives null for a fault model with an empty name. The result serves both as the instance name of
// the fault module and as the prefix of the names read from it.
node_ptr Fe_get_FM_instance_name(TarvoEnv_ptr env, FeFmRecord* fm, FeLibDoc_ptr)
{
  const char* name = fe_text(fm->name);
  if (*name == '\0') return nullptr;
  return FeUtils_string_to_id_node(env, name);
}

// For one instance h, each applicable fault model goes through the same steps: rename the bound
// symbols, define the old names, generate the module, bind its actual parameters and link it below
// h. The caller gets a list with one predicate per fault mode of the applied models, their names
// made absolute.
Olist_ptr Fe_extend_nominal_hrc(TarvoEnv_ptr env, HrcNode_ptr h, UStringMgr_ptr strings, FeComponentRecord* comp,
                                FeConnRecord* ce, FeLibDoc_ptr doc, Olist_ptr extended)
{
  NodeMgr_ptr nodes = nodes_of(env);
  Olist_ptr result = Olist_create();
  bool applied = false;
  const std::string instance = printed(env, HrcNode_get_flattened_instance_name(h));
  for (FeFmRecord* fm : comp->fms) {
    node_ptr I = Fe_get_FM_instance_name(env, fm, doc);
    // The pattern test stands before applied is set, so an instance that no fault model matches
    // keeps its module name and is not recorded as extended.
    if (fm->has_patterns && !fe_matches_any(fm->patterns, instance.c_str())) continue;
    applied = true;
    for (FeOutputRecord* o : fm->outputs) {
      node_ptr u = FeUtils_ustring_to_id_node(env, o->binds);
      node_ptr w = FeUtils_string_to_id_node(env, (printed(env, u) + "_#nominal").c_str());
      HrcNode_ptr target = h;
      node_ptr tu = u, tw = w;
      // For a binding sub.x the renaming happens inside the instance sub, with the local names x
      // and x_#nominal.
      if (node_get_type(u) == DOT && car(u) != nullptr) {
        HrcNode_ptr sub = HrcNode_find_hrc_node_by_instance_name(h, car(u));
        if (sub != nullptr) target = sub;
        tu = cdr(u);
        tw = node_get_type(w) == DOT ? cdr(w) : w;
      }
      // The renaming comes first for two reasons: the define added below would otherwise be
      // renamed along with the symbol, and Fe_generate_FM looks up the type of an affected symbol
      // under its _#nominal name.
      rename_symbol(env, target, tu, tw);
      node_ptr fault = FeUtils_string_to_id_node(env, (std::string(fe_text(o->binds)) + "_#fault").c_str());
      // With I = FM and a binding x, this adds x := FM.x_#fault to h, so the readers of x need no
      // change.
      HrcNode_add_define(h, Fe_node_hrc_pair(nodes, u, FeUtils_concat_id_nodes(env, I, fault, ".")));
    }
    Olist_ptr preds = Olist_create();
    HrcNode_ptr fmm = Fe_generate_FM(env, strings, h, fm, ce, doc, preds);
    HrcNode_set_instance_name(fmm, I);
    // Actual parameters are matched by position: outputs, then inputs, then the connected event
    // inputs of this fault model, group by group. Fe_generate_FM adds its formal parameters in
    // that order, so a change on one side needs the same change on the other.
    for (FeOutputRecord* o : fm->outputs) {
      node_ptr actual = FeUtils_string_to_id_node(env, (std::string(fe_text(o->binds)) + "_#nominal").c_str());
      HrcNode_add_actual_parameter(fmm, Fe_node_hrc_pair(nodes, actual, nullptr));
    }
    for (FeInputRecord* in : fm->inputs) {
      HrcNode_add_actual_parameter(fmm, Fe_node_hrc_pair(nodes, FeUtils_ustring_to_simp_expr(env, in->value), nullptr));
    }
    if (ce != nullptr) {
      for (FeConnGroup* g : ce->groups) {
        for (FeConnEntry* e : g->entries) {
          if (e->fm_elem != fm->elem) continue;
          HrcNode_add_actual_parameter(fmm, Fe_node_hrc_pair(nodes, FeUtils_ustring_to_id_node(env, g->input), nullptr));
        }
      }
    }
    HrcNode_link_nodes(h, fmm);
    // Predicates come back with names local to the fault module. For h at top.s and I = FM,
    // mode_is_stuck becomes top.s.FM.mode_is_stuck.
    node_ptr context = CompileFlatten_concat_contexts(env, HrcNode_get_flattened_instance_name(h), I);
    for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto p = (FMPredicate_ptr)Oiter_element(it);
      FMPredicate_set_pred(p, CompileFlatten_concat_contexts(env, context, FMPredicate_get_pred(p)));
      Olist_append(result, p);
    }
    // Only the list goes away; its predicates now hang on result.
    Olist_destroy(preds);
  }
  if (applied) {
    node_ptr old = HrcNode_get_name(h);
    const std::string name = printed(env, old);
    node_ptr renamed = old;
    // A nameless module becomes _#Extended, sensor becomes sensor_#Extended, and main keeps its
    // name because the model's top module has to be called main.
    if (old == nullptr) {
      renamed = sym_intern(env, "_#Extended");
    } else if (name != "main") {
      renamed = sym_intern(env, (name + "_#" + "Extended").c_str());
    }
    if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
      StreamMgr_print_output(StreamMgr_of(env), "FE: Extended Model '%s' renamed to '%s'\n", name.c_str(),
                             printed(env, renamed).c_str());
    }
    HrcNode_set_name(h, renamed);
    if (extended != nullptr) Olist_append(extended, h);
  }
  return result;
}

Olist_ptr Fe_extend_all_nominal_hrcs(TarvoEnv_ptr env, HrcNode_ptr root, FeMaps_ptr maps, hash_ptr extended)
{
  Olist_ptr result = Olist_create();
  UStringMgr_ptr strings = FeMaps_get_ustring_mgr(maps);
  for (Oiter it = Olist_first(FeMaps_get_ncs(maps)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (string_ptr)Oiter_element(it);
    FeComponentRecord* comp = FeMaps_get_nc_info(maps, fe_text(name));
    FeConnRecord* ce = FeMaps_get_ce_info(maps, fe_text(name));
    Olist_ptr list = nullptr;
    if (extended != nullptr) {
      // A name that already has a list in the caller's table goes on filling it instead of
      // replacing it.
      list = (Olist_ptr)find_assoc(extended, name);
      if (list == nullptr) {
        list = Olist_create();
        insert_assoc(extended, name, list);
      }
    }
    // The instances are collected before the loop below extends them, since the extension changes
    // the module name that this search goes by.
    Olist_ptr found = HrcNode_find_hrc_nodes_by_mod_type(root, sym_intern(env, fe_text(name)));
    for (Oiter n = Olist_first(found); !Oiter_is_end(n); n = Oiter_next(n)) {
      Olist_ptr preds = Fe_extend_nominal_hrc(env, (HrcNode_ptr)Oiter_element(n), strings, comp, ce,
                                              FeMaps_get_doc(maps), list);
      for (Oiter p = Olist_first(preds); !Oiter_is_end(p); p = Oiter_next(p)) Olist_append(result, Oiter_element(p));
      Olist_destroy(preds);
    }
    Olist_destroy(found);
  }
  return result;
}
