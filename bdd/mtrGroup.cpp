// Group operations on variable group trees: making and dissolving groups,
// finding a group by range, exchanging adjacent groups, printing the group
// structure and reading it from a text file.
#include "bdd/mtr.h"

#include <cstdint>
#include <cstring>

namespace {

// The youngest child made last, and the count of freed nodes then: groups
// are mostly made in ascending order at the end of a tree (a commit makes
// one per new variable), and with the hint still valid such a group goes
// after it at once instead of after a walk over all its elder siblings.
struct AppendHint {
  MtrTreeNode* node = nullptr;
  unsigned long freed = 0;
};
// The hint is per thread but the freed count is global, so a node freed by another thread also
// makes this hint stale.
thread_local AppendHint appendHint;

void keepHint(MtrTreeNode* node) {
  appendHint.node = node;
  appendHint.freed = Mtr_ReadFreedNodes();
}

// The hint, when no node was freed since it was kept (so it is allocated),
// it is still root's youngest child and the group [low, high) lies after it.
MtrTreeNode* hintedLast(MtrTreeNode* root, unsigned int low) {
  MtrTreeNode* h = appendHint.node;
  // This test must come before h is dereferenced, since a stale hint may point to freed memory.
  if (h == nullptr || appendHint.freed != Mtr_ReadFreedNodes()) return nullptr;
  if (h->parent != root || h->younger != nullptr || root->child == nullptr) return nullptr;
  // A hint with low 4 and size 2 ends before level 6, so it accepts low 6 and refuses low 5. The
  // sum is made in 64 bits so that it cannot wrap.
  if ((unsigned long long)h->low + h->size > low) return nullptr;
  return h;
}

// A new group without children, the youngest child of root after last
// (without last, root's only child).
MtrTreeNode* appendLeaf(MtrTreeNode* root, MtrTreeNode* last, unsigned int low, unsigned int size,
                        unsigned int flags) {
  MtrTreeNode* node = Mtr_AllocNode();
  if (node == nullptr) return nullptr;
  node->low = low;
  node->size = size;
  node->flags = flags;
  node->index = 0;
  node->parent = root;
  node->child = node->younger = nullptr;
  node->elder = last;
  if (last != nullptr)
    last->younger = node;
  else
    root->child = node;
  // Only appended nodes become the hint. The other insertions in Mtr_MakeGroup leave a younger
  // sibling or a whole sublist to link, and do not refresh it.
  keepHint(node);
  return node;
}

}  // namespace

// Descends from root to the innermost group that contains the range, then appends, inserts or
// wraps there. NULL means an empty range, one outside root, a partial overlap or a failed
// allocation; allocation comes before linking, so the tree is then unchanged.
MtrTreeNode* Mtr_MakeGroup(MtrTreeNode* root, unsigned int low, unsigned int size, unsigned int flags) {
  // Repeats the range checks of the loop, which the hint bypasses. Root's own range is left out
  // because it must update root's flags instead of adding a child.
  if (size != 0 && low >= root->low && (unsigned long long)low + size <= (unsigned long long)root->low + root->size &&
      !(low == root->low && size == root->size)) {
    if (MtrTreeNode* last = hintedLast(root, low)) return appendLeaf(root, last, low, size, flags);
  }
  for (;;) {
    if (size == 0) return nullptr;
    unsigned long long high = (unsigned long long)low + size;
    unsigned long long rootHigh = (unsigned long long)root->low + root->size;
    if (low < root->low || high > rootHigh) return nullptr;
    if (low == root->low && high == rootHigh) {
      // The flags are replaced, not merged. This is also reached after a descent, so making an
      // existing group again just gives it new flags.
      root->flags = flags;
      return root;
    }
    MtrTreeNode* node = nullptr;
    if (root->child == nullptr) return appendLeaf(root, nullptr, low, size, flags);
    MtrTreeNode* p = root->child;
    MtrTreeNode* last = nullptr;
    // Stops at the first child that ends after low; last is then the sibling right before the new
    // group's place.
    while (p != nullptr && (unsigned long long)p->low + p->size <= low) {
      last = p;
      p = p->younger;
    }
    if (p == nullptr) return appendLeaf(root, last, low, size, flags);
    unsigned long long pHigh = (unsigned long long)p->low + p->size;
    // An equal range descends too, and the next round matches it exactly.
    if (low >= p->low && high <= pHigh) {
      root = p;  // descend
      continue;
    }
    // The group fits in the gap before p, as p's elder was skipped for ending at or before low.
    // With children at levels 0-1 and 6-7, low 2 and size 2 goes between them.
    if (high <= p->low) {
      node = Mtr_AllocNode();
      if (node == nullptr) return nullptr;
      node->low = low;
      node->size = size;
      node->flags = flags;
      node->index = 0;
      node->parent = root;
      node->child = nullptr;
      node->younger = p;
      node->elder = p->elder;
      if (p->elder != nullptr) p->elder->younger = node;
      else root->child = node;
      p->elder = node;
      return node;
    }
    if (low <= p->low && high >= pHigh) {
      // The new group takes over p and the following siblings inside it.
      MtrTreeNode* lastIn = p;
      MtrTreeNode* q = p->younger;
      while (q != nullptr && (unsigned long long)q->low + q->size <= high) {
        lastIn = q;
        q = q->younger;
      }
      // With children at levels 2-3 and 4-7, low 2 and size 4 ends inside the second one, so the
      // request is refused before anything is linked.
      if (q != nullptr && q->low < high) return nullptr;  // would cut q
      node = Mtr_AllocNode();
      if (node == nullptr) return nullptr;
      node->low = low;
      node->size = size;
      node->flags = flags;
      node->index = 0;
      node->parent = root;
      node->elder = p->elder;
      node->younger = q;
      if (p->elder != nullptr) p->elder->younger = node;
      else root->child = node;
      if (q != nullptr) q->elder = node;
      node->child = p;
      p->elder = nullptr;
      // Must precede the loop below, which would otherwise run on into q and give siblings outside
      // the group the wrong parent.
      lastIn->younger = nullptr;
      for (MtrTreeNode* c = p; c != nullptr; c = c->younger) c->parent = node;
      return node;
    }
    return nullptr;  // partial overlap
  }
}

