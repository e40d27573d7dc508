// Automaton texts and the module forms of the symbolic encodings on small
// hand-built automata.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/sugar/sugarSFTS.h"
#include "kavri/core/sugar/sugarSONF.h"
#include "kavri/core/sugar/sugarSMV.h"
#include "kavri/core/sugar/sugarTarvo.h"
#include "kavri/core/sugar/sugarText.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// An arc with a copy of LABEL (the automaton keeps copies): the literals
// made for the call are freed after it.
void add_edge(Sugar_Automaton_ptr a, SugarAutomatonNode* from, const SugarLocSet& to, SugarLabel label)
{
  SugarAutomatonNewEdge(a, from, to, label, 1);
  SugarLabel_free_all(label);
}

// q0 -a & !b-> {q1, q2}, q1 -TRUE-> q1, q2 without arcs; initial {0} and
// {0, 2}; q1 accepting.
Sugar_Automaton_ptr sample()
{
  Sugar_Automaton_ptr a = Sugar_AutomatonCreate();
  SugarAutomatonNode* q0 = SugarAutomatonNewNode(a);
  SugarAutomatonNode* q1 = SugarAutomatonNewNode(a);
  SugarAutomatonNode* q2 = SugarAutomatonNewNode(a);
  SugarLabel l{SugarLiteral_create(SugarAutomatonInternSymbol(a, "a"), 0),
               SugarLiteral_create(SugarAutomatonInternSymbol(a, "b"), 1)};
  add_edge(a, q0, {q1, q2}, l);
  add_edge(a, q1, {q1}, SugarLabel{SugarLiteral_create(nullptr, 0)});
  a->initial_sets = {{q0}, {q0, q2}};
  a->accepting = {q1};
  return a;
}

template <class F>
std::string capture(F f)
{
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  f(out);
  fclose(out);
  std::string r = buf;
  free(buf);
  return r;
}

TEST(SugarText, ListingsOfASmallAutomaton)
{
  PkgTestEnv t;
  Sugar_Automaton_ptr a = sample();
  EXPECT_EQ(capture([&](FILE* f) { Sugar_AutomatonTarvoPrint(f, a); }),
            "\n -> q0\n -> q0  &  q2\nq0 -> q1,q2\t\t Label \"a & !b\"\nq1 -> q1\t\t Label \"TRUE\"\n"
            "AcceptStates  q1\n");
  EXPECT_EQ(capture([&](FILE* f) { Sugar_AutomatonTarvoPrintWABA(t.env, f, a); }),
            "\naba {\n  state $s0 {\n   $s1 & $s2 & a & ~b\n  };\n  state $s1 accepting {\n   $s1\n  };\n"
            "  state $s2 {\n   $s2\n  };\n  initial {\n     $s0,\n     $s0 & $s2\n  };\n}\n");
  const std::string first = capture([&](FILE* f) { Sugar_AutomatonAlaskaPrint(t.env, f, a); });
  const std::string second = capture([&](FILE* f) { Sugar_AutomatonAlaskaPrint(t.env, f, a); });
  EXPECT_EQ(first,
            "\n(\n\tautomaton_type = \"sABW\",\n\tlocations = range(0,3),\n\tpropositions = [\"b\", \"a\"],\n"
            "\tinitial_contraint = \"((0) | (0 & 2))\",\n\taccepting_locations = [1],\n"
            "\ttransition_function = {\n\t   0 : \"(1 & 2 & a & ~b)\",\n\t   1 : \"(1 & true)\"\n\t}\n)\n");
  EXPECT_NE(second.find("locations = range(3,6)"), std::string::npos) << second;
  EXPECT_NE(second.find("3 : \"(4 & 5"), std::string::npos) << second;
  EXPECT_EQ(capture([&](FILE* f) {
              Sugar_AutomatonTarvoPrint(f, nullptr);
              Sugar_AutomatonAlaskaPrint(t.env, f, nullptr);
              Sugar_AutomatonTarvoPrintWABA(t.env, f, nullptr);
            }),
            "");
  Sugar_Automaton_ptr empty = Sugar_AutomatonCreate();
  EXPECT_NE(capture([&](FILE* f) { Sugar_AutomatonAlaskaPrint(t.env, f, empty); }).find("\ttransition_function = {\n\t}\n"),
            std::string::npos);
  Sugar_AutomatonFree(empty);
  Sugar_AutomatonFree(a);
  // A constant first literal is separated from the atom after it.
  Sugar_Automaton_ptr mixed = Sugar_AutomatonCreate();
  SugarAutomatonNode* m0 = SugarAutomatonNewNode(mixed);
  add_edge(mixed, m0, {m0},
           SugarLabel{SugarLiteral_create(nullptr, 0), SugarLiteral_create(SugarAutomatonInternSymbol(mixed, "a"), 1)});
  EXPECT_NE(capture([&](FILE* f) { Sugar_AutomatonTarvoPrint(f, mixed); }).find("Label \"TRUE & !a\"\n"),
            std::string::npos);
  Sugar_AutomatonFree(mixed);
}

