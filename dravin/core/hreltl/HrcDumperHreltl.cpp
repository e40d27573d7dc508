/*
 * Writes a hierarchy of HRC nodes as model text, including event and continuous types and the
 * HRELTL properties. The work is split in two: the walker (HreltlHrc_DumpModel and module) visits
 * nodes and sends numbered snippets with a filled HrcDumperInfo, and dump_snippet turns each
 * snippet into text or into nothing. A snippet that encloses others is sent twice, with a begin
 * stage and an end stage, while a leaf is sent once with both. The dumper starts as the base SMV
 * dumper and replaces some of its callbacks, so what is not handled here falls back to the base.
 */
#include "dravin/core/hreltl/HrcDumperHreltl.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/HrcNode_private.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Adds no fields to the base, so the base's init and deinit cover the whole object.
struct HrcDumperHreltl_TAG : KavriHrcDumperSmv_TAG {};

// Counterpart of HrcDumperHreltl_create: the base part is torn down before the memory from ALLOC
// is given back.
void hreltl_dumper_finalize(Object_ptr object, void*)
{
  kavri_hrc_dumper_smv_deinit((KavriHrcDumperSmv_ptr)object);
  MMfree(object);
}

// Writes no line end, so a caller can pass an empty text and continue the comment itself, as the
// syntax error snippet does.
void dump_comment(HrcDumper_ptr self, const char* text)
{
  hrc_dumper_write(self, "-- ");
  hrc_dumper_write(self, text);
}

// Only the two HRELTL types are spelled here; other types, and a null one, are left to the base.
void dump_var_type(HrcDumper_ptr self, node_ptr type)
{
  if (type != nullptr && node_get_type(type) == HRELTL_EVENT) {
    hrc_dumper_write(self, "event");
  } else if (type != nullptr && node_get_type(type) == CONTINUOUS) {
    hrc_dumper_write(self, "continuous");
  } else {
    kavri_hrc_dumper_smv_dump_var_type(self, type);
  }
}

