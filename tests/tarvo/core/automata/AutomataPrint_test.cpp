// Printers, support containers and hybrid labels of the automata package.
#include <cstdio>
#include <string>

#include "automata_fixture.h"
#include "tarvo/core/automata/utils/AutomataContainers.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"

namespace {

// Adds two helpers to the automata fixture: capture turns what a printer writes to a FILE* into a
// string that can be compared whole, and loc finds a location by its id.
class AutomataPrintTest : public AutomataTest {
 protected:
  template <typename F>
  static std::string capture(F&& f)
  {
    FILE* tmp = tmpfile();
    f(tmp);
    fflush(tmp);
    // The stream changes from writing to reading here, which C allows only after a flush or a
    // repositioning; without the rewind, reading would start at the end and give an empty string.
    rewind(tmp);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), tmp)) > 0) text.append(buf, n);
    fclose(tmp);
    return text;
  }

  // Scans the location list, since its order does not follow the ids: the printed forms below show
  // location 2 ahead of location 1. Gives nullptr when no location has the id.
  static AutomataLoc_ptr loc(Automaton_ptr au, int id)
  {
    for (Siter i = Slist_first(AbstractAutomaton_get_location_list(ABSTRACT_AUTOMATON(au))); !Siter_is_end(i);
         i = Siter_next(i)) {
      auto l = (AutomataLoc_ptr)Siter_element(i);
      if (AutomataLoc_get_id(l) == id) return l;
    }
    return nullptr;
  }
};

TEST_F(AutomataPrintTest, TextAndDotForms)
{
  // Two locations, 2 being final, and one transition from 1 to 2 labelled a; both printed forms
  // below describe this automaton.
  Automaton_ptr au = build(2, {2}, {{1, 2, a()}});
  EXPECT_EQ(
      "Print of automaton:\nType of automaton = 2\nIs complete = 0\nType of labels = 0\nNumber of locations 2\n"
      "Initial location: 1\nSTATE 2\nFINAL STATE\nNO OUT TRANS\nSTATE 1\nSTART TRANS: \n"
      "End location: 2 - label: a\nEND TRANS\n",
      capture([&](FILE* f) { AbstractAutomaton_print(ABSTRACT_AUTOMATON(au), t_.env, f); }));
  EXPECT_EQ(
      "digraph {\n  center = true;\n  edge [fontname=\"Courier\", fontsize=10];\n"
      "init [shape=plaintext,label=\"\"]\ninit -> \"node1\"\n"
      "node2 [shape = doublecircle] [label = \"2\"]\nnode1 [shape = circle] [label = \"1\"]\n"
      "\"node1\" -> \"node2\" [label = \"a\"]\n}\n",
      capture([&](FILE* f) { AbstractAutomaton_print_dot(ABSTRACT_AUTOMATON(au), t_.env, f); }));
  EXPECT_TRUE(t_.fails([&] { AbstractAutomaton_print(ABSTRACT_AUTOMATON(au), t_.env, nullptr); }));
  EXPECT_NE(std::string::npos, t_.take_err().find("File point is NULL"));
  Automaton_destroy(au);

  Automaton_ptr bare = Automaton_create();
  const std::string text = capture([&](FILE* f) { AbstractAutomaton_print(ABSTRACT_AUTOMATON(bare), t_.env, f); });
  // The count line is found exactly its own length before the end, so it is the last thing
  // printed: with no locations, neither an initial location nor a STATE block follows.
  EXPECT_EQ(text.size() - std::string("Number of locations 0\n").size(), text.find("Number of locations 0\n"));
  Automaton_destroy(bare);

  // A label made from a BDD alone prints the expression converted back.
  AutomataBddLabel_ptr l = AutomataBddLabel_create(&enc_);
  AutomataLabel_ptr from_expr = automata_create_label_from_expr(0, &enc_, op(AND, a(), b()));
  DdkNode* bdd = AutomataBddLabel_get_bdd(AUTOMATA_BDD_LABEL(from_expr));
  AutomataBddLabel_set_bdd(l, bdd);
  // Drops one reference to the BDD before l prints from it; from_expr is destroyed only after that
  // print.
  Ddk_RecursiveDeref(dd_, bdd);
  EXPECT_EQ("(a & b)", capture([&](FILE* f) { AutomataLabel_print_label(AUTOMATA_LABEL(l), t_.env, f); }));
  AutomataLabel_destroy(AUTOMATA_LABEL(l));
  AutomataLabel_destroy(from_expr);
}

