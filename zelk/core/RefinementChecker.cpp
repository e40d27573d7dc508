/*
 * Builds, checks, dumps and reprints the proof obligations of a contract refinement, held by one
 * checker object per specification. A check walks the component types from a starting component;
 * for a contract with subcontracts it builds one implementation obligation and one environment
 * obligation per subcontract, has them decided, then stores and prints each verdict. The dump path
 * writes obligations to model files instead of deciding them. Recursive walks share the visited
 * set, which the entry points clear when they finish. Checks store and print through the checker's
 * result and dumper, so both must be set before a single-component or single-contract check.
 */
#include "base/ScopeGuard.h"
#include "dravin/core/hreltl/HrcDumperHreltl.h"
#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "zelk/core/RefinementChecker.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/dumpers/CheckRefinementDumper.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/ZelkEnvKeys.h"

using namespace zelk_int;

namespace {

// The built-in obligations need nothing prepared around their checks.
void refinement_checker_prep_comp(RefinementChecker_ptr, ZelkComponent_ptr, Olist_ptr) {}
void refinement_checker_reset_comp(RefinementChecker_ptr, ZelkComponent_ptr) {}
void refinement_checker_prep_comp_env(RefinementChecker_ptr, ZelkComponent_ptr, ZelkContract_ptr, Olist_ptr) {}

// The entries are positional: prepare and reset for the implementation, prepare and reset for the
// environment, then the two builders. One empty reset function serves both kinds.
constexpr RefinementCheckerHooks kDefaultHooks{refinement_checker_prep_comp,     refinement_checker_reset_comp,
                                               refinement_checker_prep_comp_env, refinement_checker_reset_comp,
                                               ZelkRefinement_build_PO_implementation,
                                               ZelkRefinement_build_PO_environment};

// Compares the six function pointers with the defaults. One replaced entry is enough to make it
// false, and contract_step then no longer holds the connections between checks.
bool built_in(const RefinementCheckerHooks& h)
{
  const RefinementCheckerHooks& d = kDefaultHooks;
  return h.prep_impl == d.prep_impl && h.reset_impl == d.reset_impl && h.prep_env == d.prep_env &&
         h.reset_env == d.reset_env && h.build_impl == d.build_impl && h.build_env == d.build_env;
}

}  // namespace

// State of one checker. The pointer members are borrowed: destroying the checker deletes this
// struct alone and leaves the specification, output manager, dumper and result to others.
struct RefinementChecker_TAG {
  // Names of the component types already handled in the current walk. The set compares node
  // pointers, not text, so a lookup matches only when both sides use the same name node.
  std::set<node_ptr> visited;
  RefinementCheckerHooks hooks = kDefaultHooks;
  bool crosslevel = false;
  bool leaf_subcontracts = false;
  ZelkSpec_ptr spec = nullptr;
  int algorithm = -1;
  // Written to the BMC length option for the duration of each contract step and put back
  // afterwards.
  int bound = -1;
  ZelkOutputMgr_ptr manager = nullptr;
  bool summarize = false;
  // Kept as a pointer, not copied, so the caller's string must outlive its use here. Null makes
  // counted dump files use the base name "out".
  const char* output = nullptr;
  // Handed by address to the opener of counted files; a dump of the whole specification restarts
  // it at 1.
  unsigned file_counter = 0;
  // Also a borrowed string. When its text equals that of output, dump files get names derived from
  // the obligation instead of a counter.
  const char* jov = nullptr;
  // The dumper prints from the result below, so the two are set together, by set_dumper or by a
  // component tree check.
  CheckRefinementDumper_ptr dumper = nullptr;
  CheckRefinementResult_ptr result = nullptr;
};

RefinementChecker_ptr RefinementChecker_create(ZelkSpec_ptr spec)
{
  auto self = new RefinementChecker_TAG;
  self->spec = spec;
  return self;
}
void RefinementChecker_destroy(RefinementChecker_ptr self) { delete self; }
ZelkSpec_ptr RefinementChecker_get_zelk(const RefinementChecker_ptr self) { return self->spec; }
void RefinementChecker_set_algorithm(RefinementChecker_ptr self, int algorithm) { self->algorithm = algorithm; }
int RefinementChecker_get_algorithm(const RefinementChecker_ptr self) { return self->algorithm; }
void RefinementChecker_set_bound(RefinementChecker_ptr self, int bound) { self->bound = bound; }
int RefinementChecker_get_bound(const RefinementChecker_ptr self) { return self->bound; }
void RefinementChecker_set_manager(RefinementChecker_ptr self, ZelkOutputMgr_ptr m) { self->manager = m; }
void RefinementChecker_set_summarize(RefinementChecker_ptr self) { self->summarize = true; }
void RefinementChecker_set_crosslevel(RefinementChecker_ptr self) { self->crosslevel = true; }
void RefinementChecker_unset_crosslevel(RefinementChecker_ptr self) { self->crosslevel = false; }
bool RefinementChecker_is_crosslevel(const RefinementChecker_ptr self) { return self->crosslevel; }
void RefinementChecker_set_leaf_subcontracts(RefinementChecker_ptr self) { self->leaf_subcontracts = true; }
void RefinementChecker_unset_leaf_subcontracts(RefinementChecker_ptr self) { self->leaf_subcontracts = false; }
bool RefinementChecker_considers_leaf_subcontracts(const RefinementChecker_ptr self)
{
  return self->leaf_subcontracts;
}
// Copies the six entries, so the caller's struct may go away afterwards. The pointer must not be
// null, and each entry must be callable, because contract_step calls them without testing; use an
// empty function where nothing is needed.
void RefinementChecker_set_hooks(RefinementChecker_ptr self, const RefinementCheckerHooks* hooks)
{
  self->hooks = *hooks;
}
// Points into the checker: the pointer dies with it, and a later set_hooks changes what it shows.
const RefinementCheckerHooks* RefinementChecker_get_hooks(const RefinementChecker_ptr self) { return &self->hooks; }
void RefinementChecker_set_output(RefinementChecker_ptr self, const char* output) { self->output = output; }
void RefinementChecker_set_jov(RefinementChecker_ptr self, const char* path) { self->jov = path; }

