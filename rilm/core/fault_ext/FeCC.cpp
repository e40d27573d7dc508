// The common-cause extension: one master module with one module per cause,
// wired to the fault-mode predicates of the extended instances, and the
// fault-mode predicates rewritten so that caused faults are told apart from
// independent ones.
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rilm/core/fault_ext/FaultExt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Bundles the managers with short node builders. Fe_cc_get_module_instances fills in only the
// environment, so there only the members that need nothing else, such as printed, may be used.
struct Cc {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;

  node_ptr atom(const std::string& t) const { return sym_intern(env, t.c_str()); }
  node_ptr id(const std::string& t) const { return FeUtils_string_to_id_node(env, t.c_str()); }
  node_ptr find(int type, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(nodes, type, l, r); }
  node_ptr pair(node_ptr a, node_ptr b) const { return NodeMgr_cons(nodes, a, b); }
  node_ptr num(int n) const { return ExprMgr_number(exprs, n); }
  node_ptr next(node_ptr a) const { return find(NEXT, a); }
  // The printer's buffer is copied and then freed here, so callers own no C string. A null node
  // prints as an empty text.
  std::string printed(node_ptr n) const
  {
    if (n == nullptr) return "";
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
};

node_ptr range_type(const Cc& c, int lo, int hi)
{
  node_ptr parsed = nullptr;
  const std::string text = std::to_string(lo) + ".." + std::to_string(hi);
  // The parser wraps the type in an outer node, hence the car. If parsing "0..3" fails, the range
  // node is built directly.
  if (Parser_ReadTypeFromString(c.env, text.c_str(), &parsed) == 0 && parsed != nullptr) return car(parsed);
  return c.find(TWODOTS, c.num(lo), c.num(hi));
}

// Parameters are stored as pairs with the name on the left; names are shared nodes, so a pointer
// test is enough.
bool has_formal(HrcNode_ptr h, node_ptr name)
{
  for (Oiter it = HrcNode_get_formal_parameters_iter(h); !Oiter_is_end(it); it = Oiter_next(it)) {
    if (car((node_ptr)Oiter_element(it)) == name) return true;
  }
  return false;
}

// Ties a formal parameter of the cause module to the predicate of the same mode inside an extended
// instance, where it has no component prefix or group suffix.
struct ParamEntry {
  node_ptr param;
  std::string pred;  // "cando_m#FAULT" or "mode_is_m"
  const FeCauseMode* mode;
};

}  // namespace

// Tries the plain text, then the text with 0, 1 and so on: if "MasterCC#" is taken, the result is
// "MasterCC#0". Only modules reachable from the root count, so modules not yet linked there are
// not noticed.
node_ptr fe_get_new_hrc_name(TarvoEnv_ptr env, HrcNode_ptr root, const char* text)
{
  node_ptr name = sym_intern(env, text);
  for (int i = 0; HrcNode_find_hrc_node_by_mod_type(root, name) != nullptr; ++i) {
    name = sym_intern(env, (std::string(text) + std::to_string(i)).c_str());
  }
  return name;
}

// Keeps the input order. The caller destroys the returned list, but the module nodes in it still
// belong to the hierarchy.
Olist_ptr Fe_cc_get_module_instances(TarvoEnv_ptr env, const FeCauseModule* module, Olist_ptr nodes)
{
  Cc c{env, nullptr, nullptr};
  Olist_ptr out = Olist_create();
  for (Oiter it = Olist_first(nodes); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto h = (HrcNode_ptr)Oiter_element(it);
    if (!module->has_patterns || fe_matches_any(module->patterns, c.printed(HrcNode_get_flattened_instance_name(h)).c_str())) {
      Olist_append(out, h);
    }
  }
  return out;
}

