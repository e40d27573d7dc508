// Separated normal forms of PSL properties written as SMV text on the
// output stream: the LTL part as one LTLSPEC (negated, so that a
// counterexample is a word of the property), Boolean declarations of the
// model atoms and of the fresh normalisation variables, one module per
// separated suffix formula, and observers that turn the acceptance
// conditions of the existential automata into one justice condition.
// Two methods: separation by suffix variables (FMCAD) and the suffix and
// SONF rewriting before it (DATE'07).
#ifndef KAVRI_CORE_SUGAR_SUGARSONF_H
#define KAVRI_CORE_SUGAR_SUGARSONF_H

#include <cstdio>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/Set.h"

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct BoolEnc_TAG* BoolEnc_ptr;

// The separated-automata normal form of a property. Flags: negate the
// property, write the MODULE main header with the model atoms, read the
// automata under one shared justice (fairness), normalise first, write the
// LTL part as tableau modules. `mode` selects the automata (see
// psl_automata_list_fmcad). The add-on variant builds the premise automata
// with the automata library over the environment's Boolean encoding.
// Result 1 (with a message on the error stream) for a branching-time
// property, else 0.
int psl_print_SONF_internal(TarvoEnv_ptr env, node_ptr property, int negate, int main, int fairness, int mode,
                            int normalise, int tableau, int addon);
void psl_print_SONF(TarvoEnv_ptr env, node_ptr property, int negate, int main, int fairness, int mode,
                    int normalise, int tableau);
void psl_print_SONF_automata_addon(TarvoEnv_ptr env, node_ptr property, int negate, int main, int fairness,
                                   int mode, int normalise, int tableau);
// The DATE'07 form: suffix operators unfolded, the rest separated and split
// into SONF formulas, the LTL part as INIT / INVAR / TRANS where it allows
// and one LTLSPEC. Result 1 for a branching-time property, else 0.
int psl_print_SONF_DATE(BoolEnc_ptr enc, node_ptr property, int negate, int main, int observers, int mode);
int psl_print_SONF_DATE_automata_addon(BoolEnc_ptr enc, node_ptr property, int negate, int main, int observers,
                                       int mode);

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
