// Start and stop of the abstraction package, its options, the option
// records of the back ends, the configuration request and its report, and
// the benchmark timers.
#include <cstring>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Brings the abstraction package up and down in an environment and translates between settings and
// the option records that the back ends take. Start stores the manager, registers the options and
// creates the timers; stop takes all of these away. Settings travel by two routes:
// Abstraction_configure writes a request to the option handler and the manager's masks, from which
// Abstraction_get_opts later assembles a record, while Abstraction_read_opts changes a record
// passed by value and leaves the stored options alone. The engine and the input mask have to agree
// when the abstraction is made, so a type request sets both.
const char* const kPartitioning = "qe.hybrid.partitioning_enabled";
const char* const kDagostino = "qe.hybrid.dagostino_enabled";
const char* const kThreshold = "qe.hybrid.threshold_enabled";
const char* const kThresholdValue = "qe.hybrid.threshold_value";
const char* const kBackjumping = "qe.hybrid.backjumping_enabled";

// abstraction_init_opts passes the length of this table as a literal 4, so a new engine means
// changing both places.
const Opts_EnumRec kEngines[] = {{"trux", ABSTRACTION_ENGINE_TRUX},
                                 {"bdd", ABSTRACTION_ENGINE_BDD},
                                 {"hybrid", ABSTRACTION_ENGINE_HYBRID},
                                 {"structural", ABSTRACTION_ENGINE_STRUCTURAL}};

// The position of a name is its type number, for example 3 for bddarray. The order therefore has
// to follow the ABS_TYPE constants, and the two conversion functions repeat the length 5 as their
// bound.
const char* const kAbsTypes[] = {"trux", "bool", "bdd", "bddarray", "structural"};

OptsHandler_ptr opts_of(TarvoEnv_ptr env) { return (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER); }

// Prints from verbosity level 1 upwards. The option handler is read from the environment before
// anything else, so it has to be there before the package starts and still be there when it stops.
void log_line(TarvoEnv_ptr env, const char* text)
{
  if (opt_verbose_level_ge(opts_of(env), 1)) OStream_print_text(Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER)), text);
}


// A name that is not registered is passed over silently, so a request may carry hybrid settings
// even where those options do not exist.
void set_bool(OptsHandler_ptr opts, const char* name, bool value)
{
  if (OptsHandler_is_option_registered(opts, name)) OptsHandler_set_bool_option_value(opts, name, value);
}

const char* on_off(bool b) { return b ? "on" : "off"; }

void abstraction_trux_init_opts(OptsHandler_ptr) {}
void abstraction_hybrid_init_opts(OptsHandler_ptr) {}
void abstraction_structural_init_opts(OptsHandler_ptr) {}
void abstraction_trux_quit_opts(OptsHandler_ptr) {}
void abstraction_hybrid_quit_opts(OptsHandler_ptr) {}
void abstraction_structural_quit_opts(OptsHandler_ptr) {}

// Creates the two snapshots that Abstraction_Trux_print_benchmark prints. The quit function below
// has to name the same two keys.
void abstraction_trux_init_benchmark(TarvoEnv_ptr env)
{
  Qe_utils_init_mtimer_snapshot(env, ABSTRACTION_TRUX_MTIMER_INIT_CUBES);
  Qe_utils_init_mtimer_snapshot(env, ABSTRACTION_TRUX_MTIMER_TRANS_CUBES);
}

void abstraction_trux_quit_benchmark(TarvoEnv_ptr env)
{
  Qe_utils_quit_mtimer_snapshot(env, ABSTRACTION_TRUX_MTIMER_INIT_CUBES);
  Qe_utils_quit_mtimer_snapshot(env, ABSTRACTION_TRUX_MTIMER_TRANS_CUBES);
}

// Creates the two timers that Abstraction_Hybrid_print_benchmark prints; its quit counterpart
// releases the same pair.
void abstraction_hybrid_init_benchmark(TarvoEnv_ptr env)
{
  Qe_utils_init_timer(env, ABSTRACTION_HYBRID_BA2BDD);
  Qe_utils_init_timer(env, ABSTRACTION_HYBRID_QE);
}

