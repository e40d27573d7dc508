// Error manager: framing of error messages, the stack of definitions being
// expanded, recovery points (unwinding by exception) and the out-of-memory
// hook.
#include "tarvo/core/utils/ErrorMgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Stack.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/cinitData.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/interrupt.h"

// State of one manager. It owns the stack, the tag table with its flags and own_strings, all
// released by error_mgr_finalize. The options, streams and strings pointers are borrowed from the
// environment and must outlive the manager's use of them.
struct ErrorMgr_TAG : EnvObject_TAG {
  // How many recovery points this manager has open, which is also the number of its entries in
  // recovery_points(). Code that changes one must change the other.
  int depth;
  Stack_ptr io_atoms;  // the definitions being expanded, innermost on top
  OptsHandler_ptr opts;
  StreamMgr_ptr streams;
  UStringMgr_ptr strings;
  node_ptr the_node;
  // A tag without an entry counts as enabled, so the table holds just the tags that were disabled
  // at some time.
  hash_ptr tags;  // interned tag name -> MMalloc'ed one-byte flag (1 enabled)
  UStringMgr_ptr own_strings;  // made only when the environment has none
  // Fallback for the input name when the options give no input file; NULL when none is installed.
  ErrorMgrSourceName source_name;
};

namespace {

void forget_recovery_points(ErrorMgr_ptr self);

// Frees the flag and answers ST_DELETE so that the entry leaves the table along with it. The key
// is an interned string and belongs to its string manager.
st_retval free_tag_flag(void*, void* flag, void*) {
  MMfree(flag);
  return ST_DELETE;
}

void error_mgr_finalize(Object_ptr object, void*) {
  auto* self = static_cast<ErrorMgr_ptr>(object);
  // The list of recovery points is shared by the whole process, so entries for this manager must
  // go before its memory does; otherwise a later error could pick a freed manager as its target.
  forget_recovery_points(self);
  Stack_destroy(self->io_atoms);
  clear_assoc_and_free_entries(self->tags, free_tag_flag);
  free_assoc(self->tags);
  // Destroyed after the tag table, whose keys may be strings of this manager. A NULL means the
  // environment's strings were enough.
  if (self->own_strings != nullptr) UStringMgr_destroy(self->own_strings);
  env_object_deinit(self);
  MMfree(self);
}

FILE* err_file(ErrorMgr_ptr self) { return StreamMgr_get_error_stream(self->streams); }

void flush_both(ErrorMgr_ptr self) { StreamMgr_flush_streams(self->streams); }

// Looks the printer up in the environment at each call instead of caching it, so it may be
// registered after the manager was created.
void print_node_err(ErrorMgr_ptr self, node_ptr n) {
  auto* printer = static_cast<MasterPrinter_ptr>(
      TarvoEnv_get_value(EnvObject_get_environment(self), ENV_WFF_PRINTER));
  StreamMgr_nprint_error(self->streams, printer, "%N", n);
}

// "\n********   WARNING   ********\n" framed warning helpers.
void framed_warning(ErrorMgr_ptr self, const char* body) {
  // Flushing first keeps ordinary output printed so far ahead of the warning when both streams
  // reach the same terminal.
  flush_both(self);
  StreamMgr_print_error(self->streams, "\n********   WARNING   ********\n%s", body);
  StreamMgr_print_error(self->streams, "******** END WARNING ********\n");
}

}  // namespace

// ErrorMgr_create fetches the options, streams and string manager from the environment and keeps
// the pointers, so they have to be registered before this call.
void Error_init(TarvoEnv_ptr env) { TarvoEnv_set_value(env, ENV_ERROR_MANAGER, ErrorMgr_create(env)); }

// Takes the manager out of the environment before destroying it, so no lookup can return a dead
// one. An environment without a manager is accepted.
void Error_quit(TarvoEnv_ptr env) {
  auto* mgr = static_cast<ErrorMgr_ptr>(TarvoEnv_remove_value(env, ENV_ERROR_MANAGER));
  if (mgr != nullptr) ErrorMgr_destroy(mgr);
}

// Installs the process-wide hook for failed allocations; it takes no environment and serves them
// all.
void init_memory(void) { MMoutOfMemory = error_out_of_memory; }

// Writes straight to stderr and exits without looking for a recovery point, because the hook
// receives no manager. ErrorMgr_error_out_of_memory is the variant that can unwind.
void error_out_of_memory(size_t size) {
  fprintf(stderr, "\n##################################################\n");
  fprintf(stderr, "### Out of memory allocating %lu bytes\n", static_cast<unsigned long>(size));
  fprintf(stderr, "##################################################\n");
  exit(1);
}

ErrorMgr_ptr ErrorMgr_create(TarvoEnv_ptr env) {
  auto* self = static_cast<ErrorMgr_ptr>(MMalloc(sizeof(ErrorMgr_TAG)));
  env_object_init(self, env);
  // Replaces the finalizer that env_object_init has just installed, so it must come after that
  // call. The base finalizer would free the record but leak the stack and the tags.
  self->finalize = error_mgr_finalize;
  self->depth = 0;
  self->io_atoms = Stack_create();
  self->opts = OptsHandler_of(env);
  self->streams = StreamMgr_of(env);
  // May be NULL; tag_key then falls back to a private string manager.
  self->strings = static_cast<UStringMgr_ptr>(TarvoEnv_get_value(env, ENV_STRING_MGR));
  self->the_node = nullptr;
  self->tags = new_assoc();
  self->own_strings = nullptr;
  self->source_name = nullptr;
  return self;
}

void ErrorMgr_destroy(ErrorMgr_ptr self) { Object_destroy(self, nullptr); }

ErrorMgr_ptr ErrorMgr_of(TarvoEnv_ptr env) {
  return static_cast<ErrorMgr_ptr>(TarvoEnv_get_value(env, ENV_ERROR_MANAGER));
}

