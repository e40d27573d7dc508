// Trace property sets: a SAT or SMT check per (trace, property) pair, the
// accumulated falsification relation and its reports.
#include "kavri/core/ctp/ctp.h"

#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/sat/BeCnf.h"
#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/SatSolver.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/OStream.h"

// Checks properties against traces pair by pair and keeps the falsifications found in the
// environment, so that later runs add to them. The worker finds or creates that state, runs the
// check for the pairs, records each failure in two mirrored tables and prints a report. A check
// asserts the negated property once and then tries the trace's steps one after another as
// retractable constraints; a satisfiable step means the trace falsifies the property. Depending on
// the first run the work goes to a SAT or an SMT backend, whose encoders live until ctp_destroy.
struct CtpState_TAG {
  Olist_ptr properties;
  Olist_ptr traces;
  // Falsifications: property -> Olist of traces, trace -> Olist of
  // properties, hashed and compared by property index and trace id.
  st_table* prop_traces;
  st_table* trace_props;
  StreamMgr_ptr streams;
  // Set only in SMT mode; be_enc and bool_enc are set only in SAT mode. bdd_enc and symb_table are
  // borrowed from the environment and are not freed with the state.
  TruxEnc_ptr trux_enc;
  BddEnc_ptr bdd_enc;
  BeEnc_ptr be_enc;
  BoolEnc_ptr bool_enc;
  SymbTable_ptr symb_table;
  // Non-null only while a SAT check is running.
  SatIncSolver_ptr sat_solver;
  bool use_smt;
  TarvoEnv_ptr env;
};

