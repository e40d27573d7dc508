// The option parser shared by the contract commands. A command creates a
// record with its name, an option string ("hi:p:Q": a letter followed by
// ':' takes an argument) and a usage synopsis; every letter becomes an
// option of a private options handler named by the letter, with a kind and
// a default that depend on the letter and on the command. Preconditions
// check combinations of options that several commands share.
#pragma once

#include "zelk/core/utils/ZelkUsage.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;

typedef struct ZelkCmdOpts_TAG* ZelkCmdOpts_ptr;
struct ZelkCheckQuestion;

ZelkCmdOpts_ptr ZelkCmdOpts_create(TarvoEnv_ptr env, const char* name, const char* letters, const char* synopsis);
// The record of a contract command with its own option letters and
// synopsis (the command's table entry).
ZelkCmdOpts_ptr ZelkCmdOpts_create_for(TarvoEnv_ptr env, const char* command);
// Whether the command parses its options with such a record.
bool ZelkCmdOpts_is_known_command(const char* command);
void ZelkCmdOpts_destroy(ZelkCmdOpts_ptr self);
// 0 when parsed, 2 after printing the usage (help, unknown option, missing
// argument, extra words). Errors leave through the error manager.
int ZelkCmdOpts_get_opts(ZelkCmdOpts_ptr self, int argc, char** argv);
// Whether `out` (given with -`letter`) is a file the session reads from
// and no command writes over: the specification the contract commands work
// on, a script being run, an rc file. Prints the error and returns true.
bool ZelkCmdOpts_output_is_session_input(TarvoEnv_ptr env, const char* out, char letter);
// For a command body run under a recovery point: true when parsed; false
// after printing the usage, with 2 in `status`; other failures leave
// through the error manager.
bool ZelkCmdOpts_parse(ZelkCmdOpts_ptr self, int argc, char** argv, int* status);
OptsHandler_ptr ZelkCmdOpts_get_handler(const ZelkCmdOpts_ptr self);
void ZelkCmdOpts_set_handler(ZelkCmdOpts_ptr self, OptsHandler_ptr handler);
TarvoEnv_ptr ZelkCmdOpts_get_env(const ZelkCmdOpts_ptr self);
void ZelkCmdOpts_set_env(ZelkCmdOpts_ptr self, TarvoEnv_ptr env);
const char* ZelkCmdOpts_get_name(const ZelkCmdOpts_ptr self);
void ZelkCmdOpts_set_name(ZelkCmdOpts_ptr self, const char* name);
// Whether the option string has the letter.
bool ZelkCmdOpts_has(const ZelkCmdOpts_ptr self, char letter);
// The text value of a letter (none when unset).
const char* ZelkCmdOpts_get_string(const ZelkCmdOpts_ptr self, char letter);
bool ZelkCmdOpts_get_flag(const ZelkCmdOpts_ptr self, char letter);
// An integer option, or the code of a choice option.
int ZelkCmdOpts_get_int(const ZelkCmdOpts_ptr self, char letter);
// Whether the letter has a value different from its default.
bool ZelkCmdOpts_is_given(const ZelkCmdOpts_ptr self, char letter);
int ZelkCmdOpts_print_usage(ZelkCmdOpts_ptr self);
// The usage printed by ZelkCmdOpts_print_usage, as a table (its help page
// lists the same entries).
ZelkUsage ZelkCmdOpts_usage(const ZelkCmdOpts_ptr self);
// What the help page says of an option beyond its -h line: the values it
// takes (`choices`: the valid names of a choice option) and what else a
// user needs to know of it; empty texts for nothing.
struct ZelkOptionHelp {
  std::string values;
  std::string more;
};
ZelkOptionHelp ZelkCmdOpts_option_help(const ZelkCmdOpts_ptr self, char letter, const std::string& choices);

