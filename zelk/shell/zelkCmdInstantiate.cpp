// Instantiation commands of parametric architectures:
// zelk_instantiate_parametric_arch (values from a file or a string, the plain
// specification written out and kept as the current one),
// zelk_instantiate_automatically_arch (one specification per configuration
// that satisfies the parameter assumptions) and zelk_get_required_arch_params
// (the architecture parameters that still need a value).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/param/ZelkAssignments.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

namespace {

ZelkCmdState_ptr state_of(TarvoEnv_ptr env) { return (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE); }

[[noreturn]] void fail(TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  Zelk_warning_or_error_message(env, false, fmt, arg);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);  // not reached
}

// The assignments of -I (a file) or -p (a string), or none.
node_ptr read_values(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  const char* file = ZelkCmdOpts_get_string(opts, 'I');
  const char* text = ZelkCmdOpts_get_string(opts, 'p');
  if (file == nullptr && text == nullptr) return nullptr;
  int r = 1;
  // The reader may also leave through the error manager (a fatal parse
  // report): either way the command says what could not be read.
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    r = file != nullptr ? ZelkParser_ReadParamAssignmentFromFile(env, file)
                        : ZelkParser_ReadParamAssignmentsFromString(env, text);
  });
  if (r != 0) fail(env, "Error: unable to read properly %s file.\n", file != nullptr ? file : text);
  return zelk_parsed;
}

// Reads the specification of -i and compiles its first phase; a built
// specification is not replaced: the traces and results stored for it
// would be read against the new one (go_zelk -i specs/pipeline.jov,
// zelk_check_refinement, then an instantiation: zelk_show_traces stopped on
// a trace whose component was gone).
ZelkSpec_ptr read_partial(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  if (ZelkCmdState_is_zelk_built(state_of(env))) {
    fail(env, "%s", "An jov model has already been read: issue reset to read a new model\n");
  }
  zelk_cmd_parse_jov_model(opts);
  ZelkSpec_ptr spec = ZelkCompile_compile_partial(ZelkSpec_create(env), zelk_parsed);
  if (spec == nullptr) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return spec;
}

// Instantiates the partially compiled specification under the values; the
// instantiator owns the specification until it is detached.
ZelkInstantiator_ptr instantiate(ZelkSpec_ptr spec, node_ptr values)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  ZelkInstantiator_ptr inst = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ZelkSyntacticCheck_param_file_instantiation(spec, values);
    ZelkSyntacticCheck_param_connection_direction(spec);
    inst = ZelkInstantiator_create(spec, ZelkParamFileHandler_create_from_cons(env, values));
    ZelkInstantiator_preprocess_arch_parameters(inst);
    ZelkInstantiator_instantiate(inst);
  });
  if (!ok) {
    if (inst != nullptr) ZelkInstantiator_destroy(inst);
    else ZelkSpec_destroy(spec);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return inst;
}

void warn_unused(ZelkCmdOpts_ptr opts, ZelkInstantiator_ptr inst)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  // In the handler's order; the set is released before a warning made an
  // error leaves.
  Set_t names = ZelkParamFileHandler_get_unused_params(ZelkInstantiator_get_param_file_handler(inst));
  std::vector<node_ptr> unused;
  for (Set_Iterator_t it = Set_GetFirstIter(names); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    unused.push_back((node_ptr)Set_GetMember(names, it));
  }
  Set_ReleaseSet(names);
  if (unused.empty()) return;
  // Values given with -p name the command line in place of a file.
  const char* file = ZelkCmdOpts_get_string(opts, 'I');
  Zelk_warning_or_error_message(env, true, "Warning: some parameters in file %s were not used:\n",
                                file != nullptr ? file : "<command-line>");
  for (node_ptr n : unused) Zelk_warning_or_error_message(env, true, "parameter '%N' was not setted\n", n);
}

