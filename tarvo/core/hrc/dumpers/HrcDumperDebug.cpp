// Debug dumper: one line per snippet naming it, with "Begin " and "End "
// for the stages; snippets without a name print their code.
#include <cstdio>

#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Maps a snippet code to its printable name by direct indexing, so the table has to keep one slot
// per code in numeric order: code 14 yields "HDS_SYMBOL". A null slot keeps the later names
// aligned.
const char* snippet_name(int snippet) {
  static const char* const names[] = {
      nullptr, "HDS_HRC_TOP", "HDS_LIST_MODS", "HDS_MOD", "HDS_MOD_NAME",
      "HDS_LIST_MOD_FORMAL_PARAMS", "HDS_MOD_FORMAL_PARAM", "HDS_LIST_MOD_INSTANCES",
      "HDS_MOD_INSTANCE", "HDS_MOD_INSTANCE_VARNAME", "HDS_MOD_INSTANCE_MODNAME",
      "HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS", "HDS_MOD_INSTANCE_ACTUAL_PARAM", "HDS_LIST_SYMBOLS",
      "HDS_SYMBOL", "HDS_LIST_ASSIGNS", "HDS_ASSIGN_INIT", "HDS_ASSIGN_INVAR", "HDS_ASSIGN_NEXT",
      nullptr, "HDS_LIST_CONSTRAINTS", "HDS_CONSTRAINT_INIT", "HDS_CONSTRAINT_INVAR",
      "HDS_CONSTRAINT_TRANS", "HDS_CONSTRAINT_URGENT", "HDS_LIST_FAIRNESS", "HDS_JUSTICE",
      "HDS_COMPASSION", "HDS_LIST_SPECS", "HDS_SPEC", "HDS_COMPILER_INFO",
      "HDS_LIST_SYNTAX_ERRORS", "HDS_ERROR"};
  // Slot 0 and codes above HDS_ERROR yield null, as code 19 does through its null entry; the
  // caller then prints the number.
  return snippet > 0 && snippet <= HDS_ERROR ? names[snippet] : nullptr;
}

}  // namespace

HrcDumperDebug_ptr HrcDumperDebug_create(TarvoEnv_ptr env, FILE* fout) {
  HrcDumperDebug_ptr self = ALLOC(HrcDumperDebug_TAG, 1);
  hrc_dumper_debug_init(self, env, fout);
  return self;
}

// The base initialiser runs first, and the snippet slot is replaced after it.
void hrc_dumper_debug_init(HrcDumperDebug_ptr self, TarvoEnv_ptr env, FILE* fout) {
  hrc_dumper_init(HRC_DUMPER(self), env, fout);
  self->dump_snippet = hrc_dumper_debug_dump_snippet;
}

// Codes outside the known range go to the base operation and produce no line here. Codes inside it
// but above HDS_ERROR still get a line, with their number.
void hrc_dumper_debug_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info) {
  if (snippet < HDS_HRC_TOP || snippet > HDS_DEFINE_PROPERTY) {
    hrc_dumper_dump_snippet(self, snippet, info);
    return;
  }
  // The two bits are tested separately, so a snippet carrying both starts with "Begin End ".
  if (info->stage & HRC_STAGE_BEGIN) hrc_dumper_write(self, "Begin ");
  if (info->stage & HRC_STAGE_END) hrc_dumper_write(self, "End ");
  const char* name = snippet_name(snippet);
  if (name != nullptr) hrc_dumper_write(self, name);
  else hrc_dumper_printf(self, "snippet %d", snippet);
  hrc_dumper_nl(self);
}
