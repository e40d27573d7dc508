// The trace manager: registry of traces, plug-ins, the define evaluator,
// executors and trace layers; printing and listing of traces and plug-ins.
#include "tarvo/core/trace/TraceMgr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The manager owns the executor and destroys it on replacement, on unregistration and at its own
// end.
struct ExecutorEntry {
  string_ptr desc;
  BaseTraceExecutor_ptr executor;
  unsigned order;  // registration rank; a replacement keeps the entry's rank
};

// The order must match the `builtins` array in TraceMgr_init_plugins, since key k receives the
// index of built-in k.
const char* const kPluginKeys[8] = {"env_trace_explainer_changes_only", "env_trace_explainer",
                                    "env_trace_table_column",           "env_trace_table_row",
                                    "env_trace_xml_dumper",             "env_trace_compact",
                                    "env_trace_embedded_xml_dumper",    "etraceemptyindex"};

}  // namespace

// Owns its traces, plug-ins, evaluator, executors and layer names. A trace at index i of `traces`
// has the id i + 1, and the code below keeps the two in step. `plugins` may hold null gaps, and
// the executor maps are keyed by string pointers from the string manager, not by text.
struct TraceMgr_TAG : EnvObject_TAG {
  std::vector<Trace_ptr> traces;
  std::vector<TracePlugin_ptr> plugins;
  array_t* layer_names;  // char*, NULL for an emptied entry
  std::unordered_map<string_ptr, ExecutorEntry> complete_execs;
  std::unordered_map<string_ptr, ExecutorEntry> partial_execs;
  BaseEvaluator_ptr evaluator;
  // -1 when the manager is created and after the current trace has been discarded; otherwise a
  // one-based number as set by the caller.
  int current_trace_number;
  int default_plugin;
  // Plug-ins with an index below this count are internal.
  int internal_plugins;
  unsigned executors_registered;  // gives each new executor entry its rank
};

