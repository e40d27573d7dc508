// BDD arrays: the slots live in an array_t of bdd_handle; slots beyond the
// element count may hold stale references, released when the slot is
// reused or the array destroyed. Cofactors read the children of an
// element's top node, complemented when the element is a complemented edge.
#include "kavri/core/qe/utils/BddArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

// Represents a conjunction as separate BDDs and works on it one element at a time, conjoining them
// only on request. Insertion is the single way in: it takes a reference, fills the slot at the
// element count and lowers the recorded level, by which the zero test picks the elements to
// examine. Filled slots form an unbroken run from slot 0, live ones first and stale ones after, so
// a scan can stop at the first null. The stack hands out preallocated arrays by moving an index
// and keeps ownership of them.
struct BddArray_TAG {
  DDMgr_ptr dd;
  array_t* slots;  // bdd_handle
  int level;
  int index;
  unsigned count;
};

struct BddArrayStack_TAG {
  array_t* arrays;  // BddArray_ptr
  int top;
};

namespace {

const int kConstLevel = 0x7fffffff;

int level_of(DDMgr_ptr dd, bdd_handle f) { return bdd_readperm(dd, f); }

bdd_handle slot(BddArray_ptr self, int i)
{
  return i < array_count(self->slots) ? array_fetch(bdd_handle, self->slots, i) : nullptr;
}

// Only the bookkeeping goes back to empty. The slots keep their references, and a later insert
// releases each one as it reuses the slot.
void reset(BddArray_ptr self)
{
  self->count = 0;
  self->level = kConstLevel;
  self->index = kConstLevel;
}

// The then (else) child of f's top node as a function: complemented when f
// is a complemented edge. No new reference.
bdd_handle child(DDMgr_ptr dd, bdd_handle f, bool then_side)
{
  bdd_handle c = then_side ? bdd_then(dd, f) : bdd_else(dd, f);
  // The complement mark is the lowest bit of the node pointer. With f = NOT g and c the child of
  // g, the XOR gives NOT c; a child already complemented becomes plain.
  return bdd_iscomplement(dd, f) ? (bdd_handle)((uintptr_t)c ^ 1u) : c;
}

// dest must be a different array, since inserting raises the count that bounds the loop. With x at
// the level and elements x AND y and NOT x OR z, the then side appends y and z; on the else side x
// AND y turns FALSE, so dest ends as the single element FALSE.
int cofactor(BddArray_ptr self, BddArray_ptr dest, int level, bool then_side)
{
  DDMgr_ptr dd = self->dd;
  const unsigned before = dest->count;
  for (unsigned i = 0; i < self->count; ++i) {
    bdd_handle e = slot(self, (int)i);
    if (e == nullptr) break;
    // Only a cofactor that turns FALSE makes the whole conjunction FALSE
    // here; an element off the level goes over unchanged.
    if (bdd_isleaf(e) || level_of(dd, e) != level) {
      if (!bdd_is_true(dd, e)) BddArray_insert(dest, e);
      continue;
    }
    bdd_handle c = child(dd, e, then_side);
    if (bdd_is_false(dd, c)) {
      // Everything already in dest is dropped, including what the caller had put there: conjoined
      // with FALSE it adds nothing.
      reset(dest);
      bdd_handle f = bdd_false(dd);
      BddArray_insert(dest, f);
      bdd_free(dd, f);
      return (int)dest->count;
    }
    if (!bdd_is_true(dd, c)) BddArray_insert(dest, c);
  }
  if (dest->count == before) {
    reset(dest);
    bdd_handle t = bdd_true(dd);
    BddArray_insert(dest, t);
    bdd_free(dd, t);
  }
  return (int)dest->count;
}

// Applies one element's constraint on the variable topping it to the set of
// allowed values (bit 1 true, bit 2 false); false when the set empties.
bool restrict_values(DDMgr_ptr dd, bdd_handle e, int* allowed)
{
  bdd_handle t = child(dd, e, true);
  bdd_handle f = child(dd, e, false);
  // Element x has a FALSE else child and leaves only bit 1; NOT x leaves only bit 2. Together they
  // take allowed from 3 to 1 to 0, a contradiction. An element such as x OR y rules nothing out.
  if (bdd_is_false(dd, t) && !bdd_is_false(dd, f)) *allowed &= 2;
  else if (bdd_is_false(dd, f) && !bdd_is_false(dd, t)) *allowed &= 1;
  return *allowed != 0;
}

void collect_conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  if (e != nullptr && node_get_type(e) == AND) {
    collect_conjuncts(car(e), out);
    collect_conjuncts(cdr(e), out);
  } else {
    out.push_back(e);
  }
}

