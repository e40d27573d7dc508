/*
 * Lists the failure states in a BDD as numbered cut sets and, on request, gives each an example
 * trace. Each state is picked out, its failure variables are read back through the encoding, and
 * those that are not FALSE form the cut set. For a trace, a property built from the state is added
 * to the property database; stored traces are searched or a model check is run, and the outcome is
 * written to a trace file. The trace manager is shared state: its size before a check tells
 * whether the check added a trace.
 */
#include "rilm/core/sa/saFailureStates.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rilm/core/sa/fmea/saFmea.h"
#include "rilm/core/sa/saOpt.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// The string from sprint_node is released here after being copied, and the copy is cut to 1023
// bytes.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node(printer_of(env), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  if (r.size() > 1023) r.resize(1023);
  return r;
}

// The value of a variable in a state (the state's ADD applied to the
// variable's ADD).
node_ptr value_in_state(BddEnc_ptr enc, bdd_handle state, node_ptr var)
{
  // The three ADDs are temporary and are released here; the value returned is a node, not a
  // diagram, so the caller has nothing to free.
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  add_handle s = bdd_to_add(dd, state);
  add_handle v = BddEnc_expr_to_add(enc, var, nullptr);
  add_handle r = add_if_then(dd, s, v);
  node_ptr value = add_value(dd, r);
  add_free(dd, r);
  add_free(dd, v);
  add_free(dd, s);
  return value;
}

// Set inclusion: a lies in the set when a AND NOT set is empty. An empty a is therefore inside any
// set.
bool inside(DDMgr_ptr dd, bdd_handle a, bdd_handle set)
{
  bdd_handle n = bdd_not(dd, set);
  bdd_handle both = bdd_and(dd, a, n);
  const bool r = bdd_is_false(dd, both);
  bdd_free(dd, both);
  bdd_free(dd, n);
  return r;
}

}  // namespace

// Finds the first trace step whose state lies wholly inside the set and returns its position
// counted from 1, so a test for success is "> 0". The caller then owns *state and must free it.
// With no match the result is -1 and *state is null.
int find_bdd_mcs(BddEnc_ptr enc, Trace_ptr trace, bdd_handle set, bdd_handle* state)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  int position = 0;
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    ++position;
    bdd_handle s = TraceUtils_fetch_as_bdd(trace, step, TRACE_ITER_SF_VARS, enc);
    if (inside(dd, s, set)) {
      *state = s;
      return position;
    }
    bdd_free(dd, s);
  }
  *state = nullptr;
  return -1;
}

// Builds the conjunction of "variable = value" over the last step of the trace. The caller frees
// the result.
void find_bdd_mcs_trux(BddEnc_ptr enc, Trace_ptr trace, node_ptr vars, bdd_handle* result)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  bdd_handle r = bdd_true(dd);
  TraceIter last = Trace_last_iter(trace);
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    node_ptr value = Trace_step_get_value(trace, last, car(l));
    // A variable without a value in the last step adds no constraint, so it stays free in the
    // result; if none has a value the result is true.
    if (value == nullptr) continue;
    bdd_handle b = BddEnc_expr_to_bdd(enc, ExprMgr_equal(x, car(l), value, st), nullptr);
    bdd_and_accumulate(dd, &r, b);
    bdd_free(dd, b);
  }
  *result = r;
}