namespace {

TarvoEnv_ptr env_of(const TraceMgr_ptr m) { return EnvObject_get_environment(ENV_OBJECT(m)); }
Logger_ptr logger_of(const TraceMgr_ptr m) { return Logger_of(env_of(m)); }
OptsHandler_ptr opts_of(const TraceMgr_ptr m) { return OptsHandler_of(env_of(m)); }
UStringMgr_ptr strings_of(const TraceMgr_ptr m) { return (UStringMgr_ptr)TarvoEnv_get_value(env_of(m), ENV_STRING_MGR); }

// Runs through Object_destroy. The environment is still needed by nothing after the members are
// released, so the base part is torn down last, just before the record allocated with `new` is
// deleted.
void mgr_finalize(Object_ptr object, void*) {
  TraceMgr_ptr self = (TraceMgr_ptr)object;
  for (Trace_ptr t : self->traces) {
    // A trace is unregistered before it is destroyed here, as in the replace and discard methods.
    Trace_unregister(t);
    Trace_destroy(t);
  }
  for (TracePlugin_ptr p : self->plugins) {
    if (p != nullptr) TracePlugin_destroy(p);
  }
  for (int i = 0; i < array_count(self->layer_names); ++i) {
    char* name = array_fetch(char*, self->layer_names, i);
    FREE(name);
  }
  array_free(self->layer_names);
  for (auto& e : self->complete_execs) BaseTraceExecutor_destroy(e.second.executor);
  for (auto& e : self->partial_execs) BaseTraceExecutor_destroy(e.second.executor);
  if (self->evaluator != nullptr) BaseEvaluator_destroy(self->evaluator);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

// The iteration order of an unordered map is unspecified, so the names are sorted by text to give
// a stable order. The default executors depend on it, being the first entry of this list.
std::vector<string_ptr> sorted_ids(const std::unordered_map<string_ptr, ExecutorEntry>& m) {
  std::vector<string_ptr> ids;
  for (const auto& e : m) ids.push_back(e.first);
  std::sort(ids.begin(), ids.end(), [](string_ptr a, string_ptr b) {
    return strcmp(UStringMgr_get_string_text(a), UStringMgr_get_string_text(b)) < 0;
  });
  return ids;
}

// Sorts by the rank stored in each entry. Ranks come from a counter that just grows, so no two
// entries of a map share one; gaps appear because both maps draw from the same counter.
std::vector<string_ptr> registration_ids(const std::unordered_map<string_ptr, ExecutorEntry>& m) {
  std::vector<string_ptr> ids;
  for (const auto& e : m) ids.push_back(e.first);
  std::sort(ids.begin(), ids.end(), [&m](string_ptr a, string_ptr b) { return m.at(a).order < m.at(b).order; });
  return ids;
}

// The array is newly allocated and ends with a null entry, so an empty list gives an array holding
// just the terminator. The strings themselves belong to the string manager.
string_ptr* ids_array(std::vector<string_ptr> ids) {
  string_ptr* out = ALLOC(string_ptr, ids.size() + 1);
  for (size_t i = 0; i < ids.size(); ++i) out[i] = ids[i];
  out[ids.size()] = nullptr;
  return out;
}

void register_executor(TraceMgr_ptr self, std::unordered_map<string_ptr, ExecutorEntry>& m, bool complete,
                       const char* name, const char* desc, BaseTraceExecutor_ptr executor) {
  // Lookups work because the string manager returns the same pointer for the same text; a key made
  // in another way would not be found.
  string_ptr key = UStringMgr_find_string(strings_of(self), name);
  string_ptr d = UStringMgr_find_string(strings_of(self), desc != nullptr ? desc : "");
  auto it = m.find(key);
  if (it != m.end()) {
    Logger_vlog(logger_of(self), opts_of(self), 4,
                complete ? "Replacing complete trace executor '%s'\n" : "Replacing partial trace executor '%s'\n", name);
    // The replaced executor is destroyed, so pointers to it obtained earlier become invalid.
    // Description and executor change while the rank stays, which keeps the entry's place in the
    // registration order.
    BaseTraceExecutor_destroy(it->second.executor);
    it->second.desc = d;
    it->second.executor = executor;
  } else {
    Logger_vlog(logger_of(self), opts_of(self), 4,
                complete ? "Registering complete trace executor '%s'\n" : "Registering partial trace executor '%s'\n",
                name);
    // The counter is advanced for new entries alone. An executor that is unregistered and
    // registered again therefore gets a later rank and moves to the end of the registration order.
    m.emplace(key, ExecutorEntry{d, executor, self->executors_registered++});
  }
}

BaseTraceExecutor_ptr find_executor(TraceMgr_ptr self, const std::unordered_map<string_ptr, ExecutorEntry>& m,
                                    const char* name) {
  auto it = m.find(UStringMgr_find_string(strings_of(self), name));
  return it == m.end() ? nullptr : it->second.executor;
}

bool unregister_executor(TraceMgr_ptr self, std::unordered_map<string_ptr, ExecutorEntry>& m, const char* name,
                         BaseTraceExecutor_ptr executor) {
  auto it = m.find(UStringMgr_find_string(strings_of(self), name));
  // A null executor removes whatever is registered under the name; a non-null one must be the
  // registered object, otherwise nothing changes and the result is false.
  if (it == m.end() || (executor != nullptr && it->second.executor != executor)) return false;
  BaseTraceExecutor_destroy(it->second.executor);
  m.erase(it);
  return true;
}

int plugin_key_index(TarvoEnv_ptr env, const char* key) {
  // -2 marks a missing key and cannot equal the index of a registered plug-in. Present keys hold
  // index + 1, so that index 0 is stored as 1 and not as a null pointer; the subtraction below
  // undoes this.
  if (!TarvoEnv_has_value(env, key)) return -2;
  return (int)(intptr_t)TarvoEnv_get_value(env, key) - 1;
}

}  // namespace

TraceMgr_ptr TraceMgr_create(TarvoEnv_ptr env) {
  TraceMgr_ptr self = new TraceMgr_TAG();
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = mgr_finalize;
  self->copy = nullptr;
  self->layer_names = array_alloc(char*, 1);
  self->evaluator = nullptr;
  self->current_trace_number = -1;
  // The option is read once, at creation; afterwards the default changes through
  // TraceMgr_set_default_plugin.
  self->default_plugin = get_default_trace_plugin(OptsHandler_of(env));
  self->internal_plugins = 0;
  self->executors_registered = 0;
  return self;
}

void TraceMgr_destroy(TraceMgr_ptr self) { Object_destroy(OBJECT(self), nullptr); }

TraceMgr_ptr TraceMgr_of(TarvoEnv_ptr env) { return (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR); }

/* --------------------------------------------------------------- traces */

int TraceMgr_register_trace(TraceMgr_ptr self, Trace_ptr trace) {
  // The manager takes ownership of the trace. The result is the zero-based index, while the id
  // given to the trace is one higher: the first trace returns 0 and gets id 1.
  self->traces.push_back(trace);
  const int index = (int)self->traces.size() - 1;
  Trace_register(trace, index + 1);
  return index;
}

void TraceMgr_replace_trace_at_index(TraceMgr_ptr self, int index, Trace_ptr trace) {
  // The index must already be in use, as `at` throws for one outside the vector. The old trace is
  // destroyed, so iterators into it become invalid, and the new one takes over its id.
  Trace_ptr old = self->traces.at((size_t)index);
  Trace_unregister(old);
  Trace_destroy(old);
  self->traces[(size_t)index] = trace;
  Trace_register(trace, index + 1);
}

int TraceMgr_get_size(const TraceMgr_ptr self) { return (int)self->traces.size(); }

void TraceMgr_discard_traces_from(TraceMgr_ptr self, int size) {
  if (size < 0) size = 0;
  // Traces are removed from the end, so the remaining ones keep their indexes and ids. With five
  // traces and size 2, those with ids 5, 4 and 3 go, in that order.
  while ((int)self->traces.size() > size) {
    Trace_ptr t = self->traces.back();
    self->traces.pop_back();
    Trace_unregister(t);
    Trace_destroy(t);
  }
  // The current number is one-based, so a number equal to `size` still names a surviving trace:
  // after cutting to 2, a current number 2 stays and 3 becomes -1.
  if (self->current_trace_number > size) self->current_trace_number = -1;
}

Trace_ptr TraceMgr_get_trace_at_index(const TraceMgr_ptr self, int index) {
  // Callers in this file depend on the null result for an index out of range, for example when no
  // trace exists and "the last one" becomes index -1.
  if (index < 0 || index >= (int)self->traces.size()) return nullptr;
  return self->traces[(size_t)index];
}

void TraceMgr_set_current_trace_number(TraceMgr_ptr self, int number) { self->current_trace_number = number; }
int TraceMgr_get_current_trace_number(const TraceMgr_ptr self) { return self->current_trace_number; }

bool TraceMgr_is_label_valid(const TraceMgr_ptr self, TraceLabel label) {
  const int t = TraceLabel_get_trace(label), s = TraceLabel_get_state(label);
  // State -1 is what a written state number 0 becomes, and it names no state from either end.
  if (t < 0 || t >= TraceMgr_get_size(self) || s == -1) return false;
  // n is the one-based distance from the start or from the end, and a trace of length L has L + 1
  // states. With length 3, states 3 and -5 both give n = 4 and are valid; 4 and -6 give 5 and are
  // not. The wider type keeps the largest int from overflowing when 1 is added.
  const long long n = s >= 0 ? (long long)s + 1 : -(long long)s - 1;
  return n <= (long long)Trace_get_length(self->traces[(size_t)t]) + 1;
}

int TraceMgr_get_abs_index_from_label(const TraceMgr_ptr self, TraceLabel label) {
  const int s = TraceLabel_get_state(label);
  if (s >= -1) return s;
  // Labels store a written -1 as -2, hence the added 2. With length 3, state -2 becomes 3, the
  // last step, and -5 becomes 0, the first. The trace part is used unchecked, so the label should
  // have passed TraceMgr_is_label_valid.
  return s + (int)Trace_get_length(self->traces[(size_t)TraceLabel_get_trace(label)]) + 2;
}

TraceIter TraceMgr_get_iterator_from_label(const TraceMgr_ptr self, TraceLabel label) {
  Trace_ptr trace = self->traces[(size_t)TraceLabel_get_trace(label)];
  const int index = TraceMgr_get_abs_index_from_label(self, label);
  TraceIter it = Trace_first_iter(trace);
  for (int k = 0; k < index; ++k) {
    // Steps form a linked list, so the index is reached by walking. Running past the end leaves a
    // null step, which is reported as an internal error below.
    if (it == nullptr) break;
    it = TraceIter_get_next(it);
  }
  if (it == nullptr) {
    ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "%s:%d:%s: invalid trace number (%d)",
                            "tarvo/core/trace/TraceMgr", __LINE__, "TraceMgr_get_iterator_from_label", index);
  }
  return it;
}

