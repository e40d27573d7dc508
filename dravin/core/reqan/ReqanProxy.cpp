// The requirements-analysis front. A discrete proxy installs its flat
// problem in the environment (symbol table, flat hierarchy, an FSM builder
// of its own, encodings, machines), runs the BDD or SAT requirements checks
// and takes all of it out again; whatever the caller had under those keys
// waits aside meanwhile. A timed proxy installs its flat problem and
// decides it on the untimed translation; a hybrid proxy hands its checks to
// the hybrid requirements analysis and installs nothing.
#include "dravin/core/reqan/ReqanProxy.h"
#include "dravin/core/reqan/DravinReqan.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/hrc/dumpers/HrcDumperLumo.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"

#include <cstring>
#include <utility>
#include <vector>

#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

// Layout: the fields of the front, then what it keeps for the environment
// while set up (the caller's values under the keys it takes over, and the
// model reader's parse tree).
struct ReqanProxy_TAG : EnvObject_TAG {
  DravinReqan_ptr hybrid_analysis;  // hybrid proxies only
  void* language;         // FlatHierarchy (discrete, timed) or HrcNode (hybrid)
  int type;
  int layers;             // the base bit stays once set: the proxy then owns a flat problem
  bool installed;         // the base set-up is in the environment (until the next reset)
  SymbTable_ptr saved_st;
  int fragment;
  bool empty_fsm;

  int max_frames;    // limits of the SMT IC3 engine, 0 for none (ReqanProxy_set_ic3_limits)
  int max_k;
  std::vector<std::pair<const char*, void*>>* saved_values;
  node_ptr saved_parse_tree;
};

namespace {

TarvoEnv_ptr env_of(const ReqanProxy_TAG* self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

// The keys the set-up takes over besides the symbol table.
const char* const kTakenKeys[] = {ENV_FLAT_HIERARCHY, ENV_FSM_BUILDER, ENV_BOOL_ENCODER, ENV_BDD_ENCODER,
                                  ENV_BE_ENCODER,     ENV_TRUX_ENCODER, ENV_SEXP_FSM,   ENV_BOOL_FSM,
                                  ENV_BDD_FSM,        ENV_BE_FSM};

// Where the model of a hybrid proxy is written.
const char* const kProxyLog = "zelk.log";

const char* type_name(int type)
{
  switch (type) {
    case REQAN_PROXY_DISCRETE: return "discrete";
    case REQAN_PROXY_HYBRID: return "hybrid";
    case REQAN_PROXY_TIMED: return "timed";
    default: UTILS_UNREACHABLE();
  }
}

const char* fragment_name(int fragment)
{
  switch (fragment) {
    case REQAN_LANGUAGE_DEFAULT: return "default";
    case REQAN_LANGUAGE_HRELTL: return "HRELTL";
    case REQAN_LANGUAGE_SMT_LTL: return "SMT LTL";
    case REQAN_LANGUAGE_LTL: return "LTL";
    default: UTILS_UNREACHABLE();
  }
}

[[noreturn]] void no_engine(const ReqanProxy_TAG* self)
{
  Reqan_engine_not_available(env_of(self), self->type == REQAN_PROXY_TIMED ? "timed" : "hybrid");
}

// The layer of the inputs that booleanizing non-deterministic assignments
// introduces.
const char* const kDetermLayer = "determ";

// The machines of a check, in the order of their dependencies.
void destroy_machines(TarvoEnv_ptr env)
{
  if (auto m = (BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM)) BddFsm_destroy(m);
  if (auto m = (BeFsm_ptr)TarvoEnv_remove_value(env, ENV_BE_FSM)) BeFsm_destroy(m);
  if (auto m = (BoolSexpFsm_ptr)TarvoEnv_remove_value(env, ENV_BOOL_FSM)) BoolSexpFsm_destroy(m);
  if (auto m = (SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM)) SexpFsm_destroy(m);
}

void commit_default_layers(TarvoEnv_ptr env, SymbTable_ptr st, const char* engine_key)
{
  array_t* names = SymbTable_get_class_layer_names(st, nullptr);
  auto bool_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  auto bdd_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto engine_enc = engine_key != nullptr ? (BaseEnc_ptr)TarvoEnv_get_value(env, engine_key) : nullptr;
  for (int i = 0; names != nullptr && i < array_count(names); ++i) {
    const char* name = array_fetch(const char*, names, i);
    for (BaseEnc_ptr enc : {bool_enc, bdd_enc, engine_enc}) {
      if (enc != nullptr && !BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
    }
  }
}

void base_set_up(ReqanProxy_TAG* self)
{
  TarvoEnv_ptr env = env_of(self);
  auto fh = (FlatHierarchy_ptr)self->language;
  self->saved_st = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE)
                                                           : nullptr;
  // The caller's model, if one is built, waits aside with its machines.
  // The list is made at the first set-up and emptied by each reset.
  if (self->saved_values == nullptr) self->saved_values = new std::vector<std::pair<const char*, void*>>();
  for (const char* key : kTakenKeys) {
    if (TarvoEnv_has_value(env, key)) self->saved_values->emplace_back(key, TarvoEnv_remove_value(env, key));
  }
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, FlatHierarchy_get_symb_table(fh));
  TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, fh);
  // Machines cached by a builder hold BDDs: the proxy's builder goes away
  // with its BDDs at the reset.
  FsmBuilder_ptr builder = FsmBuilder_create(env);
  TarvoEnv_set_value(env, ENV_FSM_BUILDER, builder);
  if (!self->empty_fsm) {
    TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
  }
  // The flattener must not see the modules of a model the user read.
  self->saved_parse_tree = parsed_tree;
  parsed_tree = nullptr;
  CompileFlatten_init_flattener(env);
  self->layers |= REQAN_PROXY_LAYER_BASE;
  self->installed = true;
}

