// Trace printing options.
#include "tarvo/core/trace/TraceOpt.h"

#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

// Holds the settings for one trace printing and hands them out through plain getters and setters.
// Creation fills in fixed defaults, and the environment variant then overrides the define flags,
// the hiding prefix and the regular expression. The object owns its stream wrapper, the compiled
// expression and any copied prefix, which destruction releases.
struct TraceOpt_TAG {
  StreamMgr_ptr streams;
  bool obfuscate;
  bool show_defines;
  bool show_defines_with_next;
  unsigned from_here;
  unsigned to_here;
  OStream_ptr out;
  // The prefix is either the option's own text (borrowed) or a copy.
  const char* hiding_prefix;
  char* owned_prefix;
  regex_t* regexp;
};

TraceOpt_ptr TraceOpt_create(StreamMgr_ptr streams) {
  TraceOpt_ptr self = new TraceOpt_TAG();
  self->streams = streams;
  self->obfuscate = false;
  self->show_defines = true;
  self->show_defines_with_next = true;
  self->from_here = 0;
  self->to_here = 0;
  self->out = OStream_create(StreamMgr_get_output_stream(streams));
  self->hiding_prefix = nullptr;
  self->owned_prefix = nullptr;
  self->regexp = nullptr;
  return self;
}

TraceOpt_ptr TraceOpt_create_from_env(TarvoEnv_ptr env) {
  TraceOpt_ptr self = TraceOpt_create(StreamMgr_of(env));
  OptsHandler_ptr opts = OptsHandler_of(env);
  self->show_defines = opt_show_defines_in_traces(opts);
  self->show_defines_with_next = opt_backward_comp(opts) ? false : opt_show_defines_with_next(opts);
  // Borrowed from the option, not copied: owned_prefix stays null, so destruction does not free
  // the option's text.
  self->hiding_prefix = opt_traces_hiding_prefix(opts);
  const char* pattern = opt_traces_regexp(opts);
  if (pattern != nullptr) {
    self->regexp = new regex_t;
    // Extended syntax makes a pattern such as "a|b" an alternation. With REG_NOSUB a match answers
    // only yes or no, so callers get no match offsets.
    const int rc = regcomp(self->regexp, pattern, REG_EXTENDED | REG_NOSUB);
    if (rc != 0) {
      char msg[512];
      // regerror reads the regex_t, so it must run before the delete. It cuts the text to fit msg,
      // terminator included.
      regerror(rc, self->regexp, msg, sizeof(msg));
      delete self->regexp;
      // A non-null regexp always means a compiled pattern; TraceOpt_destroy relies on this when it
      // calls regfree.
      self->regexp = nullptr;
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: processing regular expression: %s",
                              "tarvo/core/trace/TraceOpt", __LINE__, "trace_opt_update_from_env", msg);
    }
  }
  return self;
}

void TraceOpt_destroy(TraceOpt_ptr self) {
  OStream_destroy_safe(self->out);
  if (self->regexp != nullptr) {
    // regfree releases only what regcomp allocated inside the struct; the struct itself came from
    // new and needs the delete.
    regfree(self->regexp);
    delete self->regexp;
  }
  FREE(self->owned_prefix);
  delete self;
}

bool TraceOpt_obfuscate(const TraceOpt_ptr self) { return self->obfuscate; }
void TraceOpt_set_obfuscate(TraceOpt_ptr self, bool obfuscate) { self->obfuscate = obfuscate; }
unsigned TraceOpt_from_here(const TraceOpt_ptr self) { return self->from_here; }
void TraceOpt_set_from_here(TraceOpt_ptr self, unsigned index) { self->from_here = index; }
unsigned TraceOpt_to_here(const TraceOpt_ptr self) { return self->to_here; }
void TraceOpt_set_to_here(TraceOpt_ptr self, unsigned index) { self->to_here = index; }
bool TraceOpt_show_defines(const TraceOpt_ptr self) { return self->show_defines; }
void TraceOpt_set_show_defines(TraceOpt_ptr self, bool show) { self->show_defines = show; }
bool TraceOpt_show_defines_with_next(const TraceOpt_ptr self) { return self->show_defines_with_next; }
void TraceOpt_set_show_defines_with_next(TraceOpt_ptr self, bool show) { self->show_defines_with_next = show; }
const char* TraceOpt_hiding_prefix(const TraceOpt_ptr self) { return self->hiding_prefix; }

// Copies the text, so the caller may release its own afterwards. A null prefix clears the setting.
// A pointer obtained earlier from TraceOpt_hiding_prefix dangles if it referred to the previous
// copy.
void TraceOpt_set_hiding_prefix(TraceOpt_ptr self, const char* prefix) {
  FREE(self->owned_prefix);
  self->owned_prefix = prefix != nullptr ? util_strsav(prefix) : nullptr;
  self->hiding_prefix = self->owned_prefix;
}

// Null when no pattern is set; otherwise still owned by the options, so callers must not free it.
regex_t* TraceOpt_regexp(const TraceOpt_ptr self) { return self->regexp; }
OStream_ptr TraceOpt_output_stream(const TraceOpt_ptr self) { return self->out; }

// The wrapper itself is kept, so a pointer from TraceOpt_output_stream stays valid across the
// switch.
void TraceOpt_set_output_stream(TraceOpt_ptr self, FILE* out) {
  OStream_reset_stream(self->out);
  OStream_set_stream(self->out, out);
}
