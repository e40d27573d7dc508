// Test fixture for the automata package: an environment, a decision-diagram
// manager with a small BDD encoding of boolean names (a, b, c, ... each one
// BDD variable), an automata manager over it, and an explicit oracle that
// runs automata on words letter by letter.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../node/pkg_test_env.h"
#include "bdd/ddk.h"
#include "tarvo/core/automata/AutomataLoc.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/automata/labels/AutomataBddEncoding.h"
#include "tarvo/core/automata/labels/AutomataLabel.h"

// A word: letter i assigns bit k to the k-th name of the alphabet.
using Word = std::vector<int>;

class AutomataTest : public ::testing::Test {
 protected:
  AutomataTest();
  ~AutomataTest() override;

  node_ptr var(const char* name) const { return t_.atom(name); }
  node_ptr a() const { return var("a"); }
  node_ptr b() const { return var("b"); }
  node_ptr c() const { return var("c"); }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) const { return t_.find(type, l, r); }
  node_ptr tt() const { return t_.find(TRUEEXP); }
  node_ptr ff() const { return t_.find(FALSEEXP); }

  // The letter's expression over the first `names` names.
  node_ptr letter_expr(int letter, int names) const;
  // Whether the automaton accepts the word (letters over `names` names).
  bool accepts(Automaton_ptr au, const Word& w, int names = 2) const;
  // Every word of length at most max_len over `names` names.
  static std::vector<Word> all_words(int max_len, int names = 2);
  // An automaton from a location count, final flags and (from, to, label)
  // triples with 1-based ids; location 1 is the initial one.
  struct Edge {
    int from, to;
    node_ptr label;
  };
  Automaton_ptr build(int locations, const std::vector<int>& finals, const std::vector<Edge>& edges) const;

  PkgTestEnv t_;
  DdkManager* dd_ = nullptr;
  AutomataBddEncoding_TAG enc_{};
  AutomataManager_ptr m_ = nullptr;
  std::map<std::string, int> vars_;
  int baseline_refs_ = 0;
};
