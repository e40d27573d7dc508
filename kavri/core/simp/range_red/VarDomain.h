// Variable domains of the range analysis: closed intervals of integer or word
// constants (RRInterval) and domains made of sorted, disjoint, non-adjacent
// intervals plus a set of other constant values (VarDomain), or undefined
// (every value of the variable's type). VDIter walks a domain interval by
// interval and value by value: intervals in ascending order, then literals.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/node/Set.h"

typedef struct node* node_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct Sset_TAG* Sset_ptr;
typedef struct Ssnode_TAG* Ssiter;

typedef struct RRInterval_TAG* RRInterval_ptr;
typedef struct VarDomain_TAG* VarDomain_ptr;

struct RRInterval_TAG : EnvObject_TAG {
  node_ptr low;   // NUMBER or a word constant
  node_ptr high;  // of the same kind, width and signedness as `low`
};

struct VarDomain_TAG : EnvObject_TAG {
  Sset_ptr intervals;  // low bound -> RRInterval, owned
  Set_t literals;      // every other constant value, insertion ordered
  bool undef;          // every value of the type; both collections empty
};

RRInterval_ptr RRInterval_create(TarvoEnv_ptr env, node_ptr low, node_ptr high);
RRInterval_ptr RRInterval_copy(const RRInterval_ptr self);
void RRInterval_destroy(RRInterval_ptr self);
node_ptr RRInterval_get_low_bound(const RRInterval_ptr self);
node_ptr RRInterval_get_high_bound(const RRInterval_ptr self);
void RRInterval_set_low_bound(RRInterval_ptr self, node_ptr low);
void RRInterval_set_high_bound(RRInterval_ptr self, node_ptr high);
void RRInterval_set_values(RRInterval_ptr self, node_ptr low, node_ptr high);

bool RRInterval_is_taking_place_before(const RRInterval_ptr a, const RRInterval_ptr b);
bool RRInterval_is_low_bound_le(const RRInterval_ptr a, const RRInterval_ptr b);
bool RRInterval_is_low_bound_le_high_bound(const RRInterval_ptr a, const RRInterval_ptr b);
bool RRInterval_is_low_bound_lt(const RRInterval_ptr a, const RRInterval_ptr b);
bool RRInterval_is_high_bound_le(const RRInterval_ptr a, const RRInterval_ptr b);
bool RRInterval_is_high_bound_lt(const RRInterval_ptr a, const RRInterval_ptr b);
bool RRInterval_is_during(const RRInterval_ptr a, const RRInterval_ptr b);
bool RRInterval_is_equal_to(const RRInterval_ptr a, const RRInterval_ptr b);
// a starts inside b or right after it.
bool RRInterval_is_mergeable(const RRInterval_ptr a, const RRInterval_ptr b);
// -1, 0, 1 on two bound constants of one kind (integer, unsigned or signed
// word order).
int RRInterval_compare(node_ptr x, node_ptr y);
bool RRInterval_is_point(const RRInterval_ptr self);
node_ptr RRInterval_increment_bound_by_2(TarvoEnv_ptr env, node_ptr bound);
// The number of values as a constant of the bounds' kind (see the header of
// VarDomain.cpp for words that cover their whole width).
node_ptr RRInterval_compute_width(const RRInterval_ptr self);

VarDomain_ptr VarDomain_create(TarvoEnv_ptr env);
void VarDomain_destroy(VarDomain_ptr self);
VarDomain_ptr VarDomain_copy(const VarDomain_ptr self);
bool VarDomain_is_undef(const VarDomain_ptr self);
bool VarDomain_is_empty(const VarDomain_ptr self);
bool VarDomain_is_singleton(const VarDomain_ptr self);
// False when the domain was undefined already.
bool VarDomain_set_undef(VarDomain_ptr self);
// True when the domain changed. Word intervals with low > high wrap around.
bool VarDomain_add_interval(VarDomain_ptr self, node_ptr low, node_ptr high);
// A range a..b adds the interval; any other value the point interval (or a
// literal for non-numeric constants).
bool VarDomain_add_value(VarDomain_ptr self, node_ptr value);
bool VarDomain_add_values(VarDomain_ptr self, Set_t values);
// Every value of b is in a.
bool VarDomain_contains(const VarDomain_ptr a, const VarDomain_ptr b);
// Whether the single constant `value` is in the domain (undefined domains
// contain everything).
bool VarDomain_contains_value(const VarDomain_ptr self, node_ptr value);
void VarDomain_intersection(VarDomain_ptr a, const VarDomain_ptr b);
bool VarDomain_union(VarDomain_ptr a, const VarDomain_ptr b);
// Bits needed to number the values; -1 when undefined (or too large: the
// domain then becomes undefined), 0 when empty.
int VarDomain_compute_width(VarDomain_ptr self);
void VarDomain_print(VarDomain_ptr self, FILE* out);
// An enumeration of the values, or null when undefined.
SymbType_ptr VarDomain_get_symb_type(const VarDomain_ptr self);

struct VDIter {
  int mode;                // 0 intervals, 1 literals
  Ssiter interval;         // position in the ordered set
  long long value_index;   // 0-based, -1 once exhausted
  Set_t literals;
  Set_Iterator_t literal;  // position in the literal set
  VarDomain_ptr domain;
};

void VarDomain_first(const VarDomain_ptr self, VDIter* iter);
bool VDIter_is_valid_interval(const VDIter* iter);
void VDIter_next_interval(VDIter* iter);
void VDIter_interval(const VDIter* iter, RRInterval_ptr* interval, node_ptr* literal);
uint64_t VDIter_interval_size(const VDIter* iter);
void VDIter_restart_value(VDIter* iter);
bool VDIter_is_valid_value(const VDIter* iter);
node_ptr VDIter_interval_value(const VDIter* iter);
void VDIter_next_value(VDIter* iter);
