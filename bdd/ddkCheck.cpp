// Debugging aids: a structural check of the unique tables and of every
// reference count, a check of the key counters, a per-level heap profile and
// node printing. The checks only report; they never repair the manager.
#include "bdd/ddkInt.h"
#include "bdd/mtr.h"

#include <new>
#include <unordered_map>
#include <unordered_set>

// The complement mark of f is dropped before the fields are read, but the two child pointers are
// printed as stored, so a mark on an edge shows in its printed address. The id is the variable
// index, not the level.
void ddkPrintNode(DdkNode* f, FILE* fp) {
  DdkNode* n = Ddk_Regular(f);
  fprintf(fp, "       node 0x%lx, id = %d, ref = %d, then = 0x%lx, else = 0x%lx\n", (unsigned long)(uintptr_t)n,
          (int)n->index, (int)n->ref, (unsigned long)(uintptr_t)n->thenp, (unsigned long)(uintptr_t)n->elsep);
}

// Pushes the mark of g onto both children: for an unmarked g they come back as stored, for a
// marked g each comes back with its mark flipped. There is no leaf test, so g must be a node with
// children, and no reference is taken on the results.
void ddkGetBranches(DdkNode* g, DdkNode** g1, DdkNode** g0) {
  DdkNode* G = Ddk_Regular(g);
  *g1 = Ddk_NotCond(G->thenp, Ddk_IsComplement(g));
  *g0 = Ddk_NotCond(G->elsep, Ddk_IsComplement(g));
}

