// Separated suffix formulas as automaton records and the two separated
// normal form printers: what they write, read back beside sample lasso
// words, admits a word (for some values of the fresh variables) exactly
// when the property holds on it, by the direct PSL evaluator; and the
// fixed texts, memoisation and naming of the records.
#include "kavri/core/sugar/sugarSeparated.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <functional>

#include <string>

#include "kavri/core/sugar/sugarLTLRewrite.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/sugar/sugarNNF.h"
#include "kavri/core/sugar/sugarSONF.h"
#include "kavri/core/sugar/sugarSuffix.h"
#include "psl_oracle.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

// "|=>" as "|->" over a non-empty match of the premise followed by one
// letter (the printers take properties without it).
node_ptr overlapping(PkgTestEnv& t, node_ptr e)
{
  if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return e;
  node_ptr l = overlapping(t, car(e)), r = overlapping(t, cdr(e));
  if (node_get_type(e) == PSL_SUFFIX_NONOVERLAP) {
    node_ptr T = t.find(PSL_SEREBRACKETS, t.find(TRUEEXP));
    node_ptr p = t.find(PSL_SERECONCAT, t.find(PSL_SEREFUSION, car(l), T), T);
    return t.find(PSL_SUFFIX_OVERLAP, t.find(COLON, p, cdr(l)), r);
  }
  return t.find(node_get_type(e), l, r);
}

class SugarSeparated : public psl_oracle::PslModules {
 protected:
  BoolEnc_ptr enc = nullptr;
  MasterPrinter_ptr wff = nullptr;

  void SetUp() override
  {
    auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
    SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    for (const char* n : {"a", "b", "c"}) SymbLayer_declare_state_var(layer, mk(DOT, nullptr, t.atom(n)), SymbTablePkg_boolean_type(t.env));
    enc = BoolEnc_create(st);
    TarvoEnv_set_value(t.env, ENV_BOOL_ENCODER, enc);
    wff = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  }
  void TearDown() override { BoolEnc_destroy((BoolEnc_ptr)TarvoEnv_remove_value(t.env, ENV_BOOL_ENCODER)); }

  // always(b -> ({r} op f)) with b and f Boolean.
  node_ptr separated(int depth, bool universal)
  {
    node_ptr s = mk(universal ? PSL_SUFFIX_OVERLAP : PSL_SUFFIX_DIAMOND, mk(COLON, sere_gen(depth), boolean_gen()), mk(NOT));
    return mk(PSL_ALWAYS, mk(IMPLIES, boolean_gen(), s));
  }
  Sugar_Automaton_SMV_ptr record(node_ptr x, int mode, bool addon = false)
  {
    lsList one = lsCreate();
    lsNewEnd(one, (lsGeneric)x, nullptr);
    lsList r = addon ? psl_automata_list_fmcad_automata_addon(enc, one, mode) : psl_automata_list_fmcad(enc, one, mode);
    lsGeneric first = nullptr;
    lsFirstItem(r, &first, nullptr);
    lsDestroy(one, nullptr);
    lsDestroy(r, nullptr);
    return (Sugar_Automaton_SMV_ptr)first;
  }
  void write_record(FILE* f, Sugar_Automaton_SMV_ptr r)
  {
    psl_SONF_print_module(f, wff, Sugar_Automaton_SMVGetLTLModule(t.env, r, 0), 0);
  }
  // Whether the automata library takes every SERE of e: it has no
  // counted repetitions, gotos or non-consecutive repetitions.
  static bool library_sere(node_ptr e)
  {
    if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return true;
    if (node_get_type(e) == PSL_SEREREPEATED) {
      const int k = node_get_type(car(e));
      if (cdr(e) != nullptr || k == PSL_STAREQ || k == PSL_STARMINUSGT) return false;
    }
    return library_sere(car(e)) && library_sere(cdr(e));
  }
  // A random property the printers take: no "|=>", and negation normal
  // forms of it and of its negation exist. With `source` the property is
  // the random one with its operators written out, as the Boolean-abstraction
  // tableaux give it, and `source` receives the random one.
  node_ptr property(int round, node_ptr* source = nullptr)
  {
    for (;;) {
      node_ptr g = gen(1 + round % 3), p = nullptr;
      if (!ErrorMgr_protect(ErrorMgr_of(t.env), [&] {
            p = overlapping(t, source != nullptr ? PslNNF_write_out(t.nodes(), g) : g);
            PslNNF(t.nodes(), p);
            PslNNF(t.nodes(), mk(NOT, p));
          }))
        continue;
      if (source != nullptr) *source = g;
      return p;
    }
  }
};

