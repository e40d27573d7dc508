// Intervals and variable domains. Bounds are shared constant nodes: integers
// (NUMBER) or words of one width and signedness. Arithmetic on bounds is done
// on 128-bit integers (word values read as unsigned or signed by their kind)
// and the results are built back as nodes of the same kind, so comparisons
// and widths never overflow. Invariant of a domain after every public
// operation: its intervals are sorted, disjoint and not adjacent.
#include "kavri/core/simp/range_red/VarDomain.h"

#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Sset.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Keeps the sets of values that variables may take, as closed intervals plus loose constants, and
// provides the set operations on them. Bounds are read through value_of, compared or combined as
// wide integers, and turned back into constants by range_bound_make. Additions to a domain go
// through VarDomain_add_interval, which deals with literals and wrapped word ranges before
// var_domain_insert_ordered merges the rest into a set keyed by low bound. An undefined domain
// stands for every value yet keeps both collections empty, so code that walks a domain has to test
// that flag first. The iterator functions at the end borrow the domain they walk.
typedef __int128 wide;

namespace {

// Being noreturn, this lets value_of end on the call without returning a value. The process stops
// with exit status 4.
[[noreturn]] void invalid_code(const char* func)
{
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, func);
  exit(4);
}

// The kind tests answer false for null, so is_bound can be asked about any operand. value_of and
// width_of have no such tolerance and need a real bound.
bool is_int(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }
bool is_uword(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER_UNSIGNED_WORD; }
bool is_sword(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER_SIGNED_WORD; }
bool is_bound(node_ptr n) { return is_int(n) || is_uword(n) || is_sword(n); }
// A word constant keeps its WordNumber in the car field behind a node pointer, so the cast is
// valid for the two word kinds only.
WordNumber_ptr word_of(node_ptr n) { return (WordNumber_ptr)car(n); }
int width_of(node_ptr n) { return WordNumber_get_width(word_of(n)); }

// The node type decides how a word is read: the 4-bit pattern 1111 is 15 as an unsigned word and
// -1 as a signed one. A node that is no bound ends the process.
wide value_of(node_ptr n)
{
  if (is_int(n)) return node_get_int(n);
  if (is_uword(n)) return (wide)WordNumber_get_unsigned_value(word_of(n));
  if (is_sword(n)) return (wide)WordNumber_get_signed_value(word_of(n));
  invalid_code(__func__);
}

// Smallest and largest values of the bounds' kind (integers: the 32-bit
// range of integer constants).
wide kind_min(node_ptr like)
{
  if (is_int(like)) return INT32_MIN;
  if (is_uword(like)) return 0;
  // For a signed word of width 8 this is -(1 << 7) = -128.
  return -((wide)1 << (width_of(like) - 1));
}
wide kind_max(node_ptr like)
{
  if (is_int(like)) return INT32_MAX;
  // Width 8 gives 255 here and 127 on the signed line below. The shift is done on 128 bits, so a
  // width of 64 still has room for 1 << 64.
  if (is_uword(like)) return ((wide)1 << width_of(like)) - 1;
  return ((wide)1 << (width_of(like) - 1)) - 1;
}

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

}  // namespace

// A constant of the kind of `like` holding v, which must lie in the kind's
// range.
node_ptr range_bound_make(TarvoEnv_ptr env, node_ptr like, wide v)
{
  // The cast drops the high bits of an out-of-range v without notice, so the caller has to check
  // or wrap v beforehand.
  if (is_int(like)) return ExprMgr_number(exprs_of(env), (int)v);
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  const int w = width_of(like);
  // Kind and width come from `like` and only the value from v: with an 8-bit signed `like`, v = -3
  // becomes the 8-bit signed constant -3.
  WordNumber_ptr n = is_uword(like) ? WordNumberMgr_integer_to_word_number(words, (uint64_t)v, w)
                                    : WordNumberMgr_signed_integer_to_word_number(words, (int64_t)v, w);
  // The node is looked up rather than allocated, so that constants stay shared; VarDomain_print
  // relies on this when it compares two bounds by pointer.
  return NodeMgr_find_node(nodes_of(env), node_get_type(like), (node_ptr)n, nullptr);
}
// These four give rangeCompute.cpp access to the helpers of the unnamed namespace.
// range_bound_value ends the process for a node that is no bound, so range_is_bound has to be
// asked first when a literal is possible.
wide range_bound_value(node_ptr n) { return value_of(n); }
bool range_is_bound(node_ptr n) { return is_bound(n); }
wide range_kind_min(node_ptr like) { return kind_min(like); }
wide range_kind_max(node_ptr like) { return kind_max(like); }

