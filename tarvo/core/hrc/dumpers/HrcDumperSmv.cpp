// SMV dumper: writes the hierarchy back as model text, one MODULE per
// module, framed by comment rules; syntax errors become comment lines.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Finds the error manager through the dumper's own environment; the cases below use it to report a
// category they cannot print.
ErrorMgr_ptr errors_of(HrcDumper_ptr self) {
  return ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self)));
}

}  // namespace

// Writes no newline, so the caller decides where the comment line ends.
void hrc_dumper_smv_dump_comment(HrcDumper_ptr self, const char* text) {
  hrc_dumper_write(self, "-- ");
  hrc_dumper_write(self, text);
}

// Writes a rule of '=' characters and, when the text fits, the text roughly centred under it with
// a second rule below. The leading newline ends whatever line is still open, so that "-- " starts
// a line of its own.
void hrc_dumper_smv_dump_header(HrcDumper_ptr self, const char* text) {
  // The rule alone is as wide as the configured columns; with the "-- " in front, 79 columns give
  // a line of 82 characters.
  const std::string rule(self->columns, '=');
  hrc_dumper_nl(self);
  hrc_dumper_write(self, "-- ");
  hrc_dumper_write(self, rule.c_str());
  hrc_dumper_nl(self);
  const size_t len = strlen(text);
  // An empty text, or one too long for the width, leaves just the single rule. With 79 columns the
  // longest text that is still written has 74 characters.
  if (len > 0 && len + 5 <= self->columns) {
    hrc_dumper_write(self, "-- ");
    // Half of the free width, less one. "End of module" has 13 characters, so with 79 columns this
    // is (79 - 13 - 3) / 2 - 1 = 30 blanks. The casts to long keep the arithmetic signed; unsigned
    // operands would wrap round instead of going below zero. At the limit of 74 characters the
    // result is 0.
    const long blanks = ((long)self->columns - (long)len - 3) / 2 - 1;
    hrc_dumper_write(self, std::string(blanks > 0 ? (size_t)blanks : 0, ' ').c_str());
    hrc_dumper_write(self, text);
    hrc_dumper_nl(self);
    hrc_dumper_write(self, "-- ");
    hrc_dumper_write(self, rule.c_str());
    hrc_dumper_nl(self);
  }
}

// Writes nothing, but fills the slot so that the top snippet can call it without a test.
void hrc_dumper_smv_dump_annotations(HrcDumper_ptr) {}

namespace {

// Definitions and instance declarations both go through here, so the suffix has the same form in
// both places.
void module_name(HrcDumper_ptr self, node_ptr name, bool suffix) {
  self->dump_node(self, name);
  if (suffix) hrc_dumper_write(self, "_hrc");
}

}  // namespace

HrcDumperSmv_ptr HrcDumperSmv_create(TarvoEnv_ptr env, FILE* fout) {
  HrcDumperSmv_ptr self = ALLOC(HrcDumperSmv_TAG, 1);
  hrc_dumper_smv_init(self, env, fout);
  return self;
}

// The base initialiser has to run first, because dump_node and dump_var_type are not set here and
// stay as it leaves them. The four slots below then direct the traversal to the SMV versions.
void hrc_dumper_smv_init(HrcDumperSmv_ptr self, TarvoEnv_ptr env, FILE* fout) {
  hrc_dumper_init(HRC_DUMPER(self), env, fout);
  self->dump_snippet = hrc_dumper_smv_dump_snippet;
  self->dump_comment = hrc_dumper_smv_dump_comment;
  self->dump_header = hrc_dumper_smv_dump_header;
  self->dump_annotations = hrc_dumper_smv_dump_annotations;
}

void hrc_dumper_smv_deinit(HrcDumperSmv_ptr self) { hrc_dumper_deinit(HRC_DUMPER(self)); }

