// Encoder stacks and solver queries of the hybrid front end: a private stack
// answers like the solver should and gives back its assertions and unsat
// cores as expressions; SMT problems are written as SMT-LIB; properties go
// into hierarchies in database order, and ill-typed HRELTL formulas are not
// added to a database.
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "tarvo/core/trace/TraceMgr.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "tarvo/core/utils/assoc.h"
#include "dravin/core/utils/dravinSymbolUtils.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

namespace {

// One small model, with x in 0..7 and a boolean b, serves all the tests, each of which loads it
// into an environment of its own. The tests build expressions over the two variables as shared
// nodes, hand them to the utilities for encoders, solver queries, hierarchies, properties and
// simplification, and compare the results by pointer, by printed text or by a solver verdict.
// Tests that use the global encoders first initialise the encodings and remove them at the end,
// while a private encoder stack is created and destroyed by the test that needs it.
const char* kModel = "MODULE main\nVAR x : 0..7; b : boolean;\n";

// The accessors fetch the managers from the environment on each call and are meaningful only once
// the model has loaded, which is why each test asserts m.ok first.
struct Fixture {
  ModelEnv m{kModel};
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  ExprMgr_ptr x() const { return (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER); }
  NodeMgr_ptr nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR); }
  // Keeps the name part of the symbol that was read and puts it under a null context. The lookup
  // returns the shared node for that name, so tests can compare results with it by pointer.
  node_ptr sym(const char* s) const
  {
    return NodeMgr_find_node(nodes(), DOT, nullptr, cdr(SymbTable_get_symbol_from_str(st(), s)));
  }
  std::string print(node_ptr n) const
  {
    char* t = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), n);
    std::string s = t;
    free(t);
    return s;
  }
};

// Follows one private stack from satisfiable to unsatisfiable and, after a reset, back to
// satisfiable.
TEST(DravinEncUtils, PrivateStackAnswersAndReportsItsAssertions)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  ExprMgr_ptr x = f.x();
  TruxEnc_ptr enc = dravin_utils_create_all_enc(f.st(), true, false, false, nullptr);
  ASSERT_NE(enc, nullptr);
  // Both bounds are placed at time 0, so they speak of the same instance of x: x < 3 and x > 5.
  node_ptr low = ExprMgr_attime(x, NodeMgr_find_node(f.nodes(), LT, f.sym("x"), ExprMgr_number(x, 3)), 0, nullptr);
  node_ptr high = ExprMgr_attime(x, NodeMgr_find_node(f.nodes(), GT, f.sym("x"), ExprMgr_number(x, 5)), 0, nullptr);
  TruxEnc_assert_expr(enc, low);
  // The values 0, 1 and 2 satisfy x < 3, so the answer is 1, satisfiable.
  EXPECT_EQ(TruxEnc_solve(enc), 1);
  TruxEnc_assert_expr(enc, high);
  // No value is below 3 and above 5, so the answer turns to 0, unsatisfiable. The queries below
  // rely on this state of the stack.
  EXPECT_EQ(TruxEnc_solve(enc), 0);
  const std::string asserted = f.print(dravin_utils_get_asserted_formulas(enc));
  EXPECT_NE(asserted.find("x"), std::string::npos) << asserted;
  EXPECT_NE(f.print(dravin_utils_get_asserted_expr(enc)), "TRUE");
  // The core of two contradicting bounds is not TRUE.
  EXPECT_NE(f.print(dravin_utils_get_unsat_core(enc)), "TRUE");

  // Written as SMT-LIB 2; an unwritable path gives none.
  char name[] = "/tmp/dravin_enc_XXXXXX";
  // mkstemp writes the chosen name over the X characters, so name has to be a writable array and
  // holds the real path afterwards.
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // The returned string is a copy of the path that the caller frees; null would mean that nothing
  // was written.
  char* copy = dravin_utils_dump_smt_problem(enc, ExprMgr_and(x, low, high), name, false, "; head\n", "; foot\n");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, name);
  free(copy);
  FILE* in = fopen(name, "r");
  std::string text(1 << 14, '\0');
  // The buffer holds 16384 characters and is cut to the number of bytes really read, so the
  // searches below see no padding.
  text.resize(fread(text.data(), 1, text.size(), in));
  fclose(in);
  remove(name);
  // Searching backwards from position 0 can match only at the start, so this asks whether the head
  // comes first.
  EXPECT_EQ(text.rfind("; head\n", 0), 0u) << text;
  EXPECT_NE(text.find("assert"), std::string::npos) << text;
  EXPECT_NE(text.find("; foot\n"), std::string::npos) << text;
  EXPECT_EQ(dravin_utils_dump_smt_problem(enc, low, "/nonexistent/dir/x.smt2", false, nullptr, nullptr), nullptr);

  // The reset drops both bounds: the stack that just answered 0 answers 1 again.
  dravin_utils_reset_menc(enc);
  EXPECT_EQ(TruxEnc_solve(enc), 1);
  dravin_utils_destroy_all_enc(enc);
}