/* ------------------------------------------------------------- intervals */

static void rr_interval_finalize(Object_ptr object, void*)
{
  // The bounds are shared nodes that the interval does not own, so only the object itself is
  // released.
  env_object_deinit(ENV_OBJECT(object));
  MMfree(object);
}

static Object_ptr rr_interval_copy(const Object_ptr object)
{
  // The copy is a new object pointing to the same bound nodes. Changing a bound of one of the two
  // leaves the other as it was.
  auto self = (RRInterval_ptr)object;
  return OBJECT(RRInterval_create(EnvObject_get_environment(ENV_OBJECT(self)), self->low, self->high));
}

// Neither the order of the bounds nor their kinds are checked here; VarDomain_add_interval makes
// both checks before an interval enters a domain.
RRInterval_ptr RRInterval_create(TarvoEnv_ptr env, node_ptr low, node_ptr high)
{
  auto self = (RRInterval_ptr)MMalloc(sizeof(RRInterval_TAG));
  env_object_init(ENV_OBJECT(self), env);
  // Object_destroy and Object_copy reach the two functions above through these pointers.
  self->finalize = rr_interval_finalize;
  self->copy = rr_interval_copy;
  self->low = low;
  self->high = high;
  return self;
}

RRInterval_ptr RRInterval_copy(const RRInterval_ptr self) { return (RRInterval_ptr)Object_copy(OBJECT(self)); }
void RRInterval_destroy(RRInterval_ptr self) { Object_destroy(OBJECT(self), nullptr); }
node_ptr RRInterval_get_low_bound(const RRInterval_ptr self) { return self->low; }
node_ptr RRInterval_get_high_bound(const RRInterval_ptr self) { return self->high; }
// The setters suit intervals that stand alone. Inside a domain the set is keyed by the low bound,
// so a new low would leave the entry under its old key, and a new high could make it overlap its
// neighbour.
void RRInterval_set_low_bound(RRInterval_ptr self, node_ptr low) { self->low = low; }
void RRInterval_set_high_bound(RRInterval_ptr self, node_ptr high) { self->high = high; }
void RRInterval_set_values(RRInterval_ptr self, node_ptr low, node_ptr high)
{
  self->low = low;
  self->high = high;
}

