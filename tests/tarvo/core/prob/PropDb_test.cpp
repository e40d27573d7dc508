/*
 * Exercises the property database from parsed text to verification, with the model, symbol table
 * and captured output streams of the trace fixture. Tests either add formulas through the
 * accessor, which parses, type-checks and indexes them, or build partial properties by hand to
 * look at printing and conversion without registering them. Failures come in two forms: a return
 * value of -1 with a message, or an error raised through the error manager and caught with
 * t.fails. The later tests cover check dispatch, cones of influence and the shell's index checks.
 */
#include "tarvo/core/prob/prop/PropDb.h"

#include <cstdio>
#include <string>

#include "../trace/trace_fixture.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include <vector>
#include "tarvo/core/utils/lsList.h"

namespace {

// The accessor is looked up from the environment on each call, so tests share no pointer that they
// would have to keep up to date.
struct PropDbTest : TraceFixture {
  PropDbAccessor_ptr db() const { return PropDbAccessor_of(t.env); }
  // Returns the index of the new property, or -1 when the text does not parse or is ill typed. An
  // input variable in a CTL formula raises an error instead, so such calls need t.fails around
  // them.
  int add(const char* text, PropType type) { return PropDbAccessor_prop_parse_and_add(db(), st, text, type, nullptr); }
  // Takes whatever t.out holds after printing, so output left there by an earlier step would come
  // back in front of the row.
  std::string row(Prop_ptr p, PropDbPrintFormat fmt = PROPDB_PRINT_FMT_TABULAR) {
    OStream_ptr out = OStream_create(t.out);
    Prop_print_db(p, out, fmt);
    OStream_destroy_safe(out);
    return t.take_out();
  }
  // Uses Prop_print, which writes the formula, name or index by itself; row() gives the full
  // database entry.
  std::string printed(Prop_ptr p, PropPrintFormat fmt) {
    OStream_ptr out = OStream_create(t.out);
    Prop_print(p, out, fmt);
    OStream_destroy_safe(out);
    return t.take_out();
  }
  // The reader gives CONTEXT(NULL, f) for formulas; other items are wrapped.
  node_ptr ctx(node_ptr f) const { return node_get_type(f) == CONTEXT ? f : op(CONTEXT, nullptr, f); }
};

TEST_F(PropDbTest, PartialPropertyDefaultsAndRows) {
  Prop_ptr p = Prop_create_partial(t.env, ctx(parse("AG x = 1", "CTLWFF")), Prop_Ctl);
  // -1 marks a property that is in no database; the row below prints it as "-001".
  EXPECT_EQ(Prop_get_index(p), -1);
  EXPECT_EQ(Prop_get_status(p), Prop_Unchecked);
  EXPECT_EQ(Prop_get_trace(p), 0);
  // The string belongs to the caller. While the property is unchecked it holds that word rather
  // than a number.
  char* num = Prop_get_number_as_string(p);
  EXPECT_STREQ(num, "Unchecked");
  free(num);
  EXPECT_EQ(row(p), "-001 :AG x = 1 \n  [CTL            Unchecked      N/A    N/A]\n");
  // Unnamed and unregistered: the name and index formats fall back to the truncated one.
  EXPECT_EQ(printed(p, PROP_PRINT_FMT_NAME), "AG x = 1");
  // The name format now has an index to fall back on. Once a name is set as well, the name wins
  // over the index.
  Prop_set_index(p, 4);
  EXPECT_EQ(printed(p, PROP_PRINT_FMT_NAME), "[4] ");
  Prop_set_name(p, v("p1"));
  EXPECT_EQ(printed(p, PROP_PRINT_FMT_NAME), "'p1'");
  Prop_set_trace(p, 3);
  Prop_set_status(p, Prop_False);
  EXPECT_EQ(row(p, PROPDB_PRINT_FMT_XML),
            "  <property>\n    <name>p1</name>\n    <index>4</index>\n    <formula><![CDATA[\nAG x = 1 \n]]>\n"
            "</formula>\n    <type>CTL</type>\n    <status>FALSE</status>\n    <bound>-1</bound>\n"
            "    <trace>3</trace>\n </property>\n\n");
  Prop_destroy(p);

  Prop_ptr q = Prop_create_partial(t.env, ctx(parse("x = 1 & y & x = 2 & !y & x = 3 & y & x = 0", "NEXTWFF")),
                                   Prop_Compute);
  // Of the seven conjuncts the first five fit: the text is cut after 40 characters and the closing
  // brackets are lost with the rest.
  EXPECT_EQ(printed(q, PROP_PRINT_FMT_FORMULA_TRUNC), "((((((x = 1 & y) & x = 2) & !y) & x = 3) [...]");
  // A computed property shows its number in the status column, and setting 17 afterwards replaces
  // the infinite value.
  Prop_set_number_infinite(q);
  EXPECT_NE(row(q).find("[Quantitative   Infinite       N/A    N/A]"), std::string::npos);
  Prop_set_number(q, 17);
  EXPECT_NE(row(q).find("17             "), std::string::npos);
  Prop_destroy(q);
}

TEST_F(PropDbTest, AddingChecksTypesAndInputVariables) {
  EXPECT_EQ(add("AG x = 1", Prop_Ctl), 0);
  EXPECT_EQ(add("G (i -> X y)", Prop_Ltl), 1);
  EXPECT_EQ(add("x = 1 -> next(y)", Prop_Invar), 2);
  EXPECT_EQ(Prop_get_index(PropDbAccessor_get_prop_at_index(db(), 1)), 1);
  t.take_err();
  // Ill typed: a number compared with a boolean.
  EXPECT_EQ(add("AG (y + 1)", Prop_Ctl), -1);
  EXPECT_NE(t.take_err().find("\" is not correct or not well typed.\n"), std::string::npos);
  // CTL over an input variable, directly or through a define.
  for (const char* text : {"AG i", "EF di"}) {
    // The error is raised before the property is stored, so both rounds of the loop report the
    // same index and the PSL property after them gets 3.
    EXPECT_TRUE(t.fails([&] { add(text, Prop_Ctl); })) << text;
    EXPECT_NE(t.take_err().find("Property contains input variables:\n003 :"), std::string::npos) << text;
  }
  // PSL: an LTL-like property is checked and added.
  EXPECT_EQ(add("always (x = 1 -> next y)", Prop_Psl), 3);
  EXPECT_EQ(add("garbage (", Prop_Ctl), -1);
  EXPECT_NE(t.take_err().find("Parsing error: expected an \"CTL\" expression.\n"), std::string::npos);
  // Four successful additions are stored; the ill-typed, input-dependent and unparsable ones left
  // nothing behind.
  EXPECT_EQ(ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(db())), 4);
  // A property that already has an index keeps it; it is tagged with the view's mask.
  Prop_ptr p = Prop_create_partial(t.env, ctx(parse("AG x = 1", "CTLWFF")), Prop_Ctl);
  Prop_set_index(p, 9);
  // The return value is the slot, 4, while the property goes on reporting its preset index 9. The
  // two can differ for properties indexed by hand.
  EXPECT_EQ(PropDbAccessor_add(db(), p), 4);
  EXPECT_EQ(Prop_get_index(p), 9);
  PropDbAccessor_ptr view = db();
  EXPECT_EQ(ProblemDb_get_problem_tags(view->db, PROBLEM(p)), view->mask);
}

