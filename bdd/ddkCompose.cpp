// Renaming and substitution of BDD variables: permutation, swapping two
// lists of variables, the manager-wide variable map, composition of one
// variable and simultaneous composition of all variables. Permutation and
// vector composition memoise per call in an operation hash table whose
// entries are used up after as many hits as the node has further parents;
// composition and the variable map use the computed table.
#include "bdd/ddkInt.h"

#include <cstring>

namespace {

// Runs step(table) in the retry loop with a fresh per-call hash table; the
// result is protected while the table (and its references) is released.
template <class Step>
DdkNode* withLocalTable(DdkManager* dd, Step step) {
  DdkNode* res;
  do {
    dd->reordered = 0;
    // The table is created inside the loop, so a repeated run starts without entries from the run
    // before it.
    DdkHashTable* table = ddkHashTableInit(dd, 1, 2);
    if (table == nullptr) return nullptr;
    res = step(table);
    if (res != nullptr) Ddk_Ref(res);
    ddkHashTableQuit(table);
  } while (dd->reordered == 1);
  // Gives up the protection without freeing, so the caller receives an unreferenced result and
  // must reference it to keep it.
  if (res != nullptr) Ddk_Deref(res);
  return res;
}

// Memoises F -> r in a per-call table for the F->ref - 1 further visits that
// other parents of F will make. On failure r is released.
bool storeShared(DdkManager* dd, DdkHashTable* table, DdkNode* F, DdkNode* r) {
  // A node with a single reference is not reached again through another parent, so no entry is
  // made. With F->ref equal to 3 the entry is stored for 2 more hits.
  if (F->ref == 1) return true;
  if (!ddkHashTableInsert1(table, F, r, (long long)F->ref - 1)) {
    Ddk_IterDerefBdd(dd, r);
    return false;
  }
  return true;
}

// Checks range only: permut needs dd->size entries, each from 0 to dd->size - 1. Duplicates pass,
// and {0, 0} then maps both variables to variable 0.
bool validPermutation(const DdkManager* dd, const int* permut) {
  if (permut == nullptr) return false;
  for (int i = 0; i < dd->size; i++)
    if (permut[i] < 0 || permut[i] >= dd->size) return false;
  return true;
}

}  // namespace

// Rebuilds node bottom up with variable i replaced by variable permut[i]. Returns an unreferenced
// result, or null after releasing whatever it had referenced.
DdkNode* ddkBddPermuteRecur(DdkManager* dd, DdkHashTable* table, DdkNode* node, int* permut) {
  DdkNode* N = Ddk_Regular(node);
  if (ddkIsConstant(N)) return node;
  int mark = N != node;
  // The table holds results for uncomplemented nodes; mark puts the complement back. Nodes with
  // one reference are never stored, so looking them up would be wasted work.
  if (N->ref != 1) {
    DdkNode* hit = ddkHashTableLookup1(table, N);
    if (hit != nullptr) return Ddk_NotCond(hit, mark);
  }
  DdkNode* t = ddkBddPermuteRecur(dd, table, N->thenp, permut);
  if (t == nullptr) return nullptr;
  Ddk_Regular(t)->ref++;
  DdkNode* e = ddkBddPermuteRecur(dd, table, N->elsep, permut);
  if (e == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    return nullptr;
  }
  Ddk_Regular(e)->ref++;
  // A full if-then-else is needed because the new variable may belong below the tops of t and e.
  // For the node x0 ? x1 : 1 and permut {1, 0}, t is x0 and e is 1, so this computes x1 ? x0 : 1,
  // whose top variable is x0 when x0 is ordered first.
  DdkNode* r = ddkBddIteRecur(dd, dd->vars[permut[N->index]], t, e);
  if (r == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    Ddk_IterDerefBdd(dd, e);
    return nullptr;
  }
  // r may share nodes with t and e, so it is referenced before they are released.
  Ddk_Regular(r)->ref++;
  Ddk_IterDerefBdd(dd, t);
  Ddk_IterDerefBdd(dd, e);
  // On failure storeShared has already released r, so nothing is left to undo here.
  if (!storeShared(dd, table, N, r)) return nullptr;
  // Drops the working reference without freeing r, which goes back to the caller unreferenced.
  Ddk_Regular(r)->ref--;
  return Ddk_NotCond(r, mark);
}

