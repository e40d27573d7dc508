// Cluster lists and the BDD transition relation: regroupings, the schedule,
// images and counting images on small relations, and edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../fsm/fsm_fixture.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Each test gets a fresh four-bit model, its own options to modify freely, and the three variable
// cubes that quantification needs. The cubes and the options belong to the fixture, while whatever
// a test builds itself it must release itself.
struct ClusterListTest : FsmFixture {
  RandomModel m;
  ClusterOptions_ptr opts = nullptr;
  bdd_handle S = nullptr, I = nullptr, N = nullptr;

  void SetUp() override {
    // The fixed seed gives the same model on every run.
    std::mt19937 rng(7);
    make_model(m, rng, 4, false, 1);
    opts = ClusterOptions_create(OptsHandler_of(t.env));
    S = BddEnc_get_state_vars_cube(enc);
    I = BddEnc_get_input_vars_cube(enc);
    N = BddEnc_get_next_state_vars_cube(enc);
  }
  void TearDown() override {
    ClusterOptions_destroy(opts);
    for (bdd_handle c : {S, I, N}) bdd_free(dd, c);
  }
  // The caller owns the returned handle and has to free it.
  bdd_handle b(node_ptr e) { return BddEnc_expr_to_bdd(enc, e, nullptr); }
  node_ptr nx(int k) { return ExprMgr_next(t.expr(), m.bools[k], st); }
  // next(b_k) <-> (b_k xor i0): every bit may toggle under the input.
  ClusterList_ptr toggles() {
    // Bit 0 is xored with the input and every higher bit with its lower neighbour, so adjacent
    // clusters share a variable. From b0 = 1, b1 = b2 = b3 = 0 and input 1, the successor has b0 =
    // 0, b1 = 1 and the other two bits 0.
    ClusterList_ptr l = ClusterList_create(dd);
    ExprMgr_ptr em = t.expr();
    for (int k = 0; k < 4; ++k) {
      Cluster_ptr c = Cluster_create(dd);
      bdd_handle f = b(ExprMgr_iff(em, nx(k), ExprMgr_xor(em, m.bools[k], k == 0 ? m.inputs[0] : m.bools[k - 1])));
      Cluster_set_trans(c, dd, f);
      // The cluster holds its own reference to the relation, so the local handle is released here.
      // The cluster itself passes to the list and goes away with it.
      bdd_free(dd, f);
      ClusterList_append_cluster(l, c);
    }
    return l;
  }
  // Gives the node count of each cluster's relation in list order, which is enough to compare the
  // order of two lists.
  std::vector<int> sizes(ClusterList_ptr l) {
    std::vector<int> out;
    for (auto it = ClusterList_begin(l); !ClusterListIterator_is_end(it); it = ClusterListIterator_next(it)) {
      bdd_handle f = Cluster_get_trans(ClusterList_get_cluster(l, it));
      out.push_back(bdd_size(dd, f));
      bdd_free(dd, f);
    }
    return out;
  }
};

TEST_F(ClusterListTest, EmptyList) {
  ClusterList_ptr l = ClusterList_create(dd);
  // The options are read at the time of each call, so flipping the flag between calls sends the
  // same empty list down both the affinity and the plain path.
  opts->affinity = true;
  ClusterList_ptr a = ClusterList_apply_threshold(l, opts);
  opts->affinity = false;
  ClusterList_ptr th = ClusterList_apply_threshold(l, opts);
  ClusterList_ptr mono = ClusterList_apply_monolithic(l);
  EXPECT_EQ(ClusterList_length(a), 0);
  EXPECT_EQ(ClusterList_length(th), 0);
  // The monolithic form holds one cluster even for an empty list; as the empty conjunction is
  // true, that adds no constraint.
  EXPECT_EQ(ClusterList_length(mono), 1);
  bdd_handle mb = ClusterList_get_monolithic_bdd(l), cube = ClusterList_get_clusters_cube(l);
  EXPECT_TRUE(bdd_is_true(dd, mb));
  EXPECT_TRUE(bdd_is_true(dd, cube));
  bdd_handle x = b(m.bools[0]);
  bdd_handle img = ClusterList_get_image_state(l, x);
  bdd_handle k1 = ClusterList_get_k_image_state(l, x, 1), k2 = ClusterList_get_k_image_state(l, x, 2);
  // BDDs are canonical, so comparing handles compares the functions. Without clusters nothing is
  // conjoined or quantified and x comes back unchanged; one source per state meets a count of 1
  // but not a count of 2.
  EXPECT_EQ(img, x);
  EXPECT_EQ(k1, x);
  EXPECT_TRUE(bdd_is_false(dd, k2));
  for (bdd_handle f : {mb, cube, x, img, k1, k2}) bdd_free(dd, f);
  for (ClusterList_ptr p : {l, a, th, mono}) ClusterList_destroy(p);
}

