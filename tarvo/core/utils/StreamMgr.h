// Per-environment streams: the output stream (standard output at start), the
// error stream (standard error) and the input FILE (standard input). Commands
// redirect the output stream to a file or pipe and restore it afterwards.
#pragma once
#include <cstdarg>
#include <cstdio>

struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;
typedef struct OStream_TAG* OStream_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;

StreamMgr_ptr StreamMgr_create();
void StreamMgr_destroy(StreamMgr_ptr self);
void Stream_init(TarvoEnv_ptr env);
void Stream_quit(TarvoEnv_ptr env);

void StreamMgr_set_output_stream(StreamMgr_ptr self, FILE* f);
void StreamMgr_set_error_stream(StreamMgr_ptr self, FILE* f);
void StreamMgr_set_input_stream(StreamMgr_ptr self, FILE* f);
FILE* StreamMgr_reset_output_stream(StreamMgr_ptr self);
FILE* StreamMgr_reset_error_stream(StreamMgr_ptr self);
// Puts a sink (the null device) in place of the stream and returns the file
// it replaces; setting that file back closes the sink. Unlike a detached
// stream, a sink takes the reports that write to the stream's file itself.
FILE* StreamMgr_silence_output_stream(StreamMgr_ptr self);
FILE* StreamMgr_silence_error_stream(StreamMgr_ptr self);
FILE* StreamMgr_get_output_stream(const StreamMgr_ptr self);
FILE* StreamMgr_get_error_stream(const StreamMgr_ptr self);
FILE* StreamMgr_get_input_stream(const StreamMgr_ptr self);
OStream_ptr StreamMgr_get_output_ostream(const StreamMgr_ptr self);
OStream_ptr StreamMgr_get_error_ostream(const StreamMgr_ptr self);

void StreamMgr_print_output(StreamMgr_ptr self, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void StreamMgr_print_error(StreamMgr_ptr self, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// A finished text printed as if it were the format (OStream_print_text).
void StreamMgr_print_output_text(StreamMgr_ptr self, const char* text);
void StreamMgr_print_error_text(StreamMgr_ptr self, const char* text);
void StreamMgr_nprint_output(StreamMgr_ptr self, MasterPrinter_ptr printer, const char* fmt, ...);
void StreamMgr_nprint_error(StreamMgr_ptr self, MasterPrinter_ptr printer, const char* fmt, ...);
void StreamMgr_flush_streams(StreamMgr_ptr self);

void StreamMgr_inc_indent_size(StreamMgr_ptr self);
void StreamMgr_dec_indent_size(StreamMgr_ptr self);
void StreamMgr_reset_indent_size(StreamMgr_ptr self);
void StreamMgr_set_indent_size(StreamMgr_ptr self, int level);
int StreamMgr_get_indent_size(const StreamMgr_ptr self);

// The stream manager of an environment (key "+\"_stream_mgr").
StreamMgr_ptr StreamMgr_of(TarvoEnv_ptr env);
