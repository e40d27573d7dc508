// Check results, their text and XML printers, and the syntactic check of
// fault-extension documents.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rilm/core/fault_ext/FaultExt.h"
#include "rilm/core/fault_ext/FeCheck.h"
#include "rilm/core/sa/saBuffer.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

// Records the problems found in a fault-extension document as coded issues and prints them as text
// or XML. FeCheck_syntactic_check validates against the DTD, then looks for repeated names, names
// that are not identifiers, connected events without a binding and section texts the parser
// rejects. Each finding goes through fe_check_create_issue, which appends it to the result, and a
// printer later walks the issues in that order. The lowest bit of a code holds the severity: odd
// is an error, even a warning. The result owns its issues and strings but not the document.
struct FeCheckResultPrinter_TAG {
  // Borrowed: destroying the printer leaves the stream open.
  OStream_ptr stream;
  // When false, issues with an even code (warnings) are skipped.
  bool all_issues;
  // Called with phase 1 before the first issue and phase 2 after the last.
  void (*result_fn)(FeCheckResultPrinter_ptr self, const FeCheckResult_ptr result, int phase);
  // Here phases is a bit set: 1 writes the start of an issue, 2 its end, 3 both.
  void (*issue_fn)(FeCheckResultPrinter_ptr self, const FeCheckIssue* issue, int phases);
};

