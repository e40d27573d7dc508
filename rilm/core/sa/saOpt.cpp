/*
 * Registers the safety options and their command-line switches with an environment's option
 * handler and wraps each one in typed setters and getters. These accessors look options up by
 * name, so Sa_init_opt has to run for an environment before they are used on it. Two options carry
 * triggers that receive the environment as their argument: one selects a trace plugin, the other
 * objects to a change once a model has been read. The rest is independent of the options: casts
 * over lsList that make the list own malloc'd records, the creation and release of a libxml2 push
 * parser, and a name copier.
 */
#include "rilm/core/sa/saOpt.h"

#include <libxml/parser.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/lsList.h"

namespace {

// Not empty, wholly a decimal integer (an optional minus, then digits only:
// no blank and no plus sign in front), not negative. A value beyond an int
// is refused too: read back it would be another number, or no value at all
// (3000000000 is negative as an int and its reading fails).
bool check_digits(OptsHandler_ptr, const char* value, void*)
{
  if (value == nullptr || *value == '\0') return false;
  // strtol on its own skips leading blanks and accepts a plus sign, so the first digit is tested
  // by hand: " 7" and "+7" stop here. "-0" passes as 0, while "-3" gets through to the range test
  // and fails there.
  const char* digits = *value == '-' ? value + 1 : value;
  if (*digits < '0' || *digits > '9') return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale error would make a
  // good value look out of range.
  errno = 0;
  const long v = strtol(value, &end, 10);
  return *end == '\0' && errno == 0 && v >= 0 && v <= INT_MAX;
}

// The number is returned packed in the pointer itself, not as an address: "2" becomes (void*)2. It
// must not be dereferenced or freed.
void* get_digits(OptsHandler_ptr, const char* value, void*)
{
  if (value == nullptr || *value == '\0') return OPTS_VALUE_ERROR;
  char* end = nullptr;
  const long v = strtol(value, &end, 10);
  if (*end != '\0' || (int)v < 0) return OPTS_VALUE_ERROR;
  return (void*)(intptr_t)(int)v;
}

// Acts only when the value is "1"; reads and other values succeed without touching the trace
// plugin. The result of selecting the plugin becomes the result of the trigger.
bool veltrum_trigger(OptsHandler_ptr opts, const char*, const char* value, Trigger_Action action, void* arg)
{
  if (action == ACTION_GET) return true;
  if (value == nullptr || strcmp(value, "1") != 0) return true;
  auto env = (TarvoEnv_ptr)arg;
  // The environment keeps the plugin number one higher than its index, so a stored 4 selects
  // plugin 3.
  const int index = (int)(intptr_t)TarvoEnv_get_value(env, "env_trace_xml_dumper") - 1;
  return set_default_trace_plugin(opts, index);
}

// Returns false, after a warning, when the task file is set while a model has been read. Actions
// other than ACTION_SET return true without looking at the model.
bool task_file_trigger(OptsHandler_ptr, const char*, const char*, Trigger_Action action, void* arg)
{
  if (action != ACTION_SET) return true;
  // A null cmps counts as no model read, and has to be tested before it is passed on.
  if (cmps == nullptr || cmp_struct_get_read_model(cmps) == 0) return true;
  StreamMgr_ptr streams = StreamMgr_of((TarvoEnv_ptr)arg);
  StreamMgr_print_output(streams, "***** Warning: a model is already loaded -- sa_veltrum_task_file not changed.\n");
  StreamMgr_print_output(streams, "***** The model should be reset (e.g., using command \"reset\")\n");
  StreamMgr_print_output(streams, "***** before the sa_veltrum_task_file can be changed.\n");
  return false;
}

}  // namespace

