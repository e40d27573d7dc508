// Hierarchy clean-up and predicate normalisation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/simp/simpHierarchy.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Runs hierarchy clean-up and normalisation on small SMV models and looks at what is left: the
// variables, the symbol table, the specification list and the printed model. Clean-up edits the
// hierarchy it is given, so those tests work on a copy and destroy it, leaving the environment's
// own in place. Variables are named through shared nodes, so that set membership and symbol
// lookups find them.
node_ptr var(ModelEnv& m, const char* name)
{
  auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  return NodeMgr_find_node(nm, DOT, nullptr, NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
}

std::string text_of(ModelEnv& m, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), n);
  // A null text from the printer becomes an empty string. free accepts null, so both cases share
  // the way out.
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

TEST(SimpHierarchy, CleanupRemovesWhatNothingUses)
{
  const char* model =
      "MODULE main\nVAR x : 0..3; y : 0..3; z : boolean;\nDEFINE dz := !z;\n"
      "ASSIGN next(x) := (x + 1) mod 4;\nINVAR y < 3\n";
  // The model is loaded anew for both values of layers, because a run with true takes declarations
  // out of the symbol table and must not affect another run.
  for (bool layers : {false, true}) {
    ModelEnv m(model);
    ASSERT_TRUE(m.ok) << m.take_err();
    auto fh = FlatHierarchy_copy((FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY));
    SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { simp_cleanup_hierarchy(m.env, fh, layers); })) << m.take_err();
    Set_t vars = FlatHierarchy_get_vars(fh);
    // x has its own assignment, y a constraint: both stay; z goes.
    EXPECT_TRUE(Set_IsMember(vars, var(m, "x"))) << layers;
    EXPECT_TRUE(Set_IsMember(vars, var(m, "y"))) << layers;
    // dz still reads z, but nothing reads dz, so the define does not keep the variable alive.
    EXPECT_FALSE(Set_IsMember(vars, var(m, "z"))) << layers;
    const std::string err = m.take_err();
    EXPECT_NE(err.find("WARNING! I'm going to remove 'z' variable because it is not used any more!\n"), std::string::npos)
        << err;
    // Without layers z leaves the variable set yet stays declared; with layers both z and the
    // define dz lose their declarations.
    EXPECT_EQ(SymbTable_is_symbol_declared(st, var(m, "z")), !layers);
    EXPECT_EQ(SymbTable_is_symbol_declared(st, var(m, "dz")), !layers);
    FlatHierarchy_destroy(fh);
  }
}

// An assignment keeps only the variables of its normal form: w, read by a
// condition that normalises to TRUE, goes.
TEST(SimpHierarchy, CleanupReadsTheNormalisedAssignments)
{
  ModelEnv m("MODULE main\nVAR x : 0..3; w : 0..3;\nASSIGN next(x) := case w = w : (x + 1) mod 4; TRUE : x; esac;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto fh = FlatHierarchy_copy((FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY));
  // With w = w taken as TRUE, the case comes down to (x + 1) mod 4, which reads x alone.
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { simp_cleanup_hierarchy(m.env, fh, false); })) << m.take_err();
  EXPECT_TRUE(Set_IsMember(FlatHierarchy_get_vars(fh), var(m, "x")));
  EXPECT_FALSE(Set_IsMember(FlatHierarchy_get_vars(fh), var(m, "w")));
  // Drops the error text of the clean-up, which is not compared here.
  m.take_err();
  FlatHierarchy_destroy(fh);
}

TEST(SimpHierarchy, NormalisedSpecificationsLoseTheirNames)
{
  ModelEnv m("MODULE main\nVAR p : boolean; q : boolean;\nLTLSPEC NAME first := F p;\nLTLSPEC NAME second := G q;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
  auto pn = MasterCompilePredicateNormaliser_create(FlatHierarchy_get_symb_table(fh));
  node_ptr l = normalise_specification_list(m.env, pn, FlatHierarchy_get_ltlspec(fh));
  // The normaliser is needed just while the list is built; the nodes are read after it is gone.
  MasterCompilePredicateNormaliser_destroy(pn);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(cdr(l), nullptr);
  // Two cells, one per specification. The car of a cell is an LTLSPEC node, whose car is the
  // formula and whose cdr, the place of the name, has to be null.
  EXPECT_EQ(cdr(cdr(l)), nullptr);
  EXPECT_EQ(node_get_type(car(l)), LTLSPEC);
  EXPECT_EQ(cdr(car(l)), nullptr);
  EXPECT_EQ(cdr(car(cdr(l))), nullptr);
  // The G formula, declared second, comes first in the list.
  EXPECT_NE(text_of(m, car(car(l))).find("G"), std::string::npos) << text_of(m, car(car(l)));
  EXPECT_NE(text_of(m, car(car(cdr(l)))).find("F"), std::string::npos) << text_of(m, car(car(cdr(l))));

  // The whole hierarchy, normalised, keeps its variables.
  FlatHierarchy_ptr e = simp_expand_hierarcy(fh);
  EXPECT_EQ(Set_GiveCardinality(FlatHierarchy_get_vars(e)), 2);
  EXPECT_NE(FlatHierarchy_get_ltlspec(e), nullptr);
  // e is a hierarchy of its own and is destroyed here, while fh belongs to the environment and is
  // left alone.
  FlatHierarchy_destroy(e);
}

TEST(SimpHierarchy, NormalisedPredicateAsAModel)
{
  ModelEnv m("MODULE main\nVAR x : 0..3; b : boolean;\nIVAR i : boolean;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  // The predicate mixes a state variable with an input. SMV does not allow inputs in INVAR, so the
  // printed model has to state it as TRANS.
  node_ptr e = NodeMgr_find_node(nm, AND, var(m, "b"), var(m, "i"));
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Simp_normalize_predicate(m.env, fsm, nullptr, true, false, e); }));
  const std::string out = m.take_out();
  // rfind with position 0 can match at the very start and nowhere else, which makes it a prefix
  // test.
  EXPECT_EQ(out.rfind("MODULE main\n\n", 0), 0u) << out;
  // x is declared although the predicate b & i does not mention it.
  EXPECT_NE(out.find("VAR x : "), std::string::npos) << out;
  EXPECT_NE(out.find("VAR b : boolean;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("IVAR i : boolean;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n\nTRANS "), std::string::npos) << out;
  // The search for the semicolon starts at TRANS, so those that end the declarations do not count.
  EXPECT_NE(out.find(";\n", out.find("TRANS")), std::string::npos) << out;
}

}  // namespace