StreamMgr_ptr ErrorMgr_get_stream_manager(const ErrorMgr_ptr self) { return self->streams; }
UStringMgr_ptr ErrorMgr_get_string_manager(const ErrorMgr_ptr self) { return self->strings; }
OptsHandler_ptr ErrorMgr_get_options_handler(const ErrorMgr_ptr self) { return self->opts; }
node_ptr ErrorMgr_get_the_node(const ErrorMgr_ptr self) { return self->the_node; }
void ErrorMgr_set_the_node(ErrorMgr_ptr self, node_ptr node) { self->the_node = node; }

// The recovery points of every manager of the process, innermost last. A
// command may run parts of its work in environments of their own (a model
// translated in a fresh environment, the destination of a translation), whose
// managers hold no recovery point: an error reported there unwinds to the
// innermost recovery point of the process, which is also the one the
// unwinding reaches first, so that its manager's depth is the one lowered.
namespace {

// A function-local static is built on first use, so the list is ready even if a manager is used
// during static initialisation.
std::vector<ErrorMgr_ptr>& recovery_points() {
  static std::vector<ErrorMgr_ptr> points;
  return points;
}

// Removes all entries of the manager, as it may have opened several nested points, and keeps the
// order of the others.
void forget_recovery_points(ErrorMgr_ptr self) {
  std::vector<ErrorMgr_ptr>& points = recovery_points();
  points.erase(std::remove(points.begin(), points.end(), self), points.end());
}

}  // namespace

// Opens a recovery point. The code that opens it is expected to catch ErrorMgrUnwind, and to call
// ErrorMgr_cancel_long_jmp if the work ends without an error.
void ErrorMgr_new_long_jmp(ErrorMgr_ptr self) {
  ++self->depth;
  recovery_points().push_back(self);
}

// Closes this manager's innermost point after normal completion. Without an open point it does
// nothing.
void ErrorMgr_cancel_long_jmp(ErrorMgr_ptr self) {
  if (self->depth <= 0) return;
  --self->depth;
  std::vector<ErrorMgr_ptr>& points = recovery_points();
  // Searches from the back because other managers may have opened points later. With entries A, B,
  // A, B, cancelling for A removes the third one and leaves A, B, B.
  for (size_t i = points.size(); i-- > 0;) {
    if (points[i] == self) {
      points.erase(points.begin() + (std::ptrdiff_t)i);
      break;
    }
  }
}

// Unwinds to the innermost recovery point of the process, whichever manager was passed. It returns
// normally when there is none, so callers must be ready to carry on.
void ErrorMgr_long_jmp(ErrorMgr_ptr) {
  std::vector<ErrorMgr_ptr>& points = recovery_points();
  if (points.empty()) return;
  ErrorMgr_ptr target = points.back();
  // The point is closed before the throw, so the handler must not cancel it again: that would
  // close an outer point. For example, if A opened one point and B none, an error reported on B
  // takes A's depth from 1 to 0.
  points.pop_back();
  if (target->depth > 0) --target->depth;
  throw ErrorMgrUnwind{};
}

// Drops all of this manager's points without throwing; points of other managers stay open.
void ErrorMgr_reset_long_jmp(ErrorMgr_ptr self) {
  self->depth = 0;
  forget_recovery_points(self);
}

int ErrorMgr_get_long_jmp_depth(const ErrorMgr_ptr self) { return self->depth; }

// Does not return: with a recovery point open the first call throws and status is not used,
// otherwise the process exits with status. The noreturn helpers further down rely on this.
void ErrorMgr_tarvo_exit(ErrorMgr_ptr self, int status) {
  ErrorMgr_long_jmp(self);
  if (opt_verbose_level_gt(self->opts, 0)) {
    StreamMgr_print_error(self->streams, "%s: exit(%d)\n", get_pgm_name(self->opts), status);
  }
  flush_both(self);
  exit(status);
}

namespace {

// A report made while an interrupt is pending is a consequence of the
// interrupt (an engine that stopped part way, a null result): the command
// ends as interrupted, with no message of its own.
void leave_quietly_if_interrupted(ErrorMgr_ptr self) {
  if (!Cmd_interrupt_pending()) return;
  while (!Stack_is_empty(self->io_atoms)) Stack_pop(self->io_atoms);
  // Comes back when no recovery point is open. The report then proceeds normally, but without
  // context lines, since the stack was emptied just above.
  ErrorMgr_long_jmp(self);
}

}  // namespace

// Installs the fallback used by ErrorMgr_input_name; passing NULL removes it.
void ErrorMgr_set_source_name_fn(ErrorMgr_ptr self, ErrorMgrSourceName fn) { self->source_name = fn; }

// The file named in the options wins over the installed function. The result may be NULL, which
// ErrorMgr_start_parsing_err prints as stdin.
const char* ErrorMgr_input_name(ErrorMgr_ptr self) {
  const char* input = get_input_file(self->opts);
  if (input == nullptr && self->source_name != nullptr) input = self->source_name(EnvObject_get_environment(ENV_OBJECT(self)));
  return input;
}

void ErrorMgr_start_parsing_err(ErrorMgr_ptr self) {
  leave_quietly_if_interrupted(self);
  flush_both(self);
  StreamMgr_print_error(self->streams, "\n");
  const char* input = ErrorMgr_input_name(self);
  if (input != nullptr) StreamMgr_print_error(self->streams, "file %s: ", input);
  else StreamMgr_print_error(self->streams, "file stdin: ");
  // A line number of 0 means the position is unknown, and the prefix then stops after the file
  // name. Reporters that know a better line set tarvo_yylineno beforehand.
  if (tarvo_yylineno > 0) StreamMgr_print_error(self->streams, "line %d: ", tarvo_yylineno);
}

