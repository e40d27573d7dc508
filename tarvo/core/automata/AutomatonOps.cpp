// Operations that change the shape of an automaton: subset construction,
// complement and the tests built on it, emptiness, reversal, minimisation,
// reduction by a simulation quotient, and pruning of unreachable locations
// and of locations from which no final location can be reached.
#include <vector>

#include "tarvo/core/automata/automaton_private.h"
#include "tarvo/core/utils/assoc.h"

using namespace automata_detail;

namespace {

void free_pairs(NodeMgr_ptr nodes, Set_t pairs)
{
  SET_FOREACH(pairs, it) NodeMgr_free_node(nodes, (node_ptr)Set_GetMember(pairs, it));
  Set_ReleaseSet(pairs);
}

}  // namespace

// Subset construction. Locations of the result stand for sets of locations
// of a (found again through the location-set hash); the empty set is the
// sink. The initial set is not entered in the hash, so a later equal set
// gets its own location.
Automaton_ptr automaton_determinize(AutomataManager_ptr m, Automaton_ptr a)
{
  TarvoEnv_ptr env = env_of(m);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  Automaton_ptr c = Automaton_create_empty(m);
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  Builder bl(m, c);
  bl.set_final(bl.c_init(), init_of(a)->final);
  // Over the manager's boolean encoding; an environment without one keys
  // the sets by their ids.
  AutomataLocSetHash_ptr hash =
      m->bool_enc != nullptr ? AutomataLocSetHash_create(m->bool_enc, ABSTRACT_AUTOMATON(a)->location_count)
                             : AutomataLocSetHash_create_over_ids(env, ABSTRACT_AUTOMATON(a)->location_count);
  struct Item {
    AutomataLocSet_ptr set;
    AutomataLoc_ptr loc;
  };
  std::vector<Item> stack;
  {
    AutomataLocSet_ptr s0 = AutomataLocSet_create(env);
    AutomataLocSet_add_element(s0, init_of(a));
    stack.push_back({s0, bl.c_init()});
  }
  // Takes the set: it is kept on the stack when new, destroyed otherwise.
  auto image = [&](AutomataLocSet_ptr s) -> AutomataLoc_ptr {
    AutomataLoc_ptr found = AutomataLocSet_is_empty(s) && ca->sink != nullptr ? ca->sink : AutomataLocSetHash_find(hash, s);
    if (found != nullptr) {
      AutomataLocSet_destroy(s);
      return found;
    }
    bool final = false;
    SET_FOREACH(s->locations, it) final = final || ((AutomataLoc_ptr)Set_GetMember(s->locations, it))->final;
    AutomataLoc_ptr n = bl.new_location(final);
    if (AutomataLocSet_is_empty(s)) AbstractAutomaton_set_sink_location(ca, n);
    AutomataLocSetHash_insert(hash, s, n);
    stack.push_back({s, n});
    return n;
  };
  auto cleanup = [&] {
    for (Item& it : stack) AutomataLocSet_destroy(it.set);
    AutomataLocSetHash_destroy(hash);
  };

  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    AutomataAlgoChooser_ptr ch = AutomataAlgoChooser_create();
    const int algo = AutomataAlgoChooser_choose_from_location_set(ch, m, it.set);
    if (algo == AUTOMATA_ALGO_COMBINE) {
      Set_t pairs = Set_MakeEmpty();
      SET_FOREACH(it.set->locations, li) {
        auto l = (AutomataLoc_ptr)Set_GetMember(it.set->locations, li);
        for_each_transition(l, [&](AutomataTransition_ptr t) {
          pairs = Set_AddMember(pairs, NodeMgr_new_node(nodes, CONS, (node_ptr)t->label, (node_ptr)t->end_location));
        });
      }
      AutomataLabelCombinator_ptr comb = automata_create_combinator(ca->label_type, m->bdd_enc);
      Set_t regions = AutomataLabelCombinator_combine(comb, pairs);
      AutomataLabelCombinator_destroy(comb);
      free_pairs(nodes, pairs);
      if (Set_IsEmpty(regions)) {
        bl.add_transition(it.loc, image(AutomataLocSet_create(env)), true_label(m, ca->label_type));
      }
      SET_FOREACH(regions, ri) {
        node_ptr r = (node_ptr)Set_GetMember(regions, ri);
        bl.add_transition(it.loc, image((AutomataLocSet_ptr)cdr(r)), (AutomataLabel_ptr)car(r));
      }
      free_pairs(nodes, regions);
    } else if (algo == AUTOMATA_ALGO_ENUMERATE) {
      Set_t letters = AutomataManager_get_alphabet(m, AutomataAlgoChooser_get_last_support(ch));
      SET_FOREACH(letters, li) {
        node_ptr letter = (node_ptr)Set_GetMember(letters, li);
        AutomataLocSet_ptr next = AutomataLocSet_create(env);
        SET_FOREACH(it.set->locations, si) {
          for_each_transition((AutomataLoc_ptr)Set_GetMember(it.set->locations, si), [&](AutomataTransition_ptr t) {
            if (AutomataLabel_is_model(t->label, letter)) AutomataLocSet_add_element(next, t->end_location);
          });
        }
        bl.add_transition(it.loc, image(next), label_of(m, ca->label_type, letter));
      }
      Set_ReleaseSet(letters);
      it.loc->type = AUTOMATA_DETERMINISTIC;
      it.loc->complete = true;
    } else {
      AutomataAlgoChooser_destroy(ch);
      AutomataLocSet_destroy(it.set);
      cleanup();
      automata_error_unknown_algorithm_type(errors_of(m), algo);
    }
    AutomataAlgoChooser_destroy(ch);
    AutomataLocSet_destroy(it.set);
  }
  cleanup();
  // Every location now has exactly one successor per letter; the flags
  // record it only where the alphabet was enumerated, the automaton keeps
  // those of its creation.
  return c;
}