namespace {

// Prints text, the node in its readable form, then tail. Does nothing below verbosity 1 or when
// the environment has no logger.
void log1(RefinementChecker_ptr self, const char* text, node_ptr n, const char* tail)
{
  TarvoEnv_ptr env = env_of(self->spec);
  if (!opt_verbose_level_ge(OptsHandler_of(env), 1)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%s%N%s", text, n, tail);
}

// One obligation as a flat model file, written completely or not at all;
// constant obligations are skipped.
void write_obligation(RefinementChecker_ptr self, node_ptr po, ZelkComponent_ptr k, const ZelkProofObligDescriptor& d)
{
  TarvoEnv_ptr env = env_of(self->spec);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // Tested before the file is opened, so a skipped obligation leaves no file and uses no counter
  // value.
  if (ExprMgr_is_true(exprs, po) || ExprMgr_is_false(exprs, po)) return;
  const bool hybrid = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID;
  const char* ext = hybrid ? ".hreltl" : ".smv";
  char* path = nullptr;
  // Compares contents, not pointers. For example, output and jov both "po" select the descriptive
  // name, while output "po" with jov null selects the counted one.
  const bool descriptive = self->output != nullptr && self->jov != nullptr && strcmp(self->output, self->jov) == 0;
  OutFileScope file(descriptive ? ZelkRefinement_open_file_for_proof_obligation(self->spec, k, ext, &path, &d)
                                : ZelkRefinement_open_file_with_counter(
                                      env, self->output != nullptr ? self->output : "out", &self->file_counter, ext,
                                      &path));
  // Holds a reference to path, so it frees the name the opener stored there, on normal return and
  // when an error leaves the function. It must live past the "Written file" message that prints
  // the name.
  struct FreePath {
    char*& p;
    ~FreePath() { free(p); }
  } free_path{path};
  if (hybrid) {
    // The HRELTL problem of the component with the obligation, connections
    // applied, written as HRELTL text. The dumper closes the stream it is
    // given: it gets a second one on the file, checked before it closes it.
    StreamMgr_ptr streams = StreamMgr_of(env);
    // Normal output is switched off while the problem is built and dumped, and comes back below
    // whether or not that worked.
    FILE* detached = StreamMgr_reset_output_stream(streams);
    Hreltl_ptr problem = nullptr;
    HrcDumper_ptr dumper = nullptr;
    // Exactly one party closes this stream: the dumper if it was created, otherwise the fclose
    // below. If building the problem fails, the dumper does not exist yet and the second case
    // applies.
    FILE* shared = OutFile_share(file.get());
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      problem = ZelkSpec_build_hybrid_reltl(self->spec, k, po, true);
      dumper = HrcDumperHreltl_create(env, shared);
      HreltlHrc_DumpModel((HrcNode_ptr)problem, dumper);
    });
    OutFile_check_shared(file.get(), shared);
    if (dumper != nullptr) {
      HrcDumper_destroy(dumper);
    } else {
      fclose(shared);
    }
    if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
    if (problem != nullptr) Hreltl_destroy(problem);
    // Passes the error on only after the stream, dumper and problem are dealt with. The commit
    // below is then not reached, so no partial file is kept.
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    file.commit_or_leave(env);
    StreamMgr_print_error(streams, "Written file %s\n", path);
    return;
  }
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    fh = ZelkSpec_build_flat_hierarchy(self->spec, k, po);
    SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
    array_t* layers = SymbTable_get_class_layer_names(st, "Model Class");
    Compile_WriteFlattenModel(env, file.stream(), st, layers, "MODULE main", fh, true);
  });
  // The symbol table is reached through the hierarchy but destroyed separately, so it must be
  // fetched before the hierarchy goes. A null hierarchy means the build itself failed and there is
  // nothing to release.
  if (fh != nullptr) {
    SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
    FlatHierarchy_destroy(fh);
    ZelkSymbTable_destroy(st);
  }
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  file.commit_or_leave(env);
  StreamMgr_print_error(StreamMgr_of(env), "Written file %s\n", path);
}

}  // namespace