void Sa_init_opt(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  // Registration is tested first so that the value is only asked of an option that exists. On a
  // repeated call the early return keeps the options and triggers from being added twice.
  if (OptsHandler_is_option_registered(opts, SA_OPTIONS_INITIALIZED) &&
      OptsHandler_get_bool_option_value(opts, SA_OPTIONS_INITIALIZED)) {
    return;
  }
  OptsHandler_register_bool_option(opts, SA_FT_LAYERING, false, true);
  OptsHandler_register_bool_option(opts, SA_FT_DCOI, false, true);
  OptsHandler_register_generic_option(opts, SA_FM_FILE, "", true);
  OptsHandler_register_bool_option(opts, SA_VELTRUM, false, true);
  OptsHandler_add_option_trigger(opts, SA_VELTRUM, veltrum_trigger, env);
  OptsHandler_register_generic_option(opts, SA_VELTRUM_TASK_FILE, nullptr, true);
  OptsHandler_add_option_trigger(opts, SA_VELTRUM_TASK_FILE, task_file_trigger, env);
  // The option is held as text with its own check and conversion: the default "2" satisfies
  // check_digits and get_digits turns it into the integer 2.
  OptsHandler_register_option(opts, SA_PRINT_PROBABILITY_DIGITS, "2", check_digits, get_digits, true, INTEGER_OPTION,
                              nullptr);
  Sa_init_cmd_opt();
  // The marker is registered last, so it is found only after everything above has been registered.
  OptsHandler_register_bool_option(opts, SA_OPTIONS_INITIALIZED, true, false);
}

// Each switch is tied to its option by the option's name, which may differ from the switch:
// -sa_veltrum_task fills sa_veltrum_task_file. A switch with a letter ("t", "f") takes an
// argument; a null there marks a plain flag.
void Sa_init_cmd_opt()
{
  TarvoCore_add_env_command_line_option("-vars_order", "sets the default static variable order to type \"t\" (sa package only)",
                                        "t", "vars_order_type", true, false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-sa_ft_layering", "enables use of layered fault tree computation (sa package)",
                                        nullptr, SA_FT_LAYERING, true, false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-sa_ft_dcoi", "enables use of DCOI fault tree computation (sa package)",
                                        nullptr, SA_FT_DCOI, true, false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-sa_fm_file", "sets failure mode file to \"f\" (sa package)", "f", SA_FM_FILE,
                                        true, false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-sa_veltrum", "enables Veltrum toolset compatibility (sa package)", nullptr,
                                        SA_VELTRUM, true, false, nullptr, nullptr);
  TarvoCore_add_env_command_line_option("-sa_veltrum_task", "reads Veltrum task information from file \"f\" (sa package)",
                                        "f", SA_VELTRUM_TASK_FILE, true, false, nullptr, nullptr);
}

// The unset functions store false instead of resetting the option. Both give the same value only
// as long as the registered default is false.
bool set_sa_ft_layering(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, SA_FT_LAYERING, true); }
bool unset_sa_ft_layering(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, SA_FT_LAYERING, false); }
bool opt_sa_ft_layering(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, SA_FT_LAYERING); }
bool set_sa_ft_dcoi(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, SA_FT_DCOI, true); }
bool unset_sa_ft_dcoi(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, SA_FT_DCOI, false); }
bool opt_sa_ft_dcoi(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, SA_FT_DCOI); }
bool set_sa_veltrum(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, SA_VELTRUM, true); }
bool unset_sa_veltrum(OptsHandler_ptr opts) { return OptsHandler_set_bool_option_value(opts, SA_VELTRUM, false); }
bool opt_sa_veltrum(OptsHandler_ptr opts) { return OptsHandler_get_bool_option_value(opts, SA_VELTRUM); }
bool set_sa_fm_file(OptsHandler_ptr opts, const char* file) { return OptsHandler_set_option_value(opts, SA_FM_FILE, file); }
bool reset_sa_fm_file(OptsHandler_ptr opts) { return OptsHandler_reset_option_value(opts, SA_FM_FILE); }
const char* get_sa_fm_file(OptsHandler_ptr opts) { return OptsHandler_get_string_option_value(opts, SA_FM_FILE); }

bool set_sa_veltrum_task_file(OptsHandler_ptr opts, const char* file)
{
  return OptsHandler_set_option_value(opts, SA_VELTRUM_TASK_FILE, file);
}

bool reset_sa_veltrum_task_file(OptsHandler_ptr opts)
{
  return OptsHandler_reset_option_value(opts, SA_VELTRUM_TASK_FILE);
}

