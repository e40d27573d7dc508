// The engines under test on generated models, and their comparison with
// the explicit-state oracle (see xrun.h).
#include "xrun.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace xcheck {

// The text becomes the engine name in findings, so it lists the options that differ from a plain
// run: default options give "BDD", and coi with partition 2 gives "BDD -coi -p Iwls95CP". A
// negative partition prints nothing, because run_bdd then leaves the engine's own method in place.
std::string BddOptions::describe() const {
  std::string d = "BDD";
  if (coi) d += " -coi";
  if (!reach) d += " -reach 0";
  if (partition >= 0) d += std::string(" -p ") + (partition == 0 ? "Monolithic" : partition == 1 ? "Threshold" : "Iwls95CP");
  if (dynamic) d += " -dynamic";
  if (ag_only) d += " -ag";
  if (el_fwd) d += " EL_fwd";
  if (single_justice) d += " single-justice";
  return d;
}

// The numbers index the two name tables directly, so ltl must stay within 0..3 and invar within
// 0..6. The tables must keep the order of the branches in run_bmc, or findings would name the
// wrong algorithm.
std::string BmcOptions::describe() const {
  static const char* const ltl_names[] = {"per-bound", "incremental", "SBMC", "incremental SBMC"};
  static const char* const invar_names[] = {"Een-Sorensson", "zig-zag",       "induction",
                                            "dual",          "falsification", "Een-Sorensson extra step",
                                            "dual backward"};
  std::string d = "BMC -k " + std::to_string(bound) + " LTL " + ltl_names[ltl] + ", INVAR " + invar_names[invar];
  // Only algorithm 4, falsification, receives invar_step, so the step is shown for it alone.
  if (invar == 4) d += " step " + std::to_string(invar_step);
  return d;
}

namespace {

// A temporary file for the output streams, read back at the end.
std::string drain(FILE* f) {
  std::string s;
  if (f == nullptr) return s;
  // Buffered output must reach the file before the rewind, or the tail of the text would be
  // missed.
  fflush(f);
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
  // Puts the position back at the end, so that whatever the engine prints next is appended and
  // does not overwrite earlier output.
  fseek(f, 0, SEEK_END);
  return s;
}

// The environment of one run: created with its streams on temporary files,
// the model read and flattened from a temporary file.
struct Env {
  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;
  FILE* err = nullptr;
  // Lengths of the two files as fresh() last saw them; text beyond these offsets is new.
  size_t out_seen = 0, err_seen = 0;

