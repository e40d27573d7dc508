#include "zelk/core/reqan/ZelkSat.h"

#include <string>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileBuild.h"
#include "tarvo/core/compile/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/bmc/bmcUtils.h"
#include "tarvo/core/compile/compileBEval.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

// Tables of finished checks: traces keep pointing into them, so they live
// as long as the environment.
const char* const kKeptTables = "ezelksattables";

void keep_table(TarvoEnv_ptr env, SymbTable_ptr st)
{
  auto kept = (Olist_ptr)TarvoEnv_get_value(env, kKeptTables);
  if (kept == nullptr) {
    kept = Olist_create();
    TarvoEnv_set_value(env, kKeptTables, kept);
  }
  Olist_append(kept, st);
}

[[noreturn]] void not_available(TarvoEnv_ptr env, const char* engine)
{
  StreamMgr_print_error(StreamMgr_of(env), "Error: the %s engine is not available in this version\n", engine);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// next(e) of the contract language as the LTL next-time operator X e: the
// value of e one step later on the path.
node_ptr next_to_x(NodeMgr_ptr nodes, node_ptr e)
{
  if (e == nullptr || node_is_leaf(e)) return e;
  const int t = node_get_type(e);
  if (t == ATOM || t == DOT || t == ARRAY || t == BIT) return e;
  node_ptr l = next_to_x(nodes, car(e));
  node_ptr r = next_to_x(nodes, cdr(e));
  if (t == NEXT) return NodeMgr_find_node(nodes, OP_NEXT, l, nullptr);
  if (l == car(e) && r == cdr(e)) return e;
  return NodeMgr_find_node(nodes, t, l, r);
}

const char* const kSwapped[] = {ENV_SYMB_TABLE, ENV_FLAT_HIERARCHY, ENV_BOOL_ENCODER, ENV_BDD_ENCODER,
                                ENV_BE_ENCODER,  ENV_SEXP_FSM,       ENV_BOOL_FSM,     ENV_BDD_FSM,
                                ENV_BE_FSM};

// The values a check installs in the environment, saved and put back.
struct EnvSwap {
  TarvoEnv_ptr env;
  std::vector<std::pair<const char*, void*>> saved;
  EnvSwap(TarvoEnv_ptr e, SymbTable_ptr st, FlatHierarchy_ptr fh) : env(e)
  {
    // A model the user built stays untouched: its table, hierarchy,
    // encodings and machines are put aside for the check.
    for (const char* key : kSwapped) {
      saved.emplace_back(key, TarvoEnv_has_value(env, key) ? TarvoEnv_remove_value(env, key) : nullptr);
    }
    TarvoEnv_set_value(env, ENV_SYMB_TABLE, st);
    TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, fh);
  }
  ~EnvSwap()
  {
    if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    Enc_quit_encodings(env);
    for (const char* key : kSwapped) {
      if (TarvoEnv_has_value(env, key)) TarvoEnv_remove_value(env, key);
    }
    for (auto& [key, value] : saved) {
      if (value != nullptr) TarvoEnv_set_value(env, key, value);
    }
  }
};

// The BDD LTL checker on the problem: the property "not formula" holds
// exactly when the formula has no model.
int bdd_check(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr flat_formula)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool had_cex = opt_counter_examples(opts);
  set_counter_examples(opts);
  Prop_ptr prop = nullptr;
  FsmBuilder_ptr builder = nullptr;
  int status = -1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    EnvSwap swap(env, st, fh);
    CompileFlatten_init_flattener(env);  // the tableau modules are flattened
    Compile_encode_variables(env, nullptr, false);
    auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    builder = FsmBuilder_create(env);
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    BddFsm_ptr fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, (TransType)get_partition_method(opts));
    TarvoEnv_set_value(env, ENV_BDD_FSM, fsm);
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    prop = Prop_create_partial(env, ExprMgr_not(exprs, flat_formula), Prop_Ltl);
    Ltl_CheckLtlSpec(env, prop);
    status = Prop_get_status(prop);
  });
  CompileFlatten_quit_flattener(env);
  if (builder != nullptr) FsmBuilder_destroy(builder);
  if (prop != nullptr) Prop_destroy(prop);
  if (!had_cex) unset_counter_examples(opts);
  if (!ok) return -1;
  if (status == Prop_True) return 4;
  if (status == Prop_False) return 3;
  return -1;
}