TEST_F(ClusterListTest, RegroupingsKeepTheRelation) {
  ClusterList_ptr l = toggles();
  bdd_handle whole = ClusterList_get_monolithic_bdd(l);
  for (int t : {1, 5, 1000}) {
    for (bool aff : {false, true}) {
      for (bool app : {false, true}) {
        // Both size limits move together so that the two regroupings work under the same bound,
        // whichever field each of them reads.
        opts->threshold = opts->cluster_size = t;
        opts->affinity = aff;
        opts->append_clusters = app;
        ClusterList_ptr r = ClusterList_apply_threshold(l, opts);
        ClusterList_ptr w = ClusterList_apply_iwls95_partition(l, S, I, N, opts);
        EXPECT_TRUE(ClusterList_check_equality(l, r));
        EXPECT_TRUE(ClusterList_check_equality(l, w));
        // A limit of 1 is too small for any merge, so the four clusters stay apart; 1000 leaves
        // room for all four in one. For the value between, only equality of the relations is
        // checked.
        if (t == 1) {
          EXPECT_EQ(ClusterList_length(r), 4);
        }
        if (t == 1000) {
          EXPECT_EQ(ClusterList_length(r), 1);
        }
        ClusterList_destroy(r);
        ClusterList_destroy(w);
      }
    }
  }
  // Without append the threshold groups come in reverse order.
  opts->threshold = 1;
  opts->affinity = false;
  opts->append_clusters = false;
  ClusterList_ptr rev = ClusterList_apply_threshold(l, opts);
  std::vector<int> fwd = sizes(l), bwd = sizes(rev);
  // With a limit of 1 every group is a single cluster, so reversing the sizes must give back the
  // original sequence.
  std::reverse(bwd.begin(), bwd.end());
  EXPECT_EQ(fwd, bwd);
  ClusterList_destroy(rev);
  bdd_free(dd, whole);
  ClusterList_destroy(l);
}

TEST_F(ClusterListTest, ScheduleQuantifiesEachVariableAtItsLastCluster) {
  ClusterList_ptr l = toggles();
  // The schedule has to exist before images are taken through it, as it fixes at which cluster
  // each variable is quantified.
  ClusterList_build_schedule(l, S, I);
  EXPECT_TRUE(ClusterList_check_schedule(l));
  // The image through the schedule equals the monolithic image.
  bdd_handle x = b(ExprMgr_and(t.expr(), m.bools[0], ExprMgr_not(t.expr(), m.bools[2])));
  bdd_handle img = ClusterList_get_image_state(l, x);
  bdd_handle mono = ClusterList_get_monolithic_bdd(l);
  // The conjunction of two cubes is the cube of all their variables. The reference image conjoins
  // the whole relation first and quantifies everything in one step, which is what early
  // quantification must match.
  bdd_handle si = bdd_and(dd, S, I);
  bdd_handle ref = bdd_and_abstract(dd, x, mono, si);
  EXPECT_EQ(img, ref);
  // k = 1 counting image is the image
  bdd_handle k1 = ClusterList_get_k_image_state(l, x, 1);
  EXPECT_EQ(k1, img);
  for (bdd_handle f : {x, img, mono, si, ref, k1}) bdd_free(dd, f);
  ClusterList_destroy(l);
  // Two clusters over b0 and b1 only: b2 and b3, in no cluster, are
  // quantified at the first one; b1 only at the last.
  ExprMgr_ptr em = t.expr();
  ClusterList_ptr two = ClusterList_create(dd);
  for (int k = 0; k < 2; ++k) {
    Cluster_ptr c = Cluster_create(dd);
    bdd_handle f = b(ExprMgr_iff(em, nx(k), m.bools[k]));
    Cluster_set_trans(c, dd, f);
    bdd_free(dd, f);
    ClusterList_append_cluster(two, c);
  }
  ClusterList_build_schedule(two, S, I);
  EXPECT_TRUE(ClusterList_check_schedule(two));
  // This cube holds the state variables that are quantified right at the first cluster.
  bdd_handle q0 = Cluster_get_quantification_state(ClusterList_get_cluster(two, ClusterList_begin(two)));
  for (int k = 0; k < 4; ++k) {
    bdd_handle v = b(m.bools[k]);
    // Removing q0 from the cube of one variable leaves true exactly when q0 contains it. That
    // holds for b0, whose last use is here, and for the unused b2 and b3; b1 is still read by the
    // second cluster and so remains.
    bdd_handle rest = bdd_cube_diff(dd, v, q0);
    EXPECT_EQ(bdd_is_true(dd, rest), k != 1) << k;
    for (bdd_handle f : {v, rest}) bdd_free(dd, f);
  }
  bdd_free(dd, q0);
  ClusterList_destroy(two);
}

