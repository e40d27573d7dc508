// Process-wide core data: which tool is running (name, version, prompt,
// addresses, banner and batch functions). Shared by every environment and
// freed only by the shutdown of the main environment.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/cinitData.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Keeps one heap-allocated record with the running tool's identity, its banner and batch functions
// and the command-line option registry, and builds the banners and the version text from it. The
// first access through core() makes the record, so the getters work before initialisation but
// answer null until TarvoCore_init_data or a setter has filled the field. The banner code reads
// through the same getters, so a text set later shows in the next banner. TarvoCore_free_core_data
// releases the record, and a later access starts again with an empty one.
const char* const kLibraryName = "Tarvo";
const char* const kLibraryVersion = "2.7.0";
// __DATE__ is expanded when this source file is compiled, so the date stays the same until this
// file itself is rebuilt.
const char* const kLibraryBuildDate = __DATE__;
const char* const kLibraryEmail = "tarvo-users@zelk-tools.org";
const char* const kLibraryWebsite = "https://zelk-tools.org/tarvo";
const char* const kDefaultLibraryDir = "/usr/share/tarvo";

// The char* members are either null (unset) or strdup copies owned by the record, which is why
// teardown can pass each of them to free().
struct CoreData {
  char* tool_name = nullptr;
  // Derived from tool_name by TarvoCore_set_tool_name; it has no setter of its own.
  char* rc_file_name = nullptr;
  char* tool_version = nullptr;
  char* build_date = nullptr;
  char* prompt = nullptr;
  char* email = nullptr;
  char* website = nullptr;
  char* bug_report = nullptr;
  char* linked_addons = nullptr;
  char* library_name = nullptr;
  char* library_version = nullptr;
  char* library_build_date = nullptr;
  char* library_email = nullptr;
  char* library_website = nullptr;
  char* library_bug_report = nullptr;
  TarvoCore_banner_fun banner = nullptr;
  TarvoCore_batch_fun batch = nullptr;
  // Null once the command-line module has had the table forgotten; the next request for it makes a
  // new one.
  hash_ptr cmd_line_options = nullptr;  // interned name -> option record
  UStringMgr_ptr cmd_line_strings = nullptr;
  // While null, teardown frees the table but leaves the records alone.
  void (*free_cmd_line_option)(void* record) = nullptr;
};

CoreData* g_core = nullptr;

// Made by the first call of any getter or setter, with every text unset,
// an empty registry and the registry's string manager.
CoreData* core() {
  if (g_core == nullptr) {
    g_core = new CoreData();
    g_core->cmd_line_options = new_assoc();
    g_core->cmd_line_strings = UStringMgr_create();
  }
  return g_core;
}

// The old text is freed before the new one is copied, so `text` must not point into the field's
// current value. Null unsets the field.
void replace(char*& field, const char* text) {
  free(field);
  field = text != nullptr ? strdup(text) : nullptr;
}

std::string bug_report_for(const char* email) {
  // Appended piece by piece (g++ 12 takes a chain of + on a temporary for
  // an overflow).
  std::string text = "Please report bugs to <";
  text += email;
  text += ">";
  return text;
}

void notice(FILE* out, const char* holder) {
  fprintf(out, "*** Copyright (c) 2026, %s.\n\n", holder);
}

// Name, version, build date, website, email and bug-report text go straight to %s, so they must be
// set before a banner is printed; only the addons line is left out when its text is null or empty.
void cinit_banner_print(FILE* out, bool with_library) {
  fprintf(out, "*** This is %s %s (compiled on %s)\n", TarvoCore_get_tool_name(),
          TarvoCore_get_tool_version(), TarvoCore_get_build_date());
  const char* addons = TarvoCore_get_linked_addons();
  if (addons != nullptr && *addons != '\0') fprintf(out, "*** Enabled addons are: %s\n", addons);
  fprintf(out, "*** For more information on %s see <%s>\n", TarvoCore_get_tool_name(),
          TarvoCore_get_website());
  fprintf(out, "*** or email to <%s>.\n", TarvoCore_get_email());
  fprintf(out, "*** %s\n\n", TarvoCore_get_bug_report_message());
  notice(out, "the Tarvo developers");
  if (with_library) CInit_BannerPrint_tarvo_library(out);
  CInit_BannerPrint_ddk(out);
  CInit_BannerPrint_zsat(out);
  // A null argument flushes every open output stream, not just `out`.
  fflush(nullptr);
}

}  // namespace

