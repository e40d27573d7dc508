// Range reduction on generated finite models: the reduced model, written
// as text and read back, gives every invariant and LTL property the
// verdict of the original (both checked with BDDs), also after the model
// simplifier; and the encodings of the documented domains.
#include <gtest/gtest.h>
#include "campaign.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>
#include <random>
#include <string>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/simp/fsm/ModelSimplifierExpr.h"
#include "kavri/core/simp/range_red/RangeReducer.h"
#include "kavri/core/simp/range_red/VarDomain.h"
#include "kavri/core/simp/range_red/rangeRed.h"
#include "kavri/core/simp/range_red/rangeRedInt.h"
#include "kavri/core/simp/simpClusters.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

std::string read_all(FILE* f)
{
  fflush(f);
  rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

SexpFsm_ptr sexp_of(ModelEnv& m) { return (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM); }

// The reduced model as text; `reduced` counts the variables that became
// DEFINEs.
std::string reduce(ModelEnv& m, int* reduced, bool counters = false)
{
  std::string text;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    RangeRed_ptr r = RangeRed_create(sexp_of(m));
    if (counters) RangeRed_enable_detect_counters(r);
    RangeRed_build_language(r);
    RangeRed_build_hierarchy(r);
    FILE* f = tmpfile();
    RangeRed_write_reduced_model(r, f);
    text = read_all(f);
    fclose(f);
    if (reduced != nullptr) *reduced = Set_GiveCardinality(r->reduced_vars);
    RangeRed_destroy(r);
  })) << m.take_err();
  return text;
}

std::string simplify(ModelEnv& m)
{
  std::string text;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    ModelSimplifierExpr_ptr s = ModelSimplifierExpr_create(sexp_of(m));
    ModelSimplifierExpr_prepare(s);
    ModelSimplifierExpr_simplify_model(s);
    FILE* f = tmpfile();
    ModelSimplifierExpr_write_simplified_model(s, f);
    text = read_all(f);
    fclose(f);
    ModelSimplifierExpr_destroy(s);
  })) << m.take_err();
  return text;
}

int status(ModelEnv& m, const std::string& text, PropType type)
{
  int result = -1;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), type);
    if (p == nullptr) return;
    if (type == Prop_Invar) Mc_CheckInvarSilently(m.env, p, nullptr);
    else Ltl_CheckLtlSpec(m.env, p);
    result = Prop_get_status(p);
    Prop_destroy(p);
  })) << text << m.take_err();
  return result;
}