namespace {

// Ends the program with status 5, naming the place whose buffer failed.
[[noreturn]] void buffer_stop_at(const char* file, int line, const char* func, const char* what)
{
  // Flushing first keeps normal output written so far ahead of the error message.
  fflush(stdout);
  fprintf(stderr, "%s:%d:%s: %s\n", file, line, func, what);
  exit(5);
}
// A macro, so that __FILE__ and __LINE__ name the place of use and not this helper.
#define FE_BUFFER_STOP(func, what) buffer_stop_at(__FILE__, __LINE__, (func), (what))

// Copies the attribute into a string and frees the library's text. A missing attribute and an
// empty one both give "", so callers that must tell them apart ask has_attr.
std::string attr(FeLibElem_ptr e, const char* name)
{
  char* v = FeLibDoc_get_attr_value(nullptr, e, name);
  std::string s = v != nullptr ? v : "";
  FeLib_free_text(v);
  return s;
}

bool has_attr(FeLibElem_ptr e, const char* name) { return e != nullptr && xmlHasProp(e, (const xmlChar*)name) != nullptr; }

// File and line of an element: "lineno" in the source text when given,
// else the XML position.
void position_of(const FeCheckResult_ptr r, FeLibElem_ptr e, std::string* file, int* line)
{
  if (has_attr(e, "lineno")) {
    *file = r->source_name != nullptr ? r->source_name : "<unknown file>";
    *line = atoi(attr(e, "lineno").c_str());
  } else {
    *file = r->file_name != nullptr ? r->file_name : "";
    *line = (int)xmlGetLineNo(e);
  }
}

// Turns an element into the phrase used for it in a traceback, for example "fault mode 'stuck'"
// for a fault_mode named stuck. Sets *keep to false for elements that get no traceback line.
std::string describe(FeLibElem_ptr e, bool* keep)
{
  *keep = true;
  const std::string tag = (const char*)e->name;
  // Puts a visible placeholder such as "(empty attribute <name>)" where the value is missing or
  // empty, so the phrase never shows bare quotes.
  auto a = [&](const char* n) {
    std::string v = attr(e, n);
    return v.empty() ? std::string("(empty attribute <") + n + ">)" : v;
  };
  char buf[1024];
  int n = 0;
  if (tag == "fault_model") {
    // The temporary string from a() lives until the end of the full expression, so its c_str() is
    // valid during the snprintf call; storing that pointer for later use would not be.
    n = snprintf(buf, sizeof buf, "fault model '%s'", a("name").c_str());
  } else if (tag == "fault_mode") {
    n = snprintf(buf, sizeof buf, "fault mode '%s'", a("name").c_str());
  } else if (tag == "nominal_component_extensions") {
    n = snprintf(buf, sizeof buf, "extension of '%s'", a("module").c_str());
  } else if (tag == "fault_extension") {
    n = snprintf(buf, sizeof buf, "fault extension '%s' of '%s'", a("name").c_str(), a("smv_file").c_str());
  } else if (tag == "local_dynamics_model") {
    n = snprintf(buf, sizeof buf, "local dynamics '%s'", a("name").c_str());
  } else if (tag == "transition") {
    n = snprintf(buf, sizeof buf, "transition from '%s' to '%s'", a("from").c_str(), a("to").c_str());
  } else if (tag == "event") {
    n = snprintf(buf, sizeof buf, "event '%s'", a("name").c_str());
  } else if (tag == "cause") {
    n = snprintf(buf, sizeof buf, "cause '%s'", a("name").c_str());
  } else if (tag == "cc_module") {
    n = snprintf(buf, sizeof buf, "cause module '%s'", a("name").c_str());
  } else if (tag == "global_dynamics_model") {
    n = snprintf(buf, sizeof buf, "in global dynamics");
  } else {
    *keep = false;
    // These elements only group others and are dropped silently. Any other unknown tag is dropped
    // too, but with a notice on standard output, so a new element type needs a branch above or an
    // entry here.
    if (tag != "fault_modes" && tag != "extensions" && tag != "fault_models" && tag != "events" &&
        tag != "transitions" && tag != "common_causes") {
      printf("fe_get_context_list_string_repr unhandled tag %s\n", tag.c_str());
    }
    return "";
  }
  if (n < 0) FE_BUFFER_STOP(__func__, "Error in buffer writing");
  // snprintf returns the length the whole text needs without its terminator, so 1023 still fits in
  // the 1024 bytes and 1024 means the text was cut.
  if ((size_t)n >= sizeof buf) FE_BUFFER_STOP(__func__, "String buffer overflow");
  return buf;
}

// Climbs from start to the root and writes one line per described element, innermost first. For an
// issue on a fault_mode the climb begins at fault_modes, which is skipped, and gives the fault
// model, the extension of its module and the fault extension: three lines.
std::string traceback_of(const FeCheckResult_ptr r, FeLibElem_ptr start)
{
  std::string out;
  // The parent of the root element is the document node, whose type is not XML_ELEMENT_NODE, and
  // that ends the climb.
  for (FeLibElem_ptr e = start; e != nullptr && e->type == XML_ELEMENT_NODE && e->name != nullptr; e = e->parent) {
    bool keep = false;
    const std::string d = describe(e, &keep);
    if (!keep) continue;
    std::string file;
    int line = 0;
    position_of(r, e, &file, &line);
    char buf[2048];
    const int n = snprintf(buf, sizeof buf, "  `- [%s:%d] %s\n", file.c_str(), line, d.c_str());
    if (n < 0) FE_BUFFER_STOP(__func__, "Error in buffer writing");
    if ((size_t)n >= sizeof buf) FE_BUFFER_STOP(__func__, "String buffer overflow");
    out += buf;
    // The whole traceback is limited to 4095 characters; a longer one ends the program instead of
    // being cut.
    if (out.size() >= 4096) FE_BUFFER_STOP(__func__, "String buffer overflow");
  }
  return out;
}

/* -------------------------------------------------------------- printers */

void text_result(FeCheckResultPrinter_ptr, const FeCheckResult_ptr, int) {}

void text_issue(FeCheckResultPrinter_ptr self, const FeCheckIssue* i, int)
{
  const bool error = (i->code & 1) != 0;
  // The traceback is null only for an issue made without an element. One on the root element has
  // an empty traceback, so the heading is still printed with nothing under it.
  if (i->traceback != nullptr) {
    OStream_printf(self->stream, "[%s %s:%d] %s\n  Complete %s traceback:\n%s\n", error ? "ERROR" : "WARNING", i->file,
                   i->line, i->message, error ? "error" : "warning", i->traceback);
  } else {
    OStream_printf(self->stream, "[%s %s:%d] %s\n", error ? "ERROR" : "WARNING", i->file, i->line, i->message);
  }
}

// Writes the XML declaration and the opening root tag in phase 1 and the closing tag in any other
// phase, so both calls are needed for a complete document.
void xml_result(FeCheckResultPrinter_ptr self, const FeCheckResult_ptr, int phase)
{
  if (phase == 1) {
    OStream_printf(self->stream, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    OStream_printf(self->stream, "<%s xmlns=\"%s\">\n", "fe_check_result", FE_CHECK_RESULT_NAMESPACE);
  } else {
    OStream_printf(self->stream, "</%s>\n", "fe_check_result");
  }
}

// Writes the position as attributes and the message as content; the traceback is not part of the
// XML form.
void xml_issue(FeCheckResultPrinter_ptr self, const FeCheckIssue* i, int phases)
{
  const char* tag = (i->code & 1) != 0 ? "error" : "warning";
  if ((phases & 1) != 0) {
    OStream_printf(self->stream, "<%s file='%s' lineno='%d'>\n", tag, i->file, i->line);
    OStream_printf(self->stream, "%s", i->message);
    OStream_printf(self->stream, "\n");
  }
  if ((phases & 2) != 0) OStream_printf(self->stream, "</%s>\n", tag);
}

}  // namespace

// The caller releases the result with FeCheck_destroy_result. The document is only referenced, so
// it has to outlive any use of the result's doc pointer. A null document gives an empty file name
// and no source name.
FeCheckResult_ptr fe_check_create_check_result(FeLibDoc_ptr doc)
{
  auto r = new FeCheckResult_TAG();
  r->file_name = strdup(doc != nullptr && doc->URL != nullptr ? (const char*)doc->URL : "");
  FeLibElem_ptr root = doc != nullptr ? FeLibDoc_query_element(doc, nullptr, "/fault_extension") : nullptr;
  char* src = root != nullptr ? FeLibDoc_get_attr_value(doc, root, "fei_txt") : nullptr;
  // Duplicated with strdup because the destroy function uses free, while the library's own text
  // goes back through FeLib_free_text. The name stays null when the root has no "fei_txt", and
  // position_of then falls back to "<unknown file>".
  r->source_name = src != nullptr ? strdup(src) : nullptr;
  FeLib_free_text(src);
  r->has_errors = false;
  r->has_warnings = false;
  r->doc = doc;
  return r;
}

// Formats the message, locates the element and appends the issue to the result, which owns it; the
// returned pointer must not be freed by the caller. The parity of code decides which flag is
// raised, so a new error code must be odd and a new warning code even.
FeCheckIssue* fe_check_create_issue(FeCheckResult_ptr r, int code, FeLibElem_ptr elem, const char* fmt, ...)
{
  char msg[4096];
  va_list args;
  va_start(args, fmt);
  const int n = vsnprintf(msg, sizeof msg, fmt, args);
  va_end(args);
  if (n < 0) FE_BUFFER_STOP(__func__, "Error in buffer writing");
  // Messages of up to 4095 characters fit; a longer one ends the program.
  if ((size_t)n >= sizeof msg) FE_BUFFER_STOP(__func__, "String buffer overflow");
  auto issue = new FeCheckIssue();
  issue->code = code;
  issue->message = strdup(msg);
  if (elem == nullptr) {
    issue->file = strdup(r->file_name != nullptr ? r->file_name : "");
    issue->line = 0;
    issue->traceback = nullptr;
  } else {
    std::string file;
    position_of(r, elem, &file, &issue->line);
    issue->file = strdup(file.c_str());
    // Starts at the parent because the element's own position is already in file and line.
    const std::string tb = traceback_of(r, elem->parent);
    issue->traceback = strdup(tb.c_str());
  }
  // Keeps the flags in step with the list, so the has_errors and has_warnings queries need no walk
  // through the issues. Code 11 has its lowest bit set and raises has_errors; code 2 raises
  // has_warnings.
  if ((code & 1) != 0) {
    r->has_errors = true;
  } else {
    r->has_warnings = true;
  }
  r->issues.push_back(issue);
  return issue;
}

bool FeCheck_result_has_errors(const FeCheckResult_ptr r) { return r->has_errors; }
bool FeCheck_result_has_warnings(const FeCheckResult_ptr r) { return r->has_warnings; }
bool FeCheck_result_has_issues(const FeCheckResult_ptr r) { return r->has_errors || r->has_warnings; }

FeCheckResultPrinter_ptr FeCheck_create_result_printer(FeCheckResultPrinterType type, OStream_ptr stream, bool all)
{
  // FE_CHECK_PRINTER_NONE, which the string conversion returns for unknown names, is not accepted
  // here, so callers must test for it first.
  if (type != FE_CHECK_PRINTER_TEXT && type != FE_CHECK_PRINTER_XML) UTILS_UNREACHABLE();
  auto p = new FeCheckResultPrinter_TAG();
  p->stream = stream;
  p->all_issues = all;
  p->result_fn = type == FE_CHECK_PRINTER_TEXT ? text_result : xml_result;
  p->issue_fn = type == FE_CHECK_PRINTER_TEXT ? text_issue : xml_issue;
  return p;
}

// Calls result_fn around the issues even when there are none, so the XML form is still a root
// element that opens and closes.
void FeCheck_print_result(const FeCheckResult_ptr r, FeCheckResultPrinter_ptr p)
{
  p->result_fn(p, r, 1);
  for (const FeCheckIssue* i : r->issues) {
    if ((i->code & 1) != 0 || p->all_issues) p->issue_fn(p, i, 3);
  }
  p->result_fn(p, r, 2);
}

// Prints warnings as well as errors through a temporary printer. The return value is 0 whatever
// the result holds, so it says nothing about errors found; the result stays with the caller.
int FeCheck_print_result_wrapper(void*, const FeCheckResult_ptr r, FeCheckResultPrinterType type, OStream_ptr stream)
{
  FeCheckResultPrinter_ptr p = FeCheck_create_result_printer(type, stream, true);
  FeCheck_print_result(r, p);
  FeCheck_destroy_result_printer(p);
  return 0;
}

// Accepts null. The document the result was made for is left alone.
void FeCheck_destroy_result(FeCheckResult_ptr r)
{
  if (r == nullptr) return;
  // The strings come from strdup and go to free, while the issue itself comes from new and goes to
  // delete. A null traceback is fine, since free ignores null.
  for (FeCheckIssue* i : r->issues) {
    free(i->file);
    free(i->traceback);
    free(i->message);
    delete i;
  }
  free(r->file_name);
  free(r->source_name);
  delete r;
}

void FeCheck_destroy_result_printer(FeCheckResultPrinter_ptr p) { delete p; }

// The comparison is exact and case-sensitive: "xml" is recognised, while "XML", other words and
// null give FE_CHECK_PRINTER_NONE.
FeCheckResultPrinterType FeCheckResultPrinterType_from_string(const char* text)
{
  if (text == nullptr) return FE_CHECK_PRINTER_NONE;
  if (strcmp(text, "text") == 0) return FE_CHECK_PRINTER_TEXT;
  if (strcmp(text, "xml") == 0) return FE_CHECK_PRINTER_XML;
  return FE_CHECK_PRINTER_NONE;
}

// FE_CHECK_PRINTER_NONE has no name and gives null, so the value must be tested before it is used
// as a string.
const char* FeCheckResultPrinterType_to_string(FeCheckResultPrinterType type)
{
  switch (type) {
    case FE_CHECK_PRINTER_NONE: return nullptr;
    case FE_CHECK_PRINTER_TEXT: return "text";
    case FE_CHECK_PRINTER_XML: return "xml";
    default: UTILS_UNREACHABLE();
  }
}

/* ------------------------------------------------------ syntactic check */

namespace {

// Carries the result through the untyped user pointer that libxml2 hands back to on_dtd_error.
struct DtdState {
  FeCheckResult_ptr result;
};

// Called by libxml2 for each validity message while xmlValidateDtd runs; it turns the message into
// an issue of the result in DtdState.
void on_dtd_error(void* user, const xmlError* e)
{
  auto s = (DtdState*)user;
  // The library's message as it gives it (with its line break).
  const std::string msg = e->message != nullptr ? e->message : "";
  auto node = (FeLibElem_ptr)e->node;
  // libxml2 may report a node that is not an element. position_of and traceback_of work on
  // elements, so such a message is recorded without one.
  if (node != nullptr && node->type != XML_ELEMENT_NODE) node = nullptr;
  // Warnings get the even code 2; every other level gets the odd code 11 and so counts as an
  // error.
  if (e->level == XML_ERR_WARNING) {
    fe_check_create_issue(s->result, 2, node, "DTD Warning: %s", msg.c_str());
  } else {
    fe_check_create_issue(s->result, 11, node, "DTD Error: %s", msg.c_str());
  }
}

// Validates the document against fe.dtd, taken from the directory in "fe_check_dtd_file_path" when
// that is set, else from the library directory. Validity problems become issues, while a DTD that
// cannot be found or read stops the check.
void check_dtd(TarvoEnv_ptr env, FeLibDoc_ptr doc, FeCheckResult_ptr result)
{
  std::string dir;
  if (TarvoEnv_has_value(env, "fe_check_dtd_file_path")) {
    dir = (const char*)TarvoEnv_get_value(env, "fe_check_dtd_file_path");
  } else {
    char* lib = CInit_TarvoObtainLibrary();
    dir = lib != nullptr ? lib : "";
    free(lib);
  }
  char path[1024];
  SA_BUFFER_PRINTF(path, sizeof path, "%s/%s", dir.c_str(), "fe.dtd");
  // Opened only to see whether the file is there, so that the message can name the directory
  // searched.
  FILE* probe = fopen(path, "r");
  if (probe == nullptr) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "Unable to find 'fe.dtd' in path '%s'\n", dir.c_str());
  }
  fclose(probe);
  // Parsed before the handler is installed, so trouble inside the DTD itself is not recorded as an
  // issue of the user's document.
  xmlDtdPtr dtd = xmlParseDTD(nullptr, (const xmlChar*)path);
  if (dtd == nullptr) {
    fprintf(stderr, "Error reading DTD");
    UTILS_UNREACHABLE();
  }
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
  if (ctxt == nullptr) {
    fprintf(stderr, "Unable to allocate a custom ctx");
    UTILS_UNREACHABLE();
  }
  DtdState state{result};
  // The handler is a library setting outside ctxt and points to the local state. It has to be
  // cleared before this function returns, or later libxml2 errors would be written through a dead
  // pointer.
  xmlSetStructuredErrorFunc(&state, (xmlStructuredErrorFunc)on_dtd_error);
  // The return value is not needed, because the findings arrive through on_dtd_error.
  xmlValidateDtd(ctxt, doc, dtd);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlFreeValidCtxt(ctxt);
  xmlFreeDtd(dtd);
}