// Writes the obligations of each contract of the component, then descends into subcomponent types
// not yet visited. An unknown name is ignored. The visited set stays filled on return because the
// recursive calls share it; dump_specification clears it for the whole walk.
void RefinementChecker_dump_component(RefinementChecker_ptr self, node_ptr name)
{
  ZelkComponent_ptr k = ZelkSpec_get_component(self->spec, name);
  if (k == nullptr) return;
  log1(self, "\nDumping proof obligations for component: ", name, "");
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkContract_ptr)Oiter_element(it);
    log1(self, "\nDumping proof obligations for contract: ", ZelkContract_get_id(c), "");
    Olist_ptr subs = ZelkRefinement_get_subcontracts_contextualized(self->spec, k, c);
    if (!Olist_is_empty(subs)) {
      const bool ok = ErrorMgr_protect(ErrorMgr_of(env_of(self->spec)), [&] {
        // Dumps call the built-in builders directly, with a null context, so hooks set on the
        // checker do not affect the files.
        node_ptr po = ZelkRefinement_build_PO_implementation(self->spec, k, c, nullptr, subs);
        log1(self, "\nDumping proof obligation for implementatation of contract: ", ZelkContract_get_id(c), "\n");
        write_obligation(self, po, k, ZelkProofObligDescriptor{c, nullptr, "i", self->jov});
        // One environment obligation per subcontract: a contract refined by three subcontracts
        // gives up to four files, one "i" and three "e", fewer if some obligations are constant.
        for (Oiter si = Olist_first(subs); !Oiter_is_end(si); si = Oiter_next(si)) {
          auto s = (ZelkContract_ptr)Oiter_element(si);
          node_ptr env_po = ZelkRefinement_build_PO_environment(self->spec, k, c, s, nullptr, subs);
          log1(self, "\nDumping proof obligation for environment of contract: ", ZelkContract_get_id(s), "\n");
          write_obligation(self, env_po, k, ZelkProofObligDescriptor{c, s, "e", self->jov});
        }
      });
      // The subcontract list belongs to this loop round, so it is released before the error is
      // passed on.
      if (!ok) {
        ZelkRefinement_destroy_subcontracts(subs);
        ErrorMgr_tarvo_exit(ErrorMgr_of(env_of(self->spec)), 1);
      }
    }
    ZelkRefinement_destroy_subcontracts(subs);
  }
  // Recorded by type, not by instance: two instances of the same type lead to one visit. Marking
  // before descending also keeps a type from being entered again from below.
  self->visited.insert(name);
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkComponent_ptr t = ZelkSpec_get_subcomponent(self->spec, k, car((node_ptr)Oiter_element(it)));
    if (t != nullptr && self->visited.count(ZelkComponent_get_name(t)) == 0) {
      RefinementChecker_dump_component(self, ZelkComponent_get_name(t));
    }
  }
}

// Dumps from the system component down, with file numbering starting again at 1. The visited set
// is cleared before an error is passed on, so the next operation starts fresh even after a
// failure.
void RefinementChecker_dump_specification(RefinementChecker_ptr self)
{
  self->file_counter = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env_of(self->spec)), [&] {
    RefinementChecker_dump_component(self, ZelkComponent_get_name(ZelkSpec_get_system_component(self->spec)));
  });
  self->visited.clear();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env_of(self->spec)), 1);
}

// Takes the result from the dumper so that verdicts are stored where the dumper reads them. Null
// clears both.
void RefinementChecker_set_dumper(RefinementChecker_ptr self, CheckRefinementDumper_ptr dumper)
{
  self->dumper = dumper;
  self->result = dumper != nullptr ? CheckRefinementDumper_get_result(dumper) : nullptr;
}
CheckRefinementDumper_ptr RefinementChecker_get_dumper(const RefinementChecker_ptr self) { return self->dumper; }
CheckRefinementResult_ptr RefinementChecker_get_result(const RefinementChecker_ptr self) { return self->result; }

