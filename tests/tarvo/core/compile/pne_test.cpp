// Predicate normalisation and extraction, and variable clusters, over a
// small model.
#include <string>

#include "flatten_fixture.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/pne/pneInt.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// The package is started after the fixture's constructor has set up the parser and before the
// model is loaded. TearDown stops it before the fixture's destructor frees the flat hierarchy and
// the flattener.
struct PneTest : FlattenFixture {
  void SetUp() override
  {
    PnePkg_init(t.env);
    // A fatal failure here makes the framework skip the test body, so the tests can rely on a
    // loaded model.
    ASSERT_EQ(load(R"(
MODULE main
VAR x : 0..9; y : 0..9; z : 0..9; b : boolean; c : boolean; w1 : unsigned word[1];
DEFINE two := 2;
)"), 0) << errors;
  }
  void TearDown() override { PnePkg_quit(t.env); }
  std::string preds_of(Set_t s) const { return names(s); }
};

TEST_F(PneTest, NormalisationPushesCaseUp)
{
  MasterCompilePredicateNormaliser_ptr n = MasterCompilePredicateNormaliser_create(st());
  // Each expected text shows the comparison moved inside the branches: x + (c ? 1 : 2) = 3 becomes
  // x + 1 = 3 under c and x + 2 = 3 otherwise. An outer next is likewise pushed down to the
  // variables, and a one-bit word compared with a boolean gets a bool conversion.
  struct Case {
    const char* expr;
    const char* normalised;
  } cases[] = {
      {"x + (c ? 1 : 2) = 3", "case c : x + 1 = 3; TRUE : x + 2 = 3; esac"},
      {"b = w1", "b = bool(w1)"},
      {"x < 3 & y > 2", "(x < 3 & y > 2)"},
      {"next(c ? x : y) = 1", "case next(c) : next(x) = 1; TRUE : next(y) = 1; esac"},
  };
  for (const Case& c : cases) {
    node_ptr r = MasterCompilePredicateNormaliser_normalise_expr(n, parse_expr(c.expr), true);
    EXPECT_EQ(text(r), c.normalised) << c.expr;
    // The expression is parsed again, yet the result must be the very same node, not just one that
    // prints alike.
    EXPECT_EQ(MasterCompilePredicateNormaliser_normalise_expr(n, parse_expr(c.expr), true), r) << "memo";
  }
  Set_t preds = Set_MakeEmpty();
  // Takes the conjunction apart: the two comparisons land in the set, and the & that joins them
  // does not. The set is passed by address because the call updates it.
  MasterCompilePredicateNormaliser_get_predicates_only(
      n, &preds, MasterCompilePredicateNormaliser_normalise_expr(n, parse_expr("x < 3 & y > 2"), true));
  EXPECT_EQ(names(preds), "{x < 3, y > 2}");
  Set_ReleaseSet(preds);
  MasterCompilePredicateNormaliser_destroy(n);
}

TEST_F(PneTest, ExtractionAndClusters)
{
  MasterCompilePredicateExtractor_ptr e = MasterCompilePredicateExtractor_create(st(), true);
  // The result is one of the PREDICATES_ markers and is compared by pointer. It tells whether the
  // expression is constant; the predicates themselves gather in the extractor.
  struct Case {
    const char* expr;
    Set_t result;
  } cases[] = {
      {"x + 1 = 2", PREDICATES_ARBITRARY},
      {"(c ? 1 : two) = y", PREDICATES_ARBITRARY},
      {"3 = 3", PREDICATES_TRUE},
      {"x = y", PREDICATES_ARBITRARY},
      {"y = z", PREDICATES_ARBITRARY},
      {"FALSE & x = 7", PREDICATES_FALSE},
  };
  // One extractor serves all the cases, so the checks after the loop see the predicates of every
  // expression together.
  for (const Case& c : cases) {
    EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr(c.expr)), c.result) << c.expr;
  }
  // The conditional gives one predicate for each branch, with two replaced by its value: 1 = y and
  // 2 = y. Nothing comes from 3 = 3, nor from FALSE & x = 7, whose value is settled without x = 7.
  EXPECT_EQ(names(MasterCompilePredicateExtractor_get_all_preds(e)), "{1 = y, 2 = y, x + 1 = 2, x = y, y = z}");
  // Variables that share a predicate share a cluster: x = y joins x and y, then y = z brings in z.
  // The condition c is not part of it.
  Set_t cluster = MasterCompilePredicateExtractor_get_var_cluster(e, var("x"));
  EXPECT_EQ(names(cluster), "{x, y, z}");
  // Any member leads to the same set object, and b, which occurs in no predicate, has no cluster
  // at all.
  EXPECT_EQ(MasterCompilePredicateExtractor_get_var_cluster(e, var("z")), cluster);
  EXPECT_EQ(MasterCompilePredicateExtractor_get_var_cluster(e, var("b")), nullptr);
  EXPECT_EQ(names(MasterCompilePredicateExtractor_get_preds_of_a_cluster(e, cluster)),
            "{1 = y, 2 = y, x + 1 = 2, x = y, y = z}");
  MasterCompilePredicateExtractor_destroy(e);
}

