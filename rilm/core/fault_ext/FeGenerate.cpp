// Generation of fault-model modules: the fault state "mode", the fault
// events, the faulty copies of the affected nominal symbols, and one
// local-dynamics module per fault mode holding the mode's effects module.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rilm/core/fault_ext/FaultExt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Bundles the managers taken from the environment with short builders for expression nodes. It
// owns nothing it points to, so it can be made on the stack wherever it is needed.
struct Gen {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  FeLibDoc_ptr doc;

  node_ptr id(const std::string& text) const { return FeUtils_string_to_id_node(env, text.c_str()); }
  node_ptr atom(const std::string& text) const { return sym_intern(env, text.c_str()); }
  node_ptr pair(node_ptr a, node_ptr b) const { return Fe_node_hrc_pair(nodes, a, b); }
  node_ptr find(int type, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(nodes, type, l, r); }
  node_ptr eq(node_ptr a, node_ptr b) const { return find(EQUAL, a, b); }
  node_ptr next(node_ptr a) const { return find(NEXT, a); }
  node_ptr and_(node_ptr a, node_ptr b) const { return ExprMgr_and(exprs, a, b); }
  node_ptr or_(node_ptr a, node_ptr b) const { return ExprMgr_or(exprs, a, b); }
  node_ptr not_(node_ptr a) const { return ExprMgr_not(exprs, a); }
  node_ptr implies(node_ptr a, node_ptr b) const { return find(IMPLIES, a, b); }
  node_ptr ite(node_ptr c, node_ptr t, node_ptr e) const { return find(CASE, find(COLON, c, t), e); }
  std::string attr(FeLibElem_ptr e, const char* name) const
  {
    // The text was allocated by libxml2 and has to go back through FeLib_free_text, not free. A
    // missing attribute and an empty one both come out as the empty string.
    char* v = FeLibDoc_get_attr_value(doc, e, name);
    std::string s = v != nullptr ? v : "";
    FeLib_free_text(v);
    return s;
  }
  std::string text(FeLibElem_ptr parent, const char* query) const
  {
    // A query without a match, or an element without content, ends as the empty string, which the
    // callers read as "not given".
    FeLibElem_ptr e = FeLibDoc_query_element(doc, parent, query);
    char* t = FeLibDoc_get_elem_text(doc, e);
    std::string s = t != nullptr ? t : "";
    FeLib_free_text(t);
    return s;
  }
  std::string printed(node_ptr n) const
  {
    if (n == nullptr) return "";
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
  // The expression of a next-expression text, outside its context wrapper.
  node_ptr next_expr(const std::string& t) const
  {
    // Null stands for an absent expression. Callers rely on it to leave out a guard or an effect
    // and to replace a missing trigger.
    if (t.empty()) return nullptr;
    node_ptr e = FeUtils_string_to_next_expr(env, t.c_str());
    if (e != nullptr && node_get_type(e) == CONTEXT) e = cdr(e);
    return e;
  }
};

// A dot in an identifier text would split it into a path, so the event name go.now is turned into
// go#now before it becomes part of an enumeration value.
std::string dots_to_hash(std::string s)
{
  for (char& c : s) {
    if (c == '.') c = '#';
  }
  return s;
}

// The event literal of a mode (prefix) or "_" and an event element.
std::string event_lit(const Gen& g, const std::string& prefix, FeLibElem_ptr event)
{
  // For the prefix stuck and the event go.now the literal is stuck#go#now; a null event under the
  // prefix "_" gives _#NoEvent. The prefix keeps events of the same name apart when they belong to
  // different modes.
  const std::string name = event != nullptr ? dots_to_hash(g.attr(event, "name")) : "NoEvent";
  return prefix + "#" + name;
}

// The enumeration type of the values in written order (the list of a
// SCALAR type holds them last first, as the model reader builds it). The
// values are identifiers as they are: a name the type reader would not take
// still makes a type.
node_ptr enum_type(const Gen& g, const std::vector<node_ptr>& values)
{
  node_ptr list = nullptr;
  for (node_ptr v : values) list = NodeMgr_cons(g.nodes, v, list);
  return NodeMgr_new_node(g.nodes, SCALAR, list, nullptr);
}

std::string printed_module_name(const Gen& g, HrcNode_ptr h) { return g.printed(HrcNode_get_name(h)); }

node_ptr type_of_text(TarvoEnv_ptr env, const std::string& text)
{
  node_ptr parsed = nullptr;
  // The parser wraps the type in an outer node, hence the car. Text that does not parse gives
  // null.
  if (Parser_ReadTypeFromString(env, text.c_str(), &parsed) != 0 || parsed == nullptr) return nullptr;
  return car(parsed);
}

// The type of an affected symbol with no type text: the declared type of
// its "_#nominal" variable.
node_ptr affected_type(const Gen& g, HrcNode_ptr nominal, FeOutputRecord* out)
{
  const std::string binds = fe_text(out->binds);
  // The lookup goes by the new name, so the symbol must already have been renamed in the nominal
  // instance when the fault module is generated.
  node_ptr name = g.id(binds + "_#nominal");
  HrcNode_ptr where = nominal;
  node_ptr decl = HrcNode_find_var_all(where, name);
  if (decl == nullptr && node_get_type(name) == DOT && car(name) != nullptr) {
    // A symbol of a sub-instance was renamed inside that instance: looked
    // up in the extended node alone, an output that binds sub.x with no
    // type ends the program as "AF not found" (the renaming itself accepts
    // such a binding).
    HrcNode_ptr sub = HrcNode_find_hrc_node_by_instance_name(nominal, car(name));
    // Both the place and the name move to the sub-instance here, so that the define and formal
    // parameter lookups further down search where the declaration should be.
    if (sub != nullptr) {
      where = sub;
      name = cdr(name);
      decl = HrcNode_find_var_all(sub, name);
    }
  }
  if (decl != nullptr) return cdr(decl);
  ErrorMgr_ptr errors = ErrorMgr_of(g.env);
  StreamMgr_ptr streams = StreamMgr_of(g.env);
  // A define has an expression but no declared type, so there is nothing to copy for the faulty
  // variable; the case is told apart to give its own message.
  if (HrcNode_find_define(where, name) != nullptr) {
    StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(g.env, ENV_WFF_PRINTER), "Invalid AF: %N\n",
                           name);
    ErrorMgr_internal_error(errors, "AF as define not supported at the moment");
  }
  node_ptr formal = HrcNode_find_formal_parameter(where, name);
  if (formal == nullptr) {
    StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(g.env, ENV_WFF_PRINTER), "Invalid AF: %N\n",
                           name);
    ErrorMgr_internal_error(errors, "AF not found");
  }
  if (cdr(formal) == nullptr) ErrorMgr_internal_error(errors, "AF as untyped formal parameter not supported at the moment");
  return cdr(formal);
}

}  // namespace

