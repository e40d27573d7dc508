// Queries over the shape and meaning of diagrams: node and minterm counts,
// supports, minterm printing, node and cube generators, minterm picking,
// the package's random generator, positive-cube difference and the deepest
// variable. Walks that visit each node once mark nodes in bit 0 of their
// chain link and clear the marks before returning.
#include "bdd/ddkInt.h"
#include "bdd/ddkPtrMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Loops down the else edges and recurses on the then edges, stopping at the first node without a
// mark. It therefore reaches only marks connected to f through marked nodes, which holds when one
// of the marking walks in this file has run from the same root.
void ddkClearMarks(DdkNode* f) {
  DdkNode* N = Ddk_Regular(f);
  while (ddkIsMarked(N)) {
    ddkToggleMark(N);
    if (ddkIsConstant(N)) return;
    ddkClearMarks(N->thenp);
    N = Ddk_Regular(N->elsep);
  }
}

namespace {

// Counts the nodes not yet marked and leaves them marked, so the caller must clear the marks or
// consume them in a second walk. n must be a regular pointer; then edges are followed as stored,
// and only else edges can carry a complement bit to strip.
int dagInt(DdkNode* n) {
  if (ddkIsMarked(n)) return 0;
  ddkToggleMark(n);
  if (ddkIsConstant(n)) return 1;
  return 1 + dagInt(n->thenp) + dagInt(Ddk_Regular(n->elsep));
}

// A path ending here counts no minterm: the background leaf or the logical
// zero (the complement of the TRUE leaf).
bool isZeroLeaf(DdkManager* dd, DdkNode* h) { return h == dd->background || h == Ddk_Not(dd->trueL); }

double countMintermAux(DdkManager* dd, DdkNode* h, double max, DdkPtrMap<double>& table) {
  DdkNode* N = Ddk_Regular(h);
  if (ddkIsConstant(N)) return isZeroLeaf(dd, h) ? 0.0 : max;
  // The key is h with its complement bit, because a function and its negation share a node but
  // have different counts.
  if (double* v = table.find(h)) return *v;
  DdkNode* T = N->thenp;
  DdkNode* E = N->elsep;
  if (h != N) {
    T = Ddk_Not(T);
    E = Ddk_Not(E);
  }
  double t = countMintermAux(dd, T, max, table);
  if (t < 0) return -1;
  double e = countMintermAux(dd, E, max, table);
  if (e < 0) return -1;
  // Halving before adding keeps the sum within max, whereas t + e could overflow a double when n
  // is close to the exponent limit.
  double r = 0.5 * t + 0.5 * e;
  if (!table.insert(h, r)) return -1;
  return r;
}

// Sets support[index] for the variables below f. Leaves are not marked, and a node already marked
// is skipped with its whole subgraph, so several roots can share one walk if their marks are
// cleared only afterwards.
void supportStep(DdkNode* f, int* support) {
  if (ddkIsConstant(f) || ddkIsMarked(f)) return;
  support[f->index] = 1;
  supportStep(f->thenp, support);
  supportStep(Ddk_Regular(f->elsep), support);
  ddkToggleMark(f);
}

// Builds the cube of the flagged indices from the deepest level up.
DdkNode* cubeFromFlags(DdkManager* dd, const int* flags, int n) {
  // Starts again from TRUE when a step fails because the variables were reordered: the levels read
  // from invperm may then be out of date. A failure with reordered other than 1 is final and
  // returns null.
  for (;;) {
    dd->reordered = 0;
    DdkNode* res = dd->trueL;
    res->ref++;
    bool failed = false;
    for (int j = n - 1; j >= 0; j--) {
      // Positions past dd->size have no entry in invperm, so the position itself serves as the
      // index there.
      int i = j < dd->size ? dd->invperm[j] : j;
      if (!flags[i]) continue;
      DdkNode* var = ddkUniqueInter(dd, i, dd->trueL, Ddk_Not(dd->trueL));
      if (var == nullptr) {
        failed = true;
        break;
      }
      var->ref++;
      DdkNode* tmp = ddkBddAndRecur(dd, res, var);
      if (tmp == nullptr) {
        Ddk_RecursiveDeref(dd, var);
        failed = true;
        break;
      }
      // The new product gets its reference before the old one is released, since the two can share
      // nodes.
      Ddk_Regular(tmp)->ref++;
      Ddk_RecursiveDeref(dd, res);
      Ddk_RecursiveDeref(dd, var);
      res = tmp;
    }
    if (!failed) {
      // Drops the local reference without a recursive release, so the cube comes back intact but
      // unreferenced, and the caller must reference it.
      Ddk_Regular(res)->ref--;
      return res;
    }
    Ddk_RecursiveDeref(dd, res);
    if (dd->reordered != 1) return nullptr;
  }
}

// Walks every path with list holding the choice made for each variable: 0, 1, or 2 for not on the
// path. The else branch goes first, so lines with 0 precede lines with 1. With two variables, x0
// prints as "1-" followed by its leaf.
void printMintermAux(DdkManager* dd, DdkNode* node, int* list) {
  DdkNode* N = Ddk_Regular(node);
  if (ddkIsConstant(N)) {
    if (isZeroLeaf(dd, node)) return;
    for (int i = 0; i < dd->size; i++) {
      int v = list[i];
      fprintf(dd->out, "%s", v == 0 ? "0" : v == 1 ? "1" : "-");
    }
    fprintf(dd->out, " ");
    if (dd->printLeaf != nullptr) dd->printLeaf(dd, dd->out, (DdkLeaf)N->thenp, dd->userData);
    fprintf(dd->out, "\n");
    return;
  }
  DdkNode* T = N->thenp;
  DdkNode* E = N->elsep;
  if (node != N) {
    T = Ddk_Not(T);
    E = Ddk_Not(E);
  }
  list[N->index] = 0;
  printMintermAux(dd, E, list);
  list[N->index] = 1;
  printMintermAux(dd, T, list);
  // Restoring 2 matters for later paths that skip this variable; a stale 1 would print where a
  // dash belongs.
  list[N->index] = 2;
}

// Second pass after dagInt: a set mark means not yet stored, and storing a node clears it, so no
// separate clearing is needed. Children are written before their parent, which puts a leaf first
// and the root last.
void ddkNodeArrayRecur(DdkNode* f, DdkNode** table, int* i) {
  if (!ddkIsMarked(f)) return;
  ddkToggleMark(f);
  if (ddkIsConstant(f)) {
    table[(*i)++] = f;
    return;
  }
  ddkNodeArrayRecur(f->thenp, table, i);
  ddkNodeArrayRecur(Ddk_Regular(f->elsep), table, i);
  table[(*i)++] = f;
}

// Raises *level to the largest level seen among the internal nodes. Leaves are neither measured
// nor marked.
void lowestVarRecur(DdkManager* dd, DdkNode* n, int* level) {
  if (ddkIsMarked(n) || ddkIsConstant(n)) return;
  ddkToggleMark(n);
  int l = dd->perm[n->index];
  if (l > *level) *level = l;
  lowestVarRecur(dd, n->thenp, level);
  lowestVarRecur(dd, Ddk_Regular(n->elsep), level);
}

// Random state shared by all managers (L'Ecuyer with a Bays-Durham shuffle).
long long rand1 = 0;
long long rand2 = 0;
long long shuffleSelect = 0;
long long shuffleTable[64];

}  // namespace

