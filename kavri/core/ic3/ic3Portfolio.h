// The IC3 portfolio subprocess protocol: a property is handed to the
// external executable named by the option "ic3.portfolio_exe", one child
// process at a time. The SAT variant sends the property's and-inverter
// graph in ASCII AIGER on the child's standard input; the child reports
// progress on its standard error ("u BOUND ENGINE", "e ENGINE MESSAGE",
// ". ENGINE" for the winner) and the result on its standard output (0
// holds, 1 violated, then the counterexample's literals, steps ended by 0
// and the counterexample by two 0s).
#pragma once

#include <cstdio>
#include <string>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct Trace_TAG* Trace_ptr;
struct Ic3GrendalOpts;

// The registered trace or null; the verdict is in the property.
Trace_ptr Ic3_aiger_check_property_portfolio(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts, BddEnc_ptr enc);

// One line without its newline; false at the end of the stream.
bool ic3_par_getline(FILE* stream, char** buffer, size_t* size);

typedef struct Ic3ParBoundMap* Ic3ParBoundMap_ptr;
Ic3ParBoundMap_ptr ic3_par_boundmap_create(void);
// Records the bound; true when the report is to be printed.
bool ic3_par_boundmap_update(Ic3ParBoundMap_ptr map, const char* engine, int bound);
void ic3_par_boundmap_destroy(Ic3ParBoundMap_ptr map);

// Reads the child's progress lines from its error stream up to the
// winner's: bound reports ("u BOUND ENGINE", printed when new or higher),
// with `smt` also engine messages ("e ENGINE MESSAGE": a missing trace is
// reported and reading goes on, anything else fails), and the winner
// (". ENGINE", kept in `engine`). 1 when a winner was named, 0 when the
// stream ended first, -1 on a malformed or unknown line.
int ic3_par_read_progress(FILE* err, TarvoEnv_ptr env, Ic3ParBoundMap_ptr bounds, std::string* engine, bool smt);

// The exchange with a running child (descriptors of its standard input,
// output and error): 1 success, 0 the error stream ended without a result,
// -1 failure.
struct GrendalExchange;
int grendal_subprocess_communicate(int in_fd, int out_fd, int err_fd, void* exchange);
