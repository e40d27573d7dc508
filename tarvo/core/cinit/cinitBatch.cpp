// The library's batch driver: reads, flattens and builds the model named by
// input_file, lists or writes it as asked, and checks its properties with
// the BDD engines, all without the shell. Every failure ends the process
// with status 1.
#include <cmath>
#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/model/compileWriteBool.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Drives one model through a fixed sequence: read, flatten, optionally list the properties and
// stop, encode the variables, build the flat model, write the requested dumps, then check with BMC
// or with BDDs. The steps pass their results on through values stored in the environment, such as
// the symbol table, the encoder and the machine, so their order matters. A step that reports
// failure does not return an error to its caller: it leaves through one of two functions that end
// the process, one with an abort message and one without. Code after such a call can therefore
// rely on the step having worked.
[[noreturn]] void abort_batch(TarvoEnv_ptr env) {
  StreamMgr_print_error(StreamMgr_of(env), "\nAborting batch mode\n");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_reset_long_jmp(errors);
  ErrorMgr_tarvo_exit(errors, 1);
}

// Ends the process with the status, without the abort message.
[[noreturn]] void exit_batch(TarvoEnv_ptr env, int status) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_reset_long_jmp(errors);
  ErrorMgr_tarvo_exit(errors, status);
}

// Never returns null: a file that cannot be opened ends the run. Mode "w" empties an existing file
// at once, before its new content has been produced.
FILE* open_for_writing(TarvoEnv_ptr env, const char* path) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Unable to open file \"%s\".\n", path);
    abort_batch(env);
  }
  return out;
}

bool verbose(OptsHandler_ptr opts) { return get_verbose_level(opts) > 0; }

// The property of the index, or null when the database holds none there.
Prop_ptr property_at(TarvoEnv_ptr env, int index) {
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  // Both ends start at -1, and the test on first rejects that value, so a range that is not filled
  // in counts as empty. The range is checked before the lookup, which is thus never asked for an
  // index outside it.
  int first = -1, last = -1;
  ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
  return first >= 0 && index >= first && index <= last ? PropDbAccessor_get_prop_at_index(db, index) : nullptr;
}

void print_invalid_index(TarvoEnv_ptr env, int index) {
  StreamMgr_print_error(StreamMgr_of(env), "Error: \"%d\" is not a valid property index\n", index);
}

// Bounded model checking refuses an invalid index with its message and
// status 1.
Prop_ptr valid_property(TarvoEnv_ptr env, int index) {
  Prop_ptr prop = property_at(env, index);
  if (prop == nullptr) {
    print_invalid_index(env, index);
    // Leaves without the abort message, unlike check_properties, which aborts on the same mistake
    // in BDD mode.
    exit_batch(env, 1);
  }
  return prop;
}

void write_flat_model(TarvoEnv_ptr env, const char* path) {
  FILE* out = open_for_writing(env, path);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  Compile_WriteFlattenModel(env, out, st, layers, "MODULE main", fh, true);
  fclose(out);
}


void write_boolean_model(TarvoEnv_ptr env, const char* path) {
  FILE* out = open_for_writing(env, path);
  // The boolean model is created only if the flag says it is not yet built; run_bmc makes the same
  // test before it starts.
  bool ok = cmp_struct_get_build_bool_model(cmps) || Compile_create_boolean_model(env) == 0;
  if (ok) {
    ok = Compile_write_model_flat_bool(env, path, out) == 0;
  }
  // Closed before the result is looked at, since abort_batch does not come back.
  fclose(out);
  if (!ok) abort_batch(env);
}

