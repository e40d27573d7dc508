// Timed SMV dumping: the snippets and types the core dumper leaves out.
#include "kavri/core/time/hrc/dumpers/TimedHrcDumperSmv.h"

#include <cstdlib>

#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

void timed_hrc_dumper_smv_dump_var_type(HrcDumper_ptr self, node_ptr type)
{
  switch (node_get_type(type)) {
    case CLOCK: hrc_dumper_write(self, "clock"); return;
    case NON_CONTINUOUS:
      // The inner type goes through the dumper's own method, so a noncontinuous real prints as
      // "real noncontinuous" and a nested timed type is handled too.
      self->dump_var_type(self, car(type));
      hrc_dumper_write(self, " noncontinuous");
      return;
    default: kavri_hrc_dumper_smv_dump_var_type(self, type);
  }
}

namespace {

void timed_dump_annotations(HrcDumper_ptr self)
{
  // Domain 1 writes no annotation. A value outside 1 to 3 ends the process with status 4 instead
  // of producing a dump without its domain.
  switch (timed_trace_time_domain(EnvObject_get_environment(ENV_OBJECT(self)))) {
    case 1: break;
    case 2: hrc_dumper_write(self, "@TIME_DOMAIN discrete\n"); break;
    case 3: hrc_dumper_write(self, "@TIME_DOMAIN continuous\n"); break;
    default:
      fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
      exit(4);
  }
  kavri_hrc_dumper_smv_dump_annotations(self);
}

void timed_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info)
{
  if (snippet == HDS_CONSTRAINT_URGENT) {
    // The stage is a set of bits, so one call may open and close the constraint; together the two
    // parts give "URGENT expr;" and an empty line.
    if ((info->stage & HRC_STAGE_BEGIN) != 0) {
      hrc_dumper_write(self, "URGENT ");
      self->dump_node(self, info->n1);
    }
    if ((info->stage & HRC_STAGE_END) != 0) {
      hrc_dumper_write(self, ";");
      hrc_dumper_nl(self);
      hrc_dumper_nl(self);
    }
    return;
  }
  // Snippets other than URGENT are passed on unchanged.
  kavri_hrc_dumper_smv_dump_snippet(self, snippet, info);
}

}  // namespace

HrcDumperSmv_ptr TimedHrcDumperSmv_create(TarvoEnv_ptr env, FILE* fout)
{
  // The extended dumper underneath: functions, predicates, problems and
  // patterns of timed models are dumped too.
  KavriHrcDumperSmv_ptr self = ALLOC(KavriHrcDumperSmv_TAG, 1);
  kavri_hrc_dumper_smv_init(self, env, fout);
  // These overrides must follow the initialiser, which sets up the extended dumper's own methods;
  // set earlier, they could be overwritten.
  self->dump_var_type = timed_hrc_dumper_smv_dump_var_type;
  self->dump_annotations = timed_dump_annotations;
  self->dump_snippet = timed_dump_snippet;
  return self;
}