void redeclarations(FeLibDoc_ptr doc, FeLibElemsSet_ptr set, const char* attr_name, const char* message,
                    std::set<std::string>& seen, FeCheckResult_ptr result)
{
  FE_LIB_ELEMS_FOREACH(set, i)
  {
    FeLibElem_ptr e = FeLibElemsSet_get_ith_element(set, i);
    if (!has_attr(e, attr_name)) continue;
    const std::string v = attr(e, attr_name);
    // The first use of a value enters the set unreported and each later one is an issue: a, b, a,
    // a gives two, on the third and fourth elements. The message must hold exactly one %s, for the
    // value.
    if (!seen.insert(v).second) fe_check_create_issue(result, 3, e, message, v.c_str());
  }
  (void)doc;
}

// The lifetime of each seen set is the scope in which a name must be unique: one set per query for
// the document-wide names, a fresh one per fault model for its modes and per events group for its
// events.
void check_redeclarations(FeLibDoc_ptr doc, FeCheckResult_ptr result)
{
  struct Query {
    const char* xpath;
    const char* attr;
    const char* message;
  };
  // One set serves all matches of a path, so the same fault model name under two different modules
  // also counts as repeated.
  const Query queries[] = {
      {"/fault_extension/extensions/nominal_component_extensions", "module",
       "Redeclation of nominal component extension '%s'"},
      {"/fault_extension/extensions/nominal_component_extensions/fault_models/fault_model", "name",
       "Redeclation of Fault Model '%s'"},
      {"/fault_extension/common_causes/cause", "name", "Redeclation of Fault Model '%s'"},
  };
  for (const Query& q : queries) {
    std::set<std::string> seen;
    FeLibElemsSet_ptr set = FeLibDoc_query_elements(doc, nullptr, q.xpath);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    redeclarations(doc, set, q.attr, q.message, seen, result);
#pragma GCC diagnostic pop
    FeLibElemsSet_destroy(set);
  }
  FeLibElemsSet_ptr fms = FeLibDoc_query_elements(doc, nullptr, "//fault_model");
  FE_LIB_ELEMS_FOREACH(fms, i)
  {
    std::set<std::string> seen;
    // The leading "./" ties the search to this fault model, so two models may each have a mode of
    // the same name.
    FeLibElemsSet_ptr modes = FeLibDoc_query_elements(doc, FeLibElemsSet_get_ith_element(fms, i), "./fault_modes/fault_mode");
    redeclarations(doc, modes, "name", "Redeclation of fault mode '%s'", seen, result);
    FeLibElemsSet_destroy(modes);
  }
  FeLibElemsSet_destroy(fms);
  FeLibElemsSet_ptr groups = FeLibDoc_query_elements(doc, nullptr, "//events");
  FE_LIB_ELEMS_FOREACH(groups, i)
  {
    std::set<std::string> seen;
    FeLibElemsSet_ptr events = FeLibDoc_query_elements(doc, FeLibElemsSet_get_ith_element(groups, i), "./event");
    redeclarations(doc, events, "name", "Redeclation of event '%s'", seen, result);
    FeLibElemsSet_destroy(events);
  }
  FeLibElemsSet_destroy(groups);
}

