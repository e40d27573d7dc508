// Message sequences, charts and extended charts of a compiled scenario, and
// their printing in the scenario syntax.
#include "dravin/core/scenario/DravinMSC.h"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

// Four growable arrays of shared nodes; the invariants run one further than
// the events once the sequence is complete.
struct DravinMessageSequence_TAG : EnvObject_TAG {
  node_ptr name;
  node_ptr context;
  // Counts the events only. The three event arrays hold this many entries, while the invariants
  // hold one more after append_last_invariant, so no array's own size should stand in for it.
  int length;
  array_t* events;
  array_t* event_conditions;
  array_t* next_event_conditions;
  array_t* invariants;
};

// Process name -> sequence in insertion order (a second sequence of one
// process replaces the first in place), and the inverse and abstraction maps.
struct DravinMSC_TAG {
  // Used by DravinMSC_add_ms to find the shared DOT node that keys a process.
  NodeMgr_ptr nodes;
  node_ptr name;
  std::vector<std::pair<node_ptr, DravinMessageSequence_ptr>> ms_of_proc;
  // Keeps the process of the latest add for each sequence. An entry stays here even after another
  // sequence takes over that process in ms_of_proc.
  std::unordered_map<DravinMessageSequence_ptr, node_ptr> proc_of_ms;
  std::unordered_map<DravinMessageSequence_ptr, node_ptr> abs_of_ms;
};

// Position i pairs conditions[i] with charts[i]. The closing condition sits at conditions[count]
// and is not counted, so a finished record with 2 charts has 3 conditions.
struct DravinExtendedMSC_TAG {
  node_ptr name;
  int count;
  array_t* charts;
  array_t* conditions;
};

