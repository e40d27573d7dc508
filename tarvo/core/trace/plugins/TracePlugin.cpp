// The plug-in base: the printing driver, visibility of symbols and the
// default printing of symbols, value lists and assignments.
#include "tarvo/core/trace/plugins/TracePlugin.h"

#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/compile/symb_table/NodeAnonymizerST.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Runs one printing for a plug-in and supplies the default operations that subclasses may replace.
// TracePlugin_action sets the trace, options, visibility memo and optional anonymiser, calls the
// action slot under error protection, then clears them again, so helpers that read these fields
// work only inside an action. The default printers reach each other through the slots, so an
// overridden symbol printer also serves lists and assignments. Visibility depends on the last
// component of a symbol's name and is remembered for one action.
TarvoEnv_ptr env_of(const TracePlugin_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self->trace)); }

void base_print_symbol(const TracePlugin_ptr self, node_ptr symbol) {
  node_ptr n = self->anonymizer != nullptr ? NodeAnonymizerBase_map_expr(self->anonymizer, symbol) : symbol;
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER);
  // print_node wants a FILE, so it gets the one behind the stream that OStream_printf uses for the
  // surrounding text.
  print_node(printer, trace_plugin_out_file(self), n);
}

// Flattens a right-nested UNION: a UNION (b UNION c) prints as "a, b, c". The tail goes back
// through the slot, so an override sees it too; a null list prints nothing.
void base_print_list(const TracePlugin_ptr self, node_ptr list) {
  if (list == nullptr) return;
  if (node_get_type(list) == UNION) {
    self->print_symbol(self, car(list));
    OStream_printf(TraceOpt_output_stream(self->opt), ", ");
    self->print_list(self, cdr(list));
    return;
  }
  self->print_symbol(self, list);
}

// Empty defaults let an action call both hooks without testing whether a subclass provides them.
void base_print_trace_info(const TracePlugin_ptr) {}
void base_print_transition(const TracePlugin_ptr, unsigned) {}

[[noreturn]] int base_action(const TracePlugin_ptr) {
  Utils_unreachable_code("tarvo/core/trace/plugins/TracePlugin", __LINE__, "trace_plugin_action");
}

// Only a placeholder: it does not free the object and ends in unreachable code, so a concrete
// plug-in must install its own finalize before it can be destroyed.
[[noreturn]] void base_finalize(Object_ptr object, void*) {
  trace_plugin_deinit(TRACE_PLUGIN(object));
  UTILS_UNREACHABLE();
}

}  // namespace

void trace_plugin_init(TracePlugin_ptr self, const char* desc) {
  object_init(OBJECT(self));
  self->finalize = base_finalize;
  self->copy = nullptr;
  // The description is copied, which is why deinit may free it even though callers pass literals.
  self->desc = util_strsav(desc);
  self->trace = nullptr;
  self->opt = nullptr;
  self->visibility_map = nullptr;
  self->anonymizer = nullptr;
  self->action = base_action;
  self->print_symbol = base_print_symbol;
  self->print_list = base_print_list;
  self->print_assignment = trace_plugin_print_assignment;
  self->print_trace_info = base_print_trace_info;
  self->print_transition = base_print_transition;
}

// Frees the description alone; the other pointers are null between actions, and TracePlugin_action
// releases what it made for them.
void trace_plugin_deinit(TracePlugin_ptr self) { FREE(self->desc); }

void trace_plugin_print_assignment(const TracePlugin_ptr self, node_ptr symb, node_ptr val) {
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  OStream_printf(out, "  ");
  self->print_symbol(self, symb);
  OStream_printf(out, " = ");
  // The value goes through the list printer, so a set of values comes out separated by commas.
  self->print_list(self, val);
  OStream_printf(out, "\n");
}

void TracePlugin_destroy(TracePlugin_ptr self) { Object_destroy(OBJECT(self), nullptr); }

int TracePlugin_action(const TracePlugin_ptr self, const Trace_ptr trace, const TraceOpt_ptr opt) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(trace));
  const unsigned from = TraceOpt_from_here(opt), to = TraceOpt_to_here(opt);
  // An upper bound of 0 means no bound, so from 5 to 0 is valid while from 5 to 3 is refused. The
  // check precedes any change to the plug-in's fields.
  if (to != 0 && to < from) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: invalid range detected (%d-%d). Aborting dump",
                            "tarvo/core/trace/plugins/TracePlugin", __LINE__, "TracePlugin_action", from, to);
  }
  self->visibility_map = new_assoc();
  self->trace = trace;
  if (TraceOpt_obfuscate(opt)) {
    self->anonymizer = (NodeAnonymizerBase_ptr)NodeAnonymizerST_create(env, nullptr, 1000, Trace_get_symb_table(trace));
  }
  self->opt = opt;
  // Stays -1 if an error cuts the action short, because the assignment inside the protected call
  // is then not reached; the cleanup below still runs.
  int result = -1;
  ErrorMgr_protect(ErrorMgr_of(env), [&] { result = self->action(self); });
  free_assoc(self->visibility_map);
  self->visibility_map = nullptr;
  self->trace = nullptr;
  if (self->anonymizer != nullptr) NodeAnonymizerBase_destroy(self->anonymizer);
  self->anonymizer = nullptr;
  self->opt = nullptr;
  return result;
}

