// The engines of the requirements checks, in two tables that every layer
// choosing an engine reads: the proxy's algorithm codes (what each one is
// called, the encoding layer it runs on, what the timed and hybrid proxies
// make of it) and the engines of the contract commands (their codes, their
// -a names in each time domain, and the proxy code each kind of check runs
// them with). Adding an engine is a row here and the code that runs it.
#pragma once

// The algorithm codes of the requirements-analysis proxy.
enum ReqanProxyAlg {
  REQAN_PROXY_ALG_DEFAULT = 2,
  REQAN_PROXY_ALG_SMT_BMC = 3,
  REQAN_PROXY_ALG_SMT_SBMC = 4,
  REQAN_PROXY_ALG_SMT_IC3 = 5,
  REQAN_PROXY_ALG_KZENO = 6,
  REQAN_PROXY_ALG_SAT_BMC = 7,
  REQAN_PROXY_ALG_SAT_KLIVE = 8,
  REQAN_PROXY_ALG_BDD = 9,
};

// What a timed proxy runs a code as (on the SMT translation of the problem).
enum ReqanTimedEngine { REQAN_TIMED_NONE = 0, REQAN_TIMED_IC3 = 1, REQAN_TIMED_BMC = 2 };

struct ReqanProxyAlgRow {
  int code;
  const char* name;         // ReqanProxyAlg_to_string; null: not a check engine
  int layer;                // the proxy layer it is set up on (REQAN_PROXY_LAYER_*)
  int timed;                // ReqanTimedEngine
  const char* timed_missing;   // the engine a timed proxy lacks, when `timed` is none
  int hybrid;               // the hybrid analysis code (DRAVIN_REQAN_*), 0: none
  const char* hybrid_missing;  // the engine a hybrid proxy lacks, when `hybrid` is 0
};

// The row of a proxy code; null for a code without one.
const ReqanProxyAlgRow* ReqanProxyAlg_row(int code);

// The engine codes of the contract commands (the values of their -a
// option), also the codes of the hybrid satisfiability check.
enum ZelkAlg {
  ZELK_ALG_BMC = 0,
  ZELK_ALG_BDD = 3,
  ZELK_ALG_AUTO = 4,
  ZELK_ALG_IC3 = 5,
  ZELK_ALG_KZENO = 7,
};
// A missing entry of ZelkEngine::parsed and ZelkEngine::timed_as.
enum { ZELK_ALG_NONE = -1 };

// Time domains, in the order of the contract layer's time-domain codes
// (discrete 0, hybrid 1, timed 2).
enum { ZELK_ENGINE_DOMAINS = 3 };

struct ZelkEngine {
  int code;                 // ZelkAlg
  const char* option;       // its value of -a
  // The code -a with `option` gives in each time domain (discrete, hybrid,
  // timed); ZELK_ALG_NONE where -a does not offer it.
  int parsed[ZELK_ENGINE_DOMAINS];
  bool fault_tree[ZELK_ENGINE_DOMAINS];  // offered by the fault-tree command
  int timed_as;             // the engine a timed check runs instead; none: refused
  bool finite_only;         // decides finite-state problems only
  // Proxy codes of a consistency, possibility or entailment check: on a
  // finite discrete problem, and on one that needs the SMT solver.
  int check_sat;
  int check_smt;
  int satisfiability;       // of the hybrid satisfiability check
  // Proxy codes of a parameter region (0: the engine computes none).
  int region_sat;
  int region_smt;
};

// The engines in the order -a lists them.
const ZelkEngine* ZelkEngine_table(int* count);
// The row of an engine code; null for a code without one.
const ZelkEngine* ZelkEngine_of(int code);
// Whether the engine of `code` decides finite-state problems only.
bool ZelkEngine_is_finite_only(int code);
