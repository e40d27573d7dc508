// The contract commands: registration with the shell and their help
// entries, the steps that read and compile a specification, and the
// commands that only read a specification or an XML document.
#include "zelk/shell/zelkCmd.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "tarvo/core/compile/compileUtil.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ParamCheckRefinementResult.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/prop/ZelkCheckQuestion.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/recept/recept.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdHelp.h"
#include "zelk/shell/zelkCmdOpts.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/shell/prenvo/prenvoCmd.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/utils/ZelkSymbTable.h"

namespace {

// The command table: the contract commands in the order they are
// registered, each by its record (ZelkCommand, written beside its handler).
// The two receptiveness commands are registered by their package right
// after; they are listed for their help pages and the command page. A new
// command is its record and its line here.
#define ZELK_COMMANDS(X) \
  X(zelk_check_refinement) \
  X(zelk_print_proof_obligations) \
  X(zelk_check_implementation) \
  X(zelk_check_syntax) \
  X(zelk_print_system_implementation) \
  X(zelk_print_info) \
  X(zelk_check_receptiveness) \
  X(zelk_check_consistency) \
  X(zelk_validate_xml) \
  X(zelk_check_composite_impl) \
  X(zelk_check_validation_prop) \
  X(go_zelk) \
  X(zelk_write_anonymized_models) \
  X(zelk_print_implementation_template) \
  X(zelk_split_contracts) \
  X(zelk_compute_fault_tree) \
  X(zelk_generate_miter) \
  X(zelk_show_traces) \
  X(zelk_show_property) \
  X(zelk_check_ltlspec_on_trace) \
  X(zelk_debug_property) \
  X(zelk_tighten_contract_refinement) \
  X(zelk_generate_tighten_script) \
  X(zelk_write_constraint_2_behaviour_model) \
  X(zelk_instantiate_parametric_arch) \
  X(zelk_instantiate_automatically_arch) \
  X(zelk_get_required_arch_params) \
  X(zelk_check_param_refinement) \
  X(zelk_validate_async)
// Kept apart from the table above because kRegistered must not count these: Zelk_Cmd_init would
// otherwise add them itself, in addition to the package.
#define ZELK_PACKAGE_COMMANDS(X) \
  X(recept_edit_uncontrollables) \
  X(recept_check_receptiveness)

}  // namespace

// The extern is needed because a const object at namespace scope is otherwise private to its
// source file, and the records are defined beside their handlers.
#define ZELK_DECLARE_COMMAND(name) extern const ZelkCommand ZelkCommand_##name;
ZELK_COMMANDS(ZELK_DECLARE_COMMAND)
ZELK_PACKAGE_COMMANDS(ZELK_DECLARE_COMMAND)

namespace {

#define ZELK_COMMAND_ENTRY(name) &ZelkCommand_##name,
// The order matters: the command table comes first, so that the indices below kRegistered are
// exactly the commands that Zelk_Cmd_init adds and Zelk_Cmd_quit removes.
const ZelkCommand* const kRecords[] = {ZELK_COMMANDS(ZELK_COMMAND_ENTRY) ZELK_PACKAGE_COMMANDS(ZELK_COMMAND_ENTRY)};
// The records that init registers: those of the command table.
#define ZELK_COUNT_COMMAND(name) +1
// Each name expands to +1, so the sum is 0 +1 +1 and so on. The 29 names of the table give 29:
// indices 0 to 28 are registered here, 29 and 30 belong to the package.
constexpr int kRegistered = 0 ZELK_COMMANDS(ZELK_COUNT_COMMAND);

// The callers here use the result without a null test, so ZelkPkg_state_env_init must have run
// before any command does.
ZelkCmdState_ptr state_of(TarvoEnv_ptr env) { return (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE); }

// Does not return, so code after a failed check may rely on what was checked.
[[noreturn]] void leave(TarvoEnv_ptr env) { ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1); }