void TracePlugin_print_symbol(const TracePlugin_ptr self, node_ptr symbol) { self->print_symbol(self, symbol); }
void TracePlugin_print_list(const TracePlugin_ptr self, node_ptr list) { self->print_list(self, list); }
void TracePlugin_print_assignment(const TracePlugin_ptr self, node_ptr symb, node_ptr val) {
  self->print_assignment(self, symb, val);
}
void TracePlugin_print_trace_info(const TracePlugin_ptr self) { self->print_trace_info(self); }
void TracePlugin_print_transition(const TracePlugin_ptr self, unsigned step) { self->print_transition(self, step); }
const char* TracePlugin_get_desc(const TracePlugin_ptr self) { return self->desc; }

FILE* trace_plugin_out_file(const TracePlugin_ptr self) { return OStream_get_stream(TraceOpt_output_stream(self->opt)); }

// Steps are numbered from 1, and 0 leaves an end open. From 3 to 5 gives step 3, number 3 and stop
// at step 6; if step 5 is the last, stop is null. Callers must test for null as well as for stop,
// since the trace may end first.
void trace_plugin_get_range(const TracePlugin_ptr self, TraceIter* first, unsigned* first_no, TraceIter* stop) {
  const unsigned from = TraceOpt_from_here(self->opt), to = TraceOpt_to_here(self->opt);
  *first = from != 0 ? Trace_ith_iter(self->trace, from) : Trace_first_iter(self->trace);
  *first_no = from != 0 ? from : 1;
  *stop = nullptr;
  if (to != 0) {
    TraceIter last = Trace_ith_iter(self->trace, to);
    *stop = last != nullptr ? TraceIter_get_next(last) : nullptr;
  }
}

bool trace_plugin_is_visible_symbol(TracePlugin_ptr self, node_ptr symb) {
  // The memo holds 1 for visible and -1 for hidden, leaving 0 to mean not yet decided; storing 0
  // for hidden would repeat the name and regular expression work on each call.
  const intptr_t memo = (intptr_t)find_assoc(self->visibility_map, symb);
  if (memo != 0) return memo > 0;
  const bool visible = TracePkg_is_visible_symbol(env_of(self), self->opt, symb);
  insert_assoc(self->visibility_map, symb, (void*)(intptr_t)(visible ? 1 : -1));
  return visible;
}

bool TracePkg_is_visible_symbol(TarvoEnv_ptr env, TraceOpt_ptr opt, node_ptr symb) {
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  node_ptr n = symb;
  char* name = nullptr;
  // Peels the node down to its last component: a context is dropped, an array or function
  // application yields its head, and a dot its right side. For m.b[3], built as a dot over an
  // array, the name tested is "b". When a dot ends in a number, the whole dotted node is printed
  // instead, as the number alone is no name.
  while (name == nullptr) {
    switch (node_get_type(n)) {
      case CONTEXT: n = cdr(n); break;
      case ARRAY: case NFUNCTION: n = car(n); break;
      case DOT:
        if (cdr(n) != nullptr && node_get_type(cdr(n)) == NUMBER) name = sprint_node(printer, n);
        else n = cdr(n);
        break;
      case ATOM: case BIT: name = sprint_node(printer, n); break;
      default: Utils_unreachable_code("tarvo/core/trace/pkg_trace", __LINE__, "TracePkg_is_visible_symbol");
    }
  }
  bool visible = true;
  const char* prefix = TraceOpt_hiding_prefix(opt);
  // The hiding prefix wins: a name that starts with it stays hidden even if the regular expression
  // would match.
  if (prefix != nullptr && strncmp(name, prefix, strlen(prefix)) == 0) {
    visible = false;
  } else if (TraceOpt_regexp(opt) != nullptr) {
    // regexec returns 0 on a match, which may lie anywhere in the name unless the pattern is
    // anchored.
    visible = regexec(TraceOpt_regexp(opt), name, 0, nullptr, 0) == 0;
  }
  free(name);
  return visible;
}

// Keeps the order of the input and puts the same nodes in the new list, which the caller must
// destroy.
NodeList_ptr TracePkg_get_filtered_symbols(TarvoEnv_ptr env, NodeList_ptr symbols) {
  TraceOpt_ptr opt = TraceOpt_create_from_env(env);
  NodeList_ptr out = NodeList_create();
  NODE_LIST_FOREACH(symbols, it) {
    node_ptr s = (node_ptr)NodeList_get_elem_at(symbols, it);
    if (TracePkg_is_visible_symbol(env, opt, s)) NodeList_append(out, s);
  }
  TraceOpt_destroy(opt);
  return out;
}