TEST_F(SugarSeparated, RecordsAdmitExactlyTheWordsOfTheFormula)
{
  // Premise automata of the tableau construction (mode 0), of the automata
  // library (mode 0, add-on), and the tableau of the whole formula (mode 1).
  // First premises whose automata start in several locations (every match
  // must be followed, from each of them).
  node_ptr a = mk(PSL_SEREBRACKETS, t.atom("a")), b = mk(PSL_SEREBRACKETS, t.atom("b"));
  auto either = [&](node_ptr x, node_ptr y) { return mk(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(OR, x, y))); };
  auto sep = [&](int op, node_ptr r, node_ptr f) {
    return mk(PSL_ALWAYS, mk(IMPLIES, t.atom("c"), mk(op, mk(COLON, r, f), mk(NOT))));
  };
  const std::vector<node_ptr> fixed = {
      sep(PSL_SUFFIX_OVERLAP, either(a, b), mk(FALSEEXP)),
      sep(PSL_SUFFIX_OVERLAP, either(mk(PSL_SERECONCAT, a, b), mk(PSL_SEREREPEATED, mk(PSL_PLUS, b))), t.atom("a")),
      sep(PSL_SUFFIX_DIAMOND, either(a, mk(PSL_SERECONCAT, b, a)), t.atom("c")),
  };
  for (int variant = 0; variant < 3; ++variant)
    for (int round = 0; round < 40 + (int)fixed.size() && !HasFailure(); ++round) {
      node_ptr x = round < (int)fixed.size() ? fixed[round] : separated(1 + round % 2, round % 2 == 0);
      while (variant == 1 && !library_sere(x)) x = separated(1 + round % 2, round % 2 == 0);
      Sugar_Automaton_SMV_ptr r = record(x, variant == 2 ? 1 : 0, variant == 1);
      ASSERT_NE(r, nullptr);
      // The existential record keeps its own list of the premise's atoms
      // (a and b), readable after the build.
      if (variant == 0 && round == 2) {
        EXPECT_EQ(NodeList_get_length(Sugar_Automaton_SMV_GetSymbols(r)), 2);
      }
      check_text(x, [&](FILE* f) { write_record(f, r); }, false);
    }
}