  Env() {
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    OptsHandler_ptr opts = OptsHandler_of(env);
    unset_batch(opts);
    set_bdd_static_order_heuristics(opts, 0);
    set_keep_single_value_vars(opts);
    // Without counterexamples there would be no trace for read_trace to replay on the oracle.
    set_counter_examples(opts);
    // For a closer look at one model (bench/xcheck -s): the engines' own
    // progress messages at that level.
    if (const char* v = getenv("XCHECK_VERBOSE")) set_verbose_level(opts, atoi(v));
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
  }
  ~Env() {
    // The machines the model building left in the environment are the
    // caller's to release.
    if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
    if (TarvoEnv_has_value(env, ENV_BOOL_FSM)) {
      BoolSexpFsm_destroy((BoolSexpFsm_ptr)TarvoEnv_remove_value(env, ENV_BOOL_FSM));
    }
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // What was printed since the last call.
  std::string fresh() {
    StreamMgr_flush_streams(StreamMgr_of(env));
    // drain returns each file from its beginning, and the offsets cut off what was already
    // reported: with 100 bytes seen and 130 in the file, the last 30 are returned. The min keeps
    // substr within range. Output text comes before error text, whatever order they were printed
    // in.
    const std::string o = drain(out), e = drain(err);
    std::string r = o.substr(std::min(out_seen, o.size())) + e.substr(std::min(err_seen, e.size()));
    out_seen = o.size();
    err_seen = e.size();
    return r;
  }

  // Returns true only when parsing, flattening, encoding and the flat model all succeed. The steps
  // run in this order, each building on the one before, and the first nonzero result stops the
  // chain.
  bool read(const std::string& text) {
    char path[] = "/tmp/zelk_xcheck_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    fclose(f);
    // Starts false and is assigned only once the whole chain has been evaluated, so an error that
    // leaves the protected block early also counts as a failure.
    bool ok = false;
    ErrorMgr_protect(ErrorMgr_of(env), [&] {
      ok = Parser_ReadSMVFromFile(env, path) == 0 && CompileFlatten_flatten_smv(env, true) == 0 &&
           Compile_encode_variables(env, nullptr, false) == 0 && Compile_create_flat_model(env) == 0;
    });
    // Placed after the protected block, so the temporary file is removed whether or not the model
    // could be read.
    unlink(path);
    return ok;
  }

  // Counts by probing indices until the database returns null. The callers compare the count with
  // Model::props, because property k of the model is later looked up as database entry k.
  int size() {
    PropDbAccessor_ptr db = PropDbAccessor_of(env);
    int n = 0;
    while (PropDbAccessor_get_prop_at_index(db, n) != nullptr) ++n;
    return n;
  }
};

// Values of a counterexample, per state, every model variable (inputs from
// the next step, that is the transition leaving the state).
void read_trace(Env& e, const Model& m, Prop_ptr prop, Outcome& o) {
  // Trace ids count from 1 and manager indices from 0, hence the id - 1 below. An id of zero or
  // less means no trace was recorded, and the outcome then keeps its trace flag unset.
  const int id = Prop_get_trace(prop);
  if (id <= 0) return;
  Trace_ptr trace = TraceMgr_get_trace_at_index(TraceMgr_of(e.env), id - 1);
  if (trace == nullptr) return;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(e.env, ENV_STRING_MGR);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(e.env, ENV_WFF_PRINTER);
  std::vector<node_ptr> names;
  for (const Var& v : m.vars) {
    node_ptr a = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, v.name.c_str())), nullptr);
    // The trace is queried with a DOT node that has no left side and the variable's atom on the
    // right. The position in names is the index into Model::vars.
    names.push_back(NodeMgr_find_node(nodes, DOT, nullptr, a));
  }
  // One missing variable is enough to give up the trace: the oracle's paths need a value for every
  // variable of the model. The comparisons see such an outcome as one without a trace.
  for (node_ptr n : names) o.partial = o.partial || !Trace_symbol_in_language(trace, n);
  if (o.partial) return;  // a trace over the cone of influence only
  // Turns a trace value into the oracle's integer by comparing its printed form with value_text
  // for each member of the domain. A variable without a value at this step reads as 0, and a
  // printed value outside the domain as -1.
  auto value = [&](TraceIter step, size_t k) {
    node_ptr v = Trace_step_get_value(trace, step, names[k]);
    if (v == nullptr) return 0;
    char* t = sprint_node(printer, v);
    std::string s = t;
    free(t);
    for (int x = 0; x < m.vars[k].size; ++x)
      if (m.value_text((int)k, x) == s) return x;
    return -1;
  };
  o.trace = true;
  int position = 0;
  for (TraceIter step = Trace_first_iter(trace); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
    // The last state has no next step, so its inputs keep the initial 0. lasso_of drops that
    // state, while finite_of keeps it with these zeros.
    std::vector<int> values(m.vars.size(), 0);
    TraceIter next = TraceIter_get_next(step);
    for (size_t k = 0; k < m.vars.size(); ++k) {
      if (!m.vars[k].input) values[k] = value(step, k);
      else if (!TraceIter_is_end(next)) values[k] = value(next, k);
    }
    o.states.push_back(values);
    // Several steps may be marked as loop starts. All are kept, and some_lasso_violates tries them
    // in turn.
    if (Trace_step_is_loopback(trace, step)) o.loops.push_back(position);
    ++position;
  }
}

