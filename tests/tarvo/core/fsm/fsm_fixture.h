// Random small models (boolean state variables, an optional three-valued
// enumeration, boolean inputs; INIT, INVAR, TRANS conjuncts, next-state
// assignments, justice and compassion) built both as expressions and as an
// explicit-state graph, the oracle of the BDD machine tests.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "../enc/enc_fixture.h"

// A random expression together with its meaning. Values: state s (bits of
// the booleans, then the enumeration value), inputs i, next state n.
struct RExpr {
  node_ptr node;
  std::function<bool(const std::vector<int>& s, const std::vector<int>& i, const std::vector<int>& n)> eval;
};

struct RandomModel {
  int nbool = 0;
  bool with_enum = false;
  int ninputs = 0;
  std::vector<node_ptr> bools, inputs;
  node_ptr e = nullptr;
  RExpr init, invar;
  std::vector<RExpr> trans;  // conjuncts (assignments included, last)
  size_t plain_trans = 0;    // conjuncts before the assignments
  std::vector<std::pair<int, RExpr>> assigns;  // next(b_k) := rhs
  std::vector<RExpr> justice;
  std::vector<std::pair<RExpr, RExpr>> compassion;
};

struct FsmFixture : EncFixture {
  node_ptr add_input(const char* name);
  // Declares and commits the variables of a random model.
  void make_model(RandomModel& m, std::mt19937& rng, int nbool, bool with_enum, int ninputs);
  RExpr random_expr(const RandomModel& m, std::mt19937& rng, int depth, bool allow_next, bool allow_input);

  // Explicit states: vectors of values (bools then the enumeration value).
  std::vector<std::vector<int>> all_states(const RandomModel& m) const;
  std::vector<std::vector<int>> all_inputs(const RandomModel& m) const;
  // The BDD of one state (over current-state variables) and of one input.
  bdd_handle state_bdd(const RandomModel& m, const std::vector<int>& s);
  bdd_handle input_bdd(const RandomModel& m, const std::vector<int>& i);
  // The states of `all_states` that lie in f (f over current-state variables).
  std::set<int> states_in(const RandomModel& m, bdd_handle f);
};
