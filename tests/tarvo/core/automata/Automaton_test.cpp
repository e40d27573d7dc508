// Automata operations checked by meaning: on random small automata over two
// variables, every operation's language is compared with the language its
// definition gives, word by word, for all words up to length 4 (an automaton
// with at most four locations that accepts a word accepts one of length at
// most four, so emptiness is decided exactly).
#include <functional>
#include <random>
#include <string>

#include "automata_fixture.h"
#include "tarvo/core/automata/utils/AutomataContainers.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"

namespace {

class AutomatonTest : public AutomataTest {
 protected:
  node_ptr random_label(std::mt19937& rng) const
  {
    switch (rng() % 9) {
      case 0: return a();
      case 1: return op(NOT, a());
      case 2: return b();
      case 3: return op(NOT, b());
      case 4: return op(AND, a(), b());
      case 5: return op(OR, a(), op(NOT, b()));
      case 6: return op(XOR, a(), b());
      case 7: return op(AND, op(NOT, a()), op(NOT, b()));
      default: return tt();
    }
  }

  Automaton_ptr random_automaton(std::mt19937& rng) const
  {
    const int n = 1 + (int)(rng() % 4);
    std::vector<int> finals;
    for (int i = 1; i <= n; ++i) if (rng() % 3 == 0) finals.push_back(i);
    std::vector<Edge> edges;
    const int ne = (int)(rng() % 7);
    for (int k = 0; k < ne; ++k) edges.push_back({1 + (int)(rng() % n), 1 + (int)(rng() % n), random_label(rng)});
    return build(n, finals, edges);
  }

  // Every location's outgoing labels are pairwise disjoint and cover
  // everything.
  static bool is_deterministic_and_complete(Automaton_ptr au)
  {
    bool ok = true;
    Slist_ptr locs = AbstractAutomaton_get_location_list(ABSTRACT_AUTOMATON(au));
    for (Siter i = Slist_first(locs); !Siter_is_end(i); i = Siter_next(i)) {
      auto l = (AutomataLoc_ptr)Siter_element(i);
      AutomataLabel_ptr all = nullptr;
      for (Siter t = Slist_first(AutomataLoc_get_transitions(l)); !Siter_is_end(t); t = Siter_next(t)) {
        AutomataLabel_ptr lt = AutomataTransition_get_label((AutomataTransition_ptr)Siter_element(t));
        for (Siter u = Siter_next(t); !Siter_is_end(u); u = Siter_next(u)) {
          AutomataLabel_ptr both =
              AutomataLabel_intersection(lt, AutomataTransition_get_label((AutomataTransition_ptr)Siter_element(u)));
          ok = ok && !AutomataLabel_is_sat(both);
          AutomataLabel_destroy(both);
        }
        AutomataLabel_ptr u = all == nullptr ? AutomataLabel_copy(lt) : AutomataLabel_union(all, lt);
        if (all != nullptr) AutomataLabel_destroy(all);
        all = u;
      }
      ok = ok && all != nullptr && AutomataLabel_is_true(all);
      if (all != nullptr) AutomataLabel_destroy(all);
    }
    return ok;
  }