namespace {

// Looks the normaliser up in the environment at each call, so it has to be registered there before
// a sequence is created.
node_ptr normalised(TarvoEnv_ptr env, node_ptr n)
{
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(norm, n);
}

// Runs through the finalize slot when Object_destroy is called on the sequence. It frees the four
// arrays but not the nodes in them, which are shared, and deinitialises the base part before the
// record itself goes.
void ms_finalize(Object_ptr object, void*)
{
  auto self = (DravinMessageSequence_ptr)object;
  array_free(self->events);
  array_free(self->event_conditions);
  array_free(self->next_event_conditions);
  array_free(self->invariants);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

void print(MasterPrinter_ptr printer, FILE* out, node_ptr n) { print_node(printer, out, n); }

}  // namespace

DravinMessageSequence_ptr DravinMessageSequence_create(TarvoEnv_ptr env, node_ptr name, node_ptr context)
{
  auto self = new DravinMessageSequence_TAG();
  env_object_init(ENV_OBJECT(self), env);
  // Without this hook Object_destroy would not reach the code that frees the arrays and the
  // record.
  OBJECT(self)->finalize = ms_finalize;
  self->name = normalised(env, name);
  self->context = normalised(env, context);
  self->length = 0;
  // The 10 is the room set aside at first, not a limit; the arrays grow on insertion.
  self->events = array_alloc(node_ptr, 10);
  self->event_conditions = array_alloc(node_ptr, 10);
  self->next_event_conditions = array_alloc(node_ptr, 10);
  self->invariants = array_alloc(node_ptr, 10);
  return self;
}

void DravinMessageSequence_destroy(DravinMessageSequence_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Writes all four entries at slot length and only then raises length, which keeps the arrays
// aligned: event i lies between invariants i and i + 1. The first call fills slot 0 everywhere and
// leaves length at 1.
void DravinMessageSequence_append_event(DravinMessageSequence_ptr self, node_ptr invariant, node_ptr event,
                                        node_ptr event_condition, node_ptr next_event_condition)
{
  array_insert(node_ptr, self->invariants, self->length, invariant);
  array_insert(node_ptr, self->events, self->length, event);
  array_insert(node_ptr, self->event_conditions, self->length, event_condition);
  array_insert(node_ptr, self->next_event_conditions, self->length, next_event_condition);
  ++self->length;
}

// Stores at slot length without raising it, so after 2 events the closing invariant is invariant
// 2. It belongs after the last append_event, because a further append_event would write its own
// invariant over this slot.
void DravinMessageSequence_append_last_invariant(DravinMessageSequence_ptr self, node_ptr invariant)
{
  array_insert(node_ptr, self->invariants, self->length, invariant);
}

// Overwrites a slot in place and leaves length alone. Index length is valid here and addresses the
// closing invariant, whereas the events and their conditions end at length - 1.
void DravinMessageSequence_set_invariant(DravinMessageSequence_ptr self, node_ptr expr, int index)
{
  array_insert(node_ptr, self->invariants, index, expr);
}

void DravinMessageSequence_set_evt_cond(DravinMessageSequence_ptr self, node_ptr expr, int index)
{
  array_insert(node_ptr, self->event_conditions, index, expr);
}

void DravinMessageSequence_set_evt_next_cond(DravinMessageSequence_ptr self, node_ptr expr, int index)
{
  array_insert(node_ptr, self->next_event_conditions, index, expr);
}

int DravinMessageSequence_get_length(const DravinMessageSequence_ptr self) { return self->length; }
node_ptr DravinMessageSequence_get_name(const DravinMessageSequence_ptr self) { return self->name; }
node_ptr DravinMessageSequence_get_context(const DravinMessageSequence_ptr self) { return self->context; }

node_ptr DravinMessageSequence_get_event_i(DravinMessageSequence_ptr self, int i)
{
  return array_fetch(node_ptr, self->events, i);
}

node_ptr DravinMessageSequence_get_invariant_i(DravinMessageSequence_ptr self, int i)
{
  return array_fetch(node_ptr, self->invariants, i);
}

node_ptr DravinMessageSequence_get_event_condition_i(DravinMessageSequence_ptr self, int i)
{
  return array_fetch(node_ptr, self->event_conditions, i);
}

node_ptr DravinMessageSequence_get_event_next_condition_i(DravinMessageSequence_ptr self, int i)
{
  return array_fetch(node_ptr, self->next_event_conditions, i);
}

// Needs the closing invariant to be stored, since the line after the loop reads invariant length.
// An empty sequence skips the loop and prints just that invariant, which is then number 0.
void DravinMessageSequence_print(DravinMessageSequence_ptr self, MasterPrinter_ptr printer, FILE* out)
{
  fprintf(out, "MS NAME ");
  print(printer, out, self->name);
  fprintf(out, "{\n");
  for (int i = 0; i < self->length; ++i) {
    fprintf(out, "\tINVAR ");
    print(printer, out, DravinMessageSequence_get_invariant_i(self, i));
    fprintf(out, ";\n\t{EVENT := ");
    print(printer, out, DravinMessageSequence_get_event_i(self, i));
    fprintf(out, ";\n\tEVENT_CONDITION ");
    print(printer, out, DravinMessageSequence_get_event_condition_i(self, i));
    fprintf(out, "};\n\tNEXT_EVENT_CONDITION ");
    print(printer, out, DravinMessageSequence_get_event_next_condition_i(self, i));
    fprintf(out, ";\n");
  }
  fprintf(out, "\tINVAR ");
  print(printer, out, DravinMessageSequence_get_invariant_i(self, self->length));
  fprintf(out, "\n} IN ");
  print(printer, out, self->context);
  fprintf(out, ";\n");
}

// The chart keeps both pointers as given; unlike a sequence's name, the chart's name is not
// normalised here.
DravinMSC_ptr DravinMSC_create(NodeMgr_ptr nodes, node_ptr name)
{
  auto self = new DravinMSC_TAG();
  self->nodes = nodes;
  self->name = name;
  return self;
}

// Destroys the sequences along with the chart, so it suits a chart that shares none of them with
// another chart. Charts held by an extended chart are released by DravinExtendedMSC_destroy
// instead.
void DravinMSC_destroy(DravinMSC_ptr self)
{
  // One sequence may be registered under two processes; the set makes sure it is destroyed only
  // once.
  std::unordered_set<DravinMessageSequence_ptr> done;
  for (auto& [proc, ms] : self->ms_of_proc)
    if (done.insert(ms).second) DravinMessageSequence_destroy(ms);
  DravinMSC_free_record(self);
}

void DravinMSC_free_record(DravinMSC_ptr self) { delete self; }

// The key is the node DOT(null, context), not the context itself. Since that node is shared, equal
// contexts give the same pointer and plain pointer comparison is enough here and in
// DravinMSC_get_ms.
void DravinMSC_add_ms(DravinMSC_ptr self, DravinMessageSequence_ptr ms, node_ptr context)
{
  node_ptr proc = NodeMgr_find_node(self->nodes, DOT, nullptr, context);
  bool replaced = false;
  for (auto& entry : self->ms_of_proc) {
    if (entry.first != proc) continue;
    // The replaced sequence is not destroyed here, and it is no longer reachable through
    // ms_of_proc, so the chart will not destroy it later either. The position in the order stays
    // that of the first insertion.
    entry.second = ms;
    replaced = true;
  }
  if (!replaced) self->ms_of_proc.emplace_back(proc, ms);
  self->proc_of_ms[ms] = proc;
}

// Compares pointers, so the argument must be the shared DOT node; passing the bare context finds
// nothing. The result is null for a process without a sequence.
DravinMessageSequence_ptr DravinMSC_get_ms(DravinMSC_ptr self, node_ptr process_name)
{
  for (auto& [proc, ms] : self->ms_of_proc)
    if (proc == process_name) return ms;
  return nullptr;
}

// Answers from the inverse map: for a sequence added under two processes it gives the later one,
// and it still answers for a sequence that has been replaced.
node_ptr DravinMSC_get_proc_name_for_ms(DravinMSC_ptr self, DravinMessageSequence_ptr ms)
{
  auto it = self->proc_of_ms.find(ms);
  return it == self->proc_of_ms.end() ? nullptr : it->second;
}

// Searches the live table instead of the inverse map, so a replaced sequence yields null and one
// held under two processes yields the first in table order.
node_ptr DravinMSC_lookup_name_for_ms(DravinMSC_ptr self, DravinMessageSequence_ptr ms)
{
  for (auto& [proc, m] : self->ms_of_proc)
    if (m == ms) return proc;
  return nullptr;
}

// A second call for the same sequence replaces the earlier abstractions. The sequence need not
// have been added to the chart.
void DravinMSC_add_abs(DravinMSC_ptr self, DravinMessageSequence_ptr ms, node_ptr abstractions)
{
  self->abs_of_ms[ms] = abstractions;
}

node_ptr DravinMSC_get_abs(DravinMSC_ptr self, DravinMessageSequence_ptr ms)
{
  auto it = self->abs_of_ms.find(ms);
  return it == self->abs_of_ms.end() ? nullptr : it->second;
}

node_ptr DravinMSC_get_name(const DravinMSC_ptr self) { return self->name; }

// Lengths count events, so sequences of 2 and 5 events give 5 although the longer one has 6
// invariants. A chart without sequences gives 0.
int DravinMSC_get_max_length(DravinMSC_ptr self)
{
  int max = 0;
  for (auto& [proc, ms] : self->ms_of_proc)
    if (DravinMessageSequence_get_length(ms) > max) max = DravinMessageSequence_get_length(ms);
  return max;
}

// Holds one element per table entry, so a sequence registered under two processes appears twice.
Olist_ptr DravinMSC_get_ms_list(DravinMSC_ptr self)
{
  Olist_ptr list = Olist_create();
  for (auto& [proc, ms] : self->ms_of_proc) Olist_append(list, ms);
  return list;
}

void DravinMSC_print(DravinMSC_ptr self, MasterPrinter_ptr printer, FILE* out)
{
  fprintf(out, "MSC NAME ");
  print(printer, out, self->name);
  fprintf(out, " { ");
  bool first = true;
  for (auto& [proc, ms] : self->ms_of_proc) {
    if (!first) fprintf(out, "&& ");
    first = false;
    print(printer, out, DravinMessageSequence_get_name(ms));
  }
  fprintf(out, " };\n");
  for (auto& [proc, ms] : self->ms_of_proc) DravinMessageSequence_print(ms, printer, out);
}

DravinExtendedMSC_ptr DravinExtendedMSC_create(node_ptr name)
{
  auto self = new DravinExtendedMSC_TAG();
  self->name = name;
  self->count = 0;
  self->charts = array_alloc(DravinMSC_ptr, 10);
  self->conditions = array_alloc(node_ptr, 10);
  return self;
}

// Each chart and each sequence reachable from the extended chart goes once,
// however many positions and charts share it.
void DravinExtendedMSC_destroy(DravinExtendedMSC_ptr self)
{
  std::vector<DravinMSC_ptr> charts;
  std::unordered_set<DravinMSC_ptr> seen_charts;
  std::vector<DravinMessageSequence_ptr> sequences;
  std::unordered_set<DravinMessageSequence_ptr> seen_ms;
  for (int i = 0; i < self->count; ++i) {
    DravinMSC_ptr c = array_fetch(DravinMSC_ptr, self->charts, i);
    // A chart at positions 0 and 2 is taken at 0 and skipped at 2, which also avoids walking its
    // table again.
    if (!seen_charts.insert(c).second) continue;
    charts.push_back(c);
    for (auto& [proc, ms] : c->ms_of_proc)
      if (seen_ms.insert(ms).second) sequences.push_back(ms);
  }
  for (DravinMessageSequence_ptr ms : sequences) DravinMessageSequence_destroy(ms);
  // Only the record is freed, as DravinMSC_destroy would destroy the sequences a second time.
  for (DravinMSC_ptr c : charts) DravinMSC_free_record(c);
  array_free(self->charts);
  array_free(self->conditions);
  delete self;
}

// Condition and chart go to the same slot before count moves on, so condition i is the one that
// holds before chart i.
void DravinExtendedMSC_append_msc(DravinExtendedMSC_ptr self, node_ptr condition, DravinMSC_ptr msc)
{
  array_insert(node_ptr, self->conditions, self->count, condition);
  array_insert(DravinMSC_ptr, self->charts, self->count, msc);
  ++self->count;
}

// Fills slot count without raising it. A later append_msc would write its condition over this one,
// so this call comes last.
void DravinExtendedMSC_append_final_condition(DravinExtendedMSC_ptr self, node_ptr condition)
{
  array_insert(node_ptr, self->conditions, self->count, condition);
}

DravinMSC_ptr DravinExtendedMSC_get_msc_i(DravinExtendedMSC_ptr self, int i)
{
  return array_fetch(DravinMSC_ptr, self->charts, i);
}

node_ptr DravinExtendedMSC_get_global_condition_i(DravinExtendedMSC_ptr self, int i)
{
  return array_fetch(node_ptr, self->conditions, i);
}

int DravinExtendedMSC_get_length(const DravinExtendedMSC_ptr self) { return self->count; }
node_ptr DravinExtendedMSC_get_name(const DravinExtendedMSC_ptr self) { return self->name; }

// The final condition must have been appended, because it is read at index count. With two charts
// the header line runs c0;m0;c1;m1;c2, and the full charts follow, one for each position, so a
// chart used twice is printed twice.
void DravinExtendedMSC_print(DravinExtendedMSC_ptr self, MasterPrinter_ptr printer, FILE* out)
{
  fprintf(out, "ESMC NAME ");
  print(printer, out, self->name);
  fprintf(out, "{");
  for (int i = 0; i < self->count; ++i) {
    print(printer, out, DravinExtendedMSC_get_global_condition_i(self, i));
    fprintf(out, ";");
    print(printer, out, DravinMSC_get_name(DravinExtendedMSC_get_msc_i(self, i)));
    fprintf(out, ";");
  }
  print(printer, out, DravinExtendedMSC_get_global_condition_i(self, self->count));
  fprintf(out, "};\n");
  for (int i = 0; i < self->count; ++i) DravinMSC_print(DravinExtendedMSC_get_msc_i(self, i), printer, out);
}
