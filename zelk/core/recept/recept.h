// Receptiveness checks: whether a model accepts every value that its
// environment may give to a set of uncontrollable variables, at the first
// step and at every later step, as long as an LTL assumption holds.
//
// The model is completed into a total machine with one fresh boolean state
// variable, the sink: whenever the uncontrollables take values for which the
// model has no initial state or no successor, the total machine enters the
// sink and stays there; otherwise it behaves like the model with the sink
// false. The model is receptive under A exactly when the total machine
// satisfies A -> G !sink.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Slist_TAG* Slist_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Recept_problem_TAG* Recept_problem_ptr;

void Recept_init(TarvoEnv_ptr env);
void Recept_quit(TarvoEnv_ptr env);

enum {
  RECEPT_KIND_BDD = 1,   // finite models: elimination with decision diagrams
  RECEPT_KIND_SMT = 2,   // integer, real, clock or array variables
  RECEPT_KIND_AUTO = 3,  // resolved by the constructor to one of the above
};

// The kind of problem a model over these variables needs: 2 when some
// variable is an integer, real, clock, integer array or word array, else 1.
int Recept_required_kind(SymbTable_ptr st, Set_t vars);

// A new problem over the scalar machine (not owned). A null sink declares a
// fresh boolean state variable in a new layer committed to the encodings;
// the uncontrollables (flattened variable nodes) are kept by reference.
// Problems that need symbolic quantifier elimination (kind 2, or kind 3
// resolved to 2) get no BDD machine; their total machine comes from the
// quantifier-elimination engines, their check from SMT IC3 when the total
// machine lies in its theory fragment, else from SMT bounded model checking
// (bound 10).
Recept_problem_ptr Recept_problem_create(TarvoEnv_ptr env, int kind, SexpFsm_ptr fsm, node_ptr sink,
                                         Slist_ptr uncontrollables);
void Recept_problem_destroy(TarvoEnv_ptr env, Recept_problem_ptr self);

int Recept_problem_get_kind(const Recept_problem_ptr self);
node_ptr Recept_problem_get_sink(const Recept_problem_ptr self);
void Recept_problem_set_solver_elimination(Recept_problem_ptr self, bool on);

// The total machine (owned by the caller).
SexpFsm_ptr Recept_build_total_fsm(TarvoEnv_ptr env, Recept_problem_ptr self);
// The LTL property assumption -> G !sink over the total machine (built when
// null); a null assumption stands for TRUE. The caller owns the property.
Prop_ptr Recept_build_receptiveness_test(TarvoEnv_ptr env, Recept_problem_ptr self, SexpFsm_ptr total,
                                         node_ptr assumption);
// Builds the test property, checks it and returns its status (1 Unchecked,
// 2 True: receptive, 3 False: not receptive, with a counterexample trace
// registered in the trace manager).
int Recept_test_receptiveness(TarvoEnv_ptr env, Recept_problem_ptr self, SexpFsm_ptr total, node_ptr assumption);
// Writes the total machine and the test property as a flat SMV model.
// Returns 0, or 1 when the file cannot be opened or written whole (after a
// message on the error stream); the file is written completely or not at
// all.
int Recept_dump_receptiveness_smv(TarvoEnv_ptr env, Recept_problem_ptr self, SexpFsm_ptr total,
                                  node_ptr assumption, const char* file_name);

// Shell commands _recept_edit_uncontrollables and _recept_check_receptiveness
// (hidden): they work on the SMV model loaded in the environment, whose
// uncontrollable variables are listed under "RECEPT_UNCONTROLLABLES".
void Recept_init_cmd(TarvoEnv_ptr env);
// 1 when both commands were removed, else 0.
int Recept_quit_cmd(TarvoEnv_ptr env);
// The usages of _recept_edit_uncontrollables and _recept_check_receptiveness
// (their -h output and the options of their help pages).
struct ZelkUsage;
const ZelkUsage& Recept_edit_uncontrollables_usage();
const ZelkUsage& Recept_check_receptiveness_usage();
int CommandEditUnControllables(TarvoEnv_ptr env, int argc, char** argv);
int CommandCheckReceptiveness(TarvoEnv_ptr env, int argc, char** argv);