// A state-variable name longer than 999 characters ends the program with
// status 5.
TEST(SugarText, OverlongStateVariableNameExits)
{
  PkgTestEnv t;
  const std::string prefix(1200, 'q');
  EXPECT_EXIT(build_statevariable(t.env, 1, prefix.c_str()), testing::ExitedWithCode(5),
              ": String buffer overflow$");
  // The prefix of a conjunction of location variables has the same limit.
  Sugar_Automaton_ptr a = Sugar_AutomatonCreate();
  const std::list<SugarAutomatonNode*> locs{SugarAutomatonNewNode(a)};
  EXPECT_EXIT(listofstates_makeAND(t.env, locs, prefix.c_str(), 1), testing::ExitedWithCode(5),
              ": String buffer overflow$");
  char* conj = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER),
                           listofstates_makeAND(t.env, locs, "qL", 3));
  EXPECT_STREQ(conj, "qL_3_0");
  free(conj);
  EXPECT_EQ(listofstates_makeAND(t.env, {}, "qL", 3), nullptr);
  Sugar_AutomatonFree(a);
  char* name = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER),
                           build_statevariable(t.env, 12, "qL"));
  EXPECT_STREQ(name, "qL12");
  free(name);
}

TEST(SugarText, LREncodingOfASmallAutomaton)
{
  PkgTestEnv t;
  MasterPrinter_ptr wff = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  Sugar_Automaton_ptr a = sample();
  Sugar_Automaton_SMV_ptr r1 = Sugar_AutomatonGetSMV(t.env, nullptr, a, 1);
  Sugar_Automaton_SMV_ptr r2 = Sugar_AutomatonGetSMV(t.env, nullptr, a, 0);
  const std::string m1 = capture([&](FILE* f) { Sugar_Automaton_SMVPrintModule(f, wff, r1, 1, 1); });
  const std::string m2 = capture([&](FILE* f) { Sugar_Automaton_SMVPrintModule(f, wff, r2, 0, 0); });
  // Names of two calls are disjoint; the location without arcs is closed.
  const std::string n1 = m1.substr(m1.find("qL_") + 3, m1.find('_', m1.find("qL_") + 3) - m1.find("qL_") - 3);
  const std::string n2 = m2.substr(m2.find("qL_") + 3, m2.find('_', m2.find("qL_") + 3) - m2.find("qL_") - 3);
  EXPECT_EQ(std::stoi(n2), std::stoi(n1) + 1);
  EXPECT_NE(m1.find("VAR qR_" + n1 + "_2 : boolean;"), std::string::npos) << m1;
  EXPECT_EQ(m1.find("VAR qR_" + n1 + "_1 "), std::string::npos) << m1;
  EXPECT_NE(m1.find("!qL_" + n1 + "_2"), std::string::npos) << m1;
  EXPECT_NE(m1.find("!qR_" + n1 + "_2"), std::string::npos) << m1;
  EXPECT_NE(m1.find("LTLSPEC ! G F (__Rempty__" + n1 + ") \n\n"), std::string::npos) << m1;
  EXPECT_NE(m1.find("MODULE main \n\n--variables for symbols: \n"), std::string::npos);
  EXPECT_NE(m2.find("FAIRNESS __Rempty__" + n2 + " \n\nLTLSPEC F FALSE"), std::string::npos) << m2;
  // The R part is one left-nested conjunction: each location's constraint,
  // then its next(qR -> qL), location after location.
  node_ptr tr = cdr(cdr(r1->TLR));
  ASSERT_EQ(node_get_type(tr), AND);
  EXPECT_EQ(node_get_type(cdr(tr)), NEXT);
  ASSERT_EQ(node_get_type(car(tr)), AND);
  EXPECT_EQ(node_get_type(car(car(tr))), AND);
  // The debug listing prints the variable lists with the expression printer.
  const std::string dbg = capture([&](FILE* f) { Sugar_Automaton_SMVPrint(f, wff, r1); });
  const size_t l_at = dbg.find("variables for L: \n"), r_at = dbg.find("\n\nvariables for R: \n");
  ASSERT_NE(l_at, std::string::npos) << dbg;
  ASSERT_NE(r_at, std::string::npos) << dbg;
  EXPECT_NE(dbg.substr(l_at, r_at - l_at).find("_2, qL_"), std::string::npos) << dbg;
  EXPECT_NE(dbg.find(", qR_", r_at), std::string::npos) << dbg;

  // Module trees are numbered per call.
  node_ptr mod1 = Sugar_Automaton_SMVGetLTLModule(t.env, r1, 0);
  node_ptr mod2 = Sugar_Automaton_SMVGetLTLModule(t.env, r1, 1);
  char* s1 = sprint_node(wff, car(car(mod1)));
  char* s2 = sprint_node(wff, car(car(mod2)));
  EXPECT_EQ(std::stoi(s2 + 14), std::stoi(s1 + 14) + 1);
  EXPECT_EQ(std::string(s1).substr(0, 14), "norm_psl_spec_");
  free(s1);
  free(s2);
  int last1 = 0, last2 = 0;
  for (node_ptr l = cdr(mod1); l != nullptr; l = cdr(l)) last1 = node_get_type(car(l));
  for (node_ptr l = cdr(mod2); l != nullptr; l = cdr(l)) last2 = node_get_type(car(l));
  EXPECT_EQ(last1, JUSTICE);
  EXPECT_EQ(last2, INIT);

  // Without an R-empty variable the module ends after INIT; an empty
  // acceptance list prints FALSE.
  Sugar_Automaton_SMV_ptr bare = Sugar_Automaton_SMVCreate(t.env);
  bare->I = t.atom("x");
  bare->TLR = t.atom("y");
  bare->T = t.atom("y");
  const std::string mb = capture([&](FILE* f) { Sugar_Automaton_SMVPrintModule(f, wff, bare, 1, 0); });
  EXPECT_EQ(mb.substr(mb.size() - 8), "INIT x\n\n") << mb;
  const std::string bu = capture([&](FILE* f) { Sugar_Automaton_SMVPrintModuleBuchi(f, wff, bare, 0); });
  EXPECT_EQ(bu.substr(bu.size() - 20), "FAIRNESS ( FALSE )\n\n") << bu;
  Sugar_Automaton_SMVFree(t.env, bare);
  Sugar_Automaton_SMVFree(t.env, r1);
  Sugar_Automaton_SMVFree(t.env, r2);

  // Every location accepting: no R variable; none accepting: a warning.
  a->accepting = {};
  for (SugarAutomatonNode* n : a->nodes) a->accepting.push_back(n);
  t.take_out();
  Sugar_Automaton_SMV_ptr all = Sugar_AutomatonGetSMV(t.env, nullptr, a, 1);
  EXPECT_EQ(all->R, nullptr);
  EXPECT_EQ(node_get_type(all->Rempty), TRUEEXP);
  EXPECT_NE(t.take_out().find("-- Set R is empty!!!!\n"), std::string::npos);
  a->accepting.clear();
  Sugar_Automaton_SMV_ptr none = Sugar_AutomatonGetSMV(t.env, nullptr, a, 1);
  EXPECT_EQ(none->F, nullptr);
  EXPECT_NE(t.take_out().find("-- The set of accepting states is empty!!!!!\n"), std::string::npos);
  Sugar_Automaton_SMVFree(t.env, all);
  Sugar_Automaton_SMVFree(t.env, none);
  Sugar_AutomatonFree(a);

  // Deterministic-choice encoding: two equal labels out of one location
  // share a choice variable numbered down from the number of arcs.
  Sugar_Automaton_ptr d = Sugar_AutomatonCreate();
  SugarAutomatonNode* d0 = SugarAutomatonNewNode(d);
  SugarAutomatonNode* d1 = SugarAutomatonNewNode(d);
  const char* x = SugarAutomatonInternSymbol(d, "x");
  add_edge(d, d0, {d0}, SugarLabel{SugarLiteral_create(x, 0)});
  add_edge(d, d0, {d1}, SugarLabel{SugarLiteral_create(x, 0)});
  d->initial_sets = {{d0}};
  d->accepting = {d1};
  Sugar_Automaton_SMV_ptr rd = Sugar_AutomatonGetSMVD(t.env, d);
  char* tlr = sprint_node(wff, rd->TLR);
  const std::string tt = tlr;
  free(tlr);
  const std::string c = tt.substr(tt.find("_psldet_psl_"), tt.find(' ', tt.find("_psldet_psl_")) - tt.find("_psldet_psl_"));
  EXPECT_NE(tt.find("(x & " + c + " = 2) & next(qL1)"), std::string::npos) << tt;
  EXPECT_NE(tt.find("(x & " + c + " = 1) & next(qL0)"), std::string::npos) << tt;
  EXPECT_NE(tt.find("qL1 -> FALSE"), std::string::npos) << tt;
  ASSERT_NE(rd->R, nullptr);
  EXPECT_EQ(node_get_type(car(rd->R)), VAR);
  EXPECT_EQ(node_get_int(cdr(car(rd->R))), 2);
  EXPECT_EQ(rd->Rempty_symbol, nullptr);
  Sugar_Automaton_SMVFree(t.env, rd);
  // The optimised encoding reports the self-loop location as a counter
  // candidate on the error stream.
  t.take_err();
  Sugar_Automaton_SMV_ptr ro = Sugar_AutomatonGetSMV_opt(t.env, nullptr, d, 1);
  EXPECT_EQ(t.take_err(), "\nCOUNTER RANGE: c_0_\n");
  // The reported location keeps its R variable: the R part names it, and
  // R-empty must still see the visit it owes.
  ASSERT_NE(ro->R, nullptr);
  EXPECT_EQ(node_get_type(ro->Rempty), NOT);
  bool declared = false;
  for (node_ptr l = ro->LR; l != nullptr; l = cdr(l)) declared = declared || car(l) == car(ro->R);
  EXPECT_TRUE(declared);
  Sugar_Automaton_SMVFree(t.env, ro);
  Sugar_AutomatonFree(d);

  SugarLiteral pa{"a", 0}, na{"a", 1};
  // A literal whose name the PSL reader does not take as an expression (G
  // is its operator) stays the identifier as written.
  SugarLiteral ng{"G", 1};
  char* lab = sprint_node(wff, get_formula_from_label(t.env, SugarLabel{&pa, &ng}));
  EXPECT_STREQ(lab, "(a & !G)");
  free(lab);
  EXPECT_NE(compareLabels(SugarLabel{&pa}, SugarLabel{&na}), 0);
  EXPECT_EQ(compareLabels(SugarLabel{&pa}, SugarLabel{&pa}), 0);
}

}  // namespace

