// Automata of separated suffix formulas always(b -> (r op f)), with b and f
// Boolean, r a SERE and op "|->" or "<>->": each becomes a record of fresh
// Boolean state variables and one transition constraint over them (the
// premise's automaton read universally for "|->", existentially with a
// breakpoint construction for "<>->"). Records are memoised per formula and
// mode. Also utilities on LTL conjunctions shared by the normal-form
// printers: G floated outward over conjunctions, and a list of properties
// with its G conjuncts merged under one G.
#pragma once

#include "kavri/core/sugar/sugarSMV.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/lsList.h"

typedef struct BoolEnc_TAG* BoolEnc_ptr;
typedef struct AutomataManager_TAG* AutomataManager_ptr;
typedef struct Automaton_TAG* Automaton_ptr;

// A new list of records (Sugar_Automaton_SMV_ptr, possibly null), one per
// separated formula of `formulas`, in order. Mode 1 encodes the tableau
// automaton of the whole formula; any other mode builds the record from the
// premise's automaton: from the tableau construction here, from the
// automata library with the add-on variant. State variables are named
// q_SI_<k>_<id> ("|->") or q_SC_L_<k>_<id> and q_SC_R_<k>_<id> ("<>->"),
// with k counting records from 1001 over the whole program.
lsList psl_automata_list_fmcad(BoolEnc_ptr enc, lsList formulas, int mode);
lsList psl_automata_list_fmcad_automata_addon(BoolEnc_ptr enc, lsList formulas, int mode);

// The tableau automaton of a PSL formula (or SERE), memoised by formula;
// owned by the table.
Sugar_Automaton_ptr Sugar_TarvoAutomatonGenerateMemoizing(TarvoEnv_ptr env, PslNode_ptr formula);
// The automata library's automaton of a SERE, memoised by SERE alone;
// owned by the table.
Automaton_ptr Sugar_TarvoAutomatonAddonGenerateMemoizing(TarvoEnv_ptr env, AutomataManager_ptr manager,
                                                         PslNode_ptr sere);
// Frees the label encoding of the library automata (package shutdown,
// after the memoisation tables).
// Frees the automata and records made by the memoising generators (the memo
// tables do not own them); the library automata need the label encoding, so
// this runs before sugar_automata_addon_encoding_quit.
void sugar_automata_owned_quit(TarvoEnv_ptr env);
void sugar_automata_addon_encoding_quit(TarvoEnv_ptr env);
// The record of always(b -> (r |-> f)) from the tableau automaton of r.
Sugar_Automaton_SMV_ptr SMV_AutSuffixImplication(TarvoEnv_ptr env, PslNode_ptr formula);
// The subsets of a non-empty set, as a set of new sets (equal subsets
// reached along different paths are separate members).
Set_t make_powerset(Set_t set);

// G(a) & G(b) as G(a & b), G(G(a) & b) as G(a & b), G(G(a)) as G(a);
// inside a context too. Shared nodes.
node_ptr ltl_pop_globally(NodeMgr_ptr nodes, node_ptr formula);
node_ptr ltl_pop_globally_date07(NodeMgr_ptr nodes, node_ptr formula);
// A new list: the formulas that are not G in order, then one G of the
// conjunction of the bodies of the others (each later body on the left),
// when there is one.
lsList ltl_process_properties(NodeMgr_ptr nodes, lsList properties);