void encodings_set_up(ReqanProxy_TAG* self)
{
  TarvoEnv_ptr env = env_of(self);
  if (TarvoEnv_has_value(env, ENV_BOOL_ENCODER)) return;  // made by an earlier layer
  OptsHandler_ptr opts = OptsHandler_of(env);
  Enc_init_bool_encoding(env);
  TraceMgr_register_evaluator((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), BaseEvaluator_create());
  set_bdd_static_order_heuristics(opts, BDD_STATIC_ORDER_HEURISTICS_NONE);
  Enc_init_bdd_encoding(env, get_input_order_file(opts));
  self->layers |= REQAN_PROXY_LAYER_BDD;
}

int bound_of(TarvoEnv_ptr env) { return get_bmc_pb_length(OptsHandler_of(env)); }

int loop_of(TarvoEnv_ptr env)
{
  Outcome outcome = OUTCOME_SUCCESS;
  return Bmc_Utils_ConvertLoopFromString(get_bmc_pb_loop(OptsHandler_of(env)), &outcome);
}

void require_discrete(const ReqanProxy_TAG* self)
{
  if (self->type != REQAN_PROXY_DISCRETE) no_engine(self);
}

void proxy_finalize(Object_ptr object, void*)
{
  auto self = (ReqanProxy_TAG*)object;
  // A hybrid proxy installs nothing in the environment: its analysis runs
  // each check on a discrete proxy of its own.
  if (self->hybrid_analysis != nullptr) DravinReqan_destroy(self->hybrid_analysis);
  if (self->type == REQAN_PROXY_HYBRID && (self->layers & REQAN_PROXY_LAYER_BASE) != 0) {
    TarvoEnv_ptr env = env_of(self);
    if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) SymbTable_destroy((SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE));
    CompileFlatten_quit_flattener(env);
    parsed_tree = self->saved_parse_tree;
    if (self->saved_st != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, self->saved_st);
    // A fresh decision-diagram manager, unless the caller's model still
    // holds diagrams of the current one.
    if (!TarvoEnv_has_value(env, ENV_BDD_ENCODER) && !TarvoEnv_has_value(env, ENV_BDD_FSM) &&
        !TarvoEnv_has_value(env, ENV_FSM_BUILDER)) {
      Dd_quit(env);
      Dd_init(env);
    }
  }
  // A flat problem that was set up once belongs to the proxy.
  if (self->type != REQAN_PROXY_HYBRID && (self->layers & REQAN_PROXY_LAYER_BASE) != 0 && self->language != nullptr) {
    FlatHierarchy_destroy((FlatHierarchy_ptr)self->language);
  }
  delete self->saved_values;
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

}  // namespace