namespace {

TEST(SugarText, FairTransitionSystemText)
{
  // Mode 2: one accepting and one non-accepting location, no weak class.
  Sugar_Automaton_ptr a = sample();
  SugarAutomatonNode* q0 = a->nodes.front();
  SugarAutomatonNode* q2 = a->nodes.back();
  a->initial_sets = {{q0, q2}, {q0}, {q0}};
  const std::string m2 = capture([&](FILE* f) { CreateSFTSSMVFile(a, 7, 2, 1, 0, 0, f); });
  EXPECT_NE(m2.find("--Total:3\n--Q_WN:0\n--Q_WA:0\n--Q_SN:2\n--Q_SA:1\n"), std::string::npos) << m2;
  EXPECT_NE(m2.find("DEFINE __Rempty__7 := ((!qR_7_0) & !qR_7_2);"), std::string::npos) << m2;
  EXPECT_NE(m2.find("TRANS(qL_7_2 -> (FALSE))\n"), std::string::npos) << m2;
  EXPECT_NE(m2.find("TRANS(qL_7_0 -> ((a & !b & next(qL_7_1) & next(qL_7_2))))\n"), std::string::npos) << m2;
  EXPECT_NE(m2.find("TRANS(!__Rempty__7 -> (qR_7_0 -> ((a & !b & next(qL_7_1) & next(qR_7_2)))))\n"),
            std::string::npos)
      << m2;
  // Supersets and repeats of initial sets are gone.
  ASSERT_EQ(a->initial_sets.size(), 1u);
  EXPECT_NE(m2.find("INIT ((qL_7_0 & (!qL_7_1) & (!qL_7_2)));\n"), std::string::npos) << m2;
  EXPECT_NE(m2.find("FAIRNESS __Rempty__7;\n"), std::string::npos);

  // Every location accepting: R-empty is TRUE and the R sections are empty.
  a->accepting = {};
  for (SugarAutomatonNode* n : a->nodes) a->accepting.push_back(n);
  const std::string acc = capture([&](FILE* f) { CreateSFTSSMVFile(a, 8, 2, 2, 1, 0, f); });
  EXPECT_NE(acc.find("\nDEFINE __Rempty__8 := TRUE;\n\n"), std::string::npos) << acc;
  EXPECT_NE(acc.find("\n--T_I\n\n--T_F\n\n--T_N\n\n"), std::string::npos) << acc;
  EXPECT_NE(acc.find("INIT ((qL_8_0));\n"), std::string::npos) << acc;
  EXPECT_NE(acc.find("LTLSPEC\n  !(\n   (G F __Rempty__8)\n   );\n"), std::string::npos) << acc;
  Sugar_AutomatonFree(a);

  // Mode 5 keeps the weak classes (split counters, as mode 3) only from 14
  // weak non-accepting locations on; with 13 it writes them as strong.
  for (int k : {13, 14}) {
    Sugar_Automaton_ptr w = Sugar_AutomatonCreate();
    SugarAutomatonNode* fin = SugarAutomatonNewNode(w);
    for (int i = 0; i < k; ++i) {
      SugarAutomatonNode* n = SugarAutomatonNewNode(w);
      SugarAutomatonNewEdgeLoop(w, n);
      SugarAutomatonNewEdge(w, n, {fin}, {}, 0);
      if (i == 0) w->initial_sets = {{n}};
    }
    w->accepting = {fin};
    const std::string m5 = capture([&](FILE* f) { CreateSFTSSMVFile(w, 9, 5, 1, 0, 0, f); });
    const std::string counts = k == 14 ? "--Q_WN:14\n--Q_WA:1\n--Q_SN:0\n--Q_SA:0\n" : "--Q_WN:0\n--Q_WA:0\n--Q_SN:13\n--Q_SA:1\n";
    EXPECT_NE(m5.find(counts), std::string::npos) << m5;
    EXPECT_EQ(m5.find("--Splitted Counter Variables\nVAR counter_9_1 : boolean;\n") != std::string::npos, k == 14) << m5;
    EXPECT_EQ(m5.find("FAIRNESS (counter_9_14);\n") != std::string::npos, k == 14) << m5;
    Sugar_AutomatonFree(w);
  }

  char* v = SugarCreateSTFSStateVariableString(1, 4, 3, 1);
  EXPECT_STREQ(v, "next(qR_3_4)");
  free(v);
}

TEST(SugarText, FairTransitionSystemWeakLocationsInMode5)
{
  // k non-accepting self-loop locations before an accepting sink: mode 5
  // writes them as strong below 14 and with split counters from 14.
  for (int k : {13, 14}) {
    Sugar_Automaton_ptr a = Sugar_AutomatonCreate();
    std::vector<SugarAutomatonNode*> q;
    for (int i = 0; i <= k; ++i) q.push_back(SugarAutomatonNewNode(a));
    for (int i = 0; i < k; ++i) {
      add_edge(a, q[i], {q[i]}, SugarLabel{SugarLiteral_create(nullptr, 0)});
      add_edge(a, q[i], {q[i + 1]}, SugarLabel{SugarLiteral_create(nullptr, 0)});
    }
    add_edge(a, q[k], {q[k]}, SugarLabel{SugarLiteral_create(nullptr, 0)});
    a->initial_sets = {{q[0]}};
    a->accepting = {q[k]};
    a->name = strdup("G F p");
    const std::string m = capture([&](FILE* f) { CreateSFTSSMVFile(a, 1, 5, 1, 0, 1, f); });
    // The header names the mode asked for, whichever encoding it took.
    EXPECT_EQ(m.rfind("-- Symbolic representation generated by Hesk for PSL formula\n-- G F p\n-- using mode number 5\n\nMODULE main\n", 0), 0u) << m;
    if (k == 13) {
      EXPECT_NE(m.find("--Q_WN:0\n"), std::string::npos) << m;
      EXPECT_EQ(m.find("counter_"), std::string::npos);
    } else {
      EXPECT_NE(m.find("--Q_WN:14\n"), std::string::npos) << m;
      EXPECT_NE(m.find("VAR counter_1_0 : boolean;\n"), std::string::npos);
      EXPECT_NE(m.find("TRUE & (!counter_1_0) & next(qL_1_0)"), std::string::npos) << m;
      EXPECT_NE(m.find("FAIRNESS (counter_1_13);\n"), std::string::npos);
    }
    Sugar_AutomatonFree(a);
  }
}

}  // namespace