TEST_F(PropDbTest, FillStopsAtTheFirstBadSpecification) {
  // Builds one list entry: the formula in its context, paired with a name or with null when it has
  // none.
  auto spec = [&](const char* text, const char* kind, const char* name = nullptr) {
    return NodeMgr_cons(t.nodes(), ctx(parse(text, kind)), name != nullptr ? v(name) : nullptr);
  };
  node_ptr ctl = NodeMgr_cons(t.nodes(), spec("AG y", "CTLWFF", "safe"),
                              NodeMgr_cons(t.nodes(), spec("EF x = 2", "CTLWFF"), nullptr));
  // The second entry is ill typed, since MAX is given the number y + 1 where a boolean is needed.
  node_ptr compute = NodeMgr_cons(t.nodes(), spec("MIN [ x = 0 , x = 3 ]", "COMPWFF"),
                                  NodeMgr_cons(t.nodes(), spec("MAX [ y + 1 , y ]", "COMPWFF"), nullptr));
  node_ptr ltl = NodeMgr_cons(t.nodes(), spec("F y", "LTLWFF"), nullptr);
  // CTL comes first, then the computations, then LTL. Both CTL formulas and the first computation
  // are stored, the second computation ends the fill with 1, and "F y" is not reached, which makes
  // the count 3.
  EXPECT_EQ(PropDbAccessor_fill(db(), st, ctl, compute, ltl, nullptr, nullptr), 1);
  EXPECT_EQ(ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(db())), 3);
  EXPECT_EQ(PropDbAccessor_prop_parse_name(db(), "safe"), 0);
  EXPECT_EQ(PropDbAccessor_prop_parse_name(db(), "other"), -1);
}

