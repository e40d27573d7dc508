// Scenario compilation: sort the items into definition tables, build the
// message sequences, attach abstractions, build the charts and the one
// extended chart. Definition tables are walked in item-list order (last
// written first), object tables are keyed by normalised names.
#include "dravin/core/scenario/scenarioCompile.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/scenario/DravinMSC.h"
#include "dravin/core/scenario/scenarioSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Everything the compilation made until it is handed over: on an unwind the
// sequences and chart records go (each once), and on success those that
// the extended chart cannot reach.
struct Made {
  std::vector<DravinMessageSequence_ptr> sequences;
  std::vector<DravinMSC_ptr> charts;
  DravinExtendedMSC_ptr result = nullptr;
  ~Made()
  {
    std::unordered_set<DravinMSC_ptr> kept_charts;
    std::unordered_set<DravinMessageSequence_ptr> kept;
    if (result != nullptr) {
      for (int i = 0; i < DravinExtendedMSC_get_length(result); ++i) {
        DravinMSC_ptr msc = DravinExtendedMSC_get_msc_i(result, i);
        kept_charts.insert(msc);
        Olist_ptr list = DravinMSC_get_ms_list(msc);
        OLIST_FOREACH(list, it) kept.insert((DravinMessageSequence_ptr)Oiter_element(it));
        Olist_destroy(list);
      }
    }
    for (DravinMessageSequence_ptr ms : sequences)
      if (kept.count(ms) == 0) DravinMessageSequence_destroy(ms);
    for (DravinMSC_ptr msc : charts)
      if (kept_charts.count(msc) == 0) DravinMSC_free_record(msc);
  }
};

struct Compiler {
  TarvoEnv_ptr env;
  bool flatten;
  NodeMgr_ptr nodes;
  MasterNormalizer_ptr norm;
  MasterPrinter_ptr printer;
  StreamMgr_ptr streams;

  node_ptr normalised(node_ptr n) { return MasterNormalizer_normalize_node(norm, n); }

  // Flattened in the process context (with the flag), normalised always.
  node_ptr compiled(node_ptr expr, node_ptr context)
  {
    if (!flatten) return normalised(expr);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    node_ptr ctx = CompileFlatten_concat_contexts(env, nullptr, context);
    return normalised(Compile_FlattenSexp(st, expr, ctx));
  }

  [[noreturn]] void undeclared(const char* what, node_ptr name, const char* needed_by, node_ptr user)
  {
    StreamMgr_print_error_text(streams, what);
    StreamMgr_nprint_error(streams, printer, "%N", name);
    StreamMgr_print_error_text(streams, needed_by);
    if (user != nullptr) {
      StreamMgr_nprint_error(streams, printer, "%N", user);
      StreamMgr_print_error(streams, " ");
    }
    StreamMgr_print_error(streams, "was not declared!\n");
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
};

}  // namespace