DdkNode* Ddk_bddPermute(DdkManager* dd, DdkNode* f, int* permut) {
  if (f == nullptr || !validPermutation(dd, permut)) return ddkInvalidArg(dd);
  return withLocalTable(dd, [&](DdkHashTable* table) { return ddkBddPermuteRecur(dd, table, f, permut); });
}

namespace {

// Identity permutation over the manager's variables with the given pairs
// exchanged, then the permutation itself.
DdkNode* permutePairs(DdkManager* dd, DdkNode* f, DdkNode** x, DdkNode** y, int n, int stride) {
  // With n at zero or below the lists are not read and may be null; the identity permutation is
  // then applied.
  if (f == nullptr || (n > 0 && (x == nullptr || y == nullptr))) return ddkInvalidArg(dd);
  int size = dd->size;
  int* permut = (int*)ddkMalloc(sizeof(int) * (size_t)(size > 0 ? size : 1));
  if (permut == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  for (int i = 0; i < size; i++) permut[i] = i;
  for (int i = 0; i < n; i += stride) {
    DdkNode* a = x[i];
    DdkNode* b = y[i];
    // Only the index of each entry is used, so a complemented literal stands for its variable.
    // Constants have no variable and are refused.
    if (a == nullptr || b == nullptr || ddkIsConstant(Ddk_Regular(a)) || ddkIsConstant(Ddk_Regular(b)) ||
        (int)Ddk_Regular(a)->index >= size || (int)Ddk_Regular(b)->index >= size) {
      ddkFree(permut);
      return ddkInvalidArg(dd);
    }
    // Writes both directions of the exchange. The pairs should be disjoint, since a later pair
    // overwrites an earlier one: (0,1) followed by (1,2) leaves {1, 2, 1}, which is no longer an
    // exchange.
    permut[Ddk_Regular(a)->index] = (int)Ddk_Regular(b)->index;
    permut[Ddk_Regular(b)->index] = (int)Ddk_Regular(a)->index;
  }
  DdkNode* res = Ddk_bddPermute(dd, f, permut);
  ddkFree(permut);
  return res;
}

}  // namespace

DdkNode* Ddk_bddSwapVariables(DdkManager* dd, DdkNode* f, DdkNode** x, DdkNode** y, int n) {
  return permutePairs(dd, f, x, y, n, 1);
}

DdkNode* Ddk_bddAdjPermuteX(DdkManager* dd, DdkNode* f, DdkNode** x, int n) {
  // Pairs (x[i], x[i+1]) for i = 0, 3, 6, ... while i < n - 2.
  int pairsEnd = n - 2;
  // Passing x + 1 as the second list makes each pair two neighbours. For n = 6 the bound is 4, so
  // i takes 0 and 3, exchanging x[0] with x[1] and x[3] with x[4], while x[2] and x[5] stay. A
  // null x is passed on as null so that the check in permutePairs still sees it.
  return permutePairs(dd, f, x, x == nullptr ? nullptr : x + 1, pairsEnd > 0 ? pairsEnd : 0, 3);
}

// Installs the map used by Ddk_bddVarMap, exchanging x[i] with y[i] and leaving other variables
// alone. Returns 1 on success and 0 with errorCode set on failure.
int Ddk_SetVarMap(DdkManager* dd, DdkNode** x, DdkNode** y, int n) {
  if (n > 0 && (x == nullptr || y == nullptr)) {
    dd->errorCode = DDK_INVALID_ARG;
    return 0;
  }
  // The whole input is checked before anything is changed, so a bad pair leaves the previous map
  // in force.
  for (int i = 0; i < n; i++) {
    if (x[i] == nullptr || y[i] == nullptr || ddkIsConstant(Ddk_Regular(x[i])) || ddkIsConstant(Ddk_Regular(y[i])) ||
        (int)Ddk_Regular(x[i])->index >= dd->size || (int)Ddk_Regular(y[i])->index >= dd->size) {
      dd->errorCode = DDK_INVALID_ARG;
      return 0;
    }
  }
  if (dd->map != nullptr) {
    // Entries of the previous map are no longer valid.
    ddkCacheFlush(dd);
  } else {
    // No flush is needed for a first map, because Ddk_bddVarMap does no work while dd->map is
    // null.
    dd->map = (int*)ddkMalloc(sizeof(int) * (size_t)dd->maxSize);
    if (dd->map == nullptr) {
      dd->errorCode = DDK_MEMORY_OUT;
      return 0;
    }
    dd->memused += sizeof(int) * (size_t)dd->maxSize;
  }
  // Starting again from the identity drops the pairs of the previous map; maps do not accumulate.
  for (int i = 0; i < dd->size; i++) dd->map[i] = i;
  for (int i = 0; i < n; i++) {
    int a = (int)Ddk_Regular(x[i])->index;
    int b = (int)Ddk_Regular(y[i])->index;
    dd->map[a] = b;
    dd->map[b] = a;
  }
  return 1;
}

DdkNode* ddkBddVarMapRecur(DdkManager* dd, DdkNode* f) {
  DdkNode* F = Ddk_Regular(f);
  if (ddkIsConstant(F)) return f;
  int mark = F != f;
  if (F->ref != 1) {
    // The key is F alone and does not include the map, which is why Ddk_SetVarMap must flush the
    // cache when it replaces one.
    DdkNode* r = ddkCacheLookup1(dd, DDK_TAG(Ddk_bddVarMap), F);
    if (r != nullptr) return Ddk_NotCond(r, mark);
  }
  DdkNode* t = ddkBddVarMapRecur(dd, F->thenp);
  if (t == nullptr) return nullptr;
  Ddk_Regular(t)->ref++;
  DdkNode* e = ddkBddVarMapRecur(dd, F->elsep);
  if (e == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    return nullptr;
  }
  Ddk_Regular(e)->ref++;
  // As in ddkBddPermuteRecur, the mapped variable may lie below the tops of t and e, so a node
  // cannot simply be built on them.
  DdkNode* r = ddkBddIteRecur(dd, dd->vars[dd->map[F->index]], t, e);
  if (r == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    Ddk_IterDerefBdd(dd, e);
    return nullptr;
  }
  Ddk_Regular(r)->ref++;
  Ddk_IterDerefBdd(dd, t);
  Ddk_IterDerefBdd(dd, e);
  // Uses the same condition as the lookup above, so nodes with a single reference neither fill nor
  // search the cache.
  if (F->ref != 1) ddkCacheInsert1(dd, DDK_TAG(Ddk_bddVarMap), F, r);
  Ddk_Regular(r)->ref--;
  return Ddk_NotCond(r, mark);
}

DdkNode* Ddk_bddVarMap(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  // Without a map the result is null and errorCode is left as it was, unlike the null argument
  // case.
  if (dd->map == nullptr) return nullptr;
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddVarMapRecur(dd, f);
  } while (dd->reordered == 1);
  return res;
}