// Comparing instead of returning a - b matters because the difference of two bounds may not fit an
// int. Only values count: an integer 3 and a word 3 give 0, so a caller that mixes kinds has to
// compare the node types itself.
int RRInterval_compare(node_ptr x, node_ptr y)
{
  const wide a = value_of(x), b = value_of(y);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The bound comparisons are built by the expression manager on the two
// constants, which folds them to TRUE or FALSE by integer, unsigned-word or
// signed-word order.
static bool bound_holds(const RRInterval_ptr self, node_ptr (*rel)(ExprMgr_ptr, node_ptr, node_ptr), node_ptr x,
                        node_ptr y)
{
  // The answer is compared by pointer with the shared TRUE node, so a comparison that did not fold
  // to TRUE counts as false.
  ExprMgr_ptr exprs = exprs_of(EnvObject_get_environment(ENV_OBJECT(self)));
  return rel(exprs, x, y) == ExprMgr_true(exprs);
}
// These wrappers give both relations the one signature bound_holds takes, since ExprMgr_le has an
// additional argument.
static node_ptr bound_lt(ExprMgr_ptr e, node_ptr x, node_ptr y) { return ExprMgr_lt(e, x, y); }
static node_ptr bound_le(ExprMgr_ptr e, node_ptr x, node_ptr y) { return ExprMgr_le(e, x, y, nullptr); }

// The order is strict: [1, 3] comes before [4, 6], but [1, 4] does not, as both hold 4. Adjacent
// intervals thus count as separate here although they are mergeable.
bool RRInterval_is_taking_place_before(const RRInterval_ptr a, const RRInterval_ptr b)
{
  return bound_holds(a, bound_lt, a->high, b->low);
}
bool RRInterval_is_low_bound_le(const RRInterval_ptr a, const RRInterval_ptr b)
{
  return bound_holds(a, bound_le, a->low, b->low);
}
// Checks one half of an overlap, namely that a does not start after b ends; it says nothing about
// where a ends.
bool RRInterval_is_low_bound_le_high_bound(const RRInterval_ptr a, const RRInterval_ptr b)
{
  return bound_holds(a, bound_le, a->low, b->high);
}
bool RRInterval_is_low_bound_lt(const RRInterval_ptr a, const RRInterval_ptr b)
{
  return bound_holds(a, bound_lt, a->low, b->low);
}
bool RRInterval_is_high_bound_le(const RRInterval_ptr a, const RRInterval_ptr b)
{
  return bound_holds(a, bound_le, a->high, b->high);
}
bool RRInterval_is_high_bound_lt(const RRInterval_ptr a, const RRInterval_ptr b)
{
  return bound_holds(a, bound_lt, a->high, b->high);
}
// Both ends are inclusive, so an interval is during itself.
bool RRInterval_is_during(const RRInterval_ptr a, const RRInterval_ptr b)
{
  return bound_holds(a, bound_le, b->low, a->low) && bound_holds(a, bound_le, a->high, b->high);
}
bool RRInterval_is_equal_to(const RRInterval_ptr a, const RRInterval_ptr b)
{
  // Equality is put together from <= in both directions on each end, which keeps it on the same
  // folding path as the other relations.
  return bound_holds(a, bound_le, a->low, b->low) && bound_holds(a, bound_le, b->low, a->low) &&
         bound_holds(a, bound_le, a->high, b->high) && bound_holds(a, bound_le, b->high, a->high);
}
// a starts inside b or right after it. The distance a.low - b.high is taken
// on the exact values: in the words' own width it wraps for signed words
// (4-bit signed a.low = 7, b.high = -8: 7 - (-8) wraps to -1, below 2, and
// [7, 7] would be called mergeable with [-8, -8]), and for integers far
// apart it overflows the constants' range.
bool RRInterval_is_mergeable(const RRInterval_ptr a, const RRInterval_ptr b)
{
  // The low end of b is not consulted, so the answer has its meaning only when a does not start
  // before b. With a = [4, 6] and b = [1, 3] the distance is 4 - 3 = 1, hence mergeable; with a =
  // [5, 6] it is 2 and a gap remains.
  return RRInterval_is_low_bound_le_high_bound(a, b) || value_of(a->low) - value_of(b->high) < 2;
}
// Compares values and not pointers, so the answer does not depend on how the two constants were
// built.
bool RRInterval_is_point(const RRInterval_ptr self) { return RRInterval_compare(self->low, self->high) == 0; }

node_ptr RRInterval_increment_bound_by_2(TarvoEnv_ptr env, node_ptr bound)
{
  // Words wrap modulo their number of values, counted from the smallest one. A 4-bit unsigned 15
  // gives 17 and then 1; a 4-bit signed 7 gives 9, which is 17 above -8, so 17 mod 16 = 1 and the
  // result is -7.
  wide v = value_of(bound) + 2;
  if (!is_int(bound)) {
    const wide m = (wide)1 << width_of(bound);
    v = ((v - kind_min(bound)) % m + m) % m + kind_min(bound);
  }
  return range_bound_make(env, bound, v);
}

node_ptr RRInterval_compute_width(const RRInterval_ptr self)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  // Both ends belong to the interval, hence the + 1: [3, 7] holds 5 values.
  const wide count = value_of(self->high) - value_of(self->low) + 1;
  if (is_int(self->low)) return ExprMgr_number(exprs_of(env), (int)count);
  const int w = width_of(self->low);
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  if (is_sword(self->low)) {
    // Signed: a point is 1 in the width; otherwise the count is computed on
    // the bounds sign-extended by two bits, where it always fits.
    WordNumber_ptr n = WordNumberMgr_signed_integer_to_word_number(words, (int64_t)count, count == 1 ? w : w + 2);
    return NodeMgr_find_node(nodes_of(env), NUMBER_SIGNED_WORD, (node_ptr)n, nullptr);
  }
  // A count that does not fit the width (every value) is a word one bit wider.
  const int rw = count > kind_max(self->low) - kind_min(self->low) ? w + 1 : w;
  // In 4 bits, [0, 15] has 16 values and 16 > 15, so the count becomes a 5-bit word; [0, 14] has
  // 15 and stays at 4 bits.
  WordNumber_ptr n = WordNumberMgr_integer_to_word_number(words, (uint64_t)count, rw);
  return NodeMgr_find_node(nodes_of(env), NUMBER_UNSIGNED_WORD, (node_ptr)n, nullptr);
}