ReqanProxy_ptr ReqanProxy_create(TarvoEnv_ptr env, void* language, int type, int fragment, bool empty_fsm)
{
  if (type != REQAN_PROXY_DISCRETE && type != REQAN_PROXY_HYBRID && type != REQAN_PROXY_TIMED) UTILS_UNREACHABLE();
  (void)fragment_name(fragment);  // an unknown fragment is an impossible case
  auto self = new ReqanProxy_TAG();
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = proxy_finalize;
  self->hybrid_analysis = nullptr;
  self->language = language;
  self->type = type;
  self->layers = REQAN_PROXY_LAYER_CREATED;
  self->installed = false;
  self->saved_st = nullptr;
  self->fragment = fragment;
  self->empty_fsm = empty_fsm;
  self->max_frames = 0;
  self->max_k = 0;
  self->saved_values = nullptr;
  self->saved_parse_tree = nullptr;
  if (type == REQAN_PROXY_HYBRID && language != nullptr && empty_fsm) {
    auto hrc = (HrcNode_ptr)language;
    HrcNode_replace_init_exprs(hrc, Olist_create());
    HrcNode_replace_trans_exprs(hrc, Olist_create());
    HrcNode_replace_invar_exprs(hrc, Olist_create());
  }
  if (type == REQAN_PROXY_HYBRID) self->hybrid_analysis = DravinReqan_create(env, (HrcNode_ptr)language, fragment);
  return self;
}

void ReqanProxy_destroy(ReqanProxy_ptr self) { Object_destroy(OBJECT(self), nullptr); }

