// The commands set and unset: list, change and define options from the
// shell, with the side effects of the stream and history names.
#include "tarvo/core/cinit/optCmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

// Implements the shell commands set and unset on top of the option handler and registers them with
// the shell. The set command runs in a fixed order: parse the arguments, apply the side effects
// tied to the stream and history names, then assign the registered option or define a new user
// option. A trigger installed only while set runs refuses to change input_file once a model has
// been read. The unset command takes a list of names and treats each one according to the kind of
// option it is. Both commands return 0 or 1, with 1 for a usage error.
bool model_already_read(TarvoEnv_ptr) { return cmp_struct_get_read_model(cmps) != 0; }

// Every action other than ACTION_SET passes, and so does a set made before a model is read. False
// is the refusal that the printed warning announces. The environment arrives through arg, as given
// at registration.
bool opt_input_file_trigger(OptsHandler_ptr, const char*, const char*, Trigger_Action action,
                            void* arg) {
  if (action != ACTION_SET) return true;
  auto env = static_cast<TarvoEnv_ptr>(arg);
  if (!model_already_read(env)) return true;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams,
                         "***** Warning: a model is already loaded -- input_file not changed.\n");
  StreamMgr_print_output(streams,
                         "***** The model should be reset (e.g., using command \"reset\")\n");
  StreamMgr_print_output(streams, "***** before the input_file can be changed.\n");
  return false;
}

// Replaces the FILE of the output (or error) stream by the named file; an
// empty name or a failed open falls back to the standard stream.
void redirect_stream(TarvoEnv_ptr env, const std::string& value, bool error_stream) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* standard = error_stream ? stderr : stdout;
  // The stream manager must let go of the old FILE before it is closed, or it would be left
  // holding a closed stream. The process-wide stdout and stderr are never closed here, only files
  // such as those opened by an earlier redirection.
  FILE* old = error_stream ? StreamMgr_reset_error_stream(streams)
                           : StreamMgr_reset_output_stream(streams);
  if (old != nullptr && old != standard && old != stdout && old != stderr) fclose(old);
  std::string name = value.empty() ? "-" : value;
  FILE* f = Cmd_FileOpen(env, name.c_str(), "w", nullptr, true);
  // A name that resolves to stdout while the error stream is being redirected means stderr, so an
  // empty value puts each stream back on its own standard one.
  if (f == nullptr || (f == stdout && error_stream)) f = standard;
  setvbuf(f, nullptr, _IOLBF, BUFSIZ);
  if (error_stream) StreamMgr_set_error_stream(streams, f);
  else StreamMgr_set_output_stream(streams, f);
}

