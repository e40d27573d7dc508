// The process-wide core data: the tool's and the library's identity, the
// banner and batch functions and the library directory. Read by every
// package that names the tool; set once at start-up.
#pragma once
#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

typedef void (*TarvoCore_banner_fun)(FILE* out);
typedef void (*TarvoCore_batch_fun)(TarvoEnv_ptr env);

void TarvoCore_init_data(void);
void TarvoCore_free_core_data(void);
const char* TarvoCore_get_tool_name(void);
void TarvoCore_set_tool_name(const char* name);
const char* TarvoCore_get_tool_rc_file_name(void);
const char* TarvoCore_get_tool_version(void);
void TarvoCore_set_tool_version(const char* text);
const char* TarvoCore_get_build_date(void);
void TarvoCore_set_build_date(const char* text);
const char* TarvoCore_get_prompt_string(void);
void TarvoCore_set_prompt_string(const char* text);
const char* TarvoCore_get_email(void);
void TarvoCore_set_email(const char* text);
const char* TarvoCore_get_website(void);
void TarvoCore_set_website(const char* text);
const char* TarvoCore_get_bug_report_message(void);
void TarvoCore_set_bug_report_message(const char* text);
const char* TarvoCore_get_linked_addons(void);
void TarvoCore_set_linked_addons(const char* text);
const char* TarvoCore_get_library_name(void);
void TarvoCore_set_library_name(const char* text);
const char* TarvoCore_get_library_version(void);
const char* TarvoCore_get_library_build_date(void);
void TarvoCore_set_library_build_date(const char* text);
const char* TarvoCore_get_library_email(void);
void TarvoCore_set_library_email(const char* text);
const char* TarvoCore_get_library_website(void);
void TarvoCore_set_library_website(const char* text);
const char* TarvoCore_get_library_bug_report_message(void);
// The registry of command-line options, kept with the core data: an
// association table from the option name, interned in the registry's own
// string manager, to the option's record. The records belong to the
// command-line module, which frees them and the table (and forgets it)
// before the core data goes.
struct st_table;
typedef struct UStringMgr_TAG* UStringMgr_ptr;
st_table* TarvoCore_get_cmd_line_options(void);
void TarvoCore_forget_cmd_line_options(void);
UStringMgr_ptr TarvoCore_get_cmd_line_strings(void);
// How a record is freed, for the records still registered when the core
// data goes without the command-line module's own shutdown (a test that
// frees the core data alone).
void TarvoCore_set_cmd_line_option_free_fun(void (*fn)(void* record));

void TarvoCore_set_banner_print_fun(TarvoCore_banner_fun fn);
void TarvoCore_set_batch_fun(TarvoCore_batch_fun fn);
TarvoCore_banner_fun TarvoCore_get_banner_print_fun(void);
TarvoCore_batch_fun TarvoCore_get_batch_fun(void);

// New malloc'ed texts.
char* CInit_TarvoReadVersion(void);
char* CInit_TarvoObtainLibrary(void);

// The banners, and the library's default batch function (not reached by
// this tool): the defaults of the banner and batch functions above.
void CInit_BannerPrint(FILE* out);
void CInit_BannerPrintLibrary(FILE* out);
void CInit_BannerPrint_tarvo_library(FILE* out);
void CInit_BannerPrint_ddk(FILE* out);
void CInit_BannerPrint_zsat(FILE* out);
void CInit_batch_main(TarvoEnv_ptr env);