// Ends the message line, prints the enclosing definitions and leaves by exception or exit. Code
// after a call to it does not run.
void ErrorMgr_finish_parsing_err(ErrorMgr_ptr self) {
  // Checked again here because an interrupt may have arrived after the prefix was printed.
  leave_quietly_if_interrupted(self);
  StreamMgr_print_error(self->streams, "\n");
  ErrorMgr_print_io_atom_stack(self);
  ErrorMgr_tarvo_exit(self, 1);
}

// Prints the definitions from the innermost outwards and empties the stack as it goes. The
// emptying matters: after an unwind, the code that pushed these nodes no longer gets to pop them,
// and the next report would show stale context.
void ErrorMgr_print_io_atom_stack(ErrorMgr_ptr self) {
  while (!Stack_is_empty(self->io_atoms)) {
    auto n = static_cast<node_ptr>(Stack_pop(self->io_atoms));
    StreamMgr_print_error(self->streams, "in definition of ");
    print_node_err(self, n);
    int line = n != nullptr ? node_get_lineno(n) : 0;
    if (line != 0) StreamMgr_print_error(self->streams, " at line %d", line);
    StreamMgr_print_error(self->streams, "\n");
  }
}

// Called when the expansion of a definition starts, with a matching ErrorMgr_io_atom_pop when it
// ends, so that the stack mirrors the current nesting.
void ErrorMgr_io_atom_push(ErrorMgr_ptr self, node_ptr node) { Stack_push(self->io_atoms, node); }

void ErrorMgr_io_atom_pop(ErrorMgr_ptr self) {
  // ErrorMgr_internal_error does not return, so the pop below is not reached with an empty stack.
  if (Stack_is_empty(self->io_atoms)) ErrorMgr_internal_error(self, "io_atom_pop: stack empty");
  Stack_pop(self->io_atoms);
}

// Reads the innermost definition without removing it. An empty stack is an internal error, so test
// with ErrorMgr_io_atom_is_empty first.
node_ptr ErrorMgr_io_atom_head(ErrorMgr_ptr self) {
  if (Stack_is_empty(self->io_atoms)) ErrorMgr_internal_error(self, "io_atom_pop: stack empty");
  return static_cast<node_ptr>(Stack_top(self->io_atoms));
}

bool ErrorMgr_io_atom_is_empty(ErrorMgr_ptr self) { return Stack_is_empty(self->io_atoms); }

// Reports a located error and leaves. With a NULL or empty format, the prefix and message are
// skipped but the context is still printed and control still does not return.
void ErrorMgr_rpterr(ErrorMgr_ptr self, const char* fmt, ...) {
  if (fmt != nullptr && *fmt != '\0') {
    ErrorMgr_start_parsing_err(self);
    va_list args;
    va_start(args, fmt);
    // A va_list cannot be passed on to the variadic StreamMgr_print_error, so the text goes to the
    // error FILE itself.
    vfprintf(err_file(self), fmt, args);
    va_end(args);
  }
  ErrorMgr_finish_parsing_err(self);
}

// Same as ErrorMgr_rpterr with the node printed right after the message, so the format should end
// with a blank or colon. An empty format leaves out the node too.
void ErrorMgr_rpterr_node(ErrorMgr_ptr self, node_ptr node, const char* fmt, ...) {
  if (fmt != nullptr && *fmt != '\0') {
    ErrorMgr_start_parsing_err(self);
    va_list args;
    va_start(args, fmt);
    vfprintf(err_file(self), fmt, args);
    va_end(args);
    print_node_err(self, node);
  }
  ErrorMgr_finish_parsing_err(self);
}

// Prints the bare text and returns: no position, no context, no unwinding. The caller decides how
// to go on after the error.
void ErrorMgr_error_msg(ErrorMgr_ptr self, const char* fmt, ...) {
  if (fmt == nullptr || *fmt == '\0') return;
  va_list args;
  va_start(args, fmt);
  vfprintf(err_file(self), fmt, args);
  va_end(args);
}

// Prints the framed text and returns, so the current work continues.
void ErrorMgr_warning_msg(ErrorMgr_ptr self, const char* fmt, ...) {
  FILE* f = err_file(self);
  fprintf(f, "\n\n*** Warning *** \n");
  va_list args;
  va_start(args, fmt);
  vfprintf(f, fmt, args);
  va_end(args);
  fprintf(f, "\n*** Warning *** \n\n");
}

// For broken internal assumptions rather than errors in the user's input, hence no file or line
// prefix. It asks for a bug report and then unwinds or exits with status 1, so it does not return.
void ErrorMgr_internal_error(ErrorMgr_ptr self, const char* fmt, ...) {
  leave_quietly_if_interrupted(self);
  flush_both(self);
  FILE* f = err_file(self);
  fprintf(f, "\n\n*** internal error *** \n");
  va_list args;
  va_start(args, fmt);
  vfprintf(f, fmt, args);
  va_end(args);
  // Before the core is initialised (a library caller) there is no
  // bug-report text yet: an empty line stands for it.
  const char* report = TarvoCore_get_bug_report_message();
  fprintf(f, "\n%s\n", report != nullptr ? report : "");
  fprintf(f, "Send a copy of this output and your input.\n");
  ErrorMgr_tarvo_exit(self, 1);
}

namespace {

// Tags are keyed by their interned names.
void* tag_key(ErrorMgr_ptr self, const char* name) {
  // The table compares keys by address, which works because interning gives equal names the same
  // pointer. The string manager is fixed at creation, so a name maps to the same key in later
  // calls.
  UStringMgr_ptr strings = self->strings;
  if (strings == nullptr) {
    if (self->own_strings == nullptr) self->own_strings = UStringMgr_create();
    strings = self->own_strings;
  }
  return UStringMgr_find_string(strings, name);
}

}  // namespace