// Solving one property with bounded model checking, with the bound of
// bmc_length and the loopback of bmc_loopback.
void bmc_solve(TarvoEnv_ptr env, Prop_ptr prop) {
  // Expects a property of one of the three kinds below; another kind does nothing and counts as
  // success. Callers first filter out ignored kinds and the PSL properties that are not LTL.
  OptsHandler_ptr opts = OptsHandler_of(env);
  const int k = get_bmc_pb_length(opts);
  const int loop = Bmc_Utils_ConvertLoopFromString(get_bmc_pb_loop(opts), nullptr);
  int failed = 0;
  switch (Prop_get_type(prop)) {
    case Prop_Ltl: failed = Bmc_GenSolveLtl(env, prop, k, loop, true, true, 0, get_bmc_dimacs_filename(opts)); break;
    case Prop_Psl: failed = Bmc_Gen_check_psl_property(env, prop, false, false, false, k, loop); break;
    // Invariants take neither the bound nor the loopback, so bmc_length and bmc_loopback have no
    // effect on them.
    case Prop_Invar: failed = Bmc_GenSolveInvar(env, prop, true, 0, get_bmc_invar_dimacs_filename(opts)); break;
    default: break;
  }
  if (failed != 0) abort_batch(env);
}

bool bmc_kind_ignored(OptsHandler_ptr opts, PropType type) {
  switch (type) {
    case Prop_Ltl: return opt_ignore_ltlspec(opts);
    case Prop_Psl: return opt_ignore_pslspec(opts);
    case Prop_Invar: return opt_ignore_invar(opts);
    // Kinds that BMC cannot check, such as CTL, count as ignored, so a caller that asks here first
    // never hands them to bmc_solve.
    default: return true;
  }
}

// Bounded model checking reaches the PSL properties that are LTL formulas
// only; the others are left unchecked.
bool bmc_checkable(Prop_ptr prop) {
  return Prop_get_type(prop) != Prop_Psl || Prop_is_psl_ltl(prop);
}

void bmc_solve_all(TarvoEnv_ptr env, PropType type, const char* message) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (bmc_kind_ignored(opts, type)) return;
  // Printed once the kind is known not to be ignored, even if the database then turns out to hold
  // no property of it.
  OStream_print_text(Logger_get_ostream(Logger_of(env)), message);
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  int first = -1, last = -1;
  ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
  // The first >= 0 test keeps an empty range (-1, -1) from asking for index -1. An index without a
  // property is skipped.
  for (int i = first; first >= 0 && i <= last; ++i) {
    Prop_ptr prop = PropDbAccessor_get_prop_at_index(db, i);
    if (prop != nullptr && Prop_get_type(prop) == type && bmc_checkable(prop)) bmc_solve(env, prop);
  }
}

void run_bmc(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (verbose(opts)) Logger_log(Logger_of(env), "Entering BMC mode...\n");
  // BMC works on the boolean model, which write_boolean_model may already have built when a dump
  // was asked for.
  if (!cmp_struct_get_build_bool_model(cmps) && Compile_create_boolean_model(env) != 0) abort_batch(env);
  if (Bmc_Pkg_bmc_setup(env, false) != 0) abort_batch(env);
  const int prop_no = get_prop_no(opts);
  // -1 stands for no chosen property: all LTL properties are solved, then the PSL ones, then the
  // invariants.
  if (prop_no == -1) {
    bmc_solve_all(env, Prop_Ltl, "Verifying the LTL properties...\n");
    bmc_solve_all(env, Prop_Psl, "Verifying the PSL properties...\n");
    bmc_solve_all(env, Prop_Invar, "Verifying the INVAR properties...\n");
    return;
  }
  Logger_log(Logger_of(env), "Verifying property %d...\n", prop_no);
  // The index is looked up only now, so a wrong one is reported after the model and the BMC
  // package have been set up.
  Prop_ptr prop = valid_property(env, prop_no);
  switch (Prop_get_type(prop)) {
    case Prop_Ltl: case Prop_Psl: case Prop_Invar:
      // A chosen property of an ignored kind, or a PSL one that is not LTL, is passed over without
      // a message and the run still succeeds.
      if (!bmc_kind_ignored(opts, Prop_get_type(prop)) && bmc_checkable(prop)) bmc_solve(env, prop);
      return;
    default:
      StreamMgr_print_error(StreamMgr_of(env), "Error: only LTL, PSL and INVAR properties can be checked in BMC mode\n");
      exit_batch(env, 1);
  }
}