void abstraction_hybrid_quit_benchmark(TarvoEnv_ptr env)
{
  Qe_utils_quit_timer(env, ABSTRACTION_HYBRID_BA2BDD);
  Qe_utils_quit_timer(env, ABSTRACTION_HYBRID_QE);
}

}  // namespace

void AbsBmc_init(TarvoEnv_ptr env) { log_line(env, "Initializing the AbsBmc package...\n"); }
void AbsBmc_quit(TarvoEnv_ptr env) { log_line(env, "Quitting the AbsBmc package...\n"); }

// Has to run before Abstraction_configure, Abstraction_get_opts or a lookup of the manager, since
// the manager and the options they use are put in place here.
void Abstraction_init(TarvoEnv_ptr env)
{
  log_line(env, "Initializing the Abstraction package...\n");
  TarvoEnv_set_value(env, ABSTRACTION_MGR_KEY, AbstractionMgr_create(env));
  abstraction_init_opts(opts_of(env));
  Qe_utils_init_timer(env, ABSTRACTION_TIMER_MAKE);
  abstraction_trux_init_benchmark(env);
  abstraction_hybrid_init_benchmark(env);
}

// The manager lives from the package start to its stop; outside that span
// there is none.
AbstractionMgr_ptr AbstractionMgr_of(TarvoEnv_ptr env)
{
  return (AbstractionMgr_ptr)TarvoEnv_get_value(env, ABSTRACTION_MGR_KEY);
}

void Abstraction_quit(TarvoEnv_ptr env)
{
  log_line(env, "Quitting the Abstraction package...\n");
  abstraction_quit_opts(opts_of(env));
  abstraction_hybrid_quit_benchmark(env);
  abstraction_trux_quit_benchmark(env);
  Qe_utils_quit_timer(env, ABSTRACTION_TIMER_MAKE);
  // The manager goes last, after the options and timers. It is taken out of the environment before
  // it is destroyed, and a missing one is tolerated.
  if (TarvoEnv_has_value(env, ABSTRACTION_MGR_KEY)) {
    AbstractionMgr_destroy((AbstractionMgr_ptr)TarvoEnv_remove_value(env, ABSTRACTION_MGR_KEY));
  }
}

// The default engine is trux, the same one that Abstraction_get_default puts in its record. Each
// option registered here needs its counterpart in abstraction_quit_opts.
void abstraction_init_opts(OptsHandler_ptr opts)
{
  OptsHandler_register_enum_option(opts, ABSTRACTION_ENGINE_OPT, "trux", kEngines, 4, true);
  OptsHandler_register_bool_option(opts, ABSTRACTION_USE_EXPR_AS_PRED_NAME, false, true);
  abstraction_trux_init_opts(opts);
  abstraction_hybrid_init_opts(opts);
  abstraction_structural_init_opts(opts);
}

void abstraction_quit_opts(OptsHandler_ptr opts)
{
  OptsHandler_unregister_option(opts, ABSTRACTION_ENGINE_OPT);
  OptsHandler_unregister_option(opts, ABSTRACTION_USE_EXPR_AS_PRED_NAME);
  abstraction_trux_quit_opts(opts);
  abstraction_hybrid_quit_opts(opts);
  abstraction_structural_quit_opts(opts);
}

/* --------------------------------------------------------- option records */

QeTruxOptions Abstraction_Trux_get_default(TarvoEnv_ptr)
{
  // The empty braces give every field that is not set below its own default or zero, so no field
  // is left indeterminate.
  QeTruxOptions o{};
  o.engine = QE_TRUX_FM;
  return o;
}
QeTruxOptions Abstraction_Trux_get_opts(OptsHandler_ptr opts) { return Qe_Trux_get_opts(opts); }
// This and the next function both return 0, so the bdd field is the same whether the record comes
// from the defaults or from the options.
uint64_t Abstraction_Bdd_get_default(TarvoEnv_ptr) { return 0; }
uint64_t Abstraction_Bdd_get_opts(OptsHandler_ptr) { return 0; }
QeHybridOptions Abstraction_Hybrid_get_default(TarvoEnv_ptr env) { return Qe_Hybrid_get_default(env); }
QeHybridOptions Abstraction_Hybrid_get_opts(OptsHandler_ptr opts) { return Qe_Hybrid_get_opts(opts); }
QeStructuralOptions Abstraction_Structural_get_default(TarvoEnv_ptr env) { return Qe_Structural_get_default(env); }
QeStructuralOptions Abstraction_Structural_get_opts(OptsHandler_ptr opts) { return Qe_Structural_get_opts(opts); }

