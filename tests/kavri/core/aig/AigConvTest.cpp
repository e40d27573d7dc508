// The AIG conversions: the layout of the SMV-to-AIG encoding, the literal
// maps of binary dumps, the functional-assignment recognition, the AIGER
// reader's naming and property rules, the monitor recognition that undoes
// the encoding, the functional writer, the safety-LTL test and the
// portfolio's bound table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../../tarvo/core/mc/model_env.h"
#include "aigic3/aiger/aiger.h"
#include "kavri/core/aig/Aig2Smv.h"
#include "kavri/core/aig/FSmv2Aig.h"
#include "kavri/core/aig/Smv2Aig.h"
#include "kavri/core/aig/aig.h"
#include "kavri/core/ic3/ic3Grendal.h"
#include "kavri/core/kavriPackages.h"
#include "kavri/core/ic3/ic3Ltl2Invar.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "kavri/core/ic3/ic3Portfolio.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// A model with its boolean machine and the AIG package started.
struct AigModel {
  explicit AigModel(const std::string& text) : m(text)
  {
    Aig_init(m.env);
    built = m.ok && ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Compile_create_boolean_model(m.env); });
  }
  ~AigModel() { Aig_quit(m.env); }
  Prop_ptr prop(int i) { return PropDbAccessor_get_prop_at_index(PropDbAccessor_of(m.env), i); }
  BoolSexpFsm_ptr bool_fsm() { return (BoolSexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_BOOL_FSM); }
  std::string name(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), n);
    std::string r = s;
    FREE(s);
    return r;
  }
  ModelEnv m;
  bool built = false;
};

const aiger_symbol* find_named(aiger_symbol* syms, unsigned n, const std::string& name)
{
  for (unsigned k = 0; k < n; ++k)
    if (syms[k].name != nullptr && name == syms[k].name) return &syms[k];
  return nullptr;
}

