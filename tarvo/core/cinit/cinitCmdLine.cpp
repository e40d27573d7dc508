// Command-line options: a process-wide registry of the words the command line
// accepts (each sets an option or calls a function), the walk over argv with
// its dependency and conflict checks, and the usage text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

struct CmdLineOption {
  std::string name;
  std::string usage;
  std::string parameter;  // empty: takes no argument
  bool has_parameter = false;
  TarvoCore_cmd_line_callback callback = nullptr;
  std::string bound;  // options-handler option, when no callback
  bool is_public = true;
  bool deprecated = false;
  std::string requires_opt;
  std::vector<std::string> conflicts;
};

std::map<std::string, CmdLineOption>* g_registry = nullptr;

std::map<std::string, CmdLineOption>& registry() {
  if (g_registry == nullptr) g_registry = new std::map<std::string, CmdLineOption>();
  return *g_registry;
}

void add_option(CmdLineOption o, const char* requires_opt, const char* conflicts) {
  if (requires_opt != nullptr) o.requires_opt = requires_opt;
  if (conflicts != nullptr) {
    const char* p = conflicts;
    while (*p != '\0') {
      while (*p == ' ') ++p;
      const char* b = p;
      while (*p != '\0' && *p != ' ') ++p;
      if (p > b) {
        std::string n(b, p);
        if (std::find(o.conflicts.begin(), o.conflicts.end(), n) == o.conflicts.end()) {
          o.conflicts.push_back(n);
        }
      }
    }
  }
  std::string key = o.name;
  registry()[key] = std::move(o);
}

// Prints text wrapped at column 70 with the given indentation: breaks only
// at blanks, collapses runs of blanks and empty lines.
void print_wrapped(FILE* out, const std::string& text, int indent) {
  for (int i = 0; i < indent; ++i) fputc(' ', out);
  int column = indent, count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char d = i + 1 < text.size() ? text[i + 1] : '\0';
    if (column == 0) {
      for (int k = 0; k < indent; ++k) fputc(' ', out);
      column = indent;
    }
    if (c == '\n') {
      if (d != '\0' && d != '\n') {
        fputc('\n', out);
        column = count = 0;
      }
    } else if (c == ' ') {
      if (d != '\0' && d != ' ' && count > 0) {
        fputc(' ', out);
        if (column >= 70) {
          fputc('\n', out);
          column = count = 0;
        }
      }
    } else {
      fputc(c, out);
      ++column;
      ++count;
    }
  }
  if (text.empty() || text.back() != '\n') fputc('\n', out);
}

std::string format1(const char* fmt, const std::string& a) {
  char buf[1024];
  snprintf(buf, sizeof buf, fmt, a.c_str());
  return buf;
}

}  // namespace

void cinit_free_cmd_line_options(void) {
  delete g_registry;
  g_registry = nullptr;
}

void TarvoCore_add_env_command_line_option(const char* name, const char* usage,
                                           const char* parameter, const char* bound_option,
                                           bool is_public, bool deprecated, const char* requires_opt,
                                           const char* conflicts) {
  CmdLineOption o;
  o.name = name;
  o.usage = usage;
  o.has_parameter = parameter != nullptr;
  if (parameter != nullptr) o.parameter = parameter;
  o.bound = bound_option;
  o.is_public = is_public;
  o.deprecated = deprecated;
  add_option(std::move(o), requires_opt, conflicts);
}

void TarvoCore_add_command_line_option(const char* name, const char* usage,
                                       const char* parameter, TarvoCore_cmd_line_callback fn,
                                       bool is_public, bool deprecated, const char* requires_opt,
                                       const char* conflicts) {
  CmdLineOption o;
  o.name = name;
  o.usage = usage;
  o.has_parameter = parameter != nullptr;
  if (parameter != nullptr) o.parameter = parameter;
  o.callback = fn;
  o.is_public = is_public;
  o.deprecated = deprecated;
  add_option(std::move(o), requires_opt, conflicts);
}

