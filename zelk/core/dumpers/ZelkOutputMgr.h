// Output of one contract command: the chosen format (text, XML with text,
// XML only), the output file and, for the XML formats, the text writer of
// the result document with its envelope; and the base of the check-result
// dumpers, which opens and closes one result element per check and switches
// the default trace plug-in so that counterexamples follow the format.
#pragma once

#include <cstdio>

#include <libxml/xmlIO.h>
#include <libxml/xmlwriter.h>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;

enum { ZELK_OUTPUT_TEXT = 1, ZELK_OUTPUT_XML = 2, ZELK_OUTPUT_XML_NO_TEXT = 3 };

typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;

ZelkOutputMgr_ptr ZelkOutputMgr_create(TarvoEnv_ptr env, int format);
void ZelkOutputMgr_destroy(ZelkOutputMgr_ptr self);
void ZelkOutputMgr_set_output_filename(ZelkOutputMgr_ptr self, const char* name);
// Opens the output file (written completely or not at all); an output file
// that cannot be created leaves through the error manager after a message.
int ZelkOutputMgr_begin(ZelkOutputMgr_ptr self);
// 0 once everything reached the output file; 1 after the message of a
// write or close that failed (the file named by -o is left as it was).
int ZelkOutputMgr_end(ZelkOutputMgr_ptr self);
// ZelkOutputMgr_end, leaving through the error manager when it fails.
void ZelkOutputMgr_end_or_leave(ZelkOutputMgr_ptr self);
int ZelkOutputMgr_get_format(const ZelkOutputMgr_ptr self);
StreamMgr_ptr ZelkOutputMgr_get_stream_mgr(const ZelkOutputMgr_ptr self);
xmlTextWriterPtr ZelkOutputMgr_get_xml_writer(const ZelkOutputMgr_ptr self);
FILE* ZelkOutputMgr_get_output_stream(const ZelkOutputMgr_ptr self);
// Whether the format prints the text lines (text, and XML with text).
bool ZelkOutputMgr_has_text(const ZelkOutputMgr_ptr self);
bool ZelkOutputMgr_has_xml(const ZelkOutputMgr_ptr self);

// An output buffer writing into an open file that freeing never closes;
// none for no file.
xmlOutputBufferPtr crr_xmlOutputBuffer_create_from_FILE(FILE* file, xmlCharEncodingHandlerPtr encoder);
int crr_xmlFileWrite(void* file, const char* bytes, int length);

/* Check dumpers. A derived dumper embeds this record first. */
typedef struct ZelkCheckDumper_TAG* ZelkCheckDumper_ptr;
typedef void (*ZelkCheckDumperBeginAction)(ZelkCheckDumper_ptr self, void* arg);
typedef void (*ZelkCheckDumperAction)(ZelkCheckDumper_ptr self);

struct ZelkCheckDumper_TAG {
  int saved_default_plugin;
  int open_results;
  TarvoEnv_ptr env;            // not owned
  ZelkOutputMgr_ptr output;    // not owned
  ZelkCheckDumperBeginAction begin_action;
  ZelkCheckDumperAction end_action;
  ZelkCheckDumperAction set_default_trace_plugin;
  ZelkCheckDumperAction restore_default_trace_plugin;
};
#define ZELK_CHECK_DUMPER(x) ((ZelkCheckDumper_ptr)(x))

void zelk_check_dumper_init(ZelkCheckDumper_ptr self, TarvoEnv_ptr env, ZelkOutputMgr_ptr output);
void zelk_check_dumper_deinit(ZelkCheckDumper_ptr self);
void zelk_check_dumper_no_action_begin(ZelkCheckDumper_ptr self, void* arg);
void zelk_check_dumper_no_action_end(ZelkCheckDumper_ptr self);
void zelk_check_dumper_set_default_trace_plugin(ZelkCheckDumper_ptr self);
// The base operation that derived dumpers must replace: calling it is an
// internal error.
void zelk_check_dumper_restore_default_trace_plugin(ZelkCheckDumper_ptr self);
// Puts back the plug-in saved by the set-default operation.
void zelk_check_dumper_restore_saved_trace_plugin(ZelkCheckDumper_ptr self);

void ZelkCheckDumper_begin(ZelkCheckDumper_ptr self, const char* check_type, void* arg);
void ZelkCheckDumper_end(ZelkCheckDumper_ptr self);
TarvoEnv_ptr ZelkCheckDumper_get_env(const ZelkCheckDumper_ptr self);