// An identifier of the model language.
bool is_identifier(const std::string& s)
{
  // The first character must be a letter or underscore, so "" and "1x" fail here. The casts matter
  // because isalpha and isalnum are undefined for negative char values, which bytes above 127 can
  // be.
  if (s.empty() || !(isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
  for (char c : s) {
    // Later characters may also be digits, '$', '#' or '-': "x-1" passes, while "a b" fails at the
    // space and "st[uck" at the bracket.
    if (!(isalnum((unsigned char)c) || c == '_' || c == '$' || c == '#' || c == '-')) return false;
  }
  return true;
}

// Fault models become module instances, fault modes instances and values,
// and the names an effects model or a local dynamics reads and writes become
// parameters and defines of the generated model text: each must be an
// identifier (code 5), else the generated text does not read back and the
// extension built from it is broken. The names are pasted into model text
// unescaped: without this check the fault modes 'st[uck' and 'a b' of
// tests/e2e/zelk/bad_input/bad_mode_names.xml reach the model parser as
// code, which reports two dozen syntax errors at lines of text the user
// never wrote and then an undefined "Sensor.SensorFM.a b..." symbol.
void check_identifiers(FeLibDoc_ptr doc, FeCheckResult_ptr result)
{
  const struct {
    const char* xpath;
    const char* attribute;
    const char* what;
  } kinds[] = {{"//fault_model", "name", "Fault model name"},
               {"//fault_mode", "name", "Fault mode name"},
               {"//effects_model/values/output", "reads", "Effects model name"},
               {"//effects_model/values/output", "writes", "Effects model name"},
               {"//effects_model/values/input", "reads", "Effects model name"},
               {"//local_dynamics_model/values/input", "reads", "Local dynamics name"}};
  for (const auto& k : kinds) {
    FeLibElemsSet_ptr set = FeLibDoc_query_elements(doc, nullptr, k.xpath);
    FE_LIB_ELEMS_FOREACH(set, i)
    {
      FeLibElem_ptr e = FeLibElemsSet_get_ith_element(set, i);
      // A missing attribute is passed over here, but an empty one is reported, since is_identifier
      // rejects the empty string.
      if (!has_attr(e, k.attribute)) continue;
      const std::string name = attr(e, k.attribute);
      if (!is_identifier(name)) fe_check_create_issue(result, 5, e, "%s '%s' is not an identifier", k.what, name.c_str());
    }
    FeLibElemsSet_destroy(set);
  }
}

// Selects the parser entry point for a section text. kModel goes through a scratch file, because
// its reader takes a path; the others read from a string.
enum class Parse { kNext, kModel, kIdentifier, kSimple, kType };

// Parses a section text; every recorded syntax error becomes a code-5 issue.
void check_section(TarvoEnv_ptr env, FeCheckResult_ptr result, FeLibElem_ptr e, const std::string& text, Parse how,
                   const char* message, int offset)
{
  node_ptr tree = nullptr;
  // The current parsed_tree is put aside and restored at the end, so the check leaves the caller's
  // tree in place. The trees read here are not used; only the recorded syntax errors matter.
  node_ptr kept = parsed_tree;
  // Lines of a text are counted within it.
  tarvo_yylineno = 1;
  switch (how) {
    case Parse::kNext: Parser_ReadNextExprFromString(env, text.c_str(), &tree); break;
    case Parse::kIdentifier: Parser_ReadIdentifierExprFromString(env, text.c_str(), &tree); break;
    case Parse::kSimple: Parser_ReadSimpExprFromString(env, text.c_str(), &tree); break;
    case Parse::kType: Parser_ReadTypeFromString(env, text.c_str(), &tree); break;
    case Parse::kModel: {
      const char* dir = getenv("TEMPDIR") != nullptr ? getenv("TEMPDIR") : "/tmp";
      char* path = Utils_get_temp_filename_in_dir(dir, "fe_raw_XXXXXX");
      if (path == nullptr) return;
      FILE* f = fopen(path, "w");
      if (f != nullptr) {
        // The model reader expects a whole module, so the raw text is given a module header on a
        // line of its own, which shifts the parser's line numbers.
        fprintf(f, "MODULE main\n%s", text.c_str());
        // A text that did not reach the scratch file whole is not parsed.
        if (OutFile_close_checked(f)) {
          ErrorMgr_protect(ErrorMgr_of(env), [&] { Parser_ReadSMVFromFile(env, path); });
        } else {
          StreamMgr_print_error(StreamMgr_of(env), "Error: could not write file %s\n", path);
        }
      }
      unlink(path);
      free(path);
      break;
    }
  }
  for (node_ptr l = Parser_get_syntax_errors_list(env); l != nullptr; l = cdr(l)) {
    const char* file = nullptr;
    const char* token = nullptr;
    const char* msg = nullptr;
    int line = 0;
    Parser_get_syntax_error(car(l), &file, &line, &token, &msg);
    char inner[2048];
    snprintf(inner, sizeof inner, "%s at token '%s' in line %d", msg != nullptr ? msg : "", token != nullptr ? token : "",
             line - offset);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    fe_check_create_issue(result, 5, e, message, inner);
#pragma GCC diagnostic pop
  }
  parsed_tree = kept;
}

void check_sections(TarvoEnv_ptr env, FeLibDoc_ptr doc, FeCheckResult_ptr result)
{
  struct Section {
    const char* xpath;
    const char* attr;  // none: the element's text
    Parse how;
    const char* message;
    int offset;
  };
  // Each row pairs the elements to check with the grammar their text must follow. A message needs
  // exactly one %s, which check_section fills with the error detail.
  const Section sections[] = {
      {"//entering | //during", nullptr, Parse::kNext, "Entering/during section contents error: %s", 0},
      {"//raw", nullptr, Parse::kModel, "Raw section contents error: %s", 2},
      {"//trigger", nullptr, Parse::kIdentifier, "Trigger section contents error: %s", 0},
      {"//guard", nullptr, Parse::kSimple, "Guard section contents error: %s", 0},
      {"//input", "value", Parse::kSimple, "Input section contents error: %s", 0},
      {"//output", "type", Parse::kType, "Output_Type section contents error: %s", 0},
  };
  for (const Section& s : sections) {
    FeLibElemsSet_ptr set = FeLibDoc_query_elements(doc, nullptr, s.xpath);
    FE_LIB_ELEMS_FOREACH(set, i)
    {
      FeLibElem_ptr e = FeLibElemsSet_get_ith_element(set, i);
      char* raw = s.attr != nullptr ? FeLibDoc_get_attr_value(doc, e, s.attr) : FeLibDoc_get_elem_text(doc, e);
      const std::string text = raw != nullptr ? raw : "";
      FeLib_free_text(raw);
      // An empty or missing text is accepted without parsing, so an empty guard element raises no
      // issue here.
      if (text.empty()) continue;
      check_section(env, result, e, text, s.how, s.message, s.offset);
    }
    FeLibElemsSet_destroy(set);
  }
}

}  // namespace

// Appends to the given result, or makes one when it is null, and returns it; a result made here
// then belongs to the caller. Issues do not stop the check, so one run reports the findings of all
// steps.
FeCheckResult_ptr FeCheck_syntactic_check(TarvoEnv_ptr env, FeLibDoc_ptr doc, FeCheckResult_ptr result)
{
  if (result == nullptr) {
    // A document type that cannot be found aborts the check: the result made
    // here is freed on the way out.
    result = fe_check_create_check_result(doc);
    try {
      check_dtd(env, doc, result);
    } catch (...) {
      FeCheck_destroy_result(result);
      throw;
    }
  } else {
    // The result belongs to the caller here, so it is not freed if check_dtd throws.
    check_dtd(env, doc, result);
  }
  check_redeclarations(doc, result);
  check_identifiers(doc, result);
  FeLibElemsSet_ptr events = FeLibDoc_query_elements(doc, nullptr, "//event");
  FE_LIB_ELEMS_FOREACH(events, i)
  {
    FeLibElem_ptr e = FeLibElemsSet_get_ith_element(events, i);
    // "yes" matches in any letter case, and a missing "connected" reads as "" and does not match.
    // For "binds" only presence is tested, so an empty value passes this step.
    if (strcasecmp(attr(e, "connected").c_str(), "yes") == 0 && !has_attr(e, "binds")) {
      fe_check_create_issue(result, 13, e, "Connected event '%s' has no defined binding", attr(e, "name").c_str());
    }
  }
  FeLibElemsSet_destroy(events);
  check_sections(env, doc, result);
  return result;
}
