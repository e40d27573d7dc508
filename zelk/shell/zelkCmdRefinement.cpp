// Refinement commands: the proof obligations of a specification written as
// model files.
#include <string>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/RefinementChecker.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/core/ZelkLtl2SmvRefinement.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/shell/zelkCmdOpts.h"


// Implements three commands on the contract specification: writing its refinement proof
// obligations, checking the refinement, and checking the consistency of the contracts. Each one
// parses its options, obtains the specification through the command state and hands the work to a
// checker inside a protected body, with cleanup placed outside so that it also runs after an
// error. The refinement check shares more with the state: the result of a whole-tree check is kept
// there together with the question it answered, and later calls compare their own question with it
// before deciding whether to print, extend or recompute.
int Zelk_Cmd_zelk_dump_proof_obligations(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_print_proof_obligations");
  int status = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (!ZelkCmdOpts_parse(opts, argc, argv, &status)) return;
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    const char* jov = ZelkCmdState_get_jov_model(state);
    const char* o = ZelkCmdOpts_get_string(opts, 'o');
    // A missing -o and "-o -" both fall back to the path of the model file. With -o out.smv the
    // name is out.smv; with "-o -" and a model read from m.jov it is m.jov. It is null only when
    // that fallback has no path either.
    const char* output = (o != nullptr && std::string(o) != "-") ? o : jov;
    if (output == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: the specification was read from standard input: give the obligation files a "
                            "name with -o\n");
      // This leaves the protected body, so the code after it prints the general message and sets
      // status 1. No checker exists yet, so none has to be destroyed.
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    RefinementChecker_ptr checker = RefinementChecker_create(spec);
    if (opt_zelk_use_contract2smv(env)) ZelkLtl2SmvRefinement_enable_checker(checker);
    RefinementChecker_set_output(checker, output);
    RefinementChecker_set_jov(checker, jov);
    // The inner protection lets the checker be destroyed whether or not the dump fails. The
    // failure is then raised again for the outer one, which turns it into the command's status.
    const bool dumped = ErrorMgr_protect(ErrorMgr_of(env), [&] { RefinementChecker_dump_specification(checker); });
    RefinementChecker_destroy(checker);
    if (!dumped) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  });
  if (!ok) {
    StreamMgr_print_error(StreamMgr_of(env), "Error during execution of %s\n", argv[0]);
    status = 1;
  }
  ZelkCmdOpts_destroy(opts);
  return status;
}

extern const ZelkCommand ZelkCommand_zelk_print_proof_obligations = {
    .name = "zelk_print_proof_obligations",
    .handler = Zelk_Cmd_zelk_dump_proof_obligations,
    .letters = "hi:o:",
    .synopsis = "[-h] [-i <file>] [-o <file>]",
    .title = "print the proof\n"
             "obligation corresponding to a component contracts\n"
             "refinement.",
    .description = "Builds recursively the proof obligations corresponding to\n"
                   "the component contracts refinement.",
    .help_text = "Command zelk_print_proof_obligations: print the proof\n"
        "obligation corresponding to a component contracts\n"
        "refinement.\n"
        "\n"
        "usage: zelk_print_proof_obligations [-h] [-i file] [-o file]\n"
        "\n"
        "Builds recursively the proof obligations corresponding to\n"
        "the component contracts refinement. Command options:\n"
        "\n"
        "    -h\n"
        "\n"
        "    Prints the command usage.\n"
        "\n"
        "    -i file\n"
        "\n"
        "    Reads the model from the specified file.\n"
        "\n"
        "    -o file\n"
        "\n"
        "    Write the obligations into the file.\n"
        "\n"
        "Side Effects:",
    .task = "Specify and inspect",
};

/* ------------------------------------------------------ zelk_check_refinement */

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/dumpers/CheckRefinementDumper.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/prop/ZelkCheckQuestion.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/ZelkLtl2SmvRefinement.h"
#include "zelk/core/utils/ZelkWarning.h"

