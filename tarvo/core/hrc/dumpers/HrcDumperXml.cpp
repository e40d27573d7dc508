// XML dumper: one element per module, declaration, assignment, constraint,
// property and syntax error. Texts of nodes are escaped for XML; the
// document is on one line when indentation is off.
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const kNamespace = "urn:zelk:smv-hrc";

ErrorMgr_ptr errors_of(HrcDumper_ptr self) {
  return ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self)));
}

// Adds no newline, so the text or child element that follows starts on the same line.
void open_tag(HrcDumper_ptr self, const char* name) {
  hrc_dumper_printf(self, "<%s>", name);
}

void open_tag_line(HrcDumper_ptr self, const char* name, int line) {
  char buf[150];
  // Output longer than the buffer would be cut, not overrun. The names passed here are short
  // literals: "UrgentAssign" with a ten-digit line number takes 34 characters.
  snprintf(buf, sizeof buf, "<%s lineno=\"%d\">", name, line);
  hrc_dumper_write(self, buf);
}

// The newline after an end tag is the line break between elements, and it depends on
// use_indentation; without it the elements follow one another on a single line.
void close_tag(HrcDumper_ptr self, const char* name) {
  hrc_dumper_printf(self, "</%s>", name);
  if (self->use_indentation) hrc_dumper_nl(self);
}

void escaped(HrcDumper_ptr self, const char* text) {
  hrc_dumper_write(self, "");  // indentation, when due
  // The escaper writes straight to the stream, past hrc_dumper_write. The call above therefore has
  // to come first, or the indentation would land after the text.
  Utils_str_escape_xml_file(text, self->fout);
}

// Prints the node into a temporary string first, because escaping works on finished text. A null
// node writes nothing, which lets callers pass optional parts without a test.
void node_text(HrcDumper_ptr self, node_ptr n) {
  if (n == nullptr) return;
  char* text = hrc_dumper_sprint_node(self, n);
  escaped(self, text);
  free(text);
}

// Writes name, text and end tag as one unit. The element appears even for a null node, so a
// missing part shows up as an empty element and not as an absent one.
void text_element(HrcDumper_ptr self, const char* name, node_ptr n) {
  open_tag(self, name);
  node_text(self, n);
  close_tag(self, name);
}

// Overload for plain strings, chosen by the argument's type; a null string likewise gives an empty
// element.
void text_element(HrcDumper_ptr self, const char* name, const char* text) {
  open_tag(self, name);
  if (text != nullptr) escaped(self, text);
  close_tag(self, name);
}

}  // namespace

void hrc_dumper_xml_dump_escaped_node(HrcDumper_ptr self, node_ptr node) { node_text(self, node); }

void hrc_dumper_xml_deinit(HrcDumperXml_ptr self) { hrc_dumper_deinit(HRC_DUMPER(self)); }

// Ends the line under the same condition as close_tag, so comments and elements share one layout.
void hrc_dumper_xml_dump_comment(HrcDumper_ptr self, const char* text) {
  hrc_dumper_write(self, "<!-- ");
  hrc_dumper_write(self, text);
  hrc_dumper_write(self, " -->");
  if (self->use_indentation) hrc_dumper_nl(self);
}

namespace {

// A list element written only when the list is not empty.
void list_element(HrcDumper_ptr self, const HrcDumperInfo* info, const char* name) {
  // Begin and end must see the same list_is_empty value, or one tag would be written without the
  // other. That is why the traversal sets the flag again before it sends the end.
  if (info->list_is_empty) return;
  if (info->stage & HRC_STAGE_BEGIN) open_tag(self, name);
  if (info->stage & HRC_STAGE_END) close_tag(self, name);
}

int line_of(node_ptr n) { return n != nullptr ? node_get_lineno(n) : 0; }

}  // namespace

HrcDumperXml_ptr HrcDumperXml_create(TarvoEnv_ptr env, FILE* fout) {
  HrcDumperXml_ptr self = ALLOC(HrcDumperXml_TAG, 1);
  hrc_dumper_xml_init(self, env, fout);
  return self;
}

// The base initialiser runs first. Just the snippet and comment slots are replaced; headers,
// nodes, types and annotations keep what the base installs.
void hrc_dumper_xml_init(HrcDumperXml_ptr self, TarvoEnv_ptr env, FILE* fout) {
  hrc_dumper_init(HRC_DUMPER(self), env, fout);
  self->dump_snippet = hrc_dumper_xml_dump_snippet;
  self->dump_comment = hrc_dumper_xml_dump_comment;
}