// The prefix mode_is_ is also written out in Fe_generate_FM, where the mode modules and the faulty
// values refer to this define by its text. Changing it here alone would leave those references
// without a define.
node_ptr Fe_get_fm_mode_predicate(const FeModeRecord* mode, TarvoEnv_ptr env, UStringMgr_ptr)
{
  return FeUtils_string_to_id_node(env, (std::string("mode_is_") + fe_text(mode->name)).c_str());
}

// Has to spell the same name as the cando defines that Fe_generate_FM adds: for the mode stuck,
// cando_stuck#FAULT.
node_ptr Fe_get_fm_fault_cando_predicate(const FeModeRecord* mode, TarvoEnv_ptr env, UStringMgr_ptr)
{
  return FeUtils_string_to_id_node(env, (std::string("cando_") + fe_text(mode->name) + "#FAULT").c_str());
}

// Builds a name around the element's name attribute, for example sensor_FM_ + stuck + _fm_Mod. An
// element without a name gives null rather than a name made of the decoration alone.
node_ptr fe_element_attr_to_id_decor(TarvoEnv_ptr env, FeLibDoc_ptr doc, FeLibElem_ptr elem, const char* prefix,
                                     const char* suffix)
{
  char* v = FeLibDoc_get_attr_value(doc, elem, "name");
  const std::string name = v != nullptr ? v : "";
  FeLib_free_text(v);
  if (name.empty()) return nullptr;
  return FeUtils_string_to_id_node(env, (std::string(prefix) + name + suffix).c_str());
}