// A null record stored for a formula and mode reads as absent: the record
// is built, and then memoised.
TEST_F(SugarSeparated, StoredNullRecordIsBuiltAgain)
{
  node_ptr x = separated(1, true);
  node_ptr key = mk(GOTO, x, (node_ptr)(intptr_t)0);
  sugar_memoize(t.env, key, nullptr, "sos_automata_memoizing_hash");
  Sugar_Automaton_SMV_ptr r = record(x, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(sugar_memoized(t.env, key, "sos_automata_memoizing_hash"), r);
  EXPECT_EQ(record(x, 0), r);
}

TEST_F(SugarSeparated, RecordsAreMemoisedPerFormulaAndMode)
{
  node_ptr x = separated(2, true);
  Sugar_Automaton_SMV_ptr r = record(x, 0);
  EXPECT_EQ(record(x, 0), r);
  // Names carry the record number: the next record takes the next one.
  ASSERT_NE(r->LR, nullptr);
  char* v = sprint_node(wff, car(r->LR));
  const std::string name = v;
  free(v);
  ASSERT_EQ(name.rfind("q_SI_", 0), 0u) << name;
  const unsigned k = (unsigned)std::stoul(name.substr(5));
  EXPECT_GE(k, 1001u);
  Sugar_Automaton_SMV_ptr e = record(separated(1, false), 0);
  char* w = sprint_node(wff, e->Rempty_symbol);
  EXPECT_EQ(std::string(w), "__Rempty__" + std::to_string(k + 1));
  free(w);
  w = sprint_node(wff, car(e->LR));
  EXPECT_EQ(std::string(w).rfind("q_SC_L_" + std::to_string(k + 1) + "_", 0), 0u) << w;
  free(w);
  EXPECT_NE(record(x, 1), r);
  // The existential record lists the atoms its premise's labels read.
  node_ptr ab = mk(PSL_SERECONCAT, mk(PSL_SEREBRACKETS, t.atom("a")), mk(PSL_SEREBRACKETS, t.atom("b")));
  Sugar_Automaton_SMV_ptr s =
      record(mk(PSL_ALWAYS, mk(IMPLIES, t.atom("c"), mk(PSL_SUFFIX_DIAMOND, mk(COLON, ab, t.atom("c")), mk(NOT)))), 0);
  std::string names;
  for (ListIter_ptr i = NodeList_get_first_iter(s->symbols); !ListIter_is_end(i); i = ListIter_get_next(i)) {
    char* n = sprint_node(wff, (node_ptr)NodeList_get_elem_at(s->symbols, i));
    names += std::string(n) + " ";
    free(n);
  }
  EXPECT_NE(names.find("a "), std::string::npos) << names;
  EXPECT_NE(names.find("b "), std::string::npos) << names;
}

TEST_F(SugarSeparated, PremisesWithoutAcceptingLocations)
{
  // {a} && {b ; c} matches nothing.
  node_ptr r = mk(PSL_SEREBRACKETS, mk(PSL_SERECOMPOUND, mk(PSL_2AMPERSAND, t.atom("a"),
                                                             mk(PSL_SERECONCAT, t.atom("b"), t.atom("c")))));
  auto x = [&](int op) {
    return mk(PSL_ALWAYS, mk(IMPLIES, t.atom("a"), mk(op, mk(COLON, r, t.atom("b")), mk(NOT))));
  };
  Sugar_Automaton_SMV_ptr u = record(x(PSL_SUFFIX_OVERLAP), 0);
  EXPECT_EQ(node_get_type(u->TLR), TRUEEXP);
  EXPECT_EQ(u->LR, nullptr);
  t.take_out();
  Sugar_Automaton_SMV_ptr e = record(x(PSL_SUFFIX_DIAMOND), 0);
  ASSERT_NE(e, nullptr);
  const std::string warn = "--WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!! WARNING!!!!!\n";
  const std::string empty = "--The set of accepting states is empty!!!!!\n";
  EXPECT_EQ(t.take_out(), warn + warn + warn + warn + empty + empty + empty + empty + warn + warn + warn + warn);
}

TEST_F(SugarSeparated, Powerset)
{
  Set_t one = Set_MakeSingleton(t.atom("a"));
  Set_t p = make_powerset(one);
  ASSERT_EQ(Set_GiveCardinality(p), 2);
  Set_Iterator_t it = Set_GetFirstIter(p);
  EXPECT_TRUE(Set_IsEmpty((Set_t)Set_GetMember(p, it)));
  it = Set_GetNextIter(it);
  EXPECT_EQ(Set_GiveCardinality((Set_t)Set_GetMember(p, it)), 1);
  Set_t two = Set_AddMember(Set_MakeSingleton(t.atom("a")), t.atom("b"));
  Set_t q = make_powerset(two);
  // {}, then the subsets without b ({}, {a}), without a ({}, {b}), and
  // {a, b}; the empty sets are one and the same member.
  EXPECT_EQ(Set_GiveCardinality(q), 4);
  for (Set_t s : {p, q}) {
    SET_FOREACH(s, i) { Set_ReleaseSet((Set_t)Set_GetMember(s, i)); }
    Set_ReleaseSet(s);
  }
  Set_ReleaseSet(one);
  Set_ReleaseSet(two);
}

// The separated-automata normal form: the negated LTLSPEC and the modules,
// read back, admit the words of the property; with the tableau flag the
// LTL part is written as tableau modules instead.
TEST_F(SugarSeparated, NormalFormAdmitsExactlyTheWordsOfTheProperty)
{
  struct Variant {
    int negate, fairness, tableau;
  };
  const int rounds = zelk_test::campaign_rounds(3, 40);
  for (const Variant v : {Variant{0, 1, 0}, Variant{1, 1, 0}, Variant{0, 0, 1}})
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
      node_ptr p = property(round);
      check_text(v.negate ? mk(NOT, p) : p,
                 [&](FILE* f) {
                   EXPECT_EQ(psl_print_SONF_internal(t.env, p, v.negate, 0, v.fairness, 0, 1, v.tableau, 0), 0);
                   fputs(t.take_out().c_str(), f);
                 },
                 !v.tableau);
    }
}