/* --------------------------------------------------------------- domains */

static int bound_key_compare(Sset_key a, Sset_key b) { return RRInterval_compare((node_ptr)a, (node_ptr)b); }

static void var_domain_clear(VarDomain_ptr self)
{
  // The elements are destroyed one by one before the set, as the set holds plain pointers and is
  // given no function to free them.
  SSET_FOREACH(self->intervals, it) RRInterval_destroy((RRInterval_ptr)Ssiter_element(it));
  Sset_destroy(self->intervals);
  // Both collections are replaced by empty ones at once, so the domain can be walked or filled
  // again right after this call.
  self->intervals = Sset_create_with_param(bound_key_compare);
  Set_ReleaseSet(self->literals);
  self->literals = Set_MakeEmpty();
}

static void var_domain_finalize(Object_ptr object, void*)
{
  auto self = (VarDomain_ptr)object;
  // Same release order as in var_domain_clear, but nothing is created anew because the object
  // itself goes away at the end.
  SSET_FOREACH(self->intervals, it) RRInterval_destroy((RRInterval_ptr)Ssiter_element(it));
  Sset_destroy(self->intervals);
  Set_ReleaseSet(self->literals);
  env_object_deinit(ENV_OBJECT(self));
  MMfree(self);
}

static Object_ptr var_domain_copy(const Object_ptr object)
{
  auto self = (VarDomain_ptr)object;
  VarDomain_ptr copy = VarDomain_create(EnvObject_get_environment(ENV_OBJECT(self)));
  SSET_FOREACH(self->intervals, it)
  {
    RRInterval_ptr i = RRInterval_copy((RRInterval_ptr)Ssiter_element(it));
    // The source is sorted and merged already, so the copies go straight into the set without
    // passing through the merging insertion. The key is the copy's own low bound.
    Sset_insert(copy->intervals, (Sset_key)i->low, i);
  }
  // VarDomain_create gave the copy an empty literal set, which is released before its replacement
  // is stored.
  Set_ReleaseSet(copy->literals);
  copy->literals = Set_Copy(self->literals);
  copy->undef = self->undef;
  return OBJECT(copy);
}

VarDomain_ptr VarDomain_create(TarvoEnv_ptr env)
{
  auto self = (VarDomain_ptr)MMalloc(sizeof(VarDomain_TAG));
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = var_domain_finalize;
  self->copy = var_domain_copy;
  self->intervals = Sset_create_with_param(bound_key_compare);
  self->literals = Set_MakeEmpty();
  // A new domain is empty, holding no value, which is the opposite of undefined.
  self->undef = false;
  return self;
}

void VarDomain_destroy(VarDomain_ptr self) { Object_destroy(OBJECT(self), nullptr); }
VarDomain_ptr VarDomain_copy(const VarDomain_ptr self) { return (VarDomain_ptr)Object_copy(OBJECT(self)); }
bool VarDomain_is_undef(const VarDomain_ptr self) { return self->undef; }
bool VarDomain_is_empty(const VarDomain_ptr self)
{
  // The flag has to be tested as well, because an undefined domain has two empty collections but
  // stands for every value.
  return !self->undef && Sset_is_empty(self->intervals) && Set_IsEmpty(self->literals);
}
bool VarDomain_is_singleton(const VarDomain_ptr self)
{
  if (self->undef) return false;
  const size_t n = Sset_get_size(self->intervals);
  const int l = Set_GiveCardinality(self->literals);
  // One interval counts only if it is a point: { 3 } is a singleton, while { 3..4 } and { 3, red }
  // are not.
  if (n == 1 && l == 0) return RRInterval_is_point((RRInterval_ptr)Ssiter_element(Sset_first(self->intervals)));
  return n == 0 && l == 1;
}

bool VarDomain_set_undef(VarDomain_ptr self)
{
  if (self->undef) return false;
  // Clearing keeps the rule that an undefined domain has no intervals and no literals, on which
  // iteration and copying depend.
  var_domain_clear(self);
  self->undef = true;
  return true;
}

static int verbose_level(TarvoEnv_ptr env) { return get_verbose_level(OptsHandler_of(env)); }