namespace {

// Stores a new result in the command state; the one it replaces goes.
void store_refinement(ZelkCmdState_ptr state, CheckRefinementResult_ptr result)
{
  // The old pointer has to be read before the new one is set, because afterwards the state no
  // longer leads to it.
  CheckRefinementResult_ptr old = ZelkCmdState_get_refinement(state);
  ZelkCmdState_set_refinement(state, result);
  // Without the second test, storing the result that is already there would destroy the object the
  // state has just been given.
  if (old != nullptr && old != result) CheckRefinementResult_destroy(old);
}

}  // namespace

int Zelk_Cmd_zelk_check_refinement(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  // This test stands before anything is allocated, so it can return directly without the release
  // guard.
  if (opt_zelk_old_smv_format(env) && ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) {
    StreamMgr_print_error(streams, "Using the old SMV format is supported only in discrete time!\n");
    return 1;
  }
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_check_refinement");
  ZelkOutputMgr_ptr manager = nullptr;
  CheckRefinementDumper_ptr dumper = nullptr;
  CheckRefinementResult_ptr own_result = nullptr;
  RefinementChecker_ptr checker = nullptr;
  // A whole-tree check that fails leaves its dumper and result with the
  // checker; they are not stored, and go with it.
  bool tree_unstored = false;
  // The guard runs on every way out from here on, and its order matters. The checker is asked for
  // its dumper and result while it still exists, and the output manager goes after the checker and
  // the dumper that were given it. Pointers that were never set stay null and are skipped.
  ScopeGuard release{[&] {
    // The flag is true only while the tree walk runs. In the other branches the checker holds a
    // dumper that the local variable also holds, so destroying it through the checker as well
    // would free it twice.
    if (tree_unstored && checker != nullptr) {
      if (CheckRefinementDumper_ptr d = RefinementChecker_get_dumper(checker)) CheckRefinementDumper_destroy(d);
      if (CheckRefinementResult_ptr r = RefinementChecker_get_result(checker)) CheckRefinementResult_destroy(r);
    }
    if (checker != nullptr) RefinementChecker_destroy(checker);
    if (dumper != nullptr) CheckRefinementDumper_destroy(dumper);
    if (own_result != nullptr) CheckRefinementResult_destroy(own_result);
    if (manager != nullptr) ZelkOutputMgr_destroy(manager);
    ZelkCmdOpts_destroy(opts);
    StreamMgr_reset_indent_size(streams);
  }};
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    ZelkCmdOpts_precondition_output_fileformat(opts);
    ZelkCmdOpts_precondition_bound(opts);
    ZelkCmdOpts_precondition_fileformat(opts);
    const int format = ZelkCmdOpts_get_int(opts, 'f');
    const int bound = ZelkCmdOpts_get_int(opts, 'k');
    const char* output = ZelkCmdOpts_get_string(opts, 'o');
    const char* comp_name = ZelkCmdOpts_get_string(opts, 'c');
    const bool summarize = ZelkCmdOpts_get_flag(opts, 's');
    const char* contract_name = ZelkCmdOpts_get_string(opts, 'C');
    const bool cross = ZelkCmdOpts_get_flag(opts, 'w');
    const bool leaf = ZelkCmdOpts_get_flag(opts, 'j');
    const bool only = ZelkCmdOpts_get_flag(opts, 'O');

    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    ZelkComponent_ptr k = ZelkSpec_get_system_component(spec);
    // The system component is the default, and "-c system" names it explicitly without a lookup,
    // so a component that is itself called "system" cannot be selected this way.
    if (comp_name != nullptr && std::string(comp_name) != "system") {
      k = ZelkSpec_get_component(spec, Zelk_atom(env, comp_name));
      if (k == nullptr) {
        StreamMgr_print_error(streams, "Error: the specified component %s does not belong to the zelk specification.\n",
                              comp_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    ZelkContract_ptr contract = nullptr;
    if (contract_name != nullptr) {
      // The contract is searched for only in the component chosen above: -C without -c looks in
      // the system component alone.
      contract = ZelkComponent_get_contract(k, Zelk_atom(env, contract_name));
      if (contract == nullptr) {
        StreamMgr_print_error(streams, "Error: the specified contract %s does not belong to component '%s'\n",
                              contract_name, comp_name != nullptr ? comp_name : "system");
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    const int algorithm = ZelkCmdOpts_precondition_algorithm(opts, spec);
    if (zelk_cmd_parse_and_set_time_port(env, spec, opts) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    const bool contract2smv = opt_zelk_use_contract2smv(env);
    if (cross && contract2smv) {
      // The tableaux of the LTL-to-SMV route live in the refinement problem
      // of one component, while cross-level checks run on the whole
      // architecture, which would go without the subcontracts' guarantees:
      // "zelk_check_refinement -i specs/refine_ok.jov -a bdd -w" with the
      // option set would call the implementation of "resp" NOT OK, which
      // holds.
      StreamMgr_print_error(streams,
                            "Error: cross-level refinement (-w) cannot be used with zelk_use_contract2smv set; unset "
                            "zelk_use_contract2smv to check across levels\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    // The output is opened only after the options, names and option combinations above have been
    // accepted, so an error in those leaves no output begun and manager still null.
    manager = ZelkOutputMgr_create(env, format);
    ZelkOutputMgr_set_output_filename(manager, output);
    ZelkOutputMgr_begin(manager);
    // Every branch builds its checker through this one function, so they all run with the same
    // settings. It assigns the outer checker variable at once, which lets the guard release it
    // even if a later setting fails. A null d means that the checker is left to provide its own
    // dumper.
    auto configure = [&](CheckRefinementDumper_ptr d) {
      checker = RefinementChecker_create(spec);
      RefinementChecker_set_algorithm(checker, algorithm);
      RefinementChecker_set_bound(checker, bound);
      RefinementChecker_set_manager(checker, manager);
      if (contract2smv) ZelkLtl2SmvRefinement_enable_checker(checker);
      if (cross) RefinementChecker_set_crosslevel(checker);
      // The leaf option has an effect only together with -w; given alone it produces the warning
      // below and the check goes on without it.
      if (cross && leaf) RefinementChecker_set_leaf_subcontracts(checker);
      if (leaf && !cross) {
        Zelk_warning_or_error_message(env, false, "Warning: option -l requires -w option to be enabled.\n");
      }
      if (summarize) RefinementChecker_set_summarize(checker);
      if (d != nullptr) RefinementChecker_set_dumper(checker, d);
    };
    // A stored result is shown again, or added to, only when it answers the
    // question of this call (the same engine, bound, cross-level and leaf
    // options): another bound or engine may find what the stored one did
    // not: after "-a bmc -k 1" on tests/e2e/zelk/specs/deep.jov, whose
    // counterexample is longer than 1, a "-k 10" call shown the stored
    // result would say "BOUND OK" where that bound finds a counterexample.
    // Where the walk started does not change a complete result.
    const ZelkCheckQuestion question = zelk_cmd_refinement_question(spec, algorithm, bound, k, cross, leaf);
    // The copy takes its starting component from the stored question, which makes that field equal
    // by construction. If the stored check began at the system and this call says -c sub, the two
    // still match as long as the other fields agree.
    ZelkCheckQuestion from_anywhere = question;
    from_anywhere.component = ZelkCmdState_get_refinement_question(state).component;
    // This case comes before the one for -O, so a matching stored result is printed for an -O call
    // too, with no new check. A call with -C does not enter here, because it needs the verdicts of
    // its own contract.
    if (contract == nullptr && ZelkCmdState_is_refinement_checked_for(state, from_anywhere)) {
      CheckRefinementResult_ptr stored = ZelkCmdState_get_refinement(state);
      // The stored result belongs to the command state. It is not put in own_result, because the
      // guard would then destroy it and leave the state with a dangling pointer.
      dumper = CheckRefinementDumper_create(env, manager, stored);
      configure(dumper);
      RefinementChecker_dump_refinement_result(checker);
    } else if (contract != nullptr) {
      if (!ZelkComponent_is_contract_refined(k, contract)) {
        char* id = ZelkContract_get_id_as_string(contract);
        StreamMgr_print_error(streams, "Error: the specified contract '%s' is not refined \n", id);
        // The id string belongs to the caller and has to be freed before the exit below, which
        // does not come back here.
        free(id);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      // One contract's verdicts do not depend on where a walk started.
      ZelkCheckQuestion same = question;
      same.component = ZelkCmdState_get_refinement_question(state).component;
      // When a result for the same question is stored, the new verdicts are added to it and it
      // stays with the state. Otherwise the check writes into a temporary result, which the guard
      // destroys at the end, so a -C check alone leaves nothing stored.
      CheckRefinementResult_ptr r = ZelkCmdState_get_refinement_for(state, same);
      if (r == nullptr) {
        own_result = CheckRefinementResult_create(spec);
        r = own_result;
        CheckRefinementResult_set_res_summary(r, 3);
      }
      dumper = CheckRefinementDumper_create(env, manager, r);
      // Begin and end enclose the check, so that what the checker reports through the dumper falls
      // between them. The dumper needs its result at creation, which is why the result is settled
      // first.
      CheckRefinementDumper_begin(dumper);
      configure(dumper);
      RefinementChecker_check_contract(checker, ZelkContract_get_id(contract), ZelkComponent_get_name(k));
      CheckRefinementDumper_end(dumper);
    } else if (!ZelkSpec_any_component_has_contract_refinement(spec)) {
      StreamMgr_print_error(streams, "Error: the input model does not contain any contract refinement\n");
      ErrorMgr_tarvo_exit(errors, 1);
    } else if (only) {
      // The result of a local check covers one component only, so it stays with this call. If it
      // were stored, a later call without -C could print it as the answer for the whole tree.
      own_result = CheckRefinementResult_create(spec);
      dumper = CheckRefinementDumper_create(env, manager, own_result);
      CheckRefinementDumper_begin(dumper);
      CheckRefinementResult_set_res_summary(own_result, 3);
      configure(dumper);
      RefinementChecker_check_component_single(checker, ZelkComponent_get_name(k));
      CheckRefinementDumper_end(dumper);
    } else {
      configure(nullptr);
      // From here until the walk returns, the dumper and the result can be reached only through
      // the checker. If the walk raises an error, the flag tells the guard to collect them there.
      tree_unstored = true;
      RefinementChecker_check_component_tree(checker, ZelkComponent_get_name(k));
      // The walk has succeeded, so ownership moves: the dumper goes to the local variable and the
      // result to the command state. Leaving the flag set would make the guard destroy both of
      // them again.
      tree_unstored = false;
      dumper = RefinementChecker_get_dumper(checker);
      store_refinement(state, RefinementChecker_get_result(checker));
      // The question has to be replaced along with the result. Otherwise the next call would
      // compare itself with the question of an earlier check and could print verdicts reached with
      // another engine or bound.
      ZelkCmdState_set_refinement_question(state, question);
    }
    // Each branch that completes arrives here. A raised error skips this line, and the manager is
    // then only destroyed by the guard.
    ZelkOutputMgr_end_or_leave(manager);
  });
  return ok ? 0 : 1;
}

// The long option texts are for the reader; parsing follows letters, where C, i, k, a, f, o, c and
// t take a value and h, O, s, w and j do not.
extern const ZelkCommand ZelkCommand_zelk_check_refinement = {
    .name = "zelk_check_refinement",
    .handler = Zelk_Cmd_zelk_check_refinement,
    .letters = "C:hi:k:a:f:o:c:Ot:swj",
    .synopsis = "[-C <string>] [-h] [-i <file>] [-k <int>] [-a <string> [-t <id>]] [-f <string>] [-o <file>] [-s] [-w] [-j]  [-c <string>] [-O]",
    .title = "check recursively the\n"
             "component contracts refinement.",
    .description = "Check recursively the component contracts refinement.\n"
                   "\n"
                   "For each refined contract of the component (-c, the system by default)\n"
                   "and of the components below it, checks that the refining contracts\n"
                   "give the refined one (the implementation check) and that each refining\n"
                   "contract gets its assumption from the others and the environment (the\n"
                   "environment checks). Each check ends in [OK], [NOT OK, and trace N is a\n"
                   "ctx] (a counterexample, printed before it and kept as trace N), [BOUND\n"
                   "OK] (no counterexample up to the bound -k, nothing proved) or\n"
                   "[UNKNOWN]; a summary line ends the run. The text goes to the shell's\n"
                   "output; -f xml writes the same verdicts into an XML document.",
    .side_effects = "the result of a check of the whole tree is kept; a later call\n"
                    "without -C that asks the same question (engine, bound, -w and -j)\n"
                    "prints it again instead of checking, whatever its -c, -O and -s. Checks of one contract (-C) with the same\n"
                    "engine and bound add their verdicts to it, and their summary line is\n"
                    "that of the whole result: after a whole-tree check that failed, a -C\n"
                    "check whose own checks all hold still ends \"Summary: some checks\n"
                    "failed.\". reset forgets the result.",
    .help_text = "Command zelk_check_refinement: check recursively the\n"
        "component contracts refinement.\n"
        "\n"
        "usage: zelk_check_refinement [-h] [-i file] [-k int]\n"
        "\n"
        "Check recursively the component contracts refinement.\n"
        "\n"
        "Command options:\n"
        "\n"
        "    -h\n"
        "\n"
        "    Prints the command usage.\n"
        "\n"
        "    -i file\n"
        "\n"
        "    Reads the model from the specified file.\n"
        "\n"
        "    -k num\n"
        "\n"
        "    Sets the bound on the searched path.\n"
        "\n"
        "    -w\n"
        "\n"
        "    Enable cross level refinement verification by\n"
        "considering the whole architecture\n"
        "\n"
        "    -j\n"
        "\n"
        "    Considers leaf component contracts as subcontracts\n"
        "during refinement verification\n"
        "\n"
        "    -C\n"
        "\n"
        "    Check just the specified contract, rather than all of\n"
        "them [default=None]\n"
        "\n"
        "    -c\n"
        "\n"
        "    Check the specified component [default=system]\n"
        "\n"
        "    -O\n"
        "\n"
        "    Check only the local refinement of the selected\n"
        "component, disabling the recursive refinement check on the\n"
        "subcomponents\n"
        "\n"
        "    -s\n"
        "\n"
        "    Prints summary of the results\n"
        "\n"
        "Side Effects:",
    .task = "Refinement",
};

/* ----------------------------------------------------- zelk_check_consistency */

#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/ZelkConsistency.h"
#include "zelk/core/ZelkEnvKeys.h"

// Validates the contracts of the specification, reusing the one in the command state or else
// parsing and compiling it first. The status tells whether the command ran: it comes from option
// parsing or from a raised error, and no verdict is read back from the validation.
int zelk_cmd_zelk_validate_contracts(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_check_consistency");
  int status = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (!ZelkCmdOpts_parse(opts, argc, argv, &status)) return;
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec;
    if (ZelkCmdState_is_zelk_built(state)) {
      spec = ZelkCmdState_get_zelk(state);
      if (opt_verbose_level_ge(OptsHandler_of(env), 3) && TarvoEnv_has_value(env, ZELK_ENV_LOGGER))
        Logger_log((Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER), "zelk already built\n");
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    // The second argument selects the kind of check: 1 + 0 = 1 without -j, for the separate
    // formulas, and 1 + 1 = 2 with it, for the combined ones.
    ZelkConsistency_validate_contracts(spec, 1 + (ZelkCmdOpts_get_flag(opts, 'j') ? 1 : 0));
  });
  if (!ok) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: a problem occured during %s\n", argv[0]);
    status = 1;
  }
  // The indentation is shared by the environment's streams, so it is reset after a failure too;
  // otherwise an interrupted check could leave the next command's output indented.
  StreamMgr_reset_indent_size(StreamMgr_of(env));
  ZelkCmdOpts_destroy(opts);
  return status;
}

extern const ZelkCommand ZelkCommand_zelk_check_consistency = {
    .name = "zelk_check_consistency",
    .handler = zelk_cmd_zelk_validate_contracts,
    .letters = "hi:j",
    .synopsis = "[-h] [-i <file>] [-j]",
    .title = "check the consistency of the\n"
             "component contracts.",
    .description = "Checks, for every component, that each assumption and each guarantee\n"
                   "of its contracts and its constraint can be satisfied. With -j it checks\n"
                   "instead, per contract, the assumption and the guarantee together and,\n"
                   "per composite component, one formula for each refined contract in\n"
                   "order: its assumption, the constraint, and the assumptions and\n"
                   "guarantees of the sub-contracts that refine it and the refined\n"
                   "contracts before it. A formula that cannot be satisfied is printed\n"
                   "with the component it belongs to.",
    .task = "Consistency and validation",
};