TEST(Smv2Aig, EncodingLayout)
{
  AigModel a(
      "MODULE main\n"
      "VAR x : boolean; unused : boolean;\n"
      "FROZENVAR f : boolean;\n"
      "IVAR i : boolean; j : boolean;\n"
      "ASSIGN init(x) := FALSE; next(x) := x xor (i & f);\n"
      "INVARSPEC x | !i\n"
      "LTLSPEC G F x\n");
  ASSERT_TRUE(a.built);
  // The database holds the LTL property first, then the invariant.
  Smv2Aig_ptr c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
  Smv2Aig_set_property(c, a.prop(1));
  aiger* g = Smv2Aig_get_aiger_manager(c);
  // The initialized latch first, literal 2, next TRUE; the valid latch 4.
  ASSERT_GE(g->num_latches, 2u);
  EXPECT_EQ(g->latches[0].lit, 2u);
  EXPECT_STREQ(g->latches[0].name, "__aig_initialized__");
  EXPECT_EQ(g->latches[0].next, 1u);
  const aiger_symbol* valid = find_named(g->latches, g->num_latches, "__aig_model_valid__");
  ASSERT_NE(valid, nullptr);
  EXPECT_EQ(valid->lit, 4u);
  // A frozen variable keeps its value and starts anywhere.
  const aiger_symbol* f = find_named(g->latches, g->num_latches, "f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->next, f->lit);
  EXPECT_EQ(f->reset, f->lit);
  // A variable nothing reads: next FALSE, no next input.
  const aiger_symbol* u = find_named(g->latches, g->num_latches, "unused");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->next, 0u);
  EXPECT_EQ(find_named(g->inputs, g->num_inputs, "__aig_next_unused"), nullptr);
  EXPECT_NE(find_named(g->inputs, g->num_inputs, "__aig_next_x"), nullptr);
  // An input no constraint reads creates no AIGER input.
  EXPECT_EQ(find_named(g->inputs, g->num_inputs, "j"), nullptr);
  // The invariant reads an input: a monitor latch, one bad-state property.
  bool monitor = false;
  for (unsigned k = 0; k < g->num_latches; ++k)
    monitor = monitor || std::string(g->latches[k].name).rfind("aig_invar_monitor_var", 0) == 0;
  EXPECT_TRUE(monitor);
  EXPECT_EQ(g->num_bad, 1u);
  EXPECT_EQ(g->num_justice, 0u);
  EXPECT_TRUE(Smv2Aig_is_variable_aux(c, Smv2Aig_lit_to_var(c, g->latches[g->num_latches - 1].lit, false)) ||
              !Smv2Aig_is_from_aiger(c));
  // After a binary dump the literals are re-encoded: the index map names
  // every input and latch as the structure does.
  FILE* sink = tmpfile();
  ASSERT_NE(Smv2Aig_dump(c, sink, true), 0);
  fclose(sink);
  ASSERT_TRUE(aiger_is_reencoded(g));
  for (unsigned k = 0; k < g->num_latches; ++k) {
    node_ptr v = Smv2Aig_lit_to_var(c, g->latches[k].lit, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(a.name(v), g->latches[k].name);
  }
  for (unsigned k = 0; k < g->num_inputs; ++k) {
    node_ptr v = Smv2Aig_lit_to_var(c, g->inputs[k].lit, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(a.name(v), g->inputs[k].name);
  }
  EXPECT_EQ(Smv2Aig_lit_to_var(c, 2 * (g->maxvar + 5), true), nullptr);
  EXPECT_NE(a.m.take_out().find("Error: "), std::string::npos);
  Smv2Aig_destroy(c);

  // An LTL property without fairness: one justice property (TRUE, valid).
  c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
  Smv2Aig_set_property(c, a.prop(0));
  g = Smv2Aig_get_aiger_manager(c);
  ASSERT_EQ(g->num_justice, 1u);
  EXPECT_EQ(g->num_bad, 0u);
  ASSERT_GE(g->justice[0].size, 3u);  // TRUE, valid, the tableau's fairness
  EXPECT_EQ(g->justice[0].lits[0], 1u);
  EXPECT_EQ(g->justice[0].lits[1], 4u);
  Smv2Aig_destroy(c);
}

TEST(Smv2Aig, VariablesOnlyJusticeReadsStayFree)
{
  AigModel a(
      "MODULE main\n"
      "VAR x : boolean; r : boolean;\n"
      "ASSIGN init(x) := FALSE; next(x) := !x;\n"
      "JUSTICE r\n"
      "LTLSPEC F G x\n");
  ASSERT_TRUE(a.built);
  Smv2Aig_ptr c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
  Smv2Aig_set_property(c, a.prop(0));
  aiger* g = Smv2Aig_get_aiger_manager(c);
  const aiger_symbol* r = find_named(g->latches, g->num_latches, "r");
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->next, 0u);  // stuck at 0, no path would be fair
  EXPECT_NE(find_named(g->inputs, g->num_inputs, "__aig_next_r"), nullptr);
  Smv2Aig_destroy(c);
}

// An input that only a justice constraint reads enters the graph with the
// property, after every latch: the re-encoded numbering is that of the
// finished graph, so the latches of a binary dump still map back.
TEST(Smv2Aig, ReencodedLatchesAfterInputsOfTheProperty)
{
  AigModel a(
      "MODULE main\n"
      "VAR x : boolean; y : boolean;\n"
      "IVAR i : boolean;\n"
      "ASSIGN init(x) := FALSE; next(x) := !x;\n"
      "JUSTICE i\n"
      "LTLSPEC G F x\n");
  ASSERT_TRUE(a.built);
  Smv2Aig_ptr c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
  Smv2Aig_set_property(c, a.prop(0));
  aiger* g = Smv2Aig_get_aiger_manager(c);
  ASSERT_NE(find_named(g->inputs, g->num_inputs, "i"), nullptr);
  FILE* sink = tmpfile();
  ASSERT_NE(Smv2Aig_dump(c, sink, true), 0);
  fclose(sink);
  for (unsigned k = 0; k < g->num_latches; ++k) {
    node_ptr v = Smv2Aig_lit_to_var(c, g->latches[k].lit, true);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(a.name(v), g->latches[k].name);
  }
  for (unsigned k = 0; k < g->num_inputs; ++k) {
    node_ptr v = Smv2Aig_lit_to_var(c, g->inputs[k].lit, true);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(a.name(v), g->inputs[k].name);
  }
  Smv2Aig_destroy(c);
}

TEST(Smv2Aig, FunctionalAssignmentsAndTheirCycles)
{
  AigModel a(
      "MODULE main\n"
      "VAR a : boolean; b : boolean; c : boolean;\n"
      "INIT a & !b & c\n"
      "TRANS (next(a) <-> next(b)) & (next(b) <-> next(a)) & (next(c) <-> !c)\n"
      "INVARSPEC a <-> b\n");
  ASSERT_TRUE(a.built);
  OptsHandler_set_bool_option_value(OptsHandler_of(a.m.env), "smv2aig_new_encoding", true);
  Smv2Aig_ptr c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
  Smv2Aig_set_property(c, a.prop(0));
  aiger* g = Smv2Aig_get_aiger_manager(c);
  // a and b read each other's next values: the smaller name, a, goes back
  // to constraints (a next input), b and c keep their assignments.
  EXPECT_NE(find_named(g->inputs, g->num_inputs, "__aig_next_a"), nullptr);
  EXPECT_EQ(find_named(g->inputs, g->num_inputs, "__aig_next_b"), nullptr);
  EXPECT_EQ(find_named(g->inputs, g->num_inputs, "__aig_next_c"), nullptr);
  Smv2Aig_destroy(c);

  // Two paths from a meet at d (a reads b and c, both read d): d is met
  // twice and goes back to constraints; a, b and c keep their assignments.
  AigModel m(
      "MODULE main\n"
      "VAR a : boolean; b : boolean; c : boolean; d : boolean;\n"
      "INIT !a & b & !c & d\n"
      "TRANS (next(a) <-> (next(b) & next(c))) & (next(b) <-> next(d)) & (next(c) <-> !next(d)) & (next(d) <-> !d)\n"
      "INVARSPEC !a\n");
  ASSERT_TRUE(m.built);
  OptsHandler_set_bool_option_value(OptsHandler_of(m.m.env), "smv2aig_new_encoding", true);
  c = Smv2Aig_create(m.m.enc(), m.bool_fsm());
  Smv2Aig_set_property(c, m.prop(0));
  g = Smv2Aig_get_aiger_manager(c);
  EXPECT_NE(find_named(g->inputs, g->num_inputs, "__aig_next_d"), nullptr);
  for (const char* kept : {"__aig_next_a", "__aig_next_b", "__aig_next_c"})
    EXPECT_EQ(find_named(g->inputs, g->num_inputs, kept), nullptr) << kept;
  Smv2Aig_destroy(c);
}

// Whether some path of the graph of at most `depth` steps reaches a bad
// state: breadth-first over latch valuations, every input valuation tried
// at every step, an uninitialised latch starting either way.
bool bad_reachable(const aiger* g, int depth)
{
  std::vector<char> val(2 * (g->maxvar + 1), 0);
  auto lit = [&](unsigned l) { return (bool)(val[l / 2] ^ (l & 1u)); };
  auto eval = [&](const std::vector<char>& latches, unsigned inputs) {
    std::fill(val.begin(), val.end(), 0);
    for (unsigned k = 0; k < g->num_inputs; ++k) val[g->inputs[k].lit / 2] = (inputs >> k) & 1u;
    for (unsigned k = 0; k < g->num_latches; ++k) val[g->latches[k].lit / 2] = latches[k];
    for (unsigned k = 0; k < g->num_ands; ++k) val[g->ands[k].lhs / 2] = lit(g->ands[k].rhs0) && lit(g->ands[k].rhs1);
  };
  std::set<std::vector<char>> frontier{std::vector<char>(g->num_latches, 0)};
  for (unsigned k = 0; k < g->num_latches; ++k) {
    if (g->latches[k].reset != g->latches[k].lit) continue;
    std::set<std::vector<char>> both;
    for (auto s : frontier) {
      both.insert(s);
      s[k] = 1;
      both.insert(s);
    }
    frontier = both;
  }
  for (int step = 0; step <= depth; ++step) {
    std::set<std::vector<char>> next;
    for (const auto& s : frontier) {
      for (unsigned in = 0; in < (1u << g->num_inputs); ++in) {
        eval(s, in);
        for (unsigned b = 0; b < g->num_bad; ++b)
          if (lit(g->bad[b].lit)) return true;
        std::vector<char> t(g->num_latches);
        for (unsigned k = 0; k < g->num_latches; ++k) t[k] = lit(g->latches[k].next);
        next.insert(t);
      }
    }
    frontier = next;
  }
  return false;
}

// Invariants decided by replaying the graph for a few steps, against the
// known answers of small models, in both encodings (next inputs for every
// variable, and recognised functional assignments).
TEST(Smv2Aig, InvariantVerdictsByReplay)
{
  const struct {
    const char* model;
    bool holds;
  } cases[] = {
      // a two-bit counter reaches 11 at its fourth state
      {"VAR a : boolean; b : boolean;\n"
       "ASSIGN init(a) := FALSE; init(b) := FALSE; next(a) := !a; next(b) := b xor a;\n"
       "INVARSPEC !(a & b)\n",
       false},
      {"VAR a : boolean; b : boolean;\n"
       "ASSIGN init(a) := FALSE; init(b) := FALSE; next(a) := !a; next(b) := b xor a;\n"
       "INVARSPEC !(a & b) | a\n",
       true},
      // INVAR cuts every state where x holds
      {"VAR x : boolean;\nINVAR !x\nINVARSPEC !x\n", true},
      // an input switches x on for good
      {"VAR x : boolean;\nIVAR i : boolean;\nINIT !x\nTRANS next(x) <-> (x | i)\nINVARSPEC !x\n", false},
      // a relational step that never lets y leave x
      {"VAR x : boolean; y : boolean;\nINIT x & y\nTRANS (next(x) <-> !x) & (next(y) <-> next(x))\n"
       "INVARSPEC x <-> y\n",
       true},
  };
  for (const auto& c : cases) {
    for (bool functional : {false, true}) {
      SCOPED_TRACE(std::string(c.model) + (functional ? " (functional)" : ""));
      AigModel a(std::string("MODULE main\n") + c.model);
      ASSERT_TRUE(a.built);
      OptsHandler_set_bool_option_value(OptsHandler_of(a.m.env), "smv2aig_new_encoding", functional);
      Smv2Aig_ptr conv = Smv2Aig_create(a.m.enc(), a.bool_fsm());
      Smv2Aig_set_property(conv, a.prop(0));
      aiger* g = Smv2Aig_get_aiger_manager(conv);
      ASSERT_EQ(g->num_bad, 1u);
      EXPECT_EQ(bad_reachable(g, 5), !c.holds);
      Smv2Aig_destroy(conv);
    }
  }
}

// Only iff and xor conjuncts propose an assignment: an xnor conjunct stays a
// constraint, and its variable keeps a next input.
TEST(Smv2Aig, XnorConjunctStaysAConstraint)
{
  AigModel a(
      "MODULE main\n"
      "VAR c : boolean; d : boolean;\n"
      "INIT c & d\n"
      "TRANS (next(c) xnor !c) & (next(d) <-> !d)\n"
      "INVARSPEC c <-> d\n");
  ASSERT_TRUE(a.built);
  OptsHandler_set_bool_option_value(OptsHandler_of(a.m.env), "smv2aig_new_encoding", true);
  Smv2Aig_ptr c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
  Smv2Aig_set_property(c, a.prop(0));
  aiger* g = Smv2Aig_get_aiger_manager(c);
  EXPECT_NE(find_named(g->inputs, g->num_inputs, "__aig_next_c"), nullptr);
  EXPECT_EQ(find_named(g->inputs, g->num_inputs, "__aig_next_d"), nullptr);
  // c and d flip together from TRUE: c <-> d always holds.
  EXPECT_FALSE(bad_reachable(g, 4));
  Smv2Aig_destroy(c);
}

// A frozen variable is never taken as an assignment: its conjunct would be
// dropped while its next function stays itself. The model below has no step
// (next(f) <-> !f contradicts the frozen f), so x never becomes TRUE.
TEST(Smv2Aig, FrozenVariableConjunctIsKept)
{
  AigModel a(
      "MODULE main\n"
      "VAR x : boolean;\n"
      "FROZENVAR f : boolean;\n"
      "INIT f & !x\n"
      "TRANS next(x) & (next(f) <-> !f)\n"
      "INVARSPEC !x\n");
  ASSERT_TRUE(a.built);
  OptsHandler_set_bool_option_value(OptsHandler_of(a.m.env), "smv2aig_new_encoding", true);
  Smv2Aig_ptr c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
  Smv2Aig_set_property(c, a.prop(0));
  aiger* g = Smv2Aig_get_aiger_manager(c);
  EXPECT_EQ(find_named(g->inputs, g->num_inputs, "__aig_next_x"), nullptr);  // x is an assignment
  EXPECT_FALSE(bad_reachable(g, 4));
  Smv2Aig_destroy(c);
}

// Compassion pairs of the model reach the justice property through monitor
// variables of the artifacts layer: COMPASSION (TRUE, FALSE) leaves no fair
// path, which the justice literals TRUE and valid alone would not say.
TEST(Smv2Aig, CompassionBecomesMonitoredJustice)
{
  const std::string body =
      "MODULE main\n"
      "VAR x : boolean;\n"
      "ASSIGN init(x) := FALSE; next(x) := !x;\n"
      "LTLSPEC G F x\n";
  AigModel plain(body);
  AigModel fair(body + "COMPASSION (TRUE, FALSE)\n");
  ASSERT_TRUE(plain.built && fair.built);
  Smv2Aig_ptr p = Smv2Aig_create(plain.m.enc(), plain.bool_fsm());
  Smv2Aig_set_property(p, plain.prop(0));
  Smv2Aig_ptr f = Smv2Aig_create(fair.m.enc(), fair.bool_fsm());
  Smv2Aig_set_property(f, fair.prop(0));
  aiger* gp = Smv2Aig_get_aiger_manager(p);
  aiger* gf = Smv2Aig_get_aiger_manager(f);
  ASSERT_EQ(gp->num_justice, 1u);
  ASSERT_EQ(gf->num_justice, 1u);
  EXPECT_EQ(gf->justice[0].size, gp->justice[0].size + 1);
  bool monitor = false;
  for (unsigned k = 0; k < gf->num_latches; ++k) {
    if (std::string(gf->latches[k].name).rfind("__aig_compassion_monitor_", 0) != 0) continue;
    monitor = true;
    EXPECT_TRUE(Smv2Aig_is_variable_aux(f, Smv2Aig_lit_to_var(f, gf->latches[k].lit, false)));
  }
  EXPECT_TRUE(monitor);
  Smv2Aig_destroy(f);
  Smv2Aig_destroy(p);
}

// Files of the properties: "base_invar_N" / "base_ltl_N" counted over the
// files written; an unwritable file is a warning and does not count.
TEST(Smv2Aig, WriteAigNamesAndUnwritableFiles)
{
  AigModel a(
      "MODULE main\n"
      "VAR x : boolean;\n"
      "ASSIGN init(x) := FALSE; next(x) := !x;\n"
      "INVARSPEC x | !x\n"
      "LTLSPEC G F x\n");
  ASSERT_TRUE(a.built);
  char dir_template[] = "/tmp/smv2aig_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  Olist_ptr props = Olist_create();
  Olist_append(props, a.prop(1));
  Olist_append(props, a.prop(0));
  auto names = [](Olist_ptr files) {
    std::vector<std::string> out;
    for (Oiter it = Olist_first(files); !Oiter_is_end(it); it = Oiter_next(it)) {
      char* name = (char*)Oiter_element(it);
      out.emplace_back(name);
      FREE(name);
    }
    Olist_destroy(files);
    return out;
  };
  EXPECT_EQ(names(Aig_write_aig(a.m.env, false, nullptr, dir.c_str(), "m", props)),
            (std::vector<std::string>{dir + "/m_invar_0.aag", dir + "/m_ltl_1.aag"}));
  EXPECT_EQ(names(Aig_write_aig(a.m.env, true, "one", dir.c_str(), nullptr, nullptr)),
            (std::vector<std::string>{dir + "/one.aig"}));
  a.m.take_err();
  const std::string missing = dir + "/no/such";
  EXPECT_TRUE(names(Aig_write_aig(a.m.env, false, nullptr, missing.c_str(), "m", props)).empty());
  const std::string err = a.m.take_err();
  EXPECT_NE(err.find("File " + missing + "/m_invar_0.aag cannot be opened for writing"), std::string::npos) << err;
  EXPECT_NE(err.find("File " + missing + "/m_ltl_0.aag cannot be opened for writing"), std::string::npos) << err;
  Olist_destroy(props);
  for (const char* f : {"/m_invar_0.aag", "/m_ltl_1.aag", "/one.aig"}) std::remove((dir + f).c_str());
  rmdir(dir.c_str());
}

// An environment without a model, into which AIGER text is read.
struct AigerEnv {
  AigerEnv()
  {
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    Aig_init(env);
  }
  ~AigerEnv()
  {
    Aig_quit(env);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }
  std::string read(FILE*& f)
  {
    fflush(f);
    rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
  }
  SymbTable_ptr st() { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
  TarvoEnv_ptr env;
  FILE* out;
  FILE* err;
};

FILE* text_stream(const std::string& text)
{
  FILE* f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  return f;
}

TEST(Aig2Smv, PropertiesFromOutputsBadsAndJustice)
{
  struct Case {
    const char* aag;
    std::set<std::string> names;  // the properties the model gets
    const char* message;
  };
  const Case cases[] = {
      // one output: an invariant
      {"aag 1 1 0 1 0\n2\n3\n", {"AIGER_ALWAYS"}, "We consider it as a bad property."},
      // two outputs: justice constraints and the LTL property
      {"aag 2 2 0 2 0\n2\n4\n2\n4\n", {"AIGER_LTL_SPEC"}, "We consider them as justice properties."},
      // outputs with a fairness constraint: ignored
      {"aag 1 1 0 1 0 0 0 0 1\n2\n2\n3\n", {}, "We ignore the outputs as properties"},
      // two bad-state properties, numbered from the last one
      {"aag 2 2 0 0 0 2\n2\n4\n2\n4\n", {"AIGER_ALWAYS_0", "AIGER_ALWAYS_1"}, nullptr},
      // a justice property
      {"aag 1 1 0 0 0 0 0 1\n2\n1\n3\n", {"AIGER_JUSTICE_0"}, nullptr},
  };
  for (const Case& k : cases) {
    AigerEnv m;
    FILE* f = text_stream(k.aag);
    ASSERT_EQ(Aig_read_aig(m.env, f, "t.aag", false, false), 0) << k.aag;
    fclose(f);
    std::set<std::string> names;
    PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
    for (int i = 0; i < ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(db)); ++i) {
      char* n = Prop_get_name_as_string(PropDbAccessor_get_prop_at_index(db, i));
      names.insert(n);
      free(n);
    }
    EXPECT_EQ(names, k.names) << k.aag;
    const std::string out = m.read(m.out);
    if (k.message != nullptr) {
      EXPECT_NE(out.find(k.message), std::string::npos) << out;
    }
  }
}

TEST(Aig2Smv, NamesInitialValuesAndReaderErrors)
{
  AigerEnv m;
  SymbTable_ptr st = m.st();
  // a named input, an uninitialised latch and one with reset 1
  FILE* f = text_stream("aag 3 1 2 0 0 1\n2\n4 2 4\n6 7 1\n4\ni0 req\nl1 flag\n");
  ASSERT_EQ(Aig_read_aig(m.env, f, "t.aag", false, false), 0);
  fclose(f);
  node_ptr req = SymbTable_get_symbol_from_str(st, "req");
  ASSERT_NE(req, nullptr);
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st, req));
  node_ptr l0 = SymbTable_get_symbol_from_str(st, "_aiger_l0__");
  ASSERT_NE(l0, nullptr);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
  NodeMgr_ptr nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  EXPECT_EQ(FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nm, SMALLINIT, l0, nullptr)), nullptr);
  EXPECT_NE(FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nm, NEXT, l0, nullptr)), nullptr);
  node_ptr flag = SymbTable_get_symbol_from_str(st, "flag");
  ASSERT_NE(flag, nullptr);
  EXPECT_NE(FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nm, SMALLINIT, flag, nullptr)), nullptr);

  AigerEnv bad;
  FILE* g = text_stream("aag 1 1\n");
  EXPECT_EQ(Aig_read_aig(bad.env, g, "bad.aag", false, false), 1);
  fclose(g);
  EXPECT_NE(bad.read(bad.err).find("ERROR: "), std::string::npos);
  EXPECT_FALSE(TarvoEnv_has_value(bad.env, AIG2SMV_ENV_KEY));
}