// Fills the records of all the back ends, not just that of the chosen engine, so
// Abstraction_read_opts can switch the engine and find the other settings in place. The engine is
// fixed here and does not follow the engine option.
AbstractionOpts Abstraction_get_default(TarvoEnv_ptr env)
{
  AbstractionOpts o{};
  o.engine = ABSTRACTION_ENGINE_TRUX;
  o.smt = Abstraction_Trux_get_default(env);
  o.bdd = Abstraction_Bdd_get_default(env);
  o.hybrid = Abstraction_Hybrid_get_default(env);
  o.structural = Abstraction_Structural_get_default(env);
  return o;
}

// The record is a snapshot of the options at the time of the call: a later Abstraction_configure
// shows up in the next record, not in one already handed out.
AbstractionOpts Abstraction_get_opts(OptsHandler_ptr opts)
{
  AbstractionOpts o{};
  o.engine = OptsHandler_get_enum_option_value(opts, ABSTRACTION_ENGINE_OPT);
  o.smt = Abstraction_Trux_get_opts(opts);
  o.bdd = Abstraction_Bdd_get_opts(opts);
  o.hybrid = Abstraction_Hybrid_get_opts(opts);
  o.structural = Abstraction_Structural_get_opts(opts);
  return o;
}

// Returns a changed copy of the record. The last four arguments count only for ABS_TYPE_BDDARRAY;
// the other types ignore them. The type has to be a real one: -1, which Abstraction_configure
// takes as no change, is not accepted here.
AbstractionOpts Abstraction_read_opts(AbstractionOpts o, int type, bool dagostino, bool threshold,
                                      int threshold_value, bool backjumping)
{
  switch (type) {
    case ABS_TYPE_TRUX: o.engine = ABSTRACTION_ENGINE_TRUX; break;
    case ABS_TYPE_BOOL: o.engine = ABSTRACTION_ENGINE_BDD; break;
    // The plain bdd type is the hybrid engine with its four switches off. threshold_value keeps
    // its old number, which the disabled threshold switch accompanies.
    case ABS_TYPE_BDD:
      o.engine = ABSTRACTION_ENGINE_HYBRID;
      o.hybrid.partitioning = false;
      o.hybrid.dagostino = false;
      o.hybrid.threshold_enabled = false;
      o.hybrid.backjumping = false;
      break;
    // The same hybrid engine with partitioning on. Arguments dagostino true, threshold true, value
    // 50 and backjumping false give a record with a limit of 50 and backjumping off.
    case ABS_TYPE_BDDARRAY:
      o.engine = ABSTRACTION_ENGINE_HYBRID;
      o.hybrid.partitioning = true;
      o.hybrid.dagostino = dagostino;
      o.hybrid.threshold_enabled = threshold;
      o.hybrid.threshold_value = threshold_value;
      o.hybrid.backjumping = backjumping;
      break;
    case ABS_TYPE_STRUCTURAL: o.engine = ABSTRACTION_ENGINE_STRUCTURAL; break;
    default: UTILS_UNREACHABLE();
  }
  return o;
}

/* ---------------------------------------------------------- configuration */

void AbsConfigOpts_invalidate(AbsConfigOpts* r)
{
  // The value -1 marks a field as not requested, and Abstraction_configure then leaves that
  // setting alone. Zero would not do, because it already means off. A request starts from here and
  // sets only what is to change.
  r->type = r->dagostino = r->threshold = r->backjumping = -1;
  r->output_bdd = r->output_sexp = r->output_boolsexp = -1;
}

