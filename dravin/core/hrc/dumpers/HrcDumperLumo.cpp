// The hybrid-language dumper and its hierarchy walk.
#include "dravin/core/hrc/dumpers/HrcDumperLumo.h"

#include <cstdlib>
#include <vector>

#include "dravin/core/hrc/DravinHrcNode.h"
#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

// Turns a node hierarchy into model text by sending a stream of numbered snippets to a dumper.
// DravinHrc_DumpModel drives the stream: Walk fills one shared info record, sets the stage and
// calls the dumper's dump_snippet slot, which for a dumper made here is lumo_dump_snippet. That
// function writes the property and hybrid snippets itself and passes the remaining codes to the
// SMV dumper it extends. Sections are bracketed by a begin and an end call, and the record must
// hold the right values before each of them. A module's children are visited only after its own
// text is closed, so modules stand one after another and never nest.
struct HrcDumperLumo_TAG : KavriHrcDumperSmv_TAG {};

namespace {

ErrorMgr_ptr errors_of(HrcDumper_ptr self) { return ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))); }

// Handles the one type the SMV dumper is not asked about, continuous, and delegates the rest. It
// is installed in the dump_var_type slot, so the base code reaches it through the dumper object.
void lumo_dump_var_type(HrcDumper_ptr self, node_ptr type)
{
  auto W = [self](const char* text) { hrc_dumper_write(self, text); };
  if (node_get_type(type) == CONTINUOUS) {
    W("continuous");
    return;
  }
  kavri_hrc_dumper_smv_dump_var_type(self, type);
}

void lumo_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info)
{
  // The stage is a bit mask. A call made with HRC_STAGE_BEGIN_END sets both flags, so one call
  // writes the opening and the closing text; a begin-only or end-only call writes just its half.
  const bool begin = (info->stage & HRC_STAGE_BEGIN) != 0;
  const bool end = (info->stage & HRC_STAGE_END) != 0;
  auto W = [self](const char* text) { hrc_dumper_write(self, text); };
  auto N = [self](node_ptr n) { self->dump_node(self, n); };
  auto NL = [self]() { hrc_dumper_nl(self); };

  switch (snippet) {
    case HDS_SPEC:
      if (begin) {
        switch (info->spec_type) {
          case HRC_SPEC_LTL: W("LTLSPEC"); break;
          case HRC_SPEC_INVAR: W("INVARSPEC"); break;
          case HRC_SPEC_HRELTL: W("HRELTLSPEC"); break;
          // This case and the ones below it have no break, so they rely on the error call not
          // returning. A property of such a kind therefore stops the dump midway, after the text
          // of the earlier sections has already gone to the writer.
          case HRC_SPEC_CTL: ErrorMgr_internal_error(errors_of(self), "CTL properties are not supported in lumo");
          case HRC_SPEC_PSL: ErrorMgr_internal_error(errors_of(self), "PSL properties are not supported in lumo");
          case HRC_SPEC_COMPUTE:
            ErrorMgr_internal_error(errors_of(self), "COMPUTE properties are not supported in lumo");
          default: ErrorMgr_internal_error(errors_of(self), "Invalid property type");
        }
        W(" ");
        // The name is optional. For a name p and a formula f of LTL type the result is "LTLSPEC
        // NAME p := f;", and with a null n1 it is "LTLSPEC f;".
        if (info->n1 != nullptr) {
          W("NAME ");
          N(info->n1);
          W(" := ");
        }
        N(info->n2);
      }
      if (end) {
        W(";");
        NL();
        NL();
      }
      return;
    case HDS_SYNC:
      // The printed declaration ends with its own "; ": a second ";" is
      // no declaration of the language, and the written model of
      // "SYNC p, q EVENTS go, go;" would not read back.
      if (begin) {
        N(info->n1);
        NL();
        NL();
      }
      return;
    case HDS_EVENT:
      // The list of values as the declaration node holds it.
      if (begin) {
        W("EVENT ");
        // Here n1 is the whole declaration node, not a list, so the values are taken from its car.
        // The node must not be null; the walk checks that before it sends this snippet.
        N(car(info->n1));
        W(";");
        NL();
        NL();
      }
      return;
    case HDS_CONSTRAINT_FLOW:
    case HDS_CONSTRAINT_HYBRID_URGENT:
      if (begin) {
        // Both constraint kinds share this branch and differ only in the keyword. All the text
        // belongs to the begin stage, so an end-only call would write nothing.
        W(snippet == HDS_CONSTRAINT_FLOW ? "FLOW " : "URGENT ");
        N(info->n1);
        NL();
      }
      return;
    case HDS_LIST_ARRAY_DEFINES:
      // The walk sends the begin and end snippets for an empty list as well, so this test is what
      // keeps a module without array defines from getting a bare MDEFINE heading.
      if (info->list_is_empty) return;
      if (begin) {
        W("MDEFINE");
        NL();
      }
      if (end) NL();
      return;
    default: break;
  }
  // Reached only by codes that the switch leaves through default; every case above returns, so no
  // snippet is written twice.
  kavri_hrc_dumper_smv_dump_snippet(self, snippet, info);
}