// A deterministic complete automaton is complemented by swapping final and
// non-final locations. The flags are trusted only when every location is
// marked complete as well: an automaton can carry the complete flag of its
// manager without having been completed (the empty automaton does).
Automaton_ptr automaton_complement(AutomataManager_ptr m, Automaton_ptr a)
{
  bool complete = a->complete && ABSTRACT_AUTOMATON(a)->type == AUTOMATA_DETERMINISTIC;
  if (complete) {
    for_each_location(a, [&](AutomataLoc_ptr l) { complete = complete && l->complete; });
  }
  Automaton_ptr c = complete ? copy_automaton(m, a) : Automaton_determinize(m, a);
  Slist_clear(c->final_locations);
  for_each_location(c, [&](AutomataLoc_ptr l) {
    l->final = !l->final;
    if (l->final) Slist_push(c->final_locations, l);
  });
  ABSTRACT_AUTOMATON(c)->sink = nullptr;
  return c;
}

Automaton_ptr automaton_difference(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  Automaton_ptr nb = Automaton_complement(m, b);
  Automaton_ptr res = Automaton_intersection(m, a, nb);
  Automaton_destroy(nb);
  return res;
}

bool automaton_containment(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  Automaton_ptr d = Automaton_difference(m, a, b);
  const bool res = Automaton_emptyness_check(m, d);
  Automaton_destroy(d);
  return res;
}

bool automaton_equals(AutomataManager_ptr m, Automaton_ptr a, Automaton_ptr b)
{
  return Automaton_containment(m, a, b) && Automaton_containment(m, b, a);
}

