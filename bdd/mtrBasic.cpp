// Group tree nodes: allocation, linking, copying, freeing and the debugging
// dump. Nodes are allocated one by one.
#include "bdd/mtr.h"

#include <atomic>

#include "bdd/ddkInt.h"

namespace {
// One count serves all trees and threads, hence atomic. Relaxed order is enough for the number
// itself, but it orders no other memory between threads.
std::atomic<unsigned long> freedNodes{0};
}  // namespace

// Sets no field itself, so callers fill them all in: Mtr_InitTree by assignment, copyRec by
// copying a whole node. A failed allocation comes back as NULL.
MtrTreeNode* Mtr_AllocNode(void) { return (MtrTreeNode*)ddkMalloc(sizeof(MtrTreeNode)); }

void Mtr_DeallocNode(MtrTreeNode* node) {
  // Counted before the memory goes back, so on this thread a new node cannot reuse the address
  // while an older reading still matches.
  freedNodes.fetch_add(1, std::memory_order_relaxed);
  ddkFree(node);
}

unsigned long Mtr_ReadFreedNodes(void) { return freedNodes.load(std::memory_order_relaxed); }

MtrTreeNode* Mtr_InitTree(void) {
  MtrTreeNode* n = Mtr_AllocNode();
  if (n == nullptr) return nullptr;
  n->flags = 0;
  n->low = n->size = n->index = 0;
  n->parent = n->child = n->elder = n->younger = nullptr;
  return n;
}

MtrTreeNode* Mtr_InitGroupTree(int lower, int size) {
  MtrTreeNode* root = Mtr_InitTree();
  if (root == nullptr) return nullptr;
  root->low = (unsigned)lower;
  root->size = (unsigned)size;
  return root;
}

// Frees node, its younger siblings and everything below them, but touches neither its parent nor
// its elder sibling. Their links to node would dangle, so a caller freeing part of a tree must
// unlink it first.
void Mtr_FreeTree(MtrTreeNode* node) {
  while (node != nullptr) {
    MtrTreeNode* next = node->younger;
    if (!(node->flags & MTR_TERMINAL) && node->child != nullptr) Mtr_FreeTree(node->child);
    Mtr_DeallocNode(node);
    node = next;
  }
}

MtrTreeNode* Mtr_CreateFirstChild(MtrTreeNode* parent) {
  MtrTreeNode* child = Mtr_InitTree();
  if (child == nullptr) return nullptr;
  Mtr_MakeFirstChild(parent, child);
  return child;
}

MtrTreeNode* Mtr_CreateLastChild(MtrTreeNode* parent) {
  MtrTreeNode* child = Mtr_InitTree();
  if (child == nullptr) return nullptr;
  Mtr_MakeLastChild(parent, child);
  return child;
}

// Overwrites the child's sibling links, so the child must not still be in another list. Its range
// is not compared with the parent's or the siblings'.
void Mtr_MakeFirstChild(MtrTreeNode* parent, MtrTreeNode* child) {
  child->parent = parent;
  child->younger = parent->child;
  child->elder = nullptr;
  if (parent->child != nullptr) parent->child->elder = child;
  parent->child = child;
}

void Mtr_MakeLastChild(MtrTreeNode* parent, MtrTreeNode* child) {
  child->younger = nullptr;
  child->parent = parent;
  if (parent->child == nullptr) {
    parent->child = child;
    child->elder = nullptr;
    return;
  }
  MtrTreeNode* last = parent->child;
  while (last->younger != nullptr) last = last->younger;
  last->younger = child;
  child->elder = last;
}

void Mtr_MakeNextSibling(MtrTreeNode* first, MtrTreeNode* second) {
  second->parent = first->parent;
  second->elder = first;
  second->younger = first->younger;
  if (first->younger != nullptr) first->younger->elder = second;
  first->younger = second;
}

namespace {

// Copies node and its younger siblings in a loop and recurses only for children, so the recursion
// is as deep as the tree. It is called only with a non-null node, so NULL always means a failed
// allocation.
MtrTreeNode* copyRec(MtrTreeNode* node, int expansion, MtrTreeNode* parent) {
  MtrTreeNode* head = nullptr;
  MtrTreeNode* prev = nullptr;
  for (MtrTreeNode* n = node; n != nullptr; n = n->younger) {
    MtrTreeNode* c = Mtr_AllocNode();
    if (c == nullptr) {
      Mtr_FreeTree(head);
      return nullptr;
    }
    *c = *n;
    // Levels and indices scale alike: with expansion 2, a group with low 3 and size 2 becomes low
    // 6 and size 4.
    c->low = n->low * (unsigned)expansion;
    c->size = n->size * (unsigned)expansion;
    c->index = n->index * (unsigned)expansion;
    c->parent = parent;
    c->elder = prev;
    c->younger = nullptr;
    // Drops the pointer taken over from the original. Otherwise a failure further on would make
    // Mtr_FreeTree(head) free the source's children.
    c->child = nullptr;
    if (prev != nullptr) prev->younger = c;
    else head = c;
    prev = c;
    if (!(n->flags & MTR_TERMINAL) && n->child != nullptr) {
      c->child = copyRec(n->child, expansion, c);
      if (c->child == nullptr) {
        Mtr_FreeTree(head);
        return nullptr;
      }
    }
  }
  return head;
}

}  // namespace

MtrTreeNode* Mtr_CopyTree(MtrTreeNode* node, int expansion) {
  if (node == nullptr || expansion <= 0) return nullptr;
  return copyRec(node, expansion, node->parent);
}

void Mtr_PrintTree(MtrTreeNode* node) {
  if (node == nullptr) return;
  printf("N=0x%-8lx C=0x%-8lx Y=0x%-8lx E=0x%-8lx P=0x%-8lx F=%x L=%d S=%d\n", (unsigned long)(uintptr_t)node,
         (unsigned long)(uintptr_t)node->child, (unsigned long)(uintptr_t)node->younger,
         (unsigned long)(uintptr_t)node->elder, (unsigned long)(uintptr_t)node->parent, node->flags, (int)node->low,
         (int)node->size);
  if (!(node->flags & MTR_TERMINAL)) Mtr_PrintTree(node->child);
  Mtr_PrintTree(node->younger);
}
