// Variable group trees: making, finding, dissolving, exchanging, printing
// and reading groups.
#include "bdd/mtr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Tree {
  MtrTreeNode* root;
  explicit Tree(int n) : root(Mtr_InitGroupTree(0, n)) {}
  ~Tree() { Mtr_FreeTree(root); }
};

std::string printed(MtrTreeNode* root) {
  testing::internal::CaptureStdout();
  Mtr_PrintGroups(root, 0);
  return testing::internal::GetCapturedStdout();
}

MtrTreeNode* readGroups(const char* text, int n) {
  FILE* fp = tmpfile();
  fputs(text, fp);
  rewind(fp);
  MtrTreeNode* t = Mtr_ReadGroups(fp, n);
  fclose(fp);
  return t;
}

TEST(MtrGroup, MakeGroupNestsAndRejectsOverlap) {
  Tree t(10);
  EXPECT_EQ(Mtr_MakeGroup(t.root, 0, 0, MTR_DEFAULT), nullptr);
  EXPECT_EQ(Mtr_MakeGroup(t.root, 8, 4, MTR_DEFAULT), nullptr);  // beyond the root
  EXPECT_EQ(Mtr_MakeGroup(t.root, 0, 10, MTR_FIXED), t.root);
  EXPECT_EQ(t.root->flags, (unsigned)MTR_FIXED);

  MtrTreeNode* inner = Mtr_MakeGroup(t.root, 2, 2, MTR_DEFAULT);
  MtrTreeNode* outer = Mtr_MakeGroup(t.root, 0, 6, MTR_DEFAULT);
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(inner->parent, outer);
  EXPECT_EQ(outer->parent, t.root);
  EXPECT_EQ(outer->child, inner);
  // A group that would cut [0, 6) is refused; one inside it nests there.
  EXPECT_EQ(Mtr_MakeGroup(t.root, 4, 4, MTR_DEFAULT), nullptr);
  MtrTreeNode* sub = Mtr_MakeGroup(t.root, 4, 2, MTR_DEFAULT);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->parent, outer);
  EXPECT_EQ(inner->younger, sub);
  EXPECT_EQ(Mtr_FindGroup(t.root, 4, 2), sub);
  EXPECT_EQ(Mtr_FindGroup(t.root, 0, 6), outer);
  EXPECT_EQ(Mtr_FindGroup(t.root, 1, 2), nullptr);
  EXPECT_EQ(Mtr_FindGroup(t.root, 0, 0), nullptr);
}

// Groups made one after another at the end of a tree (as a commit makes
// them) go after the youngest child at once; the links stay those of a walk
// over the siblings, also once the last group made moved under a new parent,
// after a node was freed, and in another tree.
TEST(MtrGroup, GroupsMadeInOrderAppendAfterTheYoungest) {
  Tree t(12), other(12);
  MtrTreeNode* a = Mtr_MakeGroup(t.root, 0, 2, MTR_DEFAULT);
  MtrTreeNode* b = Mtr_MakeGroup(t.root, 2, 2, MTR_DEFAULT);
  MtrTreeNode* c = Mtr_MakeGroup(t.root, 4, 2, MTR_DEFAULT);
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  EXPECT_EQ(t.root->child, a);
  EXPECT_EQ(a->younger, b);
  EXPECT_EQ(b->elder, a);
  EXPECT_EQ(b->younger, c);
  EXPECT_EQ(c->elder, b);
  EXPECT_EQ(c->younger, nullptr);
  EXPECT_EQ(c->parent, t.root);
  // In another tree the last group made is no child of the root.
  MtrTreeNode* o = Mtr_MakeGroup(other.root, 6, 2, MTR_DEFAULT);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(other.root->child, o);
  EXPECT_EQ(o->elder, nullptr);
  MtrTreeNode* d = Mtr_MakeGroup(t.root, 6, 2, MTR_DEFAULT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(c->younger, d);
  EXPECT_EQ(d->elder, c);
  // The last one made goes under a new group: the next one follows that.
  MtrTreeNode* outer = Mtr_MakeGroup(t.root, 4, 4, MTR_DEFAULT);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(d->parent, outer);
  MtrTreeNode* e = Mtr_MakeGroup(t.root, 8, 1, MTR_DEFAULT);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->parent, t.root);
  EXPECT_EQ(outer->younger, e);
  EXPECT_EQ(e->elder, outer);
  EXPECT_EQ(outer->child, c);
  EXPECT_EQ(d->younger, nullptr);
  // A freed node ends the hint: the walk places the group.
  EXPECT_EQ(Mtr_DissolveGroup(e), t.root);
  MtrTreeNode* f = Mtr_MakeGroup(t.root, 9, 2, MTR_DEFAULT);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(outer->younger, f);
  EXPECT_EQ(f->elder, outer);
  EXPECT_EQ(f->younger, nullptr);
  EXPECT_EQ(Mtr_FindGroup(t.root, 9, 2), f);
}

