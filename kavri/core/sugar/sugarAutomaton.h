// Automata over valuations of named Boolean atoms with conjunctive branching:
// an arc may enter several locations at once (all of them must then accept
// the rest of the word) and the initial condition is a disjunction of
// location sets. Arc labels are conjunctions of literals. Translations of
// SERE and PSL formulas build these automata bottom-up; expansion and subset
// constructions turn them into ordinary nondeterministic automata.
//
// Invariants: every arc is in the `edges` list of exactly one automaton, in
// its source's `out_edges` and in the `in_edges` of each destination; literal
// names point into the `symbols` list of the automaton owning the arc.
#ifndef KAVRI_CORE_SUGAR_SUGARAUTOMATON_H
#define KAVRI_CORE_SUGAR_SUGARAUTOMATON_H

#include <cstdint>
#include <cstdio>
#include <list>
#include <vector>

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;

// One literal: an atom (name set; negated 1 for its negation) or a constant
// (name null; negated 0 is TRUE, 1 is FALSE).
struct SugarLiteral {
  const char* name;
  int negated;
};
typedef std::vector<SugarLiteral*> SugarLabel;

struct SugarAutomatonNode;
struct SugarAutomatonEdge;
struct Sugar_Automaton;
typedef std::vector<SugarAutomatonNode*> SugarLocSet;

struct SugarAutomatonEdge {
  SugarLabel label;
  SugarAutomatonNode* source = nullptr;
  std::list<SugarAutomatonNode*> destinations;
  std::list<SugarAutomatonEdge*>::iterator list_handle;
  Sugar_Automaton* owner = nullptr;  // the automaton whose `edges` hold it
};

struct SugarAutomatonNode {
  int id = 0;
  std::list<SugarAutomatonEdge*> in_edges;
  std::list<SugarAutomatonEdge*> out_edges;
  std::list<SugarAutomatonNode*>::iterator list_handle;
  Sugar_Automaton* owner = nullptr;  // the automaton whose `nodes` hold it
  // Work fields, owned by the algorithm that currently runs.
  void* aux1 = nullptr;
  void* aux2 = nullptr;
  intptr_t tag = 0;
};

struct Sugar_Automaton {
  char* name = nullptr;
  std::list<SugarAutomatonNode*> nodes;
  std::list<char*> symbols;
  std::list<SugarAutomatonEdge*> edges;
  std::vector<SugarLocSet> initial_sets;
  SugarLocSet accepting;
  int next_id = 0;
};
typedef Sugar_Automaton* Sugar_Automaton_ptr;

struct SugarSimPair {
  SugarAutomatonNode* first;   // the simulating location
  SugarAutomatonNode* second;  // the simulated location
  std::list<SugarSimPair*>::iterator list_handle;
};
typedef std::list<SugarSimPair*> SugarSimRel;

struct Sugar_SCC_Classes {
  std::list<SugarAutomatonNode*> weak_nonaccepting;
  std::list<SugarAutomatonNode*> weak_accepting;
  std::list<SugarAutomatonNode*> strong;
};

/* ------------------------------------------------ data model, primitives */

Sugar_Automaton_ptr Sugar_AutomatonCreate();
void Sugar_AutomatonFree(Sugar_Automaton_ptr a);
SugarAutomatonNode* SugarAutomatonNewNode(Sugar_Automaton_ptr a);
void SugarAutomatonFreeNode(SugarAutomatonNode* n);
// Modes: 0 checks for an equal arc; 1 does not; 2 and above drop repeated
// destinations and check. Returns null when an equal arc exists.
SugarAutomatonEdge* SugarAutomatonNewEdge(Sugar_Automaton_ptr a, SugarAutomatonNode* source,
                                          const SugarLocSet& destinations, const SugarLabel& label,
                                          int mode);
SugarAutomatonEdge* SugarAutomatonNewEdgeLoop(Sugar_Automaton_ptr a, SugarAutomatonNode* n);
void SugarAutomatonFreeEdge(SugarAutomatonEdge* e);
SugarLabel labelDup(const SugarLabel& l);
std::list<SugarAutomatonNode*> destinationDup(const std::list<SugarAutomatonNode*>& d);
void SugarAutomatonMoveRightToLeft(Sugar_Automaton_ptr left, Sugar_Automaton_ptr right);

// Owning label helpers.
SugarLiteral* SugarLiteral_create(const char* name, int negated);
void SugarLabel_free(SugarLiteral* l);
void SugarLabel_free_all(SugarLabel& l);
// The automaton's own copy of an atom name (appended when absent).
const char* SugarAutomatonInternSymbol(Sugar_Automaton_ptr a, const char* name);

/* ---------------------------------------------------------- label algebra */

