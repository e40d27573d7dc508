// Trace property sets: which of a set of traces of the current model
// falsifies which of a set of invariants. Each pair is decided by a SAT
// check (boolean-expression encoding) or an SMT check of the property's
// negation against the trace's values, state by state; the results
// accumulate in a state kept in the environment ("_ctp_"), and known
// verdicts are reused (a True property is never falsified; a False one is
// falsified by its own witness without a check).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct CtpState_TAG* CtpState_ptr;

#define CTP_STATE_KEY "_ctp_"

enum CtpOutputFormat { CTP_OUTPUT_BY_PROPERTY = 1, CTP_OUTPUT_BY_TRACE = 2, CTP_OUTPUT_XML = 3 };

void Ctp_init(TarvoEnv_ptr env);
void Ctp_quit(TarvoEnv_ptr env);
// The properties are taken as invariants whatever their type.
void Ctp_run(TarvoEnv_ptr env, StreamMgr_ptr streams, Olist_ptr properties, Olist_ptr traces, bool use_smt,
             int output_format);
void ctp_worker(TarvoEnv_ptr env, StreamMgr_ptr streams, Olist_ptr properties, Olist_ptr traces, bool use_smt,
                int output_format);
// True when the invariant holds on every state of the trace.
bool ctp_check_invar_on_trace(CtpState_ptr state, Prop_ptr prop, Trace_ptr trace);
void ctp_destroy(TarvoEnv_ptr env);