int ReqanProxy_set_up(ReqanProxy_ptr self, int layer)
{
  if (layer != REQAN_PROXY_LAYER_SMT && layer != REQAN_PROXY_LAYER_SAT && layer != REQAN_PROXY_LAYER_BDD) {
    UTILS_UNREACHABLE();
  }
  if ((self->layers & layer) != 0) return 0;
  if (self->type == REQAN_PROXY_HYBRID) {
    // The hybrid analysis runs each check on discrete proxies of its own;
    // meanwhile the environment holds a fresh symbol table of the extended
    // language, which the destruction removes.
    if ((self->layers & REQAN_PROXY_LAYER_BASE) == 0) {
      TarvoEnv_ptr env = env_of(self);
      self->saved_st =
          TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE) : nullptr;
      TarvoEnv_set_value(env, ENV_SYMB_TABLE, KavriSymbTable_create(env));
      self->saved_parse_tree = parsed_tree;
      parsed_tree = nullptr;
      CompileFlatten_init_flattener(env);
      self->layers |= REQAN_PROXY_LAYER_BASE;
    }
    return 0;
  }
  TarvoEnv_ptr env = env_of(self);
  if (self->type == REQAN_PROXY_TIMED) {
    // Timed problems are decided on their discrete translation, which has
    // an environment and encodings of its own: only the model is installed.
    if (layer != REQAN_PROXY_LAYER_SMT) no_engine(self);
    const int domain = TarvoEnv_has_value(env, "env_time_domain_type")
                           ? (int)(intptr_t)TarvoEnv_get_value(env, "env_time_domain_type")
                           : 1;
    if (domain != 2 && domain != 3) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "The timed model cannot be translated into a discrete one.\n");
    }
    if (!self->installed) base_set_up(self);
    // A failed translation is an error, not a return code: the callers go
    // on to their checks, and the timed consistency check of the refused
    // requests in tests/dravin/core/reqan/ReqanProxy_test.cpp then ran on no
    // translation and ended in the internal error "Invalid property type".
    if (TimePkg_setup_time(env) != 0) {
      ReqanProxy_reset(self);
      ErrorMgr_rpterr(ErrorMgr_of(env), "The timed model cannot be translated into a discrete one.\n");
    }
    self->layers |= REQAN_PROXY_LAYER_SMT;
    return 0;
  }
  if (!self->installed) base_set_up(self);
  encodings_set_up(self);
  auto fh = (FlatHierarchy_ptr)self->language;
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (layer == REQAN_PROXY_LAYER_SMT) {
    // The SMT encoding over the BDD encoding, with an evaluator of trace
    // values through it; no machine of decision diagrams is built, since
    // infinite domains have none.
    Trux_init_trux_encoding(env);
    auto trux = (TruxEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER);
    TraceMgr_register_evaluator((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR),
                                (BaseEvaluator_ptr)TruxEvaluator_create(trux));
    self->layers |= REQAN_PROXY_LAYER_SMT;
    commit_default_layers(env, st, ENV_TRUX_ENCODER);
  } else if (layer == REQAN_PROXY_LAYER_SAT) {
    Be_Init();
    Enc_init_be_encoding(env);
    SBmc_Init(env);
    self->layers |= REQAN_PROXY_LAYER_SAT;
    commit_default_layers(env, st, ENV_BE_ENCODER);
    if (!self->empty_fsm) {
      // Non-deterministic assignments (init(s) := {TRUE, FALSE}) are
      // booleanized through fresh input variables of a determinization
      // layer, which the encodings then take like the model's own; without
      // the layer the booleanization of such a model ends the program.
      SymbLayer_ptr determ = SymbTable_get_layer(st, kDetermLayer);
      if (determ == nullptr) {
        determ = SymbTable_create_layer(st, kDetermLayer, SYMB_LAYER_POS_BOTTOM);
        SymbTable_layer_add_to_class(st, kDetermLayer, "Artifacts Class");
      }
      BoolSexpFsm_ptr bool_fsm = FsmBuilder_create_boolean_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh), bdd_enc,
                                                                    determ);
      for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_BE_ENCODER}) {
        auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
        if (enc != nullptr && !BaseEnc_layer_occurs(enc, kDetermLayer)) BaseEnc_commit_layer(enc, kDetermLayer);
      }
      TarvoEnv_set_value(env, ENV_BOOL_FSM, bool_fsm);
      TarvoEnv_set_value(env, ENV_BE_FSM,
                         BeFsm_create_from_sexp_fsm((BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER), bool_fsm));
    }
  } else {
    commit_default_layers(env, st, nullptr);
    if (!self->empty_fsm) {
      TarvoEnv_set_value(env, ENV_BDD_FSM,
                         FsmBuilder_create_bdd_fsm(builder, bdd_enc, (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM),
                                                   (TransType)get_partition_method(OptsHandler_of(env))));
    }
  }
  return 0;
}

int ReqanProxy_reset(ReqanProxy_ptr self)
{
  if (self->type == REQAN_PROXY_HYBRID || !self->installed) return 0;
  TarvoEnv_ptr env = env_of(self);
  // A timed proxy leaves the untimed translation in place: the next timed
  // set-up replaces it.
  if (self->type == REQAN_PROXY_DISCRETE && (self->layers & REQAN_PROXY_LAYER_SMT) != 0) {
    // The trace manager's evaluator reads through the SMT encoding: the
    // plain one takes its place before the encoding goes.
    TraceMgr_register_evaluator((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), BaseEvaluator_create());
    Trux_quit_encodings(env);
    Parvend_init(env);
  }
  if ((self->layers & REQAN_PROXY_LAYER_SAT) != 0) {
    auto be = (BaseEnc_ptr)TarvoEnv_remove_value(env, ENV_BE_ENCODER);
    SBmc_Quit(env);
    Be_Quit();
    if (be != nullptr) BaseEnc_destroy(be);
  }
  if (auto bdd = (BddEnc_ptr)TarvoEnv_remove_value(env, ENV_BDD_ENCODER)) BddEnc_destroy(bdd);
  if (auto benc = (BoolEnc_ptr)TarvoEnv_remove_value(env, ENV_BOOL_ENCODER)) BoolEnc_destroy(benc);
  // Then the machines of the check and the builder that cached them.
  destroy_machines(env);
  if (TarvoEnv_has_value(env, ENV_FSM_BUILDER)) FsmBuilder_destroy((FsmBuilder_ptr)TarvoEnv_remove_value(env, ENV_FSM_BUILDER));
  // The flat problem stays with the proxy (destroyed with it), so that a
  // later set-up can install it again.
  TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY);
  TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  CompileFlatten_quit_flattener(env);
  parsed_tree = self->saved_parse_tree;
  if (self->saved_st != nullptr) TarvoEnv_set_value(env, ENV_SYMB_TABLE, self->saved_st);
  self->saved_st = nullptr;
  bool caller_bdds = false;
  for (auto& [key, value] : *self->saved_values) {
    TarvoEnv_set_value(env, key, value);
    caller_bdds = caller_bdds || strcmp(key, ENV_BDD_ENCODER) == 0 || strcmp(key, ENV_BDD_FSM) == 0 ||
                  strcmp(key, ENV_FSM_BUILDER) == 0;
  }
  self->saved_values->clear();
  // A fresh decision-diagram manager drops every BDD of the check, unless
  // the caller's model (put aside above) still lives in the current one.
  if (!caller_bdds) {
    Dd_quit(env);
    Dd_init(env);
  }
  // Nothing is set up any more: the next set-up starts from the base.
  self->installed = false;
  self->layers &= REQAN_PROXY_LAYER_CREATED | REQAN_PROXY_LAYER_BASE;
  return 0;
}