// Applies only the fields of the request that are set; a negative field leaves its setting as it
// was. The effect is on the option handler and the manager's masks, so a record assembled earlier
// does not change.
int Abstraction_configure(TarvoEnv_ptr env, const AbsConfigOpts* r)
{
  OptsHandler_ptr opts = opts_of(env);
  AbstractionMgr_ptr mgr = AbstractionMgr_of(env);
  switch (r->type) {
    case ABS_TYPE_TRUX:
      OptsHandler_set_enum_option_value(opts, ABSTRACTION_ENGINE_OPT, "trux");
      AbstractionMgr_set_input_mask(mgr, 2);
      break;
    case ABS_TYPE_BOOL:
      OptsHandler_set_enum_option_value(opts, ABSTRACTION_ENGINE_OPT, "bdd");
      AbstractionMgr_set_input_mask(mgr, 1);
      break;
    case ABS_TYPE_BDD:
    case ABS_TYPE_BDDARRAY:
      OptsHandler_set_enum_option_value(opts, ABSTRACTION_ENGINE_OPT, "hybrid");
      // The two types share one engine and are told apart by this switch, which
      // Abstraction_print_config reads back to choose the name.
      set_bool(opts, kPartitioning, r->type == ABS_TYPE_BDDARRAY);
      AbstractionMgr_set_input_mask(mgr, 2);
      break;
    case ABS_TYPE_STRUCTURAL:
      OptsHandler_set_enum_option_value(opts, ABSTRACTION_ENGINE_OPT, "structural");
      AbstractionMgr_set_input_mask(mgr, 2);
      break;
    // A type of -1 ends up here, so engine and input mask both keep their values.
    default: break;
  }
  if (r->dagostino >= 0) set_bool(opts, kDagostino, r->dagostino == 1);
  // One number carries both switch and limit: 30 turns the threshold on with limit 30, 0 turns it
  // off and leaves the stored limit, and a negative number changes neither.
  if (r->threshold >= 0) {
    set_bool(opts, kThreshold, r->threshold > 0);
    if (r->threshold > 0 && OptsHandler_is_option_registered(opts, kThresholdValue)) {
      OptsHandler_set_int_option_value(opts, kThresholdValue, r->threshold);
    }
  }
  if (r->backjumping >= 0) set_bool(opts, kBackjumping, r->backjumping == 1);
  int mask = AbstractionMgr_get_output_mask(mgr);
  // Sets the bit for 1 and clears it for 0. Starting from mask 3, output_bdd 0 gives 2, an
  // output_sexp of -1 leaves 2, and output_boolsexp 1 gives 6.
  auto apply = [&mask](int field, int bit) {
    if (field < 0) return;
    mask = field == 1 ? (mask | bit) : (mask & ~bit);
  };
  apply(r->output_bdd, 1);
  apply(r->output_sexp, 2);
  apply(r->output_boolsexp, 4);
  AbstractionMgr_set_output_mask(mgr, mask);
  return 0;
}