TEST_F(PropDbTest, ListingsAndShowProperty) {
  FILE* f = t.out;
  // Prop_NoType, Prop_NoStatus and -1 switch off the filters by type, status and index. An empty
  // database is a success, not an error.
  EXPECT_EQ(PropDbAccessor_show_property(db(), false, PROPDB_PRINT_FMT_TABULAR, Prop_NoType, Prop_NoStatus, -1, f), 0);
  EXPECT_EQ(t.take_out(),
            "**** PROPERTY LIST [ Type, Status, Counter-example Number, Name ] ****\n"
            "--------------------------  PROPERTY LIST  -------------------------\n"
            "The properties DB is empty.\n");
  EXPECT_EQ(PropDbAccessor_show_property(db(), false, PROPDB_PRINT_FMT_XML, Prop_NoType, Prop_NoStatus, -1, f), 0);
  const std::string xml = t.take_out();
  // Comparing rfind from position 0 with 0 is a prefix test: the XML header has to open the
  // output.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>\n<properties xmlns=", 0), 0u);
  EXPECT_NE(xml.find("  <!-- The properties DB is empty. -->\n</properties>\n"), std::string::npos);

  add("AG x = 1", Prop_Ctl);
  add("G y", Prop_Ltl);
  add("EF y", Prop_Ctl);
  Prop_set_status(PropDbAccessor_get_prop_at_index(db(), 2), Prop_True);
  // Both filters must hold: property 1 fails on its type and property 2 on its status, which
  // leaves 0.
  EXPECT_EQ(PropDbAccessor_show_property(db(), false, PROPDB_PRINT_FMT_TABULAR, Prop_Ctl, Prop_Unchecked, -1, f), 0);
  std::string out = t.take_out();
  EXPECT_NE(out.find("000 :AG x = 1"), std::string::npos);
  EXPECT_EQ(out.find("001 :"), std::string::npos);
  EXPECT_EQ(out.find("002 :"), std::string::npos);
  EXPECT_EQ(PropDbAccessor_show_property(db(), false, PROPDB_PRINT_FMT_TABULAR, Prop_NoType, Prop_True, -1, f), 0);
  out = t.take_out();
  EXPECT_NE(out.find("002 :EF y"), std::string::npos);
  EXPECT_EQ(out.find("000 :"), std::string::npos);
  // A single index without a property: header and footer only.
  EXPECT_EQ(PropDbAccessor_show_property(db(), false, PROPDB_PRINT_FMT_TABULAR, Prop_NoType, Prop_NoStatus, 7, f), 1);
  // The true argument asks for the totals instead of the listing. The output of the call for index
  // 7 has not been taken yet, so the check searches for its line rather than comparing the whole
  // text.
  EXPECT_EQ(PropDbAccessor_show_property(db(), true, PROPDB_PRINT_FMT_TABULAR, Prop_NoType, Prop_NoStatus, -1, f), 0);
  EXPECT_NE(t.take_out().find("Current number of stored properties: 3\n"), std::string::npos);
  EXPECT_EQ(PropDbAccessor_get_print_fmt(db()), PROPDB_PRINT_FMT_TABULAR);

  lsList ctls = PropDbAccessor_get_props_of_type(db(), Prop_Ctl);
  EXPECT_EQ(lsLength(ctls), 2);
  // Without a free function only the list goes away; the properties stay in the database and are
  // used again below.
  lsDestroy(ctls, nullptr);
  Prop_set_trace(PropDbAccessor_get_prop_at_index(db(), 1), 1);
  // A property stores its trace number counted from 1, with 0 for no trace, while this lookup
  // counts from 0. The stored 1 therefore answers to trace index 0, and index 5 would need a
  // stored 6.
  EXPECT_EQ(PropDbAccessor_get_prop_index_from_trace_index(db(), 0), 1);
  EXPECT_EQ(PropDbAccessor_get_prop_index_from_trace_index(db(), 5), -1);
  Set_t sel = PropDbAccessor_get_props_at_indices(db(), "0,2");
  EXPECT_EQ(Set_GiveCardinality(sel), 2);
  Set_ReleaseSet(sel);
}