/* -------------------------------------------------------------- checks */

namespace {

enum class Question { kConsistency, kPossibility, kAssertion };

// A question of a timed problem, decided on its discrete translation: SMT
// bounded model checking (bounded by bmc_length), or SMT IC3 (the default);
// the k-zeno engine is not in this version.
Prop_ptr ask_timed(ReqanProxy_ptr self, Question q, Set_t formulas, Prop_ptr p, int algorithm)
{
  TarvoEnv_ptr env = env_of(self);
  const ReqanProxyAlgRow* row = ReqanProxyAlg_row(algorithm);
  const bool bmc = row != nullptr && row->timed == REQAN_TIMED_BMC;
  const bool ic3 = row != nullptr && row->timed == REQAN_TIMED_IC3;
  if (!bmc && !ic3) Reqan_engine_not_available(env, row != nullptr ? row->timed_missing : "timed");
  ReqanProxy_set_up(self, REQAN_PROXY_LAYER_SMT);
  const bool e = self->empty_fsm;
  const int bound = bound_of(env);
  switch (q) {
    case Question::kConsistency: return TimedReqan_check_consistency(env, formulas, e, ic3, bmc, bound);
    case Question::kAssertion: return TimedReqan_check_assertion(env, formulas, p, e, ic3, bmc, bound);
    default: return TimedReqan_check_possibility(env, formulas, p, e, ic3, bmc, bound);
  }
}

// Asks a question of a discrete problem with the engine the algorithm names;
// `p` is the possibility or the assertion.
Prop_ptr ask(ReqanProxy_ptr self, Question q, Set_t formulas, Prop_ptr p, int algorithm,
             const PrenvoZenoOpts* kzeno_opts)
{
  TarvoEnv_ptr env = env_of(self);
  if (self->type == REQAN_PROXY_TIMED) return ask_timed(self, q, formulas, p, algorithm);
  if (self->type == REQAN_PROXY_HYBRID) {
    const ReqanProxyAlgRow* row = ReqanProxyAlg_row(algorithm);
    if (row == nullptr || row->hybrid == 0) {
      Reqan_engine_not_available(env, row != nullptr ? row->hybrid_missing : "hybrid SAT BMC");
    }
    const int code = row->hybrid;
    switch (q) {
      case Question::kConsistency: return DravinReqan_check_consistency(self->hybrid_analysis, formulas, code);
      case Question::kAssertion: return DravinReqan_check_assertion(self->hybrid_analysis, formulas, p, code);
      default: return DravinReqan_check_possibility(self->hybrid_analysis, formulas, p, code);
    }
  }
  require_discrete(self);
  const bool e = self->empty_fsm;
  const bool consistency = q == Question::kConsistency, assertion = q == Question::kAssertion;
  switch (algorithm) {
    case REQAN_PROXY_ALG_DEFAULT:
    case REQAN_PROXY_ALG_SMT_IC3: {
      // The LTL defaults, with the caller's limits when there are some (an
      // invariant check reads only the frames of them).
      Ic3TruxOpts limited;
      Ic3_truxic3_opts_init_ltl(&limited, env);
      if (self->max_frames > 0 || self->max_k > 0) {
        limited.max_frames = self->max_frames;
        limited.klive_max_k = self->max_k;
        limited.bmc_max_k = self->max_k;
      }
      Ic3TruxOpts* o = &limited;
      TruxEnc_ptr trux = Trux_get_trux_encoding(env);
      if (consistency) return Reqan_check_consistency_ic3_smt(env, trux, formulas, e, o);
      if (assertion) return Reqan_check_assertion_ic3_smt(env, trux, formulas, p, e, o);
      return Reqan_check_possibility_ic3_smt(env, trux, formulas, p, e, o);
    }
    case REQAN_PROXY_ALG_SMT_BMC:
    case REQAN_PROXY_ALG_SMT_SBMC: {
      ReqanOptTrux o;
      ReqanOptTrux_init(&o, env);
      TruxEnc_ptr trux = Trux_get_trux_encoding(env);
      if (consistency) return Reqan_check_consistency_trux(env, trux, formulas, o, e);
      if (assertion) return Reqan_check_assertion_trux(env, trux, formulas, p, o, e);
      return Reqan_check_possibility_trux(env, trux, formulas, p, o, e);
    }
    case REQAN_PROXY_ALG_KZENO:
      if (consistency) return Reqan_check_consistency_kzeno(env, formulas, e, nullptr, kzeno_opts);
      if (assertion) return Reqan_check_assertion_kzeno(env, formulas, p, e, nullptr, kzeno_opts);
      return Reqan_check_possibility_kzeno(env, formulas, p, e, nullptr, kzeno_opts);
    case REQAN_PROXY_ALG_SAT_BMC: {
      const int bound = bound_of(env), loop = loop_of(env);
      if (consistency) return Reqan_check_consistency_sbmc(env, formulas, bound, loop, e);
      if (assertion) return Reqan_check_assertion_sbmc(env, formulas, p, bound, loop, e);
      return Reqan_check_possibility_sbmc(env, formulas, p, bound, loop, e);
    }
    case REQAN_PROXY_ALG_BDD:
      if (consistency) return Reqan_check_consistency_bdd(env, formulas, e);
      if (assertion) return Reqan_check_assertion_bdd(env, formulas, p, e);
      return Reqan_check_possibility_bdd(env, formulas, p, e);
    default: UTILS_UNREACHABLE();
  }
}

}  // namespace