// Removes one group and lets its children take its place, returning the parent. A root cannot be
// dissolved and gives NULL. After success the group pointer is invalid.
MtrTreeNode* Mtr_DissolveGroup(MtrTreeNode* group) {
  MtrTreeNode* parent = group->parent;
  if (parent == nullptr) return nullptr;
  if (parent->child == group && group->elder != nullptr) {
    MtrTreeNode* e = group->elder;
    fprintf(stderr, "FAILING GROUP: low=%d, idx=%d, size=%d\n", (int)group->low, (int)group->index, (int)group->size);
    fprintf(stderr, "Elder that should be null: low=%d, idx=%d, size=%d\n", (int)e->low, (int)e->index, (int)e->size);
    parent->child = group->younger;
    if (group->younger != nullptr) group->younger->elder = nullptr;
    Mtr_DeallocNode(group);
    return parent;
  }
  if ((group->flags & MTR_TERMINAL) || group->child == nullptr) {
    if (group->elder != nullptr) group->elder->younger = group->younger;
    else parent->child = group->younger;
    if (group->younger != nullptr) group->younger->elder = group->elder;
  } else {
    MtrTreeNode* first = group->child;
    MtrTreeNode* last = first;
    for (MtrTreeNode* c = first; c != nullptr; c = c->younger) {
      c->parent = parent;
      last = c;
    }
    // Splices the children in where the group stood: A, G(c, d), B becomes A, c, d, B. Level order
    // holds because the children lie within the group's range.
    first->elder = group->elder;
    if (group->elder != nullptr) group->elder->younger = first;
    else parent->child = first;
    last->younger = group->younger;
    if (group->younger != nullptr) group->younger->elder = last;
  }
  Mtr_DeallocNode(group);
  return parent;
}

// Needs an exact match of low and size, going down one containing child at a time. If a parent and
// child have the same range, the parent is found.
MtrTreeNode* Mtr_FindGroup(MtrTreeNode* root, unsigned int low, unsigned int size) {
  if (size == 0) return nullptr;
  unsigned long long high = (unsigned long long)low + size;
  MtrTreeNode* node = root;
  for (;;) {
    if (low < node->low || high > (unsigned long long)node->low + node->size) return nullptr;
    if (low == node->low && size == node->size) return node;
    MtrTreeNode* c = node->child;
    while (c != nullptr && (unsigned long long)c->low + c->size <= low) c = c->younger;
    if (c == nullptr || low < c->low || high > (unsigned long long)c->low + c->size) return nullptr;
    node = c;
  }
}

