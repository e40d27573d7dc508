// zelk_check_param_refinement: contract refinement of a parametric
// architecture for every admissible parameter configuration, with the
// parameter regions where each obligation holds and fails.
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/CheckParamRefinementDumper.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/ParamRefinementChecker.h"
#include "zelk/core/param/ZelkAssignmentsCollector.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

namespace {

// Stores a new result in the command state; the one it replaces goes.
void store_param_refinement(ZelkCmdState_ptr state, ParamCheckRefinementResult_ptr result)
{
  // Read before the setter runs, since the setter replaces the pointer through which the old
  // result is reached. The old one is destroyed only after the state points to the new one, so the
  // state does not refer to a destroyed result in between. Storing the result that is already kept
  // destroys nothing.
  ParamCheckRefinementResult_ptr old = ZelkCmdState_get_param_refinement(state);
  ZelkCmdState_set_param_refinement(state, result);
  if (old != nullptr && old != result) ParamCheckRefinementResult_destroy(old);
}

}  // namespace

// Runs the whole command inside ErrorMgr_protect and releases what it made afterwards, on success
// and on failure alike. What needs releasing is therefore declared outside the lambda and starts
// as null: the cleanup tells from the pointers how far the body came. Returns 0 when the body ran
// to its end, otherwise 1.
int zelk_cmd_zelk_check_param_refinement(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_check_param_refinement");
  ZelkOutputMgr_ptr manager = nullptr;
  CheckParamRefinementDumper_ptr dumper = nullptr;
  ParamRefinementChecker_ptr checker = nullptr;
  ZelkInstantiator_ptr instantiator = nullptr;
  // Set only while this function owns a newly created result, that is, until the command state
  // takes it over.
  ParamCheckRefinementResult_ptr fresh = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Any nonzero value stops the command here, including the 2 that get_opts gives after printing
    // the usage for -h.
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    ZelkCmdOpts_precondition_output_fileformat(opts);
    ZelkCmdOpts_precondition_bound(opts);
    ZelkCmdOpts_precondition_fileformat(opts);
    const int format = ZelkCmdOpts_get_int(opts, 'f');
    const int bound = ZelkCmdOpts_get_int(opts, 'k');
    const int assign_bound = ZelkCmdOpts_get_int(opts, 'b');
    const char* output = ZelkCmdOpts_get_string(opts, 'o');
    const char* comp_name = ZelkCmdOpts_get_string(opts, 'c');
    const char* contract_name = ZelkCmdOpts_get_string(opts, 'C');
    const bool only = ZelkCmdOpts_get_flag(opts, 'O');

    // The specification: a built (plain) one of the command state, else the
    // parametric one read from -i and compiled up to instantiation, which
    // the state keeps (not built: the commands that need a built
    // specification do not take it). Results of an earlier run are kept
    // while the same source is checked.
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    // Fetched before the specification is settled; whether it can be reused is decided below, once
    // the source is known.
    ParamCheckRefinementResult_ptr stored = ZelkCmdState_get_param_refinement(state);
    ZelkSpec_ptr spec = nullptr;
    const bool built = ZelkCmdState_is_zelk_built(state);
    std::string source;
    if (built) {
      ZelkCmdOpts_precondition_jov(opts);
      spec = ZelkCmdState_get_zelk(state);
      source = "\x01built";
    } else {
      zelk_cmd_parse_jov_model(opts);
      const char* path = ZelkCmdState_get_jov_model(state);
      // The marker starts with a control character, so it is not mistaken for an ordinary file
      // name. It stands for input that has no path.
      source = path != nullptr ? path : "\x01stdin";
      spec = ZelkCompile_compile_partial(ZelkSpec_create(env), zelk_parsed);
      if (spec == nullptr) ErrorMgr_tarvo_exit(errors, 1);
      ZelkSpec_normalize(spec);
      // The parametric specification of an earlier run goes; its results
      // take the new one below, or go with their source.
      zelk_cmd_release_unbuilt_zelk(env);
      // From here the state holds the specification, so later failures leave it there and the
      // cleanup does not destroy it. The earlier unbuilt one must be released first, while the
      // state still refers to it.
      ZelkCmdState_set_zelk(state, spec);
      ZelkCmdState_set_is_zelk_built(state, false);
    }
    ParamCheckRefinementResult_ptr result = stored;
    // Results are reused only for an identical source text: after a run on a.jov, a second run on
    // a.jov keeps them, while one on b.jov starts with an empty record. Input without a path
    // always starts anew, because the same marker can stand for different contents.
    if (result == nullptr || result->source != source || source == "\x01stdin") {
      fresh = ParamCheckRefinementResult_create(env, source.c_str());
      result = fresh;
    }
    // An unbuilt specification is compiled again on each run, so even a reused result must be
    // pointed at the new one.
    if (!built) CheckRefinementResult_set_zelk(&result->base, spec);
    if (fresh != nullptr) {
      // The state keeps the result from now on.
      store_param_refinement(state, fresh);
      // Ownership has passed to the state; without this reset the cleanup would destroy a result
      // that the state still holds.
      fresh = nullptr;
    }

    ZelkComponent_ptr component = ZelkSpec_get_system(spec);
    if (comp_name != nullptr) {
      component = ZelkSpec_get_component(spec, Zelk_atom(env, comp_name));
      if (component == nullptr) {
        StreamMgr_print_error(streams, "Error: the specified component %s does not belong to the zelk specification.\n",
                              comp_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    // Reached with null only when -c is absent and the specification has no system, as a failed -c
    // lookup has already left.
    if (component == nullptr) {
      StreamMgr_print_error(streams, "Error: the specification has no system component\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    node_ptr contract = nullptr;
    bool parametric = false;
    if (contract_name != nullptr) {
      contract = Zelk_atom(env, contract_name);
      // Besides checking that the name exists, this fills `parametric`, which later picks both the
      // warning text and the checking function.
      if (!ParamRefinementChecker_has_contract(component, contract, &parametric)) {
        StreamMgr_print_error(streams, "Error: the specified contract %s does not belong to component '%s'\n",
                              contract_name, comp_name != nullptr ? comp_name : "system");
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    const int algorithm = ZelkCmdOpts_precondition_algorithm(opts, spec);
    if (zelk_cmd_parse_and_set_time_port(env, spec, opts) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);

    // Results found with another engine, bound or assignment bound answer
    // another question: they are dropped and the check starts over.
    ZelkCheckQuestion question = ZelkCheckQuestion_of(spec, algorithm, bound);
    // The assignment bound takes part in the comparison: a run with -b 5 after one with -b 3 has a
    // different question, even if engine and -k are the same.
    question.extra = (unsigned)assign_bound;
    if (!(result->question == question)) {
      // A record with no results and nothing checked, such as one just created, is not replaced;
      // it only takes the new question.
      if (!result->results.empty() || !result->checked.empty()) {
        ParamCheckRefinementResult_ptr again = ParamCheckRefinementResult_create(env, source.c_str());
        CheckRefinementResult_set_zelk(&again->base, CheckRefinementResult_get_zelk(&result->base));
        // The old result lets go of the specification before store_param_refinement destroys it,
        // as the replacement now refers to the same one. After the store, `result` must move to
        // `again`, because the old pointer is no longer valid.
        CheckRefinementResult_set_zelk(&result->base, nullptr);
        store_param_refinement(state, again);
        result = again;
      }
      result->question = question;
    }
    const bool summarize = ZelkCmdOpts_get_flag(opts, 's');

    // The checker over an instantiator of the specification with no
    // parameter values of its own.
    instantiator = ZelkInstantiator_create(spec, ZelkParamFileHandler_create_from_cons(env, nullptr));
    ZelkAssignmentsCollector_ptr collector = ZelkAssignmentsCollector_create(instantiator, env);
    checker = ParamRefinementChecker_create(instantiator, collector, built, nullptr);
    // The result outlives this call but the instantiator does not, so the cleanup has to undo this
    // link.
    ParamCheckRefinementResult_set_instantiator(result, instantiator);
    ParamRefinementChecker_set_algorithm(checker, algorithm);
    ParamRefinementChecker_set_alg_bound(checker, bound);
    ParamRefinementChecker_set_assign_bound(checker, assign_bound);
    if (summarize) ParamRefinementChecker_set_summarize(checker);
    manager = ZelkOutputMgr_create(env, format);
    ZelkOutputMgr_set_output_filename(manager, output);
    dumper = CheckParamRefinementDumper_create(env, manager, result);
    ParamRefinementChecker_set_dumper(checker, dumper);
    ParamRefinementChecker_set_result(checker, result);
    ZelkOutputMgr_begin(manager);
    // Done ahead of the branch below, so it happens both when kept results are printed and when a
    // check runs.
    ZelkInstantiator_preprocess_arch_parameters(instantiator);

    // Once every refined contract has been checked, a run without -C prints
    // the kept results of the whole tree (-O and -s do not start a check).
    if (contract == nullptr && ParamCheckRefinementResult_is_complete(result)) {
      ParamRefinementChecker_dump_result(checker);
    } else {
      ParamRefinementChecker_prepare(checker);
      // This test comes first: with both -O and -C, the component is checked as a whole and the
      // contract name has served only for the validation above.
      if (only) {
        ParamRefinementChecker_check_component_single(checker, component);
      } else if (contract != nullptr) {
        // If the message call returns, the check still goes ahead for the unrefined contract.
        if (!ParamRefinementChecker_is_refined(component, contract)) {
          Zelk_warning_or_error_message(env, false,
                                        parametric ? "Error: the specified parametrized contract '%s' is not refined \n"
                                                   : "Error: the specified contract '%s' is not refined \n",
                                        contract_name);
        }
        if (parametric) ParamRefinementChecker_check_param_contract(checker, component, contract);
        else ParamRefinementChecker_check_contract(checker, component, contract);
      } else {
        if (!ParamRefinementChecker_any_refinement(spec)) {
          Zelk_warning_or_error_message(env, false, "Error: the input model does not contain any contract refinement\n");
        }
        ParamRefinementChecker_check_component_tree(checker, component);
      }
    }
    // Kept inside the protected body, so that leaving from here still reaches the cleanup.
    ZelkOutputMgr_end_or_leave(manager);
  });
  // The checker was created over the instantiator, so it goes first.
  if (checker != nullptr) ParamRefinementChecker_destroy(checker);
  if (instantiator != nullptr) {
    // The kept result is read from the state again, since the body may have stored or replaced it
    // and its local pointer is out of scope. It is detached only if it refers to this
    // instantiator, which is about to be destroyed.
    ParamCheckRefinementResult_ptr kept = ZelkCmdState_get_param_refinement(
        (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE));
    if (kept != nullptr && ParamCheckRefinementResult_get_instantiator(kept) == instantiator) {
      ParamCheckRefinementResult_set_instantiator(kept, nullptr);
    }
    // The specification stays the command state's.
    ZelkInstantiator_set_zelk_spec(instantiator, nullptr);
    ZelkInstantiator_destroy(instantiator);
  }
  // Not null only if the body was left after creating the result and before storing it.
  if (fresh != nullptr) ParamCheckRefinementResult_destroy(fresh);
  // The dumper was created with the manager, so it is destroyed before it.
  if (dumper != nullptr) CheckParamRefinementDumper_destroy(dumper);
  if (manager != nullptr) ZelkOutputMgr_destroy(manager);
  ZelkCmdOpts_destroy(opts);
  StreamMgr_reset_indent_size(streams);
  return ok ? 0 : 1;
}

// The `extern` is needed because a const object at namespace scope otherwise has internal linkage
// and could not be referenced from other source files. In `letters`, h, O and s are plain flags
// and the others take an argument; a letter read in the handler has to be listed here too.
extern const ZelkCommand ZelkCommand_zelk_check_param_refinement = {
    .name = "zelk_check_param_refinement",
    .handler = zelk_cmd_zelk_check_param_refinement,
    .letters = "C:hi:k:a:f:o:c:Ot:b:s",
    .synopsis = "[-C <string>] [-h] [-i <file>] [-k <int>] [-a <string> [-t <id>]] [-f <string>] [-o <file>] [-s] [-b <int>]",
    .title = "check the contract refinements of\n"
             "a parametric architecture for every parameter configuration.",
    .description = "Checks every proof obligation of the refined contracts (plain contracts\n"
                   "and parametric contract families) for every assignment of the\n"
                   "architecture parameters that satisfies the parameter assumptions, and\n"
                   "gives for each obligation the parameter values where it holds and\n"
                   "where it fails. Parameters of integer or real type need the SMT\n"
                   "solver. Each obligation is checked once for all configurations,\n"
                   "over the architecture with the largest sizes, the parameters being\n"
                   "frozen variables; a component with constructs that this check does\n"
                   "not cover is instantiated and checked configuration by\n"
                   "configuration.",
    .side_effects = "the results are kept; a later run without -C on the same\n"
                    "specification, with the same engine and bounds, prints them again once\n"
                    "every refinement was checked.",
    .task = "Parametric architectures",
};