// An existing flag is reused, so disabling a tag repeatedly does not allocate again.
void ErrorMgr_disable_tag(ErrorMgr_ptr self, const char* name) {
  void* key = tag_key(self, name);
  auto* flag = static_cast<char*>(find_assoc(self->tags, key));
  if (flag == nullptr) {
    flag = static_cast<char*>(MMalloc(1));
    insert_assoc(self->tags, key, flag);
  }
  *flag = 0;
}

// Makes no entry for an unknown tag, because a missing entry already means enabled.
void ErrorMgr_enable_tag(ErrorMgr_ptr self, const char* name) {
  auto* flag = static_cast<char*>(find_assoc(self->tags, tag_key(self, name)));
  if (flag != nullptr) *flag = 1;
}

// True unless the tag was disabled and not enabled again since.
bool ErrorMgr_is_tag_enabled(ErrorMgr_ptr self, const char* name) {
  auto* flag = static_cast<char*>(find_assoc(self->tags, tag_key(self, name)));
  return flag == nullptr || *flag != 0;
}

// A located error: position prefix, message, context, then unwind or exit.
#define LOCATED_ERROR(self, ...)                            \
  do {                                                      \
    ErrorMgr_start_parsing_err(self);                       \
    StreamMgr_print_error((self)->streams, __VA_ARGS__);    \
    ErrorMgr_finish_parsing_err(self);                      \
  } while (0)

// With index 7 and bounds 0 and 3 the message says that 7 is outside [0, 3]; both bounds belong to
// the allowed range.
void ErrorMgr_error_array_out_of_bounds(ErrorMgr_ptr self, int index, int low, int high) {
  LOCATED_ERROR(self,
                "array index has value %d which is outside of allowed range [%d, %d]\n",
                index, low, high);
}

void ErrorMgr_error_lhs_of_index_is_not_array(ErrorMgr_ptr self) {
  LOCATED_ERROR(self, "left hand side of index sub-scripting is not an array");
}

void ErrorMgr_error_too_many_vars(ErrorMgr_ptr self) { LOCATED_ERROR(self, "too many variables"); }

// Unlike the hook error_out_of_memory, it writes through the stream manager and can unwind to a
// recovery point, so a failed allocation need not end the process.
void ErrorMgr_error_out_of_memory(ErrorMgr_ptr self, size_t size) {
  flush_both(self);
  StreamMgr_print_error(self->streams, "\n##################################################\n");
  StreamMgr_print_error(self->streams, "### Out of memory allocating %lu bytes\n",
                        static_cast<unsigned long>(size));
  StreamMgr_print_error(self->streams, "##################################################\n");
  ErrorMgr_tarvo_exit(self, 1);
}

void ErrorMgr_error_unknown_preprocessor(ErrorMgr_ptr self, const char* name) {
  StreamMgr_print_error(self->streams, "Unknown preprocessor: %s\n", name);
  ErrorMgr_tarvo_exit(self, 1);
}

// With is_warning set, it prints the same line but returns, and the caller goes on.
void ErrorMgr_error_set_preprocessor(ErrorMgr_ptr self, const char* name, bool is_warning) {
  StreamMgr_print_error(self->streams, "Preprocessor file %s does not exist.\n", name);
  if (!is_warning) ErrorMgr_tarvo_exit(self, 1);
}

void ErrorMgr_error_type_system_violation(ErrorMgr_ptr self) {
  // Clears the current line so that the prefix shows the file alone. The variable is global and
  // stays 0 after the unwind.
  tarvo_yylineno = 0;
  LOCATED_ERROR(self, "Type System Violation detected\n");
}

void ErrorMgr_error_psl_not_supported_feature(ErrorMgr_ptr self) {
  LOCATED_ERROR(self,
                "The specified PSL property requires features that are not implemented yet.\n");
}

void ErrorMgr_error_psl_not_supported_feature_next_number(ErrorMgr_ptr self) {
  // Printed ahead of the located error because the call below does not return.
  StreamMgr_print_error(self->streams,
                        "expr in next*[expr] must be a constant positive integer number.\n");
  ErrorMgr_error_psl_not_supported_feature(self);
}

void ErrorMgr_error_not_supported_feature(ErrorMgr_ptr self, const char* msg) {
  LOCATED_ERROR(self,
                "Error: unsupported feature.\nThe requested feature has not been implemented "
                "yet:\n %s\n",
                msg);
}

void ErrorMgr_error_expected_number(ErrorMgr_ptr self) {
  LOCATED_ERROR(self, "A number was expected but not found.\n");
}

void ErrorMgr_error_psl_repeated_replicator_id(ErrorMgr_ptr self) {
  LOCATED_ERROR(self, "Nested forall contains an ID that is already used by an outer forall.\n");
}

// Prints and returns, unlike many of its neighbours, so the caller must stop processing the value
// itself. A NULL text selects the wording for an empty string.
void ErrorMgr_error_invalid_number(ErrorMgr_ptr self, const char* text) {
  if (text != nullptr) {
    StreamMgr_print_error(self->streams,
                          "Error: string \"%s\" is not valid. An integer was expected.\n", text);
  } else {
    StreamMgr_print_error(self->streams,
                          "Error: you have given an empty string when integer was expected.\n");
  }
}

// Also returns; rejecting the options is left to the caller.
void ErrorMgr_error_property_already_specified(ErrorMgr_ptr self) {
  StreamMgr_print_error(self->streams,
                        "Error: It is not possible to specify multiple properties to be checked \n");
  StreamMgr_print_error(self->streams,
                        "      using \"-p <formula>\" and/or \"-n <property_idx>\" options\n\n");
}

