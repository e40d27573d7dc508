// Walker ranges, registration with a master, dispatch and ownership.
#include <gtest/gtest.h>

#include "node_test_env.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

// Exercises walkers that each cover a range of node types, and the master that registers them,
// picks one for a node and gives them back. Tests build walkers with `walker` and probe them with
// childless nodes from `of_type`, both drawing on the environment in `t_`. A walker belongs to its
// creator until it is registered; after that, destroying the master destroys it too, so a test
// frees by hand only what is unregistered or what it means to pull out of a live master. The later
// tests cover the transformation chain and the text logged at different verbosity levels.
class NodeWalkerTest : public ::testing::Test {
 protected:
  NodeWalker_ptr walker(const char* name, int low, size_t num, bool null_ok = false)
  {
    return NodeWalker_create(t_.env, name, low, num, null_ok);
  }
  node_ptr of_type(int type) { return NodeMgr_find_node(t_.mgr(), type, nullptr, nullptr); }

  NodeTestEnv t_;
};

TEST_F(NodeWalkerTest, RangesAndCollisions)
{
  NodeWalker_ptr core = walker("core", 100, 171);    // 100..270
  NodeWalker_ptr psl = walker("psl", 1000, 62);      // 1000..1061
  NodeWalker_ptr after = walker("after", 271, 10);   // 271..280
  NodeWalker_ptr over = walker("over", 260, 41);     // 260..300
  EXPECT_TRUE(NodeWalker_can_handle(core, of_type(100)));
  EXPECT_TRUE(NodeWalker_can_handle(core, of_type(270)));
  EXPECT_FALSE(NodeWalker_can_handle(core, of_type(271)));
  // `walker` leaves null_ok false unless told otherwise, so this walker refuses a null node.
  EXPECT_FALSE(NodeWalker_can_handle(core, nullptr));
  EXPECT_FALSE(NodeWalker_collides(core, psl));
  EXPECT_FALSE(NodeWalker_collides(core, after));
  // The two share 260..270. `after` starts at 271, right behind the end of `core` at 100 + 171 - 1
  // = 270, so merely touching ranges do not collide.
  EXPECT_TRUE(NodeWalker_collides(core, over));
  EXPECT_TRUE(NodeWalker_collides(over, core));
  EXPECT_TRUE(NodeWalker_collides(after, over));
  for (NodeWalker_ptr w : {core, psl, after, over}) NodeWalker_destroy(w);
}

TEST_F(NodeWalkerTest, RegistrationRejectsCollisionsAndDuplicates)
{
  MasterNodeWalker_ptr master = MasterNodeWalker_create(t_.env);
  NodeWalker_ptr core = walker("core", 100, 171);
  NodeWalker_ptr psl = walker("psl", 1000, 62);
  EXPECT_TRUE(MasterNodeWalker_register_walker(master, core));
  EXPECT_TRUE(MasterNodeWalker_register_walker(master, psl));
  // Registering the same walker again just returns false, although its range overlaps itself; only
  // a different walker with an overlapping range raises an error, as below.
  EXPECT_FALSE(MasterNodeWalker_register_walker(master, core));
  EXPECT_EQ(NodeList_get_length(master->walkers), 2);
  EXPECT_EQ(core->master, master);

  NodeWalker_ptr over = walker("over", 260, 41);
  ErrorMgr_ptr errmgr = ErrorMgr_of(t_.env);
  // Drops earlier error text, so the search below can only match this attempt's message.
  t_.take_err();
  EXPECT_FALSE(ErrorMgr_protect(errmgr, [&] { MasterNodeWalker_register_walker(master, over); }));
  EXPECT_NE(t_.take_err().find(
                "The walker 'over' partition collides with the registered walker 'core'\n"),
            std::string::npos);
  EXPECT_EQ(NodeList_get_length(master->walkers), 2);
  EXPECT_EQ(over->master, nullptr);
  // The refused walker never got a master, so it must be freed here; `core` and `psl` go with the
  // master.
  NodeWalker_destroy(over);
  MasterNodeWalker_destroy(master);
}