// Counts engine calls. The check function is a plain function with no user data, so the count is
// global and the test has to reset it.
int g_checked = 0;
// Stands in for a CTL engine. Setting the status matters as much as counting, because a decided
// property is skipped by later checks.
void fake_ctl_check(TarvoEnv_ptr, Prop_ptr p) {
  ++g_checked;
  Prop_set_status(p, Prop_True);
}

TEST_F(PropDbTest, VerificationDispatchesOnlyUncheckedProperties) {
  g_checked = 0;
  Prop_register_check_function(t.env, PROP_CHECK_CTL, fake_ctl_check);
  add("AG y", Prop_Ctl);
  add("EF y", Prop_Ctl);
  Prop_set_status(PropDbAccessor_get_prop_at_index(db(), 1), Prop_False);
  // No type, no text and index -1 mean the whole database. Property 1 is already false, so the
  // engine runs once, for property 0.
  EXPECT_EQ(PropDbAccessor_check_property(db(), Prop_NoType, nullptr, -1), 0);
  EXPECT_EQ(g_checked, 1);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db(), 0)), Prop_True);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db(), 1)), Prop_False);
  // AG-only without forward search: a warning, then the standard check.
  set_ag_only(OptsHandler_of(t.env));
  unset_forward_search(OptsHandler_of(t.env));
  t.take_err();
  // The formula text is added as a new property and checked at once. The older two are decided
  // already, so the count rises by one, to 2.
  EXPECT_EQ(PropDbAccessor_check_property(db(), Prop_Ctl, "AG x = 1", -1), 0);
  EXPECT_EQ(g_checked, 2);
  EXPECT_NE(t.take_err().find("AG-only requires the calculation of reachable states"), std::string::npos);
  // A kind without an engine is an error and leaves the status alone.
  EXPECT_EQ(PropDbAccessor_check_property(db(), Prop_Ltl, nullptr, -1), 0);
  EXPECT_TRUE(t.fails([&] { PropDbAccessor_check_property(db(), Prop_Ltl, "G y", -1); }));
  EXPECT_NE(t.take_err().find("No engine is available to check LTL properties."), std::string::npos);
  // The last property is the "G y" added by the failed call: it stays in the database, unchecked.
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_last(db())), Prop_Unchecked);
}