// Turns one snippet into model text. Containers act on the begin and end bits, while leaf cases
// such as symbols, assignments and specs ignore the stage and write their whole text, so a leaf
// must be sent once and not as a begin and end pair.
void hrc_dumper_smv_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info) {
  const bool begin = (info->stage & HRC_STAGE_BEGIN) != 0;
  const bool end = (info->stage & HRC_STAGE_END) != 0;
  auto W = [self](const char* text) { hrc_dumper_write(self, text); };
  auto N = [self](node_ptr n) { self->dump_node(self, n); };
  auto NL = [self]() { hrc_dumper_nl(self); };

  switch (snippet) {
    case HDS_HRC_TOP:
      if (begin) {
        self->dump_header(self, "");
        self->dump_annotations(self);
      }
      return;
    case HDS_MOD:
      if (begin) {
        self->dump_header(self, "");
        // No newline follows: the name and the parameter list continue this line, and the end of
        // the formal parameter list closes it.
        W("MODULE ");
      }
      if (end) self->dump_header(self, "End of module");
      return;
    case HDS_MOD_NAME:
      // The root module keeps its plain name even when suffixes are on; the other modules get
      // "_hrc".
      module_name(self, info->n1,
                  self->use_mod_suffix && !HrcNode_is_root(info->hrcNode));
      return;
    case HDS_LIST_MOD_FORMAL_PARAMS:
    case HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS:
      // Empty lists get no parentheses, so a module or instance without parameters shows the bare
      // name.
      if (begin && !info->list_is_empty) W("(");
      if (end) {
        if (!info->list_is_empty) W(")");
        // Runs for an empty list too, since this newline is what ends the "MODULE name" line.
        // Actual parameters skip it because the ";" of the instance still has to follow on the
        // same line.
        if (snippet == HDS_LIST_MOD_FORMAL_PARAMS) NL();
      }
      return;
    case HDS_MOD_FORMAL_PARAM:
    case HDS_MOD_INSTANCE_ACTUAL_PARAM:
      N(info->n1);
      // The separator depends on last_in_list, which the traversal sets before each parameter.
      if (!info->last_in_list) W(", ");
      return;
    case HDS_LIST_MOD_INSTANCES:
      if (begin && !info->list_is_empty) {
        switch (info->symb_cat) {
          case HRC_SYMB_STATE_VAR: W("VAR"); break;
          case HRC_SYMB_INPUT_VAR: W("IVAR"); break;
          case HRC_SYMB_FROZEN_VAR: W("FROZENVAR"); break;
          default: ErrorMgr_internal_error(errors_of(self), "Unexpected type of list of mod instances");
        }
        NL();
      }
      return;
    case HDS_MOD_INSTANCE:
      // Closes the declaration that the variable name, module name and actual parameters have
      // built up on one line, such as "a : M(x, y);".
      if (end) {
        W(";");
        NL();
      }
      return;
    case HDS_MOD_INSTANCE_VARNAME: N(info->n1); return;
    case HDS_MOD_INSTANCE_MODNAME:
      W(" : ");
      // There is no root test here, unlike at the module's own name: this names the module of a
      // child node.
      module_name(self, info->n1, self->use_mod_suffix);
      return;
    case HDS_LIST_SYMBOLS:
      // This test has to precede the category switch. The traversal also announces lists of frozen
      // functions, a category the switch does not name, and an empty one must pass without an
      // error.
      if (info->list_is_empty) return;
      if (begin) {
        switch (info->symb_cat) {
          // Constants share one line after the keyword, hence the early return that skips the
          // newline; the other categories put the keyword on a line of its own.
          case HRC_SYMB_CONSTANT: W("CONSTANTS "); return;
          case HRC_SYMB_FROZEN_VAR: W("FROZENVAR"); break;
          case HRC_SYMB_STATE_VAR: W("VAR"); break;
          case HRC_SYMB_INPUT_VAR: W("IVAR"); break;
          case HRC_SYMB_DEFINE: W("DEFINE"); break;
          default: ErrorMgr_internal_error(errors_of(self), "Unexpected type of list of symbols");
        }
        NL();
      }
      if (end) {
        // The constants were written as "a, b, c" without a terminator, so the list closes with
        // ";" here. Variables and defines end each entry themselves.
        if (info->symb_cat == HRC_SYMB_CONSTANT) {
          W(";");
          NL();
        }
        NL();
      }
      return;
    case HDS_SYMBOL:
      switch (info->symb_cat) {
        case HRC_SYMB_CONSTANT:
          N(info->n1);
          if (!info->last_in_list) W(", ");
          return;
        case HRC_SYMB_FROZEN_VAR:
        case HRC_SYMB_STATE_VAR:
        case HRC_SYMB_INPUT_VAR:
          N(info->n1);
          W(" : ");
          // The type goes through its own slot and not dump_node, so a derived dumper can print
          // types differently.
          self->dump_var_type(self, info->n2);
          W(";");
          NL();
          return;
        case HRC_SYMB_DEFINE:
          N(info->n1);
          W(" := ");
          N(info->n2);
          W(";");
          NL();
          return;
        default: ErrorMgr_internal_error(errors_of(self), "Unexpected symbol type");
      }
    case HDS_LIST_ASSIGNS:
      if (begin && !info->list_is_empty) {
        W("ASSIGN");
        NL();
      }
      return;
    case HDS_ASSIGN_INIT:
    case HDS_ASSIGN_NEXT:
      W(snippet == HDS_ASSIGN_INIT ? "init(" : "next(");
      N(info->n1);
      W(") := ");
      N(info->n2);
      W(";");
      NL();
      // A next assignment is followed by a blank line, an init assignment is not, which keeps an
      // init and a following next visually together.
      if (snippet == HDS_ASSIGN_NEXT) NL();
      return;
    case HDS_ASSIGN_INVAR:
      N(info->n1);
      W(" := ");
      N(info->n2);
      W(";");
      NL();
      return;
    case HDS_CONSTRAINT_INIT:
    case HDS_CONSTRAINT_INVAR:
    case HDS_CONSTRAINT_TRANS:
    case HDS_JUSTICE:
      W(snippet == HDS_CONSTRAINT_INIT    ? "INIT "
        : snippet == HDS_CONSTRAINT_INVAR ? "INVAR "
        : snippet == HDS_CONSTRAINT_TRANS ? "TRANS "
                                          : "JUSTICE ");
      N(info->n1);
      W(";");
      NL();
      NL();
      return;
    case HDS_COMPASSION:
      W("COMPASSION (");
      N(info->n1);
      W(", ");
      N(info->n2);
      W(");");
      NL();
      NL();
      return;
    case HDS_SPEC: {
      switch (info->spec_type) {
        case HRC_SPEC_CTL: W("CTLSPEC"); break;
        case HRC_SPEC_LTL: W("LTLSPEC"); break;
        case HRC_SPEC_PSL: W("PSLSPEC"); break;
        case HRC_SPEC_INVAR: W("INVARSPEC"); break;
        case HRC_SPEC_COMPUTE: W("COMPUTE"); break;
        default: ErrorMgr_internal_error(errors_of(self), "Invalid property type");
      }
      W(" ");
      // The name is optional. A CTL property p named n gives "CTLSPEC NAME n := p;", and without a
      // name "CTLSPEC p;".
      if (info->n1 != nullptr) {
        W("NAME ");
        N(info->n1);
        W(" := ");
      }
      N(info->n2);
      W(";");
      NL();
      NL();
      return;
    }
    case HDS_LIST_SYNTAX_ERRORS:
      if (info->list_is_empty) return;
      if (begin) self->dump_header(self, "Syntactic Errors");
      if (end) self->dump_header(self, "End of Syntactic Errors");
      return;
    case HDS_ERROR:
      W("-- File ");
      // A null file name stands for input that was read from standard input.
      W(info->error.filename != nullptr ? info->error.filename : "stdin");
      hrc_dumper_printf(self, ": line %d: ", info->error.lineno);
      if (info->error.token != nullptr) {
        W("at token \"");
        W(info->error.token);
        W("\"");
      }
      W(": ");
      if (info->error.message != nullptr) W(info->error.message);
      NL();
      return;
    // These snippets are accepted and print nothing. They need their own cases, or they would
    // reach the base operation below.
    case HDS_LIST_MODS:
    case HDS_LIST_CONSTRAINTS:
    case HDS_LIST_FAIRNESS:
    case HDS_LIST_SPECS:
    case HDS_COMPILER_INFO:
    case HDS_CONSTRAINT_URGENT:
    case HDS_LIST_PREDICATES:
    case HDS_PREDICATE:
    case HDS_MIRROR:
    case HDS_KLTL_PROBLEM:
    case HDS_PSYNTH_PROBLEM:
    case HDS_DEFINE_PROPERTY:
      return;
    // Codes without a case, HDS_ASSIGN_URGENT among them, are left to the base operation.
    default:
      hrc_dumper_dump_snippet(self, snippet, info);
  }
}
