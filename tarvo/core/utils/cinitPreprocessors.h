// The pre-processors a model file may be run through (cpp, m4 and the ones
// named by the user): their table in the environment and its look-ups.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// Builds the table (reading $CPP once) and stores it in the environment;
// quit_preprocessors frees it.
void init_preprocessors(TarvoEnv_ptr env);
void quit_preprocessors(TarvoEnv_ptr env);
// The program path set by the user for a name beginning with "cpp" or "m4"
// (options pp_cpp_path, pp_m4_path), or NULL; a path naming no file is a
// fatal error.
const char* user_preprocessor(TarvoEnv_ptr env, const char* name);
// The command line of a pre-processor (user path first); NULL when unknown.
const char* get_preprocessor_call(TarvoEnv_ptr env, const char* name);
// Its program file name (file part of the user path first); NULL when unknown.
const char* get_preprocessor_filename(TarvoEnv_ptr env, const char* name);
int get_preprocessors_num(TarvoEnv_ptr env);
// New text: the names in table order separated by single blanks.
char* get_preprocessor_names(TarvoEnv_ptr env);