// qsort gives its comparator no context argument, so the manager reaches it through this variable,
// which must be set before each sort.
DDMgr_ptr g_sort_dd = nullptr;

// Orders the deepest level first: levels 2, 5, 3 become 5, 3, 2.
int compare_by_level(const void* a, const void* b)
{
  const int la = level_of(g_sort_dd, *(bdd_handle const*)a);
  const int lb = level_of(g_sort_dd, *(bdd_handle const*)b);
  return la > lb ? -1 : (la < lb ? 1 : 0);
}

void print_header(int i, FILE* file) { fprintf(file, "BDD at index %d : ", i); }

}  // namespace

BddArray_ptr BddArray_create(DDMgr_ptr dd, int capacity)
{
  auto self = new BddArray_TAG;
  self->dd = dd;
  self->slots = array_alloc(bdd_handle, capacity > 0 ? capacity : 1);
  for (int i = 0; i < capacity; ++i) array_insert(bdd_handle, self->slots, i, (bdd_handle) nullptr);
  reset(self);
  return self;
}

// For (a AND TRUE) AND (b OR c) three conjuncts are collected and two elements stored, a and b OR
// c. A FALSE conjunct is kept as an element.
BddArray_ptr BddArray_create_from_expr(BddEnc_ptr enc, node_ptr expr)
{
  std::vector<node_ptr> conjuncts;
  collect_conjuncts(expr, conjuncts);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  BddArray_ptr self = BddArray_create(dd, (int)conjuncts.size());
  for (node_ptr c : conjuncts) {
    bdd_handle b = BddEnc_expr_to_bdd(enc, c, nullptr);
    if (!bdd_is_true(dd, b)) BddArray_insert(self, b);
    bdd_free(dd, b);
  }
  if (self->count == 0) {
    bdd_handle t = bdd_true(dd);
    BddArray_insert(self, t);
    bdd_free(dd, t);
  }
  return self;
}

// Scans the slots rather than the live count, so that references left behind by a reset are
// released too.
void BddArray_destroy(BddArray_ptr self)
{
  for (int i = 0; i < array_count(self->slots); ++i) {
    bdd_handle e = array_fetch(bdd_handle, self->slots, i);
    if (e == nullptr) break;
    bdd_free(self->dd, e);
  }
  array_free(self->slots);
  delete self;
}

void BddArray_clear(BddArray_ptr self)
{
  for (int i = 0; i < array_count(self->slots); ++i) {
    bdd_handle e = array_fetch(bdd_handle, self->slots, i);
    if (e == nullptr) break;
    bdd_free(self->dd, e);
    // Without the null, a later insert or destroy would release the same reference again.
    array_insert(bdd_handle, self->slots, i, (bdd_handle) nullptr);
  }
  reset(self);
}

// The caller keeps its own reference to bdd. Level and index are separate minima and may come from
// different elements: level 0 with index 5 and level 3 with index 2 give level 0 and index 2.
void BddArray_insert(BddArray_ptr self, bdd_handle bdd)
{
  const int i = (int)self->count;
  bdd_handle stale = slot(self, i);
  if (stale != nullptr) bdd_free(self->dd, stale);
  array_insert(bdd_handle, self->slots, i, bdd_dup(bdd));
  self->count++;
  const int level = level_of(self->dd, bdd);
  if (level < self->level) self->level = level;
  const int index = bdd_isleaf(bdd) ? kConstLevel : bdd_index(self->dd, bdd);
  if (index < self->index) self->index = index;
}

int BddArray_level(BddArray_ptr self) { return self->level; }
int BddArray_index(BddArray_ptr self) { return self->index; }
unsigned BddArray_get_size(BddArray_ptr self) { return self->count; }
DDMgr_ptr BddArray_get_dd(BddArray_ptr self) { return self->dd; }