// Labels are not consulted: a transition is taken to be enabled.
bool automaton_emptyness_check(AutomataManager_ptr, Automaton_ptr a)
{
  AutomataLoc_ptr init = init_of(a);
  if (init == nullptr) return true;
  if (init->final) return false;
  if (Slist_is_empty(a->final_locations)) return true;
  AutomataLocHash_ptr visited = AutomataLocHash_create();
  std::vector<AutomataLoc_ptr> stack{init};
  AutomataLocHash_insert(visited, init, init);
  bool empty = true;
  while (!stack.empty() && empty) {
    AutomataLoc_ptr l = stack.back();
    stack.pop_back();
    for_each_transition(l, [&](AutomataTransition_ptr t) {
      AutomataLoc_ptr e = t->end_location;
      if (e->final) empty = false;
      if (!AutomataLocHash_has_key(visited, e)) {
        AutomataLocHash_insert(visited, e, e);
        stack.push_back(e);
      }
    });
  }
  AutomataLocHash_destroy(visited);
  return empty;
}

// Transitions are turned around; the new initial location stands for every
// final location of a, and r0, the image of a's initial location, is final.
Automaton_ptr automaton_reverse(AutomataManager_ptr m, Automaton_ptr a)
{
  Automaton_ptr c = Automaton_create_empty(m);
  Builder bl(m, c);
  AutomataLoc_ptr a_init = init_of(a);
  bl.set_final(bl.c_init(), a_init->final);
  AutomataLoc_ptr r0 = bl.new_location(true);
  bl.map_to(a_init, r0);
  std::vector<AutomataLoc_ptr> stack{a_init};
  while (!stack.empty()) {
    AutomataLoc_ptr l = stack.back();
    stack.pop_back();
    AutomataLoc_ptr lp = bl.image(a, l);
    for_each_transition(l, [&](AutomataTransition_ptr t) {
      AutomataLoc_ptr mloc = t->end_location;
      bool created = false;
      AutomataLoc_ptr mi = bl.image(a, mloc, &created);
      if (created) stack.push_back(mloc);
      bl.add_transition(mi, lp, AutomataLabel_copy(t->label));
      if (mloc->final) {
        bl.add_transition(bl.c_init(), lp, AutomataLabel_copy(t->label));
        // Only reaching a's initial location accepts; r0 stays final.
        if (mi != r0) bl.set_final(mi, false);
      }
    });
  }
  Automaton_ptr res = Automaton_prune(m, c);
  Automaton_destroy(c);
  return res;
}

// Brzozowski: determinise the reversal twice.
Automaton_ptr automaton_minimize(AutomataManager_ptr m, Automaton_ptr a)
{
  Automaton_ptr r1 = Automaton_reverse(m, a);
  Automaton_ptr d1 = Automaton_determinize(m, r1);
  Automaton_ptr r2 = Automaton_reverse(m, d1);
  Automaton_ptr d2 = Automaton_determinize(m, r2);
  for (Automaton_ptr x : {r1, d1, r2}) Automaton_destroy(x);
  return d2;
}