struct Gen {
  std::mt19937 rng;
  explicit Gen(unsigned seed) : rng(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  std::string num(int v) { return std::to_string(v); }

  // Counters that wrap within part of their type, a symbolic enumeration
  // with unreachable values, a signed word and a free input.
  std::string model()
  {
    const int u0 = pick(4), ulim = 2 + pick(50), n0 = pick(5), nlim = n0 + 1 + pick(8), v0 = pick(4);
    const int qlim = 1 + 2 * pick(6);
    const int klim = 2 + pick(44);
    std::string m = "MODULE main\nVAR u : unsigned word[6]; q : unsigned word[5]; k : unsigned word[8];\n";
    m += "  v : signed word[5]; n : 0..15;\n";
    m += "  e : {idle, busy, done, err}; f : boolean;\nIVAR i : boolean;\n";
    m += "ASSIGN\n";
    m += "  init(u) := 0ud6_" + num(u0) + ";\n";
    m += "  next(u) := case u >= 0ud6_" + num(ulim) + " : 0ud6_" + num(u0) + "; i : u + 0ud6_1; TRUE : u; esac;\n";
    m += "  init(k) := 0ud8_0;\n";
    m += "  next(k) := case k < 0ud8_" + num(klim) + " : k + 0ud8_1; TRUE : 0ud8_0; esac;\n";
    // q steps by two past its comparison bound: its guessed bound is wrong.
    m += "  init(q) := 0ud5_0;\n";
    m += "  next(q) := case q < 0ud5_" + num(qlim) + " : q + 0ud5_2; TRUE : 0ud5_0; esac;\n";
    m += "  init(n) := " + num(n0) + ";\n";
    m += "  next(n) := case n >= " + num(nlim) + " : " + num(n0) + "; f : n + 1; TRUE : n; esac;\n";
    m += "  init(e) := idle;\n";
    switch (pick(3)) {
      case 0: m += "  next(e) := case e = idle & i : busy; e = busy : idle; TRUE : e; esac;\n"; break;
      case 1: m += "  next(e) := case e = idle & i : busy; e = busy : {idle, done}; TRUE : e; esac;\n"; break;
      default: m += "  next(e) := e;\n"; break;
    }
    m += "  init(v) := -0sd5_" + num(v0) + ";\n";
    m += "  next(v) := case v < 0sd5_2 & f : v + 0sd5_1; v >= 0sd5_2 : -0sd5_" + num(v0) + "; TRUE : v; esac;\n";
    m += "  init(f) := FALSE;\n  next(f) := !f | i;\n";
    return m;
  }
  std::string atom()
  {
    switch (pick(9)) {
      case 8: return "k > 0ud8_" + num(pick(64));
      case 0: return "u = 0ud6_" + num(pick(12));
      case 1: return "u < 0ud6_" + num(pick(40));
      case 7: return "q = 0ud5_" + num(pick(14));
      case 2: return "n = " + num(pick(10));
      case 3: return "n > " + num(pick(10));
      case 4: return std::string("e = ") + (const char*[]){"idle", "busy", "done", "err"}[pick(4)];
      case 5: return "v = 0sd5_" + num(pick(3));
      default: return "f";
    }
  }
  std::string boolean(int depth)
  {
    if (depth == 0 || pick(3) == 0) return atom();
    switch (pick(3)) {
      case 0: return "(" + boolean(depth - 1) + " & " + boolean(depth - 1) + ")";
      case 1: return "(" + boolean(depth - 1) + " | " + boolean(depth - 1) + ")";
      default: return "!(" + boolean(depth - 1) + ")";
    }
  }
  std::string ltl()
  {
    const std::string p = boolean(1), q = boolean(1);
    switch (pick(5)) {
      case 0: return "G " + p;
      case 1: return "F " + p;
      case 2: return "G F " + p;
      case 3: return "F G " + p;
      default: return "G (" + p + " -> X " + q + ")";
    }
  }
};

TEST(RangeReducer, ReducedModelsKeepEveryVerdict)
{
  Gen g(97);
  int models = 0, props = 0, reduced_total = 0, falsified = 0, disagreements = 0;
  const int rounds = zelk_test::campaign_rounds(2, 18);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = g.model();
    ModelEnv orig(text);
    ASSERT_TRUE(orig.ok) << text << orig.take_err();
    unset_counter_examples(OptsHandler_of(orig.env));
    // Every other model goes through the simplifier first.
    std::string source = text;
    if (round % 2 == 1) source = simplify(orig);
    ModelEnv mid(source);
    ASSERT_TRUE(mid.ok) << source << mid.take_err();
    int reduced = 0;
    const bool counters = round % 3 == 0;
    BoolSexpFsm_ptr bits = nullptr;
    if (counters) {
      // The counter bounds are proved on the bit-level machine.
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(mid.env, ENV_FLAT_HIERARCHY);
      bits = FsmBuilder_create_boolean_sexp_fsm(mid.builder, fh, FlatHierarchy_get_vars(fh), mid.enc(), nullptr);
      TarvoEnv_set_value(mid.env, ENV_BOOL_FSM, bits);
      Bmc_Pkg_bmc_setup(mid.env, false);
    }
    const std::string red = reduce(mid, &reduced, counters);
    if (bits != nullptr) {
      TarvoEnv_remove_value(mid.env, ENV_BOOL_FSM);
      BoolSexpFsm_destroy(bits);
    }
    reduced_total += reduced;
    ModelEnv out(red);
    ASSERT_TRUE(out.ok) << text << "\n----\n" << red << out.take_err();
    unset_counter_examples(OptsHandler_of(out.env));
    ++models;
    for (int k = 0; k < 12; ++k) {
      const bool invar = k < 8;
      const std::string p = invar ? g.boolean(2) : g.ltl();
      const PropType type = invar ? Prop_Invar : Prop_Ltl;
      const int a = status(orig, p, type);
      const int b = status(out, p, type);
      ASSERT_TRUE(a == Prop_True || a == Prop_False) << p;
      ++props;
      if (a == Prop_False) ++falsified;
      if (a != b) {
        ++disagreements;
        ADD_FAILURE() << "property " << p << " original " << a << " reduced " << b << "\n" << text << "\n----\n" << red;
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(reduced_total, models);
  EXPECT_GT(falsified, props / 10);
  EXPECT_LT(falsified, props - props / 10);
  printf("models %d, properties %d, reduced variables %d, falsified %d, disagreements %d\n", models, props,
         reduced_total, falsified, disagreements);
}

}  // namespace

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Reduced {
  std::string text;
  ModelEnv m;
  explicit Reduced(const std::string& model, bool counters = false) : m(model)
  {
    EXPECT_TRUE(m.ok) << model << m.take_err();
    if (!m.ok) return;
    BoolSexpFsm_ptr bits = nullptr;
    if (counters) {
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
      bits = FsmBuilder_create_boolean_sexp_fsm(m.builder, fh, FlatHierarchy_get_vars(fh), m.enc(), nullptr);
      TarvoEnv_set_value(m.env, ENV_BOOL_FSM, bits);
      Bmc_Pkg_bmc_setup(m.env, false);
    }
    text = reduce(m, nullptr, counters);
    if (bits != nullptr) {
      TarvoEnv_remove_value(m.env, ENV_BOOL_FSM);
      BoolSexpFsm_destroy(bits);
    }
  }
};

TEST(RangeReducer, Encodings)
{
  // An integer range of three values: a support enumeration over 0..2.
  Reduced ints("MODULE main\nVAR x : 0..30; y : boolean;\nINVAR x >= 10 & x <= 12\nASSIGN next(y) := x = 11;\n");
  EXPECT_TRUE(has(ints.text, "\"_x\" : {0, 1, 2};")) << ints.text;
  EXPECT_TRUE(has(ints.text, "\"_x\" + 10")) << ints.text;

  // Symbolic values: the reachable ones become the type, a single one a
  // constant; every value stays declared.
  Reduced syms(
      "MODULE main\nVAR c : {idle, busy, done}; d : {idle, busy, done};\n"
      "ASSIGN init(c) := idle; next(c) := case c = idle : busy; TRUE : idle; esac;\n"
      "init(d) := done; next(d) := d;\n");
  EXPECT_TRUE(has(syms.text, "c : {idle, busy};")) << syms.text;
  EXPECT_TRUE(has(syms.text, "d := done;")) << syms.text;
  EXPECT_TRUE(has(syms.text, "idle, busy, done")) << syms.text;

  // A proved counter bound of 9: ten values in four bits, listed.
  const char* counter =
      "MODULE main\nVAR c : unsigned word[8];\n"
      "ASSIGN init(c) := 0ud8_0; next(c) := case c < 0ud8_9 : c + 0ud8_1; TRUE : 0ud8_0; esac;\n";
  Reduced listed(counter, true);
  EXPECT_TRUE(has(listed.text, "\"_c\" : unsigned word[4];")) << listed.text;
  EXPECT_TRUE(has(listed.text, "\"_c\" = 0ud4_0 : 0ud8_0;")) << listed.text;
  EXPECT_TRUE(has(listed.text, "TRUE : 0ud8_9;")) << listed.text;
  // Without the counter detection the word keeps its type.
  Reduced plain(counter, false);
  EXPECT_TRUE(has(plain.text, "c : unsigned word[8];")) << plain.text;

  // A bound of 40 on an 8-bit counter: one long interval, offset encoding.
  Reduced offset(
      "MODULE main\nVAR c : unsigned word[8];\n"
      "ASSIGN init(c) := 0ud8_0; next(c) := case c < 0ud8_40 : c + 0ud8_1; TRUE : 0ud8_0; esac;\n",
      true);
  EXPECT_TRUE(has(offset.text, "\"_c\" : unsigned word[6];")) << offset.text;
  EXPECT_TRUE(has(offset.text, "0ud2_0 :: \"_c\"")) << offset.text;
}

// A counter whose guessed bound is wrong: q steps by two past its
// comparison bound 3 and reaches 4, so the guess q <= 0ud5_3 does not hold.
// The reduced model keeps q = 4 reachable; a proved bound (c below 9)
// still narrows.
TEST(RangeReducer, OnlyProvedCounterBoundsNarrowTheRanges)
{
  const char* model =
      "MODULE main\nVAR q : unsigned word[5];\n"
      "ASSIGN init(q) := 0ud5_0; next(q) := case q < 0ud5_3 : q + 0ud5_2; TRUE : 0ud5_0; esac;\n";
  Reduced r(model, true);
  ModelEnv out(r.text);
  ASSERT_TRUE(out.ok) << r.text << out.take_err();
  unset_counter_examples(OptsHandler_of(out.env));
  unset_counter_examples(OptsHandler_of(r.m.env));
  for (const char* p : {"q != 0ud5_4", "q <= 0ud5_4"}) {
    EXPECT_EQ(status(out, p, Prop_Invar), status(r.m, p, Prop_Invar)) << p << "\n" << r.text;
  }
  EXPECT_EQ(status(out, "q != 0ud5_4", Prop_Invar), Prop_False) << r.text;
}

// Two processes assign next(y) of a reduced y: the assignments become one
// TRANS constraint over a case on the processes' "running" symbols.
TEST(RangeReducer, ProcessAssignmentsOfAReducedVariableBecomeATransConstraint)
{
  ModelEnv m("MODULE main\nVAR y : 0..7;\nASSIGN init(y) := 0; next(y) := case y < 2 : y + 1; TRUE : 0; esac;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  auto atom = [&](const char* s) {
    return NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, s), nullptr);
  };
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER);
  FlatHierarchy_ptr source = SexpFsm_get_hierarchy(sexp_of(m));
  node_ptr saved = FlatHierarchy_get_assign(source);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    RangeRed_ptr r = RangeRed_create(sexp_of(m));
    RangeRed_build_language(r);
    node_ptr y = NodeMgr_find_node(nodes, DOT, nullptr, atom("y"));
    ASSERT_TRUE(Set_IsMember(r->reduced_vars, y));
    auto assign = [&](const char* process, int value) {
      node_ptr a = NodeMgr_find_node(nodes, EQDEF, NodeMgr_find_node(nodes, NEXT, y, nullptr),
                                     NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(value), nullptr));
      return NodeMgr_cons(nodes, NodeMgr_cons(nodes, atom(process), a), nullptr);
    };
    node_ptr first = assign("p1", 1);
    node_ptr second = assign("p2", 2);
    FlatHierarchy_set_assign(source, NodeMgr_cons(nodes, car(first), second));
    RangeRed_build_hierarchy(r);
    char* trans = sprint_node(printer, FlatHierarchy_get_trans(r->reduced_hierarchy));
    const std::string text = trans;
    free(trans);
    EXPECT_NE(text.find("case"), std::string::npos) << text;
    EXPECT_NE(text.find("p1.running : 1"), std::string::npos) << text;
    EXPECT_NE(text.find("p2.running : 2"), std::string::npos) << text;
    SymbTable_ptr reduced = r->reduced_symb_table;
    RangeRed_destroy(r);
    SymbTable_destroy(reduced);
  })) << m.take_err();
  FlatHierarchy_set_assign(source, saved);
}