// i must be below the element count; a slot past it can hold a stale BDD or null.
bdd_handle BddArray_get_element_at_index(BddArray_ptr self, int i)
{
  return array_fetch(bdd_handle, self->slots, i);
}

int BddArray_then_at_level(BddArray_ptr self, BddArray_ptr dest, int level)
{
  return cofactor(self, dest, level, true);
}

int BddArray_else_at_level(BddArray_ptr self, BddArray_ptr dest, int level)
{
  return cofactor(self, dest, level, false);
}

// Returning 1 proves the conjunction FALSE; 0 does not prove the opposite. Apart from constants,
// only elements topped at the array's smallest level are examined, so x AND y with x AND NOT y
// gives 0: both require x to be true, and the clash on y goes unseen.
int BddArray_any_zero(BddArray_ptr self)
{
  DDMgr_ptr dd = self->dd;
  int allowed = 3;
  for (unsigned i = 0; i < self->count; ++i) {
    bdd_handle e = slot(self, (int)i);
    if (e == nullptr) break;
    if (bdd_is_false(dd, e)) return 1;
    if (bdd_isleaf(e) || level_of(dd, e) != self->level) continue;
    if (!restrict_values(dd, e, &allowed)) return 1;
  }
  return 0;
}

int BddArray_all_one(BddArray_ptr self)
{
  for (unsigned i = 0; i < self->count; ++i) {
    bdd_handle e = slot(self, (int)i);
    if (e == nullptr) break;
    if (!bdd_is_true(self->dd, e)) return 0;
  }
  return 1;
}

// Matches elements by variable index, not level. If no element is topped by the variable the
// answer stays 3, even if it occurs deeper in some element.
int BddArray_get_value(BddArray_ptr self, bdd_handle var)
{
  DDMgr_ptr dd = self->dd;
  const int index = bdd_index(dd, var);
  int allowed = 3;
  for (unsigned i = 0; i < self->count; ++i) {
    bdd_handle e = slot(self, (int)i);
    if (e == nullptr) break;
    if (bdd_isleaf(e) || bdd_index(dd, e) != index) continue;
    if (!restrict_values(dd, e, &allowed)) return 0;
  }
  return allowed;
}

bdd_handle BddArray_get_monolithicbdd(BddArray_ptr self)
{
  DDMgr_ptr dd = self->dd;
  bdd_handle r = bdd_true(dd);
  for (unsigned i = 0; i < self->count; ++i) {
    bdd_handle e = slot(self, (int)i);
    if (e == nullptr) break;
    if (bdd_is_false(dd, e)) {
      bdd_free(dd, r);
      return bdd_false(dd);
    }
    if (!bdd_is_true(dd, e)) bdd_and_accumulate(dd, &r, e);
  }
  return r;
}

// Conjoining the support cubes yields their union: x AND y with y AND z gives x AND y AND z. A
// FALSE element makes the result FALSE rather than a cube.
bdd_handle BddArray_get_supportbdd(BddArray_ptr self)
{
  DDMgr_ptr dd = self->dd;
  bdd_handle r = bdd_true(dd);
  for (unsigned i = 0; i < self->count; ++i) {
    bdd_handle e = slot(self, (int)i);
    if (e == nullptr) break;
    if (bdd_is_false(dd, e)) {
      bdd_free(dd, r);
      return bdd_false(dd);
    }
    if (bdd_is_true(dd, e)) continue;
    bdd_handle s = bdd_support(dd, e);
    bdd_and_accumulate(dd, &r, s);
    bdd_free(dd, s);
  }
  return r;
}

// Returns a new array, owned by the caller, with small elements merged. With threshold 10 and
// sizes 4, 30 and 8, the 4 waits in acc, the 30 goes over as it is, and the 8 is conjoined with
// the 4 and stored last. A merged BDD can exceed the threshold, because its size is tested after
// the conjunction.
BddArray_ptr BddArray_apply_threshold(BddArray_ptr self, int threshold)
{
  DDMgr_ptr dd = self->dd;
  BddArray_ptr result = BddArray_create(dd, 1);
  if (self->count == 0) return result;
  bdd_handle acc = bdd_true(dd);
  for (unsigned i = 0; i < self->count; ++i) {
    bdd_handle e = slot(self, (int)i);
    if (bdd_size(dd, e) > threshold) {
      BddArray_insert(result, e);
    } else {
      bdd_and_accumulate(dd, &acc, e);
    }
    const bool last = i + 1 == self->count;
    if (last || bdd_size(dd, acc) > threshold) {
      if (!bdd_is_true(dd, acc)) BddArray_insert(result, acc);
      bdd_free(dd, acc);
      acc = last ? nullptr : bdd_true(dd);
    }
  }
  if (acc != nullptr) bdd_free(dd, acc);
  return result;
}