// Initialising commits the model layer to the boolean, BDD and solver encoders. Deinitialising
// takes the layer out again but leaves the encoders in the environment, so they can still be
// asked.
TEST(DravinEncUtils, GlobalEncodingsHoldTheModelLayerAndLetItGo)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  dravin_utils_init_encodings(f.m.env);
  for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER}) {
    ASSERT_TRUE(TarvoEnv_has_value(f.m.env, key)) << key;
    EXPECT_TRUE(BaseEnc_layer_occurs((BaseEnc_ptr)TarvoEnv_get_value(f.m.env, key), "model")) << key;
  }
  // Trace values are evaluated through the solver, until the encoder goes.
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(f.m.env, ENV_TRACE_MGR);
  auto trux = (TruxEnc_ptr)TarvoEnv_get_value(f.m.env, ENV_TRUX_ENCODER);
  EXPECT_TRUE(TruxEvaluator_works_through(TraceMgr_get_evaluator(traces), trux));
  dravin_utils_deinit_encodings(f.m.env);
  for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER}) {
    EXPECT_FALSE(BaseEnc_layer_occurs((BaseEnc_ptr)TarvoEnv_get_value(f.m.env, key), "model")) << key;
  }
  dravin_utils_deinit_encodings(f.m.env);  // nothing left to remove
  // Removing the layers has not yet ended the solver encoder; this call does, and the trace
  // evaluator must no longer work through it.
  Trux_quit_encodings(f.m.env);
  EXPECT_FALSE(TruxEvaluator_works_through(TraceMgr_get_evaluator(traces), trux));
}

// Committing every layer of the table leaves out the boolean ones;
// removing only the committed ones takes them all back.
TEST(DravinEncUtils, CommitAllLayersSkipsBooleanLayers)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  dravin_utils_init_encodings(f.m.env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(f.m.env, ENV_SYMB_TABLE);
  auto trux = (BaseEnc_ptr)TarvoEnv_get_value(f.m.env, ENV_TRUX_ENCODER);
  // The boolean layer does exist in the table, so its absence from the encoder below comes from
  // the skipping and not from there being nothing to commit.
  ASSERT_NE(SymbTable_get_layer(st, "model_bool"), nullptr);
  // Initialising has already committed the model layer; it is taken out first so that the commit
  // below has work to do.
  dravin_utils_remove_all_st_layers(trux, st, true);
  EXPECT_FALSE(BaseEnc_layer_occurs(trux, "model"));
  dravin_utils_commit_all_st_layers(trux, st, true);
  EXPECT_TRUE(BaseEnc_layer_occurs(trux, "model"));
  EXPECT_FALSE(BaseEnc_layer_occurs(trux, "model_bool"));
  dravin_utils_commit_all_st_layers(trux, st, true);  // nothing left to commit
  dravin_utils_deinit_encodings(f.m.env);
  Trux_quit_encodings(f.m.env);
}

