// Shared fixture of the circuit tests: an environment with streams, options
// and the error manager, a circuit manager, random formula generation with an
// independent expression tree, and 64-way bit-parallel evaluation of both the
// tree and the circuit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tarvo/core/rbc/rbc.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// What `write` prints on the stream it is given.
std::string capture(const std::function<void(FILE*)>& write);

struct RbcFixtureEnv {
  RbcFixtureEnv();
  ~RbcFixtureEnv();
  RbcFixtureEnv(const RbcFixtureEnv&) = delete;
  RbcFixtureEnv& operator=(const RbcFixtureEnv&) = delete;

  RbcNode var(int i) { return Rbc_GetIthVar(mgr, i); }
  RbcNode one() { return Rbc_GetOne(mgr); }
  RbcNode zero() { return Rbc_GetZero(mgr); }
  RbcNode no(RbcNode f) { return Rbc_MakeNot(mgr, f); }
  RbcNode land(RbcNode a, RbcNode b) { return Rbc_MakeAnd(mgr, a, b, 0); }
  RbcNode lor(RbcNode a, RbcNode b) { return Rbc_MakeOr(mgr, a, b, 0); }
  RbcNode iff(RbcNode a, RbcNode b) { return Rbc_MakeIff(mgr, a, b, 0); }
  RbcNode ite(RbcNode i, RbcNode t, RbcNode e) { return Rbc_MakeIte(mgr, i, t, e, 0); }
  // The s-expression text of f.
  std::string sexpr(RbcNode f);

  TarvoEnv_ptr env = nullptr;
  Rbc_Manager_t* mgr = nullptr;
};

// A formula as built, kept apart from the circuit so that evaluation does
// not trust the constructors.
struct Expr {
  enum Op { Var, True, False, Not, And, Or, Iff, Xor, Ite };
  Op op;
  int var;
  std::vector<int> kids;  // indices into the pool
};

struct ExprPool {
  std::vector<Expr> nodes;
  int add(Expr e) {
    nodes.push_back(std::move(e));
    return (int)nodes.size() - 1;
  }
  // Bit b of variable i's word is its value in assignment b.
  uint64_t eval(int root, const std::vector<uint64_t>& vars) const;
};

// A random formula over variables [0, nvars) with about `ops` operators;
// returns the pool index and stores the circuit built by the constructors.
int random_formula(RbcFixtureEnv& e, ExprPool& pool, std::mt19937& rng, int nvars, int ops,
                   RbcNode* out);

// Bit-parallel value of a circuit (iterative, so deep circuits are fine).
uint64_t eval_circuit(RbcNode f, const std::vector<uint64_t>& vars);

// Variable words for the assignments base .. base + 63 of n variables
// (assignment number a sets variable i to bit i of a).
std::vector<uint64_t> assignment_words(int n, uint64_t base);