  // Compares an automaton with a language given as a predicate on words.
  template <typename Lang>
  void expect_language(Automaton_ptr au, Lang lang, const std::string& what, int max_len = 4)
  {
    for (const Word& w : all_words(max_len)) {
      ASSERT_EQ(lang(w), accepts(au, w)) << what << " on a word of length " << w.size();
    }
  }
};

TEST_F(AutomatonTest, OperationsAgreeWithTheirDefinitionsOnAllShortWords)
{
  std::mt19937 rng(7);
  const auto words4 = all_words(4);
  // Algorithm choice and the bookkeeping options must not change languages.
  struct Setup {
    int algo;
    bool keep_type, keep_complete;
  };
  const Setup setups[] = {{1, false, false}, {0, false, false}, {2, true, true}, {1, true, true}, {0, false, true}};
  int nonempty = 0;
  for (int round = 0; round < 60; ++round) {
    const Setup s = setups[round % 5];
    AutomataManager_set_algorithm_type(m_, s.algo);
    AutomataManager_set_keep_automaton_type(m_, s.keep_type);
    AutomataManager_set_keep_complete(m_, s.keep_complete);
    AutomataManager_set_reduction_algo_type(m_, round % 2);
    Automaton_ptr x = random_automaton(rng);
    Automaton_ptr y = random_automaton(rng);
    auto in_x = [&](const Word& w) { return accepts(x, w); };
    auto in_y = [&](const Word& w) { return accepts(y, w); };
    auto split_any = [&](const Word& w, auto&& f) {
      for (size_t k = 0; k <= w.size(); ++k) {
        if (f(Word(w.begin(), w.begin() + k), Word(w.begin() + k, w.end()))) return true;
      }
      return false;
    };
    // x+: some split into a non-empty sequence of words of x (words of x
    // may be empty).
    std::function<bool(const Word&)> in_plus = [&](const Word& w) {
      if (in_x(w)) return true;
      for (size_t k = 1; k < w.size(); ++k) {
        if (in_x(Word(w.begin(), w.begin() + k)) && in_plus(Word(w.begin() + k, w.end()))) return true;
      }
      return false;
    };
    const std::string ctx = "round " + std::to_string(round);

    struct Case {
      const char* name;
      Automaton_ptr result;
      std::function<bool(const Word&)> lang;
    };
    std::vector<Case> cases = {
        {"determinize", Automaton_determinize(m_, x), in_x},
        {"complement", Automaton_complement(m_, x), [&](const Word& w) { return !in_x(w); }},
        {"union", Automaton_union(m_, x, y), [&](const Word& w) { return in_x(w) || in_y(w); }},
        {"intersection", Automaton_intersection(m_, x, y), [&](const Word& w) { return in_x(w) && in_y(w); }},
        {"difference", Automaton_difference(m_, x, y), [&](const Word& w) { return in_x(w) && !in_y(w); }},
        {"concatenation", Automaton_concatenation(m_, x, y),
         [&](const Word& w) { return split_any(w, [&](const Word& u, const Word& v) { return in_x(u) && in_y(v); }); }},
        {"fusion", Automaton_fusion(m_, x, y),
         [&](const Word& w) {
           for (size_t k = 1; k <= w.size(); ++k) {
             if (in_x(Word(w.begin(), w.begin() + k)) && in_y(Word(w.begin() + k - 1, w.end()))) return true;
           }
           return false;
         }},
        {"kleene plus", Automaton_kleene_plus(m_, x), in_plus},
        {"kleene star", Automaton_kleene_star(m_, x), [&](const Word& w) { return w.empty() || in_plus(w); }},
        {"and", Automaton_and(m_, x, y),
         [&](const Word& w) {
           auto prefix_in = [&](auto&& in) {
             for (size_t k = 0; k <= w.size(); ++k) if (in(Word(w.begin(), w.begin() + k))) return true;
             return false;
           };
           return (in_x(w) && prefix_in(in_y)) || (in_y(w) && prefix_in(in_x));
         }},
        {"reverse", Automaton_reverse(m_, x), [&](const Word& w) { return in_x(Word(w.rbegin(), w.rend())); }},
        {"minimize", Automaton_minimize(m_, x), in_x},
        {"reduction", Automaton_nfa_reduction(m_, x), in_x},
        {"prune", Automaton_prune(m_, x), in_x},
        {"prune non-accepting", Automaton_prune_non_accepting_paths(m_, x), in_x},
        {"n times", Automaton_concatenation_n_times(m_, x, 1),
         [&](const Word& w) { return split_any(w, [&](const Word& u, const Word& v) { return in_x(u) && in_x(v); }); }},
        {"self fusion", Automaton_fusion(m_, x, x),
         [&](const Word& w) {
           for (size_t k = 1; k <= w.size(); ++k) {
             if (in_x(Word(w.begin(), w.begin() + k)) && in_x(Word(w.begin() + k - 1, w.end()))) return true;
           }
           return false;
         }},
    };
    for (Case& c : cases) {
      expect_language(c.result, c.lang, ctx + " " + c.name);
      if (std::string(c.name) == "determinize" || std::string(c.name) == "minimize") {
        EXPECT_TRUE(is_deterministic_and_complete(c.result)) << ctx << " " << c.name;
      }
      Automaton_destroy(c.result);
    }

    bool empty = true;
    for (const Word& w : words4) empty = empty && !in_x(w);
    nonempty += !empty;
    EXPECT_EQ(empty, Automaton_emptyness_check(m_, x)) << ctx;
    bool contained = true;
    for (const Word& w : words4) contained = contained && (!in_x(w) || in_y(w));
    EXPECT_EQ(contained, Automaton_containment(m_, x, y)) << ctx;
    EXPECT_TRUE(Automaton_containment(m_, x, x)) << ctx;
    Automaton_ptr nx = Automaton_complement(m_, x);
    Automaton_ptr nnx = Automaton_complement(m_, nx);
    EXPECT_TRUE(Automaton_equals(m_, x, nnx)) << ctx;
    Automaton_destroy(nnx);
    Automaton_destroy(nx);
    Automaton_destroy(x);
    Automaton_destroy(y);
  }
  EXPECT_GT(nonempty, 20);
}

TEST_F(AutomatonTest, ManagerDefaultsAlphabetAndChooser)
{
  EXPECT_EQ(1, AutomataManager_get_algorithm_type(m_));
  EXPECT_EQ(0, AutomataManager_get_label_type(m_));
  EXPECT_EQ(0, AutomataManager_get_reduction_algo_type(m_));
  EXPECT_TRUE(AutomataManager_is_use_sim_reduction(m_));
  EXPECT_FALSE(AutomataManager_is_keep_automaton_type(m_) || AutomataManager_is_keep_complete(m_) ||
               AutomataManager_is_keep_support_set_in_location(m_) || AutomataManager_is_minimize_automaton(m_) ||
               AutomataManager_is_use_length_abstraction(m_));

  Set_t none = Set_MakeEmpty();
  Set_t alpha0 = AutomataManager_get_alphabet(m_, none);
  ASSERT_EQ(1, Set_GiveCardinality(alpha0));
  EXPECT_EQ(TRUEEXP, node_get_type((node_ptr)Set_GetMember(alpha0, Set_GetFirstIter(alpha0))));
  Set_t three = Set_AddMember(Set_AddMember(Set_AddMember(Set_MakeEmpty(), a()), b()), c());
  Set_t alpha3 = AutomataManager_get_alphabet(m_, three);
  EXPECT_EQ(8, Set_GiveCardinality(alpha3));
  for (Set_t s : {none, alpha0, three, alpha3}) Set_ReleaseSet(s);

  // Two locations of one transition each: 2^2 > (1+1)^2 fails, so the
  // alphabet is enumerated; with three variables 8 > 4 and labels combine.
  AutomataManager_set_algorithm_type(m_, 2);
  Automaton_ptr two = build(2, {}, {{1, 2, op(AND, a(), b())}, {2, 1, a()}});
  Automaton_ptr three_vars = build(2, {}, {{1, 2, op(AND, a(), op(AND, b(), c()))}, {2, 1, a()}});
  for (auto [au, expected] : {std::pair{two, 0}, std::pair{three_vars, 1}}) {
    AutomataLoc_ptr l1 = Automaton_get_unique_init_loc(au);
    auto t = (AutomataTransition_ptr)Slist_top(AutomataLoc_get_transitions(l1));
    AutomataLoc_ptr l2 = AutomataTransition_get_end_location(t);
    AutomataAlgoChooser_ptr ch = AutomataAlgoChooser_create();
    EXPECT_EQ(expected, AutomataAlgoChooser_choose_from_location_couple(ch, m_, l1, l2));
    AutomataAlgoChooser_destroy(ch);
    Automaton_destroy(au);
  }
}

// The operations read the manager's options and call one another through
// the virtual slots, so that a derived manager or automaton steers them.
TEST_F(AutomatonTest, OverriddenSlotsSteerTheOperations)
{
  auto saved = m_->is_keep_complete;
  m_->is_keep_complete = [](AutomataManager_ptr) { return true; };
  Automaton_ptr full = Automaton_create_from_expr(m_, a());
  EXPECT_EQ(3, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(full)));
  m_->is_keep_complete = saved;
  Automaton_destroy(full);

