// Output streams with indentation and the node-aware printf.
// An OStream wraps a FILE (or nothing, which drops all output) and writes two
// blanks per indentation level at the start of every line. "%N" prints an
// expression node through a master printer (sprint_node).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

typedef struct OStream_TAG* OStream_ptr;

OStream_ptr OStream_create(FILE* stream);
OStream_ptr OStream_create_file(const char* path, bool append);
OStream_ptr OStream_copy(const OStream_ptr self);
FILE* OStream_get_stream(const OStream_ptr self);
void OStream_destroy(OStream_ptr self);
void OStream_destroy_safe(OStream_ptr self);

void OStream_printf(OStream_ptr self, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void OStream_vprintf(OStream_ptr self, const char* fmt, va_list args);
void OStream_nprintf(OStream_ptr self, MasterPrinter_ptr printer, const char* fmt, ...);
void OStream_nvprintf(OStream_ptr self, MasterPrinter_ptr printer, const char* fmt, va_list args);
void OStream_flush(OStream_ptr self);

void OStream_inc_indent_size(OStream_ptr self);
void OStream_dec_indent_size(OStream_ptr self);
void OStream_reset_indent_size(OStream_ptr self);
void OStream_set_indent_size(OStream_ptr self, int level);
int OStream_get_indent_size(const OStream_ptr self);
void OStream_set_split_newline(OStream_ptr self, bool split);
void OStream_set_stream(OStream_ptr self, FILE* stream);
FILE* OStream_reset_stream(OStream_ptr self);
// Whether the next text starts a line (and gets the indentation). A caller
// that sends output elsewhere for a while puts the state back afterwards.
bool OStream_is_at_line_start(const OStream_ptr self);
void OStream_set_at_line_start(OStream_ptr self, bool at_start);
// Writes a finished text (a message or log line built elsewhere) as if it
// were the format itself: each of its newlines ends a line, so every line of
// it starts at the indentation. Unlike "%s", it never reads "%" in the text.
void OStream_print_text(OStream_ptr self, const char* text);

// Node-aware printf on plain FILEs and buffers ("%N" takes a node pointer).
int UtilsIO_node_vfprintf(MasterPrinter_ptr printer, FILE* out, const char* fmt, va_list args);
int UtilsIO_node_fprintf(MasterPrinter_ptr printer, FILE* out, const char* fmt, ...);
int UtilsIO_node_vsnprintf(MasterPrinter_ptr printer, char* buf, size_t size, const char* fmt,
                           va_list args);
int UtilsIO_node_snprintf(MasterPrinter_ptr printer, char* buf, size_t size, const char* fmt, ...);

// Argument classes of a conversion specification.
enum UtilsIOArgClass { UTILSIO_INT, UTILSIO_LONG, UTILSIO_CHAR, UTILSIO_STRING, UTILSIO_POINTER,
                       UTILSIO_DOUBLE, UTILSIO_LONG_DOUBLE, UTILSIO_NODE };
// Length of the conversion specification at fmt (which points at "%"),
// including the "%" and the conversion character. The length modifier is
// folded into the class: out_class tells what argument the specification takes.
int UtilsIO_get_param_len(const char* fmt, UtilsIOArgClass* out_class, int* out_modifier);

// Turns a node into a new malloc'ed text for "%N". The default is the
// master printer's own (sprint_node); tests may install their own (NULL
// restores the default).
typedef char* (*UtilsIO_node_sprinter)(MasterPrinter_ptr printer, void* node);
void UtilsIO_set_node_sprinter(UtilsIO_node_sprinter fn);
// The master printer's sprinter, behind the default: the node package
// registers it when it makes a master printer, so that it is in place
// whenever there is a printer to print with.
void UtilsIO_set_master_printer_sprinter(UtilsIO_node_sprinter fn);