// Reads one transition element. A non-null mode means a local transition, whose ends are bare
// keywords relative to that mode; a null mode means a global one, whose ends name their mode
// themselves. Trigger and guard come back null when they are not given, and the caller decides
// what that means.
void fe_trans_get_data(TarvoEnv_ptr env, FeFmRecord* fm, const FeModeRecord* mode, FeLibElem_ptr trans,
                       FeLibDoc_ptr doc, node_ptr* from, node_ptr* to, node_ptr* trigger, node_ptr* guard)
{
  Gen g{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
        doc};
  auto end = [&](const std::string& text) -> node_ptr {
    std::string mode_name, keyword = text;
    if (mode != nullptr) {
      mode_name = fe_text(mode->name);
    } else {
      // A global end names a mode of the fault model, then the keyword; an
      // end without a "." or naming no mode gives no state.
      const size_t dot = text.find('.');
      // The split is at the first dot: stuck.fault gives the mode stuck and the keyword fault, and
      // so the state stuck#FAULT.
      if (dot == std::string::npos) return nullptr;
      const FeModeRecord* named =
          FMinfo_get_fm_info(fm, UStringMgr_find_string((UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR),
                                                        text.substr(0, dot).c_str()));
      if (named == nullptr) return nullptr;
      mode_name = fe_text(named->name);
      keyword = text.substr(dot + 1);
    }
    // All modes share the single state NOMINAL, so the mode name plays no part for this keyword.
    if (keyword == "nominal") return g.id("NOMINAL");
    if (keyword == "fault") return g.id(mode_name + "#FAULT");
    ErrorMgr_internal_error(ErrorMgr_of(env), "invalid state keyword value '%s'", keyword.c_str());
  };
  *from = end(g.attr(trans, "from"));
  *to = end(g.attr(trans, "to"));
  *trigger = g.next_expr(g.text(trans, "trigger"));
  *guard = g.next_expr(g.text(trans, "guard"));
}

void fe_hrc_add_raw_code(TarvoEnv_ptr env, NodeMgr_ptr nodes, HrcNode_ptr module, const char* raw)
{
  char* path = Utils_get_temp_filename_in_dir(nullptr, "fe_raw_XXXXXX");
  if (path == nullptr) return;
  FILE* f = fopen(path, "w");
  if (f == nullptr) {
    unlink(path);
    free(path);
    return;
  }
  // The raw text is a module body, so a header is put in front to make it a whole module for the
  // parser. The header's name does not survive: only the body below it is copied into the target
  // module.
  fprintf(f, "MODULE Fe_RawCode\n%s", raw);
  // Code that did not reach the scratch file whole is not read back: a
  // prefix of it would parse and join the module with the rest lost (raw
  // code longer than the file-size limit, or than the room on the disk).
  if (!OutFile_close_checked(f)) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: could not write file %s\n", path);
    unlink(path);
    free(path);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // The parser leaves its result in the global parsed_tree, which may hold the tree of the model
  // being worked on. It is kept here and put back after the raw code has been read.
  node_ptr kept = parsed_tree;
  // Raw code that does not parse adds nothing and is reported by nobody
  // here: the syntactic check of the file names its section and its line
  // within the raw text. The parser only records the errors meanwhile (its
  // own report would name the scratch file's header line and "stdin").
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The option may not exist yet, and it has to be registered before it can be set. Its former
  // value is remembered, with false standing in for an option registered just now.
  const bool registered = OptsHandler_is_option_registered(opts, "parser_is_lax");
  const bool was_lax = registered && OptsHandler_get_bool_option_value(opts, "parser_is_lax");
  if (!registered) OptsHandler_register_bool_option(opts, "parser_is_lax", false, true);
  OptsHandler_set_bool_option_value(opts, "parser_is_lax", true);
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // All four conditions have to hold before the module is touched, so a body with syntax errors
    // is left out as a whole and not added in part.
    if (Parser_ReadSMVFromFile(env, path) == 0 && Parser_get_syntax_errors_list(env) == nullptr &&
        parsed_tree != nullptr && car(parsed_tree) != nullptr) {
      Compile_fill_hrc_from_mod_body(env, nodes, cdr(car(parsed_tree)), module, nullptr);
    }
  });
  // Restoring the option and the tree and removing the scratch file stand outside the callback, so
  // they do not depend on whether the parse succeeded.
  OptsHandler_set_bool_option_value(opts, "parser_is_lax", was_lax);
  if (kept != nullptr) parsed_tree = kept;
  unlink(path);
  free(path);
}