// Shifts the node before its children. Since children start no lower than their parent, only the
// topmost node can fall below level 0 in a well-formed tree, and then nothing has been changed.
int mtrShiftHL(MtrTreeNode* node, int shift) {
  long long low = (long long)node->low + shift;
  if (low < 0) return 0;
  node->low = (unsigned)low;
  if (!(node->flags & MTR_TERMINAL)) {
    for (MtrTreeNode* c = node->child; c != nullptr; c = c->younger) {
      if (!mtrShiftHL(c, shift)) return 0;
    }
  }
  return 1;
}

// Takes the two siblings in either order but they must be neighbours in the list. Only the tree
// changes here, not any variable order.
int Mtr_SwapGroups(MtrTreeNode* first, MtrTreeNode* second) {
  MtrTreeNode* a;
  MtrTreeNode* b;
  if (first->younger == second) {
    a = first;
    b = second;
  } else if (second->younger == first) {
    a = second;
    b = first;
  } else {
    return 0;
  }
  MtrTreeNode* parent = a->parent;
  if (parent == nullptr || b->parent != parent) return 0;
  if ((long long)b->low - (long long)a->size < 0) return 0;
  // B takes A's place, A follows B.
  b->elder = a->elder;
  if (a->elder != nullptr) a->elder->younger = b;
  else parent->child = b;
  // Reads b's younger link before it is overwritten to point to a.
  a->younger = b->younger;
  if (b->younger != nullptr) b->younger->elder = a;
  b->younger = a;
  a->elder = b;
  int sizeA = (int)a->size;
  int sizeB = (int)b->size;
  // Each group moves by the other's size: a at low 0 with size 2 and b at low 2 with size 3 end at
  // low 3 and low 0. This relies on b starting right where a ends.
  if (!mtrShiftHL(a, sizeB)) return 0;
  if (!mtrShiftHL(b, -sizeA)) return 0;
  return 1;
}

namespace {

// A root over levels 0-3 with children 0-1 and a fixed 2-3 prints as (0(0,1)(2,3|F)3).
void printGroupsRec(MtrTreeNode* root) {
  printf("(%d", (int)root->low);
  if ((root->flags & MTR_TERMINAL) || root->child == nullptr) {
    printf(",");
  } else {
    for (MtrTreeNode* c = root->child; c != nullptr; c = c->younger) printGroupsRec(c);
  }
  printf("%d", (int)(root->low + root->size - 1));
  // A group whose only flag is MTR_TERMINAL gets the bar but no letter.
  if (root->flags != MTR_DEFAULT) {
    printf("|");
    if (root->flags & MTR_FIXED) printf("F");
    if (root->flags & MTR_NEWNODE) printf("N");
    if (root->flags & MTR_SOFT) printf("S");
  }
  printf(")");
}

}  // namespace

void Mtr_PrintGroups(MtrTreeNode* root, int silent) {
  if (silent || root == nullptr) return;
  printGroupsRec(root);
  // Only a whole tree ends the line; a subgroup leaves it open for further output.
  if (root->parent == nullptr) printf("\n");
  fflush(stdout);
}

// Reads triples of low, size and flag letters into a root over levels 0 to nleaves - 1. Any bad
// entry discards the whole tree and gives NULL; empty input gives the bare root.
MtrTreeNode* Mtr_ReadGroups(FILE* fp, int nleaves) {
  MtrTreeNode* root = Mtr_InitGroupTree(0, nleaves);
  if (root == nullptr) return nullptr;
  for (;;) {
    int low, size;
    char attrib[256];
    int got = fscanf(fp, "%d %d %255s", &low, &size, attrib);
    // EOF is returned only when input ends before the first number. A triple cut short gives 1 or
    // 2 and is rejected below.
    if (got == EOF) break;
    if (got != 3 || low < 0 || size < 1 || (long long)low + size > nleaves) {
      Mtr_FreeTree(root);
      return nullptr;
    }
    unsigned int flags = MTR_DEFAULT;
    // Letters combine, so FN gives 4 | 8 = 12, while D adds nothing.
    for (size_t i = 0; i < strlen(attrib); i++) {
      switch (attrib[i]) {
        case 'D': break;
        case 'F': flags |= MTR_FIXED; break;
        case 'N': flags |= MTR_NEWNODE; break;
        case 'S': flags |= MTR_SOFT; break;
        case 'T': flags |= MTR_TERMINAL; break;
        default:
          Mtr_FreeTree(root);
          return nullptr;
      }
    }
    // Nested groups may come in either order, since a later outer group wraps the inner ones. An
    // entry covering all levels sets the root's flags.
    if (Mtr_MakeGroup(root, (unsigned)low, (unsigned)size, flags) == nullptr) {
      Mtr_FreeTree(root);
      return nullptr;
    }
  }
  return root;
}