// Each cause becomes a module K under the master. K decides when the cause strikes and when each
// mode follows; its parameters are bound to defines of the master, which join the predicates of
// all selected instances. The tables cc_comp and pred_cause record what was wired, and
// Fe_construct_fault_mode_preds reads them, so this must run first.
void Fe_construct_master_cc_hrc(TarvoEnv_ptr env, HrcNode_ptr root, FeMaps_ptr maps, hash_ptr extended,
                                hash_ptr cc_comp, hash_ptr pred_cause)
{
  Cc c{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)};
  HrcNode_ptr master = HrcNode_create(env);
  HrcNode_set_symbol_table(master, HrcNode_get_symbol_table(root));
  HrcNode_set_name(master, fe_get_new_hrc_name(env, root, "MasterCC#"));
  node_ptr master_instance = c.atom("_masterCC");

  // Position of every extended instance within its component's list.
  std::map<node_ptr, int> index;
  for (Oiter n = Olist_first(FeMaps_get_ncs(maps)); !Oiter_is_end(n); n = Oiter_next(n)) {
    auto list = (Olist_ptr)find_assoc(extended, Oiter_element(n));
    int i = 0;
    for (Oiter it = list != nullptr ? Olist_first(list) : Olist_end(list); list != nullptr && !Oiter_is_end(it);
         it = Oiter_next(it)) {
      // Positions count over the component's full list, not a pattern's selection, so that
      // different causes give the same instance the same number and thus the same master
      // parameters.
      index.emplace(HrcNode_get_flattened_instance_name((HrcNode_ptr)Oiter_element(it)), i++);
    }
  }
  std::set<node_ptr> master_trans;
  std::set<node_ptr> master_defines;

  for (Oiter cit = Olist_first(FeMaps_get_ccs(maps)); !Oiter_is_end(cit); cit = Oiter_next(cit)) {
    auto cname = (string_ptr)Oiter_element(cit);
    FeCauseRecord* R = FeMaps_get_cc_info(maps, fe_text(cname));
    const std::string cause = fe_text(cname);
    HrcNode_ptr K = HrcNode_create(env);
    HrcNode_set_symbol_table(K, HrcNode_get_symbol_table(root));
    HrcNode_set_name(K, fe_get_new_hrc_name(env, root, ("CC#" + cause).c_str()));
    node_ptr cc = c.atom("cc"), counter = c.atom("counter");
    HrcNode_add_state_variable(K, c.pair(cc, Node_find_boolean_type(c.nodes)));
    HrcNode_add_init_expr(K, c.find(EQUAL, cc, ExprMgr_false(c.exprs)));
    // The cause starts false and stays true once it has struck.
    HrcNode_add_trans_expr(K, c.find(IMPLIES, cc, c.next(cc)));
    // The counter must reach the largest upper delay of any mode of this cause.
    int h = -1;
    for (const FeCauseModule& q : R->modules) {
      for (const FeCauseMode& a : q.modes) h = a.high > h ? a.high : h;
    }
    HrcNode_add_state_variable(K, c.pair(counter, range_type(c, 0, h)));
    HrcNode_add_init_expr(K, c.find(EQUAL, counter, c.num(0)));
    // Stops the counter at h, so that it never leaves its range. With h = 2, it reads 0 in the
    // state where cc becomes true, then 1, 2, 2 and so on.
    node_ptr below = c.find(LT, counter, c.num(h));
    HrcNode_add_trans_expr(K, c.find(IMPLIES, c.find(AND, cc, below),
                                     c.find(EQUAL, c.next(counter), c.find(PLUS, counter, c.num(1)))));
    HrcNode_add_trans_expr(K, c.find(IMPLIES, c.find(AND, cc, c.find(NOT, below)), c.find(EQUAL, c.next(counter), counter)));
    HrcNode_add_trans_expr(K, c.find(IMPLIES, c.find(NOT, cc), c.find(EQUAL, c.next(counter), c.num(0))));

    // Cause modules grouped by module name, in order of first mention.
    std::vector<string_ptr> names;
    std::map<string_ptr, std::vector<const FeCauseModule*>> groups;
    for (const FeCauseModule& q : R->modules) {
      if (groups.count(q.name) == 0) names.push_back(q.name);
      groups[q.name].push_back(&q);
    }
    std::vector<node_ptr> params;
    std::map<const FeCauseModule*, std::vector<ParamEntry>> cando_list, mode_list;
    std::map<const FeCauseMode*, node_ptr> mode_vars;
    for (string_ptr n : names) {
      FeComponentRecord* comp = FeMaps_get_nc_info(maps, fe_text(n));
      const auto& group = groups[n];
      for (size_t k = 0; k < group.size(); ++k) {
        const FeCauseModule* Q = group[k];
        // The suffix separates several cause modules over one component: with two of them, names
        // end in "_0" and "_1"; a lone one gets none.
        const std::string suffix = group.size() > 1 ? "_" + std::to_string(k) : "";
        std::map<string_ptr, std::vector<node_ptr>> by_slice;
        std::vector<string_ptr> slices;
        for (const FeCauseMode& A : Q->modes) {
          // A slice that names no fault model of an extended component has
          // no mode record to look into: the mode is left out (the semantic
          // check reports it).
          FeFmRecord* fm = comp != nullptr ? FeMaps_get_FM_info(maps, comp, fe_text(A.slice)) : nullptr;
          if (fm == nullptr) continue;
          const std::string m = fe_text(A.mode), s = fe_text(A.slice), nn = fe_text(n);
          node_ptr v = c.atom("fm#" + nn + "#" + s + "__" + m + suffix);
          HrcNode_add_state_variable(K, c.pair(v, Node_find_boolean_type(c.nodes)));
          if (by_slice.count(A.slice) == 0) slices.push_back(A.slice);
          by_slice[A.slice].push_back(v);
          node_ptr pc = c.atom(nn + "_cando_" + m + "#FAULT" + suffix);
          node_ptr pm = c.atom(nn + "_mode_is_" + m + suffix);
          if (!has_formal(K, pc)) {
            // Both parameters are added together, in the order that params repeats, so the actual
            // parameters line up later. The two entry lists likewise stay parallel by index.
            HrcNode_add_formal_parameter(K, c.pair(pc, nullptr));
            HrcNode_add_formal_parameter(K, c.pair(pm, nullptr));
            params.push_back(pc);
            params.push_back(pm);
            cando_list[Q].push_back(ParamEntry{pc, "cando_" + m + "#FAULT", &A});
            mode_list[Q].push_back(ParamEntry{pm, "mode_is_" + m, &A});
          }
          mode_vars[&A] = v;
          // Once the mode is triggered and some instance can take the fault, the mode must hold in
          // the next state. The trigger itself stays set once it is set.
          HrcNode_add_trans_expr(K, c.find(IMPLIES, c.find(AND, v, pc), c.next(pm)));
          HrcNode_add_trans_expr(K, c.find(IMPLIES, v, c.next(v)));
          // A mode can trigger only after its cause has struck.
          HrcNode_add_invar_expr(K, c.find(IMPLIES, c.find(NOT, cc), c.find(NOT, v)));
          // Forces the trigger at the upper delay: with high = 2 it may come earlier, but must be
          // set once the counter reads 2. With high = 0 it is set in the same state as cc.
          HrcNode_add_invar_expr(K, c.find(IMPLIES, c.find(AND, cc, c.find(NOT, c.find(LT, counter, c.num(A.high)))), v));
        }
        for (string_ptr s : slices) {
          const auto& vars = by_slice[s];
          // A single variable can add at most 1, so no limit is needed.
          if (vars.size() < 2) continue;
          node_ptr sum = c.num(0);
          for (node_ptr u : vars) {
            // Counts the triggers of one slice that rise in this step. If two rise together, the
            // sum is 0 + 1 + 1 = 2 and the step is excluded, so modes of one fault model start one
            // at a time.
            node_ptr starts = c.find(AND, c.find(NOT, u), c.next(u));
            sum = c.find(PLUS, sum, c.find(CASE, c.find(COLON, starts, c.num(1)), c.num(0)));
          }
          HrcNode_add_trans_expr(K, c.find(LT, sum, c.num(2)));
        }
      }
    }
    auto info = (FeCcCompInfo*)find_assoc(cc_comp, cname);
    node_ptr path = FeUtils_concat_id_nodes(env, master_instance, c.atom("_" + cause), ".");
    // An entry already in the table is reused and its instance list extended. New entries are
    // owned by the table.
    if (info == nullptr) {
      info = new FeCcCompInfo();
      info->cause = R;
      info->instance_path = path;
      info->cause_var = FeUtils_concat_id_nodes(env, path, cc, ".");
      info->instances = Olist_create();
      insert_assoc(cc_comp, cname, info);
    }
    HrcNode_set_instance_name(K, c.atom("_" + cause));
    HrcNode_link_nodes(master, K);
    // Each actual parameter is the cause name followed by the formal name; the defines with these
    // names are added to the master further down.
    for (node_ptr p : params) HrcNode_add_actual_parameter(K, c.pair(c.atom(cause + c.printed(p)), nullptr));

    for (const FeCauseModule& Q : R->modules) {
      auto list = (Olist_ptr)find_assoc(extended, Q.name);
      // The empty list stands in for a component without extended instances, so that its defines
      // are still created and the actual parameters of K stay defined.
      Olist_ptr none = Olist_create();
      Olist_ptr selected = Fe_cc_get_module_instances(env, &Q, list != nullptr ? list : none);
      Olist_destroy(none);
      const auto& cl = cando_list[&Q];
      const auto& ml = mode_list[&Q];
      for (size_t j = 0; j < cl.size() && j < ml.size(); ++j) {
        const FeCauseMode* A = cl[j].mode;
        // FALSE is the neutral start of the disjunctions: with no selected instance, no fault can
        // be taken and no mode holds.
        node_ptr dc = ExprMgr_false(c.exprs), dm = ExprMgr_false(c.exprs);
        node_ptr cpm = c.atom(cause + c.printed(ml[j].param));
        node_ptr cpc = c.atom(cause + c.printed(cl[j].param));
        for (Oiter it = Olist_first(selected); !Oiter_is_end(it); it = Oiter_next(it)) {
          node_ptr x = HrcNode_get_flattened_instance_name((HrcNode_ptr)Oiter_element(it));
          const int i = index.count(x) != 0 ? index.at(x) : 0;
          // For component C, mode m and position 0 this gives "C_cando_m#FAULT_0".
          node_ptr ci = c.atom(c.printed(cl[j].param) + "_" + std::to_string(i));
          node_ptr mi = c.atom(c.printed(ml[j].param) + "_" + std::to_string(i));
          dc = ExprMgr_or(c.exprs, dc, ci);
          dm = ExprMgr_or(c.exprs, dm, mi);
          const std::string base = c.printed(x) + "." + fe_text(A->slice) + ".";
          // This node is the key of pred_cause, so it must be built the same way as the lookup key
          // in Fe_construct_fault_mode_preds.
          node_ptr qpred = c.id(base + ml[j].pred);
          auto inst = new FeCcInstance{x, &Q, A, FeUtils_concat_id_nodes(env, path, mode_vars.at(A), "."), qpred};
          Olist_append(info->instances, inst);
          auto causes = (Set_t)find_assoc(pred_cause, qpred);
          // Adding a member may yield a different set, so the result has to be stored back under
          // the key.
          causes = Set_AddMember(causes, cname);
          insert_assoc(pred_cause, qpred, causes);
          // Several causes can reach one instance; its parameters are added once, formal and
          // actual in step, while each cause still adds its own transition.
          if (!has_formal(master, ci)) {
            HrcNode_add_formal_parameter(master, c.pair(ci, nullptr));
            HrcNode_add_actual_parameter(master, c.pair(c.id(base + cl[j].pred), nullptr));
            HrcNode_add_formal_parameter(master, c.pair(mi, nullptr));
            HrcNode_add_actual_parameter(master, c.pair(qpred, nullptr));
          }
          // K only demands that the disjunction over all instances holds next. This transition
          // spreads the mode to each one: if instances 0 and 1 can both take the fault and the
          // cause's mode holds next, both enter the mode, not just one.
          node_ptr t = c.find(IMPLIES, c.find(AND, ci, c.next(cpm)), c.next(mi));
          if (master_trans.insert(t).second) HrcNode_add_trans_expr(master, t);
        }
        if (master_defines.insert(cpc).second) HrcNode_add_define(master, c.pair(cpc, dc));
        if (master_defines.insert(cpm).second) HrcNode_add_define(master, c.pair(cpm, dm));
      }
      Olist_destroy(selected);
    }
  }
  // The master joins the root only when complete, so the name searches in the loop above do not
  // meet it or its causes.
  HrcNode_set_instance_name(master, master_instance);
  HrcNode_link_nodes(root, master);
}