const char* get_sa_veltrum_task_file(OptsHandler_ptr opts)
{
  return OptsHandler_get_string_option_value(opts, SA_VELTRUM_TASK_FILE);
}

int get_sa_print_probability_digits(OptsHandler_ptr opts)
{
  return OptsHandler_get_int_option_value(opts, SA_PRINT_PROBABILITY_DIGITS);
}

/* ------------------------------------------------------------ fmea list */

fmea_lsList fmea_lsCreate() { return lsCreate(); }

// Every item is passed to free, so each must be a malloc'd block, as fmea_lsNewEnd makes them. A
// copy function given to fmea_lsCopy has to return such blocks too if the new list is to be
// destroyed here.
int fmea_lsDestroy(fmea_lsList list) { return lsDestroy((lsList)list, free); }

fmea_lsList fmea_lsCopy(fmea_lsList list, fmea_lsGeneric (*copy)(fmea_lsGeneric))
{
  return lsCopy((lsList)list, (lsCopyFn)copy);
}

// The copy is bytewise: pointers inside the record are shared with the original, and
// fmea_lsDestroy frees the block but not what they point to.
int fmea_lsNewEnd(fmea_lsList list, const void* record, size_t size, fmea_lsHandle* handle)
{
  void* block = malloc(size);
  memcpy(block, record, size);
  return lsNewEnd((lsList)list, block, (lsItemHandle*)handle);
}

// The removed block is no longer reached by fmea_lsDestroy, so whoever receives it has to free it.
int fmea_lsDelBegin(fmea_lsList list, fmea_lsGeneric* item) { return lsDelBegin((lsList)list, item); }

// Folds the list status into 0 for success and -1 for anything else, such as an empty list.
int fmea_lsFirstItem(fmea_lsList list, fmea_lsGeneric* item, fmea_lsHandle* handle)
{
  return lsFirstItem((lsList)list, item, (lsItemHandle*)handle) == lsStatusOk ? 0 : -1;
}

int fmea_lsLastItem(fmea_lsList list, fmea_lsGeneric* item, fmea_lsHandle* handle)
{
  return lsLastItem((lsList)list, item, (lsItemHandle*)handle) == lsStatusOk ? 0 : -1;
}

int fmea_lsLength(fmea_lsList list) { return lsLength((lsList)list); }
fmea_lsGen fmea_lsStart(fmea_lsList list) { return lsStart((lsList)list); }

// Any status but success becomes 1, so a loop runs while the result is 0 and then calls
// fmea_lsFinish on the generator.
int fmea_lsNext(fmea_lsGen gen, fmea_lsGeneric* item, fmea_lsHandle* handle)
{
  return lsNext((lsGen)gen, item, (lsItemHandle*)handle) == lsStatusOk ? 0 : 1;
}

int fmea_lsFinish(fmea_lsGen gen) { return lsFinish((lsGen)gen); }

/* ------------------------------------------------------- push parser */

void* SA_Utils_parser_create(void* user, SaStartElementFn start, SaEndElementFn end, SaCharactersFn chars)
{
  // A local handler is enough because libxml2 copies it into the context. Zeroing it leaves all
  // other callbacks unset, and the context is created without a first chunk.
  xmlSAXHandler handler;
  memset(&handler, 0, sizeof handler);
  handler.startElement = (startElementSAXFunc)start;
  handler.endElement = (endElementSAXFunc)end;
  handler.characters = (charactersSAXFunc)chars;
  return xmlCreatePushParserCtxt(&handler, user, nullptr, 0, nullptr);
}

void SA_Utils_parser_free(void* parser)
{
  auto ctxt = (xmlParserCtxtPtr)parser;
  if (ctxt == nullptr) return;
  // The context holds its own copy of the handler: release it first and
  // clear the reference so that freeing the context leaves it alone.
  xmlFree(ctxt->sax);
  ctxt->sax = nullptr;
  xmlFreeParserCtxt(ctxt);
}

// The caller frees the result. Different names can meet in one copy: "a.b" and "a_b" both give
// "a_b".
char* string_replace_dot(const char* name)
{
  char* copy = strdup(name);
  for (char* p = copy; *p != '\0'; ++p) {
    if (*p == '.') *p = '_';
  }
  return copy;
}
