// The contract commands' option parser: one option per letter in a private
// options handler, usage lines per letter, and the shared preconditions.
#include "zelk/shell/zelkCmdOpts.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/trace/traceCmd.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/utils/ZelkWarning.h"

struct ZelkCmdOpts_TAG {
  TarvoEnv_ptr env;
  OptsHandler_ptr handler;
  const char* name;
  char* letters;
  const char* synopsis;
};

namespace {

enum class Kind { Text, Flag, Int };

std::string key(char letter) { return std::string(1, letter); }

bool is(const ZelkCmdOpts_ptr self, const char* command) { return strcmp(self->name, command) == 0; }

// Kind of a letter for this command; flags also give their default.
Kind kind_of(const ZelkCmdOpts_ptr self, char letter, bool* flag_default)
{
  *flag_default = false;
  switch (letter) {
    case 'F': case 'M': case 'O': case 'Q': case 'R': case 'X': case 'j': case 'q': case 'u': case 'v': case 'w':
      return Kind::Flag;
    case 'L': case 'h': *flag_default = true; return Kind::Flag;
    case 'b': case 'k': case 'l': case 'n': return Kind::Int;
    case 'C': case 'c': case 'P': return is(self, "zelk_check_syntax") ? Kind::Flag : Kind::Text;
    default: return Kind::Text;
  }
}

ZelkCmdState_ptr state_of(TarvoEnv_ptr env) { return (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE); }

bool file_exists(const char* path) { return path != nullptr && access(path, F_OK) == 0; }

int usage_fn(TarvoEnv_ptr, void* data) { return ZelkCmdOpts_print_usage((ZelkCmdOpts_ptr)data); }

}  // namespace

ZelkCmdOpts_ptr ZelkCmdOpts_create(TarvoEnv_ptr env, const char* name, const char* letters, const char* synopsis)
{
  auto self = new ZelkCmdOpts_TAG;
  self->env = env;
  self->handler = OptsHandler_create();
  self->name = name;
  self->letters = strdup(letters);
  self->synopsis = synopsis;
  for (const char* p = letters; *p != '\0'; ++p) {
    if (*p == ':') continue;
    bool def = false;
    const std::string k = key(*p);
    switch (kind_of(self, *p, &def)) {
      case Kind::Flag: OptsHandler_register_bool_option(self->handler, k.c_str(), def, *p != 'd'); break;
      case Kind::Int: {
        int d = 0;
        if (*p == 'b') d = 256;
        else if (*p == 'n') d = -1;
        else if (*p == 'k' || *p == 'l') d = OptsHandler_get_int_option_value(OptsHandler_of(env), "bmc_length");
        OptsHandler_register_int_option(self->handler, k.c_str(), d, true);
        break;
      }
      case Kind::Text: {
        const char* d = nullptr;
        if (*p == 'i') d = get_input_file(OptsHandler_of(env));
        else if (*p == 'o') d = "-";
        OptsHandler_register_generic_option(self->handler, k.c_str(), d, true);
        break;
      }
    }
  }
  return self;
}

void ZelkCmdOpts_destroy(ZelkCmdOpts_ptr self)
{
  if (self == nullptr) return;
  OptsHandler_destroy(self->handler);
  free(self->letters);
  delete self;
}

OptsHandler_ptr ZelkCmdOpts_get_handler(const ZelkCmdOpts_ptr self) { return self->handler; }
TarvoEnv_ptr ZelkCmdOpts_get_env(const ZelkCmdOpts_ptr self) { return self->env; }
const char* ZelkCmdOpts_get_name(const ZelkCmdOpts_ptr self) { return self->name; }

bool ZelkCmdOpts_has(const ZelkCmdOpts_ptr self, char letter)
{
  return letter != ':' && strchr(self->letters, letter) != nullptr;
}

const char* ZelkCmdOpts_get_string(const ZelkCmdOpts_ptr self, char letter)
{
  return OptsHandler_get_string_option_value(self->handler, key(letter).c_str());
}

bool ZelkCmdOpts_get_flag(const ZelkCmdOpts_ptr self, char letter)
{
  return OptsHandler_get_bool_option_value(self->handler, key(letter).c_str());
}

bool ZelkCmdOpts_is_given(const ZelkCmdOpts_ptr self, char letter)
{
  const std::string k = key(letter);
  const char* v = OptsHandler_get_string_option_value(self->handler, k.c_str());
  const char* d = OptsHandler_get_string_option_default_value(self->handler, k.c_str());
  if (v == nullptr) return false;
  return d == nullptr || strcmp(v, d) != 0;
}