namespace {

TEST(SugarText, SeparatedFormBuildingBlocks)
{
  PkgTestEnv t;
  MasterPrinter_ptr wff = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  // Identifiers of a property, its context included, numbers left out.
  node_ptr e = t.find(CONTEXT, t.atom("m"),
                      t.find(AND, t.atom("x"), t.find(EQUAL, t.atom("y"), t.num(3))));
  Set_t ids = psl_SONFextract_atoms(t.env, e);
  EXPECT_EQ(Set_GiveCardinality(ids), 3);
  Set_ReleaseSet(ids);

  // Tableau modules are numbered from 0 in a process and their names listed
  // in order (other tests of this binary may have taken numbers before).
  node_ptr names = nullptr;
  node_ptr m0 = Psl_SONFBuildLTLModule_fmcad_old(t.env, t.find(OP_GLOBAL, t.atom("x")), &names);
  node_ptr m1 = Psl_SONFBuildLTLModule_fmcad_old(t.env, t.find(OP_FUTURE, t.atom("x")), &names);
  ASSERT_NE(m0, nullptr);
  ASSERT_NE(m1, nullptr);
  char* n0 = sprint_node(wff, car(names));
  char* n1 = sprint_node(wff, car(cdr(names)));
  ASSERT_EQ(std::string(n0).rfind("ltl_spec_", 0), 0u) << n0;
  const int k = std::stoi(n0 + 9);
  EXPECT_EQ(std::string(n0), "ltl_spec_" + std::to_string(k));
  EXPECT_EQ(std::string(n1), "ltl_spec_" + std::to_string(k + 1));
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    EXPECT_EQ(k, 0);
  }
  free(n0);
  free(n1);
  const std::string text = capture([&](FILE* f) { psl_SONF_print_module(f, wff, m1, 1); });
  EXPECT_EQ(text.rfind("MODULE ", 0), 0u) << text;