// The begin and end tests are separate ifs, not alternatives, because leaves arrive with both bits
// set. A define x with body e, for example, gives "x := e" from the begin part and ";" with a line
// end from the end part, all in one call.
void dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info)
{
  const bool begin = (info->stage & HRC_STAGE_BEGIN) != 0;
  const bool end = (info->stage & HRC_STAGE_END) != 0;
  auto W = [self](const char* text) { hrc_dumper_write(self, text); };
  auto N = [self](node_ptr n) { self->dump_node(self, n); };
  auto NL = [self]() { hrc_dumper_nl(self); };
  ErrorMgr_ptr errors = ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self)));
  switch (snippet) {
    // These snippets give no text of their own. They return here instead of reaching the default
    // case, where the base dumper would handle them.
    case HDS_HRC_TOP: case HDS_LIST_MODS: case HDS_MOD: case HDS_MOD_NAME: case HDS_LIST_MOD_FORMAL_PARAMS:
    case HDS_MOD_FORMAL_PARAM: case HDS_LIST_MOD_INSTANCES: case HDS_MOD_INSTANCE: case HDS_MOD_INSTANCE_VARNAME:
    case HDS_MOD_INSTANCE_MODNAME: case HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS: case HDS_MOD_INSTANCE_ACTUAL_PARAM:
    case HDS_LIST_CONSTRAINTS: case HDS_LIST_FAIRNESS: case HDS_LIST_SPECS: case HDS_COMPILER_INFO:
      return;
    case HDS_LIST_SYMBOLS:
      // An empty list leaves no trace: this return covers the begin call and the end call alike,
      // so neither a bare heading nor a stray blank line is written.
      if (info->list_is_empty) return;
      if (begin) {
        switch (info->symb_cat) {
          // Constants share one line with their heading, unlike the other categories: a and b come
          // out as "CONSTANTS a, b;".
          case HRC_SYMB_CONSTANT: W("CONSTANTS "); break;
          case HRC_SYMB_FROZEN_VAR: W("FROZENVAR"); NL(); break;
          case HRC_SYMB_STATE_VAR: W("VAR"); NL(); break;
          case HRC_SYMB_INPUT_VAR: W("IVAR"); NL(); break;
          case HRC_SYMB_DEFINE: W("DEFINE"); NL(); break;
          case HRC_SYMB_FROZEN_FUNCTION: W("FUN"); NL(); break;
          default: ErrorMgr_internal_error(errors, "Unexpected type of list of symbols");
        }
      }
      if (end) {
        // Constants are separated by commas, so the closing semicolon belongs to the list; the
        // symbols of other categories each end with their own.
        if (info->symb_cat == HRC_SYMB_CONSTANT) {
          W(";");
          NL();
        }
        NL();
      }
      return;
    case HDS_SYMBOL:
      if (begin) {
        switch (info->symb_cat) {
          case HRC_SYMB_CONSTANT: N(info->n1); break;
          case HRC_SYMB_FROZEN_VAR: case HRC_SYMB_STATE_VAR: case HRC_SYMB_INPUT_VAR: case HRC_SYMB_FROZEN_FUNCTION:
            N(info->n1);
            W(" : ");
            self->dump_var_type(self, info->n2);
            break;
          case HRC_SYMB_DEFINE:
            N(info->n1);
            W(" := ");
            N(info->n2);
            break;
          default: ErrorMgr_internal_error(errors, "Unexpected symbol type");
        }
      }
      if (end) {
        if (info->symb_cat == HRC_SYMB_CONSTANT) {
          // Relies on the walker setting last_in_list; without it a comma would stand before the
          // closing semicolon.
          if (!info->last_in_list) W(", ");
        } else {
          W(";");
          NL();
        }
      }
      return;
    case HDS_LIST_ASSIGNS:
      // One heading serves the init, invariant and next assignments together; the end call writes
      // nothing.
      if (begin && !info->list_is_empty) {
        W("ASSIGN");
        NL();
      }
      return;
    case HDS_ASSIGN_INIT: case HDS_ASSIGN_INVAR: case HDS_ASSIGN_NEXT:
      if (begin) {
        if (snippet == HDS_ASSIGN_INIT) W("init(");
        if (snippet == HDS_ASSIGN_NEXT) W("next(");
        N(info->n1);
        // An invariant assignment has no wrapper to close: x and e give "x := e", against "init(x)
        // := e" and "next(x) := e" for the other two.
        W(snippet == HDS_ASSIGN_INVAR ? " := " : ") := ");
        N(info->n2);
      }
      if (end) {
        W(";");
        NL();
        if (snippet == HDS_ASSIGN_NEXT) NL();
      }
      return;
    case HDS_CONSTRAINT_INIT: case HDS_CONSTRAINT_INVAR: case HDS_CONSTRAINT_TRANS: case HDS_JUSTICE:
      if (begin) {
        W(snippet == HDS_CONSTRAINT_INIT    ? "INIT "
          : snippet == HDS_CONSTRAINT_INVAR ? "INVAR "
          : snippet == HDS_CONSTRAINT_TRANS ? "TRANS "
                                            : "JUSTICE ");
        N(info->n1);
      }
      if (end) {
        W(";");
        NL();
        NL();
      }
      return;
    case HDS_COMPASSION:
      if (begin) {
        W("COMPASSION (");
        N(info->n1);
        W(", ");
        N(info->n2);
        W(")");
      }
      if (end) {
        W(";");
        NL();
        NL();
      }
      return;
    case HDS_SPEC:
      if (begin) {
        switch (info->spec_type) {
          case HRC_SPEC_CTL: W("CTLSPEC"); break;
          case HRC_SPEC_LTL: W("LTLSPEC"); break;
          case HRC_SPEC_PSL: W("PSLSPEC"); break;
          case HRC_SPEC_INVAR: W("INVARSPEC"); break;
          case HRC_SPEC_COMPUTE: W("COMPUTE"); break;
          // This is the value module passes for the properties taken from
          // Hreltl_get_hreltl_properties. The number here and the one in that call must stay
          // equal, or the property is reported as having an invalid type.
          case 109: W("CONSTRAINT"); break;
          default: ErrorMgr_internal_error(errors, "Invalid property type");
        }
        W(" ");
        // The name is optional. An LTL property p named n gives "LTLSPEC NAME n := p;", an unnamed
        // one "LTLSPEC p;".
        if (info->n2 != nullptr) {
          W("NAME ");
          N(info->n2);
          W(" := ");
        }
        N(info->n1);
      }
      if (end) {
        W(";");
        NL();
        NL();
      }
      return;
    case HDS_LIST_SYNTAX_ERRORS:
      // The caller sets the same flag for both stages, so the two headers appear together or not
      // at all.
      if (info->list_is_empty) return;
      if (begin) self->dump_header(self, "Syntactic Errors");
      if (end) self->dump_header(self, "End of Syntactic Errors");
      return;
    case HDS_ERROR:
      if (begin) {
        self->dump_comment(self, "");
        W("File ");
        W(info->error.filename != nullptr ? info->error.filename : "stdin");
        hrc_dumper_printf(self, ": line %d: ", info->error.lineno);
        if (info->error.token != nullptr) {
          W("at token \"");
          W(info->error.token);
          W("\"");
        }
        W(": ");
        W(info->error.message != nullptr ? info->error.message : "");
        NL();
      }
      return;
    // Snippets not listed above keep the base dumper's text.
    default: kavri_hrc_dumper_smv_dump_snippet(self, snippet, info);
  }
}