namespace {

// Must agree with prop_compare, so both look at the index alone. The index must not be negative,
// since the result picks a bucket: index 13 in a table of size 10 gives 3.
int prop_hash(const void* p, int size) { return Prop_get_index((Prop_ptr)p) % size; }

// Two different pointers with the same index count as the same key.
int prop_compare(const void* a, const void* b)
{
  if (a == b) return 0;
  const int ia = Prop_get_index((Prop_ptr)a), ib = Prop_get_index((Prop_ptr)b);
  if (ia == ib) return 0;
  return ia < ib ? -1 : 1;
}

// Pairs with trace_compare in the same way, by trace id.
int trace_hash(const void* t, int size) { return Trace_get_id((Trace_ptr)t) % size; }

int trace_compare(const void* a, const void* b)
{
  if (a == b) return 0;
  const int ia = Trace_get_id((Trace_ptr)a), ib = Trace_get_id((Trace_ptr)b);
  if (ia == ib) return 0;
  return ia < ib ? -1 : 1;
}

// The list of `key` in `table`, made on first use.
Olist_ptr list_of(st_table* table, void* key)
{
  void* list = nullptr;
  if (st_lookup(table, key, &list) == 0) {
    list = Olist_create();
    st_insert(table, key, list);
  }
  return (Olist_ptr)list;
}

// Frees the lists and the table but not the properties and traces they refer to, which the state
// does not own.
void destroy_lists(st_table* table)
{
  st_generator* gen;
  void* key;
  void* list;
  st_foreach_item(table, gen, &key, &list) Olist_destroy((Olist_ptr)list);
  st_free_table(table);
}

void log_line(TarvoEnv_ptr env, const char* text)
{
  if (opt_verbose_level_ge(OptsHandler_of(env), 1)) OStream_print_text(Logger_get_ostream(Logger_of(env)), text);
}

// Sets grown when something is added and never clears it, so one flag can collect the outcome of
// several calls. An element repeated within from is added once, as membership is tested again each
// time.
void append_new(Olist_ptr to, Olist_ptr from, bool* grown)
{
  OLIST_FOREACH(from, it)
  {
    void* x = Oiter_element(it);
    if (!Olist_contains(to, x)) {
      Olist_append(to, x);
      *grown = true;
    }
  }
}

// Commits every layer of the table not yet committed to `enc`, in the
// table's order.
void commit_all(SymbTable_ptr st, BaseEnc_ptr enc)
{
  NodeList_ptr layers = SymbTable_get_layers(st);
  // The names are gathered first, so the walk over the layer list is over before any commit
  // starts.
  std::vector<const char*> names;
  for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    names.push_back(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
  }
  for (const char* name : names) {
    if (!BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
  }
}

// v <-> value for a Boolean variable, v = value otherwise.
node_ptr assignment(CtpState_ptr s, node_ptr var, node_ptr value, bool next)
{
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(s->env, ENV_EXPR_MANAGER);
  // A variable without a known type is treated as non-Boolean.
  SymbType_ptr t = SymbTable_get_var_type(s->symb_table, var);
  const bool boolean = t != nullptr && SymbType_is_boolean(t);
  node_ptr v = next ? ExprMgr_next(em, var, s->symb_table) : var;
  if (boolean) return ExprMgr_iff(em, v, value);
  // The next form wraps the whole equation, as next(x = 3). For a constant value this means the
  // same as next(x) = 3.
  node_ptr eq = ExprMgr_equal(em, var, value, s->symb_table);
  return next ? ExprMgr_next(em, eq, s->symb_table) : eq;
}

// Conjoins the values of one step and, when rewriting, those of the following one. With x = 1 now,
// x = 2 next and input i = 5 at the following step the result is x = 1 & next(x = 2) & i = 5.
node_ptr step_constraint(CtpState_ptr s, Trace_ptr t, TraceIter step, TraceIter following, bool rewriting)
{
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(s->env, ENV_EXPR_MANAGER);
  node_ptr c = ExprMgr_true(em);
  TraceSymbolsIter it;
  node_ptr var;
  Trace_symbols_iter(&it, t, TRACE_ITER_SF_VARS);
  while (Trace_symbols_iter_fetch(&it, &var)) {
    // A trace may mention symbols this table does not declare; they cannot be encoded and are left
    // out.
    if (!SymbTable_is_symbol_declared(s->symb_table, var)) continue;
    node_ptr value = Trace_step_get_value(t, step, var);
    // The current step has to be complete, because a free variable would let the solver choose a
    // value the trace does not have.
    if (value == nullptr) {
      ErrorMgr_rpterr_node(ErrorMgr_of(s->env), var,
                           "A complete trace is required; no value found for the following variable: ");
    }
    c = ExprMgr_and(em, c, assignment(s, var, value, false));
  }
  if (following != TRACE_END_ITER && rewriting) {
    Trace_symbols_iter(&it, t, (TraceSectionMask)(TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS));
    while (Trace_symbols_iter_fetch(&it, &var)) {
      if (!SymbTable_is_symbol_declared(s->symb_table, var)) continue;
      node_ptr value = Trace_step_get_value(t, following, var);
      // Unlike in the current step, a missing value is tolerated here and leaves the variable
      // open.
      if (value == nullptr) continue;
      // An input stored with the following step belongs to the transition leading into it, so it
      // is asserted without next.
      const bool input = SymbTable_is_symbol_input_var(s->symb_table, var);
      c = ExprMgr_and(em, c, assignment(s, var, value, !input));
    }
  }
  return c;
}

}  // namespace

void Ctp_init(TarvoEnv_ptr env) { log_line(env, "Initializing Trace Property Set (CTP) package... \n"); }

// The state goes first; without an earlier run that is a no-op.
void Ctp_quit(TarvoEnv_ptr env)
{
  ctp_destroy(env);
  log_line(env, "Quitting Trace Property Set (CTP) package... \n");
}

// Only prints the note and passes the list on unfiltered, so choosing the invariants is up to the
// caller.
void Ctp_run(TarvoEnv_ptr env, StreamMgr_ptr streams, Olist_ptr properties, Olist_ptr traces, bool use_smt,
             int output_format)
{
  StreamMgr_print_error(streams, "-- Note that Trace Property Set considers only INVARSPEC properties\n");
  ctp_worker(env, streams, properties, traces, use_smt, output_format);
}

// Returns true if no examined step of the trace falsifies the property. Since a step constraint
// fixes the variables to the trace's values, the solver in effect evaluates the property there.
bool ctp_check_invar_on_trace(CtpState_ptr s, Prop_ptr p, Trace_ptr t)
{
  TarvoEnv_ptr env = s->env;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (!s->use_smt) {
    // A new solver for each pair, because the negated property goes into the permanent group and
    // would otherwise still constrain the next check.
    s->sat_solver = Sat_CreateIncSolver(env, get_sat_solver(opts));
    if (s->sat_solver == nullptr) {
      ErrorMgr_internal_error(errors, "Incremental sat solver '%s' is not available.\n", get_sat_solver(opts));
    }
  }
  // True for a property that cannot be judged on a single state, such as one with next; it needs
  // the transition relation and two consecutive steps.
  const bool rewriting = Prop_needs_rewriting(s->symb_table, p);
  SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(env, p);
  node_ptr bad = trux_bmc_make_nnf(s->symb_table, ExprMgr_not(em, Prop_get_flattened_expr(p, s->symb_table)));
  int bound = (int)Trace_get_length(t) + 1;
  if (rewriting) {
    // The TRANS of a model with assignments holds next(x) := e, which has
    // no negation normal form (the conversion stops on it, for
    // INVARSPEC next(x) != 3 over ASSIGN next(x) := (x + 1) mod 8, say);
    // both encodings read the assignments as they are, and TRANS is never
    // negated here.
    bad = ExprMgr_and(em, bad, SexpFsm_get_trans(fsm));
    // Each step is paired with its successor here, so the last one cannot start a pair. For length
    // 4 the loop may run to 5 without rewriting and to 4 with it.
    bound = (int)Trace_get_length(t);
  }
  // In SMT mode there is no SAT solver and be is null; only the SAT branches use them.
  SatSolver_ptr solver = SAT_SOLVER(s->sat_solver);
  const int algorithm = get_rbc2cnf_algorithm(opts);
  Be_Manager_ptr be = s->use_smt ? nullptr : BeEnc_get_be_manager(s->be_enc);
  if (s->use_smt) {
    TruxEnc_assert_expr(s->trux_enc, bad);
  } else {
    be_ptr f = Bmc_Conv_Bexp2Be(s->be_enc, Compile_detexpr2bexpr(s->bdd_enc, bad));
    Be_Cnf_ptr cnf = Be_ConvertToCnf(be, f, 1, algorithm);
    // The permanent group keeps the negated property asserted through all steps, while each step's
    // constraint gets a group of its own. Adding the clauses and fixing the formula to true are
    // separate calls that must name the same group.
    SatSolver_add(solver, cnf, SatSolver_get_permanent_group(solver));
    SatSolver_set_polarity(solver, cnf, 1, SatSolver_get_permanent_group(solver));
    Be_Cnf_Delete(cnf);
  }
  bool holds = true;
  // Stops at the first falsifying step, since one is enough to settle the pair.
  for (int i = 0; i <= bound && holds; ++i) {
    TraceIter step = i == 0 ? Trace_first_iter(t) : Trace_ith_iter(t, (unsigned)i);
    if (step == TRACE_END_ITER) break;
    TraceIter following = i > 0 && rewriting ? Trace_ith_iter(t, (unsigned)i + 1) : TRACE_END_ITER;
    node_ptr c = step_constraint(s, t, step, following, i > 0 && rewriting);
    if (s->use_smt) {
      // The backtrack point removes the step's constraint again and leaves the negated property
      // asserted below it. The pop comes before the result is examined, so pushes and pops stay
      // balanced on each outcome.
      TruxEnc_push_backtrack_point(s->trux_enc);
      TruxEnc_assert_expr(s->trux_enc, c);
      const int r = TruxEnc_solve(s->trux_enc);
      TruxEnc_pop_backtrack_point(s->trux_enc);
      // 1 is satisfiable, so the step violates the property; 0 is unsatisfiable. Any other answer
      // is an internal error, not a verdict.
      if (r == 1) {
        holds = false;
      } else if (r != 0) {
        ErrorMgr_internal_error(errors, "Unexpected result from Parvend (%d)", r);
      }
    } else {
      be_ptr f = Bmc_Conv_Bexp2Be(s->be_enc, Compile_detexpr2bexpr(s->bdd_enc, c));
      Be_Cnf_ptr cnf = Be_ConvertToCnf(be, f, 1, algorithm);
      SatClauseGroup g = SatIncSolver_create_group(s->sat_solver);
      SatSolver_add(solver, cnf, g);
      SatSolver_set_polarity(solver, cnf, 1, g);
      const SatResultCode r = SatSolver_solve_all_groups(solver);
      Be_Cnf_Delete(cnf);
      // Retracts this step's clauses before the next step adds its own; values of two steps
      // together would contradict each other.
      SatIncSolver_destroy_group(s->sat_solver, g);
      if (r == SAT_RESULT_SATISFIABLE) {
        holds = false;
      } else if (r != SAT_RESULT_UNSATISFIABLE) {
        ErrorMgr_internal_error(errors, "Unexpected result from SAT_SOLVER (%d)", (int)r);
      }
    }
  }
  if (s->use_smt) {
    // The encoder is shared by all pairs, so it must be emptied for the next one, whereas the SAT
    // solver is simply thrown away.
    TruxEnc_reset_assertions(s->trux_enc);
  } else {
    SatIncSolver_destroy(s->sat_solver);
    s->sat_solver = nullptr;
  }
  return holds;
}

// The state outlives the call, so the report also contains falsifications from earlier runs.
void ctp_worker(TarvoEnv_ptr env, StreamMgr_ptr streams, Olist_ptr properties, Olist_ptr traces, bool use_smt,
                int output_format)
{
  auto s = TarvoEnv_has_value(env, CTP_STATE_KEY) ? (CtpState_ptr)TarvoEnv_get_value(env, CTP_STATE_KEY) : nullptr;
  bool compute = true;
  if (s != nullptr) {
    bool grown = false;
    append_new(s->properties, properties, &grown);
    append_new(s->traces, traces, &grown);
    // Only the solving is skipped; the accumulated report is still printed in the requested
    // format.
    if (!grown) {
      StreamMgr_print_output(s->streams, "No new Properties or Traces, so skipping computation\n");
      compute = false;
    }
  } else {
    s = new CtpState_TAG();
    s->env = env;
    // The state needs lists of its own, because later runs append to them and ctp_destroy frees
    // them, while the caller keeps its originals.
    s->properties = Olist_copy(properties);
    s->traces = Olist_copy(traces);
    s->prop_traces = st_init_table(prop_compare, prop_hash);
    s->trace_props = st_init_table(trace_compare, trace_hash);
    s->streams = streams;
    // Read only when the state is created; later runs stay with this backend whatever they pass.
    s->use_smt = use_smt;
    s->bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    s->symb_table = BaseEnc_get_symb_table(BASE_ENC(s->bdd_enc));
    s->trux_enc = nullptr;
    s->be_enc = nullptr;
    s->bool_enc = nullptr;
    s->sat_solver = nullptr;
    if (use_smt) {
      s->trux_enc = trux_bmc_new_encoder(s->bdd_enc);
    } else {
      // The Boolean encoder comes first, with its layers committed, because the BE encoder is
      // built on top of it.
      s->bool_enc = BoolEnc_create(s->symb_table);
      commit_all(s->symb_table, BASE_ENC(s->bool_enc));
      s->be_enc = BeEnc_create(s->symb_table, s->bool_enc);
      commit_all(s->symb_table, BASE_ENC(s->be_enc));
    }
    TarvoEnv_set_value(env, CTP_STATE_KEY, s);
  }
  if (compute) {
    OLIST_FOREACH(traces, ti)
    {
      auto t = (Trace_ptr)Oiter_element(ti);
      OLIST_FOREACH(properties, pi)
      {
        auto p = (Prop_ptr)Oiter_element(pi);
        // A property already proved true holds on every trace of the model, so no check is needed.
        if (Prop_get_status(p) == Prop_True) continue;
        // The trace recorded as the property's own counterexample falsifies it by definition and
        // needs no solver. If property 3 is false with trace 2, that pair is entered directly,
        // while trace 1 is still checked.
        const bool own_witness = Prop_get_status(p) == Prop_False && Prop_get_trace(p) == Trace_get_id(t);
        if (!own_witness && ctp_check_invar_on_trace(s, p, t)) continue;
        // Both tables are updated together so that the two report directions agree.
        Olist_append(list_of(s->prop_traces, p), t);
        Olist_append(list_of(s->trace_props, t), p);
        // The first falsifying trace becomes the counterexample of an unchecked property. A
        // property that was already false keeps the trace it has.
        if (Prop_get_status(p) == Prop_Unchecked) {
          Prop_set_status(p, Prop_False);
          Prop_set_trace(p, Trace_get_id(t));
        }
      }
    }
  }
  // The report goes to the stream manager of the first run.
  StreamMgr_ptr out = s->streams;
  st_generator* gen;
  void* key;
  void* list;
  // Entries appear in hash table order, not sorted by index. A property or trace without
  // falsifications has no entry and is not mentioned, and an unknown format prints nothing.
  switch (output_format) {
    case CTP_OUTPUT_BY_PROPERTY:
      st_foreach_item(s->prop_traces, gen, &key, &list)
      {
        OLIST_FOREACH((Olist_ptr)list, it)
        {
          StreamMgr_print_output(out, "Property %d is falsified by Trace %d\n", Prop_get_index((Prop_ptr)key),
                                 Trace_get_id((Trace_ptr)Oiter_element(it)));
        }
      }
      break;
    case CTP_OUTPUT_BY_TRACE:
      st_foreach_item(s->trace_props, gen, &key, &list)
      {
        OLIST_FOREACH((Olist_ptr)list, it)
        {
          StreamMgr_print_output(out, "Trace %d falsifies Property %d\n", Trace_get_id((Trace_ptr)key),
                                 Prop_get_index((Prop_ptr)Oiter_element(it)));
        }
      }
      break;
    case CTP_OUTPUT_XML:
      StreamMgr_print_output(out, "%s\n", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
      StreamMgr_print_output(out, "<trace-property-set>\n");
      st_foreach_item(s->prop_traces, gen, &key, &list)
      {
        auto prop = (Prop_ptr)key;
        OLIST_FOREACH((Olist_ptr)list, it)
        {
          // One node per falsifying pair; the attribute is constant because the table holds no
          // other pairs.
          StreamMgr_print_output(out, "\t<node result=\"TRUE\">\n");
          StreamMgr_print_output(out, "\t\t<propertyid>%d</propertyid>\n", Prop_get_index(prop));
          char* name = Prop_get_name_as_string(prop);
          if (name != nullptr && name[0] != '\0') {
            StreamMgr_print_output(out, "\t\t<propertyname>");
            // The name is written directly to the underlying stream, so pending output must be
            // flushed first or the opening tag could land after it.
            StreamMgr_flush_streams(out);
            Utils_str_escape_xml_file(name, StreamMgr_get_output_stream(out));
            StreamMgr_print_output(out, "</propertyname>\n");
          }
          // The name string is owned here; a null name is fine for free.
          free(name);
          StreamMgr_print_output(out, "\t\t<traceid>%d</traceid>\n", Trace_get_id((Trace_ptr)Oiter_element(it)));
          StreamMgr_print_output(out, "\t</node>\n");
        }
      }
      StreamMgr_print_output(out, "</trace-property-set>");
      break;
    default: break;
  }
}

void ctp_destroy(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, CTP_STATE_KEY)) return;
  // Taking the state out of the environment first means a later run starts afresh instead of
  // finding a freed pointer.
  auto s = (CtpState_ptr)TarvoEnv_remove_value(env, CTP_STATE_KEY);
  Olist_destroy(s->properties);
  Olist_destroy(s->traces);
  // Only the encoders of the chosen backend exist, so use_smt must still hold its value from
  // creation.
  if (s->use_smt) {
    TruxEnc_destroy(s->trux_enc);
  } else {
    // Reverse order of creation: the BE encoder refers to the Boolean one and has to go first.
    BeEnc_destroy(s->be_enc);
    BoolEnc_destroy(s->bool_enc);
  }
  destroy_lists(s->trace_props);
  destroy_lists(s->prop_traces);
  delete s;
}
