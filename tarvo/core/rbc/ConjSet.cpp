// Learned assignments of the inlining: one entry per variable (expression,
// flattened expression, dependencies), an order of first assignment, and the
// substitution made by flattening. Flattening substitutes over the whole
// variable table (every variable standing for itself unless it was
// assigned, the missing ones made then); the set keeps only the assigned
// entries of that substitution, since every result of the inlining cache
// keeps its set and the table grows with the bound.
#include "tarvo/core/rbc/ConjSet.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/rbc/rbcInt.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

struct ConjSetEntry {
  RbcNode expr;
  RbcNode flat;     // NULL until flattened
  Slist_ptr deps;   // variable vertices of expr
};

ConjSetEntry* entry_create(RbcNode expr, RbcNode flat, Slist_ptr deps) {
  ConjSetEntry* e = ALLOC(ConjSetEntry, 1);
  e->expr = expr;
  e->flat = flat;
  e->deps = deps;
  return e;
}

void entry_destroy(ConjSetEntry* e) {
  Slist_destroy(e->deps);
  MMfree(e);
}

assoc_retval free_entry(void* /*key*/, void* value, void* /*arg*/) {
  entry_destroy((ConjSetEntry*)value);
  return ASSOC_DELETE;
}

}  // namespace

struct ConjSet_TAG {
  Rbc_Manager_t* mgr;
  hash_ptr assignments;   // variable handle -> ConjSetEntry*
  NodeList_ptr order;     // variables in the order of their first assignment
  // assigned variable index -> flattened expression, from
  // ConjSet_flattenize (every other variable stands for itself); NULL before
  std::unordered_map<int, RbcNode>* subst;
};

namespace {

// Adds an entry for var, keeping the existing one only when it has strictly
// fewer dependencies.
void add_entry(ConjSet_ptr self, RbcNode var, ConjSetEntry* e) {
  ConjSetEntry* old = (ConjSetEntry*)find_assoc(self->assignments, var);
  if (old == nullptr) {
    insert_assoc(self->assignments, var, e);
    NodeList_append(self->order, var);
    return;
  }
  if (Slist_get_size(old->deps) < Slist_get_size(e->deps)) {
    entry_destroy(e);
    return;
  }
  insert_assoc(self->assignments, var, e);
  entry_destroy(old);
}

}  // namespace

ConjSet_ptr ConjSet_create(Rbc_Manager_t* rbcm) {
  ConjSet_ptr self = ALLOC(ConjSet_TAG, 1);
  self->mgr = rbcm;
  self->assignments = new_assoc();
  self->order = NodeList_create();
  self->subst = nullptr;
  return self;
}

ConjSet_ptr ConjSet_copy(const ConjSet_ptr self) {
  ConjSet_ptr copy = ConjSet_create(self->mgr);
  ConjSet_inherit_from(copy, self);
  if (self->subst != nullptr) copy->subst = new std::unordered_map<int, RbcNode>(*self->subst);
  return copy;
}

void ConjSet_destroy(ConjSet_ptr self) {
  clear_assoc_and_free_entries(self->assignments, free_entry);
  free_assoc(self->assignments);
  NodeList_destroy(self->order);
  delete self->subst;
  MMfree(self);
}

void ConjSet_add_var_assign(ConjSet_ptr self, RbcNode var, RbcNode expr) {
  add_entry(self, var, entry_create(expr, nullptr, RbcUtils_get_dependencies(self->mgr, expr, false)));
}

void ConjSet_inherit_from(ConjSet_ptr self, ConjSet_ptr other) {
  for (ListIter_ptr it = NodeList_get_first_iter(other->order); !ListIter_is_end(it);
       it = ListIter_get_next(it)) {
    RbcNode var = (RbcNode)NodeList_get_elem_at(other->order, it);
    const ConjSetEntry* e = (const ConjSetEntry*)find_assoc(other->assignments, var);
    add_entry(self, var, entry_create(e->expr, e->flat, Slist_copy(e->deps)));
  }
}

