/*
 * Prints cut sets, prime implicants, orderings and order statistics, and produces example traces
 * when asked. For a trace, a property that the set or implicant should violate is written as text,
 * added to the property database and checked, and the last registered trace then goes to a
 * numbered file. ComputePrimeImplicantsParam runs the whole chain from parameter region through
 * decision diagrams to a simplified implicant set, which it hands to print_prime_implicants. The
 * statistics filled while printing are turned into a table by print_pi_order, so they must be
 * complete before it is called.
 */
#include "rilm/core/sa/saReports.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "rilm/core/sa/fmea/saFmea.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saBuffer.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/saParam.h"
#include "rilm/core/sa/saUtils.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node(printer_of(env), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// The stream of a given file, or the output stream; `own` tells whether it
// must be released.
OStream_ptr stream_for(TarvoEnv_ptr env, FILE* file, bool* own)
{
  *own = file != nullptr;
  return file != nullptr ? OStream_create(file) : StreamMgr_get_output_ostream(StreamMgr_of(env));
}

// The shared output stream must outlive the report, so only a stream created for a given file is
// flushed and destroyed.
void release_stream(OStream_ptr s, bool own)
{
  if (!own) return;
  OStream_flush(s);
  OStream_destroy_safe(s);
}

// Bounded model checking of an LTL property with growing bounds and all
// loopbacks, SAT-based or SMT-based.
void bmc_until_found(TarvoEnv_ptr env, Prop_ptr prop, bool smt)
{
  sa_bmc_solve_ltl(env, prop, INT_MAX, Bmc_Utils_GetAllLoopbacks(), smt);
}

// Both sides are kept as printed text, which lets print_ordering_graph split the name and compare
// the value as strings.
void record(void* list, TarvoEnv_ptr env, node_ptr var, node_ptr value)
{
  SaAssignment a;
  memset(&a, 0, sizeof a);
  sa_buffer_copy(a.name, sizeof a.name, printed(env, var).c_str());
  sa_buffer_copy(a.value, sizeof a.value, printed(env, value).c_str());
  fmea_lsNewEnd(list, &a, sizeof a, nullptr);
}

}  // namespace

void sa_bmc_solve_ltl(TarvoEnv_ptr env, Prop_ptr prop, int bound, int loopback, bool smt)
{
  if (!smt) {
    Bmc_GenSolveLtl(env, prop, bound, loopback, true, true, 0, nullptr);
    return;
  }
  // A fresh encoder per check: its solver holds only this problem, and it is
  // released on every way out, an error that unwinds to the caller included.
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  struct Encoder {
    TruxEnc_ptr enc;
    ~Encoder() { TruxEnc_destroy(enc); }
  } owner{trux_bmc_new_encoder(bdd_enc)};
  TruxBmc_GenSolveLtl(env, owner.enc, prop, bound, loopback, true, true);
}

// The buffer must have room for 1024 bytes. With prefix `x_` and kind 0, number 3 gives
// `x_fault_cfg_3.trc`, and a negative number gives `x_fault_cfg.trc`.
void generate_file_name(const char* prefix, int kind, int number, char* buffer)
{
  const char* base = nullptr;
  switch (kind) {
    case 0: base = "fault_cfg"; break;
    case 1: base = "fmea_trace"; break;
    default: UTILS_UNREACHABLE();
  }
  if (number >= 0) {
    SA_BUFFER_PRINTF(buffer, 1024, "%s%s_%d.trc", prefix, base, number);
  } else {
    SA_BUFFER_PRINTF(buffer, 1024, "%s%s.trc", prefix, base);
  }
}

// Valid indices run from 0 to SA_MAX_ORDER. A larger order is only reported, so it appears neither
// in the table's rows nor in its cumulative column.
void sa_count_order(OStream_ptr out, SaOrderStats stats, int order)
{
  if (order > SA_MAX_ORDER) {
    OStream_printf(out, "\nWarning: prime implicants with order > %d\n\n", SA_MAX_ORDER);
    return;
  }
  ++stats[order];
}

