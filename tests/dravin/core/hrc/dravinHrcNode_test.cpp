// The hybrid hierarchy node: its lists, its place in the tree and its copies.
#include <gtest/gtest.h>

#include <vector>

#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// Builds small node trees by hand and checks that hybrid nodes keep their data apart from their
// copies. The first test hangs three hybrid nodes in a chain, fills the middle one, then copies it
// alone and as part of the tree, changing one side and reading the other. The second turns a tree
// of plain nodes into hybrid ones. List sizes are counted by walking an iterator to its end, so an
// empty list gives 0.
int length(Oiter it)
{
  int n = 0;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) ++n;
  return n;
}

TEST(DravinHrcNode, PlaceInTheTreeAndCopies)
{
  PkgTestEnv t;
  DravinHrcNode_ptr root = DravinHrcNode_create(t.env);
  EXPECT_EQ(DravinHrcNode_get_event_var(root), nullptr);
  EXPECT_TRUE(Oiter_is_end(DravinHrcNode_get_sync_exprs_iter(root)));
  EXPECT_TRUE(Oiter_is_end(DravinHrcNode_get_hreltl_properties_iter(root)));

  DravinHrcNode_ptr proc = DravinHrcNode_create(t.env);
  DravinHrcNode_ptr sub = DravinHrcNode_create(t.env);
  // The link is made in two halves, the parent here and the child list on the next line. The role
  // checks below differ by place alone: the root is main, its direct child a process, the
  // grandchild neither.
  HrcNode_set_parent(HRC_NODE(proc), HRC_NODE(root));
  HrcNode_add_child_hrc_node(HRC_NODE(root), HRC_NODE(proc));
  HrcNode_set_parent(HRC_NODE(sub), HRC_NODE(proc));
  HrcNode_add_child_hrc_node(HRC_NODE(proc), HRC_NODE(sub));
  EXPECT_TRUE(DravinHrcNode_is_main(root));
  EXPECT_FALSE(DravinHrcNode_is_proc(root));
  EXPECT_FALSE(DravinHrcNode_is_main(proc));
  EXPECT_TRUE(DravinHrcNode_is_proc(proc));
  EXPECT_FALSE(DravinHrcNode_is_main(sub));
  EXPECT_FALSE(DravinHrcNode_is_proc(sub));

  node_ptr flow = t.atom("f");
  node_ptr event = t.find(DRAVIN_EVENT, t.find(CONS, t.atom("a"), nullptr), nullptr);
  DravinHrcNode_add_flow_expr(proc, flow);
  DravinHrcNode_add_flow_expr(proc, flow);  // duplicates are kept
  DravinHrcNode_set_event_var(proc, event);
  EXPECT_EQ(length(DravinHrcNode_get_flow_exprs_iter(proc)), 2);

  // A copy shares the elements and the event node but not the lists.
  DravinHrcNode_ptr copy = DravinHrcNode_copy(proc);
  EXPECT_EQ(DravinHrcNode_get_event_var(copy), event);
  EXPECT_EQ(Oiter_element(DravinHrcNode_get_flow_exprs_iter(copy)), flow);
  DravinHrcNode_add_flow_expr(copy, flow);
  // The copy now holds another list, which the addition to the original on the next line must not
  // reach: its length is checked as 0 below.
  DravinHrcNode_replace_urgent_exprs(copy, Olist_create());
  DravinHrcNode_add_urgent_expr(proc, flow);
  // Both started with two entries and the copy alone gained a third; one shared list would give 3
  // twice.
  EXPECT_EQ(length(DravinHrcNode_get_flow_exprs_iter(proc)), 2);
  EXPECT_EQ(length(DravinHrcNode_get_flow_exprs_iter(copy)), 3);
  EXPECT_EQ(length(DravinHrcNode_get_urgent_exprs_iter(copy)), 0);
  DravinHrcNode_replace_event_var(copy, nullptr);
  EXPECT_EQ(DravinHrcNode_get_event_var(copy), nullptr);
  EXPECT_EQ(DravinHrcNode_get_event_var(proc), event);
  DravinHrcNode_destroy(copy);

  // A recursive copy copies the hybrid data at every level.
  auto tree = (DravinHrcNode_ptr)HrcNode_recursive_copy(HRC_NODE(root));
  ASSERT_TRUE(DravinHrcNode_is_hybrid(HRC_NODE(tree)));
  auto proc2 = (DravinHrcNode_ptr)Siter_element(Slist_first(HrcNode_get_child_hrc_nodes(HRC_NODE(tree))));
  ASSERT_TRUE(DravinHrcNode_is_hybrid(HRC_NODE(proc2)));
  EXPECT_EQ(length(DravinHrcNode_get_flow_exprs_iter(proc2)), 2);
  EXPECT_EQ(DravinHrcNode_get_event_var(proc2), event);
  // The two trees are destroyed one after the other, so they may share no node or list, or it
  // would be freed twice.
  DravinHrcNode_destroy_recur(tree);
  DravinHrcNode_destroy_recur(root);
  EXPECT_EQ(node_get_type(event), DRAVIN_EVENT);  // the shared nodes stay
}

// A plain tree copied as hybrid nodes: the module data and the children in
// their order, every node a hybrid one, the source left as it was.
TEST(DravinHrcNode, PlainTreeCopiedAsHybridNodes)
{
  PkgTestEnv t;
  HrcNode_ptr root = HrcNode_create(t.env);
  HrcNode_set_name(root, t.atom("main"));
  for (const char* name : {"a", "b"}) {
    HrcNode_ptr child = HrcNode_create(t.env);
    // Both children have the same module name, so the instance name is what tells them apart in
    // the order check.
    HrcNode_set_name(child, t.atom("M"));
    HrcNode_set_instance_name(child, t.atom(name));
    HrcNode_add_state_variable(child, t.find(CONS, t.atom("x"), t.find(BOOLEAN, nullptr, nullptr)));
    HrcNode_link_nodes(root, child);
  }
  HrcNode_ptr copy = HRC_NODE(DravinHrcNode_recursive_copy_as_hybrid(root));
  EXPECT_TRUE(DravinHrcNode_is_hybrid(copy));
  EXPECT_FALSE(DravinHrcNode_is_hybrid(root));
  EXPECT_EQ(HrcNode_get_name(copy), t.atom("main"));
  std::vector<node_ptr> order;
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(copy), it)
  {
    auto child = HRC_NODE(Siter_element(it));
    EXPECT_TRUE(DravinHrcNode_is_hybrid(child));
    EXPECT_EQ(HrcNode_get_parent(child), copy);
    EXPECT_EQ(DravinHrcNode_get_event_var(DRAVIN_HRC_NODE(child)), nullptr);
    EXPECT_EQ(length(HrcNode_get_state_variables_iter(child)), 1);
    order.push_back(HrcNode_get_instance_name(child));
  }
  // The source is walked in the same way as the copy, so the comparison holds whichever end of the
  // list new children go to.
  std::vector<node_ptr> source;
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(root), it) source.push_back(HrcNode_get_instance_name(HRC_NODE(Siter_element(it))));
  EXPECT_EQ(order, source);
  // Two empty vectors would also be equal, so the size is checked on its own.
  EXPECT_EQ(order.size(), 2u);
  HrcNode_destroy_recur(copy);
  HrcNode_destroy_recur(root);
}

}  // namespace