// Runs check[k] on property k and records what came of it. The check list needs one entry per
// property, and the result has one outcome per property in the same order, which lets the
// comparisons index r.props by k.
void collect(Env& e, const Model& m, Run& r, const std::vector<std::function<void(Prop_ptr)>>& check) {
  PropDbAccessor_ptr db = PropDbAccessor_of(e.env);
  for (size_t k = 0; k < m.props.size(); ++k) {
    Outcome o;
    Prop_ptr prop = PropDbAccessor_get_prop_at_index(db, (int)k);
    if (prop == nullptr) {
      // An outcome is stored even for a missing property, so that the later ones keep their index.
      o.error = true;
      r.props.push_back(o);
      continue;
    }
    o.error = !ErrorMgr_protect(ErrorMgr_of(e.env), [&] { check[k](prop); });
    o.status = (int)Prop_get_status(prop);
    // An undefined number becomes -2, the code the oracle uses for it in COMPUTE verdicts.
    o.number = Prop_get_number(prop) == PROP_UNDEFINED ? -2 : Prop_get_number(prop);
    if (o.status == Prop_False) read_trace(e, m, prop, o);
    // Taken after each check, so the text belongs to this property alone. The comparisons count
    // verdict lines and search for warnings in it.
    o.output = e.fresh();
    r.output += o.output;
    r.props.push_back(o);
  }
}

}  // namespace

// Each run has its own environment, so options, reordering and machines of one run cannot
// influence another. The options must be set before the model is read and built.
Run run_bdd(const Model& m, const BddOptions& b) {
  Run r;
  Env e;
  OptsHandler_ptr opts = OptsHandler_of(e.env);
  if (b.coi) set_cone_of_influence(opts);
  if (!b.reach) unset_use_reachable_states(opts);
  if (b.dynamic) set_dynamic_reorder(opts);
  if (b.ag_only) {
    set_ag_only(opts);
    set_forward_search(opts);
  }
  if (b.el_fwd) set_oreg_justice_emptiness_bdd_algorithm(opts, 1);
  if (b.single_justice) set_ltl2smv_single_justice(opts);
  if (b.partition >= 0) set_partition_method(opts, b.partition);
  // A count that differs from the model's would pair verdicts with the wrong properties, so it is
  // treated as a failed build.
  r.built = e.read(m.text()) && e.size() == (int)m.props.size();
  // With the cone of influence no machine is built for the whole model; the check below computes
  // one for each property.
  if (r.built && !b.coi) {
    // The lambda stores the build result, and the conjunction evaluates the protection first. If
    // an error cuts the lambda short, r.built still holds its earlier true, and only the result of
    // ErrorMgr_protect turns it to false.
    r.built = ErrorMgr_protect(ErrorMgr_of(e.env), [&] { r.built = Compile_build_model(e.env, -1) == 0; }) && r.built;
  }
  r.output = e.fresh();
  if (!r.built) return r;
  std::vector<std::function<void(Prop_ptr)>> check;
  for (size_t k = 0; k < m.props.size(); ++k) {
    // e is captured by reference, which works because collect calls the checks before e goes out
    // of scope. k and coi are copied, as k changes with the loop.
    check.push_back([&e, k, coi = b.coi](Prop_ptr prop) {
      if (coi) Prop_compute_ground_bdd_fsm(e.env, prop);
      PropDbAccessor_check_property(PropDbAccessor_of(e.env), Prop_NoType, nullptr, (int)k);
    });
  }
  collect(e, m, r, check);
  return r;
}