// The specification printed and compiled again from its text.
ZelkSpec_ptr reread(TarvoEnv_ptr env, ZelkSpec_ptr spec)
{
  const char* dir = getenv("TEMPDIR");
  std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/zelk_instantiated_XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    if (fd >= 0) close(fd);
    ZelkSpec_destroy(spec);
    fail(env, "Error: file %s cannot be written\n", name.data());
  }
  ZelkSpec_print(spec, f);
  // A text that did not reach the file whole would be read as another
  // specification.
  if (!OutFile_close_checked(f)) {
    unlink(name.data());
    ZelkSpec_destroy(spec);
    fail(env, "Error: file %s cannot be written\n", name.data());
  }
  ZelkSpec_ptr plain = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (ZelkParser_ReadJOVFromFile(env, name.data(), false) == 0) {
      plain = ZelkCompile_compile(ZelkSpec_create(env), zelk_parsed);
    }
  });
  // The leaf checks read the specification again in their own
  // environment: from this text, as the file names the parametric one.
  if (ok && plain != nullptr) {
    std::string text;
    if (FILE* in = fopen(name.data(), "r")) {
      char buf[4096];
      size_t got = 0;
      while ((got = fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, got);
      fclose(in);
    }
    ZelkCmdState_set_jov_text(state_of(env), text.c_str());
  }
  unlink(name.data());
  if (!ok || plain == nullptr) {
    ZelkSpec_destroy(spec);
    fail(env, "%s", "Error: unable to instantiate zelk specification\n");
  }
  ZelkSpec_normalize(plain);
  return plain;
}

// The -o file ("-": the output stream), written completely or not at all
// through `file`; `name` receives the name to report.
FILE* open_output(ZelkCmdOpts_ptr opts, const char** name, const char* stdout_name, OutFileScope& file)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  const char* o = ZelkCmdOpts_get_string(opts, 'o');
  if (o == nullptr || strcmp(o, "-") == 0) {
    *name = stdout_name;
    return StreamMgr_get_output_stream(StreamMgr_of(env));
  }
  *name = o;
  char* path = util_tilde_expand(o);
  file.reset(OutFile_try_open(env, path));
  free(path);
  if (file.get() == nullptr) fail(env, "Output file %s could not be opened\n", o);
  return file.stream();
}

// The callback of the enumeration: the specification to "<prefix>_<n>.jov",
// the configuration's assignments to "<prefix>_<n>.csv".
void zelk_cmd_print_instantiation_func(ZelkInstantiator_ptr inst, const char* prefix, int number)
{
  ZelkSpec_ptr spec = ZelkInstantiator_get_zelk_spec(inst);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  char name[1024];
  // Each file is written completely or not at all.
  auto open = [&](OutFileScope& file) {
    file.reset(OutFile_try_open(env, name));
    if (file.get() == nullptr) Zelk_warning_or_error_message(env, false, "Error: could not write in file %s", name);
    return file.stream();
  };
  snprintf(name, sizeof name, "%s_%d.jov", prefix, number);
  OutFileScope spec_file;
  ZelkSpec_print(spec, open(spec_file));
  spec_file.commit_or_leave(env);
  snprintf(name, sizeof name, "%s_%d.csv", prefix, number);
  OutFileScope values_file;
  FILE* f = open(values_file);
  // The configuration's values, then those given by the user.
  ZelkParamFileHandler_print_assignments(ZelkInstantiator_get_param_file_handler(inst), f);
  values_file.commit_or_leave(env);
}

}  // namespace