void lumo_finalize(Object_ptr object, void* arg) { hrc_dumper_finalize(object, arg); }

// The walk of one hierarchy: each module once, by the first node met.
struct Walk {
  HrcDumper_ptr d;
  // One record serves every snippet of the walk, and its fields keep their values until
  // overwritten. Nested lists reuse list_is_empty, n1 and n2, which is why the code sets them
  // again before an end snippet.
  HrcDumperInfo info;
  // Names of the modules already started, compared by pointer: two nodes count as the same module
  // only when they return the same name node.
  std::vector<node_ptr> written;

  void snippet(int code, int stage)
  {
    info.stage = stage;
    d->dump_snippet(d, code, &info);
  }
  void single(int code) { snippet(code, HRC_STAGE_BEGIN_END); }

  // Copies the element pointers, not the nodes, into a vector. The walk needs this because it must
  // know whether a list is empty before the begin snippet and which entry is the last while
  // writing.
  static std::vector<node_ptr> entries(Oiter it)
  {
    std::vector<node_ptr> out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back((node_ptr)Oiter_element(it));
    return out;
  }

  // Writes one symbol section: begin, one HDS_SYMBOL per entry, end. With pairs set, an entry is
  // split into car and cdr; without it, as for constants, the entry itself is the symbol and n2 is
  // null. The begin and end snippets are sent even for an empty list, with list_is_empty telling
  // the dumper so.
  void symbols(int category, const std::vector<node_ptr>& list, bool pairs = true, int code = HDS_LIST_SYMBOLS)
  {
    info.symb_cat = category;
    info.list_is_empty = list.empty();
    snippet(code, HRC_STAGE_BEGIN);
    HrcDumper_inc_indent(d);
    for (size_t i = 0; i < list.size(); ++i) {
      info.n1 = pairs ? car(list[i]) : list[i];
      info.n2 = pairs ? cdr(list[i]) : nullptr;
      // True for the final entry alone: with three entries, i = 2 gives 2 + 1 == 3, while 0 and 1
      // give false.
      info.last_in_list = i + 1 == list.size();
      info.symb_cat = category;
      single(HDS_SYMBOL);
    }
    HrcDumper_dec_indent(d);
    info.symb_cat = category;
    info.list_is_empty = list.empty();
    snippet(code, HRC_STAGE_END);
  }

  void exprs(const std::vector<node_ptr>& list, int code)
  {
    for (node_ptr e : list) {
      info.n1 = e;
      // Clears what an earlier pair may have left in the shared record, since these snippets carry
      // a single expression.
      info.n2 = nullptr;
      single(code);
    }
  }

  // A node of a plain hierarchy (the contract layer's, say) has no
  // events, synchronisations, flows or hybrid properties: only the parts
  // common to both kinds are read from it.
  void module(DravinHrcNode_ptr dnode)
  {
    HrcNode_ptr node = HRC_NODE(dnode);
    const bool hybrid = DravinHrcNode_is_hybrid(node);
    // Takes the getter rather than its result, so that the hybrid accessor is not even called on a
    // plain node; such a node simply yields an empty list.
    auto hybrid_entries = [hybrid](Oiter (*get)(const DravinHrcNode_ptr), DravinHrcNode_ptr n) {
      return hybrid ? entries(get(n)) : std::vector<node_ptr>{};
    };
    // Recorded before any child is visited, so a descendant with the same name is not written
    // again inside this call's recursion.
    written.push_back(HrcNode_get_name(node));
    std::vector<HrcNode_ptr> children;
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(node), it) children.push_back(HRC_NODE(Siter_element(it)));
    // The child list is read backwards: a list holding c, b, a gives instances, and later module
    // texts, in the order a, b, c.
    std::vector<HrcNode_ptr> in_order(children.rbegin(), children.rend());

    info.hrcNode = node;
    info.n1 = HrcNode_get_crude_name(node);
    info.lineno = HrcNode_get_lineno(node);
    snippet(HDS_MOD, HRC_STAGE_BEGIN);
    HrcDumper_inc_indent(d);
    info.n1 = HrcNode_get_crude_name(node);
    single(HDS_MOD_NAME);