Run run_bmc(const Model& m, const BmcOptions& b) {
  Run r;
  Env e;
  r.built = e.read(m.text()) && e.size() == (int)m.props.size();
  if (r.built) {
    r.built = ErrorMgr_protect(ErrorMgr_of(e.env), [&] {
      // The boolean model has to exist before the BMC package is set up on it, so the second call
      // runs only when the first returned 0.
      r.built = Compile_create_boolean_model(e.env) == 0 && Bmc_Pkg_bmc_setup(e.env, false) == 0;
    }) && r.built;
  }
  r.output = e.fresh();
  if (!r.built) return r;
  const int k = b.bound;
  std::vector<std::function<void(Prop_ptr)>> check;
  for (size_t i = 0; i < m.props.size(); ++i) {
    check.push_back([&e, k, b](Prop_ptr prop) {
      TarvoEnv_ptr env = e.env;
      switch (Prop_get_type(prop)) {
        case Prop_Ltl:
        case Prop_Psl:
          // The per-bound and incremental variants share one generator and differ in a single
          // flag, which is true for ltl 1.
          if (b.ltl == 0 || b.ltl == 1) {
            Bmc_Gen_check_psl_property(env, prop, false, b.ltl == 1, false, k, BMC_ALL_LOOPBACKS);
          } else if (b.ltl == 2) {
            Sbmc_Gen_check_psl_property(env, prop, false, false, false, k, BMC_ALL_LOOPBACKS);
          } else {
            Sbmc_zigzag_incr(env, prop, k, false, true);
          }
          break;
        case Prop_Invar:
          switch (b.invar) {
            case 0: Bmc_GenSolveInvar_EenSorensson(env, prop, k, 0, nullptr, false); break;
            case 1: Bmc_GenSolveInvarZigzag(env, prop, k); break;
            // Induction is the one algorithm here that does not get the bound k, so compare_bmc
            // does not hold its answers to that bound.
            case 2: Bmc_GenSolveInvar(env, prop, true, 0, nullptr); break;
            case 3: Bmc_GenSolveInvarDual(env, prop, k, 1); break;
            case 5: Bmc_GenSolveInvar_EenSorensson(env, prop, k, 0, nullptr, true); break;
            case 6: Bmc_GenSolveInvarDual(env, prop, k, 0); break;
            default: Bmc_GenSolveInvarFalsification(env, prop, k, b.invar_step); break;
          }
          break;
        // CTL and COMPUTE properties are left unchecked; compare_bmc passes over them as well.
        default: break;
      }
    });
  }
  collect(e, m, r, check);
  return r;
}

/* ------------------------------------------------------------ comparison */

void Tally::add(const Tally& t) {
  models += t.models;
  properties += t.properties;
  checks += t.checks;
  bdd_false += t.bdd_false;
  bmc_false += t.bmc_false;
  bmc_lassos += t.bmc_lassos;
  bmc_finite += t.bmc_finite;
  traces_replayed += t.traces_replayed;
  disagreements += t.disagreements;
  bmc_compassion += t.bmc_compassion;
  bmc_deadlock += t.bmc_deadlock;
  skipped += t.skipped;
  coi_differs += t.coi_differs;
  deadlock_models += t.deadlock_models;
  compassion_models += t.compassion_models;
}

std::string Tally::summary() const {
  char buf[1024];
  // The arguments follow the order of the text, not that of the fields, and each one must be a
  // long to match its %ld. snprintf cuts the text at the buffer's size.
  snprintf(buf, sizeof(buf),
           "%ld models (%ld with deadlocks, %ld with compassion), %ld properties, %ld engine verdicts compared, "
           "%ld BDD and %ld BMC counterexamples (%ld lassos, %ld finite paths), %ld traces replayed, "
           "%ld skipped, %ld disagreements; documented: %ld BMC counterexamples violating compassion, "
           "%ld BMC finite paths into deadlocks, %ld cone-of-influence verdicts that differ on the whole model",
           models, deadlock_models, compassion_models, properties, checks, bdd_false, bmc_false, bmc_lassos, bmc_finite,
           traces_replayed, skipped, disagreements, bmc_compassion, bmc_deadlock, coi_differs);
  return buf;
}

