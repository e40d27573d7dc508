// The traversal that describes a hierarchy to a dumper: the modules in
// depth-first order (each module once, by the first node met), then the
// syntax errors of the last parse. The indentation level is back at its
// start value when the dump ends.
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"

namespace {

// Carries the state of one dump. The single info record is reused for each snippet, so fields keep
// their last value until they are set again. Nested snippets overwrite shared fields such as n1
// and list_is_empty, and the code therefore sets them afresh before an end snippet that needs
// them.
struct Traversal {
  HrcDumper_ptr d;
  HrcDumperInfo info;
  std::vector<node_ptr> dumped;  // shared module names already written

  // Single exit to the dumper. It sets just the stage; the caller must have filled the other
  // fields that the snippet reads.
  void snippet(int code, int stage) {
    info.stage = stage;
    d->dump_snippet(d, code, &info);
  }
  void begin(int code) { snippet(code, HRC_STAGE_BEGIN); }
  void end(int code) { snippet(code, HRC_STAGE_END); }
  void single(int code) { snippet(code, HRC_STAGE_BEGIN_END); }

  // Collects an iterator's elements into a vector, which makes it possible to know whether a list
  // is empty before its begin snippet and which element is the last.
  static std::vector<node_ptr> entries(Oiter it) {
    std::vector<node_ptr> out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back((node_ptr)Oiter_element(it));
    return out;
  }

  // A list of pair entries as one symbol list of a category.
  void symbols(int category, const std::vector<node_ptr>& list, bool pairs = true) {
    info.symb_cat = category;
    info.list_is_empty = list.empty();
    begin(HDS_LIST_SYMBOLS);
    HrcDumper_inc_indent(d);
    for (size_t i = 0; i < list.size(); ++i) {
      // Symbol pairs hold the name in car and the type or body in cdr. Constants are plain nodes,
      // passed with pairs set to false, and have no second part.
      info.n1 = pairs ? car(list[i]) : list[i];
      info.n2 = pairs ? cdr(list[i]) : nullptr;
      // With three entries this is false for i = 0 and 1 and true for i = 2, which is how a dumper
      // knows where to leave out the separator.
      info.last_in_list = i + 1 == list.size();
      info.symb_cat = category;
      single(HDS_SYMBOL);
    }
    HrcDumper_dec_indent(d);
    info.symb_cat = category;
    info.list_is_empty = list.empty();
    end(HDS_LIST_SYMBOLS);
  }

  // Describes one module completely, then descends into its children. The children's modules come
  // after this module's end snippet, so modules follow one another in the output and are not
  // nested.
  void module(HrcNode_ptr node) {
    // Recorded before the recursion below, so that a descendant with the same module name is not
    // dumped again.
    dumped.push_back(HrcNode_get_name(node));
    std::vector<HrcNode_ptr> children;
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(node), it) children.push_back(HRC_NODE(Siter_element(it)));
    // The child list is walked in reverse, and this order serves both the instance declarations
    // and the descent further down.
    std::vector<HrcNode_ptr> oldest_first(children.rbegin(), children.rend());

    info.hrcNode = node;
    info.n1 = HrcNode_get_crude_name(node);
    info.lineno = HrcNode_get_lineno(node);
    begin(HDS_MOD);
    // Raised after the begin snippet, so the module's opening stays at the outer level and its
    // contents go one level deeper. The matching decrement comes before the end snippet.
    HrcDumper_inc_indent(d);
    info.n1 = HrcNode_get_crude_name(node);
    single(HDS_MOD_NAME);

    std::vector<node_ptr> formals = entries(HrcNode_get_formal_parameters_iter(node));
    info.list_is_empty = formals.empty();
    begin(HDS_LIST_MOD_FORMAL_PARAMS);
    for (size_t i = 0; i < formals.size(); ++i) {
      info.n1 = car(formals[i]);
      info.n2 = cdr(formals[i]);
      info.last_in_list = i + 1 == formals.size();
      single(HDS_MOD_FORMAL_PARAM);
    }
    info.list_is_empty = formals.empty();
    end(HDS_LIST_MOD_FORMAL_PARAMS);

