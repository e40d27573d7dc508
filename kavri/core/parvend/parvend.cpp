// The SMT package's options and life cycle, and the build of the global
// SMT encoder of the loaded model.
#include "kavri/core/parvend/parvend.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/sim/truxSimulate.h"
#include "kavri/core/parvend/transc/TranscendentalPne.h"
#include "kavri/core/parvend/transc/TranscendentalPrinter.h"
#include "kavri/core/parvend/transc/TranscendentalWalkers.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

const char* const kNativeWords = "trux_native_word_support";
const char* const kDumpFormat = "trux_dump_format";
// Doubles as the marker that Parvend_init_opt has run: it is registered there with the value true,
// and a later call that finds it registered and true returns at once.
const char* const kOptionsDone = "__trux_options_initialized__";
const char* const kFracAsFloat = "trux_dump_frac_as_float";
// Registered by Parvend_init and dropped by Parvend_quit, unlike the options of Parvend_init_opt,
// so its setters and getter belong between those two calls.
const char* const kConstArrayExpand = "trux_constant_array_expand_type";

// The numbers are what get_trux_dump_format returns and set_trux_dump_format accepts, so the two
// must change together. The entry count is passed by hand as 2 at registration and has to follow
// the table.
const Opts_EnumRec kDumpFormats[] = {{"smtlib1", 1}, {"smtlib2", 2}};

// Text of a node as the environment's wff printer writes it. The C string is copied and freed
// here, so callers have nothing to release; a null result becomes an empty string.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

}  // namespace

bool set_trux_native_word_support(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, kNativeWords, true); }
bool unset_trux_native_word_support(OptsHandler_ptr opts)
{
  return OptsHandler_set_bool_option_value(opts, kNativeWords, false);
}
bool opt_trux_native_word_support(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, kNativeWords); }
bool set_trux_dump_frac_as_float(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, kFracAsFloat, true); }
bool unset_trux_dump_frac_as_float(OptsHandler_ptr opts)
{
  return OptsHandler_set_bool_option_value(opts, kFracAsFloat, false);
}
bool opt_trux_dump_frac_as_float(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, kFracAsFloat); }
bool set_trux_constant_array_expand_type(OptsHandler_ptr opts)
{
  return OptsHandler_set_bool_option_value(opts, kConstArrayExpand, true);
}
bool unset_trux_constant_array_expand_type(OptsHandler_ptr opts)
{
  return OptsHandler_set_bool_option_value(opts, kConstArrayExpand, false);
}
bool opt_trux_constant_array_expand_type(OptsHandler_ptr opts)
{
  return OptsHandler_get_bool_option_value(opts, kConstArrayExpand);
}
int get_trux_dump_format(OptsHandler_ptr opts) { return OptsHandler_get_enum_option_value(opts, kDumpFormat); }
// The option is written by name but read back by number: 2 is stored as "smtlib2" and
// get_trux_dump_format then yields 2. Any number other than 1 or 2 ends the program with exit
// status 4 instead of returning false.
bool set_trux_dump_format(OptsHandler_ptr opts, int format)
{
  if (format == 1) return OptsHandler_set_enum_option_value(opts, kDumpFormat, "smtlib1");
  if (format == 2) return OptsHandler_set_enum_option_value(opts, kDumpFormat, "smtlib2");
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
  exit(4);
}
bool reset_trux_dump_format(OptsHandler_ptr opts) { return OptsHandler_reset_option_value(opts, kDumpFormat); }

// Can be called repeatedly: Parvend_quit leaves these options registered, so a later Parvend_init
// comes back here and must not register them a second time. Their values therefore carry over a
// quit and a new start.
int Parvend_init_opt(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (OptsHandler_is_option_registered(opts, kOptionsDone) && OptsHandler_get_bool_option_value(opts, kOptionsDone)) return 0;
  OptsHandler_register_bool_option(opts, kNativeWords, true, true);
  OptsHandler_register_enum_option(opts, kDumpFormat, "smtlib2", kDumpFormats, 2, true);
  OptsHandler_register_bool_option(opts, kOptionsDone, true, false);
  OptsHandler_register_bool_option(opts, kFracAsFloat, false, true);
  Bmc_init_opt(env);
  return 0;
}

