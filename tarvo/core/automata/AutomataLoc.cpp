// Locations, named locations, transitions and the algorithm chooser.
#include "tarvo/core/automata/AutomataLoc.h"

#include <cmath>
#include <cstring>

#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/automata/labels/AutomataBddEncoding.h"
#include "tarvo/core/automata/labels/AutomataLabel.h"
#include "tarvo/core/automata/utils/AutomataContainers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Implements automaton locations with their outgoing labelled transitions, and the choice between
// enumerating letters and combining labels. A location owns its transitions and each transition
// owns its label, but end locations are only referenced. Creating a transition updates the count
// and, with keep_support, the support set; the type and complete flags are cached answers that
// stay as they are until an update function or setter is called. The chooser gathers the support
// of the locations or transition at hand, joined with that of an optional permanent location, and
// weighs the number of letters against the number of label pairs.
void loc_finalize(Object_ptr object, void*)
{
  automata_loc_deinit(AUTOMATA_LOC(object));
  MMfree(object);
}

// Frees the name first, while the block holding its pointer still exists, then tears down the base
// part as for a plain location.
void named_loc_finalize(Object_ptr object, void*)
{
  AutomataNamedLoc_ptr self = AUTOMATA_NAMED_LOC(object);
  if (self->name != nullptr) MMfree(self->name);
  automata_loc_deinit(AUTOMATA_LOC(object));
  MMfree(object);
}

// Callers must store the result in place of the set they passed as into. The set obtained from the
// label is released here, once it has been joined.
Set_t add_support(Set_t into, AutomataLabel_ptr label)
{
  Set_t s = AutomataLabel_get_support(label);
  into = Set_Union(into, s);
  Set_ReleaseSet(s);
  return into;
}

}  // namespace

// --------------------------------------------------------------- locations

void automata_loc_init(AutomataLoc_ptr self, int label_type, bool keep_support)
{
  object_init(OBJECT(self));
  // A named location replaces this finalizer after init, because this one does not free a name.
  self->finalize = loc_finalize;
  self->id = -1;
  self->final = false;
  self->type = AUTOMATA_DETERMINISTIC;
  self->label_type = label_type;
  self->complete = false;
  self->transitions_count = 0;
  self->transitions = Slist_create();
  self->keep_support = keep_support;
  self->support = nullptr;
}

void automata_loc_deinit(AutomataLoc_ptr self)
{
  // Reset pops from the list, so it has to run before the list is destroyed; it also frees the
  // labels along with their transitions.
  AutomataLoc_reset_transitions(self);
  Slist_destroy(self->transitions);
  if (self->support != nullptr) Set_ReleaseSet(self->support);
  object_deinit(OBJECT(self));
}

AutomataLoc_ptr AutomataLoc_create(int label_type, bool keep_support)
{
  auto* self = (AutomataLoc_ptr)MMalloc(sizeof(AutomataLoc_TAG));
  automata_loc_init(self, label_type, keep_support);
  return self;
}

AutomataLoc_ptr AutomataLoc_create_from_manager(AutomataManager_ptr manager)
{
  return AutomataLoc_create(AutomataManager_get_label_type(manager), AutomataManager_is_keep_support_set_in_location(manager));
}

// Gives a new location with id -1 and no transitions. At most the final flag is taken from self;
// the label type and support policy come from the arguments.
AutomataLoc_ptr AutomataLoc_copy(AutomataLoc_ptr self, bool copy_final, int label_type, bool keep_support)
{
  AutomataLoc_ptr copy = AutomataLoc_create(label_type, keep_support);
  if (copy_final) copy->final = self->final;
  return copy;
}

void AutomataLoc_destroy(AutomataLoc_ptr self) { Object_destroy(OBJECT(self), nullptr); }

int AutomataLoc_get_id(AutomataLoc_ptr self) { return self->id; }
void AutomataLoc_set_id(AutomataLoc_ptr self, int id) { self->id = id; }
bool AutomataLoc_is_final(AutomataLoc_ptr self) { return self->final; }
void AutomataLoc_set_final(AutomataLoc_ptr self, bool final) { self->final = final; }
int AutomataLoc_get_type(AutomataLoc_ptr self) { return self->type; }
void AutomataLoc_set_type(AutomataLoc_ptr self, int type) { self->type = type; }
bool AutomataLoc_is_complete(AutomataLoc_ptr self) { return self->complete; }
void AutomataLoc_set_is_complete(AutomataLoc_ptr self, bool complete) { self->complete = complete; }
int AutomataLoc_get_transitions_count(AutomataLoc_ptr self) { return self->transitions_count; }
// Hands out the location's own list. Adding or removing elements through it bypasses
// transitions_count and the support set, and merging duplicates destroys this list and installs
// another.
Slist_ptr AutomataLoc_get_transitions(AutomataLoc_ptr self) { return self->transitions; }