// Turns one snippet into tags. Containers open at the begin bit and close at the end bit, so their
// children fall between the two tags; leaf cases ignore the stage and write a complete element
// each time they are called.
void hrc_dumper_xml_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info) {
  const bool begin = (info->stage & HRC_STAGE_BEGIN) != 0;
  const bool end = (info->stage & HRC_STAGE_END) != 0;
  switch (snippet) {
    case HDS_HRC_TOP:
      // The root element is written whether or not there is a hierarchy, so a dump without modules
      // still has its outer element.
      if (begin) hrc_dumper_printf(self, "<%s xmlns=\"%s\">", "SmvHRC", kNamespace);
      if (end) close_tag(self, "SmvHRC");
      return;
    case HDS_LIST_MODS: list_element(self, info, "Modules"); return;
    case HDS_MOD:
      // The line comes from info->lineno, which the traversal fills from the hierarchy node, and
      // not from a syntax node as in the other elements.
      if (begin) open_tag_line(self, "Module", info->lineno);
      if (end) close_tag(self, "Module");
      return;
    case HDS_MOD_NAME: {
      open_tag(self, "name");
      self->dump_node(self, info->n1);
      // The root module is exempt from the suffix. It is written before the end tag so that it
      // becomes part of the name's text.
      if (self->use_mod_suffix && !HrcNode_is_root(info->hrcNode)) hrc_dumper_write(self, "_hrc");
      close_tag(self, "name");
      return;
    }
    case HDS_LIST_MOD_FORMAL_PARAMS: list_element(self, info, "FormalParameters"); return;
    case HDS_MOD_FORMAL_PARAM:
      open_tag(self, "FormalParameter");
      text_element(self, "name", info->n1);
      // The second node of a formal parameter may be null, which leaves the type element empty.
      text_element(self, "type", info->n2);
      close_tag(self, "FormalParameter");
      return;
    case HDS_LIST_MOD_INSTANCES: list_element(self, info, "ModInstances"); return;
    case HDS_MOD_INSTANCE:
      // At the begin stage n1 holds the instance name, so the line number is that of the instance
      // name's node.
      if (begin) open_tag_line(self, "ModInstance", line_of(info->n1));
      if (end) close_tag(self, "ModInstance");
      return;
    case HDS_MOD_INSTANCE_VARNAME: text_element(self, "name", info->n1); return;
    case HDS_MOD_INSTANCE_MODNAME: {
      open_tag(self, "type");
      node_text(self, info->n1);
      // Matches the suffix that the module's own name element gets, so that instance types and
      // module names can be paired by a reader of the document.
      if (self->use_mod_suffix) hrc_dumper_write(self, "_hrc");
      close_tag(self, "type");
      return;
    }
    case HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS:
      // Written without the empty test of list_element: an instance with no arguments still
      // carries an empty ActualParameters element.
      if (begin) open_tag(self, "ActualParameters");
      if (end) close_tag(self, "ActualParameters");
      return;
    case HDS_MOD_INSTANCE_ACTUAL_PARAM: text_element(self, "value", info->n1); return;
    case HDS_LIST_SYMBOLS: {
      const char* name = nullptr;
      switch (info->symb_cat) {
        case HRC_SYMB_CONSTANT: name = "Constants"; break;
        case HRC_SYMB_FROZEN_VAR: name = "FrozenVars"; break;
        case HRC_SYMB_STATE_VAR: name = "StateVars"; break;
        case HRC_SYMB_INPUT_VAR: name = "InputVars"; break;
        case HRC_SYMB_DEFINE: name = "Defines"; break;
        default:
          // A category without an element name is tolerated while its list is empty. The traversal
          // sends such a list for frozen functions, and returning here keeps the null name away
          // from list_element.
          if (info->list_is_empty) return;
          ErrorMgr_internal_error(errors_of(self), "Unexpected type of list of symbols");
      }
      list_element(self, info, name);
      return;
    }
    case HDS_SYMBOL:
      switch (info->symb_cat) {
        case HRC_SYMB_CONSTANT:
          open_tag_line(self, "Constant", line_of(info->n1));
          text_element(self, "name", info->n1);
          close_tag(self, "Constant");
          return;
        // The three kinds of variable share one element; which kind it is follows from the
        // enclosing list, for example StateVars or InputVars.
        case HRC_SYMB_FROZEN_VAR:
        case HRC_SYMB_STATE_VAR:
        case HRC_SYMB_INPUT_VAR:
          open_tag_line(self, "Var", line_of(info->n1));
          text_element(self, "name", info->n1);
          open_tag(self, "type");
          self->dump_var_type(self, info->n2);
          close_tag(self, "type");
          close_tag(self, "Var");
          return;
        case HRC_SYMB_DEFINE:
          open_tag_line(self, "Define", line_of(info->n1));
          text_element(self, "name", info->n1);
          text_element(self, "body", info->n2);
          close_tag(self, "Define");
          return;
        default: ErrorMgr_internal_error(errors_of(self), "Unexpected symbol type");
      }
    case HDS_LIST_ASSIGNS: list_element(self, info, "Assigns"); return;
    case HDS_ASSIGN_INIT:
    case HDS_ASSIGN_INVAR:
    case HDS_ASSIGN_NEXT:
    case HDS_ASSIGN_URGENT: {
      // The name is picked once and used for both tags, so they cannot differ. An init assignment
      // of x becomes InitAssign with the children name and value.
      const char* name = snippet == HDS_ASSIGN_INIT    ? "InitAssign"
                         : snippet == HDS_ASSIGN_INVAR ? "InvarAssign"
                         : snippet == HDS_ASSIGN_NEXT  ? "NextAssign"
                                                       : "UrgentAssign";
      open_tag_line(self, name, line_of(info->n1));
      text_element(self, "name", info->n1);
      text_element(self, "value", info->n2);
      close_tag(self, name);
      return;
    }
    case HDS_LIST_CONSTRAINTS: list_element(self, info, "Constraints"); return;
    case HDS_CONSTRAINT_INIT:
    case HDS_CONSTRAINT_INVAR:
    case HDS_CONSTRAINT_TRANS:
    case HDS_JUSTICE: {
      // Justice shares this case because it has the same shape, a single expression, although it
      // arrives inside the Fairness list.
      const char* name = snippet == HDS_CONSTRAINT_INIT    ? "Init"
                         : snippet == HDS_CONSTRAINT_INVAR ? "Invar"
                         : snippet == HDS_CONSTRAINT_TRANS ? "Trans"
                                                           : "Justice";
      open_tag_line(self, name, line_of(info->n1));
      text_element(self, "expr", info->n1);
      close_tag(self, name);
      return;
    }
    case HDS_LIST_FAIRNESS: list_element(self, info, "Fairness"); return;
    case HDS_COMPASSION:
      open_tag_line(self, "Compassion", line_of(info->n1));
      text_element(self, "expr1", info->n1);
      text_element(self, "expr2", info->n2);
      close_tag(self, "Compassion");
      return;
    case HDS_LIST_SPECS: list_element(self, info, "Specs"); return;
    case HDS_SPEC: {
      const char* type = nullptr;
      // Chooses the text for proptype before any tag is opened, so an unknown type is reported
      // before part of the element has been written.
      switch (info->spec_type) {
        case HRC_SPEC_CTL: type = "CTL"; break;
        case HRC_SPEC_LTL: type = "LTL"; break;
        case HRC_SPEC_PSL: type = "PSL"; break;
        case HRC_SPEC_INVAR: type = "INVAR"; break;
        case HRC_SPEC_COMPUTE: type = "COMPUTE"; break;
        default: ErrorMgr_internal_error(errors_of(self), "Invalid property type");
      }
      // The line is taken from the expression in n2, since n1, the property's name, may be null.
      open_tag_line(self, "Spec", line_of(info->n2));
      text_element(self, "name", info->n1);
      text_element(self, "proptype", type);
      text_element(self, "expr", info->n2);
      close_tag(self, "Spec");
      return;
    }
    case HDS_COMPILER_INFO: list_element(self, info, "CompilerInfo"); return;
    case HDS_LIST_SYNTAX_ERRORS: list_element(self, info, "SyntaxErrors"); return;
    case HDS_ERROR: {
      open_tag(self, "Error");
      text_element(self, "filename", info->error.filename);
      // The temporary string lives until the end of the full expression, so the pointer stays
      // valid throughout the call.
      text_element(self, "lineno", std::to_string(info->error.lineno).c_str());
      text_element(self, "token", info->error.token);
      text_element(self, "message", info->error.message);
      close_tag(self, "Error");
      return;
    }
    // Accepted without output; the separate cases keep these codes from reaching the base
    // operation.
    case HDS_CONSTRAINT_URGENT:
    case HDS_LIST_PREDICATES:
    case HDS_PREDICATE:
    case HDS_MIRROR:
    case HDS_KLTL_PROBLEM:
    case HDS_PSYNTH_PROBLEM:
    case HDS_DEFINE_PROPERTY:
      return;
    default:
      hrc_dumper_dump_snippet(self, snippet, info);
  }
}