TEST_F(PropDbTest, PslOutsideBothFragmentsIsAddedUnchecked) {
  // The result is a valid index and not -1: the property is stored, and the text on the error
  // stream is a warning.
  EXPECT_EQ(add("always {x = 1} |-> {y}", Prop_Psl), 0);
  const std::string err = t.take_err();
  EXPECT_NE(err.find("The following PSL property:\n"), std::string::npos);
  EXPECT_NE(err.find("The property will be inserted in the properties database at index 0,\n"), std::string::npos);
  // Checking it is refused and leaves it unchecked.
  EXPECT_TRUE(t.fails([&] { Prop_verify(PropDbAccessor_get_prop_at_index(db(), 0)); }));
  EXPECT_NE(t.take_err().find("The specified PSL property requires features that are not implemented yet.\n"),
            std::string::npos);
  EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(db(), 0)), Prop_Unchecked);
  // Replicated properties are classified after expansion.
  EXPECT_EQ(add("forall k in {1, 2}: always (x = k)", Prop_Psl), 1);
  // With k replaced by 1 and 2 the body is plain LTL, so the replicator does not push the property
  // out of the supported fragment.
  EXPECT_TRUE(Prop_is_psl_ltl(PropDbAccessor_get_prop_at_index(db(), 1)));
}

// A branching-time PSL property goes through the input-variable check of
// CTL properties, its log line included.
TEST_F(PropDbTest, BranchingPslPropertyIsCheckedForInputVariablesLikeCtl) {
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  // The log line checked below appears at a raised verbosity. The level goes back to 0 before the
  // first check that could leave the test, and before the failing add.
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "verbose_level", "6"));
  t.take_err();
  const int index = add("AG (x = 1)", Prop_Psl);
  ASSERT_TRUE(OptsHandler_set_option_value(opts, "verbose_level", "0"));
  ASSERT_EQ(index, 0);
  EXPECT_TRUE(Prop_is_psl_obe(PropDbAccessor_get_prop_at_index(db(), 0)));
  EXPECT_NE(t.take_err().find("Checking PSL property (index 0) for input variables. \n"), std::string::npos);
  // The error row carries index 001, the one the property would have been given after the stored
  // property 0.
  EXPECT_TRUE(t.fails([&] { add("AG i", Prop_Psl); }));
  EXPECT_NE(t.take_err().find("Property contains input variables:\n001 :"), std::string::npos);
}

TEST_F(PropDbTest, ConversionToInvariants) {
  struct Case {
    const char* text;
    const char* kind;
    PropType type;
    const char* invar;  // NULL: no conversion
  };
  // A conversion needs one outer AG or G over a body without further temporal operators, though
  // next is allowed. "AG EF y" and "G F y" fail on their inner operator, and an invariant is not
  // converted again.
  const Case cases[] = {
      {"AG (x = 1 & y)", "CTLWFF", Prop_Ctl, "(x = 1 & y)"},
      {"G (y -> next(y))", "LTLWFF", Prop_Ltl, "(y -> next(y))"},
      {"AG EF y", "CTLWFF", Prop_Ctl, nullptr},
      {"G F y", "LTLWFF", Prop_Ltl, nullptr},
      {"x = 1", "NEXTWFF", Prop_Invar, nullptr},
  };
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_partial(t.env, ctx(parse(c.text, c.kind)), c.type);
    // The result is a separate property: the test destroys it as well as the original, and a null
    // result means there is nothing to release.
    Prop_ptr inv = Prop_convert_to_invar(p);
    if (c.invar == nullptr) {
      EXPECT_EQ(inv, nullptr) << c.text;
    } else {
      ASSERT_NE(inv, nullptr) << c.text;
      EXPECT_EQ(Prop_get_type(inv), Prop_Invar);
      EXPECT_EQ(node_get_type(Prop_get_expr(inv)), CONTEXT);
      // The text is the body alone, without AG or G, and the caller frees it.
      char* s = Prop_get_text(inv);
      EXPECT_EQ(std::string(s), c.invar) << c.text;
      free(s);
      Prop_destroy(inv);
    }
    Prop_destroy(p);
  }
}