// SAT bounded model checking up to the bound: a path of the problem on
// which the formula holds, or none up to the bound.
int bmc_check(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr flat_formula, int bound)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (FlatHierarchy_get_compassion(fh) != nullptr) not_available(env, "SAT bounded model checking with compassion");
  FsmBuilder_ptr builder = nullptr;
  BeFsm_ptr be_fsm = nullptr;
  BoolSexpFsm_ptr bool_fsm = nullptr;
  NodeList_ptr symbols = nullptr;
  BmcCheckResult r;
  int verdict = -1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    EnvSwap swap(env, st, fh);
    Compile_encode_variables(env, nullptr, false);
    Enc_init_be_encoding(env);
    BaseEnc_commit_layer((BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER), "model");
    auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    auto be_enc = (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
    builder = FsmBuilder_create(env);
    bool_fsm = FsmBuilder_create_boolean_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh), bdd_enc, nullptr);
    be_fsm = BeFsm_create_from_sexp_fsm(be_enc, bool_fsm);
    node_ptr f = Wff2Nnf(env, Compile_detexpr2bexpr(bdd_enc, flat_formula));
    array_t* layers = SymbTable_get_class_layer_names(st, "Model Class");
    symbols = SymbTable_get_layers_sf_i_vars(st, layers);
    r.trace_symbols = symbols;
    const int loop = Bmc_Utils_GetAllLoopbacks();
    int res;
    node_ptr justice = nullptr;
    for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
      justice = NodeMgr_cons(nodes_of(env), Compile_detexpr2bexpr(bdd_enc, car(l)), justice);
    }
    if (justice != nullptr) {
      res = Bmc_Check_Sbmc(be_fsm, bdd_enc, f, justice, bound, loop, true, "Zsat", &r);
    } else {
      res = Bmc_Check_Ltl(be_fsm, f, bound, loop, true, false, "Zsat", &r);
    }
    if (res != 0) not_available(env, "SAT solver");
    if (r.verdict == BMC_VERDICT_FALSE && r.trace != nullptr) {
      TraceMgr_register_trace(TraceMgr_of(env), r.trace);
      r.trace = nullptr;
      verdict = 3;
    } else if (r.verdict == BMC_VERDICT_FALSE) {
      verdict = -1;
    } else {
      verdict = 2;
    }
    BeFsm_destroy(be_fsm);
    be_fsm = nullptr;
  });
  if (be_fsm != nullptr) BeFsm_destroy(be_fsm);
  if (bool_fsm != nullptr) BoolSexpFsm_destroy(bool_fsm);
  if (builder != nullptr) FsmBuilder_destroy(builder);
  if (symbols != nullptr) NodeList_destroy(symbols);
  Bmc_CheckResult_clear(&r);
  (void)opts;
  return ok ? verdict : -1;
}

}  // namespace

void ZelkSat_check_engine_available(ZelkSpec_ptr spec, int algorithm)
{
  TarvoEnv_ptr env = env_of(spec);
  if (algorithm == ZELK_ALG_AUTO) algorithm = ZelkSpec_get_default_algorithm(spec);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  if (time == ZELK_TIME_HYBRID) not_available(env, algorithm == ZELK_ALG_IC3 ? "IC3" : "k-zeno");
  if (time == ZELK_TIME_TIMED) not_available(env, "timed");
  switch (algorithm) {
    case ZELK_ALG_BDD: return;
    case ZELK_ALG_BMC:
      if (ZelkSpec_is_parvend_required(spec)) not_available(env, "SMT bounded model checking");
      return;
    case ZELK_ALG_IC3: not_available(env, "IC3");
    case ZELK_ALG_KZENO: not_available(env, "k-zeno");
    default: UTILS_UNREACHABLE();
  }
}

int ZelkSat_check_satisfiability(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int algorithm,
                                 int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ZelkSat_check_engine_available(spec, algorithm);
  if (algorithm == ZELK_ALG_AUTO) algorithm = ZelkSpec_get_default_algorithm(spec);
  if (kind == ZELK_SAT_REFINEMENT_PROBLEM) formula = ZelkAsync_add_gf_not_stutter(component, formula);

  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  const bool built = ErrorMgr_protect(errors, [&] {
    switch (kind) {
      case ZELK_SAT_REFINEMENT_PROBLEM: hrc = Zelk2Hrc_build_refinement_problem_hrc(tr); break;
      case ZELK_SAT_ARCHITECTURE_PROBLEM: hrc = Zelk2Hrc_get_hrc_node(tr, false); break;
      case ZELK_SAT_INTERFACE_PROBLEM: hrc = Zelk2Hrc_build_interface_problem_hrc(tr); break;
      default: UTILS_UNREACHABLE();
    }
  });
  Zelk2Hrc_destroy(tr);
  if (!built) ErrorMgr_tarvo_exit(errors, 1);

  // Engines run with the output stream detached: only the dumpers print.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  // An obligation whose product has no initial state is simply unsatisfiable.
  const bool tag_was_on = ErrorMgr_is_tag_enabled(errors, "fsm_init_empty");
  ErrorMgr_disable_tag(errors, "fsm_init_empty");
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  int verdict = -1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    node_ptr context = opt_zelk_old_smv_format(env)
                           ? nullptr
                           : CompileFlatten_concat_contexts(env, nullptr,
                                                            ZelkImplementation_get_module_instance_name(env, component));
    node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
    flat = next_to_x(nodes_of(env), flat);
    verdict = algorithm == ZELK_ALG_BDD ? bdd_check(env, st, fh, flat)
                                        : bmc_check(env, st, fh, flat, get_bmc_pb_length(OptsHandler_of(env)));
  });
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  if (tag_was_on) ErrorMgr_enable_tag(errors, "fsm_init_empty");
  HrcNode_destroy_recur(hrc);
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  keep_table(env, st);
  if (!ok || verdict < 0) {
    StreamMgr_print_error(streams, "Error in %s\n", "zelk_sat_check");
    ErrorMgr_tarvo_exit(errors, 1);
  }
  return verdict;
}