  // Complementing a non-deterministic automaton determinises it through
  // its slot: here a determinisation that gives only the empty word, whose
  // flipped form accepts nothing (the true complement accepts the empty
  // word).
  Automaton_ptr au = build(2, {2}, {{1, 2, a()}, {1, 2, b()}});
  au->determinize_op = [](AutomataManager_ptr m, Automaton_ptr) { return Automaton_create_empty_word(m); };
  Automaton_ptr c = Automaton_complement(m_, au);
  expect_language(c, [](const Word&) { return false; }, "complement through the determinize slot");
  Automaton_destroy(c);
  Automaton_destroy(au);

  // The images of an operand's initial successors take no flags from it.
  AutomataManager_set_keep_complete(m_, true);
  AutomataManager_set_keep_automaton_type(m_, true);
  Automaton_ptr x = Automaton_create_from_expr(m_, a());
  Automaton_ptr y = Automaton_create_from_expr(m_, b());
  Automaton_ptr u = Automaton_union(m_, x, y);
  Slist_ptr finals = Automaton_get_final_locations(u);
  EXPECT_FALSE(Slist_is_empty(finals));
  for (Siter i = Slist_first(finals); !Siter_is_end(i); i = Siter_next(i)) {
    EXPECT_FALSE(AutomataLoc_is_complete((AutomataLoc_ptr)Siter_element(i)));
  }
  for (Automaton_ptr z : {x, y, u}) Automaton_destroy(z);
  AutomataManager_set_keep_complete(m_, false);
  AutomataManager_set_keep_automaton_type(m_, false);
}