TEST_F(NodeWalkerTest, DispatchGivesNullToTheFirstWalkerThatTakesIt)
{
  MasterNodeWalker_ptr master = MasterNodeWalker_create(t_.env);
  NodeWalker_ptr a = walker("a", 100, 10, true);
  NodeWalker_ptr b = walker("b", 200, 10, true);
  NodeWalker_ptr c = walker("c", 300, 10, false);
  // `c` is registered first but refuses null, so null goes to `a`, the next in registration order.
  // A master that put new walkers at the front would answer `b` instead.
  MasterNodeWalker_register_walker(master, c);
  MasterNodeWalker_register_walker(master, a);
  MasterNodeWalker_register_walker(master, b);
  EXPECT_EQ(master_node_walker_find_walker(master, nullptr), a);
  EXPECT_EQ(master_node_walker_find_walker(master, of_type(205)), b);
  EXPECT_EQ(master_node_walker_find_walker(master, of_type(305)), c);
  // Type 400 lies outside 100..109, 200..209 and 300..309, so no walker is found and no error is
  // raised.
  EXPECT_EQ(master_node_walker_find_walker(master, of_type(400)), nullptr);
  MasterNodeWalker_destroy(master);
}

TEST_F(NodeWalkerTest, UnregisterHandsTheWalkerBack)
{
  MasterNodeWalker_ptr master = MasterNodeWalker_create(t_.env);
  NodeWalker_ptr a = walker("a", 100, 10);
  NodeWalker_ptr b = walker("b", 200, 10);
  MasterNodeWalker_register_walker(master, a);
  MasterNodeWalker_register_walker(master, b);

  EXPECT_EQ(MasterNodeWalker_unregister_walker(master, "nobody"), nullptr);
  EXPECT_EQ(NodeList_get_length(master->walkers), 2);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "b"), b);

  // Unregistering clears the walker's master link and passes ownership to the caller, whereas the
  // unknown name above changed nothing.
  EXPECT_EQ(MasterNodeWalker_unregister_walker(master, "a"), a);
  EXPECT_EQ(a->master, nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "a"), nullptr);
  NodeWalker_destroy(a);  // now ours

  // Destroying a registered walker takes it out of its master.
  NodeWalker_destroy(b);
  EXPECT_TRUE(NodeList_is_empty(master->walkers));
  MasterNodeWalker_destroy(master);
}

// A walker destroyed while registered leaves its master's list, also when it
// has no name or shares its name with another walker of that master: the
// master never holds a freed walker, and the other walker stays.
TEST_F(NodeWalkerTest, DestroyingARegisteredWalkerRemovesThatVeryWalker)
{
  MasterNodeWalker_ptr master = MasterNodeWalker_create(t_.env);
  NodeWalker_ptr nameless = walker(nullptr, 100, 10);
  NodeWalker_ptr first = walker("twin", 200, 10);
  NodeWalker_ptr second = walker("twin", 300, 10);
  for (NodeWalker_ptr w : {nameless, first, second}) ASSERT_TRUE(MasterNodeWalker_register_walker(master, w));
  NodeWalker_destroy(nameless);
  // The later twin is destroyed on purpose: a removal by name could take `first` off the list and
  // leave the freed `second` on it.
  NodeWalker_destroy(second);
  ASSERT_EQ(NodeList_get_length(master->walkers), 1);
  EXPECT_EQ(NodeList_get_elem_at(master->walkers, NodeList_get_first_iter(master->walkers)), first);
  EXPECT_EQ(first->master, master);
  EXPECT_EQ(master_node_walker_find_walker(master, of_type(205)), first);
  MasterNodeWalker_destroy(master);  // destroys `first` once
}

int destroyed = 0;
// Counts the call, then passes on to the regular finalizer so that the walker is still released.
void counting_finalize(Object_ptr object, void* arg)
{
  ++destroyed;
  node_walker_finalize(object, arg);
}

TEST_F(NodeWalkerTest, MasterDestroysEachWalkerOnce)
{
  MasterNodeWalker_ptr master = MasterNodeWalker_create(t_.env);
  const char* names[] = {"w1", "w2", "w3"};
  for (int i = 0; i < 3; ++i) {
    // The ranges are 100..109, 200..209 and 300..309; being disjoint, all three can be registered.
    NodeWalker_ptr w = walker(names[i], 100 * (i + 1), 10);
    w->finalize = counting_finalize;
    MasterNodeWalker_register_walker(master, w);
  }
  destroyed = 0;
  MasterNodeWalker_destroy(master);
  EXPECT_EQ(destroyed, 3);
}