// The invariant is added between two LTL formulas, so the copy has to sort by kind and still keep
// the order inside each kind.
TEST(DravinEncUtils, PropertiesIntoHierarchiesAndDatabases)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(f.m.env, ENV_PROP_DB);
  ASSERT_NE(db, nullptr);
  node_ptr b = f.sym("b");
  node_ptr nb = ExprMgr_not(f.x(), b);
  node_ptr gb = NodeMgr_find_node(f.nodes(), OP_GLOBAL, b, nullptr);
  // The result is the property's index, or a negative number when the property is refused.
  const int p1 = dravin_utils_prop_db_create_and_add(f.m.env, db, f.st(), gb, Prop_Ltl);
  const int p2 = dravin_utils_prop_db_create_and_add(f.m.env, db, f.st(), b, Prop_Invar);
  const int p3 = dravin_utils_prop_db_create_and_add(f.m.env, db, f.st(), nb, Prop_Ltl);
  ASSERT_GE(p1, 0);
  ASSERT_GE(p2, 0);
  ASSERT_GE(p3, 0);
  FlatHierarchy_ptr fh = FlatHierarchy_create(f.st());
  dravin_utils_copy_prop_to_hierarchy(f.m.env, db, fh);
  node_ptr ltl = FlatHierarchy_get_ltlspec(fh);
  ASSERT_NE(ltl, nullptr);
  ASSERT_NE(cdr(ltl), nullptr);
  // Each list entry wraps its formula in a further node, hence the double car. G b was added
  // before !b and comes first.
  EXPECT_EQ(car(car(ltl)), gb);
  EXPECT_EQ(car(car(cdr(ltl))), nb);
  // The list ends after two entries: the invariant b, added between them, went to its own section.
  EXPECT_EQ(cdr(cdr(ltl)), nullptr);
  ASSERT_NE(FlatHierarchy_get_invarspec(fh), nullptr);
  EXPECT_EQ(car(car(FlatHierarchy_get_invarspec(fh))), b);
  FlatHierarchy_destroy(fh);

  // A formula without type is checked: b + 1 is no formula.
  f.m.take_err();
  node_ptr bad = NodeMgr_find_node(f.nodes(), PLUS, b, ExprMgr_number(f.x(), 1));
  // Adding a number to a boolean does not type check, so the property is refused with -1 and no
  // index is given.
  EXPECT_EQ(dravin_utils_prop_db_create_and_add(f.m.env, db, f.st(), bad, Prop_NoType), -1);
  const std::string err = f.m.take_err();
  // The printed formula stands between the two fragments, so they are searched for separately.
  EXPECT_NE(err.find("ERROR: Property \""), std::string::npos) << err;
  EXPECT_NE(err.find("is not correct or not well typed."), std::string::npos) << err;
  // The same call without a type accepts a well-formed temporal formula.
  EXPECT_GE(dravin_utils_prop_db_create_and_add(f.m.env, db, f.st(), gb, Prop_NoType), 0);
}

}  // namespace

namespace {

// Expressions for the RAHD decision procedure: negated relations become
// their opposites, a negated name a comparison with 0, arrays vanish; the
// dump writes the variables and the rewritten expression.
TEST(DravinEncUtils, RahdRewritingAndDump)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  NodeMgr_ptr n = f.nodes();
  ExprMgr_ptr x = f.x();
  node_ptr v = f.sym("x");
  node_ptr three = ExprMgr_number(x, 3);
  // Each pair gives a relation and its opposite: !(x < 3) must become x >= 3, and !(x = 3) must
  // become x != 3.
  const std::pair<int, int> opposite[] = {{LT, GE}, {GT, LE}, {LE, GT}, {GE, LT}, {EQUAL, NOTEQUAL}, {NOTEQUAL, EQUAL}};
  for (auto [from, to] : opposite) {
    node_ptr r = dravin_utils_expr_to_rahd(f.m.env, NodeMgr_find_node(n, NOT, NodeMgr_find_node(n, from, v, three), nullptr));
    // Nodes are shared, so the rewritten relation is the very node that a lookup of the opposite
    // returns.
    EXPECT_EQ(r, NodeMgr_find_node(n, to, v, three)) << from;
  }
  node_ptr b = f.sym("b");
  // A negated name has no relation to turn round, so !b is written as b compared with 0.
  EXPECT_EQ(dravin_utils_expr_to_rahd(f.m.env, NodeMgr_find_node(n, NOT, b, nullptr)),
            ExprMgr_iff(x, b, ExprMgr_number(x, 0)));
  // An array expression has no counterpart and gives null, which a caller has to expect.
  EXPECT_EQ(dravin_utils_expr_to_rahd(f.m.env, NodeMgr_find_node(n, ARRAY, v, three)), nullptr);

