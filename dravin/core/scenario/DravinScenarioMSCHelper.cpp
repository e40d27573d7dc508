// Linearisation of a chart against the synchronisations of an asynchronous
// network, and its partial-order groups.
//
// Replay: a candidate process with a next event e moves when every
// neighbour that the network pairs with e shows the paired event next; the
// step is the partners (in neighbour order) and then the candidate. The
// candidate then passes to the next process (by index) that still has
// events. A candidate tried twice with the same event within one step means
// no process can move: the chart is inconsistent with the network.
#include "dravin/core/scenario/DravinScenarioMSCHelper.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/scenario/DravinMSC.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"

struct DravinScenarioMSTuple_TAG {
  DravinMessageSequence_ptr ms;  // not owned
  // Index of the event in ms. The value equal to the sequence's length names no event: it stands
  // for the local segment after the last one.
  int event;
};

// Owns the tuples (each in the ordered list once), the steps, the groups
// and both lists.
struct DravinScenarioMSCHelper_TAG {
  Olist_ptr groups;   // Olist of groups; a group is an Olist of steps; a step an Olist of tuples
  Olist_ptr ordered;  // every tuple in the order made
};

// Three nested positions: sync walks the steps of the group at group, and event walks the tuples
// of the step at sync. A null inner position means there is no list to walk and counts as being at
// the end.
struct DravinScenarioMSCIter_TAG {
  Oiter group;
  Oiter sync;
  Oiter event;
};

namespace {

struct ProcState {
  DravinNetworkProcess_ptr proc;
  node_ptr name;
  // Null when the chart has no sequence for this process.
  DravinMessageSequence_ptr ms;
  // Index of the next event to replay; it advances only when the process takes part in a step.
  int pos;
  std::vector<int> neighbours;  // indices, in the neighbour set's order
};

// A process without a sequence counts as finished, just like one whose events are used up.
bool has_next(const ProcState& p) { return p.ms != nullptr && p.pos < DravinMessageSequence_get_length(p.ms); }

// Prints which pairing failed and then raises the error. It does not return, so the search can go
// on after its checks without handling a failed result; the catch block in
// DravinScenarioMSCHelper_create does the cleaning up.
[[noreturn]] void inconsistent(TarvoEnv_ptr env, const ProcState& c, node_ptr e, const ProcState& q, node_ptr s)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_print_error(streams, "The MS for the process ");
  StreamMgr_nprint_error(streams, printer, "%N", c.name);
  StreamMgr_print_error(streams, "move on the event ");
  StreamMgr_nprint_error(streams, printer, "%N", e);
  StreamMgr_print_error(streams, "which synchronize with process ");
  StreamMgr_nprint_error(streams, printer, "%N", q.name);
  StreamMgr_print_error(streams, "on event ");
  StreamMgr_nprint_error(streams, printer, "%N", s);
  StreamMgr_print_error(streams, ", but there is no MS or the MS is incomplete for ");
  StreamMgr_nprint_error(streams, printer, "%N", q.name);
  StreamMgr_print_error(streams, "\n");
  ErrorMgr_internal_error(ErrorMgr_of(env), "Inconsistent MS structure\n");
}

DravinScenarioMSTuple_ptr tuple(DravinMessageSequence_ptr ms, int event)
{
  auto t = new DravinScenarioMSTuple_TAG();
  t->ms = ms;
  t->event = event;
  return t;
}

}  // namespace