TEST_F(AutomatonTest, LocationsCompleteMergeAndType)
{
  Automaton_ptr au = build(3, {}, {{1, 2, a()}, {1, 2, b()}, {1, 2, op(NOT, a())}, {2, 3, a()}});
  AutomataLoc_ptr l1 = Automaton_get_unique_init_loc(au);
  EXPECT_EQ(1, AutomataLoc_update_type(l1));
  AutomataLoc_merge_duplicates(l1);
  ASSERT_EQ(1, AutomataLoc_get_transitions_count(l1));
  auto t = (AutomataTransition_ptr)Slist_top(AutomataLoc_get_transitions(l1));
  EXPECT_TRUE(AutomataLabel_is_true(AutomataTransition_get_label(t)));
  EXPECT_EQ(0, AutomataLoc_update_type(l1));

  // Covered already: no new transition but complete; no transitions: TRUE
  // to the sink, unless it is the sink.
  AutomataLoc_ptr sink = AutomataLoc_create(0, false);
  EXPECT_FALSE(AutomataLoc_update_is_complete(l1, sink, &enc_));
  EXPECT_TRUE(AutomataLoc_is_complete(l1));
  EXPECT_EQ(1, AutomataLoc_get_transitions_count(l1));
  AutomataLoc_ptr l2 = AutomataTransition_get_end_location(t);
  EXPECT_TRUE(AutomataLoc_update_is_complete(l2, sink, &enc_));
  EXPECT_EQ(2, AutomataLoc_get_transitions_count(l2));
  EXPECT_FALSE(AutomataLoc_update_is_complete(sink, sink, &enc_));
  EXPECT_EQ(0, AutomataLoc_get_transitions_count(sink));
  AutomataLoc_destroy(sink);
  Automaton_destroy(au);
}