// The automata library refuses a premise with a counted repetition: the
// add-on record is an internal error, not an automaton.
TEST_F(SugarSeparated, LibraryPremisesRefuseCountedRepetitions)
{
  node_ptr a = mk(PSL_SEREBRACKETS, t.atom("a"));
  node_ptr x = mk(PSL_ALWAYS, mk(IMPLIES, t.atom("c"),
                                 mk(PSL_SUFFIX_OVERLAP, mk(COLON, mk(PSL_SEREREPEATED, mk(PSL_STAR, a), t.num(2)),
                                                           t.atom("b")),
                                    mk(NOT))));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { record(x, 0, true); }));
  EXPECT_NE(t.take_err().find("Unknown operator in sere: 1005"), std::string::npos);
  // The tableau construction takes it.
  EXPECT_NE(record(x, 0, false), nullptr);
}

TEST_F(SugarSeparated, Date07FormAdmitsExactlyTheWordsOfTheProperty)
{
  // The property and its negation, the premise automata from the tableau
  // construction and from the automata library.
  for (int variant = 0; variant < 3; ++variant)
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
      node_ptr p = property(round);
      while (variant == 2 && !library_sere(p)) p = property(round);
      const int negate = variant == 1;
      check_text(negate ? mk(NOT, p) : p,
                 [&](FILE* f) {
                   EXPECT_EQ(variant == 2 ? psl_print_SONF_DATE_automata_addon(enc, p, negate, 0, 1, 0)
                                          : psl_print_SONF_DATE(enc, p, negate, 0, 1, 0),
                             0);
                   fputs(t.take_out().c_str(), f);
                 },
                 true);
    }
}

// Both normal forms of properties with the next family over ranges,
// next_event with counts and ranges, the before family and abort, once
// these are written out.
TEST_F(SugarSeparated, NormalFormsTakeWrittenOutOperators)
{
  extended = true;
  seed = 4242;
  std::function<bool(node_ptr)> has_new = [&](node_ptr e) {
    if (e == nullptr || node_get_type(e) == NUMBER || node_get_type(e) == ATOM) return false;
    const int op = node_get_type(e);
    if ((op >= PSL_NEXT_EVENT_A_STRONG && op <= PSL_NEXT_E) || op == PSL_ABORT) return true;
    return has_new(car(e)) || has_new(cdr(e));
  };
  int with_new = 0;
  for (int variant = 0; variant < 2; ++variant)
    for (int round = 0; round < 30 && !HasFailure(); ++round) {
      node_ptr source = nullptr;
      node_ptr p = property(round, &source);
      with_new += has_new(source);
      check_text(p,
                 [&](FILE* f) {
                   EXPECT_EQ(variant == 0 ? psl_print_SONF_internal(t.env, p, 0, 0, 1, 0, 1, 0, 0)
                                          : psl_print_SONF_DATE(enc, p, 0, 0, 1, 0),
                             0);
                   fputs(t.take_out().c_str(), f);
                 },
                 true);
    }
  EXPECT_GT(with_new, 20);
}