// f with the variable of proj replaced by g. Below the variable's level f
// cannot depend on it; above it, the expansion follows whichever of f and g
// has the higher top variable, so the result is built level by level.
DdkNode* ddkBddComposeRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* proj) {
  unsigned v = ddkInnerLevel(dd, proj);
  DdkNode* F = Ddk_Regular(f);
  unsigned topf = ddkLevel(dd, F);
  if (topf > v) return f;
  int mark = F != f;
  DdkNode* r = ddkCacheLookup(dd, DDK_BDD_COMPOSE_TAG, F, g, proj);
  if (r != nullptr) return Ddk_NotCond(r, mark);
  // F's branches lie below the variable and cannot contain it, so choosing between them by g
  // finishes the substitution.
  if (topf == v) {
    r = ddkBddIteRecur(dd, g, F->thenp, F->elsep);
    if (r == nullptr) return nullptr;
  } else {
    DdkNode* G = Ddk_Regular(g);
    unsigned topg = ddkLevel(dd, G);
    unsigned index;
    DdkNode *f1, *f0, *g1, *g0;
    // Splits on the higher of the two top variables; the operand that does not have it on top goes
    // unchanged into both halves. With order x0, x1, x2, replacing x1 by x2 in x0 AND x1 splits on
    // x0: t becomes x2, e becomes zero, and the result is x0 AND x2.
    if (topg < topf) {
      index = G->index;
      f1 = f0 = F;
    } else {
      index = F->index;
      f1 = F->thenp;
      f0 = F->elsep;
    }
    if (topg <= topf) {
      g1 = Ddk_NotCond(G->thenp, G != g);
      g0 = Ddk_NotCond(G->elsep, G != g);
    } else {
      g1 = g0 = g;
    }
    DdkNode* t = ddkBddComposeRecur(dd, f1, g1, proj);
    if (t == nullptr) return nullptr;
    Ddk_Regular(t)->ref++;
    DdkNode* e = ddkBddComposeRecur(dd, f0, g0, proj);
    if (e == nullptr) {
      Ddk_IterDerefBdd(dd, t);
      return nullptr;
    }
    Ddk_Regular(e)->ref++;
    r = ddkBddIteRecur(dd, dd->vars[index], t, e);
    if (r == nullptr) {
      Ddk_IterDerefBdd(dd, t);
      Ddk_IterDerefBdd(dd, e);
      return nullptr;
    }
    Ddk_Regular(r)->ref++;
    Ddk_IterDerefBdd(dd, t);
    Ddk_IterDerefBdd(dd, e);
    Ddk_Regular(r)->ref--;
  }
  // r belongs to the uncomplemented F, so it is stored before mark is applied.
  ddkCacheInsert(dd, DDK_BDD_COMPOSE_TAG, F, g, proj, r);
  return Ddk_NotCond(r, mark);
}