// Runs `body` with a recovery point; the record is destroyed on every way
// out. The status of the body, or 1 after an unwind.
template <typename F>
int guarded(TarvoEnv_ptr env, ZelkCmdOpts_ptr opts, F body)
{
  // The initial 1 is also the answer when the body is left early. A body that returns 0 gives 0;
  // one that ends in leave gives 1. The options are destroyed here, so neither the body nor the
  // caller may do it.
  int status = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { status = body(); });
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

// The specification the instantiation step of `zelk_check_syntax -Q` left
// in the state is compiled only up to instantiation: the refinement
// variables, connections and contract properties of the completion step are
// missing, and a later command would work on it as on a built model
// (`zelk_check_syntax -Q -i pipeline.jov` then `zelk_check_refinement`
// reported "a.i" undefined). It stays built once that step has run on it,
// as a full compilation would have built it. When it cannot be completed
// (a parameter still without a value, or an error the completion finds) no
// model stays built and the next command reads one; the verdict of the
// syntax check is that of the steps it asked for, so the completion's
// messages are not shown here.
void keep_instantiated_zelk(TarvoEnv_ptr env, ZelkInstantiator_ptr inst)
{
  // Asked while the instantiator still exists. The set is handed out for the caller to release, so
  // only its emptiness is kept.
  Set_t missing = ZelkInstantiator_get_non_instantiated_parameters(inst);
  const bool complete = Set_IsEmpty(missing);
  Set_ReleaseSet(missing);
  // Detaches the specification first, because it is still needed below after the instantiator has
  // been destroyed.
  ZelkInstantiator_set_zelk_spec(inst, nullptr);
  ZelkInstantiator_destroy(inst);
  ZelkCmdState_ptr state = state_of(env);
  ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
  // The state lets go of the specification before anything can destroy it. On both failing paths
  // below it is thus left empty and marked as not built, without a pointer to freed memory.
  ZelkCmdState_set_zelk(state, nullptr);
  ZelkCmdState_set_is_zelk_built(state, false);
  if (!complete) {
    ZelkSpec_destroy(spec);
    return;
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The previous stream is kept and put back right after the completion; otherwise the error
  // messages of later commands would be lost as well.
  FILE* errors = StreamMgr_silence_error_stream(streams);
  spec = ZelkCompile_complete_compilation(spec);  // destroys it on an error
  StreamMgr_set_error_stream(streams, errors);
  // The state was already emptied above, so there is nothing left to undo.
  if (spec == nullptr) return;
  ZelkCmdState_set_zelk(state, spec);
  ZelkCmdState_set_is_zelk_built(state, true);
}

}  // namespace

/* ----------------------------------------------------------- shared steps */

void zelk_cmd_parse_jov_model(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkCmdState_ptr state = state_of(env);
  // A formula given with -p is honoured only for zelk_check_syntax. For other commands the option
  // is passed over and a specification file is read.
  if (ZelkCmdOpts_has(opts, 'p') && std::string_view(ZelkCmdOpts_get_name(opts)) == "zelk_check_syntax") {
    ZelkCmdOpts_precondition_jov_string(opts);
    const char* p = ZelkCmdOpts_get_string(opts, 'p');
    if (p != nullptr) {
      if (ZelkParser_ReadJOVFromString(env, p, true) != 0) leave(env);
      Zelk_warning_or_error_message(env, true,
                                    "warning: the assertion is checked only for compliance to the language, no type "
                                    "or identifiers checking is performed\n");
      // The text came from no file, so the stored name is cleared; error reports would otherwise
      // still name the file read earlier.
      ZelkCmdState_set_jov_model(state, nullptr);
      return;
    }
  }
  const char* path = nullptr;
  if (ZelkCmdOpts_has(opts, 'i')) {
    ZelkCmdOpts_precondition_jov(opts);
    path = ZelkCmdOpts_get_string(opts, 'i');
  }
  // Without -i the path is still null here and is passed on like that, both to the parser and to
  // the state.
  if (ZelkParser_ReadJOVFromFile(env, path, false) != 0) leave(env);
  // Reached only after a successful read, so a failed one leaves the previous file name in the
  // state.
  ZelkCmdState_set_jov_model(state, path);
}