namespace {

// The texts and rules of one kind of levels: BDD levels (complement marks on
// else edges, then edges regular, children distinct) or ZDD levels (no
// complement marks, no then edge to the empty family).
struct LevelKind {
  // Selects the tables, permutations, chain end and structural rules in checkLevels; the strings
  // below only change the wording of the reports.
  bool zdd;
  const char* badPointers;
  const char* badIndex;
  const char* badChildren;
  const char* deadChildren;
  const char* wrongTotal;
  const char* wrongDead;
};

// The initialiser is positional, so the strings must stay in the order of the fields of LevelKind.
const LevelKind kBddLevels = {false,
                              "Error: node has illegal Then or Else pointers\n",
                              "Error: node has illegal index\n",
                              "Error: node has illegal children\n",
                              "Error: live node has dead children\n",
                              "Error: wrong number of total nodes\n",
                              "Error: wrong number of dead nodes\n"};

const LevelKind kZddLevels = {true,
                              "Error: ZDD node has illegal Then or Else pointers\n",
                              "Error: ZDD node has illegal index\n",
                              "Error: ZDD node has illegal children\n",
                              "Error: ZDD live node has dead children\n",
                              "Error: wrong number of total nodes in ZDD\n",
                              "Error: wrong number of dead nodes in ZDD\n"};

// Checks every node of every level of one kind, counts the parent references
// of the children, and gives the keys and dead nodes found; 1 when an error
// was reported. ZDD nodes are recorded in zddNodes.
int checkLevels(DdkManager* dd, const LevelKind& kind, std::unordered_map<DdkNode*, unsigned>& parents,
                std::unordered_set<DdkNode*>& zddNodes, unsigned* keysOut, unsigned* deadOut) {
  // Reports go to dd->err and the walk carries on after an error, so one call can list several
  // problems. The parents map is shared by the BDD and the ZDD pass, because both kinds of diagram
  // can refer to the same leaves.
  FILE* err = dd->err;
  int flag = 0;
  const int size = kind.zdd ? dd->sizeZ : dd->size;
  const int* perm = kind.zdd ? dd->permZ : dd->perm;
  const int* invperm = kind.zdd ? dd->invpermZ : dd->invperm;
  // BDD chains end at the manager's sentinel node, ZDD chains at null. Testing for the wrong end
  // would run past the end of a chain.
  DdkNode* end = kind.zdd ? nullptr : &dd->sentinel;
  auto level = [&](DdkNode* n) { return kind.zdd ? ddkZddLevel(dd, n) : ddkLevel(dd, n); };
  auto report = [&](const char* text, DdkNode* f) {
    fprintf(err, "%s", text);
    ddkPrintNode(f, err);
    flag = 1;
  };
  unsigned totalKeys = 0, totalDead = 0;
  for (int i = 0; i < size; i++) {
    int index = invperm[i];
    // The range test comes first so that perm is not read out of bounds; for an index out of range
    // the message shows -1 as the way back. The level is still walked afterwards, since the
    // subtables are addressed by level and not by index.
    if (index < 0 || index >= size || perm[index] != i) {
      const int back = (index >= 0 && index < size) ? perm[index] : -1;
      if (kind.zdd) {
        fprintf(err, "Permutation corrupted: invpermZ[%d] = %d\t permZ[%d] = %d in ZDD\n", i, index, index, back);
      } else {
        fprintf(err, "Permutation corrupted: invperm[%d] = %d\t perm[%d] = %d\n", i, index, index, back);
      }
      flag = 1;
    }
    DdkSubtable* st = kind.zdd ? &dd->subtableZ[i] : &dd->subtables[i];
    unsigned keys = 0, dead = 0;
    for (unsigned j = 0; j < st->slots; j++) {
      for (DdkNode* f = st->nodelist[j]; f != end; f = f->next) {
        keys++;
        if (kind.zdd) zddNodes.insert(f);
        // This must come before the children are followed below. Such a node still counts as a
        // key, but not as dead, even when its reference count is 0.
        if (f->thenp == nullptr || f->elsep == nullptr) {
          report(kind.badPointers, f);
          continue;
        }
        // A dead node counts towards keys and dead only. Its children are not examined and it adds
        // nothing to parents, so the counts gathered there come from live nodes alone.
        if (f->ref == 0) {
          dead++;
          continue;
        }
        if ((int)f->index != index) report(kind.badIndex, f);
        if (kind.zdd && (Ddk_IsComplement(f->thenp) || Ddk_IsComplement(f->elsep))) {
          report("Error: ZDD node has complemented children\n", f);
        }
        DdkNode* T = Ddk_Regular(f->thenp);
        DdkNode* E = Ddk_Regular(f->elsep);
        // Children must lie strictly below their parent: a node at level 3 may point to level 4 or
        // deeper, while a child at level 3 or above is reported. Levels are compared rather than
        // indices because reordering changes the level of an index.
        if (level(T) <= (unsigned)i || level(E) <= (unsigned)i) {
          report(kind.badChildren, f);
          if (kind.zdd) {
            ddkPrintNode(T, err);
            ddkPrintNode(E, err);
          }
        }
        if (kind.zdd) {
          // For ZDDs the empty family is the leaf dd->zero, and a node whose then edge leads there
          // is reported as redundant.
          if (T == dd->zero) report("Error: ZDD node has zero then child\n", f);
        } else {
          // These two rules keep BDD nodes canonical: the mark may sit on the else edge only, and
          // a node with equal children should not exist. The second compares the marked pointers,
          // so children that differ only in the mark are accepted.
          if (Ddk_IsComplement(f->thenp)) report("Error: node has illegal form\n", f);
          if (f->thenp == f->elsep) report("Error: node has identical children\n", f);
        }
        if (T->ref == 0 || E->ref == 0) report(kind.deadChildren, f);
        // The key is the regular pointer, so marked and plain edges to a node add up. Both lines
        // run for each live node, so a node with T equal to E contributes 2 to that child.
        parents[T]++;
        parents[E]++;
      }
    }
    // The subtable's counters must match what the walk found, with dead nodes included in keys.
    // Live nodes are therefore keys minus dead, which is how the heap profile gets them.
    if (keys != st->keys) {
      fprintf(err, "%s", kind.wrongTotal);
      flag = 1;
    }
    if (dead != st->dead) {
      fprintf(err, "%s", kind.wrongDead);
      flag = 1;
    }
    totalKeys += keys;
    totalDead += dead;
  }
  *keysOut = totalKeys;
  *deadOut = totalDead;
  // Returns 1 if anything was reported for this kind, 0 otherwise; the totals are handed out in
  // both cases.
  return flag;
}

}  // namespace