// Names are formatted into 400-byte buffers: the longest name that fits is
// read (a justice literal's name with its "_k" suffix too); one byte more ends
// the program with the overflow message and exit status 5.
TEST(Aig2SmvDeathTest, NameBufferOverflowEndsTheProgram)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Long {
    const char* head;
    size_t length;
  };
  const char* input = "aag 1 1 0 1 0\n2\n2\ni0 ";
  const char* justice = "aag 1 1 0 0 0 0 0 1\n2\n1\n3\nj0 ";
  const Long fits[] = {{input, 399}, {justice, 397}};
  const Long overflows[] = {{input, 400}, {input, 5000}, {justice, 398}};
  for (const Long& l : fits) {
    AigerEnv named;
    const std::string text = l.head + std::string(l.length, 'x') + "\n";
    FILE* h = text_stream(text.c_str());
    EXPECT_EQ(Aig_read_aig(named.env, h, "long.aag", false, false), 0) << l.length;
    fclose(h);
  }
  for (const Long& l : overflows) {
    const std::string text = l.head + std::string(l.length, 'x') + "\n";
    EXPECT_EXIT(
        {
          AigerEnv named;
          FILE* h = text_stream(text.c_str());
          Aig_read_aig(named.env, h, "long.aag", false, false);
        },
        ::testing::ExitedWithCode(5), "String buffer overflow")
        << l.length;
  }
}

