// Hierarchy dumpers of the extended model language.
//   KavriHrcDumperSmv         the SMV dumper plus functions ("FUN"),
//                             predicates, mirrors, knowledge-LTL and
//                             parameter-synthesis problems, property
//                             patterns, and the integer, real, function and
//                             integer-indexed array types;
//   KavriHrcDumperXml         the XML dumper plus "Functions", "Predicates",
//                             "Mirror", the problems and "DefineProperty";
//   KavriHrcDumperAnonymizer  the extended SMV dump with every name and
//                             expression mapped through an anonymiser (not
//                             owned); "main" keeps its name.
#pragma once

#include <cstdio>

#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"

typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;
typedef struct KavriHrcDumperSmv_TAG* KavriHrcDumperSmv_ptr;
typedef struct KavriHrcDumperXml_TAG* KavriHrcDumperXml_ptr;
typedef struct KavriHrcDumperAnonymizer_TAG* KavriHrcDumperAnonymizer_ptr;

struct KavriHrcDumperSmv_TAG : HrcDumperSmv_TAG {};
struct KavriHrcDumperXml_TAG : HrcDumperXml_TAG {};
struct KavriHrcDumperAnonymizer_TAG : KavriHrcDumperSmv_TAG {
  NodeAnonymizerBase_ptr anonymizer;  // used, not owned
};

HrcDumper_ptr KavriHrcDumperSmv_create(TarvoEnv_ptr env, FILE* fout);
HrcDumper_ptr KavriHrcDumperXml_create(TarvoEnv_ptr env, FILE* fout);
KavriHrcDumperAnonymizer_ptr KavriHrcDumperAnonymizer_create(TarvoEnv_ptr env, FILE* fout,
                                                             NodeAnonymizerBase_ptr anonymizer);
void KavriHrcDumperAnonymizer_destroy(KavriHrcDumperAnonymizer_ptr self);

void kavri_hrc_dumper_smv_init(KavriHrcDumperSmv_ptr self, TarvoEnv_ptr env, FILE* fout);
void kavri_hrc_dumper_smv_deinit(KavriHrcDumperSmv_ptr self);
void kavri_hrc_dumper_smv_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);
void kavri_hrc_dumper_smv_dump_comment(HrcDumper_ptr self, const char* text);
void kavri_hrc_dumper_smv_dump_header(HrcDumper_ptr self, const char* text);
void kavri_hrc_dumper_smv_dump_annotations(HrcDumper_ptr self);
void kavri_hrc_dumper_smv_dump_var_type(HrcDumper_ptr self, node_ptr type);

void kavri_hrc_dumper_xml_init(KavriHrcDumperXml_ptr self, TarvoEnv_ptr env, FILE* fout);
void kavri_hrc_dumper_xml_deinit(KavriHrcDumperXml_ptr self);
void kavri_hrc_dumper_xml_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);

void kavri_hrc_dumper_anonymizer_init(KavriHrcDumperAnonymizer_ptr self, TarvoEnv_ptr env, FILE* fout,
                                      NodeAnonymizerBase_ptr anonymizer);
void kavri_hrc_dumper_anonymizer_deinit(KavriHrcDumperAnonymizer_ptr self);

// Installs the extended SMV and XML dumpers as the environment's dumper
// factories of those formats.
void KavriHrc_init(TarvoEnv_ptr env);
void KavriHrc_quit(TarvoEnv_ptr env);
