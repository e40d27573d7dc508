// Reports of the cut-set computations: numbered lists of minimal cut sets
// and prime implicants with the value of each fault variable, statistics by
// order (number of faults in a set), the ordering-analysis listing, and,
// optionally, one example trace per set written to a file of its own.
#pragma once

#include <cstdio>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Prop_TAG* Prop_ptr;
typedef struct OStream_TAG* OStream_ptr;
typedef struct FaultTree_TAG* FaultTree_ptr;

// Order statistics: index n counts the sets with n faults.
#define SA_MAX_ORDER 1000
typedef int SaOrderStats[SA_MAX_ORDER + 1];

// Name and value of one variable (each at most 1023 characters), the
// records of the fmea lists.
struct SaAssignment {
  char name[1024];
  char value[1024];
};

// Trace-generation modes.
enum { SA_TRACE_NONE = 0, SA_TRACE_BDD_CTL = 1, SA_TRACE_SAT_BMC = 2, SA_TRACE_SMT_BMC = 3 };

// "<prefix>fault_cfg[_<n>].trc" (kind 0) or "<prefix>fmea_trace[_<n>].trc"
// (kind 1) into the buffer (at least 1024 bytes).
void generate_file_name(const char* prefix, int kind, int number, char* buffer);
void print_pi_order(TarvoEnv_ptr env, FILE* file, const SaOrderStats stats);
void print_implicant_leaf(TarvoEnv_ptr env, OStream_ptr stream, node_ptr implicant, void* list);
// 0, or 1 when a trace property cannot be added. `lists` receives one fmea
// list per implicant (the caller destroys them).
int print_prime_implicants(TarvoEnv_ptr env, node_ptr spec, Set_t implicants, node_ptr vars, FILE* file, int mode,
                           const char* prefix, std::vector<void*>* lists, SaOrderStats stats);
void print_cutset(TarvoEnv_ptr env, OStream_ptr stream, const std::vector<node_ptr>& cutset, int number, Prop_ptr prop,
                  node_ptr spec, node_ptr fault_vars, bool trace, bool smt, const char* prefix, SaOrderStats stats);
// Each list holds SaAssignment records naming an order variable and its value.
void print_ordering_graph(TarvoEnv_ptr env, FILE* file, const std::vector<void*>& lists);
int ComputePrimeImplicantsParam(TarvoEnv_ptr env, Prop_ptr prop, bool fault_tree, bool trace, int unused, FILE* file,
                                const char* prefix, bool smt, FaultTree_ptr* tree);
// Bounded model checking of an LTL property up to `bound`, increasing the
// length and solving: SAT-based, or SMT-based with a fresh SMT encoder over
// the BDD encoding (destroyed afterwards). Errors reach the caller through
// the error manager.
void sa_bmc_solve_ltl(TarvoEnv_ptr env, Prop_ptr prop, int bound, int loopback, bool smt);
// Counts a set of `order` faults; above the largest order the warning goes
// to `out`, the stream of the listing being written.
void sa_count_order(OStream_ptr out, SaOrderStats stats, int order);
// Writes the trace at `index` (0-based) into the file named by
// generate_file_name(prefix, 0, number), with the default trace plug-in.
void sa_write_trace_file(TarvoEnv_ptr env, const char* prefix, int number, int first_index, int last_index);