// Counts shared nodes once and includes leaves. A single variable has size 2: its node and the
// TRUE leaf, which both edges reach, one of them complemented.
int Ddk_DagSize(DdkNode* f) {
  if (f == nullptr) return 0;
  int n = dagInt(Ddk_Regular(f));
  ddkClearMarks(f);
  return n;
}

// n is the number of variables of the space counted over, not the size of the support, so raising
// n by one doubles the result. Returns -1 on failure, with the error code set.
double Ddk_CountMinterm(DdkManager* dd, DdkNode* f, int n) {
  if (f == nullptr) {
    dd->errorCode = DDK_INVALID_ARG;
    return -1.0;
  }
  double max = pow(2.0, (double)n);
  DdkPtrMap<double> table;
  if (!table.init(64)) {
    table.quit();
    dd->errorCode = DDK_MEMORY_OUT;
    return -1.0;
  }
  double r = countMintermAux(dd, f, max, table);
  table.quit();
  if (r < 0) dd->errorCode = DDK_MEMORY_OUT;
  return r;
}

// Minterms per node; n = 0 stands for all variables of the manager. A variable over n = 2 has 2
// minterms and 2 nodes, density 1. For a null f the count is already -1, so the division by a size
// of 0 is not reached.
double Ddk_Density(DdkManager* dd, DdkNode* f, int n) {
  if (n == 0) n = dd->size;
  double minterms = Ddk_CountMinterm(dd, f, n);
  if (minterms < 0) return -1.0;
  return minterms / Ddk_DagSize(f);
}