namespace {

std::string describe_prop(const Model& m, size_t k) {
  // An invariant's formula is a single atom, so its expression is printed directly, without
  // temporal operators.
  const Property& p = m.props[k];
  return std::string(kind_name(p.kind)) + " #" + std::to_string(k) + " " +
         (p.kind == Kind::Invar ? m.expr_text(p.f->atom) : m.formula_text(p.f, p.kind));
}

std::string verdict_text(int v, Kind kind) {
  if (kind == Kind::Compute) return v == -1 ? "infinity" : v == -2 ? "undefined" : std::to_string(v);
  return v ? "true" : "false";
}

std::string status_text(const Outcome& o) {
  // An error is named first, whatever status the property was left with. The numbers below are
  // those the comparisons test: 1 unchecked, 2 true, 3 false, 4 a COMPUTE result.
  if (o.error) return "an error";
  switch (o.status) {
    case 1: return "unchecked";
    case 2: return "true";
    case 3: return "false";
    case 4: return "the number " + std::to_string(o.number);
  }
  return "status " + std::to_string(o.status);
}

// Lines that open a verdict: "-- specification ...", "-- invariant ..."
// and "-- the result of ..." (the property may continue on the next lines).
int verdict_lines(const std::string& out) {
  int n = 0;
  size_t pos = 0;
  while (pos < out.size()) {
    // Text without a final newline still yields its last line. For "-- invariant a", then "  | b
    // is true", the count is 1, as the continuation does not start with a known head.
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(pos, end - pos);
    const bool head = line.rfind("-- specification", 0) == 0 || line.rfind("-- invariant", 0) == 0 ||
                      line.rfind("-- the result of", 0) == 0;
    if (head) ++n;
    pos = end + 1;
  }
  return n;
}

// The last state of the trace repeats the loop start and is dropped. States s0 s1 s2 s1 with loop
// 1 become the positions s0 s1 s2, where s2 is followed by position 1. The trace must not be
// empty.
Path lasso_of(const Outcome& o, int loop) {
  Path p;
  p.values.assign(o.states.begin(), o.states.end() - 1);
  p.loop = loop;
  return p;
}

Path finite_of(const Outcome& o) {
  Path p;
  p.values = o.states;
  p.loop = -1;
  return p;
}

// Binds the finding list, the tally and the engine name of one comparison, so that a reported
// disagreement is always counted as well. It holds references and must not outlive them.
struct Reporter {
  const Model& m;
  std::vector<Finding>& found;
  Tally& t;
  std::string engine;
  void disagree(size_t k, const std::string& what) {
    ++t.disagreements;
    found.push_back({Finding::Disagreement, engine + ": " + describe_prop(m, k) + ": " + what});
  }
};

// A lasso of the trace (one of its loop starts) that violates the property.
bool same_state(const Model& m, const std::vector<int>& a, const std::vector<int>& b) {
  // Inputs are left out because they belong to the transition leaving a state, and the last state
  // of a trace has none recorded.
  for (size_t v = 0; v < m.vars.size(); ++v)
    if (!m.vars[v].input && a[v] != b[v]) return false;
  return true;
}

bool some_lasso_violates(const Model& m, const Oracle& oracle, size_t k, const Outcome& o, bool compassion,
                         std::string* why) {
  if (o.states.size() < 2) {
    *why = "a trace without a loop";
    return false;
  }
  for (int l : o.loops) {
    // The lasso is closed by dropping the last state, which is only valid if that state equals the
    // loop start in every state variable.
    if (!same_state(m, o.states[l], o.states.back())) continue;
    const Path p = lasso_of(o, l);
    if (!oracle.is_path(p, why)) continue;
    if (oracle.lasso_violates(k, p, compassion)) return true;
    *why = "the lasso looping at state " + std::to_string(l + 1) + " is not a fair path violating the property";
  }
  // A reason left by an earlier candidate is more specific and is kept. This relies on the caller
  // passing an empty string.
  if (why->empty()) *why = "no loop start repeats the last state";
  return false;
}

}  // namespace