TEST_F(AutomatonTest, CombiningLabelsSplitsTheAlphabet)
{
  NodeMgr_ptr nodes = t_.nodes();
  Automaton_ptr au = build(3, {}, {});
  Slist_ptr locs = AbstractAutomaton_get_location_list(ABSTRACT_AUTOMATON(au));
  auto x = (AutomataLoc_ptr)Slist_top(locs);
  AutomataLabel_ptr la = automata_create_label_from_expr(0, &enc_, a());
  AutomataLabel_ptr lb = automata_create_label_from_expr(0, &enc_, b());
  AutomataLabel_ptr lt = automata_create_label_from_expr(0, &enc_, tt());
  AutomataLabelCombinator_ptr comb = automata_create_combinator(0, &enc_);
  auto run = [&](std::vector<AutomataLabel_ptr> labels) {
    Set_t pairs = Set_MakeEmpty();
    for (AutomataLabel_ptr l : labels) pairs = Set_AddMember(pairs, NodeMgr_new_node(nodes, CONS, (node_ptr)l, (node_ptr)x));
    Set_t regions = AutomataLabelCombinator_combine(comb, pairs);
    std::vector<int> sizes;
    SET_FOREACH(regions, it) {
      node_ptr r = (node_ptr)Set_GetMember(regions, it);
      sizes.push_back(Set_GiveCardinality(AutomataLocSet_get_set((AutomataLocSet_ptr)cdr(r))));
      AutomataLabel_destroy((AutomataLabel_ptr)car(r));
      AutomataLocSet_destroy((AutomataLocSet_ptr)cdr(r));
    }
    Set_ReleaseSet(regions);
    Set_ReleaseSet(pairs);
    return sizes;
  };
  EXPECT_EQ(std::vector<int>{1}, run({lt}));  // only (TRUE, {x})
  EXPECT_EQ(4u, run({la, lb}).size());        // a&b, a&!b, !a&b, !a&!b
  for (AutomataLabel_ptr l : {la, lb, lt}) AutomataLabel_destroy(l);
  AutomataLabelCombinator_destroy(comb);
  Automaton_destroy(au);
}

TEST_F(AutomatonTest, DeterminisationOfOverlappingLabelsGivesFourRegions)
{
  Automaton_ptr au = build(3, {2, 3}, {{1, 2, a()}, {1, 3, b()}});
  Automaton_ptr d = Automaton_determinize(m_, au);
  AutomataLoc_ptr init = Automaton_get_unique_init_loc(d);
  EXPECT_EQ(4, AutomataLoc_get_transitions_count(init));
  AutomataLoc_ptr sink = AbstractAutomaton_get_sink_location(ABSTRACT_AUTOMATON(d));
  ASSERT_NE(nullptr, sink);
  EXPECT_FALSE(AutomataLoc_is_final(sink));
  // !a & !b goes to the sink, which loops on TRUE.
  for (Siter i = Slist_first(AutomataLoc_get_transitions(init)); !Siter_is_end(i); i = Siter_next(i)) {
    auto t = (AutomataTransition_ptr)Siter_element(i);
    if (AutomataTransition_get_end_location(t) == sink) {
      EXPECT_TRUE(AutomataLabel_is_model(AutomataTransition_get_label(t), letter_expr(0, 2)));
    }
  }
  ASSERT_EQ(1, AutomataLoc_get_transitions_count(sink));
  EXPECT_TRUE(AutomataLabel_is_true(
      AutomataTransition_get_label((AutomataTransition_ptr)Slist_top(AutomataLoc_get_transitions(sink)))));
  Automaton_destroy(d);
  Automaton_destroy(au);
}

// Where a literal reading of the operations changes the language: the
// star of an automaton whose initial location is entered, the reversal of
// one whose final initial location is entered, and the complement of the
// empty automaton when its flags claim a complete deterministic automaton.
TEST_F(AutomatonTest, StarReversalAndComplementKeepTheirLanguages)
{
  auto is_a = [](int letter) { return (letter & 1) != 0; };
  auto is_b = [](int letter) { return (letter & 2) != 0; };
  // (a[*];b)[*]: blocks of letters satisfying a, each closed by one
  // satisfying b. The word "a" alone is not one.
  Automaton_ptr asb = build(2, {2}, {{1, 1, a()}, {1, 2, b()}});
  Automaton_ptr star = Automaton_kleene_star(m_, asb);
  expect_language(star, [&](const Word& w) {
    std::vector<bool> ok(w.size() + 1, false);
    ok[0] = true;
    for (size_t j = 1; j <= w.size(); ++j) {
      if (!is_b(w[j - 1])) continue;
      for (size_t i = j; i-- > 0;) {
        if (ok[i]) ok[j] = true;
        if (i == 0 || !is_a(w[i - 1])) break;
      }
    }
    return (bool)ok[w.size()];
  }, "star of a[*];b");
  Automaton_destroy(star);
  Automaton_destroy(asb);

  // The reversal of a[*] is a[*].
  Automaton_ptr as = build(1, {1}, {{1, 1, a()}});
  Automaton_ptr rev = Automaton_reverse(m_, as);
  expect_language(rev, [&](const Word& w) {
    for (int l : w) if (!is_a(l)) return false;
    return true;
  }, "reversal of a[*]");
  Automaton_destroy(rev);
  Automaton_destroy(as);

  AutomataManager_set_keep_automaton_type(m_, true);
  AutomataManager_set_keep_complete(m_, true);
  Automaton_ptr none = Automaton_create_empty(m_);
  Automaton_ptr all = Automaton_complement(m_, none);
  expect_language(all, [](const Word&) { return true; }, "complement of the empty automaton");
  Automaton_destroy(all);
  Automaton_destroy(none);
  AutomataManager_set_keep_automaton_type(m_, false);
  AutomataManager_set_keep_complete(m_, false);
}