    // Instances are announced as state variables, which makes the SMV dumper open the list with
    // "VAR".
    info.symb_cat = HRC_SYMB_STATE_VAR;
    info.list_is_empty = oldest_first.empty();
    begin(HDS_LIST_MOD_INSTANCES);
    HrcDumper_inc_indent(d);
    for (HrcNode_ptr child : oldest_first) {
      // Snippets inside the loop describe the child, so hrcNode points to it for the time being.
      info.hrcNode = child;
      info.n1 = HrcNode_get_instance_name(child);
      info.n2 = HrcNode_get_name(child);
      begin(HDS_MOD_INSTANCE);
      info.n1 = HrcNode_get_instance_name(child);
      single(HDS_MOD_INSTANCE_VARNAME);
      info.n1 = HrcNode_get_name(child);
      single(HDS_MOD_INSTANCE_MODNAME);
      std::vector<node_ptr> actuals = entries(HrcNode_get_actual_parameters_iter(child));
      // From here the flag describes the child's arguments, no longer the list of instances; the
      // instance list sets its own value again after the loop.
      info.list_is_empty = actuals.empty();
      begin(HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS);
      for (size_t i = 0; i < actuals.size(); ++i) {
        info.n1 = car(actuals[i]);
        info.last_in_list = i + 1 == actuals.size();
        single(HDS_MOD_INSTANCE_ACTUAL_PARAM);
      }
      info.list_is_empty = actuals.empty();
      end(HDS_LIST_MOD_INSTANCE_ACTUAL_PARAMS);
      // The argument loop has left the last argument in n1, so the instance's names are put back
      // for the end snippet.
      info.n1 = HrcNode_get_instance_name(child);
      info.n2 = HrcNode_get_name(child);
      end(HDS_MOD_INSTANCE);
    }
    // Back to the module itself, as the later snippets describe its own contents.
    info.hrcNode = node;
    HrcDumper_dec_indent(d);
    info.symb_cat = HRC_SYMB_STATE_VAR;
    info.list_is_empty = oldest_first.empty();
    end(HDS_LIST_MOD_INSTANCES);

    symbols(HRC_SYMB_STATE_VAR, entries(HrcNode_get_state_variables_iter(node)));
    symbols(HRC_SYMB_INPUT_VAR, entries(HrcNode_get_input_variables_iter(node)));
    symbols(HRC_SYMB_FROZEN_VAR, entries(HrcNode_get_frozen_variables_iter(node)));
    symbols(HRC_SYMB_DEFINE, entries(HrcNode_get_defines_iter(node)));
    // Array defines are sent as a second list of the same category, so a module with both kinds
    // shows two define sections.
    symbols(HRC_SYMB_DEFINE, entries(HrcNode_get_array_defines_iter(node)));
    symbols(HRC_SYMB_FROZEN_FUNCTION, entries(HrcNode_get_frozen_functions_iter(node)));
    symbols(HRC_SYMB_CONSTANT, entries(HrcNode_get_constants_iter(node)), false);

    std::vector<node_ptr> inits = entries(HrcNode_get_init_assign_exprs_iter(node));
    std::vector<node_ptr> invars = entries(HrcNode_get_invar_assign_exprs_iter(node));
    std::vector<node_ptr> nexts = entries(HrcNode_get_next_assign_exprs_iter(node));
    std::vector<node_ptr> urgents = entries(HrcNode_get_urgent_assign_exprs_iter(node));
    // The four kinds share one list, which counts as empty when none of them has an entry. A
    // module with just one next assignment still gets the list, with a single item in it.
    const bool no_assigns = inits.empty() && invars.empty() && nexts.empty() && urgents.empty();
    info.list_is_empty = no_assigns;
    begin(HDS_LIST_ASSIGNS);
    HrcDumper_inc_indent(d);
    // Sends one kind of assignment, with the target from car and the value from cdr. The calls
    // below fix the order: init, invar, next, urgent.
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
    assigns(urgents, HDS_ASSIGN_URGENT);
    HrcDumper_dec_indent(d);
    info.list_is_empty = no_assigns;
    end(HDS_LIST_ASSIGNS);

