// Translation of LTL formulas with past operators into tableau modules.
//
// A tableau is an SMV-like MODULE (a parse tree: VAR, DEFINE, INIT, TRANS and
// JUSTICE sections over fresh boolean names). Its INIT asserts the name of the
// whole formula; its constraints make every name track its subformula along
// the fair paths, so the product of a model with the tableau of a formula has
// a fair path from a state exactly when some path from there satisfies it.
// Equal subformulas share one name and one set of constraints.
#pragma once

#include "tarvo/core/utils/node.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

// Naming options; a null record or a null field takes the default
// ("LTL_", "_SPECF_", "ltl_spec_").
struct Ltl2SmvPrefixes {
  const char* name_prefix;
  const char* name_infix;
  const char* module_prefix;
};

// Variable lists handed back with flags 2 and 16: copies the caller destroys.
struct Ltl2SmvTableauVars {
  NodeList_ptr future_vars;  // one per X and per U
  NodeList_ptr past_vars;    // one per Y and per S
};

// Translation flags (bit mask).
enum {
  LTL2SMV_SHARE_NODES = 1,          // share nodes instead of predicate normalisation
  LTL2SMV_RETURN_VARS = 2,          // with 16: hand back the variable lists
  LTL2SMV_NO_NEG_UNTIL_JUSTICE = 4, // no justice for U under an odd number of NOTs
  LTL2SMV_SINGLE_JUSTICE = 8,       // one justice constraint in all
  LTL2SMV_NO_PAST_INIT = 16,        // no INIT setting past variables to FALSE
  LTL2SMV_IMPLICATIONS = 32,        // transition constraints as implications
  LTL2SMV_SAFETY = 64,              // NNF first, no justice, safety formula out
};

// Translators used as function values.
typedef node_ptr (*Ltl2SmvTranslator)(SymbTable_ptr st, unsigned int spec_number, node_ptr formula);
typedef node_ptr (*Ltl2SmvSafetyTranslator)(SymbTable_ptr st, unsigned int spec_number, node_ptr formula,
                                            node_ptr* safety_formula);

// Default translator (flags 4).
node_ptr ltl2smv(SymbTable_ptr st, unsigned int spec_number, node_ptr formula);
// Translator with a single justice constraint (flags 12).
node_ptr ltl2smv_single_justice(SymbTable_ptr st, unsigned int spec_number, node_ptr formula);
// Safety translator (flags 100); *safety_formula (when not null) receives the
// formula that holds exactly when some tableau variable is true.
node_ptr safetyltl2smv(SymbTable_ptr st, unsigned int spec_number, node_ptr formula, node_ptr* safety_formula);
// Common entry: flags (safety ? 96 : 0) + (single ? 12 : 4).
node_ptr ltl2smv_core(SymbTable_ptr st, unsigned int spec_number, node_ptr formula, bool single_justice, bool safety,
                      const Ltl2SmvPrefixes* prefixes, node_ptr* safety_formula);
// The worker. Returns MODULE(MODTYPE(module prefix + spec number, nil), body).
// vars (with flags 2 and 16) and safety_formula (with flag 64) may be null.
node_ptr ltl2smv_core_extended(SymbTable_ptr st, unsigned int spec_number, node_ptr formula,
                               const Ltl2SmvPrefixes* prefixes, int flags, Ltl2SmvTableauVars* vars,
                               node_ptr* safety_formula);
// One module per formula of the list (all with the same name and the same
// shared names), returned as a new list the caller destroys.
NodeList_ptr ltl2smv_core_multiple(SymbTable_ptr st, unsigned int spec_number, NodeList_ptr formulas,
                                   const Ltl2SmvPrefixes* prefixes, int flags, Ltl2SmvTableauVars* vars);

// Rebuilds an expression bottom-up with shared nodes, folding through the
// expression manager; a next() inside is an error ("Unexpected next
// operator.").
node_ptr perform_memory_sharing(TarvoEnv_ptr env, node_ptr expression, node_ptr context);