namespace {

// Whether q simulates p according to what rel knows: every transition of p
// is covered by transitions of q to locations simulating its end.
bool simulates(AutomataSimRel_ptr rel, AutomataLoc_ptr q, AutomataLoc_ptr p)
{
  bool ok = true;
  for_each_transition(p, [&](AutomataTransition_ptr tp) {
    if (!ok) return;
    AutomataLabel_ptr cover = nullptr;
    bool all = false;
    for_each_transition(q, [&](AutomataTransition_ptr tq) {
      if (all || !AutomataSimRel_has_key(rel, tq->end_location, tp->end_location)) return;
      if (AutomataLabel_is_true(tq->label)) {
        all = true;
        return;
      }
      if (cover == nullptr) {
        cover = AutomataLabel_copy(tq->label);
      } else {
        AutomataLabel_ptr u = AutomataLabel_union(cover, tq->label);
        AutomataLabel_destroy(cover);
        cover = u;
      }
    });
    if (!all) ok = cover != nullptr && AutomataLabel_is_contained(tp->label, cover);
    if (cover != nullptr) AutomataLabel_destroy(cover);
  });
  return ok;
}

// The quotient by the mutual-simulation classes of a; q is recorded as
// simulating p only when every transition of p is matched by q, so related
// locations accept the same words and merging them keeps the language.
Automaton_ptr simulation_quotient(AutomataManager_ptr m, Automaton_ptr a)
{
  AbstractAutomaton_ptr aa = ABSTRACT_AUTOMATON(a);
  AutomataSimRel_ptr rel = AutomataSimRel_create(aa->location_count);
  std::vector<AutomataLoc_ptr> locs(aa->location_count, nullptr);
  for_each_location(a, [&](AutomataLoc_ptr l) { locs[l->id - 1] = l; });
  Slist_ptr dead[2] = {Slist_create(), Slist_create()};
  AutomataLoc_ptr dead_rep[2] = {nullptr, nullptr};
  for (AutomataLoc_ptr l : locs) {
    if (l->transitions_count > 0) {
      AutomataSimRel_insert(rel, l, l);
    } else {
      Slist_push(dead[l->final], l);
      if (dead_rep[l->final] == nullptr || l->id < dead_rep[l->final]->id) dead_rep[l->final] = l;
    }
  }
  for (int f = 0; f < 2; ++f) {
    if (dead_rep[f] != nullptr) AutomataSimRel_insert_bisimilar_list(rel, dead[f], dead_rep[f]);
    Slist_destroy(dead[f]);
  }
  for (bool inserted = true; inserted;) {
    inserted = false;
    for (AutomataLoc_ptr p : locs) {
      for (AutomataLoc_ptr q : locs) {
        if (p == q || p->final != q->final || AutomataSimRel_has_key(rel, q, p)) continue;
        if (simulates(rel, q, p)) {
          AutomataSimRel_insert(rel, q, p);
          inserted = true;
        }
      }
    }
  }

  Automaton_ptr c = Automaton_create_empty(m);
  Builder bl(m, c);
  AutomataLoc_ptr init_rep = AutomataSimRel_get_representative(rel, init_of(a));
  bl.map_to(init_rep, bl.c_init());
  bl.set_final(bl.c_init(), init_of(a)->final);
  Set_t reps = AutomataSimRel_get_all_rep(rel);
  // A representative's image; one made for a transition's end takes the
  // representative's type and complete flag as well.
  auto image_of = [&](AutomataLoc_ptr r, bool with_flags) {
    auto found = (AutomataLoc_ptr)AutomataLocHash_find(bl.map, r);
    if (found != nullptr) return found;
    AutomataLoc_ptr img = AutomataLoc_copy(r, true, ABSTRACT_AUTOMATON(c)->label_type, c->keep_support);
    if (with_flags) {
      img->type = r->type;
      img->complete = r->complete;
    }
    bl.add_location(img);
    bl.map_to(r, img);
    return img;
  };
  SET_FOREACH(reps, it) {
    auto r = (AutomataLoc_ptr)Set_GetMember(reps, it);
    AutomataLoc_ptr rp = image_of(r, false);
    for_each_transition(r, [&](AutomataTransition_ptr t) {
      AutomataLoc_ptr target = image_of(AutomataSimRel_get_representative(rel, t->end_location), true);
      bl.add_transition(rp, target, AutomataLabel_copy(t->label));
    });
    AutomataLoc_merge_duplicates(rp);
  }
  Set_ReleaseSet(reps);
  AutomataSimRel_destroy(rel);
  return c;
}

}  // namespace

Automaton_ptr automaton_nfa_reduction(AutomataManager_ptr m, Automaton_ptr a)
{
  switch (AutomataManager_get_reduction_algo_type(m)) {
    case AUTOMATA_REDUCE_MINIMIZE: return Automaton_minimize(m, a);
    case AUTOMATA_REDUCE_SIMULATION: return simulation_quotient(m, a);
    default: automata_error_unknown_reduction_algo_type(errors_of(m), AutomataManager_get_reduction_algo_type(m));
  }
}