    std::vector<node_ptr> c_init = entries(HrcNode_get_init_exprs_iter(node));
    std::vector<node_ptr> c_invar = entries(HrcNode_get_invar_exprs_iter(node));
    std::vector<node_ptr> c_trans = entries(HrcNode_get_trans_exprs_iter(node));
    std::vector<node_ptr> c_urgent = entries(HrcNode_get_urgent_exprs_iter(node));
    const bool no_constraints = c_init.empty() && c_invar.empty() && c_trans.empty() && c_urgent.empty();
    info.list_is_empty = no_constraints;
    begin(HDS_LIST_CONSTRAINTS);
    // Constraints are bare expressions and not pairs, so n2 is cleared to drop the value left by
    // an assignment. Justice expressions reuse this helper below.
    auto exprs = [&](const std::vector<node_ptr>& list, int code) {
      for (node_ptr e : list) {
        info.n1 = e;
        info.n2 = nullptr;
        single(code);
      }
    };
    exprs(c_init, HDS_CONSTRAINT_INIT);
    exprs(c_invar, HDS_CONSTRAINT_INVAR);
    exprs(c_trans, HDS_CONSTRAINT_TRANS);
    exprs(c_urgent, HDS_CONSTRAINT_URGENT);
    info.list_is_empty = no_constraints;
    end(HDS_LIST_CONSTRAINTS);

    std::vector<node_ptr> justice = entries(HrcNode_get_justice_exprs_iter(node));
    std::vector<node_ptr> compassion = entries(HrcNode_get_compassion_exprs_iter(node));
    const bool no_fairness = justice.empty() && compassion.empty();
    info.list_is_empty = no_fairness;
    begin(HDS_LIST_FAIRNESS);
    exprs(justice, HDS_JUSTICE);
    // Compassion needs two expressions, taken from car and cdr, and so cannot go through the
    // helper for single expressions.
    for (node_ptr pq : compassion) {
      info.n1 = car(pq);
      info.n2 = cdr(pq);
      single(HDS_COMPASSION);
    }
    info.list_is_empty = no_fairness;
    end(HDS_LIST_FAIRNESS);

    std::vector<node_ptr> preds = entries(HrcNode_get_predicate_exprs_iter(node));
    std::vector<node_ptr> mirrors = entries(HrcNode_get_mirror_exprs_iter(node));
    // Predicates and mirrors share one list; it is empty when both are.
    info.list_is_empty = preds.empty() && mirrors.empty();
    begin(HDS_LIST_PREDICATES);
    for (node_ptr p : preds) {
      info.n1 = car(p);
      info.n2 = cdr(p);
      single(HDS_PREDICATE);
    }
    for (node_ptr m : mirrors) {
      info.n1 = car(m);
      info.n2 = cdr(m);
      single(HDS_MIRROR);
    }
    info.list_is_empty = preds.empty() && mirrors.empty();
    end(HDS_LIST_PREDICATES);

    // Pairs each property iterator with its type code, so that one loop can send the five kinds in
    // this fixed order.
    struct {
      Oiter it;
      int type;
    } kinds[] = {
        {HrcNode_get_ctl_properties_iter(node), HRC_SPEC_CTL},
        {HrcNode_get_ltl_properties_iter(node), HRC_SPEC_LTL},
        {HrcNode_get_psl_properties_iter(node), HRC_SPEC_PSL},
        {HrcNode_get_invar_properties_iter(node), HRC_SPEC_INVAR},
        {HrcNode_get_compute_properties_iter(node), HRC_SPEC_COMPUTE},
    };
    bool no_specs = true;
    for (auto& k : kinds) no_specs = no_specs && Oiter_is_end(k.it);
    info.list_is_empty = no_specs;
    begin(HDS_LIST_SPECS);
    for (auto& k : kinds) {
      for (node_ptr p : entries(k.it)) {
        // Property pairs are the other way round from symbol pairs: car holds the expression and
        // cdr the name. They are swapped here so that n1 is the name, possibly null, and n2 the
        // expression.
        info.n1 = cdr(p);
        info.n2 = car(p);
        info.spec_type = k.type;
        single(HDS_SPEC);
      }
    }
    // These entries are stored in the same order as the properties, so the same swap applies.
    auto problems = [&](Oiter it, int code) {
      for (node_ptr p : entries(it)) {
        info.n1 = cdr(p);
        info.n2 = car(p);
        single(code);
      }
    };
    problems(HrcNode_get_psynth_problems_iter(node), HDS_PSYNTH_PROBLEM);
    problems(HrcNode_get_kltl_problems_iter(node), HDS_KLTL_PROBLEM);
    problems(HrcNode_get_property_pattern_exprs_iter(node), HDS_DEFINE_PROPERTY);
    info.list_is_empty = no_specs;
    end(HDS_LIST_SPECS);