// With the cone of influence, the machine of the whole model is not built:
// each property gets the machine of its own cone before it is checked.
void build_cone_machine(TarvoEnv_ptr env, Prop_ptr prop) {
  // Does nothing without the cone of influence, because run_bdd has then built one machine for the
  // whole model.
  if (prop == nullptr || !opt_cone_of_influence(OptsHandler_of(env))) return;
  switch (Prop_get_type(prop)) {
    case Prop_Ctl: case Prop_Compute: case Prop_Ltl: case Prop_Psl: case Prop_Invar:
      Prop_compute_ground_bdd_fsm(env, prop);
      return;
    default:
      return;
  }
}

void build_cone_machines(TarvoEnv_ptr env, PropType type) {
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  int first = -1, last = -1;
  ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
  for (int i = first; first >= 0 && i <= last; ++i) {
    Prop_ptr prop = PropDbAccessor_get_prop_at_index(db, i);
    if (prop != nullptr && Prop_get_type(prop) == type) build_cone_machine(env, prop);
  }
}

void check_properties(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  const int prop_no = get_prop_no(opts);
  // With a chosen index the ignore options are not consulted: naming a property checks it even if
  // its kind is ignored.
  if (prop_no != -1) {
    // The check of an index that holds no property fails, and the run
    // aborts; it is refused before the check would look the property up.
    Prop_ptr prop = property_at(env, prop_no);
    if (prop == nullptr) {
      print_invalid_index(env, prop_no);
      abort_batch(env);
    }
    build_cone_machine(env, prop);
    // The index selects the property here, so no type is given; the loop below does the reverse,
    // giving a type and -1 as index.
    if (PropDbAccessor_check_property(db, Prop_NoType, nullptr, prop_no) != 0) abort_batch(env);
    return;
  }
  const struct {
    PropType type;
    bool ignored;
  } kinds[] = {{Prop_Ctl, opt_ignore_spec(opts)},
               {Prop_Compute, opt_ignore_compute(opts)},
               {Prop_Ltl, opt_ignore_ltlspec(opts)},
               {Prop_Psl, opt_ignore_pslspec(opts)},
               {Prop_Invar, opt_ignore_invar(opts)}};
  // Kinds are checked in the order of the table. The first check that reports failure ends the
  // run, so later kinds are not reached.
  for (const auto& kind : kinds) {
    if (kind.ignored) continue;
    // Built kind by kind, just before the check, so an ignored kind costs no machines.
    build_cone_machines(env, kind.type);
    if (PropDbAccessor_check_property(db, kind.type, nullptr, -1) != 0) abort_batch(env);
  }
}

void reorder(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  StreamMgr_print_output(streams, "\n========= starting reordering ============\n");
  dd_reorder(BddEnc_get_dd_manager(enc), get_reorder_method(opts), 10);
  StreamMgr_print_output(streams, "\n========= after reordering ============\n");
  if (verbose(opts) && Compile_print_usage(env, StreamMgr_get_output_ostream(streams)) != 0) abort_batch(env);
  // The ordering is written after the reordering, so the file holds the new order.
  if (BddEnc_write_var_ordering(enc, get_output_order_file(opts),
                                opt_write_order_dumps_bits(opts) ? 1 : 0) != 0) {
    abort_batch(env);
  }
}

// The diameter and the number of reachable states among the legal
// encodings of the state and frozen variables.
void print_reachable_statistics(TarvoEnv_ptr env) {
  auto fsm = (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM);
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The three BDDs obtained here are each released once at the end, after the counts that need
  // them.
  bdd_handle reachable = BddFsm_get_reachable_states(fsm);
  bdd_handle mask = BddEnc_get_state_frozen_vars_mask_bdd(enc);
  // Limits the set to legal encodings, so that it is counted over the same space as the total m.
  bdd_handle legal = bdd_and(dd, reachable, mask);
  // Asked after the reachable states were requested above. The diameter is read only if the
  // machine reports them as computed.
  if (BddFsm_reachable_states_computed(fsm)) {
    StreamMgr_print_output(streams, "system diameter: %d\n", BddFsm_get_diameter(fsm));
  } else {
    StreamMgr_print_output(streams, "system diameter: N/A\n");
  }
  const double r = BddEnc_count_states_of_bdd(enc, legal);
  const double m = BddEnc_count_states_of_bdd(enc, mask);
  // Each count is also shown as a power of two: 8 states out of 32 print as 8 (2^3) out of 32
  // (2^5).
  StreamMgr_print_output(streams, "reachable states: %g (2^%g) out of %g (2^%g)\n", r, std::log2(r), m,
                         std::log2(m));
  bdd_free(dd, legal);
  bdd_free(dd, mask);
  bdd_free(dd, reachable);
}