/* -------------------------------------------------------------- plug-ins */

int TraceMgr_register_plugin(TraceMgr_ptr self, TracePlugin_ptr plugin) {
  // The manager takes ownership; the returned index is the number by which users select the
  // plug-in.
  self->plugins.push_back(plugin);
  return (int)self->plugins.size() - 1;
}

void TraceMgr_set_plugin_at_index(TraceMgr_ptr self, int index, TracePlugin_ptr plugin) {
  if (index < 0) return;
  // Setting an index beyond the end grows the list and leaves null gaps in between. With 8
  // plug-ins, setting index 10 leaves 8 and 9 empty, which is why execution, listing and
  // finalization test for null.
  if ((size_t)index >= self->plugins.size()) self->plugins.resize((size_t)index + 1, nullptr);
  self->plugins[(size_t)index] = plugin;
}

TracePlugin_ptr TraceMgr_get_plugin_at_index(const TraceMgr_ptr self, int index) {
  if (index < 0 || index >= (int)self->plugins.size()) return nullptr;
  return self->plugins[(size_t)index];
}

int TraceMgr_get_plugin_size(const TraceMgr_ptr self) { return (int)self->plugins.size(); }
int TraceMgr_get_internal_plugin_size(const TraceMgr_ptr self) { return self->internal_plugins; }
bool TraceMgr_is_plugin_internal(const TraceMgr_ptr self, int index) {
  return index >= 0 && index < self->internal_plugins;
}
void TraceMgr_set_default_plugin(TraceMgr_ptr self, int index) { self->default_plugin = index; }
int TraceMgr_get_default_plugin(const TraceMgr_ptr self) { return self->default_plugin; }

