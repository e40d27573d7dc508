/*
 * Builds and tears down the automata of the synthesis layer, and can shift observations from
 * transitions onto locations. The three object kinds follow one pattern: create allocates and runs
 * init, init runs the base init before setting its own fields, and finalize runs deinit before
 * freeing the memory. Expressions and the sink location are held as plain pointers that deinit
 * only resets, so they are not released here. The conversion walks locations, then their outgoing
 * transitions, and writes into the target locations.
 */
#include "rilm/core/synth/automata/SynthAutomaton.h"

#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

/* -------------------------------------------------------------- automaton */

SynthAutomaton_ptr SynthAutomaton_create()
{
  SynthAutomaton_ptr self = ALLOC(SynthAutomaton_TAG, 1);
  synth_automaton_init(self);
  return self;
}

void SynthAutomaton_destroy(SynthAutomaton_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void synth_automaton_init(SynthAutomaton_ptr self)
{
  abstract_automaton_init(self);
  // Assigned after the base init, so this finalizer stays in place whatever the base init stored
  // there.
  self->finalize = synth_automaton_finalize;
  self->sink_location = nullptr;
}

void synth_automaton_deinit(SynthAutomaton_ptr self)
{
  // Drops the reference only; the location itself is not destroyed through this field.
  self->sink_location = nullptr;
  abstract_automaton_deinit(self);
}

void synth_automaton_finalize(Object_ptr object, void*)
{
  synth_automaton_deinit((SynthAutomaton_ptr)object);
  // The memory goes last, because deinit still writes to the object.
  MMfree(object);
}

// Stores the pointer without adding the location to the automaton or checking that it belongs to
// it.
void SynthAutomaton_set_sink_location(SynthAutomaton_ptr self, AutomataLoc_ptr loc) { self->sink_location = loc; }
AutomataLoc_ptr SynthAutomaton_get_sink_location(SynthAutomaton_ptr self) { return self->sink_location; }

bool SynthAutomaton_convert_next_obs_to_invariant(TarvoEnv_ptr env, SynthAutomaton_ptr self)
{
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  Slist_ptr locations = AbstractAutomaton_get_location_list(self);
  for (Siter li = Slist_first(locations); !Siter_is_end(li); li = Siter_next(li)) {
    auto loc = (AutomataLoc_ptr)Siter_element(li);
    for (Siter ti = Slist_first(loc->transitions); !Siter_is_end(ti); ti = Siter_next(ti)) {
      auto t = (AutomataTransition_ptr)Siter_element(ti);
      // A transition without a label carries no observation and leaves its target's invariant as
      // it was.
      if (t->label == nullptr) continue;
      auto label = (SynthAutomatonLabel_ptr)t->label;
      // The unchecked cast requires each such target to have been created as a SynthAutomatonLoc,
      // since invar lies beyond the base structure.
      auto target = (SynthAutomatonLoc_ptr)t->end_location;
      node_ptr o = label->next_obs;
      // Observations from several incoming transitions are conjoined: with a and then b entering a
      // location that has no invariant, the first pass stores a and the second stores a and b.
      target->invar = target->invar != nullptr ? ExprMgr_and(x, target->invar, o) : o;
      // Clearing the label leaves the observation recorded only in the target's invariant.
      label->next_obs = nullptr;
    }
  }
  return true;
}

/* ------------------------------------------------------------------ label */

SynthAutomatonLabel_ptr SynthAutomatonLabel_create()
{
  SynthAutomatonLabel_ptr self = ALLOC(SynthAutomatonLabel_TAG, 1);
  synth_automaton_label_init(self);
  return self;
}

void SynthAutomatonLabel_destroy(SynthAutomatonLabel_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void synth_automaton_label_init(SynthAutomatonLabel_ptr self)
{
  automata_label_init(self);
  automata_label_set_label_type(self, 0);
  self->finalize = synth_automaton_label_finalize;
  // Redirects expression setting to the function below that rejects it; the observations go
  // through their own setters.
  self->set_expr = synth_automaton_label_set_expr;
  self->curr_obs = nullptr;
  self->next_obs = nullptr;
  self->input_obs = nullptr;
}

void synth_automaton_label_deinit(SynthAutomatonLabel_ptr self)
{
  self->curr_obs = nullptr;
  self->next_obs = nullptr;
  self->input_obs = nullptr;
  automata_label_deinit(self);
}

void synth_automaton_label_finalize(Object_ptr object, void*)
{
  synth_automaton_label_deinit((SynthAutomatonLabel_ptr)object);
  MMfree(object);
}

void synth_automaton_label_set_expr(AutomataLabel_ptr, node_ptr)
{
  fprintf(stdout, "Expression member of a Synth Label must not be set directly.");
  // Flushed first, so the message is not left in the buffer if the next line ends the process.
  fflush(stdout);
  UTILS_UNREACHABLE();
}

void SynthAutomatonLabel_set_curr_obs(SynthAutomatonLabel_ptr self, node_ptr e) { self->curr_obs = e; }
node_ptr SynthAutomatonLabel_get_curr_obs(SynthAutomatonLabel_ptr self) { return self->curr_obs; }
void SynthAutomatonLabel_set_next_obs(SynthAutomatonLabel_ptr self, node_ptr e) { self->next_obs = e; }
node_ptr SynthAutomatonLabel_get_next_obs(SynthAutomatonLabel_ptr self) { return self->next_obs; }
void SynthAutomatonLabel_set_input_obs(SynthAutomatonLabel_ptr self, node_ptr e) { self->input_obs = e; }
node_ptr SynthAutomatonLabel_get_input_obs(SynthAutomatonLabel_ptr self) { return self->input_obs; }

/* --------------------------------------------------------------- location */

SynthAutomatonLoc_ptr SynthAutomatonLoc_create()
{
  SynthAutomatonLoc_ptr self = ALLOC(SynthAutomatonLoc_TAG, 1);
  synth_automaton_loc_init(self);
  return self;
}

void SynthAutomatonLoc_destroy(SynthAutomatonLoc_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void synth_automaton_loc_init(SynthAutomatonLoc_ptr self)
{
  automata_loc_init(self, 0, false);
  self->finalize = synth_automaton_loc_finalize;
  self->invar = nullptr;
}

void synth_automaton_loc_deinit(SynthAutomatonLoc_ptr self)
{
  self->invar = nullptr;
  automata_loc_deinit(self);
}

void synth_automaton_loc_finalize(Object_ptr object, void*)
{
  synth_automaton_loc_deinit((SynthAutomatonLoc_ptr)object);
  MMfree(object);
}

// Replaces the invariant rather than conjoining, so a call after the conversion discards the
// observations gathered there.
void SynthAutomatonLoc_set_invar(SynthAutomatonLoc_ptr self, node_ptr e) { self->invar = e; }
node_ptr SynthAutomatonLoc_get_invar(SynthAutomatonLoc_ptr self) { return self->invar; }
