// Requirements checks over a hybrid problem: a module hierarchy whose
// requirements are HRELTL formulas. Each check builds the property of its
// question. A problem with continuous variables, derivatives or event
// clocks becomes a hybrid network of one process (its flattened
// declarations, defines and constraints), compiled and translated
// hybrid -> discrete -> synchronous -> monolithic by the first check and
// reused by every later one whatever its code; the HRELTL model-checking
// wrapper checks the question on it (a k-zeno check left undecided is asked
// again on the direct discretisation of the question). A plain LTL problem
// gets the verdicts of discrete time. Without a model the checks run on the
// source-to-monolithic translation of the model the hybrid front end holds.
// The verdict and the witness, over the problem's names, come back in the
// returned property.
//   create -> first check builds or takes the translation -> later checks
//   reuse it -> destroy
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Set_TAG* Set_t;
typedef struct DravinReqan_TAG* DravinReqan_ptr;

enum DravinReqanCode {
  DRAVIN_REQAN_DEFAULT = 2,
  DRAVIN_REQAN_KZENO = 3,
  DRAVIN_REQAN_SMT_BMC = 4,
  DRAVIN_REQAN_SMT_SBMC = 5,
  DRAVIN_REQAN_BDD = 6,
};

// The model is borrowed. Without one, the checks other than BDD run on the
// source-to-monolithic translation of the model the hybrid front end holds
// (formulas over its names).
DravinReqan_ptr DravinReqan_create(TarvoEnv_ptr env, HrcNode_ptr model, int fragment);
void DravinReqan_destroy(DravinReqan_ptr self);

// Which route a check of a problem with a model takes, for the tests that
// compare them. By default a problem with continuous variables,
// derivatives or event clocks goes through the chain (an undecided k-zeno
// check asked again directly) and a plain LTL problem is read in discrete
// time. DIRECT discretises the question of the former as one HRELTL
// formula over the problem; CHAIN takes every problem through the chain,
// plain LTL ones read in hybrid time, and asks nothing again.
enum { DRAVIN_REQAN_ROUTE_DEFAULT = 0, DRAVIN_REQAN_ROUTE_DIRECT = 1, DRAVIN_REQAN_ROUTE_CHAIN = 2 };
void DravinReqan_set_route(DravinReqan_ptr self, int route);

// Each returns a new property the caller owns, whose status is True when
// the requirements are inconsistent, the possibility impossible or the
// assertion entailed, False with a witness (counterexample) trace
// otherwise, Unchecked when undecided within "bmc_length" (the bound of
// bounded model checking and of the k-zeno search). DEFAULT and KZENO use
// the k-zeno check, SMT_BMC bounded model checking with every loopback,
// SMT_SBMC simple bounded model checking, BDD the BDD LTL check of a
// problem without continuous variables.
Prop_ptr DravinReqan_check_consistency(DravinReqan_ptr self, Set_t formulas, int code);
Prop_ptr DravinReqan_check_possibility(DravinReqan_ptr self, Set_t formulas, Prop_ptr possibility, int code);
Prop_ptr DravinReqan_check_assertion(DravinReqan_ptr self, Set_t formulas, Prop_ptr assertion, int code);

// Verdict lines on the output stream; 1 when the property has the error
// status, else 0.
int DravinReqan_show_consistency_result(DravinReqan_ptr self, Prop_ptr prop);
int DravinReqan_show_possibility_result(DravinReqan_ptr self, Prop_ptr prop);
int DravinReqan_show_assertion_result(DravinReqan_ptr self, Prop_ptr prop);
