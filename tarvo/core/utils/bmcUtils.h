// Shared services of bounded model checking: loopback codes with their text
// forms and checks, the successor time on a lasso-shaped path, and the
// expansion of file-name templates.
//
// A loopback is a signed 32-bit value: l >= 0 is the loop state (meaningful
// when l < k), another negative value is relative to the bound (l + k), and
// two codes stand for "no loopback" ("X") and "all loopbacks" ("*").
#pragma once

#include <cstddef>

struct SubstString;

#define BMC_ALL_LOOPBACKS (-2147483645)
#define BMC_NO_LOOPBACK (-2147483646)

// Outcome codes of the loopback and bound checks.
enum Outcome { OUTCOME_GENERIC_ERROR = 0, OUTCOME_SUCCESS = 5 };

int Bmc_Utils_GetNoLoopback(void);
int Bmc_Utils_GetAllLoopbacks(void);
const char* Bmc_Utils_GetAllLoopbacksString(void);
bool Bmc_Utils_IsNoLoopback(int l);
bool Bmc_Utils_IsAllLoopbacks(int l);
bool Bmc_Utils_IsSingleLoopback(int l);
bool Bmc_Utils_IsNoLoopbackString(const char* str);
bool Bmc_Utils_IsAllLoopbacksString(const char* str);

// "*", "X" or a decimal number other than the two codes; `result` (may be
// NULL) receives OUTCOME_SUCCESS or OUTCOME_GENERIC_ERROR.
int Bmc_Utils_ConvertLoopFromString(const char* strValue, Outcome* result);
// Writes the text form; a text that does not fit ends the program (status 5).
void Bmc_Utils_ConvertLoopFromInteger(int iLoopback, char* szLoopback, int bufsize);
// A relative loopback made absolute against bound k; other values unchanged.
int Bmc_Utils_RelLoop2AbsLoop(int loop, int k);
// Success when k >= 0 and l is one of the codes or 0 <= l < k.
Outcome Bmc_Utils_Check_k_l(int k, int l);
// The time after `time` on a path of bound k with loopback l: time + 1 while
// before the end, else l (the no-loopback code when the path is finite).
int Bmc_Utils_GetSuccTime(int time, int k, int l);

// Copies the template into dest and applies each macro in order. Answers
// false, leaving dest empty, when the result (terminator included) does not
// fit in buf_len bytes.
bool Bmc_Utils_ExpandMacrosInFilename(const char* filename_to_be_expanded,
                                      const SubstString* table, int table_len,
                                      char* filename_expanded, size_t buf_len);
// The name of a problem dump: the template with "@F" (the input file),
// "@f" (its name without path and extension), "@k" (the bound), "@l" (the
// loopback), "@n" (the property index, "undef" when -1) and "@@" (a single
// "@") expanded. False, leaving dest empty, when it does not fit.
bool Bmc_Utils_ExpandDumpFilename(const char* input_file, const char* fname_template, int k, int loop,
                                  int prop_index, char* dest, size_t capacity);

/* ------------------------------------------ services over the encodings */

typedef void* be_ptr;
typedef struct Be_Manager_TAG* Be_Manager_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct SatSolver_TAG* SatSolver_ptr;
typedef struct SatIncSolver_TAG* SatIncSolver_ptr;
typedef long SatClauseGroup;

// Inlining as the options ask, for non-incremental solving (eliminated
// variables kept recoverable when counterexamples are wanted) and for
// incremental solving (always kept: later bounds may need them).
be_ptr Bmc_Utils_apply_inlining(Be_Manager_ptr be_mgr, be_ptr f);
be_ptr Bmc_Utils_apply_inlining4inc(Be_Manager_ptr be_mgr, be_ptr f);
// Inline, convert (polarity 1), add and force true: in the permanent group
// or in the given group of an incremental solver.
void Bmc_Utils_add_be_into_non_inc_solver_positively(SatSolver_ptr solver, be_ptr f, BeEnc_ptr be_enc,
                                                     int cnf_alg);
void Bmc_Utils_add_be_into_inc_solver_positively(SatIncSolver_ptr solver, SatClauseGroup group, be_ptr f,
                                                 BeEnc_ptr be_enc, int cnf_alg);