TEST(MtrGroup, PartialOverlapIsRefused) {
  Tree t(10);
  ASSERT_NE(Mtr_MakeGroup(t.root, 0, 4, MTR_DEFAULT), nullptr);
  EXPECT_EQ(Mtr_MakeGroup(t.root, 2, 4, MTR_DEFAULT), nullptr);
}

TEST(MtrGroup, DissolveGivesChildrenToParent) {
  Tree t(10);
  MtrTreeNode* a = Mtr_MakeGroup(t.root, 0, 2, MTR_DEFAULT);
  MtrTreeNode* b = Mtr_MakeGroup(t.root, 2, 2, MTR_DEFAULT);
  MtrTreeNode* ab = Mtr_MakeGroup(t.root, 0, 4, MTR_DEFAULT);
  ASSERT_EQ(a->parent, ab);
  EXPECT_EQ(Mtr_DissolveGroup(ab), t.root);
  EXPECT_EQ(t.root->child, a);
  EXPECT_EQ(a->younger, b);
  EXPECT_EQ(a->parent, t.root);
  EXPECT_EQ(b->parent, t.root);
  EXPECT_EQ(Mtr_DissolveGroup(t.root), nullptr);
  EXPECT_EQ(printed(t.root), "(0(0,1)(2,3)9)\n");
}

TEST(MtrGroup, SwapGroupsShiftsDescendants) {
  Tree t(10);
  MtrTreeNode* first = Mtr_MakeGroup(t.root, 0, 2, MTR_DEFAULT);
  MtrTreeNode* second = Mtr_MakeGroup(t.root, 2, 3, MTR_DEFAULT);
  MtrTreeNode* grandchild = Mtr_MakeGroup(t.root, 3, 2, MTR_DEFAULT);
  ASSERT_EQ(grandchild->parent, second);
  EXPECT_EQ(Mtr_SwapGroups(first, second), 1);
  EXPECT_EQ(second->low, 0u);
  EXPECT_EQ(first->low, 3u);
  EXPECT_EQ(grandchild->low, 1u);
  EXPECT_EQ(t.root->child, second);
  EXPECT_EQ(second->younger, first);
  EXPECT_EQ(Mtr_SwapGroups(first, grandchild), 0);  // not siblings
}

TEST(MtrGroup, PrintGroupsFormat) {
  Tree t(10);
  Mtr_MakeGroup(t.root, 0, 5, MTR_DEFAULT);
  Mtr_MakeGroup(t.root, 5, 5, MTR_DEFAULT);
  EXPECT_EQ(printed(t.root), "(0(0,4)(5,9)9)\n");
  Tree u(4);
  Mtr_MakeGroup(u.root, 0, 2, MTR_FIXED | MTR_SOFT);
  EXPECT_EQ(printed(u.root), "(0(0,1|FS)3)\n");
  testing::internal::CaptureStdout();
  Mtr_PrintGroups(u.root, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(MtrGroup, ReadGroups) {
  MtrTreeNode* t = readGroups("0 3 F\n3 2 DT\n", 8);
  ASSERT_NE(t, nullptr);
  MtrTreeNode* g = Mtr_FindGroup(t, 3, 2);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->flags, (unsigned)MTR_TERMINAL);
  EXPECT_EQ(Mtr_FindGroup(t, 0, 3)->flags, (unsigned)MTR_FIXED);
  Mtr_FreeTree(t);
  const char* bad[] = {"0 3 FX\n", "0 3\n", "-1 2 D\n", "0 0 D\n", "6 4 D\n", "0 4 D\n2 4 D\n"};
  for (const char* text : bad) EXPECT_EQ(readGroups(text, 8), nullptr) << text;
}

TEST(MtrBasic, CopyTreeExpands) {
  Tree t(4);
  Mtr_MakeGroup(t.root, 1, 2, MTR_FIXED);
  MtrTreeNode* c = Mtr_CopyTree(t.root, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size, 8u);
  ASSERT_NE(c->child, nullptr);
  EXPECT_EQ(c->child->low, 2u);
  EXPECT_EQ(c->child->size, 4u);
  EXPECT_EQ(c->child->parent, c);
  EXPECT_EQ(c->child->flags, (unsigned)MTR_FIXED);
  Mtr_FreeTree(c);
  EXPECT_EQ(Mtr_CopyTree(t.root, 0), nullptr);
  EXPECT_EQ(Mtr_CopyTree(nullptr, 1), nullptr);
}

}  // namespace