// Reports the options as they stand now together with the manager's masks. The names printed for
// the type are those that AbsType_str_to_enum accepts.
int Abstraction_print_config(TarvoEnv_ptr env)
{
  AbstractionOpts o = Abstraction_get_opts(opts_of(env));
  AbstractionMgr_ptr mgr = AbstractionMgr_of(env);
  auto streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  const char* type = nullptr;
  switch (o.engine) {
    case ABSTRACTION_ENGINE_TRUX: type = "trux"; break;
    case ABSTRACTION_ENGINE_BDD: type = "bool"; break;
    case ABSTRACTION_ENGINE_HYBRID: type = o.hybrid.partitioning ? "bddarray" : "bdd"; break;
    case ABSTRACTION_ENGINE_STRUCTURAL: type = "structural"; break;
    default: UTILS_UNREACHABLE();
  }
  StreamMgr_print_output(streams, "Type: %s\n", type);
  const char* input = nullptr;
  // The input mask names a single machine and is compared whole, while the output mask below is
  // tested bit by bit: 5 prints bdd on, sexp off and boolsexp on.
  switch (AbstractionMgr_get_input_mask(mgr)) {
    case 1: input = "bdd"; break;
    case 2: input = "sexp"; break;
    case 4: input = "boolsexp"; break;
    default: UTILS_UNREACHABLE();
  }
  StreamMgr_print_output(streams, "Input: %s\n", input);
  const int mask = AbstractionMgr_get_output_mask(mgr);
  StreamMgr_print_output(streams, "Output:\n");
  StreamMgr_print_output(streams, "  %s : %s \n", "bdd", on_off((mask & 1) != 0));
  StreamMgr_print_output(streams, "  %s : %s\n", "sexp", on_off((mask & 2) != 0));
  StreamMgr_print_output(streams, "  %s : %s\n", "boolsexp", on_off((mask & 4) != 0));
  StreamMgr_print_output(streams, "D'Agostino optimization: %s\n", on_off(o.hybrid.dagostino));
  if (o.hybrid.threshold_enabled) {
    StreamMgr_print_output(streams, "Threshold: %s (limit = %d)\n", "on", o.hybrid.threshold_value);
  } else {
    StreamMgr_print_output(streams, "Threshold: %s\n", "off");
  }
  StreamMgr_print_output(streams, "Backjumping: %s\n", on_off(o.hybrid.backjumping));
  return 0;
}

// Whole names are compared, case included, so bdd gives 2 and is not confused with bddarray, which
// gives 3. Null or unknown text gives -1, the same value that a request uses for an unset type.
int AbsType_str_to_enum(const char* text)
{
  for (int i = 0; i < 5; ++i) {
    if (text != nullptr && strcmp(text, kAbsTypes[i]) == 0) return i;
  }
  return -1;
}

// Inverse of the function above; a number outside 0 to 4, -1 included, gives null, so check before
// printing.
const char* AbsType_enum_to_str(int type) { return type >= 0 && type < 5 ? kAbsTypes[type] : nullptr; }

// Null and unknown names both come back as ABS_OUTPUT_NONE, so the caller cannot tell them apart.
int AbsOutput_str_to_enum(const char* text)
{
  if (text == nullptr) return ABS_OUTPUT_NONE;
  if (strcmp(text, "sexp") == 0) return ABS_OUTPUT_SEXP;
  if (strcmp(text, "boolsexp") == 0) return ABS_OUTPUT_BOOLSEXP;
  if (strcmp(text, "bdd") == 0) return ABS_OUTPUT_BDD;
  return ABS_OUTPUT_NONE;
}

// Values without a case give null. The returned strings are literals and must not be freed.
const char* AbsOutput_enum_to_str(int output)
{
  switch (output) {
    case ABS_OUTPUT_SEXP: return "sexp";
    case ABS_OUTPUT_BOOLSEXP: return "boolsexp";
    case ABS_OUTPUT_BDD: return "bdd";
    default: return nullptr;
  }
}

/* ------------------------------------------------------------- benchmarks */

void Abstraction_print_benchmark(TarvoEnv_ptr env, FILE* file) { Qe_utils_print_timer(env, ABSTRACTION_TIMER_MAKE, file); }

// Reads the snapshots created at package start, so it belongs between Abstraction_init and
// Abstraction_quit.
void Abstraction_Trux_print_benchmark(TarvoEnv_ptr env, FILE* file)
{
  Qe_utils_print_mtimer_snapshot(env, ABSTRACTION_TRUX_MTIMER_INIT_CUBES, file);
  Qe_utils_print_mtimer_snapshot(env, ABSTRACTION_TRUX_MTIMER_TRANS_CUBES, file);
}

void Abstraction_Hybrid_print_benchmark(TarvoEnv_ptr env, FILE* file)
{
  Qe_utils_print_timer(env, ABSTRACTION_HYBRID_BA2BDD, file);
  Qe_utils_print_timer(env, ABSTRACTION_HYBRID_QE, file);
}