void TarvoCore_init_cmd_options(TarvoEnv_ptr) {
  const char* rc = TarvoCore_get_tool_rc_file_name();
  char* lib = CInit_TarvoObtainLibrary();
  char s_usage[1024];
  snprintf(s_usage, sizeof s_usage,
           "does not read any initialization file (%s/master%s, ~/%s) (default in batch mode)",
           lib, rc, rc);
  MMfree(lib);
  TarvoCore_add_env_command_line_option("-s", s_usage, nullptr, "ignore_init_file", true, false,
                                        nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-int", "enables interactive mode", nullptr, "batch",
                                        true, false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-load", "executes Tarvo commands from file", "sc_file",
                                        "script_file", true, true, nullptr, "-source");
  TarvoCore_add_env_command_line_option("-source", "executes Tarvo commands from file",
                                        "sc_file", "script_file", true, false, nullptr, "-load");
  TarvoCore_add_env_command_line_option("-quiet", "Quiet mode", nullptr, "quiet_mode", false,
                                        false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-v", "sets verbose level to \"vl\"", "vl",
                                        "verbose_level", true, false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option(
      "-keep_single_value_vars",
      "Does not convert variables that have only one single possible value into constant DEFINEs",
      nullptr, "keep_single_value_vars", true, false, nullptr, nullptr);
}

void TarvoCore_print_usage(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  if (!opt_get_quiet_mode(opts)) {
    TarvoCore_banner_fun banner = TarvoCore_get_banner_print_fun();
    if (banner != nullptr) banner(err);
  }
  fprintf(err, "Usage:  %s [-h | -help] [options]* [input_file]\n", TarvoCore_get_tool_name());
  fprintf(err, "   -h | -help\n");
  print_wrapped(err, "prints out current message", 6);
  std::vector<const CmdLineOption*> shown;
  for (const auto& [name, o] : registry()) {
    if (o.is_public) shown.push_back(&o);
  }
  std::stable_sort(shown.begin(), shown.end(), [](const CmdLineOption* a, const CmdLineOption* b) {
    return Utils_strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
  });
  for (const CmdLineOption* o : shown) {
    print_wrapped(err, o->has_parameter ? o->name + " " + o->parameter : o->name, 3);
    print_wrapped(err, o->usage, 6);
    if (!o->requires_opt.empty()) {
      print_wrapped(err, format1("NOTE: Requires option \"%s\"", o->requires_opt), 6);
    }
    if (!o->conflicts.empty()) {
      std::string names;
      for (const std::string& c : o->conflicts) names += c + " ";
      std::string text = std::string("NOTE: Incompatible with option") +
                         (o->conflicts.size() > 1 ? "s" : "") + " " + names;
      print_wrapped(err, text, 6);
    }
    if (o->deprecated) print_wrapped(err, format1("WARNING: option \"%s\" is deprecated", o->name), 6);
  }
  fprintf(err, "   input-file\n");
  print_wrapped(err, "the file both the model and the spec were read from", 6);
}

int TarvoCore_parse_command_line(TarvoEnv_ptr env, int argc, char** argv) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  int status = 0;
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "-help" || word == "-h") {
      TarvoCore_print_usage(env);
      return 2;
    }
    if (i == argc - 1 && word[0] != '-') {
      set_input_file(opts, argv[i]);
      break;
    }
    if (std::find(given.begin(), given.end(), word) != given.end()) {
      StreamMgr_print_error(streams,
                            "Warning: Option \"%s\" given more than once.\nWarning: Only the "
                            "first occurrence will be taken into account\n",
                            argv[i]);
      continue;
    }
    auto it = registry().find(word);
    if (it == registry().end()) {
      StreamMgr_print_error(streams, "The command line option \"%s\" is unknown\n", argv[i]);
      return -1;
    }
    const CmdLineOption& o = it->second;
    given.push_back(word);
    const char* arg = nullptr;
    if (o.has_parameter) {
      if (i + 1 >= argc) {
        StreamMgr_print_error(streams, "The \"%s\" command line option requires an argument.\n",
                              argv[i]);
        return -1;
      }
      arg = argv[++i];
    }
    if (o.callback != nullptr) {
      if (!o.callback(opts, arg, env)) {
        if (arg != nullptr) {
          StreamMgr_print_error(streams, "Cannot set value \"%s\" to option \"%s\"\n", arg,
                                word.c_str());
        } else {
          StreamMgr_print_error(streams, "Cannot use option \"%s\"\n", word.c_str());
        }
        return -1;
      }
    } else if (OptsHandler_is_option_registered(opts, o.bound.c_str()) &&
               OptsHandler_is_bool_option(opts, o.bound.c_str())) {
      bool def = OptsHandler_get_bool_option_default_value(opts, o.bound.c_str());
      if (!OptsHandler_set_bool_option_value(opts, o.bound.c_str(), !def)) {
        StreamMgr_print_error(streams, "An error occurred with option \"%s\"\n", word.c_str());
        status = -1;
      }
    } else if (!OptsHandler_set_option_value(opts, o.bound.c_str(), arg)) {
      StreamMgr_print_error(streams, "Cannot set value \"%s\" to option \"%s\"\n",
                            arg != nullptr ? arg : "", word.c_str());
      return -1;
    }
    if (o.deprecated) StreamMgr_print_error(streams, "Warning: %s is deprecated\n", word.c_str());
  }

  std::vector<std::string> named;
  FILE* err = StreamMgr_get_error_stream(streams);
  for (const std::string& name : given) {
    const CmdLineOption& o = registry().at(name);
    if (!o.conflicts.empty() && std::find(named.begin(), named.end(), name) == named.end()) {
      std::vector<std::string> hit;
      for (const std::string& c : o.conflicts) {
        if (std::find(given.begin(), given.end(), c) != given.end()) hit.push_back(c);
      }
      if (!hit.empty()) {
        std::string names;
        for (const std::string& c : hit) names += c + " ";
        std::string text = "Option " + name + " cannot be used with option" +
                           (hit.size() > 1 ? "s" : "") + " " + names;
        print_wrapped(err, text, 0);
        named.insert(named.end(), hit.begin(), hit.end());
        status = -1;
      }
    }
    if (!o.requires_opt.empty() &&
        std::find(given.begin(), given.end(), o.requires_opt) == given.end()) {
      StreamMgr_print_error(streams, "Option \"%s\" requires option \"%s\"\n", name.c_str(),
                            o.requires_opt.c_str());
      status = -1;
    }
  }
  return status;
}
