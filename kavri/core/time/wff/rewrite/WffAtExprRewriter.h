// The formula rewriter of the extended language: the core rewriter, with
// at-expressions taken out first. A formula with at-expressions becomes
// (monitor constraints) -> (formula over the monitors) before the core
// rewriter sees it; any other formula goes to the core rewriter unchanged.
#pragma once

#include "kavri/core/time/wff/rewrite/AtExprRewriter.h"
#include "tarvo/core/compile/wff/WffRewriter.h"

typedef struct WffAtExprRewriter_TAG* WffAtExprRewriter_ptr;

struct WffAtExprRewriter_TAG : WffRewriterCore_TAG {
  AtExprRewriter_ptr at_rewriter;  // owned
};

WffRewriterBase_ptr WffAtExprRewriter_create(TarvoEnv_ptr env);
void WffAtExprRewriter_destroy(WffAtExprRewriter_ptr self);

// Replaces the core formula rewriter of the environment by this one.
void WffAtExprRewriterPkg_init(TarvoEnv_ptr env);
void WffAtExprRewriterPkg_quit(TarvoEnv_ptr env);