// The relational representation: INIT and TRANS conjoin x = r and
// next(x) = n; an uninitialised latch adds nothing to INIT. The outputs list
// is built by prepending.
TEST(Aig2Smv, RelationalRepresentationAndOutputs)
{
  AigerEnv m;
  FILE* f = text_stream("aag 3 1 2 2 0\n2\n4 2 4\n6 7 1\n4\n6\ni0 req\nl1 flag\n");
  ASSERT_EQ(Aig_read_aig(m.env, f, "t.aag", true, false), 0);
  fclose(f);
  auto conv = (Aig2Smv_ptr)TarvoEnv_get_value(m.env, AIG2SMV_ENV_KEY);
  SymbTable_ptr st = m.st();
  node_ptr flag = SymbTable_get_symbol_from_str(st, "flag");
  node_ptr l0 = SymbTable_get_symbol_from_str(st, "_aiger_l0__");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(Aig2Smv_get_init(conv), flag);  // flag = TRUE, simplified
  std::set<int> kinds;
  std::set<node_ptr> nexts;
  std::vector<node_ptr> stack{Aig2Smv_get_trans(conv)};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (node_get_type(n) == AND) {
      stack.push_back(car(n));
      stack.push_back(cdr(n));
      continue;
    }
    kinds.insert(node_get_type(n));
    if (node_get_type(n) == EQUAL && node_get_type(car(n)) == NEXT) nexts.insert(car(car(n)));
  }
  EXPECT_EQ(kinds, std::set<int>{EQUAL});
  EXPECT_EQ(nexts, (std::set<node_ptr>{l0, flag}));
  node_ptr outs = Aig2Smv_get_outputs(conv);
  ASSERT_NE(outs, nullptr);
  EXPECT_EQ(car(outs), SymbTable_get_symbol_from_str(st, "_aiger_o1__"));
  ASSERT_NE(cdr(outs), nullptr);
  EXPECT_EQ(car(cdr(outs)), SymbTable_get_symbol_from_str(st, "_aiger_o0__"));
}

