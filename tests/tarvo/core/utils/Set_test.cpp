// Node sets (ordinary and frozen) and the dependency graph built on them.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/printers/PrinterWffCore.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/NodeGraph.h"
#include "tarvo/core/node/Set.h"
#include "tests/tarvo/core/node/node_test_env.h"

namespace {

// Holds the node environment, the set package and a printer for each test. Sets made by a test are
// not tracked here: the test has to release them itself.
class SetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The set package must be running before the first set is made, and it is shut down again in
    // TearDown.
    set_pkg_init(t_.env);
    printer_ = MasterPrinter_create(t_.env);
    MasterNodeWalker_register_walker(MASTER_NODE_WALKER(printer_),
                                     NODE_WALKER(PrinterWffCore_create(t_.env, "Core Printer")));
  }
  void TearDown() override {
    // Teardown goes in the reverse order of SetUp: the printer goes first, then the set package,
    // while the environment still exists.
    MasterNodeWalker_destroy(MASTER_NODE_WALKER(printer_));
    set_pkg_quit(t_.env);
  }

  // Equal numbers give the same node. The sets and the checks below rely on this, since they
  // compare nodes by pointer.
  node_ptr num(int i) { return NodeMgr_find_node(t_.mgr(), NUMBER, NODE_FROM_INT(i), nullptr); }

  // Adds the numbers one at a time, so repeats are dropped and first occurrences keep their order:
  // {3, 1, 2, 3, 1} becomes 3, 1, 2. The caller owns the result.
  Set_t make(std::initializer_list<int> xs) {
    Set_t s = Set_MakeEmpty();
    // Adding uses up the old handle and may return another one, so the result must replace s.
    for (int x : xs) s = Set_AddMember(s, num(x));
    return s;
  }

  // The elements as the integers of their NUMBER nodes, in set order.
  std::vector<int> ints(Set_t s) {
    std::vector<int> v;
    SET_FOREACH(s, it) v.push_back(node_get_int((node_ptr)Set_GetMember(s, it)));
    return v;
  }

  std::string print(Set_t s) {
    FILE* f = tmpfile();
    // With no print function given, the elements are printed through printer_.
    Set_PrintSet(printer_, f, s, nullptr, nullptr);
    std::string text = drain(f);
    fclose(f);
    return text;
  }

  static std::string drain(FILE* f) {
    std::string text;
    // After writing, the position is at the end of the file. Going back to the start is also what
    // permits a switch from writing to reading.
    rewind(f);
    // c is an int so that EOF stays distinct from each byte value.
    for (int c; (c = fgetc(f)) != EOF;) text += (char)c;
    return text;
  }

  NodeTestEnv t_;
  MasterPrinter_ptr printer_ = nullptr;
};