void ErrorMgr_error_invalid_numeric_value(ErrorMgr_ptr self, int value, const char* reason) {
  ErrorMgr_start_parsing_err(self);
  StreamMgr_print_error(self->streams, "Error: invalid numeric value: %d\n", value);
  // The reason is optional and gets a line of its own; with NULL just the value is reported.
  if (reason != nullptr) StreamMgr_print_error(self->streams, "%s\n", reason);
  ErrorMgr_finish_parsing_err(self);
}

// Carries no source position, since the trouble is with a path and not with a place in the input.
// It still unwinds to a recovery point if there is one.
void ErrorMgr_error_file_not_found(ErrorMgr_ptr self, const char* path) {
  StreamMgr_print_error(self->streams, "Error: file '%s' not found.\n", path);
  ErrorMgr_tarvo_exit(self, 1);
}

void ErrorMgr_error_file_clobbering(ErrorMgr_ptr self, const char* path) {
  StreamMgr_print_error(self->streams, "Error: will not overwrite file '%s'.\n", path);
  ErrorMgr_tarvo_exit(self, 1);
}

void ErrorMgr_warning_processes_deprecated(ErrorMgr_ptr self) {
  StreamMgr_print_error(self->streams,
                        "WARNING *** Processes are still supported, but deprecated.      ***\n");
  StreamMgr_print_error(self->streams,
                        "WARNING *** In the future processes may be no longer supported. ***\n\n");
}

void ErrorMgr_warning_ag_only_without_reachables(ErrorMgr_ptr self) {
  framed_warning(self,
                 "AG-only requires the calculation of reachable states to be effective.\n"
                 "Since reeachable states have not been computed, the standard algorithm\n"
                 "will be used instead. \n");
}

void ErrorMgr_warning_fsm_init_empty(ErrorMgr_ptr self) {
  // Silenced by ErrorMgr_disable_tag with this same name; the string is the key, so both places
  // must spell it alike.
  if (!ErrorMgr_is_tag_enabled(self, "fsm_init_empty")) return;
  framed_warning(self,
                 "The initial states set of the finite state machine is empty.\n"
                 "This might make results of model checking not trustable.\n");
}

void ErrorMgr_warning_fsm_invar_empty(ErrorMgr_ptr self) {
  // Has a tag separate from the one for initial states, so the two warnings can be switched off
  // independently.
  if (!ErrorMgr_is_tag_enabled(self, "fsm_invar_empty")) return;
  framed_warning(self,
                 "The states set of the finite state machine is empty.\n"
                 "This might make results of model checking not trustable.\n");
}

void ErrorMgr_warning_fsm_fairness_empty(ErrorMgr_ptr self) {
  framed_warning(self,
                 "Fair states set of the finite state machine is empty.\n"
                 "This might make results of model checking not trustable.\n");
}

void ErrorMgr_warning_fsm_init_and_fairness_empty(ErrorMgr_ptr self) {
  framed_warning(self,
                 "The intersection of initial set of states and the set of fair states"
                 " of the finite state machine is empty.\n"
                 "This might make results of model checking not trustable.\n");
}

/* ------------------------------------------------ reporters with nodes */

namespace {

MasterPrinter_ptr wff_printer(ErrorMgr_ptr self) {
  return static_cast<MasterPrinter_ptr>(
      TarvoEnv_get_value(EnvObject_get_environment(self), ENV_WFF_PRINTER));
}

// Located error whose message is `before`, the node, then `after`.
[[noreturn]] void located_node(ErrorMgr_ptr self, const char* before, node_ptr n,
                               const char* after = "") {
  // The noreturn promise holds because ErrorMgr_finish_parsing_err either throws or exits. Callers
  // use it, for instance to leave out breaks in a switch.
  ErrorMgr_start_parsing_err(self);
  StreamMgr_print_error_text(self->streams, before);
  print_node_err(self, n);
  StreamMgr_print_error_text(self->streams, after);
  ErrorMgr_finish_parsing_err(self);
}

// Located exit: as a located error without the context lines.
[[noreturn]] void located_exit_node(ErrorMgr_ptr self, const char* before, node_ptr n) {
  ErrorMgr_start_parsing_err(self);
  StreamMgr_print_error_text(self->streams, before);
  print_node_err(self, n);
  StreamMgr_print_error(self->streams, "\n");
  // Goes straight to the exit instead of ErrorMgr_finish_parsing_err, which would print the "in
  // definition of" lines; the newline it would have added is therefore printed above.
  ErrorMgr_tarvo_exit(self, 1);
}

// Located error with a "%N" format (nodes printed by the wff printer).
[[noreturn]] void located_nformat(ErrorMgr_ptr self, const char* fmt, node_ptr a,
                                  node_ptr b = nullptr) {
  ErrorMgr_start_parsing_err(self);
  // Both nodes are passed in any case; a format with a single %N leaves the second one unused.
  StreamMgr_nprint_error(self->streams, wff_printer(self), fmt, a, b);
  ErrorMgr_finish_parsing_err(self);
}

void framed_node_warning(ErrorMgr_ptr self, const char* before, node_ptr n, const char* after,
                         bool end_line = true) {
  // Same framing as framed_warning, but the node has to be printed between two pieces of text, so
  // the body cannot be one string.
  flush_both(self);
  StreamMgr_print_error(self->streams, "\n********   WARNING   ********\n%s", before);
  print_node_err(self, n);
  StreamMgr_print_error_text(self->streams, after);
  if (end_line) StreamMgr_print_error(self->streams, "******** END WARNING ********\n");
}

NodeMgr_ptr node_mgr(ErrorMgr_ptr self) {
  return static_cast<NodeMgr_ptr>(TarvoEnv_get_value(EnvObject_get_environment(self), ENV_NODE_MGR));
}

// Accepts NULL, so the failure getters can be asked about a node that may be missing.
bool is_failure(node_ptr n) { return n != nullptr && node_get_type(n) == FAILURE; }

}  // namespace