// Zeroes the whole record, so a field the caller does not set reads as null, 0 or false in
// dump_snippet.
HrcDumperInfo info_of(int stage)
{
  HrcDumperInfo i{};
  i.stage = stage;
  return i;
}

// Sends one symbol category: a begin call, one leaf per element, an end call. With pairs set, an
// element holds the name in car and the type or body in cdr; otherwise the element itself is the
// name and n2 stays null. The same record i serves begin and end, so category and emptiness cannot
// differ between them.
void symbols(HrcDumper_ptr d, HrcNode_ptr node, Oiter first, int category, bool pairs)
{
  HrcDumperInfo i = info_of(HRC_STAGE_BEGIN);
  i.symb_cat = category;
  i.list_is_empty = Oiter_is_end(first);
  i.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_LIST_SYMBOLS, &i);
  HrcDumper_inc_indent(d);
  for (Oiter it = first; !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    HrcDumperInfo s = info_of(HRC_STAGE_BEGIN_END);
    s.symb_cat = category;
    s.n1 = pairs ? car(e) : e;
    s.n2 = pairs ? cdr(e) : nullptr;
    // Looks one element ahead, since the dumper must know at the last constant that no comma
    // follows.
    s.last_in_list = Oiter_is_end(Oiter_next(it));
    s.hrcNode = node;
    HrcDumper_dump_snippet(d, HDS_SYMBOL, &s);
  }
  HrcDumper_dec_indent(d);
  i.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_LIST_SYMBOLS, &i);
}

// Sends each element as a leaf without an enclosing list; the caller sends the list's begin and
// end. With pair set, car and cdr become n1 and n2, as for the target and value of an assignment
// or the two conditions of a compassion constraint.
void exprs(HrcDumper_ptr d, Oiter first, int snippet, bool pair)
{
  for (Oiter it = first; !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    HrcDumperInfo i = info_of(HRC_STAGE_BEGIN_END);
    i.n1 = pair ? car(e) : e;
    i.n2 = pair ? cdr(e) : nullptr;
    HrcDumper_dump_snippet(d, snippet, &i);
  }
}

// A property is a pair of expression (car) and name (cdr); a null name makes the dumper leave out
// the NAME part.
void specs(HrcDumper_ptr d, Oiter first, int type)
{
  for (Oiter it = first; !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    HrcDumperInfo i = info_of(HRC_STAGE_BEGIN_END);
    i.spec_type = type;
    i.n1 = car(p);
    i.n2 = cdr(p);
    HrcDumper_dump_snippet(d, HDS_SPEC, &i);
  }
}

