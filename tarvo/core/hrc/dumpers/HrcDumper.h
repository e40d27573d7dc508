// Hierarchy dumpers: one traversal (Hrc_DumpModel) describes a module
// hierarchy as a sequence of snippets, each with a small information record,
// and a dumper object decides what text each snippet becomes. The base class
// writes nothing; the SMV dumper writes the model language, the XML dumper
// one element per declaration, the debug dumper one line per snippet. Other
// packages derive their own dumpers (see HrcDumper_private.h) and install
// them in the environment's factory table.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;

typedef struct HrcDumper_TAG* HrcDumper_ptr;
typedef struct HrcDumperSmv_TAG* HrcDumperSmv_ptr;
typedef struct HrcDumperXml_TAG* HrcDumperXml_ptr;
typedef struct HrcDumperDebug_TAG* HrcDumperDebug_ptr;
#define HRC_DUMPER(x) ((HrcDumper_ptr)(x))

// Snippet codes.
enum HrcDumperSnippet {
  HDS_HRC_TOP = 1,
  HDS_LIST_MODS,
  HDS_MOD,
  HDS_MOD_NAME,
  HDS_LIST_MOD_FORMAL_PARAMS,
  HDS_MOD_FORMAL_PARAM,
  HDS_LIST_MOD_INSTANCES,
  HDS_MOD_INSTANCE,
  HDS_MOD_INSTANCE_VARNAME,
  HDS_MOD_INSTANCE_MODNAME,
  HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS,
  HDS_MOD_INSTANCE_ACTUAL_PARAM,
  HDS_LIST_SYMBOLS,
  HDS_SYMBOL,
  HDS_LIST_ASSIGNS,
  HDS_ASSIGN_INIT,
  HDS_ASSIGN_INVAR,
  HDS_ASSIGN_NEXT,
  HDS_ASSIGN_URGENT,  // 19: no debug name
  HDS_LIST_CONSTRAINTS,
  HDS_CONSTRAINT_INIT,
  HDS_CONSTRAINT_INVAR,
  HDS_CONSTRAINT_TRANS,
  HDS_CONSTRAINT_URGENT,
  HDS_LIST_FAIRNESS,
  HDS_JUSTICE,
  HDS_COMPASSION,
  HDS_LIST_SPECS,
  HDS_SPEC,
  HDS_COMPILER_INFO,
  HDS_LIST_SYNTAX_ERRORS,
  HDS_ERROR,
  HDS_LIST_PREDICATES,  // 33 to 38: no debug names
  HDS_PREDICATE,
  HDS_MIRROR,
  HDS_KLTL_PROBLEM,
  HDS_PSYNTH_PROBLEM,
  HDS_DEFINE_PROPERTY,
};

// Stage bits of a snippet.
enum { HRC_STAGE_BEGIN = 1, HRC_STAGE_END = 2, HRC_STAGE_BEGIN_END = 3 };

// Symbol categories of HDS_LIST_SYMBOLS and HDS_SYMBOL.
enum {
  HRC_SYMB_CONSTANT = 1,
  HRC_SYMB_FROZEN_VAR = 2,
  HRC_SYMB_STATE_VAR = 3,
  HRC_SYMB_INPUT_VAR = 4,
  HRC_SYMB_DEFINE = 12,
  HRC_SYMB_FROZEN_FUNCTION = 13,
};

// Property types of HDS_SPEC.
enum { HRC_SPEC_CTL = 102, HRC_SPEC_LTL = 103, HRC_SPEC_PSL = 104, HRC_SPEC_INVAR = 105,
       HRC_SPEC_COMPUTE = 106 };

// The information record of a snippet; the traversal fills only the fields
// the snippet needs.
struct HrcDumperInfo {
  int stage;
  node_ptr n1;
  node_ptr n2;  // for module snippets: unused, the line is in `lineno`
  int lineno;
  struct {
    int lineno;
    const char* filename;
    const char* message;
    const char* token;
  } error;
  int symb_cat;
  int spec_type;
  bool last_in_list;
  bool list_is_empty;
  HrcNode_ptr hrcNode;
};
// The name derived dumpers know the record by.
typedef HrcDumperInfo HrcSnippetInfo;

// Dump formats.
enum HrcDumpFormat { HRC_DUMP_FORMAT_INVALID = 0, HRC_DUMP_FORMAT_DEBUG = 1, HRC_DUMP_FORMAT_SMV = 2,
                     HRC_DUMP_FORMAT_XML = 3 };

HrcDumper_ptr HrcDumper_create(TarvoEnv_ptr env, FILE* fout);
HrcDumperSmv_ptr HrcDumperSmv_create(TarvoEnv_ptr env, FILE* fout);
HrcDumperXml_ptr HrcDumperXml_create(TarvoEnv_ptr env, FILE* fout);
HrcDumperDebug_ptr HrcDumperDebug_create(TarvoEnv_ptr env, FILE* fout);
// Closes the output unless it is none or the stream manager's output or
// error stream, then frees the dumper.
void HrcDumper_destroy(HrcDumper_ptr self);

void HrcDumper_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info);
void HrcDumper_dump_var_type(HrcDumper_ptr self, node_ptr type);
void HrcDumper_dump_annotations(HrcDumper_ptr self);
void HrcDumper_enable_indentation(HrcDumper_ptr self, bool flag);
void HrcDumper_enable_mod_suffix(HrcDumper_ptr self, bool flag);
void HrcDumper_inc_indent(HrcDumper_ptr self);
void HrcDumper_dec_indent(HrcDumper_ptr self);

// Dumps the hierarchy below `root` (not none) through the dumper.
void Hrc_DumpModel(HrcNode_ptr root, HrcDumper_ptr dumper);
// Dumps the environment's hierarchy in a format; 0, or 1 when an error was
// reported during the dump.
int Hrc_dump_model(TarvoEnv_ptr env, int format, FILE* out, bool use_mod_suffix,
                   bool use_indentation);
int Hrc_dump_format_str_to_enum(const char* name);
const char* Hrc_dump_format_enum_to_str(int format);
const char* Hrc_dump_format_get_available(void);

// Factory table of the environment (key "ENV_HRC_DUMPER_FACTORIES").
typedef HrcDumper_ptr (*HrcDumperFactory)(TarvoEnv_ptr env, FILE* fout);
typedef struct HrcDumperFactories_TAG* HrcDumperFactories_ptr;
#define ENV_HRC_DUMPER_FACTORIES "ENV_HRC_DUMPER_FACTORIES"
HrcDumperFactories_ptr HrcDumperFactories_create(void);
void HrcDumperFactories_destroy(HrcDumperFactories_ptr self);
void HrcDumperFactories_set_factory(HrcDumperFactories_ptr self, HrcDumperFactory factory,
                                    int format);
HrcDumperFactory HrcDumperFactories_get_factory(HrcDumperFactories_ptr self, int format);
HrcDumper_ptr Hrc_create_dumper_from_type(TarvoEnv_ptr env, FILE* fout, int format);
