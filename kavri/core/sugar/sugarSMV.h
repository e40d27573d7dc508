// An automaton encoded symbolically: Boolean state variables with the
// expressions of its initial condition, transition relation and
// acceptance, and the ways it is written out as a model-language module.
//
// (L,R) encoding: every location has an L variable (the location is
// active) and every non-accepting location an R variable (active and still
// owing a visit to an accepting location). When the R set is empty it is
// reloaded with the active non-accepting locations; a run is accepting
// when the R set is empty infinitely often. Conjunctive branching becomes
// one symbolic nondeterministic machine with a Büchi condition.
#ifndef KAVRI_CORE_SUGAR_SUGARSMV_H
#define KAVRI_CORE_SUGAR_SUGARSMV_H

#include <cstdio>

#include "kavri/core/sugar/sugarAutomaton.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/Set.h"

typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

struct Sugar_Automaton_SMV {
  NodeList_ptr symbols = nullptr;  // atom variables read by the labels
  node_ptr L = nullptr;            // cons list of L variables
  node_ptr R = nullptr;            // cons list of R variables
  node_ptr LR = nullptr;           // every state variable to declare
  node_ptr I = nullptr;            // initial condition
  node_ptr F = nullptr;            // cons list of L variables of accepting locations
  node_ptr Rempty = nullptr;
  node_ptr Rempty_symbol = nullptr;
  node_ptr counter_symbol = nullptr;
  node_ptr T = nullptr;    // transition constraint of the L part
  node_ptr TLR = nullptr;  // whole transition relation
};
typedef Sugar_Automaton_SMV* Sugar_Automaton_SMV_ptr;

Sugar_Automaton_SMV_ptr Sugar_Automaton_SMVCreate(TarvoEnv_ptr env);
// The variables a label formula depends on (its identifiers as written when
// the table does not know them all); the caller releases the set.
Set_t extract_atoms(SymbTable_ptr st, node_ptr f);
void Sugar_Automaton_SMVFree(TarvoEnv_ptr env, Sugar_Automaton_SMV_ptr r);
NodeList_ptr Sugar_Automaton_SMV_GetSymbols(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetL(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetR(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetI(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetT(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetF(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetRempty(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetRempty_symbol(const Sugar_Automaton_SMV* r);
node_ptr Sugar_Automaton_SMV_GetTLR(const Sugar_Automaton_SMV* r);

void Sugar_Automaton_SMVPrint(FILE* f, MasterPrinter_ptr p, const Sugar_Automaton_SMV* r);
// With `ltlspec` the acceptance is the negated LTLSPEC, else a FAIRNESS
// constraint under LTLSPEC F FALSE: a counterexample is an accepting run.
void Sugar_Automaton_SMVPrintModule(FILE* f, MasterPrinter_ptr p, const Sugar_Automaton_SMV* r, int ltlspec,
                                    int main);
// A MODULE tree named norm_psl_spec_<n>, n counting calls from 1.
node_ptr Sugar_Automaton_SMVGetLTLModule(TarvoEnv_ptr env, const Sugar_Automaton_SMV* r, int no_justice);
void Sugar_Automaton_SMVPrintModuleBuchi(FILE* f, MasterPrinter_ptr p, const Sugar_Automaton_SMV* r,
                                         int ltlspec);

// Encodings; names are numbered by a process-wide counter so that the
// variables of two calls never clash. `st` may be null: the atoms of the
// labels are then collected syntactically.
Sugar_Automaton_SMV_ptr Sugar_AutomatonGetSMV(TarvoEnv_ptr env, SymbTable_ptr st, Sugar_Automaton_ptr a,
                                              int guard);
Sugar_Automaton_SMV_ptr Sugar_AutomatonGetSMV_opt(TarvoEnv_ptr env, SymbTable_ptr st, Sugar_Automaton_ptr a,
                                                  int guard);
// Choice between the arcs out of a location by a fresh integer variable
// "_psldet_psl_<i>" (declared in `R` as VAR of the variable and the number
// of arcs); location variables are "qL<id>", in the declarations and in the
// next-state conjunctions alike.
Sugar_Automaton_SMV_ptr Sugar_AutomatonGetSMVD(TarvoEnv_ptr env, Sugar_Automaton_ptr a);

node_ptr build_statevariable(TarvoEnv_ptr env, int id, const char* prefix);
node_ptr listofstates_makeAND(TarvoEnv_ptr env, const std::list<SugarAutomatonNode*>& locs, const char* name,
                              unsigned number);
node_ptr listofstates_makeAND_R(TarvoEnv_ptr env, const std::list<SugarAutomatonNode*>& locs,
                                const SugarLocSet& accepting, unsigned number);
int lsElementOf(const SugarLocSet& list, const SugarAutomatonNode* item);
// The PSL parse tree of an atom's text, or null when it does not parse.
node_ptr psl_get_formula_from_string(TarvoEnv_ptr env, const char* text);
node_ptr get_formula_from_label(TarvoEnv_ptr env, const SugarLabel& label);
int compareLabels(const SugarLabel& a, const SugarLabel& b);

#endif