// A final location made by new_location is recorded among the final
// locations the emptiness check starts from.
TEST_F(AutomatonTest, NewFinalLocationCountsForEmptiness)
{
  Automaton_ptr au = Automaton_create_empty(m_);
  const int f = AbstractAutomaton_new_location(m_, ABSTRACT_AUTOMATON(au), true);
  EXPECT_EQ(2, f);
  Automaton_new_transition(m_, au, 1, f, a());
  EXPECT_FALSE(Automaton_emptyness_check(m_, au));
  Automaton_destroy(au);
}

// The result keeps the flags of its creation (types not tracked, not
// complete under the default manager) where labels were combined; where
// the alphabet was enumerated, each location is marked deterministic and
// complete.
TEST_F(AutomatonTest, DeterminisationFlagsFollowTheAlgorithm)
{
  Automaton_ptr au = build(3, {2, 3}, {{1, 2, a()}, {1, 3, b()}});
  Automaton_ptr d = Automaton_determinize(m_, au);
  EXPECT_EQ(AUTOMATA_TYPE_NOT_TRACKED, ABSTRACT_AUTOMATON(d)->type);
  EXPECT_FALSE(Automaton_is_complete(d));
  EXPECT_FALSE(AutomataLoc_is_complete(Automaton_get_unique_init_loc(d)));
  Automaton_destroy(d);
  AutomataManager_set_algorithm_type(m_, AUTOMATA_ALGO_ENUMERATE);
  d = Automaton_determinize(m_, au);
  Slist_ptr locs = AbstractAutomaton_get_location_list(ABSTRACT_AUTOMATON(d));
  for (Siter i = Slist_first(locs); !Siter_is_end(i); i = Siter_next(i)) {
    auto l = (AutomataLoc_ptr)Siter_element(i);
    EXPECT_TRUE(AutomataLoc_is_complete(l)) << AutomataLoc_get_id(l);
    EXPECT_EQ(AUTOMATA_DETERMINISTIC, AutomataLoc_get_type(l)) << AutomataLoc_get_id(l);
  }
  Automaton_destroy(d);
  AutomataManager_set_algorithm_type(m_, AUTOMATA_ALGO_COMBINE);
  Automaton_destroy(au);
}