int ZelkCmdOpts_print_usage(ZelkCmdOpts_ptr self)
{
  StreamMgr_ptr streams = StreamMgr_of(self->env);
  StreamMgr_print_error(streams, "usage: %s %s\n", self->name, self->synopsis);
  for (const char* p = self->letters; *p != '\0'; ++p) {
    const char c = *p;
    switch (c) {
      case ':': break;
      case 'h': StreamMgr_print_error(streams, " -h\t\tPrint the command usage\n"); break;
      case 'i': StreamMgr_print_error(streams, " -i <file>\tRead the specification from the specified file [default=stdin]\n"); break;
      case 'Q': StreamMgr_print_error(streams, " -Q \t\tSkip instantiation check [default=false]\n"); break;
      case 'p':
        if (is(self, "zelk_check_syntax")) {
          StreamMgr_print_error(streams, " -%c <string>\tRead the specification from a string as an assertion\n", c);
        } else if (is(self, "zelk_instantiate_parametric_arch") || is(self, "zelk_instantiate_automatically_arch")) {
          StreamMgr_print_error(streams, " -%c <string>\tRead the arch parameters assignment from a string\n", c);
        } else {
          StreamMgr_print_error(streams, " -%c <string>\tRead the specification from a string\n", c);
        }
        break;
      case 'x':
        if (is(self, "_zelk_validate_xml")) StreamMgr_print_error(streams, " -x <file>\tRead the xml doc [no defaults].\n");
        else StreamMgr_print_error(streams, " -x <file>\tXML file describing the fault extension.\n");
        break;
      case 's':
        if (is(self, "_zelk_validate_xml")) StreamMgr_print_error(streams, " -%c <file>\tRead the schema [no default]\n", c);
        else StreamMgr_print_error(streams, " -%c <file>\tSet the output file for the system component [default=None]\n", c);
        break;
      case 'o': StreamMgr_print_error(streams, " -o <file>\tSet the output file [default=stdout]\n"); break;
      case 'I': StreamMgr_print_error(streams, " -I <file>\tSet the csv input file\n"); break;
      default: break;
    }
  }
  return 2;
}

int ZelkCmdOpts_get_opts(ZelkCmdOpts_ptr self, int argc, char** argv)
{
  TarvoEnv_ptr env = self->env;
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  bool seen[128] = {};
  int c;
  while ((c = Utils_getopt(&st, argc, argv, self->letters)) != -1) {
    if (c == '?' || c == 'h' || c <= 0 || c >= 128) return ZelkCmdOpts_print_usage(self);
    const std::string k = key((char)c);
    bool def = false;
    switch (kind_of(self, (char)c, &def)) {
      case Kind::Flag: OptsHandler_set_bool_option_value(self->handler, k.c_str(), c == 'L' ? false : true); break;
      case Kind::Int:
        if (!OptsHandler_set_option_value(self->handler, k.c_str(), st.optarg)) {
          Zelk_warning_or_error_message(env, false, "Error: int option %s cannot be set to \"%s\".\n", k.c_str(),
                                        st.optarg);
        }
        break;
      case Kind::Text:
        OptsHandler_set_option_value(self->handler, k.c_str(), st.optarg);
        if ((c == 'i' || c == 'I' || (c == 's' && is(self, "_zelk_validate_xml"))) && !file_exists(st.optarg)) {
          Zelk_warning_or_error_message(env, false, "Error: file %s does not exist\n", st.optarg);
        }
        if ((c == 'o' && !is(self, "zelk_print_proof_obligations")) ||
            (c == 's' && !is(self, "_zelk_validate_xml"))) {
          if (!Utils_file_can_be_written(st.optarg)) {
            Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", st.optarg);
          }
        }
        break;
    }
    if (seen[c]) Zelk_warning_or_error_message(env, false, "Error: duplicated option %c\n", c);
    seen[c] = true;
  }
  return Utils_check_non_option_args(env, argc, 0, st.optind, usage_fn, self) != 0 ? 2 : 0;
}

void ZelkCmdOpts_precondition_jov(ZelkCmdOpts_ptr self)
{
  TarvoEnv_ptr env = self->env;
  ZelkCmdState_ptr state = state_of(env);
  const bool built = state != nullptr && ZelkCmdState_is_zelk_built(state);
  const char* i = ZelkCmdOpts_get_string(self, 'i');
  if (i == nullptr && !built) {
    Zelk_warning_or_error_message(env, true, "warning: waiting the jov specification from standard input\n");
  }
  if (built && ZelkCmdOpts_is_given(self, 'i')) {
    Zelk_warning_or_error_message(env, true, "Warning: %c option ignored%s\n", 'i',
                                  ". An jov model has already been read: issue reset to read a new model");
  }
  if (built && is(self, "zelk_check_syntax")) {
    Zelk_warning_or_error_message(env, false, "An jov model has already been read: issue reset to read a new model\n");
  }
}

void ZelkCmdOpts_precondition_jov_string(ZelkCmdOpts_ptr self)
{
  TarvoEnv_ptr env = self->env;
  const char* i = ZelkCmdOpts_get_string(self, 'i');
  const char* p = ZelkCmdOpts_get_string(self, 'p');
  if (i != nullptr && p != nullptr && ZelkCmdOpts_is_given(self, 'i') && ZelkCmdOpts_is_given(self, 'p')) {
    Zelk_warning_or_error_message(env, false, "error: it is not possible to specificy both -p and -i\n");
  }
  if (i == nullptr && p == nullptr) {
    Zelk_warning_or_error_message(env, true, "warning: waiting an jov constraint from standard input\n");
  }
}