namespace {

// Folds one verdict into a contract's aggregate code. A failed check, verdict 3, sets 5, and
// nothing changes it after that; verdict 1 gives 3 (unknown) and verdict 2 gives 2 (limited by the
// bound). Other verdicts leave the code alone, so a contract whose checks all return 0 keeps its
// starting 1. Example: 0, 2, 3, 1 gives 1, 2, 5, 5.
void merge(int& a, int v)
{
  if (v == 3) {
    a = 5;
  } else if (a != 5) {
    if (v == 1) a = 3;
    if (v == 2) a = 2;
  }
}

// State of summary mode within one contract step. A non-null detached is the output stream that
// has to be put back; on tells whether the default plug-in needs restoring.
struct Summarize {
  RefinementChecker_ptr self;
  FILE* detached = nullptr;
  int saved_plugin = -1;
  bool on = false;
};

// Records one verdict, then prints it; a null s means the implementation obligation. In summary
// mode the output stream is detached, so the printing reaches the user only for verdict 3, for
// which the stream is attached here and detached again at the end.
void store_and_print(RefinementChecker_ptr self, Summarize& sum, ZelkComponent_ptr k, ZelkContract_ptr c,
                     ZelkContract_ptr s, int v)
{
  StreamMgr_ptr streams = StreamMgr_of(env_of(self->spec));
  const int kind = s == nullptr ? ZELK_PO_IMPLEMENTATION : ZELK_PO_ENVIRONMENT;
  CheckRefinementResult_set_res_summary(self->result, v);
  if (sum.on && v == 3 && sum.detached != nullptr) StreamMgr_set_output_stream(streams, sum.detached);
  // The first proof-type line went to the detached stream; it shows only
  // when the stream is attached again for a failed check.
  if (sum.on) CheckRefinementDumper_print_proof_type_text(self->dumper, s == nullptr ? c : s, kind);
  // Must precede the print: the print call is not given the verdict and looks it up in the result.
  CheckRefinementResult_add_value(self->result, v, k, c, s, kind, false);
  CheckRefinementDumper_print_value(self->dumper, k, c, s, kind);
  if (sum.on && v == 3) sum.detached = StreamMgr_reset_output_stream(streams);
}

// Components whose CONSTRAINT a cross-level check of the system switches
// off for its duration: asynchronous components that no subcontract's
// instance path traverses. Restored on every way out of the contract step.
struct RelaxedConstraints {
  std::vector<std::pair<ZelkComponent_ptr, node_ptr>> saved;

  // Collects the component types on the paths of all subcontracts, then replaces the constraint of
  // each asynchronous type outside that set with true. Constraints that are absent or already true
  // are left alone and not saved.
  void relax(RefinementChecker_ptr self, ZelkComponent_ptr k, Olist_ptr subs)
  {
    TarvoEnv_ptr env = env_of(self->spec);
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    Set_t traversed = Set_MakeEmpty();
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr ctx = ZelkNode_pop_context(env, ZelkContract_get_id((ZelkContract_ptr)Oiter_element(it)));
      ZelkUtils_get_traversed_comptypes(self->spec, k, ctx, &traversed);
    }
    ZelkSpecIter_ptr iter = ZelkSpecIter_create(self->spec, 1);
    for (; !ZelkSpecIter_is_end(iter); ZelkSpecIter_next(iter)) {
      ZelkComponent_ptr comp = ZelkSpecIter_get_element(iter);
      node_ptr constraint = ZelkComponent_get_constraint(comp);
      if (!ZelkComponent_is_async(comp) || Set_IsMember(traversed, ZelkComponent_get_name(comp))) continue;
      if (constraint == nullptr || ExprMgr_is_true(exprs, constraint)) continue;
      // Saved before the change, so that an error in between cannot leave a changed constraint
      // that restore does not know about.
      saved.emplace_back(comp, constraint);
      ZelkComponent_set_constraint(comp, ExprMgr_true(exprs));
    }
    ZelkSpecIter_destroy(iter);
    Set_ReleaseSet(traversed);
  }
  // Clearing the list makes a second call do nothing.
  void restore()
  {
    for (auto& [comp, constraint] : saved) ZelkComponent_set_constraint(comp, constraint);
    saved.clear();
  }
};