// A graph written by the SMV-to-AIG converter, read back with the monitor
// recognition: INIT and TRANS over the model's own latch, without the
// initialized, valid and next-input variables.
TEST(Aig2Smv, MonitorRecognitionUndoesTheEncoding)
{
  std::string aag;
  {
    AigModel a(
        "MODULE main\n"
        "VAR x : boolean;\n"
        "ASSIGN init(x) := FALSE; next(x) := !x;\n"
        "INVARSPEC !x\n");
    ASSERT_TRUE(a.built);
    Smv2Aig_ptr c = Smv2Aig_create(a.m.enc(), a.bool_fsm());
    Smv2Aig_set_property(c, a.prop(0));
    FILE* f = tmpfile();
    ASSERT_NE(Smv2Aig_dump(c, f, false), 0);
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) aag.append(buf, n);
    fclose(f);
    Smv2Aig_destroy(c);
  }
  AigerEnv m;
  FILE* f = text_stream(aag);
  ASSERT_EQ(Aig_read_aig(m.env, f, "enc.aag", false, true), 0);
  fclose(f);
  const std::string out = m.read(m.out);
  EXPECT_NE(out.find("[MVR] Using \"__aig_initialized__\" as initialization variable"), std::string::npos) << out;
  EXPECT_NE(out.find("[MVR] Using \"__aig_model_valid__\" as model valid variable"), std::string::npos) << out;
  SymbTable_ptr st = m.st();
  node_ptr x = SymbTable_get_symbol_from_str(st, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st, x));
  for (const char* gone : {"__aig_initialized__", "__aig_model_valid__", "__aig_next_x"}) {
    node_ptr g = SymbTable_get_symbol_from_str(st, gone);
    EXPECT_TRUE(g == nullptr || !SymbTable_is_symbol_var(st, g)) << gone;
  }
  auto conv = (Aig2Smv_ptr)TarvoEnv_get_value(m.env, AIG2SMV_ENV_KEY);
  std::set<node_ptr> vars;
  std::vector<node_ptr> stack{Aig2Smv_get_init(conv), Aig2Smv_get_trans(conv)};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    const int t = node_get_type(n);
    if (t == ATOM || t == DOT) {
      vars.insert(n);
    } else if (t != TRUEEXP && t != FALSEEXP) {
      stack.push_back(car(n));
      stack.push_back(cdr(n));
    }
  }
  EXPECT_EQ(vars, std::set<node_ptr>{x});
}

