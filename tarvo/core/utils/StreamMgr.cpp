// The environment's stream manager: output and error OStreams and the input
// FILE. It owns both OStreams and the input FILE (closed unless stdin).
#include "tarvo/core/utils/StreamMgr.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/interrupt.h"

// Bundles an environment's output, error and input streams and stores the bundle in the
// environment under one fixed key. Stream_init must run before StreamMgr_of can find it, and
// Stream_quit takes it out and destroys it. Printing goes through the two OStreams, which carry
// the indentation, while input stays a plain FILE. The error printers first ask whether an
// interrupt is pending and then stay silent; the output printers do not ask.
struct StreamMgr_TAG {
  OStream_ptr err;
  OStream_ptr out;
  FILE* in;
};

// The leading "+" selects a fixed slot and the quote (code 34) picks slot 34 - 33 = 1. The text
// must agree with ENV_STREAM_MANAGER in its first two characters, or the two would name different
// slots.
static const char* const kStreamKey = "+\"_stream_mgr";

StreamMgr_ptr StreamMgr_create() {
  // The initialisers follow the field order err, out, in; reordering the fields would swap the two
  // OStreams without a type error.
  return new StreamMgr_TAG{OStream_create(stderr), OStream_create(stdout), stdin};
}

void StreamMgr_destroy(StreamMgr_ptr self) {
  OStream_destroy(self->err);
  OStream_destroy(self->out);
  if (self->in != nullptr && self->in != stdin) fclose(self->in);
  delete self;
}

// Call it once per environment: the environment hands back no earlier manager here, so a second
// call would lose the first one.
void Stream_init(TarvoEnv_ptr env) { TarvoEnv_set_value(env, kStreamKey, StreamMgr_create()); }

void Stream_quit(TarvoEnv_ptr env) {
  // Taking the manager out of the environment first means StreamMgr_of answers NULL from here on,
  // and a second Stream_quit finds nothing to destroy.
  auto* mgr = static_cast<StreamMgr_ptr>(TarvoEnv_remove_value(env, kStreamKey));
  if (mgr != nullptr) StreamMgr_destroy(mgr);
}

StreamMgr_ptr StreamMgr_of(TarvoEnv_ptr env) {
  return static_cast<StreamMgr_ptr>(TarvoEnv_get_value(env, kStreamKey));
}

void StreamMgr_set_output_stream(StreamMgr_ptr self, FILE* f) { OStream_set_stream(self->out, f); }
void StreamMgr_set_error_stream(StreamMgr_ptr self, FILE* f) { OStream_set_stream(self->err, f); }
// The FILE it replaces is not closed, so a caller that still needs it must fetch it with
// StreamMgr_get_input_stream beforehand.
void StreamMgr_set_input_stream(StreamMgr_ptr self, FILE* f) { self->in = f; }
FILE* StreamMgr_reset_output_stream(StreamMgr_ptr self) { return OStream_reset_stream(self->out); }
FILE* StreamMgr_reset_error_stream(StreamMgr_ptr self) { return OStream_reset_stream(self->err); }
FILE* StreamMgr_silence_output_stream(StreamMgr_ptr self) {
  // The current file is taken out before the sink goes in, because setting a stream closes the
  // file it replaces and the caller must get this one back still open.
  FILE* f = OStream_reset_stream(self->out);
  OStream_set_stream(self->out, fopen("/dev/null", "w"));
  return f;
}
FILE* StreamMgr_silence_error_stream(StreamMgr_ptr self) {
  FILE* f = OStream_reset_stream(self->err);
  OStream_set_stream(self->err, fopen("/dev/null", "w"));
  return f;
}
FILE* StreamMgr_get_output_stream(const StreamMgr_ptr self) { return OStream_get_stream(self->out); }
FILE* StreamMgr_get_error_stream(const StreamMgr_ptr self) { return OStream_get_stream(self->err); }
FILE* StreamMgr_get_input_stream(const StreamMgr_ptr self) { return self->in; }
OStream_ptr StreamMgr_get_output_ostream(const StreamMgr_ptr self) { return self->out; }
OStream_ptr StreamMgr_get_error_ostream(const StreamMgr_ptr self) { return self->err; }

void StreamMgr_print_output(StreamMgr_ptr self, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  OStream_vprintf(self->out, fmt, args);
  va_end(args);
}

void StreamMgr_print_error(StreamMgr_ptr self, const char* fmt, ...) {
  // While an interrupt ends the running command, the failures it causes on
  // the way out (an engine stopped part way, a command's own failure
  // branch) are not errors of their own: the command says only that it was
  // interrupted.
  if (Cmd_interrupt_pending()) return;
  va_list args;
  va_start(args, fmt);
  OStream_vprintf(self->err, fmt, args);
  va_end(args);
}

void StreamMgr_print_output_text(StreamMgr_ptr self, const char* text) {
  OStream_print_text(self->out, text);
}

void StreamMgr_print_error_text(StreamMgr_ptr self, const char* text) {
  if (Cmd_interrupt_pending()) return;  // as StreamMgr_print_error
  OStream_print_text(self->err, text);
}

void StreamMgr_nprint_output(StreamMgr_ptr self, MasterPrinter_ptr printer, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  OStream_nvprintf(self->out, printer, fmt, args);
  va_end(args);
}

void StreamMgr_nprint_error(StreamMgr_ptr self, MasterPrinter_ptr printer, const char* fmt, ...) {
  if (Cmd_interrupt_pending()) return;  // as StreamMgr_print_error
  va_list args;
  va_start(args, fmt);
  OStream_nvprintf(self->err, printer, fmt, args);
  va_end(args);
}

void StreamMgr_flush_streams(StreamMgr_ptr self) {
  // Error text is flushed before output text.
  OStream_flush(self->err);
  OStream_flush(self->out);
}

// Both streams are indented together, which is what lets StreamMgr_get_indent_size read the output
// stream alone. Changing one OStream's indentation directly would break that agreement.
void StreamMgr_inc_indent_size(StreamMgr_ptr self) {
  OStream_inc_indent_size(self->out);
  OStream_inc_indent_size(self->err);
}
void StreamMgr_dec_indent_size(StreamMgr_ptr self) {
  OStream_dec_indent_size(self->out);
  OStream_dec_indent_size(self->err);
}
void StreamMgr_reset_indent_size(StreamMgr_ptr self) {
  OStream_reset_indent_size(self->out);
  OStream_reset_indent_size(self->err);
}
void StreamMgr_set_indent_size(StreamMgr_ptr self, int level) {
  OStream_set_indent_size(self->out, level);
  OStream_set_indent_size(self->err, level);
}
int StreamMgr_get_indent_size(const StreamMgr_ptr self) { return OStream_get_indent_size(self->out); }