namespace {

int debugCheck(DdkManager* dd, std::unordered_map<DdkNode*, unsigned>& parents,
               std::unordered_set<DdkNode*>& zddNodes) {
  FILE* err = dd->err;
  DdkNode* sentinel = &dd->sentinel;
  unsigned totalKeys = 0, totalDead = 0, keysZ = 0, deadZ = 0;
  int flag = checkLevels(dd, kBddLevels, parents, zddNodes, &totalKeys, &totalDead);
  // The manager's counts include the leaves, which the constant table holds.
  if (totalKeys != dd->keys - dd->constants.keys) {
    fprintf(err, "Error: wrong number of total nodes\n");
    flag = 1;
  }
  // Same adjustment for dead nodes: with 12 dead in the manager and 2 of them in the constant
  // table, the levels must show 10.
  if (totalDead != dd->dead - dd->constants.dead) {
    fprintf(err, "Error: wrong number of dead nodes\n");
    flag = 1;
  }
  // The ZDD pass runs whatever the BDD pass found. Its totals are compared with keysZ and deadZ
  // directly, as these counters do not include the constant table.
  flag |= checkLevels(dd, kZddLevels, parents, zddNodes, &keysZ, &deadZ);
  if (keysZ != dd->keysZ) {
    fprintf(err, "Error: wrong number of total nodes in ZDD\n");
    flag = 1;
  }
  if (deadZ != dd->deadZ) {
    fprintf(err, "Error: wrong number of dead nodes in ZDD\n");
    flag = 1;
  }
  unsigned ckeys = 0, cdead = 0;
  DdkSubtable* cs = &dd->constants;
  for (unsigned j = 0; j < cs->slots; j++)
    for (DdkNode* f = cs->nodelist[j]; f != nullptr; f = f->next) {
      ckeys++;
      // Only a live leaf has its index checked; a dead one is just counted.
      if (f->ref == 0) {
        cdead++;
      } else if (f->index != DDK_CONST_INDEX) {
        fprintf(err, "Error: node has illegal index\n");
        fprintf(err, "       node 0x%lx, id = %d, ref = %d, value = %g\n", (unsigned long)(uintptr_t)f, (int)f->index,
                (int)f->ref, (double)(uintptr_t)f->thenp);
        flag = 1;
      }
    }
  if (ckeys != cs->keys) {
    fprintf(err, "Error: wrong number of total nodes in constants\n");
    flag = 1;
  }
  if (cdead != cs->dead) {
    fprintf(err, "Error: wrong number of dead nodes in constants\n");
    flag = 1;
  }
  for (auto& entry : parents) {
    DdkNode* const n = entry.first;
    const auto count = entry.second;
    // The test is one-sided, because references held from outside the diagrams are not visible
    // here. With 3 parent edges found, a count of 5 passes and a count of 2 is reported. The
    // largest value is a saturated count that no longer tracks the references, so it is skipped.
    if (n->ref == 0xffffffffu || n->ref >= count) continue;
    fprintf(err, "ref count error at node 0x%lx, count = %d, id = %d, ref = %d, then = 0x%lx, else = 0x%lx\n",
            (unsigned long)(uintptr_t)n, (int)count, (int)n->index, (int)n->ref, (unsigned long)(uintptr_t)n->thenp,
            (unsigned long)(uintptr_t)n->elsep);
    flag = 1;
    // The parents sit above the node in its own kind of diagram; a leaf's
    // anywhere in either.
    const bool leaf = ddkIsConstant(n);
    // A BDD index and a ZDD index can be the same number, so the kind of a node is taken from the
    // set filled during the ZDD pass, not from its index.
    const bool zddNode = !leaf && zddNodes.count(n) != 0;
    // Searches the first limit levels of one kind for live nodes pointing to n. The list goes to
    // dd->out, while the error itself went to dd->err.
    auto listParents = [&](DdkSubtable* tables, int limit, DdkNode* end) {
      for (int i = 0; i < limit; i++) {
        DdkSubtable* st = &tables[i];
        for (unsigned j = 0; j < st->slots; j++)
          for (DdkNode* f = st->nodelist[j]; f != end; f = f->next)
            if (f->ref != 0 && (Ddk_Regular(f->thenp) == n || Ddk_Regular(f->elsep) == n))
              fprintf(dd->out, "parent is at 0x%lx, id = %d, ref = %d, then = 0x%lx, else = 0x%lx\n",
                      (unsigned long)(uintptr_t)f, (int)f->index, (int)f->ref, (unsigned long)(uintptr_t)f->thenp,
                      (unsigned long)(uintptr_t)f->elsep);
      }
    };
    // The node's own level serves as the limit: for a node at level 5 only levels 0 to 4 are
    // searched. A leaf has no such bound, so all levels of both kinds are searched.
    if (leaf || !zddNode) listParents(dd->subtables, leaf ? dd->size : (int)ddkLevel(dd, n), sentinel);
    if (leaf || zddNode) listParents(dd->subtableZ, leaf ? dd->sizeZ : (int)ddkZddLevel(dd, n), nullptr);
  }
  return flag;
}

}  // namespace