  FILE* e = tmpfile();
  FILE* vars = tmpfile();
  // The input is !(x < 3) & x <= 5, so the dump has to rewrite inside a conjunction.
  node_ptr both = NodeMgr_find_node(n, AND, NodeMgr_find_node(n, NOT, NodeMgr_find_node(n, LT, v, three), nullptr),
                                    NodeMgr_find_node(n, LE, v, ExprMgr_number(x, 5)));
  dravin_utils_dump_rahd(f.m.env, both, e, vars);
  // Rewinds the stream, reads at most 1024 characters and closes it, so each stream can be read
  // only once.
  auto read = [](FILE* file) {
    std::string s(1024, '\0');
    rewind(file);
    s.resize(fread(s.data(), 1, s.size(), file));
    fclose(file);
    return s;
  };
  // x occurs in both bounds but is listed once, followed by a space.
  EXPECT_EQ(read(vars), "x ");
  // The negated bound appears as x >= 3, and the conjunction is written with /\.
  EXPECT_EQ(read(e), "(x >= 3 /\\ x <= 5)");
}

}  // namespace

namespace {

// Variables of a hierarchy: those its constraints read plus the extra
// ones; a copy shares the constraints; a type check of a wrapped formula;
// synchronisation vectors copied deep.
TEST(DravinSymbolUtils, HierarchiesTypeChecksAndVectors)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  NodeMgr_ptr n = f.nodes();
  node_ptr v = f.sym("x"), b = f.sym("b");
  FlatHierarchy_ptr fh = FlatHierarchy_create(f.st());
  // The constraint reads x only; b reaches the variable set through extra alone, so both sources
  // are exercised.
  node_ptr trans = NodeMgr_find_node(n, EQUAL, NodeMgr_find_node(n, NEXT, v, nullptr), v);
  FlatHierarchy_set_trans(fh, trans);
  Set_t extra = Set_MakeSingleton((Set_Element_t)b);
  dravin_utils_declare_hierarchy_vars(f.m.env, fh, extra);
  // The extra set is released before the hierarchy's variables are read: the result must not
  // depend on the caller keeping it.
  Set_ReleaseSet(extra);
  Set_t vars = FlatHierarchy_get_vars(fh);
  EXPECT_TRUE(Set_IsMember(vars, (Set_Element_t)v));
  EXPECT_TRUE(Set_IsMember(vars, (Set_Element_t)b));
  FlatHierarchy_ptr copy = dravin_utils_copy_hierarchy(fh);
  // The copy is a hierarchy of its own, destroyed separately, but its transition is the same node
  // and not a rebuilt one.
  EXPECT_EQ(FlatHierarchy_get_trans(copy), trans);
  FlatHierarchy_destroy(copy);
  FlatHierarchy_destroy(fh);

  EXPECT_TRUE(dravin_utils_type_check(f.st(), b, nullptr, INVARSPEC));
  // An invariant has to be boolean: b passes, while x + 1 is a number and is refused.
  EXPECT_FALSE(dravin_utils_type_check(f.st(), NodeMgr_find_node(n, PLUS, v, ExprMgr_number(f.x(), 1)), nullptr, INVARSPEC));

