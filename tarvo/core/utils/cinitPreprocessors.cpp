// The table of model pre-processors of an environment: for each name the
// program file and the command line to run. It lives under the environment
// value "preprocessors_list" as rows of three texts (name, program file,
// command line) ended by a row of three NULLs. A program path set by the user
// (options pp_cpp_path and pp_m4_path) takes precedence over the table.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/cinitPreprocessors.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const kTableKey = "preprocessors_list";
const int kRows = 2;

char** table_of(TarvoEnv_ptr env) {
  return static_cast<char**>(TarvoEnv_get_value(env, kTableKey));
}

// The row index of a name, or -1.
int row_of(char** table, const char* name) {
  if (table == nullptr || name == nullptr) return -1;
  for (int r = 0; table[3 * r] != nullptr; ++r) {
    if (strcmp(table[3 * r], name) == 0) return r;
  }
  return -1;
}

}  // namespace

void init_preprocessors(TarvoEnv_ptr env) {
  char** table = static_cast<char**>(MMalloc(sizeof(char*) * 3 * (kRows + 1)));
  const char* cpp_env = getenv("CPP");
  const std::string cpp_call = cpp_env != nullptr ? cpp_env : "cpp -E -x c";
  // The program of the C pre-processor is the first word of its command line.
  const size_t start = cpp_call.find_first_not_of(' ');
  std::string cpp_file;
  if (start != std::string::npos) {
    cpp_file = cpp_call.substr(start, cpp_call.find(' ', start) - start);
  }
  table[0] = util_strsav("cpp");
  table[1] = util_strsav(cpp_file.c_str());
  table[2] = util_strsav(cpp_call.c_str());
  table[3] = util_strsav("m4");
  table[4] = util_strsav("m4");
  table[5] = util_strsav("m4");
  table[6] = table[7] = table[8] = nullptr;
  TarvoEnv_set_value(env, kTableKey, table);
}

void quit_preprocessors(TarvoEnv_ptr env) {
  char** table = static_cast<char**>(TarvoEnv_remove_value(env, kTableKey));
  if (table == nullptr) return;
  for (int i = 0; table[i] != nullptr || table[i + 1] != nullptr || table[i + 2] != nullptr;
       i += 3) {
    MMfree(table[i]);
    MMfree(table[i + 1]);
    MMfree(table[i + 2]);
  }
  MMfree(table);
}

const char* user_preprocessor(TarvoEnv_ptr env, const char* name) {
  static const struct {
    const char* name;
    const char* option;
  } kUserPaths[] = {{"cpp", "pp_cpp_path"}, {"m4", "pp_m4_path"}};
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opts == nullptr || name == nullptr) return nullptr;
  for (const auto& u : kUserPaths) {
    if (strncmp(name, u.name, strlen(u.name)) != 0) continue;
    if (!OptsHandler_is_option_registered(opts, u.option)) continue;
    const char* path = OptsHandler_get_string_option_value(opts, u.option);
    if (path == nullptr || *path == '\0') continue;
    if (!Utils_file_exists(path)) ErrorMgr_error_set_preprocessor(ErrorMgr_of(env), path, false);
    return path;
  }
  return nullptr;
}

const char* get_preprocessor_call(TarvoEnv_ptr env, const char* name) {
  const char* user = user_preprocessor(env, name);
  if (user != nullptr) return user;
  char** table = table_of(env);
  const int r = row_of(table, name);
  return r < 0 ? nullptr : table[3 * r + 2];
}

const char* get_preprocessor_filename(TarvoEnv_ptr env, const char* name) {
  const char* user = user_preprocessor(env, name);
  if (user != nullptr) return Utils_StripPath(user);
  char** table = table_of(env);
  const int r = row_of(table, name);
  return r < 0 ? nullptr : table[3 * r + 1];
}

int get_preprocessors_num(TarvoEnv_ptr env) {
  char** table = table_of(env);
  int n = 0;
  while (table != nullptr && table[3 * n] != nullptr) ++n;
  return n;
}

char* get_preprocessor_names(TarvoEnv_ptr env) {
  char** table = table_of(env);
  std::string names;
  for (int r = 0; table != nullptr && table[3 * r] != nullptr; ++r) {
    if (r > 0) names += " ";
    names += table[3 * r];
  }
  return util_strsav(names.c_str());
}