TEST(FSmv2Aig, ControllableInputsDefinesAndOutput)
{
  AigModel a(
      "MODULE main\n"
      "VAR s : boolean;\n"
      "IVAR go : boolean; env : boolean;\n"
      "DEFINE d := s & env;\n"
      "ASSIGN next(s) := go | d;\n"
      "INVARSPEC !s\n");
  ASSERT_TRUE(a.built);
  char path[] = "/tmp/fsmv2aig_XXXXXX";
  close(mkstemp(path));
  Aig_functional_smv_to_aig(a.m.env, ENV_OBJECT(a.m.enc()), a.bool_fsm(), path, "go,other");
  aiger* g = aiger_init();
  ASSERT_EQ(aiger_open_and_read_from_file(g, path), nullptr);
  unlink(path);
  EXPECT_NE(find_named(g->inputs, g->num_inputs, "controllable_go"), nullptr);
  EXPECT_NE(find_named(g->inputs, g->num_inputs, "env"), nullptr);
  ASSERT_EQ(g->num_latches, 1u);
  EXPECT_STREQ(g->latches[0].name, "s");
  EXPECT_EQ(g->latches[0].reset, 0u);
  ASSERT_EQ(g->num_outputs, 1u);
  EXPECT_EQ(g->outputs[0].lit, g->latches[0].lit);  // not (not s)
  bool define_gate = false;
  for (unsigned k = 0; k < g->num_ands; ++k) define_gate = define_gate || g->ands[k].rhs1 == 1;
  EXPECT_TRUE(define_gate);
  aiger_reset(g);
}