// Returns a new list of new predicates and leaves the input ones unchanged; the rewritten
// definitions are added to the given module.
Olist_ptr Fe_construct_fault_mode_preds(TarvoEnv_ptr env, HrcNode_ptr module, FeMaps_ptr, Olist_ptr preds,
                                        hash_ptr cc_comp, hash_ptr pred_cause)
{
  Cc c{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)};
  Olist_ptr out = Olist_create();
  std::vector<std::pair<FeCcCompInfo*, node_ptr>> remembered;
  for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto P = (FMPredicate_ptr)Oiter_element(it);
    // Printing and reading the predicate back gives the shared node that was used as the table
    // key, which makes the pointer lookup work.
    node_ptr p = c.id(c.printed(FMPredicate_get_pred(P)));
    auto S = (Set_t)find_assoc(pred_cause, p);
    // A predicate that no cause can trigger is passed on as a copy.
    if (S == nullptr) {
      Olist_append(out, FMPredicate_copy(P));
      continue;
    }
    // Collects "caused by" as a disjunction over the causes, each term being the cause and its
    // trigger for this mode.
    node_ptr a = ExprMgr_false(c.exprs);
    for (Set_Iterator_t s = Set_GetFirstIter(S); !Set_IsEndIter(s); s = Set_GetNextIter(s)) {
      auto info = (FeCcCompInfo*)find_assoc(cc_comp, Set_GetMember(S, s));
      if (info == nullptr) continue;
      for (Oiter i = Olist_first(info->instances); !Oiter_is_end(i); i = Oiter_next(i)) {
        auto inst = (FeCcInstance*)Oiter_element(i);
        if (inst->mode_pred != p) continue;
        a = ExprMgr_or(c.exprs, a, ExprMgr_and(c.exprs, info->cause_var, inst->mode_var));
        // One matching instance is taken per cause.
        break;
      }
      if (!Olist_is_empty(info->instances)) {
        bool seen = false;
        // Each cause is remembered once, in order of first use, however many predicates it
        // touches.
        for (auto& [r, v] : remembered) seen = seen || r == info;
        if (!seen) remembered.emplace_back(info, info->cause_var);
      }
    }
    node_ptr name = c.atom("_" + c.printed(p));
    // The independent fault is the predicate without its caused part. If the mode holds with cause
    // and trigger both true, this define is false and the cause's own predicate stands for the
    // event; if the cause never struck, it equals the original predicate.
    HrcNode_add_define(module, c.pair(name, ExprMgr_and(c.exprs, FMPredicate_get_pred(P), ExprMgr_not(c.exprs, a))));
    FMPredicate_ptr copy = FMPredicate_copy(P);
    FMPredicate_set_pred(copy, name);
    Olist_append(out, copy);
  }
  for (auto& [info, var] : remembered) {
    // Causes come after all fault modes, with the probability of the cause and no latent part; the
    // cause variable serves as both predicate and history variable argument.
    Olist_append(out, FMPredicate_create(var, info->cause->probability, var, nullptr));
  }
  return out;
}