TEST_F(AutomatonTest, ComplementEmptinessAndFromExpression)
{
  // The automaton of a, marked deterministic but not complete.
  Automaton_ptr au = Automaton_create_from_expr(m_, a());
  Automaton_ptr nc = Automaton_complement(m_, au);
  expect_language(nc, [](const Word& w) { return w.size() != 1 || (w[0] & 1) == 0; }, "complement of a");
  Automaton_destroy(nc);
  Automaton_destroy(au);

  Automaton_ptr empty = Automaton_create_empty(m_);
  EXPECT_TRUE(Automaton_emptyness_check(m_, empty));
  Automaton_ptr eps = Automaton_create_empty_word(m_);
  EXPECT_FALSE(Automaton_emptyness_check(m_, eps));
  expect_language(eps, [](const Word& w) { return w.empty(); }, "empty word");
  // An unsatisfiable expression gives the empty automaton.
  Automaton_ptr none = Automaton_create_from_expr(m_, op(AND, a(), op(NOT, a())));
  EXPECT_EQ(1, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(none)));
  for (Automaton_ptr x : {empty, eps, none}) Automaton_destroy(x);

  // With completeness kept: initial, final and sink, all complete.
  AutomataManager_set_keep_complete(m_, true);
  AutomataManager_set_keep_automaton_type(m_, true);
  Automaton_ptr full = Automaton_create_from_expr(m_, a());
  EXPECT_EQ(3, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(full)));
  EXPECT_EQ(4, AbstractAutomaton_get_transitions_count(ABSTRACT_AUTOMATON(full)));
  EXPECT_TRUE(Automaton_is_complete(full));
  Automaton_ptr nfull = Automaton_complement(m_, full);
  expect_language(nfull, [](const Word& w) { return w.size() != 1 || (w[0] & 1) == 0; }, "complement of complete a");
  // The complement of the empty automaton is everything, even though the
  // empty automaton carries the complete flag of its manager.
  Automaton_ptr e2 = Automaton_create_empty(m_);
  Automaton_ptr all = Automaton_complement(m_, e2);
  expect_language(all, [](const Word&) { return true; }, "complement of empty");
  for (Automaton_ptr x : {full, nfull, e2, all}) Automaton_destroy(x);
}

// n = 2 gives three words of the operand in a row; the operand (met twice,
// first as both operands of one concatenation) stays as it was.
TEST_F(AutomatonTest, RepeatedConcatenationKeepsItsOperand)
{
  auto all_a = [](const Word& w, size_t n) {
    if (w.size() != n) return false;
    for (int l : w) if ((l & 1) == 0) return false;
    return true;
  };
  Automaton_ptr au = Automaton_create_from_expr(m_, a());
  Automaton_ptr three = Automaton_concatenation_n_times(m_, au, 2);
  expect_language(three, [&](const Word& w) { return all_a(w, 3); }, "a three times");
  expect_language(au, [&](const Word& w) { return all_a(w, 1); }, "a after the repetition");
  EXPECT_EQ(au, Automaton_concatenation_n_times(m_, au, 0));
  Automaton_destroy(three);
  Automaton_destroy(au);
}

TEST_F(AutomatonTest, ReductionAndPruning)
{
  // Two final dead ends reached from the initial location merge into the
  // one of lower id; the initial location stays final.
  Automaton_ptr au = build(3, {1, 2, 3}, {{1, 2, a()}, {1, 3, b()}});
  Automaton_ptr r = Automaton_nfa_reduction(m_, au);
  EXPECT_EQ(2, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(r)));
  EXPECT_TRUE(AutomataLoc_is_final(Automaton_get_unique_init_loc(r)));
  EXPECT_EQ(1, AutomataLoc_get_transitions_count(Automaton_get_unique_init_loc(r)));
  Automaton_destroy(r);
  Automaton_destroy(au);

  // Location 3 has transitions but reaches no final location.
  Automaton_ptr dead = build(3, {2}, {{1, 2, a()}, {1, 3, b()}, {3, 3, a()}});
  Automaton_ptr p = Automaton_prune_non_accepting_paths(m_, dead);
  EXPECT_EQ(2, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(p)));
  EXPECT_EQ(1, AbstractAutomaton_get_transitions_count(ABSTRACT_AUTOMATON(p)));
  Automaton_destroy(p);
  Automaton_destroy(dead);
}