void ErrorMgr_error_multiple_substitution(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Multiple substitution for ", n);
}
void ErrorMgr_error_div_by_zero(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Division by zero: ", n);
}
void ErrorMgr_error_div_by_nonconst(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Division by non constant expression: ", n);
}
void ErrorMgr_error_mod_by_nonword(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Division by non word expression: ", n);
}
void ErrorMgr_type_error(ErrorMgr_ptr self, node_ptr n) {
  located_nformat(self, "type error: value = %N", n);
}
void ErrorMgr_range_error(ErrorMgr_ptr self, node_ptr value, node_ptr var) {
  located_nformat(self, "cannot assign value %N to variable %N", value, var);
}
// Prints the same text as ErrorMgr_range_error but returns, so the assignment can go on.
void ErrorMgr_range_warning(ErrorMgr_ptr self, node_ptr value, node_ptr var) {
  StreamMgr_print_error(self->streams, "Warning: ");
  StreamMgr_nprint_error(self->streams, wff_printer(self), "cannot assign value %N to variable %N",
                         value, var);
  StreamMgr_print_error(self->streams, "\n");
}
void ErrorMgr_error_multiple_assignment(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "multiply assigned: ", n);
}
void ErrorMgr_error_empty_range(ErrorMgr_ptr self, node_ptr n, int low, int high) {
  // Large enough for the extremes: 17 characters, two integers of up to 11, 2 dots and 5 for the
  // ending make 46, plus the terminator.
  char buf[96];
  snprintf(buf, sizeof buf, "empty range type %d..%d for ", low, high);
  located_node(self, buf, n);
}
// The range is printed before the node and the limit after it, so two buffers are needed. The
// longer text, the tail, takes at most 59 characters.
void ErrorMgr_error_range_too_wide(ErrorMgr_ptr self, node_ptr n, int low, int high, int limit) {
  char buf[96];
  snprintf(buf, sizeof buf, "range type %d..%d for ", low, high);
  char after[96];
  snprintf(after, sizeof after, " is too wide to encode: it has more than %d values", limit);
  located_node(self, buf, n, after);
}
void ErrorMgr_error_array_too_wide(ErrorMgr_ptr self, node_ptr n, int low, int high, int limit) {
  char buf[96];
  snprintf(buf, sizeof buf, "array index range %d..%d for ", low, high);
  char after[96];
  snprintf(after, sizeof after, " is too wide to encode: it has more than %d elements", limit);
  located_node(self, buf, n, after);
}
// One of the reporters that use located_exit_node, so the message ends without the enclosing
// definitions.
void ErrorMgr_error_not_word_wsizeof(ErrorMgr_ptr self, node_ptr n) {
  located_exit_node(self, "sizeof operator applied to a non-word operand: ", n);
}
void ErrorMgr_error_not_constant_extend_width(ErrorMgr_ptr self, node_ptr n) {
  located_exit_node(self, "extend expression with non constant size specifier: ", n);
}
void ErrorMgr_error_not_constant_resize_width(ErrorMgr_ptr self, node_ptr n) {
  located_exit_node(self, "resize expression with non constant size specifier: ", n);
}
void ErrorMgr_error_not_constant_wtoint(ErrorMgr_ptr self, node_ptr n) {
  located_exit_node(self, "toint expression with non constant argument: ", n);
}
void ErrorMgr_error_not_constant_width_of_word_type(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "the width of a word variable ", n, " is not a constant");
}
void ErrorMgr_error_not_constant_width_of_word_array_type(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "at least one of the width of the Word Array variable ", n,
               " is not a constant");
}
void ErrorMgr_error_not_constant_width_of_array_type(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "at least one of the width of the Array variable ", n, " is not a constant");
}
void ErrorMgr_error_not_constant_number_expression(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "the expression ", n, " is not a constant number expression");
}
void ErrorMgr_error_wrong_word_operand(ErrorMgr_ptr self, const char* msg, node_ptr n) {
  ErrorMgr_start_parsing_err(self);
  // The message ends its line here, so the offending expression starts on a line of its own.
  StreamMgr_print_error(self->streams, "Error: %s\n", msg);
  print_node_err(self, n);
  ErrorMgr_finish_parsing_err(self);
}
void ErrorMgr_error_assign_both(ErrorMgr_ptr self, node_ptr v, node_ptr v1, int lineno,
                                int lineno2) {
  tarvo_yylineno = lineno;
  ErrorMgr_start_parsing_err(self);
  StreamMgr_print_error(self->streams, "assigned ");
  print_node_err(self, v);
  StreamMgr_print_error(self->streams, ", line %d: assigned ", lineno2);
  print_node_err(self, v1);
  ErrorMgr_finish_parsing_err(self);
}
void ErrorMgr_error_unknown_var_in_order_file(ErrorMgr_ptr self, node_ptr n) {
  located_nformat(self, "unknown variable in order file :%N", n);
}
void ErrorMgr_warning_variable_not_declared(ErrorMgr_ptr self, node_ptr n) {
  framed_node_warning(self, "The variable: ", n,
                      "\nhas not been declared in the source file,\n"
                      "but it appear in the input ordering file.\n"
                      "Ignoring it.\n");
}
void ErrorMgr_warning_missing_variable(ErrorMgr_ptr self, node_ptr n) {
  framed_node_warning(self, "The variable: ", n,
                      "\nhas not been specified in the ordering file.\n"
                      "It has been positioned at the end of the ordering.\n");
}
// One variable or several: the list is printed, each name followed by a blank.
void ErrorMgr_warning_missing_variables(ErrorMgr_ptr self, NodeList_ptr vars) {
  // Picks singular or plural wording; an empty list would get the plural.
  const bool one = NodeList_get_length(vars) == 1;
  flush_both(self);
  StreamMgr_print_error(self->streams, one ? "\n********   WARNING   ********\nThe variable: "
                                           : "\n********   WARNING   ********\nThe variables: ");
  // The list is printed directly to the FILE below, so text still held by the stream manager must
  // go out first to keep the order.
  StreamMgr_flush_streams(self->streams);
  NodeList_print_nodes(vars, wff_printer(self), err_file(self));
  if (one) {
    StreamMgr_print_error(self->streams,
                          "\nhas not been specified in the ordering file.\n"
                          "It has been positioned at the end of the ordering.\n");
  } else {
    StreamMgr_print_error(self->streams,
                          "\nhave not been specified in the ordering file.\n"
                          "They have been positioned at the end of the ordering.\n");
  }
  StreamMgr_print_error(self->streams, "******** END WARNING ********\n");
}
void ErrorMgr_error_var_appear_twice_in_order_file(ErrorMgr_ptr self, node_ptr n) {
  located_nformat(self, "variable appears twice in order file:%N", n);
}
void ErrorMgr_warning_var_appear_twice_in_order_file(ErrorMgr_ptr self, node_ptr n) {
  flush_both(self);
  StreamMgr_print_error(self->streams, "\n********   WARNING   ********\n");
  StreamMgr_nprint_error(self->streams, wff_printer(self), "variable appears twice in order file:%N",
                         n);
}
void ErrorMgr_warning_id_appears_twice_in_idlist_file(ErrorMgr_ptr self, node_ptr n) {
  flush_both(self);
  StreamMgr_print_error(self->streams, "\n********   WARNING   ********\n");
  StreamMgr_nprint_error(self->streams, wff_printer(self), "ID appears twice in id list file :%N\n",
                         n);
}
void ErrorMgr_error_var_not_in_order_file(ErrorMgr_ptr self, node_ptr n) {
  located_nformat(self, "not in order file: %N", n);
}
void ErrorMgr_error_not_proper_number(ErrorMgr_ptr self, const char* op, node_ptr n) {
  char buf[256];
  // Cuts an operator name that is too long instead of overrunning the buffer.
  snprintf(buf, sizeof buf, "not suitable constant for operator '%s' : ", op);
  located_node(self, buf, n);
}
// Written out by hand because located_node has room for a single node.
void ErrorMgr_error_not_proper_numbers(ErrorMgr_ptr self, const char* op, node_ptr a, node_ptr b) {
  ErrorMgr_start_parsing_err(self);
  StreamMgr_print_error(self->streams, "not suitable constants for operator '%s' : ", op);
  print_node_err(self, a);
  StreamMgr_print_error(self->streams, " and ");
  print_node_err(self, b);
  ErrorMgr_finish_parsing_err(self);
}
void ErrorMgr_error_ambiguous(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "\"", n, "\" ambiguous");
}
void ErrorMgr_error_undefined(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "\"", n, "\" undefined");
}
void ErrorMgr_error_shadowing(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "multiple declaration of identifier (previously declared as parameter): ", n);
}
void ErrorMgr_error_redefining(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "multiple declaration of identifier: ", n);
}
void ErrorMgr_error_redefining_operational_symbol(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "operational symbol \"", n, "\" is redefined by a user");
}
void ErrorMgr_error_redefining_input_var(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "redefining or assigning input variable \"", n, "\"");
}
void ErrorMgr_error_reassigning(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "variable is assigned more than once: ", n);
}
void ErrorMgr_error_assign_input_var(ErrorMgr_ptr self, node_ptr n) {
  // No breaks are needed, as located_node does not return. For the SMALLINIT and NEXT forms the
  // variable is the first child, so the message names the variable itself and not the wrapped
  // form. The node must not be NULL.
  switch (node_get_type(n)) {
    case SMALLINIT:
      located_node(self, "illegal assignment of initial value to input variable \"", car(n), "\"");
    case NEXT:
      located_node(self, "illegal assignment of next value to input variable \"", car(n), "\"");
    default:
      located_node(self, "illegal assignment of value to input variable \"", n, "\"");
  }
}
void ErrorMgr_error_assign_frozen_var(ErrorMgr_ptr self, node_ptr n) {
  // A NEXT node is unwrapped to the variable inside it; other nodes are printed as they are.
  located_node(self, "illegal assignment to frozen variable \"",
               node_get_type(n) == NEXT ? car(n) : n,
               "\". Assignment of an initial value only is allowed.");
}
void ErrorMgr_error_assign_expected_var(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "A variable is expected in left-hand-side of assignment:\n", n);
}
void ErrorMgr_error_circular(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "recursively defined: ", n);
}
void ErrorMgr_error_invalid_subrange(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Invalid subrange: ", n);
}
void ErrorMgr_error_invalid_bool_cast(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Invalid boolean cast (Expected word1, boolean or integer expression): ", n);
}
void ErrorMgr_error_out_of_bounds_word_toint_cast(ErrorMgr_ptr self, node_ptr n) {
  located_node(self,
               "Invalid word to int cast. (Max word width is 32 for signed words, 31 for "
               "unsigned words): ",
               n);
}
void ErrorMgr_error_invalid_toint_cast(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Invalid integer cast (Expected word, boolean or integer expression): ", n);
}
void ErrorMgr_error_invalid_count_operator(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Expected boolean expressions in count operator: ", n);
}
void ErrorMgr_error_invalid_enum_value(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Invalid enumerative value: ", n);
}
void ErrorMgr_error_game_definition_contains_input_vars(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "The game difinition contains an input variable: ", n);
}
void ErrorMgr_error_assign_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "Assignment of ", n, " contains input variables, which is not allowed.");
}
void ErrorMgr_error_next_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "\"next\" expression contains input variables:\n", n);
}
void ErrorMgr_error_invar_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "INVAR expression contains input variables:\n", n);
}
void ErrorMgr_error_init_exp_contains_input_vars(ErrorMgr_ptr self, node_ptr n) {
  located_node(self, "INIT expression contains input variables:\n", n);
}
void ErrorMgr_error_second_player_var(ErrorMgr_ptr self, node_ptr n) {
  located_node(self,
               "Prohibited use of a variable of the second player in the expressions of the "
               "first player : ",
               n);
}
void ErrorMgr_error_second_player_next_var(ErrorMgr_ptr self, node_ptr n) {
  located_node(self,
               "Prohibited use of a (next-state) variable of the second player in the "
               "expressions of the first player : ",
               n);
}
// Returns after printing, so the caller can still store the property; index is the position
// announced to the user.
void ErrorMgr_warning_psl_not_supported_feature(ErrorMgr_ptr self, node_ptr n, int index) {
  flush_both(self);
  StreamMgr_print_error(self->streams, "\n********   WARNING   ********\n");
  StreamMgr_print_error(self->streams, "The following PSL property:\n");
  print_node_err(self, n);
  StreamMgr_print_error(self->streams, "\nrequires features that are not yet available.\n");
  StreamMgr_print_error(self->streams,
                        "The property will be inserted in the properties database at index "
                        "%d,\n",
                        index);
  StreamMgr_print_error(self->streams,
                        "but the user will be not allowed to perform any model checking on it.\n");
  StreamMgr_print_error(self->streams,
                        "Furthermore, no type nor definitions checking will be performed\non "
                        "this property.\n");
  StreamMgr_print_error(self->streams, "******** END WARNING ********\n");
}
void ErrorMgr_error_bmc_invalid_k_l(ErrorMgr_ptr self, int k, int l) {
  char loop[16];
  // The loop value is converted to text first, so the message shows it in the form used by the
  // bounded model checking code and not as a raw integer.
  Bmc_Utils_ConvertLoopFromInteger(l, loop, sizeof loop);
  StreamMgr_print_error(self->streams, "Error: length=%d and loopback=%s are not compatible.\n", k,
                        loop);
}