void print_pi_order(TarvoEnv_ptr env, FILE* file, const SaOrderStats stats)
{
  bool own = false;
  OStream_ptr out = stream_for(env, file, &own);
  int largest = 0;
  // Finds the last row worth printing; row 0 is printed even when empty. Counts of 2 for order 1
  // and 1 for order 3 give rows 0 to 3 with cumulative values 0, 2, 2 and 3.
  for (int i = SA_MAX_ORDER; i >= 1; --i) {
    if (stats[i] > 0) {
      largest = i;
      break;
    }
  }
  OStream_printf(out, "***************  STATISTICS  *************\n\n");
  OStream_printf(out, "%9s %15s %15s\n", "Order", "Number", "Cumul");
  int cumul = 0;
  for (int i = 0; i <= largest; ++i) {
    cumul += stats[i];
    OStream_printf(out, "%9d %15d %15d\n", i, stats[i], cumul);
  }
  OStream_printf(out, "\n");
  release_stream(out, own);
}

// Flattens the AND tree depth first and prints its assignments from left to right. TRUEEXP stands
// for an empty conjunct and adds nothing.
void print_implicant_leaf(TarvoEnv_ptr env, OStream_ptr stream, node_ptr implicant, void* list)
{
  switch (node_get_type(implicant)) {
    case AND:
      print_implicant_leaf(env, stream, car(implicant), list);
      print_implicant_leaf(env, stream, cdr(implicant), list);
      return;
    case EQUAL: {
      OStream_nprintf(stream, printer_of(env), "    %N = %N\n", car(implicant), cdr(implicant));
      // Only assignments other than FALSE enter the list, and its length is the order: `f1 = TRUE
      // & f2 = FALSE` prints two lines but counts as order 1.
      if (printed(env, cdr(implicant)) != "FALSE") record(list, env, car(implicant), cdr(implicant));
      return;
    }
    case TRUEEXP: return;
    default: UTILS_UNREACHABLE();
  }
}