void TarvoCore_init_data(void) {
  CoreData* c = core();
  // Goes through the setter rather than replace() so that the rc file name is derived too: "Tarvo"
  // gives ".tarvorc".
  TarvoCore_set_tool_name(kLibraryName);
  replace(c->tool_version, kLibraryVersion);
  replace(c->build_date, kLibraryBuildDate);
  replace(c->prompt, "Tarvo > ");
  replace(c->email, kLibraryEmail);
  replace(c->website, kLibraryWebsite);
  replace(c->bug_report, bug_report_for(kLibraryEmail).c_str());
  replace(c->linked_addons, "veltrum");
  replace(c->library_name, kLibraryName);
  replace(c->library_version, kLibraryVersion);
  replace(c->library_build_date, kLibraryBuildDate);
  replace(c->library_email, kLibraryEmail);
  replace(c->library_website, kLibraryWebsite);
  replace(c->library_bug_report, bug_report_for(kLibraryEmail).c_str());
  // Both functions are plain defaults that the setters below can override; a repeated
  // initialisation puts them back.
  c->banner = CInit_BannerPrint;
  c->batch = CInit_batch_main;
}

void TarvoCore_free_core_data(void) {
  if (g_core == nullptr) return;
  // Addresses of the owned texts, so that one loop frees them all. A new char* member of CoreData
  // must be added here as well, or its text leaks.
  char** fields[] = {&g_core->tool_name,       &g_core->rc_file_name,   &g_core->tool_version,
                     &g_core->build_date,      &g_core->prompt,         &g_core->email,
                     &g_core->website,         &g_core->bug_report,     &g_core->linked_addons,
                     &g_core->library_name,    &g_core->library_version,
                     &g_core->library_build_date, &g_core->library_email,
                     &g_core->library_website, &g_core->library_bug_report};
  for (char** f : fields) free(*f);
  // The command-line module frees its records and the table first at
  // shutdown; what is still registered here goes with the core data.
  if (g_core->cmd_line_options != nullptr) {
    // The order matters: records are reached through the table, and the table's keys are interned
    // in the string manager, so records go first, then the table, then the manager.
    if (g_core->free_cmd_line_option != nullptr) {
      st_generator* gen = nullptr;
      void* key = nullptr;
      void* record = nullptr;
      st_foreach_item(g_core->cmd_line_options, gen, &key, &record) g_core->free_cmd_line_option(record);
    }
    free_assoc(g_core->cmd_line_options);
  }
  UStringMgr_destroy(g_core->cmd_line_strings);
  delete g_core;
  // Cleared so that a second call returns at once and a later getter builds a new record instead
  // of reading freed memory.
  g_core = nullptr;
}

const char* TarvoCore_get_tool_name(void) { return core()->tool_name; }

// Sets the name and the rc file name together, keeping the two in step. The name must not be null,
// because the loop reads it.
void TarvoCore_set_tool_name(const char* name) {
  CoreData* c = core();
  replace(c->tool_name, name);
  std::string rc = ".";
  for (const char* p = name; *p != '\0'; ++p) {
    // The cast to unsigned char keeps isupper defined for bytes above 127, which may be negative
    // as plain char.
    rc += static_cast<char>(isupper(static_cast<unsigned char>(*p)) ? tolower(*p) : *p);
  }
  rc += "rc";
  replace(c->rc_file_name, rc.c_str());
}

const char* TarvoCore_get_tool_rc_file_name(void) { return core()->rc_file_name; }

// The getter hands out the stored pointer, not a copy: it is valid only until the next call of the
// matching setter or the freeing of the core data.
#define TEXT_FIELD(getter, setter, field)                          \
  const char* getter(void) { return core()->field; }               \
  void setter(const char* text) { replace(core()->field, text); }

TEXT_FIELD(TarvoCore_get_tool_version, TarvoCore_set_tool_version, tool_version)
TEXT_FIELD(TarvoCore_get_build_date, TarvoCore_set_build_date, build_date)
TEXT_FIELD(TarvoCore_get_prompt_string, TarvoCore_set_prompt_string, prompt)
TEXT_FIELD(TarvoCore_get_email, TarvoCore_set_email, email)
TEXT_FIELD(TarvoCore_get_website, TarvoCore_set_website, website)
TEXT_FIELD(TarvoCore_get_bug_report_message, TarvoCore_set_bug_report_message, bug_report)
TEXT_FIELD(TarvoCore_get_linked_addons, TarvoCore_set_linked_addons, linked_addons)