// The label passes to the new transition and is destroyed with it, so the caller must not free it
// afterwards. Its type has to match the label type of the from location.
AutomataTransition_ptr AutomataLoc_create_transition(AutomataLoc_ptr from, AutomataLoc_ptr to, AutomataLabel_ptr label,
                                                     ErrorMgr_ptr errors)
{
  if (AutomataLabel_get_label_type(label) != from->label_type) {
    automata_error_wrong_label_type(errors, from->label_type, AutomataLabel_get_label_type(label));
  }
  AutomataTransition_ptr t = AutomataTransition_create_from_location_label(to, label);
  // Extended at each creation because AutomataLoc_get_support_set returns this set without
  // visiting the transitions when keep_support is on.
  if (from->keep_support) from->support = add_support(from->support, label);
  Slist_push(from->transitions, t);
  ++from->transitions_count;
  return t;
}

void AutomataLoc_reset_transitions(AutomataLoc_ptr self)
{
  while (!Slist_is_empty(self->transitions)) AutomataTransition_destroy((AutomataTransition_ptr)Slist_pop(self->transitions));
  self->transitions_count = 0;
}

// Leaves at most one transition per end location by joining labels. For example, a to X, b to Y
// and c to X become (a or c) to X and b to Y, with a count of 2. Each popped transition is
// compared with those already kept, so the work grows with the square of the count in the worst
// case.
void AutomataLoc_merge_duplicates(AutomataLoc_ptr self)
{
  Slist_ptr kept = Slist_create();
  int count = 0;
  while (!Slist_is_empty(self->transitions)) {
    auto t = (AutomataTransition_ptr)Slist_pop(self->transitions);
    AutomataTransition_ptr same = nullptr;
    for (Siter i = Slist_first(kept); !Siter_is_end(i); i = Siter_next(i)) {
      auto k = (AutomataTransition_ptr)Siter_element(i);
      // Compared by pointer: two named locations with equal names are still different ends.
      if (k->end_location == t->end_location) {
        same = k;
        break;
      }
    }
    if (same == nullptr) {
      Slist_push(kept, t);
      ++count;
    } else {
      // The union is built while both operands are alive; only then is the kept label replaced and
      // t destroyed with its own label.
      AutomataLabel_ptr u = AutomataLabel_union(same->label, t->label);
      AutomataLabel_destroy(same->label);
      same->label = u;
      AutomataTransition_destroy(t);
    }
  }
  Slist_destroy(self->transitions);
  self->transitions = kept;
  self->transitions_count = count;
}

// Returns 1 when two transitions can fire on the same letter, else 0. End locations are not looked
// at, so two overlapping labels into the same location also count as nondeterministic unless they
// were merged before.
int AutomataLoc_update_type(AutomataLoc_ptr self)
{
  for (Siter i = Slist_first(self->transitions); !Siter_is_end(i); i = Siter_next(i)) {
    auto a = (AutomataTransition_ptr)Siter_element(i);
    // Starting after i tests each pair once and never a transition against itself; with fewer than
    // two transitions the location is deterministic.
    for (Siter j = Siter_next(i); !Siter_is_end(j); j = Siter_next(j)) {
      auto b = (AutomataTransition_ptr)Siter_element(j);
      AutomataLabel_ptr both = AutomataLabel_intersection(a->label, b->label);
      const bool sat = AutomataLabel_is_sat(both);
      AutomataLabel_destroy(both);
      if (sat) {
        self->type = AUTOMATA_NONDETERMINISTIC;
        return 1;
      }
    }
  }
  self->type = AUTOMATA_DETERMINISTIC;
  return 0;
}

// Sends the letters that no transition covers to sink and returns whether a transition was added.
// With labels p&q and p&!q the covered part is p, so a transition labelled !p is created. The
// encoding must be given when the location has no transitions, as the true label is built from it.
bool AutomataLoc_update_is_complete(AutomataLoc_ptr self, AutomataLoc_ptr sink, AutomataBddEncoding_ptr enc)
{
  bool added = false;
  ErrorMgr_ptr errors = enc != nullptr ? ErrorMgr_of(enc->env) : nullptr;
  if (self->transitions_count > 0) {
    AutomataLabel_ptr covered = nullptr;
    for (Siter i = Slist_first(self->transitions); !Siter_is_end(i); i = Siter_next(i)) {
      auto t = (AutomataTransition_ptr)Siter_element(i);
      if (covered == nullptr) {
        // A copy, since covered is destroyed below while the transition keeps its own label.
        covered = AutomataLabel_copy(t->label);
      } else {
        AutomataLabel_ptr u = AutomataLabel_union(covered, t->label);
        AutomataLabel_destroy(covered);
        covered = u;
      }
    }
    AutomataLabel_ptr rest = AutomataLabel_complement(covered);
    AutomataLabel_destroy(covered);
    if (AutomataLabel_is_sat(rest)) {
      // The new transition takes over rest, which is why it is destroyed only in the other branch.
      AutomataLoc_create_transition(self, sink, rest, errors);
      added = true;
    } else {
      AutomataLabel_destroy(rest);
    }
  } else if (self != sink) {
    ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(enc->env, ENV_EXPR_MANAGER);
    AutomataLoc_create_transition(self, sink,
                                  automata_create_label_from_expr(self->label_type, enc, ExprMgr_true(em)), errors);
    added = true;
  }
  self->complete = true;
  return added;
}

