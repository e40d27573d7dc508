// Automaton classes, the shared building steps, and the operations that
// build automata: from expressions and SEREs, union, intersection, the
// non-length-matching conjunction, concatenation, fusion and the Kleene
// closures.
#include "tarvo/core/automata/Automaton.h"

#include <unordered_map>

#include "tarvo/core/automata/automaton_private.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/utils.h"

using namespace automata_detail;

// ------------------------------------------------------- abstract automaton

namespace {

// The base slots. They read and write the fields of AbstractAutomaton directly and are installed
// by abstract_automaton_init; a derived class replaces the ones it needs to extend.
Slist_ptr base_get_location_list(AbstractAutomaton_ptr self) { return self->locations; }
Set_t base_get_initial_locations(AbstractAutomaton_ptr self) { return self->initial_locations; }
// The set is stored back because adding a member may give a new set value. It holds borrowed
// pointers, so the location must also be added to the automaton, whose list owns it.
void base_add_initial_location(AbstractAutomaton_ptr self, AutomataLoc_ptr l)
{
  self->initial_locations = Set_AddMember(self->initial_locations, l);
}
int base_get_location_count(AbstractAutomaton_ptr self) { return self->location_count; }
// Sums the counters kept by the locations, so the cost grows with the locations and not with the
// transitions. Parallel transitions count separately.
int base_get_transitions_count(AbstractAutomaton_ptr self)
{
  int n = 0;
  for (Siter i = Slist_first(self->locations); !Siter_is_end(i); i = Siter_next(i)) {
    n += ((AutomataLoc_ptr)Siter_element(i))->transitions_count;
  }
  return n;
}
// The final flag has to be set before add_location runs, because the Automaton version of that
// slot reads the flag to decide whether the location also goes into final_locations. Returns the
// id that the new location received.
int base_new_location(AbstractAutomaton_ptr self, AutomataManager_ptr manager, bool final)
{
  AutomataLoc_ptr l = self->create_loc_from_manager(self, manager);
  l->final = final;
  self->add_location(self, l);
  return l->id;
}
// Stands in both print slots of a plain abstract automaton and must not be reached;
// Automaton_create installs real printers over it.
void abstract_print(AbstractAutomaton_ptr, TarvoEnv_ptr, FILE*) { UTILS_UNREACHABLE(); }
AutomataLoc_ptr base_create_loc(AbstractAutomaton_ptr, int label_type, bool keep_support)
{
  return AutomataLoc_create(label_type, keep_support);
}
AutomataLoc_ptr base_create_loc_from_manager(AbstractAutomaton_ptr, AutomataManager_ptr manager)
{
  return AutomataLoc_create_from_manager(manager);
}
void base_add_location(AbstractAutomaton_ptr self, AutomataLoc_ptr l)
{
  // The location count doubles as the id counter, so the first location gets 1 and the count
  // equals the last id given. From the push on, the automaton owns the location and frees it in
  // abstract_automaton_deinit.
  l->id = ++self->location_count;
  Slist_push(self->locations, l);
}
// Counts the transitions whose end location was already met earlier in the same location's list.
// With ends A, B, A, A the result is 2: the first A and the B are new, the other two are repeats.
// Labels are not looked at.
int base_get_transitions_duplicate_count(AbstractAutomaton_ptr self)
{
  int n = 0;
  for (Siter i = Slist_first(self->locations); !Siter_is_end(i); i = Siter_next(i)) {
    auto l = (AutomataLoc_ptr)Siter_element(i);
    for (Siter t = Slist_first(l->transitions); !Siter_is_end(t); t = Siter_next(t)) {
      auto end = ((AutomataTransition_ptr)Siter_element(t))->end_location;
      // Scans only the part of the list before t, and stops at the first hit so that a transition
      // is counted once however many earlier ones share its end.
      for (Siter u = Slist_first(l->transitions); u != t; u = Siter_next(u)) {
        if (((AutomataTransition_ptr)Siter_element(u))->end_location == end) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}
void base_set_sink_location(AbstractAutomaton_ptr self, AutomataLoc_ptr sink) { self->sink = sink; }
AutomataLoc_ptr base_get_sink_location(AbstractAutomaton_ptr self) { return self->sink; }

// The deinit releases what the automaton holds; the memory of the object itself is freed here, so
// a derived finalizer can reuse the deinit without freeing twice.
void abstract_automaton_finalize(Object_ptr object, void*)
{
  abstract_automaton_deinit(ABSTRACT_AUTOMATON(object));
  MMfree(object);
}

// ---------------------------------------------------------------- automaton

void automaton_add_location(AbstractAutomaton_ptr self, AutomataLoc_ptr l)
{
  base_add_location(self, l);
  if (l->final) Slist_push(AUTOMATON(self)->final_locations, l);
}

// Only the list cells of final_locations are released first; the locations in it are borrowed from
// the main list and are destroyed by the abstract deinit.
void automaton_finalize(Object_ptr object, void*)
{
  Slist_destroy(AUTOMATON(object)->final_locations);
  abstract_automaton_deinit(ABSTRACT_AUTOMATON(object));
  MMfree(object);
}

}  // namespace

// Fills the fields and the whole slot table with the base versions. A derived constructor must
// call this first and then put in its own slots, since this call overwrites whatever was there.
void abstract_automaton_init(AbstractAutomaton_ptr self)
{
  object_init(OBJECT(self));
  self->finalize = abstract_automaton_finalize;
  self->sink = nullptr;
  self->initial_locations = Set_MakeEmpty();
  self->location_count = 0;
  self->locations = Slist_create();
  self->type = 0;
  self->label_type = 0;
  self->get_location_list = base_get_location_list;
  self->get_initial_locations = base_get_initial_locations;
  self->add_initial_location = base_add_initial_location;
  self->get_location_count = base_get_location_count;
  self->get_transitions_count = base_get_transitions_count;
  self->new_location = base_new_location;
  self->print = abstract_print;
  self->print_dot = abstract_print;
  self->create_loc = base_create_loc;
  self->create_loc_from_manager = base_create_loc_from_manager;
  self->add_location = base_add_location;
  self->get_transitions_duplicate_count = base_get_transitions_duplicate_count;
  self->set_sink_location = base_set_sink_location;
  self->get_sink_location = base_get_sink_location;
}

// Destroys the locations through the owning list. The initial set and the sink only refer to
// locations of that list, so they need no destruction of their own; the set's container is
// released afterwards.
void abstract_automaton_deinit(AbstractAutomaton_ptr self)
{
  while (!Slist_is_empty(self->locations)) AutomataLoc_destroy((AutomataLoc_ptr)Slist_pop(self->locations));
  Slist_destroy(self->locations);
  Set_ReleaseSet(self->initial_locations);
  object_deinit(OBJECT(self));
}

AbstractAutomaton_ptr AbstractAutomaton_create(void)
{
  auto* self = (AbstractAutomaton_ptr)MMalloc(sizeof(AbstractAutomaton_TAG));
  abstract_automaton_init(self);
  return self;
}
// Goes through the object's finalize slot, so the same call also frees an Automaton handed over as
// its abstract base.
void AbstractAutomaton_destroy(AbstractAutomaton_ptr self) { Object_destroy(OBJECT(self), nullptr); }
// This function and the ones below it are the public face of the slots: each forwards to the
// function stored in the object, so overrides such as automaton_add_location take effect for
// abstract callers too.
Slist_ptr AbstractAutomaton_get_location_list(AbstractAutomaton_ptr self) { return self->get_location_list(self); }
Set_t AbstractAutomaton_get_initial_locations(AbstractAutomaton_ptr self)
{
  return self->get_initial_locations(self);
}
void AbstractAutomaton_add_initial_location(AbstractAutomaton_ptr self, AutomataLoc_ptr l)
{
  self->add_initial_location(self, l);
}
int AbstractAutomaton_get_location_count(AbstractAutomaton_ptr self) { return self->get_location_count(self); }
int AbstractAutomaton_get_transitions_count(AbstractAutomaton_ptr self) { return self->get_transitions_count(self); }
int AbstractAutomaton_get_transitions_duplicate_count(AbstractAutomaton_ptr self)
{
  return self->get_transitions_duplicate_count(self);
}
int AbstractAutomaton_new_location(AutomataManager_ptr manager, AbstractAutomaton_ptr self, bool final)
{
  return self->new_location(self, manager, final);
}
void AbstractAutomaton_add_location(AbstractAutomaton_ptr self, AutomataLoc_ptr l) { self->add_location(self, l); }
void AbstractAutomaton_print(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  self->print(self, env, stream);
}
void AbstractAutomaton_print_dot(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  self->print_dot(self, env, stream);
}
void AbstractAutomaton_set_sink_location(AbstractAutomaton_ptr self, AutomataLoc_ptr sink)
{
  self->set_sink_location(self, sink);
}
AutomataLoc_ptr AbstractAutomaton_get_sink_location(AbstractAutomaton_ptr self) { return self->get_sink_location(self); }

Automaton_ptr Automaton_create(void)
{
  auto* self = (Automaton_ptr)MMalloc(sizeof(Automaton_TAG));
  abstract_automaton_init(ABSTRACT_AUTOMATON(self));
  // The overrides come after abstract_automaton_init, which has just stored the base versions in
  // these same slots.
  self->finalize = automaton_finalize;
  self->add_location = automaton_add_location;
  self->print = automata_automaton_print;
  self->print_dot = automata_automaton_print_dot;
  self->final_locations = Slist_create();
  self->complete = false;
  self->keep_support = false;
  // The operations are slots as well, so a caller may replace one per object. The public
  // Automaton_ functions look them up at each call.
  self->new_transition_op = automaton_new_transition;
  self->union_op = automaton_union;
  self->intersection_op = automaton_intersection;
  self->and_op = automaton_and;
  self->concatenation_op = automaton_concatenation;
  self->concatenation_n_times_op = automaton_concatenation_n_times;
  self->kleene_star_op = automaton_kleene_star;
  self->kleene_plus_op = automaton_kleene_plus;
  self->fusion_op = automaton_fusion;
  self->reverse_op = automaton_reverse;
  self->complement_op = automaton_complement;
  self->difference_op = automaton_difference;
  self->containment_op = automaton_containment;
  self->determinize_op = automaton_determinize;
  self->minimize_op = automaton_minimize;
  self->nfa_reduction_op = automaton_nfa_reduction;
  self->equals_op = automaton_equals;
  self->emptyness_check_op = automaton_emptyness_check;
  self->prune_op = automaton_prune;
  self->prune_non_accepting_paths_op = automaton_prune_non_accepting_paths;
  self->automa2sere_op = automaton_automa2sere;
  self->automaton2smv_op = automaton_automaton2smv;
  return self;
}

void Automaton_destroy(Automaton_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Takes the first member of the initial set, or null when the set is empty. The operations rely on
// there being exactly one, as Automaton_create_empty sets up.
AutomataLoc_ptr Automaton_get_unique_init_loc(Automaton_ptr self)
{
  Set_t init = AbstractAutomaton_get_initial_locations(ABSTRACT_AUTOMATON(self));
  if (Set_IsEmpty(init)) return nullptr;
  return (AutomataLoc_ptr)Set_GetMember(init, Set_GetFirstIter(init));
}

bool Automaton_is_complete(Automaton_ptr self) { return self->complete; }
Slist_ptr Automaton_get_final_locations(Automaton_ptr self) { return self->final_locations; }

// Keeps the flag and final_locations in step. The early return matters: without it, setting a
// final location to final again would push it into the list a second time.
void Automaton_set_location_final(Automaton_ptr self, AutomataLoc_ptr l, bool final)
{
  if (l->final == final) return;
  l->final = final;
  if (final) Slist_push(self->final_locations, l);
  else Slist_remove(self->final_locations, l);
}

// Builds the automaton that accepts no word: a single initial location, not final and without
// transitions. Most constructions in this file start from it and grow the result around that
// location, which has id 1.
Automaton_ptr Automaton_create_empty(AutomataManager_ptr m)
{
  Automaton_ptr c = Automaton_create();
  AbstractAutomaton_ptr a = ABSTRACT_AUTOMATON(c);
  a->label_type = AutomataManager_get_label_type(m);
  c->keep_support = AutomataManager_is_keep_support_set_in_location(m);
  AutomataLoc_ptr init = a->create_loc_from_manager(a, m);
  AbstractAutomaton_add_location(a, init);
  AbstractAutomaton_add_initial_location(a, init);
  a->type = AutomataManager_is_keep_automaton_type(m) ? AUTOMATA_DETERMINISTIC : AUTOMATA_TYPE_NOT_TRACKED;
  c->complete = AutomataManager_is_keep_complete(m);
  return c;
}

// Adds a transition between two locations named by id. Both must exist already; if neither does,
// the error reports from_id. The expression is turned into a label of the automaton's own label
// type, as the start location requires.
void automaton_new_transition(AutomataManager_ptr m, Automaton_ptr self, int from_id, int to_id, node_ptr expr)
{
  AutomataLoc_ptr from = nullptr, to = nullptr;
  // The list is newest first: the last match met is the first added.
  for_each_location(self, [&](AutomataLoc_ptr l) {
    if (l->id == from_id) from = l;
    if (l->id == to_id) to = l;
  });
  if (from == nullptr || to == nullptr) {
    ErrorMgr_internal_error(errors_of(m), "Automaton_new_transition: no location with id %d",
                            from == nullptr ? from_id : to_id);
  }
  AutomataLoc_create_transition(from, to, label_of(m, ABSTRACT_AUTOMATON(self)->label_type, expr), errors_of(m));
}

// These two slots have no implementation in this class, so neither may be called unless another
// function has been stored in the slot.
node_ptr automaton_automa2sere(AutomataManager_ptr, Automaton_ptr) { UTILS_UNREACHABLE(); }
node_ptr automaton_automaton2smv(AutomataManager_ptr, Automaton_ptr) { UTILS_UNREACHABLE(); }

// Public operations: dispatch through the slots.
void Automaton_new_transition(AutomataManager_ptr manager, Automaton_ptr self, int from_id, int to_id, node_ptr expr)
{
  self->new_transition_op(manager, self, from_id, to_id, expr);
}
// For operations on two automata the slot of the first operand decides which implementation runs;
// the second operand's slots are not consulted.
Automaton_ptr Automaton_union(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->union_op(manager, a, b);
}
Automaton_ptr Automaton_intersection(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->intersection_op(manager, a, b);
}
Automaton_ptr Automaton_and(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->and_op(manager, a, b);
}
Automaton_ptr Automaton_concatenation(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->concatenation_op(manager, a, b);
}
Automaton_ptr Automaton_concatenation_n_times(AutomataManager_ptr manager, Automaton_ptr a, int n)
{
  return a->concatenation_n_times_op(manager, a, n);
}
Automaton_ptr Automaton_kleene_star(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->kleene_star_op(manager, a);
}
Automaton_ptr Automaton_kleene_plus(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->kleene_plus_op(manager, a);
}
Automaton_ptr Automaton_fusion(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->fusion_op(manager, a, b);
}
Automaton_ptr Automaton_reverse(AutomataManager_ptr manager, Automaton_ptr a) { return a->reverse_op(manager, a); }
Automaton_ptr Automaton_complement(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->complement_op(manager, a);
}
Automaton_ptr Automaton_difference(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->difference_op(manager, a, b);
}
bool Automaton_containment(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->containment_op(manager, a, b);
}
Automaton_ptr Automaton_determinize(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->determinize_op(manager, a);
}
Automaton_ptr Automaton_minimize(AutomataManager_ptr manager, Automaton_ptr a) { return a->minimize_op(manager, a); }
Automaton_ptr Automaton_nfa_reduction(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->nfa_reduction_op(manager, a);
}
bool Automaton_equals(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b)
{
  return a->equals_op(manager, a, b);
}
bool Automaton_emptyness_check(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->emptyness_check_op(manager, a);
}
Automaton_ptr Automaton_prune(AutomataManager_ptr manager, Automaton_ptr a) { return a->prune_op(manager, a); }
Automaton_ptr Automaton_prune_non_accepting_paths(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->prune_non_accepting_paths_op(manager, a);
}
node_ptr Automaton_automa2sere(AutomataManager_ptr manager, Automaton_ptr a) { return a->automa2sere_op(manager, a); }
node_ptr Automaton_automaton2smv(AutomataManager_ptr manager, Automaton_ptr a)
{
  return a->automaton2smv_op(manager, a);
}

// ----------------------------------------------------------------- builder

namespace automata_detail {

// A builder grows the result c while map remembers which location of c stands for which operand
// location. The stack holds operand locations whose outgoing transitions are still to be copied.
Builder::Builder(AutomataManager_ptr manager, Automaton_ptr result) : m(manager), c(result), map(AutomataLocHash_create())
{
}

// Only the map is released. The result automaton outlives the builder and passes to the caller.
Builder::~Builder() { AutomataLocHash_destroy(map); }

// Sets the flag before adding, so that a final location also lands in the result's list of final
// locations.
AutomataLoc_ptr Builder::new_location(bool final)
{
  AutomataLoc_ptr l = AutomataLoc_create(ABSTRACT_AUTOMATON(c)->label_type, c->keep_support);
  l->final = final;
  add_location(l);
  return l;
}

void Builder::add_transition(AutomataLoc_ptr from, AutomataLoc_ptr to, AutomataLabel_ptr label)
{
  AutomataLoc_create_transition(from, to, label, errors_of(m));
}

// Returns the location of c that stands for l, making it on first request. A new image has no
// transitions yet, so created tells the caller that l still has to be expanded; ignoring it where
// it is true leaves the image a dead end.
AutomataLoc_ptr Builder::image(Automaton_ptr x, AutomataLoc_ptr l, bool* created)
{
  if (created != nullptr) *created = false;
  // Asking the map first makes loops and shared targets meet in one image, and lets a caller
  // preset an image, as when an operand's initial location is mapped to the initial location of c.
  auto found = (AutomataLoc_ptr)AutomataLocHash_find(map, l);
  if (found != nullptr) return found;
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  // Sinks are treated apart because c keeps at most one: the first operand sink met is copied and
  // registered, later ones are mapped to it. In that second case created stays false, so the
  // self-loop is not copied again.
  if (l == ABSTRACT_AUTOMATON(x)->sink) {
    if (ca->sink != nullptr) {
      // Another operand's sink is there already, with its self-loop.
      map_to(l, ca->sink);
      return ca->sink;
    }
    AutomataLoc_ptr s = AutomataLoc_copy(l, true, ca->label_type, c->keep_support);
    add_location(s);
    AbstractAutomaton_set_sink_location(ca, s);
    map_to(l, s);
    if (created != nullptr) *created = true;
    return s;
  }
  // The copy takes over the final flag and is then added, in that order, so that the list of final
  // locations stays right. Its id is given by c and need not match the id of l.
  AutomataLoc_ptr img = AutomataLoc_copy(l, true, ca->label_type, c->keep_support);
  add_location(img);
  map_to(l, img);
  if (created != nullptr) *created = true;
  return img;
}

// Copies one transition of x so that it leaves lp. The label is duplicated because each transition
// owns and frees its own.
void Builder::copy_transition(Automaton_ptr x, AutomataTransition_ptr t, AutomataLoc_ptr lp)
{
  AutomataLoc_ptr mloc = t->end_location;
  bool created = false;
  AutomataLoc_ptr mi = image(x, mloc, &created);
  // Type and completeness depend on the outgoing transitions alone, so they can be taken over from
  // the original, whose transitions will be copied one for one. Pushing only on creation means a
  // location is expanded once, which ends the walk on cyclic automata.
  if (created) {
    mi->type = mloc->type;
    mi->complete = mloc->complete;
    stack.push_back(mloc);
  }
  add_transition(lp, mi, AutomataLabel_copy(t->label));
}

// Works the stack off until it is empty. Every entry must be a location of x, because the sink
// test in image is made against x; entries of another operand must not be waiting when this is
// called.
void Builder::drain(Automaton_ptr x)
{
  while (!stack.empty()) {
    AutomataLoc_ptr l = stack.back();
    stack.pop_back();
    AutomataLoc_ptr lp = image(x, l);
    for_each_transition(l, [&](AutomataTransition_ptr t) { copy_transition(x, t, lp); });
  }
}

// Pushes l whether or not its image is new, so l must not have been expanded before, or its
// transitions would be copied twice.
void Builder::copy_reachable(Automaton_ptr x, AutomataLoc_ptr l)
{
  image(x, l);
  stack.push_back(l);
  drain(x);
}

// Copies everything that can be reached from the initial location of x by at least one letter.
// With first_mode the initial transitions themselves are also copied, leaving the initial location
// of c; without it the caller connects the parts later. The initial location of x gets an image of
// its own only if some transition returns to it and the map has none for it yet.
void Builder::copy_from_initial(Automaton_ptr x, bool first_mode)
{
  for_each_transition(init_of(x), [&](AutomataTransition_ptr t) {
    bool created = false;
    AutomataLoc_ptr mi = image(x, t->end_location, &created);
    if (first_mode) add_transition(c_init(), mi, AutomataLabel_copy(t->label));
    // Two initial transitions may lead to the same place; only the first of them starts a walk.
    if (created) {
      stack.push_back(t->end_location);
      drain(x);
    }
  });
}

// Makes a location that loops to itself on every letter. It is not yet part of c: the caller must
// either add it and register it as the sink, or destroy it.
AutomataLoc_ptr Builder::make_sink()
{
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  AutomataLoc_ptr s = AutomataLoc_create(ca->label_type, c->keep_support);
  AutomataLoc_create_transition(s, s, true_label(m, ca->label_type), errors_of(m));
  return s;
}

// Brings the type and completeness of l up to date, and must run after all its own outgoing
// transitions are in place, since both are worked out from the labels. Completing may add a
// transition to the sink.
void Builder::upkeep(AutomataLoc_ptr l)
{
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  if (AutomataManager_is_keep_automaton_type(m)) {
    AutomataLoc_update_type(l);
    // One nondeterministic location makes the whole automaton nondeterministic. The type is only
    // moved in this direction here; it is never set back to deterministic.
    if (ca->type == AUTOMATA_DETERMINISTIC && l->type == AUTOMATA_NONDETERMINISTIC) ca->type = AUTOMATA_NONDETERMINISTIC;
  } else {
    ca->type = AUTOMATA_TYPE_NOT_TRACKED;
    l->type = AUTOMATA_TYPE_NOT_TRACKED;
  }
  if (AutomataManager_is_keep_complete(m)) {
    if (ca->sink != nullptr) {
      AutomataLoc_update_is_complete(l, ca->sink, m->bdd_enc);
    } else {
      // Completion needs a target before it is known whether anything is uncovered, so a sink is
      // made on trial. If l has labels p and !p nothing is added and the trial sink is destroyed;
      // if it has only p, the rest leads to the sink, which then joins c.
      AutomataLoc_ptr s = make_sink();
      if (AutomataLoc_update_is_complete(l, s, m->bdd_enc)) {
        add_location(s);
        AbstractAutomaton_set_sink_location(ca, s);
      } else {
        AutomataLoc_destroy(s);
      }
    }
  } else {
    l->complete = false;
    c->complete = false;
  }
}

void Builder::two_operand_flags(Automaton_ptr a, Automaton_ptr b)
{
  if (AutomataManager_is_keep_automaton_type(m)) {
    // Gives the starting value for the result: one nondeterministic operand is enough. Calls of
    // upkeep may still turn a deterministic start into nondeterministic when combined labels
    // overlap.
    const bool nd = ABSTRACT_AUTOMATON(a)->type == AUTOMATA_NONDETERMINISTIC ||
                    ABSTRACT_AUTOMATON(b)->type == AUTOMATA_NONDETERMINISTIC;
    ABSTRACT_AUTOMATON(c)->type = nd ? AUTOMATA_NONDETERMINISTIC : AUTOMATA_DETERMINISTIC;
  } else {
    c->complete = a->complete && b->complete;
  }
}

// Makes a separate automaton with the same transitions. The two initial locations are mapped to
// each other by hand, so transitions that return to the start of a lead back to the initial
// location of the copy.
Automaton_ptr copy_automaton(AutomataManager_ptr m, Automaton_ptr a)
{
  Automaton_ptr c = Automaton_create_empty(m);
  Builder b(m, c);
  b.map_to(init_of(a), b.c_init());
  b.set_final(b.c_init(), init_of(a)->final);
  b.stack.push_back(init_of(a));
  b.drain(a);
  return c;
}

}  // namespace automata_detail

// ------------------------------------------------------------ construction

Automaton_ptr Automaton_create_from_expr(AutomataManager_ptr m, node_ptr expr)
{
  Automaton_ptr c = Automaton_create_empty(m);
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  AutomataLabel_ptr l = label_of(m, ca->label_type, expr);
  // No letter satisfies the label, so the automaton without transitions is already the answer, and
  // the unused label has no owner but this function.
  if (!AutomataLabel_is_sat(l)) {
    AutomataLabel_destroy(l);
    return c;
  }
  Builder b(m, c);
  AutomataLoc_ptr init = b.c_init();
  // The accepted words are exactly the single letters that satisfy expr: one step from the initial
  // location to a final one that leads nowhere, or only to the sink.
  AutomataLoc_ptr f = b.new_location(true);
  b.add_transition(init, f, l);
  if (AutomataManager_is_keep_complete(m)) {
    AutomataLoc_ptr s = b.make_sink();
    b.add_location(s);
    AbstractAutomaton_set_sink_location(ca, s);
    // The label l now belongs to the transition but is still alive, so it can be complemented
    // here. For a label that every letter satisfies the complement is empty and no transition is
    // added.
    AutomataLabel_ptr nl = AutomataLabel_complement(l);
    if (AutomataLabel_is_sat(nl)) b.add_transition(init, s, nl);
    else AutomataLabel_destroy(nl);
    // A second letter is too many for a one-letter word, so whatever follows the final location
    // goes to the sink.
    b.add_transition(f, s, true_label(m, ca->label_type));
    // All three locations now cover each letter exactly once: the initial one by the label and its
    // complement, the other two by a single true label.
    for (AutomataLoc_ptr x : {init, s, f}) {
      x->complete = true;
      x->type = AUTOMATA_DETERMINISTIC;
    }
    c->complete = true;
  }
  ca->type = AUTOMATA_DETERMINISTIC;
  return c;
}

// The initial location is made final and has no way out, so the empty word is the only word
// accepted.
Automaton_ptr Automaton_create_empty_word(AutomataManager_ptr m)
{
  Automaton_ptr c = Automaton_create_empty(m);
  Automaton_set_location_final(c, init_of(c), true);
  return c;
}

namespace {

// Every word all of whose letters satisfy e (the empty word included).
Automaton_ptr propositional_star(AutomataManager_ptr m, node_ptr e)
{
  // One location that is both initial and final, looping on e, is enough. If e cannot be satisfied
  // the loop is left out and only the empty word remains.
  Automaton_ptr c = Automaton_create_empty(m);
  AutomataLoc_ptr init = init_of(c);
  AutomataLabel_ptr l = label_of(m, ABSTRACT_AUTOMATON(c)->label_type, e);
  if (AutomataLabel_is_sat(l)) AutomataLoc_create_transition(init, init, l, errors_of(m));
  else AutomataLabel_destroy(l);
  Automaton_set_location_final(c, init, true);
  return c;
}

// Accepts any word of length one, not the empty word.
Automaton_ptr true_automaton(AutomataManager_ptr m) { return Automaton_create_from_expr(m, ExprMgr_true(exprs_of(m))); }

// Applies op to two translations and frees them.
template <typename Op>
Automaton_ptr binary(AutomataManager_ptr m, node_ptr l, node_ptr r, Op op)
{
  // If this first translation throws there is nothing to free yet, so it stands outside the try
  // block. The operations leave their operands alone, which is why both are freed here on success
  // as well as on failure.
  Automaton_ptr a = Automaton_create_from_sere(m, l);
  Automaton_ptr b = nullptr;
  Automaton_ptr res = nullptr;
  try {
    b = Automaton_create_from_sere(m, r);
    res = op(m, a, b);
  } catch (...) {
    Automaton_destroy(a);
    if (b != nullptr) Automaton_destroy(b);
    throw;
  }
  Automaton_destroy(a);
  Automaton_destroy(b);
  return res;
}

// Handles plus and the star without a count; other repetitions are reported as unknown operators.
Automaton_ptr translate_repeated(AutomataManager_ptr m, node_ptr s)
{
  const int op = psl_node_sere_repeated_get_op(s);
  node_ptr operand = psl_node_sere_repeated_get_expr(s);
  if (op == PSL_PLUS) {
    // A plus without an operand repeats true, so it accepts every word of at least one letter.
    Automaton_ptr a = operand == nullptr ? true_automaton(m) : Automaton_create_from_sere(m, operand);
    Automaton_ptr res = Automaton_kleene_plus(m, a);
    Automaton_destroy(a);
    return res;
  }
  if (op != PSL_STAR || psl_node_sere_is_star_count(s)) automata_error_unknown_sere_operator(errors_of(m), PSL_SEREREPEATED);
  // A star without an operand accepts every word, the empty one included.
  if (operand == nullptr) return propositional_star(m, ExprMgr_true(exprs_of(m)));
  // Brackets around a propositional operand are peeled off to find out whether the one-location
  // form will do. It avoids the general closure, which would add a transition back to the start
  // and then a union with the empty word.
  node_ptr x = operand;
  while (!PslNode_is_propositional(x) && psl_node_get_op(x) == PSL_SEREBRACKETS) x = psl_node_get_left(x);
  if (PslNode_is_propositional(x)) {
    node_ptr e = operand;
    while (!PslNode_is_propositional(e)) e = psl_node_get_left(e);
    return propositional_star(m, e);
  }
  Automaton_ptr a = Automaton_create_from_sere(m, operand);
  Automaton_ptr res = Automaton_kleene_star(m, a);
  Automaton_destroy(a);
  return res;
}

}  // namespace

// Translates by recursion over the node. The caller owns the result, and the intermediate automata
// are freed on the way up.
Automaton_ptr Automaton_create_from_sere(AutomataManager_ptr m, node_ptr s)
{
  const int t = node_get_type(s);
  // The constants are settled before the general tests: false matches no word, true matches any
  // single letter.
  if (t == FALSEEXP) return Automaton_create_empty(m);
  if (t == TRUEEXP) return true_automaton(m);
  // This test comes before the switch, so a negated proposition such as !p is taken as one letter
  // on which p fails. The NOT case below is therefore reached only for other operands, where it
  // means every word that the operand does not match.
  if (psl_node_is_id(s) || PslNode_is_propositional(s)) return Automaton_create_from_expr(m, s);
  switch (t) {
    case NOT: {
      Automaton_ptr a = Automaton_create_from_sere(m, psl_node_get_left(s));
      Automaton_ptr res = Automaton_complement(m, a);
      Automaton_destroy(a);
      return res;
    }
    case PSL_SEREBRACKETS: {
      node_ptr inner = psl_node_get_left(s);
      if (PslNode_is_propositional(inner)) return Automaton_create_from_expr(m, inner);
      return Automaton_create_from_sere(m, inner);
    }
    case PSL_SERECONCAT: return binary(m, psl_node_get_left(s), psl_node_get_right(s), Automaton_concatenation);
    case PSL_SEREFUSION: return binary(m, psl_node_get_left(s), psl_node_get_right(s), Automaton_fusion);
    case PSL_SERECOMPOUND: {
      node_ptr op = psl_node_get_left(s);
      Automaton_ptr (*fn)(AutomataManager_ptr, Automaton_ptr, Automaton_ptr) = nullptr;
      // The single ampersand lets the two sides match words of different length, while the double
      // one requires both to match the same word.
      switch (node_get_type(op)) {
        case AND: fn = Automaton_and; break;
        case PSL_2AMPERSAND: fn = Automaton_intersection; break;
        case OR: fn = Automaton_union; break;
        default: automata_error_unknown_sere_operator(errors_of(m), PSL_SERECOMPOUND);
      }
      Automaton_ptr res = binary(m, psl_node_get_left(op), psl_node_get_right(op), fn);
      // Products can be large: operands of 5 and 4 locations allow up to 20 pairs. When the
      // manager asks for it the result is reduced here, before an enclosing operator builds on it.
      if (AutomataManager_is_minimize_automaton(m)) {
        Automaton_ptr red = Automaton_nfa_reduction(m, res);
        Automaton_destroy(res);
        res = red;
      }
      return res;
    }
    case PSL_SEREREPEATED: return translate_repeated(m, s);
    default: automata_error_unknown_sere_operator(errors_of(m), t);
  }
}

// --------------------------------------------------------------- operations

Automaton_ptr automaton_union(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  Automaton_ptr c = Automaton_create_empty(m);
  Builder bl(m, c);
  // The empty word is accepted if either operand accepts it.
  bl.set_final(bl.c_init(), init_of(a)->final || init_of(b)->final);
  bl.two_operand_flags(a, b);
  bl.copy_from_initial(a, true);
  bl.copy_from_initial(b, true);
  // Only the new initial location mixes transitions of both operands, so only it needs to be
  // worked out again. If a starts with p and b with q, a letter with both true fits two
  // transitions and the result is nondeterministic.
  bl.upkeep(bl.c_init());
  return c;
}

// Builds the product: a location of c stands for a pair of operand locations and is final when
// both are. Only pairs reachable from the pair of initial locations are made, and the finished
// product is pruned.
Automaton_ptr automaton_intersection(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  Automaton_ptr c = Automaton_create_empty(m);
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  Builder bl(m, c);
  bl.two_operand_flags(a, b);
  bl.set_final(bl.c_init(), init_of(a)->final && init_of(b)->final);
  AutomataLocCoupleHash_ptr pairs = AutomataLocCoupleHash_create(env_of(m));
  struct Item {
    AutomataLoc_ptr a, b, c;
  };
  std::vector<Item> stack{{init_of(a), init_of(b), bl.c_init()}};
  // Entered beforehand so that a run returning to both initial locations comes back to the initial
  // location of c instead of a second copy.
  AutomataLocCoupleHash_insert(pairs, init_of(a), init_of(b), bl.c_init());

  auto image = [&](AutomataLoc_ptr x, AutomataLoc_ptr y) {
    // Every pair that contains the sink of either operand is represented by the one sink of c. The
    // first such pair becomes that sink and is still expanded; the successors it has through the
    // operand's sink are sink pairs again and so lead back to it.
    const bool sink_pair = x == ABSTRACT_AUTOMATON(a)->sink || y == ABSTRACT_AUTOMATON(b)->sink;
    if (sink_pair && ca->sink != nullptr) return ca->sink;
    auto found = (AutomataLoc_ptr)AutomataLocCoupleHash_find(pairs, x, y);
    if (found != nullptr) return found;
    AutomataLoc_ptr n = bl.new_location(x->final && y->final);
    if (sink_pair) AbstractAutomaton_set_sink_location(ca, n);
    // The pair is recorded at the moment it is pushed, so it is expanded once even if it is
    // reached many times before its turn comes.
    AutomataLocCoupleHash_insert(pairs, x, y, n);
    stack.push_back({x, y, n});
    return n;
  };

  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    // If one side has no way out, no letter can be read by both, so the pair gets no product
    // transitions. It still goes through upkeep below.
    if (it.a->transitions_count > 0 && it.b->transitions_count > 0) {
      AutomataAlgoChooser_ptr ch = AutomataAlgoChooser_create();
      const int algo = AutomataAlgoChooser_choose_from_location_couple(ch, m, it.a, it.b);
      if (algo == AUTOMATA_ALGO_COMBINE) {
        // Collects the transitions of this one pair by target, so that several label combinations
        // leading to the same target become one transition. Labels p and q to the same place end
        // up as a single p | q.
        std::unordered_map<AutomataLoc_ptr, AutomataTransition_ptr> added;
        for_each_transition(it.a, [&](AutomataTransition_ptr ta) {
          for_each_transition(it.b, [&](AutomataTransition_ptr tb) {
            AutomataLabel_ptr both = AutomataLabel_intersection(ta->label, tb->label);
            // An empty intersection must be dropped before image is called, or the product would
            // gain pairs that no word can reach.
            if (!AutomataLabel_is_sat(both)) {
              AutomataLabel_destroy(both);
              return;
            }
            AutomataLoc_ptr target = image(ta->end_location, tb->end_location);
            auto prev = added.find(target);
            if (prev != added.end()) {
              // The union is a new label, so both parts are destroyed before the transition takes
              // it over.
              AutomataLabel_ptr u = AutomataLabel_union(prev->second->label, both);
              AutomataLabel_destroy(prev->second->label);
              AutomataLabel_destroy(both);
              prev->second->label = u;
            } else {
              added[target] = AutomataLoc_create_transition(it.c, target, both, errors_of(m));
            }
          });
        });
      } else if (algo == AUTOMATA_ALGO_ENUMERATE) {
        // The letters range over the support found by the choice just made, which the chooser
        // owns, so the set must be read while the chooser is alive. The set of letters itself is
        // released below.
        Set_t letters = AutomataManager_get_alphabet(m, AutomataAlgoChooser_get_last_support(ch));
        SET_FOREACH(letters, li) {
          node_ptr letter = (node_ptr)Set_GetMember(letters, li);
          for_each_transition(it.a, [&](AutomataTransition_ptr ta) {
            if (!AutomataLabel_is_model(ta->label, letter)) return;
            for_each_transition(it.b, [&](AutomataTransition_ptr tb) {
              if (!AutomataLabel_is_model(tb->label, letter)) return;
              // Adds one transition per letter and pair of matching transitions, so the same
              // target may be entered by several parallel transitions.
              bl.add_transition(it.c, image(ta->end_location, tb->end_location), label_of(m, ca->label_type, letter));
            });
          });
        }
        Set_ReleaseSet(letters);
      } else {
        // Everything built so far is freed before the error is reported, as the report is the last
        // thing done on this path.
        AutomataAlgoChooser_destroy(ch);
        AutomataLocCoupleHash_destroy(pairs);
        Automaton_destroy(c);
        automata_error_unknown_algorithm_type(errors_of(m), algo);
      }
      AutomataAlgoChooser_destroy(ch);
    }
    // Runs once the transitions of the pair are complete, since overlap and uncovered letters can
    // be judged only then.
    bl.upkeep(it.c);
  }
  AutomataLocCoupleHash_destroy(pairs);
  // Pairs from which no final pair can be reached are common in a product. The pruned automaton is
  // a separate object, so the raw product is destroyed.
  Automaton_ptr res = Automaton_prune_non_accepting_paths(m, c);
  Automaton_destroy(c);
  return res;
}

// Accepts a word when one operand matches all of it and the other matches a prefix. Appending any
// word to a and intersecting with b covers the case where a is the shorter, and the mirror image
// covers the other. If a matches one letter and b three, only the first intersection contributes.
Automaton_ptr automaton_and(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  Automaton_ptr t = propositional_star(m, ExprMgr_true(exprs_of(m)));
  Automaton_ptr at = Automaton_concatenation(m, a, t);
  Automaton_ptr x = Automaton_intersection(m, at, b);
  Automaton_ptr bt = Automaton_concatenation(m, b, t);
  Automaton_ptr y = Automaton_intersection(m, a, bt);
  Automaton_ptr u = Automaton_union(m, x, y);
  Automaton_ptr res = Automaton_prune_non_accepting_paths(m, u);
  for (Automaton_ptr z : {t, at, x, bt, y, u}) Automaton_destroy(z);
  return res;
}

// The operations below map the locations of both operands through one
// location map; an automaton combined with itself is first copied so that
// its two roles keep apart.
Automaton_ptr automaton_concatenation(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  // With a shared map the start of b would already be mapped to the start of c, and the second
  // role would be merged into the first. The copy has locations of its own, which keeps the two
  // apart.
  if (a == b) {
    Automaton_ptr copy = copy_automaton(m, b);
    Automaton_ptr res = Automaton_concatenation(m, a, copy);
    Automaton_destroy(copy);
    return res;
  }
  Automaton_ptr c = Automaton_create_empty(m);
  Builder bl(m, c);
  bl.set_final(bl.c_init(), init_of(a)->final);
  bl.two_operand_flags(a, b);
  bl.map_to(init_of(a), bl.c_init());
  // Must come before anything of a is pushed, since it drains the shared stack as locations of b.
  // It also gives every target of b's initial transitions an image, so the lookups in the loop
  // below find them ready.
  bl.copy_from_initial(b, false);
  AutomataLoc_ptr b_init = init_of(b);
  AutomataLoc_ptr a_sink = ABSTRACT_AUTOMATON(a)->sink;
  bl.stack.push_back(init_of(a));
  while (!bl.stack.empty()) {
    AutomataLoc_ptr l = bl.stack.back();
    bl.stack.pop_back();
    AutomataLoc_ptr lp = bl.image(a, l);
    if (lp == ABSTRACT_AUTOMATON(c)->sink) continue;
    if (!l->final) {
      bl.set_final(lp, false);
      for_each_transition(l, [&](AutomataTransition_ptr t) { bl.copy_transition(a, t, lp); });
      continue;
    }
    // A word of a may end here, so b can begin here. The location stays final only if b accepts
    // the empty word; otherwise acceptance moves on to the locations of b.
    bl.set_final(lp, b_init->final);
    for_each_transition(l, [&](AutomataTransition_ptr t) {
      // A letter that a rejects here may still be the first letter of b, so the transition to the
      // sink of a is not taken over. The upkeep below works out again what remains uncovered once
      // b's initial transitions are added.
      if (AutomataManager_is_keep_complete(m) && t->end_location == a_sink) return;
      bl.copy_transition(a, t, lp);
    });
    for_each_transition(b_init, [&](AutomataTransition_ptr t) {
      bl.add_transition(lp, bl.image(b, t->end_location), AutomataLabel_copy(t->label));
    });
    bl.upkeep(lp);
  }
  return c;
}

Automaton_ptr automaton_concatenation_n_times(AutomataManager_ptr m, Automaton_ptr a, int n)
{
  Automaton_ptr r = a;
  for (int i = 0; i < n; ++i) {
    Automaton_ptr next = Automaton_concatenation(m, r, a);
    // Intermediate results are freed as soon as they have been extended, but never a itself, which
    // belongs to the caller. In the first round both operands are a, which automaton_concatenation
    // handles by copying.
    if (r != a) Automaton_destroy(r);
    r = next;
  }
  return r;
}

// Copies a and, wherever a word of a can end, adds a way back to the start for the next round. No
// empty word is added: it is accepted only if a accepts it.
Automaton_ptr automaton_kleene_plus(AutomataManager_ptr m, Automaton_ptr a)
{
  Automaton_ptr c = Automaton_create_empty(m);
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  Builder bl(m, c);
  bl.set_final(bl.c_init(), init_of(a)->final);
  ca->type = ABSTRACT_AUTOMATON(a)->type;
  // Completeness carries over because the copy keeps all transitions of a, and the added ones only
  // cover letters that were covered already.
  c->complete = a->complete;
  bl.map_to(init_of(a), bl.c_init());
  bl.stack.push_back(init_of(a));
  while (!bl.stack.empty()) {
    AutomataLoc_ptr l = bl.stack.back();
    bl.stack.pop_back();
    AutomataLoc_ptr lp = bl.image(a, l);
    for_each_transition(l, [&](AutomataTransition_ptr t) {
      bl.copy_transition(a, t, lp);
      if (t->end_location->final) {
        // The way back carries the same label as the copied transition: the letter either ends the
        // whole word or ends one round. For a = p the start gets p to the final location and p to
        // itself. Two transitions on one letter are what makes the result nondeterministic.
        bl.add_transition(lp, bl.c_init(), AutomataLabel_copy(t->label));
        lp->type = AUTOMATA_NONDETERMINISTIC;
        ca->type = AUTOMATA_NONDETERMINISTIC;
      }
    });
  }
  return c;
}

// The plus with the empty word added. Making the plus' initial location
// final is enough only when no transition enters it; otherwise words that
// merely return to it would be accepted, so the empty word is joined by a
// union (which starts from a fresh initial location).
Automaton_ptr automaton_kleene_star(AutomataManager_ptr m, Automaton_ptr a)
{
  Automaton_ptr plus = Automaton_kleene_plus(m, a);
  AutomataLoc_ptr init = init_of(plus);
  // The plus adds a transition into its initial location for each one that reaches a final
  // location of a. The shortcut below thus applies only when no word of one or more letters is
  // accepted.
  bool entered = false;
  for_each_location(plus, [&](AutomataLoc_ptr l) {
    for_each_transition(l, [&](AutomataTransition_ptr t) { entered = entered || t->end_location == init; });
  });
  if (!entered) {
    Automaton_set_location_final(plus, init, true);
    return plus;
  }
  Automaton_ptr eps = Automaton_create_empty_word(m);
  Automaton_ptr res = Automaton_union(m, eps, plus);
  Automaton_destroy(eps);
  Automaton_destroy(plus);
  return res;
}

// Like concatenation, but the last letter of the word from a is also the first letter of the word
// from b. With a = p and b = q the result accepts the one-letter words satisfying p & q.
Automaton_ptr automaton_fusion(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  if (a == b) {
    Automaton_ptr copy = copy_automaton(m, b);
    Automaton_ptr res = Automaton_fusion(m, a, copy);
    Automaton_destroy(copy);
    return res;
  }
  Automaton_ptr c = Automaton_create_empty(m);
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  Builder bl(m, c);
  bl.set_final(bl.c_init(), init_of(a)->final);
  bl.two_operand_flags(a, b);
  bl.map_to(init_of(a), bl.c_init());
  // Done before a is pushed, because it drains the shared stack as locations of b, and because the
  // loop needs images for the targets of b's initial transitions.
  bl.copy_from_initial(b, false);
  AutomataLoc_ptr b_init = init_of(b);
  AutomataAlgoChooser_ptr ch = AutomataAlgoChooser_create();
  // The initial location of b takes part in every choice below, so it is given to the chooser once
  // and each choice then names only the transition of a.
  AutomataAlgoChooser_set_permanent_location(ch, m, b_init);
  bl.stack.push_back(init_of(a));
  while (!bl.stack.empty()) {
    AutomataLoc_ptr l = bl.stack.back();
    bl.stack.pop_back();
    AutomataLoc_ptr lp = bl.image(a, l);
    // No location of a accepts in the result, not even a final one: the word has to finish in b
    // after at least the shared letter.
    bl.set_final(lp, false);
    for_each_transition(l, [&](AutomataTransition_ptr t) {
      // The transition is copied even when it ends a word of a, because a longer word of a may go
      // on from there. Where nothing useful follows, the pruning at the end removes it.
      bl.copy_transition(a, t, lp);
      if (!t->end_location->final) return;
      const int algo = AutomataAlgoChooser_choose_from_trans(ch, m, t);
      if (algo == AUTOMATA_ALGO_COMBINE) {
        // The shared letter must satisfy both labels, so the new transition skips the start of b
        // and goes straight to where b is after its first letter.
        for_each_transition(b_init, [&](AutomataTransition_ptr u) {
          AutomataLabel_ptr both = AutomataLabel_intersection(t->label, u->label);
          if (AutomataLabel_is_sat(both)) bl.add_transition(lp, bl.image(b, u->end_location), both);
          else AutomataLabel_destroy(both);
        });
      } else if (algo == AUTOMATA_ALGO_ENUMERATE) {
        // Same result letter by letter: each letter that fits both transitions gets one of its
        // own. The support belongs to the chooser and is replaced by later choices, so it is used
        // at once.
        Set_t letters = AutomataManager_get_alphabet(m, AutomataAlgoChooser_get_last_support(ch));
        SET_FOREACH(letters, li) {
          node_ptr letter = (node_ptr)Set_GetMember(letters, li);
          if (!AutomataLabel_is_model(t->label, letter)) continue;
          for_each_transition(b_init, [&](AutomataTransition_ptr u) {
            if (AutomataLabel_is_model(u->label, letter)) {
              bl.add_transition(lp, bl.image(b, u->end_location), label_of(m, ca->label_type, letter));
            }
          });
        }
        Set_ReleaseSet(letters);
      } else {
        AutomataAlgoChooser_destroy(ch);
        automata_error_unknown_algorithm_type(errors_of(m), algo);
      }
    });
    bl.upkeep(lp);
  }
  AutomataAlgoChooser_destroy(ch);
  // Copies of a's final locations no longer accept, and often lead nowhere, so the result is
  // pruned into a new automaton and the unpruned one is freed.
  Automaton_ptr res = Automaton_prune_non_accepting_paths(m, c);
  Automaton_destroy(c);
  return res;
}