ZelkInstantiator_ptr zelk_cmd_instantiate_zelk(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  const std::string command = ZelkCmdOpts_get_name(opts);
  // Only the instantiation of a parametric architecture takes values; every
  // other command instantiates with none.
  node_ptr values = command == "zelk_instantiate_parametric_arch" ? read_values(opts) : nullptr;
  // The specification of -i is read again. The syntax check has just read
  // a specification given on standard input, which cannot be read twice:
  // the tree it read is the one compiled (read again, `zelk_check_syntax -Q`
  // with a correct specification on standard input failed with a syntax
  // error at line 1).
  if (command != "zelk_check_syntax" || ZelkCmdOpts_get_string(opts, 'i') != nullptr) zelk_cmd_parse_jov_model(opts);
  ZelkSpec_ptr spec = ZelkCompile_compile_partial(ZelkSpec_create(env), zelk_parsed);
  if (spec == nullptr) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  ZelkInstantiator_ptr inst = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ZelkSyntacticCheck_param_file_instantiation(spec, values);
    ZelkSyntacticCheck_param_connection_direction(spec);
    inst = Zelk_Instantiate(spec, ZelkParamFileHandler_create_from_cons(env, values));
  });
  if (!ok) {
    if (inst != nullptr) ZelkInstantiator_destroy(inst);
    else ZelkSpec_destroy(spec);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  ZelkSpec_ptr built = ZelkInstantiator_get_zelk_spec(inst);
  ZelkSpec_normalize(built);
  zelk_cmd_release_unbuilt_zelk(env);
  ZelkCmdState_set_zelk(state_of(env), built);
  ZelkCmdState_set_is_zelk_built(state_of(env), true);
  warn_unused(opts, inst);
  return inst;
}

int zelk_cmd_zelk_instantiate_parametric_arch(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_instantiate_parametric_arch");
  StreamMgr_ptr streams = StreamMgr_of(env);
  int status = 1;
  OutFileScope out_file;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    ZelkCmdOpts_precondition_instantiation(opts);
    node_ptr values = read_values(opts);
    ZelkSpec_ptr spec = read_partial(opts);
    ZelkInstantiator_ptr inst = instantiate(spec, values);
    warn_unused(opts, inst);
    // Parameters left without a value are refused: written out, the
    // specification would name parameters no one can give any more
    // (specs/param_array.jov with -p "n = 2" only).
    const bool checked = ErrorMgr_protect(ErrorMgr_of(env), [&] { ZelkInstantiator_check_param_instantiations(inst); });
    ZelkInstantiator_set_zelk_spec(inst, nullptr);
    ZelkInstantiator_destroy(inst);
    if (!checked) {
      ZelkSpec_destroy(spec);
      fail(env, "%s", "Error: unable to instantiate zelk specification\n");
    }
    // The specification kept is the one written: read back from its text,
    // so that valued parameters are gone and every check of a plain
    // specification applies to it. The instantiated one is compiled only
    // partially: kept as it was, zelk_check_refinement after instantiating
    // specs/param_array.jov with "n = 1, s[0].k = 1" reported
    // "s[0].i" undefined.
    ZelkSpec_ptr plain = reread(env, spec);
    ZelkSpec_destroy(spec);
    spec = plain;
    zelk_cmd_release_unbuilt_zelk(env);
    ZelkCmdState_set_zelk(state_of(env), spec);
    ZelkCmdState_set_is_zelk_built(state_of(env), true);
    const char* name = nullptr;
    FILE* out = open_output(opts, &name, "stdout", out_file);
    if (out_file.get() == nullptr) {
      StreamMgr_print_output(streams, "Printing instantiated zelk specification in stdout\n");
    }
    ZelkSpec_print(spec, out);
    if (out_file.get() != nullptr) out_file.commit_or_leave(env);
    StreamMgr_print_output(streams, "Success: zelk specification successfull instantiated.\n");
    status = 0;
  });
  if (!ok) out_file.reset(nullptr);
  if (!ok) ZelkPkg_state_env_reset(env);
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

extern const ZelkCommand ZelkCommand_zelk_instantiate_parametric_arch = {
    .name = "zelk_instantiate_parametric_arch",
    .handler = zelk_cmd_zelk_instantiate_parametric_arch,
    .letters = "hi:I:p:o:",
    .synopsis = "(-I <file> | -p <string>) -i <file> -o <file>",
    .title = "instantiate a parametric\n"
             "architecture.",
    .description = "Gives the architecture parameters their values, writes the plain\n"
                   "specification and keeps it as the current one.",
    .task = "Parametric architectures",
};