TEST_F(SetTest, OrdinarySetOperations) {
  Set_t s = Set_AddMember(Set_MakeEmpty(), num(1));
  ASSERT_NE(s, nullptr);
  // Adding a member that is already there hands back the same set.
  EXPECT_EQ(Set_AddMember(s, num(1)), s);
  Set_ReleaseSet(s);
  s = make({3, 1, 2, 3, 1});
  EXPECT_EQ(ints(s), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(Set_GiveCardinality(s), 3);
  EXPECT_TRUE(Set_IsMember(s, num(2)));
  EXPECT_FALSE(Set_IsMember(s, num(4)));
  // A null pointer is a valid set, the empty one, and can be passed to the queries.
  EXPECT_FALSE(Set_IsMember(nullptr, num(4)));

  Set_t sub = make({2, 3});
  EXPECT_TRUE(Set_Contains(s, sub));
  EXPECT_FALSE(Set_Contains(sub, s));
  EXPECT_TRUE(Set_Contains(sub, nullptr));
  EXPECT_TRUE(Set_Equals(nullptr, nullptr));
  EXPECT_FALSE(Set_Equals(s, sub));
  EXPECT_TRUE(Set_Intersects(s, sub));
  EXPECT_FALSE(Set_Intersects(s, nullptr));

  // Union with a subset: the first set unchanged; otherwise b's new
  // elements appended in b's order, b untouched.
  EXPECT_EQ(Set_Union(s, sub), s);
  Set_t other = make({5, 2, 4});
  // Of 5, 2, 4 the 2 is already present, so only 5 and 4 are appended. The union uses up the old
  // s, while other stays with the test.
  s = Set_Union(s, other);
  EXPECT_EQ(ints(s), (std::vector<int>{3, 1, 2, 5, 4}));
  EXPECT_EQ(ints(other), (std::vector<int>{5, 2, 4}));

  s = Set_Difference(s, other);
  EXPECT_EQ(ints(s), (std::vector<int>{3, 1}));
  // 7 is not a member, so this call changes nothing.
  s = Set_RemoveMember(s, num(7));
  s = Set_RemoveMember(s, num(3));
  EXPECT_EQ(ints(s), (std::vector<int>{1}));
  EXPECT_TRUE(Set_IsSingleton(s));
  // Removing the last member gives the null set, which leaves nothing to release for s.
  s = Set_RemoveMember(s, num(1));
  EXPECT_EQ(s, nullptr);

  Set_t all = make({1, 2, 3}), rev = make({3, 2, 1}), some = make({1, 2, 9});
  EXPECT_EQ(Set_Difference(all, rev), nullptr);  // everything removed
  Set_t a = make({4, 2, 3, 1});
  // The order of the first set is kept: from 4, 2, 3, 1 the members 2 and 1 remain, not 1 and 2 as
  // in some.
  a = Set_Intersection(a, some);
  EXPECT_EQ(ints(a), (std::vector<int>{2, 1}));
  EXPECT_EQ(Set_Intersection(a, nullptr), nullptr);  // releases a

  Set_t rest_src = make({1, 2, 3});
  // The iterator stands on the second element, so the rest starts with 2. rest_src keeps all three
  // members and is released separately.
  Set_Iterator_t it = Set_GetNextIter(Set_GetFirstIter(rest_src));
  Set_t rest = Set_GetRest(rest_src, it);
  EXPECT_EQ(ints(rest), (std::vector<int>{2, 3}));
  EXPECT_EQ(NodeList_get_length(Set_Set2List(rest)), 2);
  EXPECT_TRUE(NodeList_is_empty(Set_Set2List(nullptr)));

  // Only handles still held are listed. The sets all and a were used up by the operations above,
  // and s ended as the null set.
  for (Set_t x : {sub, other, rest_src, rest, rev, some}) Set_ReleaseSet(x);
}

TEST_F(SetTest, FrozenSetsAreSharedAndNeverChanged) {
  Set_t f = Set_Freeze(make({1, 2}));
  EXPECT_TRUE(Set_IsFrozen(f));
  // Now f, c1 and c2 are three holds on one set. Each has to be given up once, by a release or by
  // an operation that uses it up.
  Set_t c1 = Set_Copy(f), c2 = Set_Copy(f);
  EXPECT_EQ(c1, f);
  EXPECT_EQ(c2, f);

  // A change through one holder gives it a private copy.
  Set_t changed = Set_AddMember(c2, num(3));
  EXPECT_NE(changed, f);
  // The private copy is an ordinary set again, so later changes to it need no further copying.
  EXPECT_FALSE(Set_IsFrozen(changed));
  EXPECT_EQ(ints(changed), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ints(f), (std::vector<int>{1, 2}));
  // Adding an existing member changes nothing, frozen or not.
  EXPECT_EQ(Set_AddMember(c1, num(1)), f);

  // This uses up the hold of c1. The set itself lives on through f.
  Set_t removed = Set_RemoveMember(c1, num(1));
  EXPECT_NE(removed, f);
  EXPECT_EQ(ints(removed), (std::vector<int>{2}));
  EXPECT_EQ(ints(f), (std::vector<int>{1, 2}));

  // The last holder's change may reuse nothing but must still copy first.
  Set_t seven = make({7});
  // This uses up f, the last hold on the frozen set. seven is only read and is released below.
  Set_t last = Set_Union(f, seven);
  EXPECT_EQ(ints(last), (std::vector<int>{1, 2, 7}));

  // An ordinary copy is independent.
  Set_t o = make({1});
  Set_t oc = Set_Copy(o);
  EXPECT_NE(oc, o);
  // oc grows to two members while o keeps its one.
  oc = Set_AddMember(oc, num(2));
  EXPECT_EQ(Set_GiveCardinality(o), 1);

  // f, c1 and c2 are missing here because the changing operations above used up their holds.
  for (Set_t x : {changed, removed, last, o, oc, seven}) Set_ReleaseSet(x);
}

TEST_F(SetTest, ConversionsToAndFromNodes) {
  NodeMgr_ptr m = t_.mgr();
  // UNION(TWODOTS(1, 3), 2) gives 1, 2, 3 with 2 once.
  node_ptr range = NodeMgr_find_node(m, TWODOTS, num(1), num(3));
  node_ptr u = NodeMgr_find_node(m, UNION, range, num(2));
  Set_t s = Set_MakeFromUnion(m, u);
  EXPECT_EQ(ints(s), (std::vector<int>{1, 2, 3}));
  // A range whose lower bound lies above its upper bound has no elements, so 3..1 gives the null
  // set.
  Set_t empty_range = Set_MakeFromUnion(m, NodeMgr_find_node(m, TWODOTS, num(3), num(1)));
  EXPECT_EQ(empty_range, nullptr);
  EXPECT_EQ(Set_MakeFromUnion(m, nullptr), nullptr);

  node_ptr a = num(10), b = num(11), c = num(12);
  Set_t abc = Set_Make(NodeMgr_cons(m, a, NodeMgr_cons(m, b, NodeMgr_cons(m, c, nullptr))));
  // The union is folded from the first element, and each later one is put on the left: 10, then
  // UNION(11, 10), then UNION(12, UNION(11, 10)).
  EXPECT_EQ(Set_Set2Union(abc, m), NodeMgr_find_node(m, UNION, c, NodeMgr_find_node(m, UNION, b, a)));
  // Each element goes to the front of the list, so the list runs 12, 11, 10, the reverse of the
  // set order.
  node_ptr list = Set_Set2Node(abc, m);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(car(list), c);
  EXPECT_EQ(car(cdr(list)), b);
  EXPECT_EQ(car(cdr(cdr(list))), a);
  EXPECT_EQ(cdr(cdr(cdr(list))), nullptr);
  EXPECT_EQ(Set_Set2Union(nullptr, m), nullptr);
  Set_t one = make({5});
  // A single element comes back as the node itself, with no UNION around it.
  EXPECT_EQ(Set_Set2Union(one, m), num(5));

  EXPECT_EQ(print(nullptr), "{}");
  EXPECT_EQ(print(abc), "{10, 11, 12}");
  FILE* f = tmpfile();
  // With a function given, each element is printed through it, and the last argument is handed on
  // as its tag. Here the tag is the prefix, so 10 becomes #10.
  Set_PrintSet(
      printer_, f, abc, [](FILE* out, Set_Element_t e, void* tag) {
        return fprintf(out, "%s%d", (const char*)tag, node_get_int((node_ptr)e));
      },
      (void*)"#");
  EXPECT_EQ(drain(f), "{#10, #11, #12}");
  fclose(f);

  // The inner sets have no handle of their own in this test, so the outer set must be released by
  // the call that releases its elements too.
  Set_t sets = Set_AddMember(Set_MakeSingleton(make({1, 2})), make({3}));
  Set_ReleaseSetOfSet(sets);
  for (Set_t x : {s, abc, one}) Set_ReleaseSet(x);
}

TEST_F(SetTest, GraphPeelsLeavesInDependencyOrder) {
  // a -> b, b -> c, a -> a (self loop, no edge), d alone.
  node_ptr a = num(1), b = num(2), c = num(3), d = num(4);

  NodeGraph_ptr g = NodeGraph_create();
  // ab contains 1 itself to try the self loop. The empty set none enters d as a node without
  // children.
  Set_t ab = make({2, 1}), bc = make({3}), none = Set_MakeEmpty();
  NodeGraph_add_children(g, a, ab);
  NodeGraph_add_children(g, b, bc);
  NodeGraph_add_children(g, d, none);

  Set_t leaves = NodeGraph_get_leaves(g);
  // c was never given children, but as a child of b it is a node too, and so a leaf beside d.
  EXPECT_EQ(ints(leaves), (std::vector<int>{3, 4}));
  Set_t parents = NodeGraph_get_parents(g, b);
  EXPECT_EQ(ints(parents), (std::vector<int>{1}));
  Set_ReleaseSet(parents);
  parents = NodeGraph_get_parents(g, a);
  EXPECT_EQ(parents, nullptr);  // the self loop is no edge

  // Taking out c and d removes the only child of b, so b is the next leaf.
  NodeGraph_remove_nodes(g, leaves);
  Set_ReleaseSet(leaves);
  leaves = NodeGraph_get_leaves(g);
  EXPECT_EQ(ints(leaves), (std::vector<int>{2}));

  FILE* f = tmpfile();
  NodeGraph_print(g, printer_, f);
  // Removed nodes lose their rows and vanish from the child sets, but the graph remembers them and
  // prints them last.
  EXPECT_EQ(drain(f), "1 ==> {2}\n2 ==> {}\nRemoved nodes are:\n{3, 4}\n");
  fclose(f);

  NodeGraph_remove_nodes(g, leaves);
  Set_ReleaseSet(leaves);
  leaves = NodeGraph_get_leaves(g);
  EXPECT_EQ(ints(leaves), (std::vector<int>{1}));
  NodeGraph_remove_nodes(g, leaves);
  EXPECT_TRUE(NodeGraph_is_empty(g));
  Set_ReleaseSet(leaves);

  // The removed nodes come back with their edges: 1 to 2 and 2 to 3 hold again, which the cycle
  // below needs.
  NodeGraph_clear_removed_nodes(g);
  EXPECT_FALSE(NodeGraph_is_empty(g));
  // A cycle yields no leaves.
  Set_t back = make({1});
  // The edge from 3 to 1 closes the cycle 1, 2, 3, so d is the only node left without children.
  NodeGraph_add_children(g, c, back);
  leaves = NodeGraph_get_leaves(g);
  EXPECT_EQ(ints(leaves), (std::vector<int>{4}));
  Set_ReleaseSet(leaves);

  NodeGraph_destroy(g);
  // The graph did not take over the child sets passed to it, so they are released here. none is
  // empty and needs no release.
  for (Set_t x : {ab, bc, back}) Set_ReleaseSet(x);
}

}  // namespace