void TraceMgr_init_plugins(TraceMgr_ptr self) {
  // These must stay in the order of kPluginKeys, and the two arrays must have the same length.
  TracePlugin_ptr builtins[8] = {TraceExplainer_create(true), TraceExplainer_create(false),
                                 TraceTable_create(TRACE_TABLE_TYPE_COLUMN), TraceTable_create(TRACE_TABLE_TYPE_ROW),
                                 TraceXmlDumper_create(false), TraceCompact_create(),
                                 TraceXmlDumper_create(true), TraceEmpty_create()};
  TarvoEnv_ptr env = env_of(self);
  for (int k = 0; k < 8; ++k) {
    const int index = TraceMgr_register_plugin(self, builtins[k]);
    // The index is stored plus one so that the first plug-in does not become a null value;
    // plugin_key_index subtracts it again.
    TarvoEnv_set_or_replace_value(env, kPluginKeys[k], (void*)(intptr_t)(index + 1));
  }
  // Whatever is registered up to this point counts as internal, so external plug-ins have to be
  // registered after this call.
  self->internal_plugins = TraceMgr_get_plugin_size(self);
}

void TraceMgr_quit_plugins(TraceMgr_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  // This removes the index entries from the environment; the plug-ins stay in the list and are
  // destroyed with the manager.
  for (const char* key : kPluginKeys) {
    if (TarvoEnv_has_value(env, key)) TarvoEnv_remove_value(env, key);
  }
}