// Inserts [lo, hi] (lo <= hi, same kind), merging every interval that
// overlaps it or touches it. The interval at or before lo is looked at
// first: when it covers [lo, hi] nothing changes and the answer is false.
// Dropping the intervals inside [lo, hi] before that test would drop one
// equal to it (adding [7, 9] to { 7..9 }) and answer true for an unchanged
// domain; the range extraction, which iterates until no domain changes,
// would then never stop.
static bool var_domain_insert_ordered(VarDomain_ptr self, node_ptr lo, node_ptr hi)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  const wide nlo = value_of(lo), nhi = value_of(hi);
  // Since intervals are disjoint, only the last one starting at or before lo can reach into [lo,
  // hi] from the left; all other candidates start at or after lo.
  Ssiter prev = Sset_find_le(self->intervals, (Sset_key)lo);
  Ssiter start = Sset_find_ge(self->intervals, (Sset_key)lo);
  if (Ssiter_is_valid(prev)) {
    auto p = (RRInterval_ptr)Ssiter_element(prev);
    if (value_of(p->high) >= nhi) return false;  // already covered
    // The + 1 brings in a left neighbour that merely touches: for { 1..3 } and lo = 4, 3 + 1 >= 4
    // holds and the walk begins at 1..3.
    if (value_of(p->high) + 1 >= nlo) start = prev;
  }
  node_ptr new_lo = lo, new_hi = hi;
  std::vector<Ssiter> merged;
  for (Ssiter it = start; Ssiter_is_valid(it); it = Ssiter_next(it)) {
    auto i = (RRInterval_ptr)Ssiter_element(it);
    // The intervals ascend, so the first one starting beyond hi + 1 ends the walk. Adding [4, 7]
    // to { 1..3, 8..9 } takes in 1..3 and, as 8 > 8 is false, also 8..9, giving 1..9.
    if (value_of(i->low) > nhi + 1) break;
    if (value_of(i->low) < value_of(new_lo)) new_lo = i->low;
    if (value_of(i->high) > value_of(new_hi)) new_hi = i->high;
    merged.push_back(it);
  }
  // Removal waits until the walk is over, because Ssiter_next needs an element that is still in
  // the set. new_lo and new_hi survive it, being nodes that the destroyed intervals did not own.
  for (Ssiter it : merged) {
    RRInterval_destroy((RRInterval_ptr)Ssiter_element(it));
    Sset_delete_iter(self->intervals, it);
  }
  if (verbose_level(env) > 10) {
    Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                "VarDomain: adding interval '%N'\n", ExprMgr_range(exprs_of(env), new_lo, new_hi));
  }
  Sset_insert(self->intervals, (Sset_key)new_lo, RRInterval_create(env, new_lo, new_hi));
  return true;
}

bool VarDomain_add_interval(VarDomain_ptr self, node_ptr low, node_ptr high)
{
  // An undefined domain holds every value already, so any addition leaves it unchanged.
  if (self->undef) return false;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  // For a literal, `high` is ignored, which lets VarDomain_union pass null there.
  if (!is_bound(low)) {
    // Every literal given is logged, the ones the set holds already too.
    if (verbose_level(env) > 10) {
      Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                  "VarDomain: adding literal '%N'\n", low);
    }
    if (Set_IsMember(self->literals, low)) return false;
    self->literals = Set_AddMember(self->literals, low);
    return true;
  }
  // A numeric low bound needs a high bound of the same node type; anything else ends the process.
  if (!is_bound(high) || node_get_type(high) != node_get_type(low)) invalid_code(__func__);
  if (value_of(low) > value_of(high)) {
    // An integer range whose low end is above its high end holds no value.
    if (is_int(low)) return false;
    // A word interval that wraps around its width.
    const bool a = var_domain_insert_ordered(self, low, range_bound_make(env, low, kind_max(low)));
    // The two parts are inserted in separate statements, since joining the calls with || would
    // skip the second whenever the first changed something. A 4-bit unsigned [14, 1] becomes [14,
    // 15] and [0, 1].
    const bool b = var_domain_insert_ordered(self, range_bound_make(env, low, kind_min(low)), high);
    return a || b;
  }
  return var_domain_insert_ordered(self, low, high);
}