// A merge puts the later cluster into the earlier one, which keeps its
// place: the clusters stay in the order their first predicate came.
TEST_F(PneTest, MergedClustersKeepThePlaceOfTheOneTheyJoin)
{
  MasterCompilePredicateExtractor_ptr e = MasterCompilePredicateExtractor_create(st(), true);
  // Traced in order: x = y opens {x, y}, z = 2 opens {z}, and the w1 comparison opens {w1}. Then z
  // = x links the first two, so z moves into {x, y} and two clusters remain.
  for (const char* expr : {"x = y", "z = 2", "w1 = 0ud1_1", "z = x"}) {
    EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr(expr)), PREDICATES_ARBITRARY) << expr;
  }
  Set_t clusters = MasterCompilePredicateExtractor_get_all_clusters(e);
  ASSERT_EQ(Set_GiveCardinality(clusters), 2);
  Set_Iterator_t it = Set_GetFirstIter(clusters);
  EXPECT_EQ(names((Set_t)Set_GetMember(clusters, it)), "{x, y, z}");
  EXPECT_EQ(names((Set_t)Set_GetMember(clusters, Set_GetNextIter(it))), "{w1}");
  MasterCompilePredicateExtractor_destroy(e);
}

// A condition that is constant once simplified takes only its branch: the
// other branch's values give no predicates.
TEST_F(PneTest, ExtractionTakesTheBranchOfASimplifiedCondition)
{
  MasterCompilePredicateExtractor_ptr e = MasterCompilePredicateExtractor_create(st(), true);
  // c = c is true whatever c is, so only x = 5 is left; b != b is false, so the second expression
  // leaves x < 4. Neither z nor y may show up in the predicates.
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr("(c = c ? x : y) = 5")), PREDICATES_ARBITRARY);
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr("(b != b ? z : x) < 4")), PREDICATES_ARBITRARY);
  EXPECT_EQ(names(MasterCompilePredicateExtractor_get_all_preds(e)), "{x < 4, x = 5}");
  MasterCompilePredicateExtractor_destroy(e);
}

// With the size limit on, a comparison whose operands have more than
// 600000 value pairs is over-approximated: no predicate from it. The
// values come from conditions over a boolean, which add no predicate.
TEST_F(PneTest, LargeValueCombinationsAreOverApproximated)
{
  std::string big = "(case ";
  // Each round adds two values, i under c and i + 800 under b, so the loop covers 0 to 1599 and
  // the final default makes 1601.
  for (int i = 0; i < 800; ++i) big += "c : " + std::to_string(i) + "; b : " + std::to_string(i + 800) + "; ";
  big += "TRUE : 2000; esac)";
  const std::string left = big;  // 1601 values
  const std::string right = "(case b : x; TRUE : y + 500; esac)";
  MasterCompilePredicateExtractor_ptr e = MasterCompilePredicateExtractor_create(st(), true);
  // Both sides have 1601 values, which makes 1601 * 1601 = 2563201 pairs, well over the limit. The
  // marker is still PREDICATES_ARBITRARY, so only the empty predicate set shows that the
  // comparison was dropped.
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr("x + " + left + " = " + left)),
            PREDICATES_ARBITRARY);
  EXPECT_TRUE(Set_IsEmpty(MasterCompilePredicateExtractor_get_all_preds(e)));
  // Under the limit the pairs are combined.
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr(left + " = " + right)), PREDICATES_ARBITRARY);
  // Here there are 1601 * 2 = 3202 pairs. The extractor was empty before this expression, so
  // whatever it holds now came from these pairs.
  EXPECT_FALSE(Set_IsEmpty(MasterCompilePredicateExtractor_get_all_preds(e)));
  MasterCompilePredicateExtractor_destroy(e);
}

// Walkers derived from the base walkers must provide the operations: one
// that does not is an internal error when the master reaches it.
constexpr int kBareType = 5000;
// Claims the node type kBareType and adds no operations of its own, so a node of that type ends in
// the base versions.
NodeWalker_ptr bare_extractor(TarvoEnv_ptr env, const char* name)
{
  return PredicateExtractorBase_create(env, name, kBareType, 1, false);
}
NodeWalker_ptr bare_normaliser(TarvoEnv_ptr env, const char* name)
{
  return PredicateNormaliserBase_create(env, name, kBareType, 1, false);
}