  Olist_ptr vector = Olist_create();
  Olist_ptr alt = Olist_create();
  Olist_append(alt, Pair_create(v, b));
  Olist_append(vector, alt);
  // The lists and the pairs of the copy are new, while the nodes inside the pairs are the same.
  Olist_ptr dup = dravin_utils_copy_sync_vector(vector);
  ASSERT_EQ(Olist_get_size(dup), 1);
  auto dup_alt = (Olist_ptr)Oiter_element(Olist_first(dup));
  EXPECT_NE(dup_alt, alt);
  auto pair = (Pair_ptr)Oiter_element(Olist_first(dup_alt));
  EXPECT_NE(pair, (Pair_ptr)Oiter_element(Olist_first(alt)));
  EXPECT_EQ(Pair_get_first(pair), v);
  EXPECT_EQ(Pair_get_second(pair), b);
  // Destroying the original also frees its inner lists and pairs. The copy can be destroyed next
  // only because it shares none of them.
  dravin_utils_destroy_sync_vector(vector);
  dravin_utils_destroy_sync_vector(dup);
  // Null is accepted: destroying it does nothing, and copying it gives null.
  dravin_utils_destroy_sync_vector(nullptr);
  EXPECT_EQ(dravin_utils_copy_sync_vector(nullptr), nullptr);
}

}  // namespace

namespace {

// Domain simplification: an equality with a value outside the variable's
// admissible set is FALSE (booleans read 0 as FALSE), others stay; the
// inliner replaces a variable fixed by an equality.
TEST(DravinExact, DomainsAndInlining)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  NodeMgr_ptr n = f.nodes();
  ExprMgr_ptr x = f.x();
  node_ptr v = f.sym("x"), b = f.sym("b");
  // The table maps a variable to the set of its admissible values: x to {1, 2} and b to {TRUE}.
  hash_ptr domains = new_assoc();
  Set_t xs = Set_AddMember(Set_MakeSingleton((Set_Element_t)ExprMgr_number(x, 1)), (Set_Element_t)ExprMgr_number(x, 2));
  Set_t bs = Set_MakeSingleton((Set_Element_t)ExprMgr_true(x));
  // The table stores node pointers, so the sets are cast on the way in. They remain the test's own
  // and are released by it further down.
  insert_assoc(domains, v, (node_ptr)xs);
  insert_assoc(domains, b, (node_ptr)bs);
  node_ptr three = NodeMgr_find_node(n, EQUAL, v, ExprMgr_number(x, 3));
  // The constant stands on the left here, so both ways of writing an equality are covered.
  node_ptr one = NodeMgr_find_node(n, EQUAL, ExprMgr_number(x, 1), v);
  // 3 is not in {1, 2}, so x = 3 can never hold and becomes FALSE.
  EXPECT_EQ(dravin_utils_simplify_formula(f.st(), domains, three), ExprMgr_false(x));
  // 1 is admissible but not the only value, so 1 = x can be neither decided nor dropped and comes
  // back as the same node.
  EXPECT_EQ(dravin_utils_simplify_formula(f.st(), domains, one), one);
  // The first disjunct becomes FALSE and falls away, which leaves the other disjunct alone.
  EXPECT_EQ(dravin_utils_simplify_formula(f.st(), domains, NodeMgr_find_node(n, OR, three, one)), one);
  EXPECT_EQ(dravin_utils_simplify_formula(f.st(), domains, NodeMgr_find_node(n, EQUAL, b, ExprMgr_number(x, 0))),
            ExprMgr_false(x));
  // b = FALSE looks for FALSE, not TRUE: with b only ever TRUE it is FALSE,
  // and b = TRUE stays.
  EXPECT_EQ(dravin_utils_simplify_formula(f.st(), domains, NodeMgr_find_node(n, EQUAL, b, ExprMgr_false(x))),
            ExprMgr_false(x));
  node_ptr b_true = NodeMgr_find_node(n, EQUAL, b, ExprMgr_true(x));
  EXPECT_EQ(dravin_utils_simplify_formula(f.st(), domains, b_true), b_true);
  Set_ReleaseSet(xs);
  Set_ReleaseSet(bs);
  free_assoc(domains);