TEST_F(ClusterListTest, DuplicatesAreRemovedTogether) {
  ClusterList_ptr l = toggles();
  Cluster_ptr first = ClusterList_get_cluster(l, ClusterList_begin(l));
  // The copy is a separate object equal to the first cluster, which makes the list five long with
  // four distinct relations.
  ClusterList_append_cluster(l, CLUSTER(Object_copy(OBJECT(first))));
  opts->affinity = false;
  ClusterList_ptr w = ClusterList_apply_iwls95_partition(l, S, I, N, opts);
  // With the limit at 1 nothing can merge, so the length of w1 counts the distinct clusters.
  opts->threshold = opts->cluster_size = 1;
  ClusterList_ptr w1 = ClusterList_apply_iwls95_partition(l, S, I, N, opts);
  EXPECT_EQ(ClusterList_length(w1), 4);  // the duplicate is dropped
  ClusterList_ptr removed = ClusterList_create(dd);
  // Removal matches by equality, so a separate copy serves as the key and stays valid after the
  // originals have left the list.
  Cluster_ptr probe = CLUSTER(Object_copy(OBJECT(first)));
  // unlinked clusters are not destroyed: keep them in another list
  std::vector<Cluster_ptr> out;
  // The matches must be collected before the removal, because afterwards l no longer leads to
  // them. Appending them to another list gives them an owner that destroys them.
  for (auto it = ClusterList_begin(l); !ClusterListIterator_is_end(it); it = ClusterListIterator_next(it)) {
    Cluster_ptr c = ClusterList_get_cluster(l, it);
    if (Cluster_is_equal(c, probe)) out.push_back(c);
  }
  EXPECT_EQ(ClusterList_remove_cluster(l, probe), 2);
  for (Cluster_ptr c : out) ClusterList_append_cluster(removed, c);
  EXPECT_EQ(ClusterList_length(l), 3);
  // The duplicate was the last element, so the removal also had to move the tail back. Appending
  // the probe checks that and hands its ownership to l.
  ClusterList_append_cluster(l, probe);  // the tail is still right
  EXPECT_EQ(ClusterList_length(l), 4);
  for (ClusterList_ptr p : {l, w, w1, removed}) ClusterList_destroy(p);
}

// Affinity pairing runs on lists of at most 100 clusters: 100 alternating
// literals b0, b1 merge into one group, 101 fall back to threshold
// clustering, which pairs neighbours (size limit 2: a literal has two nodes).
TEST_F(ClusterListTest, AffinityOnlyUpToOneHundredClusters) {
  bdd_handle lit[2] = {b(m.bools[0]), b(m.bools[1])};
  opts->threshold = 2;
  opts->affinity = true;
  for (int n : {100, 101}) {
    ClusterList_ptr l = ClusterList_create(dd);
    for (int k = 0; k < n; ++k) {
      Cluster_ptr c = Cluster_create(dd);
      // All clusters share just two relations; each keeps its own reference, so the two literals
      // are freed once, after the loop.
      Cluster_set_trans(c, dd, lit[k % 2]);
      ClusterList_append_cluster(l, c);
    }
    ClusterList_ptr r = ClusterList_apply_threshold(l, opts);
    // For 101 clusters, 100 form 50 pairs of neighbours and the last one stays alone, which gives
    // 51.
    EXPECT_EQ(ClusterList_length(r), n == 100 ? 1 : 51) << n;
    EXPECT_TRUE(ClusterList_check_equality(l, r));
    ClusterList_destroy(r);
    ClusterList_destroy(l);
  }
  for (bdd_handle f : lit) bdd_free(dd, f);
}

// The report names the image cluster size on the threshold line.
TEST_F(ClusterListTest, OptionsReport) {
  // The two limits differ on purpose, so that the number in the report shows which field was
  // printed.
  opts->threshold = 7;
  opts->cluster_size = 33;
  opts->affinity = false;
  opts->iwls95_preorder = true;
  char* text = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  ClusterOptions_print(opts, f);
  // The stream sets text and len when it is flushed or closed, so the buffer is read only after
  // fclose, and the test has to free it.
  fclose(f);
  EXPECT_STREQ(text,
               "Printing cluster options:\n"
               "   Threshold Value of Bdd Size For Creating Clusters = 33\n"
               "   Affinity = disabled\n"
               "   Preorder = enabled\n"
               "   W1 =  6\n"
               "   W2 = 1\n"
               "   W3 = 1\n"
               "   W4 = 2\n"
               "Use \"set image_cluster_size value\" to set this to desired value.\n"
               "Use \"set image_verbosity value\" to set this to desired value.\n"
               "Use \"set image_W? value\" to set these to the desired values.\n");
  free(text);
}