// Returns 1 when there are too many states, when a property cannot be added, or when a check
// leaves no trace; otherwise 0. A missing trace does not stop the loop, so the remaining cut sets
// are still printed.
int show_failure_states(TarvoEnv_ptr env, Prop_ptr prop, node_ptr spec, bdd_handle states, bdd_handle* vars,
                        int var_count, node_ptr failure_vars, const char* title, FILE* file, int mode, int bound,
                        int loopback, int first_trace, bool ordering, void** ordering_lists, const char* prefix,
                        SaOrderStats stats)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  const bool own = file != nullptr;
  OStream_ptr out = own ? OStream_create(file) : StreamMgr_get_output_ostream(streams);
  // Only a wrapper made here around `file` is destroyed; the shared output stream must outlive the
  // call. Every return path has to run this.
  auto release = [&] {
    if (own) {
      OStream_flush(out);
      OStream_destroy_safe(out);
    }
  };
  // Needs SA_MAX_ORDER + 1 entries, as index 0 counts cut sets without variables.
  for (int i = 0; i <= SA_MAX_ORDER; ++i) stats[i] = 0;
  const double count = bdd_count_minterm(dd, states, var_count);
  // The count is a double and is tested before the cast to int below, since converting a value
  // beyond the int range is undefined.
  if (count > 2147483647.0) {
    OStream_printf(out, "Integer overflow in function show_failure_states\n\n");
    release();
    return 1;
  }
  std::vector<bdd_handle> picked;
  if (failure_vars != nullptr) {
    const int n = (int)count;
    OStream_printf(out, "\nComputing Array of Failure States (dim = %d) ... ", n);
    picked.assign((size_t)n, nullptr);
    if (n > 0) bdd_pick_all_terms(dd, states, vars, var_count, picked.data(), n);
    OStream_printf(out, "done!\n");
  } else {
    // Without failure variables the whole set is treated as one entry. It is duplicated so that
    // the clean-up loop frees a handle of its own and the caller's stays valid.
    picked.push_back(bdd_dup(states));
  }
  if (title != nullptr && strstr(title, "MINIMAL CUT SETS") != nullptr) {
    OStream_printf(out, "\n-- minimal cut sets for specification ");
    OStream_nprintf(out, printer_of(env), "%N\n", spec);
  }
  if (title != nullptr) OStream_print_text(out, title);
  if (picked.empty()) OStream_printf(out, "\n    [no cut set found]\n");
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
  TraceMgr_ptr traces = TraceMgr_of(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  int result = 0;
  for (size_t k = 0; k < picked.size(); ++k) {
    bdd_handle state = picked[k];
    const int number = (int)k + 1;
    OStream_printf(out, "\n%d) -------------------------\n", number);
    void* assignments = fmea_lsCreate();
    int order = 0;
    // The order is the number of variables that do not print as FALSE: with f1 = TRUE, f2 = FALSE,
    // f3 = TRUE two lines are printed and the order is 2.
    for (node_ptr l = failure_vars; l != nullptr; l = cdr(l)) {
      node_ptr value = value_in_state(enc, state, car(l));
      const std::string v = printed(env, value);
      if (v == "FALSE") continue;
      const std::string name = printed(env, car(l));
      OStream_printf(out, "    %s = %s\n", name.c_str(), v.c_str());
      SaAssignment a;
      // Zeroing the record and copying at most size - 1 bytes keeps both texts terminated even
      // when they are cut.
      memset(&a, 0, sizeof a);
      strncpy(a.name, name.c_str(), sizeof a.name - 1);
      strncpy(a.value, v.c_str(), sizeof a.value - 1);
      fmea_lsNewEnd(assignments, &a, sizeof a, nullptr);
      ++order;
    }
    if (order == 0) OStream_printf(out, "    [cut set with no variables]\n");
    sa_count_order(out, stats, order);
    if (mode != SA_TRACE_NONE) {
      // Taken before any check, so that traces with an index from here on are known to be new.
      const int stored = TraceMgr_get_size(traces);
      OStream_printf(out, "\nPrinting example trace for minimal cut set %d:\n\n", number);
      OStream_flush(out);
      std::vector<char> text(SA_FMEA_TEXT_SIZE, '\0');
      PropType type = Prop_Ltl;
      // Modes 4 to 6 search the stored traces before checking anything. The text must match the
      // mode: 4 and 5 state an invariant, 1 a CTL formula and the others an LTL formula.
      const bool stored_lookup = mode >= 4 && mode <= 6;
      if (mode == 4 || mode == 5) {
        GenerateFmeaStringProp(enc, spec, state, failure_vars, text.data());
        type = Prop_Invar;
      } else if (mode == 1) {
        GenerateFmeaString(enc, spec, state, failure_vars, text.data());
        type = Prop_Ctl;
      } else {
        GenerateFmeaStringBmc(enc, spec, state, failure_vars, text.data());
      }
      int index = -1;
      // If parsing raises an error, the assignment never happens and the index stays -1, which the
      // next test catches.
      ErrorMgr_protect(ErrorMgr_of(env), [&] { index = PropDbAccessor_prop_parse_and_add(db, st, text.data(), type, nullptr); });
      if (index < 0) {
        StreamMgr_print_error(streams, "\nProperty adding error in function show_failure_states\n");
        // Leaving early has to free all picked states, not just the current one; lists already put
        // into ordering_lists stay with the caller.
        for (bdd_handle b : picked) bdd_free(dd, b);
        fmea_lsDestroy(assignments);
        release();
        return 1;
      }
      Prop_ptr p = PropDbAccessor_get_prop_at_index(db, index);
      // The new property takes over the models of the given one, so that it is checked on the same
      // machines.
      if (prop != nullptr) {
        Prop_set_scalar_sexp_fsm(p, Prop_get_scalar_sexp_fsm(prop));
        Prop_set_bdd_fsm(p, Prop_get_bdd_fsm(prop));
        Prop_set_bool_sexp_fsm(p, Prop_get_bool_sexp_fsm(prop));
        Prop_set_be_fsm(p, Prop_get_be_fsm(prop));
      }
      int found = -1;
      if (stored_lookup) {
        for (int t = first_trace > 0 ? first_trace : 0; t < stored && found < 0; ++t) {
          Trace_ptr trace = TraceMgr_get_trace_at_index(traces, t);
          // Mode 6 compares only the last step of a trace with the cut set; modes 4 and 5 accept a
          // trace if one of its states satisfies the invariant formula.
          if (mode == 6) {
            bdd_handle fin = nullptr;
            find_bdd_mcs_trux(enc, trace, failure_vars, &fin);
            if (inside(dd, fin, state)) found = t;
            bdd_free(dd, fin);
          } else {
            bdd_handle inv = BddEnc_expr_to_bdd(enc, Prop_get_expr_core(p), nullptr);
            bdd_handle hit = nullptr;
            if (find_bdd_mcs(enc, trace, inv, &hit) > 0) found = t;
            // The state is handed over only on a match, so it is null when the trace had none.
            if (hit != nullptr) bdd_free(dd, hit);
            bdd_free(dd, inv);
          }
        }
        if (mode == 6 && found < 0) StreamMgr_print_error(streams, "\nWarning: property not in DB\n");
      }
      if (found >= 0) {
        // The environment holds the plug-in index plus one: a stored 3 selects plug-in 2.
        const int explainer = (int)(intptr_t)TarvoEnv_get_value(env, "env_trace_explainer") - 1;
        // Covers the matching trace and all stored after it, the same range that is passed on to
        // the trace file.
        for (int t = found; t < stored; ++t) TraceMgr_execute_plugin(traces, nullptr, explainer, t);
        sa_write_trace_file(env, prefix, number, found, stored - 1);
      } else {
        // Maps a lookup mode to the check used when no stored trace matches: 4 to 1, 5 to 2, 6 to
        // 3. Modes 1 to 3 stay as they are.
        const int check = mode == 4 ? 1 : mode == 5 ? 2 : mode == 6 ? 3 : mode;
        if (mode == 4 || mode == 5) {
          // The fallback of a stored-trace lookup checks the formula of its
          // own mode; mode 6's formula is already the one its check reads.
          std::vector<char> fallback(SA_FMEA_TEXT_SIZE, '\0');
          if (check == 1) {
            GenerateFmeaString(enc, spec, state, failure_vars, fallback.data());
          } else {
            GenerateFmeaStringBmc(enc, spec, state, failure_vars, fallback.data());
          }
          int fi = -1;
          ErrorMgr_protect(ErrorMgr_of(env), [&] {
            fi = PropDbAccessor_prop_parse_and_add(db, st, fallback.data(), check == 1 ? Prop_Ctl : Prop_Ltl, nullptr);
          });
          if (fi >= 0) {
            index = fi;
            p = PropDbAccessor_get_prop_at_index(db, fi);
            if (prop != nullptr) {
              Prop_set_scalar_sexp_fsm(p, Prop_get_scalar_sexp_fsm(prop));
              Prop_set_bdd_fsm(p, Prop_get_bdd_fsm(prop));
              Prop_set_bool_sexp_fsm(p, Prop_get_bool_sexp_fsm(prop));
              Prop_set_be_fsm(p, Prop_get_be_fsm(prop));
            }
          }
        }
        // An error raised in a check is caught here, so one failed check does not end the listing.
        const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
          switch (check) {
            case 1: Prop_verify(p); break;
            case 2: sa_bmc_solve_ltl(env, p, bound, loopback, false); break;
            case 3: sa_bmc_solve_ltl(env, p, bound, loopback, true); break;
            default: Utils_unreachable_code(__FILE__, __LINE__, "show_failure_states");
          }
        });
        if (!ok) {
          if (check == 1) StreamMgr_print_error(streams, "\nProperty verification failure (prop. %d)!\n", index);
          if (check == 2) StreamMgr_print_error(streams, "\nBMC property verification failure!\n");
          if (check == 3) StreamMgr_print_error(streams, "\nTRUX property verification failure!\n");
        }
        // Growth of the trace list is the sign of success; the newest trace is the one written.
        if (TraceMgr_get_size(traces) > stored) {
          const int last = TraceMgr_get_size(traces) - 1;
          sa_write_trace_file(env, prefix, number, last, last);
        } else {
          StreamMgr_print_error(streams, "\nError: counterexample trace not found!\n");
          result = 1;
        }
      }
    }
    // Ownership of the list passes to the caller at slot k, the cut set's place in the listing.
    // Cut sets of order 0 or 1 leave their slot untouched, so the array needs a slot for each
    // state and should be cleared beforehand.
    if (ordering && order > 1 && ordering_lists != nullptr) {
      ordering_lists[k] = assignments;
    } else {
      fmea_lsDestroy(assignments);
    }
  }
  OStream_printf(out, "\n");
  for (bdd_handle b : picked) {
    // Entries start out null, hence the test before freeing.
    if (b != nullptr) bdd_free(dd, b);
  }
  release();
  return result;
}