DravinScenarioMSCHelper_ptr DravinScenarioMSCHelper_create(DravinNetwork_ptr network, DravinMSC_ptr chart)
{
  // The environment of the chart's sequences (a chart without sequences
  // needs none: nothing moves).
  TarvoEnv_ptr env = nullptr;
  {
    Olist_ptr l = DravinMSC_get_ms_list(chart);
    // The environment comes from the first sequence and serves for the whole replay.
    if (!Olist_is_empty(l)) env = EnvObject_get_environment(ENV_OBJECT(Oiter_element(Olist_first(l))));
    Olist_destroy(l);
  }
  // Stays null only for a chart without sequences. Every process then counts as finished, the
  // replay loop is not entered and the normaliser is never used.
  auto norm = env != nullptr ? (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER) : nullptr;
  auto self = new DravinScenarioMSCHelper_TAG();
  self->groups = Olist_create();
  self->ordered = Olist_create();

  // 1. The named processes with their sequences and neighbours.
  std::vector<ProcState> procs;
  // Storing i + 1 follows from reading the size after the push: the first process gets 1, and the
  // neighbour lookup subtracts 1 to reach index 0.
  std::unordered_map<node_ptr, int> index_of;  // name -> i + 1
  for (DravinNetworkIter it = DravinNetworkIter_get_first(network, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    DravinNetworkProcess_ptr p = DravinNetworkIter_get_proc(it);
    node_ptr name = DravinNetworkProcess_get_name(p);
    // The lookup compares pointers, so the network's process name has to be the same shared node
    // that the chart uses as its key.
    procs.push_back(ProcState{p, name, DravinMSC_get_ms(chart, name), 0, {}});
    index_of[name] = (int)procs.size();
  }
  // A second pass is needed because a neighbour may come later in the network's order, and its
  // index is known only once all processes are listed.
  for (ProcState& p : procs) {
    Set_t names = DravinNetworkAsync_get_neighbor_processes_name(network, p.name);
    SET_FOREACH(names, it)
    {
      DravinNetworkProcess_ptr q = DravinNetwork_find_process_by_name(network, (node_ptr)Set_GetMember(names, it));
      if (q == nullptr) continue;
      auto found = index_of.find(DravinNetworkProcess_get_name(q));
      // Neighbours outside the named processes have no index and are left out, so they cannot hold
      // back a move.
      if (found != index_of.end()) p.neighbours.push_back(found->second - 1);
    }
    Set_ReleaseSet(names);
  }
  const int n = (int)procs.size();
  // Number of finished processes; the replay ends when it reaches n. With 3 processes of which one
  // has no sequence, it starts at 1.
  int f = 0;
  for (const ProcState& p : procs)
    if (!has_next(p)) ++f;

  // 2-3. Steps, grouped as they come.
  Olist_ptr group = Olist_create();
  // The sequences that already moved in the open group. It must be emptied whenever a new group is
  // opened.
  std::unordered_set<DravinMessageSequence_ptr> in_group;
  int c = 0;
  // An inconsistent chart unwinds from the search: what was built so far
  // goes with the helper.
  try {
    while (f < n) {
      // Made afresh for each step, since an event that could not move before may be able to after
      // another process has advanced.
      std::unordered_map<int, node_ptr> tried;
      std::vector<int> participants;
      bool happened = false;
      // Each round tries one candidate, and the loop ends with the first one that can move.
      // Positions do not change while candidates fail.
      do {
        if (has_next(procs[c])) {
          node_ptr e = DravinMessageSequence_get_event_i(procs[c].ms, procs[c].pos);
          auto t = tried.find(c);
          // Coming back to a candidate whose event is unchanged means that every process with
          // events left was tried in between, so further rounds would find the same state.
          if (t != tried.end() && t->second == e)
            ErrorMgr_internal_error(ErrorMgr_of(env), "Inconsistent MS structure\n");
          tried[c] = e;
          std::vector<int> partners;
          bool can_move = true;
          for (int q : procs[c].neighbours) {
            node_ptr s = DravinNetworkAsync_lookup_shared_event(network, procs[c].name, e, procs[q].name);
            if (has_next(procs[q])) {
              // No pairing for this event, so this neighbour neither joins the step nor blocks it.
              if (s == nullptr) continue;
              node_ptr g = DravinMessageSequence_get_event_i(procs[q].ms, procs[q].pos);
              if (g == nullptr) inconsistent(env, procs[c], e, procs[q], s);
              // Normalised nodes can be compared by pointer; the network's event and the one in
              // the sequence may be built differently.
              if (MasterNormalizer_normalize_node(norm, s) != MasterNormalizer_normalize_node(norm, g)) {
                // The neighbour has to replay something else first. This is not an error yet: the
                // candidate is given up for now and another one is tried.
                can_move = false;
                break;
              }
              partners.push_back(q);
            } else if (s != nullptr) {
              // The event needs this neighbour, but it has no events left and can never offer the
              // paired one, so the search stops at once.
              inconsistent(env, procs[c], e, procs[q], s);
            }
          }
          if (can_move) {
            participants = partners;
            // The candidate goes after its partners, and this order carries over to the step and
            // the ordered list.
            participants.push_back(c);
            happened = true;
          }
        }
        if (happened) {
          // The step happens before the candidate moves on.
          Olist_ptr step = Olist_create();
          for (int x : participants) {
            Olist_append(step, tuple(procs[x].ms, procs[x].pos));
            ++procs[x].pos;
            // Counted at the moment a process uses its last event. Processes that started without
            // events are already in f and never take part in a step.
            if (!has_next(procs[x])) ++f;
          }
          // Grouping.
          std::vector<DravinMessageSequence_ptr> seqs;
          // A group holds steps that share no sequence. Steps {P,Q}, {R}, {P} give two groups: the
          // first two steps together, then {P} alone, because P already moved in the first group.
          bool clash = false;
          OLIST_FOREACH(step, it)
          {
            auto t = (DravinScenarioMSTuple_ptr)Oiter_element(it);
            // The tuple is recorded as soon as its step exists, because the ordered list is what
            // DravinScenarioMSCHelper_destroy deletes tuples through.
            Olist_append(self->ordered, t);
            seqs.push_back(t->ms);
            if (in_group.count(t->ms) != 0) clash = true;
          }
          if (clash) {
            // The open group cannot be empty here, as a clash needs a sequence from an earlier
            // step in it.
            Olist_append(self->groups, group);
            group = Olist_create();
            in_group.clear();
          }
          // Inserted after the clash test, so that the members of one step are not taken for a
          // clash with each other.
          in_group.insert(seqs.begin(), seqs.end());
          Olist_append(group, step);
        }
        // The candidate passes to the next process that still has events.
        int next = 0;
        // If no later process has events, the search wraps to index 0. That process may itself be
        // finished; the next round then skips it and moves on from there.
        for (int i = c + 1; i < n; ++i)
          if (has_next(procs[i])) {
            next = i;
            break;
          }
        c = next;
      } while (!happened && f < n);
    }
  } catch (...) {
    // The open group is not yet in the helper's list; adding it lets the destroy call free its
    // steps as well.
    Olist_append(self->groups, group);
    DravinScenarioMSCHelper_destroy(self);
    throw;
  }
  // 4. The last group of steps, unless empty.
  if (!Olist_is_empty(group)) Olist_append(self->groups, group);
  else Olist_destroy(group);

  // 5. The final group: the last local segment of every sequence.
  Olist_ptr final_step = Olist_create();
  Olist_ptr list = DravinMSC_get_ms_list(chart);
  OLIST_FOREACH(list, it)
  {
    auto ms = (DravinMessageSequence_ptr)Oiter_element(it);
    // Using the length as the index marks the segment after the last event: a sequence with 3
    // events has tuples 0, 1 and 2 from the replay and 3 from here. A sequence with no events gets
    // just tuple 0.
    DravinScenarioMSTuple_ptr t = tuple(ms, DravinMessageSequence_get_length(ms));
    Olist_append(final_step, t);
    Olist_append(self->ordered, t);
  }
  Olist_destroy(list);
  Olist_ptr final_group = Olist_create();
  Olist_append(final_group, final_step);
  // Added even when the chart has no sequences, so the list of groups has at least one entry,
  // whose single step may be empty.
  Olist_append(self->groups, final_group);
  return self;
}

// Each tuple is in the ordered list and in one step, so tuples are deleted through the ordered
// list alone, and for groups and steps only the lists are freed.
void DravinScenarioMSCHelper_destroy(DravinScenarioMSCHelper_ptr self)
{
  OLIST_FOREACH(self->ordered, it) delete (DravinScenarioMSTuple_ptr)Oiter_element(it);
  OLIST_FOREACH(self->groups, g)
  {
    auto group = (Olist_ptr)Oiter_element(g);
    OLIST_FOREACH(group, s) Olist_destroy((Olist_ptr)Oiter_element(s));
    Olist_destroy(group);
  }
  Olist_destroy(self->groups);
  Olist_destroy(self->ordered);
  delete self;
}

// The list still belongs to the helper: callers must not destroy it, and it ends with the helper.
Olist_ptr DravinScenarioMSCHelper_get_ordered_list(DravinScenarioMSCHelper_ptr self) { return self->ordered; }
Oiter DravinScenarioMSCHelper_get_po_groups_iter(DravinScenarioMSCHelper_ptr self) { return Olist_first(self->groups); }

DravinMessageSequence_ptr DravinScenarioMSTuple_get_ms(DravinScenarioMSTuple_ptr self) { return self->ms; }
int DravinScenarioMSTuple_get_event(DravinScenarioMSTuple_ptr self) { return self->event; }

// Shows the flat replay order. The closing tuples print the sequence's length as their number,
// which is not an event index.
void DravinScenarioMSTuple_print_event_list(DravinScenarioMSCHelper_ptr self, MasterPrinter_ptr printer, FILE* out)
{
  OLIST_FOREACH(self->ordered, it)
  {
    auto t = (DravinScenarioMSTuple_ptr)Oiter_element(it);
    print_node(printer, out, DravinMessageSequence_get_name(t->ms));
    fprintf(out, " %d\n", t->event);
  }
}

void DravinScenarioMSTuple_print_po_groups(DravinScenarioMSCHelper_ptr self, MasterPrinter_ptr printer, FILE* out)
{
  OLIST_FOREACH(self->groups, g)
  {
    fprintf(out, "PO GROUP: \n");
    auto group = (Olist_ptr)Oiter_element(g);
    OLIST_FOREACH(group, s)
    {
      fprintf(out, "EVENTS: \n");
      auto step = (Olist_ptr)Oiter_element(s);
      OLIST_FOREACH(step, e)
      {
        auto t = (DravinScenarioMSTuple_ptr)Oiter_element(e);
        print_node(printer, out, DravinMessageSequence_get_name(t->ms));
        fprintf(out, " %d\n", t->event);
      }
    }
  }
}

namespace {

// Inner positions follow the outer ones: at the end of an outer list the
// inner positions are at their end too.
void enter_group(DravinScenarioMSCIter_ptr it)
{
  it->sync = Oiter_is_end(it->group) ? nullptr : Olist_first((Olist_ptr)Oiter_element(it->group));
  it->event = it->sync == nullptr || Oiter_is_end(it->sync) ? nullptr : Olist_first((Olist_ptr)Oiter_element(it->sync));
}

void enter_sync(DravinScenarioMSCIter_ptr it)
{
  it->event = it->sync == nullptr || Oiter_is_end(it->sync) ? nullptr : Olist_first((Olist_ptr)Oiter_element(it->sync));
}

}  // namespace

// The caller destroys the iterator. It points into the helper's lists and must not be used after
// the helper is destroyed.
DravinScenarioMSCIter_ptr DravinScenarioMSCHelper_get_iter(DravinScenarioMSCHelper_ptr self)
{
  auto it = new DravinScenarioMSCIter_TAG();
  it->group = Olist_first(self->groups);
  enter_group(it);
  return it;
}

void DravinScenarioMSCIter_destroy(DravinScenarioMSCIter_ptr self) { delete self; }

// At the end it stays where it is, so extra calls do no harm. A move also rewinds to the first
// step and first tuple of the new group.
void DravinScenarioMSCIter_next_group(DravinScenarioMSCIter_ptr self)
{
  if (!Oiter_is_end(self->group)) self->group = Oiter_next(self->group);
  enter_group(self);
}

void DravinScenarioMSCIter_next_sync(DravinScenarioMSCIter_ptr self)
{
  if (self->sync != nullptr && !Oiter_is_end(self->sync)) self->sync = Oiter_next(self->sync);
  enter_sync(self);
}

// Stops at the end of the current step and does not go on to the next one; the caller moves on
// with next_sync.
void DravinScenarioMSCIter_next_event(DravinScenarioMSCIter_ptr self)
{
  if (self->event != nullptr && !Oiter_is_end(self->event)) self->event = Oiter_next(self->event);
}

// Returns to the first step of the current group and also to that step's first tuple.
void DravinScenarioMSCIter_reset_sync(DravinScenarioMSCIter_ptr self) { enter_group(self); }
void DravinScenarioMSCIter_reset_event(DravinScenarioMSCIter_ptr self) { enter_sync(self); }

bool DravinScenarioMSCIter_is_end_group(DravinScenarioMSCIter_ptr self) { return Oiter_is_end(self->group); }
bool DravinScenarioMSCIter_is_end_sync(DravinScenarioMSCIter_ptr self)
{
  return self->sync == nullptr || Oiter_is_end(self->sync);
}
bool DravinScenarioMSCIter_is_end_event(DravinScenarioMSCIter_ptr self)
{
  return self->event == nullptr || Oiter_is_end(self->event);
}

// Gives null at the end of a step. The tuple belongs to the helper.
DravinScenarioMSTuple_ptr DravinScenarioMSCIter_get_event(DravinScenarioMSCIter_ptr self)
{
  return DravinScenarioMSCIter_is_end_event(self) ? nullptr : (DravinScenarioMSTuple_ptr)Oiter_element(self->event);
}

// True on the last step of the last group, which is the step of final local segments, and also
// once the iterator has run past everything.
bool DravinScenarioMSCIter_is_last_local_path(DravinScenarioMSCIter_ptr self)
{
  // The end test comes first, because a position at the end has no successor to ask for.
  const bool last_sync = DravinScenarioMSCIter_is_end_sync(self) || Oiter_is_end(Oiter_next(self->sync));
  const bool last_group = Oiter_is_end(self->group) || Oiter_is_end(Oiter_next(self->group));
  return last_sync && last_group;
}

// Starts at the iterator's current position and leaves it at the end, so printing again takes a
// new iterator.
void DravinScenarioMSCIter_print_msc(DravinScenarioMSCIter_ptr self, MasterPrinter_ptr printer, FILE* out)
{
  for (; !DravinScenarioMSCIter_is_end_group(self); DravinScenarioMSCIter_next_group(self)) {
    fprintf(out, "Group:\n");
    // The inner loops need no rewinding of their own: next_group and next_sync already set the
    // positions below them to the start.
    for (; !DravinScenarioMSCIter_is_end_sync(self); DravinScenarioMSCIter_next_sync(self)) {
      fprintf(out, "Sync:\n");
      for (; !DravinScenarioMSCIter_is_end_event(self); DravinScenarioMSCIter_next_event(self)) {
        DravinScenarioMSTuple_ptr t = DravinScenarioMSCIter_get_event(self);
        fprintf(out, "MS ");
        print_node(printer, out, DravinMessageSequence_get_name(t->ms));
        // For this tuple there is no event to fetch. With 3 events, index 3 lies outside the
        // stored ones, so only the number is printed.
        if (t->event == DravinMessageSequence_get_length(t->ms)) {
          fprintf(out, "\nLast local segment %d ", t->event);
        } else {
          fprintf(out, "\nEvent %d ", t->event);
          print_node(printer, out, DravinMessageSequence_get_event_i(t->ms, t->event));
        }
        fprintf(out, "\n");
      }
    }
  }
}
