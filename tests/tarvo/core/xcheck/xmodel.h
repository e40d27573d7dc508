// Differential testing of the model checkers, part one: random small models
// (2 to 7 variables of boolean, range and enumerated types, inputs,
// defines, non-deterministic assignments, INIT/INVAR/TRANS constraints,
// justice and compassion) with CTL, LTL (with past operators), PSL,
// invariant and COMPUTE properties, printed as model text; and an
// explicit-state oracle that decides every property by enumerating the
// states, without any code of the checkers.
//
// Semantics kept by the oracle (those of the checkers): a position of a
// path is a state with the input of the transition that leaves it; fairness
// and atoms over inputs are read on such (state, input) pairs; CTL is fair
// CTL over the justice constraints (compassion is ignored there), and a
// CTL property holds when every fair initial state satisfies it; LTL and
// PSL hold on every path that is fair under justice and compassion; an
// invariant holds on every reachable state; COMPUTE follows the fixpoints
// of the BDD engine over fair reachable states.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace xcheck {

enum class Ty : uint8_t { Bool, Int, Enum };

// A variable; Int ranges over 0..size-1, Enum over the model's constants
// 0..size-1, Bool over 0 (FALSE) and 1 (TRUE).
struct Var {
  std::string name;
  Ty ty;
  int size;
  bool input;
};

enum class Op : uint8_t {
  Const, Var, Next, Define,
  Not, And, Or, Xor, Implies, Iff,
  Eq, Ne, Lt, Le, Gt, Ge, Plus, Minus, Mod,
  Case,  // args: c0, v0, c1, v1, ..., the last condition TRUE
  Set,   // args: the members of a non-deterministic choice
};

struct Expr;
using ExprP = std::shared_ptr<const Expr>;
struct Expr {
  Op op;
  Ty ty;
  int value = 0;  // Const: the value; Var, Next: variable index; Define: define index; Mod: divisor
  std::vector<ExprP> args;
};

struct Define {
  std::string name;
  Ty ty;
  ExprP body;
};

// Temporal formulas of every kind of property.
enum class F : uint8_t {
  Atom, True, False, Not, And, Or, Implies, Iff,
  EX, AX, EF, AF, EG, AG, EU, AU,
  X, Fut, G, U, V, Y, Z, O, H, S, T,
  // PSL operators, converted by the oracle with their standard meaning.
  Always, Never, Eventually, Next, NextStrong, Until, UntilStrong, UntilIncl, UntilStrongIncl, Before,
  BeforeStrong,
  Min, Max,
};

struct Formula;
using FormulaP = std::shared_ptr<const Formula>;
struct Formula {
  F op;
  ExprP atom;
  FormulaP a, b;
};

enum class Kind : uint8_t { Ctl, Compute, Ltl, Psl, Invar };
const char* kind_name(Kind k);

struct Property {
  Kind kind;
  FormulaP f;
};

struct Model {
  int int_size = 2, enum_size = 2;
  std::vector<Var> vars;
  std::vector<Define> defines;
  std::vector<ExprP> init_assign, next_assign;  // per variable, null when absent
  std::vector<ExprP> init, invar, trans;
  std::vector<ExprP> justice;
  std::vector<std::pair<ExprP, ExprP>> compassion;
  std::vector<Property> props;  // in the order CTL, COMPUTE, LTL, PSL, invariant

  std::string text() const;
  std::string expr_text(const ExprP& e) const;
  std::string formula_text(const FormulaP& f, Kind kind) const;
  std::string value_text(int var, int value) const;
  bool uses_inputs(const ExprP& e) const;
  bool uses_inputs(const FormulaP& f) const;
};

// Generation knobs; the defaults give the mix of the test suite.
struct GenOptions {
  int min_vars = 2, max_vars = 7;
  int max_states = 256;        // product of the state variables' domains
  int max_input_values = 4;    // product of the inputs' domains
  int ctl = 4, compute = 2, ltl = 8, psl = 3, invar = 3;
  bool constraints = true;     // INVAR and TRANS (which may make deadlocks)
  bool fairness = true;
  bool compassion = true;
};

Model generate(std::mt19937& rng, const GenOptions& opt);

// The model reduced to the cone of influence of one property: the
// variables its formula, the justice and the compassion constraints depend
// on, closed over the assignments and over the conjuncts of INIT, INVAR and
// TRANS that mention them. Variables outside the cone are left out, and so
// are the other properties: the property is the model's only one.
Model cone_model(const Model& m, size_t prop);

// A concrete path: per position the values of every variable (state and
// input, indexed like Model::vars); the input values of a position are
// those of the transition that leaves it. `loop` is the position the last
// one is followed by, or -1 for a finite path.
struct Path {
  std::vector<std::vector<int>> values;
  int loop = -1;
};

struct Oracle {
  explicit Oracle(const Model& m);
  ~Oracle();
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // Verdicts: 1 true, 0 false; COMPUTE: the number (-1 infinity, -2
  // undefined).
  int verdict(size_t prop) const;
  // A fair lasso violating an LTL or PSL property (false verdict only),
  // or an empty path.
  Path ltl_witness(size_t prop) const;

  // The verdict of AG-only checking (-ag): the formula's distributive
  // operators merged (AG AG p is AG p, AG p & AG q is AG (p & q)), then each
  // AG conjunct checked on every reachable state, fairness aside; -1 when
  // the method skips the formula (not of that form).
  int ag_only_verdict(size_t prop) const;
  // COMPUTE when the fair states are computed without the reachable states
  // (option use_reachable_states off).
  int compute_without_reachables(size_t prop) const;

  bool has_deadlock() const;  // a reachable state without any successor
  int reachable_states() const;

  // Checks of engine answers.
  bool is_path(const Path& p, std::string* why) const;  // starts initially, every step a transition
  // The lasso satisfies every justice and compassion constraint (compassion
  // only with `with_compassion`) and violates the LTL/PSL property.
  bool lasso_violates(size_t prop, const Path& p, bool with_compassion) const;
  // The finite path violates the property under the bounded semantics:
  // every infinite continuation of it violates it.
  bool finite_violates(size_t prop, const Path& p) const;
  // Whether the last state of a path can be continued forever.
  bool continues_forever(const std::vector<int>& state_values) const;
  // The last state of an invariant counterexample violates the invariant.
  bool violates_invariant(size_t prop, const std::vector<int>& state_values) const;
  // The fewest transitions from an initial state to a reachable state that
  // violates the invariant, or -1 when it holds.
  int invariant_depth(size_t prop) const;
  // The fewest transitions that reach every reachable state.
  int reach_depth() const;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace xcheck