// Compiles zelk_parsed, the tree left by the last read, so a parse has to come first. On an error
// the command is left before the state is touched; on success the state holds the specification
// and the returned pointer refers to the same object.
ZelkSpec_ptr zelk_cmd_compile_zelk(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkSpec_ptr spec = ZelkCompile_compile(ZelkSpec_create(env), zelk_parsed);
  if (spec == nullptr) leave(env);
  ZelkSpec_normalize(spec);
  ZelkCmdState_ptr state = state_of(env);
  // Must come before the new specification is stored, since the state's pointer is what this step
  // uses to find the old one.
  zelk_cmd_release_unbuilt_zelk(env);
  ZelkCmdState_set_zelk(state, spec);
  ZelkCmdState_set_is_zelk_built(state, true);
  return spec;
}

// Drops a specification that is in the state without being marked as built. One that is built is
// left alone, as later commands work on it.
void zelk_cmd_release_unbuilt_zelk(TarvoEnv_ptr env)
{
  ZelkCmdState_ptr state = state_of(env);
  ZelkSpec_ptr old = ZelkCmdState_get_zelk(state);
  if (old == nullptr || ZelkCmdState_is_zelk_built(state)) return;
  ParamCheckRefinementResult_ptr stored = ZelkCmdState_get_param_refinement(state);
  // A stored refinement result may still point to this specification. The link is cut before the
  // destruction, so the result does not refer to freed memory; a result about another
  // specification keeps its link.
  if (stored != nullptr && CheckRefinementResult_get_zelk(&stored->base) == old) {
    CheckRefinementResult_set_zelk(&stored->base, nullptr);
  }
  // Cleared first, so the state holds no pointer to the destroyed object.
  ZelkCmdState_set_zelk(state, nullptr);
  ZelkSpec_destroy(old);
}

// Returns 0 when the port was set or none is needed, and 1 when the -t option is missing, cannot
// be parsed or does not name a valid time variable.
int zelk_cmd_parse_and_set_time_port(TarvoEnv_ptr env, ZelkSpec_ptr spec, ZelkCmdOpts_ptr opts)
{
  // The engine code of -a: in discrete time the algorithm precondition
  // keeps k-zeno as given.
  const bool kzeno = ZelkCmdOpts_get_int(opts, 'a') == ZELK_ALG_KZENO;
  // A time port is required only for k-zeno in discrete time; in other cases a -t option is not
  // even looked at.
  if (!kzeno || ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) return 0;
  if (!ZelkCmdOpts_has(opts, 't') || ZelkCmdOpts_get_string(opts, 't') == nullptr) return 1;
  node_ptr name = PrenvoCmd_parse_time_var(env, ZelkCmdOpts_get_string(opts, 't'));
  if (name == nullptr) return 1;
  node_ptr port = nullptr;
  Olist_ptr components = ZelkSpec_get_component_list(spec);
  // The name must resolve to a valid time variable in every component. The first one where it does
  // not ends the step with 1, before the specification is changed. With components A and B that
  // both have it, the symbol resolved in B is the one stored.
  for (Oiter it = Olist_first(components); !Oiter_is_end(it); it = Oiter_next(it)) {
    SymbTable_ptr st = ZelkComponent_get_symb_table((ZelkComponent_ptr)Oiter_element(it));
    port = ZelkSymbTable_resolve_symbol(st, name, nullptr);
    if (port == nullptr || !prenvo_check_time_var(env, st, port)) return 1;
  }
  ZelkSpec_set_time_port(spec, port);
  return 0;
}

