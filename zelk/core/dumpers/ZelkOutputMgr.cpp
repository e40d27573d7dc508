// Output manager of a contract command and the check-dumper base.
#include "zelk/core/dumpers/ZelkOutputMgr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libxml/xmlversion.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "tarvo/core/utils/OutFile.h"
#include "zelk/core/ZelkEnvKeys.h"

namespace {

const char* const kNamespace = "http://zelk.example.org/ZelkOutput";
const char* const kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

void check_format(int format)
{
  if (format < ZELK_OUTPUT_TEXT || format > ZELK_OUTPUT_XML_NO_TEXT) UTILS_UNREACHABLE();
}

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

}  // namespace

struct ZelkOutputMgr_TAG {
  TarvoEnv_ptr env;
  int format;
  StreamMgr_ptr streams;
  xmlTextWriterPtr writer;
  char* filename;
  OutFile_ptr file;  // the output file while begun; none for standard output
};

ZelkOutputMgr_ptr ZelkOutputMgr_create(TarvoEnv_ptr env, int format)
{
  check_format(format);
  auto self = new ZelkOutputMgr_TAG;
  self->env = env;
  self->format = format;
  self->streams = StreamMgr_create();
  self->writer = nullptr;
  self->filename = nullptr;
  self->file = nullptr;
  return self;
}

void ZelkOutputMgr_destroy(ZelkOutputMgr_ptr self)
{
  if (self == nullptr) return;
  if (self->writer != nullptr) xmlFreeTextWriter(self->writer);
  if (self->file != nullptr) {
    // Never ended (the command failed): the output is dropped, the target
    // file left as it was.
    StreamMgr_reset_output_stream(self->streams);
    OutFile_discard(self->file);
  }
  StreamMgr_destroy(self->streams);
  free(self->filename);
  delete self;
}

void ZelkOutputMgr_set_output_filename(ZelkOutputMgr_ptr self, const char* name)
{
  free(self->filename);
  self->filename = name != nullptr ? strdup(name) : nullptr;
}

int ZelkOutputMgr_get_format(const ZelkOutputMgr_ptr self) { return self->format; }
StreamMgr_ptr ZelkOutputMgr_get_stream_mgr(const ZelkOutputMgr_ptr self) { return self->streams; }
xmlTextWriterPtr ZelkOutputMgr_get_xml_writer(const ZelkOutputMgr_ptr self) { return self->writer; }
FILE* ZelkOutputMgr_get_output_stream(const ZelkOutputMgr_ptr self)
{
  return StreamMgr_get_output_stream(self->streams);
}
bool ZelkOutputMgr_has_text(const ZelkOutputMgr_ptr self)
{
  check_format(self->format);
  return self->format != ZELK_OUTPUT_XML_NO_TEXT;
}
bool ZelkOutputMgr_has_xml(const ZelkOutputMgr_ptr self)
{
  check_format(self->format);
  return self->format != ZELK_OUTPUT_TEXT;
}

int crr_xmlFileWrite(void* file, const char* bytes, int length)
{
  if (length <= 0) return 0;
  return fwrite(bytes, (size_t)length, 1, static_cast<FILE*>(file)) == 1 ? length : 0;
}

xmlOutputBufferPtr crr_xmlOutputBuffer_create_from_FILE(FILE* file, xmlCharEncodingHandlerPtr encoder)
{
  if (file == nullptr) return nullptr;
  xmlRegisterDefaultOutputCallbacks();
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(encoder);
  if (buffer == nullptr) return nullptr;
  buffer->context = file;
  buffer->writecallback = crr_xmlFileWrite;
  buffer->closecallback = nullptr;
  return buffer;
}

int ZelkOutputMgr_begin(ZelkOutputMgr_ptr self)
{
  check_format(self->format);
  if (self->filename != nullptr && strcmp(self->filename, "-") != 0) {
    // The commands checked that -o can be written while parsing it, but the
    // open can still fail here: the command fails through the error manager
    // and the session goes on. The file is opened so that an interrupt ends
    // the wait for the reader of a named pipe (a plain open of -o naming a
    // FIFO without a reader waits for ever, the interrupt too), and it is
    // written completely or not at all (writing in place, a write that fails
    // half-way, e.g. past the file-size limit, leaves a truncated document
    // behind while the command reports success).
    self->file = OutFile_try_open(self->env, self->filename);
    if (self->file == nullptr) {
      StreamMgr_print_error(StreamMgr_of(self->env), "Unable to create file %s\n", self->filename);
      ErrorMgr_tarvo_exit(ErrorMgr_of(self->env), 1);
    }
    StreamMgr_set_output_stream(self->streams, OutFile_stream(self->file));
  }
  if (self->format == ZELK_OUTPUT_TEXT) return 0;
  xmlCheckVersion(20914);
  self->writer = xmlNewTextWriter(crr_xmlOutputBuffer_create_from_FILE(ZelkOutputMgr_get_output_stream(self), nullptr));
  xmlTextWriterSetIndent(self->writer, 1);
  xmlTextWriterStartDocument(self->writer, nullptr, "UTF-8", nullptr);
  xmlTextWriterStartElementNS(self->writer, X("ns"), X("ZelkOutput"), X(kNamespace));
  xmlTextWriterWriteAttribute(self->writer, X("xmlns:xsi"), X(kSchemaInstance));
  xmlTextWriterWriteAttribute(self->writer, X("xsi:schemaLocation"), X("ZelkOutput.xsd"));
  return 0;
}