void run_bdd(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const bool coi = opt_cone_of_influence(opts);
  // With the cone of influence no machine exists for the whole model, which is why the totality
  // check and the reachable-state statistics below are refused in that case.
  if (coi) {
    if (verbose(opts)) Logger_log(Logger_of(env), "Construction of BDD model is delayed due to use of COI\n");
  } else if (Compile_build_model(env, -1) != 0) {
    abort_batch(env);
  }
  if (opt_check_fsm(opts)) {
    if (coi) {
      StreamMgr_print_error(streams,
                            "WARNING: Check for totality of the transition relation cannot currently\n"
                            "performed in batch mode if the cone of influence reduction has been enabled.\n");
      // Refused before any property is checked.
      exit_batch(env, 1);
    }
    BddFsm_check_machine((BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM));
  }
  check_properties(env);
  if (verbose(opts) && Compile_print_usage(env, StreamMgr_get_output_ostream(streams)) != 0) abort_batch(env);
  if (opt_reorder(opts)) reorder(env);
  if (opt_print_reachable(opts)) {
    if (coi) {
      StreamMgr_print_error(streams,
                            "WARNING: Statistics of reachable states is not currently available\n"
                            "in batch mode if cone of influence reduction has been enabled.\n");
      // Refused only here, so the results of the property checks have already been printed when
      // the run aborts.
      abort_batch(env);
    }
    print_reachable_statistics(env);
  }
}

void run(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // Tested first, since the parser is called below with a null file name.
  if (get_input_file(opts) == nullptr) {
    StreamMgr_print_error(streams, "Input file is (null). You must set the input file before.\n");
    abort_batch(env);
  }
  if (Parser_read_model(env, nullptr) != 0) abort_batch(env);
  if (CompileFlatten_flatten_smv(env, true) != 0) abort_batch(env);

  // Listing needs only the flattened model. The function returns before any variable is encoded,
  // so the dump and checking options have no effect together with it.
  if (opt_list_properties(opts)) {
    if (PropDbAccessor_show_property(PropDbAccessor_of(env), false, PROPDB_PRINT_FMT_TABULAR,
                                     Prop_NoType, Prop_NoStatus, -1,
                                     StreamMgr_get_output_stream(streams)) != 0) {
      abort_batch(env);
    }
    return;
  }
  if (Compile_encode_variables(env, get_input_order_file(opts), false) != 0) abort_batch(env);
  if (Compile_create_flat_model(env) != 0) abort_batch(env);
  // A null path means that the dump was not asked for. Both dumps are written before checking
  // starts, whichever engine follows.
  if (const char* path = get_output_flatten_model_file(opts)) write_flat_model(env, path);
  if (const char* path = get_output_boolean_model_file(opts)) write_boolean_model(env, path);

  if (opt_bmc_mode(opts)) {
    run_bmc(env);
  } else {
    run_bdd(env);
  }
}

}  // namespace

void CInit_batch_main(TarvoEnv_ptr env) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_reset_long_jmp(errors);
  // The whole run happens inside the protected call. A false result is reported as an end by a
  // signal, followed by the usual abort with status 1.
  if (!ErrorMgr_protect(errors, [&] { run(env); })) {
    StreamMgr_print_error(StreamMgr_of(env), "\n%s terminated by a signal\n", TarvoCore_get_tool_name());
    abort_batch(env);
  }
}