// Takes the node manager from the walker's environment, while `to_arg` gets it through its
// argument, so the chain has to deliver both the walker and the argument.
node_ptr wrap_not(NodeWalker_ptr w, node_ptr n, void*)
{
  NodeMgr_ptr mgr = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(w), ENV_NODE_MGR);
  return NodeMgr_find_node(mgr, NOT, n, nullptr);
}
node_ptr to_arg(NodeWalker_ptr, node_ptr n, void* arg)
{
  return NodeMgr_find_node((NodeMgr_ptr)arg, AND, n, n);
}

TEST_F(NodeWalkerTest, TransformationsRunInTheOrderAdded)
{
  NodeWalker_ptr w = walker("w", 100, 171);
  node_ptr x = of_type(TRUEEXP);
  EXPECT_EQ(node_walker_run_transformation_chain(w, x), x);

  NodeTransformationRec f = {wrap_not, nullptr};
  NodeTransformationRec g = {to_arg, t_.mgr()};
  EXPECT_EQ(NodeWalker_add_node_transformation(w, &f), 0);
  EXPECT_EQ(NodeWalker_add_node_transformation(w, &g), 1);
  node_ptr fx = NodeMgr_find_node(t_.mgr(), NOT, x, nullptr);
  // `x` becomes NOT x, then AND(NOT x, NOT x); the reverse order would give NOT(AND(x, x)).
  // Comparing pointers works because find_node returns the same node for the same type and
  // children.
  EXPECT_EQ(node_walker_run_transformation_chain(w, x), NodeMgr_find_node(t_.mgr(), AND, fx, fx));

  NodeWalker_remove_node_transformation(w, 0);
  EXPECT_EQ(node_walker_run_transformation_chain(w, x), NodeMgr_find_node(t_.mgr(), AND, x, x));
  // Removing `f` moved `g` down to index 0, so the same index is used again. Once the last one is
  // gone the list pointer is null and the chain returns its input.
  NodeWalker_remove_node_transformation(w, 0);
  EXPECT_EQ(w->transformations, nullptr);
  EXPECT_EQ(node_walker_run_transformation_chain(w, x), x);
  NodeWalker_destroy(w);
}

}  // namespace

namespace {

TEST_F(NodeWalkerTest, ProgressMessagesFollowTheVerbosity)
{
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(t_.env, ENV_OPTS_HANDLER);
  MasterNodeWalker_ptr master = MasterNodeWalker_create(t_.env);
  NodeWalker_ptr quiet = walker("quiet", 100, 10);
  MasterNodeWalker_register_walker(master, quiet);
  EXPECT_EQ(t_.take_log(), "");

  // Must come before the walker is created, since creation logs a line of its own.
  ASSERT_TRUE(OptsHandler_set_int_option_value(opts, "verbose_level", 9));
  NodeWalker_ptr loud = walker("loud", 200, 71, true);
  MasterNodeWalker_register_walker(master, loud);
  EXPECT_EQ(t_.take_log(),
            "Created walker 'loud' to handle nodes from 200 to 270 (and NULL nodes)\n"
            "MasterNodeWalker: registering walker 'loud'... ok\n");
  // Each line starts at the logger's indentation.
  Logger_set_indent_size(Logger_of(t_.env), 1);
  NodeWalker_ptr indented = walker("indented", 300, 10);
  MasterNodeWalker_register_walker(master, indented);
  Logger_set_indent_size(Logger_of(t_.env), 0);
  EXPECT_EQ(t_.take_log(),
            "  Created walker 'indented' to handle nodes from 300 to 309\n"
            "  MasterNodeWalker: registering walker 'indented'... ok\n");
  MasterNodeWalker_destroy(master);

  // Growth of the unique table is logged above level 3.
  ASSERT_TRUE(OptsHandler_set_int_option_value(opts, "verbose_level", 4));
  // Each number is new, so each call adds a node; repeated values would return existing nodes and
  // never grow the table. The exact match below also shows that the table grew only once and that
  // destroying the master logged nothing.
  for (int i = 0; i <= 41784; ++i) NodeMgr_find_node(t_.mgr(), NUMBER, NODE_FROM_INT(i), nullptr);
  EXPECT_EQ(t_.take_log(), "Node: Reallocating buckets... Done. Size is now 98317\n");
  ASSERT_TRUE(OptsHandler_set_int_option_value(opts, "verbose_level", 0));
}

}  // namespace