void ReqanProxy_set_ic3_limits(ReqanProxy_ptr self, int max_frames, int max_k)
{
  self->max_frames = max_frames > 0 ? max_frames : 0;
  self->max_k = max_k > 0 ? max_k : 0;
}

Prop_ptr ReqanProxy_check_consistency(ReqanProxy_ptr self, Set_t formulas, int algorithm,
                                      const PrenvoZenoOpts* kzeno_opts)
{
  return ask(self, Question::kConsistency, formulas, nullptr, algorithm, kzeno_opts);
}

Prop_ptr ReqanProxy_check_possibility(ReqanProxy_ptr self, Set_t formulas, Prop_ptr possibility, int algorithm,
                                      const PrenvoZenoOpts* kzeno_opts)
{
  return ask(self, Question::kPossibility, formulas, possibility, algorithm, kzeno_opts);
}

Prop_ptr ReqanProxy_check_assertion(ReqanProxy_ptr self, Set_t formulas, Prop_ptr assertion, int algorithm,
                                    const PrenvoZenoOpts* kzeno_opts)
{
  return ask(self, Question::kAssertion, formulas, assertion, algorithm, kzeno_opts);
}

node_ptr ReqanProxy_get_param_region(ReqanProxy_ptr self, Set_t formulas, Olist_ptr params, int algorithm)
{
  TarvoEnv_ptr env = env_of(self);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (self->type == REQAN_PROXY_TIMED) {
    StreamMgr_print_output(streams, "Reqan param for timed is not supported yet\n");
    return nullptr;
  }
  if (self->type == REQAN_PROXY_HYBRID) {
    StreamMgr_print_output(streams, "Reqan param for hybrid is not supported yet\n");
    return nullptr;
  }
  const bool e = self->empty_fsm;
  switch (algorithm) {
    case REQAN_PROXY_ALG_SMT_BMC: return Reqan_get_param_region_bmc(env, formulas, params, e, true);
    case REQAN_PROXY_ALG_SAT_BMC: return Reqan_get_param_region_bmc(env, formulas, params, e, false);
    case REQAN_PROXY_ALG_SMT_IC3: return Reqan_get_param_region_klive(env, formulas, params, e, true);
    case REQAN_PROXY_ALG_SAT_KLIVE: return Reqan_get_param_region_klive(env, formulas, params, e, false);
    default: StreamMgr_print_output(streams, "Algorithm %d not supported yet\n", algorithm); return nullptr;
  }
}