bool VarDomain_add_value(VarDomain_ptr self, node_ptr value)
{
  // A range node carries its ends in car and cdr. Every other value is passed as both ends, which
  // makes a point of a number.
  if (value != nullptr && node_get_type(value) == TWODOTS) return VarDomain_add_interval(self, car(value), cdr(value));
  return VarDomain_add_interval(self, value, value);
}

bool VarDomain_add_values(VarDomain_ptr self, Set_t values)
{
  bool changed = false;
  for (Set_Iterator_t it = Set_GetFirstIter(values); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    // The call stands to the left of || so that it runs for every member, even after an earlier
    // one changed the domain.
    changed = VarDomain_add_value(self, (node_ptr)Set_GetMember(values, it)) || changed;
  }
  return changed;
}

bool VarDomain_contains(const VarDomain_ptr a, const VarDomain_ptr b)
{
  // The undefined domain contains everything, and the next line makes it the only kind of domain
  // that contains an undefined one.
  if (a == b || a->undef) return true;
  if (b->undef) return false;
  if (!Set_Contains(a->literals, b->literals)) return false;
  Ssiter ia = Sset_first(a->intervals);
  // Both interval lists are walked once in ascending order. Intervals of a are not adjacent, so a
  // range of b that fits in no single interval of a must include a value from a gap.
  for (Ssiter ib = Sset_first(b->intervals); Ssiter_is_valid(ib);) {
    if (!Ssiter_is_valid(ia)) return false;
    auto x = (RRInterval_ptr)Ssiter_element(ia);
    auto y = (RRInterval_ptr)Ssiter_element(ib);
    if (value_of(x->high) < value_of(y->low)) {
      ia = Ssiter_next(ia);
      continue;
    }
    if (value_of(y->low) < value_of(x->low) || value_of(y->high) > value_of(x->high)) return false;
    // Only b advances, because its next interval may lie in the same interval of a: both 2..3 and
    // 5..6 lie in 1..9.
    ib = Ssiter_next(ib);
  }
  return true;
}

bool VarDomain_contains_value(const VarDomain_ptr self, node_ptr value)
{
  if (self->undef) return true;
  if (!is_bound(value)) return Set_IsMember(self->literals, value);
  // The only interval that can hold the value is the last one starting at or before it. The lookup
  // orders by number alone, so the node type is compared afterwards.
  Ssiter it = Sset_find_le(self->intervals, (Sset_key)value);
  if (!Ssiter_is_valid(it)) return false;
  auto i = (RRInterval_ptr)Ssiter_element(it);
  return node_get_type(i->low) == node_get_type(value) && value_of(value) <= value_of(i->high);
}

void VarDomain_intersection(VarDomain_ptr a, const VarDomain_ptr b)
{
  if (a == b || b->undef) return;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(a));
  // Intersecting everything with b gives b. The swap hands the contents of a private copy to a,
  // and destroying c then frees the empty collections a had, while b keeps its own.
  if (a->undef) {
    VarDomain_ptr c = VarDomain_copy(b);
    std::swap(a->intervals, c->intervals);
    std::swap(a->literals, c->literals);
    a->undef = false;
    VarDomain_destroy(c);
    return;
  }
  a->literals = Set_Intersection(a->literals, b->literals);
  // Results are gathered aside because x and y still point into the set of a, which is destroyed
  // only after the walk.
  std::vector<RRInterval_ptr> kept;
  Ssiter ib = Sset_first(b->intervals);
  for (Ssiter ia = Sset_first(a->intervals); Ssiter_is_valid(ia) && Ssiter_is_valid(ib);) {
    auto x = (RRInterval_ptr)Ssiter_element(ia);
    auto y = (RRInterval_ptr)Ssiter_element(ib);
    if (value_of(x->high) < value_of(y->low)) {
      ia = Ssiter_next(ia);
      continue;
    }
    if (value_of(y->high) < value_of(x->low)) {
      ib = Ssiter_next(ib);
      continue;
    }
    // The overlap runs from the larger low to the smaller high. { 1..5, 8..12 } with { 4..9 }
    // gives 4..5, after which 1..5 is finished, and then 8..9 from 8..12.
    node_ptr lo = value_of(x->low) >= value_of(y->low) ? x->low : y->low;
    node_ptr hi = value_of(x->high) <= value_of(y->high) ? x->high : y->high;
    kept.push_back(RRInterval_create(env, lo, hi));
    // The interval that ends first is done; the other stays in play.
    if (value_of(x->high) <= value_of(y->high)) ia = Ssiter_next(ia);
    else ib = Ssiter_next(ib);
  }
  SSET_FOREACH(a->intervals, it) RRInterval_destroy((RRInterval_ptr)Ssiter_element(it));
  Sset_destroy(a->intervals);
  a->intervals = Sset_create_with_param(bound_key_compare);
  // No merging is needed: two neighbouring results are separated by a gap of a or of b, so they
  // are already disjoint and not adjacent.
  for (RRInterval_ptr i : kept) Sset_insert(a->intervals, (Sset_key)i->low, i);
}