// Dumps one node, then recurses into the modules of its children. written holds the module names
// already started, so a module instantiated several times is dumped once: with two children of
// module m, the first call records m and the second child is skipped. Recording the name on entry,
// before any child is visited, also keeps a module from being entered again below itself.
void module(HrcNode_ptr node, HrcDumper_ptr d, std::set<node_ptr>& written)
{
  written.insert(HrcNode_get_name(node));
  HrcDumperInfo m = info_of(HRC_STAGE_BEGIN);
  // The snippet carries the crude name, whereas written is keyed by HrcNode_get_name.
  m.n1 = HrcNode_get_crude_name(node);
  m.lineno = HrcNode_get_lineno(node);
  m.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_MOD, &m);
  HrcDumper_inc_indent(d);
  HrcDumperInfo name = info_of(HRC_STAGE_BEGIN_END);
  name.n1 = m.n1;
  name.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_MOD_NAME, &name);
  // Parameters and instances: the snippets are walked, this dumper writes
  // no text for them.
  HrcDumperInfo params = info_of(HRC_STAGE_BEGIN);
  params.list_is_empty = Oiter_is_end(HrcNode_get_formal_parameters_iter(node));
  params.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_LIST_MOD_FORMAL_PARAMS, &params);
  for (Oiter it = HrcNode_get_formal_parameters_iter(node); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    HrcDumperInfo f = info_of(HRC_STAGE_BEGIN_END);
    f.n1 = car(e);
    f.n2 = cdr(e);
    f.last_in_list = Oiter_is_end(Oiter_next(it));
    f.hrcNode = node;
    HrcDumper_dump_snippet(d, HDS_MOD_FORMAL_PARAM, &f);
  }
  params.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_LIST_MOD_FORMAL_PARAMS, &params);
  // A private copy in the reverse order of the node's child list. It is walked twice, here for the
  // instances and at the end for the recursion, and has to be destroyed after the second walk.
  Slist_ptr instances = Slist_copy_reversed(HrcNode_get_child_hrc_nodes(node));
  HrcDumperInfo insts = info_of(HRC_STAGE_BEGIN);
  insts.list_is_empty = Slist_is_empty(instances);
  insts.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_LIST_MOD_INSTANCES, &insts);
  HrcDumper_inc_indent(d);
  for (Siter it = Slist_first(instances); !Siter_is_end(it); it = Siter_next(it)) {
    auto child = (HrcNode_ptr)Siter_element(it);
    HrcDumperInfo c = info_of(HRC_STAGE_BEGIN);
    c.n1 = HrcNode_get_instance_name(child);
    c.n2 = HrcNode_get_name(child);
    c.last_in_list = Siter_is_end(Siter_next(it));
    c.hrcNode = child;
    HrcDumper_dump_snippet(d, HDS_MOD_INSTANCE, &c);
    // A copy of the instance record with only the stage changed, so c can still be closed with its
    // own end call after the parameters.
    HrcDumperInfo part = c;
    part.stage = HRC_STAGE_BEGIN_END;
    HrcDumper_dump_snippet(d, HDS_MOD_INSTANCE_VARNAME, &part);
    HrcDumper_dump_snippet(d, HDS_MOD_INSTANCE_MODNAME, &part);
    HrcDumperInfo actuals = info_of(HRC_STAGE_BEGIN);
    actuals.list_is_empty = Oiter_is_end(HrcNode_get_actual_parameters_iter(child));
    actuals.hrcNode = child;
    HrcDumper_dump_snippet(d, HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS, &actuals);
    for (Oiter a = HrcNode_get_actual_parameters_iter(child); !Oiter_is_end(a); a = Oiter_next(a)) {
      HrcDumperInfo ap = info_of(HRC_STAGE_BEGIN_END);
      ap.n1 = car((node_ptr)Oiter_element(a));
      ap.n2 = cdr((node_ptr)Oiter_element(a));
      ap.last_in_list = Oiter_is_end(Oiter_next(a));
      ap.hrcNode = child;
      HrcDumper_dump_snippet(d, HDS_MOD_INSTANCE_ACTUAL_PARAM, &ap);
    }
    actuals.stage = HRC_STAGE_END;
    HrcDumper_dump_snippet(d, HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS, &actuals);
    c.stage = HRC_STAGE_END;
    HrcDumper_dump_snippet(d, HDS_MOD_INSTANCE, &c);
  }
  HrcDumper_dec_indent(d);
  insts.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_LIST_MOD_INSTANCES, &insts);
  symbols(d, node, HrcNode_get_state_variables_iter(node), HRC_SYMB_STATE_VAR, true);
  symbols(d, node, HrcNode_get_input_variables_iter(node), HRC_SYMB_INPUT_VAR, true);
  symbols(d, node, HrcNode_get_frozen_variables_iter(node), HRC_SYMB_FROZEN_VAR, true);
  symbols(d, node, HrcNode_get_defines_iter(node), HRC_SYMB_DEFINE, true);
  // Array defines use the same category as plain ones, so when both exist the text has two DEFINE
  // sections.
  symbols(d, node, HrcNode_get_array_defines_iter(node), HRC_SYMB_DEFINE, true);
  symbols(d, node, HrcNode_get_frozen_functions_iter(node), HRC_SYMB_FROZEN_FUNCTION, true);
  // Constants are bare names, not pairs, hence false.
  symbols(d, node, HrcNode_get_constants_iter(node), HRC_SYMB_CONSTANT, false);
  HrcDumperInfo a = info_of(HRC_STAGE_BEGIN);
  // Empty only if all three assignment lists are; a single next assignment is enough for the
  // ASSIGN heading.
  a.list_is_empty = Oiter_is_end(HrcNode_get_init_assign_exprs_iter(node)) &&
                    Oiter_is_end(HrcNode_get_invar_assign_exprs_iter(node)) &&
                    Oiter_is_end(HrcNode_get_next_assign_exprs_iter(node));
  HrcDumper_dump_snippet(d, HDS_LIST_ASSIGNS, &a);
  HrcDumper_inc_indent(d);
  exprs(d, HrcNode_get_init_assign_exprs_iter(node), HDS_ASSIGN_INIT, true);
  exprs(d, HrcNode_get_invar_assign_exprs_iter(node), HDS_ASSIGN_INVAR, true);
  exprs(d, HrcNode_get_next_assign_exprs_iter(node), HDS_ASSIGN_NEXT, true);
  HrcDumper_dec_indent(d);
  a.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_LIST_ASSIGNS, &a);
  HrcDumperInfo cons = info_of(HRC_STAGE_BEGIN);
  cons.list_is_empty = Oiter_is_end(HrcNode_get_init_exprs_iter(node)) &&
                       Oiter_is_end(HrcNode_get_invar_exprs_iter(node)) &&
                       Oiter_is_end(HrcNode_get_trans_exprs_iter(node));
  cons.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_LIST_CONSTRAINTS, &cons);
  exprs(d, HrcNode_get_init_exprs_iter(node), HDS_CONSTRAINT_INIT, false);
  exprs(d, HrcNode_get_invar_exprs_iter(node), HDS_CONSTRAINT_INVAR, false);
  exprs(d, HrcNode_get_trans_exprs_iter(node), HDS_CONSTRAINT_TRANS, false);
  cons.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_LIST_CONSTRAINTS, &cons);
  HrcDumperInfo fair = info_of(HRC_STAGE_BEGIN);
  fair.list_is_empty =
      Oiter_is_end(HrcNode_get_justice_exprs_iter(node)) && Oiter_is_end(HrcNode_get_compassion_exprs_iter(node));
  fair.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_LIST_FAIRNESS, &fair);
  exprs(d, HrcNode_get_justice_exprs_iter(node), HDS_JUSTICE, false);
  exprs(d, HrcNode_get_compassion_exprs_iter(node), HDS_COMPASSION, true);
  fair.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_LIST_FAIRNESS, &fair);
  Olist_ptr none = Olist_create();
  // The cast to Hreltl_ptr is valid only once Hreltl_is_problem has said yes.
  Oiter hreltl = Olist_first(Hreltl_is_problem(node) ? Hreltl_get_hreltl_properties((Hreltl_ptr)node) : none);
  HrcDumperInfo sp = info_of(HRC_STAGE_BEGIN);
  sp.list_is_empty = Oiter_is_end(HrcNode_get_ctl_properties_iter(node)) &&
                     Oiter_is_end(HrcNode_get_ltl_properties_iter(node)) &&
                     Oiter_is_end(HrcNode_get_psl_properties_iter(node)) &&
                     Oiter_is_end(HrcNode_get_invar_properties_iter(node)) &&
                     Oiter_is_end(HrcNode_get_compute_properties_iter(node)) && Oiter_is_end(hreltl);
  sp.hrcNode = node;
  HrcDumper_dump_snippet(d, HDS_LIST_SPECS, &sp);
  specs(d, HrcNode_get_ctl_properties_iter(node), HRC_SPEC_CTL);
  specs(d, HrcNode_get_ltl_properties_iter(node), HRC_SPEC_LTL);
  specs(d, HrcNode_get_psl_properties_iter(node), HRC_SPEC_PSL);
  specs(d, HrcNode_get_invar_properties_iter(node), HRC_SPEC_INVAR);
  specs(d, HrcNode_get_compute_properties_iter(node), HRC_SPEC_COMPUTE);
  // HRELTL properties come after the five ordinary kinds and count towards the emptiness test
  // above.
  specs(d, hreltl, 109);
  sp.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_LIST_SPECS, &sp);
  Olist_destroy(none);
  HrcDumper_dec_indent(d);
  m.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(d, HDS_MOD, &m);
  // Children are visited after this module's end call and with the indentation restored, so
  // modules follow one another in the output and are not nested.
  for (Siter it = Slist_first(instances); !Siter_is_end(it); it = Siter_next(it)) {
    auto child = (HrcNode_ptr)Siter_element(it);
    if (written.count(HrcNode_get_name(child)) == 0) module(child, d, written);
  }
  Slist_destroy(instances);
}

}  // namespace

