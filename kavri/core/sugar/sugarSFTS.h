// An automaton written as a symbolic fair transition system in the model
// language: its fair runs are the accepting runs of the automaton. Each
// location's encoding follows its class: weak non-accepting locations get
// a counter that forbids staying on their self-loop forever, accepting and
// weak locations only an L variable, strong non-accepting ones an L and an
// R (obligation) variable.
#ifndef KAVRI_CORE_SUGAR_SUGARSFTS_H
#define KAVRI_CORE_SUGAR_SUGARSFTS_H

#include <cstdio>

#include "kavri/core/sugar/sugarAutomaton.h"

// Modes 1-5 choose the classes and the counter (a mode outside them is
// written as mode 2); init mode 1 is strict, 2 lists the initial sets'
// members only, any other writes no INIT; a nonzero `ltlspec` writes the
// acceptance as a negated LTLSPEC, else as FAIRNESS. The initial sets of
// `a` are normalised in place (sorted, repeats and supersets removed).
void CreateSFTSSMVFile(Sugar_Automaton_ptr a, int n, int mode, int init_mode, int ltlspec, int header, FILE* f);
// "qL_<n>_<id>" (or "qR_..." with r), inside "next(...)" with `next`.
char* SugarCreateSTFSStateVariableString(int r, int id, int n, int next);

#endif