// Builds the fault module fmm in a fixed sequence: interface, mode and event variables, one module
// L per mode with its effects module E inside, then the transition relation, the faulty values and
// the mode predicates. Many parts refer to each other by name only, so a define may be used in an
// expression before the line that adds it. The caller sets the instance name and actual parameters
// and links the result.
HrcNode_ptr Fe_generate_FM(TarvoEnv_ptr env, UStringMgr_ptr strings, HrcNode_ptr nominal, FeFmRecord* fm,
                           FeConnRecord* ce, FeLibDoc_ptr doc, Olist_ptr preds)
{
  Gen g{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER),
        doc};
  const std::string M = fe_text(fm->name);
  // Read while the nominal module still has its original name; Fe_extend_nominal_hrc renames it
  // only after the fault modules have been generated. The names of the mode modules are built from
  // it.
  const std::string N = printed_module_name(g, nominal);
  HrcNode_ptr fmm = HrcNode_create(env);
  HrcNode_set_symbol_table(fmm, (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE));
  if (!M.empty()) HrcNode_set_name(fmm, g.id(M + "_FM_Mod"));

  // The connected entries of this fault model, over all groups in order.
  std::vector<FeConnEntry*> connected;
  if (ce != nullptr) {
    for (FeConnGroup* grp : ce->groups) {
      for (FeConnEntry* e : grp->entries) {
        if (e->fm_elem == fm->elem) connected.push_back(e);
      }
    }
  }

  // Three blocks of formal parameters in a fixed order: outputs, inputs, connected event inputs.
  // Fe_extend_nominal_hrc supplies the actual ones by position in the same order.
  for (FeOutputRecord* o : fm->outputs) HrcNode_add_formal_parameter(fmm, g.pair(g.id(fe_text(o->read_name)), nullptr));
  for (FeInputRecord* in : fm->inputs) HrcNode_add_formal_parameter(fmm, g.pair(g.id(fe_text(in->name)), nullptr));
  for (FeConnEntry* e : connected) HrcNode_add_formal_parameter(fmm, g.pair(g.id(fe_text(e->event_input)), nullptr));

  node_ptr mode_var = g.id("mode");
  node_ptr nominal_val = g.id("NOMINAL");
  {
    std::vector<node_ptr> values;
    // The modes are pushed in reverse because enum_type reverses once more. With modes A and B the
    // vector is B#FAULT, A#FAULT, NOMINAL, and the list of the type reads NOMINAL, A#FAULT,
    // B#FAULT.
    for (auto it = fm->modes.rbegin(); it != fm->modes.rend(); ++it)
      values.push_back(g.id(std::string(fe_text(it->name)) + "#FAULT"));
    values.push_back(nominal_val);
    HrcNode_add_state_variable(fmm, g.pair(mode_var, enum_type(g, values)));
    HrcNode_add_init_expr(fmm, g.eq(mode_var, nominal_val));
  }

  // Event literals: local events of every mode, then global events.
  std::vector<std::string> lits;
  // Keeps the first occurrence of each literal in order, so that no value stands twice in the
  // enumeration of events.
  auto collect = [&](const std::string& l) {
    for (const std::string& x : lits) {
      if (x == l) return;
    }
    lits.push_back(l);
  };
  for (auto& [mode, set] : fm->local_events) {
    FE_LIB_ELEMS_FOREACH(set, i) { collect(event_lit(g, fe_text(mode->name), FeLibElemsSet_get_ith_element(set, i))); }
  }
  FE_LIB_ELEMS_FOREACH(fm->global_events, i) { collect(event_lit(g, "_", FeLibElemsSet_get_ith_element(fm->global_events, i))); }
  node_ptr event_var = g.id("event");
  node_ptr no_event = g.id(event_lit(g, "_", nullptr));
  {
    std::vector<node_ptr> values;
    for (auto it = lits.rbegin(); it != lits.rend(); ++it) values.push_back(g.id(*it));
    // The value _#NoEvent is added last and so heads the list. Having it in the type lets a step
    // take place in which no event happens.
    values.push_back(no_event);
    HrcNode_add_input_variable(fmm, g.pair(event_var, enum_type(g, values)));
  }
  for (FeConnEntry* e : connected) {
    std::vector<node_ptr> t;
    for (auto& [mode, ev] : e->local) t.push_back(g.id(event_lit(g, fe_text(mode->name), ev)));
    for (FeLibElem_ptr ev : e->global) t.push_back(g.id(event_lit(g, "_", ev)));
    // An event input without any mapped event gets no constraint and stays free.
    if (t.empty()) continue;
    node_ptr set = t.back();
    // Folds from the right: literals a, b, c give a union (b union c), and a single literal is
    // used as it is.
    for (int i = (int)t.size() - 2; i >= 0; --i) set = g.find(UNION, t[(size_t)i], set);
    // The equivalence ties both directions: the input is true exactly in the steps whose event
    // belongs to the set.
    HrcNode_add_trans_expr(fmm, g.find(IFF, g.find(SETIN, event_var, set), g.id(fe_text(e->event_input))));
  }

  for (FeOutputRecord* o : fm->outputs) {
    // A type written in the fault extension takes precedence; otherwise the faulty copy takes the
    // declared type of the nominal symbol.
    node_ptr type = o->type != nullptr && *fe_text(o->type) != '\0' ? type_of_text(env, fe_text(o->type))
                                                                     : affected_type(g, nominal, o);
    HrcNode_add_state_variable(fmm, g.pair(g.id(fe_text(o->write_name)), type));
  }

  node_ptr is_nominal = g.id("is_nominal"), is_fault = g.id("is_fault");
  char* protected_no_event = fe_get_protected_name("NoEvent");
  char* protected_event = fe_get_protected_name("event");
  node_ptr ev_no_event = g.atom(protected_no_event), ev_event = g.atom(protected_event);
  // The atoms have been interned by now, so the two name buffers can be released.
  free(protected_no_event);
  free(protected_event);

  size_t mode_index = 0;
  for (const FeModeRecord& R : fm->modes) {
    const std::string m = fe_text(R.name);
    FeLibElem_ptr X = R.elem;
    // Relies on fm->local_events having one entry per mode, in the order of fm->modes. The index
    // advances with the loop, so a continue placed above this line would shift the later modes.
    FeLibElemsSet_ptr local_events = fm->local_events[mode_index++].second;
    HrcNode_ptr L = HrcNode_create(env);
    HrcNode_set_symbol_table(L, HrcNode_get_symbol_table(nominal));
    HrcNode_set_name(L, fe_element_attr_to_id_decor(env, doc, X, (N + "_" + M + "_").c_str(), "_fm_Mod"));

    std::vector<node_ptr> p1{is_nominal, is_fault};
    std::vector<node_ptr> in_actuals;
    for (FeInputRecord* in : fm->inputs) {
      std::vector<string_ptr> reads;
      for (const FeInputEntry& e : in->em_entries) {
        if (e.mode->elem == X) reads.push_back(e.reads);
      }
      // Entries of the effects model win; those of the local dynamics model count only when the
      // effects model does not read this input in this mode.
      if (reads.empty()) {
        for (const FeInputEntry& e : in->ldm_entries) {
          if (e.mode->elem == X) reads.push_back(e.reads);
        }
      }
      // Formal and actual names grow in step, so an input read under two names is passed twice,
      // once for each.
      for (string_ptr r : reads) {
        p1.push_back(g.id(fe_text(r)));
        in_actuals.push_back(g.id(fe_text(in->name)));
      }
    }
    std::vector<std::pair<FeOutputRecord*, const FeOutputEntry*>> touched;
    for (FeOutputRecord* o : fm->outputs) {
      for (const FeOutputEntry& e : o->entries) {
        if (e.mode->elem == X) {
          // One entry per output and mode is enough; a second would pass the same output to the
          // mode module again. The stored pointer refers into o->entries, which must therefore not
          // change while touched is in use.
          touched.emplace_back(o, &e);
          break;
        }
      }
    }
    for (auto& [o, e] : touched) {
      p1.push_back(g.id(fe_text(e->reads)));
      p1.push_back(g.id(fe_text(e->writes)));
    }
    std::vector<node_ptr> p2;
    FE_LIB_ELEMS_FOREACH(local_events, i)
    {
      const std::string name = g.attr(FeLibElemsSet_get_ith_element(local_events, i), "name");
      // An event without a name still takes a place, because the actual parameters further down
      // are added for all local events and are matched by position.
      p2.push_back(name.empty() ? nullptr : g.id("_" + name));
    }
    p2.push_back(ev_no_event);
    for (node_ptr p : p1) HrcNode_add_formal_parameter(L, g.pair(p, nullptr));
    for (node_ptr p : p2) HrcNode_add_formal_parameter(L, g.pair(p, nullptr));

    FE_LIB_ELEMS_FOREACH(local_events, i)
    {
      const std::string name = g.attr(FeLibElemsSet_get_ith_element(local_events, i), "name");
      // The formal parameter is called _go for an event go, and this define gives back the plain
      // name under which triggers and guards refer to it.
      if (!name.empty()) HrcNode_add_define(L, g.pair(g.id(name), g.id("_" + name)));
    }
    HrcNode_add_define(L, g.pair(g.id("NoEvent"), ev_no_event));

    FeLibElemsSet_ptr trans = FeLibDoc_query_elements(doc, X, "./local_dynamics_model/transitions/transition");
    FE_LIB_ELEMS_FOREACH(trans, k)
    {
      node_ptr from, to, trigger, guard;
      fe_trans_get_data(env, fm, &R, FeLibElemsSet_get_ith_element(trans, k), doc, &from, &to, &trigger, &guard);
      // A transition without trigger, or with a trigger that is plainly true, counts as
      // spontaneous and is tied to NoEvent, so it cannot coincide with an event of this fault
      // model.
      if (trigger == nullptr || ExprMgr_is_true(g.exprs, trigger)) trigger = g.id("NoEvent");
      node_ptr body = guard != nullptr ? g.find(AND, trigger, guard) : trigger;
      char name[64];
      // The number is the transition's position in the query result. The transition relation below
      // runs the same query and rebuilds the same name to read this define, so both places must
      // count alike.
      snprintf(name, sizeof name, "trans_trig_guard_#%d", k);
      HrcNode_add_define(L, g.pair(g.id(name), body));
    }
    FeLibElemsSet_destroy(trans);
    const std::string ldm_raw = g.text(X, "./local_dynamics_model/raw");
    if (!ldm_raw.empty()) fe_hrc_add_raw_code(env, g.nodes, L, ldm_raw.c_str());

    HrcNode_ptr E = HrcNode_create(env);
    HrcNode_set_symbol_table(E, HrcNode_get_symbol_table(nominal));
    if (!m.empty()) HrcNode_set_instance_name(E, g.id(m + "EM"));
    HrcNode_set_name(E, fe_element_attr_to_id_decor(env, doc, X, (N + "_" + M + "_").c_str(), "_fm_EM_Mod"));
    // The effects module takes the same names as formal and actual parameters: what L receives is
    // passed straight through. The event parameters in p2 are not among them.
    for (node_ptr p : p1) {
      HrcNode_add_formal_parameter(E, g.pair(p, nullptr));
      HrcNode_add_actual_parameter(E, g.pair(p, nullptr));
    }
    // A mode without an entering or during effect constrains nothing there.
    if (node_ptr entering = g.next_expr(g.text(X, "./effects_model/effect/entering"))) {
      // Holds on the one step that goes into the fault, from not is_fault to next(is_fault), so
      // the entering effect governs the values with which the fault begins.
      HrcNode_add_trans_expr(E, g.implies(g.find(AND, g.not_(is_fault), g.next(is_fault)), entering));
    }
    if (node_ptr during = g.next_expr(g.text(X, "./effects_model/effect/during"))) {
      // Applies to steps that start and end in the fault. The step leaving it is not covered by
      // this constraint.
      HrcNode_add_trans_expr(E, g.implies(g.find(AND, is_fault, g.next(is_fault)), during));
    }
    for (auto& [o, e] : touched) {
      node_ptr w = g.id(fe_text(e->writes));
      // While the fault model stays nominal, the written variable keeps its value. Without this it
      // could change freely in steps where nobody reads it, multiplying states that differ in
      // nothing visible.
      HrcNode_add_trans_expr(E, g.implies(g.find(AND, is_nominal, g.next(is_nominal)), g.eq(g.next(w), w)));
    }
    const std::string em_raw = g.text(X, "./effects_model/raw");
    if (!em_raw.empty()) fe_hrc_add_raw_code(env, g.nodes, E, em_raw.c_str());
    HrcNode_link_nodes(L, E);

    // The actual parameters follow the formal ones of L: the two state flags, the inputs, a read
    // and write pair per touched output, the local events, and NoEvent last.
    HrcNode_add_actual_parameter(L, g.pair(g.eq(mode_var, nominal_val), is_nominal));
    HrcNode_add_actual_parameter(L, g.pair(g.id("mode_is_" + m), is_fault));
    for (node_ptr a : in_actuals) HrcNode_add_actual_parameter(L, g.pair(a, nullptr));
    for (auto& [o, e] : touched) {
      HrcNode_add_actual_parameter(L, g.pair(g.id(fe_text(o->read_name)), nullptr));
      HrcNode_add_actual_parameter(L, g.pair(g.id(fe_text(o->write_name)), nullptr));
    }
    FE_LIB_ELEMS_FOREACH(local_events, i)
    {
      // The literal is built with the mode name as prefix, just as when the event enumeration was
      // collected, so the comparison is with a value of that type.
      const std::string lit = event_lit(g, m, FeLibElemsSet_get_ith_element(local_events, i));
      HrcNode_add_actual_parameter(L, g.pair(g.eq(event_var, g.id(lit)), ev_event));
    }
    HrcNode_add_actual_parameter(L, g.pair(g.eq(event_var, no_event), ev_event));
    // This instance name is the path through which the transition relation reaches the defines of
    // L, as in stuck.trans_trig_guard_#0.
    if (!m.empty()) HrcNode_set_instance_name(L, g.id(m));
    HrcNode_link_nodes(fmm, L);
  }

  FE_LIB_ELEMS_FOREACH(fm->global_events, i)
  {
    FeLibElem_ptr ev = FeLibElemsSet_get_ith_element(fm->global_events, i);
    const std::string name = g.attr(ev, "name");
    // Triggers of global transitions are evaluated in fmm itself, so global events get their plain
    // names here, as local events do inside L.
    if (!name.empty()) HrcNode_add_define(fmm, g.pair(g.id(name), g.eq(event_var, g.id(event_lit(g, "_", ev)))));
  }
  HrcNode_add_define(fmm, g.pair(g.id("NoEvent"), g.eq(event_var, no_event)));

  // The mode transition relation: in a step without event the mode may stay;
  // each transition whose trigger and guard hold may be taken. The choice
  // is free: a transition without trigger (a spontaneous fault) may happen
  // and need not, and one mode does not shadow the next. Read as a chain of
  // if-then-else, the first enabled transition is forced: with two modes of
  // one fault model that both start without trigger (a stuck_at_0 and an
  // inverted mode of a sensor), the fault strikes at the first step and the
  // other mode can never happen, so its cut sets are lost.
  node_ptr D = g.find(AND, g.eq(g.next(mode_var), mode_var), g.id("NoEvent"));
  std::map<node_ptr, node_ptr> enabled;
  std::map<node_ptr, node_ptr> cando;
  std::vector<node_ptr> targets;
  {
    FeLibElemsSet_ptr trans = FeLibDoc_query_elements(doc, fm->elem, "./global_dynamics_model/transitions/transition");
    FE_LIB_ELEMS_FOREACH(trans, k)
    {
      node_ptr from, to, trigger, guard;
      fe_trans_get_data(env, fm, nullptr, FeLibElemsSet_get_ith_element(trans, k), doc, &from, &to, &trigger, &guard);
      // A transition with an end that names no known mode is dropped before it can add a disjunct.
      if (from == nullptr || to == nullptr) continue;
      if (trigger == nullptr || ExprMgr_is_true(g.exprs, trigger)) trigger = g.id("NoEvent");
      node_ptr c = g.find(AND, g.eq(mode_var, from), trigger);
      if (guard != nullptr) c = g.find(AND, c, guard);
      D = g.find(OR, g.find(AND, c, g.eq(g.next(mode_var), to)), D);
      auto it = enabled.find(to);
      enabled[to] = it == enabled.end() ? c : g.find(AND, it->second, c);
    }
    FeLibElemsSet_destroy(trans);
  }
  for (const FeModeRecord& R : fm->modes) {
    const std::string m = fe_text(R.name);
    FeLibElemsSet_ptr trans = FeLibDoc_query_elements(doc, R.elem, "./local_dynamics_model/transitions/transition");
    FE_LIB_ELEMS_FOREACH(trans, k)
    {
      node_ptr from, to, trigger, guard;
      fe_trans_get_data(env, fm, &R, FeLibElemsSet_get_ith_element(trans, k), doc, &from, &to, &trigger, &guard);
      char name[64];
      snprintf(name, sizeof name, "trans_trig_guard_#%d", k);
      // Trigger and guard are not repeated here but read from the define inside the mode's
      // instance, where the names they use have their meaning.
      node_ptr c = g.find(AND, g.eq(mode_var, from), g.id(m + "." + name));
      D = g.find(OR, g.find(AND, c, g.eq(g.next(mode_var), to)), D);
      auto it = enabled.find(to);
      enabled[to] = it == enabled.end() ? c : g.find(OR, it->second, c);
      // States are compared and looked up by node pointer, so this relies on the same identifier
      // text giving the same node. Going back to NOMINAL is no fault and gets no cando define. The
      // vector targets keeps the order of discovery, which the map, sorted by pointer, would lose.
      if (to != nominal_val && cando.count(to) == 0) {
        cando[to] = g.id("cando_" + m + "#FAULT");
        targets.push_back(to);
      }
    }
    FeLibElemsSet_destroy(trans);
  }
  HrcNode_add_trans_expr(fmm, D);
  for (node_ptr t : targets) HrcNode_add_define(fmm, g.pair(cando.at(t), enabled.at(t)));

  for (FeOutputRecord* o : fm->outputs) {
    node_ptr r = g.id(fe_text(o->read_name)), w = g.id(fe_text(o->write_name));
    node_ptr V = r;
    // Each entry wraps the value built so far. For modes A and B the result tests mode_is_B, then
    // mode_is_A, each giving the written copy, and ends in the nominal value r; a mode that does
    // not affect this output therefore reads r.
    for (const FeOutputEntry& e : o->entries) V = g.ite(g.id(std::string("mode_is_") + fe_text(e.mode->name)), w, V);
    V = g.ite(g.eq(mode_var, nominal_val), r, V);
    // Fe_extend_nominal_hrc spells this name again when it defines the old symbol in the nominal
    // instance, so the _#fault suffix must stay the same in both.
    HrcNode_add_define(fmm, g.pair(g.id(std::string(fe_text(o->binds)) + "_#fault"), V));
  }

  Olist_ptr made = Olist_create();
  for (const FeModeRecord& R : fm->modes) {
    const std::string m = fe_text(R.name);
    node_ptr pred = Fe_get_fm_mode_predicate(&R, env, strings);
    HrcNode_add_define(fmm, g.pair(pred, g.eq(mode_var, g.id(m + "#FAULT"))));
    // The predicate carries the name local to this module; the extension of the instance later
    // puts the full context in front of it.
    Olist_append(made, FMPredicate_create(pred, R.probability, nullptr, &R));
  }
  // With a list from the caller the predicates pass to it and only the helper list is destroyed.
  // Without one nobody would hold them, so they are destroyed here.
  if (preds != nullptr) {
    for (Oiter it = Olist_first(made); !Oiter_is_end(it); it = Oiter_next(it)) Olist_append(preds, Oiter_element(it));
  } else {
    for (Oiter it = Olist_first(made); !Oiter_is_end(it); it = Oiter_next(it)) {
      FMPredicate_destroy((FMPredicate_ptr)Oiter_element(it));
    }
  }
  Olist_destroy(made);
  return fmm;
}