// The base is initialised first and the callbacks replaced afterwards, so that the init cannot
// overwrite them. The finalizer must be replaced as well, because it pairs MMfree with the ALLOC
// used here.
HrcDumper_ptr HrcDumperHreltl_create(TarvoEnv_ptr env, FILE* out)
{
  auto self = ALLOC(HrcDumperHreltl_TAG, 1);
  kavri_hrc_dumper_smv_init(self, env, out);
  OBJECT(self)->finalize = hreltl_dumper_finalize;
  self->dump_snippet = dump_snippet;
  self->dump_comment = dump_comment;
  self->dump_var_type = dump_var_type;
  return self;
}

// Dumps the whole hierarchy from node, then the syntax errors the parser has recorded in the
// dumper's environment. A null node gives an empty module list, but the errors are still written.
// Each begin call is matched by an end call in reverse order.
void HreltlHrc_DumpModel(HrcNode_ptr node, HrcDumper_ptr dumper)
{
  std::set<node_ptr> written;
  HrcDumperInfo top = info_of(HRC_STAGE_BEGIN);
  HrcDumper_dump_snippet(dumper, HDS_HRC_TOP, &top);
  HrcDumperInfo mods = info_of(HRC_STAGE_BEGIN);
  mods.list_is_empty = node == nullptr;
  HrcDumper_dump_snippet(dumper, HDS_LIST_MODS, &mods);
  if (node != nullptr) module(node, dumper, written);
  mods.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(dumper, HDS_LIST_MODS, &mods);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(dumper));
  node_ptr errors = Parser_get_syntax_errors_list(env);
  // One record serves both the compiler info snippet and the error list inside it; its stage is
  // switched to end once, after the last error, and the inner snippet is closed first.
  HrcDumperInfo info = info_of(HRC_STAGE_BEGIN);
  info.list_is_empty = errors == nullptr;
  HrcDumper_dump_snippet(dumper, HDS_COMPILER_INFO, &info);
  HrcDumper_inc_indent(dumper);
  HrcDumper_dump_snippet(dumper, HDS_LIST_SYNTAX_ERRORS, &info);
  HrcDumper_inc_indent(dumper);
  for (node_ptr l = errors; l != nullptr; l = cdr(l)) {
    HrcDumperInfo e = info_of(HRC_STAGE_BEGIN_END);
    // Fills the error part of the record in place; the file name, token and message may be null,
    // which the HDS_ERROR case allows for.
    Parser_get_syntax_error(car(l), &e.error.filename, &e.error.lineno, &e.error.token, &e.error.message);
    HrcDumper_dump_snippet(dumper, HDS_ERROR, &e);
  }
  HrcDumper_dec_indent(dumper);
  info.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(dumper, HDS_LIST_SYNTAX_ERRORS, &info);
  HrcDumper_dec_indent(dumper);
  HrcDumper_dump_snippet(dumper, HDS_COMPILER_INFO, &info);
  top.stage = HRC_STAGE_END;
  HrcDumper_dump_snippet(dumper, HDS_HRC_TOP, &top);
}