DdkNode* Ddk_bddCompose(DdkManager* dd, DdkNode* f, DdkNode* g, int v) {
  // An index out of range gives null without recording an error, whereas null diagrams go through
  // ddkInvalidArg.
  if (v < 0 || v >= dd->size) return nullptr;
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  // vars is addressed by variable index, not level, so proj remains the right variable across
  // retries.
  DdkNode* proj = dd->vars[v];
  DdkNode* res;
  do {
    dd->reordered = 0;
    res = ddkBddComposeRecur(dd, f, g, proj);
  } while (dd->reordered == 1);
  return res;
}

DdkNode* ddkBddVectorComposeRecur(DdkManager* dd, DdkHashTable* table, DdkNode* f, DdkNode** vector, int deepest) {
  DdkNode* F = Ddk_Regular(f);
  // perm turns a variable index into its level. Below deepest each variable maps to itself, so the
  // subgraph is returned as it is.
  if (ddkIsConstant(F) || dd->perm[F->index] > deepest) return f;
  int mark = F != f;
  DdkNode* hit = ddkHashTableLookup1(table, F);
  if (hit != nullptr) return Ddk_NotCond(hit, mark);
  DdkNode* t = ddkBddVectorComposeRecur(dd, table, F->thenp, vector, deepest);
  if (t == nullptr) return nullptr;
  Ddk_Regular(t)->ref++;
  DdkNode* e = ddkBddVectorComposeRecur(dd, table, F->elsep, vector, deepest);
  if (e == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    return nullptr;
  }
  Ddk_Regular(e)->ref++;
  // The functions in vector are inserted but not rewritten themselves, which makes the
  // substitution simultaneous. With vector {x1, x0}, x0 AND NOT x1 becomes x1 AND NOT x0;
  // replacing x0 first and x1 afterwards would give zero.
  DdkNode* r = ddkBddIteRecur(dd, vector[F->index], t, e);
  if (r == nullptr) {
    Ddk_IterDerefBdd(dd, t);
    Ddk_IterDerefBdd(dd, e);
    return nullptr;
  }
  Ddk_Regular(r)->ref++;
  Ddk_IterDerefBdd(dd, t);
  Ddk_IterDerefBdd(dd, e);
  if (!storeShared(dd, table, F, r)) return nullptr;
  Ddk_Regular(r)->ref--;
  return Ddk_NotCond(r, mark);
}