TEST_F(AutomataPrintTest, XmiForms)
{
  Automaton_ptr au = Automaton_create();
  AutomataNamedLoc_ptr init = AutomataNamedLoc_create_and_add_to_automaton(m_, ABSTRACT_AUTOMATON(au), false, "Initial");
  AutomataNamedLoc_create_and_add_to_automaton(m_, ABSTRACT_AUTOMATON(au), true, "S<1>");
  // Being created first or named "Initial" does not make a location initial; it is registered as
  // such here. Ids follow creation, so the transitions below address it as 1 and "S<1>" as 2.
  AbstractAutomaton_add_initial_location(ABSTRACT_AUTOMATON(au), AUTOMATA_LOC(init));
  // One TRUE label and one proper label, to get both forms of a transition element. The ids in the
  // output follow the walk over the locations, not this order: the loop on 2 becomes _t1 and this
  // transition _t2.
  Automaton_new_transition(m_, au, 1, 2, tt());
  Automaton_new_transition(m_, au, 2, 2, a());
  const std::string plain = capture([&](FILE* f) { Automaton_print_xmi(au, t_.env, f, 0); });
  EXPECT_EQ(0u, plain.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmi:XMI xmi:version=\"2.1\""));
  // The loop is met first (location 2 comes first in the list); attribute
  // values are escaped for XML, blanks included.
  EXPECT_NE(std::string::npos,
            plain.find("\n      <subvertex xmi:type=\"uml:State\" xmi:id=\"_s2\" name=\"S&lt;1&gt;\" outgoing=\"_t1\" "
                       "incoming=\"_t1&#032;_t2\" />"));
  EXPECT_NE(std::string::npos,
            plain.find("<subvertex xmi:type=\"uml:Pseudolocation\" xmi:id=\"_s1\" name=\"Initial\" kind=\"initial\" "
                       "outgoing=\"_t2\" incoming=\"\" />"));
  // TRUE: an empty element; otherwise a trigger named by the label.
  EXPECT_NE(std::string::npos,
            plain.find("<transition xmi:type=\"uml:Transition\" xmi:id=\"_t2\" kind=\"local\" target=\"_s2\" "
                       "source=\"_s1\" />"));
  EXPECT_NE(std::string::npos, plain.find("<trigger xmi:type=\"uml:Trigger\" xmi:id=\"_T1\" name=\"a\" />"));
  EXPECT_EQ(std::string::npos, plain.find("Enterprise"));
  // The closing tag and its line break take 11 characters, and the + 1 skips the line break
  // matched in front of the tag, so equality means that nothing follows the tag.
  EXPECT_EQ(plain.size() - 11, plain.find("\n</xmi:XMI>\n") + 1);

  // The same automaton with the last argument 1 instead of 0: the output now also names an
  // exporter and holds a package and an element entry for each location looked up, which the plain
  // form is checked not to mention by exporter.
  const std::string ea = capture([&](FILE* f) { Automaton_print_xmi(au, t_.env, f, 1); });
  EXPECT_NE(std::string::npos, ea.find("<xmi:Documentation exporter=\"Enterprise&#032;Architect\" exporterVersion=\"6.5\" />"));
  EXPECT_NE(std::string::npos, ea.find("<uml:Package xmi:type=\"uml:Package\" xmi:id=\"pack\" name=\"_Package\">"));
  EXPECT_NE(std::string::npos, ea.find("<element subject=\"_s2\" />"));
  Automaton_destroy(au);
}