void BddArray_sort_by_level(BddArray_ptr self)
{
  if (self->count < 2) return;
  g_sort_dd = self->dd;
  qsort(array_data(bdd_handle, self->slots), self->count, sizeof(bdd_handle), compare_by_level);
}

BddArrayIter BddArray_gen_iter(BddArray_ptr) { return 0; }
bool BddArray_iter_is_end(BddArray_ptr self, BddArrayIter it) { return it >= (int)self->count; }
BddArrayIter BddArray_iter_next(BddArrayIter it) { return it + 1; }
bdd_handle BddArray_iter_get_element(BddArray_ptr self, BddArrayIter it) { return BddArray_get_element_at_index(self, it); }
bool BddArray_iter_is_last(BddArray_ptr self, BddArrayIter it) { return it + 1 == (int)self->count; }
bool BddArray_iter_is_first(BddArray_ptr self, BddArrayIter it) { return self->count > 0 && it == 0; }

void BddArray_print_minterm_at_index(BddArray_ptr self, void*, int index, FILE* file)
{
  print_header(index, file);
  fprintf(file, "\n");
  fflush(file);
  dd_printminterm(self->dd, BddArray_get_element_at_index(self, index));
  fprintf(file, "\n");
}

void BddArray_print_minterms(BddArray_ptr self, void* ignored, FILE* file)
{
  for (unsigned i = 0; i < self->count; ++i) BddArray_print_minterm_at_index(self, ignored, (int)i, file);
}

void BddArray_print_wff_at_index(BddArray_ptr self, BddEnc_ptr enc, int index, FILE* file)
{
  TarvoEnv_ptr env = DDMgr_get_environment(self->dd);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  print_header(index, file);
  fprintf(file, "\n");
  print_node(printer, file, BddEnc_bdd_to_expr(enc, BddArray_get_element_at_index(self, index)));
  fprintf(file, "\n");
}

void BddArray_print_wffs(BddArray_ptr self, BddEnc_ptr enc, FILE* file)
{
  for (unsigned i = 0; i < self->count; ++i) BddArray_print_wff_at_index(self, enc, (int)i, file);
}

void BddArray_print_sizes(BddArray_ptr self, void*, FILE* file)
{
  fprintf(file, "[[ (%2d) : ", (int)self->count);
  for (unsigned i = 0; i < self->count; ++i) fprintf(file, "%3d;", bdd_size(self->dd, slot(self, (int)i)));
  fprintf(file, "]]\n");
}

BddArrayStack_ptr BddArrayStack_create(DDMgr_ptr dd, int depth, int capacity)
{
  auto self = new BddArrayStack_TAG;
  self->arrays = array_alloc(BddArray_ptr, depth > 0 ? depth : 1);
  for (int i = 0; i < depth; ++i) array_insert_last(BddArray_ptr, self->arrays, BddArray_create(dd, capacity));
  self->top = 0;
  return self;
}

// At most depth - 1 pushes may be outstanding, because array 0 is already the top before the first
// push. The array exposed is not emptied and may hold elements from earlier use until it is
// cleared.
void BddArrayStack_push(BddArrayStack_ptr self) { self->top++; }
BddArray_ptr BddArrayStack_top(BddArrayStack_ptr self) { return array_fetch(BddArray_ptr, self->arrays, self->top); }

// The returned array still belongs to the pool and must not be destroyed by the caller.
BddArray_ptr BddArrayStack_pop(BddArrayStack_ptr self)
{
  BddArray_ptr a = array_fetch(BddArray_ptr, self->arrays, self->top);
  self->top--;
  return a;
}

void BddArrayStack_destroy(BddArrayStack_ptr self)
{
  for (int i = 0; i < array_count(self->arrays); ++i) BddArray_destroy(array_fetch(BddArray_ptr, self->arrays, i));
  array_free(self->arrays);
  delete self;
}