TEST_F(SugarSeparated, FixedTexts)
{
  // Branching time is refused, with nothing written.
  node_ptr ag = mk(AG, t.atom("a"));
  EXPECT_EQ(psl_print_SONF_internal(t.env, ag, 0, 1, 1, 0, 1, 0, 0), 1);
  EXPECT_EQ(t.take_err(), "PSL_CommandPrintSONFSMV_fmcad: formula cannot be OBE\n");
  EXPECT_EQ(psl_print_SONF_DATE(enc, ag, 0, 1, 1, 0), 1);
  EXPECT_EQ(t.take_err(), "psl_print_SONF_DATE_internal: formula cannot be OBE\n");
  EXPECT_EQ(t.take_out(), "");

  // Without normalisation the property is taken as one separated formula.
  node_ptr x = mk(PSL_ALWAYS, mk(IMPLIES, t.atom("a"),
                                 mk(PSL_SUFFIX_DIAMOND, mk(COLON, mk(PSL_SEREBRACKETS, t.atom("b")), t.atom("c")), mk(NOT))));
  psl_print_SONF(t.env, x, 0, 1, 1, 0, 0, 0);
  std::string out = t.take_out();
  EXPECT_EQ(out.rfind("\nMODULE main\n\n--variables for model symbols: \nVAR a : boolean;\n", 0), 0u) << out;
  EXPECT_NE(out.find("--variables for normalization symbols: \nLTLSPEC \n\tF FALSE;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n-- MODULE for PSL property\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nJUSTICE RFAll\n\nMODULE MR__Rempty__(__Rempty__i, RFAll)\n"), std::string::npos) << out;
  // The observer's case is written over TRUE and FALSE: over 0 and 1 the
  // model reader refuses it (the read-back tests above read it).
  EXPECT_NE(out.find("    next(RF) := case\n      RFAll     : FALSE;\n    __Rempty__i : TRUE;\n    TRUE        : RF;\n"
                     "    esac;\n"),
            std::string::npos)
      << out;
  // Without fairness the module keeps its own justice and no observer is
  // written.
  psl_print_SONF(t.env, x, 0, 0, 0, 0, 0, 0);
  out = t.take_out();
  EXPECT_EQ(out.find("RFAll"), std::string::npos) << out;
  EXPECT_NE(out.find("JUSTICE\n   __Rempty__"), std::string::npos) << out;

  // Universal records carry no Rempty symbol: RFAll is TRUE alone.
  node_ptr y = mk(PSL_ALWAYS, mk(IMPLIES, t.atom("a"),
                                 mk(PSL_SUFFIX_OVERLAP, mk(COLON, mk(PSL_SEREBRACKETS, t.atom("b")), t.atom("c")), mk(NOT))));
  psl_print_SONF(t.env, y, 0, 0, 1, 0, 0, 0);
  out = t.take_out();
  EXPECT_NE(out.find("\n\n-- OBSERVERS FOR PSL FAIRNESSES\n\nDEFINE RFAll := TRUE ;\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("JUSTICE RFAll"), std::string::npos) << out;

  // With the tableau flag the LTL part is a module and the specification
  // asks nothing.
  psl_print_SONF(t.env, mk(AND, t.atom("a"), mk(OP_FUTURE, t.atom("b"))), 0, 0, 0, 0, 1, 1);
  out = t.take_out();
  EXPECT_NE(out.find("\n-- MODULE for LTL structure\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nLTLSPEC F FALSE\n"), std::string::npos) << out;
  // Without normalisation there is no LTL structure to build a module of.
  psl_print_SONF(t.env, x, 0, 0, 0, 0, 0, 1);
  out = t.take_out();
  EXPECT_EQ(out.find("\n-- MODULE for LTL structure\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nLTLSPEC F FALSE\n"), std::string::npos) << out;

  // A property that becomes TRUE leaves nothing to check.
  EXPECT_EQ(psl_print_SONF_DATE(enc, mk(OR, t.atom("a"), mk(NOT, t.atom("a"))), 0, 1, 1, 0), 0);
  out = t.take_out();
  EXPECT_NE(out.find("LTLSPEC \n\tF FALSE;\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("-- MODULE for SOS property"), std::string::npos) << out;
  // A pure LTL property: INIT / INVAR parts, no automaton and no observers.
  EXPECT_EQ(psl_print_SONF_DATE(enc, mk(AND, t.atom("a"), mk(PSL_ALWAYS, t.atom("b"))), 0, 0, 1, 0), 0);
  out = t.take_out();
  EXPECT_NE(out.find("-- Init component\nINIT\n\ta\n\n-- Invariant component\nINVAR\n\tb\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("OBSERVERS"), std::string::npos) << out;
}

// Equalities of a conjunction fix their variables: s is an enumeration
// variable over {ea, eb}, ec a constant outside its type, c a variable.
TEST_F(SugarSeparated, EqualityPropagation)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_get_layer(st, "model");
  node_ptr ea = t.atom("ea"), eb = t.atom("eb"), ec = t.atom("ec");
  for (node_ptr k : {ea, eb, ec}) SymbLayer_declare_constant(layer, k);
  node_ptr s = mk(DOT, nullptr, t.atom("s")), c = mk(DOT, nullptr, t.atom("c")), b = mk(DOT, nullptr, t.atom("b"));
  SymbLayer_declare_state_var(layer, s, SymbType_create(t.env, SYMB_TYPE_ENUM, NodeMgr_cons(t.nodes(), ea, NodeMgr_cons(t.nodes(), eb, nullptr))));
  // Single equalities.
  struct Case {
    const char* name;
    node_ptr in, out;
  } singles[] = {
      {"x = x", mk(EQUAL, c, c), mk(TRUEEXP)},
      {"x != x", mk(NOTEQUAL, c, c), mk(FALSEEXP)},
      {"value outside the type", mk(EQUAL, s, ec), mk(FALSEEXP)},
      {"value outside the type, constant first", mk(NOTEQUAL, ec, s), mk(TRUEEXP)},
      {"value of the type", mk(EQUAL, s, ea), mk(EQUAL, s, ea)},
  };
  for (const Case& k : singles) {
    bool changed = false;
    EXPECT_EQ(LTL_simplify_equal_and_notequal(st, k.in, &changed), k.out) << k.name;
    EXPECT_EQ(changed, k.in != k.out) << k.name;
  }
  // Propagation through conjunctions.
  Case conjunctions[] = {
      {"two values", mk(AND, mk(EQUAL, s, ea), mk(EQUAL, s, eb)), mk(FALSEEXP)},
      {"a value outside the type", mk(AND, mk(EQUAL, s, ec), b), mk(FALSEEXP)},
      {"under a temporal operator", mk(AND, mk(EQUAL, s, ea), mk(OP_GLOBAL, mk(EQUAL, s, eb))),
       mk(AND, mk(EQUAL, s, ea), mk(OP_GLOBAL, mk(EQUAL, s, eb)))},
      {"implied disjunction", mk(AND, mk(EQUAL, s, ea), mk(OR, mk(EQUAL, s, ea), b)), mk(EQUAL, s, ea)},
  };
  for (const Case& k : conjunctions) EXPECT_EQ(LTL_simplify_and_equal(st, k.in), k.out) << k.name;
}

TEST_F(SugarSeparated, InvariantExtraction)
{
  NodeMgr_ptr m = t.nodes();
  node_ptr p = t.atom("a"), q = t.atom("b"), v = t.atom("c");
  node_ptr stay = mk(EQUAL, mk(NEXT, v), v);
  node_ptr f = mk(AND, p, mk(AND, mk(OP_GLOBAL, q), mk(AND, mk(OP_GLOBAL, stay), mk(OP_FUTURE, p))));
  node_ptr rest = nullptr, init = nullptr, invar = nullptr, trans = nullptr;
  LTL_extract_invar_trans(m, f, &rest, &init, &invar, &trans);
  EXPECT_EQ(init, p);
  EXPECT_EQ(invar, q);
  EXPECT_EQ(trans, stay);
  EXPECT_EQ(rest, mk(OP_FUTURE, p));
}

}  // namespace
namespace {

// Premises whose chain of concatenations and fusions has a part that can
// match the empty word, or a counted star [*0]: unfolding their first
// element or star as if the rest followed it alone loses or adds matches.
TEST_F(SugarSeparated, Date07FormOfChainsWithEmptyParts)
{
  node_ptr a = mk(PSL_SEREBRACKETS, t.atom("a")), b = mk(PSL_SEREBRACKETS, t.atom("b")),
           c = mk(PSL_SEREBRACKETS, t.atom("c"));
  auto star = [&](node_ptr x) { return mk(PSL_SEREREPEATED, mk(PSL_STAR, x)); };
  auto plus = [&](node_ptr x) { return mk(PSL_SEREREPEATED, mk(PSL_PLUS, x)); };
  node_ptr a0 = mk(PSL_SEREREPEATED, mk(PSL_STAR, a), t.num(0));
  auto every = [&](node_ptr r, node_ptr f) { return mk(PSL_ALWAYS, mk(PSL_SUFFIX_OVERLAP, mk(COLON, r, f), mk(NOT))); };
  const node_ptr F = mk(FALSEEXP);
  for (node_ptr p : {every(mk(PSL_SERECONCAT, mk(PSL_SEREFUSION, a, star(b)), c), F),
                     every(mk(PSL_SEREFUSION, mk(PSL_SERECONCAT, plus(b), star(a)), c), F),
                     every(mk(PSL_SERECONCAT, b, a0), t.atom("c")),
                     every(mk(PSL_SERECONCAT, a0, mk(PSL_SERECONCAT, b, c)), F)}) {
    check_text(p,
               [&](FILE* f) {
                 EXPECT_EQ(psl_print_SONF_DATE(enc, p, 0, 0, 1, 0), 0);
                 fputs(t.take_out().c_str(), f);
               },
               true);
  }
}

}  // namespace
