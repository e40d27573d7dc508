// The flat model of a component's refinement problem with one formula as
// its only LTL specification.
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

// Conjunction and disjunction trees with missing sides reduced to what they
// hold (none when they hold nothing), so that empty sections stay empty.
node_ptr prune(NodeMgr_ptr nodes, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int t = node_get_type(e);
  // Only AND and OR nodes are taken apart; anything else counts as a leaf and comes back
  // untouched, so an empty side below another operator stays where it is.
  if (t != AND && t != OR) return e;
  node_ptr l = prune(nodes, car(e));
  node_ptr r = prune(nodes, cdr(e));
  // For AND(none, OR(none, p)) the inner OR gives p, and the outer AND then gives p itself. When
  // both sides are empty, r is null too, so this line also returns the empty result.
  if (l == nullptr) return r;
  if (r == nullptr) return l;
  return NodeMgr_find_node(nodes, t, l, r);
}

}  // namespace

// Rewrites the init, invar, trans and urgent sections in place, each through prune; the other
// sections are left alone.
void ZelkFlatHierarchy_drop_empty_sections(TarvoEnv_ptr env, FlatHierarchy_ptr fh)
{
  NodeMgr_ptr nodes = nodes_of(env);
  FlatHierarchy_set_init(fh, prune(nodes, FlatHierarchy_get_init(fh)));
  FlatHierarchy_set_invar(fh, prune(nodes, FlatHierarchy_get_invar(fh)));
  FlatHierarchy_set_trans(fh, prune(nodes, FlatHierarchy_get_trans(fh)));
  FlatHierarchy_set_urgent(fh, prune(nodes, FlatHierarchy_get_urgent(fh)));
}

FlatHierarchy_ptr ZelkSpec_build_flat_hierarchy(ZelkSpec_ptr self, ZelkComponent_ptr component, node_ptr formula)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(self, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = Zelk2Hrc_build_refinement_problem_hrc(tr);
  SymbTable_ptr st = ZelkSymbTable_create(env);
  HrcFlattener_ptr flattener = HrcFlattener_create(env, st, hrc, nullptr);
  HrcFlattener_flatten_hierarchy(flattener);
  FlatHierarchy_ptr fh = HrcFlattener_get_flat_hierarchy(flattener);
  ZelkFlatHierarchy_drop_empty_sections(env, fh);
  // In the old format names are read without a prefix; otherwise they are read inside an instance
  // called after the component.
  node_ptr context = opt_zelk_old_smv_format(env)
                         ? nullptr
                         : CompileFlatten_concat_contexts(env, nullptr, ZelkComponent_get_name(component));
  // This has to follow the flattening of the hierarchy, which is what works on the table created
  // empty above.
  node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
  // The list is set, not extended, so specifications the hierarchy brought along are replaced by
  // this single one.
  FlatHierarchy_set_ltlspec(fh, NodeMgr_cons(nodes, NodeMgr_find_node(nodes, LTLSPEC, flat, nullptr), nullptr));
  // The hierarchy is still returned after this, and the table st is deliberately not destroyed
  // here because it goes with the result.
  HrcFlattener_destroy(flattener);
  HrcNode_destroy_recur(hrc);
  Zelk2Hrc_destroy(tr);
  return fh;
}

node_ptr ZelkSpec_flatten_refinement_formula(ZelkSpec_ptr self, ZelkComponent_ptr component, node_ptr formula)
{
  TarvoEnv_ptr env = env_of(self);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(self, ZelkComponent_get_name(component));
  // Declared outside the protected block and null at first, so the cleanup can tell whether the
  // build got as far as a hierarchy.
  HrcNode_ptr hrc = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  node_ptr flat = nullptr;
  // An error in building or flattening ends the block early with ok false, which lets the cleanup
  // below run before the error goes on.
  const bool ok = ErrorMgr_protect(errors, [&] {
    hrc = Zelk2Hrc_build_refinement_problem_hrc(tr);
    HrcFlattener_ptr flattener = HrcFlattener_create(env, st, hrc, nullptr);
    // Only the declarations are entered; no flat model is built, as the formula needs just the
    // symbols.
    HrcFlattener_populate_symbol_table(flattener);
    HrcFlattener_destroy(flattener);
    node_ptr context = nullptr;
    Slist_ptr children = HrcNode_get_child_hrc_nodes(hrc);
    if (children != nullptr && !Slist_is_empty(children)) {
      context = CompileFlatten_concat_contexts(env, nullptr,
                                               HrcNode_get_instance_name((HrcNode_ptr)Slist_top(children)));
    }
    flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
  });
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  ZelkSymbTable_destroy(st);
  Zelk2Hrc_destroy(tr);
  // Raised again only after the hierarchy, table and translator are released, so a caller gets a
  // result only on success.
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return flat;
}