// vector needs one function for each of the dd->size variables, addressed by variable index; a
// variable that should stay has its own projection as entry.
DdkNode* Ddk_bddVectorCompose(DdkManager* dd, DdkNode* f, DdkNode** vector) {
  if (f == nullptr || vector == nullptr) return ddkInvalidArg(dd);
  for (int i = 0; i < dd->size; i++)
    if (vector[i] == nullptr) return ddkInvalidArg(dd);
  // Nothing below the deepest level whose variable really changes needs
  // rebuilding; the level is found again after a reordering.
  auto deepestLevel = [&]() {
    // Scans upwards from the bottom level past entries that equal their own variable. With four
    // variables in natural order and only vector[1] changed, the answer is 1; if nothing changes
    // it is -1 and f itself is returned.
    int l = dd->size - 1;
    while (l >= 0 && vector[dd->invperm[l]] == dd->vars[dd->invperm[l]]) l--;
    return l;
  };
  if (deepestLevel() < 0) return f;
  return withLocalTable(dd, [&](DdkHashTable* table) {
    return ddkBddVectorComposeRecur(dd, table, f, vector, deepestLevel());
  });
}

// ---- ADD forms ---------------------------------------------------------------------

DdkNode* ddkAddPermuteRecur(DdkManager* dd, DdkHashTable* table, DdkNode* node, int* permut) {
  // ADD nodes are followed directly, with no complement mark to strip or restore as in the BDD
  // form.
  if (ddkIsConstant(node)) return node;
  if (node->ref != 1) {
    DdkNode* hit = ddkHashTableLookup1(table, node);
    if (hit != nullptr) return hit;
  }
  DdkNode* t = ddkAddPermuteRecur(dd, table, node->thenp, permut);
  if (t == nullptr) return nullptr;
  t->ref++;
  DdkNode* e = ddkAddPermuteRecur(dd, table, node->elsep, permut);
  if (e == nullptr) {
    Ddk_RecursiveDeref(dd, t);
    return nullptr;
  }
  e->ref++;
  // Builds the variable as an ADD with TRUE and FALSE leaves, because the else side of a BDD
  // projection is a complemented TRUE. It is a fresh result, so it is referenced while the
  // if-then-else runs.
  DdkNode* var = ddkUniqueInter(dd, permut[node->index], dd->trueL, dd->falseL);
  DdkNode* r = nullptr;
  if (var != nullptr) {
    var->ref++;
    r = ddkAddIteRecur(dd, var, t, e);
    if (r != nullptr) r->ref++;
    Ddk_RecursiveDeref(dd, var);
  }
  // t and e are released before r is tested, so success and both kinds of failure share this
  // cleanup.
  Ddk_RecursiveDeref(dd, t);
  Ddk_RecursiveDeref(dd, e);
  if (r == nullptr) return nullptr;
  // Follows the same counting rule as storeShared, but r is an ADD and is released with
  // Ddk_RecursiveDeref.
  if (node->ref != 1 && !ddkHashTableInsert1(table, node, r, (long long)node->ref - 1)) {
    Ddk_RecursiveDeref(dd, r);
    return nullptr;
  }
  r->ref--;
  return r;
}