int zelk_cmd_zelk_get_required_arch_params(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_get_required_arch_params");
  StreamMgr_ptr streams = StreamMgr_of(env);
  int status = 1;
  OutFileScope out_file;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    const char* name = nullptr;
    FILE* out = open_output(opts, &name, "stdout", out_file);
    ZelkSpec_ptr spec = read_partial(opts);
    ZelkInstantiator_ptr inst = instantiate(spec, nullptr);
    if (out_file.get() == nullptr) StreamMgr_print_output(streams, "Printing parameters in stdout:\n");
    ZelkGetRequiredArchParams_print_not_found_parameters(inst, out, ZelkCmdOpts_get_flag(opts, 'X'));
    fprintf(out, "\n");
    // With the specification: a partial one is not kept, as a later check
    // would take it for a compiled one (zelk_get_required_arch_params -i
    // specs/pipeline.jov, then zelk_check_refinement: "a.i" undefined).
    ZelkInstantiator_destroy(inst);
    if (out_file.get() != nullptr) out_file.commit_or_leave(env);
    StreamMgr_print_output(streams, "Required architectural parameters were written to file '%s'\n", name);
    status = 0;
  });
  if (!ok) out_file.reset(nullptr);
  if (!ok) ZelkPkg_state_env_reset(env);
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

extern const ZelkCommand ZelkCommand_zelk_get_required_arch_params = {
    .name = "zelk_get_required_arch_params",
    .handler = zelk_cmd_zelk_get_required_arch_params,
    .letters = "hi:o:X",
    .synopsis = "-i <file> -o <file> [-X]",
    .title = "list the architecture parameters\n"
             "that need a value.",
    .description = "Lists the architecture parameters of a parametric specification that\n"
                   "have no value, written to the output file.",
    .task = "Parametric architectures",
};

int zelk_cmd_zelk_instantiate_automatically_arch(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_instantiate_automatically_arch");
  int status = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    ZelkCmdOpts_precondition_instantiation(opts);
    int bound = ZelkCmdOpts_get_int(opts, 'b');
    if (bound == 0) bound = 256;
    node_ptr values = read_values(opts);
    ZelkSpec_ptr spec = read_partial(opts);
    const bool checked = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      ZelkSyntacticCheck_param_file_instantiation(spec, values);
      ZelkSyntacticCheck_param_connection_direction(spec);
    });
    if (!checked) {
      ZelkSpec_destroy(spec);
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    ZelkInstantiator_ptr inst = ZelkInstantiator_create(spec, ZelkParamFileHandler_create_from_cons(env, values));
    const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      ZelkInstantiator_preprocess_arch_parameters(inst);
      ZelkInstantiator_instantiate_all_configs(inst, "instantiated", zelk_cmd_print_instantiation_func, bound);
    });
    // With the specification, as read: a partial one is not kept (see
    // zelk_get_required_arch_params).
    ZelkInstantiator_destroy(inst);
    if (!done) fail(env, "%s", "Error: Automatic instantiation failed!\n");
    StreamMgr_print_output(StreamMgr_of(env), "Specifications were successfully instantiated.\n");
    status = 0;
  });
  if (!ok) ZelkPkg_state_env_reset(env);
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

extern const ZelkCommand ZelkCommand_zelk_instantiate_automatically_arch = {
    .name = "zelk_instantiate_automatically_arch",
    .handler = zelk_cmd_zelk_instantiate_automatically_arch,
    .letters = "hi:I:p:b:",
    .synopsis = "(-I <file> | -p <string>) -i <file> [-b <int>]",
    .title = "instantiate a parametric\n"
             "architecture for every configuration.",
    .description = "Writes one specification (instantiated_<n>.jov) and its values\n"
                   "(instantiated_<n>.csv) for every assignment of the architecture\n"
                   "parameters that satisfies the parameter assumptions. Parameters of\n"
                   "integer type need the SMT solver.",
    .task = "Parametric architectures",
};