// Gives null below verbosity 2 or without a logger, so callers can skip formatting the message
// altogether.
Logger_ptr logger2(RefinementChecker_ptr self)
{
  TarvoEnv_ptr env = env_of(self->spec);
  if (!opt_verbose_level_ge(OptsHandler_of(env), 2)) return nullptr;
  return (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
}

// The checker's settings, before each check operation.
void log_settings(RefinementChecker_ptr self)
{
  Logger_ptr logger = logger2(self);
  if (logger == nullptr) return;
  Logger_log(logger, "Begin printing of RefinementChecker instance %p\n", (void*)self);
  Logger_log(logger, "BMC bound: %d\n", self->bound);
  Logger_log(logger, "summarize: %s\n", self->summarize ? "true" : "false");
  Logger_log(logger, "Algorithm: %s\n", HreltlSatAlgorithm_to_string(self->algorithm));
  Logger_log(logger, "End printing of RefinementChecker instance %p\n", (void*)self);
}

// "Begin <operation> <component>" and the settings.
void log_begin(RefinementChecker_ptr self, const char* op, node_ptr name)
{
  if (Logger_ptr logger = logger2(self)) {
    // The printed name is a heap string owned by this block. It may be null, hence the empty
    // string in the log call.
    char* n = Zelk_sprint(env_of(self->spec), name);
    Logger_log(logger, "Begin %s %s\n", op, n != nullptr ? n : "");
    free(n);
  }
  log_settings(self);
}

void log_end(RefinementChecker_ptr self, const char* op)
{
  if (Logger_ptr logger = logger2(self)) Logger_log(logger, "End %s\n", op);
}

void log_contract(RefinementChecker_ptr self, ZelkContract_ptr c)
{
  TarvoEnv_ptr env = env_of(self->spec);
  if (!opt_verbose_level_ge(OptsHandler_of(env), 2)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_log(logger, "%s: ", "_perform_check_contract");
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "normalized contract:\n%N\n",
              ZelkContract_get_norm_guarantee(c));
}

// The obligations of one contract; its aggregate code. Identifiers carry
// the instance context while its obligations are checked; every temporary
// change (identifiers, bound option, output stream, default plug-in,
// relaxed constraints, the strategy's prepared state) is undone on every
// way out, by a guard set where the change is made.
int contract_step(RefinementChecker_ptr self, ZelkComponent_ptr k, ZelkContract_ptr c)
{
  TarvoEnv_ptr env = env_of(self->spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  TraceMgr_ptr traces = TraceMgr_of(env);
  const RefinementCheckerHooks& hooks = self->hooks;
  const int saved_plugin = TraceMgr_get_default_plugin(traces);
  const int saved_bound = get_bmc_pb_length(opts);
  log_contract(self, c);
  int a = 1;
  Olist_ptr subs = nullptr;
  std::vector<node_ptr> contexts;
  RelaxedConstraints relaxed;
  Summarize sum{self};
  const bool refined = ZelkComponent_is_contract_refined(k, c);
  const bool is_system = ZelkSpec_is_component_system(self->spec, k);
  const node_ptr c_id = ZelkContract_get_id(c);
  // A cross-level check decides the obligations on the architecture of the whole system, otherwise
  // on that of the component itself.
  ZelkComponent_ptr problem = self->crosslevel ? ZelkSpec_get_system_component(self->spec) : k;
  const int kind = self->crosslevel ? ZELK_SAT_ARCHITECTURE_PROBLEM : ZELK_SAT_REFINEMENT_PROBLEM;
  // The option is touched only if it differs. With the option at 10 and a checker bound of 20, it
  // is 20 during the step and 10 afterwards.
  const bool change_bound = self->bound != saved_bound;
  // Declared outside the block so that the guards have all run before the subcontracts are
  // destroyed and the error is passed on.
  bool ok;
  {
    // Undone in the reverse order: relaxed constraints, output stream,
    // default plug-in, bound.
    ScopeGuard bound_back{[&] {
      if (change_bound) set_bmc_pb_length(opts, saved_bound);
    }};
    ScopeGuard plugin_back{[&] {
      if (sum.on) TraceMgr_set_default_plugin(traces, saved_plugin);
    }};
    ScopeGuard stream_back{[&] {
      if (sum.detached != nullptr) StreamMgr_set_output_stream(streams, sum.detached);
      // Null marks the stream as attached again, so it is not put back a second time.
      sum.detached = nullptr;
    }};
    ScopeGuard relaxed_back{[&] { relaxed.restore(); }};
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (change_bound) set_bmc_pb_length(opts, self->bound);
      Set_t printed = nullptr;
      if (self->leaf_subcontracts) {
        Set_t leaves = Set_MakeEmpty();
        // The inner protection exists only to release the leaves set before the error goes on to
        // the outer one.
        const bool got = ErrorMgr_protect(ErrorMgr_of(env), [&] {
          subs = ZelkRefinement_get_leaf_subcontracts_contextualized(self->spec, k, c, &leaves);
        });
        if (!got) {
          Set_ReleaseSet(leaves);
          ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
        }
        CheckRefinementDumper_print_refinedby(self->dumper, k, c, leaves);
        Set_ReleaseSet(leaves);
      } else {
        // An unrefined contract leaves subs null: no obligation is built and the code stays 1.
        if (refined) {
          subs = ZelkRefinement_get_subcontracts_contextualized(self->spec, k, c);
          printed = ZelkComponent_get_contract_refinement(k, c);
        }
        CheckRefinementDumper_print_refinedby(self->dumper, k, c, printed);
      }
      if (self->summarize) {
        sum.on = true;
        // Holds the plug-in index plus one, so that zero can mean that no index was stored. A
        // value of 3 selects plug-in 2; zero keeps the current default.
        const int empty = (int)(intptr_t)TarvoEnv_get_value(env, "etraceemptyindex");
        if (empty > 0) TraceMgr_set_default_plugin(traces, empty - 1);
        sum.detached = StreamMgr_reset_output_stream(streams);
      }
      if (self->crosslevel && is_system && subs != nullptr) relaxed.relax(self, k, subs);
      // A cross-level check of a component below the system repeats all obligations for each of
      // its instances. With two instances and three subcontracts that makes 2 * (1 + 3) = 8
      // checks; in the other modes a single null context gives 4.
      if (self->crosslevel && !is_system) {
        Olist_ptr instances = ZelkSpec_get_all_component_instances(self->spec, k);
        for (Oiter it = Olist_first(instances); !Oiter_is_end(it); it = Oiter_next(it)) {
          contexts.push_back((node_ptr)Oiter_element(it));
        }
        Olist_destroy(instances);
      } else {
        contexts.push_back(nullptr);
      }
      if (subs != nullptr && !Olist_is_empty(subs)) {
        // The obligations of the built-in builders leave the components,
        // connections and ports as they are: the problem of each is built
        // on the same architecture, and its checks of that architecture
        // need to be made once.
        const bool plain = built_in(hooks);
        // Custom hooks may change the architecture between checks, so the connections are held
        // only for the built-in ones. The guard below releases them under the same condition.
        if (plain) ZelkSpec_hold_connections(self->spec);
        ScopeGuard unhold{[&] {
          if (plain) ZelkSpec_release_connections(self->spec);
        }};
        for (node_ptr x : contexts) {
          ScopeGuard c_id_back{[&] { ZelkContract_set_id(c, c_id); }};
          // The identifier is prefixed with the instance path for building and printing; a null
          // context leaves it as it is.
          if (x != nullptr) ZelkContract_set_id(c, ZelkNode_concat_contexts(env, x, c_id));
          CheckRefinementDumper_print_proof_type(self->dumper, c, ZELK_PO_IMPLEMENTATION);
          int v;
          node_ptr po;
          {
            // Set before the prepare call, so the reset also runs when preparing, building or
            // checking ends in an error.
            ScopeGuard reset{[&] { hooks.reset_impl(self, k); }};
            hooks.prep_impl(self, k, subs);
            po = hooks.build_impl(self->spec, k, c, x, subs);
            v = ZelkSat_check_satisfiability(self->spec, problem, po, self->algorithm, kind);
            store_and_print(self, sum, k, c, nullptr, v);
            merge(a, v);
          }
          // The contract needs its own identifier again before the property is added, since the
          // instance context is passed separately as x. The environment obligations below also see
          // it with that identifier.
          c_id_back.run();
          ZelkRefinement_prepare_and_add_proof_oblig_prop(self->spec, po, k, c, nullptr, ZELK_PO_IMPLEMENTATION, x, v,
                                                          false);
          for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
            auto s = (ZelkContract_ptr)Oiter_element(it);
            const node_ptr s_id = ZelkContract_get_id(s);
            // Restores the subcontract at the end of each round. The next context prefixes the
            // same object again, and without this the instance paths would pile up.
            ScopeGuard s_id_back{[&] { ZelkContract_set_id(s, s_id); }};
            if (x != nullptr) ZelkContract_set_id(s, ZelkNode_concat_contexts(env, x, s_id));
            CheckRefinementDumper_print_proof_type(self->dumper, s, ZELK_PO_ENVIRONMENT);
            node_ptr psi;
            {
              ScopeGuard reset{[&] { hooks.reset_env(self, k); }};
              hooks.prep_env(self, k, s, subs);
              psi = hooks.build_env(self->spec, k, c, s, x, subs);
              v = ZelkSat_check_satisfiability(self->spec, problem, psi, self->algorithm, kind);
            }
            store_and_print(self, sum, k, c, s, v);
            merge(a, v);
            ZelkRefinement_prepare_and_add_proof_oblig_prop(self->spec, psi, k, c, s, ZELK_PO_ENVIRONMENT, x, v,
                                                            false);
          }
        }
      }
      // On success the restoring is done here, ahead of the end of the block, so that the footer
      // reaches the attached stream. The guards remain for the error path.
      relaxed_back.run();
      stream_back.run();
      plugin_back.run();
      if (refined) CheckRefinementDumper_print_footer(self->dumper);
    });
  }
  ZelkRefinement_destroy_subcontracts(subs);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return a;
}