  // Empty sections print nothing; variables are written as Boolean.
  NodeMgr_ptr nm = t.nodes();
  node_ptr decl = NodeMgr_cons(nm, NodeMgr_new_node(nm, COLON, t.atom("v"), t.num(4)), nullptr);
  node_ptr body = NodeMgr_cons(nm, NodeMgr_new_node(nm, DEFINE, nullptr, nullptr),
                               NodeMgr_cons(nm, NodeMgr_new_node(nm, VAR, decl, nullptr),
                                            NodeMgr_cons(nm, NodeMgr_new_node(nm, JUSTICE, t.atom("v"), nullptr), nullptr)));
  node_ptr mod = NodeMgr_new_node(nm, MODULE, NodeMgr_new_node(nm, MODTYPE, t.atom("mm"), nullptr), body);
  EXPECT_EQ(capture([&](FILE* f) { psl_SONF_print_module(f, wff, mod, 1); }),
            "MODULE mm\nVAR\n   v : boolean;\nJUSTICE\n   v\n");
}

}  // namespace

namespace {

TEST(SugarText, PropertyDrivers)
{
  PkgTestEnv t;
  node_ptr p = t.find(PSL_ALWAYS, t.find(PSL_SUFFIX_NONOVERLAP, t.find(COLON, t.find(PSL_SEREBRACKETS, t.atom("a")),
                                                                          t.find(PSL_EVENTUALLY_STRONG, t.atom("b")))));
  Sugar_Automaton_ptr g = Sugar_TarvoAutomatonGenerate(t.env, p);
  SugarAutomatonFlush(g);
  const std::string flushed = capture([&](FILE* f) { Sugar_AutomatonTarvoPrint(f, g); });
  Sugar_Automaton_ptr x = Sugar_AutomatonExpand(g);
  const std::string expanded = capture([&](FILE* f) { Sugar_AutomatonTarvoPrint(f, x); });
  Sugar_AutomatonFree(x);
  Sugar_AutomatonFree(g);
  EXPECT_EQ(capture([&](FILE* f) { PSLToAut(t.env, f, p, 0, 0); }), flushed);
  EXPECT_EQ(capture([&](FILE* f) { PSLToAut(t.env, f, p, 1, 0); }), expanded);
  EXPECT_EQ(capture([&](FILE* f) { PSLToAut(t.env, f, p, 0, 1); }),
            capture([&](FILE* f) { PSLToAut(t.env, f, p, 1, 1); }));
  t.take_out();
  const std::string aba = capture([&](FILE* f) { PSLToWABA(t.env, f, p); });
  EXPECT_EQ(aba.rfind("\naba {\n", 0), 0u) << aba;
  EXPECT_NE(t.take_out().find("AcceptStates  "), std::string::npos);
}

}  // namespace