DdkNode* Ddk_addPermute(DdkManager* dd, DdkNode* f, int* permut) {
  if (f == nullptr || !validPermutation(dd, permut)) return ddkInvalidArg(dd);
  return withLocalTable(dd, [&](DdkHashTable* table) { return ddkAddPermuteRecur(dd, table, f, permut); });
}

// Works like permutePairs with a stride of 1, ending in the ADD permutation; here too the pairs
// should be disjoint.
DdkNode* Ddk_addSwapVariables(DdkManager* dd, DdkNode* f, DdkNode** x, DdkNode** y, int n) {
  if (f == nullptr || (n > 0 && (x == nullptr || y == nullptr))) return ddkInvalidArg(dd);
  int size = dd->size;
  int* permut = (int*)ddkMalloc(sizeof(int) * (size_t)(size > 0 ? size : 1));
  if (permut == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  for (int i = 0; i < size; i++) permut[i] = i;
  for (int i = 0; i < n; i++) {
    if (x[i] == nullptr || y[i] == nullptr || ddkIsConstant(Ddk_Regular(x[i])) || ddkIsConstant(Ddk_Regular(y[i])) ||
        (int)Ddk_Regular(x[i])->index >= size || (int)Ddk_Regular(y[i])->index >= size) {
      ddkFree(permut);
      return ddkInvalidArg(dd);
    }
    permut[Ddk_Regular(x[i])->index] = (int)Ddk_Regular(y[i])->index;
    permut[Ddk_Regular(y[i])->index] = (int)Ddk_Regular(x[i])->index;
  }
  DdkNode* res = Ddk_addPermute(dd, f, permut);
  ddkFree(permut);
  return res;
}

// f with the variable of proj replaced by the boolean ADD g; the same
// expansion as the BDD form with ADD nodes in place of if-then-else.
DdkNode* ddkAddComposeRecur(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode* proj) {
  unsigned v = ddkInnerLevel(dd, proj);
  unsigned topf = ddkLevel(dd, f);
  if (topf > v) return f;
  DdkNode* r = ddkCacheLookup(dd, DDK_ADD_COMPOSE_TAG, f, g, proj);
  if (r != nullptr) return r;
  // f's branches lie below the variable, so g only has to choose between them.
  if (topf == v) {
    r = ddkAddIteRecur(dd, g, f->thenp, f->elsep);
    if (r == nullptr) return nullptr;
  } else {
    unsigned topg = ddkLevel(dd, g);
    unsigned index;
    DdkNode *f1, *f0, *g1, *g0;
    if (topg < topf) {
      index = g->index;
      f1 = f0 = f;
    } else {
      index = f->index;
      f1 = f->thenp;
      f0 = f->elsep;
    }
    if (topg <= topf) {
      g1 = g->thenp;
      g0 = g->elsep;
    } else {
      g1 = g0 = g;
    }
    // The two callbacks produce the then and else halves, for which index is the deciding
    // variable.
    r = ddkAddExpand(
        dd, index, [&] { return ddkAddComposeRecur(dd, f1, g1, proj); },
        [&] { return ddkAddComposeRecur(dd, f0, g0, proj); });
    if (r == nullptr) return nullptr;
  }
  ddkCacheInsert(dd, DDK_ADD_COMPOSE_TAG, f, g, proj, r);
  return r;
}

DdkNode* Ddk_addCompose(DdkManager* dd, DdkNode* f, DdkNode* g, int v) {
  if (v < 0 || v >= dd->size) return nullptr;
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  // proj is a BDD projection, yet it is harmless among ADDs: the recursion uses it only for its
  // level and as part of the cache key, never as an operand.
  DdkNode* proj = dd->vars[v];
  return ddkRetry(dd, [&] { return ddkAddComposeRecur(dd, f, g, proj); });
}