void compare_bdd(const Model& m, const Oracle& oracle, const BddOptions& b, const Run& r,
                 std::vector<Finding>& found, Tally& t) {
  Reporter rep{m, found, t, b.describe()};
  if (!r.built) {
    ++t.disagreements;
    found.push_back({Finding::Disagreement, rep.engine + ": the model was not built:\n" + r.output});
    return;
  }
  for (size_t k = 0; k < m.props.size(); ++k) {
    const Property& p = m.props[k];
    const Outcome& o = r.props[k];
    // The expected verdict on the whole model. It may be replaced below, depending on the options:
    // by the cone's verdict, by COMPUTE without reachable states, or by AG-only checking.
    int v = oracle.verdict(k);
    // With the cone of influence the checked model is the cone's, whose
    // constraints may admit more than the whole model's.
    std::unique_ptr<Model> cone;
    std::unique_ptr<Oracle> cone_oracle;
    if (b.coi) {
      cone = std::make_unique<Model>(cone_model(m, k));
      cone_oracle = std::make_unique<Oracle>(*cone);
      // A difference between cone and whole model is counted but is no disagreement; the engine is
      // then held to the cone's verdict.
      if (cone_oracle->verdict(0) != v) {
        ++t.coi_differs;
        v = cone_oracle->verdict(0);
      }
    }
    // The oracle of the checked model and the property's index in it.
    const Oracle& o_ref = cone_oracle ? *cone_oracle : oracle;
    const size_t o_k = cone_oracle ? 0 : k;
    ++t.checks;
    if (o.error) {
      rep.disagree(k, "the check failed:\n" + o.output);
      continue;
    }
    // One verdict line per checked property, none for a skipped one.
    const int lines = verdict_lines(o.output);
    // Status 1 means the property was skipped, so a verdict line there is as wrong as a missing or
    // doubled one elsewhere.
    if (lines != (o.status == 1 ? 0 : 1)) {
      rep.disagree(k, std::to_string(lines) + " verdict lines:\n" + o.output);
      continue;
    }
    if (p.kind == Kind::Compute) {
      // Without reachable states the fair states, and with them the COMPUTE number, can differ, so
      // the oracle recomputes it the same way.
      if (!b.reach) v = o_ref.compute_without_reachables(o_k);
      if (o.status != 4 || o.number != v) rep.disagree(k, "gives " + status_text(o) + ", the oracle " + verdict_text(v, p.kind));
      continue;
    }
    if (b.ag_only && p.kind == Kind::Ctl) {
      // Fairness aside, on reachable states; other forms are skipped.
      v = o_ref.ag_only_verdict(o_k);
      if (v < 0) {
        // Skipping counts as the right answer here, provided the engine left the property
        // unchecked too.
        ++t.skipped;
        if (o.status != 1) rep.disagree(k, "gives " + status_text(o) + ", AG-only checking should skip it");
        continue;
      }
    }
    if (o.status != 2 && o.status != 3) {
      rep.disagree(k, "gives " + status_text(o) + ", the oracle " + verdict_text(v, p.kind));
      continue;
    }
    const bool holds = o.status == 2;
    if (holds != (v == 1)) {
      rep.disagree(k, "gives " + status_text(o) + ", the oracle " + verdict_text(v, p.kind));
      continue;
    }
    if (holds) continue;
    ++t.bdd_false;
    if (!o.trace) continue;  // CTL without counterexample, EL_fwd, a cone's trace
    ++t.traces_replayed;
    std::string why;
    if (p.kind == Kind::Ltl || p.kind == Kind::Psl) {
      // Replayed on the whole model even with the cone of influence, because a trace that gets
      // here has values for all of its variables. The lasso must satisfy compassion as well as
      // justice.
      if (!some_lasso_violates(m, oracle, k, o, true, &why)) rep.disagree(k, "counterexample: " + why);
    } else {
      // For a CTL property only the path itself is checked, that is its initial state and its
      // transitions. For an invariant the last state must also violate it.
      const Path path = finite_of(o);
      if (!oracle.is_path(path, &why)) {
        rep.disagree(k, "counterexample: " + why);
      } else if (p.kind == Kind::Invar && !oracle.violates_invariant(k, o.states.back())) {
        rep.disagree(k, "counterexample: the last state satisfies the invariant");
      }
    }
  }
}

