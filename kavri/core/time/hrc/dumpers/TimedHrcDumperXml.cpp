// Timed XML dumping: the time domain of the whole hierarchy and the URGENT
// constraints, on top of the extended XML dumper.
#include "kavri/core/time/hrc/dumpers/TimedHrcDumperXml.h"

#include <cstdlib>

#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "kavri/core/time/hrc/dumpers/TimedHrcDumperSmv.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The namespace of the XML hierarchy format (the core dumper's).
const char* const kNamespace = "urn:zelk:smv-hrc";

// Ends the process with status 4, so a switch that calls it needs no value or path to go on with.
[[noreturn]] void invalid_code(const char* func)
{
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, func);
  exit(4);
}

void new_line(HrcDumper_ptr self)
{
  // Without indentation the whole document stays on one line, since line breaks are added only for
  // readability.
  if (self->use_indentation) hrc_dumper_nl(self);
}

void timed_xml_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info)
{
  const bool begin = (info->stage & HRC_STAGE_BEGIN) != 0;
  const bool end = (info->stage & HRC_STAGE_END) != 0;
  switch (snippet) {
    case HDS_HRC_TOP:
      if (begin) {
        // The root tag is left open here so that the time domain can still be added as an
        // attribute; the closing bracket is written after the switch. Domain 1 adds no attribute.
        hrc_dumper_printf(self, "<%s xmlns=\"%s\"", "SmvHRC", kNamespace);
        switch (timed_trace_time_domain(EnvObject_get_environment(ENV_OBJECT(self)))) {
          case 1: break;
          case 2: hrc_dumper_printf(self, " %s=\"%s\"", "time_domain", "discrete"); break;
          case 3: hrc_dumper_printf(self, " %s=\"%s\"", "time_domain", "continuous"); break;
          default: invalid_code(__func__);
        }
        hrc_dumper_write(self, ">");
      }
      if (end) {
        hrc_dumper_write(self, "</");
        hrc_dumper_write(self, "SmvHRC");
        hrc_dumper_write(self, ">");
        new_line(self);
      }
      return;
    case HDS_CONSTRAINT_URGENT:
      if (begin) {
        char buf[150];
        snprintf(buf, sizeof buf, "<%s lineno=\"%d\">", "Urgent", info->n1 != nullptr ? node_get_lineno(info->n1) : 0);
        hrc_dumper_write(self, buf);
        hrc_dumper_printf(self, "<%s>", "expr");
        if (info->n1 != nullptr) {
          char* text = hrc_dumper_sprint_node(self, info->n1);
          // The escaping call below writes straight to the file and bypasses the dumper, so any
          // pending indentation must be flushed first or it would land after the text.
          hrc_dumper_write(self, "");  // indentation, when due
          // Expressions often contain characters XML reserves: x < 5 must not put a bare less-than
          // sign into the element. The printed text belongs to this function and is freed right
          // after.
          Utils_str_escape_xml_file(text, self->fout);
          free(text);
        }
        hrc_dumper_printf(self, "</%s>", "expr");
        new_line(self);
      }
      // The begin stage closes only the inner expression element, so the outer one stays open
      // until this stage arrives, in the same call or a later one.
      if (end) {
        hrc_dumper_printf(self, "</%s>", "Urgent");
        new_line(self);
      }
      return;
    default:
      kavri_hrc_dumper_xml_dump_snippet(self, snippet, info);
  }
}

// Adapts the return type to the one a factory needs. The XML creator already has that signature
// and is registered directly.
HrcDumper_ptr timed_smv_factory(TarvoEnv_ptr env, FILE* fout) { return TimedHrcDumperSmv_create(env, fout); }

}  // namespace

HrcDumper_ptr TimedHrcDumperXml_create(TarvoEnv_ptr env, FILE* fout)
{
  KavriHrcDumperXml_ptr self = ALLOC(KavriHrcDumperXml_TAG, 1);
  kavri_hrc_dumper_xml_init(self, env, fout);
  self->dump_snippet = timed_xml_dump_snippet;
  // Types in the XML dump are written as the same text as in the SMV dump.
  self->dump_var_type = timed_hrc_dumper_smv_dump_var_type;
  return self;
}

void TimedHrcPkg_init(TarvoEnv_ptr env)
{
  // Without a factory table nothing is installed and nothing is reported, so the table must be in
  // the environment before this runs.
  if (!TarvoEnv_has_value(env, ENV_HRC_DUMPER_FACTORIES)) return;
  auto table = (HrcDumperFactories_ptr)TarvoEnv_get_value(env, ENV_HRC_DUMPER_FACTORIES);
  HrcDumperFactories_set_factory(table, timed_smv_factory, HRC_DUMP_FORMAT_SMV);
  HrcDumperFactories_set_factory(table, TimedHrcDumperXml_create, HRC_DUMP_FORMAT_XML);
}

void TimedHrcPkg_quit(TarvoEnv_ptr) {}