bool VarDomain_union(VarDomain_ptr a, const VarDomain_ptr b)
{
  // Joining a domain with itself adds nothing, and leaving early avoids changing the set while it
  // is being walked.
  if (a == b) return false;
  if (b->undef) return VarDomain_set_undef(a);
  bool changed = false;
  SSET_FOREACH(b->intervals, it)
  {
    auto i = (RRInterval_ptr)Ssiter_element(it);
    // Going through VarDomain_add_interval merges each interval into a and reports a change only
    // when a really grew; an undefined a stays as it is.
    changed = VarDomain_add_interval(a, i->low, i->high) || changed;
  }
  for (Set_Iterator_t it = Set_GetFirstIter(b->literals); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    changed = VarDomain_add_interval(a, (node_ptr)Set_GetMember(b->literals, it), nullptr) || changed;
  }
  return changed;
}

int VarDomain_compute_width(VarDomain_ptr self)
{
  if (self->undef) return -1;
  if (VarDomain_is_empty(self)) return 0;
  wide sum = Set_GiveCardinality(self->literals);
  SSET_FOREACH(self->intervals, it)
  {
    auto i = (RRInterval_ptr)Ssiter_element(it);
    sum += value_of(i->high) - value_of(i->low) + 1;
  }
  // A domain with 2^64 values or more, such as the whole of a 64-bit word, becomes undefined here,
  // so asking for the width can alter the domain.
  if (sum > (wide)UINT64_MAX) {
    VarDomain_set_undef(self);
    return -1;
  }
  // The loop below would give 0 bits for a single value, and 0 already means empty.
  if (sum == 1) return 1;
  int bits = 0;
  // The values are numbered from 0, so the highest number, sum - 1, decides the bits: 5 values
  // need 4 = 100 in binary, thus 3 bits, and 256 values need 8.
  for (wide v = sum - 1; v > 0; v >>= 1) ++bits;
  return bits;
}

void VarDomain_print(VarDomain_ptr self, FILE* out)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  // The width has to come first, since computing it may make the domain undefined, which the flag
  // and the loops below must show. The domain 1..5 prints as VarDomain (width:3): { 1..5 }.
  const int width = VarDomain_compute_width(self);
  fprintf(out, "VarDomain (width:%i", width);
  fprintf(out, "%s): { ", self->undef ? ", UNDEF" : "");
  bool first = true;
  SSET_FOREACH(self->intervals, it)
  {
    auto i = (RRInterval_ptr)Ssiter_element(it);
    if (!first) fputs(", ", out);
    first = false;
    print_node(printer, out, i->low);
    if (i->low != i->high) {
      fputs("..", out);
      print_node(printer, out, i->high);
    }
  }
  for (Set_Iterator_t it = Set_GetFirstIter(self->literals); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    if (!first) fputs(", ", out);
    first = false;
    print_node(printer, out, (node_ptr)Set_GetMember(self->literals, it));
  }
  fputs(" }", out);
}

SymbType_ptr VarDomain_get_symb_type(const VarDomain_ptr self)
{
  // The values of an undefined domain are unknown here, so there is no enumeration to build and
  // the caller has to handle null.
  if (self->undef) return nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr exprs = exprs_of(env);
  // Integers in descending order, then the literals in set order.
  std::vector<node_ptr> order;
  SSET_FOREACH(self->intervals, it)
  {
    auto i = (RRInterval_ptr)Ssiter_element(it);
    // Each value becomes its own list entry, so time and memory grow with the number of values and
    // not with the number of intervals.
    for (wide v = value_of(i->low); v <= value_of(i->high); ++v) order.push_back(ExprMgr_number(exprs, (int)v));
  }
  std::vector<node_ptr> ordered(order.rbegin(), order.rend());
  for (Set_Iterator_t it = Set_GetFirstIter(self->literals); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    ordered.push_back((node_ptr)Set_GetMember(self->literals, it));
  }
  node_ptr result = nullptr;
  // Consing from the last entry to the first makes the list read in the order of `ordered`: {
  // 1..3, red } becomes 3, 2, 1, red. An empty domain gives a null list.
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) result = NodeMgr_find_node(nodes, CONS, *it, result);
  return SymbType_create(env, SYMB_TYPE_ENUM, result);
}