TEST_F(ClusterListTest, TransitionCopiesAreIndependent) {
  ClusterList_ptr l = toggles();
  BddTrans_ptr tr = BddTrans_create(dd, l, S, I, N, TRANS_TYPE_THRESHOLD, opts);
  BddTrans_ptr cp = BddTrans_copy(tr);
  bdd_handle x = b(m.bools[1]);
  // Taken before the copy is modified, as the value the original must still give afterwards.
  bdd_handle before = BddTrans_get_forward_image_state(tr, x);
  // A product with a relation forcing next(b3) false changes only the copy.
  ClusterList_ptr other = ClusterList_create(dd);
  Cluster_ptr c = Cluster_create(dd);
  bdd_handle f = b(ExprMgr_not(t.expr(), nx(3)));
  Cluster_set_trans(c, dd, f);
  ClusterList_append_cluster(other, c);
  // BddTrans_create leaves the list with the caller: other and l are destroyed separately at the
  // end of the test.
  BddTrans_ptr otr = BddTrans_create(dd, other, S, I, N, TRANS_TYPE_MONOLITHIC, opts);
  BddTrans_apply_synchronous_product(cp, otr);
  bdd_handle after = BddTrans_get_forward_image_state(tr, x);
  bdd_handle prod = BddTrans_get_forward_image_state(cp, x);
  EXPECT_EQ(before, after);
  EXPECT_NE(prod, after);
  // The constraint speaks only of next-state variables, which the forward image does not quantify.
  // Conjoining it with the finished image therefore equals taking the image through the product.
  bdd_handle expect = bdd_and(dd, after, f);
  EXPECT_EQ(prod, expect);
  ClusterList_ptr got = BddTrans_get_clusterlist(tr);
  // The returned list is the caller's own; destroying it must not disturb the clusters inside tr,
  // which the repeated image checks.
  ClusterList_destroy(got);
  bdd_handle again = BddTrans_get_forward_image_state(tr, x);
  EXPECT_EQ(again, before);
  for (bdd_handle h : {x, before, after, prod, expect, again, f}) bdd_free(dd, h);
  BddTrans_destroy(otr);
  BddTrans_destroy(cp);
  BddTrans_destroy(tr);
  ClusterList_destroy(other);
  ClusterList_destroy(l);
}

// Threshold and monolithic relations schedule one set of clusters twice:
// the forward and backward listings of the report are the same.
TEST_F(ClusterListTest, ThresholdAndMonolithicShareTheirClusters) {
  ClusterList_ptr l = toggles();
  opts->threshold = 5;
  for (TransType type : {TRANS_TYPE_THRESHOLD, TRANS_TYPE_MONOLITHIC}) {
    BddTrans_ptr tr = BddTrans_create(dd, l, S, I, N, type, opts);
    char* text = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&text, &len);
    BddTrans_print_short_info(tr, f);
    fclose(f);
    const std::string out(text, len);
    free(text);
    const std::string fwd = "Forward Partitioning Schedule BDD cluster size (#nodes):\n";
    const std::string bwd = "Backward Partitioning Schedule BDD cluster size (#nodes):\n";
    // rfind with position 0 matches only at the start, so this is a prefix test.
    ASSERT_EQ(out.rfind(fwd, 0), 0u) << out;
    const size_t at = out.find(bwd);
    // A fatal check, because the slicing below needs a real position.
    ASSERT_NE(at, std::string::npos) << out;
    const std::string first = out.substr(fwd.size(), at - fwd.size()), second = out.substr(at + bwd.size());
    EXPECT_EQ(first, second);
    // Makes sure that a listing is really there; two empty strings would also compare equal.
    EXPECT_EQ(first.rfind("cluster 1\t:\tsize ", 0), 0u) << first;
    BddTrans_destroy(tr);
  }
  ClusterList_destroy(l);
}

TEST_F(ClusterListTest, UnknownPartitionMethodStopsTheProgram) {
  ClusterList_ptr l = toggles();
  // The call runs in a child process that must end with code 4 and this message. The parent goes
  // on afterwards and still owns l.
  EXPECT_EXIT(BddTrans_create(dd, l, S, I, N, 3, opts), ::testing::ExitedWithCode(4),
              "^tarvo/core/trans/bdd/BddTrans:247:BddTrans_create: reached invalid code\n$");
  ClusterList_destroy(l);
}

// Unknown names map to -1 and unknown numbers to "Unknown". The lookup does not accept the
// lower-case spelling "threshold".
TEST(TransType, Names) {
  EXPECT_EQ(TransType_from_string("Iwls95CP"), 2);
  EXPECT_EQ(TransType_from_string("threshold"), -1);
  EXPECT_STREQ(TransType_to_string(0), "Monolithic");
  EXPECT_STREQ(TransType_to_string(7), "Unknown");
}

}  // namespace