// Does nothing while PARVEND_INITIALIZED is set; Parvend_quit removes that flag, after which a new
// call runs the whole sequence again.
void Parvend_init(TarvoEnv_ptr env)
{
  if (TarvoEnv_get_flag(env, PARVEND_INITIALIZED)) return;
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 0)) Logger_log(Logger_of(env), "Initializing the Parvend package...\n");
  Parvend_init_opt(env);
  trux_enc_reset_det_layers_counter(env);
  trux_bmc_init(env);
  trux_simulate_init(env);
  TarvoEnv_set_flag(env, PARVEND_INITIALIZED, true);
  // Kept out of Parvend_init_opt, whose early return on a second start would skip it, although
  // Parvend_quit has unregistered it by then.
  if (!OptsHandler_is_option_registered(opts, kConstArrayExpand)) {
    OptsHandler_register_bool_option(opts, kConstArrayExpand, false, true);
  }
  // Every expression walker of the core takes a walker for the
  // transcendental functions.
  TranscendentalPrinterPkg_init(env);
  TranscendentalFlattenerPkg_init(env);
  TranscendentalCheckerPkg_init(env);
  TranscendentalDependencyPkg_init(env);
  TranscendentalNormalizerPkg_init(env);
  TranscendentalPredicateNormaliserPkg_init(env);
  TranscendentalPredicateExtractorPkg_init(env);
  TranscendentalWffRewriterPkg_init(env);
}

// Undoes Parvend_init, and returns at once if the package is not initialized, so a second quit in
// a row has no effect.
void Parvend_quit(TarvoEnv_ptr env)
{
  if (!TarvoEnv_get_flag(env, PARVEND_INITIALIZED)) return;
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 0)) Logger_log(Logger_of(env), "Quitting the Parvend package...\n");
  TranscendentalWffRewriterPkg_quit(env);
  TranscendentalPredicateExtractorPkg_quit(env);
  TranscendentalPredicateNormaliserPkg_quit(env);
  trux_enc_reset_det_layers_counter(env);
  TarvoEnv_remove_flag(env, PARVEND_INITIALIZED);
  // Trux_quit_encodings also clears this mark, but returns before doing so when no encoder is
  // registered; clearing it here covers that case too.
  parvend_reset_model_built(env);
  // Destroys the global encoder after detaching the evaluator and executors that work through it.
  // Pointers obtained earlier from Trux_get_trux_encoding are dangling from here on.
  Trux_quit_encodings(env);
  // The BMC package's memo tables and loop vector go with the package:
  // kept past a quit, their entries outlive the model they were made for,
  // and the parametrised refinement check of tests/e2e/zelk/param_refine.cmd
  // ended in a segmentation fault or an allocation of 32 GB.
  trux_bmc_quit(env);
  // The user's setting is lost with the registration: the next Parvend_init starts again from
  // false.
  if (OptsHandler_is_option_registered(opts, kConstArrayExpand)) OptsHandler_unregister_option(opts, kConstArrayExpand);
  TranscendentalPrinterPkg_quit(env);
  TranscendentalFlattenerPkg_quit(env);
  TranscendentalDependencyPkg_quit(env);
  TranscendentalCheckerPkg_quit(env);
  TranscendentalNormalizerPkg_quit(env);
}

