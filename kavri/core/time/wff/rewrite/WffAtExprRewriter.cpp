// The at-expression formula rewriter and its package.
#include "kavri/core/time/wff/rewrite/WffAtExprRewriter.h"

#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// Puts at-expression removal in front of the core formula rewriter. The object is a core rewriter
// with three of its operations replaced and an at rewriter of its own. A formula that holds
// at-expressions is first turned into an implication over their monitors, and the result then goes
// through the core operation. The package puts this kind in the core rewriter's place on the
// environment's list.
int rewrite_formula(WffRewriterBase_ptr base, int method, SymbLayer_ptr layer, FlatHierarchy_ptr outfh, node_ptr* expr,
                    int spec_type, NodeList_ptr new_vars)
{
  auto self = (WffAtExprRewriter_ptr)base;
  if (AtExprRewriter_is_rewriting_needed(self->at_rewriter, *expr)) {
    node_ptr r = AtExprRewriter_rewrite(self->at_rewriter, *expr, outfh, layer);
    // The constraints become the premise, so a path on which a monitor does not carry its value
    // cannot make the property fail.
    node_ptr f1 = car(r), k = cdr(r);
    *expr = k != nullptr ? Wff_make_implies((NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR), k, f1) : f1;
  }
  return wff_rewriter_core_rewrite_formula(base, method, layer, outfh, expr, spec_type, new_vars);
}

bool is_rewriting_needed(WffRewriterBase_ptr base, SymbTable_ptr st, int kind, node_ptr expr, node_ptr context)
{
  auto self = (WffAtExprRewriter_ptr)base;
  return AtExprRewriter_is_rewriting_needed(self->at_rewriter, expr) ||
         wff_rewriter_core_is_rewriting_needed(base, st, kind, expr, context);
}

void finalize(Object_ptr object, void*)
{
  auto self = (WffAtExprRewriter_ptr)object;
  AtExprRewriter_destroy(self->at_rewriter);
  wff_rewriter_base_deinit(self);
  // The object comes from calloc, so it is released with free, after its at rewriter and its base
  // part.
  free(object);
}

}  // namespace

WffRewriterBase_ptr WffAtExprRewriter_create(TarvoEnv_ptr env)
{
  auto self = (WffAtExprRewriter_ptr)calloc(1, sizeof(WffAtExprRewriter_TAG));
  wff_rewriter_core_init(self, env, "Wff At-expr rewriter", TARVO_CORE_SYMBOL_FIRST,
                         TARVO_CORE_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST, true);
  // These come after the core init, which fills in the core versions; set earlier, they would be
  // overwritten.
  self->finalize = finalize;
  self->rewrite_formula = rewrite_formula;
  self->is_rewriting_needed = is_rewriting_needed;
  self->at_rewriter = AtExprRewriter_create(env);
  return self;
}

void WffAtExprRewriter_destroy(WffAtExprRewriter_ptr self) { WffRewriterBase_destroy(self); }

void WffAtExprRewriterPkg_init(TarvoEnv_ptr env)
{
  // Both kinds are set up for the same range of core symbols, so the two must not be on the list
  // together.
  WffPkg_unregister_rewriter(env, WffRewriterCore_create);
  // A restart of the extended package on the same environment (Kavri_Reset
  // keeps the wff package's list) would register a second copy, and every
  // master rewriter made from the list then stopped with a partition
  // collision (test KavriPkg.RestartKeepsOneWffRewriterPerKind).
  WffPkg_unregister_rewriter(env, WffAtExprRewriter_create);
  WffPkg_register_rewriter(env, WffAtExprRewriter_create);
}

void WffAtExprRewriterPkg_quit(TarvoEnv_ptr) {}