void compare_bmc(const Model& m, const Oracle& oracle, const BmcOptions& b, const Run& r,
                 std::vector<Finding>& found, Tally& t) {
  Reporter rep{m, found, t, b.describe()};
  if (!r.built) {
    ++t.disagreements;
    found.push_back({Finding::Disagreement, rep.engine + ": the model was not built:\n" + r.output});
    return;
  }
  const bool compassion = !m.compassion.empty();
  // The backward dual algorithm refuses models with inputs.
  bool has_inputs = false;
  for (const Var& v : m.vars) has_inputs = has_inputs || v.input;
  for (size_t k = 0; k < m.props.size(); ++k) {
    const Property& p = m.props[k];
    if (p.kind == Kind::Ctl || p.kind == Kind::Compute) continue;
    // SBMC does not take compassion (an internal error by design).
    if ((b.ltl == 2 || b.ltl == 3) && compassion && p.kind != Kind::Invar) continue;
    const Outcome& o = r.props[k];
    const int v = oracle.verdict(k);
    ++t.checks;
    if (o.error) {
      rep.disagree(k, "the check failed:\n" + o.output);
      continue;
    }
    if (o.status == 2) {
      // A proof is final whatever the bound, so it must agree with the oracle.
      if (v != 1) rep.disagree(k, "proves it, the oracle says false");
      continue;
    }
    if (o.status == 1) {
      // Nothing found up to the bound: the oracle's witness must be longer.
      // The bounded invariant algorithms (all but one-step induction) look
      // at every path of up to `bound` transitions.
      if (v == 0 && p.kind == Kind::Invar && b.invar != 2 && !(b.invar == 6 && has_inputs)) {
        // v is 0, so a violation exists and the depth is not -1. With bound 8, a depth of 8 must
        // have been found, while a depth of 9 may be missed.
        const int depth = oracle.invariant_depth(k);
        if (depth <= b.bound) {
          rep.disagree(k, "finds no violation up to bound " + std::to_string(b.bound) +
                              ", the oracle reaches one in " + std::to_string(depth) + " steps");
        }
      }
      if (v == 0 && (p.kind == Kind::Ltl || p.kind == Kind::Psl) && !m.uses_inputs(p.f)) {
        const Path w = oracle.ltl_witness(k);
        // A lasso of n positions takes n transitions, the last one leading back to the loop start,
        // so it fits whenever n is at most the bound.
        if (!w.values.empty() && (int)w.values.size() <= b.bound) {
          rep.disagree(k, "finds no counterexample up to bound " + std::to_string(b.bound) +
                              ", the oracle has a lasso of " + std::to_string(w.values.size()) + " steps");
        }
      }
      continue;
    }
    if (o.status != 3) {
      rep.disagree(k, "gives " + status_text(o));
      continue;
    }
    ++t.bmc_false;
    if (!o.trace) {
      rep.disagree(k, "no counterexample trace");
      continue;
    }
    ++t.traces_replayed;
    std::string why;
    if (p.kind == Kind::Invar) {
      const bool violated = oracle.violates_invariant(k, o.states.back());
      if (v != 0) rep.disagree(k, "gives false, the oracle true");
      else if (!oracle.is_path(finite_of(o), &why)) rep.disagree(k, "counterexample: " + why);
      else if (!violated) rep.disagree(k, "counterexample: the last state satisfies the invariant");
      else if (b.invar != 2 && (int)o.states.size() - 1 != oracle.invariant_depth(k)) {
        // The bounded algorithms try the bounds in increasing order.
        rep.disagree(k, "a counterexample of " + std::to_string(o.states.size() - 1) +
                            " steps, the shortest violation takes " + std::to_string(oracle.invariant_depth(k)));
      }
      continue;
    }
    const bool lasso = !o.loops.empty();
    if (lasso) {
      ++t.bmc_lassos;
      // Compassion is left out of this test, so that a lasso ruled out by compassion alone reaches
      // the next branch and is classified there.
      if (!some_lasso_violates(m, oracle, k, o, false, &why)) {
        rep.disagree(k, "counterexample: " + why);
      } else if (v == 1) {
        // A justice-fair lasso that only compassion rules out.
        const bool warned = o.output.find("may violate") != std::string::npos;
        // Accepted as a documented case only if the model has compassion constraints and the
        // engine printed its warning; otherwise it is a disagreement.
        if (compassion && warned) {
          ++t.bmc_compassion;
          found.push_back({Finding::BmcCompassion, rep.engine + ": " + describe_prop(m, k)});
        } else {
          rep.disagree(k, "gives false with a lasso violating compassion, the oracle true" +
                              std::string(compassion ? " (no warning)" : ""));
        }
      }
      continue;
    }
    ++t.bmc_finite;
    const Path path = finite_of(o);
    if (!oracle.is_path(path, &why)) {
      rep.disagree(k, "counterexample: " + why);
    } else if (!oracle.finite_violates(k, path)) {
      // The finite path must refute the property by itself, since it has no loop that would fix
      // how it continues.
      rep.disagree(k, "counterexample: the finite path does not violate the property");
    } else if (!oracle.continues_forever(o.states.back())) {
      // Such a path violates the property in every continuation but has none, so it refutes
      // nothing by itself. It is accepted as a documented case when the engine warned about the
      // deadlock.
      const bool warned = o.output.find("deadlock") != std::string::npos;
      if (warned) {
        ++t.bmc_deadlock;
        found.push_back({Finding::BmcDeadlock, rep.engine + ": " + describe_prop(m, k)});
      } else {
        rep.disagree(k, "a finite counterexample ending in a state without infinite continuation, and no warning");
      }
    } else if (v == 1) {
      if (compassion && o.output.find("may violate") != std::string::npos) {
        ++t.bmc_compassion;
        found.push_back({Finding::BmcCompassion, rep.engine + ": " + describe_prop(m, k)});
      } else {
        rep.disagree(k, "gives false, the oracle true");
      }
    }
  }
}

