// Extended hierarchy dumpers. Names and expressions go through the virtual
// dump_node and types through dump_var_type, so that the anonymising
// dumper changes every name in one place; every piece of text goes through
// the dumper's indentation handling.
#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"

#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Text goes through hrc_dumper_write rather than straight to the output file, so the dumper can
// put its indentation in front of it.
void W(HrcDumper_ptr self, const char* text) { hrc_dumper_write(self, text); }
// Calls through the dumper's own function pointer. The anonymiser replaces that pointer, so the
// snippets below serve both the plain and the anonymised dump without a test.
void N(HrcDumper_ptr self, node_ptr n) { self->dump_node(self, n); }
void NL(HrcDumper_ptr self) { hrc_dumper_nl(self); }

// Function lists and their symbols arrive in the same snippets as ordinary variables and are told
// apart only by this category. Where it does not match, the snippet falls through to the core
// dumper.
bool is_function_list(const HrcDumperInfo* info) { return info->symb_cat == HRC_SYMB_FROZEN_FUNCTION; }

// A predicate's first node: EQDEF(name or NULL, expression), or the bare
// expression.
node_ptr pred_name(node_ptr n) { return n != nullptr && node_get_type(n) == EQDEF ? car(n) : nullptr; }
// For EQDEF(p, x > 0) the name is p and the expression x > 0. EQDEF(NULL, x > 0) and a bare x > 0
// both give no name and the same expression.
node_ptr pred_expr(node_ptr n) { return n != nullptr && node_get_type(n) == EQDEF ? cdr(n) : n; }

// Ends a one-line declaration with ";" and a blank line, but only when the stage includes the end.
// A call for the begin stage alone therefore leaves the line open.
void problem_end(HrcDumper_ptr self, const HrcDumperInfo* info)
{
  if ((info->stage & HRC_STAGE_END) == 0) return;
  W(self, ";");
  NL(self);
  NL(self);
}

/* -------------------------------------------------------------------- xml */

int line_of(node_ptr n) { return n != nullptr && n != NODE_NO_VALUE ? node_get_lineno(n) : 0; }

// The tag name is written as it stands, without escaping, so callers pass fixed literals.
void open_tag(HrcDumper_ptr self, const char* name) { hrc_dumper_printf(self, "<%s>", name); }

// The line number comes from line_of, which gives 0 for a missing node, so the attribute is
// present even when the position is unknown.
void open_tag_line(HrcDumper_ptr self, const char* name, int line)
{
  hrc_dumper_printf(self, "<%s lineno=\"%d\">", name, line);
}

// The line break follows the closing tag and depends on the indentation setting. Without
// indentation the elements run on in one line.
void close_tag(HrcDumper_ptr self, const char* name)
{
  hrc_dumper_printf(self, "</%s>", name);
  if (self->use_indentation) NL(self);
}

// The node as escaped text, by the core XML dumper's writer.
void xml_text(HrcDumper_ptr self, node_ptr n) { hrc_dumper_xml_dump_escaped_node(self, n); }

// A leaf element with escaped content, for example <name>f</name>. It is complete after one call,
// so it can be used inside an element that is still open.
void xml_element(HrcDumper_ptr self, const char* name, node_ptr n)
{
  open_tag(self, name);
  xml_text(self, n);
  close_tag(self, name);
}

/* ------------------------------------------------------------- anonymiser */

void anonymizer_dump_node(HrcDumper_ptr self, node_ptr node)
{
  // The downcast holds because this function is installed only by
  // kavri_hrc_dumper_anonymizer_init, which takes an anonymiser dumper.
  auto a = (KavriHrcDumperAnonymizer_ptr)self;
  // Written through the indentation handling, as every other piece.
  char* text = hrc_dumper_sprint_node(self, NodeAnonymizerBase_map_expr(a->anonymizer, node));
  // The text is a heap string owned by this function, so it is written out before it is freed.
  W(self, text);
  free(text);
}

