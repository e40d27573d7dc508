/*
 * Checks the trace data structure itself, then the evaluator that computes defines over it and the
 * textual labels that point into it. A trace is a chain of steps over a fixed list of symbols, and
 * its length counts transitions, so a trace with one state has length 0. Values are nodes shared
 * by content, which lets the tests compare them as pointers. Traces that are not registered, and
 * the lists handed out by the calls, are destroyed by the test that holds them.
 */
#include "tarvo/core/trace/Trace.h"

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/assoc.h"
#include "trace_fixture.h"

namespace {

struct TraceTest : TraceFixture {
  // Prints to the fixture's output stream and empties it again, so each call returns only its own
  // line.
  std::string loopbacks(Trace_ptr tr) {
    Trace_print_loopbacks(tr, t.out);
    return t.take_out();
  }
};

TEST_F(TraceTest, NewTraceAndSteps) {
  NodeList_ptr lang = language();
  Trace_ptr tr = Trace_create(st, nullptr, TRACE_TYPE_SIMULATION, lang, true);
  // The trace keeps its own record of the symbols, so the list can go as soon as the trace exists.
  NodeList_destroy(lang);
  // A new trace already has its first step; being empty, as checked below, means that no value is
  // stored, not that there are no steps.
  EXPECT_EQ(Trace_get_length(tr), 0u);
  EXPECT_EQ(Trace_get_id(tr), -1);
  EXPECT_STREQ(Trace_get_desc(tr), "<generic trace>");
  EXPECT_TRUE(Trace_is_thawed(tr));
  EXPECT_TRUE(Trace_is_empty(tr));
  TraceIter s2 = Trace_append_step(tr);
  Trace_append_step(tr);
  // Steps are counted from 1. With three steps, 0 and 4 both give null instead of an error.
  EXPECT_EQ(Trace_ith_iter(tr, 1), Trace_first_iter(tr));
  EXPECT_EQ(Trace_ith_iter(tr, 2), s2);
  EXPECT_EQ(Trace_ith_iter(tr, 3), Trace_last_iter(tr));
  EXPECT_EQ(Trace_ith_iter(tr, 4), nullptr);
  EXPECT_EQ(Trace_ith_iter(tr, 0), nullptr);
  // Outside the language: refused, nothing stored.
  EXPECT_FALSE(Trace_step_put_value(tr, s2, v("nope"), n(1)));
  EXPECT_FALSE(Trace_symbol_in_language(tr, v("nope")));
  EXPECT_TRUE(t.fails([&] { Trace_step_get_value(tr, s2, v("nope")); }));
  const std::string refused = t.take_err();
  EXPECT_NE(refused.find("tarvo/core/trace/Trace:"), std::string::npos) << refused;
  EXPECT_NE(refused.find(":Trace_step_get_value:  symbol not in language (nope)."), std::string::npos) << refused;
  // Frozen values live once per trace; sets are stored as they are.
  EXPECT_TRUE(Trace_step_put_value(tr, s2, v("fz"), tt()));
  // Written through step 2 and read back through step 1: the step passed for a frozen variable
  // does not matter.
  EXPECT_EQ(Trace_step_get_value(tr, Trace_first_iter(tr), v("fz")), tt());
  node_ptr set = op(UNION, n(1), n(2));
  EXPECT_TRUE(Trace_step_put_value(tr, s2, v("x"), set));
  EXPECT_EQ(Trace_step_get_value(tr, s2, v("x")), set);
  EXPECT_FALSE(Trace_is_empty(tr));
  // No value forgets the stored one (an equality with no right side would
  // crash the type checker).
  EXPECT_TRUE(Trace_step_put_value(tr, s2, v("x"), nullptr));
  EXPECT_FALSE(Trace_symbol_is_assigned(tr, s2, v("x")));
  // Transitional defines have no place in the first step.
  Trace_step_put_value(tr, Trace_first_iter(tr), v("di"), tt());
  EXPECT_EQ(Trace_step_get_value(tr, Trace_first_iter(tr), v("di")), nullptr);
  Trace_destroy(tr);
}

TEST_F(TraceTest, IteratorsFollowSectionsAndSlots) {
  Trace_ptr tr = make_trace({{0, 1}, {2, 0, 1}});
  TraceIter s2 = Trace_last_iter(tr);
  // The define di is stored before d on purpose: the walk below still visits d first, because the
  // order comes from the section of the symbol and not from the time of writing.
  Trace_step_put_value(tr, s2, v("di"), ff());
  Trace_step_put_value(tr, s2, v("d"), n(3));
  std::string seen;
  TraceStepIter it;
  node_ptr s, val;
  TRACE_STEP_FOREACH(tr, s2, TRACE_ITER_ALL, it, s, val) seen += text(s) + "=" + text(val) + " ";
  // The order is frozen variables, state variables, inputs, state defines, and then defines that
  // span a transition.
  EXPECT_EQ(seen, "fz=TRUE x=2 y=FALSE __h=FALSE i=TRUE d=3 di=FALSE ");
  seen.clear();
  TraceSymbolsIter sit;
  // Walks the symbols without looking at any step, so values play no part here.
  TRACE_SYMBOLS_FOREACH(tr, TRACE_ITER_SF_VARS, sit, s) seen += text(s) + " ";
  EXPECT_EQ(seen, "fz x y __h ");
  Trace_destroy(tr);
}

TEST_F(TraceTest, LoopbacksThawedFrozenAndForced) {
  Trace_ptr tr = make_trace({{0, 0}, {1, 0}, {0, 0}, {1, 0}});
  // The last state (x = 1, y = 0) repeats step 2, so the trace can loop back there. The last step
  // does not count as a loopback to itself.
  EXPECT_TRUE(Trace_step_is_loopback(tr, Trace_ith_iter(tr, 2)));
  EXPECT_FALSE(Trace_step_is_loopback(tr, Trace_ith_iter(tr, 1)));
  EXPECT_FALSE(Trace_step_is_loopback(tr, Trace_last_iter(tr)));
  // The printed numbers start at 0, so step 2 appears as 1.
  EXPECT_EQ(loopbacks(tr), "The available loopbacks are: 1. \n");
  // Starting from null searches from the first step. The call returns the number counted from 0
  // and moves the iterator to the step it found.
  TraceIter from = nullptr;
  EXPECT_EQ(Trace_get_first_loopback_from(tr, &from), 1);
  EXPECT_EQ(from, Trace_ith_iter(tr, 2));
  // Once frozen, a trace no longer compares states and knows only loopbacks that were marked. None
  // was marked yet, so the one found above disappears.
  Trace_freeze(tr);
  EXPECT_FALSE(Trace_has_loopback(tr));
  EXPECT_EQ(loopbacks(tr), "The trace does not contain any loopback. \n");
  // Step 1 has x = 0 and differs from the last state. The call warns but sets the mark all the
  // same, which is why 0 is in the list printed below.
  Trace_step_force_loopback(tr, Trace_ith_iter(tr, 1));
  EXPECT_EQ(t.take_err(), "WARNING: state not a loopback state\n");
  Trace_step_force_loopback(tr, Trace_ith_iter(tr, 2));
  EXPECT_EQ(loopbacks(tr), "The available loopbacks are: 0, 1. \n");
  // A frozen copy keeps its marks; a simulation has no loopbacks.
  Trace_ptr cp = Trace_copy(tr, Trace_last_iter(tr), true);
  EXPECT_TRUE(Trace_is_frozen(cp));
  EXPECT_TRUE(Trace_equals(tr, cp));
  // The type decides before the marks do: the copy still carries both, yet as a simulation it
  // reports none.
  Trace_set_type(cp, TRACE_TYPE_SIMULATION);
  EXPECT_EQ(Trace_get_loopback_count(cp), 0u);
  Trace_destroy(cp);
  Trace_destroy(tr);
}

TEST_F(TraceTest, EqualityCopyAndConcatenation) {
  Trace_ptr a = make_trace({{0, 0}, {1, 1, 1}});
  Trace_ptr b = make_trace({{0, 0}, {1, 1, 1}});
  Trace_step_put_value(a, Trace_first_iter(a), v("d"), n(1));  // defines are not compared
  EXPECT_TRUE(Trace_equals(a, b));
  // The frozen variable is part of the comparison, unlike the define set above.
  Trace_step_put_value(b, Trace_first_iter(b), v("fz"), ff());
  EXPECT_FALSE(Trace_equals(a, b));
  // Copying up to the first step gives one state and no transition, hence length 0.
  Trace_ptr prefix = Trace_copy(a, Trace_first_iter(a), true);
  EXPECT_EQ(Trace_get_length(prefix), 0u);
  // Concatenation: the last state of the first and the first of the second
  // are one state; missing values come from the second.
  Trace_ptr tail = make_trace({{-1, 1}, {2, 0, 0}, {3, 1, 1}});
  Trace_rigidfunctions_put_value(tail, op(NFUNCTION, v("f"), nullptr), n(2));
  Trace_ptr joined = Trace_concat(prefix, &tail);
  // Concatenation consumes the second trace and clears the caller's pointer, so it must not be
  // destroyed again.
  EXPECT_EQ(tail, nullptr);
  // The shared state is counted once: 0 transitions from the prefix plus 2 from the tail.
  EXPECT_EQ(Trace_get_length(joined), 2u);
  EXPECT_EQ(Trace_step_get_value(joined, Trace_first_iter(joined), v("x")), n(0));
  EXPECT_EQ(Trace_step_get_value(joined, Trace_first_iter(joined), v("y")), ff());
  EXPECT_EQ(Trace_step_get_value(joined, Trace_last_iter(joined), v("x")), n(3));
  EXPECT_EQ(Trace_step_get_value(joined, Trace_ith_iter(joined, 2), v("i")), ff());
  NodeList_ptr rf = Trace_rigidfunctions_get_values(joined);
  EXPECT_EQ(NodeList_get_length(rf), 1);
  NodeList_destroy(rf);
  Trace_ptr none = nullptr;
  // With nothing to append, the first trace comes back as it is.
  EXPECT_EQ(Trace_concat(joined, &none), joined);
  // A registered second trace cannot be consumed.
  Trace_register(b, 7);
  // The refusal leaves b alive and its pointer intact, so the test still has to destroy it.
  EXPECT_TRUE(t.fails([&] { Trace_concat(a, &b); }));
  EXPECT_NE(t.take_err().find("Cannot concatenate a registered trace"), std::string::npos);
  Trace_destroy(joined);
  Trace_destroy(a);
  Trace_destroy(b);
}

// The second trace may list the same symbols in another order (a bounded
// search builds its traces over its own symbol list): values go by symbol,
// never by position.
TEST_F(TraceTest, ConcatenationAcrossLanguageOrders) {
  NodeList_ptr lang = language();
  NodeList_ptr reversed = NodeList_create();
  // Prepending while walking forward reverses the order, so each symbol sits in a different place
  // in b unless it is the middle one. A copy by position would store values under the wrong
  // symbols.
  NODE_LIST_FOREACH(lang, it) NodeList_prepend(reversed, NodeList_get_elem_at(lang, it));
  Trace_ptr a = Trace_create(st, "a", TRACE_TYPE_UNSPECIFIED, lang, false);
  Trace_ptr b = Trace_create(st, "b", TRACE_TYPE_UNSPECIFIED, reversed, false);
  // Only x is set in the state where the traces meet. Its y and fz must therefore come from the
  // first state of b, which leaves x unset.
  Trace_step_put_value(a, Trace_first_iter(a), v("x"), n(1));
  TraceIter b1 = Trace_first_iter(b);
  Trace_step_put_value(b, b1, v("y"), tt());
  Trace_step_put_value(b, b1, v("fz"), ff());
  TraceIter b2 = Trace_append_step(b);
  Trace_step_put_value(b, b2, v("x"), n(2));
  Trace_step_put_value(b, b2, v("y"), ff());
  Trace_step_put_value(b, b2, v("i"), tt());
  Trace_step_put_value(b, b2, v("di"), ff());
  TraceIter b3 = Trace_append_step(b);
  Trace_step_put_value(b, b3, v("x"), n(3));
  Trace_step_put_value(b, b3, v("di"), tt());
  Trace_ptr joined = Trace_concat(a, &b);
  ASSERT_EQ(Trace_get_length(joined), 2u);
  TraceIter j1 = Trace_first_iter(joined), j2 = Trace_ith_iter(joined, 2), j3 = Trace_last_iter(joined);
  EXPECT_EQ(Trace_step_get_value(joined, j1, v("x")), n(1));
  EXPECT_EQ(Trace_step_get_value(joined, j1, v("y")), tt());
  EXPECT_EQ(Trace_step_get_value(joined, j1, v("fz")), ff());
  EXPECT_EQ(Trace_step_get_value(joined, j2, v("x")), n(2));
  EXPECT_EQ(Trace_step_get_value(joined, j2, v("y")), ff());
  EXPECT_EQ(Trace_step_get_value(joined, j2, v("i")), tt());
  // Never assigned in b, so it must stay empty; a value here would have slipped over from another
  // symbol.
  EXPECT_EQ(Trace_step_get_value(joined, j2, v("__h")), nullptr);
  // The defines of the joining transition are dropped, as for traces
  // listing their symbols alike; later ones are kept.
  EXPECT_EQ(Trace_step_get_value(joined, j2, v("di")), nullptr);
  EXPECT_EQ(Trace_step_get_value(joined, j3, v("x")), n(3));
  EXPECT_EQ(Trace_step_get_value(joined, j3, v("di")), tt());
  Trace_destroy(joined);
  NodeList_destroy(reversed);
  NodeList_destroy(lang);
}

TEST_F(TraceTest, Completeness) {
  NodeList_ptr vars = NodeList_create();
  for (const char* name : {"x", "y", "fz", "i"}) NodeList_append(vars, v(name));
  Trace_ptr full = make_trace({{0, 0}, {1, 1, 1}});
  // The input i belongs to the transition into a step, so its absence from the first step is no
  // gap.
  EXPECT_TRUE(Trace_is_complete(full, vars, false));  // no input needed in step 1
  Trace_ptr gaps = make_trace({{0, -1}, {1, 1, -1}});
  // With reporting on, the check goes on after the first gap and names each one: y in step 1, then
  // i in step 2. The missing input of step 1 is not listed.
  EXPECT_FALSE(Trace_is_complete(gaps, vars, true));
  EXPECT_EQ(t.take_err(), "Trace is missing a value for variable at step 1 : y\n"
                          "Trace is missing a value for variable at step 2 : i\n");
  Trace_destroy(full);
  Trace_destroy(gaps);
  NodeList_destroy(vars);
}

TEST_F(TraceTest, RigidFunctionsOfArtifactLayersAreHidden) {
  // The class of a layer marks its symbols as artifacts, so the layer has to be in the class
  // before the trace's language is built from the symbol table.
  SymbLayer_ptr art = SymbTable_create_layer(st, "art", SYMB_LAYER_POS_BOTTOM);
  SymbTable_create_layer_class(st, "Artifacts Class");
  SymbTable_layer_add_to_class(st, "art", "Artifacts Class");
  SymbLayer_declare_state_var(art, v("mon"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  Trace_ptr tr = make_trace({{0, 0}});
  EXPECT_FALSE(Trace_symbol_in_language(tr, v("mon")));
  node_ptr app = op(NFUNCTION, v("mon"), nullptr);
  // The value is accepted although mon is outside the language. Storing the same value again is
  // fine, but a different one is refused, as a rigid function has one value for the whole trace.
  EXPECT_TRUE(Trace_rigidfunctions_put_value(tr, app, n(1)));
  EXPECT_TRUE(Trace_rigidfunctions_put_value(tr, app, n(1)));
  EXPECT_FALSE(Trace_rigidfunctions_put_value(tr, app, n(2)));
  NodeList_ptr rf = Trace_rigidfunctions_get_values(tr);
  // The stored value is left out of the list, whereas the value of the ordinary function f in the
  // concatenation test is returned.
  EXPECT_EQ(NodeList_get_length(rf), 0);
  NodeList_destroy(rf);
  Trace_destroy(tr);
}

TEST_F(TraceTest, DefinesAreEvaluatedFromTheStepAndItsSuccessor) {
  Trace_ptr tr = make_trace({{0, 1}, {2, 0, 1}, {3, 1, 0}});
  Trace_step_put_value(tr, Trace_first_iter(tr), v("d"), n(3));  // kept as it is
  Trace_Eval_evaluate_defines(tr);
  EXPECT_EQ(Trace_step_get_value(tr, Trace_first_iter(tr), v("d")), n(3));
  // Computed from this step's own x: 2 + 1 = 3. It is not a copy of the 3 stored by hand in step
  // 1.
  EXPECT_EQ(Trace_step_get_value(tr, Trace_ith_iter(tr, 2), v("d")), n(3));
  // di of the transition into step 2: i from step 2, y from step 1.
  EXPECT_EQ(Trace_step_get_value(tr, Trace_ith_iter(tr, 2), v("di")), tt());
  EXPECT_EQ(Trace_step_get_value(tr, Trace_ith_iter(tr, 3), v("di")), ff());
  // x + 1 of the last step is out of range: the evaluator still computes 4.
  EXPECT_EQ(Trace_step_get_value(tr, Trace_last_iter(tr), v("d")), n(4));
  NodeList_ptr failures = NodeList_create();
  // Evaluation filled only the empty defines and left the 3 in step 1, where x + 1 gives 1. The
  // check returns false and adds a failure node to the list instead of raising an error.
  EXPECT_FALSE(trace_step_check_defines(tr, Trace_first_iter(tr), failures));
  ASSERT_EQ(NodeList_get_length(failures), 1);
  EXPECT_STREQ(ErrorMgr_failure_get_msg(ErrorMgr_of(t.env),
                                        (node_ptr)NodeList_get_elem_at(failures, NodeList_get_first_iter(failures))),
               "Value mismatch for symbol d (state define) calculated: 1, expected: 3");
  NodeList_destroy(failures);
  Trace_destroy(tr);
}

TEST_F(TraceTest, EvaluatorCasesSetsAndMissingValues) {
  BaseEvaluator_ptr ev = BaseEvaluator_create();
  hash_ptr env = new_assoc();
  insert_assoc(env, v("x"), n(2));
  // The value in the next state has a key of its own, the NEXT node around x, so one table serves
  // both states.
  insert_assoc(env, op(NEXT, v("x"), nullptr), n(3));
  BaseEvaluator_set_context(ev, st, env);
  struct Case {
    const char* text;
    const char* value;
  };
  // All cases run with x = 2 and next(x) = 3. The case expression takes the first branch whose
  // condition holds, so x = 2 yields 6 and the TRUE branch is not reached. A missing y makes the
  // whole conjunction fail, even though x = 2 holds.
  const Case cases[] = {
      {"x + 1", "3"},
      {"next(x) = 3", "TRUE"},
      {"x in {1, 2}", "TRUE"},
      {"x in {0, 3}", "FALSE"},
      {"case x = 1 : 5; x = 2 : 6; TRUE : 7; esac", "6"},
      {"y & x = 2", "FAILURE"},
  };
  for (const Case& c : cases) {
    node_ptr e = parse(c.text, "NEXTWFF");
    ASSERT_NE(e, nullptr) << c.text;
    e = Compile_FlattenSexp(st, e, nullptr);
    node_ptr r = BaseEvaluator_evaluate(ev, e);
    if (std::string(c.value) == "FAILURE") {
      ASSERT_EQ(node_get_type(r), FAILURE) << c.text;
      EXPECT_STREQ(ErrorMgr_failure_get_msg(ErrorMgr_of(t.env), r), "Uknown symbol: 'y'");
    } else {
      EXPECT_EQ(text(r), c.value) << c.text;
    }
  }
  // A read of an array built by writes finds the latest write at an equal
  // index, else the value of the constant array underneath.
  node_ptr arr = op(WAWRITE, op(WAWRITE, op(CONST_ARRAY, nullptr, n(0)), op(WAWRITE, n(1), n(5))),
                    op(WAWRITE, n(1), n(7)));
  // The outermost write is the latest one: index 1 meets 7 first and never gets to the older 5.
  // Index 3 matches neither write and falls through to the constant 0.
  EXPECT_EQ(BaseEvaluator_evaluate(ev, op(WAREAD, arr, n(1))), n(7));
  EXPECT_EQ(BaseEvaluator_evaluate(ev, op(WAREAD, arr, n(3))), n(0));
  node_ptr nx = BaseEvaluator_evaluate(ev, op(NEXT, v("y"), nullptr));
  EXPECT_STREQ(ErrorMgr_failure_get_msg(ErrorMgr_of(t.env), nx), "Uknown symbol: 'next(y)'");
  // An application over an argument without value is a failure, not an
  // application holding one (which a define would then keep as its value).
  node_ptr app = BaseEvaluator_evaluate(ev, op(NFUNCTION, v("f"), op(CONS, v("y"), nullptr)));
  ASSERT_EQ(node_get_type(app), FAILURE);
  EXPECT_STREQ(ErrorMgr_failure_get_msg(ErrorMgr_of(t.env), app), "Uknown symbol: 'y'");
  // The table stays with the test, so it is freed separately, after the evaluator that was reading
  // it.
  BaseEvaluator_destroy(ev);
  free_assoc(env);
}

TEST_F(TraceTest, LabelsFromText) {
  struct Case {
    const char* text;
    int trace, state;  // trace -9: no label
  };
  // Text counts from 1 and the label from 0, so both numbers drop by one: "1.3" becomes 0 and 2,
  // and "1.-1" becomes 0 and -2. The parser checks the form only, so "0.1" is accepted with trace
  // -1. Blanks around the numbers are allowed, a tab is not.
  const Case cases[] = {
      {"1.3", 0, 2},       {" 1 . 3 ", 0, 2},  {"1.-1", 0, -2}, {"0.1", -1, 0}, {"1.", -9, 0},
      {".1", -9, 0},       {"1.2x", -9, 0},    {"a.1", -9, 0},  {"1,2", -9, 0}, {"1\t.2", -9, 0},
  };
  for (const Case& c : cases) {
    TraceLabel l = TraceLabel_create_from_string(t.nodes(), c.text);
    if (c.trace == -9) {
      EXPECT_EQ(l, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(l, nullptr) << c.text;
    EXPECT_EQ(TraceLabel_get_trace(l), c.trace) << c.text;
    EXPECT_EQ(TraceLabel_get_state(l), c.state) << c.text;
  }
  TraceMgr_ptr mgr = TraceMgr_of(t.env);
  TraceMgr_register_trace(mgr, make_trace({{0, 0}, {1, 0}, {2, 0}}));  // length 2
  EXPECT_FALSE(TraceMgr_is_label_valid(mgr, TraceLabel_create_from_string(t.nodes(), "1.0")));
  // With three states, a negative state in a label becomes a position by adding 4. The text -3 is
  // stored as -4 and gives 0, the first state; -4 is stored as -5 and gives -1, outside the trace.
  EXPECT_TRUE(TraceMgr_is_label_valid(mgr, TraceLabel_create_from_string(t.nodes(), "1.-3")));
  EXPECT_FALSE(TraceMgr_is_label_valid(mgr, TraceLabel_create_from_string(t.nodes(), "1.-4")));
  EXPECT_FALSE(TraceMgr_is_label_valid(mgr, TraceLabel_create_from_string(t.nodes(), "2.1")));
  TraceLabel last = TraceLabel_create_from_string(t.nodes(), "1.-1");
  // Stored as -2, and -2 + 4 = 2 is the position of the last of three states.
  EXPECT_EQ(TraceMgr_get_abs_index_from_label(mgr, last), 2);
  EXPECT_EQ(TraceMgr_get_iterator_from_label(mgr, last), Trace_last_iter(TraceMgr_get_trace_at_index(mgr, 0)));
  // A label past the end of its trace is an internal error of the manager.
  EXPECT_TRUE(t.fails([&] { TraceMgr_get_iterator_from_label(mgr, TraceLabel_create(t.nodes(), 0, 5)); }));
  const std::string past = t.take_err();
  EXPECT_NE(past.find("tarvo/core/trace/TraceMgr:"), std::string::npos) << past;
  EXPECT_NE(past.find(":TraceMgr_get_iterator_from_label: invalid trace number (5)"), std::string::npos) << past;
}

}  // namespace