// Prints the summary line for an aggregate code. Code 5, a failed check, has no line here, as the
// failing obligations were already shown one by one. The indentation is reset in either case.
void print_aggregate(RefinementChecker_ptr self, int a)
{
  StreamMgr_ptr streams = StreamMgr_of(env_of(self->spec));
  const char* line = nullptr;
  switch (a) {
    case 1: line = "  The refinement is correct\n"; break;
    case 2: line = "  The refinement is correct, but some checks are limited by the bound\n"; break;
    case 3: line = "  No checks failed found, but some checks are unknown.\n"; break;
    case 4: line = "  No checks failed found, but some checks are postponed.\n"; break;
    default: break;
  }
  StreamMgr_reset_indent_size(streams);
  if (line != nullptr) StreamMgr_print_output_text(streams, line);
}

// Checks all contracts of one component and, if recursive, the component types below it that have
// not been visited yet. An unknown name is ignored.
void walk(RefinementChecker_ptr self, node_ptr name, bool recursive)
{
  ZelkComponent_ptr k = ZelkSpec_get_component(self->spec, name);
  if (k == nullptr) return;
  CheckRefinementDumper_print_component(self->dumper, k);
  int a = 1;
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    // The codes are ordered by severity, so the maximum is the component's code: contracts with 1,
    // 3 and 2 give 3, and a single 5 outweighs the rest.
    a = std::max(a, contract_step(self, k, (ZelkContract_ptr)Oiter_element(it)));
  }
  if (self->summarize && ZelkComponent_has_contract_refinement(k)) print_aggregate(self, a);
  if (ZelkComponent_has_contract_refinement(k)) CheckRefinementDumper_print_footer(self->dumper);
  // Marked before descending, so a type that is used in several places is checked once per walk.
  self->visited.insert(name);
  if (!recursive) return;
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkComponent_ptr t = ZelkSpec_get_subcomponent(self->spec, k, car((node_ptr)Oiter_element(it)));
    if (t != nullptr && self->visited.count(ZelkComponent_get_name(t)) == 0) walk(self, ZelkComponent_get_name(t), true);
  }
}