// Gives a command its specification: the built one if there is one, otherwise one read and
// compiled now. Reading has to precede compiling, because the two are connected only through the
// global parse tree.
ZelkSpec_ptr zelk_cmd_current_zelk(ZelkCmdOpts_ptr opts)
{
  ZelkCmdState_ptr state = state_of(ZelkCmdOpts_get_env(opts));
  if (ZelkCmdState_is_zelk_built(state)) {
    // Even when the model is reused the options are checked against the precondition, though no
    // file is read on this path.
    ZelkCmdOpts_precondition_jov(opts);
    return ZelkCmdState_get_zelk(state);
  }
  zelk_cmd_parse_jov_model(opts);
  return zelk_cmd_compile_zelk(opts);
}

// Describes a refinement check by its inputs. The component is recorded by its name, and the
// settings are packed into flags, so that two questions can differ in the settings alone.
ZelkCheckQuestion zelk_cmd_refinement_question(ZelkSpec_ptr spec, int algorithm, int bound, ZelkComponent_ptr component,
                                               bool crosslevel, bool leaf_subcontracts)
{
  ZelkCheckQuestion q = ZelkCheckQuestion_of(spec, algorithm, bound);
  q.component = ZelkComponent_get_name(component);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  // One bit for each setting: 1 for crosslevel, 2 for leaf subcontracts, 4 for the contract2smv
  // option. The second counts only together with the first: both without the option give 3, leaf
  // subcontracts alone give 0, and all three give 7.
  q.flags = (crosslevel ? 1u : 0u) | (crosslevel && leaf_subcontracts ? 2u : 0u) |
            (opt_zelk_use_contract2smv(env) ? 4u : 0u);
  return q;
}

// Commands that need a contract specification call this first; it returns only if no model has
// been read by the core commands.
void zelk_cmd_refuse_read_model(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  if (cmp_struct_get_read_model(cmps) != 0) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Error: an SMV model has been read.\nIssue reset in order to use the zelk features\n");
    leave(env);
  }
}

ZelkComponent_ptr zelk_cmd_named_component(ZelkCmdOpts_ptr opts, ZelkSpec_ptr spec, const char* name)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  // A null name is handled like an unknown one and appears as an empty string in the message. The
  // result is therefore not null whenever this function returns.
  ZelkComponent_ptr component = name != nullptr ? ZelkSpec_get_component(spec, Zelk_atom(env, name)) : nullptr;
  if (component == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Error: The specified component %s does not belong to the zelk specification\n",
                          name != nullptr ? name : "");
    leave(env);
  }
  return component;
}

ZelkContract_ptr zelk_cmd_named_contract(ZelkCmdOpts_ptr opts, ZelkComponent_ptr component, const char* comp_name)
{
  const char* contract_name = ZelkCmdOpts_get_string(opts, 'C');
  // Null means that no contract was asked for with -C, which is no error. An unknown contract name
  // leaves the command instead, so callers can tell the two cases apart.
  if (contract_name == nullptr) return nullptr;
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkContract_ptr contract = ZelkComponent_get_contract(component, Zelk_atom(env, contract_name));
  if (contract == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the specified contract %s does not belong to component %s\n",
                          contract_name, comp_name);
    leave(env);
  }
  return contract;
}

/* --------------------------------------------------------------- commands */

int zelk_cmd_go_zelk(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdState_ptr state = state_of(env);
  // Tested before the options are read: with a built model the command succeeds without looking at
  // its arguments, so a file given with -i is not read. The warning needs verbosity 1 or more.
  if (ZelkCmdState_is_zelk_built(state)) {
    if (opt_verbose_level_ge(OptsHandler_of(env), 1)) {
      StreamMgr_print_error(StreamMgr_of(env), "warning: the zelk model has already been built\n");
    }
    return 0;
  }
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "go_zelk");
  return guarded(env, opts, [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    // A nonzero result of the option parser becomes the status of the command, through guarded.
    if (r != 0) return r;
    ZelkCmdOpts_precondition_jov(opts);
    const char* path = ZelkCmdOpts_get_string(opts, 'i');
    const int read = ZelkParser_ReadJOVFromFile(env, path, false);
    if (read != 0) return read;
    // Stored before the compilation, because error reports take the file name from the state;
    // errors found while compiling then name this file.
    ZelkCmdState_set_jov_model(state, path);
    zelk_cmd_compile_zelk(opts);
    return 0;
  });
}

