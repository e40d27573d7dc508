// Sugar formula trees and their translation into automata with conjunctive
// branching: G builds the automaton of a formula, N the automaton of its
// negation. Negation is pushed to the leaves by duality where a dual
// construction exists, and built by complementation elsewhere.
#ifndef KAVRI_CORE_SUGAR_SUGARFORMULA_H
#define KAVRI_CORE_SUGAR_SUGARFORMULA_H

#include "kavri/core/sugar/sugarAutomaton.h"

// Operator codes of a formula node (the numbers are fixed).
enum SugarFormulaKind {
  SUGAR_NEXT = 0,
  SUGAR_ALWAYS = 1,
  SUGAR_NEVER = 2,
  SUGAR_EVENTUALLY = 3,
  SUGAR_RELEASE = 4,
  SUGAR_UNTIL = 5,
  SUGAR_UNTIL_OVERLAP = 6,
  SUGAR_BEFORE = 7,
  SUGAR_BEFORE_OVERLAP = 8,
  SUGAR_NOT = 9,
  SUGAR_AND = 10,
  SUGAR_OR = 11,
  SUGAR_IMPLIES = 12,
  SUGAR_IFF = 13,
  SUGAR_ALWAYS_SERE = 15,
  SUGAR_NEVER_SERE = 16,
  SUGAR_EVENTUALLY_SERE = 17,
  SUGAR_SUFFIX_IMPLICATION = 18,
  SUGAR_SERE_IMPLIES_OVERLAP = 19,
  SUGAR_SERE_IMPLIES_NEXT = 20,
  SUGAR_WITHIN = 22,
  SUGAR_WITHIN_OVERLAP = 23,
  SUGAR_WHILENOT = 24,
  SUGAR_WHILENOT_OVERLAP = 25,
  SUGAR_CONCAT = 27,
  SUGAR_FUSION = 28,
  SUGAR_SERE_OR = 29,
  SUGAR_SERE_AND = 30,
  SUGAR_SERE_AND_LENGTH = 31,
  SUGAR_PLUS = 32,
  SUGAR_STAR = 33,
  SUGAR_NONCONSECUTIVE = 34,
  SUGAR_GOTO = 35,
  SUGAR_ATOM = 36,
  SUGAR_TRUE = 37,
  SUGAR_FALSE = 38,
};

// The upper bound of an unbounded repetition range.
constexpr int SUGAR_INFINITY = 2147483647;

// One node of a formula tree. `left` is the first operand (a node), or the
// atom's name for SUGAR_ATOM; `right` the second operand or null. `low` and
// `high` are the step count of next and the bounds of repetitions (-1 when
// absent). `flag` is the strength of next, until and the SERE implications
// (0 weak, 1 strong, 2 a third form of the overlapping SERE implication),
// and the loop flag of atoms and constants.
struct SugarFormulaNode {
  int kind;
  void* left;
  void* right;
  int low;
  int high;
  int flag;
};

// New automata owned by the caller; null for a null formula. The tree is
// only read. Dropped operators and odd strength flags are reported on the
// output stream of the environment's stream manager.
Sugar_Automaton_ptr Sugar_AutomatonGenerate(TarvoEnv_ptr env, const SugarFormulaNode* node);
Sugar_Automaton_ptr SugarAutomatonNot(TarvoEnv_ptr env, const SugarFormulaNode* node);

#endif