TEST_F(PneTest, BaseWalkersWithoutOperationsAreInternalErrors)
{
  const PneWalkerDescriptor extractor{"Bare extractor", bare_extractor};
  const PneWalkerDescriptor normaliser{"Bare normaliser", bare_normaliser};
  // Both walkers are registered before the masters below are created, and those masters then reach
  // them for nodes of type kBareType.
  PnePkg_register_predicate_extractor_walker(t.env, &extractor);
  PnePkg_register_predicate_normaliser_walker(t.env, &normaliser);
  node_ptr bare = NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR), kBareType, nullptr, nullptr);
  node_ptr spec = NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR), kBareType, parse_expr("b"),
                                    nullptr);

  MasterCompilePredicateExtractor_ptr e = MasterCompilePredicateExtractor_create(st(), true);
  // Clears earlier messages, so the text checked next comes from the failing call alone.
  t.take_err();
  EXPECT_TRUE(t.fails([&] { MasterCompilePredicateExtractor_compute_preds(e, bare); }));
  EXPECT_NE(t.take_err().find("PredicateExtractorBase: Pure virtual method compute preds not implemented\n"),
            std::string::npos);
  MasterCompilePredicateExtractor_destroy(e);

  MasterCompilePredicateNormaliser_ptr n = MasterCompilePredicateNormaliser_create(st());
  EXPECT_TRUE(t.fails([&] { MasterCompilePredicateNormaliser_normalise_expr(n, bare, true); }));
  EXPECT_NE(t.take_err().find("PredicateNormaliserBase: Pure virtual method normalise expr not implemented\n"),
            std::string::npos);
  EXPECT_TRUE(t.fails([&] { MasterCompilePredicateNormaliser_normalise_specification(n, spec); }));
  EXPECT_NE(t.take_err().find("PredicateNormaliserBase: Pure virtual method normalise specification not implemented\n"),
            std::string::npos);
  Set_t preds = Set_MakeEmpty();
  // Each operation is driven separately, since each base version reports its own message.
  EXPECT_TRUE(t.fails([&] { MasterCompilePredicateNormaliser_get_predicates_only(n, &preds, bare); }));
  EXPECT_NE(t.take_err().find("PredicateNormaliserBase: Pure virtual method get predicates only not implemented\n"),
            std::string::npos);
  Set_ReleaseSet(preds);
  MasterCompilePredicateNormaliser_destroy(n);
  // Walkers are removed by the name in their descriptor, after both masters are gone and while the
  // local descriptors still exist.
  EXPECT_TRUE(PnePkg_unregister_predicate_extractor_walker(t.env, "Bare extractor"));
  EXPECT_TRUE(PnePkg_unregister_predicate_normaliser_walker(t.env, "Bare normaliser"));
}

}  // namespace

namespace {
// A whole array named in a comparison stays its name (the model checkers
// compare arrays element-wise); it is not an undefined symbol.
TEST_F(PneTest, WholeArraysKeepTheirNames)
{
  // SetUp has already loaded a model into this environment; it is dropped so that the next load
  // starts without its layer and flat hierarchy. The package itself stays started.
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nVAR arr : array 0..1 of 0..3; brr : array 0..1 of 0..3;\n"), 0) << errors;
  MasterCompilePredicateNormaliser_ptr n = MasterCompilePredicateNormaliser_create(st());
  node_ptr r = MasterCompilePredicateNormaliser_normalise_expr(n, parse_expr("arr = brr"), true);
  EXPECT_EQ(text(r), "arr = brr");
  MasterCompilePredicateNormaliser_destroy(n);
}
}  // namespace

namespace {
// A read of an integer-indexed array at a variable index is already flat:
// flattening keeps it, and extraction and normalisation end on it. Its
// values are unknown; a boolean element is over-approximated.
TEST_F(PneTest, ReadsThatFlatteningKeeps)
{
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nVAR i : integer; x : 0..3; c : boolean;\n"
                 "a : array integer of integer; p : array integer of boolean;\n"),
            0)
      << errors;
  MasterCompilePredicateExtractor_ptr e = MasterCompilePredicateExtractor_create(st(), false);
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr("a[i] = x")), PREDICATES_ARBITRARY);
  // The index holds a condition of its own: x < 2 becomes a separate predicate, while the read is
  // not split into its branches and stays whole in the outer comparison.
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr("a[case x < 2 : i; TRUE : 0; esac] > 1")),
            PREDICATES_ARBITRARY);
  // The unknown boolean p[i] makes the whole conjunction over-approximated, and x = 1 is missing
  // from the predicates checked next.
  EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(e, parse_expr("p[i] & x = 1")), PREDICATES_OVERAPPROX);
  EXPECT_EQ(names(MasterCompilePredicateExtractor_get_all_preds(e)),
            "{a[case x < 2 : i; TRUE : 0; esac] > 1, a[i] = x, x < 2}");
  MasterCompilePredicateExtractor_destroy(e);

  MasterCompilePredicateNormaliser_ptr n = MasterCompilePredicateNormaliser_create(st());
  // Normalisation must hand both expressions back unchanged, with the read in place as an ordinary
  // operand.
  EXPECT_EQ(text(MasterCompilePredicateNormaliser_normalise_expr(n, parse_expr("a[i] + 1 = x"), true)), "a[i] + 1 = x");
  EXPECT_EQ(text(MasterCompilePredicateNormaliser_normalise_expr(n, parse_expr("p[i] | c"), true)), "(p[i] | c)");
  MasterCompilePredicateNormaliser_destroy(n);
}
}  // namespace