int TraceMgr_execute_plugin(const TraceMgr_ptr self, TraceOpt_ptr opts, int plugin_index, int trace_index) {
  // A negative trace index means the last trace and a negative plug-in index means the default.
  // With no traces the index stays -1, the lookup below gives null, and the result is 1 without a
  // message.
  if (trace_index < 0) trace_index = TraceMgr_get_size(self) - 1;
  if (plugin_index < 0) plugin_index = self->default_plugin;
  if (plugin_index >= TraceMgr_get_plugin_size(self) || self->plugins[(size_t)plugin_index] == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env_of(self)), "Warning: Requested plugin %d is not available.\n", plugin_index);
    return 1;
  }
  Trace_ptr trace = TraceMgr_get_trace_at_index(self, trace_index);
  if (trace == nullptr) return 1;
  TracePlugin_ptr plugin = self->plugins[(size_t)plugin_index];
  // Options passed in are used as they are and stay with the caller; without them a temporary set
  // is built from the environment and destroyed after the action.
  if (opts != nullptr) return TracePlugin_action(plugin, trace, opts);
  TraceOpt_ptr own = TraceOpt_create_from_env(env_of(self));
  const int res = TracePlugin_action(plugin, trace, own);
  TraceOpt_destroy(own);
  return res;
}