// The returned set belongs to the location and must not be released by the caller. Without
// keep_support each call releases the previous result and rebuilds it from the current
// transitions, so an earlier pointer should not be kept across calls.
Set_t AutomataLoc_get_support_set(AutomataLoc_ptr self)
{
  if (self->keep_support) return self->support;
  if (self->support != nullptr) Set_ReleaseSet(self->support);
  self->support = Set_MakeEmpty();
  for (Siter i = Slist_first(self->transitions); !Siter_is_end(i); i = Siter_next(i)) {
    self->support = add_support(self->support, ((AutomataTransition_ptr)Siter_element(i))->label);
  }
  return self->support;
}

// ---------------------------------------------------------- named locations

AutomataNamedLoc_ptr AutomataNamedLoc_create(int label_type, bool keep_support)
{
  auto* self = (AutomataNamedLoc_ptr)MMalloc(sizeof(AutomataNamedLoc_TAG));
  automata_loc_init(AUTOMATA_LOC(self), label_type, keep_support);
  // Must follow automata_loc_init, which installs the finalizer of plain locations.
  self->finalize = named_loc_finalize;
  self->name = nullptr;
  return self;
}

AutomataNamedLoc_ptr AutomataNamedLoc_create_from_manager(AutomataManager_ptr manager)
{
  return AutomataNamedLoc_create(AutomataManager_get_label_type(manager), AutomataManager_is_keep_support_set_in_location(manager));
}

AutomataNamedLoc_ptr AutomataNamedLoc_create_and_add_to_automaton(AutomataManager_ptr manager,
                                                                  AbstractAutomaton_ptr automaton, bool final,
                                                                  const char* name)
{
  AutomataNamedLoc_ptr self = AutomataNamedLoc_create_from_manager(manager);
  AUTOMATA_LOC(self)->final = final;
  AutomataNamedLoc_set_name(self, name);
  // Added only after the final flag and name are set, so the automaton receives a fully described
  // location.
  AbstractAutomaton_add_location(automaton, AUTOMATA_LOC(self));
  return self;
}