    HrcDumper_dec_indent(d);
    // The lists above have overwritten n1, so the module's identity is restored before its end
    // snippet.
    info.hrcNode = node;
    info.n1 = HrcNode_get_crude_name(node);
    info.lineno = HrcNode_get_lineno(node);
    end(HDS_MOD);

    for (HrcNode_ptr child : oldest_first) {
      bool seen = false;
      // Names are compared by address, which relies on equal module names being the same shared
      // node. The test is made just before each descent because an earlier sibling's subtree may
      // have dumped the module meanwhile: with instances of M1, M2 and again M1, the third is
      // skipped.
      for (node_ptr n : dumped) seen = seen || n == HrcNode_get_name(child);
      if (!seen) module(child);
    }
  }
};

}  // namespace

// Sends the outer snippet, the modules and then the syntax errors. The errors do not depend on the
// root, so a parse that left no hierarchy still yields its error list.
void Hrc_DumpModel(HrcNode_ptr root, HrcDumper_ptr dumper) {
  Traversal t{dumper, {}, {}};
  t.info.list_is_empty = root == nullptr;
  t.begin(HDS_HRC_TOP);
  t.info.list_is_empty = root == nullptr;
  t.begin(HDS_LIST_MODS);
  // No hierarchy (none was built, or it was dropped as unusable): the
  // document has no module.
  if (root != nullptr) t.module(root);
  // After the traversal hrcNode still points at the last module described; it is cleared because
  // the remaining snippets belong to no module.
  t.info.hrcNode = nullptr;
  t.info.list_is_empty = root == nullptr;
  t.end(HDS_LIST_MODS);

  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(dumper));
  std::vector<node_ptr> errors;
  // The parser's list is a chain of cells: car holds an error and cdr the rest, with null as its
  // end.
  for (node_ptr l = Parser_get_syntax_errors_list(env); l != nullptr; l = cdr(l))
    errors.push_back(car(l));
  // Compiler info is empty exactly when there are no errors, so the XML dumper leaves out both
  // this element and the inner one after a clean parse.
  t.info.list_is_empty = errors.empty();
  t.begin(HDS_COMPILER_INFO);
  HrcDumper_inc_indent(dumper);
  t.info.list_is_empty = errors.empty();
  t.begin(HDS_LIST_SYNTAX_ERRORS);
  HrcDumper_inc_indent(dumper);
  for (node_ptr e : errors) {
    // Overwrites the four error fields in the shared record, so each error must be sent before the
    // next one is fetched.
    Parser_get_syntax_error(e, &t.info.error.filename, &t.info.error.lineno, &t.info.error.token,
                            &t.info.error.message);
    t.single(HDS_ERROR);
  }
  // The two decrements mirror the increments above, each placed before its end snippet so that the
  // closing text lines up with the opening.
  HrcDumper_dec_indent(dumper);
  t.info.list_is_empty = errors.empty();
  t.end(HDS_LIST_SYNTAX_ERRORS);
  HrcDumper_dec_indent(dumper);
  t.info.list_is_empty = errors.empty();
  t.end(HDS_COMPILER_INFO);
  t.info.list_is_empty = false;
  t.end(HDS_HRC_TOP);
}