TEST(Ltl2Invar, EventualityByPolarity)
{
  ModelEnv m("MODULE main\nVAR p : boolean; q : boolean;\n");
  const std::pair<const char*, bool> cases[] = {
      {"G (p -> X q)", false}, {"G F p", true},          {"!(G p)", true},          {"(F p) -> q", false},
      {"p U q", true},          {"!(p U q)", false},      {"p V q", false},         {"!(p V q)", true},
      {"(G p) <-> q", true},    {"X X p", false},
  };
  for (const auto& [text, cosafety] : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Ltl);
    ASSERT_NE(p, nullptr) << text;
    EXPECT_EQ(Ltl2Invar_is_cosafety_prop(m.env, p), cosafety) << text;
    Prop_destroy(p);
  }
}

// A safety property becomes an invariant over the model and its tableau:
// the BDD machine made for the construction goes afterwards, and the
// invariant's machines keep the model's constraints (a tableau-only
// machine lets x turn true and registers traces that are no executions).
TEST(Ltl2Invar, TranslationKeepsTheModel)
{
  AigModel a("MODULE main\nVAR x : boolean; y : boolean;\nASSIGN init(x) := FALSE; next(x) := x;\n"
             "LTLSPEC G !x\nLTLSPEC G (y -> X !x)\n");
  ASSERT_TRUE(a.built);
  const bool had_bdd_fsm = TarvoEnv_has_value(a.m.env, ENV_BDD_FSM);
  for (int i = 0; i < 2; ++i) {
    Prop_ptr p = a.prop(i);
    Prop_ptr q = Ltl2Invar_safetyltl2invar(a.m.env, p, a.m.enc());
    ASSERT_NE(q, p);
    EXPECT_EQ(Prop_get_type(q), Prop_Invar);
    EXPECT_EQ(Prop_get_status(q), Prop_Unchecked);
    EXPECT_NE(Prop_get_bool_sexp_fsm(q), nullptr);
    EXPECT_NE(Prop_get_bdd_fsm(q), nullptr);
    EXPECT_EQ(TarvoEnv_has_value(a.m.env, ENV_BDD_FSM), had_bdd_fsm);
    Prop_destroy(q);
    Olist_ptr one = Olist_create();
    Olist_append(one, p);
    Ic3GrendalOpts o;
    Ic3_grendal_opts_init_ltl(&o, a.m.env);
    Ic3_check_properties_as_invar_lib(a.m.env, one, &o, a.m.enc(), false);
    Olist_destroy(one);
    EXPECT_EQ(Prop_get_status(p), Prop_True) << i;
  }
  EXPECT_EQ(TraceMgr_get_size(TraceMgr_of(a.m.env)), 0);
}