namespace {

// Stand-alone models, with their own declarations of the atoms, read back
// by the model reader.
TEST(SugarText, StandAloneModelsReadBack)
{
  PkgTestEnv t;
  MasterPrinter_ptr wff = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  node_ptr p = t.find(PSL_ALWAYS, t.find(PSL_SUFFIX_NONOVERLAP, t.find(COLON, t.find(PSL_SEREBRACKETS, t.atom("a")),
                                                                          t.find(PSL_EVENTUALLY_STRONG, t.atom("b")))));
  Sugar_Automaton_ptr g = Sugar_TarvoAutomatonGenerate(t.env, p);
  Sugar_Automaton_SMV_ptr r = Sugar_AutomatonGetSMV(t.env, nullptr, g, 1);
  for (int ltlspec = 0; ltlspec < 2; ++ltlspec) {
    const std::string lr = capture([&](FILE* f) { Sugar_Automaton_SMVPrintModule(f, wff, r, ltlspec, 1); });
    ModelEnv m(lr);
    EXPECT_TRUE(m.ok) << lr << m.take_err();
  }
  Sugar_Automaton_SMVFree(t.env, r);
  for (int mode = 1; mode <= 5; ++mode) {
    const std::string sfts = capture([&](FILE* f) { CreateSFTSSMVFile(g, 1, mode, 1, mode % 2, 1, f); });
    ModelEnv m(sfts);
    EXPECT_TRUE(m.ok) << sfts << m.take_err();
  }
  // Without initial sets there is no run: the initial condition is FALSE,
  // still a readable model.
  g->initial_sets.clear();
  for (int init = 1; init <= 2; ++init) {
    const std::string none = capture([&](FILE* f) { CreateSFTSSMVFile(g, 2, 2, init, 0, 1, f); });
    EXPECT_NE(none.find("INIT (FALSE);\n"), std::string::npos) << none;
    ModelEnv m(none);
    EXPECT_TRUE(m.ok) << none << m.take_err();
  }
  Sugar_AutomatonFree(g);
}

}  // namespace