int TraceMgr_show_traces(TraceMgr_ptr self, int plugin_index, bool show_all, int trace_no, TraceOpt_ptr opts,
                         int traces, int from, int to) {
  TarvoEnv_ptr env = env_of(self);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The plug-in index as given (a negative one stands for the default in
  // the printing, but is neither an XML nor an internal plug-in here).
  const int p = plugin_index;
  // The XML plug-ins are recognized by the indexes kept in the environment, so after
  // TraceMgr_quit_plugins they are no longer told apart from the others.
  const bool is_xml = p == plugin_key_index(env, "env_trace_xml_dumper") ||
                      p == plugin_key_index(env, "env_trace_embedded_xml_dumper");
  OStream_set_indent_size(StreamMgr_get_output_ostream(streams), 2);
  OStream_set_indent_size(StreamMgr_get_error_ostream(streams), 2);
  // The separator line is printed for internal plug-ins that do not write XML. A default chosen
  // through a negative index gets none, because the test uses the index as given.
  const bool comment = TraceMgr_is_plugin_internal(self, p) && !is_xml;
  if (show_all) {
    // In this mode `from` and `to` are ignored, the first `traces` traces are shown, and the
    // results of the plug-ins do not affect the return value.
    if (traces <= 0) return 0;
    for (int i = 0; i < traces; ++i) {
      if (comment) {
        StreamMgr_print_output(streams, "<!-- ################### Trace number: %d ################### -->\n", i + 1);
      }
      TraceMgr_execute_plugin(self, opts, plugin_index, i);
    }
    return 0;
  }
  Trace_ptr trace = TraceMgr_get_trace_at_index(self, trace_no - 1);
  if (trace == nullptr) return 1;
  const int len = (int)Trace_get_length(trace);
  // States are numbered from 1 to len + 1, and negative numbers count from the end. With len 3, -1
  // becomes 4, the last state, and -4 becomes 1; -6 becomes -1 and is refused below.
  if (from < 0) from = from + len + 2;
  if (from > 0 && from > len + 1) {
    StreamMgr_print_error(streams, "Invalid starting state specified: %d\n", from);
    return 1;
  }
  // A start still before the first step after counting from the end is
  // refused as well, rather than passed on as a huge unsigned step number.
  if (from < 0) {
    StreamMgr_print_error(streams, "Invalid starting state specified: %d\n", from);
    return 1;
  }
  // The start is written to the options before the end is checked, so a call that fails on the end
  // has already changed the caller's options.
  TraceOpt_set_from_here(opts, (unsigned)from);
  if (to < 0) to = to + len + 2;
  // An end of 0, or one still not positive after counting from the end, shows the starting state
  // alone. With len 3, -1 becomes 4 and is used as the end, while -5 becomes 0 and selects `from`.
  if (to <= 0) {
    TraceOpt_set_to_here(opts, (unsigned)from);
  } else {
    if (to > len + 1) {
      StreamMgr_print_error(streams, "Invalid end state specified: %d\n", to);
      return 1;
    }
    TraceOpt_set_to_here(opts, (unsigned)to);
    // Both ends are counted from the start by now, so they can be compared directly: 3:2 is
    // refused and 3:3 shows one state.
    if (from > to) {
      StreamMgr_print_error(streams, "Invalid state range specified: %d:%d\n", from, to);
      return 1;
    }
  }
  if (comment) {
    StreamMgr_print_output(streams, "<!-- ################### Trace number: %d ################### -->\n", trace_no);
  }
  TraceMgr_execute_plugin(self, opts, plugin_index, trace_no - 1);
  return 0;
}

int TraceMgr_show_plugins(TraceMgr_ptr self, bool show_all, int plugin_index) {
  StreamMgr_ptr streams = StreamMgr_of(env_of(self));
  // Prints one row, with [D] marking the default plug-in. An empty slot is still listed, with no
  // description, so the printed numbers remain the real indexes.
  auto line = [&](int i) {
    const char* desc = self->plugins[(size_t)i] != nullptr ? TracePlugin_get_desc(self->plugins[(size_t)i]) : "";
    if (i == self->default_plugin) StreamMgr_print_output(streams, "[D]  %d\t %s\n", i, desc);
    else StreamMgr_print_output(streams, "     %d\t %s\n", i, desc);
  };
  // A negative index lists all plug-ins, as show_all does; having none at all is an error in this
  // case.
  if (show_all || plugin_index < 0) {
    if (self->plugins.empty()) {
      StreamMgr_print_error(streams, "There are no registered plugins to be shown\n");
      return 1;
    }
    for (int i = 0; i < (int)self->plugins.size(); ++i) line(i);
    return 0;
  }
  if (plugin_index < (int)self->plugins.size()) {
    line(plugin_index);
    return 0;
  }
  StreamMgr_print_error(streams, "Error: Plugin %d is not yet registered\n", plugin_index);
  return 1;
}

/* ------------------------------------------------------------- evaluator */

void TraceMgr_register_evaluator(TraceMgr_ptr self, BaseEvaluator_ptr evaluator) {
  // There is one evaluator at a time and the manager owns it, so registering another destroys the
  // previous one and invalidates pointers to it.
  if (self->evaluator != nullptr) BaseEvaluator_destroy(self->evaluator);
  Logger_vlog(logger_of(self), opts_of(self), 4, "Registering evaluator\n");
  self->evaluator = evaluator;
}

void TraceMgr_unregister_evaluator(TraceMgr_ptr self) {
  if (self->evaluator != nullptr) BaseEvaluator_destroy(self->evaluator);
  // Clearing the pointer keeps the finalizer or a later registration from destroying the same
  // evaluator twice.
  self->evaluator = nullptr;
}

// Null until an evaluator is registered and again after it is unregistered. The caller borrows the
// pointer and must not destroy it.
BaseEvaluator_ptr TraceMgr_get_evaluator(const TraceMgr_ptr self) { return self->evaluator; }

/* ------------------------------------------------------------- executors */

void TraceMgr_register_complete_trace_executor(TraceMgr_ptr self, const char* name, const char* desc,
                                               CompleteTraceExecutor_ptr executor) {
  // Complete and partial executors live in separate maps, so the same name can be registered once
  // in each.
  register_executor(self, self->complete_execs, true, name, desc, executor);
}

void TraceMgr_register_partial_trace_executor(TraceMgr_ptr self, const char* name, const char* desc,
                                              PartialTraceExecutor_ptr executor) {
  register_executor(self, self->partial_execs, false, name, desc, executor);
}

bool TraceMgr_unregister_complete_trace_executor(TraceMgr_ptr self, const char* name,
                                                 CompleteTraceExecutor_ptr executor) {
  return unregister_executor(self, self->complete_execs, name, BASE_TRACE_EXECUTOR(executor));
}

bool TraceMgr_unregister_partial_trace_executor(TraceMgr_ptr self, const char* name, PartialTraceExecutor_ptr executor) {
  return unregister_executor(self, self->partial_execs, name, BASE_TRACE_EXECUTOR(executor));
}

CompleteTraceExecutor_ptr TraceMgr_get_complete_trace_executor(const TraceMgr_ptr self, const char* name) {
  return COMPLETE_TRACE_EXECUTOR(find_executor(self, self->complete_execs, name));
}

PartialTraceExecutor_ptr TraceMgr_get_partial_trace_executor(const TraceMgr_ptr self, const char* name) {
  return PARTIAL_TRACE_EXECUTOR(find_executor(self, self->partial_execs, name));
}

const char* TraceMgr_get_complete_trace_executor_desc(const TraceMgr_ptr self, const char* name) {
  // The name must be registered: `at` throws for an unknown one, whereas the executor lookup
  // returns null.
  return UStringMgr_get_string_text(self->complete_execs.at(UStringMgr_find_string(strings_of(self), name)).desc);
}

const char* TraceMgr_get_partial_trace_executor_desc(const TraceMgr_ptr self, const char* name) {
  return UStringMgr_get_string_text(self->partial_execs.at(UStringMgr_find_string(strings_of(self), name)).desc);
}

string_ptr* TraceMgr_get_complete_trace_executor_ids(const TraceMgr_ptr self) {
  // Names are in alphabetical order; the variants ending in by_registration list them by rank
  // instead.
  return ids_array(sorted_ids(self->complete_execs));
}
string_ptr* TraceMgr_get_partial_trace_executor_ids(const TraceMgr_ptr self) {
  return ids_array(sorted_ids(self->partial_execs));
}
string_ptr* TraceMgr_get_complete_trace_executor_ids_by_registration(const TraceMgr_ptr self) {
  return ids_array(registration_ids(self->complete_execs));
}
string_ptr* TraceMgr_get_partial_trace_executor_ids_by_registration(const TraceMgr_ptr self) {
  return ids_array(registration_ids(self->partial_execs));
}

CompleteTraceExecutor_ptr TraceMgr_get_default_complete_trace_executor(const TraceMgr_ptr self) {
  // The default is the alphabetically first name, not the first registered. If "b" is registered
  // and then "a", the default changes from "b" to "a". Without executors the result is null.
  std::vector<string_ptr> ids = sorted_ids(self->complete_execs);
  return ids.empty() ? nullptr : COMPLETE_TRACE_EXECUTOR(self->complete_execs.at(ids[0]).executor);
}

PartialTraceExecutor_ptr TraceMgr_get_default_partial_trace_executor(const TraceMgr_ptr self) {
  std::vector<string_ptr> ids = sorted_ids(self->partial_execs);
  return ids.empty() ? nullptr : PARTIAL_TRACE_EXECUTOR(self->partial_execs.at(ids[0]).executor);
}

int TraceMgr_execute_traces(TraceMgr_ptr self, CompleteTraceExecutor_ptr executor, int from, int to) {
  // `from` and `to` are one-based trace numbers and both are included; 2 and 3 run the traces at
  // indexes 1 and 2. The first failure ends the run with 1, and an empty range returns 0.
  for (int k = from; k <= to; ++k) {
    if (Trace_execute_trace(env_of(self), TraceMgr_get_trace_at_index(self, k - 1), executor) != 0) return 1;
  }
  return 0;
}

int TraceMgr_execute_partial_traces(TraceMgr_ptr self, PartialTraceExecutor_ptr executor, int from, int to) {
  // The language of the completed traces: the symbols of the environment's
  // machine, or of the model when no machine is built.
  auto* fsm = (SexpFsm_ptr)TarvoEnv_get_value(env_of(self), ENV_SEXP_FSM);
  NodeList_ptr language = nullptr;
  if (fsm != nullptr) {
    // The machine's own list is copied so that both branches leave a list owned by this method,
    // which is destroyed at the end.
    language = NodeList_copy(SexpFsm_get_symbols_list(fsm));
  } else {
    SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env_of(self), ENV_SYMB_TABLE);
    SymbTableIter iter;
    SymbTable_gen_iter(st, &iter, STT_VAR | STT_DEFINE);
    language = SymbTable_iter_to_list(st, iter);
  }
  int res = 0;
  // A failure ends the loop through `res` instead of returning at once, so that the language list
  // is still released below.
  for (int k = from; k <= to && res == 0; ++k) {
    if (Trace_execute_partial_trace(env_of(self), TraceMgr_get_trace_at_index(self, k - 1), executor, language) != 0) {
      res = 1;
    }
  }
  NodeList_destroy(language);
  return res;
}

