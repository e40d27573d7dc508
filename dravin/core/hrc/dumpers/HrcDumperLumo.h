// Writes a hierarchy of DravinHrcNodes as a hybrid-language model:
// HrcDumperLumo is the SMV hierarchy dumper with the hybrid snippets added,
// and DravinHrc_DumpModel the walk that feeds it one snippet after another,
// each module once, with the hybrid declarations in their places. The text
// reads back into the same hierarchy.
#pragma once

#include <cstdio>

#include "tarvo/core/hrc/dumpers/HrcDumper.h"

typedef struct HrcDumperLumo_TAG* HrcDumperLumo_ptr;
typedef struct DravinHrcNode_TAG* DravinHrcNode_ptr;

// Snippets of the hybrid language.
enum {
  HDS_SYNC = 41,
  HDS_EVENT = 42,
  HDS_CONSTRAINT_FLOW = 43,
  HDS_CONSTRAINT_HYBRID_URGENT = 44,
  HDS_CONSTRAINT_EXPLICIT_FLOW = 45,
  HDS_LIST_ARRAY_DEFINES = 46,  // array defines, written as an MDEFINE section
};
// Property type of HRELTL specifications in HDS_SPEC.
enum { HRC_SPEC_HRELTL = 109 };

HrcDumperLumo_ptr HrcDumperLumo_create(TarvoEnv_ptr env, FILE* fout);
void HrcDumperLumo_destroy(HrcDumperLumo_ptr self);

void DravinHrc_DumpModel(DravinHrcNode_ptr root, HrcDumper_ptr dumper);