int compareLabelNew(const SugarLiteral* a, const SugarLiteral* b);
int compareLabel(const SugarLiteral* a, const SugarLiteral* b);
int conflictc(const SugarLabel& a, const SugarLabel& b, SugarLabel* r);
SugarLabel SugarAutomatonMergeLabelArray(const SugarLabel& a, const SugarLabel& b);
int lsCompareVertex(const SugarAutomatonNode* a, const SugarAutomatonNode* b);
int compareVertex(const SugarAutomatonNode* const* a, const SugarAutomatonNode* const* b);
// Arcs by storage address: sorts a collection of arcs so that repeats can
// be dropped before freeing them.
int compareEdge(const SugarAutomatonEdge* const* a, const SugarAutomatonEdge* const* b);
int SugarCompareNodeID(const SugarAutomatonNode* const* a, const SugarAutomatonNode* const* b);

/* ---------------------------------------- SCCs and location utilities */

Sugar_SCC_Classes* SugarAutomatonFindSCCs(Sugar_Automaton_ptr a);
void Sugar_SCC_Classes_destroy(Sugar_SCC_Classes* c);
int SugarAutomatonDetermineVertexSCCMode(const Sugar_SCC_Classes* c, const SugarAutomatonNode* n);
int SugarAutomatonDetermineVertexSCCModeByID(const Sugar_SCC_Classes* c, int id);
int SugarAutomatonLocIsAccepting(const Sugar_Automaton* a, const SugarAutomatonNode* n);
int counter_array_incr(std::vector<int>& digits, const std::vector<int>& bounds);

/* ------------------------------------------------------ SERE constructions */

Sugar_Automaton_ptr SugarAutomatonIdentifier(const char* name, int negated, int loop);
Sugar_Automaton_ptr SugarAutomatonEpsilon();
Sugar_Automaton_ptr SugarAutomatonSelfLoopIdentifier(const char* name, int negated);
void SugarAutomatonConcat(Sugar_Automaton_ptr left, Sugar_Automaton_ptr right, int mode);
void SugarAutomatonOr(Sugar_Automaton_ptr left, Sugar_Automaton_ptr right);
void SugarAutomatonAndEq(Sugar_Automaton_ptr left, Sugar_Automaton_ptr right);
void SugarAutomatonPlus(Sugar_Automaton_ptr a);
void SugarAutomatonStar(Sugar_Automaton_ptr a);
Sugar_Automaton_ptr SugarAutomatonGoto(const char* name);

/* -------------------------------------------------- property constructions */

Sugar_Automaton_ptr SugarAutomatonAlways(Sugar_Automaton_ptr a);
Sugar_Automaton_ptr SugarAutomatonEventually(Sugar_Automaton_ptr a);
Sugar_Automaton_ptr SugarAutomatonUntil(Sugar_Automaton_ptr left, Sugar_Automaton_ptr right, int strong);
Sugar_Automaton_ptr SugarAutomatonNegateNFA(TarvoEnv_ptr env, Sugar_Automaton_ptr q);
Sugar_Automaton_ptr SugarAutomatonImplyNFA(TarvoEnv_ptr env, Sugar_Automaton_ptr p, Sugar_Automaton_ptr q,
                                           int mode);
void SugarAutomatonAddAbortEdge(Sugar_Automaton_ptr a, SugarAutomatonNode* x, SugarAutomatonNode* sink);
Sugar_Automaton_ptr SugarAutomatonImply(Sugar_Automaton_ptr p, Sugar_Automaton_ptr q, int close, int keep);
Sugar_Automaton_ptr SugarAutomatonNegate(Sugar_Automaton_ptr p);
// Adds an unconditional self-loop to every accepting location.
void SugarAutomatonClose(Sugar_Automaton_ptr a);
// Appends fresh copies of the source's symbols to the target and re-points
// every literal of the target to its own copies.
void SugarAutomatonCopySymbols(Sugar_Automaton_ptr target, const Sugar_Automaton* source);

/* --------------------------------- expansion, subset construction, pruning */

Sugar_Automaton_ptr Sugar_AutomatonExpand(Sugar_Automaton_ptr a);
Sugar_Automaton_ptr Sugar_AutomatonSubsetConstruction(Sugar_Automaton_ptr a);
Sugar_Automaton_ptr Sugar_AutomatonDeterministic(Sugar_Automaton_ptr a);
SugarSimRel* SugarAutomatonComputeSimRel(Sugar_Automaton_ptr a);
void SugarSimRel_free(SugarSimRel* r);
void SugarAutomatonPruneLocs(Sugar_Automaton_ptr a);
void SugarAutomatonPruneLocsOptMethod4(Sugar_Automaton_ptr a);
void SugarAutomatonPruneLocsOptMethod5(Sugar_Automaton_ptr a);
void SugarAutomatonFlush(Sugar_Automaton_ptr a);
std::vector<SugarLocSet> SugarAutomatonMinimizeTermArray(std::vector<SugarLocSet>& sets);

/* ----------------------------------------------------------------- listings */

void Sugar_AutomatonPrint(const Sugar_Automaton* a, StreamMgr_ptr streams, int detail);
void Sugar_AutomatonPrintDot(const Sugar_Automaton* a, FILE* file);

#endif