/* ------------------------------------------------------------- iterators */

void VarDomain_first(const VarDomain_ptr self, VDIter* iter)
{
  // The iterator borrows the domain and its collections, so the domain must neither change nor be
  // destroyed during the walk. An undefined domain looks like one without values and has to be
  // ruled out by the caller.
  iter->domain = self;
  iter->literals = self->literals;
  iter->literal = Set_GetFirstIter(self->literals);
  iter->interval = Sset_first(self->intervals);
  iter->value_index = 0;
  iter->mode = 0;
  // Without intervals the walk begins directly with the literals.
  if (!Ssiter_is_valid(iter->interval)) iter->mode = 1;
}

bool VDIter_is_valid_interval(const VDIter* iter)
{
  return iter->mode == 0 ? Ssiter_is_valid(iter->interval) : !Set_IsEndIter(iter->literal);
}

void VDIter_next_interval(VDIter* iter)
{
  iter->value_index = 0;
  if (iter->mode == 0) {
    iter->interval = Ssiter_next(iter->interval);
    // After the last interval the walk moves on to the literals, whose position VarDomain_first
    // has already set to the first one.
    if (!Ssiter_is_valid(iter->interval)) iter->mode = 1;
    return;
  }
  iter->literal = Set_GetNextIter(iter->literal);
}

void VDIter_interval(const VDIter* iter, RRInterval_ptr* interval, node_ptr* literal)
{
  // Exactly one of the two outputs is set and the other is null, so callers can tell an interval
  // from a literal by testing the interval pointer.
  if (iter->mode == 0) {
    *interval = (RRInterval_ptr)Ssiter_element(iter->interval);
    *literal = nullptr;
  } else {
    *interval = nullptr;
    *literal = (node_ptr)Set_GetMember(iter->literals, iter->literal);
  }
}

uint64_t VDIter_interval_size(const VDIter* iter)
{
  if (iter->mode == 1) return 1;
  auto i = (RRInterval_ptr)Ssiter_element(iter->interval);
  // The count is formed on 128 bits before it is capped, since a full 64-bit word has 2^64 values,
  // one more than uint64_t can hold.
  const wide n = value_of(i->high) - value_of(i->low) + 1;
  return n > (wide)UINT64_MAX ? UINT64_MAX : (uint64_t)n;
}

// Also valid once the values are exhausted, since it replaces the -1 and leaves the interval where
// it is.
void VDIter_restart_value(VDIter* iter) { iter->value_index = 0; }

bool VDIter_is_valid_value(const VDIter* iter)
{
  // The index is tested for -1 before the cast below, which would otherwise turn it into a huge
  // unsigned number.
  if (!VDIter_is_valid_interval(iter) || iter->value_index == -1) return false;
  if (iter->mode == 1) return true;
  return (uint64_t)iter->value_index < VDIter_interval_size(iter);
}

node_ptr VDIter_interval_value(const VDIter* iter)
{
  if (iter->mode == 1) return (node_ptr)Set_GetMember(iter->literals, iter->literal);
  auto i = (RRInterval_ptr)Ssiter_element(iter->interval);
  // The first value is the stored low bound itself, so no constant has to be built for it.
  if (iter->value_index == 0 || RRInterval_is_point(i)) return i->low;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(iter->domain));
  return range_bound_make(env, i->low, value_of(i->low) + iter->value_index);
}

void VDIter_next_value(VDIter* iter)
{
  if (iter->mode == 1) {
    iter->value_index = -1;
    return;
  }
  ++iter->value_index;
  // -1 marks the end: for 4..6 the index runs 0, 1, 2 and then becomes -1. Call this only while
  // the value is valid, as another step from -1 would return to index 0 and start over.
  if ((uint64_t)iter->value_index >= VDIter_interval_size(iter)) iter->value_index = -1;
}