int ZelkOutputMgr_end(ZelkOutputMgr_ptr self)
{
  check_format(self->format);
  if (self->format == ZELK_OUTPUT_TEXT) {
    StreamMgr_flush_streams(self->streams);
  } else if (self->writer != nullptr) {
    xmlTextWriterEndDocument(self->writer);
    xmlFreeTextWriter(self->writer);
    self->writer = nullptr;
    if (self->format == ZELK_OUTPUT_XML) StreamMgr_flush_streams(self->streams);
  } else if (self->format == ZELK_OUTPUT_XML) {
    StreamMgr_flush_streams(self->streams);
  }
  // Closing the file: the own stream goes back to standard output (the
  // standard streams themselves are never closed); the file replaces its
  // target only when everything reached it.
  if (self->filename != nullptr) {
    if (self->file != nullptr) StreamMgr_reset_output_stream(self->streams);
    StreamMgr_set_output_stream(self->streams, stdout);
  }
  if (self->file != nullptr) {
    OutFile_ptr file = self->file;
    self->file = nullptr;
    if (!OutFile_commit(file)) return 1;
  }
  return 0;
}

void ZelkOutputMgr_end_or_leave(ZelkOutputMgr_ptr self)
{
  if (ZelkOutputMgr_end(self) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(self->env), 1);
}

/* ------------------------------------------------------------ check dumper */

void zelk_check_dumper_init(ZelkCheckDumper_ptr self, TarvoEnv_ptr env, ZelkOutputMgr_ptr output)
{
  self->saved_default_plugin = -1;
  self->open_results = 0;
  self->env = env;
  self->output = output;
  self->begin_action = zelk_check_dumper_no_action_begin;
  self->end_action = zelk_check_dumper_no_action_end;
  self->set_default_trace_plugin = zelk_check_dumper_set_default_trace_plugin;
  self->restore_default_trace_plugin = zelk_check_dumper_restore_default_trace_plugin;
}

void zelk_check_dumper_deinit(ZelkCheckDumper_ptr self)
{
  self->saved_default_plugin = -1;
  self->env = nullptr;
  self->output = nullptr;
}

void zelk_check_dumper_no_action_begin(ZelkCheckDumper_ptr, void*) {}
void zelk_check_dumper_no_action_end(ZelkCheckDumper_ptr) {}

void zelk_check_dumper_set_default_trace_plugin(ZelkCheckDumper_ptr self)
{
  TraceMgr_ptr traces = TraceMgr_of(self->env);
  const int format = ZelkOutputMgr_get_format(self->output);
  check_format(format);
  const char* key = ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN;
  if (format != ZELK_OUTPUT_TEXT) {
    key = ZELK_ENV_TRACE_XML_PLUGIN;
    const int stored = (int)(intptr_t)TarvoEnv_get_value(self->env, key);
    auto xml = reinterpret_cast<TraceZelkXml_ptr>(TraceMgr_get_plugin_at_index(traces, stored - 1));
    TraceZelkXml_set_writer(xml, ZelkOutputMgr_get_xml_writer(self->output));
  }
  const int stored = (int)(intptr_t)TarvoEnv_get_value(self->env, key);
  self->saved_default_plugin = TraceMgr_get_default_plugin(traces);
  TraceMgr_set_default_plugin(traces, stored - 1);
}

void zelk_check_dumper_restore_default_trace_plugin(ZelkCheckDumper_ptr)
{
  printf("This function should never be called");
  fflush(stdout);
  UTILS_UNREACHABLE();
}

void zelk_check_dumper_restore_saved_trace_plugin(ZelkCheckDumper_ptr self)
{
  if (self->saved_default_plugin < 0) return;
  TraceMgr_set_default_plugin(TraceMgr_of(self->env), self->saved_default_plugin);
  self->saved_default_plugin = -1;
}

void ZelkCheckDumper_begin(ZelkCheckDumper_ptr self, const char* check_type, void* arg)
{
  if (ZelkOutputMgr_has_xml(self->output)) {
    xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(self->output);
    xmlTextWriterStartElement(w, X("ZelkResult"));
    ++self->open_results;
    xmlTextWriterWriteAttribute(w, X("checkType"), X(check_type));
    xmlTextWriterWriteAttribute(w, X("timestamp"), X(""));
    self->begin_action(self, arg);
  }
  self->set_default_trace_plugin(self);
}

void ZelkCheckDumper_end(ZelkCheckDumper_ptr self)
{
  if (ZelkOutputMgr_has_xml(self->output)) {
    xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(self->output);
    // The elements the dumper opened, innermost first; what is still open
    // beyond them is closed by the end of the document.
    for (int k = 0; k < self->open_results; ++k) xmlTextWriterEndElement(w);
  }
  if (ZelkOutputMgr_has_text(self->output)) self->end_action(self);
  self->restore_default_trace_plugin(self);
}

TarvoEnv_ptr ZelkCheckDumper_get_env(const ZelkCheckDumper_ptr self) { return self->env; }