node_ptr ErrorMgr_failure_make(ErrorMgr_ptr self, const char* msg, int kind, int lineno) {
  NodeMgr_ptr nodes = node_mgr(self);
  // The left child of COLON is an interned string cast to node_ptr, not a node, so code that walks
  // trees must not descend into it.
  auto* text = reinterpret_cast<node_ptr>(UStringMgr_find_string(self->strings, msg));
  node_ptr colon = NodeMgr_find_node(nodes, COLON, text, NODE_FROM_INT(kind));
  return NodeMgr_find_node(nodes, FAILURE, colon, NODE_FROM_INT(lineno));
}

const char* ErrorMgr_failure_get_msg(ErrorMgr_ptr, node_ptr failure) {
  if (!is_failure(failure)) return "Unknown";
  // Undoes the packing: the first car reaches COLON, the second the interned text. The returned
  // text belongs to the string manager and must not be freed.
  return UStringMgr_get_string_text(reinterpret_cast<string_ptr>(car(car(failure))));
}

int ErrorMgr_failure_get_kind(ErrorMgr_ptr, node_ptr failure) {
  // The answer for NULL or a node of another type, matching the "Unknown" text of
  // ErrorMgr_failure_get_msg.
  if (!is_failure(failure)) return 3;
  return NODE_TO_INT(cdr(car(failure)));
}

