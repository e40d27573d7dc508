// The contract layer's requests to the requirements-analysis front: the
// algorithm code of a contract check becomes a proxy set-up layer and a
// proxy algorithm, the request is logged, and the proxy's consistency,
// assertion or possibility check answers it.
#pragma once

typedef struct ReqanProxy_TAG* ReqanProxy_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Set_TAG* Set_t;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
struct PrenvoZenoOpts;

// Algorithm codes 0 (BMC), 3 (BDD), 5 (IC3) and 7 (k-zeno); the result is
// the property the proxy checked (the caller's).
Prop_ptr ZelkReqan_check_consistency(ReqanProxy_ptr proxy, Set_t requirements, int algorithm,
                                     const PrenvoZenoOpts* opts, ZelkSpec_ptr spec, ZelkComponent_ptr component);
Prop_ptr ZelkReqan_check_assertion(ReqanProxy_ptr proxy, Set_t requirements, Prop_ptr assertion, int algorithm,
                                   const PrenvoZenoOpts* opts, ZelkSpec_ptr spec, ZelkComponent_ptr component);
Prop_ptr ZelkReqan_check_possibility(ReqanProxy_ptr proxy, Set_t requirements, Prop_ptr possibility, int algorithm,
                                     const PrenvoZenoOpts* opts, ZelkSpec_ptr spec, ZelkComponent_ptr component);

// 5 (LTL) or 4 (SMT LTL) when BDD engines can check the specification,
// else 3 (HRELTL).
int ZelkReqan_get_language_fragment(ZelkSpec_ptr spec);
