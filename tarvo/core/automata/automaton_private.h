// Steps shared by the automaton operations: building the result C from
// operands through a location map, copying transitions and reachable parts,
// and the upkeep of type and completeness of each result location. Private
// to the automata package.
#pragma once

#include <vector>

#include "tarvo/core/automata/AutomataLoc.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/automata/labels/AutomataBddEncoding.h"
#include "tarvo/core/automata/labels/AutomataLabel.h"
#include "tarvo/core/automata/utils/AutomataContainers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/wff/ExprMgr.h"

// The implementations of Automaton's operation slots.
void automaton_new_transition(AutomataManager_ptr manager, Automaton_ptr self, int from_id, int to_id, node_ptr expr);
Automaton_ptr automaton_union(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr automaton_intersection(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr automaton_and(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr automaton_concatenation(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr automaton_concatenation_n_times(AutomataManager_ptr manager, Automaton_ptr a, int n);
Automaton_ptr automaton_kleene_star(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_kleene_plus(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_fusion(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr automaton_reverse(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_complement(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_difference(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
bool automaton_containment(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
Automaton_ptr automaton_determinize(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_minimize(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_nfa_reduction(AutomataManager_ptr manager, Automaton_ptr a);
bool automaton_equals(AutomataManager_ptr manager, Automaton_ptr a, Automaton_ptr b);
bool automaton_emptyness_check(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_prune(AutomataManager_ptr manager, Automaton_ptr a);
Automaton_ptr automaton_prune_non_accepting_paths(AutomataManager_ptr manager, Automaton_ptr a);
[[noreturn]] node_ptr automaton_automa2sere(AutomataManager_ptr manager, Automaton_ptr a);
[[noreturn]] node_ptr automaton_automaton2smv(AutomataManager_ptr manager, Automaton_ptr a);

// The text and dot printers of Automaton (its print slots).
void automata_automaton_print(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream);
void automata_automaton_print_dot(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream);

namespace automata_detail {

inline TarvoEnv_ptr env_of(AutomataManager_ptr m) { return EnvObject_get_environment(ENV_OBJECT(m)); }
inline ErrorMgr_ptr errors_of(AutomataManager_ptr m) { return ErrorMgr_of(env_of(m)); }
inline ExprMgr_ptr exprs_of(AutomataManager_ptr m)
{
  return (ExprMgr_ptr)TarvoEnv_get_value(env_of(m), ENV_EXPR_MANAGER);
}
inline AutomataLabel_ptr label_of(AutomataManager_ptr m, int label_type, node_ptr e)
{
  return automata_create_label_from_expr(label_type, m->bdd_enc, e);
}
inline AutomataLabel_ptr true_label(AutomataManager_ptr m, int label_type)
{
  return label_of(m, label_type, ExprMgr_true(exprs_of(m)));
}
inline AutomataLoc_ptr init_of(Automaton_ptr a) { return Automaton_get_unique_init_loc(a); }

template <typename F>
void for_each_transition(AutomataLoc_ptr l, F&& f)
{
  for (Siter i = Slist_first(l->transitions); !Siter_is_end(i); i = Siter_next(i)) {
    f((AutomataTransition_ptr)Siter_element(i));
  }
}

template <typename F>
void for_each_location(Automaton_ptr a, F&& f)
{
  for (Siter i = Slist_first(ABSTRACT_AUTOMATON(a)->locations); !Siter_is_end(i); i = Siter_next(i)) {
    f((AutomataLoc_ptr)Siter_element(i));
  }
}

// The result of one operation and its location map.
struct Builder {
  AutomataManager_ptr m;
  Automaton_ptr c;
  AutomataLocHash_ptr map;
  std::vector<AutomataLoc_ptr> stack;

  Builder(AutomataManager_ptr manager, Automaton_ptr result);
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  AutomataLoc_ptr c_init() const { return init_of(c); }
  void add_location(AutomataLoc_ptr l) { AbstractAutomaton_add_location(ABSTRACT_AUTOMATON(c), l); }
  AutomataLoc_ptr new_location(bool final);
  void add_transition(AutomataLoc_ptr from, AutomataLoc_ptr to, AutomataLabel_ptr label);
  void set_final(AutomataLoc_ptr l, bool final) { Automaton_set_location_final(c, l, final); }

  bool has_image(AutomataLoc_ptr l) { return AutomataLocHash_has_key(map, l); }
  void map_to(AutomataLoc_ptr l, AutomataLoc_ptr image) { AutomataLocHash_insert(map, l, image); }
  // The image of an operand location (x is its automaton); *created tells
  // whether the image is new for l.
  AutomataLoc_ptr image(Automaton_ptr x, AutomataLoc_ptr l, bool* created = nullptr);
  // Copies (l, m, label) to l's image lp, giving m an image when it has none.
  void copy_transition(Automaton_ptr x, AutomataTransition_ptr t, AutomataLoc_ptr lp);
  // Copies everything reachable from l.
  void copy_reachable(Automaton_ptr x, AutomataLoc_ptr l);
  void drain(Automaton_ptr x);
  // Copies what is reachable from x's initial location; in the first mode
  // also adds the initial transitions to C's initial location.
  void copy_from_initial(Automaton_ptr x, bool first_mode);
  // Type and completeness bookkeeping of a result location.
  void upkeep(AutomataLoc_ptr l);
  // The two-operand flags of C.
  void two_operand_flags(Automaton_ptr a, Automaton_ptr b);
  // A sink not yet added (TRUE self-loop).
  AutomataLoc_ptr make_sink();
};

// A copy of everything reachable from a's initial location.
Automaton_ptr copy_automaton(AutomataManager_ptr m, Automaton_ptr a);

}  // namespace automata_detail