    std::vector<node_ptr> formals = entries(HrcNode_get_formal_parameters_iter(node));
    info.list_is_empty = formals.empty();
    snippet(HDS_LIST_MOD_FORMAL_PARAMS, HRC_STAGE_BEGIN);
    for (size_t i = 0; i < formals.size(); ++i) {
      info.n1 = car(formals[i]);
      info.n2 = cdr(formals[i]);
      info.last_in_list = i + 1 == formals.size();
      single(HDS_MOD_FORMAL_PARAM);
    }
    info.list_is_empty = formals.empty();
    snippet(HDS_LIST_MOD_FORMAL_PARAMS, HRC_STAGE_END);

    info.symb_cat = HRC_SYMB_STATE_VAR;
    info.list_is_empty = in_order.empty();
    snippet(HDS_LIST_MOD_INSTANCES, HRC_STAGE_BEGIN);
    HrcDumper_inc_indent(d);
    for (size_t k = 0; k < in_order.size(); ++k) {
      HrcNode_ptr child = in_order[k];
      // The instance snippets describe the child, so the record points at it for now. It is set
      // back to the module after the loop; otherwise the later sections would be dumped with the
      // last child as their node.
      info.hrcNode = child;
      info.n1 = HrcNode_get_instance_name(child);
      info.n2 = HrcNode_get_name(child);
      info.last_in_list = k + 1 == in_order.size();
      snippet(HDS_MOD_INSTANCE, HRC_STAGE_BEGIN);
      info.n1 = HrcNode_get_instance_name(child);
      single(HDS_MOD_INSTANCE_VARNAME);
      info.n1 = HrcNode_get_name(child);
      single(HDS_MOD_INSTANCE_MODNAME);
      std::vector<node_ptr> actuals = entries(HrcNode_get_actual_parameters_iter(child));
      // Overwrites the emptiness flag of the surrounding instance list, which is therefore
      // computed again from in_order before that list is closed.
      info.list_is_empty = actuals.empty();
      snippet(HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS, HRC_STAGE_BEGIN);
      for (size_t i = 0; i < actuals.size(); ++i) {
        info.n1 = car(actuals[i]);
        info.last_in_list = i + 1 == actuals.size();
        single(HDS_MOD_INSTANCE_ACTUAL_PARAM);
      }
      info.list_is_empty = actuals.empty();
      snippet(HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS, HRC_STAGE_END);
      // The parameter loop has replaced n1 with the last actual, so the instance's name and module
      // are restored for the closing snippet.
      info.n1 = HrcNode_get_instance_name(child);
      info.n2 = HrcNode_get_name(child);
      snippet(HDS_MOD_INSTANCE, HRC_STAGE_END);
    }
    info.hrcNode = node;
    HrcDumper_dec_indent(d);
    info.symb_cat = HRC_SYMB_STATE_VAR;
    info.list_is_empty = in_order.empty();
    snippet(HDS_LIST_MOD_INSTANCES, HRC_STAGE_END);

    // The order of the tests matters: the event accessor is meant for hybrid nodes only, and a
    // hybrid node may still have no event variable.
    if (hybrid && DravinHrcNode_get_event_var(dnode) != nullptr) {
      info.n1 = DravinHrcNode_get_event_var(dnode);
      single(HDS_EVENT);
    }

    symbols(HRC_SYMB_STATE_VAR, entries(HrcNode_get_state_variables_iter(node)));
    symbols(HRC_SYMB_INPUT_VAR, entries(HrcNode_get_input_variables_iter(node)));
    symbols(HRC_SYMB_FROZEN_VAR, entries(HrcNode_get_frozen_variables_iter(node)));
    symbols(HRC_SYMB_DEFINE, entries(HrcNode_get_defines_iter(node)));
    // Array defines under MDEFINE: the language reads "[...]" bodies there
    // only ("DEFINE md := [[1, 2], [3, 4]];" does not read back).
    symbols(HRC_SYMB_DEFINE, entries(HrcNode_get_array_defines_iter(node)), true, HDS_LIST_ARRAY_DEFINES);
    symbols(HRC_SYMB_FROZEN_FUNCTION, entries(HrcNode_get_frozen_functions_iter(node)));
    symbols(HRC_SYMB_CONSTANT, entries(HrcNode_get_constants_iter(node)), false);

    exprs(hybrid_entries(DravinHrcNode_get_sync_exprs_iter, dnode), HDS_SYNC);