// Only the module name needs its own handling. Every other snippet is passed to the extended SMV
// dumper, which comes back to anonymizer_dump_node through the function pointer.
void anonymizer_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info)
{
  if (snippet != HDS_MOD_NAME) {
    kavri_hrc_dumper_smv_dump_snippet(self, snippet, info);
    return;
  }
  if ((info->stage & HRC_STAGE_BEGIN) == 0) return;
  node_ptr name = info->n1;
  // The type test comes before the strcmp because only an ATOM node carries a string in its car. A
  // null or compound name counts as not being "main".
  const bool is_main = name != nullptr && node_get_type(name) == ATOM &&
                       strcmp(UStringMgr_get_string_text((string_ptr)car(name)), "main") == 0;
  if (is_main) {
    // The core function is called directly, past the replaced pointer, since going through
    // self->dump_node would rename "main" as well.
    hrc_dumper_dump_node(self, info->n1);
  } else {
    self->dump_node(self, info->n1);
  }
  // The suffix is added after the mapped name and stays readable. A node without a parent, the
  // root of the hierarchy, gets no suffix, and neither does a call that passes no hierarchy node.
  if (self->use_mod_suffix && info->hrcNode != nullptr && HrcNode_get_parent(info->hrcNode) != nullptr) {
    W(self, "_hrc");
  }
}

// Runs when the object is destroyed: the fields are taken down first and the memory is released
// last, because deinit still writes to the object.
void anonymizer_finalize(Object_ptr object, void*)
{
  kavri_hrc_dumper_anonymizer_deinit((KavriHrcDumperAnonymizer_ptr)object);
  MMfree(object);
}

}  // namespace

/* -------------------------------------------------------------------- smv */

void kavri_hrc_dumper_smv_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info)
{
  // The stage is a set of bits, so one call may open a construct, close it, or do both. The two
  // flags are therefore tested separately and not as alternatives.
  const bool begin = (info->stage & HRC_STAGE_BEGIN) != 0;
  const bool end = (info->stage & HRC_STAGE_END) != 0;
  switch (snippet) {
    case HDS_LIST_SYMBOLS:
      // In this switch "break" hands the snippet to the core SMV dumper at the end, while "return"
      // means it has been dealt with here.
      if (!is_function_list(info)) break;
      // An empty function list writes nothing, which avoids a FUN keyword with no declarations
      // under it.
      if (info->list_is_empty) return;
      if (begin) {
        W(self, "FUN");
        NL(self);
      }
      if (end) NL(self);
      return;
    case HDS_SYMBOL:
      if (!is_function_list(info)) break;
      if (begin) {
        N(self, info->n1);
        W(self, " : ");
        // The type goes through the function pointer, giving lines such as "f : integer * real ->
        // real;".
        self->dump_var_type(self, info->n2);
      }
      if (end) {
        W(self, ";");
        NL(self);
      }
      return;
    // Predicates have no section of their own in SMV. Each one carries its PRED keyword, so the
    // list adds no text, and returning here keeps the snippet from the core dumper.
    case HDS_LIST_PREDICATES:
      return;
    case HDS_PREDICATE:
      // With time t, name p and expression x > 0 this writes "PRED [t] <p> := x > 0"; without a
      // name it writes "PRED [t] x > 0". The closing ";" comes from problem_end.
      if (begin) {
        W(self, "PRED [");
        N(self, info->n2);
        W(self, "] ");
        node_ptr name = pred_name(info->n1);
        if (name != nullptr) {
          W(self, "<");
          N(self, name);
          W(self, "> := ");
        }
        N(self, pred_expr(info->n1));
      }
      problem_end(self, info);
      return;
    case HDS_MIRROR:
      if (begin) {
        W(self, "MIRROR ");
        N(self, info->n1);
      }
      problem_end(self, info);
      return;
    case HDS_KLTL_PROBLEM:
    case HDS_PSYNTH_PROBLEM:
      W(self, snippet == HDS_KLTL_PROBLEM ? "KLTLPROBLEM" : "PARSYNTH");
      if (begin) {
        W(self, " ");
        N(self, info->n2);
      }
      problem_end(self, info);
      return;
    case HDS_DEFINE_PROPERTY:
      W(self, "DEFINE_PROPERTY");
      if (begin) {
        W(self, " ");
        N(self, info->n1);
        W(self, " := ");
        N(self, info->n2);
      }
      problem_end(self, info);
      return;
    default:
      break;
  }
  hrc_dumper_smv_dump_snippet(self, snippet, info);
}