// Brings the model from source text to a global SMT encoder, in the order read, flatten, fill the
// property databases, build the flat model, encode variables, build the encoder. A stage already
// marked as done is skipped, so a call on a model that is read and flattened starts at the
// databases. The first failure returns 1 and leaves the earlier stages in place, and a later call
// resumes from there.
int Parvend_go(TarvoEnv_ptr env, bool force)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (cmp_struct_get_read_model(cmps) == 0 && Parser_read_model(env, get_input_file(opts)) != 0) return 1;
  if (cmp_struct_get_flatten_hrc(cmps) == 0 && CompileFlatten_flatten_smv(env, true) != 0) return 1;
  // The parameter-synthesis and knowledge problems of the flat model join
  // the property store once per start of the extended engines.
  if (!KavriProbPkg_has_populated_databases(env) && KavriProbPkg_populate_databases(env) != 0) return 1;
  if (cmp_struct_get_build_flat_model(cmps) == 0 && Compile_create_flat_model(env) != 0) return 1;
  // Has to precede the SMT build, because Trux_init_trux_encoding creates its encoder from the
  // value stored under ENV_BDD_ENCODER.
  if (cmp_struct_get_encode_variables(cmps) == 0 && Compile_encode_variables(env, get_input_order_file(opts), true) != 0) {
    return 1;
  }
  // The null stream makes the check silent; otherwise it would tell the user to run the command
  // that builds the model, which is what happens here.
  if (Parvend_check_if_model_was_built(env, nullptr) != 0) Parvend_compile_encode_variables(env);
  Parvend_install_trux_evaluator(env, Trux_get_trux_encoding(env));
  // With cone of influence off, the executors are installed at once; with it on, that needs force.
  // For example, cone of influence on and force false gives just the log message, and the call
  // still returns 0. A missing FSM likewise skips the executors without an error.
  if (!opt_cone_of_influence(opts) || force) {
    auto fsm = TarvoEnv_has_value(env, ENV_SEXP_FSM) ? (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM) : nullptr;
    if (fsm != nullptr) Parvend_install_smt_trace_executors(env, fsm, Trux_get_trux_encoding(env));
  } else if (opt_verbose_level_gt(opts, 0)) {
    Logger_log(Logger_of(env), "Construction of TRUX model is delayed due to use of COI\n");
  }
  return 0;
}

// Returns 0 after printing the normalized form, and 1 if the text does not compile, its type is
// refused or normalization raises an error. Both the result and the refusal go to the error
// stream.
int Parvend_normalize_expression(TarvoEnv_ptr env, SymbTable_ptr st, const char* text)
{
  node_ptr e = Compile_compile_nextwff_from_string(env, st, text);
  if (e == nullptr) return 1;
  SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), e, nullptr);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The null test comes first because the type queries need a type. Words depend on an option: a
  // word expression passes under the registered default of true and is refused after
  // unset_trux_native_word_support.
  const bool ok_type = t != nullptr && (SymbType_is_boolean(t) || SymbType_is_infinite_precision(t) ||
                                        (SymbType_is_word(t) && opt_trux_native_word_support(OptsHandler_of(env))));
  if (!ok_type) {
    StreamMgr_print_error(streams, "Cannot normalize expression '%s'\n", printed(env, e).c_str());
    return 1;
  }
  // A private encoder, owned by this function, so the global encoder and the built mark stay as
  // they were.
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
  // An error raised while normalizing or printing ends the protected block rather than the
  // function, so the encoder is destroyed on both paths and the outcome is kept in done.
  const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    node_ptr n = TruxEnc_normalize_expr(enc, e);
    StreamMgr_print_error(streams, "Normalized expression:\n%s\n\n", printed(env, n).c_str());
  });
  TruxEnc_destroy(enc);
  return done ? 0 : 1;
}

// Node-level counterpart of Parvend_normalize_expression: it neither checks the type nor prints,
// so expr must already be something the encoder can translate. It builds and destroys an encoder
// on each call, which matters when normalizing many expressions.
node_ptr Parvend_normalize_expr(BddEnc_ptr bdd_enc, node_ptr expr)
{
  // An encoder with the model's layers committed: a bare encoder has no
  // constants for the model's variables and could translate nothing
  // ("r * 2 <= 3" over VAR r : real stops the program with the internal
  // error "trux_enc_symbol_to_term unexpected symbol (r)").
  TruxEnc_ptr enc = trux_bmc_new_encoder(bdd_enc);
  // The result is an expression node, not a solver term, which is why it can be returned once the
  // encoder is gone.
  node_ptr r = TruxEnc_normalize_expr(enc, expr);
  TruxEnc_destroy(enc);
  return r;
}