void sa_write_trace_file(TarvoEnv_ptr env, const char* prefix, int number, int first_index, int last_index)
{
  char name[1024];
  generate_file_name(prefix, 0, number, name);
  // Through the checked writer: the file is written whole, or the failed
  // write is reported and the command fails. Opening it with
  // OStream_create_file would end the whole program on a trace prefix in a
  // directory that does not exist (e.g. "/no_such_dir/x_").
  OutFileScope f(OutFile_try_open(env, name));
  if (f.get() == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Unable to create file %s", name);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  TraceMgr_ptr traces = TraceMgr_of(env);
  int plugin = get_default_trace_plugin(OptsHandler_of(env));
  if (plugin == 0) plugin = 1;
  TraceOpt_ptr opt = TraceOpt_create_from_env(env);
  TraceOpt_set_output_stream(opt, f.stream());
  for (int i = first_index; i <= last_index; ++i) TraceMgr_execute_plugin(traces, opt, plugin, i);
  TraceOpt_destroy(opt);
  f.commit_or_leave(env);
}

namespace {

// The last registered trace into the set's trace file (an empty file when
// no trace was ever registered).
void write_last_trace(TarvoEnv_ptr env, const char* prefix, int number)
{
  const int last = TraceMgr_get_size(TraceMgr_of(env)) - 1;
  sa_write_trace_file(env, prefix, number, last, last);
}

}  // namespace

// `stats` is reset here, so one array cannot collect over several calls. Returns 1 as soon as a
// trace property cannot be added, leaving the remaining implicants unprinted and uncounted; a
// failed check is only reported and the loop goes on.
int print_prime_implicants(TarvoEnv_ptr env, node_ptr spec, Set_t implicants, node_ptr vars, FILE* file, int mode,
                           const char* prefix, std::vector<void*>* lists, SaOrderStats stats)
{
  bool own = false;
  OStream_ptr out = stream_for(env, file, &own);
  for (int i = 0; i <= SA_MAX_ORDER; ++i) stats[i] = 0;
  OStream_printf(out, "\n-- prime implicants for specification ");
  OStream_nprintf(out, printer_of(env), "%N\n", spec);
  OStream_printf(out, "\n***************  PRIME IMPLICANTS  *************\n");
  if (implicants == nullptr || Set_IsEmpty(implicants)) OStream_printf(out, "\n    [no implicant found]\n");
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
  int number = 0;
  for (Set_Iterator_t it = Set_GetFirstIter(implicants); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto imp = (node_ptr)Set_GetMember(implicants, it);
    ++number;
    OStream_printf(out, "\n%d) -------------------------\n", number);
    void* list = fmea_lsCreate();
    if (node_get_type(imp) == TRUEEXP) {
      OStream_printf(out, "    [implicant with no variables]\n");
    } else if (node_get_type(imp) == AND) {
      // A lone EQUAL at the top would be refused, so an implicant with one assignment has to
      // arrive as an AND, for example with TRUEEXP as its other operand.
      print_implicant_leaf(env, out, imp, list);
    } else {
      Utils_unreachable_code(__FILE__, __LINE__, "print_implicant_tree");
    }
    sa_count_order(out, stats, fmea_lsLength(list));
    // With `lists` the caller takes over the list and must destroy it; otherwise it ends here.
    // This is settled before the `continue` and the error return below, so neither loses a list.
    if (lists != nullptr) {
      lists->push_back(list);
    } else {
      fmea_lsDestroy(list);
    }
    if (mode == SA_TRACE_NONE) continue;
    OStream_printf(out, "\nPrinting example trace for prime implicant %d:\n\n", number);
    std::vector<char> text(SA_FMEA_TEXT_SIZE, '\0');
    GenerateNmFmeaString(enc, spec, imp, vars, text.data(), mode != SA_TRACE_BDD_CTL);
    // The property type has to match the text generated above, which is CTL for the BDD mode and
    // LTL for the two BMC modes.
    const PropType type = mode == SA_TRACE_BDD_CTL ? Prop_Ctl : Prop_Ltl;
    // Stays -1 if parsing raises an error, so the result of ErrorMgr_protect need not be looked
    // at.
    int index = -1;
    ErrorMgr_protect(ErrorMgr_of(env), [&] {
      index = PropDbAccessor_prop_parse_and_add(db, (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE),
                                                text.data(), type, nullptr);
    });
    if (index < 0) {
      StreamMgr_print_error(StreamMgr_of(env), "\nProperty adding error in function print_prime_implicants\n");
      release_stream(out, own);
      return 1;
    }
    Prop_ptr p = PropDbAccessor_get_prop_at_index(db, index);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      switch (mode) {
        case SA_TRACE_SAT_BMC: bmc_until_found(env, p, false); break;
        case SA_TRACE_SMT_BMC: bmc_until_found(env, p, true); break;
        case SA_TRACE_BDD_CTL: Prop_verify(p); break;
        // Named by hand: inside the lambda __func__ would be "operator()".
        default: Utils_unreachable_code(__FILE__, __LINE__, "print_prime_implicants");
      }
    });
    if (!ok) StreamMgr_print_error(StreamMgr_of(env), "\nProperty verification failure (prop no. %d)!\n", index);
    write_last_trace(env, prefix, number);
  }
  OStream_printf(out, "\n");
  release_stream(out, own);
  return 0;
}