    std::vector<node_ptr> inits = entries(HrcNode_get_init_assign_exprs_iter(node));
    std::vector<node_ptr> invars = entries(HrcNode_get_invar_assign_exprs_iter(node));
    std::vector<node_ptr> nexts = entries(HrcNode_get_next_assign_exprs_iter(node));
    // The three kinds of assignment share one section, so it counts as empty only when all three
    // lists are. One next assignment alone is enough to make the flag false.
    const bool no_assigns = inits.empty() && invars.empty() && nexts.empty();
    info.list_is_empty = no_assigns;
    snippet(HDS_LIST_ASSIGNS, HRC_STAGE_BEGIN);
    HrcDumper_inc_indent(d);
    auto assigns = [&](const std::vector<node_ptr>& list, int code) {
      for (node_ptr a : list) {
        info.n1 = car(a);
        info.n2 = cdr(a);
        single(code);
      }
    };
    assigns(inits, HDS_ASSIGN_INIT);
    assigns(invars, HDS_ASSIGN_INVAR);
    assigns(nexts, HDS_ASSIGN_NEXT);
    HrcDumper_dec_indent(d);
    info.list_is_empty = no_assigns;
    snippet(HDS_LIST_ASSIGNS, HRC_STAGE_END);

    // All constraint lists are collected before the section opens because its flag depends on them
    // together. Flow and urgent expressions must be part of that test: a module with a single flow
    // and nothing else still has a non-empty section.
    std::vector<node_ptr> c_init = entries(HrcNode_get_init_exprs_iter(node));
    std::vector<node_ptr> c_invar = entries(HrcNode_get_invar_exprs_iter(node));
    std::vector<node_ptr> c_trans = entries(HrcNode_get_trans_exprs_iter(node));
    std::vector<node_ptr> c_flow = hybrid_entries(DravinHrcNode_get_flow_exprs_iter, dnode);
    std::vector<node_ptr> c_urgent = hybrid_entries(DravinHrcNode_get_urgent_exprs_iter, dnode);
    // Explicit flows are not written.
    const bool no_constraints =
        c_init.empty() && c_invar.empty() && c_trans.empty() && c_flow.empty() && c_urgent.empty();
    info.list_is_empty = no_constraints;
    snippet(HDS_LIST_CONSTRAINTS, HRC_STAGE_BEGIN);
    exprs(c_init, HDS_CONSTRAINT_INIT);
    exprs(c_invar, HDS_CONSTRAINT_INVAR);
    exprs(c_trans, HDS_CONSTRAINT_TRANS);
    exprs(c_flow, HDS_CONSTRAINT_FLOW);
    exprs(c_urgent, HDS_CONSTRAINT_HYBRID_URGENT);
    info.list_is_empty = no_constraints;
    snippet(HDS_LIST_CONSTRAINTS, HRC_STAGE_END);

    std::vector<node_ptr> justice = entries(HrcNode_get_justice_exprs_iter(node));
    std::vector<node_ptr> compassion = entries(HrcNode_get_compassion_exprs_iter(node));
    info.list_is_empty = justice.empty() && compassion.empty();
    snippet(HDS_LIST_FAIRNESS, HRC_STAGE_BEGIN);
    exprs(justice, HDS_JUSTICE);
    // Each compassion entry is a pair of expressions and needs both n1 and n2, so it cannot go
    // through exprs, which sets n2 to null.
    for (node_ptr pq : compassion) {
      info.n1 = car(pq);
      info.n2 = cdr(pq);
      single(HDS_COMPASSION);
    }
    info.list_is_empty = justice.empty() && compassion.empty();
    snippet(HDS_LIST_FAIRNESS, HRC_STAGE_END);

    // The order of this table is the order of the properties in the text, grouped by kind. The
    // type stored beside each list is what selects the keyword in the HDS_SPEC snippet.
    struct {
      std::vector<node_ptr> props;
      int type;
    } kinds[] = {
        {entries(HrcNode_get_ctl_properties_iter(node)), HRC_SPEC_CTL},
        {entries(HrcNode_get_ltl_properties_iter(node)), HRC_SPEC_LTL},
        {entries(HrcNode_get_psl_properties_iter(node)), HRC_SPEC_PSL},
        {entries(HrcNode_get_invar_properties_iter(node)), HRC_SPEC_INVAR},
        {entries(HrcNode_get_compute_properties_iter(node)), HRC_SPEC_COMPUTE},
        {hybrid_entries(DravinHrcNode_get_hreltl_properties_iter, dnode), HRC_SPEC_HRELTL},
    };
    bool no_specs = true;
    for (auto& k : kinds) no_specs = no_specs && k.props.empty();
    info.list_is_empty = no_specs;
    snippet(HDS_LIST_SPECS, HRC_STAGE_BEGIN);
    for (auto& k : kinds) {
      for (node_ptr p : k.props) {
        // The halves are swapped compared with the symbol lists: a property entry holds its
        // expression in car and its name in cdr, while the snippet expects the name in n1 and the
        // expression in n2.
        info.n1 = cdr(p);
        info.n2 = car(p);
        info.spec_type = k.type;
        single(HDS_SPEC);
      }
    }
    info.list_is_empty = no_specs;
    snippet(HDS_LIST_SPECS, HRC_STAGE_END);