// Inputs and next values under temporal operators are translated like any
// other safety property: the as-invariant driver decides each as the BDD
// LTL check of the same model does.
TEST(Ltl2Invar, InputsUnderTemporalOperatorsAreTranslated)
{
  const std::string model = "MODULE main\nVAR x : boolean; y : boolean;\nIVAR i : boolean;\n"
                            "ASSIGN init(x) := TRUE; next(x) := i; next(y) := x;\n";
  for (const char* ltl : {"G ((y | !i) | X (i | !x))", "G ((y | !i) | X (i | x))", "G (i -> X x)", "G (x -> X i)",
                          "G (i -> X X y)", "X X (x -> i)", "G (next(x) = i)", "G (X (i & !x) -> X X !x)",
                          "G (X i -> X next(x))"}) {
    const std::string text = model + "LTLSPEC " + ltl + "\n";
    AigModel oracle(text);
    ASSERT_TRUE(oracle.built) << ltl;
    Ltl_CheckLtlSpec(oracle.m.env, oracle.prop(0));
    AigModel a(text);
    ASSERT_TRUE(a.built) << ltl;
    Prop_ptr p = a.prop(0);
    Prop_ptr q = Ltl2Invar_safetyltl2invar(a.m.env, p, a.m.enc());
    ASSERT_NE(q, p) << ltl;
    EXPECT_EQ(Prop_get_type(q), Prop_Invar) << ltl;
    Prop_destroy(q);
    Olist_ptr one = Olist_create();
    Olist_append(one, p);
    Ic3GrendalOpts o;
    Ic3_grendal_opts_init_ltl(&o, a.m.env);
    Ic3_check_properties_as_invar_lib(a.m.env, one, &o, a.m.enc(), false);
    Olist_destroy(one);
    EXPECT_EQ(Prop_get_status(p), Prop_get_status(oracle.prop(0))) << ltl;
    EXPECT_EQ(a.m.take_err().find("is not a safetyLTL property"), std::string::npos) << ltl;
  }
}

// The as-invariant driver hands the portfolio the invariant it made of an
// LTL property under the LTL record: the child is asked for a plain
// safety check and its counterexample is read as one (read as a lasso it
// stopped the program in the trace builder).
TEST(Portfolio, InvariantsOfTheAsInvariantDriverAreSafetyChecks)
{
  for (const bool rewriter : {false, true}) {
    AigModel a("MODULE main\nVAR x : 0..3;\nASSIGN init(x) := 0; next(x) := x < 3 ? x + 1 : 3;\n"
               "LTLSPEC G x < 2\nLTLSPEC G x < 4\n");
    ASSERT_TRUE(a.built);
    OptsHandler_ptr opts = OptsHandler_of(a.m.env);
    if (!OptsHandler_is_option_registered(opts, "ic3.portfolio_exe")) Ic3_init(a.m.env);
    OptsHandler_set_option_value(opts, "ic3.portfolio_exe", GRENDAL_PORTFOLIO_EXE);
    set_counter_examples(opts);
    Olist_ptr props = Olist_create();
    Olist_append(props, a.prop(0));
    Olist_append(props, a.prop(1));
    Ic3GrendalOpts o;
    Ic3_grendal_opts_init_ltl(&o, a.m.env);
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(a.m.env), [&] {
      Ic3_check_properties_as_invar_portfolio(a.m.env, props, &o, a.m.enc(), rewriter);
    })) << a.m.take_err();
    Olist_destroy(props);
    EXPECT_EQ(Prop_get_status(a.prop(0)), Prop_False) << rewriter;
    EXPECT_EQ(Prop_get_status(a.prop(1)), Prop_True) << rewriter;
    EXPECT_GT(Prop_get_trace(a.prop(0)), 0) << rewriter;
    a.m.take_out();
    a.m.take_err();
  }
}

TEST(Portfolio, BoundTable)
{
  Ic3ParBoundMap_ptr b = ic3_par_boundmap_create();
  EXPECT_TRUE(ic3_par_boundmap_update(b, "ic3", 3));
  EXPECT_FALSE(ic3_par_boundmap_update(b, "ic3", 2));
  EXPECT_FALSE(ic3_par_boundmap_update(b, "ic3", 3));
  EXPECT_TRUE(ic3_par_boundmap_update(b, "ic3", 4));
  EXPECT_TRUE(ic3_par_boundmap_update(b, "bmc", 0));
  EXPECT_TRUE(ic3_par_boundmap_update(b, "bmc", 0));  // bound 0 every time
  ic3_par_boundmap_destroy(b);
}

}  // namespace