void AutomataNamedLoc_set_name(AutomataNamedLoc_ptr self, const char* name)
{
  if (self->name != nullptr) MMfree(self->name);
  self->name = name != nullptr ? util_strsav(name) : nullptr;
}
const char* AutomataNamedLoc_get_name(AutomataNamedLoc_ptr self) { return self->name; }
bool AutomataNamedLoc_have_same_name(AutomataNamedLoc_ptr self, AutomataNamedLoc_ptr other)
{
  // Two unnamed locations count as equal and a named one never equals an unnamed one; this also
  // keeps null away from strcmp.
  if (self->name == nullptr || other->name == nullptr) return self->name == other->name;
  return strcmp(self->name, other->name) == 0;
}
void AutomataNamedLoc_destroy(AutomataNamedLoc_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// ------------------------------------------------------------- transitions

AutomataTransition_ptr AutomataTransition_create(void) { return AutomataTransition_create_from_location_label(nullptr, nullptr); }
// Stores both pointers as given; the label is owned from here on, the end location is not.
AutomataTransition_ptr AutomataTransition_create_from_location_label(AutomataLoc_ptr end, AutomataLabel_ptr label)
{
  auto* self = ALLOC(AutomataTransition_TAG, 1);
  self->end_location = end;
  self->label = label;
  return self;
}
void AutomataTransition_destroy(AutomataTransition_ptr self)
{
  if (self->label != nullptr) AutomataLabel_destroy(self->label);
  MMfree(self);
}
AutomataLoc_ptr AutomataTransition_get_end_location(AutomataTransition_ptr self) { return self->end_location; }
void AutomataTransition_set_end_location(AutomataTransition_ptr self, AutomataLoc_ptr end) { self->end_location = end; }
AutomataLabel_ptr AutomataTransition_get_label(AutomataTransition_ptr self) { return self->label; }
// Only the pointer changes: the earlier label is not destroyed here and remains the caller's
// concern.
void AutomataTransition_set_label(AutomataTransition_ptr self, AutomataLabel_ptr label) { self->label = label; }

// ----------------------------------------------------------------- chooser

AutomataAlgoChooser_ptr AutomataAlgoChooser_create(void)
{
  auto* self = ALLOC(AutomataAlgoChooser, 1);
  self->permanent = 0;
  self->permanent_transitions_count = 0;
  self->permanent_support = nullptr;
  self->last_support = nullptr;
  return self;
}

// The permanent support is borrowed from its location, so only last_support is released.
void AutomataAlgoChooser_destroy(AutomataAlgoChooser_ptr self)
{
  if (self->last_support != nullptr) Set_ReleaseSet(self->last_support);
  MMfree(self);
}

namespace {

// The other algorithm types return from decide before the support is read, so collecting it is
// skipped for them.
bool computes_support(AutomataManager_ptr m)
{
  const int type = AutomataManager_get_algorithm_type(m);
  return type == AUTOMATA_ALGO_ENUMERATE || type == AUTOMATA_ALGO_CHOOSE;
}

// Begins a new choice: the previous result is dropped and the permanent support, if set, is joined
// in before the locations or transition at hand.
void start_support(AutomataAlgoChooser_ptr self)
{
  if (self->last_support != nullptr) Set_ReleaseSet(self->last_support);
  self->last_support = Set_MakeEmpty();
  if (self->permanent) self->last_support = Set_Union(self->last_support, self->permanent_support);
}

void add_loc_support(AutomataAlgoChooser_ptr self, AutomataLoc_ptr l)
{
  // No release here, unlike in add_support, because the location still owns the set.
  self->last_support = Set_Union(self->last_support, AutomataLoc_get_support_set(l));
}

// Enumerating costs 2^|support| letters, combining about n*n label pairs.
int decide(AutomataAlgoChooser_ptr self, AutomataManager_ptr m, int n)
{
  const int type = AutomataManager_get_algorithm_type(m);
  if (type != AUTOMATA_ALGO_CHOOSE) return type;
  // With a non-empty permanent support the caller's count is replaced: 3 permanent transitions
  // give n = 4, whatever was passed in.
  if (self->permanent && !Set_IsEmpty(self->permanent_support)) n = self->permanent_transitions_count + 1;
  // Computed as a double, since a large support would overflow an integer power.
  const double letters = std::pow(2.0, (double)Set_GiveCardinality(self->last_support));
  // With n = 2 there are 4 pairs: a support of 3 gives 8 letters and selects combining, while a
  // support of 2 gives 4 letters, and the tie goes to enumerating.
  return letters > (double)n * (double)n ? AUTOMATA_ALGO_COMBINE : AUTOMATA_ALGO_ENUMERATE;
}

}  // namespace

// Has no effect for algorithm types that need no support. The set is borrowed and the count is a
// snapshot, so the location must outlive its use here, and transitions added later are not
// counted.
void AutomataAlgoChooser_set_permanent_location(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                                AutomataLoc_ptr location)
{
  if (!computes_support(manager)) return;
  self->permanent = 1;
  self->permanent_support = AutomataLoc_get_support_set(location);
  self->permanent_transitions_count = location->transitions_count;
}

int AutomataAlgoChooser_choose_from_location_couple(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                                    AutomataLoc_ptr loc1, AutomataLoc_ptr loc2)
{
  if (computes_support(manager)) {
    start_support(self);
    add_loc_support(self, loc1);
    add_loc_support(self, loc2);
  }
  return decide(self, manager, loc1->transitions_count + loc2->transitions_count);
}

int AutomataAlgoChooser_choose_from_trans(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                          AutomataTransition_ptr transition)
{
  if (computes_support(manager)) {
    start_support(self);
    self->last_support = add_support(self->last_support, transition->label);
  }
  // With n = 1 and no permanent location, a non-empty support gives at least 2 letters and selects
  // combining in choose mode; an empty one gives 1 letter and selects enumerating.
  return decide(self, manager, 1);
}

// Sums the transitions of all locations in the set. In choose mode an empty set without permanent
// location gives 1 letter against 0 pairs, hence combining.
int AutomataAlgoChooser_choose_from_location_set(AutomataAlgoChooser_ptr self, AutomataManager_ptr manager,
                                                 void* location_set)
{
  auto* set = (AutomataLocSet_ptr)location_set;
  int n = 0;
  if (computes_support(manager)) start_support(self);
  SET_FOREACH(set->locations, it) {
    auto l = (AutomataLoc_ptr)Set_GetMember(set->locations, it);
    if (computes_support(manager)) add_loc_support(self, l);
    n += l->transitions_count;
  }
  return decide(self, manager, n);
}

// The set stays owned by the chooser and is released by the next choice that collects support. It
// is null before the first such choice.
Set_t AutomataAlgoChooser_get_last_support(AutomataAlgoChooser_ptr self) { return self->last_support; }