TEST_F(AutomatonTest, SereTranslation)
{
  NodeMgr_ptr nodes = t_.nodes();
  auto psl = [&](int type, node_ptr l, node_ptr r = nullptr) { return psl_new_node(nodes, (PslOp)type, l, r); };
  auto braces = [&](node_ptr x) { return psl(PSL_SEREBRACKETS, x); };
  auto concat = [&](node_ptr x, node_ptr y) { return braces(psl(PSL_SERECONCAT, x, y)); };
  auto compound = [&](int o, node_ptr x, node_ptr y) { return braces(psl(PSL_SERECOMPOUND, psl(o, x, y))); };
  auto star = [&](node_ptr x) { return psl(PSL_SEREREPEATED, psl(PSL_STAR, x)); };
  auto bit = [](const Word& w, size_t i, int k) { return ((w[i] >> k) & 1) != 0; };

  Automaton_ptr f = Automaton_create_from_sere(m_, ff());
  EXPECT_EQ(1, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(f)));
  EXPECT_EQ(0, AbstractAutomaton_get_transitions_count(ABSTRACT_AUTOMATON(f)));
  Automaton_ptr t = Automaton_create_from_sere(m_, tt());
  EXPECT_EQ(2, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(t)));
  EXPECT_EQ(1, AbstractAutomaton_get_transitions_count(ABSTRACT_AUTOMATON(t)));

  // {a} && {b;c} is empty; {a} & {b;c} keeps two-letter words.
  Automaton_ptr len = Automaton_create_from_sere(m_, compound(PSL_2AMPERSAND, braces(a()), concat(b(), c())));
  EXPECT_TRUE(Automaton_emptyness_check(m_, len));
  Automaton_ptr amp = Automaton_create_from_sere(m_, compound(AND, braces(a()), concat(b(), c())));
  for (const Word& w : all_words(3, 3)) {
    const bool expected = w.size() == 2 && bit(w, 0, 0) && bit(w, 0, 1) && bit(w, 1, 2);
    ASSERT_EQ(expected, accepts(amp, w, 3));
  }
  // {a;b} reversed accepts (b, a).
  Automaton_ptr ab = Automaton_create_from_sere(m_, concat(a(), b()));
  Automaton_ptr ba = Automaton_reverse(m_, ab);
  EXPECT_TRUE(accepts(ba, {2, 1}));
  EXPECT_FALSE(accepts(ba, {1, 2}));
  // The star of a propositional operand in braces: one location, initial and
  // final, with a self-loop.
  Automaton_ptr st = Automaton_create_from_sere(m_, star(braces(op(OR, a(), b()))));
  EXPECT_EQ(1, AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(st)));
  EXPECT_TRUE(AutomataLoc_is_final(Automaton_get_unique_init_loc(st)));
  // {a;b}[*] | {c}
  Automaton_ptr mix = Automaton_create_from_sere(m_, compound(OR, star(concat(a(), b())), braces(c())));
  for (const Word& w : all_words(4, 3)) {
    bool in_star = w.size() % 2 == 0;
    for (size_t i = 0; i < w.size(); ++i) in_star = in_star && bit(w, i, i % 2 == 0 ? 0 : 1);
    ASSERT_EQ(in_star || (w.size() == 1 && bit(w, 0, 2)), accepts(mix, w, 3));
  }
  for (Automaton_ptr x : {f, t, len, amp, ab, ba, st, mix}) Automaton_destroy(x);

  // Counted stars are refused.
  node_ptr counted = psl(PSL_SEREREPEATED, psl(PSL_STAR, concat(a(), b())), t_.num(2));
  EXPECT_TRUE(t_.fails([&] { Automaton_create_from_sere(m_, counted); }));
  EXPECT_NE(std::string::npos, t_.take_err().find("Unknown operator in sere: 1005"));
}

TEST_F(AutomatonTest, WrongLabelTypeIsAnInternalError)
{
  Automaton_ptr au = build(1, {}, {});
  AutomataLabel_ptr hybrid = automata_create_label(1, &enc_);
  AutomataLoc_ptr l = Automaton_get_unique_init_loc(au);
  EXPECT_TRUE(t_.fails([&] { AutomataLoc_create_transition(l, l, hybrid, ErrorMgr_of(t_.env)); }));
  EXPECT_NE(std::string::npos, t_.take_err().find("Different label types used in an operation- old 0 and new 1"));
  AutomataLabel_destroy(hybrid);
  EXPECT_TRUE(t_.fails([&] { automata_create_label(7, &enc_); }));
  EXPECT_NE(std::string::npos, t_.take_err().find("Unknown type of label: 7"));
  // A transition to a location the automaton does not have.
  EXPECT_TRUE(t_.fails([&] { Automaton_new_transition(m_, au, 1, 5, a()); }));
  EXPECT_NE(std::string::npos, t_.take_err().find("no location with id 5"));
  EXPECT_EQ(0, AbstractAutomaton_get_transitions_count(ABSTRACT_AUTOMATON(au)));
  Automaton_destroy(au);
}

}  // namespace