// Prints one cut set and counts its order; with `trace` it also searches for a run in which the
// faults of the set, and no others, accompany the event `spec`. `number` labels the set and its
// trace file.
void print_cutset(TarvoEnv_ptr env, OStream_ptr stream, const std::vector<node_ptr>& cutset, int number, Prop_ptr prop,
                  node_ptr spec, node_ptr fault_vars, bool trace, bool smt, const char* prefix, SaOrderStats stats)
{
  OStream_printf(stream, "%d) -------------------------\n", number);
  std::vector<node_ptr> plain;
  if (cutset.empty()) {
    OStream_printf(stream, "    [cut set with no variables]\n");
    sa_count_order(stream, stats, 0);
  } else {
    for (node_ptr lit : cutset) {
      node_ptr v = lit;
      bool negated = false;
      // Nested negations cancel in pairs: `!f` prints f = FALSE, `!!f` prints f = TRUE.
      while (v != nullptr && node_get_type(v) == NOT) {
        negated = !negated;
        v = car(v);
      }
      OStream_nprintf(stream, printer_of(env), "    %N = ", v);
      OStream_printf(stream, "%s\n", negated ? "FALSE" : "TRUE");
      plain.push_back(v);
    }
    // Negated literals count towards the order here, unlike FALSE assignments in a prime
    // implicant.
    sa_count_order(stream, stats, (int)cutset.size());
  }
  if (!trace) return;
  // The property denies the situation looked for, so a counterexample is the example trace. For
  // the cut set {f1}, fault variables f1 and f2 and event `tle` the text is `G ! ((tle) & f1 =
  // TRUE & f2 = FALSE)`.
  std::string text = "G ! ((" + printed(env, spec) + ")";
  for (node_ptr lit : cutset) text += " & " + printed(env, lit) + " = TRUE";
  for (node_ptr l = fault_vars; l != nullptr; l = cdr(l)) {
    bool in = false;
    // Compared by node pointer, so the set must use the very nodes of fault_vars. A structurally
    // equal copy would be missed and required to be both TRUE and FALSE, which no state satisfies.
    for (node_ptr v : plain) in = in || v == car(l);
    if (!in) text += " & " + printed(env, car(l)) + " = FALSE";
  }
  text += ")";
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
  int index = -1;
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    index = PropDbAccessor_prop_parse_and_add(db, (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), text.c_str(),
                                              Prop_Ltl, nullptr);
  });
  if (index < 0) return;
  Prop_ptr p = PropDbAccessor_get_prop_at_index(db, index);
  // The new property borrows the machines of `prop`, so the trace comes from the same model that
  // `prop` refers to. They must be set before the check starts.
  if (prop != nullptr) {
    Prop_set_scalar_sexp_fsm(p, Prop_get_scalar_sexp_fsm(prop));
    Prop_set_be_fsm(p, Prop_get_be_fsm(prop));
    Prop_set_bool_sexp_fsm(p, Prop_get_bool_sexp_fsm(prop));
  }
  OStream_printf(stream, "\nPrinting example trace for minimal cut set\n\n");
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { bmc_until_found(env, p, smt); });
  if (!ok) {
    StreamMgr_print_error(StreamMgr_of(env), smt ? "\nTRUX property verification failure!\n"
                                                 : "\nBMC property verification failure!\n");
  }
  write_last_trace(env, prefix, number);
  OStream_printf(stream, "\n");
}