// Checks one contract, then follows its refinement downwards to the subcontracts that are refined
// themselves. The component must exist and own the contract. Unlike walk, it decides what is
// already done from the stored result, not from the visited set.
void check_contract_rec(RefinementChecker_ptr self, node_ptr contract, node_ptr name)
{
  TarvoEnv_ptr env = env_of(self->spec);
  ZelkComponent_ptr k = ZelkSpec_get_component(self->spec, name);
  ZelkContract_ptr c = ZelkComponent_get_contract(k, contract);
  CheckRefinementDumper_print_component(self->dumper, k);
  const int a = contract_step(self, k, c);
  CheckRefinementDumper_print_footer(self->dumper);
  const bool refined = ZelkComponent_is_contract_refined(k, c);
  Set_t r = refined ? ZelkComponent_get_contract_refinement(k, c) : nullptr;
  if (self->summarize) {
    // The refinement line of the contract step went to the detached stream.
    CheckRefinementDumper_print_refinedby_text(self->dumper, k, c, r);
    print_aggregate(self, a);
  }
  if (!refined) return;
  // The refined subcontracts grouped by component type, the types in the
  // order in which the REFINEDBY clause first names one of their instances
  // (the grouping itself is a hash table).
  hash_ptr grouped = ZelkRefinement_get_contract_refinement_grouped_by_comp_type(self->spec, k, c);
  std::vector<ZelkComponent_ptr> types;
  for (Set_Iterator_t it = Set_GetFirstIter(r); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    ZelkComponent_ptr t =
        ZelkSpec_get_subsubcomponent_by_symbol(self->spec, k, ZelkNode_pop_context(env, (node_ptr)Set_GetMember(r, it)));
    if (t != nullptr && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  }
  // The pairs are copied out of the grouping so that it can be freed before the recursion. An
  // error further down then has nothing to release at this level.
  std::vector<std::pair<ZelkComponent_ptr, node_ptr>> todo;
  for (ZelkComponent_ptr t : types) {
    if (!ZelkComponent_has_contract_refinement(t)) continue;
    // The grouping is keyed by atom nodes, so the type name is turned into its atom for the
    // lookup.
    auto names = (Set_t)find_assoc(grouped, NodeMgr_find_atom(nodes_of(env), ZelkComponent_get_name(t)));
    for (Set_Iterator_t it = Set_GetFirstIter(names); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      todo.emplace_back(t, (node_ptr)Set_GetMember(names, it));
    }
  }
  ZelkRefinement_free_grouped_refinement(grouped);
  for (auto& [t, n] : todo) {
    ZelkContract_ptr sc = ZelkComponent_get_contract(t, n);
    if (sc == nullptr || !ZelkComponent_is_contract_refined(t, sc)) continue;
    // Two contracts refined by the same subcontract lead to it twice; the second arrival finds the
    // stored verdicts and stops. Verdicts from earlier checks on the same result count as well.
    if (CheckRefinementResult_has_contract_been_checked(self->result, t, sc)) continue;
    check_contract_rec(self, ZelkContract_get_id(sc), ZelkComponent_get_name(t));
  }
}

}  // namespace

// Checks the named component and everything below it with a new result and dumper, which replace
// those held by the checker without destroying them. A caller who needs the previous pair must
// fetch it before this call.
void RefinementChecker_check_component_tree(RefinementChecker_ptr self, node_ptr name)
{
  TarvoEnv_ptr env = env_of(self->spec);
  self->result = CheckRefinementResult_create(self->spec);
  self->dumper = CheckRefinementDumper_create(env, self->manager, self->result);
  CheckRefinementDumper_begin(self->dumper);
  CheckRefinementResult_set_res_summary(self->result, 3);
  log_begin(self, "RefinementChecker_check_component_tree", name);
  // On an error the walk ends there: the result keeps the verdicts stored
  // so far and stays the checker's, with its dumper, for the caller.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { walk(self, name, true); });
  // Cleared before an error is passed on; otherwise the next walk would skip the types this one
  // reached.
  self->visited.clear();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  log_end(self, "RefinementChecker_check_component_tree");
  CheckRefinementDumper_end(self->dumper);
}

