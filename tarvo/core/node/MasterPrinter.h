// Master printers: a master walker whose registered printer walkers each
// print one range of node types, plus the current output target and a small
// layout engine that counts columns and indents continuation lines.
//
// Output targets ("stream kinds"):
//   0 default (the output stream)  1 output stream  2 error stream
//   3 the printer's own text buffer  4 a caller's FILE  5 a caller's function
// Each entry point switches the kind and does not restore it afterwards.
//
// Indentation: master_printer_indent pushes the current column; every "\n"
// written until the matching master_printer_deindent starts the next line
// at the pushed column.
#ifndef TARVO_CORE_NODE_MASTERPRINTER_H
#define TARVO_CORE_NODE_MASTERPRINTER_H

#include <cstdio>

#include "tarvo/core/node/NodeWalker.h"

typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

enum StreamType {
  STREAM_TYPE_DEFAULT = 0,
  STREAM_TYPE_STDOUT = 1,
  STREAM_TYPE_STDERR = 2,
  STREAM_TYPE_STRING = 3,
  STREAM_TYPE_FILE = 4,
  STREAM_TYPE_FUNCTION = 5,
};

// Output function of kind 5: called with each piece of text; nonzero on success.
typedef int (*StreamTypeFunction)(const char* text, void* arg);

// Target record of kinds 4 (file) and 5 (function, argument).
typedef union StreamTarget {
  FILE* file;
  struct {
    StreamTypeFunction func;
    void* argument;
  } function;
} StreamTarget;

#define MASTER_PRINTER(x) ((MasterPrinter_ptr)(x))

MasterPrinter_ptr MasterPrinter_create(TarvoEnv_ptr env);
// Destroy with MasterNodeWalker_destroy (the walkers go with it).

void MasterPrinter_set_stream_type(MasterPrinter_ptr self, int kind, const StreamTarget* target);
int MasterPrinter_get_stream_type(const MasterPrinter_ptr self);
void MasterPrinter_reset_stream(MasterPrinter_ptr self, int initial_column);
void MasterPrinter_close_stream(MasterPrinter_ptr self);
int MasterPrinter_flush_stream(MasterPrinter_ptr self);
// Writes text with layout; nonzero on success.
int MasterPrinter_print_string(MasterPrinter_ptr self, const char* text);
// The text buffer (kind 3), owned by the printer; valid until the next write or reset.
const char* MasterPrinter_get_streamed_string(const MasterPrinter_ptr self);
int MasterPrinter_print_node(MasterPrinter_ptr self, node_ptr node);
// Current column on the current output line.
int MasterPrinter_get_column(const MasterPrinter_ptr self);

int master_printer_print_node(MasterPrinter_ptr self, node_ptr node, int priority);
int master_printer_indent(MasterPrinter_ptr self);
int master_printer_deindent(MasterPrinter_ptr self);

/* ------------------------------------------------------ everyday entries */

int print_node(MasterPrinter_ptr printer, FILE* out, node_ptr node);
int print_node_indent_at(MasterPrinter_ptr printer, FILE* out, node_ptr node, int column);
int print_node_indent(MasterPrinter_ptr printer, FILE* out, node_ptr node);
// Newly allocated text (caller frees with free), or NULL when printing failed.
char* sprint_node(MasterPrinter_ptr printer, node_ptr node);
char* sprint_node_indent_at(MasterPrinter_ptr printer, node_ptr node, int column);
char* sprint_node_indent(MasterPrinter_ptr printer, node_ptr node);

void debug_print_node(TarvoEnv_ptr env, node_ptr node);
void debug_print_sexp(TarvoEnv_ptr env, node_ptr node);
void debug_print_node_type(TarvoEnv_ptr env, node_ptr node);

#endif