    HrcDumper_dec_indent(d);
    info.hrcNode = node;
    info.n1 = HrcNode_get_crude_name(node);
    info.lineno = HrcNode_get_lineno(node);
    snippet(HDS_MOD, HRC_STAGE_END);

    // The test is made anew for each child, after the subtrees of its earlier siblings are done.
    // With instances a and b of one module M, a finds M missing and writes it; b finds it in the
    // list and is skipped, though both were declared above.
    for (HrcNode_ptr child : in_order) {
      bool seen = false;
      for (node_ptr n : written) seen = seen || n == HrcNode_get_name(child);
      if (!seen) module(DRAVIN_HRC_NODE(child));
    }
  }
};

}  // namespace

HrcDumperLumo_ptr HrcDumperLumo_create(TarvoEnv_ptr env, FILE* fout)
{
  HrcDumperLumo_ptr self = ALLOC(HrcDumperLumo_TAG, 1);
  kavri_hrc_dumper_smv_init(self, env, fout);
  // The slots are replaced after the base initialiser has run, so whatever it stores there gives
  // way to the functions of this language. Doing it the other way round could lose them.
  OBJECT(self)->finalize = lumo_finalize;
  self->dump_snippet = lumo_dump_snippet;
  self->dump_var_type = lumo_dump_var_type;
  return self;
}

void HrcDumperLumo_destroy(HrcDumperLumo_ptr self) { HrcDumper_destroy(HRC_DUMPER(self)); }

void DravinHrc_DumpModel(DravinHrcNode_ptr root, HrcDumper_ptr dumper)
{
  // The empty braces zero the info record, so snippets sent before the first module see null
  // nodes. A null root still produces the outer snippets, flagged as empty, with no module between
  // them.
  Walk w{dumper, {}, {}};
  w.info.list_is_empty = root == nullptr;
  w.snippet(HDS_HRC_TOP, HRC_STAGE_BEGIN);
  w.info.list_is_empty = root == nullptr;
  w.snippet(HDS_LIST_MODS, HRC_STAGE_BEGIN);
  if (root != nullptr) w.module(root);
  // The record still points at the last module visited; what follows belongs to no module.
  w.info.hrcNode = nullptr;
  w.info.list_is_empty = root == nullptr;
  w.snippet(HDS_LIST_MODS, HRC_STAGE_END);
  // The compiler information: the syntax errors of the last parse.
  std::vector<node_ptr> errors;
  // The errors are gathered first because two nested sections need to know whether there are any
  // before they open. The list comes from the dumper's environment, not from the hierarchy.
  for (node_ptr l = Parser_get_syntax_errors_list(EnvObject_get_environment(ENV_OBJECT(dumper))); l != nullptr;
       l = cdr(l))
    errors.push_back(car(l));
  w.info.list_is_empty = errors.empty();
  w.snippet(HDS_COMPILER_INFO, HRC_STAGE_BEGIN);
  HrcDumper_inc_indent(dumper);
  w.info.list_is_empty = errors.empty();
  w.snippet(HDS_LIST_SYNTAX_ERRORS, HRC_STAGE_BEGIN);
  HrcDumper_inc_indent(dumper);
  for (node_ptr e : errors) {
    // Fills the error fields of the shared record in place, so each error must be sent before the
    // next one is read.
    Parser_get_syntax_error(e, &w.info.error.filename, &w.info.error.lineno, &w.info.error.token,
                            &w.info.error.message);
    w.single(HDS_ERROR);
  }
  HrcDumper_dec_indent(dumper);
  w.info.list_is_empty = errors.empty();
  w.snippet(HDS_LIST_SYNTAX_ERRORS, HRC_STAGE_END);
  HrcDumper_dec_indent(dumper);
  w.info.list_is_empty = errors.empty();
  w.snippet(HDS_COMPILER_INFO, HRC_STAGE_END);
  w.info.list_is_empty = false;
  w.snippet(HDS_HRC_TOP, HRC_STAGE_END);
}