int CommandSetVariable(TarvoEnv_ptr env, int argc, char** argv) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  const int c = Utils_getopt(&st, argc, argv, "h");
  // An optind of 0 still means that operands start after the command name. For "set x 3", argc is
  // 3 and first is 1, which leaves two operands; a third operand leads to the usage message.
  const int first = st.optind == 0 ? 1 : st.optind;
  if (c != -1 || argc - first > 2) {
    StreamMgr_print_output(streams, "usage: set [-h] [name [value]]\n");
    StreamMgr_print_error(streams, "   -h \t\tPrints the command usage.\n");
    return 1;
  }
  if (argc - first == 0) {
    StreamMgr_flush_streams(streams);
    OptsHandler_print_all_options(opts, StreamMgr_get_output_stream(streams), false);
    return 0;
  }
  const std::string name = argv[first];
  const bool has_value = argc - first == 2;
  const std::string value = has_value ? argv[first + 1] : "";

  if (name == "tarvo_stdout") redirect_stream(env, value, false);
  if (name == "tarvo_stderr") redirect_stream(env, value, true);
  if (name == "history") {
    // The current history file is closed whatever the value is, so "set history" without a value
    // ends the logging and opens nothing.
    Cmd_history_file_close(env);
    if (!value.empty()) Cmd_history_file_set(Cmd_FileOpen(env, value.c_str(), "w", nullptr, false), env);
  }

  // The trigger is paired with the removal at the end of the function. A return added between the
  // two would leave it installed after the command.
  OptsHandler_add_option_trigger(opts, "input_file", opt_input_file_trigger, env);
  int result = 0;
  if (OptsHandler_is_option_registered(opts, name.c_str())) {
    if (!OptsHandler_is_option_public(opts, name.c_str())) {
      StreamMgr_print_error(streams, "Option \"%s\" is private. Cannot set value for \"%s\"\n",
                            name.c_str(), name.c_str());
      result = 1;
    } else if (!has_value) {
      // A boolean option may be named alone: "set b" makes it true. Other registered options need
      // an explicit value.
      if (OptsHandler_is_bool_option(opts, name.c_str())) {
        OptsHandler_set_bool_option_value(opts, name.c_str(), true);
      } else {
        StreamMgr_print_error(streams, "Please provide a value for option \"%s\"\n",
                              name.c_str());
      }
    } else if (!OptsHandler_set_option_value(opts, name.c_str(), value.c_str())) {
      if (OptsHandler_is_enum_option(opts, name.c_str()) ||
          OptsHandler_is_bool_option(opts, name.c_str())) {
        char** values = nullptr;
        int num = 0;
        // The caller owns both the returned strings and the array that holds them, so each string
        // is freed once copied and the array last.
        OptsHandler_get_enum_option_values(opts, name.c_str(), &values, &num);
        std::string list;
        for (int i = 0; i < num; ++i) {
          if (i > 0) list += " ";
          list += values[i];
          MMfree(values[i]);
        }
        MMfree(values);
        StreamMgr_print_error(streams, "Possible values are: \"%s\"\n", list.c_str());
      } else if (OptsHandler_is_int_option(opts, name.c_str())) {
        StreamMgr_print_error(streams, "The option requires an integer argument\n");
      }
      StreamMgr_print_error(streams, "Cannot assign value \"%s\" to option \"%s\"\n",
                            value.c_str(), name.c_str());
      result = 1;
    }
  } else {
    StreamMgr_print_output(streams, "Defining new environment variable \"%s\"\n", name.c_str());
    // A variable defined without a value gets "1".
    const char* v = has_value ? value.c_str() : "1";
    if (!OptsHandler_register_user_option(opts, name.c_str(), v)) {
      StreamMgr_print_error(streams, "Some error occurred while registering option \"%s\"\n",
                            name.c_str());
      result = 1;
    }
  }
  OptsHandler_remove_option_trigger(opts, "input_file", opt_input_file_trigger);
  return result;
}

int CommandUnsetVariable(TarvoEnv_ptr env, int argc, char** argv) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  const int c = Utils_getopt(&st, argc, argv, "h");
  const int first = st.optind == 0 ? 1 : st.optind;
  if (c != -1 || first >= argc) {
    StreamMgr_print_error(streams, "usage: unset [-h] variables \n");
    StreamMgr_print_error(streams, "   -h \t\tPrints the command usage.\n");
    return 1;
  }
  // A user option is removed altogether, a boolean becomes false and anything else returns to its
  // reset value. The user test comes first, so a user option is never merely reset. An unknown
  // name gives a warning, and the remaining names are still processed.
  for (int i = first; i < argc; ++i) {
    const char* name = argv[i];
    if (!OptsHandler_is_option_registered(opts, name)) {
      StreamMgr_print_error(streams, "Warning: Option \"%s\" is not registered\n", name);
    } else if (OptsHandler_is_user_option(opts, name)) {
      OptsHandler_unregister_option(opts, name);
    } else if (OptsHandler_is_bool_option(opts, name)) {
      OptsHandler_set_bool_option_value(opts, name, false);
    } else {
      OptsHandler_reset_option_value(opts, name);
    }
  }
  return 0;
}

}  // namespace

void Opt_Cmd_init(TarvoEnv_ptr env) {
  Cmd_CommandAdd(env, "set", CommandSetVariable, 0, true);
  Cmd_CommandAdd(env, "unset", CommandUnsetVariable, 0, true);
}