// Preconditions shared by several commands: warnings follow the warning
// options, errors leave through the error manager.
void ZelkCmdOpts_precondition_output_fileformat(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_fileformat(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_bound(ZelkCmdOpts_ptr self);
// The algorithm code to use (-a) for a specification (or none).
int ZelkCmdOpts_precondition_algorithm(ZelkCmdOpts_ptr self, ZelkSpec_ptr spec, SexpFsm_ptr fsm = nullptr);
// The specification file (-i) and the specification string (-p).
void ZelkCmdOpts_precondition_jov(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_jov_string(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_impl_file(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_map_file(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_system_file(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_S_opt(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_instantiation(ZelkCmdOpts_ptr self);
void ZelkCmdOpts_precondition_component2impl_file(ZelkCmdOpts_ptr self);
// -c, or else the base name of the -I file without its extension.
const char* ZelkCmdOpts_default_component(ZelkCmdOpts_ptr self);

// Steps shared by the commands that work on the specification: reading it
// (-i, or -p for zelk_check_syntax), building it into the command state,
// and the one to work on: the built one (after checking -i against it), or
// else the one read and built now.
void zelk_cmd_parse_jov_model(ZelkCmdOpts_ptr opts);
ZelkSpec_ptr zelk_cmd_compile_zelk(ZelkCmdOpts_ptr opts);
// A specification the state keeps unbuilt (the parametric one of the
// parametric refinement check) goes when another one takes its place; the
// stored parametric results keep their verdicts but no longer reference it.
void zelk_cmd_release_unbuilt_zelk(TarvoEnv_ptr env);
// Instantiating for a command: the values (-I or -p, for
// zelk_instantiate_parametric_arch only; none otherwise), the specification
// of -i read and compiled without its completion, checked against them,
// instantiated, normalised and stored as the built one; the parameters given
// and never used are warned about. The caller detaches the specification
// (ZelkInstantiator_set_zelk_spec with none) before destroying the
// instantiator.
ZelkInstantiator_ptr zelk_cmd_instantiate_zelk(ZelkCmdOpts_ptr opts);
ZelkSpec_ptr zelk_cmd_current_zelk(ZelkCmdOpts_ptr opts);
// The k-zeno time port: with algorithm 7 in discrete time, the name given
// with -t must be a declared state variable of every component; it becomes
// the specification's time port. 0 when done or not needed, 1 after a
// message.
int zelk_cmd_parse_and_set_time_port(TarvoEnv_ptr env, ZelkSpec_ptr spec, ZelkCmdOpts_ptr opts);
// The question a refinement walk from `component` answers with the given
// engine and bound: the refinement commands and the compositional check
// share the stored result when they ask the same one.
ZelkCheckQuestion zelk_cmd_refinement_question(ZelkSpec_ptr spec, int algorithm, int bound, ZelkComponent_ptr component,
                                               bool crosslevel, bool leaf_subcontracts);
// The checks of a leaf implementation (the model in `file`) in a fresh
// environment, as `mode` says (ZELK_LEAF_*): with `opts`, the engine for the
// contracts is their -a choice made on the implementation's machine. The
// counterexamples come back into the caller's environment outside timed
// time, or in every time domain with `every_domain`.
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;
void zelk_cmd_check_leaf(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr contract, int algorithm, int bound,
                         int klive_bound, int mode, ZelkOutputMgr_ptr manager, ZelkCmdOpts_ptr opts,
                         const char* file, bool every_domain = false);
// The contract commands refuse to work once an SMV model has been read.
void zelk_cmd_refuse_read_model(ZelkCmdOpts_ptr opts);
// The component `name` of the specification (an error when there is none).
ZelkComponent_ptr zelk_cmd_named_component(ZelkCmdOpts_ptr opts, ZelkSpec_ptr spec, const char* name);
// The contract named by -C of the component `comp_name` (none without -C).
ZelkContract_ptr zelk_cmd_named_contract(ZelkCmdOpts_ptr opts, ZelkComponent_ptr component, const char* comp_name);

// A new copy of `path` without its extension (after the last `ext`) and
// without its directories (up to the last `dir`; '\0' keeps them).
char* remove_ext(const char* path, char ext, char dir);
