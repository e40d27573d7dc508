// Variable group trees: groups of contiguous levels that reordering keeps
// together. A group's children are disjoint sub-ranges of its range, ordered
// by level; a terminal node's children are not part of the tree.
#pragma once

#include <cstdio>

enum : unsigned int { MTR_DEFAULT = 0, MTR_TERMINAL = 1, MTR_SOFT = 2, MTR_FIXED = 4, MTR_NEWNODE = 8 };

struct MtrTreeNode {
  unsigned int flags;
  unsigned int low;    // first level of the group
  unsigned int size;   // number of levels
  unsigned int index;  // variable index at the first level when the tree was set
  MtrTreeNode* parent;
  MtrTreeNode* child;
  MtrTreeNode* elder;
  MtrTreeNode* younger;
};

MtrTreeNode* Mtr_AllocNode(void);
void Mtr_DeallocNode(MtrTreeNode* node);
// How many nodes were freed so far, by any tree: a node pointer kept when the
// count read some value is still allocated while the count reads the same.
unsigned long Mtr_ReadFreedNodes(void);
MtrTreeNode* Mtr_InitTree(void);
MtrTreeNode* Mtr_InitGroupTree(int lower, int size);
void Mtr_FreeTree(MtrTreeNode* node);
MtrTreeNode* Mtr_CreateFirstChild(MtrTreeNode* parent);
MtrTreeNode* Mtr_CreateLastChild(MtrTreeNode* parent);
void Mtr_MakeFirstChild(MtrTreeNode* parent, MtrTreeNode* child);
void Mtr_MakeLastChild(MtrTreeNode* parent, MtrTreeNode* child);
void Mtr_MakeNextSibling(MtrTreeNode* first, MtrTreeNode* second);
MtrTreeNode* Mtr_CopyTree(MtrTreeNode* node, int expansion);
void Mtr_PrintTree(MtrTreeNode* node);

MtrTreeNode* Mtr_MakeGroup(MtrTreeNode* root, unsigned int low, unsigned int size, unsigned int flags);
MtrTreeNode* Mtr_DissolveGroup(MtrTreeNode* group);
MtrTreeNode* Mtr_FindGroup(MtrTreeNode* root, unsigned int low, unsigned int size);
int Mtr_SwapGroups(MtrTreeNode* first, MtrTreeNode* second);
int mtrShiftHL(MtrTreeNode* node, int shift);
void Mtr_PrintGroups(MtrTreeNode* root, int silent);
MtrTreeNode* Mtr_ReadGroups(FILE* fp, int nleaves);