/* ----------------------------------------------------------- accessors */

SymbTable_ptr ReqanProxy_get_symb_table(const ReqanProxy_ptr self)
{
  if (self->language == nullptr) return nullptr;
  if (self->type == REQAN_PROXY_HYBRID) return HrcNode_get_symbol_table((HrcNode_ptr)self->language);
  return FlatHierarchy_get_symb_table((FlatHierarchy_ptr)self->language);
}

void* ReqanProxy_get_language(const ReqanProxy_ptr self) { return self->language; }
bool ReqanProxy_is_empty_fsm(const ReqanProxy_ptr self) { return self->empty_fsm; }
int ReqanProxy_get_type(const ReqanProxy_ptr self) { return self->type; }
int ReqanProxy_get_layers(const ReqanProxy_ptr self) { return self->layers; }

void ReqanProxy_print(const ReqanProxy_ptr self, FILE* out)
{
  TarvoEnv_ptr env = env_of(self);
  fprintf(out, "\nBegin printing ReqanProxy instance %p\n", (void*)self);
  fprintf(out, "Type             : %s\n", type_name(self->type));
  fprintf(out, "Language fragment: %s\n", fragment_name(self->fragment));
  fprintf(out, "Empty FSM        : %s\n", self->empty_fsm ? "true" : "false");
  fprintf(out, "Begin printing FSM:\n\n");
  if (self->type == REQAN_PROXY_DISCRETE && self->language != nullptr) {
    auto fh = (FlatHierarchy_ptr)self->language;
    SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
    OptsHandler_ptr opts = OptsHandler_of(env);
    // The model is written in full, without shared subexpressions.
    const bool dag = opt_is_daggifier_enabled(opts);
    if (dag) opt_disable_daggifier(opts);
    Compile_WriteFlattenModel(env, out, st, SymbTable_get_class_layer_names(st, nullptr), "MODULE main", fh, false);
    if (dag) opt_enable_daggifier(opts);
  } else if (self->type == REQAN_PROXY_HYBRID && self->language != nullptr) {
    // The hybrid model goes, in the hybrid language, to the log file of the
    // working directory: the given stream may be that file, and is moved to
    // its end after the model.
    fflush(out);
    if (FILE* log = fopen(kProxyLog, "a")) {
      // A plain hierarchy (no flows, events or urgency) is written by the
      // same walk: it may still declare continuous variables, which only
      // the hybrid language can write.
      auto hrc = (HrcNode_ptr)self->language;
      HrcDumperLumo_ptr dumper = HrcDumperLumo_create(env, log);
      DravinHrc_DumpModel(DRAVIN_HRC_NODE(hrc), (HrcDumper_ptr)dumper);
      HrcDumperLumo_destroy(dumper);  // closes the file
    }
    fseek(out, 0, SEEK_END);
  } else if (self->type == REQAN_PROXY_TIMED) {
    fprintf(out, "-- the model of a timed problem is not printed\n");
  }
  fprintf(out, "End printing FSM\n");
  fprintf(out, "End printing ReqanProxy\n\n");
}

const char* ReqanProxyAlg_to_string(int algorithm)
{
  const ReqanProxyAlgRow* row = ReqanProxyAlg_row(algorithm);
  if (row == nullptr || row->name == nullptr) UTILS_UNREACHABLE();
  return row->name;
}