// Reads the right child without a type check, so callers must pass a real FAILURE node.
int ErrorMgr_failure_get_lineno(ErrorMgr_ptr, node_ptr failure) {
  return NODE_TO_INT(cdr(failure));
}

void ErrorMgr_report_failure_node(ErrorMgr_ptr self, node_ptr failure) {
  // Moves the global line to where the failure was made, since by now the parser's own position is
  // unrelated. It has to happen before the prefix is printed.
  tarvo_yylineno = ErrorMgr_failure_get_lineno(self, failure);
  ErrorMgr_start_parsing_err(self);
  StreamMgr_print_error(self->streams, "%s\n", ErrorMgr_failure_get_msg(self, failure));
  ErrorMgr_finish_parsing_err(self);
}

// The gentle counterpart of ErrorMgr_report_failure_node: it prints line and message, then
// returns, leaving tarvo_yylineno as it was.
void ErrorMgr_warning_failure_node(ErrorMgr_ptr self, node_ptr failure) {
  StreamMgr_print_error(self->streams, "WARNING: line: %d: %s\n",
                        ErrorMgr_failure_get_lineno(self, failure),
                        ErrorMgr_failure_get_msg(self, failure));
}

// Takes just the line from the failure; the wording is fixed here, and the failure's own message
// is not shown. The two warnings below work the same way, and all three return.
void ErrorMgr_warning_case_not_exhaustive(ErrorMgr_ptr self, node_ptr failure) {
  StreamMgr_print_error(
      self->streams,
      "Warning: at line %d CASE expression might contain not exhaustive conditions.\n"
      "Use the BDD-based engine to check all CASEs as current version cannot check\n"
      "exhaustivity of boolean CASEs by using Bounded Model Checking.\n\n",
      ErrorMgr_failure_get_lineno(self, failure));
}

void ErrorMgr_warning_possible_div_by_zero(ErrorMgr_ptr self, node_ptr failure) {
  StreamMgr_print_error(self->streams,
                        "Warning: at line %d expression might contain a division by zero.\n\n",
                        ErrorMgr_failure_get_lineno(self, failure));
}

void ErrorMgr_warning_possible_array_out_of_bounds(ErrorMgr_ptr self, node_ptr failure) {
  StreamMgr_print_error(
      self->streams,
      "Warning: at line %d expression might result in array subscripting out of bounds.\n\n",
      ErrorMgr_failure_get_lineno(self, failure));
}