// The letters follow the getopt manner: a colon after a letter means that the option takes a
// value, so -h is a flag and -i needs a file. Members that are not named here, such as the help
// alias, get their default value.
extern const ZelkCommand ZelkCommand_go_zelk = {
    .name = "go_zelk",
    .handler = zelk_cmd_go_zelk,
    .letters = "hi:",
    .synopsis = "[-h] [-i <file>]",
    .title = "parsing, compilation, type checking,\n"
             "syntactic checking",
    .description = "parse a model and type check it",
    .help_text = "Command go_zelk: parsing, compilation, type checking,\n"
        "syntactic checking\n"
        "\n"
        "usage: go_zelk [-h] -i\n"
        "\n"
        "parse a model and type check it Command options:\n"
        "\n"
        "    -h\n"
        "\n"
        "    Prints the command usage.\n"
        "\n"
        "    -i file\n"
        "\n"
        "    Reads the jov model from the specified file. Side\n"
        "Effects:",
    .task = "Specify and inspect",
};

int zelk_cmd_zelk_check_syntax(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_check_syntax");
  return guarded(env, opts, [&] {
    // Runs inside guarded, so a wrong option also ends with status 1 and the options destroyed.
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) leave(env);
    zelk_cmd_parse_jov_model(opts);
    // A formula given with -p was only parsed, and there is no specification to compile from it.
    if (ZelkCmdOpts_get_string(opts, 'p') == nullptr) {
      // With -Q the verdict covers the steps up to instantiation; the rest is then completed
      // silently, so that later commands find either a full model or none.
      if (ZelkCmdOpts_get_flag(opts, 'Q')) keep_instantiated_zelk(env, zelk_cmd_instantiate_zelk(opts));
      else zelk_cmd_compile_zelk(opts);
    }
    // Each failing step above leaves the command, so this line is reached only when all requested
    // steps went through.
    StreamMgr_print_output(StreamMgr_of(env), "Success: the jov specification is syntactically correct\n");
    return 0;
  });
}

extern const ZelkCommand ZelkCommand_zelk_check_syntax = {
    .name = "zelk_check_syntax",
    .handler = zelk_cmd_zelk_check_syntax,
    .letters = "hi:p:Q",
    .synopsis = "(-i <file> | -p <string>) [-Q]",
    .title = "parsing, compilation and static checks of a\n"
             "contract specification",
    .description = "Reads a contract specification and checks its syntax, declarations,\n"
                   "connections and types; with -p only the syntax of one formula is checked.",
    .task = "Specify and inspect",
};

int zelk_cmd_zelk_print_info(TarvoEnv_ptr env, int argc, char** argv)
{
  // The leading underscore is part of the command's name and must match the record below; the
  // spelling without it is only the help alias.
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_print_info");
  int r = 0;
  // The options are parsed under a recovery point of their own, outside guarded. A failure there
  // is passed to the caller by leave instead of becoming a return status, so the options have to
  // be destroyed by hand first.
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { r = ZelkCmdOpts_get_opts(opts, argc, argv); })) {
    ZelkCmdOpts_destroy(opts);
    leave(env);
  }
  // The parser can also refuse by its result without unwinding; both ways end alike.
  if (r != 0) {
    ZelkCmdOpts_destroy(opts);
    leave(env);
  }
  return guarded(env, opts, [&] {
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    ZelkSpec_print_info(spec);
    return 0;
  });
}