DravinExtendedMSC_ptr dravin_scenario_compile(node_ptr items, EnvObject_ptr owner, bool flatten)
{
  TarvoEnv_ptr env = EnvObject_get_environment(owner);
  Compiler c{env, flatten, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
             (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER),
             (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), StreamMgr_of(env)};
  ErrorMgr_ptr errors = ErrorMgr_of(env);

  // 1. Definitions.
  std::vector<node_ptr> ms_defs;
  std::vector<node_ptr> msc_defs;
  std::vector<std::pair<node_ptr, node_ptr>> abs_defs;  // normalised name, item list
  node_ptr emsc_def = nullptr;
  for (node_ptr l = items; l != nullptr; l = cdr(l)) {
    node_ptr item = car(l);
    switch (node_get_type(item)) {
    case DRAVIN_SCENARIO_MS: ms_defs.push_back(item); break;
    case DRAVIN_SCENARIO_MSC: msc_defs.push_back(item); break;
    case DRAVIN_SCENARIO_EMSC:
      if (emsc_def != nullptr) ErrorMgr_internal_error(errors, "The scenario contains more than one EXTENDED MSC\n");
      emsc_def = item;
      break;
    case DRAVIN_SCENARIO_ABSTRACTION: {
      node_ptr key = c.normalised(car(item));
      bool replaced = false;
      for (auto& d : abs_defs)
        if (d.first == key) {
          d.second = cdr(item);
          replaced = true;
        }
      if (!replaced) abs_defs.emplace_back(key, cdr(item));
      break;
    }
    default: ErrorMgr_internal_error(errors, "Unkwnow type of scenario %d\n", node_get_type(item));
    }
  }

  // 2. Message sequences, their bodies read in written order from a copy.
  std::unordered_map<node_ptr, DravinMessageSequence_ptr> sequences;
  Made made;
  for (node_ptr def : ms_defs) {
    node_ptr name = car(car(def));
    node_ptr context = cdr(car(def));
    DravinMessageSequence_ptr ms = DravinMessageSequence_create(env, name, context);
    node_ptr body = reverse_ns(c.nodes, cdr(def));
    for (node_ptr b = body; b != nullptr;) {
      node_ptr inv = c.compiled(car(car(b)), context);
      if (cdr(b) == nullptr) {
        DravinMessageSequence_append_last_invariant(ms, inv);
        break;
      }
      node_ptr block = car(cdr(b));
      node_ptr next_cond = car(cdr(cdr(b)));
      node_ptr event = c.normalised(car(car(block)));
      node_ptr cond = c.compiled(car(cdr(block)), context);
      node_ptr ncond = c.compiled(car(next_cond), context);
      DravinMessageSequence_append_event(ms, inv, event, cond, ncond);
      b = cdr(cdr(cdr(b)));
    }
    free_list(c.nodes, body);
    node_ptr key = c.normalised(name);
    made.sequences.push_back(ms);
    auto old = sequences.find(key);
    if (old != sequences.end()) {
      // Of two sequences of one name, the one met first (written last) stays.
      DravinMessageSequence_destroy(ms);
      made.sequences.pop_back();
      continue;
    }
    sequences[key] = ms;
  }

  // 3. Abstractions: items in written order, the compiled list reversed.
  std::unordered_map<node_ptr, node_ptr> abstractions;
  for (auto& [key, list] : abs_defs) {
    auto it = sequences.find(key);
    if (it == sequences.end()) {
      c.undeclared("The MS ", key, " needed by an ABSTRACTION ", nullptr);
    }
    DravinMessageSequence_ptr ms = it->second;
    node_ptr written = reverse(list);
    node_ptr compiled = nullptr;
    for (node_ptr l = written; l != nullptr; l = cdr(l)) {
      node_ptr entry = car(l);
      node_ptr expr = c.compiled(cdr(entry), DravinMessageSequence_get_context(ms));
      compiled = NodeMgr_cons(c.nodes, NodeMgr_find_node(c.nodes, node_get_type(entry), car(entry), expr), compiled);
    }
    free_list(c.nodes, written);
    abstractions[key] = compiled;
  }

  // 4. Charts.
  std::unordered_map<node_ptr, DravinMSC_ptr> charts;
  for (node_ptr def : msc_defs) {
    DravinMSC_ptr msc = DravinMSC_create(c.nodes, car(def));
    made.charts.push_back(msc);
    node_ptr names = reverse(cdr(def));
    for (node_ptr l = names; l != nullptr; l = cdr(l)) {
      node_ptr key = c.normalised(car(l));
      auto it = sequences.find(key);
      if (it == sequences.end()) c.undeclared("The MS ", car(l), " needed by the MSC ", car(def));
      DravinMSC_add_ms(msc, it->second, DravinMessageSequence_get_context(it->second));
      auto ab = abstractions.find(key);
      if (ab != abstractions.end()) DravinMSC_add_abs(msc, it->second, ab->second);
    }
    free_list(c.nodes, names);
    charts[c.normalised(car(def))] = msc;
  }

  // 5. The extended chart: condition, chart, condition, ..., condition.
  if (emsc_def == nullptr) {
    StreamMgr_print_error(c.streams, "No EMSC defined in the scenario!\n");
    ErrorMgr_tarvo_exit(errors, 1);
  }
  node_ptr body = reverse(cdr(emsc_def));
  std::vector<std::pair<node_ptr, DravinMSC_ptr>> steps;
  node_ptr l = body;
  for (; cdr(l) != nullptr; l = cdr(cdr(l))) {
    node_ptr chart_name = car(cdr(l));
    auto it = charts.find(c.normalised(chart_name));
    if (it == charts.end()) {
      free_list(c.nodes, body);
      c.undeclared("The MSC ", chart_name, " needed by the EMSC ", car(emsc_def));
    }
    steps.emplace_back(c.normalised(car(l)), it->second);
  }
  DravinExtendedMSC_ptr emsc = DravinExtendedMSC_create(car(emsc_def));
  for (auto& [cond, msc] : steps) DravinExtendedMSC_append_msc(emsc, cond, msc);
  DravinExtendedMSC_append_final_condition(emsc, car(l));
  free_list(c.nodes, body);
  made.result = emsc;
  return emsc;
}