// Expects lists of SaAssignment items, as print_prime_implicants hands over, with an ordering
// variable's name and its relation as the value. The lists are only read and stay with the caller.
void print_ordering_graph(TarvoEnv_ptr env, FILE* file, const std::vector<void*>& lists)
{
  bool own = false;
  OStream_ptr out = stream_for(env, file, &own);
  OStream_printf(out, "\n************  ORDERING ANALYSIS OUTPUT  **********\n");
  int number = 0;
  for (void* list : lists) {
    OStream_printf(out, "\n%d) -------------------------\n", ++number);
    if (fmea_lsLength(list) == 0) {
      OStream_printf(out, "\n    [No constraint on possible orderings]\n");
      continue;
    }
    fmea_lsGen gen = fmea_lsStart(list);
    fmea_lsGeneric item;
    fmea_lsHandle handle;
    while (fmea_lsNext(gen, &item, &handle) == 0) {
      auto a = (SaAssignment*)item;
      char n1[1024] = "", v1[1024] = "", n2[1024] = "", v2[1024] = "";
      get_order_var_constituents(env, a->name, n1, v1, n2, v2);
      // `after` is turned round so the earlier side is printed first: `x = 1` after `y = 2` comes
      // out as `y = 2 **before** x = 1`.
      if (strcmp(a->value, "after") != 0) {
        OStream_printf(out, "    %s = %s  **%s**  %s = %s\n", n1, v1, a->value, n2, v2);
      } else {
        OStream_printf(out, "    %s = %s  **%s**  %s = %s\n", n2, v2, "before", n1, v1);
      }
    }
    fmea_lsFinish(gen);
  }
  OStream_printf(out, "\n");
  release_stream(out, own);
}

// Returns 1 if no region could be computed or a trace property could not be added, and 0
// otherwise. Having no failure variables only causes a warning.
int ComputePrimeImplicantsParam(TarvoEnv_ptr env, Prop_ptr prop, bool fault_tree, bool trace, int, FILE* file,
                                const char* prefix, bool smt, FaultTree_ptr* tree)
{
  node_ptr vars = ComputeVariableListEnv(env, is_failure_var, nullptr);
  if (vars == nullptr) StreamMgr_print_error(StreamMgr_of(env), "\nWarning: no failure variables in current model\n");
  node_ptr region = compute_param_region(env, prop, vars, true, -1, smt, false, false, nullptr);
  if (region == nullptr) return 1;
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  StreamMgr_print_output(streams, "\nConverting final specification into add ... ");
  StreamMgr_flush_streams(streams);
  bdd_handle region_bdd = BddEnc_expr_to_bdd(enc, region, nullptr);
  add_handle f = bdd_to_add(dd, region_bdd);
  StreamMgr_print_output(streams, "done!\n");
  StreamMgr_print_output(streams, "\nComputing prime implicants ... ");
  StreamMgr_flush_streams(streams);
  Set_t primes = compute_primes(enc, f);
  StreamMgr_print_output(streams, "done! [#%d add cubes]\n", Set_GiveCardinality(primes));
  StreamMgr_print_output(streams, "\nBuilding primes set ... ");
  StreamMgr_flush_streams(streams);
  add_handle mask = add_true(dd);
  Set_t set = build_primes_set(enc, primes, vars, mask, nullptr);
  Set_ReleaseSet(primes);
  StreamMgr_print_output(streams, "done! [#%d implicants]\n", Set_GiveCardinality(set));
  StreamMgr_print_output(streams, "\nCalling simplification procedure ... ");
  StreamMgr_flush_streams(streams);
  // Each step's input set is released once its result has been built, so only `simple` is left for
  // the output below.
  Set_t simple = simplify_implicant_set(set);
  Set_ReleaseSet(set);
  StreamMgr_print_output(streams, "done! [#%d implicants]\n", Set_GiveCardinality(simple));
  SaOrderStats stats;
  const int result = print_prime_implicants(env, Prop_get_expr_core(prop), simple, vars, file,
                                            trace ? (smt ? SA_TRACE_SMT_BMC : SA_TRACE_SAT_BMC) : SA_TRACE_NONE,
                                            prefix, nullptr, stats);
  // After a failure the statistics cover only part of the set, so table and tree are skipped; the
  // clean-up below runs in either case.
  if (result == 0) {
    print_pi_order(env, file, stats);
    if (fault_tree && tree != nullptr) PrimesSet2FaultTree(Veltrum_task_info, enc, simple, vars, tree, Prop_get_expr_core(prop));
  }
  Set_ReleaseSet(simple);
  add_free(dd, mask);
  add_free(dd, f);
  bdd_free(dd, region_bdd);
  return result;
}