// The computed ranges as invariant specifications named re0, re1, ..
TEST(RangeReducer, RangeInvariants)
{
  ModelEnv m("MODULE main\nVAR x : 0..30;\nINVAR x >= 0 & x <= 3\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    RangeRed_ptr r = RangeRed_create(sexp_of(m));
    RangeRed_build_language(r);
    EXPECT_EQ(RangeRed_gen_and_add_invars(r), 0);
    RangeRed_destroy(r);
  })) << m.take_err();
  // One specification per variable with a range (the encoding's bits
  // have none); x's is the conjunction of its bounds.
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER);
  std::vector<std::string> names, bodies;
  for (node_ptr l = FlatHierarchy_get_invarspec(SexpFsm_get_hierarchy(sexp_of(m))); l != nullptr; l = cdr(l)) {
    char* name = sprint_node(printer, cdr(car(l)));
    char* body = sprint_node(printer, cdr(car(car(l))));
    names.push_back(name);
    bodies.push_back(body);
    free(name);
    free(body);
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.back(), "re0");
  EXPECT_NE(std::find(bodies.begin(), bodies.end(), "(x >= 0 & x <= 3)"), bodies.end());
  Prop_ptr p = PropDbAccessor_get_last(PropDbAccessor_of(m.env));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Prop_get_type(p), Prop_Invar);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Mc_CheckInvarSilently(m.env, p, nullptr); }));
  EXPECT_EQ(Prop_get_status(p), Prop_True);
}

}  // namespace