// The library setters store a copy and leave the text they replace alone:
// the library fields are set once, by the library itself.
#define LIBRARY_FIELD(getter, setter, field)                               \
  const char* getter(void) { return core()->field; }                       \
  void setter(const char* text) { core()->field = text != nullptr ? strdup(text) : nullptr; }

LIBRARY_FIELD(TarvoCore_get_library_name, TarvoCore_set_library_name, library_name)
LIBRARY_FIELD(TarvoCore_get_library_build_date, TarvoCore_set_library_build_date,
              library_build_date)
LIBRARY_FIELD(TarvoCore_get_library_email, TarvoCore_set_library_email, library_email)
LIBRARY_FIELD(TarvoCore_get_library_website, TarvoCore_set_library_website, library_website)

const char* TarvoCore_get_library_version(void) { return core()->library_version; }
const char* TarvoCore_get_library_bug_report_message(void) { return core()->library_bug_report; }

st_table* TarvoCore_get_cmd_line_options(void) {
  CoreData* c = core();
  // Reached with a null table after TarvoCore_forget_cmd_line_options; the new table shares the
  // string manager, which forgetting does not touch.
  if (c->cmd_line_options == nullptr) c->cmd_line_options = new_assoc();
  return c->cmd_line_options;
}
void TarvoCore_forget_cmd_line_options(void) {
  // Only drops the pointer; the caller has to free the table itself. Testing g_core directly
  // avoids creating the record just to clear it.
  if (g_core != nullptr) g_core->cmd_line_options = nullptr;
}
UStringMgr_ptr TarvoCore_get_cmd_line_strings(void) { return core()->cmd_line_strings; }
void TarvoCore_set_cmd_line_option_free_fun(void (*fn)(void* record)) { core()->free_cmd_line_option = fn; }

void TarvoCore_set_banner_print_fun(TarvoCore_banner_fun fn) { core()->banner = fn; }
void TarvoCore_set_batch_fun(TarvoCore_batch_fun fn) { core()->batch = fn; }
TarvoCore_banner_fun TarvoCore_get_banner_print_fun(void) { return core()->banner; }
TarvoCore_batch_fun TarvoCore_get_batch_fun(void) { return core()->batch; }

char* CInit_TarvoReadVersion(void) {
  // Name, version and build date must be set, since a std::string cannot be built from null. The
  // result reads like "Tarvo 2.7.0 (compiled on ...)".
  std::string v = std::string(TarvoCore_get_tool_name()) + " " + TarvoCore_get_tool_version() +
                  " (compiled on " + TarvoCore_get_build_date() + ")";
  return util_strsav(v.c_str());
}

// Looks up an environment variable named after the tool, so renaming the tool changes which one is
// read: "Tarvo" gives TARVO_LIBRARY_PATH. The default directory is used only when the variable is
// unset.
char* CInit_TarvoObtainLibrary(void) {
  std::string var;
  const char* name = TarvoCore_get_tool_name();
  for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p) {
    var += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  }
  var += "_LIBRARY_PATH";
  const char* value = getenv(var.c_str());
  return util_tilde_expand(value != nullptr ? value : kDefaultLibraryDir);
}

void CInit_BannerPrint(FILE* out) { cinit_banner_print(out, false); }
void CInit_BannerPrintLibrary(FILE* out) { cinit_banner_print(out, true); }

// Describes the library through its own fields, which renaming the tool leaves unchanged, so a
// differently named tool can still credit it.
void CInit_BannerPrint_tarvo_library(FILE* out) {
  fprintf(out, "*** This version of %s is linked to %s %s.\n", TarvoCore_get_tool_name(),
          TarvoCore_get_library_name(), TarvoCore_get_library_version());
  fprintf(out, "*** For more information on %s see <%s>\n", TarvoCore_get_library_name(),
          TarvoCore_get_library_website());
  fprintf(out, "*** or email to <%s>.\n", TarvoCore_get_library_email());
  notice(out, "the Tarvo developers");
}

void CInit_BannerPrint_ddk(FILE* out) {
  fprintf(out,
          "*** This version of %s is linked to the Ddk decision-diagram package version %s\n",
          TarvoCore_get_tool_name(), "1.0");
  notice(out, "the Ddk developers");
  fflush(out);
}

void CInit_BannerPrint_zsat(FILE* out) {
  fprintf(out, "*** This version of %s is linked to the Zsat SAT solver. \n",
          TarvoCore_get_tool_name());
  notice(out, "the Zsat developers");
  fflush(out);
}

