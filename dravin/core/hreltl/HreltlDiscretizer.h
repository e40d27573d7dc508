// The discretiser of HRELTL problems: a hybrid trace read as a sequence of
// discrete steps (no time passes) and timed steps (time passes by a
// positive amount), modelled by a real input "delta_time" (the length of a
// step) and a boolean "time_point" (whether a state is a point in time or
// an open interval). Predicates over continuous variables become defines
// with continuity constraints between steps; predicates on derivatives
// become linear constraints on the change of a variable over one step.
#pragma once

typedef struct Hreltl_TAG* Hreltl_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct HreltlDiscretizer_TAG* HreltlDiscretizer_ptr;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
struct node;
typedef struct node* node_ptr;

// The problem is read, never changed nor owned. Its symbols must be
// declared in its symbol table (types of operands are asked there).
HreltlDiscretizer_ptr HreltlDiscretizer_create(Hreltl_ptr problem);
void HreltlDiscretizer_destroy(HreltlDiscretizer_ptr self);
void HreltlDiscretizer_set_delta_time(HreltlDiscretizer_ptr self, node_ptr symbol);
void HreltlDiscretizer_set_time_point(HreltlDiscretizer_ptr self, node_ptr symbol);
// A new module (owned by the caller, no symbol table) whose LTL properties
// are satisfiable exactly over the discretised traces of the problem.
HrcNode_ptr HreltlDiscretizer_discretize(HreltlDiscretizer_ptr self);
// True when the discretised module over-approximates the problem: some
// predicate on derivatives was read through the relational abstraction of
// a linear flow, so a path of the module need not be a run of the problem.
bool HreltlDiscretizer_abstracts_flows(HreltlDiscretizer_ptr self);
// What a run of the discretised module must keep to be a run of the
// problem (its flows, predicates and symbols), for the confirmation of
// runs found through the abstraction; a new record owned by the caller.
struct HreltlRunCheck;
HreltlRunCheck* HreltlDiscretizer_run_check(HreltlDiscretizer_ptr self);
// The first relation over derivatives of the problem's HRELTL properties
// that the discretisation refuses: one that reads, outside its
// derivatives, a value that changes while time passes (a continuous
// variable), other than a linear flow der(x) = a x + b; null when none.
// Read over a timed step at the step's start only, such a rate would lose
// the exact runs. The problem needs its symbol table.
node_ptr HreltlDiscretizer_find_moving_rate(Hreltl_ptr problem);
// The same over one flat formula whose symbols `st` declares.
node_ptr HreltlDiscretizer_find_moving_rate_in(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula);
// While the environment holds this key, linear flows are abstracted with
// their strict movement over timed steps (see dravin_flow_hreltl_abstract_der).
#define HRELTL_STRICT_FLOWS_KEY "ehreltlstrictflows"