// Writes the types that the extended language adds and leaves the rest to the core. Nested types
// go back through the function pointer, so an array of functions or a function over arrays is
// handled at every depth.
void kavri_hrc_dumper_smv_dump_var_type(HrcDumper_ptr self, node_ptr type)
{
  switch (node_get_type(type)) {
    case INTEGER: W(self, "integer"); return;
    case REAL: W(self, "real"); return;
    case NFUNCTION_TYPE:
      // The car holds the list of argument types and the cdr the result type. The separator is
      // written only when another argument follows: (integer, real) with result real gives
      // "integer * real -> real".
      for (node_ptr l = car(type); l != nullptr; l = cdr(l)) {
        self->dump_var_type(self, car(l));
        if (cdr(l) != nullptr) W(self, " * ");
      }
      W(self, " -> ");
      self->dump_var_type(self, cdr(type));
      return;
    case INTARRAY_TYPE:
      W(self, "array integer of ");
      self->dump_var_type(self, car(type));
      return;
    default:
      hrc_dumper_dump_var_type(self, type);
  }
}

// This and the next two functions add nothing to the core behaviour. They give the extended dumper
// its own entries in the function table.
void kavri_hrc_dumper_smv_dump_comment(HrcDumper_ptr self, const char* text) { hrc_dumper_smv_dump_comment(self, text); }
void kavri_hrc_dumper_smv_dump_header(HrcDumper_ptr self, const char* text) { hrc_dumper_smv_dump_header(self, text); }
void kavri_hrc_dumper_smv_dump_annotations(HrcDumper_ptr self) { hrc_dumper_smv_dump_annotations(self); }

// The core initialisation runs first and the pointers are replaced afterwards, so nothing it
// installs can overwrite the extended functions.
void kavri_hrc_dumper_smv_init(KavriHrcDumperSmv_ptr self, TarvoEnv_ptr env, FILE* fout)
{
  hrc_dumper_smv_init(self, env, fout);
  self->dump_snippet = kavri_hrc_dumper_smv_dump_snippet;
  self->dump_comment = kavri_hrc_dumper_smv_dump_comment;
  self->dump_header = kavri_hrc_dumper_smv_dump_header;
  self->dump_annotations = kavri_hrc_dumper_smv_dump_annotations;
  self->dump_var_type = kavri_hrc_dumper_smv_dump_var_type;
}

void kavri_hrc_dumper_smv_deinit(KavriHrcDumperSmv_ptr self) { hrc_dumper_deinit(self); }

// Returns the base type because the function is registered as a factory in KavriHrc_init, and the
// factory table treats dumpers of every format alike.
HrcDumper_ptr KavriHrcDumperSmv_create(TarvoEnv_ptr env, FILE* fout)
{
  KavriHrcDumperSmv_ptr self = ALLOC(KavriHrcDumperSmv_TAG, 1);
  kavri_hrc_dumper_smv_init(self, env, fout);
  return self;
}

/* -------------------------------------------------------------------- xml */

void kavri_hrc_dumper_xml_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info)
{
  const bool begin = (info->stage & HRC_STAGE_BEGIN) != 0;
  const bool end = (info->stage & HRC_STAGE_END) != 0;
  switch (snippet) {
    case HDS_LIST_SYMBOLS:
      // As in the SMV dumper, lists and symbols that are not functions fall through to the core
      // XML dumper.
      if (!is_function_list(info)) break;
      if (info->list_is_empty) return;
      if (begin) open_tag(self, "Functions");
      if (end) close_tag(self, "Functions");
      return;
    case HDS_SYMBOL:
      if (!is_function_list(info)) break;
      // A function has nothing nested that arrives in later calls, so the whole element, closing
      // tag included, is written at the begin stage.
      if (begin) {
        open_tag_line(self, "Function", line_of(info->n1));
        xml_element(self, "name", info->n1);
        open_tag(self, "type");
        self->dump_var_type(self, info->n2);
        close_tag(self, "type");
        close_tag(self, "Function");
      }
      return;
    // Unlike SMV, the XML form wraps predicates in an element of their own, and an empty list
    // leaves that element out altogether.
    case HDS_LIST_PREDICATES:
      if (info->list_is_empty) return;
      if (begin) open_tag(self, "Predicates");
      if (end) close_tag(self, "Predicates");
      return;
    case HDS_PREDICATE:
      if (begin) {
        open_tag_line(self, "Pred", line_of(info->n1));
        xml_element(self, "time", info->n2);
        // The name element is optional: a reader of the dump finds it only for predicates written
        // as EQDEF with a name.
        if (pred_name(info->n1) != nullptr) xml_element(self, "name", pred_name(info->n1));
        xml_element(self, "expr", pred_expr(info->n1));
      }
      if (end) close_tag(self, "Pred");
      return;
    case HDS_MIRROR:
      if (begin) {
        open_tag_line(self, "Mirror", line_of(info->n1));
        xml_element(self, "expr", info->n1);
      }
      if (end) close_tag(self, "Mirror");
      return;
    case HDS_KLTL_PROBLEM:
    case HDS_PSYNTH_PROBLEM: {
      // The tag is chosen once so that the opening and closing calls cannot disagree.
      const char* tag = snippet == HDS_KLTL_PROBLEM ? "KltlProblem" : "ParSynthProblem";
      if (begin) {
        open_tag_line(self, tag, line_of(info->n2));
        xml_text(self, info->n2);
      }
      if (end) close_tag(self, tag);
      return;
    }
    case HDS_DEFINE_PROPERTY:
      if (begin) {
        // The line number is taken from the expression in n2, whereas the text starts with the
        // name in n1.
        open_tag_line(self, "DefineProperty", line_of(info->n2));
        xml_text(self, info->n1);
        W(self, ":=");
        xml_text(self, info->n2);
      }
      if (end) close_tag(self, "DefineProperty");
      return;
    default:
      break;
  }
  hrc_dumper_xml_dump_snippet(self, snippet, info);
}