// The substitution starts as the identity over the manager's variable table,
// whose variables still missing are made now, in index order (the manager
// remembers up to where they all exist, so each index is scanned once over
// its life). Each variable of the order is then flattened after its
// dependencies (depth first, with an explicit stack). A variable is marked
// when the walk enters it, so a cycle stops at the variable already in
// progress, which is then still itself in the substitution.
void ConjSet_flattenize(ConjSet_ptr self) {
  Rbc_Manager_t* mgr = self->mgr;
  delete self->subst;
  self->subst = new std::unordered_map<int, RbcNode>();
  std::unordered_map<int, RbcNode>& subst = *self->subst;
  const int n = Rbc_ManagerCapacity(mgr);
  for (int i = mgr->varsMadeBelow; i < n; ++i) Rbc_GetIthVar(mgr, i);
  if (n > mgr->varsMadeBelow) mgr->varsMadeBelow = n;

  std::unordered_set<int> visited;
  struct Frame {
    RbcNode var;
    ConjSetEntry* entry;
    Siter next;  // next dependency to flatten
  };
  std::vector<Frame> stack;

  auto finish = [&](RbcNode var, ConjSetEntry* e) {
    RbcNode flat = Slist_is_empty(e->deps) ? e->expr : Rbc_SubstRbcSparse(mgr, e->expr, subst);
    e->flat = flat;
    subst[rbc_var_index(var)] = flat;
  };
  // Enters var: flattens it at once when it has no dependencies, otherwise
  // stacks it until its dependencies are done.
  auto enter = [&](RbcNode var) {
    const int idx = rbc_var_index(var);
    if (!visited.insert(idx).second) return;
    ConjSetEntry* e = (ConjSetEntry*)find_assoc(self->assignments, var);
    if (e == nullptr) return;
    if (Slist_is_empty(e->deps)) {
      finish(var, e);
      return;
    }
    stack.push_back({var, e, Slist_first(e->deps)});
  };

  for (ListIter_ptr it = NodeList_get_first_iter(self->order); !ListIter_is_end(it);
       it = ListIter_get_next(it)) {
    enter((RbcNode)NodeList_get_elem_at(self->order, it));
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (Siter_is_end(top.next)) {
        const Frame done = top;
        stack.pop_back();
        finish(done.var, done.entry);
        continue;
      }
      RbcNode dep = (RbcNode)Siter_element(top.next);
      top.next = Siter_next(top.next);
      enter(dep);
    }
  }
}

RbcNode ConjSet_substitute(ConjSet_ptr self, RbcNode f) {
  if (self->subst == nullptr) ConjSet_flattenize(self);
  return Rbc_SubstRbcSparse(self->mgr, f, *self->subst);
}

RbcNode ConjSet_conjoin(ConjSet_ptr self, RbcNode f) {
  RbcNode g = f;
  for (ListIter_ptr it = NodeList_get_first_iter(self->order); !ListIter_is_end(it);
       it = ListIter_get_next(it)) {
    RbcNode var = (RbcNode)NodeList_get_elem_at(self->order, it);
    const ConjSetEntry* e = (const ConjSetEntry*)find_assoc(self->assignments, var);
    RbcNode v = e->flat != nullptr ? e->flat : e->expr;
    g = Rbc_MakeAnd(self->mgr, g, Rbc_MakeIff(self->mgr, var, rbc_regular(v), rbc_sign(v)), 0);
  }
  return g;
}

void ConjSet_print(const ConjSet_ptr self, FILE* file) {
  fputs("ConjSet:\n", file);
  for (ListIter_ptr it = NodeList_get_first_iter(self->order); !ListIter_is_end(it);
       it = ListIter_get_next(it)) {
    RbcNode var = (RbcNode)NodeList_get_elem_at(self->order, it);
    const ConjSetEntry* e = (const ConjSetEntry*)find_assoc(self->assignments, var);
    Rbc_OutputSexpr(self->mgr, var, file);
    fputs(" := ", file);
    Rbc_OutputSexpr(self->mgr, e->expr, file);
    fputc('\n', file);
    if (e->flat != nullptr) {
      fputs("(flat) := ", file);
      Rbc_OutputSexpr(self->mgr, e->flat, file);
      fputc('\n', file);
    }
  }
}