/* ---------------------------------------------------------------- layers */

void TraceMgr_register_layer(TraceMgr_ptr self, const char* layer_name) {
  // Registration is not counted: a name registered twice is kept once, and a single unregistration
  // removes it.
  if (TraceMgr_is_layer_registered(self, layer_name)) return;
  int slot = array_count(self->layer_names);
  for (int i = 0; i < array_count(self->layer_names); ++i) {
    // The first emptied slot is reused before the array grows. With entries a, NULL, c a new name
    // goes to index 1 and the others keep their places.
    if (array_fetch(char*, self->layer_names, i) == nullptr) {
      slot = i;
      break;
    }
  }
  // The array keeps its own copy of the name, so the caller's string may be released afterwards.
  array_put<char*>(self->layer_names, slot, util_strsav(layer_name));
  Logger_vlog(logger_of(self), opts_of(self), 2, "TraceMgr: registered layer '%s'\n", layer_name);
}

void TraceMgr_unregister_layer(TraceMgr_ptr self, const char* layer_name) {
  Logger_vlog(logger_of(self), opts_of(self), 2, "TraceMgr: unregistering layer '%s'...\n", layer_name);
  for (int i = 0; i < array_count(self->layer_names); ++i) {
    char* name = array_fetch(char*, self->layer_names, i);
    if (name != nullptr && strcmp(name, layer_name) == 0) {
      MMfree(name);
      // The slot is emptied rather than removed, so the other names do not move;
      // TraceMgr_register_layer can fill it again.
      array_put<char*>(self->layer_names, i, nullptr);
      return;
    }
  }
  // Reached when no entry has this name; unregistering an unknown layer is treated as an internal
  // error, not ignored.
  ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "TraceMgr_unregister_layer: given layer had not been registered\n");
}

bool TraceMgr_is_layer_registered(const TraceMgr_ptr self, const char* layer_name) {
  for (int i = 0; i < array_count(self->layer_names); ++i) {
    const char* name = array_fetch(char*, self->layer_names, i);
    // Emptied slots have to be skipped before comparing, since strcmp must not be given a null
    // pointer.
    if (name != nullptr && strcmp(name, layer_name) == 0) return true;
  }
  return false;
}

// This is the manager's own array, not a copy: callers must not free it, must skip NULL entries,
// and will see later registrations change it.
array_t* TraceMgr_get_registered_layers(const TraceMgr_ptr self) { return self->layer_names; }