// The generator supplies first the model, then the BDD option, the bound, and the LTL and
// invariant algorithms. A seed reproduces its findings only as long as the number and order of
// these draws stay the same.
std::vector<Finding> check_seed(unsigned seed, const GenOptions& g, Tally& t) {
  std::mt19937 rng(seed);
  const Model m = generate(rng, g);
  const Oracle oracle(m);
  std::vector<Finding> found;
  // Counts go to a local tally first and reach t in one step at the end.
  Tally local;
  local.models = 1;
  local.properties = (long)m.props.size();
  local.deadlock_models = oracle.has_deadlock();
  local.compassion_models = !m.compassion.empty();
  compare_bdd(m, oracle, BddOptions{}, run_bdd(m, BddOptions{}), found, local);
  // One more BDD run with options drawn from the seed.
  BddOptions b;
  switch (rng() % 7) {
    case 0: b.coi = true; break;
    case 1: b.reach = false; break;
    case 2: b.partition = (int)(rng() % 3); break;
    case 3: b.dynamic = true; break;
    case 4: b.ag_only = true; break;
    case 5: b.el_fwd = true; break;
    default: b.single_justice = true; break;
  }
  compare_bdd(m, oracle, b, run_bdd(m, b), found, local);
  BmcOptions c;
  // Gives bounds from 8 to 11.
  c.bound = 8 + (int)(rng() % 4);
  c.ltl = (int)(rng() % 4);
  // Draws algorithms 0 to 4 only; 5 and 6 are run by check_invariant_seed.
  c.invar = (int)(rng() % 5);
  compare_bmc(m, oracle, c, run_bmc(m, c), found, local);
  if (!found.empty()) {
    const std::string head = "model of seed " + std::to_string(seed) + ":\n" + m.text();
    // The model text is added to every finding, so that each can be read and reproduced alone.
    for (Finding& f : found) f.text = f.text + "\n" + head;
  }
  t.add(local);
  return found;
}

std::vector<Finding> check_invariant_seed(unsigned seed, int max_bound, Tally& t) {
  std::mt19937 rng(seed);
  GenOptions g;
  // Leaves invariants as the only kind of property, so the whole effort goes into the invariant
  // algorithms.
  g.ctl = g.compute = g.ltl = g.psl = 0;
  g.invar = 4;
  const Model m = generate(rng, g);
  const Oracle oracle(m);
  std::vector<Finding> found;
  Tally local;
  local.models = 1;
  local.properties = (long)m.props.size();
  local.deadlock_models = oracle.has_deadlock();
  local.compassion_models = !m.compassion.empty();
  BmcOptions c;
  // Every state is reached within the bound. (Further bounds only make the
  // simple-path constraints of the induction algorithms pigeonhole problems.)
  c.bound = std::min(max_bound, oracle.reach_depth() + 1);
  for (int alg = 0; alg <= 6; ++alg) {
    c.invar = alg;
    // Falsification runs with steps 1 to 4 and the other six algorithms once, which makes ten runs
    // per model. Each run reads the model into a new environment.
    for (int step = 1; step <= (alg == 4 ? 4 : 1); ++step) {
      c.invar_step = step;
      compare_bmc(m, oracle, c, run_bmc(m, c), found, local);
    }
  }
  if (!found.empty()) {
    const std::string head = "model of seed " + std::to_string(seed) + ":\n" + m.text();
    for (Finding& f : found) f.text = f.text + "\n" + head;
  }
  t.add(local);
  return found;
}

}  // namespace xcheck