void kavri_hrc_dumper_xml_init(KavriHrcDumperXml_ptr self, TarvoEnv_ptr env, FILE* fout)
{
  hrc_dumper_xml_init(self, env, fout);
  self->dump_snippet = kavri_hrc_dumper_xml_dump_snippet;
  self->dump_comment = hrc_dumper_xml_dump_comment;
  // The extended types: the core writer stops with an internal error on
  // integer, real and function types (a FUN section with an integer argument
  // aborts the dump otherwise).
  self->dump_var_type = kavri_hrc_dumper_smv_dump_var_type;
}

void kavri_hrc_dumper_xml_deinit(KavriHrcDumperXml_ptr self) { hrc_dumper_deinit(self); }

HrcDumper_ptr KavriHrcDumperXml_create(TarvoEnv_ptr env, FILE* fout)
{
  KavriHrcDumperXml_ptr self = ALLOC(KavriHrcDumperXml_TAG, 1);
  kavri_hrc_dumper_xml_init(self, env, fout);
  return self;
}

/* ------------------------------------------------------------- anonymiser */

void kavri_hrc_dumper_anonymizer_init(KavriHrcDumperAnonymizer_ptr self, TarvoEnv_ptr env, FILE* fout,
                                      NodeAnonymizerBase_ptr anonymizer)
{
  // The extended SMV dumper is set up first, then the finaliser, node and snippet entries are
  // replaced. In the reverse order its initialisation would put the plain snippet function back
  // and names would appear unmapped.
  kavri_hrc_dumper_smv_init(self, env, fout);
  OBJECT(self)->finalize = anonymizer_finalize;
  self->dump_node = anonymizer_dump_node;
  self->dump_snippet = anonymizer_dump_snippet;
  self->anonymizer = anonymizer;
}

// Only forgets the anonymiser; the caller that supplied it must keep it alive as long as the
// dumper is used and release it afterwards.
void kavri_hrc_dumper_anonymizer_deinit(KavriHrcDumperAnonymizer_ptr self)
{
  self->anonymizer = nullptr;
  kavri_hrc_dumper_smv_deinit(self);
}

KavriHrcDumperAnonymizer_ptr KavriHrcDumperAnonymizer_create(TarvoEnv_ptr env, FILE* fout,
                                                             NodeAnonymizerBase_ptr anonymizer)
{
  KavriHrcDumperAnonymizer_ptr self = ALLOC(KavriHrcDumperAnonymizer_TAG, 1);
  kavri_hrc_dumper_anonymizer_init(self, env, fout, anonymizer);
  return self;
}

void KavriHrcDumperAnonymizer_destroy(KavriHrcDumperAnonymizer_ptr self) { HrcDumper_destroy(self); }

/* ---------------------------------------------------------------- package */

void KavriHrc_init(TarvoEnv_ptr env)
{
  // The factory table must already be in the environment when this runs. Dumpers obtained from it
  // for these two formats are then the extended ones.
  auto table = (HrcDumperFactories_ptr)TarvoEnv_get_value(env, ENV_HRC_DUMPER_FACTORIES);
  HrcDumperFactories_set_factory(table, KavriHrcDumperSmv_create, HRC_DUMP_FORMAT_SMV);
  HrcDumperFactories_set_factory(table, KavriHrcDumperXml_create, HRC_DUMP_FORMAT_XML);
}

// The installed factories stay in the table; this package holds nothing of its own to release.
void KavriHrc_quit(TarvoEnv_ptr) {}