Automaton_ptr automaton_prune(AutomataManager_ptr m, Automaton_ptr a) { return copy_automaton(m, a); }

// Keeps the words of a and only the locations from which a final location
// can be reached (besides the sink when completeness is kept).
Automaton_ptr automaton_prune_non_accepting_paths(AutomataManager_ptr m, Automaton_ptr a)
{
  const int count = ABSTRACT_AUTOMATON(a)->location_count;
  std::vector<char> visited(count, 0), accepting(count, 0);
  AutomataPredecessorsList_ptr preds = AutomataPredecessorsList_create(count);
  auto mark_accepting = [&](AutomataLoc_ptr from) {
    std::vector<AutomataLoc_ptr> work{from};
    accepting[from->id - 1] = 1;
    while (!work.empty()) {
      AutomataLoc_ptr x = work.back();
      work.pop_back();
      Slist_ptr ps = AutomataPredecessorsList_get_predecessor(preds, x);
      for (Siter i = Slist_first(ps); !Siter_is_end(i); i = Siter_next(i)) {
        auto p = (AutomataLoc_ptr)Siter_element(i);
        if (!accepting[p->id - 1]) {
          accepting[p->id - 1] = 1;
          work.push_back(p);
        }
      }
    }
  };
  std::vector<AutomataLoc_ptr> stack{init_of(a)};
  while (!stack.empty()) {
    AutomataLoc_ptr l = stack.back();
    stack.pop_back();
    if (visited[l->id - 1]) continue;
    visited[l->id - 1] = 1;
    if (l->final) mark_accepting(l);
    for_each_transition(l, [&](AutomataTransition_ptr t) {
      AutomataLoc_ptr e = t->end_location;
      AutomataPredecessorsList_insert(preds, e, l);
      if (!visited[e->id - 1]) stack.push_back(e);
      else if (accepting[e->id - 1] && !accepting[l->id - 1]) mark_accepting(l);
    });
  }
  AutomataPredecessorsList_destroy(preds);

  Automaton_ptr c = Automaton_create_empty(m);
  AbstractAutomaton_ptr ca = ABSTRACT_AUTOMATON(c);
  Builder bl(m, c);
  bl.set_final(bl.c_init(), init_of(a)->final);
  ca->type = ABSTRACT_AUTOMATON(a)->type;
  bl.map_to(init_of(a), bl.c_init());
  AutomataLoc_ptr sink = nullptr;
  if (AutomataManager_is_keep_complete(m)) {
    c->complete = a->complete;
    sink = bl.make_sink();
    bl.add_location(sink);
    AbstractAutomaton_set_sink_location(ca, sink);
  } else {
    c->complete = false;
  }
  if (accepting[init_of(a)->id - 1]) {
    bl.stack.push_back(init_of(a));
    while (!bl.stack.empty()) {
      AutomataLoc_ptr l = bl.stack.back();
      bl.stack.pop_back();
      AutomataLoc_ptr lp = bl.image(a, l);
      AutomataLabel_ptr kept = nullptr;
      for_each_transition(l, [&](AutomataTransition_ptr t) {
        if (!accepting[t->end_location->id - 1]) return;
        bl.copy_transition(a, t, lp);
        if (sink == nullptr) return;
        if (kept == nullptr) {
          kept = AutomataLabel_copy(t->label);
        } else {
          AutomataLabel_ptr u = AutomataLabel_union(kept, t->label);
          AutomataLabel_destroy(kept);
          kept = u;
        }
      });
      if (sink != nullptr) {
        AutomataLabel_ptr rest = kept == nullptr ? true_label(m, ca->label_type) : AutomataLabel_complement(kept);
        if (kept != nullptr) AutomataLabel_destroy(kept);
        if (AutomataLabel_is_sat(rest)) bl.add_transition(lp, sink, rest);
        else AutomataLabel_destroy(rest);
      }
    }
  }
  return c;
}
