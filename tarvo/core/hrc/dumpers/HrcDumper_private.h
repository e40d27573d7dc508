// Record layouts of the hierarchy dumpers, for the classes that derive from
// them. Every piece of text goes through hrc_dumper_write, which writes the
// indentation first when the stream is at a line start.
#pragma once

#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/utils/EnvObject.h"

typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

struct HrcDumper_TAG : EnvObject_TAG {
  MasterPrinter_ptr printer;  // the environment's "+(_wff_printer"
  FILE* fout;
  bool use_indentation;       // true
  int indent;                 // level, 0
  size_t indent_size;         // blanks per level, 4
  bool indent_pending;        // at a line start
  unsigned columns;           // width of header rules, 79
  bool use_mod_suffix;        // false

  // Virtual operations.
  void (*dump_snippet)(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);
  void (*dump_comment)(HrcDumper_ptr self, const char* text);
  void (*dump_header)(HrcDumper_ptr self, const char* text);
  void (*dump_node)(HrcDumper_ptr self, node_ptr node);
  void (*dump_var_type)(HrcDumper_ptr self, node_ptr type);
  void (*dump_annotations)(HrcDumper_ptr self);
};

struct HrcDumperSmv_TAG : HrcDumper_TAG {};
struct HrcDumperXml_TAG : HrcDumper_TAG {};
struct HrcDumperDebug_TAG : HrcDumper_TAG {};

void hrc_dumper_init(HrcDumper_ptr self, TarvoEnv_ptr env, FILE* fout);
void hrc_dumper_deinit(HrcDumper_ptr self);
void hrc_dumper_finalize(Object_ptr object, void* arg);
void hrc_dumper_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);
void hrc_dumper_dump_comment(HrcDumper_ptr self, const char* text);
void hrc_dumper_dump_header(HrcDumper_ptr self, const char* text);
void hrc_dumper_dump_node(HrcDumper_ptr self, node_ptr node);
void hrc_dumper_dump_var_type(HrcDumper_ptr self, node_ptr type);
void hrc_dumper_dump_annotations(HrcDumper_ptr self);

void hrc_dumper_smv_init(HrcDumperSmv_ptr self, TarvoEnv_ptr env, FILE* fout);
void hrc_dumper_smv_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);
void hrc_dumper_smv_dump_comment(HrcDumper_ptr self, const char* text);
void hrc_dumper_smv_dump_header(HrcDumper_ptr self, const char* text);
void hrc_dumper_smv_dump_annotations(HrcDumper_ptr self);
void hrc_dumper_xml_dump_comment(HrcDumper_ptr self, const char* text);
void hrc_dumper_xml_init(HrcDumperXml_ptr self, TarvoEnv_ptr env, FILE* fout);
void hrc_dumper_xml_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);
// The node's text with the XML special characters escaped.
void hrc_dumper_xml_dump_escaped_node(HrcDumper_ptr self, node_ptr node);
// Derived classes add nothing of their own to release: both end as the base.
void hrc_dumper_smv_deinit(HrcDumperSmv_ptr self);
void hrc_dumper_xml_deinit(HrcDumperXml_ptr self);
void hrc_dumper_debug_init(HrcDumperDebug_ptr self, TarvoEnv_ptr env, FILE* fout);
void hrc_dumper_debug_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);

// Writes the indentation when due, then the text.
void hrc_dumper_write(HrcDumper_ptr self, const char* text);
// Writes the indentation when the stream is at a line start (once per line).
void hrc_dumper_dump_indent(HrcDumper_ptr self);
void hrc_dumper_printf(HrcDumper_ptr self, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
void hrc_dumper_nl(HrcDumper_ptr self);
// The node as the dumper's printer prints it (a new string, freed by caller).
char* hrc_dumper_sprint_node(HrcDumper_ptr self, node_ptr node);