void RefinementChecker_check_specification(RefinementChecker_ptr self)
{
  RefinementChecker_check_component_tree(self, ZelkComponent_get_name(ZelkSpec_get_system_component(self->spec)));
}

// Checks the contracts of one component without descending. It adds to the result and dumper
// already set and creates neither, and it leaves beginning and ending the dumper's output to the
// caller.
void RefinementChecker_check_component_single(RefinementChecker_ptr self, node_ptr name)
{
  log_begin(self, "RefinementChecker_check_component_single", name);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env_of(self->spec)), [&] { walk(self, name, false); });
  self->visited.clear();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env_of(self->spec)), 1);
  log_end(self, "RefinementChecker_check_component_single");
}

// Checks one contract and, through check_contract_rec, the refined contracts below it. As with a
// single component, the dumper and result must already be set.
void RefinementChecker_check_contract(RefinementChecker_ptr self, node_ptr contract, node_ptr name)
{
  if (Logger_ptr logger = logger2(self)) {
    char* c = Zelk_sprint(env_of(self->spec), contract);
    char* n = Zelk_sprint(env_of(self->spec), name);
    Logger_log(logger, "Begin %s %s of component %s\n", "RefinementChecker_check_contract", c != nullptr ? c : "",
               n != nullptr ? n : "");
    free(c);
    free(n);
  }
  log_settings(self);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env_of(self->spec)), [&] { check_contract_rec(self, contract, name); });
  self->visited.clear();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env_of(self->spec)), 1);
  log_end(self, "RefinementChecker_check_contract");
}

namespace {

// Prints stored verdicts in the layout of a check without deciding anything again. It walks the
// component types as walk does, skipping the contracts for which the result holds nothing.
void reprint(RefinementChecker_ptr self, node_ptr name)
{
  TarvoEnv_ptr env = env_of(self->spec);
  ZelkComponent_ptr k = ZelkSpec_get_component(self->spec, name);
  if (k == nullptr) return;
  CheckRefinementDumper_print_component(self->dumper, k);
  bool any_refined = false;
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkContract_ptr)Oiter_element(it);
    if (!ZelkComponent_is_contract_refined(k, c)) continue;
    // Set before the test for stored verdicts, so the closing footer depends on whether the
    // component has refined contracts, not on whether they were checked.
    any_refined = true;
    if (!CheckRefinementResult_has_contract_been_checked(self->result, k, c)) continue;
    Set_t r = ZelkComponent_get_contract_refinement(k, c);
    CheckRefinementDumper_print_refinedby(self->dumper, k, c, r);
    CheckRefinementDumper_print_proof_type(self->dumper, c, ZELK_PO_IMPLEMENTATION);
    CheckRefinementDumper_print_value(self->dumper, k, c, nullptr, ZELK_PO_IMPLEMENTATION);
    for (Set_Iterator_t si = Set_GetFirstIter(r); !Set_IsEndIter(si); si = Set_GetNextIter(si)) {
      auto id = (node_ptr)Set_GetMember(r, si);
      // A subcontract may have no verdict even though its contract has some, for instance after a
      // check that ended in an error part way; there is then nothing to print for it.
      if (CheckRefinementResult_get_single_result(self->result, ZelkComponent_get_name(k), ZelkContract_get_id(c), id) ==
          nullptr) {
        continue;
      }
      // The dumper takes a contract, but the refinement set holds only identifiers, so a temporary
      // contract carries the identifier through the two print calls.
      ZelkContract_ptr s = ZelkContract_create(env);
      ZelkContract_set_id(s, id);
      CheckRefinementDumper_print_proof_type(self->dumper, s, ZELK_PO_ENVIRONMENT);
      CheckRefinementDumper_print_value(self->dumper, k, c, s, ZELK_PO_ENVIRONMENT);
      ZelkContract_destroy(s);
    }
    CheckRefinementDumper_print_footer(self->dumper);
  }
  if (any_refined) CheckRefinementDumper_print_footer(self->dumper);
  self->visited.insert(name);
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkComponent_ptr t = ZelkSpec_get_subcomponent(self->spec, k, car((node_ptr)Oiter_element(it)));
    if (t != nullptr && self->visited.count(ZelkComponent_get_name(t)) == 0) reprint(self, ZelkComponent_get_name(t));
  }
}

}  // namespace

// Reprints the whole stored result from the system component down. A dumper with its result must
// be set, by an earlier tree check or by set_dumper.
void RefinementChecker_dump_refinement_result(RefinementChecker_ptr self)
{
  CheckRefinementDumper_begin(self->dumper);
  reprint(self, ZelkComponent_get_name(ZelkSpec_get_system_component(self->spec)));
  CheckRefinementDumper_end(self->dumper);
  self->visited.clear();
}