extern const ZelkCommand ZelkCommand_zelk_print_info = {
    .name = "_zelk_print_info",
    .handler = zelk_cmd_zelk_print_info,
    .letters = "hi:",
    .synopsis = "[-h] [-i <file>]",
    .title = "statistics of the contract specification",
    .description = "Prints the number of components, ports, contracts and refinements of\n"
                   "the current specification, reading and compiling one when none is built.",
    .help_alias = "zelk_print_info",
    .task = "Specify and inspect",
};

int zelk_cmd_zelk_validate_xml(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_validate_xml");
  int r = 0;
  // The result r is meaningful only if the parser came back normally, so it is tested second.
  // Either failure destroys the options before leaving, since guarded has not taken charge of them
  // yet.
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { r = ZelkCmdOpts_get_opts(opts, argc, argv); }) || r != 0) {
    ZelkCmdOpts_destroy(opts);
    leave(env);
  }
  return guarded(env, opts, [&] {
    // The document comes from -x and the schema from -s. The command gives 0 unless this call
    // unwinds, which guarded turns into 1.
    CheckRefinementResult_validate_xml(env, ZelkCmdOpts_get_string(opts, 'x'), ZelkCmdOpts_get_string(opts, 's'));
    return 0;
  });
}

extern const ZelkCommand ZelkCommand_zelk_validate_xml = {
    .name = "_zelk_validate_xml",
    .handler = zelk_cmd_zelk_validate_xml,
    .letters = "hx:s:",
    .synopsis = "[-h] -x -s",
    .title = "validation of an XML document against an XML\n"
             "Schema",
    .description = "Validates the document against the schema and fails when it is not\n"
                   "valid.",
    .help_alias = "zelk_validate_xml",
    .task = "Specify and inspect",
};

/* ---------------------------------------------------------- init and quit */

void Zelk_Cmd_init(TarvoEnv_ptr env)
{
  // Stops at kRegistered: the records after that belong to the receptiveness package, which adds
  // its commands in the next step.
  for (int i = 0; i < kRegistered; ++i) Cmd_CommandAdd(env, kRecords[i]->name, kRecords[i]->handler, 0, false);
  Recept_init_cmd(env);
  // Creates the state that the handlers fetch through state_of, so it has to be done before a
  // command is run.
  ZelkPkg_state_env_init(env);
  ZelkOpt_init_cmd_opt();
  zelk_cmd_help_init(env);
}

// Compares the registered name exactly, not the help alias: "_zelk_print_info" is found,
// "zelk_print_info" gives null. The name itself must not be null, because strcmp reads it.
const ZelkCommand* zelk_cmd_find(const char* name)
{
  for (const ZelkCommand* c : kRecords) {
    if (strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

// The vector is a fresh copy, but the pointers lead to the static records, which nobody may free.
// The receptiveness commands are included.
std::vector<const ZelkCommand*> zelk_cmd_records() { return {std::begin(kRecords), std::end(kRecords)}; }

// Gives the names in the order of the records, the underscore of the internal ones included.
std::vector<std::string> zelk_cmd_command_names()
{
  std::vector<std::string> names;
  for (const ZelkCommand* c : kRecords) names.emplace_back(c->name);
  return names;
}

// Takes things down in the reverse order of Zelk_Cmd_init: help, state, package commands, then the
// commands of the table.
int Zelk_Cmd_quit(TarvoEnv_ptr env)
{
  zelk_cmd_help_deinit(env);
  ZelkPkg_state_env_quit(env);
  Recept_quit_cmd(env);
  // One removal after another, up to the first command no longer there.
  bool removed = true;
  // If the third removal fails, the first two commands are gone and the remaining ones are not
  // tried.
  for (int i = 0; i < kRegistered && removed; ++i) removed = Cmd_CommandRemove(env, kRecords[i]->name);
  // Here 1 stands for success, unlike the command handlers, where success is 0.
  return removed ? 1 : 0;
}