TEST_F(PropDbTest, OrderingAndGroupingByConeOfInfluence) {
  add("AG (x = 1 & y & fz)", Prop_Ctl);  // cone of 3
  add("AG x = 1", Prop_Ctl);             // 1
  add("EF (y | fz | d = 2)", Prop_Ctl);  // 3, through the define
  add("G (x = 2 -> y)", Prop_Ltl);       // 2
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  // Each element pairs a property with its cone, smallest cone first. The sizes in order of index
  // are 3, 1, 3, 2, which gives the order 1, 3, 0, 2; properties 0 and 2 tie and keep their index
  // order.
  NodeList_ptr ordered = PropDbAccessor_get_ordered_properties(db(), fh);
  std::vector<int> order, sizes;
  NODE_LIST_FOREACH(ordered, it) {
    Pair_ptr pair = (Pair_ptr)NodeList_get_elem_at(ordered, it);
    order.push_back(Prop_get_index((Prop_ptr)Pair_get_first(pair)));
    sizes.push_back(Set_GiveCardinality((Set_t)Pair_get_second(pair)));
    // The cone set and the pair are the caller's to release, after the size has been read. The
    // property still belongs to the database.
    Set_ReleaseSet((Set_t)Pair_get_second(pair));
    Pair_destroy(pair);
  }
  NodeList_destroy(ordered);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));
  EXPECT_EQ(sizes, (std::vector<int>{1, 2, 3, 3}));
  // Here the pair holds the shared cone first and the set of its properties second. Properties 0
  // and 2 depend on the same variables and fall into one group, hence the sizes 1, 1 and 2.
  NodeList_ptr groups = PropDbAccessor_get_coi_grouped_properties(db(), fh);
  std::vector<int> group_sizes;
  NODE_LIST_FOREACH(groups, it) {
    Pair_ptr g = (Pair_ptr)NodeList_get_elem_at(groups, it);
    group_sizes.push_back(Set_GiveCardinality((Set_t)Pair_get_second(g)));
    // Both halves are sets in this list, so both are released, unlike the property in the ordered
    // pairs above.
    Set_ReleaseSet((Set_t)Pair_get_first(g));
    Set_ReleaseSet((Set_t)Pair_get_second(g));
    Pair_destroy(g);
  }
  NodeList_destroy(groups);
  EXPECT_EQ(group_sizes, (std::vector<int>{1, 1, 2}));
  lsList ltl = PropDbAccessor_get_ordered_props_of_type(db(), fh, Prop_Ltl);
  EXPECT_EQ(lsLength(ltl), 1);
  lsDestroy(ltl, nullptr);
  FlatHierarchy_destroy(fh);
}

TEST_F(PropDbTest, ShellIndexChecks) {
  // The database is empty too, but the flattening check comes first and its message is the only
  // one.
  EXPECT_EQ(PropShell_check_prop_index(db(), 0), 1);
  EXPECT_EQ(t.take_err(), "The hierarchy must be flattened before. Use the \"flatten_hierarchy\" command.\n");
  add("AG y", Prop_Ctl);
  add("EF y", Prop_Ctl);
  EXPECT_EQ(PropShell_get_prop_index_from_string(db(), "1"), 1);
  // Trailing characters spoil the whole text; it is not read as 1.
  EXPECT_EQ(PropShell_get_prop_index_from_string(db(), "1x"), -1);
  EXPECT_EQ(t.take_err(), "Error: property index \"1x\" is not a valid value (must be integer).\n");
  // A number out of range is reported on the output stream, while a malformed one goes to the
  // error stream. Two properties give the range [0,1].
  EXPECT_EQ(PropShell_get_prop_index_from_string(db(), "5"), -1);
  EXPECT_EQ(t.take_out(), "Error: 5 is not a valid property index, must be in the range [0,1].\n");
}

TEST_F(PropDbTest, PropertyReporters) {
  Prop_ptr p = Prop_create_partial(t.env, ctx(parse("AG EF y", "CTLWFF")), Prop_Ctl);
  // The reporter needs just the formula, so a property that was never added to the database will
  // do. The EF inside AG is what makes it not AG-only.
  ErrorMgr_warning_non_ag_only_spec(ErrorMgr_of(t.env), p);
  EXPECT_EQ(t.take_err(), "\n********   WARNING   ********\nThe specification AG (EF y)  \nis not an AG-only formula: Skipped\n"
                          "******** END WARNING ********\n");
  Prop_destroy(p);
}

}  // namespace