  // The formula is x = 2 & x < 3. Putting 2 for x turns the second part into 2 < 3, which is true
  // and disappears, so no < is left in the text.
  node_ptr fixed = ExprMgr_and(x, NodeMgr_find_node(n, EQUAL, v, ExprMgr_number(x, 2)),
                               NodeMgr_find_node(n, LT, v, ExprMgr_number(x, 3)));
  const std::string inlined = f.print(dravin_utils_inline_expr(f.st(), fixed));
  EXPECT_EQ(inlined.find("<"), std::string::npos) << inlined;

  // Through the SMT encoder: the result is untimed whether or not the
  // expression was timed, and equivalent to the expression in every state.
  TruxEnc_ptr enc = dravin_utils_create_all_enc(f.st(), false, false, false, nullptr);
  ASSERT_NE(enc, nullptr);
  node_ptr both = ExprMgr_and(x, fixed, b);
  // The same formula goes in untimed and placed at time 0; the result has to be untimed in both
  // cases.
  for (node_ptr in : {both, ExprMgr_attime(x, both, 0, nullptr)}) {
    node_ptr out = dravin_utils_inline_untimed_expr_with_bits(enc, in);
    const std::string text = f.print(out);
    EXPECT_FALSE(ExprMgr_is_timed(x, out, nullptr)) << text;
    // Each round has its own backtrack point. Its assertion is meant to be contradictory, and if
    // it stayed on the stack the next round would answer 0 whatever its result was.
    TruxEnc_push_backtrack_point(enc);
    // Asserts that the result and the formula differ at time 0. With no other constraint on the
    // state, the answer 0 means that they agree in every state.
    TruxEnc_assert_expr(enc, ExprMgr_attime(x, ExprMgr_not(x, ExprMgr_iff(x, out, both)), 0, nullptr));
    EXPECT_EQ(TruxEnc_solve(enc), 0) << text;
    TruxEnc_pop_backtrack_point(enc);
  }
  dravin_utils_destroy_all_enc(enc);
}

}  // namespace

namespace {

// Machines written as flat models, with the database's properties when one
// is given.
TEST(DravinEncUtils, MachinesWrittenAsModels)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(f.m.env, ENV_SEXP_FSM);
  ASSERT_NE(fsm, nullptr);
  // Reads at most 16384 characters and closes the stream, so a new temporary file is opened for
  // each dump.
  auto read = [](FILE* file) {
    std::string s(1 << 14, '\0');
    rewind(file);
    s.resize(fread(s.data(), 1, s.size(), file));
    fclose(file);
    return s;
  };
  FILE* out = tmpfile();
  dravin_utils_print_sexpfsm(fsm, out);
  const std::string plain = read(out);
  // This dump is taken before a property is added and shows the module and its variables only.
  EXPECT_NE(plain.find("MODULE main"), std::string::npos) << plain;
  EXPECT_NE(plain.find("b : boolean;"), std::string::npos) << plain;

  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(f.m.env, ENV_PROP_DB);
  ASSERT_GE(dravin_utils_prop_db_create_and_add(f.m.env, db, f.st(), f.sym("b"), Prop_Invar), 0);
  // The array holds pointers to layer names; the name is a string literal, so only the array
  // itself is freed at the end.
  array_t* layers = array_alloc(const char*, 1);
  array_insert_last(const char*, layers, "model");
  out = tmpfile();
  dravin_utils_print_sexpfsm_with_properties(f.m.env, f.st(), layers, fsm, out, db);
  const std::string with = read(out);
  EXPECT_NE(with.find("INVARSPEC"), std::string::npos) << with;
  out = tmpfile();
  dravin_utils_print_sexpfsm_with_properties(f.m.env, f.st(), layers, fsm, out, nullptr);
  const std::string without = read(out);
  // The database still holds the invariant at this point, so its absence from the text is due to
  // the null argument alone.
  EXPECT_EQ(without.find("INVARSPEC"), std::string::npos) << without;
  EXPECT_NE(without.find("MODULE main"), std::string::npos) << without;
  array_free(layers);
}

}  // namespace