// Gives every loop condition of the last tableau a fresh variable above the
// encoding's (problem AND (v <-> c)), stored in its slot, so that a model
// tells which loop it took. Unchanged for the no-loopback code.
be_ptr Bmc_Utils_add_loopback_labels(BeEnc_ptr be_enc, int k, int l, be_ptr problem);
void Bmc_Utils_destroy_loopback_labels(BeEnc_ptr be_enc);

/* ---------------------------------------------- constraints from text */

typedef struct BddEnc_TAG* BddEnc_ptr;
struct node;
typedef struct node* node_ptr;

// A constraint read from text: a simple expression (current state, frozen
// and input variables) or a next expression (next() allowed), type checked,
// booleanised and converted to an untimed boolean expression. `node_expr`
// (may be NULL) receives the parsed expression. A text that cannot be
// parsed, typed or converted is reported with "Conversion from expression to
// BE (aka RBC) failed.", an error that unwinds to the caller's recovery point.
be_ptr Bmc_Utils_simple_costraint_from_string(BeEnc_ptr be_enc, BddEnc_ptr bdd_enc, const char* str,
                                              node_ptr* node_expr);
be_ptr Bmc_Utils_next_costraint_from_string(BeEnc_ptr be_enc, BddEnc_ptr bdd_enc, const char* str,
                                            node_ptr* node_expr);

/* ------------------------------------------------ uniqueness variables */

typedef struct lsLinkedList_TAG* lsList;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;

// The untimed variables that loop-free (simple-path) constraints compare:
// for each state variable of the machine, in its order, the variable itself
// when boolean, else its bits. Frozen and input variables never appear. A
// new list; the caller destroys it (lsDestroy with no element function).
lsList Bmc_Utils_get_vars_list_for_uniqueness_fsm(BeEnc_ptr be_enc, SexpFsm_ptr sexp_fsm);
// The same over the boolean machine of a property (it must have one).
lsList Bmc_Utils_get_vars_list_for_uniqueness(BeEnc_ptr be_enc, Prop_ptr prop);

/* ---------------------------------------------------- counterexamples */

typedef struct Trace_TAG* Trace_ptr;
typedef struct TraceMgr_TAG* TraceMgr_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

// A new counterexample trace named `trace_name` over `symbols`, built from
// the solver's model of bound k (the solver must have answered
// satisfiable). `problem` is not needed: the model says everything.
Trace_ptr Bmc_Utils_generate_cntexample(BeEnc_ptr be_enc, SatSolver_ptr solver, be_ptr problem, int k,
                                        const char* trace_name, NodeList_ptr symbols);
// The same, then announced on the output stream, registered with the trace
// manager and printed with its default plug-in. The manager owns the trace.
Trace_ptr Bmc_Utils_generate_and_print_cntexample(BeEnc_ptr be_enc, TraceMgr_ptr trace_mgr,
                                                  SatSolver_ptr solver, be_ptr problem, int k,
                                                  const char* trace_name, NodeList_ptr symbols);
// Fills an existing trace from the solver's model of bound k.
Trace_ptr Bmc_Utils_fill_cntexample(BeEnc_ptr be_enc, SatSolver_ptr solver, int k, Trace_ptr trace);

/* ---------------------------------------------------- formula lists */

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef int (*BMC_PF_MATCH)(TarvoEnv_ptr env, node_ptr wff, int index, void* pOpt);
typedef void (*BMC_PF_MATCH_ANSWER)(TarvoEnv_ptr env, node_ptr wff, int index, void* pOpt);

// Counts the formulas of the list on which `pCheck` answers 0 (at most
// `iMaxMatches`, -1 for 2047), storing their positions in `aiMatchedIndexes`
// (ended by -1, may be NULL) and calling `pAnswer` (may be NULL) on each.
int Bmc_WffListMatchProperty(TarvoEnv_ptr env, node_ptr wffList, BMC_PF_MATCH pCheck, void* pCheckOpt,
                             int iMaxMatches, unsigned int* aiMatchedIndexes, BMC_PF_MATCH_ANSWER pAnswer,
                             void* pAnswerOpt);
// A new list (free with free_list) of the fairness formulas without
// temporal operators, in their order; the others are dropped, with a
// warning on the logger when verbose.
node_ptr Bmc_CheckFairnessListForPropositionalFormulae(TarvoEnv_ptr env, node_ptr wffList);