// Returns 0 when nothing was reported, 1 when something was, and -1 when the check could not
// finish. Callers that test for non-zero treat the last two alike.
int Ddk_DebugCheck(DdkManager* dd) {
  // The tables of parent references are the check's own memory: running out
  // of it answers -1 rather than a verdict.
  try {
    std::unordered_map<DdkNode*, unsigned> parents;  // node -> parent references found
    std::unordered_set<DdkNode*> zddNodes;
    return debugCheck(dd, parents, zddNodes);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// The result is the number of tables whose key counter disagrees with their chains. The other
// mismatches are printed but do not change it.
int Ddk_CheckKeys(DdkManager* dd) {
  FILE* err = dd->err;
  int count = 0;
  unsigned long long totalKeys = 0, totalSlots = 0, totalDead = 0, nonEmpty = 0;
  // kind: 0 a BDD subtable, 1 a ZDD subtable, 2 the constants.
  auto checkTable = [&](DdkSubtable* st, int i, DdkNode* end, int kind) {
    // The slot count must be a power of two and must agree with the shift that reduces a 32-bit
    // hash to a slot: 256 slots need shift 24, since 32 - 24 = 8 and 2 to the 8th is 256.
    if ((st->slots & (st->slots - 1)) != 0 || (1ull << (32 - st->shift)) != st->slots) {
      fprintf(err, "Unique table %d is not the right power of 2\n", i);
      fprintf(err, "    slots = %u shift = %d\n", st->slots, st->shift);
    }
    unsigned keys = 0, dead = 0;
    for (unsigned j = 0; j < st->slots; j++) {
      if (st->nodelist[j] != end) nonEmpty++;
      for (DdkNode* f = st->nodelist[j]; f != end; f = f->next) {
        keys++;
        if (f->ref == 0) dead++;
      }
    }
    // The totals add up the stored counters, not the keys just walked. The comparisons after the
    // loops thus test the manager's totals against its subtables, separately from whether each
    // subtable matches its chains.
    totalKeys += st->keys;
    totalSlots += st->slots;
    totalDead += st->dead;
    if (keys != st->keys) {
      count++;
      // The difference is stored minus found, wrapped as unsigned and then read as signed: 5
      // stored and 7 found gives -2.
      int diff = (int)(st->keys - keys);
      if (kind == 0)
        fprintf(err, "Wrong number of keys found in unique table %d (difference=%d)\n", i, diff);
      else if (kind == 1)
        fprintf(err, "Wrong number of keys found in ZDD unique table no. %d (difference=%d)\n", i, diff);
      else
        fprintf(err, "Wrong number of keys found in the constant table (difference=%d)\n", diff);
    }
    if (dead != st->dead) {
      int diff = (int)(st->dead - dead);
      if (kind == 0)
        fprintf(err, "Wrong number of dead found in unique table no. %d (difference=%d)\n", i, diff);
      else if (kind == 1)
        fprintf(err, "Wrong number of dead found in ZDD unique table no. %d (difference=%d)\n", i, diff);
      else
        fprintf(err, "Wrong number of dead found in the constant table (difference=%d)\n", diff);
    }
  };
  for (int i = 0; i < dd->size; i++) checkTable(&dd->subtables[i], i, &dd->sentinel, 0);
  for (int i = 0; i < dd->sizeZ; i++) checkTable(&dd->subtableZ[i], i, nullptr, 1);
  checkTable(&dd->constants, 0, nullptr, 2);
  // Widening before the addition keeps the sum of the two unsigned counters from wrapping.
  if (totalKeys != (unsigned long long)dd->keys + dd->keysZ) {
    fprintf(err, "Wrong number of total keys found (difference=%d)\n", (int)(totalKeys - dd->keys - dd->keysZ));
  }
  if (totalSlots != dd->slots) {
    fprintf(err, "Wrong number of total slots found (difference=%d)\n", (int)(totalSlots - dd->slots));
  }
  // The threshold is derived from the slot count and truncated to an integer: 1000 slots at a
  // fraction of 0.25 give 250. Code that changes slots or gcFrac has to recompute minDead the same
  // way, or this line reports it.
  if (dd->minDead != (unsigned)(dd->slots * dd->gcFrac)) {
    fprintf(err, "Wrong number of minimum dead found (%d vs. %d)\n", (int)dd->minDead, (int)(dd->slots * dd->gcFrac));
  }
  if (totalDead != (unsigned long long)dd->dead + dd->deadZ) {
    fprintf(err, "Wrong number of total dead found (difference=%d)\n", (int)(totalDead - dd->dead - dd->deadZ));
  }
  // The constant table always holds the leaves, so some chain is non-empty.
  fprintf(stdout, "Average length of non-empty lists = %g\n", (double)dd->keys / (double)nonEmpty);
  return count;
}

// Lists live nodes for each non-empty BDD level and for the constants; ZDD levels are not
// included. Returns 0 as soon as a write fails, 1 otherwise.
int ddkHeapProfile(DdkManager* dd) {
  FILE* fp = dd->out;
  if (fprintf(fp, "*** DD heap profile for 0x%lx ***\n", (unsigned long)(uintptr_t)dd) < 0) return 0;
  int nonEmpty = 0, largest = -1;
  unsigned maxNodes = 0;
  for (int i = 0; i < dd->size; i++) {
    unsigned live = dd->subtables[i].keys - dd->subtables[i].dead;
    if (live == 0) continue;
    nonEmpty++;
    if (fprintf(fp, "%5d: %5d nodes\n", i, (int)live) < 0) return 0;
    // The strict comparison keeps the topmost level when several share the maximum.
    if (live > maxNodes) {
      maxNodes = live;
      largest = i;
    }
  }
  unsigned clive = dd->constants.keys - dd->constants.dead;
  if (clive > 0) {
    nonEmpty++;
    if (fprintf(fp, "const: %5d nodes\n", (int)clive) < 0) return 0;
    if (clive > maxNodes) {
      maxNodes = clive;
      // When the constant table is the largest, the summary shows the constant index in place of a
      // level.
      largest = (int)DDK_CONST_INDEX;
    }
  }
  // The extra table in the total is the constant table.
  if (fprintf(fp, "Summary: %d tables, %d non-empty, largest: %d ", dd->size + 1, nonEmpty, largest) < 0) return 0;
  if (fprintf(fp, "(with %d nodes)\n", (int)maxNodes) < 0) return 0;
  return 1;
}

// Prints a group as its first level, its children and its last level. A root at level 0 of size 4
// with two groups of size 2 gives (0(0,1)(2,3)3). With silent set the tree is still walked, but
// nothing is printed.
void ddkPrintVarGroups(DdkManager* dd, MtrTreeNode* root, int zdd, int silent) {
  if (root == nullptr) return;
  // The index is turned into a level only when it is a known variable of the chosen kind; a larger
  // index is used as the level itself, which keeps the permutation from being read out of bounds.
  int level = root->index < (unsigned)(zdd ? dd->sizeZ : dd->size)
                  ? (zdd ? dd->permZ[root->index] : dd->perm[root->index])
                  : (int)root->index;
  if (!silent) printf("(%d", level);
  if ((root->flags & MTR_TERMINAL) || root->child == nullptr) {
    if (!silent) printf(",");
  } else {
    for (MtrTreeNode* n = root->child; n != nullptr; n = n->younger) ddkPrintVarGroups(dd, n, zdd, silent);
  }
  if (!silent) {
    // The last level follows from the size, as a group covers adjacent levels: first level 4 and
    // size 3 end at 6.
    printf("%u", (unsigned)(level + (int)root->size - 1));
    if (root->flags != MTR_DEFAULT) {
      printf("|");
      if (root->flags & MTR_FIXED) printf("F");
      if (root->flags & MTR_NEWNODE) printf("N");
      if (root->flags & MTR_SOFT) printf("S");
    }
    printf(")");
    // Only the root has no parent, so the line ends once, after the outermost parenthesis.
    if (root->parent == nullptr) printf("\n");
  }
  fflush(stdout);
}
