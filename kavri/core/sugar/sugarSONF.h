// Building blocks of the separated-automata normal form printer: module sections,
// the identifiers of a property and LTL tableau modules.
#ifndef KAVRI_CORE_SUGAR_SUGARSONF_H
#define KAVRI_CORE_SUGAR_SUGARSONF_H

#include <cstdio>

#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/Set.h"

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

// Sections of a MODULE tree; with `header` first "MODULE <name>". Every
// declared variable is written as Boolean.
void psl_SONF_print_module(FILE* f, MasterPrinter_ptr p, node_ptr module, int header);
// The core identifiers of a PSL expression, the context of a CONTEXT node
// included.
Set_t psl_SONFextract_atoms(TarvoEnv_ptr env, node_ptr expr);
// The tableau module of an LTL formula, named ltl_spec_<n> with n counting
// calls from 0; the name is appended to *names (a cons list).
node_ptr Psl_SONFBuildLTLModule_fmcad_old(TarvoEnv_ptr env, node_ptr formula, node_ptr* names);

#endif