// Flags the variables first and builds the cube afterwards, so the marks are gone before any node
// is created. A constant f yields TRUE. The result is unreferenced.
DdkNode* Ddk_Support(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return ddkInvalidArg(dd);
  int n = dd->size > dd->sizeZ ? dd->size : dd->sizeZ;
  int* support = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (support == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  memset(support, 0, sizeof(int) * (size_t)(n > 0 ? n : 1));
  supportStep(Ddk_Regular(f), support);
  ddkClearMarks(f);
  DdkNode* res = cubeFromFlags(dd, support, n);
  ddkFree(support);
  return res;
}

DdkNode* Ddk_VectorSupport(DdkManager* dd, DdkNode** F, int n) {
  int size = dd->size > dd->sizeZ ? dd->size : dd->sizeZ;
  int* support = (int*)ddkMalloc(sizeof(int) * (size_t)(size > 0 ? size : 1));
  if (support == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  memset(support, 0, sizeof(int) * (size_t)(size > 0 ? size : 1));
  for (int i = 0; i < n; i++) supportStep(Ddk_Regular(F[i]), support);
  // Clearing waits until all roots are walked, so nodes shared between them are visited once. A
  // root whose nodes were cleared through an earlier one stops at once.
  for (int i = 0; i < n; i++) ddkClearMarks(F[i]);
  DdkNode* res = dd->trueL;
  res->ref++;
  for (int j = size - 1; j >= 0; j--) {
    int i = j < dd->size ? dd->invperm[j] : j;
    if (!support[i]) continue;
    DdkNode* var = Ddk_bddIthVar(dd, i);
    DdkNode* tmp = var == nullptr ? nullptr : Ddk_bddAnd(dd, res, var);
    if (tmp == nullptr) {
      Ddk_RecursiveDeref(dd, res);
      ddkFree(support);
      return nullptr;
    }
    // Reference the new product before releasing the old one, as they can share nodes.
    Ddk_Ref(tmp);
    Ddk_RecursiveDeref(dd, res);
    res = tmp;
  }
  ddkFree(support);
  Ddk_Deref(res);
  return res;
}

int Ddk_ClassifySupport(DdkManager* dd, DdkNode* f, DdkNode* g, DdkNode** common, DdkNode** onlyF,
                        DdkNode** onlyG) {
  // On either failure path the three output pointers are left unwritten, so the caller must test
  // the return value before reading them.
  if (f == nullptr || g == nullptr) {
    dd->errorCode = DDK_INVALID_ARG;
    return 0;
  }
  int size = dd->size > dd->sizeZ ? dd->size : dd->sizeZ;
  size_t bytes = sizeof(int) * (size_t)(size > 0 ? size : 1);
  int* supportF = (int*)ddkMalloc(bytes);
  int* supportG = (int*)ddkMalloc(bytes);
  if (supportF == nullptr || supportG == nullptr) {
    ddkFree(supportF);
    ddkFree(supportG);
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  memset(supportF, 0, bytes);
  memset(supportG, 0, bytes);
  supportStep(Ddk_Regular(f), supportF);
  // Must happen before g is walked: nodes shared with f would still be marked, and their variables
  // would be missing from supportG.
  ddkClearMarks(f);
  supportStep(Ddk_Regular(g), supportG);
  ddkClearMarks(g);
  DdkNode* cubes[3] = {dd->trueL, dd->trueL, dd->trueL};  // common, onlyF, onlyG
  // All three slots start as the same TRUE leaf, which therefore gets three references, one for
  // each slot to release on its own.
  for (DdkNode* c : cubes) c->ref++;
  bool ok = true;
  for (int j = size - 1; j >= 0 && ok; j--) {
    int i = j < dd->size ? dd->invperm[j] : j;
    // Picks the slot: 0 for variables in both supports, 1 for f only, 2 for g only, -1 for
    // neither. For f = a*b and g = b*c this gives common = b, onlyF = a, onlyG = c.
    int which = supportF[i] && supportG[i] ? 0 : supportF[i] ? 1 : supportG[i] ? 2 : -1;
    if (which < 0) continue;
    DdkNode* var = Ddk_bddIthVar(dd, i);
    DdkNode* tmp = var == nullptr ? nullptr : Ddk_bddAnd(dd, cubes[which], var);
    if (tmp == nullptr) {
      ok = false;
      break;
    }
    Ddk_Ref(tmp);
    Ddk_RecursiveDeref(dd, cubes[which]);
    cubes[which] = tmp;
  }
  ddkFree(supportF);
  ddkFree(supportG);
  if (!ok) {
    for (DdkNode* c : cubes) Ddk_RecursiveDeref(dd, c);
    return 0;
  }
  // The cubes are returned without references, so the caller has to reference all three before
  // further operations on the manager.
  for (DdkNode* c : cubes) Ddk_Deref(c);
  *common = cubes[0];
  *onlyF = cubes[1];
  *onlyG = cubes[2];
  return 1;
}

// Conjoins from the last entry to the first, which is cheapest when the array runs from the top
// level down. The order does not change the result, repeated indices have no effect, and n = 0
// gives TRUE. The result is unreferenced.
DdkNode* Ddk_IndicesToCube(DdkManager* dd, int* array, int n) {
  DdkNode* cube = dd->trueL;
  cube->ref++;
  for (int i = n - 1; i >= 0; i--) {
    DdkNode* var = Ddk_bddIthVar(dd, array[i]);
    DdkNode* tmp = var == nullptr ? nullptr : Ddk_bddAnd(dd, var, cube);
    if (tmp == nullptr) {
      Ddk_RecursiveDeref(dd, cube);
      return nullptr;
    }
    Ddk_Ref(tmp);
    Ddk_RecursiveDeref(dd, cube);
    cube = tmp;
  }
  Ddk_Deref(cube);
  return cube;
}

// Returns 1 even when f has no minterm and nothing is printed; 0 means a null f or no memory for
// the path array.
int Ddk_PrintMinterm(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) {
    dd->errorCode = DDK_INVALID_ARG;
    return 0;
  }
  int* list = (int*)ddkMalloc(sizeof(int) * (size_t)(dd->size > 0 ? dd->size : 1));
  if (list == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  for (int i = 0; i < dd->size; i++) list[i] = 2;
  printMintermAux(dd, f, list);
  ddkFree(list);
  return 1;
}

DdkNode** ddkNodeArray(DdkNode* f, int* n) {
  DdkNode* F = Ddk_Regular(f);
  int size = dagInt(F);
  DdkNode** table = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(size > 0 ? size : 1));
  if (table == nullptr) {
    // dagInt has left the marks set and the second pass that would remove them will not run, so
    // they are cleared here.
    ddkClearMarks(F);
    return nullptr;
  }
  int i = 0;
  // Fills exactly the size entries counted above and clears the marks on the way. The caller owns
  // the table.
  ddkNodeArrayRecur(F, table, &i);
  *n = size;
  return table;
}

// Takes a snapshot of all nodes below f, children before parents, and hands out the first. The
// generator holds no reference to f, so the caller must keep f alive until the generator is freed.
DdkGen* Ddk_FirstNode(DdkManager* dd, DdkNode* f, DdkNode** node) {
  if (dd == nullptr || f == nullptr) return nullptr;
  DdkGen* gen = (DdkGen*)ddkMalloc(sizeof(DdkGen));
  if (gen == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  memset(gen, 0, sizeof(DdkGen));
  gen->manager = dd;
  // Tells Ddk_GenFree which members this generator owns; here that is only the stack.
  gen->type = 2;
  gen->status = 0;
  gen->sp = 0;
  int n = 0;
  gen->stack = ddkNodeArray(Ddk_Regular(f), &n);
  if (gen->stack == nullptr) {
    ddkFree(gen);
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  gen->nodes = n;
  if (n > 0) {
    gen->status = 1;
    gen->node = gen->stack[0];
    *node = gen->node;
  }
  return gen;
}

// sp serves as the cursor into the snapshot. At the end *node keeps its last value and the status
// drops to 0, so further calls return 0 as well.
int Ddk_NextNode(DdkGen* gen, DdkNode** node) {
  if (gen->status == 0) return 0;
  gen->sp++;
  if (gen->sp < gen->nodes) {
    gen->node = gen->stack[gen->sp];
    *node = gen->node;
    return 1;
  }
  gen->status = 0;
  return 0;
}

int Ddk_IsGenEmpty(DdkGen* gen) { return gen == nullptr || gen->status == 0 ? 1 : 0; }

// Frees what the generator's type owns, including the cube array handed out by Ddk_FirstCube,
// which must not be read afterwards. The return value is 0 in every case, so it says nothing about
// success.
int Ddk_GenFree(DdkGen* gen) {
  if (gen == nullptr) return 0;
  switch (gen->type) {
    case 0:
    case 3:
      ddkFree(gen->cube);
      ddkFree(gen->stack);
      break;
    case 1:
      ddkFree(gen->cube);
      // This type holds a reference to its current node, which has to go back to the manager.
      if (gen->node != nullptr) Ddk_RecursiveDeref(gen->manager, gen->node);
      break;
    case 2:
      ddkFree(gen->stack);
      break;
    default:
      break;
  }
  ddkFree(gen);
  return 0;
}

// ---- Cube generator --------------------------------------------------------------

namespace {

// Runs from step "descend else-first" on the current path; returns when a
// cube is found or the generator is exhausted.
void cubeSearch(DdkGen* gen, bool backtrackFirst) {
  DdkManager* dd = gen->manager;
  DdkNode* zero = Ddk_Not(dd->trueL);
  // False explores from the node on top of the stack, as for a fresh root; true first steps away
  // from the leaf where the previous cube ended.
  bool backtrack = backtrackFirst;
  for (;;) {
    if (!backtrack) {
      DdkNode* top = gen->stack[gen->sp - 1];
      DdkNode* treg = Ddk_Regular(top);
      while (!ddkIsConstant(treg)) {
        gen->cube[treg->index] = 0;
        // Entries on the stack carry the complement inherited from their parent, so the leaf
        // reached is the real value of the path and can be compared with zero directly.
        DdkNode* next = Ddk_NotCond(treg->elsep, Ddk_IsComplement(top));
        gen->stack[gen->sp++] = next;
        top = next;
        treg = Ddk_Regular(top);
      }
      if (top != zero && top != dd->background) {
        gen->status = 1;
        gen->value = (DdkLeaf)treg->thenp;
        return;
      }
    }
    backtrack = false;
    bool descended = false;
    while (gen->sp > 1) {
      DdkNode* h = gen->stack[gen->sp - 1];
      DdkNode* p = gen->stack[gen->sp - 2];
      DdkNode* preg = Ddk_Regular(p);
      DdkNode* pT = Ddk_NotCond(preg->thenp, Ddk_IsComplement(p));
      // An entry equal to its parent's then child means both branches are done, because the else
      // branch is tried first and a node's two children differ. The variable goes back to 2 and
      // the search moves up; otherwise the then child replaces the entry. For x0*x1 the search
      // meets zero at 0, then at 10, and stops at 11.
      if (h == pT) {
        gen->cube[preg->index] = 2;
        gen->sp--;
      } else {
        gen->cube[preg->index] = 1;
        gen->stack[gen->sp - 1] = pT;
        descended = true;
        break;
      }
    }
    // Only the root is left, so every path has been tried. Status 0 marks the generator as empty.
    if (!descended) {
      gen->status = 0;
      gen->sp = 0;
      return;
    }
  }
}

}  // namespace

// A non-null result does not mean a cube was found: for the zero function the generator comes back
// empty, with the cube all 2. Callers should test Ddk_IsGenEmpty. The array belongs to the
// generator and is overwritten by Ddk_NextCube.
DdkGen* Ddk_FirstCube(DdkManager* dd, DdkNode* f, int** cube, DdkLeaf* value) {
  if (dd == nullptr || f == nullptr) return nullptr;
  DdkGen* gen = (DdkGen*)ddkMalloc(sizeof(DdkGen));
  if (gen == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  memset(gen, 0, sizeof(DdkGen));
  gen->manager = dd;
  gen->type = 0;
  gen->status = 0;
  gen->value = (DdkLeaf)dd->falseL->thenp;
  int nvars = dd->size;
  gen->cube = (int*)ddkMalloc(sizeof(int) * (size_t)(nvars > 0 ? nvars : 1));
  // A path meets each variable at most once, so nvars nodes plus a leaf is the deepest the stack
  // can get.
  gen->stack = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * (size_t)(nvars + 1));
  if (gen->cube == nullptr || gen->stack == nullptr) {
    ddkFree(gen->cube);
    ddkFree(gen->stack);
    ddkFree(gen);
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  for (int i = 0; i < nvars; i++) gen->cube[i] = 2;
  gen->stack[0] = f;
  gen->sp = 1;
  cubeSearch(gen, false);
  *cube = gen->cube;
  *value = gen->value;
  return gen;
}

int Ddk_NextCube(DdkGen* gen, int** cube, DdkLeaf* value) {
  if (gen->status == 0) return 0;
  cubeSearch(gen, true);
  if (gen->status == 0) return 0;
  *cube = gen->cube;
  *value = gen->value;
  return 1;
}

// ---- Picking -----------------------------------------------------------------

int Ddk_PickAllTerms(DdkManager* dd, DdkNode* f, DdkNode** vars, int n, DdkNode** result) {
  if (result == nullptr) {
    fprintf(dd->err, "Ddk_PickAllTerms: result == NULL\n");
    return 1;
  }
  int method = 0;
  int wasOn = Ddk_ReorderingStatus(dd, &method);
  // The generator keeps bare node pointers of its current path while the loop below creates new
  // nodes. Reordering in between could change that path, so it stays off until the generator is
  // freed.
  if (wasOn) Ddk_AutodynDisable(dd);
  int* cube;
  DdkLeaf value;
  DdkGen* gen = Ddk_FirstCube(dd, f, &cube, &value);
  int status = 0;
  int count = 0;
  DdkNode* zero = Ddk_Not(dd->trueL);
  if (gen == nullptr) status = 1;
  while (status == 0 && !Ddk_IsGenEmpty(gen)) {
    int k = 0;
    // Each of the k listed variables absent from the cube doubles the terms, giving 2^k rows.
    // Variables of the cube that are not in vars are ignored.
    for (int j = 0; j < n; j++) k += cube[vars[j]->index] == 2;
    long m = 1L << k;
    int** matrix = (int**)ddkMalloc(sizeof(int*) * (size_t)(m + 1));
    if (matrix == nullptr) {
      fprintf(dd->err, "Ddk_PickAllTerms: Unable to allocate matrix[]\n");
      status = 1;
      break;
    }
    long rowsMade = 0;
    for (long r = 0; r <= m; r++) {
      matrix[r] = (int*)ddkMalloc(sizeof(int) * (size_t)(n + 1));
      if (matrix[r] == nullptr) {
        fprintf(dd->err, "Ddk_PickAllTerms: Unable to allocate matrix[%d][]\n", (int)r);
        status = 1;
        break;
      }
      rowsMade++;
    }
    int d = 0;
    for (int j = 0; j < n && status == 0; j++) {
      int entry = cube[vars[j]->index];
      if (entry == 1 || entry == 0) {
        for (long r = 0; r < m; r++) matrix[r][j] = entry;
      } else if (entry == 2) {
        d++;
        // The d-th absent variable alternates in blocks of 2^(d-1) rows, starting with 1. For two
        // absent variables the rows 0 to 3 read 1,0,1,0 for the first and 1,1,0,0 for the second,
        // so every combination occurs once.
        long block = 1L << (d - 1);
        for (long r = 0; r < m; r++) matrix[r][j] = ((r / block) % 2 == 0) ? 1 : 0;
      } else {
        fprintf(dd->err, "\nDdk_PickAllTerms: unexpected switch value %d\n", entry);
        status = 1;
      }
    }
    for (long r = 0; r < m && status == 0; r++) {
      DdkNode* term = dd->trueL;
      term->ref++;
      // result[count] follows term through each step, so the cleanup below can release the
      // unfinished term together with the finished ones. On success each entry keeps its
      // reference, owned by the caller, and result must have room for all terms.
      result[count] = term;
      for (int j = n - 1; j >= 0; j--) {
        int v = matrix[r][j];
        DdkNode* lit;
        if (v == 1) {
          lit = vars[j];
        } else if (v == 0) {
          lit = Ddk_Not(vars[j]);
        } else {
          fprintf(dd->err, "Ddk_PickAllTerms: unexpected switch value %d\n", v);
          status = 1;
          break;
        }
        DdkNode* tmp = Ddk_bddAnd(dd, term, lit);
        if (tmp == nullptr) {
          status = 1;
          break;
        }
        Ddk_Ref(tmp);
        Ddk_RecursiveDeref(dd, term);
        term = tmp;
        result[count] = term;
      }
      if (status != 0) {
        for (int c = 0; c <= count; c++) Ddk_RecursiveDeref(dd, result[c]);
        break;
      }
      count++;
    }
    for (long r = 0; r < rowsMade; r++) ddkFree(matrix[r]);
    ddkFree(matrix);
    if (status != 0) break;
    (void)Ddk_NextCube(gen, &cube, &value);
  }
  (void)zero;
  Ddk_GenFree(gen);
  if (wasOn) Ddk_AutodynEnable(dd, method);
  return status;
}

// Deterministic choice: fills string by variable index with 0, 1 or 2 for not constrained. Returns
// 0 for the zero function, which has no cube to pick.
int Ddk_bddPickOneCubeNR(DdkManager* dd, DdkNode* f, char* string) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  if (string == nullptr || f == nullptr || f == zero) return 0;
  for (int i = 0; i < dd->size; i++) string[i] = 2;
  if (f == one) return 1;
  DdkNode* node = f;
  for (;;) {
    DdkNode* N = Ddk_Regular(node);
    if (ddkIsConstant(N)) break;
    DdkNode* T = Ddk_NotCond(N->thenp, Ddk_IsComplement(node));
    DdkNode* E = Ddk_NotCond(N->elsep, Ddk_IsComplement(node));
    // A TRUE child ends the cube here, leaving the variables below unconstrained. The then side
    // wins if both tests could decide; failing that, the walk takes then unless it is zero.
    if (T == one || E == one) {
      string[N->index] = T == one ? 1 : 0;
      break;
    }
    if (T == zero) {
      string[N->index] = 0;
      node = E;
    } else {
      string[N->index] = 1;
      node = T;
    }
  }
  return 1;
}

// Random counterpart of the function above. f must be a BDD, since the walk ends only at the TRUE
// leaf. Where one child is zero the other is forced, so it cannot run into zero; otherwise bit 13
// of a random draw decides.
int Ddk_bddPickOneCube(DdkManager* dd, DdkNode* f, char* string) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  if (string == nullptr || f == nullptr || f == zero) return 0;
  for (int i = 0; i < dd->size; i++) string[i] = 2;
  DdkNode* node = f;
  while (node != one) {
    DdkNode* N = Ddk_Regular(node);
    DdkNode* T = Ddk_NotCond(N->thenp, Ddk_IsComplement(node));
    DdkNode* E = Ddk_NotCond(N->elsep, Ddk_IsComplement(node));
    if (T == zero) {
      string[N->index] = 0;
      node = E;
    } else if (E == zero) {
      string[N->index] = 1;
      node = T;
    } else {
      int bit = (int)((Ddk_Random() & 0x2000) >> 13);
      string[N->index] = (char)bit;
      node = bit ? T : E;
    }
  }
  return 1;
}

namespace {

// The minterm over vars[0..n) whose literal for vars[i] is the value
// string[indices[i]] (1 positive, else negative), referenced; null when the
// manager runs out of memory. The literals are conjoined from the lowest
// level up, so each one lands above what is built and adds a single node:
// conjoining from the top down would walk the whole partial cube at every
// step, quadratic in the number of variables.
DdkNode* mintermOfString(DdkManager* dd, DdkNode** vars, const int* indices, int n, const char* string) {
  std::vector<int> order((size_t)(n > 0 ? n : 0));
  for (int i = 0; i < n; i++) order[(size_t)i] = i;
  // Sorting affects only the cost. If a conjunction triggers reordering, the remaining literals
  // still give the same product.
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return dd->perm[indices[a]] > dd->perm[indices[b]]; });
  DdkNode* m = dd->trueL;
  m->ref++;
  for (int i : order) {
    DdkNode* tmp = Ddk_bddAnd(dd, Ddk_NotCond(vars[i], string[indices[i]] != 1), m);
    if (tmp == nullptr) {
      Ddk_RecursiveDeref(dd, m);
      return nullptr;
    }
    Ddk_Ref(tmp);
    Ddk_RecursiveDeref(dd, m);
    m = tmp;
  }
  return m;
}

}  // namespace

DdkNode* Ddk_bddPickOneMintermNR(DdkManager* dd, DdkNode* f, DdkNode** vars, int n) {
  char* string = (char*)ddkMalloc((size_t)(dd->size > 0 ? dd->size : 1));
  int* indices = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (string == nullptr || indices == nullptr) {
    ddkFree(string);
    ddkFree(indices);
    return nullptr;
  }
  for (int i = 0; i < n; i++) indices[i] = (int)vars[i]->index;
  DdkNode* result = nullptr;
  if (Ddk_bddPickOneCubeNR(dd, f, string)) {
    for (int i = 0; i < n; i++) {
      // Unconstrained variables become negative literals, which keeps the choice deterministic.
      if (string[indices[i]] == 2) string[indices[i]] = 0;
    }
    DdkNode* m = mintermOfString(dd, vars, indices, n, string);
    // The minterm can fall outside f when f depends on variables not in vars. For f = x0*x1 and
    // vars = {x0} it would be x0, which does not imply f, so null is returned.
    if (m != nullptr && !Ddk_bddLeq(dd, m, f)) {
      Ddk_RecursiveDeref(dd, m);
    } else if (m != nullptr) {
      Ddk_Deref(m);
      result = m;
    }
  }
  ddkFree(string);
  ddkFree(indices);
  return result;
}

// Free variables get random values and the result is not compared with f, so vars must cover the
// support of f for the minterm to imply it. The result is unreferenced.
DdkNode* Ddk_bddPickOneMinterm(DdkManager* dd, DdkNode* f, DdkNode** vars, int n) {
  char* string = (char*)ddkMalloc((size_t)(dd->size > 0 ? dd->size : 1));
  int* indices = (int*)ddkMalloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
  if (string == nullptr || indices == nullptr) {
    ddkFree(string);
    ddkFree(indices);
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  for (int i = 0; i < n; i++) indices[i] = (int)vars[i]->index;
  DdkNode* result = nullptr;
  if (Ddk_bddPickOneCube(dd, f, string)) {
    for (int i = 0; i < n; i++) {
      if (string[indices[i]] == 2) string[indices[i]] = (char)((Ddk_Random() & 0x20) >> 5);
    }
    DdkNode* m = mintermOfString(dd, vars, indices, n, string);
    if (m != nullptr) {
      Ddk_Deref(m);
      result = m;
    }
  }
  ddkFree(string);
  ddkFree(indices);
  return result;
}

void Ddk_Srandom(long seed) {
  // Zero is a fixed point of the multiplication below and would yield zeros forever, so it is
  // replaced by 1. Negative seeds act like their absolute value.
  long long s = seed < 0 ? -(long long)seed : seed == 0 ? 1 : seed;
  rand2 = s;
  for (int i = 0; i < 75; i++) {
    // Computes 40014 * s modulo 2147483563 without the full product, using 2147483563 = 40014 *
    // 53668 + 12211. A negative difference is brought back by adding the modulus once.
    s = 40014 * (s % 53668) - 12211 * (s / 53668);
    if (s < 0) s += 2147483563;
    // Of the 75 steps the last 11 wrap around and overwrite entries 0 to 10.
    shuffleTable[i % 64] = s;
  }
  rand1 = s;
  shuffleSelect = shuffleTable[1];
}

long Ddk_Random(void) {
  // Zero means not yet seeded. The first draw then seeds with 1, so a program that does not seed
  // gets the same sequence on every run.
  if (rand1 == 0) Ddk_Srandom(1);
  rand1 = 40014 * (rand1 % 53668) - 12211 * (rand1 / 53668);
  if (rand1 < 0) rand1 += 2147483563;
  rand2 = 40692 * (rand2 % 52774) - 3791 * (rand2 / 52774);
  if (rand2 < 0) rand2 += 2147483399;
  // The previous output selects the slot. Its largest value, 2147483562, divided by 33554431 gives
  // 63, so the index stays inside the table.
  long long i = shuffleSelect / 33554431;
  shuffleSelect = shuffleTable[i] - rand2;
  shuffleTable[i] = rand1;
  // Brings the difference back into 1 to 2147483562, so the function returns 0 to 2147483561.
  if (shuffleSelect <= 0) shuffleSelect += 2147483562;
  return (long)(shuffleSelect - 1);
}

// ---- Cube difference, deepest variable, miscellany ---------------------------

DdkNode* ddk_bddCubeDiffRecur(DdkManager* dd, DdkNode* f, DdkNode* g) {
  DdkNode* one = dd->trueL;
  DdkNode* zero = Ddk_Not(one);
  // Zero is not a cube, so it is reported through the fatal error callback, if one is set, and
  // through the error code.
  if (f == zero || g == zero) {
    if (dd->fatalError != nullptr)
      dd->fatalError(dd, dd->err, "ddk_bddCubeDiff: f == FALSE || g == FALSE", dd->userData);
    dd->errorCode = DDK_INVALID_ARG;
    return nullptr;
  }
  for (;;) {
    if (f == one) return f;
    unsigned lf = ddkLevel(dd, f);
    unsigned lg = ddkLevel(dd, g);
    // A variable only in f is kept, one in both is dropped, and one only in g is skipped. With
    // order a, b, c, d, f = a*b*c and g = b*d give a*c. Following then edges alone is enough
    // because the else child in a positive cube is zero.
    if (lf < lg) {
      DdkNode* r = ddk_bddCubeDiffRecur(dd, f->thenp, g);
      if (r == nullptr) return nullptr;
      if (r == zero) return r;
      // The partial result is held only while the node above it is made, as that call may fail or
      // reclaim unreferenced nodes.
      r->ref++;
      DdkNode* res = ddkUniqueInter(dd, (int)f->index, r, zero);
      if (res == nullptr) {
        Ddk_IterDerefBdd(dd, r);
        return nullptr;
      }
      r->ref--;
      return res;
    }
    if (lf == lg) {
      f = f->thenp;
      g = g->thenp;
    } else {
      g = g->thenp;
    }
  }
}

DdkNode* Ddk_bddCubeDiff(DdkManager* dd, DdkNode* f, DdkNode* g) {
  if (f == nullptr || g == nullptr) return ddkInvalidArg(dd);
  if (!ddkIsPositiveCube(dd, f)) {
    fprintf(dd->err, "Error: (arg_1) Can only abstract positive cubes\n");
    return nullptr;
  }
  if (!ddkIsPositiveCube(dd, g)) {
    fprintf(dd->err, "Error: (arg_2) Can only abstract positive cubes\n");
    return nullptr;
  }
  DdkNode* res;
  // A reordering during the recursion abandons the attempt, so it is repeated under the new order.
  // The result is unreferenced.
  do {
    dd->reordered = 0;
    res = ddk_bddCubeDiffRecur(dd, f, g);
  } while (dd->reordered == 1);
  return res;
}

int Ddk_BddGetLowestVar(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) {
    dd->errorCode = DDK_INVALID_ARG;
    return -1;
  }
  // Starting at level 0 means a constant f, which has no variables, also yields the variable at
  // level 0.
  int level = 0;
  lowestVarRecur(dd, Ddk_Regular(f), &level);
  ddkClearMarks(f);
  return Ddk_ReadInvPerm(dd, level);
}

// Mean address distance between a node and the nodes it points to: its two children and its
// successor in the hash chain. Marks must be clear, since they live in the chain links followed
// here.
double Ddk_AverageDistance(DdkManager* dd) {
  if (dd->size == 0) return 0.0;
  double total = 0;
  double count = 0;
  auto dist = [](const void* a, const void* b) {
    // The addresses become integers first, because subtracting pointers into different arrays is
    // undefined.
    long long d = (long long)(uintptr_t)a - (long long)(uintptr_t)b;
    return (double)(d < 0 ? -d : d);
  };
  for (int i = 0; i < dd->size; i++) {
    DdkSubtable* st = &dd->subtables[i];
    for (unsigned j = 0; j < st->slots; j++) {
      for (DdkNode* p = st->nodelist[j]; p != &dd->sentinel; p = p->next) {
        total += dist(p, p->thenp) + dist(p, Ddk_Regular(p->elsep));
        count += 2;
        if (p->next != &dd->sentinel) {
          total += dist(p, p->next);
          count++;
        }
      }
    }
  }
  for (unsigned j = 0; j < dd->constants.slots; j++) {
    // Chains of constants end in null, unlike the variable subtables, whose chains end at the
    // sentinel.
    for (DdkNode* p = dd->constants.nodelist[j]; p != nullptr; p = p->next) {
      if (p->next != nullptr) {
        total += dist(p, p->next);
        count++;
      }
    }
  }
  return count > 0 ? total / count : 0.0;
}

void Ddk_PrintVersion(FILE* fp) { fprintf(fp, "%s\n", "1.0"); }

// ---- Debug listing ------------------------------------------------------------

namespace {

// Node identifiers in the listing: the address divided by 32.
unsigned long debugId(const DdkNode* n) { return (unsigned long)((uintptr_t)n / 32); }
char bangOf(DdkNode* h) { return Ddk_IsComplement(h) ? '!' : ' '; }

// A leaf's value in the listing: the address of its expression as a number.
double leafNumber(DdkNode* leaf) { return (double)(uintptr_t)leaf->thenp; }

// One line per node met for the first time, then its children; a leaf has a
// line of its own only as the listed function itself.
bool debugListing(DdkManager* dd, DdkNode* f, DdkPtrMap<char>& seen) {
  DdkNode* g = Ddk_Regular(f);
  if (ddkIsConstant(g)) {
    fprintf(dd->out, "ID = %c0x%lx\tvalue = %-9g\n", bangOf(f), debugId(g), leafNumber(g));
    return true;
  }
  // The table is keyed by the regular pointer, so a node reached both plain and complemented is
  // listed once. Children are passed on regular as well, so only the listed root can show '!'
  // beside its ID; complemented else edges show it in the E column.
  if (seen.find(g) != nullptr) return true;
  if (!seen.insert(g, 1)) return false;
  fprintf(dd->out, "ID = %c0x%lx\tindex = %d\t", bangOf(f), debugId(g), (int)g->index);
  DdkNode* T = g->thenp;
  if (ddkIsConstant(T)) {
    fprintf(dd->out, "T = %-9g\t", leafNumber(T));
  } else {
    fprintf(dd->out, "T = 0x%lx\t", debugId(T));
  }
  DdkNode* E = g->elsep;
  DdkNode* N = Ddk_Regular(E);
  if (ddkIsConstant(N)) {
    fprintf(dd->out, "E = %c%-9g\n", bangOf(E), leafNumber(N));
  } else {
    fprintf(dd->out, "E = %c0x%lx\n", bangOf(E), debugId(N));
  }
  // Else before then, and leaves are skipped since their values already stand on the parent's
  // line. False travels up when the table cannot grow.
  if (!ddkIsConstant(N) && !debugListing(dd, N, seen)) return false;
  if (!ddkIsConstant(T) && !debugListing(dd, T, seen)) return false;
  return true;
}

}  // namespace

// Returns 1 after a complete listing and 0 for a null f or when memory runs out, in which case
// part of the listing may already be printed.
int ddkP(DdkManager* dd, DdkNode* f) {
  if (f == nullptr) return 0;
  DdkPtrMap<char> seen;
  if (!seen.init(64)) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  bool ok = debugListing(dd, f, seen);
  seen.quit();
  if (!ok) {
    dd->errorCode = DDK_MEMORY_OUT;
    return 0;
  }
  return 1;
}

// ---- Minterm strings and cube arrays ------------------------------------------

namespace {

// Growing text buffer that stays null-terminated after each successful append. Once an allocation
// fails, later appends do nothing, so the user checks ok once at the end. There is no destructor:
// whoever holds the object must free buf or pass it on.
struct Text {
  char* buf = nullptr;
  size_t len = 0, cap = 0;
  bool ok = true;
  void append(const char* s, size_t n) {
    if (!ok) return;
    // The extra byte is for the terminator. With len = 250 and n = 10 the need is 261, so a
    // capacity of 256 doubles to 512.
    if (len + n + 1 > cap) {
      size_t ncap = cap == 0 ? 256 : cap;
      while (ncap < len + n + 1) ncap *= 2;
      // The result goes to a separate pointer so that buf still refers to the old block, and can
      // be freed, if the growth fails.
      char* nb = (char*)ddkRealloc(buf, ncap);
      if (nb == nullptr) {
        ok = false;
        return;
      }
      buf = nb;
      cap = ncap;
    }
    memcpy(buf + len, s, n);
    len += n;
    buf[len] = '\0';
  }
};

void mintermStringAux(DdkManager* dd, DdkNode* node, int* list, Text& out) {
  DdkNode* N = Ddk_Regular(node);
  if (ddkIsConstant(N)) {
    if (isZeroLeaf(dd, node)) return;
    for (int i = 0; i < dd->size; i++) out.append(list[i] == 0 ? "0" : list[i] == 1 ? "1" : "-", 1);
    out.append(" ", 1);
    if (dd->renderLeaf != nullptr) {
      char* s = dd->renderLeaf(dd, (DdkLeaf)N->thenp, dd->userData);
      // A callback that returns null leaves the value blank, but the line is still written.
      if (s != nullptr) {
        out.append(s, strlen(s));
        ddkFree(s);
      }
    }
    out.append("\n", 1);
    return;
  }
  DdkNode* T = Ddk_NotCond(N->thenp, node != N);
  DdkNode* E = Ddk_NotCond(N->elsep, node != N);
  list[N->index] = 0;
  mintermStringAux(dd, E, list, out);
  list[N->index] = 1;
  mintermStringAux(dd, T, list, out);
  list[N->index] = 2;
}

}  // namespace

// The text Ddk_PrintMinterm would print, one line per path to a non-zero
// leaf, with leaves rendered by the render-leaf callback (whose text is
// released with the package's allocator). The caller frees the result with
// the package's free; *status is 1 on success, 0 on failure (null result).
char* Ddk_PrintMintermString(DdkManager* dd, DdkNode* f, int* status) {
  // Set to failure first, so every early return below already reports it.
  if (status != nullptr) *status = 0;
  if (f == nullptr) return (char*)(void*)ddkInvalidArg(dd);
  int* list = (int*)ddkMalloc(sizeof(int) * (size_t)(dd->size > 0 ? dd->size : 1));
  if (list == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  for (int i = 0; i < dd->size; i++) list[i] = 2;
  Text out;
  // A zero-length append still allocates the buffer, so a function without minterms gives an empty
  // string rather than the null that means failure.
  out.append("", 0);
  mintermStringAux(dd, f, list, out);
  ddkFree(list);
  if (!out.ok) {
    ddkFree(out.buf);
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  if (status != nullptr) *status = 1;
  return out.buf;
}

// The BDD cube of a cube array (one entry per variable index: 0 negative
// literal, 1 positive literal, 2 absent), or null.
DdkNode* Ddk_CubeArrayToBdd(DdkManager* dd, int* array) {
  if (array == nullptr) return ddkInvalidArg(dd);
  DdkNode* cube = dd->trueL;
  Ddk_Ref(cube);
  // Works from the deepest level up, so each literal lands above the cube built so far. Any entry
  // other than 0 or 1 counts as absent, and an array without literals gives TRUE.
  for (int level = dd->size - 1; level >= 0; level--) {
    int i = dd->invperm[level];
    if (array[i] != 0 && array[i] != 1) continue;
    DdkNode* r = Ddk_bddAnd(dd, cube, Ddk_NotCond(dd->vars[i], array[i] == 0));
    if (r == nullptr) {
      Ddk_IterDerefBdd(dd, cube);
      return nullptr;
    }
    Ddk_Ref(r);
    Ddk_IterDerefBdd(dd, cube);
    cube = r;
  }
  Ddk_Deref(cube);
  return cube;
}

// Fills array (one entry per variable index) from a BDD cube: 1 and the
// literals, or 0 when cube is not a cube (zero included).
int Ddk_BddToCubeArray(DdkManager* dd, DdkNode* cube, int* array) {
  // Follows the one nonzero branch at each node. For !x0*x1 the then child of x0 is zero, so
  // array[0] = 0; the else child of x1 is zero, so array[1] = 1, and the walk ends at TRUE.
  if (cube == nullptr || array == nullptr) return 0;
  DdkNode* zero = Ddk_Not(dd->trueL);
  for (int i = 0; i < dd->size; i++) array[i] = 2;
  while (!Ddk_IsConstant(cube)) {
    DdkNode* N = Ddk_Regular(cube);
    DdkNode* T = Ddk_NotCond(N->thenp, cube != N);
    DdkNode* E = Ddk_NotCond(N->elsep, cube != N);
    if (E == zero) {
      array[N->index] = 1;
      cube = T;
    } else if (T == zero) {
      array[N->index] = 0;
      cube = E;
    } else {
      // Two nonzero branches mean more than one path, so this is no cube. The array keeps the
      // entries written so far and should be ignored.
      return 0;
    }
  }
  return cube == dd->trueL;
}
