// LTL check of a property on a stored trace: the trace's values are fixed
// at every time step, the property's bounded tableau for the trace's length
// and loopback is added, and one satisfiability question decides whether
// the trace satisfies the property (satisfiable: it holds).
//
// The check runs over the environment's symbol table and BDD encoding. The
// question is built for the SMT encoder (an encoder made for this check);
// without use_smt it is booleanised over boolean and BE encodings made for
// the check and given to the SAT solver. A property that reads inputs or
// next values is first rewritten over monitor variables.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Trace_TAG* Trace_ptr;
struct node;
typedef struct node* node_ptr;

// 0: the property holds on the trace with the given loopback (0-based index
// of the loop's first step); 1: it does not; -1: the check failed (a message
// has been printed). Prints "The property %N is satisfied on trace "%d"."
// or "... is not satisfied ..." on the output stream for 0 and 1.
int Ltlmc_check_ltlspec_on_trace(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace, int loopback, bool use_smt);
// The same without the message: -1 when building or asking the question
// failed; a missing encoding or a loopback the trace does not have leaves
// through the error manager.
int ltlmc_check_ltlspec_on_trace(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace, int loopback, bool use_smt,
                                 int cnf_algorithm);

void Ltlmc_init(TarvoEnv_ptr env);
void Ltlmc_quit(TarvoEnv_ptr env);