TEST_F(AutomataPrintTest, LocationSetsAndTheirKeys)
{
  Automaton_ptr au = build(3, {}, {});
  AutomataLoc_ptr l1 = loc(au, 1), l3 = loc(au, 3);
  AutomataLocSet_ptr s = AutomataLocSet_create(t_.env);
  AutomataLocSet_ptr r = AutomataLocSet_create(t_.env);
  AutomataLocSet_ptr e = AutomataLocSet_create(t_.env);
  AutomataLocSet_add_element(s, l1);
  AutomataLocSet_add_element(s, l3);
  // Adding l3 a second time changes nothing: the cardinality below is 2, not 3.
  AutomataLocSet_add_element(s, l3);
  AutomataLocSet_add_element(r, l3);
  // r gets the members of s in the opposite order, so finding the entry of s through r shows that
  // the key depends on the members alone.
  AutomataLocSet_add_element(r, l1);
  EXPECT_EQ(2, Set_GiveCardinality(AutomataLocSet_get_set(s)));
  EXPECT_EQ(3, AutomataLocSet_get_max_id(s));
  EXPECT_TRUE(AutomataLocSet_is_member_from_id(s, 3));
  EXPECT_FALSE(AutomataLocSet_is_member_from_id(s, 2));
  // The bound 3 is the highest location id in the automaton, so each member's id lies within it.
  AutomataLocSetHash_ptr h = AutomataLocSetHash_create_over_ids(t_.env, 3);
  AutomataLocSetHash_insert(h, s, l1);
  EXPECT_EQ(l1, AutomataLocSetHash_find(h, r));
  EXPECT_EQ(nullptr, AutomataLocSetHash_find(h, e));
  EXPECT_EQ(t_.num(0), AutomataLocSetHash_get_key(h, e));
  AutomataLocSetHash_destroy(h);
  // Destroying the sets leaves their locations alive: l1 and l3 are used again in the relation
  // below and go with the automaton.
  for (AutomataLocSet_ptr x : {s, r, e}) AutomataLocSet_destroy(x);

  AutomataSimRel_ptr rel = AutomataSimRel_create(3);
  AutomataSimRel_insert(rel, l1, l1);
  AutomataSimRel_insert(rel, l3, l1);
  AutomataSimRel_insert(rel, l3, l3);
  // So far the relation holds (3, 1) but not (1, 3). One direction is not enough to merge the two,
  // so 3 still represents itself.
  EXPECT_EQ(l3, AutomataSimRel_get_representative(rel, l3));
  AutomataSimRel_insert(rel, l1, l3);  // now bisimilar: the lower id represents both
  EXPECT_EQ(l1, AutomataSimRel_get_representative(rel, l3));
  // The pairs come out ordered by id, not by insertion, where (1, 3) was last. Location 2 is
  // within the size of 3 but was never inserted, so it does not appear.
  EXPECT_EQ("Simulation relation:\n(1, 1), (1, 3), (3, 1), (3, 3)\n",
            capture([&](FILE* f) { AutomataSimRel_print(rel, f); }));
  AutomataSimRel_destroy(rel);
  Automaton_destroy(au);
}

TEST_F(AutomataPrintTest, HybridLabelsBuildTheirConjunction)
{
  AutomataHybridLabel_ptr h = AutomataHybridLabel_create();
  AutomataHybridLabel_set_event(h, a());
  AutomataHybridLabel_add_guard(h, b());
  AutomataHybridLabel_add_effect(h, c());
  node_ptr e = AutomataHybridLabel_compute_expr(h, t_.nodes());
  // The conjunction nests to the left in the order event, guard, effect: (a & b) & c. The
  // comparison is between node pointers, so it relies on equal expressions being one shared node.
  EXPECT_EQ(op(AND, op(AND, a(), b()), c()), e);
  EXPECT_EQ(e, AutomataLabel_get_expr(AUTOMATA_LABEL(h)));
  AutomataHybridLabel_add_guard(h, a());
  // A new guard discards the expression computed before, so get_expr gives nullptr until
  // compute_expr is called again.
  EXPECT_EQ(nullptr, AutomataLabel_get_expr(AUTOMATA_LABEL(h)));
  EXPECT_EQ(2, Olist_get_size(AutomataHybridLabel_get_guards(h)));
  AutomataHybridLabel_destroy(h);
}

}  // namespace
